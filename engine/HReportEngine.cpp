#include "engine/HReportEngine.h"

#include <QApplication>
#include <QLocalSocket>
#include <QTimer>

#include "services/common/HServiceSocket.h"

HApplication::HApplication()
{
    if (QCoreApplication::instance())
        return;
    // Qt keeps references to both for the application's lifetime; one
    // program name, so Qt's own argument parsing finds a valid vector.
    static int argc = 1;
    static char name[] = "NorvaleEngine";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

HCheckConnectThread::HCheckConnectThread(QObject *parent) : QThread(parent) {}

void HCheckConnectThread::run()
{
    m_socket = new QLocalSocket;
    connect(m_socket, &QLocalSocket::readyRead, this, &HCheckConnectThread::onReadyRead);
    m_timer = new QTimer;
    connect(m_timer, &QTimer::timeout, this, &HCheckConnectThread::onCheckConnecttimeout);
    m_timer->start(IntervalMs);
    exec();
}

void HCheckConnectThread::onCheckConnecttimeout()
{
    // A connection the manager never greeted is given up for the new one.
    m_socket->abort();
    m_socket->connectToServer(HServiceSocket::webSideServerName(), QIODevice::ReadWrite);
    if (!m_socket->waitForConnected(ConnectWaitMs))
        return;
    // Another user's server is no manager of ours.
    if (!HServiceSocket::isOwnUserPeer(*m_socket))
        m_socket->abort();
}

void HCheckConnectThread::onReadyRead()
{
    if (!m_socket->isOpen())
        return;
    m_socket->write("a");
    m_socket->waitForBytesWritten(WriteWaitMs);
    m_socket->flush();
    m_socket->close();
}

HReportEngineThread::HReportEngineThread(QObject *parent) : QThread(parent) {}

void HReportEngineThread::run()
{
    m_checkThread = new HCheckConnectThread;
    // Its slots run in the heartbeat thread itself.
    m_checkThread->moveToThread(m_checkThread);
    m_checkThread->start(QThread::InheritPriority);
    exec();
}

HReportEngine::HReportEngine(QObject *parent) : QObject(parent), m_thread(new HReportEngineThread)
{
    moveToThread(m_thread);
    m_thread->start(QThread::InheritPriority);
}

HReportEngine::~HReportEngine()
{
    m_thread->exit(0);
    m_thread->wait();
    delete m_thread;
}
