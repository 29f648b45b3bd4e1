#include "spreadsheet/model/HCellMap.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

struct Insert
{
    HCell cell;
    QString value;
};

// Sixty inserts over twelve cells in a scrambled order, each cell five
// times: enough entries that an unstable sort would reorder equal keys.
std::vector<Insert> scrambled()
{
    std::vector<Insert> inserts;
    for (int i = 0; i < 60; ++i)
        inserts.push_back({ HCell(i * 7 % 3 + 1, i * 5 % 4 + 1), QString::number(i) });
    return inserts;
}

// Sixty cells, each once, in a scrambled order (7 and 60 share no factor).
std::vector<Insert> eachOnceScrambled()
{
    std::vector<Insert> inserts;
    for (int i = 0; i < 60; ++i) {
        const int n = i * 7 % 60;
        inserts.push_back({ HCell(n % 6 + 1, n / 6 + 1), QString::number(i) });
    }
    return inserts;
}

// "x,y=value" for each entry in walking order, blank-separated: the same text
// for a QMap and a cell map that hold the same entries in the same order.
template<typename Map>
QString entriesText(const Map &map)
{
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts << QStringLiteral("%1,%2=%3").arg(it.key().x()).arg(it.key().y()).arg(it.value());
    return parts.join(QLatin1Char(' '));
}

// As a generated sheet lists its cells: a few short runs in cell order (the
// totals, made first), one long run of every cell, and a short run after it.
// Some cells of the short runs come again in the long one (which must win
// over the run before it and lose to the run after it), and one cell twice
// in a row inside the long run.
std::vector<Insert> fewRunsAndALongOne()
{
    std::vector<Insert> inserts = {
        { HCell(1, 1), "total" }, { HCell(8, 40), "grand" },
        { HCell(1, 20), "sub" }, { HCell(7, 40), "sub2" },
        { HCell(2, 3), "early" },
    };
    for (int y = 1; y <= 40; ++y) {
        for (int x = 1; x <= 8; ++x) {
            inserts.push_back({ HCell(x, y), QStringLiteral("%1:%2").arg(x).arg(y) });
            if (x == 4 && y == 10)
                inserts.push_back({ HCell(x, y), QStringLiteral("twice") });
        }
    }
    inserts.push_back({ HCell(3, 2), "late" });
    inserts.push_back({ HCell(9, 41), "after" });
    return inserts;
}

} // namespace

// The map stands in for QMap<HCell, QString>: whatever the order of the
// inserts, whether one by one, in one batch or both, it walks the cells as
// the QMap does, keeps the last value of a cell, and finds no entry where
// the QMap has none.
TEST(HCellMapTest, AgreesWithQMapWhateverTheOrderOfInserts)
{
    const struct {
        const char *name;
        std::vector<Insert> inserts;
    } cases[] = {
        { "none", {} },
        { "ascending", { { HCell(1, 1), "a" }, { HCell(2, 1), "b" }, { HCell(1, 2), "c" } } },
        // Rows first: (2, 1) comes before (1, 2).
        { "rows before columns", { { HCell(1, 2), "a" }, { HCell(2, 1), "b" }, { HCell(1, 1), "c" } } },
        { "descending",
          { { HCell(3, 3), "a" }, { HCell(2, 3), "b" }, { HCell(5, 2), "c" }, { HCell(1, 1), "d" } } },
        { "into the middle",
          { { HCell(1, 1), "a" }, { HCell(4, 1), "b" }, { HCell(2, 1), "c" }, { HCell(3, 1), "d" } } },
        { "header cells", { { HCell(1, 0), "a" }, { HCell(0, 1), "b" }, { HCell(0, 0), "c" } } },
        // An equal key at the end replaces the value instead of appending.
        { "last key again", { { HCell(1, 1), "a" }, { HCell(2, 1), "b" }, { HCell(2, 1), "c" } } },
        { "first key again", { { HCell(1, 1), "a" }, { HCell(2, 1), "b" }, { HCell(1, 1), "c" } } },
        { "a key three times among others",
          { { HCell(3, 1), "a" }, { HCell(1, 1), "b" }, { HCell(3, 1), "c" }, { HCell(2, 1), "d" },
            { HCell(3, 1), "e" }, { HCell(1, 1), "f" } } },
        { "many", scrambled() },
        // Keys each once sort in place; a key met again, or keys too far
        // apart to be told apart cheaply, take the stable sort.
        { "many cells each once", eachOnceScrambled() },
        { "far apart",
          { { HCell(100000, 1), "a" }, { HCell(1, 100000), "b" }, { HCell(1, 1), "c" } } },
        { "far apart, a key again",
          { { HCell(100000, 1), "a" }, { HCell(1, 1), "b" }, { HCell(100000, 1), "c" } } },
        { "the ends of the coordinates",
          { { HCell(INT_MAX, INT_MAX), "a" }, { HCell(INT_MIN, INT_MIN), "b" },
            { HCell(INT_MAX, INT_MIN), "c" }, { HCell(0, 0), "d" } } },
        // Runs in order merge; the later of equal keys still wins.
        { "a few runs beside a long one", fewRunsAndALongOne() },
        { "each once, then the first key again", [] {
              std::vector<Insert> inserts = eachOnceScrambled();
              inserts.push_back({ inserts.front().cell, QStringLiteral("again") });
              return inserts;
          }() },
    };
    // Cells to look up besides the inserted ones; none of them is inserted.
    const HCell missing[] = { HCell(0, 0), HCell(9, 9), HCell(2, 2), HCell(-1, 1), HCell(1, 3) };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QMap<HCell, QString> expected;
        HCellMap<QString> oneByOne;
        HCellMap<QString>::Entries all;
        for (const Insert &i : c.inserts) {
            expected.insert(i.cell, i.value);
            oneByOne.insert(i.cell, i.value);
            all.append({ i.cell, i.value });
        }
        HCellMap<QString> batch;
        batch.insertMany(all);
        // The first half one by one, the rest as a batch that must replace them.
        HCellMap<QString> mixed;
        const int half = all.size() / 2;
        for (int i = 0; i < half; ++i)
            mixed.insert(all[i].key, all[i].value);
        mixed.insertMany(all.mid(half));

        const QString text = entriesText(expected);
        EXPECT_EQ(entriesText(oneByOne), text);
        EXPECT_EQ(entriesText(batch), text);
        EXPECT_EQ(entriesText(mixed), text);
        EXPECT_EQ(oneByOne.size(), expected.size());
        EXPECT_EQ(batch, oneByOne);

        std::vector<HCell> probes(std::begin(missing), std::end(missing));
        for (const Insert &i : c.inserts)
            probes.push_back(i.cell);
        for (const HCell &cell : probes) {
            SCOPED_TRACE(testing::PrintToString(cell));
            EXPECT_EQ(batch.contains(cell), expected.contains(cell));
            EXPECT_EQ(batch.value(cell, QStringLiteral("none")),
                      expected.value(cell, QStringLiteral("none")));
            const auto found = batch.constFind(cell);
            EXPECT_EQ(found == batch.cend(), !expected.contains(cell));
            if (found != batch.cend()) {
                EXPECT_EQ(found.key(), cell);
            }
            // The XLSX writer seeks with lowerBound among missing cells.
            const auto bound = batch.lowerBound(cell);
            const auto expectedBound = expected.lowerBound(cell);
            ASSERT_EQ(bound == batch.cend(), expectedBound == expected.cend());
            if (bound != batch.cend()) {
                EXPECT_EQ(bound.key(), expectedBound.key());
            }
        }
    }
}
