/*
 * Keeps an owning list of properties and gives it value semantics on top of a QList of plain
 * pointers. Copying goes through appendClones(), moving hands the pointers over, and every path
 * that drops a property deletes it and gives back its count. Saving nests one record per property
 * inside the record of the list, and loading unpacks them in the same order.
 */
#include "tabulex/template/HCondPropertys.h"

#include <QByteArray>
#include <QIODevice>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/template/HCondPropertyIo_p.h"

using namespace HCondIo;

// The base starts empty on purpose: copying the QList would copy the pointers, and both lists
// would then delete the same properties.
HCondPropertys::HCondPropertys(const HCondPropertys &other)
    : QList<HCondProperty *>()
{
    appendClones(other);
}

// The counts stay as they are, since the properties only change owner.
HCondPropertys::HCondPropertys(HCondPropertys &&other) noexcept
    : QList<HCondProperty *>(std::move(other))
{
}

HCondPropertys &HCondPropertys::operator=(const HCondPropertys &other)
{
    // Without this test, assigning a list to itself would delete the properties before they could
    // be cloned.
    if (&other != this) {
        clear();
        appendClones(other);
    }
    return *this;
}

HCondPropertys &HCondPropertys::operator=(HCondPropertys &&other) noexcept
{
    if (&other != this) {
        // Clearing first means the swap hands an empty list to the source, and the old properties
        // are gone at once rather than when the source dies.
        clear();
        swap(other);
    }
    return *this;
}

HCondPropertys::~HCondPropertys()
{
    clear();
}

void HCondPropertys::appendClones(const HCondPropertys &other)
{
    reserve(size() + other.size());
    // Each clone arrives already counted, so no addMallocCount belongs here.
    for (HCondProperty *property : other)
        append(property->clone());
}

void HCondPropertys::clear()
{
    for (HCondProperty *property : qAsConst(*this)) {
        delete property;
        minusMallocCount();
    }
    QList<HCondProperty *>::clear();
}

HCondPropertys *HCondPropertys::clone()
{
    auto *copy = new HCondPropertys(*this);
    // The copy constructor has counted the properties; this counts the list object itself, which
    // clear() does not give back.
    addMallocCount();
    return copy;
}

// ---- Binary stream ----

void HCondPropertys::saveToStream(QDataStream &stream)
{
    QByteArray bytes;
    {
        QDataStream s(&bytes, QIODevice::WriteOnly);
        s << qint32(size());
        for (HCondProperty *property : qAsConst(*this))
            property->saveToStream(s);
    }
    stream << bytes;
}

void HCondPropertys::loadFromStream(QDataStream &stream)
{
    QByteArray bytes;
    stream >> bytes;
    if (stream.status() != QDataStream::Ok)
        return;
    QDataStream s(bytes);
    const qint32 count = readInt32(s);
    // A property record is a byte array of four bytes at least: the loop
    // ends with the data whatever the count claims.
    for (qint32 i = 0; i < count && !s.atEnd(); ++i) {
        auto *property = new HCondProperty;
        addMallocCount();
        property->loadFromStream(s);
        // Fails only when the property's own byte array is cut short. Bad items inside a complete
        // array end that property early but leave this stream at the start of the next record, so
        // the properties after it still load.
        if (s.status() != QDataStream::Ok) {
            delete property;
            minusMallocCount();
            break;
        }
        append(property);
    }
}

// ---- JSON ----

void HCondPropertys::saveToJsonData(rapidjson::Value &value, Allocator &allocator)
{
    if (!value.IsObject())
        return;
    rapidjson::Value array(rapidjson::kArrayType);
    array.Reserve(rapidjson::SizeType(size()), allocator);
    for (HCondProperty *property : qAsConst(*this)) {
        rapidjson::Value object(rapidjson::kObjectType);
        property->saveToJsonData(object, allocator);
        array.PushBack(object, allocator);
    }
    value.AddMember(rapidjson::StringRef(Key::CondPropertys), array, allocator);
}

void HCondPropertys::loadFromJsonData(const rapidjson::Value &value)
{
    const rapidjson::Value *array = HJson::member(value, Key::CondPropertys);
    if (!array || !array->IsArray())
        return;
    for (const rapidjson::Value &element : array->GetArray()) {
        if (!element.IsObject())
            continue;
        auto *property = new HCondProperty;
        addMallocCount();
        // A refused property may not stay in the list, and its count goes with it.
        if (!property->loadFromJsonData(element)) {
            delete property;
            minusMallocCount();
            continue;
        }
        append(property);
    }
}
