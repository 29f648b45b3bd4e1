#include "spreadsheet/widget/HSheetPrinter.h"

#include <QAbstractPrintDialog>
#include <QDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSheetDrawer.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

void setPdfOutput(QPrinter &printer, const QString &fileName)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
}

// Lets the user pick and set up the printer. Printing to a file and printing
// the current page only are not offered: the drawer prints whole sheets.
bool acceptPrintDialog(QPrinter &printer)
{
    QPrintDialog dialog(&printer, nullptr);
    dialog.setOptions(dialog.options() & ~QAbstractPrintDialog::PrintToFile
                      & ~QAbstractPrintDialog::PrintCurrentPage);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

QString HSheetPrinter::errorMessage(int errorId, const QString &fileName)
{
    switch (errorId) {
    case ErrorWritePdf:
        return QStringLiteral("PDF文件无法写入：") + fileName;
    default:
        return QString();
    }
}

HSheetPrinter::HSheetPrinter(HSpreadsheet *spreadsheet)
    : QObject(spreadsheet)
    , m_spreadsheet(spreadsheet)
{
}

void HSheetPrinter::printSheet(HSheet *pSheet, bool isShowDialog)
{
    Q_ASSERT(pSheet); // callers pass a sheet of the workbook
    QPrinter printer(QPrinter::ScreenResolution);
    pSheet->pageSetupInfo().initPrinter(&printer, QString());
    if (isShowDialog && !acceptPrintDialog(printer))
        return;
    HSheetDrawer drawer(m_spreadsheet, &printer);
    drawer.drawSheet(pSheet);
}

void HSheetPrinter::printSheets(QList<HSheet *> &sheets, bool isShowDialog)
{
    QPrinter printer(QPrinter::ScreenResolution);
    if (isShowDialog && !acceptPrintDialog(printer))
        return;
    HSheetDrawer drawer(m_spreadsheet, &printer);
    drawer.drawSheets(sheets);
}

bool HSheetPrinter::outputSheetToPDF(HSheet *pSheet, const QString &fileName)
{
    m_error = NoError;
    // An empty name would make the PDF engine paint into no device at all
    // while still reporting an active printer.
    if (fileName.isEmpty()) {
        m_error = ErrorWritePdf;
        return false;
    }
    Q_ASSERT(pSheet); // callers pass a sheet of the workbook
    QPrinter printer(QPrinter::ScreenResolution);
    setPdfOutput(printer, fileName);
    pSheet->pageSetupInfo().initPrinter(&printer, QString());
    HSheetDrawer drawer(m_spreadsheet, &printer);
    drawer.drawSheet(pSheet);
    return finishPdf(printer);
}

bool HSheetPrinter::outputSheetsToPDF(QList<HSheet *> &sheets, const QString &fileName)
{
    m_error = NoError;
    if (fileName.isEmpty()) {
        m_error = ErrorWritePdf;
        return false;
    }
    QPrinter printer(QPrinter::ScreenResolution);
    setPdfOutput(printer, fileName);
    // No initPrinter here: the drawer applies each sheet's own page set-up.
    HSheetDrawer drawer(m_spreadsheet, &printer);
    drawer.drawSheets(sheets);
    return finishPdf(printer);
}

bool HSheetPrinter::finishPdf(const QPrinter &printer)
{
    if (printer.printerState() != QPrinter::Error)
        return true;
    m_error = ErrorWritePdf;
    return false;
}
