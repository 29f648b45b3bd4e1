// The engine's output grid: ordered lists of column and row attributes that
// expansion inserts into, with a position table per list so that a
// neighbour step never searches, and index tables renumbered once per level.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <vector>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTimingLog.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace {

// Steps count places from pos, stopping at the first and the last entry.
template <typename List>
typename List::iterator stepClamped(List &list, typename List::iterator pos, int count)
{
    if (count > 0) {
        const auto last = std::prev(list.end());
        for (; count > 0 && pos != last; --count)
            ++pos;
    } else {
        for (; count < 0 && pos != list.begin(); ++count)
            --pos;
    }
    return pos;
}

template <typename Attr, typename List, typename Positions>
Attr *insertCopy(List &list, Positions &positions, typename List::iterator pos, const Attr &attr,
                 int &count)
{
    Attr *copy = new Attr(attr);
    addMallocCount();
    positions.insert(copy, list.insert(pos, copy));
    ++count;
    return copy;
}

// Signed list steps from a to b; fallback is the index of an attribute that
// has none yet.
template <typename Attr, typename List, typename Positions, typename Indexes>
int signedOffset(List &list, const Positions &positions, const Indexes &indexes, Attr *a, Attr *b,
                 int fallback)
{
    if (a == b)
        return 0;
    int ia = indexes.value(a, fallback);
    int ib = indexes.value(b, fallback);
    Attr *from = a;
    Attr *to = b;
    bool swapped = false;
    if (ib < ia) {
        std::swap(from, to);
        swapped = true;
    }
    auto it = positions.value(from, list.end());
    int steps = 0;
    while (it != list.end() && *it != to) {
        ++it;
        ++steps;
    }
    return swapped ? -steps : steps;
}

// Nothing leaves the lists, so every key of the two tables is still in use:
// the entries are overwritten in place and only new attributes (and new
// indexes) get nodes. Emptying and refilling the tables instead frees and
// allocates a node per entry, which on large grids costs several times the
// walk itself.
template <typename List, typename Index, typename ByIndex>
void renumber(List &list, Index &index, ByIndex &byIndex)
{
    index.reserve(int(list.size()));
    byIndex.reserve(int(list.size()));
    int n = 0;
    for (auto *attr : list) {
        index[attr] = n;
        byIndex[n] = attr;
        ++n;
    }
}

} // namespace

HColumnAttribute *HDBExpandEngine::appendColumn(const HColumnAttribute &attr)
{
    return insertCopy(m_columns, m_columnPositions, m_columns.end(), attr, m_outputColumnCount);
}

HRowAttribute *HDBExpandEngine::appendRow(const HRowAttribute &attr)
{
    return insertCopy(m_rows, m_rowPositions, m_rows.end(), attr, m_outputRowCount);
}

HColumnAttribute *HDBExpandEngine::insertColumn(ColumnPos pos, const HColumnAttribute &attr)
{
    return insertCopy(m_columns, m_columnPositions, pos, attr, m_outputColumnCount);
}

HRowAttribute *HDBExpandEngine::insertRow(RowPos pos, const HRowAttribute &attr)
{
    return insertCopy(m_rows, m_rowPositions, pos, attr, m_outputRowCount);
}

HDBExpandEngine::ColumnPos HDBExpandEngine::moveColumn1(HColumnAttribute *attr, int count)
{
    const auto pos = m_columnPositions.value(attr, m_columns.end());
    if (pos == m_columns.end() || count == 0)
        return pos;
    return stepClamped(m_columns, pos, count);
}

HDBExpandEngine::RowPos HDBExpandEngine::moveRow1(HRowAttribute *attr, int count)
{
    const auto pos = m_rowPositions.value(attr, m_rows.end());
    if (pos == m_rows.end() || count == 0)
        return pos;
    return stepClamped(m_rows, pos, count);
}

HColumnAttribute *HDBExpandEngine::moveColumn(HColumnAttribute *attr, int count)
{
    if (count == 0)
        return attr;
    const auto pos = moveColumn1(attr, count);
    return pos == m_columns.end() ? nullptr : *pos;
}

HRowAttribute *HDBExpandEngine::moveRow(HRowAttribute *attr, int count)
{
    if (count == 0)
        return attr;
    const auto pos = moveRow1(attr, count);
    return pos == m_rows.end() ? nullptr : *pos;
}

int HDBExpandEngine::getColOffset(HColumnAttribute *a, HColumnAttribute *b)
{
    const int fallback = m_designSheet ? m_designSheet->columnCount() - 1 : 0;
    return signedOffset(m_columns, m_columnPositions, m_columnIndexes, a, b, fallback);
}

int HDBExpandEngine::getRowOffset(HRowAttribute *a, HRowAttribute *b)
{
    const int fallback = m_designSheet ? m_designSheet->rowCount() - 1 : 0;
    return signedOffset(m_rows, m_rowPositions, m_rowIndexes, a, b, fallback);
}

HDBExpandEngine::ColumnPos HDBExpandEngine::columnIndex(int n)
{
    auto it = m_columns.begin();
    for (; n > 0 && it != m_columns.end(); --n)
        ++it;
    return it;
}

HDBExpandEngine::RowPos HDBExpandEngine::rowIndex(int n)
{
    auto it = m_rows.begin();
    for (; n > 0 && it != m_rows.end(); --n)
        ++it;
    return it;
}

void HDBExpandEngine::updateColumnRowsIndexList()
{
    HTimingLog log;
    renumber(m_columns, m_columnIndexes, m_columnByIndex);
    renumber(m_rows, m_rowIndexes, m_rowByIndex);
    // A break position is the row itself, so rows inserted before it since
    // the last pass only change its index.
    for (HRepeatedRowInfo &group : m_repeatedRowInfos) {
        group.m_breakRowIndexes.clear();
        for (HRowAttribute *row : qAsConst(group.m_breakPositions)) {
            const auto it = m_rowIndexes.constFind(row);
            if (it != m_rowIndexes.constEnd())
                group.m_breakRowIndexes.append(it.value());
        }
    }
    log.addElapsed(QStringLiteral("updateColumnRowsIndexList time: "));
}

// ---- Areas, tags, merged bands, offsets ----
//
// A band is an expander's stretch of output rows (vertical bindings) or
// columns (horizontal ones) in the level being expanded: its tag begin row
// and tag row span, in index terms [begin, begin + span). Tags record which
// first-level field expanders cover each row or column; overlapping bands
// are joined into the first expander that reaches them.

namespace {

// The two axes of the grid, so that the row and column rules share one body.
struct RowAxis
{
    using Attr = HRowAttribute;
    using List = std::list<HRowAttribute *>;
    static List &list(HDBExpandEngine &g) { return g.m_rows; }
    static HLineTable<Attr, List::iterator> &positions(HDBExpandEngine &g)
    {
        return g.m_rowPositions;
    }
    static HLineTable<Attr, int> &indexes(HDBExpandEngine &g) { return g.m_rowIndexes; }
    static HLineTags<Attr> &tags(HDBExpandEngine &g) { return g.m_rowTags; }
    static Attr *begin(const HDBCellExpander *e) { return e->bandsRead().m_tagBeginRow; }
    static int span(const HDBCellExpander *e) { return e->bandsRead().m_tagRowSpan; }
    static Attr *&beginRef(HDBCellExpander *e) { return e->bands().m_tagBeginRow; }
    static int &spanRef(HDBCellExpander *e) { return e->bands().m_tagRowSpan; }
    static int fallback(const HDBExpandEngine &g)
    {
        return g.m_designSheet ? g.m_designSheet->rowCount() - 1 : 0;
    }
};

struct ColumnAxis
{
    using Attr = HColumnAttribute;
    using List = std::list<HColumnAttribute *>;
    static List &list(HDBExpandEngine &g) { return g.m_columns; }
    static HLineTable<Attr, List::iterator> &positions(HDBExpandEngine &g)
    {
        return g.m_columnPositions;
    }
    static HLineTable<Attr, int> &indexes(HDBExpandEngine &g) { return g.m_columnIndexes; }
    static HLineTags<Attr> &tags(HDBExpandEngine &g) { return g.m_columnTags; }
    static Attr *begin(const HDBCellExpander *e) { return e->bandsRead().m_tagBeginColumn; }
    static int span(const HDBCellExpander *e) { return e->bandsRead().m_tagColSpan; }
    static Attr *&beginRef(HDBCellExpander *e) { return e->bands().m_tagBeginColumn; }
    static int &spanRef(HDBCellExpander *e) { return e->bands().m_tagColSpan; }
    static int fallback(const HDBExpandEngine &g)
    {
        return g.m_designSheet ? g.m_designSheet->columnCount() - 1 : 0;
    }
};

// The output index of an attribute; one without an index (inserted since
// the last renumbering, or null) counts as the design sheet's last one, as
// in the offset functions.
template <typename Axis>
int indexOf(HDBExpandEngine &g, typename Axis::Attr *a)
{
    return Axis::indexes(g).value(a, Axis::fallback(g));
}

const HDBCellData *binding(const HDBCellExpander *e)
{
    return e && e->m_model ? e->m_model->m_dbCellData : nullptr;
}

bool isField(const HDBCellExpander *e)
{
    return e && e->m_model && e->m_model->isFieldCellModel();
}

// 0 for an expander without a binding: it has no orientation.
int orientation(const HDBCellExpander *e)
{
    const HDBCellData *b = binding(e);
    return b ? int(b->expandOri()) : 0;
}

bool isMultiColumn(const HDBCellExpander *e)
{
    const HDBCellData *b = binding(e);
    return b && b->isMutliColumn();
}

template <typename Axis>
bool bandsShare(HDBExpandEngine &g, HDBCellExpander *e, HDBCellExpander *q)
{
    const int b = indexOf<Axis>(g, Axis::begin(e));
    const int c = indexOf<Axis>(g, Axis::begin(q));
    // Bands that begin together share, even when one of them is empty.
    return b == c || std::max(b, c) < std::min(b + Axis::span(e), c + Axis::span(q));
}

// Joins q's band into e's, which must share a row (column) with it: e takes
// the union, q takes e's band and joins e. True when e's band changed.
template <typename Axis>
bool joinBands(HDBExpandEngine &g, HDBCellExpander *e, HDBCellExpander *q)
{
    const int b = indexOf<Axis>(g, Axis::begin(e));
    const int c = indexOf<Axis>(g, Axis::begin(q));
    const int d = Axis::span(e);
    bool changed = false;
    int start = b;
    if (c < b) {
        Axis::beginRef(e) = Axis::begin(q);
        start = c;
        changed = true;
    }
    const int span = std::max(b + d, c + Axis::span(q)) - start;
    if (span != d) {
        Axis::spanRef(e) = span;
        changed = true;
    }
    e->work().m_mergedList.append(q);
    Axis::beginRef(q) = Axis::begin(e);
    Axis::spanRef(q) = Axis::span(e);
    q->bands().m_mergedInto = e;
    return changed;
}

template <typename Axis>
bool mergeCount(HDBExpandEngine &g, HDBCellExpander *e, HDBCellExpander *q)
{
    if (e->workRead().m_mergedList.contains(q) || !bandsShare<Axis>(g, e, q))
        return false;
    return joinBands<Axis>(g, e, q);
}

// Walks the expanders tagged on one line.
template <typename Axis> using TagIter = typename HLineTags<typename Axis::Attr>::const_iterator;

// One search over e's band from its start, the rest of row (column) `it`
// first when a search is resumed: true at the first join that changes the
// band. `steps` is the list distance of `it` from the band's start; `seen`
// holds the expanders already checked in this search.
template <typename Axis>
bool searchBand(HDBExpandEngine &g, HDBCellExpander *e, typename Axis::List::iterator it, int steps,
    TagIter<Axis> partial, TagIter<Axis> partialEnd, QSet<HDBCellExpander *> &seen)
{
    const auto &tags = Axis::tags(g);
    const auto end = Axis::list(g).end();
    const int span = Axis::span(e);
    for (; steps < span && it != end; ++steps, ++it, partial = partialEnd) {
        if (partial == partialEnd) {
            const auto t = tags.expanders(*it);
            if (t.isEmpty())
                continue;
            partial = t.begin();
            partialEnd = t.end();
        }
        for (; partial != partialEnd; ++partial) {
            HDBCellExpander *q = *partial;
            if (q == e || seen.contains(q))
                continue;
            seen.insert(q);
            if (mergeCount<Axis>(g, e, q))
                return true;
        }
    }
    return false;
}

template <typename Axis>
bool searchOnce(HDBExpandEngine &g, HDBCellExpander *e)
{
    const auto it = Axis::positions(g).value(Axis::begin(e), Axis::list(g).end());
    QSet<HDBCellExpander *> seen;
    const TagIter<Axis> none;
    return searchBand<Axis>(g, e, it, 0, none, none, seen);
}

// Joins into e everything its band reaches, with the result of repeating
// the one-search step until the band stops growing, but without scanning a
// row (column) twice.
//
// Why that is the same: in a fully numbered grid every expander's band
// holds the rows it is tagged on (a join only widens bands), so every check
// of a tagged expander not yet in e's merged list joins it. Each repeated
// search therefore passes no-ops until it meets the first unjoined entry in
// band order, and the joins happen in that order. After a growth at the end
// the scan simply goes on; after a growth at the front the new rows come
// first and the scan then resumes where it was. Should a check ever fail (a
// band empty or off its tags), the rest runs as the plain repeated search.
template <typename Axis>
void joinReachableBands(HDBExpandEngine &g, HDBCellExpander *e)
{
    using Iter = typename Axis::List::iterator;
    auto &list = Axis::list(g);
    auto &indexes = Axis::indexes(g);
    auto &tags = Axis::tags(g);
    // Index arithmetic stands for list steps only while every entry has the
    // index of its position, i.e. nothing was inserted since the renumbering.
    if (indexes.size() != int(list.size()) || !indexes.contains(Axis::begin(e))) {
        while (searchOnce<Axis>(g, e)) { }
        return;
    }

    // Where to go on once the rows a front growth added are scanned: `stop`
    // is the index of the band start before that growth.
    struct Cursor
    {
        Iter it;
        int index = 0;
        bool inRow = false;
        TagIter<Axis> next, end;
    };
    struct Resume
    {
        int stop;
        Cursor at;
    };
    std::vector<Resume> resumes;
    // In e's merged list: whatever joined e in this search points back to
    // it; the list may hold older entries only when the level is searched
    // again.
    const QList<HDBCellExpander *> &mergedBefore = e->workRead().m_mergedList;
    const QSet<HDBCellExpander *> joinedBefore(mergedBefore.cbegin(), mergedBefore.cend());
    const auto joined = [&](HDBCellExpander *q) {
        return q->bandsRead().m_mergedInto == e || joinedBefore.contains(q);
    };

    int start = indexes.value(Axis::begin(e)); // e's band, kept in step with e
    int bandEnd = start + Axis::span(e);
    Cursor c;
    c.it = Axis::positions(g).value(Axis::begin(e));
    c.index = start;
    for (;;) {
        if (!c.inRow) {
            if (!resumes.empty() && c.index == resumes.back().stop) {
                c = resumes.back().at;
                resumes.pop_back();
                continue;
            }
            if (c.index >= bandEnd || c.it == list.end())
                return;
            const auto t = tags.expanders(*c.it);
            if (t.isEmpty()) {
                ++c.it;
                ++c.index;
                continue;
            }
            c.inRow = true;
            c.next = t.begin();
            c.end = t.end();
        }
        if (c.next == c.end) {
            c.inRow = false;
            ++c.it;
            ++c.index;
            continue;
        }
        const TagIter<Axis> at = c.next++;
        HDBCellExpander *q = *at;
        if (q == e || joined(q))
            continue;
        if (!indexes.contains(Axis::begin(q)) || !bandsShare<Axis>(g, e, q)) {
            // The repeated search would check q right here: hand over to it
            // for the rest of its current pass, then repeat it.
            QSet<HDBCellExpander *> seen;
            const int steps = c.index - start;
            if (!searchBand<Axis>(g, e, c.it, steps, at, c.end, seen))
                return;
            while (searchOnce<Axis>(g, e)) { }
            return;
        }
        if (joinBands<Axis>(g, e, q)) {
            const int oldStart = start;
            const int newStart = indexes.value(Axis::begin(e));
            start = newStart;
            bandEnd = start + Axis::span(e);
            if (newStart < oldStart) {
                resumes.push_back(Resume{oldStart, c});
                c = Cursor();
                c.it = Axis::positions(g).value(Axis::begin(e));
                c.index = newStart;
            }
        }
    }
}

enum Side { Lower, Higher };

// Moves result out to own when own lies further to that side.
template <typename Axis>
void widen(HDBExpandEngine &g, typename Axis::Attr *&result, typename Axis::Attr *own, Side side)
{
    if (!own)
        return;
    if (!result) {
        result = own;
        return;
    }
    const int mine = indexOf<Axis>(g, own);
    const int theirs = indexOf<Axis>(g, result);
    if (side == Lower ? mine < theirs : mine > theirs)
        result = own;
}

} // namespace

void HDBExpandEngine::getDBCellExpanderArea(HDBCellExpander *e, bool init,
                                            HColumnAttribute *&firstCol, HRowAttribute *&firstRow,
                                            HColumnAttribute *&lastCol, HRowAttribute *&lastRow)
{
    if (!e)
        return;
    if (init) {
        firstCol = e->m_firstColumn;
        firstRow = e->m_firstRow;
        lastCol = e->m_lastColumn;
        lastRow = e->m_lastRow;
    } else {
        widen<ColumnAxis>(*this, firstCol, e->m_firstColumn, Lower);
        widen<RowAxis>(*this, firstRow, e->m_firstRow, Lower);
        widen<ColumnAxis>(*this, lastCol, e->m_lastColumn, Higher);
        widen<RowAxis>(*this, lastRow, e->m_lastRow, Higher);
    }
    // Sub-expanders of a same-row-area model lie within its rows already.
    if (e->m_model && e->m_model->m_sameRowArea)
        return;
    for (HDBCellExpander *sub : qAsConst(e->m_subExpanders))
        getDBCellExpanderArea(sub, false, firstCol, firstRow, lastCol, lastRow);
}

void HDBExpandEngine::insertExpanderTagX(HColumnAttribute *col, HDBCellExpander *e)
{
    if (isField(e))
        m_columnTags.add(col, e);
}

void HDBExpandEngine::insertExpanderTagY(HRowAttribute *row, HDBCellExpander *e)
{
    if (isField(e))
        m_rowTags.add(row, e);
}

void HDBExpandEngine::clearExpanderTag()
{
    m_columnTags.clear();
    m_rowTags.clear();
}

void HDBExpandEngine::generateExpandersTag()
{
    for (HDBCellExpander *e : qAsConst(m_expanderList)) {
        HColumnAttribute *firstCol = nullptr;
        HColumnAttribute *lastCol = nullptr;
        HRowAttribute *firstRow = nullptr;
        HRowAttribute *lastRow = nullptr;
        getDBCellExpanderArea(e, true, firstCol, firstRow, lastCol, lastRow);
        const auto setColumnBand = [&] {
            HExpanderBands &bands = e->bands();
            bands.m_tagBeginColumn = firstCol;
            bands.m_tagColSpan = firstCol == lastCol
                ? 1
                : indexOf<ColumnAxis>(*this, lastCol) - indexOf<ColumnAxis>(*this, firstCol) + 1;
        };
        const auto setRowBand = [&] {
            HExpanderBands &bands = e->bands();
            bands.m_tagBeginRow = firstRow;
            bands.m_tagRowSpan = firstRow == lastRow
                ? 1
                : indexOf<RowAxis>(*this, lastRow) - indexOf<RowAxis>(*this, firstRow) + 1;
        };

        switch (orientation(e)) {
        case HDBStyle::ExpandOri_Horizontal: {
            setColumnBand();
            if (isMultiColumn(e))
                setRowBand();
            // Every column from the first to the last in list order.
            auto it = m_columnPositions.value(firstCol, m_columns.end());
            for (; it != m_columns.end(); ++it) {
                insertExpanderTagX(*it, e);
                if (*it == lastCol)
                    break;
            }
            break;
        }
        case HDBStyle::ExpandOri_Vertical: {
            if (isMultiColumn(e))
                setColumnBand();
            setRowBand();
            auto it = m_rowPositions.value(firstRow, m_rows.end());
            const int more = getRowOffset(firstRow, lastRow);
            for (int n = 0; n <= more && it != m_rows.end(); ++n, ++it)
                insertExpanderTagY(*it, e);
            break;
        }
        default:
            break;
        }
    }
    m_columnTags.finish();
    m_rowTags.finish();
}

void HDBExpandEngine::checkExpanderListOverlap()
{
    for (HDBCellExpander *e : qAsConst(m_expanderList)) {
        if (e->bandsRead().m_mergedInto || !isField(e))
            continue;
        switch (orientation(e)) {
        case HDBStyle::ExpandOri_Vertical:
            joinReachableBands<RowAxis>(*this, e);
            break;
        case HDBStyle::ExpandOri_Horizontal:
            joinReachableBands<ColumnAxis>(*this, e);
            break;
        default:
            break;
        }
    }
    // Joined expanders expand with the one they joined: one pass takes them out.
    const auto joinedOther = [](const HDBCellExpander *e) { return e->bandsRead().m_mergedInto; };
    m_expanderList.erase(
        std::remove_if(m_expanderList.begin(), m_expanderList.end(), joinedOther),
        m_expanderList.end());
}

bool HDBExpandEngine::checkExpanderOverlap(HDBCellExpander *e)
{
    if (!isField(e))
        return false;
    switch (orientation(e)) {
    case HDBStyle::ExpandOri_Vertical:
        return searchOnce<RowAxis>(*this, e);
    case HDBStyle::ExpandOri_Horizontal:
        return searchOnce<ColumnAxis>(*this, e);
    default:
        return false;
    }
}

bool HDBExpandEngine::mergeExpanderCountV(HDBCellExpander *e, HDBCellExpander *q)
{
    return mergeCount<RowAxis>(*this, e, q);
}

bool HDBExpandEngine::mergeExpanderCountH(HDBCellExpander *e, HDBCellExpander *q)
{
    return mergeCount<ColumnAxis>(*this, e, q);
}

void HDBExpandEngine::setExpandersOffset()
{
    const auto columnOffsets = [this](HDBCellExpander *e) {
        const int begin = indexOf<ColumnAxis>(*this, e->bandsRead().m_tagBeginColumn);
        e->bands().m_colOffset = indexOf<ColumnAxis>(*this, e->m_firstColumn) - begin;
        for (HDBCellExpander *q : qAsConst(e->workRead().m_mergedList))
            q->bands().m_colOffset = indexOf<ColumnAxis>(*this, q->m_firstColumn) - begin;
    };
    const auto rowOffsets = [this](HDBCellExpander *e) {
        const int begin = indexOf<RowAxis>(*this, e->bandsRead().m_tagBeginRow);
        e->bands().m_rowOffset = indexOf<RowAxis>(*this, e->m_firstRow) - begin;
        for (HDBCellExpander *q : qAsConst(e->workRead().m_mergedList))
            q->bands().m_rowOffset = indexOf<RowAxis>(*this, q->m_firstRow) - begin;
    };
    for (HDBCellExpander *e : qAsConst(m_expanderList)) {
        if (isMultiColumn(e)) {
            columnOffsets(e);
            rowOffsets(e);
        } else if (orientation(e) == HDBStyle::ExpandOri_Horizontal) {
            columnOffsets(e);
        } else if (orientation(e) == HDBStyle::ExpandOri_Vertical) {
            rowOffsets(e);
        }
    }
}

// ---- Sizes of cells that adapt to their text ----

namespace {

// The sizes of the visible entries from first to last in list order.
template <typename List, typename Positions, typename Size>
int visibleSum(List &list, const Positions &positions, typename List::value_type first,
               typename List::value_type last, Size size)
{
    int sum = 0;
    for (auto it = positions.value(first, list.end()); it != list.end(); ++it) {
        if ((*it)->m_isVisible)
            sum += size(*it);
        if (*it == last)
            break;
    }
    return sum;
}

int widthOf(const HColumnAttribute *c)
{
    return c->m_width;
}

int heightOf(const HRowAttribute *r)
{
    return r->m_height;
}

} // namespace

void HDBExpandEngine::calcAllAdaptHeightExpander()
{
    if (!m_designSheet)
        return;
    for (HDBCellExpander *e : qAsConst(m_adaptHeightExpanders)) {
        if (!e || !e->m_firstColumn || !e->m_lastColumn || !e->m_firstRow || !e->m_lastRow)
            continue;
        const HCellData *cell = e->m_model ? e->m_model->m_cellData : nullptr;
        QString text = e->getCellExpanderShowValue();
        const int left = cell ? cell->leftCellMargin() : 0;
        const int right = cell ? cell->rightCellMargin() : 0;
        const int top = cell ? cell->topCellMargin() : 0;
        const int bottom = cell ? cell->bottomCellMargin() : 0;
        const int width
            = visibleSum(m_columns, m_columnPositions, e->m_firstColumn, e->m_lastColumn, widthOf)
            - left - right;
        const int needed
            = int(m_designSheet->boundingRect(QRectF(0, 0, width, 0), cell, text).height()) + top
            + bottom + 2;

        if (e->m_firstColumn == e->m_lastColumn && e->m_firstRow == e->m_lastRow) {
            // A hidden row still gets the height, for when it is shown.
            HRowAttribute *row = e->m_firstRow;
            if ((row->m_isVisible ? row->m_height : 0) < needed)
                row->m_height = needed;
            continue;
        }
        const int have
            = visibleSum(m_rows, m_rowPositions, e->m_firstRow, e->m_lastRow, heightOf);
        if (have >= needed)
            continue;
        // An area whose last row lies before its first has only that one row.
        const int rows = std::max(1, getRowOffset(e->m_firstRow, e->m_lastRow) + 1);
        auto it = m_rowPositions.value(e->m_firstRow, m_rows.end());
        for (int n = 0; n < rows && it != m_rows.end(); ++n, ++it)
            (*it)->m_height = needed / rows + 1;
    }
}

void HDBExpandEngine::calcAllAdaptWidthExpander()
{
    if (!m_designSheet)
        return;
    for (HDBCellExpander *e : qAsConst(m_adaptWidthExpanders)) {
        if (!e || !e->m_firstColumn || !e->m_lastColumn || !e->m_firstRow || !e->m_lastRow)
            continue;
        const HCellData *cell = e->m_model ? e->m_model->m_cellData : nullptr;
        QString text = e->getCellExpanderShowValue();
        int w = m_designSheet->boundingWidth(cell, text) + (cell ? cell->leftCellMargin() : 0)
            + (cell ? cell->rightCellMargin() : 0);
        w += int(std::ceil(w * 0.01));
        w += int(std::ceil(w * 0.04));

        if (e->m_firstColumn == e->m_lastColumn && e->m_firstRow == e->m_lastRow) {
            HColumnAttribute *col = e->m_firstColumn;
            if ((col->m_isVisible ? col->m_width : 0) < w)
                col->m_width = w;
            continue;
        }
        const int have
            = visibleSum(m_columns, m_columnPositions, e->m_firstColumn, e->m_lastColumn, widthOf);
        if (have >= w)
            continue;
        const int columns = std::max(1, getColOffset(e->m_firstColumn, e->m_lastColumn) + 1);
        auto it = m_columnPositions.value(e->m_firstColumn, m_columns.end());
        for (int n = 0; n < columns && it != m_columns.end(); ++n, ++it)
            (*it)->m_width = w / columns;
    }
}
