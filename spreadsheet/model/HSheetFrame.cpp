/*
 * Turns a pair of cells into one rectangle and passes it to the drawing hooks of the derived
 * frames. The rectangle is computed anew on each draw, so it follows the sheet's current layout.
 */
#include "spreadsheet/model/HSheetFrame.h"

#include "spreadsheet/sheet/HSheet.h"

HSheetFrame::HSheetFrame(HSheet *sheet)
    : m_sheet(sheet)
{
}

HSheetFrame::~HSheetFrame() = default;

QRectF HSheetFrame::cellRangeRect(const HCell &begin, const HCell &end) const
{
    const QRectF first = m_sheet->getSingleCellRect(begin.x(), begin.y(), true);
    const QRectF last = m_sheet->getSingleCellRect(end.x(), end.y(), true);
    // A begin cell starting at x 100 and an end cell ending at 260 give width 160.
    return QRectF(first.left(), first.top(), last.right() - first.left(),
                  last.bottom() - first.top());
}

void HSheetFrame::drawFrame(QPainter &painter, bool isFill, bool isOutline)
{
    const QRectF rect = cellRangeRect(m_beginCell, m_endCell);
    if (isFill)
        drawFill(painter, rect);
    if (isOutline)
        drawRect(painter, rect);
}

void HSheetFrame::drawCellRangeFrame(QPainter &painter, const HCellRange &range)
{
    drawFill(painter, cellRangeRect(range.beginCell(), range.endCell()));
}
