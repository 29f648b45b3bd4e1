/*
 * Maps owners to groups of expanders. Entries are appended to one array, and a separate
 * open-addressed index holds their numbers counted from 1, with 0 for a free slot. The index is
 * built by the first look-up that needs it, so filling a table through appendNew() alone does no
 * hashing. Once built it is kept at most half full, which guarantees that a probe for an unknown
 * owner meets a free slot.
 */
#include "tabulex/engine/HOwnerTable.h"

#include "tabulex/engine/HAddressSlot.h"

#include <algorithm>
#include <new>

// ---- Group ----

HExpanderGroup::HExpanderGroup(std::initializer_list<HDBCellExpander *> list)
{
    for (HDBCellExpander *e : list)
        append(e);
}

static_assert(sizeof(HExpanderGroup) == sizeof(void *), "a group is one word");

HExpanderGroup::Block *HExpanderGroup::newBlock(int capacity)
{
    static_assert(sizeof(Block) % alignof(HDBCellExpander *) == 0, "the items follow the header");
    // One allocation holds the header and the item array behind it. The items start uninitialised,
    // so only the first size of them may be read.
    void *room = ::operator new(sizeof(Block) + std::size_t(capacity) * sizeof(HDBCellExpander *));
    auto *b = new (room) Block;
    b->size = 0;
    b->capacity = capacity;
    return b;
}

// Block came from raw operator new, so it is released the same way and no destructor runs.
void HExpanderGroup::freeBlock(Block *b)
{
    ::operator delete(b);
}

HExpanderGroup::HExpanderGroup(const HExpanderGroup &other)
{
    if (const Block *from = other.block()) {
        // The copy gets no spare room: a copied block of 5 has capacity 5, and its next append
        // moves to one of 10.
        Block *b = newBlock(std::max(from->size, 1));
        std::copy(from->items(), from->items() + from->size, b->items());
        b->size = from->size;
        setBlock(b);
    } else {
        m_one = other.m_one;
    }
}

HExpanderGroup &HExpanderGroup::operator=(const HExpanderGroup &other)
{
    if (this != &other) {
        // The copy is made first, so a failed allocation leaves this group unchanged; after the
        // swap the temporary frees the old block.
        HExpanderGroup copy(other);
        swap(copy);
    }
    return *this;
}

HExpanderGroup::~HExpanderGroup()
{
    if (Block *b = block())
        freeBlock(b);
}

void HExpanderGroup::swap(HExpanderGroup &other) noexcept
{
    std::swap(m_one, other.m_one);
}

int HExpanderGroup::indexOf(const HDBCellExpander *e) const
{
    const auto it = std::find(begin(), end(), e);
    return it == end() ? -1 : int(it - begin());
}

void HExpanderGroup::append(HDBCellExpander *e)
{
    Block *b = block();
    // A single expander is kept in the word itself. Null would look like an empty group and an odd
    // address like a block, so those go into a block.
    if (!b && !m_one && e && !(reinterpret_cast<std::uintptr_t>(e) & 1)) {
        m_one = e;
        return;
    }
    if (b && b->size < b->capacity) {
        b->items()[b->size++] = e;
        return;
    }
    const int size = b ? b->size : m_one ? 1 : 0;
    // The second expander brings a block of 4, the fifth one of 8.
    Block *grown = newBlock(size < 4 ? 4 : size * 2);
    std::copy(begin(), end(), grown->items());
    grown->items()[size] = e;
    grown->size = size + 1;
    if (b)
        freeBlock(b);
    // The word is replaced last because begin() and end() read the old contents through it during
    // the copy.
    setBlock(grown);
}

QList<HDBCellExpander *> HExpanderGroup::toList() const
{
    QList<HDBCellExpander *> out;
    appendTo(out);
    return out;
}

void HExpanderGroup::appendTo(QList<HDBCellExpander *> &out) const
{
    out.reserve(out.size() + size());
    for (HDBCellExpander *e : *this)
        out.append(e);
}

bool operator==(const HExpanderGroup &a, const HExpanderGroup &b)
{
    // Order counts: the same expanders in another sequence make unequal groups.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// ---- Table ----

void HOwnerTable::clear()
{
    // Both must be emptied together, as leftover slot numbers would point past the entries.
    m_entries.clear();
    m_slots.clear();
}

int HOwnerTable::firstSlot(const HDBCellExpander *owner) const
{
    // The mask works because index sizes start at 16 and only double.
    return int(addressSlot(owner, m_slots.size() - 1));
}

int HOwnerTable::slotOf(const HDBCellExpander *owner) const
{
    if (m_slots.empty()) {
        if (m_entries.empty())
            return -1;
        std::size_t size = 16;
        while (size < m_entries.size() * 2)
            size *= 2;
        // A const look-up can therefore write the index, so threads sharing a filled table need
        // one look-up done beforehand.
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
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        place(m_entries[i].owner, std::uint32_t(i + 1));
}

void HOwnerTable::place(const HDBCellExpander *owner, std::uint32_t number) const
{
    const int mask = int(m_slots.size() - 1);
    int s = firstSlot(owner);
    while (m_slots[std::size_t(s)] != 0)
        s = (s + 1) & mask;
    m_slots[std::size_t(s)] = number;
}

HExpanderGroup &HOwnerTable::operator[](HDBCellExpander *owner)
{
    const int found = slotOf(owner);
    if (found >= 0)
        return m_entries[m_slots[std::size_t(found)] - 1].group;
    // With 8 entries in 16 slots, a ninth gives 18 > 16 and doubles the index. Growing comes
    // before the push, so place() below enters the new owner just once.
    if ((m_entries.size() + 1) * 2 > m_slots.size())
        grow();
    m_entries.push_back({ owner, {} });
    place(owner, std::uint32_t(m_entries.size()));
    return m_entries.back().group;
}

// An owner already present has its group replaced, not extended.
void HOwnerTable::insert(HDBCellExpander *owner, HExpanderGroup group)
{
    (*this)[owner] = std::move(group);
}

// Makes no check for duplicates, so owner must be new: a second entry would show up in keys() but
// never be reached by a look-up.
void HOwnerTable::appendNew(HDBCellExpander *owner, HExpanderGroup group)
{
    m_entries.push_back({ owner, std::move(group) });
    if (m_slots.empty())
        return;
    if (m_entries.size() * 2 > m_slots.size()) {
        grow(); // takes in every entry, the new one too
        return;
    }
    place(owner, std::uint32_t(m_entries.size()));
}

// Returns a copy, and an unknown owner gives an empty group without being added, unlike
// operator[].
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
