/*
 * Resolves a cell reference in an expression to the expanders made from that cell, as seen from
 * the expander being evaluated, and returns their values or addresses as text. modelAt turns the
 * address into a cell model; the places of the two models in the parent tree then decide which
 * expanders are meant. getDatasetByLocation takes bracketed references and hands simpler ones to
 * getDatasetByLocation1 (offsets) or getDatasetByLocation2 (the expander's group). Those two fall
 * back to getDataset, which reads the whole sheet or one page. joined records the expanders it
 * used in m_last.
 */
#include "tabulex/engine/HReportVarible.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace {

// The pattern is not anchored, so it finds the address inside a longer reference, such as "B5" in
// "B5:-1".
const QRegularExpression &cellExpr()
{
    static const QRegularExpression e(QStringLiteral("[A-Z]+[1-9][0-9]*"));
    return e;
}

const QRegularExpression &offsetExpr()
{
    static const QRegularExpression e(QStringLiteral(":-*[1-9][0-9]*"));
    return e;
}

// e must not be null here; valueOf is the form for an expander that may be missing.
QString valueOrAddress(const HDBCellExpander *e, bool values, bool absCol, bool absRow)
{
    return values ? e->getCellExpanderValue() : e->getXYIndex(absCol, absRow);
}

QString valueOf(const HDBCellExpander *e) { return e ? e->getCellExpanderValue() : QString(); }

// a is b, or one of the two is among the other's sub models.
bool related(const HDBCellModel *a, const HDBCellModel *b)
{
    // Both models are read without a check, so neither may be null, unlike in below().
    return a == b || a->m_subModels.contains(const_cast<HDBCellModel *>(b))
        || b->m_subModels.contains(const_cast<HDBCellModel *>(a));
}

// b lies below a.
bool below(const HDBCellModel *a, const HDBCellModel *b)
{
    return a && b && a->m_subModels.contains(const_cast<HDBCellModel *>(b));
}

// The expanders of m below e, by left id and then top id.
QList<HDBCellExpander *> belowInKeyOrder(HDBCellExpander *e, HDBCellModel *m)
{
    QList<HDBCellExpander *> out;
    // Callers pass the result of a parent or anchor look-up straight in, so a null e has to give
    // an empty list.
    if (!e)
        return out;
    HExpanderIdMap map;
    e->getSubExpandersMap(m, map);
    for (const auto &byTop : qAsConst(map)) {
        for (HDBCellExpander *x : byTop)
            out.append(x);
    }
    return out;
}

// The siblings of e: the list of its owner in its model's owner table;
// null when the owner is not in the table.
const HExpanderGroup *siblingsOf(HDBCellExpander *e)
{
    if (!e || !e->m_model)
        return nullptr;
    const HOwnerTable &table = e->m_model->m_ownerTable;
    const auto it = table.constFind(e->m_ownerExpander);
    // The pointer leads to the group inside the table entry, not to the iterator. Entries never
    // move, so it outlives this call and stays valid while owners are added.
    return it == table.cend() ? nullptr : &it.value();
}

// Output order of owners (left id, then top id): the owner table keeps the
// order the owners were made in.
bool ownerBefore(const HDBCellExpander *a, const HDBCellExpander *b)
{
    // Null owners go last, and two nulls count as equal, which std::sort needs for a consistent
    // order.
    if (!a || !b)
        return a && !b;
    if (a->m_leftId != b->m_leftId)
        return a->m_leftId < b->m_leftId;
    return a->m_topId < b->m_topId;
}

// "B3,B4" as one range "B3:B4" (the reference's "$" signs kept on both
// corners); a single address stays as it is.
QString mergedRange(const QString &joined, bool absCol, bool absRow)
{
    const QString range = HSheet::mergeExpandCellStr(joined);
    if (range == joined || (!absCol && !absRow))
        return range;
    // Each corner is read back into a cell and written anew with the signs: with absCol alone,
    // "B3:B4" becomes "$B3:$B4".
    const auto corner = [&](const QString &a1) {
        const HCell c = HSheet::cellIndexToHCell(a1);
        QString out;
        if (absCol)
            out += QLatin1Char('$');
        out += itos_27(c.x());
        if (absRow)
            out += QLatin1Char('$');
        out += QString::number(c.y());
        return out;
    };
    const int colon = range.indexOf(QLatin1Char(':'));
    return corner(range.left(colon)) + QLatin1Char(':') + corner(range.mid(colon + 1));
}

} // namespace

// Joined values or addresses; addresses become one range when the
// evaluating expander's binding asks for it.
QString HReportVarible::joined(const QList<HDBCellExpander *> &list,
    const HDBCellExpander *evaluating, bool values, bool absCol, bool absRow)
{
    // The entries of list must not be null, since each one's value or address is read below
    // without a check.
    m_last = list;
    QStringList parts;
    parts.reserve(list.size());
    for (const HDBCellExpander *e : list)
        parts.append(valueOrAddress(e, values, absCol, absRow));
    QString joined = parts.join(QLatin1Char(','));
    // The binding is that of the cell being evaluated, not of the cell referred to. Without an
    // evaluating expander, as in a whole-sheet read, addresses stay a comma list.
    const HDBCellData *binding
        = evaluating && evaluating->m_model ? evaluating->m_model->m_dbCellData : nullptr;
    if (!values && binding && binding->isMergeExpandCellStr())
        joined = mergedRange(joined, absCol, absRow);
    return joined;
}

namespace {

// Which occurrence of a list of siblings an offset reference means.
enum class Pick { Offset, First, Last };

// The markers may stand anywhere in the reference; only without one does the number after the
// colon count.
Pick pickOf(const QString &ref)
{
    if (ref.contains(QLatin1String("!-1")))
        return Pick::Last;
    if (ref.contains(QLatin1String("!1")))
        return Pick::First;
    return Pick::Offset;
}

// The signed number after ":" (":-2" gives -2); 0 without one.
int offsetOf(const QString &ref)
{
    if (!ref.contains(QLatin1Char(':')))
        return 0;
    const QRegularExpressionMatch m = offsetExpr().match(ref);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    // mid(1) drops the colon. The pattern lets several minus signs through, but "--2" is no
    // integer, so it ends as 0.
    const int n = m.captured(0).mid(1).toInt(&ok);
    return ok ? n : 0;
}

// The group expander of an offset or bracketed reference: the left parent,
// else the top parent.
HDBCellExpander *groupOf(HDBCellExpander *e)
{
    // Null for an expander with neither parent; callers then resolve the reference without a
    // group.
    return e->m_leftParent ? e->m_leftParent : e->m_topParent;
}

} // namespace

// ---- Occurrences ----

HDBCellModel *HReportVarible::modelAt(const HCell &cell) const
{
    // Null also without an engine or its map, so a model that was found proves that m_engine is
    // set.
    return m_engine && m_engine->m_cellModelMap ? m_engine->m_cellModelMap->value(cell) : nullptr;
}

HDBCellModel *HReportVarible::modelAt(const QString &ref) const
{
    return modelAt(HSheet::cellIndexToHCell(ref));
}

QList<HDBCellExpander *> HReportVarible::occurrences(HDBCellModel *model) const
{
    QList<HDBCellExpander *> out;
    // A model that is its own root is read straight from its own owner table. The table yields
    // owners in insertion order, hence the sort before the groups are joined.
    if (model->m_rootParent == model) {
        QList<HDBCellExpander *> owners = model->m_ownerTable.keys();
        std::sort(owners.begin(), owners.end(), ownerBefore);
        // The owners were taken from this same table, so the look-up cannot miss and the iterator
        // needs no end check.
        for (HDBCellExpander *owner : qAsConst(owners))
            model->m_ownerTable.constFind(owner)->appendTo(out);
    } else if (HDBCellModel *root = model->m_rootParent) {
        // The expanders below all root groups go into one map, so its key order (left id, then top
        // id) holds across the groups and not just within each.
        HExpanderIdMap map;
        for (auto it = root->m_ownerTable.cbegin(); it != root->m_ownerTable.cend(); ++it) {
            for (HDBCellExpander *e : it.value()) {
                if (e)
                    e->getSubExpandersMap(model, map);
            }
        }
        for (const auto &byTop : qAsConst(map)) {
            for (HDBCellExpander *e : byTop)
                out.append(e);
        }
    }
    return out;
}

// Gives the part of occurrences() whose first row lies from first to last inclusive. An index
// sorted by row finds the hits, which are then put back into output order.
QList<HDBCellExpander *> HReportVarible::occurrencesInRows(
    HDBCellModel *model, int first, int last)
{
    RowIndex &index = m_rowOrders[model];
    const HDBExpandEngine &g = *m_engine;
    // The four counts tell whether the output has changed since the index for this model was
    // built; a difference in any of them builds it again.
    if (index.rowCount != g.outputRowCount() || index.indexedRows != g.m_rowIndexes.size()
        || index.expanders != g.m_allExpanderList.size()
        || index.grouped != g.m_groupedExpanders.size()) {
        index.rowCount = g.outputRowCount();
        index.indexedRows = g.m_rowIndexes.size();
        index.expanders = g.m_allExpanderList.size();
        index.grouped = g.m_groupedExpanders.size();
        index.order = occurrences(model);
        index.byRow.clear();
        index.byRow.reserve(index.order.size());
        // Pairs of first row and position in order. An expander whose first row has no index is
        // filed under row 0.
        for (int i = 0; i < index.order.size(); ++i)
            index.byRow.append({ g.m_rowIndexes.value(index.order.at(i)->m_firstRow, 0), i });
        std::sort(index.byRow.begin(), index.byRow.end());
    }
    QVector<int> positions;
    // Position -1 sorts before every real one, so the search lands on the first entry of row
    // first. With rows 3, 5, 5, 9 and a band from 5 to 8, the loop takes both entries of row 5.
    auto it = std::lower_bound(index.byRow.cbegin(), index.byRow.cend(), qMakePair(first, -1));
    for (; it != index.byRow.cend() && it->first <= last; ++it)
        positions.append(it->second);
    // The hits come sorted by row, but callers expect the order of occurrences(). The positions
    // are indexes into index.order, so sorting them restores it.
    std::sort(positions.begin(), positions.end());
    QList<HDBCellExpander *> out;
    out.reserve(positions.size());
    for (const int p : qAsConst(positions))
        out.append(index.order.at(p));
    return out;
}

// Sets first and last to the inclusive output rows of the page that holds the expander's first
// row; a row without an index counts as 0.
void HReportVarible::pageBand(HDBCellExpander *expander, int &first, int &last) const
{
    const HDBExpandEngine &g = *m_engine;
    const int r = expander->m_firstRow ? g.m_rowIndexes.value(expander->m_firstRow, 0) : 0;
    last = g.outputRowCount() - 1;
    // Without page starts the band runs from row 1 to the last row. Row 0 stays out, and with it
    // the expanders that getDataset files under 0 because their row has no index.
    if (g.m_fixedRowMap.isEmpty()) {
        first = 1;
        return;
    }
    // The page starts at the last page start not after r; the next one ends it.
    const auto next = g.m_fixedRowMap.upperBound(r);
    // With page starts 1, 41 and 81 and r = 50, next is 81 and the band is 41 to 80. Before the
    // first start there is no earlier key to step back to, so the band begins at 0.
    first = next == g.m_fixedRowMap.cbegin() ? 0 : std::prev(next).key();
    if (next != g.m_fixedRowMap.cend())
        last = next.key() - 1;
}

QString HReportVarible::getDataset(QString &ref, HDBCellExpander *expander, bool values)
{
    m_last.clear();
    if (!m_engine || !m_engine->m_cellModelMap)
        return ref;
    // The flags must be read before the signs are removed from ref, which is the caller's own
    // string. "$B$5" sets both, "$B5" only absCol and "B$5" only absRow, because the second search
    // starts at position 1.
    const bool absCol = ref.startsWith(QLatin1Char('$'));
    const bool absRow = ref.indexOf(QLatin1Char('$'), 1) > 0;
    ref.remove(QLatin1Char('$'));
    HDBCellModel *model = modelAt(ref);
    if (!model)
        return QString();

    QList<HDBCellExpander *> found;
    if (!expander) {
        found = occurrences(model);
    } else {
        int first = 0;
        int last = 0;
        pageBand(expander, first, last);
        // Both branches select by first row and keep the order of occurrences(); the indexed one
        // saves walking all of them again for each page.
        if (!m_engine->m_fixedRowMap.isEmpty()) {
            found = occurrencesInRows(model, first, last);
        } else {
            for (HDBCellExpander *e : occurrences(model)) {
                const int row = m_engine->m_rowIndexes.value(e->m_firstRow, 0);
                if (row >= first && row <= last)
                    found.append(e);
            }
        }
    }
    return joined(found, expander, values, absCol, absRow);
}

// ---- The expander's data group ----

QString HReportVarible::getDatasetByLocation2(
    HDBCellExpander *expander, QString &ref, HCell *cell, bool values)
{
    m_last.clear();
    const bool absCol = ref.startsWith(QLatin1Char('$'));
    const bool absRow = ref.indexOf(QLatin1Char('$'), 1) > 0;
    // getDataset reads the "$" signs itself, so the fallback needs the reference as it was before
    // they are removed here.
    const QString asWritten = ref;
    ref.remove(QLatin1Char('$'));
    HDBCellModel *model = cell ? modelAt(*cell) : modelAt(ref);
    if (!model || !expander)
        return QString();
    HDBCellExpander *const e = expander;
    HDBCellModel *const em = e->m_model;
    // m_engine needs no check: modelAt gave a model, which it cannot do without an engine.
    const HDBSheet *design = m_engine->m_designSheet;
    const int designRow = em ? em->m_anchorCell.y() : -1;

    // Every occurrence of the sheet, limited to the page for the rows that
    // pageRule names.
    const auto fallback = [&](bool onPage) {
        // Passing e is what limits the read to the page. With null, getDataset takes the whole
        // sheet and also leaves addresses unmerged, having no binding to ask.
        QString copy = asWritten;
        return getDataset(copy, onPage ? e : nullptr, values);
    };
    const auto inTitleRows
        = [&] { return design && designRow >= 0 && designRow < design->getFixRowCount(); };
    // True for a cell designed in the title rows or the fixed foot rows. With the foot beginning
    // at row 18 and two rows long, rows 18 and 19 pass; with no foot rows that range is empty.
    const auto footRule = [&] {
        if (!em || !design)
            return false;
        const int footBegin = design->getFixedFootBeginRow();
        return inTitleRows()
            || (designRow >= footBegin
                && designRow <= footBegin + design->getFixedFootRowCount() - 1);
    };
    // Unlike footRule this counts the foot rows back from the end of the design: with 20 rows and
    // 2 foot rows, rows from 18 on pass.
    const auto tailRule = [&] {
        if (!em || !design)
            return false;
        return inTitleRows()
            || designRow >= design->getRowCount() - design->getFixedFootRowCount();
    };
    const auto group = [&](const QList<HDBCellExpander *> &list) {
        return joined(list, e, values, absCol, absRow);
    };
    const auto own = [&](HDBCellExpander *x) {
        if (!x)
            return QString();
        // A single expander does not go through joined, so m_last has to be set here.
        m_last = { x };
        return valueOrAddress(x, values, absCol, absRow);
    };

    // A cross cell reads the occurrences under both of its parents.
    HDBCellModel *lm = em ? em->m_leftParent : nullptr;
    HDBCellModel *tm = em ? em->m_topParent : nullptr;
    if (lm && tm && below(lm, model) && below(tm, model)) {
        HDBCellExpander *l = e->getParentExpander(lm, nullptr, nullptr);
        HDBCellExpander *t = e->getParentExpander(tm, nullptr, nullptr);
        QList<HDBCellExpander *> list;
        // Starts from everything below the top parent and keeps what also lies under the left one.
        // If either parent expander is missing, the list stays empty.
        for (HDBCellExpander *x : belowInKeyOrder(t, model)) {
            if (l && l->isLeftParentExpander(x))
                list.append(x);
        }
        return group(list);
    }

    // The group: the left parent when the reference lies along the left
    // chain of the expander's model, else the top parent.
    HDBCellExpander *l = e->m_leftParent;
    HDBCellExpander *t = e->m_topParent;
    // With neither parent, e stays its own group, which the g == e test further down picks up.
    HDBCellExpander *g = e;
    if (l && t && em)
        g = em->getFirstLeftParentCellModel()->isLeftParentDBCellModel(model) ? l : t;
    else if (l || t)
        g = l ? l : t;
    // This has to come before the group rules: the cell lies below its parent's model, so they
    // would give all its expanders under that parent instead of this one.
    if (model == em)
        return own(e);

    HDBCellModel *gm = nullptr;
    // Without a parent of another model, e can serve as the group only if cells lie below its own
    // model. Otherwise the reference is read from the page or the whole sheet, as footRule says.
    if (g == e || g->m_model == em) {
        if (!em || em->m_subModels.isEmpty())
            return fallback(footRule());
        g = e;
        gm = em;
    } else {
        gm = g->m_model;
        if (gm == model)
            return own(g);
    }
    if (!gm)
        return QString();

    if (below(model, gm)) // the reference is an ancestor of the group
        return own(g->getParentExpander(model, nullptr, nullptr));
    if (below(gm, model)) // the reference lies below the group
        return group(belowInKeyOrder(g, model));
    // The cell is neither above nor below the group but shares the parent p with it, so it is read
    // below e's own ancestor at p. A missing ancestor gives an empty text, not the whole sheet.
    if (HDBCellModel *p = gm->isSubDBCellModelOfParent(model)) {
        HDBCellExpander *a = e->getParentExpander(p, nullptr, nullptr);
        return a ? group(belowInKeyOrder(a, model)) : QString();
    }
    return fallback(tailRule());
}

// ---- Offsets ----

QString HReportVarible::getDatasetByLocation1(HDBCellExpander *expander, const QString &ref)
{
    if (!expander || !m_engine)
        return QString();
    const Pick pick = pickOf(ref);
    HDBCellExpander *g = groupOf(expander);
    HDBCellModel *gm = g ? g->m_model : nullptr;
    const QRegularExpressionMatch match = cellExpr().match(ref);
    if (!match.hasMatch())
        return QString();
    QString cellText = match.captured(0);
    HDBCellModel *model = modelAt(cellText);
    if (!model)
        return QString();
    // Without a group there is nothing to count from, so the cell's values are read over the whole
    // sheet and the offset is not used.
    if (!gm)
        return getDataset(cellText, nullptr, true);
    int n = pick == Pick::Offset ? offsetOf(ref) : 0;

    // From a list of siblings: the first, the last, or base + n.
    const auto fromSiblings = [&](const HExpanderGroup *list, int base) {
        if (!list)
            return QString();
        if (pick == Pick::First)
            base = 0;
        else if (pick == Pick::Last)
            base = list->size() - 1;
        // The offset is relative to the base: from index 3, "B5:-1" reads index 2. For the first
        // and last markers n is 0, so the base alone decides.
        return valueOf(getExpanderByOffset(*list, base, n, false));
    };

    if (model == gm) // the group cell itself: its siblings
        return fromSiblings(siblingsOf(g), g->m_index);
    if (!related(model, gm))
        return getDataset(cellText, nullptr, true);

    if (below(gm, model)) {
        // B5:1 is the group's first occurrence of B5. The first and last
        // markers take the group's first and last occurrence.
        n -= 1;
        // Generic, since it serves both a group and a QList. A reference without a number leaves n
        // at -1 here, which the range check turns into null and so into an empty text.
        const auto at = [&](const auto &list) -> HDBCellExpander * {
            if (list.isEmpty())
                return nullptr;
            const int k = pick == Pick::First ? 0 : pick == Pick::Last ? list.size() - 1 : n;
            return k >= 0 && k < list.size() ? list.at(k) : nullptr;
        };
        if (gm->m_children->contains(model)) {
            HOwnerTable byOwner;
            g->getSubExpanders(model, byOwner);
            // For a direct child with one owner the offset counts inside that owner's group. With
            // several owners it counts the groups instead: B5:2 is the first expander of the
            // second group.
            if (byOwner.size() == 1)
                return valueOf(at(byOwner.cbegin().value()));
            HExpanderGroups lists;
            g->getSubExpanders(model, lists);
            QList<HDBCellExpander *> firsts;
            // An empty group still takes its place as a null, so the offset keeps counting groups
            // correctly; valueOf turns the null into an empty text.
            for (const HExpanderGroup *list : qAsConst(lists))
                firsts.append(list->isEmpty() ? nullptr : list->first());
            return valueOf(at(firsts));
        }
        HExpanderGroups lists;
        g->getSubExpanders(model, lists);
        QStringList parts;
        // A cell further down is picked from each list on its own. Lists too short for the
        // position, and empty values, are left out, so the result has no empty places between
        // commas.
        for (const HExpanderGroup *list : qAsConst(lists)) {
            const QString v = valueOf(at(*list));
            if (!v.isEmpty())
                parts.append(v);
        }
        return parts.join(QLatin1Char(','));
    }

    // The reference is an ancestor of the group: its siblings.
    HDBCellExpander *a = g->getParentExpander(model, nullptr, nullptr);
    // An ancestor that is not found gives a null list, and fromSiblings then returns an empty
    // text.
    const HExpanderGroup *list = siblingsOf(a);
    return fromSiblings(list, list ? int(list->indexOf(a)) : 0);
}

// ---- Bracketed positions ----

QString HReportVarible::getDatasetByLocation(HDBCellExpander *expander, const QString &ref)
{
    if (!expander || !m_engine)
        return QString();
    const Pick pick = pickOf(ref);
    QStringList cells;
    QRegularExpressionMatchIterator it = cellExpr().globalMatch(ref);
    while (it.hasNext())
        cells.append(it.next().captured(0));
    if (cells.isEmpty())
        return QString();
    // In "C5[B5:1]" the target is C5, whose values are wanted, and the anchor is B5, which the
    // offset moves.
    QString target = cells.first();
    const QString anchorText = cells.size() > 1 ? cells.last() : QString();
    const int n = offsetOf(ref);
    HDBCellExpander *g = groupOf(expander);
    HDBCellModel *gm = g ? g->m_model : nullptr;
    HDBCellModel *mt = modelAt(target);
    HDBCellModel *ma = anchorText.isEmpty() ? nullptr : modelAt(anchorText);

    // Without an anchor on the same line of parents as the group, the bracket is ignored and the
    // target is read as a plain reference.
    if (!g || !gm || !mt || !ma || !related(ma, gm))
        return getDatasetByLocation2(expander, target, nullptr, true);
    if (!related(mt, ma) || mt == ma) {
        if (mt != ma)
            return getDatasetByLocation2(expander, target, nullptr, true);
        // T[T:n] is the offset reference T:n.
        const int open = ref.indexOf(QLatin1Char('['));
        // For "B5[B5:-1]" open is 2 and mid(3, 5) gives "B5:-1". The length relies on "]" being
        // the last character.
        return getDatasetByLocation1(expander, ref.mid(open + 1, ref.size() - open - 2));
    }

    // The anchor among a list of siblings, from base.
    const auto anchorIn = [&](const HExpanderGroup *list, int base) -> HDBCellExpander * {
        if (!list)
            return nullptr;
        int p = 0;
        if (pick != Pick::First) {
            // Counted from the current position: with base 2 and n = 1 in a list of three, p is 3,
            // and the range check below gives null.
            p = n + base;
            if (pick == Pick::Last)
                p = list->size() - 1;
        }
        return p >= 0 && p < list->size() ? list->at(p) : nullptr;
    };
    // Anchors of every list of the group's occurrences of the anchor cell.
    const auto anchorsBelowGroup = [&] {
        QList<HDBCellExpander *> anchors;
        HExpanderGroups lists;
        g->getSubExpanders(ma, lists);
        for (const HExpanderGroup *list : qAsConst(lists)) {
            const int s = list->size();
            // An empty list has no anchor to offer, and the remainder below would divide by zero.
            if (s == 0)
                continue;
            int k = n % s;
            if (k < 0)
                k += s;
            else if (k > 0)
                k -= 1;
            anchors.append(list->at(pick == Pick::First ? 0 : pick == Pick::Last ? s - 1 : k));
        }
        return anchors;
    };
    const auto valuesBelow = [&](const QList<HDBCellExpander *> &anchors) {
        QStringList parts;
        // An anchor may be null; belowInKeyOrder gives an empty list for it, so it adds nothing.
        for (HDBCellExpander *a : anchors) {
            for (HDBCellExpander *x : belowInKeyOrder(a, mt))
                parts.append(x->getCellExpanderValue());
        }
        return parts.join(QLatin1Char(','));
    };
    // Down from q along the recorded path to the group; stops where stop
    // says. Null when a step finds no occurrence.
    QList<HDBCellExpander *> path;
    // indexes runs parallel to path. Both are filled by anchorAbove, so it has to run before
    // walkDown.
    QList<int> indexes;
    const auto walkDown = [&](HDBCellExpander *q, const std::function<bool(HDBCellExpander *)> &stop)
        -> HDBCellExpander * {
        // Each step takes the position that the group's own line has: a group at index 2 under its
        // parent leads to index 2 under the moved one. stop is asked before each step, and when
        // the path runs out q is returned even if stop never held.
        for (int i = 0; q && !stop(q) && i < path.size(); ++i) {
            HExpanderGroups lists;
            q->getSubExpanders(path.at(i)->m_model, lists);
            const int k = indexes.at(i);
            if (lists.isEmpty() || k < 0 || k >= lists.first()->size())
                return nullptr;
            q = lists.first()->at(k);
        }
        return q;
    };
    // The anchor above the group, recording the way down to it.
    const auto anchorAbove = [&]() -> HDBCellExpander * {
        // h is the group's ancestor at the anchor cell; if there is none, its sibling list is null
        // and so is the anchor.
        HDBCellExpander *h = g->getParentExpander(ma, &path, &indexes);
        const HExpanderGroup *list = siblingsOf(h);
        return anchorIn(list, h ? h->m_index : 0);
    };

    if (below(mt, ma)) {
        // The target lies above the anchor: the anchor's ancestors.
        QList<HDBCellExpander *> anchors;
        // The anchor is the group cell itself, a cell above it, or one below it; in the last case
        // each list of occurrences gives an anchor of its own.
        if (ma == gm) {
            anchors.append(anchorIn(siblingsOf(g), g->m_index));
        } else if (below(ma, gm)) {
            HDBCellExpander *h = g->getParentExpander(ma, nullptr, nullptr);
            anchors.append(anchorIn(siblingsOf(h), h ? h->m_index : 0));
        } else {
            anchors = anchorsBelowGroup();
        }
        QStringList parts;
        for (HDBCellExpander *a : qAsConst(anchors)) {
            HDBCellExpander *x = a ? a->getParentExpander(mt, nullptr, nullptr) : nullptr;
            if (!x)
                continue;
            const QString v = x->getCellExpanderValue();
            // Duplicates are told by their text, so two different ancestors with equal values
            // appear once.
            if (!parts.contains(v))
                parts.append(v);
        }
        return parts.join(QLatin1Char(','));
    }
    if (ma == gm) {
        HDBCellExpander *a = anchorIn(siblingsOf(g), g->m_index);
        return a ? valuesBelow({ a }) : QString();
    }
    // From here on the anchor lies above the target. This branch takes targets that are neither
    // the group cell nor above it.
    if (mt != gm && !below(mt, gm)) {
        if (below(ma, gm)) {
            HDBCellExpander *q = anchorAbove();
            // A target below the group is read below the group's counterpart under the moved
            // anchor; a target on another branch is read below the anchor itself.
            if (q && below(gm, mt))
                q = walkDown(q, [&](HDBCellExpander *x) { return x->m_model == gm; });
            return q ? valuesBelow({ q }) : QString();
        }
        return valuesBelow(anchorsBelowGroup());
    }

    // The target is the group or above it, the anchor above both.
    HDBCellExpander *q = anchorAbove();
    if (!q)
        return QString();
    HDBCellModel *tl = mt->m_leftParent;
    HDBCellModel *tt = mt->m_topParent;
    // A target without two parents is looked for along the recorded path. The walk can end without
    // meeting it, so the model is checked again before the value is read.
    if (!tl || !tt) {
        HDBCellExpander *hit
            = walkDown(q, [&](HDBCellExpander *x) { return x != q && x->m_model == mt; });
        return hit && hit->m_model == mt ? hit->getCellExpanderValue() : QString();
    }
    const HDBCellData *binding = ma->m_dbCellData;
    const int ori = binding ? int(binding->expandOri()) : 0;
    if (ori != HDBStyle::ExpandOri_Vertical && ori != HDBStyle::ExpandOri_Horizontal)
        return QString();
    const bool vertical = ori == HDBStyle::ExpandOri_Vertical;
    // A target with two parents is found as a crossing. For a vertical anchor, u is the group's
    // own top parent and stays put, while c is the left parent below the moved anchor; a
    // horizontal anchor swaps the two roles.
    HDBCellExpander *u = g->getParentExpander(vertical ? tt : tl, nullptr, nullptr);
    HDBCellModel *stopAt = vertical ? tl : tt;
    HDBCellExpander *c = q->m_model == stopAt
        ? q
        : walkDown(q, [&](HDBCellExpander *x) { return x->m_model == stopAt; });
    if (!u || !c)
        return QString();
    HExpanderGroups lists;
    q->getSubExpanders(mt, lists);
    // The first occurrence of the target that lies under both u and c is the result; without one
    // the text stays empty.
    for (const HExpanderGroup *list : qAsConst(lists)) {
        for (HDBCellExpander *x : *list) {
            const bool onU = vertical ? u->isTopParentExpander(x) : u->isLeftParentExpander(x);
            const bool onC = vertical ? c->isLeftParentExpander(x) : c->isTopParentExpander(x);
            if (onU && onC)
                return x->getCellExpanderValue();
        }
    }
    return QString();
}

// ---- Current number and list positions ----

QString HReportVarible::getCurrNo(HDBCellExpander *expander, const QString &ref)
{
    if (!expander)
        return QString();
    // The first character of ref is dropped and the rest is read as the cell address.
    HDBCellModel *model = modelAt(ref.mid(1));
    if (!model || !model->isFieldCellModel())
        return QString();
    // m_index counts from 0 and the number shown from 1, so index 2 gives "3".
    if (model == expander->m_model)
        return QString::number(expander->m_index + 1);
    if (!below(model, expander->m_model))
        return QString();
    HDBCellExpander *a = expander->getParentExpander(model, nullptr, nullptr);
    if (!a)
        return QString();
    // An ancestor with index -1 is numbered 1, the same as one with index 0.
    return QString::number(a->m_index == -1 ? 1 : a->m_index + 1);
}

HDBCellExpander *HReportVarible::getExpanderByIndex(
    QList<HDBCellExpander *> &list, int index, bool cyclic)
{
    // With base 0 the index counts from the start of the list rather than from an expander's own
    // position.
    return getExpanderByOffset(list, 0, index, cyclic);
}
