// Parameter substitution in a 50 KB query holding 200 references to 100
// parameters, against the same substitutions done by plain QString::replace
// (the floor: no reference scan, no map refresh, no expression search).
// Reports both times per query and their ratio.
#include <QElapsedTimer>
#include <QString>
#include <QVector>

#include <benchmark/benchmark.h>

#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"

namespace {

constexpr int ParamCount = 100;
constexpr int ReferenceCount = 200;
constexpr int QueryBytes = 50 * 1024;

QString paramName(int i)
{
    return QStringLiteral("param_%1").arg(i);
}

// Filler SQL between the references, so they are spread over the query.
QString query()
{
    const int filler = QueryBytes / ReferenceCount;
    const QString unit =
            QStringLiteral("select a.col, b.val from tab a join other b on a.id=b.id ");
    QString q;
    q.reserve(QueryBytes + ReferenceCount * 16);
    for (int r = 0; r < ReferenceCount; ++r) {
        const int start = q.size();
        while (q.size() - start < filler)
            q += unit;
        q.truncate(start + filler - 20);
        q += QStringLiteral(" and c%1=@{%2}").arg(r).arg(paramName(r % ParamCount));
    }
    return q;
}

void BM_ReplaceParamsStr(benchmark::State &state)
{
    HTabulex report;
    HReportParams *params = report.getReportParams();
    for (int i = 0; i < ParamCount; ++i) {
        auto *p = new HReportParam(params);
        p->setName(paramName(i));
        p->setValue(QStringLiteral("value %1 of O'Brien").arg(i));
        params->addReportParam(p);
    }
    params->checkReportParams();
    const QString text = query();

    // The floor gets the substituted values ready-made.
    QVector<QPair<QString, QString>> pairs;
    for (int i = 0; i < ParamCount; ++i)
        pairs.append({QStringLiteral("@{") + paramName(i) + QLatin1Char('}'),
                      params->at(i)->value()});

    QString ours;
    QString floor;
    double oursNs = 0;
    double floorNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        ours = text;
        timer.start();
        params->replaceParamsStr(ours, false);
        oursNs += timer.nsecsElapsed();

        floor = text;
        timer.start();
        for (const auto &pair : qAsConst(pairs))
            floor.replace(pair.first, pair.second);
        floorNs += timer.nsecsElapsed();
        benchmark::DoNotOptimize(ours.constData());
        benchmark::DoNotOptimize(floor.constData());
    }
    if (ours != floor)
        state.SkipWithError("substitution and floor disagree");
    const double n = double(state.iterations());
    state.counters["query_bytes"] = double(text.size());
    state.counters["ours_us"] = oursNs / n / 1e3;
    state.counters["floor_us"] = floorNs / n / 1e3;
    state.counters["ours_to_floor"] = oursNs / floorNs;
}

} // namespace

BENCHMARK(BM_ReplaceParamsStr)->Unit(benchmark::kMicrosecond);
