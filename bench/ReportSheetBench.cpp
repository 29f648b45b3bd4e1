// Renumbering the actual values of a generated sheet after its empty columns
// and rows were removed: 1e5 values (200 columns x 500 rows), k columns and k
// rows removed. One pass over the values with a binary search per value, so
// the time does not grow with k (a pass per removed line would grow k-fold);
// it falls as fewer values are kept.
#include <QMap>
#include <QString>

#include <benchmark/benchmark.h>

#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"

namespace {

constexpr int Columns = 200;
constexpr int Rows = 500;

HCellMap<QString> actualValues()
{
    HCellMap<QString> values;
    for (int y = 1; y <= Rows; ++y) {
        for (int x = 1; x <= Columns; ++x)
            values.insert(values.cend(), HCell(x, y), QString::number(x * y));
    }
    return values;
}

// k lines spread evenly over 1..count.
QMap<int, int> removedLines(int k, int count)
{
    QMap<int, int> lines;
    for (int i = 0; i < k; ++i)
        lines.insert(1 + i * count / k, 0);
    return lines;
}

void BM_ActualValuesRenumber(benchmark::State &state)
{
    HTabulex report(nullptr, 0);
    HReportSheet sheet(&report);
    const HCellMap<QString> source = actualValues();
    const int k = int(state.range(0));
    QMap<int, int> columns = removedLines(k, Columns);
    QMap<int, int> rows = removedLines(k, Rows);
    for (auto _ : state) {
        sheet.actualValues = source; // shared until the pass builds its own
        sheet.updateActualValueListByRemoveColRows(columns, rows);
        benchmark::DoNotOptimize(sheet.actualValues.size());
    }
    state.SetItemsProcessed(state.iterations() * source.size());
}
BENCHMARK(BM_ActualValuesRenumber)->Arg(1)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);

} // namespace
