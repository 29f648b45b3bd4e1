// Writing and reading the JSON report model of an output sheet of 1e5 cells
// (1000 rows of 100 columns with texts, a bold font every tenth column,
// borders and a fill every fifth row), plain and compressed, against the
// template model writing and reading the same grid in the same run: the
// model's floor. Every output cell has an actual value, every tenth a
// write-back relation, and one design cell a control all its column's cells
// come from, so the model's tables and the control typing are measured too.
//
// Memory is the process's physical peak (VmHWM) over what it held before the
// operation, after returning free heap to the system (malloc_trim) and
// resetting the peak (/proc/self/clear_refs), over the size of the text.
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>

#include <memory>

#include <benchmark/benchmark.h>

#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/output/HReportModelJson.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"

namespace {

constexpr int Rows = 1000;
constexpr int Columns = 100;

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

qint64 startPeak()
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    return statusBytes("VmRSS");
}

void fillGrid(HSheet &sheet)
{
    sheet.setColumnCount(Columns + 1);
    sheet.setRowCount(Rows + 1);
    const HFont bold(QStringLiteral("宋体"), 12, QFont::Bold, false);
    const double thin = 0.6 * g_logicalDpiX / 72;
    for (int row = 1; row <= Rows; ++row) {
        for (int column = 1; column <= Columns; ++column) {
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

// A report object whose last run produced one filled output sheet.
struct GeneratedReport {
    std::unique_ptr<HTabulex> report;
    std::unique_ptr<HReportSheet> sheet;

    explicit GeneratedReport(bool compressed)
        : report(std::make_unique<HTabulex>(nullptr, 1))
        , sheet(std::make_unique<HReportSheet>(report.get()))
    {
        report->option().setCompressModelFile(compressed);
        sheet->setSheetName(QStringLiteral("sheet1"));
        sheet->designSheet = report->getDBSheetByIndex(0);
        fillGrid(*sheet);
        sheet->controlInfos.insert(HCell(1, 1), QStringLiteral(R"({"ControlType":10})"));
        for (int row = 1; row <= Rows; ++row) {
            for (int column = 1; column <= Columns; ++column) {
                const HCell cell(column, row);
                sheet->actualValues.insert(cell, QString::number(row * Columns + column));
                if (column == 1)
                    sheet->rawCellRelations.insert(cell, HCell(1, 1));
                else if (column % 10 == 0)
                    sheet->rawCellRelations.insert(cell, HCell(column, 1));
            }
        }
        report->reportSheetList() << sheet.get();
    }
    ~GeneratedReport() { report->reportSheetList().clear(); }
};

QByteArray modelBytes(bool compressed)
{
    GeneratedReport generated(compressed);
    QByteArray model;
    QByteArray option;
    HReportModelJson(generated.report.get()).saveToStreamAndOption(model, option);
    return model;
}

QByteArray templateBytes()
{
    HSpreadsheet book;
    fillGrid(*book.getCurrSheet());
    QByteArray bytes;
    HSheetModelJson(&book).saveToStream(bytes);
    return bytes;
}

void BM_ReportModelSave(benchmark::State &state)
{
    GeneratedReport generated(state.range(0) != 0);
    QByteArray model;
    QByteArray option;
    qint64 peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        model = QByteArray();
        option = QByteArray();
        const qint64 before = startPeak();
        state.ResumeTiming();
        HReportModelJson(generated.report.get()).saveToStreamAndOption(model, option);
        benchmark::DoNotOptimize(model.data());
        state.PauseTiming();
        peak = qMax(peak, statusBytes("VmHWM") - before);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
    state.counters["bytes"] = double(model.size());
    state.counters["peak_over_file"] = double(peak) / double(model.size());
}

// Saving to the two files, as a run does: the texts go to the files as they
// are produced, so the peak is set against the plain model text (the
// compressed model is held whole, as compressing needs it).
void BM_ReportModelSaveFile(benchmark::State &state)
{
    const bool compressed = state.range(0) != 0;
    GeneratedReport generated(compressed);
    const qint64 text = modelBytes(false).size();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/reportModel.rpt");
    qint64 peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 before = startPeak();
        state.ResumeTiming();
        benchmark::DoNotOptimize(HReportModelJson(generated.report.get()).saveToFile(path));
        state.PauseTiming();
        peak = qMax(peak, statusBytes("VmHWM") - before);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.counters["peak_over_text"] = double(peak) / double(text);
}

void BM_ReportModelLoad(benchmark::State &state)
{
    const QByteArray bytes = modelBytes(state.range(0) != 0);
    qint64 peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *report = new HTabulex(nullptr, 1);
        QByteArray copy = bytes;
        const qint64 before = startPeak();
        state.ResumeTiming();
        benchmark::DoNotOptimize(HReportModelJson(report).loadFromStream(copy));
        state.PauseTiming();
        peak = qMax(peak, statusBytes("VmHWM") - before);
        delete report;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
    state.counters["bytes"] = double(bytes.size());
    state.counters["peak_over_file"] = double(peak) / double(bytes.size());
}

// Loading the model file a run wrote, plain or compressed, as a later
// mission does. The peak is set against the plain model text, the document
// the workbook is built from, whichever form the file has.
void BM_ReportModelLoadFile(benchmark::State &state)
{
    const bool compressed = state.range(0) != 0;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/reportModel.rpt");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(modelBytes(compressed)) < 0) {
            state.SkipWithError("cannot write the model file");
            return;
        }
    }
    const qint64 text = modelBytes(false).size();
    qint64 peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *report = new HTabulex(nullptr, 1);
        const qint64 before = startPeak();
        state.ResumeTiming();
        benchmark::DoNotOptimize(HReportModelJson(report).loadFromFile(path));
        state.PauseTiming();
        peak = qMax(peak, statusBytes("VmHWM") - before);
        delete report;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.counters["peak_over_text"] = double(peak) / double(text);
}

// ---- The floor: the template model on the same grid ----

void BM_ReportModelFloorSave(benchmark::State &state)
{
    HSpreadsheet book;
    fillGrid(*book.getCurrSheet());
    QByteArray bytes;
    qint64 peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bytes = QByteArray();
        const qint64 before = startPeak();
        state.ResumeTiming();
        HSheetModelJson(&book).saveToStream(bytes);
        benchmark::DoNotOptimize(bytes.data());
        state.PauseTiming();
        peak = qMax(peak, statusBytes("VmHWM") - before);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
    state.counters["bytes"] = double(bytes.size());
    state.counters["peak_over_file"] = double(peak) / double(bytes.size());
}

void BM_ReportModelFloorLoad(benchmark::State &state)
{
    const QByteArray bytes = templateBytes();
    qint64 peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *book = new HSpreadsheet;
        QByteArray copy = bytes;
        const qint64 before = startPeak();
        state.ResumeTiming();
        benchmark::DoNotOptimize(HSheetModelJson(book).loadFromStream(copy));
        state.PauseTiming();
        peak = qMax(peak, statusBytes("VmHWM") - before);
        delete book;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
    state.counters["bytes"] = double(bytes.size());
    state.counters["peak_over_file"] = double(peak) / double(bytes.size());
}

} // namespace

BENCHMARK(BM_ReportModelSave)->ArgName("zip")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportModelSaveFile)->ArgName("zip")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportModelLoad)->ArgName("zip")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportModelLoadFile)->ArgName("zip")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportModelFloorSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportModelFloorLoad)->Unit(benchmark::kMillisecond);
