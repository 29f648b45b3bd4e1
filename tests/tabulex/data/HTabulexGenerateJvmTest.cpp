// A whole generation run over an SQLite database made from
// tests/data/tabulex/data/generate-sales.sql, through the real Java database
// layer: the grouped report's output sheet compared with a golden file. One
// virtual machine per process: ctest runs the suite JvmGenerate in a process
// of its own.
#include <gtest/gtest.h>

#include "spreadsheet/model/HCellData.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ReportFixture.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"
#include "tests/tabulex/report/OutputSheetText.h"

namespace {

using ExpansionFixtures::Design;

class JvmGenerate : public JvmReportFixture<JvmGenerate> {
protected:
    static void SetUpTestSuite()
    {
        startDatabases(R"([{"IsEncoded":false,"connName":"lite","url":"lite.db"}])", {},
            { QStringLiteral("tabulex/data/generate-sales.sql") });
    }
};

} // namespace

TEST_F(JvmGenerate, AGroupedReportFromSQLite)
{
    // A title; regions with their items and the region's sum beside them;
    // the total of all rows at the end.
    const Design d{ report.get(), report->getDBSheetByIndex(0) };
    d.sheet->setSheetName(QStringLiteral("Sales"));
    d.text(1, 1, QStringLiteral("Region"));
    d.text(2, 1, QStringLiteral("Item"));
    d.text(3, 1, QStringLiteral("Sum"));
    d.bind(1, 2, QStringLiteral("sales"), QStringLiteral("region"), ExpansionFixtures::Group);
    HDBCellData *item =
        d.bind(2, 2, QStringLiteral("sales"), QStringLiteral("item"), ExpansionFixtures::List);
    Design::leftParent(item, HCell(1, 2));
    HDBCellData *sum =
        d.bind(3, 2, QStringLiteral("sales"), QStringLiteral("amount"), ExpansionFixtures::Stat);
    sum->setStatisticType(HDBStyle::StatisticsType_Sum);
    Design::leftParent(sum, HCell(1, 2));
    d.numeric(3, 2);
    d.text(1, 3, QStringLiteral("Total"));
    HDBCellData *total =
        d.bind(3, 3, QStringLiteral("sales"), QStringLiteral("amount"), ExpansionFixtures::Stat);
    total->setStatisticType(HDBStyle::StatisticsType_Sum);
    d.numeric(3, 3);
    report->addDataSource(QStringLiteral("sales"), QStringLiteral("lite"),
        QStringLiteral("select region, item, amount from sales order by k"));

    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    const QString dump = OutputSheetText::reportText(*report);
    EXPECT_EQ(dump.toStdString(),
        OutputSheetText::golden(QStringLiteral("sqlite-grouped.txt"), dump).toStdString());
}

// Numbers kept as SQLite texts, grouped in number order: one group per
// number with the rows of all its texts, 64-bit integers apart, NULL in an
// empty group of its own.
TEST_F(JvmGenerate, NumberTextsGroupByNumber)
{
    const Design d{ report.get(), report->getDBSheetByIndex(0) };
    HDBCellData *group =
        d.bind(1, 1, QStringLiteral("nums"), QStringLiteral("n"), ExpansionFixtures::Group);
    group->setOrderType(HDBStyle::OrderType_Ascending);
    d.numeric(1, 1);
    HDBCellData *item =
        d.bind(2, 1, QStringLiteral("nums"), QStringLiteral("item"), ExpansionFixtures::List);
    Design::leftParent(item, HCell(1, 1));
    report->addDataSource(QStringLiteral("nums"), QStringLiteral("lite"),
        QStringLiteral("with v(k, n, item) as (values (1, '2', 'a'), (2, '1.50', 'b'), "
                       "(3, '1.5', 'c'), (4, '2.0', 'd'), (5, '10', 'e'), (6, null, 'f'), "
                       "(7, '9007199254740993', 'g'), (8, '9007199254740992', 'h')) "
                       "select n, item from v order by k"));

    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    EXPECT_EQ(OutputSheetText::reportText(*report).toStdString(),
        "== sheet1 pages 1\n"
        "1: A \"\" \"\" 1x1 | B \"f\" \"f\" 1x1\n"
        "2: A \"1.5\" \"1.5\" 1x2 | B \"b\" \"b\" 1x1\n"
        "3: B \"c\" \"c\" 1x1\n"
        "4: A \"2\" \"2\" 1x2 | B \"a\" \"a\" 1x1\n"
        "5: B \"d\" \"d\" 1x1\n"
        "6: A \"10\" \"10\" 1x1 | B \"e\" \"e\" 1x1\n"
        "7: A \"9007199254740992\" \"9007199254740992\" 1x1 | B \"h\" \"h\" 1x1\n"
        "8: A \"9007199254740993\" \"9007199254740993\" 1x1 | B \"g\" \"g\" 1x1\n"
        "== sheet2 pages 1\n");
}

// A list across shown as groups, under a group across: each run of equal
// values is one merged cell of the output sheet, inside its group.
TEST_F(JvmGenerate, RunsAcrossMergeInTheOutput)
{
    const Design d{ report.get(), report->getDBSheetByIndex(0) };
    d.bind(2, 1, QStringLiteral("runs"), QStringLiteral("g"), ExpansionFixtures::Group,
        ExpansionFixtures::Right);
    HDBCellData *item = d.bind(2, 2, QStringLiteral("runs"), QStringLiteral("item"),
        ExpansionFixtures::List, ExpansionFixtures::Right);
    Design::topParent(item, HCell(2, 1));
    item->setDataListToGroup(true);
    report->addDataSource(QStringLiteral("runs"), QStringLiteral("lite"),
        QStringLiteral("with v(k, g, item) as (values (1, 'a', 'Q'), (2, 'a', 'Q'), "
                       "(3, 'a', 'R'), (4, 'b', 'R'), (5, 'b', 'R')) "
                       "select g, item from v order by k"));

    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    EXPECT_EQ(OutputSheetText::reportText(*report).toStdString(),
        "== sheet1 pages 1\n"
        "1: B \"a\" \"a\" 3x1 | E \"b\" \"b\" 2x1\n"
        "2: B \"Q\" \"Q\" 2x1 | D \"R\" \"R\" 1x1 | E \"R\" \"R\" 2x1\n"
        "== sheet2 pages 1\n");
}
