#include "engine/NorvaleEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

#include "engine/HAuxPrograms.h"
#include "engine/HCompression.h"
#include "engine/HEngineArgs.h"
#include "engine/HEngineGlobals.h"
#include "engine/HExportMission.h"
#include "engine/HOneShotRun.h"
#include "engine/HOutputQueries.h"
#include "engine/HReportEngine.h"
#include "engine/HSettings.h"
#include "engine/HSheetNames.h"
#include "engine/HWebSideClient.h"
#include "services/common/HServicePlatform.h"
#include "services/common/HServiceSocket.h"
#include "spreadsheet/model/HAppendFile.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/widget/HGlobal.h"

namespace {

constexpr int ProbeConnectMs = 30000;
constexpr int WriteWaitMs = 5000;
constexpr int ProbePauseMs = 500;

// Nothing may unwind into the host (a Java virtual machine): a failure that
// escapes, such as running out of memory, reads as "not started".
template<typename F>
int guarded(F &&f) noexcept
{
    try {
        return f();
    } catch (...) {
        return HEngine::NotStarted;
    }
}

// ---- the host's streams ----
// A host that is no Qt program gets no Qt messages of the library on its
// standard error: they go to "logs/log_qt_messages.txt" of the platform
// folder once it is known, and nowhere before. Plain calls only: a message
// may come while a lock of the library is held, or from inside Qt's file
// classes.
std::atomic<const QByteArray *> s_qtMessageFile{nullptr};

void toMessageFile(QtMsgType, const QMessageLogContext &, const QString &message)
{
    const QByteArray *path = s_qtMessageFile.load();
    if (!path)
        return;
    HAppendFile::append(QFile::decodeName(*path), message.toUtf8() + '\n');
}

// Says an export manager that may still run that a new start-up is under
// way. Nothing depends on the answer; the connection goes at once.
void probeManager()
{
    HWebSideClient probe;
    if (!probe.connectToServer(ProbeConnectMs))
        return;
    probe.write("b", WriteWaitMs);
    QThread::msleep(ProbePauseMs);
}

// The workers write their markers under <platform>/../../export, while the
// wait looks under the export root: when the two differ no worker's output
// is ever seen. False then, with a line in the engine log.
bool checkExportRoot()
{
    const QString expected = QDir::cleanPath(g_NvPath + QStringLiteral("/../../export"));
    const QString root = QDir::cleanPath(g_NvExportPath);
    const QFileInfo a(expected), b(root);
    const bool same = a.exists() && b.exists() ? a.canonicalFilePath() == b.canonicalFilePath()
                                               : expected == root;
    if (!same)
        HEngine::appendLog(QStringLiteral("log_engine"),
                           QStringLiteral("export root ") + root
                               + QStringLiteral(" is not the workers' export folder ") + expected);
    return same;
}

// The export manager runs apart from its host: it reads nothing from the
// host and writes nothing on the host's streams (a pipe the host's caller
// waits on would stay open as long as the manager runs). What it or its
// workers say outside a mission goes to a log file of the platform folder.
void startManager(int processTimeout)
{
    QProcess manager;
    manager.setProgram(g_NvPath + QLatin1Char('/') + HServiceSocket::managerProgramName());
    manager.setArguments({QString::number(g_processCount), QString::number(g_maxProcessCount),
                          QString::number(processTimeout)});
    manager.setWorkingDirectory(g_NvPath);
    manager.setStandardInputFile(QProcess::nullDevice());
    // A file that cannot be opened would keep the manager from starting.
    // Opened here first, as the other programs' output is: made owner-only,
    // and anything but a regular file of one name (a link, a FIFO that would
    // hold the start) is replaced by the null device.
    QString output = HOneShotRun::outputLog(manager.program());
    const int checked = HOneShotRun::openOutputLog(output);
    if (checked < 0)
        output = QProcess::nullDevice();
    else
        ::close(checked);
    manager.setStandardOutputFile(output, QIODevice::Append);
    manager.setStandardErrorFile(output, QIODevice::Append);
    manager.startDetached();
}

int initReportEngine(const char *path, const char *exportPath, const char *jsResourcePath,
                     const char *connFilePath, const char *platformParamFilePath,
                     int processTimeout)
{
    QMutexLocker lock(&g_engineMut);
    if (isEngineStarted)
        return 0;

    // Only when the library makes the application: a Qt host keeps its own
    // handling of messages.
    if (!QCoreApplication::instance())
        qInstallMessageHandler(toMessageFile);

    probeManager();

    g_processTimeout = processTimeout;

    g_NvPath = HEngineArgs::decode(path);
    setPlatformPath(g_NvPath);
    if (!s_qtMessageFile.load()) {
        // Kept for the life of the process: the handler may run at any time.
        s_qtMessageFile.store(new QByteArray(
            QFile::encodeName(g_NvPath + QStringLiteral("/logs/log_qt_messages.txt"))));
    }
    QCoreApplication::addLibraryPath(g_NvPath);
    // Without a display the default platform plug-in aborts the host.
    HServicePlatform::useOffscreenWithoutDisplay();
    HApplication application;

    const HEngine::Config config = HEngine::readConfig(g_NvPath);
    g_processCount = config.processCount;
    g_maxProcessCount = config.maxProcessCount;
    g_onlySyncProcess = config.onlySync;
    HCompression::setMaxUncompressStrBytes(qint64(config.maxUncompressStrMB) * 1024 * 1024);
    g_missionSizeLimit = config.missionSizeLimit;

    if (!QFileInfo::exists(g_NvPath + QLatin1Char('/') + HServiceSocket::workerProgramName()))
        return HEngine::WorkerMissing;

    g_NvExportPath = HEngineArgs::decode(exportPath);
    g_NvJSResourcePath = HEngineArgs::decode(jsResourcePath);
    setConnFilePath(HEngineArgs::decode(connFilePath));
    g_platformParamFilePath = HEngineArgs::decode(platformParamFilePath);

    // An export folder no worker writes to would make every export wait
    // for nothing: refused before anything is made.
    if (!checkExportRoot())
        return HErrorIds::ExportRootNotServed;

    // The manager reads missions from here; without the folder every export
    // would wait for the one-shot worker.
    // Mission files, outputs and logs carry the callers' data: their
    // folders are the user's only, also when an installer made them.
    HEngine::keepFolderPrivate(g_NvPath + QStringLiteral("/missions"), true);
    HEngine::keepFolderPrivate(g_NvPath + QStringLiteral("/logs"), false);
    HEngine::keepFolderPrivate(g_NvExportPath, false);
    {
        // Output of an earlier load stays in the export root: new ids start
        // above it, so an old finish marker never ends a new mission's wait.
        QMutexLocker idLock(&g_missionIDMut);
        g_missionID = qMax(g_missionID, HEngine::highestMissionFolder(g_NvExportPath));
    }

    if (!g_pReportEngine)
        g_pReportEngine = new HReportEngine;

    startManager(processTimeout);
    isEngineStarted = true;
    return 0;
}

} // namespace

int Nq_InitReportEngine(const char *path, const char *exportPath, const char *jsResourcePath,
                        const char *connFilePath, const char *platformParamFilePath,
                        int processTimeout)
{
    return guarded([&] {
        return initReportEngine(path, exportPath, jsResourcePath, connFilePath,
                                platformParamFilePath, processTimeout);
    });
}

int Nq_ExportReportJson(const char *connFile, const char *clientAddress, const char *templateFile,
                        const char *params, bool paging, const char *userInfo, bool askForParams,
                        const char *repaintDesc, bool secondFlag, const char *resetOption,
                        const char *selExportSheets, const char *additionInfo)
{
    return guarded([&] {
        return HExportMission::exportReportData(connFile, clientAddress, 2, templateFile, params,
                                                repaintDesc, paging, userInfo, askForParams,
                                                secondFlag, resetOption, selExportSheets, "",
                                                additionInfo);
    });
}

int Nq_GenerateReportParamJson(const char *connFile, const char *clientAddress,
                               const char *templateFile, const char *params)
{
    return guarded([&] {
        return HExportMission::exportReportData(connFile, clientAddress, 8, templateFile, params,
                                                "", false, "", false, false, "", "", "", "");
    });
}

namespace {

// The four file exports share their arguments and differ in the type.
int exportFile(int type, const char *connFile, const char *clientAddress,
               const char *templateFile, const char *params, bool paging, const char *userInfo,
               bool secondFlag, const char *resetOption, const char *selExportSheets,
               const char *additionInfo)
{
    return guarded([&] {
        return HExportMission::exportReportData(connFile, clientAddress, type, templateFile,
                                                params, "", paging, userInfo, false, secondFlag,
                                                resetOption, selExportSheets, "", additionInfo);
    });
}

} // namespace

int Nq_ExportReportPDF(const char *connFile, const char *clientAddress, const char *templateFile,
                       const char *params, bool paging, const char *userInfo, bool secondFlag,
                       const char *resetOption, const char *selExportSheets,
                       const char *additionInfo)
{
    return exportFile(3, connFile, clientAddress, templateFile, params, paging, userInfo,
                      secondFlag, resetOption, selExportSheets, additionInfo);
}

int Nq_ExportReportXLS(const char *connFile, const char *clientAddress, const char *templateFile,
                       const char *params, bool paging, const char *userInfo, bool secondFlag,
                       const char *resetOption, const char *selExportSheets,
                       const char *additionInfo)
{
    return exportFile(4, connFile, clientAddress, templateFile, params, paging, userInfo,
                      secondFlag, resetOption, selExportSheets, additionInfo);
}

int Nq_ExportReportXLSByPageSheet(const char *connFile, const char *clientAddress,
                                  const char *templateFile, const char *params, bool paging,
                                  const char *userInfo, bool secondFlag, const char *resetOption,
                                  const char *selExportSheets, const char *additionInfo)
{
    return exportFile(5, connFile, clientAddress, templateFile, params, paging, userInfo,
                      secondFlag, resetOption, selExportSheets, additionInfo);
}

int Nq_ExportReportDOC(const char *connFile, const char *clientAddress, const char *templateFile,
                       const char *params, bool paging, const char *userInfo, bool secondFlag,
                       const char *resetOption, const char *selExportSheets,
                       const char *additionInfo)
{
    return exportFile(6, connFile, clientAddress, templateFile, params, paging, userInfo,
                      secondFlag, resetOption, selExportSheets, additionInfo);
}

int Nq_ExportReportParamXML(const char *connFile, const char *clientAddress,
                            const char *templateFile)
{
    return guarded([&] {
        return HExportMission::exportReportData(connFile, clientAddress, 1, templateFile, "", "",
                                                false, "", false, false, "", "", "", "");
    });
}

int Nq_GetDataByTemplet(const char *connFile, const char *clientAddress,
                        const char *templateFile, const char *cellsToExport,
                        const char *additionInfo)
{
    return guarded([&] {
        return HExportMission::exportReportData(connFile, clientAddress, 7, templateFile, "", "",
                                                false, "", false, false, "", "", cellsToExport,
                                                additionInfo);
    });
}

// ---- output queries ----

int Nq_ReportExportType(int missionId)
{
    return guarded([&] { return HOutputQueries::reportExportType(missionId); });
}

int Nq_ExportCurrPageJson(const char *pageFile)
{
    return guarded([&] { return HOutputQueries::exportCurrPageJson(HEngineArgs::decode(pageFile)); });
}

int Nq_ExportCurrPageReportJsonByName(int missionId, const char *sheetName, int page)
{
    return guarded([&] {
        return HOutputQueries::currPageReport(missionId, HEngineArgs::decode(sheetName), page);
    });
}

// ---- sheet names ----

int Nq_ParseMultiSheetName(const char *templateFile)
{
    return guarded(
        [&] { return HSheetNames::parseMultiSheetName(HEngineArgs::decode(templateFile)); });
}

// ---- compression ----

int Nq_CompressStr(const char *base64)
{
    return guarded([&] { return HCompression::compressStr(QByteArray(base64)); });
}

int Nq_UncompressStr(const char *compressed)
{
    return guarded([&] { return HCompression::uncompressStr(QByteArray(compressed)); });
}

int Nq_UncompressModelFile(const char *modelFile)
{
    return guarded(
        [&] { return HCompression::uncompressModelFile(HEngineArgs::decode(modelFile)); });
}

// ---- settings ----

int Nq_SetWebsiteName(const char *websiteName, const char *ipAddress)
{
    return guarded([&] {
        return HSettings::setWebsiteName(HEngineArgs::decode(websiteName),
                                         HEngineArgs::decode(ipAddress));
    });
}

int Nq_SetConnFilePath(const char *connFilePath)
{
    return guarded([&] { return HSettings::setConnFilePath(HEngineArgs::decode(connFilePath)); });
}

int Nq_GetVerNo1()
{
    return guarded([] { return HSettings::verNo1(); });
}

int Nq_GetVerNo2()
{
    return guarded([] { return HSettings::verNo2(); });
}

int Nq_GetConnInfo(bool flag)
{
    return guarded([&] { return HSettings::getConnInfo(flag); });
}

int Nq_SaveConnInfo(const char *json)
{
    return guarded([&] { return HSettings::saveConnInfo(QByteArray(json)); });
}

void deleteDir(const QString &path)
{
    (void)guarded([&] {
        HSettings::deleteDir(path);
        return 0;
    });
}

int test3(int)
{
    return 0;
}

// ---- auxiliary programs ----

namespace {

QByteArray callerBytes(const char *text)
{
    return text ? QByteArray(text) : QByteArray();
}

} // namespace

int Nq_ExportPluginImage(const char *htmlFile, int x, int y, int width, int height,
                         const char *pictureFile)
{
    return guarded([&] {
        return HAuxPrograms::exportPluginImage(callerBytes(htmlFile), x, y, width, height,
                                               callerBytes(pictureFile));
    });
}

int Nq_CheckUploadDataVaild(int n, const char *sheet, const char *params, const char *update,
                            const char *connFile)
{
    return guarded([&] {
        return HAuxPrograms::checkUploadData(n, callerBytes(sheet), callerBytes(params),
                                             callerBytes(update), callerBytes(connFile));
    });
}

int Nq_GetTableNames(const char *connName, const char *connFile)
{
    return guarded([&] {
        return HAuxPrograms::lookUpNames(HAuxPrograms::TableNames, callerBytes(connName),
                                         callerBytes(connFile), QByteArray(), 0);
    });
}

int Nq_GetColumnNames(const char *connName, const char *connFile, const char *table)
{
    return guarded([&] {
        return HAuxPrograms::lookUpNames(HAuxPrograms::ColumnNames, callerBytes(connName),
                                         callerBytes(connFile), callerBytes(table), 0);
    });
}

int Nq_GetDBDataNames(const char *connName, const char *connFile, const char *query, int column)
{
    return guarded([&] {
        return HAuxPrograms::lookUpNames(HAuxPrograms::DataNames, callerBytes(connName),
                                         callerBytes(connFile), callerBytes(query), column);
    });
}
