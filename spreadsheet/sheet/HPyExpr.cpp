#include "spreadsheet/sheet/HPyExpr.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJSValue>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QVector>
#include <QWaitCondition>

#include <algorithm>
#include <climits>
#include <cmath>
#include <pthread.h>

#include "spreadsheet/files/HTemplateFileLog.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HExactNumber.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/sheet/HScriptProcess.h"
#include "spreadsheet/widget/HGlobal.h"

namespace {

const QString s_errorText = QStringLiteral("#ERROR!");

// ---- Watchdog ----

// Interrupts an evaluation that runs past its deadline or makes the process
// grow past its memory bound, so a script that never ends or fills memory
// cannot hang or end the process. The engine checks for an interrupt between
// steps, so one step that allocates much (a built-in over a huge text) is
// only seen once it has returned. One thread for the process, started on the
// first bounded evaluation and joined at exit; between evaluations it sleeps
// on m_wake without a deadline.
class HScriptWatchdog
{
public:
    // The thread gets a small stack of its own: a process whose address
    // space is nearly taken (the Java machine reserves its heap first) has
    // no room for the default one, and the thread needs little.
    HScriptWatchdog()
    {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0)
            return;
        if (pthread_attr_setstacksize(&attr, StackBytes) == 0)
            m_started = pthread_create(&m_thread, &attr, &HScriptWatchdog::start, this) == 0;
        pthread_attr_destroy(&attr);
    }

    ~HScriptWatchdog()
    {
        if (!m_started)
            return;
        {
            QMutexLocker locker(&m_mutex);
            m_stopping = true;
            m_wake.wakeAll();
        }
        pthread_join(m_thread, nullptr);
    }

    // False when the thread could not be started: nothing can then be
    // bounded, and a bounded evaluation is refused.
    bool started() const { return m_started; }

    // Starts watching one evaluation of `engine`: a time-out of 0 or less
    // sets no deadline, a resident-memory limit of 0 or less no memory bound.
    void arm(QJSEngine *engine, qint64 timeoutMs, qint64 memoryLimit)
    {
        QMutexLocker locker(&m_mutex);
        m_engine = engine;
        m_deadline = timeoutMs > 0 ? QDeadlineTimer(timeoutMs)
                                   : QDeadlineTimer(QDeadlineTimer::Forever);
        m_memoryLimit = std::max<qint64>(memoryLimit, 0);
        m_fired = false;
        m_wake.wakeAll();
    }

    // Stops watching; true when the evaluation was interrupted. The caller
    // then clears the engine's interrupt flag: the watchdog may fire after
    // the script has returned but before this call.
    // `resident` receives what the process holds now when memory was
    // watched, else 0.
    bool disarm(qint64 &resident)
    {
        QMutexLocker locker(&m_mutex);
        m_engine = nullptr;
        // A step that grew past the bound and returned before the next poll.
        resident = m_memoryLimit > 0 ? processResidentBytes() : 0;
        const bool grown = m_memoryLimit > 0 && resident > m_memoryLimit;
        const bool fired = m_fired || grown;
        m_fired = false;
        return fired;
    }

private:
    static void *start(void *self)
    {
        static_cast<HScriptWatchdog *>(self)->run();
        return nullptr;
    }

    void run()
    {
        QMutexLocker locker(&m_mutex);
        while (!m_stopping) {
            if (!m_engine) {
                m_wake.wait(&m_mutex);
            } else if (m_deadline.hasExpired()
                       || (m_memoryLimit > 0 && processResidentBytes() > m_memoryLimit)) {
                // Thread-safe by contract; the engine stays alive while it is
                // armed, as disarm() runs under the same lock.
                m_engine->setInterrupted(true);
                m_fired = true;
                m_engine = nullptr;
            } else if (m_memoryLimit > 0) {
                const qint64 wait = m_deadline.isForever()
                    ? PollMs
                    : std::min<qint64>(m_deadline.remainingTime(), PollMs);
                m_wake.wait(&m_mutex, QDeadlineTimer(wait));
            } else {
                m_wake.wait(&m_mutex, m_deadline);
            }
        }
    }

    // Guarded by m_mutex: the evaluating thread arms and disarms, the watchdog
    // thread reads the deadline and fires.
    QMutex m_mutex;
    QWaitCondition m_wake;
    static constexpr qint64 PollMs = 10; // memory polls while armed

    QJSEngine *m_engine = nullptr; // armed when not null
    QDeadlineTimer m_deadline;
    qint64 m_memoryLimit = 0;      // resident bytes; 0: not watched
    bool m_fired = false;
    bool m_stopping = false;
    static constexpr size_t StackBytes = 256 * 1024;
    // Set in the constructor's body: the thread starts once every member it
    // reads is built.
    pthread_t m_thread {};
    bool m_started = false;
};

HScriptWatchdog &watchdog()
{
    static HScriptWatchdog s_watchdog;
    return s_watchdog;
}

// What one report's evaluations have taken together (HPyExpr::startReport):
// their time, and the memory they left the process holding, each
// evaluation's growth (or shrinking) added. What the report does between
// evaluations (data, layout) is not counted.
struct HReportBudget
{
    bool started = false;
    qint64 spentMs = 0;
    qint64 heldBytes = 0;
    // Evaluations refused because the time or the memory was spent: told
    // once, in one warning, when the report ends.
    qint64 undoneForTime = 0;
    qint64 undoneForMemory = 0;
};

HReportBudget &reportBudget()
{
    static HReportBudget s_budget;
    return s_budget;
}

// Runs `step` (one evaluation or call in the process's engine, and every
// conversion of what it gave, which may run script too) bounded by
// g_scriptTimeoutMs and g_scriptMemoryMB, and by what is left of the
// report's budget. False when it was interrupted or passed a memory bound
// (the memory it left is then collected), or was not run: the budget is
// spent, or the evaluation could not be watched.
template<typename Step>
bool bounded(Step step)
{
    HReportBudget &budget = reportBudget();
    qint64 timeoutMs = g_scriptTimeoutMs > 0 ? g_scriptTimeoutMs : 0;
    if (budget.started && g_scriptReportSeconds > 0) {
        const qint64 left = qint64(g_scriptReportSeconds) * 1000 - budget.spentMs;
        if (left <= 0) {
            ++budget.undoneForTime;
            return false;
        }
        timeoutMs = timeoutMs > 0 ? std::min(timeoutMs, left) : left;
    }
    qint64 growthBytes = qint64(std::max(g_scriptMemoryMB, 0)) << 20;
    const bool held = budget.started && g_scriptReportMemoryMB > 0;
    if (held) {
        const qint64 total = qint64(g_scriptReportMemoryMB) << 20;
        if (budget.heldBytes >= total) {
            // What earlier evaluations left unreachable is given back first.
            const qint64 before = processResidentBytes();
            g_pScriptEngine->collectGarbage();
            budget.heldBytes += processResidentBytes() - before;
            if (budget.heldBytes >= total) {
                ++budget.undoneForMemory;
                return false;
            }
        }
        const qint64 left = total - budget.heldBytes;
        growthBytes = growthBytes > 0 ? std::min(growthBytes, left) : left;
    }
    const qint64 base = growthBytes > 0 ? processResidentBytes() : 0;
    const qint64 memoryLimit = growthBytes > 0 && base > 0 ? base + growthBytes : 0;
    const bool watched = timeoutMs > 0 || memoryLimit > 0;
    if (watched) {
        if (!watchdog().started())
            return false;
        watchdog().arm(g_pScriptEngine, timeoutMs, memoryLimit);
    }
    QElapsedTimer timer;
    timer.start();
    step();
    if (budget.started)
        budget.spentMs += timer.elapsed();
    qint64 resident = 0;
    const bool interrupted = watched && watchdog().disarm(resident);
    if (interrupted) {
        g_pScriptEngine->setInterrupted(false);
        g_pScriptEngine->collectGarbage();
        resident = 0;
    }
    if (held && base > 0)
        budget.heldBytes += (resident > 0 ? resident : processResidentBytes()) - base;
    return !interrupted;
}

bool s_contained = false;

// Makes one request to the evaluation process, `request(timeoutMs)`, with
// the evaluation time-out within what is left of the report's script time,
// and counts the wait (a start of the process included) against it. False
// when that time is spent or the request failed.
template<typename Request>
bool requestInReportTime(Request request)
{
    HReportBudget &budget = reportBudget();
    qint64 timeoutMs = g_scriptTimeoutMs > 0 ? g_scriptTimeoutMs : 0;
    if (budget.started && g_scriptReportSeconds > 0) {
        const qint64 left = qint64(g_scriptReportSeconds) * 1000 - budget.spentMs;
        if (left <= 0) {
            ++budget.undoneForTime;
            return false;
        }
        timeoutMs = timeoutMs > 0 ? std::min(timeoutMs, left) : left;
    }
    QElapsedTimer timer;
    timer.start();
    // The requests' own answers and the calls they make back here are
    // counted against the same time.
    const bool done = request(timeoutMs);
    if (budget.started)
        budget.spentMs += timer.elapsed();
    return done;
}

// Evaluates `program` where evaluations run now, bounded in size, time and
// memory. False when the script was refused, failed or was interrupted.
bool evaluate(const QString &program, QString &text, bool *number = nullptr)
{
    if (!HPyExpr::fitsEngine(program))
        return false;
    bool isNumber = false;
    if (s_contained) {
        HScriptProcess::Reply reply;
        if (!requestInReportTime([&](qint64 timeoutMs) {
                reply = HScriptProcess::instance().evaluate(program, timeoutMs);
                return reply.done;
            }))
            return false;
        text = std::move(reply.text);
        isNumber = reply.number;
    } else if (!HPyExpr::evaluateHere(program, text, isNumber)) {
        return false;
    }
    if (number)
        *number = isNumber;
    return true;
}

// ---- Expression preparation and result clean-up ----

// Wraps every parenthesised divisor d written /(d) as /(ASSERTDIVZERO(d)), so
// a zero divisor fails instead of giving infinity. A "/" inside a
// double-quoted string is skipped; the first "/" not followed (after blanks)
// by "(" ends the guard, as does a divisor whose "(" is never closed. The
// divisor's own slashes are examined next, so nested divisors are guarded as
// well. One pass: brackets are paired by depth alone (quotes not considered,
// as searchPairOfChar pairs them), and the guards go in as the text is copied.
// A leading "=" is left out of the copy: moving the whole guarded text one
// place afterwards cost as much again.
QString guardDivisors(const QString &expr)
{
    static const QString guard = QStringLiteral("(ASSERTDIVZERO");
    const int from = expr.startsWith(QLatin1Char('=')) ? 1 : 0;
    if (!expr.contains(QLatin1Char('/')))
        return expr.mid(from);
    const int size = expr.size();
    QVector<int> closing(size, -1);
    QVector<int> opened;
    for (int i = 0; i < size; ++i) {
        if (expr.at(i) == QLatin1Char('('))
            opened.append(i);
        else if (expr.at(i) == QLatin1Char(')') && !opened.isEmpty())
            closing[opened.takeLast()] = i;
    }
    // What goes in before a position: the guard before a divisor's "(", the
    // extra ")" before its ")".
    QVector<char> insert(size, 0);
    int guards = 0;
    bool quoted = false;
    for (int p = 0; p < size; ++p) {
        const QChar ch = expr.at(p);
        if (ch == QLatin1Char('"'))
            quoted = !quoted;
        if (ch != QLatin1Char('/') || quoted)
            continue;
        // The last "(" of the run after "/" opens the divisor: in 10/((2)+3)
        // that is the one of (2).
        int open = -1;
        int i = p + 1;
        while (i < size && (expr.at(i) == QLatin1Char(' ') || expr.at(i) == QLatin1Char('('))) {
            if (expr.at(i) == QLatin1Char('('))
                open = i;
            ++i;
        }
        if (open < 0 || closing.at(open) < 0)
            break;
        insert[open] = '(';
        insert[closing.at(open)] = ')';
        ++guards;
        p = open;
    }
    // Reserved whole: a text of short divisors grows several times over,
    // and growing it piecemeal copied it again and again.
    QString c;
    c.reserve(int(std::min<qint64>(qint64(size - from) + qint64(guards) * (guard.size() + 1),
                                   INT_MAX / 4)));
    for (int i = from; i < size; ++i) {
        if (insert.at(i) == '(')
            c += guard;
        else if (insert.at(i) == ')')
            c += QLatin1Char(')');
        c += expr.at(i);
    }
    return c;
}

// Floating-point noise of a long decimal: a run of four or more "9"s (or,
// failing that, "0"s) that reaches the last two places is rounded away at
// the place before the run, so 2.9999999999999996 gives 3,
// 0.30000000000000004 gives 0.3 and 0.0000012349999999 gives 0.000001235.
void cleanLongDecimal(QString &result)
{
    if (result.size() <= 12 || !isNumber(result))
        return;
    const int point = result.indexOf(QLatin1Char('.'));
    if (point < 0 || result.size() - point - 1 < 9)
        return;
    int last9 = -1;
    int run9 = 0;
    int last0 = -1;
    int run0 = 0;
    for (int i = point + 1; i < result.size(); ++i) {
        const QChar ch = result.at(i);
        if (ch == QLatin1Char('9')) {
            run9 = (last9 == i - 1) ? run9 + 1 : 1;
            last9 = i;
        } else if (ch == QLatin1Char('0')) {
            run0 = (last0 == i - 1) ? run0 + 1 : 1;
            last0 = i;
        }
    }
    const int nearEnd = result.size() - 2;
    int runStart = -1;
    if (run9 >= 4) {
        if (last9 >= nearEnd)
            runStart = last9 - run9 + 1;
    } else if (run0 >= 4 && last0 >= nearEnd) {
        runStart = last0 - run0 + 1;
    }
    HDecimal value;
    if (runStart > point && HDecimal::parse(result, value))
        result = value.rounded(runStart - point - 1).valueText();
}

// An expression returned as it is was not evaluated to anything, and an
// error, undefined or null value is no evidence that a condition holds.
bool conditionHolds(const QString &result, const QString &expr)
{
    return !(result.isEmpty() || result == expr || result == QLatin1String("false")
             || result == QLatin1String("0") || result == s_errorText
             || result == QLatin1String("undefined") || result == QLatin1String("null"));
}

} // namespace

// ---- HPyExpr ----

HPyExpr::HPyExpr()
{
    if (!g_pScriptEngine) {
        g_pScriptEngine = new HScriptEngine;
        addMallocCount();
    }
}

HPyExpr::~HPyExpr() = default;

bool HPyExpr::runCalcExpr(const QString &expr, const QString &unused, QString &result,
                          const QString &infiniteStr)
{
    Q_UNUSED(unused)
    QString c = guardDivisors(expr);
    // isNumber rejects the empty text, which would otherwise evaluate to
    // "undefined"; an empty expression is an empty value.
    if (c.isEmpty() || isNumber(c)) {
        result = c;
        return true;
    }

    QString text;
    bool number = false;
    if (!evaluate(c, text, &number)) {
        result = expr;
        return false;
    }
    result = text;
    // A text result is the text ("NaN", "0.1234567899999"): only a number
    // is cleaned of noise and checked for a division by zero.
    if (!number)
        return true;
    cleanLongDecimal(result);
    // Division by zero is no script error: it gives infinity or NaN.
    if (result.contains(QLatin1String("Infinity")))
        result = infiniteStr.isEmpty() ? s_errorText : infiniteStr;
    if (result == QLatin1String("NaN"))
        result = s_errorText;
    return true;
}

bool HPyExpr::judgeExpr(const QString &expr, bool &truth)
{
    truth = true;
    if (expr.trimmed() == QLatin1String("true"))
        return true;
    QString result;
    const bool ok = runCalcExpr(expr, QString(), result, QString());
    truth = conditionHolds(result, expr);
    return ok;
}

struct HPyExpr::Condition::Remote {
    int id = 0;
    quint64 generation = 0;
    QString body;
    QStringList params;
    ~Remote() { HScriptProcess::instance().forget(id, generation); }
};

namespace {

// Makes the remote condition in the process that runs now, under a new id.
bool compileRemote(HPyExpr::Condition::Remote &remote)
{
    HScriptProcess &process = HScriptProcess::instance();
    return requestInReportTime([&](qint64 timeoutMs) {
        if (!process.ensureRunning())
            return false;
        remote.id = process.newConditionId();
        remote.generation = process.generation();
        return process.compile(remote.id, remote.body, remote.params, timeoutMs);
    });
}

} // namespace

HPyExpr::Condition HPyExpr::compileCondition(const QString &expr, const QStringList &params)
{
    Condition condition;
    if (!g_pScriptEngine)
        return condition;
    QString body = guardDivisors(expr).trimmed();
    while (body.endsWith(QLatin1Char(';')))
        body.chop(1);
    if (!fitsEngine(body))
        return condition;
    // A block or a function evaluates to something else alone than after
    // "return"; an empty or numeric text is runCalcExpr's own case.
    if (body.isEmpty() || isNumber(body) || body.startsWith(QLatin1Char('{'))
        || body.startsWith(QLatin1String("function")) || body.startsWith(QLatin1String("class")))
        return condition;
    if (s_contained) {
        auto remote = std::make_shared<Condition::Remote>();
        remote->body = body;
        remote->params = params;
        if (compileRemote(*remote))
            condition.m_remote = remote;
        return condition;
    }
    condition.m_function = compileHere(body, params);
    return condition;
}

QJSValue HPyExpr::compileHere(const QString &body, const QStringList &params)
{
    if (!g_pScriptEngine || !fitsEngine(body))
        return QJSValue();
    // The text must be a program of its own as well: "a) || (b" would
    // otherwise pass once wrapped in parentheses. Line breaks keep a
    // trailing line comment from swallowing the closing text.
    // Both are evaluated under the watch: a text that closes the wrapper
    // runs its own code while it is being compiled.
    QJSValue alone;
    if (!bounded([&] {
            alone = g_pScriptEngine->evaluate(
                    QStringLiteral("(function(){\n") + body + QStringLiteral("\n})"));
        })
        || alone.isError() || !alone.isCallable())
        return QJSValue();
    QJSValue function;
    if (!bounded([&] {
            function = g_pScriptEngine->evaluate(
                    QStringLiteral("(function(") + params.join(QLatin1Char(','))
                    + QStringLiteral("){return (\n") + body + QStringLiteral("\n);})"));
        })
        || function.isError() || !function.isCallable())
        return QJSValue();
    return function;
}

bool HPyExpr::callHere(const QJSValue &function, const QJSValueList &args, QString &text)
{
    if (!g_pScriptEngine || !function.isCallable())
        return false;
    bool failed = false;
    QJSValue callable = function;
    return bounded([&] {
        const QJSValue value = callable.call(args);
        failed = value.isError() || !g_pScriptEngine->textOf(value, text);
    }) && !failed;
}

bool HPyExpr::judgeCompiled(Condition &function, const QJSValueList &args, bool &truth)
{
    truth = false;
    if (!g_pScriptEngine || !function.isCallable())
        return false;
    QString result;
    if (function.m_remote) {
        Condition::Remote &remote = *function.m_remote;
        HScriptProcess &process = HScriptProcess::instance();
        if (!process.ensureRunning())
            return false;
        // Made in a process that has ended since: made again in this one.
        if (remote.generation != process.generation() && !compileRemote(remote))
            return false;
        QVariantList values;
        values.reserve(args.size());
        for (const QJSValue &arg : args)
            values.append(arg.toVariant());
        HScriptProcess::Reply reply;
        if (!requestInReportTime([&](qint64 timeoutMs) {
                reply = process.call(remote.id, values, timeoutMs);
                return reply.done;
            }))
            return false;
        result = std::move(reply.text);
    } else if (!callHere(function.m_function, args, result)) {
        return false;
    }
    cleanLongDecimal(result);
    if (result.contains(QLatin1String("Infinity")) || result == QLatin1String("NaN"))
        result = s_errorText;
    // No text of the function's source can come back as the result, so the
    // "returned as it is" rule of judgeExpr has nothing to compare with.
    truth = conditionHolds(result, QString());
    return true;
}

bool HPyExpr::evaluateHere(const QString &program, QString &text, bool &number)
{
    if (!fitsEngine(program) || !g_pScriptEngine)
        return false;
    // The value's text is made under the watch: an object's own toString
    // is script.
    bool failed = false;
    return bounded([&] {
        const QJSValue value = g_pScriptEngine->evaluate(program, QString(), 1);
        // A value whose text cannot be made failed as a throw does.
        failed = value.isError() || !g_pScriptEngine->textOf(value, text);
        if (!failed)
            number = value.isNumber();
    }) && !failed;
}

void HPyExpr::setContained(bool contained)
{
    s_contained = contained;
}

bool HPyExpr::isContained()
{
    return s_contained;
}

namespace {

// The one warning of a report whose budget ran out, in the author's
// category: the template asks more of its scripts than the settings give.
void warnOfSpentBudget()
{
    HReportBudget &budget = reportBudget();
    if (budget.undoneForTime > 0)
        qCWarning(lcTemplateFile).noquote()
                << QStringLiteral("the report's script time (\"ScriptReportSeconds\" %1) ran out; "
                                  "%2 formula or script evaluations were left undone")
                           .arg(g_scriptReportSeconds)
                           .arg(budget.undoneForTime);
    if (budget.undoneForMemory > 0)
        qCWarning(lcTemplateFile).noquote()
                << QStringLiteral("the report's script memory (\"ScriptReportMemoryMB\" %1) ran "
                                  "out; %2 formula or script evaluations were left undone")
                           .arg(g_scriptReportMemoryMB)
                           .arg(budget.undoneForMemory);
    budget.undoneForTime = 0;
    budget.undoneForMemory = 0;
}

} // namespace

void HPyExpr::startReport()
{
    HReportBudget &budget = reportBudget();
    warnOfSpentBudget();
    budget.started = true;
    budget.spentMs = 0;
    budget.heldBytes = 0;
    // Each report is evaluated in a process of its own, started when it
    // first evaluates something.
    if (s_contained)
        HScriptProcess::instance().end(false);
}

void HPyExpr::endReport()
{
    warnOfSpentBudget();
    if (s_contained)
        HScriptProcess::instance().end(false);
}

bool HPyExpr::existDivZero(const QString &expr)
{
    if (!expr.contains(QLatin1Char('/')))
        return false;
    // The second alternative may match nothing, so any "/0" counts, "/0.5"
    // included.
    static const QRegularExpression divZero(QStringLiteral("/0([^\\.0-9]|0*)"));
    return divZero.match(expr).hasMatch();
}

bool HPyExpr::runCalcExpr1(const QString &expr, const QString &unused, QString &result)
{
    Q_UNUSED(unused)
    if (existDivZero(expr))
        result = QString(QChar(0x221E));
    return true;
}

bool HPyExpr::canEvaluate(const QString &)
{
    return false;
}

bool HPyExpr::fitsEngine(const QString &program)
{
    return program.size() <= MaxProgramChars
        && program.count(QLatin1String("${")) <= MaxTemplateSubstitutions;
}
