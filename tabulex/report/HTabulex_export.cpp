#include "tabulex/report/HTabulex.h"

#include "spreadsheet/model/HErrorIds.h"

int HTabulex::outputReport_i(const QString &, bool, bool, bool, bool, bool, bool)
{
    return HErrorIds::NotBuilt;
}

void HTabulex::saveReportModelJson(const QString &) {}

void HTabulex::saveReportNeedExportCellsInfo(const QString &) {}

void HTabulex::onExportSheetBinData(const QString &, const QString &, const QString &) {}
