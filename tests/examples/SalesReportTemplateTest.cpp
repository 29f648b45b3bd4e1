// The reference sales report's template: the committed file is what the
// builder makes, it keeps what the report needs through a save and a load,
// and a generation over a few injected sales gives the grouped layout
// (golden file tests/data/examples/sales-report-small.txt).
#include "tests/examples/SalesReportTemplate.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPagedPaintDevice>
#include <QTemporaryDir>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HPageSetupInfo.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSource.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"
#include "tests/tabulex/report/OutputSheetText.h"

namespace {

// Every test calls make() before it touches report, then either fills the report with the builder
// or loads the committed file. The first test holds the two equal byte for byte, so what the
// others find in the loaded file also holds for the builder. The fixture gives each test its own
// temporary directory and compares the object count with the run's baseline at the end.
const QString s_committed = QStringLiteral(NORVALE_SOURCE_DIR "/examples/reference/sales-report.cel");

// A file that cannot be opened reads as an empty array, just like an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SalesReportTemplateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        ASSERT_TRUE(m_run.begin());
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override
    {
        // Deleted by hand, since the member would outlive this function and its objects would
        // still be counted below. After a failed SetUp the pointer is null and the reset does
        // nothing.
        report.reset();
        m_run.end();
        EXPECT_EQ(mallocCount(), m_run.baseline()) << "every object of the run is deleted";
    }
    void make()
    {
        report = std::make_unique<HTabulex>(nullptr, 1);
        // The error id is static and outlives a report, so one left by an earlier report is
        // cleared here.
        HTabulex::s_errorID = 0;
    }
    QString path(const char *name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QString errorFile() const { return m_run.errorFile(); }

    std::unique_ptr<HTabulex> report;

private:
    GenerationRun m_run;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SalesReportTemplateTest, TheCommittedFileIsWhatTheBuilderMakes)
{
    // NORVALE_UPDATE_GOLDEN=1 writes the builder's file over the committed one.
    make();
    SalesReportTemplate::build(*report);
    ASSERT_EQ(report->saveToFile(path("built.cel")), 0);
    const QByteArray built = readAll(path("built.cel"));
    // Without this check, two unreadable files would compare equal below.
    ASSERT_FALSE(built.isEmpty());
    if (qEnvironmentVariableIsSet("NORVALE_UPDATE_GOLDEN")) {
        // The block's end closes the file, so the comparison below reads the complete new content.
        QFile out(s_committed);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(built);
    }
    EXPECT_TRUE(readAll(s_committed) == built)
        << "examples/reference/sales-report.cel differs from the builder's template";
}

TEST_F(SalesReportTemplateTest, TheFileKeepsPaperPrintTitlesAndSource)
{
    // What the outputs depend on and a save could lose: the print titles
    // of the PDF pages, landscape paper, fixed paper size, the connection.
    make();
    ASSERT_EQ(report->loadFromFile(s_committed), 0);
    const HDBSheet *sheet = report->getDBSheetByIndex(0);
    ASSERT_NE(sheet, nullptr);
    const HPageSetupInfo &page = sheet->pageSetupInfo();
    EXPECT_TRUE(page.m_isPrintFixedRows) << "title and header repeat on every page";
    EXPECT_FALSE(page.m_isPrintFixedCols);
    EXPECT_EQ(page.m_orientation, 1);
    EXPECT_EQ(page.m_paperType, int(QPagedPaintDevice::A4));
    EXPECT_EQ(sheet->getFixRowCount(), 3);
    EXPECT_FALSE(report->option().isAutoPaperSize());
    const HDataSource *source = report->dataSource(QLatin1String(SalesReportTemplate::DataSource));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->connName(), QLatin1String(SalesReportTemplate::Connection));
    // The id comes last to settle the order of sales with the same city and date.
    EXPECT_TRUE(source->queryStr().endsWith(QLatin1String("order by region, city, order_date, id")));
}

TEST_F(SalesReportTemplateTest, APageSetUpWithoutPrintTitlesReadsBackWithout)
{
    // Files written before print titles were stored hold neither member.
    make();
    SalesReportTemplate::build(*report);
    report->getDBSheetByIndex(0)->pageSetupInfo().m_isPrintFixedRows = false;
    ASSERT_EQ(report->saveToFile(path("plain.cel")), 0);
    // One substring covers both the row and the column member: a flag that is off is left out.
    EXPECT_FALSE(readAll(path("plain.cel")).contains("PrintFixed"));
    make();
    // Set to true first, so that the false below can only come from the load.
    report->getDBSheetByIndex(0)->pageSetupInfo().m_isPrintFixedRows = true;
    ASSERT_EQ(report->loadFromFile(path("plain.cel")), 0);
    EXPECT_FALSE(report->getDBSheetByIndex(0)->pageSetupInfo().m_isPrintFixedRows);
}

TEST_F(SalesReportTemplateTest, GroupsAndTotalsOverInjectedSales)
{
    make();
    ASSERT_EQ(report->loadFromFile(s_committed), 0);
    // Stands in for the query's result: one list per field, with index i across the lists making
    // up one sale. Four sales in three cities and two regions give 2 + 4 + 3 + 2 + 1 = 12 rows.
    // Hangzhou's subtotal is quantity 3 and amount 6, East's total 6 and 36, the grand total 1006
    // and 46.
    report->dsDataMap()[QLatin1String(SalesReportTemplate::DataSource)] = {
        { "region", { "East", "East", "East", "North" } },
        { "city", { "Hangzhou", "Hangzhou", "上海", "北京" } },
        { "order_date", { "2024-01-02", "2024-03-04", "2024-05-06", "2025-12-31" } },
        { "product", { "Mouse", "Desk", "Lamp", "Pen" } },
        { "customer", { "Acme", "Globex", "Initech", "张三" } },
        { "quantity", { 1, 2, 3, 1000 } },
        { "unit_price", { 1.5, 2.25, 10, 0.01 } },
        { "amount", { 1.5, 4.5, 30, 10 } },
    };
    ASSERT_EQ(report->generateReportSheets(true, false, false, true, false), 0)
        << errorFile().toStdString();
    const QString dump = OutputSheetText::reportText(*report);
    EXPECT_EQ(dump.toStdString(),
        TestSupport::golden(QStringLiteral("examples/sales-report-small.txt"), dump).toStdString());
}
