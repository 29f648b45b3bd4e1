// Inserting and removing a row at the top of a sheet full of formulas: every
// record moves and every reference is shifted, so the cost must follow the
// number of records. The argument is the number of records (ten per row);
// the complexity fit shows whether that holds.
#include <benchmark/benchmark.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr int Columns = 10;

// Each record a formula of its own, such as "=C7+D8".
void fillWithFormulas(HSpreadsheet &book, HSheet &sheet, int records)
{
    const int rows = records / Columns;
    sheet.setRowCount(rows + 2);
    sheet.setColumnCount(Columns + 2);
    HTextsLibrary *texts = book.textsLibrary();
    for (int i = 0; i < records; ++i) {
        const int column = 1 + i % Columns;
        const int row = 1 + i / Columns;
        HCellData *p = sheet.getCellDataP(column, row, true);
        p->m_isExpression = true;
        p->setTextIndex(texts->appendText(
            QStringLiteral("=%1+%2").arg(HSheet::HCellToCellIndex(HCell(column, row)),
                                         HSheet::HCellToCellIndex(
                                             HCell(column % Columns + 1, row + 1)))));
    }
}

void BM_StructureInsertRow(benchmark::State &state)
{
    const int n = int(state.range(0));
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    fillWithFormulas(book, sheet, n);
    for (auto _ : state) {
        sheet.insertRow(1, 1);
        // Back to the same texts, so the text pool stops growing.
        state.PauseTiming();
        sheet.removeRow(1, 1);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

void BM_StructureRemoveRow(benchmark::State &state)
{
    const int n = int(state.range(0));
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    fillWithFormulas(book, sheet, n);
    for (auto _ : state) {
        state.PauseTiming();
        sheet.insertRow(1, 1);
        state.ResumeTiming();
        sheet.removeRow(1, 1);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

} // namespace

BENCHMARK(BM_StructureInsertRow)
    ->Arg(25000)
    ->Arg(100000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_StructureRemoveRow)
    ->Arg(25000)
    ->Arg(100000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
