/*
 * Builds connection descriptions and classifies them by looking for a fixed word anywhere in the
 * type text.
 */
#include "tabulex/template/HConnectInfo.h"

HConnectInfo::HConnectInfo(const QString &connType, const QString &connName,
                           const QString &hostName, int port, const QString &dbName,
                           const QString &userName, const QString &password)
    : m_connType(connType)
    , m_connName(connName)
    , m_hostName(hostName)
    , m_isSID(true)
    , m_port(port)
    , m_dbName(dbName)
    , m_userName(userName)
    , m_password(password)
    , m_isEncoded(true)
{
}

bool HConnectInfo::isWebService() const
{
    // A substring test: "MyWebService2" matches as well, and an empty type matches neither this
    // test nor the one below.
    return m_connType.contains(QLatin1String("webservice"), Qt::CaseInsensitive);
}

bool HConnectInfo::isMemoryDB() const
{
    return m_connType.contains(QLatin1String("memorydb"), Qt::CaseInsensitive);
}
