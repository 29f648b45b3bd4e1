#pragma once
// The JSON report model (".rpt") of a generated report: the template model's
// document of the report object's output sheets, plus what only a generated
// report has (write-back and data-check descriptions, write-back relations
// of the output cells, controls, retract groups, hyperlinks, plug-in cells
// and shapes with their exported files), and beside it the option text
// "modelOption.json": the same document without grids, page header and
// footer, data sources and style tables.
//
// Writing streams the model and the option text in one pass, sheet by sheet
// and cell by cell, as the template writer streams its document. Reading
// goes through the template reader with its limits, the write-back tables
// read from the text an element at a time like the grids; the sheets it creates
// are generated sheets (without design sheet) of the report object, which
// replace the workbook's sheets, and the write-back tables of each sheet
// object are checked with the document: a table of the wrong kind refuses
// the whole document (ErrorFormat, workbook unchanged), a bad element of a
// table is skipped.
//
// One model serves one save or one load, on the report object's thread.
#include <functional>

#include <QByteArray>
#include <QString>

#include "spreadsheet/files/HSheetModelJson.h"

class HReportSheet;
class HTabulex;
namespace HModelText {
class ByteArrayStream;
}

class HReportModelJson : public HSheetModelJson
{
public:
    // Names of the two files; the option file lies beside the model.
    static constexpr char OptionFileName[] = "modelOption.json";

    // The report object is the workbook when that is one, else null (then
    // nothing report-specific is written or read).
    explicit HReportModelJson(HSpreadsheet *workbook);

    // ---- Virtual operations, in table order ----
    ~HReportModelJson() override;
    // The model at path, then the option file beside it; each through a save
    // file, so a failed write leaves an earlier file as it was. Both texts go
    // to their files as they are produced (a compressed model is held whole
    // to be compressed). 0, or ErrorWriteFile when either cannot be written.
    int saveToFile(const QString &path) override;
    // The base's members, then the report's: for an output sheet with its
    // design sheet only; other sheets get the base's members alone.
    void saveSheetToObj(HSheet *sheet, rapidjson::Value &sheetObj, Allocator &allocator) override;
    void saveCellToObj_5_8(HSheet *sheet, int column, int row, HCellData &cell,
                           rapidjson::Value &cellObj, Allocator &allocator) override;
    // 0, or ErrorFormat with the workbook's sheets as they were. A model
    // whose "SheetArray" is empty keeps the earlier sheets.
    int loadFromStream(QByteArray &bytes) override;
    // As loadFromStream, the text read from the file as the base reads it.
    int loadFromFile(const QString &path) override;
    // A new sheet (null) becomes a generated sheet of the report object;
    // for a generated sheet the write-back tables are read and the control
    // cells typed.
    void loadSheetFromObj(rapidjson::Value &sheetObj, HSheet *sheet) override;
    // Builds the model text (wrapped in {"zip": ...} when the report's
    // compress option is on) and the option text; always 0. Without a report
    // object both are empty.
    virtual int saveToStreamAndOption(QByteArray &model, QByteArray &option);
    // Invalid-cell information is not part of a model: does nothing.
    virtual void loadInvaildCellInfosFromStream(QByteArray &bytes);

private:
    Q_DISABLE_COPY(HReportModelJson)
    // Runs a base load and makes the first loaded sheet current.
    int loadSheets(const std::function<int()> &load);

    // Whether the object's "UploadReportInfo", when present, is an object
    // whose read tables are arrays.
    static bool isValidUploadReportInfo(const rapidjson::Value &sheetObj);
    // Writes the model (unwrapped) and the option text in one pass; the
    // caller finishes the streams.
    void writeModel(HModelText::ByteArrayStream &modelOut, HModelText::ByteArrayStream &optionOut);
    void addReportMembers(HReportSheet *sheet, rapidjson::Value &sheetObj, Allocator &allocator);
    void addUploadReportInfo(HReportSheet *sheet, rapidjson::Value &sheetObj,
                             Allocator &allocator);
    void readUploadReportInfo(const rapidjson::Value &sheetObj, HReportSheet *sheet);
    // Gives every output cell related to a control cell its cell type.
    void typeControlCells(HReportSheet *sheet);

    HTabulex *m_report = nullptr;
    int m_loadedSheets = 0;
};
