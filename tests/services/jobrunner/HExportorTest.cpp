// The worker object in this process against a server of the test: missions
// stand in for the real ones and spin the event loop the way a report
// object waiting for its own work does. Socket names live in a private
// TMPDIR of the test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include "services/jobrunner/HExportor.h"
#include "tests/support/TestSupport.h"

namespace {

// Records the mission texts in the order they ran; the missions numbered in
// spinning (from 1) spin a nested event loop for spinMs, the first one
// running duringFirst inside it.
class SpinningExportor : public HExportor {
public:
    using HExportor::HExportor;

    int exportReport(QByteArray &missionText, QString &missionId) override
    {
        ran << missionText;
        missionId.clear();
        ++m_depth;
        maxDepth = std::max(maxDepth, m_depth);
        if (ran.size() == 1 && duringFirst)
            duringFirst();
        if (spinning.contains(ran.size())) {
            QEventLoop loop;
            QTimer::singleShot(spinMs, &loop, [&] {
                ++spinsEndedByTheirTimer;
                loop.quit();
            });
            loop.exec();
        }
        --m_depth;
        if (afterEach)
            afterEach();
        return 0;
    }

    QList<QByteArray> ran;
    QSet<int> spinning { 1 };
    std::function<void()> duringFirst;
    std::function<void()> afterEach;
    int spinMs = 300;
    int maxDepth = 0;
    int spinsEndedByTheirTimer = 0;

private:
    int m_depth = 0;
};

class HExportorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_previousTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(m_server.listen(QStringLiteral("Norvale8.2")));
    }

    void TearDown() override { qputenv("TMPDIR", m_previousTmp); }

    QLocalSocket *accept()
    {
        if (!m_server.hasPendingConnections() && !m_server.waitForNewConnection(5000))
            return nullptr;
        return m_server.nextPendingConnection();
    }

    static void send(QLocalSocket *peer, const QByteArray &bytes)
    {
        peer->write(bytes);
        peer->flush();
    }

    // Runs the application's event loop until the worker ends it, at most
    // 10 s; the status it ended with (-1: it did not end).
    static int execUntilExit()
    {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        guard.start(10000);
        return QCoreApplication::exec();
    }

    TestSupport::PlatformDir m_platform;
    QTemporaryDir m_tmp;
    QByteArray m_previousTmp;
    QLocalServer m_server;
};

} // namespace

// Lines arriving while the first mission spins the event loop wait for it:
// they run afterwards, in order, never nested in it, and the lock is free
// again once the read is handled.
TEST_F(HExportorTest, LinesArrivingDuringAMissionRunAfterIt)
{
    SpinningExportor worker(7);
    ASSERT_TRUE(worker.isConnected());
    QLocalSocket *peer = accept();
    ASSERT_NE(peer, nullptr);
    worker.duringFirst = [&] { send(peer, "second\nthi"); };
    worker.afterEach = [&] {
        if (worker.ran.size() == 2)
            send(peer, "rd\n");
        if (worker.ran.size() == 3)
            QCoreApplication::exit(0);
    };
    send(peer, "first\n");

    EXPECT_EQ(execUntilExit(), 0);
    EXPECT_EQ(worker.ran, QList<QByteArray>({ "first", "second", "third" }));
    EXPECT_EQ(worker.maxDepth, 1);
    EXPECT_EQ(worker.spinsEndedByTheirTimer, 1);
    EXPECT_EQ(worker.missionCounter(), 4);
    ASSERT_TRUE(g_exportReportMut.tryLock());
    g_exportReportMut.unlock();
}

// "allowclose" taken while a mission spins: the lines after it still run,
// and the loop ends only after the handling returned, not inside the wait
// of the mission that follows it.
TEST_F(HExportorTest, AllowCloseDuringAMissionEndsTheLoopAfterIt)
{
    SpinningExportor worker(7);
    ASSERT_TRUE(worker.isConnected());
    QLocalSocket *peer = accept();
    ASSERT_NE(peer, nullptr);
    worker.spinning = { 1, 2 };
    worker.duringFirst = [&] { send(peer, "allowclose\nlast\n"); };
    send(peer, "newsocket\nfirst\n");

    EXPECT_EQ(execUntilExit(), 0);
    EXPECT_EQ(worker.ran, QList<QByteArray>({ "first", "last" }));
    EXPECT_EQ(worker.spinsEndedByTheirTimer, 2);
    EXPECT_EQ(peer->readAll(), QByteArray("newsocket:7$$$\n"));
}

// Configuration as the worker reads it: defaults unless the file is a JSON
// object; a present key that is no integral number counts as 0; the cell
// limit widens a signed 32-bit value.
TEST_F(HExportorTest, LimitsFromConfig)
{
    const struct {
        const char *name;
        const char *file; // null: no file
        int missions;
        qint64 cells;
    } cases[] = {
        { "no file", nullptr, 20, 100000 },
        { "not an object", "[1, 2]", 20, 100000 },
        { "not JSON", "{\"AllowProcessUseCount\": 3", 20, 100000 },
        { "keys absent", "{\"PC\": 2}", 20, 100000 },
        { "both set", "{\"AllowProcessUseCount\": 3, \"AllowGenerateCellMaxCount\": 10}", 3, 10 },
        { "text counts 0", "{\"AllowProcessUseCount\": \"3\", \"AllowGenerateCellMaxCount\": null}",
            0, 0 },
        { "fraction counts 0", "{\"AllowProcessUseCount\": 2.5}", 0, 100000 },
        { "beyond int counts 0", "{\"AllowGenerateCellMaxCount\": 3000000000}", 20, 0 },
        { "negative cells", "{\"AllowGenerateCellMaxCount\": -1}", 20, -1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_platform.platformPath() + QStringLiteral("/config.json"));
        if (c.file) {
            ASSERT_TRUE(m_platform.writeFile(QStringLiteral("config.json"), c.file));
        }
        const HExportor::Limits limits = HExportor::Limits::read(m_platform.platformPath());
        EXPECT_EQ(limits.missionLimit, c.missions);
        EXPECT_EQ(limits.cellLimit, c.cells);
    }
}
