/*
 * Keeps connection descriptions in a map keyed by name and converts that map from and to a JSON
 * array. Loading replaces the whole content, while writing goes through toJson, which
 * saveToJsonFile only has to put on disk. The null state of the URL and of the password variable's
 * name travels through both directions and decides whether the member is written.
 */
#include "tabulex/template/HConnectInfoList.h"

#include <QFile>
#include <QTextStream>

#include "spreadsheet/model/HJson_p.h"

namespace {

namespace ConnectInfoListKey {
// toJson hands these arrays to rapidjson by reference, without a copy, so they need static
// lifetime. Reader and writer share them, which keeps both sides on the same spelling.
constexpr char IsEncoded[] = "IsEncoded";
constexpr char ConnType[] = "connType";
constexpr char ConnName[] = "connName";
constexpr char HostName[] = "hostName";
constexpr char Port[] = "port";
constexpr char DbName[] = "dbName";
constexpr char UserName[] = "userName";
constexpr char Password[] = "password";
constexpr char Url[] = "url";
constexpr char PasswordEnv[] = "passwordEnv";
} // namespace ConnectInfoListKey

} // namespace

int HConnectInfoList::loadFromJsonStr(const QString &text)
{
    m_infos.clear();
    const QByteArray utf8 = text.toUtf8();
    rapidjson::Document doc;
    // Only the elements' own members are read: deeper values are passed over.
    if (!HJson::parse(doc, utf8, HJson::Unbounded) || !doc.IsArray())
        return ErrorConnText;

    for (const rapidjson::Value &e : doc.GetArray()) {
        HConnectInfo info;
        QString name;
        // The name is read first because it becomes the map key; without it the rest of the
        // element has nowhere to go.
        if (!HJson::readString(e, ConnectInfoListKey::ConnName, &name))
            continue;
        info.setConnName(name);
        bool b = false;
        if (HJson::readBool(e, ConnectInfoListKey::IsEncoded, &b))
            info.setEncoded(b);
        // Shared by the reads below, and used only after a successful one, so the text of one
        // member cannot slip into the next field.
        QString s;
        if (HJson::readString(e, ConnectInfoListKey::ConnType, &s))
            info.setConnType(s);
        if (HJson::readString(e, ConnectInfoListKey::HostName, &s))
            info.setHostName(s);
        int port = 0;
        if (HJson::readInt(e, ConnectInfoListKey::Port, &port))
            info.setPort(port);
        if (HJson::readString(e, ConnectInfoListKey::DbName, &s))
            info.setDBName(s);
        if (HJson::readString(e, ConnectInfoListKey::UserName, &s))
            info.setUserName(s);
        if (HJson::readString(e, ConnectInfoListKey::Password, &s))
            info.setPassword(s);
        // Null unless given: an empty text given is kept as given.
        QString optional;
        // A URL that was given must not end up null, since toJson takes null to mean absent and
        // would drop the member.
        if (HJson::readString(e, ConnectInfoListKey::Url, &optional))
            info.setUrl(optional.isNull() ? QStringLiteral("") : optional);
        optional = QString();
        if (HJson::readString(e, ConnectInfoListKey::PasswordEnv, &optional))
            info.setPasswordEnv(optional.isNull() ? QStringLiteral("") : optional);
        // Two elements named "a" with ports 1 and 2 leave a single entry with port 2. The order of
        // the array is not kept.
        m_infos.insert(name, info);
    }
    return 0;
}

QByteArray HConnectInfoList::toJson() const
{
    rapidjson::Document doc(rapidjson::kArrayType);
    // Nested values take their memory from this document's pool, so they have to be added with its
    // allocator and used while the document lives.
    HJson::Allocator &allocator = doc.GetAllocator();
    for (const HConnectInfo &info : m_infos) {
        rapidjson::Value obj(rapidjson::kObjectType);
        obj.AddMember(rapidjson::StringRef(ConnectInfoListKey::IsEncoded), rapidjson::Value(info.isEncoded()),
                      allocator);
        HJson::addString(obj, ConnectInfoListKey::ConnType, info.connType(), allocator);
        HJson::addString(obj, ConnectInfoListKey::ConnName, info.connName(), allocator);
        // The URL and the password's variable only when given: a list
        // without them is written as before.
        if (!info.url().isNull())
            HJson::addString(obj, ConnectInfoListKey::Url, info.url(), allocator);
        HJson::addString(obj, ConnectInfoListKey::HostName, info.hostName(), allocator);
        obj.AddMember(rapidjson::StringRef(ConnectInfoListKey::Port), rapidjson::Value(info.port()), allocator);
        HJson::addString(obj, ConnectInfoListKey::DbName, info.dbName(), allocator);
        HJson::addString(obj, ConnectInfoListKey::UserName, info.userName(), allocator);
        HJson::addString(obj, ConnectInfoListKey::Password, info.password(), allocator);
        if (!info.passwordEnv().isNull())
            HJson::addString(obj, ConnectInfoListKey::PasswordEnv, info.passwordEnv(), allocator);
        // PushBack moves the object and leaves obj null, which is why each pass starts with a
        // fresh one.
        doc.PushBack(obj, allocator);
    }
    return HJson::toCompactJson(doc);
}

void HConnectInfoList::saveToJsonFile(const QString &path) const
{
    const QByteArray json = toJson();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // The text is decoded and encoded again, so the codec has to be set before the first output;
    // otherwise the locale could decide the bytes. The stream is declared after the file, so it is
    // destroyed first and flushes while the file is still open.
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << QString::fromUtf8(json);
}

void HConnectInfoList::loadFromConnFile(const QString &, bool)
{
}

void HConnectInfoList::saveToConnFile(const QString &) const
{
}
