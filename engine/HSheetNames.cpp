/*
 * Works out a template's own sheets and files their count and names as JSON in a new mission
 * folder. parseMultiSheetName checks the engine and the file, reads the bytes and takes an id
 * before mainSheetNames sees them. That function parses the bytes as JSON for the sheets, then
 * takes away the names that subReportNames finds by scanning the same bytes as plain text.
 * resultText turns what remains into the file's content, so nothing is written when the parse
 * fails.
 */
#include "engine/HSheetNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegExp>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/HCompression.h"
#include "engine/HEngineGlobals.h"
#include "spreadsheet/model/HJson_p.h"

namespace {

constexpr char s_resultFile[] = "/sheetNameInfos.json";
constexpr char s_quotedKey[] = "\"SubReportSheetNames\"";

namespace Key {
    constexpr char SheetArray[] = "SheetArray";
    constexpr char SheetName[] = "SheetName";
    constexpr char SheetCount[] = "sheetCount";
    constexpr char SheetNames[] = "sheetNames";
} // namespace Key

QRegExp minimalPattern(const char *pattern)
{
    QRegExp rx(QLatin1String(pattern), Qt::CaseSensitive, QRegExp::RegExp);
    rx.setMinimal(true);
    // Compiles now: copying a QRegExp whose engine is not built yet builds
    // it inside the source, which callers copying at once must not race on.
    (void)rx.isValid();
    return rx;
}

// Compiled once (a function-local static is made by one thread only);
// callers copy them, since a QRegExp keeps the state of its last match.
const QRegExp &keyPattern()
{
    // Minimal matching stops at the first closing bracket, so two lists in one text give two
    // matches; [\s\S] also takes line breaks.
    static const QRegExp rx = minimalPattern("\"SubReportSheetNames[\\s\\S]*\\]");
    return rx;
}

const QRegExp &namePattern()
{
    static const QRegExp rx = minimalPattern("\"\\S+\"");
    return rx;
}

QByteArray resultText(const QStringList &names)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key(Key::SheetCount);
    w.Int(names.size());
    w.Key(Key::SheetNames);
    w.StartArray();
    for (const QString &name : names) {
        const QByteArray utf8 = name.toUtf8();
        // The explicit length keeps a NUL inside a name, where a call with the pointer alone would
        // cut the name off.
        w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    }
    w.EndArray();
    w.EndObject();
    return QByteArray(buffer.GetString(), int(buffer.GetSize()));
}

} // namespace

namespace HSheetNames {

QSet<QString> subReportNames(const QByteArray &content)
{
    QSet<QString> names;
    // The text ends at its first NUL byte.
    const QString text = QString::fromUtf8(
        content.constData(), int(qstrnlen(content.constData(), uint(content.size()))));
    QRegExp key = keyPattern();
    QRegExp name = namePattern();
    int from = 0;
    while (from <= text.size()) {
        const int at = key.indexIn(text, from);
        if (at < 0)
            break;
        const int length = key.matchedLength();
        QString list = text.mid(at, length);
        // The key is itself a quoted run and would count as a name:
        // "SubReportSheetNames":["A","B"] becomes :["A","B"], which gives A and B.
        list.remove(QLatin1String(s_quotedKey));
        int pos = 0;
        while (pos <= list.size()) {
            const int found = name.indexIn(list, pos);
            if (found < 0)
                break;
            QString one = name.cap(0);
            names.insert(one.remove(QLatin1Char('"')));
            // The next search starts after the closing quote. In :["A","B"] the first match is at
            // 2 with length 3, so pos becomes 5; from 4, the quotes around the comma would pass as
            // a name.
            pos = found + qMax(1, name.matchedLength());
        }
        from = at + qMax(1, length);
    }
    return names;
}

bool mainSheetNames(const QByteArray &content, QStringList &names)
{
    names.clear();
    rapidjson::Document doc;
    if (!HJson::parse(doc, content) || !doc.IsObject())
        return false;
    const auto sheets = doc.FindMember(Key::SheetArray);
    if (sheets != doc.MemberEnd() && sheets->value.IsArray()) {
        for (const rapidjson::Value &sheet : sheets->value.GetArray()) {
            if (!sheet.IsObject())
                continue;
            const auto name = sheet.FindMember(Key::SheetName);
            if (name != sheet.MemberEnd() && name->value.IsString())
                names.append(
                    QString::fromUtf8(name->value.GetString(), int(name->value.GetStringLength())));
        }
    }
    // The set holds each name once and removeOne drops one entry, so sheets A, B, A with A listed
    // leave B, A. A listed name without a sheet changes nothing.
    for (const QString &sub : subReportNames(content))
        names.removeOne(sub);
    return true;
}

int parseMultiSheetName(const QString &templateFile)
{
    if (!HEngine::hasExportRoot())
        return NotStarted;
    if (!QFileInfo::exists(templateFile))
        return TemplateMissing;
    const HUntrustedFile::Content file = HCompression::readInputFile(templateFile);
    // A folder, pipe or link at the end stays "unreadable", as callers know it.
    if (file.status == HUntrustedFile::Outside || file.status == HUntrustedFile::TooLarge)
        return HCompression::inputFileError(file.status);
    if (file.status != HUntrustedFile::Read)
        return TemplateUnreadable;
    const QByteArray &content = file.bytes;

    // From here on the id is spent, whatever follows.
    const int id = HEngine::generateID();
    // An answer of generateID that is no mission id goes back to the caller as it is. Empty
    // content leaves here too, before the parse.
    if (!HEngine::isMissionId(id) || content.isEmpty())
        return id;
    QStringList names;
    if (!mainSheetNames(content, names))
        return TemplateUnreadable;
    const QString dir = HEngine::missionDir(id);
    QDir().mkpath(dir);
    if (!HEngine::writeWholeFile(dir + QLatin1String(s_resultFile), resultText(names)))
        return ResultNotWritable;
    return id;
}

} // namespace HSheetNames
