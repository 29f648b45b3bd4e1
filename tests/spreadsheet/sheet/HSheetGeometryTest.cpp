/*
 * Checks how a spreadsheet sheet turns scroll position, line sizes, hidden lines and merged groups
 * into pixels, and how it turns pixels back into cells, selections and mouse actions. The fixture
 * gives each test its own workbook and lays out a 300 x 120 window; the numbers expected later
 * follow from that layout. Layout state lives in the sheet: a begin cell is set first, then the
 * end cell is computed from a canvas size, so tests that hide or resize lines set the end cell
 * again before measuring. Selection tests compare ranges as text and watch signals, and the
 * drawing tests paint into an image and sample single pixels at computed edges.
 */
#include <QImage>
#include <QMetaType>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

// A new sheet: header column 60 wide, data columns 1..7 80 wide, rows 0..10
// 26 high. With the view from (1, 1) on a 300 x 120 canvas the visible end is
// (3, 4): column 3 ends at x 300, row 4 at y 130.

namespace {

// Rectangles are compared as text so that a failed expectation prints both sides in readable form
// and the case tables can hold plain strings.
QString rectText(const QRectF &r)
{
    // The default number format drops trailing zeros, so a width of 60.0 becomes "60" and matches
    // the literals in the tables.
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Both ends are written even when they are equal, so a single cell reads "D4:D4" and not "D4".
QString rangeText(const HCell &begin, const HCell &end)
{
    return HSheet::HCellToCellIndex(begin) + QLatin1Char(':') + HSheet::HCellToCellIndex(end);
}

QString selText(const HSheet &sheet)
{
    return rangeText(sheet.getSelBeginCell(), sheet.getSelEndCell());
}

// HCell is no declared metatype; the spy keeps it under its registered name.
HCell cellArg(const QVariant &v)
{
    // The stored type is checked before the cast, because the raw pointer may be read as an HCell
    // only if the variant holds one. The fallback (-1, -1) lies outside the sheet, so a wrong
    // argument type shows up as a failed comparison.
    return v.userType() == QMetaType::type("HCell") ? *static_cast<const HCell *>(v.constData())
                                                    : HCell(-1, -1);
}

class HSheetGeometryTest : public ::testing::Test
{
protected:
    // Without a canvas size there is no end cell to test against. Three data columns fill the
    // width exactly, 60 + 3 * 80 = 300, while row 4 is cut: it ends at 26 + 4 * 26 = 130, past the
    // 120 of the canvas.
    HSheetGeometryTest() { sheet.setEndCell(QSize(300, 120)); }

    // Scrolls to `begin` and lays the window out on `canvas` (the workbook's
    // own canvas is not shown in these tests).
    void view(HCell begin, const QSize &canvas)
    {
        // The begin cell has to come first, since the end cell is counted from it. The setter
        // clamps its argument in place; `begin` is a copy here, so the constant case tables stay
        // untouched.
        sheet.setBeginCell(begin);
        sheet.setEndCell(canvas);
    }

    // Must stay declared before `sheet`: members are initialised in order of declaration, and the
    // reference below is taken from this workbook, which also owns what it refers to.
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
};

} // namespace

// ---- Visible window ----

TEST_F(HSheetGeometryTest, EndCellFollowsCanvas)
{
    // `right` and `bottom` are edges measured from the canvas origin, headers included. At 301 x
    // 129, column 3 ends at 300, one pixel short, so column 4 is added and the edge becomes 380;
    // row 4 ends at 130 and already covers the height. In the last case (0, 99) is clamped to (1,
    // 10), which leaves one data row: 26 + 26 = 52.
    const struct {
        const char *name;
        HCell begin;
        QSize canvas;
        HCell end;
        int right, bottom;
    } cases[] = {
        // The column whose right edge reaches the canvas is the last one.
        {"edge exactly on the canvas", HCell(1, 1), QSize(300, 120), HCell(3, 4), 300, 130},
        {"partly visible column", HCell(1, 1), QSize(301, 129), HCell(4, 4), 380, 130},
        {"scrolled", HCell(3, 2), QSize(300, 120), HCell(5, 5), 300, 130},
        // Wider than the sheet: every column from the begin column counts.
        {"canvas wider than the sheet", HCell(1, 1), QSize(2000, 2000), HCell(7, 10), 620, 286},
        {"scrolled on a wide canvas", HCell(6, 9), QSize(2000, 2000), HCell(7, 10), 220, 78},
        {"begin clamped into the data area", HCell(0, 99), QSize(2000, 2000), HCell(7, 10), 620,
         52},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        view(c.begin, c.canvas);
        EXPECT_EQ(sheet.getEndCell(), c.end);
        const QRectF data = sheet.getDataRangeRect();
        EXPECT_EQ(data.width(), c.right);
        EXPECT_EQ(data.height(), c.bottom);
    }
    // A named variable is needed because the clamped value is read back from it: column 99 becomes
    // 7, the last one, and row 0 becomes 1, since the header row can't be the begin row.
    HCell out(99, 0);
    sheet.setBeginCell(out);
    EXPECT_EQ(out, HCell(7, 1)) << "the argument is clamped in place";
}

// ---- Cell rectangles ----

TEST_F(HSheetGeometryTest, SingleCellRect)
{
    // Visible window (3, 2)..(5, 5), right edge 300, bottom edge 130.
    view(HCell(3, 2), QSize(300, 120));
    // With `exact`, cells outside the window go on from its edges: column 6 starts at 300 and
    // column 7 at 380, while columns 2 and 1 start at 60 - 80 = -20 and -100. Without it they are
    // parked with no extent in the direction they lie: 50 past the right or bottom edge (350,
    // 180), or at -100 on the left. Parked column 2 and exact column 1 share x = -100 and differ
    // in width, 0 against 80. Header cells ignore the scroll in their own direction, so they stay
    // at 0.
    const struct {
        const char *name;
        int column, row;
        bool exact;
        const char *rect;
    } cases[] = {
        {"corner", 0, 0, false, "0,0 60x26"},
        {"header cell of a visible row", 0, 3, false, "0,52 60x26"},
        {"begin cell", 3, 2, false, "60,26 80x26"},
        {"end cell", 5, 5, false, "220,104 80x26"},
        {"right of the end, exact", 6, 2, true, "300,26 80x26"},
        {"two right of the end, exact", 7, 2, true, "380,26 80x26"},
        {"right of the end, parked", 6, 2, false, "350,26 0x26"},
        {"left of the begin, exact", 2, 2, true, "-20,26 80x26"},
        {"two left of the begin, exact", 1, 2, true, "-100,26 80x26"},
        {"left of the begin, parked", 2, 2, false, "-100,26 0x26"},
        {"above the begin, exact", 3, 1, true, "60,0 80x26"},
        {"below the end, parked", 3, 6, false, "60,180 80x0"},
        {"outside the sheet", 8, 2, true, "0,0 0x0"},
        {"negative row", 3, -1, true, "0,0 0x0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rectText(sheet.getSingleCellRect(c.column, c.row, c.exact)),
                  QString::fromLatin1(c.rect));
    }

    // Hidden lines take no room.
    sheet.setColumnVisible(4, false);
    // Edges have to be laid out again after a column is hidden. Column 3 then covers 60..140,
    // column 4 has no width at 140, and column 5 starts at that same x.
    sheet.setEndCell(QSize(300, 120));
    EXPECT_EQ(rectText(sheet.getSingleCellRect(4, 2, false)), "140,26 0x26");
    EXPECT_EQ(rectText(sheet.getSingleCellRect(5, 2, false)), "140,26 80x26");
}

TEST_F(HSheetGeometryTest, HiddenHeaderColumnStartsDataAtZero)
{
    // With no header column, the data columns end at 80, 160, 240 and 320. The 300 wide canvas
    // therefore reaches into column 4, which is where the width 320 below comes from.
    sheet.setColumnVisible(0, false);
    sheet.setEndCell(QSize(300, 120));
    EXPECT_EQ(rectText(sheet.getSingleCellRect(1, 1, false)), "0,26 80x26");
    EXPECT_EQ(sheet.getCellByPoint(0, 30), HCell(1, 1));
    EXPECT_EQ(rectText(sheet.getQuadrant2Rect()), "1,0 320x26");
    EXPECT_EQ(rectText(sheet.getDataRangeRect()), "1,27 320x130");
}

TEST_F(HSheetGeometryTest, MergedGroupRects)
{
    // Columns 2 and 3 cover x 140..300 and rows 2 and 3 cover y 52..104, so the group measures 160
    // x 52.
    sheet.mergeCells(HCell(2, 2), HCell(3, 3));
    // getCellRect gives the group for all of its cells, getCellRect1 for the
    // top-left one only.
    EXPECT_EQ(rectText(sheet.getCellRect(2, 2, true)), "140,52 160x52");
    EXPECT_EQ(rectText(sheet.getCellRect(HCell(3, 3), true)), "140,52 160x52");
    EXPECT_EQ(rectText(sheet.getCellRect1(2, 2, true)), "140,52 160x52");
    EXPECT_EQ(rectText(sheet.getCellRect1(HCell(3, 3), true)), "220,78 80x26");
    EXPECT_EQ(rectText(sheet.getCellRect1(1, 1, true)), "60,26 80x26");

    // A group reaching beyond the window: exact placement keeps its size.
    sheet.mergeCells(HCell(3, 5), HCell(5, 5));
    // The group starts in row 5, right below the window's bottom edge at 130, and runs through
    // columns 3 to 5, x 220..460. Asking for its middle cell still gives the whole 240 x 26.
    EXPECT_EQ(rectText(sheet.getCellRect(4, 5, true)), "220,130 240x26");

    // Column 4 lies right of the window's end column, yet its full width counts: x 60..380, y
    // 52..104.
    sheet.selFrame()->setSelBeginEndCell(HCell(1, 2), HCell(4, 3));
    EXPECT_EQ(rectText(sheet.getSelCellRect()), "60,52 320x52");
}

// The rectangles of many cells at once equal those of the cells one at a
// time, wherever the window stands and whatever is hidden or merged.
TEST_F(HSheetGeometryTest, ManyCellRectsMatchOneAtATime)
{
    // Combines what can make a batch calculation drift from the single one: groups inside and
    // across the window edge, a hidden row and column, and a row of a different height.
    sheet.mergeCells(HCell(2, 2), HCell(3, 3));
    sheet.mergeCells(HCell(3, 5), HCell(5, 5));
    sheet.setRowVisible(4, false);
    sheet.setColumnVisible(6, false);
    sheet.setRowHeight_i(7, 40);
    QVector<HCell> cells;
    // The ranges reach past the sheet on both sides, rows 11 and 12, columns 8 and 9 and index -1,
    // so that cells outside the sheet and header cells are compared too.
    for (int row = -1; row <= 12; ++row)
        for (int column = -1; column <= 9; ++column)
            cells.append(HCell(column, row));
    // Out of order and repeated, as callers may hand them.
    cells.append(HCell(3, 3));
    cells.append(HCell(1, 1));

    // A default QSize is invalid, -1 x -1, so the first view tests the layout for a canvas with no
    // area at all.
    const struct {
        const char *name;
        HCell begin;
        QSize canvas;
    } views[] = {
        {"no canvas", HCell(1, 1), QSize()},
        {"window at the start", HCell(1, 1), QSize(300, 120)},
        {"scrolled", HCell(3, 3), QSize(300, 120)},
        {"wider than the sheet", HCell(2, 2), QSize(5000, 5000)},
    };
    for (const auto &v : views) {
        // Laid out after the merging, hiding and resizing above, so the window edges take those
        // into account.
        view(v.begin, v.canvas);
        for (const bool exact : {true, false}) {
            SCOPED_TRACE(std::string(v.name) + (exact ? ", exact" : ", parked"));
            const QVector<QRectF> rects = sheet.getCellRects(cells, exact);
            // Stops the test on a mismatch, because the loop below indexes `rects` with positions
            // from `cells`. Result i has to belong to cell i, duplicates included.
            ASSERT_EQ(rects.size(), cells.size());
            for (int i = 0; i < cells.size(); ++i)
                EXPECT_EQ(rectText(rects.at(i)), rectText(sheet.getCellRect(cells.at(i), exact)))
                    << HSheet::HCellToCellIndex(cells.at(i)).toStdString() << " ("
                    << cells.at(i).x() << ", " << cells.at(i).y() << ")";
        }
    }
}

TEST_F(HSheetGeometryTest, Quadrants)
{
    // Quadrants 2 and 3 start one pixel after the header edge, at 61 and 27, but their sizes are
    // the plain differences of edges: 300 - 60 = 240 and 130 - 26 = 104.
    EXPECT_EQ(rectText(sheet.getQuadrant1Rect()), "0,0 60x26");
    EXPECT_EQ(rectText(sheet.getQuadrant2Rect()), "61,0 240x26");
    EXPECT_EQ(rectText(sheet.getQuadrant3Rect()), "0,27 60x104");
    // Width and height of the data range are the full edges, not the rest.
    EXPECT_EQ(rectText(sheet.getDataRangeRect()), "61,27 300x130");

    sheet.setRowVisible(0, false);
    // With the header row gone, row 1 starts at 0 and row 5 ends at 130, the first bottom edge to
    // reach the height of 120. Quadrant 3 is thus 130 high and starts at 0 + 1.
    sheet.setEndCell(QSize(300, 120));
    EXPECT_EQ(rectText(sheet.getQuadrant3Rect()), "0,1 60x130");
}

// ---- Cell under a point ----

TEST_F(HSheetGeometryTest, CellByPoint)
{
    // A line covers its first pixel but not its end edge: column 2 is 140..219 and row 2 is
    // 52..77. Points past the window fall back to the end cell (3, 4) and don't yield an invalid
    // cell.
    const struct {
        const char *name;
        int x, y;
        HCell cell;
    } cases[] = {
        {"corner", 5, 5, HCell(0, 0)},
        {"header column", 59, 30, HCell(0, 1)},
        {"header row", 100, 25, HCell(1, 0)},
        {"first data cell", 60, 26, HCell(1, 1)},
        // An edge belongs to the line after it.
        {"on the edge between columns", 140, 30, HCell(2, 1)},
        {"last pixel of column 2", 219, 77, HCell(2, 2)},
        {"beyond the window", 900, 900, HCell(3, 4)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sheet.getCellByPoint(c.x, c.y), c.cell);
    }

    view(HCell(3, 2), QSize(300, 120));
    EXPECT_EQ(sheet.getCellByPoint(70, 30), HCell(3, 2)) << "counted from the begin cell";

    // In this window the point (150, 60) lies in column 4 (140..220) and row 3 (52..78), so the
    // plain answer is (4, 3). Passing false maps it to the group's top-left cell; passing true, or
    // using the two-integer form, leaves the covered cell as it is.
    sheet.mergeCells(HCell(3, 2), HCell(4, 3));
    EXPECT_EQ(sheet.getCellByPoint(QPoint(150, 60), false), HCell(3, 2));
    EXPECT_EQ(sheet.getCellByPoint(QPoint(150, 60), true), HCell(4, 3));
    EXPECT_EQ(sheet.getCellByPoint(150, 60), HCell(4, 3));
}

// ---- Hit test ----

TEST_F(HSheetGeometryTest, PreOperateState)
{
    // Selection B2 = (140, 52)..(220, 78); window (1, 1)..(3, 4).
    sheet.setSelBeginEndCell(HCell(2, 2), HCell(2, 2));
    // Header edges catch the mouse within 3 pixels: row 3 ends at 104, so 102 and 106 both resize
    // row 3, although 106 already lies in row 4 and `cell` says so. That is why the reported cell
    // and the reported line can differ. The selection border reaches further, 4 pixels: y 48 is 52
    // - 4 and still moves, 47 does not. The fill handle sits around the corner (220, 78) and is
    // hit from cell (3, 3) as well.
    const struct {
        const char *name;
        int x, y;
        int state;
        HCell cell;
        int column, row;
    } cases[] = {
        {"header column, middle of row 3", 30, 91, PreOperateSelectRows, HCell(0, 3), 0, 3},
        {"header column, near row 3's bottom", 30, 102, PreOperateResizeRow, HCell(0, 3), 0, 3},
        // Just below row 4's top edge the edge of row 3 is meant.
        {"header column, 2 below row 4's top", 30, 106, PreOperateResizeRow, HCell(0, 4), 0, 3},
        {"header column, 3 below the last row", 30, 133, PreOperateResizeRow, HCell(0, 4), 0, 4},
        // 4 pixels off is no longer near; nor is it within the bottom edge + 3.
        {"header column, 4 below the last row", 30, 134, PreOperateSelectCells, HCell(0, 4), 0,
         4},
        // Beyond the bottom edge + 3 the header column selects nothing whole.
        {"header column, far below", 30, 200, PreOperateSelectCells, HCell(0, 4), 0, 4},
        {"header row, middle of column 2", 180, 13, PreOperateSelectColumns, HCell(2, 0), 2, 0},
        {"header row, near column 2's right", 218, 13, PreOperateResizeColumn, HCell(2, 0), 2,
         0},
        {"header row, 2 right of column 2's left", 142, 13, PreOperateResizeColumn, HCell(2, 0),
         1, 0},
        {"header row, far right", 310, 13, PreOperateSelectCells, HCell(3, 0), 3, 0},
        // The corner falls through to the data tests unless near an edge.
        {"corner middle", 30, 13, PreOperateSelectCells, HCell(0, 0), 0, 0},
        {"corner near its bottom", 30, 24, PreOperateResizeRow, HCell(0, 0), 0, 0},
        {"corner near its right", 58, 13, PreOperateResizeColumn, HCell(0, 0), 0, 0},
        // The handle lies inside the border band and wins.
        {"fill handle inside", 218, 76, PreOperateFill, HCell(2, 2), 2, 2},
        {"fill handle outside", 222, 80, PreOperateFill, HCell(3, 3), 3, 3},
        {"left border band", 141, 60, PreOperateMoveSelection, HCell(2, 2), 2, 2},
        {"4 outside the top border", 180, 48, PreOperateMoveSelection, HCell(2, 1), 2, 1},
        {"5 outside the top border", 180, 47, PreOperateSelectCells, HCell(2, 1), 2, 1},
        {"inside the selection", 180, 65, PreOperateSelectCells, HCell(2, 2), 2, 2},
        {"elsewhere", 260, 100, PreOperateSelectCells, HCell(3, 3), 3, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Preset in each round to values no case expects, so an output that is left unwritten
        // can't pass with the result of the previous case.
        HCell cell(-1, -1);
        int column = -1, row = -1;
        EXPECT_EQ(sheet.getPreOperateState(c.x, c.y, &cell, &column, &row), c.state);
        EXPECT_EQ(cell, c.cell);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row, c.row);
    }
    // Callers that want just the state may pass null for the three outputs.
    EXPECT_EQ(sheet.getPreOperateState(30, 106, nullptr, nullptr, nullptr), PreOperateResizeRow);
}

TEST_F(HSheetGeometryTest, PreOperateStateSmallLinesAndGroups)
{
    // Rows 1..3 end at 52, 78, 82: row 3 is 4 high. Column 2 is 4 wide.
    sheet.setRowHeight(3, 4);
    // Column 2 now covers x 140..144, so a point at 141 is near both of its edges. With a wide
    // column it would mean the edge of column 1, as in the test above; here a narrow line would
    // otherwise be impossible to grab.
    sheet.setColumnWidth(2, 4);
    sheet.setEndCell(QSize(300, 120));
    int column = -1, row = -1;
    // A line of 4 pixels keeps its own number even near its top (left) edge.
    EXPECT_EQ(sheet.getPreOperateState(30, 79, nullptr, nullptr, &row), PreOperateResizeRow);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(sheet.getPreOperateState(141, 13, nullptr, &column, nullptr),
              PreOperateResizeColumn);
    EXPECT_EQ(column, 2);

    // Inside a merged group the group's top-left cell is reported.
    sheet.mergeCells(HCell(3, 1), HCell(3, 2));
    // Column 3 now starts at 144 and row 2 covers 52..78, so (180, 70) hits the covered cell (3,
    // 2). Cell, column and row all have to name the group's first cell instead.
    HCell cell;
    EXPECT_EQ(sheet.getPreOperateState(180, 70, &cell, &column, &row), PreOperateSelectCells);
    EXPECT_EQ(cell, HCell(3, 1));
    EXPECT_EQ(column, 3);
    EXPECT_EQ(row, 1);
}

// ---- Selection ----

TEST_F(HSheetGeometryTest, SelectionSetters)
{
    // The group is C3:D5. Columns and rows are put in order separately, so (5, 2) and (2, 6) give
    // B2:E6. Widening comes on top: A1:C4 cuts through the group and grows to A1:D5, and D4:F6
    // grows to C3:F6.
    sheet.mergeCells(HCell(3, 3), HCell(4, 5));
    const struct {
        const char *name;
        HCell begin, end;
        bool widen;
        const char *selection;
    } cases[] = {
        {"corners swapped", HCell(5, 7), HCell(2, 3), true, "B3:E7"},
        {"columns swapped only", HCell(5, 2), HCell(2, 6), true, "B2:E6"},
        {"clamped into the data area", HCell(0, -3), HCell(99, 99), true, "A1:G10"},
        {"end inside a group", HCell(1, 1), HCell(3, 4), true, "A1:D5"},
        {"begin inside a group", HCell(4, 4), HCell(6, 6), true, "C3:F6"},
        {"single covered cell", HCell(4, 4), HCell(4, 4), true, "C3:D5"},
        {"no widening", HCell(4, 4), HCell(4, 4), false, "D4:D4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sheet.setSelBeginEndCell_i(c.begin, c.end, c.widen);
        EXPECT_EQ(selText(sheet), QString::fromLatin1(c.selection));
    }

    sheet.setSelBeginEndCell_i(HCell(2, 2), HCell(4, 6), false);
    // Moving one end keeps the other and clamps the new one: (0, -2) becomes A1, and (7, 0) below
    // becomes G1.
    sheet.setSelBeginCell(HCell(0, -2));
    EXPECT_EQ(selText(sheet), "A1:D6");
    sheet.setSelEndCell(HCell(7, 0));
    EXPECT_EQ(selText(sheet), "A1:G1");

    sheet.setSelBeginEndCell_i(HCell(1, 2), HCell(2, 3), false);
    // The four numbers are added to begin column, end column, begin row and end row, in that
    // order. A2:B3 first becomes A2:C3, which touches the group at C3 and widens to D5. The next
    // call turns A2:D5 into B1:D7.
    sheet.adjustSelCells(0, 1, 0, 0);
    EXPECT_EQ(selText(sheet), "A2:D5") << "the end moved into the group, widened";
    sheet.adjustSelCells(1, 0, -1, 2);
    EXPECT_EQ(selText(sheet), "B1:D7");
}

TEST_F(HSheetGeometryTest, SelectionFormulaReferences)
{
    // The cells the current cell's formula refers to follow the selection.
    HCellData *p = sheet.getCellDataP(HCell(2, 2), true);
    // The cell holds an index into the workbook's text library and not the text itself, so the
    // formula is appended there first. The flag set next marks the text as an expression.
    p->setTextIndex(book.textsLibrary()->appendText(QStringLiteral("=A1+C3")));
    p->m_isExpression = true;
    sheet.setSelBeginEndCell(HCell(2, 2), HCell(3, 3));
    // The list comparison depends on order, so A1 has to come before C3 among the keys.
    EXPECT_EQ(sheet.m_expressSubCells.keys(), (QList<HCell> {HCell(1, 1), HCell(3, 3)}));
    // A1 holds no formula, so the references of B2 have to be dropped. The silent setter does this
    // too, not just the one that sends the signal.
    sheet.setSelBeginEndCell_i(HCell(1, 1), HCell(1, 1), false);
    EXPECT_TRUE(sheet.m_expressSubCells.isEmpty());
}

TEST_F(HSheetGeometryTest, SelectionChangedSignal)
{
    // Has to run before the spy is built, as QSignalSpy needs a known type to store the signal's
    // arguments, and `cellArg` looks the type up under this same name.
    qRegisterMetaType<HCell>("HCell");
    sheet.mergeCells(HCell(3, 3), HCell(4, 5));
    QSignalSpy spy(&book, &HSpreadsheet::sig_selFrameChanged);

    sheet.setSelBeginEndCell(HCell(4, 4), HCell(1, 1));
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the cells as stored: ordered and widened.
    EXPECT_EQ(cellArg(spy.at(0).at(0)), HCell(1, 1));
    EXPECT_EQ(cellArg(spy.at(0).at(1)), HCell(4, 5));

    // A1:C4 widens over the group to A1:D5, which is already selected. The comparison is made on
    // the stored range and not on the arguments, so no signal follows.
    sheet.setSelBeginEndCell(HCell(1, 1), HCell(3, 4));
    EXPECT_EQ(spy.count(), 1) << "the same selection after widening";
    // Changes the selection without a signal, so that the next call starts from B2:B2 and differs
    // from it in the end cell alone.
    sheet.setSelBeginEndCell_i(HCell(2, 2), HCell(2, 2), true);
    EXPECT_EQ(spy.count(), 1) << "the _i form is silent";
    sheet.setSelBeginEndCell(HCell(2, 2), HCell(2, 3));
    ASSERT_EQ(spy.count(), 2) << "only the end changed";
    EXPECT_EQ(cellArg(spy.at(1).at(1)), HCell(2, 3));

    // Moves down from the end of B2:B3, so the new selection is B4.
    sheet.moveSelFrame(0, 1, true, false);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(cellArg(spy.at(2).at(0)), HCell(2, 4));
}

TEST_F(HSheetGeometryTest, MoveSelFrame)
{
    // In the direction of travel the step counts from the near side of the old range; an axis
    // without a step takes the begin cell's value. From B2:D6, "right" gives column 4 + 1 = 5 in
    // row 2, and "down" gives row 6 + 1 = 7 in column 2. Results are clamped, 6 + 9 to row 10, and
    // F7 widens to its group F7:G8.
    const struct {
        const char *name;
        int dColumn, dRow;
        const char *selection;
    } cases[] = {
        // Forward from the end of B2:D6, backward from its begin.
        {"right", 1, 0, "E2:E2"},
        {"left", -1, 0, "A2:A2"},
        {"down", 0, 1, "B7:B7"},
        {"up", 0, -1, "B1:B1"},
        {"clamped left", -5, 0, "A2:A2"},
        {"clamped down", 0, 9, "B10:B10"},
        {"into a group", 2, 1, "F7:G8"},
    };
    sheet.mergeCells(HCell(6, 7), HCell(7, 8));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, since every move replaces the range with its result.
        sheet.setSelBeginEndCell_i(HCell(2, 2), HCell(4, 6), false);
        sheet.moveSelFrame(c.dColumn, c.dRow, false, false);
        EXPECT_EQ(selText(sheet), QString::fromLatin1(c.selection));
    }
    sheet.setSelBeginEndCell_i(HCell(2, 2), HCell(4, 6), false);
    sheet.moveSelFrame(1, 0, true, false);
    EXPECT_EQ(selText(sheet), "E2:E2") << "the third argument changes nothing";
    EXPECT_EQ(sheet.getBeginCell(), HCell(1, 1)) << "no scrolling asked";
}

TEST_F(HSheetGeometryTest, MoveSelFrameScrolls)
{
    // Window (2, 2)..(4, 5) on the 300 x 120 canvas.
    const struct {
        const char *name;
        HCell selected;
        int dColumn, dRow;
        HCell begin;
    } cases[] = {
        {"inside the window", HCell(3, 3), 0, 1, HCell(2, 2)},
        {"left of the window", HCell(2, 3), -1, 0, HCell(1, 2)},
        {"onto the end column", HCell(3, 3), 1, 0, HCell(3, 2)},
        {"above the window", HCell(3, 2), 0, -1, HCell(2, 1)},
        {"onto the end row", HCell(3, 4), 0, 1, HCell(2, 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Scrolling changes the begin cell, so the window is restored for each case. Reaching the
        // end column or end row already scrolls by one line, although that line belongs to the
        // window: row 5 ends at 130 on a canvas 120 high and is cut off. Moves that leave at the
        // left or top make the new cell's line the begin line.
        view(HCell(2, 2), QSize(300, 120));
        ASSERT_EQ(sheet.getEndCell(), HCell(4, 5));
        sheet.setSelBeginEndCell_i(c.selected, c.selected, false);
        sheet.moveSelFrame(c.dColumn, c.dRow, false, true);
        EXPECT_EQ(sheet.getBeginCell(), c.begin);
    }
}

// ---- Format painter ----

TEST_F(HSheetGeometryTest, FormatBrushFrame)
{
    QSignalSpy updates(&book.privateSignal(), &HSpreadsheetPrivateSignal::sig_SheetUpdate);
    sheet.setSelBeginEndCell(HCell(2, 3), HCell(4, 5));
    // Taken after the selection is set, so that just the blocks of the frame are counted. The
    // count drops again when blocks are freed, as the comparison after cancelling relies on.
    const qint64 before = mallocCount();

    sheet.setFormatBrushFrame();
    // Arming again while armed must not leave the first frame and pen behind: the difference has
    // to be 2 and not 4. An update is still sent for both calls.
    sheet.setFormatBrushFrame();
    EXPECT_TRUE(sheet.hasFormatBrushFrame());
    EXPECT_EQ(sheet.formatBrushFrame(), HCell(2, 3));
    // One frame and its pen, however often it is armed.
    EXPECT_EQ(mallocCount() - before, 2);
    ASSERT_EQ(updates.count(), 2);
    EXPECT_EQ(updates.at(0).at(0).toBool(), true);
    EXPECT_EQ(updates.at(0).at(1).toInt(), g_updateInterval);

    sheet.setSelBeginEndCell(HCell(5, 5), HCell(5, 5));
    EXPECT_EQ(sheet.formatBrushFrame(), HCell(2, 3)) << "the frame keeps its source";

    sheet.cancelFormatBrushFrame();
    EXPECT_FALSE(sheet.hasFormatBrushFrame());
    EXPECT_EQ(mallocCount(), before);
    ASSERT_EQ(updates.count(), 3);
    EXPECT_EQ(updates.at(2).at(0).toBool(), false);
    // Cancelling with no frame armed has to leave the count alone; a second release of the same
    // blocks would disturb it.
    sheet.cancelFormatBrushFrame();
    EXPECT_EQ(mallocCount(), before);
}

// ---- Drawing ----

namespace {

// Opaque, as the pixels are after the fill with Qt::white, so whole values can be compared.
const QRgb White = qRgb(255, 255, 255);

// Whether some pixel of the area is darker than the header lines (label text).
bool hasDarkPixel(const QImage &image, const QRect &area)
{
    // QRect's bottom() and right() name the last row and column inside the rectangle, hence the
    // inclusive bounds.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The limit lies well under the header colours: the plain background has a grey value
            // of 240, the selected one 218 and the outline 167, so none of them is taken for text.
            if (qGray(image.pixel(x, y)) < 100)
                return true;
        }
    }
    return false;
}

} // namespace

TEST_F(HSheetGeometryTest, DrawGridLines)
{
    // Larger than the window's 300 x 130, so that there are pixels beyond both edges to prove that
    // no line runs past them.
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        sheet.drawGridLine(painter);
    }
    const QRgb grid = 0xFFC0C0C0;
    EXPECT_EQ(image.pixel(60, 100), grid) << "after the header column";
    EXPECT_EQ(image.pixel(140, 40), grid);
    EXPECT_EQ(image.pixel(300, 40), grid) << "after the end column";
    EXPECT_EQ(image.pixel(100, 52), grid);
    EXPECT_EQ(image.pixel(100, 130), grid) << "after the end row";
    EXPECT_EQ(image.pixel(100, 40), White);
    EXPECT_EQ(image.pixel(140, 140), White) << "nothing below the bottom edge";
    EXPECT_EQ(image.pixel(380, 52), White) << "nothing right of the right edge";
}

TEST_F(HSheetGeometryTest, DrawHeaders)
{
    sheet.setSelBeginEndCell(HCell(2, 2), HCell(2, 3));
    sheet.setRowVisible(4, false);
    // Row 4 no longer takes room, so row 5 moves up to 104..130 and becomes the end row. The
    // sample at y 108 depends on this.
    sheet.setEndCell(QSize(300, 120));
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        sheet.drawHeadColumns(painter);
        sheet.drawHeadRows(painter);
    }
    const QRgb head = 0xFFF0F0F0;
    const QRgb selected = 0xFFFDD899;
    const QRgb outline = 0xFFACA899;
    // Header column: rows 2 and 3 are selected; row 4 is hidden.
    EXPECT_EQ(image.pixel(3, 30), head);
    // Samples sit 3 or 4 pixels inside a header cell, clear of its outline and of the label: y 56
    // is 4 below row 2's top at 52, and x 144 is 4 right of column 2's left edge.
    EXPECT_EQ(image.pixel(3, 56), selected);
    EXPECT_EQ(image.pixel(3, 82), selected);
    EXPECT_EQ(image.pixel(3, 108), head) << "row 5 follows row 3 directly";
    EXPECT_EQ(image.pixel(0, 60), outline);
    EXPECT_EQ(image.pixel(30, 52), outline);
    // Header row: column 2 is selected.
    EXPECT_EQ(image.pixel(64, 3), head);
    EXPECT_EQ(image.pixel(144, 3), selected);
    EXPECT_EQ(image.pixel(224, 3), head);
    EXPECT_EQ(image.pixel(140, 10), outline);
    EXPECT_EQ(image.pixel(310, 10), White) << "no header beyond the end column";
    EXPECT_EQ(image.pixel(30, 140), White) << "no header below the end row";

    // Labels: each visible header has one; the corner's last label is empty.
    EXPECT_TRUE(hasDarkPixel(image, QRect(1, 27, 58, 24)));
    EXPECT_TRUE(hasDarkPixel(image, QRect(141, 1, 78, 24)));
    EXPECT_FALSE(hasDarkPixel(image, QRect(1, 1, 58, 24)));
}

TEST_F(HSheetGeometryTest, DrawFixedAndFootLines)
{
    // Every line in view: right edge 620, bottom edge 286.
    sheet.setEndCell(QSize(700, 300));
    // The counts include the header lines: two fixed columns are 0 and 1, so the line stands at
    // column 2's left edge, x 140; three fixed rows end at row 3's top, y 78. One foot column is
    // column 7, from x 540, and foot row 9 starts at 26 + 8 * 26 = 234.
    sheet.setFixedColumnCount(2);
    sheet.setFixedRowCount(3);
    sheet.setFixedFootColumnCount(1);
    sheet.setFixedFootBeginRow(9);
    sheet.setFixedFootRowCount(2);
    QImage image(700, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        sheet.drawFixedColumnLine(painter);
        sheet.drawFixedRowLine(painter);
    }
    const QRgb fixed = 0xFF008080;
    const QRgb foot = 0xFF1AAE5F;
    EXPECT_EQ(image.pixel(140, 10), fixed) << "left of the first non-fixed column";
    EXPECT_EQ(image.pixel(140, 280), fixed);
    EXPECT_EQ(image.pixel(540, 10), foot) << "left of the foot column";
    EXPECT_EQ(image.pixel(10, 78), fixed) << "top of the first non-fixed row";
    EXPECT_EQ(image.pixel(600, 78), fixed);
    EXPECT_EQ(image.pixel(10, 234), foot) << "top of the foot begin row";
    EXPECT_EQ(image.pixel(10, 260), White) << "the foot rows end the sheet";
    EXPECT_EQ(image.pixel(100, 10), White);

    // Scrolled past the fixed lines, and foot rows ending before the last row.
    view(HCell(4, 4), QSize(700, 300));
    // Foot rows are now row 9 alone, so a closing line is due at the top of row 10. In this window
    // row 9 starts at 26 + 5 * 26 = 156 and row 10 at 182.
    sheet.setFixedFootRowCount(1);
    // Wipes the lines of the first pass, which would otherwise be mistaken for lines drawn in the
    // scrolled window.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        sheet.drawFixedColumnLine(painter);
        sheet.drawFixedRowLine(painter);
    }
    // Row 3 would start at y 0; the fixed rows are off screen, so no line.
    EXPECT_EQ(image.pixel(100, 0), White);
    EXPECT_EQ(image.pixel(300, 10), foot) << "column 7 after 4, 5 and 6";
    EXPECT_EQ(image.pixel(10, 156), foot) << "top of row 9";
    EXPECT_EQ(image.pixel(10, 182), foot) << "top of row 10, after the foot row";
}
