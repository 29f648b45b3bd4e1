#pragma once
// The conditional properties of one cell, in order. Owns its properties;
// clear() and the destructor delete them (one minusMallocCount each). A
// value type: copies are deep (every property cloned), so a map that holds
// lists by value copies properties whenever it copies a list; a move hands
// the properties over and leaves the source empty.
#include <QList>

#include "tabulex/template/HCondProperty.h"

class HCondPropertys : public QList<HCondProperty *>
{
public:
    using Allocator = HCondProperyItem::Allocator;

    HCondPropertys() = default;
    HCondPropertys(const HCondPropertys &other);
    HCondPropertys(HCondPropertys &&other) noexcept;
    HCondPropertys &operator=(const HCondPropertys &other);
    HCondPropertys &operator=(HCondPropertys &&other) noexcept;
    virtual ~HCondPropertys();

    virtual void clear();
    // One byte array: qint32 property count, then each property's record.
    virtual void saveToStream(QDataStream &stream);
    // Appends the properties of one such byte array; the count never drives
    // the loop past the data.
    virtual void loadFromStream(QDataStream &stream);
    // Adds "CondPropertys" (an array, also when empty) to an object value.
    virtual void saveToJsonData(rapidjson::Value &value, Allocator &allocator);
    // Appends the properties of the object's "CondPropertys" array; a value
    // without such an array adds nothing, and an element that is no object
    // or no usable property is skipped.
    virtual void loadFromJsonData(const rapidjson::Value &value);
    // A new counted list of clones.
    virtual HCondPropertys *clone();

private:
    void appendClones(const HCondPropertys &other);
};
