/*
 * Exercises a design sheet through its setters and getters, mostly on a one-sheet report:
 * bindings, parent cells, shifts caused by inserted and removed lines, expressions, and the frame
 * used for picking parents. Values are set through range or single-cell calls and read back per
 * cell, often next to a cell without a binding, whose answers follow rules of their own. Ownership
 * is checked by comparing mallocCount before and after, which works only if process-wide objects
 * were created earlier; warmBaseline sees to that.
 */
#include "tabulex/template/HDBSheet.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFormatBrushFrame.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"

namespace {

// A report object with one design sheet, the sheet at hand.
struct DesignSheet {
    // Must stay ahead of sheet, whose initialiser asks this report for its first sheet. The sheet
    // belongs to the report and goes with it.
    HTabulex report { nullptr, 1 };
    HDBSheet *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));

    // Binds the cell to ds.field.
    void bind(const HCell &cell, const QString &field = QStringLiteral("f"))
    {
        // Data source and field together make a field cell, which is what the parent searches look
        // for; either setter creates the binding if there is none.
        sheet->setSingleDSName(cell, QStringLiteral("ds"));
        sheet->setSingleFieldName(cell, field);
    }
    // The corners go in as given and are not sorted, so a test can hand them over in reverse.
    HCellRanges ranges(const HCell &begin, const HCell &end) const
    {
        return HCellRanges { HCellRange(begin, end) };
    }
};

// The live-object count with the process-wide objects that the first report
// object creates (translator and the like) already made.
qint64 warmBaseline()
{
    {
        // The inner block destroys this report before the count is taken, so only what outlives a
        // report is part of the baseline.
        HTabulex warmup(nullptr, 1);
    }
    return mallocCount();
}

} // namespace

TEST(HDBSheetTest, ReportObjectMakesDesignSheets)
{
    const struct {
        const char *name;
        int count;
        QStringList names;
    } cases[] = {
        { "none", 0, {} },
        { "one", 1, { "sheet1" } },
        { "three", 3, { "sheet1", "sheet2", "sheet3" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Sheets are named by position from 1, while getSheetByIndex counts from 0: index 2 of
        // three sheets is sheet3.
        HTabulex report(nullptr, c.count);
        ASSERT_EQ(report.sheetCount(), c.count);
        EXPECT_EQ(report.getAllSheetName(), c.names);
        for (int i = 0; i < c.count; ++i) {
            auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(i));
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->getTabulex(), &report);
            EXPECT_EQ(sheet->sheetType(), HStyle::SheetType_Data);
            EXPECT_FALSE(sheet->m_isShowExpressValue);
        }
    }
}

TEST(HDBSheetTest, RangeSetterSkipsCellsCoveredByAMergedGroup)
{
    DesignSheet d;
    // (1, 1) leads the merged group and (2, 1) is covered by it, so the range of four cells should
    // produce three bindings.
    d.sheet->mergeCells(HCell(1, 1), HCell(2, 1));
    // Corners given bottom-right first walk the same cells.
    d.sheet->setDSName(d.ranges(HCell(2, 2), HCell(1, 1)), QStringLiteral("orders"));
    EXPECT_NE(d.sheet->getDBCellDataP(HCell(1, 1)), nullptr);
    // Called without the create flag, the getter answers null and makes nothing, so it can be used
    // to prove that no binding exists.
    EXPECT_EQ(d.sheet->getDBCellDataP(HCell(2, 1)), nullptr);
    EXPECT_EQ(d.sheet->getDSName(HCell(1, 2)), QStringLiteral("orders"));
    EXPECT_EQ(d.sheet->getDSName(HCell(2, 2)), QStringLiteral("orders"));
}

TEST(HDBSheetTest, RangeSettersReachTheRecord)
{
    DesignSheet d;
    // A range of one cell lets the range setters be checked through the single-cell getters.
    const HCellRanges r = d.ranges(HCell(2, 3), HCell(2, 3));
    const HCell c(2, 3);

    // With paging off, the false for afterRow is not stored and the value stays true. The next
    // call turns paging on, and then the same false is taken over.
    d.sheet->setFieldPaging(r, false, false);
    EXPECT_TRUE(d.sheet->isPagingAfterRow(c)) << "afterRow only goes with paging on";
    d.sheet->setFieldPaging(r, true, false);
    EXPECT_TRUE(d.sheet->isFieldPaging(c));
    EXPECT_FALSE(d.sheet->isPagingAfterRow(c));

    d.sheet->setExpandByMutliColumn(r, true, 3, true);
    // Start values that differ from the expected 3 and true show that the getter really writes
    // both outputs.
    int count = -1;
    bool columnFirst = false;
    EXPECT_TRUE(d.sheet->isExpandByMutliColumn(c, count, columnFirst));
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(columnFirst);

    // The cell type follows the content: a sheet name makes it a sub-report cell, an empty name
    // turns it back into a data cell, and plug-in information makes it a plug-in cell.
    d.sheet->setSubReportSheetName(r, QStringLiteral("detail"));
    EXPECT_EQ(d.sheet->dbCellType(c), HDBStyle::DBCellType_SubReport);
    d.sheet->setSubReportSheetName(r, QString());
    EXPECT_EQ(d.sheet->dbCellType(c), HDBStyle::DBCellType_Data);
    d.sheet->setPluginInfo(r, QStringLiteral("{}"));
    EXPECT_EQ(d.sheet->dbCellType(c), HDBStyle::DBCellType_Plugin);

    d.sheet->setFieldDataType(r, QVariant::Int);
    EXPECT_EQ(d.sheet->getFieldDataType(c), QVariant::Int);
    // (5, 5) has no binding, and text is the answer for such a cell.
    EXPECT_EQ(d.sheet->getFieldDataType(HCell(5, 5)), QVariant::String);

    d.sheet->setRetractSubCell(r, true, true, false);
    EXPECT_TRUE(d.sheet->isRetractSubCell(c));
    EXPECT_TRUE(d.sheet->isShowLastSubCell(c));
    EXPECT_FALSE(d.sheet->isRetractAtInit(c));
}

TEST(HDBSheetTest, GettersOfAnUnboundCellCreateNothing)
{
    DesignSheet d;
    const HCell c(3, 3);
    // What a getter answers for a cell without a record differs from what a
    // new record holds for several fields.
    EXPECT_EQ(d.sheet->getExpandOri(c), 0);
    // getExpandOri answers 0 for the missing binding, while getDBCellData answers with a new
    // record's values, here vertical. Code that swaps one getter for the other changes behaviour;
    // the sub-report end cell differs in the same way, (1, 1) against (0, 0).
    EXPECT_EQ(d.sheet->getDBCellData(c).expandOri(), HDBStyle::ExpandOri_Vertical);
    EXPECT_EQ(d.sheet->subReportEndCell(c), HCell(1, 1));
    EXPECT_EQ(d.sheet->getDBCellData(c).subReportEndCell(), HCell(0, 0));
    EXPECT_EQ(d.sheet->getLeftParentCellType(c), HDBStyle::DataParentType_Default);
    EXPECT_FALSE(d.sheet->getFilterDependentParent(c));
    EXPECT_FALSE(d.sheet->isPagingAfterRow(c));
    // The count is reset to 0 but columnFirst keeps what the caller put in, so callers should give
    // it a value first.
    int count = 7;
    bool columnFirst = true;
    EXPECT_FALSE(d.sheet->isExpandByMutliColumn(c, count, columnFirst));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(columnFirst) << "left untouched without a record";
    EXPECT_FALSE(d.sheet->isFieldCell(c));
    // The overload that takes a record must cope with null, which is what an unbound cell hands
    // it.
    EXPECT_FALSE(HDBSheet::isFieldCell(static_cast<const HDBCellData *>(nullptr)));
    // Asked last, this shows that none of the getters above left a grid record behind.
    EXPECT_EQ(d.sheet->getCellDataPConst(3, 3), nullptr);
}

TEST(HDBSheetTest, SingleDBCellDataReplacesTheRecord)
{
    DesignSheet d;
    const HCell c(1, 1);
    HDBCellData data;
    data.setDataSourceName(QStringLiteral("ds"));
    data.setDBCellType(HDBStyle::DBCellType_Retired);
    // The grid record is made before counting, so that only the binding shows up in the
    // difference.
    d.sheet->getCellDataP(c, true);
    const qint64 before = mallocCount();
    d.sheet->setSingleDBCellData(c, data);
    // The argument is the very record being replaced. Its content has to be taken over before the
    // old record is deleted, or the copy would read freed memory.
    d.sheet->setSingleDBCellData(c, *d.sheet->getDBCellDataP(c)); // itself: no use after free
    EXPECT_EQ(d.sheet->getDSName(c), QStringLiteral("ds"));
    EXPECT_EQ(d.sheet->dbCellType(c), HDBStyle::DBCellType_Data) << "type 1 does not survive";
    // Two calls made two bindings but only one may be left, hence plus one and not plus two.
    EXPECT_EQ(mallocCount(), before + 1) << "one binding, the replaced one deleted";
}

TEST(HDBSheetTest, DefaultParentsSkipToTheFieldCell)
{
    DesignSheet d;
    d.bind(HCell(1, 1));
    d.bind(HCell(2, 1));
    // Merging comes after both cells are bound, so the group is led by a field cell.
    d.sheet->mergeCells(HCell(2, 1), HCell(3, 1));
    d.bind(HCell(4, 1));
    // Column 3 lies in the group: it stands for (2,1), a field cell.
    EXPECT_EQ(d.sheet->findDefaultLeftParent(HCell(4, 1)), HCell(2, 1));
    EXPECT_EQ(d.sheet->getLogicLeftParentCell(HCell(4, 1)), HCell(2, 1));
    // Nothing lies left of column 1, and (0, 0) is the answer for no parent.
    EXPECT_EQ(d.sheet->findDefaultLeftParent(HCell(1, 1)), HCell(0, 0));

    // Going up from (4, 3), the search passes (4, 2), which has a data source but no field, and
    // stops at (4, 1). Asked for (4, 2) itself it does not search at all.
    d.bind(HCell(4, 3));
    d.sheet->setSingleDSName(HCell(4, 2), QStringLiteral("ds")); // no field: skipped
    EXPECT_EQ(d.sheet->findDefaultTopParent(HCell(4, 3)), HCell(4, 1));
    EXPECT_EQ(d.sheet->findDefaultTopParent(HCell(4, 2)), HCell(0, 0)) << "not a field cell";

    // A custom parent in column 0 is none, and the default search applies
    // only to type 1.
    d.sheet->setSingleLeftParentCellType(HCell(4, 1), HDBStyle::DataParentType_Custom);
    // The default search would find (2, 1) here, so the answer (0, 0) shows that a custom type
    // never falls back to it.
    d.sheet->setSingleCustomLeftParentCell(HCell(4, 1), HCell(0, 1));
    EXPECT_EQ(d.sheet->getLogicLeftParentCell(HCell(4, 1)), HCell(0, 0));
    d.sheet->setSingleCustomLeftParentCell(HCell(4, 1), HCell(6, 6));
    // getLogicLeftParentCell returns the custom cell as stored, bound or not.
    // getVaildLeftParentCell also looks at the cell it names, and so gives none for the unbound
    // (6, 6).
    EXPECT_EQ(d.sheet->getLogicLeftParentCell(HCell(4, 1)), HCell(6, 6));
    EXPECT_EQ(d.sheet->getVaildLeftParentCell(HCell(4, 1)), HCell(0, 0)) << "(6,6) is unbound";

    // A cell expanding to the right can be a top parent but not a left one. (1, 1) keeps the
    // default downward direction and so is fit to be a left parent.
    d.sheet->setSingleExpandOri(HCell(2, 1), HDBStyle::ExpandOri_Horizontal);
    EXPECT_FALSE(d.sheet->isVaildLeftParentCell(HCell(2, 1)));
    EXPECT_TRUE(d.sheet->isVaildTopParentCell(HCell(2, 1)));
    EXPECT_TRUE(d.sheet->isVaildLeftParentCell(HCell(1, 1)));
}

TEST(HDBSheetTest, CustomParentsFollowInsertedAndRemovedLines)
{
    enum Op { InsertColumn, RemoveColumn, InsertRow, RemoveRow };
    // Lines at or after an insertion move by its count: inserting 2 at column 3 takes a parent
    // from 3 to 5 and leaves one at 2. Removing 2 at column 3 takes columns 3 and 4 away, so a
    // parent at 5 moves to 3, and one at 3 or 4 becomes (0, 0) with a warning.
    const struct {
        const char *name;
        Op op;
        int at, count;
        HCell parent; // stored custom parent, left for columns, top for rows
        HCell moved;
        // Names the cell where it ends up and the parent where it was. Removing columns 3 and 4
        // moves (7, 9) to (5, 9), which is E9, while the lost parent is still called D5.
        const char *warning; // what the report's warnings say, "" for nothing
    } cases[] = {
        { "insert at the parent's column", InsertColumn, 3, 2, { 3, 5 }, { 5, 5 }, "" },
        { "insert right of the parent", InsertColumn, 3, 2, { 2, 5 }, { 2, 5 }, "" },
        { "remove left of the parent", RemoveColumn, 3, 2, { 5, 5 }, { 3, 5 }, "" },
        { "remove the parent's column and the one before", RemoveColumn, 3, 2, { 4, 5 }, { 0, 0 },
          "cell E9: its left parent D5 was deleted" },
        // A removed parent is not handed on to the cell left of it.
        { "remove the parent's column", RemoveColumn, 3, 2, { 3, 5 }, { 0, 0 },
          "cell E9: its left parent C5 was deleted" },
        { "remove up to the parent's column", RemoveColumn, 2, 2, { 3, 5 }, { 0, 0 },
          "cell E9: its left parent C5 was deleted" },
        { "remove right after the parent", RemoveColumn, 4, 2, { 3, 5 }, { 3, 5 }, "" },
        { "parent falls off column 1", RemoveColumn, 1, 1, { 1, 5 }, { 0, 0 },
          "cell F9: its left parent A5 was deleted" },
        { "parent falls below column 1", RemoveColumn, 2, 3, { 3, 5 }, { 0, 0 },
          "cell D9: its left parent C5 was deleted" },
        { "nothing removed past the end", RemoveColumn, 20, 2, { 4, 5 }, { 4, 5 }, "" },
        { "insert above the parent", InsertRow, 2, 1, { 5, 2 }, { 5, 3 }, "" },
        { "remove above the parent", RemoveRow, 1, 2, { 5, 4 }, { 5, 2 }, "" },
        { "remove the parent's row", RemoveRow, 3, 2, { 5, 4 }, { 0, 0 },
          "cell F18: its top parent E4 was deleted" },
        { "parent falls off row 1", RemoveRow, 1, 1, { 5, 1 }, { 0, 0 },
          "cell F19: its top parent E1 was deleted" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DesignSheet d;
        // The row cases put their cells in row 20, and one insertion pushes them to 21.
        d.sheet->setRowCount(30);
        const bool columns = c.op == InsertColumn || c.op == RemoveColumn;
        // The bound cell sits far right (below) so that it survives every
        // removal; a second cell keeps type 1 and must not move.
        const HCell cell = columns ? HCell(7, 9) : HCell(6, 20);
        // Keeps the default parent type although a parent cell is stored in it. That stored cell
        // must come through unchanged, since only custom parents are adjusted.
        const HCell plain = columns ? HCell(7, 10) : HCell(7, 20);
        if (columns) {
            d.sheet->setSingleLeftParentCellType(cell, HDBStyle::DataParentType_Custom);
            d.sheet->setSingleCustomLeftParentCell(cell, c.parent);
            d.sheet->setSingleCustomLeftParentCell(plain, c.parent);
        } else {
            d.sheet->setSingleTopParentCellType(cell, HDBStyle::DataParentType_Custom);
            d.sheet->setSingleCustomTopParentCell(cell, c.parent);
            d.sheet->setSingleCustomTopParentCell(plain, c.parent);
        }
        // Listens only from here on, so that just the insertion or removal can add messages.
        TestSupport::CategoryWarnings warnings("tabulex.template");
        int shift = 0;
        switch (c.op) {
        case InsertColumn:
            d.sheet->insertColumn(c.at, c.count);
            shift = c.count;
            break;
        case InsertRow:
            d.sheet->insertRow(c.at, c.count);
            shift = c.count;
            break;
        case RemoveColumn:
            d.sheet->removeColumn(c.at, c.count);
            // The cells sit in column 7. The removals starting before it end at column 5 at the
            // latest, so the full count applies; the one at column 20 moves nothing.
            shift = c.at <= 7 ? -c.count : 0;
            break;
        case RemoveRow:
            d.sheet->removeRow(c.at, c.count);
            // The row removals all lie far above row 20, so the cells move up by the whole count.
            shift = -c.count;
            break;
        }
        const HCell movedCell
            = columns ? HCell(cell.x() + shift, cell.y()) : HCell(cell.x(), cell.y() + shift);
        const HCell movedPlain
            = columns ? HCell(plain.x() + shift, plain.y()) : HCell(plain.x(), plain.y() + shift);
        // Makes sure the binding travelled with its cell before its parent is read.
        ASSERT_NE(d.sheet->getDBCellDataP(movedCell), nullptr);
        if (columns) {
            EXPECT_EQ(d.sheet->getCustomLeftParentCell(movedCell), c.moved);
            EXPECT_EQ(d.sheet->getCustomLeftParentCell(movedPlain), c.parent);
            if (c.moved == HCell(0, 0)) {
                // A deleted custom parent must also count as no parent in the resolved answer, not
                // just in the stored one.
                EXPECT_EQ(d.sheet->getLogicLeftParentCell(movedCell), HCell(0, 0));
            }
        } else {
            EXPECT_EQ(d.sheet->getCustomTopParentCell(movedCell), c.moved);
            EXPECT_EQ(d.sheet->getCustomTopParentCell(movedPlain), c.parent);
            if (c.moved == HCell(0, 0)) {
                EXPECT_EQ(d.sheet->getLogicTopParentCell(movedCell), HCell(0, 0));
            }
        }
        // Only the cell whose own parent type is custom is named.
        const QStringList said = warnings.messages();
        // The first character of an empty text is the terminating zero, so this is false for the
        // cases that expect silence.
        if (*c.warning) {
            // Two cells held the same parent, but only one message may appear.
            ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
            EXPECT_TRUE(said.first().contains(QLatin1String(c.warning))) << said.first().toStdString();
        } else {
            EXPECT_EQ(said, QStringList());
        }
    }
}

TEST(HDBSheetTest, RemovedLinesTakeTheirRecordsAlong)
{
    // Taken before the sheet is made and compared after it is gone, so a binding lost during
    // removal shows up as a surplus.
    const qint64 baseline = warmBaseline();
    {
        DesignSheet d;
        d.bind(HCell(2, 2));
        d.bind(HCell(3, 3));
        // This takes (2, 2) away and moves (3, 3) to (2, 3); removing row 2 then moves it up to
        // (2, 2).
        d.sheet->removeColumn(2, 1);
        d.sheet->removeRow(2, 1);
        // (3,3) moved to (2,2); the other record went with its column.
        EXPECT_EQ(d.sheet->getFieldName(HCell(2, 2)), QStringLiteral("f"));
        const qint64 bound = mallocCount();
        d.sheet->clearAllDBCellData();
        // One binding fewer after clearing means that only one was left, so the other had already
        // been deleted.
        EXPECT_EQ(mallocCount(), bound - 1) << "only the moved cell's binding remains";
    }
    EXPECT_EQ(mallocCount(), baseline) << "the removed binding leaked";
}

TEST(HDBSheetTest, ShiftedFilterKeepsParameterNames)
{
    DesignSheet d;
    auto *p = new HReportParam(d.report.getReportParams());
    // The name reads like a cell address but belongs to a parameter, so it must not be treated as
    // a reference when the filter is adjusted.
    p->setName(QStringLiteral("AB1"));
    d.report.getReportParams()->addReportParam(p);
    const HCell c(5, 5);
    d.sheet->setSingleFilterExpr(c, QStringLiteral("B3 > AB1"));
    d.sheet->setSingleRepaintRegions(c, QStringLiteral("C4"));
    // The new row 2 pushes down what was at row 2 or below: the cell goes from (5, 5) to (5, 6),
    // B3 in its filter becomes B4, and C4 in its repaint regions becomes C5.
    d.sheet->insertRow(2, 1);
    EXPECT_EQ(d.sheet->getFilterExpr(HCell(5, 6)), QStringLiteral("B4 > AB1"));
    EXPECT_EQ(d.sheet->repaintRegions(HCell(5, 6)), QStringLiteral("C5"));
}

TEST(HDBSheetTest, TextBeginningWithEqualsIsAnExpression)
{
    const struct {
        const char *name;
        QString text;
        bool expression;
    } cases[] = {
        { "formula", "=A1+1", true },
        { "plain", "total", false },
        { "empty", "", false },
        { "equals later", "a=b", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DesignSheet d;
        const HCellRanges r = d.ranges(HCell(1, 1), HCell(2, 1));
        // Setting the flag first shows that the text decides in both directions: plain or empty
        // text has to clear it, not merely leave it unset.
        d.sheet->setSelCellExpression(r, true);
        d.sheet->setCellText(r, c.text, QString());
        // Both cells of the range are checked, so a setter that handled only the first would fail.
        for (int x = 1; x <= 2; ++x) {
            const HCellData *p = d.sheet->getCellDataPConst(x, 1);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(bool(p->m_isExpression), c.expression);
        }
    }
}

TEST(HDBSheetTest, ExpressionBrackets)
{
    // The first text closes once too often and the second closes with the wrong kind. An empty
    // text is invalid as well, while one without brackets is fine.
    const struct {
        const char *text;
        bool valid;
    } cases[] = {
        { "SUM(A1:A3))", false },
        { "[a)", false },
        { "", false },
        { "{[x]}", true },
        { "A1+1", true },
    };
    DesignSheet d;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(d.sheet->checkExpressionVaild(QString::fromUtf8(c.text)), c.valid);
    }
}

TEST(HDBSheetTest, CollectionsInRowOrder)
{
    DesignSheet d;
    // Entered out of order on purpose: (3, 2), (1, 4), (2, 2) must come back sorted by row and
    // then by column.
    d.sheet->setSingleSubReportSheetNameList(HCell(3, 2), { QStringLiteral("s") });
    d.sheet->setSingleSubReportSheetNameList(HCell(1, 4), { QStringLiteral("s") });
    d.sheet->setSingleSubReportSheetNameList(HCell(2, 2), { QStringLiteral("s") });
    d.sheet->setSinglePluginInfo(HCell(4, 1), QStringLiteral("{}"));
    // A plain data binding belongs in neither the sub-report nor the plug-in list.
    d.sheet->setSingleDSName(HCell(5, 1), QStringLiteral("ds"));
    EXPECT_EQ(
        d.sheet->getAllSubReportCell(), (QList<HCell> { HCell(2, 2), HCell(3, 2), HCell(1, 4) }));
    EXPECT_EQ(d.sheet->getPluginCells(), (QList<HCell> { HCell(4, 1) }));

    d.sheet->setFixedRowCount(2);
    // This cell has text but no binding, and it is still listed below.
    d.sheet->setSingleCellText(6, 1, QStringLiteral("unbound"), QString());
    // The stray entry must be gone afterwards, since the list is replaced and not added to. The
    // answer holds the three cells of row 1 and not the sub-report cells of row 2.
    QList<HCell> cells { HCell(9, 9) };
    EXPECT_TRUE(d.sheet->hasDBCellInFixedRow(cells));
    EXPECT_EQ(cells, (QList<HCell> { HCell(4, 1), HCell(5, 1), HCell(6, 1) }));
}

TEST(HDBSheetTest, OnlyOrdinaryBoundCellsAreEditedInPlace)
{
    DesignSheet d;
    d.sheet->setSingleSubReportSheetName(HCell(1, 1), QStringLiteral("s"));
    d.sheet->setSinglePluginInfo(HCell(2, 1), QStringLiteral("{}"));
    d.bind(HCell(3, 1));
    EXPECT_FALSE(d.sheet->isAllowEditCell(HCell(1, 1)));
    EXPECT_FALSE(d.sheet->isAllowEditCell(HCell(2, 1)));
    EXPECT_TRUE(d.sheet->isAllowEditCell(HCell(3, 1)));
    // A cell without any binding can be edited like an ordinary one.
    EXPECT_TRUE(d.sheet->isAllowEditCell(HCell(4, 1)));
    // The binding is unchanged, so the refusal that follows comes from the cell type alone.
    d.sheet->setSingleCellType(3, 1, HStyle::RichText);
    EXPECT_FALSE(d.sheet->isAllowEditCell(HCell(3, 1))) << "the base says no first";
}

TEST(HDBSheetTest, ParentPickingRunsTheWorkbookTimer)
{
    DesignSheet d;
    QSignalSpy spy(&d.report.privateSignal(), &HSpreadsheetPrivateSignal::sig_SheetUpdate);
    // The frame takes over the selection's range at the moment it is made; later changes to the
    // selection do not move it.
    d.sheet->selFrame()->setSelBeginEndCell(HCell(2, 2), HCell(3, 4));

    d.sheet->setLeftParentCellFrame();
    // Asserted because the next line reads the first entry, which must exist.
    ASSERT_EQ(spy.count(), 1);
    // The signal carries on or off and an interval: starting sends true with g_updateInterval, and
    // cancelling sends false with 0.
    EXPECT_EQ(spy.at(0), (QList<QVariant> { true, g_updateInterval }));
    EXPECT_EQ(d.sheet->getDBOperateState(), HDBSheet::DBOperateState_LeftParent);
    ASSERT_TRUE(d.sheet->hasParentCellFrame());
    EXPECT_EQ(d.sheet->parentCellFrame()->beginCell(), HCell(2, 2));
    EXPECT_EQ(d.sheet->parentCellFrame()->endCell(), HCell(3, 4));
    EXPECT_EQ(d.sheet->getPreOperateState(5, 5, nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(d.sheet->isShowSelFrameRect()) << "the selection is the framed range";
    // Once the selection differs from the framed range, its own rectangle is shown again.
    d.sheet->selFrame()->setSelBeginEndCell(HCell(5, 5), HCell(5, 5));
    EXPECT_TRUE(d.sheet->isShowSelFrameRect());

    // While one frame is up, a request for the other side is ignored: no signal is sent and the
    // state stays at the left parent.
    d.sheet->setTopParentCellFrame();
    EXPECT_EQ(spy.count(), 1) << "a second frame is not made";
    EXPECT_EQ(d.sheet->getDBOperateState(), HDBSheet::DBOperateState_LeftParent);

    d.sheet->cancelParentCellFrame();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1), (QList<QVariant> { false, 0 }));
    EXPECT_FALSE(d.sheet->hasParentCellFrame());
    EXPECT_EQ(d.sheet->getDBOperateState(), HDBSheet::DBOperateState_None);

    // After cancelling, a new frame can be started, this time for the top parent.
    d.sheet->setTopParentCellFrame();
    EXPECT_EQ(d.sheet->getDBOperateState(), HDBSheet::DBOperateState_TopParent);
    d.sheet->cancelParentCellFrame();
}

TEST(HDBSheetTest, ReportObjectReleasesEveryRecord)
{
    const qint64 baseline = warmBaseline();
    {
        HTabulex report(nullptr, 2);
        // The second sheet is used, so clean-up is checked beyond the first sheet of the report.
        auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(1));
        sheet->setSingleDSName(HCell(1, 1), QStringLiteral("ds"));
        sheet->setSingleFieldName(HCell(2, 2), QStringLiteral("f"));
        // A copied grid record carries its own copy of the binding.
        sheet->addCellDataMap(HCell(3, 3), *sheet->getCellDataP(HCell(1, 1)));
        HDBCellData *copy = sheet->getDBCellDataP(HCell(3, 3));
        ASSERT_NE(copy, nullptr);
        // Two grid records pointing at one binding would both try to delete it, so the copy must
        // be a separate object.
        EXPECT_NE(copy, sheet->getDBCellDataP(HCell(1, 1)));
        EXPECT_EQ(copy->dataSourceName(), QStringLiteral("ds"));
        sheet->setLeftParentCellFrame(); // left showing: the sheet deletes it
    }
    // Bindings, grid records, the copy and the frame still showing must all be gone together with
    // the report.
    EXPECT_EQ(mallocCount(), baseline);

    {
        HTabulex report(nullptr, 1);
        auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
        sheet->setSingleDSName(HCell(1, 1), QStringLiteral("ds"));
        // Deletes the bindings but keeps the grid records, which must then no longer refer to
        // them.
        sheet->clearAllDBCellData();
        EXPECT_EQ(sheet->getDBCellDataP(HCell(1, 1)), nullptr);
        EXPECT_NE(sheet->getCellDataPConst(1, 1), nullptr) << "the grid record stays";
        // Removing the sheet by hand comes before the report's own clean-up, so both paths run one
        // after the other on the same report.
        report.removeSheet_i(0);
    }
    EXPECT_EQ(mallocCount(), baseline) << "each record deleted once";
}
