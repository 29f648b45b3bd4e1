// Level-by-level expansion: the value lists of an expander, copies of its
// band inserted right behind the band, one instance per value along rows,
// columns or in several columns, the stretch of the parent chain and of the
// cells that extend with the band, and the repeated blocks of the fixed head
// rows.
//
// Cost stays linear in what is made: a band's copies go in before one fixed
// list position, instances index the prepared lists directly, and nothing
// walks the output lists per instance.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HExactNumber.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HNumberKey.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

qint64 HDBExpandEngine::s_expandInterval = 0;
qint64 HDBExpandEngine::s_dataMapInterval = 0;
qint64 HDBExpandEngine::s_expandVInterval = 0;

namespace {

// The sums behind the three intervals, in nanoseconds: most expansions take
// well under a millisecond, and summing whole milliseconds per expansion
// counted them as nothing.
struct IntervalSum
{
    qint64 nanoseconds = 0;
    qint64 &milliseconds;

    void add(const QElapsedTimer &timer)
    {
        nanoseconds += timer.nsecsElapsed();
        milliseconds = nanoseconds / 1000000;
    }
};

IntervalSum s_expandSum { 0, HDBExpandEngine::s_expandInterval };
IntervalSum s_dataMapSum { 0, HDBExpandEngine::s_dataMapInterval };
IntervalSum s_expandVSum { 0, HDBExpandEngine::s_expandVInterval };

// A clock for the sums that reads the time only while a timing log is kept:
// the last level of a large report expands one expander per output cell,
// and four clock readings each cost more than some expansions.
class SumClock
{
public:
    SumClock() : m_on(!g_testFileName.isEmpty()) { start(); }
    void start()
    {
        if (m_on)
            m_timer.start();
    }
    void addTo(IntervalSum &sum) const
    {
        if (m_on)
            sum.add(m_timer);
    }

private:
    const bool m_on;
    QElapsedTimer m_timer;
};

const HDBCellData *bindingOf(const HDBCellExpander *e)
{
    return e && e->m_model ? e->m_model->m_dbCellData : nullptr;
}

bool isNumericCell(const HDBCellExpander *e)
{
    const HCellData *cell = e->m_model ? e->m_model->m_cellData : nullptr;
    if (!cell)
        return false;
    const QVariant::Type type = cell->getDataType();
    return type == QVariant::Double || type == QVariant::Int || type == QVariant::LongLong;
}

bool isStatistics(const HDBCellExpander *e)
{
    const HDBCellData *binding = bindingOf(e);
    return binding && binding->dataAttribution() == HDBStyle::DataAttribution_Statistics;
}

int minRecordCountOf(const HDBCellExpander *e)
{
    const HDBCellData *binding = bindingOf(e);
    return binding ? std::max(0, binding->minRecordCount()) : 0;
}

// The row id of an instance with a value: its own entry, the position
// counted from 1 past the end of the list, nothing (0) without ids.
int instanceId(const QList<int> &ids, int i)
{
    if (ids.isEmpty())
        return 0;
    return i < ids.size() ? ids.at(i) : i + 1;
}

// Distinct keys of a multi-map, ascending, each with the largest row id
// that holds it; reversed for a descending order.
template <typename Key>
void distinctKeys(const QMap<int, Key> &rows, bool descending, QList<Key> &keys, QList<int> &ids)
{
    QMap<Key, int> largest;
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        int &id = largest[it.value()];
        id = std::max(id, it.key());
    }
    for (auto it = largest.constBegin(); it != largest.constEnd(); ++it) {
        keys.append(it.key());
        ids.append(it.value());
    }
    if (descending) {
        std::reverse(keys.begin(), keys.end());
        std::reverse(ids.begin(), ids.end());
    }
}

// The number a value text is ordered by: its exact decimal, NaN and the
// infinities where PostgreSQL puts them (HNumberKey), a text that is no
// number as 0.
HNumberKey numberKey(const QString &text)
{
    HNumberKey key;
    if (!HNumberKey::ofText(QStringView(text).trimmed(), key))
        key = HNumberKey();
    return key;
}

// Distinct value texts (ascending as texts, each once) put in the order of
// their numbers, ids moving with their texts when given; texts of one
// number keep their text order. The loads give one text per number (the
// numberLabel of HDBExpandEngine_data.cpp), which is what the rows are
// looked up by; two numbers that one double cannot tell apart stay two
// values.
void orderByNumber(QList<QString> &texts, QList<int> *ids, bool descending)
{
    std::vector<std::pair<HNumberKey, int>> keys;
    keys.reserve(size_t(texts.size()));
    for (int i = 0; i < texts.size(); ++i)
        keys.emplace_back(numberKey(texts.at(i)), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::pair<HNumberKey, int> &a, const std::pair<HNumberKey, int> &b) {
                         return a.first < b.first;
                     });
    if (descending)
        std::reverse(keys.begin(), keys.end());
    QList<QString> orderedTexts;
    QList<int> orderedIds;
    orderedTexts.reserve(texts.size());
    if (ids)
        orderedIds.reserve(ids->size());
    for (const auto &k : keys) {
        orderedTexts.append(texts.at(k.second));
        if (ids)
            orderedIds.append(ids->value(k.second));
    }
    texts.swap(orderedTexts);
    if (ids)
        ids->swap(orderedIds);
}

} // namespace

// ---- Value lists ----

void HDBExpandEngine::generateExpanderValueList(HDBCellExpander *e, QList<QString> &values,
                                                QList<int> &ids)
{
    values.clear();
    ids.clear();
    const HDBCellData *binding = bindingOf(e);
    if (!binding)
        return;
    const HDBStyle::HOrderType order = binding->orderType();
    if (order != HDBStyle::OrderType_None && order != HDBStyle::OrderType_Ascending
        && order != HDBStyle::OrderType_Descending)
        return;
    const bool descending = order == HDBStyle::OrderType_Descending;
    const bool numeric = isNumericCell(e);

    switch (binding->dataAttribution()) {
    case HDBStyle::DataAttribution_List:
        if (order == HDBStyle::OrderType_None) {
            values.reserve(e->rowsRead().m_orderedRows.size());
            ids.reserve(e->rowsRead().m_orderedRows.size());
            for (const QPair<int, QString> &row : qAsConst(e->rowsRead().m_orderedRows)) {
                values.append(row.second);
                ids.append(row.first);
            }
        } else if (numeric) {
            distinctKeys(e->rowsRead().m_rowTexts, false, values, ids);
            orderByNumber(values, &ids, descending);
        } else {
            distinctKeys(e->rowsRead().m_rowTexts, descending, values, ids);
        }
        break;
    case HDBStyle::DataAttribution_Group:
        if (order == HDBStyle::OrderType_None) {
            // The rows in order give each text where it first occurs.
            QSet<QString> seen;
            for (const QPair<int, QString> &row : qAsConst(e->rowsRead().m_orderedRows)) {
                if (!seen.contains(row.second)) {
                    seen.insert(row.second);
                    values.append(row.second);
                }
            }
        } else {
            values = e->rowsRead().m_textIndex.uniqueKeys();
            if (numeric)
                orderByNumber(values, nullptr, descending);
            else if (descending)
                std::reverse(values.begin(), values.end());
        }
        break;
    case HDBStyle::DataAttribution_Statistics: {
        const QVariant result = calcStatistic(e->rowsRead().m_rowValues, binding->statisticType(),
                                              e->rowsRead().m_decimalTexts);
        if (result.isValid()) {
            values.append(result.type() == QVariant::Double
                                  ? HExactNumber::shortestText(result.toDouble())
                                  : result.toString());
        }
        break;
    }
    default:
        break;
    }
}

// ---- One first-level expander ----

void HDBExpandEngine::expandDBCellWithoutFixedRow(HDBCellExpander *e)
{
    const SumClock whole;
    SumClock step;

    // The value lists of e and of the expanders merged with it. Most
    // expanders have none merged: e's lists stay on the stack, and every
    // other expander gets one entry however often it is listed.
    struct Lists
    {
        HDBCellExpander *owner;
        QList<QString> values;
        QList<int> ids;
    };
    Lists own { e, {}, {} };
    std::vector<Lists> merged;
    const auto listsOf = [&](HDBCellExpander *x) -> Lists & {
        if (x == e)
            return own;
        for (Lists &l : merged) {
            if (l.owner == x)
                return l;
        }
        merged.push_back({ x, {}, {} });
        return merged.back();
    };
    if (!e->workRead().m_mergedList.isEmpty())
        merged.reserve(size_t(e->workRead().m_mergedList.size()));
    const auto loadValues = [&](HDBCellExpander *x) {
        x->clearData();
        step.start();
        // A missing source or field leaves the maps empty: no values.
        m_valueListOnly = true;
        (void)generateExpanderDataMap(x);
        m_valueListOnly = false;
        step.addTo(s_dataMapSum);
        Lists &lists = listsOf(x);
        generateExpanderValueList(x, lists.values, lists.ids);
        // Past the value list only the text index is read (for the row ids
        // of group instances); the rest goes now, so that the next expander
        // of the level reuses its memory.
        x->keepOnlyTextIndex();
    };
    loadValues(e);
    for (HDBCellExpander *q : qAsConst(e->workRead().m_mergedList))
        loadValues(q);

    int count = std::max(minRecordCountOf(e), int(own.values.size()));
    for (HDBCellExpander *q : qAsConst(e->workRead().m_mergedList))
        count = std::max({ count, minRecordCountOf(q), int(listsOf(q).values.size()) });

    const HDBCellData *binding = bindingOf(e);
    HDBCellModel *model = e->m_model;
    const bool rootIsGroup = model->m_rootParent && model->m_rootParent->m_dbCellData
        && model->m_rootParent->m_dbCellData->dataAttribution() == HDBStyle::DataAttribution_Group;
    // Copies of a band are made for two values or more; with fewer the band
    // itself is all there is, and the stretch below ends on its own last line.
    const int copies = std::max(0, count - 1);

    if (binding && binding->isMutliColumn() && binding->mutliColCount() > 1
        && model->m_leftParentCell.isEmpty() && model->m_topParentCell.isEmpty()
        && binding->dataAttribution() == HDBStyle::DataAttribution_List) {
        const int w = binding->mutliColCount();
        QList<HColumnAttribute *> cols = columnBand(e);
        const QList<HColumnAttribute *> colBand = cols;
        insertColumnCopies(colBand, w - 1, cols);
        QList<HRowAttribute *> rows = rowBand(e);
        const QList<HRowAttribute *> rowBandRows = rows;
        insertRowCopies(rowBandRows, std::max(0, (count + w - 1) / w - 1), rows);
        generateExpandDataByMutliCol(e, w, cols, rows, own.values, own.ids, count,
            e->bandsRead().m_tagColSpan, e->bandsRead().m_tagRowSpan);
        if (!cols.isEmpty()) {
            for (HDBCellExpander *x : qAsConst(model->m_hExtendList))
                x->m_lastColumn = cols.last();
        }
        if (!rows.isEmpty()) {
            for (HDBCellExpander *x : qAsConst(model->m_vExtendList))
                x->m_lastRow = rows.last();
        }
    } else if (binding && binding->expandOri() == HDBStyle::ExpandOri_Horizontal) {
        QList<HColumnAttribute *> cols = columnBand(e);
        HColumnAttribute *bandEnd = cols.isEmpty() ? nullptr : cols.last();
        const QList<HColumnAttribute *> band = cols;
        insertColumnCopies(band, copies, cols);
        HColumnAttribute *last = cols.isEmpty() ? nullptr : cols.last();
        if (!cols.isEmpty() && rootIsGroup && e->m_topParent)
            stretchTopChain(e, bandEnd, last);
        if (last) {
            for (HDBCellExpander *x : qAsConst(model->m_hExtendList))
                x->m_lastColumn = last;
        }
        generateExpandDataH(e, cols, own.values, own.ids, count, e->bandsRead().m_tagColSpan);
        for (HDBCellExpander *q : qAsConst(e->workRead().m_mergedList)) {
            if (!cols.isEmpty() && rootIsGroup && q->m_topParent)
                stretchTopChain(q, bandEnd, last);
            if (last) {
                for (HDBCellExpander *x : qAsConst(q->m_model->m_hExtendList))
                    x->m_lastColumn = last;
            }
            generateExpandDataH(
                q, cols, listsOf(q).values, own.ids, count, e->bandsRead().m_tagColSpan);
        }
    } else if (binding && binding->expandOri() == HDBStyle::ExpandOri_Vertical) {
        QList<HRowAttribute *> rows = rowBand(e);
        HRowAttribute *bandEnd = rows.isEmpty() ? nullptr : rows.last();
        const QList<HRowAttribute *> band = rows;
        insertRowCopies(band, copies, rows);
        HRowAttribute *last = rows.isEmpty() ? nullptr : rows.last();
        if (!rows.isEmpty() && rootIsGroup && e->m_leftParent)
            stretchLeftChain(e, bandEnd, last);
        if (last) {
            for (HDBCellExpander *x : qAsConst(model->m_vExtendList))
                x->m_lastRow = last;
        }
        step.start();
        generateExpandDataV(e, rows, own.values, own.ids, count, e->bandsRead().m_tagRowSpan);
        for (HDBCellExpander *q : qAsConst(e->workRead().m_mergedList)) {
            if (!rows.isEmpty() && q->m_leftParent)
                stretchLeftChain(q, bandEnd, last);
            if (last) {
                for (HDBCellExpander *x : qAsConst(q->m_model->m_vExtendList))
                    x->m_lastRow = last;
            }
            generateExpandDataV(
                q, rows, listsOf(q).values, own.ids, count, e->bandsRead().m_tagRowSpan);
        }
        step.addTo(s_expandVSum);
    }
    whole.addTo(s_expandSum);
}

// ---- Bands and their copies ----

QList<HColumnAttribute *> HDBExpandEngine::columnBand(const HDBCellExpander *e)
{
    QList<HColumnAttribute *> band;
    auto it = m_columnPositions.value(e->bandsRead().m_tagBeginColumn, m_columns.end());
    for (int n = 0; n < e->bandsRead().m_tagColSpan && it != m_columns.end(); ++n, ++it)
        band.append(*it);
    return band;
}

QList<HRowAttribute *> HDBExpandEngine::rowBand(const HDBCellExpander *e)
{
    QList<HRowAttribute *> band;
    auto it = m_rowPositions.value(e->bandsRead().m_tagBeginRow, m_rows.end());
    for (int n = 0; n < e->bandsRead().m_tagRowSpan && it != m_rows.end(); ++n, ++it)
        band.append(*it);
    return band;
}

void HDBExpandEngine::insertColumnCopies(const QList<HColumnAttribute *> &band, int copies,
                                         QList<HColumnAttribute *> &out)
{
    if (band.isEmpty() || copies <= 0)
        return;
    // Every insertion goes in before the column that followed the band, so
    // the copies line up behind it in order.
    const ColumnPos at = std::next(m_columnPositions.value(band.last()));
    out.reserve(out.size() + copies * band.size());
    for (int c = 0; c < copies; ++c) {
        for (HColumnAttribute *col : band)
            out.append(insertColumn(at, *col));
    }
}

void HDBExpandEngine::insertRowCopies(const QList<HRowAttribute *> &band, int copies,
                                      QList<HRowAttribute *> &out)
{
    if (band.isEmpty() || copies <= 0)
        return;
    const RowPos at = std::next(m_rowPositions.value(band.last()));
    out.reserve(out.size() + copies * band.size());
    for (int c = 0; c < copies; ++c) {
        for (HRowAttribute *row : band)
            out.append(insertRow(at, *row));
    }
}

// ---- Chain stretch ----

// Every stretch of a band re-applies the ancestors' last lines to their
// stretching sub-expanders, also when the band got no copies: a cell that
// extends with a root group follows the instance walked last. Only the subs
// whose cell can stretch are walked; they are picked once from the new
// entries of m_subExpanders, which keeps each walk short however many
// instances a group holds.
namespace {

HExpanderStretchers &stretchersOf(HDBCellExpander *a)
{
    std::unique_ptr<HExpanderStretchers> &s = a->work().m_stretchers;
    if (!s)
        s = std::make_unique<HExpanderStretchers>();
    return *s;
}

} // namespace

void HDBExpandEngine::stretchTopChain(HDBCellExpander *x, HColumnAttribute *bandEnd,
                                      HColumnAttribute *last)
{
    for (HDBCellExpander *a = x->m_topParent; a; a = a->m_topParent) {
        if (a->m_lastColumn == bandEnd)
            a->m_lastColumn = last;
        HExpanderStretchers &s = stretchersOf(a);
        for (int n = a->m_subExpanders.size(); s.m_columnsScanned < n; ++s.m_columnsScanned) {
            HDBCellExpander *p = a->m_subExpanders.at(s.m_columnsScanned);
            const HCellData *cell = p->m_model ? p->m_model->m_cellData : nullptr;
            if (cell && cell->isExtendH())
                s.m_columns.append(p);
        }
        for (HDBCellExpander *p : qAsConst(s.m_columns)) {
            if (p->m_lastColumn == bandEnd && p->m_firstColumn == a->m_firstColumn)
                p->m_lastColumn = a->m_lastColumn;
        }
        for (HDBCellExpander *p : qAsConst(a->m_model->m_hExtendList))
            p->m_lastColumn = a->m_lastColumn;
    }
}

void HDBExpandEngine::stretchLeftChain(HDBCellExpander *x, HRowAttribute *bandEnd,
                                       HRowAttribute *last)
{
    for (HDBCellExpander *a = x->m_leftParent; a; a = a->m_leftParent) {
        if (a->m_lastRow == bandEnd)
            a->m_lastRow = last;
        const HDBCellModel *am = a->m_model;
        HExpanderStretchers &s = stretchersOf(a);
        for (int n = a->m_subExpanders.size(); s.m_rowsScanned < n; ++s.m_rowsScanned) {
            HDBCellExpander *p = a->m_subExpanders.at(s.m_rowsScanned);
            const HDBCellModel *pm = p->m_model;
            const HCellData *cell = pm ? pm->m_cellData : nullptr;
            if (cell && cell->isExtendV() && pm->m_anchorCell.y() == am->m_anchorCell.y()
                && pm->m_endCell.y() == am->m_endCell.y())
                s.m_rows.append(p);
        }
        for (HDBCellExpander *p : qAsConst(s.m_rows))
            p->m_lastRow = a->m_lastRow;
        for (HDBCellExpander *p : qAsConst(am->m_vExtendList))
            p->m_lastRow = a->m_lastRow;
    }
}

// ---- Instances along rows and columns ----

// What tells the two directions apart: the lines instances go along, the
// parent whose band a lone instance fills, and the offset inside the band.
struct HDBExpandEngine::AlongRows
{
    using Line = HRowAttribute;
    static Line *&first(HDBCellExpander *x) { return x->m_firstRow; }
    static Line *&last(HDBCellExpander *x) { return x->m_lastRow; }
    static int offset(const HDBCellExpander *x) { return x->bandsRead().m_rowOffset; }
    static HDBCellExpander *parent(const HDBCellExpander *x) { return x->m_leftParent; }
    static int end(const HDBCellModel *m) { return m->m_endCell.y(); }
    static constexpr bool kRows = true;
};

struct HDBExpandEngine::AlongColumns
{
    using Line = HColumnAttribute;
    static Line *&first(HDBCellExpander *x) { return x->m_firstColumn; }
    static Line *&last(HDBCellExpander *x) { return x->m_lastColumn; }
    static int offset(const HDBCellExpander *x) { return x->bandsRead().m_colOffset; }
    static HDBCellExpander *parent(const HDBCellExpander *x) { return x->m_topParent; }
    static int end(const HDBCellModel *m) { return m->m_endCell.x(); }
    static constexpr bool kRows = false;
};

void HDBExpandEngine::generateExpandDataV(HDBCellExpander *e, QList<HRowAttribute *> &rows,
                                          QList<QString> &values, QList<int> &ids, int count,
                                          int stride)
{
    generateExpandDataAlong<AlongRows>(e, rows, values, ids, count, stride);
}

void HDBExpandEngine::generateExpandDataH(HDBCellExpander *e, QList<HColumnAttribute *> &cols,
                                          QList<QString> &values, QList<int> &ids, int count,
                                          int stride)
{
    generateExpandDataAlong<AlongColumns>(e, cols, values, ids, count, stride);
}

template <class Axis>
void HDBExpandEngine::generateExpandDataAlong(HDBCellExpander *e,
                                              QList<typename Axis::Line *> &lines,
                                              QList<QString> &values, QList<int> &ids,
                                              int count, int stride)
{
    HDBCellModel *model = e->m_model;
    model->m_isExpanded = true;
    int span;
    if constexpr (Axis::kRows)
        span = getRowOffset(e->m_firstRow, e->m_lastRow);
    else
        span = getColOffset(e->m_firstColumn, e->m_lastColumn);
    const int n = values.size();

    for (HDBCellExpander *s : qAsConst(e->m_subExpanders)) {
        if (needExpand(s))
            m_nextLevelList.append(s);
    }

    const HDBCellData *binding = bindingOf(e);
    const int minCount = minRecordCountOf(e);
    const int instances = minCount != 0 ? count : n;
    // Page breaks before groups of instances only go between rows.
    const int paging = Axis::kRows && binding ? binding->pagingFieldRowCount() : 0;
    HDBCellExpander *primal = model->m_primalExpander;
    for (int i = 0; i < instances; ++i) {
        const int s = i * stride;
        if (i == 0) {
            if (n == 0)
                continue;
            setExpanderValue(e, values.at(0));
            e->setIndex(0);
            // A single instance of a list under its group spans the group's band.
            HDBCellExpander *outer = Axis::parent(e);
            if (n == 1 && minCount == 0 && outer
                && Axis::end(outer->m_model) == Axis::end(model))
                Axis::last(e) = Axis::last(outer);
            generateExpanderIDID(e, ids.isEmpty() ? 0 : ids.at(0), &values.at(0));
            continue;
        }
        if (!binding || isStatistics(e))
            break;
        HDBCellExpander *x = generateExpanderByOwner(e, true);
        x->m_firstRow = e->m_firstRow;
        x->m_lastRow = e->m_lastRow;
        x->m_firstColumn = e->m_firstColumn;
        x->m_lastColumn = e->m_lastColumn;
        Axis::first(x) = lines.value(s + Axis::offset(e));
        Axis::last(x) = lines.value(s + Axis::offset(e) + span);
        x->m_leftParent = e->m_leftParent;
        x->m_topParent = e->m_topParent;
        if (x->m_leftParent)
            x->m_leftParent->m_subExpanders.append(x);
        if (x->m_topParent && x->m_topParent != x->m_leftParent)
            x->m_topParent->m_subExpanders.append(x);
        x->setIndex(i);
        if (i < n)
            setExpanderValue(x, values.at(i));
        if (paging != 0 && ((i + 1) % paging == 1 || paging == 1) && x->m_firstRow)
            m_pageBreakRows.insert(x->m_firstRow);
        if (primal)
            generateSubExpanders(primal, x, true);
        // Past the last id, rows number their instances; columns keep 0.
        if (i < n)
            generateExpanderIDID(x, Axis::kRows ? instanceId(ids, i) : ids.value(i),
                                 &values.at(i));
    }
}

// ---- Several columns ----

void HDBExpandEngine::generateExpandDataByMutliCol(HDBCellExpander *e, int colCount,
                                                   QList<HColumnAttribute *> &cols,
                                                   QList<HRowAttribute *> &rows,
                                                   QList<QString> &values, QList<int> &ids,
                                                   int count, int colStride, int rowStride)
{
    HDBCellModel *model = e->m_model;
    model->m_isExpanded = true;
    const int width = getColOffset(e->m_firstColumn, e->m_lastColumn);
    const int height = getRowOffset(e->m_firstRow, e->m_lastRow);
    const int w = std::max(1, colCount);

    // The heading cells right above the band repeat over every column band;
    // output indexes stand for design coordinates, as nothing above the band
    // has been inserted yet.
    const int c = m_rowIndexes.value(e->bandsRead().m_tagBeginRow, 0);
    if (c > 1 && w > 1 && m_cellModelMap) {
        const int firstCol = m_columnIndexes.value(e->bandsRead().m_tagBeginColumn, 0);
        const int lastCol = firstCol + e->bandsRead().m_tagColSpan - 1;
        QList<HDBCellModel *> headings;
        for (HDBCellModel *m : qAsConst(*m_cellModelMap)) {
            const HCell &anchor = m->m_anchorCell;
            if (anchor.y() >= 1 && m->m_endCell.y() == c - 1 && anchor.x() >= firstCol
                && anchor.x() <= lastCol)
                headings.append(m);
        }
        for (HDBCellModel *m : qAsConst(headings)) {
            for (int k = 1; k < w; ++k) {
                HDBCellExpander *h = generateExpanderByCellModel(m, true);
                h->m_firstColumn = moveColumn(h->m_firstColumn, k * e->bandsRead().m_tagColSpan);
                h->m_lastColumn = moveColumn(h->m_lastColumn, k * e->bandsRead().m_tagColSpan);
            }
        }
    }

    for (HDBCellExpander *s : qAsConst(e->m_subExpanders)) {
        if (needExpand(s))
            m_nextLevelList.append(s);
    }

    const int n = values.size();
    const bool columnFirst = bindingOf(e) && bindingOf(e)->isColumnFirst();
    const int perColumn = (count + w - 1) / w; // rows per column band, row first
    HDBCellExpander *primal = model->m_primalExpander;
    for (int i = 0; i < count; ++i) {
        if (i == 0) {
            if (n == 0)
                continue;
            setExpanderValue(e, values.at(0));
            e->setIndex(0);
            generateExpanderIDID(e, ids.isEmpty() ? 0 : ids.at(0), &values.at(0));
            continue;
        }
        if (!bindingOf(e) || isStatistics(e))
            break;
        HDBCellExpander *x = generateExpanderByOwner(e, true);
        x->setIndex(i);
        // Slots count from 1: h is the column band, g the row band.
        int g = 0;
        int h = 0;
        if (columnFirst) {
            const int mod = (i + 1) % w;
            h = mod == 0 ? w : mod;
            g = (i + 1) / w + (mod != 0 ? 1 : 0);
        } else {
            const int mod = (i + 1) % perColumn;
            g = mod == 0 ? perColumn : mod;
            h = (i + 1) / perColumn - (mod == 0 ? 1 : 0) + 1;
        }
        const int col = colStride * (h - 1) + e->bandsRead().m_colOffset;
        const int row = rowStride * (g - 1) + e->bandsRead().m_rowOffset;
        x->m_firstColumn = cols.value(col);
        x->m_lastColumn = cols.value(col + width);
        x->m_firstRow = rows.value(row);
        x->m_lastRow = rows.value(row + height);
        if (i < n) {
            setExpanderValue(x, values.at(i));
            if (primal)
                generateSubExpanders(primal, x, true);
            generateExpanderIDID(x, ids.isEmpty() ? 0 : ids.value(i), &values.at(i));
        } else if (primal) {
            generateSubExpanders(primal, x, true);
        }
    }
}

// ---- Repeated head blocks ----

void HDBExpandEngine::generateExpandDataVInFixedRow(
    QHash<HDBCellExpander *, QList<QString>> &values, QHash<HDBCellExpander *, QList<int>> &ids,
    int count, int lastBlockRow)
{
    QList<HRowAttribute *> blockStarts;
    const HSheetRows *designRows = m_designSheet ? m_designSheet->getSheetRows() : nullptr;
    if (count >= 2 && m_designSheet && lastBlockRow >= 1 && !m_rows.empty()) {
        const int footCount = m_designSheet->getFixedFootRowCount();
        const int k = footCount > 0
            ? m_designSheet->getRowCount() - (m_designSheet->getFixedFootBeginRow() + footCount)
            : m_designSheet->getMaxVaildCell().y() - lastBlockRow;
        RowPos at = m_rows.end();
        for (int step = 0; step < k && at != m_rows.begin(); ++step)
            --at;
        // The copies follow the block, whatever the count of rows after it
        // says: a position inside the block or above it would split the head
        // block or push the copies above the header row.
        HRowAttribute *blockEnd = m_rowByIndex.value(lastBlockRow);
        const RowPos afterBlock = blockEnd ? std::next(m_rowPositions.value(blockEnd))
                                           : m_rows.end();
        const int atIndex = at == m_rows.end() ? int(m_rows.size()) : m_rowIndexes.value(*at, -1);
        if (blockEnd && atIndex < lastBlockRow + 1)
            at = afterBlock;
        for (int c = 1; c < count; ++c) {
            for (int i = 1; i <= lastBlockRow; ++i) {
                const HRowAttribute *attr = designRows ? designRows->at(i) : nullptr;
                HRowAttribute *copy = insertRow(at, attr ? *attr : HRowAttribute());
                if (i == 1) {
                    blockStarts.append(copy);
                    m_blockStartRows.insert(copy);
                }
            }
        }
    }
    updateColumnRowsIndexList();

    // Plain cells of the head block come with every copy.
    QList<HDBCellModel *> statics;
    if (m_cellModelMap && m_designSheet) {
        const int fixedRows = m_designSheet->getFixRowCount();
        const int footColumn
            = m_designSheet->getColumnCount() - m_designSheet->getFixedFootColumnCount();
        for (HDBCellModel *m : qAsConst(*m_cellModelMap)) {
            const HCell &anchor = m->m_anchorCell;
            if (!m->isFieldCellModel() && anchor.y() >= 1 && anchor.y() < fixedRows
                && anchor.x() < footColumn && m->m_primalExpander)
                statics.append(m);
        }
    }

    const QList<HDBCellExpander *> firstLevel = m_expanderList;
    for (HDBCellExpander *e : firstLevel) {
        HDBCellModel *model = e->m_model;
        model->m_isExpanded = true;
        const QList<QString> eValues = values.value(e);
        const QList<int> eIds = ids.value(e);
        if (!eValues.isEmpty()) {
            setExpanderValue(e, eValues.at(0));
            e->setIndex(0);
            generateExpanderIDID(e, eIds.isEmpty() ? 0 : eIds.at(0), &eValues.at(0));
        }
        for (HDBCellExpander *s : qAsConst(e->m_subExpanders)) {
            if (needExpand(s))
                m_nextLevelList.append(s);
        }
        HDBCellExpander *primal = model->m_primalExpander;
        for (int k = 1; k <= blockStarts.size(); ++k) {
            HRowAttribute *start = blockStarts.at(k - 1);
            for (HDBCellModel *m : qAsConst(statics)) {
                HDBCellExpander *p = m->m_primalExpander;
                HDBCellExpander *copy = generateExpanderByOwner(p, true);
                setExpanderValue(copy,
                                 m_designSheet->getCellText(m->m_anchorCell.x(),
                                                            m->m_anchorCell.y()));
                copy->m_firstColumn = p->m_firstColumn;
                copy->m_lastColumn = p->m_lastColumn;
                copy->m_firstRow = moveRow(start, m->m_anchorCell.y() - 1);
                copy->m_lastRow = moveRow(start, m->m_endCell.y() - 1);
            }
            if (isStatistics(e))
                continue;
            HDBCellExpander *y = generateExpanderByOwner(e, true);
            y->m_firstColumn = e->m_firstColumn;
            y->m_lastColumn = e->m_lastColumn;
            y->m_firstRow = moveRow(start, model->m_anchorCell.y() - 1);
            y->m_lastRow = moveRow(start, model->m_endCell.y() - 1);
            y->setIndex(k);
            if (k < eValues.size())
                setExpanderValue(y, eValues.at(k));
            if (primal)
                generateSubExpanders(primal, y, true);
            if (k < eValues.size())
                generateExpanderIDID(y, instanceId(eIds, k), &eValues.at(k));
        }
    }
}
