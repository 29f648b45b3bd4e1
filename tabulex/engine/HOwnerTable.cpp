#include "tabulex/engine/HOwnerTable.h"

#include <algorithm>

// ---- Group ----

HExpanderGroup::HExpanderGroup(std::initializer_list<HDBCellExpander *> list)
{
    for (HDBCellExpander *e : list)
        append(e);
}

HExpanderGroup::HExpanderGroup(const HExpanderGroup &other)
{
    if (other.m_size > 1) {
        m_u.many = new HDBCellExpander *[other.m_size];
        m_capacity = other.m_size;
        std::copy(other.begin(), other.end(), m_u.many);
    } else {
        m_u.one = other.m_size == 1 ? other.first() : nullptr;
    }
    m_size = other.m_size;
}

HExpanderGroup &HExpanderGroup::operator=(const HExpanderGroup &other)
{
    if (this != &other) {
        HExpanderGroup copy(other);
        swap(copy);
    }
    return *this;
}

HExpanderGroup::~HExpanderGroup()
{
    if (m_capacity > 1)
        delete[] m_u.many;
}

void HExpanderGroup::swap(HExpanderGroup &other) noexcept
{
    std::swap(m_u, other.m_u);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
}

int HExpanderGroup::indexOf(const HDBCellExpander *e) const
{
    const auto it = std::find(begin(), end(), e);
    return it == end() ? -1 : int(it - begin());
}

void HExpanderGroup::append(HDBCellExpander *e)
{
    if (m_size < m_capacity) {
        if (m_capacity > 1)
            m_u.many[m_size] = e;
        else
            m_u.one = e;
        ++m_size;
        return;
    }
    const int capacity = m_capacity < 4 ? 4 : m_capacity * 2;
    auto *many = new HDBCellExpander *[capacity];
    std::copy(begin(), end(), many);
    many[m_size] = e;
    if (m_capacity > 1)
        delete[] m_u.many;
    m_u.many = many;
    m_capacity = capacity;
    ++m_size;
}

QList<HDBCellExpander *> HExpanderGroup::toList() const
{
    QList<HDBCellExpander *> out;
    appendTo(out);
    return out;
}

void HExpanderGroup::appendTo(QList<HDBCellExpander *> &out) const
{
    out.reserve(out.size() + m_size);
    for (HDBCellExpander *e : *this)
        out.append(e);
}

bool operator==(const HExpanderGroup &a, const HExpanderGroup &b)
{
    return a.m_size == b.m_size && std::equal(a.begin(), a.end(), b.begin());
}

// ---- Table ----

void HOwnerTable::clear()
{
    m_entries.clear();
    m_slots.clear();
}

int HOwnerTable::firstSlot(const HDBCellExpander *owner) const
{
    // Fibonacci hashing of the address; the low bits of a pooled object's
    // address say little.
    const auto bits = std::uint64_t(reinterpret_cast<std::uintptr_t>(owner));
    const std::uint64_t mixed = (bits ^ (bits >> 29)) * 0x9E3779B97F4A7C15ull;
    return int(mixed >> 32) & int(m_slots.size() - 1);
}

int HOwnerTable::slotOf(const HDBCellExpander *owner) const
{
    if (m_slots.empty()) {
        if (m_entries.empty())
            return -1;
        std::size_t size = 16;
        while (size < m_entries.size() * 2)
            size *= 2;
        buildIndex(size);
    }
    const int mask = int(m_slots.size() - 1);
    for (int s = firstSlot(owner);; s = (s + 1) & mask) {
        const std::uint32_t n = m_slots[std::size_t(s)];
        if (n == 0)
            return -1;
        if (m_entries[n - 1].owner == owner)
            return s;
    }
}

void HOwnerTable::grow()
{
    buildIndex(m_slots.empty() ? 16 : m_slots.size() * 2);
}

void HOwnerTable::buildIndex(std::size_t size) const
{
    m_slots.assign(size, 0);
    const int mask = int(size - 1);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        int s = firstSlot(m_entries[i].owner);
        while (m_slots[std::size_t(s)] != 0)
            s = (s + 1) & mask;
        m_slots[std::size_t(s)] = std::uint32_t(i + 1);
    }
}

HExpanderGroup &HOwnerTable::operator[](HDBCellExpander *owner)
{
    const int found = slotOf(owner);
    if (found >= 0)
        return m_entries[m_slots[std::size_t(found)] - 1].group;
    if ((m_entries.size() + 1) * 2 > m_slots.size())
        grow();
    const int mask = int(m_slots.size() - 1);
    int s = firstSlot(owner);
    while (m_slots[std::size_t(s)] != 0)
        s = (s + 1) & mask;
    m_entries.push_back({ owner, {} });
    m_slots[std::size_t(s)] = std::uint32_t(m_entries.size());
    return m_entries.back().group;
}

void HOwnerTable::insert(HDBCellExpander *owner, HExpanderGroup group)
{
    (*this)[owner] = std::move(group);
}

HExpanderGroup HOwnerTable::value(HDBCellExpander *owner) const
{
    const int s = slotOf(owner);
    return s < 0 ? HExpanderGroup() : m_entries[m_slots[std::size_t(s)] - 1].group;
}

QList<HDBCellExpander *> HOwnerTable::keys() const
{
    QList<HDBCellExpander *> out;
    out.reserve(size());
    for (const Entry &entry : m_entries)
        out.append(entry.owner);
    return out;
}

HOwnerTable::iterator HOwnerTable::find(HDBCellExpander *owner)
{
    const int s = slotOf(owner);
    return s < 0 ? end() : iterator(m_entries.begin() + (m_slots[std::size_t(s)] - 1));
}

HOwnerTable::const_iterator HOwnerTable::constFind(HDBCellExpander *owner) const
{
    const int s = slotOf(owner);
    return s < 0 ? cend() : const_iterator(m_entries.cbegin() + (m_slots[std::size_t(s)] - 1));
}
