#include "spreadsheet/sheet/HPyExpr.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#include <iterator>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HSanitized.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/sheet/HScriptProcess.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr bool IsSanitized = g_addressSanitized;

const QString s_infinity = QString(QChar(0x221E));

// Sets g_scriptTimeoutMs for one scope.
class ScopedScriptTimeout
{
public:
    explicit ScopedScriptTimeout(int ms)
        : m_previous(g_scriptTimeoutMs)
    {
        g_scriptTimeoutMs = ms;
    }
    ~ScopedScriptTimeout() { g_scriptTimeoutMs = m_previous; }

private:
    int m_previous;
};

// Replaces the process's engine for one scope (null to prove that nothing is
// evaluated: any use of the engine would crash). An evaluation process
// started before is ended: the next one takes the settings of now.
class ScopedEngine
{
public:
    explicit ScopedEngine(HScriptEngine *engine)
        : m_previous(g_pScriptEngine)
    {
        g_pScriptEngine = engine;
        HScriptProcess::instance().end(false);
    }
    ~ScopedEngine()
    {
        g_pScriptEngine = m_previous;
        HScriptProcess::instance().end(false);
    }

private:
    HScriptEngine *m_previous;
};

// The process's engine with the repository's script library, created once
// for the suite as a workbook would create it.
class HPyExprTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        s_expr = new HPyExpr;
    }

    static void TearDownTestSuite()
    {
        delete s_expr;
        s_expr = nullptr;
    }

    static HPyExpr *s_expr;
};

HPyExpr *HPyExprTest::s_expr = nullptr;

TEST_F(HPyExprTest, RunCalcExpr)
{
    const struct {
        const char *name;
        const char *expr;
        QString infinite;
        const char *result;
        bool ok;
    } cases[] = {
        {"leading = dropped", "=1+2", {}, "3", true},
        {"text value", "=\"abc\"", {}, "abc", true},
        {"empty expression", "", {}, "", true},
        {"lone =", "=", {}, "", true},
        // Not numbers any more, so the engine sees them and rejects them.
        {"two points", "1.2.3", {}, "1.2.3", false},
        {"lone minus", "-", {}, "-", false},
        {"undefined name", "=foo+1", {}, "=foo+1", false},
        {"throwing script", "throw new Error('x')", {}, "throw new Error('x')", false},
        // A failed evaluation keeps the input, even where it names Infinity.
        {"failure keeps Infinity text", "=Infinity+", {}, "=Infinity+", false},

        // Long decimals: a trailing run of 0s or 9s is floating-point noise.
        {"zeros rounded", "0.1+0.2", {}, "0.3", true},
        {"nines rounded", "=0.7+0.1", {}, "0.8", true},
        // Rounded at the run, not at eight decimals: a small value keeps
        // its digits.
        {"small value's nines rounded at the run", "=0.0000012349999999*1", {}, "0.000001235",
         true},
        {"short decimal kept", "=1.5*1", {}, "1.5", true},
        {"12 characters kept", "=\"0.1000099999\"", {}, "0.1000099999", true},
        {"few decimals kept", "=\"12345678.9999\"", {}, "12345678.9999", true},
        // Nines away from the end block the zero rule.
        {"early nines block zeros", "=\"0.999910000001\"", {}, "0.999910000001", true},

        // Division by zero is no script error.
        {"infinity to text", "=1/0", s_infinity, "∞", true},
        {"infinity without text", "=1/0", {}, "#ERROR!", true},
        {"negative infinity", "=-1/0", s_infinity, "∞", true},
        {"not a number", "=0/0", s_infinity, "#ERROR!", true},

        // Divisor guard: /(d) becomes /(ASSERTDIVZERO(d)), which throws on 0.
        {"guard passes", "=10/(5-3)", {}, "5", true},
        {"guarded zero", "=10/(5-5)", {}, "=10/(5-5)", false},
        {"blank before divisor", "=10/ (2)", {}, "5", true},
        {"blank before zero", "=10/ (5-5)", {}, "=10/ (5-5)", false},
        // The last "(" of the run opens the guarded divisor: here (0), not
        // ((0)+3), so a non-zero divisor fails.
        {"last paren of run", "=10/((0)+3)", {}, "=10/((0)+3)", false},
        {"last paren of run passes", "=10/((2)+3)", {}, "2", true},
        // A "/" inside a string is no division; guarding it would change the text.
        {"slash in string", "=\"x/(0)\"", {}, "x/(0)", true},
        {"slash after string", "=\"a/b\" + 10/(5-5)", {}, "=\"a/b\" + 10/(5-5)", false},
        // A "/" without "(" ends the guard, so the later divisor is unguarded.
        {"guard stops at plain divisor", "=6/3+1/(1-1)", s_infinity, "∞", true},
        {"every later divisor guarded", "=8/(4)/(2-2)", {}, "=8/(4)/(2-2)", false},
        {"nested divisor guarded", "=1/(2/(1-1))", {}, "=1/(2/(1-1))", false},
        {"divisor guard itself", "=ASSERTDIVZERO(7)", {}, "7", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString result = QStringLiteral("stale");
        EXPECT_EQ(HPyExpr::runCalcExpr(QString::fromUtf8(c.expr), QString(), result, c.infinite),
                  c.ok);
        EXPECT_EQ(result, QString::fromUtf8(c.result));
    }
}

TEST_F(HPyExprTest, NumbersAndTrueSkipTheEngine)
{
    const ScopedEngine noEngine(nullptr);
    const struct {
        const char *expr;
        const char *result;
    } cases[] = {{"12", "12"}, {"=12", "12"}, {"-3.5", "-3.5"}, {"", ""}, {"=", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expr);
        QString result;
        EXPECT_TRUE(HPyExpr::runCalcExpr(QString::fromUtf8(c.expr), QString(), result, QString()));
        EXPECT_EQ(result, QString::fromUtf8(c.result));
    }
    bool truth = false;
    EXPECT_TRUE(HPyExpr::judgeExpr(QStringLiteral("  true "), truth));
    EXPECT_TRUE(truth);
}

TEST_F(HPyExprTest, JudgeExpr)
{
    const struct {
        const char *expr;
        bool truth;
        bool ok;
    } cases[] = {
        {"=5", true, true},
        {"=2>1", true, true},
        {"=\"abc\"", true, true},
        {"5", false, true}, // the result equals the input
        {"=0", false, true},
        {"=1>2", false, true},
        {"false", false, true},
        {"", false, true},
        // Errors and empty values are no evidence that a condition holds.
        {"=1/0", false, true},
        {"=0/0", false, true},
        {"=undefined", false, true},
        {"=null", false, true},
        {"=foo", false, false},
        {"=10/(5-5)", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expr);
        bool truth = !c.truth;
        EXPECT_EQ(HPyExpr::judgeExpr(QString::fromUtf8(c.expr), truth), c.ok);
        EXPECT_EQ(truth, c.truth);
    }
}

// A condition compiled once with its fields as parameters, as a row filter
// does: the leading "=" dropped and the divisors guarded as in judgeExpr.
TEST_F(HPyExprTest, CompiledConditions)
{
    const QStringList params{QStringLiteral("a"), QStringLiteral("b")};
    const struct {
        const char *name;
        const char *expr;
        double a, b;
        bool ok;
        bool truth;
    } cases[] = {
        {"leading = dropped", "=a>b", 2, 1, true, true},
        {"without =", "a>b", 1, 2, true, false},
        {"blank after =", "= a + b == 3;", 1, 2, true, true},
        {"guarded divisor", "=a/(b) > 1", 4, 2, true, true},
        {"guarded zero divisor", "=a/(b) > 1", 4, 0, false, false},
        {"nested guarded zero", "=a/(1/(b)) > 1", 4, 0, false, false},
        // A plain "/" ends the guard: division by zero is infinity, no truth.
        {"plain divisor", "=a/b", 4, 0, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HPyExpr::Condition function = HPyExpr::compileCondition(QString::fromUtf8(c.expr), params);
        ASSERT_TRUE(function.isCallable());
        bool truth = !c.truth;
        EXPECT_EQ(HPyExpr::judgeCompiled(function, {QJSValue(c.a), QJSValue(c.b)}, truth), c.ok);
        EXPECT_EQ(truth, c.truth);
    }
}

// The string tests that filter conditions call, as the filter writes them:
// the field's value first, the condition's value second.
TEST_F(HPyExprTest, LibraryStringTests)
{
    const struct {
        const char *expr;
        bool truth;
    } cases[] = {
        {"CONTAINS(\"abc\",\"b\")", true},
        {"CONTAINS(\"abc\",\"d\")", false},
        {"CONTAINS(12345,23)", true},
        {" !CONTAINS(\"abc\",\"b\")", false},
        {"ISHEADSTRING(\"abc\",\"ab\")", true},
        {"ISHEADSTRING(\"abc\",\"bc\")", false},
        {"ISLASTSTRING(\"abc\",\"bc\")", true},
        {"ISLASTSTRING(\"abc\",\"ab\")", false},
        {"ISLASTSTRING(\"bc\",\"abc\")", false},
        {"ISLASTSTRING(\"abab\",\"ab\")", true},
        {"ISCONTAINSTRARRAY(\"B\",\"A,B,C\")", true},
        {"ISCONTAINSTRARRAY(\"AB\",\"A,B\")", false},
        {"ISCONTAINSTRARRAY(2,\"1,2,3\")", true},
        {"ISCONTAINSTRARRAY(\"B\",[\"A\",\"B\"])", true},
        {"ISCONTAINSTRARRAY(\"A,B\",[\"A\",\"B\"])", false},
        {" !ISCONTAINSTRARRAY(\"D\",\"A,B,C\")", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expr);
        bool truth = !c.truth;
        EXPECT_TRUE(HPyExpr::judgeExpr(QString::fromUtf8(c.expr), truth));
        EXPECT_EQ(truth, c.truth);
    }
}

TEST_F(HPyExprTest, GlobalsPersistBetweenEvaluations)
{
    QString result;
    ASSERT_TRUE(HPyExpr::runCalcExpr(QStringLiteral("var persisted = 21"), QString(), result,
                                     QString()));
    EXPECT_TRUE(HPyExpr::runCalcExpr(QStringLiteral("=persisted*2"), QString(), result, QString()));
    EXPECT_EQ(result, QStringLiteral("42"));
}

TEST_F(HPyExprTest, NeverEndingScriptIsInterrupted)
{
    const ScopedScriptTimeout timeout(200);
    const QString loop = QStringLiteral("=(function () { while (true) {} })()");
    QString result;
    EXPECT_FALSE(HPyExpr::runCalcExpr(loop, QString(), result, QString()));
    EXPECT_EQ(result, loop);

    bool truth = true;
    EXPECT_FALSE(HPyExpr::judgeExpr(QStringLiteral("while (true) {}"), truth));
    EXPECT_FALSE(truth);

    // The interrupt is cleared: the engine evaluates again.
    EXPECT_TRUE(HPyExpr::runCalcExpr(QStringLiteral("=1+2"), QString(), result, QString()));
    EXPECT_EQ(result, QStringLiteral("3"));
}

// Programs past what the engine's stack holds fail unevaluated; scripts that
// fill memory are interrupted (a loop) or refused (one step). Each would
// otherwise end the process or take gigabytes.
TEST_F(HPyExprTest, ProgramsPastTheEnginesBoundsFail)
{
    const ScopedScriptTimeout timeout(20000);
    const auto list = [](const QString &element, int count) {
        QString text = QStringLiteral("=[");
        for (int i = 0; i < count; ++i)
            text += (i ? QStringLiteral(",") : QString()) + element;
        return text + QStringLiteral("].length");
    };
    const struct {
        const char *name;
        QString expr;
        bool ok;
        QString result;
    } cases[] = {
        {"array at the bound", list(QStringLiteral("1"), HPyExpr::MaxProgramChars / 2 - 8), true,
         QString::number(HPyExpr::MaxProgramChars / 2 - 8)},
        {"array past the bound", list(QStringLiteral("1"), HPyExpr::MaxProgramChars / 2 + 1),
         false, QString()},
        {"holes past the bound",
         QStringLiteral("=[") + QString(HPyExpr::MaxProgramChars, QLatin1Char(','))
             + QStringLiteral("].length"),
         false, QString()},
        {"template substitutions past the bound",
         QStringLiteral("=`") + QStringLiteral("${1}").repeated(HPyExpr::MaxTemplateSubstitutions + 1)
             + QStringLiteral("`.length"),
         false, QString()},
        {"text in one step", QStringLiteral("='x'.repeat(1<<28).length"), false, QString()},
        {"padded text in one step", QStringLiteral("='x'.padEnd(1<<28).length"), false, QString()},
        {"small repeat", QStringLiteral("='ab'.repeat(3)"), true, QStringLiteral("ababab")},
        {"growing array",
         QStringLiteral("=(function(){var a=[];for(;;)a.push({v:a.length,t:'t'+a.length});})()"),
         false, QString()},
    };
    const int previous = g_scriptMemoryMB;
    g_scriptMemoryMB = 64;
    // The text makers' guard is set when the engine is made.
    HScriptEngine *engine = new HScriptEngine;
    {
        const ScopedEngine bounded(engine);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            QString result;
            EXPECT_EQ(HPyExpr::runCalcExpr(c.expr, QString(), result, QString()), c.ok);
            EXPECT_EQ(result, c.ok ? c.result : c.expr);
        }
        // The memory is watched without a time-out as well.
        {
            const ScopedScriptTimeout none(0);
            QString result;
            EXPECT_FALSE(HPyExpr::runCalcExpr(cases[std::size(cases) - 1].expr, QString(), result,
                                              QString()));
        }
        // The engine evaluates again afterwards.
        QString result;
        EXPECT_TRUE(HPyExpr::runCalcExpr(QStringLiteral("=1+2"), QString(), result, QString()));
        EXPECT_EQ(result, QStringLiteral("3"));
    }
    delete engine;
    g_scriptMemoryMB = previous;
}

TEST_F(HPyExprTest, NoTimeLimitStillEvaluates)
{
    for (const int ms : {0, -1}) {
        SCOPED_TRACE(ms);
        const ScopedScriptTimeout timeout(ms);
        QString result;
        EXPECT_TRUE(HPyExpr::runCalcExpr(QStringLiteral("=1+2"), QString(), result, QString()));
        EXPECT_EQ(result, QStringLiteral("3"));
    }
}

// The watchdog thread is joined at exit: neither a hang nor a crash (an
// unjoined std::thread would abort).
TEST_F(HPyExprTest, ExitAfterBoundedEvaluation)
{
    // A fresh process, since a forked child would not own the watchdog thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const ScopedScriptTimeout timeout(200);
            QString result;
            HPyExpr::runCalcExpr(QStringLiteral("while (true) {}"), QString(), result, QString());
            HPyExpr::runCalcExpr(QStringLiteral("=1+2"), QString(), result, QString());
            std::exit(result == QLatin1String("3") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// What runs script after the evaluation proper is watched as well: the
// text of a value whose own toString loops, and a condition whose text
// closes the function it is wrapped in and loops while being compiled.
TEST_F(HPyExprTest, ScriptAroundTheEvaluationIsWatched)
{
    const ScopedScriptTimeout timeout(200);
    const QString looping = QStringLiteral("=({toString:function(){for(;;);}})");
    QString result;
    EXPECT_FALSE(HPyExpr::runCalcExpr(looping, QString(), result, QString()));
    EXPECT_EQ(result, looping);

    HPyExpr::Condition function = HPyExpr::compileCondition(
            QStringLiteral("({toString:function(){for(;;);}})"), {QStringLiteral("v")});
    ASSERT_TRUE(function.isCallable());
    bool truth = true;
    EXPECT_FALSE(HPyExpr::judgeCompiled(function, {QJSValue(1)}, truth));
    EXPECT_FALSE(truth);

    EXPECT_FALSE(HPyExpr::compileCondition(QStringLiteral("}); for(;;); (function(){"),
                                           {QStringLiteral("v")})
                         .isCallable());

    EXPECT_TRUE(HPyExpr::runCalcExpr(QStringLiteral("=1+2"), QString(), result, QString()));
    EXPECT_EQ(result, QStringLiteral("3"));
}

// Sets the report budget for one scope and starts it; the budget is left
// without limits afterwards.
class ScopedReportBudget
{
public:
    ScopedReportBudget(int seconds, int megabytes)
    {
        // What earlier tests left is freed first: freed during the test, it
        // would count against what the evaluations keep.
        g_pScriptEngine->collectGarbage();
        g_scriptReportSeconds = seconds;
        g_scriptReportMemoryMB = megabytes;
        HPyExpr::startReport();
    }
    ~ScopedReportBudget()
    {
        g_scriptReportSeconds = 0;
        g_scriptReportMemoryMB = 0;
        QString result;
        HPyExpr::runCalcExpr(QStringLiteral("delete kept1; delete kept2; delete kept3;"
                                            "delete after;"),
                             QString(), result, QString());
        g_pScriptEngine->collectGarbage();
    }
};

// A report's evaluations share one budget of time and of memory they keep:
// each stays under its own bounds, together they pass the report's. Once
// the time is spent every further evaluation fails unevaluated (the global
// it would set stays unset); memory that is kept refuses what would not fit
// beside it, and a small evaluation still fits.
TEST_F(HPyExprTest, ReportBudgetBoundsEvaluationsTogether)
{
    const QString loop = QStringLiteral("=(function () { while (true) {} })()");
    const QString keep = QStringLiteral("=(kept%1 = 'x%1'.repeat(10485760)).length");
    const QString after = QStringLiteral("=(after = 1)");
    const struct {
        const char *name;
        // Of one evaluation. Where memory is counted it is long: on a busy
        // machine a text of 40 MB took up to two seconds to be made.
        int timeoutMs;
        int seconds, megabytes;
        QStringList formulas;
        QList<bool> evaluated;
        const char *afterType; // of "after" at the end
    } cases[] = {
        // The second loop gets what is left of the second, the third (if
        // the watch ended the others a little early) the last
        // milliseconds: however the clock fell, "after" finds none.
        {"time", 700, 1, 0, {loop, loop, loop, after}, {false, false, false, false}, "undefined"},
        {"memory kept", 20000, 0, 100, {keep.arg(1), keep.arg(2), keep.arg(3), keep.arg(3), after},
         {true, true, false, false, true}, "number"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The sanitizer's allocator holds freed memory back and maps its
        // own: what the process holds says little of what a script keeps.
        if (IsSanitized && c.megabytes > 0)
            continue;
        const ScopedScriptTimeout timeout(c.timeoutMs);
        const ScopedReportBudget budget(c.seconds, c.megabytes);
        QString result;
        for (int i = 0; i < c.formulas.size(); ++i)
            EXPECT_EQ(HPyExpr::runCalcExpr(c.formulas.at(i), QString(), result, QString()),
                      c.evaluated.at(i))
                    << i;
        g_scriptReportSeconds = 0;
        ASSERT_TRUE(HPyExpr::runCalcExpr(QStringLiteral("typeof after"), QString(), result,
                                         QString()));
        EXPECT_EQ(result, QLatin1String(c.afterType));
    }
}

// Evaluates once unwatched, caps the address space a little above what the
// process holds (room for the evaluation, none for a thread's default
// stack) and evaluates =1+2 bounded: 0 when that gives 3.
int evaluateUnderAddressCap()
{
    QString result;
    {
        const ScopedScriptTimeout unwatched(0);
        const int memory = g_scriptMemoryMB;
        g_scriptMemoryMB = 0;
        HPyExpr::runCalcExpr(QStringLiteral("=1+2"), QString(), result, QString());
        g_scriptMemoryMB = memory;
    }
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 2;
    const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
    const rlim_t cap = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + (2 << 20));
    const rlimit limit {cap, cap};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        return 2;
    const ScopedScriptTimeout timeout(5000);
    HPyExpr::runCalcExpr(QStringLiteral("=1+2"), QString(), result, QString());
    return result == QLatin1String("3") ? 0 : 1;
}

// Built-ins that build their whole result in one step, with a memory bound
// of 64 MiB and an address cap 256 MiB above what the process holds (a
// child process): each is refused before it allocates, where it would
// otherwise end the process (the failed allocation aborts it). Then an
// ordinary evaluation runs. 0 when every one failed as a formula and =1+2
// gave 3.
int oneStepBuiltInsUnderAddressCap()
{
    g_scriptMemoryMB = 64;
    // The text makers' guard is set when the engine is made.
    g_pScriptEngine = new HScriptEngine;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 2;
    const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
    const rlim_t cap = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + (qint64(256) << 20));
    const rlimit limit {cap, cap};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        return 2;
    const ScopedScriptTimeout timeout(20000);
    for (const char *expr : {"=encodeURIComponent('\u4e2d'.repeat(1<<24)).length",
                             "=encodeURI('\u4e2d'.repeat(1<<24)).length",
                             "=escape('\u4e2d'.repeat(1<<24)).length",
                             "='x'.repeat(1<<24).split('').length",
                             "='x,'.repeat(1<<23).split(',').length"}) {
        QString result;
        if (HPyExpr::runCalcExpr(QLatin1String(expr), QString(), result, QString()))
            return 3;
    }
    QString result;
    HPyExpr::runCalcExpr(QStringLiteral("=1+2"), QString(), result, QString());
    return result == QLatin1String("3") ? 0 : 1;
}

TEST_F(HPyExprTest, OneStepBuiltInsAreRefusedBeforeTheyAllocate)
{
    if (IsSanitized)
        GTEST_SKIP() << "the sanitizer's reservations leave no address limit to set";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(oneStepBuiltInsUnderAddressCap()), ::testing::ExitedWithCode(0), "");
}

// With the address space nearly all taken (as the Java machine leaves it),
// the watchdog thread still starts, and a bounded evaluation gives its value.
TEST_F(HPyExprTest, WatchdogStartsWithLittleAddressSpaceLeft)
{
    if (IsSanitized)
        GTEST_SKIP() << "the sanitizer's reservations leave no address limit to set";
    // A fresh process: the watchdog thread must not have started yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(evaluateUnderAddressCap()), ::testing::ExitedWithCode(0), "");
}

TEST_F(HPyExprTest, FirstConstructorCreatesTheEngine)
{
    const ScopedEngine noEngine(nullptr);
    const qint64 before = mallocCount();
    HPyExpr first;
    HScriptEngine *const created = g_pScriptEngine;
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(mallocCount(), before + 1);
    // Loaded from g_platformPath, which the suite points at its library.
    EXPECT_EQ(created->evaluate(QStringLiteral("typeof ASSERTDIVZERO")).toString(),
              QStringLiteral("function"));

    HPyExpr second;
    EXPECT_EQ(g_pScriptEngine, created);
    EXPECT_EQ(mallocCount(), before + 1);

    delete created;
    minusMallocCount();
}

TEST(HPyExprDivZeroTest, ExistDivZeroAndRunCalcExpr1)
{
    const struct {
        const char *expr;
        bool divZero;
    } cases[] = {
        {"a/0", true},
        {"a/0.5", true}, // any "/0" counts
        {"a/00", true},
        {"(a+b)/0+c", true},
        {"a/10", false},
        {"a/ 0", false},
        {"a0", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expr);
        const QString expr = QString::fromUtf8(c.expr);
        EXPECT_EQ(HPyExpr::existDivZero(expr), c.divZero);
        QString result = QStringLiteral("kept");
        EXPECT_TRUE(HPyExpr::runCalcExpr1(expr, QString(), result));
        EXPECT_EQ(result, c.divZero ? s_infinity : QStringLiteral("kept"));
    }
}

// ---- Loading the script library ----

// Builds a library folder by hand; the engines here are private to each test
// and never become g_pScriptEngine.
class HScriptEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_platform.isValid()); }

    bool writeScript(const QString &name, const QByteArray &content)
    {
        return m_platform.writeFile(QStringLiteral("../../wasm/javascript/") + name, content);
    }

    static QString evaluate(HScriptEngine &engine, const char *program)
    {
        return engine.evaluate(QString::fromUtf8(program)).toString();
    }

    TestSupport::PlatformDir m_platform;
};

TEST_F(HScriptEngineTest, LoadsScriptsInNameOrderIgnoringCase)
{
    ASSERT_TRUE(writeScript(QStringLiteral("a.js"),
                            u8"var loaded = [\"a\"]; var greeting = \"合计\";"));
    ASSERT_TRUE(writeScript(QStringLiteral("B.js"), "loaded.push(\"B\");"));
    // A syntax error: nothing of the file runs, later files still load.
    ASSERT_TRUE(writeScript(QStringLiteral("b2.js"), "loaded.push(\"b2\"); )("));
    // Fails half-way: what ran before the error stays.
    ASSERT_TRUE(writeScript(QStringLiteral("bb.js"), "loaded.push(\"bb\"); missingFunction();"));
    ASSERT_TRUE(writeScript(QStringLiteral("c.JS"), "loaded.push(\"c\");"));
    ASSERT_TRUE(writeScript(QStringLiteral("d.txt"), "var txtLoaded = true;"));
    ASSERT_TRUE(writeScript(QStringLiteral(".e.js"), "var hiddenLoaded = true;"));

    HScriptEngine engine;
    EXPECT_EQ(evaluate(engine, "loaded.join(',')"), QStringLiteral("a,B,bb,c"));
    EXPECT_EQ(evaluate(engine, "greeting"), QString::fromUtf8(u8"合计"));
    EXPECT_EQ(evaluate(engine, "typeof txtLoaded"), QStringLiteral("undefined"));
    EXPECT_EQ(evaluate(engine, "typeof hiddenLoaded"), QStringLiteral("undefined"));
}

TEST_F(HScriptEngineTest, UnreadableScriptEndsLoading)
{
    ASSERT_TRUE(writeScript(QStringLiteral("a.js"), "var loaded = [\"a\"];"));
    // A folder with a script's name cannot be opened as a file, even by root
    // (who ignores file permissions).
    ASSERT_TRUE(QDir().mkpath(m_platform.root() + QStringLiteral("/wasm/javascript/b.js")));
    ASSERT_TRUE(writeScript(QStringLiteral("c.js"), "loaded.push(\"c\"); var cLoaded = true;"));

    HScriptEngine engine;
    EXPECT_EQ(evaluate(engine, "loaded.join(',')"), QStringLiteral("a"));
    EXPECT_EQ(evaluate(engine, "typeof cLoaded"), QStringLiteral("undefined"));
}

TEST_F(HScriptEngineTest, MissingFolderGivesEngineWithoutLibrary)
{
    HScriptEngine engine;
    EXPECT_EQ(evaluate(engine, "typeof ASSERTDIVZERO"), QStringLiteral("undefined"));
    EXPECT_EQ(evaluate(engine, "1+2"), QStringLiteral("3"));
}

} // namespace

// ---- Evaluation in an evaluation process ----

// The suite's engine, evaluating in an evaluation process for each test.
class HPyExprContainedTest : public HPyExprTest
{
protected:
    void SetUp() override
    {
        m_wasContained = HPyExpr::isContained();
        HPyExpr::setContained(true);
        HScriptProcess::instance().end(false);
    }
    void TearDown() override
    {
        HScriptProcess::instance().end(false);
        HPyExpr::setContained(m_wasContained);
    }

    static QString evaluated(const QString &expr)
    {
        QString result;
        return HPyExpr::runCalcExpr(expr, QString(), result, QString()) ? result
                                                                         : QStringLiteral("failed");
    }

private:
    bool m_wasContained = false;
};

// Scripts of a few dozen characters that make the engine overflow its
// stack, abort on one huge allocation, or run one step it cannot interrupt:
// each fails as a formula (its text kept), and the next evaluation runs in
// a fresh process.
TEST_F(HPyExprContainedTest, CrashesAndStepsPastTheTimeCostOneEvaluation)
{
    const ScopedScriptTimeout timeout(300);
    const char *const cases[] = {
        "=eval('['+','.repeat(1000000)+'].length')",
        "=new Function('return ['+','.repeat(1000000)+'].length')()",
        "=Math.max(...new Array(2000000).fill(1))",
        "=String.fromCharCode(...new Array(600000).fill(65)).length",
        "=eval('`'+'${1}'.repeat(100000)+'`').length",
        "=new RegExp('('.repeat(100000)+')'.repeat(100000)).test('')",
        "=(function(){var a=[];for(var i=0;i<100000;++i)a=[a];return JSON.stringify(a).length;})()",
        "=(function(){var a=[];for(var i=0;i<100000;++i)a=[a];return String(a).length;})()",
        "=(function(){var a=[];for(var i=0;i<100000;++i)a=[a];return a.flat(Infinity).length;})()",
        "=(function(){var p={};for(var i=0;i<1000000;++i)p=new Proxy(p,{});return typeof p.x;})()",
        "=Array(4294967295).copyWithin(0,1).length",
        "=[].concat(Array(4294967295)).length",
        "='a'.repeat(1e8).indexOf('b'+'a'.repeat(1e4))",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        const QString expr = QString::fromUtf8(text);
        QString result;
        EXPECT_FALSE(HPyExpr::runCalcExpr(expr, QString(), result, QString()));
        EXPECT_EQ(result, expr);
        EXPECT_EQ(evaluated(QStringLiteral("=1+2")), QStringLiteral("3"));
    }
    // A filter condition that closes the function it is compiled in and
    // crashes the engine while being compiled.
    EXPECT_FALSE(HPyExpr::compileCondition(
                         QStringLiteral("}); Array(4294967295).copyWithin(0,1); (function(){"),
                         { QStringLiteral("v") })
                         .isCallable());
    EXPECT_EQ(evaluated(QStringLiteral("=1+2")), QStringLiteral("3"));
}

// What scripts leave stays for the process's later evaluations and goes
// with it; a condition made in an ended process is made again in the next.
TEST_F(HPyExprContainedTest, StateLivesAsLongAsTheProcess)
{
    EXPECT_EQ(evaluated(QStringLiteral("=(kept = 21) && 1")), QStringLiteral("1"));
    EXPECT_EQ(evaluated(QStringLiteral("=kept*2")), QStringLiteral("42"));
    HPyExpr::Condition condition
        = HPyExpr::compileCondition(QStringLiteral("a > 1"), { QStringLiteral("a") });
    ASSERT_TRUE(condition.isCallable());
    const quint64 before = HScriptProcess::instance().generation();

    EXPECT_EQ(evaluated(QStringLiteral("=Array(4294967295).copyWithin(0,1).length")),
              QStringLiteral("failed"));
    EXPECT_EQ(evaluated(QStringLiteral("=typeof kept")), QStringLiteral("undefined"));
    EXPECT_GT(HScriptProcess::instance().generation(), before);
    for (const double a : { 2.0, 0.0 }) {
        bool truth = a <= 1;
        EXPECT_TRUE(HPyExpr::judgeCompiled(condition, { QJSValue(a) }, truth));
        EXPECT_EQ(truth, a > 1);
    }
    // A report starts with a process of its own.
    EXPECT_EQ(evaluated(QStringLiteral("=(kept = 1)")), QStringLiteral("1"));
    HPyExpr::startReport();
    EXPECT_EQ(evaluated(QStringLiteral("=typeof kept")), QStringLiteral("undefined"));
}

// A value whose text cannot be made is a failed evaluation, in formulas and
// in conditions, whether evaluated here or in an evaluation process: its
// exception's text is no result, and a filter leaves its row out as it does
// for a plain throw. A script's own String does not change how texts are
// made.
TEST_F(HPyExprContainedTest, ValuesWhoseTextThrowsFail)
{
    const ScopedScriptTimeout timeout(5000);
    const struct {
        const char *expr;
        const char *result; // nullptr: fails
    } cases[] = {
        { "=Object.create(null)", nullptr },
        { "=({toString(){throw new Error('ts-throws')}})", nullptr },
        { "=({toString(){return {}}, valueOf(){return {}}})", nullptr },
        { "=({toString(){return 'made'}})", "made" },
        { "=[1,[2,3]]", "1,2,3" },
        { "=Symbol('s')", "Symbol(s)" },
        { "=(saved = saved || String, String = function () { return 'mine'; },"
          " {toString(){return 'own'}})", "own" },
    };
    for (const bool contained : { false, true }) {
        HPyExpr::setContained(contained);
        HScriptProcess::instance().end(false);
        ASSERT_EQ(evaluated(QStringLiteral("=(saved = undefined, 0)")), QStringLiteral("0"));
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.expr) + (contained ? " contained" : " here"));
            const QString expr = QString::fromUtf8(c.expr);
            QString result;
            EXPECT_EQ(HPyExpr::runCalcExpr(expr, QString(), result, QString()), c.result != nullptr);
            EXPECT_EQ(result, c.result ? QString::fromUtf8(c.result) : expr);
            // The same value as a condition's result.
            HPyExpr::Condition condition
                    = HPyExpr::compileCondition(expr.mid(1), { QStringLiteral("v") });
            ASSERT_TRUE(condition.isCallable());
            bool truth = true;
            EXPECT_EQ(HPyExpr::judgeCompiled(condition, { QJSValue(1) }, truth),
                      c.result != nullptr);
            EXPECT_EQ(truth, c.result != nullptr);
        }
        // Later tests see the engine's String again.
        EXPECT_EQ(evaluated(QStringLiteral("=(String = saved, delete this.saved)")),
                  QStringLiteral("true"));
    }
}

// The evaluation process holds none of this process's environment: a
// variable set here (as a connection's password variable is) is not there.
TEST_F(HPyExprContainedTest, EvaluationProcessHasAnEnvironmentOfItsOwn)
{
    ASSERT_EQ(::setenv("NORVALE_TEST_PASSWORD", "hunter2", 1), 0);
    ASSERT_EQ(evaluated(QStringLiteral("=1+2")), QStringLiteral("3"));
    ::unsetenv("NORVALE_TEST_PASSWORD");
    // The running evaluation process: the child of this one named so.
    QByteArray environment;
    int found = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (close < 0 || fields.size() < 2 || fields.at(1).toLongLong() != qint64(::getpid())
            || !line.contains("(Scriptrunner)"))
            continue;
        QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        environment = file.readAll();
        ++found;
    }
    ASSERT_EQ(found, 1);
    EXPECT_FALSE(environment.contains("NORVALE_TEST_PASSWORD")) << environment.constData();
    EXPECT_FALSE(environment.contains("hunter2"));
    EXPECT_TRUE(environment.contains("LANG=C.UTF-8"));
}
