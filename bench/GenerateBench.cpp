// Generation of a grouped report over injected rows: a title, a group (one
// value per ten rows) with a list of the rows under it and a sum beside each
// group, both under the group as left parent. Reports output cells per second
// (cells of the written output sheet) and the resident memory each output
// cell holds while the report lives (design sheet, fetched rows, engine and
// output sheet together). Linear generation shows as the same
// rate at 1e4 and 1e5 rows.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/GenerationRun.h"
#include "tabulex/report/HTabulex.h"

namespace {

std::unique_ptr<HTabulex> groupedReport(int rows)
{
    std::unique_ptr<HTabulex> report = GenerationRun::groupedDesign(QStringLiteral("ds"));
    report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
    QList<QVariant> groups;
    QList<QVariant> items;
    QList<QVariant> numbers;
    for (int i = 0; i < rows; ++i) {
        groups.append(QStringLiteral("g%1").arg(i / 10, 6, 10, QLatin1Char('0')));
        items.append(QStringLiteral("item %1").arg(i));
        numbers.append(i % 100);
    }
    report->dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("g"), groups },
        { QStringLiteral("item"), items }, { QStringLiteral("n"), numbers } };
    return report;
}

void BM_GenerateGroupedReport(benchmark::State &state)
{
    const int rows = int(state.range(0));
    GenerationRun::measure(state, [rows] { return groupedReport(rows); });
}

BENCHMARK(BM_GenerateGroupedReport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
