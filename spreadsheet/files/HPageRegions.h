#pragma once
// Where the cell records of a printed page come from, shared by the page
// exports (JSON, XML) and the row walk of the DOC export. A page begin..end
// as the sheet's pagination gives it prints up to four regions, in this
// order: the fixed corner, the fixed rows, the fixed columns and the page
// area. The fixed counts include the header, so the fixed data columns are
// 1..F-1 and the fixed data rows 1..G-1; a page starting at column 1 (row 1)
// has its page area start after the fixed columns (rows).
//
// The walk reads only the records inside a rectangle: the row map is entered
// at the first row by its bounds and each row at its first column, so a page
// costs its own records, not the sheet's.
#include <QVector>

#include "spreadsheet/model/HCell.h"
#include "spreadsheet/sheet/HSheet.h"

struct HPageRegion {
    enum Kind { FixedCorner, FixedRows, FixedColumns, PageArea };

    Kind kind = PageArea;
    int firstColumn = 1;
    int lastColumn = 0;
    int firstRow = 1;
    int lastRow = 0;
    // Page position of the region's first cell where a page keeps its first
    // columns and rows for the fixed ones (the JSON page layout).
    int reservedColumn = 1;
    int reservedRow = 1;

    bool isFixed() const { return kind != PageArea; }
    bool isEmpty() const { return firstColumn > lastColumn || firstRow > lastRow; }
};

namespace HPageRegions {

// The first cell of the page area: the given begin, moved past the fixed
// columns (rows) where it is column (row) 1.
HCell pageAreaBegin(const HSheet &sheet, const HCell &begin);

// The regions the page prints, in writing order, from the sheet's fixed
// counts and its page set-up's repeat flags; regions with no cells are left
// out.
QVector<HPageRegion> regions(const HSheet &sheet, const HCell &begin, const HCell &end);

// Calls visit(column, row, record) for every record of columns c1..c2 x rows
// r1..r2, rows ascending, then columns ascending. Null records are skipped.
template<typename Visit>
void forEachRecord(const HSheet &sheet, int c1, int c2, int r1, int r2, Visit &&visit)
{
    if (c1 > c2 || r1 > r2)
        return;
    const HCellDataMap &map = sheet.cellDataMap();
    for (auto row = map.lowerBound(r1); row != map.cend() && row.key() <= r2; ++row) {
        const HRowCellMap *columns = row.value();
        if (!columns)
            continue;
        for (auto cell = columns->lowerBound(c1); cell != columns->cend() && cell.key() <= c2;
             ++cell) {
            if (const HCellData *record = cell.value())
                visit(cell.key(), row.key(), *record);
        }
    }
}

template<typename Visit>
void forEachRecord(const HSheet &sheet, const HPageRegion &region, Visit &&visit)
{
    forEachRecord(sheet, region.firstColumn, region.lastColumn, region.firstRow, region.lastRow,
                  visit);
}

} // namespace HPageRegions
