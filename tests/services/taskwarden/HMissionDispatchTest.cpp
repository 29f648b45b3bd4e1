// Missions after they were sent, with the manager in this process and a
// connection of this test in the worker's place: a send that no worker
// began is queued again while its connection waits for an answer, the bounded record of send times, and the
// mission time-out that kills the worker serving it. The clock is the
// test's; the mission timers are real and short.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

#include "services/common/HServiceSocket.h"
#include "services/taskwarden/HExportManagerEngine.h"
#include "services/taskwarden/HManagerLog.h"
#include "tabulex/report/HMission.h"
#include "tests/services/taskwarden/FakeLauncher.h"
#include "tests/support/ServiceTree.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::errorFileId;
using TestSupport::readFile;

template <typename F>
bool runUntil(F done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs the event loop for ms whatever happens.
void spinFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Starts a real, idle child for every worker and gives it this process's
// pid, so the connection this test opens counts as that worker's: a kill
// then ends a real process, and the pool sees its end.
class SleepingLauncher : public HProcessLauncher
{
public:
    void launch(HProcess &process, const QString &, const QStringList &arguments) override
    {
        starts << arguments.join(QLatin1Char(' '));
        process.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
        process.waitForStarted(5000);
        process.setPid(QCoreApplication::applicationPid());
        processes << QPointer<HProcess>(&process);
    }

    void killAll()
    {
        for (const QPointer<HProcess> &process : processes) {
            if (process && process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QStringList starts;
    QList<QPointer<HProcess>> processes;
};

class HMissionDispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        ASSERT_TRUE(m_platform.isValid());
        m_savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        ASSERT_TRUE(QDir().mkpath(m_platform.platformPath() + QStringLiteral("/missions")));
        ASSERT_TRUE(QDir().mkpath(m_platform.platformPath() + QStringLiteral("/logs")));
    }

    void TearDown() override
    {
        sleeping.killAll();
        worker.reset();
        manager.reset();
        qputenv("TMPDIR", m_savedTmp);
    }

    void startManager(HProcessLauncher &launcher, int processCount, int processTimeout)
    {
        // The fake workers get this process's pid: the connection this test
        // opens is theirs, and only a linked connection takes missions.
        fakes.nextPid = QCoreApplication::applicationPid();
        manager = std::make_unique<HExportManagerEngine>(processCount, processCount,
                                                         processTimeout, launcher, clock);
        manager->setExitHandler([](int) {});
        QCoreApplication::processEvents();
    }

    // This test's connection on the worker side, greeted; with hello it
    // says hello as worker 0 and waits until the manager linked it.
    void connectWorker(bool hello)
    {
        worker = std::make_unique<QLocalSocket>();
        worker->connectToServer(HServiceSocket::workerServerName());
        ASSERT_TRUE(runUntil([&] { return received().contains("newsocket\n"); }));
        if (hello) {
            worker->write(HServiceSocket::helloLine(0) + '\n');
            worker->flush();
            ASSERT_TRUE(runUntil([&] {
                for (QLocalSocket *linked : manager->pool().missionProcesses()) {
                    if (linked)
                        return true;
                }
                return false;
            }));
        }
    }

    QByteArray received()
    {
        m_received += worker->readAll();
        return m_received;
    }

    QByteArray missionLine(int id) const
    {
        return TestSupport::missionRecord(m_platform.root() + QStringLiteral("/export"), id,
                                          QStringLiteral("M") + QString::number(id))
            + '\n';
    }

    void fileMission(int id)
    {
        ASSERT_TRUE(m_platform.writeFile(QStringLiteral("missions/%1.txt").arg(id),
                                         missionLine(id).chopped(1)));
    }

    // Files the mission and waits until this connection got it.
    void sendMission(int id)
    {
        fileMission(id);
        manager->searchMissionPath();
        const QByteArray line = missionLine(id);
        ASSERT_TRUE(runUntil([&] { return received().endsWith(line); }));
    }

    int missionOfWorker() const
    {
        const auto &sockets = manager->pool().socketList();
        return sockets.isEmpty() ? -1 : sockets.first();
    }

    QString exportDir(int id) const
    {
        return m_platform.root() + QStringLiteral("/export/") + QString::number(id);
    }

    void writeMarker(const QString &path, const QByteArray &content)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QTemporaryDir m_tmp;
    QByteArray m_savedTmp;
    TestSupport::PlatformDir m_platform;
    FakeLauncher fakes;
    SleepingLauncher sleeping;
    FakeClock clock;
    std::unique_ptr<HExportManagerEngine> manager;
    std::unique_ptr<QLocalSocket> worker;
    QByteArray m_received;
};

} // namespace

// A sent mission without a start marker more than 5000 ms after its send
// is given up on at the next dispatch: it goes back to the queue and its
// connection is asked for a hello and gets nothing (neither the next
// mission nor the same one) until the hello comes; then the lowest id, the
// given-up mission, goes out again. A start marker of anyone (the engine's
// claim among them) keeps the connection busy.
TEST_F(HMissionDispatchTest, SendWithoutStartMarkerIsQueuedAgain)
{
    const struct {
        const char *name;
        qint64 elapsedMs;
        QByteArray startMarker; // empty: none
        bool givenUp;
    } cases[] = {
        {"5000 ms is still in time", 5000, QByteArray(), false},
        {"5001 ms without a marker", 5001, QByteArray(), true},
        {"the worker began it", 60000, "10001_1 ", false},
        {"the engine took it over", 60000, "10001_0 ", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_received.clear();
        QDir(m_platform.root() + QStringLiteral("/export")).removeRecursively();
        QFile::remove(HManagerLog::path(HManagerLog::Error));
        startManager(fakes, 1, 600000);
        connectWorker(true);
        sendMission(10001);
        EXPECT_EQ(manager->missionSendTimes().value(10001), clock.time);
        if (!c.startMarker.isEmpty())
            writeMarker(HMission::startMarkerPath(g_platformPath, QStringLiteral("10001")),
                        c.startMarker);

        clock.time = clock.time.addMSecs(c.elapsedMs);
        fileMission(10002);
        manager->searchMissionPath();
        spinFor(100);
        EXPECT_FALSE(received().endsWith(missionLine(10002)));
        EXPECT_EQ(received().endsWith(missionLine(10001) + "newsocket\n"), c.givenUp);
        EXPECT_EQ(missionOfWorker(), c.givenUp ? 0 : 10001);
        EXPECT_TRUE(manager->uncompletedMissionList().contains(10002));
        EXPECT_EQ(manager->uncompletedMissionList().contains(10001), c.givenUp);
        EXPECT_EQ(readFile(HManagerLog::path(HManagerLog::Error)).contains("mission send failed: 10001"),
                  c.givenUp);
        EXPECT_EQ(received().count(missionLine(10001)), 1);
        if (c.givenUp) {
            // The answer puts the connection back in service.
            worker->write(HServiceSocket::helloLine(0) + '\n');
            worker->flush();
            EXPECT_TRUE(runUntil([&] { return received().endsWith(missionLine(10001)); }));
            EXPECT_EQ(missionOfWorker(), 10001);
        }

        worker.reset();
        manager.reset();
        QDir(m_platform.platformPath() + QStringLiteral("/missions")).removeRecursively();
        QDir().mkpath(m_platform.platformPath() + QStringLiteral("/missions"));
    }
}

// At most 2001 send times: from the 2002nd send on, the lowest id goes
// before the new one is stored. Each dispatch gives up the mission on the
// one connection (its file is gone by then, as if the engine took it over,
// so it is not queued again); the connection's answer to the manager's
// "newsocket" brings the next queued mission over it.
TEST_F(HMissionDispatchTest, SendTimesKeepTheNewest2001)
{
    startManager(fakes, 1, 600000);
    connectWorker(true);
    constexpr int sends = 2003;
    for (int i = 0; i < sends; ++i)
        fileMission(20001 + i);
    manager->searchMissionPath();
    ASSERT_TRUE(runUntil([&] { return manager->missionSendTimes().size() == 1; }));

    const QString missions = m_platform.platformPath() + QStringLiteral("/missions/");
    const QDateTime first = clock.time;
    for (int sent = 1; sent < sends; ++sent) {
        ASSERT_TRUE(QFile::remove(missions + QString::number(20001 + sent - 1) + QStringLiteral(".txt")));
        clock.time = clock.time.addMSecs(5001);
        manager->onNewMission();
        EXPECT_EQ(missionOfWorker(), 0);
        worker->write(HServiceSocket::helloLine(0) + '\n');
        worker->flush();
        // Takes the lines off the kernel's buffer: unread, a few hundred
        // short writes fill it and the next write waits.
        ASSERT_TRUE(runUntil([&] {
            received();
            return missionOfWorker() == 20001 + sent;
        }));
        if (sent + 1 == 2001) {
            EXPECT_EQ(manager->missionSendTimes().size(), 2001);
            EXPECT_EQ(manager->missionSendTimes().firstKey(), 20001);
        }
    }
    const QMap<int, QDateTime> &times = manager->missionSendTimes();
    EXPECT_EQ(times.size(), 2001);
    EXPECT_EQ(times.firstKey(), 20003);
    EXPECT_EQ(times.lastKey(), 20001 + sends - 1);
    EXPECT_EQ(times.last(), first.addMSecs(qint64(5001) * (sends - 1)));
}

// The mission timer kills the worker still serving the mission when it
// runs out; the pool then writes 119 when the mission was begun (its start
// marker is there) and has no finish marker, puts a mission never begun
// back in the queue without an error, and starts a replacement. A timer the completion check discarded, or one
// whose connection retired first, kills nothing. A mission the engine took
// over (its claim holds the start marker) is given up by the check: the
// connection is free, no timer kills the worker and no 119 lands in the
// folder the one-shot run writes; a worker's own start marker keeps both.
TEST_F(HMissionDispatchTest, MissionTimeoutKillsTheServingWorker)
{
    enum Before { Nothing, NotBegun, FinishMarker, FinishMarkerChecked, Retired,
                  TakenOverChecked, StartedChecked };
    const struct {
        const char *name;
        Before before;
        bool killed;
        int error;
    } cases[] = {
        {"still running", Nothing, true, 119},
        {"never begun: queued again, no error", NotBegun, true, 0},
        {"finished, not yet checked", FinishMarker, true, 0},
        {"finished and checked", FinishMarkerChecked, false, 0},
        {"retired before the check", Retired, false, 0},
        {"taken over by the engine, checked", TakenOverChecked, false, 0},
        {"begun by the worker, checked", StartedChecked, true, 119},
    };
    constexpr int timeoutMs = 300;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_received.clear();
        QDir(m_platform.root() + QStringLiteral("/export")).removeRecursively();
        sleeping.starts.clear();
        startManager(sleeping, 1, timeoutMs);
        ASSERT_EQ(sleeping.starts, QStringList({QStringLiteral("0")}));
        QPointer<HProcess> first = sleeping.processes.last();
        connectWorker(true);
        sendMission(10001);
        EXPECT_EQ(manager->missionTimerIds(), QList<int>({10001}));

        const QString finish = HMission::finishMarkerPath(g_platformPath, QStringLiteral("10001"));
        const QString start = HMission::startMarkerPath(g_platformPath, QStringLiteral("10001"));
        // The worker's own claim, unless the case makes another.
        if (c.before != NotBegun && c.before != TakenOverChecked && c.before != StartedChecked)
            writeMarker(start, "10001_1 ");
        switch (c.before) {
        case Nothing:
        case NotBegun:
            break;
        case FinishMarker:
            writeMarker(finish, " ");
            break;
        case FinishMarkerChecked:
            writeMarker(finish, " ");
            manager->onCheckExportTimeout();
            EXPECT_TRUE(manager->missionTimerIds().isEmpty());
            break;
        case Retired:
            // As a worker retires: the finish marker first, then the word.
            writeMarker(finish, "readyclose");
            worker->write("readyclose\n");
            worker->flush();
            ASSERT_TRUE(runUntil([&] { return received().endsWith("allowclose\n"); }));
            break;
        case TakenOverChecked:
        case StartedChecked: {
            const bool engine = c.before == TakenOverChecked;
            writeMarker(HMission::startMarkerPath(g_platformPath, QStringLiteral("10001")),
                        engine ? "10001_0 " : "10001_1 ");
            manager->onCheckExportTimeout();
            EXPECT_EQ(manager->missionTimerIds().isEmpty(), engine);
            EXPECT_EQ(missionOfWorker(), engine ? 0 : 10001);
            break;
        }
        }

        if (c.killed) {
            ASSERT_TRUE(runUntil([&] { return sleeping.starts.size() == 2; }, 10000));
            EXPECT_TRUE(!first || first->state() == QProcess::NotRunning);
            EXPECT_EQ(sleeping.starts, QStringList({QStringLiteral("0"), QStringLiteral("0")}));
        } else {
            spinFor(timeoutMs + 400);
            ASSERT_TRUE(first);
            EXPECT_NE(first->state(), QProcess::NotRunning);
            EXPECT_EQ(sleeping.starts.size(), 1);
        }
        if (c.before == NotBegun)
            EXPECT_TRUE(runUntil([&] { return manager->uncompletedMissionList().contains(10001)
                                           || received().count(missionLine(10001)) == 2; }));
        else
            EXPECT_TRUE(runUntil([&] { return manager->missionTimerIds().isEmpty(); }));
        EXPECT_EQ(errorFileId(exportDir(10001)), c.error);

        sleeping.killAll();
        worker.reset();
        manager.reset();
    }
}

// A worker that reads its mission late: the dispatch does not wait for it,
// and the slow write is logged by id, size, digest and wait, never with
// the record (which holds the user's information).
TEST_F(HMissionDispatchTest, SlowWriteIsLoggedWithoutTheRecord)
{
    startManager(fakes, 1, 600000);
    connectWorker(true);
    // The worker takes no more than this until the test reads.
    worker->setReadBufferSize(64 * 1024);
    QStringList items;
    ASSERT_TRUE(HMission::decode(missionLine(10001).chopped(1), items));
    items[HMission::UserInfoItem] = QStringLiteral(R"([{"key":"u","value":"secret-of-the-user"}])");
    items[HMission::ParamTextItem] = QStringLiteral("p=") + QString(2 * 1024 * 1024, 'a');
    const QByteArray record = HMission::encode(items);
    ASSERT_TRUE(m_platform.writeFile(QStringLiteral("missions/10001.txt"), record));

    manager->searchMissionPath();
    manager->onNewMission();
    EXPECT_EQ(missionOfWorker(), 10001);
    spinFor(int(HExportManagerEngine::SlowWriteMs) + 200);
    ASSERT_TRUE(runUntil([&] { return received().endsWith(record + '\n'); }, 60000));
    const QString logPath = HManagerLog::path(HManagerLog::WriteStream);
    ASSERT_TRUE(runUntil([&] { return QFile::exists(logPath); }));
    const QByteArray logged = readFile(logPath);
    EXPECT_FALSE(logged.contains("secret-of-the-user"));
    EXPECT_FALSE(logged.contains("aaaaaaaa"));
    EXPECT_TRUE(logged.startsWith("10001 ")) << logged.left(200).constData();
    EXPECT_TRUE(logged.contains(QByteArray::number(record.size()) + " bytes")) << logged.constData();
    EXPECT_TRUE(logged.contains(" waited ")) << logged.constData();
}

// A worker whose "readyclose" is on its way when a mission is written to it
// (it finished the last one with " " but passed its cell limit): waiting
// for the write reads the word. The mission is recorded on the live
// connection before the word is handled, so its time-out still kills the
// worker that runs it; the connection then gets no further mission.
TEST_F(HMissionDispatchTest, ReadyCloseDuringDispatchKeepsTheMissionUnderItsTimeout)
{
    constexpr int timeoutMs = 300;
    startManager(sleeping, 1, timeoutMs);
    QPointer<HProcess> first = sleeping.processes.last();
    connectWorker(true);
    worker->write("readyclose\n");
    ASSERT_TRUE(worker->flush());

    fileMission(10001);
    fileMission(10002);
    manager->searchMissionPath();
    // The dispatch runs before the event loop has read the word.
    manager->onNewMission();
    EXPECT_EQ(missionOfWorker(), 10001);
    EXPECT_EQ(manager->missionTimerIds(), QList<int>({10001}));

    ASSERT_TRUE(runUntil([&] { return received().endsWith("allowclose\n"); }));
    EXPECT_EQ(received(), "newsocket\n" + missionLine(10001) + "allowclose\n");
    writeMarker(HMission::startMarkerPath(g_platformPath, QStringLiteral("10001")), "10001_1 ");
    EXPECT_TRUE(manager->uncompletedMissionList().contains(10002))
        << "the retiring connection takes no further mission";

    ASSERT_TRUE(runUntil([&] { return sleeping.starts.size() == 2; }, 10000));
    EXPECT_TRUE(!first || first->state() == QProcess::NotRunning);
    EXPECT_TRUE(runUntil([&] { return errorFileId(exportDir(10001)) == 119; }));
}
