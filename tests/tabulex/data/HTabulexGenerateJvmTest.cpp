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
