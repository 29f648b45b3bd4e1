// The look-up program's run as the engine library makes it: its command
// line, what each way of ending gives, the kill after the wait, and nothing
// started or written before start-up. Shell scripts stand in for the
// program; the waits are short.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <functional>

#include "engine/HAuxPrograms.h"
#include "services/common/HUrlForm.h"
#include "tabulex/report/HMission.h"
#include "tests/engine/EngineRootFixture.h"
#include "tests/support/TestSupport.h"

using HAuxPrograms::ColumnNames;
using HAuxPrograms::DataNames;
using HAuxPrograms::TableNames;

namespace {

class AuxProgramsTest : public EngineRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(EngineRootTest::SetUp());
        g_NvPath = outside() + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(g_NvPath));
    }
    void TearDown() override
    {
        g_NvPath.clear();
        EngineRootTest::TearDown();
    }

    // Installs a shell script as the look-up program (replacing one there).
    static void installLookup(const QByteArray &body) { installScript(QStringLiteral("Dbrunner"), body); }
    static void installScript(const QString &program, const QByteArray &body)
    {
        const QString path = g_NvPath + QLatin1Char('/') + program;
        QFile::remove(path);
        ASSERT_TRUE(write(path, "#!/bin/sh\n" + body));
        ASSERT_TRUE(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    static QString recordFile() { return g_NvPath + QStringLiteral("/args.txt"); }
    // A script line that writes each argument on a line of its own.
    static QByteArray recordArguments()
    {
        return "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
            + QFile::encodeName(recordFile()) + "'\n";
    }
    bool isMission(int result) const
    {
        return result > 10000 && QFileInfo(missionDir(result)).isDir();
    }
};

TEST_F(AuxProgramsTest, LookupOutcomes)
{
    struct Row {
        const char *name;
        QByteArray body; // empty: no program at all
        HAuxPrograms::LookupKind kind;
        int waitMs;
        int expected; // 0: the new id
    };
    const Row rows[] = {
        { "found", "exit 0\n", TableNames, 20000, 0 },
        { "failed tables", "exit 1\n", TableNames, 20000, 112 },
        { "failed columns", "exit 1\n", ColumnNames, 20000, 113 },
        { "failed data", "exit 1\n", DataNames, 20000, 112 },
        { "wrong arguments", "exit 2\n", ColumnNames, 20000, 0 },
        { "query refused", "exit 3\n", DataNames, 20000, 3053 },
        { "crash", "kill -SEGV $$\n", TableNames, 20000, 112 },
        { "crash columns", "kill -SEGV $$\n", ColumnNames, 20000, 113 },
        { "hang", "echo $$ > \"$0.pid\"\nexec sleep 30\n", DataNames, 500, 112 },
        { "missing", QByteArray(), ColumnNames, 20000, 113 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.body.isEmpty())
            QFile::remove(g_NvPath + QStringLiteral("/Dbrunner"));
        else
            ASSERT_NO_FATAL_FAILURE(installLookup(row.body));
        QElapsedTimer timer;
        timer.start();
        const int result = HAuxPrograms::lookUpNames(row.kind, "demo", "", "t", 1, row.waitMs);
        EXPECT_LT(timer.elapsed(), 10000);
        if (row.expected == 0)
            EXPECT_TRUE(isMission(result)) << result;
        else
            EXPECT_EQ(result, row.expected);
    }
    // The program that outlasted its wait was killed (and reaped).
    const QByteArray pid = TestSupport::readFile(g_NvPath + QStringLiteral("/Dbrunner.pid"));
    ASSERT_FALSE(pid.trimmed().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid.trimmed())));
}

TEST_F(AuxProgramsTest, LookupCommandLines)
{
    ASSERT_NO_FATAL_FAILURE(installLookup(recordArguments() + "exit 0\n"));
    // The texts go on as the caller's bytes: "+" and "%" unchanged, a byte
    // beyond ASCII as its Latin-1 character.
    const QByteArray name = "a+b%41";
    const QByteArray file = "conn\xe4.json";
    const QByteArray query = "select+x+from+t";
    struct Row {
        HAuxPrograms::LookupKind kind;
        QByteArray text;
        int n;
        QList<QByteArray> tail; // after root, kind, name, file, id
    };
    const Row rows[] = {
        { TableNames, "ignored", 7, {} },
        { ColumnNames, "表", 7, { HUrlForm::toArgument("表") } },
        { DataNames, query, -3, { query, "-3" } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(int(row.kind));
        const int id = HAuxPrograms::lookUpNames(row.kind, name, file, row.text, row.n, 20000);
        ASSERT_TRUE(isMission(id));
        QList<QByteArray> expected { QFile::encodeName(root()), QByteArray::number(int(row.kind)),
            name, "conn\xc3\xa4.json", QByteArray::number(id) };
        expected += row.tail;
        EXPECT_EQ(
            TestSupport::readFile(recordFile()).split('\n'), expected + QList<QByteArray> { "" });
    }
}

// The data check: the submitted texts reach the program on standard input,
// decoded, as one record of three, and never its command line, however long
// (one argument of 200,000 bytes is past what the system lets through). A
// program that does not start is reported at once with 3052.
TEST_F(AuxProgramsTest, DataCheckTextsGoOnStandardInput)
{
    const QString input = g_NvPath + QStringLiteral("/input.txt");
    ASSERT_NO_FATAL_FAILURE(installScript(QStringLiteral("Checkrunner"),
        recordArguments() + "cat > '" + QFile::encodeName(input) + ".part' && mv '"
            + QFile::encodeName(input) + ".part' '" + QFile::encodeName(input) + "'\nexit 0\n"));
    const QByteArray values = QByteArray(200000, 'v');
    const int id = HAuxPrograms::checkUploadData(
        30001, "%E8%A1%A8", "p%3D1+2", "%5B" + values + "%5D", "c%2Ejson", { 1, 1 });
    ASSERT_TRUE(isMission(id)) << id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(input); }, 20000));
    EXPECT_EQ(TestSupport::readFile(recordFile()).split('\n'),
        QList<QByteArray>({ QFile::encodeName(root()), "30001", "-", "-", "-", "c%2Ejson",
            QByteArray::number(id), "" }));
    QStringList texts;
    ASSERT_TRUE(HMission::decode(TestSupport::readFile(input), texts));
    EXPECT_EQ(texts,
        QStringList({ QStringLiteral("表"), QStringLiteral("p=1 2"),
            QLatin1Char('[') + QString::fromLatin1(values) + QLatin1Char(']') }));

    const QString program = g_NvPath + QStringLiteral("/Checkrunner");
    const struct {
        const char *name;
        std::function<bool()> spoil;
    } cases[] = {
        { "not executable", [&] { return QFile::setPermissions(program, QFile::ReadOwner); } },
        { "missing", [&] { return QFile::remove(program); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.spoil());
        EXPECT_EQ(HAuxPrograms::checkUploadData(30001, "s", "", "u", "", { 1, 1 }), 3052);
    }
}

TEST_F(AuxProgramsTest, NothingBeforeStartUp)
{
    ASSERT_NO_FATAL_FAILURE(installLookup(recordArguments() + "exit 0\n"));
    const QString bin = g_NvPath;
    const QString exportRoot = root();
    unload();
    for (const bool withPaths : { false, true }) {
        SCOPED_TRACE(withPaths);
        // Not started, whether or not paths were left from a failed start.
        g_NvPath = withPaths ? bin : QString();
        g_NvExportPath = withPaths ? exportRoot : QString();
        EXPECT_EQ(HAuxPrograms::lookUpNames(TableNames, "demo", "", "", 0, 20000), 101);
        EXPECT_EQ(HAuxPrograms::lookUpNames(ColumnNames, "demo", "", "t", 0, 20000), 101);
        EXPECT_EQ(HAuxPrograms::checkUploadData(1, "s", "", "", "", { 1, 10 }), 101);
        EXPECT_EQ(HAuxPrograms::exportPluginImage("p.html", 0, 0, 9, 9, "p.png", { 1, 10 }), 101);
    }
    EXPECT_FALSE(QFileInfo::exists(recordFile()));
    EXPECT_EQ(listing(exportRoot), QString());
    g_NvPath = bin;
}

} // namespace
