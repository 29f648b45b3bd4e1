/*
 * Links and walks the nodes, with each allocation and deletion matched by a call that keeps the
 * live-object count.
 */
#include "tabulex/engine/HIntList.h"

#include "spreadsheet/model/HCommon.h"

HIntList::~HIntList()
{
    for (Node *n = m_first; n;) {
        // The link must be read before its node is deleted.
        Node *next = n->next;
        delete n;
        minusMallocCount();
        n = next;
    }
}

void HIntList::append(int value)
{
    insert(m_count, value);
}

void HIntList::insert(int pos, int value)
{
    Node *node = new Node;
    addMallocCount();
    node->value = value;
    // Null means linking at the tail. That covers appends without a walk, and a negative pos on an
    // empty list, where nodeAt(0) finds nothing.
    Node *before = pos < m_count ? nodeAt(pos < 0 ? 0 : pos) : nullptr;
    if (!before) {
        node->prev = m_last;
        if (m_last)
            m_last->next = node;
        else
            m_first = node;
        m_last = node;
    } else {
        node->next = before;
        node->prev = before->prev;
        if (before->prev)
            before->prev->next = node;
        else
            m_first = node;
        before->prev = node;
    }
    ++m_count;
}

int HIntList::at(int i) const
{
    const Node *node = nodeAt(i);
    return node ? node->value : 0;
}

HIntList::Node *HIntList::nodeAt(int i) const
{
    if (i < 0 || i >= m_count)
        return nullptr;
    // With 5 values, index 1 takes one step from the front and index 3 one step back from the end.
    if (i < m_count / 2) {
        Node *n = m_first;
        for (; i > 0; --i)
            n = n->next;
        return n;
    }
    Node *n = m_last;
    for (int k = m_count - 1; k > i; --k)
        n = n->prev;
    return n;
}
