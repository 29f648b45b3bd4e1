/*
 * Builds ids from index parts, then compares and prints them. joined() writes a new id straight
 * into its inline words or into a block that the id then owns, while assign() serves copies. The
 * reading methods here go through count() and parts(), so inline and heap ids take the same path.
 * Comparisons work on the numbers and build texts only when a part is too wide.
 */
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
    // An index of 0 yields no digits here, so the padding alone writes its eight zeros; 42 gives
    // two digits and six zeros.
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
    // The old block goes before the copy, so parts must not point into this id's own storage.
    if (isOnHeap())
        delete[] heap();
    std::fill(m_words, m_words + Inline, Unused);
    if (count > Inline) {
        auto *block = new std::uint32_t[count];
        std::copy(parts, parts + count, block);
        setHeap(block, count);
    } else {
        std::copy(parts, parts + count, m_words);
    }
}

HExpanderId HExpanderId::joined(const HExpanderId &first, const HExpanderId *second, int n)
{
    const std::uint32_t firstCount = first.count();
    const std::uint32_t secondCount = second ? second->count() : 0;
    // Parts of 2 and 1 plus the new index make 4 and stay inline; one more needs a block.
    const std::uint32_t count = firstCount + secondCount + 1;
    HExpanderId id;
    std::uint32_t *out = count > Inline ? new std::uint32_t[count] : id.m_words;
    std::copy(first.parts(), first.parts() + firstCount, out);
    if (second)
        std::copy(second->parts(), second->parts() + secondCount, out + firstCount);
    out[count - 1] = n > 0 ? std::uint32_t(n) : 0u;
    if (count > Inline)
        id.setHeap(out, count); // handed over
    return id;
}

bool HExpanderId::isChained() const
{
    const std::uint32_t n = count();
    return n > 1 || (n == 1 && parts()[0] >= WidePart);
}

QString HExpanderId::text() const
{
    const std::uint32_t n = count();
    const std::uint32_t *p = parts();
    QString out;
    out.reserve(int(n) * PartWidth);
    for (std::uint32_t i = 0; i < n; ++i)
        appendPart(out, p[i]);
    return out;
}

bool operator==(const HExpanderId &a, const HExpanderId &b)
{
    const std::uint32_t *pa = a.parts();
    const std::uint32_t *pb = b.parts();
    const std::uint32_t na = a.count();
    const std::uint32_t nb = b.count();
    // Different parts can give one text once a part is wide: {10000000, 100000000} and {100000001,
    // 0} both read 10000000100000000.
    if (hasWidePart(pa, na) || hasWidePart(pb, nb))
        return a.text() == b.text();
    return std::equal(pa, pa + na, pb, pb + nb);
}

bool operator<(const HExpanderId &a, const HExpanderId &b)
{
    const std::uint32_t *pa = a.parts();
    const std::uint32_t *pb = b.parts();
    const std::uint32_t na = a.count();
    const std::uint32_t nb = b.count();
    // Parts of eight digits order as their numbers; a wider one shifts the
    // texts' digits against each other, so those compare as texts.
    if (hasWidePart(pa, na) || hasWidePart(pb, nb))
        return a.text() < b.text();
    return std::lexicographical_compare(pa, pa + na, pb, pb + nb);
}
