// The protocol-only export manager of the service tests: owns the
// worker-side server, writes what the test says on standard input and
// reports on standard output (FakeManager.h has the commands and events).
// It ends when its standard input closes, so it never outlives its test.
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <memory>
#include <vector>

#include <unistd.h>

#include "services/common/HLineFramer.h"
#include "services/common/HServiceSocket.h"
#include "tests/support/FakePeer.h"

namespace {

// One event line on standard output, in one write.
void report(const QByteArray &event)
{
    // The line end is joined on before the call, so event and newline leave together; (void)!
    // discards the result of write().
    const QByteArray line = event + '\n';
    (void)!::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
}

// A connection's number is its index in the vector in main(). Entries are not erased after a
// disconnect, so numbers stay stable for the whole run. The framer lives on the heap, so a
// reference to it survives the vector growing.
struct Connection
{
    QLocalSocket *socket = nullptr;
    std::unique_ptr<HLineFramer> framer;
};

} // namespace

int main(int argc, char *argv[])
{
    // Comes before the server is made, so that the socket belongs to the new user.
    if (!FakePeer::changeUserFromEnvironment()) {
        report("listen-failed cannot change user");
        return 1;
    }
    QCoreApplication app(argc, argv);
    // Without --manual the program answers by itself: NewSocketWord on connecting, AllowCloseWord
    // after ReadyCloseWord. With it, the peer gets just what "write" commands send.
    const bool answering = !app.arguments().contains(QStringLiteral("--manual"));

    QLocalServer server;
    if (!HServiceSocket::listenPrivately(server, HServiceSocket::workerServerName())) {
        report("listen-failed " + server.errorString().toUtf8());
        return 1;
    }

    std::vector<Connection> connections;

    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        // Several connections may be pending when the signal arrives, so the queue is drained.
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            const int n = int(connections.size());
            const QByteArray id = QByteArray::number(n);
            connections.push_back(
                {socket, std::make_unique<HLineFramer>(HServiceSocket::ManagerLineLimit)});
            const HServiceSocket::PeerCredentials peer = HServiceSocket::peerCredentials(*socket);
            report("connected " + id + ' ' + QByteArray::number(peer.pid) + ' '
                   + QByteArray::number(peer.uid));
            // The loop's locals are captured by value because they are gone when data arrives; the
            // vector is captured by reference and outlives the event loop.
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [&, n, id, socket] {
                HLineFramer &framer = *connections[n].framer;
                // The result is kept until the complete lines have been reported; the connection
                // is aborted after that.
                const bool fits = framer.append(socket->readAll());
                QByteArray line;
                while (framer.takeLine(line)) {
                    report("line " + id + ' ' + line);
                    if (answering && line.startsWith(HServiceSocket::ReadyCloseWord))
                        HServiceSocket::writeLine(*socket, HServiceSocket::AllowCloseWord);
                }
                if (!fits) {
                    report("overlong " + id);
                    socket->abort();
                }
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket,
                             [id] { report("disconnected " + id); });
            if (answering)
                HServiceSocket::writeLine(*socket, HServiceSocket::NewSocketWord);
        }
    });

    // Commands from the test, one per line; a 64 MiB mission travels as
    // Base64 in one.
    HLineFramer commands(HServiceSocket::WorkerLineLimit * 2);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[65536];
        // One read per activation: the notifier fires again while input remains, whereas a second
        // read here could block.
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        // Zero is the end of input, a negative value an error; both end the program with status 0.
        if (got <= 0) {
            app.exit(0);
            return;
        }
        if (!commands.append(QByteArray(buffer, int(got)))) {
            app.exit(1);
            return;
        }
        QByteArray line;
        while (commands.takeLine(line)) {
            const QList<QByteArray> words = line.split(' ');
            // A command without a number also yields 0 here, so the size check below keeps "quit"
            // from selecting connection 0.
            const int n = words.value(1).toInt();
            QLocalSocket *socket =
                words.size() > 1 && n >= 0 && size_t(n) < connections.size() ? connections[n].socket
                                                                       : nullptr;
            // Base64 has no spaces, so a write always splits into three words: "write 0 aGk="
            // sends "hi" and reports "written 0 2". Without a connected socket the count is -1.
            if (words[0] == "write" && words.size() == 3) {
                const QByteArray bytes = QByteArray::fromBase64(words[2]);
                qint64 written = -1;
                if (socket && socket->state() == QLocalSocket::ConnectedState) {
                    written = socket->write(bytes);
                    // Blocks until Qt's buffer is empty or one wait of 5 s fails, so the report
                    // follows the sending.
                    while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(5000)) {
                    }
                    socket->flush();
                }
                report("written " + words[1] + ' ' + QByteArray::number(written));
            } else if (words[0] == "close" && socket) {
                socket->disconnectFromServer();
            } else if (words[0] == "quit") {
                // Takes effect on return to the event loop; commands already received after it
                // still run.
                app.exit(0);
            }
        }
    });

    report("listening " + server.fullServerName().toUtf8());
    return app.exec();
}
