// The data-check program run by hand: argument lists it refuses (status 2,
// nothing written), a result folder that is no mission id, which writes
// nothing anywhere, and rules that would run without end, which the
// report's script time stops.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>

#include "tests/support/ServiceTree.h"
#include "tests/tabulex/output/DataCheckPage.h"

namespace {

class CheckrunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree = std::make_unique<TestSupport::ServiceTree>(TestSupport::ServiceTree::Options());
        ASSERT_TRUE(tree->isValid()) << tree->errorString().toStdString();
        ASSERT_TRUE(QFile::link(QStringLiteral(NORVALE_CHECKRUNNER),
            tree->platformPath() + QStringLiteral("/Checkrunner")));
    }

    int run(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(tree->environment());
        process.start(tree->platformPath() + QStringLiteral("/Checkrunner"), arguments);
        process.closeWriteChannel();
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        standardError = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    }

    // Everything under the tree's root but the installation itself.
    QStringList written() const
    {
        QStringList found;
        for (const QString &folder : { tree->exportPath(), tree->root() }) {
            const QStringList names
                = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
            found << folder + QLatin1Char(':') + names.join(QLatin1Char(' '));
        }
        return found;
    }

    std::unique_ptr<TestSupport::ServiceTree> tree;
    QString standardError; // of the last run
};

TEST_F(CheckrunnerTest, RefusedArgumentLists)
{
    const QString root = tree->exportPath();
    const QStringList before = written();
    const QString n = QStringLiteral("30001");
    const QString id = QStringLiteral("10001");
    const QString s = QStringLiteral("s");
    struct Row
    {
        QStringList arguments;
        int status;
    };
    const Row rows[] = {
        { {}, 2 },
        { { root, n, s, QString(), QString(), QString() }, 2 },
        { { root, n, s, QString(), QString(), QString(), id, QStringLiteral("x") }, 2 },
        { { root, QStringLiteral("x"), s, QString(), QString(), QString(), id }, 2 },
        { { root, n, s, QString(), QString(), QString(), QStringLiteral("../x") }, 2 },
        // The texts said to come on standard input, which holds none.
        { { root, n, QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QString(), id }, 2 },
        // A number that is no folder name of a mission: refused by the check.
        { { root, n, s, QString(), QString(), QString(), QStringLiteral("-1") }, 1 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(run(row.arguments), row.status);
    }
    EXPECT_EQ(written(), before);
}

// Four rules that never end, each before a plain test: the check's
// evaluations share the report's script time, as a mission's do. Without it
// each rule took the evaluation's own 30 s, or more, one after the other.
TEST_F(CheckrunnerTest, RulesRunUnderTheReportsScriptTime)
{
    ASSERT_TRUE(tree->writeConfig(QJsonObject { { "CheckConnectInterval", 1000 },
                                                { "ScriptReportSeconds", 2 } }));
    const QString root = tree->exportPath();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/10294")));
    DataCheckPage::Builder page(QStringLiteral("sheet1"));
    page.record({ { HCell(1, 5), HCell(1, 3), "a" }, { HCell(2, 5), HCell(2, 3), "50" } })
            .chain({ { HCell(1, 3), QVariant::String }, { HCell(2, 3), QVariant::Int } });
    for (int k = 0; k < 4; ++k)
        page.rule(QStringLiteral("(function(){for(;;);})() || B3 != %1").arg(k),
                  QStringLiteral("rule %1").arg(k), 1);
    ASSERT_TRUE(page.write(root + QStringLiteral("/10294/exportReport_sheet1_1.json")));
    const QString update = QStringLiteral(R"([{"sheetName":"sheet1","updateData":[{"x":2,"y":5,"v":"7"}]}])");
    const int status = run({ root, QStringLiteral("10294"), QStringLiteral("sheet1"),
                             QStringLiteral("[]"), update, QString(), QStringLiteral("10295") });
    EXPECT_EQ(status, 0) << standardError.toStdString();
    EXPECT_EQ(standardError.count(QStringLiteral("ran out")), 1) << standardError.toStdString();
    EXPECT_TRUE(standardError.contains(QStringLiteral("were left undone")));
}

// The engine library gives the check its mission time-out as its bound: the
// check ends by then with the time-out's error in its result folder, also
// when the rules' script time would let it run on.
TEST_F(CheckrunnerTest, TheCheckEndsAtItsBound)
{
    ASSERT_TRUE(tree->writeConfig(QJsonObject { { "CheckConnectInterval", 1000 } }));
    const QString root = tree->exportPath();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/10296")));
    DataCheckPage::Builder page(QStringLiteral("sheet1"));
    page.record({ { HCell(1, 5), HCell(1, 3), "a" }, { HCell(2, 5), HCell(2, 3), "50" } })
            .chain({ { HCell(1, 3), QVariant::String }, { HCell(2, 3), QVariant::Int } });
    for (int k = 0; k < 8; ++k)
        page.rule(QStringLiteral("(function(){for(;;);})() || B3 != %1").arg(k),
                  QStringLiteral("rule %1").arg(k), 1);
    ASSERT_TRUE(page.write(root + QStringLiteral("/10296/exportReport_sheet1_1.json")));
    const QString update = QStringLiteral(R"([{"sheetName":"sheet1","updateData":[{"x":2,"y":5,"v":"7"}]}])");
    QProcessEnvironment environment = tree->environment();
    environment.insert(QStringLiteral("NORVALE_STATEMENT_TIMEOUT_MS"), QStringLiteral("3000"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(tree->platformPath() + QStringLiteral("/Checkrunner"),
                  { root, QStringLiteral("10296"), QStringLiteral("sheet1"), QStringLiteral("[]"),
                    update, QString(), QStringLiteral("10297") });
    process.closeWriteChannel();
    // Eight rules of 30 s each without the bound.
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    QFile error(root + QStringLiteral("/10297/error.json"));
    ASSERT_TRUE(error.open(QIODevice::ReadOnly));
    EXPECT_TRUE(error.readAll().startsWith("{\"ID\":118,"));
}

} // namespace
