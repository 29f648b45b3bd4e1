#include "spreadsheet/model/HSheetRows.h"

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HRowLibrary.h"
#include "spreadsheet/widget/HSpreadsheet.h"

HSheetRows::HSheetRows(HSheet *sheet, HSpreadsheet *spreadsheet)
    : m_sheet(sheet)
    , m_spreadsheet(spreadsheet)
    , m_list(new QList<int *>)
{
}

HSheetRows::~HSheetRows()
{
    clear();
    delete m_list;
}

int HSheetRows::size() const
{
    return m_list->size();
}

int HSheetRows::count() const
{
    return m_list->size();
}

const HRowAttribute *HSheetRows::at(int index) const
{
    HRowLibrary *library = m_spreadsheet ? m_spreadsheet->rowLibrary() : nullptr;
    if (!library)
        return nullptr;
    if (m_list->isEmpty())
        return library->at(0);
    return library->at(*m_list->at(qBound(0, index, m_list->size() - 1)));
}

int *HSheetRows::at1(int index) const
{
    if (index < 0 || index >= m_list->size())
        return nullptr;
    return m_list->at(index);
}

qint64 HSheetRows::totalHeights(int n) const
{
    if (n <= 0 || n >= m_list->size())
        return 0;
    HRowLibrary *library = m_spreadsheet ? m_spreadsheet->rowLibrary() : nullptr;
    if (!library)
        return 0;
    qint64 total = 0;
    for (int i = 1; i <= n; ++i) {
        const HRowAttribute *attr = library->at(*m_list->at(i));
        if (attr && attr->m_isVisible)
            total += attr->m_height;
    }
    return total;
}

int HSheetRows::append(const HRowAttribute &attr)
{
    HRowLibrary *library = m_spreadsheet ? m_spreadsheet->rowLibrary() : nullptr;
    int index = 0;
    if (library) {
        index = library->find(attr);
        if (index < 0)
            index = library->appendRow(attr);
    }
    return append(index);
}

int HSheetRows::append(int index)
{
    m_list->append(newHandle(index));
    return m_list->size() - 1;
}

void HSheetRows::insert(int position, int n)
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

void HSheetRows::insert(int position)
{
    Q_UNUSED(position)
    append(0);
}

void HSheetRows::removeAt(int position)
{
    if (position < 0 || position >= m_list->size())
        return;
    delete m_list->takeAt(position);
    minusMallocCount();
}

void HSheetRows::removeLast()
{
    removeAt(m_list->size() - 1);
}

int HSheetRows::find(const int *handle) const
{
    for (int i = 0; i < m_list->size(); ++i) {
        if (m_list->at(i) == handle)
            return i;
    }
    return -1;
}

void HSheetRows::clear()
{
    for (int *handle : qAsConst(*m_list)) {
        delete handle;
        minusMallocCount();
    }
    m_list->clear();
}

void HSheetRows::setRowHeight(int position, int height)
{
    modify(position, [height](HRowAttribute &attr) { attr.m_height = height; });
}

void HSheetRows::setRowVisable(int position, bool visible)
{
    modify(position, [visible](HRowAttribute &attr) { attr.m_isVisible = visible; });
}

void HSheetRows::setRowBKColor(int position, unsigned int color)
{
    modify(position, [color](HRowAttribute &attr) { attr.m_bkColor = color; });
}

void HSheetRows::setRowPageLine(int position, bool pageLine)
{
    modify(position, [pageLine](HRowAttribute &attr) { attr.m_isPageLine = pageLine; });
}

void HSheetRows::setRowManualPaging(int position, bool manualPaging)
{
    modify(position,
           [manualPaging](HRowAttribute &attr) { attr.m_isManualPaging = manualPaging; });
}

void HSheetRows::setRepeatedRowType(int position, HStyle::HRepeatedRowType type)
{
    modify(position, [type](HRowAttribute &attr) { attr.m_repeatedRowType = type; });
}

int *HSheetRows::newHandle(int index) const
{
    addMallocCount();
    return new int(index);
}

template<typename Change>
void HSheetRows::modify(int position, Change change)
{
    HRowLibrary *library = m_spreadsheet ? m_spreadsheet->rowLibrary() : nullptr;
    if (!library || m_list->isEmpty())
        return;
    int *handle = m_list->at(qBound(0, position, m_list->size() - 1));
    const HRowAttribute *current = library->at(*handle);
    if (!current)
        return;
    HRowAttribute copy = *current;
    change(copy);
    int index = library->find(copy);
    if (index < 0)
        index = library->appendRow(copy);
    *handle = index;
}
