#pragma once
// The engine library's process-wide state: paths, pool settings, the
// mission counter and the locks. Everything here is internal to the
// library (hidden by its version script). Texts are empty at load.
#include <QMutex>
#include <QString>

#include "services/common/HServiceSocket.h"

class QFileDevice;

class HReportEngine;

extern QString g_NvPath;           // installation (platform) folder
extern QString g_NvExportPath;     // root of the missions' export folders
extern QString g_NvWebSiteName;    // item 8 of every mission
extern QString g_NvIPAddress;      // item 9 of every mission
extern QString g_NvJSResourcePath; // item 10 of every mission
extern int g_missionID;            // last id handed out (10000 at load)
extern int g_processCount;
extern int g_maxProcessCount;
extern int g_processTimeout;       // ms
extern qint64 g_missionSizeLimit;  // bytes; longer mission texts are refused
extern bool g_onlySyncProcess;
extern bool isEngineStarted;
extern HReportEngine *g_pReportEngine; // created once, never destroyed

// Non-recursive. g_engineMut: start-up, the started test and the setters of
// paths; g_missionIDMut: the counter; g_logFileMut: only the writes of
// mission files and engine logs (never held while waiting);
// g_onlySyncProcessMut: one whole export in only-sync mode.
extern QMutex g_engineMut;
extern QMutex g_missionIDMut;
extern QMutex g_logFileMut;
extern QMutex g_onlySyncProcessMut;
extern QMutex g_exportPluginImageMutex;

namespace HEngine {

// The result codes of the C interface.
enum : int {
    NotStarted = 101,
    WorkerMissing = 105,
};

// Pool sizes and only-sync mode from config.json of the platform folder.
// A key that is absent, or not of its type ("PC"/"MPC" not an integer,
// "OSP" not a boolean), keeps its default; so does every key of a file
// that is missing or not a JSON object.
struct Config
{
    int processCount = 10;
    int maxProcessCount = 25;
    bool onlySync = false;
    // "MaxUncompressStrMB": the bound of Nq_UncompressStr's plain text, in
    // MiB; 0 keeps the default.
    int maxUncompressStrMB = 0;
    // "MaxMissionFileSize": the longest mission text the library files, in
    // bytes; default 16 MiB, never above the worker line limit
    // (HServiceSocket::missionSizeLimit). A call whose record would be
    // longer gets HErrorIds::MissionTooLarge and files nothing.
    qint64 missionSizeLimit = HServiceSocket::DefaultMissionSizeLimit;
};
Config readConfig(const QString &platformPath);

// The started test: under g_engineMut, released on both outcomes.
bool isStarted();

// The next mission id whose export folder g_NvExportPath/<id> this call
// created: an id counts only once the folder was newly made (by this
// process or another one sharing the export root), else the next id is
// tried. Without an export root, or when the folder cannot be made at all,
// the id is handed out as it is. Past the last id of the shared rule
// (HMissionId::Last) no id is drawn: HErrorIds::MissionIdsExhausted, which
// callers return as it is (isMissionId tells the two apart).
int generateID();
bool isMissionId(int id);

// The highest id among the folders of exportRoot whose names are ids of
// the shared rule (HMissionId), at least 10000; init starts the counter there, so output left
// by an earlier load is never taken for a new mission's.
int highestMissionFolder(const QString &exportRoot);

// Appends one line to <platform>/logs/<fileBase><yyyy-MM-dd>.txt under
// g_logFileMut; skipped when the file cannot be opened (the folder is
// created only when createFolder is set). Log files and a folder made here
// are the user's only.
void appendLog(const QString &fileBase, const QString &line, bool createFolder = false);

// Mission data and logs are their user's only, whatever the host's umask:
// makes the folder (with missing parents) when create is set, and gives it,
// when it is there, mode 0700. False when it is not there afterwards or
// its mode could not be set.
bool keepFolderPrivate(const QString &path, bool create);

// Gives an open file of mission data or a log mode 0600.
void keepFilePrivate(QFileDevice &file);

// ---- output queries ----

// The folder of a mission: export root + "/" + id.
QString missionDir(int id);

// True when the engine is started and knows its export root (the started
// test, under g_engineMut). Calls that write into mission folders check it
// first: without a root their folders would land at the filesystem root.
bool hasExportRoot();

// Writes the bytes unchanged as the whole file; the web application polls
// these files, so one appears whole or not at all. False when it cannot be
// written.
[[nodiscard]] bool writeWholeFile(const QString &path, const QByteArray &bytes);

} // namespace HEngine
