/*
 * Runs a child program and talks to it in text lines: commands go to its standard input, and its
 * output lines are stored as events. Output is read through readEvents(), which keeps m_events and
 * m_returned the same length. waitForEvent() gives out each event once, while hasEvent() and
 * events() also see those already given out.
 */
#include "tests/support/FakeManager.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>

#include "tests/support/ServiceTree.h"

namespace TestSupport {

FakeManager::FakeManager(ServiceTree &tree, Mode mode)
    : m_tree(tree)
    , m_mode(mode)
{
}

FakeManager::~FakeManager()
{
    if (m_process && m_process->state() == QProcess::Running) {
        m_process->write("quit\n");
        if (!m_process->waitForFinished(2000))
            m_process->kill();
        // After kill() this waits for the program to end; after a normal quit it returns at once.
        m_process->waitForFinished(2000);
    }
}

bool FakeManager::start(int timeoutMs)
{
    QStringList arguments;
    if (m_mode == Manual)
        arguments << QStringLiteral("--manual");
    m_process = m_tree.start(fakeManagerProgram(), arguments, QProcess::ForwardedErrorChannel);
    if (!m_process)
        return false;
    QObject::connect(m_process, &QProcess::readyReadStandardOutput, m_process,
                     [this] { readEvents(); });
    // The prefix "listen" matches both "listening " and "listen-failed", so a failed listen
    // returns false at once instead of running into the timeout.
    return waitForEvent("listen", timeoutMs).startsWith("listening ");
}

bool FakeManager::write(int connection, const QByteArray &bytes, int timeoutMs)
{
    if (!m_process)
        return false;
    const QByteArray n = QByteArray::number(connection);
    // Base64 keeps line ends in the payload from splitting the command line.
    m_process->write("write " + n + ' ' + bytes.toBase64() + '\n');
    // The space after the number keeps a wait for connection 1 from matching "written 12 5".
    const QByteArray done = waitForEvent("written " + n + ' ', timeoutMs);
    return done == "written " + n + ' ' + QByteArray::number(bytes.size());
}

bool FakeManager::close(int connection)
{
    if (!m_process)
        return false;
    m_process->write("close " + QByteArray::number(connection) + '\n');
    return true;
}

QByteArray FakeManager::waitForEvent(const QByteArray &prefix, int timeoutMs)
{
    const auto take = [&]() -> QByteArray {
        readEvents();
        for (int i = 0; i < m_events.size(); ++i) {
            if (!m_returned[i] && m_events[i].startsWith(prefix)) {
                m_returned[i] = true;
                return m_events[i];
            }
        }
        return {};
    };
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QByteArray event = take();
        const qint64 left = timeoutMs - timer.elapsed();
        if (!event.isEmpty() || !m_process || left <= 0)
            return event;
        // A wait lasts at most 100 ms before the events and the deadline are checked again; false
        // may just mean that this slice ran out, so the process state decides whether to stop.
        if (!m_process->waitForReadyRead(int(std::min<qint64>(left, 100)))
            && m_process->state() == QProcess::NotRunning)
            return take(); // what the ended program said last
    }
}

bool FakeManager::hasEvent(const QByteArray &prefix) const
{
    readEvents();
    for (const QByteArray &event : m_events) {
        if (event.startsWith(prefix))
            return true;
    }
    return false;
}

QList<QByteArray> FakeManager::events() const
{
    readEvents();
    return m_events;
}

void FakeManager::readEvents() const
{
    if (!m_process)
        return;
    m_pending += m_process->readAllStandardOutput();
    int newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        m_events << m_pending.left(newline);
        m_returned << false;
        m_pending.remove(0, newline + 1);
    }
}

} // namespace TestSupport
