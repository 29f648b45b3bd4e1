#pragma once
// Splits the byte stream of one local connection into lines ended by "\n".
// Reads may split a line anywhere or carry several lines; each byte is
// scanned once, when it is appended, so a long line that arrives in many
// reads costs time linear in its length. A line whose bytes (without the
// "\n") pass the limit breaks the framer at once, before its end arrives:
// the caller drops the connection. Lines completed before the over-long one
// can still be taken; bytes appended after it are ignored.
// One framer per connection, used from that connection's thread.
#include <QByteArray>

#include <deque>

class HLineFramer
{
public:
    // maxLineBytes: the longest line accepted, without its "\n" (at least 1).
    explicit HLineFramer(qsizetype maxLineBytes);

    // Appends bytes just read. False when a line passes the limit, with
    // these bytes or earlier ones; the framer then stays over-long.
    [[nodiscard]] bool append(const QByteArray &bytes);

    // True when at least one complete line is waiting.
    bool hasLine() const { return !m_ends.empty(); }

    // Moves the oldest complete line, without its "\n", into line. False,
    // with line left alone, when no line is complete. An empty line (a
    // lone "\n") is a line.
    bool takeLine(QByteArray &line);

    bool isOverLong() const { return m_overLong; }
    qsizetype lineLimit() const { return m_limit; }

    // Bytes held of the line not finished yet.
    qsizetype pendingBytes() const { return m_buffer.size() - m_lineStart; }

private:
    qsizetype m_limit;
    // Bytes not taken yet: from m_taken on, complete lines, then the
    // unfinished one from m_lineStart. Compacted when the taken front is at
    // least half of it, so appending and taking stay linear overall.
    QByteArray m_buffer;
    qsizetype m_taken = 0;
    qsizetype m_lineStart = 0;
    std::deque<qsizetype> m_ends; // offsets in m_buffer of "\n" not taken, ascending
    bool m_overLong = false;
};
