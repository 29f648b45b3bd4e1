#include "tabulex/engine/HExpanderId.h"

#include <algorithm>

namespace {

// Width of one part as text; a longer text has been chained.
constexpr int PartWidth = 8;
// The first index whose text is wider than a part.
constexpr std::uint32_t WidePart = 100000000;

void appendPart(QString &text, std::uint32_t n)
{
    char digits[16];
    int count = 0;
    for (std::uint32_t v = n; v != 0; v /= 10)
        digits[count++] = char('0' + v % 10);
    for (int pad = count; pad < PartWidth; ++pad)
        text += QLatin1Char('0');
    while (count > 0)
        text += QLatin1Char(digits[--count]);
}

bool hasWidePart(const std::uint32_t *parts, std::uint32_t count)
{
    return std::any_of(parts, parts + count, [](std::uint32_t p) { return p >= WidePart; });
}

} // namespace

void HExpanderId::assign(const std::uint32_t *parts, std::uint32_t count)
{
    if (m_count > Inline)
        delete[] heap();
    m_count = 0;
    if (count > Inline) {
        auto *block = new std::uint32_t[count];
        std::copy(parts, parts + count, block);
        setHeap(block);
    } else {
        std::copy(parts, parts + count, m_words);
    }
    m_count = count;
}

HExpanderId HExpanderId::joined(const HExpanderId &first, const HExpanderId *second, int n)
{
    const std::uint32_t secondCount = second ? second->m_count : 0;
    const std::uint32_t count = first.m_count + secondCount + 1;
    std::uint32_t local[Inline];
    std::uint32_t *out = count > Inline ? new std::uint32_t[count] : local;
    std::copy(first.parts(), first.parts() + first.m_count, out);
    if (second)
        std::copy(second->parts(), second->parts() + secondCount, out + first.m_count);
    out[count - 1] = n > 0 ? std::uint32_t(n) : 0u;
    HExpanderId id;
    if (count > Inline)
        id.setHeap(out); // handed over
    else
        std::copy(local, local + count, id.m_words);
    id.m_count = count;
    return id;
}

bool HExpanderId::isChained() const
{
    return m_count > 1 || (m_count == 1 && parts()[0] >= WidePart);
}

QString HExpanderId::text() const
{
    QString out;
    out.reserve(int(m_count) * PartWidth);
    for (std::uint32_t i = 0; i < m_count; ++i)
        appendPart(out, parts()[i]);
    return out;
}

bool operator==(const HExpanderId &a, const HExpanderId &b)
{
    const std::uint32_t *pa = a.parts();
    const std::uint32_t *pb = b.parts();
    if (hasWidePart(pa, a.m_count) || hasWidePart(pb, b.m_count))
        return a.text() == b.text();
    return std::equal(pa, pa + a.m_count, pb, pb + b.m_count);
}

bool operator<(const HExpanderId &a, const HExpanderId &b)
{
    const std::uint32_t *pa = a.parts();
    const std::uint32_t *pb = b.parts();
    // Parts of eight digits order as their numbers; a wider one shifts the
    // texts' digits against each other, so those compare as texts.
    if (hasWidePart(pa, a.m_count) || hasWidePart(pb, b.m_count))
        return a.text() < b.text();
    return std::lexicographical_compare(pa, pa + a.m_count, pb, pb + b.m_count);
}
