// Cloning 1e5 conditional-property lists of three properties of three items
// each, as the engine copies a design cell's list for every expanded cell.
// The floor copies the same shape as plain values (no heap object per item,
// no virtual calls), so the ratio shows what the owning pointer lists cost.
#include <QColor>
#include <QString>

#include <benchmark/benchmark.h>

#include <vector>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/template/HCondPropertys.h"

namespace {

constexpr int Lists = 100000;

HCondPropertys sourceList()
{
    HCondPropertys list;
    for (int i = 0; i < 3; ++i) {
        auto *p = new HCondProperty;
        addMallocCount();
        p->setName(QStringLiteral("cond%1").arg(i));
        p->setCondStr(QStringLiteral("&B3 % 3 == %1").arg(i));
        p->addCondProperty_BKColor(HStyle::CondPropertyBKColorType_Row, QColor(Qt::red));
        p->addCondProperty_Font(HFont(), QColor(Qt::blue));
        p->addCondProperty_AddStr(QStringLiteral("<"), QStringLiteral(">"), QString());
        list.append(p);
    }
    return list;
}

void BM_CondPropertysClone(benchmark::State &state)
{
    const HCondPropertys source = sourceList();
    for (auto _ : state) {
        std::vector<HCondPropertys> copies(Lists);
        for (HCondPropertys &copy : copies)
            copy = source;
        benchmark::DoNotOptimize(copies.data());
    }
    state.SetItemsProcessed(state.iterations() * Lists);
}
BENCHMARK(BM_CondPropertysClone)->Unit(benchmark::kMillisecond);

// The floor: the same fields held by value.
struct PlainItem {
    int type = 0;
    QRgb color = 0;
    HFont font;
    QString first, second, cell;
};
struct PlainProperty {
    QString name, condStr;
    std::vector<PlainItem> items;
};

void BM_CondPropertysPlainCopyFloor(benchmark::State &state)
{
    std::vector<PlainProperty> source(3);
    for (int i = 0; i < 3; ++i) {
        source[size_t(i)].name = QStringLiteral("cond%1").arg(i);
        source[size_t(i)].condStr = QStringLiteral("&B3 % 3 == %1").arg(i);
        source[size_t(i)].items.resize(3);
    }
    for (auto _ : state) {
        std::vector<std::vector<PlainProperty>> copies(Lists);
        for (auto &copy : copies)
            copy = source;
        benchmark::DoNotOptimize(copies.data());
    }
    state.SetItemsProcessed(state.iterations() * Lists);
}
BENCHMARK(BM_CondPropertysPlainCopyFloor)->Unit(benchmark::kMillisecond);

} // namespace
