/*
 * Outlines a cell range with a dashed blue line and leaves its inside unpainted. Pen width and
 * dashes follow g_logicalDpi, and one pen serves the frame's whole life because it carries the
 * dash position between paints.
 */
#include "spreadsheet/model/HFormatBrushFrame.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"

HFormatBrushFrame::HFormatBrushFrame(HSheet *sheet, const HCell &begin, const HCell &end)
    : HSheetFrame(sheet)
{
    m_beginCell = begin;
    m_endCell = end;
    const qreal d = g_logicalDpi;
    m_dashPattern << 2 * d << 2 * d << d << 2 * d;
    m_pen = new QPen(QColor(0, 0, 255, 255), int(2 * g_logicalDpi));
    addMallocCount();
}

HFormatBrushFrame::~HFormatBrushFrame()
{
    delete m_pen;
    minusMallocCount();
}

void HFormatBrushFrame::drawFrame(QPainter &painter, bool isFill, bool isOutline)
{
    HSheetFrame::drawFrame(painter, isFill, isOutline);
}

void HFormatBrushFrame::drawFill(QPainter &painter, const QRectF &rect)
{
    Q_UNUSED(painter)
    Q_UNUSED(rect)
}

void HFormatBrushFrame::drawRect(QPainter &painter, const QRectF &rect)
{
    m_pen->setDashPattern(m_dashPattern);
    // The offset counts in pen widths; advancing it on every call makes the dashes march as the
    // frame is repainted.
    m_pen->setDashOffset(m_pen->dashOffset() + 1.0);
    painter.setPen(*m_pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRects(&rect, 1);
}
