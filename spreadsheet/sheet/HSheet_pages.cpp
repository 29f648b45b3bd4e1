// Pagination of a sheet: the printable page size from the page set-up, the
// page lines on columns and rows, the pages as cell ranges and the page lines
// shown in the grid.
//
// Page lines live in the pooled column and row attributes. Setting one
// re-points the line's handle at another pool entry, a search over the pool;
// a recomputation therefore reads each line once through its handle and
// searches the pool once per distinct attribute it changes, not once per
// line, so it stays linear in the number of lines.
#include <QHash>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QSizeF>
#include <QVector>

#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/sheet/HPageBreaker.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr double MillimetresPerInch = 25.4;

// Paper less margins, in pixels at the logical resolutions.
QSizeF printableSize(const HPageSetupInfo &info)
{
    double paperWidth = info.m_paperWidth;
    double paperHeight = info.m_paperHeight;
    HPageSetupInfo::getPaperSizeByType(QPagedPaintDevice::PageSize(info.m_paperType),
                                       &paperWidth, &paperHeight);
    const bool landscape = info.m_orientation == 1;
    const double pageWidth = landscape ? paperHeight : paperWidth;
    const double pageHeight = landscape ? paperWidth : paperHeight;
    const double dotsX = g_logicalDpiX / MillimetresPerInch;
    const double dotsY = g_logicalDpiY / MillimetresPerInch;
    return QSizeF(pageWidth * dotsX - info.m_leftMargin * dotsX - info.m_rightMargin * dotsX,
                  pageHeight * dotsY - info.m_topMargin * dotsY - info.m_bottomMargin * dotsY);
}

void writeSize(const QSizeF &size, double *width, double *height)
{
    if (width)
        *width = size.width();
    if (height)
        *height = size.height();
}

// Sets or clears the page line of lines of one list. The first change of a
// pool entry goes through the list's setter (which searches the pool); every
// later line holding the same entry takes the remembered result directly.
// Valid for one pass: pool entries never change and are never removed while
// the workbook lives.
template<typename Lines, typename Setter>
class PageLineWriter
{
public:
    PageLineWriter(Lines *lines, Setter setter)
        : m_lines(lines)
        , m_setter(setter)
    {
    }

    void set(int position, bool pageLine)
    {
        int *handle = m_lines->at1(position);
        if (!handle)
            return;
        QHash<int, int> &known = pageLine ? m_withLine : m_withoutLine;
        const auto it = known.constFind(*handle);
        if (it != known.constEnd()) {
            *handle = it.value();
            return;
        }
        const int before = *handle;
        (m_lines->*m_setter)(position, pageLine);
        known.insert(before, *handle);
    }

private:
    Lines *m_lines;
    Setter m_setter;
    QHash<int, int> m_withLine;     // pool index -> equal entry with the page line
    QHash<int, int> m_withoutLine;  // pool index -> equal entry without it
};

template<typename Lines, typename Setter>
PageLineWriter<Lines, Setter> pageLineWriter(Lines *lines, Setter setter)
{
    return PageLineWriter<Lines, Setter>(lines, setter);
}

// Page starts of one list: 1 and every later line with a page line.
template<typename Lines>
QVector<int> pageStarts(const Lines *lines)
{
    QVector<int> starts {1};
    for (int i = 2; i < lines->size(); ++i) {
        const auto *attr = lines->at(i);
        if (attr && attr->m_isPageLine)
            starts.append(i);
    }
    return starts;
}

} // namespace

// ---- Printable size and page lines ----

void HSheet::calcPageInfo_i(double *width, double *height)
{
    writeSize(printableSize(m_pageSetupInfo), width, height);
}

void HSheet::calcPageInfo(double *width, double *height)
{
    const QSizeF page = printableSize(m_pageSetupInfo);
    writeSize(page, width, height);
    // A host that sizes the paper to the content keeps the lines it has;
    // nothing else of the computation is observable.
    if (!m_spreadsheet || m_spreadsheet->isAutoPaperSize())
        return;

    // columns
    {
        const double fixed = getFixDataColumnsWidth();
        const double foot = getFixedFootColsWidth();
        HPageBreaker breaker(page.width(), fixed + foot,
                             (m_pageSetupInfo.m_isPrintFixedCols ? fixed : 0) + foot);
        auto writer = pageLineWriter(m_columns, &HSheetColumns::setColPageLine);
        const int end = getColumnCount() - m_fixedFootColumnCount;
        for (int c = qMax(m_fixedColumnCount, 1); c < end; ++c) {
            const HColumnAttribute *attr = m_columns->at(c);
            if (!attr)
                break;
            const bool pageLine
                = breaker.addLine(attr->m_isVisible ? attr->m_width : 0, attr->m_isManualPaging);
            if (pageLine != attr->m_isPageLine)
                writer.set(c, pageLine);
        }
    }
    // rows
    {
        const double fixed = getFixDataRowsHeight();
        const double foot = getFixedFootRowsHeight();
        HPageBreaker breaker(page.height(), fixed + foot,
                             (m_pageSetupInfo.m_isPrintFixedRows ? fixed : 0) + foot);
        auto writer = pageLineWriter(m_rows, &HSheetRows::setRowPageLine);
        const int end = getRowCount() - m_fixedFootRowCount;
        for (int r = qMax(m_fixedRowCount, 1); r < end; ++r) {
            const HRowAttribute *attr = m_rows->at(r);
            if (!attr)
                break;
            const bool pageLine
                = breaker.addLine(attr->m_isVisible ? attr->m_height : 0, attr->m_isManualPaging);
            if (pageLine != attr->m_isPageLine)
                writer.set(r, pageLine);
        }
    }
}

HCell HSheet::firstCellOfRowTallerThanPage() const
{
    if (!m_spreadsheet || m_spreadsheet->isAutoPaperSize())
        return HCell();
    // The leads of calcPageInfo: a row that does not fit beside them is
    // given a page of its own and cut at its bottom. The first body row
    // stands on the first page, below every fixed row.
    const double page = printableSize(m_pageSetupInfo).height();
    const double fixed = getFixDataRowsHeight();
    const double foot = getFixedFootRowsHeight();
    const double firstLead = fixed + foot;
    const double repeatedLead = (m_pageSetupInfo.m_isPrintFixedRows ? fixed : 0) + foot;
    const int first = qMax(m_fixedRowCount, 1);
    const int end = getRowCount() - m_fixedFootRowCount;
    for (int r = first; r < end; ++r) {
        const HRowAttribute *attr = m_rows->at(r);
        if (!attr)
            break;
        if (!attr->m_isVisible)
            continue;
        // Margins that leave no room for rows are the page set-up's matter,
        // not a row's.
        const double body = page - (r == first ? firstLead : repeatedLead);
        if (body <= 0 || attr->m_height <= body)
            continue;
        for (int c = 1; c < getColumnCount(); ++c) {
            const HCellData *cell = getCellDataPConst(c, r);
            if (cell && cell->getTextIndex() > 0)
                return HCell(c, r);
        }
        return HCell(1, r);
    }
    return HCell();
}

void HSheet::calcPageInfoByFixedRowCol(double *width, double *height)
{
    writeSize(printableSize(m_pageSetupInfo), width, height);
    auto columnWriter = pageLineWriter(m_columns, &HSheetColumns::setColPageLine);
    for (int c = qMax(m_fixedColumnCount, 1); c < getColumnCount(); ++c) {
        const HColumnAttribute *attr = m_columns->at(c);
        if (!attr)
            break;
        if (attr->m_isManualPaging && !attr->m_isPageLine)
            columnWriter.set(c, true);
    }
    auto rowWriter = pageLineWriter(m_rows, &HSheetRows::setRowPageLine);
    for (int r = qMax(m_fixedRowCount, 1); r < getRowCount(); ++r) {
        const HRowAttribute *attr = m_rows->at(r);
        if (!attr)
            break;
        if (attr->m_isManualPaging && !attr->m_isPageLine)
            rowWriter.set(r, true);
    }
}

// ---- Page lists ----

void HSheet::getBeginCellOfPages(QSet<int> &columns, QSet<int> &rows) const
{
    for (int c : pageStarts(m_columns))
        columns.insert(c);
    for (int r : pageStarts(m_rows))
        rows.insert(r);
}

void HSheet::getBeginCellOfPages(QMap<int, unsigned char> &columns,
                                 QMap<int, unsigned char> &rows) const
{
    columns.clear();
    rows.clear();
    for (int c : pageStarts(m_columns))
        columns.insert(c, 0);
    for (int r : pageStarts(m_rows))
        rows.insert(r, 0);
}

qint64 HSheet::pageCount() const
{
    return qint64(pageStarts(m_columns).size()) * pageStarts(m_rows).size();
}

void HSheet::getBeginCellOfPages(QList<HCell> &begins, QList<HCell> &ends) const
{
    const QVector<int> columns = pageStarts(m_columns);
    const QVector<int> rows = pageStarts(m_rows);
    const int lastColumn = getColumnCount() - 1;
    const int lastRow = getRowCount() - 1;
    for (int i = 0; i < columns.size(); ++i) {
        const int endColumn = i + 1 < columns.size() ? columns.at(i + 1) - 1 : lastColumn;
        for (int j = 0; j < rows.size(); ++j) {
            const int endRow = j + 1 < rows.size() ? rows.at(j + 1) - 1 : lastRow;
            begins.append(HCell(columns.at(i), rows.at(j)));
            ends.append(HCell(endColumn, endRow));
        }
    }
}

void HSheet::getOuterBeginEndCell(const HCell &begin, const HCell &end, HCell *outerBegin,
                                  HCell *outerEnd)
{
    HCell b = begin;
    HCell e = end;
    const QMap<HCell, QMap<HCell, HCell>> &blocks = m_cellGroups->blockGroups();
    QList<HCell> origins;
    // Each round grows the range by a group that sticks out of it, so the
    // loop ends once the range has swallowed every group it touches. The
    // groups of the coarser levels (HCellGroups) are looked at once the
    // level of small groups has none left.
    for (bool grown = true; grown;) {
        grown = false;
        m_cellGroups->getCrossRangeWithCellGroup(b, e, &origins);
        for (const HCell &origin : qAsConst(origins)) {
            const auto block = blocks.constFind(origin);
            if (block == blocks.constEnd())
                continue;
            for (auto group = block->cbegin(); group != block->cend(); ++group) {
                if (HCellGroups::isCrossGroupWithRange(group.key(), group.value(), b, e)
                    && !HCellGroups::isContainCells(group.key(), group.value(), b, e)) {
                    HCellGroups::mergeGroupCell(b, e, group.key(), group.value(), b, e);
                    grown = true;
                    break;
                }
            }
            if (grown)
                break;
        }
        if (grown || !m_cellGroups->hasCoarseBlocks())
            continue;
        const QMap<HCell, HCell> crossing = m_cellGroups->groupsCrossing(b, e);
        for (auto group = crossing.cbegin(); group != crossing.cend(); ++group) {
            if (!HCellGroups::isContainCells(group.key(), group.value(), b, e)) {
                HCellGroups::mergeGroupCell(b, e, group.key(), group.value(), b, e);
                grown = true;
                break;
            }
        }
    }
    if (outerBegin)
        *outerBegin = b;
    if (outerEnd)
        *outerEnd = e;
}

// ---- Page lines in the grid ----

void HSheet::drawPageLine(QPainter &painter, QPointF &from, QPointF to, bool manual)
{
    const QPen *pen = m_spreadsheet
        ? (manual ? m_spreadsheet->m_manualPageLinePen : m_spreadsheet->m_pageLinePen)
        : nullptr;
    if (!pen)
        return;
    painter.setPen(*pen);
    painter.drawLine(from, to);
}

void HSheet::drawPageLines(QPainter &painter)
{
    painter.setClipRect(QRect(0, 0, m_visibleRight, m_visibleBottom));
    const int headerWidth = visibleColumnWidth(0);
    const int headerHeight = visibleRowHeight(0);

    const int endColumn = qMin(m_endCell.x(), getColumnCount() - 1);
    int x = headerWidth;
    for (int c = m_beginCell.x(); c <= endColumn; ++c) {
        const HColumnAttribute *attr = m_columns->at(c);
        if (!attr || !attr->m_isVisible)
            continue;
        if (attr->m_isPageLine && c != m_beginCell.x()) {
            QPointF from(x, headerHeight);
            drawPageLine(painter, from, QPointF(x, m_visibleBottom), attr->m_isManualPaging);
        }
        x += attr->m_width;
    }

    const int endRow = qMin(m_endCell.y(), getRowCount() - 1);
    int y = headerHeight;
    for (int r = m_beginCell.y(); r <= endRow; ++r) {
        const HRowAttribute *attr = m_rows->at(r);
        if (!attr || !attr->m_isVisible)
            continue;
        if (attr->m_isPageLine && r != m_beginCell.y()) {
            QPointF from(headerWidth, y);
            drawPageLine(painter, from, QPointF(m_visibleRight, y), attr->m_isManualPaging);
        }
        y += attr->m_height;
    }
}
