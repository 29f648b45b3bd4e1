#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/files/HSheetModelJson_p.h"
#include "spreadsheet/files/HTemplateFileLog.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QPagedPaintDevice>
#include <QSaveFile>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <unistd.h>

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <zlib.h>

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

namespace TplKey {
using namespace HModelKey;
// Root
constexpr char CellTypeInfoList[] = "CellTypeInfoList";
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
constexpr char PrintFixedCols[] = "PrintFixedCols";
constexpr char PrintFixedRows[] = "PrintFixedRows";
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
} // namespace TplKey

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

// What a member of the kind must be, for a reason of a refusal: "missing
// or ..." for a required one.
const char *kindName(Kind kind, bool required)
{
    switch (kind) {
    case Kind::Int:
        return required ? "missing or no whole number" : "no whole number";
    case Kind::Word:
        return required ? "missing or no 32-bit number" : "no 32-bit number";
    case Kind::Bool:
        return required ? "missing or not true or false" : "not true or false";
    case Kind::Number:
        return required ? "missing or no number" : "no number";
    case Kind::String:
        return required ? "missing or no text" : "no text";
    case Kind::Object:
        return required ? "missing or no object" : "no object";
    case Kind::Array:
        return required ? "missing or no array" : "no array";
    }
    return "";
}

// ---- Parsing within bounds ----

constexpr unsigned ParseFlags = rapidjson::kParseIterativeFlag;
using TextStream = rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream>;

// Values a text of that size may hold as a tree at once.
qint64 treeBudget(size_t size)
{
    return qMax(HSheetModelJson::MinTreeValues,
                qint64(size / HSheetModelJson::TextBytesPerTreeValue));
}

// Takes the value whose events a document received off its stack.
void takeValue(Document &doc)
{
    auto received = [](Document &) { return true; };
    doc.Populate(received);
}

// Passes the events of a text to a document while counting its values and
// nesting levels; stops the parse when either goes beyond its limit, before
// the tree or the parser's stack grows with them.
class BoundedForwarder
{
public:
    BoundedForwarder(Document &doc, qint64 budget)
        : m_doc(doc)
        , m_budget(budget)
    {
    }
    bool Null() { return count() && m_doc.Null(); }
    bool Bool(bool b) { return count() && m_doc.Bool(b); }
    bool Int(int i) { return count() && m_doc.Int(i); }
    bool Uint(unsigned u) { return count() && m_doc.Uint(u); }
    bool Int64(int64_t i) { return count() && m_doc.Int64(i); }
    bool Uint64(uint64_t u) { return count() && m_doc.Uint64(u); }
    bool Double(double d) { return count() && m_doc.Double(d); }
    bool RawNumber(const char *, SizeType, bool) { return false; }
    bool String(const char *s, SizeType n, bool copy) { return count() && m_doc.String(s, n, copy); }
    bool Key(const char *s, SizeType n, bool copy) { return count() && m_doc.Key(s, n, copy); }
    bool StartObject() { return open() && m_doc.StartObject(); }
    bool EndObject(SizeType n) { --m_depth; return m_doc.EndObject(n); }
    bool StartArray() { return open() && m_doc.StartArray(); }
    bool EndArray(SizeType n) { --m_depth; return m_doc.EndArray(n); }

private:
    bool count() { return ++m_values <= m_budget; }
    bool open() { return ++m_depth <= HSheetModelJson::MaxNestingDepth && count(); }

    Document &m_doc;
    const qint64 m_budget;
    qint64 m_values = 0;
    int m_depth = 0;
};

// Parses without recursion (the iterative parser keeps its stack on the heap)
// and refuses texts nested beyond the limit or holding more values than their
// size allows.
bool parseJson(const char *text, size_t size, Document &doc)
{
    rapidjson::MemoryStream memory(text, size);
    TextStream is(memory);
    bool parsed = false;
    auto generate = [&](Document &target) {
        BoundedForwarder forwarder(target, treeBudget(size));
        rapidjson::Reader reader;
        parsed = !reader.Parse<ParseFlags>(is, forwarder).IsError();
        return parsed;
    };
    doc.Populate(generate);
    return parsed;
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

// Scratch memory is released once it holds this much.
constexpr size_t ScratchLimit = 64 << 10;

using HModelText::ByteArrayStream;
using HModelText::TextWriter;
using HModelText::writeKey;
using HModelText::writeMembers;

// One large array of a sheet object ("Columns", "Rows", "Cells"), whose
// elements are built one by one in scratch memory. When the sheet is written
// as it is produced, each element goes to the text at once; otherwise an
// exact-size copy is appended to the array, which becomes the object's member
// at the end: rapidjson gives an object room for 16 members on its first
// member, and a sheet's line entries and cell objects hold a few, so building
// them in place would make a large sheet's document several times its size.
class LargeArray
{
public:
    LargeArray(Value &sheetObj, const char *key, HSheetModelJson::Allocator &allocator,
               TextWriter *writer, qint64 size)
        : m_sheetObj(sheetObj)
        , m_key(key)
        , m_allocator(allocator)
        , m_writer(writer)
    {
        if (m_writer) {
            writeKey(*m_writer, key);
            m_writer->StartArray();
        } else {
            m_array.Reserve(SizeType(size), allocator);
        }
    }
    HSheetModelJson::Allocator &scratch() { return m_scratch; }
    // `built` lives in scratch memory and must not be used afterwards.
    void append(const Value &built)
    {
        if (m_writer)
            built.Accept(*m_writer);
        else
            m_array.PushBack(Value(built, m_allocator), m_allocator);
        if (m_scratch.Size() > ScratchLimit)
            m_scratch.Clear();
    }
    void finish()
    {
        if (m_writer)
            m_writer->EndArray();
        else
            m_sheetObj.AddMember(StringRef(m_key), m_array, m_allocator);
    }

private:
    Value &m_sheetObj;
    const char *m_key;
    HSheetModelJson::Allocator &m_allocator;
    TextWriter *m_writer;
    Value m_array {rapidjson::kArrayType};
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
//
// The wrapper is read without building a tree: only the first "zip" member of
// the root is kept, so members beside it cost nothing but parsing.
class WrapperReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, WrapperReader>
{
public:
    bool Default() { return value(); }
    bool String(const char *s, SizeType n, bool)
    {
        if (m_depth == 1 && m_isZipNext && !m_seenZip) {
            m_zip = QByteArray(s, int(n));
            m_hasZip = true;
        }
        return value();
    }
    bool Key(const char *s, SizeType n, bool)
    {
        m_isZipNext = m_depth == 1 && n == 3 && memcmp(s, TplKey::Zip, 3) == 0;
        return true;
    }
    bool StartObject() { return value() && ++m_depth <= HSheetModelJson::MaxNestingDepth; }
    bool StartArray() { return value() && ++m_depth <= HSheetModelJson::MaxNestingDepth; }
    bool EndObject(SizeType) { return --m_depth >= 0; }
    bool EndArray(SizeType) { return --m_depth >= 0; }

    // Whether the root's first "zip" member is a string, and its text.
    bool hasZip() const { return m_hasZip; }
    const QByteArray &zip() const { return m_zip; }

private:
    bool value()
    {
        if (m_depth == 1 && m_isZipNext)
            m_seenZip = true;
        m_isZipNext = false;
        return true;
    }
    int m_depth = 0;
    bool m_isZipNext = false;
    bool m_seenZip = false;
    bool m_hasZip = false;
    QByteArray m_zip;
};

// The Base64 text of a compressed wrapper's "zip" member; false when the
// bytes are no such wrapper and are read as they are.
bool wrappedText(const QByteArray &bytes, QByteArray *zip)
{
    if (!bytes.startsWith(WrapperHead))
        return false;
    // The head makes the root an object whose first key begins with zip.
    WrapperReader wrapper;
    rapidjson::MemoryStream memory(bytes.constData(), size_t(bytes.size()));
    TextStream is(memory);
    rapidjson::Reader reader;
    if (reader.Parse<ParseFlags>(is, wrapper).IsError() || !wrapper.hasZip())
        return false;
    *zip = wrapper.zip();
    return true;
}

// A text read piece by piece from where it lies, so that it is never held
// whole: the two passes of a load each read it from a position onwards.
class ChunkSource
{
public:
    virtual ~ChunkSource() = default;
    // The next read starts at `at`; false when the text cannot go there.
    virtual bool seek(qint64 at) = 0;
    // Up to max bytes from the current position: 0 at the end, -1 when the
    // text cannot be read on.
    virtual qint64 read(char *to, qint64 max) = 0;
};

// A plain text in a file.
class DeviceSource : public ChunkSource
{
public:
    explicit DeviceSource(QIODevice &device) : m_device(device) {}
    bool seek(qint64 at) override { return m_device.seek(at); }
    qint64 read(char *to, qint64 max) override { return m_device.read(to, max); }

private:
    QIODevice &m_device;
};

// The text a compressed wrapper holds (a 4-byte big-endian length and a
// zlib stream), inflated as it is read. Going back starts the stream
// again; the passes read forwards, so that is rare.
class InflateSource : public ChunkSource
{
public:
    // packed: the decoded Base64 text of the wrapper; its announced length
    // must lie within limit.
    InflateSource(const QByteArray &packed, qint64 limit)
        : m_packed(packed)
    {
        const auto *b = reinterpret_cast<const uchar *>(m_packed.constData());
        if (m_packed.size() >= 4) {
            m_expected = (qint64(b[0]) << 24) | (qint64(b[1]) << 16) | (qint64(b[2]) << 8)
                | qint64(b[3]);
        }
        m_ok = m_packed.size() > 4 && m_expected > 0 && m_expected <= limit
            && inflateInit(&m_zs) == Z_OK;
        m_initialised = m_ok;
        restart();
    }
    ~InflateSource() override
    {
        if (m_initialised)
            inflateEnd(&m_zs);
    }
    InflateSource(const InflateSource &) = delete;
    InflateSource &operator=(const InflateSource &) = delete;

    // The length the text announces, which a whole stream has.
    qint64 size() const { return m_ok ? m_expected : 0; }

    bool seek(qint64 at) override
    {
        if (at < m_position)
            restart();
        char scratch[1 << 14];
        while (m_ok && m_position < at) {
            if (read(scratch, qMin<qint64>(sizeof scratch, at - m_position)) <= 0)
                return false;
        }
        return m_ok && m_position == at;
    }

    qint64 read(char *to, qint64 max) override
    {
        if (!m_ok)
            return -1;
        if (m_ended || max <= 0)
            return 0;
        m_zs.next_out = reinterpret_cast<Bytef *>(to);
        m_zs.avail_out = uInt(qMin<qint64>(max, m_expected - m_position));
        if (m_zs.avail_out == 0) {
            // Everything announced has come: the stream must end here.
            char probe;
            m_zs.next_out = reinterpret_cast<Bytef *>(&probe);
            m_zs.avail_out = 1;
            const int status = inflate(&m_zs, Z_NO_FLUSH);
            m_ended = status == Z_STREAM_END && m_zs.avail_out == 1;
            m_ok = m_ended;
            return m_ok ? 0 : -1;
        }
        const uInt room = m_zs.avail_out;
        const int status = inflate(&m_zs, Z_NO_FLUSH);
        const qint64 produced = qint64(room - m_zs.avail_out);
        m_position += produced;
        if (status == Z_STREAM_END) {
            m_ended = true;
            m_ok = m_position == m_expected; // shorter than announced
        } else if (status != Z_OK || produced == 0) {
            m_ok = false; // damaged, or cut off before its end
        }
        return m_ok || produced > 0 ? produced : -1;
    }

    // Whether the whole stream inflated to exactly the announced length.
    bool isWhole() { return seek(m_expected) && read(nullptr, 1) == 0 && m_ended; }

private:
    void restart()
    {
        m_position = 0;
        m_ended = false;
        if (!m_initialised)
            return;
        m_ok = inflateReset(&m_zs) == Z_OK;
        // zlib reads its input without changing it.
        m_zs.next_in = const_cast<Bytef *>(reinterpret_cast<const Bytef *>(m_packed.constData())) + 4;
        m_zs.avail_in = uInt(m_packed.size() - 4);
    }

    QByteArray m_packed;
    z_stream m_zs {};
    qint64 m_expected = 0;
    qint64 m_position = 0;
    bool m_initialised = false;
    bool m_ok = false;
    bool m_ended = false;
};

// A parser input stream over a chunk source, from a position onwards; Tell()
// is the position in the whole text. At the end, or when the source fails,
// it gives '\0' as the end of the text.
class ChunkStream
{
public:
    typedef char Ch;
    ChunkStream(ChunkSource &source, qint64 at)
        : m_source(source)
        , m_buffer(new char[BufferSize])
        , m_base(at)
        , m_pos(m_buffer.get())
        , m_end(m_buffer.get())
    {
        if (source.seek(at))
            fill();
    }
    Ch Peek() const { return m_pos < m_end ? *m_pos : '\0'; }
    Ch Take()
    {
        if (m_pos == m_end)
            return '\0';
        const Ch c = *m_pos++;
        if (m_pos == m_end)
            fill();
        return c;
    }
    size_t Tell() const { return size_t(m_base + (m_pos - m_buffer.get())); }
    Ch *PutBegin() { RAPIDJSON_ASSERT(false); return nullptr; }
    void Put(Ch) { RAPIDJSON_ASSERT(false); }
    void Flush() { RAPIDJSON_ASSERT(false); }
    size_t PutEnd(Ch *) { RAPIDJSON_ASSERT(false); return 0; }

private:
    static constexpr qint64 BufferSize = 1 << 16;
    void fill()
    {
        m_base += m_end - m_buffer.get();
        const qint64 n = m_source.read(m_buffer.get(), BufferSize);
        m_pos = m_buffer.get();
        m_end = m_pos + qMax<qint64>(n, 0);
    }
    ChunkSource &m_source;
    std::unique_ptr<char[]> m_buffer;
    qint64 m_base;
    char *m_pos;
    char *m_end;
};

// Steps over a UTF-8 byte order mark at the start of a text.
template<typename Stream>
void skipByteOrderMark(Stream &is)
{
    if (uchar(is.Peek()) != 0xEF)
        return;
    is.Take();
    if (uchar(is.Peek()) == 0xBB) {
        is.Take();
        if (uchar(is.Peek()) == 0xBF)
            is.Take();
    }
}

// Keys of a column or row entry for the document's version.
struct LineKeys {
    const char *number;
    const char *size;
};

LineKeys columnKeys(bool isOld)
{
    return isOld ? LineKeys { TplKey::OldNumber, TplKey::OldWidth }
                 : LineKeys { TplKey::Number, TplKey::Width };
}

LineKeys rowKeys(bool isOld)
{
    return isOld ? LineKeys { TplKey::OldNumber, TplKey::OldHeight }
                 : LineKeys { TplKey::Number, TplKey::Height };
}

// An entry holding the two numbers, with "S" a bool and "C" a number when
// present.
bool isValidLineEntry(const Value &e, const LineKeys &keys)
{
    return isRequired(e, keys.number, Kind::Int) && isRequired(e, keys.size, Kind::Int)
        && isOptional(e, TplKey::Shown, Kind::Bool) && isOptional(e, TplKey::LineColor, Kind::Int);
}

// Absent, or an array of valid entries.
bool isValidLineArray(const Value &obj, const char *key, const LineKeys &keys)
{
    const Value *v = member(obj, key);
    if (!v)
        return true;
    if (!v->IsArray())
        return false;
    for (const Value &e : v->GetArray()) {
        if (!isValidLineEntry(e, keys))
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
    readBool(entry, TplKey::Shown, &line->shown);
    if (!readInt(entry, TplKey::LineColor, &line->color) || line->color < 0
        || line->color >= colorCount)
        line->color = -1;
    return true;
}

// ---- Large arrays of a loaded document ----
//
// A template's size lies in its sheets' "Columns", "Rows" and "Cells". The
// loader parses the text twice: the first pass builds a tree of everything
// else (an empty array standing in for each large array), notes where each
// large array begins and checks its elements one at a time; the second pass
// reads each large array's elements from the text, one at a time, as the
// sheet is loaded. The first member of a name counts, as in a lookup.

enum LargeArrayKind { ColumnsArray, RowsArray, CellsArray, LargeArrayCount };

constexpr const char *LargeArrayKeys[LargeArrayCount]
    = { TplKey::Columns, TplKey::Rows, TplKey::Cells };
// The kind of a table of the streamed sheet member: read like "Cells", from
// the text, and unchecked by the first pass.
constexpr int TableArray = LargeArrayCount;

// A sheet object's large arrays: where each begins in the text (-1 when it is
// not an array read from the text), and whether all column and row entries
// are valid under the current keys ([kind][0]) and the long ones ([kind][1]);
// the version that decides may come later in the text.
struct StreamedSheet {
    qint64 at[LargeArrayCount] = {-1, -1, -1};
    bool linesValid[2][2] = {{true, true}, {true, true}};
    bool keySeen[LargeArrayCount] = {false, false, false};
    // Tables of the streamed member by name: where each begins, -1 when it is
    // not an array (then it stays in the tree).
    QHash<QByteArray, qint64> tables;
    bool memberSeen = false;
};

// The scalar events of a reading handler, each handed to the handler's
// scalar() as a call to make on a document, so that one function decides
// where every value goes.
template<typename Handler>
class ScalarEvents
{
public:
    bool Null() { return self().scalar([](Document &d) { return d.Null(); }); }
    bool Bool(bool b) { return self().scalar([b](Document &d) { return d.Bool(b); }); }
    bool Int(int i) { return self().scalar([i](Document &d) { return d.Int(i); }); }
    bool Uint(unsigned u) { return self().scalar([u](Document &d) { return d.Uint(u); }); }
    bool Int64(int64_t i) { return self().scalar([i](Document &d) { return d.Int64(i); }); }
    bool Uint64(uint64_t u) { return self().scalar([u](Document &d) { return d.Uint64(u); }); }
    bool Double(double v) { return self().scalar([v](Document &d) { return d.Double(v); }); }
    bool RawNumber(const char *, SizeType, bool) { return false; }
    bool String(const char *s, SizeType n, bool copy)
    {
        return self().scalar([&](Document &d) { return d.String(s, n, copy); });
    }

private:
    Handler &self() { return static_cast<Handler &>(*this); }
};

// Sheet objects of the root outside "SheetArray".
constexpr int PageHeaderSlot = -1;
constexpr int PageFooterSlot = -2;

// The first pass: forwards the events of everything outside the large arrays
// to the tree, checks the line entries, and stops when the tree and the
// largest element together exceed the budget or the nesting its limit.
class TemplateScanner : public ScalarEvents<TemplateScanner>
{
    friend class ScalarEvents<TemplateScanner>;

public:
    TemplateScanner(Document &tree, std::function<size_t()> tell, qint64 budget,
                    const char *streamedMember)
        : m_tree(tree)
        , m_tell(std::move(tell))
        , m_budget(budget)
        , m_streamedMember(streamedMember)
    {
    }

    bool Key(const char *s, SizeType n, bool copy)
    {
        if (m_elementDepth > 0)
            return element([&](Document &d) { return d.Key(s, n, copy); });
        Frame &top = m_frames.back();
        m_next = Role::Other;
        const auto named = [&](const char *key) {
            return n == strlen(key) && !memcmp(s, key, n);
        };
        if (top.role == Role::Root) {
            if (named(TplKey::SheetArray) && !m_seenSheetArray) {
                m_seenSheetArray = true;
                m_next = Role::SheetList;
            } else if (named(TplKey::PageHeader) && !m_seenHeader) {
                m_seenHeader = true;
                m_next = Role::Sheet;
                m_nextSlot = PageHeaderSlot;
            } else if (named(TplKey::PageFooter) && !m_seenFooter) {
                m_seenFooter = true;
                m_next = Role::Sheet;
                m_nextSlot = PageFooterSlot;
            }
        } else if (top.role == Role::Sheet) {
            StreamedSheet &sheet = sheets[top.slot];
            for (int kind = 0; kind < LargeArrayCount; ++kind) {
                if (named(LargeArrayKeys[kind]) && !sheet.keySeen[kind]) {
                    sheet.keySeen[kind] = true;
                    m_next = Role::LargeArray;
                    m_nextSlot = top.slot;
                    m_nextKind = kind;
                }
            }
            if (m_streamedMember && named(m_streamedMember) && !sheet.memberSeen) {
                sheet.memberSeen = true;
                m_next = Role::StreamedMember;
                m_nextSlot = top.slot;
            }
        } else if (top.role == Role::StreamedMember) {
            StreamedSheet &sheet = sheets[top.slot];
            const QByteArray name(s, int(n));
            if (!sheet.tables.contains(name)) {
                sheet.tables.insert(name, -1);
                m_next = Role::LargeArray;
                m_nextSlot = top.slot;
                m_nextKind = TableArray;
                m_nextTable = name;
            }
        }
        return tree([&](Document &d) { return d.Key(s, n, copy); });
    }
    bool StartObject() { return start(true); }
    bool StartArray() { return start(false); }
    bool EndObject(SizeType n) { return end([n](Document &d) { return d.EndObject(n); }); }
    bool EndArray(SizeType n) { return end([n](Document &d) { return d.EndArray(n); }); }

    // Large arrays by sheet slot: the position in "SheetArray", or one of
    // the two slots above.
    QHash<int, StreamedSheet> sheets;

private:
    enum class Role : quint8 { Root, SheetList, Sheet, StreamedMember, LargeArray, Other };
    struct Frame {
        Role role;
        int slot;
        int kind;
        int elements; // values seen so far in an array
    };

    // The role the next value takes in its container.
    Role nextRole(bool isObject, int *slot, int *kind)
    {
        if (m_frames.empty())
            return isObject ? Role::Root : Role::Other;
        Frame &top = m_frames.back();
        if (top.role == Role::SheetList) {
            *slot = top.elements++;
            return isObject ? Role::Sheet : Role::Other;
        }
        const Role next = m_next;
        m_next = Role::Other;
        *slot = m_nextSlot;
        *kind = m_nextKind;
        // Sheet objects and arrays of them and of line entries or cells are
        // taken only for what they are; a member of another type is kept.
        if ((next == Role::Sheet && !isObject) || (next == Role::SheetList && isObject)
            || (next == Role::StreamedMember && !isObject)
            || (next == Role::LargeArray && isObject))
            return Role::Other;
        return next;
    }

    template<typename Event>
    bool scalar(Event event)
    {
        if (isInLargeArray())
            return element(event) && endElementIfDone();
        int slot = 0;
        int kind = 0;
        nextRole(false, &slot, &kind);
        return tree(event);
    }

    bool start(bool isObject)
    {
        if (int(m_frames.size()) + m_elementDepth >= HSheetModelJson::MaxNestingDepth)
            return false;
        if (isInLargeArray()) {
            ++m_elementDepth;
            return element([isObject](Document &d) {
                return isObject ? d.StartObject() : d.StartArray();
            });
        }
        int slot = 0;
        int kind = 0;
        const Role role = nextRole(isObject, &slot, &kind);
        if (role == Role::LargeArray && kind == TableArray)
            sheets[slot].tables[m_nextTable] = qint64(m_tell());
        else if (role == Role::LargeArray)
            sheets[slot].at[kind] = qint64(m_tell());
        if (role == Role::Sheet)
            sheets[slot];
        m_frames.push_back(Frame {role, slot, kind, 0});
        return tree([isObject](Document &d) { return isObject ? d.StartObject() : d.StartArray(); });
    }

    template<typename Event>
    bool end(Event event)
    {
        if (m_elementDepth > 0) {
            --m_elementDepth;
            return element(event) && endElementIfDone();
        }
        const Role role = m_frames.back().role;
        m_frames.pop_back();
        // A large array stands in the tree as an empty one.
        if (role == Role::LargeArray)
            return tree([](Document &d) { return d.EndArray(0); });
        return tree(event);
    }

    bool isInLargeArray() const
    {
        return m_elementDepth > 0 || (!m_frames.empty() && m_frames.back().role == Role::LargeArray);
    }

    template<typename Event>
    bool tree(Event event)
    {
        return ++m_treeValues + m_largestElement <= m_budget && event(m_tree);
    }

    // An event inside an element of a large array: counted, and kept for
    // column and row entries, which are checked when complete.
    template<typename Event>
    bool element(Event event)
    {
        if (++m_elementValues + m_treeValues > m_budget)
            return false;
        const Frame &array = m_frames.back();
        return array.kind >= CellsArray || event(m_element);
    }

    bool endElementIfDone()
    {
        if (m_elementDepth > 0)
            return true;
        const Frame &array = m_frames.back();
        m_largestElement = qMax(m_largestElement, m_elementValues);
        m_elementValues = 0;
        if (array.kind < CellsArray) {
            takeValue(m_element);
            StreamedSheet &sheet = sheets[array.slot];
            const bool isColumn = array.kind == ColumnsArray;
            for (int isOld = 0; isOld < 2; ++isOld) {
                const LineKeys keys = isColumn ? columnKeys(isOld) : rowKeys(isOld);
                if (!isValidLineEntry(m_element, keys))
                    sheet.linesValid[array.kind][isOld] = false;
            }
            if (m_element.GetAllocator().Size() > ScratchLimit) {
                m_element.SetNull();
                m_element.GetAllocator().Clear();
            }
        }
        return true;
    }

    Document &m_tree;
    const std::function<size_t()> m_tell;
    const qint64 m_budget;
    const char *const m_streamedMember;
    std::vector<Frame> m_frames;
    Role m_next = Role::Other;
    QByteArray m_nextTable;
    int m_nextSlot = 0;
    int m_nextKind = 0;
    bool m_seenSheetArray = false;
    bool m_seenHeader = false;
    bool m_seenFooter = false;
    // Inside an element of a large array: its open containers and values.
    int m_elementDepth = 0;
    qint64 m_elementValues = 0;
    qint64 m_largestElement = 0;
    qint64 m_treeValues = 0;
    Document m_element;
};

// The second pass: reads the array that begins at `at` and calls `use` with
// each element, built alone in scratch memory.
template<typename Use>
class ElementReader : public ScalarEvents<ElementReader<Use>>
{
    friend class ScalarEvents<ElementReader<Use>>;

public:
    explicit ElementReader(Use &use)
        : m_use(use)
    {
    }
    bool Key(const char *s, SizeType n, bool copy) { return m_element.Key(s, n, copy); }
    bool StartObject()
    {
        // The value at `at` is the array itself.
        return ++m_depth > 1 && m_element.StartObject();
    }
    bool StartArray()
    {
        ++m_depth;
        return m_depth == 1 || m_element.StartArray();
    }
    bool EndObject(SizeType n)
    {
        --m_depth;
        return m_element.EndObject(n) && done();
    }
    bool EndArray(SizeType n)
    {
        --m_depth;
        return m_depth == 0 || (m_element.EndArray(n) && done());
    }

private:
    template<typename Event>
    bool scalar(Event event)
    {
        return m_depth >= 1 && event(m_element) && done();
    }
    // Hands out an element once it is complete.
    bool done()
    {
        if (m_depth != 1)
            return true;
        takeValue(m_element);
        m_use(static_cast<Value &>(m_element));
        if (m_element.GetAllocator().Size() > ScratchLimit) {
            m_element.SetNull();
            m_element.GetAllocator().Clear();
        }
        return true;
    }
    Use &m_use;
    Document m_element;
    int m_depth = 0;
};

// Calls `use` with each element of the array that begins at `at` in the text
// (in memory, or read from its source). The text passed the first pass, so
// the array parses.
template<typename Use>
void forEachElement(const char *text, size_t size, ChunkSource *source, qint64 at, Use use)
{
    ElementReader<Use> reader(use);
    if (source) {
        ChunkStream is(*source, at);
        if (at >= 0 && is.Peek() == '[')
            rapidjson::Reader().Parse<ParseFlags | rapidjson::kParseStopWhenDoneFlag>(is, reader);
        return;
    }
    if (at < 0 || size_t(at) >= size || text[at] != '[')
        return;
    rapidjson::MemoryStream is(text + at, size - size_t(at));
    rapidjson::Reader().Parse<ParseFlags | rapidjson::kParseStopWhenDoneFlag>(is, reader);
}

} // namespace

bool HModelText::inflateWrapped(const QByteArray &packed, qint64 limit, QByteArray &out)
{
    InflateSource source(packed, limit);
    const qint64 expected = source.size();
    if (expected == 0)
        return false;
    QByteArray result;
    result.resize(int(qMin<qint64>(expected, 1 << 20)));
    qint64 have = 0;
    for (;;) {
        if (have == result.size()) {
            if (have >= expected)
                break;
            result.resize(int(qMin<qint64>(expected, have * 2)));
        }
        const qint64 n = source.read(result.data() + have, result.size() - have);
        if (n <= 0)
            break;
        have += n;
    }
    if (have != expected || !source.isWhole())
        return false;
    out = result;
    return true;
}

// Where loadFromStream's text lies and the large arrays of its sheet objects.
struct HSheetModelJson::LoadSource {
    // The text in memory, or the source it is read from piece by piece.
    const char *text;
    size_t size;
    ChunkSource *chunks;
    QHash<const Value *, StreamedSheet> sheets;

    const StreamedSheet *find(const Value &sheetObj) const
    {
        const auto it = sheets.constFind(&sheetObj);
        return it == sheets.constEnd() ? nullptr : &it.value();
    }
};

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

int HSheetModelJson::failFormat(const QString &reason)
{
    qCWarning(lcTemplateFile).noquote()
        << QStringLiteral("the template does not load (%1): %2").arg(int(ErrorFormat)).arg(reason);
    return fail(ErrorFormat);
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
    if (!isOptionalArrayOf(obj, TplKey::FontList, Kind::String)
        || !isOptionalArrayOf(obj, TplKey::ColorList, Kind::Word)
        || !isOptionalArrayOf(obj, TplKey::CellMarginList, Kind::Word))
        return false;
    if (const Value *fonts = member(obj, TplKey::FontList)) {
        for (const Value &e : fonts->GetArray())
            m_fontList.append(toQString(e));
    }
    if (const Value *colors = member(obj, TplKey::ColorList)) {
        for (const Value &e : colors->GetArray())
            m_colorList.append(toWord(e));
    }
    if (const Value *margins = member(obj, TplKey::CellMarginList)) {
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
    obj.AddMember(StringRef(TplKey::FontList), fonts, allocator);

    Value colors(rapidjson::kArrayType);
    colors.Reserve(SizeType(m_colorList.size()), allocator);
    for (const quint32 argb : m_colorList)
        colors.PushBack(qint32(argb), allocator);
    obj.AddMember(StringRef(TplKey::ColorList), colors, allocator);

    Value margins(rapidjson::kArrayType);
    margins.Reserve(SizeType(m_marginList.size()), allocator);
    for (const quint32 margin : m_marginList)
        margins.PushBack(qint32(margin), allocator);
    obj.AddMember(StringRef(TplKey::CellMarginList), margins, allocator);
}

// ---- Saving ----

int HSheetModelJson::saveToStream(QByteArray &bytes)
{
    bytes = QByteArray();
    ByteArrayStream out(bytes);
    TextWriter writer(out);

    // The root holds the members the hook sees; "SheetArray" is written
    // between the first two and the tables.
    Document root;
    root.SetObject();
    Allocator &allocator = root.GetAllocator();
    root.AddMember(StringRef(TplKey::FileType), StringRef(TypeTag), allocator);
    root.AddMember(StringRef(TplKey::Version), stringValue(HSpreadsheet::verNo(), allocator),
                   allocator);
    writer.StartObject();
    writeMembers(writer, root, 0);

    // Page header and footer sheets are written inside their data sheets.
    writeKey(writer, TplKey::SheetArray);
    writer.StartArray();
    for (int i = 0; i < m_spreadsheet->sheetCount(); ++i) {
        HSheet *sheet = m_spreadsheet->getSheetByIndex(i);
        if (!sheet || isPageSheetType(sheet->sheetType()))
            continue;
        SaveSink sink {writer, nullptr};
        saveSheetToSink(sheet, sink);
    }
    writer.EndArray();

    const SizeType written = root.MemberCount();
    writeTables(root, allocator);
    Value infos(rapidjson::kArrayType);
    for (const HCellTypeInfo &info : qAsConst(m_cellTypeInfoList)) {
        Value infoObj(rapidjson::kObjectType);
        info.saveToJsonStream(infoObj, allocator);
        infos.PushBack(infoObj, allocator);
    }
    root.AddMember(StringRef(TplKey::CellTypeInfoList), infos, allocator);

    emit m_spreadsheet->sig_saveCustomSpreadsheetJsonData(root, allocator);

    writeMembers(writer, root, written);
    writer.EndObject();
    out.finish();
    return NoError;
}

void HSheetModelJson::saveSheetToSink(HSheet *sheet, SaveSink &sink)
{
    Allocator sheetAllocator;
    Value sheetObj(rapidjson::kObjectType);
    sink.sheetObj = &sheetObj;
    m_saveSink = &sink;
    saveSheetToObj(sheet, sheetObj, sheetAllocator);
    m_saveSink = nullptr;
    // What the base operation has not written yet: all of a sheet without
    // a grid, the members after "Cells", and what a derived one added.
    sink.flush(sheetObj);
    sink.writer.EndObject();
    if (sink.outline)
        sink.outline->EndObject();
    sink.sheetObj = nullptr;
}

HSheetModelJson::SaveSink *HSheetModelJson::saveSinkFor(const Value &sheetObj) const
{
    return m_saveSink && m_saveSink->sheetObj == &sheetObj ? m_saveSink : nullptr;
}

int HSheetModelJson::saveToFile(const QString &path)
{
    QByteArray bytes;
    saveToStream(bytes);
    m_writeErrorString.clear();
    return writeWholeFile(path, bytes, &m_writeErrorString) ? NoError : ErrorWriteFile;
}

bool HSheetModelJson::writeWholeFile(const QString &path, const QByteArray &bytes,
                                     QString *reason)
{
    // A device must not be replaced by a file of the same name: written in
    // place, its own answer (a full device) is the result.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        QFile device(path);
        if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
            || device.write(bytes) != bytes.size() || !device.flush()) {
            *reason = device.errorString();
            return false;
        }
        return true;
    }
    // Unbuffered: QSaveFile::commit does not see a write that fails only
    // when close() flushes its buffer, and would rename a cut file into
    // place. Each write's own result is checked instead, and fsync's, since
    // commit ignores a failed sync.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *reason = file.errorString();
        return false;
    }
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            *reason = file.errorString();
            file.cancelWriting();
            return false;
        }
        written += n;
    }
    if (::fsync(file.handle()) != 0) {
        *reason = QString::fromLocal8Bit(strerror(errno));
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

void HSheetModelJson::saveSheetToObj(HSheet *sheet, Value &sheetObj, Allocator &allocator)
{
    const int type = sheet->sheetType();
    const bool isPageSheet = isPageSheetType(type);
    const bool hasGrid = type != HStyle::SheetType_Form;
    // Written as it is produced when saveToStream asked for this object: the
    // members so far go to the text before each large array.
    SaveSink *sink = m_saveSink && m_saveSink->sheetObj == &sheetObj ? m_saveSink : nullptr;
    TextWriter *writer = sink ? &sink->writer : nullptr;
    const auto flush = [&] {
        if (sink)
            sink->flush(sheetObj);
    };

    if (!isPageSheet) {
        sheetObj.AddMember(StringRef(TplKey::SheetName), stringValue(sheet->sheetName(), allocator),
                           allocator);
        sheetObj.AddMember(StringRef(TplKey::SheetType), type, allocator);
    }
    Value header = parseStoredObject(sheet->m_pageHeaderText, allocator);
    if (header.IsObject())
        sheetObj.AddMember(StringRef(TplKey::Pageheader), header, allocator);
    Value footer = parseStoredObject(sheet->m_pageFooterText, allocator);
    if (footer.IsObject())
        sheetObj.AddMember(StringRef(TplKey::Pagefooter), footer, allocator);

    if (hasGrid) {
        const int columnCount = sheet->columnCount();
        flush();
        LargeArray columnEntries(sheetObj, TplKey::Columns, allocator, writer,
                                 qMax(columnCount - 1, 0));
        for (int c = 1; c < columnCount; ++c) {
            const HColumnAttribute *attr = sheet->columns()->at(c);
            Allocator &a = columnEntries.scratch();
            Value entry(rapidjson::kObjectType);
            entry.AddMember(StringRef(TplKey::Number), c, a);
            entry.AddMember(StringRef(TplKey::Width), attr->m_width, a);
            if (!attr->m_isVisible)
                entry.AddMember(StringRef(TplKey::Shown), false, a);
            if (attr->m_bkColor != NoBkColor)
                entry.AddMember(StringRef(TplKey::LineColor), colorIndex(attr->m_bkColor), a);
            columnEntries.append(entry);
        }
        columnEntries.finish();
        sheetObj.AddMember(StringRef(TplKey::ColumnCount), columnCount, allocator);

        const int rowCount = sheet->rowCount();
        flush();
        LargeArray rowEntries(sheetObj, TplKey::Rows, allocator, writer, qMax(rowCount - 1, 0));
        for (int r = 1; r < rowCount; ++r) {
            const HRowAttribute *attr = sheet->rows()->at(r);
            Allocator &a = rowEntries.scratch();
            Value entry(rapidjson::kObjectType);
            entry.AddMember(StringRef(TplKey::Number), r, a);
            entry.AddMember(StringRef(TplKey::Height), attr->m_height, a);
            if (!attr->m_isVisible)
                entry.AddMember(StringRef(TplKey::Shown), false, a);
            if (attr->m_bkColor != NoBkColor)
                entry.AddMember(StringRef(TplKey::LineColor), colorIndex(attr->m_bkColor), a);
            switch (attr->m_repeatedRowType) {
            case HStyle::RepeatedRowType_HeadRow:
                entry.AddMember(StringRef(TplKey::RepeatedHead), 1, a);
                break;
            case HStyle::RepeatedRowType_RowRegion:
                entry.AddMember(StringRef(TplKey::RepeatedRegion), 1, a);
                break;
            case HStyle::RepeatedRowType_FootRow:
                entry.AddMember(StringRef(TplKey::RepeatedFoot), 1, a);
                break;
            default:
                break;
            }
            rowEntries.append(entry);
        }
        rowEntries.finish();
        sheetObj.AddMember(StringRef(TplKey::RowCount), rowCount, allocator);

        const HCellDataMap &map = sheet->cellDataMap();
        qint64 records = 0;
        if (!writer) {
            for (const HRowCellMap *rowMap : map)
                records += rowMap->size();
        }
        flush();
        LargeArray cellObjects(sheetObj, TplKey::Cells, allocator, writer, records);
        for (auto rowIt = map.constBegin(); rowIt != map.constEnd(); ++rowIt) {
            const HRowCellMap &rowMap = *rowIt.value();
            for (auto it = rowMap.constBegin(); it != rowMap.constEnd(); ++it) {
                Value cellObj(rapidjson::kObjectType);
                saveCellToObj_5_8(sheet, it.key(), rowIt.key(), *it.value(), cellObj,
                                  cellObjects.scratch());
                cellObjects.append(cellObj);
            }
        }
        cellObjects.finish();
    }

    if (isPageSheet) {
        writeTables(sheetObj, allocator);
    } else {
        const HPageSetupInfo &info = sheet->pageSetupInfo();
        // A size that is no finite number would make the writer stop short.
        const double paperWidth = qIsFinite(info.m_paperWidth) ? info.m_paperWidth : 210.0;
        const double paperHeight = qIsFinite(info.m_paperHeight) ? info.m_paperHeight : 297.0;
        Value setup(rapidjson::kObjectType);
        setup.AddMember(StringRef(TplKey::PrintHidedData), info.m_isPrintHidedData, allocator);
        setup.AddMember(StringRef(TplKey::PrintCellLine), info.m_isPrintCellLine, allocator);
        setup.AddMember(StringRef(TplKey::PaperType), info.m_paperType, allocator);
        setup.AddMember(StringRef(TplKey::PaperWidth), paperWidth, allocator);
        setup.AddMember(StringRef(TplKey::PaperHeight), paperHeight, allocator);
        setup.AddMember(StringRef(TplKey::LeftMargin), info.m_leftMargin, allocator);
        setup.AddMember(StringRef(TplKey::RightMargin), info.m_rightMargin, allocator);
        setup.AddMember(StringRef(TplKey::TopMargin), info.m_topMargin, allocator);
        setup.AddMember(StringRef(TplKey::BottomMargin), info.m_bottomMargin, allocator);
        setup.AddMember(StringRef(TplKey::Ori), info.m_orientation, allocator);
        setup.AddMember(StringRef(TplKey::CenterH), info.m_isCenterH, allocator);
        setup.AddMember(StringRef(TplKey::CenterV), info.m_isCenterV, allocator);
        // The print titles: written only when set, so that files of sheets
        // without them stay as they were.
        if (info.m_isPrintFixedCols)
            setup.AddMember(StringRef(TplKey::PrintFixedCols), true, allocator);
        if (info.m_isPrintFixedRows)
            setup.AddMember(StringRef(TplKey::PrintFixedRows), true, allocator);
        sheetObj.AddMember(StringRef(TplKey::PageSetupInfo), setup, allocator);
    }

    if (hasGrid) {
        if (sheet->getFixColumnCount() > 1)
            sheetObj.AddMember(StringRef(TplKey::FixColumnCount), sheet->getFixColumnCount(),
                               allocator);
        if (sheet->getFixRowCount() > 1)
            sheetObj.AddMember(StringRef(TplKey::FixRowCount), sheet->getFixRowCount(), allocator);
        if (sheet->getFixedFootColumnCount() != 0)
            sheetObj.AddMember(StringRef(TplKey::FixFootColumnCount),
                               sheet->getFixedFootColumnCount(), allocator);
        if (sheet->getFixedFootRowCount() != 0) {
            sheetObj.AddMember(StringRef(TplKey::FixFootRowCount), sheet->getFixedFootRowCount(),
                               allocator);
            sheetObj.AddMember(StringRef(TplKey::FixFootBeginRow), sheet->getFixedFootBeginRow(),
                               allocator);
        }
    }

    sheet->tableRegions().saveToJson(sheetObj, allocator);
    // The raw shapes text goes back as it was loaded; the scene's live items
    // are not written here.
    if (!sheet->m_rawShapes.isEmpty())
        sheetObj.AddMember(StringRef(TplKey::RawShapes), stringValue(sheet->m_rawShapes, allocator),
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
        cellObj.AddMember(StringRef(TplKey::Text), stringValue(text, allocator), allocator);
    if (bkIndex >= 0)
        cellObj.AddMember(StringRef(TplKey::BkColor), bkIndex, allocator);
    if (cell.imageAlignX() != Qt::AlignLeft)
        cellObj.AddMember(StringRef(TplKey::ImageAlignH), cell.imageAlignX(), allocator);
    if (cell.imageAlignY() != Qt::AlignTop)
        cellObj.AddMember(StringRef(TplKey::ImageAlignV), cell.imageAlignY(), allocator);
    if (cell.bkPicIndex() != 0) {
        const QByteArray picture = m_spreadsheet->picLibrary()->getByIndex(cell.bkPicIndex());
        if (!picture.isEmpty()) {
            const QByteArray base64 = picture.toBase64();
            cellObj.AddMember(StringRef(TplKey::CellBKImage),
                              Value(base64.constData(), SizeType(base64.size()), allocator),
                              allocator);
        }
    }
    if (!cell.isAdaptImageSize())
        cellObj.AddMember(StringRef(TplKey::AdaptImageSize), false, allocator);
    if (cell.isRawImageScale())
        cellObj.AddMember(StringRef(TplKey::RawImageScale), true, allocator);
    HCell groupBegin;
    HCell groupEnd;
    if (cell.getIsCellGroup() && sheet->isCellGroup(column, row, &groupBegin, &groupEnd)) {
        Value group(rapidjson::kObjectType);
        group.AddMember(
            StringRef(TplKey::GroupColumns), groupEnd.x() - groupBegin.x() + 1, allocator);
        group.AddMember(StringRef(TplKey::GroupRows), groupEnd.y() - groupBegin.y() + 1, allocator);
        cellObj.AddMember(StringRef(TplKey::Group), group, allocator);
    }

    Value numberArray(rapidjson::kArrayType);
    numberArray.Reserve(NumberCount, allocator);
    for (const int n : numbers)
        numberArray.PushBack(n, allocator);
    cellObj.AddMember(StringRef(TplKey::Numbers), numberArray, allocator);

    const int cellType = cell.m_cellType;
    if (cellType == HStyle::BarCode) {
        const HBarCodeLibrary *barCodes = m_spreadsheet->barCodeLibrary();
        const HBarCodeInfo *info
            = cell.m_property < barCodes->count() ? barCodes->at(cell.m_property) : nullptr;
        if (info) {
            Value barCode(rapidjson::kObjectType);
            barCode.AddMember(StringRef(TplKey::Symbol), info->symbol(), allocator);
            barCode.AddMember(StringRef(TplKey::HideText), info->isHideText(), allocator);
            cellObj.AddMember(StringRef(TplKey::BarCode), barCode, allocator);
        }
    }
    if (cellType == HStyle::ProgressBar) {
        // Fixed values: the bar's look is not configurable per cell.
        Value bar(rapidjson::kObjectType);
        bar.AddMember(StringRef(TplKey::ProgressMargin), 3, allocator);
        bar.AddMember(StringRef(TplKey::ProgressHeight), 7, allocator);
        bar.AddMember(StringRef(TplKey::ProgressMaxValue), 100, allocator);
        cellObj.AddMember(StringRef(TplKey::ProgressBar), bar, allocator);
    }
    if (cellType != HStyle::Text)
        cellObj.AddMember(StringRef(TplKey::CellType), cellType, allocator);
    // The table answers defaults for a cell without options, so options equal
    // to the defaults need no entry: reading gives the same either way.
    const HCellTypeInfo info = sheet->cellTypeInfos().search(HCell(column, row));
    if (!(info == HCellTypeInfo()))
        cellObj.AddMember(StringRef(TplKey::CellTypeInfo), cellTypeInfoIndex(info), allocator);
    if (cell.m_property != 0)
        cellObj.AddMember(StringRef(TplKey::Property), int(cell.m_property), allocator);
    if (cell.m_isExpression)
        cellObj.AddMember(StringRef(TplKey::Expression), true, allocator);
    if (cell.isAdaptTextHeight())
        cellObj.AddMember(StringRef(TplKey::AdaptTextHeight), true, allocator);
    if (cell.isAdaptTextWidth())
        cellObj.AddMember(StringRef(TplKey::AdaptTextWidth), true, allocator);
    if (!cell.isShowZero())
        cellObj.AddMember(StringRef(TplKey::ShowZero), false, allocator);
    if (!cell.nullConvertStr().isEmpty())
        cellObj.AddMember(StringRef(TplKey::NullConvert),
            stringValue(cell.nullConvertStr(), allocator), allocator);
    if (cell.isHidedData())
        cellObj.AddMember(StringRef(TplKey::HidedData), true, allocator);
    if (cell.isForceAllowedEdit())
        cellObj.AddMember(StringRef(TplKey::ForceAllowedEdit), true, allocator);
    if (cell.isExtendH())
        cellObj.AddMember(StringRef(TplKey::ExtendH), true, allocator);
    if (cell.isExtendV())
        cellObj.AddMember(StringRef(TplKey::ExtendV), true, allocator);
    if (!cell.hyperlink().isEmpty())
        cellObj.AddMember(StringRef(TplKey::Hyperlink), stringValue(cell.hyperlink(), allocator),
                          allocator);
    if (!cell.memo().isEmpty())
        cellObj.AddMember(StringRef(TplKey::Memo), stringValue(cell.memo(), allocator), allocator);
    if (cell.letterSpacing() > 0)
        cellObj.AddMember(StringRef(TplKey::LetterSpacing), cell.letterSpacing(), allocator);
    if (cell.lineSpacing() > 0)
        cellObj.AddMember(StringRef(TplKey::LineSpacing), cell.lineSpacing(), allocator);
    if (cell.paragraphSpaceCount() != 0)
        cellObj.AddMember(StringRef(TplKey::ParagraphSpaceCount), int(cell.paragraphSpaceCount()),
                          allocator);
    // Absent means the margins of a new record, so only others are written:
    // a cell that differs only in its text stays "T" and "N".
    if (cell.cellMargin() != DefaultCellMargin)
        cellObj.AddMember(StringRef(TplKey::CellMargin), marginIndex(cell.cellMargin()), allocator);
    if (!cell.comment().isEmpty()) {
        Value comment = parseStoredObject(cell.comment(), allocator);
        const Value *commentText = member(comment, TplKey::CommentText);
        if (commentText && commentText->IsString() && commentText->GetStringLength() > 0)
            cellObj.AddMember(StringRef(TplKey::Comment), comment, allocator);
    }
    if (cell.moveAlign() != HStyle::AlignFlagDefault)
        cellObj.AddMember(StringRef(TplKey::MoveAlign), int(cell.moveAlign()), allocator);

    emit m_spreadsheet->sig_saveCustomCellJsonData(sheet, column, row, cellObj, allocator);
}

// ---- Loading ----

int HSheetModelJson::loadFromStream(QByteArray &bytes)
{
    QByteArray zip;
    if (!wrappedText(bytes, &zip))
        return loadFromText(bytes);
    const QByteArray packed = QByteArray::fromBase64(zip);
    zip = QByteArray();
    const int result = loadFromPacked(packed);
    // The caller gets the plain text in place, inflated once the load has
    // let go of everything it held, straight into a text of its announced
    // length; empty when it does not inflate whole.
    InflateSource inflated(packed, HSpreadsheet::maxUncompressedSize());
    bytes = QByteArray();
    bytes.resize(int(inflated.size()));
    qint64 at = 0;
    while (at < bytes.size()) {
        const qint64 n = inflated.read(bytes.data() + at, bytes.size() - at);
        if (n <= 0)
            break;
        at += n;
    }
    if (at != bytes.size() || !inflated.isWhole())
        bytes = QByteArray();
    return result;
}

int HSheetModelJson::loadFromText(const QByteArray &text)
{
    LoadSource source {text.constData(), size_t(text.size()), nullptr, {}};
    return loadFromSource(source, [] { return true; });
}

int HSheetModelJson::loadFromPacked(const QByteArray &packed)
{
    // The wrapped text is inflated as the passes read it, never whole.
    InflateSource inflated(packed, HSpreadsheet::maxUncompressedSize());
    LoadSource source {nullptr, size_t(inflated.size()), &inflated, {}};
    return loadFromSource(source, [&inflated] { return inflated.isWhole(); });
}

// Where a text stopped parsing, as an author finds it in an editor: line and
// column (both from 1) besides the byte offset, and what the parser expected.
// Counting the lines reads the text up to there once more.
static QString parseFault(const char *text, size_t size, ChunkSource *chunks,
                          const rapidjson::ParseResult &result)
{
    if (result.Code() == rapidjson::kParseErrorTermination)
        return QStringLiteral("the text holds more values or deeper nesting than a template may");
    const size_t offset = result.Offset();
    qint64 line = 1;
    qint64 column = 1;
    const auto count = [&](auto &is) {
        while (is.Tell() < offset && is.Peek() != '\0') {
            if (is.Take() == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
    };
    if (chunks) {
        ChunkStream is(*chunks, 0);
        count(is);
    } else {
        rapidjson::MemoryStream is(text, size);
        count(is);
    }
    return QStringLiteral("JSON syntax error at line %1, column %2 (byte offset %3): %4")
        .arg(line)
        .arg(column)
        .arg(qulonglong(offset))
        .arg(QLatin1String(rapidjson::GetParseError_En(result.Code())));
}

int HSheetModelJson::loadFromSource(LoadSource &source, const std::function<bool()> &isWhole)
{
    // Shown page header and footer tabs are no earlier sheets: they go first.
    m_spreadsheet->removePageHeaderSheet();
    m_spreadsheet->removePageFooterSheet();
    const int earlierSheets = m_spreadsheet->sheetCount();

    // First pass: the tree without the large arrays' elements.
    Document doc;
    QHash<int, StreamedSheet> streamed;
    bool parsed = false;
    rapidjson::ParseResult parseResult;
    const auto firstPass = [&](auto &is) {
        skipByteOrderMark(is);
        auto generate = [&](Document &tree) {
            TemplateScanner scanner(tree, [&is] { return is.Tell(); }, treeBudget(source.size),
                                    m_streamedSheetMember);
            rapidjson::Reader reader;
            parseResult = reader.Parse<ParseFlags>(is, scanner);
            parsed = !parseResult.IsError();
            streamed = std::move(scanner.sheets);
            return parsed;
        };
        doc.Populate(generate);
    };
    if (source.chunks) {
        ChunkStream is(*source.chunks, 0);
        firstPass(is);
    } else {
        rapidjson::MemoryStream is(source.text, source.size);
        firstPass(is);
    }
    if (!parsed)
        return failFormat(parseFault(source.text, source.size, source.chunks, parseResult));
    if (!isWhole())
        return failFormat(QStringLiteral("the compressed text ends early or goes on after "
                                         "the template"));
    if (!doc.IsObject())
        return failFormat(QStringLiteral("the text is no JSON object"));
    // The tree's sheet objects, with where their large arrays lie.
    if (Value *sheets = member(doc, TplKey::SheetArray)) {
        if (sheets->IsArray()) {
            for (SizeType i = 0; i < sheets->Size(); ++i) {
                const auto it = streamed.constFind(int(i));
                if (it != streamed.constEnd())
                    source.sheets.insert(&(*sheets)[i], it.value());
            }
        }
    }
    const std::pair<const char *, int> rootSheets[] = {{TplKey::PageHeader, PageHeaderSlot},
                                                       {TplKey::PageFooter, PageFooterSlot}};
    for (const auto &rootSheet : rootSheets) {
        const Value *sheetObj = member(doc, rootSheet.first);
        const auto it = streamed.constFind(rootSheet.second);
        if (sheetObj && it != streamed.constEnd())
            source.sheets.insert(sheetObj, it.value());
    }
    m_loadSource = &source;
    struct Reset {
        LoadSource *&source;
        ~Reset() { source = nullptr; }
    } reset {m_loadSource};

    QString version;
    if (!readString(doc, TplKey::Version, &version))
        return failFormat(QStringLiteral("the member \"Version\" is missing or no text"));
    setFileVerNo(version);
    m_spreadsheet->setVerNo(version);

    if (!appendTables(doc))
        return failFormat(QStringLiteral("one of the members \"FontList\", \"ColorList\" "
                                         "and \"CellMarginList\" is no array of its kind"));
    if (!isOptional(doc, TplKey::CellTypeInfoList, Kind::Array))
        return failFormat(QStringLiteral("the member \"CellTypeInfoList\" is no array"));
    if (const Value *infos = member(doc, TplKey::CellTypeInfoList)) {
        for (const Value &e : infos->GetArray()) {
            HCellTypeInfo info;
            info.loadFromJsonStream(e);
            m_cellTypeInfoList.append(info);
        }
    }

    QString fileType;
    if (!readString(doc, TplKey::FileType, &fileType))
        return failFormat(QStringLiteral("the member \"FileType\" is missing or no text"));
    if (!fileType.contains(QLatin1String(TypeMark)))
        return failFormat(QStringLiteral("the member \"FileType\" is \"%1\", which does not "
                                         "hold \"%2\"")
                              .arg(fileType.left(80), QLatin1String(TypeMark)));

    // Check every sheet before the first one is loaded, so that a refused
    // document leaves the workbook's sheets as they were.
    qint64 lines = 0;
    Value *pageHeader = member(doc, TplKey::PageHeader);
    Value *pageFooter = member(doc, TplKey::PageFooter);
    const QString tooManyLines =
        QStringLiteral("the sheets hold more than %1 columns and rows together").arg(MaxLineCount);
    if ((pageHeader
         && !isValidSheetObject(*pageHeader, HStyle::SheetType_PageHeader, false, &lines))
        || (pageFooter
            && !isValidSheetObject(*pageFooter, HStyle::SheetType_PageFooter, false, &lines)))
        return failFormat(m_refusal);
    if (lines > MaxLineCount)
        return failFormat(tooManyLines);
    Value *sheets = member(doc, TplKey::SheetArray);
    if (sheets) {
        if (!sheets->IsArray())
            return failFormat(QStringLiteral("the member \"SheetArray\" is no array"));
        int sheetCount = 0;
        for (const Value &sheetObj : sheets->GetArray()) {
            if (!sheetObj.IsObject())
                continue;
            if (++sheetCount > MaxSheetCount)
                return failFormat(QStringLiteral("more than %1 sheets").arg(MaxSheetCount));
            if (!isValidSheetObject(sheetObj, HStyle::SheetType_Data, true, &lines))
                return failFormat(m_refusal);
            if (lines > MaxLineCount)
                return failFormat(tooManyLines);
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
    // A wrapped text is shorter than what it holds, so the bound on what a
    // wrapper unpacks to bounds the wrapper too. A plain text costs about its
    // size to load, so any that fits a byte array is read: the saver writes
    // no larger one.
    const bool isWrapped = file.peek(int(strlen(WrapperHead))) == WrapperHead;
    const qint64 limit = isWrapped ? HSpreadsheet::maxUncompressedSize()
                                   : qint64(std::numeric_limits<int>::max() - 64);
    if (file.size() > limit)
        return fail(ErrorFormat);
    if (isWrapped) {
        QByteArray bytes = file.readAll();
        file.close();
        QByteArray zip;
        if (!wrappedText(bytes, &zip))
            return loadFromText(bytes);
        bytes = QByteArray();
        const QByteArray packed = QByteArray::fromBase64(zip);
        zip = QByteArray();
        return loadFromPacked(packed);
    }
    // A plain text is read piece by piece as the passes need it.
    DeviceSource device(file);
    LoadSource source {nullptr, size_t(file.size()), &device, {}};
    return loadFromSource(source, [] { return true; });
}

bool HSheetModelJson::isValidSheetObject(const Value &sheetObj, int currentType, bool isNewSheet,
                                         qint64 *lines) const
{
    // Each refusal keeps its reason, which the load passes on with 3009.
    // The sheet is named only for a refusal.
    const auto refuse = [&](const QString &why) {
        QString sheetName;
        readString(sheetObj, TplKey::SheetName, &sheetName);
        const QString where = isPageSheetType(currentType)
            ? QStringLiteral("the page header or footer sheet")
            : QStringLiteral("sheet \"%1\"").arg(sheetName);
        m_refusal = where + QStringLiteral(": ") + why;
        return false;
    };
    const auto badMember = [&](const char *within, const char *key, const char *what) {
        return refuse(QStringLiteral("%1\"%2\" is %3")
                          .arg(QLatin1String(within), QLatin1String(key), QLatin1String(what)));
    };
    const auto optional = [&](const Value &obj, const char *key, Kind kind) {
        return isOptional(obj, key, kind) || badMember("member ", key, kindName(kind, false));
    };
    const auto required = [&](const Value &obj, const char *key, Kind kind, const char *within) {
        return isRequired(obj, key, kind) || badMember(within, key, kindName(kind, true));
    };
    const auto optionalArray = [&](const char *key, Kind kind) {
        return isOptionalArrayOf(sheetObj, key, kind) || badMember("member ", key,
                         kind == Kind::String ? "not an array of texts"
                                              : "not an array of 32-bit numbers");
    };

    if (!sheetObj.IsObject())
        return refuse(QStringLiteral("it is no JSON object"));
    if (isNewSheet && !required(sheetObj, TplKey::SheetName, Kind::String, "member "))
        return false;
    const StreamedSheet *streamed = m_loadSource ? m_loadSource->find(sheetObj) : nullptr;
    int type = currentType;
    if (const Value *v = HJson::member(sheetObj, TplKey::SheetType)) {
        if (!v->IsInt() || v->GetInt() < HStyle::SheetType_Data
            || v->GetInt() > HStyle::SheetType_Form)
            return badMember("member ", TplKey::SheetType, "no known sheet type");
        type = v->GetInt();
    }
    // The workbook deletes only data sheets and keeps one page header and
    // one page footer sheet, so a document never turns a sheet into or out
    // of a page sheet; the sheet list never takes one from a document.
    if ((isPageSheetType(type) || isPageSheetType(currentType)) && type != currentType)
        return badMember("member ", TplKey::SheetType,
                         "a page sheet's type where it is none, or the other way");
    if (!optional(sheetObj, TplKey::Pageheader, Kind::Object)
        || !optional(sheetObj, TplKey::Pagefooter, Kind::Object)
        || !optionalArray(TplKey::FontList, Kind::String)
        || !optionalArray(TplKey::ColorList, Kind::Word)
        || !optionalArray(TplKey::CellMarginList, Kind::Word)
        || !optional(sheetObj, TplKey::RawShapes, Kind::String))
        return false;

    if (type != HStyle::SheetType_Form) {
        int columnCount = 0;
        int rowCount = 0;
        // Every sheet keeps its header and one data column and row.
        if (!readInt(sheetObj, TplKey::ColumnCount, &columnCount) || columnCount < 2
            || columnCount > MaxColumnCount)
            return badMember("member ", TplKey::ColumnCount,
                             "missing, or no whole number from 2 to the largest count");
        if (!readInt(sheetObj, TplKey::RowCount, &rowCount) || rowCount < 2
            || rowCount > MaxRowCount)
            return badMember("member ", TplKey::RowCount,
                             "missing, or no whole number from 2 to the largest count");
        *lines += columnCount + rowCount;
        const int isOld = m_isBefore5_7VerNo ? 1 : 0;
        if ((streamed && !streamed->linesValid[ColumnsArray][isOld])
            || !isValidLineArray(sheetObj, TplKey::Columns, columnKeys(m_isBefore5_7VerNo)))
            return badMember("member ", TplKey::Columns, "not an array of column entries");
        if ((streamed && !streamed->linesValid[RowsArray][isOld])
            || !isValidLineArray(sheetObj, TplKey::Rows, rowKeys(m_isBefore5_7VerNo)))
            return badMember("member ", TplKey::Rows, "not an array of row entries");
        if (!optional(sheetObj, TplKey::Cells, Kind::Array)
            || !optional(sheetObj, TplKey::FixColumnCount, Kind::Int)
            || !optional(sheetObj, TplKey::FixRowCount, Kind::Int)
            || !optional(sheetObj, TplKey::FixFootColumnCount, Kind::Int)
            || !optional(sheetObj, TplKey::FixFootRowCount, Kind::Int)
            || !optional(sheetObj, TplKey::FixFootBeginRow, Kind::Int))
            return false;
    }

    if (const Value *setup = HJson::member(sheetObj, TplKey::PageSetupInfo)) {
        static const char within[] = "\"PageSetupInfo\" member ";
        if (!required(*setup, TplKey::PrintHidedData, Kind::Bool, within)
            || !required(*setup, TplKey::PrintCellLine, Kind::Bool, within)
            || !required(*setup, TplKey::PaperType, Kind::Int, within)
            || !required(*setup, TplKey::PaperWidth, Kind::Number, within)
            || !required(*setup, TplKey::PaperHeight, Kind::Number, within)
            || !required(*setup, TplKey::LeftMargin, Kind::Int, within)
            || !required(*setup, TplKey::RightMargin, Kind::Int, within)
            || !required(*setup, TplKey::TopMargin, Kind::Int, within)
            || !required(*setup, TplKey::BottomMargin, Kind::Int, within)
            || !required(*setup, TplKey::Ori, Kind::Int, within)
            || !required(*setup, TplKey::CenterH, Kind::Bool, within)
            || !required(*setup, TplKey::CenterV, Kind::Bool, within))
            return false;
    }
    if (m_extraSheetCheck && !m_extraSheetCheck(sheetObj))
        return refuse(QStringLiteral("a member of the report's own is damaged"));
    return true;
}

void HSheetModelJson::forEachTableElement(const Value &sheetObj, const char *table,
                                          const std::function<void(const Value &)> &use) const
{
    if (!m_streamedSheetMember)
        return;
    const StreamedSheet *streamed = m_loadSource ? m_loadSource->find(sheetObj) : nullptr;
    const qint64 at = streamed ? streamed->tables.value(QByteArray(table), -1) : -1;
    if (at >= 0) {
        forEachElement(m_loadSource->text, m_loadSource->size, m_loadSource->chunks, at,
                       [&use](const Value &e) { use(e); });
        return;
    }
    const Value *holder = member(sheetObj, m_streamedSheetMember);
    const Value *array = holder && holder->IsObject() ? member(*holder, table) : nullptr;
    if (array && array->IsArray()) {
        for (const Value &e : array->GetArray())
            use(e);
    }
}

void HSheetModelJson::loadSheetFromObj(Value &sheetObj, HSheet *sheet)
{
    qint64 lines = 0;
    const int currentType = sheet ? int(sheet->sheetType()) : int(HStyle::SheetType_Data);
    if (!isValidSheetObject(sheetObj, currentType, !sheet, &lines)) {
        failFormat(m_refusal);
        return;
    }
    // The elements of a large array come from the text when the first pass
    // left them out of the tree, else from the object.
    const StreamedSheet *streamed = m_loadSource ? m_loadSource->find(sheetObj) : nullptr;
    const auto forEach = [&](int kind, auto use) {
        if (streamed && streamed->at[kind] >= 0) {
            forEachElement(m_loadSource->text, m_loadSource->size, m_loadSource->chunks,
                           streamed->at[kind], use);
        } else if (Value *array = member(sheetObj, LargeArrayKeys[kind])) {
            for (Value &e : array->GetArray())
                use(e);
        }
    };

    if (sheet) {
        sheet->clearSheetDataMap();
    } else {
        const int index = m_spreadsheet->appendSheet();
        sheet = m_spreadsheet->getSheetByIndex(index);
        if (!sheet) {
            fail(ErrorFormat);
            return;
        }
        QString name;
        readString(sheetObj, TplKey::SheetName, &name);
        m_spreadsheet->setSheetName(index, name);
    }

    if (const Value *header = member(sheetObj, TplKey::Pageheader))
        sheet->m_pageHeaderText = QString::fromUtf8(toCompactJson(*header));
    if (const Value *footer = member(sheetObj, TplKey::Pagefooter))
        sheet->m_pageFooterText = QString::fromUtf8(toCompactJson(*footer));
    appendTables(sheetObj);
    int type = 0;
    if (readInt(sheetObj, TplKey::SheetType, &type))
        sheet->setSheetType(HStyle::HSheetType(type));

    const bool hasGrid = sheet->sheetType() != HStyle::SheetType_Form;
    if (hasGrid) {
        int columnCount = 0;
        int rowCount = 0;
        readInt(sheetObj, TplKey::ColumnCount, &columnCount);
        readInt(sheetObj, TplKey::RowCount, &rowCount);
        sheet->setColumnCount_i(columnCount);
        sheet->setRowCount_i(rowCount);
        sheet->selFrame()->adjustSelFrame();

        // Entries outside the sheet are skipped (readLineEntry).
        const LineKeys colKeys = columnKeys(m_isBefore5_7VerNo);
        forEach(ColumnsArray, [&](const Value &entry) {
            LineEntry line;
            if (!readLineEntry(entry, colKeys, columnCount, m_colorList.size(), &line))
                return;
            const int c = line.number;
            sheet->setColumnWidth_i(c, qBound(0, line.size, MaxColumnWidth));
            sheet->setColumnVisible(c, line.shown);
            if (line.color >= 0)
                sheet->setColumnBKColor(c, m_colorList.at(line.color));
        });
        const LineKeys lineKeys = rowKeys(m_isBefore5_7VerNo);
        forEach(RowsArray, [&](const Value &entry) {
            LineEntry line;
            if (!readLineEntry(entry, lineKeys, rowCount, m_colorList.size(), &line))
                return;
            const int r = line.number;
            sheet->setRowHeight_i(r, qBound(0, line.size, MaxRowHeight));
            sheet->setRowVisible(r, line.shown);
            if (line.color >= 0)
                sheet->setRowBKColor(r, m_colorList.at(line.color));
            if (member(entry, TplKey::RepeatedHead))
                sheet->setRepeatedHeadRow(r, r);
            else if (member(entry, TplKey::RepeatedRegion))
                sheet->setRepeatedRowRegion(r, r);
            else if (member(entry, TplKey::RepeatedFoot))
                sheet->setRepeatedFootRow(r, r);
        });

        forEach(CellsArray, [&](Value &cellObj) {
            if (cellObj.IsObject()) {
                loadCellFromObj_5_8(cellObj, sheet);
            } else if (cellObj.IsString()) {
                // A cell object kept as JSON text; other texts are skipped.
                Document cellDoc;
                if (parseJson(cellObj.GetString(), cellObj.GetStringLength(), cellDoc)
                    && cellDoc.IsObject())
                    loadCellFromObj_5_8(cellDoc, sheet);
            }
        });
    }

    if (const Value *setup = member(sheetObj, TplKey::PageSetupInfo)) {
        HPageSetupInfo &info = sheet->pageSetupInfo();
        int value = 0;
        readBool(*setup, TplKey::PrintHidedData, &info.m_isPrintHidedData);
        readBool(*setup, TplKey::PrintCellLine, &info.m_isPrintCellLine);
        // Bounded, so that the printer set-up never meets an unknown paper (a
        // custom one of the stored size instead), a size without area or
        // margins wider than any paper.
        readInt(*setup, TplKey::PaperType, &value);
        info.m_paperType = value >= 0 && value <= int(QPagedPaintDevice::LastPageSize)
            ? value
            : int(QPagedPaintDevice::Custom);
        info.m_paperWidth = qBound(1.0, member(*setup, TplKey::PaperWidth)->GetDouble(), 10000.0);
        info.m_paperHeight = qBound(1.0, member(*setup, TplKey::PaperHeight)->GetDouble(), 10000.0);
        readInt(*setup, TplKey::LeftMargin, &value);
        info.m_leftMargin = qBound(0, value, 1000);
        readInt(*setup, TplKey::RightMargin, &value);
        info.m_rightMargin = qBound(0, value, 1000);
        readInt(*setup, TplKey::TopMargin, &value);
        info.m_topMargin = qBound(0, value, 1000);
        readInt(*setup, TplKey::BottomMargin, &value);
        info.m_bottomMargin = qBound(0, value, 1000);
        readInt(*setup, TplKey::Ori, &value);
        info.m_orientation = qBound(0, value, 1);
        readBool(*setup, TplKey::CenterH, &info.m_isCenterH);
        readBool(*setup, TplKey::CenterV, &info.m_isCenterV);
        info.m_isPrintFixedCols = false;
        info.m_isPrintFixedRows = false;
        readBool(*setup, TplKey::PrintFixedCols, &info.m_isPrintFixedCols);
        readBool(*setup, TplKey::PrintFixedRows, &info.m_isPrintFixedRows);
    }

    if (hasGrid) {
        // Counts beyond the sheet would send drawing and paging past its lines.
        const int columnCount = sheet->columnCount();
        const int rowCount = sheet->rowCount();
        int value = 0;
        if (readInt(sheetObj, TplKey::FixColumnCount, &value))
            sheet->setFixedColumnCount(qBound(0, value, columnCount));
        if (readInt(sheetObj, TplKey::FixRowCount, &value))
            sheet->setFixedRowCount(qBound(0, value, rowCount));
        if (readInt(sheetObj, TplKey::FixFootColumnCount, &value))
            sheet->setFixedFootColumnCount(qBound(0, value, columnCount));
        if (readInt(sheetObj, TplKey::FixFootRowCount, &value))
            sheet->setFixedFootRowCount(qBound(0, value, rowCount));
        if (readInt(sheetObj, TplKey::FixFootBeginRow, &value))
            sheet->setFixedFootBeginRow(qBound(0, value, rowCount));
    }

    sheet->tableRegions().loadFromJson(sheetObj);
    // Shapes: a "RawShapes" text holds the "Shapes" array as it was last
    // loaded and is kept as it is, also when it does not parse; without it
    // the scene reads "Shapes" of the sheet object itself.
    QString rawShapes;
    if (readString(sheetObj, TplKey::RawShapes, &rawShapes)) {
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
}

// ---- Warnings about cell records ----

// The cell a record means by the first two numbers of its "N" array when
// they are whole numbers; else the record has no name but its sheet.
static QString cellRecordName(const Value &cellObj)
{
    const Value *numbers = member(cellObj, TplKey::Numbers);
    if (numbers && numbers->IsArray() && numbers->Size() >= 2 && (*numbers)[0].IsInt()
        && (*numbers)[1].IsInt()) {
        const int column = (*numbers)[0].GetInt();
        const int row = (*numbers)[1].GetInt();
        if (column >= 1 && row >= 1)
            return QStringLiteral("cell ") + HSheet::HCellToCellIndex(HCell(column, row));
        return QStringLiteral("the cell record at column %1, row %2").arg(column).arg(row);
    }
    return QStringLiteral("a cell record");
}

// A record the loader drops or reads in part: the template's author learns
// which cell and why (the mission adds the template's name).
static void warnCellRecord(const HSheet *sheet, const Value &cellObj, const QString &what)
{
    qCWarning(lcTemplateFile).noquote()
        << QStringLiteral("sheet \"%1\", %2 %3")
               .arg(sheet->sheetName(), cellRecordName(cellObj), what);
}

void HSheetModelJson::loadCellFromObj_5_8(Value &cellObj, HSheet *sheet)
{
    // The number array decides the position: without a usable one the object
    // names no cell.
    const Value *numberArray = member(cellObj, TplKey::Numbers);
    if (!numberArray || !numberArray->IsArray()) {
        warnCellRecord(sheet, cellObj, QStringLiteral("has no \"N\" array: it is dropped"));
        return;
    }
    const int size = int(numberArray->Size());
    if (size < MinNumberCount || size > NumberCount) {
        // Too long still loads: the numbers past the known ones are not read.
        warnCellRecord(sheet, cellObj,
                       QStringLiteral("has %1 numbers in \"N\", where %2 or %3 belong: %4")
                           .arg(size)
                           .arg(int(MinNumberCount))
                           .arg(int(NumberCount))
                           .arg(size < MinNumberCount ? QStringLiteral("it is dropped")
                                                      : QStringLiteral("the last ones are ignored")));
        if (size < MinNumberCount)
            return;
    }
    int numbers[NumberCount];
    numbers[PosDataType] = QVariant::String;
    const int given = qMin(size, int(NumberCount));
    for (int i = 0; i < given; ++i) {
        const Value &n = (*numberArray)[SizeType(i)];
        if (!n.IsInt()) {
            warnCellRecord(sheet, cellObj,
                           QStringLiteral("has a number %1 in \"N\" that is no whole number: it "
                                          "is dropped")
                               .arg(i));
            return;
        }
        numbers[i] = n.GetInt();
    }
    const int column = numbers[PosColumn];
    const int row = numbers[PosRow];
    if (column < 1 || row < 1 || column >= sheet->columnCount() || row >= sheet->rowCount()) {
        warnCellRecord(sheet, cellObj,
                       QStringLiteral("lies outside the sheet's %1 columns and %2 rows "
                                      "(\"ColumnCount\", \"RowCount\"): it is dropped")
                           .arg(sheet->columnCount() - 1)
                           .arg(sheet->rowCount() - 1));
        return;
    }

    HCellData *cell = sheet->getCellDataP(column, row, true);
    int value = 0;
    bool flag = false;
    QString text;

    // Type first: it decides how the property is read.
    if (readInt(cellObj, TplKey::CellType, &value) && isKnownCellType(value)) {
        const auto type = HStyle::HCellType(value);
        sheet->setSingleCellType(column, row, type, cell);
        if (type <= 255) {
            if (readInt(cellObj, TplKey::Property, &value) && value >= 0 && value <= 0xFFFF)
                sheet->setSingleCellProperty(column, row, quint16(value), cell);
            if (type == HStyle::BarCode) {
                const Value *barCode = member(cellObj, TplKey::BarCode);
                int symbol = 0;
                bool hideText = false;
                if (barCode && readInt(*barCode, TplKey::Symbol, &symbol)
                    && readBool(*barCode, TplKey::HideText, &hideText)) {
                    const int index = m_spreadsheet->barCodeLibrary()->find(
                        HBarCodeInfo(symbol, hideText), true);
                    if (index >= 0)
                        sheet->setSingleCellProperty(column, row, quint16(index), cell);
                }
            }
        } else if (readInt(cellObj, TplKey::CellTypeInfo, &value) && value >= 0
                   && value < m_cellTypeInfoList.size()) {
            sheet->setSingleCellType(column, row, type, m_cellTypeInfoList.at(value), cell);
        }
    }

    if (readString(cellObj, TplKey::Text, &text))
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

    if (readInt(cellObj, TplKey::BkColor, &value) && value >= 0 && value < m_colorList.size())
        sheet->setSingleCellBKColor(column, row, m_colorList.at(value), cell);

    if (const Value *image = member(cellObj, TplKey::CellBKImage)) {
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
    if (readInt(cellObj, TplKey::ImageAlignH, &value))
        sheet->setSingleCellImageAlignX(column, row, Qt::AlignmentFlag(value));
    if (readInt(cellObj, TplKey::ImageAlignV, &value))
        sheet->setSingleCellImageAlignY(column, row, Qt::AlignmentFlag(value));
    if (readBool(cellObj, TplKey::AdaptImageSize, &flag))
        sheet->setSingleCellAdaptImageSize(column, row, flag);
    if (readBool(cellObj, TplKey::RawImageScale, &flag))
        sheet->setSingleCellRawImageScale(column, row, flag);

    if (const Value *group = member(cellObj, TplKey::Group)) {
        int columns = 0;
        int rows = 0;
        if (readInt(*group, TplKey::GroupColumns, &columns)
            && readInt(*group, TplKey::GroupRows, &rows) && columns >= 1 && rows >= 1) {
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

    if (readBool(cellObj, TplKey::Expression, &flag))
        sheet->setSingleCellExpression(column, row, flag, cell);
    if (readBool(cellObj, TplKey::AdaptTextHeight, &flag))
        sheet->setSingleCellAdaptTextHeight(column, row, flag, cell);
    if (readBool(cellObj, TplKey::AdaptTextWidth, &flag))
        sheet->setSingleCellAdaptTextWidth(column, row, flag, cell);
    if (readBool(cellObj, TplKey::ShowZero, &flag))
        sheet->setSingleCellShowZero(column, row, flag, cell);
    if (readString(cellObj, TplKey::NullConvert, &text))
        sheet->setSingleCellNullConvertStr(column, row, text);
    if (readBool(cellObj, TplKey::HidedData, &flag))
        sheet->setSingleCellHidedData(column, row, flag, cell);
    if (readBool(cellObj, TplKey::ForceAllowedEdit, &flag))
        sheet->setSingleCellForceAllowedEdit(column, row, flag);
    if (readBool(cellObj, TplKey::ExtendH, &flag))
        sheet->setSingleCellExtendH(column, row, flag);
    if (readBool(cellObj, TplKey::ExtendV, &flag))
        sheet->setSingleCellExtendV(column, row, flag);
    if (readString(cellObj, TplKey::Hyperlink, &text))
        sheet->setSingleCellHyperlink(column, row, text);
    if (readString(cellObj, TplKey::Memo, &text))
        sheet->setSingleCellMemo(column, row, text, cell);
    if (readInt(cellObj, TplKey::LetterSpacing, &value) && value >= 0 && value <= 0xFFFF)
        sheet->setSingleCellLetterSpacing(column, row, value);
    if (readInt(cellObj, TplKey::LineSpacing, &value) && value >= 0 && value <= 0xFFFF)
        sheet->setSingleCellLineSpacing(column, row, value);
    if (readInt(cellObj, TplKey::ParagraphSpaceCount, &value) && value >= 0 && value <= 0xFF)
        sheet->setSingleCellParagraphSpaceCount(column, row, quint8(value));

    if (const Value *margin = member(cellObj, TplKey::CellMargin)) {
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

    if (const Value *comment = member(cellObj, TplKey::Comment)) {
        if (comment->IsObject()) {
            Document completed;
            completed.CopyFrom(*comment, completed.GetAllocator());
            Allocator &allocator = completed.GetAllocator();
            const auto addDefault = [&](const char *key, const Value &fallback) {
                if (!completed.HasMember(key))
                    completed.AddMember(StringRef(key), Value(fallback, allocator), allocator);
            };
            addDefault(TplKey::CommentX, Value(10));
            addDefault(TplKey::CommentY, Value(10));
            addDefault(TplKey::CommentW, Value(100));
            addDefault(TplKey::CommentH, Value(100));
            addDefault(TplKey::CommentHidden, Value(true));
            sheet->setSingleCellComment(column, row, QString::fromUtf8(toCompactJson(completed)));
        }
    }

    if (readInt(cellObj, TplKey::MoveAlign, &value))
        sheet->setSingleCellMoveAlign(column, row, HStyle::HAlignFlag(value), cell);

    emit m_spreadsheet->sig_loadCustomCellJsonData(sheet, column, row, cellObj,
                                                   m_isBefore7_1VerNo);
}
