// Geometry of the visible part of a sheet in device pixels: the visible end
// cell for a canvas, cell rectangles and the way back from a point to a cell,
// the mouse hit test, the selection setters, and the grid lines, headers and
// fixed and foot lines drawn around the cells.
//
// Every loop here runs over the visible columns and rows (or the distance to
// a cell outside them), never over the records of the sheet.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLine>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QVector>

#include <algorithm>

#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// A press closer than this to a border (strictly) counts as on the border.
constexpr int NearDistance = 4;

bool isNear(qreal value, qreal edge)
{
    return qAbs(value - edge) < NearDistance;
}

constexpr QRgb GridLineColor = 0xFFC0C0C0;
constexpr QRgb HeadPenColor = 0xFF848284;
constexpr QRgb HeadCellLineColor = 0xFFACA899;

// A header cell: outline, fill with the painter's brush, centred black label.
// A hidden header (no area) draws nothing, not even its outline.
void drawHeadCell(QPainter &painter, const QRectF &rect, const QFont &font, const QString &label)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.setPen(QColor::fromRgba(HeadCellLineColor));
    painter.drawRect(rect);
    painter.setPen(Qt::black);
    painter.setFont(font);
    painter.drawText(rect, Qt::AlignCenter, label);
}

} // namespace

// ---- Visible window ----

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
// sumOf(from, to) is the total size of the lines from .. to - 1.
template<typename SizeOf, typename SumOf>
void axisPlacement(int index, int begin, int end, int header, int visibleEdge, bool exact,
                   SizeOf sizeOf, SumOf sumOf, qreal &pos, qreal &extent)
{
    if (index == 0) {
        pos = 0;
        extent = header;
    } else if (index >= begin && index <= end) {
        pos = header + sumOf(begin, index);
        extent = sizeOf(index);
    } else if (index > end) {
        if (exact) {
            pos = visibleEdge + sumOf(end + 1, index);
            extent = sizeOf(index);
        } else {
            pos = visibleEdge + 50;
            extent = 0;
        }
    } else if (exact) {
        pos = header - sumOf(index, begin);
        extent = sizeOf(index);
    } else {
        pos = -100;
        extent = 0;
    }
}

// The sizes of one axis' lines up to a last one, summed once, so that the
// rectangles of many cells cost one pass over the lines before them.
class AxisSums
{
public:
    template<typename SizeOf>
    AxisSums(int last, SizeOf sizeOf)
        : m_sums(last + 2, 0)
    {
        for (int i = 0; i <= last; ++i)
            m_sums[i + 1] = m_sums[i] + sizeOf(i);
    }
    int size(int i) const { return m_sums[i + 1] - m_sums[i]; }
    int sum(int from, int to) const { return from < to ? m_sums[to] - m_sums[from] : 0; }

private:
    QVector<int> m_sums;
};

// The line (column or row) at `pos` along one axis: 0 inside the header, else
// the first visible line whose far edge lies beyond pos, else the last one.
template<typename SizeOf>
int lineAt(int pos, int header, int begin, int end, SizeOf sizeOf)
{
    if (pos < header)
        return 0;
    int edge = header;
    for (int i = begin; i <= end; ++i) {
        edge += sizeOf(i);
        if (edge > pos)
            return i;
    }
    return end;
}

} // namespace

// ---- Cell rectangles ----

QRectF HSheet::getSingleCellRect(int column, int row, bool exact) const
{
    if (column < 0 || column >= getColumnCount() || row < 0 || row >= getRowCount())
        return QRectF();
    const auto width = [this](int c) { return visibleColumnWidth(c); };
    const auto height = [this](int r) { return visibleRowHeight(r); };
    const auto sumOf = [](auto sizeOf) {
        return [sizeOf](int from, int to) {
            int sum = 0;
            for (int i = from; i < to; ++i)
                sum += sizeOf(i);
            return sum;
        };
    };
    qreal x = 0, w = 0, y = 0, h = 0;
    axisPlacement(column, m_beginCell.x(), m_endCell.x(), width(0), m_visibleRight, exact, width,
                  sumOf(width), x, w);
    axisPlacement(row, m_beginCell.y(), m_endCell.y(), height(0), m_visibleBottom, exact, height,
                  sumOf(height), y, h);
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

QVector<QRectF> HSheet::getCellRects(const QVector<HCell> &cells, bool exact) const
{
    // The corners whose rectangles make up the answer: a cell's own, or the
    // first and last cell of its group.
    QVector<HCell> corners;
    corners.reserve(cells.size() * 2);
    int lastColumn = m_beginCell.x();
    int lastRow = m_beginCell.y();
    for (const HCell &cell : cells) {
        HCell begin = cell, end = cell;
        if (!m_cellGroups->isCellGroup(cell.x(), cell.y(), &begin, &end))
            begin = end = cell;
        corners << begin << end;
        for (const HCell &c : { begin, end }) {
            if (c.x() < 0 || c.x() >= getColumnCount() || c.y() < 0 || c.y() >= getRowCount())
                continue;
            lastColumn = std::max(lastColumn, c.x());
            lastRow = std::max(lastRow, c.y());
        }
    }
    const AxisSums columns(lastColumn, [this](int c) { return visibleColumnWidth(c); });
    const AxisSums rows(lastRow, [this](int r) { return visibleRowHeight(r); });
    const auto single = [&](const HCell &c) {
        if (c.x() < 0 || c.x() >= getColumnCount() || c.y() < 0 || c.y() >= getRowCount())
            return QRectF();
        const auto width = [&columns](int i) { return columns.size(i); };
        const auto height = [&rows](int i) { return rows.size(i); };
        const auto columnSum = [&columns](int from, int to) { return columns.sum(from, to); };
        const auto rowSum = [&rows](int from, int to) { return rows.sum(from, to); };
        qreal x = 0, w = 0, y = 0, h = 0;
        axisPlacement(c.x(), m_beginCell.x(), m_endCell.x(), columns.size(0), m_visibleRight,
                      exact, width, columnSum, x, w);
        axisPlacement(c.y(), m_beginCell.y(), m_endCell.y(), rows.size(0), m_visibleBottom, exact,
                      height, rowSum, y, h);
        return QRectF(x, y, w, h);
    };
    QVector<QRectF> rects;
    rects.reserve(cells.size());
    for (int i = 0; i < corners.size(); i += 2) {
        if (corners.at(i) == corners.at(i + 1))
            rects.append(single(corners.at(i)));
        else
            rects.append(QRectF(single(corners.at(i)).topLeft(),
                                single(corners.at(i + 1)).bottomRight()));
    }
    return rects;
}

QRectF HSheet::getCellRect1(int column, int row, bool exact) const
{
    HCell begin, end;
    if (!m_cellGroups->isCellGroup(column, row, &begin, &end) || begin != HCell(column, row))
        return getSingleCellRect(column, row, exact);
    const QRectF last = getSingleCellRect(end.x(), end.y(), exact);
    return QRectF(getSingleCellRect(column, row, exact).topLeft(), last.bottomRight());
}

QRectF HSheet::getCellRect1(const HCell &cell, bool exact) const
{
    return getCellRect1(cell.x(), cell.y(), exact);
}

QRectF HSheet::getSelCellRect() const
{
    const HCell &begin = m_selFrame->beginCell();
    const HCell &end = m_selFrame->endCell();
    return QRectF(getSingleCellRect(begin.x(), begin.y(), true).topLeft(),
                  getSingleCellRect(end.x(), end.y(), true).bottomRight());
}

// ---- Quadrants ----
// A hidden header column (row) is 0 wide (high), so the same expressions give
// the placement from x (y) 1 that a sheet without headers needs.

QRectF HSheet::getQuadrant1Rect() const
{
    return QRectF(0, 0, visibleColumnWidth(0), visibleRowHeight(0));
}

QRectF HSheet::getQuadrant2Rect() const
{
    const int hw = visibleColumnWidth(0);
    return QRectF(hw + 1, 0, m_visibleRight - hw, visibleRowHeight(0));
}

QRectF HSheet::getQuadrant3Rect() const
{
    const int hh = visibleRowHeight(0);
    return QRectF(0, hh + 1, visibleColumnWidth(0), m_visibleBottom - hh);
}

QRectF HSheet::getDataRangeRect() const
{
    return QRectF(visibleColumnWidth(0) + 1, visibleRowHeight(0) + 1, m_visibleRight,
                  m_visibleBottom);
}

// ---- Cell under a point and the hit test ----

HCell HSheet::getCellByPoint(int x, int y) const
{
    const int column = lineAt(x, visibleColumnWidth(0), m_beginCell.x(), m_endCell.x(),
                              [this](int c) { return visibleColumnWidth(c); });
    const int row = lineAt(y, visibleRowHeight(0), m_beginCell.y(), m_endCell.y(),
                           [this](int r) { return visibleRowHeight(r); });
    return HCell(column, row);
}

HCell HSheet::getCellByPoint(const QPoint &point, bool keepCoveredCell) const
{
    const HCell cell = getCellByPoint(point.x(), point.y());
    HCell groupBegin;
    if (!keepCoveredCell && m_cellGroups->isCellGroup(cell, &groupBegin))
        return groupBegin;
    return cell;
}

int HSheet::getPreOperateState(int x, int y, HCell *cell, int *column, int *row) const
{
    const HCell hit = getCellByPoint(QPoint(x, y), false);
    if (cell)
        *cell = hit;
    if (column)
        *column = hit.x();
    if (row)
        *row = hit.y();
    const QRectF r = getCellRect(hit, true);

    // A press just below a row's top (right of a column's left) edge resizes
    // the row above (column before), whose boundary that edge is. The header
    // itself has none before it.
    const bool nearTop = y < r.top() + NearDistance;
    const bool nearLeft = x < r.left() + NearDistance;
    const auto reportPreviousRow = [&] {
        if (row && nearTop && hit.y() > 0 && visibleRowHeight(hit.y()) > NearDistance)
            *row = hit.y() - 1;
    };
    const auto reportPreviousColumn = [&] {
        if (column && nearLeft && hit.x() > 0 && visibleColumnWidth(hit.x()) > NearDistance)
            *column = hit.x() - 1;
    };

    // In the header column. The corner (0, 0) goes on to the header row's
    // tests when it is not near its bottom edge.
    if (hit.x() == 0) {
        if (isNear(y, r.bottom())) {
            reportPreviousRow();
            return PreOperateResizeRow;
        }
        if (nearTop && hit.y() != 0) {
            reportPreviousRow();
            return PreOperateResizeRow;
        }
        if (hit.y() != 0 && y <= m_visibleBottom + 3)
            return PreOperateSelectRows;
    }
    // In the header row.
    if (hit.y() == 0) {
        if (isNear(x, r.right())) {
            reportPreviousColumn();
            return PreOperateResizeColumn;
        }
        if (nearLeft && hit.x() != 0) {
            reportPreviousColumn();
            return PreOperateResizeColumn;
        }
        if (hit.x() != 0 && x <= m_visibleRight + 3)
            return PreOperateSelectColumns;
    }
    // The fill handle sits on the selection's border, so it is tested first.
    const HCell &selEnd = m_selFrame->endCell();
    const QRectF handle = getSingleCellRect(selEnd.x(), selEnd.y(), true);
    if (isNear(x, handle.right()) && isNear(y, handle.bottom()))
        return PreOperateFill;
    // The band along the selection's outline: from 4 pixels outside to 3
    // inside.
    const QRectF sel = getSelCellRect();
    const QRect outer = sel.adjusted(-4, -4, 4, 4).toRect();
    const QRect inner = sel.adjusted(3, 3, -3, -3).toRect();
    if (outer.contains(x, y) && !inner.contains(x, y))
        return PreOperateMoveSelection;
    return PreOperateSelectCells;
}

// ---- Grid lines, headers, fixed and foot lines ----

void HSheet::drawGridLine(QPainter &painter)
{
    QVector<QLine> lines;
    lines.reserve(m_endCell.x() - m_beginCell.x() + m_endCell.y() - m_beginCell.y() + 4);
    int x = visibleColumnWidth(0);
    lines.append(QLine(x, 0, x, m_visibleBottom));
    for (int c = m_beginCell.x(); c <= m_endCell.x(); ++c) {
        x += visibleColumnWidth(c);
        lines.append(QLine(x, 0, x, m_visibleBottom));
    }
    int y = visibleRowHeight(0);
    lines.append(QLine(0, y, m_visibleRight, y));
    for (int r = m_beginCell.y(); r <= m_endCell.y(); ++r) {
        y += visibleRowHeight(r);
        lines.append(QLine(0, y, m_visibleRight, y));
    }
    painter.save();
    painter.setPen(QColor::fromRgba(GridLineColor));
    painter.drawLines(lines);
    painter.restore();
}

void HSheet::drawHeadColumns(QPainter &painter)
{
    painter.save();
    painter.setPen(QColor::fromRgba(HeadPenColor));
    painter.setBrush(*m_spreadsheet->m_headBrush);
    drawHeadColumnCell(painter, getSingleCellRect(0, 0, false), 0);
    // Rectangles are stacked as getSingleCellRect places them, without its
    // walk from the begin row for every row.
    const int selTop = m_selFrame->beginCell().y();
    const int selBottom = m_selFrame->endCell().y();
    const int width = visibleColumnWidth(0);
    int y = visibleRowHeight(0);
    for (int row = m_beginCell.y(); row <= m_endCell.y(); ++row) {
        const int height = visibleRowHeight(row);
        if (height > 0) {
            const bool selected = row >= selTop && row <= selBottom;
            painter.setBrush(selected ? *m_spreadsheet->m_headSelBrush
                                      : *m_spreadsheet->m_headBrush);
            drawHeadColumnCell(painter, QRectF(0, y, width, height), row);
        }
        y += height;
    }
    painter.restore();
}

void HSheet::drawHeadRows(QPainter &painter)
{
    painter.save();
    painter.setPen(QColor::fromRgba(HeadPenColor));
    painter.setBrush(*m_spreadsheet->m_headBrush);
    drawHeadRowCell(painter, getSingleCellRect(0, 0, false), 0);
    const int selLeft = m_selFrame->beginCell().x();
    const int selRight = m_selFrame->endCell().x();
    const int height = visibleRowHeight(0);
    int x = visibleColumnWidth(0);
    for (int column = m_beginCell.x(); column <= m_endCell.x(); ++column) {
        const int width = visibleColumnWidth(column);
        if (width > 0) {
            const bool selected = column >= selLeft && column <= selRight;
            painter.setBrush(selected ? *m_spreadsheet->m_headSelBrush
                                      : *m_spreadsheet->m_headBrush);
            drawHeadRowCell(painter, QRectF(x, 0, width, height), column);
        }
        x += width;
    }
    painter.restore();
}

void HSheet::drawHeadColumnCell(QPainter &painter, const QRectF &rect, const int &row)
{
    drawHeadCell(painter, rect, m_spreadsheet->m_headFont, QString::number(row));
}

void HSheet::drawHeadRowCell(QPainter &painter, const QRectF &rect, const int &column)
{
    // The corner (column 0) gets the empty label and, drawn after the header
    // column, covers that one's "0".
    drawHeadCell(painter, rect, m_spreadsheet->m_headFont, itos_27(column));
}

void HSheet::drawFixedColumnLine(QPainter &painter)
{
    painter.save();
    // The line is drawn only while the fixed columns are on screen.
    if (m_fixedColumnCount > 1 && m_fixedColumnCount >= m_beginCell.x()) {
        const QRectF first = getSingleCellRect(m_fixedColumnCount, 1, true);
        if (!first.isNull()) {
            painter.setPen(*m_spreadsheet->m_fixedLinePen);
            painter.drawLine(QLineF(first.left(), 0, first.left(), m_visibleBottom));
        }
    }
    if (m_fixedFootColumnCount > 0) {
        const QRectF foot
            = getSingleCellRect(getColumnCount() - m_fixedFootColumnCount, 1, true);
        if (!foot.isNull()) {
            painter.setPen(*m_spreadsheet->m_footLinePen);
            painter.drawLine(QLineF(foot.left(), 0, foot.left(), m_visibleBottom));
        }
    }
    painter.restore();
}

void HSheet::drawFixedRowLine(QPainter &painter)
{
    painter.save();
    if (m_fixedRowCount > 1 && m_fixedRowCount >= m_beginCell.y()) {
        const QRectF first = getSingleCellRect(1, m_fixedRowCount, true);
        if (!first.isNull()) {
            painter.setPen(*m_spreadsheet->m_fixedLinePen);
            painter.drawLine(QLineF(0, first.top(), m_visibleRight, first.top()));
        }
    }
    if (m_fixedFootRowCount > 0) {
        painter.setPen(*m_spreadsheet->m_footLinePen);
        const QRectF foot = getSingleCellRect(1, m_fixedFootBeginRow, true);
        if (!foot.isNull())
            painter.drawLine(QLineF(0, foot.top(), m_visibleRight, foot.top()));
        // The line after the foot rows, unless they end the sheet.
        const int after = m_fixedFootBeginRow + m_fixedFootRowCount;
        if (after < getRowCount()) {
            const QRectF next = getSingleCellRect(1, after, true);
            if (!next.isNull())
                painter.drawLine(QLineF(0, next.top(), m_visibleRight, next.top()));
        }
    }
    painter.restore();
}

// ---- Selection ----

void HSheet::setSelBeginCell(const HCell &cell)
{
    m_selFrame->setBeginCell(HCell(qMax(cell.x(), 1), qMax(cell.y(), 1)));
}

HCell HSheet::getSelBeginCell() const
{
    return m_selFrame->beginCell();
}

void HSheet::setSelEndCell(const HCell &cell)
{
    m_selFrame->setEndCell(HCell(qMax(cell.x(), 1), qMax(cell.y(), 1)));
}

HCell HSheet::getSelEndCell() const
{
    return m_selFrame->endCell();
}

void HSheet::setSelBeginEndCell(const HCell &begin, const HCell &end)
{
    const HCell oldBegin = m_selFrame->beginCell();
    const HCell oldEnd = m_selFrame->endCell();
    setSelBeginEndCell_i(begin, end, true);
    const HCell newBegin = m_selFrame->beginCell();
    const HCell newEnd = m_selFrame->endCell();
    if (m_spreadsheet && (newBegin != oldBegin || newEnd != oldEnd))
        emit m_spreadsheet->sig_selFrameChanged(newBegin, newEnd);
}

void HSheet::setSelBeginEndCell_i(const HCell &begin, const HCell &end, bool widenToGroups)
{
    HCell b = begin;
    HCell e = end;
    HCellGroups::adjustCellsLocation(b, e);
    const HCell first(1, 1);
    const HCell last(getColumnCount() - 1, getRowCount() - 1);
    HCell::checkCellLimit(b, first, last);
    HCell::checkCellLimit(e, first, last);
    if (widenToGroups) {
        HCell groupBegin, groupEnd;
        if (m_cellGroups->isCellGroup(b, &groupBegin))
            b = groupBegin;
        if (m_cellGroups->isCellGroup(e, nullptr, &groupEnd))
            e = groupEnd;
    }
    m_selFrame->setSelBeginEndCell(b, e);
    fillExpressSubCellList();
}

void HSheet::adjustSelCells(int dBeginColumn, int dEndColumn, int dBeginRow, int dEndRow)
{
    const HCell &b = m_selFrame->beginCell();
    const HCell &e = m_selFrame->endCell();
    setSelBeginEndCell_i(HCell(b.x() + dBeginColumn, b.y() + dBeginRow),
                         HCell(e.x() + dEndColumn, e.y() + dEndRow), true);
}

void HSheet::moveSelFrame(int dColumn, int dRow, bool, bool scroll)
{
    // Moving forward starts after the selection (a merged group included),
    // moving back before it.
    const HCell &b = m_selFrame->beginCell();
    const HCell &e = m_selFrame->endCell();
    HCell cell((dColumn > 0 ? e.x() : b.x()) + dColumn, (dRow > 0 ? e.y() : b.y()) + dRow);
    HCell::checkCellLimit(cell, HCell(1, 1), HCell(getColumnCount() - 1, getRowCount() - 1));
    setSelBeginEndCell(cell, cell);
    if (!scroll)
        return;

    HCell visibleBegin = m_beginCell;
    if (cell.x() < m_beginCell.x())
        visibleBegin.setX(m_beginCell.x() - 1);
    else if (cell.x() >= m_endCell.x())
        visibleBegin.setX(m_beginCell.x() + 1);
    if (cell.y() < m_beginCell.y())
        visibleBegin.setY(m_beginCell.y() - 1);
    else if (cell.y() >= m_endCell.y())
        visibleBegin.setY(m_beginCell.y() + 1);
    setBeginCell(visibleBegin);
}
