#include "spreadsheet/sheet/HRowCellMap.h"

#include <algorithm>

void HRowCellMap::clear()
{
    std::vector<Entry>().swap(m_entries);
}

int HRowCellMap::lowerIndex(int column) const
{
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), column,
                                     [](const Entry &e, int c) { return e.column < c; });
    return int(it - m_entries.begin());
}

int HRowCellMap::upperIndex(int column) const
{
    const auto it = std::upper_bound(m_entries.begin(), m_entries.end(), column,
                                     [](int c, const Entry &e) { return c < e.column; });
    return int(it - m_entries.begin());
}

int HRowCellMap::findIndex(int column) const
{
    // Rows are mostly filled left to right: try the last cell first.
    if (!m_entries.empty() && m_entries.back().column == column)
        return size() - 1;
    const int i = lowerIndex(column);
    return (i < size() && m_entries[size_t(i)].column == column) ? i : size();
}

HCellData *HRowCellMap::value(int column, HCellData *fallback) const
{
    const int i = findIndex(column);
    return i < size() ? m_entries[size_t(i)].record : fallback;
}

void HRowCellMap::reserveOneMore()
{
    const size_t capacity = m_entries.capacity();
    if (m_entries.size() < capacity)
        return;
    m_entries.reserve(capacity < 4 ? 4 : capacity + capacity / 2);
}

HRowCellMap::iterator HRowCellMap::insert(int column, HCellData *record)
{
    if (m_entries.empty() || m_entries.back().column < column) {
        reserveOneMore();
        m_entries.push_back({column, record});
        return iterator(this, size() - 1);
    }
    const int i = lowerIndex(column);
    if (m_entries[size_t(i)].column == column) {
        m_entries[size_t(i)].record = record;
        return iterator(this, i);
    }
    reserveOneMore();
    m_entries.insert(m_entries.begin() + i, Entry {column, record});
    return iterator(this, i);
}

HRowCellMap::iterator HRowCellMap::erase(iterator it)
{
    m_entries.erase(m_entries.begin() + it.m_pos);
    return iterator(this, it.m_pos);
}

HRowCellMap::iterator HRowCellMap::erase(iterator first, iterator last)
{
    m_entries.erase(m_entries.begin() + first.m_pos, m_entries.begin() + last.m_pos);
    return iterator(this, first.m_pos);
}

int HRowCellMap::remove(int column)
{
    const int i = findIndex(column);
    if (i == size())
        return 0;
    m_entries.erase(m_entries.begin() + i);
    return 1;
}

HCellData *HRowCellMap::take(int column)
{
    const int i = findIndex(column);
    if (i == size())
        return nullptr;
    HCellData *record = m_entries[size_t(i)].record;
    m_entries.erase(m_entries.begin() + i);
    return record;
}

QList<int> HRowCellMap::keys() const
{
    QList<int> keys;
    keys.reserve(size());
    for (const Entry &e : m_entries)
        keys.append(e.column);
    return keys;
}

QList<HCellData *> HRowCellMap::values() const
{
    QList<HCellData *> values;
    values.reserve(size());
    for (const Entry &e : m_entries)
        values.append(e.record);
    return values;
}

void HRowCellMap::shiftKeys(int from, int delta)
{
    const int first = lowerIndex(from);
    if (first == size() || delta == 0)
        return;
    // Moving right, or left into a gap, keeps the order: shift in place.
    if (delta > 0 || first == 0 || m_entries[size_t(first - 1)].column < from + delta) {
        for (size_t i = size_t(first); i < m_entries.size(); ++i)
            m_entries[i].column += delta;
        return;
    }
    // Landing on cells that stay: take the moved ones out and insert them
    // again in order, so each one replaces what it lands on.
    const std::vector<Entry> moved(m_entries.begin() + first, m_entries.end());
    m_entries.erase(m_entries.begin() + first, m_entries.end());
    for (const Entry &e : moved)
        insert(e.column + delta, e.record);
}

bool HRowCellMap::operator==(const HRowCellMap &other) const
{
    return m_entries.size() == other.m_entries.size()
        && std::equal(m_entries.begin(), m_entries.end(), other.m_entries.begin(),
                      [](const Entry &a, const Entry &b) {
                          return a.column == b.column && a.record == b.record;
                      });
}
