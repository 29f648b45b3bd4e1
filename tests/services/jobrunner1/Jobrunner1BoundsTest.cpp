// Missions whose few hundred bytes ask for far more than a report needs:
// formulas and scripts that ask the script engine for more than it holds
// (ranges expanded to a million names, huge array literals, texts of a
// gigabyte), and long lists that cost their length squared when looked up
// one by one. The worker must end each mission with a result code in
// bounded time and memory, never by a signal.
#include <functional>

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

// Far below what the unbounded cases reached (gigabytes), far above what a
// small report needs.
constexpr int AddressSpaceMB = 1536;
constexpr int TimeoutMs = 60000;

class Jobrunner1BoundsTest : public Jobrunner1Fixture
{
protected:
    void SetUp() override
    {
        // These rows hold the release worker to its bounds in time and
        // memory; instrumented, a row takes minutes and the address limit
        // cannot be set. The sanitizers see the same evaluation through the
        // script fuzz target and the unit tests of the bounds.
        if (IsSanitized)
            GTEST_SKIP() << "the worker's bounds are measured in the plain build";
        ASSERT_NO_FATAL_FAILURE(installWithEmptyTemplate());
    }

    // An XLSX mission over a template saved as `name`.cel whose column A
    // holds, in rows 1..rows, the formula `formula` gives for each row.
    QByteArray formulaColumnMission(const QString &name, int rows,
                                    const std::function<QString(int)> &formula)
    {
        const QString path = m_platform.root() + QLatin1Char('/') + name + QStringLiteral(".cel");
        HTabulex design(nullptr, 1);
        HDBSheet *sheet = design.getDBSheetByIndex(0);
        sheet->setSheetName(QStringLiteral("Sheet1"));
        sheet->setRowCount(rows + 2);
        for (int y = 1; y <= rows; ++y) {
            sheet->setSingleCellText(1, y, formula(y), QString(), nullptr);
            sheet->setSingleCellExpression(1, y, true);
        }
        EXPECT_EQ(design.saveToFile(path), 0);
        QStringList items = missionItems(QStringLiteral("4"));
        items[HMission::TemplateFileItem] = path;
        return HMission::encode(items);
    }

    // A template of one sheet whose B2 holds `formula` and whose report
    // script is `script`.
    QString saveTemplate(const QString &name, const QString &formula, const QString &script)
    {
        const QString path = m_platform.root() + QLatin1Char('/') + name;
        HTabulex design(nullptr, 1);
        HDBSheet *sheet = design.getDBSheetByIndex(0);
        if (!formula.isEmpty()) {
            sheet->setSingleCellText(2, 2, formula, QString(), nullptr);
            sheet->setSingleCellExpression(2, 2, true);
        }
        if (!script.isEmpty())
            sheet->sheetOption().setReportEvent(script);
        EXPECT_EQ(design.saveToFile(path), 0);
        return path;
    }
};

QString repeated(const QString &text, int count, const QString &separator)
{
    QString list = (text + separator).repeated(count);
    list.chop(separator.size());
    return list;
}

} // namespace

TEST_F(Jobrunner1BoundsTest, HostileFormulasEndWithAResult)
{
    const struct {
        const char *name;
        QString formula;
        QString script;
        QString cellsToExport; // mission item 17
    } cases[] = {
        // A million names in one array: past the engine's stack.
        {"one huge range", QStringLiteral("=A1:AN26000"), QString(), QString()},
        // A hundred of them: gigabytes of names before the engine is asked.
        {"a huge range a hundred times",
         QStringLiteral("=") + repeated(QStringLiteral("SUM(A1:AN26000)"), 100, QStringLiteral("+")),
         QString(), QString()},
        {"array literal of 600 000 holes",
         QStringLiteral("=[") + QString(600000, QLatin1Char(',')) + QStringLiteral("].length"),
         QString(), QString()},
        {"report script with a 600 000-element array", QString(),
         QStringLiteral("var a=[") + repeated(QStringLiteral("1"), 600000, QStringLiteral(","))
                 + QStringLiteral("];"),
         QString()},
        // The template engine compiles each substitution one frame deeper.
        {"template literal of 60 000 substitutions",
         QStringLiteral("=`") + repeated(QStringLiteral("${1}"), 60000, QString())
                 + QStringLiteral("`.length"),
         QString(), QString()},
        {"huge range from the cells to export", QString(), QString(),
         QStringLiteral(R"([{"SheetName":"Sheet1","Cells":[{"X":3,"Y":3,"T":"=A1:AN13000"}]}])")},
        // Half a megabyte of divisions, and of slashes in a text: the divisor
        // guard looks at each once.
        {"divisions", QStringLiteral("=1") + QStringLiteral("/(1)").repeated(128 * 1024), QString(),
         QString()},
        {"quoted slashes", QStringLiteral("=\"") + QString(512 * 1024, QLatin1Char('/')) + QStringLiteral("\""),
         QString(), QString()},
        // 60 000 nested "$(" groups (240 KB): looked for level by level
        // they cost the square of the length; nested past what the
        // evaluator follows, the formula fails alone.
        {"nested groups", QStringLiteral("=") + QStringLiteral("$(").repeated(60000) + QStringLiteral("1")
                 + QStringLiteral("+1)").repeated(60000),
         QString(), QString()},
        // A gigabyte of text in one step, and in many.
        {"one gigabyte text", QStringLiteral("='x'.repeat(1<<29).length"), QString(), QString()},
        {"text doubled in a loop",
         QStringLiteral("=(function(){var s='x';for(var i=0;i<31;++i)s=s+s+'';"
                        "return s.charCodeAt(s.length-1);})()"),
         QString(), QString()},
        {"growing array",
         QStringLiteral("=(function(){var a=[];for(;;)a.push({v:a.length,t:'t'+a.length});})()"),
         QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(exportDir).removeRecursively();
        QStringList items = missionItems(QStringLiteral("2"));
        items[HMission::TemplateFileItem] = saveTemplate(QStringLiteral("hostile.cel"), c.formula, c.script);
        items[HMission::CellsToExportItem] = c.cellsToExport;
        const QByteArray mission = HMission::encode(items);
        // -1 would be a process that ended by a signal or ran past the time.
        EXPECT_EQ(run({QStringLiteral("-")}, &mission, TimeoutMs, AddressSpaceMB), 0);
        EXPECT_EQ(errorFileId(exportDir), 0);
    }
}

// Mission item 7 at the size a mission may have: each entry becomes a
// parameter, found by name in one look-up.
TEST_F(Jobrunner1BoundsTest, LongUserInformationRuns)
{
    QByteArray entries;
    for (int i = 0; entries.size() < 15 * 1024 * 1024; ++i)
        entries += (i ? "," : "") + QByteArrayLiteral("{\"key\":\"k") + QByteArray::number(i)
                + QByteArrayLiteral("\",\"value\":\"v\"}");
    QStringList items = missionItems(QStringLiteral("2"));
    items[HMission::UserInfoItem] = QString::fromLatin1('[' + entries + ']');
    const QByteArray mission = HMission::encode(items);
    EXPECT_EQ(run({QStringLiteral("-")}, &mission, TimeoutMs, AddressSpaceMB), 0);
    EXPECT_EQ(errorFileId(exportDir), 0);
}

// One cell at the last column and row: a grid of tens of millions of empty
// pages, refused from its page count before any page is built; a grid past
// the page bound likewise, instead of writing a page file each.
TEST_F(Jobrunner1BoundsTest, PageExportOfAHugeGridIsRefused)
{
    const struct {
        const char *name;
        int columns, rows;
    } cases[] = {
        {"last cell of the largest sheet", 16384, 1048576},
        {"past the page bound", 16384, 4096},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(exportDir).removeRecursively();
        const QString path = m_platform.root() + QStringLiteral("/grid.cel");
        {
            HTabulex design(nullptr, 1);
            HDBSheet *sheet = design.getDBSheetByIndex(0);
            sheet->setColumnCount(c.columns + 1);
            sheet->setRowCount(c.rows + 1);
            sheet->setSingleCellText(c.columns, c.rows, QStringLiteral("x"), QString(), nullptr);
            ASSERT_EQ(design.saveToFile(path), 0);
        }
        QStringList items = missionItems(QStringLiteral("2"));
        items[HMission::TemplateFileItem] = path;
        const QByteArray mission = HMission::encode(items);
        EXPECT_EQ(run({QStringLiteral("-")}, &mission, TimeoutMs, AddressSpaceMB), 3037 & 0xFF);
        EXPECT_EQ(errorFileId(exportDir), 3037);
        const QStringList written = QDir(exportDir).entryList({QStringLiteral("*.json")});
        EXPECT_LE(written.size(), 1);
    }
}

// 3 600 formula cells, each naming the next, plainly or with the sheet's
// name: computed in a few passes.
TEST_F(Jobrunner1BoundsTest, ChainOfFormulasRuns)
{
    constexpr int Links = 3600;
    for (const QString link : {QStringLiteral("=A%1+1"), QStringLiteral("=Sheet1!A%1+1")}) {
        SCOPED_TRACE(link.toStdString());
        const QByteArray mission = formulaColumnMission(QStringLiteral("chain"), Links, [&](int y) {
            return y < Links ? link.arg(y + 1) : QStringLiteral("=1");
        });
        EXPECT_EQ(run({QStringLiteral("-")}, &mission, TimeoutMs, AddressSpaceMB), 0);
        EXPECT_EQ(errorFileId(exportDir), 0);
        // Text cells: each link puts a "1" before the text of the next, so
        // the first cell holds one per link.
        const QByteArray cells = TestSupport::zipMember(
            exportDir + QStringLiteral("/exportReport.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"));
        EXPECT_TRUE(cells.contains("<t>" + QByteArray(Links, '1') + "</t>")) << cells.left(600).constData();
    }
}

// Text formulas that each add to the text of the one before: their values
// grow with their number squared, and the report ends at its bound.
TEST_F(Jobrunner1BoundsTest, GrowingTextChainEndsAtItsBound)
{
    constexpr int Links = 3000;
    const QByteArray mission = formulaColumnMission(QStringLiteral("texts"), Links, [](int y) {
        return y == 1 ? QStringLiteral("='x'.repeat(200000)") : QStringLiteral("=A%1+'y'").arg(y - 1);
    });
    EXPECT_EQ(run({QStringLiteral("-")}, &mission, TimeoutMs, AddressSpaceMB), 3061 & 0xFF);
    EXPECT_EQ(errorFileId(exportDir), 3061);
}
