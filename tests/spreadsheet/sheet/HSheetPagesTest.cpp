#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPainter>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <gtest/gtest.h>

#include <algorithm>

#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HRowLibrary.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/sheet/HPageBreaker.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// Printable extent of a page of `paper` millimetres less two margins.
double pixels(double paper, double margins, double dpi)
{
    return paper * dpi / 25.4 - margins * dpi / 25.4;
}

// Page starts of the sheet as "columns | rows", e.g. "1 9 17 | 1".
QString pageStarts(const HSheet &sheet)
{
    QSet<int> columns, rows;
    sheet.getBeginCellOfPages(columns, rows);
    auto text = [](const QSet<int> &set) {
        QList<int> sorted = set.values();
        std::sort(sorted.begin(), sorted.end());
        QStringList parts;
        for (int i : sorted)
            parts << QString::number(i);
        return parts.join(QLatin1Char(' '));
    };
    return text(columns) + QStringLiteral(" | ") + text(rows);
}

// The pages as "A1:D9 A10:D19 ...", in list order.
QString pageRanges(const HSheet &sheet)
{
    QList<HCell> begins, ends;
    sheet.getBeginCellOfPages(begins, ends);
    QStringList parts;
    for (int i = 0; i < begins.size() && i < ends.size(); ++i)
        parts << HSheet::HCellToCellIndex(begins.at(i)) + QLatin1Char(':')
                + HSheet::HCellToCellIndex(ends.at(i));
    if (begins.size() != ends.size())
        parts << QStringLiteral("(unpaired)");
    return parts.join(QLatin1Char(' '));
}

// A host that sizes the paper to the content.
class AutoPaperBook : public HSpreadsheet
{
public:
    bool isAutoPaperSize() const override { return true; }
};

// A host with its own colour for manual page lines.
class RedBreaksBook : public HSpreadsheet
{
public:
    RedBreaksBook() { m_manualPageLinePen->setColor(Qt::red); }
};

class HSheetPagesTest : public ::testing::Test
{
protected:
    bool columnLine(int c) const { return sheet.columns()->at(c)->m_isPageLine; }
    bool rowLine(int r) const { return sheet.rows()->at(r)->m_isPageLine; }

    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
};

} // namespace

// ---- Page breaking along one axis ----

TEST(HPageBreakerTest, PageStarts)
{
    const struct {
        const char *name;
        QVector<double> sizes;
        QVector<int> manual;  // indices of lines with a manual break
        double page, firstLead, repeatedLead;
        QVector<int> starts;  // indices where a page begins
    } cases[] = {
        {"no lines", {}, {}, 1000, 0, 0, {}},
        {"everything fits", {300, 300, 300}, {}, 1000, 0, 0, {}},
        // A full page is not an overflow: only a sum above the extent breaks.
        {"exactly full", {500, 500, 100}, {}, 1000, 0, 0, {2}},
        {"overflow restarts with the line", {400, 400, 400, 400, 400}, {}, 1000, 0, 0, {2, 4}},
        {"first lead shortens the first page", {300, 300, 300}, {}, 1000, 200, 0, {2}},
        // 600 | 600+200 lead, 300 overflows | 300+200, 300 fits.
        {"repeated lead on later pages", {600, 600, 300, 300}, {}, 1000, 0, 200, {1, 2}},
        // The tall line overflows its page and fills the next one by itself.
        {"line taller than a page", {200, 1500, 200}, {}, 1000, 0, 0, {1, 2}},
        {"manual break on a short page", {100, 100, 100, 100}, {2}, 1000, 0, 0, {2}},
        // The hidden line opens a page but takes no room on it.
        {"hidden line with a break", {600, 0, 500, 500}, {1}, 1000, 0, 0, {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HPageBreaker breaker(c.page, c.firstLead, c.repeatedLead);
        QVector<int> starts;
        for (int i = 0; i < c.sizes.size(); ++i) {
            if (breaker.addLine(c.sizes.at(i), c.manual.contains(i)))
                starts.append(i);
        }
        EXPECT_EQ(starts, c.starts);
    }
}

// ---- Printable size ----

TEST_F(HSheetPagesTest, PrintableSize)
{
    const struct {
        const char *name;
        int paperType;
        double paperWidth, paperHeight;
        int orientation;
        double width, height;  // in millimetres, margins 20/15/20/15 taken off
    } cases[] = {
        {"A4 portrait", QPagedPaintDevice::A4, 210, 297, 0, 210 - 35, 297 - 35},
        {"A4 landscape", QPagedPaintDevice::A4, 210, 297, 1, 297 - 35, 210 - 35},
        // The paper type wins over the record's own size...
        {"A3 with a stale size", QPagedPaintDevice::A3, 210, 297, 0, 297 - 35, 420 - 35},
        // ...except for custom paper, which only the record describes.
        {"custom landscape", QPagedPaintDevice::Custom, 100, 150, 1, 150 - 35, 100 - 35},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HPageSetupInfo &info = sheet.pageSetupInfo();
        info.m_paperType = c.paperType;
        info.m_paperWidth = c.paperWidth;
        info.m_paperHeight = c.paperHeight;
        info.m_orientation = c.orientation;
        const double width = pixels(c.width + 35, 35, g_logicalDpiX);
        const double height = pixels(c.height + 35, 35, g_logicalDpiY);

        double w = 0, h = 0;
        sheet.calcPageInfo_i(&w, &h);
        EXPECT_DOUBLE_EQ(w, width);
        EXPECT_DOUBLE_EQ(h, height);
        w = h = 0;
        sheet.calcPageInfo(&w, &h);
        EXPECT_DOUBLE_EQ(w, width);
        EXPECT_DOUBLE_EQ(h, height);
        w = h = 0;
        sheet.calcPageInfoByFixedRowCol(&w, &h);
        EXPECT_DOUBLE_EQ(w, width);
        EXPECT_DOUBLE_EQ(h, height);
        // Either output may be left out.
        w = 0;
        sheet.calcPageInfo(&w, nullptr);
        EXPECT_DOUBLE_EQ(w, width);
        sheet.calcPageInfo_i(nullptr, nullptr);
    }
    // The A4 default at 96 dpi: (210 - 35) x (297 - 35) millimetres.
    HSheet fresh(&book);
    double w = 0, h = 0;
    fresh.calcPageInfo_i(&w, &h);
    EXPECT_DOUBLE_EQ(w, 175 * g_logicalDpiX / 25.4);
    EXPECT_DOUBLE_EQ(h, 262 * g_logicalDpiY / 25.4);
}

// ---- Page lines ----

TEST_F(HSheetPagesTest, ColumnPageLines)
{
    // A4 portrait holds 661.4 pixels across: eight 80-pixel columns fit, the
    // ninth overflows and its page starts again with its own width.
    sheet.setColumnCount(21);
    sheet.setColPaging_i(4, true);  // a stale automatic line
    sheet.calcPageInfo(nullptr, nullptr);
    EXPECT_EQ(pageStarts(sheet), "1 9 17 | 1");
    EXPECT_FALSE(columnLine(4));

    // A manual break starts a page however little precedes it.
    sheet.setColManualPaging_i(5, true);
    sheet.calcPageInfo(nullptr, nullptr);
    EXPECT_EQ(pageStarts(sheet), "1 5 13 | 1");

    // Repeated fixed columns take room on every page: fixed column 1 is
    // counted on the first page and, once printed, on each later one.
    sheet.setColManualPaging_i(5, false);
    sheet.setFixedColumnCount(2);
    EXPECT_EQ(pageStarts(sheet), "1 9 17 | 1");
    sheet.pageSetupInfo().m_isPrintFixedCols = true;
    sheet.calcPageInfo(nullptr, nullptr);
    EXPECT_EQ(pageStarts(sheet), "1 9 16 | 1");

    // Foot columns 19-20 take room on every page and keep their own lines:
    // 240 lead + 6 columns overflow, later pages 320 with the first column.
    sheet.setColPaging_i(20, true);
    sheet.setFixedFootColumnCount(2);
    sheet.calcPageInfo(nullptr, nullptr);
    EXPECT_EQ(pageStarts(sheet), "1 7 12 17 20 | 1");
}

TEST_F(HSheetPagesTest, RowPageLinesWithFixedAndFootRows)
{
    // 130 rows of 26 pixels; A4 portrait holds 990.2 pixels down. Rows 1-2
    // are fixed (52 pixels), rows 129-130 the foot (52 pixels).
    sheet.setRowCount(131);
    sheet.setFixedRowCount(3);
    sheet.setFixedFootBeginRow(129);
    sheet.setFixedFootRowCount(2);
    sheet.setRowPaging_i(2, true);    // before the counted rows: kept
    sheet.setRowPaging_i(130, true);  // a foot row: kept
    const struct {
        const char *name;
        bool printFixedRows;
        const char *starts;
    } cases[] = {
        // A page holds 990 pixels: the fixed and foot rows and 34 rows on
        // the first; on later pages the foot and 36 rows, or the foot, the
        // printed fixed rows and 34 rows.
        {"foot only repeated", false, "1 | 1 2 37 73 109 130"},
        {"fixed rows repeated", true, "1 | 1 2 37 71 105 130"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sheet.pageSetupInfo().m_isPrintFixedRows = c.printFixedRows;
        sheet.calcPageInfo(nullptr, nullptr);
        EXPECT_EQ(pageStarts(sheet), QString(c.starts));
    }
}

TEST_F(HSheetPagesTest, HiddenRowAtBreakTakesNoRoom)
{
    // Rows of 100 pixels; row 3 is hidden, 900 pixels tall, and carries a
    // manual break. The page it opens starts empty, so rows 4-12 fit on it.
    sheet.setRowCount(30);
    sheet.setRowsHeight(1, 29, 100);
    sheet.setRowHeight(3, 900);
    sheet.setRowVisible(3, false);
    sheet.setRowManualPaging_i(3, true);
    sheet.calcPageInfo(nullptr, nullptr);
    EXPECT_EQ(pageStarts(sheet), "1 | 1 3 13 22");
}

TEST_F(HSheetPagesTest, RecomputingKeepsEveryOtherAttribute)
{
    // Three heights over many rows: page lines re-point handles to pool
    // entries that must differ from the old ones by the page line only.
    const int rows = 300;
    sheet.setRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r)
        sheet.setRowHeight_i(r, 20 + 10 * (r % 3));
    sheet.setRowBKColor(7, 0xFF00FF00);
    sheet.calcPageInfo(nullptr, nullptr);

    int lines = 0;
    for (int r = 1; r <= rows; ++r) {
        const HRowAttribute *attr = sheet.rows()->at(r);
        ASSERT_EQ(attr->m_height, 20 + 10 * (r % 3)) << "row " << r;
        lines += attr->m_isPageLine;
    }
    EXPECT_EQ(sheet.getRowBKColor(7), 0xFF00FF00);
    EXPECT_GE(lines, 8);  // 9000 pixels over 990-pixel pages

    // Nothing changed: a second pass writes nothing and grows no pool.
    QVector<int> handles;
    for (int r = 0; r <= rows; ++r)
        handles << *sheet.rows()->at1(r);
    const int poolSize = book.rowLibrary()->count();
    sheet.calcPageInfo(nullptr, nullptr);
    for (int r = 0; r <= rows; ++r)
        ASSERT_EQ(*sheet.rows()->at1(r), handles.at(r)) << "row " << r;
    EXPECT_EQ(book.rowLibrary()->count(), poolSize);
}

TEST_F(HSheetPagesTest, ManualBreaksOnly)
{
    // Landscape: 990 pixels hold every column, so no automatic lines.
    sheet.pageSetupInfo().m_orientation = 1;
    sheet.setColumnCount(12);
    sheet.setFixedColumnCount(3);
    sheet.setColManualPaging_i(2, true);  // a fixed column: not a page start
    sheet.setColManualPaging_i(5, true);
    sheet.setColPaging_i(9, true);        // lines are set, never cleared
    sheet.setRowManualPaging_i(4, true);
    double w = 0;
    sheet.calcPageInfoByFixedRowCol(&w, nullptr);
    EXPECT_EQ(pageStarts(sheet), "1 5 9 | 1 4");
    EXPECT_GT(w, 0);
}

TEST_F(HSheetPagesTest, AutoPaperSizeFreezesPageLines)
{
    AutoPaperBook autoBook;
    HSheet &s = *autoBook.getCurrSheet();
    s.setColumnCount(21);  // would overflow at columns 9 and 17
    s.setColPaging_i(4, true);
    s.setColManualPaging_i(6, true);
    double w = 0, h = 0;
    s.calcPageInfo(&w, &h);
    EXPECT_EQ(pageStarts(s), "1 4 | 1");
    EXPECT_DOUBLE_EQ(w, 175 * g_logicalDpiX / 25.4);
    EXPECT_DOUBLE_EQ(h, 262 * g_logicalDpiY / 25.4);
}

// ---- Page lists ----

TEST_F(HSheetPagesTest, PagesRunDownEachColumnStrip)
{
    sheet.setColumnCount(9);
    sheet.setRowCount(26);
    QList<HCell> begins, ends;
    sheet.getBeginCellOfPages(begins, ends);
    EXPECT_EQ(pageRanges(sheet), "A1:H25");

    sheet.setRowVisible(15, false);  // hidden lines stay inside their pages
    sheet.setColPaging_i(5, true);
    sheet.setRowPaging_i(10, true);
    sheet.setRowPaging_i(20, true);
    EXPECT_EQ(pageRanges(sheet), "A1:D9 A10:D19 A20:D25 E1:H9 E10:H19 E20:H25");

    // Appended, not replaced.
    sheet.getBeginCellOfPages(begins, ends);
    EXPECT_EQ(begins.size(), 7);
    EXPECT_EQ(ends.last(), HCell(8, 25));
}

TEST_F(HSheetPagesTest, PageStartSets)
{
    sheet.setColumnCount(9);
    sheet.columns()->setColPageLine(1, true);  // does not start column 1 twice
    sheet.setColPaging_i(5, true);
    sheet.setRowPaging_i(3, true);

    QSet<int> columns {42}, rows;
    sheet.getBeginCellOfPages(columns, rows);
    EXPECT_EQ(columns, (QSet<int> {1, 5, 42}));
    EXPECT_EQ(rows, (QSet<int> {1, 3}));

    QMap<int, unsigned char> columnMap {{42, 7}}, rowMap {{42, 7}};
    sheet.getBeginCellOfPages(columnMap, rowMap);
    EXPECT_EQ(columnMap, (QMap<int, unsigned char> {{1, 0}, {5, 0}}));
    EXPECT_EQ(rowMap, (QMap<int, unsigned char> {{1, 0}, {3, 0}}));
}

TEST_F(HSheetPagesTest, OuterRangeAroundMergedGroups)
{
    sheet.setColumnCount(30);
    sheet.setRowCount(30);
    sheet.mergeCells(HCell(3, 3), HCell(6, 4));
    sheet.mergeCells(HCell(6, 1), HCell(7, 2));     // reached only after the first grows it
    sheet.mergeCells(HCell(2, 2), HCell(2, 3));     // inside the grown range: no effect
    sheet.mergeCells(HCell(19, 8), HCell(21, 9));   // spans two blocks
    sheet.mergeCells(HCell(25, 25), HCell(26, 26)); // far away
    const struct {
        const char *name;
        HCell begin, end;
        HCell outerBegin, outerEnd;
    } cases[] = {
        {"no group crosses", {1, 10}, {10, 20}, {1, 10}, {10, 20}},
        {"groups grow it in turn", {1, 1}, {4, 3}, {1, 1}, {7, 4}},
        {"group from the next block", {20, 9}, {22, 12}, {19, 8}, {22, 12}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HCell outerBegin, outerEnd;
        sheet.getOuterBeginEndCell(c.begin, c.end, &outerBegin, &outerEnd);
        EXPECT_EQ(outerBegin, c.outerBegin);
        EXPECT_EQ(outerEnd, c.outerEnd);
    }
    HCell outerEnd;
    sheet.getOuterBeginEndCell(HCell(1, 1), HCell(4, 3), nullptr, &outerEnd);
    EXPECT_EQ(outerEnd, HCell(7, 4));
}

// ---- Page lines in the grid ----

TEST_F(HSheetPagesTest, DrawPageLines)
{
    // Header column 60 wide, header row 26 high, columns 80, rows 26.
    sheet.setColumnCount(10);
    sheet.setRowCount(20);
    sheet.setColManualPaging_i(3, true);
    sheet.setColPaging_i(3, true);  // x = 60 + 2 * 80, solid
    sheet.setColPaging_i(5, true);  // x = 60 + 4 * 80, dashed
    sheet.setRowPaging_i(4, true);  // y = 26 + 3 * 26, dashed
    sheet.setEndCell(QSize(600, 400));

    QImage image(600, 400, QImage::Format_ARGB32);
    auto isBlue = [&image](int x, int y) { return image.pixel(x, y) == QColor(Qt::blue).rgb(); };
    auto bluePixels = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                n += isBlue(x, y);
        return n;
    };
    {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setClipRect(0, 0, 10, 10);  // replaced, not narrowed
        sheet.drawPageLines(painter);
    }
    EXPECT_EQ(bluePixels(220, 26, 220, 399), 400 - 26) << "manual: solid under the header";
    EXPECT_EQ(bluePixels(220, 0, 220, 25), 0);
    const int dashed = bluePixels(380, 26, 380, 399);
    EXPECT_GT(dashed, 50);
    EXPECT_LT(dashed, 400 - 26) << "automatic: dashed";
    EXPECT_GT(bluePixels(60, 104, 599, 104), 100);
    EXPECT_EQ(bluePixels(0, 104, 59, 104), 0) << "not over the row header";
    // Column 2's edge, away from the row line.
    EXPECT_EQ(bluePixels(140, 26, 140, 100) + bluePixels(140, 108, 140, 399), 0);

    // Scrolled to column 3: its line would lie on the header's edge.
    HCell begin(3, 1);
    sheet.setBeginCell(begin);
    sheet.setEndCell(QSize(600, 400));
    {
        image.fill(Qt::white);
        QPainter painter(&image);
        sheet.drawPageLines(painter);
    }
    EXPECT_EQ(bluePixels(60, 26, 60, 100) + bluePixels(60, 108, 60, 399), 0);
    EXPECT_GT(bluePixels(220, 26, 220, 399), 50);  // column 5 now at 60 + 2 * 80
}

TEST(HSheetPagesPenTest, DrawsWithTheWorkbooksPens)
{
    RedBreaksBook book;
    HSheet &sheet = *book.getCurrSheet();
    sheet.setColManualPaging_i(3, true);
    sheet.setColPaging_i(3, true);
    sheet.setEndCell(QSize(400, 200));
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        sheet.drawPageLines(painter);
    }
    EXPECT_EQ(image.pixel(220, 100), QColor(Qt::red).rgb());
}
