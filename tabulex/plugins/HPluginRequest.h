#pragma once
// The requests of the plug-in service: form bodies, the report information
// they carry, the names of the files the service writes, and the one
// synchronous request (a picture). Every request is a form POST bounded by a
// time-out, over TLS with the default configuration, which verifies the
// server's certificate.
#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QNetworkRequest>
#include <QRect>
#include <QString>

class QNetworkReply;

namespace HPluginRequest {

constexpr char PicturePath[] = "/pluginService/generatePluginPng";
constexpr char PagePath[] = "/pluginService/generatePluginHtml";
constexpr char DataPath[] = "/pluginService/generatePluginData";
// Time-out of one request when the setting is 0 or less, in milliseconds.
constexpr int DefaultTimeoutMs = 10000;

// The fields of one body. Every value is percent-encoded from UTF-8 (all but
// A-Z a-z 0-9 - . _ ~); the mission id too, so that no text of it can add a
// field. A path is sent only when hasPath is set (page and data requests).
struct Fields {
    QString jsResourcePath;
    QString type;
    QString option;
    QString pathId;
    QRect geometry;
    bool hasPath = false;
    QString path;
    QByteArray reportInfo;
};

// "jsResourcePath=…&type=…&option=…&pathID=…&x=…&y=…&width=…&height=…"
// ["&path=…"] "&reportInfo=…".
QByteArray formBody(const Fields &fields);

// Compact JSON {"reportParams": [{name: value}, …], "hyperLink": …,
// "repaintRegions": …}: parameters in name order; a null text leaves its
// member out; every "'" of the two texts becomes "&#39;".
QByteArray reportInfo(const QMap<QString, QString> &params, const QString *hyperLink,
                      const QString *repaintRegions);

// dir + "/" + the file name sheetName + "_" + part + ext, made one plain
// file-name part (safeFileNamePart), so that no sheet or shape name leads the
// file out of dir.
QString exportFileName(const QString &dir, const QString &sheetName, const QString &part,
                       const QString &ext);

// Where an exported plug-in file of that name was written, as the export
// directory's last path component + "/" + file name: the name exportFileName
// makes, or when none is there, with ".json" replaced by ".html", then by
// ".plugin", and with ".html" by ".plugin". Empty when no file exists.
QString findExportedFile(const QString &dir, const QString &sheetName, const QString &part,
                         const QString &ext);

// A form POST request to url (tolerant parsing).
QNetworkRequest formRequest(const QString &url);

// Ends the reply as timed out after timeoutMs; failureReason names it so.
void abortForTimeout(QNetworkReply *reply, int timeoutMs);

// Why a finished request failed (refused, timed out, an HTTP error); empty
// when it did not.
QString failureReason(const QNetworkReply &reply);

// Whether a finished request found no service: refused, no such host, or
// no answer within its time-out. Further requests to it would end the same.
bool isUnreachable(const QNetworkReply &reply);

// Posts body to url and waits in a local event loop, at most timeoutMs (0 or
// less: DefaultTimeoutMs), for a Base64 PNG answer. A null picture, with
// reason set, when the request fails or the answer is no such picture;
// unreachable, when given, tells whether it failed as isUnreachable says.
QImage fetchPicture(const QString &url, const QByteArray &body, int timeoutMs, QString *reason,
                    bool *unreachable = nullptr);

} // namespace HPluginRequest
