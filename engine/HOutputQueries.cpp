#include "engine/HOutputQueries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/HEngineGlobals.h"
#include "spreadsheet/files/HSheetJson.h"

namespace {

constexpr char s_pageFileBase[] = "exportReport";
constexpr char s_pageFileSuffix[] = ".bin";
constexpr char s_copySuffix[] = ".json";
constexpr char s_currPageFile[] = "/currPageReport.json";
constexpr char s_currSheetPageFile[] = "/currPageReport-";

// In the order they are tested; the first present file decides.
const struct {
    const char *file;
    int type;
} s_outputs[] = {
    {"/reportParams.json", 1}, {"/exportReport.json", 2}, {"/exportReport.pdf", 3},
    {"/exportReport.xlsx", 4}, {"/exportReport.doc", 5},
};
constexpr int s_noOutputType = 2;

namespace Key {
constexpr char Pages[] = "Pages";
constexpr char ControlInfos[] = "ControlInfos";
constexpr char SheetUploadInfos[] = "SheetUploadInfos";
constexpr char SheetName[] = "SheetName";
} // namespace Key

// Keeps the entries of the array member whose "SheetName" is the sheet,
// in their order. False for a member that is no array or an entry that is
// no object or whose name is no text.
bool keepSheetEntries(rapidjson::Document &doc, const char *key, const QByteArray &sheet)
{
    const auto it = doc.FindMember(key);
    if (it == doc.MemberEnd())
        return true;
    rapidjson::Value &list = it->value;
    if (!list.IsArray())
        return false;
    rapidjson::Value kept(rapidjson::kArrayType);
    for (rapidjson::Value &entry : list.GetArray()) {
        if (!entry.IsObject())
            return false;
        const auto name = entry.FindMember(Key::SheetName);
        if (name != entry.MemberEnd() && !name->value.IsString())
            return false;
        if (sheet.isNull())
            continue;
        // A missing name is no sheet's: dropped, not an error.
        if (name != entry.MemberEnd()
            && QByteArray::fromRawData(name->value.GetString(),
                                       int(name->value.GetStringLength()))
                == sheet)
            kept.PushBack(entry.Move(), doc.GetAllocator());
    }
    if (!sheet.isNull())
        list = kept;
    return true;
}

bool isUnder(const QString &canonicalPath, const QString &canonicalRoot)
{
    return !canonicalRoot.isEmpty()
        && canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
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
    if (!path.endsWith(QLatin1String(s_pageFileSuffix)))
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

    const QString target = path.left(path.size() - int(strlen(s_pageFileSuffix)))
        + QLatin1String(s_copySuffix);
    // The copy goes beside the source, so its folder is under the root; a
    // link already standing at its name could still lead elsewhere.
    const QFileInfo targetInfo(target);
    if (targetInfo.isSymLink() || !isUnder(targetInfo.absoluteDir().canonicalPath()
                                               + QLatin1Char('/') + targetInfo.fileName(),
                                           canonicalRoot))
        return ResultNotWritable;
    return HEngine::writeWholeFile(target, bytes) ? Ok : ResultNotWritable;
}

bool reshapePage(const QByteArray &content, const QString &sheetName, bool emptyPage,
                 QByteArray &out)
{
    out.clear();
    if (content.isEmpty())
        return true;
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag>(
        content.constData(), size_t(content.size()));
    if (doc.HasParseError() || !doc.IsObject())
        return false;

    const auto pages = doc.FindMember(Key::Pages);
    if (pages != doc.MemberEnd()) {
        if (!pages->value.IsArray())
            return false;
        rapidjson::Value page(rapidjson::kObjectType);
        if (!emptyPage && !pages->value.Empty()) {
            if (!pages->value[0].IsObject())
                return false;
            page = pages->value[0].Move();
        }
        pages->value.SetArray();
        pages->value.PushBack(page, doc.GetAllocator());
    }

    // A null text keeps every entry (no sheet named).
    const QByteArray sheet = sheetName.isEmpty() ? QByteArray() : sheetName.toUtf8();
    if (!keepSheetEntries(doc, Key::ControlInfos, sheet)
        || !keepSheetEntries(doc, Key::SheetUploadInfos, sheet))
        return false;

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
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
               + HSheetJson::pageFileName(QLatin1String(s_pageFileBase), sheetName,
                                          emptyPage ? 1 : page));
    if (!file.open(QIODevice::ReadOnly))
        return PageDataMissing;
    const QByteArray content = file.readAll();
    file.close();

    QByteArray out;
    if (!reshapePage(content, sheetName, emptyPage, out))
        return PageDataMissing;
    if (!HEngine::writeWholeFile(dir + QLatin1String(s_currPageFile), out))
        return ResultNotWritable;
    if (!HEngine::writeWholeFile(dir + QLatin1String(s_currSheetPageFile) + sheetName
                                     + QLatin1String(s_copySuffix),
                                 out))
        return ResultNotWritable;
    return Ok;
}

} // namespace HOutputQueries
