/*
 * Ties a scroll bar to the workbook, which is both its parent widget and its stored pointer;
 * slider changes keep the stock QScrollBar handling.
 */
#include "spreadsheet/widget/HScrollBar.h"

#include "spreadsheet/widget/HSpreadsheet.h"

HScrollBar::HScrollBar(HSpreadsheet *spreadsheet)
    : QScrollBar(spreadsheet)
    , m_spreadsheet(spreadsheet)
{
    setCursor(Qt::ArrowCursor);
    setContextMenuPolicy(Qt::NoContextMenu);
}

HScrollBar::~HScrollBar()
{
    m_spreadsheet = nullptr;
}

void HScrollBar::sliderChange(QAbstractSlider::SliderChange change)
{
    QScrollBar::sliderChange(change);
}
