// The one-shot worker started as the engine library starts it: the argument
// "-" and the mission text on standard input, which keeps the text out of
// the process list and has no argument-size bound.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::errorFileId;
using TestSupport::readFile;

class Jobrunner1StdinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_platform.isValid());
        program = m_platform.platformPath() + QStringLiteral("/Jobrunner18.2");
        ASSERT_TRUE(QFile::link(QStringLiteral(NORVALE_JOBRUNNER1), program));
        ASSERT_TRUE(QDir().mkpath(m_platform.platformPath() + QStringLiteral("/logs")));
        exportDir = m_platform.root() + QStringLiteral("/export/10001");
        templateFile = m_platform.root() + QStringLiteral("/empty.cel");
        HTabulex design(nullptr, 1);
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }

    QStringList record(const QString &params) const
    {
        QStringList items;
        for (int i = 0; i < HMission::ItemCount; ++i)
            items << QString();
        items[HMission::ExportTypeItem] = QStringLiteral("0");
        items[HMission::TemplateFileItem] = templateFile;
        items[HMission::ExportDirItem] = exportDir;
        items[HMission::ParamTextItem] = params;
        items[HMission::MissionIdItem] = QStringLiteral("10001");
        return items;
    }

    // Exit status of the program started with the arguments and the input
    // written to its standard input (then closed); -1 when it did not end
    // normally.
    int run(const QStringList &arguments, const QByteArray &input)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        if (!process.waitForStarted(30000))
            return -1;
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }

    QByteArray synLog() const
    {
        return readFile(m_platform.platformPath() + QStringLiteral("/logs/syn.txt"));
    }

    TestSupport::PlatformDir m_platform;
    QString program;
    QString exportDir;
    QString templateFile;
};

} // namespace

TEST_F(Jobrunner1StdinTest, MissionTextFromStandardInputForADash)
{
    // 200 KB of parameter value: far beyond what a command line may carry
    // comfortably, and it must arrive whole.
    const QString bigValue = QString(200 * 1024, QLatin1Char('v'));
    const QByteArray big = HMission::encode(record(QStringLiteral("p=") + bigValue + ';'));
    const QByteArray small = HMission::encode(record(QStringLiteral("p=1;")));

    const struct {
        const char *name;
        QStringList arguments;
        QByteArray input;
        int status;
        QByteArray paramLine; // the parameter item's line in syn.txt
    } cases[] = {
        {"dash reads the input", {QStringLiteral("-")}, small, 0, "p=1;"},
        {"dash with a big value", {QStringLiteral("-")}, big, 0, "p=" + bigValue.toUtf8() + ';'},
        // The input is no mission text of its own: a text argument wins.
        {"text argument ignores the input", {QString::fromLatin1(small)}, "garbage", 0, "p=1;"},
        {"dash with nothing on the input", {QStringLiteral("-")}, QByteArray(), 107, QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_platform.platformPath() + QStringLiteral("/logs/syn.txt"));
        QDir(exportDir).removeRecursively();
        EXPECT_EQ(run(c.arguments, c.input), c.status);
        const QList<QByteArray> lines = synLog().split('\n');
        if (c.status == 0) {
            ASSERT_GT(lines.size(), int(HMission::ParamTextItem));
            EXPECT_EQ(lines.at(HMission::ParamTextItem), c.paramLine);
            EXPECT_EQ(errorFileId(exportDir), 0);
        } else {
            EXPECT_EQ(synLog(), QByteArray("=======\n"));
        }
    }
}
