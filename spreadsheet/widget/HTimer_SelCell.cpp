/*
 * Repeats a scroll-and-select step while a drag is held at an edge. A start stores edges, point
 * and state, and ticks reuse them until another start replaces them, so a pointer at rest keeps
 * scrolling. Start and stop arrive through the timer's own signals, connected in the constructor.
 */
#include "spreadsheet/widget/HTimer_SelCell.h"

#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

HTimer_SelCell::HTimer_SelCell(HSpreadsheet *spreadsheet)
    : QTimer(spreadsheet)
    , m_spreadsheet(spreadsheet)
{
    setInterval(80);
    connect(this, &HTimer_SelCell::sig_startSelCell, this, &HTimer_SelCell::onStartSelCell);
    connect(this, &HTimer_SelCell::sig_stopSelCell, this, &HTimer_SelCell::onStopSelCell);
    connect(this, &QTimer::timeout, this, &HTimer_SelCell::onTimeout);
}

HTimer_SelCell::~HTimer_SelCell()
{
    m_spreadsheet = nullptr;
}

void HTimer_SelCell::onStartSelCell(Qt::Edges edges, int interval, QPoint point,
                                    HOperateState state)
{
    if (edges != m_edges)
        m_edges = edges;
    m_point = point;
    m_timerState = state;
    // Setting the interval of a running timer restarts its wait, so an unchanged one is skipped;
    // otherwise a quick run of starts could keep putting off the tick.
    if (interval != this->interval())
        setInterval(interval);
    if (!isActive())
        start();
}

void HTimer_SelCell::onStopSelCell()
{
    if (isActive())
        stop();
}

void HTimer_SelCell::onTimeout()
{
    HSheet *sheet = m_spreadsheet ? m_spreadsheet->getCurrSheet() : nullptr;
    if (!sheet)
        return;

    // Scroll first, so the cell under the pointer is read in the new window.
    HCell begin = sheet->getBeginCell();
    // The four tests are independent, so a corner scrolls diagonally: left and top together turn
    // begin (5, 9) into (4, 8).
    if (m_edges & Qt::LeftEdge)
        begin.setX(begin.x() - 1);
    if (m_edges & Qt::TopEdge)
        begin.setY(begin.y() - 1);
    if (m_edges & Qt::RightEdge)
        begin.setX(begin.x() + 1);
    if (m_edges & Qt::BottomEdge)
        begin.setY(begin.y() + 1);
    sheet->setBeginCell(begin);

    HCell c = sheet->getCellByPoint(m_point, false);
    HCell a = m_spreadsheet->m_hoverCell;
    HCellGroups::adjustCellsLocation(c, a);
    switch (m_timerState) {
    case OperateSelectRows:
        // Fixed rows stay out of the selection, and the columns run from the first unfixed one to
        // the last: with 1 fixed of 10 columns, 1 to 9.
        c.setY(qMax(c.y(), sheet->getFixRowCount()));
        c.setX(sheet->getFixColumnCount());
        a.setX(sheet->getColumnCount() - 1);
        sheet->setSelBeginEndCell_i(c, a, false);
        break;
    case OperateSelectColumns:
        c.setX(qMax(c.x(), sheet->getFixColumnCount()));
        c.setY(sheet->getFixRowCount());
        a.setY(sheet->getRowCount() - 1);
        sheet->setSelBeginEndCell_i(c, a, false);
        break;
    case OperateSelectCells: {
        HCell outerBegin, outerEnd;
        sheet->getOuterBeginEndCell(c, a, &outerBegin, &outerEnd);
        sheet->setSelBeginEndCell_i(outerBegin, outerEnd, true);
        break;
    }
    // Other states scroll without selecting.
    default:
        break;
    }
    // The repaint also brings the scroll bars to the new begin cell.
    m_spreadsheet->update();
}
