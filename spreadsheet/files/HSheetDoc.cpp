/*
 * Writes a list of sheets as one RTF document, each sheet row becoming a table row. saveToDocFile
 * builds the header, footer and body in memory first, going through appendTableRow and
 * saveRowCellsToDoc to appendCellContents for the cells that have a record. Along the way fonts
 * and colours get their numbers in two shared maps. The font and colour tables are made from those
 * maps afterwards, although they stand before the text in the file, so nothing may ask for a new
 * number once the tables are built.
 */
#include "spreadsheet/files/HSheetDoc.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QPrinter>
#include <QSaveFile>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCodec>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "spreadsheet/files/HPageRegions.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/sheet/HPageFooterSheet.h"
#include "spreadsheet/sheet/HPageHeaderSheet.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr unsigned int Black = 0xFF000000;
constexpr unsigned int White = 0xFFFFFFFF;
constexpr double DocMmPerInch = 25.4;
constexpr int TwipsPerPixel = 15; // 1440 twips per inch at 96 pixels per inch

// \fs2 is a one point font, which keeps the paragraphs around the break from taking visible
// height.
constexpr char PageBreak[] = "\\pard\\plain\\sl0\\plain\\fs2\\page"
                             "\\pard\\plain\\sl0\\plain\\fs2\\par";
// A table row needs one \cell for each \cellx of its definition, so a cell without a record still
// has to write this.
constexpr char EmptyContents[] = "\\pard\\plain\\intbl\\s0\\fi0\\li0\\ri0\\plain\\cell";
// The same four borders, in the same order, that appendBorder writes without a pen. Colour 1 is
// white because saveToDocFile reserves that number before any cell is written.
constexpr char DefaultBorders[] = "\\clbrdrb\\brdrs\\brdrw20\\brdrcf1"
                                  "\\clbrdrr\\brdrs\\brdrw20\\brdrcf1"
                                  "\\clbrdrt\\brdrs\\brdrw20\\brdrcf1"
                                  "\\clbrdrl\\brdrs\\brdrw20\\brdrcf1";
// Stands where the page number goes; the text around it is escaped, the
// field itself must stay RTF.
constexpr char PageField[] = "{\\field{\\*\\fldinst PAGE}{\\fldrslt  }}";
constexpr char ExportSheetNames[] = "ExportSheetNames";

QByteArray number(long long n)
{
    return QByteArray::number(n);
}

// The next free number is the map's size, so numbers run from 0 without gaps as long as no entry
// is removed. The table writer relies on that when it turns the map round.
int colourNumber(QMap<unsigned int, int> &colours, unsigned int argb)
{
    auto it = colours.find(argb);
    if (it == colours.end())
        it = colours.insert(argb, colours.size());
    return it.value();
}

// Numbers families in order of first use. The family that comes first gets 0, the font that \deff0
// names as the document's default.
int fontNumber(QMap<QString, int> &fonts, const QString &family)
{
    auto it = fonts.find(family);
    if (it == fonts.end())
        it = fonts.insert(family, fonts.size());
    return it.value();
}

// "\clbrdr" + side + one border: a line drawing pen gives its width class and
// colour, no pen the default thin white border. Every border is single.
void appendBorder(QByteArray &out, char side, const HPen *pen, QMap<unsigned int, int> &colours)
{
    out += "\\clbrdr";
    out += side;
    out += "\\brdrs";
    if (!pen || pen->getPenStyle() == HStyle::NoPen) {
        out += "\\brdrw20\\brdrcf1";
        return;
    }
    // At 96 dots per inch the limit is 96 * 0.6 / 72 = 0.8, so a pen of width 1 already gets the
    // 40 twip border.
    out += pen->getWidth() <= g_logicalDpiX * 0.6 / 72.0 ? "\\brdrw20" : "\\brdrw40";
    out += "\\brdrcf";
    out += number(colourNumber(colours, pen->getColor().rgba()));
}

// \cellx gives the cell's right edge, measured from the start of the row, so the caller adds the
// width to x before calling. It also closes the cell's definition: merge, alignment, border and
// background words must be written earlier.
void appendWidth(QByteArray &out, long long width, long long x)
{
    out += "\\clftsWidth3\\clwWidth";
    out += number(TwipsPerPixel * width);
    out += "\\cellx";
    out += number(TwipsPerPixel * x);
}

bool isPageBand(const HSheet *sheet)
{
    return sheet->sheetType() == HStyle::SheetType_PageHeader
        || sheet->sheetType() == HStyle::SheetType_PageFooter;
}

} // namespace

HSheetDoc::HSheetDoc(HSpreadsheet *spreadsheet)
    : m_spreadsheet(spreadsheet)
{
}

// ---- Encoding ----

QByteArray HSheetDoc::encodeText(const QString &text, int *dropped)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        if (u == '\n') {
            out += "\\par ";
        } else if (u == '\r') {
            // A carriage return ends a line, once with a following line feed.
            if (i + 1 == text.size() || text.at(i + 1) != QLatin1Char('\n'))
                out += "\\par ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u < 0x20 || u == 0xFFFE || u == 0xFFFF) {
            // What XML cannot hold is no text a reader shows either.
            if (dropped)
                ++*dropped;
        } else if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u < 0x80) {
            out += char(u);
        } else {
            // Both halves of a pair are written alike, which is how readers
            // rebuild a character above U+FFFF.
            out += "\\u";
            out += number(qint16(u));
            out += '?';
        }
    }
    return out;
}

QByteArray HSheetDoc::encodeFontName(const QString &name)
{
    bool ascii = true;
    for (const QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return encodeText(name);
    static QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    if (!gbk)
        return encodeText(name);
    QByteArray out;
    const QByteArray bytes = gbk->fromUnicode(name);
    static const char hex[] = "0123456789abcdef";
    for (const char b : bytes) {
        const auto byte = static_cast<unsigned char>(b);
        // The test is made on bytes, not characters, because the second byte of a GBK pair can
        // have the value of a backslash or brace. A semicolon would end the font table entry. 宋体
        // becomes \'cb\'ce\'cc\'e5.
        if (byte < 0x80 && byte != '\\' && byte != '{' && byte != '}' && byte != ';') {
            out += char(byte);
            continue;
        }
        out += "\\'";
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
    return out;
}

// ---- Document ----

bool HSheetDoc::saveToDocFile(QList<HSheet *> &sheets, const QString &path)
{
    // Nothing to export counts as success, and no file is created or replaced.
    if (sheets.isEmpty())
        return true;
    HSheet *first = sheets.first();
    HSpreadsheet *spreadsheet = m_spreadsheet ? m_spreadsheet : first->spreadsheet();

    // sheet filter; strings only, other elements are ignored
    QStringList filter;
    if (spreadsheet) {
        const QJsonDocument json
            = QJsonDocument::fromJson(spreadsheet->getSelExportSheets().toUtf8());
        // Malformed JSON or a missing key ends up as an empty array here. The filter then stays
        // empty, which lets all the given sheets through.
        const QJsonValue names = json.object().value(QLatin1String(ExportSheetNames));
        for (const QJsonValue &name : names.toArray()) {
            if (name.isString())
                filter.append(name.toString());
        }
    }

    // The maps are members, so numbers left from an earlier export must go. Black and white have
    // to be inserted first: the fixed strings and \clcbpat1 rely on white being 1, and further
    // colours start at 2.
    m_fonts.clear();
    m_colours.clear();
    m_colours.insert(Black, 0);
    m_colours.insert(White, 1);
    // The brace opened here encloses the whole document and is closed by the last byte written to
    // the file.
    const QByteArray head = "{\\rtf1\\utf8\\deff0";

    // The bands are bound to the first sheet before its margins are taken:
    // the margins leave room for the header and footer that will print.
    HPageHeaderSheet *header = spreadsheet ? spreadsheet->pageHeaderSheet() : nullptr;
    HPageFooterSheet *footer = spreadsheet ? spreadsheet->pageFooterSheet() : nullptr;
    if (header)
        header->setCurrSheet(first);
    if (footer)
        footer->setCurrSheet(first);

    // page set-up
    QByteArray setup;
    {
        const HPageSetupInfo &info = first->pageSetupInfo();
        // Nothing is printed. The printer object only turns the page set-up into a paper size, and
        // the PDF format makes that independent of an installed printer.
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        info.initPrinter(&printer, QString());
        // Pixels at the printer's own resolution: screen resolution is 96
        // dots per inch on a desktop but not on every platform (the headless
        // one reports 100), and the paper must come out in real inches.
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        const double dpi = printer.resolution() > 0 ? printer.resolution() : 96.0;
        // Twips are 1440 to the inch: a paper 794 pixels wide at 96 dots per inch gives 794 * 1440
        // / 96 = 11910.
        const long long paperW = (long long)(paper.width() * 1440 / dpi);
        const long long paperH = (long long)((paper.height() + 2) * 1440 / dpi);
        // Margins are in millimetres: 20 mm is 20 * 1440 / 25.4, cut to 1133 twips.
        const long long left = (long long)(info.m_leftMargin * 1440 / DocMmPerInch);
        const long long right = (long long)(info.m_rightMargin * 1440 / DocMmPerInch);
        // Takes the band's row height off the margin, in pixels at 96 per inch. A 25 mm margin is
        // 94.5 pixels; with a band of 30 pixels, 64 are left, or 960 twips. A band taller than its
        // margin gives 0, not a negative margin.
        const auto bandMargin = [](int millimetres, HSheet *band) {
            const int bandHeight = band ? band->getRowsHeight(1, 1) : 0;
            const long long t
                = (long long)(millimetres * 96 / DocMmPerInch - bandHeight);
            return TwipsPerPixel * std::max(0LL, t);
        };
        const long long top = bandMargin(info.m_topMargin, header);
        const long long bottom = bandMargin(info.m_bottomMargin, footer);
        const std::pair<const char *, long long> values[] = {
            {"\\paperw", paperW}, {"\\paperh", paperH}, {"\\margl", left},
            {"\\margr", right},   {"\\margt", top},     {"\\margb", bottom},
        };
        for (const auto &v : values)
            setup += v.first + number(v.second);
        if (info.m_orientation == 1)
            setup += "\\lndscpsxn";
        // Paired with values by index, so both lists must keep the same order. The same six sizes
        // are written once for the document and once for its section.
        const char *const sectionWords[]
            = {"\\pgwsxn", "\\pghsxn", "\\marglsxn", "\\margrsxn", "\\margtsxn", "\\margbsxn"};
        for (int i = 0; i < 6; ++i)
            setup += sectionWords[i] + number(values[i].second);
    }

    // header and footer: row 1 of each band
    const auto bandGroup = [this](HSheet *band, const char *word) {
        QByteArray group;
        // A band that is missing, has no row besides the header row 0, or has row 1 hidden gives
        // an empty group, and the document then carries no header or footer.
        if (!band || band->getRowCount() <= 1 || band->getRowHeight(1) == 0)
            return group;
        appendTableRow(group, band, 1, band->getColumnsWidth(1, band->columnCount() - 1), true);
        if (!group.isEmpty())
            group = QByteArray("{") + word + group + "}";
        return group;
    };
    const QByteArray headerGroup = bandGroup(header, "\\header");
    const QByteArray footerGroup = bandGroup(footer, "\\footer");

    // body
    QByteArray body;
    for (HSheet *sheet : sheets) {
        if (!filter.isEmpty() && !filter.contains(sheet->sheetName()))
            continue;
        if (sheet != first)
            body += PageBreak;
        const int rowCount = sheet->getRowCount();
        if (rowCount < 2)
            continue;
        // Column 0 is the sheet's own header column and is not exported; the row loop below starts
        // at 1 for the same reason.
        const int totalWidth = sheet->getColumnsWidth(1, sheet->columnCount() - 1);
        for (int r = 1; r < rowCount; ++r) {
            if (sheet->getRowHeight(r) == 0)
                continue;
            const HRowAttribute *attribute = sheet->rows()->at(r);
            // The break is written before the row that carries the flag, so that row is the first
            // on the new page.
            if (attribute && attribute->m_isManualPaging)
                body += PageBreak;
            appendTableRow(body, sheet, r, totalWidth, false);
        }
    }

    // font and colour tables, in number order
    QByteArray fontTable = "{\\fonttbl";
    {
        // Turns the map round into a list indexed by number. The numbers are exactly 0 to size -
        // 1, so each slot is filled and no index is out of range.
        QVector<QString> names(m_fonts.size());
        for (auto it = m_fonts.cbegin(); it != m_fonts.cend(); ++it)
            names[it.value()] = it.key();
        for (int i = 0; i < names.size(); ++i) {
            fontTable += "{\\f" + number(i);
            bool ascii = true;
            for (const QChar c : names.at(i))
                ascii = ascii && c.unicode() < 0x80;
            // Charset 134 is the simplified Chinese one. It tells the reader how to take the \'
            // bytes from encodeFontName, so the ASCII test here has to match the one made there.
            if (!ascii)
                fontTable += "\\fcharset134";
            fontTable += ' ' + encodeFontName(names.at(i)) + ";}";
        }
    }
    fontTable += '}';
    QByteArray colourTable = "{\\colortbl";
    {
        QVector<unsigned int> colours(m_colours.size());
        for (auto it = m_colours.cbegin(); it != m_colours.cend(); ++it)
            colours[it.value()] = it.key();
        for (const unsigned int argb : colours) {
            // Only red, green and blue are written. The map's key includes alpha, so two colours
            // that differ in alpha alone have separate numbers but equal entries.
            colourTable += "\\red" + number(qRed(argb)) + "\\green" + number(qGreen(argb))
                + "\\blue" + number(qBlue(argb)) + ';';
        }
    }
    colourTable += '}';

    // QSaveFile writes to a temporary file and replaces the target on commit. If any step fails,
    // commit is not reached or fails itself, and a document already at the path stays as it was.
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    // The tables must precede the groups and rows that refer to their numbers.
    const std::initializer_list<const QByteArray *> blocks
        = {&head, &fontTable, &colourTable, &headerGroup, &footerGroup, &setup, &body};
    for (const QByteArray *block : blocks) {
        written = written && file.write(*block) == block->size();
    }
    written = written && file.write("}", 1) == 1 && file.commit();
    // Without a spreadsheet to report to, the return value is the sole sign of failure.
    if (!written && spreadsheet) {
        spreadsheet->exportErrorInfoFile(HErrorIds::WriteFile,
                                         QStringLiteral("文件无法写入：") + path);
        spreadsheet->setErrorID(HErrorIds::WriteFile);
    }
    return written;
}

// ---- Rows ----

void HSheetDoc::appendTableRow(QByteArray &out, HSheet *sheet, int row, int totalWidth,
                               bool header)
{
    out += "\\trowd\\trftsWidth3\\trwWidth";
    out += number(TwipsPerPixel * (long long)totalWidth);
    out += "\\trrh-";
    // A negative \trrh sets an exact height, where a positive one would let the row grow with its
    // text. A row of 24 pixels gives \trrh-360.
    out += number(TwipsPerPixel * (long long)sheet->getRowHeight(row));
    out += "\\trgaph10\\trpaddl0\\trpaddr0\\trpaddfl3\\trpaddfr3";
    if (header)
        out += "\\trqc";
    long long x = 0;
    // RTF wants the definitions of all cells in a row before the contents of the first one. The
    // cells are walked once, filling both arrays side by side, and the arrays are joined
    // afterwards.
    QByteArray definitions;
    QByteArray contents;
    saveRowCellsToDoc(sheet, row, sheet->getColumnCount(), x, definitions, contents, m_fonts,
                      m_colours);
    out += definitions;
    out += contents;
    out += "\\row";
}

// Fills m_rowRecords so that a column number indexes its record directly, null where the row has
// none. The records still belong to the sheet, so the pointers hold only while its cells are left
// alone.
void HSheetDoc::loadRowRecords(HSheet *sheet, int row, int columnCount)
{
    // Clears just the columns set by the previous call. The vector never shrinks, so resetting it
    // whole would cost the full width for each row, however few records it has.
    for (const int c : qAsConst(m_rowRecordColumns)) {
        if (c < m_rowRecords.size())
            m_rowRecords[c] = nullptr;
    }
    m_rowRecordColumns.clear();
    if (m_rowRecords.size() < columnCount)
        m_rowRecords.resize(columnCount);
    HPageRegions::forEachRecord(*sheet, 1, columnCount - 1, row, row,
                                [this](int column, int, const HCellData &record) {
                                    m_rowRecords[column] = &record;
                                    m_rowRecordColumns.append(column);
                                });
}

// Writes one definition and one content entry for each visible cell, a merged group counting as
// one cell. Both arrays must gain the same number of cells in the same order, or the reader puts
// text into the wrong column.
void HSheetDoc::saveRowCellsToDoc(HSheet *sheet, int row, int columnCount, long long &x,
                                  QByteArray &cellDefinitions, QByteArray &cellContents,
                                  QMap<QString, int> &fonts, QMap<unsigned int, int> &colours)
{
    loadRowRecords(sheet, row, columnCount);
    const bool hasGroups = sheet->getCellGroups() && !sheet->getCellGroups()->groups().isEmpty();
    for (int c = 1; c < columnCount; ++c) {
        long long width = 0;
        HCell groupBegin;
        HCell groupEnd;
        const bool inGroup = hasGroups && sheet->isCellGroup(c, row, &groupBegin, &groupEnd);
        if (inGroup) {
            if (c != groupBegin.x())
                continue; // covered by the group's first column, already written
            const int last = groupEnd.x();
            width = sheet->getColumnsWidth(c, last);
            // All columns of the group are hidden. Setting c to the last one lets the loop's own
            // increment step past the group.
            if (width == 0) {
                c = last;
                continue;
            }
            x += width;
            // Columns are merged by writing one wide cell, rows by these marks. A group over
            // columns 2..3 and rows 2..3 gives a cell of both widths in each row, with \clvmgf in
            // row 2 and \clvmrg in row 3. A group of a single row needs neither mark.
            if (row == groupBegin.y() && groupEnd.y() > groupBegin.y())
                cellDefinitions += "\\clvmgf";
            else if (row > groupBegin.y())
                cellDefinitions += "\\clvmrg";
            if (!m_rowRecords.value(c)) {
                // A later row of the group: its borders come from the group's
                // first record, or are the default ones when it has none.
                const HCellData *first = sheet->getCellDataPConst(groupBegin.x(), groupBegin.y());
                cellDefinitions += "\\clvertalc";
                if (first) {
                    // The group's bottom pen belongs on its last row. On rows before that, the
                    // null pen gives the default white border, so no line is drawn through the
                    // merged cell.
                    appendBorder(cellDefinitions, 'b',
                                 row == groupEnd.y() ? first->getBottomPen() : nullptr, colours);
                    appendBorder(cellDefinitions, 'r', first->getRightPen(), colours);
                    appendBorder(cellDefinitions, 't',
                                 row == groupBegin.y() ? first->getTopPen() : nullptr, colours);
                    appendBorder(cellDefinitions, 'l', first->getLeftPen(), colours);
                } else {
                    cellDefinitions += DefaultBorders;
                }
                cellDefinitions += "\\clcbpat1";
                appendWidth(cellDefinitions, width, x);
                cellContents += EmptyContents;
                c = last;
                continue;
            }
        } else {
            width = sheet->getColumnWidth(c);
            // A hidden column adds neither definition nor content, which keeps the two counts
            // equal and leaves x where it was.
            if (width == 0)
                continue;
            x += width;
        }

        const HCellData *record = m_rowRecords.value(c);
        if (!record) {
            cellDefinitions += "\\clvertalc";
            cellDefinitions += DefaultBorders;
            cellDefinitions += "\\clcbpat1";
            appendWidth(cellDefinitions, width, x);
            cellContents += EmptyContents;
        } else {
            // Masks out the horizontal flags. No vertical flag, or more than one, matches neither
            // comparison and falls through to centred.
            const int vertical = int(record->alignFlags())
                & (HStyle::AlignFlagTop | HStyle::AlignFlagBottom | HStyle::AlignFlagVCenter);
            cellDefinitions += vertical == HStyle::AlignFlagTop ? "\\clvertalt"
                : vertical == HStyle::AlignFlagBottom          ? "\\clvertalb"
                                                                : "\\clvertalc";
            appendBorder(cellDefinitions, 'b', record->getBottomPen(), colours);
            appendBorder(cellDefinitions, 'r', record->getRightPen(), colours);
            appendBorder(cellDefinitions, 't', record->getTopPen(), colours);
            appendBorder(cellDefinitions, 'l', record->getLeftPen(), colours);
            cellDefinitions += "\\clcbpat";
            cellDefinitions += number(
                record->m_bkColor == White ? 1 : colourNumber(colours, record->m_bkColor));
            appendWidth(cellDefinitions, width, x);
            cellContents += "\\pard\\plain\\intbl";
            appendCellContents(cellContents, sheet, *record, c, row, fonts, colours);
            cellContents += "\\cell";
        }
        // The group's cell already covers these columns; going on from its last one avoids looking
        // them up again.
        if (inGroup)
            c = groupEnd.x();
    }
}

// ---- Cell contents ----

void HSheetDoc::appendCellContents(QByteArray &contents, HSheet *sheet, const HCellData &record,
                                   int column, int row, QMap<QString, int> &fonts,
                                   QMap<unsigned int, int> &colours)
{
    HSpreadsheet *spreadsheet = sheet->spreadsheet();
    // Hidden data prints nothing, neither its text nor its picture.
    const bool hidden = record.isHidedData() && !sheet->pageSetupInfo().m_isPrintHidedData;

    // picture
    bool isExport = false;
    // Both flags start as false, so with no slot connected a cell gets a picture only through its
    // background picture index.
    bool isChart = false;
    if (spreadsheet)
        emit spreadsheet->sig_exportCellImage(sheet, column, row, isExport, isChart);
    if (!hidden && (isExport || record.bkPicIndex() != 0)) {
        QImage image;
        sheet->drawDataCellToImage(image, column, row);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        contents += "\\s0\\li20\\ri0\\sl320\\plain";
        // \bin announces how many raw bytes follow its single space, and the reader takes them
        // unread, braces included. The PNG must therefore come right after, unescaped and at
        // exactly that length. The goal sizes are in twips: 100 pixels give 1500.
        contents += "{\\*\\shppict\\pict\\pngblip\\picw" + number(image.width()) + "\\pich"
            + number(image.height()) + "\\picwgoal" + number(TwipsPerPixel * image.width())
            + "\\pichgoal" + number(TwipsPerPixel * image.height()) + "\\bin"
            + number(png.size()) + ' ';
        contents += png;
        contents += '}';
    }

    // Text index 0 means no text. A picture written above stays, and the caller still closes the
    // cell.
    if (record.getTextIndex() == 0)
        return;

    // paragraph
    contents += "\\s0";
    const HStyle::HAlignFlag alignH = sheet->getSingleCellAlignH(column, row);
    contents += alignH == HStyle::AlignFlagHCenter ? "\\qc"
        : alignH == HStyle::AlignFlagRight         ? "\\qr"
                                                   : "\\ql";
    contents += "\\fi0\\li20\\ri0\\li30\\ri15";
    const HFont *poolFont = record.getFont();
    const HFont font = poolFont ? *poolFont : HFont();
    const int p = font.pointSize();
    // The halving is integer division. A 10 point font gives 10 + 5 + 1.4 = 16.4, about 246 twips.
    long long spacing = (long long)((p + p / 2 + 1.4) * 1440 / 96);
    // The cell's own line spacing takes the place of the half font size, since the two halves
    // cancel out. For 10 points and a spacing of 8 the sum is 10 + 8 + 2.8 = 20.8, about 312
    // twips.
    if (record.lineSpacing() != 0)
        spacing = (long long)((record.lineSpacing() - p / 2 + 1.4) * 1440 / 96 + spacing);
    // The minus sign makes the line spacing exact instead of a minimum.
    contents += "\\sl-" + number(spacing);

    // character
    const int fontIndex = fontNumber(fonts, HFont::writtenFamily(font.family()));
    // \fs counts half points, hence twice the size.
    contents += "\\plain\\f" + number(fontIndex) + "\\fs" + number(2 * p);
    // On Qt 5's weight scale 57 is Medium, so bold starts with DemiBold at 63. The rich text runs
    // below use the same limit.
    if (font.weight() > 57)
        contents += "\\b";
    if (font.style() != QFont::StyleNormal)
        contents += "\\i";
    if (font.underline())
        contents += "\\ul";
    contents += "\\cf" + number(colourNumber(colours, record.getFontColor()));
    if (record.letterSpacing() != 0)
        contents += "\\expndtw" + number(TwipsPerPixel * (long long)record.letterSpacing());

    // text
    QByteArray text;
    // For hidden data and these two cell types the text stays empty, yet the paragraph and font
    // words above are written all the same.
    if (!hidden && record.m_cellType != HStyle::DecliningLine
        && record.m_cellType != HStyle::BarCode) {
        const QString shown = sheet->getDataCellShowText(column, row);
        auto *band = isPageBand(sheet) ? qobject_cast<HPageHeaderSheet *>(sheet) : nullptr;
        if (band) {
            // Each piece around the page-number tag has its other tags filled
            // and is escaped; the field between the pieces stays a field.
            const QString tag = QLatin1Char('[') + QObject::tr("PageNumberTag") + QLatin1Char(']');
            // Text without the tag comes back as one piece and gets no field; "A[tag]B" gives two
            // pieces with one field between them.
            const QStringList pieces = shown.split(tag);
            for (int i = 0; i < pieces.size(); ++i) {
                if (i > 0)
                    text += PageField;
                // Tags are filled before escaping, so a backslash or brace in a filled-in value is
                // escaped too.
                text += encodeText(band->calcPageheader(pieces.at(i)));
            }
        } else if (record.m_cellType == HStyle::RichText) {
            // The HTML is the cell's formatting, as the other outputs draw
            // it: its runs become runs of the document, over the cell's font.
            QTextDocument document;
            document.setHtml(shown);
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                // \par separates blocks, so none is written before the first one; a leading \par
                // would push the text down a line.
                if (block != document.begin())
                    text += "\\par ";
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextFragment fragment = it.fragment();
                    if (!fragment.isValid())
                        continue;
                    const QTextCharFormat f = fragment.charFormat();
                    // The braces confine the run's control words, and the next run starts again
                    // from the cell's font.
                    text += '{';
                    const int groupStart = text.size();
                    // The off forms matter: within a bold cell a run set to normal weight needs
                    // \b0. A run that does not set the property writes nothing and inherits from
                    // the cell.
                    if (f.hasProperty(QTextFormat::FontWeight))
                        text += f.fontWeight() > 57 ? "\\b" : "\\b0";
                    if (f.hasProperty(QTextFormat::FontItalic))
                        text += f.fontItalic() ? "\\i" : "\\i0";
                    if (f.hasProperty(QTextFormat::FontUnderline)
                        || f.hasProperty(QTextFormat::TextUnderlineStyle))
                        text += f.fontUnderline() ? "\\ul" : "\\ulnone";
                    // No off form is needed here, because the cell's own words never switch
                    // strike-through on.
                    if (f.hasProperty(QTextFormat::FontStrikeOut) && f.fontStrikeOut())
                        text += "\\strike";
                    // Half sizes survive the doubling: 10.5 points become \fs21.
                    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
                        text += "\\fs" + number(qRound(2 * f.fontPointSize()));
                    if (f.hasProperty(QTextFormat::FontFamily) && !f.fontFamily().isEmpty())
                        text += "\\f"
                            + number(fontNumber(fonts, HFont::writtenFamily(f.fontFamily())));
                    if (f.hasProperty(QTextFormat::ForegroundBrush)
                        && f.foreground().style() != Qt::NoBrush)
                        text += "\\cf"
                            + number(colourNumber(colours, f.foreground().color().rgba()));
                    // The space ends the last control word and is no text; a
                    // run without control words starts with its text, or
                    // the run would read one space longer.
                    if (text.size() > groupStart)
                        text += ' ';
                    // Qt keeps an HTML line break inside a block as a line separator character.
                    // Turned into a line feed, it comes out of encodeText as \par.
                    text += encodeText(
                        fragment.text().replace(QChar::LineSeparator, QLatin1Char('\n')));
                    text += '}';
                }
            }
        } else {
            int dropped = 0;
            text = encodeText(shown, &dropped);
            if (dropped > 0)
                qWarning().noquote()
                    << QStringLiteral("sheet \"%1\", cell %2: %3 control characters left out of "
                                      "the document")
                           .arg(sheet->sheetName(), HSheet::HCellToCellIndex(HCell(column, row)))
                           .arg(dropped);
        }
    }
    // This space ends the last control word and is not shown. Without it a text starting with a
    // digit would run into the number before it: \cf2 followed by "5" would read as colour 25.
    contents += ' ';
    contents += text;
}
