// A paged report over 150 sales in an SQLite database made from
// tests/data/tabulex/data/paged-sales.sql, through the real Java database
// layer and the export driver, read back from its PDF: the title and header
// rows atop every page, a fixed foot row at the bottom of every page, each
// region's head on every page its rows run on and its foot on every page
// they leave, the region merged down and split into one piece per page.
// One virtual machine per process: ctest runs the suite JvmPaged in a
// process of its own.
#include <gtest/gtest.h>

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include "spreadsheet/widget/HPageSetupInfo.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ReportFixture.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;

const QString s_title = QStringLiteral("分页销售报表");
const QString s_head = QStringLiteral("区内明细");
const QString s_foot = QStringLiteral("区小计");
const QString s_pageFoot = QStringLiteral("本页结束");

class JvmPaged : public JvmReportFixture<JvmPaged> {
protected:
    static void SetUpTestSuite()
    {
        startDatabases(R"([{"IsEncoded":false,"connName":"lite","url":"lite.db"}])", {},
            { QStringLiteral("tabulex/data/paged-sales.sql") });
    }
};

// Rows: 1 title, 2 header (the title rows of every page), 3 a region's head,
// 4 its sales, 5 its foot (a repeated row group), 6 a thin ordinary row that
// ends the group, the region merged down over rows 3 to 6; 7 the fixed foot
// row of every page.
void buildTemplate(const Design &d)
{
    HDBSheet *s = d.sheet;
    s->setColumnCount(5);
    s->setRowCount(8);
    const int widths[] = { 0, 120, 80, 200, 120 };
    for (int x = 1; x <= 4; ++x)
        s->setColumnWidth(x, widths[x]);
    d.text(1, 1, s_title);
    s->mergeCells(HCell(1, 1), HCell(4, 1));
    const QString headers[] = { QStringLiteral("大区"), QStringLiteral("编号"),
                                QStringLiteral("客户"), QStringLiteral("金额") };
    for (int x = 1; x <= 4; ++x)
        d.text(x, 2, headers[x - 1]);
    s->setFixedRowCount(3);

    // Every cell of the region's band follows the region, the texts too: a
    // cell without a parent is made once, not once per region.
    const auto follower = [&](int x, int y) {
        HDBCellData *b = s->getDBCellDataP(HCell(x, y), true);
        b->setExpandOri(HDBStyle::ExpandOri_Vertical);
        b->setTopParentType(HDBStyle::DataParentType_None);
        Design::leftParent(b, HCell(1, 3));
    };
    d.bind(1, 3, QStringLiteral("sales"), QStringLiteral("region"), ExpansionFixtures::Group);
    s->mergeCells(HCell(1, 3), HCell(1, 6));
    d.text(2, 3, s_head);
    follower(2, 3);
    s->mergeCells(HCell(2, 3), HCell(4, 3));
    HDBCellData *id =
        d.bind(2, 4, QStringLiteral("sales"), QStringLiteral("id"), ExpansionFixtures::List);
    Design::leftParent(id, HCell(1, 3));
    for (const auto &[x, field] : { std::pair{ 3, "customer" }, std::pair{ 4, "amount" } }) {
        HDBCellData *b = d.bind(x, 4, QStringLiteral("sales"), QLatin1String(field),
            ExpansionFixtures::List);
        Design::leftParent(b, HCell(2, 4));
    }
    d.text(2, 5, s_foot);
    follower(2, 5);
    HDBCellData *sum =
        d.bind(4, 5, QStringLiteral("sales"), QStringLiteral("amount"), ExpansionFixtures::Stat);
    sum->setStatisticType(HDBStyle::StatisticsType_Sum);
    Design::leftParent(sum, HCell(1, 3));
    follower(2, 6);
    s->setRowHeight(6, 4);
    s->setRepeatedHeadRow(3, 3);
    s->setRepeatedRowRegion(4, 4);
    s->setRepeatedFootRow(5, 5);

    d.text(1, 7, s_pageFoot);
    s->mergeCells(HCell(1, 7), HCell(4, 7));
    s->setFixedFootBeginRow(7);
    s->setFixedFootRowCount(1);

    HPageSetupInfo &page = s->pageSetupInfo();
    page.m_paperType = QPagedPaintDevice::A4;
    page.m_orientation = 0;
    d.report->addDataSource(QStringLiteral("sales"), QStringLiteral("lite"),
        QStringLiteral("select id, region, customer, amount from sales order by id"));
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The region of a sale by its id, as the fixture makes them.
QString regionOf(int id)
{
    return id <= 70 ? QStringLiteral("North")
                    : id <= 120 ? QStringLiteral("South") : QStringLiteral("West");
}

} // namespace

TEST_F(JvmPaged, EveryPageHasItsTitlesGroupRowsAndFoot)
{
    report->removeSheet_i(1); // one design sheet: every page of the PDF is its
    buildTemplate(Design{ report.get(), report->getDBSheetByIndex(0) });
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    ASSERT_EQ(report->outputReport_i(out.path(), true, false, true, false, false, false), 0);
    ASSERT_EQ(report->reportSheetList().size(), 1);
    const auto *sheet = static_cast<HReportSheet *>(report->reportSheetList().first());
    const QString pdf = out.path() + QStringLiteral("/exportReport.pdf");

    const QString info = run(QStringLiteral("pdfinfo"), { pdf });
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
    const int pageCount = pages.captured(1).toInt();
    EXPECT_EQ(pageCount, sheet->pageCount);
    ASSERT_GT(pageCount, 3) << "the fixture must run over several pages";

    const QRegularExpression sale(QStringLiteral("\\bC(\\d+)\\b"));
    QMap<int, int> seen; // sale id -> times printed
    for (int n = 1; n <= pageCount; ++n) {
        SCOPED_TRACE(n);
        const QString text = run(QStringLiteral("pdftotext"),
            { QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(n),
              QStringLiteral("-l"), QString::number(n), pdf, QStringLiteral("-") });
        QStringList lines;
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines.append(line.simplified());
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines.at(0), s_title) << "the title once, atop the page";
        EXPECT_EQ(text.count(s_title), 1);
        EXPECT_EQ(lines.at(1), QStringLiteral("大区 编号 客户 金额"));
        EXPECT_EQ(lines.last(), s_pageFoot) << "the fixed foot row at the bottom";

        // Regions whose sales this page shows, in order.
        QStringList regions;
        auto it = sale.globalMatch(text);
        while (it.hasNext()) {
            const int id = it.next().captured(1).toInt();
            ++seen[id];
            if (!regions.contains(regionOf(id)))
                regions.append(regionOf(id));
        }
        ASSERT_FALSE(regions.isEmpty());
        // One head and one foot per region on the page: the region's own or
        // the copies at the page's start and end.
        EXPECT_EQ(text.count(s_head), regions.size());
        EXPECT_EQ(text.count(s_foot), regions.size());
        // The first row below the titles is the head of the page's first
        // region, the last row above the page foot its last region's foot.
        EXPECT_TRUE(lines.at(2).contains(s_head)) << lines.at(2).toStdString();
        EXPECT_TRUE(lines.at(lines.size() - 2).contains(s_foot))
            << lines.at(lines.size() - 2).toStdString();
        // Every region shown has its name in its piece of the merged cell.
        for (const QString &region : regions)
            EXPECT_TRUE(text.contains(region)) << region.toStdString();
    }
    ASSERT_EQ(seen.size(), 150);
    EXPECT_EQ(seen.firstKey(), 1);
    EXPECT_EQ(seen.lastKey(), 150);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << "sale " << it.key() << " printed once";
}
