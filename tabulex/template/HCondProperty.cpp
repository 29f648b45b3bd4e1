/*
 * Holds the items of one condition and passes each job on to them: applying to a sheet or an
 * expander, copying, saving and loading. The concrete kind matters only when an item is made;
 * after that the list works through the virtual calls of the item class. An item is counted once
 * with addMallocCount when it is made, here for the add calls and inside create() or the item's
 * clone() otherwise, and the count is given back when it is deleted. The condition text is only
 * stored and carried: applying the items does not test it, so the caller decides first whether it
 * holds.
 */
#include "tabulex/template/HCondProperty.h"

#include <QByteArray>
#include <QIODevice>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/template/HCondPropertyIo_p.h"

using namespace HCondIo;

// QList's own destructor frees only the pointers, so the items have to be deleted here first.
HCondProperty::~HCondProperty()
{
    clear();
}

void HCondProperty::setName(const QString &name)
{
    if (name != m_name)
        m_name = name;
}

void HCondProperty::setCondStr(const QString &condStr)
{
    if (condStr != m_condStr)
        m_condStr = condStr;
}

// For items made with a plain new. Items from create() or an item's clone() are counted already
// and go through append() directly; sent through here they would be counted twice.
void HCondProperty::appendCounted(HCondProperyItem *item)
{
    addMallocCount();
    append(item);
}

// ---- Add operations ----

void HCondProperty::addCondProperty_RowHeight(int height)
{
    auto *item = new HCondProperty_RowHeight;
    item->setNewRowHeight(height);
    appendCounted(item);
}

void HCondProperty::addCondProperty_ColWidth(int width)
{
    auto *item = new HCondProperty_ColWidth;
    item->setNewColWidth(width);
    appendCounted(item);
}

void HCondProperty::addCondProperty_Font(const HFont &font, const QColor &color)
{
    auto *item = new HCondProperty_Font;
    item->setNewFont(font);
    item->setNewFontColor(color);
    appendCounted(item);
}

void HCondProperty::addCondProperty_BKColor(HStyle::HCondPropertyBKColorType type,
                                            const QColor &color)
{
    auto *item = new HCondProperty_BKColor;
    item->setBKColorType(type);
    item->setNewBKColor(color);
    appendCounted(item);
}

void HCondProperty::addCondProperty_Frame(HStyle::HLineWidthType width, const QColor &color)
{
    auto *item = new HCondProperty_Frame;
    item->setNewFrameWidth(width);
    item->setNewFrameColor(color);
    appendCounted(item);
}

void HCondProperty::addCondProperty_AddStr(const QString &first, const QString &second,
                                           const QString &cell)
{
    auto *item = new HCondProperty_AddStr;
    item->setFirstStr(first);
    item->setSecondStr(second);
    item->setCellStr(cell);
    appendCounted(item);
}

// ---- Owning list ----

void HCondProperty::clear()
{
    for (HCondProperyItem *item : qAsConst(*this)) {
        delete item;
        minusMallocCount();
    }
    // Named with its class, since a plain clear() would call this method again.
    QList<HCondProperyItem *>::clear();
}

void HCondProperty::changeCellProperty(HSheet *sheet, const HCell &cell)
{
    for (HCondProperyItem *item : qAsConst(*this))
        item->changeCellProperty(sheet, cell);
}

void HCondProperty::changeCellProperty(HDBCellExpander *expander)
{
    for (HCondProperyItem *item : qAsConst(*this))
        item->changeCellProperty(expander);
}

HCondProperty *HCondProperty::clone()
{
    auto *copy = new HCondProperty;
    // Counts the property object itself; the item clones bring their own counts. The destructor
    // gives back only the item counts, so whoever deletes the copy also calls minusMallocCount, as
    // HCondPropertys::clear() does.
    addMallocCount();
    copy->m_name = m_name;
    copy->m_condStr = m_condStr;
    copy->reserve(size());
    for (HCondProperyItem *item : qAsConst(*this)) {
        // The base item's clone() gives null. Such an item is left out, because the loops here
        // call through every pointer without a check.
        if (HCondProperyItem *itemCopy = item->clone())
            copy->append(itemCopy);
    }
    return copy;
}

// ---- Binary stream ----

void HCondProperty::saveToStream(QDataStream &stream)
{
    // The record is built in its own byte array, so the outer stream writes its length in front
    // and a reader can take it whole. The inner stream keeps Qt's default version whatever the
    // outer one is set to, and loadFromStream does the same.
    QByteArray bytes;
    {
        QDataStream s(&bytes, QIODevice::WriteOnly);
        s << m_name << m_condStr << qint32(size());
        for (HCondProperyItem *item : qAsConst(*this))
            item->saveToStream(s);
    }
    stream << bytes;
}

void HCondProperty::loadFromStream(QDataStream &stream)
{
    QByteArray bytes;
    stream >> bytes;
    if (stream.status() != QDataStream::Ok)
        return;
    QDataStream s(bytes);
    setName(readText(s));
    setCondStr(readText(s));
    const qint32 count = readInt32(s);
    // Every item takes two bytes at least, so the loop ends with the data
    // whatever the count claims.
    for (qint32 i = 0; i < count && !s.atEnd(); ++i) {
        HCondProperyItem *item = HCondProperyItem::create(readInt16(s));
        if (!item)
            break;
        item->loadFromStream(s);
        // create() has already counted the item, so dropping it takes the delete and the count
        // together. With a count of 3 and data that ends inside the second item, one item is
        // added.
        if (s.status() != QDataStream::Ok) {
            delete item;
            minusMallocCount();
            break;
        }
        append(item);
    }
}

// ---- JSON ----

void HCondProperty::saveToJsonData(rapidjson::Value &value, Allocator &allocator)
{
    if (!value.IsObject())
        return;
    HJson::addString(value, Key::Name, m_name, allocator);
    HJson::addString(value, Key::CondStr, m_condStr, allocator);
    rapidjson::Value items(rapidjson::kArrayType);
    items.Reserve(rapidjson::SizeType(size()), allocator);
    for (HCondProperyItem *item : qAsConst(*this)) {
        rapidjson::Value object(rapidjson::kObjectType);
        item->saveToJsonData(object, allocator);
        // PushBack moves the value and leaves the source null, which is why each item gets a new
        // object.
        items.PushBack(object, allocator);
    }
    value.AddMember(rapidjson::StringRef(Key::Items), items, allocator);
}

bool HCondProperty::loadFromJsonData(const rapidjson::Value &value)
{
    // Read into locals, so a false return leaves the name and condition as they were.
    QString name;
    QString condStr;
    const rapidjson::Value *items = HJson::member(value, Key::Items);
    if (!HJson::readString(value, Key::Name, &name) || !HJson::readString(value, Key::CondStr, &condStr)
        || !items || !items->IsArray())
        return false;
    setName(name);
    setCondStr(condStr);
    for (const rapidjson::Value &element : items->GetArray()) {
        int type = 0;
        if (!HJson::readInt(element, Key::CondPropertyType, &type))
            continue;
        HCondProperyItem *item = HCondProperyItem::create(type);
        if (!item)
            continue;
        // JSON elements have clear bounds, so a bad one is skipped and the next is read, where the
        // stream loader has to stop.
        if (!item->loadFromJsonData(element)) {
            delete item;
            minusMallocCount();
            continue;
        }
        append(item);
    }
    return true;
}
