// The rows of a filtered list cell (generateExpanderDataMap with a filter of
// two fields) at 1e5 rows, against two references: the same condition as
// one compiled script function called per row (the floor: what is left
// when nothing but the script runs), and the condition written out as a
// text per row and evaluated as such (what a filter costs when every row is
// parsed, at 1e4 rows).
#include <benchmark/benchmark.h>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HParamValue.h"

namespace {

// Both the list cell in BM_FilteredList and the text replacement in BM_FilterAsText take their
// condition from this string, while BM_FilterCompiledFloor writes the same condition by hand with
// parameters a and b. A change here has to be repeated there, and in the expected row count, or
// the three rates stop being comparable.
const QString s_filter = QStringLiteral("@{amount} > 500 && @{name} != 'x'");

QString nameOf(int i)
{
    // Gives 97 distinct names, n0 to n96, so i = 100 yields "n3". None equals 'x', so the name
    // half of the condition holds for each row and the amount alone decides.
    return QStringLiteral("n") + QString::number(i % 97);
}

void BM_FilteredList(benchmark::State &state)
{
    const int count = int(state.range(0));
    HTabulex report(nullptr, 1);
    auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
    HDBCellData *binding = sheet->getDBCellDataP(HCell(1, 1), true);
    binding->setDataSourceName(QStringLiteral("ds"));
    binding->setFieldName(QStringLiteral("name"));
    binding->setDataAttribution(HDBStyle::DataAttribution_List);
    binding->setFilterExpr(s_filter);
    QList<QVariant> amounts, names;
    for (int i = 0; i < count; ++i) {
        amounts.append(i % 1000);
        names.append(nameOf(i));
    }
    // The rows go straight into the report's data map; the key has to match the binding's data
    // source name, and the two lists run parallel, one entry per row.
    report.dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("amount"), amounts },
                                                 { QStringLiteral("name"), names } };

    auto *engine = new HDBExpandEngine(sheet);
    addMallocCount();
    engine->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
    addMallocCount();
    auto *model = new HDBCellModel(sheet, engine);
    addMallocCount();
    model->m_anchorCell = model->m_endCell = HCell(1, 1);
    model->m_dbCellData = binding;
    model->m_cellData = sheet->getCellDataP(1, 1, true);
    engine->m_cellModelMap->insert(model->m_anchorCell, model);
    auto *e = new HDBCellExpander(model);
    addMallocCount();
    engine->m_allExpanderList.append(e);

    for (auto _ : state) {
        // One expander serves all iterations, so the previous pass's data is dropped before the
        // rows are generated again.
        e->clearData();
        if (!engine->generateExpanderDataMap(e))
            state.SkipWithError("no data");
        benchmark::DoNotOptimize(e->rowsRead().m_rowTexts.size());
    }
    // Amounts cycle through 0 to 999 and the comparison is strict, so 501 to 999 pass: 499 of each
    // 1000 rows, or 49900 at 100000 rows. The formula relies on a count that is a multiple of
    // 1000.
    if (e->rowsRead().m_rowTexts.size() != count / 1000 * 499)
        state.SkipWithError("unexpected number of rows kept");
    delete engine;
    minusMallocCount();
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_FilterCompiledFloor(benchmark::State &state)
{
    const int count = int(state.range(0));
    HTabulex report(nullptr, 1); // makes the script engine
    HPyExpr::Condition function = HPyExpr::compileCondition(
            QStringLiteral("a > 500 && b != 'x'"), { QStringLiteral("a"), QStringLiteral("b") });
    // An error reported before the loop makes it run zero iterations, so a function that is not
    // callable is never called.
    if (!function.isCallable())
        state.SkipWithError("no function");
    for (auto _ : state) {
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            bool truth = false;
            // Arguments follow the order of the parameter names, amount as a and name as b.
            // Building both values is part of the measured time.
            HPyExpr::judgeCompiled(function, { QJSValue(double(i % 1000)), QJSValue(nameOf(i)) },
                                   truth);
            kept += truth;
        }
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_FilterAsText(benchmark::State &state)
{
    const int count = int(state.range(0));
    HTabulex report(nullptr, 1);
    for (auto _ : state) {
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            // Each row starts from a fresh copy, because the replacements below consume the
            // placeholders.
            QString text = s_filter;
            text.replace(QStringLiteral("@{amount}"), QString::number(i % 1000));
            // The name has to enter the text as a script string to be compared with 'x', whereas
            // the amount can stand as a bare number.
            text.replace(QStringLiteral("@{name}"), HParamValue::scriptString(nameOf(i)));
            bool truth = false;
            // A row counts only if the call returns true and truth is set; && guarantees that
            // truth is read after the call has filled it.
            kept += HPyExpr::judgeExpr(text, truth) && truth;
        }
        benchmark::DoNotOptimize(kept);
    }
    // Counting rows as items makes this rate comparable with the other two, although it runs over
    // a tenth of their rows.
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_FilteredList)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterCompiledFloor)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterAsText)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
