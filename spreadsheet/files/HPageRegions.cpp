/*
 * Splits one printed page into rectangles of cells. pageAreaBegin moves a start at column or row 1
 * past the fixed ones, and regions builds on it, so the page area and the fixed parts do not
 * overlap there.
 */
#include "spreadsheet/files/HPageRegions.h"

#include <QtGlobal>

namespace HPageRegions {

HCell pageAreaBegin(const HSheet &sheet, const HCell &begin)
{
    const int fc = qMax(1, sheet.getFixColumnCount());
    const int fr = qMax(1, sheet.getFixRowCount());
    return HCell(begin.x() == 1 ? fc : begin.x(), begin.y() == 1 ? fr : begin.y());
}

QVector<HPageRegion> regions(const HSheet &sheet, const HCell &begin, const HCell &end)
{
    const int fc = qMax(1, sheet.getFixColumnCount());
    const int fr = qMax(1, sheet.getFixRowCount());
    const HCell area = pageAreaBegin(sheet, begin);
    const HPageSetupInfo &setup = sheet.pageSetupInfo();
    const bool everyPageColumns = setup.m_isPrintFixedCols;
    const bool everyPageRows = setup.m_isPrintFixedRows;

    // With fixed counts 3 and 2, a page from (1,1) to (10,20) gives the corner 1..2 x 1, the rows
    // 3..10 x 1, the columns 1..2 x 2..20 and the area 3..10 x 2..20.
    QVector<HPageRegion> out;
    const auto add = [&out](HPageRegion::Kind kind, int c1, int c2, int r1, int r2, int pc,
                            int pr) {
        HPageRegion region;
        region.kind = kind;
        region.firstColumn = c1;
        region.lastColumn = c2;
        region.firstRow = r1;
        region.lastRow = r2;
        region.reservedColumn = pc;
        region.reservedRow = pr;
        // A fixed count of 1 means header only: lastColumn or lastRow is then 0 and the fixed
        // region drops out here.
        if (!region.isEmpty())
            out.append(region);
    };
    if ((everyPageColumns && everyPageRows) || (begin.x() == 1 && begin.y() == 1))
        add(HPageRegion::FixedCorner, 1, fc - 1, 1, fr - 1, 1, 1);
    if (begin.y() == 1 || everyPageRows)
        add(HPageRegion::FixedRows, area.x(), end.x(), 1, fr - 1, fc, 1);
    if (begin.x() == 1 || everyPageColumns)
        add(HPageRegion::FixedColumns, 1, fc - 1, area.y(), end.y(), 1, fr);
    add(HPageRegion::PageArea, area.x(), end.x(), area.y(), end.y(), fc, fr);
    return out;
}

} // namespace HPageRegions
