// The workbook shown offscreen at a fixed size: what it paints where, the
// scroll bars over the visible cells, and the canvas the bars leave.
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HScrollBar.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "spreadsheet/widget/HTabBar.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Grey = 0xFF808080;

// A sheet larger than the view, on white ground as a host paints it (the
// plain workbook leaves the ground to the widget's palette); reaches the drag
// frame the mouse handlers own.
class ShownBook : public HSpreadsheet
{
public:
    ShownBook()
    {
        getCurrSheet()->setColumnCount(31);
        getCurrSheet()->setRowCount(101);
        resize(640, 420);
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
    }
    ~ShownBook() override
    {
        delete m_dragFrame;
        m_dragFrame = nullptr;
    }
    void drawBackground(QPainter &painter) const override
    {
        painter.fillRect(rect(), Qt::white);
    }
    void setDragFrame(HSheetSelFrame *frame)
    {
        delete m_dragFrame;
        m_dragFrame = frame;
    }
};

QRgb pixelAt(const QImage &image, const QPointF &p)
{
    return image.pixel(p.toPoint()) | 0xFF000000;
}

// Red background on one cell; the selection then moves off it, as its tint
// would change the colour.
void paintCellRed(HSpreadsheet &book, const HCell &cell)
{
    book.setSelBeginEndCell(0, cell, cell);
    book.setSelCellBKColor(Red);
    book.setSelBeginEndCell(0, HCell(8, 1), HCell(8, 1));
}

} // namespace

TEST(HSpreadsheetPaintTest, NeverShownWorkbookMakesNoBarsAndHasNoCanvas)
{
    HSpreadsheet book(nullptr, 2);
    book.setShowScrollBar(false);
    book.setCurrentSheet(1);
    book.resetCurrSheet();
    EXPECT_EQ(book.getCanvasSize(), QSize(0, 0));
    EXPECT_EQ(book.scrollBarH(), nullptr);
    EXPECT_EQ(book.scrollBarV(), nullptr);
    EXPECT_EQ(book.tabBar(), nullptr);
    EXPECT_TRUE(book.findChildren<QScrollBar *>().isEmpty());
    // Output code relies on the sheet's own visible window: no reset here
    // may move its end cell before the widget is shown.
    EXPECT_EQ(book.getCurrSheet()->getEndCell(), HCell(0, 0));
}

TEST(HSpreadsheetPaintTest, RedCellAtItsRectangle)
{
    ShownBook book;
    HSheet *sheet = book.getCurrSheet();
    paintCellRed(book, HCell(2, 3));
    const QImage image = book.grab().toImage();
    const QRectF r = sheet->getCellRect(2, 3, true);
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(pixelAt(image, r.center()), Red);
    EXPECT_EQ(pixelAt(image, r.topLeft() + QPointF(3, 3)), Red);
    EXPECT_EQ(pixelAt(image, r.bottomRight() - QPointF(3, 3)), Red);
    // The neighbours keep the white ground.
    EXPECT_EQ(pixelAt(image, r.center() + QPointF(r.width(), 0)), White);
    EXPECT_EQ(pixelAt(image, r.center() + QPointF(0, r.height())), White);
    EXPECT_EQ(pixelAt(image, r.center() - QPointF(r.width(), 0)), White);
}

TEST(HSpreadsheetPaintTest, ScrollBarsFollowTheVisibleCells)
{
    ShownBook book;
    HSheet *sheet = book.getCurrSheet();
    HScrollBar *v = book.scrollBarV();
    HScrollBar *h = book.scrollBarH();
    ASSERT_TRUE(v && h);
    EXPECT_EQ(v->orientation(), Qt::Vertical);
    EXPECT_EQ(h->orientation(), Qt::Horizontal);
    // Range over the data lines, value at the begin cell, a page per view.
    EXPECT_EQ(v->minimum(), 1);
    EXPECT_EQ(v->maximum(), sheet->getRowCount() - 1);
    EXPECT_EQ(h->maximum(), sheet->getColumnCount() - 1);
    EXPECT_EQ(v->value(), 1);
    EXPECT_EQ(v->pageStep(), sheet->getEndCell().y());
    EXPECT_LT(sheet->getEndCell().y(), sheet->getRowCount() - 1);

    // The bar moves the sheet: row 20 comes to the top.
    paintCellRed(book, HCell(1, 20));
    v->setValue(20);
    EXPECT_EQ(sheet->getBeginCell(), HCell(1, 20));
    const QImage image = book.grab().toImage();
    const QRectF top = sheet->getCellRect(1, 20, true);
    EXPECT_EQ(top.top(), sheet->getCellRect(1, 0, true).bottom());
    EXPECT_EQ(pixelAt(image, top.center()), Red);

    // The sheet moves the bar: a begin cell set elsewhere shows on the next
    // paint, a structural edit at once.
    HCell begin(3, 5);
    sheet->setBeginCell(begin);
    book.grab();
    EXPECT_EQ(v->value(), 5);
    EXPECT_EQ(h->value(), 3);
    const int rows = sheet->getRowCount();
    book.setSelBeginEndCell(0, HCell(1, 2), HCell(1, 4));
    book.appendSheetRow(0);
    EXPECT_EQ(v->maximum(), rows + 3 - 1);

    // Each sheet has its own scroll position.
    book.appendSheet();
    book.setCurrentSheet(1);
    EXPECT_EQ(v->value(), 1);
    book.setCurrentSheet(0);
    EXPECT_EQ(v->value(), 5);
}

TEST(HSpreadsheetPaintTest, GreyDragFrameAboveTheSheet)
{
    ShownBook book;
    HSheet *sheet = book.getCurrSheet();
    const QRectF r = sheet->getCellRect(3, 4, true).united(sheet->getCellRect(4, 5, true));
    ASSERT_FALSE(r.isEmpty());
    // Inside the 3-pixel pen, off the grid line it is centred on.
    const QPointF leftEdge(r.left() + 1, r.center().y() - r.height() / 4);
    const QRgb before = pixelAt(book.grab().toImage(), leftEdge);
    EXPECT_NE(before, Grey);

    auto *frame = new HSheetSelFrame(sheet);
    frame->m_isDrawFill = false;
    frame->m_isDrawCtrlPoint = false;
    frame->setFrameColor(QColor(Grey));
    frame->setBeginCell(HCell(3, 4));
    frame->setEndCell(HCell(4, 5));
    book.setDragFrame(frame);
    const QImage image = book.grab().toImage();
    EXPECT_EQ(pixelAt(image, leftEdge), Grey);
    EXPECT_EQ(pixelAt(image, QPointF(r.right() - 1, leftEdge.y())), Grey);
    EXPECT_EQ(pixelAt(image, QPointF(r.left() + 6, leftEdge.y())), White);

    book.setDragFrame(nullptr);
    EXPECT_EQ(pixelAt(book.grab().toImage(), leftEdge), before);
}

TEST(HSpreadsheetPaintTest, HiddenBarsWidenTheCanvas)
{
    ShownBook book;
    HSheet *sheet = book.getCurrSheet();
    const QSize full = book.size();
    const QSize withBars = book.getCanvasSize();
    const int extent = book.scrollBarV()->width();
    EXPECT_GT(extent, 0);
    EXPECT_EQ(withBars.width(), full.width() - extent);
    EXPECT_LT(withBars.height(), full.height());
    const int right = sheet->getCellRect(sheet->getEndCell().x(), 1, true).right();

    book.setShowScrollBarV(false);
    EXPECT_EQ(book.getCanvasSize(), QSize(full.width(), withBars.height()));
    EXPECT_FALSE(book.scrollBarV()->isVisible());
    // The visible window follows at once: cells now reach the right edge.
    EXPECT_GE(sheet->getCellRect(sheet->getEndCell().x(), 1, true).right(), right);
    EXPECT_GE(sheet->getCellRect(sheet->getEndCell().x(), 1, true).right(), full.width() - 1);

    // The tab strip stays for the tabs; it takes the bar's place.
    book.setShowScrollBarH(false);
    EXPECT_FALSE(book.scrollBarH()->isVisible());
    EXPECT_EQ(book.getCanvasSize(), QSize(full.width(), withBars.height()));
    EXPECT_EQ(book.tabBar()->parentWidget()->width(), full.width());

    book.setShowScrollBar(true);
    EXPECT_TRUE(book.scrollBarV()->isVisible() && book.scrollBarH()->isVisible());
    EXPECT_EQ(book.getCanvasSize(), withBars);

    // A bigger widget, a bigger canvas.
    book.resize(full + QSize(100, 50));
    EXPECT_EQ(book.getCanvasSize(), withBars + QSize(100, 50));
}

// Hosts that show the grid elsewhere hand the workbook their own device.
TEST(HSpreadsheetPaintTest, PaintsOnTheCanvasAHostSets)
{
    ShownBook book;
    HSheet *sheet = book.getCurrSheet();
    paintCellRed(book, HCell(2, 2));
    const QPointF centre = sheet->getCellRect(2, 2, true).center();

    QImage canvas(book.size(), QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    book.setCanvas(&canvas);
    book.repaint();
    EXPECT_EQ(pixelAt(canvas, centre), Red);

    canvas.fill(Qt::black);
    book.setCanvas(nullptr);
    book.repaint();
    EXPECT_EQ(pixelAt(canvas, centre), 0xFF000000u);

    // renderSheet paints the current sheet into the caller's painter.
    QImage own(book.size(), QImage::Format_ARGB32);
    own.fill(Qt::white);
    {
        QPainter painter(&own);
        book.renderSheet(painter);
    }
    EXPECT_EQ(pixelAt(own, centre), Red);
}

// The update timer drives the animated frames: each time-out repaints.
TEST(HSpreadsheetPaintTest, UpdateTimerRepaints)
{
    struct CountingBook : ShownBook {
        int paints = 0;
        void paintEvent(QPaintEvent *event) override
        {
            ++paints;
            ShownBook::paintEvent(event);
        }
    } book;
    QTest::qWait(20);
    const int before = book.paints;
    book.getCurrSheet()->setFormatBrushFrame();
    EXPECT_TRUE(QTest::qWaitFor([&] { return book.paints >= before + 2; }, 3000));
    book.getCurrSheet()->cancelFormatBrushFrame();
}
