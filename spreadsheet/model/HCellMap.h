#pragma once
// A map keyed by cell for the per-cell side tables of generated sheets: one
// array of (cell, value) entries sorted in cell order (row, then column),
// 8 bytes a key beside the value instead of a tree node per cell. It reads
// like the QMap it replaces (key(), value(), constFind, lowerBound, insert
// replacing the value of an equal key) and walks the cells in the same order.
// Copies share the array until either side changes it (Qt's implicit sharing).
//
// An insert after the last key appends; any other insert moves the entries
// behind it. A table filled out of cell order (or read from a file that may
// list its cells in any order) collects its entries first and hands them to
// insertMany(), which sorts them once.
#include <QVector>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "spreadsheet/model/HCell.h"

template<typename T>
class HCellMap
{
public:
    struct Entry
    {
        HCell key;
        T value;
        bool operator==(const Entry &other) const
        {
            return key == other.key && value == other.value;
        }
    };
    using Entries = QVector<Entry>;

    // Walks the entries in cell order; *it is the value, as with QMap.
    // Valid until the map changes.
    class const_iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T *;
        using reference = const T &;

        const_iterator() = default;
        explicit const_iterator(const Entry *entry)
            : m_entry(entry)
        {
        }
        const HCell &key() const { return m_entry->key; }
        const T &value() const { return m_entry->value; }
        const T &operator*() const { return m_entry->value; }
        const T *operator->() const { return &m_entry->value; }
        const_iterator &operator++()
        {
            ++m_entry;
            return *this;
        }
        const_iterator &operator--()
        {
            --m_entry;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_entry == other.m_entry; }
        bool operator!=(const const_iterator &other) const { return m_entry != other.m_entry; }

    private:
        const Entry *m_entry = nullptr;
    };

    HCellMap() = default;
    // Entries in any order; of equal keys the later one wins, as with QMap.
    HCellMap(std::initializer_list<Entry> entries) { insertMany(Entries(entries)); }

    int size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    // Room for n entries, for a map filled in key order by insert().
    void reserve(int n) { m_entries.reserve(n); }
    void swap(HCellMap &other) noexcept { m_entries.swap(other.m_entries); }

    const_iterator cbegin() const { return const_iterator(m_entries.constData()); }
    const_iterator cend() const { return const_iterator(m_entries.constData() + size()); }
    const_iterator constBegin() const { return cbegin(); }
    const_iterator constEnd() const { return cend(); }

    // The first entry whose key is not before key; cend() when none.
    const_iterator lowerBound(const HCell &key) const
    {
        return const_iterator(std::lower_bound(m_entries.constData(),
                                               m_entries.constData() + size(), key, keyBefore));
    }
    // cend() for a cell without an entry.
    const_iterator constFind(const HCell &key) const
    {
        const const_iterator it = lowerBound(key);
        return it != cend() && it.key() == key ? it : cend();
    }
    bool contains(const HCell &key) const { return constFind(key) != cend(); }
    // fallback for a cell without an entry.
    T value(const HCell &key, const T &fallback = T()) const
    {
        const const_iterator it = constFind(key);
        return it != cend() ? it.value() : fallback;
    }

    // Replaces the value of an equal key. Amortised constant time when key
    // comes after every key of the map, linear in the entries behind it else.
    void insert(const HCell &key, const T &value)
    {
        if (m_entries.isEmpty() || m_entries.constLast().key < key) {
            m_entries.append(Entry { key, value });
            return;
        }
        const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key, keyBefore);
        if (it->key == key)
            it->value = value;
        else
            m_entries.insert(it, Entry { key, value });
    }
    // QMap's form with a position hint; insert() tries the end first anyway,
    // the only place its callers hint at.
    void insert(const_iterator, const HCell &key, const T &value) { insert(key, value); }

    // The same map as insert() of each entry in turn, in one sort: the
    // entries may come in any order, and of equal keys the later one wins.
    void insertMany(Entries entries)
    {
        if (entries.isEmpty())
            return;
        if (!m_entries.isEmpty()) {
            // The map's own entries go first, so that the new ones replace them.
            Entries all;
            all.reserve(m_entries.size() + entries.size());
            all += m_entries;
            all += entries;
            entries.swap(all);
        }
        const auto before = [](const Entry &a, const Entry &b) { return a.key < b.key; };
        const auto first = entries.begin();
        const auto end = entries.end();
        // Equal keys must stay in the order they were given. A generated
        // sheet's cells come as a few short runs in key order (the cells made
        // first) and one long one: merging the runs keeps that order and
        // needs no more room than the short runs take. Otherwise a stable
        // sort takes a buffer of half the entries; keys that are each once
        // sort in place.
        if (!mergeFewRuns(first, end, before)) {
            if (keysOnce(entries))
                std::sort(first, end, before);
            else
                std::stable_sort(first, end, before);
        }
        // The last of each run of equal keys takes the run's place.
        auto out = first;
        for (auto in = first; in != end; ++in) {
            if (out != first && !(std::prev(out)->key < in->key)) {
                std::prev(out)->value = std::move(in->value);
                continue;
            }
            if (out != in)
                *out = std::move(*in);
            ++out;
        }
        entries.erase(out, end);
        m_entries.swap(entries);
    }

    bool operator==(const HCellMap &other) const { return m_entries == other.m_entries; }
    bool operator!=(const HCellMap &other) const { return !(*this == other); }

private:
    static bool keyBefore(const Entry &entry, const HCell &key) { return entry.key < key; }

    // Puts [first, end) in order when it is a few runs in order (each keeps
    // the order of its equal keys) beside one that holds nearly all entries;
    // false, with nothing moved, for any other order. Adjacent runs merge
    // shortest pair first, so no merge needs a buffer larger than the
    // entries outside the longest run: an eighth of them at most.
    template<typename It, typename Before>
    static bool mergeFewRuns(It first, It end, Before before)
    {
        constexpr int MaxRuns = 32;
        std::vector<std::ptrdiff_t> starts { 0 };
        for (It at = first + 1; at < end; ++at) {
            if (before(*at, *(at - 1))) {
                if (int(starts.size()) == MaxRuns)
                    return false;
                starts.push_back(at - first);
            }
        }
        const std::ptrdiff_t count = end - first;
        starts.push_back(count);
        std::ptrdiff_t longest = 0;
        for (std::size_t i = 1; i < starts.size(); ++i)
            longest = std::max(longest, starts[i] - starts[i - 1]);
        if (count - longest > count / 8)
            return false;
        // starts: the first entry of each run, then the end.
        while (starts.size() > 2) {
            std::size_t pair = 0; // merges runs pair and pair + 1
            for (std::size_t i = 1; i + 2 < starts.size(); ++i) {
                if (starts[i + 2] - starts[i] < starts[pair + 2] - starts[pair])
                    pair = i;
            }
            std::inplace_merge(first + starts[pair], first + starts[pair + 1],
                               first + starts[pair + 2], before);
            starts.erase(starts.begin() + std::ptrdiff_t(pair) + 1);
        }
        return true;
    }

    // Whether no key comes twice, told by a bit per cell of the keys'
    // bounding box; false (not known) when that box would take more than two
    // bytes per entry.
    static bool keysOnce(const Entries &entries)
    {
        int left = entries.constFirst().key.x(), right = left;
        int top = entries.constFirst().key.y(), bottom = top;
        for (const Entry &e : entries) {
            left = std::min(left, e.key.x());
            right = std::max(right, e.key.x());
            top = std::min(top, e.key.y());
            bottom = std::max(bottom, e.key.y());
        }
        const std::size_t width = std::size_t(std::int64_t(right) - left + 1);
        const std::size_t height = std::size_t(std::int64_t(bottom) - top + 1);
        const std::size_t limit = std::size_t(entries.size()) * 16;
        if (width > limit || height > limit / width)
            return false;
        std::vector<std::uint64_t> seen((width * height + 63) / 64);
        for (const Entry &e : entries) {
            const std::size_t bit = std::size_t(std::int64_t(e.key.y()) - top) * width
                + std::size_t(std::int64_t(e.key.x()) - left);
            std::uint64_t &word = seen[bit / 64];
            const std::uint64_t mask = std::uint64_t(1) << (bit % 64);
            if (word & mask)
                return false;
            word |= mask;
        }
        return true;
    }

    Entries m_entries; // ascending keys, each once
};
