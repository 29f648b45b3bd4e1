// The run of one design sheet over injected rows: a group (one value per
// ten rows) with a list of the rows under it, so a run makes about 1.1
// expanders per row across three levels. BM_GroupListDetailsRun puts three
// detail cells beside the list, bound below it as reports lay out a row:
// a level of one-value expanders, three per row, as many as the rows' cells.
// Reports expanders per second, live objects and heap bytes per expander,
// and the process's resident memory after the run. Linear expansion shows as
// the same rate at 1e4 and 1e5 rows.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <QFile>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace {

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Resident set size in megabytes, from /proc/self/statm (pages).
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.size() > 1 ? parts.at(1).toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

HDBCellData *bind(HDBSheet *sheet, int x, int y, const char *field,
                  HDBStyle::HDataAttribution attribution)
{
    HDBCellData *b = sheet->getDBCellDataP(HCell(x, y), true);
    b->setDataSourceName(QStringLiteral("ds"));
    b->setFieldName(QString::fromLatin1(field));
    b->setDataAttribution(attribution);
    b->setExpandOri(HDBStyle::ExpandOri_Vertical);
    b->setLeftParentType(HDBStyle::DataParentType_None);
    b->setTopParentType(HDBStyle::DataParentType_None);
    return b;
}

constexpr int DetailCells = 3;

void runLevels(benchmark::State &state, int details)
{
    const int rows = int(state.range(0));
    HTabulex report(nullptr, 1);
    auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
    bind(sheet, 1, 2, "g", HDBStyle::DataAttribution_Group);
    HDBCellData *item = bind(sheet, 2, 2, "item", HDBStyle::DataAttribution_List);
    item->setLeftParentType(HDBStyle::DataParentType_Custom);
    item->setLeftParentCell(HCell(1, 2));
    for (int d = 0; d < details; ++d) {
        HDBCellData *detail = bind(sheet, 3 + d, 2, "item", HDBStyle::DataAttribution_List);
        detail->setLeftParentType(HDBStyle::DataParentType_Custom);
        detail->setLeftParentCell(HCell(2, 2));
    }
    report.addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
    QList<QVariant> groups;
    QList<QVariant> items;
    groups.reserve(rows);
    items.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        groups.append(QStringLiteral("g%1").arg(i / 10, 6, 10, QLatin1Char('0')));
        items.append(i);
    }
    report.dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("g"), groups },
                                                 { QStringLiteral("item"), items } };

    // NORVALE_BENCH_TIMING names a file that receives the runs' step lines.
    g_testFileName = qEnvironmentVariable("NORVALE_BENCH_TIMING");
    int expanders = 0;
    double bytesPerExpander = 0;
    double objectsPerExpander = 0;
    for (auto _ : state) {
        const size_t heapBefore = heapInUse();
        const qint64 objectsBefore = mallocCount();
        auto *engine = new HDBExpandEngine(sheet);
        addMallocCount();
        const int result = engine->generateReport(true, false, false, false);
        expanders = engine->m_allExpanderList.size() + engine->m_groupedExpanders.size();
        if (result != 0 || expanders == 0) {
            state.SkipWithError("the run made no expanders");
            delete engine;
            minusMallocCount();
            break;
        }
        bytesPerExpander = double(heapInUse() - heapBefore) / double(expanders);
        objectsPerExpander = double(mallocCount() - objectsBefore) / double(expanders);
        delete engine;
        minusMallocCount();
    }
    state.SetItemsProcessed(state.iterations() * expanders);
    state.counters["expanders"] = expanders;
    state.counters["expanders/s"] =
        benchmark::Counter(double(expanders), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/expander"] = bytesPerExpander;
    state.counters["objects/expander"] = objectsPerExpander;
    state.counters["rss MB"] = residentMegabytes();
}

void BM_GroupAndListRun(benchmark::State &state)
{
    runLevels(state, 0);
}

void BM_GroupListDetailsRun(benchmark::State &state)
{
    runLevels(state, DetailCells);
}

BENCHMARK(BM_GroupAndListRun)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupListDetailsRun)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
