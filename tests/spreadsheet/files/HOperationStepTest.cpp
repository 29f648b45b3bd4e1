/*
 * Checks undo and redo of one sheet's recorded steps, one kind of change at a time. The usual path
 * is to fill a fresh workbook, render the sheet as a line of text, make a change between a before
 * step and an after step, then call undo and comeback and compare the text again. The before step
 * supplies what undo restores and the after step what redo restores, so the two must frame the
 * change in that order. Commands of the workbook record their own steps and are called without the
 * framing helper. Expected values are mostly readable strings, so a mismatch shows which cell,
 * group or size went wrong.
 */
#include <QMetaObject>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

#include "spreadsheet/files/HOperationStep.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// Operate states without an enumerator of their own.
const HOperateState OperateColumnCount = static_cast<HOperateState>(9);
const HOperateState OperateRowCount = static_cast<HOperateState>(10);

// Frames a change with the two steps, as the workbook's commands do.
void recordChange(HSheet &sheet, HOperateState state, const HCell &c1, const HCell &c2,
                  const std::function<void()> &change, const HCell &c3 = HCell(),
                  const HCell &c4 = HCell())
{
    // The before step has to come first because it captures the state that undo will write back;
    // taken after the change it would hold the new values and undo would do nothing visible.
    sheet.addStep(HOperationStep::StepBefore, state, c1, c2, c3, c4);
    change();
    // Closes the pair with the state that redo writes back. It gets the same state and corners as
    // the before step, so both halves describe the same range.
    sheet.addStep(HOperationStep::StepAfter, state, c1, c2, c3, c4);
}

// A width change of column 1.
void changeWidth(HSheet &sheet, int width)
{
    // The corners name the column whose width is recorded; row 1 in them is only a placeholder for
    // a column change.
    recordChange(sheet, OperateResizeColumns, HCell(1, 1), HCell(1, 1),
                 [&] { sheet.setColumnWidth(1, width); });
}

// "B2=a C3=" over the records in map order.
QString cellsOf(const HSheet &sheet)
{
    // Lists records, not visible cells: a record with empty text gives "C3=", while a cell without
    // a record gives nothing. Tests rely on this to see whether undo removed a record or merely
    // blanked it.
    QStringList out;
    // The outer map is keyed by row and the inner one by column, so the keys swap places when the
    // HCell is built, and cells come out row by row: B2, C2, B3, C3.
    for (auto row = sheet.cellDataMap().cbegin(); row != sheet.cellDataMap().cend(); ++row) {
        for (auto it = row.value()->cbegin(); it != row.value()->cend(); ++it)
            out << HSheet::HCellToCellIndex(HCell(it.key(), row.key())) + QLatin1Char('=')
                    + sheet.getCellText(it.key(), row.key());
    }
    return out.join(QLatin1Char(' '));
}

// "B2:C3" over the merged groups.
QString groupsOf(const HSheet &sheet)
{
    // Groups follow the key order of the map, top row first and then by column, as in "C2:D3 A4:A5
    // E7:F7". Expected strings must use the same order; a sheet without groups gives an empty
    // string.
    QStringList out;
    const QMap<HCell, HCell> &all = sheet.getAllGroupCells();
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        out << HSheet::HCellToCellIndex(it.key()) + QLatin1Char(':')
                + HSheet::HCellToCellIndex(it.value());
    return out.join(QLatin1Char(' '));
}

// Counts, fixed counts and cells in one line.
QString shapeOf(const HSheet &sheet)
{
    // Putting the counts and cells into one string lets a single comparison catch a wrong count as
    // well as a lost or shifted cell. The three foot numbers are columns, first row and rows, in
    // that order.
    return QStringLiteral("%1x%2 fixed %3,%4 foot %5,%6,%7 | %8")
        .arg(sheet.getColumnCount())
        .arg(sheet.getRowCount())
        .arg(sheet.getFixColumnCount())
        .arg(sheet.getFixRowCount())
        .arg(sheet.getFixedFootColumnCount())
        .arg(sheet.getFixedFootBeginRow())
        .arg(sheet.getFixedFootRowCount())
        .arg(cellsOf(sheet));
}

// Column widths (or row heights) first..last, "-" for a hidden one.
QString sizesOf(const HSheet &sheet, bool isColumns, int first, int last)
{
    // Both ends are included. A hidden line prints "-" in place of its size, so hiding a line
    // changes the text even when its stored width or height stays the same.
    QStringList out;
    for (int i = first; i <= last; ++i) {
        const bool visible = isColumns ? sheet.getColumnVisible(i) : sheet.getRowVisible(i);
        out << (visible ? QString::number(isColumns ? sheet.getColumnWidth(i)
                                                    : sheet.getRowHeight(i))
                        : QStringLiteral("-"));
    }
    return out.join(QLatin1Char(' '));
}

// Runs `ops` on a fresh sheet: a capital letter records a width change of
// column 1 (A = 10, B = 20, ...), 'u' undoes, 'r' redoes. One token
// "index:width" per operation.
QString runSteps(const char *ops)
{
    // Each run gets its own workbook, so the index starts at -1 and no step of an earlier table
    // row can leak into the next.
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    QStringList trace;
    for (const char *op = ops; *op; ++op) {
        if (*op == 'u')
            sheet.undo();
        else if (*op == 'r')
            sheet.comeback();
        else
            changeWidth(sheet, 10 * (*op - 'A' + 1));
        // The index is noted along with the width because neither is enough alone: after "AB" the
        // token is 1:20 and after "ABu" it is 1:10, the same index with the step applied and then
        // undone.
        trace << QStringLiteral("%1:%2")
                     .arg(sheet.operationStep()->currentIndex())
                     .arg(sheet.getColumnWidth(1));
    }
    return trace.join(QLatin1Char(' '));
}

// The same text as formula and hyperlink of one cell that a change of
// lines at column or row 2 and after leaves in place: A8 for columns, G1 for
// rows. Returns the cell.
HCell putFormulaAndLink(HSheet &sheet, bool isColumns, const QString &text)
{
    // The cell must lie before the changed lines in the direction of the change, so that it keeps
    // its address and only its text is rewritten. A column change at 2 leaves column 1 alone, and
    // a row change at 2 leaves row 1 alone.
    const HCell at = isColumns ? HCell(1, 8) : HCell(7, 1);
    sheet.setSingleCellText(at.x(), at.y(), text, QString());
    sheet.setSingleCellExpression(at.x(), at.y(), true);
    // The hyperlink gets the formula's text so that one expected string serves for both; callers
    // check that the two are rewritten and restored alike.
    sheet.setSingleCellHyperlink(at.x(), at.y(), text);
    return at;
}

} // namespace

// Index -1 stands for an empty store, so the first recorded pair lands at index 0. The capacity of
// 20 is the default that CapacityDropsOldestSteps depends on.
TEST(HOperationStepTest, NewStore)
{
    HSpreadsheet book;
    const HOperationStep &store = *book.getCurrSheet()->operationStep();
    EXPECT_EQ(store.undoCount(), 0);
    EXPECT_EQ(store.redoCount(), 0);
    EXPECT_EQ(store.currentIndex(), -1);
    EXPECT_EQ(store.getStepCapacity(), 20);
    EXPECT_EQ(store.getCurrOperationType(), HOperationStep::StepAfter);
}

// The index names the step last recorded, undone or redone, and says nothing about whether it is
// applied. In "ABuuurrr" the first undo reverts B and stays at 1, the second moves to 0 and
// reverts A, and the third changes nothing. The first redo then re-applies A at 0 before the next
// one moves on to B at 1.
TEST(HOperationStepTest, UndoIndexTable)
{
    // Column 1 starts 80 pixels wide.
    const struct {
        const char *name;
        const char *ops;
        // One token for each letter of ops, in the same order, including undos and redos that have
        // nothing left to do.
        const char *trace;
    } cases[] = {
        {"nothing recorded", "ur", "-1:80 -1:80"},
        {"undo and redo to both ends", "ABuuurrr",
         "0:10 1:20 1:10 0:80 0:80 0:10 1:20 1:20"},
        {"undo after redo past the end", "Arru", "0:10 0:10 0:10 0:80"},
        // The undone C and B go: D lands at index 1, redo stops after it.
        {"change after two undos", "ABCuuDuurrr",
         "0:10 1:20 2:30 2:20 1:10 1:40 1:10 0:80 0:10 1:40 1:40"},
        // After one undo the index still names B; B must go all the same, or
        // a later redo would re-apply it over C.
        {"change after one undo", "ABuCuurrr",
         "0:10 1:20 1:10 1:30 1:10 0:80 0:10 1:30 1:30"},
        {"change after undoing everything", "ABuuuCur",
         "0:10 1:20 1:10 0:80 0:80 0:30 0:80 0:30"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runSteps(c.ops), QString::fromLatin1(c.trace));
    }
}

// Looks at the store between the two halves of a pair. With A applied and B undone, the before
// step drops B from both lists and adds its own entry to the undo list: 2 undo entries against 1
// redo entry. The after step then makes it 2 and 2. If B's redo entry stayed, the new undo entry
// would be paired with B's end state.
TEST(HOperationStepTest, NewChangeKeepsBothListsAligned)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    const HOperationStep &store = *sheet.operationStep();
    changeWidth(sheet, 10);
    changeWidth(sheet, 20);
    sheet.undo();
    sheet.addStep(HOperationStep::StepBefore, OperateResizeColumns, HCell(1, 1), HCell(1, 1));
    EXPECT_EQ(store.undoCount(), 2);
    EXPECT_EQ(store.redoCount(), 1);
    sheet.addStep(HOperationStep::StepAfter, OperateResizeColumns, HCell(1, 1), HCell(1, 1));
    EXPECT_EQ(store.undoCount(), 2);
    EXPECT_EQ(store.redoCount(), 2);
    EXPECT_EQ(store.currentIndex(), 1);
}

TEST(HOperationStepTest, CapacityDropsOldestSteps)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    HOperationStep &store = *sheet.operationStep();
    for (int i = 1; i <= 25; ++i)
        changeWidth(sheet, i);
    // With 25 changes and room for 20, changes 1 to 5 are gone from both lists and the index is
    // 19, the last slot, not 24.
    EXPECT_EQ(store.undoCount(), 20);
    EXPECT_EQ(store.redoCount(), 20);
    EXPECT_EQ(store.currentIndex(), 19);
    for (int i = 0; i < 20; ++i)
        sheet.undo();
    // The oldest step left is the sixth change, made over width 5.
    EXPECT_EQ(sheet.getColumnWidth(1), 5);
    // This is the 21st undo. The oldest remaining step is already reverted, so the width must stay
    // 5 and not fall back to the initial width.
    sheet.undo();
    EXPECT_EQ(sheet.getColumnWidth(1), 5);
    sheet.comeback();
    EXPECT_EQ(sheet.getColumnWidth(1), 6);
}

// Dropping steps from the front may remove every applied step and leave just undone ones. The
// store must then know that its first step is still waiting for redo, or the next redo would skip
// it.
TEST(HOperationStepTest, LoweredCapacityKeepsUndoneStepsReplayable)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    HOperationStep &store = *sheet.operationStep();
    for (int width : {10, 20, 30, 40, 50})
        changeWidth(sheet, width);
    sheet.undo();
    sheet.undo();
    ASSERT_EQ(sheet.getColumnWidth(1), 30);

    // The applied 10, 20 and 30 go; the undone 40 and 50 stay redoable.
    store.setStepCapacity(2);
    // Five steps shrink to the two newest, 30 to 40 and 40 to 50. Lowering the capacity does not
    // touch the sheet, which still shows width 30.
    EXPECT_EQ(store.getStepCapacity(), 2);
    EXPECT_EQ(store.undoCount(), 2);
    EXPECT_EQ(store.redoCount(), 2);
    // Both remaining steps are already undone, so there is nothing to revert. Running the undo
    // entry of the first one again would also give 30, and the redo that follows must still begin
    // with 40.
    sheet.undo();
    EXPECT_EQ(sheet.getColumnWidth(1), 30);
    sheet.comeback();
    EXPECT_EQ(sheet.getColumnWidth(1), 40);
    sheet.comeback();
    EXPECT_EQ(sheet.getColumnWidth(1), 50);

    // Below one step means one step.
    store.setStepCapacity(0);
    EXPECT_EQ(store.getStepCapacity(), 1);
    EXPECT_EQ(store.undoCount(), 1);
    // The one step left is the newest, from 40 to 50, and it is applied at this point, so its undo
    // leads to 40.
    sheet.undo();
    EXPECT_EQ(sheet.getColumnWidth(1), 40);
}

// Each case sets sizes over a range and needs undo to give every line its own old size back.
TEST(HOperationStepTest, SizesComeBackLineByLine)
{
    const struct {
        const char *name;
        bool isColumns;
        std::function<void(HSheet &)> change;
    } cases[] = {
        {"column widths", true, [](HSheet &s) { s.setColumnsWidth(2, 4, 100); }},
        {"hidden column", true, [](HSheet &s) { s.setColumnVisible(3, false); }},
        {"row heights", false, [](HSheet &s) { s.setRowsHeight(2, 4, 100); }},
        {"hidden rows", false, [](HSheet &s) { s.setRowsVisible(2, 3, false); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet book;
        HSheet &sheet = *book.getCurrSheet();
        for (int i = 2; i <= 4; ++i) {
            sheet.setColumnWidth(i, 10 * i);
            sheet.setRowHeight(i, 10 * i);
        }
        const QString before = sizesOf(sheet, c.isColumns, 1, 5);
        recordChange(sheet, c.isColumns ? OperateResizeColumns : OperateResizeRows, HCell(2, 2),
                     HCell(4, 4), [&] { c.change(sheet); });
        const QString after = sizesOf(sheet, c.isColumns, 1, 5);
        // Without this check a change that did nothing would make the undo comparison pass without
        // testing anything.
        ASSERT_NE(before, after);
        // Invoked by name, as scripts and the report library call it.
        ASSERT_TRUE(QMetaObject::invokeMethod(&sheet, "undo"));
        EXPECT_EQ(sizesOf(sheet, c.isColumns, 1, 5), before);
        // A lookup by name is resolved at run time: invokeMethod returns false when the
        // meta-object has no such method, so renaming comeback or making it non-invokable fails
        // here and not in the compiler.
        ASSERT_TRUE(QMetaObject::invokeMethod(&sheet, "comeback"));
        EXPECT_EQ(sizesOf(sheet, c.isColumns, 1, 5), after);
    }
}

// Covers changes that move or add lines without destroying cell contents. Count changes name no
// range and pass empty corners. Appends name the lines by the numbers they get: a fresh sheet ends
// at column 7 and row 10, so three new columns are 8 to 10 and two new rows are 11 and 12.
TEST(HOperationStepTest, CountsAndInsertsComeBack)
{
    const struct {
        const char *name;
        HOperateState state;
        HCell c1, c2;
        std::function<void(HSheet &)> change;
    } cases[] = {
        {"column count", OperateColumnCount, {}, {}, [](HSheet &s) { s.setColumnCount(10); }},
        {"row count", OperateRowCount, {}, {}, [](HSheet &s) { s.setRowCount(14); }},
        {"insert columns", OperateInsertColumns, {2, 1}, {3, 1},
         [](HSheet &s) { s.insertColumn(2, 2); }},
        {"insert rows", OperateInsertRows, {1, 2}, {1, 4}, [](HSheet &s) { s.insertRow(2, 3); }},
        {"append columns", OperateAppendColumns, {8, 1}, {10, 1},
         [](HSheet &s) { s.appendColumn(3); }},
        {"append rows", OperateAppendRows, {1, 11}, {1, 12}, [](HSheet &s) { s.appendRow(2); }},
        {"fixed counts", OperateFixedCounts, {}, {},
         [](HSheet &s) {
             s.setFixedColumnCount(3);
             s.setFixedRowCount(2);
             s.setFixedFootColumnCount(1);
             s.setFixedFootBeginRow(8);
             s.setFixedFootRowCount(2);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet book;
        HSheet &sheet = *book.getCurrSheet();
        // B2 lies on the insertion point and E6 beyond it, in both directions, so a shift that
        // undo does not reverse exactly appears in the cell part of the shape.
        sheet.setSingleCellText(2, 2, QStringLiteral("b2"), QString());
        sheet.setSingleCellText(5, 6, QStringLiteral("e6"), QString());
        const QString before = shapeOf(sheet);
        recordChange(sheet, c.state, c.c1, c.c2, [&] { c.change(sheet); });
        const QString after = shapeOf(sheet);
        ASSERT_NE(before, after);
        sheet.undo();
        EXPECT_EQ(shapeOf(sheet), before);
        sheet.comeback();
        EXPECT_EQ(shapeOf(sheet), after);
    }
}

// Switching recording off in the workbook must empty the store of each sheet, not just the current
// one.
TEST(HOperationStepTest, RecordingOffClearsEveryStore)
{
    HSpreadsheet book(nullptr, 2);
    for (int i = 0; i < 2; ++i) {
        HSheet &sheet = *book.getSheetByIndex(i);
        changeWidth(sheet, 10);
        changeWidth(sheet, 20);
        // Leaves one step applied and one undone, so clearing has to deal with both kinds.
        sheet.undo();
    }
    book.setSaveOperationStep(false);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        HSheet &sheet = *book.getSheetByIndex(i);
        const HOperationStep &store = *sheet.operationStep();
        EXPECT_EQ(store.undoCount(), 0);
        EXPECT_EQ(store.redoCount(), 0);
        EXPECT_EQ(store.currentIndex(), -1);
        // Nothing is recorded while off, and nothing is left to replay.
        changeWidth(sheet, 30);
        EXPECT_EQ(store.undoCount(), 0);
        sheet.undo();
        sheet.comeback();
        EXPECT_EQ(sheet.getColumnWidth(1), 30);
    }
    // Switching back on starts from empty stores; neither the cleared steps nor the change to
    // width 30 made in between comes back.
    book.setSaveOperationStep(true);
    EXPECT_EQ(book.getSheetByIndex(0)->operationStep()->undoCount(), 0);
    EXPECT_EQ(book.getSheetByIndex(1)->operationStep()->undoCount(), 0);
}

// Selecting cells is used here as a state that has nothing to restore. The pair still takes a
// place in the store, but its streams carry no widths, so the width set in between survives undo.
TEST(HOperationStepTest, StatesWithoutRecordReplayNothing)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    recordChange(sheet, OperateSelectCells, HCell(1, 1), HCell(2, 2),
                 [&] { sheet.setColumnWidth(1, 10); });
    EXPECT_EQ(sheet.operationStep()->undoCount(), 1);
    sheet.undo();
    EXPECT_EQ(sheet.getColumnWidth(1), 10);
    // An empty stream must be accepted and leave the sheet as it is, since there is no state in it
    // to read.
    QByteArray empty;
    sheet.operationStep()->operateSheet(empty);
    EXPECT_EQ(sheet.getColumnWidth(1), 10);
}

// ---- Cell snapshots (cell-range streams) ----

TEST(HOperationStepTest, TextChangeInRangeUndoAndRedo)
{
    // B2, C2 and B3 have records, C3 has none, and E5 lies outside the range. Together they show
    // overwriting, creating and leaving alone in one change.
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    sheet.setSingleCellText(2, 2, QStringLiteral("a"), QString());
    sheet.setSingleCellText(3, 2, QStringLiteral("b"), QString());
    sheet.setSingleCellText(2, 3, QStringLiteral("c"), QString());
    // The change sets text only. The colour must come through undo and redo because a snapshot
    // holds the whole cell record, not just the text.
    sheet.setSingleCellBKColor(2, 3, 0xFFFF0000);
    sheet.setSingleCellText(5, 5, QStringLiteral("outside"), QString());
    // C3 has no record before the change.
    const HCellRanges ranges {HCellRange(HCell(2, 2), HCell(3, 3))};
    recordChange(sheet, OperateText, HCell(2, 2), HCell(3, 3),
                 [&] { sheet.setCellText(ranges, QStringLiteral("x"), QString()); });
    ASSERT_EQ(cellsOf(sheet), QStringLiteral("B2=x C2=x B3=x C3=x E5=outside"));

    sheet.undo();
    // C3 is missing here, not listed as "C3=": undo has to delete the record that the change
    // created.
    EXPECT_EQ(cellsOf(sheet), QStringLiteral("B2=a C2=b B3=c E5=outside"));
    EXPECT_EQ(sheet.getSingleCellBKColor(2, 3), 0xFFFF0000u);
    // Replaying a step also selects the range it was recorded for, here B2:C3, although the test
    // itself selected nothing.
    EXPECT_EQ(sheet.selFrame()->beginCell(), HCell(2, 2));
    EXPECT_EQ(sheet.selFrame()->endCell(), HCell(3, 3));

    sheet.comeback();
    EXPECT_EQ(cellsOf(sheet), QStringLiteral("B2=x C2=x B3=x C3=x E5=outside"));
    EXPECT_EQ(sheet.getSingleCellBKColor(2, 3), 0xFFFF0000u);
}

TEST(HOperationStepTest, MergeAndUnmergeComeBack)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    sheet.setSingleCellText(2, 2, QStringLiteral("a"), QString());
    sheet.setSingleCellText(3, 3, QStringLiteral("d"), QString());

    // The merge keeps the record of its first cell and drops the others, so the "d" in C3 survives
    // only in the before step.
    recordChange(sheet, OperateMerge, HCell(2, 2), HCell(3, 3),
                 [&] { sheet.mergeCells(HCell(2, 2), HCell(3, 3)); });
    ASSERT_EQ(groupsOf(sheet), QStringLiteral("B2:C3"));
    ASSERT_EQ(cellsOf(sheet), QStringLiteral("B2=a"));
    sheet.undo();
    EXPECT_EQ(groupsOf(sheet), QString());
    EXPECT_EQ(cellsOf(sheet), QStringLiteral("B2=a C3=d"));
    sheet.comeback();
    EXPECT_EQ(groupsOf(sheet), QStringLiteral("B2:C3"));
    EXPECT_EQ(cellsOf(sheet), QStringLiteral("B2=a"));

    recordChange(sheet, OperateUnmerge, HCell(2, 2), HCell(3, 3),
                 [&] { sheet.unmergeCells(HCell(2, 2), HCell(3, 3)); });
    ASSERT_EQ(groupsOf(sheet), QString());
    sheet.undo();
    EXPECT_EQ(groupsOf(sheet), QStringLiteral("B2:C3"));
    // Membership is kept twice, in the group map and as a flag on the cell. Undo has to restore
    // both, or the two would disagree about B2.
    EXPECT_TRUE(sheet.getCellDataPConst(2, 2)->getIsCellGroup());
    // Redoing the unmerge takes the group away again.
    sheet.comeback();
    EXPECT_EQ(groupsOf(sheet), QString());
    // C3 stays away after the unmerge: its text was dropped by the merge, and undoing that merge
    // is what brings it back.
    EXPECT_EQ(cellsOf(sheet), QStringLiteral("B2=a"));
}

TEST(HOperationStepTest, RemovedLinesComeBackInPlace)
{
    const struct {
        const char *name;
        HOperateState state;
        HCell c1, c2;
        std::function<void(HSheet &)> change;
    } cases[] = {
        {"inner columns", OperateRemoveColumns, {2, 1}, {3, 1},
         [](HSheet &s) { s.removeColumn(2, 2); }},
        {"last columns", OperateRemoveColumns, {6, 1}, {7, 1},
         [](HSheet &s) { s.removeColumn(6, 2); }},
        {"inner rows", OperateRemoveRows, {1, 2}, {1, 3}, [](HSheet &s) { s.removeRow(2, 2); }},
        {"last rows", OperateRemoveRows, {1, 9}, {1, 10}, [](HSheet &s) { s.removeRow(9, 2); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet book;
        HSheet &sheet = *book.getCurrSheet();
        // Gives the lines recognisable contents: texts on the diagonal A1 to G7, column widths 10
        // to 70, and heights 5 to 35 on rows 4 to 10. The last rows 9 and 10 hold no cells, so
        // their heights of 30 and 35 are what shows that they came back.
        for (int i = 1; i <= 7; ++i) {
            sheet.setSingleCellText(i, i, HSheet::HCellToCellIndex(HCell(i, i)), QString());
            sheet.setColumnWidth(i, 10 * i);
            sheet.setRowHeight(i + 3, 5 * i);
        }
        const auto fullShape = [&] {
            return shapeOf(sheet) + QStringLiteral(" | ") + sizesOf(sheet, true, 1, 7)
                + QStringLiteral(" | ") + sizesOf(sheet, false, 1, 10);
        };
        const QString before = fullShape();
        recordChange(sheet, c.state, c.c1, c.c2, [&] { c.change(sheet); });
        // Uses the shape without the sizes, because after a removal the sheet is shorter than the
        // fixed spans of 7 columns and 10 rows that fullShape reads.
        const QString after = shapeOf(sheet);
        sheet.undo();
        // Widths, heights and cells of the removed lines are back in place.
        EXPECT_EQ(fullShape(), before);
        sheet.comeback();
        EXPECT_EQ(shapeOf(sheet), after);
    }
}

// ---- Steps of a sheet that is not the current one ----

TEST(HOperationStepTest, StepsReplayOnTheirOwnSheet)
{
    // The first two cases go through workbook commands, which take a sheet index and record their
    // own steps. The other two change the sheet directly and therefore need recordChange.
    const struct {
        const char *name;
        std::function<void(HSpreadsheet &, HSheet &)> change;
    } cases[] = {
        {"removed row", [](HSpreadsheet &b, HSheet &s) {
             // The command removes the rows selected on the sheet it is given, so the selection is
             // set on sheet 1 while sheet 0 stays current.
             s.setSelBeginEndCell(HCell(1, 3), HCell(7, 3));
             b.removeSheetRow(1);
         }},
        {"removed column", [](HSpreadsheet &b, HSheet &s) {
             s.setSelBeginEndCell(HCell(2, 1), HCell(2, 10));
             b.removeSheetColumn(1);
         }},
        {"cell text", [](HSpreadsheet &, HSheet &s) {
             const HCellRanges ranges {HCellRange(HCell(1, 3), HCell(2, 3))};
             recordChange(s, OperateText, HCell(1, 3), HCell(2, 3),
                          [&] { s.setCellText(ranges, QStringLiteral("x"), QString()); });
         }},
        {"merge", [](HSpreadsheet &, HSheet &s) {
             recordChange(s, OperateMerge, HCell(1, 3), HCell(2, 4),
                          [&] { s.mergeCells(HCell(1, 3), HCell(2, 4)); });
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet book(nullptr, 2);
        ASSERT_EQ(book.getCurrentSheet(), 0);
        HSheet &current = *book.getSheetByIndex(0);
        HSheet &other = *book.getSheetByIndex(1);
        // Gives the current sheet contents of its own, so a replay that lands on the wrong sheet
        // is noticed.
        current.setSingleCellText(4, 4, QStringLiteral("own"), QString());
        other.setSingleCellText(1, 3, QStringLiteral("a3"), QString());
        other.setSingleCellText(2, 3, QStringLiteral("b3"), QString());
        other.setSingleCellText(2, 4, QStringLiteral("b4"), QString());
        const QString currentBefore = shapeOf(current) + QLatin1Char('|') + groupsOf(current);
        const QString before = shapeOf(other) + QLatin1Char('|') + groupsOf(other);

        c.change(book, other);
        const QString after = shapeOf(other) + QLatin1Char('|') + groupsOf(other);
        ASSERT_NE(after, before);
        // Called on the sheet, not the workbook, because the step lies in this sheet's store and
        // the sheet is not current.
        other.undo();
        EXPECT_EQ(shapeOf(other) + QLatin1Char('|') + groupsOf(other), before);
        other.comeback();
        EXPECT_EQ(shapeOf(other) + QLatin1Char('|') + groupsOf(other), after);
        // The current sheet is never written into.
        EXPECT_EQ(shapeOf(current) + QLatin1Char('|') + groupsOf(current), currentBefore);
        // Replaying must not leave the other sheet current either, even if it had to reach into
        // it.
        EXPECT_EQ(book.getCurrentSheet(), 0);
    }
}

// ---- What a removal rewrites outside the removed lines ----

TEST(HOperationStepTest, UndoOfARemovalRestoresRewrittenFormulas)
{
    // A removal loses information that re-inserting lines cannot recover. With row 3 removed, A3
    // becomes "#REF!" and A5 becomes A4. A range is clipped instead: without columns 2 and 3,
    // B1:E1 starts at the old column D, now B, and ends at the old E, now C. Undo must therefore
    // bring back the stored text.
    const struct {
        const char *name;
        bool isColumns;
        int first, last;     // removed lines
        const char *formula; // at G1, or at A8 for a column removal
        const char *removed; // the formula after the removal
    } cases[] = {
        {"reference into the row", false, 3, 3, "=A3+A5", "=#REF!+A4"},
        {"range end in the rows", false, 3, 4, "=SUM(A1:A4)+A6", "=SUM(A1:A2)+A4"},
        {"range wholly in the rows", false, 3, 4, "=SUM(A3:B4)", "=SUM(#REF!)"},
        {"reference into the column", true, 2, 2, "=B1*C1", "=#REF!*B1"},
        {"range begin in the columns", true, 2, 3, "=SUM(B1:E1)", "=SUM(B1:C1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet book;
        HSheet &sheet = *book.getCurrSheet();
        const QString formula = QString::fromLatin1(c.formula);
        // This cell is outside the removed lines, so a snapshot of those lines alone would not
        // contain it.
        const HCell at = putFormulaAndLink(sheet, c.isColumns, formula);
        const HCell b = c.isColumns ? HCell(c.first, 1) : HCell(1, c.first);
        const HCell e = c.isColumns ? HCell(c.last, 1) : HCell(1, c.last);
        recordChange(sheet, c.isColumns ? OperateRemoveColumns : OperateRemoveRows, b, e, [&] {
            if (c.isColumns)
                sheet.removeColumn(c.first, c.last - c.first + 1);
            else
                sheet.removeRow(c.first, c.last - c.first + 1);
        });
        ASSERT_EQ(sheet.getCellText(at.x(), at.y()), QString::fromLatin1(c.removed));

        sheet.undo();
        EXPECT_EQ(sheet.getCellText(at.x(), at.y()), formula);
        EXPECT_EQ(sheet.getSingleCellHyperlink(at.x(), at.y()), formula);
        // The text must come back as a formula; restored as plain text it would look right in the
        // check above but no longer be evaluated.
        EXPECT_TRUE(sheet.isSingleCellExpression(at.x(), at.y()));
        sheet.comeback();
        EXPECT_EQ(sheet.getCellText(at.x(), at.y()), QString::fromLatin1(c.removed));
        EXPECT_EQ(sheet.getSingleCellHyperlink(at.x(), at.y()), QString::fromLatin1(c.removed));
    }
}

// Runs of four or more capitals read like columns past XFD and runs with a
// row past 1048576 name no cell: an insertion leaves them as they are. A
// real reference pushed off the sheet becomes "#REF!", and undo still gives
// every formula and hyperlink back byte for byte.
TEST(HOperationStepTest, UndoOfAnInsertionGivesEveryTextBack)
{
    // The cases also fix some finer points. In A2:PAGE12 only A2 moves, since the other end names
    // no cell. A range whose end leaves the sheet turns into "#REF!" as a whole. XFD1 inside
    // quotes is string content and stays, while the same reference outside them is replaced.
    const struct {
        const char *name;
        bool isColumns;  // one column inserted at B, else one row at 2
        const char *text; // formula and hyperlink, at A8 or G1
        const char *inserted;
    } cases[] = {
        {"words, row", false, "=TOTAL2+ITEM3*PAGE12", "=TOTAL2+ITEM3*PAGE12"},
        {"words, column", true, "=TOTAL2+ITEM3*PAGE12", "=TOTAL2+ITEM3*PAGE12"},
        {"words beside references, row", false, "=SUM(A2:A5)/TOTAL2+B3",
         "=SUM(A3:A6)/TOTAL2+B4"},
        {"words beside references, column", true, "=SUM(B1:C1)/TOTAL2+ITEM3+B3",
         "=SUM(C1:D1)/TOTAL2+ITEM3+C3"},
        {"word as a range end", false, "=A2:PAGE12+A3", "=A3:PAGE12+A4"},
        {"link with words", true, "http://host/PAGE12/ITEM3?at=B2",
         "http://host/PAGE12/ITEM3?at=C2"},
        {"just past the last column", true, "=XFE1+ZZZZZZZZ9+B1", "=XFE1+ZZZZZZZZ9+C1"},
        {"just past the last row", false, "=A1048577+A2147483647+A99999999999+A2",
         "=A1048577+A2147483647+A99999999999+A3"},
        {"last row pushed off", false, "=XFD1048576+A2", "=#REF!+A3"},
        {"range end pushed off", false, "=SUM(A2:A1048576)*TOTAL2", "=SUM(#REF!)*TOTAL2"},
        {"last column pushed off", true, "=XFD1&\"XFD1\"+B1", "=#REF!&\"XFD1\"+C1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet book;
        HSheet &sheet = *book.getCurrSheet();
        const QString text = QString::fromUtf8(c.text);
        const QString inserted = QString::fromUtf8(c.inserted);
        const HCell at = putFormulaAndLink(sheet, c.isColumns, text);
        const auto texts = [&] {
            return QStringList {sheet.getCellText(at.x(), at.y()),
                                sheet.getSingleCellHyperlink(at.x(), at.y())};
        };
        // A single selected cell makes the command insert exactly one line, and B2 serves both
        // directions: column 2 or row 2.
        sheet.setSelBeginEndCell(HCell(2, 2), HCell(2, 2));
        if (c.isColumns)
            book.insertSheetColumn(0);
        else
            book.insertSheetRow(0);
        EXPECT_EQ(texts(), (QStringList {inserted, inserted}));
        // The second round shows that a replay does not use up or alter the stored texts, so the
        // same step can go back and forth again.
        for (int round = 0; round < 2; ++round) {
            book.undo();
            EXPECT_EQ(texts(), (QStringList {text, text}));
            book.comeback();
            EXPECT_EQ(texts(), (QStringList {inserted, inserted}));
        }
    }
}

TEST(HOperationStepTest, UndoOfARemovalRestoresChangedGroups)
{
    // The starting groups are A4:B5, D2:E3 and F7:G7. Removing column 2 clips the first to A4:A5
    // and moves the others one column left. Removing rows 3 and 4 clips D2:E3 to D2:E2, moves
    // F7:G7 up to row 5, and takes A4:B5 away whole because it begins in a removed row.
    const struct {
        const char *name;
        bool isColumns;
        int first, last;
        const char *removed; // groups after the removal
    } cases[] = {
        // A4:B5 ends in column 2: it shrinks, and insertion does not grow it.
        {"end in the column", true, 2, 2, "C2:D3 A4:A5 E7:F7"},
        {"end in the rows", false, 5, 5, "D2:E3 A4:B4 F6:G6"},
        {"one line left is no group", true, 7, 7, "D2:E3 A4:B5"},
        // D2:E3 begins in column 4 and reaches past it: it goes whole and
        // comes back with the removed cells.
        {"begin in the column", true, 4, 4, "A4:B5 E7:F7"},
        {"across the rows", false, 3, 4, "D2:E2 F5:G5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet book;
        HSheet &sheet = *book.getCurrSheet();
        sheet.setSingleCellText(1, 4, QStringLiteral("a4"), QString());
        sheet.mergeCells(HCell(1, 4), HCell(2, 5));
        sheet.setSingleCellText(4, 2, QStringLiteral("d2"), QString());
        sheet.mergeCells(HCell(4, 2), HCell(5, 3));
        // Two columns wide and one row high, so losing column 7 leaves the single cell F7, which
        // no longer counts as a group.
        sheet.mergeCells(HCell(6, 7), HCell(7, 7));
        // Cells are compared along with the groups, since a group could return while the text of
        // its first cell is lost.
        const QString before = groupsOf(sheet) + QLatin1Char('|') + cellsOf(sheet);
        const HCell b = c.isColumns ? HCell(c.first, 1) : HCell(1, c.first);
        const HCell e = c.isColumns ? HCell(c.last, 1) : HCell(1, c.last);
        recordChange(sheet, c.isColumns ? OperateRemoveColumns : OperateRemoveRows, b, e, [&] {
            if (c.isColumns)
                sheet.removeColumn(c.first, c.last - c.first + 1);
            else
                sheet.removeRow(c.first, c.last - c.first + 1);
        });
        const QString after = groupsOf(sheet) + QLatin1Char('|') + cellsOf(sheet);
        ASSERT_EQ(groupsOf(sheet), QString::fromLatin1(c.removed));

        sheet.undo();
        EXPECT_EQ(groupsOf(sheet) + QLatin1Char('|') + cellsOf(sheet), before);
        sheet.comeback();
        EXPECT_EQ(groupsOf(sheet) + QLatin1Char('|') + cellsOf(sheet), after);
    }
}

// ---- Commands that remove groups overlapping the selection ----

TEST(HOperationStepTest, GroupsOverlappingTheSelectionComeBack)
{
    // C5:D6 overlaps the selection B6:C7 at C6 only, so widening the
    // selection at its corners does not reach it.
    const struct {
        const char *name;
        std::function<void(HSpreadsheet &)> command;
        // An empty string means the overlapping group is gone and no new one has taken its place.
        const char *groups; // after the command
    } cases[] = {
        {"unmerge", [](HSpreadsheet &b) { b.unmergeSelCells(); }, ""},
        {"merge", [](HSpreadsheet &b) { b.mergeSelCells(); }, "B6:C7"},
        {"cut", [](HSpreadsheet &b) { b.cut(); }, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet book;
        HSheet &sheet = *book.getCurrSheet();
        sheet.setSingleCellText(3, 5, QStringLiteral("c5"), QString());
        sheet.mergeCells(HCell(3, 5), HCell(4, 6));
        sheet.setSingleCellText(2, 7, QStringLiteral("b7"), QString());
        sheet.setSelBeginEndCell(HCell(2, 6), HCell(3, 7));
        // Makes sure that selecting did not stretch the range to take in the group; otherwise the
        // overlap this test is about would not arise.
        ASSERT_EQ(sheet.getSelEndCell(), HCell(3, 7));
        const QString before = groupsOf(sheet) + QLatin1Char('|') + cellsOf(sheet);

        // These commands record their own steps, so the recorded range is theirs to choose and
        // must reach as far as C5:D6.
        c.command(book);
        ASSERT_EQ(groupsOf(sheet), QString::fromLatin1(c.groups));
        const QString after = groupsOf(sheet) + QLatin1Char('|') + cellsOf(sheet);
        book.undo();
        EXPECT_EQ(groupsOf(sheet) + QLatin1Char('|') + cellsOf(sheet), before);
        // C5 lies above the selection. Its flag comes back only if the snapshot covers the whole
        // group and not just the selected cells.
        EXPECT_TRUE(sheet.getCellDataPConst(3, 5)->getIsCellGroup());
        book.comeback();
        EXPECT_EQ(groupsOf(sheet) + QLatin1Char('|') + cellsOf(sheet), after);
    }
}
