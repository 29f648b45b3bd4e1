// Writing and reading the JSON template document of a sheet of 100000 cells
// (1000 rows of 100 columns) with texts, two fonts, borders and colours.
#include <QByteArray>
#include <QColor>

#include <benchmark/benchmark.h>

#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

void fillTemplate(HSpreadsheet &book, int rows, int columns)
{
    HSheet &sheet = *book.getCurrSheet();
    sheet.setColumnCount(columns + 1);
    sheet.setRowCount(rows + 1);
    const HFont bold(QStringLiteral("宋体"), 12, QFont::Bold, false);
    const double thin = 0.6 * g_logicalDpiX / 72;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            sheet.setSingleCellText(column, row, QStringLiteral("单元格%1-%2").arg(row).arg(column),
                                    QString());
            if (column % 10 == 1)
                sheet.setSingleCellFont(column, row, bold);
            if (row % 5 == 0) {
                sheet.setSingleCellLineStyle(column, row, HStyle::AllSide, HStyle::SolidLine, thin,
                                             QColor(Qt::black));
                sheet.setSingleCellBKColor(column, row, 0xFFEEEEEE);
            }
        }
    }
}

QByteArray templateBytes(int rows, int columns)
{
    HSpreadsheet book;
    fillTemplate(book, rows, columns);
    QByteArray bytes;
    HSheetModelJson(&book).saveToStream(bytes);
    return bytes;
}

void BM_JsonSaveTemplate(benchmark::State &state)
{
    const int rows = int(state.range(0)) / 100;
    HSpreadsheet book;
    fillTemplate(book, rows, 100);
    QByteArray bytes;
    for (auto _ : state) {
        HSheetModelJson model(&book);
        model.saveToStream(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["bytes"] = double(bytes.size());
}

void BM_JsonLoadTemplate(benchmark::State &state)
{
    const QByteArray bytes = templateBytes(int(state.range(0)) / 100, 100);
    for (auto _ : state) {
        state.PauseTiming();
        auto *book = new HSpreadsheet;
        QByteArray copy = bytes;
        state.ResumeTiming();
        HSheetModelJson model(book);
        benchmark::DoNotOptimize(model.loadFromStream(copy));
        state.PauseTiming();
        delete book;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_JsonSaveTemplate)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonLoadTemplate)->Arg(100000)->Unit(benchmark::kMillisecond);
