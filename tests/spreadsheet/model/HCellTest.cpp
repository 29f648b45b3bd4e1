/*
 * Checks how cell positions and ranges behave as values: what counts as null or valid, and how
 * they sort, clamp, stream and print. Tests with many inputs keep them in a local table and name
 * the failing row through SCOPED_TRACE. Streaming is checked both by reading back what was written
 * and against exact bytes, so a format change made equally in writing and reading still fails.
 * Ranges have a QObject parent, which takes no part in comparing or copying them.
 */
#include "spreadsheet/model/HCell.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QMap>
#include <QPoint>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "tests/support/TestSupport.h"

// ---- HCell ----

TEST(HCellTest, NullEmptyAndValid)
{
    // A zero in just one place makes a header, which is neither null nor valid; HCell(0, 5) is
    // such a cell.
    const struct {
        const char *name;
        HCell cell;
        bool null, valid;
    } cases[] = {
        { "default", HCell(), true, false },
        { "header column", HCell(0, 5), false, false },
        { "header row", HCell(3, 0), false, false },
        { "data cell", HCell(2, 3), false, true },
        { "negative", HCell(-1, -1), false, true }, // not a header, so counted as data
        { "from a point", HCell(QPoint(4, 9)), false, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.cell.isNull(), c.null);
        EXPECT_EQ(c.cell.isEmpty(), c.null);
        EXPECT_EQ(c.cell.isVaild(), c.valid);
    }
    EXPECT_EQ(HCell(QPoint(4, 9)), HCell(4, 9));
}

TEST(HCellTest, OrdersRowByRow)
{
    // The second number is compared first and the first one only breaks ties, so (5, 1) comes
    // before (1, 2).
    std::vector<HCell> cells = { HCell(2, 2), HCell(1, 3), HCell(5, 1), HCell(1, 2) };
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<HCell> { HCell(5, 1), HCell(1, 2), HCell(2, 2), HCell(1, 3) }));

    EXPECT_TRUE(HCell(9, 1) < HCell(1, 2));
    EXPECT_FALSE(HCell(1, 2) < HCell(9, 1));
    // std::sort and QMap need a strict order: a cell must not be less than itself.
    EXPECT_FALSE(HCell(3, 3) < HCell(3, 3));
    EXPECT_TRUE(HCell(3, 3) != HCell(3, 4));

    // Maps keyed by cells walk the sheet left to right within a row.
    QMap<HCell, int> map;
    map.insert(HCell(2, 1), 2);
    map.insert(HCell(1, 2), 3);
    map.insert(HCell(1, 1), 1);
    EXPECT_EQ(map.values(), (QList<int> { 1, 2, 3 }));

    // Points order the same way.
    EXPECT_TRUE(QPoint(9, 1) < QPoint(1, 2));
    EXPECT_TRUE(QPoint(1, 2) < QPoint(2, 2));
    EXPECT_FALSE(QPoint(2, 2) < QPoint(2, 2));
}

TEST(HCellTest, CheckCellLimit)
{
    // Each coordinate is clamped separately and the limits are inclusive. The maximum is applied
    // last: with limits 5 and 3, a 0 is first raised to 5 and then cut to 3.
    const struct {
        const char *name;
        HCell cell, minCell, maxCell, clamped;
    } cases[] = {
        { "inside", HCell(3, 4), HCell(1, 1), HCell(10, 50), HCell(3, 4) },
        { "x low, y high", HCell(0, 100), HCell(1, 1), HCell(10, 50), HCell(1, 50) },
        { "x high, y low", HCell(11, -5), HCell(1, 1), HCell(10, 50), HCell(10, 1) },
        { "minimum above maximum: maximum wins", HCell(0, 0), HCell(5, 5), HCell(3, 3),
            HCell(3, 3) },
        { "minimum above maximum, cell above", HCell(9, 9), HCell(5, 5), HCell(3, 3), HCell(3, 3) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HCell cell = c.cell;
        HCell::checkCellLimit(cell, c.minCell, c.maxCell);
        EXPECT_EQ(cell, c.clamped);
    }
}

TEST(HCellTest, StreamRoundTrip)
{
    const HCell cells[] = { HCell(), HCell(3, 7), HCell(-1, -70000), HCell(INT_MAX, INT_MIN) };
    for (const HCell &cell : cells) {
        SCOPED_TRACE(testing::PrintToString(cell));
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << cell;
        }
        EXPECT_EQ(bytes.size(), 8);
        QDataStream in(bytes);
        // Starts at a value that is none of the written cells, so a read that stores nothing is
        // noticed.
        HCell back(5, 5);
        in >> back;
        EXPECT_EQ(back, cell);
        EXPECT_EQ(in.status(), QDataStream::Ok);
    }
}

TEST(HCellTest, StreamFormIsTwoBigEndianInt32)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The negative number shows the sign handling: -2 is stored in two's complement as ff ff
        // ff fe.
        out << HCell(3, -2);
    }
    EXPECT_EQ(TestSupport::hexBytes(bytes), QStringLiteral("00 00 00 03 ff ff ff fe"));

    // The stream's byte order is honoured.
    QByteArray little;
    {
        QDataStream out(&little, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        out << HCell(3, -2);
    }
    EXPECT_EQ(TestSupport::hexBytes(little), QStringLiteral("03 00 00 00 fe ff ff ff"));
}

TEST(HCellTest, StreamMissingValuesReadAsZero)
{
    // Four bytes hold the first number only. The second read runs out of data and must replace the
    // old 8 with 0.
    const QByteArray bytes = QByteArray::fromHex("00000004");
    QDataStream in(bytes);
    HCell cell(8, 8);
    in >> cell;
    EXPECT_EQ(cell, HCell(4, 0));
    EXPECT_EQ(in.status(), QDataStream::ReadPastEnd);
}

TEST(HCellTest, DebugForm)
{
    QString text;
    // The temporary QDebug ends with this statement, so the text is complete on the next line.
    QDebug(&text).nospace() << HCell(3, 7) << ';' << HCell(-1, 0);
    EXPECT_EQ(text, QStringLiteral("(3, 7);(-1, 0)"));
}

// ---- HCellRange ----

TEST(HCellTest, RangesCompareByCornersOnly)
{
    // The parents own the two heap ranges below and delete them at the end of the test.
    QObject parentA;
    QObject parentB;
    auto *a = new HCellRange(HCell(1, 1), HCell(3, 4));
    auto *b = new HCellRange(HCell(1, 1), HCell(3, 4));
    a->setParent(&parentA);
    b->setParent(&parentB);
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a != *b);

    // One corner differs at a time; the end is restored before the beginning changes, so each
    // check depends on a single corner.
    b->setEndCell(HCell(3, 5));
    EXPECT_FALSE(*a == *b);
    b->setEndCell(HCell(3, 4));
    b->setBeginCell(HCell(0, 1));
    EXPECT_FALSE(*a == *b);

    const HCellRange empty;
    EXPECT_TRUE(empty.beginCell().isNull());
    EXPECT_TRUE(empty.endCell().isNull());
}

TEST(HCellTest, RangeCopiesTakeCornersButNotTheParent)
{
    // Both parents are declared before the ranges on the stack. The ranges are then destroyed
    // first and leave their parents, which would otherwise try to delete them.
    QObject parent;
    QObject otherParent;
    HCellRange original(HCell(2, 3), HCell(4, 5));
    original.setParent(&parent);

    const HCellRange copy(original);
    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_TRUE(copy == original);

    HCellRange assigned;
    assigned.setParent(&otherParent);
    assigned = original;
    EXPECT_EQ(assigned.parent(), &otherParent);
    EXPECT_EQ(assigned.beginCell(), HCell(2, 3));
    EXPECT_EQ(assigned.endCell(), HCell(4, 5));

    // A selection of ranges keeps its order.
    HCellRanges ranges;
    ranges << HCellRange(HCell(1, 1), HCell(1, 1)) << HCellRange(HCell(5, 5), HCell(6, 6));
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(ranges.at(1).endCell(), HCell(6, 6));
}
