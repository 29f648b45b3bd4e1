/*
 * Copies and compares write-back descriptions and converts lists of them to and from JSON. Loading
 * runs from the list through readInfo to readItem, and each level hands back only complete
 * objects, so a bad element costs just itself. Saving walks the same two levels and writes the
 * members that loading requires, under the same keys. Field types pass through a small set of
 * names in both directions, so a type can come back as a different one of the same family.
 */
#include "tabulex/template/HUploadSqlInfo.h"

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"
#include "tabulex/template/HDescriptorKeys_p.h"

using HJson::Allocator;

// ---- HUploadItem ----

HUploadItem::HUploadItem(const HUploadItem &other)
    : QObject()
    , m_isMainKey(other.m_isMainKey)
    , m_fieldName(other.m_fieldName)
    , m_fieldType(other.m_fieldType)
    , m_fieldCellX(other.m_fieldCellX)
    , m_fieldCellY(other.m_fieldCellY)
{
}

// Assigns the fields only. QObject itself can't be assigned, so the target keeps its own parent
// and connections.
HUploadItem &HUploadItem::operator=(const HUploadItem &other)
{
    m_isMainKey = other.m_isMainKey;
    m_fieldName = other.m_fieldName;
    m_fieldType = other.m_fieldType;
    m_fieldCellX = other.m_fieldCellX;
    m_fieldCellY = other.m_fieldCellY;
    return *this;
}

HUploadItem::~HUploadItem() = default;

// Compares the five fields; QObject state such as the parent or object name plays no part.
bool HUploadItem::operator==(const HUploadItem &other) const
{
    return m_isMainKey == other.m_isMainKey && m_fieldName == other.m_fieldName
        && m_fieldType == other.m_fieldType && m_fieldCellX == other.m_fieldCellX
        && m_fieldCellY == other.m_fieldCellY;
}

QString HUploadItem::fieldCellStr() const
{
    return itos_27(m_fieldCellX) + QString::number(m_fieldCellY);
}

// Related types share one name, so a written type may return changed: LongLong goes out as "Int"
// and is read as Int, Time goes out as "DateTime" and is read as DateTime.
QString HUploadItem::fieldTypeName(int type)
{
    switch (type) {
    case QVariant::Bool:
        return QStringLiteral("Bool");
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
        return QStringLiteral("Int");
    case QVariant::Double:
        return QStringLiteral("Double");
    case QVariant::ByteArray:
    case QVariant::BitArray:
        return QStringLiteral("Binary");
    case QVariant::Date:
        return QStringLiteral("Date");
    case QVariant::Time:
    case QVariant::DateTime:
        return QStringLiteral("DateTime");
    default:
        return QStringLiteral("String");
    }
}

// Searches the table from the top. "String" has no entry because the fallback after the loop
// already gives that type; a new name needs an entry here and a case in fieldTypeName.
QVariant::Type HUploadItem::fieldTypeFromName(const QString &name)
{
    static const struct {
        const char *name;
        QVariant::Type type;
    } names[] = {
        { "Int", QVariant::Int },
        { "Double", QVariant::Double },
        { "Bool", QVariant::Bool },
        { "Date", QVariant::Date },
        { "DateTime", QVariant::DateTime },
        { "Binary", QVariant::BitArray },
    };
    for (const auto &n : names) {
        if (name == QLatin1String(n.name))
            return n.type;
    }
    return QVariant::String;
}

// ---- HUploadSqlInfo ----

HUploadSqlInfo::HUploadSqlInfo(const HUploadSqlInfo &other)
    : QObject()
    , m_connName(other.m_connName)
    , m_databaseType(other.m_databaseType)
    , m_tableName(other.m_tableName)
    , m_uploadInfoName(other.m_uploadInfoName)
    , m_isDefaultAddRow(other.m_isDefaultAddRow)
    , m_uploadItemList(other.m_uploadItemList)
{
}

// The item list is assigned as a value, so later changes to either description's list leave the
// other's alone.
HUploadSqlInfo &HUploadSqlInfo::operator=(const HUploadSqlInfo &other)
{
    m_connName = other.m_connName;
    m_databaseType = other.m_databaseType;
    m_tableName = other.m_tableName;
    m_uploadInfoName = other.m_uploadInfoName;
    m_isDefaultAddRow = other.m_isDefaultAddRow;
    m_uploadItemList = other.m_uploadItemList;
    return *this;
}

HUploadSqlInfo::~HUploadSqlInfo() = default;

bool HUploadSqlInfo::operator==(const HUploadSqlInfo &other) const
{
    return m_connName == other.m_connName && m_databaseType == other.m_databaseType
        && m_tableName == other.m_tableName && m_uploadInfoName == other.m_uploadInfoName
        && m_isDefaultAddRow == other.m_isDefaultAddRow
        && m_uploadItemList == other.m_uploadItemList;
}

// ---- JSON array ----

namespace {

// False when a required member is missing or of another type.
bool readItem(const rapidjson::Value &obj, HUploadItem *item)
{
    // Everything is read into locals first, so a failure on the last member still leaves the
    // caller's item untouched.
    bool mainKey = false;
    QString fieldName;
    QString typeName;
    int x = 0;
    int y = 0;
    if (!HJson::readBool(obj, Key::MainKey, &mainKey)
        || !HJson::readString(obj, Key::FieldName, &fieldName)
        || !HJson::readString(obj, Key::FieldType, &typeName)
        || !HJson::readInt(obj, Key::FieldCellX, &x) || !HJson::readInt(obj, Key::FieldCellY, &y))
        return false;
    item->setMainKey(mainKey);
    item->setFieldName(fieldName);
    item->setFieldType(HUploadItem::fieldTypeFromName(typeName));
    item->setFieldCellX(x);
    item->setFieldCellY(y);
    return true;
}

// Returns false, with info unchanged, unless the four strings and the item array are all present.
// An empty item array is accepted and gives a description without columns.
bool readInfo(const rapidjson::Value &obj, HUploadSqlInfo *info)
{
    QString connName;
    QString databaseType;
    QString tableName;
    QString infoName;
    const rapidjson::Value *items = HJson::member(obj, Key::UploadItems);
    if (!HJson::readString(obj, Key::ConnName, &connName)
        || !HJson::readString(obj, Key::DatabaseType, &databaseType)
        || !HJson::readString(obj, Key::TableName, &tableName)
        || !HJson::readString(obj, Key::UploadInfoName, &infoName) || !items || !items->IsArray())
        return false;
    info->setConnName(connName);
    info->setDatabaseType(databaseType);
    info->setTableName(tableName);
    info->setUploadInfoName(infoName);
    // Optional member: the result of the read is ignored, and the flag starts as false for
    // descriptions that lack it.
    bool defaultAddRow = false;
    HJson::readBool(obj, Key::DefaultAddRow, &defaultAddRow);
    info->setDefaultAddRow(defaultAddRow);

    // Rejected items leave no gap: if the second of three is incomplete, the third ends up at
    // index 1.
    QList<HUploadItem> list;
    for (const rapidjson::Value &element : items->GetArray()) {
        HUploadItem item;
        if (readItem(element, &item))
            list.append(item);
    }
    // Replaces the whole list through the non-const accessor, so items already held by info don't
    // survive.
    info->uploadItemList() = list;
    return true;
}

} // namespace

void HUploadInfoList::loadFromJsonData(const rapidjson::Value &array)
{
    // Cleared before the type check, so old content is gone even when the value is no array.
    clear();
    // GetArray() asserts on any other JSON type, so this test has to come first.
    if (!array.IsArray())
        return;
    for (const rapidjson::Value &element : array.GetArray()) {
        HUploadSqlInfo info;
        if (readInfo(element, &info))
            append(info);
    }
}

// The new values take their memory from the allocator, so it must live as long as the array and
// should be the one its document uses.
void HUploadInfoList::saveToJsonData(rapidjson::Value &array, Allocator &allocator) const
{
    if (!array.IsArray())
        array.SetArray();
    for (const HUploadSqlInfo &info : *this) {
        rapidjson::Value obj(rapidjson::kObjectType);
        HJson::addString(obj, Key::ConnName, info.connName(), allocator);
        HJson::addString(obj, Key::DatabaseType, info.databaseType(), allocator);
        HJson::addString(obj, Key::TableName, info.tableName(), allocator);
        HJson::addString(obj, Key::UploadInfoName, info.uploadInfoName(), allocator);
        HJson::addBool(obj, Key::DefaultAddRow, info.isDefaultAddRow(), allocator);
        rapidjson::Value items(rapidjson::kArrayType);
        for (const HUploadItem &item : info.uploadItemList()) {
            rapidjson::Value itemObj(rapidjson::kObjectType);
            HJson::addBool(itemObj, Key::MainKey, item.isMainKey(), allocator);
            HJson::addString(itemObj, Key::FieldName, item.fieldName(), allocator);
            HJson::addString(
                itemObj, Key::FieldType, HUploadItem::fieldTypeName(item.fieldType()), allocator);
            HJson::addInt(itemObj, Key::FieldCellX, item.fieldCellX(), allocator);
            HJson::addInt(itemObj, Key::FieldCellY, item.fieldCellY(), allocator);
            // PushBack moves itemObj and leaves it null, so its members must all be added before
            // this.
            items.PushBack(itemObj, allocator);
        }
        // StringRef stores the key's pointer without copying the text, so the key must outlive the
        // JSON value. The items array is moved into obj here, and obj into the result on the next
        // line, so this order matters.
        obj.AddMember(rapidjson::StringRef(Key::UploadItems), items, allocator);
        array.PushBack(obj, allocator);
    }
}
