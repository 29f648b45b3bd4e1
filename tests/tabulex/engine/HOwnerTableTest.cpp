#include "tabulex/engine/HOwnerTable.h"

#include <gtest/gtest.h>

#include <QHash>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Stand-ins for expanders: the table only keeps and compares the pointers.
HDBCellExpander *fake(std::uintptr_t n)
{
    return reinterpret_cast<HDBCellExpander *>(n * 216 + 0x10000);
}

// Driven by a random run of appends (new owners also without a look-up),
// replacing inserts and look-ups, the table must answer as a hash of lists
// fed the same steps, keep its owners in the order they were first added
// (through every growth of its index, and after it was let go and built
// again), and leave groups where they were.
TEST(HOwnerTableTest, AnswersAsAHashOfListsInTheOrderOwnersCame)
{
    for (const int owners : { 1, 15, 16, 17, 300, 5000 }) {
        std::mt19937 random { unsigned(owners) };
        HOwnerTable table;
        QHash<HDBCellExpander *, QList<HDBCellExpander *>> reference;
        QList<HDBCellExpander *> order;
        QHash<HDBCellExpander *, const HExpanderGroup *> places;
        std::uintptr_t next = 1'000'000;
        for (int step = 0; step < owners * 4; ++step) {
            HDBCellExpander *owner = fake(std::uintptr_t(random() % unsigned(owners)));
            // An owner comes in as its own group, as the engine adds them.
            const bool isNew = !reference.contains(owner);
            if (isNew)
                order.append(owner);
            switch (isNew ? 0 : random() % 4) {
            case 0: // the common case: an owner that is its own group
                // A new expander goes in without a look-up, whether an
                // index stands or not.
                if (isNew && random() % 2 == 0)
                    table.appendNew(owner, { owner });
                else
                    table.insert(owner, { owner });
                reference.insert(owner, { owner });
                break;
            case 1: { // an owner replaced by a longer group
                HDBCellExpander *a = fake(next++);
                HDBCellExpander *b = fake(next++);
                table.insert(owner, { owner, a, b });
                reference.insert(owner, { owner, a, b });
                break;
            }
            default: { // made from the owner one by one
                HDBCellExpander *e = fake(next++);
                table[owner].append(e);
                reference[owner].append(e);
                break;
            }
            }
            // Now and then the index goes: the next look-up builds it again.
            if (random() % 64 == 0)
                table.releaseIndex();
            // Runs of steps without a look-up leave a let-go index unbuilt.
            if (random() % 4 == 0)
                continue;
            const HExpanderGroup *place = &table.constFind(owner).value();
            if (places.contains(owner))
                ASSERT_EQ(places.value(owner), place) << owners << " owners, step " << step;
            places.insert(owner, place);
        }

        ASSERT_EQ(table.size(), reference.size());
        EXPECT_EQ(table.keys(), order) << owners << " owners";
        int i = 0;
        for (auto it = table.cbegin(); it != table.cend(); ++it, ++i) {
            ASSERT_EQ(it.key(), order.at(i));
            EXPECT_EQ(it.value().toList(), reference.value(it.key()));
            EXPECT_EQ(it.value().size(), reference.value(it.key()).size());
            EXPECT_EQ(it.value().last(), reference.value(it.key()).last());
        }
        table.releaseIndex();
        for (HDBCellExpander *owner : qAsConst(order)) {
            EXPECT_TRUE(table.contains(owner));
            EXPECT_EQ(table.value(owner).toList(), reference.value(owner));
            EXPECT_EQ(table.value(owner).indexOf(owner), 0);
        }
        // Keys that never came: past the end, near the others' addresses.
        for (std::uintptr_t n : { std::uintptr_t(owners), std::uintptr_t(owners) + 1, next + 7 }) {
            EXPECT_FALSE(table.contains(fake(n)));
            EXPECT_TRUE(table.value(fake(n)).isEmpty());
            EXPECT_EQ(table.constFind(fake(n)), table.cend());
        }

        HOwnerTable copy = table;
        table.clear();
        EXPECT_TRUE(table.isEmpty());
        EXPECT_FALSE(table.contains(order.first()));
        EXPECT_EQ(copy.keys(), order);
        EXPECT_EQ(copy.value(order.last()).toList(), reference.value(order.last()));
    }
}

// Groups copy and move by value whether they hold their one expander inline
// or an array; an emptied source stays usable.
TEST(HOwnerTableTest, GroupsCopyAndMoveWhateverTheirSize)
{
    for (int n : { 0, 1, 2, 4, 5, 9 }) {
        HExpanderGroup group;
        QList<HDBCellExpander *> expected;
        for (int i = 0; i < n; ++i) {
            group.append(fake(std::uintptr_t(i)));
            expected.append(fake(std::uintptr_t(i)));
        }
        HExpanderGroup copy(group);
        EXPECT_EQ(copy.toList(), expected);
        EXPECT_TRUE(copy == group);
        copy.append(fake(99));
        EXPECT_EQ(group.toList(), expected) << "a copy shares nothing";
        EXPECT_FALSE(copy == group);

        HExpanderGroup assigned { fake(7), fake(8) };
        assigned = group;
        EXPECT_EQ(assigned.toList(), expected);

        HExpanderGroup moved(std::move(copy));
        expected.append(fake(99));
        EXPECT_EQ(moved.toList(), expected);
        EXPECT_TRUE(copy.isEmpty());
        copy.append(fake(5));
        EXPECT_EQ(copy.toList(), QList<HDBCellExpander *>{ fake(5) });
        EXPECT_EQ(moved.indexOf(fake(99)), n);
        EXPECT_EQ(moved.indexOf(fake(1000)), -1);
    }
    // A null is an entry like any other, first or later.
    HExpanderGroup nulls;
    nulls.append(nullptr);
    EXPECT_EQ(nulls.toList(), QList<HDBCellExpander *>{ nullptr });
    nulls.append(fake(3));
    nulls.append(nullptr);
    EXPECT_EQ(nulls.toList(), (QList<HDBCellExpander *>{ nullptr, fake(3), nullptr }));
    EXPECT_EQ(HExpanderGroup(nulls), nulls);
}

} // namespace
