#pragma once
// The left or top id of an expander: the index parts of its parents' ids,
// then its own index. As text each part is the index zero-padded to eight
// digits (more when the index is longer), and ids order as those texts do.
// The parts are kept as numbers, up to three of them inline: a report makes
// an expander per output cell, and two id texts each took a heap block of
// about 60 bytes.
#include <QString>

#include <cstdint>
#include <cstring>
#include <utility>

class HExpanderId
{
public:
    HExpanderId() = default;
    HExpanderId(const HExpanderId &other) { assign(other.parts(), other.m_count); }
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
        if (m_count > Inline)
            delete[] heap();
    }

    // first's parts, then second's (when given), then the part of index n
    // (0 and below give 0).
    static HExpanderId joined(const HExpanderId &first, const HExpanderId *second, int n);

    bool isEmpty() const { return m_count == 0; }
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
        std::swap(m_count, other.m_count);
    }

private:
    static constexpr std::uint32_t Inline = 3;
    // Up to Inline parts in m_words, more in a heap block whose address
    // m_words holds (copied in and out: the words are not aligned for it).
    std::uint32_t *heap() const
    {
        std::uint32_t *p;
        std::memcpy(&p, m_words, sizeof p);
        return p;
    }
    void setHeap(std::uint32_t *p) { std::memcpy(m_words, &p, sizeof p); }
    const std::uint32_t *parts() const { return m_count > Inline ? heap() : m_words; }
    void assign(const std::uint32_t *parts, std::uint32_t count);

    std::uint32_t m_words[Inline] = {};
    std::uint32_t m_count = 0;
};
