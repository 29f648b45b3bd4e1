// Many host threads at once, only-sync mode and the heartbeat that keeps
// the manager alive.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

#include "tests/engine/EngineScenario.h"
#include "tests/support/TestSupport.h"

using EngineDriver::pollUntil;
using TestSupport::readFile;

// 16 threads x 25 exports: distinct ids, each mission run exactly once (one
// start-marker entry), every one with output and none with an error; the
// pool never passes its limit of 4 and workers that retire are replaced.
TEST_F(EngineScenario, SixteenThreadsOfExports)
{
    prepare();
    ASSERT_EQ(init(60000), 0);
    ASSERT_TRUE(waitForHellos(2));
    constexpr int Threads = 16;
    constexpr int PerThread = 25;
    std::vector<std::vector<int>> ids(Threads);
    std::atomic<int> running{Threads};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i)
                ids[size_t(t)].push_back(
                    exportXls((t * PerThread + i) % 20 == 7 ? QStringLiteral("retire")
                                                            : QStringLiteral("run")));
            --running;
        });
    }
    int mostWorkers = 0;
    pollUntil(
        [&] {
            mostWorkers = qMax(mostWorkers, int(workers().size()));
            return running == 0;
        },
        600000);
    for (std::thread &thread : threads)
        thread.join();

    EXPECT_LE(mostWorkers, 4);
    QSet<int> distinct;
    for (const std::vector<int> &list : ids)
        for (int id : list)
            distinct.insert(id);
    ASSERT_EQ(distinct.size(), Threads * PerThread);
    const QRegularExpression oneEntry(QStringLiteral("^\\d+_\\d+ $"));
    int oneShots = 0;
    for (int id : distinct) {
        const QByteArray started = readFile(startMarker(id));
        EXPECT_TRUE(oneEntry.match(QString::fromLatin1(started)).hasMatch()) << id << " " << started.constData();
        EXPECT_TRUE(started.startsWith(QByteArray::number(id) + '_')) << id;
        const bool byOneShot = started.endsWith("_0 ");
        oneShots += byOneShot ? 1 : 0;
        EXPECT_TRUE(byOneShot ? QFile::exists(exportDir(id) + QStringLiteral("/oneshot.txt"))
                              : QFile::exists(finishMarker(id)))
            << id;
        EXPECT_FALSE(QFile::exists(exportDir(id) + QStringLiteral("/error.json"))) << id;
    }
    int retired = 0;
    QSet<qint64> helloPids;
    for (const TestSupport::FakeWorkerEntry &entry : TestSupport::fakeWorkerLog(*tree)) {
        if (entry.kind == QLatin1String("hello"))
            helloPids.insert(entry.pid);
        if (entry.kind == QLatin1String("mission") && entry.rest.endsWith(QLatin1String("retire")))
            ++retired;
    }
    EXPECT_GT(retired, 0);
    // Each retired worker left room for a new one.
    EXPECT_GT(helloPids.size(), 2);
    EXPECT_GE(workers().size(), 2);
    std::printf("one-shot take-overs: %d of %d\n", oneShots, Threads * PerThread);
}

// Only-sync mode: no "c" to the manager's server, and the one-shot runs of
// three threads follow one another.
TEST_F(EngineScenario, OnlySyncRunsOneShotsOneAtATime)
{
    Setup setup;
    setup.manager = false;
    setup.config.insert(QStringLiteral("OSP"), true);
    prepare(setup);
    // The web-side server, played here; it keeps every byte it is sent.
    // (The application object exists only after start-up: the server is
    // made afterwards, and start-up's probe finds nobody.)
    ASSERT_EQ(init(), 0);
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(server.listen(tree->serverPath(QStringLiteral("Norvale_tomcat8.2"))));
    QByteArray received;
    int connections = 0;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            ++connections;
            QObject::connect(socket, &QLocalSocket::readyRead,
                             [&received, socket] { received += socket->readAll(); });
        }
    });

    std::atomic<int> running{3};
    std::vector<int> ids(3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            ids[size_t(t)] = exportXls(QStringLiteral("sleep:300"));
            --running;
        });
    pollUntil([&] { return running == 0; }, 60000);
    for (std::thread &thread : threads)
        thread.join();
    QCoreApplication::processEvents();

    EXPECT_EQ(connections, 3);
    EXPECT_FALSE(received.contains('c')) << received.constData();
    // start/end lines of the fake one-shot: never two runs at once.
    const QList<QByteArray> lines = readFile(platform() + QStringLiteral("/logs/fake_oneshot.txt")).split('\n');
    int open = 0;
    int starts = 0;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(1) == "start") {
            ++starts;
            EXPECT_EQ(++open, 1) << "two one-shot runs at once";
        } else if (words.value(1) == "end") {
            --open;
        }
    }
    EXPECT_EQ(starts, 3);
    for (int id : ids) {
        EXPECT_TRUE(readFile(exportDir(id) + QStringLiteral("/oneshot.txt")).contains("items 19")) << id;
        EXPECT_FALSE(QFile::exists(missionFile(id))) << id;
    }
}

// The child host: starts the engine in the tree the parent names, lives 20 s
// and ends. Run only by the heartbeat scenario.
TEST_F(EngineScenario, DISABLED_HeartbeatChildHost)
{
    QString error;
    ASSERT_TRUE(engine.load(&error));
    const QByteArray platform = qgetenv("NORVALE_CHILD_PLATFORM");
    const QByteArray exportRoot = qgetenv("NORVALE_CHILD_EXPORT");
    ASSERT_FALSE(platform.isEmpty());
    ASSERT_EQ(engine.init(EngineDriver::formEncode(QFile::decodeName(platform)).constData(),
                          EngineDriver::formEncode(QFile::decodeName(exportRoot)).constData(), "",
                          "", "", 20000),
              0);
    QThread::sleep(20);
    std::fflush(stdout);
    ::_exit(0);
}

// The heartbeat: a host that started the engine and ended 20 s later kept
// its manager alive past the manager's 32 s check; once the heartbeats
// stop, the manager and its workers end.
TEST_F(EngineScenario, ManagerEndsAfterItsHostStopsBeating)
{
    prepare();
    // The child runs this program again, with the child host's scenario.
    ::setenv("NORVALE_CHILD_PLATFORM", QFile::encodeName(platform()).constData(), 1);
    ::setenv("NORVALE_CHILD_EXPORT", QFile::encodeName(tree->exportPath()).constData(), 1);
    char program[] = NORVALE_ENGINE_DRIVER;
    char all[] = "--gtest_also_run_disabled_tests";
    char filter[] = "--gtest_filter=EngineScenario.DISABLED_HeartbeatChildHost";
    char *argv[] = {program, all, filter, nullptr};
    const qint64 start = EngineDriver::nowMs();
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);
    ASSERT_TRUE(pollUntil([&] { return managers().size() == 1; }, 30000));
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GE(EngineDriver::nowMs() - start, 20000);

    QThread::msleep(ulong(qMax<qint64>(0, 40000 - (EngineDriver::nowMs() - start))));
    EXPECT_EQ(managers().size(), 1) << "the manager ended before 40 s";
    const bool gone = pollUntil([&] { return managers().isEmpty() && workers().isEmpty(); },
                                int(qMax<qint64>(0, 52000 - (EngineDriver::nowMs() - start))));
    EXPECT_TRUE(gone) << "manager or workers still there at 52 s";
}
