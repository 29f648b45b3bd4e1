#include "services/taskwarden/HDemoConnection.h"

#include <QFile>
#include <QSaveFile>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace HDemoConnection {

QString wantedUrl(const QString &platformPath)
{
    return QStringLiteral("jdbc:sqlite:") + platformPath + QStringLiteral("/demo/demo.db");
}

bool fixUp(const QString &platformPath)
{
    const QString path = platformPath + QStringLiteral("/demo/conn.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();

    rapidjson::Document doc;
    doc.Parse(bytes.constData(), size_t(bytes.size()));
    if (doc.HasParseError() || !doc.IsArray() || doc.Empty() || !doc[0].IsObject())
        return false;
    rapidjson::Value &first = doc[0];
    const auto url = first.FindMember("url");
    if (url == first.MemberEnd())
        return false;
    const QByteArray wanted = wantedUrl(platformPath).toUtf8();
    if (url->value.IsString()
        && QByteArray(url->value.GetString(), int(url->value.GetStringLength())) == wanted)
        return false;
    url->value.SetString(wanted.constData(), rapidjson::SizeType(wanted.size()),
                         doc.GetAllocator());

    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    QSaveFile save(path);
    if (!save.open(QIODevice::WriteOnly))
        return false;
    save.write(out.GetString(), qint64(out.GetSize()));
    return save.commit();
}

} // namespace HDemoConnection
