// Page-limited references: a fixed foot row reading a column of N amounts,
// once per page, as the foot copies of a paged report do (pages of 50 rows,
// the fixed row map filled as the pagination fills it). Each reference must
// cost its page's occurrences, not all of them, so the time per reference
// stays close at 1e4 and 1e5 rows. The comparison row reads the whole column
// once per page (what a walk over every occurrence per page costs).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/engine/HDBExpandEngineList.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace {

constexpr int PageRows = 50;

// A list of count amounts in A2 and a fixed foot row A3 reading them, one
// foot occurrence for the run to place on each page.
struct FootSums {
    HTabulex report { nullptr, 1 };
    HDBExpandEngine *engine = nullptr;
    HDBCellExpander *foot = nullptr;
    int pages = 0;

    explicit FootSums(int count)
    {
        auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
        sheet->setSheetName(QStringLiteral("Sheet1"));
        HDBCellData *b = sheet->getDBCellDataP(HCell(1, 2), true);
        b->setDataSourceName(QStringLiteral("ds"));
        b->setFieldName(QStringLiteral("n"));
        b->setDataAttribution(HDBStyle::DataAttribution_List);
        b->setLeftParentType(HDBStyle::DataParentType_None);
        b->setTopParentType(HDBStyle::DataParentType_None);
        sheet->getCellDataP(1, 2, true)->setDataType(QVariant::Double);
        sheet->setSingleCellText(1, 3, QStringLiteral("=A2"), QString());
        sheet->setSingleCellExpression(1, 3, true);
        sheet->setFixedFootBeginRow(3);
        sheet->setFixedFootRowCount(1);
        QList<QVariant> values;
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values.append(i % 97);
        report.addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("x"));
        report.dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("n"), values } };

        engine = new HDBExpandEngine(sheet);
        addMallocCount();
        engine->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
        addMallocCount();
        report.expandEngineList().append(engine);
        engine->generateReport(true, false, false, false);
        // The amounts stand in output rows 2 .. count + 1.
        for (int row = 2 + PageRows; row < engine->outputRowCount(); row += PageRows)
            engine->m_fixedRowMap.insert(row, engine->m_rowByIndex.value(row));
        pages = engine->m_fixedRowMap.size() + 1;
        foot = new HDBCellExpander(engine->m_cellModelMap->value(HCell(1, 3)));
        addMallocCount();
        engine->m_allExpanderList.append(foot);
    }
    ~FootSums() { report.expandEngineList().clear(); }

    // The last row of page p.
    HRowAttribute *pageRow(int p) const
    {
        return engine->m_rowByIndex.value(std::min(1 + (p + 1) * PageRows, engine->outputRowCount() - 1));
    }
};

void BM_PageFootSum(benchmark::State &state)
{
    FootSums run(int(state.range(0)));
    qint64 length = 0;
    for (auto _ : state) {
        for (int p = 0; p < run.pages; ++p) {
            run.foot->m_firstRow = run.pageRow(p);
            QString expr = QStringLiteral("=A2");
            if (run.engine->parseExpression(run.foot, expr, 0, true, false, true) != 0)
                state.SkipWithError("reference not resolved");
            length += expr.size();
        }
    }
    benchmark::DoNotOptimize(length);
    state.SetItemsProcessed(state.iterations() * run.pages);
    state.counters["pages"] = run.pages;
    state.counters["time_per_ref"] = benchmark::Counter(double(state.iterations()) * run.pages,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageFootSum)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Every occurrence once per page: the cost the page-limited reference avoids.
void BM_PageFootSumWholeColumn(benchmark::State &state)
{
    FootSums run(int(state.range(0)));
    qint64 length = 0;
    for (auto _ : state) {
        for (int p = 0; p < run.pages; ++p) {
            QString expr = QStringLiteral("=A2");
            if (run.engine->parseExpression(nullptr, expr, 0, true, false, true) != 0)
                state.SkipWithError("reference not resolved");
            length += expr.size();
        }
    }
    benchmark::DoNotOptimize(length);
    state.SetItemsProcessed(state.iterations() * run.pages);
    state.counters["pages"] = run.pages;
    state.counters["time_per_ref"] = benchmark::Counter(double(state.iterations()) * run.pages,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageFootSumWholeColumn)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
