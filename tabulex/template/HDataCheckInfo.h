#pragma once
// Data checks of a design sheet: named groups of rules that a filled-in page
// must satisfy before it is accepted. Plain values like the write-back
// descriptions (HUploadSqlInfo.h). The design sheet keeps two lists of this
// kind, data checks and custom data checks, in the same form.
#include <QList>
#include <QObject>
#include <QString>

#include <rapidjson/fwd.h>

#include "tabulex/engine/HDBStyle.h"

// One rule: an expression and what a cell that fails it reports.
class HDataCheckItem : public QObject {
public:
    HDataCheckItem() = default;
    HDataCheckItem(const HDataCheckItem &other);
    HDataCheckItem &operator=(const HDataCheckItem &other);
    ~HDataCheckItem() override;

    bool operator==(const HDataCheckItem &other) const;
    bool operator!=(const HDataCheckItem &other) const { return !(*this == other); }

    void setDataCheckExpr(const QString &expr) { m_dataCheckExpr = expr; }
    const QString &dataCheckExpr() const { return m_dataCheckExpr; }
    void setErrorMessage(const QString &message) { m_errorMessage = message; }
    const QString &errorMessage() const { return m_errorMessage; }
    void setErrorType(HDBStyle::HDataCheckErrorType type) { m_errorType = type; }
    HDBStyle::HDataCheckErrorType errorType() const { return m_errorType; }

private:
    QString m_dataCheckExpr;
    QString m_errorMessage;
    HDBStyle::HDataCheckErrorType m_errorType = HDBStyle::DataCheckErrorType_Default;
};

class HDataCheckInfo : public QObject {
public:
    HDataCheckInfo() = default;
    HDataCheckInfo(const HDataCheckInfo &other);
    HDataCheckInfo &operator=(const HDataCheckInfo &other);
    ~HDataCheckInfo() override;

    // The names, and the rules position by position.
    bool operator==(const HDataCheckInfo &other) const;
    bool operator!=(const HDataCheckInfo &other) const { return !(*this == other); }

    void setDataCheckInfoName(const QString &name) { m_dataCheckInfoName = name; }
    const QString &dataCheckInfoName() const { return m_dataCheckInfoName; }
    QList<HDataCheckItem> &dataCheckItemList() { return m_dataCheckItemList; }
    const QList<HDataCheckItem> &dataCheckItemList() const { return m_dataCheckItemList; }

private:
    QString m_dataCheckInfoName;
    QList<HDataCheckItem> m_dataCheckItemList;
};

// The data-check groups of a design sheet and their JSON array form
// (template keys "DataCheckInfos" and "CustomDataCheckInfos").
class HDataCheckInfoList : public QList<HDataCheckInfo> {
public:
    using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

    // Replaces the content by the groups of the array; damaged input is
    // handled as HUploadInfoList::loadFromJsonData handles it.
    void loadFromJsonData(const rapidjson::Value &array);
    // Appends one object per group after what the array holds.
    void saveToJsonData(rapidjson::Value &array, Allocator &allocator) const;
};
