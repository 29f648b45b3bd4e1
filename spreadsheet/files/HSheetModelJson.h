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
//
// Memory: saveToStream writes the text as it is produced, sheet by sheet and
// cell by cell, and loadFromStream reads the sheets' "Columns", "Rows" and
// "Cells" one element at a time from the text, so neither holds a whole
// document tree. The text itself is not held twice either: loadFromFile reads
// a plain file piece by piece, and a compressed wrapper is inflated as the
// load reads it (loadFromStream then inflates the caller's text in place once
// the load is done). The objects the hooks and the sheet and cell operations
// receive are therefore small: a sheet object there lacks the elements of
// its "Columns", "Rows" and "Cells" (an empty array stands in for each when
// loading), and the root lacks "SheetArray" when saving.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <functional>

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
    // Values a loaded document may hold as a tree at once: one per this many
    // bytes of text, and never fewer than MinTreeValues. A value of the tree
    // costs 16 bytes, so the tree stays within the text's size.
    static constexpr int TextBytesPerTreeValue = 16;
    static constexpr qint64 MinTreeValues = qint64(1) << 20;

    explicit HSheetModelJson(HSpreadsheet *spreadsheet);

    // ---- Virtual operations, in table order ----
    virtual ~HSheetModelJson();
    // Replaces the bytes by the document; always 0. Members that a sheet hook
    // or a derived saveSheetToObj adds to a sheet object come out after its
    // cells; "SheetName", "SheetType", "Pageheader", "Pagefooter",
    // "ColumnCount" and "RowCount" are written by then and keep the values
    // they had when the cells began.
    virtual int saveToStream(QByteArray &bytes);
    // 0, or ErrorWriteFile when the file cannot be written (an existing file
    // is then left as it was, and writeErrorString() says why).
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
    // were. A document without sheets leaves the earlier sheets. Besides the
    // limits below, a document is refused when the part of it that is held
    // as a tree at once (everything but the elements of the sheets' large
    // arrays, plus the largest such element) is large for its size: a normal
    // template holds little beyond those arrays, and a text made of small
    // values would otherwise cost many times its size.
    virtual int loadFromStream(QByteArray &bytes);
    // 0, ErrorFormat, ErrorNoFile or ErrorOpenFile. Any plain file the saver
    // writes is read; a compressed wrapper larger than
    // HSpreadsheet::maxUncompressedSize() is refused with ErrorFormat.
    virtual int loadFromFile(const QString &path);
    // Loads one sheet object into `sheet` (its cells replaced) or, when null,
    // into a new sheet appended to the workbook. An object that is not a
    // valid sheet object is reported to the workbook as ErrorFormat
    // (exportErrorInfoFile, setErrorID) and leaves it untouched.
    virtual void loadSheetFromObj(rapidjson::Value &sheetObj, HSheet *sheet);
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
    // Why the last saveToFile returned ErrorWriteFile, as the file system
    // said it ("No space left on device"); empty after a success.
    QString writeErrorString() const { return m_writeErrorString; }
    // Writes bytes as the whole content of path: to a file beside it that
    // replaces path only once every byte is written and flushed to the
    // disk, so a full disk or a refused write leaves an existing file as it
    // was. A path that is no regular file (a device) is written in place.
    // False with the reason in *reason otherwise.
    [[nodiscard]] static bool writeWholeFile(const QString &path, const QByteArray &bytes,
                                             QString *reason);

protected:
    // The sheet object being written as it is produced (HSheetModelJson_p.h).
    struct SaveSink;
    // Writes one sheet object through the virtual saveSheetToObj to the
    // sink's writers, its large arrays as they are produced.
    void saveSheetToSink(HSheet *sheet, SaveSink &sink);
    // The sink writing this sheet object as it is produced, else null (the
    // object is then built whole).
    SaveSink *saveSinkFor(const rapidjson::Value &sheetObj) const;
    // Whether the object is a sheet object this model can load into a sheet
    // of type `currentType`; adds its rows and columns to *lines.
    bool isValidSheetObject(const rapidjson::Value &sheetObj, int currentType, bool isNewSheet,
                            qint64 *lines) const;
    // A derived model's own check of every sheet object, run with the base's
    // before any sheet changes; a refusal refuses the document.
    std::function<bool(const rapidjson::Value &sheetObj)> m_extraSheetCheck;
    // A sheet member, an object of a derived model, whose array members
    // ("tables") a load reads like the large arrays: the first pass leaves
    // their elements out of the tree (each stands there as an empty array)
    // and forEachTableElement reads them from the text one at a time.
    const char *m_streamedSheetMember = nullptr;
    // Calls `use` with each element of the table of that member of a sheet
    // object being loaded: from the text when the first pass left it out of
    // the tree, else from the tree (nothing when it is not an array).
    void forEachTableElement(const rapidjson::Value &sheetObj, const char *table,
                             const std::function<void(const rapidjson::Value &)> &use) const;

    // Adds "FontList", "ColorList" and "CellMarginList": each table in index
    // order.
    void writeTables(rapidjson::Value &obj, Allocator &allocator) const;
    // Index of a value in its table, appending it when new.
    int fontIndex(const QString &family);
    int colorIndex(quint32 argb);
    int marginIndex(quint32 margin);
    int cellTypeInfoIndex(const HCellTypeInfo &info);
    // Reports the error to the workbook and returns it.
    int fail(int errorId);
    // ErrorFormat through fail(), after a warning (category
    // "spreadsheet.template") with the reason: the error file keeps the
    // error's own text, the author learns what is wrong.
    int failFormat(const QString &reason);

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

    // Appends "FontList", "ColorList" and "CellMarginList" of an object; false
    // when one of them has the wrong shape (nothing appended then).
    bool appendTables(const rapidjson::Value &obj);

    // Lookup of equal control options: a hash of the options to the indexes
    // of m_cellTypeInfoList holding options with that hash.
    QMultiHash<uint, int> m_cellTypeInfoIndex;
    // Why the last check of a sheet object refused it.
    mutable QString m_refusal;
    QString m_writeErrorString; // see writeErrorString()
    // Cells merged so far in this load, against MaxMergedCells.
    qint64 m_mergedCells = 0;

    // Set while saveSheetToSink writes one sheet object: the base
    // saveSheetToObj then writes the elements of that object's large arrays
    // to the text.
    SaveSink *m_saveSink = nullptr;
    // Set while loadFromStream loads its sheets: where in the text the large
    // arrays of each sheet object lie, and whether their entries are valid.
    struct LoadSource;
    LoadSource *m_loadSource = nullptr;
    // Loads the document the source holds; isWhole tells after the first
    // pass whether the source gave all of its text.
    int loadFromSource(LoadSource &source, const std::function<bool()> &isWhole);
    // Loads a plain text held in memory, respectively the text that a
    // compressed wrapper holds (its Base64 text decoded).
    int loadFromText(const QByteArray &text);
    int loadFromPacked(const QByteArray &packed);
};
