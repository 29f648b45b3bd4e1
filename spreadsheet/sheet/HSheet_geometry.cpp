// Geometry of the visible part of a sheet in device pixels: the visible end
// cell for a canvas, cell rectangles and the data area. Pure computation over
// the column and row lists; no painter involved.
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

void HSheet::setBeginCell(HCell &cell)
{
    HCell::checkCellLimit(cell, HCell(1, 1), HCell(getColumnCount() - 1, getRowCount() - 1));
    if (cell == m_beginCell)
        return;
    m_beginCell = cell;
    setEndCell(m_spreadsheet ? m_spreadsheet->getCanvasSize() : QSize());
}

void HSheet::setEndCell(const QSize &canvas)
{
    // The scan stops at the first column whose right edge reaches the canvas;
    // on a wider canvas every column is visible.
    const int lastColumn = getColumnCount() - 1;
    int endColumn = lastColumn;
    int x = visibleColumnWidth(0);
    for (int c = m_beginCell.x(); c <= lastColumn; ++c) {
        x += visibleColumnWidth(c);
        if (x >= canvas.width()) {
            endColumn = c;
            break;
        }
    }
    const int lastRow = getRowCount() - 1;
    int endRow = lastRow;
    int y = visibleRowHeight(0);
    for (int r = m_beginCell.y(); r <= lastRow; ++r) {
        y += visibleRowHeight(r);
        if (y >= canvas.height()) {
            endRow = r;
            break;
        }
    }
    m_endCell = HCell(endColumn, endRow);
    m_visibleRight = x;
    m_visibleBottom = y;
}

namespace {

// One axis of a cell rectangle: offset and extent of `index` given the
// visible range [begin, end], the header size and the visible edge.
template<typename SizeOf>
void axisPlacement(int index, int begin, int end, int header, int visibleEdge, bool exact,
                   SizeOf sizeOf, qreal &pos, qreal &extent)
{
    if (index == 0) {
        pos = 0;
        extent = header;
    } else if (index >= begin && index <= end) {
        int p = header;
        for (int i = begin; i < index; ++i)
            p += sizeOf(i);
        pos = p;
        extent = sizeOf(index);
    } else if (index > end) {
        if (exact) {
            int p = visibleEdge;
            for (int i = end + 1; i < index; ++i)
                p += sizeOf(i);
            pos = p;
            extent = sizeOf(index);
        } else {
            pos = visibleEdge + 50;
            extent = 0;
        }
    } else if (exact) {
        int p = header;
        for (int i = index; i < begin; ++i)
            p -= sizeOf(i);
        pos = p;
        extent = sizeOf(index);
    } else {
        pos = -100;
        extent = 0;
    }
}

} // namespace

QRectF HSheet::getSingleCellRect(int column, int row, bool exact) const
{
    if (column < 0 || column >= getColumnCount() || row < 0 || row >= getRowCount())
        return QRectF();
    qreal x = 0, w = 0, y = 0, h = 0;
    axisPlacement(column, m_beginCell.x(), m_endCell.x(), visibleColumnWidth(0), m_visibleRight,
                  exact, [this](int c) { return visibleColumnWidth(c); }, x, w);
    axisPlacement(row, m_beginCell.y(), m_endCell.y(), visibleRowHeight(0), m_visibleBottom,
                  exact, [this](int r) { return visibleRowHeight(r); }, y, h);
    return QRectF(x, y, w, h);
}

QRectF HSheet::getCellRect(int column, int row, bool exact) const
{
    HCell begin, end;
    if (!m_cellGroups->isCellGroup(column, row, &begin, &end))
        return getSingleCellRect(column, row, exact);
    const QRectF first = getSingleCellRect(begin.x(), begin.y(), exact);
    const QRectF last = getSingleCellRect(end.x(), end.y(), exact);
    return QRectF(first.topLeft(), last.bottomRight());
}

QRectF HSheet::getCellRect(const HCell &cell, bool exact) const
{
    return getCellRect(cell.x(), cell.y(), exact);
}

QRectF HSheet::getDataRangeRect() const
{
    const int hw = visibleColumnWidth(0);
    const int hh = visibleRowHeight(0);
    return QRectF(hw > 0 ? hw + 1 : 1, hh > 0 ? hh + 1 : 1, m_visibleRight, m_visibleBottom);
}
