/*
 * Keeps a row's cells as two parallel arrays, columns and records, in a single malloc'd block.
 * Lookups search the sorted columns and use the index found for the record; insertions and
 * removals slide both arrays in step, so equal positions must belong together at all times.
 * Because the records' offset depends on the capacity, reallocate moves them whenever the block
 * changes size. The store below hands out the row objects themselves from larger blocks and reuses
 * the places of destroyed ones.
 */
#include "spreadsheet/sheet/HRowCellMap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// ---- Block ----

HRowCellMap::HRowCellMap(const HRowCellMap &other)
{
    *this = other;
}

HRowCellMap::HRowCellMap(HRowCellMap &&other) noexcept
    : m_block(other.m_block)
    , m_size(other.m_size)
    , m_capacity(other.m_capacity)
{
    // The source becomes a valid empty row, so its destructor frees nothing and it can be filled
    // again.
    other.m_block = nullptr;
    other.m_size = other.m_capacity = 0;
}

HRowCellMap &HRowCellMap::operator=(const HRowCellMap &other)
{
    if (this == &other)
        return *this;
    // Emptied first, so that reallocate does not carry over cells about to be overwritten. If it
    // throws, the row is left empty with its old block.
    m_size = 0;
    if (m_capacity < other.m_size)
        reallocate(other.m_size);
    // Two copies are needed because the capacities, and with them the records' offsets, may
    // differ. Only pointers are copied: both rows then name the same records.
    if (other.m_size > 0) {
        std::memcpy(columns(), other.columns(), size_t(other.m_size) * sizeof(int));
        std::memcpy(records(), other.records(), size_t(other.m_size) * sizeof(HCellData *));
    }
    m_size = other.m_size;
    return *this;
}

HRowCellMap &HRowCellMap::operator=(HRowCellMap &&other) noexcept
{
    // Without this test a self-move would free the block and then keep pointing to it.
    if (this != &other) {
        std::free(m_block);
        m_block = other.m_block;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_block = nullptr;
        other.m_size = other.m_capacity = 0;
    }
    return *this;
}

HRowCellMap::~HRowCellMap()
{
    std::free(m_block);
}

void HRowCellMap::clear()
{
    std::free(m_block);
    m_block = nullptr;
    m_size = m_capacity = 0;
}

void HRowCellMap::reallocate(int capacity)
{
    if (capacity == 0) {
        clear();
        return;
    }
    const size_t bytes = size_t(m_size) * sizeof(HCellData *);
    // With 8-byte pointers, shrinking from 6 to 3 moves the records from offset 24 to 16 (12 bytes
    // of columns, rounded up). This has to happen before realloc, which cuts off the end where
    // they lay.
    const size_t from = recordsOffset(m_capacity);
    const size_t to = recordsOffset(capacity);
    if (capacity < m_capacity) {
        // Shrinking: records move down first, then glibc cuts the block in
        // place. (Growing through realloc instead extends blocks into their
        // freed neighbours and leaves the heap slow for the next fill.)
        char *old = static_cast<char *>(m_block);
        if (bytes > 0)
            std::memmove(old + to, old + from, bytes);
        void *block = std::realloc(m_block, to + size_t(capacity) * sizeof(HCellData *));
        if (!block) {
            // The larger block stays, which is no fault: records back up.
            if (bytes > 0)
                std::memmove(old + from, old + to, bytes);
            return;
        }
        m_block = block;
        m_capacity = capacity;
        return;
    }
    // The old block is untouched until the new one is filled, so a failed allocation leaves the
    // row as it was.
    void *block = std::malloc(to + size_t(capacity) * sizeof(HCellData *));
    if (!block)
        throw std::bad_alloc();
    if (m_size > 0) {
        // The records' place depends on the capacity: copy the two halves.
        std::memcpy(block, columns(), size_t(m_size) * sizeof(int));
        std::memcpy(static_cast<char *>(block) + to, records(), bytes);
    }
    std::free(m_block);
    m_block = block;
    m_capacity = capacity;
}

void HRowCellMap::squeeze()
{
    // An empty row asks for capacity 0 here, which frees its block altogether.
    if (m_size < m_capacity)
        reallocate(m_size);
}

void HRowCellMap::reserveOneMore()
{
    if (m_size < m_capacity)
        return;
    // Capacities run 4, 6, 9, 13; a row squeezed to fewer than 4 cells goes back to 4.
    reallocate(m_capacity < 4 ? 4 : m_capacity + m_capacity / 2);
}

void HRowCellMap::removeRange(int first, int last)
{
    if (first == last)
        return; // also keeps an empty row, which has no block, off memmove
    // Removing [1, 3) from 5 cells moves a tail of 2 down to position 1 and leaves 3. The capacity
    // stays, so the room can be used again.
    const size_t tail = size_t(m_size - last);
    std::memmove(columns() + first, columns() + last, tail * sizeof(int));
    std::memmove(records() + first, records() + last, tail * sizeof(HCellData *));
    m_size -= last - first;
}

// ---- Lookup ----

int HRowCellMap::lowerIndex(int column) const
{
    const int *begin = columns();
    return int(std::lower_bound(begin, begin + m_size, column) - begin);
}

int HRowCellMap::upperIndex(int column) const
{
    const int *begin = columns();
    return int(std::upper_bound(begin, begin + m_size, column) - begin);
}

int HRowCellMap::findIndex(int column) const
{
    // Rows are mostly filled left to right: try the last cell first, and
    // a column past it is not there.
    if (m_size == 0 || columns()[m_size - 1] < column)
        return m_size;
    if (columns()[m_size - 1] == column)
        return m_size - 1;
    // The column is now known to be below the last one, so only a gap between cells can make this
    // fail. m_size stands for "not found" and matches end().
    const int i = lowerIndex(column);
    return (i < m_size && columns()[i] == column) ? i : m_size;
}

HCellData *HRowCellMap::value(int column, HCellData *fallback) const
{
    const int i = findIndex(column);
    return i < m_size ? records()[i] : fallback;
}

QList<int> HRowCellMap::keys() const
{
    QList<int> keys;
    keys.reserve(m_size);
    for (int i = 0; i < m_size; ++i)
        keys.append(columns()[i]);
    return keys;
}

QList<HCellData *> HRowCellMap::values() const
{
    QList<HCellData *> values;
    values.reserve(m_size);
    for (int i = 0; i < m_size; ++i)
        values.append(records()[i]);
    return values;
}

bool HRowCellMap::operator==(const HRowCellMap &other) const
{
    // Records are compared by address, not by content.
    return m_size == other.m_size
        && std::equal(columns(), columns() + m_size, other.columns())
        && std::equal(records(), records() + m_size, other.records());
}

// ---- Changes ----

HRowCellMap::iterator HRowCellMap::insert(int column, HCellData *record)
{
    if (m_size == 0 || columns()[m_size - 1] < column) {
        reserveOneMore();
        columns()[m_size] = column;
        records()[m_size] = record;
        ++m_size;
        return iterator(this, m_size - 1);
    }
    // The last column is at least column here, so i is below m_size and can be read without a
    // bounds check.
    const int i = lowerIndex(column);
    if (columns()[i] == column) {
        records()[i] = record;
        return iterator(this, i);
    }
    reserveOneMore();
    // Worked out after reserveOneMore, which may replace the block; the index i survives that, an
    // address would not. Inserting 7 into 2, 5, 9 gives i = 2 and a tail of 1.
    const size_t tail = size_t(m_size - i);
    std::memmove(columns() + i + 1, columns() + i, tail * sizeof(int));
    std::memmove(records() + i + 1, records() + i, tail * sizeof(HCellData *));
    columns()[i] = column;
    records()[i] = record;
    ++m_size;
    return iterator(this, i);
}

HRowCellMap::iterator HRowCellMap::erase(iterator it)
{
    removeRange(it.m_pos, it.m_pos + 1);
    // The tail has moved down, so the same position now names the following cell, or end().
    return iterator(this, it.m_pos);
}

HRowCellMap::iterator HRowCellMap::erase(iterator first, iterator last)
{
    removeRange(first.m_pos, last.m_pos);
    return iterator(this, first.m_pos);
}

int HRowCellMap::remove(int column)
{
    const int i = findIndex(column);
    if (i == m_size)
        return 0;
    removeRange(i, i + 1);
    return 1;
}

HCellData *HRowCellMap::take(int column)
{
    const int i = findIndex(column);
    if (i == m_size)
        return nullptr;
    HCellData *record = records()[i];
    removeRange(i, i + 1);
    return record;
}

void HRowCellMap::shiftKeys(int from, int delta)
{
    // For columns 1, 2, 5, 6, shifting from 5 by -2 meets a gap and gives 1, 2, 3, 4 in place. By
    // -3 the 5 lands on 2: its record replaces the one there and the row becomes 1, 2, 3.
    const int first = lowerIndex(from);
    if (first == m_size || delta == 0)
        return;
    // Moving right, or left into a gap, keeps the order: shift in place.
    if (delta > 0 || first == 0 || columns()[first - 1] < from + delta) {
        for (int i = first; i < m_size; ++i)
            columns()[i] += delta;
        return;
    }
    // Landing on cells that stay: take the moved ones out and insert them
    // again in order, so each one replaces what it lands on.
    const std::vector<int> movedColumns(columns() + first, columns() + m_size);
    const std::vector<HCellData *> movedRecords(records() + first, records() + m_size);
    // Cutting the size keeps the block, which has room for all moved cells, so the inserts below
    // do not allocate.
    m_size = first;
    for (size_t i = 0; i < movedColumns.size(); ++i)
        insert(movedColumns[i] + delta, movedRecords[i]);
}

HRowCellMap *HRowCellMapStore::create()
{
    Slot *slot;
    if (m_free) {
        slot = m_free;
        m_free = slot->next;
    } else {
        // m_usedInLast starts at BlockSize, so the very first row also takes this path and gets a
        // block.
        if (m_usedInLast == BlockSize) {
            m_blocks.emplace_back(new Slot[BlockSize]);
            m_usedInLast = 0;
        }
        slot = &m_blocks.back()[m_usedInLast++];
    }
    ++m_live;
    return new (slot->bytes) HRowCellMap();
}

void HRowCellMapStore::destroy(HRowCellMap *row)
{
    if (!row)
        return;
    // The destructor must run before the slot is linked: next lies over the row's own bytes.
    row->~HRowCellMap();
    Slot *slot = reinterpret_cast<Slot *>(row);
    slot->next = m_free;
    m_free = slot;
    // The free chain points into the blocks, so it has to be dropped with them, and a full
    // m_usedInLast makes the next create allocate. Swapping also releases the vector's own memory.
    if (--m_live == 0) {
        std::vector<std::unique_ptr<Slot[]>>().swap(m_blocks);
        m_free = nullptr;
        m_usedInLast = BlockSize;
    }
}
