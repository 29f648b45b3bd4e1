/*
 * Keeps two maps in step, worker to connection and connection to mission, and derives from them
 * when the pool grows and whether an ended worker is replaced. A worker is entered at start, gains
 * its connection at its hello, and loses it again when that connection drops. A mission held at
 * the drop is parked under the worker until workerEnded collects it, so either event may come
 * first.
 */
#include "services/taskwarden/HWorkerPool.h"

HWorkerPool::HWorkerPool(HProcessLauncher &launcher, const QString &program, int processCount,
                         int maxProcessCount)
    : m_launcher(launcher)
    , m_program(program)
    , m_processCount(processCount)
    , m_maxProcessCount(maxProcessCount)
{
}

HWorkerPool::~HWorkerPool()
{
    // Deleting a running QProcess kills it; a worker in a mission finishes
    // that mission and ends when its connection drops.
    for (auto it = m_missionProcesses.begin(); it != m_missionProcesses.end(); ++it) {
        if (it.key()->state() == QProcess::NotRunning)
            delete it.key();
    }
}

HProcess *HWorkerPool::startWorker(int id)
{
    auto *process = new HProcess;
    process->setID(id);
    // Entered before the launch, so that a start failure reported during launch already finds the
    // worker in workerEnded.
    m_missionProcesses.insert(process, nullptr);
    if (m_hook)
        m_hook(process);
    m_launcher.launch(*process, m_program, {QString::number(id)});
    return process;
}

void HWorkerPool::startBasePool()
{
    for (int id = 0; id < m_processCount; ++id)
        startWorker(id);
}

HProcess *HWorkerPool::grow(bool afterSend)
{
    if (m_missionProcesses.size() >= m_maxProcessCount)
        return nullptr;
    if (afterSend && idleCount() > 2)
        return nullptr;
    return startWorker(m_missionProcesses.size());
}

HWorkerPool::Ended HWorkerPool::workerEnded(HProcess *process, bool startFailed)
{
    Ended ended;
    const auto it = m_missionProcesses.find(process);
    if (it == m_missionProcesses.end())
        return ended;     // already removed (a failed start also finishes)
    ended.id = process->id();
    QLocalSocket *link = it.value();
    // Taken even when the live link decides below, so no entry outlives its process object;
    // without an entry this gives 0.
    const int missionAtDrop = m_missionAtDrop.take(process);
    ended.mission = link && m_socketList.contains(link) ? m_socketList.value(link) : missionAtDrop;
    // A worker ends between missions only: any end while it holds one, a
    // signal or an exit of any status, is a death in that mission.
    ended.missionWithoutFinish = ended.mission;
    m_missionProcesses.erase(it);
    process->deleteLater();

    if (startFailed)
        return ended;
    // The ended worker is already erased and counts in neither term. With a base size of 4, 5
    // workers and 3 others idle, 4 remain and none is started; with 2 idle, one is.
    const bool enoughIdle = idleCount() > 2 && m_missionProcesses.size() >= m_processCount;
    ended.replace = !enoughIdle;
    return ended;
}

void HWorkerPool::registerConnection(QLocalSocket *socket)
{
    m_socketList.insert(socket, 0);
}

void HWorkerPool::setMission(QLocalSocket *socket, int missionId)
{
    if (m_socketList.contains(socket))
        m_socketList[socket] = missionId;
}

int HWorkerPool::idleCount() const
{
    int idle = 0;
    for (QLocalSocket *socket : m_missionProcesses) {
        // The default of -1 keeps a linked but unregistered connection from passing as idle, which
        // is 0.
        if (socket && m_socketList.value(socket, -1) == 0 && !m_heldOut.contains(socket))
            ++idle;
    }
    return idle;
}

HProcess *HWorkerPool::linkHello(QLocalSocket *socket, qint64 peerPid)
{
    // QProcess gives 0 as the id of a process that is not running, so a peer pid of 0 could
    // otherwise match a worker that never started.
    if (peerPid <= 0)
        return nullptr;
    for (auto it = m_missionProcesses.begin(); it != m_missionProcesses.end(); ++it) {
        if (it.key()->pid() == peerPid) {
            it.value() = socket;
            return it.key();
        }
    }
    return nullptr;
}

void HWorkerPool::holdOut(QLocalSocket *socket)
{
    if (!m_socketList.contains(socket))
        return;
    m_socketList[socket] = 0;
    m_heldOut.insert(socket);
}

int HWorkerPool::dropConnection(QLocalSocket *socket)
{
    m_heldOut.remove(socket);
    // Tells an idle connection (0) from an unregistered one (-1); neither is parked for
    // workerEnded.
    const int mission = m_socketList.contains(socket) ? m_socketList.take(socket) : -1;
    for (auto it = m_missionProcesses.begin(); it != m_missionProcesses.end(); ++it) {
        if (it.value() == socket) {
            it.value() = nullptr;
            if (mission > 0)
                m_missionAtDrop.insert(it.key(), mission);
            break;
        }
    }
    return mission;
}

HProcess *HWorkerPool::workerOf(QLocalSocket *socket) const
{
    for (auto it = m_missionProcesses.begin(); it != m_missionProcesses.end(); ++it) {
        if (it.value() == socket)
            return it.key();
    }
    return nullptr;
}
