#pragma once
// Posts the queued page and data requests of the plug-in service after a
// generation run. The report object owns one and fills its queue (two
// parallel lists: request i is requestBodies[i] posted to requestUrls[i])
// on its own thread; startPosting hands the thread a copy, so the queue may
// be emptied at once. The thread sends every request of the copy over a
// client of its own, each bounded by the time-out it was started with, and
// ends when all have finished, failed ones included: a run lasts about one
// time-out at most. The answers are not read.
#include <QByteArray>
#include <QList>
#include <QMap>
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

    // Waits for a run still going, then starts a run over a copy of the
    // queue; timeoutMs bounds each request (0 or less: 10000). Called on the
    // owner's thread; the queue itself is left as it is.
    void startPosting(int timeoutMs);

    // Of the last run that ended: how many requests were posted and how
    // many of them failed (refused, timed out, an HTTP error). Read after
    // the run has ended.
    int postedCount() const { return m_postedCount; }
    int failedCount() const { return m_failedCount; }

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
    // The run's copy of the queue, written before start() and read by the
    // posting thread only while it runs.
    QStringList m_postUrls;
    QList<QByteArray> m_postBodies;
    int m_timeoutMs = 0;
    // The thread that started the run: the object goes back to it when the
    // run ends, so the next start can move it again.
    QThread *m_home = nullptr;
    int m_postedCount = 0;
    int m_failedCount = 0;
    QString m_firstFailure; // address and reason of the run's first failure
};
