#include "services/jobrunner/HExportor.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QMutexLocker>

#include <climits>
#include <cmath>

#include "services/common/HServiceSocket.h"
#include "services/jobrunner/HWorkerLine.h"
#include "spreadsheet/model/HAppendFile.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HMission.h"

QMutex g_exportReportMut;

namespace {

constexpr char s_configFile[] = "/config.json";
constexpr char s_timeoutQuitLog[] = "/logs/timeoutQuit.txt";

// Appends one line; a file that cannot be opened is skipped and its folder
// is not created.
void appendLine(const QString &path, const QString &line)
{
    HAppendFile::append(path, line.toUtf8() + '\n');
}

// A present key that holds no integral number within int counts as 0.
int configInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(INT_MIN) || d > double(INT_MAX))
        return 0;
    return int(d);
}

} // namespace

HExportor::Limits HExportor::Limits::read(const QString &platformPath)
{
    Limits limits;
    QFile file(platformPath + QLatin1String(s_configFile));
    if (!file.open(QIODevice::ReadOnly))
        return limits;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return limits;
    const QJsonObject config = doc.object();
    const auto missions = config.constFind(QLatin1String("AllowProcessUseCount"));
    if (missions != config.constEnd())
        limits.missionLimit = configInt(*missions);
    const auto cells = config.constFind(QLatin1String("AllowGenerateCellMaxCount"));
    // Widened from the signed 32-bit value: a negative limit compares as a
    // very large unsigned number and is never reached.
    if (cells != config.constEnd())
        limits.cellLimit = qint64(configInt(*cells));
    return limits;
}

HExportor::HExportor(int workerId, QObject *parent)
    : QObject(parent)
    , m_workerId(workerId)
    , m_socket(new QLocalSocket(this))
    // A mission text with its user information and parameters stays far
    // below the limit; a longer line means the peer is not a manager.
    , m_lines(HServiceSocket::WorkerLineLimit)
{
    m_limits = Limits::read(g_platformPath);
    m_state.workerId = QString::number(workerId);
    m_state.missionCounter = 1;
    m_state.generatedCellTotal = 0;

    m_quitTimer.setSingleShot(true);
    // Queued throughout: a slot runs from the event loop, never inside the
    // call that emitted its signal.
    connect(m_socket, &QLocalSocket::disconnected, this, &HExportor::onDisconnected,
        Qt::QueuedConnection);
    connect(
        m_socket, &QLocalSocket::readyRead, this, &HExportor::onReadyRead, Qt::QueuedConnection);
    connect(&m_quitTimer, &QTimer::timeout, this, &HExportor::onTimeoutQuit, Qt::QueuedConnection);
    connect(this, &HExportor::sig_receiveExitProcess, this, &HExportor::onReceiveExitprocess,
        Qt::QueuedConnection);

    m_socket->connectToServer(HServiceSocket::workerServerName(), QIODevice::ReadWrite);
    if (!m_socket->waitForConnected(ConnectWaitMs)) {
        m_socket->disconnect();
        return;
    }
    // Mission texts carry user information: only a manager of our own user
    // may send them, and our hello goes to no one else.
    if (!HServiceSocket::isOwnUserPeer(*m_socket)) {
        const HServiceSocket::PeerCredentials peer = HServiceSocket::peerCredentials(*m_socket);
        logError(QStringLiteral("worker connection refused: the server runs as uid ")
            + (peer.valid ? QString::number(peer.uid) : QStringLiteral("unknown")));
        m_socket->disconnect();
        m_socket->abort();
    }
}

HExportor::~HExportor() = default;

bool HExportor::isConnected() const
{
    return m_socket->state() == QLocalSocket::ConnectedState;
}

void HExportor::logError(const QString &line) const
{
    appendLine(g_platformPath + QLatin1String("/logs/error_")
            + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(".txt"),
        line);
}

void HExportor::writeWord(const QByteArray &word)
{
    if (isConnected())
        HServiceSocket::writeLine(*m_socket, word);
}

void HExportor::closeConnection()
{
    m_socket->disconnect();
    m_socket->disconnectFromServer();
    emit sig_receiveExitProcess();
}

void HExportor::onReadyRead()
{
    // A call queued before the connection was dropped for an over-long line.
    if (m_lines.isOverLong())
        return;
    if (!m_lines.append(m_socket->readAll())) {
        logError(QStringLiteral("worker connection dropped: a line passed ")
            + QString::number(m_lines.lineLimit()) + QStringLiteral(" bytes"));
        m_socket->disconnect();
        m_socket->abort();
        emit sig_receiveExitProcess();
        return;
    }
    // A mission of an earlier read is running below us (it spins the event
    // loop): its handler takes these lines when the mission returns.
    if (m_handling)
        return;
    m_handling = true;
    {
        QMutexLocker lock(&g_exportReportMut);
        handleLines();
    }
    m_handling = false;
    if (m_exitPending) {
        m_exitPending = false;
        QCoreApplication::exit(0);
    }
}

void HExportor::handleLines()
{
    QByteArray line;
    while (m_lines.takeLine(line))
        handleLine(line);
}

void HExportor::handleLine(const QByteArray &line)
{
    const HWorkerLine parsed = HWorkerLine::parse(line);
    if (parsed.hello)
        writeWord(HServiceSocket::helloLine(m_workerId));
    if (parsed.allowClose)
        closeConnection();
    if (!parsed.mission.isEmpty())
        runMission(parsed.mission);
}

void HExportor::runMission(QByteArray missionText)
{
    QString missionId;
    m_state.missionTaken = false;
    exportReport(missionText, missionId);
    // Another runner holds the mission: nothing ran, so nothing counts, and
    // the finish marker is the holder's to write (one from here would end the
    // wait on an output still being made). The manager frees this connection
    // when it sees the claim.
    if (m_state.missionTaken)
        return;
    ++m_state.missionCounter;

    const bool missionsUsedUp = m_state.missionCounter > m_limits.missionLimit;
    if (!missionId.isEmpty())
        HMission::appendFinishMarker(g_platformPath, missionId, missionsUsedUp);
    if (missionsUsedUp || quint64(m_state.generatedCellTotal) > quint64(m_limits.cellLimit)) {
        writeWord(HServiceSocket::ReadyCloseWord);
        // Each further mission asks again and gives the manager the full
        // wait once more.
        if (m_socket->state() == QLocalSocket::ConnectedState)
            m_quitTimer.start(QuitWaitMs);
    }
}

int HExportor::exportReport(QByteArray &missionText, QString &missionId)
{
    HMissionRun mission(&m_state);
    return mission.run(missionText, missionId);
}

void HExportor::onDisconnected()
{
    m_socket->disconnect();
    emit sig_receiveExitProcess();
}

void HExportor::onTimeoutQuit()
{
    appendLine(g_platformPath + QLatin1String(s_timeoutQuitLog),
        QStringLiteral("timeoutQuit: ") + QString::number(m_workerId));
    m_socket->disconnect();
    m_socket->disconnectFromServer();
    emit sig_receiveExitProcess();
}

void HExportor::onReceiveExitprocess()
{
    // Queued from inside a mission that spins the event loop: ending the
    // loop now would also end the mission's own wait.
    if (m_handling) {
        m_exitPending = true;
        return;
    }
    QCoreApplication::exit(0);
}
