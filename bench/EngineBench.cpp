// Making and ending the expanders of one engine as a large run has them:
// root expanders each with nine left sub-expanders (two levels), every one
// given its index and so its ids, then the engine destroyed. Reports
// expanders per second and heap bytes per expander.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"

namespace {

constexpr int ChildrenPerRoot = 9;

// Counts the whole process, so only the difference between two readings means anything.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void BM_ExpandersTwoLevels(benchmark::State &state)
{
    const int count = int(state.range(0));
    HTabulex report(nullptr, 1);
    auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
    double bytesPerExpander = 0;
    for (auto _ : state) {
        const size_t heapBefore = heapInUse();
        auto *engine = new HDBExpandEngine(sheet);
        // Each addMallocCount records one object made with new. The only count given back here is
        // the engine's, after its delete.
        addMallocCount();
        engine->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
        addMallocCount();
        auto *rootModel = new HDBCellModel(sheet, engine);
        auto *childModel = new HDBCellModel(sheet, engine);
        addMallocCount();
        addMallocCount();
        engine->m_cellModelMap->insert(HCell(1, 1), rootModel);
        engine->m_cellModelMap->insert(HCell(1, 2), childModel);
        rootModel->addChildCellModel(childModel, true);
        // Reserving up front keeps the list from reallocating while expanders are appended.
        engine->m_allExpanderList.reserve(count);

        // A root and its nine children make ten: 100000 gives 10000 roots. count should be a
        // multiple of ten, since the counters divide by count and not by the number made.
        const int roots = count / (ChildrenPerRoot + 1);
        for (int r = 0; r < roots; ++r) {
            auto *root = new HDBCellExpander(rootModel);
            addMallocCount();
            engine->m_allExpanderList.append(root);
            root->setIndex(r + 1);
            for (int c = 0; c < ChildrenPerRoot; ++c) {
                auto *child = new HDBCellExpander(childModel);
                addMallocCount();
                // Parent and child are linked both ways, and the root has its index, before the
                // child gets its own.
                child->m_leftParent = root;
                root->m_subExpanders.append(child);
                engine->m_allExpanderList.append(child);
                // Indexes start at 1 again under each root.
                child->setIndex(c + 1);
            }
        }
        // Read before the engine is deleted. The engine, models, map and list are included, spread
        // over count; each pass overwrites the value, so the last one is reported.
        bytesPerExpander = double(heapInUse() - heapBefore) / double(count);
        delete engine;
        minusMallocCount();
    }
    state.SetItemsProcessed(state.iterations() * count);
    // The library multiplies this per-pass count by the iterations and divides by the time, which
    // covers destruction as well as creation.
    state.counters["expanders/s"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/expander"] = bytesPerExpander;
}

BENCHMARK(BM_ExpandersTwoLevels)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
