/*
 * Encodes and decodes the list of texts that describes a mission, judges whether its export folder
 * may be used, and writes the files that mark its start and finish. decode fills the list, item
 * reads it by index, and checkPooledRecord and checkExportDir compare the folder it names with the
 * one derived from the platform path and the mission id. markerFolder yields an empty path for an
 * id that is not plain digits, and the functions built on it pass that on as an empty path or a
 * failure. claimStartMarker settles by exclusive creation who runs a mission, while
 * appendStartMarker only adds text and settles nothing.
 */
#include "tabulex/report/HMission.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <unistd.h>

#include "spreadsheet/model/HAppendFile.h"
#include "spreadsheet/model/HNoLinkFolder.h"
#include "tabulex/template/HParamValue.h"

namespace HMission {

namespace {

constexpr quint32 s_nullText = 0xFFFFFFFFu;
constexpr char s_markerRoot[] = "/../../export/";
constexpr char s_readyClose[] = "readyclose";
// Items 0 to 16 must be there; 17 and 18 may be missing and then read as empty through item.
constexpr int s_pooledMinItems = 17;

// Mission data is its user's only, whatever the process's umask (the
// engine library runs in the web application's process).
constexpr QFileDevice::Permissions s_privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The bytes are widened before the shift: a first byte of 0x80 or more, shifted by 24 as a plain
// int, would overflow. 00 00 01 02 gives 258.
quint32 readBigEndian32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// A marker placed by someone else as a link, a FIFO or a second name of
// another file gets nothing (and cannot hold the worker).
bool appendToFile(const QString &path, const QByteArray &bytes)
{
    return HAppendFile::append(path, bytes);
}

} // namespace

QByteArray encode(const QStringList &items)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Version and byte order are pinned because decode reads this layout by hand and encodedSize
    // counts it; a change here must be made in both.
    stream.setVersion(QDataStream::Qt_5_12);
    stream.setByteOrder(QDataStream::BigEndian);
    for (const QString &text : items)
        stream << text;
    return bytes.toBase64();
}

// Each text costs 4 bytes for its count plus 2 per UTF-16 unit, and Base64 makes 4 characters of
// every 3 bytes begun. "a" and a null text take 6 + 4 = 10 bytes, so (10 + 2) / 3 * 4 = 16
// characters. An empty list gives 0.
qint64 encodedSize(const QStringList &items)
{
    qint64 bytes = 0;
    for (const QString &text : items)
        bytes += 4 + (text.isNull() ? 0 : 2 * qint64(text.size()));
    return (bytes + 2) / 3 * 4;
}

// The strings are read here rather than by QDataStream: its string reader
// grows the text block by block to whatever count the data claim before it
// finds out that the data end, and a mission text is outside input.
bool decode(const QByteArray &missionText, QStringList &items)
{
    items.clear();
    const QByteArray bytes = QByteArray::fromBase64(missionText);
    const uchar *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    qint64 pos = 0;
    while (pos < size) {
        if (size - pos < 4)
            return false;
        const quint32 count = readBigEndian32(data + pos);
        pos += 4;
        // Must come before the test for odd counts, as the null mark is itself odd and would be
        // refused there.
        if (count == s_nullText) {
            items.append(QString());
            continue;
        }
        // Compared in 64 bits with what is left, before anything is allocated. A count that passes
        // is no larger than the data, so half of it fits an int and the loop below stays inside
        // the buffer.
        if ((count & 1u) != 0 || qint64(count) > size - pos)
            return false;
        const int length = int(count / 2);
        QString text(length, Qt::Uninitialized);
        QChar *out = text.data();
        for (int i = 0; i < length; ++i, pos += 2)
            out[i] = QChar(ushort((data[pos] << 8) | data[pos + 1]));
        items.append(text);
    }
    // Empty input also ends here, as a whole record of no items; checkPooledRecord refuses it by
    // its item count and checkExportDir by its empty folder.
    return true;
}

QString item(const QStringList &items, int i)
{
    return (i >= 0 && i < items.size()) ? items.at(i) : QString();
}

bool isFlagSet(const QString &text)
{
    return text == QLatin1String("1");
}

// Splitting comes before the values are unescaped, so a %3B in a value never ends its pair. "a
// b=1;x;a b=2=3" gives one entry, "a b" with "2=3": x has no "=", and the last pair replaces the
// first because both names simplify to the same text.
QMap<QString, QString> splitParamText(const QString &text)
{
    QMap<QString, QString> pairs;
    // A missing ";" after the last pair changes nothing: pieces are taken
    // between the separators, and an empty last piece has no "=".
    const QStringList pieces = text.split(QLatin1Char(';'));
    for (const QString &piece : pieces) {
        const int eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        pairs.insert(piece.left(eq).simplified(), HParamValue::fromListValue(piece.mid(eq + 1)));
    }
    return pairs;
}

// The table follows the order of UserInfoDataType from 1 on, so index + 1 is the enum value: "Int"
// at index 1 gives 2. The match is case-sensitive; "int" gives UnknownDataType.
int userInfoDataType(const QString &text)
{
    static const char *const names[] = {"String", "Int", "Double", "DateTime", "Bool"};
    for (int i = 0; i < 5; ++i) {
        if (text == QLatin1String(names[i]))
            return i + 1;
    }
    return UnknownDataType;
}

bool isPlainMissionId(const QString &id)
{
    if (id.isEmpty() || id.size() > 18)
        return false;
    // Only ASCII digits pass, so an id can bring no slash, dot or other script's digit into a
    // path.
    for (const QChar c : id) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString markerFolder(const QString &platformPath, const QString &id)
{
    if (!isPlainMissionId(id))
        return QString();
    // The ".." steps are resolved as text, without asking the filesystem: platform path
    // "/srv/app/bin" and id "12" give "/srv/export/12". The start marker is then "12.txt" in that
    // folder and the finish marker "_12.txt".
    return QDir::cleanPath(platformPath + QLatin1String(s_markerRoot) + id);
}

QString startMarkerPath(const QString &platformPath, const QString &id)
{
    const QString folder = markerFolder(platformPath, id);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + id + QLatin1String(".txt");
}

QString finishMarkerPath(const QString &platformPath, const QString &id)
{
    const QString folder = markerFolder(platformPath, id);
    return folder.isEmpty() ? QString() : folder + QLatin1String("/_") + id + QLatin1String(".txt");
}

bool appendStartMarker(const QString &platformPath, const QString &id, int missionCounter)
{
    const QString folder = markerFolder(platformPath, id);
    // The id is checked before the folder is made, so a refused id leaves nothing on disk.
    // Repeated calls add to the same file: id 12 with counters 3 and 4 leaves "12_3 12_4 ".
    if (folder.isEmpty() || !HNoLinkFolder::make(folder))
        return false;
    return appendToFile(startMarkerPath(platformPath, id),
                        (id + QLatin1Char('_') + QString::number(missionCounter) + QLatin1Char(' '))
                            .toUtf8());
}

bool appendFinishMarker(const QString &platformPath, const QString &id, bool readyClose)
{
    const QString folder = markerFolder(platformPath, id);
    if (folder.isEmpty() || !HNoLinkFolder::make(folder))
        return false;
    return appendToFile(finishMarkerPath(platformPath, id),
                        readyClose ? QByteArray(s_readyClose) : QByteArray(" "));
}

QString workerEndMessage(bool bySignal, int code)
{
    return QStringLiteral(" 生成报表错误。")
        + (bySignal ? QStringLiteral("工作进程被信号 %1 结束。")
                    : QStringLiteral("工作进程在任务中退出，状态 %1。"))
              .arg(code);
}

void removeOutputsOfEndedMission(const QString &folder)
{
    if (folder.isEmpty())
        return;
    for (const char *name : {"/reportParams.json", "/exportReport.json", "/exportReport.pdf",
                             "/exportReport.xlsx", "/exportReport.doc"}) {
        const QString path = folder + QLatin1String(name);
        const QFileInfo file(path);
        // isFile follows links and is false for a dangling one, so links are tested separately. A
        // real folder of that name stays.
        if (file.isSymLink() || file.isFile())
            QFile::remove(path);
    }
}

// ---- refused records ----

QString exportRoot(const QString &platformPath)
{
    return QDir::cleanPath(platformPath + QLatin1String(s_markerRoot));
}

bool isBelowFolder(const QString &root, const QString &dir)
{
    if (root.isEmpty() || dir.isEmpty())
        return false;
    const QString base = QDir::cleanPath(root);
    const QString path = QDir::cleanPath(dir);
    // "/" as root: every other absolute path lies below it.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    // The slash at the end of the prefix keeps siblings out: "/srv/export2/1" does not start with
    // "/srv/export/". The root itself, cleaned of its last slash, fails too.
    return path.size() > prefix.size() && path.startsWith(prefix);
}

// The two text comparisons come first, and the filesystem is asked only about the mission's own
// folder. With id "12", "/srv/export/12/../13" cleans to "/srv/export/13": below the root, yet
// refused as RecordExportDirNotOwn.
RecordFault checkExportDir(const QStringList &items, const QString &platformPath)
{
    const QString root = exportRoot(platformPath);
    const QString dir = item(items, ExportDirItem);
    if (!isBelowFolder(root, dir))
        return RecordExportDirOutside;
    // The engine library files every mission in a folder of its own id:
    // any other folder below the root is another mission's.
    const QString own = markerFolder(platformPath, item(items, MissionIdItem));
    if (own.isEmpty() || QDir::cleanPath(dir) != own)
        return RecordExportDirNotOwn;
    if (HNoLinkFolder::isTakenByOther(own))
        return RecordExportDirLinked;
    return RecordServable;
}

RecordFault checkPooledRecord(const QStringList &items, bool intact, const QString &platformPath)
{
    // The count is tested before intact, so a record cut off early is reported as too few items,
    // and one damaged after its 17th item as not whole.
    if (items.size() < s_pooledMinItems)
        return RecordTooFewItems;
    if (!intact)
        return RecordNotWhole;
    return checkExportDir(items, platformPath);
}

namespace {

struct FaultText {
    RecordFault fault;
    const char *word; // log lines
    const char *message; // error file, UTF-8
};

const FaultText s_faultTexts[] = {
    {RecordNotWhole, "not whole", "导出任务记录无法解码。"},
    {RecordTooFewItems, "too few items", "调用导出API参数数量不够。"},
    {RecordExportDirOutside, "export folder outside the export root", "导出目录不在导出根目录之下。"},
    {RecordExportDirNotOwn, "export folder not the mission's own", "导出目录不是本任务的目录。"},
    {RecordExportDirLinked, "export folder a link or no folder", "导出目录是链接或不是目录。"},
};

// RecordServable has no row, so its message and word come out empty; a new fault needs a row to
// get any text.
const FaultText *faultText(RecordFault fault)
{
    for (const FaultText &text : s_faultTexts) {
        if (text.fault == fault)
            return &text;
    }
    return nullptr;
}

} // namespace

QString recordFaultMessage(RecordFault fault)
{
    const FaultText *text = faultText(fault);
    return text ? QString::fromUtf8(text->message) : QString();
}

QString recordFaultWord(RecordFault fault)
{
    const FaultText *text = faultText(fault);
    return text ? QString::fromLatin1(text->word) : QString();
}

// ---- exclusive start marker ----

QByteArray startMarkerText(const QString &id, int missionCounter)
{
    return (id + QLatin1Char('_') + QString::number(missionCounter) + QLatin1Char(' ')).toUtf8();
}

ClaimResult claimStartMarkerIn(const QString &folder, const QString &id, int missionCounter)
{
    // The id is checked here as well because the folder comes from the caller and the id becomes
    // the file name in it.
    if (!isPlainMissionId(id) || folder.isEmpty() || !HNoLinkFolder::make(folder))
        return ClaimFailed;
    QFile file(folder + QLatin1Char('/') + id + QLatin1String(".txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // Only an existing file is someone else's claim; a folder we may not
        // write into is a failure, not a claim.
        return file.exists() ? Taken : ClaimFailed;
    }
    file.setPermissions(s_privateFile);
    // The claim is the file's existence: a short write leaves it ours.
    file.write(startMarkerText(id, missionCounter));
    file.close();
    return Claimed;
}

ClaimResult claimStartMarker(const QString &platformPath, const QString &id, int missionCounter)
{
    return claimStartMarkerIn(markerFolder(platformPath, id), id, missionCounter);
}

QByteArray readOneShotMissionText(int argc, char *argv[], qint64 maxBytes)
{
    if (argc < 2 || !argv[1])
        return QByteArray();
    if (qstrcmp(argv[1], StdinMissionArgument) != 0)
        return QByteArray(argv[1]);
    return readStandardInput(maxBytes);
}

QByteArray readStandardInput(qint64 maxBytes)
{
    QByteArray text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Tested before appending, so the text never grows past maxBytes; exactly maxBytes is
        // accepted. Longer input is dropped whole, not cut, so no partial record goes on to
        // decode.
        if (text.size() + n > maxBytes)
            return QByteArray();
        text.append(buffer, int(n));
    }
    return text;
}

} // namespace HMission
