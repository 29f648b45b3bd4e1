// The protocol-only peers that the service programs' tests run against
// each other in a private tree: if they drift from the protocol, every
// test built on them would be wrong the same way.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <csignal>

#include "services/common/HServiceSocket.h"
#include "tests/support/FakeManager.h"
#include "tests/support/ServiceTree.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::FakeManager;
using TestSupport::ServiceTree;

ServiceTree::Options fakeWorkerTree()
{
    ServiceTree::Options options;
    options.workerProgram = TestSupport::fakeWorkerProgram();
    return options;
}

// The fake worker's log as "kind rest" lines.
QStringList workerLog(const ServiceTree &tree)
{
    QStringList lines;
    for (const TestSupport::FakeWorkerEntry &e : TestSupport::fakeWorkerLog(tree))
        lines << e.kind + QLatin1Char(' ') + e.rest;
    return lines;
}

bool isGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) == 'Z';
}

} // namespace

// Hello, a mission with its markers, then retirement answered with
// "allowclose": the whole life of a worker connection.
TEST(ServicePeersTest, WorkerLifeAtTheFakeManager)
{
    ServiceTree tree(fakeWorkerTree());
    ASSERT_TRUE(tree.isValid()) << qPrintable(tree.errorString());
    FakeManager manager(tree);
    ASSERT_TRUE(manager.start());
    QProcess *worker = tree.start(HServiceSocket::workerProgramName(), {QStringLiteral("3")});
    ASSERT_NE(worker, nullptr);

    const QByteArray connected = manager.waitForEvent("connected 0 ");
    EXPECT_EQ(connected, "connected 0 " + QByteArray::number(worker->processId()) + ' '
                  + QByteArray::number(::geteuid()));
    EXPECT_EQ(manager.waitForEvent("line 0 "), QByteArray("line 0 newsocket:3$$$"));

    ASSERT_TRUE(manager.writeLine(0, TestSupport::fakeMission(tree, 10001, QStringLiteral("run"))));
    // The marker is appended to: the file can be there a moment before its
    // text.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return !TestSupport::readFile(tree.exportDir(10001) + QStringLiteral("/_10001.txt"))
                        .isEmpty();
        },
        10000));
    EXPECT_EQ(TestSupport::readFile(tree.exportDir(10001) + QStringLiteral("/10001.txt")),
              QByteArray("10001_1 "));
    EXPECT_EQ(TestSupport::readFile(tree.exportDir(10001) + QStringLiteral("/_10001.txt")),
              QByteArray(" "));

    ASSERT_TRUE(
        manager.writeLine(0, TestSupport::fakeMission(tree, 10002, QStringLiteral("retire"))));
    EXPECT_EQ(manager.waitForEvent("line 0 "), QByteArray("line 0 readyclose"));
    ASSERT_TRUE(worker->waitForFinished(10000));
    EXPECT_EQ(worker->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(worker->exitCode(), 0);
    EXPECT_FALSE(manager.waitForEvent("disconnected 0").isEmpty());
    EXPECT_EQ(TestSupport::readFile(tree.exportDir(10002) + QStringLiteral("/_10002.txt")),
              QByteArray("readyclose"));
    EXPECT_EQ(workerLog(tree), QStringList({"argv 3", "hello 3", "mission 10001 run",
                                            "mission 10002 retire", "exit 0"}));
}

// In one write: the greeting, a mission and "allowclose"; the fake worker
// answers, runs the mission and only then ends.
TEST(ServicePeersTest, LinesOfOneWriteAllHandledInOrder)
{
    ServiceTree tree(fakeWorkerTree());
    ASSERT_TRUE(tree.isValid());
    FakeManager manager(tree, FakeManager::Manual);
    ASSERT_TRUE(manager.start());
    QProcess *worker = tree.start(HServiceSocket::workerProgramName());
    ASSERT_NE(worker, nullptr);
    ASSERT_FALSE(manager.waitForEvent("connected 0 ").isEmpty());
    ASSERT_TRUE(manager.write(0, "newsocket\n"
                                     + TestSupport::fakeMission(tree, 10001, QStringLiteral("run"))
                                     + "\nallowclose\n"));
    ASSERT_TRUE(worker->waitForFinished(10000));
    EXPECT_EQ(manager.waitForEvent("line 0 "), QByteArray("line 0 newsocket:0$$$"));
    EXPECT_EQ(workerLog(tree), QStringList({"argv ", "hello 0", "mission 10001 run", "exit 0"}));
}

// A worker that a child of the test started (as a manager starts its
// workers) and that hangs in a mission is gone with the tree.
TEST(ServicePeersTest, TreeEndsGrandchildren)
{
    qint64 grandchild = 0;
    {
        ServiceTree tree(fakeWorkerTree());
        ASSERT_TRUE(tree.isValid());
        FakeManager manager(tree);
        ASSERT_TRUE(manager.start());
        const QString program =
            tree.platformPath() + QLatin1Char('/') + HServiceSocket::workerProgramName();
        ASSERT_NE(tree.start(QStringLiteral("/bin/sh"),
                             {QStringLiteral("-c"), QLatin1Char('"') + program + "\" 7; sleep 600"}),
                  nullptr);
        ASSERT_FALSE(manager.waitForEvent("line 0 newsocket:7").isEmpty());
        ASSERT_TRUE(manager.writeLine(0, TestSupport::fakeMission(tree, 10001, QStringLiteral("hang"))));
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return QFile::exists(tree.exportDir(10001) + QStringLiteral("/10001.txt")); },
            10000));
        const QList<qint64> inTree = tree.processesInTree();
        ASSERT_EQ(inTree.size(), 1);
        grandchild = inTree.first();
    }
    EXPECT_TRUE(TestSupport::waitUntil([&] { return isGone(grandchild); }, 5000));
}

// A manager of another user: the tree opened to it, the fake manager run as
// nobody. A worker running as root could connect (root passes the mode),
// but it sees the stranger and leaves without a hello.
TEST(ServicePeersTest, WorkerLeavesAManagerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the manager as another user";
    ServiceTree tree(fakeWorkerTree());
    ASSERT_TRUE(tree.isValid());
    ASSERT_TRUE(tree.shareWithOtherUsers());
    FakeManager manager(tree);
    qputenv("NORVALE_FAKE_AS_UID", "65534");
    const bool started = manager.start();
    qunsetenv("NORVALE_FAKE_AS_UID");
    ASSERT_TRUE(started);

    QProcess *worker = tree.start(HServiceSocket::workerProgramName(), {QStringLiteral("4")});
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(worker->waitForFinished(10000));
    EXPECT_EQ(worker->exitCode(), 0);
    EXPECT_FALSE(manager.waitForEvent("disconnected 0").isEmpty());
    EXPECT_FALSE(manager.hasEvent("line 0"));
    EXPECT_EQ(workerLog(tree), QStringList({"argv 4", "refused 65534", "exit 0"}));
}
