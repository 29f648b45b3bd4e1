#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

QString cellName(int column, int row)
{
    return HSheet::HCellToCellIndex(HCell(column, row));
}

QString cellName(const HCell &cell)
{
    return cellName(cell.x(), cell.y());
}

// "A1=x B3=y" over the records in map order; a record without text shows as
// "A1=".
QString cellsOf(const HSheet &sheet)
{
    QStringList out;
    for (auto row = sheet.cellDataMap().cbegin(); row != sheet.cellDataMap().cend(); ++row) {
        for (auto it = row.value()->cbegin(); it != row.value()->cend(); ++it)
            out << cellName(it.key(), row.key()) + QLatin1Char('=')
                    + sheet.getCellText(it.key(), row.key());
    }
    return out.join(QLatin1Char(' '));
}

// "B2:C3 E5:E6" over the registered groups. A begin record without the
// merged-group mark shows "!", an end cell whose lookup does not find the
// group "?".
QString groupsOf(const HSheet &sheet)
{
    QStringList out;
    const QMap<HCell, HCell> &all = sheet.getAllGroupCells();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const HCellData *p = sheet.getCellDataPConst(it.key().x(), it.key().y());
        HCell found;
        sheet.isCellGroup(it.value(), &found);
        out << cellName(it.key()) + QLatin1Char(':') + cellName(it.value())
                + (p && p->getIsCellGroup() ? QString() : QStringLiteral("!"))
                + (found == it.key() ? QString() : QStringLiteral("?"));
    }
    return out.join(QLatin1Char(' '));
}

// Cells whose record carries the mark without a registered group.
QString strayMarksOf(const HSheet &sheet)
{
    QStringList out;
    for (auto row = sheet.cellDataMap().cbegin(); row != sheet.cellDataMap().cend(); ++row) {
        for (auto it = row.value()->cbegin(); it != row.value()->cend(); ++it) {
            if (it.value()->getIsCellGroup()
                && !sheet.getAllGroupCells().contains(HCell(it.key(), row.key())))
                out << cellName(it.key(), row.key());
        }
    }
    return out.join(QLatin1Char(' '));
}

class HSheetStructureTest : public ::testing::Test
{
protected:
    // A record with a pooled text, set directly so that nothing but the
    // operations under test runs.
    HCellData *put(int column, int row, const QString &text, bool isExpression = false)
    {
        HCellData *p = sheet.getCellDataP(column, row, true);
        p->setTextIndex(book.textsLibrary()->appendText(text));
        p->m_isExpression = isExpression;
        return p;
    }

    QString cells() const { return cellsOf(sheet); }
    QString groups() const { return groupsOf(sheet); }
    QString strayMarks() const { return strayMarksOf(sheet); }

    QString shifted(const QString &text, int c0, int r0, int dx, int dy,
                    QSet<QString> *excluded = nullptr)
    {
        QString s = text;
        sheet.adjustExprStr(s, c0, r0, dx, dy, excluded);
        return s;
    }

    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
};

} // namespace

// ---- Reference shifting ----

TEST_F(HSheetStructureTest, ShiftsOnlyRealReferences)
{
    // A sheet named like a reference is no reference; the sheet under test
    // keeps its own name "sheet1".
    book.setSheetName(book.appendSheet(), QStringLiteral("DATA1"));
    ASSERT_EQ(sheet.sheetName(), QStringLiteral("sheet1"));

    const struct {
        const char *name;
        const char *text;
        int c0, r0, dx, dy;
        const char *expected;
    } cases[] = {
        // Inserting moves what lies at or after the threshold.
        {"row inserted at 3", "=A2+A3+A10", -1, 3, 0, 1, "=A2+A4+A11"},
        {"row inserted at 1", "=SUM(A1:A10)", -1, 1, 0, 1, "=SUM(A2:A11)"},
        {"inside a range it grows", "=SUM(A1:A10)", -1, 3, 0, 1, "=SUM(A1:A11)"},
        {"A1 and A10 each once", "=A1+A10+A1", -1, 1, 0, 1, "=A2+A11+A2"},
        {"column inserted at 2", "=A1+B1+Z3+AA3", 2, -1, 1, 0, "=A1+C1+AA3+AB3"},
        {"column letters carry", "=Z1", 26, -1, 1, 0, "=AA1"},
        {"both axes", "=B2+A1", 2, 2, 1, 1, "=C3+A1"},
        {"dollar before letters stays", "=$A1+A$1+$A$1", -1, 1, 0, 1, "=$A2+A$1+$A$1"},
        {"lower case and leading zero", "=a1+A01+aA1", -1, 1, 0, 1, "=a1+A01+aA2"},
        {"no shift asked", "=A1", -1, -1, 1, 1, "=A1"},
        // Function names and quoted literals are not references.
        {"function name", "=LOG10(A1)+ATAN2(B1,C1)", 1, 1, 1, 1, "=LOG10(B2)+ATAN2(C2,D2)"},
        {"double-quoted text", "=IF(A1>0,\"A1 up\",B1)", -1, 1, 0, 1, "=IF(A2>0,\"A1 up\",B2)"},
        {"single-quoted text", "=A1+'B2'", -1, 1, 0, 1, "=A2+'B2'"},
        {"escaped quote in text", "=\"say \\\"A1\\\"\"+A1", -1, 1, 0, 1,
         "=\"say \\\"A1\\\"\"+A2"},
        {"unterminated text", "=A1+\"B2", -1, 1, 0, 1, "=A2+\"B2"},
        // Sheet names: another sheet's cells stay, this sheet's move.
        {"sheet named like a cell", "=DATA1+A1", -1, 1, 0, 1, "=DATA1+A2"},
        {"other sheet", "=Sheet2!A1+A1", -1, 1, 0, 1, "=Sheet2!A1+A2"},
        {"other sheet range", "=SUM(Sheet2!A1:A3)", -1, 1, 0, 1, "=SUM(Sheet2!A1:A3)"},
        {"other sheet repeated", "=SUM(Sheet2!A1:Sheet2!A3)", -1, 1, 0, 1,
         "=SUM(Sheet2!A1:Sheet2!A3)"},
        {"other sheet like a cell", "=DATA1!A1+X9!B2", -1, 1, 0, 1, "=DATA1!A1+X9!B2"},
        {"quoted other sheet", "='My data'!A1+A1", -1, 1, 0, 1, "='My data'!A1+A2"},
        {"own sheet", "=sheet1!A1+sheet1!A1:B2", -1, 1, 0, 1, "=sheet1!A2+sheet1!A2:B3"},
        {"not-equal is no qualifier", "=A1!=B1", -1, 1, 0, 1, "=A2!=B2"},
        // Removed lines: references into them are errors, ranges shrink.
        {"rows 2-3 removed, after", "=A4+A10", -1, 2, 0, -2, "=A2+A8"},
        {"rows 2-3 removed, before", "=A1", -1, 2, 0, -2, "=A1"},
        {"rows 2-3 removed, into", "=A1+A2+$A3", -1, 2, 0, -2, "=A1+#REF!+#REF!"},
        {"range loses its end", "=SUM(A1:A3)", -1, 2, 0, -2, "=SUM(A1:A1)"},
        {"range loses its begin", "=SUM(A2:A5)", -1, 2, 0, -2, "=SUM(A2:A3)"},
        {"range spans the gap", "=SUM(A1:B9)", -1, 2, 0, -2, "=SUM(A1:B7)"},
        {"reversed range", "=SUM(A3:A1)", -1, 2, 0, -2, "=SUM(A1:A1)"},
        {"range wholly removed", "=SUM(A2:B3)+A4", -1, 2, 0, -2, "=SUM(#REF!)+A2"},
        {"column B removed", "=A1+B1+C1+SUM(A1:C1)", 2, -1, -1, 0, "=A1+#REF!+B1+SUM(A1:B1)"},
        {"column B removed, range on it", "=SUM(B1:B9)", 2, -1, -1, 0, "=SUM(#REF!)"},
        {"other sheet survives removal", "=Sheet2!A2", -1, 2, 0, -2, "=Sheet2!A2"},
        // Moved past the last row (1048576) or column (XFD): an error, never a
        // wrapped number.
        {"row pushed out", "=A1048576+A5", -1, 3, 0, 1, "=#REF!+A6"},
        {"column pushed out", "=XFD1+A1", 1, -1, 1, 0, "=#REF!+B1"},
        {"range end pushed out", "=SUM(A2:A1048576)", -1, 1, 0, 1, "=SUM(#REF!)"},
        // Runs naming a cell past the last column or row are words, not
        // references: they stay as they are.
        {"row at the int limit", "=A2147483647", -1, 1, 0, 5, "=A2147483647"},
        {"eight-letter column", "=ABCDEFGH1+A1", 1, -1, 1, 0, "=ABCDEFGH1+B1"},
        {"words, rows inserted", "=TOTAL2+ITEM3*PAGE12+A2", -1, 1, 0, 1,
         "=TOTAL2+ITEM3*PAGE12+A3"},
        {"words, columns inserted", "=TOTAL2+ITEM3*PAGE12+A2", 1, -1, 2, 0,
         "=TOTAL2+ITEM3*PAGE12+C2"},
        {"words, rows removed", "=TOTAL9+A9", -1, 2, 0, -2, "=TOTAL9+A7"},
        {"words, columns removed", "=TOTAL9+D9", 1, -1, -2, 0, "=TOTAL9+B9"},
        {"just past the last column", "=XFE1+XFD1", 1, -1, -1, 0, "=XFE1+XFC1"},
        {"just past the last row", "=A1048577+A1048576", -1, 1, 0, -1, "=A1048577+A1048575"},
        {"word as a range end", "=SUM(A2:PAGE12)", -1, 1, 0, 1, "=SUM(A3:PAGE12)"},
        {"word as a range begin", "=SUM(PAGE12:A2)", -1, 1, 0, 1, "=SUM(PAGE12:A3)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shifted(QString::fromUtf8(c.text), c.c0, c.r0, c.dx, c.dy),
                  QString::fromUtf8(c.expected));
    }
}

TEST_F(HSheetStructureTest, ReferencesMovedPastTheLastLineAreDeleted)
{
    // The last column is XFD (16384), the last row 1048576.
    const struct {
        const char *name;
        const char *text;
        int c0, r0, dx, dy;
        const char *expected;
    } cases[] = {
        {"last row moved down", "=$A1048576", -1, 2, 0, 1, "=#REF!"},
        {"row before the last moved onto it", "=A1048575", -1, 2, 0, 1, "=A1048576"},
        {"last column moved right", "=XFD1+A1", 1, -1, 1, 0, "=#REF!+B1"},
        {"column before the last moved onto it", "=XFC1", 1, -1, 1, 0, "=XFD1"},
        // Lying past the last line already: no cell, so no reference.
        {"last int row moved down", "=A2147483647+A1", -1, 1, 0, 1, "=A2147483647+A2"},
        {"row past the last moved down", "=A1048577", -1, 1, 0, 1, "=A1048577"},
        {"column past the last moved right", "=XFE1+XFD1", 1, -1, 1, 0, "=XFE1+#REF!"},
        {"eight letters moved right", "=ZZZZZZZZ1", 1, -1, 1, 0, "=ZZZZZZZZ1"},
        {"eight letters moved down", "=ZZZZZZZZ1", -1, 1, 0, 1, "=ZZZZZZZZ1"},
        {"too many digits, rows removed", "=A99999999999", -1, 2, 0, -2, "=A99999999999"},
        {"range end moved past", "=SUM(A1:A1048576)+A2", -1, 2, 0, 1, "=SUM(#REF!)+A3"},
        {"far range left alone", "=SUM(A1:A1048576)", -1, -1, 0, 0, "=SUM(A1:A1048576)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shifted(QString::fromUtf8(c.text), c.c0, c.r0, c.dx, c.dy),
                  QString::fromUtf8(c.expected));
    }
}

TEST_F(HSheetStructureTest, ExcludedNamesAreNotShifted)
{
    QSet<QString> params {QStringLiteral("P1"), QStringLiteral("YEAR2024")};
    EXPECT_EQ(shifted(QStringLiteral("=P1+YEAR2024+A1"), -1, 1, 0, 1, &params),
              QStringLiteral("=P1+YEAR2024+A2"));
    EXPECT_EQ(shifted(QStringLiteral("=P1"), -1, 1, 0, 1), QStringLiteral("=P2"));
}

// The design sheet overrides the per-cell adjustment; the base must reach
// every record through it, rows ascending, columns ascending.
TEST(HSheetStructureDispatchTest, AdjustAllExprCallsTheOverrideForEveryRecord)
{
    class RecordingSheet : public HSheet
    {
    public:
        using HSheet::HSheet;
        void adjustSingleCellAllExpr(HCellData *p, int c0, int r0, int dx, int dy) override
        {
            seen << p;
            args = {c0, r0, dx, dy};
        }
        QList<HCellData *> seen;
        QVector<int> args;
    };
    HSpreadsheet book;
    RecordingSheet sheet(&book);
    HCellData *c3 = sheet.getCellDataP(3, 2, true);
    HCellData *a5 = sheet.getCellDataP(1, 5, true);
    HCellData *a2 = sheet.getCellDataP(1, 2, true);
    sheet.insertRow(4, 2);
    EXPECT_EQ(sheet.seen, (QList<HCellData *> {a2, c3, a5}));
    EXPECT_EQ(sheet.args, (QVector<int> {-1, 4, 0, 2}));
}

// ---- Inserting ----

TEST_F(HSheetStructureTest, InsertRowMovesRecordsHandlesAndReferences)
{
    put(1, 2, QStringLiteral("two"));
    put(1, 3, QStringLiteral("three"));
    put(1, 10, QStringLiteral("ten"));
    put(2, 1, QStringLiteral("=A2+A3+A10"), true);
    put(3, 1, QStringLiteral("A3")); // plain text is no expression
    HCellData *link = put(3, 5, QStringLiteral("go"));
    link->setHyperlink(QStringLiteral("http://example.com/report"));
    put(3, 6, QStringLiteral("B"))->setHyperlink(QStringLiteral("#A6"));
    sheet.setRowHeight(3, 40);
    int *const row3 = sheet.rows()->at1(3);

    sheet.insertRow(3, 1);

    EXPECT_EQ(cells(), QStringLiteral("B1==A2+A4+A11 C1=A3 A2=two A4=three C6=go C7=B A11=ten"));
    EXPECT_EQ(sheet.getCellDataPConst(3, 6)->hyperlink(),
              QStringLiteral("http://example.com/report"));
    EXPECT_EQ(sheet.getCellDataPConst(3, 7)->hyperlink(), QStringLiteral("#A7"));
    EXPECT_EQ(sheet.getRowCount(), 12);
    // The old row keeps its handle and height; the new one has attribute 0.
    EXPECT_EQ(sheet.rows()->at1(4), row3);
    EXPECT_EQ(sheet.getRowHeight(4), 40);
    EXPECT_EQ(sheet.getRowHeight(3), 26);
}

TEST_F(HSheetStructureTest, InsertColumnMovesRecordsHandlesAndReferences)
{
    put(1, 1, QStringLiteral("=B1+C2+SUM(A1:C1)"), true);
    put(2, 1, QStringLiteral("b"));
    put(3, 2, QStringLiteral("c"));
    int *const column2 = sheet.columns()->at1(2);

    sheet.insertColumn(2, 2);

    EXPECT_EQ(cells(), QStringLiteral("A1==D1+E2+SUM(A1:E1) D1=b E2=c"));
    EXPECT_EQ(sheet.getColumnCount(), 10);
    EXPECT_EQ(sheet.columns()->at1(4), column2);
    EXPECT_EQ(sheet.getColumnWidth(2), 60);
    EXPECT_EQ(sheet.getColumnWidth(4), 80);
}

// Each row keeps its records in one array sorted by column: records written
// right to left, then columns inserted and removed at both ends and in the
// middle, must still be walked left to right.
TEST_F(HSheetStructureTest, ColumnEditsAtBothEndsKeepTheWalkOrder)
{
    for (int column = 7; column >= 1; column -= 2)
        put(column, 1, QString(QChar(u'a' + column - 1)));
    put(6, 2, QStringLiteral("f"));
    put(1, 2, QStringLiteral("a"));
    EXPECT_EQ(cells(), QStringLiteral("A1=a C1=c E1=e G1=g A2=a F2=f"));

    const struct {
        const char *name;
        bool insert;
        int index, count;
        const char *cells;
    } steps[] = {
        {"insert before the first", true, 1, 1, "B1=a D1=c F1=e H1=g B2=a G2=f"},
        {"remove the last", false, 8, 1, "B1=a D1=c F1=e B2=a G2=f"},
        {"insert in the middle", true, 4, 2, "B1=a F1=c H1=e B2=a I2=f"},
        {"remove the first", false, 1, 2, "D1=c F1=e G2=f"},
        {"remove a middle block", false, 4, 3, "D2=f"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.insert)
            sheet.insertColumn(step.index, step.count);
        else
            sheet.removeColumn(step.index, step.count);
        EXPECT_EQ(cells(), QLatin1String(step.cells));
    }
}

TEST_F(HSheetStructureTest, InsertClampsIntoTheDataArea)
{
    put(1, 1, QStringLiteral("x"));
    sheet.insertRow(0, 1); // the header is never moved: inserts before row 1
    EXPECT_EQ(cells(), QStringLiteral("A2=x"));
    sheet.insertRow(99, 2); // past the end appends
    EXPECT_EQ(sheet.getRowCount(), 14);
    sheet.insertRow(1, 0);
    sheet.insertColumn(3, -1);
    EXPECT_EQ(sheet.getRowCount(), 14);
    EXPECT_EQ(sheet.getColumnCount(), 8);
}

// ---- Merged groups follow the edits ----

TEST_F(HSheetStructureTest, GroupsGrowMoveShrinkAndDissolve)
{
    enum Op { InsertRow, RemoveRow, InsertColumn, RemoveColumn };
    // The group's content sits in its begin record ("g"); a group whose
    // begin row or column is removed goes with its content.
    const struct {
        const char *name;
        HCell b, e;
        Op op;
        int index, count;
        const char *groups;
        const char *cells;
    } cases[] = {
        {"insert inside grows", {2, 2}, {3, 3}, InsertRow, 3, 1, "B2:C4", "B2=g"},
        {"insert at begin moves", {2, 2}, {3, 3}, InsertRow, 2, 1, "B3:C4", "B3=g"},
        {"insert below leaves", {2, 2}, {3, 3}, InsertRow, 5, 1, "B2:C3", "B2=g"},
        {"insert columns inside", {2, 2}, {3, 3}, InsertColumn, 3, 2, "B2:E3", "B2=g"},
        {"insert columns before", {2, 2}, {3, 3}, InsertColumn, 1, 1, "C2:D3", "C2=g"},
        {"remove end row", {2, 2}, {2, 3}, RemoveRow, 3, 1, "", "B2=g"},
        {"remove begin row", {2, 2}, {2, 3}, RemoveRow, 2, 1, "", ""},
        {"remove middle rows", {2, 2}, {2, 5}, RemoveRow, 3, 2, "B2:B3", "B2=g"},
        {"remove tail rows", {2, 2}, {3, 5}, RemoveRow, 4, 5, "B2:C3", "B2=g"},
        {"remove rows above", {2, 4}, {3, 5}, RemoveRow, 1, 2, "B2:C3", "B2=g"},
        {"remove rows below", {2, 2}, {3, 3}, RemoveRow, 4, 2, "B2:C3", "B2=g"},
        {"remove end column", {2, 2}, {3, 2}, RemoveColumn, 3, 1, "", "B2=g"},
        {"remove inner column", {2, 2}, {4, 3}, RemoveColumn, 3, 1, "B2:C3", "B2=g"},
        {"remove column before", {3, 2}, {4, 3}, RemoveColumn, 1, 1, "B2:C3", "B2=g"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet freshBook;
        HSheet &s = *freshBook.getCurrSheet();
        s.mergeCells(c.b, c.e);
        s.getCellDataP(c.b)->setTextIndex(freshBook.textsLibrary()->appendText("g"));
        switch (c.op) {
        case InsertRow: s.insertRow(c.index, c.count); break;
        case RemoveRow: s.removeRow(c.index, c.count); break;
        case InsertColumn: s.insertColumn(c.index, c.count); break;
        case RemoveColumn: s.removeColumn(c.index, c.count); break;
        }
        EXPECT_EQ(groupsOf(s), QString::fromUtf8(c.groups));
        EXPECT_EQ(cellsOf(s), QString::fromUtf8(c.cells));
        EXPECT_EQ(strayMarksOf(s), QString());
    }
}

TEST_F(HSheetStructureTest, RemovingABlockKeepsGroupsOfOtherRowsAndColumns)
{
    // D2:D5 moves left over the columns where the later group B3:C3 sat;
    // both must survive the removal of column A.
    sheet.mergeCells(HCell(4, 2), HCell(4, 5));
    sheet.mergeCells(HCell(2, 3), HCell(3, 3));
    sheet.mergeCells(HCell(6, 6), HCell(7, 7));
    sheet.removeColumn(1, 1);
    EXPECT_EQ(groups(), QStringLiteral("C2:C5 A3:B3 E6:F7"));
    EXPECT_EQ(strayMarks(), QString());

    sheet.insertRow(3, 2);
    EXPECT_EQ(groups(), QStringLiteral("C2:C7 A5:B5 E8:F9"));
    sheet.removeRow(3, 3);
    EXPECT_EQ(groups(), QStringLiteral("C2:C4 E5:F6"));
    EXPECT_EQ(strayMarks(), QString());
}

// ---- Removing ----

TEST_F(HSheetStructureTest, RemoveRowDeletesMovesAndMarksLostReferences)
{
    put(1, 1, QStringLiteral("=A2+A4+SUM(A2:A5)"), true);
    put(1, 2, QStringLiteral("two"));
    put(5, 3, QStringLiteral("three"));
    put(1, 4, QStringLiteral("four"));
    put(2, 9, QStringLiteral("=A2"), true);
    const qint64 before = mallocCount();
    sheet.removeRow(2, 2);

    EXPECT_EQ(cells(), QStringLiteral("A1==#REF!+A2+SUM(A2:A3) A2=four B7==#REF!"));
    EXPECT_EQ(sheet.getRowCount(), 9);
    // Deleted, not leaked: two records, their two row maps, two row handles.
    EXPECT_EQ(mallocCount() - before, -6);
}

TEST_F(HSheetStructureTest, RemoveColumnDeletesMovesAndMarksLostReferences)
{
    put(1, 1, QStringLiteral("=B1+C1+SUM(A1:C1)"), true);
    put(2, 1, QStringLiteral("b"));
    put(3, 2, QStringLiteral("c"));
    int *const column3 = sheet.columns()->at1(3);
    sheet.removeColumn(2, 1);
    EXPECT_EQ(cells(), QStringLiteral("A1==#REF!+B1+SUM(A1:B1) B2=c"));
    EXPECT_EQ(sheet.getColumnCount(), 7);
    EXPECT_EQ(sheet.columns()->at1(2), column3);
}

TEST_F(HSheetStructureTest, RemovingEveryLineKeepsTheFirstDataLine)
{
    put(1, 1, QStringLiteral("first"));
    put(1, 2, QStringLiteral("second"));
    put(2, 10, QStringLiteral("last"));
    sheet.removeRow(1, sheet.getRowCount() - 1);
    EXPECT_EQ(cells(), QStringLiteral("A1=first"));
    EXPECT_EQ(sheet.getRowCount(), 2);

    // More than exist: those that exist go.
    sheet.setRowCount(11);
    put(1, 5, QStringLiteral("five"));
    sheet.removeRow(3, 100);
    EXPECT_EQ(sheet.getRowCount(), 3);
    EXPECT_EQ(cells(), QStringLiteral("A1=first"));

    put(3, 1, QStringLiteral("c"));
    sheet.removeColumn(1, 1000);
    EXPECT_EQ(sheet.getColumnCount(), 2);
    EXPECT_EQ(cells(), QStringLiteral("A1=first"));

    // Nothing outside the data area.
    sheet.removeRow(0, 1);
    sheet.removeRow(5, 1);
    sheet.removeColumn(1, 0);
    EXPECT_EQ(sheet.getRowCount(), 3);
    EXPECT_EQ(sheet.getColumnCount(), 2);
}

TEST_F(HSheetStructureTest, SelectionAtTheEndMovesBackWithTheRemoval)
{
    sheet.selFrame()->setSelBeginEndCell(HCell(2, 8), HCell(3, 10));
    sheet.removeRow(2, 3);
    EXPECT_EQ(sheet.selFrame()->beginCell(), HCell(2, 5));
    EXPECT_EQ(sheet.selFrame()->endCell(), HCell(2, 5));

    // A selection not reaching the last row stays.
    sheet.selFrame()->setSelBeginEndCell(HCell(2, 2), HCell(3, 3));
    sheet.removeRow(5, 1);
    EXPECT_EQ(sheet.selFrame()->beginCell(), HCell(2, 2));
    EXPECT_EQ(sheet.selFrame()->endCell(), HCell(3, 3));

    sheet.selFrame()->setSelBeginEndCell(HCell(6, 1), HCell(7, 1));
    sheet.removeColumn(6, 2);
    EXPECT_EQ(sheet.selFrame()->beginCell(), HCell(4, 1));
}

// ---- Merging and clearing ----

TEST_F(HSheetStructureTest, MergeAndUnmerge)
{
    put(2, 2, QStringLiteral("keep"));
    put(3, 2, QStringLiteral("inner"));
    put(3, 3, QStringLiteral("inner"));
    put(5, 5, QStringLiteral("outside"));
    sheet.mergeCells(HCell(3, 3), HCell(4, 4));
    sheet.mergeCells(HCell(2, 2), HCell(3, 3)); // overlaps C3:D4, which goes
    EXPECT_EQ(cells(), QStringLiteral("B2=keep E5=outside"));
    EXPECT_EQ(groups(), QStringLiteral("B2:C3"));

    sheet.mergeCells(HCell(4, 4), HCell(4, 4)); // a single cell is no group
    EXPECT_EQ(groups(), QStringLiteral("B2:C3"));

    // Without creating, records inside stay.
    sheet.mergeCells(HCell(5, 5), HCell(6, 6), false);
    put(6, 6, QStringLiteral("kept"));
    EXPECT_EQ(groups(), QStringLiteral("B2:C3 E5:F6"));

    sheet.unmergeCells(HCell(3, 3), HCell(5, 5)); // touches both
    EXPECT_EQ(groups(), QString());
    EXPECT_EQ(cells(), QStringLiteral("B2=keep E5=outside F6=kept"));
    EXPECT_EQ(strayMarks(), QString());

    sheet.selFrame()->setSelBeginEndCell(HCell(1, 1), HCell(2, 3));
    sheet.mergeSelCells();
    EXPECT_EQ(groups(), QStringLiteral("A1:B3"));
    EXPECT_EQ(cells(), QStringLiteral("A1= E5=outside F6=kept"));
    sheet.unmergeSelCells();
    EXPECT_EQ(groups(), QString());
    EXPECT_EQ(strayMarks(), QString());
}

TEST_F(HSheetStructureTest, RemoveCellData)
{
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 4; ++c) {
            HCellData *p = put(c, r, cellName(c, r));
            p->m_bkColor = 0xFF00FF00;
            p->setBottomPen(HStyle::SolidLine, 1.0, QColor(Qt::red));
        }
    }
    sheet.mergeCells(HCell(3, 3), HCell(4, 4), false);

    sheet.removeCellData(1, 1, 3, 3);
    EXPECT_TRUE(sheet.getCellText(3, 3).isEmpty());
    EXPECT_EQ(sheet.getCellText(4, 3), QStringLiteral("D3"));
    EXPECT_EQ(sheet.getCellDataPConst(1, 1)->m_bkColor, 0xFF00FF00u);
    EXPECT_NE(sheet.getCellDataPConst(1, 1)->m_bottomPenIndex, 0);
    EXPECT_EQ(groups(), QStringLiteral("C3:D4"));

    sheet.removeCellData(2, 2, 4, 4, true, true);
    EXPECT_EQ(cells(), QStringLiteral("A1= B1= C1= D1=D1 A2= A3= A4=A4"));
    EXPECT_EQ(groups(), QString());

    sheet.selFrame()->setSelBeginEndCell(HCell(1, 1), HCell(1, 1));
    sheet.selFrame()->addCellRange(HCellRange(HCell(4, 1), HCell(4, 1)));
    sheet.removeSelCellData(true);
    EXPECT_EQ(cells(), QStringLiteral("A2= A3= A4=A4"));
}

TEST_F(HSheetStructureTest, GroupsMoveOffHiddenColumnsAndRows)
{
    HCellData *p = put(2, 2, QStringLiteral("title"));
    p->m_bkColor = 0xFF123456;
    sheet.mergeCells(HCell(2, 2), HCell(4, 3));
    sheet.mergeCells(HCell(6, 2), HCell(6, 3)); // wholly hidden column: stays
    sheet.mergeCells(HCell(2, 6), HCell(3, 6)); // one visible cell left: no group
    put(2, 6, QStringLiteral("short"));
    sheet.mergeCells(HCell(4, 8), HCell(5, 9)); // visible already: stays
    sheet.setColumnVisible(2, false);
    sheet.setColumnVisible(6, false);
    sheet.setRowVisible(2, false);

    sheet.adjustPositionOfGroupCell();

    EXPECT_EQ(groups(), QStringLiteral("F2:F3 C3:D3 D8:E9"));
    EXPECT_EQ(sheet.getCellText(3, 3), QStringLiteral("title"));
    EXPECT_EQ(sheet.getCellDataPConst(3, 3)->m_bkColor, 0xFF123456u);
    EXPECT_EQ(sheet.getCellText(2, 2), QStringLiteral("title")); // the old record keeps it
    EXPECT_EQ(sheet.getCellText(3, 6), QStringLiteral("short"));
    EXPECT_EQ(strayMarks(), QString());
}

// ---- Offsetting filled copies ----

// A copy's shift takes what insert and remove take for a reference: a run
// naming no cell of a sheet (TOTAL2, A2147483647), a quoted text and a
// function name are no reference, and a qualified reference stays.
TEST_F(HSheetStructureTest, OffsetExprStr)
{
    const struct {
        const char *name;
        const char *expr;
        int dx, dy;
        const char *shifted;
        HCell lowest = HCell(1, 1);
        HCell highest = HCell(7, 20);
    } cases[] = {
        {"rows", "=A1+A2+A10", 0, 1, "=A2+A3+A11"},
        // A naive replacement would turn A1 into A2 and then both into A3.
        {"each occurrence once", "=A1+A2", 0, 1, "=A2+A3"},
        {"longer first", "=A10+A1", 0, 1, "=A11+A2"},
        {"other sheet stays", "=A1+Sheet2!A1", 1, 0, "=B1+Sheet2!A1"},
        {"own sheet qualified stays", "=A1+sheet1!A1", 1, 0, "=B1+sheet1!A1"},
        {"range of other sheet stays", "=SUM(Sheet2!A1:B2)+C1", 1, 0, "=SUM(Sheet2!A1:B2)+D1"},
        {"dollars", "=$A$1+$A1+A$1", 1, 0, "=$A$1+$B1+A$1"},
        {"clamped above row 1", "=A1+B3", 0, -2, "=A1+B1"},
        {"clamped left", "=B2", -5, 0, "=A2"},
        {"clamped right and below", "=F19", 2, 3, "=G20"},
        {"plain range ends", "=SUM(A1:B2)", 1, 1, "=SUM(B2:C3)"},
        {"no references", "=1+2", 1, 1, "=1+2"},
        // Runs naming no cell of a sheet are words.
        {"a word beside a reference", "=A2+TOTAL2", 0, 1, "=A3+TOTAL2"},
        {"words in a call", "=IF(A5>0,TOTAL2,ITEM3)", 0, 1, "=IF(A6>0,TOTAL2,ITEM3)"},
        {"past the last row", "=A2147483647+1", 0, 1, "=A2147483647+1"},
        {"a quoted text", "=\"A5\"&A5", 0, 1, "=\"A5\"&A6"},
        {"a function name", "=LOG10(A1)", 0, 1, "=LOG10(A2)"},
        // Bounds of a sheet without data lines: the highest wins, on both
        // sides of the bounds.
        {"lowest beyond highest, from below", "=A1", 0, 0, "=C3", HCell(5, 5), HCell(3, 3)},
        {"lowest beyond highest, from above", "=J10", 1, 1, "=C3", HCell(5, 5), HCell(3, 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString expr = QString::fromLatin1(c.expr);
        sheet.offsetExprStr(expr, c.dx, c.dy, c.lowest, c.highest);
        EXPECT_EQ(expr, QString::fromLatin1(c.shifted));
    }
}

TEST_F(HSheetStructureTest, FillOffsetsEachCopyByItsDistance)
{
    // A fill upward by two blocks of a one-cell source at A5.
    put(1, 3, QStringLiteral("=A5"), true);
    put(1, 4, QStringLiteral("=A5"), true);
    put(1, 5, QStringLiteral("=A5"), true);
    sheet.offsetExpressionOfRange(HCell(1, 5), HCell(1, 5), HCell(1, 3), HCell(1, 5),
                                  Qt::TopEdge);
    EXPECT_EQ(cells(), QStringLiteral("A3==A3 A4==A4 A5==A5"));

    // A two-row block filled down twice: each copy moves by its distance in
    // rows, so every copy refers to the cell beside it as the source does.
    sheet.clearSheetDataMap();
    for (int y : {1, 3, 5}) {
        put(2, y, QStringLiteral("=A1*2"), true);
        put(2, y + 1, QStringLiteral("=A2*2"), true);
        put(3, y, QStringLiteral("text A1"));
    }
    sheet.offsetExpressionOfRange(HCell(2, 1), HCell(3, 2), HCell(2, 1), HCell(3, 6),
                                  Qt::BottomEdge);
    EXPECT_EQ(cells(), QStringLiteral("B1==A1*2 C1=text A1 B2==A2*2 B3==A3*2 C3=text A1 "
                                      "B4==A4*2 B5==A5*2 C5=text A1 B6==A6*2"));

    // To the right and to the left, columns alike.
    sheet.clearSheetDataMap();
    for (int x : {1, 2, 3})
        put(x, 1, QStringLiteral("=B2"), true);
    sheet.offsetExpressionOfRange(HCell(2, 1), HCell(2, 1), HCell(1, 1), HCell(3, 1),
                                  Qt::LeftEdge);
    sheet.offsetExpressionOfRange(HCell(2, 1), HCell(2, 1), HCell(2, 1), HCell(3, 1),
                                  Qt::RightEdge);
    EXPECT_EQ(cells(), QStringLiteral("A1==A2 B1==B2 C1==C2"));
}
