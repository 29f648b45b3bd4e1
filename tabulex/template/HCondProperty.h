#pragma once
// One named conditional property of a design cell: a condition text (an
// expression such as "&B3 % 2 == 1"; empty means always) and the ordered
// items applied when it holds. Owns its items: clear() and the destructor
// delete them, one minusMallocCount each. Not copyable; clone() copies deep.
#include <QList>
#include <QString>

#include "tabulex/template/HCondProperyItem.h"

class HCondProperty : public QList<HCondProperyItem *>
{
public:
    using Allocator = HCondProperyItem::Allocator;

    HCondProperty() = default;
    HCondProperty(const HCondProperty &) = delete;
    HCondProperty &operator=(const HCondProperty &) = delete;
    virtual ~HCondProperty();

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString condStr() const { return m_condStr; }
    void setCondStr(const QString &condStr);

    // ---- Add operations: a new counted item holding the values, appended ----
    void addCondProperty_RowHeight(int height);
    void addCondProperty_ColWidth(int width);
    void addCondProperty_Font(const HFont &font, const QColor &color);
    void addCondProperty_BKColor(HStyle::HCondPropertyBKColorType type, const QColor &color);
    void addCondProperty_Frame(HStyle::HLineWidthType width, const QColor &color);
    void addCondProperty_AddStr(const QString &first, const QString &second, const QString &cell);

    virtual void clear();
    // Every item in list order.
    virtual void changeCellProperty(HSheet *sheet, const HCell &cell);
    virtual void changeCellProperty(HDBCellExpander *expander);
    // One byte array: name, condition, qint32 item count, then each item's
    // type and fields.
    virtual void saveToStream(QDataStream &stream);
    // Appends the items of one such byte array. The count never drives the
    // loop past the data, and an item type outside 1 to 6 ends the items
    // there: the format carries no item length, so what follows it cannot be
    // told apart. An item cut short by the end of the data is dropped.
    virtual void loadFromStream(QDataStream &stream);
    // Fills an object value with "Name", "CondStr" and "Items".
    virtual void saveToJsonData(rapidjson::Value &value, Allocator &allocator);
    // False, reading nothing, unless "Name" and "CondStr" are strings and
    // "Items" an array. Items are appended; an element that is no object,
    // has no type from 1 to 6 or lacks a member its kind needs is skipped.
    virtual bool loadFromJsonData(const rapidjson::Value &value);
    // A new counted property with clones of the items.
    virtual HCondProperty *clone();

private:
    void appendCounted(HCondProperyItem *item);

    QString m_name;
    QString m_condStr;
};
