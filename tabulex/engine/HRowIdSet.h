#pragma once
// The data row ids an expander hands to the expanders below it. Most hold
// one id (an instance of a list), so the first id is kept inline and only a
// second distinct id moves them all into a hash set: a set per list
// instance made a hash table with its bucket array for a single int.
#include <QList>
#include <QSet>

#include <initializer_list>

class HRowIdSet
{
public:
    HRowIdSet() = default;
    HRowIdSet(std::initializer_list<int> ids)
    {
        for (const int id : ids)
            insert(id);
    }
    HRowIdSet(const QSet<int> &ids) // NOLINT: a set converts as it stands
    {
        for (const int id : ids)
            insert(id);
    }

    void insert(int id)
    {
        if (!m_many.isEmpty()) {
            m_many.insert(id);
        } else if (!m_hasOne) {
            m_one = id;
            m_hasOne = true;
        } else if (id != m_one) {
            m_many.reserve(2);
            m_many.insert(m_one);
            m_many.insert(id);
            m_hasOne = false;
        }
    }
    bool contains(int id) const { return m_hasOne ? id == m_one : m_many.contains(id); }
    bool isEmpty() const { return !m_hasOne && m_many.isEmpty(); }
    int size() const { return m_hasOne ? 1 : m_many.size(); }
    // The ids in no particular order.
    QList<int> values() const { return m_hasOne ? QList<int> { m_one } : m_many.values(); }
    // Calls f(id) for every id, in the order values() gives.
    template <typename F>
    void forEach(F f) const
    {
        if (m_hasOne) {
            f(m_one);
            return;
        }
        for (const int id : m_many)
            f(id);
    }

    friend bool operator==(const HRowIdSet &a, const QSet<int> &b)
    {
        if (a.size() != b.size())
            return false;
        return a.m_hasOne ? b.contains(a.m_one) : a.m_many == b;
    }
    friend bool operator==(const HRowIdSet &a, const HRowIdSet &b)
    {
        if (a.m_hasOne || b.m_hasOne)
            return a.m_hasOne == b.m_hasOne && a.m_one == b.m_one;
        return a.m_many == b.m_many;
    }
    friend bool operator!=(const HRowIdSet &a, const QSet<int> &b) { return !(a == b); }
    friend bool operator!=(const HRowIdSet &a, const HRowIdSet &b) { return !(a == b); }

private:
    QSet<int> m_many; // two ids or more; empty otherwise
    int m_one = 0;
    bool m_hasOne = false; // the single id is m_one
};
