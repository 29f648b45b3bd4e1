/*
 * Reuses the header band as a footer, filled from the bound sheet's footer text.
 */
#include "spreadsheet/sheet/HPageFooterSheet.h"

#include <QObject>

HPageFooterSheet::HPageFooterSheet(HSpreadsheet *spreadsheet)
    : HPageHeaderSheet(spreadsheet)
{
    setSheetType(HStyle::SheetType_PageFooter);
    setSheetName(QObject::tr("Pagefooter"));
}

HPageFooterSheet::~HPageFooterSheet() = default;

void HPageFooterSheet::setCurrSheet(HSheet *sheet)
{
    // Rebinding the same sheet reloads nothing; going from a sheet to null empties the band.
    if (bind(sheet))
        loadPageText(sheet ? sheet->m_pageFooterText : QString());
}
