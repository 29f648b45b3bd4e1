#pragma once
// Writes the sheets of a generated report into one XLSX workbook: one
// worksheet per sheet, or one worksheet per printed page of each sheet.
#include <QList>
#include <QString>

class HSheet;
class HTabulex;

class HSheetXlsx {
public:
    explicit HSheetXlsx(HTabulex *report);
    HSheetXlsx(const HSheetXlsx &) = delete;
    HSheetXlsx &operator=(const HSheetXlsx &) = delete;

    // One worksheet per selected sheet. 0, or HErrorIds::WriteXlsx when the
    // workbook could not be written (the error file is the caller's).
    int saveToXlsxFile(QList<HSheet *> &sheets, const QString &filePath);
    // One worksheet per printed page of each selected sheet; results as above.
    int saveToXlsxFileByPageSheet(QList<HSheet *> &sheets, const QString &filePath);

private:
    HTabulex *m_report = nullptr;
    int m_picIndex = 1;
};
