#include "tabulex/output/HReportSheet.h"

#include <QImage>
#include <QList>
#include <QPainter>

#include <algorithm>

#include <xlsxwriter.h>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HSheetDrawer.h"
#include "tabulex/output/HReportSheetList.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"

namespace {

// Sheets whose cells are drawing another generated sheet on this thread
// right now. A sheet reached again through its own sub-report or shape
// (directly or around a cycle of names) is skipped: drawing it would recurse
// without end.
thread_local QList<const HSheet *> s_sheetsDrawingOthers;

// A sheet name as one file-name part: no path separators, no "..", no
// control characters, so the picture file stays in the export folder.
QString fileNamePart(const QString &name)
{
    QString part = name;
    for (QChar &c : part) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20
            || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    // Pairs replaced left to right leave no two dots side by side.
    part.replace(QLatin1String(".."), QLatin1String("__"));
    return part;
}

// A chart cell ("$$chart" in its shown text, case-sensitive) shows no text:
// the chart is drawn over it elsewhere.
bool isChartText(const QString &text)
{
    return text.contains(QLatin1String("$$chart"), Qt::CaseSensitive);
}

} // namespace

HReportSheet::HReportSheet(HTabulex *report)
    : HSheet(report)
    , reportObject(report)
{
    connect(this, &HSheet::sig_drawCell, this, &HReportSheet::onDrawCell);
    connect(this, &HSheet::sig_drawCellText, this, &HReportSheet::onDrawCellText);
    connect(this, &HSheet::sig_exportCellToXlsx, this, &HReportSheet::onExportCellToXlsx);
}

HReportSheet::~HReportSheet()
{
    // Only pictures were counted when they were put in: a null entry holds
    // none.
    for (QImage *image : qAsConst(cellPluginImages)) {
        if (image) {
            delete image;
            minusMallocCount();
        }
    }
    cellPluginImages.clear();
    for (QImage *image : qAsConst(shapePluginImages)) {
        if (image) {
            delete image;
            minusMallocCount();
        }
    }
    shapePluginImages.clear();
}

// ---- Drawing ----

// Draws the generated sheet of that name as one page into area (painter
// coordinates), clipped to it. Nothing for a name the report has not
// generated, or for a sheet already drawing another one further up.
static void drawGeneratedSheet(
    QPainter &painter, const HReportSheet &owner, const QRectF &area, const QString &name)
{
    if (!owner.reportObject || area.width() <= 0 || area.height() <= 0)
        return;
    HSheet *sheet = owner.reportObject->reportSheetList().find(name);
    if (!sheet || sheet == &owner || s_sheetsDrawingOthers.contains(sheet))
        return;

    s_sheetsDrawingOthers.append(&owner);
    painter.save();
    painter.translate(area.topLeft());
    const QRectF page(0, 0, area.width(), area.height());
    painter.setClipRect(page, Qt::ReplaceClip);
    HSheetDrawer::drawSheetPage(painter, *sheet, 0, HCell(1, 1),
        HCell(sheet->getColumnCount() - 1, sheet->getRowCount() - 1), page);
    painter.restore();
    s_sheetsDrawingOthers.removeLast();
}

void HReportSheet::onDrawCell(
    QPainter &painter, int, int x, int y, const QRectF &r, const QRectF &quadrantRect)
{
    HCell cell(x, y);
    HCell begin;
    if (isCellGroup(x, y, &begin))
        cell = begin;

    QRectF target = r.adjusted(1, 1, -1, -1);
    // The screen passes no area for cells inside the data range.
    if (!quadrantRect.isNull())
        target = target.intersected(quadrantRect);
    if (target.isEmpty())
        return;

    if (const QImage *image = cellPluginImages.value(cell)) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *image);
        painter.restore();
    }

    const HDBCellData *binding = subReportCells.value(cell);
    if (!binding)
        return;
    drawGeneratedSheet(painter, *this, target, binding->subReportSheetNameList().value(0));
}

void HReportSheet::onDrawCellText(
    QPainter &, const QRectF &, const QString &cellStr, QString &showStr)
{
    if (isChartText(cellStr))
        showStr.clear();
}

void HReportSheet::drawShapePlugin(QPainter &painter, const QRectF &r, HGraphicsRectItem *item)
{
    if (!item || !item->isVisible())
        return;
    // Shapes stand in scene coordinates, which count the header column and
    // row; a form sheet is drawn with its headers.
    QRectF area = r;
    if (sheetType() != HStyle::SheetType_Form)
        area.translate(-getColumnWidth(0), -getRowHeight(0));

    if (const QImage *image = shapePluginImages.value(item->name())) {
        painter.save();
        painter.setClipRect(area, Qt::ReplaceClip);
        painter.drawImage(area, *image);
        painter.restore();
        return;
    }
    const QList<QString> names = item->sheetNameList();
    if (!names.isEmpty())
        drawGeneratedSheet(painter, *this, area, names.first());
}

// The rectangle of the whole split group B..E for its piece whose top-left
// cell (column, row) has the rectangle rect.
static QRectF wholeGroupRect(
    const HSheet &sheet, const QRectF &rect, int column, int row, const HCell &b, const HCell &e)
{
    return QRectF(rect.x() - sheet.getColumnsWidth(b.x(), column - 1),
        rect.y() - sheet.getRowsHeight(b.y(), row - 1), sheet.getColumnsWidth(b.x(), e.x()),
        sheet.getRowsHeight(b.y(), e.y()));
}

void HReportSheet::drawDataCellBkPic(QPainter &painter, int column, int row, QRectF clipRect,
    QRectF pictureRect, const HCellData *cell)
{
    const auto piece = splitGroupCells.constFind(HCell(column, row));
    if (piece != splitGroupCells.constEnd() && piece->size() >= 2)
        pictureRect = wholeGroupRect(*this, pictureRect, column, row, piece->at(0), piece->at(1));
    HSheet::drawDataCellBkPic(painter, column, row, clipRect, pictureRect, cell);
}

void HReportSheet::drawCellShowText(QPainter &painter, int column, int row, const QRectF &rect,
    const QRectF &signalRect, const HCellData *cell, QString &text)
{
    // A piece of a split group holds its own part of the text (the writer
    // flowed the lines over the pieces), so it is laid out in the piece's own
    // rectangle like any cell: laid out over the whole group and clipped to
    // the piece, a short text would fall outside every piece but one.
    if (isChartText(text))
        text.clear();
    HSheet::drawCellShowText(painter, column, row, rect, signalRect, cell, text);
}

bool HReportSheet::hasCellDrawingHooks() const
{
    if (g_pCellCustomPaintFun || !cellPluginImages.isEmpty() || !subReportCells.isEmpty())
        return true;
    // The constructor's two connections stay for the sheet's life; any
    // further receiver draws on every cell.
    return receivers(SIGNAL(sig_drawCell(QPainter &, int, int, int, QRectF, QRectF))) > 1
        || receivers(SIGNAL(sig_drawCellText(QPainter &, QRectF, QString, QString &))) > 1;
}

bool HReportSheet::isGroupCellInCrossPage(const HCell &cell, HCellRange &range) const
{
    const auto it = splitGroupRanges.constFind(cell);
    if (it == splitGroupRanges.constEnd())
        return false;
    range = it.value();
    return true;
}

// ---- Sliding towards the alignment side ----

void HReportSheet::moveAllCellsByAlign()
{
    QList<HCell> left, right, top, bottom;
    for (auto it = alignMoveCells.cbegin(); it != alignMoveCells.cend(); ++it) {
        switch (it.value()) {
        case HStyle::AlignFlagLeft:
            left.append(it.key());
            break;
        case HStyle::AlignFlagRight:
            right.prepend(it.key());
            break;
        case HStyle::AlignFlagTop:
            top.append(it.key());
            break;
        case HStyle::AlignFlagBottom:
            bottom.prepend(it.key());
            break;
        default:
            break;
        }
    }
    moveCellsByAlign(left, HStyle::AlignFlagLeft);
    moveCellsByAlign(right, HStyle::AlignFlagRight);
    moveCellsByAlign(top, HStyle::AlignFlagTop);
    moveCellsByAlign(bottom, HStyle::AlignFlagBottom);
}

void HReportSheet::moveCellsByAlign(QList<HCell> &cells, HStyle::HAlignFlag flag)
{
    int dx = 0;
    int dy = 0;
    switch (flag) {
    case HStyle::AlignFlagLeft:
        dx = -1;
        break;
    case HStyle::AlignFlagRight:
        dx = 1;
        break;
    case HStyle::AlignFlagTop:
        dy = -1;
        break;
    case HStyle::AlignFlagBottom:
        dy = 1;
        break;
    default:
        return;
    }
    const int columnCount = getColumnCount();
    const int rowCount = getRowCount();

    for (const HCell &start : qAsConst(cells)) {
        HCellData *record = getCellDataP(start);
        if (!record)
            continue; // nothing to move
        HCell b = start;
        HCell e = start;
        const bool isGroup = isCellGroup(start, &b, &e) && b == start;
        if (!isGroup)
            b = e = start;

        // Step k enters one line of cells beside the area (a column for a
        // sideways slide, a row for an upright one), as long as the area's
        // width or height. The whole line must be free, or a moved group
        // would bury records under its covered cells.
        const auto lineIsFree = [&](int k) {
            const int x0 = dx < 0 ? b.x() - k : dx > 0 ? e.x() + k : b.x();
            const int x1 = dx == 0 ? e.x() : x0;
            const int y0 = dy < 0 ? b.y() - k : dy > 0 ? e.y() + k : b.y();
            const int y1 = dy == 0 ? e.y() : y0;
            if (x0 < 1 || x1 >= columnCount || y0 < 1 || y1 >= rowCount)
                return false;
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    if (getCellDataPConst(x, y) || isCellGroup(x, y))
                        return false;
                }
            }
            return true;
        };
        int steps = 0;
        while (lineIsFree(steps + 1))
            ++steps;
        if (steps == 0)
            continue;
        const HCell target(start.x() + dx * steps, start.y() + dy * steps);

        if (isGroup) {
            unmergeCells(b, e);
            removeRangeCellDataMap(b, b, false, false); // taken, not deleted
            removeRangeCellDataMap(b, e, false, true); // the covered records go
            addCellDataMap(target.x(), target.y(), record);
            mergeCells(target, HCell(target.x() + e.x() - b.x(), target.y() + e.y() - b.y()), true);
        } else {
            removeRangeCellDataMap(start, start, false, false);
            addCellDataMap(target.x(), target.y(), record);
        }
    }
}

// ---- Removed columns and rows ----

void HReportSheet::updateActualValueListByRemoveColRows(
    QMap<int, int> &removedColumns, QMap<int, int> &removedRows)
{
    if (removedColumns.isEmpty() && removedRows.isEmpty())
        return;
    // Keys come sorted; the lines removed before an index are found by
    // binary search.
    const QList<int> columns = removedColumns.keys();
    const QList<int> rows = removedRows.keys();
    // Removed before index, or -1 when index itself is removed.
    const auto shiftOf = [](const QList<int> &removed, int index) {
        const auto it = std::lower_bound(removed.cbegin(), removed.cend(), index);
        if (it != removed.cend() && *it == index)
            return -1;
        return int(it - removed.cbegin());
    };

    HCellMap<QString> moved;
    int lastRow = -1;
    int rowShift = -1;
    for (auto it = actualValues.cbegin(); it != actualValues.cend(); ++it) {
        const HCell &cell = it.key();
        if (cell.y() != lastRow) {
            lastRow = cell.y();
            rowShift = shiftOf(rows, lastRow);
        }
        if (rowShift < 0)
            continue;
        const int columnShift = shiftOf(columns, cell.x());
        if (columnShift < 0)
            continue;
        // Removing lines keeps the order of the others: appending at the
        // end keeps the map sorted.
        moved.insert(moved.cend(), HCell(cell.x() - columnShift, cell.y() - rowShift), it.value());
    }
    actualValues.swap(moved);
}

// ---- Plug-in pictures in XLSX ----

void HReportSheet::onExportCellToXlsx(
    lxw_worksheet *worksheet, int col, int row, int xlsCol, int xlsRow, const QString &dirName)
{
    const QImage *image = cellPluginImages.value(HCell(col, row));
    if (!worksheet || !image)
        return;
    const QString path = dirName + QLatin1String("/pluginImg_") + fileNamePart(sheetName())
        + QLatin1Char('_') + QString::number(col) + QLatin1Char('_') + QString::number(row)
        + QLatin1String(".png");
    // Inserting anyway would put in a stale file of an earlier export of the
    // same name, or fail.
    if (!image->save(path))
        return;
    lxw_image_options options {};
    options.x_offset = 2;
    options.y_offset = 2;
    options.x_scale = 0.86;
    options.y_scale = 0.97;
    worksheet_insert_image_opt(
        worksheet, lxw_row_t(xlsRow), lxw_col_t(xlsCol), path.toUtf8().constData(), &options);
}

// ---- Page information and sizes ----

void HReportSheet::calcPageInfo_i(double *width, double *height)
{
    HSheet::calcPageInfo_i(width, height);
}

void HReportSheet::calcPageInfo(double *width, double *height)
{
    HSheet::calcPageInfo(width, height);
}

void HReportSheet::calcPageInfoByFixedRowCol(double *width, double *height)
{
    HSheet::calcPageInfoByFixedRowCol(width, height);
}

void HReportSheet::setColumnWidth_i(int column, int width)
{
    HSheet::setColumnWidth_i(column, width);
}

void HReportSheet::setRowHeight_i(int row, int height)
{
    HSheet::setRowHeight_i(row, height);
}
