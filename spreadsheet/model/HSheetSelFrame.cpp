#include "spreadsheet/model/HSheetSelFrame.h"

#include <QBrush>
#include <QLineF>
#include <QPainter>
#include <QPen>

#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"

namespace {

QPen *newFramePen(const QColor &color)
{
    auto *pen = new QPen(color, int(3 * g_logicalDpi));
    pen->setJoinStyle(Qt::MiterJoin);
    addMallocCount();
    return pen;
}

} // namespace

HSheetSelFrame::HSheetSelFrame(HSheet *sheet)
    : HSheetFrame(sheet)
{
    m_framePen = newFramePen(QColor(0, 0, 0, 255));
    m_formatBrushPen = new QPen(QColor(0, 0, 255, 255), int(2 * g_logicalDpi));
    addMallocCount();
    m_fillBrush = new QBrush(QColor::fromRgba(0xFFE0F0FF));
    addMallocCount();
    // The gap grows with the square of the scale, not linearly.
    m_dashPattern << g_logicalDpi << 3 * g_logicalDpi * g_logicalDpi;
}

HSheetSelFrame::~HSheetSelFrame()
{
    delete m_framePen;
    minusMallocCount();
    delete m_formatBrushPen;
    minusMallocCount();
    delete m_fillBrush;
    minusMallocCount();
}

void HSheetSelFrame::setSelBeginEndCell(const HCell &begin, const HCell &end)
{
    m_beginCell = begin;
    m_endCell = end;
}

void HSheetSelFrame::adjustSelFrame()
{
    const int columnCount = m_sheet->getColumnCount();
    const int rowCount = m_sheet->getRowCount();
    for (HCell *cell : {&m_beginCell, &m_endCell}) {
        if (cell->y() >= rowCount)
            cell->setY(rowCount - 1);
        if (cell->x() >= columnCount)
            cell->setX(columnCount - 1);
    }
}

void HSheetSelFrame::setFrameColor(const QColor &color)
{
    if (!m_framePen)
        return;
    delete m_framePen;
    minusMallocCount();
    m_framePen = newFramePen(color);
}

int HSheetSelFrame::selColCount() const
{
    return m_endCell.x() - m_beginCell.x() + 1;
}

int HSheetSelFrame::selRowCount() const
{
    return m_endCell.y() - m_beginCell.y() + 1;
}

void HSheetSelFrame::addCellRange(const HCellRange &range)
{
    m_cellRanges.append(range);
}

void HSheetSelFrame::removeAllCellRanges()
{
    m_cellRanges.clear();
}

HCellRanges HSheetSelFrame::getAllSelCellRanges() const
{
    HCellRanges ranges;
    for (const HCellRange &range : m_cellRanges)
        ranges.append(range);
    ranges.append(HCellRange(m_beginCell, m_endCell));
    return ranges;
}

HCellRanges HSheetSelFrame::getCurrSelCellRanges(bool onlyBeginCell) const
{
    HCellRanges ranges;
    ranges.append(HCellRange(m_beginCell, onlyBeginCell ? m_beginCell : m_endCell));
    return ranges;
}

HCellRange HSheetSelFrame::getMaxSelCellRange() const
{
    HCell begin = m_beginCell;
    HCell end = m_endCell;
    for (const HCellRange &range : m_cellRanges) {
        const HCell b = begin;
        const HCell e = end;
        HCellGroups::mergeGroupCell(b, e, range.beginCell(), range.endCell(), begin, end);
    }
    return HCellRange(begin, end);
}

// ---- Drawing ----

void HSheetSelFrame::drawFrame(QPainter &painter, bool isFill, bool isOutline)
{
    HCellGroups *groups = m_sheet->getCellGroups();
    HCell end = m_endCell;
    HCell groupEnd;
    if (groups->isCellGroup(m_endCell, nullptr, &groupEnd))
        end = groupEnd;
    if (!groups->isVisableCells(m_beginCell, end))
        return;

    painter.save();
    // Keep the selection off the header row and column.
    painter.setClipRect(m_sheet->getDataRangeRect(), Qt::ReplaceClip);
    for (const HCellRange &range : qAsConst(m_cellRanges))
        drawCellRangeFrame(painter, range);
    // The current range's rectangle uses the unwidened end cell: the sheet
    // widens the selection to whole groups before it gets here.
    HSheetFrame::drawFrame(painter, isFill, isOutline);
    if (m_isDrawCtrlPoint)
        drawCtrlPoint(painter);
    painter.restore();
}

void HSheetSelFrame::drawFill(QPainter &painter, const QRectF &rect)
{
    if (!m_isDrawFill)
        return;
    // Multiplying tints what lies under the selection and keeps its text and
    // lines readable.
    painter.setBrush(*m_fillBrush);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.fillRect(rect, *m_fillBrush);
}

void HSheetSelFrame::drawRect(QPainter &painter, const QRectF &rect)
{
    // With the black pen the rectangle inverts whatever lies under it.
    painter.setPen(*m_framePen);
    painter.setBrush(Qt::NoBrush);
    painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    painter.drawRects(&rect, 1);
}

void HSheetSelFrame::drawCtrlPoint(QPainter &painter)
{
    const QRectF endRect = m_sheet->getSingleCellRect(m_endCell.x(), m_endCell.y(), true);
    const qreal r = endRect.right();
    const qreal b = endRect.bottom();
    const qreal d = g_logicalDpi;

    // Drawn again in the inverting mode with the caller's pen (the frame pen
    // after drawRect), these two lines cut the frame open beside the corner.
    painter.setBrush(Qt::NoBrush);
    painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    painter.drawLine(QLineF(r, b, r, b - 3 * d));
    painter.drawLine(QLineF(r - 3 * d, b, r, b));

    // A zero-length line with a square cap is a square centred on the corner.
    painter.setPen(QPen(Qt::black, int(5 * d)));
    painter.drawLine(QLineF(r, b, r, b));
}

void HSheetSelFrame::drawFormatBrush(QPainter &painter)
{
    m_formatBrushPen->setDashPattern(m_dashPattern);
    m_formatBrushPen->setDashOffset(2 * g_logicalDpi);
    painter.setPen(*m_formatBrushPen);
    painter.setBrush(Qt::NoBrush);
    const QRectF rect = cellRangeRect(m_beginCell, m_endCell);
    painter.drawRects(&rect, 1);
}
