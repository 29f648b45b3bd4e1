#include "spreadsheet/files/HSheetModelJson.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QPagedPaintDevice>
#include <QSaveFile>
#include <QVariant>

#include "spreadsheet/model/HBarCodeLibrary.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HPenLibrary.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/model/HTableRegions.h"
#include "spreadsheet/sheet/HPageFooterSheet.h"
#include "spreadsheet/sheet/HPageHeaderSheet.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HAbstractGraphicsShapeItem.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "spreadsheet/widget/HPageSetupInfo.h"
#include "spreadsheet/widget/HSpreadsheet.h"

using rapidjson::Document;
using rapidjson::SizeType;
using rapidjson::StringRef;
using rapidjson::Value;

namespace {

// ---- Keys of the template document ----

namespace Key {
// Root
constexpr char FileType[] = "FileType";
constexpr char Version[] = "Version";
constexpr char SheetArray[] = "SheetArray";
constexpr char FontList[] = "FontList";
constexpr char ColorList[] = "ColorList";
constexpr char CellMarginList[] = "CellMarginList";
constexpr char CellTypeInfoList[] = "CellTypeInfoList";
// Sheet objects of the workbook's page header and footer sheets.
constexpr char PageHeader[] = "PageHeader";
constexpr char PageFooter[] = "PageFooter";
// Sheet
constexpr char SheetName[] = "SheetName";
constexpr char SheetType[] = "SheetType";
constexpr char Pageheader[] = "Pageheader";
constexpr char Pagefooter[] = "Pagefooter";
constexpr char Columns[] = "Columns";
constexpr char ColumnCount[] = "ColumnCount";
constexpr char Rows[] = "Rows";
constexpr char RowCount[] = "RowCount";
constexpr char Cells[] = "Cells";
constexpr char PageSetupInfo[] = "PageSetupInfo";
constexpr char FixColumnCount[] = "FixColumnCount";
constexpr char FixRowCount[] = "FixRowCount";
constexpr char FixFootColumnCount[] = "FixFootColumnCount";
constexpr char FixFootRowCount[] = "FixFootRowCount";
constexpr char FixFootBeginRow[] = "FixFootBeginRow";
constexpr char RawShapes[] = "RawShapes";
// Column and row entries; the long forms are those of documents up to 5.7
constexpr char Number[] = "I";
constexpr char Width[] = "W";
constexpr char Height[] = "H";
constexpr char OldNumber[] = "Index";
constexpr char OldWidth[] = "Width";
constexpr char OldHeight[] = "Height";
constexpr char Shown[] = "S";
constexpr char LineColor[] = "C";
constexpr char RepeatedHead[] = "RH";
constexpr char RepeatedRegion[] = "RD";
constexpr char RepeatedFoot[] = "RF";
// Page set-up
constexpr char PrintHidedData[] = "PrintHidedData";
constexpr char PrintCellLine[] = "PrintCellLine";
constexpr char PaperType[] = "PaperType";
constexpr char PaperWidth[] = "PaperWidth";
constexpr char PaperHeight[] = "PaperHeight";
constexpr char LeftMargin[] = "LeftMargin";
constexpr char RightMargin[] = "RightMargin";
constexpr char TopMargin[] = "TopMargin";
constexpr char BottomMargin[] = "BottomMargin";
constexpr char Ori[] = "Ori";
constexpr char CenterH[] = "CenterH";
constexpr char CenterV[] = "CenterV";
// Cell
constexpr char Text[] = "T";
constexpr char BkColor[] = "BC";
constexpr char ImageAlignH[] = "ImageAlignH";
constexpr char ImageAlignV[] = "ImageAlignV";
constexpr char CellBKImage[] = "CellBKImage";
constexpr char AdaptImageSize[] = "AdaptImageSize";
constexpr char RawImageScale[] = "RawImageScale";
constexpr char Group[] = "G";
constexpr char GroupColumns[] = "C";
constexpr char GroupRows[] = "R";
constexpr char Numbers[] = "N";
constexpr char BarCode[] = "BarCode";
constexpr char Symbol[] = "Symbol";
constexpr char HideText[] = "HideText";
constexpr char ProgressBar[] = "ProgressBar";
constexpr char ProgressMargin[] = "Margin";
constexpr char ProgressHeight[] = "Height";
constexpr char ProgressMaxValue[] = "MaxValue";
constexpr char CellType[] = "CT";
constexpr char CellTypeInfo[] = "CTI";
constexpr char Property[] = "P";
constexpr char Expression[] = "E";
constexpr char AdaptTextHeight[] = "AdaptTextHeight";
constexpr char AdaptTextWidth[] = "AdaptTextWidth";
constexpr char ShowZero[] = "ShowZero";
constexpr char NullConvert[] = "NullCS";
constexpr char HidedData[] = "HidedData";
constexpr char ForceAllowedEdit[] = "FAE";
constexpr char ExtendH[] = "ExtendH";
constexpr char ExtendV[] = "ExtendV";
constexpr char Hyperlink[] = "Hyperlink";
constexpr char Memo[] = "Memo";
constexpr char LetterSpacing[] = "LS";
constexpr char LineSpacing[] = "LnS";
constexpr char ParagraphSpaceCount[] = "PSC";
constexpr char CellMargin[] = "CM";
constexpr char Comment[] = "CMT";
constexpr char MoveAlign[] = "MA";
// Comment object
constexpr char CommentText[] = "t";
constexpr char CommentX[] = "x";
constexpr char CommentY[] = "y";
constexpr char CommentW[] = "w";
constexpr char CommentH[] = "h";
constexpr char CommentHidden[] = "hd";
// Compressed wrapper
constexpr char Zip[] = "zip";
} // namespace Key

constexpr char TypeTag[] = "Norvale.cel";
constexpr char TypeMark[] = "Norvale";
constexpr char WrapperHead[] = "{\"zip";

// Positions in the number array "N" of a cell.
enum NumberPos {
    PosColumn = 0,
    PosRow = 1,
    PosAlignH = 2,
    PosAlignV = 3,
    PosLeftPen = 4, // style, width class, colour index; then top, right, bottom
    PosFont = 16,
    PosPointSize = 17,
    PosBold = 18,
    PosItalic = 19,
    PosUnderline = 20,
    PosFontColor = 21,
    PosDataType = 22,
    NumberCount = 23,
    // Documents of older writers stop before the data type.
    MinNumberCount = 22,
};

constexpr quint32 NoBkColor = 0xFFFFFFFF;
// Margins of a new cell record: left 2, top 0, right 2, bottom 0.
constexpr quint32 DefaultCellMargin = 0x02000200;

// ---- Reading helpers: check before get, rapidjson asserts on a wrong type ----

using HJson::isWord;
using HJson::member;
using HJson::readBool;
using HJson::readInt;
using HJson::readString;
using HJson::toQString;
using HJson::toWord;

enum class Kind { Int, Word, Bool, Number, String, Object, Array };

bool hasKind(const Value &v, Kind kind)
{
    switch (kind) {
    case Kind::Int:
        return v.IsInt();
    case Kind::Word:
        return isWord(v);
    case Kind::Bool:
        return v.IsBool();
    case Kind::Number:
        return v.IsNumber();
    case Kind::String:
        return v.IsString();
    case Kind::Object:
        return v.IsObject();
    case Kind::Array:
        return v.IsArray();
    }
    return false;
}

bool isOptional(const Value &obj, const char *key, Kind kind)
{
    const Value *v = member(obj, key);
    return !v || hasKind(*v, kind);
}

bool isRequired(const Value &obj, const char *key, Kind kind)
{
    const Value *v = member(obj, key);
    return v && hasKind(*v, kind);
}

// Absent, or an array whose elements all have the kind.
bool isOptionalArrayOf(const Value &obj, const char *key, Kind kind)
{
    const Value *v = member(obj, key);
    if (!v)
        return true;
    if (!v->IsArray())
        return false;
    for (const Value &e : v->GetArray()) {
        if (!hasKind(e, kind))
            return false;
    }
    return true;
}

// Parses without recursion (the iterative parser keeps its stack on the heap)
// and refuses documents nested beyond the limit.
bool parseJson(const char *text, size_t size, Document &doc)
{
    doc.Parse<rapidjson::kParseIterativeFlag>(text, size);
    return !doc.HasParseError() && HJson::isNestingWithin(doc, HSheetModelJson::MaxNestingDepth);
}

bool parseJson(const QString &text, Document &doc)
{
    const QByteArray utf8 = text.toUtf8();
    return parseJson(utf8.constData(), size_t(utf8.size()), doc);
}

// ---- Writing helpers ----

using HJson::stringValue;
using HJson::toCompactJson;

// Parses a stored JSON text (page header, footer, comment) into a value that
// lives in the target document's allocator; a null value when the text is not
// a JSON object.
Value parseStoredObject(const QString &text, HSheetModelJson::Allocator &allocator)
{
    Document sub(&allocator);
    if (text.isEmpty() || !parseJson(text, sub) || !sub.IsObject())
        return Value();
    Value v;
    v.Swap(sub);
    return v;
}

// Appends objects to an array as exact-size copies of objects built in
// scratch memory. rapidjson gives an object room for 16 members on its first
// member; a sheet's line entries and cell objects hold a few, so building them
// in place would make a large sheet's document several times its size.
class CompactAppender
{
public:
    CompactAppender(Value &array, HSheetModelJson::Allocator &allocator)
        : m_array(array)
        , m_allocator(allocator)
    {
    }
    HSheetModelJson::Allocator &scratch() { return m_scratch; }
    // `built` lives in scratch memory and must not be used afterwards.
    void append(const Value &built)
    {
        m_array.PushBack(Value(built, m_allocator), m_allocator);
        if (m_scratch.Size() > ScratchLimit)
            m_scratch.Clear();
    }

private:
    static constexpr size_t ScratchLimit = 1 << 20;
    Value &m_array;
    HSheetModelJson::Allocator &m_allocator;
    HSheetModelJson::Allocator m_scratch;
};

bool isPageSheetType(int type)
{
    return type == HStyle::SheetType_PageHeader || type == HStyle::SheetType_PageFooter;
}

bool isKnownCellType(int type)
{
    static const QMetaEnum e = QMetaEnum::fromType<HStyle::HCellType>();
    return e.valueToKey(type) != nullptr;
}

uint hashOf(const HCellTypeInfo &info)
{
    uint h = qHash(info.isMultiSelect()) ^ (qHash(info.isShowEditBox()) << 1)
        ^ qHash(info.dateStyle()) ^ (qHash(info.fileSizeLimit()) << 3);
    const QMap<QString, QString> &options = info.controlOptions();
    for (auto it = options.constBegin(); it != options.constEnd(); ++it)
        h = h * 31 + qHash(it.key()) * 7 + qHash(it.value());
    return h;
}

// Replaces a text held in the compressed wrapper by the document it holds.
// Anything that is not a wrapper object with a "zip" string stays as it is;
// a wrapper whose content does not unpack leaves the bytes empty.
void unwrapCompressed(QByteArray &bytes)
{
    if (!bytes.startsWith(WrapperHead))
        return;
    Document wrapper;
    wrapper.Parse<rapidjson::kParseIterativeFlag>(bytes.constData(), size_t(bytes.size()));
    if (wrapper.HasParseError() || !wrapper.IsObject())
        return;
    const Value *zip = member(wrapper, Key::Zip);
    if (!zip || !zip->IsString())
        return;
    QByteArray plain;
    HSpreadsheet::uncompressStr(QByteArray(zip->GetString(), int(zip->GetStringLength())), plain);
    bytes = plain;
}

// Keys of a column or row entry for the document's version.
struct LineKeys {
    const char *number;
    const char *size;
};

LineKeys columnKeys(bool isOld)
{
    return isOld ? LineKeys {Key::OldNumber, Key::OldWidth} : LineKeys {Key::Number, Key::Width};
}

LineKeys rowKeys(bool isOld)
{
    return isOld ? LineKeys {Key::OldNumber, Key::OldHeight} : LineKeys {Key::Number, Key::Height};
}

// Absent, or an array of entries each holding the two numbers, with "S" a
// bool and "C" a number when present.
bool isValidLineArray(const Value &obj, const char *key, const LineKeys &keys)
{
    const Value *v = member(obj, key);
    if (!v)
        return true;
    if (!v->IsArray())
        return false;
    for (const Value &e : v->GetArray()) {
        if (!isRequired(e, keys.number, Kind::Int) || !isRequired(e, keys.size, Kind::Int)
            || !isOptional(e, Key::Shown, Kind::Bool) || !isOptional(e, Key::LineColor, Kind::Int))
            return false;
    }
    return true;
}

// One entry of a sheet's column or row list, as the sheet takes it.
struct LineEntry {
    int number = 0;
    int size = 0;
    bool shown = true;
    int color = -1; // index into the colour list, -1 for none
};

// False when the entry's number lies outside 0..count - 1: the column and
// row lists clamp positions, so such an entry would land on the last line.
// A colour index outside the colour list reads as none.
bool readLineEntry(const Value &entry, const LineKeys &keys, int count, int colorCount,
                   LineEntry *line)
{
    readInt(entry, keys.number, &line->number);
    readInt(entry, keys.size, &line->size);
    if (line->number < 0 || line->number >= count)
        return false;
    readBool(entry, Key::Shown, &line->shown);
    if (!readInt(entry, Key::LineColor, &line->color) || line->color < 0
        || line->color >= colorCount)
        line->color = -1;
    return true;
}

} // namespace

// ---- Construction and tables ----

HSheetModelJson::HSheetModelJson(HSpreadsheet *spreadsheet)
    : m_spreadsheet(spreadsheet)
{
}

HSheetModelJson::~HSheetModelJson() = default;

void HSheetModelJson::setFileVerNo(const QString &verNo)
{
    m_fileVerNo = verNo;
    m_isBefore5_7VerNo = compareVerNo(verNo, QStringLiteral("5.7"));
    m_isBefore7_1VerNo = compareVerNo(verNo, QStringLiteral("7.1"));
}

QString HSheetModelJson::errorMessage(int errorId)
{
    switch (errorId) {
    case ErrorFormat:
        return QStringLiteral("模板文件格式出错。");
    case ErrorNoFile:
        return QStringLiteral("模板文件不存在。");
    case ErrorOpenFile:
        return QStringLiteral("模板文件打开错误。");
    default:
        return QString();
    }
}

int HSheetModelJson::fail(int errorId)
{
    m_spreadsheet->exportErrorInfoFile(errorId, errorMessage(errorId));
    m_spreadsheet->setErrorID(errorId);
    return errorId;
}

namespace {
// Index of a value in a document table, appending it on first use.
template<typename List, typename Value>
int internInTable(List &list, QHash<Value, int> &index, const Value &value)
{
    const auto it = index.constFind(value);
    if (it != index.constEnd())
        return it.value();
    list.append(value);
    index.insert(value, list.size() - 1);
    return list.size() - 1;
}
} // namespace

int HSheetModelJson::fontIndex(const QString &family)
{
    return internInTable(m_fontList, m_fontIndex, family);
}

int HSheetModelJson::colorIndex(quint32 argb)
{
    return internInTable(m_colorList, m_colorIndex, argb);
}

int HSheetModelJson::marginIndex(quint32 margin)
{
    return internInTable(m_marginList, m_marginIndex, margin);
}

int HSheetModelJson::cellTypeInfoIndex(const HCellTypeInfo &info)
{
    // The first equal entry wins, as in a scan from entry 0.
    const uint hash = hashOf(info);
    int first = -1;
    for (auto it = m_cellTypeInfoIndex.constFind(hash);
         it != m_cellTypeInfoIndex.constEnd() && it.key() == hash; ++it) {
        if ((first < 0 || it.value() < first) && m_cellTypeInfoList.at(it.value()) == info)
            first = it.value();
    }
    if (first >= 0)
        return first;
    m_cellTypeInfoList.append(info);
    m_cellTypeInfoIndex.insert(hash, m_cellTypeInfoList.size() - 1);
    return m_cellTypeInfoList.size() - 1;
}

bool HSheetModelJson::appendTables(const Value &obj)
{
    if (!isOptionalArrayOf(obj, Key::FontList, Kind::String)
        || !isOptionalArrayOf(obj, Key::ColorList, Kind::Word)
        || !isOptionalArrayOf(obj, Key::CellMarginList, Kind::Word))
        return false;
    if (const Value *fonts = member(obj, Key::FontList)) {
        for (const Value &e : fonts->GetArray())
            m_fontList.append(toQString(e));
    }
    if (const Value *colors = member(obj, Key::ColorList)) {
        for (const Value &e : colors->GetArray())
            m_colorList.append(toWord(e));
    }
    if (const Value *margins = member(obj, Key::CellMarginList)) {
        for (const Value &e : margins->GetArray())
            m_marginList.append(toWord(e));
    }
    return true;
}

void HSheetModelJson::writeTables(Value &obj, Allocator &allocator) const
{
    Value fonts(rapidjson::kArrayType);
    fonts.Reserve(SizeType(m_fontList.size()), allocator);
    for (const QString &family : m_fontList)
        fonts.PushBack(stringValue(family, allocator), allocator);
    obj.AddMember(StringRef(Key::FontList), fonts, allocator);

    Value colors(rapidjson::kArrayType);
    colors.Reserve(SizeType(m_colorList.size()), allocator);
    for (const quint32 argb : m_colorList)
        colors.PushBack(qint32(argb), allocator);
    obj.AddMember(StringRef(Key::ColorList), colors, allocator);

    Value margins(rapidjson::kArrayType);
    margins.Reserve(SizeType(m_marginList.size()), allocator);
    for (const quint32 margin : m_marginList)
        margins.PushBack(qint32(margin), allocator);
    obj.AddMember(StringRef(Key::CellMarginList), margins, allocator);
}

// ---- Saving ----

int HSheetModelJson::saveToStream(QByteArray &bytes)
{
    Document doc;
    doc.SetObject();
    Allocator &allocator = doc.GetAllocator();
    doc.AddMember(StringRef(Key::FileType), StringRef(TypeTag), allocator);
    doc.AddMember(StringRef(Key::Version), stringValue(HSpreadsheet::verNo(), allocator),
                  allocator);

    // Page header and footer sheets are written inside their data sheets.
    Value sheets(rapidjson::kArrayType);
    for (int i = 0; i < m_spreadsheet->sheetCount(); ++i) {
        HSheet *sheet = m_spreadsheet->getSheetByIndex(i);
        if (!sheet || isPageSheetType(sheet->sheetType()))
            continue;
        Value sheetObj(rapidjson::kObjectType);
        saveSheetToObj(sheet, sheetObj, allocator);
        sheets.PushBack(sheetObj, allocator);
    }
    doc.AddMember(StringRef(Key::SheetArray), sheets, allocator);

    writeTables(doc, allocator);
    Value infos(rapidjson::kArrayType);
    for (const HCellTypeInfo &info : qAsConst(m_cellTypeInfoList)) {
        Value infoObj(rapidjson::kObjectType);
        info.saveToJsonStream(infoObj, allocator);
        infos.PushBack(infoObj, allocator);
    }
    doc.AddMember(StringRef(Key::CellTypeInfoList), infos, allocator);

    emit m_spreadsheet->sig_saveCustomSpreadsheetJsonData(doc, allocator);

    bytes = toCompactJson(doc);
    return NoError;
}

int HSheetModelJson::saveToFile(const QString &path)
{
    QByteArray bytes;
    saveToStream(bytes);
    // A save file: a failed write leaves an existing template as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return ErrorWriteFile;
    if (file.write(bytes) != bytes.size() || !file.commit())
        return ErrorWriteFile;
    return NoError;
}

void HSheetModelJson::saveSheetToObj(HSheet *sheet, Value &sheetObj, Allocator &allocator)
{
    const int type = sheet->sheetType();
    const bool isPageSheet = isPageSheetType(type);
    const bool hasGrid = type != HStyle::SheetType_Form;

    if (!isPageSheet) {
        sheetObj.AddMember(StringRef(Key::SheetName), stringValue(sheet->sheetName(), allocator),
                           allocator);
        sheetObj.AddMember(StringRef(Key::SheetType), type, allocator);
    }
    Value header = parseStoredObject(sheet->m_pageHeaderText, allocator);
    if (header.IsObject())
        sheetObj.AddMember(StringRef(Key::Pageheader), header, allocator);
    Value footer = parseStoredObject(sheet->m_pageFooterText, allocator);
    if (footer.IsObject())
        sheetObj.AddMember(StringRef(Key::Pagefooter), footer, allocator);

    if (hasGrid) {
        const int columnCount = sheet->columnCount();
        Value columns(rapidjson::kArrayType);
        columns.Reserve(SizeType(qMax(columnCount - 1, 0)), allocator);
        CompactAppender columnEntries(columns, allocator);
        for (int c = 1; c < columnCount; ++c) {
            const HColumnAttribute *attr = sheet->columns()->at(c);
            Allocator &a = columnEntries.scratch();
            Value entry(rapidjson::kObjectType);
            entry.AddMember(StringRef(Key::Number), c, a);
            entry.AddMember(StringRef(Key::Width), attr->m_width, a);
            if (!attr->m_isVisible)
                entry.AddMember(StringRef(Key::Shown), false, a);
            if (attr->m_bkColor != NoBkColor)
                entry.AddMember(StringRef(Key::LineColor), colorIndex(attr->m_bkColor), a);
            columnEntries.append(entry);
        }
        sheetObj.AddMember(StringRef(Key::Columns), columns, allocator);
        sheetObj.AddMember(StringRef(Key::ColumnCount), columnCount, allocator);

        const int rowCount = sheet->rowCount();
        Value rows(rapidjson::kArrayType);
        rows.Reserve(SizeType(qMax(rowCount - 1, 0)), allocator);
        CompactAppender rowEntries(rows, allocator);
        for (int r = 1; r < rowCount; ++r) {
            const HRowAttribute *attr = sheet->rows()->at(r);
            Allocator &a = rowEntries.scratch();
            Value entry(rapidjson::kObjectType);
            entry.AddMember(StringRef(Key::Number), r, a);
            entry.AddMember(StringRef(Key::Height), attr->m_height, a);
            if (!attr->m_isVisible)
                entry.AddMember(StringRef(Key::Shown), false, a);
            if (attr->m_bkColor != NoBkColor)
                entry.AddMember(StringRef(Key::LineColor), colorIndex(attr->m_bkColor), a);
            switch (attr->m_repeatedRowType) {
            case HStyle::RepeatedRowType_HeadRow:
                entry.AddMember(StringRef(Key::RepeatedHead), 1, a);
                break;
            case HStyle::RepeatedRowType_RowRegion:
                entry.AddMember(StringRef(Key::RepeatedRegion), 1, a);
                break;
            case HStyle::RepeatedRowType_FootRow:
                entry.AddMember(StringRef(Key::RepeatedFoot), 1, a);
                break;
            default:
                break;
            }
            rowEntries.append(entry);
        }
        sheetObj.AddMember(StringRef(Key::Rows), rows, allocator);
        sheetObj.AddMember(StringRef(Key::RowCount), rowCount, allocator);

        const HCellDataMap &map = sheet->cellDataMap();
        qint64 records = 0;
        for (const HRowCellMap *rowMap : map)
            records += rowMap->size();
        Value cells(rapidjson::kArrayType);
        cells.Reserve(SizeType(records), allocator);
        CompactAppender cellObjects(cells, allocator);
        for (auto rowIt = map.constBegin(); rowIt != map.constEnd(); ++rowIt) {
            const HRowCellMap &rowMap = *rowIt.value();
            for (auto it = rowMap.constBegin(); it != rowMap.constEnd(); ++it) {
                Value cellObj(rapidjson::kObjectType);
                saveCellToObj_5_8(sheet, it.key(), rowIt.key(), *it.value(), cellObj,
                                  cellObjects.scratch());
                cellObjects.append(cellObj);
            }
        }
        sheetObj.AddMember(StringRef(Key::Cells), cells, allocator);
    }

    if (isPageSheet) {
        writeTables(sheetObj, allocator);
    } else {
        const HPageSetupInfo &info = sheet->pageSetupInfo();
        // A size that is no finite number would make the writer stop short.
        const double paperWidth = qIsFinite(info.m_paperWidth) ? info.m_paperWidth : 210.0;
        const double paperHeight = qIsFinite(info.m_paperHeight) ? info.m_paperHeight : 297.0;
        Value setup(rapidjson::kObjectType);
        setup.AddMember(StringRef(Key::PrintHidedData), info.m_isPrintHidedData, allocator);
        setup.AddMember(StringRef(Key::PrintCellLine), info.m_isPrintCellLine, allocator);
        setup.AddMember(StringRef(Key::PaperType), info.m_paperType, allocator);
        setup.AddMember(StringRef(Key::PaperWidth), paperWidth, allocator);
        setup.AddMember(StringRef(Key::PaperHeight), paperHeight, allocator);
        setup.AddMember(StringRef(Key::LeftMargin), info.m_leftMargin, allocator);
        setup.AddMember(StringRef(Key::RightMargin), info.m_rightMargin, allocator);
        setup.AddMember(StringRef(Key::TopMargin), info.m_topMargin, allocator);
        setup.AddMember(StringRef(Key::BottomMargin), info.m_bottomMargin, allocator);
        setup.AddMember(StringRef(Key::Ori), info.m_orientation, allocator);
        setup.AddMember(StringRef(Key::CenterH), info.m_isCenterH, allocator);
        setup.AddMember(StringRef(Key::CenterV), info.m_isCenterV, allocator);
        sheetObj.AddMember(StringRef(Key::PageSetupInfo), setup, allocator);
    }

    if (hasGrid) {
        if (sheet->getFixColumnCount() > 1)
            sheetObj.AddMember(StringRef(Key::FixColumnCount), sheet->getFixColumnCount(),
                               allocator);
        if (sheet->getFixRowCount() > 1)
            sheetObj.AddMember(StringRef(Key::FixRowCount), sheet->getFixRowCount(), allocator);
        if (sheet->getFixedFootColumnCount() != 0)
            sheetObj.AddMember(StringRef(Key::FixFootColumnCount),
                               sheet->getFixedFootColumnCount(), allocator);
        if (sheet->getFixedFootRowCount() != 0) {
            sheetObj.AddMember(StringRef(Key::FixFootRowCount), sheet->getFixedFootRowCount(),
                               allocator);
            sheetObj.AddMember(StringRef(Key::FixFootBeginRow), sheet->getFixedFootBeginRow(),
                               allocator);
        }
    }

    sheet->tableRegions().saveToJson(sheetObj, allocator);
    // The raw shapes text goes back as it was loaded; the scene's live items
    // are not written here.
    if (!sheet->m_rawShapes.isEmpty())
        sheetObj.AddMember(StringRef(Key::RawShapes), stringValue(sheet->m_rawShapes, allocator),
                           allocator);

    emit m_spreadsheet->sig_saveCustomSheetJsonData(sheet, sheetObj, allocator);
}

void HSheetModelJson::saveCellToObj_5_8(HSheet *sheet, int column, int row, HCellData &cell,
                                        Value &cellObj, Allocator &allocator)
{
    // Table indexes first, in the order the colours are met: background, the
    // left, top, right and bottom pens, then the font colour.
    const int bkIndex = cell.m_bkColor != NoBkColor ? colorIndex(cell.m_bkColor) : -1;

    int numbers[NumberCount] = {};
    numbers[PosColumn] = column;
    numbers[PosRow] = row;
    const int align = int(cell.alignFlags());
    numbers[PosAlignH] = (align & HStyle::AlignFlagHCenter) ? HStyle::AlignFlagHCenter
        : (align & HStyle::AlignFlagLeft)                   ? HStyle::AlignFlagLeft
        : (align & HStyle::AlignFlagRight)                  ? HStyle::AlignFlagRight
                                                            : HStyle::AlignFlagHCenter;
    numbers[PosAlignV] = (align & HStyle::AlignFlagVCenter) ? HStyle::AlignFlagVCenter
        : (align & HStyle::AlignFlagTop)                    ? HStyle::AlignFlagTop
        : (align & HStyle::AlignFlagBottom)                 ? HStyle::AlignFlagBottom
                                                            : HStyle::AlignFlagVCenter;

    const HPenLibrary *pens = m_spreadsheet->penLibrary();
    const quint16 sides[4] = {cell.m_leftPenIndex, cell.m_topPenIndex, cell.m_rightPenIndex,
                              cell.m_bottomPenIndex};
    const double thinWidth = 0.6 * g_logicalDpiX / 72;
    for (int s = 0; s < 4; ++s) {
        const HPen *pen = sides[s] != 0 ? pens->at(sides[s]) : nullptr;
        if (!pen)
            continue; // 0, 0, 0: no pen
        int *triple = numbers + PosLeftPen + 3 * s;
        triple[0] = pen->getPenStyle();
        triple[1] = pen->getWidth() <= thinWidth ? 1 : 2;
        triple[2] = colorIndex(pen->getColor().rgba());
    }

    const HFont *font = cell.getFont();
    if (!font)
        font = m_spreadsheet->fontLibrary()->at(0);
    if (font) {
        numbers[PosFont] = fontIndex(font->family());
        numbers[PosPointSize] = font->pointSize();
        numbers[PosBold] = font->weight() > 57 ? 1 : 0;
        numbers[PosItalic] = font->style() != QFont::StyleNormal ? 1 : 0;
        numbers[PosUnderline] = font->underline() ? 1 : 0;
    }
    numbers[PosFontColor] = colorIndex(cell.getFontColor());
    numbers[PosDataType] = int(cell.getDataType());

    const QString text = sheet->getCellText(column, row);
    if (!text.isEmpty())
        cellObj.AddMember(StringRef(Key::Text), stringValue(text, allocator), allocator);
    if (bkIndex >= 0)
        cellObj.AddMember(StringRef(Key::BkColor), bkIndex, allocator);
    if (cell.m_imageAlignX != Qt::AlignLeft)
        cellObj.AddMember(StringRef(Key::ImageAlignH), cell.m_imageAlignX, allocator);
    if (cell.m_imageAlignY != Qt::AlignTop)
        cellObj.AddMember(StringRef(Key::ImageAlignV), cell.m_imageAlignY, allocator);
    if (cell.m_bkPic != 0) {
        const QByteArray picture = m_spreadsheet->picLibrary()->getByIndex(cell.m_bkPic);
        if (!picture.isEmpty()) {
            const QByteArray base64 = picture.toBase64();
            cellObj.AddMember(StringRef(Key::CellBKImage),
                              Value(base64.constData(), SizeType(base64.size()), allocator),
                              allocator);
        }
    }
    if (!cell.isAdaptImageSize())
        cellObj.AddMember(StringRef(Key::AdaptImageSize), false, allocator);
    if (cell.isRawImageScale())
        cellObj.AddMember(StringRef(Key::RawImageScale), true, allocator);
    HCell groupBegin;
    HCell groupEnd;
    if (cell.getIsCellGroup() && sheet->isCellGroup(column, row, &groupBegin, &groupEnd)) {
        Value group(rapidjson::kObjectType);
        group.AddMember(StringRef(Key::GroupColumns), groupEnd.x() - groupBegin.x() + 1, allocator);
        group.AddMember(StringRef(Key::GroupRows), groupEnd.y() - groupBegin.y() + 1, allocator);
        cellObj.AddMember(StringRef(Key::Group), group, allocator);
    }

    Value numberArray(rapidjson::kArrayType);
    numberArray.Reserve(NumberCount, allocator);
    for (const int n : numbers)
        numberArray.PushBack(n, allocator);
    cellObj.AddMember(StringRef(Key::Numbers), numberArray, allocator);

    const int cellType = cell.m_cellType;
    if (cellType == HStyle::BarCode) {
        const HBarCodeLibrary *barCodes = m_spreadsheet->barCodeLibrary();
        const HBarCodeInfo *info
            = cell.m_property < barCodes->count() ? barCodes->at(cell.m_property) : nullptr;
        if (info) {
            Value barCode(rapidjson::kObjectType);
            barCode.AddMember(StringRef(Key::Symbol), info->symbol(), allocator);
            barCode.AddMember(StringRef(Key::HideText), info->isHideText(), allocator);
            cellObj.AddMember(StringRef(Key::BarCode), barCode, allocator);
        }
    }
    if (cellType == HStyle::ProgressBar) {
        // Fixed values: the bar's look is not configurable per cell.
        Value bar(rapidjson::kObjectType);
        bar.AddMember(StringRef(Key::ProgressMargin), 3, allocator);
        bar.AddMember(StringRef(Key::ProgressHeight), 7, allocator);
        bar.AddMember(StringRef(Key::ProgressMaxValue), 100, allocator);
        cellObj.AddMember(StringRef(Key::ProgressBar), bar, allocator);
    }
    if (cellType != HStyle::Text)
        cellObj.AddMember(StringRef(Key::CellType), cellType, allocator);
    // The table answers defaults for a cell without options, so options equal
    // to the defaults need no entry: reading gives the same either way.
    const HCellTypeInfo info = sheet->cellTypeInfos().search(HCell(column, row));
    if (!(info == HCellTypeInfo()))
        cellObj.AddMember(StringRef(Key::CellTypeInfo), cellTypeInfoIndex(info), allocator);
    if (cell.m_property != 0)
        cellObj.AddMember(StringRef(Key::Property), int(cell.m_property), allocator);
    if (cell.m_isExpression)
        cellObj.AddMember(StringRef(Key::Expression), true, allocator);
    if (cell.isAdaptTextHeight())
        cellObj.AddMember(StringRef(Key::AdaptTextHeight), true, allocator);
    if (cell.isAdaptTextWidth())
        cellObj.AddMember(StringRef(Key::AdaptTextWidth), true, allocator);
    if (!cell.isShowZero())
        cellObj.AddMember(StringRef(Key::ShowZero), false, allocator);
    if (!cell.nullConvertStr().isEmpty())
        cellObj.AddMember(StringRef(Key::NullConvert), stringValue(cell.nullConvertStr(), allocator),
                          allocator);
    if (cell.isHidedData())
        cellObj.AddMember(StringRef(Key::HidedData), true, allocator);
    if (cell.isForceAllowedEdit())
        cellObj.AddMember(StringRef(Key::ForceAllowedEdit), true, allocator);
    if (cell.isExtendH())
        cellObj.AddMember(StringRef(Key::ExtendH), true, allocator);
    if (cell.isExtendV())
        cellObj.AddMember(StringRef(Key::ExtendV), true, allocator);
    if (!cell.hyperlink().isEmpty())
        cellObj.AddMember(StringRef(Key::Hyperlink), stringValue(cell.hyperlink(), allocator),
                          allocator);
    if (!cell.memo().isEmpty())
        cellObj.AddMember(StringRef(Key::Memo), stringValue(cell.memo(), allocator), allocator);
    if (cell.letterSpacing() > 0)
        cellObj.AddMember(StringRef(Key::LetterSpacing), cell.letterSpacing(), allocator);
    if (cell.lineSpacing() > 0)
        cellObj.AddMember(StringRef(Key::LineSpacing), cell.lineSpacing(), allocator);
    if (cell.paragraphSpaceCount() != 0)
        cellObj.AddMember(StringRef(Key::ParagraphSpaceCount), int(cell.paragraphSpaceCount()),
                          allocator);
    // Absent means the margins of a new record, so only others are written:
    // a cell that differs only in its text stays "T" and "N".
    if (cell.cellMargin() != DefaultCellMargin)
        cellObj.AddMember(StringRef(Key::CellMargin), marginIndex(cell.cellMargin()), allocator);
    if (!cell.comment().isEmpty()) {
        Value comment = parseStoredObject(cell.comment(), allocator);
        const Value *commentText = member(comment, Key::CommentText);
        if (commentText && commentText->IsString() && commentText->GetStringLength() > 0)
            cellObj.AddMember(StringRef(Key::Comment), comment, allocator);
    }
    if (cell.moveAlign() != HStyle::AlignFlagDefault)
        cellObj.AddMember(StringRef(Key::MoveAlign), int(cell.moveAlign()), allocator);

    emit m_spreadsheet->sig_saveCustomCellJsonData(sheet, column, row, cellObj, allocator);
}

// ---- Loading ----

int HSheetModelJson::loadFromStream(QByteArray &bytes)
{
    unwrapCompressed(bytes);
    // Shown page header and footer tabs are no earlier sheets: they go first.
    m_spreadsheet->removePageHeaderSheet();
    m_spreadsheet->removePageFooterSheet();
    const int earlierSheets = m_spreadsheet->sheetCount();

    // The same bound as for compressed text: parsing costs a multiple of it.
    if (bytes.size() > HSpreadsheet::maxUncompressedSize())
        return fail(ErrorFormat);
    Document doc;
    if (!parseJson(bytes.constData(), size_t(bytes.size()), doc) || !doc.IsObject())
        return fail(ErrorFormat);

    QString version;
    if (!readString(doc, Key::Version, &version))
        return fail(ErrorFormat);
    setFileVerNo(version);
    m_spreadsheet->setVerNo(version);

    if (!appendTables(doc) || !isOptional(doc, Key::CellTypeInfoList, Kind::Array))
        return fail(ErrorFormat);
    if (const Value *infos = member(doc, Key::CellTypeInfoList)) {
        for (const Value &e : infos->GetArray()) {
            HCellTypeInfo info;
            info.loadFromJsonStream(e);
            m_cellTypeInfoList.append(info);
        }
    }

    QString fileType;
    if (!readString(doc, Key::FileType, &fileType) || !fileType.contains(QLatin1String(TypeMark)))
        return fail(ErrorFormat);

    // Check every sheet before the first one is loaded, so that a refused
    // document leaves the workbook's sheets as they were.
    qint64 lines = 0;
    Value *pageHeader = member(doc, Key::PageHeader);
    Value *pageFooter = member(doc, Key::PageFooter);
    if ((pageHeader
         && !isValidSheetObject(*pageHeader, HStyle::SheetType_PageHeader, false, &lines))
        || (pageFooter
            && !isValidSheetObject(*pageFooter, HStyle::SheetType_PageFooter, false, &lines))
        || lines > MaxLineCount)
        return fail(ErrorFormat);
    Value *sheets = member(doc, Key::SheetArray);
    if (sheets) {
        if (!sheets->IsArray())
            return fail(ErrorFormat);
        int sheetCount = 0;
        for (const Value &sheetObj : sheets->GetArray()) {
            if (!sheetObj.IsObject())
                continue;
            if (++sheetCount > MaxSheetCount
                || !isValidSheetObject(sheetObj, HStyle::SheetType_Data, true, &lines)
                || lines > MaxLineCount)
                return fail(ErrorFormat);
        }
        for (Value &sheetObj : sheets->GetArray()) {
            if (sheetObj.IsObject())
                loadSheetFromObj(sheetObj, nullptr);
        }
    }
    if (pageHeader)
        loadSheetFromObj(*pageHeader, m_spreadsheet->pageHeaderSheet());
    if (pageFooter)
        loadSheetFromObj(*pageFooter, m_spreadsheet->pageFooterSheet());

    emit m_spreadsheet->sig_loadCustomSpreadsheetJsonData(doc);

    if (earlierSheets > 0 && m_spreadsheet->sheetCount() > earlierSheets) {
        for (int i = 0; i < earlierSheets; ++i)
            m_spreadsheet->removeSheet_i(0);
    }
    return NoError;
}

int HSheetModelJson::loadFromFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return fail(ErrorNoFile);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(ErrorOpenFile);
    // A wrapped text is shorter than what it holds: the same bound serves.
    if (file.size() > HSpreadsheet::maxUncompressedSize())
        return fail(ErrorFormat);
    QByteArray bytes = file.readAll();
    file.close();
    unwrapCompressed(bytes);
    return loadFromStream(bytes);
}

bool HSheetModelJson::isValidSheetObject(const Value &sheetObj, int currentType, bool isNewSheet,
                                         qint64 *lines) const
{
    if (!sheetObj.IsObject())
        return false;
    if (isNewSheet && !isRequired(sheetObj, Key::SheetName, Kind::String))
        return false;
    int type = currentType;
    if (const Value *v = member(sheetObj, Key::SheetType)) {
        if (!v->IsInt() || v->GetInt() < HStyle::SheetType_Data
            || v->GetInt() > HStyle::SheetType_Form)
            return false;
        type = v->GetInt();
    }
    // The workbook deletes only data sheets and keeps one page header and
    // one page footer sheet, so a document never turns a sheet into or out
    // of a page sheet; the sheet list never takes one from a document.
    if ((isPageSheetType(type) || isPageSheetType(currentType)) && type != currentType)
        return false;
    if (!isOptional(sheetObj, Key::Pageheader, Kind::Object)
        || !isOptional(sheetObj, Key::Pagefooter, Kind::Object)
        || !isOptionalArrayOf(sheetObj, Key::FontList, Kind::String)
        || !isOptionalArrayOf(sheetObj, Key::ColorList, Kind::Word)
        || !isOptionalArrayOf(sheetObj, Key::CellMarginList, Kind::Word)
        || !isOptional(sheetObj, Key::RawShapes, Kind::String))
        return false;

    if (type != HStyle::SheetType_Form) {
        int columnCount = 0;
        int rowCount = 0;
        // Every sheet keeps its header and one data column and row.
        if (!readInt(sheetObj, Key::ColumnCount, &columnCount) || columnCount < 2
            || columnCount > MaxColumnCount || !readInt(sheetObj, Key::RowCount, &rowCount)
            || rowCount < 2 || rowCount > MaxRowCount)
            return false;
        *lines += columnCount + rowCount;
        if (!isValidLineArray(sheetObj, Key::Columns, columnKeys(m_isBefore5_7VerNo))
            || !isValidLineArray(sheetObj, Key::Rows, rowKeys(m_isBefore5_7VerNo))
            || !isOptional(sheetObj, Key::Cells, Kind::Array)
            || !isOptional(sheetObj, Key::FixColumnCount, Kind::Int)
            || !isOptional(sheetObj, Key::FixRowCount, Kind::Int)
            || !isOptional(sheetObj, Key::FixFootColumnCount, Kind::Int)
            || !isOptional(sheetObj, Key::FixFootRowCount, Kind::Int)
            || !isOptional(sheetObj, Key::FixFootBeginRow, Kind::Int))
            return false;
    }

    if (const Value *setup = member(sheetObj, Key::PageSetupInfo)) {
        if (!isRequired(*setup, Key::PrintHidedData, Kind::Bool)
            || !isRequired(*setup, Key::PrintCellLine, Kind::Bool)
            || !isRequired(*setup, Key::PaperType, Kind::Int)
            || !isRequired(*setup, Key::PaperWidth, Kind::Number)
            || !isRequired(*setup, Key::PaperHeight, Kind::Number)
            || !isRequired(*setup, Key::LeftMargin, Kind::Int)
            || !isRequired(*setup, Key::RightMargin, Kind::Int)
            || !isRequired(*setup, Key::TopMargin, Kind::Int)
            || !isRequired(*setup, Key::BottomMargin, Kind::Int)
            || !isRequired(*setup, Key::Ori, Kind::Int)
            || !isRequired(*setup, Key::CenterH, Kind::Bool)
            || !isRequired(*setup, Key::CenterV, Kind::Bool))
            return false;
    }
    return true;
}

int HSheetModelJson::loadSheetFromObj(Value &sheetObj, HSheet *sheet)
{
    qint64 lines = 0;
    const int currentType = sheet ? int(sheet->sheetType()) : int(HStyle::SheetType_Data);
    if (!isValidSheetObject(sheetObj, currentType, !sheet, &lines))
        return fail(ErrorFormat);

    if (sheet) {
        sheet->clearSheetDataMap();
    } else {
        const int index = m_spreadsheet->appendSheet();
        sheet = m_spreadsheet->getSheetByIndex(index);
        if (!sheet)
            return fail(ErrorFormat);
        QString name;
        readString(sheetObj, Key::SheetName, &name);
        m_spreadsheet->setSheetName(index, name);
    }

    if (const Value *header = member(sheetObj, Key::Pageheader))
        sheet->m_pageHeaderText = QString::fromUtf8(toCompactJson(*header));
    if (const Value *footer = member(sheetObj, Key::Pagefooter))
        sheet->m_pageFooterText = QString::fromUtf8(toCompactJson(*footer));
    appendTables(sheetObj);
    int type = 0;
    if (readInt(sheetObj, Key::SheetType, &type))
        sheet->setSheetType(HStyle::HSheetType(type));

    const bool hasGrid = sheet->sheetType() != HStyle::SheetType_Form;
    if (hasGrid) {
        int columnCount = 0;
        int rowCount = 0;
        readInt(sheetObj, Key::ColumnCount, &columnCount);
        readInt(sheetObj, Key::RowCount, &rowCount);
        sheet->setColumnCount_i(columnCount);
        sheet->setRowCount_i(rowCount);
        sheet->selFrame()->adjustSelFrame();

        // Entries outside the sheet are skipped (readLineEntry).
        const LineKeys colKeys = columnKeys(m_isBefore5_7VerNo);
        if (const Value *columns = member(sheetObj, Key::Columns)) {
            for (const Value &entry : columns->GetArray()) {
                LineEntry line;
                if (!readLineEntry(entry, colKeys, columnCount, m_colorList.size(), &line))
                    continue;
                const int c = line.number;
                sheet->setColumnWidth_i(c, qBound(0, line.size, MaxColumnWidth));
                sheet->setColumnVisible(c, line.shown);
                if (line.color >= 0)
                    sheet->setColumnBKColor(c, m_colorList.at(line.color));
            }
        }
        const LineKeys lineKeys = rowKeys(m_isBefore5_7VerNo);
        if (const Value *rows = member(sheetObj, Key::Rows)) {
            for (const Value &entry : rows->GetArray()) {
                LineEntry line;
                if (!readLineEntry(entry, lineKeys, rowCount, m_colorList.size(), &line))
                    continue;
                const int r = line.number;
                sheet->setRowHeight_i(r, qBound(0, line.size, MaxRowHeight));
                sheet->setRowVisible(r, line.shown);
                if (line.color >= 0)
                    sheet->setRowBKColor(r, m_colorList.at(line.color));
                if (member(entry, Key::RepeatedHead))
                    sheet->setRepeatedHeadRow(r, r);
                else if (member(entry, Key::RepeatedRegion))
                    sheet->setRepeatedRowRegion(r, r);
                else if (member(entry, Key::RepeatedFoot))
                    sheet->setRepeatedFootRow(r, r);
            }
        }

        if (Value *cells = member(sheetObj, Key::Cells)) {
            for (Value &cellObj : cells->GetArray()) {
                if (cellObj.IsObject()) {
                    loadCellFromObj_5_8(cellObj, sheet);
                } else if (cellObj.IsString()) {
                    // A cell object kept as JSON text; other texts are skipped.
                    Document cellDoc;
                    if (parseJson(cellObj.GetString(), cellObj.GetStringLength(), cellDoc)
                        && cellDoc.IsObject())
                        loadCellFromObj_5_8(cellDoc, sheet);
                }
            }
        }
    }

    if (const Value *setup = member(sheetObj, Key::PageSetupInfo)) {
        HPageSetupInfo &info = sheet->pageSetupInfo();
        int value = 0;
        readBool(*setup, Key::PrintHidedData, &info.m_isPrintHidedData);
        readBool(*setup, Key::PrintCellLine, &info.m_isPrintCellLine);
        // Bounded, so that the printer set-up never meets an unknown paper (a
        // custom one of the stored size instead), a size without area or
        // margins wider than any paper.
        readInt(*setup, Key::PaperType, &value);
        info.m_paperType = value >= 0 && value <= int(QPagedPaintDevice::LastPageSize)
            ? value
            : int(QPagedPaintDevice::Custom);
        info.m_paperWidth = qBound(1.0, member(*setup, Key::PaperWidth)->GetDouble(), 10000.0);
        info.m_paperHeight = qBound(1.0, member(*setup, Key::PaperHeight)->GetDouble(), 10000.0);
        readInt(*setup, Key::LeftMargin, &value);
        info.m_leftMargin = qBound(0, value, 1000);
        readInt(*setup, Key::RightMargin, &value);
        info.m_rightMargin = qBound(0, value, 1000);
        readInt(*setup, Key::TopMargin, &value);
        info.m_topMargin = qBound(0, value, 1000);
        readInt(*setup, Key::BottomMargin, &value);
        info.m_bottomMargin = qBound(0, value, 1000);
        readInt(*setup, Key::Ori, &value);
        info.m_orientation = qBound(0, value, 1);
        readBool(*setup, Key::CenterH, &info.m_isCenterH);
        readBool(*setup, Key::CenterV, &info.m_isCenterV);
    }

    if (hasGrid) {
        // Counts beyond the sheet would send drawing and paging past its lines.
        const int columnCount = sheet->columnCount();
        const int rowCount = sheet->rowCount();
        int value = 0;
        if (readInt(sheetObj, Key::FixColumnCount, &value))
            sheet->setFixedColumnCount(qBound(0, value, columnCount));
        if (readInt(sheetObj, Key::FixRowCount, &value))
            sheet->setFixedRowCount(qBound(0, value, rowCount));
        if (readInt(sheetObj, Key::FixFootColumnCount, &value))
            sheet->setFixedFootColumnCount(qBound(0, value, columnCount));
        if (readInt(sheetObj, Key::FixFootRowCount, &value))
            sheet->setFixedFootRowCount(qBound(0, value, rowCount));
        if (readInt(sheetObj, Key::FixFootBeginRow, &value))
            sheet->setFixedFootBeginRow(qBound(0, value, rowCount));
    }

    sheet->tableRegions().loadFromJson(sheetObj);
    // Shapes: a "RawShapes" text holds the "Shapes" array as it was last
    // loaded and is kept as it is, also when it does not parse; without it
    // the scene reads "Shapes" of the sheet object itself.
    QString rawShapes;
    if (readString(sheetObj, Key::RawShapes, &rawShapes)) {
        Document shapes;
        if (!rawShapes.isEmpty() && parseJson(rawShapes, shapes)) {
            Value holder(rapidjson::kObjectType);
            holder.AddMember(StringRef(HShapeKey::Shapes), static_cast<Value &>(shapes),
                             shapes.GetAllocator());
            sheet->getGraphicsSceneP()->loadFromJsonStream(holder);
        }
        sheet->m_rawShapes = rawShapes;
    } else {
        sheet->getGraphicsSceneP()->loadFromJsonStream(sheetObj);
    }

    emit m_spreadsheet->sig_loadCustomSheetJsonData(sheet, sheetObj);
    return NoError;
}

void HSheetModelJson::loadCellFromObj_5_8(Value &cellObj, HSheet *sheet)
{
    // The number array decides the position: without a usable one the object
    // names no cell.
    const Value *numberArray = member(cellObj, Key::Numbers);
    if (!numberArray || !numberArray->IsArray() || numberArray->Size() < MinNumberCount)
        return;
    int numbers[NumberCount];
    numbers[PosDataType] = QVariant::String;
    const int given = qMin(int(numberArray->Size()), int(NumberCount));
    for (int i = 0; i < given; ++i) {
        const Value &n = (*numberArray)[SizeType(i)];
        if (!n.IsInt())
            return;
        numbers[i] = n.GetInt();
    }
    const int column = numbers[PosColumn];
    const int row = numbers[PosRow];
    if (column < 1 || row < 1 || column >= sheet->columnCount() || row >= sheet->rowCount())
        return;

    HCellData *cell = sheet->getCellDataP(column, row, true);
    int value = 0;
    bool flag = false;
    QString text;

    // Type first: it decides how the property is read.
    if (readInt(cellObj, Key::CellType, &value) && isKnownCellType(value)) {
        const auto type = HStyle::HCellType(value);
        sheet->setSingleCellType(column, row, type, cell);
        if (type <= 255) {
            if (readInt(cellObj, Key::Property, &value) && value >= 0 && value <= 0xFFFF)
                sheet->setSingleCellProperty(column, row, quint16(value), cell);
            if (type == HStyle::BarCode) {
                const Value *barCode = member(cellObj, Key::BarCode);
                int symbol = 0;
                bool hideText = false;
                if (barCode && readInt(*barCode, Key::Symbol, &symbol)
                    && readBool(*barCode, Key::HideText, &hideText)) {
                    const int index = m_spreadsheet->barCodeLibrary()->find(
                        HBarCodeInfo(symbol, hideText), true);
                    if (index >= 0)
                        sheet->setSingleCellProperty(column, row, quint16(index), cell);
                }
            }
        } else if (readInt(cellObj, Key::CellTypeInfo, &value) && value >= 0
                   && value < m_cellTypeInfoList.size()) {
            sheet->setSingleCellType(column, row, type, m_cellTypeInfoList.at(value), cell);
        }
    }

    if (readString(cellObj, Key::Text, &text))
        sheet->setSingleCellText(column, row, text, text, cell);

    const int alignH = numbers[PosAlignH];
    sheet->setSingleCellAlignH(column, row,
                               alignH == HStyle::AlignFlagHCenter ? HStyle::AlignFlagHCenter
                                   : alignH == HStyle::AlignFlagRight ? HStyle::AlignFlagRight
                                                                      : HStyle::AlignFlagLeft,
                               cell);
    const int alignV = numbers[PosAlignV];
    sheet->setSingleCellAlignV(column, row,
                               alignV == HStyle::AlignFlagTop ? HStyle::AlignFlagTop
                                   : alignV == HStyle::AlignFlagBottom ? HStyle::AlignFlagBottom
                                                                       : HStyle::AlignFlagVCenter,
                               cell);

    if (readInt(cellObj, Key::BkColor, &value) && value >= 0 && value < m_colorList.size())
        sheet->setSingleCellBKColor(column, row, m_colorList.at(value), cell);

    if (const Value *image = member(cellObj, Key::CellBKImage)) {
        if (image->IsString()) {
            QByteArray encoded(image->GetString(), int(image->GetStringLength()));
            const QByteArray picture = isBase64(encoded) ? QByteArray::fromBase64(encoded)
                                                         : QByteArray::fromHex(encoded);
            if (!picture.isEmpty()) {
                HPicLibrary *pictures = m_spreadsheet->picLibrary();
                int index = pictures->find(picture);
                if (index < 0)
                    index = pictures->appendPic(picture);
                if (index > 0)
                    sheet->setSingleCellBkPic(column, row, index);
            }
        }
    }
    if (readInt(cellObj, Key::ImageAlignH, &value))
        sheet->setSingleCellImageAlignX(column, row, Qt::AlignmentFlag(value));
    if (readInt(cellObj, Key::ImageAlignV, &value))
        sheet->setSingleCellImageAlignY(column, row, Qt::AlignmentFlag(value));
    if (readBool(cellObj, Key::AdaptImageSize, &flag))
        sheet->setSingleCellAdaptImageSize(column, row, flag);
    if (readBool(cellObj, Key::RawImageScale, &flag))
        sheet->setSingleCellRawImageScale(column, row, flag);

    if (const Value *group = member(cellObj, Key::Group)) {
        int columns = 0;
        int rows = 0;
        if (readInt(*group, Key::GroupColumns, &columns) && readInt(*group, Key::GroupRows, &rows)
            && columns >= 1 && rows >= 1) {
            // Clamped to the sheet; beyond the merge budget the cell stays
            // unmerged rather than filing a huge group block by block.
            const int endColumn = int(qMin<qint64>(qint64(column) + columns - 1,
                                                   sheet->columnCount() - 1));
            const int endRow = int(qMin<qint64>(qint64(row) + rows - 1, sheet->rowCount() - 1));
            const qint64 area = qint64(endColumn - column + 1) * (endRow - row + 1);
            if (area > 1 && m_mergedCells + area <= MaxMergedCells) {
                m_mergedCells += area;
                sheet->mergeCells(HCell(column, row), HCell(endColumn, endRow), true, cell);
            }
        }
    }

    // Borders, every side: a style outside the known ones draws nothing, and
    // a side without a line takes the pool's no-pen entry, as a new cell has.
    const HStyle::HSideType sides[4] = {HStyle::LeftSide, HStyle::TopSide, HStyle::RightSide,
                                        HStyle::BottomSide};
    const quint16 currentPens[4] = {cell->m_leftPenIndex, cell->m_topPenIndex,
                                    cell->m_rightPenIndex, cell->m_bottomPenIndex};
    const HPen *noPen = m_spreadsheet->penLibrary()->at(0);
    for (int s = 0; s < 4; ++s) {
        const int *triple = numbers + PosLeftPen + 3 * s;
        const int style = triple[0];
        if (style <= HStyle::NoPen || style > HStyle::DashDotDotLine) {
            if (currentPens[s] != 0 && noPen)
                sheet->setSingleCellLineStyle(column, row, sides[s], noPen->getPenStyle(),
                                              noPen->getWidth(), noPen->getColor(), cell);
            continue;
        }
        const double width = triple[1] > 1 ? 1.2 * g_logicalDpiX / 72 : 0.6 * g_logicalDpiX / 72;
        const int colorAt = triple[2];
        const QColor color = colorAt >= 0 && colorAt < m_colorList.size()
            ? QColor::fromRgba(m_colorList.at(colorAt))
            : QColor(Qt::black);
        sheet->setSingleCellLineStyle(column, row, sides[s], HStyle::HPenStyle(style), width, color,
                                      cell);
    }

    const int fontAt = numbers[PosFont];
    QString family;
    if (fontAt >= 0 && fontAt < m_fontList.size()) {
        family = m_fontList.at(fontAt);
    } else if (const HFont *defaultFont = m_spreadsheet->fontLibrary()->at(0)) {
        family = defaultFont->family();
    }
    HFont font(family, qBound(1, numbers[PosPointSize], MaxPointSize),
               numbers[PosBold] != 0 ? QFont::Bold : QFont::Normal, numbers[PosItalic] != 0);
    font.setUnderline(numbers[PosUnderline] != 0);
    sheet->setSingleCellFont(column, row, font, cell);
    const int fontColorAt = numbers[PosFontColor];
    if (fontColorAt >= 0 && fontColorAt < m_colorList.size())
        sheet->setSingleCellFontColor(column, row, m_colorList.at(fontColorAt), cell);

    // Qt's built-in types only; anything else reads as text.
    const int dataType = numbers[PosDataType];
    sheet->setSingleCellDataType(column, row,
                                 dataType >= 0 && dataType < int(QVariant::UserType)
                                     ? QVariant::Type(dataType)
                                     : QVariant::String,
                                 cell);

    if (readBool(cellObj, Key::Expression, &flag))
        sheet->setSingleCellExpression(column, row, flag, cell);
    if (readBool(cellObj, Key::AdaptTextHeight, &flag))
        sheet->setSingleCellAdaptTextHeight(column, row, flag, cell);
    if (readBool(cellObj, Key::AdaptTextWidth, &flag))
        sheet->setSingleCellAdaptTextWidth(column, row, flag, cell);
    if (readBool(cellObj, Key::ShowZero, &flag))
        sheet->setSingleCellShowZero(column, row, flag, cell);
    if (readString(cellObj, Key::NullConvert, &text))
        sheet->setSingleCellNullConvertStr(column, row, text);
    if (readBool(cellObj, Key::HidedData, &flag))
        sheet->setSingleCellHidedData(column, row, flag, cell);
    if (readBool(cellObj, Key::ForceAllowedEdit, &flag))
        sheet->setSingleCellForceAllowedEdit(column, row, flag);
    if (readBool(cellObj, Key::ExtendH, &flag))
        sheet->setSingleCellExtendH(column, row, flag);
    if (readBool(cellObj, Key::ExtendV, &flag))
        sheet->setSingleCellExtendV(column, row, flag);
    if (readString(cellObj, Key::Hyperlink, &text))
        sheet->setSingleCellHyperlink(column, row, text);
    if (readString(cellObj, Key::Memo, &text))
        sheet->setSingleCellMemo(column, row, text, cell);
    if (readInt(cellObj, Key::LetterSpacing, &value) && value >= 0 && value <= 0xFFFF)
        sheet->setSingleCellLetterSpacing(column, row, value);
    if (readInt(cellObj, Key::LineSpacing, &value) && value >= 0 && value <= 0xFFFF)
        sheet->setSingleCellLineSpacing(column, row, value);
    if (readInt(cellObj, Key::ParagraphSpaceCount, &value) && value >= 0 && value <= 0xFF)
        sheet->setSingleCellParagraphSpaceCount(column, row, quint8(value));

    if (const Value *margin = member(cellObj, Key::CellMargin)) {
        if (isWord(*margin)) {
            // Up to 7.1 the member held the packed margins themselves.
            if (m_isBefore7_1VerNo) {
                sheet->setSingleCellMargin(column, row, toWord(*margin), cell);
            } else if (margin->IsInt() && margin->GetInt() >= 0
                       && margin->GetInt() < m_marginList.size()) {
                sheet->setSingleCellMargin(column, row, m_marginList.at(margin->GetInt()), cell);
            }
        }
    }

    if (const Value *comment = member(cellObj, Key::Comment)) {
        if (comment->IsObject()) {
            Document completed;
            completed.CopyFrom(*comment, completed.GetAllocator());
            Allocator &allocator = completed.GetAllocator();
            const auto addDefault = [&](const char *key, const Value &fallback) {
                if (!completed.HasMember(key))
                    completed.AddMember(StringRef(key), Value(fallback, allocator), allocator);
            };
            addDefault(Key::CommentX, Value(10));
            addDefault(Key::CommentY, Value(10));
            addDefault(Key::CommentW, Value(100));
            addDefault(Key::CommentH, Value(100));
            addDefault(Key::CommentHidden, Value(true));
            sheet->setSingleCellComment(column, row, QString::fromUtf8(toCompactJson(completed)));
        }
    }

    if (readInt(cellObj, Key::MoveAlign, &value))
        sheet->setSingleCellMoveAlign(column, row, HStyle::HAlignFlag(value), cell);

    emit m_spreadsheet->sig_loadCustomCellJsonData(sheet, column, row, cellObj,
                                                   m_isBefore7_1VerNo);
}
