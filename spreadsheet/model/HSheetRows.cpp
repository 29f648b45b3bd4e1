/*
 * Ties the generic line list to the workbook's row pool, which pool() looks up for the getters and
 * setters. Handles are plain pool indices, so they mean something only together with that
 * workbook's pool.
 */
#include "spreadsheet/model/HSheetRows.h"

#include "spreadsheet/model/HRowLibrary.h"
#include "spreadsheet/widget/HSpreadsheet.h"

HSheetRows::HSheetRows(HSheet *sheet, HSpreadsheet *spreadsheet)
    : HSheetLines(sheet, spreadsheet)
{
}

HSheetRows::~HSheetRows() = default;

const HRowAttribute *HSheetRows::at(int index) const
{
    return attrAt(pool(), index);
}

qint64 HSheetRows::totalHeights(int n) const
{
    return totalSize(pool(), n, &HRowAttribute::m_height);
}

int HSheetRows::append(const HRowAttribute &attr)
{
    return appendAttr(pool(), attr);
}

void HSheetRows::insert(int position)
{
    Q_UNUSED(position)
    append(0);
}

void HSheetRows::setRowHeight(int position, int height)
{
    // With 5 rows, position 9 changes row 4 and position 0 the header row. Other rows on the same
    // pool entry keep their height.
    setField(pool(), position, &HRowAttribute::m_height, height);
}

void HSheetRows::setRowVisable(int position, bool visible)
{
    setField(pool(), position, &HRowAttribute::m_isVisible, visible);
}

void HSheetRows::setRowBKColor(int position, unsigned int color)
{
    setField(pool(), position, &HRowAttribute::m_bkColor, color);
}

void HSheetRows::setRowPageLine(int position, bool pageLine)
{
    setField(pool(), position, &HRowAttribute::m_isPageLine, pageLine);
}

void HSheetRows::setRowManualPaging(int position, bool manualPaging)
{
    setField(pool(), position, &HRowAttribute::m_isManualPaging, manualPaging);
}

void HSheetRows::setRepeatedRowType(int position, HStyle::HRepeatedRowType type)
{
    setField(pool(), position, &HRowAttribute::m_repeatedRowType, type);
}

HAttributePool<HRowAttribute> *HSheetRows::pool() const
{
    // HRowLibrary inherits the pool privately; this conversion compiles only because it declares
    // HSheetRows a friend.
    return spreadsheet() ? spreadsheet()->rowLibrary() : nullptr;
}
