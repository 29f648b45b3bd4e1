// Painting of the workbook and the widgets around the grid: the vertical
// scroll bar at the right edge, and along the bottom a strip with the sheet
// tabs and the add-sheet button followed by the horizontal scroll bar.
//
// The bars and the strip are made on the first show: a workbook that is never
// shown (the export programs, report output) makes none, its canvas stays
// 0 x 0 and every call here that would touch them returns at once.
#include "spreadsheet/widget/HSpreadsheet.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HScrollBar.h"
#include "spreadsheet/widget/HTabBar.h"

namespace {
// The tab strip takes at most this share of the width beside a shown
// horizontal bar; more tabs than fit scroll inside the tab bar.
constexpr int TabStripMaxPercent = 50;
} // namespace

// ---- Painting ----

void HSpreadsheet::paintEvent(QPaintEvent *)
{
    if (!m_canvas)
        return;
    // Commands that move the visible begin cell (selection moves, auto-scroll)
    // do not tell the bars; they follow on the next paint.
    calcScrollBarHValue();
    calcScrollBarVValue();
    QPainter painter(m_canvas);
    drawBackground(painter);
    if (HSheet *sheet = getCurrSheet())
        sheet->paint(painter);
    if (m_dragFrame)
        m_dragFrame->drawFrame(painter, true, true);
}

void HSpreadsheet::renderSheet(QPainter &painter)
{
    if (HSheet *sheet = getCurrSheet())
        sheet->paint(painter);
}

void HSpreadsheet::onSheetUpdateTimeOut()
{
    update();
}

// ---- Canvas and visible cells ----

QSize HSpreadsheet::getCanvasSize() const
{
    if (!m_isCanvasShown)
        return QSize(0, 0);
    int w = width();
    int h = height();
    if (m_isShowScrollBarV && m_scrollBarV)
        w -= m_scrollBarV->width();
    if (m_tabStrip)
        h -= m_tabStrip->height();
    return QSize(qMax(w, 0), qMax(h, 0));
}

void HSpreadsheet::resetCurrSheet()
{
    HSheet *sheet = getCurrSheet();
    if (sheet) {
        sheet->calcFixColumnsWidth();
        sheet->calcFixRowsHeight();
        // Before the first show the visible cells are left alone: the canvas
        // is 0 x 0 and output code that never shows the widget keeps what the
        // sheet computed for itself.
        if (m_isCanvasShown)
            sheet->setEndCell(getCanvasSize());
    }
    calcScrollBarHValue();
    calcScrollBarVValue();
    updateSheetTabs();
    update();
}

void HSpreadsheet::updateCanvas()
{
    if (m_isCanvasShown)
        resetCurrSheet();
}

void HSpreadsheet::resizeEvent(QResizeEvent *)
{
    adjustScrollBarLocation();
    resetCurrSheet();
}

void HSpreadsheet::showEvent(QShowEvent *)
{
    if (m_isCanvasShown)
        return;
    m_isCanvasShown = true;

    m_scrollBarV = new HScrollBar(this);
    m_scrollBarV->setOrientation(Qt::Vertical);
    m_scrollBarH = new HScrollBar(this);
    m_scrollBarH->setOrientation(Qt::Horizontal);
    connect(m_scrollBarH, &QScrollBar::valueChanged, this,
            &HSpreadsheet::slot_internal_scrollBarHValueChanged);
    connect(m_scrollBarV, &QScrollBar::valueChanged, this,
            &HSpreadsheet::slot_internal_scrollBarVValueChanged);

    m_tabStrip = new QWidget(this);
    m_tabBar = new HTabBar(m_tabStrip);
    m_addSheetBtn = new QToolButton(m_tabStrip);
    m_addSheetBtn->setText(QStringLiteral("+"));
    m_addSheetBtn->setIcon(QIcon(QStringLiteral(":/cursors/addsheet.png")));
    m_addSheetBtn->setAutoRaise(true);
    m_addSheetBtn->setCursor(Qt::ArrowCursor);
    auto *layout = new QHBoxLayout(m_tabStrip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabBar);
    layout->addWidget(m_addSheetBtn);
    layout->addStretch(1);
    updateSheetTabs();
    connect(m_tabBar, &QTabBar::currentChanged, this, &HSpreadsheet::onTabBarChanged);
    connect(m_tabBar, &QTabBar::tabMoved, this, &HSpreadsheet::onTabMoved);
    connect(m_addSheetBtn, &QToolButton::clicked, this, &HSpreadsheet::onAddSheetBtnClick);
    // Keys stay with the grid: a click on a bar or a tab must not take them.
    for (QWidget *w : {static_cast<QWidget *>(m_scrollBarH), static_cast<QWidget *>(m_scrollBarV),
                       static_cast<QWidget *>(m_tabBar), static_cast<QWidget *>(m_addSheetBtn)})
        w->setFocusPolicy(Qt::NoFocus);
    m_tabStrip->show();

    adjustScrollBarLocation();
    resetCurrSheet();
}

// ---- Scroll bars ----

void HSpreadsheet::setShowScrollBarH(bool b)
{
    if (b == m_isShowScrollBarH)
        return;
    m_isShowScrollBarH = b;
    adjustScrollBarLocation();
    resetCurrSheet();
}

void HSpreadsheet::setShowScrollBarV(bool b)
{
    if (b == m_isShowScrollBarV)
        return;
    m_isShowScrollBarV = b;
    adjustScrollBarLocation();
    resetCurrSheet();
}

void HSpreadsheet::setShowScrollBar(bool b)
{
    if (b == m_isShowScrollBarH && b == m_isShowScrollBarV)
        return;
    m_isShowScrollBarH = b;
    m_isShowScrollBarV = b;
    adjustScrollBarLocation();
    resetCurrSheet();
}

bool HSpreadsheet::isShowScrollBarH() const
{
    return m_isShowScrollBarH;
}

bool HSpreadsheet::isShowScrollBarV() const
{
    return m_isShowScrollBarV;
}

// One bar over the data lines 1 .. count - 1 at the visible begin line; a
// page is the lines in view. The workbook's own setting does not come back
// through the value slots.
static void setScrollBarLines(QScrollBar *bar, int count, int begin, int end)
{
    const QSignalBlocker blocker(bar);
    bar->setRange(1, qMax(count - 1, 1));
    bar->setPageStep(qMax(end - begin + 1, 1));
    bar->setSingleStep(1);
    bar->setValue(begin);
}

void HSpreadsheet::calcScrollBarHValue()
{
    const HSheet *sheet = getCurrSheet();
    if (!m_scrollBarH || !sheet)
        return;
    setScrollBarLines(m_scrollBarH, sheet->getColumnCount(), sheet->getBeginCell().x(),
                      sheet->getEndCell().x());
}

void HSpreadsheet::calcScrollBarVValue()
{
    const HSheet *sheet = getCurrSheet();
    if (!m_scrollBarV || !sheet)
        return;
    setScrollBarLines(m_scrollBarV, sheet->getRowCount(), sheet->getBeginCell().y(),
                      sheet->getEndCell().y());
}

void HSpreadsheet::adjustScrollBarLocation()
{
    if (!m_isCanvasShown || !m_tabStrip)
        return;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int stripHeight = qMax(extent, m_tabBar->sizeHint().height());
    const int gridWidth = qMax(width() - (m_isShowScrollBarV ? extent : 0), 0);
    const int gridHeight = qMax(height() - stripHeight, 0);

    m_scrollBarV->setVisible(m_isShowScrollBarV);
    if (m_isShowScrollBarV)
        m_scrollBarV->setGeometry(gridWidth, 0, extent, gridHeight);

    m_scrollBarH->setVisible(m_isShowScrollBarH);
    int stripWidth = gridWidth;
    if (m_isShowScrollBarH) {
        const int tabsWidth = m_tabBar->sizeHint().width() + m_addSheetBtn->sizeHint().width();
        stripWidth = qMin(tabsWidth, gridWidth * TabStripMaxPercent / 100);
        m_scrollBarH->setGeometry(stripWidth, gridHeight + (stripHeight - extent) / 2,
                                  gridWidth - stripWidth, extent);
    }
    m_tabStrip->setGeometry(0, gridHeight, stripWidth, stripHeight);
}

void HSpreadsheet::slot_internal_scrollBarHValueChanged(int value)
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    HCell begin(value, sheet->getBeginCell().y());
    sheet->setBeginCell(begin);
    calcScrollBarHValue();
    update();
}

void HSpreadsheet::slot_internal_scrollBarVValueChanged(int value)
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    HCell begin(sheet->getBeginCell().x(), value);
    sheet->setBeginCell(begin);
    calcScrollBarVValue();
    update();
}

// ---- Sheet tabs ----

void HSpreadsheet::updateSheetTabs()
{
    if (!m_tabBar)
        return;
    const QSignalBlocker blocker(m_tabBar);
    const int count = sheetCount();
    // Only what differs is touched: a tab dragged by the user has already
    // moved, and rebuilding the bar would cut the drag short.
    while (m_tabBar->count() > count)
        m_tabBar->removeTab(m_tabBar->count() - 1);
    while (m_tabBar->count() < count)
        m_tabBar->addTab(QString());
    for (int i = 0; i < count; ++i) {
        const QString &name = getSheetByIndex(i)->sheetName();
        if (m_tabBar->tabText(i) != name)
            m_tabBar->setTabText(i, name);
    }
    if (m_currSheetIndex >= 0 && m_currSheetIndex < count
        && m_tabBar->currentIndex() != m_currSheetIndex)
        m_tabBar->setCurrentIndex(m_currSheetIndex);
    // The strip's share of the bottom edge depends on the tab count.
    adjustScrollBarLocation();
}
