/*
 * Checks the plain settings of a report object: model name, parameter values, page index, plug-in
 * file extension, background, watermark and data sources. Each test builds its own HTabulex with
 * one or two sheets and generates no report, so the results follow from the setters alone. Some
 * tests call through an HSpreadsheet reference and read the outcome back from the report's option,
 * which ties the base class hooks to the report's settings. The static error id outlives a report,
 * so the test that changes it also resets it.
 */
#include "tabulex/report/HTabulex.h"

#include <gtest/gtest.h>

#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"

namespace {

// Positions in the list follow the order of the calls, which the tests rely on when they read a
// parameter back by index.
void addParam(HTabulex &report, const QString &name)
{
    auto *p = new HReportParam(report.getReportParams());
    p->setName(name);
    report.getReportParams()->addReportParam(p);
}

} // namespace

TEST(HTabulexPropertiesTest, ModelNameIsTheFileNameWithoutEveryCel)
{
    // The directory is cut off first, so "/models.cel/c" gives "c". A repeated ending goes
    // completely ("a.cel.cel" gives "a"), while ".CEL" stays because the match is case-sensitive.
    const struct {
        const char *path;
        const char *name;
    } cases[] = {
        {"/models/sales.cel", "sales"},
        {"/models/a.cel.cel", "a"},
        {"/models/b.CEL", "b.CEL"},
        {"/models.cel/c", "c"},
        {"", ""},
    };
    HTabulex report(nullptr, 1);
    // One report serves all cases, so each path must replace the name left by the one before; the
    // empty path at the end must clear it.
    for (const auto &c : cases) {
        report.setCurrModelFileName(QString::fromUtf8(c.path));
        EXPECT_EQ(report.currModelFileName(), QString::fromUtf8(c.path));
        EXPECT_EQ(report.currModelName(), QString::fromUtf8(c.name)) << c.path;
    }
}

TEST(HTabulexPropertiesTest, SetReportParamsFillsWhileBothHaveAnEntry)
{
    HTabulex report(nullptr, 1);
    addParam(report, QStringLiteral("a"));
    addParam(report, QStringLiteral("b"));
    ASSERT_EQ(report.reportParamCount(), 2);

    // Values pair with parameters by position. The third value has no partner and is dropped
    // rather than creating a parameter.
    report.setReportParams({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    EXPECT_EQ(report.getReportParams()->at(0)->value(), QStringLiteral("1"));
    EXPECT_EQ(report.getReportParams()->at(1)->value(), QStringLiteral("2"));
    EXPECT_EQ(report.reportParamCount(), 2);

    // A shorter list overwrites only the front: "b" keeps the "2" of the previous call.
    report.setReportParams({QStringLiteral("x")});
    EXPECT_EQ(report.getReportParams()->at(0)->value(), QStringLiteral("x"));
    EXPECT_EQ(report.getReportParams()->at(1)->value(), QStringLiteral("2"));

    report.clearReportParams();
    report.setReportParams({QStringLiteral("y")});
    EXPECT_EQ(report.reportParamCount(), 0);
}

TEST(HTabulexPropertiesTest, SheetsOfTheTotalPageCountListTakeNoPageIndex)
{
    HTabulex report(nullptr, 2);
    HSheet *counted = report.getSheetByIndex(0);
    HSheet *skipped = report.getSheetByIndex(1);
    report.option().setSheetNameListOfTotalPageCount({skipped->sheetName()});
    report.m_pageIndex = 1;
    report.addPageIndex(skipped);
    EXPECT_EQ(report.m_pageIndex, 1);
    report.addPageIndex(counted);
    EXPECT_EQ(report.m_pageIndex, 2);

    // The names compare with case.
    report.option().setSheetNameListOfTotalPageCount({skipped->sheetName().toUpper()});
    // The listed name is now upper case and no longer matches, so the sheet skipped before is
    // counted and the index goes from 2 to 3. This needs a default sheet name with a lower-case
    // letter.
    report.addPageIndex(skipped);
    EXPECT_EQ(report.m_pageIndex, 3);
}

TEST(HTabulexPropertiesTest, PluginExtensionIsJsonOnlyForTheMainSheetOfARepaintReport)
{
    HTabulex report(nullptr, 2);
    HSheet *main = report.getSheetByIndex(0);
    HSheet *second = report.getSheetByIndex(1);
    const struct {
        bool repaint;
        HSheet *sheet;
        const char *ext;
    } cases[] = {
        {false, main, ".html"},
        {false, second, ".html"},
        {true, main, ".json"},
        {true, second, ".html"},
        {true, nullptr, ".html"},
    };
    // Both conditions must hold for ".json": the repaint flag and the sheet at index 0. A null
    // sheet is accepted and gets ".html".
    for (const auto &c : cases) {
        report.setRepaintReport(c.repaint);
        EXPECT_EQ(report.exportPluginExtFileName(c.sheet), QString::fromUtf8(c.ext))
            << c.repaint << " " << (c.sheet == main);
    }
}

TEST(HTabulexPropertiesTest, BackgroundHooks)
{
    HTabulex report(nullptr, 1);
    HSpreadsheet &book = report;

    // The option keeps the full value, alpha byte included, while the hook answers with the low 24
    // bits: 0x80FF0000 reads back as 0xFF0000.
    book.setSheetBKColor(0x80FF0000);
    EXPECT_EQ(book.sheetBKColor(), 0xFF0000u);
    EXPECT_EQ(report.option().sheetBKColor(), 0x80FF0000u);
    book.cancelSheetBKColor();
    EXPECT_EQ(book.sheetBKColor(), 3u);

    EXPECT_TRUE(book.hasSheetBKImage()) << "answers true while no image is stored";
    book.setSheetBKImage(QByteArray("png"));
    EXPECT_FALSE(book.hasSheetBKImage());
    EXPECT_EQ(book.sheetBKImage(), QByteArray("png"));
    book.cancelSheetBKImage();
    EXPECT_TRUE(book.hasSheetBKImage());
    EXPECT_TRUE(book.sheetBKImage().isEmpty());
}

TEST(HTabulexPropertiesTest, OptionHooksAndCallerSettings)
{
    HTabulex report(nullptr, 1);
    HSpreadsheet &book = report;
    EXPECT_FALSE(book.isDrawWatermark());
    // Setting a text is enough to turn the watermark on; no separate switch is involved.
    report.option().setWatermarkText(QStringLiteral("draft"));
    EXPECT_TRUE(book.isDrawWatermark());
    book.setAutoPagerSize(true);
    EXPECT_TRUE(book.isAutoPaperSize());
    report.setSpreadReport(true);
    EXPECT_TRUE(book.isSpreadReport());
    book.setErrorID(3007);
    EXPECT_EQ(HTabulex::s_errorID, 3007);
    // The id is static, so 3007 would otherwise still be set for tests that run later in the same
    // process.
    HTabulex::s_errorID = 0;

    report.setSelExportSheets(QStringLiteral("s1,s2"));
    EXPECT_EQ(book.getSelExportSheets(), QStringLiteral("s1,s2"));
    EXPECT_EQ(report.printReport_i(), 0);
    EXPECT_TRUE(report.isMainReport());
    EXPECT_FALSE(report.isRepaintReport());
    EXPECT_EQ(report.getGenerateCellCount(), 0);
}

TEST(HTabulexPropertiesTest, DataSourcesThroughTheReportObject)
{
    HTabulex report(nullptr, 1);
    report.addDataSource(QStringLiteral("ds"), QStringLiteral("c"), QStringLiteral("q1"));
    // Adding a name that exists makes no second entry, so the count stays 1.
    report.addDataSource(QStringLiteral("ds"), QStringLiteral("c"), QStringLiteral("q2"));
    EXPECT_EQ(report.dataSourceCount(), 1);
    EXPECT_TRUE(report.containDataSource(QStringLiteral("ds")));
    EXPECT_NE(report.dataSource(QStringLiteral("ds")), nullptr);
    // An unknown name yields null, which callers have to check before using the result.
    EXPECT_EQ(report.dataSource(QStringLiteral("none")), nullptr);
    EXPECT_EQ(report.dataSources(), QStringList{QStringLiteral("ds")});
    EXPECT_FALSE(report.isMemoryDB(QStringLiteral("ds")));
    EXPECT_FALSE(report.getNewDataSourceName().isEmpty());
    EXPECT_NE(report.getNewDataSourceName(), QStringLiteral("ds"));
}
