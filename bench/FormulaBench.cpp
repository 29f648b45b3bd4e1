// Filling a sheet with formula cells and computing them all in one run,
// through the script engine with the repository's script library.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSValue>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// Installs the script library of this source tree into a temporary platform
// folder and makes the process's engine one with it, once per process. An
// engine that an earlier benchmark created has no library, so it is replaced.
void installScriptLibrary()
{
    static QTemporaryDir platform;
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const QDir source(QFileInfo(QStringLiteral(__FILE__)).absolutePath()
                      + QStringLiteral("/../scripts/javascript"));
    const QString target = platform.path() + QStringLiteral("/wasm/javascript");
    QDir().mkpath(target);
    QDir().mkpath(platform.path() + QStringLiteral("/server/bin"));
    for (const QString &name : source.entryList({QStringLiteral("*.js")}, QDir::Files))
        QFile::copy(source.filePath(name), target + QLatin1Char('/') + name);
    g_platformPath = platform.path() + QStringLiteral("/server/bin");
    if (g_pScriptEngine) {
        delete g_pScriptEngine;
        g_pScriptEngine = new HScriptEngine;
    } else {
        const HPyExpr createsTheEngine;
    }
}

void fillFormulas(HSpreadsheet &book, HSheet &sheet, int rows, const QString &pattern)
{
    HTextsLibrary &texts = *book.textsLibrary();
    for (int row = 1; row <= rows; ++row) {
        HCellData *p = sheet.getCellDataP(5, row, true);
        p->setTextIndex(texts.appendText(pattern.arg(row)));
        p->m_isExpression = true;
    }
}

void runFillAndCompute(benchmark::State &state, const QString &pattern)
{
    const int rows = int(state.range(0));
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    for (auto _ : state) {
        fillFormulas(book, sheet, rows, pattern);
        sheet.calcAllCellsExpression();
        state.PauseTiming();
        if (sheet.m_cellsExpressValue->size() != rows)
            state.SkipWithError("a formula failed");
        sheet.clearAllCellsExpressValue();
        sheet.clearSheetDataMap();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// Formulas without references: "=(17+1)*2".
void BM_FormulaArithmetic(benchmark::State &state)
{
    installScriptLibrary();
    runFillAndCompute(state, QStringLiteral("=(%1+1)*2"));
}

// Formulas over a range and a cell: "=SUM(A1:C1)*D1+17". References reach
// the engine as names; the four names are given values once, as a host
// would. (Binding a name per row is no option: the engine slows down
// badly with hundreds of thousands of globals.)
void BM_FormulaReferences(benchmark::State &state)
{
    installScriptLibrary();
    QJSValue global = g_pScriptEngine->globalObject();
    const QStringList names {QStringLiteral("A1"), QStringLiteral("B1"), QStringLiteral("C1"),
                             QStringLiteral("D1")};
    for (const QString &name : names)
        global.setProperty(name, 3);
    runFillAndCompute(state, QStringLiteral("=SUM(A1:C1)*D1+%1"));
    for (const QString &name : names)
        global.deleteProperty(name);
}

// The same inside a mission's budget of script time and memory
// (HPyExpr::startReport, default settings): what the budget's bookkeeping
// costs beside BM_FormulaArithmetic/10000.
void BM_FormulaArithmeticInReportBudget(benchmark::State &state)
{
    installScriptLibrary();
    HPyExpr::startReport();
    runFillAndCompute(state, QStringLiteral("=(%1+1)*2"));
}

} // namespace

BENCHMARK(BM_FormulaArithmetic)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaReferences)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// Last: the budget, once started, stays for the process.
BENCHMARK(BM_FormulaArithmeticInReportBudget)->Arg(10000)->Unit(benchmark::kMillisecond);
