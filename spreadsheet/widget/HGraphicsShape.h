#pragma once
// A rectangular shape with a text, a font, a border and a background colour.
// Its rectangle is (posX, posY, width, height) in scene coordinates; eight
// control points resize it, numbered clockwise from the top-left corner:
// 0 top-left, 1 top middle, 2 top-right, 3 right middle, 4 bottom-right,
// 5 bottom middle, 6 bottom-left, 7 left middle. Colours are 0xAARRGGBB.
#include <QRectF>
#include <QString>

#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/widget/HAbstractGraphicsShapeItem.h"

class HGraphicsShape : public HAbstractGraphicsShapeItem
{
public:
    HGraphicsShape(double x, double y, double width, double height,
                   QGraphicsItem *parent = nullptr);
    ~HGraphicsShape() override;

    void setText(const QString &text) { m_text = text; }
    const QString &text() const { return m_text; }
    // Horizontal part in bits 0-3 (1 left, 2 right, 4 centre), vertical part
    // in bits 4-7 (16 top, 32 bottom, 64 centre).
    void setAligns(HStyle::HAlignFlags aligns) { m_aligns = aligns; }
    HStyle::HAlignFlags aligns() const { return m_aligns; }
    // Replaces bits 0-3.
    void setAlignH(HStyle::HAlignFlag flag);
    HStyle::HAlignFlag alignH() const;
    // Clears bits 4-7 and ors the flag in.
    void setAlignV(HStyle::HAlignFlag flag);
    HStyle::HAlignFlag alignV() const;
    void setFont(const HFont &font) { m_font = font; }
    const HFont &font() const { return m_font; }
    void setFontColor(unsigned int argb) { m_fontColor = argb; }
    unsigned int fontColor() const { return m_fontColor; }
    void setWidth(double width);
    double width() const { return m_width; }
    void setHeight(double height);
    double height() const { return m_height; }
    // Bound to 0..2.
    void setBorderWidth(int width);
    int borderWidth() const { return m_borderWidth; }
    void setBorderColor(unsigned int argb) { m_borderColor = argb; }
    unsigned int borderColor() const { return m_borderColor; }
    void setBKColor(unsigned int argb) { m_bkColor = argb; }
    unsigned int bkColor() const { return m_bkColor; }
    // A negative width or height becomes 0.
    void adjustLocation();

    QRectF boundingRect() const override;

    // ---- Virtual operations ----
    QList<QPointF> controlPointList() const override;
    // A square of 6 x g_logicalDpi pixels, black outline and white fill, on
    // every control point.
    void drawControlPoints(QPainter &painter) override;
    // Moves the edges the point stands on by (dx, dy); see the class comment
    // for the numbers. Other numbers change nothing.
    void moveControlPoint(int index, double dx, double dy) override;
    void saveToJsonObj(rapidjson::Value &obj, Allocator &allocator) override;
    void loadFromJsonObj(rapidjson::Value &obj) override;

protected:
    // The members of "Font" but its colour: "Name", "Size" and the flags
    // that are set.
    void addFontKeys(rapidjson::Value &font, Allocator &allocator) const;

    QString m_text;
    HStyle::HAlignFlags m_aligns;
    HFont m_font;
    unsigned int m_fontColor = 0xFF000000;
    double m_width = 0;
    double m_height = 0;
    int m_borderWidth = 0;
    unsigned int m_borderColor = 0xFF000000;
    unsigned int m_bkColor = 0xFFF0F0F0;
};
