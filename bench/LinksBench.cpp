// The link passes after expansion on a report of regions (one per hundred
// rows), their cities (one per ten rows) under them and the amounts listed
// under the cities: every amount links with its city, region and own value,
// with a query in its "Url", and carries a repaint region; every city passes
// all its amounts. Rows are injected; the report is generated once outside
// the timed runs.
// BM_LinkPasses reports linked occurrences per second: one rewrite per
// occurrence shows as the same rate at 1e4 and 1e5. BM_WriteSheet writes the
// output sheet with and without the descriptors (argument 1 and 0): their
// ratio is what the links add to the writing; BM_Export the same for the
// whole export (generation and writing).
#include <benchmark/benchmark.h>

#include <memory>

#include "spreadsheet/model/HCellData.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace {

std::unique_ptr<HTabulex> linkedReport(int rows, bool links)
{
    auto report = std::make_unique<HTabulex>(nullptr, 1);
    HDBSheet *sheet = report->getDBSheetByIndex(0);
    sheet->setSheetName(QStringLiteral("S"));
    const auto bind = [&](int x, const char *field, HDBStyle::HDataAttribution attribution) {
        HDBCellData *b = sheet->getDBCellDataP(HCell(x, 3), true);
        b->setDataSourceName(QStringLiteral("ds"));
        b->setFieldName(QString::fromLatin1(field));
        b->setDataAttribution(attribution);
        b->setExpandOri(HDBStyle::ExpandOri_Vertical);
        b->setTopParentType(HDBStyle::DataParentType_None);
        b->setLeftParentType(
            x == 1 ? HDBStyle::DataParentType_None : HDBStyle::DataParentType_Custom);
        if (x != 1)
            b->setLeftParentCell(HCell(x - 1, 3));
        return b;
    };
    bind(1, "region", HDBStyle::DataAttribution_Group);
    bind(2, "city", HDBStyle::DataAttribution_Group);
    HDBCellData *amount = bind(3, "amount", HDBStyle::DataAttribution_List);
    sheet->getCellDataP(3, 3, true)->setDataType(QVariant::Double);
    if (links) {
        sheet->getCellDataP(3, 3, true)
            ->setHyperlink(QStringLiteral(
                "[{\"Params\":\"r=A3;c=B3;a=C3;y=2024\",\"Url\":\"http://h/p?a=C3&c=B3\","
                "\"Templet\":\"t1\"}]"));
        amount->setRepaintRegions(QStringLiteral(
            "{\"MainSheetName\":\"S\",\"Regions\":[{\"X\":1,\"Y\":3},{\"X\":2,\"Y\":3}],"
            "\"Params\":\"a=C3;c=B3\"}"));
        sheet->getCellDataP(2, 3, true)
            ->setHyperlink(QStringLiteral("[{\"Params\":\"all=C3;r=A3\"}]"));
    }
    QList<QVariant> regions;
    QList<QVariant> cities;
    QList<QVariant> amounts;
    for (int i = 0; i < rows; ++i) {
        regions.append(QStringLiteral("r%1").arg(i / 100, 6, 10, QLatin1Char('0')));
        cities.append(QStringLiteral("c%1").arg(i / 10, 6, 10, QLatin1Char('0')));
        amounts.append(i % 100);
    }
    report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
    report->dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("region"), regions },
        { QStringLiteral("city"), cities }, { QStringLiteral("amount"), amounts } };
    HTabulex::s_errorID = 0;
    if (report->generateReportSheets(true, false, false, false, false) != 0)
        return nullptr;
    return report;
}

void BM_LinkPasses(benchmark::State &state)
{
    const int rows = int(state.range(0));
    std::unique_ptr<HTabulex> report = linkedReport(rows, true);
    if (!report) {
        state.SkipWithError("the run failed");
        return;
    }
    HDBExpandEngine *engine = report->expandEngineList().first();
    for (auto _ : state) {
        engine->replaceCellsHyperlink1();
        engine->replaceCellsRepaintRegion1();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["occurrences/s"]
        = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WriteSheet(benchmark::State &state)
{
    const int rows = int(state.range(0));
    std::unique_ptr<HTabulex> report = linkedReport(rows, state.range(1) != 0);
    if (!report) {
        state.SkipWithError("the run failed");
        return;
    }
    HDBExpandEngine *engine = report->expandEngineList().first();
    engine->replaceCellsHyperlink1();
    engine->replaceCellsRepaintRegion1();
    for (auto _ : state) {
        state.PauseTiming();
        auto sheet = std::make_unique<HReportSheet>(report.get());
        state.ResumeTiming();
        engine->exportToSheet(sheet.get(), true, false);
        state.PauseTiming();
        sheet.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// The whole export of the report (generation with both link passes, then
// the output sheet) with and without the descriptors, same run.
void BM_Export(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const bool links = state.range(1) != 0;
    for (auto _ : state) {
        std::unique_ptr<HTabulex> report = linkedReport(rows, links);
        if (!report) {
            state.SkipWithError("the run failed");
            return;
        }
        auto sheet = std::make_unique<HReportSheet>(report.get());
        report->expandEngineList().first()->exportToSheet(sheet.get(), true, false);
        state.PauseTiming();
        sheet.reset();
        report.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_LinkPasses)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)
    ->Args({ 10000, 0 })
    ->Args({ 10000, 1 })
    ->Args({ 100000, 0 })
    ->Args({ 100000, 1 })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSheet)->Args({ 10000, 0 })->Args({ 10000, 1 })->Unit(benchmark::kMillisecond);

} // namespace
