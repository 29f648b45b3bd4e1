// Checkrunner: the data check of report data a user submitted, started
// detached by the engine library. Arguments: the export root, the folder of
// the page export (a number), the sheet name, the parameter text, the update
// text, the connection file for SQL look-ups in rules (empty: the
// installation's) and the result folder (a mission id). The four texts come
// in the caller's form (HUrlForm); the root is a plain file name. The result
// file goes into <export root>/<result folder>, where the library waits for
// it. Ends with 0 when a result file was written, 1 when not (an error file
// then says why), 2 for a wrong argument list (nothing written). The
// platform folder is the folder of the program file.
#include <QApplication>
#include <QFile>
#include <QString>

#include "services/common/HServicePlatform.h"
#include "services/common/HUrlForm.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HTabulex.h"

namespace {

enum Argument { Root = 1, PageFolder, Sheet, Params, Update, ConnFile, ResultFolder, Count };

// A decimal integer as the library writes it.
bool isNumber(const char *text)
{
    bool ok = false;
    QByteArray(text).toInt(&ok);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    HServicePlatform::keepFilesPrivate();
    if (argc != Count || !isNumber(argv[PageFolder]) || !isNumber(argv[ResultFolder]))
        return 2;
    setPlatformPath(HServicePlatform::programFolder(argv[0]));
    const QString root = QFile::decodeName(argv[Root]);
    const QString connFile = HUrlForm::argumentText(argv[ConnFile]);
    if (!connFile.isEmpty())
        setConnFilePath(connFile);

    HServicePlatform::useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    int result = 0;
    {
        HTabulex report(nullptr, 1);
        result = report.checkReportDataVaild(root, QString::fromLatin1(argv[PageFolder]),
            HUrlForm::argumentText(argv[Sheet]), HUrlForm::argumentText(argv[Params]),
            HUrlForm::argumentText(argv[Update]), QString::fromLatin1(argv[ResultFolder]));
    }
    // 0 (passed) or the result folder's number (failed cells) mean a
    // result file; anything else is an error id.
    return result == 0 || QByteArray::number(result) == argv[ResultFolder] ? 0 : 1;
}
