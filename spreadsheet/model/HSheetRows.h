#pragma once
// The rows of one sheet: handles into the workbook's row pool, kept as
// HSheetLines describes. Position 0 is the header row, positions 1 to
// size() - 1 the data rows.
#include <QtGlobal>

#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HSheetLines.h"

class HSheet;
class HSpreadsheet;

class HSheetRows : public HSheetLines<HRowAttribute>
{
public:
    // Neither pointer is owned; the pool is reached through the workbook.
    HSheetRows(HSheet *sheet, HSpreadsheet *spreadsheet);
    virtual ~HSheetRows();

    // The attribute of a position clamped into the list; index 0 of the pool
    // when the list is empty, null only when the workbook has no row pool.
    const HRowAttribute *at(int index) const;
    // Sum of the heights of the visible data rows at positions 1 to n; 0
    // when n <= 0 or n >= size().
    qint64 totalHeights(int n) const;

    // Appends a row with the attribute (found in or added to the pool) and
    // returns its position.
    int append(const HRowAttribute &attr);
    using HSheetLines::append;
    // Appends one row holding pool index 0 at the end; the position is not
    // used, unlike HSheetColumns::insert(int).
    void insert(int position);
    using HSheetLines::insert;

    // Setters of one row; the position is clamped into the list and an empty
    // list ignores them.
    void setRowHeight(int position, int height);
    void setRowVisable(int position, bool visible);
    void setRowBKColor(int position, unsigned int color);
    void setRowPageLine(int position, bool pageLine);
    void setRowManualPaging(int position, bool manualPaging);
    void setRepeatedRowType(int position, HStyle::HRepeatedRowType type);

private:
    // The workbook's row pool, or null without one.
    HAttributePool<HRowAttribute> *pool() const;
};
