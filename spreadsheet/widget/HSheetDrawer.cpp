#include "spreadsheet/widget/HSheetDrawer.h"

#include <QBrush>
#include <QByteArray>
#include <QColor>
#include <QGraphicsItem>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QVector>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/sheet/HCellBatchPainter.h"
#include "spreadsheet/sheet/HPageFooterSheet.h"
#include "spreadsheet/sheet/HPageHeaderSheet.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "spreadsheet/widget/HPageSetupInfo.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

namespace DrawerKey {
    constexpr char ExportSheetNames[] = "ExportSheetNames";
}

// ---- Positions of lines on a page block ----

// The lines first..last of one axis laid out from an origin: edge(i) is the
// left (top) edge of line i and farEdge() the right (bottom) edge of the
// range. Hidden lines count 0. Lines outside the range are placed beside it,
// so merged cells reaching across the range's ends get their true extent.
class PageAxis {
public:
    using SizeOf = int (HSheet::*)(int) const;

    PageAxis(const HSheet &sheet, SizeOf sizeOf, int first, int last, int origin)
        : m_sheet(sheet)
        , m_sizeOf(sizeOf)
        , m_first(first)
        , m_last(last)
    {
        m_edges.reserve(qMax(last - first + 2, 1));
        m_edges.append(origin);
        for (int i = first; i <= last; ++i)
            m_edges.append(m_edges.last() + size(i));
    }

    int first() const { return m_first; }
    int last() const { return m_last; }
    bool isEmpty() const { return m_first > m_last; }
    int farEdge() const { return m_edges.last(); }

    int edge(int line) const
    {
        if (line < m_first)
            return m_edges.first() - sum(line, m_first - 1);
        if (line > m_last)
            return farEdge() + sum(m_last + 1, line - 1);
        return m_edges.at(line - m_first);
    }
    // Right (bottom) edge of a line.
    int endEdge(int line) const { return edge(line + 1); }

private:
    int size(int line) const { return (m_sheet.*m_sizeOf)(line); }
    int sum(int from, int to) const
    {
        int s = 0;
        for (int i = from; i <= to; ++i)
            s += size(i);
        return s;
    }

    const HSheet &m_sheet;
    SizeOf m_sizeOf;
    int m_first;
    int m_last;
    QVector<int> m_edges;
};

// Which records of a strip are drawn.
enum class Records { All, EveryPageOnly };

// Draws the stored records of cols x rows, row by row and left to right.
// Only the stored records are visited, so a page costs what it holds.
void drawRange(HCellBatchPainter &cells, HSheet &sheet, const PageAxis &cols, const PageAxis &rows,
    const QRectF &clip, Records which)
{
    if (cols.isEmpty() || rows.isEmpty())
        return;
    const bool printHidden = sheet.pageSetupInfo().m_isPrintHidedData;
    const HCellGroups *groups = sheet.getCellGroups();
    const bool hasGroups = groups && !groups->groups().isEmpty();
    const HCellDataMap &map = sheet.cellDataMap();
    for (auto rowIt = map.lowerBound(rows.first());
         rowIt != map.end() && rowIt.key() <= rows.last(); ++rowIt) {
        const int y = rowIt.key();
        const HRowCellMap *rowMap = rowIt.value();
        if (!rowMap)
            continue;
        for (auto it = rowMap->lowerBound(cols.first());
             it != rowMap->end() && it.key() <= cols.last(); ++it) {
            const int x = it.key();
            const HCellData *record = it.value();
            if (!record || (record->m_isHidedData && !printHidden))
                continue;
            if (which == Records::EveryPageOnly && !record->m_isShowEveryPage)
                continue;
            int right = cols.endEdge(x);
            int bottom = rows.endEdge(y);
            HCell groupBegin, groupEnd;
            if (hasGroups && groups->isCellGroup(x, y, &groupBegin, &groupEnd)) {
                // A covered record under a group would paint over the group's
                // content; the screen skips it too.
                if (groupBegin != HCell(x, y))
                    continue;
                if (record->m_isCellGroup) {
                    right = cols.endEdge(groupEnd.x());
                    bottom = rows.endEdge(groupEnd.y());
                }
            }
            const int left = cols.edge(x);
            const int top = rows.edge(y);
            cells.drawCell(QRectF(left, top, right - left, bottom - top), x, y, record, clip);
        }
    }
}

// Merged groups that overlap the range from a begin cell outside it, found
// through the registry's blocks. Each group once, although it is filed
// under every block it touches: a second draw would repeat its text in the
// output.
void drawGroupsReachingIn(HCellBatchPainter &cells, HSheet &sheet, const PageAxis &cols,
    const PageAxis &rows, const QRectF &clip)
{
    const HCellGroups *groups = sheet.getCellGroups();
    if (!groups || groups->groups().isEmpty() || cols.isEmpty() || rows.isEmpty())
        return;
    const HCell begin(cols.first(), rows.first());
    const HCell end(cols.last(), rows.last());
    QList<HCell> origins;
    groups->getCrossRangeWithCellGroup(begin, end, &origins);
    QMap<HCell, HCell> reaching;
    for (const HCell &origin : qAsConst(origins)) {
        const auto block = groups->blockGroups().constFind(origin);
        if (block == groups->blockGroups().constEnd())
            continue;
        for (auto g = block->cbegin(); g != block->cend(); ++g) {
            if (HCellGroups::isCrossGroupWithRange(g.key(), g.value(), begin, end)
                && !HCellGroups::isInGroup(g.key(), begin, end))
                reaching.insert(g.key(), g.value());
        }
    }
    // Groups too large for the blocks above are filed on coarser levels.
    if (groups->hasCoarseBlocks()) {
        const QMap<HCell, HCell> crossing = groups->groupsCrossing(begin, end);
        for (auto g = crossing.cbegin(); g != crossing.cend(); ++g) {
            if (!HCellGroups::isInGroup(g.key(), begin, end))
                reaching.insert(g.key(), g.value());
        }
    }
    for (auto g = reaching.cbegin(); g != reaching.cend(); ++g) {
        const HCell &gb = g.key();
        const HCell &ge = g.value();
        const HCellData *record = sheet.getCellDataPConst(gb.x(), gb.y());
        if (!record)
            continue;
        const int left = cols.edge(gb.x());
        const int top = rows.edge(gb.y());
        cells.drawCell(
            QRectF(left, top, cols.endEdge(ge.x()) - left, rows.endEdge(ge.y()) - top), gb.x(),
            gb.y(), record, clip);
    }
}

// ---- Placing pages on the paper ----

// Margins of the printer's page layout in device pixels, truncated.
struct Margins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

Margins readMargins(const QPrinter &printer)
{
    const QMarginsF mm = printer.pageLayout().margins(QPageLayout::Millimeter);
    const double dpiX = printer.logicalDpiX(); // PdmDpiX
    const double dpiY = printer.logicalDpiY(); // PdmDpiY
    Margins m;
    m.left = int(mm.left() * dpiX / 25.4);
    m.right = int(mm.right() * dpiX / 25.4);
    m.top = int(mm.top() * dpiY / 25.4);
    m.bottom = int(mm.bottom() * dpiY / 25.4);
    return m;
}

// Size of a page's block as listed (begin not adjusted): a page of the first
// band sums the fixed lines itself; a later one adds them when repeated.
QSize blockSize(const HSheet &sheet, const HCell &begin, const HCell &end)
{
    const HPageSetupInfo &setup = sheet.pageSetupInfo();
    int width = begin.x() != 1 && setup.m_isPrintFixedCols ? sheet.getFixDataColumnsWidth() : 0;
    width += sheet.getColumnsWidth(begin.x(), end.x());
    int height = begin.y() != 1 && setup.m_isPrintFixedRows ? sheet.getFixDataRowsHeight() : 0;
    height += sheet.getRowsHeight(begin.y(), end.y());
    return QSize(width, height);
}

// ---- One page's block ----

// How the cells of a page are drawn: what lies under them, and the memo of
// shown texts of the output run.
struct PageCells {
    HCellBatchPainter::Ground ground = HCellBatchPainter::Ground::Unknown;
    HShownTextMemo *memo = nullptr;
};

void drawPageBlock(QPainter &painter, HSheet &sheet, int pageIndex, const HCell &begin,
    const HCell &end, const QRectF &clip, const PageCells &how)
{
    if (HSpreadsheet *book = sheet.spreadsheet())
        book->addPageIndex(&sheet);

    const HPageSetupInfo &setup = sheet.pageSetupInfo();
    const int fixedCols = sheet.getFixColumnCount();
    const int fixedRows = sheet.getFixRowCount();
    // A page of the first band starts its body after the fixed lines, which
    // it shows in any case.
    const int bodyX = begin.x() == 1 ? qMax(fixedCols, 1) : begin.x();
    const int bodyY = begin.y() == 1 ? qMax(fixedRows, 1) : begin.y();
    const bool showFixedCols = begin.x() == 1 || setup.m_isPrintFixedCols;
    const bool showFixedRows = begin.y() == 1 || setup.m_isPrintFixedRows;
    const int fw = showFixedCols ? sheet.getFixDataColumnsWidth() : 0;
    const int fh = showFixedRows ? sheet.getFixDataRowsHeight() : 0;

    const PageAxis fixedColAxis(sheet, &HSheet::getColumnWidth, 1, fixedCols - 1, 0);
    const PageAxis fixedRowAxis(sheet, &HSheet::getRowHeight, 1, fixedRows - 1, 0);
    const PageAxis bodyColAxis(sheet, &HSheet::getColumnWidth, bodyX, end.x(), fw);
    const PageAxis bodyRowAxis(sheet, &HSheet::getRowHeight, bodyY, end.y(), fh);

    {
        // The cells are done, borders included, before the shapes go on top.
        HCellBatchPainter cells(sheet, painter, how.ground, how.memo);
        // Later parts paint over earlier ones where they overlap.
        if (showFixedCols && showFixedRows)
            drawRange(cells, sheet, fixedColAxis, fixedRowAxis, clip, Records::All);
        // On later pages the repeated strips show only the cells marked for
        // every page.
        const Records repeated = pageIndex == 0 ? Records::All : Records::EveryPageOnly;
        if (showFixedRows)
            drawRange(cells, sheet, bodyColAxis, fixedRowAxis, clip, repeated);
        if (showFixedCols)
            drawRange(cells, sheet, fixedColAxis, bodyRowAxis, clip, repeated);
        drawRange(cells, sheet, bodyColAxis, bodyRowAxis, clip, Records::All);
        drawGroupsReachingIn(cells, sheet, bodyColAxis, bodyRowAxis, clip);
    }

    // Shapes sit at scene positions, not per page: only the first page
    // carries them.
    if (pageIndex != 0)
        return;
    HGraphicsScene *scene = sheet.getGraphicsSceneP();
    if (!scene)
        return;
    const QList<QGraphicsItem *> items = scene->items(Qt::DescendingOrder);
    for (QGraphicsItem *item : items) {
        if (auto *plugin = dynamic_cast<HGraphicsRectItem *>(item))
            sheet.drawShapePlugin(painter, plugin->boundingRect(), plugin);
    }
}

// Draws one page's block on the printable area, centred where the page
// set-up says, then the workbook's watermark over it.
void placePage(QPainter &painter, QPrinter &printer, HSpreadsheet &book, HSheet &sheet,
    int pageIndex, const HCell &begin, const HCell &end, const PageCells &how)
{
    const QSize block = blockSize(sheet, begin, end);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const HPageSetupInfo &setup = sheet.pageSetupInfo();
    const double dx = setup.m_isCenterH ? (page.width() - block.width()) * 0.5 : 0;
    const double dy = setup.m_isCenterV ? (page.height() - block.height()) * 0.5 : 0;

    const QRectF clip(-1, -1, block.width() + 2, block.height() + 2);
    painter.translate(dx, dy);
    painter.setClipRect(clip, Qt::ReplaceClip);
    drawPageBlock(painter, sheet, pageIndex, begin, end, clip, how);
    painter.translate(-dx, -dy);

    if (book.isDrawWatermark())
        book.drawWatermark(painter, QRect(int(dx), int(dy), block.width(), block.height()));
}

// ---- Header and footer bands ----

// How the three cells of a band's row 1 are drawn.
enum class BandStyle {
    // drawSheet: whole cells (background, picture, text, borders), texts as
    // stored.
    WholeCells,
    // drawSheets: page tags replaced, text and picture only; the middle cell
    // sits L + R further left than in drawSheet.
    TagsReplaced,
};

// Row 1 of a band with the origin on the band's left edge: the first cell
// there, the second about the paper's middle, the third ending on the right
// margin line.
void drawBandCells(QPainter &painter, HPageHeaderSheet &band, double paperWidth, const Margins &m,
    const QRectF &bandClip, BandStyle style)
{
    const int h = band.getAllRowsHeight();
    const int w1 = band.getColumnWidth(1);
    const int w2 = band.getColumnWidth(2);
    const int w3 = band.getColumnWidth(3);
    const double centre = style == BandStyle::WholeCells
        ? (paperWidth - w2) * 0.5
        : (paperWidth - w2) * 0.5 - m.left - m.right;
    const QRectF rects[3] = {
        QRectF(0, 0, w1, h),
        QRectF(centre, 0, w2, h),
        QRectF(paperWidth - w3 - m.left - m.right, 0, w3, h),
    };
    for (int column = 1; column <= 3; ++column) {
        const HCellData *record = band.getCellDataPConst(column, 1);
        if (!record)
            continue;
        const QRectF &rect = rects[column - 1];
        if (style == BandStyle::WholeCells) {
            band.drawDataCell(painter, rect, column, 1, record, bandClip);
            continue;
        }
        QString text = band.getCellText(column, 1);
        if (!text.isEmpty()) {
            text = band.calcPageheader(text);
            band.drawCellShowText(painter, column, 1, rect, rect, record, text);
        }
        if (record->bkPicIndex() != 0)
            band.drawDataCellBkPic(painter, column, 1, rect, rect, record);
    }
}

// The header above the top margin line and the footer below the bottom one,
// each starting on the left margin line. The painter's origin is the
// printable area's top-left before and after.
void drawBands(QPainter &painter, const QPrinter &printer, HPageHeaderSheet *header,
    HPageHeaderSheet *footer, const Margins &m, BandStyle style)
{
    const double paperWidth = printer.paperRect(QPrinter::DevicePixel).width();
    const double pageHeight = printer.pageRect(QPrinter::DevicePixel).height();

    const QRectF headerClip(0, 0, paperWidth, m.top);
    const int headerHeight = header ? header->getAllRowsHeight() : 0;
    painter.translate(-m.left, -m.top);
    painter.setClipRect(headerClip, Qt::ReplaceClip);
    painter.translate(m.left, m.top - headerHeight);
    if (header)
        drawBandCells(painter, *header, paperWidth, m, headerClip, style);
    painter.translate(0, headerHeight);

    const QRectF footerClip(0, 0, paperWidth, m.bottom);
    painter.translate(-m.left, pageHeight);
    painter.setClipRect(footerClip, Qt::ReplaceClip);
    painter.translate(m.left, 0);
    if (footer)
        drawBandCells(painter, *footer, paperWidth, m, footerClip, style);
    painter.translate(0, -pageHeight);
}

// The sheet names listed under "ExportSheetNames" of the workbook's export
// selection; empty (export everything) for anything else. Elements that
// are not strings are ignored.
QSet<QString> exportSheetNames(const QString &selection)
{
    QSet<QString> names;
    const QJsonDocument doc = QJsonDocument::fromJson(selection.toUtf8());
    if (!doc.isObject())
        return names;
    const QJsonValue list = doc.object().value(QLatin1String(DrawerKey::ExportSheetNames));
    if (!list.isArray())
        return names;
    for (const QJsonValue &v : list.toArray()) {
        if (v.isString())
            names.insert(v.toString());
    }
    return names;
}

// The workbook's background colour and picture over the whole printable area.
void drawSheetBackground(QPainter &painter, const QPrinter &printer, const HSpreadsheet &book)
{
    const QRgb color = book.sheetBKColor();
    if (color != 0xFFFFFFFF) {
        const QRectF area(0, 0, printer.widthMM() / 25.4 * g_logicalDpiX,
            printer.heightMM() / 25.4 * g_logicalDpiY);
        // QColor(QRgb) ignores the alpha byte: the fill is always opaque.
        const QColor fill(color);
        painter.setPen(fill);
        painter.setBrush(QBrush(fill, Qt::SolidPattern));
        painter.drawRects(&area, 1);
    }
    const QByteArray bytes = book.sheetBKImage();
    if (!bytes.isEmpty()) {
        // Decoded within the picture size limit, as cell pictures are.
        const QImage image = HPicLibrary::decode(bytes);
        if (!image.isNull())
            painter.drawImage(QPointF(0, 0), image);
    }
}

} // namespace

// ---- HSheetDrawer ----

HSheetDrawer::HSheetDrawer(HSpreadsheet *spreadsheet, QPrinter *printer)
    : QObject(spreadsheet)
    , m_spreadsheet(spreadsheet)
    , m_printer(printer)
{
}

HSheetDrawer::~HSheetDrawer()
{
    m_spreadsheet = nullptr;
    m_printer = nullptr;
}

void HSheetDrawer::drawSheetPage(QPainter &painter, HSheet &sheet, int pageIndex,
    const HCell &begin, const HCell &end, const QRectF &clip)
{
    // The caller's ground is unknown (a host cell or shape, say): cell
    // backgrounds are all drawn.
    drawPageBlock(painter, sheet, pageIndex, begin, end, clip, PageCells());
}

void HSheetDrawer::drawSheet(HSheet *sheet)
{
    // A painter already on the printer means an output is under way and this
    // call came from one of its drawing hooks.
    if (!sheet || !m_spreadsheet || !m_printer || m_printer->paintingActive())
        return;
    // The bands take this sheet's current texts even when it is bound
    // already, and end up bound to it: left bound to another sheet, they
    // would keep this sheet's texts on that sheet's next pages.
    HPageHeaderSheet *header = m_spreadsheet->pageHeaderSheet();
    HPageHeaderSheet *footer = m_spreadsheet->pageFooterSheet();
    for (HPageHeaderSheet *band : { header, footer }) {
        if (band) {
            band->setCurrSheet(nullptr);
            band->setCurrSheet(sheet);
        }
    }

    sheet->pageSetupInfo().initPrinter(m_printer, sheet->sheetName());
    const Margins margins = readMargins(*m_printer);

    QPainter painter;
    if (!painter.begin(m_printer))
        return;
    QList<HCell> begins, ends;
    sheet->getBeginCellOfPages(begins, ends);
    // Nothing is drawn under the cells but the paper.
    HShownTextMemo memo;
    const PageCells how { HCellBatchPainter::Ground::White, &memo };
    for (int i = 0; i < begins.size(); ++i) {
        if (i > 0)
            m_printer->newPage();
        placePage(
            painter, *m_printer, *m_spreadsheet, *sheet, i, begins.at(i), ends.at(i), how);
        drawBands(painter, *m_printer, header, footer, margins, BandStyle::WholeCells);
    }
    painter.end();
}

void HSheetDrawer::drawSheets(QList<HSheet *> &sheets)
{
    if (!m_spreadsheet || !m_printer || m_printer->paintingActive())
        return;

    const QSet<QString> names = exportSheetNames(m_spreadsheet->getSelExportSheets());
    QList<HSheet *> selected;
    for (HSheet *sheet : qAsConst(sheets)) {
        if (sheet && (names.isEmpty() || names.contains(sheet->sheetName())))
            selected.append(sheet);
    }
    m_spreadsheet->m_pageIndex = 0;

    // The copies are drawn here, so the device must not multiply them again.
    const int copies = qMax(m_printer->copyCount(), 1);
    const bool collate = m_printer->collateCopies();
    const int outerCopies = collate ? copies : 1;
    const int innerCopies = collate ? 1 : copies;
    m_printer->setCopyCount(1);
    const bool hasRange = m_printer->printRange() == QPrinter::PageRange;
    const int fromPage = m_printer->fromPage();
    const int toPage = m_printer->toPage();

    if (!selected.isEmpty())
        selected.first()->pageSetupInfo().initPrinter(m_printer, QString());
    QPainter painter;
    if (!painter.begin(m_printer))
        return;

    HPageHeaderSheet *header = m_spreadsheet->pageHeaderSheet();
    HPageHeaderSheet *footer = m_spreadsheet->pageFooterSheet();
    HShownTextMemo memo;
    PageCells how;
    how.memo = &memo;
    if (QColor(m_spreadsheet->sheetBKColor()) == QColor(Qt::white)
        && m_spreadsheet->sheetBKImage().isEmpty())
        how.ground = HCellBatchPainter::Ground::White;
    bool firstPage = true;
    for (int copy = 0; copy < outerCopies; ++copy) {
        int documentPage = 0;
        for (HSheet *sheet : qAsConst(selected)) {
            // The painter is active: the new layout applies from the next page.
            sheet->pageSetupInfo().initPrinter(m_printer, QString());
            const Margins margins = readMargins(*m_printer);
            if (header)
                header->setCurrSheet(sheet);
            if (footer)
                footer->setCurrSheet(sheet);
            if (sheet->isSubReportSheet())
                continue;
            QList<HCell> begins, ends;
            sheet->getBeginCellOfPages(begins, ends);
            for (int i = 0; i < begins.size(); ++i) {
                ++documentPage;
                for (int k = 0; k < innerCopies; ++k) {
                    if (hasRange && (documentPage < fromPage || documentPage > toPage))
                        continue;
                    if (!firstPage)
                        m_printer->newPage();
                    firstPage = false;
                    // The bands of the previous page left their clip set.
                    painter.setClipping(false);
                    drawSheetBackground(painter, *m_printer, *m_spreadsheet);
                    placePage(painter, *m_printer, *m_spreadsheet, *sheet, i, begins.at(i),
                        ends.at(i), how);
                    drawBands(
                        painter, *m_printer, header, footer, margins, BandStyle::TagsReplaced);
                }
            }
        }
    }
    painter.end();
}
