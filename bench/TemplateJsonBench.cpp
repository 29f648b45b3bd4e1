// Saving and loading the JSON template of a report object whose design sheet
// holds 1e5 cells (1000 rows of 100 columns, each with a text), once with
// every cell bound to a field and once without bindings: the difference is
// the cost of the report's cell hooks, and the pair runs in the same process
// so their ratio is read off one run. Every tenth bound cell is a custom-
// parent list cell with a filter and repaint regions, every hundredth a
// sub-report cell, as in DBCellBench.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include "spreadsheet/files/HSheetModelJson.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace {

constexpr int Rows = 1000;
constexpr int Columns = 100;

void fillReport(HTabulex &report, bool bound)
{
    HDBSheet &sheet = *report.getDBSheetByIndex(0);
    sheet.setColumnCount(Columns + 1);
    sheet.setRowCount(Rows + 1);
    HDBCellData data;
    for (int row = 1; row <= Rows; ++row) {
        for (int column = 1; column <= Columns; ++column) {
            sheet.setSingleCellText(column, row, QStringLiteral("单元格%1-%2").arg(row).arg(column),
                                    QString());
            if (!bound)
                continue;
            const int i = (row - 1) * Columns + column - 1;
            data = HDBCellData();
            data.setDataSourceName(QStringLiteral("ds%1").arg(i % 20));
            data.setFieldName(QStringLiteral("field%1").arg(i % 50));
            if (i % 10 == 0) {
                data.setDataAttribution(HDBStyle::DataAttribution_List);
                data.setLeftParentType(HDBStyle::DataParentType_Custom);
                data.setLeftParentCell(HCell(1, row));
                data.setFilterExpr(QStringLiteral("@{region}='east'"));
                data.setRepaintRegions(QStringLiteral(R"({"Shapes":["chart1","chart2"]})"));
            }
            if (i % 100 == 0)
                data.setSubReportSheetNameList({QStringLiteral("detail")});
            sheet.setSingleDBCellData(HCell(column, row), data);
        }
    }
    for (int i = 0; i < 20; ++i)
        report.addDataSource(QStringLiteral("ds%1").arg(i), QStringLiteral("main"),
                             QStringLiteral("select * from t%1").arg(i));
}

QByteArray templateBytes(bool bound)
{
    HTabulex report;
    fillReport(report, bound);
    QByteArray bytes;
    HSheetModelJson(&report).saveToStream(bytes);
    return bytes;
}

void BM_TemplateJsonSave(benchmark::State &state)
{
    const bool bound = state.range(0) != 0;
    HTabulex report;
    fillReport(report, bound);
    qint64 size = 0;
    for (auto _ : state) {
        QByteArray bytes;
        HSheetModelJson(&report).saveToStream(bytes);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["MB"] = double(size) / 1e6;
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
}
BENCHMARK(BM_TemplateJsonSave)->ArgName("bound")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A fresh report object per load, made outside the timing.
void BM_TemplateJsonLoad(benchmark::State &state)
{
    const bool bound = state.range(0) != 0;
    const QByteArray source = templateBytes(bound);
    for (auto _ : state) {
        state.PauseTiming();
        auto *report = new HTabulex;
        QByteArray bytes = source;
        state.ResumeTiming();
        const int result = HSheetModelJson(report).loadFromStream(bytes);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        delete report;
        state.ResumeTiming();
    }
    state.counters["MB"] = double(source.size()) / 1e6;
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
}
BENCHMARK(BM_TemplateJsonLoad)->ArgName("bound")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
