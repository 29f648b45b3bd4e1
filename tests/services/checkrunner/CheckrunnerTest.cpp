// The data-check program run by hand: argument lists it refuses (status 2,
// nothing written), and a result folder that is no mission id, which
// writes nothing anywhere.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>

#include "tests/support/ServiceTree.h"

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

} // namespace
