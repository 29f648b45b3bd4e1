#include "tabulex/template/HDataCheckInfo.h"

#include "spreadsheet/model/HJson_p.h"
#include "tabulex/template/HDescriptorKeys_p.h"

using HJson::Allocator;

// ---- HDataCheckItem ----

HDataCheckItem::HDataCheckItem(const HDataCheckItem &other)
    : QObject()
    , m_dataCheckExpr(other.m_dataCheckExpr)
    , m_errorMessage(other.m_errorMessage)
    , m_errorType(other.m_errorType)
{
}

HDataCheckItem &HDataCheckItem::operator=(const HDataCheckItem &other)
{
    m_dataCheckExpr = other.m_dataCheckExpr;
    m_errorMessage = other.m_errorMessage;
    m_errorType = other.m_errorType;
    return *this;
}

HDataCheckItem::~HDataCheckItem() = default;

bool HDataCheckItem::operator==(const HDataCheckItem &other) const
{
    return m_dataCheckExpr == other.m_dataCheckExpr && m_errorMessage == other.m_errorMessage
        && m_errorType == other.m_errorType;
}

// ---- HDataCheckInfo ----

HDataCheckInfo::HDataCheckInfo(const HDataCheckInfo &other)
    : QObject()
    , m_dataCheckInfoName(other.m_dataCheckInfoName)
    , m_dataCheckItemList(other.m_dataCheckItemList)
{
}

HDataCheckInfo &HDataCheckInfo::operator=(const HDataCheckInfo &other)
{
    m_dataCheckInfoName = other.m_dataCheckInfoName;
    m_dataCheckItemList = other.m_dataCheckItemList;
    return *this;
}

HDataCheckInfo::~HDataCheckInfo() = default;

bool HDataCheckInfo::operator==(const HDataCheckInfo &other) const
{
    return m_dataCheckInfoName == other.m_dataCheckInfoName
        && m_dataCheckItemList == other.m_dataCheckItemList;
}

// ---- JSON array ----

namespace {

bool readItem(const rapidjson::Value &obj, HDataCheckItem *item)
{
    QString expr;
    QString message;
    if (!HJson::readString(obj, Key::DataCheckExpr, &expr)
        || !HJson::readString(obj, Key::ErrorMessage, &message))
        return false;
    item->setDataCheckExpr(expr);
    item->setErrorMessage(message);
    int type = HDBStyle::DataCheckErrorType_Default;
    HJson::readInt(obj, Key::ErrorType, &type);
    item->setErrorType(static_cast<HDBStyle::HDataCheckErrorType>(type));
    return true;
}

bool readInfo(const rapidjson::Value &obj, HDataCheckInfo *info)
{
    QString name;
    const rapidjson::Value *items = HJson::member(obj, Key::DataCheckItems);
    if (!HJson::readString(obj, Key::DataCheckInfoName, &name) || !items || !items->IsArray())
        return false;
    info->setDataCheckInfoName(name);

    QList<HDataCheckItem> list;
    for (const rapidjson::Value &element : items->GetArray()) {
        HDataCheckItem item;
        if (readItem(element, &item))
            list.append(item);
    }
    info->dataCheckItemList() = list;
    return true;
}

} // namespace

void HDataCheckInfoList::loadFromJsonData(const rapidjson::Value &array)
{
    clear();
    if (!array.IsArray())
        return;
    for (const rapidjson::Value &element : array.GetArray()) {
        HDataCheckInfo info;
        if (readInfo(element, &info))
            append(info);
    }
}

void HDataCheckInfoList::saveToJsonData(rapidjson::Value &array, Allocator &allocator) const
{
    if (!array.IsArray())
        array.SetArray();
    for (const HDataCheckInfo &info : *this) {
        rapidjson::Value obj(rapidjson::kObjectType);
        HJson::addString(obj, Key::DataCheckInfoName, info.dataCheckInfoName(), allocator);
        rapidjson::Value items(rapidjson::kArrayType);
        for (const HDataCheckItem &item : info.dataCheckItemList()) {
            rapidjson::Value itemObj(rapidjson::kObjectType);
            HJson::addString(itemObj, Key::DataCheckExpr, item.dataCheckExpr(), allocator);
            HJson::addString(itemObj, Key::ErrorMessage, item.errorMessage(), allocator);
            HJson::addInt(itemObj, Key::ErrorType, int(item.errorType()), allocator);
            items.PushBack(itemObj, allocator);
        }
        obj.AddMember(rapidjson::StringRef(Key::DataCheckItems), items, allocator);
        array.PushBack(obj, allocator);
    }
}
