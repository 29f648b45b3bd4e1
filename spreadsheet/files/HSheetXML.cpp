/*
 * Builds a DOM tree in memory from a list of sheets and turns it into bytes: a root, an element
 * per sheet, one per laid-out page, then columns, rows and cells. saveToXMLFile wraps
 * saveToXMLStream, which asks each sheet for its page rectangles and passes them to
 * savePageToXMLStream; that walks the regions of a page and calls saveCellToXMLStream for the
 * records it does not skip. Pictures are drawn to disk while the tree grows, so they exist before
 * the XML file is written. The picture counter is the only state kept between calls.
 */
#include "spreadsheet/files/HSheetXML.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QSaveFile>

#include "spreadsheet/files/HPageRegions.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// ---- Element and attribute names ----

namespace XmlKey {
// These strings are the output format, so changing one changes what a reader has to look for. Case
// matters: sheets and pages carry "Index" while columns and rows carry "index", and a sheet has
// "RowCount" where a merged group has "rowCount".
constexpr char Root[] = "HSpreadSheet";
constexpr char TotalPageCount[] = "totalPageCount";
constexpr char Sheet[] = "HSheet";
constexpr char Index[] = "Index";
constexpr char SheetName[] = "SheetName";
constexpr char ColumnCount[] = "ColumnCount";
constexpr char RowCount[] = "RowCount";
constexpr char PageCount[] = "PageCount";
constexpr char Page[] = "SheetPageData";
constexpr char StartPointX[] = "StartPointX";
constexpr char StartPointY[] = "StartPointY";
constexpr char Columns[] = "Columns";
constexpr char Column[] = "Column";
constexpr char Rows[] = "Rows";
constexpr char Row[] = "Row";
constexpr char Count[] = "count";
constexpr char LineIndex[] = "index";
constexpr char Width[] = "width";
constexpr char Height[] = "height";
constexpr char Cell[] = "Cell";
constexpr char X[] = "x";
constexpr char Y[] = "y";
constexpr char Text[] = "Text";
constexpr char AlignmentH[] = "AlignmentH";
constexpr char AlignmentV[] = "AlignmentV";
constexpr char BKColor[] = "BKColor";
constexpr char Pic[] = "Pic";
constexpr char Group[] = "Group";
constexpr char ColCount[] = "colCount";
constexpr char GroupRowCount[] = "rowCount";
constexpr char PenStyle[] = "PenStyle";
constexpr char PenWidth[] = "PenWidth";
constexpr char PenColor[] = "PenColor";
constexpr char Font[] = "Font";
constexpr char Name[] = "Name";
constexpr char Size[] = "Size";
constexpr char Bold[] = "Bold";
constexpr char Italic[] = "Italic";
constexpr char Underline[] = "Underline";
constexpr char Color[] = "Color";
} // namespace XmlKey

constexpr char PicSuffix[] = ".png";
constexpr double XmlMmPerInch = 25.4;

QString attributeName(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

HSheetXML::HSheetXML() = default;

// Works in two passes: the first looks for a unit that must go and returns the input if there is
// none, the second copies the rest without the forbidden units.
QString HSheetXML::xmlSafeText(const QString &text)
{
    // Tests one UTF-16 unit at a time; characters above U+FFFF are accepted by the surrogate pair
    // checks in the loops instead.
    const auto allowed = [](uint u) {
        return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF)
            || (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
    };
    // The common case: nothing to drop, no copy.
    int i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A high surrogate followed by a low one forms a single permitted character, so both units
        // are stepped over together. Without this the surrogate test below would reject valid
        // pairs.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!allowed(c.unicode()) || c.isSurrogate())
            break;
    }
    if (i == text.size())
        return text;

    QString out;
    out.reserve(text.size());
    // Units before i have already passed the check. With "ab", U+0001, "c" the first loop stops at
    // i = 2, "ab" is copied here, and the second loop drops the control and appends "c".
    out.append(text.constData(), i);
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
            continue;
        }
        if (allowed(c.unicode()) && !c.isSurrogate())
            out.append(c);
    }
    return out;
}

// ---- Document ----

bool HSheetXML::saveToXMLFile(QList<HSheet *> &sheets, const QString &directory,
                              const QString &fileName)
{
    QByteArray bytes;
    saveToXMLStream(sheets, directory, bytes);
    const QString path = directory + QLatin1Char('/') + fileName;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was. The && order matters: commit runs only after all
    // bytes were accepted.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    // The error is reported through the workbook of the first sheet; with an empty list, or a
    // sheet without a workbook, the return value is the only sign of failure.
    if (!sheets.isEmpty()) {
        if (HSpreadsheet *spreadsheet = sheets.first()->spreadsheet()) {
            spreadsheet->exportErrorInfoFile(HErrorIds::WriteFile,
                                             QStringLiteral("文件无法写入：") + path);
            spreadsheet->setErrorID(HErrorIds::WriteFile);
        }
    }
    return false;
}

void HSheetXML::saveToXMLStream(QList<HSheet *> &sheets, const QString &directory,
                                QByteArray &bytes)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" "
                                                                   "encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(attributeName(XmlKey::Root));
    doc.appendChild(root);

    int totalPages = 0;
    for (int i = 0; i < sheets.size(); ++i) {
        HSheet *sheet = sheets.at(i);
        QList<HCell> begins;
        QList<HCell> ends;
        sheet->getBeginCellOfPages(begins, ends);
        // The two lists are read in parallel, entry p of each giving one page, so the shorter one
        // bounds the loop below.
        const int pageCount = qMin(begins.size(), ends.size());

        QDomElement sheetElement = doc.createElement(attributeName(XmlKey::Sheet));
        sheetElement.setAttribute(attributeName(XmlKey::Index), i + 1);
        sheetElement.setAttribute(
            attributeName(XmlKey::SheetName), xmlSafeText(sheet->sheetName()));
        // Both counts are written one lower than the sheet reports them: 11 columns become 10.
        sheetElement.setAttribute(attributeName(XmlKey::ColumnCount), sheet->getColumnCount() - 1);
        sheetElement.setAttribute(attributeName(XmlKey::RowCount), sheet->getRowCount() - 1);
        sheetElement.setAttribute(attributeName(XmlKey::PageCount), pageCount);
        // The element is a handle to a shared node, so pages appended to it later still end up in
        // the document.
        root.appendChild(sheetElement);

        const HPageSetupInfo &setup = sheet->pageSetupInfo();
        // Converts margins from millimetres to device pixels and truncates: 10 mm at 96 dpi is
        // 37.8, written as 37. All pages of the sheet get the same start point.
        const int startX = int(setup.m_leftMargin * g_logicalDpiX / XmlMmPerInch);
        const int startY = int(setup.m_topMargin * g_logicalDpiY / XmlMmPerInch);
        for (int p = 0; p < pageCount; ++p) {
            HCell begin = begins.at(p);
            HCell end = ends.at(p);
            QDomElement page = doc.createElement(attributeName(XmlKey::Page));
            page.setAttribute(attributeName(XmlKey::Index), p + 1);
            page.setAttribute(attributeName(XmlKey::StartPointX), startX);
            page.setAttribute(attributeName(XmlKey::StartPointY), startY);

            QDomElement columns = doc.createElement(attributeName(XmlKey::Columns));
            // Page bounds are inclusive, hence the + 1: columns 3 to 7 give a count of 5, with
            // indices 1 to 5 that restart on each page, while the width is looked up by the
            // sheet's own column number.
            columns.setAttribute(attributeName(XmlKey::Count), end.x() - begin.x() + 1);
            for (int c = begin.x(); c <= end.x(); ++c) {
                QDomElement column = doc.createElement(attributeName(XmlKey::Column));
                column.setAttribute(attributeName(XmlKey::LineIndex), c - begin.x() + 1);
                column.setAttribute(attributeName(XmlKey::Width), sheet->getColumnWidth(c));
                columns.appendChild(column);
            }
            page.appendChild(columns);

            QDomElement rows = doc.createElement(attributeName(XmlKey::Rows));
            rows.setAttribute(attributeName(XmlKey::Count), end.y() - begin.y() + 1);
            for (int r = begin.y(); r <= end.y(); ++r) {
                QDomElement row = doc.createElement(attributeName(XmlKey::Row));
                row.setAttribute(attributeName(XmlKey::LineIndex), r - begin.y() + 1);
                row.setAttribute(attributeName(XmlKey::Height), sheet->getRowHeight(r));
                rows.appendChild(row);
            }
            page.appendChild(rows);

            savePageToXMLStream(doc, page, directory, sheet, begin, end);
            sheetElement.appendChild(page);
        }
        totalPages += pageCount;
    }
    // Set last because the total is known only after all sheets have been paginated.
    root.setAttribute(attributeName(XmlKey::TotalPageCount), totalPages);
    bytes = doc.toByteArray(4);
}

// Splits the page into regions and numbers cells from 1 within each, so cells of different regions
// can carry the same x and y. In a region starting at column 4, column 6 gets x = 3.
void HSheetXML::savePageToXMLStream(QDomDocument &doc, QDomElement &pageElement,
                                    const QString &directory, HSheet *sheet, HCell &begin,
                                    HCell &end)
{
    // Hidden records are left out entirely when the page setup does not print them: no element, no
    // picture and no hook call.
    const bool skipHided = !sheet->pageSetupInfo().m_isPrintHidedData;
    const QVector<HPageRegion> regions = HPageRegions::regions(*sheet, begin, end);
    for (const HPageRegion &region : regions) {
        HPageRegions::forEachRecord(*sheet, region,
                                    [&](int column, int row, const HCellData &record) {
                                        if (skipHided && record.isHidedData())
                                            return;
                                        saveCellToXMLStream(
                                            doc, pageElement, sheet, record, directory, column,
                                            row, column - region.firstColumn + 1,
                                            row - region.firstRow + 1);
                                    });
    }
}

// ---- Cells ----

void HSheetXML::saveCellToXMLStream(QDomDocument &doc, QDomElement &pageElement, HSheet *sheet,
                                    const HCellData &record, const QString &directory,
                                    int column, int row, int x, int y)
{
    // May be null, so both hook signals below are guarded.
    HSpreadsheet *spreadsheet = sheet->spreadsheet();
    QDomElement cell = doc.createElement(attributeName(XmlKey::Cell));
    pageElement.appendChild(cell);
    cell.setAttribute(attributeName(XmlKey::X), x);
    cell.setAttribute(attributeName(XmlKey::Y), y);

    // For these two cell types the text stays empty, but the attribute is still written.
    QString text;
    if (record.m_cellType != HStyle::DecliningLine && record.m_cellType != HStyle::BarCode)
        text = sheet->getDataCellShowText(column, row);
    cell.setAttribute(attributeName(XmlKey::Text), xmlSafeText(text));

    const QFlags<HStyle::HAlignFlag> align = record.alignFlags();
    // The first match wins, with centre tested before the edges on both axes; a record with no
    // flag for an axis gets no attribute for it.
    if (align & HStyle::AlignFlagHCenter)
        cell.setAttribute(attributeName(XmlKey::AlignmentH), QStringLiteral("AlignFlagHCenter"));
    else if (align & HStyle::AlignFlagLeft)
        cell.setAttribute(attributeName(XmlKey::AlignmentH), QStringLiteral("AlignFlagLeft"));
    else if (align & HStyle::AlignFlagRight)
        cell.setAttribute(attributeName(XmlKey::AlignmentH), QStringLiteral("AlignFlagRight"));
    if (align & HStyle::AlignFlagVCenter)
        cell.setAttribute(attributeName(XmlKey::AlignmentV), QStringLiteral("AlignFlagVCenter"));
    else if (align & HStyle::AlignFlagTop)
        cell.setAttribute(attributeName(XmlKey::AlignmentV), QStringLiteral("AlignFlagTop"));
    else if (align & HStyle::AlignFlagBottom)
        cell.setAttribute(attributeName(XmlKey::AlignmentV), QStringLiteral("AlignFlagBottom"));
    cell.setAttribute(attributeName(XmlKey::BKColor), colorToString(record.m_bkColor));

    // picture: "Pic" names a file only when the file was written, and the
    // counter counts written files
    bool isExport = false;
    // Both flags start false, so no picture is drawn unless a handler asks for one; a cell marked
    // as a chart gets none either.
    bool isChart = false;
    if (spreadsheet)
        emit spreadsheet->sig_exportCellImage(sheet, column, row, isExport, isChart);
    if (isExport && !isChart) {
        // With directory "out" and the counter at 1 the path is "out/1.png". After a failed
        // drawing the next picture tries the same number.
        const QString path = directory + QLatin1Char('/') + QString::number(m_picIndex)
            + QLatin1String(PicSuffix);
        if (sheet->drawDataCellToImgFile(path, column, row)) {
            cell.setAttribute(attributeName(XmlKey::Pic), xmlSafeText(path));
            ++m_picIndex;
        }
    }

    // Emitted once the cell's own attributes are set but before its group, pen and font children,
    // so elements a handler appends come ahead of those.
    if (spreadsheet)
        emit spreadsheet->sig_exportCellCustomData(sheet, column, row, cell);

    HCell groupBegin;
    HCell groupEnd;
    // The bounds are inclusive: a group from column 2, row 2 to column 4, row 3 is written as 3
    // columns by 2 rows.
    if (record.getIsCellGroup() && sheet->isCellGroup(column, row, &groupBegin, &groupEnd)) {
        QDomElement group = doc.createElement(attributeName(XmlKey::Group));
        group.setAttribute(attributeName(XmlKey::ColCount), groupEnd.x() - groupBegin.x() + 1);
        group.setAttribute(attributeName(XmlKey::GroupRowCount), groupEnd.y() - groupBegin.y() + 1);
        cell.appendChild(group);
    }

    // 0.6 point in pixels, at 72 points per inch: 0.8 at 96 dpi. Pen widths are reduced to two
    // classes against it, so 1.0 is written as 2 and 0.5 as 1.
    const double thinWidth = 0.6 * g_logicalDpiX / 72.0;
    const struct {
        const char *name;
        quint16 index;
        HPen *pen;
    } sides[] = {
        {"LeftPen", record.m_leftPenIndex, record.getLeftPen()},
        {"TopPen", record.m_topPenIndex, record.getTopPen()},
        {"RightPen", record.m_rightPenIndex, record.getRightPen()},
        {"BottomPen", record.m_bottomPenIndex, record.getBottomPen()},
    };
    // A side gets an element only if its index is non-zero and its getter returned a pen;
    // otherwise it is simply absent.
    for (const auto &side : sides) {
        if (side.index == 0 || !side.pen)
            continue;
        QDomElement pen = doc.createElement(QString::fromLatin1(side.name));
        pen.setAttribute(attributeName(XmlKey::PenStyle), int(side.pen->getPenStyle()));
        pen.setAttribute(attributeName(XmlKey::PenWidth), side.pen->getWidth() > thinWidth ? 2 : 1);
        pen.setAttribute(
            attributeName(XmlKey::PenColor), colorToString(side.pen->getColor().rgba()));
        cell.appendChild(pen);
    }

    // Depends on the record's text index, not on the text written above, so a cell with an empty
    // Text attribute can still have a font.
    if (record.getTextIndex() != 0) {
        const HFont *poolFont = record.getFont();
        // Falls back to a default-constructed font when the record has none.
        const HFont font = poolFont ? *poolFont : HFont();
        QDomElement fontElement = doc.createElement(attributeName(XmlKey::Font));
        fontElement.setAttribute(attributeName(XmlKey::Name), xmlSafeText(font.family()));
        fontElement.setAttribute(attributeName(XmlKey::Size), font.pointSize());
        // Weight becomes a flag: 57 gives 0, 58 gives 1.
        fontElement.setAttribute(attributeName(XmlKey::Bold), font.weight() > 57 ? 1 : 0);
        // Oblique counts as italic too, since anything but the normal style gives 1.
        fontElement.setAttribute(attributeName(XmlKey::Italic),
                                 font.style() != QFont::StyleNormal ? 1 : 0);
        fontElement.setAttribute(attributeName(XmlKey::Underline), font.underline() ? 1 : 0);
        fontElement.setAttribute(
            attributeName(XmlKey::Color), colorToString(record.getFontColor()));
        cell.appendChild(fontElement);
    }
}
