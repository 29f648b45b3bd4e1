// The sweeps of expression passes over one expanded design sheet: the
// table of open expression cells rebuilt and one pass run, until every cell
// is computed. Two shapes of N formula cells: a chain in which every cell
// refers to the cell below it (N sweeps, each visiting what is still open),
// and independent rows (one sweep). Reports formula cells per second and
// the sweeps taken. The floor: the same independent rows resolved and
// computed by the evaluator and the script alone, once each, with no pass
// around them.
//
// BM_InputDoubling/<shape>: four inputs whose cost must grow with their
// size, not its square, each run at sizes s, 2s, 4s and 8s. Reports the time
// of each size (the fastest of the iterations) and the time ratio of each
// doubling (ratio_2x, ratio_4x, ratio_8x and the largest,
// max_doubling_ratio): linear work keeps every ratio near 2, quadratic work
// near 4. The shapes:
// - divisions: a formula "=1/(1)/(1)/..." and
// - quoted_slashes: a formula ="////...", both through the evaluator's
//   preparation of a formula (the divisor guard); past the engine's program
//   bound from the smallest size on, so the engine refuses them unevaluated
//   and what is timed is the preparation alone;
// - chain: N formula cells each naming the next in its own sheet (A1 "=A2+1",
//   A2 "=A3+1", ...), computed by the sweeps of expression passes as a
//   report runs them (the expansion is not timed);
// - nested_groups: one formula cell of N nested "$(" groups
//   ("=$($(...$(1+1)...+1)+1)"), computed by an expression pass: the
//   groups are looked for from the outermost one at each level the
//   evaluator follows, and the formula, nested deeper than that, fails;
// - user_info: a mission (export type 0, a template without cells) whose
//   user information (item 7) holds N entries, each made a report parameter;
//   the whole in-process mission run is timed.
//
// The doublings are timed on memory the process holds already: while they
// run, freed memory stays in the heap (RetainedHeap), and the first
// iteration maps what the later ones reuse. Left to its sliding thresholds,
// the C library serves a block past its mapping threshold with fresh pages
// on every call and gives back a heap top past twice that, so the smaller
// sizes of a shape reused pages faulted in before while the larger ones
// paid the kernel's first touch of every page (on a virtual machine about
// 10 us a page, ten times the divisor guard's own work on any of its sizes):
// divisions showed ratios of 5 to 8 for work that doubles. Held memory
// leaves every ratio to the work and the caches; work that grows faster
// than its input still shows. Ten iterations, twenty for the two shapes of
// a few milliseconds: on a shared machine five left a size now and then
// without one run free of its neighbours' load.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <functional>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/engine/HDBExpandEngineList.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HMissionRun.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParams.h"

namespace {

void numberCell(HDBSheet *sheet, int x, int y, const QString &text)
{
    sheet->setSingleCellText(x, y, text, QString());
    if (text.startsWith(QLatin1Char('=')))
        sheet->setSingleCellExpression(x, y, true);
    sheet->getCellDataP(x, y, true)->setDataType(QVariant::Double);
}

HDBExpandEngine *expandedEngine(HTabulex &report, HDBSheet *sheet)
{
    report.expandEngineList().clear();
    auto *engine = new HDBExpandEngine(sheet);
    addMallocCount();
    engine->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
    addMallocCount();
    report.expandEngineList().append(engine);
    engine->generateReport(true, false, false, false);
    return engine;
}

HDBSheet *designSheet(HTabulex &report, int count)
{
    auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
    sheet->setSheetName(QStringLiteral("Sheet1"));
    if (sheet->rowCount() < count + 2)
        sheet->setRowCount(count + 2);
    return sheet;
}

// Sweeps of expression passes over the expanded engine until every
// expression cell is computed or a sweep computes none. Returns the sweeps
// taken; `remaining` is what was left uncomputed.
int sweepUntilComputed(HDBExpandEngine *engine, int &remaining)
{
    remaining = engine->m_exprExpanders.size();
    int previous = remaining;
    int sweeps = 0;
    while (remaining != 0) {
        ++sweeps;
        engine->generateAllExprExpanderListByOrder();
        engine->parseAllExpressions(remaining, false, false, false, false);
        if (remaining == previous)
            break;
        previous = remaining;
    }
    return sweeps;
}

// One doubling step of a sweep row: a report of `cells` rows filled by
// `fill`, expanded, and the sweeps that compute it as the timed work. The
// engine list is emptied before the report goes, as above.
template <class Fill> std::function<bool()> sweptReport(int cells, Fill fill)
{
    std::shared_ptr<HTabulex> report(new HTabulex(nullptr, 1), [](HTabulex *r) {
        r->expandEngineList().clear();
        delete r;
    });
    HDBSheet *sheet = designSheet(*report, cells);
    fill(sheet);
    HDBExpandEngine *engine = expandedEngine(*report, sheet);
    return [report, engine] {
        int remaining = 0;
        (void)sweepUntilComputed(engine, remaining);
        return remaining == 0;
    };
}

template <class Fill> void runSweeps(benchmark::State &state, Fill fill)
{
    const int count = int(state.range(0));
    HTabulex report(nullptr, 1);
    HDBSheet *sheet = designSheet(report, count);
    fill(sheet, count);
    int sweeps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HDBExpandEngine *engine = expandedEngine(report, sheet);
        state.ResumeTiming();

        int remaining = 0;
        sweeps = sweepUntilComputed(engine, remaining);
        if (remaining != 0)
            state.SkipWithError("expressions left uncomputed");
    }
    report.expandEngineList().clear();
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["sweeps"] = sweeps;
}

// Row i refers to row i + 1 with `link` ("%1" the row); the last row is a
// constant.
void fillDownwardChain(HDBSheet *sheet, int count, const QString &link)
{
    for (int i = 1; i < count; ++i)
        numberCell(sheet, 1, i, link.arg(i + 1));
    numberCell(sheet, 1, count, QStringLiteral("=1"));
}

void BM_ExprSweepsDownwardChain(benchmark::State &state)
{
    runSweeps(state, [](HDBSheet *sheet, int count) {
        fillDownwardChain(sheet, count, QStringLiteral("=Sheet1!A%1+1"));
    });
}

// Each row's formula reads the number beside it.
void fillIndependentRows(HDBSheet *sheet, int count)
{
    for (int i = 1; i <= count; ++i) {
        numberCell(sheet, 1, i, QString::number(i));
        numberCell(sheet, 2, i, QStringLiteral("=Sheet1!A%1*2").arg(i));
    }
}

void BM_ExprSweepsIndependentRows(benchmark::State &state)
{
    runSweeps(state, fillIndependentRows);
}

void BM_ExprEvaluatorFloorIndependentRows(benchmark::State &state)
{
    const int count = int(state.range(0));
    HTabulex report(nullptr, 1);
    HDBSheet *sheet = designSheet(report, count);
    fillIndependentRows(sheet, count);
    for (auto _ : state) {
        state.PauseTiming();
        HDBExpandEngine *engine = expandedEngine(report, sheet);
        const QList<HDBCellExpander *> cells = engine->m_exprExpanders;
        state.ResumeTiming();
        for (HDBCellExpander *e : cells) {
            QString text = e->m_value;
            engine->parseExpression(e, text, e->getIndex(), true, false, true);
            QString result;
            HPyExpr::runCalcExpr(text, QString(), result, QString());
            benchmark::DoNotOptimize(result);
        }
    }
    report.expandEngineList().clear();
    state.SetItemsProcessed(state.iterations() * count);
}

// ---- Input doubling ----

// Keeps what is freed in the process while it lives: no block is mapped on
// its own and the heap top is not given back. On leaving, the retained
// memory is given back and the thresholds are set to the ceiling the
// library's sliding ones reach on a 64-bit system (blocks from 32 MiB
// mapped, a free top past 64 MiB given back), for the rows that follow.
class RetainedHeap
{
public:
    RetainedHeap()
    {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, INT_MAX);
    }
    ~RetainedHeap()
    {
        mallopt(M_MMAP_MAX, 65536);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        malloc_trim(0);
    }
    RetainedHeap(const RetainedHeap &) = delete;
    RetainedHeap &operator=(const RetainedHeap &) = delete;
};

// Times prepare(size)() at s, 2s, 4s and 8s, the fastest of the iterations
// kept for each size; prepare builds the input (not timed) and returns the
// run, which says whether its result is sound. The run's object is destroyed
// after the timing.
template <class Prepare> void timeDoublings(benchmark::State &state, int base, Prepare prepare)
{
    constexpr int Sizes = 4;
    double bestNs[Sizes];
    std::fill(bestNs, bestNs + Sizes, std::numeric_limits<double>::max());
    const RetainedHeap heap;
    QElapsedTimer timer;
    bool sound = true;
    for (auto _ : state) {
        for (int i = 0; i < Sizes && sound; ++i) {
            state.PauseTiming();
            auto run = prepare(base << i);
            state.ResumeTiming();
            timer.start();
            sound = run();
            bestNs[i] = std::min(bestNs[i], double(timer.nsecsElapsed()));
        }
        if (!sound) {
            state.SkipWithError("a run gave an unsound result");
            break;
        }
    }
    state.counters["size_1x"] = base;
    double maxRatio = 0;
    for (int i = 0; i < Sizes; ++i) {
        state.counters["ms_" + std::to_string(1 << i) + "x"] = bestNs[i] / 1e6;
        if (i == 0)
            continue;
        const double ratio = bestNs[i] / bestNs[i - 1];
        state.counters["ratio_" + std::to_string(1 << i) + "x"] = ratio;
        maxRatio = std::max(maxRatio, ratio);
    }
    state.counters["max_doubling_ratio"] = maxRatio;
}

// The formula through the evaluator; past the program bound it comes back
// unevaluated, as written.
auto refusedFormula(QString formula)
{
    return [formula] {
        QString result;
        return !HPyExpr::runCalcExpr(formula, QString(), result, QString()) && result == formula;
    };
}

// A throw-away installation with g_platformPath on it and a saved template
// of one empty sheet; the globals a mission sets are put back when it goes.
class MissionInstallation
{
public:
    MissionInstallation()
        : m_previousPlatform(g_platformPath), m_previousExport(g_currExportJsonPath),
          m_previousParamFiles(g_platformParamFilePath)
    {
        g_platformPath = m_root.path() + QStringLiteral("/server/bin");
        QDir().mkpath(g_platformPath + QStringLiteral("/logs"));
        m_template = m_root.path() + QStringLiteral("/empty.cel");
        HTabulex design(nullptr, 1);
        m_saved = m_root.isValid() && design.saveToFile(m_template) == 0;
    }
    ~MissionInstallation()
    {
        g_platformPath = m_previousPlatform;
        g_currExportJsonPath = m_previousExport;
        g_platformParamFilePath = m_previousParamFiles;
    }
    bool isValid() const { return m_saved; }

    // The mission text of export type 0 with `entries` user-information
    // entries, each a parameter of its own name.
    QByteArray mission(int entries) const
    {
        QStringList items;
        for (int i = 0; i < HMission::ItemCount; ++i)
            items << QString();
        const QString id = QStringLiteral("10001");
        items[HMission::ExportTypeItem] = QStringLiteral("0");
        items[HMission::TemplateFileItem] = m_template;
        items[HMission::ExportDirItem] = HMission::markerFolder(g_platformPath, id);
        items[HMission::MissionIdItem] = id;
        QString info = QStringLiteral("[");
        for (int i = 0; i < entries; ++i)
            info += QStringLiteral(R"(%1{"key":"k%2","dataType":"String","value":"v"})")
                            .arg(i ? QStringLiteral(",") : QString())
                            .arg(i);
        items[HMission::UserInfoItem] = info + QLatin1Char(']');
        return HMission::encode(items);
    }

private:
    QTemporaryDir m_root;
    QString m_previousPlatform;
    QString m_previousExport;
    QString m_previousParamFiles;
    QString m_template;
    bool m_saved = false;
};

enum class Doubling { Divisions, QuotedSlashes, Chain, NestedGroups, UserInfo };

void BM_InputDoubling(benchmark::State &state, Doubling shape)
{
    switch (shape) {
    case Doubling::Divisions:
        // Formulas of a quarter of a million to two million characters.
        timeDoublings(state, 1 << 16, [](int divisions) {
            return refusedFormula(QStringLiteral("=1") + QStringLiteral("/(1)").repeated(divisions));
        });
        break;
    case Doubling::QuotedSlashes:
        timeDoublings(state, 1 << 18, [](int slashes) {
            return refusedFormula(QStringLiteral("=\"") + QString(slashes, QLatin1Char('/'))
                                  + QLatin1Char('"'));
        });
        break;
    case Doubling::Chain:
        timeDoublings(state, 500, [](int cells) {
            return sweptReport(cells, [cells](HDBSheet *sheet) {
                fillDownwardChain(sheet, cells, QStringLiteral("=A%1+1"));
            });
        });
        break;
    case Doubling::NestedGroups:
        // Formulas of 64 K to 512 K characters.
        timeDoublings(state, 8000, [](int depth) {
            return sweptReport(1, [depth](HDBSheet *sheet) {
                numberCell(sheet, 1, 1,
                           QStringLiteral("=") + QStringLiteral("$(").repeated(depth)
                                   + QStringLiteral("1") + QStringLiteral("+1)").repeated(depth));
            });
        });
        break;
    case Doubling::UserInfo: {
        const MissionInstallation installation;
        if (!installation.isValid()) {
            state.SkipWithError("the template could not be saved");
            return;
        }
        timeDoublings(state, 1 << 14, [&installation](int entries) {
            const QByteArray text = installation.mission(entries);
            // Destroyed after the timing, with the report objects it left.
            std::shared_ptr<HMissionRun> mission(new HMissionRun, [](HMissionRun *m) {
                delete m;
                HTabulex::clearOtherTabulexList();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            });
            return [mission, text, entries] {
                QString id;
                return mission->run(text, id) == 0 && mission->report()
                    && mission->report()->getReportParams()->count() == entries;
            };
        });
        break;
    }
    }
}

} // namespace

BENCHMARK(BM_ExprSweepsDownwardChain)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExprSweepsDownwardChain)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExprSweepsIndependentRows)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExprEvaluatorFloorIndependentRows)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InputDoubling, divisions, Doubling::Divisions)
    ->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InputDoubling, quoted_slashes, Doubling::QuotedSlashes)
    ->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InputDoubling, chain, Doubling::Chain)
    ->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InputDoubling, nested_groups, Doubling::NestedGroups)
    ->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InputDoubling, user_info, Doubling::UserInfo)
    ->Iterations(10)->Unit(benchmark::kMillisecond);
