// Data-set calls over one fetched source of 1e5 rows, as templates use them:
// DSGETDATA with one condition (the value index built once), DSGETDATAARRAY
// with a condition and SUM (1000 matching rows a call), and the building of
// one field's index after its source was loaded again. Reports calls per
// second. Region values are lower-case: "R42" would read as a cell reference.
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <memory>

#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"

namespace {

constexpr int Rows = 100000;
constexpr int Regions = 100;

struct Orders {
    Orders()
    {
        QList<QVariant> region, amount;
        region.reserve(Rows);
        amount.reserve(Rows);
        for (int i = 0; i < Rows; ++i) {
            region.append(QStringLiteral("r%1").arg(i % Regions));
            amount.append(double(i) / 4);
        }
        report.dsDataMap().insert(QStringLiteral("orders"),
            { { QStringLiteral("region"), region }, { QStringLiteral("amount"), amount } });
        report.dsFieldTypeMap().insert(QStringLiteral("orders"),
            { { QStringLiteral("region"), 9 }, { QStringLiteral("amount"), 3 } });
        engine = std::make_unique<HDBExpandEngine>(
            qobject_cast<HDBSheet *>(report.getSheetByIndex(0)));
    }
    ~Orders() { engine.reset(); }

    HTabulex report { nullptr, 1 };
    std::unique_ptr<HDBExpandEngine> engine;
};

void runCalls(benchmark::State &state, const QString &call, int count, bool dropIndex)
{
    Orders orders;
    QStringList values;
    QString defaultText;
    int code = 0;
    for (auto _ : state) {
        if (dropIndex)
            orders.report.dropDsGetDataIndex(QStringLiteral("orders"));
        orders.engine->dsGetData(nullptr, call, code, count, values, defaultText);
        benchmark::DoNotOptimize(values);
    }
    if (values.isEmpty())
        state.SkipWithError("no value matched");
    state.SetItemsProcessed(state.iterations());
}

void BM_DsGetDataCondition(benchmark::State &state)
{
    runCalls(state, QStringLiteral(R"(DSGETDATA("orders","amount","region=r42",0))"), 1, false);
}
BENCHMARK(BM_DsGetDataCondition);

void BM_DsGetDataArraySum(benchmark::State &state)
{
    runCalls(state,
        QStringLiteral(R"(DSGETDATAARRAY("orders","amount","region=r42","SUM",0))"), -1, false);
}
BENCHMARK(BM_DsGetDataArraySum);

void BM_DsGetDataIndexBuild(benchmark::State &state)
{
    runCalls(state, QStringLiteral(R"(DSGETDATA("orders","amount","region=r42",0))"), 1, true);
}
BENCHMARK(BM_DsGetDataIndexBuild)->Unit(benchmark::kMillisecond);

} // namespace
