// The current-page reshaping over page data from an export folder (any
// bytes): input is a flag byte, a sheet name up to a NUL, then the page
// file. Whatever the types, it refuses or keeps only what it was asked to:
// a result has exactly one page when there were pages, and (for a named
// sheet) only that sheet's control and write-back entries; the result
// reshapes again without complaint.
#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <cstring>

#include <rapidjson/document.h>

#include "engine/HOutputQueries.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

bool isKey(const rapidjson::Value &name, const char *key)
{
    return name.GetStringLength() == strlen(key)
        && memcmp(name.GetString(), key, name.GetStringLength()) == 0;
}

// Every member of those names, duplicates included, is checked.
void checkResult(const QByteArray &out, const QByteArray &sheet)
{
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(out.constData(), size_t(out.size()));
    if (doc.HasParseError() || !doc.IsObject())
        std::abort();
    for (const auto &member : doc.GetObject()) {
        if (isKey(member.name, "Pages") && member.value.Size() != 1)
            std::abort();
        if (sheet.isEmpty()
            || !(isKey(member.name, "ControlInfos") || isKey(member.name, "SheetUploadInfos")))
            continue;
        for (const rapidjson::Value &entry : member.value.GetArray()) {
            const rapidjson::Value &name = entry["SheetName"];
            if (QByteArray(name.GetString(), int(name.GetStringLength())) != sheet)
                std::abort();
        }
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
    checkResult(out, sheet.toUtf8());
    // Reshaped again it keeps its shape (a long number may move by its
    // last digit, so the bytes are not compared).
    QByteArray again;
    if (!HOutputQueries::reshapePage(out, sheet, false, again))
        std::abort();
    checkResult(again, sheet.toUtf8());
    return 0;
}
