// Writing an expanded list into its output sheet: three bound columns of
// rows put straight into the report object's tables, one hidden column that
// the written sheet drops, and a text head. The expansion runs outside the
// timing; the write is timed. Reports output cells per second and bytes per
// output cell, from the resident memory and from the heap, measured around
// the write. Linear writing shows as the same rate at 1e4 and 1e5 rows.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include "bench/BenchMemory.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace {

using BenchMemory::heapInUse;
using BenchMemory::residentBytes;

void bind(HDBSheet *sheet, int x, const char *field)
{
    HDBCellData *b = sheet->getDBCellDataP(HCell(x, 2), true);
    b->setDataSourceName(QStringLiteral("ds"));
    b->setFieldName(QString::fromLatin1(field));
    b->setDataAttribution(HDBStyle::DataAttribution_List);
    b->setExpandOri(HDBStyle::ExpandOri_Vertical);
    if (x == 1) {
        b->setLeftParentType(HDBStyle::DataParentType_None);
    } else {
        b->setLeftParentType(HDBStyle::DataParentType_Custom);
        b->setLeftParentCell(HCell(1, 2));
    }
    b->setTopParentType(HDBStyle::DataParentType_None);
}

// An engine that has expanded the sheet and numbered its output grid; null
// (the benchmark skipped) when the expansion failed. Counted; the caller
// deletes it.
HDBExpandEngine *expand(benchmark::State &state, HDBSheet *sheet)
{
    auto *engine = new HDBExpandEngine(sheet);
    addMallocCount();
    if (engine->generateReport(true, false, false, false) != 0) {
        state.SkipWithError("the expansion failed");
        delete engine;
        minusMallocCount();
        return nullptr;
    }
    engine->updateColumnRowsIndexList();
    return engine;
}

void BM_ExportList(benchmark::State &state)
{
    const int rows = int(state.range(0));
    HTabulex report(nullptr, 1);
    report.option().setExportNoSpaceCell(false);
    auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
    sheet->setSingleCellText(1, 1, QStringLiteral("Name"), QString());
    sheet->setSingleCellText(2, 1, QStringLiteral("Amount"), QString());
    bind(sheet, 1, "name");
    bind(sheet, 2, "amount");
    bind(sheet, 3, "hidden");
    bind(sheet, 4, "note");
    sheet->setColumnVisible(3, false);
    report.addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
    QList<QVariant> names, amounts, hidden, notes;
    for (int i = 0; i < rows; ++i) {
        names.append(QStringLiteral("name %1").arg(i));
        amounts.append(i % 7 == 0 ? 0 : i);
        hidden.append(i);
        notes.append(QStringLiteral("n%1").arg(i % 100));
    }
    const QMap<QString, QList<QVariant>> data { { QStringLiteral("name"), names },
                                                { QStringLiteral("amount"), amounts },
                                                { QStringLiteral("hidden"), hidden },
                                                { QStringLiteral("note"), notes } };

    int cells = 0;
    double residentPerCell = 0;
    double heapPerCell = 0;
    for (auto _ : state) {
        state.PauseTiming();
        report.dsDataMap()[QStringLiteral("ds")] = data;
        HDBExpandEngine *engine = expand(state, sheet);
        if (!engine)
            break;
        auto *out = new HReportSheet(&report);
        addMallocCount();
        engine->m_reportSheet = out;
        malloc_trim(0);
        const double residentBefore = residentBytes();
        const size_t heapBefore = heapInUse();
        state.ResumeTiming();

        engine->exportToSheet(out, false, false);

        state.PauseTiming();
        cells = out->actualValues.size();
        if (cells > 0) {
            residentPerCell = (residentBytes() - residentBefore) / cells;
            heapPerCell = double(heapInUse()) > double(heapBefore)
                ? double(heapInUse() - heapBefore) / cells
                : 0;
        }
        delete engine;
        minusMallocCount();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * cells);
    state.counters["cells"] = cells;
    state.counters["cells/s"] =
        benchmark::Counter(double(cells), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rss bytes/cell"] = residentPerCell;
    state.counters["heap bytes/cell"] = heapPerCell;
}

BENCHMARK(BM_ExportList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same write with paging: a group column merged down over runs of 50
// list rows, a page start every 40 rows and a repeated row group (one head
// row) for every run, breaking at each page start inside it, so every merge
// is cut into pieces below the repeated rows. Reports list rows per second;
// the same rate at 1e4 and 1e5 rows shows that a merge only meets the page
// starts and group breaks inside its own rows.
void BM_ExportPagedMerges(benchmark::State &state)
{
    const int rows = int(state.range(0));
    constexpr int run = 50;
    constexpr int page = 40;
    HTabulex report(nullptr, 1);
    report.option().setExportNoSpaceCell(false);
    auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
    sheet->setSingleCellText(1, 1, QStringLiteral("Group"), QString());
    sheet->setSingleCellText(2, 1, QStringLiteral("Item"), QString());
    bind(sheet, 1, "group");
    sheet->getDBCellDataP(HCell(1, 2), true)->setDataAttribution(HDBStyle::DataAttribution_Group);
    bind(sheet, 2, "item");
    report.addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
    QList<QVariant> groups, items;
    for (int i = 0; i < rows; ++i) {
        groups.append(QStringLiteral("group %1").arg(i / run, 6, 10, QLatin1Char('0')));
        items.append(QStringLiteral("item %1").arg(i));
    }
    const QMap<QString, QList<QVariant>> data { { QStringLiteral("group"), groups },
                                                { QStringLiteral("item"), items } };

    int pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        report.dsDataMap()[QStringLiteral("ds")] = data;
        HDBExpandEngine *engine = expand(state, sheet);
        if (!engine)
            break;
        // List rows start at output row 2.
        for (int r = 2 + page; r < 2 + rows; r += page)
            engine->m_pageBreakRows.insert(engine->m_rowByIndex.value(r));
        for (int first = 2; first < 2 + rows; first += run) {
            HRepeatedRowInfo group(engine);
            group.m_headRowCount = 1;
            const int start = first + (page - (first - 2) % page) % page;
            for (int r = start; r < first + run && r < 2 + rows; r += page)
                group.m_breakRowIndexes.append(r + 1);
            engine->m_repeatedRowInfos.append(group);
        }
        auto *out = new HReportSheet(&report);
        addMallocCount();
        engine->m_reportSheet = out;
        state.ResumeTiming();

        engine->exportToSheet(out, true, false);

        state.PauseTiming();
        pieces = out->splitGroupRanges.size();
        delete engine;
        minusMallocCount();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["pieces"] = pieces;
    state.counters["rows/s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_ExportPagedMerges)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
