#include "engine/HCompression.h"

#include <QDir>
#include <QFile>

#include <rapidjson/document.h>

#include "engine/HEngineGlobals.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr char s_compressFile[] = "/compress.txt";
constexpr char s_uncompressFile[] = "/uncompress.txt";
constexpr char s_wrapperStart[] = "{\"zip";
constexpr char s_zipKey[] = "zip";

// The mission folder of a new id, made when missing; empty before start-up.
QString newMissionDir(int &id)
{
    if (!HEngine::hasExportRoot())
        return QString();
    id = HEngine::generateID();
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
        return HCompression::NotStarted;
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

int uncompressStr(const QByteArray &compressed)
{
    return writeInNewMission(s_uncompressFile, [&] {
        // A text that does not expand leaves out empty, which is written.
        QByteArray out;
        HSpreadsheet::uncompressStr(asUtf8(compressed), out);
        return out;
    });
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

int uncompressModelFile(const QString &path)
{
    int id = 0;
    const QString dir = newMissionDir(id);
    if (dir.isEmpty())
        return NotStarted;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return id;
    const QByteArray content = file.readAll();
    file.close();
    (void)HEngine::writeWholeFile(dir + QLatin1String(s_uncompressFile), modelText(content));
    return id;
}

} // namespace HCompression
