// Recomputing the page lines of a long sheet whose rows have many distinct
// heights, so the row pool is large: once with the lines already in place
// (a pure scan) and once with the page turned each time, so most lines move.
#include <benchmark/benchmark.h>

#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

void prepare(HSheet &sheet, int rows)
{
    sheet.setRowCount(rows + 1);
    // 997 distinct heights (prime, so they do not line up with pages).
    for (int r = 1; r <= rows; ++r)
        sheet.setRowHeight_i(r, 16 + r % 997);
    for (int r = 500; r <= rows; r += 5000)
        sheet.setRowManualPaging_i(r, true);
}

void BM_PagesRecalc(benchmark::State &state)
{
    const int rows = int(state.range(0));
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    prepare(sheet, rows);
    sheet.calcPageInfo(nullptr, nullptr);
    for (auto _ : state)
        sheet.calcPageInfo(nullptr, nullptr);
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_PagesReflow(benchmark::State &state)
{
    const int rows = int(state.range(0));
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    prepare(sheet, rows);
    for (auto _ : state) {
        int &orientation = sheet.pageSetupInfo().m_orientation;
        orientation = 1 - orientation;
        sheet.calcPageInfo(nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

} // namespace

BENCHMARK(BM_PagesRecalc)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PagesReflow)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);
