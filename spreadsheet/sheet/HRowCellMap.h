#pragma once
// The records of one sheet row, sorted by column, 12 bytes a cell instead of
// a tree node: one heap block holds the columns (ascending) and then the
// records at the same positions, so a search reads only the packed columns.
// It reads like the ordered map it replaces (key(), value(), lowerBound,
// find, insert, erase), so a walk visits the columns in ascending order.
//
// Iterators hold the row and a position, not an address: inserting into the
// row during a walk cannot leave one dangling, though the positions after the
// insertion then name the next cell along. erase returns the cell that
// followed the erased one. The records are not owned: the sheet deletes them.
#include <QList>

#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

class HCellData;

class HRowCellMap
{
    template<bool Const>
    class Iterator
    {
        using Row = typename std::conditional<Const, const HRowCellMap, HRowCellMap>::type;
        using Ref = typename std::conditional<Const, HCellData *const &, HCellData *&>::type;

    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = HCellData *;
        using difference_type = std::ptrdiff_t;
        using pointer = typename std::conditional<Const, HCellData *const *, HCellData **>::type;
        using reference = Ref;

        Iterator() = default;
        Iterator(Row *row, int pos)
            : m_row(row)
            , m_pos(pos)
        {
        }
        // A mutable iterator converts to a constant one, as with the map.
        template<bool C = Const, typename = typename std::enable_if<C>::type>
        Iterator(const Iterator<false> &other)
            : m_row(other.m_row)
            , m_pos(other.m_pos)
        {
        }

        int key() const { return m_row->columns()[m_pos]; }
        Ref value() const { return m_row->records()[m_pos]; }
        Ref operator*() const { return value(); }
        Iterator &operator++()
        {
            ++m_pos;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++m_pos;
            return old;
        }
        Iterator &operator--()
        {
            --m_pos;
            return *this;
        }
        Iterator operator--(int)
        {
            Iterator old = *this;
            --m_pos;
            return old;
        }
        template<bool C>
        bool operator==(const Iterator<C> &o) const
        {
            return m_pos == o.m_pos && m_row == o.m_row;
        }
        template<bool C>
        bool operator!=(const Iterator<C> &o) const
        {
            return !(*this == o);
        }

    private:
        friend class HRowCellMap;
        template<bool>
        friend class Iterator;
        Row *m_row = nullptr;
        int m_pos = 0;
    };

public:
    using key_type = int;
    using mapped_type = HCellData *;
    using size_type = int;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    HRowCellMap() = default;
    HRowCellMap(const HRowCellMap &other);
    HRowCellMap(HRowCellMap &&other) noexcept;
    HRowCellMap &operator=(const HRowCellMap &other);
    HRowCellMap &operator=(HRowCellMap &&other) noexcept;
    ~HRowCellMap();

    int size() const { return m_size; }
    int count() const { return size(); }
    bool isEmpty() const { return m_size == 0; }
    bool empty() const { return m_size == 0; }
    // Drops the entries and their memory; the records stay with the caller.
    void clear();
    // Gives back the room kept for cells not yet added.
    void squeeze();

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, size()); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    // First cell at column or after it.
    iterator lowerBound(int column) { return iterator(this, lowerIndex(column)); }
    const_iterator lowerBound(int column) const { return const_iterator(this, lowerIndex(column)); }
    // First cell after column.
    iterator upperBound(int column) { return iterator(this, upperIndex(column)); }
    const_iterator upperBound(int column) const { return const_iterator(this, upperIndex(column)); }
    iterator find(int column) { return iterator(this, findIndex(column)); }
    const_iterator find(int column) const { return const_iterator(this, findIndex(column)); }
    const_iterator constFind(int column) const { return find(column); }
    bool contains(int column) const { return findIndex(column) != size(); }
    // The record at column, or fallback when the cell has none.
    HCellData *value(int column, HCellData *fallback = nullptr) const;

    // As the map: an existing cell gets the new record (the old one stays
    // with the caller). Appending behind the last column is the cheap case.
    iterator insert(int column, HCellData *record);
    iterator erase(iterator it);
    // Removes [first, last) in one move of the tail; returns the cell that
    // followed.
    iterator erase(iterator first, iterator last);
    // Number of entries removed (0 or 1).
    int remove(int column);
    // The record removed from column, or null.
    HCellData *take(int column);

    // The row must not be empty.
    int firstKey() const { return columns()[0]; }
    int lastKey() const { return columns()[m_size - 1]; }
    HCellData *first() const { return records()[0]; }
    HCellData *last() const { return records()[m_size - 1]; }
    QList<int> keys() const;
    QList<HCellData *> values() const;

    // Adds delta to every column from `from` on, keeping the order; where a
    // shifted column meets a cell that stays, the shifted record takes the
    // cell, as inserting into the map would (the other stays with the caller).
    void shiftKeys(int from, int delta);

    bool operator==(const HRowCellMap &other) const;
    bool operator!=(const HRowCellMap &other) const { return !(*this == other); }

private:
    // The records start at the first 8-byte boundary after the columns.
    static size_t recordsOffset(int capacity)
    {
        return (size_t(capacity) * sizeof(int) + alignof(HCellData *) - 1)
            & ~(alignof(HCellData *) - 1);
    }
    int *columns() const { return static_cast<int *>(m_block); }
    HCellData **records() const
    {
        return reinterpret_cast<HCellData **>(static_cast<char *>(m_block)
                                              + recordsOffset(m_capacity));
    }

    int lowerIndex(int column) const;
    int upperIndex(int column) const;
    int findIndex(int column) const;
    // Moves the cells into a block with room for `capacity` (at least size()).
    void reallocate(int capacity);
    // Room for one more cell, growing by half rather than doubling: rows are
    // many and mostly short, so the unused tail is what would cost.
    void reserveOneMore();
    // Removes the cells at [first, last).
    void removeRange(int first, int last);

    void *m_block = nullptr; // malloc'd; null while the capacity is 0
    int m_size = 0;
    int m_capacity = 0;
};

// The row objects of one sheet, side by side in blocks of BlockSize, where a
// heap block apiece would cost twice their 16 bytes (the allocator's smallest
// block is 32). A destroyed row's place goes to the next one created; the
// blocks are freed when the last row goes (a cleared sheet keeps nothing) and
// with the store. Rows must be destroyed through the store that made them and
// before it goes.
class HRowCellMapStore
{
public:
    HRowCellMapStore() = default;
    HRowCellMapStore(const HRowCellMapStore &) = delete;
    HRowCellMapStore &operator=(const HRowCellMapStore &) = delete;

    // A new empty row.
    HRowCellMap *create();
    // Destroys a row made by create (null is allowed).
    void destroy(HRowCellMap *row);

private:
    union Slot
    {
        Slot *next; // while free
        alignas(HRowCellMap) unsigned char bytes[sizeof(HRowCellMap)];
    };
    // 4 KB blocks for rows of 16 bytes.
    static constexpr int BlockSize = 256;

    std::vector<std::unique_ptr<Slot[]>> m_blocks;
    Slot *m_free = nullptr; // chain of destroyed rows' places
    int m_usedInLast = BlockSize; // places of the last block handed out
    int m_live = 0;
};
