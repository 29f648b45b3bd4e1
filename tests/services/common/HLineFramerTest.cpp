#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include "services/common/HLineFramer.h"
#include "services/common/HServiceSocket.h"

namespace {

// Appends the reads in order; the lines taken after the last one.
QList<QByteArray> takeAll(HLineFramer &framer)
{
    QList<QByteArray> lines;
    QByteArray line;
    while (framer.takeLine(line))
        lines << line;
    return lines;
}

// Bytes as a mission text looks: Base64, no line end, a pattern that shows
// a shifted or lost piece.
QByteArray missionLike(int size)
{
    QByteArray raw;
    raw.reserve(size);
    for (int i = 0; raw.size() < size; ++i)
        raw += QByteArray::number(i) + ',';
    return raw.toBase64().left(size);
}

} // namespace

// A mission of 1 MB followed by a word, cut at the positions of each row:
// the mission comes out whole, once, and only after its line end arrived.
TEST(HLineFramerTest, MissionSplitAnywhereComesOutWholeOnce)
{
    const int n = 1024 * 1024;
    const QByteArray mission = missionLike(n);
    const QByteArray stream = mission + "\nreadyclose\n";
    const struct {
        const char *name;
        QVector<int> cuts; // offsets in stream where a read ends
    } cases[] = {
        {"one read", {}},
        {"first byte alone", {1}},
        {"line end alone", {n, n + 1}},
        {"line end opens the next read", {n}},
        {"line end closes a read", {n + 1}},
        {"three writes", {n / 3, 2 * n / 3}},
        {"inside the word", {n + 4}},
        {"every 64 KiB", {65536, 131072, 196608, 262144, 327680, 393216, 458752, 524288,
                          589824, 655360, 720896, 786432, 851968, 917504, 983040, 1048576}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HLineFramer framer(HServiceSocket::WorkerLineLimit);
        QList<QByteArray> lines;
        int from = 0;
        QVector<int> ends = c.cuts;
        ends << stream.size();
        for (int end : ends) {
            ASSERT_TRUE(framer.append(stream.mid(from, end - from)));
            // Nothing comes out before the mission's line end is in.
            if (end <= n) {
                EXPECT_FALSE(framer.hasLine());
            }
            from = end;
            lines << takeAll(framer);
        }
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[0] == mission);
        EXPECT_EQ(lines[1], QByteArray("readyclose"));
        EXPECT_EQ(framer.pendingBytes(), 0);
    }
}

TEST(HLineFramerTest, ReadsHoldingSeveralLinesOrParts)
{
    const struct {
        const char *name;
        QList<QByteArray> reads;
        QList<QByteArray> lines;
        int pending;
    } cases[] = {
        {"two lines in one read", {"newsocket\nQUJD\n"}, {"newsocket", "QUJD"}, 0},
        {"word and unfinished mission", {"allowclose\nQU"}, {"allowclose"}, 2},
        {"line end in the next read", {"newsocket", "\n"}, {"newsocket"}, 0},
        {"empty lines are lines", {"\n\n"}, {"", ""}, 0},
        {"empty read changes nothing", {"a", "", "b\n"}, {"ab"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HLineFramer framer(HServiceSocket::ManagerLineLimit);
        for (const QByteArray &read : c.reads)
            ASSERT_TRUE(framer.append(read));
        EXPECT_EQ(takeAll(framer), c.lines);
        EXPECT_EQ(framer.pendingBytes(), c.pending);
    }
}

// Limit 8. A line passing it breaks the framer as soon as it is seen to be
// too long, line end or not; lines finished before it can still be taken,
// nothing after it.
TEST(HLineFramerTest, OverLongLine)
{
    const struct {
        const char *name;
        QList<QByteArray> reads;
        QList<bool> accepted; // append's result per read
        QList<QByteArray> lines;
    } cases[] = {
        {"exactly the limit", {"12345678\n"}, {true}, {"12345678"}},
        {"one byte more", {"123456789\n"}, {false}, {}},
        {"too long before its end", {"12345", "6789"}, {true, false}, {}},
        {"earlier lines stay", {"ab\ncd\n123456789"}, {false}, {"ab", "cd"}},
        {"later bytes ignored", {"123456789", "\nok\n"}, {false, false}, {}},
        {"limit counts per line", {"1234\n5678\n", "1234", "5678\n"}, {true, true, true},
         {"1234", "5678", "12345678"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HLineFramer framer(8);
        QList<bool> accepted;
        for (const QByteArray &read : c.reads)
            accepted << framer.append(read);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(framer.isOverLong(), !c.accepted.last());
        EXPECT_EQ(takeAll(framer), c.lines);
    }
}

// Lines taken between reads of uneven sizes, so the buffer is compacted at
// many different fill levels: every line comes out unchanged, in order.
TEST(HLineFramerTest, TakingBetweenReadsKeepsEveryLine)
{
    QList<QByteArray> sent;
    QByteArray stream;
    for (int i = 0; i < 300; ++i) {
        const QByteArray line = missionLike((i * 37) % 500);
        sent << line;
        stream += line + '\n';
    }
    HLineFramer framer(1000);
    QList<QByteArray> received;
    QByteArray line;
    for (int from = 0, step = 1; from < stream.size(); from += step, step = step % 97 + 13) {
        ASSERT_TRUE(framer.append(stream.mid(from, step)));
        // Leave some lines waiting over several reads.
        if (step % 2 && framer.takeLine(line))
            received << line;
    }
    received << takeAll(framer);
    EXPECT_EQ(received, sent);
}
