#pragma once
// The storage behind the workbook's column and row pools (HColumnLibrary,
// HRowLibrary): an owned list of counted attribute records addressed by
// index, and a default record created on first use and kept outside the list.
// Entries are shared by every line that holds their index, so they are never
// changed in place and never removed while the workbook lives.
//
// Layout: entry 0 is the header line, entry 1 the default data line, entry 2
// a data line followed by a page line. `Attr` is HColumnAttribute or
// HRowAttribute; both compare by every field and carry the same flags.
#include <QList>
#include <QtGlobal>

#include "spreadsheet/model/HCommon.h"

template<typename Attr>
class HAttributePool
{
public:
    // Makes a new counted record of a data line (true) or the header line.
    using Create = Attr *(*)(bool isDataLine);

    // Fills the three entries of the layout above from `create`.
    explicit HAttributePool(Create create);
    ~HAttributePool();

    int count() const { return m_list->size(); }
    // The entry at an index clamped into the pool; null only after clear().
    const Attr *at(int index) const;
    // Takes ownership of a counted record and returns its index; a null
    // pointer is not appended and gives -1.
    int append(Attr *attr);
    // Appends a counted copy and returns its index.
    int append(const Attr &attr);
    // Index of the first entry equal in every field, or -1. A linear scan:
    // pools hold few distinct entries.
    int find(const Attr &attr) const;
    // find(), appending a copy when there is no equal entry.
    int findOrAppend(const Attr &attr);
    // Deletes every entry; indices held by sheets become dangling.
    void clear();

    // create(true), made on first use and owned by the pool.
    const Attr *defaultAttr(Create create);

    // The flags every fresh record starts with: visible, no paging marks,
    // white background. Sizes and the repeated-row type are left alone.
    static void initFlags(Attr &attr);
    // A new counted record prepared by `init`; the caller appends it or
    // deletes it and calls minusMallocCount().
    static Attr *newRecord(void (*init)(Attr &));

private:
    Q_DISABLE_COPY(HAttributePool)

    Attr *m_defaultAttr = nullptr;
    QList<Attr *> *m_list = nullptr;
};

template<typename Attr>
HAttributePool<Attr>::HAttributePool(Create create)
    : m_list(new QList<Attr *>)
{
    append(create(false));
    append(create(true));
    Attr *paged = create(true);
    paged->m_isPageLine = true;
    append(paged);
}

template<typename Attr>
HAttributePool<Attr>::~HAttributePool()
{
    clear();
    delete m_list;
    if (m_defaultAttr) {
        delete m_defaultAttr;
        minusMallocCount();
    }
}

template<typename Attr>
const Attr *HAttributePool<Attr>::at(int index) const
{
    if (m_list->isEmpty())
        return nullptr;
    return m_list->at(qBound(0, index, m_list->size() - 1));
}

template<typename Attr>
int HAttributePool<Attr>::append(Attr *attr)
{
    if (!attr)
        return -1;
    m_list->append(attr);
    return m_list->size() - 1;
}

template<typename Attr>
int HAttributePool<Attr>::append(const Attr &attr)
{
    addMallocCount();
    return append(new Attr(attr));
}

template<typename Attr>
int HAttributePool<Attr>::find(const Attr &attr) const
{
    for (int i = 0; i < m_list->size(); ++i) {
        if (*m_list->at(i) == attr)
            return i;
    }
    return -1;
}

template<typename Attr>
int HAttributePool<Attr>::findOrAppend(const Attr &attr)
{
    const int index = find(attr);
    return index < 0 ? append(attr) : index;
}

template<typename Attr>
void HAttributePool<Attr>::clear()
{
    for (Attr *attr : qAsConst(*m_list)) {
        delete attr;
        minusMallocCount();
    }
    m_list->clear();
}

template<typename Attr>
const Attr *HAttributePool<Attr>::defaultAttr(Create create)
{
    if (!m_defaultAttr)
        m_defaultAttr = create(true);
    return m_defaultAttr;
}

template<typename Attr>
void HAttributePool<Attr>::initFlags(Attr &attr)
{
    attr.m_isVisible = true;
    attr.m_isPageLine = false;
    attr.m_isManualPaging = false;
    attr.m_bkColor = 0xFFFFFFFF;
}

template<typename Attr>
Attr *HAttributePool<Attr>::newRecord(void (*init)(Attr &))
{
    addMallocCount();
    auto *attr = new Attr;
    init(*attr);
    return attr;
}
