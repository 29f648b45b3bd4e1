#pragma once
// The dashed blue rectangle around the format painter's source range (and,
// in the report library, around a cell being picked as a parent cell). Never
// filled; each repaint moves its dashes one step along the rectangle.
// Owns its pen (counted in the live-object counter).
#include <QVector>

#include "spreadsheet/model/HSheetFrame.h"

class QPen;

class HFormatBrushFrame : public HSheetFrame
{
    Q_OBJECT

public:
    HFormatBrushFrame(HSheet *sheet, const HCell &begin, const HCell &end);
    ~HFormatBrushFrame() override;

    void drawFrame(QPainter &painter, bool isFill, bool isOutline) override;
    void drawFill(QPainter &painter, const QRectF &rect) override;
    // Advances the dash offset by 1.0 on every call.
    void drawRect(QPainter &painter, const QRectF &rect) override;

private:
    QVector<qreal> m_dashPattern;
    QPen *m_pen = nullptr;
};
