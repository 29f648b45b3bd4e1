// The pool's rules on fake processes: replacement, growth and which worker a
// hello belongs to.
#include <gtest/gtest.h>

#include <QLocalSocket>

#include <memory>
#include <vector>

#include "services/taskwarden/HWorkerPool.h"
#include "tests/services/taskwarden/FakeLauncher.h"
#include "tests/support/TestSupport.h"

namespace {

struct Connections {
    std::vector<std::unique_ptr<QLocalSocket>> sockets;
    // worker: the worker that says hello on the connection; none when null.
    QLocalSocket *add(HWorkerPool &pool, int mission, HProcess *worker = nullptr)
    {
        sockets.push_back(std::make_unique<QLocalSocket>());
        pool.registerConnection(sockets.back().get());
        pool.setMission(sockets.back().get(), mission);
        if (worker)
            pool.linkHello(sockets.back().get(), worker->pid());
        return sockets.back().get();
    }
};

} // namespace

// A worker that ends is not replaced only while more than two connections
// are idle and the pool, without it, is still at its base size.
TEST(HWorkerPoolTest, ReplacementOfAnEndedWorker)
{
    const struct {
        const char *name;
        int processCount, workers, idle, busy;
        bool replaced;
    } cases[] = {
        {"3 idle, at base size", 3, 4, 3, 1, false},
        {"2 idle, at base size", 3, 4, 2, 2, true},
        {"3 idle, below base size", 3, 3, 3, 0, true},
        {"no connection yet", 2, 2, 0, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeLauncher launcher;
        HWorkerPool pool(launcher, QStringLiteral("worker"), c.processCount, 10);
        for (int id = 0; id < c.workers; ++id)
            pool.startWorker(id);
        // Each connection is a worker's, the idle ones of the first workers:
        // the ended (last) worker serves a mission whenever one is busy.
        const QList<HProcess *> workers = pool.missionProcesses().keys();
        Connections connections;
        for (int i = 0; i < c.idle; ++i)
            connections.add(pool, 0, workers.at(i));
        for (int i = 0; i < c.busy; ++i)
            connections.add(pool, 10001 + i, workers.at(c.idle + i));
        HProcess *last = pool.missionProcesses().lastKey();
        const int lastId = last->id();
        const HWorkerPool::Ended ended = pool.workerEnded(last);
        EXPECT_EQ(ended.id, lastId);
        EXPECT_EQ(ended.replace, c.replaced);
        EXPECT_EQ(pool.missionProcesses().size(), c.workers - 1);
    }
}

// Ids repeat once a worker was not replaced; the kernel's pid of the peer,
// not the id the worker names, ties a connection to its process, so a crash
// blames the mission of the connection that process really used.
TEST(HWorkerPoolTest, HelloLinksTheProcessOfThePeerNotTheFirstWithTheId)
{
    FakeLauncher launcher;
    HWorkerPool pool(launcher, QStringLiteral("worker"), 0, 10);
    HProcess *first = pool.startWorker(1);
    HProcess *second = pool.startWorker(1);
    ASSERT_EQ(launcher.starts, QStringList({QStringLiteral("1"), QStringLiteral("1")}));
    Connections connections;
    QLocalSocket *a = connections.add(pool, 10001);
    QLocalSocket *b = connections.add(pool, 10002);

    EXPECT_EQ(pool.linkHello(a, second->pid()), second);
    EXPECT_EQ(pool.linkHello(b, first->pid()), first);
    QLocalSocket *stranger = connections.add(pool, 0);
    EXPECT_EQ(pool.linkHello(stranger, 4242), nullptr) << "a process not started here";
    EXPECT_EQ(pool.linkHello(stranger, 0), nullptr) << "an unstarted process has pid 0";
    EXPECT_EQ(pool.workerOf(a), second);
    EXPECT_EQ(pool.workerOf(b), first);

    EXPECT_EQ(pool.workerEnded(second).missionWithoutFinish, 10001);
    // An exit of status 0 in a mission is a death in it as much as a signal.
    const HWorkerPool::Ended normal = pool.workerEnded(first);
    EXPECT_EQ(normal.missionWithoutFinish, 10002) << "a normal end";
    EXPECT_EQ(normal.mission, 10002) << "still named, for a mission it never began";
}

// A connection held out after a mission its worker did not take is no
// idle connection until the worker answers; dropping it forgets it.
TEST(HWorkerPoolTest, HeldOutConnectionIsNotIdleUntilItAnswers)
{
    FakeLauncher launcher;
    HWorkerPool pool(launcher, QStringLiteral("worker"), 1, 1);
    pool.startBasePool();
    HProcess *worker = pool.missionProcesses().firstKey();
    Connections connections;
    QLocalSocket *socket = connections.add(pool, 10001);
    ASSERT_EQ(pool.linkHello(socket, worker->pid()), worker);
    pool.holdOut(socket);
    EXPECT_EQ(pool.missionOf(socket), 0);
    EXPECT_TRUE(pool.isHeldOut(socket));
    EXPECT_EQ(pool.idleCount(), 0);
    pool.answered(socket);
    EXPECT_EQ(pool.idleCount(), 1);
    pool.holdOut(socket);
    pool.dropConnection(socket);
    EXPECT_FALSE(pool.isHeldOut(socket));
    EXPECT_EQ(pool.workerEnded(worker).mission, 0) << "nothing held when it went";
}

TEST(HWorkerPoolTest, RetiredOrClosedConnectionLeavesServiceAndItsWorker)
{
    FakeLauncher launcher;
    HWorkerPool pool(launcher, QStringLiteral("worker"), 1, 1);
    pool.startBasePool();
    HProcess *worker = pool.missionProcesses().firstKey();
    Connections connections;
    QLocalSocket *socket = connections.add(pool, 10005);
    ASSERT_EQ(pool.linkHello(socket, worker->pid()), worker);

    EXPECT_EQ(pool.dropConnection(socket), 10005);
    EXPECT_FALSE(pool.isRegistered(socket));
    EXPECT_EQ(pool.workerOf(socket), nullptr);
    EXPECT_EQ(pool.dropConnection(socket), -1) << "dropped twice";
    // A killed worker's connection closes before its end is reported: the
    // crash still names the mission the connection held.
    EXPECT_EQ(pool.workerEnded(worker).missionWithoutFinish, 10005);
}

// Growth after a send needs few idle connections; both kinds stop at the
// limit, and a new worker takes the pool size as its id.
TEST(HWorkerPoolTest, Growth)
{
    const struct {
        const char *name;
        int workers, max, idle;
        bool afterSend;
        const char *started;
        bool hello = true; // the idle connections are workers that said hello
    } cases[] = {
        {"nothing free", 2, 5, 0, false, "2"},
        {"nothing free, at the limit", 5, 5, 0, false, nullptr},
        {"sent, 2 idle", 2, 5, 2, true, "2"},
        {"sent, 3 idle", 3, 5, 3, true, nullptr},
        {"sent, at the limit", 5, 5, 0, true, nullptr},
        {"no limit", 0, 0, 0, false, nullptr},
        // A connection that never said hello takes no mission: it is no
        // idle worker.
        {"sent, 3 idle without hello", 3, 5, 3, true, "3", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeLauncher launcher;
        HWorkerPool pool(launcher, QStringLiteral("worker"), 0, c.max);
        for (int id = 0; id < c.workers; ++id)
            pool.startWorker(id);
        const QList<HProcess *> workers = pool.missionProcesses().keys();
        Connections connections;
        for (int i = 0; i < c.idle; ++i)
            connections.add(pool, 0, c.hello ? workers.at(i) : nullptr);
        launcher.starts.clear();
        HProcess *grown = pool.grow(c.afterSend);
        EXPECT_EQ(grown != nullptr, c.started != nullptr);
        EXPECT_EQ(launcher.starts,
                  c.started ? QStringList({QString::fromLatin1(c.started)}) : QStringList());
    }
}
