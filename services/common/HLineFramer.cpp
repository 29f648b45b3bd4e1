#include "services/common/HLineFramer.h"

#include <algorithm>
#include <cstring>

HLineFramer::HLineFramer(qsizetype maxLineBytes)
    : m_limit(std::max<qsizetype>(1, maxLineBytes))
{
}

bool HLineFramer::append(const QByteArray &bytes)
{
    if (m_overLong)
        return false;
    if (bytes.isEmpty())
        return true;

    const qsizetype from = m_buffer.size();
    m_buffer.append(bytes);

    // Scan only the new bytes; the unfinished line's start carries over.
    const char *data = m_buffer.constData();
    const qsizetype end = m_buffer.size();
    qsizetype pos = from;
    while (pos < end) {
        const void *hit = std::memchr(data + pos, '\n', size_t(end - pos));
        if (!hit)
            break;
        const qsizetype newline = static_cast<const char *>(hit) - data;
        if (newline - m_lineStart > m_limit) {
            m_overLong = true;
            break;
        }
        m_ends.push_back(newline);
        m_lineStart = newline + 1;
        pos = newline + 1;
    }
    // An unfinished line already past the limit is refused now, not when
    // its end arrives: memory stays bounded by the limit and one read.
    if (!m_overLong && end - m_lineStart > m_limit)
        m_overLong = true;

    if (m_overLong) {
        // Keep the complete lines before the over-long one, nothing after.
        m_buffer.truncate(m_lineStart);
        return false;
    }
    return true;
}

bool HLineFramer::takeLine(QByteArray &line)
{
    if (m_ends.empty())
        return false;
    const qsizetype newline = m_ends.front();
    m_ends.pop_front();
    line = m_buffer.mid(m_taken, newline - m_taken);
    m_taken = newline + 1;

    // Compact once the taken front is at least half of the buffer, so each
    // byte is moved a bounded number of times.
    if (m_taken == m_buffer.size()) {
        m_buffer.clear();
        m_lineStart = 0;
        m_taken = 0;
    } else if (m_taken >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_taken);
        m_lineStart -= m_taken;
        for (qsizetype &e : m_ends)
            e -= m_taken;
        m_taken = 0;
    }
    return true;
}
