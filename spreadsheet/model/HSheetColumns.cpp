#include "spreadsheet/model/HSheetColumns.h"

#include "spreadsheet/model/HColumnLibrary.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HSpreadsheet.h"

HSheetColumns::HSheetColumns(HSheet *sheet, HSpreadsheet *spreadsheet)
    : m_sheet(sheet)
    , m_spreadsheet(spreadsheet)
    , m_list(new QList<int *>)
{
}

HSheetColumns::~HSheetColumns()
{
    clear();
    delete m_list;
}

int HSheetColumns::size() const
{
    return m_list->size();
}

int HSheetColumns::count() const
{
    return m_list->size();
}

const HColumnAttribute *HSheetColumns::at(int index) const
{
    HColumnLibrary *library = m_spreadsheet ? m_spreadsheet->columnLibrary() : nullptr;
    if (!library)
        return nullptr;
    if (m_list->isEmpty())
        return library->at(0);
    return library->at(*m_list->at(qBound(0, index, m_list->size() - 1)));
}

int *HSheetColumns::at1(int index) const
{
    if (index < 0 || index >= m_list->size())
        return nullptr;
    return m_list->at(index);
}

qint64 HSheetColumns::totalWidths(int n) const
{
    if (n <= 0 || n >= m_list->size())
        return 0;
    HColumnLibrary *library = m_spreadsheet ? m_spreadsheet->columnLibrary() : nullptr;
    if (!library)
        return 0;
    qint64 total = 0;
    for (int i = 1; i <= n; ++i) {
        const HColumnAttribute *attr = library->at(*m_list->at(i));
        if (attr && attr->m_isVisible)
            total += attr->m_width;
    }
    return total;
}

int HSheetColumns::append(const HColumnAttribute &attr)
{
    HColumnLibrary *library = m_spreadsheet ? m_spreadsheet->columnLibrary() : nullptr;
    int index = 0;
    if (library) {
        index = library->find(attr);
        if (index < 0)
            index = library->appendColumn(attr);
    }
    return append(index);
}

int HSheetColumns::append(int index)
{
    m_list->append(newHandle(index));
    return m_list->size() - 1;
}

void HSheetColumns::insert(int position, int n)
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

void HSheetColumns::insert(int position)
{
    insert(position, 1);
}

void HSheetColumns::removeAt(int position)
{
    if (position < 0 || position >= m_list->size())
        return;
    delete m_list->takeAt(position);
    minusMallocCount();
}

void HSheetColumns::removeLast()
{
    removeAt(m_list->size() - 1);
}

int HSheetColumns::find(const int *handle) const
{
    for (int i = 0; i < m_list->size(); ++i) {
        if (m_list->at(i) == handle)
            return i;
    }
    return -1;
}

void HSheetColumns::clear()
{
    for (int *handle : qAsConst(*m_list)) {
        delete handle;
        minusMallocCount();
    }
    m_list->clear();
}

void HSheetColumns::setColWidth(int position, int width)
{
    modify(position, [width](HColumnAttribute &attr) { attr.m_width = width; });
}

void HSheetColumns::setColVisable(int position, bool visible)
{
    modify(position, [visible](HColumnAttribute &attr) { attr.m_isVisible = visible; });
}

void HSheetColumns::setColumnBKColor(int position, unsigned int color)
{
    modify(position, [color](HColumnAttribute &attr) { attr.m_bkColor = color; });
}

void HSheetColumns::setColPageLine(int position, bool pageLine)
{
    modify(position, [pageLine](HColumnAttribute &attr) { attr.m_isPageLine = pageLine; });
}

void HSheetColumns::setColManualPaging(int position, bool manualPaging)
{
    modify(position,
           [manualPaging](HColumnAttribute &attr) { attr.m_isManualPaging = manualPaging; });
}

int *HSheetColumns::newHandle(int index) const
{
    addMallocCount();
    return new int(index);
}

template<typename Change>
void HSheetColumns::modify(int position, Change change)
{
    HColumnLibrary *library = m_spreadsheet ? m_spreadsheet->columnLibrary() : nullptr;
    if (!library || m_list->isEmpty())
        return;
    int *handle = m_list->at(qBound(0, position, m_list->size() - 1));
    const HColumnAttribute *current = library->at(*handle);
    if (!current)
        return;
    HColumnAttribute copy = *current;
    change(copy);
    int index = library->find(copy);
    if (index < 0)
        index = library->appendColumn(copy);
    *handle = index;
}
