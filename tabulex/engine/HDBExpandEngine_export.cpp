// Writing the expanded grid into the output sheet.
//
// Zero-size columns and rows (hidden, or of width or height 0) that the
// finished sheet drops are never written: every output line gets its final
// index before the first cell is written, so the cells, merges, page breaks,
// pages and every side table are keyed by the cells the sheet keeps, and the
// removal costs one pass over the lines instead of one pass over the records
// per removed line.
//
// With paging, merges wait until the page layout is known and are then cut
// into one piece per page; every number compared there (page starts, merge
// rows, the repeated row groups' breaks) is a row of the written sheet.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QDir>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellTypeInfos.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/model/HTableRegions.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HRichText.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "spreadsheet/widget/HPageSetupInfo.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/report/HTimingLog.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HCustomUploadSqlInfo.h"
#include "tabulex/template/HUploadSqlInfo.h"

namespace {

// Output lines (columns or rows, by output index) and where they end up in
// the written sheet. A removed line has no final index (-1); the lookups of
// a span go to its first and last kept line in O(1).
class LineMap
{
public:
    // kept[i]: line i stays. visible[i]: line i has a size on the sheet.
    void build(const std::vector<char> &kept, const std::vector<char> &visible)
    {
        const int n = int(kept.size());
        m_final.assign(n, -1);
        m_nextKept.assign(n + 1, n);
        m_prevKept.assign(n, -1);
        m_visiblePrefix.assign(n + 1, 0);
        int next = 0;
        for (int i = 0; i < n; ++i) {
            if (kept[i])
                m_final[i] = next++;
            m_prevKept[i] = kept[i] ? i : (i > 0 ? m_prevKept[i - 1] : -1);
            m_visiblePrefix[i + 1] = m_visiblePrefix[i] + (visible[i] ? 1 : 0);
        }
        for (int i = n - 1; i >= 0; --i)
            m_nextKept[i] = kept[i] ? i : m_nextKept[i + 1];
        m_count = next;
    }
    int count() const { return m_count; }
    int size() const { return int(m_final.size()); }
    // Every line stays, at its own index.
    bool keepsAll() const { return m_count == size(); }
    // Final index of line i; -1 when it is removed or out of range.
    int final(int i) const { return i >= 0 && i < size() ? m_final[i] : -1; }
    // Final index of the first (last) kept line of a..b; -1 when none.
    int firstKept(int a, int b) const
    {
        if (a < 0 || b >= size() || a > b)
            return -1;
        const int i = m_nextKept[a];
        return i <= b ? m_final[i] : -1;
    }
    int lastKept(int a, int b) const
    {
        if (a < 0 || b >= size() || a > b)
            return -1;
        const int i = m_prevKept[b];
        return i >= a ? m_final[i] : -1;
    }
    // Final index of the first kept line at or after i (the last kept line
    // at or before i); -1 when there is none.
    int nextKept(int i) const { return firstKept(i, size() - 1); }
    int previousKept(int i) const { return lastKept(0, i); }
    bool anyVisible(int a, int b) const
    {
        if (a < 0 || b >= size() || a > b)
            return false;
        return m_visiblePrefix[b + 1] - m_visiblePrefix[a] > 0;
    }

private:
    std::vector<int> m_final;
    std::vector<int> m_nextKept;
    std::vector<int> m_prevKept;
    std::vector<int> m_visiblePrefix;
    int m_count = 0;
};

QString compactJson(const rapidjson::Value &value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return QString::fromUtf8(buffer.GetString(), int(buffer.GetSize()));
}

bool hasUpload(HDBSheet *sheet)
{
    return sheet
        && (!sheet->uploadInfoListPtr()->isEmpty() || !sheet->customUploadInfoListPtr()->isEmpty());
}

// The comment record text with "t" replaced by the evaluated text (when
// there is one) and "h" raised to what the text needs in a box of "w" - 4
// pixels, measured with font; unchanged when neither changed or when the
// text is no such object.
QString sizedComment(const QString &comment, const QString *evaluated, const QFont &font)
{
    rapidjson::Document doc;
    const QByteArray utf8 = comment.toUtf8();
    if (!HJson::parse(doc, utf8) || !doc.IsObject())
        return comment;
    bool changed = false;
    auto t = doc.FindMember("t");
    if (evaluated && t != doc.MemberEnd()) {
        const QByteArray text = evaluated->toUtf8();
        t->value.SetString(text.constData(), rapidjson::SizeType(text.size()), doc.GetAllocator());
        changed = true;
    }
    auto w = doc.FindMember("w");
    auto h = doc.FindMember("h");
    if (t != doc.MemberEnd() && t->value.IsString() && w != doc.MemberEnd() && w->value.IsNumber()
        && h != doc.MemberEnd() && h->value.IsNumber()) {
        const QString text = QString::fromUtf8(t->value.GetString(), int(t->value.GetStringLength()));
        const double width = w->value.GetDouble() - 4;
        const double height = h->value.GetDouble() - 4;
        const QRectF box(0, 0, std::max(width, 1.0), std::max(height, 1.0));
        const QRectF measured = QFontMetricsF(font).boundingRect(box, Qt::TextWrapAnywhere, text);
        const int needed = int(measured.height() * 1.4) + 4;
        if (height < needed) {
            h->value.SetInt(needed);
            changed = true;
        }
    }
    return changed ? compactJson(doc) : comment;
}

// "c,r;" lists of output cells, each cell moved to its final place; cells of
// removed lines are left out.
template <typename MapCell>
QString remapCellList(const QString &text, const MapCell &mapCell)
{
    QString out;
    const QVector<QStringRef> parts = text.splitRef(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QStringRef &part : parts) {
        const int comma = part.indexOf(QLatin1Char(','));
        if (comma < 0)
            continue;
        const HCell moved = mapCell(HCell(part.left(comma).toInt(), part.mid(comma + 1).toInt()));
        if (moved.x() < 0)
            continue;
        out += QString::number(moved.x()) + QLatin1Char(',') + QString::number(moved.y())
            + QLatin1Char(';');
    }
    return out;
}

// ---- Merges cut at page boundaries ----

// A merge that waits for the page layout: first and last cell, in sheet
// cells.
struct DeferredMerge {
    HCell first;
    HCell last;
    bool value = false; // the area of a bound cell's value
};

// Page boundaries inside repeated row groups, in sheet rows. At each one the
// rows strictly between `last` (the last body row of the page before) and
// `next` (the first body row after the repeated rows) are the group's
// repeated foot and head rows: no piece of a merge starts or ends on them.
class RepeatedGaps
{
public:
    void add(int last, int next)
    {
        if (next - last >= 2) // no row between them: nothing can move
            m_gaps.push_back({ last, next, int(m_gaps.size()) });
    }
    // Call once after the last add().
    void finish()
    {
        std::sort(m_gaps.begin(), m_gaps.end(),
                  [](const Gap &a, const Gap &b) { return a.next < b.next; });
        for (const Gap &g : m_gaps)
            m_widest = std::max(m_widest, g.next - g.last);
    }
    // Moves a piece's first row down to the end of every gap it falls into
    // and its last row up to the start, gap by gap in the order they were
    // added. lo..hi are the rows of the whole merge. First rows only move
    // down and last rows only up, so once either leaves lo..hi the piece is
    // empty whatever follows; only the gaps reaching into lo..hi can move a
    // row that stays inside, and only those are visited.
    void adjust(int lo, int hi, int &first, int &last) const
    {
        auto it = std::upper_bound(m_gaps.begin(), m_gaps.end(), lo,
                                   [](int row, const Gap &g) { return row < g.next; });
        m_found.clear();
        for (; it != m_gaps.end() && it->next < hi + m_widest; ++it) {
            if (it->last < hi)
                m_found.push_back(&*it);
        }
        if (m_found.size() > 1)
            std::sort(m_found.begin(), m_found.end(),
                      [](const Gap *a, const Gap *b) { return a->order < b->order; });
        for (const Gap *g : m_found) {
            if (g->last < first && first < g->next)
                first = g->next;
            if (g->last < last && last < g->next)
                last = g->last;
        }
    }

private:
    struct Gap {
        int last;
        int next;
        int order;
    };
    std::vector<Gap> m_gaps; // by next
    int m_widest = 0;
    mutable std::vector<const Gap *> m_found;
};

// Lines first..last of one band of a merge cut at page starts.
struct Band {
    int first;
    int last;
};

// The bands of lines a..b cut at the page starts (ascending) that lie in
// a + 1..b; empty when none does. A band after a page start begins below the
// fixed lines repeated at the top of every page (fixedCount counts the
// header line too) and one before a page start ends above the fixed foot
// lines repeated at the bottom. A band may come out reversed (first after
// last) when the repeated lines fill it: the caller skips it.
std::vector<Band> pageBands(int a, int b, const std::vector<int> &starts, int fixedCount,
                            int footCount)
{
    std::vector<Band> bands;
    const auto from = std::upper_bound(starts.begin(), starts.end(), a);
    const auto to = std::upper_bound(from, starts.end(), b);
    const int breaks = int(to - from);
    if (breaks == 0)
        return bands;
    bands.reserve(size_t(breaks) + 1);
    for (int i = -1; i < breaks; ++i) {
        const int first = i < 0 ? a : from[i] + (fixedCount != 0 ? fixedCount - 1 : 0);
        const int last = i == breaks - 1 ? b : from[i + 1] - 1 - footCount;
        bands.push_back({ first, last });
    }
    return bands;
}

// Makes every deferred merge: whole when no page start cuts it, else one
// merge per page, each piece a full copy of the merge's first cell linked to
// the whole (page merge origins, cross-page group ranges). The text of a
// text cell flows from piece to piece as far as each piece's rectangle holds
// it; a bound cell's value (a group's, whatever its width) and any other
// cell show their whole text in every piece, so every page names its group.
void splitDeferredMerges(HReportSheet *sheet, const HSheet *design,
                         const std::vector<DeferredMerge> &merges, const RepeatedGaps &gaps)
{
    if (merges.empty())
        return;
    const std::vector<int> rowStarts(sheet->pageStartRows.keyBegin(),
                                     sheet->pageStartRows.keyEnd());
    const std::vector<int> columnStarts(sheet->pageStartColumns.keyBegin(),
                                        sheet->pageStartColumns.keyEnd());
    const int fixedRows = design->getFixRowCount();
    const int fixedColumns = design->getFixColumnCount();
    const int footRows = design->getFixedFootRowCount();
    const int footColumns = design->getFixedFootColumnCount();
    for (const DeferredMerge &merge : merges) {
        const int x = merge.first.x(), y = merge.first.y();
        const int x2 = merge.last.x(), y2 = merge.last.y();
        std::vector<Band> rowBands = pageBands(y, y2, rowStarts, fixedRows, footRows);
        std::vector<Band> columnBands = pageBands(x, x2, columnStarts, fixedColumns, footColumns);
        // nothing to split?
        if (rowBands.empty() && columnBands.empty()) {
            sheet->mergeCells(merge.first, merge.last, false);
            continue;
        }
        if (rowBands.empty())
            rowBands.push_back({ y, y2 });
        if (columnBands.empty())
            columnBands.push_back({ x, x2 });
        for (Band &band : rowBands)
            gaps.adjust(y, y2, band.first, band.last);

        const HCellData whole = *sheet->getCellDataP(x, y, true);
        const bool textCell = whole.m_cellType == HStyle::Text && !merge.value;
        QString rest = sheet->getCellText(x, y);
        // Once a piece has taken lines of the text, the later ones show what
        // is left (nothing when it is used up), never the whole text again.
        bool flowing = false;
        const HCellRange range(merge.first, merge.last);
        const auto exprValue = sheet->m_cellsExpressValue
            ? sheet->m_cellsExpressValue->constFind(merge.first)
            : QMap<HCell, QString>::const_iterator();
        const bool hasExprValue
            = sheet->m_cellsExpressValue && exprValue != sheet->m_cellsExpressValue->constEnd();
        for (size_t i = 0; i < rowBands.size(); ++i) {
            const Band &rows = rowBands[i];
            const bool lastRowBand = i + 1 == rowBands.size();
            for (const Band &columns : columnBands) {
                if (rows.first > rows.last || columns.first > columns.last)
                    continue; // repeated lines fill the band: no piece here
                const HCell b(columns.first, rows.first);
                const HCell e(columns.last, rows.last);
                if (b == merge.first) {
                    sheet->getCellDataP(x, y, true)->setIsCellGroup(false);
                } else {
                    HCellData *copy = sheet->getCellDataP(b, true);
                    *copy = whole;
                    copy->setIsCellGroup(false);
                    if (hasExprValue)
                        sheet->m_cellsExpressValue->insert(b, exprValue.value());
                }
                sheet->mergeCells(b, e, false);
                sheet->splitGroupRanges.insert(b, range);

                if (!textCell) {
                    sheet->setSingleCellText(b.x(), b.y(), rest, QString());
                } else {
                    // The merged piece's size (its place does not matter
                    // here), summed over its own lines only.
                    QRectF rect(0, 0, sheet->getColumnsWidth(b.x(), e.x()),
                                sheet->getRowsHeight(b.y(), e.y()));
                    rect.setWidth(rect.width() - whole.leftCellMargin() - whole.rightCellMargin()
                                  - 1);
                    rect.setHeight(rect.height() - whole.topCellMargin()
                                   - whole.bottomCellMargin());
                    const int spacing = sheet->getSingleCellLineSpacing(b.x(), b.y());
                    const HFont *font = sheet->getSingleCellFont(b.x(), b.y());
                    QStringList lines;
                    double lineHeight = 0;
                    getMultilineTextHeight(font ? QFont(*font) : QFont(), rest, rect, spacing,
                                           &lines, &lineHeight);
                    if (flowing || (lineHeight >= 1e-8 && lines.size() >= 2)) {
                        int take = 0;
                        if (lineHeight >= 1e-8) {
                            const int fits = int(rect.height() / (spacing + lineHeight));
                            take = std::min(std::max(fits, 0), int(lines.size()));
                            if (lastRowBand && take < lines.size())
                                ++take;
                        }
                        QString piece;
                        for (int k = 0; k < take; ++k)
                            piece += lines.at(k);
                        rest.remove(0, piece.size());
                        sheet->setSingleCellText(b.x(), b.y(), piece, QString());
                        flowing = true;
                    }
                }
                sheet->splitGroupCells.insert(b, { merge.first, merge.last });
            }
        }
    }
}

// ---- Pages filled with empty rows ----

// Where the rows of the written sheet went when empty rows were inserted
// among them: row y moves down by the rows inserted at or above it.
class RowShift
{
public:
    // Rows inserted before row `at` (numbered as before any insertion);
    // calls in ascending order of at.
    void add(int at, int count)
    {
        m_at.push_back(at);
        m_total.push_back((m_total.empty() ? 0 : m_total.back()) + count);
    }
    bool isEmpty() const { return m_at.empty(); }
    // -1 stays -1 (a line the sheet does not have).
    int row(int y) const
    {
        if (y < 0 || m_at.empty())
            return y;
        const auto it = std::upper_bound(m_at.begin(), m_at.end(), y);
        return it == m_at.begin() ? y : y + m_total[size_t(it - m_at.begin()) - 1];
    }
    HCell cell(const HCell &c) const { return HCell(c.x(), row(c.y())); }

private:
    std::vector<int> m_at;
    std::vector<int> m_total; // rows inserted at m_at[0..i]
};

// Moves every table of the sheet that is keyed by (or holds) cells along
// with the inserted rows, as the cell records moved.
void shiftSheetTables(HReportSheet *sheet, const RowShift &shift)
{
    if (shift.isEmpty())
        return;
    const auto keys = [&](auto &table) {
        std::remove_reference_t<decltype(table)> moved;
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            moved.insert(shift.cell(it.key()), it.value());
        table.swap(moved);
    };
    const auto cells = [&](QList<HCell> &list) {
        for (HCell &c : list)
            c = shift.cell(c);
    };
    keys(sheet->cellHyperlinks);
    keys(sheet->cellRepaintRegions);
    keys(sheet->subReportCells);
    keys(sheet->columnRetracts);
    keys(sheet->rowRetracts);
    keys(sheet->actualValues);
    keys(sheet->allowEditCells);
    keys(sheet->noFieldUploadCellRelations);
    for (QList<HCell> &list : sheet->noFieldUploadCellRelations)
        cells(list);
    keys(sheet->noFieldUploadNames);
    keys(sheet->primaryKeyCells);
    keys(sheet->nullRecordCells);
    keys(sheet->pluginCells);
    // A cell's plug-in picture is drawn from the table: it moves with it.
    keys(sheet->cellPluginImages);
    keys(sheet->splitGroupCells);
    for (QList<HCell> &list : sheet->splitGroupCells)
        cells(list);
    keys(sheet->cellExprValues);
    keys(sheet->alignMoveCells);
    keys(sheet->mergedGroups);
    for (HCell &end : sheet->mergedGroups)
        end = shift.cell(end);
    keys(sheet->splitGroupRanges);
    for (HCellRange &range : sheet->splitGroupRanges)
        range = HCellRange(shift.cell(range.beginCell()), shift.cell(range.endCell()));
    if (sheet->m_cellsExpressValue)
        keys(*sheet->m_cellsExpressValue);
    QSet<HCell> dataText;
    for (const HCell &c : qAsConst(sheet->dataTextCells))
        dataText.insert(shift.cell(c));
    sheet->dataTextCells.swap(dataText);
    // The page lines moved with their rows.
    sheet->getBeginCellOfPages(sheet->pageStartColumns, sheet->pageStartRows);
}

// The design row on which the merge of the design cell ends (the cell's own
// row outside a merge).
int designEndRow(const HSheet *design, const HCell &cell)
{
    HCell end;
    return design->isCellGroup(cell, nullptr, &end) ? end.y() : cell.y();
}

// Inserts, under each expander of a list that completes its rows, as many
// empty rows as still fit on its page (bodyHeight pixels, less the fixed foot
// rows for every page), each as high as the list's design row and formatted
// like the design cells ending on that row. lastPage: the one expander that
// completes the last page; its rows go before the sheet's last row, or after
// it when the expander ends there. lastRowOf gives an expander's last sheet
// row (-1: none), columnOf the sheet column of a design column (-1: none).
// moved receives the insertions that moved rows.
template <typename LastRowOf, typename ColumnOf>
void fillPages(HReportSheet *sheet, const HSheet *design,
               const QMap<HCell, HDBCellModel *> *models, const QList<HDBCellExpander *> &list,
               bool lastPage, double bodyHeight, const LastRowOf &lastRowOf,
               const ColumnOf &columnOf, RowShift &moved)
{
    const HDBCellModel *m = list.first() ? list.first()->m_model : nullptr;
    if (!m)
        return;
    const int endRow = designEndRow(design, m->m_anchorCell);
    const int h = design->getRowsHeight(m->m_anchorCell.y(), endRow);
    struct Format {
        int column;
        const HCellData *record;
    };
    std::vector<Format> formats;
    if (models) {
        for (const HDBCellModel *model : *models) {
            if (!model->m_cellData || designEndRow(design, model->m_anchorCell) != endRow)
                continue;
            const int column = columnOf(model->m_anchorCell.x());
            if (column >= 0)
                formats.push_back({ column, model->m_cellData });
        }
    }
    const bool footRows = design->getFixedFootRowCount() > 0;
    double page = bodyHeight;
    if (!lastPage && footRows)
        page -= design->getRowsHeight(design->getFixedFootBeginRow(), design->getRowCount() - 1);

    // How many rows go at each position, all measured before any insertion.
    const int rowCount = sheet->rowCount();
    QMap<int, int> inserts;
    for (HDBCellExpander *e : list) {
        const int last = e ? lastRowOf(e) : -1;
        if (last < 0)
            continue;
        const int r = std::min(last + 1, lastPage ? rowCount - 1 : rowCount);
        auto next = sheet->pageStartRows.lowerBound(r);
        const int pageEnd = next == sheet->pageStartRows.constEnd() ? rowCount : next.key();
        const int pageStart = next == sheet->pageStartRows.constBegin() ? 1 : std::prev(next).key();
        const int used = sheet->getRowsHeight(pageStart, pageEnd - 1);
        int count = 0;
        if (h > 0 && used < page) {
            // The largest count with used + count * h < page.
            count = std::max(int(std::ceil((page - used) / h)) - 1, 0);
            while (used + double(count + 1) * h < page)
                ++count;
            while (count > 0 && used + double(count) * h >= page)
                --count;
        }
        inserts.insert(r, count);
    }

    int shift = 0;
    for (auto it = inserts.constBegin(); it != inserts.constEnd(); ++it) {
        const int count = it.value();
        if (count <= 0)
            continue;
        const int at = shift + it.key();
        const int before = sheet->rowCount();
        const bool insert = (lastPage ? at < before - 1 : at < before) || footRows;
        int first = before;
        if (insert) {
            sheet->insertRow_i(at, count);
            moved.add(it.key(), count);
            first = at;
        } else {
            sheet->appendRow_i(count);
        }
        for (int row = first + count - 1; row >= first; --row) {
            sheet->setRowHeight_i(row, h);
            for (const Format &f : formats)
                HSheet::copyDataToSingleCellWithoutText(sheet->getCellDataP(f.column, row, true),
                                                        f.record);
        }
        shift += count;
    }
}

} // namespace

// ---- Pictures ----

QString HDBExpandEngine::pictureFilePath(const QString &folder, const QString &value)
{
    if (value.isEmpty() || QDir::isAbsolutePath(value) || value.startsWith(QLatin1Char('/'))
        || value.startsWith(QLatin1Char('\\')))
        return QString();
    // A ".." step anywhere could climb out of the folder; a value has no
    // business naming one. Both separators count, as either may reach a
    // file system that reads it as one.
    const QStringList steps = value.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    if (steps.contains(QStringLiteral("..")))
        return QString();
    return folder + value;
}

QString HDBExpandEngine::pictureLocalPath(const QString &url)
{
    if (g_NvHttpToLocalService.isEmpty() || !m_tabulex)
        return url;
    QMap<QString, QString> &known = m_tabulex->m_picPathMap;
    const auto found = known.constFind(url);
    if (found != known.constEnd())
        return found.value();

    QNetworkAccessManager manager;
    QNetworkRequest request { QUrl(g_NvHttpToLocalService) };
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // Peers are verified with the default TLS configuration.
    const QByteArray body = QByteArrayLiteral("addr=") + QUrl::toPercentEncoding(url);
    std::unique_ptr<QNetworkReply> reply(manager.post(request, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The wait is always bounded: a setting of 0 or less takes the default.
    QTimer deadline;
    deadline.setSingleShot(true);
    // abort() finishes the reply, which ends the loop.
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    deadline.start(g_NvHttpToLocalTimeoutMs > 0 ? g_NvHttpToLocalTimeoutMs : 10000);
    if (!reply->isFinished())
        loop.exec();
    QString path = url;
    if (reply->error() == QNetworkReply::NoError) {
        QByteArray bytes = reply->readAll();
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        path = QString::fromUtf8(bytes);
    }
    // A failed URL is kept too (as itself), so a dead service costs one wait
    // per URL, not one per cell.
    known.insert(url, path);
    return path;
}

// ---- Lines of the written sheet ----

namespace {

// Kept and visible flags of lines as the writer sizes them: a hidden line
// has size 0, and so has the header line (index 0) when the report does not
// show it. The header line is always kept; a line of size 0 is dropped when
// dropEmpty holds.
template <typename Attr, typename Size>
void lineFlags(const std::list<Attr *> &lines, bool showHeader, bool dropEmpty, Size size,
               std::vector<char> &kept, std::vector<char> &visible)
{
    kept.assign(lines.size(), 1);
    visible.assign(lines.size(), 0);
    size_t i = 0;
    for (const Attr *line : lines) {
        int extent = line->m_isVisible ? size(line) : 0;
        if (i == 0 && !showHeader)
            extent = 0;
        visible[i] = extent != 0;
        kept[i] = i == 0 || !dropEmpty || extent != 0;
        ++i;
    }
}

// A value as rich text showing exactly that value: markup characters
// escaped, line feeds as line breaks.
QString richTextOfData(const QString &value)
{
    QString html = value.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    return html;
}

QVector<int> sheetNumbers(const std::vector<char> &kept)
{
    QVector<int> numbers(int(kept.size()), -1);
    int next = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i])
            numbers[int(i)] = next++;
    }
    return numbers;
}

} // namespace

bool HDBExpandEngine::dropsEmptyLines() const
{
    // A sheet with write-back descriptors keeps every line its entries may
    // name; the option keeps them for every sheet.
    return m_designSheet && m_tabulex && m_designSheet->uploadInfoListPtr()->isEmpty()
        && !m_tabulex->option().isExportNoSpaceCell();
}

void HDBExpandEngine::columnFlags(std::vector<char> &kept, std::vector<char> &visible) const
{
    const bool showHeader = !m_tabulex || m_tabulex->option().isShowRowIndex();
    lineFlags(m_columns, showHeader, dropsEmptyLines(),
              [](const HColumnAttribute *c) { return c->m_width; }, kept, visible);
}

void HDBExpandEngine::rowFlags(std::vector<char> &kept, std::vector<char> &visible) const
{
    const bool showHeader = !m_tabulex || m_tabulex->option().isShowColIndex();
    lineFlags(m_rows, showHeader, dropsEmptyLines(),
              [](const HRowAttribute *r) { return r->m_height; }, kept, visible);
}

QVector<int> HDBExpandEngine::sheetColumnNumbers() const
{
    std::vector<char> kept, visible;
    columnFlags(kept, visible);
    return sheetNumbers(kept);
}

QVector<int> HDBExpandEngine::sheetRowNumbers() const
{
    std::vector<char> kept, visible;
    rowFlags(kept, visible);
    return sheetNumbers(kept);
}

// ---- The output sheet ----

void HDBExpandEngine::exportToSheet(HReportSheet *sheet, bool isPaging, bool pictures)
{
    if (!sheet || !m_designSheet || !m_tabulex)
        return;
    HTimingLog log;
    HTabulex *report = m_tabulex;
    HDBSheet *design = m_designSheet;
    const HTabulexOption &option = report->option();

    // 1. Start. The steps below walk the models' owner tables and never
    // search them: their indexes (some 7 bytes per expander) go before the
    // sheet takes its cells, and a later search builds one again.
    report->m_isPrinting = true;
    if (m_cellModelMap) {
        for (HDBCellModel *model : qAsConst(*m_cellModelMap))
            model->m_ownerTable.releaseIndex();
    }
    const bool writeBack = hasUpload(design);
    const bool sheetWriteBack = !design->uploadInfoListPtr()->isEmpty();

    // 2. Grid: final places of the lines first.
    std::vector<HColumnAttribute *> columns(m_columns.begin(), m_columns.end());
    std::vector<HRowAttribute *> rows(m_rows.begin(), m_rows.end());
    std::vector<char> columnKept, columnVisible, rowKept, rowVisible;
    columnFlags(columnKept, columnVisible);
    rowFlags(rowKept, rowVisible);
    LineMap colMap;
    LineMap rowMap;
    colMap.build(columnKept, columnVisible);
    rowMap.build(rowKept, rowVisible);
    const auto colIndex = [this](HColumnAttribute *c) { return m_columnIndexes.value(c, -1); };
    const auto rowIndex = [this](HRowAttribute *r) { return m_rowIndexes.value(r, -1); };
    // Rows that page filling inserts move the later sheet rows down.
    RowShift rowShift;
    const auto mapCell = [&](const HCell &c) {
        const int x = colMap.final(c.x());
        const int y = rowMap.final(c.y());
        return x < 0 || y < 0 ? HCell(-1, -1) : HCell(x, rowShift.row(y));
    };

    sheet->setColumnCount_i(colMap.count());
    sheet->setRowCount_i(rowMap.count());
    sheet->setSheetType(design->sheetType());
    sheet->m_pageHeaderText = design->m_pageHeaderText;
    sheet->m_pageFooterText = design->m_pageFooterText;

    for (size_t j = 0; j < columns.size(); ++j) {
        const int x = colMap.final(int(j));
        if (x < 0)
            continue;
        const HColumnAttribute *c = columns[j];
        sheet->setColumnWidth_i(x, c->m_isVisible ? c->m_width : 0);
        sheet->setColumnBKColor(x, c->m_bkColor);
    }
    int repeatedFirst[4] = { -1, -1, -1, -1 };
    int repeatedLast[4] = { -1, -1, -1, -1 };
    for (size_t r = 0; r < rows.size(); ++r) {
        const int y = rowMap.final(int(r));
        if (y < 0)
            continue;
        const HRowAttribute *a = rows[r];
        sheet->setRowHeight_i(y, a->m_isVisible ? a->m_height : 0);
        sheet->setRowBKColor(y, a->m_bkColor);
        if (a->m_isManualPaging)
            sheet->setRowManualPaging_i(y, true);
        const int type = int(a->m_repeatedRowType);
        if (y >= 1 && type >= 1 && type <= 3) {
            if (repeatedFirst[type] < 0)
                repeatedFirst[type] = y;
            repeatedLast[type] = y;
        }
    }
    if (repeatedFirst[1] >= 0)
        sheet->setRepeatedHeadRow(repeatedFirst[1], repeatedLast[1]);
    if (repeatedFirst[2] >= 0)
        sheet->setRepeatedRowRegion(repeatedFirst[2], repeatedLast[2]);
    if (repeatedFirst[3] >= 0)
        sheet->setRepeatedFootRow(repeatedFirst[3], repeatedLast[3]);
    if (!option.isShowRowIndex())
        sheet->setColumnWidth_i(0, 0);
    if (!option.isShowColIndex())
        sheet->setRowHeight_i(0, 0);
    for (auto it = m_condColumnBKColors.constBegin(); it != m_condColumnBKColors.constEnd(); ++it) {
        const int x = colMap.final(colIndex(it.key()));
        if (x >= 0)
            sheet->setColumnBKColor(x, it.value());
    }
    for (auto it = m_condRowBKColors.constBegin(); it != m_condRowBKColors.constEnd(); ++it) {
        const int y = rowMap.final(rowIndex(it.key()));
        if (y >= 0)
            sheet->setRowBKColor(y, it.value());
    }
    sheet->setFixedColumnCount(design->getFixColumnCount());
    sheet->setFixedRowCount(design->getFixRowCount());
    // The line colours as they stand now: the cells below do not change them.
    std::vector<QRgb> rowColours(size_t(std::max(0, sheet->getRowCount())));
    for (size_t r = 0; r < rowColours.size(); ++r)
        rowColours[r] = sheet->getRowBKColor(int(r));
    std::vector<QRgb> columnColours(size_t(std::max(0, sheet->getColumnCount())));
    for (size_t c = 0; c < columnColours.size(); ++c)
        columnColours[c] = sheet->getColumnBKColor(int(c));
    const auto rowColourOf = [&rowColours](int r) {
        return r >= 0 && size_t(r) < rowColours.size() ? rowColours[size_t(r)] : QRgb(0xFFFFFFFF);
    };
    const auto columnColourOf = [&columnColours](int c) {
        return c >= 0 && size_t(c) < columnColours.size() ? columnColours[size_t(c)]
                                                           : QRgb(0xFFFFFFFF);
    };

    // 3. Cells.
    const bool xlsx = report->m_isExportXlsx;
    const bool spread = report->isSpreadReport();
    const QFont commentFont = report->defaultFont();
    const HCellTypeInfo noTypeInfo;
    const QString sheetName = sheet->sheetName();
    // Merges made after the page layout (paging only), in writing order.
    std::vector<DeferredMerge> deferred;
    // The expanders are not in cell order: their values go into the sheet's
    // map in one sort after the loop, a later value of a cell replacing one
    // before it.
    HCellMap<QString>::Entries values;
    values.reserve(m_allExpanderList.size());
    HTextsLibrary *texts = sheet->spreadsheet() ? sheet->spreadsheet()->textsLibrary() : nullptr;
    for (HDBCellExpander *e : qAsConst(m_allExpanderList)) {
        HDBCellModel *m = e ? e->m_model : nullptr;
        if (!m || !e->m_firstColumn || !e->m_firstRow)
            continue;
        HDBCellData *b = m->m_dbCellData;
        const HCellData *g = m->m_cellData;
        const HCell a = m->m_anchorCell;

        // 3.1 and 3.2: position and visibility.
        const int ox = colIndex(e->m_firstColumn);
        const int oy = rowIndex(e->m_firstRow);
        const int ox2 = e->m_lastColumn ? colIndex(e->m_lastColumn) : ox;
        const int oy2 = e->m_lastRow ? rowIndex(e->m_lastRow) : oy;
        if (ox < 0 || oy < 0 || ox2 < ox || oy2 < oy)
            continue;
        if (!writeBack && !option.isExportNoSpaceCell()
            && (!colMap.anyVisible(ox, ox2) || !rowMap.anyVisible(oy, oy2)))
            continue;
        const int x = colMap.firstKept(ox, ox2);
        const int y = rowMap.firstKept(oy, oy2);
        const int x2 = colMap.lastKept(ox, ox2);
        const int y2 = rowMap.lastKept(oy, oy2);
        if (x < 0 || y < 0)
            continue; // every line of the cell is dropped from the sheet
        const HCell cell(x, y);
        const bool spans = x2 > x || y2 > y;
        // The record's work below hides the wait for the value's place in
        // the text pool, which a large sheet holds far past the caches.
        if (texts)
            texts->prefetch(e->m_value);

        // 3.3 Write-back groups of cells without a bound field.
        if (writeBack) {
            const auto group = m_noFieldUploadCells.constFind(a);
            if (group != m_noFieldUploadCells.constEnd()) {
                QList<HCell> cells;
                for (const HCell &c : group.value()) {
                    HDBCellModel *other = m_cellModelMap ? m_cellModelMap->value(c) : nullptr;
                    const HExpanderGroup *owned = other ? other->firstOwnerGroup() : nullptr;
                    if (!owned || owned->isEmpty())
                        continue;
                    HDBCellExpander *first = owned->first();
                    const HCell out = mapCell(HCell(colIndex(first->m_firstColumn),
                                                    rowIndex(first->m_firstRow)));
                    if (out.x() >= 0)
                        cells.append(out);
                }
                sheet->noFieldUploadCellRelations.insert(cell, cells);
                sheet->noFieldUploadNames.insert(cell, m_noFieldUploadNames.value(a));
            }
        }

        // 3.4 to 3.7: the cell record.
        const HCellData *source = design->getCellDataPConst(a.x(), a.y());
        HCellData *d = sheet->getCellDataP(x, y, true);
        if (source)
            HSheet::copyDataToSingleCellWithoutText(d, source);
        if (!d->comment().isEmpty()) {
            const auto evaluated = m_commentExprs.constFind(e);
            const QString sized = sizedComment(
                d->comment(), evaluated != m_commentExprs.constEnd() ? &evaluated.value() : nullptr,
                commentFont);
            if (sized != d->comment())
                d->setComment(sized);
        }
        if (source) {
            const HCellTypeInfo info = design->cellTypeInfos().search(a);
            if (!(info == noTypeInfo))
                sheet->setSingleCellType(x, y, source->m_cellType, info, d);
        }
        if (g)
            d->m_dataType = g->m_dataType;

        // 3.8 Conditional results.
        if (design->condPropertysMap().contains(a)) {
            const auto bk = m_condBKColors.constFind(e);
            if (bk != m_condBKColors.constEnd())
                sheet->setSingleCellBKColor(x, y, bk.value(), d);
            const auto font = m_condFonts.constFind(e);
            if (font != m_condFonts.constEnd())
                sheet->setSingleCellFont(x, y, font.value(), d);
            const auto fontColor = m_condFontColors.constFind(e);
            if (fontColor != m_condFontColors.constEnd())
                sheet->setSingleCellFontColor(x, y, fontColor.value(), d);
            static const HStyle::HSideType sides[] = { HStyle::LeftSide, HStyle::TopSide,
                                                       HStyle::RightSide, HStyle::BottomSide };
            const auto frameWidth = m_condFrameWidths.constFind(e);
            if (frameWidth != m_condFrameWidths.constEnd()) {
                sheet->setSingleCellLineStyle(x, y, HStyle::AllSide, HStyle::SolidLine);
                for (const HStyle::HSideType side : sides)
                    sheet->setSingleCellLineStyle(x, y, side, double(frameWidth.value()));
            }
            const auto frameColor = m_condFrameColors.constFind(e);
            if (frameColor != m_condFrameColors.constEnd()) {
                sheet->setSingleCellLineStyle(x, y, HStyle::AllSide, HStyle::SolidLine);
                for (const HStyle::HSideType side : sides)
                    sheet->setSingleCellLineStyle(x, y, side,
                                                  QColor::fromRgba(frameColor.value()));
            }
            d = sheet->getCellDataP(x, y, true);
        }

        // 3.9 Background from the rows and columns of the span.
        if (d->m_bkColor == 0xFFFFFFFF) {
            const auto firstRowColour = [&]() -> QRgb {
                for (int r = y; r <= y2; ++r)
                    if (rowColourOf(r) != 0xFFFFFFFF)
                        return rowColourOf(r);
                return 0xFFFFFFFF;
            };
            const auto firstColumnColour = [&]() -> QRgb {
                for (int c = x; c <= x2; ++c)
                    if (columnColourOf(c) != 0xFFFFFFFF)
                        return columnColourOf(c);
                return 0xFFFFFFFF;
            };
            if (x2 == x && y2 == y) {
                QRgb colour = rowColourOf(y);
                if (colour == 0xFFFFFFFF)
                    colour = columnColourOf(x);
                if (colour != 0xFFFFFFFF)
                    d->m_bkColor = colour;
            } else if (x2 == x) {
                const QRgb colour = firstRowColour();
                if (colour != 0xFFFFFFFF)
                    d->m_bkColor = colour;
            } else if (y2 == y) {
                const QRgb colour = firstColumnColour();
                if (colour != 0xFFFFFFFF)
                    d->m_bkColor = colour;
            } else {
                const QRgb rowColour = firstRowColour();
                if (rowColour != 0xFFFFFFFF)
                    d->m_bkColor = rowColour;
                const QRgb columnColour = firstColumnColour();
                if (columnColour != 0xFFFFFFFF)
                    d->m_bkColor = columnColour;
            }
        }

        // 3.11: merge (the value, 3.10, goes in with the text below).
        // A field value, or the text of a cell that is no expression, that
        // reads like a formula stays a text: the formula passes of the output
        // sheet leave it alone and the XLSX holds it as written.
        if (!m->m_isExpression
            && (e->m_value.startsWith(QLatin1Char('='))
                || e->getCellExpanderShowValue().startsWith(QLatin1Char('='))))
            sheet->dataTextCells.insert(cell);
        // With paging a merge waits for the page layout, which may cut it
        // into one piece per page; a chart keeps its area whole.
        bool mergeDeferred = false;
        if (spans) {
            if (!isPaging || m->isChartCellModel()) {
                sheet->mergeCells(cell, HCell(x2, y2), false, d);
            } else {
                deferred.push_back({ cell, HCell(x2, y2), m->isFieldCellModel() });
                sheet->mergedGroups.insert(cell, HCell(x2, y2));
                mergeDeferred = true;
            }
        }

        // 3.12 and 3.13: text and shown text.
        QString t = e->m_value;
        const bool richText = source && source->m_cellType == HStyle::RichText;
        // A rich-text cell holds HTML. Only the template's own text is markup;
        // a field's or a formula's value is data and goes in escaped, so every
        // output shows it as the text it is.
        const bool dataInRichText = richText && (m->isFieldCellModel() || m->m_isExpression);
        const auto setText = [&](const QString &text) {
            if (dataInRichText)
                sheet->setSingleCellText(x, y, QString(), richTextOfData(text), d);
            else if (richText)
                sheet->setSingleCellText(x, y, QString(), text, d);
            else
                sheet->setSingleCellText(x, y, text, QString(), d);
        };
        setText(t);
        // Equal values share one string: the sheet's text pool keeps the
        // first of them, and the expander and the value table take that one.
        // A value that repeats down a column (a quantity, a date, a name) then
        // keeps no string of its own, nor does a shown text that reads the
        // same.
        if (texts && d->getTextIndex() > 0 && !e->m_value.isEmpty()) {
            const QString pooled = texts->at(d->getTextIndex());
            if (pooled.constData() != e->m_value.constData() && pooled == e->m_value) {
                if (e->m_showText == pooled)
                    e->m_showText = pooled;
                e->m_value = pooled;
            }
        }
        values.append({ cell, e->m_value });
        const HCellData *shown = g ? g : d;
        if (xlsx) {
            if (!option.isUseRealDataByExcel()) {
                t = e->getCellExpanderShowValue();
                // The same text again would find the same pool entry.
                if (t != e->m_value)
                    setText(t);
                if (shown->m_cellType == HStyle::CurrencyType
                    && (shown->m_property == 10 || shown->m_property == 11)) {
                    sheet->setSingleCellType(x, y, HStyle::Text, d);
                    d->m_isFigureText = true; // an amount in words: drawn whole or "###"
                    sheet->setSingleCellDataType(x, y, QVariant::String, d);
                }
            }
        } else {
            if (spread) {
                if (d->m_cellType == HStyle::Text && !d->m_isExpression
                    && (!sheetWriteBack || design->condPropertysMap().contains(a))) {
                    t = e->getCellExpanderShowValue();
                    setText(t);
                }
            } else {
                const int type = d->m_cellType;
                if (type != HStyle::Number && type != HStyle::RichText
                    && type != HStyle::DecliningLine && type != HStyle::BarCode) {
                    t = e->getCellExpanderShowValue();
                    // Still a figure when drawn: whole or "###", never cut.
                    d->m_isFigureText = type == HStyle::CurrencyType || type == HStyle::Finance
                        || type == HStyle::Percent || type == HStyle::DateType
                        || type == HStyle::TimeType;
                    d->m_cellType = HStyle::Text;
                    d->m_property = 0;
                    setText(t);
                }
            }
            if (t == QLatin1String("0") && !shown->isShowZero()) {
                t.clear();
                setText(t);
            }
        }
        if (t.isEmpty() && !shown->nullConvertStr().isEmpty())
            setText(shown->nullConvertStr());

        // 3.14 Hyperlink with its target sheet evaluated.
        if (g && !g->hyperlink().isEmpty()) {
            const auto link = m_expanderHyperlinks.constFind(e);
            if (link != m_expanderHyperlinks.constEnd()
                && !link.value().contains(QLatin1String("\"sheetName\""))) {
                // Without a target sheet there is nothing to evaluate: the
                // link pass wrote the text compact, so it is only checked.
                const QByteArray utf8 = link.value().toUtf8();
                rapidjson::MemoryStream is(utf8.constData(), size_t(utf8.size()));
                rapidjson::BaseReaderHandler<> check;
                // Bounded like every parse: the page file carries the text.
                HJson::DepthLimit<rapidjson::BaseReaderHandler<>> limit(check, HJson::MaxDepth);
                const bool valid =
                    !rapidjson::Reader().Parse<rapidjson::kParseIterativeFlag>(is, limit).IsError();
                sheet->cellHyperlinks.insert(cell, valid ? link.value() : QStringLiteral("null"));
            } else if (link != m_expanderHyperlinks.constEnd()) {
                rapidjson::Document doc;
                const QByteArray utf8 = link.value().toUtf8();
                if (!HJson::parse(doc, utf8)) {
                    doc.SetNull();
                } else if (doc.IsArray()) {
                    for (auto &item : doc.GetArray()) {
                        if (!item.IsObject())
                            continue; // only objects name a target sheet
                        auto name = item.FindMember("sheetName");
                        if (name == item.MemberEnd() || !name->value.IsString())
                            continue;
                        QString text = QString::fromUtf8(name->value.GetString(),
                                                         int(name->value.GetStringLength()))
                                           .trimmed();
                        if (!text.startsWith(QLatin1Char('=')))
                            continue;
                        text.remove(0, 1);
                        if (parseExpression(e, text, 1, true, true, true) != 0)
                            continue;
                        QString result;
                        if (!HPyExpr::runCalcExpr(text, QString(), result,
                                                  report->showInfiniteStr()))
                            continue;
                        item.RemoveMember("sheetName");
                        const QByteArray value = result.toUtf8();
                        item.AddMember("sheetName",
                                       rapidjson::Value(value.constData(),
                                                        rapidjson::SizeType(value.size()),
                                                        doc.GetAllocator()),
                                       doc.GetAllocator());
                    }
                }
                sheet->cellHyperlinks.insert(cell, compactJson(doc));
            }
        }

        // 3.15 to 3.17: repaint regions, sub-reports, plug-ins.
        if (b && !b->repaintRegions().isEmpty()) {
            const auto regions = m_expanderRepaintRegions.constFind(e);
            if (regions != m_expanderRepaintRegions.constEnd())
                sheet->cellRepaintRegions.insert(cell, regions.value());
        }
        if (m->isSubReportCellModel()) {
            sheet->subReportCells.insert(cell, b);
            if (b)
                for (const QString &name : b->subReportSheetNameList())
                    report->sheetRefMap()[name].append(sheetName);
        }
        const auto plugin = m_expanderPlugins.constFind(e);
        if (plugin != m_expanderPlugins.constEnd())
            sheet->pluginCells.insert(cell, plugin.value());

        // 3.18 Picture.
        if (b && b->isImageField()) {
            QString folder = b->imagePathStr();
            static const QString serverImages = QStringLiteral("@{serverImages}");
            if (folder.contains(serverImages)) {
                folder.replace(serverImages, g_platformPath + QStringLiteral("/../../uploadimages"));
                if (!folder.endsWith(QLatin1Char('/')))
                    folder += QLatin1Char('/');
            }
            QString path;
            if (t.startsWith(QLatin1String("http")))
                path = pictureLocalPath(t);
            else
                path = pictureFilePath(folder, t);
            if (!path.isEmpty())
                sheet->setSingleCellBkPic(x, y, path);
            if (g) {
                sheet->setSingleCellImageAlignX(x, y, Qt::AlignmentFlag(g->imageAlignX()));
                sheet->setSingleCellImageAlignY(x, y, Qt::AlignmentFlag(g->imageAlignY()));
                sheet->setSingleCellAdaptImageSize(x, y, g->isAdaptImageSize());
            }
            d = sheet->getCellDataP(x, y, true);
            sheet->setSingleCellText(x, y, QString(), QString(), d);
            values.append({ cell, t });
        }

        // 3.19 Retract groups, counted in the sheet's own lines.
        if (b && b->isRetractSubCell()) {
            long long flags = 0;
            if (b->isShowLastSubCell())
                flags |= 1LL << 32;
            if (b->isRetractAtInit())
                flags |= 1LL << 33;
            const bool fewerRows = m->m_rowCount < m->m_columnCount;
            if ((b->expandOri() == HDBStyle::ExpandOri_Horizontal
                 && (!b->fieldName().isEmpty() || fewerRows))
                || (b->expandOri() != HDBStyle::ExpandOri_Horizontal && fewerRows)) {
                sheet->columnRetracts.insert(cell, flags + (x2 - x + 1));
            } else if (b->expandOri() == HDBStyle::ExpandOri_Vertical) {
                int last = oy2;
                QSet<HDBCellModel *> subs;
                getAllSubCellModels(m, m, subs);
                for (HDBCellModel *s : qAsConst(subs)) {
                    HExpanderGroups lists;
                    e->getSubExpanders(s, lists);
                    if (!lists.isEmpty() && !lists.last()->isEmpty()) {
                        HDBCellExpander *lastSub = lists.last()->last();
                        if (lastSub->m_lastRow)
                            last = std::max(last, rowIndex(lastSub->m_lastRow));
                    }
                }
                const int finalLast = rowMap.lastKept(oy, last);
                sheet->rowRetracts.insert(cell, flags + (std::max(finalLast, y) - y + 1));
            }
        }

        // 3.20 to 3.23: moving, controls, empty entries, primary keys.
        if (g && g->moveAlign() != 0)
            sheet->alignMoveCells.insert(cell, g->moveAlign());
        if (b && !b->controlInfo().isEmpty())
            sheet->allowEditCells.insert(cell, m_controlExpanders.value(e, true));
        if (e->getIndex() == -1 && m->isFieldCellModel() && !e->m_leftParent && !e->m_topParent)
            sheet->nullRecordCells.insert(cell, 0);
        if (m->m_isPrimaryKey)
            sheet->primaryKeyCells.insert(cell, true);

        // 3.24 Demerge and copy.
        if (b && b->isDemergeAndCopyCell() && spans) {
            if (mergeDeferred)
                deferred.pop_back(); // this expander's own, appended above
            sheet->mergedGroups.remove(cell);
            sheet->unmergeCells(cell, HCell(x2, y2));
            const HCellData copy = *sheet->getCellDataP(x, y, true);
            for (int r = y; r <= y2; ++r)
                for (int c = x; c <= x2; ++c)
                    if (c != x || r != y)
                        *sheet->getCellDataP(c, r, true) = copy;
        }
    }
    sheet->actualValues.insertMany(std::move(values));
    log.addElapsed(QStringLiteral("exportToSheet1 time: "));

    // 4. Pages. A break on a line the sheet drops goes with the line.
    if (design->getFixRowCount() < 2) {
        for (HRowAttribute *row : qAsConst(m_pageBreakRows)) {
            const int y = rowMap.final(rowIndex(row));
            if (y >= 0)
                sheet->setRowManualPaging_i(y, true);
        }
    }
    // The page export writes these counts only for a design with more than
    // one fixed row; every other sheet keeps 0, which writes neither.
    if (design->getFixRowCount() > 1)
        sheet->setDesignFixedCounts(design->getFixColumnCount(), design->getFixRowCount());
    double bodyHeight = 0;
    sheet->calcPageInfoByFixedRowCol(nullptr, &bodyHeight);
    log.addElapsed(QStringLiteral("exportToSheet2 time: "));
    // The pagination put copies of the fixed lines at the top (left) of
    // every page after the first: each page begins at its first copy.
    if (design->getFixRowCount() > 1) {
        for (HRowAttribute *row : qAsConst(m_fixedRowList)) {
            const int y = rowMap.final(rowIndex(row));
            if (y >= 0)
                sheet->setRowManualPaging_i(y, true);
        }
    }
    if (design->getFixColumnCount() > 1) {
        for (HColumnAttribute *column : qAsConst(m_fixedColumnList)) {
            const int x = colMap.final(colIndex(column));
            if (x >= 0)
                sheet->setColManualPaging_i(x, true);
        }
    }
    sheet->calcPageInfo(nullptr, nullptr);
    log.addElapsed(QStringLiteral("exportToSheet3 time: "));
    sheet->getBeginCellOfPages(sheet->pageStartColumns, sheet->pageStartRows);
    log.addElapsed(QStringLiteral("exportToSheet4 time: "));
    sheet->pageCount = sheet->pageStartRows.size() * sheet->pageStartColumns.size();

    // 5. Deferred merges. The repeated row groups keep their breaks as
    // engine row indexes; they are compared in sheet rows: the first body
    // row after the repeated rows becomes the first row the sheet keeps from
    // there on, the last body row before them the last it keeps up to there.
    {
        RepeatedGaps gaps;
        for (const HRepeatedRowInfo &group : qAsConst(m_repeatedRowInfos)) {
            const int repeated = group.m_headRowCount + group.m_footRowCount;
            for (int q : group.m_breakRowIndexes) {
                const int next = rowMap.nextKept(q);
                if (next >= 0)
                    gaps.add(rowMap.previousKept(q - repeated - 1), next);
            }
        }
        gaps.finish();
        splitDeferredMerges(sheet, design, deferred, gaps);
    }

    // 6. Plug-in pictures and the queued requests of plug-in cells, over the
    // sheet's merges and sizes as they stand now.
    exportPluginCells(sheet, pictures);

    // 7. Page filling.
    {
        const auto lastRowOf = [&](HDBCellExpander *e) {
            HRowAttribute *last = e->m_lastRow ? e->m_lastRow : e->m_firstRow;
            return last ? rowMap.previousKept(rowIndex(last)) : -1;
        };
        const auto columnOf = [&](int designColumn) {
            HColumnAttribute *c = m_rawColumnMap.value(designColumn);
            return c ? colMap.final(colIndex(c)) : -1;
        };
        if (!m_completeRowEveryPageExpanders.isEmpty())
            fillPages(sheet, design, m_cellModelMap, m_completeRowEveryPageExpanders, false,
                      bodyHeight, lastRowOf, columnOf, rowShift);
        else if (m_completeRowLastPageExpander)
            fillPages(sheet, design, m_cellModelMap, { m_completeRowLastPageExpander }, true,
                      bodyHeight, lastRowOf, columnOf, rowShift);
        shiftSheetTables(sheet, rowShift);
    }

    // 8. Hand-over of the control and write-back tables, in the sheet's cells.
    // Every engine cell is a sheet cell of the same place when no line was
    // dropped or moved: a table of engine cells is then the sheet's as it is.
    const bool sameCells = colMap.keepsAll() && rowMap.keepsAll() && rowShift.isEmpty();
    const auto onSheet = [&](const HCell &c) {
        return c.x() >= 0 && c.x() < colMap.size() && c.y() >= 0 && c.y() < rowMap.size();
    };
    const auto remapKeys = [&](const auto &from, auto &to) {
        if (sameCells && to.isEmpty()) {
            bool all = true;
            for (auto it = from.constBegin(); all && it != from.constEnd(); ++it)
                all = onSheet(it.key());
            if (all) {
                to = from; // shared until either side changes
                return;
            }
        }
        // The mapping keeps the order of the cells, so each key most likely
        // goes after the last one.
        for (auto it = from.constBegin(); it != from.constEnd(); ++it) {
            const HCell key = mapCell(it.key());
            if (key.x() >= 0)
                to.insert(to.constEnd(), key, it.value());
        }
    };
    const auto remapCells = [&](const QMap<HCell, HCell> &from, QMap<HCell, HCell> &to) {
        for (auto it = from.constBegin(); it != from.constEnd(); ++it) {
            const HCell key = mapCell(it.key());
            const HCell value = mapCell(it.value());
            if (key.x() >= 0 && value.x() >= 0)
                to.insert(key, value);
        }
    };
    for (const auto &types : qAsConst(m_controlValueTypes))
        sheet->rawCellChains.append(types); // design cells: nothing to move
    for (auto it = m_controlOutputCells.constBegin(); it != m_controlOutputCells.constEnd(); ++it) {
        const HCell key = mapCell(it.key());
        if (key.x() >= 0)
            sheet->firstCellRelations.insert(key, remapCellList(it.value(), mapCell));
    }
    remapKeys(m_controlDesignCells, sheet->firstCellRelationRawLocs);
    remapKeys(m_controlUploadNames, sheet->firstCellUploadNames);
    remapCells(m_controlRowRoots, sheet->cellRelations);
    remapCells(m_controlLeftParents, sheet->leftParentCellRelations);
    remapCells(m_controlTopParents, sheet->topParentCellRelations);
    // The engine's table serves this step only: the sheet shares it or takes a
    // renumbered copy, built at its size (a report has an entry per output
    // cell), and the engine lets go of its own.
    if (!sameCells && sheet->rawCellRelations.isEmpty())
        sheet->rawCellRelations.reserve(m_outputToDesignCells.size());
    remapKeys(m_outputToDesignCells, sheet->rawCellRelations);
    m_outputToDesignCells = HCellMap<HCell>();
    // Control descriptors stay under their design anchor cells, which the
    // output cells name through rawCellRelations: renumbering them as output
    // cells would part them from their cells.
    sheet->controlInfos = m_controlInfoTexts;
    remapKeys(m_hiddenControlRows, sheet->controlHiddenCells);
    sheet->hasUploadInfo = sheetWriteBack;

    // 9. Shapes.
    if (HGraphicsScene *from = design->getGraphicsSceneP()) {
        if (HGraphicsScene *to = sheet->getGraphicsSceneP()) {
            rapidjson::Document shapes(rapidjson::kObjectType);
            from->saveToJsonStream(shapes, shapes.GetAllocator());
            to->loadFromJsonStream(shapes);
            log.addElapsed(QStringLiteral("exportToSheet5 time: "));
            for (QGraphicsItem *item : to->items()) {
                auto *rect = dynamic_cast<HGraphicsRectItem *>(item);
                if (!rect)
                    continue;
                for (const QString &name : rect->sheetNameList())
                    report->sheetRefMap()[name].append(sheetName);
            }
        }
    }
    // The shape plug-in table, and the queued requests of plug-in shapes.
    exportPluginShapes(sheet, pictures);

    // 10. Automatic paper size.
    if (option.isAutoPaperSize()) {
        const HPageSetupInfo &margins = design->pageSetupInfo();
        HPageSetupInfo &page = sheet->pageSetupInfo();
        const int w = sheet->getColumnsWidth(1, sheet->getColumnCount() - 1);
        const int h = sheet->getRowsHeight(1, sheet->getRowCount() - 1);
        page.m_paperType = 30;
        page.m_orientation = 0;
        page.m_paperWidth = margins.m_leftMargin + margins.m_rightMargin + (w + 5) * 25.4 / 96;
        page.m_paperHeight = margins.m_topMargin + margins.m_bottomMargin + (h + 5) * 25.4 / 96;
    }

    // 11. Table regions.
    for (HTableRegion *region : design->designTableRegions()) {
        int dbx = -1, dby = -1, dex = -1, dey = -1;
        region->getColRowLocation(&dbx, &dby, &dex, &dey);
        if (dbx < 0 || dby < 0 || dex < 0 || dey < 0)
            continue;
        HColumnAttribute *bc = m_rawColumnMap.value(dbx);
        HRowAttribute *br = m_rawRowMap.value(dby);
        HColumnAttribute *ec = m_rawColumnMap.value(dex);
        HRowAttribute *er = m_rawRowMap.value(dey);
        if (!bc || !br || !ec || !er)
            continue;
        int bx = colIndex(bc), by = rowIndex(br), ex = colIndex(ec), ey = rowIndex(er);
        if (m_cellModelMap) {
            for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
                const HCell &anchor = model->m_anchorCell;
                if (anchor.x() < dbx || anchor.x() > dex || anchor.y() < dby || anchor.y() > dey)
                    continue;
                for (const HExpanderGroup &list : qAsConst(model->m_ownerTable)) {
                    for (HDBCellExpander *x : list) {
                        if (!x->m_firstColumn || !x->m_firstRow)
                            continue;
                        bx = std::min(bx, colIndex(x->m_firstColumn));
                        by = std::min(by, rowIndex(x->m_firstRow));
                        ex = std::max(ex, colIndex(x->m_lastColumn ? x->m_lastColumn
                                                                   : x->m_firstColumn));
                        ey = std::max(ey, rowIndex(x->m_lastRow ? x->m_lastRow : x->m_firstRow));
                    }
                }
            }
        }
        if (bx < 0 || by < 0 || ex < 0 || ey < 0)
            continue;
        const int fbx = colMap.firstKept(bx, ex), fby = rowShift.row(rowMap.firstKept(by, ey));
        const int fex = colMap.lastKept(bx, ex), fey = rowShift.row(rowMap.lastKept(by, ey));
        if (fbx >= 0 && fby >= 0)
            sheet->setTableRegion(HCell(fbx, fby), HCell(fex, fey));
    }

    // 12. Zero-size columns and rows were left out when the lines were placed.

    // 13. End: the run's fetched data are not needed any more.
    report->m_isPrinting = false;
    log.addElapsed(QStringLiteral("exportToSheet6 time: "));
    log.addElapsed(QStringLiteral("exportToSheet7 time: "));
    report->releaseFetchedData();
    report->clearDsGetDataIndex();
    log.addElapsed(QStringLiteral("exportToSheet time: "));
}
