// Start-up of the engine library in a host process: the export manager's
// command line, the worker check, the pool settings of config.json and a
// host without a display.
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <cstdlib>
#include <ostream>

#include "tests/engine/EngineScenario.h"
#include "tests/support/TestSupport.h"

using EngineDriver::pollUntil;

namespace {

QStringList managerArguments(const EngineDriver::Process &process)
{
    return process.arguments.mid(1);
}

} // namespace

// The manager starts within a second with the pool of config.json and the
// time-out; a second start-up returns 0 and starts none. The missions
// folder is made when missing.
TEST_F(EngineScenario, StartsOneManagerWithPoolAndTimeout)
{
    prepare();
    ASSERT_TRUE(QDir(tree->missionsPath()).removeRecursively());
    const qint64 start = EngineDriver::nowMs();
    ASSERT_EQ(init(20000), 0);
    ASSERT_TRUE(pollUntil([&] { return !managers().isEmpty(); }, 1000 - int(EngineDriver::nowMs() - start)));
    ASSERT_EQ(managers().size(), 1);
    EXPECT_EQ(managerArguments(managers().first()),
              (QStringList{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("20000")}));
    EXPECT_TRUE(QFileInfo(tree->missionsPath()).isDir());

    const qint64 firstPid = managers().first().pid;
    EXPECT_EQ(init(20000), 0);
    QThread::msleep(1000);
    ASSERT_EQ(managers().size(), 1);
    EXPECT_EQ(managers().first().pid, firstPid);
}

// Without the export worker program start-up fails with 105 and changes
// nothing: every export says 101 and leaves no file; once the program is
// there start-up succeeds, but not with an export root other than the
// workers' export folder, where no worker's output would be seen.
TEST_F(EngineScenario, WorkerMissingThenPresent)
{
    Setup setup;
    setup.worker = false;
    prepare(setup);
    ASSERT_EQ(init(), 105);
    const char *conn = "c";
    EXPECT_EQ(engine.exportJson(conn, "ip", "t", "p", true, "u", false, "", false, "", "", ""), 101);
    EXPECT_EQ(engine.paramJson(conn, "ip", "t", "p"), 101);
    EXPECT_EQ(engine.pdf(conn, "ip", "t", "p", true, "u", false, "", "", ""), 101);
    EXPECT_EQ(engine.xls(conn, "ip", "t", "p", true, "u", false, "", "", ""), 101);
    EXPECT_EQ(engine.xlsByPage(conn, "ip", "t", "p", true, "u", false, "", "", ""), 101);
    EXPECT_EQ(engine.doc(conn, "ip", "t", "p", true, "u", false, "", "", ""), 101);
    EXPECT_EQ(engine.paramXml(conn, "ip", "t"), 101);
    EXPECT_EQ(engine.dataByTemplet(conn, "ip", "t", "c", "a"), 101);
    EXPECT_TRUE(QDir(tree->exportPath()).isEmpty());
    EXPECT_TRUE(QDir(tree->missionsPath()).isEmpty());
    EXPECT_FALSE(QFile::exists(tree->logsPath() + QStringLiteral("/log_missions")
                               + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                               + QStringLiteral(".txt")));
    EXPECT_TRUE(managers().isEmpty());

    ASSERT_TRUE(QFile::link(TestSupport::fakeWorkerProgram(),
                            platform() + QStringLiteral("/Jobrunner8.2")));
    // An export root other than the workers' export folder: refused with
    // 3062, nothing started, the reason in the engine log.
    const QString otherRoot = tree->root() + QStringLiteral("/elsewhere");
    EXPECT_EQ(init(20000, otherRoot), 3062);
    EXPECT_EQ(engine.xls(conn, "ip", "t", "p", true, "u", false, "", "", ""), 101);
    const QString log = QString::fromUtf8(TestSupport::readFile(
        tree->logsPath() + QStringLiteral("/log_engine")
        + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt")));
    EXPECT_TRUE(log.contains(QStringLiteral("export root ") + otherRoot)) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(otherRoot));
    EXPECT_TRUE(managers().isEmpty());
    ASSERT_EQ(init(), 0);
    EXPECT_TRUE(pollUntil([&] { return managers().size() == 1; }, 30000));
}

// A host without a display (a server's Java process): the library picks
// the offscreen platform before it makes the application object, and the
// host lives on.
TEST_F(EngineScenario, HostWithoutDisplay)
{
    prepare();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        ::unsetenv(name);
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    ASSERT_EQ(init(), 0);
    ASSERT_NE(qobject_cast<QApplication *>(QCoreApplication::instance()), nullptr);
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
}

// config.json decides the pool the manager gets: its defaults hold for
// every key that is absent or not of its type, and for a file that is
// missing or no JSON object. One start-up per process: each row is a ctest
// entry of its own.
struct ConfigRow
{
    const char *name;
    const char *config; // nullptr: no config.json
    const char *pool;   // the manager's first two arguments
};

void PrintTo(const ConfigRow &row, std::ostream *os)
{
    *os << row.name;
}

class EngineConfig : public EngineScenario, public ::testing::WithParamInterface<ConfigRow>
{
};

TEST_P(EngineConfig, ManagerPool)
{
    prepare();
    const QString file = platform() + QStringLiteral("/config.json");
    QFile::remove(file);
    if (GetParam().config) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(GetParam().config);
    }
    ASSERT_EQ(init(7000), 0);
    ASSERT_TRUE(pollUntil([&] { return !managers().isEmpty(); }, 30000));
    EXPECT_EQ(managerArguments(managers().first()).join(QLatin1Char(' ')),
              QString::fromLatin1(GetParam().pool) + QStringLiteral(" 7000"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EngineConfig,
    ::testing::Values(ConfigRow{"NoFile", nullptr, "10 25"},
                      ConfigRow{"Broken", "{\"PC\": 4", "10 25"},
                      ConfigRow{"NotAnObject", "[4, 5]", "10 25"},
                      ConfigRow{"OnlyPC", "{\"PC\": 4}", "4 25"},
                      ConfigRow{"NotIntegers", "{\"PC\": \"4\", \"MPC\": 3.5}", "10 25"},
                      ConfigRow{"Both", "{\"PC\": 1, \"MPC\": 3, \"OSP\": \"yes\"}", "1 3"}),
    [](const ::testing::TestParamInfo<ConfigRow> &info) { return std::string(info.param.name); });
