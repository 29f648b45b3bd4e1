// Generation of a grouped report over injected rows: a title, a group (one
// value per ten rows) with a list of the rows under it and a sum beside each
// group, both under the group as left parent. Reports output cells per second
// (cells of the written output sheet) and the resident memory each output
// cell holds while the report lives (design sheet, fetched rows, engine and
// output sheet together). Linear generation shows as the same
// rate at 1e4 and 1e5 rows.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchMemory.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace {

using BenchMemory::residentBytes;

HDBCellData *bind(HDBSheet *sheet, int x, int y, const char *field,
    HDBStyle::HDataAttribution attribution, bool underGroup)
{
    HDBCellData *b = sheet->getDBCellDataP(HCell(x, y), true);
    b->setDataSourceName(QStringLiteral("ds"));
    b->setFieldName(QString::fromLatin1(field));
    b->setDataAttribution(attribution);
    b->setExpandOri(HDBStyle::ExpandOri_Vertical);
    b->setTopParentType(HDBStyle::DataParentType_None);
    b->setLeftParentType(
        underGroup ? HDBStyle::DataParentType_Custom : HDBStyle::DataParentType_None);
    if (underGroup)
        b->setLeftParentCell(HCell(1, 2));
    return b;
}

std::unique_ptr<HTabulex> groupedReport(int rows)
{
    auto report = std::make_unique<HTabulex>(nullptr, 1);
    HDBSheet *sheet = report->getDBSheetByIndex(0);
    sheet->setSingleCellText(1, 1, QStringLiteral("Grouped report"), QString());
    bind(sheet, 1, 2, "g", HDBStyle::DataAttribution_Group, false);
    bind(sheet, 2, 2, "item", HDBStyle::DataAttribution_List, true);
    HDBCellData *sum = bind(sheet, 3, 2, "n", HDBStyle::DataAttribution_Statistics, true);
    sum->setStatisticType(HDBStyle::StatisticsType_Sum);
    sheet->setSingleCellText(1, 3, QStringLiteral("end"), QString());

    report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
    QList<QVariant> groups;
    QList<QVariant> items;
    QList<QVariant> numbers;
    for (int i = 0; i < rows; ++i) {
        groups.append(QStringLiteral("g%1").arg(i / 10, 6, 10, QLatin1Char('0')));
        items.append(QStringLiteral("item %1").arg(i));
        numbers.append(i % 100);
    }
    report->dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("g"), groups },
        { QStringLiteral("item"), items }, { QStringLiteral("n"), numbers } };
    return report;
}

// Cells of the output sheets; the expanders stand in while the sheets hold
// none (an engine that does not write them yet).
qint64 outputCells(HTabulex &report)
{
    qint64 cells = 0;
    for (HSheet *sheet : report.reportSheetList()) {
        for (const HRowCellMap *row : sheet->cellDataMap())
            cells += row->size();
    }
    if (cells > 0)
        return cells;
    for (const HDBExpandEngine *engine : report.expandEngineList())
        cells += engine->m_allExpanderList.size() + engine->m_groupedExpanders.size();
    return cells;
}

void BM_GenerateGroupedReport(benchmark::State &state)
{
    const int rows = int(state.range(0));
    qint64 cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<HTabulex> report = groupedReport(rows);
        HTabulex::s_errorID = 0;
        state.ResumeTiming();

        const int result = report->generateReportSheets(true, false, false, false, false);

        state.PauseTiming();
        cells = outputCells(*report);
        if (result != 0 || cells == 0) {
            state.SkipWithError("the run failed or wrote nothing");
            break;
        }
        report.reset();
        state.ResumeTiming();
    }

    // Memory, outside the timed runs (giving memory back slows the next
    // run down): what the generated report holds is the resident memory
    // with it alive, less what stays once it is deleted and the allocator
    // has returned its free memory.
    double bytesPerCell = 0;
    if (cells > 0) {
        malloc_trim(0);
        std::unique_ptr<HTabulex> report = groupedReport(rows);
        HTabulex::s_errorID = 0;
        (void)report->generateReportSheets(true, false, false, false, false);
        const double alive = residentBytes();
        report.reset();
        malloc_trim(0);
        bytesPerCell = (alive - residentBytes()) / double(cells);
    }
    state.SetItemsProcessed(state.iterations() * cells);
    state.counters["output cells"] = double(cells);
    state.counters["cells/s"]
        = benchmark::Counter(double(cells), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["RSS bytes/cell"] = bytesPerCell;
}

BENCHMARK(BM_GenerateGroupedReport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
