/*
 * Copies and compares custom upload descriptions and converts a list of them to and from a JSON
 * array. Loading runs top down: the list hands each array element to readInfo, which hands each
 * nested item to readItem, and an element is appended only when its reader returns true. Saving
 * walks the same two levels and writes the same keys, so a key changed on one side must change on
 * the other. Both classes are QObjects copied by value, and their copies carry the data members
 * alone.
 */
#include "tabulex/template/HCustomUploadSqlInfo.h"

#include "spreadsheet/model/HJson_p.h"
#include "tabulex/template/HDescriptorKeys_p.h"

using HJson::Allocator;

// ---- HCustomUploadItem ----

HCustomUploadItem::HCustomUploadItem(const HCustomUploadItem &other)
    : QObject()
    , m_count(other.m_count)
    , m_sqlStr(other.m_sqlStr)
{
}

// Leaves the QObject base of the target as it is, since QObject itself cannot be assigned: parent,
// object name and connections stay.
HCustomUploadItem &HCustomUploadItem::operator=(const HCustomUploadItem &other)
{
    m_count = other.m_count;
    m_sqlStr = other.m_sqlStr;
    return *this;
}

HCustomUploadItem::~HCustomUploadItem() = default;

bool HCustomUploadItem::operator==(const HCustomUploadItem &other) const
{
    return m_count == other.m_count && m_sqlStr == other.m_sqlStr;
}

// ---- HCustomUploadSqlInfo ----

HCustomUploadSqlInfo::HCustomUploadSqlInfo(const HCustomUploadSqlInfo &other)
    : QObject()
    , m_connName(other.m_connName)
    , m_databaseType(other.m_databaseType)
    , m_tableName(other.m_tableName)
    , m_customUploadInfoName(other.m_customUploadInfoName)
    , m_customUploadItemList(other.m_customUploadItemList)
    , m_jsUploadStr(other.m_jsUploadStr)
{
}

HCustomUploadSqlInfo &HCustomUploadSqlInfo::operator=(const HCustomUploadSqlInfo &other)
{
    m_connName = other.m_connName;
    m_databaseType = other.m_databaseType;
    m_tableName = other.m_tableName;
    m_customUploadInfoName = other.m_customUploadInfoName;
    m_customUploadItemList = other.m_customUploadItemList;
    m_jsUploadStr = other.m_jsUploadStr;
    return *this;
}

HCustomUploadSqlInfo::~HCustomUploadSqlInfo() = default;

// The items are compared in list order, so the same statements in another order make two infos
// unequal.
bool HCustomUploadSqlInfo::operator==(const HCustomUploadSqlInfo &other) const
{
    return m_connName == other.m_connName && m_databaseType == other.m_databaseType
        && m_tableName == other.m_tableName
        && m_customUploadInfoName == other.m_customUploadInfoName
        && m_customUploadItemList == other.m_customUploadItemList
        && m_jsUploadStr == other.m_jsUploadStr;
}

// ---- JSON array ----

namespace {

// Reads into locals first, so a failed read leaves the item untouched.
bool readItem(const rapidjson::Value &obj, HCustomUploadItem *item)
{
    int count = 0;
    QString sql;
    if (!HJson::readInt(obj, Key::Count, &count) || !HJson::readString(obj, Key::SqlStr, &sql))
        return false;
    item->setCount(count);
    item->setSqlStr(sql);
    return true;
}

bool readInfo(const rapidjson::Value &obj, HCustomUploadSqlInfo *info)
{
    QString connName;
    QString databaseType;
    QString tableName;
    QString infoName;
    const rapidjson::Value *items = HJson::member(obj, Key::CustomUploadItems);
    // These four texts and the item array are required; they are checked before the first setter
    // runs, so a rejected entry leaves info unchanged.
    if (!HJson::readString(obj, Key::ConnName, &connName)
        || !HJson::readString(obj, Key::DatabaseType, &databaseType)
        || !HJson::readString(obj, Key::TableName, &tableName)
        || !HJson::readString(obj, Key::CustomUploadInfoName, &infoName) || !items
        || !items->IsArray())
        return false;
    info->setConnName(connName);
    info->setDatabaseType(databaseType);
    info->setTableName(tableName);
    info->setCustomUploadInfoName(infoName);
    QString script;
    // The script is optional: the result is ignored, and an entry is accepted without it.
    HJson::readString(obj, Key::JSUploadStr, &script);
    info->setJSUploadStr(script);

    QList<HCustomUploadItem> list;
    // A bad item is dropped without rejecting its info: if the second of three fails, the list
    // holds the first and third.
    for (const rapidjson::Value &element : items->GetArray()) {
        HCustomUploadItem item;
        if (readItem(element, &item))
            list.append(item);
    }
    info->customUploadItemList() = list;
    return true;
}

} // namespace

// Replaces the current content; because clearing comes first, a value that is no array leaves the
// list empty.
void HCustomUploadInfoList::loadFromJsonData(const rapidjson::Value &array)
{
    clear();
    if (!array.IsArray())
        return;
    for (const rapidjson::Value &element : array.GetArray()) {
        HCustomUploadSqlInfo info;
        if (readInfo(element, &info))
            append(info);
    }
}

void HCustomUploadInfoList::saveToJsonData(rapidjson::Value &array, Allocator &allocator) const
{
    // An existing array is kept and appended to; any other value is replaced by an empty array.
    if (!array.IsArray())
        array.SetArray();
    for (const HCustomUploadSqlInfo &info : *this) {
        rapidjson::Value obj(rapidjson::kObjectType);
        HJson::addString(obj, Key::ConnName, info.connName(), allocator);
        HJson::addString(obj, Key::DatabaseType, info.databaseType(), allocator);
        HJson::addString(obj, Key::TableName, info.tableName(), allocator);
        HJson::addString(obj, Key::CustomUploadInfoName, info.customUploadInfoName(), allocator);
        rapidjson::Value items(rapidjson::kArrayType);
        for (const HCustomUploadItem &item : info.customUploadItemList()) {
            rapidjson::Value itemObj(rapidjson::kObjectType);
            HJson::addInt(itemObj, Key::Count, item.count(), allocator);
            HJson::addString(itemObj, Key::SqlStr, item.sqlStr(), allocator);
            items.PushBack(itemObj, allocator);
        }
        // StringRef stores only a pointer to the key, which must outlive the JSON value. AddMember
        // moves items, leaving it null.
        obj.AddMember(rapidjson::StringRef(Key::CustomUploadItems), items, allocator);
        HJson::addString(obj, Key::JSUploadStr, info.jsUploadStr(), allocator);
        // PushBack moves obj out, so its members must all be added before this.
        array.PushBack(obj, allocator);
    }
}
