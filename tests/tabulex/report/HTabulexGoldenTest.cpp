// Whole generation runs over injected rows: every output sheet dumped as text
// and compared with golden files under tests/data/tabulex/report
// (NORVALE_UPDATE_GOLDEN=1 rewrites them), and a generated sheet printed to
// PDF and read back.
#include "tabulex/report/HTabulex.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/template/HCondProperty.h"
#include "tabulex/template/HCondPropertys.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"
#include "tests/tabulex/report/OutputSheetText.h"

namespace {

using ExpansionFixtures::Design;

using OutputSheetText::golden;

class GoldenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        ASSERT_TRUE(m_run.begin());
    }
    void TearDown() override
    {
        report.reset();
        m_run.end();
        EXPECT_EQ(mallocCount(), m_run.baseline()) << "every object of the run is deleted";
    }

    // A report object whose design sheets have the given names.
    void make(const QStringList &names)
    {
        report = std::make_unique<HTabulex>(nullptr, names.size());
        for (int i = 0; i < names.size(); ++i)
            report->getDBSheetByIndex(i)->setSheetName(names.at(i));
        HTabulex::s_errorID = 0;
    }
    Design design(int i) const { return { report.get(), report->getDBSheetByIndex(i) }; }
    // A cell holding an expression, read by other expressions as a number.
    void expression(int sheet, int x, int y, const QString &text) const
    {
        HDBSheet *s = report->getDBSheetByIndex(sheet);
        s->setSingleCellText(x, y, text, QString());
        s->setSingleCellExpression(x, y, true);
        s->getCellDataP(x, y, true)->setDataType(QVariant::Double);
    }
    // Generates (paged, no export) and compares every output sheet with the
    // golden file.
    void expectGolden(const QString &file)
    {
        ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0)
            << errorFile().toStdString();
        const QString dump = OutputSheetText::reportText(*report);
        EXPECT_EQ(dump.toStdString(), golden(file, dump).toStdString());
    }
    QString errorFile() const { return m_run.errorFile(); }

    std::unique_ptr<HTabulex> report;

private:
    GenerationRun m_run;
};

TEST_F(GoldenTest, ExpansionFixturesGenerateTheirOutputSheets)
{
    for (const ExpansionFixtures::Fixture &f : ExpansionFixtures::all()) {
        SCOPED_TRACE(f.name);
        make({ QStringLiteral("Sheet1") });
        f.build(design(0));
        expectGolden(QString::fromLatin1(f.name) + QStringLiteral(".txt"));
    }
}

TEST_F(GoldenTest, ExpressionsOverExpandedCells)
{
    // A list of amounts, their total through a sheet-qualified reference to
    // the list (all its values), a condition on the total that colours it
    // red, and a comment computed from the total.
    make({ QStringLiteral("List") });
    const Design d = design(0);
    d.text(1, 1, QStringLiteral("Name"));
    d.text(2, 1, QStringLiteral("Amount"));
    d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("name"), ExpansionFixtures::List);
    HDBCellData *amount =
        d.bind(2, 2, QStringLiteral("ds"), QStringLiteral("amount"), ExpansionFixtures::List);
    Design::leftParent(amount, HCell(1, 2));
    d.numeric(2, 2);
    d.text(1, 3, QStringLiteral("Total"));
    expression(0, 2, 3, QStringLiteral("=SUM(List!B2)"));
    auto *red = new HCondProperty;
    addMallocCount();
    red->setCondStr(QStringLiteral("=List!B3>50"));
    red->addCondProperty_BKColor(HStyle::CondPropertyBKColorType_Cell, QColor(255, 0, 0));
    HCondPropertys properties;
    properties.append(red);
    d.sheet->condPropertysMapPtr()->insert(HCell(2, 3), std::move(properties));
    d.sheet->getCellDataP(2, 3, true)->setComment(QStringLiteral("{\"t\":\"=List!B3/3\"}"));
    d.source(QStringLiteral("ds"), { { QStringLiteral("name"), { "x", "y", "z" } },
                                     { QStringLiteral("amount"), { 10, 20, 30 } } });
    expectGolden(QStringLiteral("expressions.txt"));
    EXPECT_TRUE(report->triggerAlert()) << "the condition held";
}

TEST_F(GoldenTest, DataThatReadsLikeAFormulaStaysData)
{
    // A value from the database is shown as it came; a formula that the
    // report itself writes into the output sheet is computed.
    make({ QStringLiteral("List") });
    const Design d = design(0);
    d.bind(1, 1, QStringLiteral("ds"), QStringLiteral("v"), ExpansionFixtures::List);
    d.text(2, 1, QStringLiteral("x"));
    d.source(QStringLiteral("ds"), { { QStringLiteral("v"), { "=1+1", "=Math.max=0" } } });
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    auto *out = qobject_cast<HReportSheet *>(report->reportSheetList().value(0));
    ASSERT_NE(out, nullptr);
    out->setCellText(2, 1, QStringLiteral("=2+3"), QString(), nullptr);
    report->expandEngineList().calcAllReportSheetExprCells();
    EXPECT_EQ(out->getCellText(1, 1), QStringLiteral("=1+1"));
    EXPECT_EQ(out->getCellText(1, 2), QStringLiteral("=Math.max=0"));
    EXPECT_FALSE(out->cellExprValues.contains(HCell(1, 1)));
    EXPECT_FALSE(out->cellExprValues.contains(HCell(1, 2)));
    EXPECT_EQ(out->cellExprValues.value(HCell(2, 1)), QStringLiteral("5"));
}

TEST_F(GoldenTest, PageIndexesAcrossTwoSheets)
{
    // Each sheet: a list that breaks a page before every second value (three
    // pages of two rows), each row naming its page and the sheet's page
    // count. The second sheet's pages follow the first sheet's.
    make({ QStringLiteral("First"), QStringLiteral("Second") });
    for (int i = 0; i < 2; ++i) {
        const Design d = design(i);
        HDBCellData *list =
            d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("v"), ExpansionFixtures::List);
        list->setPagingFieldRowCount(2);
        // Unbound, but under the list: one copy per row.
        d.text(2, 2, QStringLiteral("page #PAGEINDEX(A2) of #PAGECOUNT()"));
        HDBCellData *label = d.sheet->getDBCellDataP(HCell(2, 2), true);
        Design::leftParent(label, HCell(1, 2));
    }
    design(0).source(QStringLiteral("ds"),
                     { { QStringLiteral("v"), { "v1", "v2", "v3", "v4", "v5", "v6" } } });
    expectGolden(QStringLiteral("page-indexes.txt"));
    EXPECT_EQ(report->m_pageCount, 6);
}

// ---- PDF of a generated sheet ----

using TestSupport::runTool;

TEST_F(GoldenTest, AGeneratedSheetPrintsToPdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    // A title, groups with their lists, a page break before every second
    // group and the total of all rows at the end.
    make({ QStringLiteral("Sales") });
    const Design d = design(0);
    d.text(1, 1, QStringLiteral("Regions"));
    HDBCellData *group =
        d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("region"), ExpansionFixtures::Group);
    group->setPagingFieldRowCount(2);
    HDBCellData *item =
        d.bind(2, 2, QStringLiteral("ds"), QStringLiteral("item"), ExpansionFixtures::List);
    Design::leftParent(item, HCell(1, 2));
    d.text(1, 3, QStringLiteral("Total"));
    HDBCellData *total =
        d.bind(2, 3, QStringLiteral("ds"), QStringLiteral("n"), ExpansionFixtures::Stat);
    total->setStatisticType(HDBStyle::StatisticsType_Sum);
    d.numeric(2, 3);
    d.source(QStringLiteral("ds"),
             { { QStringLiteral("region"), { "North", "North", "South", "East", "West" } },
               { QStringLiteral("item"), { "n1", "n2", "s1", "e1", "w1" } },
               { QStringLiteral("n"), { 100, 200, 300, 400, 500 } } });
    ASSERT_EQ(report->generateReportSheets(true, false, true, false, false), 0)
        << errorFile().toStdString();
    ASSERT_EQ(report->reportSheetList().size(), 1);
    auto *sheet = qobject_cast<HReportSheet *>(report->reportSheetList().first());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->pageCount, 2);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sales.pdf"));
    report->outputSheetToPDF(sheet, path);
    QStringList pages = runTool(QStringLiteral("pdftotext"), { path, QStringLiteral("-") })
                            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    ASSERT_EQ(pages.size(), 2) << pages.join(QStringLiteral("<page>")).toStdString();
    const QString all = pages.join(QLatin1Char('\n'));
    for (const char *expected : { "Regions", "North", "South", "East", "West", "n1", "n2",
                                  "s1", "e1", "w1", "Total", "1500" }) {
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected)))
            << expected << " in " << all.toStdString();
    }
    EXPECT_TRUE(pages.first().contains(QStringLiteral("North")));
    EXPECT_TRUE(pages.last().contains(QStringLiteral("1500"))) << "the total ends the report";
}

} // namespace
