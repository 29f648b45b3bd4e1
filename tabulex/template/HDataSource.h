#pragma once
// A named query over a named database connection; cells refer to it by name.
// A plain value: every instance, on the heap or not, counts as a live library
// object while it exists.
#include <QString>

class QDataStream;

class HDataSource
{
public:
    HDataSource();
    // Stores the three texts as given; the name is not cleaned here, so a
    // source built this way is found only under exactly that name.
    HDataSource(const QString &name, const QString &connName, const QString &queryStr);
    HDataSource(const HDataSource &other);
    ~HDataSource();
    // Copies through the setters, so the copied name is cleaned.
    HDataSource &operator=(const HDataSource &other);

    const QString &queryStr() const { return m_queryStr; }
    void setQueryStr(const QString &queryStr);
    const QString &connName() const { return m_connName; }
    void setConnName(const QString &connName);
    const QString &dataSourceName() const { return m_dataSourceName; }
    // Stores the name with every "-", ".", ":" and "@" turned into "_":
    // expressions address fields as name.field, which those characters break.
    void setDataSourceName(const QString &name);

private:
    QString m_queryStr;
    QString m_connName;
    QString m_dataSourceName;
};

// Connection name, data source name, query text, as QStrings.
QDataStream &operator<<(QDataStream &stream, const HDataSource &source);
// Reads the three texts in that order through the setters.
QDataStream &operator>>(QDataStream &stream, HDataSource &source);
