#include "tabulex/template/HDataSource.h"

#include <QDataStream>

#include "spreadsheet/model/HCommon.h"

HDataSource::HDataSource()
{
    addMallocCount();
}

HDataSource::HDataSource(const QString &name, const QString &connName, const QString &queryStr)
    : m_queryStr(queryStr)
    , m_connName(connName)
    , m_dataSourceName(name)
{
    addMallocCount();
}

HDataSource::HDataSource(const HDataSource &other)
    : m_queryStr(other.m_queryStr)
    , m_connName(other.m_connName)
    , m_dataSourceName(other.m_dataSourceName)
{
    addMallocCount();
}

HDataSource::~HDataSource()
{
    minusMallocCount();
}

HDataSource &HDataSource::operator=(const HDataSource &other)
{
    setConnName(other.m_connName);
    setDataSourceName(other.m_dataSourceName);
    setQueryStr(other.m_queryStr);
    return *this;
}

void HDataSource::setQueryStr(const QString &queryStr)
{
    if (m_queryStr != queryStr)
        m_queryStr = queryStr;
}

void HDataSource::setConnName(const QString &connName)
{
    if (m_connName != connName)
        m_connName = connName;
}

void HDataSource::setDataSourceName(const QString &name)
{
    QString cleaned = name;
    for (QChar &ch : cleaned) {
        if (ch == QLatin1Char('-') || ch == QLatin1Char('.') || ch == QLatin1Char(':')
            || ch == QLatin1Char('@'))
            ch = QLatin1Char('_');
    }
    if (m_dataSourceName != cleaned)
        m_dataSourceName = cleaned;
}

QDataStream &operator<<(QDataStream &stream, const HDataSource &source)
{
    stream << source.connName() << source.dataSourceName() << source.queryStr();
    return stream;
}

QDataStream &operator>>(QDataStream &stream, HDataSource &source)
{
    QString connName;
    QString name;
    QString queryStr;
    stream >> connName >> name >> queryStr;
    source.setConnName(connName);
    source.setDataSourceName(name);
    source.setQueryStr(queryStr);
    return stream;
}
