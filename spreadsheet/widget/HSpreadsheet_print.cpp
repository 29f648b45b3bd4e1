// The workbook's output entry points: PDF files, printing, preview,
// repagination and manual page breaks.
#include "spreadsheet/widget/HSpreadsheet.h"

#include <QMessageBox>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HPageSetupInfo.h"
#include "spreadsheet/widget/HSheetPrinter.h"

namespace {

void reportPdfFailure(HSpreadsheet *spreadsheet, int errorId, const QString &fileName)
{
    spreadsheet->exportErrorInfoFile(errorId, HSheetPrinter::errorMessage(errorId, fileName));
    spreadsheet->setErrorID(errorId);
}

} // namespace

// ---- Pages ----

void HSpreadsheet::calcAllPageInfo()
{
    for (HSheet *sheet : qAsConst(*m_sheets))
        sheet->calcPageInfo(nullptr, nullptr);
}

void HSpreadsheet::setPageSetupInfo(const HPageSetupInfo &info)
{
    if (HSheet *sheet = getCurrSheet())
        sheet->pageSetupInfo() = info;
    calcAllPageInfo();
}

void HSpreadsheet::moveToNextPage()
{
    if (HSheet *sheet = getCurrSheet())
        sheet->moveToNextPage();
}

void HSpreadsheet::moveToPreviousPage()
{
    if (HSheet *sheet = getCurrSheet())
        sheet->moveToPreviousPage();
}

void HSpreadsheet::setColManualPaging(int colIndex, bool b)
{
    if (HSheet *sheet = getCurrSheet())
        sheet->setColManualPaging(colIndex, b);
}

void HSpreadsheet::setRowManualPagint(int rowIndex, bool b)
{
    if (HSheet *sheet = getCurrSheet())
        sheet->setRowManualPaging(rowIndex, b);
}

void HSpreadsheet::setCurrColManualPaging(bool b)
{
    if (HSheet *sheet = getCurrSheet())
        sheet->setCurrColManualPaging(b);
}

void HSpreadsheet::setCurrRowManualPaging(bool b)
{
    if (HSheet *sheet = getCurrSheet())
        sheet->setCurrRowManualPaging(b);
}

// ---- Printing and preview ----

void HSpreadsheet::print(bool, QList<HSheet *> &)
{
    QMessageBox::information(nullptr, tr("Information"), tr("OnlineVersionInfo"), QMessageBox::Ok);
}

void HSpreadsheet::preview()
{
    const HSheet *sheet = getCurrSheet();
    if (!sheet || !sheet->isAllowPrint())
        return;
    m_isPrinting = true;
    calcAllSheetExpression();
    m_isPrinting = false;
}

// ---- PDF output ----

void HSpreadsheet::outputSheetToPDF(HSheet *pSheet, const QString &fileName)
{
    // An output under way (a drawing hook asking for another) writes nothing.
    if (m_sheetPrinter || !pSheet)
        return;
    // Expressions and shown values follow the printing rules (hidden zeros
    // and the like) while m_isPrinting is set.
    m_isPrinting = true;
    calcAllSheetExpression();

    runPdfOutput(fileName, [pSheet, &fileName](HSheetPrinter &printer) {
        return printer.outputSheetToPDF(pSheet, fileName);
    });
}

void HSpreadsheet::outputSheetsToPDF(QList<HSheet *> &sheets, const QString &fileName)
{
    if (m_sheetPrinter)
        return;
    m_isPrinting = true;
    // Only the listed sheets are recalculated.
    for (HSheet *sheet : qAsConst(sheets)) {
        if (sheet)
            sheet->calcAllCellsExpression();
    }

    runPdfOutput(fileName, [&sheets, &fileName](HSheetPrinter &printer) {
        return printer.outputSheetsToPDF(sheets, fileName);
    });
}

// One PDF output through a printer that lives for the call; m_isPrinting is
// set by the caller before it recalculates.
void HSpreadsheet::runPdfOutput(const QString &fileName,
                                const std::function<bool(HSheetPrinter &)> &output)
{
    m_sheetPrinter = new HSheetPrinter(this);
    addMallocCount();
    const bool ok = output(*m_sheetPrinter);
    const int errorId = m_sheetPrinter->error();
    delete m_sheetPrinter;
    minusMallocCount();
    m_sheetPrinter = nullptr;
    m_isPrinting = false;

    // Reported after the state is cleared, so a hook may start another output.
    if (!ok)
        reportPdfFailure(this, errorId, fileName);
}
