// The manager object in this process, with a launcher that starts nothing
// and a clock the test moves: the heartbeat limit, the web-side words and
// the names the scan takes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "services/common/HServiceSocket.h"
#include "services/taskwarden/HExportManagerEngine.h"
#include "services/taskwarden/HManagerLog.h"
#include "tests/services/taskwarden/FakeLauncher.h"
#include "tests/support/ServiceTree.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs the event loop until done() holds or five seconds are over.
template <typename F>
bool spinUntil(F done)
{
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

class HExportManagerEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        ASSERT_TRUE(m_platform.isValid());
        // Socket names go to the temporary folder: one of this test's own.
        m_savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        ASSERT_TRUE(QDir().mkpath(m_platform.platformPath() + QStringLiteral("/missions")));
        ASSERT_TRUE(QDir().mkpath(m_platform.platformPath() + QStringLiteral("/logs")));
    }

    void TearDown() override
    {
        manager.reset();
        qputenv("TMPDIR", m_savedTmp);
    }

    void startManager(int processCount = 0, int maxProcessCount = 0)
    {
        manager = std::make_unique<HExportManagerEngine>(processCount, maxProcessCount, 20000,
                                                         launcher, clock);
        manager->setExitHandler([this](int status) { exits << status; });
        QCoreApplication::processEvents();     // start-up runs from the event loop
    }

    // A web-side client that has received the greeting.
    std::unique_ptr<QLocalSocket> webClient()
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(HServiceSocket::webSideServerName());
        if (!spinUntil([&] { return socket->bytesAvailable() > 0; }))
            return nullptr;
        EXPECT_EQ(socket->readAll(), QByteArray("1"));
        return socket;
    }

    static void send(QLocalSocket &socket, const QByteArray &word)
    {
        socket.write(word);
        socket.waitForBytesWritten(5000);
    }

    QTemporaryDir m_tmp;
    QByteArray m_savedTmp;
    TestSupport::PlatformDir m_platform;
    FakeLauncher launcher;
    FakeClock clock;
    QList<int> exits;
    std::unique_ptr<HExportManagerEngine> manager;
};

} // namespace

TEST_F(HExportManagerEngineTest, HeartbeatMissingForMoreThan32000msEndsTheManager)
{
    startManager();
    const QDateTime start = clock.time;
    EXPECT_EQ(manager->lastHeartbeat(), start);

    clock.time = start.addMSecs(32000);
    manager->onCheckConnectTimeout();
    EXPECT_TRUE(exits.isEmpty()) << "32000 ms is still within the limit";

    clock.time = start.addMSecs(32001);
    manager->onCheckConnectTimeout();
    EXPECT_EQ(exits, QList<int>({0}));
}

// The web side is unframed: a read is one word, and only "a" and "c" are
// words. Two words in one read, and "b", change nothing.
TEST_F(HExportManagerEngineTest, WebSideReadsOtherThanOneWordChangeNothing)
{
    ASSERT_TRUE(m_platform.writeFile(QStringLiteral("missions/10001.txt"), "AAAA"));
    startManager();
    const QDateTime start = clock.time;
    QSignalSpy scans(manager.get(), &HExportManagerEngine::sig_directoryChanged);
    clock.time = start.addMSecs(5000);

    auto both = webClient();
    auto probe = webClient();
    ASSERT_TRUE(both && probe);
    send(*both, "ac");
    send(*probe, "b");
    // A real "c" afterwards: once it is seen, the earlier reads were too.
    auto announcer = webClient();
    ASSERT_TRUE(announcer);
    send(*announcer, "c");
    ASSERT_TRUE(scans.wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(scans.count(), 1);
    EXPECT_EQ(manager->lastHeartbeat(), start);

    auto heartbeat = webClient();
    ASSERT_TRUE(heartbeat);
    send(*heartbeat, "a");
    EXPECT_TRUE(spinUntil([&] { return manager->lastHeartbeat() == clock.time; }));
}

TEST_F(HExportManagerEngineTest, StartsTheBasePoolWithIdsAsArguments)
{
    startManager(3, 5);
    EXPECT_EQ(launcher.starts,
              QStringList({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_TRUE(exits.isEmpty());
}

// A connection plays the worker. Its finish marker decides whether the
// completion check gives it the next mission: " " frees it, "readyclose"
// keeps it out of service until the worker's own word retires it.
TEST_F(HExportManagerEngineTest, FinishMarkerFreesTheConnectionOnlyWithASpace)
{
    const struct {
        const char *name;
        QByteArray marker;
        bool nextSent;
    } cases[] = {
        {"stays", " ", true},
        {"retires", "readyclose", false},
    };
    const QString exportRoot = m_platform.root() + QStringLiteral("/export");
    const QByteArray first = TestSupport::missionRecord(exportRoot, 10001, QStringLiteral("first"));
    const QByteArray second = TestSupport::missionRecord(exportRoot, 10002, QStringLiteral("second"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The one worker has this process's pid: the connection below is its.
        launcher.nextPid = QCoreApplication::applicationPid();
        startManager(1, 1);
        QLocalSocket worker;
        worker.connectToServer(HServiceSocket::workerServerName());
        QByteArray received;
        auto receivedLines = [&] {
            received += worker.readAll();
            return received.count('\n');
        };
        ASSERT_TRUE(spinUntil([&] { return receivedLines() == 1; }));
        EXPECT_EQ(received, QByteArray("newsocket\n"));
        send(worker, HServiceSocket::helloLine(0) + '\n');
        ASSERT_TRUE(spinUntil([&] { return manager->pool().isLinked(manager->pool().socketList().firstKey()); }));

        ASSERT_TRUE(m_platform.writeFile(QStringLiteral("missions/10001.txt"), first));
        manager->searchMissionPath();
        ASSERT_TRUE(spinUntil([&] { return receivedLines() == 2; }));
        EXPECT_TRUE(received.endsWith(first + '\n'));

        QDir().mkpath(m_platform.root() + QStringLiteral("/export/10001"));
        QFile marker(m_platform.root() + QStringLiteral("/export/10001/_10001.txt"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly | QIODevice::Truncate));
        marker.write(c.marker);
        marker.close();
        ASSERT_TRUE(m_platform.writeFile(QStringLiteral("missions/10002.txt"), second));
        // Each pass of the check reads the marker, then scans and dispatches;
        // a marker that keeps the connection busy is seen again next pass.
        const QString log = HManagerLog::path(HManagerLog::Manager);
        ASSERT_TRUE(spinUntil([&] {
            receivedLines();
            return TestSupport::readFile(log).count("mission finish1: 10001 ") >= 2
                || received.endsWith(second + '\n');
        }));
        EXPECT_EQ(received.endsWith(second + '\n'), c.nextSent);
        EXPECT_EQ(manager->uncompletedMissionList().contains(10002), !c.nextSent);

        manager.reset();
        QFile::remove(log);
        QFile::remove(marker.fileName());
        QFile::remove(m_platform.platformPath() + QStringLiteral("/missions/10002.txt"));
    }
}

// Worker lines: "readyclose" takes the connection out of service and is
// answered; a line past 1 KiB is no worker's and drops the connection.
TEST_F(HExportManagerEngineTest, WorkerLines)
{
    startManager();
    const struct {
        const char *name;
        QByteArray sent;
        QByteArray answer;
        bool dropped;
    } cases[] = {
        {"retirement in two reads", "ready|close\n", "allowclose\n", false},
        {"over-long line", QByteArray(1100, 'x'), "", true},
        {"retirement, then an over-long line", "readyclose\n" + QByteArray(1100, 'x'),
         "allowclose\n", true},
        {"unknown word", "hello\n", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QLocalSocket worker;
        worker.connectToServer(HServiceSocket::workerServerName());
        QByteArray received;
        ASSERT_TRUE(spinUntil([&] { return (received += worker.readAll()) == "newsocket\n"; }));
        ASSERT_EQ(manager->pool().socketList().size(), 1);
        for (const QByteArray &part : c.sent.split('|')) {
            send(worker, part);
            QCoreApplication::processEvents();
        }
        if (c.dropped) {
            EXPECT_TRUE(spinUntil([&] { return worker.state() == QLocalSocket::UnconnectedState; }));
        }
        if (!c.answer.isEmpty()) {
            EXPECT_TRUE(spinUntil([&] { return (received += worker.readAll()).endsWith(c.answer); }));
        }
        const bool registered = !c.dropped && c.answer.isEmpty();
        EXPECT_TRUE(spinUntil([&] { return manager->pool().socketList().size() == (registered ? 1 : 0); }));
        worker.abort();
        spinUntil([&] { return manager->pool().socketList().isEmpty(); });
    }
}

TEST(HExportManagerEngineNames, MissionFileIds)
{
    const struct {
        const char *name;
        int id;
    } cases[] = {
        {"10001.txt", 10001},
        {"7.txt", 7},
        {"x.txt", 0},                 // would be id 0, the idle mark
        {"0.txt", 0},
        {"10001.txt.Ab12Cd", 0},      // a writer's temporary file
        {".txt", 0},
        {"-5.txt", 0},
        {" 12.txt", 0},
        {"10001.TXT", 0},
        {"999999999.txt", 999999999}, // the last id the library hands out
        {"1000000000.txt", 0},        // past the last id
        {"2147483647.txt", 0},
        {"1234567890.txt", 0},
        {"010001.txt", 0},            // a leading zero: no name of the library's
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HExportManagerEngine::missionFileId(QString::fromLatin1(c.name)), c.id);
    }
}
