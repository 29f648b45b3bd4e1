#pragma once
// The selection of a sheet: the current range (its begin cell is the current
// cell) plus further ranges added with the control key. Drawn as a tinted
// fill of every range, an inverting rectangle around the current range and a
// fill handle at its bottom-right corner. The workbook's drag frame is a
// second instance with fill and handle switched off.
//
// Owns its pens and brush (each counted in the live-object counter).
#include <QColor>
#include <QList>
#include <QVector>

#include "spreadsheet/model/HSheetFrame.h"

class QBrush;
class QPen;

class HSheetSelFrame : public HSheetFrame
{
    Q_OBJECT

public:
    explicit HSheetSelFrame(HSheet *sheet);
    ~HSheetSelFrame() override;

    // The sheet normalises, clamps and widens the cells before calling this.
    void setSelBeginEndCell(const HCell &begin, const HCell &end);
    // Keeps the current range inside the sheet's column and row counts
    // (header included) after they shrank.
    void adjustSelFrame();
    // A new frame pen of the colour, same width and miter join.
    void setFrameColor(const QColor &color);
    int selColCount() const;
    int selRowCount() const;

    void addCellRange(const HCellRange &range);
    // The current range stays.
    void removeAllCellRanges();
    // The further ranges in the order added, then the current range last:
    // attribute commands apply a value range by range, so the current range
    // must win.
    HCellRanges getAllSelCellRanges() const;
    // One element: begin..end, or begin..begin when onlyBeginCell is set.
    HCellRanges getCurrSelCellRanges(bool onlyBeginCell) const;
    // Bounding range of the current range and every further range.
    HCellRange getMaxSelCellRange() const;

    // Draws nothing when the current range (its end widened to a merged
    // group) lies wholly outside the visible cells; clipped to the data area.
    void drawFrame(QPainter &painter, bool isFill, bool isOutline) override;
    void drawFill(QPainter &painter, const QRectF &rect) override;
    void drawRect(QPainter &painter, const QRectF &rect) override;
    // The fill handle, inverted over the frame's bottom-right corner.
    void drawCtrlPoint(QPainter &painter);
    void drawFormatBrush(QPainter &painter);

    // Cleared on the workbook's drag frame.
    bool m_isDrawFill = true;
    bool m_isDrawCtrlPoint = true;

private:
    QPen *m_framePen = nullptr;
    QPen *m_formatBrushPen = nullptr;
    QBrush *m_fillBrush = nullptr;
    QVector<qreal> m_dashPattern;
    QList<HCellRange> m_cellRanges;   // further ranges, current range excluded
};
