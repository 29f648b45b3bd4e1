// A generated sheet of 8 columns (1e4 and 1e5 cells: texts, numbers in two
// formats, borders, a shaded subtotal row and a merged group every ten rows)
// written to XLSX by HSheetXlsx, against a floor in the same process that
// writes the same cells, formats (made once), merges and widths straight
// through libxlsxwriter in constant-memory mode. Counters: the floor's time,
// the ratio, and each side's peak resident growth per cell (sampled while it
// writes), which must stay flat as the cell count grows.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVector>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "bench/BenchMemory.h"
#include "spreadsheet/model/HCellData.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/output/HSheetXlsx.h"
#include "tabulex/report/HTabulex.h"

namespace {

constexpr int Columns = 8;

// Peak resident growth while `work` runs, sampled every millisecond.
double peakGrowth(const std::function<void()> &work)
{
    // Growth counts from this baseline, so memory the process already holds, such as the fixture,
    // is left out.
    const double before = BenchMemory::residentBytes();
    std::atomic<bool> done { false };
    std::atomic<double> peak { before };
    // Only this thread stores to peak, so the separate compare and store cannot lose an update. A
    // spike that falls between two samples is missed.
    std::thread sampler([&] {
        while (!done) {
            const double now = BenchMemory::residentBytes();
            if (now > peak)
                peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    // The join must come before peak is read, so that no later sample can change it. The sampler
    // may still be in its sleep, which adds about a millisecond to the time a caller measures
    // around this function.
    done = true;
    sampler.join();
    return std::max(0.0, peak - before);
}

// The input both writers share: the sheet for HSheetXlsx, and the same cell values as UTF-8 in
// values for writeFloor, so the floor spends no time on converting texts.
struct Fixture
{
    explicit Fixture(int rows)
        : rows(rows)
    {
        sheet.setSheetName(QStringLiteral("报表"));
        sheet.setColumnCount(Columns + 1);
        sheet.setRowCount(rows + 1);
        for (int y = 1; y <= rows; ++y) {
            const bool subtotal = y % 10 == 0;
            if (subtotal)
                sheet.mergeCells(HCell(1, y), HCell(5, y));
            for (int x = 1; x <= Columns; ++x) {
                // Columns 2 to 5 of a subtotal row lie under the merge and get no cell, so ten
                // rows hold 9 * 8 + 4 = 76 values, not 80.
                if (subtotal && x > 1 && x <= 5)
                    continue;
                const bool number = x > 5;
                // Columns 6 to 8 are numbers, for example 6 * 2 + 0.25 = 12.25 in row 2. The texts
                // repeat after 97 rows.
                const QString value = number ? QString::number(x * y + 0.25)
                                             : QStringLiteral("文本%1").arg(y % 97);
                sheet.setSingleCellText(x, y, value, "");
                HCellData *cell = sheet.getCellDataP(x, y, true);
                sheet.setSingleCellLineStyle(
                    x, y, HStyle::AllSide, HStyle::SolidLine, 1.0, QColor(Qt::black));
                cell->m_cellType = number ? HStyle::Number : HStyle::Text;
                cell->m_dataType = number ? QVariant::Double : QVariant::String;
                cell->m_property = x == 8 ? 4 : 3;
                if (subtotal)
                    cell->m_bkColor = 0xFFDDDDDD;
                sheet.actualValues.insert(HCell(x, y), value);
                // Appended row by row without the covered cells; writeFloor reads the list by
                // position and must skip exactly the same cells.
                values.append(value.toUtf8());
            }
        }
        sheets.append(&sheet);
    }

    // The same workbook through libxlsxwriter alone.
    int writeFloor(const QString &path) const
    {
        lxw_workbook_options options {};
        // In this mode libxlsxwriter keeps only the current row in memory, so the rows below have
        // to be written in ascending order.
        options.constant_memory = LXW_TRUE;
        lxw_workbook *book = workbook_new_opt(path.toUtf8().constData(), &options);
        lxw_worksheet *ws = workbook_add_worksheet(book, "报表");
        // First index: 1 for the shaded subtotal rows. Second index: 0 for text, 1 for whole
        // numbers, 2 for two decimals.
        lxw_format *formats[2][3];
        for (int shaded = 0; shaded < 2; ++shaded) {
            for (int kind = 0; kind < 3; ++kind) {
                lxw_format *f = workbook_add_format(book);
                format_set_text_wrap(f);
                format_set_border(f, LXW_BORDER_THIN);
                format_set_font_name(f, "DejaVu Sans");
                format_set_num_format(f, kind == 0 ? "" : kind == 1 ? "#,##0" : "#,##0.00");
                if (shaded) {
                    format_set_bg_color(f, 0xDDDDDD);
                    format_set_pattern(f, LXW_PATTERN_SOLID);
                }
                formats[shaded][kind] = f;
            }
        }
        for (int c = 0; c < Columns; ++c)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 12, nullptr);
        int i = 0;
        for (int y = 1; y <= rows; ++y) {
            const bool subtotal = y % 10 == 0;
            worksheet_set_row(ws, lxw_row_t(y - 1), 19.5, nullptr);
            // The merge writes an empty first cell, so it has to precede the loop that puts the
            // real text there.
            if (subtotal)
                worksheet_merge_range(ws, lxw_row_t(y - 1), 0, lxw_row_t(y - 1), 4, "",
                    formats[1][0]);
            for (int x = 1; x <= Columns; ++x) {
                if (subtotal && x > 1 && x <= 5)
                    continue;
                const QByteArray &v = values.at(i++);
                // Column 8 of row 9 takes formats[0][2], column 6 of row 10 takes formats[1][1].
                lxw_format *f = formats[subtotal][x <= 5 ? 0 : x == 8 ? 2 : 1];
                if (x > 5)
                    worksheet_write_number(
                        ws, lxw_row_t(y - 1), lxw_col_t(x - 1), v.toDouble(), f);
                else
                    worksheet_write_string(ws, lxw_row_t(y - 1), lxw_col_t(x - 1), v.constData(), f);
            }
        }
        // Closing writes the file and frees the workbook with its formats; the result is 0 on
        // success.
        return workbook_close(book);
    }

    int rows;
    // Declared before sheet, which is built with its address and is destroyed first.
    HTabulex report { nullptr, 0 };
    HReportSheet sheet { &report };
    QList<HSheet *> sheets;
    QVector<QByteArray> values;
};

void BM_XlsxWrite(benchmark::State &state)
{
    const int cells = int(state.range(0));
    // 10000 cells give 1250 rows. The counters and items divide by this full grid, covered cells
    // included.
    Fixture fixture(cells / Columns);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.xlsx"));
    const QString floorPath = dir.filePath(QStringLiteral("floor.xlsx"));
    double floorSeconds = 0;
    double floorPeak = 0;
    double writerPeak = 0;
    int failures = 0;
    double writerSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer writerTimer;
        writerTimer.start();
        // The largest growth of all iterations is kept, since later ones may reuse memory the
        // allocator still holds. Building and destroying the writer count towards its time and
        // peak.
        writerPeak = std::max(writerPeak, peakGrowth([&] {
            HSheetXlsx writer(&fixture.report);
            failures += writer.saveToXlsxFile(fixture.sheets, path) != 0;
        }));
        writerSeconds += writerTimer.nsecsElapsed() / 1e9;
        // The floor runs with the benchmark clock paused, so the reported time is the writer's
        // alone; the ratio therefore needs the two hand-kept timers.
        state.PauseTiming();
        QElapsedTimer timer;
        timer.start();
        floorPeak = std::max(floorPeak, peakGrowth([&] { failures += fixture.writeFloor(floorPath) != 0; }));
        floorSeconds += timer.nsecsElapsed() / 1e9;
        state.ResumeTiming();
    }
    if (failures)
        state.SkipWithError("a workbook could not be written");
    const double iterations = double(state.iterations());
    state.counters["floor_ms"] = floorSeconds / iterations * 1e3;
    state.counters["writer_peak_B_per_cell"] = writerPeak / cells;
    state.counters["floor_peak_B_per_cell"] = floorPeak / cells;
    state.counters["ratio"] = floorSeconds > 0 ? writerSeconds / floorSeconds : 0;
    state.SetItemsProcessed(state.iterations() * cells);
}
// Both sizes are multiples of Columns, so the division into rows loses no cells.
BENCHMARK(BM_XlsxWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
