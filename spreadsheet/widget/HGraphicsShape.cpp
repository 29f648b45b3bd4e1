/*
 * Holds a rectangle's geometry, text and colours, lets its edges be dragged, and converts them to
 * and from JSON. boundingRect is built from position and size, the control points come from
 * boundingRect, and moveControlPoint changes those same four values, so the handles follow the
 * rectangle. Size changes go through setWidth and setHeight, which notify the scene first. Saving
 * leaves out several values that equal the defaults, so loading restores the same look only on an
 * item that still holds those defaults.
 */
#include "spreadsheet/widget/HGraphicsShape.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QtGlobal>

#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/widget/HGlobal.h"

using HJson::addString;
using HJson::member;
using HJson::readBool;
using HJson::readInt;
using HJson::readNumber;
using HJson::readString;
using rapidjson::StringRef;
using rapidjson::Value;

namespace {

constexpr int ShapeAlignHMask = 0x0F;
constexpr int ShapeAlignVMask = 0xF0;
// QFont::Bold is 75; weights from DemiBold (63) up are written as bold.
constexpr int BoldWeightAbove = 57;

} // namespace

HGraphicsShape::HGraphicsShape(double x, double y, double width, double height,
                               QGraphicsItem *parent)
    : HAbstractGraphicsShapeItem(parent)
    , m_width(width)
    , m_height(height)
{
    // The position members belong to the base class, so they cannot stand in the initialiser list.
    m_posX = x;
    m_posY = y;
}

HGraphicsShape::~HGraphicsShape() = default;

void HGraphicsShape::setAlignH(HStyle::HAlignFlag flag)
{
    // The flag is masked too, so it cannot touch the vertical bits. Bottom left is 33; setting
    // centre (4) keeps 32 and gives 36.
    m_aligns = HStyle::HAlignFlags(
        (int(m_aligns) & ~ShapeAlignHMask) | (int(flag) & ShapeAlignHMask));
}

HStyle::HAlignFlag HGraphicsShape::alignH() const
{
    return HStyle::HAlignFlag(int(m_aligns) & ShapeAlignHMask);
}

void HGraphicsShape::setAlignV(HStyle::HAlignFlag flag)
{
    m_aligns = HStyle::HAlignFlags((int(m_aligns) & ~ShapeAlignVMask) | int(flag));
}

HStyle::HAlignFlag HGraphicsShape::alignV() const
{
    return HStyle::HAlignFlag(int(m_aligns) & ShapeAlignVMask);
}

void HGraphicsShape::setWidth(double width)
{
    // Must come before the change: the scene indexes and repaints items by boundingRect, which
    // reads m_width, and would otherwise keep working with the old area.
    prepareGeometryChange();
    m_width = width;
}

void HGraphicsShape::setHeight(double height)
{
    prepareGeometryChange();
    m_height = height;
}

void HGraphicsShape::setBorderWidth(int width)
{
    // Out-of-range widths are clamped, not refused: 5 is stored as 2 and -1 as 0.
    if (width != m_borderWidth)
        m_borderWidth = qBound(0, width, 2);
}

void HGraphicsShape::adjustLocation()
{
    if (m_width < 0)
        setWidth(0);
    if (m_height < 0)
        setHeight(0);
}

QRectF HGraphicsShape::boundingRect() const
{
    return QRectF(m_posX, m_posY, m_width, m_height);
}

QList<QPointF> HGraphicsShape::controlPointList() const
{
    const QRectF r = boundingRect();
    const double x = r.x();
    const double y = r.y();
    const double w = r.width();
    const double h = r.height();
    // The order is a contract: the scene passes a position in this list to moveControlPoint as the
    // index, so the switch there has to number the points the same way.
    return {QPointF(x, y),         QPointF(x + w / 2, y),     QPointF(x + w, y),
            QPointF(x + w, y + h / 2), QPointF(x + w, y + h),     QPointF(x + w / 2, y + h),
            QPointF(x, y + h),         QPointF(x, y + h / 2)};
}

void HGraphicsShape::drawControlPoints(QPainter &painter)
{
    const double side = 6 * g_logicalDpi;
    // The pen and brush set here must not leak into what the caller draws next.
    painter.save();
    painter.setPen(QPen(Qt::black));
    painter.setBrush(QBrush(Qt::white));
    for (const QPointF &p : controlPointList())
        painter.drawRect(QRectF(p.x() - side / 2, p.y() - side / 2, side, side));
    painter.restore();
}

void HGraphicsShape::moveControlPoint(int index, double dx, double dy)
{
    double x = m_posX;
    double y = m_posY;
    double w = m_width;
    double h = m_height;
    switch (index) {
    // Dragging a left or top edge shifts the origin and takes the same amount off the size, so the
    // opposite edge stays put. With x 10, width 100 and dx 5, x becomes 15 and width 95; the right
    // edge remains at 110.
    case 0:
        x += dx;
        y += dy;
        w -= dx;
        h -= dy;
        break;
    case 1:
        y += dy;
        h -= dy;
        break;
    case 2:
        w += dx;
        y += dy;
        h -= dy;
        break;
    case 3:
        w += dx;
        break;
    case 4:
        w += dx;
        h += dy;
        break;
    case 5:
        h += dy;
        break;
    case 6:
        x += dx;
        w -= dx;
        h += dy;
        break;
    case 7:
        x += dx;
        w -= dx;
        break;
    default:
        break;
    }
    setPosX(x);
    setPosY(y);
    setWidth(w);
    setHeight(h);
    // Runs last because a drag past the opposite edge leaves a negative size: width 20 less dx 30
    // is -10, which becomes 0.
    adjustLocation();
}

void HGraphicsShape::addFontKeys(Value &font, Allocator &allocator) const
{
    addString(font, HShapeKey::FontName, m_font.family(), allocator);
    addInt(font, HShapeKey::FontSize, m_font.pointSize(), allocator);
    // The exact weight is lost: 63 is written as bold and loads as QFont::Bold, while 57 itself
    // writes no key.
    if (m_font.weight() > BoldWeightAbove)
        addBool(font, HShapeKey::FontBold, true, allocator);
    if (m_font.style() != QFont::StyleNormal)
        addBool(font, HShapeKey::FontItalic, true, allocator);
    if (m_font.underline())
        addBool(font, HShapeKey::FontUnderline, true, allocator);
}

void HGraphicsShape::saveToJsonObj(Value &obj, Allocator &allocator)
{
    HAbstractGraphicsShapeItem::saveToJsonObj(obj, allocator);
    // The alignment travels only with a text; for an empty text it is not saved.
    if (!m_text.isEmpty()) {
        addString(obj, HShapeKey::Text, m_text, allocator);
        addInt(obj, HShapeKey::Align, int(m_aligns), allocator);
    }

    Value font(rapidjson::kObjectType);
    addFontKeys(font, allocator);
    // The cast makes opaque colours negative in the JSON: 0xFF000000 is written as -16777216.
    addInt(font, HShapeKey::FontColor, int(m_fontColor), allocator);
    // AddMember moves the value and leaves font null, so its keys have to be added before this.
    obj.AddMember(StringRef(HShapeKey::Font), font, allocator);

    addDouble(obj, HShapeKey::Width, m_width, allocator);
    addDouble(obj, HShapeKey::Height, m_height, allocator);
    if (m_borderWidth > 0) {
        addInt(obj, HShapeKey::BorderWidth, m_borderWidth, allocator);
        // This literal and the one for the background below must match the member initialisers in
        // the header, since a skipped colour is expected to be the default on loading. With no
        // border its colour is not written at all.
        if (m_borderColor != 0xFF000000)
            addInt(obj, HShapeKey::BorderColor, int(m_borderColor), allocator);
    }
    if (m_bkColor != 0xFFF0F0F0)
        addInt(obj, HShapeKey::BKColor, int(m_bkColor), allocator);
}

void HGraphicsShape::loadFromJsonObj(Value &obj)
{
    HAbstractGraphicsShapeItem::loadFromJsonObj(obj);
    readString(obj, HShapeKey::Text, &m_text);
    int align = 0;
    if (readInt(obj, HShapeKey::Align, &align))
        m_aligns = HStyle::HAlignFlags(align);

    // A font needs both its family and its size; without them the item
    // keeps its font and colour.
    const Value *fontObj = member(obj, HShapeKey::Font);
    QString family;
    int pointSize = 0;
    if (fontObj && readString(*fontObj, HShapeKey::FontName, &family)
        && readInt(*fontObj, HShapeKey::FontSize, &pointSize)) {
        // Starts from a new font instead of m_font, so a flag missing from the JSON does not
        // inherit the item's earlier bold, italic or underline.
        HFont font;
        font.setFamily(family);
        // Sizes from the JSON are clamped, so 0 or a negative number becomes 1.
        font.setPointSize(qBound(1, pointSize, HSheetModelJson::MaxPointSize));
        bool b = false;
        if (readBool(*fontObj, HShapeKey::FontBold, &b))
            font.setWeight(b ? QFont::Bold : QFont::Normal);
        if (readBool(*fontObj, HShapeKey::FontItalic, &b))
            font.setItalic(b);
        if (readBool(*fontObj, HShapeKey::FontUnderline, &b))
            font.setUnderline(b);
        m_font = font;
        HJson::readWord(*fontObj, HShapeKey::FontColor, &m_fontColor);
    }

    // Sizes are never negative: drawing and the control points assume it.
    double v = 0;
    if (readNumber(obj, HShapeKey::Width, &v))
        setWidth(qBound(0.0, v, MaxCoordinate));
    if (readNumber(obj, HShapeKey::Height, &v))
        setHeight(qBound(0.0, v, MaxCoordinate));
    int borderWidth = 0;
    // The setter applies the 0 to 2 limit to the loaded number as well, so 7 becomes 2.
    if (readInt(obj, HShapeKey::BorderWidth, &borderWidth))
        setBorderWidth(borderWidth);
    HJson::readWord(obj, HShapeKey::BorderColor, &m_borderColor);
    HJson::readWord(obj, HShapeKey::BKColor, &m_bkColor);
}
