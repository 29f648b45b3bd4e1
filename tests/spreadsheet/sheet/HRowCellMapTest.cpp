#include <algorithm>
#include <deque>
#include <vector>

#include <QStringList>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/sheet/HRowCellMap.h"
#include "tests/support/TestSupport.h"

namespace {

// Records tagged by their text index, so a row reads as "column:tag ...".
class HRowCellMapTest : public ::testing::Test
{
protected:
    HCellData *record(int tag)
    {
        m_records.emplace_back(nullptr);
        m_records.back().m_textIndex = tag;
        return &m_records.back();
    }

    static QString text(const HRowCellMap &row)
    {
        QStringList cells;
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            cells << QStringLiteral("%1:%2").arg(it.key()).arg(it.value()->m_textIndex);
        return cells.join(QLatin1Char(' '));
    }

    std::deque<HCellData> m_records;
};

} // namespace

// Cells come in at either end and in between; walks are in column order.
TEST_F(HRowCellMapTest, InsertsKeepColumnOrder)
{
    HRowCellMap row;
    for (int column : {5, 9, 1, 7, 3, 10, 2})
        row.insert(column, record(column));
    EXPECT_EQ(text(row), QStringLiteral("1:1 2:2 3:3 5:5 7:7 9:9 10:10"));
    EXPECT_EQ(row.firstKey(), 1);
    EXPECT_EQ(row.lastKey(), 10);

    // Inserting at a used column replaces the record there, as the map did.
    row.insert(7, record(70));
    EXPECT_EQ(row.value(7)->m_textIndex, 70);
    EXPECT_EQ(row.size(), 7);

    EXPECT_EQ(row.lowerBound(4).key(), 5);
    EXPECT_EQ(row.lowerBound(5).key(), 5);
    EXPECT_EQ(row.upperBound(5).key(), 7);
    EXPECT_EQ(row.lowerBound(11), row.end());
    EXPECT_EQ(row.find(4), row.end());
    EXPECT_EQ(row.value(4), nullptr);
    EXPECT_TRUE(row.contains(10) && !row.contains(0));

    // Both ends and a range out of the middle.
    EXPECT_EQ(row.remove(1), 1);
    EXPECT_EQ(row.remove(1), 0);
    EXPECT_EQ(row.take(10)->m_textIndex, 10);
    auto next = row.erase(row.lowerBound(3), row.upperBound(7));
    EXPECT_EQ(next.key(), 9);
    EXPECT_EQ(text(row), QStringLiteral("2:2 9:9"));
    next = row.erase(row.begin());
    EXPECT_EQ(next, row.begin());
    EXPECT_EQ(text(row), QStringLiteral("9:9"));
    row.clear();
    EXPECT_TRUE(row.isEmpty());
    EXPECT_EQ(row.begin(), row.end());
}

TEST_F(HRowCellMapTest, ShiftingColumns)
{
    const struct {
        const char *name;
        int from, delta;
        const char *result;
    } cases[] = {
        {"right from the middle", 4, 2, "1:1 3:3 6:4 8:6 9:7"},
        {"right from the first", 0, 1, "2:1 4:3 5:4 7:6 8:7"},
        {"left into the gap", 6, -1, "1:1 3:3 4:4 5:6 6:7"},
        {"left past the start", 1, -1, "0:1 2:3 3:4 5:6 6:7"},
        {"nothing from there", 8, 3, "1:1 3:3 4:4 6:6 7:7"},
        {"no delta", 1, 0, "1:1 3:3 4:4 6:6 7:7"},
        // Landing on a cell that stays: the moved record takes it.
        {"left onto kept cells", 6, -3, "1:1 3:6 4:7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HRowCellMap row;
        for (int column : {1, 3, 4, 6, 7})
            row.insert(column, record(column));
        row.shiftKeys(c.from, c.delta);
        EXPECT_EQ(text(row), QLatin1String(c.result));
    }
}

// Positions, not addresses: growing the row during a walk leaves the
// iterator usable, and a mutable iterator writes through value().
TEST_F(HRowCellMapTest, IteratorsSurviveGrowth)
{
    HRowCellMap row;
    row.insert(1, record(1));
    auto it = row.begin();
    for (int column = 2; column < 200; ++column)
        row.insert(column, record(column));
    EXPECT_EQ(it.key(), 1);
    ++it;
    EXPECT_EQ(it.key(), 2);
    it.value() = record(20);
    EXPECT_EQ(row.value(2)->m_textIndex, 20);

    int n = 0;
    for (HCellData *p : row)
        n += p != nullptr;
    EXPECT_EQ(n, 199);
}

// The row owns its block: copies and moves leave two independent rows or an
// empty source, and giving back spare room keeps every cell where it was.
TEST_F(HRowCellMapTest, CopiesMovesAndSqueezeKeepTheCells)
{
    HRowCellMap row;
    for (int column = 1; column <= 11; ++column)
        row.insert(column * 2, record(column));
    const QString cells = text(row);

    row.squeeze();
    EXPECT_EQ(text(row), cells);
    row.insert(5, record(99)); // grows again from the exact size
    row.remove(5);
    EXPECT_EQ(text(row), cells);

    HRowCellMap copy(row);
    copy.insert(1, record(0));
    EXPECT_EQ(text(row), cells);
    EXPECT_EQ(copy.size(), row.size() + 1);
    copy = row;
    EXPECT_TRUE(copy == row);
    const HRowCellMap &same = copy;
    copy = same; // assigning a row to itself keeps it
    EXPECT_EQ(text(copy), cells);

    HRowCellMap moved(std::move(copy));
    EXPECT_EQ(text(moved), cells);
    EXPECT_TRUE(copy.isEmpty()); // NOLINT(bugprone-use-after-move): moved-from rows are empty
    copy = std::move(moved);
    EXPECT_EQ(text(copy), cells);

    HRowCellMap empty;
    empty.squeeze();
    EXPECT_EQ(empty.erase(empty.begin(), empty.end()), empty.end());
    EXPECT_EQ(empty.remove(3), 0);
    EXPECT_EQ(empty.take(3), nullptr);
    copy = empty;
    EXPECT_TRUE(copy.isEmpty() && copy.begin() == copy.end());
    copy.insert(3, record(3));
    EXPECT_EQ(text(copy), QStringLiteral("3:3"));
}

// Rows made and destroyed out of order across several of the store's blocks:
// a place given back is handed out again and no row ever shares one with
// another that still lives, so every row keeps its own cells.
TEST_F(HRowCellMapTest, StoreKeepsLiveRowsApart)
{
    HRowCellMapStore store;
    std::vector<HRowCellMap *> rows;
    for (int i = 0; i < 600; ++i) {
        rows.push_back(store.create());
        rows.back()->insert(1, record(i));
    }
    // Every third row goes; as many new ones take their places.
    std::vector<HRowCellMap *> freed;
    for (int i = 0; i < 600; i += 3) {
        freed.push_back(rows[size_t(i)]);
        store.destroy(rows[size_t(i)]);
        rows[size_t(i)] = nullptr;
    }
    store.destroy(nullptr);
    for (int i = 0; i < 600; i += 3) {
        HRowCellMap *row = store.create();
        EXPECT_NE(std::find(freed.begin(), freed.end(), row), freed.end());
        EXPECT_TRUE(row->isEmpty());
        row->insert(2, record(1000 + i));
        rows[size_t(i)] = row;
    }
    for (int i = 0; i < 600; ++i) {
        const QString expected = i % 3 == 0 ? QStringLiteral("2:%1").arg(1000 + i)
                                            : QStringLiteral("1:%1").arg(i);
        EXPECT_EQ(text(*rows[size_t(i)]), expected) << "row " << i;
    }
    for (HRowCellMap *row : rows)
        store.destroy(row);
    // With the last row gone the blocks are freed; the store still works.
    HRowCellMap *again = store.create();
    again->insert(4, record(4));
    EXPECT_EQ(text(*again), QStringLiteral("4:4"));
    store.destroy(again);
}
