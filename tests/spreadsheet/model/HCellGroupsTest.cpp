/*
 * Checks how HCellGroups registers, finds and removes rectangular groups of cells, with the
 * expected results written as short texts so that a failure shows the difference at once. The
 * tests drive the public calls, then hand the object to inconsistencies(), which rebuilds the
 * block filing and the column and row counts from the group list and reports where the stored ones
 * differ. wrongLookups() complements it by probing single cells against an expectation computed
 * without the index. The earlier tests pass a null sheet, since the index works alone; the last
 * ones need a real sheet for its cell records and its view.
 */
#include "spreadsheet/model/HCellGroups.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

QString cellText(const HCell &c)
{
    return QStringLiteral("(%1,%2)").arg(c.x()).arg(c.y());
}

// "(1,1)-(3,2) (5,1)-(5,4)": groups in reading order of their begin cells.
QString groupsText(const QMap<HCell, HCell> &groups)
{
    QStringList parts;
    // Walks in key order, and HCell sorts by row before column, so (25,3) is printed before (1,5).
    // The expected texts in the tests depend on this order, not on the order of insertion.
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
        parts << cellText(it.key()) + QLatin1Char('-') + cellText(it.value());
    return parts.join(QLatin1Char(' '));
}

QString cellsText(const QList<HCell> &cells)
{
    QStringList parts;
    for (const HCell &c : cells)
        parts << cellText(c);
    return parts.join(QLatin1Char(' '));
}

// Adds one to the count of each index from first to last, both included. The 64-bit counter
// matters when last is INT_MAX: v steps on to 2147483648 and the loop ends, while the cast to int
// is made only for values up to last.
void addCoverage(QMap<int, int> &counts, qint64 first, qint64 last)
{
    for (qint64 v = first; v <= last; ++v)
        ++counts[int(v)];
}

// Every way the blocks, the group list and the counts disagree; empty when
// they describe the same groups. Blocks may stay behind empty, and counts
// may stay behind at 0, but nothing else may be stale or missing.
QString inconsistencies(const HCellGroups &g)
{
    QStringList problems;
    // Expected state, built from the group list alone: block origin to the groups filed there, and
    // the number of groups covering each column and row.
    QMap<HCell, QMap<HCell, HCell>> blocks;
    QMap<int, int> columns;
    QMap<int, int> rows;
    // Block numbers come from integer division. With blocks 20 cells wide, a group (19,1)-(21,2)
    // runs from column block 19/20 = 0 to 21/20 = 1 and stays in row block 0, so it touches 2 * 1
    // = 2 blocks. The product is taken in 64 bits because a group over a huge area would overflow
    // an int.
    for (auto it = g.groups().constBegin(); it != g.groups().constEnd(); ++it) {
        // A group touching more blocks is filed on a coarser level.
        const qint64 touched
                = (qint64(it.value().x() / HCellGroups::BlockSize) - it.key().x() / HCellGroups::BlockSize + 1)
                * (qint64(it.value().y() / HCellGroups::BlockSize) - it.key().y() / HCellGroups::BlockSize + 1);
        QList<HCell> origins;
        // For a group above the limit the origins stay empty, so no block is expected to hold it,
        // and finding it in one is reported. Its columns and rows are still counted below.
        if (touched <= HCellGroups::MaxBlocksPerGroup)
            g.getCrossRangeWithCellGroup(it.key(), it.value(), &origins);
        for (const HCell &origin : origins)
            blocks[origin].insert(it.key(), it.value());
        addCoverage(columns, it.key().x(), it.value().x());
        addCoverage(rows, it.key().y(), it.value().y());
    }
    // An origin without expected groups yields an empty map from value(), so an emptied block
    // passes here while a block with a leftover group is reported.
    for (auto it = g.blockGroups().constBegin(); it != g.blockGroups().constEnd(); ++it) {
        if (it.value() != blocks.value(it.key()))
            problems << "block " + cellText(it.key()) + " holds " + groupsText(it.value());
    }
    // The loop above sees only blocks that exist. This one catches an origin that should hold a
    // group but has no block at all; the contents of existing blocks are already compared.
    for (auto it = blocks.constBegin(); it != blocks.constEnd(); ++it) {
        if (!g.blockGroups().contains(it.key()))
            problems << "block " + cellText(it.key()) + " missing";
    }
    // Compares in both directions, like the blocks: a stored count must equal the expected one,
    // and each expected index must be stored.
    const auto compareCounts = [&](const char *what, const QMap<int, int> &actual,
                                   const QMap<int, int> &expected) {
        for (auto it = actual.constBegin(); it != actual.constEnd(); ++it) {
            // A missing key reads as 0, so a column left behind with count 0 agrees with an
            // expectation that doesn't list it, but a leftover 1 does not.
            if (it.value() != expected.value(it.key()))
                problems
                    << QStringLiteral("%1 %2 counts %3").arg(what).arg(it.key()).arg(it.value());
        }
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            if (!actual.contains(it.key()))
                problems << QStringLiteral("%1 %2 has no count").arg(what).arg(it.key());
        }
    };
    compareCounts("column", g.columnGroupCounts(), columns);
    compareCounts("row", g.rowGroupCounts(), rows);
    return problems.join(QStringLiteral("; "));
}

// Cells of the rectangle whose lookup disagrees with `expected` ({begin, end}
// of the cell's group, or {} for none), as "(x,y)" texts.
template<typename Expected>
QString wrongLookups(const HCellGroups &g, const HCell &from, const HCell &to, Expected expected)
{
    QStringList wrong;
    // Both ends are included and the counters are plain ints, so callers must keep the rectangle
    // small and its end below INT_MAX.
    for (int y = from.y(); y <= to.y(); ++y) {
        for (int x = from.x(); x <= to.x(); ++x) {
            const QList<HCell> want = expected(x, y);
            // (-7,-7) marks untouched outputs. Groups with negative corners are refused on
            // insertion, so no registered group can produce this value by itself.
            HCell b(-7, -7);
            HCell e(-7, -7);
            const bool found = g.isCellGroup(x, y, &b, &e);
            const bool wantFound = !want.isEmpty();
            // A miss must leave the outputs alone.
            const HCell wantB = wantFound ? want.first() : HCell(-7, -7);
            const HCell wantE = wantFound ? want.last() : HCell(-7, -7);
            // A cell is wrong if the answer, either corner, or the answer of the overload taking
            // an HCell differs. Checking both overloads here keeps them in step for every caller
            // of this helper.
            if (found != wantFound || b != wantB || e != wantE
                || g.isCellGroup(HCell(x, y)) != wantFound)
                wrong << cellText(HCell(x, y));
        }
    }
    return wrong.join(QLatin1Char(' '));
}

} // namespace

// ---- Finding groups ----

// A group takes a bounded number of entries whatever its area: one of the
// whole sheet is found from every cell sampled, removed through any of
// them, and groups beside it stay where they are. Filed block by block,
// the whole sheet took 43 million entries and the process's memory.
TEST(HCellGroupsTest, LargeGroupsTakeEntriesNotArea)
{
    // Even the thinnest case exceeds the block limit: one row over columns 1 to 16384 would touch
    // blocks 0 to 819, which is 820 of them. The large groups begin in row 2 to leave row 1 for
    // the small group.
    const struct {
        const char *name;
        HCell b, e;
    } cases[] = {
        { "2000 x 2000", HCell(1, 2), HCell(2000, 2001) },
        { "one row across the sheet", HCell(1, 2), HCell(16384, 2) },
        { "one column down the sheet", HCell(3, 2), HCell(3, 1048576) },
        { "the whole sheet", HCell(1, 2), HCell(16384, 1048576) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HCellGroups g(nullptr);
        g.insertCellGroup(HCell(1, 1), HCell(3, 1)); // a small one beside it
        g.insertCellGroup(c.b, c.e);
        // The large group must add no block, even though it also covers cells in the area of the
        // small group's block (0,0). It shows up in the coarse count instead.
        EXPECT_EQ(g.blockGroups().size(), 1) << "only the small group's block";
        EXPECT_EQ(g.coarseGroupCount(), 1);
        EXPECT_EQ(inconsistencies(g), QString());
        // The four corners and the middle, which is samples[4] and is used again below. For the
        // 2000 x 2000 case the middle is (1 + 1999/2, 2 + 1999/2) = (1000,1001). In the one-row
        // and one-column cases some corners coincide, which does no harm.
        const HCell samples[] = { c.b, c.e, HCell(c.b.x(), c.e.y()), HCell(c.e.x(), c.b.y()),
                                  HCell(c.b.x() + (c.e.x() - c.b.x()) / 2,
                                        c.b.y() + (c.e.y() - c.b.y()) / 2) };
        for (const HCell &cell : samples) {
            HCell b;
            HCell e;
            EXPECT_TRUE(g.isCellGroup(cell, &b, &e)) << cellText(cell).toStdString();
            EXPECT_EQ(b, c.b);
            EXPECT_EQ(e, c.e);
        }
        // One step past the end column and one past the end row must miss, so the coarser filing
        // may narrow the candidates but must not decide the hit.
        EXPECT_FALSE(g.isCellGroup(c.e.x() + 1, c.e.y()));
        EXPECT_FALSE(g.isCellGroup(c.b.x(), c.e.y() + 1));
        HCell b;
        HCell e;
        // The small group must still answer with its own corners while the large one is
        // registered.
        EXPECT_TRUE(g.isCellGroup(2, 1, &b, &e));
        EXPECT_EQ(b, HCell(1, 1));
        // Found from a range of a few cells anywhere inside, and widening
        // such a range takes in the whole group.
        const HCell inside = samples[4];
        EXPECT_EQ(groupsText(g.groupsCrossing(inside, inside)), groupsText({ { c.b, c.e } }));
        // The range is passed in and out through the same two cells, so it starts as the single
        // middle cell and grows to the whole group.
        HCell wb = inside;
        HCell we = inside;
        g.widenToCrossingGroups(wb, we);
        EXPECT_EQ(wb, c.b);
        EXPECT_EQ(we, c.e);
        g.removeCellGroup(inside);
        EXPECT_FALSE(g.isCellGroup(c.b));
        EXPECT_FALSE(g.isCellGroup(inside));
        EXPECT_TRUE(g.isCellGroup(HCell(1, 1)));
        EXPECT_EQ(g.coarseGroupCount(), 0);
        EXPECT_EQ(inconsistencies(g), QString());
        // Removed by a range that touches one of its cells.
        g.insertCellGroup(c.b, c.e);
        // Registering the group again after its removal also shows that nothing was left to get in
        // the way. The range is just the end cell, far from the begin cell under which the group
        // is listed.
        g.removeCellGroupsInRange(c.e, c.e);
        EXPECT_FALSE(g.isCellGroup(c.b));
        EXPECT_TRUE(g.isCellGroup(HCell(1, 1)));
    }
}

// A group is filed under each block it touches, so a lookup from any of its cells has to find it,
// whichever block that cell lies in.
TEST(HCellGroupsTest, FindsGroupFromEveryCellAcrossBlockBorders)
{
    const struct {
        const char *name;
        HCell b, e;
        QString blocks; // origins the group is filed under
    } cases[] = {
        { "crosses one column border", HCell(19, 1), HCell(21, 2), "(0,0) (20,0)" },
        { "spans three blocks", HCell(1, 1), HCell(45, 1), "(0,0) (20,0) (40,0)" },
        { "crosses both borders", HCell(18, 19), HCell(21, 21), "(0,0) (20,0) (0,20) (20,20)" },
        { "first cells of a block", HCell(20, 20), HCell(21, 20), "(20,20)" },
        { "last cells of a block", HCell(19, 39), HCell(19, 39), "(0,20)" },
        { "includes the headers", HCell(0, 0), HCell(2, 1), "(0,0)" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HCellGroups g(nullptr);
        g.insertCellGroup(c.b, c.e);
        // The keys are block origins, sorted by row and then column. For (18,19)-(21,21) the
        // columns fall in blocks 0 and 20 and so do the rows, giving four origins; (19,39) alone
        // gives 19/20*20 = 0 and 39/20*20 = 20.
        EXPECT_EQ(cellsText(g.blockGroups().keys()), c.blocks);
        EXPECT_EQ(inconsistencies(g), "");
        // Every cell of the group and none of the ring around it.
        const auto expected = [&](int x, int y) {
            return HCellGroups::isInGroup(x, y, c.b, c.e) ? QList<HCell> { c.b, c.e }
                                                          : QList<HCell> {};
        };
        // For the group that includes the headers, the ring starts at (-1,-1), so this also
        // requires lookups at negative coordinates to miss.
        EXPECT_EQ(wrongLookups(g, HCell(c.b.x() - 1, c.b.y() - 1), HCell(c.e.x() + 1, c.e.y() + 1),
                               expected),
                  "");
        // Callers that only want the answer may pass null for both corners.
        EXPECT_TRUE(g.isCellGroup(c.e.x(), c.e.y(), nullptr, nullptr));
    }
}

// Many groups share blocks here, so finding the right block isn't enough: the lookup must pick the
// one group that holds the cell.
TEST(HCellGroupsTest, TiledSheetFindsEachCellsOwnGroup)
{
    // Bands of uneven width, many crossing block borders; every third tile is
    // left unmerged so blocks mix grouped and plain cells.
    const std::vector<std::pair<int, int>> columnBands
        = { { 1, 3 }, { 4, 18 }, { 19, 21 }, { 22, 39 }, { 40, 41 }, { 42, 45 } };
    const std::vector<std::pair<int, int>> rowBands
        = { { 1, 2 }, { 3, 19 }, { 20, 20 }, { 21, 38 }, { 39, 42 } };
    HCellGroups g(nullptr);
    for (size_t i = 0; i < columnBands.size(); ++i) {
        for (size_t j = 0; j < rowBands.size(); ++j) {
            if ((i + j) % 3 != 2)
                g.insertCellGroup(HCell(columnBands[i].first, rowBands[j].first),
                                  HCell(columnBands[i].second, rowBands[j].second));
        }
    }
    // Six column bands by five row bands make 30 tiles. In each row band two of the six have (i +
    // j) % 3 == 2 and are skipped, which leaves 30 - 10 = 20 groups.
    ASSERT_EQ(g.groups().size(), 20);
    EXPECT_EQ(inconsistencies(g), "");
    EXPECT_EQ(g.maxGroupColumn(), 45);
    EXPECT_EQ(g.maxGroupRow(), 42);

    // Searches all tiles directly, without the index, so an error in the block filing can't hide
    // in the expectation. The tiles don't overlap, so the first match is the only one.
    const auto expected = [&](int x, int y) {
        for (size_t i = 0; i < columnBands.size(); ++i) {
            for (size_t j = 0; j < rowBands.size(); ++j) {
                const HCell b(columnBands[i].first, rowBands[j].first);
                const HCell e(columnBands[i].second, rowBands[j].second);
                if ((i + j) % 3 != 2 && HCellGroups::isInGroup(x, y, b, e))
                    return QList<HCell> { b, e };
            }
        }
        return QList<HCell> {};
    };
    // The rectangle reaches past the tiles on all sides, to row and column 0 and beyond column 45
    // and row 42.
    EXPECT_EQ(wrongLookups(g, HCell(0, 0), HCell(47, 44), expected), "");
}

// ---- Registering ----

TEST(HCellGroupsTest, InsertNormalisesCornersAndRefusesNegativeOnes)
{
    // Each axis is ordered by itself, and the sign is judged on the ordered corners: (2,4) and
    // (3,-2) become (2,-2) and (3,4), whose begin row is negative, so nothing is registered.
    const struct {
        const char *name;
        HCell b, e;
        QString groups; // what gets registered
    } cases[] = {
        { "ordered", HCell(3, 2), HCell(5, 7), "(3,2)-(5,7)" },
        { "dragged up and left", HCell(5, 7), HCell(3, 2), "(3,2)-(5,7)" },
        { "dragged down and left", HCell(5, 2), HCell(3, 7), "(3,2)-(5,7)" },
        { "dragged up and right", HCell(3, 7), HCell(5, 2), "(3,2)-(5,7)" },
        { "negative column", HCell(-1, 3), HCell(2, 4), "" },
        { "negative row once ordered", HCell(2, 4), HCell(3, -2), "" },
        { "wholly negative", HCell(-25, -5), HCell(-22, -3), "" },
        // 64-bit walks: a 32-bit counter would wrap and never end here.
        { "at the largest coordinates", HCell(INT_MAX - 1, INT_MAX - 2), HCell(INT_MAX, INT_MAX),
            "(2147483646,2147483645)-(2147483647,2147483647)" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HCellGroups g(nullptr);
        g.insertCellGroup(c.b, c.e);
        EXPECT_EQ(groupsText(g.groups()), c.groups);
        EXPECT_EQ(inconsistencies(g), "");
        if (c.groups.isEmpty()) {
            // Refused outright: no block, no count.
            EXPECT_TRUE(g.blockGroups().isEmpty());
            EXPECT_TRUE(g.columnGroupCounts().isEmpty());
            EXPECT_TRUE(g.rowGroupCounts().isEmpty());
            continue;
        }
        const HCell inner = g.groups().lastKey();
        EXPECT_TRUE(g.isCellGroup(inner));
        // The map's value is the end cell, so the group is removed through the corner opposite its
        // key. In the last case this takes the removal up to INT_MAX as well.
        g.removeCellGroup(g.groups().last());
        EXPECT_TRUE(g.groups().isEmpty());
        EXPECT_EQ(inconsistencies(g), "");
    }
}

// Groups are keyed by their begin cell, so a second one at (1,1) can't stand beside the first. The
// old one has to leave its blocks and counts too: it reached block (20,0), which the new one
// doesn't touch.
TEST(HCellGroupsTest, RegisteringABeginCellAgainReplacesItsGroup)
{
    HCellGroups g(nullptr);
    g.insertCellGroup(HCell(1, 1), HCell(25, 2));
    g.insertCellGroup(HCell(1, 1), HCell(3, 1));

    EXPECT_EQ(groupsText(g.groups()), "(1,1)-(3,1)");
    EXPECT_EQ(inconsistencies(g), "");
    // Nothing of the wider group may answer from the block it alone reached.
    EXPECT_FALSE(g.isCellGroup(22, 1));
    EXPECT_FALSE(g.isCellGroup(2, 2));
    // One and not two, because the replaced group no longer counts. For column 22, value() gives 0
    // whether the entry is gone or was left at 0, and both are allowed.
    EXPECT_EQ(g.columnGroupCounts().value(2), 1);
    EXPECT_EQ(g.columnGroupCounts().value(22), 0);
}

// ---- Removing ----

TEST(HCellGroupsTest, RemovesAGroupThroughAnyOfItsCells)
{
    // The group crosses a column and a row border; its neighbours share its
    // blocks and must survive.
    const HCell b(18, 19);
    const HCell e(21, 21);
    for (int y = b.y(); y <= e.y(); ++y) {
        for (int x = b.x(); x <= e.x(); ++x) {
            SCOPED_TRACE(cellText(HCell(x, y)).toStdString());
            // A fresh object for each of the 4 x 3 = 12 cells, since each removal ends the group
            // under test.
            HCellGroups g(nullptr);
            // This neighbour lies in blocks (0,0) and (0,20), the other one in (20,20). Block
            // (20,0) holds only the group being removed and so ends up empty, yet it still counts
            // among the four blocks at the end.
            g.insertCellGroup(HCell(16, 19), HCell(17, 20));
            g.insertCellGroup(b, e);
            g.insertCellGroup(HCell(22, 21), HCell(22, 22));

            g.removeCellGroup(HCell(x, y));

            EXPECT_EQ(groupsText(g.groups()), "(16,19)-(17,20) (22,21)-(22,22)");
            EXPECT_EQ(inconsistencies(g), "");
            EXPECT_FALSE(g.isCellGroup(b));
            EXPECT_FALSE(g.isCellGroup(e));
            EXPECT_TRUE(g.isCellGroup(17, 20));
            EXPECT_TRUE(g.isCellGroup(22, 22));
            // Blocks stay once created, even when emptied.
            EXPECT_EQ(g.blockGroups().size(), 4);
        }
    }
}

// Removal through a cell outside all groups must be a plain no-op, with neither a count lowered
// nor a block created.
TEST(HCellGroupsTest, RemovingACellInNoGroupChangesNothing)
{
    HCellGroups g(nullptr);
    g.insertCellGroup(HCell(19, 1), HCell(21, 2));
    // Copies taken before the calls, so that they can be compared with the state afterwards.
    const auto blocks = g.blockGroups();
    const auto columns = g.columnGroupCounts();
    const auto rows = g.rowGroupCounts();

    // The first three cells lie right beside the group, in blocks it is filed under. (60,60) falls
    // in a block that doesn't exist and must not come into being, and (-1,-1) is off the sheet.
    for (const HCell &cell : { HCell(18, 1), HCell(22, 2), HCell(20, 3), HCell(60, 60),
                               HCell(-1, -1) })
        g.removeCellGroup(cell);

    EXPECT_EQ(groupsText(g.groups()), "(19,1)-(21,2)");
    EXPECT_TRUE(g.blockGroups() == blocks);
    EXPECT_EQ(g.columnGroupCounts(), columns);
    EXPECT_EQ(g.rowGroupCounts(), rows);
}

// Removing a group lowers its counts but keeps the entries at 0, and the largest column and row
// are taken from the entries, not from the counts. Only clear() makes them shrink.
TEST(HCellGroupsTest, CountsKeepCoveredColumnsAndRowsUntilClear)
{
    HCellGroups g(nullptr);
    g.insertCellGroup(HCell(3, 2), HCell(5, 4));
    g.insertCellGroup(HCell(1, 6), HCell(4, 6));
    EXPECT_EQ(g.columnGroupCounts(), (QMap<int, int> { { 1, 1 }, { 2, 1 }, { 3, 2 }, { 4, 2 },
                                                      { 5, 1 } }));

    g.removeCellGroup(HCell(4, 3));
    // Column 5 and rows 2..4 are covered by no group any more, but the used
    // area still reaches them.
    EXPECT_EQ(g.columnGroupCounts(), (QMap<int, int> { { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 },
                                                      { 5, 0 } }));
    EXPECT_EQ(g.rowGroupCounts(), (QMap<int, int> { { 2, 0 }, { 3, 0 }, { 4, 0 }, { 6, 1 } }));
    EXPECT_EQ(g.maxGroupColumn(), 5);
    EXPECT_EQ(g.maxGroupRow(), 6);

    // Now no group is left and every count is 0, yet the maxima stay at column 5 and row 6.
    g.removeCellGroup(HCell(1, 6));
    EXPECT_EQ(g.maxGroupColumn(), 5);
    EXPECT_EQ(g.maxGroupRow(), 6);

    g.clear();
    EXPECT_EQ(g.maxGroupColumn(), 0);
    EXPECT_EQ(g.maxGroupRow(), 0);
}

// A group goes as a whole as soon as the range shares one cell with it, and it must then vanish
// from all its blocks, including those outside the range.
TEST(HCellGroupsTest, RemoveGroupsInRange)
{
    const QString all = "(18,1)-(22,2) (25,3)-(26,3) (1,5)-(2,6) (3,30)-(5,30) (24,30)-(24,30) "
                        "(41,41)-(41,41)";
    // Both ends of a range are included. In the first case (21,2)-(23,2) lies in block (20,0)
    // only, but the group (18,1)-(22,2) is also filed in (0,0) and must leave both.
    const struct {
        const char *name;
        HCell b, e;
        QString remaining;
    } cases[] = {
        { "touches the wide group in its second block", HCell(21, 2), HCell(23, 2),
            "(25,3)-(26,3) (1,5)-(2,6) (3,30)-(5,30) (24,30)-(24,30) (41,41)-(41,41)" },
        { "same blocks, no overlap", HCell(3, 1), HCell(17, 4), all },
        { "touches one corner cell", HCell(2, 6), HCell(2, 6),
            "(18,1)-(22,2) (25,3)-(26,3) (3,30)-(5,30) (24,30)-(24,30) (41,41)-(41,41)" },
        { "whole sheet", HCell(0, 0), HCell(INT_MAX, INT_MAX), "" },
        { "one column, every row", HCell(4, 0), HCell(4, INT_MAX),
            "(18,1)-(22,2) (25,3)-(26,3) (1,5)-(2,6) (24,30)-(24,30) (41,41)-(41,41)" },
        { "one row, every column", HCell(0, 3), HCell(INT_MAX, 3),
            "(18,1)-(22,2) (1,5)-(2,6) (3,30)-(5,30) (24,30)-(24,30) (41,41)-(41,41)" },
        { "between the groups of visited blocks", HCell(30, 0), HCell(39, 50), all },
        // Block row 20 starts with a block left of the range, then one in it.
        { "right of each row's first block", HCell(21, 0), HCell(30, INT_MAX),
            "(1,5)-(2,6) (3,30)-(5,30) (41,41)-(41,41)" },
        { "from negative coordinates", HCell(-50, -50), HCell(1, 5),
            "(18,1)-(22,2) (25,3)-(26,3) (3,30)-(5,30) (24,30)-(24,30) (41,41)-(41,41)" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HCellGroups g(nullptr);
        g.insertCellGroup(HCell(18, 1), HCell(22, 2)); // blocks (0,0) and (20,0)
        g.insertCellGroup(HCell(1, 5), HCell(2, 6));
        g.insertCellGroup(HCell(25, 3), HCell(26, 3));
        g.insertCellGroup(HCell(3, 30), HCell(5, 30));
        g.insertCellGroup(HCell(24, 30), HCell(24, 30));
        g.insertCellGroup(HCell(41, 41), HCell(41, 41));
        ASSERT_EQ(groupsText(g.groups()), all);

        // Several ranges end at INT_MAX, so the removal can't afford to step through the cells of
        // the range; the time it takes has to follow from what is registered.
        g.removeCellGroupsInRange(c.b, c.e);

        EXPECT_EQ(groupsText(g.groups()), c.remaining);
        EXPECT_EQ(inconsistencies(g), "");
    }
}

// Clearing covers the list of groups on screen as well as the index, and the object stays usable
// for new groups.
TEST(HCellGroupsTest, ClearEmptiesEverything)
{
    HCellGroups g(nullptr);
    g.insertCellGroup(HCell(19, 1), HCell(21, 2));
    g.insertCellGroup(HCell(1, 30), HCell(2, 31));
    // Picks the registered groups that touch the given area, here both of them, and needs no sheet
    // to do so.
    g.addCellGroupToScreenGroups(HCell(1, 1), HCell(50, 50));
    ASSERT_EQ(g.screenGroups().size(), 2);

    g.clear();

    EXPECT_TRUE(g.groups().isEmpty());
    EXPECT_TRUE(g.blockGroups().isEmpty());
    EXPECT_TRUE(g.columnGroupCounts().isEmpty());
    EXPECT_TRUE(g.rowGroupCounts().isEmpty());
    EXPECT_TRUE(g.screenGroups().isEmpty());
    EXPECT_EQ(wrongLookups(g, HCell(0, 0), HCell(41, 41),
                           [](int, int) { return QList<HCell> {}; }),
              "");

    g.insertCellGroup(HCell(19, 1), HCell(21, 2));
    EXPECT_TRUE(g.isCellGroup(20, 2));
    EXPECT_EQ(inconsistencies(g), "");
}

// ---- Block origins ----

TEST(HCellGroupsTest, CrossRangeListsBlockOriginsRowByRow)
{
    const struct {
        const char *name;
        HCell b, e;
        QString origins;
    } cases[] = {
        { "one row of blocks", HCell(1, 1), HCell(45, 1), "(0,0) (20,0) (40,0)" },
        { "three by three", HCell(5, 5), HCell(45, 45),
            "(0,0) (20,0) (40,0) (0,20) (20,20) (40,20) (0,40) (20,40) (40,40)" },
        { "one cell", HCell(20, 39), HCell(20, 39), "(20,20)" },
        { "the four cells around a corner", HCell(19, 19), HCell(20, 20),
            "(0,0) (20,0) (0,20) (20,20)" },
        { "whole block", HCell(0, 0), HCell(19, 19), "(0,0)" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HCellGroups g(nullptr);
        QList<HCell> origins { HCell(99, 99) }; // emptied first
        g.getCrossRangeWithCellGroup(c.b, c.e, &origins);
        EXPECT_EQ(cellsText(origins), c.origins);
    }
    // The result list is optional: with null the call must simply return. There is nothing to
    // compare, so the test passes by getting through it.
    HCellGroups g(nullptr);
    g.getCrossRangeWithCellGroup(HCell(1, 1), HCell(2, 2), nullptr);
}

// ---- Rectangle helpers ----

TEST(HCellGroupsTest, RectangleHelpers)
{
    // Begin and end cells both belong to a rectangle. With columns 3 to 5 and rows 4 to 6, (5,6)
    // is inside, while (6,5) and (4,3) are one step outside.
    const HCell b(3, 4);
    const HCell e(5, 6);
    EXPECT_TRUE(HCellGroups::isInGroup(3, 4, b, e));
    EXPECT_TRUE(HCellGroups::isInGroup(HCell(5, 6), b, e));
    EXPECT_FALSE(HCellGroups::isInGroup(6, 5, b, e));
    EXPECT_FALSE(HCellGroups::isInGroup(4, 3, b, e));

    // The bar is the telling case: column 4, rows 1 to 9, passes through the rectangle although
    // neither has a corner inside the other, so a test of corners alone would miss it.
    const struct {
        const char *name;
        HCell b2, e2;
        bool cross;
    } crossings[] = {
        { "shares the corner cell", HCell(5, 6), HCell(9, 9), true },
        { "right next to it", HCell(6, 4), HCell(9, 6), false },
        { "just below", HCell(3, 7), HCell(5, 9), false },
        { "surrounds it", HCell(1, 1), HCell(9, 9), true },
        { "crosses it as a bar", HCell(4, 1), HCell(4, 9), true },
    };
    for (const auto &c : crossings) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HCellGroups::isCrossGroupWithRange(b, e, c.b2, c.e2), c.cross);
        // The order of the two rectangles must not matter.
        EXPECT_EQ(HCellGroups::isCrossGroupWithRange(c.b2, c.e2, b, e), c.cross);
    }

    // Asks whether the first rectangle lies inside the second; an equal one counts as inside, and
    // one row too many is enough to fail.
    EXPECT_TRUE(HCellGroups::isContainCells(HCell(3, 4), HCell(5, 6), b, e));
    EXPECT_FALSE(HCellGroups::isContainCells(HCell(3, 4), HCell(5, 7), b, e));

    HCell mb;
    HCell me;
    // The result is the smallest rectangle around both: columns min(3,1) = 1 to max(5,4) = 5, rows
    // min(4,8) = 4 to max(6,9) = 9. It may cover cells that neither input had.
    HCellGroups::mergeGroupCell(b, e, HCell(1, 8), HCell(4, 9), mb, me);
    EXPECT_EQ(mb, HCell(1, 4));
    EXPECT_EQ(me, HCell(5, 9));
    // Growing a range in place, as the selection does.
    HCell rb(4, 5);
    HCell re(4, 5);
    // The outputs are also the first two inputs, so the result must not depend on a corner that
    // has already been overwritten.
    HCellGroups::mergeGroupCell(rb, re, b, e, rb, re);
    EXPECT_EQ(rb, HCell(3, 4));
    EXPECT_EQ(re, HCell(5, 6));

    HCell ab(5, 2);
    HCell ae(3, 7);
    // Orders each axis by itself, in place: the columns 5 and 3 change places, while the rows 2
    // and 7 are in order and stay.
    HCellGroups::adjustCellsLocation(ab, ae);
    EXPECT_EQ(ab, HCell(3, 2));
    EXPECT_EQ(ae, HCell(5, 7));
}

// ---- With a sheet ----

namespace {

// A sheet whose view can be placed without a canvas.
class ViewSheet : public HSheet
{
public:
    using HSheet::HSheet;
    // Writes the view straight into the members inherited from HSheet. The fixed counts include
    // the header at index 0, so 1 means nothing is frozen and 2 freezes column or row 1.
    void setView(const HCell &b, const HCell &e, int fixedColumns, int fixedRows)
    {
        m_beginCell = b;
        m_endCell = e;
        m_fixedColumnCount = fixedColumns;
        m_fixedRowCount = fixedRows;
    }
};

} // namespace

// A cell record carries its own flag for being in a group, and removing by range has to reset it
// on the begin cell's record, even when that cell lies outside the range.
TEST(HCellGroupsTest, RemovingGroupsInRangeClearsTheBeginRecordsFlag)
{
    HSpreadsheet book;
    auto *sheet = new HSheet(&book);
    HCellGroups *g = sheet->getCellGroups();
    ASSERT_NE(g, nullptr);
    g->insertCellGroup(HCell(18, 1), HCell(22, 2));
    g->insertCellGroup(HCell(1, 5), HCell(2, 6));
    g->insertCellGroup(HCell(25, 3), HCell(26, 3)); // no record at its begin cell
    sheet->getCellDataP(18, 1, true)->setIsCellGroup(true);
    sheet->getCellDataP(1, 5, true)->setIsCellGroup(true);

    // Touches the first group at (21,2) and (22,2) and the third at (25,3) and (26,3). The begin
    // cell (18,1) is outside, so its flag can only be reached through the group itself.
    g->removeCellGroupsInRange(HCell(21, 2), HCell(30, 3));

    EXPECT_EQ(groupsText(g->groups()), "(1,5)-(2,6)");
    EXPECT_FALSE(sheet->getCellDataPConst(18, 1)->getIsCellGroup());
    EXPECT_TRUE(sheet->getCellDataPConst(1, 5)->getIsCellGroup());
    // Clearing the flag must not create a record where the begin cell has none.
    EXPECT_EQ(sheet->getCellDataPConst(25, 3), nullptr);
    EXPECT_TRUE(sheet->isCellGroup(2, 6));
    EXPECT_FALSE(sheet->isCellGroup(20, 2));
}

// A group is on screen if it touches the scrolled area or a frozen strip. A frozen column counts
// only along the visible rows, a frozen row only along the visible columns, and the corner needs
// both to be frozen.
TEST(HCellGroupsTest, VisibleGroupsFollowFrozenPanesAndScrolledArea)
{
    // View: data cells (30,40)..(35,50) scrolled into sight.
    const HCell b(30, 40);
    const HCell e(35, 50);
    const struct {
        const char *name;
        int fixedColumns, fixedRows;
        QString groups;
    } cases[] = {
        { "nothing frozen", 1, 1, "(28,39)-(30,40) (31,41)-(32,42)" },
        { "one frozen column", 2, 1, "(28,39)-(30,40) (31,41)-(32,42) (1,45)-(1,46)" },
        { "one frozen row", 1, 2, "(32,1)-(33,1) (28,39)-(30,40) (31,41)-(32,42)" },
        { "frozen row and column", 2, 2,
            "(1,1)-(1,1) (32,1)-(33,1) (28,39)-(30,40) (31,41)-(32,42) (1,45)-(1,46)" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet book;
        auto *sheet = new ViewSheet(&book);
        HCellGroups *g = sheet->getCellGroups();
        g->insertCellGroup(HCell(1, 1), HCell(1, 1));     // frozen corner
        g->insertCellGroup(HCell(32, 1), HCell(33, 1));   // frozen row, visible columns
        g->insertCellGroup(HCell(1, 45), HCell(1, 46));   // frozen column, visible rows
        g->insertCellGroup(HCell(31, 41), HCell(32, 42)); // scrolled area
        g->insertCellGroup(HCell(28, 39), HCell(30, 40)); // reaches in from outside
        g->insertCellGroup(HCell(10, 10), HCell(11, 11)); // scrolled away
        g->insertCellGroup(HCell(32, 2), HCell(32, 2));   // row 2 is never frozen here
        g->insertCellGroup(HCell(2, 45), HCell(2, 45));   // column 2 neither
        sheet->setView(b, e, c.fixedColumns, c.fixedRows);

        // Puts the scrolled-away group (10,10)-(11,11) on the list first, so the rebuild must
        // start from an empty list to get the expected result.
        g->addCellGroupToScreenGroups(HCell(10, 10), HCell(10, 10)); // dropped by the rebuild
        g->adjustVisableCellGroups();

        EXPECT_EQ(groupsText(g->screenGroups()), c.groups);
    }
}

TEST(HCellGroupsTest, VisibleCellsTestAgainstTheView)
{
    HSpreadsheet book;
    auto *sheet = new ViewSheet(&book);
    sheet->setView(HCell(30, 40), HCell(35, 50), 1, 1);
    const HCellGroups *g = sheet->getCellGroups();
    // One shared cell is enough: the first range meets the view only at its last cell (35,50), the
    // second only at column 30.
    EXPECT_TRUE(g->isVisableCells(HCell(35, 50), HCell(40, 60)));
    EXPECT_TRUE(g->isVisableCells(HCell(1, 45), HCell(30, 45)));
    // These stop one step short of the view: the first begins at column 36, after the last visible
    // one, and the second ends at row 39, just above the first visible one.
    EXPECT_FALSE(g->isVisableCells(HCell(36, 40), HCell(40, 50)));
    EXPECT_FALSE(g->isVisableCells(HCell(30, 1), HCell(35, 39)));
}
