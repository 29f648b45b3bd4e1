#pragma once
// The protocol-only export manager (fakeManagerProgram()), run as a child
// of the test in a ServiceTree: it owns the worker-side server only, writes
// exactly the bytes the test gives, and reports what the workers do.
//
// Between the test and the program (on its standard input and output, one
// line each):
//   commands  write <n> <Base64 of the bytes>   raw bytes to connection n
//             close <n>                         disconnect connection n
//             quit                              end with status 0
//   events    listening <socket path>   | listen-failed <reason> (status 1)
//             connected <n> <pid> <uid>  (n counts connections from 0)
//             line <n> <text>            a line from connection n, no "\n"
//             written <n> <bytes>        a write command done
//             overlong <n>               a line passed 1 KiB: dropped
//             disconnected <n>
// In Answering mode it greets every connection with "newsocket\n" and
// answers "readyclose" with "allowclose\n", as the manager does; in Manual
// mode it writes only what the test asks for.
#include <QByteArray>
#include <QList>
#include <QString>

class QProcess;

namespace TestSupport {

class ServiceTree;

class FakeManager
{
public:
    enum Mode { Answering, Manual };

    FakeManager(ServiceTree &tree, Mode mode = Answering);
    // Asks the program to quit, then kills it when it does not.
    ~FakeManager();
    FakeManager(const FakeManager &) = delete;
    FakeManager &operator=(const FakeManager &) = delete;

    // Starts the program and waits for its "listening" event.
    bool start(int timeoutMs = 10000);

    // Writes bytes (no line end added) to connection n and waits for the
    // program to confirm.
    bool write(int connection, const QByteArray &bytes, int timeoutMs = 10000);
    // A line: bytes and "\n".
    bool writeLine(int connection, const QByteArray &text, int timeoutMs = 10000)
    {
        return write(connection, text + '\n', timeoutMs);
    }
    bool close(int connection);

    // The first event not returned before that begins with prefix, waiting
    // for it up to timeoutMs; empty when none came.
    QByteArray waitForEvent(const QByteArray &prefix, int timeoutMs = 10000);
    // True when an event beginning with prefix has arrived (returned or
    // not), without waiting.
    bool hasEvent(const QByteArray &prefix) const;
    // Every event so far, in arrival order.
    QList<QByteArray> events() const;

    QProcess *process() const { return m_process; }

private:
    // Moves the program's finished output lines into m_events; reading
    // what has arrived does not change what the object stands for.
    void readEvents() const;

    ServiceTree &m_tree;
    Mode m_mode;
    QProcess *m_process = nullptr;   // owned by the tree
    mutable QByteArray m_pending;    // output not yet a whole line
    mutable QList<QByteArray> m_events;
    mutable QList<bool> m_returned;  // per event: given out by waitForEvent
};

} // namespace TestSupport
