#include "spreadsheet/files/HSheetLoader.h"

#include <QBuffer>
#include <QColor>
#include <QDataStream>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QIODevice>
#include <QImageReader>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <QtEndian>

#include <cmath>
#include <deque>

#include <zlib.h>

#include "spreadsheet/model/HBarCodeLibrary.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HColumnLibrary.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HPenLibrary.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/model/HRowLibrary.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HPageFooterSheet.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HPageSetupInfo.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

using Loader = HSheetLoader;

// The three entries every column and row pool starts with (header, default,
// default with page line): a stream names them without a record.
constexpr int InitialLineAttrs = 3;
// Cells keep font, pen, picture and bar-code indices in 16 bits.
constexpr int MaxPoolIndex = 65535;

template<typename T>
bool get(QDataStream &in, T &value)
{
    in >> value;
    return in.status() == QDataStream::Ok;
}

bool inRange(qint64 value, qint64 low, qint64 high)
{
    return value >= low && value <= high;
}

bool isCellInside(const HCell &cell, const HCell &begin, const HCell &end)
{
    return HCellGroups::isInGroup(cell, begin, end);
}

// Qt's own image form (a null marker, then PNG) taken as the PNG file's
// bytes: its chunks are walked up to IEND with their lengths and CRCs
// checked, and nothing is decoded while loading (the pool keeps encoded
// pictures, and drawing decodes them within g_maxPicturePixels). The header's
// size is read before the picture is accepted; `pixels` receives it. A null
// image gives empty bytes.
bool readImage(QDataStream &in, QByteArray &bytes, qint64 &pixels)
{
    qint32 marker = 0;
    if (!get(in, marker))
        return false;
    bytes.clear();
    pixels = 0;
    if (marker == 0)
        return true;

    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    QIODevice *device = in.device();
    if (device->read(8) != signature)
        return false;
    bytes = signature;
    for (bool first = true;; first = false) {
        const QByteArray head = device->read(8); // length, type
        if (head.size() != 8)
            return false;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4);
        const qint64 available = device->bytesAvailable();
        if ((first && type != "IHDR") || available < 4 || length > quint64(available - 4))
            return false;
        const QByteArray data = device->read(length);
        const QByteArray crc = device->read(4);
        if (data.size() != int(length) || crc.size() != 4)
            return false;
        uLong sum = crc32(0L, reinterpret_cast<const Bytef *>(type.constData()), 4);
        sum = crc32(sum, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
        if (quint32(sum) != qFromBigEndian<quint32>(crc.constData()))
            return false;
        bytes += head;
        bytes += data;
        bytes += crc;
        if (type == "IEND")
            break;
    }

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (size.width() > Loader::MaxImageSide || size.height() > Loader::MaxImageSide
        || !HPicLibrary::isAllowedSize(size))
        return false;
    pixels = qint64(size.width()) * size.height();
    return true;
}

// Qt reads the family list at the end of a font's stream form with a
// reserve of its stored count, so the count is checked first: the fields
// are read once up to it, then the font is read again from the start.
bool readFont(QDataStream &in, HFont &font)
{
    QIODevice *device = in.device();
    if (in.version() >= QDataStream::Qt_5_13) {
        const qint64 start = device->pos();
        QString family, styleName;
        double pointSize = 0;
        qint32 pixelSize = 0, letterSpacing = 0, wordSpacing = 0;
        quint8 styleHint = 0, charSet = 0, weight = 0, bits = 0, extendedBits = 0;
        quint8 hinting = 0, capital = 0;
        quint16 strategy = 0, stretch = 0;
        quint32 families = 0;
        in >> family >> styleName >> pointSize >> pixelSize >> styleHint >> strategy >> charSet
            >> weight >> bits >> stretch >> extendedBits >> letterSpacing >> wordSpacing >> hinting
            >> capital >> families;
        if (in.status() != QDataStream::Ok || families > quint32(Loader::MaxFontFamilies)
            || !device->seek(start))
            return false;
    }
    return get(in, static_cast<QFont &>(font));
}

// A size in points or in pixels, the other one unset (-1), both within
// bounds that keep drawing and the font pool's hash arithmetic sane.
bool isSaneFont(const QFont &font)
{
    const double points = font.pointSizeF();
    const int pixels = font.pixelSize();
    if (pixels == -1)
        return std::isfinite(points) && points > 0 && points <= Loader::MaxFontSize;
    return points == -1 && pixels > 0 && pixels <= Loader::MaxFontSize;
}

// A pen record: its style, then a colour whose first byte is the colour
// spec. QColor stores that byte as its enumeration unchecked, so it is
// looked at before the colour is read.
bool readPen(QDataStream &in, HPen &pen)
{
    const QByteArray head = in.device()->peek(3);
    if (head.size() < 3 || !inRange(qint8(head.at(2)), QColor::Invalid, QColor::ExtendedRgb))
        return false;
    return get(in, pen) && inRange(pen.getPenStyle(), HStyle::NoPen, HStyle::DashDotDotLine);
}

struct PenValue {
    HStyle::HPenStyle style;
    double width;
    QColor color;
};

// One cell record as read: where it goes and its fields with stream-local
// pool indices. Made without a workbook, so copying it clones nothing.
struct ParsedCell {
    HCell cell;
    HCellData data {nullptr};
    QByteArray custom;
    bool hasCustom = false;
    bool discard = false; // outside an explicit target end
};

// A record to replay on the workbook, in stream order. Pool records are not
// among them: they are interned before anything else.
struct Op {
    qint16 tag = 0;
    int a = 0, b = 0, c = 0, d = 0;
    int item = -1; // index into the table the tag names
    bool skip = false;
};

// The records of one pool as a stream brings them, in stream order, and
// what they became in the workbook. A stream index given twice names its
// last record.
template<typename T>
class PoolRecords
{
public:
    void add(int index, const T &value)
    {
        m_position.insert(index, m_entries.size());
        m_entries.append(value);
    }
    int size() const { return m_entries.size(); }
    const T &at(int position) const { return m_entries.at(position); }
    // Index 0, the default of every pool, needs no record.
    bool knows(int index) const { return index == 0 || m_position.contains(index); }

    // Interns every record with `intern` (value -> workbook index).
    template<typename Intern>
    void intern(Intern intern)
    {
        m_workbookIndex.resize(m_entries.size());
        for (int i = 0; i < m_entries.size(); ++i)
            m_workbookIndex[i] = intern(m_entries.at(i));
    }
    // The workbook index of a stream index; an index without a record
    // (only 0 passes the checks) stays.
    int remap(int index) const
    {
        const auto it = m_position.constFind(index);
        return it == m_position.constEnd() ? index : m_workbookIndex.at(it.value());
    }

private:
    QVector<T> m_entries;
    QHash<int, int> m_position; // stream index -> position in m_entries
    QVector<int> m_workbookIndex;
};

// A whole stream after its version, read and checked; the workbook changes
// only in apply().
class StreamContent
{
public:
    StreamContent(int bx, int by, int ex, int ey, bool layPages)
        : m_bx(bx)
        , m_by(by)
        , m_ex(ex)
        , m_ey(ey)
        , m_layPages(layPages)
    {
    }

    bool parse(QDataStream &in);
    // A range stream goes into `rangeTarget`, or the current sheet when null.
    bool apply(HSpreadsheet *spreadsheet, bool select, HSheet *rangeTarget);

    int scope() const { return m_scope; }
    const QVector<qint32> &widths() const { return m_widths; }
    const QVector<qint32> &heights() const { return m_heights; }
    bool hasWidths() const { return m_hasWidths; }
    bool hasHeights() const { return m_hasHeights; }
    HCell sourceBegin() const { return HCell(m_x1, m_y1); }
    HCell sourceEnd() const { return HCell(m_x2, m_y2); }

private:
    bool parseRangeHead(QDataStream &in);
    bool parseLineSizes(QDataStream &in, int count, QVector<qint32> &sizes);
    bool parseRecord(QDataStream &in, qint16 tag);
    bool parseCell(QDataStream &in);
    bool parseGroup(QDataStream &in);
    bool closeSheet();
    bool checkCellIndices() const;
    bool hasRoomInPools(HSpreadsheet *spreadsheet) const;

    void internPools(HSpreadsheet *spreadsheet);
    void remapCell(HCellData &data) const;
    void loadCustomData(HSpreadsheet *spreadsheet, HCellData *p, const ParsedCell &cell) const;
    static void freeRecord(HSpreadsheet *spreadsheet, HCellData *p);
    void applyLineAttributes(HSpreadsheet *spreadsheet, HSheet *sheet);

    // Target of a range or sheet stream, as the caller gave it.
    const int m_bx, m_by, m_ex, m_ey;
    // Whether the target's pages are laid out again after the load.
    const bool m_layPages;

    int m_scope = 0;
    int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    bool m_hasWidths = false, m_hasHeights = false;
    QVector<qint32> m_widths, m_heights;
    HCell m_targetBegin, m_targetEnd;

    // Parse state.
    bool m_sheetOpen = false;
    int m_sheetCount = 0;
    int m_keptSheets = 0;
    int m_customSpreadsheetCount = 0;
    qint64 m_lines = 0;
    qint64 m_groupBlocks = 0;
    qint64 m_picturePixels = 0;
    int m_lastCell = -1;
    QSet<int> m_sectionColumnAttrs, m_sectionRowAttrs;
    QVector<int> m_sectionColumnUses, m_sectionRowUses;

    // Content.
    QVector<Op> m_ops;
    std::deque<ParsedCell> m_cells; // grows without copying records
    QStringList m_names;
    QVector<HColumnAttribute> m_columnAttrs;
    QVector<HRowAttribute> m_rowAttrs;
    QList<QByteArray> m_spreadsheetData;
    PoolRecords<HFont> m_fonts;
    PoolRecords<PenValue> m_pens;
    PoolRecords<QByteArray> m_pics; // encoded; empty for no picture
    PoolRecords<QString> m_texts;
    PoolRecords<HBarCodeInfo> m_barCodes;

    // Apply state.
    QHash<int, HColumnAttribute> m_applyColumnAttrs;
    QHash<int, HRowAttribute> m_applyRowAttrs;
    QMap<int, int> m_columnUses, m_rowUses;
};

// ---- Reading and checking ----

bool StreamContent::parse(QDataStream &in)
{
    qint16 scope = 0;
    if (!get(in, scope))
        return false;
    m_scope = scope;
    switch (m_scope) {
    case HSheetFile::SaveContentScope_Spreadsheet:
        break;
    case HSheetFile::SaveContentScope_Sheet:
        m_sheetOpen = true;
        m_lines = 19; // the columns and rows of a new sheet
        break;
    case HSheetFile::SaveContentScope_Cells:
        m_sheetOpen = true;
        if (!parseRangeHead(in))
            return false;
        break;
    default:
        return false;
    }

    while (!in.atEnd()) {
        qint16 tag = 0;
        if (!get(in, tag) || !parseRecord(in, tag))
            return false;
    }

    // A sheet left open would keep its attribute uses unapplied; a workbook
    // stream must bring a sheet and its custom record, whose arrival is also
    // what removes the workbook's earlier sheets.
    if (m_sheetOpen)
        return false;
    if (m_scope == HSheetFile::SaveContentScope_Spreadsheet
        && (m_keptSheets == 0 || m_customSpreadsheetCount == 0))
        return false;
    return checkCellIndices();
}

bool StreamContent::parseRangeHead(QDataStream &in)
{
    qint32 x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!get(in, x1) || !get(in, y1) || !get(in, x2) || !get(in, y2))
        return false;
    if (!inRange(x1, 0, x2) || !inRange(y1, 0, y2) || x2 >= Loader::MaxColumnCount
        || y2 >= Loader::MaxRowCount)
        return false;
    m_x1 = x1, m_y1 = y1, m_x2 = x2, m_y2 = y2;
    const int width = x2 - x1 + 1;
    const int height = y2 - y1 + 1;

    if (!get(in, m_hasWidths) || (m_hasWidths && !parseLineSizes(in, width, m_widths)))
        return false;
    if (!get(in, m_hasHeights) || (m_hasHeights && !parseLineSizes(in, height, m_heights)))
        return false;

    // The target: from (bx, by) over the range's size, or to an explicit end.
    if (m_bx < 0 || m_by < 0)
        return false;
    m_targetBegin = HCell(m_bx, m_by);
    m_targetEnd = m_ex != -1 ? HCell(m_ex, m_ey) : HCell(m_bx + width - 1, m_by + height - 1);
    const qint64 lastColumn = qMax<qint64>(m_targetEnd.x(), qint64(m_bx) + width - 1);
    const qint64 lastRow = qMax<qint64>(m_targetEnd.y(), qint64(m_by) + height - 1);
    return m_targetEnd.x() >= 0 && m_targetEnd.y() >= 0 && lastColumn < Loader::MaxColumnCount
        && lastRow < Loader::MaxRowCount;
}

// A nested block of exactly `count` sizes in pixels.
bool StreamContent::parseLineSizes(QDataStream &in, int count, QVector<qint32> &sizes)
{
    QByteArray block;
    if (!get(in, block) || block.size() != qint64(count) * 4)
        return false;
    QDataStream values(block);
    sizes.resize(count);
    for (qint32 &size : sizes) {
        if (!get(values, size) || !inRange(size, 0, Loader::MaxLineSize))
            return false;
    }
    return true;
}

bool StreamContent::parseRecord(QDataStream &in, qint16 tag)
{
    using F = HSheetFile;
    const bool workbook = m_scope == F::SaveContentScope_Spreadsheet;
    const bool range = m_scope == F::SaveContentScope_Cells;
    // Sheet records belong to an open sheet and never to a range stream.
    const bool sheetRecord = m_sheetOpen && !range;
    Op op;
    op.tag = tag;

    switch (tag) {
    case F::Tag_Font: {
        qint32 index = 0;
        HFont font;
        if (!get(in, index) || !readFont(in, font))
            return false;
        if (!inRange(index, 0, MaxPoolIndex) || !isSaneFont(font))
            return false;
        m_fonts.add(index, font);
        return true;
    }
    case F::Tag_Pen: {
        qint32 index = 0;
        HPen pen;
        if (!get(in, index) || !readPen(in, pen) || !inRange(index, 0, MaxPoolIndex))
            return false;
        m_pens.add(index, PenValue {pen.getPenStyle(), pen.getWidth(), pen.getColor()});
        return true;
    }
    case F::Tag_Picture: {
        qint32 index = 0;
        QByteArray bytes;
        qint64 pixels = 0;
        if (!get(in, index) || !inRange(index, 0, MaxPoolIndex) || !readImage(in, bytes, pixels))
            return false;
        // All pictures of one load together: each is decoded whenever it
        // is drawn.
        m_picturePixels += pixels;
        if (m_picturePixels > Loader::MaxLoadPicturePixels)
            return false;
        m_pics.add(index, bytes);
        return true;
    }
    case F::Tag_Text: {
        qint32 index = 0;
        QString text;
        if (!get(in, index) || !get(in, text) || index < 0)
            return false;
        m_texts.add(index, text);
        return true;
    }
    case F::Tag_BarCode: {
        qint32 index = 0;
        HBarCodeInfo info;
        if (!get(in, index) || !get(in, info) || !inRange(index, 0, MaxPoolIndex))
            return false;
        m_barCodes.add(index, info);
        return true;
    }
    case F::Tag_ColumnAttr: {
        qint32 index = 0;
        HColumnAttribute attr;
        HColumnLibrary::initColumnAttr(attr);
        if (!sheetRecord || !get(in, index) || !get(in, attr))
            return false;
        if (!inRange(index, InitialLineAttrs, Loader::MaxAttrIndex)
            || !inRange(attr.m_width, 0, Loader::MaxLineSize))
            return false;
        op.a = index;
        op.item = m_columnAttrs.size();
        m_columnAttrs.append(attr);
        m_sectionColumnAttrs.insert(index);
        break;
    }
    case F::Tag_RowAttr: {
        qint32 index = 0;
        HRowAttribute attr;
        HRowLibrary::initRowAttr(attr);
        if (!sheetRecord || !get(in, index) || !get(in, attr))
            return false;
        if (!inRange(index, InitialLineAttrs, Loader::MaxAttrIndex)
            || !inRange(attr.m_height, 0, Loader::MaxLineSize)
            || !inRange(attr.m_repeatedRowType, HStyle::RepeatedRowType_None,
                        HStyle::RepeatedRowType_FootRow))
            return false;
        op.a = index;
        op.item = m_rowAttrs.size();
        m_rowAttrs.append(attr);
        m_sectionRowAttrs.insert(index);
        break;
    }
    case F::Tag_CurrentSheet: {
        qint32 index = 0;
        return get(in, index); // the first loaded sheet becomes current instead
    }
    case F::Tag_Sheet: {
        QString name;
        qint16 type = 0;
        if (!get(in, name) || !get(in, type))
            return false;
        if (workbook) {
            if (m_sheetOpen || !inRange(type, HStyle::SheetType_Data, HStyle::SheetType_Form)
                || ++m_sheetCount > Loader::MaxSheets)
                return false;
            m_sheetOpen = true;
            m_lines += 19;
            if (type == HStyle::SheetType_Data || type == HStyle::SheetType_Form)
                ++m_keptSheets;
        } else if (!m_sheetOpen) {
            return false;
        }
        op.a = type;
        op.item = m_names.size();
        m_names << name;
        break;
    }
    case F::Tag_ColumnCount:
    case F::Tag_RowCount: {
        const bool columns = tag == F::Tag_ColumnCount;
        qint32 count = 0;
        if (!sheetRecord || !get(in, count))
            return false;
        if (!inRange(count, 2, columns ? Loader::MaxColumnCount : Loader::MaxRowCount))
            return false;
        m_lines += count;
        if (m_lines > Loader::MaxTotalLines)
            return false;
        op.a = count;
        break;
    }
    case F::Tag_FixedColumns:
    case F::Tag_FixedRows: {
        qint32 count = 0;
        if (!sheetRecord || !get(in, count))
            return false;
        const int cap = tag == F::Tag_FixedColumns ? Loader::MaxColumnCount : Loader::MaxRowCount;
        if (!inRange(count, 1, cap))
            return false;
        op.a = count;
        break;
    }
    case F::Tag_ColumnAttrUse:
    case F::Tag_RowAttrUse: {
        const bool columns = tag == F::Tag_ColumnAttrUse;
        qint32 line = 0, index = 0;
        if (!sheetRecord || !get(in, line) || !get(in, index))
            return false;
        if (!inRange(line, 0, (columns ? Loader::MaxColumnCount : Loader::MaxRowCount) - 1)
            || !inRange(index, 0, Loader::MaxAttrIndex))
            return false;
        (columns ? m_sectionColumnUses : m_sectionRowUses).append(index);
        op.a = line;
        op.b = index;
        break;
    }
    case F::Tag_TopLeftCell: {
        qint32 x = 0, y = 0;
        if (!sheetRecord || !get(in, x) || !get(in, y))
            return false;
        break;
    }
    case F::Tag_Selection: {
        qint32 v[4] = {};
        if (!m_sheetOpen)
            return false;
        for (qint32 &value : v) {
            if (!get(in, value))
                return false;
        }
        if (!inRange(v[0], 0, Loader::MaxColumnCount - 1) || !inRange(v[2], 0, Loader::MaxColumnCount - 1)
            || !inRange(v[1], 0, Loader::MaxRowCount - 1) || !inRange(v[3], 0, Loader::MaxRowCount - 1))
            return false;
        m_targetBegin = HCell(v[0], v[1]);
        m_targetEnd = HCell(v[2], v[3]);
        op.a = v[0], op.b = v[1], op.c = v[2], op.d = v[3];
        break;
    }
    case F::Tag_Cell:
        return parseCell(in);
    case F::Tag_MergedGroup:
        return parseGroup(in);
    case F::Tag_EndOfSheet:
        if (!closeSheet())
            return false;
        break;
    case F::Tag_PageSetup: {
        HPageSetupInfo info;
        return get(in, info);
    }
    case F::Tag_CustomSpreadsheetData: {
        QByteArray bytes;
        if (!workbook || !get(in, bytes))
            return false;
        ++m_customSpreadsheetCount;
        op.item = m_spreadsheetData.size();
        m_spreadsheetData << bytes;
        break;
    }
    case F::Tag_CustomCellData: {
        QByteArray bytes;
        if (!get(in, bytes))
            return false;
        // One block per record: a second one would replace custom data the
        // receiver already attached. One before any record is ignored.
        if (m_lastCell >= 0) {
            ParsedCell &cell = m_cells[size_t(m_lastCell)];
            if (cell.hasCustom)
                return false;
            cell.custom = bytes;
            cell.hasCustom = true;
        }
        return true;
    }
    default:
        // Records carry no length: after an unknown tag nothing can be read.
        return false;
    }
    m_ops.append(op);
    return true;
}

bool StreamContent::parseCell(QDataStream &in)
{
    qint32 x = 0, y = 0;
    quint32 length = 0;
    if (!m_sheetOpen || !get(in, x) || !get(in, y) || !get(in, length))
        return false;
    // The record is nested in a byte array; it is read in place, without a
    // copy and a second stream per cell, and must end exactly where the
    // array's length says.
    ParsedCell cell;
    QIODevice *device = in.device();
    const qint64 start = device->pos();
    if (length > quint32(device->size() - start) || !get(in, cell.data)
        || device->pos() - start != qint64(length))
        return false;

    if (m_scope == HSheetFile::SaveContentScope_Cells) {
        // A range stream holds the cells of its range only.
        if (!isCellInside(HCell(x, y), sourceBegin(), sourceEnd()))
            return false;
        x += m_targetBegin.x() - m_x1;
        y += m_targetBegin.y() - m_y1;
    }
    if (!inRange(x, 0, Loader::MaxColumnCount - 1) || !inRange(y, 0, Loader::MaxRowCount - 1))
        return false;
    cell.cell = HCell(x, y);
    cell.discard = m_scope != HSheetFile::SaveContentScope_Spreadsheet && m_ex != -1
        && !isCellInside(cell.cell, m_targetBegin, HCell(m_ex, m_ey));

    Op op;
    op.tag = HSheetFile::Tag_Cell;
    op.item = int(m_cells.size());
    m_lastCell = op.item;
    m_cells.push_back(cell);
    m_ops.append(op);
    return true;
}

bool StreamContent::parseGroup(QDataStream &in)
{
    qint32 v[4] = {};
    if (!m_sheetOpen)
        return false;
    for (qint32 &value : v) {
        if (!get(in, value))
            return false;
    }
    HCell begin(v[0], v[1]), end(v[2], v[3]);
    if (m_scope == HSheetFile::SaveContentScope_Cells) {
        const int dx = m_targetBegin.x() - m_x1;
        const int dy = m_targetBegin.y() - m_y1;
        if (!inRange(qint64(v[0]) + dx, 0, Loader::MaxColumnCount - 1)
            || !inRange(qint64(v[2]) + dx, 0, Loader::MaxColumnCount - 1)
            || !inRange(qint64(v[1]) + dy, 0, Loader::MaxRowCount - 1)
            || !inRange(qint64(v[3]) + dy, 0, Loader::MaxRowCount - 1))
            return false;
        begin = HCell(v[0] + dx, v[1] + dy);
        end = HCell(v[2] + dx, v[3] + dy);
    }
    if (!inRange(begin.x(), 0, end.x()) || !inRange(begin.y(), 0, end.y())
        || end.x() >= Loader::MaxColumnCount || end.y() >= Loader::MaxRowCount)
        return false;
    // The registry files a group under every 20 x 20 block it touches.
    const int block = HCellGroups::BlockSize;
    m_groupBlocks += qint64(end.x() / block - begin.x() / block + 1)
        * (end.y() / block - begin.y() / block + 1);
    if (m_groupBlocks > Loader::MaxGroupBlocks)
        return false;

    Op op;
    op.tag = HSheetFile::Tag_MergedGroup;
    op.a = begin.x(), op.b = begin.y(), op.c = end.x(), op.d = end.y();
    op.skip = m_scope != HSheetFile::SaveContentScope_Spreadsheet && m_ex != -1
        && !HCellGroups::isContainCells(begin, end, m_targetBegin, HCell(m_ex, m_ey));
    m_ops.append(op);
    return true;
}

// Every attribute a line names must be an initial entry or a record of the
// same sheet.
bool StreamContent::closeSheet()
{
    if (!m_sheetOpen)
        return false;
    for (int index : qAsConst(m_sectionColumnUses)) {
        if (index >= InitialLineAttrs && !m_sectionColumnAttrs.contains(index))
            return false;
    }
    for (int index : qAsConst(m_sectionRowUses)) {
        if (index >= InitialLineAttrs && !m_sectionRowAttrs.contains(index))
            return false;
    }
    m_sectionColumnAttrs.clear();
    m_sectionRowAttrs.clear();
    m_sectionColumnUses.clear();
    m_sectionRowUses.clear();
    m_sheetOpen = false;
    return true;
}

// Each index a cell holds is 0 (the default every pool starts with) or one
// the stream brings a record for.
bool StreamContent::checkCellIndices() const
{
    for (const ParsedCell &cell : m_cells) {
        const HCellData &c = cell.data;
        if (!m_fonts.knows(c.m_font) || !m_pens.knows(c.m_leftPenIndex)
            || !m_pens.knows(c.m_topPenIndex) || !m_pens.knows(c.m_rightPenIndex)
            || !m_pens.knows(c.m_bottomPenIndex) || !m_pics.knows(c.bkPicIndex())
            || !m_texts.knows(c.m_textIndex))
            return false;
        if (c.m_cellType == HStyle::BarCode && !m_barCodes.knows(c.m_property))
            return false;
    }
    return true;
}

// Whether the entries the stream brings fit into the 16-bit pools even if
// none of them is there already. A workbook stream resets every pool but the
// bar codes first.
bool StreamContent::hasRoomInPools(HSpreadsheet *spreadsheet) const
{
    const bool reset = m_scope == HSheetFile::SaveContentScope_Spreadsheet;
    const auto fits = [](int records, int count, int max) { return records <= max - count; };
    return fits(m_fonts.size(), reset ? 1 : spreadsheet->fontLibrary()->count(),
                HFontLibrary::MaxEntries)
        && fits(m_pens.size(), reset ? 1 : spreadsheet->penLibrary()->count(),
                HPenLibrary::MaxEntries)
        && fits(m_pics.size(), reset ? 1 : spreadsheet->picLibrary()->count(),
                HPicLibrary::MaxEntries)
        && fits(m_barCodes.size(), spreadsheet->barCodeLibrary()->count(),
                HBarCodeLibrary::MaxEntries);
}

// ---- Applying ----

// Finds each record's entry in the workbook pool or appends it. Room was
// checked before, so an append that fails (and then gives the default)
// does not happen.
void StreamContent::internPools(HSpreadsheet *spreadsheet)
{
    HFontLibrary *fonts = spreadsheet->fontLibrary();
    m_fonts.intern([fonts](const HFont &font) {
        const int found = fonts->find(font);
        if (found >= 0)
            return found;
        auto *copy = new HFont();
        static_cast<QFont &>(*copy) = static_cast<const QFont &>(font);
        const int index = fonts->appendFont(copy);
        if (index < 0)
            delete copy;
        return qMax(index, 0);
    });
    HPenLibrary *pens = spreadsheet->penLibrary();
    m_pens.intern([pens](const PenValue &p) {
        const int found = pens->find(p.style, p.width, p.color);
        return found >= 0 ? found : qMax(pens->appendPen(p.style, p.width, p.color), 0);
    });
    HPicLibrary *pics = spreadsheet->picLibrary();
    m_pics.intern([pics](const QByteArray &bytes) {
        if (bytes.isEmpty())
            return 0;
        const int found = pics->find(bytes);
        return found >= 0 ? found : qMax(pics->appendPic(bytes), 0);
    });
    HTextsLibrary *texts = spreadsheet->textsLibrary();
    m_texts.intern([texts](const QString &text) { return texts->findText(text, true); });
    HBarCodeLibrary *barCodes = spreadsheet->barCodeLibrary();
    m_barCodes.intern(
        [barCodes](const HBarCodeInfo &info) { return qMax(barCodes->find(info, true), 0); });
}

void StreamContent::remapCell(HCellData &c) const
{
    c.m_font = quint16(m_fonts.remap(c.m_font));
    c.m_leftPenIndex = quint16(m_pens.remap(c.m_leftPenIndex));
    c.m_topPenIndex = quint16(m_pens.remap(c.m_topPenIndex));
    c.m_rightPenIndex = quint16(m_pens.remap(c.m_rightPenIndex));
    c.m_bottomPenIndex = quint16(m_pens.remap(c.m_bottomPenIndex));
    c.setBkPicIndex(quint16(m_pics.remap(c.bkPicIndex())));
    c.m_textIndex = m_texts.remap(c.m_textIndex);
    if (c.m_cellType == HStyle::BarCode)
        c.m_property = quint16(m_barCodes.remap(c.m_property));
}

// The record's custom block goes to the host, which may attach custom data.
void StreamContent::loadCustomData(HSpreadsheet *spreadsheet, HCellData *p,
                                   const ParsedCell &cell) const
{
    if (!cell.hasCustom)
        return;
    qint value = qint(reinterpret_cast<quintptr>(p->customCellData()));
    emit spreadsheet->sig_loadCustomCellData(cell.custom, value);
    if (value != 0)
        p->setCustomCellData(reinterpret_cast<void *>(quintptr(value)));
}

// A record that is not kept: its custom data go back to the host.
void StreamContent::freeRecord(HSpreadsheet *spreadsheet, HCellData *p)
{
    if (p->customCellData())
        spreadsheet->destroyCustomData(p->customCellData());
    p->setCustomCellData(nullptr);
    deleteCellDataObject(p);
}

// Points the used lines of one kind at workbook pool entries: a stream
// attribute from InitialLineAttrs on is found in the pool or appended to it,
// once for all its uses; the initial entries are the pool's own.
template<typename Attr, typename Pool, typename Lines>
void applyLineUses(const QMap<int, int> &uses, QHash<int, Attr> &attrs, Pool *pool,
                   int (Pool::*append)(const Attr &), const Lines *lines)
{
    QHash<int, int> poolIndex; // stream -> workbook
    for (auto it = uses.constBegin(); it != uses.constEnd(); ++it) {
        int index = it.value();
        if (index >= InitialLineAttrs) {
            auto found = poolIndex.constFind(index);
            if (found == poolIndex.constEnd()) {
                const Attr &attr = attrs[index];
                const int wb = pool->find(attr);
                found = poolIndex.insert(index, wb >= 0 ? wb : (pool->*append)(attr));
            }
            index = found.value();
        }
        if (int *handle = lines->at1(it.key()))
            *handle = index;
    }
}

// The attribute uses of the sheet just closed, through the workbook pools.
void StreamContent::applyLineAttributes(HSpreadsheet *spreadsheet, HSheet *sheet)
{
    applyLineUses(m_columnUses, m_applyColumnAttrs, spreadsheet->columnLibrary(),
                  &HColumnLibrary::appendColumn, sheet->columns());
    applyLineUses(m_rowUses, m_applyRowAttrs, spreadsheet->rowLibrary(), &HRowLibrary::appendRow,
                  sheet->rows());
    if (!m_columnUses.isEmpty() || !m_rowUses.isEmpty()) {
        sheet->calcFixColumnsWidth();
        sheet->calcFixRowsHeight();
        if (m_layPages)
            sheet->calcPageInfo(nullptr, nullptr);
    }
    m_columnUses.clear();
    m_rowUses.clear();
    m_applyColumnAttrs.clear();
    m_applyRowAttrs.clear();
}

bool StreamContent::apply(HSpreadsheet *spreadsheet, bool select, HSheet *rangeTarget)
{
    using F = HSheetFile;
    const bool workbook = m_scope == F::SaveContentScope_Spreadsheet;
    const bool range = m_scope == F::SaveContentScope_Cells;

    // Last checks that need the workbook; nothing has changed yet.
    HSheet *target = nullptr;
    if (range && !(target = rangeTarget ? rangeTarget : spreadsheet->getCurrSheet()))
        return false;
    if (!hasRoomInPools(spreadsheet))
        return false;

    // ---- From here on the workbook changes ----
    const int oldSheetCount = spreadsheet->sheetCount();
    if (workbook) {
        spreadsheet->removeAllLib();
        // The page header and footer records index the pools just reset:
        // empty sheets take their place until the stream's own replace them.
        spreadsheet->replacePageSheet(HStyle::SheetType_PageHeader,
                                      spreadsheet->pageHeaderSheet()->sheetName());
        spreadsheet->replacePageSheet(HStyle::SheetType_PageFooter,
                                      spreadsheet->pageFooterSheet()->sheetName());
    }
    internPools(spreadsheet);

    HCell targetBegin(0, 0), targetEnd(0, 0);
    if (m_scope == F::SaveContentScope_Sheet) {
        target = spreadsheet->getSheetByIndex(spreadsheet->insertSheet(-1));
    } else if (range) {
        // Widths and heights of whole columns or rows, growing the sheet to
        // the lines they reach.
        for (int i = 0; i < m_widths.size(); ++i) {
            const int column = m_bx + i;
            if (column >= target->getColumnCount())
                target->setColumnCount_i(column + 1);
            target->setColumnWidth_i(column, m_widths.at(i));
        }
        for (int i = 0; i < m_heights.size(); ++i) {
            const int row = m_by + i;
            if (row >= target->getRowCount())
                target->setRowCount_i(row + 1);
            target->setRowHeight_i(row, m_heights.at(i));
        }
        const int width = m_x2 - m_x1 + 1;
        const int height = m_y2 - m_y1 + 1;
        targetBegin = HCell(m_bx, m_by);
        targetEnd = m_ex != -1 ? HCell(m_ex, m_ey) : HCell(m_bx + width - 1, m_by + height - 1);
        target->removeCellData(targetBegin.x(), targetBegin.y(), targetEnd.x(), targetEnd.y(),
                               true, false);
        if (target->getColumnCount() < targetEnd.x() + 1)
            target->setColumnCount(targetEnd.x() + 1);
        if (target->getRowCount() < targetEnd.y() + 1)
            target->setRowCount(targetEnd.y() + 1);
        if (m_layPages)
            target->calcPageInfo(nullptr, nullptr);
    }

    QMap<HCell, HCellData *> pending;
    bool sheetsRemoved = false;
    for (const Op &op : qAsConst(m_ops)) {
        switch (op.tag) {
        case F::Tag_Sheet:
            if (workbook) {
                target = nullptr;
                // A page header or footer sheet replaces the workbook's own;
                // data and form sheets are appended in stream order, as the
                // template file keeps them.
                if (op.a == HStyle::SheetType_Data || op.a == HStyle::SheetType_Form) {
                    const int index = spreadsheet->appendSheet();
                    spreadsheet->setCurrentSheet(index);
                    target = spreadsheet->getSheetByIndex(index);
                    target->setSheetName(m_names.at(op.item));
                    target->setSheetType(HStyle::HSheetType(op.a));
                } else if (op.a == HStyle::SheetType_PageHeader
                           || op.a == HStyle::SheetType_PageFooter) {
                    target = spreadsheet->replacePageSheet(HStyle::HSheetType(op.a),
                                                           m_names.at(op.item));
                }
            } else if (!range) {
                target->setSheetName(m_names.at(op.item));
            }
            break;
        case F::Tag_ColumnCount:
            if (target)
                target->setColumnCount(op.a);
            break;
        case F::Tag_RowCount:
            if (target)
                target->setRowCount(op.a);
            break;
        case F::Tag_FixedColumns:
            if (target)
                target->setFixedColumnCount(op.a);
            break;
        case F::Tag_FixedRows:
            if (target)
                target->setFixedRowCount(op.a);
            break;
        case F::Tag_TopLeftCell:
            if (target) {
                HCell first(1, 1);
                target->setBeginCell(first);
            }
            break;
        case F::Tag_ColumnAttr:
            m_applyColumnAttrs.insert(op.a, m_columnAttrs.at(op.item));
            break;
        case F::Tag_RowAttr:
            m_applyRowAttrs.insert(op.a, m_rowAttrs.at(op.item));
            break;
        case F::Tag_ColumnAttrUse:
            m_columnUses.insert(op.a, op.b);
            break;
        case F::Tag_RowAttrUse:
            m_rowUses.insert(op.a, op.b);
            break;
        case F::Tag_Selection:
            targetBegin = HCell(op.a, op.b);
            targetEnd = HCell(op.c, op.d);
            break;
        case F::Tag_Cell: {
            if (!target)
                break;
            ParsedCell &cell = m_cells[size_t(op.item)];
            remapCell(cell.data);
            HCellData *p = target->newCellData();
            *p = cell.data;
            // A record is kept alive until its custom block was handed over,
            // then freed with what the host attached when it is not kept.
            loadCustomData(spreadsheet, p, cell);
            if (workbook) {
                if (target->getCellDataPConst(cell.cell.x(), cell.cell.y()))
                    freeRecord(spreadsheet, p);
                else
                    target->addCellDataMap(cell.cell.x(), cell.cell.y(), p);
            } else if (cell.discard) {
                freeRecord(spreadsheet, p);
            } else {
                HCellData *&slot = pending[cell.cell];
                if (slot)
                    freeRecord(spreadsheet, slot);
                slot = p;
            }
            break;
        }
        case F::Tag_MergedGroup: {
            if (!target)
                break;
            const HCell begin(op.a, op.b), end(op.c, op.d);
            if (range) {
                if (target->getColumnCount() < end.x() + 1)
                    target->setColumnCount(end.x() + 1);
                if (target->getRowCount() < end.y() + 1)
                    target->setRowCount(end.y() + 1);
            }
            if (op.skip)
                break;
            // A pending begin record takes the group mark itself, so that
            // storing it later does not meet an empty record made here.
            target->mergeCells(begin, end, false, pending.value(begin, nullptr));
            break;
        }
        case F::Tag_EndOfSheet:
            if (target && !range) {
                applyLineAttributes(spreadsheet, target);
                target->setSelBeginEndCell_i(targetBegin, targetEnd, true);
            }
            m_columnUses.clear();
            m_rowUses.clear();
            m_applyColumnAttrs.clear();
            m_applyRowAttrs.clear();
            if (workbook)
                target = nullptr;
            break;
        case F::Tag_CustomSpreadsheetData:
            // The earlier sheets go once the new ones are in.
            if (!sheetsRemoved) {
                for (int i = 0; i < oldSheetCount; ++i)
                    spreadsheet->removeSheet_i(0);
                sheetsRemoved = true;
            }
            emit spreadsheet->sig_loadCustomSpreadsheetData(m_spreadsheetData.at(op.item));
            break;
        default:
            break;
        }
    }

    if (workbook) {
        spreadsheet->setCurrentSheet(0);
        spreadsheet->resetCurrSheet(); // also when sheet 0 was current already
        return true;
    }
    // Pending records go to their cells, ascending; a cell that has a record
    // already keeps it.
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        HCellData *p = it.value();
        if (target->getCellDataPConst(it.key().x(), it.key().y()))
            freeRecord(spreadsheet, p);
        else
            target->addCellDataMap(it.key().x(), it.key().y(), p);
    }
    if (select)
        target->setSelBeginEndCell_i(targetBegin, targetEnd, true);
    return true;
}

} // namespace

HSheetLoader::HSheetLoader(HSpreadsheet *spreadsheet)
    : HSheetFile(spreadsheet)
{
}

bool HSheetLoader::loadFromFile(const QString &path)
{
    if (!m_spreadsheet)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    QString head;
    bool loaded = false;
    if (get(in, head) && head == HSpreadsheet::className())
        loaded = load(in, 0, 0, -1, -1, true);
    emit m_spreadsheet->sig_loadFromFileFinished();
    return loaded;
}

bool HSheetLoader::loadFromStream(QByteArray &bytes, int bx, int by, int ex, int ey, bool select)
{
    if (!m_spreadsheet)
        return false;
    QDataStream in(bytes);
    const bool loaded = load(in, bx, by, ex, ey, select);
    emit m_spreadsheet->sig_loadFromStreamFinished();
    return loaded;
}

bool HSheetLoader::load(QDataStream &stream, int bx, int by, int ex, int ey, bool select)
{
    qint16 version = 0;
    if (!get(stream, version) || version != StreamVersion)
        return false;
    return loadFor2_1(stream, bx, by, ex, ey, select);
}

bool HSheetLoader::loadFor2_1(QDataStream &stream, int bx, int by, int ex, int ey, bool select)
{
    // Records are checked by looking ahead and going back on the device.
    if (!m_spreadsheet || !stream.device() || stream.device()->isSequential())
        return false;
    StreamContent content(bx, by, ex, ey, m_layPages);
    return content.parse(stream) && content.apply(m_spreadsheet, select, m_rangeTarget);
}

void HSheetLoader::getStreamBeginEndCell(QByteArray &bytes, HSheet *sheet, HCell *begin,
                                         HCell *end)
{
    if (begin)
        *begin = HCell(-1, -1);
    if (end)
        *end = HCell(-1, -1);
    if (!sheet)
        return;

    // Only a stream that would load is measured; its version is not checked.
    const HCell at = sheet->getSelBeginCell();
    QDataStream in(bytes);
    qint16 version = 0;
    StreamContent content(at.x(), at.y(), -1, -1, true);
    if (!get(in, version) || !content.parse(in)
        || content.scope() != SaveContentScope_Cells)
        return;

    if (begin)
        *begin = content.sourceBegin();
    if (end)
        *end = content.sourceEnd();
    // Sizes of lines the sheet has; nothing is appended here.
    for (int i = 0; i < content.widths().size(); ++i) {
        if (at.x() + i < sheet->getColumnCount())
            sheet->setColumnWidth_i(at.x() + i, content.widths().at(i));
    }
    for (int i = 0; i < content.heights().size(); ++i) {
        if (at.y() + i < sheet->getRowCount())
            sheet->setRowHeight_i(at.y() + i, content.heights().at(i));
    }
    if (content.hasWidths() || content.hasHeights())
        sheet->calcPageInfo(nullptr, nullptr);
}
