#pragma once
// A rectangle of cells, begin cell to end cell, that a sheet draws over its
// cells: the selection, the format painter's source range and the workbook's
// drag frame derive from it. Created without a QObject parent; whoever creates
// a frame deletes it. The sheet is not owned. GUI thread only.
//
// Rectangles are in the sheet's view coordinates (device pixels) and come from
// the exact single-cell rectangles, so they are right also outside the view.
#include <QObject>
#include <QRectF>

#include "spreadsheet/model/HCell.h"

class HSheet;
class QPainter;

class HSheetFrame : public QObject
{
    Q_OBJECT

public:
    explicit HSheetFrame(HSheet *sheet);
    ~HSheetFrame() override;

    // No signal and no clamping: callers keep the cells inside the sheet.
    void setBeginCell(const HCell &cell) { m_beginCell = cell; }
    void setEndCell(const HCell &cell) { m_endCell = cell; }
    HCell &beginCell() { return m_beginCell; }
    HCell &endCell() { return m_endCell; }

    // The fill, then the outline, of begin..end, each when asked for.
    virtual void drawFrame(QPainter &painter, bool isFill, bool isOutline);
    // The fill of another range (the selection's further ranges).
    virtual void drawCellRangeFrame(QPainter &painter, const HCellRange &range);
    virtual void drawFill(QPainter &painter, const QRectF &rect) = 0;
    virtual void drawRect(QPainter &painter, const QRectF &rect) = 0;

protected:
    // From the top-left of the begin cell to the bottom-right of the end cell.
    QRectF cellRangeRect(const HCell &begin, const HCell &end) const;

    HSheet *m_sheet = nullptr;
    HCell m_beginCell {1, 1};
    HCell m_endCell {1, 1};
};
