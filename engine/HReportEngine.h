#pragma once
// The engine object and its threads. The engine object lives in the engine
// thread, which runs an event loop and starts the heartbeat thread; the
// heartbeat thread sends the export manager the word "a" every 15 s, so the
// manager knows the web side is alive. Created once by start-up and never
// destroyed by the library.
#include <QObject>
#include <QThread>

class QLocalSocket;
class QTimer;

// Creates the Qt application object when the process has none. The
// argument count and vector it hands over stay valid for the process's
// lifetime.
class HApplication
{
public:
    HApplication();
};

class HCheckConnectThread : public QThread
{
    Q_OBJECT
public:
    // Period of the heartbeat and how long a connection may take.
    static constexpr int IntervalMs = 15000;
    static constexpr int ConnectWaitMs = 30000;
    static constexpr int WriteWaitMs = 5000;

    explicit HCheckConnectThread(QObject *parent = nullptr);

protected:
    void run() override;

public slots:
    void onCheckConnecttimeout();
    void onReadyRead();

private:
    // Both created in run(), so they belong to this thread; never deleted
    // (the thread runs until the process ends).
    QLocalSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
};

class HReportEngineThread : public QThread
{
    Q_OBJECT
public:
    explicit HReportEngineThread(QObject *parent = nullptr);

protected:
    void run() override;

private:
    HCheckConnectThread *m_checkThread = nullptr;
};

class HReportEngine : public QObject
{
    Q_OBJECT
public:
    explicit HReportEngine(QObject *parent = nullptr);
    // Asks the thread to quit, waits for it and deletes it.
    ~HReportEngine() override;

private:
    HReportEngineThread *m_thread;
};
