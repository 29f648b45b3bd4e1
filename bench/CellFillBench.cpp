// What a filled cell costs: a sheet is filled with one text per cell, ten
// cells per row, and the same texts are put in a std::vector in the same
// iteration as the floor. The second argument is the number of distinct
// texts (0: every cell its own, the worst case for the text pool; 1000: the
// repeated names, dates and codes of a report, which the pool keeps once). Heap bytes come from mallinfo2 (bytes in
// use, chunk headers included, before and after), so they count every block
// the fill leaves behind: records, row arrays, row maps and the text pool.
// Times are the thread's CPU time (the machine is shared; wall time would
// count other processes): the reported time is the sheet's fill, the floor's
// time and both byte figures are counters, with the ratios beside them. The
// ratio is taken between the fastest run of each side, the figure least
// disturbed by whatever else the machine does.
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <QString>

#include <benchmark/benchmark.h>

#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr int ColumnsPerRow = 10;

double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

double cpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

QString cellText(int i, int distinct)
{
    return QString::number(distinct > 0 ? i % distinct : i);
}

void BM_CellFill(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int distinct = int(state.range(1));
    double sheetSeconds = 1e9, floorSeconds = 1e9, sheetBytes = 0, floorBytes = 0;
    for (auto _ : state) {
        double heap = heapInUse();
        double start = cpuSeconds();
        {
            std::vector<QString> texts;
            for (int i = 0; i < n; ++i)
                texts.push_back(cellText(i, distinct));
            floorSeconds = std::min(floorSeconds, cpuSeconds() - start);
            floorBytes += heapInUse() - heap;
            benchmark::DoNotOptimize(texts.data());
        }

        auto book = std::make_unique<HSpreadsheet>();
        HSheet &sheet = *book->getCurrSheet();
        heap = heapInUse();
        start = cpuSeconds();
        for (int i = 0; i < n; ++i)
            sheet.setSingleCellText(1 + i % ColumnsPerRow, 1 + i / ColumnsPerRow,
                                    cellText(i, distinct), QString());
        const double seconds = cpuSeconds() - start;
        sheetBytes += heapInUse() - heap;
        sheetSeconds = std::min(sheetSeconds, seconds);
        state.SetIterationTime(seconds);
    }
    const double runs = double(state.iterations());
    const double records = runs * n;
    state.counters["bytes_per_record"] = sheetBytes / records;
    state.counters["floor_bytes_per_record"] = floorBytes / records;
    state.counters["bytes_ratio"] = sheetBytes / floorBytes;
    state.counters["fastest_ms"] = sheetSeconds * 1000;
    state.counters["floor_ms"] = floorSeconds * 1000;
    state.counters["fill_ratio"] = sheetSeconds / floorSeconds;
    state.SetItemsProcessed(int64_t(records));
}

} // namespace

BENCHMARK(BM_CellFill)
    ->Args({100000, 0})
    ->Args({100000, 1000})
    ->Args({1000000, 0})
    ->Args({1000000, 1000})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
