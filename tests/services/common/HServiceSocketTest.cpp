#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/common/HServiceSocket.h"
#include "tests/support/TestSupport.h"

namespace {

using HServiceSocket::helloWorkerId;

// A server on a full path in a private folder and one client connected to
// it; the accepted end is server-side.
struct Connection
{
    QLocalSocket client;
    QLocalSocket *accepted = nullptr;

    bool open(QLocalServer &server, const QString &path)
    {
        client.connectToServer(path);
        if (!client.waitForConnected(5000))
            return false;
        if (!server.hasPendingConnections() && !server.waitForNewConnection(5000))
            return false;
        accepted = server.nextPendingConnection();
        return accepted != nullptr;
    }
};

// The outcome of connect() to path by a child process running as uid (and
// the group of that number): 0 when it connected, else the errno.
int connectAs(const QString &path, uid_t uid)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = fork();
    if (child == 0) {
        // Only system calls here: the child of a threaded process.
        int result = 0;
        if (setgid(uid) != 0 || setuid(uid) != 0) {
            result = 100;
        } else {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            memcpy(address.sun_path, name.constData(),
                   std::min(sizeof(address.sun_path) - 1, size_t(name.size())));
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
                result = errno;
        }
        _exit(result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// "MaxMissionFileSize": a whole number of bytes, at least 1, at most what
// one worker line carries; anything else keeps the default.
TEST(HServiceSocketTest, MissionSizeLimit)
{
    using HServiceSocket::DefaultMissionSizeLimit;
    const qint64 line = HServiceSocket::WorkerLineLimit;
    const struct {
        const char *name;
        QJsonValue value; // undefined: key absent
        qint64 limit;
    } cases[] = {
        {"absent", QJsonValue(QJsonValue::Undefined), DefaultMissionSizeLimit},
        {"set", 65536, 65536},
        {"one byte", 1, 1},
        {"zero", 0, DefaultMissionSizeLimit},
        {"negative", -5, DefaultMissionSizeLimit},
        {"fraction", 1000.5, DefaultMissionSizeLimit},
        {"text", QStringLiteral("65536"), DefaultMissionSizeLimit},
        {"above a worker line", 1e12, line},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject config;
        if (!c.value.isUndefined())
            config.insert(QLatin1String(HServiceSocket::MissionSizeKey), c.value);
        EXPECT_EQ(HServiceSocket::missionSizeLimit(config), c.limit);
    }
}

TEST(HServiceSocketTest, HelloWorkerId)
{
    const struct {
        const char *line;
        std::optional<int> id;
    } cases[] = {
        {"newsocket:12$$$", 12},
        {"newsocket:0$$$", 0},
        {"newsocket:2147483647$$$", 2147483647},
        {"newsocket:007$$$", 7},
        // Hellos that link nothing.
        {"newsocket:2147483648$$$", std::nullopt},
        {"newsocket:$$$", std::nullopt},
        {"newsocket:-3$$$", std::nullopt},
        {"newsocket: 3$$$", std::nullopt},
        {"newsocket:3", std::nullopt},
        {"newsocket", std::nullopt},
        // Not hellos at all.
        {"readyclose", std::nullopt},
        {"xnewsocket:3$$$", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(helloWorkerId(c.line), c.id);
    }
    for (int id : {0, 3, 2147483647})
        EXPECT_EQ(helloWorkerId(HServiceSocket::helloLine(id)), id);
    EXPECT_EQ(HServiceSocket::helloLine(3), QByteArray("newsocket:3$$$"));
}

// The socket file is its user's only, even where a stale file of the name
// was left; both ends see each other's process and user; a line goes out
// with its line end.
TEST(HServiceSocketTest, PrivateServerAndPeerCredentials)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Norvale8.2"));
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    QLocalServer server;
    ASSERT_TRUE(HServiceSocket::listenPrivately(server, path)) << qPrintable(server.errorString());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    Connection c;
    ASSERT_TRUE(c.open(server, path));
    for (const QLocalSocket *end : {static_cast<const QLocalSocket *>(&c.client),
                                    static_cast<const QLocalSocket *>(c.accepted)}) {
        const HServiceSocket::PeerCredentials peer = HServiceSocket::peerCredentials(*end);
        EXPECT_TRUE(peer.valid);
        EXPECT_EQ(peer.pid, qint64(::getpid()));
        EXPECT_EQ(peer.uid, uint(::geteuid()));
        EXPECT_TRUE(HServiceSocket::isOwnUserPeer(*end));
    }

    bool inTime = false;
    EXPECT_EQ(HServiceSocket::writeLine(*c.accepted, "newsocket", 5000, &inTime), 10);
    EXPECT_TRUE(inTime);
    ASSERT_TRUE(c.client.bytesAvailable() > 0 || c.client.waitForReadyRead(5000));
    EXPECT_EQ(c.client.readAll(), QByteArray("newsocket\n"));
}

// A line the peer does not read is not written in time, however long some
// of its bytes took to leave: only an empty write buffer counts.
TEST(HServiceSocketTest, LineThePeerDoesNotReadIsNotInTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Norvale8.2"));
    QLocalServer server;
    ASSERT_TRUE(HServiceSocket::listenPrivately(server, path));
    Connection c;
    ASSERT_TRUE(c.open(server, path));
    const QByteArray text(16 * 1024 * 1024, 'x');
    bool inTime = true;
    EXPECT_EQ(HServiceSocket::writeLine(*c.accepted, text, 200, &inTime), text.size() + 1);
    EXPECT_FALSE(inTime);
    EXPECT_GT(c.accepted->bytesToWrite(), 0);
}

TEST(HServiceSocketTest, UnconnectedSocketIsAStranger)
{
    QLocalSocket socket;
    EXPECT_FALSE(HServiceSocket::peerCredentials(socket).valid);
    EXPECT_FALSE(HServiceSocket::isOwnUserPeer(socket));
    bool inTime = true;
    EXPECT_EQ(HServiceSocket::writeLine(socket, "a", 100, &inTime), -1);
    EXPECT_FALSE(inTime);
}

// A second server of the same name takes it over: new clients reach only
// the second one, clients of the first stay connected to it.
TEST(HServiceSocketTest, SecondServerTakesTheNameOver)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Norvale_tomcat8.2"));
    QLocalServer first;
    ASSERT_TRUE(HServiceSocket::listenPrivately(first, path));
    Connection old;
    ASSERT_TRUE(old.open(first, path));

    QLocalServer second;
    ASSERT_TRUE(HServiceSocket::listenPrivately(second, path));
    Connection fresh;
    ASSERT_TRUE(fresh.open(second, path));
    EXPECT_FALSE(first.hasPendingConnections());
    EXPECT_EQ(old.client.state(), QLocalSocket::ConnectedState);
}

TEST(HServiceSocketTest, NameTooLongForASocketDoesNotListen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QLocalServer server;
    const QString path = dir.filePath(QString(120, QLatin1Char('n')));
    EXPECT_FALSE(HServiceSocket::listenPrivately(server, path));
    EXPECT_FALSE(server.isListening());
    EXPECT_FALSE(server.errorString().isEmpty());
}

// Mode 0700 keeps other users out even where every folder on the way is
// open to them.
TEST(HServiceSocketTest, OtherUserCannotConnect)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    for (QString folder = QFileInfo(dir.path()).path(); folder != QLatin1String("/");
         folder = QFileInfo(folder).path()) {
        if (!(QFileInfo(folder).permissions() & QFile::ExeOther))
            GTEST_SKIP() << "the temporary folder is not reachable by other users";
    }
    const QString path = dir.filePath(QStringLiteral("Norvale8.2"));
    QLocalServer server;
    ASSERT_TRUE(HServiceSocket::listenPrivately(server, path));
    EXPECT_EQ(connectAs(path, 65534), EACCES);
    EXPECT_EQ(connectAs(path, 0), 0);
}
