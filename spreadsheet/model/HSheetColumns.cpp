/*
 * Ties the generic line list to the workbook's column pool: the methods fetch the pool anew
 * through pool() and leave the work to HSheetLines. A setter re-points one handle, so columns that
 * shared the old entry keep it.
 */
#include "spreadsheet/model/HSheetColumns.h"

#include "spreadsheet/model/HColumnLibrary.h"
#include "spreadsheet/widget/HSpreadsheet.h"

HSheetColumns::HSheetColumns(HSheet *sheet, HSpreadsheet *spreadsheet)
    : HSheetLines(sheet, spreadsheet)
{
}

HSheetColumns::~HSheetColumns() = default;

const HColumnAttribute *HSheetColumns::at(int index) const
{
    return attrAt(pool(), index);
}

qint64 HSheetColumns::totalWidths(int n) const
{
    // Widths 60, 50 (hidden) and 40 at positions 1 to 3 give 100 for n = 3.
    return totalSize(pool(), n, &HColumnAttribute::m_width);
}

int HSheetColumns::append(const HColumnAttribute &attr)
{
    return appendAttr(pool(), attr);
}

void HSheetColumns::insert(int position)
{
    insert(position, 1);
}

void HSheetColumns::setColWidth(int position, int width)
{
    setField(pool(), position, &HColumnAttribute::m_width, width);
}

void HSheetColumns::setColVisable(int position, bool visible)
{
    setField(pool(), position, &HColumnAttribute::m_isVisible, visible);
}

void HSheetColumns::setColumnBKColor(int position, unsigned int color)
{
    // setField deduces its field type from both arguments, so the value's type must match the
    // member's exactly.
    setField(pool(), position, &HColumnAttribute::m_bkColor, color);
}

void HSheetColumns::setColPageLine(int position, bool pageLine)
{
    setField(pool(), position, &HColumnAttribute::m_isPageLine, pageLine);
}

void HSheetColumns::setColManualPaging(int position, bool manualPaging)
{
    setField(pool(), position, &HColumnAttribute::m_isManualPaging, manualPaging);
}

HAttributePool<HColumnAttribute> *HSheetColumns::pool() const
{
    return spreadsheet() ? spreadsheet()->columnLibrary() : nullptr;
}
