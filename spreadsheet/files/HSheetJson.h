#pragma once
// The page export: turns laid-out sheets into one compact JSON text per
// printed page for a viewer that draws each page by itself, and writes the
// texts as files into an export directory. Every text carries the export-wide
// tables (font families, colours), the list of paged sheets and exactly one
// page with its column widths, row heights, cells and shapes.
//
// One object serves one export: its tables and the picture counter run on
// across sheets, pages and the sub-report pass, so an index or a picture
// number means the same in every file of the export. The sheets are not
// owned. Used on the export's thread; the workbook's hook handlers run inside
// the calls that emit them and may add members to the objects they receive.
//
// Sheet names and the given file name are the untrusted parts of the file
// names: they pass through safeFileNamePart (HFileName.h), so every file
// stays inside the export directory and distinct sheet names give distinct
// files; the texts keep the real names.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <rapidjson/fwd.h>

class HCell;
class HCellData;
class HSheet;

class HSheetJson
{
public:
    using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

    // Error ids of page files; they reach error files, never renumber.
    enum Error : int {
        NoError = 0,
        ErrorPageFile = 3002,      // "导出报表数据json失败。"
        ErrorSubReportFile = 3017, // "生成子报表json文件失败。"
    };

    HSheetJson();

    // Writes <dir>/<path of fileName>/<base of fileName>_<sheet>_<n>.bin for
    // the n-th page (from 1) of each sheet that is not a sub-report sheet,
    // then <dir>/<sheet>.json with the first page of each sub-report sheet.
    // The path of fileName stays below dir: its ".." components are cleaned
    // like sheet names.
    // A file that cannot be written is reported to the workbook and skipped;
    // returns NoError or the id of the last failure. An empty list writes
    // nothing.
    int saveToJsonFile(QList<HSheet *> &sheets, const QString &dir, const QString &fileName);
    // Appends one UTF-8 text per page and, for each, the name of its sheet.
    void saveToJsonStream(QList<HSheet *> &sheets, const QString &dir,
                          QList<QByteArray> &pageTexts, QList<QString> &pageSheetNames,
                          bool skipSubReportSheets);
    // Appends the page objects of one sheet to pageArray, numbered on from
    // the root's running page total, and returns the sheet's page count.
    // sheetIndex is not used.
    int saveToJson(HSheet *sheet, int sheetIndex, const QString &dir, rapidjson::Value &root,
                   Allocator &allocator, rapidjson::Value &pageArray);
    // Fills one page object from "SheetType" on. On a sheet that is not a
    // form, begin becomes the page's adjusted begin cell (the first column
    // or row after the fixed ones where the page starts at 1).
    void savePageToJsonStream(rapidjson::Value &root, rapidjson::Value &page,
                              Allocator &allocator, int pageIndex, const QString &dir,
                              HSheet *sheet, HCell &begin, HCell &end);
    // Appends the cell's object to cells, or nothing when the record is not
    // shown on this page (only the first page shows a record that is not
    // shown on every page).
    void saveCellToJsonStream(rapidjson::Value &cells, Allocator &allocator, HSheet *sheet,
                              int pageIndex, const HCellData &record, const QString &dir,
                              int column, int row, int pageColumn, int pageRow);

    // The file name of the n-th page (from 1) of a sheet in a page export
    // whose files start with base: base + "_" + the sheet name made safe
    // (safeFileNamePart) + "_" + n + ".bin". Readers of an export find the
    // pages under the same names.
    static QString pageFileName(const QString &base, const QString &sheetName, int n);
    // The ".json" twin of a page file: the path with its final ".bin"
    // replaced; empty when the path does not end in ".bin" (a folder
    // "x.bin" is no page file).
    static QString pageFileTwin(const QString &pageFile);

    // The page text of a cell: "&", "<" and ">" as HTML entities, and each
    // run of L spaces as L / 2 "&nbsp;" followed by one space when L is odd.
    static QString toPageText(const QString &text);

    // Every page text repeats the export's shared part (its settings, font
    // and colour tables and the list of sheets), so many sheets of many pages
    // would write that part sheets × pages times. An export whose repeated
    // shared part would pass this many bytes in all is refused whole with
    // HErrorIds::PageJsonTooLarge; default 256 MiB, far above any report of
    // real size (a few sheets give a shared part of a few hundred bytes).
    static void setMaxRepeatedHeadBytes(qint64 bytes);
    static qint64 maxRepeatedHeadBytes();
    // Pages one call may write: the sheets' page count is checked before any
    // page is built, and an export past it is refused whole with the same
    // error. A large empty grid has millions of pages; default 50 000.
    static void setMaxPageCount(qint64 pages);
    static qint64 maxPageCount();

private:
    // The page texts of one call: each is head + pages[k] + tail, with
    // sheetNames[k] the name of its sheet.
    struct PageTexts {
        QByteArray head;
        QByteArray tail;
        QList<QByteArray> pages;
        QList<QString> sheetNames;
    };
    // Pages every listed sheet (sub-report sheets skipped when asked) and
    // writes the shared root once.
    void savePageTexts(
        QList<HSheet *> &sheets, const QString &dir, bool skipSubReportSheets, PageTexts &texts);
    // False, with the error reported to the workbook, when the texts would
    // repeat their shared part past maxRepeatedHeadBytes.
    static bool fitsRepeatBound(const PageTexts &texts, HSheet *first);
    // False, with the error reported, when the listed sheets (sub-report
    // sheets skipped when asked) have more than maxPageCount pages.
    static bool fitsPageBound(const QList<HSheet *> &sheets, bool skipSubReportSheets);

    int fontIndex(const QString &family);
    int colorIndex(unsigned int argb);

    int m_picIndex = 1;
    QHash<QString, int> m_fontIndex;
    QStringList m_fontList;
    QHash<unsigned int, int> m_colorIndex;
    QVector<unsigned int> m_colorList;
};
