// Generation of a grouped report with one chart plug-in per group value
// against the same report with a plain bound cell in its place: the option
// data of the plug-in cell (sums per month over all rows) is filled once per
// design cell, the option's formula is computed per occurrence. Every row is
// its own group, so the occurrences equal the rows; a linear fill shows as
// the same rate at 1e4 and 1e5, and the plug-in run's rate beside the plain
// one is the cost of the options. Writing and the plug-in service requests
// are measured elsewhere.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchMemory.h"
#include "bench/GenerationRun.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace {

// formula: the option has a member computed per occurrence ("=A2").
std::unique_ptr<HTabulex> pluginReport(int rows, bool plugin, bool formula = true)
{
    std::unique_ptr<HTabulex> report = GenerationRun::groupedDesign(QStringLiteral("ds"));
    HDBSheet *sheet = report->getDBSheetByIndex(0);
    HDBCellData *cell = sheet->getDBCellDataP(HCell(4, 2), true);
    cell->setLeftParentType(HDBStyle::DataParentType_Custom);
    cell->setLeftParentCell(HCell(1, 2));
    if (plugin) {
        cell->setPluginType(QStringLiteral("pie"));
        cell->setPluginInfo(formula
                ? QStringLiteral(R"({"dataSource":"ds","dsName":"ds","categoryData":"k",)"
                                 R"("valueData":"n","title":"=A2"})")
                : QStringLiteral(R"({"dataSource":"ds","dsName":"ds","categoryData":"k",)"
                                 R"("valueData":"n","title":"Sales"})"));
    }
    report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
    QList<QVariant> groups, items, numbers, months;
    for (int i = 0; i < rows; ++i) {
        groups.append(QStringLiteral("g%1").arg(i, 6, 10, QLatin1Char('0')));
        items.append(QStringLiteral("item %1").arg(i));
        numbers.append(i % 100);
        months.append(QStringLiteral("m%1").arg(i % 12 + 1));
    }
    report->dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("g"), groups },
        { QStringLiteral("item"), items }, { QStringLiteral("n"), numbers },
        { QStringLiteral("k"), months } };
    return report;
}

// The generation up to the output (the report is no main report, so no
// sheet is written and no plug-in request is made), with the plug-in
// options filled in it: plug-in cells against plain ones.
void generate(benchmark::State &state, bool plugin)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<HTabulex> report = pluginReport(rows, plugin);
        report->setMainReport(false);
        HTabulex::s_errorID = 0;
        state.ResumeTiming();
        if (report->generateReportSheets(false, false, false, false, false) != 0) {
            state.SkipWithError("the run failed");
            break;
        }
        state.PauseTiming();
        report.reset();
        state.ResumeTiming();
    }
    state.counters["occurrences/s"]
        = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GeneratePluginCells(benchmark::State &state) { generate(state, true); }
void BM_GeneratePlainCellsInPlaceOfPlugins(benchmark::State &state) { generate(state, false); }

// The option filling alone, over an expanded report: per occurrence, and
// the resident memory the filled options hold per occurrence. The second
// argument is 1 for an option with a formula, 0 for one without, which
// shows the script evaluation apart from the filling.
void BM_FillPluginOptions(benchmark::State &state)
{
    const int rows = int(state.range(0));
    std::unique_ptr<HTabulex> report = pluginReport(rows, true, state.range(1) != 0);
    report->setMainReport(false);
    HTabulex::s_errorID = 0;
    if (report->generateReportSheets(false, false, false, false, false) != 0
        || report->expandEngineList().isEmpty()) {
        state.SkipWithError("the run failed");
        return;
    }
    HDBExpandEngine *engine = report->expandEngineList().first();
    for (QStringList &entry : engine->m_expanderPlugins)
        entry = QStringList { QString(), QString() };
    malloc_trim(0);
    const double before = BenchMemory::residentBytes();
    for (auto _ : state)
        engine->calcAllPluginInfo();
    const double after = BenchMemory::residentBytes();
    const int occurrences = engine->m_expanderPlugins.size();
    state.counters["occurrences"] = double(occurrences);
    state.counters["occurrences/s"] = benchmark::Counter(
        double(occurrences), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["RSS bytes/occurrence"]
        = occurrences > 0 ? (after - before) / double(occurrences) : 0.0;
}

BENCHMARK(BM_GeneratePluginCells)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratePlainCellsInPlaceOfPlugins)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillPluginOptions)
    ->Args({ 10000, 1 })
    ->Args({ 100000, 1 })
    ->Args({ 10000, 0 })
    ->Args({ 100000, 0 })
    ->Unit(benchmark::kMillisecond);

} // namespace
