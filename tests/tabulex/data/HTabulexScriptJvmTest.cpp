// A sheet's before-report script adds the data source that its cells show,
// and the run loads it from an SQLite database made from
// tests/data/tabulex/data/generate-sales.sql through the real Java database
// layer. One virtual machine per process: ctest runs the suite JvmScript in a
// process of its own.
#include <gtest/gtest.h>

#include "spreadsheet/sheet/HPyExpr.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSourceList.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ReportFixture.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;

class JvmScript : public JvmReportFixture<JvmScript> {
protected:
    static void SetUpTestSuite()
    {
        startDatabases(R"([{"IsEncoded":false,"connName":"lite","url":"lite.db"}])", {},
            { QStringLiteral("tabulex/data/generate-sales.sql") });
        // The scripts run on the process's script engine; it is made before
        // any test takes its live-object baseline.
        const HPyExpr makesTheScriptEngine;
    }
};

} // namespace

TEST_F(JvmScript, ASourceAddedBeforeTheRunIsLoadedAndShown)
{
    const Design d { report.get(), report->getDBSheetByIndex(0) };
    d.sheet->setSheetName(QStringLiteral("Items"));
    d.text(1, 1, QStringLiteral("Item"));
    d.bind(1, 2, QStringLiteral("scripted"), QStringLiteral("item"), ExpansionFixtures::List);
    d.sheet->sheetOption().setReportBeforeEvent(
        QStringLiteral("sheet.addDataSource(JSON.stringify({connName: 'lite', dsName: 'scripted',"
                       " sqlStr: 'select item from sales order by k'}))"));
    ASSERT_FALSE(report->dataSourceList()->contain(QStringLiteral("scripted")));

    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    auto *sheet = qobject_cast<HReportSheet *>(report->reportSheetList().value(0));
    ASSERT_NE(sheet, nullptr);
    QStringList shown;
    for (int y = 1; y < sheet->getRowCount(); ++y)
        shown << sheet->getCellText(1, y);
    while (!shown.isEmpty() && shown.last().isEmpty())
        shown.removeLast();
    EXPECT_EQ(shown.join(QLatin1Char(',')), QStringLiteral("Item,n1,s1,n2,e1,s2"));
}
