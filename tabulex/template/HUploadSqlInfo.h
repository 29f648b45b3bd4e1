#pragma once
// Write-back descriptions of a design sheet: which design cells are written
// back into which columns of a database table. Plain values although they
// derive from QObject: a copy is a fresh parentless object carrying the
// fields, and the lists hold copies, so nothing is shared by pointer. This
// file only holds, compares and persists them; the write-back runs elsewhere.
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <rapidjson/fwd.h>

#include "spreadsheet/model/HCell.h"

// One column of a write-back description, bound to a design cell (column and
// row counted from 1). A new item names cell (0,0) and the string type.
class HUploadItem : public QObject {
public:
    HUploadItem() = default;
    HUploadItem(const HUploadItem &other);
    HUploadItem &operator=(const HUploadItem &other);
    ~HUploadItem() override;

    bool operator==(const HUploadItem &other) const;
    bool operator!=(const HUploadItem &other) const { return !(*this == other); }

    void setMainKey(bool b) { m_isMainKey = b; }
    bool isMainKey() const { return m_isMainKey; }
    void setFieldName(const QString &name) { m_fieldName = name; }
    const QString &fieldName() const { return m_fieldName; }
    void setFieldType(QVariant::Type type) { m_fieldType = type; }
    QVariant::Type fieldType() const { return m_fieldType; }
    void setFieldCellX(int x) { m_fieldCellX = x; }
    int fieldCellX() const { return m_fieldCellX; }
    void setFieldCellY(int y) { m_fieldCellY = y; }
    int fieldCellY() const { return m_fieldCellY; }

    HCell fieldCell() const { return HCell(m_fieldCellX, m_fieldCellY); }
    // Column letters and row number ("C5"); a column below 1 gives the row
    // number alone.
    QString fieldCellStr() const;

    // The JSON type name of a QVariant type number and back. Every number
    // without a name (negative ones too) is written "String"; every name
    // outside the table, compared case-sensitively, reads as String (10).
    // "Binary" reads as BitArray (13) and "DateTime" as DateTime (16).
    static QString fieldTypeName(int type);
    static QVariant::Type fieldTypeFromName(const QString &name);

private:
    bool m_isMainKey = false;
    QString m_fieldName;
    QVariant::Type m_fieldType = QVariant::String;
    int m_fieldCellX = 0;
    int m_fieldCellY = 0;
};

// One write-back description: a target table and its columns in order.
class HUploadSqlInfo : public QObject {
public:
    HUploadSqlInfo() = default;
    HUploadSqlInfo(const HUploadSqlInfo &other);
    HUploadSqlInfo &operator=(const HUploadSqlInfo &other);
    ~HUploadSqlInfo() override;

    // All fields, the item lists position by position.
    bool operator==(const HUploadSqlInfo &other) const;
    bool operator!=(const HUploadSqlInfo &other) const { return !(*this == other); }

    void setConnName(const QString &name) { m_connName = name; }
    const QString &connName() const { return m_connName; }
    void setDatabaseType(const QString &type) { m_databaseType = type; }
    const QString &databaseType() const { return m_databaseType; }
    void setTableName(const QString &name) { m_tableName = name; }
    const QString &tableName() const { return m_tableName; }
    void setUploadInfoName(const QString &name) { m_uploadInfoName = name; }
    const QString &uploadInfoName() const { return m_uploadInfoName; }
    void setDefaultAddRow(bool b) { m_isDefaultAddRow = b; }
    bool isDefaultAddRow() const { return m_isDefaultAddRow; }
    QList<HUploadItem> &uploadItemList() { return m_uploadItemList; }
    const QList<HUploadItem> &uploadItemList() const { return m_uploadItemList; }

private:
    QString m_connName;
    QString m_databaseType;
    QString m_tableName;
    QString m_uploadInfoName;
    bool m_isDefaultAddRow = false;
    QList<HUploadItem> m_uploadItemList;
};

// The write-back descriptions of a design sheet and their JSON array form
// (template key "UploadInfos").
class HUploadInfoList : public QList<HUploadSqlInfo> {
public:
    using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

    // Replaces the content by the descriptions of the array. Outside input:
    // a value that is no array leaves the list empty; a description or item
    // that is no object, lacks a required member or holds one of another
    // JSON type is skipped and the rest is read; an optional member of
    // another type counts as absent.
    void loadFromJsonData(const rapidjson::Value &array);
    // Appends one object per description, in list order, after what the
    // array holds; a value that is no array is made an empty one first.
    void saveToJsonData(rapidjson::Value &array, Allocator &allocator) const;
};
