/*
 * Builds form posts for the plug-in service, fetches a single picture with a bounded wait, and
 * sorts out why a reply failed. Texts are percent-encoded into the body, which carries the report
 * parameters as JSON. A time-out is noted as a property on the reply before it is aborted, and
 * failureReason() and isUnreachable() look at that note first, since the abort alone would read as
 * a cancelled request. Other functions build the names of exported files and look them up on disk.
 */
#include "tabulex/plugins/HPluginRequest.h"

#include <QFileInfo>
#include <QStringList>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <memory>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/model/HFileName.h"

namespace HPluginRequest {

namespace {

constexpr char s_timedOut[] = "pluginTimedOut";

QByteArray encoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

void writeString(rapidjson::Writer<rapidjson::StringBuffer> &w, const QString &text)
{
    // The length passed on is in UTF-8 bytes, not characters: é counts as 2.
    const QByteArray utf8 = text.toUtf8();
    w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
}

// Quotes inside the descriptors would end the attribute the page puts them in.
QString escapedQuotes(QString text)
{
    return text.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

} // namespace

QByteArray formBody(const Fields &f)
{
    QByteArray body = "jsResourcePath=" + encoded(f.jsResourcePath);
    body += "&type=" + encoded(f.type);
    body += "&option=" + encoded(f.option);
    body += "&pathID=" + encoded(f.pathId);
    body += "&x=" + QByteArray::number(f.geometry.x());
    body += "&y=" + QByteArray::number(f.geometry.y());
    body += "&width=" + QByteArray::number(f.geometry.width());
    body += "&height=" + QByteArray::number(f.geometry.height());
    // Without hasPath the field is left out altogether, which the receiver can tell from an empty
    // path.
    if (f.hasPath)
        body += "&path=" + encoded(f.path);
    // The JSON is already UTF-8 bytes; encoding it keeps an & or = inside a value from splitting
    // the form.
    body += "&reportInfo=" + f.reportInfo.toPercentEncoding();
    return body;
}

// A null pointer leaves its key out, while an empty string is written as an empty value.
// Parameters become one object each, in key order, such as {"reportParams":[{"year":"2024"}]}; an
// empty map gives an empty array.
QByteArray reportInfo(const QMap<QString, QString> &params, const QString *hyperLink,
                      const QString *repaintRegions)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("reportParams");
    w.StartArray();
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        w.StartObject();
        // The writer takes the first string in an object as the member's name and the second as
        // its value, so these two calls must stay in this order.
        writeString(w, it.key());
        writeString(w, it.value());
        w.EndObject();
    }
    w.EndArray();
    if (hyperLink) {
        w.Key("hyperLink");
        writeString(w, escapedQuotes(*hyperLink));
    }
    if (repaintRegions) {
        w.Key("repaintRegions");
        writeString(w, escapedQuotes(*repaintRegions));
    }
    w.EndObject();
    return QByteArray(buffer.GetString(), int(buffer.GetSize()));
}

QString exportFileName(const QString &dir, const QString &sheetName, const QString &part,
                       const QString &ext)
{
    // Only the file name goes through safeFileNamePart(); dir is used as given.
    return dir + QLatin1Char('/') + safeFileNamePart(sheetName + QLatin1Char('_') + part + ext);
}

QString findExportedFile(const QString &dir, const QString &sheetName, const QString &part,
                         const QString &ext)
{
    const QString path = exportFileName(dir, sheetName, part, ext);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    QStringList candidates {name};
    const QString json = QStringLiteral(".json");
    const QString html = QStringLiteral(".html");
    const QString plugin = QStringLiteral(".plugin");
    // The order is the preference: for S1_2.json the .json file is tried first, then .html, then
    // .plugin. A name with .html falls back to .plugin only.
    if (name.contains(json))
        candidates << QString(name).replace(json, html) << QString(name).replace(json, plugin);
    else if (name.contains(html))
        candidates << QString(name).replace(html, plugin);
    // The result is relative to the parent of dir: with dir /out/report, a hit reads
    // report/S1_2.html. No hit gives a null string.
    const QString last = dir.mid(dir.lastIndexOf(QLatin1Char('/')) + 1);
    for (const QString &candidate : qAsConst(candidates)) {
        if (QFileInfo(folder + candidate).isFile())
            return last + QLatin1Char('/') + candidate;
    }
    return QString();
}

QNetworkRequest formRequest(const QString &url)
{
    QNetworkRequest request{ QUrl(url, QUrl::TolerantMode) };
    // What a form post without a type would get, said outright.
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    return request;
}

void abortForTimeout(QNetworkReply *reply, int timeoutMs)
{
    // A timer that fires late must not mark a reply that has its answer as timed out.
    if (!reply || reply->isFinished())
        return;
    // The mark has to come before abort(), which emits finished() at once; the handlers then
    // already ask for the reason.
    reply->setProperty(s_timedOut, timeoutMs);
    reply->abort();
}

QString failureReason(const QNetworkReply &reply)
{
    const QVariant timedOut = reply.property(s_timedOut);
    if (timedOut.isValid())
        return QStringLiteral("no answer within %1 ms").arg(timedOut.toInt());
    if (reply.error() == QNetworkReply::NoError)
        return QString();
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An error with a status below 400, such as a connection lost in the middle of a 200 answer,
    // falls through to Qt's own text.
    if (status.isValid() && status.toInt() >= 400)
        return QStringLiteral("HTTP status %1").arg(status.toInt());
    return reply.errorString();
}

// An HTTP error status does not count as unreachable, because the server did answer.
bool isUnreachable(const QNetworkReply &reply)
{
    if (reply.property(s_timedOut).isValid())
        return true;
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
        return true;
    default:
        return false;
    }
}

QImage fetchPicture(const QString &url, const QByteArray &body, int timeoutMs, QString *reason,
                    bool *unreachable)
{
    // Declared before the reply so that it is destroyed after it; the other way round the client
    // would delete its reply first and unique_ptr would delete it again.
    QNetworkAccessManager client;
    std::unique_ptr<QNetworkReply> reply(client.post(formRequest(url), body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    const int bound = timeoutMs > 0 ? timeoutMs : DefaultTimeoutMs;
    QNetworkReply *pending = reply.get();
    QObject::connect(&limit, &QTimer::timeout, pending,
                     [pending, bound] { abortForTimeout(pending, bound); });
    // If the reply has already finished, its signal is past and the loop would have nothing to end
    // it.
    if (!reply->isFinished()) {
        limit.start(bound);
        loop.exec();
    }
    QString why = failureReason(*reply);
    QImage picture;
    if (why.isEmpty()) {
        picture = QImage::fromData(QByteArray::fromBase64(reply->readAll()), "PNG");
        if (picture.isNull())
            why = QStringLiteral("the answer is no Base64 PNG picture");
    }
    if (reason)
        *reason = why;
    // Judged from the reply alone: an answer that is no picture sets a reason but leaves this
    // false.
    if (unreachable)
        *unreachable = isUnreachable(*reply);
    return picture;
}

} // namespace HPluginRequest
