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

#include <vector>

#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "bench/BenchMemory.h"
#include "services/common/HServiceSocket.h"
#include "services/taskwarden/HManagerLog.h"
#include "spreadsheet/model/HSanitized.h"
#include "tabulex/report/HMission.h"
#include "tests/support/ServiceTree.h"
#include "tests/support/TestSupport.h"

using TestSupport::FakeWorkerEntry;
using TestSupport::ServiceTree;
using TestSupport::fakeMission;
using TestSupport::waitUntil;

namespace {

// Generous: these tests share the machine with whole test runs.
constexpr int s_progWaitMs = 30000;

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
            s_progWaitMs);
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

    bool waitForEntries(const QString &kind, int count, int timeoutMs = s_progWaitMs) const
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

    // A file in dir to stand in for the worker program; empty when it could
    // not be written.
    static QString workerFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content,
                              QFileDevice::Permissions permissions)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return {};
        file.close();
        return QFile::setPermissions(path, permissions) ? path : QString();
    }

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
    // Each file goes once its mission was begun.
    EXPECT_TRUE(waitUntil([&] { return QDir(tree->missionsPath()).isEmpty(); }, s_progWaitMs));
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
    // The served mission's file goes once it was begun.
    const auto left = [&] { return QDir(tree->missionsPath()).entryList(QDir::Files, QDir::Name); };
    const QStringList others = {QStringLiteral("10001.txt.Ab12Cd"), QStringLiteral("x.txt")};
    EXPECT_TRUE(waitUntil([&] { return left() == QStringList(QStringLiteral("10001.txt")) + others; },
                          s_progWaitMs))
        << left().join(QLatin1Char(' ')).toStdString();

    ASSERT_TRUE(fileMission(10001, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 2));
    EXPECT_EQ(missionsBegun(), QStringList({QStringLiteral("10002"), QStringLiteral("10001")}));
    EXPECT_TRUE(waitUntil([&] { return left() == others; }, s_progWaitMs))
        << left().join(QLatin1Char(' ')).toStdString();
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
                          s_progWaitMs));
    const qint64 busy = pidOfMission(10001);
    ASSERT_EQ(::kill(pid_t(busy), SIGKILL), 0);

    const QString errorFile = tree->exportDir(10001) + QStringLiteral("/error.json");
    // The error file is written in place: wait for its text, not its name.
    ASSERT_TRUE(
        waitUntil([&] { return !TestSupport::readFile(errorFile).isEmpty(); }, s_progWaitMs));
    EXPECT_EQ(QString::fromUtf8(TestSupport::readFile(errorFile)),
              QStringLiteral("{\"ID\":119,\"Info\":\" 生成报表错误。工作进程被信号 9 结束。\"}"));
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

// Every way a worker can end in a begun mission ends that mission at once
// with 119 and how the worker ended: a signal from outside, one it raised,
// an exit status (a Java machine that took SIGTERM itself exits with 143)
// and a clean exit. The mission's time-out is far beyond the wait, so the
// error file can only come from the worker's end.
TEST_F(TaskwardenProgramTest, WorkerEndedInItsMissionEndsItAtOnceWith119AndTheReason)
{
    const struct {
        const char *name;
        const char *behaviour;
        int signalFromOutside; // sent once the mission began, 0 for none
        const char *reason;
    } cases[] = {
        {"SIGTERM", "hang", SIGTERM, "信号 15 结束"},
        {"SIGINT", "hang", SIGINT, "信号 2 结束"},
        {"SIGHUP", "hang", SIGHUP, "信号 1 结束"},
        {"SIGKILL", "hang", SIGKILL, "信号 9 结束"},
        {"signal it raised", "signal:15", 0, "信号 15 结束"},
        {"exit 143", "exit:143", 0, "状态 143"},
        {"clean exit", "exit:0", 0, "状态 0"},
    };
    makeTree();
    ASSERT_TRUE(startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("600000")}));
    int id = 10001;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a new worker: the one before was replaced.
        ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), id - 10000));
        // What the worker had written of its report when it ended.
        const QString partial = tree->exportDir(id) + QStringLiteral("/exportReport.pdf");
        ASSERT_TRUE(QDir().mkpath(tree->exportDir(id)));
        {
            QFile file(partial);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4 cut off");
        }
        ASSERT_TRUE(fileMission(id, QLatin1String(c.behaviour)));
        ASSERT_TRUE(announce());
        const QString idText = QString::number(id);
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(HMission::startMarkerPath(tree->platformPath(), idText)); },
                              s_progWaitMs));
        if (c.signalFromOutside != 0) {
            ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), id - 10000));
            ASSERT_EQ(::kill(pid_t(pidOfMission(id)), c.signalFromOutside), 0);
        }
        const QString errorFile = tree->exportDir(id) + QStringLiteral("/error.json");
        ASSERT_TRUE(waitUntil([&] { return !TestSupport::readFile(errorFile).isEmpty(); },
                              s_progWaitMs))
            << log("log_manager").toStdString();
        EXPECT_EQ(TestSupport::errorFileId(tree->exportDir(id)), 119);
        EXPECT_TRUE(QString::fromUtf8(TestSupport::readFile(errorFile)).contains(QString::fromUtf8(c.reason)))
            << TestSupport::readFile(errorFile).constData();
        EXPECT_FALSE(QFile::exists(HMission::finishMarkerPath(tree->platformPath(), idText)));
        EXPECT_FALSE(QFile::exists(partial)) << "a report cut off stays beside its 119";
        ++id;
    }
}

TEST_F(TaskwardenProgramTest, IdleWorkerCrashLeavesNoErrorFile)
{
    makeTree();
    ASSERT_TRUE(startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("20000")}));
    ASSERT_TRUE(fileMission(10001, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 1));
    const QString finish = tree->exportDir(10001) + QStringLiteral("/_10001.txt");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(finish); }, s_progWaitMs));
    // The check frees the connection within a pass; then the worker is idle.
    ASSERT_TRUE(waitUntil([&] { return log("log_manager").contains(QStringLiteral("checkExportTimer stop.")); },
                          s_progWaitMs));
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
                          s_progWaitMs));
    EXPECT_EQ(entries(QStringLiteral("argv")).size(), 2);
    // Two workers note their missions as each gets to it, so either may
    // come first: what counts is which missions began.
    QStringList begun = missionsBegun();
    begun.sort();
    EXPECT_EQ(begun, QStringList({QStringLiteral("10001"), QStringLiteral("10002")}));
    EXPECT_TRUE(log("log_manager").contains(QStringLiteral("processCount: 2\n")));
}

TEST_F(TaskwardenProgramTest, WorkerProgramThatCannotStartIsLoggedAndTheManagerServesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notAProgram = workerFile(dir, QStringLiteral("worker.txt"), "not a program\n",
                                           QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_FALSE(notAProgram.isEmpty());
    makeTree(notAProgram);
    QProcess *manager = startManager({QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("20000")});
    ASSERT_TRUE(manager);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QString errors = log("error_");
            return errors.contains(QStringLiteral("worker start failed: 0\n"))
                && errors.contains(QStringLiteral("worker start failed: 1\n"));
        },
        s_progWaitMs));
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
    ASSERT_TRUE(stranger->waitForFinished(s_progWaitMs));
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
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(server); }, s_progWaitMs));

    QLocalSocket worker;
    worker.connectToServer(server);
    ASSERT_TRUE(worker.waitForConnected(s_progWaitMs));
    EXPECT_TRUE(
        waitUntil([&] { return worker.state() == QLocalSocket::UnconnectedState; }, s_progWaitMs));
    EXPECT_EQ(worker.readAll(), QByteArray());
    EXPECT_TRUE(waitUntil([&] { return log("error_").contains(QStringLiteral("refused: uid 0\n")); },
                          s_progWaitMs));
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
    ASSERT_TRUE(manager.waitForFinished(s_progWaitMs));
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
    EXPECT_TRUE(waitUntil([&] { return tree->processesInTree().isEmpty(); }, s_progWaitMs));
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
    ASSERT_TRUE(first->waitForFinished(s_progWaitMs));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(log("log_manager").contains(QStringLiteral("displaced manager ends.\n")));
    EXPECT_TRUE(
        waitUntil([&] { return !tree->processesInTree().contains(firstWorker); }, s_progWaitMs));

    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 2));
    ASSERT_TRUE(fileMission(10001, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 1));
    EXPECT_EQ(pidOfMission(10001), entries(QStringLiteral("hello"))[1].pid);
    EXPECT_EQ(second->state(), QProcess::Running);
}

namespace {

quint64 inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// "Max open files" of /proc/<pid>/limits: soft and hard.
QStringList descriptorLimits(qint64 pid)
{
    const QString limits = QString::fromUtf8(
        TestSupport::readFile(QStringLiteral("/proc/%1/limits").arg(pid)));
    for (const QString &line : limits.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Max open files")))
            return line.mid(14).split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 2);
    }
    return {};
}

// A file of the size given without writing its bytes (a hole).
bool writeSparseMissionFile(const TestSupport::ServiceTree &tree, int id, qint64 size)
{
    const QString temporary = tree.root() + QStringLiteral("/sparse.tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return false;
    file.close();
    return QFile::rename(temporary, tree.missionsPath() + QLatin1Char('/') + QString::number(id)
                                        + QStringLiteral(".txt"));
}

} // namespace

// Each export in flight holds a web-side connection: more of them than the
// manager has descriptors make accepts fail for a while. The manager keeps
// its socket files and serves on once connections close; its soft limit is
// raised to the hard one at start.
// The sanitizers' own checks need descriptors (the check of a dynamic type
// reads memory through a pipe): in a program that has none left they
// report every virtual call as broken. This scenario runs in the plain
// build only.
TEST_F(TaskwardenProgramTest, RunningOutOfDescriptorsIsPassing)
{
    if (g_addressSanitized)
        GTEST_SKIP() << "the sanitizers cannot check a program without descriptors";
    makeTree();
    const QString manager = tree->platformPath() + QLatin1Char('/') + HServiceSocket::managerProgramName();
    {
        QProcess *raised = tree->start(QStringLiteral("/usr/bin/prlimit"),
                                       {QStringLiteral("--nofile=64:4096"), manager,
                                        QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});
        ASSERT_TRUE(raised);
        ASSERT_TRUE(waitUntil([&] { return inodeOf(tree->serverPath(HServiceSocket::webSideServerName())) != 0; },
                              s_progWaitMs));
        EXPECT_EQ(descriptorLimits(raised->processId()),
                  QStringList({QStringLiteral("4096"), QStringLiteral("4096")}));
        raised->kill();
        raised->waitForFinished(s_progWaitMs);
    }
    const quint64 deadInode = inodeOf(tree->serverPath(HServiceSocket::webSideServerName()));

    QProcess *process = tree->start(QStringLiteral("/usr/bin/prlimit"),
                                    {QStringLiteral("--nofile=64:64"), manager, QStringLiteral("0"),
                                     QStringLiteral("0"), QStringLiteral("0")});
    ASSERT_TRUE(process);
    const QString server = tree->serverPath(HServiceSocket::webSideServerName());
    ASSERT_TRUE(waitUntil(
        [&] { return inodeOf(server) != 0 && inodeOf(server) != deadInode; }, s_progWaitMs));
    const quint64 inode = inodeOf(server);

    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < 100; ++i) {
        clients.push_back(std::make_unique<QLocalSocket>());
        clients.back()->connectToServer(server);
    }
    ASSERT_TRUE(waitUntil([&] { return log("error_").contains(QStringLiteral("accept failed: ")); },
                          s_progWaitMs));
    // Displacement is checked every second: give it a few.
    TestSupport::waitUntil([] { return false; }, 3000);
    EXPECT_EQ(process->state(), QProcess::Running);
    EXPECT_EQ(inodeOf(server), inode);
    EXPECT_FALSE(log("log_manager").contains(QStringLiteral("displaced")));

    clients.clear();
    QByteArray greeting;
    EXPECT_TRUE(waitUntil([&] { return TestSupport::sendWebSideWord(*tree, "b", &greeting) && greeting == "1"; },
                          s_progWaitMs));
    EXPECT_EQ(process->state(), QProcess::Running);
}

namespace {

// Running children of pid (zombies left out).
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        if (!number)
            continue;
        // "pid (comm) state ppid ...": the name may hold blanks, not ")".
        const QByteArray stat = TestSupport::readFile(QStringLiteral("/proc/%1/stat").arg(child));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1].toLongLong() == pid)
            children << child;
    }
    return children;
}

} // namespace

// A worker program that never gets as far as its connection (here: one that
// only sleeps) ends with a manager killed while it starts; a new manager
// takes both names over from the dead one and serves.
TEST_F(TaskwardenProgramTest, WorkersBeingStartedEndWithAKilledManager)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sleeper = workerFile(dir, QStringLiteral("sleeper.sh"), "#!/bin/sh\nexec sleep 600\n",
                                       QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                           | QFileDevice::ExeOwner);
    ASSERT_FALSE(sleeper.isEmpty());
    makeTree(sleeper);
    QProcess *first = startManager({QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("20000")});
    ASSERT_TRUE(first);
    const qint64 firstPid = first->processId();
    const QString server = tree->serverPath(HServiceSocket::workerServerName());
    const quint64 firstInode = inodeOf(server);
    QList<qint64> workers;
    ASSERT_TRUE(waitUntil(
        [&] {
            workers = childrenOf(firstPid);
            return workers.size() == 2;
        },
        s_progWaitMs));
    ASSERT_EQ(::kill(pid_t(firstPid), SIGKILL), 0);
    ASSERT_TRUE(first->waitForFinished(s_progWaitMs));
    const bool gone = waitUntil(
        [&] {
            for (qint64 pid : workers) {
                const QByteArray stat = TestSupport::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
                if (!stat.isEmpty() && stat.mid(stat.lastIndexOf(')') + 2, 1) != "Z")
                    return false;
            }
            return true;
        },
        5000);
    for (qint64 pid : workers)
        ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(gone) << "a worker outlived its killed manager";

    // The dead manager's socket files are still there.
    ASSERT_EQ(inodeOf(server), firstInode);
    const QString link = tree->platformPath() + QLatin1Char('/') + HServiceSocket::workerProgramName();
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(TestSupport::fakeWorkerProgram(), link));
    QProcess *second = tree->start(HServiceSocket::managerProgramName(),
                                   {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("20000")});
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 1));
    EXPECT_NE(inodeOf(server), firstInode);
    ASSERT_TRUE(fileMission(10001, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    EXPECT_TRUE(waitForEntries(QStringLiteral("mission"), 1));
    EXPECT_EQ(second->state(), QProcess::Running);
}

namespace {

bool isElf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7f" "ELF");
}

// Output of a program run to its end; empty when it did not run.
QByteArray outputOf(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(s_progWaitMs))
        return {};
    return process.readAllStandardOutput();
}

} // namespace

// The platform folder copied elsewhere runs on its own libraries: no run
// path of its programs and libraries names the build folder, every library
// of the project resolves inside the copy, and a manager started from the
// copy serves a mission without a file of the build folder mapped.
TEST_F(TaskwardenProgramTest, CopiedPlatformFolderLoadsItsOwnLibraries)
{
    const QString built = QFileInfo(TestSupport::builtPlatformPath()).canonicalFilePath();
    const QString buildDir = QDir(built + QStringLiteral("/../../..")).canonicalPath();
    ASSERT_FALSE(buildDir.isEmpty());
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    QStringList elfFiles;
    for (const QFileInfo &info : QDir(built).entryInfoList(QDir::Files)) {
        if (info.isSymLink() || !isElf(info.filePath()))
            continue;
        const QString target = copy.filePath(info.fileName());
        ASSERT_TRUE(QFile::copy(info.filePath(), target)) << info.fileName().toStdString();
        ASSERT_TRUE(QFile::setPermissions(target, info.permissions()));
        elfFiles << target;
    }
    ASSERT_TRUE(elfFiles.contains(copy.filePath(HServiceSocket::managerProgramName())));

    const QString loader = QStringLiteral("/lib64/ld-linux-x86-64.so.2");
    for (const QString &file : elfFiles) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray dynamic = outputOf(QStringLiteral("readelf"), {QStringLiteral("-d"), file});
        ASSERT_FALSE(dynamic.isEmpty());
        for (const QByteArray &line : dynamic.split('\n')) {
            if (line.contains("RUNPATH") || line.contains("RPATH")) {
                EXPECT_FALSE(line.contains(QFile::encodeName(buildDir))) << line.constData();
                // An empty entry is the current folder, wherever that is.
                const QByteArray path = line.mid(line.indexOf('[') + 1).split(']').value(0);
                EXPECT_FALSE(path.startsWith(':') || path.endsWith(':') || path.contains("::"))
                    << line.constData();
            }
        }
        // Each library the file needs from the copied folder resolves there.
        const QByteArray listing = outputOf(loader, {QStringLiteral("--list"), file});
        for (const QByteArray &line : listing.split('\n')) {
            const QByteArray name = line.trimmed().split(' ').value(0);
            if (!name.isEmpty() && !name.startsWith('/') && QFile::exists(copy.filePath(QFile::decodeName(name)))) {
                EXPECT_TRUE(line.contains(QFile::encodeName(copy.filePath(QFile::decodeName(name)))))
                    << line.constData();
            }
            EXPECT_FALSE(line.contains(QFile::encodeName(buildDir))) << line.constData();
        }
    }

    makeTree(TestSupport::fakeWorkerProgram());
    // The tree's manager is a link to the copy: its $ORIGIN is the copy.
    const QString link = tree->platformPath() + QLatin1Char('/') + HServiceSocket::managerProgramName();
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(copy.filePath(HServiceSocket::managerProgramName()), link));
    QProcess *manager = startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("20000")});
    ASSERT_TRUE(manager);
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 1));
    ASSERT_TRUE(fileMission(10001, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(HMission::finishMarkerPath(tree->platformPath(), QStringLiteral("10001"))); },
                          s_progWaitMs));
    const QByteArray maps = TestSupport::readFile(QStringLiteral("/proc/%1/maps").arg(manager->processId()));
    ASSERT_FALSE(maps.isEmpty());
    EXPECT_FALSE(maps.contains(QFile::encodeName(buildDir + QLatin1Char('/')))) << maps.constData();
    EXPECT_TRUE(maps.contains(QFile::encodeName(copy.path() + QLatin1Char('/'))));
}

// ---- mission size ----

// A mission file longer than the limit is refused by its size alone: the
// error 3039 and a finish marker at once, the file gone, no worker
// bothered. A 3 GB file, which no read could take whole, goes the same way
// under the default limit.
TEST_F(TaskwardenProgramTest, OversizedMissionFileIsRefusedUnread)
{
    makeTree();
    ASSERT_TRUE(startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("60000")}));
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 1));
    ASSERT_TRUE(writeSparseMissionFile(*tree, 10001, qint64(3) * 1024 * 1024 * 1024));
    ASSERT_TRUE(fileMission(10002, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 1));
    EXPECT_EQ(missionsBegun(), QStringList({QStringLiteral("10002")}));
    const QString finish = HMission::finishMarkerPath(tree->platformPath(), QStringLiteral("10001"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(finish); }, s_progWaitMs));
    EXPECT_EQ(TestSupport::readFile(finish), QByteArray(" "));
    EXPECT_EQ(TestSupport::errorFileId(tree->exportDir(10001)), 3039);
    // The served mission's file goes once its mission was begun.
    EXPECT_TRUE(waitUntil([&] { return QDir(tree->missionsPath()).isEmpty(); }, s_progWaitMs));
}

// "MaxMissionFileSize" sets the limit: a file of exactly that many bytes is
// served, one byte more is refused.
TEST_F(TaskwardenProgramTest, MissionSizeLimitFromConfig)
{
    constexpr int limit = 65536;
    makeTree(TestSupport::fakeWorkerProgram(),
             QJsonObject{{QString::fromLatin1(HServiceSocket::MissionSizeKey), limit}});
    ASSERT_TRUE(startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("60000")}));
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 1));
    // Line feeds pad a record to any size; the manager drops them.
    const struct {
        int id, size;
    } files[] = {{10001, limit}, {10002, limit + 1}};
    for (const auto &f : files) {
        QByteArray text = fakeMission(*tree, f.id, QStringLiteral("run"));
        text += QByteArray(f.size - text.size(), '\n');
        ASSERT_TRUE(tree->writeMission(f.id, text));
    }
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 1));
    ASSERT_TRUE(waitUntil([&] { return TestSupport::errorFileId(tree->exportDir(10002)) != 0; },
                          s_progWaitMs));
    EXPECT_EQ(TestSupport::errorFileId(tree->exportDir(10002)), 3039);
    EXPECT_EQ(missionsBegun(), QStringList({QStringLiteral("10001")}));
    EXPECT_FALSE(QFile::exists(tree->exportDir(10001) + QStringLiteral("/error.json")));
}

// ---- refused records ----

// Records no worker would run end in the scan with 107 and their finish
// marker, in the folder of the file's id: garbage, random bytes, another
// mission's id, a link (never followed: the file it names stays, and its
// text reaches no log), an export folder outside the export root, another
// mission's export folder, too few items; an own folder that is a link
// gets nothing at all. A hundred more garbage files change nothing: the one worker stays
// and serves the good mission behind them at once.
TEST_F(TaskwardenProgramTest, RefusedRecordsEndAtOnceWith107)
{
    makeTree();
    ASSERT_TRUE(startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("600000")}));
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 1));

    const QString secret = tree->root() + QStringLiteral("/secret.txt");
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("password=hunter2\n");
    }
    QStringList items;
    HMission::decode(fakeMission(*tree, 10006, QStringLiteral("run")), items);
    QStringList outside = items;
    outside[HMission::ExportDirItem] = tree->exportPath() + QStringLiteral("/../outside");
    QStringList shortRecord = items.mid(0, 16);
    QByteArray randomBytes;
    for (int i = 0; i < 256; ++i)
        randomBytes += char((i * 167 + 13) & 0xFF);

    ASSERT_TRUE(tree->writeMission(10001, "%%%% not base64 ~~~"));
    ASSERT_TRUE(tree->writeMission(10002, randomBytes));
    ASSERT_TRUE(tree->writeMission(10003, fakeMission(*tree, 10009, QStringLiteral("run"))));
    ASSERT_TRUE(QFile::link(secret, tree->missionsPath() + QStringLiteral("/10004.txt")));
    ASSERT_TRUE(tree->writeMission(10005, HMission::encode(outside)));
    ASSERT_TRUE(tree->writeMission(10006, HMission::encode(shortRecord)));
    // Another mission's folder below the root, and an own folder that is a
    // link: neither gets anything.
    const QString victim = tree->exportDir(10400);
    const QString target = tree->root() + QStringLiteral("/target");
    ASSERT_TRUE(QDir().mkpath(victim));
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QFile::link(target, tree->exportDir(10008)));
    QStringList foreign;
    HMission::decode(fakeMission(*tree, 10007, QStringLiteral("run")), foreign);
    foreign[HMission::ExportDirItem] = victim;
    ASSERT_TRUE(tree->writeMission(10007, HMission::encode(foreign)));
    ASSERT_TRUE(tree->writeMission(10008, fakeMission(*tree, 10008, QStringLiteral("run"))));
    // Folders named like mission files: an empty one goes, a full one stays
    // and is passed over after its refusal.
    ASSERT_TRUE(QDir().mkpath(tree->missionsPath() + QStringLiteral("/10010.txt")));
    ASSERT_TRUE(QDir().mkpath(tree->missionsPath() + QStringLiteral("/10011.txt/kept")));
    // A finish marker, or a folder in its place, before the mission ran.
    for (int id : {10012, 10013}) {
        ASSERT_TRUE(QDir().mkpath(tree->exportDir(id)));
        ASSERT_TRUE(tree->writeMission(id, fakeMission(*tree, id, QStringLiteral("run"))));
    }
    {
        QFile planted(HMission::finishMarkerPath(tree->platformPath(), QStringLiteral("10012")));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("1");
    }
    ASSERT_TRUE(QDir().mkpath(HMission::finishMarkerPath(tree->platformPath(), QStringLiteral("10013"))));
    for (int id = 10101; id <= 10200; ++id)
        ASSERT_TRUE(tree->writeMission(id, "garbage"));
    ASSERT_TRUE(fileMission(10300, QStringLiteral("run")));
    ASSERT_TRUE(announce());

    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 1));
    EXPECT_EQ(missionsBegun(), QStringList({QStringLiteral("10300")}));
    QList<int> refused{10001, 10002, 10003, 10004, 10005, 10006, 10007, 10010, 10011};
    for (int id = 10101; id <= 10200; ++id)
        refused << id;
    for (int id : refused) {
        SCOPED_TRACE(id);
        const QString finish = HMission::finishMarkerPath(tree->platformPath(), QString::number(id));
        ASSERT_TRUE(
            waitUntil([&] { return !TestSupport::readFile(finish).isEmpty(); }, s_progWaitMs));
        EXPECT_EQ(TestSupport::readFile(finish), QByteArray(" "));
        EXPECT_EQ(TestSupport::errorFileId(tree->exportDir(id)), 107);
    }
    // The served mission's file goes once its mission was begun.
    const auto left = [&] {
        return QDir(tree->missionsPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    };
    EXPECT_TRUE(waitUntil([&] { return left() == QStringList(QStringLiteral("10011.txt")); },
                          s_progWaitMs))
        << left().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(TestSupport::readFile(secret), QByteArray("password=hunter2\n"));
    EXPECT_FALSE(QFile::exists(tree->root() + QStringLiteral("/outside")));
    EXPECT_FALSE(QFile::exists(tree->exportDir(10009)));
    EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    for (int id : {10012, 10013}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(TestSupport::errorFileId(tree->exportDir(id)), 107);
    }
    EXPECT_EQ(entries(QStringLiteral("argv")).size(), 1) << "no worker was killed or replaced";
    const QString errors = log("error_");
    EXPECT_TRUE(errors.contains(QStringLiteral("mission refused: 10003 ")));
    EXPECT_FALSE(errors.contains(QStringLiteral("hunter2")));
}

// ---- queue ----

// A mission filed while no manager listened is found once both servers
// listen, and one whose announce was lost on the slow timer: neither waits
// for the next announce.
TEST_F(TaskwardenProgramTest, MissionsAreFoundWithoutAnAnnounce)
{
    makeTree();
    ASSERT_TRUE(fileMission(10001, QStringLiteral("run")));
    ASSERT_TRUE(startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("20000")}));
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 1));
    const QString finish = HMission::finishMarkerPath(tree->platformPath(), QStringLiteral("10001"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(finish); }, s_progWaitMs));
    ASSERT_TRUE(fileMission(10002, QStringLiteral("run")));
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 2));
    EXPECT_EQ(missionsBegun(), QStringList({QStringLiteral("10001"), QStringLiteral("10002")}));
    EXPECT_TRUE(waitUntil([&] { return QDir(tree->missionsPath()).isEmpty(); }, s_progWaitMs));
}

// A queued mission's file stays until a worker began the mission: after a
// kill -9 of the manager the next one serves it, and the begun mission's
// file is not sent again.
TEST_F(TaskwardenProgramTest, QueuedMissionSurvivesAKilledManager)
{
    makeTree();
    QProcess *first = startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("600000")});
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 1));
    ASSERT_TRUE(fileMission(10001, QStringLiteral("hang")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 1));
    ASSERT_TRUE(fileMission(10002, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitUntil([&] { return log(HManagerLog::Manager).contains("insert: 10002"); },
                          s_progWaitMs));
    ::kill(pid_t(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(s_progWaitMs));
    EXPECT_TRUE(QFile::exists(tree->missionsPath() + QStringLiteral("/10002.txt")));

    ASSERT_TRUE(startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("600000")}));
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 2));
    EXPECT_EQ(missionsBegun(), QStringList({QStringLiteral("10001"), QStringLiteral("10002")}));
    EXPECT_TRUE(waitUntil([&] { return QDir(tree->missionsPath()).isEmpty(); }, s_progWaitMs));
}

// Queued missions wait as ids, their texts on disk: sixteen of 14 MiB
// behind a busy worker leave the manager far below their sum, and it still
// answers a web-side greeting. No host beats here, and with every test
// running at once writing and reading the files back took over half a
// minute: the manager would end for want of a heartbeat, so it checks none.
TEST_F(TaskwardenProgramTest, QueuedMissionsStayOnDisk)
{
    makeTree(TestSupport::fakeWorkerProgram(), QJsonObject{{QStringLiteral("CheckConnectInterval"), 0}});
    QProcess *manager = startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("600000")});
    ASSERT_TRUE(manager);
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 1));
    ASSERT_TRUE(fileMission(10001, QStringLiteral("hang")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 1));
    constexpr int queued = 16;
    for (int id = 10002; id < 10002 + queued; ++id) {
        QStringList items;
        ASSERT_TRUE(HMission::decode(fakeMission(*tree, id, QStringLiteral("run")), items));
        // Some 14 MiB of mission text (the items are stored encoded).
        items[HMission::ParamTextItem] = QStringLiteral("p=") + QString(5 * 1024 * 1024 + 512 * 1024, 'a');
        const QByteArray text = HMission::encode(items);
        ASSERT_GT(text.size(), 14 * 1024 * 1024 + 512 * 1024);
        ASSERT_TRUE(tree->writeMission(id, text));
    }
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitUntil(
        [&] { return log(HManagerLog::Manager).contains(QStringLiteral("insert: %1").arg(10001 + queued)); },
        s_progWaitMs));
    QByteArray greeting;
#if H_ADDRESS_SANITIZED
    // Instrumented, the manager reads and checks a queued file several
    // times slower, and the address sanitizer keeps freed blocks for a
    // while (its quarantine), so the files read one after another add up
    // in its resident set: only the plain build measures the peak.
    constexpr int greetingMs = 60000;
    constexpr bool measurePeak = false;
#else
    constexpr int greetingMs = s_progWaitMs;
    constexpr bool measurePeak = true;
#endif
    ASSERT_TRUE(TestSupport::sendWebSideWord(*tree, "a", &greeting, greetingMs));
    EXPECT_EQ(greeting, QByteArray("1"));
    if (measurePeak) {
        const double peak = BenchMemory::peakResidentBytes(manager->processId());
        ASSERT_GT(peak, 0);
        EXPECT_LT(peak, 150.0 * 1024 * 1024) << "the queue holds " << queued * 14 << " MiB of texts";
    }
    EXPECT_EQ(QDir(tree->missionsPath()).entryList(QDir::Files).size(), queued);
}

// ---- hello ----

// Connections of this user that never say hello are no workers: they get
// no mission, and the pool starts a worker of its own for it.
TEST_F(TaskwardenProgramTest, ConnectionsWithoutHelloGetNoMission)
{
    makeTree();
    ASSERT_TRUE(startManager({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("60000")}));
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < 20; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(tree->serverPath(HServiceSocket::workerServerName()));
        ASSERT_TRUE(silent.back()->waitForConnected(s_progWaitMs));
    }
    QByteArray received;
    auto allGreeted = [&] {
        received.clear();
        for (auto &socket : silent)
            received += socket->peek(1 << 20);
        return received.count("newsocket\n") == int(silent.size());
    };
    ASSERT_TRUE(waitUntil(allGreeted, s_progWaitMs));

    ASSERT_TRUE(fileMission(10001, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 1));
    EXPECT_EQ(missionsBegun(), QStringList({QStringLiteral("10001")}));
    EXPECT_EQ(pidOfMission(10001), entries(QStringLiteral("hello")).value(0).pid);
    allGreeted();
    EXPECT_EQ(received, QByteArray("newsocket\n").repeated(int(silent.size())));
}

// ---- privacy ----

// What the manager writes (its logs, a refused mission's error file and
// markers, the mission's folder) is the user's only, whatever the umask of
// whoever started it.
TEST_F(TaskwardenProgramTest, ManagerFilesAreTheUsersOnly)
{
    const mode_t saved = ::umask(022);
    makeTree();
    QProcess *manager = startManager({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("60000")});
    ::umask(saved);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 1));
    ASSERT_TRUE(tree->writeMission(10001, "garbage"));
    ASSERT_TRUE(fileMission(10002, QStringLiteral("run")));
    ASSERT_TRUE(announce());
    ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 1));
    const QString finish = HMission::finishMarkerPath(tree->platformPath(), QStringLiteral("10001"));
    ASSERT_TRUE(waitUntil([&] { return !TestSupport::readFile(finish).isEmpty(); }, s_progWaitMs));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const struct {
        QString path;
        uint mode;
    } cases[] = {
        {tree->exportDir(10001), 0700},
        {tree->exportDir(10001) + QStringLiteral("/error.json"), 0600},
        {finish, 0600},
        {HMission::startMarkerPath(tree->platformPath(), QStringLiteral("10001")), 0600},
        {tree->logsPath() + QStringLiteral("/error_") + today + QStringLiteral(".txt"), 0600},
        {tree->logsPath() + QStringLiteral("/log_manager") + today + QStringLiteral(".txt"), 0600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(TestSupport::fileMode(c.path), c.mode);
    }
}

// ---- stalled workers ----

// Two workers, one of them stopped (a starved or swapped-out process), six
// missions: the stopped one is given one of them and never begins it. That
// mission is not lost: once given up on (no start marker after 5 s) it goes
// back to the queue and the other worker runs it, and the stopped worker
// gets nothing more while it does not answer. Killed, whether before or
// after the give-up, it leaves no 119 for a mission it never began. Woken
// instead, it answers and serves again.
TEST_F(TaskwardenProgramTest, StalledWorkerLosesNoMissionAndGetsNoOther)
{
    enum Then { KilledAfterGiveUp, KilledBeforeGiveUp, Woken };
    const struct {
        const char *name;
        Then then;
    } cases[] = {
        {"killed after the give-up", KilledAfterGiveUp},
        {"killed before the give-up", KilledBeforeGiveUp},
        {"woken after the give-up", Woken},
    };
    const QList<int> ids = {20101, 20102, 20103, 20104, 20105, 20106};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        makeTree();
        ASSERT_TRUE(startManager({QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("600000")}));
        ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 2));
        const qint64 stalled = entries(QStringLiteral("hello")).value(0).pid;
        ASSERT_EQ(::kill(pid_t(stalled), SIGSTOP), 0);
        for (int id : ids)
            ASSERT_TRUE(fileMission(id, QStringLiteral("run")));
        ASSERT_TRUE(announce());
        // The healthy worker runs five; the stopped one holds the sixth.
        ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 5));
        int held = 0;
        for (int id : ids)
            held = pidOfMission(id) == 0 ? id : held;
        ASSERT_NE(held, 0);
        EXPECT_FALSE(QFile::exists(HMission::startMarkerPath(tree->platformPath(), QString::number(held))));

        if (c.then == KilledBeforeGiveUp)
            ASSERT_EQ(::kill(pid_t(stalled), SIGKILL), 0);
        // Every mission ends, run by the healthy worker, without an error.
        const auto allFinished = [&] {
            for (int id : ids) {
                if (!QFile::exists(HMission::finishMarkerPath(tree->platformPath(), QString::number(id))))
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(waitUntil(allFinished, 15000));
        // The healthy worker, or the stopped one's replacement once killed.
        EXPECT_NE(pidOfMission(held), 0);
        EXPECT_NE(pidOfMission(held), stalled);
        if (c.then == KilledBeforeGiveUp)
            EXPECT_TRUE(log(HManagerLog::Manager).contains(
                QStringLiteral("worker ended before it began mission, queued again: %1").arg(held)));
        else
            EXPECT_TRUE(log(HManagerLog::Error).contains(
                QStringLiteral("mission send failed: %1, queued again").arg(held)));

        // More missions: none goes to the stopped worker.
        ASSERT_TRUE(fileMission(20107, QStringLiteral("run")));
        ASSERT_TRUE(announce());
        ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 7));
        EXPECT_NE(pidOfMission(20107), stalled);

        if (c.then == KilledAfterGiveUp)
            ASSERT_EQ(::kill(pid_t(stalled), SIGKILL), 0);
        if (c.then != Woken) {
            // Its replacement says hello; nothing it held gets an error.
            ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 3));
        } else {
            ASSERT_EQ(::kill(pid_t(stalled), SIGCONT), 0);
            // It reads the mission (another has it: it runs nothing), then
            // answers, and is served again.
            ASSERT_TRUE(waitForEntries(QStringLiteral("hello"), 3));
            EXPECT_EQ(entries(QStringLiteral("hello")).value(2).pid, stalled);
            ASSERT_TRUE(fileMission(20108, QStringLiteral("sleep:1500")));
            ASSERT_TRUE(fileMission(20109, QStringLiteral("run")));
            ASSERT_TRUE(announce());
            ASSERT_TRUE(waitForEntries(QStringLiteral("mission"), 10));
            EXPECT_NE(pidOfMission(20108), pidOfMission(20109)) << "both workers serve";
        }
        for (int id : ids + QList<int>{20107})
            EXPECT_FALSE(QFile::exists(tree->exportDir(id) + QStringLiteral("/error.json"))) << id;
        tree.reset();
    }
}
