#include "tabulex/output/HReportSheet.h"

#include "tabulex/report/HTabulex.h"

HReportSheet::HReportSheet(HTabulex *report) : HSheet(report), reportObject(report) {}

HReportSheet::~HReportSheet() = default;

void HReportSheet::moveAllCellsByAlign()
{
    // filled with the alignment slide
}
