#pragma once
// The process a report's formulas and scripts are evaluated in when
// evaluation is contained (HPyExpr::setContained): the program
// "Scriptrunner" beside this library, started at the first evaluation after
// HPyExpr::startReport, with its own limits of address space, processor
// time and core files, its own signal handlers and no Java machine. A
// crash there, or an evaluation that does not answer in its time, costs
// that one evaluation: the process is killed and the next evaluation starts
// a fresh one, which has lost what earlier scripts left in the engine.
//
// The report's objects published to scripts (HSpreadJSEngine's "sheet")
// stay in this process: the evaluation process holds a stand-in per object
// whose methods send each call here, where it is made on the real object
// through g_pScriptEngine with the values the script passed.
//
// One instance per process, used from one thread at a time (the evaluating
// one); never destroyed, so no condition outlives it.
#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <sys/types.h>

class QObject;

class HScriptProcess
{
public:
    static HScriptProcess &instance();

    // What an evaluation or call gave: `done` false when it failed, was
    // interrupted, or the process ended or did not answer in time.
    struct Reply {
        bool done = false;
        bool number = false;
        QString text;
    };

    // `timeoutMs` bounds the evaluation inside the process (0: no bound); the
    // process is killed when it has not answered a little after it.
    Reply evaluate(const QString &program, qint64 timeoutMs);
    // Makes the condition function `body` of `params` under `id` in the
    // current process; false when it cannot be made or called.
    bool compile(int id, const QString &body, const QStringList &params, qint64 timeoutMs);
    Reply call(int id, const QVariantList &args, qint64 timeoutMs);
    // The condition `id` of process `generation` is no longer used; told to
    // the process with the next request.
    void forget(int id, quint64 generation);
    void collectGarbage();

    // Starts the process unless it runs; false when it cannot be started.
    bool ensureRunning();
    // Counts the processes started so far: a condition compiled in an
    // earlier one must be made again.
    quint64 generation() const { return m_generation; }
    // Whether a process is running now.
    bool running() const { return m_pid > 0; }
    int newConditionId() { return ++m_lastConditionId; }

    // Publishes `object`'s own invokable methods to scripts as the global
    // `name`, in the running process and in every later one, until
    // unpublished. The object must also be set as `name` on g_pScriptEngine:
    // calls are made through it.
    void publish(const QString &name, QObject *object);
    // Only when `name` is still `object`'s.
    void unpublish(const QString &name, QObject *object);
    // Kills the running process, if any: the next evaluation starts a fresh
    // one. `forgetPublished` also drops every published name.
    void end(bool forgetPublished);

    // Where the program is looked for: beside the library holding this code.
    static QString programPath();

    // The evaluation process's side: takes its settings from the command
    // line, sets its limits, builds its engine and serves requests on
    // standard input and output until the other side closes them. Returns
    // the process's exit status.
    static int serveMain(int argc, char **argv);

private:
    HScriptProcess() = default;
    struct Published {
        QPointer<QObject> object;
        QStringList methods;
    };

    bool start();
    // Sends one request and waits for its Result, serving host calls
    // meanwhile. A failed send, an end of the process, a time-out or a
    // frame that makes no sense kill the process.
    bool exchange(char kind, const QByteArray &payload, qint64 timeoutMs, QByteArray &result);
    // A fresh process's first frame, Ready, read within StartMs; the first
    // request's own time-out starts after it, so a step that never ends
    // waits no longer in a fresh process than in another. A process that
    // does not say so in time, or says something else, is killed.
    bool awaitReady();
    void sendQueued();
    void kill(const char *why);
    QByteArray hostCall(const QByteArray &payload);

    pid_t m_pid = 0;
    int m_fd = -1;
    bool m_fresh = false;        // started, Ready not yet read
    bool m_failedToStart = false; // told once
    quint64 m_generation = 0;
    int m_lastConditionId = 0;
    QVector<int> m_forgotten;    // ids of the running process to drop
    QHash<QString, Published> m_published;
};
