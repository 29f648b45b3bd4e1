#pragma once
// A model's expanders grouped by the expander they were made from (their
// owner): owner -> the group, the owner first. A report makes an expander per
// output cell and most of them own only themselves, so a group of one is kept
// inline and the table keeps its entries in one array with an open-addressed
// index beside it: a hash node and a list block per expander cost about 90
// bytes each.
//
// Entries stay in the order their owners were first added and never move:
// references and pointers to a group stay valid while the table grows.
#include <QList>

#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <vector>

class HDBCellExpander;

// The expanders of one owner, in the order they were made.
class HExpanderGroup
{
public:
    HExpanderGroup() = default;
    HExpanderGroup(std::initializer_list<HDBCellExpander *> list);
    HExpanderGroup(const HExpanderGroup &other);
    HExpanderGroup &operator=(const HExpanderGroup &other);
    HExpanderGroup(HExpanderGroup &&other) noexcept { swap(other); }
    HExpanderGroup &operator=(HExpanderGroup &&other) noexcept
    {
        swap(other);
        return *this;
    }
    ~HExpanderGroup();

    int size() const
    {
        const Block *b = block();
        return b ? b->size : m_one ? 1 : 0;
    }
    bool isEmpty() const { return size() == 0; }
    HDBCellExpander *const *begin() const
    {
        const Block *b = block();
        return b ? b->items() : &m_one;
    }
    HDBCellExpander *const *end() const { return begin() + size(); }
    HDBCellExpander *at(int i) const { return begin()[i]; }
    HDBCellExpander *first() const { return at(0); }
    HDBCellExpander *last() const { return at(size() - 1); }
    // -1 when e is not in the group.
    int indexOf(const HDBCellExpander *e) const;

    void append(HDBCellExpander *e);
    QList<HDBCellExpander *> toList() const;
    // Appends the group's expanders to out.
    void appendTo(QList<HDBCellExpander *> &out) const;

    friend bool operator==(const HExpanderGroup &a, const HExpanderGroup &b);
    friend bool operator!=(const HExpanderGroup &a, const HExpanderGroup &b) { return !(a == b); }

    void swap(HExpanderGroup &other) noexcept;

private:
    // A group of one expander keeps it in the word; a larger group (or one
    // holding a null) keeps its expanders in a block after a header, and the
    // word is the block's address with bit 0 set (expanders and blocks are
    // aligned, so the bit is free). A table holds a group per owner, and most
    // owners own only themselves.
    struct Block {
        int size;
        int capacity;
        HDBCellExpander **items() { return reinterpret_cast<HDBCellExpander **>(this + 1); }
        HDBCellExpander *const *items() const
        {
            return reinterpret_cast<HDBCellExpander *const *>(this + 1);
        }
    };
    static Block *newBlock(int capacity);
    static void freeBlock(Block *b);
    Block *block() const
    {
        std::uintptr_t bits;
        std::memcpy(&bits, &m_one, sizeof bits);
        return bits & 1 ? reinterpret_cast<Block *>(bits & ~std::uintptr_t(1)) : nullptr;
    }
    void setBlock(Block *b)
    {
        const std::uintptr_t bits = reinterpret_cast<std::uintptr_t>(b) | 1;
        std::memcpy(&m_one, &bits, sizeof bits);
    }

    HDBCellExpander *m_one = nullptr;
};

class HOwnerTable
{
    struct Entry {
        HDBCellExpander *owner;
        HExpanderGroup group;
    };
    using Entries = std::deque<Entry>;

public:
    // Iterates the entries in insertion order; *it is the group, as a range
    // for over a hash gives its values.
    template <class EntryIt, class Group>
    class Iterator
    {
    public:
        Iterator() = default;
        explicit Iterator(EntryIt it) : m_it(it) { }
        HDBCellExpander *key() const { return m_it->owner; }
        Group &value() const { return m_it->group; }
        Group &operator*() const { return m_it->group; }
        Group *operator->() const { return &m_it->group; }
        Iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator==(const Iterator &o) const { return m_it == o.m_it; }
        bool operator!=(const Iterator &o) const { return m_it != o.m_it; }

    private:
        friend class HOwnerTable;
        EntryIt m_it;
    };
    using iterator = Iterator<Entries::iterator, HExpanderGroup>;
    using const_iterator = Iterator<Entries::const_iterator, const HExpanderGroup>;

    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    void clear();
    // Lets go of the index (a slot of four bytes, two or more per owner) and
    // keeps the entries: the next look-up builds it again. For tables that
    // are walked, not searched, for a while.
    void releaseIndex() { std::vector<std::uint32_t>().swap(m_slots); }

    // Replaces the group of an owner already in the table; a new owner goes
    // last.
    void insert(HDBCellExpander *owner, HExpanderGroup group);
    // Adds an owner that is not in the table (an expander just made) as
    // insert() would, without its look-up first. An index that stands takes
    // the owner in; none is built for it (the next look-up builds one from
    // every entry), so a table that is filled and then walked never has one.
    void appendNew(HDBCellExpander *owner, HExpanderGroup group);
    // The owner's group, added empty when the owner is new.
    HExpanderGroup &operator[](HDBCellExpander *owner);
    // A copy of the owner's group; empty when the owner is not in the table.
    HExpanderGroup value(HDBCellExpander *owner) const;
    bool contains(HDBCellExpander *owner) const { return slotOf(owner) >= 0; }
    QList<HDBCellExpander *> keys() const;

    iterator begin() { return iterator(m_entries.begin()); }
    iterator end() { return iterator(m_entries.end()); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    const_iterator cbegin() const { return const_iterator(m_entries.cbegin()); }
    const_iterator cend() const { return const_iterator(m_entries.cend()); }
    const_iterator constBegin() const { return cbegin(); }
    const_iterator constEnd() const { return cend(); }
    iterator find(HDBCellExpander *owner);
    const_iterator find(HDBCellExpander *owner) const { return constFind(owner); }
    const_iterator constFind(HDBCellExpander *owner) const;

private:
    // The index slot that holds owner's entry number, or -1.
    int slotOf(const HDBCellExpander *owner) const;
    int firstSlot(const HDBCellExpander *owner) const;
    void grow();
    // Fills an index of the given size (a power of two) from the entries.
    void buildIndex(std::size_t size) const;
    // Puts entry number `number` (index + 1) into the first free slot from
    // the owner's; the index has room.
    void place(const HDBCellExpander *owner, std::uint32_t number) const;

    Entries m_entries;
    // Open addressing, linear probing; a slot holds entry number + 1, 0 when
    // free. The size is a power of two at least twice the entries, or zero
    // when there are none or the index was let go (look-ups build it again:
    // the tables are read on one thread).
    mutable std::vector<std::uint32_t> m_slots;
};
