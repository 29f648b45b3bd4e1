/*
 * Builds one script text from up to two independent parts, colour first and then image; the caller
 * reads the files and runs the result.
 */
#include "services/pagesnap1/HSnapScript.h"

#include "spreadsheet/model/HCommon.h"

namespace HSnapScript {

QString background(const std::optional<QByteArray> &colorFile, bool imagePresent, int pluginX,
                   int pluginY)
{
    QString script;
    if (colorFile) {
        // The low 32 bits of the number are the colour, as the sheet stores it.
        const qlonglong number = colorFile->trimmed().toLongLong();
        // Masking makes signed and unsigned spellings agree: -16777216 and 4278190080 both become
        // 0xff000000.
        script += QLatin1String("document.body.style.backgroundColor = '")
            + colorToString(uint(quint64(number) & 0xffffffffu)) + QLatin1String("';");
    }
    if (imagePresent) {
        // The image moves left and up by the plug-in's position: pluginX 120 gives "-120px".
        // Widening before the minus keeps the smallest int from overflowing.
        script += QLatin1String("document.documentElement.style.width = '100%';"
                                "document.documentElement.style.height = '100%';"
                                "document.body.style.width = '100%';"
                                "document.body.style.height = '100%';"
                                "document.body.style.backgroundImage = 'url(\"sheetBKImg.png\")';"
                                "document.body.style.backgroundRepeat = 'no-repeat';"
                                "document.body.style.backgroundPosition = '")
            + QString::number(-qlonglong(pluginX)) + QLatin1String("px ")
            + QString::number(-qlonglong(pluginY)) + QLatin1String("px';");
    }
    return script;
}

} // namespace HSnapScript
