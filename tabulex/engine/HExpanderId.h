#pragma once
// The left or top id of an expander: the index parts of its parents' ids,
// then its own index. As text each part is the index zero-padded to eight
// digits (more when the index is longer), and ids order as those texts do.
// The parts are kept as numbers, up to four of them inline in 16 bytes: a
// report makes an expander per output cell, and two id texts each took a heap
// block of about 60 bytes.
#include <QString>

#include <cstdint>
#include <cstring>
#include <utility>

class HExpanderId
{
public:
    HExpanderId() = default;
    HExpanderId(const HExpanderId &other) { assign(other.parts(), other.count()); }
    HExpanderId &operator=(const HExpanderId &other)
    {
        if (this != &other) {
            HExpanderId copy(other);
            swap(copy);
        }
        return *this;
    }
    HExpanderId(HExpanderId &&other) noexcept { swap(other); }
    HExpanderId &operator=(HExpanderId &&other) noexcept
    {
        swap(other);
        return *this;
    }
    ~HExpanderId()
    {
        if (isOnHeap())
            delete[] heap();
    }

    // first's parts, then second's (when given), then the part of index n
    // (0 and below give 0).
    static HExpanderId joined(const HExpanderId &first, const HExpanderId *second, int n);

    bool isEmpty() const { return !isOnHeap() && m_words[0] == Unused; }
    // More than one part, or a part wider than eight digits: the text is
    // longer than one part.
    bool isChained() const;
    // The id as text: every part zero-padded to eight digits.
    QString text() const;

    // Equal texts.
    friend bool operator==(const HExpanderId &a, const HExpanderId &b);
    friend bool operator!=(const HExpanderId &a, const HExpanderId &b) { return !(a == b); }
    // The order of the texts.
    friend bool operator<(const HExpanderId &a, const HExpanderId &b);

    void swap(HExpanderId &other) noexcept
    {
        std::swap(m_words, other.m_words);
    }

private:
    // A part is an index, below 2^31, so the words above are free as marks.
    // Up to Inline parts stand in m_words, the words after the last one
    // Unused. More parts go to a heap block: its address in the first two
    // words (copied in and out: the words are not aligned for it), the count
    // in the third, HeapMark in the last.
    static constexpr std::uint32_t Inline = 4;
    static constexpr std::uint32_t Unused = 0xFFFFFFFFu;
    static constexpr std::uint32_t HeapMark = 0xFFFFFFFEu;
    bool isOnHeap() const { return m_words[Inline - 1] == HeapMark; }
    std::uint32_t *heap() const
    {
        std::uint32_t *p;
        std::memcpy(&p, m_words, sizeof p);
        return p;
    }
    void setHeap(std::uint32_t *p, std::uint32_t count)
    {
        std::memcpy(m_words, &p, sizeof p);
        m_words[Inline - 2] = count;
        m_words[Inline - 1] = HeapMark;
    }
    std::uint32_t count() const
    {
        if (isOnHeap())
            return m_words[Inline - 2];
        std::uint32_t n = 0;
        while (n < Inline && m_words[n] != Unused)
            ++n;
        return n;
    }
    const std::uint32_t *parts() const { return isOnHeap() ? heap() : m_words; }
    void assign(const std::uint32_t *parts, std::uint32_t count);

    std::uint32_t m_words[Inline] = { Unused, Unused, Unused, Unused };
};
static_assert(sizeof(HExpanderId) == 16, "an expander keeps two ids");
