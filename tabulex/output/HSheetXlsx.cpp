#include "tabulex/output/HSheetXlsx.h"

#include "spreadsheet/model/HErrorIds.h"

HSheetXlsx::HSheetXlsx(HTabulex *report) : m_report(report) {}

int HSheetXlsx::saveToXlsxFile(QList<HSheet *> &, const QString &)
{
    return HErrorIds::WriteXlsx;
}

int HSheetXlsx::saveToXlsxFileByPageSheet(QList<HSheet *> &, const QString &)
{
    return HErrorIds::WriteXlsx;
}
