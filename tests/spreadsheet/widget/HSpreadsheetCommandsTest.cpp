/*
 * Runs the workbook's editing commands and checks what they change, which undo and redo snapshots
 * they record and how they treat odd arguments. A command goes in through HSpreadsheet, lands on a
 * sheet whose step store can be read, and leaves a pair of snapshots there; comparing the sheet as
 * one byte string before, after, after undo and after redo shows whether the pair is complete. One
 * table of commands feeds the tests for recording, for recording switched off and for a workbook
 * with no sheets, so a new row there is tested in all three.
 */
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "spreadsheet/files/HOperationStep.h"
#include "spreadsheet/files/HSheetSaver.h"
#include "spreadsheet/model/HBarCodeLibrary.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// An undo store that also tells the replay kind each snapshot starts with.
// Cell-range changes (states 21..32) share kind 22 and general cell changes
// (34) kind 34; structural states keep their own number.
class KindPeekStep : public HOperationStep {
public:
    using HOperationStep::HOperationStep;

    // The kind is the first 16-bit number of a snapshot. One too short to hold it reads as 0,
    // because QDataStream clears the target of a failed read; no test expects kind 0, so such a
    // snapshot still fails the comparison.
    static int kindOf(const QByteArray &snapshot)
    {
        // QDataStream takes a non-const pointer to the array, hence the local copy, which shares
        // its data with the snapshot.
        QByteArray bytes = snapshot;
        QDataStream in(&bytes, QIODevice::ReadOnly);
        qint16 kind = -1;
        in >> kind;
        return kind;
    }
    // The index must be in range, so callers assert the number of steps before they ask for a
    // kind.
    int undoKind(int i) const { return kindOf(m_undoSteps.at(i)); }
    int redoKind(int i) const { return kindOf(m_redoSteps.at(i)); }
};

class PeekSheet : public HSheet {
public:
    explicit PeekSheet(HSpreadsheet *book)
        : HSheet(book)
    {
        // The base constructor has already made a plain store; it is deleted before the pointer is
        // overwritten, or it would leak.
        delete m_operationStep;
        m_operationStep = new KindPeekStep(this);
        addMallocCount(); // the workbook counts a sheet off when it deletes it
    }
    // The cast holds because the constructor put a KindPeekStep in this pointer; it would break if
    // anything swapped the store later.
    KindPeekStep &peek() const { return *static_cast<KindPeekStep *>(m_operationStep); }
};

// A workbook whose current sheet (index 1) reports its snapshot kinds. The
// sheet has text in B2 and C3, a bordered B3, and B2:C3 selected.
struct Book {
    Book()
    {
        // The workbook takes the sheet over in appendSheet and deletes it, so Book has no
        // destructor for it.
        sheet = new PeekSheet(&book);
        sheet->setSheetName(QStringLiteral("peek"));
        book.appendSheet(sheet);
        // A new workbook already has a sheet at index 0, so the appended one gets index 1. It must
        // be current, because the setSelCell commands carry no sheet index.
        book.setCurrentSheet(1);
        // The content is set through the sheet and not through workbook commands. That leaves the
        // step store empty, and the tests rely on it: the first command must yield exactly one
        // pair.
        sheet->setSingleCellText(2, 2, QStringLiteral("12"), QString());
        sheet->setSingleCellText(3, 3, QStringLiteral("abc"), QString());
        // A class width: snapshots store widths by class.
        sheet->setSingleCellLineStyle(2, 3, HStyle::AllSide, HStyle::SolidLine,
            getLineWidth(HStyle::LineWidthType1, int(g_logicalDpiX)), QColor(Qt::red));
        // Cells are given as column, then row. B2 to C3 covers both texts and the bordered cell,
        // so commands that clear something find something to clear.
        sheet->setSelBeginEndCell(HCell(2, 2), HCell(3, 3));
    }

    // Everything a command here may change: cells, sizes, counts, groups.
    QByteArray state() const
    {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        QByteArray cells;
        // The saver wants a non-const workbook, while this method is const so that it can be
        // called like a plain query.
        HSheetSaver saver(const_cast<HSpreadsheet *>(&book));
        // Sheet index 1, from cell (1, 1) to the last one. The counts include entry 0 of each
        // list, so the last column and row are the count less one.
        saver.saveCellsToStream(
            cells, 1, 1, 1, sheet->getColumnCount() - 1, sheet->getRowCount() - 1);
        s << cells << sheet->getColumnCount() << sheet->getRowCount();
        // Starts at 0, unlike the cell block above, so a changed size or visibility of the leading
        // entry shows up as well.
        for (int c = 0; c < sheet->getColumnCount(); ++c)
            s << sheet->getColumnWidth(c) << sheet->getColumnVisible(c);
        for (int r = 0; r < sheet->getRowCount(); ++r)
            s << sheet->getRowHeight(r) << sheet->getRowVisible(r);
        // The frozen and foot settings live outside the cells, and a command such as
        // setFixedRowCount would seem to change nothing without them.
        s << sheet->getFixColumnCount() << sheet->getFixRowCount()
          << sheet->getFixedFootColumnCount() << sheet->getFixedFootBeginRow()
          << sheet->getFixedFootRowCount() << sheet->getAllGroupCells().keys()
          << sheet->getAllGroupCells().values();
        return out;
    }

    HSpreadsheet book;
    PeekSheet *sheet = nullptr;
};

QByteArray pngBytes()
{
    return TestSupport::filledPng(Qt::darkGreen, 4, 3);
}

using Command = std::function<void(HSpreadsheet &)>;

struct CommandCase {
    const char *name;
    Command run;
    // Undo and redo are expected to carry the same number, since both replay the same sort of
    // change with different content.
    int kind; // replay kind of both snapshots
};

// Every command that records steps, run on the Book above (sheet index 1).
const std::vector<CommandCase> &commandCases()
{
    // Built once, on the first call, and then shared. Each row must really alter the Book fixture:
    // a value equal to what the cells already hold would fail the check that the state differs.
    // The lambdas keep no state of their own, so the rows can run in any order.
    static const std::vector<CommandCase> cases = {
        { "setColumnsWidth", [](HSpreadsheet &b) { b.setColumnsWidth(2, 3, 140); }, 2 },
        { "setRowsHeight", [](HSpreadsheet &b) { b.setRowsHeight(2, 3, 50); }, 3 },
        { "setColumnsVisible", [](HSpreadsheet &b) { b.setColumnsVisible(2, 3, false); }, 2 },
        { "setRowsVisible", [](HSpreadsheet &b) { b.setRowsVisible(2, 3, false); }, 3 },
        { "mergeSelCells", [](HSpreadsheet &b) { b.mergeSelCells(); }, 18 },
        { "removeSelCellData", [](HSpreadsheet &b) { b.removeSelCellData(true, true); }, 34 },
        { "setSelCellAlign",
            [](HSpreadsheet &b) {
                b.setSelCellAlign(HStyle::AlignFlagRight | HStyle::AlignFlagBottom);
            },
            22 },
        { "setSelCellAlignH", [](HSpreadsheet &b) { b.setSelCellAlignH(HStyle::AlignFlagHCenter); },
            22 },
        { "setSelCellAlignV", [](HSpreadsheet &b) { b.setSelCellAlignV(HStyle::AlignFlagVCenter); },
            22 },
        { "setSelCellBKColor", [](HSpreadsheet &b) { b.setSelCellBKColor(qRgb(1, 2, 3)); }, 22 },
        { "setSelCellLineStyle all",
            [](HSpreadsheet &b) {
                // This form sets style, width and colour in one call. The three rows after it pass
                // just one of them, and the type of the argument picks the overload, so each
                // overload is run.
                b.setSelCellLineStyle(
                    HStyle::InSide, HStyle::DashLine, HStyle::LineWidthType3, QColor(Qt::blue));
            },
            22 },
        { "setSelCellLineStyle style",
            [](HSpreadsheet &b) { b.setSelCellLineStyle(HStyle::LeftSide, HStyle::DotLine); }, 22 },
        { "setSelCellLineStyle width",
            [](HSpreadsheet &b) { b.setSelCellLineStyle(HStyle::TopSide, HStyle::LineWidthType2); },
            22 },
        { "setSelCellLineStyle colour",
            [](HSpreadsheet &b) { b.setSelCellLineStyle(HStyle::BottomSide, QColor(Qt::green)); },
            22 },
        { "cancelSelCellLineStyle", [](HSpreadsheet &b) { b.cancelSelCellLineStyle(); }, 22 },
        { "setSelCellOutLineStyle style",
            [](HSpreadsheet &b) { b.setSelCellOutLineStyle(HStyle::DashDotLine); }, 22 },
        { "setSelCellOutLineStyle width",
            [](HSpreadsheet &b) { b.setSelCellOutLineStyle(HStyle::LineWidthType3); }, 22 },
        { "setSelCellOutLineStyle colour",
            [](HSpreadsheet &b) { b.setSelCellOutLineStyle(QColor(Qt::yellow)); }, 22 },
        { "setSelCellText all",
            [](HSpreadsheet &b) { b.setSelCellText(QStringLiteral("x"), false); }, 22 },
        { "removeSelCellText", [](HSpreadsheet &b) { b.removeSelCellText(); }, 22 },
        { "setSelCellComment", [](HSpreadsheet &b) { b.setSelCellComment(QStringLiteral("note")); },
            22 },
        { "setSelCellFont",
            [](HSpreadsheet &b) {
                // Font and colour go in together and must come out as one pair, not two.
                b.setSelCellFont(HFont(QStringLiteral("Serif"), 20, 75, true), QColor(Qt::red));
            },
            22 },
        { "setSelCellHided", [](HSpreadsheet &b) { b.setSelCellHided(true); }, 22 },
        { "setSelCellExpression", [](HSpreadsheet &b) { b.setSelCellExpression(true); }, 22 },
        { "setSelCellShowZero", [](HSpreadsheet &b) { b.setSelCellShowZero(true); }, 22 },
        { "setSelCellNullConvertStr",
            [](HSpreadsheet &b) { b.setSelCellNullConvertStr(QStringLiteral("-")); }, 34 },
        { "setSelCellAdaptTextHeight", [](HSpreadsheet &b) { b.setSelCellAdaptTextHeight(true); },
            34 },
        { "setSelCellExtendH", [](HSpreadsheet &b) { b.setSelCellExtendH(true); }, 34 },
        { "setSelCellExtendV", [](HSpreadsheet &b) { b.setSelCellExtendV(true); }, 34 },
        { "setSelCellHyperlink",
            [](HSpreadsheet &b) { b.setSelCellHyperlink(QStringLiteral("http://x")); }, 34 },
        { "setSelCellImageAlignX",
            [](HSpreadsheet &b) { b.setSelCellImageAlignX(Qt::AlignHCenter); }, 34 },
        { "setSelCellImageAlignY",
            [](HSpreadsheet &b) { b.setSelCellImageAlignY(Qt::AlignBottom); }, 34 },
        { "setSelCellMemo", [](HSpreadsheet &b) { b.setSelCellMemo(QStringLiteral("m")); }, 34 },
        { "setSelCellAdaptImageSize", [](HSpreadsheet &b) { b.setSelCellAdaptImageSize(true); },
            34 },
        { "setSelCellRawImageScale", [](HSpreadsheet &b) { b.setSelCellRawImageScale(true); }, 34 },
        { "setSelCellsType", [](HSpreadsheet &b) { b.setSelCellsType(HStyle::BarCode); }, 34 },
        { "setSelCellsProperty", [](HSpreadsheet &b) { b.setSelCellsProperty(5); }, 22 },
        { "setSelCellsStyle", [](HSpreadsheet &b) { b.setSelCellsStyle(6); }, 22 },
        { "setSelCellsBarCodeType", [](HSpreadsheet &b) { b.setSelCellsBarCodeType(14); }, 22 },
        { "setSelCellsBarCodeHideText", [](HSpreadsheet &b) { b.setSelCellsBarCodeHideText(true); },
            22 },
        { "insertSheetColumn", [](HSpreadsheet &b) { b.insertSheetColumn(1); }, 11 },
        { "insertSheetRow", [](HSpreadsheet &b) { b.insertSheetRow(1); }, 12 },
        { "appendSheetColumn", [](HSpreadsheet &b) { b.appendSheetColumn(1); }, 13 },
        { "appendSheetRow", [](HSpreadsheet &b) { b.appendSheetRow(1); }, 14 },
        { "removeSheetColumn", [](HSpreadsheet &b) { b.removeSheetColumn(1); }, 15 },
        { "removeSheetRow", [](HSpreadsheet &b) { b.removeSheetRow(1); }, 16 },
        { "setFixedColumnCount", [](HSpreadsheet &b) { b.setFixedColumnCount(1, 2); }, 17 },
        { "setFixedRowCount", [](HSpreadsheet &b) { b.setFixedRowCount(1, 3); }, 17 },
        { "setFixedColRowBySelCell", [](HSpreadsheet &b) { b.setFixedColRowBySelCell(1); }, 17 },
        { "setFixedFootColumnCount", [](HSpreadsheet &b) { b.setFixedFootColumnCount(1, 2); }, 17 },
        { "setFixedFootColumnBySelCell", [](HSpreadsheet &b) { b.setFixedFootColumnBySelCell(1); },
            17 },
        { "setFixedFootRow", [](HSpreadsheet &b) { b.setFixedFootRow(1, 8, 2); }, 17 },
        { "setFixedFootRowBySelCell", [](HSpreadsheet &b) { b.setFixedFootRowBySelCell(1); }, 17 },
    };
    return cases;
}

} // namespace

TEST(HSpreadsheetCommandsTest, EachCommandRecordsOnePairThatUndoAndRedoReplay)
{
    for (const CommandCase &c : commandCases()) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each row keeps the steps and changes of one command away from the
        // next.
        Book b;
        const QByteArray before = b.state();
        c.run(b.book);
        const QByteArray after = b.state();
        // Without this, a command that did nothing would pass the undo and redo checks below, as
        // all states would be equal.
        EXPECT_NE(after, before) << "the command changed nothing";

        const KindPeekStep &steps = b.sheet->peek();
        // Asserted, not just expected, because the kind lookups below read entry 0. A failure here
        // ends the whole test, so later rows do not run.
        ASSERT_EQ(steps.undoCount(), 1);
        ASSERT_EQ(steps.redoCount(), 1);
        // With a single pair recorded, the current index points at that pair, which is entry 0.
        EXPECT_EQ(steps.currentIndex(), 0);
        EXPECT_EQ(steps.undoKind(0), c.kind);
        EXPECT_EQ(steps.redoKind(0), c.kind);

        b.sheet->undo();
        // The whole sheet is compared, not only the property the command set, so a snapshot that
        // restores too little or too much is caught.
        EXPECT_EQ(b.state(), before) << "undo";
        b.sheet->comeback();
        EXPECT_EQ(b.state(), after) << "redo";
    }
}

TEST(HSpreadsheetCommandsTest, UnmergeAndCancelCommandsRecordTheirKind)
{
    // These need something to take away first; the set-up pair is index 0.
    const struct {
        const char *name;
        // Both are run as workbook commands, so the set-up records a pair of its own.
        Command setUp, run;
        int kind;
    } cases[] = {
        { "unmergeSelCells", [](HSpreadsheet &b) { b.mergeSelCells(); },
            [](HSpreadsheet &b) { b.unmergeSelCells(); }, 19 },
        { "cancelFixedColCount", [](HSpreadsheet &b) { b.setFixedColumnCount(1, 2); },
            [](HSpreadsheet &b) { b.cancelFixedColCount(1); }, 17 },
        { "cancelFixedRowCount", [](HSpreadsheet &b) { b.setFixedRowCount(1, 2); },
            [](HSpreadsheet &b) { b.cancelFixedRowCount(1); }, 17 },
        { "cancelFixedColRowCount", [](HSpreadsheet &b) { b.setFixedColRowBySelCell(1); },
            [](HSpreadsheet &b) { b.cancelFixedColRowCount(1); }, 17 },
        { "cancelFixedFootColumnCount", [](HSpreadsheet &b) { b.setFixedFootColumnCount(1, 2); },
            [](HSpreadsheet &b) { b.cancelFixedFootColumnCount(1); }, 17 },
        { "cancelFixedFootRowCount", [](HSpreadsheet &b) { b.setFixedFootRow(1, 5, 2); },
            [](HSpreadsheet &b) { b.cancelFixedFootRowCount(1); }, 17 },
        { "removeSelCellBkPic", [](HSpreadsheet &b) { b.setSelCellBkPic(pngBytes()); },
            [](HSpreadsheet &b) { b.removeSelCellBkPic(); }, 34 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Book b;
        c.setUp(b.book);
        // Taken after the set-up: undoing the tested command must lead back to here, with the
        // merge or frozen area still in place, not to the untouched fixture.
        const QByteArray before = b.state();
        c.run(b.book);
        EXPECT_NE(b.state(), before);
        const KindPeekStep &steps = b.sheet->peek();
        ASSERT_EQ(steps.undoCount(), 2);
        ASSERT_EQ(steps.redoCount(), 2);
        // Entry 1 belongs to the tested command. For unmergeSelCells it is 19, while the merge
        // before it would have left 18 at entry 0.
        EXPECT_EQ(steps.undoKind(1), c.kind);
        EXPECT_EQ(steps.redoKind(1), c.kind);
        b.sheet->undo();
        EXPECT_EQ(b.state(), before);
    }
}

TEST(HSpreadsheetCommandsTest, BackgroundPictureRecordsCellRangeSteps)
{
    Book b;
    // Setting a picture is recorded as kind 22, whereas removing one, in the table above, is
    // recorded as 34.
    b.book.setSelCellBkPic(pngBytes());
    // Index 0 means that the cell has no background picture; undo must bring it back to that.
    EXPECT_NE(b.sheet->getCellDataPConst(2, 2)->bkPicIndex(), 0);
    ASSERT_EQ(b.sheet->peek().undoCount(), 1);
    EXPECT_EQ(b.sheet->peek().undoKind(0), 22);
    b.sheet->undo();
    EXPECT_EQ(b.sheet->getCellDataPConst(2, 2)->bkPicIndex(), 0);
}

TEST(HSpreadsheetCommandsTest, NothingIsRecordedWhileRecordingIsOff)
{
    for (const CommandCase &c : commandCases()) {
        SCOPED_TRACE(c.name);
        Book b;
        // Switched off before the command runs, as the steps are recorded by the command itself.
        b.book.setSaveOperationStep(false);
        const QByteArray before = b.state();
        c.run(b.book);
        EXPECT_NE(b.state(), before) << "the command must still apply";
        EXPECT_EQ(b.sheet->peek().undoCount(), 0);
        EXPECT_EQ(b.sheet->peek().redoCount(), 0);
    }
    Book b;
    b.book.setSaveOperationStep(false);
    b.book.setSelCellBKColor(qRgb(9, 8, 7));
    // Reads the colour back through the workbook, so the query is shown to work with recording off
    // too.
    EXPECT_EQ(b.book.getSelCellBKColor(), QColor(9, 8, 7));
}

TEST(HSpreadsheetCommandsTest, ResizingColumnsOutsideTheSelectionIsUndone)
{
    // The steps must cover the columns (rows) given, not the selected ones.
    Book b;
    b.sheet->setSelBeginEndCell(HCell(1, 1), HCell(1, 1));
    // Column 5 and row 7 stand for the ranges 4 to 6 and 7 to 8. The new sizes are computed from
    // the old ones, so they differ whatever the defaults are.
    const int width = b.sheet->getColumnWidth(5);
    const int height = b.sheet->getRowHeight(7);
    b.book.setColumnsWidth(4, 6, width + 33);
    b.book.setRowsHeight(7, 8, height + 11);
    ASSERT_EQ(b.sheet->getColumnWidth(5), width + 33);
    // Steps come back newest first, so this one restores the rows and the next one the columns.
    b.sheet->undo();
    EXPECT_EQ(b.sheet->getRowHeight(7), height);
    b.sheet->undo();
    EXPECT_EQ(b.sheet->getColumnWidth(5), width);
}

TEST(HSpreadsheetCommandsTest, AttributeCommandsReachEverySelectedRange)
{
    Book b;
    // Adds F8 to F9 to the selected B2 to C3 without replacing it. The checks look at the last
    // cell of each range, F9 and C3.
    b.sheet->selFrame()->addCellRange(HCellRange(HCell(6, 8), HCell(6, 9)));
    b.book.setSelCellHyperlink(QStringLiteral("http://a"));
    EXPECT_EQ(b.sheet->getSingleCellHyperlink(6, 9), QStringLiteral("http://a"));
    EXPECT_EQ(b.sheet->getSingleCellHyperlink(3, 3), QStringLiteral("http://a"));
    // A single undo must clear both ranges: the command records one step for the whole selection,
    // not one for each range.
    b.sheet->undo();
    EXPECT_EQ(b.sheet->getSingleCellHyperlink(6, 9), QString());
    EXPECT_EQ(b.sheet->getSingleCellHyperlink(3, 3), QString());
}

TEST(HSpreadsheetCommandsTest, TextCommandsAndTheirQueries)
{
    Book b;
    // Without the second argument only B2 is written, so C3 keeps its text. The removal further
    // down works on the whole selection and empties both.
    b.book.setSelCellText(QStringLiteral("first")); // begin cell only
    EXPECT_EQ(b.book.getSelCellText(), QStringLiteral("first"));
    EXPECT_EQ(b.sheet->getCellText(3, 3), QStringLiteral("abc"));
    b.book.removeSelCellText();
    EXPECT_EQ(b.sheet->getCellText(2, 2), QString());
    EXPECT_EQ(b.sheet->getCellText(3, 3), QString());
    b.book.setSelCellFont(HFont(QStringLiteral("Serif"), 20, 75, true), QColor(10, 20, 30));
    EXPECT_EQ(b.book.getSelCellFont().pointSize(), 20);
    EXPECT_EQ(b.book.getSelCellFontColor(), QColor(10, 20, 30));
    // One pair for font and colour together.
    EXPECT_EQ(b.sheet->peek().undoCount(), 3);
}

TEST(HSpreadsheetCommandsTest, ExpressionFlagRecalculatesTheShownCells)
{
    Book b;
    // No widget is laid out here, so the sheet is told its view size by hand, before anything is
    // calculated.
    b.sheet->setEndCell(QSize(800, 600));
    b.sheet->setSelBeginEndCell(HCell(4, 4), HCell(4, 4));
    // Written through the sheet, so it adds no step and the count of 1 at the end belongs to the
    // flag alone.
    b.sheet->setSingleCellText(4, 4, QStringLiteral("1+2"), QString());
    b.book.setSelCellExpression(true);
    EXPECT_TRUE(b.book.isSelCellExpression());
    // The result is kept as text under the cell's key, so 1+2 is found as the string 3 without
    // anything being painted.
    EXPECT_EQ(b.sheet->m_cellsExpressValue->value(HCell(4, 4)), QStringLiteral("3"));
    EXPECT_EQ(b.sheet->peek().undoCount(), 1);
}

TEST(HSpreadsheetCommandsTest, BarCodeTypesMapToSymbologiesAndShareEntries)
{
    Book b;
    HBarCodeLibrary &pool = *b.book.barCodeLibrary();
    const struct {
        const char *name;
        // The type is what the command takes, the symbol is what the shared entry stores, and
        // readBack is what the query returns. They agree for 1, 14 and 16, while 0 and 17 lie
        // outside the table and both end as symbol 0, type 0.
        int type, symbol, readBack;
    } cases[] = {
        { "UPC-A", 1, 34, 1 },
        { "QR Code", 14, 58, 14 },
        { "Code 16K", 16, 23, 16 },
        { "below the table", 0, 0, 0 },
        { "above the table", 17, 0, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        b.book.setSelCellsBarCodeType(uchar(c.type));
        // For these cells the property is an index into the library. The pointer is asserted
        // because the next line follows it.
        ASSERT_NE(pool.at(b.book.getSelCellsProperty()), nullptr);
        EXPECT_EQ(pool.at(b.book.getSelCellsProperty())->symbol(), c.symbol);
        EXPECT_EQ(int(b.book.getSelCellsBarCodeType()), c.readBack);
    }

    // Type, then hidden text: one entry with both; the same settings on other
    // cells reuse it.
    b.book.setSelCellsBarCodeType(14);
    // Hiding the text must keep the type chosen before, so the entry still has symbol 58 and now
    // the hidden flag as well.
    b.book.setSelCellsBarCodeHideText(true);
    const int index = b.book.getSelCellsProperty();
    EXPECT_EQ(pool.at(index)->symbol(), 58);
    EXPECT_TRUE(b.book.getSelCellsBarCodeHideText());
    // Taken once the pool holds this combination, so that any further entry would show.
    const int count = pool.count();
    b.book.setSelBeginEndCell(1, HCell(5, 5), HCell(6, 6));
    b.book.setSelCellsBarCodeType(14);
    b.book.setSelCellsBarCodeHideText(true);
    // Setting the type again must not drop the hidden flag; if it did, the cells would end on a
    // different index.
    b.book.setSelCellsBarCodeType(14);
    EXPECT_EQ(b.book.getSelCellsProperty(), index);
    EXPECT_EQ(pool.count(), count);
}

TEST(HSpreadsheetCommandsTest, FixedAndFootCountsAreClamped)
{
    // A new sheet: column list 8 entries (7 data columns), row list 11.
    const struct {
        const char *name;
        Command run;
        // The fixed counts include the leading header entry, so 1 means nothing is frozen: asking
        // for 3 rows gives 4, and asking for 99 stops at the 11 entries of the list. The foot
        // numbers leave that entry out, and there 0 means no foot.
        int fixedCols, fixedRows, footCols, footBegin, footRows;
    } cases[] = {
        { "fix none asked: one data column", [](HSpreadsheet &b) { b.setFixedColumnCount(0, 0); },
            2, 1, 0, 0, 0 },
        { "fix all columns asked: one less", [](HSpreadsheet &b) { b.setFixedColumnCount(0, 8); },
            8, 1, 0, 0, 0 },
        { "fix three rows", [](HSpreadsheet &b) { b.setFixedRowCount(0, 3); }, 1, 4, 0, 0, 0 },
        { "fix rows beyond the sheet", [](HSpreadsheet &b) { b.setFixedRowCount(0, 99); }, 1, 11, 0,
            0, 0 },
        { "fix by selection",
            [](HSpreadsheet &b) {
                // Freezes what lies before the selected cell: at column 3, row 4 that is two
                // columns and three rows, or 3 and 4 with the header entries.
                b.setSelBeginCell(0, 3, 4);
                b.setFixedColRowBySelCell(0);
            },
            3, 4, 0, 0, 0 },
        { "foot columns below 1", [](HSpreadsheet &b) { b.setFixedFootColumnCount(0, -2); }, 1, 1,
            1, 0, 0 },
        { "foot columns beyond", [](HSpreadsheet &b) { b.setFixedFootColumnCount(0, 30); }, 1, 1, 7,
            0, 0 },
        { "foot columns from selection column 3",
            [](HSpreadsheet &b) {
                // The foot includes the selected column and runs to the last one: columns 3 to 7
                // make 5.
                b.setSelBeginCell(0, 3, 1);
                b.setFixedFootColumnBySelCell(0);
            },
            1, 1, 5, 0, 0 },
        { "foot row 0 of 100", [](HSpreadsheet &b) { b.setFixedFootRow(0, 0, 100); }, 1, 1, 0, 1,
            10 },
        { "foot row beyond the sheet", [](HSpreadsheet &b) { b.setFixedFootRow(0, 50, 5); }, 1, 1,
            0, 10, 1 },
        { "foot rows from selection row 7",
            [](HSpreadsheet &b) {
                // Likewise rows 7 to 10 make 4.
                b.setSelBeginCell(0, 1, 7);
                b.setFixedFootRowBySelCell(0);
            },
            1, 1, 0, 7, 4 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A plain workbook and not the Book fixture, since the expected numbers rest on the size
        // of a new sheet.
        HSpreadsheet book;
        c.run(book);
        const HSheet *sheet = book.getSheetByIndex(0);
        EXPECT_EQ(sheet->getFixColumnCount(), c.fixedCols);
        EXPECT_EQ(sheet->getFixRowCount(), c.fixedRows);
        EXPECT_EQ(sheet->getFixedFootColumnCount(), c.footCols);
        // The start is clamped first and the count after it: start 0 becomes row 1 and leaves room
        // for 10 of the 100 rows, while start 50 becomes row 10 and leaves room for 1.
        EXPECT_EQ(sheet->getFixedFootBeginRow(), c.footBegin);
        EXPECT_EQ(sheet->getFixedFootRowCount(), c.footRows);
        // The workbook query reports data columns only, one less than the sheet's own count.
        EXPECT_EQ(book.getFixedColumnCount(0), c.fixedCols - 1);
        EXPECT_EQ(book.hasFixedColRow(), c.fixedCols != 1 || c.fixedRows != 1);
        EXPECT_EQ(book.hasFixedFootRow(), c.footRows != 0);
    }
}

TEST(HSpreadsheetCommandsTest, LineWidthClassesRoundTrip)
{
    Book b;
    b.sheet->setSelBeginEndCell(HCell(5, 5), HCell(6, 6));
    b.book.setSelCellLineStyle(
        HStyle::AllSide, HStyle::SolidLine, HStyle::LineWidthType3, QColor(Qt::blue));
    // The starting values differ from the expected ones, so the checks pass only if the query
    // writes all three.
    HStyle::HPenStyle style = HStyle::NoPen;
    HStyle::HLineWidthType widthType = HStyle::LineWidthType1;
    QColor color;
    b.book.getSelCellLineStyle(HStyle::LeftSide, &style, &widthType, &color);
    EXPECT_EQ(style, HStyle::SolidLine);
    EXPECT_EQ(widthType, HStyle::LineWidthType3);
    EXPECT_EQ(color, QColor(Qt::blue));

    // A class that names no width applies 0, which reads back as no class.
    b.book.setSelCellLineStyle(HStyle::AllSide, HStyle::HLineWidthType(3));
    // Starts at -1 so that the 0 below must have been written by the query.
    double width = -1;
    b.sheet->getSingleCellLineStyle(HCell(6, 6), HStyle::TopSide, nullptr, &width, nullptr);
    EXPECT_EQ(width, 0.0);
    // For a width of 0 the query leaves the caller's value alone, so the class set here must
    // survive the call. Callers need to set a default first.
    widthType = HStyle::LineWidthType2;
    b.book.getSelCellLineStyle(HStyle::TopSide, nullptr, &widthType, nullptr);
    EXPECT_EQ(widthType, HStyle::LineWidthType2);

    b.book.cancelSelCellLineStyle();
    // Two opposite corners of the 2 by 2 block, which between them have both outer and inner
    // sides.
    for (const HCell &cell : { HCell(5, 5), HCell(6, 6) }) {
        for (const HStyle::HSideType side :
            { HStyle::LeftSide, HStyle::RightSide, HStyle::TopSide, HStyle::BottomSide }) {
            // Set anew on each pass; otherwise the NoPen from the side before would hide a query
            // that wrote nothing.
            style = HStyle::SolidLine;
            b.sheet->getSingleCellLineStyle(cell, side, &style, nullptr, nullptr);
            EXPECT_EQ(style, HStyle::NoPen);
        }
    }
}

TEST(HSpreadsheetCommandsTest, SheetIndexOutOfRangeIsHarmless)
{
    // Clamped commands land on the last (or first) sheet; unclamped ones
    // leave every sheet alone.
    Book b;
    const QByteArray before = b.state();
    // The workbook has sheets 0 and 1, so 2 is the first index past the end.
    for (const int index : { -1, 2, 1000 }) {
        SCOPED_TRACE(index);
        b.book.appendSheetColumn(index);
        b.book.appendSheetRow(index);
        b.book.removeSheetColumn(index);
        b.book.removeSheetRow(index);
        b.book.cancelFixedColCount(index);
        b.book.cancelFixedRowCount(index);
        b.book.cancelFixedColRowCount(index);
        b.book.cancelFixedFootColumnCount(index);
        b.book.cancelFixedFootRowCount(index);
    }
    EXPECT_EQ(b.state(), before);
    // A refused command must not leave an empty step behind, or the user would have an undo that
    // does nothing.
    EXPECT_EQ(b.sheet->peek().undoCount(), 0);

    // 1000 is clamped to the last sheet, index 1, which is the fixture's own.
    b.book.setSelBeginCell(1000, 4, 5);
    EXPECT_EQ(b.sheet->getSelBeginCell(), HCell(4, 5));
    b.book.setSelBeginEndCell(99, HCell(2, 3), HCell(4, 6));
    EXPECT_EQ(b.book.getSelEndCell(), HCell(4, 6));
    // -7 is clamped to sheet 0. Two rows and the header entry make 3 there, and the query clamps
    // its index in the same way and reports 2.
    b.book.setFixedRowCount(-7, 2);
    EXPECT_EQ(b.book.getSheetByIndex(0)->getFixRowCount(), 3);
    EXPECT_EQ(b.book.getFixedRowCount(-7), 2);
}

TEST(HSpreadsheetCommandsTest, WithoutSheetsCommandsDoNothing)
{
    HSpreadsheet book;
    // Takes away the only sheet, so there is no current one and every command has to cope with a
    // null sheet.
    book.removeSheet_i(0);
    ASSERT_EQ(book.getCurrSheet(), nullptr);
    for (const CommandCase &c : commandCases()) {
        SCOPED_TRACE(c.name);
        // All rows run on the same empty workbook; there is nothing they could change for one
        // another.
        c.run(book);
    }
    book.setSelBeginCell(0, 2, 2);
    book.setSelBeginEndCell(0, HCell(1, 1), HCell(2, 2));
    book.moveSelFrame(1, 1);
    book.setFormatBrushFrame();
    book.calcCurrSheetExpression();
    book.calcAllSheetExpression();
    // With no sheet the queries must return plain defaults: false, empty text, 0 or a default
    // cell.
    EXPECT_FALSE(book.hasFormatBrushFrame());
    EXPECT_EQ(book.getSelCellText(), QString());
    EXPECT_EQ(book.getSelCellsBarCodeType(), 0);
    EXPECT_EQ(book.getFixedColumnCount(0), 0);
    EXPECT_EQ(book.getSelBeginCell(), HCell());
    EXPECT_EQ(book.sheetCount(), 0);
}

TEST(HSpreadsheetCommandsTest, FormatPainterArmsTheUpdateTimer)
{
    Book b;
    b.book.setFormatBrushFrame();
    EXPECT_TRUE(b.book.hasFormatBrushFrame());
    // The timer must run as long as the frame is there and stop when it is cancelled, so that it
    // does not keep firing for nothing.
    EXPECT_TRUE(b.book.updateTimer()->isActive());
    b.book.cancelFormatBrushFrame();
    EXPECT_FALSE(b.book.hasFormatBrushFrame());
    EXPECT_FALSE(b.book.updateTimer()->isActive());
}

TEST(HSpreadsheetCommandsTest, CommandsAreReachableByName)
{
    Book b;
    // invokeMethod returns false if no invokable method has this name and these argument types, so
    // a changed signature fails here at run time, not at compile time. In the same thread the call
    // is direct, so the result can be read on the next line.
    ASSERT_TRUE(QMetaObject::invokeMethod(&b.book, "setSelCellsBarCodeType", Q_ARG(uchar, 3)));
    EXPECT_EQ(b.book.getSelCellsBarCodeType(), 3);
    ASSERT_TRUE(QMetaObject::invokeMethod(
        &b.book, "setFixedFootRow", Q_ARG(int, 1), Q_ARG(int, 0), Q_ARG(int, 100)));
    // The arguments are clamped as in a direct call: start 0 becomes row 1, and 100 rows become
    // the 10 there are.
    EXPECT_EQ(b.sheet->getFixedFootRowCount(), 10);
}
