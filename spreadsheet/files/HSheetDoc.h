#pragma once
// The DOC export: a list of sheets as one word-processor document in Rich
// Text Format. Every visible row becomes a table row with one cell per
// visible column; merged cells become merged table cells, picture cells PNG
// pictures, and row 1 of the workbook's page header and footer sheets the
// document's header and footer. Page size and margins come from the first
// sheet of the list; sheets and manual row breaks start new pages.
//
// The file is plain ASCII: every other character is written as a Unicode
// escape and "\", "{" and "}" of sheet data are escaped, so neither the
// reader's code page nor a cell's text can change the document's structure.
// Font names are also given as GBK bytes under a Chinese character set,
// which is how readers without Unicode font tables find them.
//
// The workbook is not owned. One object may serve several exports; the font
// and colour tables live for one saveToDocFile call. Used on the export's
// thread; the workbook's hook handlers run inside the calls that emit them.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

class HCellData;
class HSheet;
class HSpreadsheet;

class HSheetDoc
{
public:
    explicit HSheetDoc(HSpreadsheet *spreadsheet);

    // Writes the sheets to path. The workbook's selected-export-sheets text
    // ({"ExportSheetNames": [...]}) picks the sheets written; any other text
    // writes them all. An empty list writes nothing and is not an error.
    // False when the file cannot be written: the workbook then gets error
    // 3033 with "文件无法写入：" and the path.
    [[nodiscard]] bool saveToDocFile(QList<HSheet *> &sheets, const QString &path);

    // Appends the cell definitions and the cell contents of one row for
    // columns 1..columnCount-1; x accumulates the right edge of the written
    // cells in pixels. New fonts and colours get the next free number.
    void saveRowCellsToDoc(HSheet *sheet, int row, int columnCount, long long &x,
                           QByteArray &cellDefinitions, QByteArray &cellContents,
                           QMap<QString, int> &fonts, QMap<unsigned int, int> &colours);

    // A text as RTF: ASCII as itself with "\", "{" and "}" escaped, a line
    // feed (a carriage return, a pair of both) as "\par ", a tab as "\tab ",
    // every other character as "\uN?" (a character above U+FFFF as its two
    // UTF-16 halves; N is the signed 16-bit value). Other control characters,
    // U+FFFE and U+FFFF are left out and counted in `dropped`.
    static QByteArray encodeText(const QString &text, int *dropped = nullptr);
    // A font name for the font table: ASCII names escaped as texts, others
    // as GBK bytes "\'hh".
    static QByteArray encodeFontName(const QString &name);

private:
    // One table row of sheet row `row` into `out`; `header` adds the centred
    // row flag of page header and footer rows.
    void appendTableRow(QByteArray &out, HSheet *sheet, int row, int totalWidth, bool header);
    // The cell's text part and picture part for a cell with a record.
    void appendCellContents(QByteArray &contents, HSheet *sheet, const HCellData &record,
                            int column, int row, QMap<QString, int> &fonts,
                            QMap<unsigned int, int> &colours);
    // Records of the row being written by column, filled from one walk of
    // the row; entries past the row's columns are null.
    void loadRowRecords(HSheet *sheet, int row, int columnCount);

    HSpreadsheet *m_spreadsheet = nullptr;
    // The tables of the current saveToDocFile call.
    QMap<QString, int> m_fonts;
    QMap<unsigned int, int> m_colours;
    QVector<const HCellData *> m_rowRecords;
    QVector<int> m_rowRecordColumns; // the entries of m_rowRecords that are set
};
