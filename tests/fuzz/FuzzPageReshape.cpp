// The current-page reshaping over page data from an export folder (any
// bytes): input is a flag byte, a sheet name up to a NUL, then the page
// file. Whatever the types, it refuses or keeps only what it was asked to:
// a result has exactly one page when there were pages, and (for a named
// sheet) only that sheet's control and write-back entries; the result
// reshapes to itself.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdlib>

#include "engine/HOutputQueries.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void checkEntries(const QJsonObject &root, const char *key, const QString &sheet)
{
    if (sheet.isEmpty() || !root.contains(QLatin1String(key)))
        return;
    for (const QJsonValue &entry : root.value(QLatin1String(key)).toArray()) {
        if (entry.toObject().value(QStringLiteral("SheetName")).toString() != sheet)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const bool emptyPage = input.byte() & 1;
    const QString sheet = QString::fromUtf8(input.chunk());
    const QByteArray content = input.rest();
    QByteArray out;
    if (!HOutputQueries::reshapePage(content, sheet, emptyPage, out))
        return 0;
    if (content.isEmpty() != out.isEmpty())
        std::abort();
    if (out.isEmpty())
        return 0;
    const QJsonDocument doc = QJsonDocument::fromJson(out);
    // Qt's reader nests less deeply than rapidjson's: only what it reads is
    // checked further.
    if (doc.isObject()) {
        const QJsonObject root = doc.object();
        if (root.contains(QStringLiteral("Pages"))
            && root.value(QStringLiteral("Pages")).toArray().size() != 1)
            std::abort();
        checkEntries(root, "ControlInfos", sheet);
        checkEntries(root, "SheetUploadInfos", sheet);
    }
    QByteArray again;
    if (!HOutputQueries::reshapePage(out, sheet, false, again) || again != out)
        std::abort();
    return 0;
}
