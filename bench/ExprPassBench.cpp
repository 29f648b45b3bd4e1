// The sweeps of expression passes over one expanded design sheet: the
// table of open expression cells rebuilt and one pass run, until every cell
// is computed. Two shapes of N formula cells: a chain in which every cell
// refers to the cell below it (N sweeps, each visiting what is still open),
// and independent rows (one sweep). Reports formula cells per second and
// the sweeps taken. The floor: the same independent rows resolved and
// computed by the evaluator and the script alone, once each, with no pass
// around them.
#include <benchmark/benchmark.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/engine/HDBExpandEngineList.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"

namespace {

void numberCell(HDBSheet *sheet, int x, int y, const QString &text)
{
    sheet->setSingleCellText(x, y, text, QString());
    if (text.startsWith(QLatin1Char('=')))
        sheet->setSingleCellExpression(x, y, true);
    sheet->getCellDataP(x, y, true)->setDataType(QVariant::Double);
}

HDBExpandEngine *expandedEngine(HTabulex &report, HDBSheet *sheet)
{
    report.expandEngineList().clear();
    auto *engine = new HDBExpandEngine(sheet);
    addMallocCount();
    engine->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
    addMallocCount();
    report.expandEngineList().append(engine);
    engine->generateReport(true, false, false, false);
    return engine;
}

HDBSheet *designSheet(HTabulex &report, int count)
{
    auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
    sheet->setSheetName(QStringLiteral("Sheet1"));
    if (sheet->rowCount() < count + 2)
        sheet->setRowCount(count + 2);
    return sheet;
}

template <class Fill> void runSweeps(benchmark::State &state, Fill fill)
{
    const int count = int(state.range(0));
    HTabulex report(nullptr, 1);
    HDBSheet *sheet = designSheet(report, count);
    fill(sheet, count);
    int sweeps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HDBExpandEngine *engine = expandedEngine(report, sheet);
        state.ResumeTiming();

        int remaining = engine->m_exprExpanders.size();
        int previous = remaining;
        sweeps = 0;
        while (remaining != 0) {
            ++sweeps;
            engine->generateAllExprExpanderListByOrder();
            engine->parseAllExpressions(remaining, false, false, false, false);
            if (remaining == previous)
                break;
            previous = remaining;
        }
        if (remaining != 0)
            state.SkipWithError("expressions left uncomputed");
    }
    report.expandEngineList().clear();
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["sweeps"] = sweeps;
}

// Row i refers to row i + 1; the last row is a constant.
void BM_ExprSweepsDownwardChain(benchmark::State &state)
{
    runSweeps(state, [](HDBSheet *sheet, int count) {
        for (int i = 1; i < count; ++i)
            numberCell(sheet, 1, i, QStringLiteral("=Sheet1!A%1+1").arg(i + 1));
        numberCell(sheet, 1, count, QStringLiteral("=1"));
    });
}

// Each row's formula reads the number beside it.
void fillIndependentRows(HDBSheet *sheet, int count)
{
    for (int i = 1; i <= count; ++i) {
        numberCell(sheet, 1, i, QString::number(i));
        numberCell(sheet, 2, i, QStringLiteral("=Sheet1!A%1*2").arg(i));
    }
}

void BM_ExprSweepsIndependentRows(benchmark::State &state)
{
    runSweeps(state, fillIndependentRows);
}

void BM_ExprEvaluatorFloorIndependentRows(benchmark::State &state)
{
    const int count = int(state.range(0));
    HTabulex report(nullptr, 1);
    HDBSheet *sheet = designSheet(report, count);
    fillIndependentRows(sheet, count);
    for (auto _ : state) {
        state.PauseTiming();
        HDBExpandEngine *engine = expandedEngine(report, sheet);
        const QList<HDBCellExpander *> cells = engine->m_exprExpanders;
        state.ResumeTiming();
        for (HDBCellExpander *e : cells) {
            QString text = e->m_value;
            engine->parseExpression(e, text, e->getIndex(), true, false, true);
            QString result;
            HPyExpr::runCalcExpr(text, QString(), result, QString());
            benchmark::DoNotOptimize(result);
        }
    }
    report.expandEngineList().clear();
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(BM_ExprSweepsDownwardChain)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExprSweepsDownwardChain)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExprSweepsIndependentRows)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExprEvaluatorFloorIndependentRows)->Arg(10000)->Unit(benchmark::kMillisecond);
