#pragma once
// The JSON template document (".cel") of a workbook: writes the workbook's
// sheets, their cells and the tables the cells index into, and reads such a
// document back, plain or in its compressed {"zip": ...} wrapper.
//
// One model serves one save or one load: its tables (font families, colours,
// packed cell margins, control options) fill up during that use and are not
// cleared, and an index in a sheet or cell object is a position in the table
// of the same document. The workbook is not owned; the model writes its
// sheets and pools directly. Used on the workbook's thread; hook handlers run
// inside the calls that emit them.
//
// The virtual operations are declared in their table order, which the report
// library's JSON report model relies on when it replaces some of them; every
// internal call between them goes through the table.
//
// Template files come from outside. A load first checks the whole document
// (types of the members it needs, nesting depth, counts against the limits
// below) and changes the workbook only when the check passes, so a refused
// document leaves the sheets as they were. Inside a cell object the reader is
// lenient: a value of the wrong type, or an index outside its table, is
// skipped and the cell keeps its default for it.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <rapidjson/fwd.h>

#include "spreadsheet/model/HCellTypeInfos.h"

class HCellData;
class HSheet;
class HSpreadsheet;
class QByteArray;

class HSheetModelJson
{
public:
    using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

    // Error ids of template files; they reach error files, never renumber.
    enum Error : int {
        NoError = 0,
        ErrorFormat = 3009,    // "模板文件格式出错。"
        ErrorNoFile = 3010,    // "模板文件不存在。"
        ErrorOpenFile = 3011,  // "模板文件打开错误。"
        ErrorWriteFile = 3012, // no message, not reported to the workbook
    };

    // Limits on what a document may ask for; a document beyond them is
    // refused with ErrorFormat (merged cells beyond the budget are loaded
    // unmerged instead). Counts include the header column or row.
    static constexpr int MaxSheetCount = 4096;
    static constexpr int MaxColumnCount = 16384 + 1;
    static constexpr int MaxRowCount = 1048576 + 1;
    // Rows and columns of all sheets of one document together: each costs a
    // heap handle, so a few bytes of text must not buy megabytes.
    static constexpr qint64 MaxLineCount = qint64(1) << 21;
    // Cells covered by merged groups in one load: the sheet files a group
    // under every 20 x 20 block it touches.
    static constexpr qint64 MaxMergedCells = qint64(1) << 23;
    static constexpr int MaxNestingDepth = 128;
    // Sizes in pixels; a row limit that keeps the sum of the heights of
    // MaxRowCount rows inside an int.
    static constexpr int MaxColumnWidth = 32767;
    static constexpr int MaxRowHeight = 2047;
    static constexpr int MaxPointSize = 409;

    explicit HSheetModelJson(HSpreadsheet *spreadsheet);

    // ---- Virtual operations, in table order ----
    virtual ~HSheetModelJson();
    // Replaces the bytes by the document; always 0.
    virtual int saveToStream(QByteArray &bytes);
    // 0, or ErrorWriteFile when the file cannot be written (an existing file
    // is then left as it was).
    virtual int saveToFile(const QString &path);
    // Fills an empty object with one sheet's members.
    virtual void saveSheetToObj(HSheet *sheet, rapidjson::Value &sheetObj, Allocator &allocator);
    // Fills an empty object with one cell record's members. When called by
    // saveSheetToObj the allocator is scratch memory from which the finished
    // object is copied into the document.
    virtual void saveCellToObj_5_8(HSheet *sheet, int column, int row, HCellData &cell,
                                   rapidjson::Value &cellObj, Allocator &allocator);
    // Replaces the workbook's sheets by the document's; a wrapped document is
    // unwrapped in place. 0, or ErrorFormat with the workbook's sheets as they
    // were. A document without sheets leaves the earlier sheets.
    virtual int loadFromStream(QByteArray &bytes);
    // 0, ErrorFormat, ErrorNoFile or ErrorOpenFile.
    virtual int loadFromFile(const QString &path);
    // Loads one sheet object into `sheet` (its cells replaced) or, when null,
    // into a new sheet appended to the workbook. 0, or ErrorFormat without
    // touching the workbook when the object is not a valid sheet object.
    virtual int loadSheetFromObj(rapidjson::Value &sheetObj, HSheet *sheet);
    // Creates or updates the record at the object's position; objects without
    // a usable "N" or outside the sheet are ignored.
    virtual void loadCellFromObj_5_8(rapidjson::Value &cellObj, HSheet *sheet);

    // Stores the version text and sets the two version flags.
    void setFileVerNo(const QString &verNo);
    const QString &fileVerNo() const { return m_fileVerNo; }
    // The document's version is at most "5.7" (long row and column keys).
    bool isBefore5_7VerNo() const { return m_isBefore5_7VerNo; }
    // The document's version is at most "7.1" ("CM" holds the margins).
    bool isBefore7_1VerNo() const { return m_isBefore7_1VerNo; }

    // The message of an error id; empty for ErrorWriteFile and unknown ids.
    static QString errorMessage(int errorId);

protected:
    // Index of a value in its table, appending it when new.
    int fontIndex(const QString &family);
    int colorIndex(quint32 argb);
    int marginIndex(quint32 margin);
    int cellTypeInfoIndex(const HCellTypeInfo &info);
    // Reports the error to the workbook and returns it.
    int fail(int errorId);

    HSpreadsheet *m_spreadsheet = nullptr;
    QHash<QString, int> m_fontIndex;
    QStringList m_fontList;
    QHash<quint32, int> m_colorIndex;
    QVector<quint32> m_colorList;
    QHash<quint32, int> m_marginIndex;
    QVector<quint32> m_marginList;
    QList<HCellTypeInfo> m_cellTypeInfoList;
    QString m_fileVerNo;
    bool m_isBefore5_7VerNo = false;
    bool m_isBefore7_1VerNo = false;

private:
    Q_DISABLE_COPY(HSheetModelJson)

    // Whether the object is a sheet object this model can load into a sheet
    // of type `currentType`; adds its rows and columns to *lines.
    bool isValidSheetObject(const rapidjson::Value &sheetObj, int currentType, bool isNewSheet,
                            qint64 *lines) const;
    // Appends "FontList", "ColorList" and "CellMarginList" of an object; false
    // when one of them has the wrong shape (nothing appended then).
    bool appendTables(const rapidjson::Value &obj);
    void writeTables(rapidjson::Value &obj, Allocator &allocator) const;

    // Lookup of equal control options: a hash of the options to the indexes
    // of m_cellTypeInfoList holding options with that hash.
    QMultiHash<uint, int> m_cellTypeInfoIndex;
    // Cells merged so far in this load, against MaxMergedCells.
    qint64 m_mergedCells = 0;
};
