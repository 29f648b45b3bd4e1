// Writing and reading a binary cell-range stream of 1e5 cells: 100 columns
// by 1000 rows, each with its own text, and a font and border pens shared
// by every tenth cell, so the pools stay small as in real reports.
#include <QByteArray>
#include <QColor>

#include <benchmark/benchmark.h>

#include "spreadsheet/files/HSheetLoader.h"
#include "spreadsheet/files/HSheetSaver.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr int Columns = 100;
constexpr int Rows = 1000;

void fill(HSheet &sheet)
{
    sheet.setColumnCount(Columns + 1);
    sheet.setRowCount(Rows + 1);
    const HFont bold(QStringLiteral("DejaVu Sans"), 10, QFont::Bold, false);
    for (int y = 1; y <= Rows; ++y) {
        for (int x = 1; x <= Columns; ++x) {
            sheet.setSingleCellText(x, y, QStringLiteral("r%1c%2").arg(y).arg(x), QString());
            if (x % 10 == 0) {
                sheet.setSingleCellFont(x, y, bold);
                sheet.setSingleCellLineStyle(x, y, HStyle::AllSide, HStyle::SolidLine,
                                             getLineWidth(HStyle::LineWidthType2, 96),
                                             QColor(Qt::darkBlue));
            }
        }
    }
}

HSpreadsheet &source()
{
    static HSpreadsheet *book = [] {
        auto *b = new HSpreadsheet();
        fill(*b->getCurrSheet());
        return b;
    }();
    return *book;
}

void BM_StreamSaveCells(benchmark::State &state)
{
    HSpreadsheet &book = source();
    QByteArray bytes;
    for (auto _ : state) {
        HSheetSaver(&book).saveCellsToStream(bytes, 0, 1, 1, Columns, Rows);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * Columns * Rows);
    state.counters["bytes"] = double(bytes.size());
}

// Each load replaces the cells of the same range, so the target's pools
// reach their final size in the first iteration and only the cells vary.
void BM_StreamLoadCells(benchmark::State &state)
{
    QByteArray bytes;
    HSheetSaver(&source()).saveCellsToStream(bytes, 0, 1, 1, Columns, Rows);
    HSpreadsheet target;
    for (auto _ : state) {
        const bool loaded = HSheetLoader(&target).loadFromStream(bytes, 1, 1, -1, -1, false);
        benchmark::DoNotOptimize(loaded);
    }
    state.SetItemsProcessed(state.iterations() * Columns * Rows);
}

} // namespace

BENCHMARK(BM_StreamSaveCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamLoadCells)->Unit(benchmark::kMillisecond);
