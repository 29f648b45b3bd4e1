// The workbook's page set-up command.
#include "spreadsheet/widget/HSpreadsheet.h"

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HPageSetup.h"

void HSpreadsheet::showPageSetup()
{
    // exec() below runs its own event loop, so this command can arrive again while the dialog is
    // open; the second call ends here.
    if (m_pageSetupDialog)
        return;
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    m_pageSetupDialog = new HPageSetup(&sheet->pageSetupInfo());
    addMallocCount();
    if (m_pageSetupDialog->exec() == QDialog::Accepted)
        setPageSetupInfo(m_pageSetupDialog->m_pageSetupInfo);
    delete m_pageSetupDialog;
    minusMallocCount();
    // Null lets the next call pass the guard at the top.
    m_pageSetupDialog = nullptr;
}
