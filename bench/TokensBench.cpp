// Expression tokenizing: a mix of typical cell expressions (references,
// ranges, other sheets, data-set calls, quoted texts), each run with the
// usual flags. Reports expressions per second, on one thread and on four at
// once (the data-set workers tokenize while the generation thread does),
// and the time of one long expression of repeated characters.
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include "tabulex/engine/HDBExpandEngine.h"

namespace {

const QStringList &expressions()
{
    static const QStringList list = {
        QStringLiteral("=A1+B2*C3"),
        QStringLiteral("SUM(A1:B20)/COUNT(A1:A20)"),
        QStringLiteral("IF(A1>0,\"positive A1\",Sheet2!B3)"),
        QStringLiteral("DSGETDATA(\"sales\",\"amount\",\"region=\"+A2,0)*$B$1"),
        QStringLiteral("&A1+A1:-1+A1[B2:-1]+COLINDEX()"),
        QStringLiteral("[report2](p=1)Sheet1!A1+\"text\"+SQLGETDATA(\"select 1\")"),
    };
    return list;
}

void BM_DistillExprStr(benchmark::State &state)
{
    const QStringList &list = expressions();
    QStringList items;
    QList<int> kinds;
    for (auto _ : state) {
        for (const QString &e : list) {
            QString text = e;
            kinds.clear();
            HDBExpandEngine::distillExprStr(text, items, kinds, false, true);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * list.size());
}
BENCHMARK(BM_DistillExprStr)->Threads(1)->Threads(4)->UseRealTime();

// One 8 KB expression of long runs of capitals and of sheet-name
// characters, which the reference patterns start with: the scan must stay
// linear in the run length.
void BM_DistillLongRuns(benchmark::State &state)
{
    const QString expr = QStringLiteral("$:[!") + QString(4000, QLatin1Char('A'))
        + QStringLiteral("1+") + QString(4000, QLatin1Char('a')) + QStringLiteral("!");
    QStringList items;
    QList<int> kinds;
    for (auto _ : state) {
        QString text = expr;
        kinds.clear();
        HDBExpandEngine::distillExprStr(text, items, kinds, false, true);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * expr.size() * 2);
}
BENCHMARK(BM_DistillLongRuns);

} // namespace
