// Pagination of an expanded sheet: a title row (a field and a text) on every page and a
// repeated group (head, a body of two list columns over the rows, foot)
// whose head and foot are copied at every page boundary inside the body.
// Only the two pagination steps are timed; the expansion before them and
// the engine's deletion are not. Linear pagination shows as the same rate
// of output rows at 1e4 and 1e5 rows.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace {

HDBCellData *bindList(HDBSheet *sheet, int x, int y, const char *field,
                      const char *source = "ds")
{
    HDBCellData *b = sheet->getDBCellDataP(HCell(x, y), true);
    b->setDataSourceName(QString::fromLatin1(source));
    b->setFieldName(QString::fromLatin1(field));
    b->setDataAttribution(HDBStyle::DataAttribution_List);
    b->setExpandOri(HDBStyle::ExpandOri_Vertical);
    b->setLeftParentType(HDBStyle::DataParentType_None);
    b->setTopParentType(HDBStyle::DataParentType_None);
    return b;
}

void BM_Pagination(benchmark::State &state)
{
    const int rows = int(state.range(0));
    HTabulex report(nullptr, 1);
    auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
    bindList(sheet, 1, 1, "name", "company");
    sheet->setSingleCellText(2, 1, QStringLiteral("of the year"), QString());
    sheet->setSingleCellText(1, 2, QStringLiteral("Item"), QString());
    sheet->setSingleCellText(2, 2, QStringLiteral("Amount"), QString());
    bindList(sheet, 1, 3, "item");
    HDBCellData *amount = bindList(sheet, 2, 3, "amount");
    amount->setLeftParentType(HDBStyle::DataParentType_Custom);
    amount->setLeftParentCell(HCell(1, 3));
    sheet->setSingleCellText(1, 4, QStringLiteral("carried over"), QString());
    sheet->setSingleCellText(1, 5, QStringLiteral("end"), QString());
    sheet->setFixedRowCount(2);
    sheet->setRepeatedHeadRow(2, 2);
    sheet->setRepeatedRowRegion(3, 3);
    sheet->setRepeatedFootRow(4, 4);
    report.addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
    report.addDataSource(QStringLiteral("company"), QStringLiteral("demo"),
                         QStringLiteral("select 1"));
    report.dsDataMap()[QStringLiteral("company")] = { { QStringLiteral("name"), { "Acme" } } };
    QList<QVariant> items;
    QList<QVariant> amounts;
    for (int i = 0; i < rows; ++i) {
        items.append(QStringLiteral("i%1").arg(i));
        amounts.append(i % 97);
    }
    report.dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("item"), items },
                                                 { QStringLiteral("amount"), amounts } };

    int pages = 0;
    int outputRows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *engine = new HDBExpandEngine(sheet);
        addMallocCount();
        const int result = engine->generateReport(true, false, false, false);
        // The frees of the expansion are tidied up here, not in the first
        // large allocation of the timed steps.
        malloc_trim(0);
        state.ResumeTiming();

        if (state.range(1) == 0) {
            engine->prepareRepeatedRow();
            engine->insertFixedColRow();
        } else {
            engine->updateColumnRowsIndexList();
        }

        state.PauseTiming();
        pages = engine->m_fixedRowList.size() + 1;
        outputRows = engine->outputRowCount();
        const bool failed
            = result != 0 || (state.range(1) == 0 && engine->m_repeatedRowInfos.isEmpty());
        delete engine;
        minusMallocCount();
        state.ResumeTiming();
        if (failed) {
            state.SkipWithError("no repeated group was found");
            break;
        }
    }
    state.counters["pages"] = pages;
    state.counters["output rows"] = outputRows;
    state.counters["rows/s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

// Second argument 0: the pagination; 1: one renumbering of the same grid
// alone, the floor (the pagination ends with one).
BENCHMARK(BM_Pagination)
    ->Args({ 10000, 0 })
    ->Args({ 100000, 0 })
    ->Args({ 10000, 1 })
    ->Args({ 100000, 1 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
