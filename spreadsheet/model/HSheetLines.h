#pragma once
// The columns or rows of one sheet (the shared part of HSheetColumns and
// HSheetRows): one heap-allocated, counted handle per line holding the index
// of its attribute in a workbook pool. Position 0 is the header line,
// positions 1 to size() - 1 the data lines.
//
// A handle's address is the line's identity: it moves with its line when
// lines are inserted or removed before it, and table regions find their lines
// again by it. Changing an attribute re-points the handle at an equal pool
// entry (appending one when there is none); the address stays.
//
// The derived list names the pool: operations that read or change attributes
// take it, and a null pool (a workbook without one) makes them do nothing.
#include <QList>
#include <QtGlobal>

#include "spreadsheet/model/HAttributePool.h"
#include "spreadsheet/model/HCommon.h"

class HSheet;
class HSpreadsheet;

template<typename Attr>
class HSheetLines
{
public:
    int size() const { return m_list->size(); }
    int count() const { return m_list->size(); }
    // The handle at a position, or null outside 0..size() - 1.
    int *at1(int index) const;

    // Appends a line holding a pool index and returns its position.
    int append(int index);
    // Inserts n lines holding pool index 0 at a position clamped into
    // 0..size(); the lines from there on move behind them.
    void insert(int position, int n);
    // Frees and removes a handle; a position outside the list does nothing.
    void removeAt(int position);
    void removeLast() { removeAt(m_list->size() - 1); }
    // Position of a handle (by address), or -1.
    int find(const int *handle) const;
    void clear();

protected:
    // Neither pointer is owned.
    HSheetLines(HSheet *sheet, HSpreadsheet *spreadsheet);
    // Not virtual: lists are deleted through the derived classes only.
    ~HSheetLines();

    HSpreadsheet *spreadsheet() const { return m_spreadsheet; }

    // The attribute of a position clamped into the list; entry 0 of the pool
    // when the list is empty.
    const Attr *attrAt(const HAttributePool<Attr> *pool, int index) const;
    // Sum of `size` over the visible data lines at positions 1 to n; 0 when
    // n <= 0 or n >= size().
    qint64 totalSize(const HAttributePool<Attr> *pool, int n, int Attr::*size) const;
    // Appends a line with the attribute (found in or added to the pool, entry
    // 0 without a pool) and returns its position.
    int appendAttr(HAttributePool<Attr> *pool, const Attr &attr);
    // Sets one field of the attribute of a position clamped into the list:
    // copies the attribute, changes the field and points the handle at the
    // pool's equal entry. An empty list ignores it.
    template<typename Field>
    void setField(HAttributePool<Attr> *pool, int position, Field Attr::*field, Field value);

private:
    Q_DISABLE_COPY(HSheetLines)

    static int *newHandle(int index);

    HSheet *m_sheet = nullptr;
    HSpreadsheet *m_spreadsheet = nullptr;
    QList<int *> *m_list = nullptr;
};

template<typename Attr>
HSheetLines<Attr>::HSheetLines(HSheet *sheet, HSpreadsheet *spreadsheet)
    : m_sheet(sheet)
    , m_spreadsheet(spreadsheet)
    , m_list(new QList<int *>)
{
}

template<typename Attr>
HSheetLines<Attr>::~HSheetLines()
{
    clear();
    delete m_list;
}

template<typename Attr>
int *HSheetLines<Attr>::at1(int index) const
{
    if (index < 0 || index >= m_list->size())
        return nullptr;
    return m_list->at(index);
}

template<typename Attr>
int HSheetLines<Attr>::append(int index)
{
    m_list->append(newHandle(index));
    return m_list->size() - 1;
}

template<typename Attr>
void HSheetLines<Attr>::insert(int position, int n)
{
    if (n <= 0)
        return;
    position = qBound(0, position, m_list->size());
    // Rebuild once instead of shifting the tail n times: sheets insert many
    // rows or columns at a time.
    QList<int *> tail = m_list->mid(position);
    m_list->erase(m_list->begin() + position, m_list->end());
    m_list->reserve(m_list->size() + n + tail.size());
    for (int i = 0; i < n; ++i)
        m_list->append(newHandle(0));
    m_list->append(tail);
}

template<typename Attr>
void HSheetLines<Attr>::removeAt(int position)
{
    if (position < 0 || position >= m_list->size())
        return;
    delete m_list->takeAt(position);
    minusMallocCount();
}

template<typename Attr>
int HSheetLines<Attr>::find(const int *handle) const
{
    for (int i = 0; i < m_list->size(); ++i) {
        if (m_list->at(i) == handle)
            return i;
    }
    return -1;
}

template<typename Attr>
void HSheetLines<Attr>::clear()
{
    for (int *handle : qAsConst(*m_list)) {
        delete handle;
        minusMallocCount();
    }
    m_list->clear();
}

template<typename Attr>
const Attr *HSheetLines<Attr>::attrAt(const HAttributePool<Attr> *pool, int index) const
{
    if (!pool)
        return nullptr;
    if (m_list->isEmpty())
        return pool->at(0);
    return pool->at(*m_list->at(qBound(0, index, m_list->size() - 1)));
}

template<typename Attr>
qint64 HSheetLines<Attr>::totalSize(const HAttributePool<Attr> *pool, int n,
                                    int Attr::*size) const
{
    if (n <= 0 || n >= m_list->size() || !pool)
        return 0;
    qint64 total = 0;
    for (int i = 1; i <= n; ++i) {
        const Attr *attr = pool->at(*m_list->at(i));
        if (attr && attr->m_isVisible)
            total += attr->*size;
    }
    return total;
}

template<typename Attr>
int HSheetLines<Attr>::appendAttr(HAttributePool<Attr> *pool, const Attr &attr)
{
    return append(pool ? pool->findOrAppend(attr) : 0);
}

template<typename Attr>
template<typename Field>
void HSheetLines<Attr>::setField(HAttributePool<Attr> *pool, int position, Field Attr::*field,
                                 Field value)
{
    if (!pool || m_list->isEmpty())
        return;
    int *handle = m_list->at(qBound(0, position, m_list->size() - 1));
    const Attr *current = pool->at(*handle);
    if (!current)
        return;
    Attr copy = *current;
    copy.*field = value;
    *handle = pool->findOrAppend(copy);
}

template<typename Attr>
int *HSheetLines<Attr>::newHandle(int index)
{
    addMallocCount();
    return new int(index);
}
