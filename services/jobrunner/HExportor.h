#pragma once
// The pooled export worker: one connection to the export manager's
// worker-side server, missions taken from it one line at a time and run
// through the shared mission execution, a finish marker after each, and
// retirement once the mission or generated-cell limit is passed. Lives on
// the main thread with the event loop; every slot runs there.
//
// Reads are handled under g_exportReportMut (not recursive). A mission may
// spin the event loop (the report object waits for its own work); a read
// arriving then is only buffered, and the handler that is running takes
// its lines once the mission returns, in order. The lock is therefore
// never taken twice, and the loop never ends inside a mission.
#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

#include "services/common/HLineFramer.h"
#include "tabulex/report/HMissionRun.h"

class QLocalSocket;

// Held for the whole handling of one read from the export manager.
extern QMutex g_exportReportMut;

class HExportor : public QObject {
    Q_OBJECT
public:
    // The worker's limits from "config.json" of the platform folder.
    struct Limits {
        int missionLimit = 20; // "AllowProcessUseCount"
        qint64 cellLimit = 100000; // "AllowGenerateCellMaxCount", compared unsigned
        // A missing, unreadable or non-object file keeps both defaults; a
        // key that holds no integral number in int range counts as 0.
        static Limits read(const QString &platformPath);
    };

    static constexpr int ConnectWaitMs = 30000;
    static constexpr int QuitWaitMs = 30000;

    // Reads the limits, connects to the worker-side server ("Norvale8.2")
    // and waits up to ConnectWaitMs. A connection that is not made, or whose
    // peer runs as another user, leaves the worker unconnected: the caller
    // ends with status 0 without running the event loop.
    explicit HExportor(int workerId, QObject *parent = nullptr);
    ~HExportor() override;

    bool isConnected() const;
    int workerId() const { return m_workerId; }
    int missionCounter() const { return m_state.missionCounter; }
    quint64 generatedCellTotal() const { return quint64(m_state.generatedCellTotal); }
    const Limits &limits() const { return m_limits; }

    // Runs the mission text (bytes as received) and puts item 6 of the
    // record into missionId; the result code is the mission's. Virtual so
    // that a test can stand in a mission that spins the event loop.
    virtual int exportReport(QByteArray &missionText, QString &missionId);

signals:
    void sig_receiveExitProcess();

public slots:
    void onDisconnected();
    void onReadyRead();
    void onTimeoutQuit();
    void onReceiveExitprocess();

private:
    void handleLines();
    void handleLine(const QByteArray &line);
    void runMission(QByteArray missionText);
    // One line to the manager (its "\n" added), written within the write
    // wait and flushed; nothing when not connected.
    void writeWord(const QByteArray &word);
    // Stops listening to the connection and asks the event loop to end.
    void closeConnection();
    void logError(const QString &line) const;

    int m_workerId;
    QLocalSocket *m_socket;
    // Mission counter (from 1) and generated cell total; the id text goes
    // into the log names of the mission.
    HMissionRun::Worker m_state;
    Limits m_limits;
    QTimer m_quitTimer;

    HLineFramer m_lines;
    // True while a read is handled (a mission may be running below).
    bool m_handling = false;
    // An end asked for while a read was handled: done once it returns.
    bool m_exitPending = false;
};
