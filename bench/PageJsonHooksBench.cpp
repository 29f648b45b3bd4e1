// Page JSON of an output sheet of 1e5 cells (10 columns x 10000 rows) with
// the report's hooks connected, against a floor in the same process: the
// same grid in a plain workbook, which has no hook connected. Argument 0:
// the output sheet's tables are empty (the hooks' own cost); 1: every cell
// has a value, raw cell, relation and allow-edit flag, as a write-back
// report has them (about twice the bytes). Both export to texts only. Times
// are process CPU times, so other load on the machine does not skew the
// ratio. Counters: the floor's time per export and the ratio hooks / floor.
#include <QList>

#include <ctime>

#include <benchmark/benchmark.h>

#include "spreadsheet/files/HSheetJson.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"

namespace {

constexpr int Rows = 10000;
constexpr int Columns = 10;

void fillGrid(HSheet &sheet)
{
    sheet.setColumnCount(Columns + 1);
    sheet.setRowCount(Rows + 1);
    for (int row = 1; row <= Rows; ++row) {
        for (int column = 1; column <= Columns; ++column)
            sheet.setSingleCellText(column, row, QStringLiteral("%1").arg(row * 100 + column),
                                    QString());
    }
    sheet.calcPageInfo(nullptr, nullptr);
}

void fillTables(HReportSheet &sheet)
{
    sheet.hasUploadInfo = true;
    for (int row = 1; row <= Rows; ++row) {
        for (int column = 1; column <= Columns; ++column) {
            const HCell cell(column, row);
            sheet.actualValues.insert(sheet.actualValues.cend(), cell,
                                      QString::number(row * 100 + column));
            sheet.rawCellRelations.insert(sheet.rawCellRelations.cend(), cell, HCell(column, 2));
            sheet.cellRelations.insert(sheet.cellRelations.cend(), cell, HCell(1, row));
            sheet.allowEditCells.insert(sheet.allowEditCells.cend(), cell, column % 2 == 0);
        }
    }
}

qint64 exportTexts(HSheet *sheet)
{
    QList<HSheet *> sheets {sheet};
    QList<QByteArray> texts;
    QList<QString> names;
    HSheetJson().saveToJsonStream(sheets, QString(), texts, names, true);
    qint64 bytes = 0;
    for (const QByteArray &text : texts)
        bytes += text.size();
    return bytes;
}

double cpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_PageJsonHooks(benchmark::State &state)
{
    HTabulex report(nullptr, 1);
    HReportSheet output(&report);
    output.setSheetName(QStringLiteral("main"));
    output.designSheet = report.getDBSheetByIndex(0);
    fillGrid(output);
    if (state.range(0) != 0)
        fillTables(output);

    HSpreadsheet plain;
    HSheet &floorSheet = *plain.getCurrSheet();
    fillGrid(floorSheet);

    double hookSeconds = 0;
    double floorSeconds = 0;
    qint64 hookBytes = 0;
    qint64 floorBytes = 0;
    for (auto _ : state) {
        double start = cpuSeconds();
        hookBytes = exportTexts(&output);
        hookSeconds += cpuSeconds() - start;

        state.PauseTiming();
        start = cpuSeconds();
        floorBytes = exportTexts(&floorSheet);
        floorSeconds += cpuSeconds() - start;
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["floor_ms"] = floorSeconds / iterations * 1e3;
    state.counters["ratio"] = floorSeconds > 0 ? hookSeconds / floorSeconds : 0;
    state.counters["bytes"] = double(hookBytes);
    state.counters["floor_bytes"] = double(floorBytes);
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
}
BENCHMARK(BM_PageJsonHooks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
