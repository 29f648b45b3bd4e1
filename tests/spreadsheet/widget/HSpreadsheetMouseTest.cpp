#include <QBuffer>
#include <QPair>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QStringList>
#include <QTest>
#include <QVector>

#include <gtest/gtest.h>

#include "spreadsheet/files/HOperationStep.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HCursorsLibrary.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "spreadsheet/widget/HTimer_SelCell.h"
#include "tests/support/TestSupport.h"

namespace {

// The workbook with its interaction members in reach.
class ProbeBook : public HSpreadsheet
{
public:
    using HSpreadsheet::m_cursorsLibrary;
    using HSpreadsheet::m_dragFrame;
    using HSpreadsheet::m_preOperateState;
    using HSpreadsheet::m_resizeColumn;
    using HSpreadsheet::m_selCellTimer;
};

QByteArray greenPng()
{
    return TestSupport::filledPng(Qt::darkGreen, 4, 3);
}

// "B2".."B2:C3"; a single cell once.
QString rangeName(const HCell &begin, const HCell &end)
{
    const QString b = HSheet::HCellToCellIndex(begin);
    return begin == end ? b : b + ':' + HSheet::HCellToCellIndex(end);
}

// A workbook shown offscreen at a fixed size with 20 x 30 data cells, its
// events sent as the window system would: a move without button before each
// press, so the hover state is what the press acts on. The clicks it signals
// are logged as text.
struct MouseBook {
    MouseBook()
    {
        sheet = book.getCurrSheet();
        sheet->setColumnCount(21);
        sheet->setRowCount(31);
        book.resize(800, 500);
        book.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&book));
        layout();
        QObject::connect(&book, &HSpreadsheet::sig_mouseClicked,
                         [this](QMouseEvent *, int index, HCell b, HCell e) {
                             log << QStringLiteral("clicked %1 %2").arg(index).arg(rangeName(b, e));
                         });
        QObject::connect(&book, &HSpreadsheet::sig_clickColTag,
                         [this](QMouseEvent *, int, int row) {
                             log << QStringLiteral("colTag %1").arg(row);
                         });
        QObject::connect(&book, &HSpreadsheet::sig_clickRowTag,
                         [this](QMouseEvent *, int, int column) {
                             log << QStringLiteral("rowTag %1").arg(column);
                         });
    }

    // The visible window for the canvas; the widget's size until painting
    // reports one.
    void layout()
    {
        const QSize canvas = book.getCanvasSize();
        sheet->setEndCell(canvas.isEmpty() ? book.size() : canvas);
    }

    QRect rect(int column, int row) const { return sheet->getCellRect(column, row, true).toRect(); }
    QPoint centre(int column, int row) const { return rect(column, row).center(); }

    void move(const QPoint &p, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent event(QEvent::MouseMove, p, Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&book, &event);
    }
    void press(const QPoint &p, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        move(p);
        QTest::mousePress(&book, button, modifiers, p);
    }
    void release(const QPoint &p, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseRelease(&book, button, modifiers, p);
    }
    void click(const QPoint &p, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(p, button, modifiers);
        release(p, button, modifiers);
    }
    void drag(const QPoint &from, const QPoint &to)
    {
        press(from);
        move(to, Qt::LeftButton);
        release(to);
    }

    // The current range, then "+n" for n further ranges.
    QString selection() const
    {
        const int further = sheet->selFrame()->getAllSelCellRanges().size() - 1;
        QString text = rangeName(sheet->getSelBeginCell(), sheet->getSelEndCell());
        return further ? text + QStringLiteral("+%1").arg(further) : text;
    }

    // The cells of A1:H8 that hold something: text, "pic", "bg" for a
    // background other than white, and merged groups beginning there.
    QString grid() const
    {
        QStringList cells;
        for (int r = 1; r <= 8; ++r) {
            for (int c = 1; c <= 8; ++c) {
                QStringList parts;
                const HCellData *p = sheet->getCellDataPConst(c, r);
                if (p && !sheet->getCellText(c, r).isEmpty())
                    parts << sheet->getCellText(c, r);
                if (p && p->bkPicIndex() != 0)
                    parts << QStringLiteral("pic");
                if (p && sheet->getSingleCellBKColor(c, r) != 0xFFFFFFFF)
                    parts << QStringLiteral("bg");
                HCell b, e;
                if (sheet->isCellGroup(c, r, &b, &e) && b == HCell(c, r))
                    parts << '[' + rangeName(b, e) + ']';
                if (!parts.isEmpty())
                    cells << HSheet::HCellToCellIndex(HCell(c, r)) + '=' + parts.join(',');
            }
        }
        return cells.join(' ');
    }

    ProbeBook book;
    HSheet *sheet = nullptr;
    QStringList log;
};

// ---- Press and release ----

TEST(HSpreadsheetMouseTest, PressSelectsAndReleaseSignals)
{
    enum Where { Cell, ColumnHeader, RowHeader, Corner };
    const struct {
        const char *name;
        const char *before; // selection before the press
        Where where;
        int column, row;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        const char *selection;
        const char *log;
    } cases[] = {
        {"plain press selects the cell", "B2:C3", Cell, 4, 4, Qt::LeftButton, Qt::NoModifier,
         "D4", "clicked 0 D4"},
        {"right press inside keeps the selection", "B2:C3", Cell, 3, 3, Qt::RightButton,
         Qt::NoModifier, "B2:C3", "clicked 0 B2:C3"},
        {"right press outside selects", "B2:C3", Cell, 5, 5, Qt::RightButton, Qt::NoModifier,
         "E5", "clicked 0 E5"},
        {"ctrl appends a range", "B2:C3", Cell, 5, 5, Qt::LeftButton, Qt::ControlModifier,
         "E5+1", "clicked 0 E5"},
        {"shift extends from the begin cell", "B2", Cell, 4, 5, Qt::LeftButton,
         Qt::ShiftModifier, "B2:D5", "clicked 0 B2:D5"},
        // The header row carries columns: its click signal names the column.
        {"column header selects the whole column", "B2", ColumnHeader, 3, 0, Qt::LeftButton,
         Qt::NoModifier, "C1:C30", "rowTag 3"},
        {"right press on a selected column keeps it", "C1:D30", ColumnHeader, 4, 0,
         Qt::RightButton, Qt::NoModifier, "C1:D30", "rowTag 4"},
        {"row header selects the whole row", "B2", RowHeader, 0, 4, Qt::LeftButton,
         Qt::NoModifier, "A4:T4", "colTag 4"},
        {"corner emits both tag signals", "B2:C3", Corner, 0, 0, Qt::LeftButton, Qt::NoModifier,
         "A1", "colTag 0|rowTag 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MouseBook t;
        const QStringList before = QString::fromLatin1(c.before).split(':');
        const HCell b = HSheet::cellIndexToHCell(before.first());
        t.sheet->setSelBeginEndCell(b, HSheet::cellIndexToHCell(before.last()));
        t.click(t.centre(c.column, c.row), c.button, c.modifiers);
        EXPECT_EQ(t.selection(), QLatin1String(c.selection));
        EXPECT_EQ(t.log.join('|'), QLatin1String(c.log));
        EXPECT_EQ(t.book.operateState(), OperateIdle);
    }
}

// A press while a cell is edited ends the edit as one undoable text change
// and starts nothing else; a release while editing is left to the editor.
TEST(HSpreadsheetMouseTest, PressEndsAnEdit)
{
    MouseBook t;
    t.sheet->setSelBeginEndCell(HCell(2, 2), HCell(2, 2));
    t.book.setOperateState(OperateEditCell);
    QMouseEvent release(QEvent::MouseButtonRelease, t.centre(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&t.book, &release);
    EXPECT_FALSE(release.isAccepted());
    EXPECT_TRUE(t.log.isEmpty());
    EXPECT_EQ(t.book.operateState(), OperateEditCell);

    const int steps = t.sheet->operationStep()->undoCount();
    t.move(t.centre(5, 5));
    QTest::mousePress(&t.book, Qt::LeftButton, Qt::NoModifier, t.centre(5, 5));
    EXPECT_EQ(t.book.operateState(), OperateIdle);
    EXPECT_EQ(t.selection(), QLatin1String("E5"));
    EXPECT_EQ(t.sheet->operationStep()->undoCount(), steps + 1);
}

TEST(HSpreadsheetMouseTest, NoCurrentSheetIgnoresTheMouse)
{
    MouseBook t;
    t.book.removeSheet_i(0);
    ASSERT_EQ(t.book.getCurrSheet(), nullptr);
    t.click(QPoint(100, 100));
    EXPECT_TRUE(t.log.isEmpty());
    EXPECT_EQ(t.book.operateState(), OperateIdle);
}

// ---- Drags ----

// Column 3's right border dragged 20 pixels: alone it widens column 3 only;
// over whole columns every selected column takes the new width, and with the
// dragged column outside the whole-column selection only that one changes.
TEST(HSpreadsheetMouseTest, ResizeDrag)
{
    const struct {
        const char *name;
        int selectFrom, selectTo; // whole columns selected by a header drag, 0 for none
        QVector<int> grown;       // of columns 2, 3, 4, 5: grown by 20 pixels or not
    } cases[] = {
        {"alone", 0, 0, {0, 1, 0, 0}},
        {"over whole columns 2-4", 2, 4, {1, 1, 1, 0}},
        {"whole columns without the dragged one", 4, 5, {0, 1, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MouseBook t;
        if (c.selectFrom) {
            t.drag(t.centre(c.selectFrom, 0), t.centre(c.selectTo, 0));
            ASSERT_EQ(t.sheet->getSelBeginCell(), HCell(c.selectFrom, 1));
            ASSERT_EQ(t.sheet->getSelEndCell(), HCell(c.selectTo, 30));
        }
        QVector<int> widths;
        for (int col = 2; col <= 5; ++col)
            widths << t.sheet->getColumnWidth(col);

        const QRect header = t.rect(3, 0);
        const QPoint border(header.right(), header.center().y());
        t.move(border);
        ASSERT_EQ(t.book.m_preOperateState, PreOperateResizeColumn);
        ASSERT_EQ(t.book.m_resizeColumn, 3);
        t.drag(border, border + QPoint(20, 0));

        for (int col = 2; col <= 5; ++col)
            EXPECT_EQ(t.sheet->getColumnWidth(col), widths[col - 2] + 20 * c.grown[col - 2])
                << "column " << col;
        t.book.undo();
        for (int col = 2; col <= 5; ++col)
            EXPECT_EQ(t.sheet->getColumnWidth(col), widths[col - 2]) << "undone, column " << col;
    }
}

TEST(HSpreadsheetMouseTest, RowResizeDragAndUndo)
{
    MouseBook t;
    const int height = t.sheet->getRowHeight(4);
    const QRect header = t.rect(0, 4);
    const QPoint border(header.center().x(), header.bottom());
    t.drag(border, border + QPoint(0, 15));
    EXPECT_EQ(t.sheet->getRowHeight(4), height + 15);
    t.book.undo();
    EXPECT_EQ(t.sheet->getRowHeight(4), height);
}

// B2:C3 holding a merged B2:C2, a picture in C3 and a text in B3 is dragged
// by its left border to E5; one undo puts everything back.
TEST(HSpreadsheetMouseTest, MoveSelectionWithMergeAndPicture)
{
    MouseBook t;
    t.sheet->setSingleCellText(2, 2, QStringLiteral("m"), QString());
    t.sheet->mergeCells(HCell(2, 2), HCell(3, 2));
    t.sheet->setSingleCellText(2, 3, QStringLiteral("x"), QString());
    t.sheet->setSingleCellBkPic(3, 3, greenPng());
    t.sheet->setSingleCellText(6, 6, QStringLiteral("covered"), QString());
    t.sheet->setSelBeginEndCell(HCell(2, 2), HCell(3, 3));
    const QString before = t.grid();
    ASSERT_EQ(before, QLatin1String("B2=m,[B2:C2] B3=x C3=pic F6=covered"));

    const QPoint from(t.rect(2, 3).left() + 1, t.centre(2, 3).y());
    t.press(from);
    ASSERT_EQ(t.book.operateState(), OperateMoveSelection);
    ASSERT_NE(t.book.m_dragFrame, nullptr);
    const QPoint to(t.rect(5, 6).left() + 1, t.centre(5, 6).y());
    t.move(to, Qt::LeftButton);
    EXPECT_EQ(rangeName(t.book.m_dragFrame->beginCell(), t.book.m_dragFrame->endCell()),
              QLatin1String("E5:F6"));
    t.release(to);

    EXPECT_EQ(t.book.m_dragFrame, nullptr);
    EXPECT_EQ(t.grid(), QLatin1String("E5=m,[E5:F5] E6=x F6=pic"));
    EXPECT_EQ(t.selection(), QLatin1String("E5:F6"));
    t.book.undo();
    EXPECT_EQ(t.grid(), before);
}

// The drag frame keeps the selection's size and stays inside the sheet.
TEST(HSpreadsheetMouseTest, MoveFrameIsClamped)
{
    MouseBook t;
    t.sheet->setSelBeginEndCell(HCell(3, 3), HCell(4, 4));
    const QPoint from(t.rect(3, 3).left() + 1, t.centre(3, 3).y());
    t.press(from);
    t.move(t.centre(1, 1), Qt::LeftButton);
    EXPECT_EQ(rangeName(t.book.m_dragFrame->beginCell(), t.book.m_dragFrame->endCell()),
              QLatin1String("A1:B2"));
    t.release(t.centre(1, 1));
}

// The fill handle dragged over a frame that does not hold a whole number of
// copies: the last copy is cut at the frame's edge (rightwards) or before
// the source (upwards); references move with each copy; the cells beyond
// stay; one undo restores the frame.
TEST(HSpreadsheetMouseTest, FillDrag)
{
    const struct {
        const char *name;
        QVector<QPair<HCell, QString>> cells; // expressions start with "="
        HCell selBegin, selEnd, target;
        const char *frame;
        const char *after;
    } cases[] = {
        {"two-column formulas right, last copy cut",
         {{HCell(2, 2), "=A2+1"}, {HCell(3, 2), "=B2+1"}, {HCell(7, 2), "keep"}},
         HCell(2, 2), HCell(3, 2), HCell(6, 2), "B2:F2",
         "B2==A2+1 C2==B2+1 D2==C2+1 E2==D2+1 F2==E2+1 G2=keep"},
        {"two-row block up, cut before the source",
         {{HCell(2, 5), "a"}, {HCell(2, 6), "b"}, {HCell(2, 1), "keep"}},
         HCell(2, 5), HCell(2, 6), HCell(2, 2), "B2:B6",
         "B1=keep B2=a B3=b B4=a B5=a B6=b"},
        {"down with references",
         {{HCell(3, 2), "=B2*2"}},
         HCell(3, 2), HCell(3, 2), HCell(3, 4), "C2:C4",
         "C2==B2*2 C3==B3*2 C4==B4*2"},
        {"frame shrunk inside the selection copies nothing",
         {{HCell(2, 2), "p"}, {HCell(3, 3), "q"}},
         HCell(2, 2), HCell(3, 3), HCell(2, 2), "B2",
         "B2=p C3=q"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MouseBook t;
        for (const auto &cell : c.cells) {
            t.sheet->setSingleCellText(cell.first.x(), cell.first.y(), cell.second, QString());
            if (cell.second.startsWith('='))
                t.sheet->setSingleCellExpression(cell.first.x(), cell.first.y(), true);
        }
        t.sheet->setSelBeginEndCell(c.selBegin, c.selEnd);
        const QString before = t.grid();

        const QRect last = t.rect(c.selEnd.x(), c.selEnd.y());
        const QPoint handle(last.right(), last.bottom());
        t.press(handle);
        ASSERT_EQ(t.book.operateState(), OperateFill);
        t.move(t.centre(c.target.x(), c.target.y()), Qt::LeftButton);
        EXPECT_EQ(rangeName(t.book.m_dragFrame->beginCell(), t.book.m_dragFrame->endCell()),
                  QLatin1String(c.frame));
        t.release(t.centre(c.target.x(), c.target.y()));

        // Expression texts keep their "=", so "D2==C2+1" reads D2 holding "=C2+1".
        EXPECT_EQ(t.grid(), QLatin1String(c.after));
        EXPECT_EQ(t.selection(), QLatin1String(c.frame));
        t.book.undo();
        EXPECT_EQ(t.grid(), before);
    }
}

// An armed format painter applies the brush range's formats to the range
// the drag selects, then disarms.
TEST(HSpreadsheetMouseTest, FormatPainterDrag)
{
    MouseBook t;
    t.sheet->setSingleCellBKColor(2, 2, qRgb(255, 0, 0));
    t.sheet->setSelBeginEndCell(HCell(2, 2), HCell(2, 2));
    t.book.setFormatBrushFrame();
    const QString before = t.grid();

    t.drag(t.centre(4, 4), t.centre(5, 5));
    EXPECT_EQ(t.grid(), QLatin1String("B2=bg D4=bg E4=bg D5=bg E5=bg"));
    EXPECT_FALSE(t.sheet->hasFormatBrushFrame());
    t.book.undo();
    EXPECT_EQ(t.grid(), before);
}

// Beyond the bottom edge a drag scrolls one row per tick; every release
// stops it, also that of a move drag, which one undo then reverses.
TEST(HSpreadsheetMouseTest, AutoScrollStopsOnRelease)
{
    const struct {
        const char *name;
        bool moveDrag;
    } cases[] = {{"selecting cells", false}, {"moving the selection", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MouseBook t;
        t.sheet->setSingleCellText(2, 2, QStringLiteral("v"), QString());
        t.sheet->setSelBeginEndCell(HCell(2, 2), HCell(2, 2));
        const QString before = t.grid();
        const QPoint from = c.moveDrag ? QPoint(t.rect(2, 2).left() + 1, t.centre(2, 2).y())
                                       : t.centre(2, 2);
        t.press(from);
        const QPoint below(from.x(), t.book.height() + 10);
        t.move(below, Qt::LeftButton);
        HTimer_SelCell *timer = t.book.m_selCellTimer;
        ASSERT_TRUE(timer->isActive());
        EXPECT_EQ(timer->edges(), Qt::Edges(Qt::BottomEdge));
        timer->onTimeout();
        timer->onTimeout();
        EXPECT_EQ(t.sheet->getBeginCell(), HCell(1, 3));
        // The selection runs from the hover row to a row the scroll brought
        // in (its column depends on the visible window the canvas allows).
        if (!c.moveDrag) {
            EXPECT_EQ(t.sheet->getSelBeginCell().y(), 2);
            EXPECT_GE(t.sheet->getSelEndCell().y(), 3);
        }
        // Back inside, the scrolling stops until the pointer leaves again.
        t.move(from, Qt::LeftButton);
        EXPECT_FALSE(timer->isActive());
        t.move(below, Qt::LeftButton);
        EXPECT_TRUE(timer->isActive());

        t.release(below);
        EXPECT_FALSE(timer->isActive());
        EXPECT_EQ(t.book.operateState(), OperateIdle);
        t.book.undo();
        if (c.moveDrag) {
            EXPECT_EQ(t.grid(), before);
        }
    }
}

// ---- Cursors ----

QString cursorKey(const QCursor &cursor)
{
    if (cursor.shape() != Qt::BitmapCursor)
        return QStringLiteral("shape %1").arg(cursor.shape());
    return QStringLiteral("picture %1").arg(cursor.pixmap().cacheKey());
}

TEST(HSpreadsheetMouseTest, CursorTable)
{
    MouseBook t;
    const HCursorsLibrary &library = *t.book.m_cursorsLibrary;
    ASSERT_EQ(library.count(), 9);
    const struct {
        int state;
        int position;
    } cases[] = {{0, 8}, {1, 0}, {2, 3}, {3, 4}, {4, 2}, {5, 1}, {6, 0}, {7, 6}, {8, 5},
                 {9, 7}, {12, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(cursorKey(library.cursor(HPrepareOperateState(c.state))),
                  cursorKey(library.at(c.position)));
    }
    // Out of range, and what the positions of the drawn pictures hold.
    const QString arrow = cursorKey(QCursor(Qt::ArrowCursor));
    EXPECT_EQ(cursorKey(library.at(9)), arrow);
    EXPECT_EQ(cursorKey(library.at(-1)), arrow);
    EXPECT_EQ(cursorKey(library.cursor(HPrepareOperateState(-3))), arrow);
    EXPECT_EQ(cursorKey(library.at(8)), arrow);
    for (int position : {0, 1, 2, 3, 4, 6}) {
        SCOPED_TRACE(position);
        EXPECT_EQ(library.at(position).shape(), Qt::BitmapCursor);
        EXPECT_EQ(library.at(position).pixmap().size(), QSize(32, 32));
    }
    EXPECT_EQ(QPixmap(":/cursors/resource/addsheet.png").size(), QSize(18, 18));

    HCursorsLibrary empty(nullptr);
    EXPECT_EQ(cursorKey(empty.cursor(PreOperateSelectCells)), arrow);
}

TEST(HSpreadsheetMouseTest, HoverSetsTheCursor)
{
    MouseBook t;
    const HCursorsLibrary &library = *t.book.m_cursorsLibrary;
    const QRect header = t.rect(3, 0);
    t.move(QPoint(header.right(), header.center().y()));
    EXPECT_EQ(cursorKey(t.book.cursor()), cursorKey(library.at(3)));
    t.move(t.centre(5, 5));
    EXPECT_EQ(cursorKey(t.book.cursor()), cursorKey(library.at(0)));
    t.move(t.centre(0, 5));
    EXPECT_EQ(cursorKey(t.book.cursor()), cursorKey(library.at(1)));
}

} // namespace
