// The built export manager in a private tree, fed through its folders and
// sockets as the engine library feeds it. The fake workers run each
// mission by its template item (run, hang, retire...) and log their
// arguments, pids and missions, so the tests see which process got what.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

#include "services/common/HServiceSocket.h"
#include "tabulex/report/HMission.h"
#include "tests/support/ServiceTree.h"
#include "tests/support/TestSupport.h"

using TestSupport::FakeWorkerEntry;
using TestSupport::ServiceTree;
using TestSupport::fakeMission;
using TestSupport::waitUntil;

namespace {

// Generous: these tests share the machine with whole test runs.
constexpr int s_waitMs = 30000;

class TaskwardenProgramTest : public ::testing::Test
{
protected:
    void makeTree(const QString &workerProgram = TestSupport::fakeWorkerProgram(),
                  const QJsonObject &config = {})
    {
        ServiceTree::Options options;
        options.managerProgram = QStringLiteral(NORVALE_TASKWARDEN);
        options.workerProgram = workerProgram;
        options.config = config;
        tree = std::make_unique<ServiceTree>(options);
        ASSERT_TRUE(tree->isValid()) << tree->errorString().toStdString();
    }

    // Starts the manager and waits until both servers listen.
    QProcess *startManager(const QStringList &arguments)
    {
        QProcess *process = tree->start(HServiceSocket::managerProgramName(), arguments);
        if (!process)
            return nullptr;
        const bool listening = waitUntil(
            [&] {
                return QFile::exists(tree->serverPath(HServiceSocket::workerServerName()))
                    && QFile::exists(tree->serverPath(HServiceSocket::webSideServerName()));
            },
            s_waitMs);
        return listening ? process : nullptr;
    }

    QList<FakeWorkerEntry> entries(const QString &kind) const
    {
        QList<FakeWorkerEntry> out;
        for (const FakeWorkerEntry &e : TestSupport::fakeWorkerLog(*tree)) {
            if (e.kind == kind)
                out << e;
        }
        return out;
    }

    bool waitForEntries(const QString &kind, int count, int timeoutMs = s_waitMs) const
    {
        return waitUntil([&] { return entries(kind).size() >= count; }, timeoutMs);
    }

    // Mission ids in the order the workers began them.
    QStringList missionsBegun() const
    {
        QStringList ids;
        for (const FakeWorkerEntry &e : entries(QStringLiteral("mission")))
            ids << e.rest.section(QLatin1Char(' '), 0, 0);
        return ids;
    }

    qint64 pidOfMission(int id) const
    {
        for (const FakeWorkerEntry &e : entries(QStringLiteral("mission"))) {
            if (e.rest.section(QLatin1Char(' '), 0, 0) == QString::number(id))
                return e.pid;
        }
        return 0;
    }

    bool fileMission(int id, const QString &behaviour)
    {
        return tree->writeMission(id, fakeMission(*tree, id, behaviour));
    }

    bool announce() { return TestSupport::sendWebSideWord(*tree, "c"); }

    QString log(const char *kind) const
    {
        return QString::fromUtf8(TestSupport::readFile(
            tree->logsPath() + QLatin1Char('/') + QLatin1String(kind)
            + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt")));
    }

    std::unique_ptr<ServiceTree> tree;
};

bool isRoot()
{
    return ::geteuid() == 0;
}

} // namespace

TEST_F(TaskwardenProgramTest, BasePoolStartsOneWorkerPerIdAndServesInAscendingOrder)
{
    makeTree();
    ASSERT_TRUE(startManager({QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("20000")}));
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 3));
    QStringList argv;
    for (const FakeWorkerEntry &e : entries(QStringLiteral("argv")))
        argv << e.rest;
    argv.sort();
    EXPECT_EQ(argv, QStringList({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
}

// One worker: the missions go out one by one as the finish markers (" ")
// free its connection, lowest id first.
TEST_F(TaskwardenProgramTest, MissionsAreServedInAscendingIdOrder)
{
    makeTree();
    ASSERT_TRUE(startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("20000")}));
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 1));
    for (int id : {10003, 10001, 10002})
        ASSERT_TRUE(fileMission(id, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 3));
    EXPECT_EQ(missionsBegun(), QStringList({QStringLiteral("10001"), QStringLiteral("10002"),
                                            QStringLiteral("10003")}));
    EXPECT_EQ(pidOfMission(10001), pidOfMission(10003)) << "the same worker served all three";
    EXPECT_TRUE(QDir(tree->missionsPath()).isEmpty());
}

// Only whole files named <digits>.txt are missions: an empty one is still
// being written, the others are not the engine library's.
TEST_F(TaskwardenProgramTest, ScanTakesOnlyFilledMissionFiles)
{
    makeTree();
    ASSERT_TRUE(startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("20000")}));
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 1));
    const QByteArray other = fakeMission(*tree, 10009, QStringLiteral("run"));
    ASSERT_TRUE(tree->writeMissionFile(QStringLiteral("10001.txt"), QByteArray()));
    ASSERT_TRUE(tree->writeMissionFile(QStringLiteral("x.txt"), other));
    ASSERT_TRUE(tree->writeMissionFile(QStringLiteral("10001.txt.Ab12Cd"), other));
    ASSERT_TRUE(fileMission(10002, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 1));
    EXPECT_EQ(missionsBegun(), QStringList({QStringLiteral("10002")}));
    QStringList left = QDir(tree->missionsPath()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, QStringList({QStringLiteral("10001.txt"), QStringLiteral("10001.txt.Ab12Cd"),
                                 QStringLiteral("x.txt")}));

    ASSERT_TRUE(fileMission(10001, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 2));
    EXPECT_EQ(missionsBegun(), QStringList({QStringLiteral("10002"), QStringLiteral("10001")}));
    left = QDir(tree->missionsPath()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, QStringList({QStringLiteral("10001.txt.Ab12Cd"), QStringLiteral("x.txt")}));
}

// A worker that retires gets no further mission on its connection: the next
// one goes to its replacement, started with the same id.
TEST_F(TaskwardenProgramTest, RetiringWorkerIsReplacedAndGetsNoMoreMissions)
{
    makeTree();
    ASSERT_TRUE(startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("20000")}));
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 1));
    ASSERT_TRUE(fileMission(10001, QStringLiteral("retire")));
    ASSERT_TRUE(fileMission(10002, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 2));
    EXPECT_NE(pidOfMission(10001), pidOfMission(10002));
    const QList<FakeWorkerEntry> argv = entries(QStringLiteral("argv"));
    ASSERT_EQ(argv.size(), 2);
    EXPECT_EQ(argv[1].rest, QStringLiteral("0"));
    EXPECT_EQ(argv[1].pid, pidOfMission(10002));
    EXPECT_TRUE(log("log_manager").contains(QStringLiteral("receive readyclose. mission finish: 10001\n")));
    EXPECT_FALSE(QFile::exists(tree->exportDir(10001) + QStringLiteral("/error.json")));
}

TEST_F(TaskwardenProgramTest, KilledBusyWorkerLeavesError119AndIsReplaced)
{
    makeTree();
    ASSERT_TRUE(startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("20000")}));
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 1));
    ASSERT_TRUE(fileMission(10001, QStringLiteral("hang")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 1));
    // Killed once it has begun the mission, not while it is still reading it.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(HMission::startMarkerPath(tree->platformPath(), QStringLiteral("10001"))); },
                          s_waitMs));
    const qint64 busy = pidOfMission(10001);
    ASSERT_EQ(::kill(pid_t(busy), SIGKILL), 0);

    const QString errorFile = tree->exportDir(10001) + QStringLiteral("/error.json");
    // The error file is written in place: wait for its text, not its name.
    ASSERT_TRUE(waitUntil([&] { return !TestSupport::readFile(errorFile).isEmpty(); }, s_waitMs));
    EXPECT_EQ(QString::fromUtf8(TestSupport::readFile(errorFile)),
              QStringLiteral("{\"ID\":119,\"Info\":\" 生成报表错误。\"}"));
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 2));
    const QList<FakeWorkerEntry> argv = entries(QStringLiteral("argv"));
    ASSERT_EQ(argv.size(), 2);
    EXPECT_EQ(argv[1].rest, QStringLiteral("0"));
    EXPECT_NE(argv[1].pid, busy);

    ASSERT_TRUE(fileMission(10002, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 2));
    EXPECT_EQ(pidOfMission(10002), argv[1].pid);
}

TEST_F(TaskwardenProgramTest, IdleWorkerCrashLeavesNoErrorFile)
{
    makeTree();
    ASSERT_TRUE(startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("20000")}));
    ASSERT_TRUE(fileMission(10001, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 1));
    const QString finish = tree->exportDir(10001) + QStringLiteral("/_10001.txt");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(finish); }, s_waitMs));
    // The check frees the connection within a pass; then the worker is idle.
    ASSERT_TRUE(waitUntil([&] { return log("log_manager").contains(QStringLiteral("checkExportTimer stop.")); },
                          s_waitMs));
    ASSERT_EQ(::kill(pid_t(pidOfMission(10001)), SIGKILL), 0);
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 2));
    EXPECT_FALSE(QFile::exists(tree->exportDir(10001) + QStringLiteral("/error.json")));
}

// With a limit of 2, three missions that never end leave the third queued:
// the pool does not grow past the limit however often the dispatch retries.
TEST_F(TaskwardenProgramTest, GrowthStopsAtTheLimit)
{
    makeTree();
    ASSERT_TRUE(startManager({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("60000")}));
    for (int id : {10001, 10002, 10003})
        ASSERT_TRUE(fileMission(id, QStringLiteral("hang")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 2));
    // The completion check retries the dispatch every 500 ms.
    ASSERT_TRUE(waitUntil([&] { return log("log_manager").count(QStringLiteral("onNewMission:  0 10003")) >= 3; },
                          s_waitMs));
    EXPECT_EQ(entries(QStringLiteral("argv")).size(), 2);
    EXPECT_EQ(missionsBegun(), QStringList({QStringLiteral("10001"), QStringLiteral("10002")}));
    EXPECT_TRUE(log("log_manager").contains(QStringLiteral("processCount: 2\n")));
}

TEST_F(TaskwardenProgramTest, WorkerProgramThatCannotStartIsLoggedAndTheManagerServesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notAProgram = dir.filePath(QStringLiteral("worker.txt"));
    QFile file(notAProgram);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a program\n");
    file.close();
    makeTree(notAProgram);
    QProcess *manager = startManager({QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("20000")});
    ASSERT_TRUE(manager);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QString errors = log("error_");
            return errors.contains(QStringLiteral("worker start failed: 0\n"))
                && errors.contains(QStringLiteral("worker start failed: 1\n"));
        },
        s_waitMs));
    QByteArray greeting;
    EXPECT_TRUE(TestSupport::sendWebSideWord(*tree, "b", &greeting));
    EXPECT_EQ(greeting, QByteArray("1"));
    EXPECT_EQ(manager->state(), QProcess::Running);
}

TEST_F(TaskwardenProgramTest, SocketFilesAreTheUsersOnly)
{
    makeTree();
    ASSERT_TRUE(startManager({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));
    for (const QString &name : {HServiceSocket::workerServerName(), HServiceSocket::webSideServerName()}) {
        SCOPED_TRACE(name.toStdString());
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(tree->serverPath(name)).constData(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

// Root reaches any socket file, so these show the credential check itself.
TEST_F(TaskwardenProgramTest, ClientOfAnotherUserCannotTalkToTheManager)
{
    if (!isRoot())
        GTEST_SKIP() << "needs root to run a peer as another user";
    makeTree();
    ASSERT_TRUE(tree->shareWithOtherUsers());
    ASSERT_TRUE(startManager({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));
    qputenv("NORVALE_FAKE_AS_UID", "65534");
    QProcess *stranger = tree->start(TestSupport::fakeWorkerProgram(), {QStringLiteral("7")});
    qunsetenv("NORVALE_FAKE_AS_UID");
    ASSERT_TRUE(stranger);
    ASSERT_TRUE(stranger->waitForFinished(s_waitMs));
    EXPECT_TRUE(entries(QStringLiteral("hello")).isEmpty());
}

TEST_F(TaskwardenProgramTest, ManagerOfAnotherUserGreetsNoRootWorker)
{
    if (!isRoot())
        GTEST_SKIP() << "needs root to run the manager as another user";
    makeTree();
    // The other user runs its own copy: the build tree may be out of its reach.
    ASSERT_TRUE(tree->copyProgramWithLibraries(HServiceSocket::managerProgramName()))
        << tree->errorString().toStdString();
    ASSERT_TRUE(tree->shareWithOtherUsers());
    ASSERT_TRUE(QFile::setPermissions(tree->logsPath(), QFileDevice::Permissions(0x7777)));
    const QString manager = tree->platformPath() + QLatin1Char('/') + HServiceSocket::managerProgramName();
    ASSERT_TRUE(tree->start(QStringLiteral("/usr/bin/setpriv"),
                            {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                             QStringLiteral("--clear-groups"), manager, QStringLiteral("0"),
                             QStringLiteral("0"), QStringLiteral("0")}));
    const QString server = tree->serverPath(HServiceSocket::workerServerName());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(server); }, s_waitMs));

    QLocalSocket worker;
    worker.connectToServer(server);
    ASSERT_TRUE(worker.waitForConnected(s_waitMs));
    EXPECT_TRUE(waitUntil([&] { return worker.state() == QLocalSocket::UnconnectedState; }, s_waitMs));
    EXPECT_EQ(worker.readAll(), QByteArray());
    EXPECT_TRUE(waitUntil([&] { return log("error_").contains(QStringLiteral("refused: uid 0\n")); },
                          s_waitMs));
}

TEST_F(TaskwardenProgramTest, ServerThatCannotListenEndsTheManagerWithStatus1)
{
    makeTree();
    // A socket address holds about 108 bytes: this folder's names do not fit.
    const QString longTmp = tree->tmpPath() + QLatin1Char('/') + QString(120, QLatin1Char('t'));
    ASSERT_TRUE(QDir().mkpath(longTmp));
    QProcess manager;
    QProcessEnvironment env = tree->environment();
    env.insert(QStringLiteral("TMPDIR"), longTmp);
    manager.setProcessEnvironment(env);
    manager.start(tree->platformPath() + QLatin1Char('/') + HServiceSocket::managerProgramName(),
                  {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("20000")});
    ASSERT_TRUE(manager.waitForFinished(s_waitMs));
    EXPECT_EQ(manager.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(manager.exitCode(), 1);
    EXPECT_TRUE(log("error_").startsWith(QStringLiteral("listen failed: Norvale8.2 ")));
    EXPECT_TRUE(entries(QStringLiteral("argv")).isEmpty()) << "no worker was started";
}

// With the check at 1000 ms and no heartbeat the manager ends at the first
// check more than 32000 ms after start-up; its workers follow when their
// connections drop.
TEST_F(TaskwardenProgramTest, WithoutHeartbeatManagerAndWorkersEnd)
{
    makeTree();
    QElapsedTimer sinceSpawn;
    sinceSpawn.start();
    QProcess *manager = startManager({QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("20000")});
    ASSERT_TRUE(manager);
    // Measured from the listening servers, a slow start-up of the program
    // does not count against the upper bound.
    QElapsedTimer sinceListening;
    sinceListening.start();
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 2));
    ASSERT_TRUE(manager->waitForFinished(40000));
    EXPECT_EQ(manager->exitCode(), 0);
    EXPECT_GE(sinceSpawn.elapsed(), 32000);
    EXPECT_LE(sinceListening.elapsed(), 34000);
    EXPECT_TRUE(waitUntil([&] { return tree->processesInTree().isEmpty(); }, 2000));
}

// The second manager takes both names; the first, out of reach now, ends
// once it has nothing queued or out, and its worker with it.
TEST_F(TaskwardenProgramTest, DisplacedManagerEndsOnceIdle)
{
    makeTree(TestSupport::fakeWorkerProgram(), QJsonObject{{QStringLiteral("CheckConnectInterval"), 0}});
    QProcess *first = startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("20000")});
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 1));
    const qint64 firstWorker = entries(QStringLiteral("hello"))[0].pid;

    QProcess *second = tree->start(HServiceSocket::managerProgramName(),
                                   {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("20000")});
    ASSERT_TRUE(second);
    ASSERT_TRUE(first->waitForFinished(s_waitMs));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(log("log_manager").contains(QStringLiteral("displaced manager ends.\n")));
    EXPECT_TRUE(waitUntil([&] { return !tree->processesInTree().contains(firstWorker); }, s_waitMs));

    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 2));
    ASSERT_TRUE(fileMission(10001, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 1));
    EXPECT_EQ(pidOfMission(10001), entries(QStringLiteral("hello"))[1].pid);
    EXPECT_EQ(second->state(), QProcess::Running);
}
