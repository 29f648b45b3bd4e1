// The protocol-only export worker of the service tests: says hello, runs
// each mission by its template item (run, sleep, hang, crash, exit,
// signal, retire),
// writes the marker files and logs what it does (ServiceTree.h has the
// behaviours and the log). It speaks the worker side as the real worker
// does: lines, the peer's user checked, reads during a mission kept for
// afterwards.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <unistd.h>

#include "services/common/HLineFramer.h"
#include "services/common/HServiceSocket.h"
#include "tabulex/report/HMission.h"
#include "tests/support/FakePeer.h"

namespace {

QString s_logFile;

// One line of the shared log, in one append: workers of a pool write it
// at the same time.
void log(const QByteArray &kind, const QByteArray &rest)
{
    QFile file(s_logFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return;
    file.write(QByteArray::number(qint64(::getpid())) + ' ' + kind + ' ' + rest + '\n');
}

class FakeWorker
{
public:
    FakeWorker(int id, const QString &platform)
        : m_id(id)
        , m_platform(platform)
        , m_framer(HServiceSocket::WorkerLineLimit)
    {
        m_quitTimer.setSingleShot(true);
        QObject::connect(&m_quitTimer, &QTimer::timeout, [this] { end(); });
        QObject::connect(&m_socket, &QLocalSocket::readyRead, [this] { onReadyRead(); });
        QObject::connect(&m_socket, &QLocalSocket::disconnected, [this] { end(); });
    }

    // False when the worker is to end at once.
    bool connectToManager()
    {
        m_socket.connectToServer(HServiceSocket::workerServerName());
        if (!m_socket.waitForConnected(30000))
            return false;
        if (!HServiceSocket::isOwnUserPeer(m_socket)) {
            log("refused", QByteArray::number(HServiceSocket::peerCredentials(m_socket).uid));
            m_socket.abort();
            return false;
        }
        return true;
    }

private:
    void onReadyRead()
    {
        if (!m_framer.append(m_socket.readAll())) {
            end();
            return;
        }
        // A read that comes while a line is handled waits in the framer.
        if (m_busy)
            return;
        m_busy = true;
        QByteArray line;
        while (m_framer.takeLine(line))
            handle(line);
        m_busy = false;
        if (m_closing)
            end();
    }

    void handle(const QByteArray &line)
    {
        if (line == HServiceSocket::NewSocketWord) {
            HServiceSocket::writeLine(m_socket, HServiceSocket::helloLine(m_id));
            log("hello", QByteArray::number(m_id));
        } else if (line == HServiceSocket::AllowCloseWord) {
            // Lines already received still run; the end follows them.
            m_closing = true;
        } else {
            runMission(line);
        }
    }

    void runMission(const QByteArray &text)
    {
        QStringList items;
        HMission::decode(text, items);
        const QString id = HMission::item(items, HMission::MissionIdItem);
        const QString behaviour = HMission::item(items, HMission::TemplateFileItem);
        if (items.size() < 17 || id.isEmpty()) {
            log("mission", "- -");
            return;
        }
        log("mission", id.toUtf8() + ' ' + behaviour.toUtf8());
        // As the real worker: the start marker is the claim. A mission the
        // engine's one-shot run took over first is not run here too; the
        // finish marker " " only frees this connection in the manager.
        if (HMission::claimStartMarker(m_platform, id, m_counter) == HMission::Taken) {
            log("taken", id.toUtf8());
            finishMarker(id, false);
            return;
        }
        ++m_counter;
        if (behaviour == QLatin1String("run")) {
            finishMarker(id, false);
        } else if (behaviour.startsWith(QLatin1String("sleep:"))) {
            QThread::msleep(behaviour.mid(6).toULong());
            finishMarker(id, false);
        } else if (behaviour == QLatin1String("hang")) {
            QThread::sleep(600);
            std::_Exit(0);
        } else if (behaviour == QLatin1String("crash")) {
            const rlimit noCore {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::abort();
        } else if (behaviour.startsWith(QLatin1String("exit:"))) {
            std::fflush(nullptr);
            std::_Exit(behaviour.mid(5).toInt());
        } else if (behaviour.startsWith(QLatin1String("signal:"))) {
            const rlimit noCore {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::signal(behaviour.mid(7).toInt(), SIG_DFL);
            ::raise(behaviour.mid(7).toInt());
        } else if (behaviour == QLatin1String("retire")) {
            finishMarker(id, true);
            HServiceSocket::writeLine(m_socket, HServiceSocket::ReadyCloseWord);
            m_quitTimer.start(30000);
        }
    }

    void finishMarker(const QString &id, bool readyClose)
    {
        HMission::appendFinishMarker(m_platform, id, readyClose);
    }

    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_socket.disconnect();
        m_socket.abort();
        QCoreApplication::exit(0);
    }

    const int m_id;
    const QString m_platform;
    QLocalSocket m_socket;
    HLineFramer m_framer;
    QTimer m_quitTimer;
    int m_counter = 1;
    bool m_busy = false;
    bool m_closing = false;
    bool m_ended = false;
};

} // namespace

int main(int argc, char *argv[])
{
    if (!FakePeer::changeUserFromEnvironment())
        return 2;
    // The platform folder is the folder of the program file as started: a
    // link in a test tree, not the file it points to.
    const QString platform = QFileInfo(QFile::decodeName(argv[0])).absolutePath();
    s_logFile = platform + QStringLiteral("/logs/fake_worker.txt");
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    log("argv", arguments.join(QLatin1Char(' ')).toUtf8());

    bool ok = false;
    const int id = argc > 1 ? QByteArray(argv[1]).toInt(&ok) : 0;

    QCoreApplication app(argc, argv);
    FakeWorker worker(ok ? id : 0, platform);
    int status = 0;
    if (worker.connectToManager())
        status = app.exec();
    log("exit", QByteArray::number(status));
    return status;
}
