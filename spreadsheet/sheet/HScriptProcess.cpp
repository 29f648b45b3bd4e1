/*
 * Runs formulas and scripts in a separate evaluation process and exchanges frames with it over a
 * socket pair. Requests pass through exchange(), which starts the process if needed, waits for its
 * Ready frame, sends the request and reads frames until the Result, answering the script's calls
 * of published objects on the way. The other end is serveMain(), which sets its limits, builds the
 * engine and hands over to serve(), the loop that handles one request after another. When an
 * exchange fails, the process is killed, so no late answer can be taken for that of the next
 * request. Published objects are remembered here and announced again to each new process; compiled
 * functions are lost with the process that held them.
 */
#include "spreadsheet/sheet/HScriptProcess.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJSValue>
#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>
#include <QQmlEngine>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "spreadsheet/model/HSanitized.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/sheet/HScriptHostLink.h"
#include "spreadsheet/sheet/HScriptWire.h"
#include "spreadsheet/widget/HGlobal.h"

namespace {

// Looked for beside the binary this code is linked into, see programPath().
constexpr char s_programName[] = "Scriptrunner";

// Past an evaluation's own time-out the process has this long to answer: its
// watchdog interrupts the script at the time-out, so only a step the engine
// cannot interrupt (one built-in over a huge text) runs into it.
constexpr qint64 GraceMs = 2000;
// Time a fresh process has to build its engine and say it is ready, before
// its first request's own time counts.
constexpr qint64 StartMs = 15000;
// Address space the evaluation process may take beyond what it holds once
// its engine is built and beyond the memory bounds of its scripts: the
// engine's own bookkeeping, stacks, and a bound's overshoot within a step.
constexpr qint64 AddressMarginMB = 512;
// Processor seconds beyond the report's script time.
constexpr int CpuMarginSeconds = 60;

using HScriptWire::streamed;

// The order done, number, text is the one readReply() takes them out in; the two must change
// together.
QByteArray resultPayload(bool done, bool number, const QString &text)
{
    return streamed([&](QDataStream &out) { out << done << number << text; });
}

// The methods a published object offers scripts: its own class's public
// methods and slots (QObject's own, such as deleteLater, are not offered).
QStringList publishedMethods(const QObject *object)
{
    QStringList names;
    const QMetaObject *meta = object->metaObject();
    // methodOffset() is the index of the first method the object's own class adds, so inherited
    // methods are skipped, those of a class between it and QObject included.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.access() != QMetaMethod::Public
            || (method.methodType() != QMetaMethod::Method
                && method.methodType() != QMetaMethod::Slot))
            continue;
        // Overloads share one name and are listed once; which of them runs is decided in
        // hostCall(), from the values passed.
        const QString name = QString::fromLatin1(method.name());
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

// Fits a 64-bit time-out from the wire into an int: 3000000000 becomes 2147483647 and -5 becomes
// 0, where a plain cast could change the sign.
int clampInt(qint64 value)
{
    return int(std::max<qint64>(0, std::min<qint64>(value, INT_MAX)));
}

// ---- The evaluation process's side ----

// Makes a published object's stand-in: a method function per name that
// sends its call through the link. Made once, before any script runs, so
// the functions it uses are the engine's own.
const char s_standInMaker[] = R"(
(function (slice, call) {
    return function (link, name, methods) {
        var object = {};
        for (var i = 0; i < methods.length; ++i) {
            (function (method) {
                object[method] = function () {
                    return link.call(name, method, call.call(slice, arguments));
                };
            })(methods[i]);
        }
        return object;
    };
})(Array.prototype.slice, Function.prototype.call)
)";

// The first number in statm is the total size of the address space in pages: 50000 pages of 4096
// bytes give 204800000. That is the measure RLIMIT_AS bounds, not the memory in use. Zero when it
// cannot be read.
qint64 addressSpaceBytes()
{
    FILE *file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    long long pages = 0;
    const int read = std::fscanf(file, "%lld", &pages);
    std::fclose(file);
    return read == 1 ? qint64(pages) * ::sysconf(_SC_PAGESIZE) : 0;
}

// Lowers a limit, never raises it above what the process was given.
void lowerLimit(int resource, rlim_t soft, rlim_t hard)
{
    rlimit now {};
    if (::getrlimit(resource, &now) != 0)
        return;
    // A process without privileges may not raise its hard limit, and setrlimit would then refuse
    // the whole request. With a hard limit of 100 already in place, a wish for 180 and 185 becomes
    // 100 and 100.
    if (now.rlim_max != RLIM_INFINITY && hard > now.rlim_max)
        hard = now.rlim_max;
    // setrlimit refuses a soft limit above the hard one, so the soft one follows it down.
    if (soft > hard)
        soft = hard;
    const rlimit wanted { soft, hard };
    (void)::setrlimit(resource, &wanted);
}

void reply(int fd, bool done, bool number, const QString &text)
{
    // If the answer cannot be written, nobody is waiting for it. _Exit leaves at once, without
    // running destructors or exit handlers.
    if (!HScriptWire::writeFrame(fd, HScriptWire::Result, resultPayload(done, number, text)))
        std::_Exit(0);
}

// Evaluate, Compile and Call are answered with exactly one Result each, also when they fail;
// Forget, Collect, Publish and Unpublish get no answer, and their senders wait for none. A new
// kind must keep to one of the two, or both sides fall out of step.
int serve(int fd)
{
    QJSEngine &engine = *g_pScriptEngine;
    HScriptHostLink link(fd);
    // The link lives on this stack frame and has no parent, so the engine would otherwise take
    // ownership of it in newQObject() and delete it on collection. Hence this comes before the
    // wrapping.
    QQmlEngine::setObjectOwnership(&link, QQmlEngine::CppOwnership);
    const QJSValue linkValue = engine.newQObject(&link);
    QJSValue standInMaker = engine.evaluate(QLatin1String(s_standInMaker));
    // Compiled functions by the id the caller chose. They stay until a Forget names them or the
    // process ends.
    QHash<qint32, QJSValue> conditions;
    // Sent once the engine and its library are built, so that the time this takes is not counted
    // against the first request.
    if (!HScriptWire::writeFrame(fd, HScriptWire::Ready, QByteArray()))
        return 0;
    for (;;) {
        char kind = 0;
        QByteArray payload;
        // Between requests the process idles here without a limit. When the other side closes its
        // end, the read fails and the loop is left.
        if (HScriptWire::readFrame(fd, QDeadlineTimer(QDeadlineTimer::Forever), kind, payload)
            != HScriptWire::Status::Read)
            return 0;
        QDataStream in(payload);
        HScriptWire::prepare(in);
        switch (kind) {
        case HScriptWire::Evaluate: {
            QString program;
            qint64 timeoutMs = 0;
            in >> program >> timeoutMs;
            // Each request brings its own time-out, so the global is set anew before anything is
            // run.
            g_scriptTimeoutMs = clampInt(timeoutMs);
            QString text;
            bool number = false;
            // The stream is checked first: a payload cut short must not run as half a program. It
            // is answered as not done instead.
            const bool done = in.status() == QDataStream::Ok
                && HPyExpr::evaluateHere(program, text, number);
            reply(fd, done, number, text);
            break;
        }
        case HScriptWire::Compile: {
            qint32 id = 0;
            QString body;
            QStringList params;
            qint64 timeoutMs = 0;
            in >> id >> body >> params >> timeoutMs;
            g_scriptTimeoutMs = clampInt(timeoutMs);
            QJSValue function;
            // After a damaged payload the function stays undefined, which is not callable, so the
            // request is answered as not done.
            if (in.status() == QDataStream::Ok)
                function = HPyExpr::compileHere(body, params);
            const bool done = function.isCallable();
            // Just callable results are stored, so a Call can rely on what it finds under an id.
            if (done)
                conditions.insert(id, function);
            reply(fd, done, false, QString());
            break;
        }
        case HScriptWire::Call: {
            qint32 id = 0;
            QVariantList args;
            qint64 timeoutMs = 0;
            in >> id >> args >> timeoutMs;
            g_scriptTimeoutMs = clampInt(timeoutMs);
            // An unknown id yields an undefined value, which fails the callable test below. That
            // happens when the function was compiled in an earlier process, and the answer is then
            // not done.
            QJSValue function = conditions.value(id);
            QString text;
            bool done = false;
            if (in.status() == QDataStream::Ok && function.isCallable()) {
                QJSValueList list;
                list.reserve(args.size());
                for (const QVariant &arg : qAsConst(args))
                    list.append(engine.toScriptValue(arg));
                done = HPyExpr::callHere(function, list, text);
            }
            reply(fd, done, false, text);
            break;
        }
        case HScriptWire::Forget: {
            QVector<qint32> ids;
            in >> ids;
            // Dropping the value lets the engine's collector free the function. An id that is not
            // stored, such as one whose compilation failed, is passed over.
            for (qint32 id : qAsConst(ids))
                conditions.remove(id);
            break;
        }
        case HScriptWire::Collect:
            engine.collectGarbage();
            break;
        case HScriptWire::Publish: {
            QString name;
            QStringList methods;
            in >> name >> methods;
            if (in.status() == QDataStream::Ok && standInMaker.isCallable())
                engine.globalObject().setProperty(
                        name, standInMaker.call({ linkValue, name, engine.toScriptValue(methods) }));
            break;
        }
        case HScriptWire::Unpublish: {
            QString name;
            in >> name;
            if (in.status() == QDataStream::Ok)
                engine.globalObject().deleteProperty(name);
            break;
        }
        default:
            // An unknown kind means the two sides no longer agree on the protocol, so serving
            // ends.
            return 2;
        }
    }
}

} // namespace

// ---- HScriptHostLink ----

QJSValue HScriptHostLink::call(const QString &object, const QString &method, const QJSValue &args)
{
    // The link knows its engine because serve() wrapped it with newQObject().
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    // Only plain values go: anything else goes as its text, as a method
    // taking a number or a text would see it. Nesting never leaves here.
    const int count = args.property(QStringLiteral("length")).toInt();
    // Checked before the values are converted. The script sees an exception it can catch;
    // throwError() merely records it, so the method has to return right after.
    if (count > HScriptWire::MaxHostArguments) {
        engine->throwError(QJSValue::RangeError,
                           object + QLatin1Char('.') + method
                                   + QStringLiteral(": too many arguments"));
        return QJSValue();
    }
    QVariantList values;
    values.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QJSValue arg = args.property(quint32(i));
        if (arg.isBool()) {
            values.append(arg.toBool());
        } else if (arg.isNumber()) {
            values.append(arg.toNumber());
        } else if (arg.isString()) {
            values.append(arg.toString());
        } else if (arg.isNull() || arg.isUndefined()) {
            // Null and undefined both travel as a null value; the receiving side cannot tell them
            // apart.
            values.append(QVariant::fromValue(nullptr));
        } else {
            QString text;
            // Making the text may run the object's own toString, and so script code. If that
            // throws, the call is given up before anything is sent.
            if (!g_pScriptEngine || !g_pScriptEngine->textOf(arg, text)) {
                engine->throwError(QJSValue::TypeError,
                                   object + QLatin1Char('.') + method
                                           + QStringLiteral(": an argument has no text"));
                return QJSValue();
            }
            values.append(text);
        }
    }
    QByteArray request;
    {
        QDataStream out(&request, QIODevice::WriteOnly);
        HScriptWire::prepare(out);
        out << object << method;
        (void)HScriptWire::writeArguments(out, values);
    }
    // Nothing has been written yet, so refusing here costs the script an exception, not the
    // process: the frames on the socket stay in step.
    if (request.size() > HScriptWire::MaxFrameBytes - 1) {
        engine->throwError(QJSValue::RangeError,
                           object + QLatin1Char('.') + method
                                   + QStringLiteral(": the arguments are too large"));
        return QJSValue();
    }
    if (!HScriptWire::writeFrame(m_fd, HScriptWire::HostCall, request))
        std::_Exit(0);
    // The other side is inside exchange() now and answers a HostCall with one HostReply before it
    // reads on. No other kind can rightly arrive here, and without the reply the script cannot
    // continue.
    char kind = 0;
    QByteArray payload;
    if (HScriptWire::readFrame(m_fd, QDeadlineTimer(QDeadlineTimer::Forever), kind, payload)
            != HScriptWire::Status::Read
        || kind != HScriptWire::HostReply)
        std::_Exit(0);
    QDataStream in(payload);
    HScriptWire::prepare(in);
    bool ok = false;
    QVariant value;
    QString error;
    in >> ok >> value >> error;
    // A refusal by hostCall() and a reply that cannot be read both become an exception in the
    // script. The fixed text serves when no reason came along.
    if (in.status() != QDataStream::Ok || !ok) {
        engine->throwError(error.isEmpty() ? QStringLiteral("sheet call refused") : error);
        return QJSValue();
    }
    return engine->toScriptValue(value);
}

// ---- HScriptProcess ----

HScriptProcess &HScriptProcess::instance()
{
    // Never destroyed: conditions held by objects that go at exit still
    // reach it. The process ends with this one, its socket closed.
    static HScriptProcess *s_instance = new HScriptProcess;
    return *s_instance;
}

// Asks the loader which file holds this very function, and takes that file's folder. Code in
// /opt/app/lib/libsheet.so leads to /opt/app/lib/Scriptrunner, wherever the main program or the
// working directory is. Empty when the loader cannot tell.
QString HScriptProcess::programPath()
{
    Dl_info info {};
    if (::dladdr(reinterpret_cast<void *>(&HScriptProcess::programPath), &info) == 0
        || !info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath() + QLatin1Char('/')
        + QLatin1String(s_programName);
}

// Spawns the process and announces the published objects to it, but does not wait for it to be
// ready: that is left to awaitReady(). On success m_pid, m_fd and m_generation describe the new
// process.
bool HScriptProcess::start()
{
    const QByteArray path = QFile::encodeName(programPath());
    int pair[2];
    // Close-on-exec keeps both ends out of other programs this process starts. A stray copy would
    // hide the closing of the socket from the side that waits for it.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The copy made as descriptor 0 does not carry close-on-exec and survives into the program,
    // where serve(0) uses it.
    posix_spawn_file_actions_adddup2(&files, pair[1], 0);
    // Standard output is discarded, while standard error stays shared, so messages written there
    // still appear.
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    // Comes after the copy to 0, since it closes the original end as well. Descriptors 0, 1 and 2
    // are left.
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    // Its own signal handlers: the defaults for every signal this process
    // handles or ignores (the Java machine catches SIGSEGV), none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An exec resets handled signals by itself, but ignored ones and the blocked mask would be
    // inherited. SIGKILL and SIGSTOP cannot be changed.
    for (int s = 1; s < 32; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            sigaddset(&defaults, s);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // serveMain() reads these by position, argv[1] to argv[5]. The arrays must outlive the spawn,
    // as argv points into them.
    const QByteArray platform = QFile::encodeName(g_platformPath);
    const QByteArray memory = QByteArray::number(g_scriptMemoryMB);
    const QByteArray reportMemory = QByteArray::number(g_scriptReportMemoryMB);
    // A report time of 120 seconds gives 180 seconds of processor time; 0 stands for no limit.
    const QByteArray cpu = QByteArray::number(
            g_scriptReportSeconds > 0 ? g_scriptReportSeconds + CpuMarginSeconds : 0);
    // Lets the child notice that this process ended before the child could ask to be ended with
    // it.
    const QByteArray parent = QByteArray::number(qint64(::getpid()));
    char *argv[] = { const_cast<char *>(path.constData()), const_cast<char *>(platform.constData()),
                     const_cast<char *>(memory.constData()),
                     const_cast<char *>(reportMemory.constData()),
                     const_cast<char *>(cpu.constData()), const_cast<char *>(parent.constData()),
                     nullptr };
    // An environment of its own: nothing of this process's (a connection's
    // password variable among them) has any business there. Its texts are
    // UTF-8; a sanitized build keeps the sanitizers' options, which are the
    // build's, not the mission's.
    QList<QByteArray> variables { QByteArrayLiteral("LANG=C.UTF-8"),
                                  QByteArrayLiteral("LC_ALL=C.UTF-8") };
    if (g_addressSanitized) {
        for (const char *name : { "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS" }) {
            if (const char *value = std::getenv(name))
                variables.append(QByteArray(name) + '=' + value);
        }
    }
    // These pointers lead into the arrays held by the list above, which must stay unchanged until
    // the spawn is done.
    QVector<char *> environment;
    for (const QByteArray &variable : qAsConst(variables))
        environment.append(const_cast<char *>(variable.constData()));
    environment.append(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself and need not set errno, so the message below is
    // made from the returned value.
    const int spawned = ::posix_spawn(&pid, path.constData(), &files, &attributes, argv,
                                      environment.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    if (spawned != 0) {
        ::close(pair[0]);
        // Each request tries to start the process again, so the message is printed at the first
        // failure and not for every formula.
        if (!m_failedToStart)
            std::fprintf(stderr,
                         "Script evaluation: %s cannot be started (%s); formulas and scripts are "
                         "left unevaluated.\n",
                         path.constData(), std::strerror(spawned));
        m_failedToStart = true;
        return false;
    }
    m_pid = pid;
    m_fd = pair[0];
    // Ready has not been read yet; awaitReady() must take it off the socket before any answer is
    // read.
    m_fresh = true;
    // Ids compiled by the previous process mean nothing to this one. forget() compares this number
    // to tell them apart.
    ++m_generation;
    m_forgotten.clear();
    // A new process knows no published object. Sending them now, ahead of any other request, makes
    // them available to the first script it runs. The frames may be written before it is ready, as
    // the socket holds them.
    for (auto it = m_published.constBegin(); it != m_published.constEnd(); ++it) {
        const QString name = it.key();
        const QStringList methods = it->methods;
        if (!HScriptWire::writeFrame(m_fd, HScriptWire::Publish,
                                     streamed([&](QDataStream &out) { out << name << methods; }))) {
            kill("did not take its first request");
            return false;
        }
    }
    return true;
}

// Ends the process, waits for it and resets the state so that the next request starts a new one.
// The published objects are kept. Without a reason the end is silent.
void HScriptProcess::kill(const char *why)
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    pid_t reaped;
    // The wait collects the exit status; without it the process would stay behind as a zombie. A
    // signal arriving meanwhile interrupts the wait, which is then repeated.
    do
        reaped = ::waitpid(m_pid, &status, 0);
    while (reaped < 0 && errno == EINTR);
    ::close(m_fd);
    m_fd = -1;
    m_pid = 0;
    m_forgotten.clear();
    if (!why)
        return;
    // A process that had already ended by itself keeps its own status, as the SIGKILL above came
    // too late to change it. Passing the processor limit thus shows as SIGXCPU. SIGKILL is not
    // mentioned, since it may be the one sent here.
    char how[64] = "";
    if (reaped > 0 && WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
        std::snprintf(how, sizeof how, " (signal %d)", WTERMSIG(status));
    else if (reaped > 0 && WIFEXITED(status))
        std::snprintf(how, sizeof how, " (exit status %d)", WEXITSTATUS(status));
    std::fprintf(stderr,
                 "Script evaluation: the evaluation process %s%s; the formula or script is left "
                 "unevaluated, the next one starts a new process.\n",
                 why, how);
}

void HScriptProcess::end(bool forgetPublished)
{
    // Unless the objects are forgotten too, the next start publishes them again.
    kill(nullptr);
    if (forgetPublished)
        m_published.clear();
}

bool HScriptProcess::ensureRunning()
{
    if (m_pid > 0) {
        // Ended since its last answer (its processor time, the system's
        // memory killer): a request would find it gone.
        int status = 0;
        // WNOHANG makes this a question: 0 while the process runs, its id once it has ended. The
        // id is then released and may be given to another process, so it must be cleared here and
        // not be passed to kill().
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            ::close(m_fd);
            m_fd = -1;
            m_pid = 0;
        }
    }
    return m_pid > 0 || start();
}

// Sends the ids gathered by forget() as one frame. A failed write is not handled here, because the
// request written next meets the same closed socket and ends the process properly.
void HScriptProcess::sendQueued()
{
    if (m_forgotten.isEmpty())
        return;
    const QVector<int> ids = m_forgotten;
    m_forgotten.clear();
    // The reading side expects a vector of qint32, so the element type is fixed for the wire.
    QVector<qint32> wire(ids.begin(), ids.end());
    (void)HScriptWire::writeFrame(m_fd, HScriptWire::Forget,
                                  streamed([&](QDataStream &out) { out << wire; }));
}

// Sends one request and waits for its Result. False means no answer, and a process that had been
// started is gone by then; callers need no cleanup of their own.
bool HScriptProcess::exchange(char kind, const QByteArray &payload, qint64 timeoutMs,
                              QByteArray &result)
{
    if (!ensureRunning() || !awaitReady())
        return false;
    // Comes after awaitReady() and before the deadline is set, so neither the start nor the queue
    // uses up the request's time.
    sendQueued();
    // A time-out of 5000 gives 7000 ms in all, host calls included, as the deadline is set once
    // for the whole loop. Zero or less waits without limit.
    const QDeadlineTimer deadline = timeoutMs > 0 ? QDeadlineTimer(timeoutMs + GraceMs)
                                                  : QDeadlineTimer(QDeadlineTimer::Forever);
    if (!HScriptWire::writeFrame(m_fd, kind, payload)) {
        kill("was gone");
        return false;
    }
    for (;;) {
        char answer = 0;
        QByteArray frame;
        const HScriptWire::Status status = HScriptWire::readFrame(m_fd, deadline, answer, frame);
        if (status == HScriptWire::Status::TimedOut) {
            kill("did not answer in time");
            return false;
        }
        if (status != HScriptWire::Status::Read) {
            kill(status == HScriptWire::Status::Closed ? "ended" : "sent a frame too large");
            return false;
        }
        if (answer == HScriptWire::HostCall) {
            // A call is served within the request's time, which it counts
            // against: none is started once that is spent.
            if (deadline.hasExpired()) {
                kill("did not answer in time");
                return false;
            }
            // The object's method runs here, in this process, while the script waits in
            // HScriptHostLink::call(). The loop then goes on reading, since the script may make
            // further calls before its Result.
            if (!HScriptWire::writeFrame(m_fd, HScriptWire::HostReply, hostCall(frame))) {
                kill("was gone");
                return false;
            }
            continue;
        }
        // Besides calls, a Result is the one thing that may come. A second Ready, for instance,
        // would show that the sides are out of step.
        if (answer != HScriptWire::Result) {
            kill("sent a frame out of turn");
            return false;
        }
        result = frame;
        return true;
    }
}

bool HScriptProcess::awaitReady()
{
    // Ready comes once per process. Left unread, it would reach exchange() in place of the first
    // Result.
    if (!m_fresh)
        return true;
    char kind = 0;
    QByteArray frame;
    const HScriptWire::Status status
        = HScriptWire::readFrame(m_fd, QDeadlineTimer(StartMs), kind, frame);
    if (status != HScriptWire::Status::Read || kind != HScriptWire::Ready) {
        kill(status == HScriptWire::Status::TimedOut ? "did not start in time"
                 : status == HScriptWire::Status::Closed ? "ended"
                 : "sent a frame out of turn");
        return false;
    }
    m_fresh = false;
    return true;
}

namespace {

HScriptProcess::Reply readReply(bool exchanged, const QByteArray &frame)
{
    HScriptProcess::Reply reply;
    if (!exchanged)
        return reply;
    QDataStream in(frame);
    HScriptWire::prepare(in);
    in >> reply.done >> reply.number >> reply.text;
    // Fields read before the damage are dropped as well: a reply must not count as done with a
    // broken text.
    if (in.status() != QDataStream::Ok)
        reply = HScriptProcess::Reply();
    return reply;
}

} // namespace

HScriptProcess::Reply HScriptProcess::evaluate(const QString &program, qint64 timeoutMs)
{
    QByteArray frame;
    // The time-out travels twice: in the payload, for the process to interrupt the script, and to
    // exchange(), which adds the grace time and ends a process that does not react.
    const bool exchanged = exchange(
            HScriptWire::Evaluate,
            streamed([&](QDataStream &out) { out << program << timeoutMs; }), timeoutMs, frame);
    return readReply(exchanged, frame);
}

bool HScriptProcess::compile(int id, const QString &body, const QStringList &params,
                             qint64 timeoutMs)
{
    // With 3000 ms this side waits up to 3000 * 2 + 2000 = 8000 ms, while the payload carries the
    // single 3000.
    QByteArray frame;
    // The text is evaluated twice over there, each time bounded.
    const bool exchanged = exchange(
            HScriptWire::Compile,
            streamed([&](QDataStream &out) { out << qint32(id) << body << params << timeoutMs; }),
            timeoutMs * 2, frame);
    return readReply(exchanged, frame).done;
}

HScriptProcess::Reply HScriptProcess::call(int id, const QVariantList &args, qint64 timeoutMs)
{
    QByteArray frame;
    // The id is known just to the process that compiled it. After a restart the call comes back as
    // not done, and the function has to be compiled again.
    const bool exchanged = exchange(
            HScriptWire::Call,
            streamed([&](QDataStream &out) { out << qint32(id) << args << timeoutMs; }),
            timeoutMs, frame);
    return readReply(exchanged, frame);
}

void HScriptProcess::forget(int id, quint64 generation)
{
    // The id waits for the next exchange instead of costing a frame of its own. If the process has
    // changed since, the function went with the old one, and the same id may by now belong to a
    // new function that must stay.
    if (m_pid > 0 && generation == m_generation)
        m_forgotten.append(id);
}

void HScriptProcess::collectGarbage()
{
    // Starts no process for this: without one there is nothing to collect. No answer is awaited.
    if (m_pid > 0 && !HScriptWire::writeFrame(m_fd, HScriptWire::Collect, QByteArray()))
        kill("was gone");
}

void HScriptProcess::publish(const QString &name, QObject *object)
{
    if (!object)
        return;
    Published entry;
    entry.object = object;
    entry.methods = publishedMethods(object);
    // Recorded before it is sent, so a process started later, or after a failed write, still
    // learns of the object through start().
    m_published.insert(name, entry);
    if (m_pid > 0
        && !HScriptWire::writeFrame(
                m_fd, HScriptWire::Publish,
                streamed([&](QDataStream &out) { out << name << entry.methods; })))
        kill("was gone");
}

void HScriptProcess::unpublish(const QString &name, QObject *object)
{
    const auto it = m_published.find(name);
    // A name may have passed to another object: after publishing A and then B under one name,
    // withdrawing A must leave B in place. An entry whose object is gone can be removed by whoever
    // asks.
    if (it == m_published.end() || (it->object && it->object != object))
        return;
    m_published.erase(it);
    if (m_pid > 0
        && !HScriptWire::writeFrame(m_fd, HScriptWire::Unpublish,
                                    streamed([&](QDataStream &out) { out << name; })))
        kill("was gone");
}

// Carries out a script's call on the real object and returns the reply frame's payload. Each
// failure becomes an error text, so the waiting script gets an answer in any case.
QByteArray HScriptProcess::hostCall(const QByteArray &payload)
{
    QDataStream in(payload);
    HScriptWire::prepare(in);
    QString name;
    QString method;
    QVariantList args;
    in >> name >> method;
    // Flat, bounded in number: a request the evaluation process built any
    // other way is refused, never decoded by recursion.
    const bool read = in.status() == QDataStream::Ok && HScriptWire::readArguments(in, args);
    bool ok = false;
    QVariant value;
    QString error;
    // The name is looked up in the record of published objects, and the method must be in the list
    // made at publishing. Anything else on the object, deleteLater for example, is refused.
    const auto it = m_published.constFind(name);
    if (!read) {
        error = QStringLiteral("TypeError: ") + name + QLatin1Char('.') + method
            + QStringLiteral(": arguments refused");
    } else if (it == m_published.constEnd() || !it->object
        || !it->methods.contains(method) || !g_pScriptEngine) {
        error = QStringLiteral("TypeError: ") + name + QLatin1Char('.') + method
            + QStringLiteral(" is not available");
    } else {
        // Made through this process's engine, which converts the values
        // and picks among a method's overloads as it does for its own
        // scripts. Only plain values come in: no script of the report runs
        // here.
        QJSValue wrapper = g_pScriptEngine->globalObject().property(name);
        QJSValue function = wrapper.property(method);
        // The object must also be the global of that name in this process's engine. The comparison
        // makes sure the call reaches the published object and not something else set there since.
        if (wrapper.toQObject() != it->object.data() || !function.isCallable()) {
            error = QStringLiteral("TypeError: ") + name + QLatin1Char('.') + method
                + QStringLiteral(" is not available");
        } else {
            QJSValueList list;
            list.reserve(args.size());
            for (const QVariant &arg : qAsConst(args))
                list.append(g_pScriptEngine->toScriptValue(arg));
            // The wrapper goes along as the this value, which a method of a wrapped object needs
            // to find its object.
            const QJSValue result = function.callWithInstance(wrapper, list);
            ok = !result.isError();
            if (ok)
                value = result.toVariant();
            else
                error = result.toString();
        }
    }
    // HScriptHostLink::call() reads these in the same order: ok, value, error.
    return streamed([&](QDataStream &out) { out << ok << value << error; });
}

// ---- The evaluation program ----

int HScriptProcess::serveMain(int argc, char **argv)
{
    // The program name and the five values start() passes: platform path, the two memory bounds,
    // processor seconds and the id of the process served.
    if (argc < 6)
        return 2;
    // Ends with the process it serves, whatever ends that one.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal works from the moment it is set. If the other process ended before that,
    // this one already has a new parent, and no signal would come.
    if (qint64(::getppid()) != QByteArray(argv[5]).toLongLong())
        return 0;
    lowerLimit(RLIMIT_CORE, 0, 0);
    const int cpuSeconds = QByteArray(argv[4]).toInt();
    // At the soft limit the system sends SIGXCPU, which ends the process by default; five seconds
    // later it would be killed outright. 180 thus gives 180 and 185.
    if (cpuSeconds > 0)
        lowerLimit(RLIMIT_CPU, rlim_t(cpuSeconds), rlim_t(cpuSeconds) + 5);

    // The Qt application object has to exist before a script engine is created.
    QCoreApplication app(argc, argv);
    // The path and the memory bound must be set before the engine is made: its constructor reads
    // both, to find the library and to bound the text functions.
    setPlatformPath(QFile::decodeName(argv[1]));
    g_scriptMemoryMB = QByteArray(argv[2]).toInt();
    g_scriptReportMemoryMB = QByteArray(argv[3]).toInt();
    // The report's script time is counted by the process it serves, which
    // gives every request its share.
    g_scriptReportSeconds = 0;
    g_scriptTimeoutMs = 0;
    g_pScriptEngine = new HScriptEngine;

    // The address space: what the process holds now, what its scripts may
    // take, and a margin. Sanitizers reserve far more than they use.
    if (!g_addressSanitized && (g_scriptMemoryMB > 0 || g_scriptReportMemoryMB > 0)) {
        // Bounds of 256 and 512 give 256 + 512 + 512 = 1280 MB on top of what is held now. A
        // negative bound counts as zero.
        const qint64 scripts = qint64(std::max(g_scriptMemoryMB, 0))
                + qint64(std::max(g_scriptReportMemoryMB, 0)) + AddressMarginMB;
        // Measured after the engine is built, so what the engine and its library have reserved is
        // not taken from the scripts' share. The shift turns megabytes into bytes.
        const qint64 limit = addressSpaceBytes() + (scripts << 20);
        lowerLimit(RLIMIT_AS, rlim_t(limit), rlim_t(limit));
    }
    HPyExpr::startReport();
    // Descriptor 0 is the socket end that start() placed there, not an ordinary standard input.
    return serve(0);
}
