#include "tabulex/output/HSheetXlsx.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QVector>

#include <rapidjson/document.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/model/HExactNumber.h"
#include "spreadsheet/model/HFileName.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/sheet/HCellBatchPainter.h"
#include "spreadsheet/sheet/HPageFooterSheet.h"
#include "spreadsheet/sheet/HPageHeaderSheet.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tabulex/output/HOutputLog.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/output/HXlsxNumbers.h"
#include "tabulex/report/HTabulex.h"

namespace {

constexpr char ExportSheetNames[] = "ExportSheetNames";
constexpr char EnterMarker[] = "@enter@";
// The most characters a cell, a comment or a rich string holds.
constexpr int MaxCellText = 32767;
// Refused writes logged one by one on a worksheet; the rest are counted.
constexpr int MaxWarnings = 20;

// The first `room` characters of a text, one less where the last would be
// the first half of a surrogate pair.
QString cutToCell(const QString &text, int room)
{
    if (text.size() <= room)
        return text;
    QString cut = text.left(room);
    if (!cut.isEmpty() && cut.at(cut.size() - 1).isHighSurrogate())
        cut.chop(1);
    return cut;
}

// A character XML 1.0 cannot hold: controls other than tab, line feed and
// carriage return, and the two non-characters U+FFFE and U+FFFF.
bool notInXml(ushort u)
{
    return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF;
}

// True when text[i..] reads "_xHHHH_", the workbook's escape of one UTF-16
// unit.
bool escapeAt(const QString &text, int i)
{
    if (i + 7 > text.size() || text.at(i) != QLatin1Char('_') || text.at(i + 1) != QLatin1Char('x')
        || text.at(i + 6) != QLatin1Char('_'))
        return false;
    for (int k = i + 2; k < i + 6; ++k) {
        const ushort u = text.at(k).unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// A text as a workbook keeps it: each character XML cannot hold becomes its
// escape "_xHHHH_", and an escape already in the text has its "_" escaped
// ("_x005F_"), so that readers give back the text as it was. Texts without
// either come back untouched.
QString xmlSafe(const QString &text)
{
    const int n = text.size();
    int i = 0;
    while (i < n && !notInXml(text.at(i).unicode()) && !escapeAt(text, i))
        ++i;
    if (i == n)
        return text;
    static const char hex[] = "0123456789ABCDEF";
    QString out = text.left(i);
    out.reserve(n + 16);
    for (; i < n; ++i) {
        const ushort u = text.at(i).unicode();
        if (notInXml(u)) {
            out += QLatin1String("_x");
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QLatin1Char(hex[(u >> shift) & 0xF]);
            out += QLatin1Char('_');
            continue;
        }
        if (escapeAt(text, i))
            out += QLatin1String("_x005F");
        out += text.at(i);
    }
    return out;
}

// The double a number cell would hold for the exact value, when it holds
// that value: the decimal a reader sees of the double is the value itself,
// or, for a whole double, every digit of its binary value
// ("99999999999999991611392" is the double 1e23 as a whole number prints).
// A decimal with more digits than a double keeps, or past its range, is no
// such number.
bool exactDouble(const HDecimal &value, double &number)
{
    number = value.toDouble();
    HDecimal held;
    if (!HDecimal::ofDouble(number, held))
        return false;
    if (held == value)
        return true;
    if (number != std::floor(number) || value.rounded(0) != value)
        return false;
    char digits[400]; // a double below 2^1024 has at most 309 whole digits
    const int length = std::snprintf(digits, sizeof digits, "%.0f", number);
    HDecimal whole;
    return length > 0 && length < int(sizeof digits)
        && HDecimal::parse(QString::fromLatin1(digits, length), whole) && whole == value;
}

// The double of a plain decimal text ("-1234.5") of at most fifteen
// significant digits, which a double always holds: its shortest text is
// that decimal. The common case, read without exact arithmetic; false for
// any other text, which exactDouble then decides.
bool shortDecimal(const QString &text, double &number)
{
    constexpr int MaxLength = 40;
    const int n = text.size();
    if (n == 0 || n > MaxLength)
        return false;
    char bytes[MaxLength];
    int significant = 0;
    bool point = false;
    bool leading = true;
    for (int i = 0; i < n; ++i) {
        const ushort u = text.at(i).unicode();
        if (u >= '0' && u <= '9') {
            leading = leading && u == '0';
            if (!leading)
                ++significant;
        } else if (u == '.' && !point) {
            point = true;
        } else if (!(u == '-' && i == 0)) {
            return false;
        }
        bytes[i] = char(u);
    }
    if (significant > 15)
        return false;
    const auto [end, error] = std::from_chars(bytes, bytes + n, number);
    if (error != std::errc() || end != bytes + n)
        return false;
    if (number == 0)
        number = 0; // "-0" is zero, as its decimal is
    return true;
}

// The plain digits of a number cell's text, as the file should hold them:
// blanks and a plus sign dropped; an exponent text ("1e+23") as its
// double's shortest text.
QByteArray valueDigits(const QString &text)
{
    QByteArray digits = text.trimmed().toLatin1();
    if (digits.startsWith('+'))
        digits.remove(0, 1);
    if (digits.contains('e') || digits.contains('E')) {
        HDecimal exact;
        if (HDecimal::parse(QString::fromLatin1(digits), exact))
            return HExactNumber::shortestText(exact.toDouble()).toLatin1();
    }
    return digits;
}

// Whether the library's text of the number ("%.16G") is `digits`.
bool writtenAs(double number, const QByteArray &digits)
{
    char written[40];
    std::snprintf(written, sizeof written, "%.16G", number);
    return digits == written;
}

// ---- Format cache keys ----

// The font of one run of a rich text.
struct RunFormatKey
{
    QString family;
    double size;
    bool bold, italic, underline;
    quint32 color;

    bool operator==(const RunFormatKey &o) const
    {
        return family == o.family && size == o.size && bold == o.bold && italic == o.italic
            && underline == o.underline && color == o.color;
    }
};

uint qHash(const RunFormatKey &k, uint seed = 0)
{
    uint h = ::qHash(k.family, seed);
    h = h * 31 + ::qHash(k.size, seed);
    h = h * 31 + (uint(k.bold) | uint(k.italic) << 1 | uint(k.underline) << 2);
    return h * 31 + k.color;
}

// Everything of a cell that goes into its format. Fonts and pens are pool
// indices of the cell's workbook, which stands in the key too: equal indices
// of one workbook are equal fonts and pens.
struct CellFormatKey
{
    const HSpreadsheet *book;
    quint32 align;
    quint32 background;
    quint32 fontColor;
    quint16 pens[4];
    quint16 font;
    // The number format text as an index into the writer's table of
    // distinct texts: equal indices are equal texts.
    int numFormat;
    // The font of a rich text of one run, which replaces the cell's font.
    bool hasRunFont = false;
    RunFormatKey runFont {};

    bool operator==(const CellFormatKey &o) const
    {
        return book == o.book && align == o.align && background == o.background
            && fontColor == o.fontColor && std::equal(pens, pens + 4, o.pens) && font == o.font
            && numFormat == o.numFormat && hasRunFont == o.hasRunFont
            && (!hasRunFont || runFont == o.runFont);
    }
};

uint qHash(const CellFormatKey &k, uint seed = 0)
{
    uint h = ::qHash(quintptr(k.book), seed);
    h = h * 31 + k.align;
    h = h * 31 + k.background;
    h = h * 31 + k.fontColor;
    for (quint16 p : k.pens)
        h = h * 31 + p;
    h = h * 31 + k.font;
    if (k.hasRunFont)
        h = h * 31 + qHash(k.runFont, seed);
    return h * 31 + uint(k.numFormat);
}

// libxlsxwriter takes 0x000000 as "no colour": true black has its own value.
lxw_color_t xlsxColor(quint32 argb)
{
    const quint32 rgb = argb & LXW_COLOR_MASK;
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb);
}

// Border style of a pen by the table of wide and other pens.
uint8_t borderStyle(const HPen &pen)
{
    const bool wide = pen.getWidth() > 0.6 * g_logicalDpiX / 72;
    switch (pen.getPenStyle()) {
    case HStyle::SolidLine:
        return wide ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN;
    case HStyle::DashLine:
        return wide ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_DASHED;
    case HStyle::DotLine:
        return LXW_BORDER_DOTTED;
    case HStyle::DashDotLine:
        return wide ? LXW_BORDER_MEDIUM_DASH_DOT : LXW_BORDER_DASH_DOT;
    case HStyle::DashDotDotLine:
        return wide ? LXW_BORDER_MEDIUM_DASH_DOT_DOT : LXW_BORDER_DASH_DOT_DOT;
    default:
        return LXW_BORDER_NONE;
    }
}

// Names in the report's selection; empty selects every sheet. A text that
// is not an object with an array "ExportSheetNames" selects every sheet,
// and entries that are not strings are passed over.
QStringList selectedNames(HTabulex *report)
{
    QStringList names;
    if (!report)
        return names;
    const QByteArray text = report->getSelExportSheets().toUtf8();
    rapidjson::Document doc;
    if (!HJson::parse(doc, text) || !doc.IsObject())
        return names;
    const auto it = doc.FindMember(ExportSheetNames);
    if (it == doc.MemberEnd() || !it->value.IsArray())
        return names;
    for (const auto &v : it->value.GetArray()) {
        if (v.IsString())
            names.append(QString::fromUtf8(v.GetString(), int(v.GetStringLength())));
    }
    return names;
}

QList<HSheet *> selectedSheets(HTabulex *report, const QList<HSheet *> &sheets)
{
    const QStringList names = selectedNames(report);
    QList<HSheet *> result;
    for (HSheet *sheet : sheets) {
        if (sheet && (names.isEmpty() || names.contains(sheet->sheetName())))
            result.append(sheet);
    }
    return result;
}

// One header or footer part with the page tags as XLSX codes and the rest
// worked out by the header sheet.
QString headerPart(HPageHeaderSheet *band, int column)
{
    static const struct {
        const char *tag;
        const char *code;
    } tags[] = {
        { "PageNumberTag", "&P" },
        { "PageCountTag", "&N" },
        { "DateTag", "&D" },
        { "TimeTag", "&T" },
    };
    QString text = band->getCellText(column, 1);
    for (const auto &t : tags)
        text.replace(QLatin1Char('[') + QObject::tr(t.tag) + QLatin1Char(']'),
            QLatin1String(t.code));
    return band->calcPageheader(text);
}

QByteArray headerText(HPageHeaderSheet *band, HSheet *sheet)
{
    band->setCurrSheet(sheet);
    return xmlSafe(QLatin1String("&L") + headerPart(band, 1) + QLatin1String("&C")
               + headerPart(band, 2) + QLatin1String("&R") + headerPart(band, 3))
        .toUtf8();
}

lxw_workbook *newWorkbook(const QString &filePath)
{
    lxw_workbook_options options {};
    // Rows are written in ascending order, each freed when the next starts.
    options.constant_memory = LXW_TRUE;
    return workbook_new_opt(filePath.toUtf8().constData(), &options);
}

} // namespace

// ---- Per-workbook state ----

// The formats of the workbook being written, and the row stream of its
// current worksheet.
//
// Constant-memory mode keeps one worksheet row open: writing to a later row
// (or setting its height) flushes it, and writes to an earlier row are
// dropped. libxlsxwriter's merge writes blank cells over its whole area and
// so cannot be made when its first row is written. A merge over several rows
// is therefore held open: its first row gets the blanks right away, each
// following row gets them as the stream reaches it, and the merge itself is
// registered on its last row, where libxlsxwriter's own writes to the rows
// already passed fall away harmlessly and the last row's blanks land.
struct HSheetXlsx::Private
{
    struct OpenMerge
    {
        int firstRow, firstCol, lastRow, lastCol;
        lxw_format *format;
    };

    lxw_workbook *workbook = nullptr;
    QHash<CellFormatKey, lxw_format *> cellFormats;
    // Number format texts, each once, and the index of the text of every
    // (cell type, data type, property, zero as blank) met so far; they do
    // not depend on the workbook.
    std::vector<QByteArray> numFormatTexts;
    QHash<QByteArray, int> numFormatIndex;
    QHash<quint64, int> numFormatOfCell;
    QHash<RunFormatKey, lxw_format *> runFormats;

    lxw_worksheet *worksheet = nullptr;
    // The sheet and cell being written, named by warnings.
    const HSheet *sheet = nullptr;
    int x = 0, y = 0;
    int warnings = 0;             // on the current worksheet
    // The first cell of the workbook past a worksheet's last row or column
    // ("sheet!cell"); empty while every cell fits.
    QString firstLost;
    // Number cells whose digits the library cuts, put right once the file
    // is closed.
    HXlsxNumbers exactNumbers;
    int nextRow = 0;              // first worksheet row not yet started
    QVector<double> rowHeights;   // by worksheet row; rows beyond keep the default
    double defaultRowHeight = -1.0; // the worksheet's default row; -1 for none
    std::vector<OpenMerge> merges;

    void useWorkbook(lxw_workbook *book)
    {
        if (book == workbook)
            return;
        workbook = book;
        cellFormats.clear();
        runFormats.clear();
        worksheet = nullptr;
    }

    void startWorksheet(lxw_worksheet *sheet, QVector<double> heights)
    {
        worksheet = sheet;
        warnings = 0;
        nextRow = 0;
        rowHeights = std::move(heights);
        merges.clear();
        // The most common height becomes the worksheet's default row, so
        // only rows of other heights carry a row record of their own: a
        // generated sheet is mostly rows of one height.
        QHash<double, int> counts;
        defaultRowHeight = -1.0;
        int best = 0;
        for (double h : qAsConst(rowHeights)) {
            const int n = ++counts[h];
            if (h > 0.0 && n > best) {
                best = n;
                defaultRowHeight = h;
            }
        }
        if (defaultRowHeight > 0.0)
            worksheet_set_default_row(worksheet, defaultRowHeight, LXW_FALSE);
    }

    // Starts every row up to `row`: its height, the blanks of the merged
    // areas crossing it and the merges that end on it.
    void advanceTo(int row)
    {
        for (; nextRow <= row; ++nextRow) {
            const int r = nextRow;
            // A row of the default height needs no record, unless a merge
            // ends on it: the row must be the writer's current one before
            // the merge is registered, so that the merge's own writes into
            // its first row land on a row already written out.
            const bool mergeEnds = std::any_of(merges.cbegin(), merges.cend(),
                [r](const OpenMerge &m) { return m.lastRow == r; });
            if (r < rowHeights.size() && (rowHeights.at(r) != defaultRowHeight || mergeEnds))
                worksheet_set_row(worksheet, lxw_row_t(r), rowHeights.at(r), nullptr);
            for (auto it = merges.begin(); it != merges.end();) {
                if (r < it->firstRow || r > it->lastRow) {
                    ++it;
                    continue;
                }
                if (r < it->lastRow) {
                    for (int c = it->firstCol; c <= it->lastCol; ++c)
                        worksheet_write_blank(worksheet, lxw_row_t(r), lxw_col_t(c), it->format);
                    ++it;
                    continue;
                }
                worksheet_merge_range(worksheet, lxw_row_t(it->firstRow),
                    lxw_col_t(it->firstCol), lxw_row_t(it->lastRow), lxw_col_t(it->lastCol), "",
                    it->format);
                it = merges.erase(it);
            }
        }
    }

    // The rows left to the end of the sheet and of every open merge.
    void finishWorksheet(int lastRow)
    {
        for (const OpenMerge &m : merges)
            lastRow = std::max(lastRow, m.lastRow);
        advanceTo(lastRow);
        if (warnings > MaxWarnings)
            qCWarning(lcOutput).noquote() << warnings - MaxWarnings
                                          << "more refused writes on this worksheet of sheet"
                                          << sheetName();
        worksheet = nullptr;
    }

    QString sheetName() const
    {
        return QLatin1Char('"') + (sheet ? sheet->sheetName() : QString()) + QLatin1Char('"');
    }

    // Logs what happened to the cell being written, naming its sheet and
    // cell; past MaxWarnings on one worksheet only counts it.
    void warn(const QString &what)
    {
        if (++warnings > MaxWarnings)
            return;
        qCWarning(lcOutput).noquote() << "sheet" << sheetName() << "cell"
                                      << HSheet::HCellToCellIndex(HCell(x, y)) << what;
    }

    // Logs a write the library refused; nothing for one it took.
    void check(lxw_error error, const char *what)
    {
        if (error != LXW_NO_ERROR)
            warn(QStringLiteral("%1 was not written: %2")
                     .arg(QLatin1String(what), QString::fromUtf8(lxw_strerror(error))));
    }

    // A text as a cell or comment takes it: cut to the most characters
    // one holds, never inside a surrogate pair, with a warning when cut,
    // and every character XML cannot hold in the workbook's escape form.
    QByteArray fitted(const QString &text, const char *what)
    {
        const QString cut = cutToCell(text, MaxCellText);
        if (cut.size() < text.size())
            warnCut(what, text.size(), cut.size());
        return xmlSafe(cut).toUtf8();
    }

    void warnCut(const char *what, int length, int kept)
    {
        warn(QStringLiteral("%1 of %2 characters is cut to its first %3, as a cell holds %4 "
                            "at the most")
                 .arg(QLatin1String(what))
                 .arg(length)
                 .arg(kept)
                 .arg(MaxCellText));
    }

    // Merges (row, col)..(lastRow, lastCol); the caller writes the value of
    // (row, col) after it.
    void merge(int row, int col, int lastRow, int lastCol, lxw_format *format)
    {
        if (lastRow == row) {
            worksheet_merge_range(worksheet, lxw_row_t(row), lxw_col_t(col), lxw_row_t(lastRow),
                lxw_col_t(lastCol), "", format);
            return;
        }
        for (int c = col + 1; c <= lastCol; ++c)
            worksheet_write_blank(worksheet, lxw_row_t(row), lxw_col_t(c), format);
        merges.push_back({ row, col, lastRow, lastCol, format });
    }

    // The index in numFormatTexts of the cell's number format text.
    int numFormat(int cellType, int dataType, int property, bool zeroAsBlank)
    {
        const quint64 key = quint64(quint32(cellType)) << 32 | quint64(quint16(dataType)) << 17
            | quint64(quint16(property)) << 1 | quint64(zeroAsBlank);
        const auto known = numFormatOfCell.constFind(key);
        if (known != numFormatOfCell.cend())
            return known.value();
        const QByteArray text
            = HSheetXlsx::numberFormat(cellType, dataType, property, zeroAsBlank).toUtf8();
        auto index = numFormatIndex.find(text);
        if (index == numFormatIndex.end()) {
            index = numFormatIndex.insert(text, int(numFormatTexts.size()));
            numFormatTexts.push_back(text);
        }
        numFormatOfCell.insert(key, index.value());
        return index.value();
    }

    lxw_format *runFormat(const RunFormatKey &key);
    // The cell's format, made on first use.
    lxw_format *cellFormat(const CellFormatKey &key, const HCellData &cell);
    // A rich text (HTML) as fragments of their own fonts over `key`'s format.
    void writeRichText(lxw_worksheet *ws, int row, int col, const QString &html,
                       CellFormatKey key, const HCellData &cell);
};

// The font of a run as the rich-text writer sees it: bold only when the
// weight is set and bold.
static RunFormatKey runFontKey(const QTextCharFormat &f)
{
    const QFont font = f.font();
    return { font.family(), font.pointSizeF(),
        f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() == QFont::Bold, f.fontItalic(),
        f.underlineStyle() == QTextCharFormat::SingleUnderline,
        quint32(f.foreground().color().rgb()) };
}

static void setRunFont(lxw_format *format, const RunFormatKey &run)
{
    format_set_font_name(format, HFont::writtenFamily(run.family).toUtf8().constData());
    if (run.size > 0)
        format_set_font_size(format, run.size);
    if (run.bold)
        format_set_bold(format);
    if (run.italic)
        format_set_italic(format);
    if (run.underline)
        format_set_underline(format, LXW_UNDERLINE_SINGLE);
    format_set_font_color(format, xlsxColor(run.color));
}

lxw_format *HSheetXlsx::Private::runFormat(const RunFormatKey &key)
{
    lxw_format *&format = runFormats[key];
    if (!format) {
        format = workbook_add_format(workbook);
        setRunFont(format, key);
    }
    return format;
}

lxw_format *HSheetXlsx::Private::cellFormat(const CellFormatKey &key, const HCellData &cell)
{
    lxw_format *&cached = cellFormats[key];
    if (cached)
        return cached;
    const int align = int(key.align);
    lxw_format *format = workbook_add_format(workbook);
    format_set_text_wrap(format);
    if (align & HStyle::AlignFlagHCenter)
        format_set_align(format, LXW_ALIGN_CENTER);
    else if (align & HStyle::AlignFlagLeft)
        format_set_align(format, LXW_ALIGN_LEFT);
    else if (align & HStyle::AlignFlagRight)
        format_set_align(format, LXW_ALIGN_RIGHT);
    if (align & HStyle::AlignFlagVCenter)
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    else if (align & HStyle::AlignFlagTop)
        format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
    else if (align & HStyle::AlignFlagBottom)
        format_set_align(format, LXW_ALIGN_VERTICAL_BOTTOM);
    if (cell.m_bkColor != 0xFFFFFFFF) {
        format_set_bg_color(format, xlsxColor(cell.m_bkColor));
        format_set_pattern(format, LXW_PATTERN_SOLID);
    }
    using Setter = void (*)(lxw_format *, uint8_t);
    using ColorSetter = void (*)(lxw_format *, lxw_color_t);
    const struct {
        quint16 index;
        HPen *(HCellData::*pen)() const;
        Setter style;
        ColorSetter color;
    } sides[] = {
        { cell.m_leftPenIndex, &HCellData::getLeftPen, format_set_left, format_set_left_color },
        { cell.m_topPenIndex, &HCellData::getTopPen, format_set_top, format_set_top_color },
        { cell.m_rightPenIndex, &HCellData::getRightPen, format_set_right,
            format_set_right_color },
        { cell.m_bottomPenIndex, &HCellData::getBottomPen, format_set_bottom,
            format_set_bottom_color },
    };
    for (const auto &side : sides) {
        const HPen *pen = side.index ? (cell.*side.pen)() : nullptr;
        if (!pen)
            continue;
        side.style(format, borderStyle(*pen));
        side.color(format, xlsxColor(pen->getColor().rgba()));
    }
    if (key.hasRunFont) {
        setRunFont(format, key.runFont);
    } else {
        if (const HFont *font = cell.getFont()) {
            format_set_font_name(format, HFont::writtenFamily(font->family()).toUtf8().constData());
            if (font->pointSizeF() > 0)
                format_set_font_size(format, font->pointSizeF());
            if (font->weight() > 57)
                format_set_bold(format);
            if (font->style() != QFont::StyleNormal)
                format_set_italic(format);
            if (font->underline())
                format_set_underline(format, LXW_UNDERLINE_SINGLE);
        }
        format_set_font_color(format, xlsxColor(cell.m_fontColor));
    }
    format_set_num_format(format, numFormatTexts[size_t(key.numFormat)].constData());
    cached = format;
    return format;
}

// ---- Construction and conversions ----

HSheetXlsx::HSheetXlsx(HTabulex *report)
    : d(new Private)
    , m_report(report)
{
}

HSheetXlsx::~HSheetXlsx() = default;

int HSheetXlsx::paperCode(int paperType)
{
    static const QHash<int, int> codes {
        { 1, 13 }, { 2, 1 }, { 3, 5 }, { 4, 7 }, { 8, 8 }, { 9, 11 }, { 19, 12 }, { 24, 28 },
        { 25, 20 }, { 26, 27 }, { 27, 14 }, { 28, 4 }, { 29, 3 }, { 35, 10 }, { 55, 2 },
        { 72, 18 }, { 73, 15 }, { 74, 6 }, { 82, 39 }, { 83, 40 }, { 84, 41 }, { 85, 33 },
        { 86, 34 }, { 87, 35 }, { 91, 29 }, { 92, 30 }, { 93, 31 }, { 94, 32 }, { 96, 19 },
        { 97, 21 }, { 98, 22 }, { 99, 23 }, { 100, 37 },
    };
    return codes.value(paperType, 9);
}

double HSheetXlsx::columnWidth(const HColumnAttribute &column)
{
    return column.m_isVisible ? std::max(0.0, (column.m_width - 1) * 0.125) : 0.0;
}

double HSheetXlsx::rowHeight(const HRowAttribute &row)
{
    return row.m_isVisible ? row.m_height / g_logicalDpiY * 72 : 0.0;
}

QString HSheetXlsx::numberFormat(int cellType, int dataType, int property, bool zeroAsBlank)
{
    // Each entry shows the text the grid shows for the same property
    // (HSheet_format.cpp), zero included.
    static const char *const numbers[] = { "#0", "#0.0#", "#0.00", "#,##0", "#,##0.00",
        "#0.000", "#,##0.000", "#,##0.0##", "#,##0.0#", "#0.0##", "#0.00#", "#,##0.00#",
        "#0.0000", "#,##0.0000", "#0.00##", "#,##0.00##" };
    // Formats without a negative form show the minus sign after the
    // currency sign, as the grid does; 10 and 11 are written as text.
    static const char *const currencies[] = { "¥#0", "¥#0.00", "¥#,##0", "¥#,##0.0",
        "¥#,##0.00", "¥#0;¥-#0", "¥#,##0.00;¥-#,##0.00", "¥#,##0.00;(¥#,##0.00)",
        "$#,##0;($#,##0)", "$#,##0.00;($#,##0.00)" };
    static const char *const dates[] = { "yyyy-MM-dd", "yyyy/MM/dd", "yyyy-M-d", "yyyy/M/d",
        "yyyy-MM", "yyyy/MM", "MM/dd/yyyy", "dddd, MMMM dd, yyyy", "MMMM d, yyyy", "MM/d/yy",
        "MM.dd.yyyy" };
    static const char *const dateTimes[] = { "yyyy-MM-dd HH:mm:ss", "yyyy/MM/dd hh:mm:ss",
        "yyyy-M-d h:mm", "yyyy-M-d H:mm", "HH:mm:ss", "hh:mm:ss", "MM/dd/yyyy hh:mm:ss",
        "MM/dd/yyyy HH:mm:ss", "h:mm", "H:mm", "h:mm:ss", "H:mm:ss", "hh:mm", "HH:mm" };
    const auto pick = [property](const char *const *table, int size, int fallback) {
        return QString::fromUtf8(table[property >= 0 && property < size ? property : fallback]);
    };
    // More decimals than a format code shows; the grid's percent has no
    // upper bound.
    constexpr int MaxPercentDecimals = 30;

    QString entry;
    bool typed = true;
    switch (cellType) {
    case HStyle::Number: {
        entry = pick(numbers, int(std::size(numbers)), 2);
        break;
    }
    case HStyle::Percent: {
        const int decimals = property >= 0 ? std::min(property, MaxPercentDecimals) : 2;
        entry = QStringLiteral("#0");
        if (decimals > 0)
            entry += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
        entry += QLatin1Char('%');
        break;
    }
    case HStyle::CurrencyType:
        entry = pick(currencies, 10, 1);
        break;
    default: {
        // Date and time cells take the grid's table of their cell type, so
        // a date-time shown as a date shows as one here too; other cells
        // the table of their data type.
        const bool isDate = dataType == QVariant::Date;
        if (!isDate && dataType != QVariant::DateTime)
            typed = false;
        else if (cellType == HStyle::DateType || (cellType != HStyle::TimeType && isDate))
            entry = pick(dates, 11, 0);
        else
            entry = pick(dateTimes, 14, 0);
    }
    }
    QString format = zeroAsBlank ? QStringLiteral("[red][=0]\"\"") : QString();
    if (typed) {
        if (!format.isEmpty())
            format += QLatin1Char(';');
        format += entry;
    }
    return format;
}

QString HSheetXlsx::worksheetName(const QString &base, const QString &suffix, QStringList &used)
{
    constexpr int MaxLength = LXW_SHEETNAME_MAX;
    QString clean = base;
    for (QChar &c : clean) {
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    // Cut to `room` UTF-16 units without splitting a surrogate pair.
    const auto cut = [](QString text, int room) {
        if (text.size() > room) {
            text.truncate(std::max(room, 0));
            if (!text.isEmpty() && text.at(text.size() - 1).isHighSurrogate())
                text.chop(1);
        }
        return text;
    };
    const auto trimQuotes = [](QString text) {
        while (text.startsWith(QLatin1Char('\'')))
            text.remove(0, 1);
        while (text.endsWith(QLatin1Char('\'')))
            text.chop(1);
        return text;
    };
    const auto taken = [&used](const QString &name) {
        return std::any_of(used.cbegin(), used.cend(), [&name](const QString &u) {
            return u.compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    QString stem = trimQuotes(cut(clean, MaxLength - suffix.size()));
    if (stem.isEmpty() && suffix.isEmpty())
        stem = QStringLiteral("Sheet");
    QString name = trimQuotes(stem + suffix);
    for (int n = 2; name.isEmpty() || taken(name); ++n) {
        const QString tail = suffix + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
        name = trimQuotes(cut(stem, MaxLength - tail.size())) + tail;
    }
    used.append(name);
    return name;
}

// ---- Workbook writers ----

namespace {

// Paper, orientation, margins, panes, print titles and centring; the
// header and footer are the caller's. `bottomLess` is taken off the bottom
// margin (millimetres).
void setPageLayout(lxw_worksheet *ws, const HSheet *sheet, int bottomLess)
{
    const HPageSetupInfo &page = sheet->pageSetupInfo();
    worksheet_set_paper(ws, uint8_t(HSheetXlsx::paperCode(page.m_paperType)));
    if (page.m_orientation == 1)
        worksheet_set_landscape(ws);
    worksheet_set_margins(ws, page.m_leftMargin / 25.4, page.m_rightMargin / 25.4,
        page.m_topMargin / 25.4, std::max(0, page.m_bottomMargin - bottomLess) / 25.4);
    const int fixedColumns = sheet->designFixedColumnCount();
    const int fixedRows = sheet->designFixedRowCount();
    if (fixedColumns > 1 || fixedRows > 1) {
        // A count of 0 (a sheet that was not expanded) freezes nothing on
        // its axis rather than wrapping to the last row or column.
        worksheet_freeze_panes(ws, lxw_row_t(std::max(fixedRows - 1, 0)),
            lxw_col_t(std::max(fixedColumns - 1, 0)));
        if (fixedColumns > 1)
            worksheet_repeat_columns(ws, 0, lxw_col_t(fixedColumns - 2));
        if (fixedRows > 1)
            worksheet_repeat_rows(ws, 0, lxw_row_t(fixedRows - 2));
    }
    if (page.m_isCenterH)
        worksheet_center_horizontally(ws);
    if (page.m_isCenterV)
        worksheet_center_vertically(ws);
}

void setHeaderFooter(lxw_worksheet *ws, HSheet *sheet)
{
    HSpreadsheet *book = sheet->spreadsheet();
    lxw_header_footer_options options {};
    options.margin = 0.3;
    if (book && book->pageHeaderSheet())
        worksheet_set_header_opt(
            ws, headerText(book->pageHeaderSheet(), sheet).constData(), &options);
    if (book && book->pageFooterSheet())
        worksheet_set_footer_opt(
            ws, headerText(book->pageFooterSheet(), sheet).constData(), &options);
}

// "yyyy-MM-dd", or with withTime "yyyy-MM-dd hh:mm:ss", into dt; false for
// any other text or an invalid date or time. Read by hand: going through
// QDateTime converts to local time, which costs a time-zone look-up per cell.
bool parseDateTime(const QString &text, bool withTime, lxw_datetime &dt)
{
    const int length = withTime ? 19 : 10;
    if (text.size() != length)
        return false;
    auto number = [&text](int at, int digits, int &out) {
        out = 0;
        for (int i = at; i < at + digits; ++i) {
            const ushort u = text.at(i).unicode();
            if (u < '0' || u > '9')
                return false;
            out = out * 10 + (u - '0');
        }
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    if (!number(0, 4, y) || text.at(4) != QLatin1Char('-') || !number(5, 2, mo)
        || text.at(7) != QLatin1Char('-') || !number(8, 2, d) || !QDate::isValid(y, mo, d))
        return false;
    if (withTime
        && (text.at(10) != QLatin1Char(' ') || !number(11, 2, h) || text.at(13) != QLatin1Char(':')
            || !number(14, 2, mi) || text.at(16) != QLatin1Char(':') || !number(17, 2, sec)
            || !QTime::isValid(h, mi, sec)))
        return false;
    dt = lxw_datetime { y, mo, d, h, mi, double(sec) };
    return true;
}

// Whether the workbook's date system holds the date as a serial that every
// reader shows as that date. The 1900 system's serials before 1 March 1900
// count a 29 February 1900 that never was, so spreadsheet programs read
// them a day apart, and none shows a date before 1900.
bool hasSerial(const lxw_datetime &dt)
{
    return dt.year > 1900 || (dt.year == 1900 && dt.month >= 3);
}

// Heights of the sheet rows first..last as worksheet rows 0...
QVector<double> rowHeights(const HSheet *sheet, int first, int last)
{
    QVector<double> heights;
    heights.reserve(std::max(0, last - first + 1));
    for (int r = first; r <= last; ++r) {
        const HRowAttribute *attr = sheet->rows()->at(r);
        heights.append(attr ? HSheetXlsx::rowHeight(*attr) : 0.0);
    }
    return heights;
}

void setColumnWidths(lxw_worksheet *ws, const HSheet *sheet, int first, int last)
{
    for (int c = first; c <= last; ++c) {
        const HColumnAttribute *attr = sheet->columns()->at(c);
        const double width = attr ? HSheetXlsx::columnWidth(*attr) : 0.0;
        worksheet_set_column_opt(
            ws, lxw_col_t(c - first), lxw_col_t(c - first), width, nullptr, nullptr);
    }
}

// Rows that begin a printed page, as worksheet break rows (the break falls
// above them). The XLSX format keeps at most 1023.
std::vector<lxw_row_t> pageBreaks(const HSheet *sheet)
{
    std::vector<lxw_row_t> breaks;
    const HSheetRows *rows = sheet->rows();
    for (int r = 2; r < rows->size() && breaks.size() < 1023; ++r) {
        const HRowAttribute *attr = rows->at(r);
        if (attr && attr->m_isPageLine)
            breaks.push_back(lxw_row_t(r - 1));
    }
    breaks.push_back(0);
    return breaks;
}

// The actual values of a generated sheet read in the order the writers
// visit its cells, rows first and columns within a row: the value of each
// cell is one step on from the last one's instead of a search of the whole
// map. Any other sheet has none.
class ActualValueCursor
{
public:
    explicit ActualValueCursor(const HSheet *sheet)
    {
        if (const auto *generated = qobject_cast<const HReportSheet *>(sheet)) {
            m_values = &generated->actualValues;
            m_it = m_values->cbegin();
        }
    }
    // Starts again at `from`, for cells that come before the last one asked.
    void seek(const HCell &from)
    {
        if (m_values)
            m_it = m_values->lowerBound(from);
    }
    // The value of `cell`, null for none; `cell` comes after the cell of the
    // previous call (or the last seek).
    const QString *find(const HCell &cell)
    {
        if (!m_values)
            return nullptr;
        while (m_it != m_values->cend() && m_it.key() < cell)
            ++m_it;
        return m_it != m_values->cend() && m_it.key() == cell ? &m_it.value() : nullptr;
    }

private:
    const HCellMap<QString> *m_values = nullptr;
    HCellMap<QString>::const_iterator m_it;
};

int closeWorkbook(lxw_workbook *workbook)
{
    return workbook_close(workbook) == LXW_NO_ERROR ? 0 : int(HErrorIds::WriteXlsx);
}

} // namespace

int HSheetXlsx::saveToXlsxFile(QList<HSheet *> &sheets, const QString &filePath)
{
    lxw_workbook *workbook = newWorkbook(filePath);
    if (!workbook)
        return HErrorIds::WriteXlsx;
    d->firstLost.clear();
    d->exactNumbers.clear();
    d->useWorkbook(workbook);
    m_askReportDirectly = m_report && m_report->answersCellPicturesAlone();
    const QString pictureDirectory = QFileInfo(filePath).path();
    QStringList names;
    for (HSheet *sheet : selectedSheets(m_report, sheets)) {
        const QString name = worksheetName(sheet->sheetName(), QString(), names);
        lxw_worksheet *ws = workbook_add_worksheet(workbook, name.toUtf8().constData());
        if (!ws)
            continue;
        setPageLayout(ws, sheet, 0);
        setHeaderFooter(ws, sheet);
        const int lastColumn = sheet->getColumnCount() - 1;
        const int lastRow = sheet->getRowCount() - 1;
        setColumnWidths(ws, sheet, 1, lastColumn);
        std::vector<lxw_row_t> breaks = pageBreaks(sheet);
        if (breaks.size() > 1)
            worksheet_set_h_pagebreaks(ws, breaks.data());

        d->startWorksheet(ws, rowHeights(sheet, 1, lastRow));
        // A report column repeats its dates: each is parsed once.
        const HShownTextScope shownTexts(*sheet);
        const bool printHidden = sheet->pageSetupInfo().m_isPrintHidedData;
        const HCellDataMap &map = sheet->cellDataMap();
        ActualValueCursor actual(sheet);
        for (auto rowIt = map.cbegin(); rowIt != map.cend(); ++rowIt) {
            const int y = rowIt.key();
            if (y < 1 || !rowIt.value())
                continue;
            for (auto it = rowIt.value()->cbegin(); it != rowIt.value()->cend(); ++it) {
                const HCellData *cell = it.value();
                if (it.key() < 1 || !cell || (cell->isHidedData() && !printHidden))
                    continue;
                writeCell(workbook, ws, sheet, *cell, it.key(), y, it.key() - 1, y - 1,
                    pictureDirectory, actual.find(HCell(it.key(), y)));
            }
        }
        d->finishWorksheet(lastRow - 1);
    }
    d->useWorkbook(nullptr);
    m_askReportDirectly = false;
    return closedResult(workbook, filePath);
}

int HSheetXlsx::saveToXlsxFileByPageSheet(QList<HSheet *> &sheets, const QString &filePath)
{
    lxw_workbook *workbook = newWorkbook(filePath);
    if (!workbook)
        return HErrorIds::WriteXlsx;
    d->firstLost.clear();
    d->exactNumbers.clear();
    d->useWorkbook(workbook);
    m_askReportDirectly = m_report && m_report->answersCellPicturesAlone();
    const QString pictureDirectory = QFileInfo(filePath).path();
    QStringList names;
    for (HSheet *sheet : selectedSheets(m_report, sheets)) {
        QList<HCell> begins, ends;
        sheet->getBeginCellOfPages(begins, ends);
        const HShownTextScope shownTexts(*sheet);
        const bool printHidden = sheet->pageSetupInfo().m_isPrintHidedData;
        const HCellDataMap &map = sheet->cellDataMap();
        ActualValueCursor actual(sheet);
        for (int j = 0; j < begins.size(); ++j) {
            const HCell b = begins.at(j);
            const HCell e = ends.at(j);
            if (e.x() < b.x() || e.y() < b.y())
                continue; // no columns or no rows: no page
            const QString suffix = begins.size() < 2 ? QString()
                                                     : QLatin1Char('_') + QString::number(j + 1);
            const QString name = worksheetName(sheet->sheetName(), suffix, names);
            lxw_worksheet *ws = workbook_add_worksheet(workbook, name.toUtf8().constData());
            if (!ws)
                continue;
            setPageLayout(ws, sheet, 1);
            lxw_header_footer_options options {};
            options.margin = 0.001;
            worksheet_set_header_opt(ws, "", &options);
            worksheet_set_footer_opt(ws, "", &options);
            setColumnWidths(ws, sheet, b.x(), e.x());

            d->startWorksheet(ws, rowHeights(sheet, b.y(), e.y()));
            // Pages side by side go back to rows already passed.
            actual.seek(b);
            for (auto rowIt = map.lowerBound(b.y()); rowIt != map.cend() && rowIt.key() <= e.y();
                 ++rowIt) {
                const HRowCellMap *row = rowIt.value();
                if (!row)
                    continue;
                for (auto it = row->lowerBound(b.x()); it != row->cend() && it.key() <= e.x();
                     ++it) {
                    const HCellData *cell = it.value();
                    if (!cell || (cell->isHidedData() && !printHidden))
                        continue;
                    writeCell(workbook, ws, sheet, *cell, it.key(), rowIt.key(),
                        it.key() - b.x(), rowIt.key() - b.y(), pictureDirectory,
                        actual.find(HCell(it.key(), rowIt.key())));
                }
            }
            d->finishWorksheet(e.y() - b.y());
        }
    }
    d->useWorkbook(nullptr);
    m_askReportDirectly = false;
    return closedResult(workbook, filePath);
}

int HSheetXlsx::closedResult(lxw_workbook *workbook, const QString &filePath)
{
    // The noted cells outlive the workbook they belong to.
    HXlsxNumbers numbers = d->exactNumbers;
    d->exactNumbers.clear();
    const int closed = closeWorkbook(workbook);
    if (closed != 0)
        return closed;
    if (!numbers.apply(filePath))
        return int(HErrorIds::WriteXlsx);
    return d->firstLost.isEmpty() ? 0 : int(HErrorIds::WorksheetTooSmall);
}

QString HSheetXlsx::lostCellMessage() const
{
    return d->firstLost.isEmpty()
        ? QString()
        : QStringLiteral("报表超出工作表的行列上限，未写入的第一个单元格：") + d->firstLost;
}

// ---- One cell ----

void HSheetXlsx::saveCellToWorksheet(lxw_workbook *workbook, lxw_worksheet *worksheet,
    HSheet *sheet, const HCellData &cell, int x, int y, int col, int row,
    const QString &pictureDirectory)
{
    ActualValueCursor actual(sheet);
    actual.seek(HCell(x, y));
    writeCell(workbook, worksheet, sheet, cell, x, y, col, row, pictureDirectory,
        actual.find(HCell(x, y)));
}

void HSheetXlsx::writeCell(lxw_workbook *workbook, lxw_worksheet *worksheet, HSheet *sheet,
    const HCellData &cell, int x, int y, int col, int row, const QString &pictureDirectory,
    const QString *actualValue)
{
    if (!workbook || !worksheet || !sheet || col < 0 || row < 0)
        return;
    // A worksheet ends at row 1,048,576 and column XFD: what lies beyond is
    // lost, which the workbook's result says (the first such cell).
    if (row >= int(LXW_ROW_MAX) || col >= int(LXW_COL_MAX)) {
        if (d->firstLost.isEmpty())
            d->firstLost = QLatin1Char('"') + sheet->sheetName() + QStringLiteral("\"!")
                + HSheet::HCellToCellIndex(HCell(x, y));
        return;
    }
    d->useWorkbook(workbook);
    if (d->worksheet != worksheet)
        d->startWorksheet(worksheet, {});
    d->sheet = sheet;
    d->x = x;
    d->y = y;
    d->advanceTo(row);

    const bool realData = m_report && m_report->option().isUseRealDataByExcel();
    const bool notCalcExpr = m_report && m_report->option().isNotCalcExpr();
    const HReportSheet *generated = qobject_cast<const HReportSheet *>(sheet);
    const HCell at(x, y);
    const int type = cell.m_cellType;
    const bool drawnType = type == HStyle::DecliningLine || type == HStyle::BarCode;

    // Actual value and shown text. The shown text is worked out only when
    // it is written: numbers and dates go out as their values.
    static const QString noValue;
    const QString &actual = actualValue ? *actualValue : noValue;
    // A text from the data, a parameter or a cell that is no expression is
    // written as it reads, even where it begins with "=": only an
    // expression of the template or grid becomes a formula.
    const bool dataText = generated && generated->dataTextCells.contains(at);
    QString shownText;
    bool shownKnown = drawnType;
    const auto shown = [&]() -> const QString & {
        if (shownKnown)
            return shownText;
        shownKnown = true;
        shownText = realData ? actual : sheet->getDataCellShowText(x, y, &cell);
        if (dataText)
            return shownText;
        if (notCalcExpr && generated && actual.startsWith(QLatin1Char('='))) {
            const auto expr = generated->cellExprValues.constFind(at);
            if (expr != generated->cellExprValues.cend())
                shownText = sheet->getDataCellShowText(expr.value(), x, y, &cell);
        }
        if (shownText.size() > 2 && shownText.startsWith(QLatin1String("='"))
            && shownText.endsWith(QLatin1Char('\'')))
            shownText = QLatin1Char('=') + shownText.mid(2, shownText.size() - 3);
        return shownText;
    };

    // The format, shared by every cell with the same properties.
    const bool zeroAsBlank = notCalcExpr && !cell.isShowZero();
    const int align = int(cell.m_alignFlags);
    CellFormatKey key { cell.spreadsheet(), quint32(align & 0xFF), cell.m_bkColor,
        cell.m_fontColor & 0xFFFFFF,
        { cell.m_leftPenIndex, cell.m_topPenIndex, cell.m_rightPenIndex, cell.m_bottomPenIndex },
        cell.m_font, d->numFormat(type, cell.m_dataType, cell.m_property, zeroAsBlank) };
    lxw_format *format = d->cellFormat(key, cell);

    // The merged area, before the value that fills its first cell.
    HCell groupBegin, groupEnd;
    if (cell.getIsCellGroup() && sheet->getCellGroups()
        && sheet->getCellGroups()->isCellGroup(x, y, &groupBegin, &groupEnd)) {
        const int lastRow = row + groupEnd.y() - groupBegin.y();
        const int lastCol = col + groupEnd.x() - groupBegin.x();
        // A group of one cell is no merge.
        if (lastRow > row || lastCol > col)
            d->merge(row, col, lastRow, lastCol, format);
    }

    // The value.
    const lxw_row_t r = lxw_row_t(row);
    const lxw_col_t c = lxw_col_t(col);
    const auto writeText = [&](const QString &text) {
        d->check(worksheet_write_string(worksheet, r, c, d->fitted(text, "a text").constData(),
                     format),
            "the text");
    };
    const int dataType = cell.m_dataType;
    if (dataText && type == HStyle::RichText) {
        d->writeRichText(worksheet, row, col, shown(), key, cell);
    } else if (dataText) {
        writeText(actual);
    } else if (actual.startsWith(QLatin1Char('='))) {
        QString formula = actual;
        formula.replace(QLatin1Char('\''), QLatin1Char('"'));
        if (formula == QLatin1String("="))
            formula.clear();
        d->check(worksheet_write_formula_str(worksheet, r, c, xmlSafe(formula).toUtf8().constData(),
                     format, xmlSafe(shown()).toUtf8().constData()),
            "the formula");
    } else if (dataType == QVariant::Int || dataType == QVariant::LongLong
        || dataType == QVariant::Double
        || (dataType != QVariant::Date && dataType != QVariant::DateTime
            && (type == HStyle::Number || type == HStyle::CurrencyType
                || type == HStyle::Percent))) {
        // The value as every other writer reads it (HSheet::readNumber): a
        // number cell where the file holds that very number, else the text
        // the grid shows, so each output gives the same figure.
        double number = 0;
        bool held = shortDecimal(actual, number);
        bool isNumber = held;
        if (!held) {
            HDecimal exact;
            isNumber = HSheet::readNumber(actual, exact);
            held = isNumber && exactDouble(exact, number);
        }
        const bool blankZero = !notCalcExpr && !cell.isShowZero();
        if (actual.isEmpty() && shown().isEmpty()) {
            // NULL: an empty cell in its column's format, as for dates.
            d->check(worksheet_write_blank(worksheet, r, c, format), "the empty cell");
        } else if (held && !(type == HStyle::CurrencyType && cell.m_property >= 10)) {
            if (blankZero && std::fabs(number) < 1e-8)
                number = 0;
            d->check(worksheet_write_number(worksheet, r, c, number, format), "the number");
            // The file holds the value's own digits: the decimal the cell
            // holds (which reads back as this double), not the library's
            // sixteen digits of the double's binary value.
            const QByteArray digits = number == 0 ? QByteArray("0") : valueDigits(actual);
            if (!writtenAs(number, digits))
                d->exactNumbers.add(int(worksheet->index), r, c, number, digits);
        } else if (!isNumber && blankZero
            && (shown().isEmpty() || shown() == QLatin1String("0")
                || shown() == QLatin1String("=0"))) {
            writeText(QString());
        } else {
            writeText(shown());
        }
    } else if (dataType == QVariant::Date || dataType == QVariant::DateTime) {
        lxw_datetime dt {};
        if (parseDateTime(actual, dataType == QVariant::DateTime, dt) && hasSerial(dt))
            d->check(worksheet_write_datetime(worksheet, r, c, &dt, format), "the date");
        else
            writeText(shown());
    } else if (type == HStyle::RichText) {
        d->writeRichText(worksheet, row, col, shown(), key, cell);
    } else {
        writeText(shown());
    }

    // The comment.
    const QString comment = cell.commentText();
    if (!comment.isEmpty())
        d->check(worksheet_write_comment(worksheet, r, c,
                     d->fitted(comment, "the comment").constData()),
            "the comment");

    // The picture the report object asks for.
    bool asPicture = false;
    bool isChart = false;
    HSpreadsheet *book = sheet->spreadsheet();
    if (m_askReportDirectly && book == m_report)
        asPicture = HTabulex::isPictureCell(*sheet, cell, isChart);
    else if (book)
        emit book->sig_exportCellImage(sheet, x, y, asPicture, isChart);
    if (asPicture) {
        // The sheet name is made one plain file-name part, so the picture
        // stays in the directory.
        const QString file = pictureDirectory + QLatin1Char('/')
            + safeFileNamePart(sheet->sheetName()) + QLatin1Char('_')
            + QString::number(m_picIndex);
        // A bar code's modules need whole pixels, more than a cell's width
        // gives a long code: its picture is drawn larger and shown at the
        // cell's size. Bounded so a large cell makes no huge picture.
        int scale = 1;
        if (type == HStyle::BarCode) {
            const QRectF area = sheet->getCellRect(x, y, true);
            const double side = std::max(area.width(), area.height());
            scale = side > 0 ? int(std::clamp(2048.0 / side, 1.0, 4.0)) : 1;
        }
        const bool drawn = sheet->drawDataCellToImgFile(file, x, y, scale);
        ++m_picIndex;
        if (drawn) {
            lxw_image_options options {};
            options.x_offset = 2;
            options.y_offset = 2;
            options.x_scale = 0.86 / scale;
            options.y_scale = 0.97 / scale;
            d->check(worksheet_insert_image_opt(worksheet, r, c, file.toUtf8().constData(),
                         &options),
                "the picture");
        }
    }

    emit sheet->sig_exportCellToXlsx(worksheet, x, y, col, row, pictureDirectory);
}

void HSheetXlsx::Private::writeRichText(lxw_worksheet *ws, int row, int col, const QString &html,
    CellFormatKey key, const HCellData &cell)
{
    QString marked = html;
    marked.replace(QLatin1Char('\n'), QLatin1String(EnterMarker));
    QTextDocument document;
    document.setHtml(marked);

    // Runs of equal character formats across the whole document.
    struct Run
    {
        QTextCharFormat format;
        QString text;
    };
    std::vector<Run> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            if (!runs.empty() && runs.back().format == f)
                runs.back().text += fragment.text();
            else
                runs.push_back({ f, fragment.text() });
        }
    }

    // Line feeds of the HTML source around the text (after the document
    // type, between the head and the first paragraph, at the end) come out
    // as runs of markers only: they are layout of the source, not breaks.
    const auto markersOnly = [](const Run &run) {
        return !run.text.isEmpty() && QString(run.text).remove(QLatin1String(EnterMarker)).isEmpty();
    };
    while (!runs.empty() && markersOnly(runs.front()))
        runs.erase(runs.begin());
    while (!runs.empty() && markersOnly(runs.back()))
        runs.pop_back();

    // A run made of the marker alone is a line break of its own, without a
    // font; markers inside a run break the line there. Line breaks are line
    // feeds: a carriage return alone is not a line break to XLSX readers.
    // The text past the most characters a cell holds is cut off.
    std::vector<QByteArray> texts;
    std::vector<lxw_rich_string_tuple> tuples;
    texts.reserve(runs.size());
    tuples.reserve(runs.size());
    int length = 0;
    int kept = 0;
    for (const Run &run : runs) {
        const bool lineBreak = run.text == QLatin1String(EnterMarker);
        QString text = lineBreak ? QStringLiteral("\n") : run.text;
        text.replace(QLatin1String(EnterMarker), QLatin1String("\n"));
        // A <br> of the HTML is a line separator in the document.
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        const bool cutBefore = kept < length;
        length += text.size();
        if (cutBefore)
            continue;
        text = cutToCell(text, MaxCellText - kept);
        kept += text.size();
        if (text.isEmpty())
            continue;
        texts.push_back(xmlSafe(text).toUtf8());
        tuples.push_back({ lineBreak ? nullptr : runFormat(runFontKey(run.format)), nullptr });
    }
    if (kept < length)
        warnCut("a rich text", length, kept);
    for (size_t i = 0; i < tuples.size(); ++i)
        tuples[i].string = texts[i].data();

    // libxlsxwriter takes rich strings of two fragments or more: one run is
    // a plain string in its run's font over the cell's format.
    if (tuples.size() < 2) {
        if (!tuples.empty() && tuples.front().format) {
            key.hasRunFont = true;
            key.runFont = runFontKey(runs.front().format);
        }
        check(worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col),
                  tuples.empty() ? "" : tuples.front().string, cellFormat(key, cell)),
            "the text");
        return;
    }
    std::vector<lxw_rich_string_tuple *> list;
    list.reserve(tuples.size() + 1);
    for (auto &t : tuples)
        list.push_back(&t);
    list.push_back(nullptr);
    check(worksheet_write_rich_string(
              ws, lxw_row_t(row), lxw_col_t(col), list.data(), cellFormat(key, cell)),
        "the rich text");
}

// ---- Date serials and the record toolbox ----

void DivMod(int dividend, int divisor, quint16 &quotient, quint16 &remainder)
{
    if (divisor == 0) {
        quotient = 0;
        remainder = 0;
        return;
    }
    quotient = quint16(dividend / divisor);
    remainder = quint16(dividend % divisor);
}

namespace {

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int monthLength(int year, int month)
{
    static const int lengths[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

} // namespace

double EncodeDateTime(quint16 year, quint16 month, quint16 day, quint16 hour, quint16 minute,
    quint16 second, quint16 millisecond)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1
        || day > monthLength(year, month))
        return 1.0;
    int days = day;
    for (int m = 1; m < month; ++m)
        days += monthLength(year, m);
    const int y = year - 1;
    double serial = days + y * 365 + y / 4 - y / 100 + y / 400 - 693594;
    if (hour < 24 && minute < 60 && second < 60 && millisecond < 1000)
        serial += (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond)
            / 86400000.0;
    return serial;
}

void DecodeDateTime(double serial, quint16 &year, quint16 &month, quint16 &day, quint16 &hour,
    quint16 &minute, quint16 &second, quint16 &millisecond)
{
    if (!(serial >= -657434 && serial <= 2958466))
        return;
    const int n = int(serial);
    int rest = n + 693593;
    int y = 1;
    while (rest > 146096) {
        rest -= 146097;
        y += 400;
    }
    quint16 q = 0, r = 0;
    DivMod(rest, 36524, q, r);
    int dayOf = r;
    if (q == 4) {
        q = 3;
        dayOf += 36524;
    }
    y += q * 100;
    DivMod(dayOf, 1461, q, r);
    dayOf = r;
    y += q * 4;
    DivMod(dayOf, 365, q, r);
    dayOf = r;
    if (q == 4) {
        q = 3;
        dayOf += 365;
    }
    y += q;
    int m = 1;
    while (m < 12 && dayOf >= monthLength(y, m)) {
        dayOf -= monthLength(y, m);
        ++m;
    }
    year = quint16(y);
    month = quint16(m);
    day = quint16(dayOf + 1);

    const int ms = int((serial - n) * 86400000.0);
    quint16 minutes = 0, msInMinute = 0, h = 0, mi = 0, s = 0, milli = 0;
    DivMod(ms, 60000, minutes, msInMinute);
    DivMod(minutes, 60, h, mi);
    DivMod(msInMinute, 1000, s, milli);
    hour = h;
    minute = mi;
    second = s;
    millisecond = milli;
}

void deleteCellDataObject1(HCellData *&cell)
{
    delete cell;
    cell = nullptr;
    minusMallocCount();
}
