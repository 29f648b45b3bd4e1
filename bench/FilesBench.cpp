// Writing and reading the JSON template document of a sheet of 100 columns
// with texts, two fonts, borders and colours, at 1e5 and 1e6 records.
//
// Memory is the process's physical peak (VmHWM) over what it held before the
// operation, after returning free heap to the system (malloc_trim) and
// resetting the peak (/proc/self/clear_refs); it is reported over the size of
// the document. A load keeps the workbook it fills, so its transient part is
// reported apart: the peak over what the process holds right after the load.
#include <QByteArray>
#include <QColor>
#include <QFile>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// ---- Physical memory of the process ----

// A field of /proc/self/status in bytes; -1 when it cannot be read.
qint64 statusBytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Starts a measurement: returns the resident size the peak is counted from.
qint64 startPeak()
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5"); // resets VmHWM to the current resident size
    return statusBytes("VmRSS");
}

// ---- Template ----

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
    qint64 peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bytes = QByteArray();
        const qint64 before = startPeak();
        state.ResumeTiming();
        HSheetModelJson model(&book);
        model.saveToStream(bytes);
        benchmark::DoNotOptimize(bytes.data());
        state.PauseTiming();
        peak = qMax(peak, statusBytes("VmHWM") - before);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["bytes"] = double(bytes.size());
    state.counters["peak_over_file"] = double(peak) / double(bytes.size());
}

void BM_JsonLoadTemplate(benchmark::State &state)
{
    const QByteArray bytes = templateBytes(int(state.range(0)) / 100, 100);
    qint64 peak = 0;
    qint64 transient = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *book = new HSpreadsheet;
        QByteArray copy = bytes; // shared; the loader only reads it
        const qint64 before = startPeak();
        state.ResumeTiming();
        HSheetModelJson model(book);
        benchmark::DoNotOptimize(model.loadFromStream(copy));
        state.PauseTiming();
        const qint64 high = statusBytes("VmHWM");
        peak = qMax(peak, high - before);
        malloc_trim(0);
        transient = qMax(transient, high - statusBytes("VmRSS"));
        delete book;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["bytes"] = double(bytes.size());
    state.counters["peak_over_file"] = double(peak) / double(bytes.size());
    state.counters["transient_over_file"] = double(transient) / double(bytes.size());
}

} // namespace

BENCHMARK(BM_JsonSaveTemplate)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonLoadTemplate)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
