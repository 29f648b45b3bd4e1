// Expression tokenizing: a mix of typical cell expressions (references,
// ranges, other sheets, data-set calls, quoted texts), each run with the
// usual flags. Reports expressions per second, on one thread and on four at
// once (the data-set workers tokenize while the generation thread does),
// and the time of one long expression of repeated characters. The long
// formula rows (128 K, 256 K and 512 K characters) show both tokenizers
// growing linearly: each doubling of the length should at most about double
// the time.
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"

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

// The rows of a long formula's length, for a linear fit.
void longFormulaRows(benchmark::internal::Benchmark *b)
{
    b->Arg(128 << 10)->Arg(256 << 10)->Arg(512 << 10);
    b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

// A formula of the given length made of short quoted texts joined by "+":
// each quoted text is hidden from the reference scans and put back.
QString quotedTexts(int length)
{
    QString text = QStringLiteral("=");
    while (text.size() < length)
        text += QStringLiteral("\"ab\"+");
    return text;
}

void BM_DistillQuotedTexts(benchmark::State &state)
{
    const QString expr = quotedTexts(int(state.range(0)));
    QStringList items;
    QList<int> kinds;
    for (auto _ : state) {
        QString text = expr;
        kinds.clear();
        HDBExpandEngine::distillExprStr(text, items, kinds, false, true);
        benchmark::DoNotOptimize(text);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * expr.size() * 2);
}
BENCHMARK(BM_DistillQuotedTexts)->Apply(longFormulaRows);

// The output sheet's formula of the given length: references to two cells
// and quoted texts, each reference turned into its cell's literal.
void BM_ReportSheetFormulaLiterals(benchmark::State &state)
{
    HTabulex report(nullptr, 1);
    HReportSheet sheet(&report);
    sheet.setColumnCount(4);
    sheet.setRowCount(4);
    sheet.setSingleCellText(2, 1, QStringLiteral("7"), QString());
    sheet.setSingleCellDataType(2, 1, QVariant::Double);
    sheet.setSingleCellText(3, 1, QStringLiteral("text"), QString());
    sheet.setSingleCellDataType(3, 1, QVariant::String);
    QString formula = QStringLiteral("=");
    while (formula.size() < int(state.range(0)))
        formula += QStringLiteral("B1+C1+\"x\"+");
    formula += QLatin1Char('0');
    QString expr;
    for (auto _ : state) {
        if (!sheet.parseCellExpr(1, 1, formula, expr))
            state.SkipWithError("the formula did not parse");
        benchmark::DoNotOptimize(expr);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * formula.size() * 2);
}
BENCHMARK(BM_ReportSheetFormulaLiterals)->Apply(longFormulaRows);

} // namespace
