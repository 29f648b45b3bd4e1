// Filling a sheet's cell map with records and clearing it again, on both
// sides of the parallel clear (more than 100000 records).
#include <benchmark/benchmark.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// Cells are visited row by row, 100 columns wide: i = 250 gives column 51, row 3. No cell repeats
// within one call.
void fill(HSheet &sheet, int records)
{
    for (int i = 0; i < records; ++i)
        sheet.getCellDataP(1 + i % 100, 1 + i / 100, true);
}

void BM_SheetFill(benchmark::State &state)
{
    const int n = int(state.range(0));
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    for (auto _ : state) {
        fill(sheet, n);
        state.PauseTiming();
        // Emptied off the clock, so the next pass creates its records again instead of finding
        // those of the pass before.
        sheet.clearSheetDataMap();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_SheetClear(benchmark::State &state)
{
    const int n = int(state.range(0));
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    for (auto _ : state) {
        state.PauseTiming();
        // The timed clear leaves nothing behind, so each pass needs its own untimed refill.
        fill(sheet, n);
        state.ResumeTiming();
        sheet.clearSheetDataMap();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_SheetFill)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// Exactly 100000 is not above the parallel limit, so a larger first argument would lose the serial
// case.
BENCHMARK(BM_SheetClear)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
