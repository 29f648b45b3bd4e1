/*
 * Posts a copied queue of requests from a thread with its own event loop. startPosting() resets
 * the counts and moves the object into the thread it represents, so that onHtmlFinished() runs
 * there. postMore() fills the free slots; each finished reply frees one and calls it again until
 * none is open and the loop quits. run() then drops what is still open, counts the unsent requests
 * and moves the object back to its starting thread.
 */
#include "tabulex/plugins/HPluginHtmlThread.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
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
    // Interruption only keeps postMore() from sending more; quit() ends a loop waiting on open
    // replies, and wait() keeps the members alive until run() has returned.
    quit();
    wait();
}

void HPluginHtmlThread::appendRequest(const QString &url, const QByteArray &body)
{
    requestUrls.append(url);
    requestBodies.append(body);
}

void HPluginHtmlThread::startPosting(int timeoutMs, int maxInFlight)
{
    // The run reads the fields reset below. Its end also brings the object back to the owner's
    // thread, without which the next moveToThread() would not work.
    if (isRunning())
        wait();
    m_postUrls = requestUrls;
    m_postBodies = requestBodies;
    m_timeoutMs = timeoutMs > 0 ? timeoutMs : HPluginRequest::DefaultTimeoutMs;
    m_maxInFlight = maxInFlight > 0 ? maxInFlight : DefaultInFlight;
    m_next = 0;
    m_inFlight = 0;
    m_unreachable = false;
    m_postedCount = 0;
    m_failedCount = 0;
    m_unsentCount = 0;
    m_mostInFlight = 0;
    m_firstFailureAddress.clear();
    m_firstFailureReason.clear();
    {
        QMutexLocker lock(&m_endMutex);
        m_ended = false;
        m_warnAtEnd = false;
    }
    m_home = QThread::currentThread();
    // onHtmlFinished runs in the run's own event loop, next to the replies.
    moveToThread(this);
    start(QThread::InheritPriority);
}

// The run sets m_ended and reads m_warnAtEnd under the same lock. Either the owner learns that the
// run is over, or the run sees the request to warn; neither can slip between.
bool HPluginHtmlThread::warnWhenDone()
{
    QMutexLocker lock(&m_endMutex);
    if (m_ended)
        return false;
    m_warnAtEnd = true;
    return true;
}

void HPluginHtmlThread::postMore()
{
    // The shorter list decides, so an address without a body is not posted.
    const int count = std::min(m_postUrls.size(), m_postBodies.size());
    while (m_inFlight < m_maxInFlight && m_next < count && !m_unreachable
           && !isInterruptionRequested()) {
        const int i = m_next++;
        // A client of its own per request; it is deleted with its reply.
        auto *client = new QNetworkAccessManager;
        QNetworkReply *reply
            = client->post(HPluginRequest::formRequest(m_postUrls.at(i)), m_postBodies.at(i));
        replyStates.insert(reply, false);
        ++m_postedCount;
        ++m_inFlight;
        m_mostInFlight = std::max(m_mostInFlight, m_inFlight);
        connect(reply, &QNetworkReply::finished, this, &HPluginHtmlThread::onHtmlFinished);
        // abort() finishes the reply, which counts it as done.
        auto *limit = new QTimer(reply);
        limit->setSingleShot(true);
        const int bound = m_timeoutMs;
        // The timer is a child of the reply and goes with it, so it cannot fire for a deleted one.
        connect(limit, &QTimer::timeout, reply,
                [reply, bound] { HPluginRequest::abortForTimeout(reply, bound); });
        limit->start(m_timeoutMs);
    }
}

void HPluginHtmlThread::run()
{
    replyStates.clear();
    postMore();
    // With nothing open, no finished reply would ever quit the loop.
    if (m_inFlight > 0)
        exec();

    // Clients of replies still open (the run was stopped) go here, in the
    // thread they belong to; deleting a client deletes its replies.
    QSet<QNetworkAccessManager *> open;
    for (auto it = replyStates.cbegin(); it != replyStates.cend(); ++it) {
        // The flag must be tested first: a finished reply may already be deleted, so its key must
        // not be followed. Its client was scheduled for deletion in onHtmlFinished().
        if (!it.value() && it.key()->manager())
            open.insert(it.key()->manager());
    }
    qDeleteAll(open);
    replyStates.clear();
    // Covers an unreachable service as well as an interrupted run: with 10 queued and 8 posted, 2
    // are unsent.
    m_unsentCount = std::min(m_postUrls.size(), m_postBodies.size()) - m_postedCount;

    QMutexLocker lock(&m_endMutex);
    m_ended = true;
    if (m_warnAtEnd && (m_failedCount > 0 || m_unsentCount > 0))
        qCWarning(lcPlugins).noquote()
            << QStringLiteral("plug-in service %1 failed (%2); queued requests: %3 failed, "
                              "%4 unsent of %5")
                   .arg(m_firstFailureAddress, m_firstFailureReason)
                   .arg(m_failedCount)
                   .arg(m_unsentCount)
                   .arg(m_postedCount + m_unsentCount);
    // An object can be moved only from the thread it lives in, so the posting thread has to do
    // this itself as its last step.
    moveToThread(m_home);
}

void HPluginHtmlThread::onHtmlFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    const auto state = replyStates.find(reply);
    // The flag makes a reply count once, so m_inFlight drops by one per request.
    if (state != replyStates.end() && !state.value()) {
        state.value() = true;
        --m_inFlight;
        const QString reason = HPluginRequest::failureReason(*reply);
        // The increment runs only for a failure, and the old value 0 picks out the first one.
        if (!reason.isEmpty() && m_failedCount++ == 0) {
            m_firstFailureAddress = reply->url().toString();
            m_firstFailureReason = reason;
        }
        if (HPluginRequest::isUnreachable(*reply))
            m_unreachable = true;
    }
    // Refilling comes before the test for zero; otherwise, with one slot, the run would end after
    // its first request.
    postMore();
    if (m_inFlight <= 0)
        quit();
    // Deletion is deferred because the reply is still emitting the signal that led here.
    if (QNetworkAccessManager *client = reply->manager())
        client->deleteLater();
    reply->deleteLater();
}
