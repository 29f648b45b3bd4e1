#include "engine/HCompression.h"

#include <QDir>
#include <QMutexLocker>

#include <rapidjson/document.h>

#include "engine/HEngineGlobals.h"
#include "spreadsheet/model/HErrorFile.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr char s_compressFile[] = "/compress.txt";
constexpr char s_uncompressFile[] = "/uncompress.txt";
constexpr char s_wrapperStart[] = "{\"zip";
constexpr char s_zipKey[] = "zip";

// Guarded by nothing: written once at start-up, before any call reads it.
qint64 s_maxUncompressStrBytes = HCompression::DefaultMaxUncompressStrBytes;

// The length a compressed text announces for its plain bytes (the first
// four bytes, big-endian) when a zlib stream header follows them; 0 for
// anything else, which does not expand at all.
qint64 announcedLength(const QByteArray &packed)
{
    if (packed.size() < 6)
        return 0;
    const auto *b = reinterpret_cast<const unsigned char *>(packed.constData());
    const bool zlibHeader = (b[4] & 0x0f) == 8 && ((b[4] << 8) | b[5]) % 31 == 0;
    if (!zlibHeader)
        return 0;
    return (qint64(b[0]) << 24) | (qint64(b[1]) << 16) | (qint64(b[2]) << 8) | qint64(b[3]);
}

// The mission folder of a new id, made when missing. Empty when there is
// none, id then being what the call returns: NotStarted before start-up,
// the error id when no id is left.
QString newMissionDir(int &id)
{
    if (!HEngine::hasExportRoot()) {
        id = HCompression::NotStarted;
        return QString();
    }
    id = HEngine::generateID();
    if (!HEngine::isMissionId(id))
        return QString();
    const QString dir = HEngine::missionDir(id);
    QDir().mkpath(dir);
    return dir;
}

// The argument's bytes as the grid library's functions take them: each byte
// a Latin-1 character, the text then as UTF-8.
QByteArray asUtf8(const QByteArray &argument)
{
    return QString::fromLatin1(argument).toUtf8();
}

// Writes what result() gives into the file of a new mission folder and
// returns the id; an unwritable file leaves the web application none.
template <typename F> int writeInNewMission(const char *file, F &&result)
{
    int id = 0;
    const QString dir = newMissionDir(id);
    if (dir.isEmpty())
        return id;
    (void)HEngine::writeWholeFile(dir + QLatin1String(file), result());
    return id;
}

} // namespace

namespace HCompression {

int compressStr(const QByteArray &base64)
{
    return writeInNewMission(s_compressFile, [&] {
        QByteArray out;
        HSpreadsheet::compressStr(QByteArray::fromBase64(asUtf8(base64)), out);
        return out;
    });
}

void setMaxUncompressStrBytes(qint64 bytes)
{
    s_maxUncompressStrBytes = bytes > 0 ? bytes : DefaultMaxUncompressStrBytes;
}

qint64 maxUncompressStrBytes()
{
    return s_maxUncompressStrBytes;
}

int uncompressStr(const QByteArray &compressed)
{
    int id = 0;
    const QString dir = newMissionDir(id);
    if (dir.isEmpty())
        return id;
    const QByteArray text = asUtf8(compressed);
    // The expansion never passes the length the text announces, so a text
    // announcing more than the bound is refused before anything expands.
    QByteArray out;
    if (announcedLength(QByteArray::fromBase64(text)) > s_maxUncompressStrBytes) {
        generateErrorInfoFile(dir, HErrorIds::UncompressTooLarge,
                              QStringLiteral("解压后的文本超出大小上限。"));
    } else {
        // A text that does not expand leaves out empty, which is written.
        HSpreadsheet::uncompressStr(text, out);
    }
    (void)HEngine::writeWholeFile(dir + QLatin1String(s_uncompressFile), out);
    return id;
}

QByteArray modelText(const QByteArray &content)
{
    if (!content.startsWith(s_wrapperStart))
        return content;
    rapidjson::Document doc;
    if (!HJson::parse(doc, content) || !doc.IsObject())
        return content;
    const auto zip = doc.FindMember(s_zipKey);
    if (zip == doc.MemberEnd() || !zip->value.IsString())
        return content;
    QByteArray out;
    HSpreadsheet::uncompressStr(
        QByteArray(zip->value.GetString(), int(zip->value.GetStringLength())), out);
    return out;
}

HUntrustedFile::Content readInputFile(const QString &path)
{
    QStringList roots;
    {
        QMutexLocker lock(&g_engineMut);
        roots << g_NvPath << g_NvExportPath;
    }
    roots.removeAll(QString());
    if (roots.isEmpty())
        return HUntrustedFile::Content();
    return HUntrustedFile::read(path, s_maxUncompressStrBytes, roots);
}

int inputFileError(HUntrustedFile::Status status)
{
    switch (status) {
    case HUntrustedFile::NotRegular:
    case HUntrustedFile::Outside:
        return HErrorIds::InputFileRefused;
    case HUntrustedFile::TooLarge:
        return HErrorIds::InputFileTooLarge;
    default:
        return 0;
    }
}

int uncompressModelFile(const QString &path)
{
    int id = 0;
    const QString dir = newMissionDir(id);
    if (dir.isEmpty())
        return id;
    const HUntrustedFile::Content file = readInputFile(path);
    if (const int error = inputFileError(file.status)) {
        generateErrorInfoFile(dir, error,
                              error == HErrorIds::InputFileTooLarge
                                  ? QStringLiteral("文件超出大小上限。")
                                  : QStringLiteral("文件不是安装目录或导出目录内的普通文件。"));
        return id;
    }
    if (file.status != HUntrustedFile::Read)
        return id;
    (void)HEngine::writeWholeFile(dir + QLatin1String(s_uncompressFile), modelText(file.bytes));
    return id;
}

} // namespace HCompression
