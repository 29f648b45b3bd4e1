#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPicture>
#include <QStringList>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFormatBrushFrame.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// "(2,2)-(3,3) (5,1)-(6,4)": ranges in list order.
QString rangesText(const HCellRanges &ranges)
{
    QStringList parts;
    for (const HCellRange &r : ranges)
        parts << QStringLiteral("(%1,%2)-(%3,%4)")
                     .arg(r.beginCell().x())
                     .arg(r.beginCell().y())
                     .arg(r.endCell().x())
                     .arg(r.endCell().y());
    return parts.join(QLatin1Char(' '));
}

QString rangeText(const HCellRange &range)
{
    return rangesText(HCellRanges {range});
}

struct DpiGuard {
    double saved = g_logicalDpi;
    ~DpiGuard() { g_logicalDpi = saved; }
};

const QRgb White = 0xFFFFFFFF;
const QRgb Black = 0xFF000000;
const QRgb Tint = 0xFFE0F0FF;   // the fill multiplied onto white
const QRgb Blue = 0xFF0000FF;

// A workbook with its default sheet (data columns 1..7 of 80 pixels, rows
// 1..10 of 26, header column 60 wide) shown on a canvas of the given size.
class HSheetFrameTest : public ::testing::Test
{
protected:
    void showOn(const QSize &canvas) { sheet()->setEndCell(canvas); }
    HSheet *sheet() const { return m_book.getCurrSheet(); }

    // Paints onto an RGB image of `background`, larger than any canvas used.
    template<typename Fn>
    QImage paint(Fn fn, QRgb background = White) const
    {
        QImage image(800, 400, QImage::Format_RGB32);
        image.fill(background);
        QPainter painter(&image);
        fn(painter);
        painter.end();
        return image;
    }

    QRect cellRect(int column, int row) const
    {
        return sheet()->getSingleCellRect(column, row, true).toRect();
    }

    HSpreadsheet m_book;
};

} // namespace

// ---- Range lists ----

TEST_F(HSheetFrameTest, SelectionRangeLists)
{
    HSheetSelFrame frame(sheet());
    EXPECT_EQ(rangesText(frame.getAllSelCellRanges()), QStringLiteral("(1,1)-(1,1)"));
    EXPECT_EQ(rangesText(frame.getCurrSelCellRanges(true)), QStringLiteral("(1,1)-(1,1)"));
    EXPECT_EQ(frame.selColCount(), 1);
    EXPECT_EQ(frame.selRowCount(), 1);

    frame.addCellRange(HCellRange(HCell(2, 2), HCell(3, 3)));
    frame.setSelBeginEndCell(HCell(5, 1), HCell(6, 4));
    // The current range comes last so that range-by-range commands let it win.
    EXPECT_EQ(rangesText(frame.getAllSelCellRanges()), QStringLiteral("(2,2)-(3,3) (5,1)-(6,4)"));
    EXPECT_EQ(rangeText(frame.getMaxSelCellRange()), QStringLiteral("(2,1)-(6,4)"));
    EXPECT_EQ(rangesText(frame.getCurrSelCellRanges(false)), QStringLiteral("(5,1)-(6,4)"));
    EXPECT_EQ(rangesText(frame.getCurrSelCellRanges(true)), QStringLiteral("(5,1)-(5,1)"));
    EXPECT_EQ(frame.selColCount(), 2);
    EXPECT_EQ(frame.selRowCount(), 4);

    // Further ranges on both sides of the current one widen the bound both ways.
    frame.addCellRange(HCellRange(HCell(7, 6), HCell(7, 9)));
    EXPECT_EQ(rangeText(frame.getMaxSelCellRange()), QStringLiteral("(2,1)-(7,9)"));

    frame.removeAllCellRanges();
    EXPECT_EQ(rangesText(frame.getAllSelCellRanges()), QStringLiteral("(5,1)-(6,4)"));
    EXPECT_EQ(rangeText(frame.getMaxSelCellRange()), QStringLiteral("(5,1)-(6,4)"));
}

TEST_F(HSheetFrameTest, AdjustSelFrameClampsToTheSheet)
{
    ASSERT_EQ(sheet()->getColumnCount(), 8);
    ASSERT_EQ(sheet()->getRowCount(), 11);
    const struct {
        const char *name;
        HCell begin, end;
        const char *expected;
    } cases[] = {
        {"end beyond both counts", {3, 4}, {9, 20}, "(3,4)-(7,10)"},
        {"inside stays", {2, 2}, {7, 10}, "(2,2)-(7,10)"},
        {"begin beyond too", {8, 11}, {12, 30}, "(7,10)-(7,10)"},
        {"column only", {1, 1}, {8, 5}, "(1,1)-(7,5)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSheetSelFrame frame(sheet());
        frame.setSelBeginEndCell(c.begin, c.end);
        frame.adjustSelFrame();
        EXPECT_EQ(rangesText(frame.getCurrSelCellRanges(false)), QString::fromLatin1(c.expected));
    }
}

// ---- Pens and the live-object counter ----

TEST_F(HSheetFrameTest, FramesCountTheirPensAndBrush)
{
    const qint64 before = mallocCount();
    {
        HSheetSelFrame sel(sheet());
        EXPECT_EQ(mallocCount() - before, 3);
        sel.setFrameColor(QColor::fromRgba(0xFFA7A7A7));
        EXPECT_EQ(mallocCount() - before, 3);
        HFormatBrushFrame brush(sheet(), HCell(1, 1), HCell(2, 2));
        EXPECT_EQ(mallocCount() - before, 4);
    }
    EXPECT_EQ(mallocCount(), before);
}

// Pen sizes follow g_logicalDpi, truncated: at 1.5 the frame pen is
// int(4.5) = 4 wide, where rounding would give 5.
TEST_F(HSheetFrameTest, PensScaleWithLogicalDpi)
{
    DpiGuard guard;
    g_logicalDpi = 1.5;
    showOn(QSize(800, 400));
    HSheetSelFrame sel(sheet());
    HFormatBrushFrame brush(sheet(), HCell(1, 1), HCell(2, 2));
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    const QRectF rect(10, 10, 50, 50);

    sel.setFrameColor(QColor::fromRgba(0xFFA7A7A7));
    sel.drawRect(painter, rect);
    EXPECT_EQ(painter.pen().color().rgba(), 0xFFA7A7A7);
    EXPECT_EQ(painter.pen().width(), 4);
    EXPECT_EQ(painter.pen().joinStyle(), Qt::MiterJoin);

    // The gap of the selection's format-brush dashes grows with the square
    // of the scale: 3 * 1.5 * 1.5.
    sel.drawFormatBrush(painter);
    EXPECT_EQ(painter.pen().color().rgba(), Blue);
    EXPECT_EQ(painter.pen().width(), 3);
    EXPECT_EQ(painter.pen().style(), Qt::CustomDashLine);
    EXPECT_EQ(painter.pen().dashPattern(), (QVector<qreal> {1.5, 6.75}));
    EXPECT_EQ(painter.pen().dashOffset(), 3.0);

    brush.drawRect(painter, rect);
    EXPECT_EQ(painter.pen().color().rgba(), Blue);
    EXPECT_EQ(painter.pen().width(), 3);
    EXPECT_EQ(painter.pen().dashPattern(), (QVector<qreal> {3.0, 3.0, 1.5, 3.0}));
}

// ---- Drawing ----

// Pixels of a selection (2,2)..(3,3) with the frame's flags varied: the tint
// inside, the inverted outline just outside the top edge and the fill handle
// below and right of the bottom-right corner, where neither the frame nor the
// tint reaches.
TEST_F(HSheetFrameTest, SelectionFillOutlineAndHandle)
{
    showOn(QSize(800, 400));
    const QRect first = cellRect(2, 2);
    const QRect last = cellRect(3, 3);
    const QPoint inside = last.center();
    const QPoint outline(first.right(), first.top() - 1);
    const QPoint handle(last.left() + last.width() + 2, last.top() + last.height() + 2);
    // The handle's two lines cut the frame open just above the corner.
    const QPoint cut(last.left() + last.width(), last.top() + last.height() - 3);

    const struct {
        const char *name;
        bool drawFill, drawCtrlPoint, outlineFlag;
        QRgb inside, outline, handle, cut;
    } cases[] = {
        {"selection", true, true, true, Tint, Black, Black, White},
        {"no tint", false, true, true, White, Black, Black, White},
        {"no handle", true, false, true, Tint, Black, White, Black},
        {"drag frame", false, false, true, White, Black, White, Black},
        {"outline hidden by the sheet", true, true, false, Tint, White, Black, Black},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSheetSelFrame frame(sheet());
        frame.setSelBeginEndCell(HCell(2, 2), HCell(3, 3));
        frame.m_isDrawFill = c.drawFill;
        frame.m_isDrawCtrlPoint = c.drawCtrlPoint;
        const QImage image = paint([&](QPainter &p) { frame.drawFrame(p, true, c.outlineFlag); });
        EXPECT_EQ(image.pixel(inside), c.inside);
        EXPECT_EQ(image.pixel(outline), c.outline);
        EXPECT_EQ(image.pixel(handle), c.handle);
        EXPECT_EQ(image.pixel(cut), c.cut);
        EXPECT_EQ(image.pixel(handle + QPoint(8, 8)), White);
    }
}

TEST_F(HSheetFrameTest, OutlineInvertsWhatLiesUnder)
{
    showOn(QSize(800, 400));
    HSheetSelFrame frame(sheet());
    frame.setSelBeginEndCell(HCell(2, 2), HCell(3, 3));
    const QPoint outline(cellRect(2, 2).right(), cellRect(2, 2).top() - 1);
    const QImage image = paint([&](QPainter &p) { frame.drawFrame(p, true, true); }, Black);
    EXPECT_EQ(image.pixel(outline), White);
    // Multiplying leaves black black.
    EXPECT_EQ(image.pixel(cellRect(3, 3).center()), Black);
}

TEST_F(HSheetFrameTest, FurtherRangesAreTintedOnlyAndHeadersStayClear)
{
    showOn(QSize(800, 400));
    HSheetSelFrame frame(sheet());
    frame.addCellRange(HCellRange(HCell(5, 5), HCell(5, 5)));
    frame.setSelBeginEndCell(HCell(1, 1), HCell(2, 1));
    const QImage image = paint([&](QPainter &p) { frame.drawFrame(p, true, true); });

    const QRect further = cellRect(5, 5);
    EXPECT_EQ(image.pixel(further.center()), Tint);
    EXPECT_EQ(image.pixel(further.center().x(), further.top() - 1), White);
    // The current range touches the headers: its outline there is clipped
    // away, while the edge inside the data area is drawn.
    const QRect current = cellRect(1, 1);
    EXPECT_EQ(image.pixel(current.center().x(), current.top() - 1), White);
    EXPECT_EQ(image.pixel(current.left() - 1, current.center().y()), White);
    EXPECT_EQ(image.pixel(current.center().x(), current.bottom() + 2), Black);
}

// Whether anything is drawn, headers and clip aside: a picture records every
// command, also those the clip would hide.
TEST_F(HSheetFrameTest, SelectionOutsideTheViewDrawsNothing)
{
    HCell begin(3, 3);
    sheet()->setBeginCell(begin);
    showOn(QSize(200, 100));
    ASSERT_EQ(sheet()->getEndCell(), HCell(4, 5));

    QPicture untouched;
    QPainter(&untouched).end();

    const struct {
        const char *name;
        HCell begin, end;
        bool withGroup;   // a merged group (2,2)..(3,3) starting at the end cell
        bool drawn;
    } cases[] = {
        {"inside the view", {3, 3}, {4, 4}, false, true},
        {"before the view", {1, 1}, {2, 2}, false, false},
        {"after the view", {5, 6}, {6, 7}, false, false},
        {"end cell's group reaches into the view", {1, 1}, {2, 2}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sheet()->getCellGroups()->clear();
        if (c.withGroup)
            sheet()->getCellGroups()->insertCellGroup(HCell(2, 2), HCell(3, 3));
        HSheetSelFrame frame(sheet());
        frame.setSelBeginEndCell(c.begin, c.end);
        QPicture picture;
        QPainter painter(&picture);
        frame.drawFrame(painter, true, true);
        painter.end();
        EXPECT_EQ(picture.size() > untouched.size(), c.drawn);
    }
    sheet()->getCellGroups()->clear();
}

TEST_F(HSheetFrameTest, FormatBrushFrameIsDashedUnfilledAndMoves)
{
    showOn(QSize(800, 400));
    HFormatBrushFrame frame(sheet(), HCell(2, 2), HCell(3, 3));
    qreal offsets[2] = {};
    const QImage image = paint([&](QPainter &p) {
        frame.drawFrame(p, true, true);
        offsets[0] = p.pen().dashOffset();
    });
    paint([&](QPainter &p) {
        frame.drawFrame(p, true, true);
        offsets[1] = p.pen().dashOffset();
    });
    EXPECT_EQ(offsets[1] - offsets[0], 1.0);

    const QRect first = cellRect(2, 2);
    EXPECT_EQ(image.pixel(cellRect(3, 3).center()), White);
    // Dashes: the top edge has blue runs and gaps.
    int blue = 0, white = 0;
    for (int x = first.left() + 10; x < first.right() - 10; ++x) {
        const QRgb p = image.pixel(x, first.top());
        blue += p == Blue;
        white += p == White;
    }
    EXPECT_GT(blue, 0);
    EXPECT_GT(white, 0);
}
