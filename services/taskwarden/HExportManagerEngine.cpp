/*
 * Brings the export manager up, talks to its two kinds of connection and turns the end of a worker
 * process into the right end for its mission. Start-up is deferred to the event loop and goes in a
 * fixed order: both servers listen, the base pool starts, the configuration is read, then the
 * first scan runs. A worker connection is greeted, answers with a hello that ties it to a process,
 * and from then on can be given missions by onNewMission. Missions are judged by their marker
 * files, which decide whether one is queued again, failed or left alone. Connections, framers and
 * retiring state are keyed by socket pointer and have to be cleared together.
 */
#include "services/taskwarden/HExportManagerEngine.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "services/common/HLineFramer.h"
#include "services/common/HServiceSocket.h"
#include "services/taskwarden/HManagerLog.h"
#include "spreadsheet/model/HErrorFile.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HMission.h"

QMutex g_newMissionMut;

namespace {

// Web-side words: unframed, one read is one word.
constexpr char s_greeting[] = "1";
constexpr char s_heartbeat[] = "a";
constexpr char s_scan[] = "c";

constexpr qint64 s_heartbeatLimitMs = 32000;
constexpr int s_serverNameCheckMs = 1000;

// Gives 0 when the path cannot be examined. A socket file that has been removed therefore differs
// from its recorded inode just as a replaced one does, and onCheckServerNames treats both as
// displacement.
quint64 inodeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return quint64(st.st_ino);
}

} // namespace

// Relies on the member order in the header: the owned launcher and clock are declared before
// m_clock and m_pool, so they exist when the references to them are bound, and the launcher
// outlives the pool on destruction.
HExportManagerEngine::HExportManagerEngine(int processCount, int maxProcessCount,
                                           int processTimeout, QObject *parent)
    : QObject(parent)
    , m_ownLauncher(std::make_unique<HSystemLauncher>())
    , m_ownClock(std::make_unique<HSystemClock>())
    , m_clock(*m_ownClock)
    , m_pool(*m_ownLauncher, g_platformPath + QLatin1Char('/') + HServiceSocket::workerProgramName(),
             processCount, maxProcessCount)
{
    init(processTimeout);
}

// Leaves m_ownLauncher and m_ownClock null; the manager works only through the caller's objects.
HExportManagerEngine::HExportManagerEngine(int processCount, int maxProcessCount,
                                           int processTimeout, HProcessLauncher &launcher,
                                           const HClock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_pool(launcher, g_platformPath + QLatin1Char('/') + HServiceSocket::workerProgramName(),
             processCount, maxProcessCount)
{
    init(processTimeout);
}

HExportManagerEngine::~HExportManagerEngine()
{
    // The table owns its framers through plain pointers. Every other place that takes an entry out
    // deletes it there, so what remains here belongs to connections still open.
    qDeleteAll(m_lineBuffers);
}

// Shared by both constructors. The process hook has to be in place before the pool starts a
// worker, or that worker's end would go unnoticed.
void HExportManagerEngine::init(int processTimeout)
{
    m_processTimeout = processTimeout;
    m_exit = [](int status) {
        // _Exit skips destructors, exit handlers and the flushing of stdio buffers, so buffered
        // output is written out first.
        std::fflush(nullptr);
        std::_Exit(status);
    };
    m_pool.setProcessHook([this](HProcess *process) {
        // Queued because missionTimeout kills a worker and waits for it: the end is then handled
        // from the event loop, not in the middle of that wait.
        connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                &HExportManagerEngine::onProcessFinished, Qt::QueuedConnection);
        connect(process, &QProcess::errorOccurred, this, &HExportManagerEngine::onProcessError,
                Qt::QueuedConnection);
    });
    connect(this, &HExportManagerEngine::sig_objCreated, this,
            &HExportManagerEngine::onObjCreated, Qt::QueuedConnection);
    connect(this, &HExportManagerEngine::sig_directoryChanged, this,
            &HExportManagerEngine::onDirectoryChanged, Qt::QueuedConnection);
    // The connection is queued, so nothing listens or starts until the event loop runs. A caller
    // can still set its exit handler after construction and have it used for a failed listen.
    emit sig_objCreated();
}

// ---- Start-up ----

void HExportManagerEngine::onObjCreated()
{
    // Queued signals copy their arguments through the meta type system, so both types are
    // registered before the pool starts its first process.
    qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
    qRegisterMetaType<QProcess::ProcessError>("QProcess::ProcessError");
    connect(this, &HExportManagerEngine::sig_newMission, this,
            &HExportManagerEngine::onNewMission, Qt::QueuedConnection);

    connect(&m_workerServer, &HListenSocket::newConnection, this,
            &HExportManagerEngine::onNewConnection);
    connect(&m_webSideServer, &HListenSocket::newConnection, this,
            &HExportManagerEngine::onNewConnection_tomcat);
    // Each export in flight holds a web-side connection for its whole wait:
    // running out of descriptors is a passing state, not the end.
    for (HListenSocket *server : {&m_workerServer, &m_webSideServer}) {
        connect(server, &HListenSocket::acceptFailed, this, [server](const QString &reason) {
            HManagerLog::append(HManagerLog::Error, QStringLiteral("accept failed: ")
                                                        + server->fullServerName()
                                                        + QLatin1Char(' ') + reason);
        });
    }
    // Without both servers no worker could ever say hello and no mission
    // would arrive: workers would start and end for ever. End instead.
    if (!listen(m_workerServer, HServiceSocket::workerServerName())
        || !listen(m_webSideServer, HServiceSocket::webSideServerName())) {
        // A handler set through setExitHandler may come back, so the return is needed to keep the
        // timers and the pool from starting.
        endProcess(1);
        return;
    }
    connect(&m_serverNameTimer, &QTimer::timeout, this,
            &HExportManagerEngine::onCheckServerNames);
    m_serverNameTimer.start(s_serverNameCheckMs);

    // Comes after both listens, so a worker finds its server as soon as it starts.
    m_pool.startBasePool();
    // Set before readConfig can start the heartbeat check: the silence is counted from here, which
    // gives the web side the full limit to send its first heartbeat.
    m_lastHeartbeat = m_clock.now();
    // Must precede searchMissionPath below, which already applies the configured size limit to the
    // files it finds.
    readConfig();
    connect(&m_checkExportTimer, &QTimer::timeout, this,
            &HExportManagerEngine::onCheckExportTimeout);
    // Missions filed while no manager listened (or whose announce was
    // lost) are found now and on the slow timer, not only on an announce.
    connect(&m_scanTimer, &QTimer::timeout, this, &HExportManagerEngine::searchMissionPath);
    m_scanTimer.start(ScanIntervalMs);
    searchMissionPath();
}

bool HExportManagerEngine::listen(HListenSocket &server, const QString &name)
{
    if (!server.listen(name)) {
        HManagerLog::append(HManagerLog::Error, QStringLiteral("listen failed: ") + name
                                                    + QLatin1Char(' ') + server.errorString());
        return false;
    }
    // Recorded only after the listen succeeded, when the socket file is this manager's own.
    // onCheckServerNames compares against this value from then on.
    m_serverInodes.insert(server.fullServerName(), inodeOf(server.fullServerName()));
    return true;
}

// config.json of the platform folder: "CheckConnectInterval" (ms, default
// 0: no heartbeat check) and "MaxMissionFileSize" (bytes, default 16 MiB).
// A missing or broken file keeps both defaults.
void HExportManagerEngine::readConfig()
{
    QJsonObject config;
    QFile file(g_platformPath + QStringLiteral("/config.json"));
    if (file.open(QIODevice::ReadOnly))
        config = QJsonDocument::fromJson(file.readAll()).object();
    m_missionSizeLimit = HServiceSocket::missionSizeLimit(config);
    configureHeartbeatCheck(config);
}

void HExportManagerEngine::configureHeartbeatCheck(const QJsonObject &config)
{
    // Only a positive whole number of milliseconds switches the check on.
    const QJsonValue value = config.value(QStringLiteral("CheckConnectInterval"));
    // A number written as a string, such as "5000", is not accepted and leaves the check off.
    if (!value.isDouble())
        return;
    const double interval = value.toDouble();
    // The range is tested first, so neither the cast to qint64 nor the later one to int can
    // overflow. The last test rejects fractions: 1500.5 becomes 1500, which differs, while 1500
    // passes.
    if (interval < 1 || interval > 2147483647.0 || interval != double(qint64(interval)))
        return;
    connect(&m_checkConnectTimer, &QTimer::timeout, this,
            &HExportManagerEngine::onCheckConnectTimeout);
    m_checkConnectTimer.start(int(interval));
}

// ---- Ending ----

void HExportManagerEngine::endProcess(int status)
{
    m_exit(status);
}

void HExportManagerEngine::disconnectWorkers()
{
    // A copy of the keys, so a change to the pool's table during the loop cannot upset the
    // iteration.
    const auto sockets = m_pool.socketList().keys();
    for (QLocalSocket *socket : sockets)
        socket->disconnectFromServer();
}

// Ends the manager even when missions are out, unlike onCheckServerNames. The end comes at the
// first check past the limit, not at the limit itself: with an interval of 10000 ms and the last
// heartbeat at 0, the check at 30000 passes and the one at 40000 ends the process.
void HExportManagerEngine::onCheckConnectTimeout()
{
    if (m_lastHeartbeat.msecsTo(m_clock.now()) <= s_heartbeatLimitMs)
        return;
    disconnectWorkers();
    endProcess(0);
}

bool HExportManagerEngine::hasMissionOut() const
{
    // The values of the list are mission ids, and 0 marks a connection without a mission.
    for (int mission : m_pool.socketList()) {
        if (mission != 0)
            return true;
    }
    return false;
}

void HExportManagerEngine::onCheckServerNames()
{
    // Displacement is final: once the flag is set the files are not compared again, and each later
    // tick only asks whether the manager is idle.
    if (!m_displaced) {
        for (auto it = m_serverInodes.cbegin(); it != m_serverInodes.cend(); ++it) {
            if (inodeOf(it.key()) != it.value())
                m_displaced = true;
        }
        if (!m_displaced)
            return;
        HManagerLog::append(HManagerLog::Manager,
                            QStringLiteral("server names taken over by another manager; "
                                           "ending once idle."));
    }
    // A displaced manager finishes what it has queued or sent. Ending earlier would cut the
    // connections of workers still busy with a mission.
    if (!m_uncompletedMissionList.isEmpty() || hasMissionOut())
        return;
    HManagerLog::append(HManagerLog::Manager, QStringLiteral("displaced manager ends."));
    disconnectWorkers();
    endProcess(0);
}

// ---- Worker connections ----

void HExportManagerEngine::onNewConnection()
{
    while (QLocalSocket *socket = m_workerServer.nextPendingConnection()) {
        // Tested before the connection gets a framer or a pool entry, so a refused socket leaves
        // nothing else to undo.
        if (!HServiceSocket::isOwnUserPeer(*socket)) {
            const HServiceSocket::PeerCredentials peer = HServiceSocket::peerCredentials(*socket);
            HManagerLog::append(HManagerLog::Error,
                                QStringLiteral("worker connection of another user refused: uid ")
                                    + QString::number(peer.uid));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Queued so that the abort in readWorker does not run onDisconnected, which clears the
        // socket's state, inside the reading code.
        connect(socket, &QLocalSocket::disconnected, this, &HExportManagerEngine::onDisconnected,
                Qt::QueuedConnection);
        connect(socket, &QLocalSocket::readyRead, this, &HExportManagerEngine::onReadyRead);
        m_lineBuffers.insert(socket, new HLineFramer(HServiceSocket::ManagerLineLimit));
        m_pool.registerConnection(socket);
        // Asks for the hello. Until it has been answered and linked, onNewMission passes this
        // connection over.
        HServiceSocket::writeLine(*socket, HServiceSocket::NewSocketWord, 0);
    }
}

void HExportManagerEngine::onReadyRead()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    if (!socket)
        return;
    readWorker(socket);
}

void HExportManagerEngine::readWorker(QLocalSocket *socket)
{
    HLineFramer *buffer = m_lineBuffers.value(socket);
    if (!buffer) {
        socket->readAll();     // retired or dropped: nothing more is taken from it
        return;
    }
    // Lines completed before an over-long one still count.
    const bool fits = buffer->append(socket->readAll());
    QByteArray line;
    while (buffer->takeLine(line)) {
        handleWorkerLine(socket, line);
        // Looked up again after each line: if handling the line removed the framer, the old
        // pointer would dangle.
        buffer = m_lineBuffers.value(socket);
        if (!buffer)
            return;
    }
    if (!fits) {
        HManagerLog::append(HManagerLog::Error,
                            QStringLiteral("worker line too long, connection dropped: ")
                                + HManagerLog::addressOf(socket));
        // The framer goes at once, so bytes still arriving are discarded at the top of this
        // method. The pool entry and the socket are cleared later by onDisconnected.
        delete m_lineBuffers.take(socket);
        socket->abort();
    }
}

void HExportManagerEngine::handleWorkerLine(QLocalSocket *socket, const QByteArray &line)
{
    if (line.startsWith(HServiceSocket::NewSocketWord)) {
        // The id a worker names is its own account; the kernel's record of
        // the peer process decides which worker this connection belongs to,
        // so repeated ids never link the wrong process.
        const HServiceSocket::PeerCredentials peer = HServiceSocket::peerCredentials(*socket);
        // A held-out connection was sent another "newsocket" behind its mission. Its hello shows
        // that it has read past that mission, so it may serve again.
        if (m_pool.isHeldOut(socket)) {
            m_pool.answered(socket);
            HManagerLog::append(HManagerLog::Manager, QStringLiteral("held-out worker answered: ")
                                                          + HManagerLog::addressOf(socket));
        }
        // Without a valid peer record pid 0 is passed on. A connection that cannot be linked stays
        // open but gets no mission.
        if (!m_pool.linkHello(socket, peer.valid ? peer.pid : 0)) {
            const std::optional<int> id = HServiceSocket::helloWorkerId(line);
            HManagerLog::append(HManagerLog::Manager,
                                QStringLiteral("hello of a process not started here: pid ")
                                    + QString::number(peer.pid) + QStringLiteral(" id ")
                                    + (id ? QString::number(*id) : QStringLiteral("-")));
        }
        // Emitted for every hello, since the connection may now take a waiting mission; with an
        // empty queue the dispatch returns at once.
        emit sig_newMission();
    } else if (line.startsWith(HServiceSocket::ReadyCloseWord)) {
        retire(socket);
    }
}

void HExportManagerEngine::retire(QLocalSocket *socket)
{
    // Read before dropConnection, after which the pool no longer ties the socket to a mission.
    // With mission 12 and no finish marker the connection joins m_retiring, and
    // onCheckExportTimeout drops it once the marker appears; with mission 0 it is dropped right
    // here.
    const int mission = m_pool.missionOf(socket);
    if (m_pool.isRegistered(socket))
        HManagerLog::append(HManagerLog::Manager,
                            QStringLiteral("receive readyclose. mission finish: ")
                                + QString::number(mission));
    // The word was written before the worker read its last mission: that
    // mission still runs (it precedes "allowclose"), so the connection stays
    // with it until it finishes or its time-out kills the worker.
    if (mission != 0
        && !QFile::exists(HMission::finishMarkerPath(g_platformPath, QString::number(mission))))
        m_retiring.insert(socket);
    else
        m_pool.dropConnection(socket);
    HServiceSocket::writeLine(*socket, HServiceSocket::AllowCloseWord, 0);
}

void HExportManagerEngine::onDisconnected()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    if (!socket)
        return;
    // Also read before the drop below. A mission without a finish marker is not logged or failed
    // here: that is decided when the worker's process ends or the mission's timer runs out.
    const int mission = m_pool.missionOf(socket);
    if (m_pool.isRegistered(socket) && mission != 0
        && QFile::exists(HMission::finishMarkerPath(g_platformPath, QString::number(mission))))
        HManagerLog::append(HManagerLog::Manager,
                            QStringLiteral("mission finish: ") + QString::number(mission)
                                + QLatin1Char(' ')
                                + m_clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
    m_pool.dropConnection(socket);
    // Everything keyed by this pointer is cleared before the socket is deleted, since a later
    // socket may get the same address and would inherit the old state.
    m_retiring.remove(socket);
    delete m_lineBuffers.take(socket);
    socket->deleteLater();
}

// ---- Worker processes ----

void HExportManagerEngine::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    auto *process = qobject_cast<HProcess *>(sender());
    if (!process)
        return;
    // Takes the worker out of the pool and reports what it held, so it comes before every decision
    // below. A negative id means there is nothing to handle.
    const HWorkerPool::Ended ended = m_pool.workerEnded(process);
    if (ended.id < 0)
        return;
    // QProcess gives the signal's number as the code of a crash.
    const bool bySignal = exitStatus == QProcess::CrashExit;
    HManagerLog::append(HManagerLog::Manager,
                        QStringLiteral("worker ended: ") + QString::number(ended.id)
                            + (bySignal ? QStringLiteral(" signal ") : QStringLiteral(" status "))
                            + QString::number(exitCode) + QStringLiteral(" mission ")
                            + QString::number(ended.mission));
    const QString held = QString::number(ended.mission);
    // No start marker means the mission goes back to the queue; begun but unfinished means it gets
    // an error file; a worker without a mission needs neither.
    if (ended.mission != 0 && !QFile::exists(HMission::startMarkerPath(g_platformPath, held))) {
        // Never begun, whether the worker crashed or ended: the mission did
        // not fail, another worker runs it.
        discardMissionTimer(ended.mission);
        HManagerLog::append(HManagerLog::Manager,
                            QStringLiteral("worker ended before it began mission, queued again: ")
                                + held);
        queueAgain(ended.mission);
    } else if (ended.missionWithoutFinish != 0) {
        const int mission = ended.missionWithoutFinish;
        const QString id = QString::number(mission);
        discardMissionTimer(mission);
        // A finish marker means the mission already has its end, and a claim by the engine library
        // means the library reports on it. In both cases error 119 would contradict the real
        // outcome.
        if (!QFile::exists(HMission::finishMarkerPath(g_platformPath, id)) && !isTakenOver(id)) {
            // The engine library's wait ends on the error file.
            const QString folder = HMission::markerFolder(g_platformPath, id);
            // Done before the error file is written, because that file releases the waiting side,
            // which must not meet leftovers of the ended run.
            HMission::removeOutputsOfEndedMission(folder);
            generateErrorInfoFile(folder, CrashErrorId,
                                  HMission::workerEndMessage(bySignal, exitCode));
        }
    }
    if (ended.replace)
        m_pool.startWorker(ended.id);
}

void HExportManagerEngine::onProcessError(QProcess::ProcessError error)
{
    auto *process = qobject_cast<HProcess *>(sender());
    // QProcess emits no finished signal after FailedToStart, so this is where such a worker leaves
    // the pool. A crash is followed by finished and is left to onProcessFinished, which keeps it
    // from being counted twice.
    if (!process || error != QProcess::FailedToStart)
        return;
    // A program that cannot start would fail again at once: the worker is
    // dropped, not restarted, and the pool may grow again later.
    const HWorkerPool::Ended ended = m_pool.workerEnded(process, true);
    if (ended.id >= 0)
        HManagerLog::append(HManagerLog::Error,
                            QStringLiteral("worker start failed: ") + QString::number(ended.id));
}

// ---- Web side ----

void HExportManagerEngine::onNewConnection_tomcat()
{
    while (QLocalSocket *socket = m_webSideServer.nextPendingConnection()) {
        if (!HServiceSocket::isOwnUserPeer(*socket)) {
            const HServiceSocket::PeerCredentials peer = HServiceSocket::peerCredentials(*socket);
            HManagerLog::append(HManagerLog::Error,
                                QStringLiteral("web-side connection of another user refused: uid ")
                                    + QString::number(peer.uid));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The manager keeps no table of web-side connections, so each socket simply deletes itself
        // when it closes.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, &HExportManagerEngine::onReadyRead_tomcat);
        // Never waits: the loop serves every connection.
        socket->write(s_greeting);
        socket->flush();
    }
}

void HExportManagerEngine::onReadyRead_tomcat()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    if (!socket)
        return;
    // One read is one word; two words in one read are no word.
    const QByteArray word = socket->readAll();
    // An "a" and a "c" that arrive together read as "ac" and match neither. A lost scan request is
    // made up for by the scan timer within about 3000 ms, a lost heartbeat by the next one.
    if (word == s_heartbeat)
        m_lastHeartbeat = m_clock.now();
    else if (word == s_scan)
        emit sig_directoryChanged(g_platformPath + QStringLiteral("/missions"));
}
