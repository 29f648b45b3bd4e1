#include "engine/HSettings.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/HEngineGlobals.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tabulex/template/HConnectInfoList.h"

namespace {

constexpr char s_optionFile[] = "/platformOption.json";
constexpr char s_connFile[] = "/conn.xml";
constexpr char s_connInfoFile[] = "/connInfo.json";

namespace Key {
    constexpr char WebsiteName[] = "websiteName";
    constexpr char JsResourcePath[] = "jsResourcePath";
    constexpr char IpAddress[] = "ipAddress";
} // namespace Key

// The installation folder as Nq_InitReportEngine recorded it; empty before.
QString installationPath()
{
    QMutexLocker lock(&g_engineMut);
    return g_NvPath;
}

QString exportRoot()
{
    QMutexLocker lock(&g_engineMut);
    return g_NvExportPath;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= size_t(n);
    }
    return true;
}

// Removes what the open folder holds except hidden entries: files and links
// are unlinked (a link's target is never touched), sub-folders are opened
// without following a link, emptied and removed in turn.
void emptyFolderAt(int fd)
{
    const int listFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    // The names first: a folder changed while it is read may skip entries.
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') // ".", ".." and hidden entries stay
            continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);

    for (const std::string &name : names) {
        struct stat st;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode)) {
            ::unlinkat(fd, name.c_str(), 0);
            continue;
        }
        const int child
            = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            continue;
        emptyFolderAt(child);
        ::close(child);
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
}

} // namespace

namespace HSettings {

// ---- web site and connection-file path ----

QByteArray platformOption(
    const QString &websiteName, const QString &jsResourcePath, const QString &ipAddress)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    const auto member = [&](const char *key, const QString &value) {
        const QByteArray utf8 = value.toUtf8();
        writer.Key(key);
        writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    };
    writer.StartObject();
    member(Key::WebsiteName, websiteName);
    member(Key::JsResourcePath, jsResourcePath);
    member(Key::IpAddress, ipAddress);
    writer.EndObject();
    return QByteArray(buffer.GetString(), int(buffer.GetSize()));
}

int setWebsiteName(const QString &websiteName, const QString &ipAddress)
{
    QMutexLocker lock(&g_engineMut);
    g_NvWebSiteName = websiteName;
    g_NvIPAddress = ipAddress;
    if (g_NvPath.isEmpty())
        return 0;
    // Readers outside the library only: a failed write is no failure here.
    (void)HEngine::writeWholeFile(g_NvPath + QLatin1String(s_optionFile),
        platformOption(g_NvWebSiteName, g_NvJSResourcePath, g_NvIPAddress));
    return 0;
}

int setConnFilePath(const QString &path)
{
    QMutexLocker lock(&g_engineMut);
    ::setConnFilePath(path);
    return 0;
}

// ---- connection list ----

HConnectInfoList readConnFile(const QString &path)
{
    HConnectInfoList list;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        (void)list.loadFromJsonStr(QString::fromUtf8(file.readAll()));
    return list;
}

bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    // mkstemp makes the file with mode 0600, before any byte is in it.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
}

int getConnInfo(bool)
{
    if (!HEngine::hasExportRoot())
        return NotStarted;
    const int id = HEngine::generateID();
    if (!HEngine::isMissionId(id))
        return id;
    const QString dir = HEngine::missionDir(id);
    QDir().mkpath(dir);
    const HConnectInfoList list = readConnFile(installationPath() + QLatin1String(s_connFile));
    // An unwritable folder leaves the web application no file for the id.
    (void)writePrivateFile(dir + QLatin1String(s_connInfoFile), list.toJson());
    return id;
}

int saveConnInfo(const QByteArray &json)
{
    const QString installation = installationPath();
    if (installation.isEmpty())
        return NotStarted;
    HConnectInfoList list;
    const int result = list.loadFromJsonStr(QString::fromUtf8(json));
    // A text that holds no list must not wipe the connections kept so far.
    if (result != 0)
        return result;
    if (!writePrivateFile(installation + QLatin1String(s_connFile), list.toJson()))
        return HErrorIds::SaveConnections;
    return 0;
}

// ---- version ----

int versionNumber(const QString &version, int part)
{
    const int dot = version.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    const QString text = part == 1 ? version.left(dot) : version.mid(dot + 1);
    // Decimal digits only: toInt alone would take a sign or white space.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

int verNo1()
{
    if (!HEngine::isStarted())
        return NotStarted;
    return versionNumber(HSpreadsheet::verNo(), 1);
}

int verNo2()
{
    if (!HEngine::isStarted())
        return NotStarted;
    return versionNumber(HSpreadsheet::verNo(), 2);
}

// ---- folder removal ----

void deleteDir(const QString &path)
{
    if (path.isEmpty() || QDir::isRelativePath(path))
        return;
    const QString target = QDir::cleanPath(path);
    const QByteArray native = QFile::encodeName(target);
    const QString root = exportRoot();
    if (!root.isEmpty() && target == QDir::cleanPath(root)) {
        // The root as the host configured it, a link included: emptied only.
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            emptyFolderAt(fd);
            ::close(fd);
        }
        return;
    }
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return;
    if (S_ISLNK(st.st_mode)) {
        ::unlink(native.constData());
        return;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    emptyFolderAt(fd);
    ::close(fd);
    ::rmdir(native.constData());
}

} // namespace HSettings
