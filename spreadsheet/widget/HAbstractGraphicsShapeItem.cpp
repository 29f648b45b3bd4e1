/*
 * Keeps what the shapes share, such as position, name, ID, type and visibility, and moves it to
 * and from JSON. Derived items extend saveToJsonObj() and loadFromJsonObj() with their own keys.
 * Loading sends positions through setPosX() and setPosY(), so that the scene's index stays in
 * step. addDouble() appends without looking for an existing key, so a caller that replaces a value
 * calls removeMember() first.
 */
#include "spreadsheet/widget/HAbstractGraphicsShapeItem.h"

#include <QtGlobal>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"

using HJson::addString;
using HJson::readBool;
using HJson::readInt;
using HJson::readNumber;
using HJson::readString;
using rapidjson::StringRef;
using rapidjson::Value;

HAbstractGraphicsShapeItem::HAbstractGraphicsShapeItem(QGraphicsItem *parent)
    : QAbstractGraphicsShapeItem(parent)
{
    addMallocCount();
    // ItemIgnoresTransformations keeps the shape at its own size when the view is zoomed.
    setFlags(ItemIgnoresTransformations | ItemIsSelectable | ItemIsMovable);
    setAcceptedMouseButtons(Qt::LeftButton);
}

HAbstractGraphicsShapeItem::~HAbstractGraphicsShapeItem()
{
    minusMallocCount();
}

void HAbstractGraphicsShapeItem::setPosX(double x)
{
    // The bounding rectangle follows the position: the scene's index must
    // hear of it before, or hit-tests would find the item where it was.
    prepareGeometryChange();
    m_posX = x;
}

void HAbstractGraphicsShapeItem::setPosY(double y)
{
    prepareGeometryChange();
    m_posY = y;
}

int HAbstractGraphicsShapeItem::selControlPointIndex(double, double) const
{
    return -1;
}

QList<QPointF> HAbstractGraphicsShapeItem::controlPointList() const
{
    return {};
}

void HAbstractGraphicsShapeItem::saveToJsonObj(Value &obj, Allocator &allocator)
{
    addString(obj, HShapeKey::Name, m_name, allocator);
    addString(obj, HShapeKey::ID, m_id, allocator);
    addInt(obj, HShapeKey::Type, m_shapeType, allocator);
    addDouble(obj, HShapeKey::X, m_posX, allocator);
    addDouble(obj, HShapeKey::Y, m_posY, allocator);
    // Only false is written; a missing key leaves a new item at its default, true.
    if (!m_isVisible)
        addBool(obj, HShapeKey::Visible, false, allocator);
    if (!m_visExprStr.isEmpty())
        addString(obj, HShapeKey::VisExprStr, m_visExprStr, allocator);
}

void HAbstractGraphicsShapeItem::loadFromJsonObj(Value &obj)
{
    readString(obj, HShapeKey::Name, &m_name);
    readString(obj, HShapeKey::ID, &m_id);
    readInt(obj, HShapeKey::Type, &m_shapeType);
    double v = 0;
    // v is used only after a successful read, so a missing X keeps the old position; a value of
    // 3e9 is cut to 1e8.
    if (readNumber(obj, HShapeKey::X, &v))
        setPosX(boundCoordinate(v));
    if (readNumber(obj, HShapeKey::Y, &v))
        setPosY(boundCoordinate(v));
    readBool(obj, HShapeKey::Visible, &m_isVisible);
    readString(obj, HShapeKey::VisExprStr, &m_visExprStr);
}

// ---- JSON helpers ----

double HAbstractGraphicsShapeItem::boundCoordinate(double v)
{
    return qBound(-MaxCoordinate, v, MaxCoordinate);
}

void HAbstractGraphicsShapeItem::addInt(Value &obj, const char *key, int value,
                                        Allocator &allocator)
{
    HJson::addInt(obj, key, value, allocator);
}

void HAbstractGraphicsShapeItem::addBool(Value &obj, const char *key, bool value,
                                         Allocator &allocator)
{
    HJson::addBool(obj, key, value, allocator);
}

void HAbstractGraphicsShapeItem::addDouble(Value &obj, const char *key, double value,
                                           Allocator &allocator)
{
    obj.AddMember(StringRef(key), Value(value), allocator);
}

void HAbstractGraphicsShapeItem::removeMember(Value &obj, const char *key)
{
    // FindMember() asserts on a value that is no object, so that case ends here.
    if (!obj.IsObject())
        return;
    // EraseMember, unlike RemoveMember, keeps the order of the other members.
    auto it = obj.FindMember(key);
    // Erasing shifts the later members down and can leave iterators stale, so the search starts
    // over each time; with two X members the loop runs twice and stops.
    while (it != obj.MemberEnd()) {
        obj.EraseMember(it);
        it = obj.FindMember(key);
    }
}
