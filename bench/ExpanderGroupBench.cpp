// Joining runs of equal list values (convertExpandListToGroup) as a large
// list cell has them: n expanders of a list-to-group cell in runs of four
// equal values, interleaved in the list of all expanders with n expanders
// of another cell. Three of every four leave the list of all expanders, so
// the rate at 1e4 and 1e5 shows whether the removal stays one pass.
#include <benchmark/benchmark.h>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"

namespace {

constexpr int RunLength = 4;

HDBCellModel *newModel(HDBSheet *sheet, HDBExpandEngine *engine, const HCell &cell)
{
    auto *m = new HDBCellModel(sheet, engine);
    addMallocCount();
    m->m_anchorCell = m->m_endCell = cell;
    m->m_dbCellData = sheet->getDBCellDataP(cell, true);
    engine->m_cellModelMap->insert(cell, m);
    return m;
}

void BM_ListToGroup(benchmark::State &state)
{
    const int count = int(state.range(0));
    HTabulex report(nullptr, 1);
    auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
    HDBCellData *binding = sheet->getDBCellDataP(HCell(1, 1), true);
    binding->setDataSourceName(QStringLiteral("ds"));
    binding->setFieldName(QStringLiteral("f"));
    binding->setDataAttribution(HDBStyle::DataAttribution_List);
    binding->setDataListToGroup(true);

    for (auto _ : state) {
        state.PauseTiming();
        auto *engine = new HDBExpandEngine(sheet);
        addMallocCount();
        engine->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
        addMallocCount();
        HDBCellModel *listModel = newModel(sheet, engine, HCell(1, 1));
        HDBCellModel *otherModel = newModel(sheet, engine, HCell(2, 1));
        QList<HDBCellExpander *> list;
        list.reserve(count);
        engine->m_allExpanderList.reserve(2 * count);
        for (int i = 0; i < count; ++i) {
            auto *e = new HDBCellExpander(listModel);
            auto *other = new HDBCellExpander(otherModel);
            addMallocCount();
            addMallocCount();
            e->m_value = QString::number(i / RunLength);
            list.append(e);
            engine->m_allExpanderList << e << other;
        }
        state.ResumeTiming();

        engine->convertExpandListToGroup(list);

        state.PauseTiming();
        if (engine->m_groupedExpanders.size() != count - count / RunLength)
            state.SkipWithError("unexpected number of grouped expanders");
        delete engine;
        minusMallocCount();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_ListToGroup)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
