// The formula sweeps over the output sheets of a run: a chain whose cells
// each read the cell below (one cell computed per sweep, so the sweeps must
// not revisit the cells still waiting) and rows that are independent (all
// computed in the first sweep). Items are formula cells computed.
#include <benchmark/benchmark.h>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/engine/HDBExpandEngineList.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/output/HReportSheetList.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"

namespace {

enum class Shape { DownwardChain, IndependentRows };

void formula(HReportSheet &sheet, int x, int y, const QString &text)
{
    sheet.setSingleCellText(x, y, text, QString());
    sheet.setSingleCellExpression(x, y, true);
    sheet.setSingleCellDataType(x, y, QVariant::Double);
}

void runSweeps(benchmark::State &state, Shape shape)
{
    const int cells = int(state.range(0));
    HTabulex report(nullptr, 1);
    auto *design = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
    auto *engine = new HDBExpandEngine(design);
    addMallocCount();
    report.expandEngineList().append(engine);
    auto *sheet = new HReportSheet(&report);
    addMallocCount();
    engine->m_reportSheet = sheet;
    sheet->setSheetName(design->sheetName());
    sheet->setColumnCount(3);
    sheet->setRowCount(cells + 1);
    report.reportSheetList().append(sheet);

    for (int row = 1; row <= cells; ++row) {
        if (shape == Shape::DownwardChain) {
            formula(*sheet, 1, row,
                    row < cells ? QStringLiteral("=A%1+1").arg(row + 1) : QStringLiteral("=1"));
        } else {
            sheet->setSingleCellText(2, row, QString::number(row), QString());
            sheet->setSingleCellDataType(2, row, QVariant::Double);
            formula(*sheet, 1, row, QStringLiteral("=B%1*2").arg(row));
        }
    }
    for (auto _ : state) {
        report.expandEngineList().calcAllReportSheetExprCells();
        if (sheet->cellExprValues.size() != cells)
            state.SkipWithError("a formula was not computed");
    }
    state.SetItemsProcessed(state.iterations() * cells);
    report.reportSheetList().clear();
}

// The floor: the same number of expressions as the independent rows put
// together ("17*2"), evaluated straight through the sheet's evaluator.
void BM_SheetExprEvaluatorFloor(benchmark::State &state)
{
    const int cells = int(state.range(0));
    HTabulex report(nullptr, 1);
    HReportSheet sheet(&report);
    QStringList exprs;
    for (int row = 1; row <= cells; ++row)
        exprs << QString::number(row) + QStringLiteral("*2");
    QString result;
    for (auto _ : state) {
        for (const QString &expr : qAsConst(exprs)) {
            if (!sheet.sheetExpression().runPyExpr(expr, QString(), result))
                state.SkipWithError("an expression failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * cells);
}

void BM_SheetExprDownwardChain(benchmark::State &state)
{
    runSweeps(state, Shape::DownwardChain);
}

void BM_SheetExprIndependentRows(benchmark::State &state)
{
    runSweeps(state, Shape::IndependentRows);
}

} // namespace

BENCHMARK(BM_SheetExprEvaluatorFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetExprDownwardChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetExprIndependentRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
