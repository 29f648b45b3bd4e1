// Cell expressions of a generated sheet.
#include "tabulex/output/HReportSheet.h"

int HReportSheet::calcCellsExpr()
{
    return 0; // filled by the cell-expression passes
}

void HReportSheet::clearCellsExprValue()
{
    cellExprValues.clear();
}
