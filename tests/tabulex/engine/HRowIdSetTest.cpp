/*
 * Feeds the same ids to an HRowIdSet and a QSet<int> and requires equal answers, with the QSet as
 * the reference. The two may list their ids in different orders, so their value lists are sorted
 * before they are compared. A second test covers equality of very small sets, where the id 0 must
 * not pass for an empty set.
 */
#include "tabulex/engine/HRowIdSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

QList<int> sorted(QList<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The set must answer as a QSet<int> fed the same ids would, through the
// switch from one inline id to the hash and for repeats on either side.
TEST(HRowIdSetTest, AnswersAsAHashSetOfTheSameIds)
{
    const std::vector<std::vector<int>> cases {
        {},
        { 7 },
        { 7, 7 },
        { 0 },
        { 7, 3 },
        { 7, 3, 7, 3, 9 },
        { -1, 5, 5, -1 },
    };
    for (const std::vector<int> &inserts : cases) {
        HRowIdSet set;
        QSet<int> expected;
        for (const int id : inserts) {
            set.insert(id);
            expected.insert(id);
        }
        SCOPED_TRACE(testing::PrintToString(inserts));
        EXPECT_EQ(set.size(), expected.size());
        EXPECT_EQ(set.isEmpty(), expected.isEmpty());
        EXPECT_EQ(sorted(set.values()), sorted(expected.values()));
        QList<int> walked;
        set.forEach([&walked](int id) { walked.append(id); });
        EXPECT_EQ(walked, set.values()) << "forEach walks in the order of values()";
        for (const int probe : { -1, 0, 3, 5, 7, 9, 11 })
            EXPECT_EQ(set.contains(probe), expected.contains(probe)) << probe;
        EXPECT_TRUE(set == expected);
        EXPECT_TRUE(HRowIdSet(expected) == set);
        QSet<int> other = expected;
        // 42 is in none of the cases, so other holds exactly one id more than the set, also when
        // the set is empty.
        other.insert(42);
        EXPECT_FALSE(set == other);
    }
}

TEST(HRowIdSetTest, OneIdDiffersFromAnotherOneIdAndFromTheEmptySet)
{
    EXPECT_FALSE(HRowIdSet { 1 } == HRowIdSet { 2 });
    EXPECT_FALSE(HRowIdSet { 0 } == HRowIdSet {});
    EXPECT_FALSE(HRowIdSet {} == QSet<int> { 0 });
    EXPECT_TRUE((HRowIdSet { 1, 2 } == HRowIdSet { 2, 1 }));
}

} // namespace
