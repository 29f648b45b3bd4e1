#pragma once
// The columns of one sheet: handles into the workbook's column pool, kept as
// HSheetLines describes. Position 0 is the header column, positions 1 to
// size() - 1 the data columns.
#include <QtGlobal>

#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HSheetLines.h"

class HSheet;
class HSpreadsheet;

class HSheetColumns : public HSheetLines<HColumnAttribute>
{
public:
    // Neither pointer is owned; the pool is reached through the workbook.
    HSheetColumns(HSheet *sheet, HSpreadsheet *spreadsheet);
    virtual ~HSheetColumns();

    // The attribute of a position clamped into the list; index 0 of the pool
    // when the list is empty, null only when the workbook has no column pool.
    const HColumnAttribute *at(int index) const;
    // Sum of the widths of the visible data columns at positions 1 to n; 0
    // when n <= 0 or n >= size().
    qint64 totalWidths(int n) const;

    // Appends a column with the attribute (found in or added to the pool) and
    // returns its position.
    int append(const HColumnAttribute &attr);
    using HSheetLines::append;
    // Inserts one column holding pool index 0 at a position clamped into
    // 0..size().
    void insert(int position);
    using HSheetLines::insert;

    // Setters of one column; the position is clamped into the list and an
    // empty list ignores them.
    void setColWidth(int position, int width);
    void setColVisable(int position, bool visible);
    void setColumnBKColor(int position, unsigned int color);
    void setColPageLine(int position, bool pageLine);
    void setColManualPaging(int position, bool manualPaging);

private:
    // The workbook's column pool, or null without one.
    HAttributePool<HColumnAttribute> *pool() const;
};
