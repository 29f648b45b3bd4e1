#pragma once
// Writes the sheets of a generated report into one XLSX workbook: one
// worksheet per sheet, or one worksheet per printed page of each sheet.
//
// The workbook is written in libxlsxwriter's constant-memory mode: every
// worksheet row goes out in ascending order and is freed when the next one
// starts, so memory stays flat whatever the cell count. Row heights, merged
// areas and cells are therefore emitted strictly row by row (see the row
// stream in the .cpp). Cell formats are shared: one libxlsxwriter format per
// distinct set of cell properties, created on first use within one workbook.
//
// Numbers and dates go out as values with a number format that shows the
// grid's text; a date before 1 March 1900, which the workbook's date system
// cannot hold as every reader shows it, goes out as that text. A text over
// the 32,767 characters a cell holds is cut to them, and every cut or
// refused write is logged (lcOutput) with its sheet and cell.
//
// One object serves one export on one thread; it is not copied.
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

class HCellData;
class HSheet;
class HTabulex;
struct HColumnAttribute;
struct HRowAttribute;
struct lxw_workbook;
struct lxw_worksheet;

class HSheetXlsx
{
public:
    explicit HSheetXlsx(HTabulex *report);
    ~HSheetXlsx();
    HSheetXlsx(const HSheetXlsx &) = delete;
    HSheetXlsx &operator=(const HSheetXlsx &) = delete;

    // One worksheet per selected sheet. 0, or HErrorIds::WriteXlsx when the
    // workbook could not be written, or HErrorIds::WorksheetTooSmall when
    // cells lay past a worksheet's last row or column: the workbook then
    // holds every cell up to the limit (the error file is the caller's).
    int saveToXlsxFile(QList<HSheet *> &sheets, const QString &filePath);
    // One worksheet per printed page of each selected sheet; results as above.
    int saveToXlsxFileByPageSheet(QList<HSheet *> &sheets, const QString &filePath);
    // The message of WorksheetTooSmall, naming the sheet and the first cell
    // left out ("S1"!A1048577); empty when none was.
    QString lostCellMessage() const;

    // Writes one cell of `sheet` (column x, row y) at worksheet (row, col):
    // format, merged area, value, comment, picture, then the sheet's own
    // hook. Within one worksheet calls must come in ascending worksheet rows
    // (constant-memory mode drops a write to a row already passed); the
    // columns of one row may come in any order. A merged area over several
    // rows is registered when the writer's row stream reaches its last row,
    // so it takes one of the two save calls to complete it.
    void saveCellToWorksheet(lxw_workbook *workbook, lxw_worksheet *worksheet, HSheet *sheet,
                             const HCellData &cell, int x, int y, int col, int row,
                             const QString &pictureDirectory);

    // ---- Conversions, exposed for the tests ----
    // XLSX paper code of a page set-up paper type (QPageSize numbering); A4
    // (9) for every type without one of its own.
    static int paperCode(int paperType);
    // Width in character units, 0 for a hidden column.
    static double columnWidth(const HColumnAttribute &column);
    // Height in points, 0 for a hidden row.
    static double rowHeight(const HRowAttribute &row);
    // The number format text of a cell; `zeroAsBlank` puts the section that
    // shows zero as nothing in front.
    static QString numberFormat(int cellType, int dataType, int property, bool zeroAsBlank);
    // A worksheet name the XLSX format accepts: at most 31 characters (the
    // end of `base` gives way to `suffix`), none of []:*?/\, no apostrophe
    // at either end, and not in `used` (compared ignoring case, as readers
    // do); then added to `used`.
    static QString worksheetName(const QString &base, const QString &suffix, QStringList &used);

private:
    // Closes the workbook: its error, else that of a cell left out, else 0.
    int closedResult(lxw_workbook *workbook, const QString &filePath);
    // saveCellToWorksheet with the cell's actual value already found (null
    // for none), as the workbook writers walk the values along with the
    // cells.
    void writeCell(lxw_workbook *workbook, lxw_worksheet *worksheet, HSheet *sheet,
                   const HCellData &cell, int x, int y, int col, int row,
                   const QString &pictureDirectory, const QString *actualValue);

    struct Private;
    std::unique_ptr<Private> d;
    HTabulex *m_report = nullptr;
    int m_picIndex = 1;
    // Set while a workbook writer runs and the report's own slot is the only
    // one asked about cell pictures: the report is then asked directly with
    // the record at hand instead of through a signal per cell.
    bool m_askReportDirectly = false;
};

// Date serials: days since 1899-12-30 with the time of day as the fraction
// (1900-01-01 is 2.0, noon adds 0.5). An impossible date gives 1.0; an
// impossible time is dropped.
double EncodeDateTime(quint16 year, quint16 month, quint16 day, quint16 hour, quint16 minute,
                      quint16 second, quint16 millisecond);
// The reverse; a serial outside -657434..2958466 leaves every output as it was.
void DecodeDateTime(double serial, quint16 &year, quint16 &month, quint16 &day, quint16 &hour,
                    quint16 &minute, quint16 &second, quint16 &millisecond);
// Truncating division; both results cut to 16 bits.
void DivMod(int dividend, int divisor, quint16 &quotient, quint16 &remainder);
// Deletes a record (a null one too counts), nulls the pointer and counts one
// object less.
void deleteCellDataObject1(HCellData *&cell);
