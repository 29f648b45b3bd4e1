/*
 * Builds one compact JSON request from queries grouped by connection, and reads the JSON reply
 * into sources with ordered, uniquely named fields. The request's two maps meet only in toJson,
 * through the connection name. The reply goes from parse to readSource to readField; each helper
 * fills a scratch object that its caller keeps only on true, so one malformed element costs itself
 * and not its neighbours.
 */
#include "tabulex/data/HMultiSourceExchange.h"

#include <QSet>

#include "spreadsheet/model/HJson_p.h"
#include "tabulex/data/HFieldValues.h"

namespace MultiSourceExchangeKey {
constexpr char ConnName[] = "connName";
constexpr char ConnUrl[] = "connURL";
constexpr char DsList[] = "dsList";
constexpr char Sql[] = "sql";
constexpr char DsName[] = "dsName";
constexpr char Count[] = "count";
constexpr char Index[] = "index";
constexpr char Data[] = "data";
constexpr char FieldName[] = "fn";
constexpr char FieldType[] = "ft";
} // namespace Key

// ---- Request ----

void HMultiSourceRequest::addSource(
    const QString &dsName, const QString &connName, const QString &connUrl, const QString &query)
{
    // Both maps replace on a repeated key. A dsName added again under another connection moves
    // there, while the old connection's URL stays in m_urls.
    m_urls.insert(connName, connUrl);
    m_sources.insert(dsName, Source { connName, query });
}

QByteArray HMultiSourceRequest::toJson() const
{
    rapidjson::Document doc(rapidjson::kArrayType);
    auto &alloc = doc.GetAllocator();
    for (auto conn = m_urls.cbegin(); conn != m_urls.cend(); ++conn) {
        rapidjson::Value list(rapidjson::kArrayType);
        for (auto ds = m_sources.cbegin(); ds != m_sources.cend(); ++ds) {
            if (ds->connName != conn.key())
                continue;
            rapidjson::Value item(rapidjson::kObjectType);
            HJson::addString(item, MultiSourceExchangeKey::Sql, ds->query, alloc);
            HJson::addString(item, MultiSourceExchangeKey::DsName, ds.key(), alloc);
            list.PushBack(item, alloc);
        }
        // Happens once a connection's sources have all been added again under others.
        if (list.Empty())
            continue;
        rapidjson::Value obj(rapidjson::kObjectType);
        HJson::addString(obj, MultiSourceExchangeKey::ConnName, conn.key(), alloc);
        HJson::addString(obj, MultiSourceExchangeKey::ConnUrl, conn.value(), alloc);
        // StringRef stores the pointer without copying, which holds because the key is a static
        // array. AddMember and PushBack move their arguments, so list and obj are null afterwards.
        obj.AddMember(rapidjson::StringRef(MultiSourceExchangeKey::DsList), list, alloc);
        doc.PushBack(obj, alloc);
    }
    return HJson::toCompactJson(doc);
}

// ---- Reply ----

namespace {

bool readField(const rapidjson::Value &v, HMultiSourceReplyField *out)
{
    const rapidjson::Value *type = HJson::member(v, MultiSourceExchangeKey::FieldType);
    // The type must be an integer that fits 64 bits: 12 passes, while 12.0 and "12" drop the
    // field. GetInt64 below relies on this check.
    if (!type || !type->IsInt64())
        return false;
    if (!HJson::readString(v, MultiSourceExchangeKey::FieldName, &out->name)
        || !HJson::readInt(v, MultiSourceExchangeKey::Index, &out->index))
        return false;
    out->type = type->GetInt64();
    return true;
}

bool readSource(const rapidjson::Value &v, HMultiSourceReplySource *out)
{
    if (!HJson::readString(v, MultiSourceExchangeKey::DsName, &out->name)
        || !HJson::readInt(v, MultiSourceExchangeKey::Count, &out->count)
        || !HJson::readInt(v, MultiSourceExchangeKey::Index, &out->index) || out->count < 0)
        return false;
    const rapidjson::Value *data = HJson::member(v, MultiSourceExchangeKey::Data);
    if (!data || !data->IsArray())
        return false;
    // Field index -> field; a later object with the same index replaces an
    // earlier one, and the map gives the ascending order the reads follow.
    QMap<int, HMultiSourceReplyField> byIndex;
    for (const auto &f : data->GetArray()) {
        HMultiSourceReplyField field;
        if (readField(f, &field))
            byIndex.insert(field.index, field);
    }
    QSet<QString> taken;
    // Names are settled after sorting, so the reply's order does not matter: of two fields named
    // id, sent with index 2 and then 1, field 1 claims the name first.
    for (HMultiSourceReplyField &field : byIndex) {
        field.name = HFieldValues::takeUniqueName(field.name, taken);
        out->fields.append(field);
    }
    return true;
}

} // namespace

bool HMultiSourceReply::parse(const QByteArray &json)
{
    // Cleared first, so a reply that fails to parse leaves no sources of an earlier one.
    m_sources.clear();
    rapidjson::Document doc;
    // A source is read from its own members: deeper values are passed over.
    if (!HJson::parse(doc, json, HJson::Unbounded) || !doc.IsArray())
        return false;
    for (const auto &element : doc.GetArray()) {
        HMultiSourceReplySource source;
        if (readSource(element, &source))
            m_sources.append(source);
    }
    return true;
}
