#include "spreadsheet/widget/HAbstractGraphicsShapeItem.h"

#include <QtGlobal>

#include <rapidjson/document.h>

#include "spreadsheet/model/HCommon.h"

using rapidjson::StringRef;
using rapidjson::Value;

HAbstractGraphicsShapeItem::HAbstractGraphicsShapeItem(QGraphicsItem *parent)
    : QAbstractGraphicsShapeItem(parent)
{
    addMallocCount();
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
    if (readNumber(obj, HShapeKey::X, &v))
        setPosX(boundCoordinate(v));
    if (readNumber(obj, HShapeKey::Y, &v))
        setPosY(boundCoordinate(v));
    readBool(obj, HShapeKey::Visible, &m_isVisible);
    readString(obj, HShapeKey::VisExprStr, &m_visExprStr);
}

// ---- JSON helpers ----

const Value *HAbstractGraphicsShapeItem::member(const Value &obj, const char *key)
{
    if (!obj.IsObject())
        return nullptr;
    const auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

bool HAbstractGraphicsShapeItem::readString(const Value &obj, const char *key, QString *out)
{
    const Value *v = member(obj, key);
    if (!v || !v->IsString())
        return false;
    *out = QString::fromUtf8(v->GetString(), int(v->GetStringLength()));
    return true;
}

bool HAbstractGraphicsShapeItem::readInt(const Value &obj, const char *key, int *out)
{
    const Value *v = member(obj, key);
    if (!v || !v->IsInt())
        return false;
    *out = v->GetInt();
    return true;
}

bool HAbstractGraphicsShapeItem::readBool(const Value &obj, const char *key, bool *out)
{
    const Value *v = member(obj, key);
    if (!v || !v->IsBool())
        return false;
    *out = v->GetBool();
    return true;
}

bool HAbstractGraphicsShapeItem::readNumber(const Value &obj, const char *key, double *out)
{
    const Value *v = member(obj, key);
    if (!v || !v->IsNumber())
        return false;
    *out = v->GetDouble();
    return true;
}

bool HAbstractGraphicsShapeItem::readColor(const Value &obj, const char *key, unsigned int *out)
{
    const Value *v = member(obj, key);
    if (!v || !(v->IsInt() || v->IsUint()))
        return false;
    *out = v->IsInt() ? static_cast<unsigned int>(v->GetInt()) : v->GetUint();
    return true;
}

double HAbstractGraphicsShapeItem::boundCoordinate(double v)
{
    return qBound(-MaxCoordinate, v, MaxCoordinate);
}

void HAbstractGraphicsShapeItem::addString(Value &obj, const char *key, const QString &value,
                                           Allocator &allocator)
{
    const QByteArray utf8 = value.toUtf8();
    obj.AddMember(StringRef(key),
                  Value(utf8.constData(), rapidjson::SizeType(utf8.size()), allocator),
                  allocator);
}

void HAbstractGraphicsShapeItem::addInt(Value &obj, const char *key, int value,
                                        Allocator &allocator)
{
    obj.AddMember(StringRef(key), Value(value), allocator);
}

void HAbstractGraphicsShapeItem::addBool(Value &obj, const char *key, bool value,
                                         Allocator &allocator)
{
    obj.AddMember(StringRef(key), Value(value), allocator);
}

void HAbstractGraphicsShapeItem::addDouble(Value &obj, const char *key, double value,
                                           Allocator &allocator)
{
    obj.AddMember(StringRef(key), Value(value), allocator);
}

void HAbstractGraphicsShapeItem::removeMember(Value &obj, const char *key)
{
    if (!obj.IsObject())
        return;
    // EraseMember, unlike RemoveMember, keeps the order of the other members.
    auto it = obj.FindMember(key);
    while (it != obj.MemberEnd()) {
        obj.EraseMember(it);
        it = obj.FindMember(key);
    }
}
