// The workbook's mouse interaction: the operate-state machine that a press
// starts and a release completes, hover tracking, drags and auto-scroll.
//
// Every change made here is framed by a before-change and an after-change
// undo step of one kind, so that one undo restores it. Positions are widget
// pixels, rounded as QMouseEvent::pos rounds them.
#include <QMouseEvent>

#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFormatBrushFrame.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HCursorsLibrary.h"
#include "spreadsheet/widget/HSpreadsheet.h"

#include "spreadsheet/files/HSheetLoader.h"
#include "spreadsheet/widget/HTimer_SelCell.h"
#include "spreadsheet/widget/HToolTip.h"

namespace {

constexpr QRgb DragFrameColor = 0xFFA7A7A7;

QPoint eventPoint(const QMouseEvent *event)
{
    return QPoint(qRound(event->localPos().x()), qRound(event->localPos().y()));
}

bool isInside(const HCell &cell, const HCell &begin, const HCell &end)
{
    return cell.x() >= begin.x() && cell.x() <= end.x() && cell.y() >= begin.y()
        && cell.y() <= end.y();
}

// Whether begin..end are whole columns and include `column`.
bool isWholeColumnsWith(const HSheet &sheet, const HCell &begin, const HCell &end, int column)
{
    return begin.y() == 1 && end.y() == sheet.getRowCount() - 1 && column >= begin.x()
        && column <= end.x();
}

bool isWholeRowsWith(const HSheet &sheet, const HCell &begin, const HCell &end, int row)
{
    return begin.x() == 1 && end.x() == sheet.getColumnCount() - 1 && row >= begin.y()
        && row <= end.y();
}

} // namespace

// ---- Construction ----

void HSpreadsheet::createMouseInteraction()
{
    m_selCellTimer = new HTimer_SelCell(this);
    addMallocCount();
    m_cursorsLibrary = new HCursorsLibrary(this);
    addMallocCount();
    m_cursorsLibrary->loadCursors();
    // Moves without a button prepare what the next press does.
    setMouseTracking(true);
}

void HSpreadsheet::deleteMouseInteraction()
{
    // The frame refers to a sheet: it goes before the sheets do.
    deleteDragFrame();
    delete m_selCellTimer;
    m_selCellTimer = nullptr;
    minusMallocCount();
    delete m_cursorsLibrary;
    m_cursorsLibrary = nullptr;
    minusMallocCount();
}

void HSpreadsheet::setOperateState(HOperateState state)
{
    if (state != m_operateState)
        m_operateState = state;
}

void HSpreadsheet::deleteDragFrame()
{
    if (!m_dragFrame)
        return;
    delete m_dragFrame;
    m_dragFrame = nullptr;
    minusMallocCount();
}

// ---- Press ----

void HSpreadsheet::mousePressEvent(QMouseEvent *event)
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    event->accept();
    const QPoint point = eventPoint(event);
    m_pressPoint = point;
    m_lastPoint = point;
    m_pressCell = sheet->getCellByPoint(point, false);

    HSheetSelFrame *selection = sheet->selFrame();
    if (m_operateState != OperateIdle) {
        if (m_operateState != OperateEditCell)
            return;
        // A press ends the edit: the editor hands its text to the cells
        // between the two steps, so one undo takes it back.
        const HCellRange range = selection->getMaxSelCellRange();
        sheet->addStep(HOperationStep::StepBefore, OperateText, range.beginCell(),
                       range.endCell());
        hideControl();
        sheet->addStep(HOperationStep::StepAfter, OperateText, range.beginCell(),
                       range.endCell());
        setOperateState(OperateIdle);
        sheet->setSelBeginEndCell_i(m_pressCell, m_pressCell, true);
        sheet->calcShowCellsExpression();
        update();
        return;
    }

    const HCell begin = selection->beginCell();
    const HCell end = selection->endCell();
    const int lastColumn = sheet->getColumnCount() - 1;
    const int lastRow = sheet->getRowCount() - 1;
    const bool right = event->button() == Qt::RightButton;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;

    switch (m_preOperateState) {
    case PreOperateSelectCells:
        // A context click inside the selection keeps it.
        if (right && isInside(m_pressCell, begin, end))
            break;
        if (ctrl) {
            selection->addCellRange(HCellRange(begin, end));
            sheet->setSelBeginEndCell(m_hoverCell, m_hoverCell);
        } else {
            selection->removeAllCellRanges();
            if (shift)
                sheet->setSelBeginEndCell(begin, m_pressCell);
            else
                sheet->setSelBeginEndCell(m_hoverCell, m_hoverCell);
        }
        setOperateState(OperateSelectCells);
        break;
    case PreOperateResizeColumn:
        setOperateState(OperateResizeColumns);
        m_resizeStartSize = sheet->getColumnWidth(m_resizeColumn);
        if (isWholeColumnsWith(*sheet, begin, end, m_resizeColumn))
            sheet->addStep(HOperationStep::StepBefore, OperateResizeColumns, begin, end);
        else
            sheet->addStep(HOperationStep::StepBefore, OperateResizeColumns,
                           HCell(m_resizeColumn, 0), HCell(m_resizeColumn, 0));
        break;
    case PreOperateResizeRow:
        setOperateState(OperateResizeRows);
        m_resizeStartSize = sheet->getRowHeight(m_resizeRow);
        if (isWholeRowsWith(*sheet, begin, end, m_resizeRow))
            sheet->addStep(HOperationStep::StepBefore, OperateResizeRows, begin, end);
        else
            sheet->addStep(HOperationStep::StepBefore, OperateResizeRows, HCell(0, m_resizeRow),
                           HCell(0, m_resizeRow));
        break;
    case PreOperateSelectColumns: {
        const int column = m_pressCell.x();
        if (right && begin.y() == 1 && column >= begin.x() && column <= end.x())
            break;
        selection->removeAllCellRanges();
        setOperateState(OperateSelectColumns);
        sheet->setSelBeginEndCell_i(HCell(column, 1), HCell(column, lastRow), false);
        break;
    }
    case PreOperateSelectRows: {
        const int row = m_pressCell.y();
        if (right && begin.x() == 1 && row >= begin.y() && row <= end.y())
            break;
        selection->removeAllCellRanges();
        setOperateState(OperateSelectRows);
        sheet->setSelBeginEndCell_i(HCell(1, row), HCell(lastColumn, row), false);
        break;
    }
    case PreOperateMoveSelection:
    case PreOperateFill:
        setOperateState(m_preOperateState == PreOperateMoveSelection ? OperateMoveSelection
                                                                     : OperateFill);
        if (!m_dragFrame) {
            m_dragFrame = new HSheetSelFrame(sheet);
            addMallocCount();
            m_dragFrame->setFrameColor(QColor::fromRgba(DragFrameColor));
            m_dragFrame->m_isDrawFill = false;
            m_dragFrame->m_isDrawCtrlPoint = false;
            m_dragFrame->setSelBeginEndCell(begin, end);
        }
        break;
    default:
        break;
    }
    update();
}

// ---- Moves: hover tracking and drags ----

void HSpreadsheet::mouseMoveEvent(QMouseEvent *event)
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    event->accept();
    const QPoint point = eventPoint(event);
    switch (m_operateState) {
    case OperateIdle: {
        HCell cell;
        int column = 0;
        int row = 0;
        m_preOperateState = HPrepareOperateState(
            sheet->getPreOperateState(point.x(), point.y(), &cell, &column, &row));
        m_hoverCell = cell;
        m_resizeColumn = column;
        m_resizeRow = row;
        setCursor(m_cursorsLibrary->cursor(m_preOperateState));
        break;
    }
    case OperateResizeColumns:
    case OperateResizeRows:
        resizeLineTo(sheet, point);
        break;
    case OperateSelectColumns:
    case OperateSelectRows:
    case OperateSelectCells:
        extendSelectionTo(sheet, point);
        followEdges(point);
        break;
    case OperateMoveSelection:
        moveDragFrameTo(sheet, point);
        followEdges(point);
        break;
    case OperateFill:
        growFillFrameTo(sheet, point);
        followEdges(point);
        break;
    default:
        break;
    }
    m_lastPoint = point;
}

// The dragged border follows the pointer; a line keeps one pixel at least,
// since a width of 0 would read as hidden.
void HSpreadsheet::resizeLineTo(HSheet *sheet, const QPoint &point)
{
    if (m_operateState == OperateResizeColumns)
        sheet->setColumnWidth(m_resizeColumn,
                              qMax(1, m_resizeStartSize + point.x() - m_pressPoint.x()));
    else
        sheet->setRowHeight(m_resizeRow, qMax(1, m_resizeStartSize + point.y() - m_pressPoint.y()));
    resetCurrSheet();
    update();
}

// From the hover cell the press selected to the cell under the pointer.
void HSpreadsheet::extendSelectionTo(HSheet *sheet, const QPoint &point)
{
    const HCell cell = sheet->getCellByPoint(point, false);
    const int lastColumn = sheet->getColumnCount() - 1;
    const int lastRow = sheet->getRowCount() - 1;
    if (m_operateState == OperateSelectColumns) {
        const int first = qMax(1, qMin(cell.x(), m_hoverCell.x()));
        const int last = qMax(1, qMax(cell.x(), m_hoverCell.x()));
        sheet->setSelBeginEndCell_i(HCell(first, 1), HCell(last, lastRow), false);
    } else if (m_operateState == OperateSelectRows) {
        const int first = qMax(1, qMin(cell.y(), m_hoverCell.y()));
        const int last = qMax(1, qMax(cell.y(), m_hoverCell.y()));
        sheet->setSelBeginEndCell_i(HCell(1, first), HCell(lastColumn, last), false);
    } else {
        HCell begin = cell;
        HCell end = m_hoverCell;
        HCellGroups::adjustCellsLocation(begin, end);
        HCell outerBegin, outerEnd;
        sheet->getOuterBeginEndCell(begin, end, &outerBegin, &outerEnd);
        sheet->setSelBeginEndCell_i(outerBegin, outerEnd, true);
    }
    update();
}

// The frame keeps the selection's size and moves by the cells the pointer
// moved since the press, held inside the data area.
void HSpreadsheet::moveDragFrameTo(HSheet *sheet, const QPoint &point)
{
    if (!m_dragFrame)
        return;
    const HCell cell = sheet->getCellByPoint(point, false);
    const HCell begin = sheet->getSelBeginCell();
    const HCell end = sheet->getSelEndCell();
    const int dx = qBound(1 - begin.x(), cell.x() - m_pressCell.x(),
                          sheet->getColumnCount() - 1 - end.x());
    const int dy = qBound(1 - begin.y(), cell.y() - m_pressCell.y(),
                          sheet->getRowCount() - 1 - end.y());
    m_dragFrame->setSelBeginEndCell(HCell(begin.x() + dx, begin.y() + dy),
                                    HCell(end.x() + dx, end.y() + dy));
    update();
}

// The frame grows from the selection towards the pointer along the axis on
// which the pointer lies farther outside; inside the selection it shrinks to
// the pointer's cell.
void HSpreadsheet::growFillFrameTo(HSheet *sheet, const QPoint &point)
{
    if (!m_dragFrame)
        return;
    HCell cell = sheet->getCellByPoint(point, false);
    cell = HCell(qMax(1, cell.x()), qMax(1, cell.y()));
    const HCell s0 = sheet->getSelBeginCell();
    const HCell s1 = sheet->getSelEndCell();
    const int outX = cell.x() > s1.x() ? cell.x() - s1.x() : qMax(0, s0.x() - cell.x());
    const int outY = cell.y() > s1.y() ? cell.y() - s1.y() : qMax(0, s0.y() - cell.y());
    HCell n0 = s0;
    HCell n1 = s1;
    if (outX == 0 && outY == 0) {
        n1 = cell;
    } else if (outX >= outY) {
        if (cell.x() > s1.x())
            n1.setX(cell.x());
        else
            n0.setX(cell.x());
    } else {
        if (cell.y() > s1.y())
            n1.setY(cell.y());
        else
            n0.setY(cell.y());
    }
    m_dragFrame->setSelBeginEndCell(n0, n1);
    update();
}

// Auto-scroll runs while the pointer is beyond a border of the grid area
// (the canvas; the widget before it is shown) and stops once it is back
// inside.
void HSpreadsheet::followEdges(const QPoint &point)
{
    const QSize canvas = getCanvasSize();
    const QSize area = canvas.isEmpty() ? size() : canvas;
    Qt::Edges edges;
    if (point.x() < 0)
        edges |= Qt::LeftEdge;
    if (point.y() < 0)
        edges |= Qt::TopEdge;
    if (point.x() >= area.width())
        edges |= Qt::RightEdge;
    if (point.y() >= area.height())
        edges |= Qt::BottomEdge;
    if (edges)
        emit m_selCellTimer->sig_startSelCell(edges, m_selCellTimer->interval(), point,
                                              m_operateState);
    else if (m_selCellTimer->isActive())
        emit m_selCellTimer->sig_stopSelCell();
}

// ---- Release ----

void HSpreadsheet::mouseReleaseEvent(QMouseEvent *event)
{
    HToolTip::hideText();
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    if (m_operateState == OperateEditCell) {
        event->ignore();
        return;
    }
    // Every release ends auto-scroll, also the one a move or fill drag
    // started: it would otherwise scroll on with no button held.
    if (m_selCellTimer->isActive())
        emit m_selCellTimer->sig_stopSelCell();

    const HCell begin = sheet->getSelBeginCell();
    const HCell end = sheet->getSelEndCell();
    switch (m_operateState) {
    case OperateResizeColumns:
        if (isWholeColumnsWith(*sheet, begin, end, m_resizeColumn)) {
            sheet->setSelColumnsWidth(sheet->getColumnWidth(m_resizeColumn));
            sheet->addStep(HOperationStep::StepAfter, OperateResizeColumns, begin, end);
            if (m_resizeColumn < sheet->getFixColumnCount())
                sheet->calcFixColumnsWidth();
        } else {
            sheet->addStep(HOperationStep::StepAfter, OperateResizeColumns,
                           HCell(m_resizeColumn, 0), HCell(m_resizeColumn, 0));
        }
        resetCurrSheet();
        break;
    case OperateResizeRows:
        if (isWholeRowsWith(*sheet, begin, end, m_resizeRow)) {
            sheet->setSelRowsHeight(sheet->getRowHeight(m_resizeRow));
            sheet->addStep(HOperationStep::StepAfter, OperateResizeRows, begin, end);
            if (m_resizeRow < sheet->getFixRowCount())
                sheet->calcFixRowsHeight();
        } else {
            sheet->addStep(HOperationStep::StepAfter, OperateResizeRows, HCell(0, m_resizeRow),
                           HCell(0, m_resizeRow));
        }
        resetCurrSheet();
        break;
    case OperateSelectCells:
        if (sheet->hasFormatBrushFrame()) {
            HFormatBrushFrame *brush = sheet->formatBrushFramePtr();
            const HCellRange range = sheet->selFrame()->getMaxSelCellRange();
            sheet->addStep(HOperationStep::StepBefore, OperateFormatPainter, range.beginCell(),
                           range.endCell());
            sheet->setSelCellsFormat(brush->beginCell(), brush->endCell());
            sheet->addStep(HOperationStep::StepAfter, OperateFormatPainter, range.beginCell(),
                           range.endCell());
            sheet->cancelFormatBrushFrame();
        }
        break;
    case OperateMoveSelection:
        releaseMove(sheet);
        break;
    case OperateFill:
        releaseFill(sheet);
        break;
    default:
        break;
    }

    setOperateState(OperateIdle);
    const int index = getCurrentSheet();
    const HCell pressed = m_pressCell;
    if (pressed.x() != 0 && pressed.y() != 0)
        emit sig_mouseClicked(event, index, sheet->getSelBeginCell(), sheet->getSelEndCell());
    if (pressed.x() == 0)
        emit sig_clickColTag(event, index, pressed.y());
    if (pressed.y() == 0)
        emit sig_clickRowTag(event, index, pressed.x());
    event->accept();
    update();
}

// The selection's cells, formats and merged groups go to the drag frame's
// place; the steps cover both places grown over the merged groups crossing
// them.
void HSpreadsheet::releaseMove(HSheet *sheet)
{
    if (!m_dragFrame)
        return;
    const HCell s0 = sheet->getSelBeginCell();
    const HCell s1 = sheet->getSelEndCell();
    const HCell n0 = m_dragFrame->beginCell();
    const HCell n1 = m_dragFrame->endCell();
    if (s0 != n0 || s1 != n1) {
        HCell u0, u1;
        HCellGroups::mergeGroupCell(s0, s1, n0, n1, u0, u1);
        HCell o0, o1;
        sheet->getOuterBeginEndCell(u0, u1, &o0, &o1);
        sheet->addStep(HOperationStep::StepBefore, OperateMoveSelection, s0, s1, o0, o1);
        QByteArray stream;
        saveSelCellsToStream(stream);
        sheet->removeCellData(s0.x(), s0.y(), s1.x(), s1.y(), true, true);
        sheet->removeCellData(n0.x(), n0.y(), n1.x(), n1.y(), true, true);
        loadFromStreamToCell(stream, n0, n1, false);
        sheet->addStep(HOperationStep::StepAfter, OperateMoveSelection, n0, n1, o0, o1);
        sheet->setSelBeginEndCell_i(n0, n1, false);
        sheet->calcShowCellsExpression();
    }
    deleteDragFrame();
}

// Repeats the selected block over the drag frame in one direction. Every copy
// is cut at the frame's far edge and, going left or up, before the source:
// the steps cover the frame only, so a cell written beyond it could not be
// undone, and the source must stay as it is. Each copy's references move by
// its distance from the source.
void HSpreadsheet::releaseFill(HSheet *sheet)
{
    if (!m_dragFrame)
        return;
    const HCell s0 = sheet->getSelBeginCell();
    const HCell s1 = sheet->getSelEndCell();
    const HCell n0 = m_dragFrame->beginCell();
    const HCell n1 = m_dragFrame->endCell();
    if (s0 != n0 || s1 != n1) {
        HCell o0, o1;
        sheet->getOuterBeginEndCell(n0, n1, &o0, &o1);
        sheet->addStep(HOperationStep::StepBefore, OperateFill, s0, s1, o0, o1);
        QByteArray stream;
        saveSelCellsToStream(stream);
        const int w = s1.x() - s0.x() + 1;
        const int h = s1.y() - s0.y() + 1;
        // Each copy is a range load without the whole-sheet steps that
        // follow one (page layout, expression lists): they run once after the
        // last copy, so a fill stays linear in the cells it writes.
        const auto copyAt = [&](int x, int y, int columns, int rows) {
            const HCell last(x + columns - 1, y + rows - 1);
            sheet->removeCellData(x, y, last.x(), last.y(), true, true);
            HSheetLoader loader(this);
            loader.setPagesLaidOut(false);
            loader.loadFromStream(stream, x, y, last.x(), last.y(), false);
            sheet->offsetExpressionOfCells(HCell(x, y), last, x - s0.x(), y - s0.y());
        };
        if (n0.x() < s0.x()) {
            for (int x = n0.x(); x < s0.x(); x += w)
                copyAt(x, n0.y(), qMin(w, s0.x() - x), h);
        } else if (n1.x() > s1.x()) {
            for (int x = n0.x() + w; x <= n1.x(); x += w)
                copyAt(x, n0.y(), qMin(w, n1.x() - x + 1), h);
        } else if (n0.y() < s0.y()) {
            for (int y = n0.y(); y < s0.y(); y += h)
                copyAt(n0.x(), y, w, qMin(h, s0.y() - y));
        } else if (n1.y() > s1.y()) {
            for (int y = s0.y() + h; y <= n1.y(); y += h)
                copyAt(n0.x(), y, w, qMin(h, n1.y() - y + 1));
        }
        sheet->calcPageInfo(nullptr, nullptr);
        fillCurrSheetExpressSubCellList();
        sheet->addStep(HOperationStep::StepAfter, OperateFill, n0, n1, n0, n1);
    }
    sheet->setSelBeginEndCell_i(n0, n1, false);
    deleteDragFrame();
    sheet->calcShowCellsExpression();
}
