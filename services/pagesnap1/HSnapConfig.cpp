/*
 * Reads the contents of two JSON files, one into settings and one into a list of web origins. Both
 * readers go through parseObject, so damaged text or a top level that is not an object ends in
 * defaults or an empty list, not in an error. HSnapFilter passes request addresses through the
 * same HSnapOrigins::of, which is why origins can be compared as plain strings.
 */
#include "services/pagesnap1/HSnapConfig.h"

#include <QUrl>

#include <rapidjson/document.h>

#include "spreadsheet/model/HJson_p.h"

namespace {

namespace Key {
constexpr char Interval[] = "GeneratePicInterval";
constexpr char TestPath[] = "TestExportPluginPicPath";
constexpr char Deadline[] = "RenderDeadline";
constexpr char WebsiteName[] = "websiteName";
constexpr char IpAddress[] = "ipAddress";
} // namespace Key

bool parseObject(const QByteArray &json, rapidjson::Document &doc)
{
    return HJson::parse(doc, json) && doc.IsObject();
}

const rapidjson::Value *member(const rapidjson::Value &obj, const char *key)
{
    // The pointer handed back lies inside the document and is good only as long as the document
    // is.
    const auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

QString text(const rapidjson::Value &value)
{
    return QString::fromUtf8(value.GetString(), int(value.GetStringLength()));
}

} // namespace

HSnapConfig HSnapConfig::fromJson(const QByteArray &json)
{
    HSnapConfig config;
    rapidjson::Document doc;
    if (!parseObject(json, doc))
        return config;
    // A negative interval would never fire and a deadline of 0 or less would
    // end every run at once: both keep their defaults.
    if (const auto *v = member(doc, Key::Interval); v && v->IsInt() && v->GetInt() >= 0)
        config.captureInterval = v->GetInt();
    if (const auto *v = member(doc, Key::TestPath); v && v->IsString())
        config.testPath = text(*v);
    if (const auto *v = member(doc, Key::Deadline); v && v->IsInt() && v->GetInt() > 0)
        config.deadline = v->GetInt();
    return config;
}

namespace HSnapOrigins {

QString of(const QString &address)
{
    // Trimmed first, because strict parsing does not forgive stray blanks.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    // The scheme's usual port fills in a missing one, so an https address without a port gives the
    // same text as one ending in ":443". Path and query are dropped.
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    return scheme + QLatin1String("://") + url.host().toLower() + QLatin1Char(':')
        + QString::number(port);
}

QStringList fromPlatformOption(const QByteArray &json)
{
    QStringList origins;
    rapidjson::Document doc;
    if (!parseObject(json, doc))
        return origins;
    for (const char *key : { Key::WebsiteName, Key::IpAddress }) {
        const auto *v = member(doc, key);
        if (!v || !v->IsString())
            continue;
        const QString origin = of(text(*v));
        // When both members name the same origin it is listed once.
        if (!origin.isEmpty() && !origins.contains(origin))
            origins.append(origin);
    }
    return origins;
}

} // namespace HSnapOrigins
