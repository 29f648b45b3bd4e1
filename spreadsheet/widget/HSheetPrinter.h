#pragma once
// Creates the QPrinter of one output (a PDF file, or a real printer, optionally
// chosen in Qt's print dialog) and hands it to a page drawer. Created for one
// output and deleted right after it; the workbook is its QObject parent and is
// not owned. Printers are in ScreenResolution mode, so sheet pixels are
// device pixels.
#include "spreadsheet/model/HErrorIds.h"

#include <QList>
#include <QObject>
#include <QString>

class HSheet;
class HSpreadsheet;
class QPrinter;

class HSheetPrinter : public QObject
{
    Q_OBJECT

public:
    // Error ids of PDF output (from the table of HErrorIds.h).
    enum Error : int {
        NoError = 0,
        ErrorWritePdf = HErrorIds::WritePdf, // "PDF文件无法写入：" + file name
    };
    // The message of an error id for the given output file; empty for
    // NoError and unknown ids.
    static QString errorMessage(int errorId, const QString &fileName);

    explicit HSheetPrinter(HSpreadsheet *spreadsheet);

    // pSheet is never null.
    // Print on a printer; with isShowDialog the user picks it first and a
    // cancelled dialog prints nothing. printSheet applies the sheet's page
    // set-up itself, printSheets leaves that to the drawer per sheet.
    void printSheet(HSheet *pSheet, bool isShowDialog);
    void printSheets(QList<HSheet *> &sheets, bool isShowDialog);
    // Write the sheets into one PDF file. False, with error() set to
    // ErrorWritePdf, when the file could not be opened for writing (an empty
    // name, a missing or read-only folder); nothing is written then.
    [[nodiscard]] bool outputSheetToPDF(HSheet *pSheet, const QString &fileName);
    [[nodiscard]] bool outputSheetsToPDF(QList<HSheet *> &sheets, const QString &fileName);
    // Previews are shown by HPrintPreviewDialog; nothing to do here.
    void preview() {}

    // Error id of the last PDF output, NoError after a success.
    int error() const { return m_error; }

private:
    // The painter the drawer opened on a PDF printer failed to start: the
    // PDF engine leaves the printer in the Error state then.
    bool finishPdf(const QPrinter &printer);

    HSpreadsheet *m_spreadsheet = nullptr;
    int m_error = NoError;
};
