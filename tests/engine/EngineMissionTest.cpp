// Export missions through the library: a pooled worker finishing them, the
// one-shot worker taking over when no worker picked one up, output of an
// earlier load, and a missions folder that cannot be written.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/common/HServiceSocket.h"
#include "tests/engine/EngineScenario.h"
#include "tests/support/TestSupport.h"

using EngineDriver::pollUntil;
using TestSupport::readFile;

namespace {

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QByteArray oneShotOutput(const QString &exportDir)
{
    return readFile(exportDir + QStringLiteral("/oneshot.txt"));
}

} // namespace

// A worker of the pool runs the first mission: id 10001, the worker's own
// start marker and the finish marker " ", the mission file taken by the
// manager, no one-shot run. The mission log shows the client address as
// passed, the items decoded and the user's values as "***".
TEST_F(EngineScenario, PoolWorkerFinishesMission)
{
    prepare();
    ASSERT_EQ(init(), 0);
    ASSERT_TRUE(waitForHellos(2));
    const QString user = QStringLiteral(R"([{"key":"userName","dataType":"String","value":"张三 secret"}])");
    const qint64 start = EngineDriver::nowMs();
    const int id = exportXls(QStringLiteral("run"), QStringLiteral("a+b=1 2;"), user);
    const qint64 took = EngineDriver::nowMs() - start;
    ASSERT_EQ(id, 10001);
    EXPECT_LT(took, 5150);
    const QByteArray started = readFile(startMarker(id));
    EXPECT_TRUE(started.startsWith("10001_")) << started.constData();
    EXPECT_NE(started, QByteArray("10001_0 ")) << "taken over instead of pooled";
    EXPECT_EQ(readFile(finishMarker(id)), QByteArray(" "));
    // The manager's next scan removes the file of a begun mission.
    EXPECT_TRUE(pollUntil([&] { return !QFile::exists(missionFile(id)); }, 30000));
    EXPECT_FALSE(QFile::exists(exportDir(id) + QStringLiteral("/oneshot.txt")));
    EXPECT_FALSE(QFile::exists(exportDir(id) + QStringLiteral("/error.json")));

    const QString log = QString::fromUtf8(
        readFile(tree->logsPath() + QStringLiteral("/log_missions") + today() + QStringLiteral(".txt")));
    EXPECT_TRUE(log.contains(QStringLiteral("ip addr: 10.0.0.1%3A80\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("mission ID: 10001\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("\na+b=1 2;\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"key\":\"userName\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("\"value\":\"***\"")));
    EXPECT_FALSE(log.contains(QStringLiteral("secret")));
    EXPECT_TRUE(log.contains(QStringLiteral("\n=======================\n")));
    // The export root is the workers' export folder: nothing to note.
    EXPECT_FALSE(readFile(tree->logsPath() + QStringLiteral("/log_engine") + today()
                          + QStringLiteral(".txt"))
                     .contains("export root"));
}

// With the manager gone the mission waits 5150 ms, then this host claims
// it ("<id>_0 ") and runs the one-shot worker, which gets the whole text on
// its standard input. A one-shot that crashes, or fails without an error
// file, leaves 119.
TEST_F(EngineScenario, OneShotTakesOverWhenManagerIsGone)
{
    prepare();
    ASSERT_EQ(init(), 0);
    ASSERT_TRUE(pollUntil([&] { return managers().size() == 1; }, 30000));
    ASSERT_TRUE(waitForHellos(2));
    ::kill(pid_t(managers().first().pid), SIGKILL);
    ASSERT_TRUE(pollUntil([&] { return managers().isEmpty() && workers().isEmpty(); }, 30000));

    const QString params = QStringLiteral("big=") + QString(200 * 1024, QLatin1Char('x')) + QStringLiteral(";");
    const qint64 start = EngineDriver::nowMs();
    const int id = exportXls(QStringLiteral("run"), params);
    EXPECT_GE(EngineDriver::nowMs() - start, 5150);
    ASSERT_EQ(id, 10001);
    EXPECT_FALSE(QFile::exists(missionFile(id)));
    EXPECT_EQ(readFile(startMarker(id)), QByteArray("10001_0 "));
    const QByteArray output = oneShotOutput(exportDir(id));
    EXPECT_TRUE(output.contains("items 19\n")) << output.constData();
    EXPECT_TRUE(output.contains("params " + QByteArray::number(params.toUtf8().size()) + ' '))
        << output.constData();
    EXPECT_FALSE(QFile::exists(exportDir(id) + QStringLiteral("/error.json")));

    for (const char *behaviour : {"crash", "fail"}) {
        const int failed = exportXls(QString::fromLatin1(behaviour));
        EXPECT_EQ(TestSupport::errorFileId(exportDir(failed)), 119) << behaviour;
    }
}

// Output of an earlier load stays in the export root: the first id of this
// load lies above it, and the mission gets its own output.
TEST_F(EngineScenario, StaleOutputIsNotTakenForANewMission)
{
    prepare();
    ASSERT_TRUE(QDir().mkpath(exportDir(10001)));
    QFile stale(finishMarker(10001));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(" ");
    stale.close();
    ASSERT_EQ(init(), 0);
    ASSERT_TRUE(waitForHellos(2));
    const int id = exportXls(QStringLiteral("run"));
    ASSERT_EQ(id, 10002);
    EXPECT_TRUE(readFile(startMarker(id)).startsWith("10002_"));
    EXPECT_EQ(readFile(finishMarker(id)), QByteArray(" "));
}

// Ids follow one rule in the library and the manager: a forged folder past
// it moves nothing, the last id is still served by the pool, and after it
// every call fails with its error id instead of sharing one folder.
TEST_F(EngineScenario, MissionIdsAtTheEndOfTheirRange)
{
    prepare();
    ASSERT_TRUE(QDir().mkpath(exportDir(2147483646)));
    ASSERT_TRUE(QDir().mkpath(exportDir(999999997)));
    ASSERT_EQ(init(), 0);
    ASSERT_TRUE(waitForHellos(2));
    for (const int expected : { 999999998, 999999999 }) {
        SCOPED_TRACE(expected);
        ASSERT_EQ(exportXls(QStringLiteral("run")), expected);
        const QByteArray started = readFile(startMarker(expected));
        EXPECT_TRUE(started.startsWith(QByteArray::number(expected) + '_')) << started.constData();
        EXPECT_NE(started, QByteArray::number(expected) + "_0 ") << "taken over instead of pooled";
    }
    const qint64 start = EngineDriver::nowMs();
    EXPECT_EQ(exportXls(QStringLiteral("run")), 3058);
    EXPECT_EQ(engine.compressStr("YWJj"), 3058);
    EXPECT_LT(EngineDriver::nowMs() - start, 2000);
    for (const char *name : { "1000000000", "3058", "2147483647" })
        EXPECT_FALSE(QFileInfo::exists(tree->exportPath() + QLatin1Char('/') + QLatin1String(name)))
            << name;
}

// A missions folder that cannot take the file: logged, and the one-shot
// worker runs the mission from the text in memory.
TEST_F(EngineScenario, UnwritableMissionsFolder)
{
    prepare();
    ASSERT_EQ(init(), 0);
    ASSERT_TRUE(QDir(tree->missionsPath()).removeRecursively());
    QFile blocker(tree->missionsPath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const int id = exportXls(QStringLiteral("run"));
    ASSERT_GT(id, 10000);
    const QString log = QString::fromUtf8(
        readFile(tree->logsPath() + QStringLiteral("/log_engine") + today() + QStringLiteral(".txt")));
    EXPECT_TRUE(log.contains(missionFile(id) + QStringLiteral(" write mission file failed.")))
        << log.toStdString();
    EXPECT_TRUE(oneShotOutput(exportDir(id)).contains("items 19"));
}

// A mission that outlives a 4000 ms time-out: the host gives up after about
// a second with 118 in the mission's folder; the manager kills the worker
// when the mission's own time-out passes and starts another one, and the
// next mission runs.
TEST_F(EngineScenario, StuckMissionTimesOut)
{
    prepare();
    ASSERT_EQ(init(4000), 0);
    ASSERT_TRUE(waitForHellos(2));
    const qint64 start = EngineDriver::nowMs();
    const int id = exportXls(QStringLiteral("hang"));
    const qint64 returned = EngineDriver::nowMs() - start;
    EXPECT_GE(returned, 1000);
    EXPECT_LT(returned, 3000);
    EXPECT_EQ(TestSupport::errorFileId(exportDir(id)), 118);

    qint64 hungPid = 0;
    for (const TestSupport::FakeWorkerEntry &entry : TestSupport::fakeWorkerLog(*tree))
        if (entry.kind == QLatin1String("mission") && entry.rest.startsWith(QString::number(id)))
            hungPid = entry.pid;
    ASSERT_NE(hungPid, 0);
    auto running = [&] {
        for (const EngineDriver::Process &worker : workers())
            if (worker.pid == hungPid)
                return true;
        return false;
    };
    ASSERT_TRUE(pollUntil([&] { return !running(); }, 30000)) << "the stuck worker was not killed";
    const qint64 killed = EngineDriver::nowMs() - start;
    EXPECT_GE(killed, 3800);
    EXPECT_TRUE(pollUntil([&] { return workers().size() >= 2; }, 30000)) << "no replacement";
    ASSERT_TRUE(waitForHellos(3));

    const int next = exportXls(QStringLiteral("run"));
    EXPECT_EQ(readFile(finishMarker(next)), QByteArray(" "));
    EXPECT_FALSE(QFile::exists(exportDir(next) + QStringLiteral("/error.json")));
}

// ---- mission size ----

// Arguments that make the mission text longer than "MaxMissionFileSize"
// are refused with 3039 before anything is written: no folder, no mission
// file, no id used. A mission below the limit runs as the first one.
TEST_F(EngineScenario, OversizedArgumentsAreRefusedBeforeAnythingIsWritten)
{
    Setup setup;
    setup.config.insert(QString::fromLatin1(HServiceSocket::MissionSizeKey), 65536);
    prepare(setup);
    ASSERT_EQ(init(), 0);
    ASSERT_TRUE(waitForHellos(2));
    const auto listing = [&] {
        return QDir(tree->exportPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    };
    const QStringList before = listing();
    // UTF-16 in the record: 40000 characters are 80000 bytes.
    EXPECT_EQ(exportXls(QStringLiteral("run"), QStringLiteral("big=") + QString(40000, QLatin1Char('x'))),
              3039);
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(QDir(tree->missionsPath()).isEmpty());

    const int id = exportXls(QStringLiteral("run"), QStringLiteral("small=") + QString(20000, QLatin1Char('x')));
    EXPECT_EQ(id, 10001);
    EXPECT_EQ(readFile(finishMarker(id)), QByteArray(" "));
}

// ---- privacy ----

// Mission data stays the user's only whatever the host's umask: the
// missions, logs and export folders (also when an installer made them
// open), each mission's folder, the mission file and the library's logs.
// Without a manager the mission file waits for the take-over, long enough
// to be looked at.
TEST_F(EngineScenario, MissionDataIsTheUsersOnly)
{
    Setup setup;
    setup.manager = false;
    prepare(setup);
    const QString open[] = {tree->missionsPath(), tree->logsPath(), tree->exportPath()};
    for (const QString &folder : open)
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));
    const mode_t saved = ::umask(022);
    ASSERT_EQ(init(), 0);
    int id = 0;
    std::thread exporter([&] { id = exportXls(QStringLiteral("run")); });
    const QString file = missionFile(10001);
    const bool filed = pollUntil([&] { return QFile::exists(file); }, 30000);
    const uint fileMode = TestSupport::fileMode(file);
    exporter.join();
    ::umask(saved);
    ASSERT_TRUE(filed);
    ASSERT_EQ(id, 10001);
    EXPECT_EQ(fileMode, 0600u);
    const struct {
        QString path;
        uint mode;
    } cases[] = {
        {tree->missionsPath(), 0700},
        {tree->logsPath(), 0700},
        {tree->exportPath(), 0700},
        {exportDir(id), 0700},
        {startMarker(id), 0600},
        {tree->logsPath() + QStringLiteral("/log_missions") + today() + QStringLiteral(".txt"), 0600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(TestSupport::fileMode(c.path), c.mode);
    }
}

// ---- ends and reasons ----

// A worker that dies in its mission: the manager writes 119 at once and the
// export returns then, not at the end of its time-out. Meanwhile the host's
// standard output and error get nothing, neither from the library nor from
// the manager and workers it started, which hold none of the host's
// streams (a pipe the host's caller reads would otherwise stay open), nor
// from Qt in a host that is no Qt program.
TEST_F(EngineScenario, FailedMissionEndsAtOnceAndTheHostStreamsStayQuiet)
{
    prepare();
    const QString hostFile = tree->root() + QStringLiteral("/host-streams.txt");
    TestSupport::HostStreamsToFile host(hostFile);
    ASSERT_TRUE(host.isOpen());
    // The time-out is far beyond what the end takes even on a busy machine:
    // a return before it is a return on the error file.
    const int started = init(60000);
    const bool hellos = started == 0 && waitForHellos(2);
    const qint64 start = EngineDriver::nowMs();
    const int id = hellos ? exportXls(QStringLiteral("crash")) : 0;
    const qint64 took = EngineDriver::nowMs() - start;
    // This host is no Qt program: Qt's messages go to the library's file.
    qWarning("a message of Qt in the host");
    host.restore();

    ASSERT_EQ(started, 0);
    ASSERT_TRUE(hellos);
    ASSERT_EQ(id, 10001);
    EXPECT_EQ(TestSupport::errorFileId(exportDir(id)), 119);
    EXPECT_LT(took, 60000) << "the wait went on after the error file";
    EXPECT_EQ(readFile(hostFile), QByteArray());
    EXPECT_TRUE(readFile(tree->logsPath() + QStringLiteral("/log_qt_messages.txt"))
                    .contains("a message of Qt in the host\n"));

    const auto target = [](qint64 pid, int fd) {
        return QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd)).symLinkTarget();
    };
    const QString outputLog = tree->logsPath() + QStringLiteral("/log_programs_output.txt");
    ASSERT_EQ(managers().size(), 1);
    QList<qint64> programs{managers().first().pid};
    for (const EngineDriver::Process &worker : workers())
        programs << worker.pid;
    for (qint64 pid : programs) {
        SCOPED_TRACE(pid);
        EXPECT_EQ(target(pid, 1), outputLog);
        EXPECT_EQ(target(pid, 2), outputLog);
    }
    EXPECT_EQ(target(programs.first(), 0), QStringLiteral("/dev/null"));
}

// A worker that ends in its mission by an exit (the status a Java machine
// gives SIGTERM, or a clean one) ends the call with 119 and the reason,
// not with the 118 of the whole time-out.
TEST_F(EngineScenario, WorkerThatExitsInItsMissionEndsTheCallWith119)
{
    prepare();
    ASSERT_EQ(init(60000), 0);
    ASSERT_TRUE(waitForHellos(2));
    const struct {
        const char *behaviour;
        const char *reason;
    } cases[] = {
        {"exit:143", "状态 143"},
        {"exit:0", "状态 0"},
        {"signal:15", "信号 15 结束"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.behaviour);
        const int id = exportXls(QLatin1String(c.behaviour));
        ASSERT_GT(id, 0);
        EXPECT_EQ(TestSupport::errorFileId(exportDir(id)), 119);
        EXPECT_TRUE(QString::fromUtf8(readFile(exportDir(id) + QStringLiteral("/error.json")))
                        .contains(QString::fromUtf8(c.reason)));
        // The worker that went is replaced before the next case.
        ASSERT_TRUE(waitForHellos(2 + (&c - cases) + 1, 30000));
    }
}

// The export manager's output log, made by the library in a host whose
// umask lets others read, is owner-only as every other log.
TEST_F(EngineScenario, ManagerOutputLogIsTheUsersOnly)
{
    prepare();
    const QString outputLog = tree->logsPath() + QStringLiteral("/log_programs_output.txt");
    const mode_t saved = ::umask(022);
    const int started = init();
    ::umask(saved);
    ASSERT_EQ(started, 0);
    ASSERT_TRUE(waitForHellos(2, 30000));
    EXPECT_EQ(TestSupport::fileMode(outputLog), 0600u);
}

// A FIFO put in place of that log does not hold the manager's start: its
// output goes to the null device and it serves as usual.
TEST_F(EngineScenario, ManagerStartsPastAFifoInPlaceOfItsOutputLog)
{
    prepare();
    const QString outputLog = tree->logsPath() + QStringLiteral("/log_programs_output.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(outputLog).constData(), 0600), 0);
    ASSERT_EQ(init(), 0);
    EXPECT_TRUE(waitForHellos(2, 30000)) << "the manager's start is held by the FIFO";
    const int id = exportXls(QStringLiteral("run"));
    EXPECT_EQ(id, 10001);
    EXPECT_EQ(readFile(finishMarker(id)), QByteArray(" "));
}
