#pragma once
// Paints sheets page by page onto a printer: a PDF file, a real printer or a
// print preview. Pages are the begin and end cells pagination stored in the
// sheet; each page's block of cells is placed on the printable area (margins,
// optional centring), with the fixed rows and columns repeated where the page
// set-up asks, plus the workbook's watermark and background and the page
// header and footer bands.
//
// Units: the printer is expected in QPrinter::ScreenResolution mode, so
// column widths and row heights (pixels at 96 dpi) are used as device pixels
// unscaled. Lives for one output, on the thread that owns the workbook.
#include <QList>
#include <QObject>
#include <QRectF>

#include "spreadsheet/model/HCell.h"

class HSheet;
class HSpreadsheet;
class QPainter;
class QPrinter;

class HSheetDrawer : public QObject {
    Q_OBJECT

public:
    // Neither is owned; the workbook becomes the QObject parent.
    HSheetDrawer(HSpreadsheet *spreadsheet, QPrinter *printer);
    ~HSheetDrawer() override;

    // One sheet with its page header and footer as stored (tags are not
    // replaced), named after the sheet; no copies or page range. Loads the
    // sheet's header and footer texts into the workbook's header and footer
    // sheets, which keep them afterwards. The workbook's page counter is not
    // reset. Nothing happens while the printer is already being painted on
    // (an output started from inside a drawing hook).
    virtual void drawSheet(HSheet *sheet);
    // The listed sheets as one document: the printer's copies (collated or
    // not) and page range, the workbook's "ExportSheetNames" filter, sheet
    // background and page tags. Resets the workbook's page counter, so the
    // page tags count the pages drawn by this call. The printer's copy count
    // is 1 afterwards: the copies are drawn here. Re-entry as for drawSheet.
    virtual void drawSheets(QList<HSheet *> &sheets);

    // Draws one page's cells with the painter's origin at the top-left of the
    // page block; pageIndex counts the pages of this sheet from 0. The fixed
    // strips come first (corner, fixed rows, fixed columns), then the body,
    // then merged cells reaching in from outside and, on page 0, the sheet's
    // plug-in shapes. `clip` is handed to every cell drawing as its area
    // rectangle; the caller sets the painter's clip. Advances the workbook's
    // page counter once (addPageIndex). The cells are drawn as one run
    // (HCellBatchPainter) with every background, as the ground under the
    // block is the caller's; drawSheet and drawSheets leave out white cell
    // backgrounds on white paper.
    static void drawSheetPage(QPainter &painter, HSheet &sheet, int pageIndex, const HCell &begin,
        const HCell &end, const QRectF &clip);

protected:
    HSpreadsheet *m_spreadsheet = nullptr;
    QPrinter *m_printer = nullptr;
};
