// The one-shot worker started as the engine library starts it: the argument
// "-" and the mission text on standard input, which keeps the text out of
// the process list and has no argument-size bound.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "tabulex/report/HMission.h"
#include "tests/services/jobrunner1/Jobrunner1Fixture.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::errorFileId;

class Jobrunner1StdinTest : public Jobrunner1Fixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(installWithEmptyTemplate()); }

    QStringList record(const QString &params) const
    {
        QStringList items = missionItems(QStringLiteral("0"));
        items[HMission::ParamTextItem] = params;
        return items;
    }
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
        EXPECT_EQ(run(c.arguments, &c.input), c.status);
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
