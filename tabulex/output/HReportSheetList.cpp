/*
 * Finds a sheet by scanning the list in order.
 */
#include "tabulex/output/HReportSheetList.h"

#include "spreadsheet/sheet/HSheet.h"

HSheet *HReportSheetList::find(const QString &name) const
{
    for (HSheet *sheet : *this) {
        // Of duplicate names, the first wins.
        if (sheet && sheet->sheetName() == name)
            return sheet;
    }
    return nullptr;
}
