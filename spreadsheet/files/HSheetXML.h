#pragma once
// The XML page export: the laid-out pages of a list of sheets as one
// document, each page with its column widths, row heights and the cells that
// print on it, every cell with its own style. Cells the workbook's host marks
// as pictures are drawn into numbered PNG files in the target directory.
//
// The picture counter (1 in a new exporter) numbers the picture files of all
// exports made with one exporter and grows by one for each file written. The
// sheets are not owned; used on the export's thread, and the workbook's hook
// handlers run inside the calls that emit them.
//
// Texts are reduced to the characters XML 1.0 allows (a cell may hold control
// characters or a lone surrogate, which would make the document unreadable).
#include <QByteArray>
#include <QList>
#include <QString>

class HCell;
class HCellData;
class HSheet;
class QDomDocument;
class QDomElement;

class HSheetXML
{
public:
    HSheetXML();

    // Writes the document to directory + "/" + fileName. False when the file
    // cannot be written; the first sheet's workbook then gets error 3033 with
    // "文件无法写入：" and the path. An empty list writes a document without
    // sheets.
    [[nodiscard]] bool saveToXMLFile(QList<HSheet *> &sheets, const QString &directory,
                                     const QString &fileName);
    // The document as UTF-8 text indented by 4; pictures go into directory.
    void saveToXMLStream(QList<HSheet *> &sheets, const QString &directory, QByteArray &bytes);
    // Appends the "Cell" elements of one page, begin..end as the pagination
    // gives them; positions count from the first cell of each region.
    void savePageToXMLStream(QDomDocument &doc, QDomElement &pageElement,
                             const QString &directory, HSheet *sheet, HCell &begin, HCell &end);
    // Appends one "Cell" element for the record at (column, row), placed at
    // (x, y) within its region.
    void saveCellToXMLStream(QDomDocument &doc, QDomElement &pageElement, HSheet *sheet,
                             const HCellData &record, const QString &directory, int column,
                             int row, int x, int y);

    // The text without the characters XML 1.0 forbids: controls other than
    // tab, line feed and carriage return, lone surrogates, U+FFFE and U+FFFF.
    static QString xmlSafeText(const QString &text);

private:
    int m_picIndex = 1;
};
