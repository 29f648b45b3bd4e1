#pragma once
// Posts the queued page and data requests of the plug-in service after a
// generation run. The report object owns one and fills its queue (two
// parallel lists: request i is requestBodies[i] posted to requestUrls[i])
// on its own thread; startPosting hands the thread a copy, so the queue may
// be emptied at once. The thread sends the requests of the copy in order,
// each over a client of its own and bounded by the time-out it was started
// with, at most maxInFlight of them open at once: the next one goes out when
// one finishes. Once a request is refused or times out, the service counts
// as unreachable: the requests not yet sent are counted unsent and the run
// ends when the open ones have finished. A run lasts about one time-out at
// most after the service stops answering. The answers are not read.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

class QNetworkReply;

class HPluginHtmlThread : public QThread {
    Q_OBJECT
public:
    explicit HPluginHtmlThread(QObject *parent = nullptr);
    // Stops a run still going (its open requests are dropped) and joins it.
    ~HPluginHtmlThread() override;

    // The queue; touched only on the owner's thread.
    QStringList requestUrls;
    QList<QByteArray> requestBodies;
    void appendRequest(const QString &url, const QByteArray &body);

    // Requests open at once when the caller gives no number (or 0 or less).
    static constexpr int DefaultInFlight = 8;
    // Waits for a run still going, then starts a run over a copy of the
    // queue; timeoutMs bounds each request (0 or less: 10000), maxInFlight
    // the requests open at once. Called on the owner's thread; the queue
    // itself is left as it is.
    void startPosting(int timeoutMs, int maxInFlight = DefaultInFlight);

    // Of the last run that ended: how many requests were posted, how many
    // of them failed (refused, timed out, an HTTP error), how many were left
    // unsent after the service was found unreachable, and the address and
    // reason of the first failure. Read after the run has ended.
    int postedCount() const { return m_postedCount; }
    int failedCount() const { return m_failedCount; }
    int unsentCount() const { return m_unsentCount; }
    const QString &firstFailureAddress() const { return m_firstFailureAddress; }
    const QString &firstFailureReason() const { return m_firstFailureReason; }
    // Most requests that were open at once in the last run.
    int mostInFlight() const { return m_mostInFlight; }

    // For an owner that stopped waiting: false when the run has ended (its
    // counts may be read); otherwise the run itself writes one warning with
    // its counts and first failure when it ends, and the result is true.
    bool warnWhenDone();

    // Posting thread only, while it runs: reply -> finished.
    QMap<QNetworkReply *, bool> replyStates;

public slots:
    // Marks the sending reply finished, ends the run's event loop when every
    // reply has, and schedules the reply and its client for deletion. A
    // failed request counts as finished.
    void onHtmlFinished();

protected:
    void run() override;

private:
    // Posts the next requests of the copy while fewer than the limit are
    // open and the service has not been found unreachable.
    void postMore();

private:
    // The run's copy of the queue, written before start() and read by the
    // posting thread only while it runs.
    QStringList m_postUrls;
    QList<QByteArray> m_postBodies;
    int m_timeoutMs = 0;
    // The thread that started the run: the object goes back to it when the
    // run ends, so the next start can move it again.
    QThread *m_home = nullptr;
    int m_maxInFlight = DefaultInFlight;
    int m_next = 0;       // index of the next request to post
    int m_inFlight = 0;
    bool m_unreachable = false;
    int m_postedCount = 0;
    int m_failedCount = 0;
    int m_unsentCount = 0;
    int m_mostInFlight = 0;
    QString m_firstFailureAddress;
    QString m_firstFailureReason;
    // Guards the hand-over between the end of a run and an owner that
    // stopped waiting for it.
    QMutex m_endMutex;
    bool m_ended = true;
    bool m_warnAtEnd = false;
};
