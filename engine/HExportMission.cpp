#include "engine/HExportMission.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStringList>
#include <QThread>

#include <climits>
#include <limits>
#include <memory>

#include "engine/HEngineArgs.h"
#include "engine/HEngineGlobals.h"
#include "engine/HMissionWait.h"
#include "engine/HOneShotRun.h"
#include "engine/HWebSideClient.h"
#include "spreadsheet/model/HAppendFile.h"
#include "spreadsheet/model/HErrorFile.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/model/HNoLinkFolder.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HMissionPrivacy.h"

namespace {

constexpr int AnnounceConnectMs = 2000;
constexpr int WriteWaitMs = 5000;

QString timeoutMessage() { return QStringLiteral(" 生成报表超时。"); }
constexpr int TimeoutErrorId = 118;
constexpr int CrashErrorId = 119;

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Writes the mission file whole or not at all: the manager never reads a
// half-written one. False when it could not be written.
bool writeMissionFile(const QString &path, const QByteArray &missionText)
{
    QMutexLocker lock(&g_logFileMut);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    HEngine::keepFilePrivate(file);
    file.write(missionText);
    return file.commit();
}

void logMission(const QDateTime &start, const char *clientAddress, int id,
                const QStringList &items)
{
    QString text = start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + QLatin1Char('\n');
    text += QStringLiteral("ip addr: ") + QString::fromUtf8(clientAddress) + QLatin1Char('\n');
    text += QStringLiteral("mission ID: ") + QString::number(id) + QLatin1Char('\n');
    for (const QString &item : HMissionPrivacy::itemsForLog(items))
        text += item + QLatin1Char('\n');
    text += QStringLiteral("=======================");
    const QString folder = g_NvPath + QStringLiteral("/logs");
    HEngine::keepFolderPrivate(folder, true);
    QMutexLocker lock(&g_logFileMut);
    HAppendFile::append(folder + QStringLiteral("/log_missions")
                            + start.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt"),
                        text.toUtf8() + '\n');
}

// The one-shot run of a mission this caller holds.
void runOneShot(const QString &missionPath, const QByteArray &missionText,
                const QString &exportDir, bool onlySync)
{
    QFile::remove(missionPath);
    const QString program = g_NvPath + QStringLiteral("/Jobrunner1") + QStringLiteral("8.2");
    const int waitMs = onlySync ? int(qMin<qint64>(qint64(g_processTimeout) * 10, INT_MAX))
                                : g_processTimeout;
    const HOneShotRun::Result result = HOneShotRun::run(program, missionText, qMax(0, waitMs));
    switch (result.kind) {
    case HOneShotRun::Result::NotStarted:
    case HOneShotRun::Result::TimedOut:
        generateErrorInfoFile(exportDir, TimeoutErrorId, timeoutMessage());
        break;
    case HOneShotRun::Result::Crashed:
        HMission::removeOutputsOfEndedMission(exportDir);
        generateErrorInfoFile(exportDir, CrashErrorId, HMission::workerEndMessage(true, result.exitCode));
        break;
    case HOneShotRun::Result::Exited:
        // A failed run that left no error file would leave the caller
        // with an id and nothing in its folder (the first error file
        // stays, so the program's own is kept, and with it the outputs
        // it left).
        if (result.exitCode != 0 && !QFileInfo::exists(exportDir + QStringLiteral("/error.json"))) {
            HMission::removeOutputsOfEndedMission(exportDir);
            generateErrorInfoFile(exportDir, CrashErrorId,
                                  HMission::workerEndMessage(false, result.exitCode));
        }
        break;
    }
}

} // namespace

namespace HExportMission {

bool claimStartMarker(const QString &exportDir, int id)
{
    // Counter 0 marks the take-over. A marker that cannot be made at all
    // (the folder is unusable) counts as held: no worker can have it either.
    return HMission::claimStartMarkerIn(exportDir, QString::number(id), 0) != HMission::Taken;
}

int exportReportData(const char *connFile, const char *clientAddress, int exportType,
                     const char *templateFile, const char *params, const char *repaintDesc,
                     bool paging, const char *userInfo, bool askForParams, bool secondFlag,
                     const char *resetOption, const char *selExportSheets,
                     const char *cellsToExport, const char *additionInfo)
{
    if (!HEngine::isStarted())
        return HEngine::NotStarted;
    const bool onlySync = g_onlySyncProcess;
    std::unique_ptr<QMutexLocker> syncLock;
    if (onlySync)
        syncLock = std::make_unique<QMutexLocker>(&g_onlySyncProcessMut);

    const QDateTime start = QDateTime::currentDateTime();

    // A null argument is a null text, an empty one an empty text.
    auto text = [](const char *argument) {
        return argument ? HEngineArgs::decode(argument) : QString();
    };
    // ---- mission size ----
    // Measured before anything is written, with the longest id in place of
    // the one not handed out yet: a refused call leaves no folder, no file
    // and no id used.
    const QString longestId = QString::number(std::numeric_limits<int>::max());
    QStringList items;
    items << QString::number(exportType) << text(templateFile)
          << g_NvExportPath + QLatin1Char('/') + longestId << flag(paging) << text(params)
          << flag(secondFlag) << longestId << text(userInfo) << g_NvWebSiteName
          << g_NvIPAddress << g_NvJSResourcePath << flag(askForParams)
          << g_platformParamFilePath << text(repaintDesc) << text(resetOption)
          << text(selExportSheets) << text(connFile) << text(cellsToExport)
          << text(additionInfo);
    const qint64 size = HMission::encodedSize(items);
    if (size > g_missionSizeLimit) {
        HEngine::appendLog(QStringLiteral("log_engine"),
                           QStringLiteral("mission refused: ") + QString::number(size)
                               + QStringLiteral(" bytes, more than ")
                               + QString::number(g_missionSizeLimit));
        return HErrorIds::MissionTooLarge;
    }

    const int id = HEngine::generateID();
    if (!HEngine::isMissionId(id))
        return id;
    const QString idText = QString::number(id);
    // generateID made the folder; a root that vanished since is made again,
    // a link put in the folder's place is not followed.
    const QString exportDir = g_NvExportPath + QLatin1Char('/') + idText;
    HNoLinkFolder::make(exportDir);
    items[HMission::ExportDirItem] = exportDir;
    items[HMission::MissionIdItem] = idText;
    const QByteArray missionText = HMission::encode(items);

    const QString missionPath = g_NvPath + QStringLiteral("/missions/") + idText + QStringLiteral(".txt");
    if (!writeMissionFile(missionPath, missionText))
        HEngine::appendLog(QStringLiteral("log_engine"),
                           missionPath + QStringLiteral(" write mission file failed."));

    HWebSideClient announcer;
    if (announcer.connectToServer(AnnounceConnectMs) && !onlySync)
        announcer.write("c", WriteWaitMs);

    logMission(start, clientAddress, id, items);

    const QString startMarker = exportDir + QLatin1Char('/') + idText + QStringLiteral(".txt");
    const QString finishMarker = exportDir + QStringLiteral("/_") + idText + QStringLiteral(".txt");
    HMissionWait::Probes probes;
    probes.sleep = [](int ms) { QThread::msleep(ulong(ms)); };
    probes.pickedUp = [&] {
        return QFileInfo::exists(startMarker) || !claimStartMarker(exportDir, id);
    };
    // A mission that failed has its error file; the manager writes one
    // without a finish marker for a worker that died in it.
    const QString errorFile = exportDir + QStringLiteral("/error.json");
    probes.finished = [&] {
        return QFileInfo::exists(finishMarker) || QFileInfo::exists(errorFile);
    };
    const HMissionWait::End end = HMissionWait::wait(g_processTimeout, onlySync, probes);
    announcer.close();

    switch (end) {
    case HMissionWait::End::Finished:
        break;
    case HMissionWait::End::TimedOut:
        // The worker that may still run the mission is left alone.
        generateErrorInfoFile(exportDir, TimeoutErrorId, timeoutMessage());
        break;
    case HMissionWait::End::TakenOver:
        runOneShot(missionPath, missionText, exportDir, onlySync);
        break;
    }
    return id;
}

} // namespace HExportMission
