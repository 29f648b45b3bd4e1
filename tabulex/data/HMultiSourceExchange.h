#pragma once
// The texts of loading many data sources in one Java call: the request (per
// connection its URL and its sources' queries) and the reply that describes
// what the Java side fetched (per source its row count, its index and its
// fields). Plain data, no Java: the reply comes from outside the library and
// is read with checks, never trusted.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

class HMultiSourceRequest {
public:
    // Records a source with its connection and the connection's URL (the
    // last URL given for a connection wins). Queries are sent as given.
    void addSource(const QString &dsName, const QString &connName, const QString &connUrl,
        const QString &query);
    bool isEmpty() const { return m_sources.isEmpty(); }
    bool contains(const QString &dsName) const { return m_sources.contains(dsName); }
    // The query sent for the source; empty when it is not in the request.
    QString query(const QString &dsName) const { return m_sources.value(dsName).query; }

    // Compact JSON, UTF-8 without escapes outside ASCII: one object per
    // connection in ascending name order with the keys connName, connURL,
    // dsList; dsList holds the connection's sources in ascending name order,
    // each with the keys sql, dsName.
    QByteArray toJson() const;

private:
    struct Source {
        QString connName;
        QString query;
    };
    QMap<QString, QString> m_urls; // connection name -> URL
    QMap<QString, Source> m_sources; // source name -> connection and query
};

// One source of a reply.
struct HMultiSourceReplyField {
    int index = 0; // second argument of every value call for the field
    QString name; // unique within its source
    qint64 type = 0; // field type code
};

struct HMultiSourceReplySource {
    QString name;
    int count = 0; // rows; never negative
    int index = 0; // first argument of every value call for the source
    // Ascending field index; a later field object with the same index
    // replaced an earlier one. Names were made unique in this order, as a
    // one-by-one load does in column order.
    QList<HMultiSourceReplyField> fields;
};

class HMultiSourceReply {
public:
    // Reads a reply text. False when it is not a JSON array (nothing to
    // store). Elements that are not objects, or lack "dsName", "count",
    // "index" or "data" with the right types, or have a negative count, are
    // left out; so are field objects without "fn", "index" and "ft". A
    // source left out is loaded one by one when it is needed.
    [[nodiscard]] bool parse(const QByteArray &json);
    const QList<HMultiSourceReplySource> &sources() const { return m_sources; }

private:
    QList<HMultiSourceReplySource> m_sources;
};
