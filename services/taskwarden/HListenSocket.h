#pragma once
// A local listening socket of the export manager that survives a failed
// accept. QLocalServer closes itself and removes its socket file when an
// accept fails (no descriptor left, for one), which a manager with many
// waiting web-side connections would take for being displaced. This one
// counts such a failure as passing: it reports it, stops taking connections
// for a moment and then goes on, its socket file untouched.
//
// Listens like HServiceSocket::listenPrivately: a left-over socket file of
// the name is removed, and the socket is bound in a private folder with mode
// 0700 and renamed into place, so the name is never open to others. Names
// without a slash are placed in the temporary folder ($TMPDIR), as Qt does.
// Main thread only.
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QLocalSocket;
class QSocketNotifier;

class HListenSocket : public QObject
{
    Q_OBJECT
public:
    // How long taking connections pauses after a failed accept.
    static constexpr int AcceptPauseMs = 200;

    explicit HListenSocket(QObject *parent = nullptr);
    ~HListenSocket() override;

    // False when the name cannot be listened on; errorString() says why.
    [[nodiscard]] bool listen(const QString &name);
    void close();
    bool isListening() const { return m_fd >= 0; }

    // The socket file's path.
    QString fullServerName() const { return m_path; }
    QString errorString() const { return m_error; }

    // The next accepted connection, a child of this object; null when none.
    QLocalSocket *nextPendingConnection();

signals:
    void newConnection();
    // An accept failed for a reason that may pass (no descriptor or memory
    // left). Reported once until an accept succeeds again, with one
    // descriptor set free for the receivers (to write a log line).
    void acceptFailed(const QString &reason);

private:
    void onActivated();
    void resume();

    int m_fd = -1;
    // Held in reserve while listening, released while acceptFailed runs.
    int m_reserveFd = -1;
    QString m_path;
    QString m_error;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_resumeTimer;
    QList<QLocalSocket *> m_pending;
    bool m_failing = false;
};
