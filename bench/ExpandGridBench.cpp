// One expansion level's grid bookkeeping over many first-level expanders:
// tags, merging of overlapping bands and offsets. The bands chain (each
// overlaps the next by one row), so the first expander takes in all the
// others one growth at a time; items per second must stay level from 1e4 to
// 1e5 expanders, which a search restarting at the band start would not.
#include <benchmark/benchmark.h>

#include <memory>

#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace {

void BM_ChainedBandsOneLevel(benchmark::State &state)
{
    const int count = int(state.range(0));
    HTabulex report(nullptr, 1);
    auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
    auto *engine = new HDBExpandEngine(sheet);
    addMallocCount();
    engine->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
    addMallocCount();

    HDBCellData binding;
    binding.setDataSourceName(QStringLiteral("ds"));
    binding.setFieldName(QStringLiteral("f"));
    binding.setExpandOri(HDBStyle::ExpandOri_Vertical);
    auto *model = new HDBCellModel(sheet, engine);
    addMallocCount();
    model->m_anchorCell = model->m_endCell = HCell(1, 1);
    model->m_dbCellData = &binding;
    engine->m_cellModelMap->insert(model->m_anchorCell, model);

    HRowAttribute row;
    row.m_height = 20;
    row.m_isVisible = true;
    std::vector<HRowAttribute *> rows;
    for (int i = 0; i < 2 * count + 4; ++i)
        rows.push_back(engine->appendRow(row));
    HColumnAttribute column;
    column.m_width = 60;
    column.m_isVisible = true;
    HColumnAttribute *c0 = engine->appendColumn(column);
    HColumnAttribute *c1 = engine->appendColumn(column);
    engine->updateColumnRowsIndexList();

    QList<HDBCellExpander *> level;
    level.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto *e = new HDBCellExpander(model);
        addMallocCount();
        e->m_firstRow = rows[size_t(2 * i + 1)];
        e->m_lastRow = rows[size_t(2 * i + 3)];
        e->m_firstColumn = e->m_lastColumn = i % 2 ? c1 : c0;
        engine->m_allExpanderList.append(e);
        level.append(e);
    }

    for (auto _ : state) {
        state.PauseTiming();
        for (HDBCellExpander *e : qAsConst(level)) {
            e->work().m_mergedList.clear();
            e->bands().m_mergedInto = nullptr;
        }
        engine->m_expanderList = level;
        state.ResumeTiming();

        engine->clearExpanderTag();
        engine->generateExpandersTag();
        engine->checkExpanderListOverlap();
        engine->setExpandersOffset();
        if (engine->m_expanderList.size() != 1)
            state.SkipWithError("the chain did not merge into one band");
    }
    state.SetItemsProcessed(state.iterations() * count);

    delete engine;
    minusMallocCount();
}

} // namespace

BENCHMARK(BM_ChainedBandsOneLevel)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
