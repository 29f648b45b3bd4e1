#include "engine/HEngineGlobals.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutexLocker>
#include <QSaveFile>

#include "services/common/HMissionId.h"
#include "spreadsheet/model/HAppendFile.h"
#include "spreadsheet/model/HErrorIds.h"

#include <cmath>
#include <limits>

QString g_NvPath;
QString g_NvExportPath;
QString g_NvWebSiteName;
QString g_NvIPAddress;
QString g_NvJSResourcePath;
int g_missionID = 10000;
int g_processCount = 0;
int g_maxProcessCount = 0;
int g_processTimeout = 0;
qint64 g_missionSizeLimit = HServiceSocket::DefaultMissionSizeLimit;
bool g_onlySyncProcess = false;
bool isEngineStarted = false;
HReportEngine *g_pReportEngine = nullptr;

QMutex g_engineMut;
QMutex g_missionIDMut;
QMutex g_logFileMut;
QMutex g_onlySyncProcessMut;
QMutex g_exportPluginImageMutex;

namespace {

// An integer member: a JSON number with no fraction inside int's range.
bool intMember(const QJsonObject &object, const char *key, int &value)
{
    const QJsonValue member = object.value(QLatin1String(key));
    if (!member.isDouble())
        return false;
    const double d = member.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return false;
    value = int(d);
    return true;
}

} // namespace

namespace HEngine {

Config readConfig(const QString &platformPath)
{
    Config config;
    QFile file(platformPath + QStringLiteral("/config.json"));
    if (!file.open(QIODevice::ReadOnly))
        return config;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return config;
    const QJsonObject object = document.object();
    intMember(object, "PC", config.processCount);
    intMember(object, "MPC", config.maxProcessCount);
    intMember(object, "MaxUncompressStrMB", config.maxUncompressStrMB);
    const QJsonValue osp = object.value(QStringLiteral("OSP"));
    if (osp.isBool())
        config.onlySync = osp.toBool();
    config.missionSizeLimit = HServiceSocket::missionSizeLimit(object);
    return config;
}

bool isStarted()
{
    QMutexLocker lock(&g_engineMut);
    return isEngineStarted;
}

int highestMissionFolder(const QString &exportRoot)
{
    int highest = 10000;
    if (exportRoot.isEmpty())
        return highest;
    const QStringList names = QDir(exportRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        // Only the ids of the shared rule: "+5", " 7" or a name past the
        // last id are no mission folders.
        const int id = HMissionId::fromName(name);
        if (id > highest)
            highest = id;
    }
    return highest;
}

int generateID()
{
    QMutexLocker lock(&g_missionIDMut);
    const QString root = g_NvExportPath;
    if (g_missionID >= HMissionId::Last)
        return HErrorIds::MissionIdsExhausted;
    if (root.isEmpty())
        return ++g_missionID;
    QDir dir(root);
    if (!dir.exists())
        keepFolderPrivate(root, true);
    for (;;) {
        if (g_missionID >= HMissionId::Last)
            return HErrorIds::MissionIdsExhausted;
        const int id = ++g_missionID;
        const QString name = QString::number(id);
        if (dir.mkdir(name)) {
            keepFolderPrivate(dir.filePath(name), false);
            return id;
        }
        // Taken (by an earlier load or another process): try the next id.
        // A folder that cannot be made at all ends the search; the mission
        // then reports its own error.
        if (!QFileInfo(dir.filePath(name)).isDir())
            return id;
    }
}

bool isMissionId(int id)
{
    // The library's counter starts at 10000: error ids stay below it.
    return id > 10000 && HMissionId::isValid(id);
}

void appendLog(const QString &fileBase, const QString &line, bool createFolder)
{
    const QString folder = g_NvPath + QStringLiteral("/logs");
    if (createFolder)
        keepFolderPrivate(folder, true);
    const QString path = folder + QLatin1Char('/') + fileBase
        + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
    QMutexLocker lock(&g_logFileMut);
    HAppendFile::append(path, line.toUtf8() + '\n');
}

bool keepFolderPrivate(const QString &path, bool create)
{
    if (path.isEmpty() || (create && !QDir().mkpath(path)) || !QFileInfo(path).isDir())
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                           | QFileDevice::ExeOwner);
}

void keepFilePrivate(QFileDevice &file)
{
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace HEngine

// ---- output queries ----

namespace HEngine {

QString missionDir(int id)
{
    return g_NvExportPath + QLatin1Char('/') + QString::number(id);
}

bool hasExportRoot()
{
    QMutexLocker lock(&g_engineMut);
    return isEngineStarted && !g_NvExportPath.isEmpty();
}

bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

} // namespace HEngine
