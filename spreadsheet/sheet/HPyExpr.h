#pragma once
// The one entry to expression evaluation for both libraries. Every workbook
// holds one; the first constructed creates the process's script engine
// (g_pScriptEngine). All operations are static and take no lock: callers
// evaluate from one thread at a time.
//
// Evaluation runs in g_pScriptEngine, or, once setContained(true), in an
// evaluation process of its own (HScriptProcess), where a script that
// crashes the engine, or one step the engine cannot interrupt, costs only
// that evaluation. Results are the same either way.
#include <QJSValue>
#include <QString>
#include <QStringList>

#include <memory>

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
    class Condition
    {
    public:
        bool isCallable() const { return m_function.isCallable() || m_remote != nullptr; }
        struct Remote;

    private:
        friend class HPyExpr;
        QJSValue m_function;              // made in g_pScriptEngine
        std::shared_ptr<Remote> m_remote; // made in the evaluation process
    };
    static Condition compileCondition(const QString &expr, const QStringList &params);
    // Calls a compiled condition, bounded like any evaluation. Returns
    // whether it could be evaluated; `truth` follows judgeExpr's rules.
    // `args` are numbers, booleans and texts.
    static bool judgeCompiled(Condition &function, const QJSValueList &args, bool &truth);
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
    // Ends the evaluation process of the report, if one runs; an evaluation
    // after this starts another. A budget that ran out is told here, in one
    // warning per bound with the number of evaluations it left undone.
    static void endReport();

    // Whether the engine may be handed the program (both bounds above).
    static bool fitsEngine(const QString &program);

    // Where evaluations run from now on (see the class comment). Set by a
    // program before it evaluates anything.
    static void setContained(bool contained);
    static bool isContained();

    // ---- Evaluation in g_pScriptEngine, bounded by the settings ----
    // Used in-process and by the evaluation process.

    // False when the program was refused, failed or was interrupted;
    // `number` tells whether the value was a number.
    static bool evaluateHere(const QString &program, QString &text, bool &number);
    // The function of `params` returning `body`, or no function.
    static QJSValue compileHere(const QString &body, const QStringList &params);
    static bool callHere(const QJSValue &function, const QJSValueList &args, QString &text);
};
