// The one-shot worker started as the engine library starts it: the argument
// "-" and the mission text on standard input, which keeps the text out of
// the process list and has no argument-size bound.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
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

TEST_F(Jobrunner1StdinTest, DeeplyNestedTextsEndWithAResultNotASignal)
{
    // 150 000 open brackets: a 400 KB mission that a recursive parse of
    // the additional information or the sheet selection cannot survive.
    const QString deep(150000, QLatin1Char('['));
    // The template's own script hands the script object a font text as
    // deep; the template stays small.
    const QString scripted = m_platform.root() + QStringLiteral("/scripted.cel");
    {
        HTabulex design(nullptr, 1);
        design.getDBSheetByIndex(0)->sheetOption().setReportEvent(
            QStringLiteral("sheet.setFont(1,1,\"[\".repeat(300000));"));
        ASSERT_EQ(design.saveToFile(scripted), 0);
    }

    const struct {
        const char *name;
        const char *type;
        int item;
        QString value;
        QString templateFile;
    } cases[] = {
        {"additional info, page JSON", "2", HMission::AdditionInfoItem, deep, templateFile},
        {"additional info, XLSX", "4", HMission::AdditionInfoItem, deep, templateFile},
        {"selected export sheets, XLSX", "4", HMission::SelExportSheetsItem, deep, templateFile},
        {"template script, XLSX", "4", HMission::AdditionInfoItem, QString(), scripted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(exportDir).removeRecursively();
        QStringList items = missionItems(QLatin1String(c.type));
        items[c.item] = c.value;
        items[HMission::TemplateFileItem] = c.templateFile;
        const QByteArray mission = HMission::encode(items);
        // -1 would be a process that ended by a signal.
        const int status = run({QStringLiteral("-")}, &mission);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(errorFileId(exportDir), 0);
    }
}
