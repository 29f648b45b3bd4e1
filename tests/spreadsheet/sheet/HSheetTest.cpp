/*
 * Checks how a sheet keeps sparse cell records, row and column sizes, merged groups and the used
 * area, and how it computes cell rectangles. The fixture gives a test a fresh workbook and its
 * current sheet, where row 0 and column 0 are headers and data starts at (1, 1). Cells are written
 * column first, while the record map is keyed by row and then by column. Tests that compare
 * mallocCount() take the first reading after their setup, so setup must not move below it.
 */
#include <QFile>
#include <QGraphicsRectItem>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HColumnLibrary.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// The used cells of a sheet as "A1 B3 ..." in map order.
QString usedCells(const HSheet &sheet)
{
    // The outer map is keyed by row and the inner one by column, so the cells come out row by row:
    // D4 is listed before B9.
    QStringList cells;
    for (auto row = sheet.cellDataMap().cbegin(); row != sheet.cellDataMap().cend(); ++row) {
        for (auto col = row.value()->cbegin(); col != row.value()->cend(); ++col)
            cells << HSheet::HCellToCellIndex(HCell(col.key(), row.key()));
    }
    return cells.join(QLatin1Char(' '));
}

class HSheetTest : public ::testing::Test
{
protected:
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
};

} // namespace

TEST_F(HSheetTest, NewSheet)
{
    EXPECT_EQ(sheet.getColumnCount(), 8);
    EXPECT_EQ(sheet.getRowCount(), 11);
    EXPECT_EQ(sheet.getFixColumnCount(), 1);
    EXPECT_EQ(sheet.getFixRowCount(), 1);
    EXPECT_EQ(sheet.sheetType(), HStyle::SheetType_Data);
    EXPECT_TRUE(sheet.isAllowPrint());
    EXPECT_EQ(sheet.getMaxVaildCell(), HCell(1, 1));
    EXPECT_TRUE(sheet.cellDataMap().isEmpty());
    EXPECT_EQ(sheet.getColumnWidth(0), 60);
    // The totals leave the header out: 7 data columns of 80 and 10 data rows of 26.
    EXPECT_EQ(sheet.getAllColumnsWidth(), 7 * 80);
    EXPECT_EQ(sheet.getAllRowsHeight(), 10 * 26);
    EXPECT_EQ(sheet.getBeginCell(), HCell(1, 1));
    EXPECT_EQ(sheet.selFrame()->beginCell(), HCell(1, 1));

    HSheet plain(&book);
    EXPECT_TRUE(plain.sheetName().isEmpty());
    plain.setSheetType(HStyle::SheetType_PageHeader);
    EXPECT_FALSE(plain.isAllowPrint() || plain.isAllowSaveData());
}

TEST_F(HSheetTest, RecordsAreCreatedOnlyWhenAsked)
{
    EXPECT_EQ(sheet.getCellDataP(3, 4), nullptr);
    EXPECT_TRUE(sheet.cellDataMap().isEmpty());
    // The third argument asks for a record to be made; without it the lookup above returned null
    // and left the map empty.
    HCellData *p = sheet.getCellDataP(3, 4, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sheet.getCellDataP(HCell(3, 4), true), p);
    EXPECT_EQ(sheet.getCellDataPConst(3, 4), p);
    EXPECT_EQ(usedCells(sheet), QStringLiteral("C4"));

    // Copies and texts of cells without a record are the defaults.
    EXPECT_EQ(sheet.getCellData(5, 5).getTextIndex(), 0);
    EXPECT_TRUE(sheet.getCellText(5, 5).isEmpty());
    p->setTextIndex(book.textsLibrary()->appendText(QStringLiteral("金额")));
    EXPECT_EQ(sheet.getCellText(3, 4), QStringLiteral("金额"));
    EXPECT_EQ(sheet.getCellData(3, 4).getTextIndex(), p->getTextIndex());

    // An existing record is never replaced.
    HCellData other(&book);
    other.setMemo(QStringLiteral("other"));
    sheet.addCellDataMap(3, 4, other);
    EXPECT_EQ(sheet.getCellDataP(3, 4), p);
    EXPECT_TRUE(p->memo().isEmpty());
    sheet.addCellDataMap(HCell(2, 2), other);
    EXPECT_EQ(sheet.getCellDataP(2, 2)->memo(), QStringLiteral("other"));
    EXPECT_EQ(usedCells(sheet), QStringLiteral("B2 C4"));

    sheet.selFrame()->setSelBeginEndCell(HCell(2, 2), HCell(3, 3));
    EXPECT_EQ(sheet.getSelCellDataP(), sheet.getCellDataP(2, 2));
    EXPECT_EQ(sheet.getSelCellData().memo(), QStringLiteral("other"));
}

TEST_F(HSheetTest, GrowingAndShrinking)
{
    sheet.getCellDataP(6, 2, true);
    sheet.getCellDataP(2, 9, true);
    sheet.getCellDataP(4, 4, true);
    const qint64 live = mallocCount();

    // Five columns are 0 to 4, so F2 in column 6 is deleted while B9 and D4 stay. Six rows then
    // cut off B9.
    sheet.setColumnCount(5);
    EXPECT_EQ(sheet.getColumnCount(), 5);
    EXPECT_EQ(usedCells(sheet), QStringLiteral("D4 B9"));
    sheet.setRowCount(6);
    EXPECT_EQ(usedCells(sheet), QStringLiteral("D4"));
    // The records cut off are freed, not merely taken out of the map.
    EXPECT_LT(mallocCount(), live);

    sheet.setColumnCount(20);
    EXPECT_EQ(sheet.getColumnWidth(19), 80);
    sheet.appendColumn_i(1);
    EXPECT_EQ(sheet.getColumnCount(), 21);
    EXPECT_EQ(sheet.getColumnWidth(20), 60); // appended columns take the header attribute
    sheet.appendRow(2);
    EXPECT_EQ(sheet.getRowCount(), 8);
    EXPECT_EQ(sheet.getRowHeight(7), 26);

    // The _i forms change only the lists.
    sheet.setColumnCount_i(3);
    // Columns 0 to 2 are left, yet the record of D4 in column 4 stays in the map.
    EXPECT_EQ(sheet.getColumnCount(), 3);
    EXPECT_EQ(usedCells(sheet), QStringLiteral("D4"));
}

TEST_F(HSheetTest, ShrinkingClampsTheSelection)
{
    // The selection F9:G10 lies wholly outside the shrunken sheet. With columns up to 3 and rows
    // up to 4, both corners move to C4.
    sheet.selFrame()->setSelBeginEndCell(HCell(6, 9), HCell(7, 10));
    sheet.setColumnCount(4);
    sheet.setRowCount(5);
    EXPECT_EQ(sheet.selFrame()->beginCell(), HCell(3, 4));
    EXPECT_EQ(sheet.selFrame()->endCell(), HCell(3, 4));
}

TEST_F(HSheetTest, CellReferences)
{
    // Letters count in base 26 with A as 1: AA is 1 * 26 + 1 = 27 and ZZ is 26 * 26 + 26 = 702.
    // Dollar signs are skipped, a missing part yields 0, and the lower-case letter makes the whole
    // reference (0, 0).
    const struct {
        const char *text;
        HCell cell;
    } cases[] = {
        {"$B$12", {2, 12}}, {"AA3", {27, 3}}, {"b3", {0, 0}}, {"$C$7", {3, 7}},
        {"ZZ100", {702, 100}}, {"A", {1, 0}}, {"12", {0, 12}}, {"", {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HSheet::cellIndexToHCell(QString::fromLatin1(c.text)), c.cell);
    }
    EXPECT_EQ(HSheet::HCellToCellIndex(HCell(1, 1)), QStringLiteral("A1"));
    EXPECT_EQ(HSheet::HCellToCellIndex(HCell(28, 5)), QStringLiteral("AB5"));
    EXPECT_EQ(HSheet::HCellToCellIndex(HCell(3, 7)), QStringLiteral("C7"));
}

TEST_F(HSheetTest, UsedAreaFollowsGroupsFootRowsAndShapes)
{
    sheet.setColumnCount(12);
    sheet.setRowCount(30);
    sheet.getCellDataP(5, 9, true);
    EXPECT_EQ(sheet.getMaxVaildCell(), HCell(5, 9));
    // Column and row are maximized separately: F2:H3 raises the column from 5 to 8, while row 9
    // still comes from E9.
    sheet.getCellGroups()->insertCellGroup(HCell(6, 2), HCell(8, 3));
    EXPECT_EQ(sheet.getMaxVaildCell(), HCell(8, 9));
    sheet.getCellGroups()->insertCellGroup(HCell(1, 12), HCell(2, 14));
    EXPECT_EQ(sheet.getMaxVaildCell(), HCell(8, 14));

    sheet.setFixedFootRowCount(2);
    EXPECT_EQ(sheet.getMaxVaildCell(), HCell(8, 29));
    // Set back so that the row 29 expected next comes from the shape and not from the foot rows.
    sheet.setFixedFootRowCount(0);

    // A shape makes the used area reach the last column and row, 11 and 29, although it is just 10
    // by 10 at the origin.
    sheet.getGraphicsSceneP()->addRect(0, 0, 10, 10);
    EXPECT_EQ(sheet.getMaxVaildCell(), HCell(11, 29));
}

TEST_F(HSheetTest, MergedCellsControlOnlyTheirTopLeft)
{
    sheet.getCellGroups()->insertCellGroup(HCell(1, 1), HCell(3, 1));
    EXPECT_TRUE(sheet.canCellControl(1, 1));
    EXPECT_FALSE(sheet.canCellControl(2, 1));
    EXPECT_FALSE(sheet.canCellControl(3, 1));
    EXPECT_TRUE(sheet.canCellControl(4, 1));
    HCell begin, end;
    // B1 is a covered cell, but it finds the group too and receives both corners through the
    // pointers.
    EXPECT_TRUE(sheet.isCellGroup(HCell(2, 1), &begin, &end));
    EXPECT_EQ(begin, HCell(1, 1));
    EXPECT_EQ(end, HCell(3, 1));
    EXPECT_FALSE(sheet.isCellGroup(2, 2));
}

TEST_F(HSheetTest, ClearDeletesEveryRecordAndGroup)
{
    QTemporaryDir dir;
    // The file name is global state shared with other tests, so the old one is kept to be put back
    // at the end.
    const QString previous = g_testFileName;
    g_testFileName = dir.filePath(QStringLiteral("timing.txt"));
    const int globalMax = QThreadPool::globalInstance()->maxThreadCount();
    // Baseline without records; after each clear the count must be back at exactly this value.
    const qint64 before = mallocCount();

    // Both sides of the parallel threshold (100000 records).
    for (const int records : {100000, 100001}) {
        SCOPED_TRACE(records);
        // Fills 100 columns row after row: i = 100 is A2, and i = 100000, the extra record of the
        // second round, is A1001.
        for (int i = 0; i < records; ++i)
            sheet.getCellDataP(1 + i % 100, 1 + i / 100, true);
        sheet.getCellGroups()->insertCellGroup(HCell(1, 1), HCell(2, 2));
        sheet.clearSheetDataMap();
        EXPECT_TRUE(sheet.cellDataMap().isEmpty());
        EXPECT_FALSE(sheet.isCellGroup(1, 1));
        EXPECT_EQ(mallocCount(), before);
    }
    // The clear runs on a pool of its own: the process-wide pool keeps its size.
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), globalMax);

    QFile timing(g_testFileName);
    ASSERT_TRUE(timing.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = timing.readAll().split('\n');
    EXPECT_TRUE(lines.first().startsWith("clearSheetDataMap interval: "));
    g_testFileName = previous;
}

TEST_F(HSheetTest, RemovingPartsOfTheMap)
{
    for (int row = 1; row <= 4; ++row) {
        for (int col = 1; col <= 4; ++col)
            sheet.getCellDataP(col, row, true);
    }
    HRowCellMap &row1 = *sheet.cellDataMap().value(1);
    sheet.removeColumnCellDataMap(row1, 2, 3, true, true); // keeps B1
    sheet.removeRowCellDataMap(3, 3, true);
    HRowCellMap &row4 = *sheet.cellDataMap().value(4);
    // An end of -1 reaches the end of the row. With the first flag off the begin column goes too,
    // so C4 and D4 are removed.
    sheet.removeColumnCellDataMap(row4, 3, -1, false, true);
    // A reversed range holds no column.
    sheet.removeColumnCellDataMap(*sheet.cellDataMap().value(2), 3, 2, false, true);
    EXPECT_EQ(usedCells(sheet), QStringLiteral("A1 B1 D1 A2 B2 C2 D2 A4 B4"));

    // A null record adds nothing to the row map, and a null row map is accepted without effect.
    HRowCellMap spare;
    sheet.addCellDataMapByRow(1, 9, nullptr, &spare);
    sheet.addCellDataMapByRow(1, 9, sheet.getCellDataP(1, 2), nullptr);
    EXPECT_TRUE(spare.isEmpty());
}

// ---- Row and column settings ----

TEST_F(HSheetTest, WidthsAndHeights)
{
    sheet.setColumnWidth(3, -5);
    EXPECT_EQ(sheet.getColumnWidth(3), 0);
    sheet.setColumnsWidth(3, 3, -5); // negative sizes are clamped here too
    EXPECT_EQ(sheet.getColumnWidth(3), 0);
    sheet.setRowsHeight(2, 4, -1);
    EXPECT_EQ(sheet.getRowsHeight(2, 4), 0);

    // Index 99 is past the last column 7: the call has no effect, and reads outside the sheet give
    // width 0 and the colour 0xFFFFFFFF.
    sheet.setColumnWidth(99, 50);
    EXPECT_EQ(sheet.getColumnWidth(99), 0);
    EXPECT_EQ(sheet.getColumnWidth(-1), 0);
    EXPECT_EQ(sheet.getColumnBKColor(99), 0xFFFFFFFFu);
    EXPECT_EQ(sheet.getRowBKColor(-1), 0xFFFFFFFFu);
    sheet.setColumnsWidth(0, 1000000000, 70); // a huge range walks only the columns there are
    EXPECT_EQ(sheet.getColumnWidth(7), 70);

    sheet.setColumnWidth(2, 100);
    // Hiding makes the width read as 0 but keeps the stored 100 for showing the column again.
    // Columns 1 and 3 have the 70 set above, so the sum is 140.
    sheet.setColumnVisible(2, false);
    EXPECT_EQ(sheet.getColumnWidth(2), 0);
    EXPECT_EQ(sheet.getColumnsWidth(1, 3), 140);
    sheet.setColumnVisible(2, true);
    EXPECT_EQ(sheet.getColumnWidth(2), 100);
    EXPECT_FALSE(sheet.getColumnVisible(42));

    sheet.selFrame()->setSelBeginEndCell(HCell(2, 2), HCell(3, 5));
    // Rows 2 to 5 get 40 each, between rows 1 and 6 at 26: 26 + 160 + 26 = 212.
    sheet.setSelRowsHeight(40);
    EXPECT_EQ(sheet.getRowsHeight(1, 6), 26 + 4 * 40 + 26);
    sheet.setSelRowsVisible(false);
    EXPECT_EQ(sheet.getAllRowsHeight(), 6 * 26);
    sheet.setSelColumnsWidth(10);
    EXPECT_EQ(sheet.getColumnsWidth(2, 3), 20);

    sheet.setColumnBKColor(4, 0xFF112233);
    sheet.setRowBKColor(4, 0xFF445566);
    EXPECT_EQ(sheet.getColumnBKColor(4), 0xFF112233u);
    EXPECT_EQ(sheet.getRowBKColor(4), 0xFF445566u);
}

TEST_F(HSheetTest, ColumnsShareAttributesAcrossSheets)
{
    HSheet &second = *book.getSheetByIndex(book.appendSheet());
    const int entries = book.columnLibrary()->count();
    // Columns refer to entries of a library shared by the workbook. The first sheet adds an entry
    // for width 100; the second finds and reuses it.
    sheet.setColumnWidth(3, 100);
    second.setColumnWidth(3, 100);
    EXPECT_EQ(book.columnLibrary()->count(), entries + 1);
    // The column moves to another entry, the existing default one. Changing the shared entry in
    // place would have resized column 3 of the second sheet as well.
    sheet.setColumnWidth(3, 80); // back to the default data column
    EXPECT_EQ(book.columnLibrary()->count(), entries + 1);
    EXPECT_EQ(sheet.getColumnWidth(3), 80);
    EXPECT_EQ(second.getColumnWidth(3), 100);
}

TEST_F(HSheetTest, FixedFootAndRepeatedRows)
{
    sheet.setColumnWidth(1, 50);
    // The fixed count includes the header, so 3 means data columns 1 and 2.
    sheet.setFixedColumnCount(3);
    EXPECT_EQ(sheet.getFixDataColumnsWidth(), 50 + 80);
    sheet.setFixedRowCount(2);
    EXPECT_EQ(sheet.getFixDataRowsHeight(), 26);

    sheet.setFixedFootColumnCount(2);
    EXPECT_EQ(sheet.getFixedFootColsWidth(), 160);
    sheet.setFixedFootBeginRow(8);
    sheet.setFixedFootRowCount(3);
    EXPECT_EQ(sheet.getFixedFootRowsHeight(), 78);

    sheet.setRepeatedHeadRow(2, 3);
    sheet.cancelRepeatedRow(3, 3);
    sheet.setRepeatedRowRegion(5, 6);
    sheet.setRepeatedFootRow(9, 99); // rows past the end are not touched
    EXPECT_EQ(sheet.getRepeatedRowType(2), HStyle::RepeatedRowType_HeadRow);
    EXPECT_EQ(sheet.getRepeatedRowType(3), HStyle::RepeatedRowType_None);
    EXPECT_EQ(sheet.getRepeatedRowType(6), HStyle::RepeatedRowType_RowRegion);
    EXPECT_EQ(sheet.getRepeatedRowType(10), HStyle::RepeatedRowType_FootRow);
}

TEST_F(HSheetTest, PageBreakFlags)
{
    // Looks the library entry up anew at each call, because a setter may have moved the column to
    // a different entry.
    const auto manual = [this](int column) {
        return book.columnLibrary()->at(*sheet.columns()->at1(column))->m_isManualPaging;
    };
    sheet.setColManualPaging(1, true); // the first column never breaks
    EXPECT_FALSE(manual(1));
    sheet.setColManualPaging(2, true);
    EXPECT_TRUE(manual(2));
    sheet.selFrame()->setSelBeginEndCell(HCell(4, 5), HCell(4, 5));
    sheet.setCurrColManualPaging(true);
    EXPECT_TRUE(manual(4));
    sheet.setColManualPaging_i(4, false);
    EXPECT_FALSE(manual(4));
    sheet.setColPaging_i(5, true);
    EXPECT_TRUE(book.columnLibrary()->at(*sheet.columns()->at1(5))->m_isPageLine);
}

// ---- Geometry of the visible area ----

TEST_F(HSheetTest, CellRectangles)
{
    sheet.setEndCell(QSize(300, 100)); // header 60 + 80 + 80 + 80: column 3 reaches 300
    EXPECT_EQ(sheet.getEndCell(), HCell(3, 3));
    EXPECT_EQ(sheet.getSingleCellRect(0, 0, false), QRectF(0, 0, 60, 26));
    EXPECT_EQ(sheet.getSingleCellRect(2, 1, false), QRectF(140, 26, 80, 26));
    // With false, a cell past the end cell collapses to width 0, placed 50 beyond the edge of
    // column 3. With true its real place is computed: 60 + 4 * 80 = 380.
    EXPECT_EQ(sheet.getSingleCellRect(5, 1, false), QRectF(300 + 50, 26, 0, 26));
    EXPECT_EQ(sheet.getSingleCellRect(5, 1, true), QRectF(300 + 80, 26, 80, 26));
    EXPECT_TRUE(sheet.getSingleCellRect(8, 1, true).isNull());
    EXPECT_EQ(sheet.getDataRangeRect(), QRectF(61, 27, 300, 104));

    HCell begin(3, 2);
    // With C2 as begin cell, C starts right after the header at 60, so B lies at 60 - 80 = -20 and
    // row 1 at 26 - 26 = 0. With false, a cell before the begin cell gets an empty rectangle at
    // (-100, -100).
    sheet.setBeginCell(begin);
    EXPECT_EQ(sheet.getSingleCellRect(2, 1, true), QRectF(-20, 0, 80, 26));
    EXPECT_EQ(sheet.getSingleCellRect(1, 1, false), QRectF(-100, -100, 0, 0));

    HCell outside(99, -4);
    // The cell is passed by reference and corrected in place: 99 becomes the last column 7 and -4
    // the first data row 1.
    sheet.setBeginCell(outside);
    EXPECT_EQ(outside, HCell(7, 1));

    sheet.getCellGroups()->insertCellGroup(HCell(7, 1), HCell(7, 2));
    // G2 is covered by the group G1:G2, so it answers with the height of the group, 2 * 26.
    EXPECT_EQ(sheet.getCellRect(7, 2, true).height(), 52);
    EXPECT_TRUE(sheet.isShowCell(0, 0));
}
