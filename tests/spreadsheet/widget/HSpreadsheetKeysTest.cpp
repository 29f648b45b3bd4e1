/*
 * Sends key, mouse, wheel and input-method events to a shown spreadsheet widget and checks the
 * selection, the cell texts, the operate state and the in-cell editor that result. The fixture
 * builds a workbook for a test, and its helpers turn cells into pixels and selections into short
 * strings that case tables can hold. The table loops share one workbook across their cases, so
 * they set up the selection, and where needed the cell, again before acting. An edit left open
 * would leak into the next case, so the loops commit or cancel it first. The last two tests build
 * their own workbooks, one inside a host window and one without a sheet.
 */
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QStringList>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSheetEditor.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "spreadsheet/widget/HTextEdit.h"
#include "tests/support/TestSupport.h"

namespace {

// A shown workbook of one sheet at a fixed size, its grid laid out for the
// whole widget, with "old" in B2 and B2 selected.
class WorkbookKeysTest : public ::testing::Test
{
protected:
    // GoogleTest runs this on a new fixture object before each test body. A failed ASSERT here
    // skips the body, so the tests can use the sheet pointer without checking it.
    void SetUp() override
    {
        book = std::make_unique<HSpreadsheet>();
        book->resize(640, 480);
        book->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(book.get()));
        sheet = book->getCurrSheet();
        ASSERT_NE(sheet, nullptr);
        // The argument is a size in pixels, not a cell. It is read from the widget, so the resize
        // above has to come first.
        sheet->setEndCell(book->size());
        sheet->setSingleCellText(2, 2, QStringLiteral("old"), QString());
        select(2, 2);
    }

    void select(int column, int row) { select(column, row, column, row); }
    // Cells are given column first: HCell's x is the column and its y the row.
    void select(int bColumn, int bRow, int eColumn, int eRow)
    {
        sheet->setSelBeginEndCell(HCell(bColumn, bRow), HCell(eColumn, eRow));
    }
    QString text(int column, int row) const { return sheet->getCellText(column, row); }
    // Writes "column,row:column,row" for the begin and end cells. A single selected cell therefore
    // shows up twice, as in "2,2:2,2".
    QString selection() const
    {
        const HCell &b = sheet->selFrame()->beginCell();
        const HCell &e = sheet->selFrame()->endCell();
        return QStringLiteral("%1,%2:%3,%4").arg(b.x()).arg(b.y()).arg(e.x()).arg(e.y());
    }
    // The point is in the workbook widget's own coordinates, which is what the simulated mouse
    // events below expect.
    QPoint centre(int column, int row) const
    {
        return sheet->getSingleCellRect(column, row, true).center().toPoint();
    }
    // The workbook can be without an editor, so the pointer is tested before the editor is asked
    // whether it is open.
    bool editorOpen() const { return book->sheetEditor() && book->sheetEditor()->isOpen(); }
    QString editorText() const
    {
        return book->sheetEditor() ? book->sheetEditor()->getString() : QString();
    }
    // Unlike the two helpers above, this one does not test for a missing editor. Call it only once
    // an edit has been started.
    HTextEdit *box() const { return book->sheetEditor()->textEdit(); }
    void doubleClick(int column, int row, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseDClick(book.get(), button, Qt::NoModifier, centre(column, row));
    }

    // The fixture owns the workbook. The sheet pointer below is borrowed from it and must not be
    // used after the workbook is gone.
    std::unique_ptr<HSpreadsheet> book;
    HSheet *sheet = nullptr;
};

} // namespace

// ---- Keys ----

TEST_F(WorkbookKeysTest, PlainAndShiftedKeysMoveTheSelection)
{
    // Cases start from column 3, row 3, so Left must give "2,3:2,3" and Down "3,4:3,4", while
    // "3,3:3,3" means that the key moved nothing.
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *selection;
    } cases[] = {
        {"left", Qt::Key_Left, Qt::NoModifier, "2,3:2,3"},
        {"up", Qt::Key_Up, Qt::NoModifier, "3,2:3,2"},
        {"right", Qt::Key_Right, Qt::NoModifier, "4,3:4,3"},
        {"down", Qt::Key_Down, Qt::NoModifier, "3,4:3,4"},
        {"return moves down", Qt::Key_Return, Qt::NoModifier, "3,4:3,4"},
        {"shift keeps moving", Qt::Key_Right, Qt::ShiftModifier, "4,3:4,3"},
        {"keypad arrow", Qt::Key_Left, Qt::KeypadModifier, "2,3:2,3"},
        // Any modifier but Shift leaves the selection to commands.
        {"ctrl arrow", Qt::Key_Down, Qt::ControlModifier, "3,3:3,3"},
        {"alt arrow", Qt::Key_Right, Qt::AltModifier, "3,3:3,3"},
        {"page keys", Qt::Key_PageDown, Qt::NoModifier, "3,3:3,3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have moved the selection, and the expected values hold only from
        // this cell.
        select(3, 3);
        QTest::keyClick(book.get(), c.key, c.modifiers);
        EXPECT_EQ(selection(), QString::fromLatin1(c.selection));
        EXPECT_EQ(book->operateState(), OperateIdle);
        EXPECT_FALSE(editorOpen());
    }
}

TEST_F(WorkbookKeysTest, CtrlKeysCopyPasteCutSelectAllUndoAndRedo)
{
    // SetUp left B2 selected, so this copies "old".
    QTest::keyClick(book.get(), Qt::Key_C, Qt::ControlModifier);
    select(4, 4);
    QTest::keyClick(book.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(4, 4), QStringLiteral("old"));
    EXPECT_EQ(text(2, 2), QStringLiteral("old"));

    select(4, 4);
    // The cut empties its cell at once, before any paste, and the paste into another cell must
    // still bring the text.
    QTest::keyClick(book.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(text(4, 4), QString());
    select(5, 6);
    QTest::keyClick(book.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(5, 6), QStringLiteral("old"));

    // B2 goes from "old" to empty by Delete, back to "old" by undo, to empty by redo, and to "old"
    // again by the last undo.
    select(2, 2);
    QTest::keyClick(book.get(), Qt::Key_Delete);
    EXPECT_EQ(text(2, 2), QString());
    QTest::keyClick(book.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(2, 2), QStringLiteral("old"));
    QTest::keyClick(book.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(text(2, 2), QString());
    // With Shift as well, Ctrl+Z still undoes and never starts an edit.
    QTest::keyClick(book.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text(2, 2), QStringLiteral("old"));
    EXPECT_EQ(book->operateState(), OperateIdle);
    EXPECT_FALSE(editorOpen());

    QTest::keyClick(book.get(), Qt::Key_A, Qt::ControlModifier);
    // Row 0 and column 0 are the headers and are included in the counts, so the last data cell
    // lies at count minus one: a column count of 21 would end the selection at column 20.
    EXPECT_EQ(selection(), QStringLiteral("1,1:%1,%2")
                               .arg(sheet->getColumnCount() - 1)
                               .arg(sheet->getRowCount() - 1));
}

TEST_F(WorkbookKeysTest, DeleteTakesFormatsAndMergesOnlyWithCtrl)
{
    const struct {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        // The background colour expected after the key, as ARGB. Opaque red is what the loop sets,
        // and opaque white is what remains once the format is gone.
        QRgb colour;
        bool merged;
    } cases[] = {
        {"plain", Qt::NoModifier, 0xFFFF0000, true},
        {"shift", Qt::ShiftModifier, 0xFFFF0000, true},
        {"ctrl", Qt::ControlModifier, 0xFFFFFFFF, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Text, colour and merge are all put back for each case, since the key under test removes
        // some or all of them.
        sheet->setSingleCellText(2, 2, QStringLiteral("m"), QString());
        sheet->setSingleCellBKColor(2, 2, 0xFFFF0000);
        sheet->mergeCells(HCell(2, 2), HCell(3, 3));
        select(2, 2, 3, 3);
        QTest::keyClick(book.get(), Qt::Key_Delete, c.modifiers);
        EXPECT_EQ(text(2, 2), QString());
        EXPECT_EQ(sheet->getSingleCellBKColor(2, 2), c.colour);
        // The far corner of the group is asked, not the cell that holds the text, so this tells
        // whether the merge still covers its other cells.
        EXPECT_EQ(sheet->isCellGroup(3, 3), c.merged);
        // The plain and shift cases leave the group in place, so it is dissolved here before the
        // next case merges the same cells again.
        sheet->unmergeCells(HCell(2, 2), HCell(3, 3));
    }
}

TEST_F(WorkbookKeysTest, WheelChangesNothing)
{
    HCell begin(3, 5);
    // A first visible cell other than the sheet's origin lets the check below notice a scroll in
    // either direction or a jump back to the start.
    sheet->setBeginCell(begin);
    select(4, 6);
    // An angle delta of -120 is one notch of a common wheel, turned towards the user.
    QWheelEvent wheel(QPointF(200, 200), QPointF(book->mapToGlobal(QPoint(200, 200))),
                      QPoint(0, -120), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(book.get(), &wheel);
    // QWidget's default wheel handler ignores the event, so an accepted one shows that the
    // workbook took it and did not merely let it pass.
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(sheet->getBeginCell(), HCell(3, 5));
    EXPECT_EQ(selection(), QStringLiteral("4,6:4,6"));
}

// ---- In-cell edit ----

TEST_F(WorkbookKeysTest, PrintableKeysOpenTheEditorOnTheirText)
{
    const struct {
        const char *name;
        char key;
        Qt::KeyboardModifiers modifiers;
        bool richText;
        const char *opened; // null: the editor stays closed
    } cases[] = {
        {"letter", 'q', Qt::NoModifier, false, "q"},
        {"shifted letter", 'Q', Qt::ShiftModifier, false, "Q"},
        {"space", ' ', Qt::NoModifier, false, " "},
        {"ctrl letter is a command", 'b', Qt::ControlModifier, false, nullptr},
        {"alt letter is a command", 'q', Qt::AltModifier, false, nullptr},
        // Rich text has an editor of its own; a plain box would flatten it.
        {"rich-text cell", 'q', Qt::NoModifier, true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The type is set in both directions, so that a rich-text case cannot affect one added
        // after it. The text "old" is expected to survive the change.
        sheet->setSingleCellType(2, 2, c.richText ? HStyle::RichText : HStyle::Text);
        select(2, 2);
        QTest::keyClick(book.get(), c.key, c.modifiers);
        if (c.opened) {
            ASSERT_TRUE(editorOpen());
            // The typed character replaces the content in the editor: "q" is expected, not "oldq".
            EXPECT_EQ(editorText(), QString::fromLatin1(c.opened));
            EXPECT_EQ(box()->textCursor().position(), 1) << "the cursor stands after the key";
            EXPECT_EQ(book->operateState(), OperateEditCell);
            book->cancelEditCell();
        } else {
            EXPECT_FALSE(editorOpen());
            EXPECT_EQ(book->operateState(), OperateIdle);
        }
        // Checked for the closed and the cancelled cases alike: neither a refused key nor a
        // cancelled edit may write to the cell.
        EXPECT_EQ(text(2, 2), QStringLiteral("old"));
    }
}

TEST_F(WorkbookKeysTest, TypedTextReachesTheCellAndOneUndoRestoresIt)
{
    // All three keys are sent to the workbook itself. The first opens the editor, and the workbook
    // has to hand the other two on to it.
    QTest::keyClicks(book.get(), QStringLiteral("new"));
    EXPECT_EQ(editorText(), QStringLiteral("new")) << "keys after the first go to the editor";
    QTest::keyClicks(box(), QStringLiteral(" text"));
    EXPECT_EQ(text(2, 2), QStringLiteral("old")) << "nothing is written while typing";

    // Return writes the text and moves the selection one row down, from "2,2" to "2,3".
    QTest::keyClick(box(), Qt::Key_Return);
    EXPECT_EQ(text(2, 2), QStringLiteral("new text"));
    EXPECT_EQ(selection(), QStringLiteral("2,3:2,3"));
    EXPECT_EQ(book->operateState(), OperateIdle);
    EXPECT_FALSE(editorOpen());

    // The eight characters typed form a single step for undo, and comeback() redoes that step.
    book->undo();
    EXPECT_EQ(text(2, 2), QStringLiteral("old"));
    book->comeback();
    EXPECT_EQ(text(2, 2), QStringLiteral("new text"));
}

TEST_F(WorkbookKeysTest, ReturnAndAPressKeepAndEscapeDropsTheEdit)
{
    const struct {
        const char *name;
        bool atBox; // the key reaches the editor's box, else the workbook
        Qt::Key key;
        const char *text;
        const char *selection;
    } cases[] = {
        {"return in the box", true, Qt::Key_Return, "old, edited", "2,3:2,3"},
        {"enter in the box", true, Qt::Key_Enter, "old, edited", "2,3:2,3"},
        {"return at the workbook", false, Qt::Key_Return, "old, edited", "2,3:2,3"},
        {"escape in the box", true, Qt::Key_Escape, "old", "2,2:2,2"},
        {"escape at the workbook", false, Qt::Key_Escape, "old", "2,2:2,2"},
        // No key: a press on another cell ends the edit and keeps the text.
        {"press on D4", false, Qt::Key_unknown, "old, edited", "4,4:4,4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sheet->setSingleCellText(2, 2, QStringLiteral("old"), QString());
        select(2, 2);
        // A double-click opens the editor on the cell's present text with the cursor at its end,
        // so typing ", edited" gives "old, edited" instead of replacing the text.
        doubleClick(2, 2);
        ASSERT_TRUE(editorOpen());
        QTest::keyClicks(box(), QStringLiteral(", edited"));
        // Key_unknown is only a marker in the table, and no such key is sent. The press lands on
        // column 4, row 4, which also becomes the selection.
        if (c.key == Qt::Key_unknown) {
            QTest::mousePress(book.get(), Qt::LeftButton, Qt::NoModifier, centre(4, 4));
            QTest::mouseRelease(book.get(), Qt::LeftButton, Qt::NoModifier, centre(4, 4));
        } else {
            // The box and the workbook are pointers to different classes, and the cast gives the
            // conditional expression the common type it needs.
            QTest::keyClick(c.atBox ? static_cast<QWidget *>(box()) : book.get(), c.key);
        }
        EXPECT_FALSE(editorOpen());
        EXPECT_EQ(book->operateState(), OperateIdle);
        EXPECT_EQ(text(2, 2), QString::fromUtf8(c.text));
        EXPECT_EQ(selection(), QString::fromLatin1(c.selection));
        // One undo takes a kept edit back.
        book->undo();
        EXPECT_EQ(text(2, 2), QStringLiteral("old"));
    }
}

TEST_F(WorkbookKeysTest, DoubleClickOpensTheCellUnderThePointer)
{
    sheet->setSingleCellText(4, 5, QStringLiteral("rich"), QString());
    sheet->setSingleCellType(4, 5, HStyle::RichText);
    sheet->setSingleCellText(6, 2, QStringLiteral("declined"), QString());
    sheet->setSingleCellText(3, 7, QStringLiteral("group"), QString());
    sheet->mergeCells(HCell(3, 7), HCell(4, 8));
    QStringList reported; // "sheet:column,row isEditCell" per signal
    // A host may decline an edit through the signal's by-reference flag.
    QObject::connect(book.get(), &HSpreadsheet::sig_doubleClicked, book.get(),
            [&reported](QMouseEvent *, int sheetIndex, HCell cell, bool &isEditCell) {
                // The flag is logged as it arrives, before this slot changes it. Hence the
                // declined cell is logged with 1, while the rich-text cell already comes with 0
                // from the workbook.
                reported << QStringLiteral("%1:%2,%3 %4")
                                .arg(sheetIndex)
                                .arg(cell.x())
                                .arg(cell.y())
                                .arg(isEditCell);
                if (cell == HCell(6, 2))
                    isEditCell = false;
            });

    // The signal is expected in all cases, even where no editor opens. A click on covered cell 4,8
    // is reported as 3,7, the cell where its group begins, and selects the whole group.
    const struct {
        const char *name;
        HCell point;
        Qt::MouseButton button;
        const char *reported; // what the signal carries
        const char *opened; // null: stays closed
        const char *selection;
    } cases[] = {
        {"plain cell", HCell(2, 2), Qt::LeftButton, "0:2,2 1", "old", "2,2:2,2"},
        {"covered cell of a group", HCell(4, 8), Qt::LeftButton, "0:3,7 1", "group", "3,7:4,8"},
        {"right button", HCell(2, 2), Qt::RightButton, "0:2,2 1", nullptr, "1,1:1,1"},
        {"rich-text cell", HCell(4, 5), Qt::LeftButton, "0:4,5 0", nullptr, "1,1:1,1"},
        {"declined by a slot", HCell(6, 2), Qt::LeftButton, "0:6,2 1", nullptr, "1,1:1,1"},
        {"row header", HCell(0, 3), Qt::LeftButton, "0:0,3 1", nullptr, "1,1:1,1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // No case clicks on A1, so "1,1:1,1" afterwards proves that the double-click left the
        // selection alone.
        select(1, 1);
        reported.clear();
        doubleClick(c.point.x(), c.point.y(), c.button);
        // The whole list is compared, so a signal sent twice for one double-click fails as well as
        // a missing one.
        EXPECT_EQ(reported, QStringList { QString::fromLatin1(c.reported) });
        EXPECT_EQ(selection(), QString::fromLatin1(c.selection));
        EXPECT_EQ(editorOpen(), c.opened != nullptr);
        if (!c.opened)
            continue;
        EXPECT_EQ(editorText(), QString::fromLatin1(c.opened));
        EXPECT_EQ(box()->textCursor().position(), editorText().size());
        // Over the whole selection, one pixel wider and higher.
        const QRectF rect = sheet->getSelCellRect();
        // For a selection of 80 by 20 at a whole-pixel position, the box must measure 81 by 21 at
        // the same top left corner. For the merged group the rectangle spans all its cells.
        EXPECT_EQ(box()->geometry(),
                  QRectF(rect.topLeft(), rect.size() + QSizeF(1, 1)).toRect());
        book->cancelEditCell();
    }
}

TEST_F(WorkbookKeysTest, InputMethodTextOpensTheEditorOnlyWithFocus)
{
    // A widget has keyboard focus only while its window is active, so the focus checks below
    // depend on this wait.
    book->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(book.get()));

    book->clearFocus();
    EXPECT_FALSE(book->hasFocus());
    QInputMethodEvent lost;
    lost.setCommitString(QStringLiteral("丢失"));
    EXPECT_TRUE(QCoreApplication::sendEvent(book.get(), &lost));
    // The event is delivered synchronously and lives on this stack, so the emptied commit string
    // shows that the workbook discarded the text in the event itself.
    EXPECT_EQ(lost.commitString(), QString());
    EXPECT_FALSE(editorOpen());
    EXPECT_EQ(book->operateState(), OperateIdle);

    book->setFocus();
    ASSERT_TRUE(book->hasFocus());
    // An input method may commit several characters in one event, and all of them must reach the
    // editor, not just the first.
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("中文"));
    EXPECT_TRUE(QCoreApplication::sendEvent(book.get(), &committed));
    ASSERT_TRUE(editorOpen());
    EXPECT_EQ(editorText(), QStringLiteral("中文"));
    EXPECT_TRUE(book->sheetEditor()->hasFocus()) << "further typing goes to the editor";
    EXPECT_FALSE(book->hasFocus());

    // Closes the round trip of the focus: opening the edit moved it from the workbook to the
    // editor, and Return has to give it back.
    QTest::keyClick(box(), Qt::Key_Return);
    EXPECT_EQ(text(2, 2), QStringLiteral("中文"));
    EXPECT_TRUE(book->hasFocus()) << "the grid takes the keys again";
}

namespace {

// A window holding a workbook, as a host program does; counts the keys that
// come up to it and, using none, passes them on.
class KeyHost : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Each arrival is appended, so a key that came up twice would be listed twice.
        keys << event->key();
        event->ignore();
    }
};

} // namespace

// A key the editor has no use for, pressed while typing, goes past the
// workbook to its host once: it neither loops between the workbook and its
// editor nor ends the edit.
TEST(WorkbookKeysHostTest, KeysTheEditorIgnoresReachTheHostOnce)
{
    KeyHost host;
    host.resize(640, 480);
    // The host becomes the parent and deletes the workbook, which is why a plain new is enough
    // here.
    auto *book = new HSpreadsheet(&host);
    book->resize(640, 480);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    HSheet *sheet = book->getCurrSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->setEndCell(book->size());
    sheet->setSelBeginEndCell(HCell(2, 2), HCell(2, 2));
    const struct {
        const char *name;
        bool atBox; // the key reaches the editor's box, else the workbook
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        { "Ctrl+S in the box", true, Qt::Key_S, Qt::ControlModifier },
        { "F2 in the box", true, Qt::Key_F2, Qt::NoModifier },
        { "F2 at the workbook", false, Qt::Key_F2, Qt::NoModifier },
        { "Ctrl+S at the workbook", false, Qt::Key_S, Qt::ControlModifier },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(book, Qt::Key_T);
        ASSERT_TRUE(book->sheetEditor() && book->sheetEditor()->isOpen());
        // Cleared after the editor has been opened, so that only the key of this case is counted.
        host.keys.clear();
        // A bare press without text or release is enough, as the host counts presses only.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(c.atBox ? static_cast<QWidget *>(book->sheetEditor()->textEdit())
                                            : static_cast<QWidget *>(book),
                                    &press);
        EXPECT_EQ(host.keys, QList<int>{ c.key });
        EXPECT_TRUE(book->sheetEditor()->isOpen());
        EXPECT_EQ(book->sheetEditor()->getString(), QStringLiteral("t"));
        // Closes the editor and drops the "t", so that the next case's T opens a new edit instead
        // of adding to this one.
        book->cancelEditCell();
    }
}

TEST(WorkbookKeysNoSheetTest, HandlersDoNothingWithoutACurrentSheet)
{
    // The second argument of 0 makes a workbook without any sheet, as the assertion below
    // confirms.
    HSpreadsheet book(nullptr, 0);
    book.resize(300, 200);
    book.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&book));
    ASSERT_EQ(book.getCurrSheet(), nullptr);
    // From here on each input would need a sheet to act on: opening an edit, selecting all,
    // deleting, double-clicking and committing text.
    QTest::keyClick(&book, 'a');
    QTest::keyClick(&book, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&book, Qt::Key_Delete, Qt::ControlModifier);
    QTest::mouseDClick(&book, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // Without focus, committed text is discarded anyway, so focus is requested first to get as far
    // as the missing sheet.
    book.setFocus();
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("x"));
    QCoreApplication::sendEvent(&book, &committed);
    // Called directly, with no edit open and no editor to read from.
    book.commitEditCell();
    EXPECT_EQ(book.operateState(), OperateIdle);
    // The editor must not merely be closed: none may have been created at all.
    EXPECT_EQ(book.sheetEditor(), nullptr);
}
