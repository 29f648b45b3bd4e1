#pragma once
// Bookkeeping of the export manager's worker pool: which worker processes
// run, which connection each one uses, and which mission each registered
// connection serves. Pure state and rules, no socket I/O: the manager feeds
// it events and acts on what it answers, so the rules run in tests with a
// fake launcher. Main thread only.
//
// missionProcesses: worker -> its connection, null until the worker's hello
//   arrived and again after that connection retired or closed. Owns the
//   worker processes; its size is the pool size (started workers, connected
//   or not).
// socketList: registered connection -> id of the mission it serves, 0 idle.
//   A connection is registered when accepted, before its worker is known.
#include <QLocalSocket>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

#include "services/taskwarden/HProcess.h"
#include "services/taskwarden/HProcessLauncher.h"

class HWorkerPool
{
public:
    // program: the worker program file; processCount: base size (workers
    // 0 .. processCount - 1); maxProcessCount: upper limit for growth.
    HWorkerPool(HProcessLauncher &launcher, const QString &program, int processCount,
                int maxProcessCount);
    // Releases the bookkeeping only: running workers are not stopped (a
    // process object still running is left to end on its own).
    ~HWorkerPool();
    HWorkerPool(const HWorkerPool &) = delete;
    HWorkerPool &operator=(const HWorkerPool &) = delete;

    // Called with every new process before it is launched, so the owner can
    // connect its notices (a launch failure may be reported at once).
    void setProcessHook(std::function<void(HProcess *)> hook) { m_hook = std::move(hook); }

    int processCount() const { return m_processCount; }
    int maxProcessCount() const { return m_maxProcessCount; }

    const QMap<HProcess *, QLocalSocket *> &missionProcesses() const { return m_missionProcesses; }
    const QMap<QLocalSocket *, int> &socketList() const { return m_socketList; }

    // ---- Workers ----

    // Starts a worker with the given id and adds it, unlinked.
    HProcess *startWorker(int id);
    // The base pool: ids 0 .. processCount - 1.
    void startBasePool();
    // Growth: one worker with the pool size as its id, when the pool holds
    // fewer than maxProcessCount. afterSend: only when at most 2
    // connections are idle now. Returns the new worker or null.
    HProcess *grow(bool afterSend);

    // A worker ended (or never started: startFailed). Removes it and hands
    // its process object to deleteLater. Returns the mission that needs the
    // error 119: however it ended (a signal, any exit status, a clean exit),
    // the mission its linked connection serves, or served when it closed (a
    // killed worker's connection usually closes before its end is reported),
    // if not 0; the caller checks the finish marker. replace
    // tells whether a worker with the same id is to be started (never for a
    // start failure).
    // mission: the mission the worker's connection held, crashed or not
    // (0 for none), so the caller can queue a mission it never began again.
    struct Ended {
        int id = -1;
        int missionWithoutFinish = 0;
        int mission = 0;
        bool replace = false;
    };
    Ended workerEnded(HProcess *process, bool startFailed = false);

    // ---- Connections ----

    void registerConnection(QLocalSocket *socket);
    bool isRegistered(QLocalSocket *socket) const { return m_socketList.contains(socket); }
    int missionOf(QLocalSocket *socket) const { return m_socketList.value(socket, 0); }
    void setMission(QLocalSocket *socket, int missionId);
    // Idle connections that a worker of this pool said hello on and that
    // are not held out: only these can take a mission.
    int idleCount() const;

    // A connection whose worker did not take a mission given to it (no
    // start marker in time, or the mission was taken over before it ran):
    // the mission is taken off it and it gets no other until its worker
    // answers again (a hello after the manager's "newsocket"), since the
    // worker may be stopped or starved. Dropping the connection ends it.
    void holdOut(QLocalSocket *socket);
    bool isHeldOut(QLocalSocket *socket) const { return m_heldOut.contains(socket); }
    void answered(QLocalSocket *socket) { m_heldOut.remove(socket); }
    bool isLinked(QLocalSocket *socket) const { return workerOf(socket) != nullptr; }

    // A hello on socket from the process peerPid: links the worker of that
    // pid (only a process this pool started). Returns it, or null.
    HProcess *linkHello(QLocalSocket *socket, qint64 peerPid);

    // "readyclose" or a closed connection: removes socket from socketList
    // and unlinks the worker linked to it, which keeps the mission for
    // workerEnded. Returns the mission it held, -1 when it was not
    // registered.
    int dropConnection(QLocalSocket *socket);

    // The worker linked to socket, or null.
    HProcess *workerOf(QLocalSocket *socket) const;

private:
    HProcessLauncher &m_launcher;
    QString m_program;
    int m_processCount;
    int m_maxProcessCount;
    std::function<void(HProcess *)> m_hook;
    QMap<HProcess *, QLocalSocket *> m_missionProcesses;
    QMap<QLocalSocket *, int> m_socketList;
    // Mission a worker's connection held when it was dropped, until the
    // worker's end is reported.
    QMap<HProcess *, int> m_missionAtDrop;
    QSet<QLocalSocket *> m_heldOut;
};
