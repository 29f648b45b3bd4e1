#pragma once
// The timed generation of a report and the memory each output cell holds,
// for the generation benchmarks. make() builds a new report object with its
// design (and its rows, or the source to load them from) for every run; only
// generateReportSheets is timed. Memory is taken outside the timed runs
// (giving memory back slows the next run down): the resident memory with a
// generated report alive, less what stays once it is deleted and the
// allocator has returned its free memory.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchMemory.h"
#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace GenerationRun {

// A new report object whose one design sheet is a grouped report over the
// fields g, item and n of the source: a title, a group (A2) with the list of
// its rows (B2) and their sum (C2) beside it, both under the group as left
// parent, and a closing line. The caller adds the source or its rows.
inline std::unique_ptr<HTabulex> groupedDesign(const QString &source)
{
    auto report = std::make_unique<HTabulex>(nullptr, 1);
    HDBSheet *sheet = report->getDBSheetByIndex(0);
    sheet->setSingleCellText(1, 1, QStringLiteral("Grouped report"), QString());
    const auto bind = [&](int x, const char *field, HDBStyle::HDataAttribution attribution) {
        HDBCellData *b = sheet->getDBCellDataP(HCell(x, 2), true);
        b->setDataSourceName(source);
        b->setFieldName(QString::fromLatin1(field));
        b->setDataAttribution(attribution);
        b->setExpandOri(HDBStyle::ExpandOri_Vertical);
        b->setTopParentType(HDBStyle::DataParentType_None);
        const bool underGroup = x != 1;
        b->setLeftParentType(
            underGroup ? HDBStyle::DataParentType_Custom : HDBStyle::DataParentType_None);
        if (underGroup)
            b->setLeftParentCell(HCell(1, 2));
        return b;
    };
    bind(1, "g", HDBStyle::DataAttribution_Group);
    bind(2, "item", HDBStyle::DataAttribution_List);
    bind(3, "n", HDBStyle::DataAttribution_Statistics)
        ->setStatisticType(HDBStyle::StatisticsType_Sum);
    sheet->setSingleCellText(1, 3, QStringLiteral("end"), QString());
    return report;
}

// Cells of the written output sheets.
inline qint64 writtenCells(HTabulex &report)
{
    qint64 cells = 0;
    for (HSheet *sheet : report.reportSheetList()) {
        for (const HRowCellMap *row : sheet->cellDataMap())
            cells += row->size();
    }
    return cells;
}

template <class Make>
void measure(benchmark::State &state, Make make)
{
    qint64 cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<HTabulex> report = make();
        HTabulex::s_errorID = 0;
        state.ResumeTiming();

        const int result = report->generateReportSheets(true, false, false, false, false);

        state.PauseTiming();
        cells = writtenCells(*report);
        if (result != 0 || cells == 0) {
            state.SkipWithError("the run failed or wrote nothing");
            break;
        }
        report.reset();
        state.ResumeTiming();
    }

    double bytesPerCell = 0;
    if (cells > 0) {
        malloc_trim(0);
        std::unique_ptr<HTabulex> report = make();
        HTabulex::s_errorID = 0;
        (void)report->generateReportSheets(true, false, false, false, false);
        const double alive = BenchMemory::residentBytes();
        report.reset();
        malloc_trim(0);
        bytesPerCell = (alive - BenchMemory::residentBytes()) / double(cells);
    }
    state.SetItemsProcessed(state.iterations() * cells);
    state.counters["output cells"] = double(cells);
    state.counters["cells/s"]
        = benchmark::Counter(double(cells), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["RSS bytes/cell"] = bytesPerCell;
}

} // namespace GenerationRun
