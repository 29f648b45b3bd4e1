// Cell expanders: the primal expander of every model, further instances (by
// primal, by owner, copies of a sub-expander tree under a new parent), the
// registration of each new expander in the engine's work lists, values and
// shown texts, the first-level lists, joining runs of equal list values and
// the page-break rows of paging cells.
//
// Every expander made here is counted as a live object and owned by the list
// of all expanders (or, once grouped, by the grouped list); the engine's
// destructor deletes them.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace {

HDBCellExpander *newExpander(HDBCellModel *model)
{
    auto *e = new HDBCellExpander(model);
    addMallocCount();
    return e;
}

const HDBCellData *bindingOf(const HDBCellExpander *e)
{
    return e && e->m_model ? e->m_model->m_dbCellData : nullptr;
}

// A missing binding counts as the default orientation (vertical), as a new
// binding record has it.
bool expandsHorizontally(const HDBCellData *binding)
{
    return binding && binding->expandOri() == HDBStyle::ExpandOri_Horizontal;
}

struct FootArea
{
    int firstColumn = 0; // design columns from here on are foot columns
    int beginRow = 0;    // first foot row
    int rowCount = 0;    // foot rows; 0 when the sheet has none

    bool inFootColumns(int column) const { return column >= firstColumn; }
    bool inFootRows(int row) const
    {
        return rowCount > 0 && row >= beginRow && row < beginRow + rowCount;
    }
    bool afterFootRows(int row) const { return rowCount > 0 && row >= beginRow + rowCount; }
};

FootArea footArea(const HDBSheet *sheet)
{
    FootArea foot;
    if (!sheet)
        return foot;
    foot.firstColumn = sheet->getColumnCount() - sheet->getFixedFootColumnCount();
    foot.beginRow = sheet->getFixedFootBeginRow();
    foot.rowCount = std::max(0, sheet->getFixedFootRowCount());
    return foot;
}

// The output index of a design row: the fixed foot rows have no output rows,
// so the rows after them sit foot-row-count places higher.
int outputRowIndex(const FootArea &foot, int designRow)
{
    return foot.afterFootRows(designRow) ? designRow - foot.rowCount : designRow;
}

// The group instances an expander lies in: the nearest group expander along
// its left parents and along its top parents (null where there is none),
// and the parents before them that are lists shown as groups, whose runs
// of equal values are group instances too.
struct EnclosingGroups
{
    using Parents = QVarLengthArray<const HDBCellExpander *, 4>;

    const HDBCellExpander *left = nullptr;
    const HDBCellExpander *top = nullptr;
    Parents leftShownAsGroups;
    Parents topShownAsGroups;

    explicit EnclosingGroups(const HDBCellExpander *e)
    {
        left = nearest(e->m_leftParent, &HDBCellExpander::m_leftParent, leftShownAsGroups);
        top = nearest(e->m_topParent, &HDBCellExpander::m_topParent, topShownAsGroups);
    }
    bool operator==(const EnclosingGroups &o) const
    {
        return left == o.left && top == o.top && sameRuns(leftShownAsGroups, o.leftShownAsGroups)
                && sameRuns(topShownAsGroups, o.topShownAsGroups);
    }

private:
    static const HDBCellExpander *nearest(const HDBCellExpander *p,
                                          HDBCellExpander *HDBCellExpander::*next, Parents &shown)
    {
        for (; p; p = p->*next) {
            const HDBCellData *binding = bindingOf(p);
            if (!binding)
                continue;
            if (binding->dataAttribution() == HDBStyle::DataAttribution_Group)
                return p;
            if (binding->dataAttribution() == HDBStyle::DataAttribution_List
                && binding->isDataListToGroup())
                shown.append(p);
        }
        return nullptr;
    }
    // Neighbours under one run of a parent shown as a group see its value;
    // the run ends where the value changes.
    static bool sameRuns(const Parents &a, const Parents &b)
    {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i) {
            if (a.at(i)->m_value != b.at(i)->m_value)
                return false;
        }
        return true;
    }
};

QString designText(const HDBExpandEngine &engine, const HDBCellModel *model)
{
    if (!engine.m_designSheet || !model)
        return QString();
    return engine.m_designSheet->getCellText(model->m_anchorCell.x(), model->m_anchorCell.y());
}

} // namespace

// ---- Primal expanders ----

void HDBExpandEngine::generateAllPrimalExpander()
{
    const FootArea foot = footArea(m_designSheet);

    for (HDBCellModel *model : qAsConst(*m_rootFieldModels)) {
        const HCell &anchor = model->m_anchorCell;
        if (!foot.inFootColumns(anchor.x()) || !foot.inFootRows(anchor.y()))
            generateExpanderByCellModel(model, true);
    }

    for (HDBCellModel *model : qAsConst(*m_rootNonFieldModels)) {
        const HCell &anchor = model->m_anchorCell;
        if (foot.inFootColumns(anchor.x()) || foot.inFootRows(anchor.y()))
            continue;
        HDBCellExpander *e = generateExpanderByCellModel(model, true);
        setExpanderValue(e, designText(*this, model));

        const HCellData *cell = model->m_cellData;
        if (!cell || (!cell->isExtendH() && !cell->isExtendV()))
            continue;
        // Attach the cell to the root field models it stretches with.
        for (HDBCellModel *root : qAsConst(*m_rootFieldModels)) {
            const HDBCellData *binding = root->m_dbCellData;
            if (!binding)
                continue;
            const bool multi = binding->isMutliColumn();
            if (cell->isExtendH() && expandsHorizontally(binding)
                && model->m_endCell.x() == root->m_endCell.x())
                root->m_hExtendList.append(e);
            if (cell->isExtendV() && binding->expandOri() == HDBStyle::ExpandOri_Vertical
                && model->m_endCell.y() == root->m_endCell.y())
                root->m_vExtendList.append(e);
            if (cell->isExtendH() && multi && model->m_anchorCell.x() == root->m_anchorCell.x())
                root->m_hExtendList.append(e);
            if (cell->isExtendV() && multi && model->m_anchorCell.y() == root->m_anchorCell.y())
                root->m_vExtendList.append(e);
        }
    }
}

HDBCellExpander *HDBExpandEngine::generateExpanderByCellModel(HDBCellModel *model,
                                                              bool registerFixed)
{
    const FootArea foot = footArea(m_designSheet);
    HDBCellExpander *e = newExpander(model);
    const HCell &anchor = model->m_anchorCell;
    const HCell &end = model->m_endCell;
    e->m_firstColumn = m_columnByIndex.value(anchor.x());
    e->m_firstRow = m_rowByIndex.value(outputRowIndex(foot, anchor.y()));
    e->m_lastColumn = model->m_columnCount > 1 ? m_columnByIndex.value(end.x()) : e->m_firstColumn;
    e->m_lastRow = model->m_rowCount > 1 ? m_rowByIndex.value(outputRowIndex(foot, end.y()))
                                         : e->m_firstRow;

    e->m_ownerExpander = e;
    model->m_primalExpander = e;
    afterGenerateExpander(e, registerFixed);

    if (!model->isFieldCellModel())
        e->m_value = designText(*this, model);

    for (HDBCellModel *child : qAsConst(*model->m_children)) {
        // A cross child hangs below both of its parents; it is made once,
        // from its left parent. The resolved parent cells decide, since a
        // default parent is found from the sheet and never stored.
        const bool cross = !child->m_leftParentCell.isEmpty() && !child->m_topParentCell.isEmpty();
        if (cross && child->m_topParentCell == anchor)
            continue;
        generateExpanderByCellModel(child, registerFixed);
    }

    model->m_ownerTable.appendNew(e, {e});
    return e;
}

// ---- Registration ----

void HDBExpandEngine::afterGenerateExpander(HDBCellExpander *e, bool registerFixed)
{
    if (m_tabulex)
        m_tabulex->addGenerateCellCount();

    HDBCellModel *model = e->m_model;
    if (model->m_isExpression)
        m_exprExpanders.append(e);

    if (m_designSheet) {
        const QMap<HCell, HCondPropertys> &conds = m_designSheet->condPropertysMap();
        const auto it = conds.constFind(model->m_anchorCell);
        if (it != conds.constEnd())
            m_condPropertys[e] = it.value();
    }

    if (const HCellData *cell = model->m_cellData) {
        if (cell->isAdaptTextHeight())
            m_adaptHeightExpanders.append(e);
        else if (cell->isAdaptTextWidth())
            m_adaptWidthExpanders.append(e);
        const QString comment = cell->commentText();
        if (!comment.isEmpty() && comment.trimmed().startsWith(QLatin1Char('=')))
            m_commentExprs.insert(e, comment);
    }

    if (const HDBCellData *binding = model->m_dbCellData) {
        if (binding->dataAttribution() == HDBStyle::DataAttribution_Statistics
            && binding->statisticType() == HDBStyle::StatisticsType_Count)
            e->m_value = QStringLiteral("0");
        if (binding->isFieldPaging()) {
            m_pagingExpanders.append(e);
            if (binding->isCompleteRowForEveryPage()
                && (m_completeRowEveryPageExpanders.isEmpty()
                    || m_completeRowEveryPageExpanders.first()->m_model == model))
                m_completeRowEveryPageExpanders.append(e);
        }
        if (binding->dbCellType() == HDBStyle::DBCellType_Plugin)
            m_expanderPlugins.insert(e, {QString(), QString()});
        if (binding->isCompleteRowForLastPage())
            m_completeRowLastPageExpander = e;
        // Filling every page leaves nothing for the last page to fill.
        if (!m_completeRowEveryPageExpanders.isEmpty())
            m_completeRowLastPageExpander = nullptr;
        if (binding->isControlCell())
            m_controlExpanders.insert(e, true);
    } else if (!e->m_leftParent && !e->m_topParent) {
        m_noParentNonFieldExpanders.append(e);
    }

    m_allExpanderList.append(e);

    if (registerFixed) {
        if (model->m_endCell.y() < m_fixedRowCount)
            m_headRowExpanders.append(e);
        if (model->m_endCell.x() < m_fixedColumnCount)
            m_headColumnExpanders.append(e);
    }
}

// ---- New instances ----

HDBCellExpander *HDBExpandEngine::generateExpanderByPrimal(HDBCellExpander *t, bool registerFixed)
{
    HDBCellModel *model = t->m_model;
    HDBCellExpander *e = newExpander(model);
    e->m_index = 0;
    e->m_ownerExpander = e;
    model->m_ownerTable.appendNew(e, {e});
    afterGenerateExpander(e, registerFixed);
    return e;
}

HDBCellExpander *HDBExpandEngine::generateExpanderByOwner(HDBCellExpander *o, bool registerFixed)
{
    HDBCellModel *model = o->m_model;
    HDBCellExpander *e = newExpander(model);
    e->m_index = 0;
    e->m_ownerExpander = o;
    model->m_ownerTable[o].append(e);
    if (m_dependentModels.contains(model)) {
        const auto it = m_derivedSourceOwner.constFind(o);
        if (it != m_derivedSourceOwner.constEnd())
            m_derivedSourceOwner.insert(e, it.value());
    }
    afterGenerateExpander(e, registerFixed);
    return e;
}

HDBCellExpander *HDBExpandEngine::generateSubExpander(HDBCellExpander *p, HDBCellExpander *t,
                                                      HColumnAttribute *firstCol,
                                                      HRowAttribute *firstRow,
                                                      HColumnAttribute *lastCol,
                                                      HRowAttribute *lastRow)
{
    HDBCellExpander *n = generateExpanderByPrimal(t, true);
    n->m_firstColumn = firstCol;
    n->m_firstRow = firstRow;
    n->m_lastColumn = lastCol;
    n->m_lastRow = lastRow;
    if (!n->m_model->isFieldCellModel())
        setExpanderValue(n, designText(*this, n->m_model));

    const bool horizontal = expandsHorizontally(bindingOf(p));
    if (t->m_leftParent && t->m_topParent) {
        // A cross cell: p replaces the parent on its own side, the template's
        // other parent stays, and both parents list the copy.
        if (horizontal) {
            n->m_topParent = p;
            n->m_leftParent = t->m_leftParent;
        } else {
            n->m_leftParent = p;
            n->m_topParent = t->m_topParent;
        }
        n->m_leftParent->m_subExpanders.append(n);
        n->m_topParent->m_subExpanders.append(n);
    } else {
        if (horizontal)
            n->m_topParent = p;
        else
            n->m_leftParent = p;
        p->m_subExpanders.append(n);
    }
    n->setIndex(0);
    return n;
}

void HDBExpandEngine::generateSubExpanders(HDBCellExpander *t, HDBCellExpander *p, bool collect)
{
    // A snapshot: copying a cross cell appends to its other parent's
    // sub-expanders, which may be the very list walked here or further up.
    const QList<HDBCellExpander *> subs = t->m_subExpanders;
    for (HDBCellExpander *s : subs) {
        const int colOffset = getColOffset(t->m_firstColumn, s->m_firstColumn);
        const int rowOffset = getRowOffset(t->m_firstRow, s->m_firstRow);
        const int width = getColOffset(s->m_firstColumn, s->m_lastColumn);
        const int height = getRowOffset(s->m_firstRow, s->m_lastRow);

        HColumnAttribute *firstCol = moveColumn(p->m_firstColumn, colOffset);
        HRowAttribute *firstRow = moveRow(p->m_firstRow, rowOffset);
        HColumnAttribute *lastCol = moveColumn(firstCol, width);
        HRowAttribute *lastRow = moveRow(firstRow, height);

        HDBCellExpander *n = generateSubExpander(p, s, firstCol, firstRow, lastCol, lastRow);
        if (collect && needExpand(n))
            m_nextLevelList.append(n);
        if (HDBCellExpander *primal = n->m_model->m_primalExpander)
            generateSubExpanders(primal, n, false);
    }
}

// ---- Values ----

void HDBExpandEngine::setExpanderValue(HDBCellExpander *e, const QString &value)
{
    // The NULL group of a value list shows empty.
    const QString text = value == HExpanderRows::nullGroupKey() ? QString() : value;
    e->m_value = text;

    const HDBCellModel *model = e->m_model;
    const HDBCellData *binding = model->m_dbCellData;
    if (model->isFieldCellModel() && !binding->dataDictDsName().isEmpty()) {
        // A value without an entry shows nothing rather than the text of the
        // value the expander held before.
        e->m_showText.clear();
        if (m_tabulex) {
            const auto &dicts = m_tabulex->dsDictDataMap();
            const auto dict = dicts.constFind(binding->dataDictDsName());
            if (dict != dicts.constEnd()) {
                const auto entry = dict->constFind(text);
                if (entry != dict->constEnd()) {
                    const auto shown = entry->constFind(binding->showFieldName());
                    if (shown != entry->constEnd())
                        e->m_showText = shown->toString();
                }
            }
        }
    }

    const int spaces = model->m_cellData ? model->m_cellData->paragraphSpaceCount() : 0;
    if (spaces != 0) {
        const QString indent(spaces, QLatin1Char(' '));
        e->m_value.replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
        e->m_value.prepend(indent);
    }
}

// ---- First-level lists ----

void HDBExpandEngine::generateFirstLevelExpandListInFixedRow()
{
    m_expanderList.clear();
    const int fixedRows = m_designSheet ? m_designSheet->getFixRowCount() : 0;
    for (HDBCellExpander *e : qAsConst(m_allExpanderList)) {
        const HDBCellModel *model = e->m_model;
        if (!model->isFieldCellModel() || e->m_leftParent || e->m_topParent)
            continue;
        if (model->m_anchorCell.y() < fixedRows
            && model->m_dbCellData->expandOri() == HDBStyle::ExpandOri_Vertical)
            m_expanderList.append(e);
    }
}

void HDBExpandEngine::generateFirstLevelExpandListWithoutFixedRow()
{
    m_expanderList.clear();
    const FootArea foot = footArea(m_designSheet);
    const int fixedRows = m_designSheet ? m_designSheet->getFixRowCount() : 0;
    for (HDBCellExpander *e : qAsConst(m_allExpanderList)) {
        const HDBCellModel *model = e->m_model;
        if (!model->isFieldCellModel() || e->m_leftParent || e->m_topParent)
            continue;
        const HCell &anchor = model->m_anchorCell;
        if (foot.inFootColumns(anchor.x()) || anchor.y() < fixedRows)
            continue;
        switch (model->m_dbCellData->expandOri()) {
        case HDBStyle::ExpandOri_Vertical:
            if (foot.rowCount > 0 && anchor.y() >= foot.beginRow)
                break;
            m_expanderList.append(e);
            break;
        case HDBStyle::ExpandOri_Horizontal:
            m_expanderList.append(e);
            break;
        default:
            break;
        }
    }
}

// ---- Runs of equal list values ----

void HDBExpandEngine::convertExpandListToGroup(QList<HDBCellExpander *> &list)
{
    // Expanders to group -> whether they were found in the list of all
    // expanders.
    QHash<HDBCellExpander *, bool> grouped;
    grouped.reserve(list.size());
    for (int begin = 0; begin < list.size();) {
        HDBCellExpander *first = list.at(begin);
        // A run ends where the value changes or another group instance
        // begins: one cell never covers rows of two groups. The list comes
        // row by row, so a run across stays in its row.
        const HDBCellData *binding = bindingOf(first);
        const bool across = binding && binding->expandOri() == HDBStyle::ExpandOri_Horizontal;
        const EnclosingGroups groups(first);
        int end = begin + 1;
        while (end < list.size() && list.at(end)->m_value == first->m_value
               && (!across || list.at(end)->m_firstRow == first->m_firstRow)
               && EnclosingGroups(list.at(end)) == groups)
            ++end;
        if (end - begin >= 2 && binding && binding->isDataListToGroup()) {
            if (across)
                first->m_lastColumn = list.at(end - 1)->m_lastColumn;
            else
                first->m_lastRow = list.at(end - 1)->m_lastRow;
            for (int i = begin + 1; i < end; ++i)
                grouped.insert(list.at(i), false);
        }
        begin = end;
    }
    if (grouped.isEmpty())
        return;

    // One pass over all expanders; the rest keep their order.
    int found = 0;
    QList<HDBCellExpander *> kept;
    kept.reserve(m_allExpanderList.size());
    for (HDBCellExpander *e : qAsConst(m_allExpanderList)) {
        const auto it = grouped.find(e);
        if (it == grouped.end()) {
            kept.append(e);
        } else if (!it.value()) {
            it.value() = true;
            ++found;
        }
    }
    m_allExpanderList.swap(kept);

    // The grouped list takes over ownership, so it takes each expander once,
    // in the order of the list handed in. One that was not among all
    // expanders joins only when it was not grouped before, or it would be
    // deleted twice.
    QSet<HDBCellExpander *> alreadyGrouped;
    if (found < grouped.size())
        alreadyGrouped = QSet<HDBCellExpander *>(m_groupedExpanders.cbegin(),
                                                 m_groupedExpanders.cend());
    for (HDBCellExpander *e : qAsConst(list)) {
        const auto it = grouped.find(e);
        if (it == grouped.end())
            continue; // a run's first expander, or met before
        if (it.value() || !alreadyGrouped.contains(e))
            m_groupedExpanders.append(e);
        grouped.erase(it);
    }
}

// ---- Page breaks ----

void HDBExpandEngine::prepareAllExpanders()
{
    for (HDBCellExpander *e : qAsConst(m_pagingExpanders)) {
        const HDBCellData *binding = bindingOf(e);
        if (!binding)
            continue;
        if (binding->isPagingAfterRow()) {
            if (!e->m_lastRow || !m_rowPositions.contains(e->m_lastRow)
                || e->m_lastRow == m_rows.back())
                continue;
            m_pageBreakRows.insert(moveRow(e->m_lastRow, 1));
        } else if (e->m_firstRow) {
            m_pageBreakRows.insert(e->m_firstRow);
        }
    }
}
