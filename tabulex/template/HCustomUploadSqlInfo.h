#pragma once
// Custom write-back descriptions of a design sheet: a target table with the
// SQL statements and a script text that write it back. Plain values like the
// write-back descriptions (HUploadSqlInfo.h): copies are fresh parentless
// objects and the lists hold copies.
#include <QList>
#include <QObject>
#include <QString>

#include <rapidjson/fwd.h>

// One statement of a custom write-back description; the count is carried
// with it, not interpreted here.
class HCustomUploadItem : public QObject {
public:
    HCustomUploadItem() = default;
    HCustomUploadItem(const HCustomUploadItem &other);
    HCustomUploadItem &operator=(const HCustomUploadItem &other);
    ~HCustomUploadItem() override;

    bool operator==(const HCustomUploadItem &other) const;
    bool operator!=(const HCustomUploadItem &other) const { return !(*this == other); }

    void setCount(int count) { m_count = count; }
    int count() const { return m_count; }
    void setSqlStr(const QString &sql) { m_sqlStr = sql; }
    const QString &sqlStr() const { return m_sqlStr; }

private:
    int m_count = 0;
    QString m_sqlStr;
};

class HCustomUploadSqlInfo : public QObject {
public:
    HCustomUploadSqlInfo() = default;
    HCustomUploadSqlInfo(const HCustomUploadSqlInfo &other);
    HCustomUploadSqlInfo &operator=(const HCustomUploadSqlInfo &other);
    ~HCustomUploadSqlInfo() override;

    // All fields, the item lists position by position.
    bool operator==(const HCustomUploadSqlInfo &other) const;
    bool operator!=(const HCustomUploadSqlInfo &other) const { return !(*this == other); }

    void setConnName(const QString &name) { m_connName = name; }
    const QString &connName() const { return m_connName; }
    void setDatabaseType(const QString &type) { m_databaseType = type; }
    const QString &databaseType() const { return m_databaseType; }
    void setTableName(const QString &name) { m_tableName = name; }
    const QString &tableName() const { return m_tableName; }
    void setCustomUploadInfoName(const QString &name) { m_customUploadInfoName = name; }
    const QString &customUploadInfoName() const { return m_customUploadInfoName; }
    QList<HCustomUploadItem> &customUploadItemList() { return m_customUploadItemList; }
    const QList<HCustomUploadItem> &customUploadItemList() const { return m_customUploadItemList; }
    void setJSUploadStr(const QString &script) { m_jsUploadStr = script; }
    const QString &jsUploadStr() const { return m_jsUploadStr; }

private:
    QString m_connName;
    QString m_databaseType;
    QString m_tableName;
    QString m_customUploadInfoName;
    QList<HCustomUploadItem> m_customUploadItemList;
    QString m_jsUploadStr;
};

// The custom write-back descriptions of a design sheet and their JSON array
// form (template key "CustomUploadInfos").
class HCustomUploadInfoList : public QList<HCustomUploadSqlInfo> {
public:
    using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

    // Replaces the content by the descriptions of the array; damaged input
    // is handled as HUploadInfoList::loadFromJsonData handles it.
    void loadFromJsonData(const rapidjson::Value &array);
    // Appends one object per description after what the array holds.
    void saveToJsonData(rapidjson::Value &array, Allocator &allocator) const;
};
