#pragma once
// Tables of the output grid's lines for the expansion, kept compact: the
// grid of a large report has a line per output row.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "tabulex/engine/HAddressSlot.h"

class HDBCellExpander;

template <typename Line> class HLineTags {
public:
    struct Entry {
        Line *line;
        HDBCellExpander *expander;
    };

    // Walks the expanders of one line; *it is the expander.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = HDBCellExpander *;
        using difference_type = std::ptrdiff_t;
        using pointer = HDBCellExpander *const *;
        using reference = HDBCellExpander *const &;

        const_iterator() = default;
        explicit const_iterator(const Entry *at)
            : m_at(at)
        {
        }
        HDBCellExpander *const &operator*() const { return m_at->expander; }
        const_iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_at;
            return before;
        }
        bool operator==(const const_iterator &other) const { return m_at == other.m_at; }
        bool operator!=(const const_iterator &other) const { return m_at != other.m_at; }

    private:
        const Entry *m_at = nullptr;
    };

    // The expanders of one line, each once.
    class Range {
    public:
        Range() = default;
        Range(const_iterator first, const_iterator last, int count)
            : m_first(first)
            , m_last(last)
            , m_count(count)
        {
        }
        const_iterator begin() const { return m_first; }
        const_iterator end() const { return m_last; }
        int size() const { return m_count; }
        bool isEmpty() const { return m_count == 0; }
        bool contains(const HDBCellExpander *e) const
        {
            return std::find(m_first, m_last, e) != m_last;
        }

    private:
        const_iterator m_first, m_last;
        int m_count = 0;
    };

    // Tags e on line; a pair tagged again counts once.
    void add(Line *line, HDBCellExpander *e)
    {
        m_entries.push_back({ line, e });
        m_sorted = false;
    }

    // Groups the entries by line, each pair once. Lookups read the entries
    // as of the last call; the order of the expanders of a line is that of
    // their addresses.
    void finish()
    {
        if (m_sorted)
            return;
        const auto before = [](const Entry &a, const Entry &b) {
            const std::less<const void *> less;
            return a.line != b.line ? less(a.line, b.line) : less(a.expander, b.expander);
        };
        std::sort(m_entries.begin(), m_entries.end(), before);
        const auto same = [](const Entry &a, const Entry &b) {
            return a.line == b.line && a.expander == b.expander;
        };
        m_entries.erase(std::unique(m_entries.begin(), m_entries.end(), same), m_entries.end());
        m_lineCount = 0;
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            m_lineCount += i == 0 || m_entries[i].line != m_entries[i - 1].line;
        m_sorted = true;
    }

    // The expanders tagged on line; none before finish().
    Range expanders(const Line *line) const
    {
        if (!m_sorted || m_entries.empty())
            return Range();
        const std::less<const void *> less;
        const Entry *first = m_entries.data();
        const Entry *last = first + m_entries.size();
        const Entry *from = std::lower_bound(
            first, last, line, [&less](const Entry &a, const Line *l) { return less(a.line, l); });
        const Entry *to = from;
        while (to != last && to->line == line)
            ++to;
        return Range(const_iterator(from), const_iterator(to), int(to - from));
    }

    // Lines with a tag, as of the last finish().
    int lineCount() const { return m_sorted ? m_lineCount : 0; }
    bool isEmpty() const { return m_entries.empty(); }
    // Lets go of the entries and their room.
    void clear()
    {
        std::vector<Entry>().swap(m_entries);
        m_lineCount = 0;
        m_sorted = true;
    }

private:
    std::vector<Entry> m_entries;
    int m_lineCount = 0;
    bool m_sorted = true;
};

// The lines of the output grid by output index, as the last renumbering
// left them: the indexes run from 0 without a gap, so a plain array serves
// where a hash took some 40 bytes a line.
template <typename Line> class HLinesByIndex {
public:
    // The line of index i; null for an index the renumbering did not give.
    Line *value(int i) const
    {
        return i >= 0 && std::size_t(i) < m_lines.size() ? m_lines[std::size_t(i)] : nullptr;
    }
    // The entry of index i (0 and up), made null when new.
    Line *&operator[](int i)
    {
        if (std::size_t(i) >= m_lines.size())
            m_lines.resize(std::size_t(i) + 1, nullptr);
        return m_lines[std::size_t(i)];
    }
    void reserve(int n) { m_lines.reserve(std::size_t(std::max(n, 0))); }
    int size() const { return int(m_lines.size()); }

private:
    std::vector<Line *> m_lines;
};

// Line -> value (its output index, its place in the grid's list) for every
// line of the output grid. An open table of line and value pairs: a look-up
// reads one place in memory, where a hash of nodes read the bucket and then
// the node, and the expansion asks for a line's index many times per output
// cell. Lines are never taken out; a null line is never in the table.
template <typename Line, typename Value> class HLineTable {
    struct Slot {
        Line *line;
        Value value;
    };

public:
    class const_iterator {
    public:
        const_iterator() = default;
        explicit const_iterator(const Slot *at)
            : m_at(at)
        {
        }
        const Value &value() const { return m_at->value; }
        const Value &operator*() const { return m_at->value; }
        bool operator==(const const_iterator &other) const { return m_at == other.m_at; }
        bool operator!=(const const_iterator &other) const { return m_at != other.m_at; }

    private:
        const Slot *m_at = nullptr;
    };

    HLineTable() = default;
    HLineTable(const HLineTable &other) { *this = other; }
    HLineTable &operator=(const HLineTable &other)
    {
        if (this == &other)
            return *this;
        m_slots.reset(other.m_capacity ? new Slot[other.m_capacity]() : nullptr);
        std::copy(other.m_slots.get(), other.m_slots.get() + other.m_capacity, m_slots.get());
        m_capacity = other.m_capacity;
        m_size = other.m_size;
        return *this;
    }

    Value value(const Line *line, const Value &fallback = Value()) const
    {
        const Slot *s = find(line);
        return s ? s->value : fallback;
    }
    bool contains(const Line *line) const { return find(line) != nullptr; }
    const_iterator constFind(const Line *line) const { return const_iterator(find(line)); }
    const_iterator constEnd() const { return const_iterator(); }
    int size() const { return int(m_size); }
    bool isEmpty() const { return m_size == 0; }

    // The value of line, made a default one when new; line must not be null.
    Value &operator[](Line *line)
    {
        if (Slot *s = const_cast<Slot *>(find(line)))
            return s->value;
        if ((m_size + 1) * 2 > m_capacity)
            grow(std::max<std::size_t>(16, m_capacity * 2));
        Slot &s = m_slots[emptySlot(line)];
        s.line = line;
        s.value = Value();
        ++m_size;
        return s.value;
    }
    void insert(Line *line, const Value &v) { (*this)[line] = v; }
    // Room for n lines without growing.
    void reserve(int n)
    {
        std::size_t capacity = std::max<std::size_t>(m_capacity, 16);
        while (std::size_t(std::max(n, 0)) * 2 > capacity)
            capacity *= 2;
        if (capacity != m_capacity)
            grow(capacity);
    }
    void clear()
    {
        m_slots.reset();
        m_capacity = 0;
        m_size = 0;
    }

private:
    std::size_t home(const Line *line) const { return addressSlot(line, m_capacity - 1); }
    const Slot *find(const Line *line) const
    {
        if (!line || m_size == 0)
            return nullptr;
        // At most half full: the walk ends at an empty slot.
        for (std::size_t i = home(line);; i = (i + 1) & (m_capacity - 1)) {
            const Slot &s = m_slots[i];
            if (s.line == line)
                return &s;
            if (!s.line)
                return nullptr;
        }
    }
    std::size_t emptySlot(const Line *line) const
    {
        std::size_t i = home(line);
        while (m_slots[i].line)
            i = (i + 1) & (m_capacity - 1);
        return i;
    }
    void grow(std::size_t capacity)
    {
        std::unique_ptr<Slot[]> old = std::move(m_slots);
        const std::size_t oldCapacity = m_capacity;
        m_slots.reset(new Slot[capacity]());
        m_capacity = capacity;
        for (std::size_t i = 0; i < oldCapacity; ++i)
            if (old[i].line)
                m_slots[emptySlot(old[i].line)] = old[i];
    }

    std::unique_ptr<Slot[]> m_slots;
    std::size_t m_capacity = 0; // a power of two, or 0
    std::size_t m_size = 0;
};
