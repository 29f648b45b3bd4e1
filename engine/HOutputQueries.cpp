#include "engine/HOutputQueries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cstring>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/HEngineGlobals.h"
#include "spreadsheet/files/HSheetJson.h"
#include "spreadsheet/model/HJson_p.h"

namespace {

constexpr char s_pageFileBase[] = "exportReport";
constexpr char s_copySuffix[] = ".json";
constexpr char s_currPageFile[] = "/currPageReport.json";
constexpr char s_currSheetPageFile[] = "/currPageReport-";

// In the order they are tested; the first present file decides.
const struct {
    const char *file;
    int type;
} s_outputs[] = {
    { "/reportParams.json", 1 },
    { "/exportReport.json", 2 },
    { "/exportReport.pdf", 3 },
    { "/exportReport.xlsx", 4 },
    { "/exportReport.doc", 5 },
};
constexpr int s_noOutputType = 2;

namespace OutKey {
    constexpr char Pages[] = "Pages";
    constexpr char ControlInfos[] = "ControlInfos";
    constexpr char SheetUploadInfos[] = "SheetUploadInfos";
    constexpr char SheetName[] = "SheetName";
} // namespace OutKey

// Keeps the entries of the list whose "SheetName" is the sheet, in their
// order; a null sheet keeps all. False for a list that is no array or an
// entry that is no object or whose name is no text.
bool keepSheetEntries(
    rapidjson::Value &list, const QByteArray &sheet, rapidjson::Document::AllocatorType &allocator)
{
    if (!list.IsArray())
        return false;
    rapidjson::Value kept(rapidjson::kArrayType);
    for (rapidjson::Value &entry : list.GetArray()) {
        if (!entry.IsObject())
            return false;
        const auto name = entry.FindMember(OutKey::SheetName);
        if (name != entry.MemberEnd() && !name->value.IsString())
            return false;
        if (sheet.isNull())
            continue;
        // A missing name is no sheet's: dropped, not an error.
        if (name != entry.MemberEnd()
            && QByteArray::fromRawData(name->value.GetString(), int(name->value.GetStringLength()))
                == sheet)
            kept.PushBack(entry.Move(), allocator);
    }
    if (!sheet.isNull())
        list = kept;
    return true;
}

// "Pages" cut to its first page, or to one empty object.
bool keepFirstPage(
    rapidjson::Value &pages, bool emptyPage, rapidjson::Document::AllocatorType &allocator)
{
    if (!pages.IsArray())
        return false;
    rapidjson::Value page(rapidjson::kObjectType);
    if (!emptyPage && !pages.Empty()) {
        if (!pages[0].IsObject())
            return false;
        page = pages[0].Move();
    }
    pages.SetArray();
    pages.PushBack(page, allocator);
    return true;
}

bool isKey(const rapidjson::Value &name, const char *key)
{
    return name.GetStringLength() == strlen(key)
        && memcmp(name.GetString(), key, name.GetStringLength()) == 0;
}

bool isUnder(const QString &canonicalPath, const QString &canonicalRoot)
{
    return !canonicalRoot.isEmpty() && canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

} // namespace

namespace HOutputQueries {

int reportExportType(int missionId)
{
    if (!HEngine::hasExportRoot())
        return NotStarted;
    const QString dir = HEngine::missionDir(missionId);
    if (!QFileInfo(dir).isDir())
        return MissionMissing;
    for (const auto &output : s_outputs) {
        if (QFileInfo::exists(dir + QLatin1String(output.file)))
            return output.type;
    }
    return s_noOutputType;
}

int exportCurrPageJson(const QString &path)
{
    // Before start-up there is no root that a path could lie under.
    QString root;
    {
        if (!HEngine::hasExportRoot())
            return NotStarted;
        QMutexLocker lock(&g_engineMut);
        root = g_NvExportPath;
    }
    const QString target = HSheetJson::pageFileTwin(path);
    if (target.isEmpty())
        return Ok;
    const QFileInfo source(path);
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (!source.isFile() || !isUnder(source.canonicalFilePath(), canonicalRoot))
        return PageDataMissing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PageDataMissing;
    const QByteArray bytes = file.readAll();
    file.close();

    // The copy goes beside the source, so its folder is under the root; a
    // link already standing at its name could still lead elsewhere.
    const QFileInfo targetInfo(target);
    if (targetInfo.isSymLink()
        || !isUnder(
            targetInfo.absoluteDir().canonicalPath() + QLatin1Char('/') + targetInfo.fileName(),
            canonicalRoot))
        return ResultNotWritable;
    return HEngine::writeWholeFile(target, bytes) ? Ok : ResultNotWritable;
}

bool reshapePage(
    const QByteArray &content, const QString &sheetName, bool emptyPage, QByteArray &out)
{
    out.clear();
    if (content.isEmpty())
        return true;
    // Iterative, so deep nesting cannot exhaust the stack; numbers read
    // exactly, so the copy writes them as the page file has them.
    rapidjson::Document doc;
    if (!HJson::parseExact(doc, content.constData(), size_t(content.size())) || !doc.IsObject())
        return false;

    // A null text keeps every entry (no sheet named). Every member of a
    // name is reshaped: a reader that takes the last of duplicate members
    // must not find one left whole.
    const QByteArray sheet = sheetName.isEmpty() ? QByteArray() : sheetName.toUtf8();
    auto &allocator = doc.GetAllocator();
    for (auto &member : doc.GetObject()) {
        bool ok = true;
        if (isKey(member.name, OutKey::Pages))
            ok = keepFirstPage(member.value, emptyPage, allocator);
        else if (isKey(member.name, OutKey::ControlInfos)
            || isKey(member.name, OutKey::SheetUploadInfos))
            ok = keepSheetEntries(member.value, sheet, allocator);
        if (!ok)
            return false;
    }

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // A number beyond double's range reads as infinity, which the writer
    // refuses: the text would be broken.
    if (!doc.Accept(writer))
        return false;
    out = QByteArray(buffer.GetString(), int(buffer.GetSize()));
    return true;
}

int currPageReport(int missionId, const QString &sheetName, int page)
{
    if (!HEngine::hasExportRoot())
        return NotStarted;
    if (sheetName.contains(QLatin1Char('/')) || sheetName.contains(QLatin1Char('\\'))
        || sheetName.contains(QLatin1String("..")) || sheetName.contains(QChar(0)))
        return PageDataMissing;
    const QString dir = HEngine::missionDir(missionId);
    const bool emptyPage = page < 1;
    QFile file(dir + QLatin1Char('/')
        + HSheetJson::pageFileName(QLatin1String(s_pageFileBase), sheetName, emptyPage ? 1 : page));
    if (!file.open(QIODevice::ReadOnly))
        return PageDataMissing;
    const QByteArray content = file.readAll();
    file.close();

    QByteArray out;
    if (!reshapePage(content, sheetName, emptyPage, out))
        return PageDataMissing;
    if (!HEngine::writeWholeFile(dir + QLatin1String(s_currPageFile), out))
        return ResultNotWritable;
    if (!HEngine::writeWholeFile(
            dir + QLatin1String(s_currSheetPageFile) + sheetName + QLatin1String(s_copySuffix),
            out))
        return ResultNotWritable;
    return Ok;
}

} // namespace HOutputQueries
