/*
 * Saves a generated report workbook as JSON text and loads it back, adding report members to the
 * plain sheet form of the base class. writeModel produces two texts in one pass: the model, and an
 * option text without grids or data sources. Sheet members are gathered as a rapidjson tree, but
 * the write-back tables, one entry per output cell, go to the text directly as the last sheet
 * member. On loading, loadSheetFromObj creates the output sheet, reads those tables and only then
 * types the control cells, because typing needs both the control descriptors and the raw cell
 * relations.
 */
#include "tabulex/output/HReportModelJson.h"

#include <QFileInfo>
#include <QGraphicsItem>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <functional>

#include "spreadsheet/files/HSheetModelJson_p.h"
#include "spreadsheet/model/HCellTypeInfos.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/sheet/HPageFooterSheet.h"
#include "spreadsheet/sheet/HPageHeaderSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/plugins/HPluginRequest.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HCustomUploadSqlInfo.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataCheckInfo.h"
#include "tabulex/template/HUploadSqlInfo.h"

using rapidjson::SizeType;
using rapidjson::StringRef;
using rapidjson::Value;
using HModelText::ByteArrayStream;
using HModelText::TextWriter;
using HModelText::writeKey;
using HModelText::writeMembers;

namespace {

namespace ReportModelJsonKey {
using namespace HModelKey;
// Root
constexpr char DSArray[] = "DSArray";
constexpr char TriggerAlert[] = "TriggerAlert";
constexpr char Zip[] = "zip";
// Sheet
constexpr char FixColumnWidth[] = "FixColumnWidth";
constexpr char FixRowHeight[] = "FixRowHeight";
constexpr char ShowRowIndex[] = "ShowRowIndex";
constexpr char ShowColIndex[] = "ShowColIndex";
constexpr char ShapesData[] = "ShapesData";
constexpr char Shapes[] = "Shapes";
constexpr char PluginCells[] = "PluginCells";
constexpr char UploadInfos[] = "UploadInfos";
constexpr char DataCheckInfos[] = "DataCheckInfos";
constexpr char CustomUploadInfos[] = "CustomUploadInfos";
constexpr char CustomDataCheckInfos[] = "CustomDataCheckInfos";
constexpr char UploadReportInfo[] = "UploadReportInfo";
constexpr char HtmlFile[] = "HtmlFile";
constexpr char PluginInfo[] = "PluginInfo";
constexpr char PluginType[] = "PluginType";
constexpr char W[] = "W";
constexpr char H[] = "H";
// Cell
constexpr char RetractCol[] = "RetractCol";
constexpr char RetractBeginCol[] = "RetractBeginCol";
constexpr char RetractEndCol[] = "RetractEndCol";
constexpr char ShowLastRetractCol[] = "ShowLastRetractCol";
constexpr char RetractRow[] = "RetractRow";
constexpr char RetractBeginRow[] = "RetractBeginRow";
constexpr char RetractEndRow[] = "RetractEndRow";
constexpr char ShowLastRetractRow[] = "ShowLastRetractRow";
constexpr char RetractAtInit[] = "RetractAtInit";
constexpr char CellData[] = "CD";
constexpr char DBCellType[] = "DBCellType";
// Write-back relations
constexpr char ACV[] = "ACV";
constexpr char CI[] = "CI";
constexpr char CC[] = "CC";
constexpr char CC1[] = "CC1";
constexpr char Chains[] = "Chains";
constexpr char FCR[] = "FCR";
constexpr char RFCR[] = "RFCR";
constexpr char FCUN[] = "FCUN";
constexpr char CR[] = "CR";
constexpr char LPCR[] = "LPCR";
constexpr char TPCR[] = "TPCR";
constexpr char RCL[] = "RCL";
constexpr char NFCR[] = "NFCR";
constexpr char NFUN[] = "NFUN";
constexpr char UPK[] = "UPK";
constexpr char NRFC[] = "NRFC";
constexpr char X[] = "X";
constexpr char Y[] = "Y";
constexpr char V[] = "V";
constexpr char I[] = "I";
constexpr char T[] = "T";
constexpr char FX[] = "FX";
constexpr char FY[] = "FY";
constexpr char PX[] = "PX";
constexpr char PY[] = "PY";
constexpr char RX[] = "RX";
constexpr char RY[] = "RY";
// Control descriptor
constexpr char ControlType[] = "ControlType";
constexpr char DataDict[] = "DataDict";
constexpr char DictKey[] = "Key";
constexpr char DictValue[] = "Value";
constexpr char DateType[] = "DateType";
constexpr char SizeLimit[] = "SizeLimit";
constexpr char HasTime[] = "HasTime";
} // namespace Key

// Goes into the file type member at the head of the model text and of the option text.
constexpr char TypeTag[] = "Norvale.rpt";

// Control types of the descriptors that give a cell a type.
enum ControlKind {
    // The numbers are those stored under "ControlType" in a descriptor, so changing one changes
    // how saved reports load.
    ComboBoxControl = 2,
    MultiComboBoxControl = 3,
    DateControl = 6,
    CheckBoxControl = 7,
    RadioGroupControl = 10,
};

// Retract-group bits: 0-31 the count, 32 the last stays shown, 33 folded at
// start.
constexpr long long RetractCountMask = 0xFFFFFFFFLL;
// Both flags lie above the 32 count bits, so a packed value needs a 64-bit type: a count of 5 with
// the last line shown is 5 + 2^32 = 4294967301.
constexpr int ShowLastBit = 32;
constexpr int AtInitBit = 33;

using HJson::member;
using HJson::readInt;
using HJson::stringValue;
using Allocator = HSheetModelJson::Allocator;

// The sheet array leaves these sheets out; writeModel stores them under members of their own after
// it.
bool isPageSheet(const HSheet *sheet)
{
    return sheet->sheetType() == HStyle::SheetType_PageHeader
        || sheet->sheetType() == HStyle::SheetType_PageFooter;
}

// Sets the member when the object has it (keeping its place), else adds it:
// a member is written once, with the value a reader that keeps the last of
// equal names would see.
void setMember(Value &obj, const char *key, Value value, Allocator &allocator)
{
    // Assigning and AddMember both move a rapidjson value, which is why the value comes in by
    // value. StringRef keeps only the pointer to the key, so the key must outlive the object; the
    // callers pass constants.
    const auto it = obj.FindMember(key);
    if (it != obj.MemberEnd())
        it->value = value;
    else
        obj.AddMember(StringRef(key), value, allocator);
}

// EraseMember removes a single member and keeps the order of the rest, so the search is repeated
// until no member of that name is left.
void eraseMember(Value &obj, const char *key)
{
    for (auto it = obj.FindMember(key); it != obj.MemberEnd(); it = obj.FindMember(key))
        obj.EraseMember(it);
}

// Widths of columns 1 .. count - 1 of the sheet (heights of rows).
int fixedColumnsWidth(const HSheet *sheet, int count)
{
    // Column 0 is the header and is not counted. A count of 3 adds columns 1 and 2, a count of 0
    // or 1 gives 0, and a count beyond the sheet stops at its last column.
    int width = 0;
    for (int c = 1; c < count && c < sheet->columnCount(); ++c)
        width += sheet->getColumnWidth(c);
    return width;
}

int fixedRowsHeight(const HSheet *sheet, int count)
{
    // Same rule as for columns: row 0 is left out, and a count of 2 gives the height of row 1
    // alone.
    int height = 0;
    for (int r = 1; r < count && r < sheet->rowCount(); ++r)
        height += sheet->getRowHeight(r);
    return height;
}

// ---- The write-back relations, written as text ----
//
// "UploadReportInfo" holds an entry per output cell in its larger tables:
// it is written straight as text, never built as a tree, so a large report
// costs the size of its text here and not a tree many times that.

void writeText(TextWriter &w, const QString &text)
{
    // The length is passed along, so a text with an embedded NUL character is not cut short.
    const QByteArray utf8 = text.toUtf8();
    w.String(utf8.constData(), SizeType(utf8.size()));
}

// Writes the two members without braces: the caller has the object open and may put other members
// before or after them.
void writeCell(TextWriter &w, const HCell &cell)
{
    writeKey(w, ReportModelJsonKey::X);
    w.Int(cell.x());
    writeKey(w, ReportModelJsonKey::Y);
    w.Int(cell.y());
}

// Each table is written only when it has an entry.
template<typename Map, typename Entry>
void writeTable(TextWriter &w, const char *key, const Map &map, Entry entry)
{
    if (map.isEmpty())
        return;
    writeKey(w, key);
    w.StartArray();
    // The callback gets the iterator and has to write one complete array element for it.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        entry(it);
    w.EndArray();
}

// A QMap or an HCellMap of texts.
template<typename Map>
void writeTexts(TextWriter &w, const char *key, const Map &map, const char *valueKey)
{
    // With the value key "V", the text "a" at cell (3,5) becomes {"X":3,"Y":5,"V":"a"}.
    writeTable(w, key, map, [&](auto it) {
        w.StartObject();
        writeCell(w, it.key());
        writeKey(w, valueKey);
        writeText(w, it.value());
        w.EndObject();
    });
}

// A QMap or an HCellMap of cells.
template<typename Map>
void writeCells(TextWriter &w, const char *key, const Map &map, const char *xKey, const char *yKey)
{
    // With the keys "FX" and "FY", cell (3,5) related to (1,5) becomes
    // {"X":3,"Y":5,"FX":1,"FY":5}.
    writeTable(w, key, map, [&](auto it) {
        w.StartObject();
        writeCell(w, it.key());
        writeKey(w, xKey);
        w.Int(it.value().x());
        writeKey(w, yKey);
        w.Int(it.value().y());
        w.EndObject();
    });
}

// Every key of the map, or only those whose value is true.
template<typename Map>
void writeKeys(TextWriter &w, const char *key, const Map &map, bool onlyTrue)
{
    // Looks ahead for an entry that will be written, so that a map holding only false values
    // leaves no empty array behind. Without onlyTrue the first entry settles it.
    bool any = false;
    for (auto it = map.cbegin(); it != map.cend() && !any; ++it)
        any = !onlyTrue || bool(it.value());
    if (!any)
        return;
    writeKey(w, key);
    w.StartArray();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (onlyTrue && !bool(it.value()))
            continue;
        w.StartObject();
        writeCell(w, it.key());
        w.EndObject();
    }
    w.EndArray();
}

// A sheet whose tables are all empty gives "{}". CC, LPCR, TPCR, NFCR, NFUN, UPK and NRFC are
// written here but not read back by readUploadReportInfo, so a report that is loaded and saved
// again does not get them from the text.
void writeUploadReportInfo(TextWriter &w, const HReportSheet *sheet)
{
    w.StartObject();
    writeTexts(w, ReportModelJsonKey::ACV, sheet->actualValues, ReportModelJsonKey::V);
    writeTexts(w, ReportModelJsonKey::CI, sheet->controlInfos, ReportModelJsonKey::I);
    // A cell counts as editable only when its value is true; the key-only tables below list their
    // cells whatever the value.
    writeKeys(w, ReportModelJsonKey::CC, sheet->allowEditCells, true);
    writeKeys(w, ReportModelJsonKey::CC1, sheet->controlHiddenCells, false);
    // An array of arrays, where a chain is known by its position. A chain without cells is
    // therefore still written, as an empty array.
    if (!sheet->rawCellChains.isEmpty()) {
        writeKey(w, ReportModelJsonKey::Chains);
        w.StartArray();
        for (const QMap<HCell, QVariant::Type> &chain : sheet->rawCellChains) {
            w.StartArray();
            for (auto it = chain.cbegin(); it != chain.cend(); ++it) {
                w.StartObject();
                writeCell(w, it.key());
                writeKey(w, ReportModelJsonKey::T);
                // The type is stored as its QVariant::Type number; a string field, for example,
                // has 10.
                w.Int(int(it.value()));
                w.EndObject();
            }
            w.EndArray();
        }
        w.EndArray();
    }
    writeTexts(w, ReportModelJsonKey::FCR, sheet->firstCellRelations, ReportModelJsonKey::V);
    writeTexts(w, ReportModelJsonKey::RFCR, sheet->firstCellRelationRawLocs, ReportModelJsonKey::V);
    writeTexts(w, ReportModelJsonKey::FCUN, sheet->firstCellUploadNames, ReportModelJsonKey::V);
    writeCells(w, ReportModelJsonKey::CR, sheet->cellRelations, ReportModelJsonKey::FX, ReportModelJsonKey::FY);
    writeCells(w, ReportModelJsonKey::LPCR, sheet->leftParentCellRelations, ReportModelJsonKey::PX, ReportModelJsonKey::PY);
    writeCells(w, ReportModelJsonKey::TPCR, sheet->topParentCellRelations, ReportModelJsonKey::PX, ReportModelJsonKey::PY);
    writeCells(w, ReportModelJsonKey::RCL, sheet->rawCellRelations, ReportModelJsonKey::RX, ReportModelJsonKey::RY);
    // Inside an entry "CR" is the list of cells related to the key cell, not the table of that
    // name; the key cell's own "X" and "Y" follow the list.
    writeTable(w, ReportModelJsonKey::NFCR, sheet->noFieldUploadCellRelations, [&](auto it) {
        w.StartObject();
        writeKey(w, ReportModelJsonKey::CR);
        w.StartArray();
        for (const HCell &cell : it.value()) {
            w.StartObject();
            writeCell(w, cell);
            w.EndObject();
        }
        w.EndArray();
        writeCell(w, it.key());
        w.EndObject();
    });
    writeTexts(w, ReportModelJsonKey::NFUN, sheet->noFieldUploadNames, ReportModelJsonKey::V);
    writeKeys(w, ReportModelJsonKey::UPK, sheet->primaryKeyCells, false);
    writeKeys(w, ReportModelJsonKey::NRFC, sheet->nullRecordCells, false);
    w.EndObject();
}

// Uses the same writer as the streamed form, so a sheet gets the same tables whichever way it is
// saved.
QByteArray uploadReportInfoText(const HReportSheet *sheet)
{
    QByteArray text;
    ByteArrayStream out(text);
    TextWriter w(out);
    writeUploadReportInfo(w, sheet);
    out.finish();
    return text;
}

// ---- Reading the write-back tables ----

// The element's cell; false for an element without integer "X" and "Y" at
// least 0.
bool readCell(const Value &e, const char *xKey, const char *yKey, HCell *cell)
{
    int x = 0;
    int y = 0;
    // There is no upper limit here, so whoever uses the cell on a grid has to compare it with the
    // sheet's size, as typeControlCells does. On failure *cell is left as it was.
    if (!readInt(e, xKey, &x) || !readInt(e, yKey, &y) || x < 0 || y < 0)
        return false;
    *cell = HCell(x, y);
    return true;
}

// Calls a use with each element of one write-back table.
using TableReader = std::function<void(const char *table,
                                       const std::function<void(const Value &)> &use)>;

// A table's entries into its map, as inserting each in turn would put them.
// A cell map takes them in one sort: the text may list its cells in any
// order, and inserting into the middle of the map one by one would be
// quadratic.
template<typename T>
void insertAll(QMap<HCell, T> &map, const typename HCellMap<T>::Entries &entries)
{
    // Entries go in by text order and insert replaces, so when a cell is listed twice its last
    // entry wins.
    for (const auto &entry : entries)
        map.insert(entry.key, entry.value);
}

// Picked by the map's type. The entries are taken by value, so a caller that moves them in hands
// them over without a copy.
template<typename T>
void insertAll(HCellMap<T> &map, typename HCellMap<T>::Entries entries)
{
    map.insertMany(std::move(entries));
}

// Into a QMap or an HCellMap of texts.
template<typename Map>
void readTexts(const TableReader &each, const char *key, const char *valueKey, Map &map)
{
    // Entries are collected first and inserted together. An element without a usable cell or text
    // is dropped on its own, and the rest of the table still loads.
    HCellMap<QString>::Entries entries;
    each(key, [&](const Value &e) {
        HCell cell;
        QString text;
        if (readCell(e, ReportModelJsonKey::X, ReportModelJsonKey::Y, &cell) && HJson::readString(e, valueKey, &text))
            entries.append({ cell, text });
    });
    insertAll(map, std::move(entries));
}

// Into a QMap or an HCellMap of cells.
template<typename Map>
void readCells(const TableReader &each, const char *key, const char *xKey, const char *yKey,
               Map &map)
{
    // Both cells have to be complete: {"X":1,"Y":2,"FX":3} lacks "FY" and is dropped.
    HCellMap<HCell>::Entries entries;
    each(key, [&](const Value &e) {
        HCell cell;
        HCell related;
        if (readCell(e, ReportModelJsonKey::X, ReportModelJsonKey::Y, &cell) && readCell(e, xKey, yKey, &related))
            entries.append({ cell, related });
    });
    insertAll(map, std::move(entries));
}

// The cell type and options a control descriptor gives; false when it gives
// none.
bool controlCellType(const QString &descriptor, HStyle::HCellType *type, HCellTypeInfo *info)
{
    // Text that is no JSON object gives false before type or info is touched, and the caller then
    // leaves the cells as they were loaded.
    const QJsonDocument doc = QJsonDocument::fromJson(descriptor.toUtf8());
    if (!doc.isObject())
        return false;
    const QJsonObject obj = doc.object();
    const QJsonValue kind = obj.value(QLatin1String(ReportModelJsonKey::ControlType));
    // The default 0.5 is no whole number, so a missing or non-numeric type fails the same test as
    // a type of 2.5 does.
    const double number = kind.toDouble(0.5);
    if (!kind.isDouble() || number != std::floor(number))
        return false;
    switch (int(number)) {
    case ComboBoxControl:
        *type = HStyle::ComboBox;
        info->setMultiSelect(false);
        break;
    // Shares the cell type of the plain combo box; only the multi-select option tells the two
    // apart.
    case MultiComboBoxControl:
        *type = HStyle::ComboBox;
        info->setMultiSelect(true);
        break;
    // A "HasTime" that is missing or no boolean counts as false and gives the date widget without
    // a time.
    case DateControl:
        *type = obj.value(QLatin1String(ReportModelJsonKey::HasTime)).toBool(false) ? HStyle::DateTimeWidget
                                                                      : HStyle::DateWidget;
        break;
    case CheckBoxControl:
        *type = HStyle::CheckBox;
        info->setMultiSelect(true);
        break;
    case RadioGroupControl:
        *type = HStyle::RadioButton;
        info->setMultiSelect(false);
        break;
    // A control type without an entry in ControlKind gives no cell type, which is no error for the
    // load.
    default:
        return false;
    }
    const QJsonValue dict = obj.value(QLatin1String(ReportModelJsonKey::DataDict));
    // The dictionary [{"Key":"1","Value":"Yes"}] gives the option "1" with the text "Yes". The map
    // sorts options by key, and a repeated key keeps its last text. An array without a usable
    // entry still sets an empty option list, while a missing array sets none.
    if (dict.isArray()) {
        QMap<QString, QString> options;
        for (const QJsonValue e : dict.toArray()) {
            const QJsonValue key = e.toObject().value(QLatin1String(ReportModelJsonKey::DictKey));
            const QJsonValue value = e.toObject().value(QLatin1String(ReportModelJsonKey::DictValue));
            // toObject gives an empty object for an element of another type, so both look-ups are
            // undefined and the element is skipped.
            if (key.isString() && value.isString())
                options.insert(key.toString(), value.toString());
        }
        info->setControlOptions(options);
    }
    // Takes whole numbers in the range of int: 3 passes, while 3.5, "3" and 3000000000 are refused
    // and leave the option at its default. The range test has to precede the cast, because
    // converting a double outside int is undefined.
    const auto readInteger = [&](const char *key, int *out) {
        const QJsonValue v = obj.value(QLatin1String(key));
        const double d = v.toDouble(0.5);
        if (!v.isDouble() || d != std::floor(d) || d < INT_MIN || d > INT_MAX)
            return false;
        *out = int(d);
        return true;
    };
    // Both options are read for whichever control type was found, and a missing one does not fail
    // the descriptor, as the type is already settled.
    int value = 0;
    if (readInteger(ReportModelJsonKey::DateType, &value))
        info->setDateStyle(value);
    if (readInteger(ReportModelJsonKey::SizeLimit, &value))
        info->setFileSizeLimit(value);
    return true;
}

} // namespace

// Before C++17 a static constexpr array whose address is used needs this definition outside the
// class, or the program does not link.
constexpr char HReportModelJson::OptionFileName[];

// m_report is null when the workbook is no HTabulex. saveToFile, saveToStreamAndOption and
// loadSheetFromObj test it before use, and writeModel relies on its callers having done so.
HReportModelJson::HReportModelJson(HSpreadsheet *workbook)
    : HSheetModelJson(workbook)
    , m_report(qobject_cast<HTabulex *>(workbook))
{
    // Tells the base class what is particular to a report sheet: a further check of the sheet
    // object, and the member whose tables are read from the text an element at a time.
    m_extraSheetCheck = &HReportModelJson::isValidUploadReportInfo;
    m_streamedSheetMember = ReportModelJsonKey::UploadReportInfo;
}

HReportModelJson::~HReportModelJson() = default;

// ---- Saving ----

int HReportModelJson::saveToFile(const QString &path)
{
    // Both files are written in full before either replaces an earlier one,
    // so that a failure leaves the earlier pair as it was. The texts go to
    // the files as they are produced; only a compressed model is held whole,
    // as compressing needs it.
    QSaveFile modelFile(path);
    // The option file has a fixed name in the model's directory, so a second model saved there
    // replaces the option of the first.
    QSaveFile optionFile(QFileInfo(path).path() + QLatin1Char('/') + QLatin1String(OptionFileName));
    // QSaveFile writes to a temporary file; the existing file stays in place until commit.
    bool written = modelFile.open(QIODevice::WriteOnly) && optionFile.open(QIODevice::WriteOnly);
    if (written && m_report) {
        const bool isCompressed = m_report->option().isCompressModelFile();
        QByteArray model;
        QByteArray optionBuffer;
        // Without a device the whole text stays in the buffer, where compressStr can take it; with
        // one it goes on to the file.
        ByteArrayStream modelOut(model, isCompressed ? nullptr : &modelFile);
        ByteArrayStream optionOut(optionBuffer, &optionFile);
        writeModel(modelOut, optionOut);
        // The streams are finished before failed() is asked, so that the answer covers the whole
        // text.
        modelOut.finish();
        optionOut.finish();
        written = !modelOut.failed() && !optionOut.failed();
        if (written && isCompressed) {
            QByteArray packed;
            HSpreadsheet::compressStr(model, packed);
            // Frees the uncompressed text as soon as it is packed, so the two are not both held
            // while the file is written.
            model = QByteArray();
            const QByteArray head = QByteArray("{\"") + ReportModelJsonKey::Zip + "\":\"";
            const QByteArray tail = "\"}";
            // write returns the number of bytes taken, or -1 on an error, so comparing sizes
            // catches a short write as well as a failed one.
            written = modelFile.write(head) == head.size()
                && modelFile.write(packed) == packed.size() && modelFile.write(tail) == tail.size();
        }
    }
    // The model is committed first, and the option only after that has succeeded: a model that
    // cannot be replaced leaves the earlier option in place too. Cancelling makes the save files
    // drop what was written.
    if (!written || !modelFile.commit()) {
        modelFile.cancelWriting();
        optionFile.cancelWriting();
        return ErrorWriteFile;
    }
    return optionFile.commit() ? NoError : ErrorWriteFile;
}

// Gives in memory the same two texts that saveToFile writes. Only the model is packed when
// compression is on; the option stays plain JSON.
int HReportModelJson::saveToStreamAndOption(QByteArray &model, QByteArray &option)
{
    // Cleared first, so a workbook that is no report returns two empty texts and not what the
    // caller's arrays held before.
    model = QByteArray();
    option = QByteArray();
    if (!m_report)
        return NoError;
    ByteArrayStream modelOut(model);
    ByteArrayStream optionOut(option);
    writeModel(modelOut, optionOut);
    modelOut.finish();
    optionOut.finish();
    if (m_report->option().isCompressModelFile()) {
        QByteArray packed;
        HSpreadsheet::compressStr(model, packed);
        // The packed text becomes the single member of an object, {"zip":"..."}, the same form
        // that saveToFile writes.
        model = QByteArray("{\"") + ReportModelJsonKey::Zip + "\":\"" + packed + "\"}";
    }
    return NoError;
}

// Writes both texts side by side, so that what they share is produced once and in the same order.
// The caller finishes both streams afterwards; until then neither text may be used.
void HReportModelJson::writeModel(ByteArrayStream &modelOut, ByteArrayStream &optionOut)
{
    TextWriter modelWriter(modelOut);
    TextWriter optionWriter(optionOut);

    // This document is not written as a whole. It holds the head members, lends its allocator to
    // the trees built below, and later collects the members that the report object adds.
    rapidjson::Document root;
    root.SetObject();
    Allocator &allocator = root.GetAllocator();
    root.AddMember(StringRef(ReportModelJsonKey::FileType), StringRef(TypeTag), allocator);
    root.AddMember(StringRef(ReportModelJsonKey::Version), stringValue(HSpreadsheet::verNo(), allocator),
                   allocator);
    modelWriter.StartObject();
    optionWriter.StartObject();
    writeMembers(modelWriter, root, 0);
    writeMembers(optionWriter, root, 0);

    // Sheets go to both texts as they are written, their grids to the model
    // only.
    writeKey(modelWriter, ReportModelJsonKey::SheetArray);
    writeKey(optionWriter, ReportModelJsonKey::SheetArray);
    modelWriter.StartArray();
    optionWriter.StartArray();
    // Null entries are passed over, as are page header and footer sheets, which follow further
    // down.
    for (HSheet *sheet : m_report->reportSheetList()) {
        if (!sheet || isPageSheet(sheet))
            continue;
        // The option writer goes in as the sink's outline, which addUploadReportInfo uses to write
        // the write-back tables into the option as well.
        SaveSink sink {modelWriter, &optionWriter};
        saveSheetToSink(sheet, sink);
    }
    modelWriter.EndArray();
    optionWriter.EndArray();

    // Tables and page sheets: the model only.
    Value tail(rapidjson::kObjectType);
    writeTables(tail, allocator);
    Value header(rapidjson::kObjectType);
    saveSheetToObj(m_report->pageHeaderSheet(), header, allocator);
    // AddMember moves the header into the tail and leaves the local value null, so it has to be
    // filled before this and not used after it.
    tail.AddMember(StringRef(ReportModelJsonKey::PageHeader), header, allocator);
    Value footer(rapidjson::kObjectType);
    saveSheetToObj(m_report->pageFooterSheet(), footer, allocator);
    tail.AddMember(StringRef(ReportModelJsonKey::PageFooter), footer, allocator);
    writeMembers(modelWriter, tail, 0);

    // The report object's members; its data sources stay out of the option.
    const SizeType before = root.MemberCount();
    // Slots have to run before emit returns, so a direct connection is needed: root and the
    // allocator are locals passed by reference, and the loop below writes what the slots added.
    emit m_report->sig_saveCustomSpreadsheetJsonData(root, allocator);
    if (m_report->isAlertReport())
        root.AddMember(StringRef(ReportModelJsonKey::TriggerAlert), m_report->triggerAlert(), allocator);
    for (auto m = root.MemberBegin() + before; m != root.MemberEnd(); ++m) {
        modelWriter.Key(m->name.GetString(), m->name.GetStringLength());
        // Accept only reads the value, so the same member can go to the second text as well.
        m->value.Accept(modelWriter);
        if (m->name == ReportModelJsonKey::DSArray)
            continue;
        optionWriter.Key(m->name.GetString(), m->name.GetStringLength());
        m->value.Accept(optionWriter);
    }
    modelWriter.EndObject();
    optionWriter.EndObject();
}

void HReportModelJson::saveSheetToObj(HSheet *sheet, Value &sheetObj, Allocator &allocator)
{
    HSheetModelJson::saveSheetToObj(sheet, sheetObj, allocator);
    // A sheet of another class, or an output sheet without a design, keeps just the base members.
    // This test also lets addReportMembers use the design without checking it.
    auto *output = qobject_cast<HReportSheet *>(sheet);
    if (output && output->designSheet)
        addReportMembers(output, sheetObj, allocator);
}

// Runs after the base class has filled the object, because it erases and replaces some of those
// members. Sizes, shapes and rule lists come from the design sheet, while plugin results and
// write-back tables come from the output sheet.
void HReportModelJson::addReportMembers(HReportSheet *sheet, Value &sheetObj,
                                        Allocator &allocator)
{
    HDBSheet *design = sheet->designSheet;
    // The foot counts describe the design's foot rows, which the output
    // has already laid out.
    eraseMember(sheetObj, ReportModelJsonKey::FixFootColumnCount);
    eraseMember(sheetObj, ReportModelJsonKey::FixFootRowCount);
    eraseMember(sheetObj, ReportModelJsonKey::FixFootBeginRow);

    const bool isForm = sheet->sheetType() == HStyle::SheetType_Form;
    // The counts include the header line: 2 means that column 1 alone is fixed, and 0 or 1 means
    // that nothing is. This is why the tests below ask for at least 2.
    const int fixedColumns = design->getFixColumnCount();
    const int fixedRows = design->getFixRowCount();
    const int fixedWidth = fixedColumnsWidth(design, fixedColumns);
    const int fixedHeight = fixedRowsHeight(design, fixedRows);
    if (!isForm) {
        // The designed counts replace the output sheet's own: one member each.
        if (fixedColumns >= 2) {
            setMember(sheetObj, ReportModelJsonKey::FixColumnCount, Value(fixedColumns), allocator);
            sheetObj.AddMember(StringRef(ReportModelJsonKey::FixColumnWidth), fixedWidth, allocator);
        }
        if (fixedRows >= 2) {
            setMember(sheetObj, ReportModelJsonKey::FixRowCount, Value(fixedRows), allocator);
            sheetObj.AddMember(StringRef(ReportModelJsonKey::FixRowHeight), fixedHeight, allocator);
        }
        // A header of zero width is a hidden one and is written as false. A shown header gets no
        // member, so a missing member means shown.
        if (sheet->getColumnWidth(0) == 0)
            sheetObj.AddMember(StringRef(ReportModelJsonKey::ShowRowIndex), false, allocator);
        if (sheet->getRowHeight(0) == 0)
            sheetObj.AddMember(StringRef(ReportModelJsonKey::ShowColIndex), false, allocator);
    }

    const QString ext = m_report->exportPluginExtFileName(design);
    if (!sheet->pluginShapes.isEmpty()) {
        // Shapes sit on the grid without its headers and fixed lines.
        double dx = 0;
        double dy = 0;
        // With a header 40 wide and fixed columns of 180 together, dx becomes -220. A form has no
        // header part taken off, only its fixed lines.
        if (!isForm) {
            dx -= sheet->getColumnWidth(0);
            dy -= sheet->getRowHeight(0);
        }
        if (fixedColumns > 1)
            dx -= fixedWidth;
        if (fixedRows > 1)
            dy -= fixedHeight;
        Value shapes(rapidjson::kArrayType);
        for (auto it = sheet->pluginShapes.cbegin(); it != sheet->pluginShapes.cend(); ++it) {
            // Items of another class are skipped. The array is still written when none is left,
            // since only an empty shape map leaves the member out.
            auto *item = dynamic_cast<HGraphicsRectItem *>(it.key());
            if (!item)
                continue;
            Value shape(rapidjson::kObjectType);
            item->exportToJsonObj(shape, allocator, dx, dy, g_currExportJsonPath);
            // The plugin's own type and definition do not stay with the shape; its exported file,
            // when one is found, is named in their place.
            eraseMember(shape, ReportModelJsonKey::PluginInfo);
            eraseMember(shape, ReportModelJsonKey::PluginType);
            // The size is tested first because at(1) must not be called on a shorter list. A shape
            // with an empty second value gets no file name.
            if (it.value().size() >= 2 && !it.value().at(1).isEmpty()) {
                const QString file = HPluginRequest::findExportedFile(
                    g_currExportJsonPath, sheet->sheetName(), item->name(), ext);
                if (!file.isEmpty())
                    shape.AddMember(StringRef(ReportModelJsonKey::HtmlFile), stringValue(file, allocator),
                                    allocator);
            }
            shapes.PushBack(shape, allocator);
        }
        sheetObj.AddMember(StringRef(ReportModelJsonKey::ShapesData), shapes, allocator);
    }

    // The member is added only when the base class has not written it already, which keeps the
    // name unique in the object.
    if (m_report->isSavePluginInfoByExportRpt() && !member(sheetObj, ReportModelJsonKey::RawShapes)) {
        QString text = design->m_rawShapes;
        // The design's stored text is used when there is one. Otherwise the design's scene is
        // saved into a temporary object and its "Shapes" array is turned into text. Either way the
        // member is a string holding JSON, not a nested array, and it is empty when neither source
        // gives anything.
        if (text.isEmpty()) {
            Value holder(rapidjson::kObjectType);
            design->getGraphicsSceneP()->saveToJsonStream(holder, allocator);
            if (const Value *array = member(holder, ReportModelJsonKey::Shapes))
                text = QString::fromUtf8(HJson::toCompactJson(*array));
        }
        sheetObj.AddMember(StringRef(ReportModelJsonKey::RawShapes), stringValue(text, allocator), allocator);
    }

    Value plugins(rapidjson::kArrayType);
    for (auto it = sheet->pluginCells.cbegin(); it != sheet->pluginCells.cend(); ++it) {
        const QRectF rect = sheet->getCellRect(it.key(), true);
        // Without fixed columns a cell at x 300 is placed at 302. With fixed columns of 180
        // together it is placed at 300 + 1 - 180 = 121, counted from the end of the fixed part.
        const double x = fixedColumns <= 1 ? rect.x() + 2 : rect.x() + 1 - fixedWidth;
        const double y = fixedRows <= 1 ? rect.y() + 2 : rect.y() + 1 - fixedHeight;
        Value e(rapidjson::kObjectType);
        e.AddMember(StringRef(ReportModelJsonKey::X), qRound(x), allocator);
        e.AddMember(StringRef(ReportModelJsonKey::Y), qRound(y), allocator);
        e.AddMember(StringRef(ReportModelJsonKey::W), qRound(rect.width()), allocator);
        e.AddMember(StringRef(ReportModelJsonKey::H), qRound(rect.height()), allocator);
        // A plugin cell's file is looked up by its position: cell (3,5) has the name "3_5".
        // saveCellToObj_5_8 builds the same name, so the two have to change together.
        const QString file = HPluginRequest::findExportedFile(
            g_currExportJsonPath, sheet->sheetName(),
            QString::number(it.key().x()) + QLatin1Char('_') + QString::number(it.key().y()), ext);
        if (!file.isEmpty())
            e.AddMember(StringRef(ReportModelJsonKey::HtmlFile), stringValue(file, allocator), allocator);
        plugins.PushBack(e, allocator);
    }
    // Written even when there is no plugin cell, as an empty array.
    sheetObj.AddMember(StringRef(ReportModelJsonKey::PluginCells), plugins, allocator);

    // A generic lambda, because the four lists are of different types that share only
    // saveToJsonData. An empty list still gives an empty array.
    const auto addList = [&](const char *key, const auto &list) {
        Value array(rapidjson::kArrayType);
        list.saveToJsonData(array, allocator);
        sheetObj.AddMember(StringRef(key), array, allocator);
    };
    addList(ReportModelJsonKey::UploadInfos, *design->uploadInfoListPtr());
    addList(ReportModelJsonKey::DataCheckInfos, *design->dataCheckInfoListPtr());
    addList(ReportModelJsonKey::CustomUploadInfos, *design->customUploadInfoListPtr());
    addList(ReportModelJsonKey::CustomDataCheckInfos, *design->customDataCheckInfoListPtr());
    // The tables are left out when the design has no upload or check rule and the output has no
    // control. isValidUploadReportInfo accepts a sheet without them for this reason.
    if (!design->uploadInfoListPtr()->isEmpty() || !design->dataCheckInfoListPtr()->isEmpty()
        || !design->customUploadInfoListPtr()->isEmpty()
        || !design->customDataCheckInfoListPtr()->isEmpty() || !sheet->controlInfos.isEmpty())
        addUploadReportInfo(sheet, sheetObj, allocator);
}

void HReportModelJson::addUploadReportInfo(HReportSheet *sheet, Value &sheetObj,
                                           Allocator &allocator)
{
    // The last member: when the object is written as it is produced, the
    // members before it go out first and it follows, written into each text
    // straight from the sheet's tables.
    if (SaveSink *sink = saveSinkFor(sheetObj)) {
        // Flushing first puts out the members gathered so far; the key written next would
        // otherwise land in front of them.
        sink->flush(sheetObj);
        for (TextWriter *w : {&sink->writer, sink->outline}) {
            // The outline is null when the sink has a single text.
            if (!w)
                continue;
            writeKey(*w, ReportModelJsonKey::UploadReportInfo);
            writeUploadReportInfo(*w, sheet);
        }
        return;
    }
    const QByteArray text = uploadReportInfoText(sheet);
    // The document borrows the sheet's allocator, so its value can be moved into the sheet object
    // without a copy and stays valid once this local is gone.
    rapidjson::Document info(&allocator);
    // Our own text, read back bounded like any other; null when refused.
    HJson::parse(info, text);
    sheetObj.AddMember(StringRef(ReportModelJsonKey::UploadReportInfo), static_cast<Value &>(info), allocator);
}

void HReportModelJson::saveCellToObj_5_8(HSheet *sheet, int column, int row, HCellData &cell,
                                         Value &cellObj, Allocator &allocator)
{
    // The base class goes first: the code below edits the cell data and the hyperlink it may have
    // written.
    HSheetModelJson::saveCellToObj_5_8(sheet, column, row, cell, cellObj, allocator);
    auto *output = qobject_cast<HReportSheet *>(sheet);
    if (!output || !output->designSheet)
        return;
    const HCell at(column, row);

    // For a group at position 4 with a count of 3, the folded lines run from 5 to 6, or from 4 to
    // 6 when the last line stays shown. The end is position + count - 1 in both cases. The same
    // code serves columns and rows, with the position and the member names passed in.
    const auto retract = [&](long long v, int position, const char *flag, const char *begin,
                             const char *end, const char *showLast) {
        const int count = int(v & RetractCountMask);
        const bool isLastShown = (v >> ShowLastBit) & 1;
        cellObj.AddMember(StringRef(flag), 1, allocator);
        cellObj.AddMember(StringRef(begin), isLastShown ? position : position + 1, allocator);
        cellObj.AddMember(StringRef(end), position + count - 1, allocator);
        cellObj.AddMember(StringRef(showLast), isLastShown ? 1 : 0, allocator);
        // A cell starting both groups keeps one member, the row group's.
        setMember(cellObj, ReportModelJsonKey::RetractAtInit, Value(int((v >> AtInitBit) & 1)), allocator);
    };
    const auto column_ = output->columnRetracts.constFind(at);
    if (column_ != output->columnRetracts.cend())
        retract(*column_, column, ReportModelJsonKey::RetractCol, ReportModelJsonKey::RetractBeginCol, ReportModelJsonKey::RetractEndCol,
                ReportModelJsonKey::ShowLastRetractCol);
    const auto row_ = output->rowRetracts.constFind(at);
    if (row_ != output->rowRetracts.cend())
        retract(*row_, row, ReportModelJsonKey::RetractRow, ReportModelJsonKey::RetractBeginRow, ReportModelJsonKey::RetractEndRow,
                ReportModelJsonKey::ShowLastRetractRow);

    const auto plugin = output->pluginCells.constFind(at);
    if (plugin != output->pluginCells.cend()) {
        const QString file = HPluginRequest::findExportedFile(
            g_currExportJsonPath, output->sheetName(),
            QString::number(column) + QLatin1Char('_') + QString::number(row),
            m_report->exportPluginExtFileName(output->designSheet));
        if (!file.isEmpty())
            cellObj.AddMember(StringRef(ReportModelJsonKey::HtmlFile), stringValue(file, allocator), allocator);
        Value *data = member(cellObj, ReportModelJsonKey::CellData);
        // The plugin members need an object to go into, so cell data of another type is dropped
        // and an empty object takes its place.
        if (!data || !data->IsObject()) {
            eraseMember(cellObj, ReportModelJsonKey::CellData);
            cellObj.AddMember(StringRef(ReportModelJsonKey::CellData), Value(rapidjson::kObjectType), allocator);
            // Looked up again because erasing and adding members can move them, which leaves the
            // earlier pointer unusable.
            data = member(cellObj, ReportModelJsonKey::CellData);
        }
        // setMember and not AddMember, since the base class may have given the cell data these
        // members already.
        setMember(*data, ReportModelJsonKey::DBCellType, Value(4), allocator);
        setMember(*data, ReportModelJsonKey::PluginType, stringValue(plugin->value(0), allocator), allocator);
        setMember(*data, ReportModelJsonKey::PluginInfo, stringValue(plugin->value(1), allocator), allocator);
    }

    const auto link = output->cellHyperlinks.constFind(at);
    // The output's link takes the place of one the base class wrote for the cell, so the name
    // stays unique.
    if (link != output->cellHyperlinks.cend())
        setMember(cellObj, ReportModelJsonKey::Hyperlink, stringValue(*link, allocator), allocator);
}

// ---- Loading ----

bool HReportModelJson::isValidUploadReportInfo(const Value &sheetObj)
{
    // A missing member is valid, but one that is present has to be an object.
    const Value *info = member(sheetObj, ReportModelJsonKey::UploadReportInfo);
    if (!info)
        return true;
    if (!info->IsObject())
        return false;
    // These are the tables that readUploadReportInfo reads, so a table added there belongs here
    // too. Only their being arrays is tested; a bad entry inside one is skipped when the table is
    // read.
    for (const char *key : {ReportModelJsonKey::ACV, ReportModelJsonKey::CI, ReportModelJsonKey::CC1, ReportModelJsonKey::Chains, ReportModelJsonKey::FCR, ReportModelJsonKey::RFCR,
                            ReportModelJsonKey::FCUN, ReportModelJsonKey::CR, ReportModelJsonKey::RCL}) {
        const Value *table = member(*info, key);
        if (table && !table->IsArray())
            return false;
    }
    return true;
}

int HReportModelJson::loadFromStream(QByteArray &bytes)
{
    // The base class does the parsing; loadSheets wraps it for both sources, so the step after
    // loading is the same for a stream and a file.
    return loadSheets([&] { return HSheetModelJson::loadFromStream(bytes); });
}

int HReportModelJson::loadFromFile(const QString &path)
{
    return loadSheets([&] { return HSheetModelJson::loadFromFile(path); });
}

int HReportModelJson::loadSheets(const std::function<int()> &load)
{
    // Reset for each load, so that sheets counted by an earlier load with this object do not
    // matter below.
    m_loadedSheets = 0;
    const int result = load();
    // The first sheet is made current only when this load created one and ended without error; a
    // failed load leaves the current sheet alone.
    if (result == NoError && m_loadedSheets > 0) {
        m_spreadsheet->setCurrentSheet(0);
        m_spreadsheet->resetCurrSheet();
    }
    return result;
}

void HReportModelJson::loadSheetFromObj(Value &sheetObj, HSheet *sheet)
{
    // A null sheet asks for a new output sheet; a sheet passed in is filled as it is, without the
    // check or the count below.
    if (!sheet && m_report) {
        qint64 lines = 0;
        // The object is checked before anything is created, so a refused one adds no sheet to the
        // workbook.
        if (!isValidSheetObject(sheetObj, HStyle::SheetType_Data, true, &lines)) {
            fail(ErrorFormat);
            return;
        }
        auto *output = new HReportSheet(m_report);
        addMallocCount();
        // The sheet is appended before it is named, because the name is set through the index that
        // appending returns.
        const int index = m_spreadsheet->appendSheet(output);
        QString name;
        HJson::readString(sheetObj, "SheetName", &name);
        m_spreadsheet->setSheetName(index, name);
        sheet = output;
        ++m_loadedSheets;
    }
    // The grid has to be loaded before the write-back tables are used: typeControlCells compares
    // cells with the sheet's row and column counts and sets their types.
    HSheetModelJson::loadSheetFromObj(sheetObj, sheet);

    auto *output = qobject_cast<HReportSheet *>(sheet);
    const Value *info = member(sheetObj, ReportModelJsonKey::UploadReportInfo);
    if (!output || !info || !info->IsObject())
        return;
    // The tables come first, since typeControlCells works from the control descriptors and raw
    // cell relations read here.
    readUploadReportInfo(sheetObj, output);
    typeControlCells(output);
}

void HReportModelJson::readUploadReportInfo(const Value &sheetObj, HReportSheet *sheet)
{
    // The tables are read from the text an element at a time: the larger
    // ones hold an entry per output cell, too many to hold as a tree.
    const TableReader each = [&](const char *table,
                                 const std::function<void(const Value &)> &use) {
        forEachTableElement(sheetObj, table, use);
    };
    readTexts(each, ReportModelJsonKey::ACV, ReportModelJsonKey::V, sheet->actualValues);
    readTexts(each, ReportModelJsonKey::CI, ReportModelJsonKey::I, sheet->controlInfos);
    each(ReportModelJsonKey::CC1, [&](const Value &e) {
        HCell cell;
        // The entry being there is what counts, so the map value is true for each cell listed.
        if (readCell(e, ReportModelJsonKey::X, ReportModelJsonKey::Y, &cell))
            sheet->controlHiddenCells.insert(cell, true);
    });
    each(ReportModelJsonKey::Chains, [&](const Value &entries) {
        // An element that is no array adds no chain, unlike an empty array, which adds an empty
        // one.
        if (!entries.IsArray())
            return;
        QMap<HCell, QVariant::Type> chain;
        for (const Value &e : entries.GetArray()) {
            HCell cell;
            int type = 0;
            // Qt's built-in types only, as the template reader takes them.
            if (readCell(e, ReportModelJsonKey::X, ReportModelJsonKey::Y, &cell) && readInt(e, ReportModelJsonKey::T, &type) && type >= 0
                && type < int(QVariant::UserType))
                chain.insert(cell, QVariant::Type(type));
        }
        // A chain whose entries were all refused is still added, empty, so that the chains after
        // it keep their index.
        sheet->rawCellChains.append(chain);
    });
    readTexts(each, ReportModelJsonKey::FCR, ReportModelJsonKey::V, sheet->firstCellRelations);
    readTexts(each, ReportModelJsonKey::RFCR, ReportModelJsonKey::V, sheet->firstCellRelationRawLocs);
    readTexts(each, ReportModelJsonKey::FCUN, ReportModelJsonKey::V, sheet->firstCellUploadNames);
    readCells(each, ReportModelJsonKey::CR, ReportModelJsonKey::FX, ReportModelJsonKey::FY, sheet->cellRelations);
    // Maps an output cell to the design cell it came from; typeControlCells turns this table
    // round.
    readCells(each, ReportModelJsonKey::RCL, ReportModelJsonKey::RX, ReportModelJsonKey::RY, sheet->rawCellRelations);
}

void HReportModelJson::typeControlCells(HReportSheet *sheet)
{
    if (sheet->controlInfos.isEmpty())
        return;
    // Output cells by the design cell they come from, built once.
    QHash<HCell, QList<HCell>> related;
    // When the output cells (2,5) and (2,6) both come from design cell (2,3), the entry for (2,3)
    // lists both, and one descriptor stored at (2,3) types them both.
    for (auto it = sheet->rawCellRelations.cbegin(); it != sheet->rawCellRelations.cend(); ++it)
        related[it.value()].append(it.key());
    // Row and column 0 are headers and are included in the counts, so a columnCount of 4 allows
    // columns 1 to 3. The cells come from the file and have only been checked for being at least
    // 0.
    const auto isInside = [sheet](const HCell &cell) {
        return cell.x() >= 1 && cell.y() >= 1 && cell.x() < sheet->columnCount()
            && cell.y() < sheet->rowCount();
    };
    for (auto it = sheet->controlInfos.cbegin(); it != sheet->controlInfos.cend(); ++it) {
        const auto cells = related.constFind(it.key());
        // A descriptor whose design cell produced no output has nothing to type.
        if (cells == related.cend())
            continue;
        // Created anew for each descriptor, so that options of one control do not carry over to
        // the next.
        HStyle::HCellType type = HStyle::Text;
        HCellTypeInfo info;
        if (!controlCellType(it.value(), &type, &info))
            continue;
        for (const HCell &cell : *cells) {
            // A cell outside the grid is skipped by itself; the other cells of the same control
            // still get their type.
            if (isInside(cell))
                sheet->setSingleCellType(cell.x(), cell.y(), type, info);
        }
    }
}

void HReportModelJson::loadInvaildCellInfosFromStream(QByteArray &) {}
