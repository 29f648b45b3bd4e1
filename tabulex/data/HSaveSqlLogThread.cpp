/*
 * saveSqlLog fills the fields of a new thread object, starts it and returns without keeping the
 * pointer. In the new thread, run() posts the form that body() builds and spins a local event loop
 * until the reply finishes or is aborted. It then appends the answer and the elapsed time to the
 * log file, if one is named.
 */
#include "tabulex/data/HSaveSqlLogThread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "spreadsheet/model/HAppendFile.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"

int g_sqlLogTimeoutMs = 10000;

QByteArray HSaveSqlLogThread::body() const
{
    // QByteArray::toPercentEncoding leaves exactly the unreserved characters.
    const auto field = [](const char *key, const QString &value) {
        // Encoding keeps separators inside a value from splitting the form: "a=1&b" becomes
        // "a%3D1%26b".
        return QByteArray(key) + '=' + value.toUtf8().toPercentEncoding();
    };
    return field("templateName", templateName) + '&' + field("userInfo", userInfo) + '&'
        + field("pathId", pathId) + '&' + field("params", params) + '&' + field("sql", sql);
}

void HSaveSqlLogThread::run()
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    // Created inside run() so that it belongs to this thread, whose loop drives it; the thread
    // object itself lives in its creator's thread.
    QNetworkAccessManager manager;
    // The default TLS configuration verifies the peer and allows only secure
    // protocol versions.
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = manager.post(request, body());
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A server that never answers would otherwise keep the thread for ever.
    QTimer limit;
    limit.setSingleShot(true);
    // abort() makes the reply emit finished, so a timeout leaves the loop the same way as an
    // answer.
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    // For a reply already finished the quit signal has passed, and exec() would never return.
    if (!reply->isFinished()) {
        if (timeoutMs > 0)
            limit.start(timeoutMs);
        loop.exec();
    }
    // An aborted reply is closed, so a timeout is logged with an empty answer.
    const QByteArray answer = reply->isReadable() ? reply->readAll() : QByteArray();
    delete reply;

    if (logFileName.isEmpty())
        return;
    HAppendFile::append(logFileName, "saveSqlLog: " + answer + " time: "
                                          + QByteArray::number(timer.elapsed()) + '\n');
}

void HDBExpandEngine::saveSqlLog(HTabulex *report, const QString &templateName,
                                 const QString &userInfo, const QString &pathId,
                                 const QString &params, const QString &sql)
{
    if (!g_isSaveSqlLog || !report)
        return;
    auto *thread = new HSaveSqlLogThread;
    // Copied now: the report object may be gone by the time the thread runs.
    thread->url = report->ipAddress() + QStringLiteral("/thirdSys/nvLog");
    thread->templateName = templateName;
    thread->userInfo = userInfo;
    thread->pathId = pathId;
    thread->params = params;
    thread->sql = sql;
    thread->timeoutMs = g_sqlLogTimeoutMs;
    thread->logFileName = g_testFileName;
    // Connected before start() so that even a very short run is deleted, by the event loop of the
    // creating thread.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}
