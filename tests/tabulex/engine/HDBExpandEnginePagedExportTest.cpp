// Writing an output sheet that is printed in pages: merges cut into one
// piece per page (below the repeated rows of every page, with the text of a
// text cell flowing from piece to piece), the page breaks at the copies of
// the fixed lines, and lists that fill their pages with empty rows. The page
// layout the pagination would leave (fixed line copies, repeated row
// groups, page-break rows) is set on the engine by hand.
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HPageSetupInfo.h"
#include "spreadsheet/widget/HSheetDrawer.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

constexpr QRgb Green = 0xFF00FF00;

// A report object of one design sheet whose output is written with paging.
// Every test ends with the live-object counter where it started.
class PagedExportTest : public OutputSheetFixture {
protected:
    // Expands the design sheet; the output rows and columns are the design's.
    void expand()
    {
        newEngine();
        ASSERT_EQ(engine->generateReport(true, false, false, false), 0);
        engine->updateColumnRowsIndexList();
    }
    HRowAttribute *row(int index) const { return engine->m_rowByIndex.value(index); }
    HColumnAttribute *column(int index) const { return engine->m_columnByIndex.value(index); }
    // Writes the output sheet on a custom paper without margins whose
    // printable height is bodyHeight pixels (wide enough for every column).
    void write(double bodyHeight = 20000)
    {
        out = new HReportSheet(report.get());
        addMallocCount();
        out->setSheetName(QStringLiteral("out"));
        HPageSetupInfo &page = out->pageSetupInfo();
        page.m_paperType = 30;
        page.m_orientation = 0;
        page.m_leftMargin = page.m_rightMargin = page.m_topMargin = page.m_bottomMargin = 0;
        page.m_paperWidth = 2000;
        page.m_paperHeight = bodyHeight * 25.4 / g_logicalDpiY;
        engine->m_reportSheet = out;
        engine->exportToSheet(out, true, false);
    }
    // The merged pieces, begin -> end, of the pieces that span more than one
    // cell.
    QMap<HCell, HCell> groups() const { return out->getAllGroupCells(); }
};

// ---- Merges cut at page starts ----

TEST_F(PagedExportTest, MergesAreCutIntoOnePiecePerPageBelowTheRepeatedRows)
{
    // Engine rows run as the design's: the merge B5:C9 unless a case says
    // otherwise. Expected pieces are sheet cells (after dropped rows).
    struct Group {
        int head, foot;
        QList<int> breaks; // engine row indexes of the first body row after the copies
    };
    enum Result { Pieces, Whole };
    const struct {
        const char *name;
        Result result;
        HCell first, last;
        QList<int> breakRows; // page-break rows (fixed row count below 2)
        int fixedRows;
        QList<int> fixedRowList; // first rows of the title copies
        int fixedColumns;
        QList<int> fixedColumnList;
        QList<Group> groups;
        QList<int> hiddenRows;
        QList<QPair<HCell, HCell>> pieces;
    } cases[] = {
        { "a page start inside", Pieces, HCell(2, 5), HCell(3, 9), { 8 }, 1, {}, 0, {}, {}, {},
            { { HCell(2, 5), HCell(3, 7) }, { HCell(2, 8), HCell(3, 9) } } },
        { "page starts outside only: one merge as unpaged", Whole, HCell(2, 5), HCell(3, 9),
            { 3, 10 }, 1, {}, 0, {}, {}, {}, {} },
        // Two title rows are copied at the top of page 2 (rows 8 and 9).
        { "fixed row count 3", Pieces, HCell(2, 5), HCell(2, 12), {}, 3, { 8 }, 0, {}, {}, {},
            { { HCell(2, 5), HCell(2, 7) }, { HCell(2, 10), HCell(2, 12) } } },
        // The copies fill what page 2 holds of the merge: no piece there.
        { "a piece under the title copies only", Pieces, HCell(2, 5), HCell(2, 9), {}, 3, { 8 }, 0,
            {}, {}, {}, { { HCell(2, 5), HCell(2, 7) } } },
        // Row 7 repeats the group's foot at the bottom of page 1, row 8 its
        // head at the top of page 2.
        { "repeated foot and head rows", Pieces, HCell(2, 5), HCell(2, 12), { 8 }, 1, {}, 0, {},
            { { 1, 1, { 9 } } }, {},
            { { HCell(2, 5), HCell(2, 6) }, { HCell(2, 9), HCell(2, 12) } } },
        { "the same with a dropped row above: one numbering", Pieces, HCell(2, 5), HCell(2, 12),
            { 8 }, 1, {}, 0, {}, { { 1, 1, { 9 } } }, { 3 },
            { { HCell(2, 4), HCell(2, 5) }, { HCell(2, 8), HCell(2, 11) } } },
        { "a merge of repeated rows only", Pieces, HCell(2, 7), HCell(2, 8), { 8 }, 1, {}, 0, {},
            { { 1, 1, { 9 } } }, {}, {} },
        // Column 1 is the fixed column, copied at column 5 for page 2.
        { "both ways", Pieces, HCell(2, 5), HCell(7, 9), { 8 }, 1, {}, 2, { 5 }, {}, {},
            { { HCell(2, 5), HCell(4, 7) }, { HCell(6, 5), HCell(7, 7) },
                { HCell(2, 8), HCell(4, 9) }, { HCell(6, 8), HCell(7, 9) } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        report->option().setExportNoSpaceCell(false);
        text(c.first.x(), c.first.y(), QStringLiteral("whole"));
        sheet->setSingleCellBKColor(c.first.x(), c.first.y(), Green);
        sheet->mergeCells(c.first, c.last);
        text(9, 14, QStringLiteral("end"));
        sheet->setFixedRowCount(c.fixedRows);
        sheet->setFixedColumnCount(c.fixedColumns);
        for (int r : c.hiddenRows) {
            text(1, r, QStringLiteral("hidden"));
            sheet->setRowVisible(r, false);
        }
        expand();
        for (int r : c.breakRows)
            engine->m_pageBreakRows.insert(row(r));
        for (int r : c.fixedRowList)
            engine->m_fixedRowList.append(row(r));
        for (int x : c.fixedColumnList)
            engine->m_fixedColumnList.append(column(x));
        for (const Group &g : c.groups) {
            HRepeatedRowInfo info(engine);
            info.m_headRowCount = g.head;
            info.m_footRowCount = g.foot;
            info.m_breakRowIndexes = g.breaks;
            engine->m_repeatedRowInfos.append(info);
        }
        write();

        const int dropped = c.hiddenRows.size();
        const HCell first(c.first.x(), c.first.y() - dropped);
        const HCell last(c.last.x(), c.last.y() - dropped);
        if (c.result == Whole) {
            EXPECT_EQ(groups(), (QMap<HCell, HCell> { { first, last } }));
            EXPECT_TRUE(out->splitGroupCells.isEmpty());
            EXPECT_TRUE(out->splitGroupRanges.isEmpty());
            continue;
        }
        QMap<HCell, HCell> expected;
        for (const auto &piece : c.pieces)
            expected.insert(piece.first, piece.second);
        EXPECT_EQ(groups(), expected);
        EXPECT_EQ(out->splitGroupRanges.keys(), expected.keys());
        EXPECT_EQ(out->splitGroupCells.keys(), expected.keys());
        for (const auto &piece : c.pieces) {
            const HCell &b = piece.first;
            SCOPED_TRACE(testing::Message() << "piece at " << b.x() << "," << b.y());
            EXPECT_EQ(out->splitGroupRanges.value(b), HCellRange(first, last));
            EXPECT_EQ(out->splitGroupCells.value(b), (QList<HCell> { first, last }));
            EXPECT_EQ(out->getSingleCellBKColor(b.x(), b.y()), Green);
            EXPECT_EQ(out->getCellText(b.x(), b.y()), QStringLiteral("whole"));
        }
        // The deferred merge table keeps the whole merge.
        EXPECT_EQ(out->mergedGroups.value(first), last);
    }
}

TEST_F(PagedExportTest, TextOfATextCellFlowsFromPieceToPiece)
{
    // Merges over rows 5 to 16, four rows per piece; every row as high as
    // one text line plus a pixel, so four lines fit in a piece, not five.
    // "l1\n" ... "ln" and the lines from..to of it joined.
    const auto lines = [](int from, int to, int n) {
        QString t;
        for (int i = from; i <= to; ++i)
            t += QStringLiteral("l%1").arg(i) + (i < n ? QStringLiteral("\n") : QString());
        return t;
    };
    const struct {
        const char *name;
        HStyle::HCellType type;
        QString text;
        int last; // the merge's last row
        QList<int> breaks; // page starts inside it
        QStringList pieces; // texts of the pieces, top down
    } cases[] = {
        { "six lines over four-line pieces", HStyle::Text, lines(1, 6, 6), 12, { 9 },
            { lines(1, 4, 6), lines(5, 6, 6) } },
        { "five lines: the last one alone", HStyle::Text, lines(1, 5, 5), 12, { 9 },
            { lines(1, 4, 5), lines(5, 5, 5) } },
        // Once used up the text is not shown again.
        { "six lines over three pieces", HStyle::Text, lines(1, 6, 6), 16, { 9, 13 },
            { lines(1, 4, 6), lines(5, 6, 6), QString() } },
        { "one line stays whole in every piece", HStyle::Text, "North", 12, { 9 },
            { "North", "North" } },
        // The last piece takes one line more than it holds, and no more.
        { "the last piece overfull", HStyle::Text, lines(1, 14, 14), 16, { 13 },
            { lines(1, 8, 14), lines(9, 13, 14) } },
        { "a number in both", HStyle::Number, "12345", 12, { 9 }, { "12345", "12345" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        text(2, 5, c.text);
        sheet->setSingleCellType(2, 5, c.type);
        const int last = c.last;
        sheet->mergeCells(HCell(2, 5), HCell(2, last));
        const HFont *font = sheet->getSingleCellFont(2, 5);
        const double line = QFontMetricsF(font ? QFont(*font) : QFont()).lineSpacing();
        sheet->setRowsHeight(5, last, int(std::ceil(line)) + 1);
        text(3, last, QStringLiteral("end"));
        expand();
        for (int r : c.breaks)
            engine->m_pageBreakRows.insert(row(r));
        write();

        QList<int> tops { 5 };
        tops += c.breaks;
        QStringList shown;
        for (int top : tops)
            shown << out->getCellText(2, top);
        EXPECT_EQ(shown, c.pieces);
    }
}

// A group's value heads every page it continues to, however many lines its
// column makes of it; a short one too.
TEST_F(PagedExportTest, AGroupValueShowsWholeOnEveryPage)
{
    for (const QString &name :
         { QStringLiteral("A long group name that wraps in its narrow column"),
             QStringLiteral("Short") }) {
        SCOPED_TRACE(name.toStdString());
        fresh();
        const ExpansionFixtures::Design d { report.get(), sheet };
        d.bind(2, 5, QStringLiteral("ds"), QStringLiteral("g"), ExpansionFixtures::Group);
        HDBCellData *item
            = d.bind(3, 5, QStringLiteral("ds"), QStringLiteral("v"), ExpansionFixtures::List);
        ExpansionFixtures::Design::leftParent(item, HCell(2, 5));
        QList<QVariant> groups, items;
        for (int i = 1; i <= 12; ++i) {
            groups << name;
            items << i;
        }
        d.source(QStringLiteral("ds"), { { QStringLiteral("g"), groups }, { QStringLiteral("v"), items } });
        sheet->setColumnWidth(2, 40);
        const HFont *font = sheet->getSingleCellFont(2, 5);
        sheet->setRowHeight(5, int(std::ceil(QFontMetricsF(font ? QFont(*font) : QFont()).lineSpacing())) + 1);
        expand();
        for (int r : { 9, 13 })
            engine->m_pageBreakRows.insert(row(r));
        write();
        for (int top : { 5, 9, 13 })
            EXPECT_EQ(out->getCellText(2, top), name) << "page starting at row " << top;
    }
}

// ---- The printed page ----

TEST_F(PagedExportTest, AContinuationPieceIsDrawnBelowTheRepeatedTitleRows)
{
    // Title and header (rows 1 and 2, fixed), copied by the pagination at
    // rows 7 and 8; the region A3:A12 is merged down over both pages.
    sheet->setFixedRowCount(3);
    for (int y : { 1, 7 })
        text(2, y, QStringLiteral("Title"));
    for (int y : { 2, 8 })
        text(1, y, QStringLiteral("Region"));
    text(1, 3, QStringLiteral("North"));
    sheet->setSingleCellBKColor(1, 3, Green);
    sheet->mergeCells(HCell(1, 3), HCell(1, 6));
    for (int y = 3; y <= 12; ++y)
        text(2, y, QStringLiteral("sale %1").arg(y));
    expand();
    // The pagination widened the region over the copies and page 2's rows.
    expanderAt(1, 3)->m_lastRow = row(12);
    engine->m_fixedRowList.append(row(7));
    write();

    ASSERT_EQ(out->pageStartRows.keys(), (QList<int> { 1, 7 }));
    QList<HCell> begins, ends;
    out->getBeginCellOfPages(begins, ends);
    ASSERT_EQ(begins.size(), 2);
    // Page 2 as the PDF shows it, from its first row down.
    const int width = out->getColumnsWidth(1, out->columnCount() - 1);
    const int height = out->getRowsHeight(7, 12);
    QImage page(width, height, QImage::Format_ARGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        HSheetDrawer::drawSheetPage(
            painter, *out, 1, begins.at(1), ends.at(1), QRectF(0, 0, width, height));
    }
    const int regionX = out->getColumnWidth(1) / 2;
    const auto rowMiddle
        = [&](int y) { return out->getRowsHeight(7, y - 1) + out->getRowHeight(y) / 2; };
    for (int y : { 7, 8 })
        EXPECT_NE(page.pixel(regionX, rowMiddle(y)), Green) << "repeated row " << y;
    for (int y : { 9, 12 })
        EXPECT_EQ(page.pixel(regionX, rowMiddle(y)), Green) << "region row " << y;
    EXPECT_EQ(groups(),
        (QMap<HCell, HCell> { { HCell(1, 3), HCell(1, 6) }, { HCell(1, 9), HCell(1, 12) } }));
}

// ---- Pages filled with empty rows ----

TEST_F(PagedExportTest, ListsFillTheirPagesWithEmptyRows)
{
    // Row 3 is the list's row (100 pixels); the page body is just under
    // 1000 pixels, so 700 used leave room for two rows.
    const struct {
        const char *name;
        QList<int> heights; // rows 1..n
        QList<int> pageBreaks; // page-break rows
        QList<int> everyPage; // design rows of the expanders completing every page
        int lastPage; // design row of the one completing the last page, or 0
        int footHeight; // a fixed foot row under the rows, or 0
        QList<int> inserted; // first sheet row of each run of new rows
        QList<int> counts; // rows in each run
    } cases[] = {
        { "700 of 1000 with rows of 100", { 200, 200, 100, 200 }, {}, { 3 }, 0, 0, { 4 }, { 2 } },
        { "690 leaves room for three", { 200, 190, 100, 200 }, {}, { 3 }, 0, 0, { 4 }, { 3 } },
        { "a full page", { 400, 400, 100, 100 }, {}, { 3 }, 0, 0, {}, {} },
        // Page 1 is rows 1..4 (700), page 2 rows 5..8 (500): the second
        // insertion lands below the rows of the first.
        { "two insertion points", { 200, 200, 100, 200, 200, 100, 100, 100 }, { 5 }, { 3, 7 }, 0, 0,
            { 4, 10 }, { 2, 4 } },
        // The expander ends on the last row: the rows go after it.
        { "the last page", { 200, 200, 100 }, {}, {}, 3, 0, { 4 }, { 4 } },
        // The foot row repeated on every page takes its height off each;
        // rows go in before the end of the sheet, where the foot rows follow.
        { "a fixed foot row", { 200, 200, 200, 100 }, {}, { 4 }, 0, 100, { 5 }, { 1 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const int rows = c.heights.size();
        for (int y = 1; y <= rows; ++y) {
            sheet->setRowHeight(y, c.heights.at(y - 1));
            text(1, y, QStringLiteral("r%1").arg(y));
        }
        if (c.footHeight) {
            sheet->setRowHeight(rows + 1, c.footHeight);
            text(1, rows + 1, QStringLiteral("foot"));
            sheet->setFixedFootBeginRow(rows + 1);
            sheet->setFixedFootRowCount(1);
            sheet->setRowCount(rows + 2); // the foot row ends the design
        }
        for (int y : c.everyPage + QList<int> { c.lastPage }) {
            if (y > 0)
                sheet->setSingleCellBKColor(2, y, Green);
        }
        expand();
        for (int r : c.pageBreaks)
            engine->m_pageBreakRows.insert(row(r));
        for (int y : c.everyPage)
            engine->m_completeRowEveryPageExpanders.append(expanderAt(1, y));
        if (c.lastPage)
            engine->m_completeRowLastPageExpander = expanderAt(1, c.lastPage);
        write(1000 - 0.01);

        int added = 0;
        for (int n : c.counts)
            added += n;
        ASSERT_EQ(out->rowCount(), rows + 1 + added);
        // Walk the sheet: runs of new rows where expected, the old rows in
        // order around them.
        int next = 1;
        int run = 0;
        for (int y = 1; y < out->rowCount(); ++y) {
            SCOPED_TRACE(y);
            if (run < c.inserted.size() && y >= c.inserted.at(run)
                && y < c.inserted.at(run) + c.counts.at(run)) {
                EXPECT_EQ(out->getCellText(1, y), QString());
                EXPECT_EQ(out->getRowHeight(y), 100);
                EXPECT_EQ(out->getSingleCellBKColor(2, y), Green);
                if (y + 1 == c.inserted.at(run) + c.counts.at(run))
                    ++run;
                continue;
            }
            EXPECT_EQ(out->getCellText(1, y), QStringLiteral("r%1").arg(next));
            // The tables keyed by cell moved with the rows.
            EXPECT_EQ(out->actualValues.value(HCell(1, y)), QStringLiteral("r%1").arg(next));
            ++next;
        }
        EXPECT_EQ(next, rows + 1);
        EXPECT_EQ(out->actualValues.size(), rows + c.everyPage.size() + (c.lastPage ? 1 : 0));
    }
}

} // namespace
