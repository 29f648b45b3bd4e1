#pragma once
// The one entry to expression evaluation for both libraries. Every workbook
// holds one; the first constructed creates the process's script engine
// (g_pScriptEngine). All operations are static and take no lock: callers
// evaluate from one thread at a time.
#include <QJSValue>
#include <QString>
#include <QStringList>

class HPyExpr
{
public:
    HPyExpr();
    virtual ~HPyExpr();

    // Evaluates `expr` (a leading "=" is dropped, parenthesised divisors are
    // guarded with ASSERTDIVZERO). Returns false when the script failed, was
    // interrupted or ran past g_scriptTimeoutMs; `result` then holds `expr`
    // unchanged. Infinite results become `infiniteStr`, or "#ERROR!" when it
    // is empty; NaN becomes "#ERROR!". An empty expression (or a lone "=")
    // and plain numbers are returned without touching the engine. `unused`
    // is ignored.
    static bool runCalcExpr(const QString &expr, const QString &unused, QString &result,
                            const QString &infiniteStr);
    // Evaluates a condition. Returns whether it could be evaluated; `truth`
    // is false for "false", "0", an empty result, the expression itself, an
    // error result ("#ERROR!"), "undefined" and "null". A condition that reads
    // "true" (blanks around allowed) is true without evaluation.
    static bool judgeExpr(const QString &expr, bool &truth);
    // For a condition asked for many sets of values (a filter over rows):
    // `expr`, prepared as runCalcExpr prepares it, made once into a script
    // function of `params`, so the values reach it as arguments and are never
    // parsed as script. Not callable when the text is no single expression
    // that a function can return with the same result as the text evaluated
    // alone (statements, a leading block or function); the caller then
    // evaluates texts.
    static QJSValue compileCondition(const QString &expr, const QStringList &params);
    // Calls a compiled condition, bounded like any evaluation. Returns
    // whether it could be evaluated; `truth` follows judgeExpr's rules.
    static bool judgeCompiled(QJSValue &function, const QJSValueList &args, bool &truth);
    // True when the text divides by a literal zero ("/0", "/0.5" included).
    static bool existDivZero(const QString &expr);
    // Sets `result` to "∞" when existDivZero holds; evaluates nothing.
    static bool runCalcExpr1(const QString &expr, const QString &unused, QString &result);
    static bool canEvaluate(const QString &expr);

    // Longest program handed to the script engine, in characters. The engine
    // gives an array literal or an argument list one slot of its 4 MiB stack
    // per element, and an element can be written in one character ("[,,,]"):
    // a longer program could end the process. A longer one fails unevaluated.
    static constexpr int MaxProgramChars = 1 << 18;
    // Template substitutions ("${") one program may hold: the engine compiles
    // a template literal recursively, one machine stack frame per
    // substitution.
    static constexpr int MaxTemplateSubstitutions = 4096;
    // Starts the budget of one report's evaluations (g_scriptReportSeconds,
    // g_scriptReportMemoryMB): the time spent so far is forgotten and the
    // memory the process holds now is where its growth is counted from.
    // Before the first call the evaluations have no budget together.
    static void startReport();

    // Whether the engine may be handed the program (both bounds above).
    static bool fitsEngine(const QString &program);
};
