#pragma once
// Runs the one-shot worker for a mission the pool did not pick up. The
// program gets the single argument "-" and reads the mission text from its
// standard input: in the argument list it would be readable by every user
// of the machine (and a long one would not start at all). The text lives in
// an anonymous memory file, never on disk. Made with plain process calls:
// the calling thread is the host's, without a Qt event loop.
#include <QByteArray>
#include <QList>
#include <QString>

namespace HOneShotRun {

// Programs started by the engine library never write on the host's
// streams: their standard output and error are appended to this file, the
// "logs/log_programs_output.txt" of the program's folder (what a worker
// says during a mission goes to the mission's own file, HMissionStderr).
QString outputLog(const QString &program);

// Opens the output log at path for appending as every log is opened
// (HAppendFile): never through a link, never blocking on a FIFO, mode 0600.
// -1 when it cannot be.
int openOutputLog(const QString &path);

struct Result
{
    enum Kind {
        Exited,     // ended by itself; exitCode holds its status
        Crashed,    // ended by a signal; exitCode holds its number
        TimedOut,   // still running after the wait: it was killed
        NotStarted, // the program could not be started
    };
    Kind kind = NotStarted;
    int exitCode = -1;
};

// Starts program with "-", hands it missionText on standard input and
// waits up to waitMs for it to end. Its environment gets
// NORVALE_STATEMENT_TIMEOUT_MS=waitMs: the bound of each statement it
// starts on a database server, which ends a killed worker's statement.
Result run(const QString &program, const QByteArray &missionText, int waitMs);

// ---- auxiliary programs ----

// Starts program with the arguments (bytes as they go on the command line)
// and input on standard input, waits up to waitMs for it to end and kills
// it when it is still running then.
Result run(const QString &program, const QList<QByteArray> &arguments, const QByteArray &input,
           int waitMs);

// Starts program with the arguments as a grandchild that nobody waits for
// (it belongs to no process of the caller's and leaves no zombie), input on
// its standard input (texts that must not show in the process list or that
// pass the system's argument size go there). Returns once the program runs:
// false when it could not be started (no such file, not executable,
// arguments too long, no process), with nothing left running. A
// statementBoundMs above 0 goes into its environment as
// NORVALE_STATEMENT_TIMEOUT_MS, as for a mission's worker: the bound of the
// program's own run and of each statement it starts on a database server.
bool startDetached(const QString &program, const QList<QByteArray> &arguments,
                   const QByteArray &input = QByteArray(), int statementBoundMs = 0);

} // namespace HOneShotRun
