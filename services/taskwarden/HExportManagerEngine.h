#pragma once
// The export manager: owns the worker-side and web-side local servers,
// keeps the pool of export workers fed with the missions the engine library
// files in <platform>/missions, and ends itself when the web side stops
// sending heartbeats or another manager has taken its server names.
// Everything runs in the main thread's event loop; the queued connections
// make every dispatch, scan and worker end run from the loop, never inside
// the call that caused it.
//
// Worker side: the manager writes "newsocket", mission texts and
// "allowclose", each ended by a line feed; it reads lines ("newsocket:<id>$$$",
// "readyclose") of at most 1 KiB per connection. Web side: unframed words,
// one read is one word ("a" heartbeat, "c" scan).
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QSet>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <functional>
#include <memory>

#include "services/taskwarden/HListenSocket.h"
#include "services/common/HServiceSocket.h"
#include "services/taskwarden/HProcessLauncher.h"
#include "services/taskwarden/HWorkerPool.h"

class HLineFramer;

// Held while missions are dispatched.
extern QMutex g_newMissionMut;

class HExportManagerEngine : public QObject
{
    Q_OBJECT
public:
    // Starts real workers and reads the system clock.
    HExportManagerEngine(int processCount, int maxProcessCount, int processTimeout,
                         QObject *parent = nullptr);
    // launcher and clock belong to the caller and outlive the manager.
    HExportManagerEngine(int processCount, int maxProcessCount, int processTimeout,
                         HProcessLauncher &launcher, const HClock &clock,
                         QObject *parent = nullptr);
    ~HExportManagerEngine() override;

    // Id of a mission file name: an id of HMissionId's rule followed by
    // ".txt"; 0 for every other name (temporary files of a writer among
    // them), which the scan leaves alone.
    static int missionFileId(const QString &fileName);

    // How the process ends (heartbeat lost, displaced and idle, a server
    // that cannot listen). By default at once, with the status; workers end
    // by themselves when their connection drops.
    void setExitHandler(std::function<void(int)> handler) { m_exit = std::move(handler); }

    const HWorkerPool &pool() const { return m_pool; }
    QDateTime lastHeartbeat() const { return m_lastHeartbeat; }
    // Queued missions: id -> size of the mission text when it was scanned.
    const QMap<int, qint64> &uncompletedMissionList() const { return m_uncompletedMissionList; }
    bool isCheckingExports() const { return m_checkExportTimer.isActive(); }

    // Scans the missions folder into the queue and asks for a dispatch. A
    // file that is no regular file, is longer than missionSizeLimit(), or
    // holds a record no worker would run (or one of another mission) is
    // refused: its error file and finish marker are written and it goes.
    // Only ids are queued; a mission file stays until its start marker
    // is there (a worker began it, or the engine library took it over).
    // Runs once both servers listen, every ScanIntervalMs, on a "c" of the
    // web side and with each completion check.
    void searchMissionPath();
    static constexpr int ScanIntervalMs = 3000;
    qint64 missionSizeLimit() const { return m_missionSizeLimit; }

    // ---- sent missions ----
    // A sent mission whose start marker is still missing this long after
    // the send is given up on at the next dispatch or completion check: it
    // goes back to the queue, and its connection is held out of service
    // (HWorkerPool::holdOut) and asked for a hello, which its worker writes
    // only once it has read every line sent before.
    static constexpr qint64 SendFailureMs = 5000;
    // Send times kept; beyond it the lowest id goes first.
    static constexpr int MaxSendTimes = 2001;
    // How long a mission time-out waits for the killed worker to end.
    static constexpr int KillWaitMs = 30000;
    // A begun mission that lost its worker without finishing.
    static constexpr int CrashErrorId = 119;
    // A mission text whose bytes took this long to leave for the worker is
    // logged (id, size, digest, the wait; never the text).
    static constexpr qint64 SlowWriteMs = 1000;

    // Mission id -> when it was last sent to a worker.
    const QMap<int, QDateTime> &missionSendTimes() const { return m_missionSendTimes; }
    // Ids of the missions whose time-out timer is armed.
    QList<int> missionTimerIds() const { return m_missionTimers.keys(); }

signals:
    void sig_objCreated();
    void sig_newMission();
    void sig_directoryChanged(const QString &path);

public slots:
    void onObjCreated();
    void onNewConnection();
    void onDisconnected();
    void onReadyRead();
    void onNewMission();
    void onNewConnection_tomcat();
    void onReadyRead_tomcat();
    void onCheckConnectTimeout();
    void onCheckExportTimeout();
    void onDirectoryChanged(const QString &path);
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    // A mission's timer ran out: kill the worker serving it. serial names
    // the timer, so a notice of a timer already discarded (or replaced for
    // the same id) does nothing.
    void missionTimeout(int missionId, quint64 serial);
    // The time-out of a mission no worker holds: the 119 when it began and
    // has no end.
    void endWithoutWorker(int missionId);

private slots:
    void onProcessError(QProcess::ProcessError error);
    void onCheckServerNames();

private:
    void init(int processTimeout);
    bool listen(HListenSocket &server, const QString &name);
    void readWorker(QLocalSocket *socket);
    void handleWorkerLine(QLocalSocket *socket, const QByteArray &line);
    void retire(QLocalSocket *socket);
    void disconnectWorkers();
    void endProcess(int status);
    bool hasMissionOut() const;
    void readConfig();
    void configureHeartbeatCheck(const QJsonObject &config);
    void refuseMissionFile(const QString &path, int id, int errorId, const QString &message,
                           const QString &logged);
    // Reads and checks one mission file: Servable with its text (line feeds
    // taken out), Refused once its error and finish marker are written,
    // Later when it is missing, unreadable or still empty.
    enum MissionCheck { Servable, Refused, Later };
    MissionCheck readMission(const QString &path, int id, QByteArray &text);

    // ---- writes under way ----
    // A mission text the connection is still sending: logged once it is
    // out when that took SlowWriteMs or more.
    struct PendingWrite {
        int id = 0;
        qint64 size = 0;
        QString digest;
        QElapsedTimer since;
    };
    void watchWrite(QLocalSocket *socket, int id, const QByteArray &text);
    void onBytesWritten(QLocalSocket *socket);
    QHash<QLocalSocket *, PendingWrite> m_pendingWrites;
    QSet<QLocalSocket *> m_watchedSockets;

    std::unique_ptr<HSystemLauncher> m_ownLauncher;
    std::unique_ptr<HSystemClock> m_ownClock;
    const HClock &m_clock;

    int m_processTimeout = 0;
    HListenSocket m_workerServer;
    HListenSocket m_webSideServer;
    // config.json "MaxMissionFileSize" (HServiceSocket::missionSizeLimit;
    // default 16 MiB): longer mission files are refused unread.
    qint64 m_missionSizeLimit = HServiceSocket::DefaultMissionSizeLimit;
    // missionProcesses and socketList live here.
    HWorkerPool m_pool;
    // Queued missions: mission id -> text size at the scan, ascending ids.
    // The texts stay in their files until a worker is free.
    QMap<int, qint64> m_uncompletedMissionList;
    QTimer m_scanTimer;
    // Ids of folders named like a mission file that could not be removed.
    QSet<int> m_refusedFolders;
    QDateTime m_lastHeartbeat;
    QTimer m_checkConnectTimer;
    QTimer m_checkExportTimer;

    // Lines not yet complete, per registered worker connection.
    QHash<QLocalSocket *, HLineFramer *> m_lineBuffers;
    // Connections that said "readyclose" while their mission had no finish
    // marker yet: registered with the mission (its time-out can still kill
    // the worker), never given another one, dropped once it finishes.
    QSet<QLocalSocket *> m_retiring;

    // The socket files this manager created; a later manager that takes the
    // names replaces them (another inode). Checked every second.
    QTimer m_serverNameTimer;
    QMap<QString, quint64> m_serverInodes;
    bool m_displaced = false;

    std::function<void(int)> m_exit;

    // ---- sent missions ----
    void sendFailurePass(const QDateTime &now);
    // Takes the mission off the connection, holds the connection out and
    // asks its worker to answer ("newsocket"); the mission's timer goes.
    void holdOutUntilAnswered(QLocalSocket *socket, int missionId);
    // A mission that no one began (no start marker) goes back to the queue
    // when its file is still there.
    void queueAgain(int missionId);
    void recordSend(int missionId, const QDateTime &now);
    void armMissionTimer(int missionId);
    void discardMissionTimer(int missionId);
    static bool isTakenOver(const QString &idText);

    struct MissionTimer {
        QTimer *timer = nullptr;
        quint64 serial = 0;
    };
    QMap<int, QDateTime> m_missionSendTimes;
    QMap<int, MissionTimer> m_missionTimers;
    quint64 m_nextTimerSerial = 1;
};
