#pragma once
// Describes one database connection: type, name, URL, host, port, database,
// user, password and the name of a variable holding the password. The
// password is carried as held, never encoded, decoded or checked here; the
// encoded flag only travels with it. The URL and the variable's name are
// null when a connection file does not give them (written back only then).
#include <QString>

class HConnectInfo
{
public:
    // Empty texts, port 0, SID and encoded flags off.
    HConnectInfo() = default;
    // Sets the SID and encoded flags.
    HConnectInfo(const QString &connType, const QString &connName, const QString &hostName,
                 int port, const QString &dbName, const QString &userName,
                 const QString &password);

    const QString &connType() const { return m_connType; }
    void setConnType(const QString &s) { m_connType = s; }
    const QString &connName() const { return m_connName; }
    void setConnName(const QString &s) { m_connName = s; }
    const QString &hostName() const { return m_hostName; }
    void setHostName(const QString &s) { m_hostName = s; }
    bool isSID() const { return m_isSID; }
    void setSID(bool b) { m_isSID = b; }
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    const QString &dbName() const { return m_dbName; }
    void setDBName(const QString &s) { m_dbName = s; }
    const QString &userName() const { return m_userName; }
    void setUserName(const QString &s) { m_userName = s; }
    const QString &password() const { return m_password; }
    void setPassword(const QString &s) { m_password = s; }
    bool isEncoded() const { return m_isEncoded; }
    void setEncoded(bool b) { m_isEncoded = b; }
    const QString &url() const { return m_url; }
    void setUrl(const QString &s) { m_url = s; }
    const QString &passwordEnv() const { return m_passwordEnv; }
    void setPasswordEnv(const QString &s) { m_passwordEnv = s; }

    // Whether the type holds "webservice" / "memorydb", case ignored.
    bool isWebService() const;
    bool isMemoryDB() const;

private:
    QString m_connType;
    QString m_connName;
    QString m_hostName;
    bool m_isSID = false;
    int m_port = 0;
    QString m_dbName;
    QString m_userName;
    QString m_password;
    bool m_isEncoded = false;
    QString m_url;
    QString m_passwordEnv;
};
