#include "tabulex/plugins/HPluginHtmlThread.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "tabulex/plugins/HPluginLog.h"
#include "tabulex/plugins/HPluginRequest.h"

HPluginHtmlThread::HPluginHtmlThread(QObject *parent)
    : QThread(parent)
{
}

HPluginHtmlThread::~HPluginHtmlThread()
{
    // exit() before the run reaches its event loop makes that loop return at
    // once, so the run ends wherever it is.
    requestInterruption();
    quit();
    wait();
}

void HPluginHtmlThread::appendRequest(const QString &url, const QByteArray &body)
{
    requestUrls.append(url);
    requestBodies.append(body);
}

void HPluginHtmlThread::startPosting(int timeoutMs)
{
    if (isRunning())
        wait();
    m_postUrls = requestUrls;
    m_postBodies = requestBodies;
    m_timeoutMs = timeoutMs > 0 ? timeoutMs : HPluginRequest::DefaultTimeoutMs;
    m_postedCount = 0;
    m_failedCount = 0;
    m_firstFailure.clear();
    m_home = QThread::currentThread();
    // onHtmlFinished runs in the run's own event loop, next to the replies.
    moveToThread(this);
    start(QThread::InheritPriority);
}

void HPluginHtmlThread::run()
{
    replyStates.clear();
    // Each client deletes itself when its reply finishes; those still alive
    // when the loop ends are deleted here, in the thread they belong to.
    QList<QPointer<QNetworkAccessManager>> clients;
    const int count = std::min(m_postUrls.size(), m_postBodies.size());
    for (int i = 0; i < count && !isInterruptionRequested(); ++i) {
        auto *client = new QNetworkAccessManager;
        clients.append(client);
        QNetworkReply *reply
            = client->post(HPluginRequest::formRequest(m_postUrls.at(i)), m_postBodies.at(i));
        replyStates.insert(reply, false);
        ++m_postedCount;
        connect(reply, &QNetworkReply::finished, this, &HPluginHtmlThread::onHtmlFinished);
        // abort() finishes the reply, which counts it as done.
        auto *limit = new QTimer(reply);
        limit->setSingleShot(true);
        const int bound = m_timeoutMs;
        connect(limit, &QTimer::timeout, reply,
                [reply, bound] { HPluginRequest::abortForTimeout(reply, bound); });
        limit->start(m_timeoutMs);
    }
    if (!replyStates.isEmpty())
        exec();

    for (const QPointer<QNetworkAccessManager> &client : qAsConst(clients))
        delete client.data();
    replyStates.clear();
    if (m_failedCount > 0)
        qCWarning(lcPlugins).noquote()
            << QStringLiteral("%1 of %2 queued plug-in requests failed; the first: %3")
                   .arg(m_failedCount)
                   .arg(m_postedCount)
                   .arg(m_firstFailure);
    moveToThread(m_home);
}

void HPluginHtmlThread::onHtmlFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    const auto state = replyStates.find(reply);
    if (state != replyStates.end() && !state.value()) {
        state.value() = true;
        const QString reason = HPluginRequest::failureReason(*reply);
        if (!reason.isEmpty() && m_failedCount++ == 0)
            m_firstFailure = reply->url().toString() + QStringLiteral(" (") + reason
                + QLatin1Char(')');
    }
    const bool allDone = std::all_of(replyStates.cbegin(), replyStates.cend(),
                                     [](bool finished) { return finished; });
    if (allDone)
        quit();
    if (QNetworkAccessManager *client = reply->manager())
        client->deleteLater();
    reply->deleteLater();
}
