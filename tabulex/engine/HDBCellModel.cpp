/*
 * Relates the design cells of a sheet to each other and answers questions about their parents,
 * areas and expanders. A model has at most a left and a top parent, and climbs along these chains
 * end at a null parent or at a model naming itself. addChildCellModel sets the parent pointers
 * together with the children lists, which the area computation descends. The sub-model tests rely
 * on m_subModels instead, so that set must be filled before they can answer.
 */
#include "tabulex/engine/HDBCellModel.h"

#include <algorithm>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/template/HDBCellData.h"

HDBCellModel::HDBCellModel(HDBSheet *sheet, HDBExpandEngine *engine)
    : m_sheet(sheet), m_engine(engine), m_children(new QList<HDBCellModel *>)
{
    // Balanced by minusMallocCount in the destructor, so the count follows the models alive.
    addMallocCount();
}

HDBCellModel::~HDBCellModel()
{
    delete m_children;
    minusMallocCount();
}

bool HDBCellModel::isFieldCellModel() const
{
    return m_dbCellData && !m_dbCellData->dataSourceName().isEmpty()
        && !m_dbCellData->fieldName().isEmpty();
}

bool HDBCellModel::isChartCellModel() const
{
    return m_dbCellData && m_dbCellData->dbCellType() == HDBStyle::DBCellType_Chart;
}

bool HDBCellModel::isSubReportCellModel() const
{
    return m_dbCellData && m_dbCellData->dbCellType() == HDBStyle::DBCellType_SubReport;
}

bool HDBCellModel::isLeftParentDBCellModel(const HDBCellModel *m) const
{
    if (!m)
        return false;
    // Starting at m itself when it has no left parent makes a root its own left parent:
    // root.isLeftParentDBCellModel(root) is true, while the top variant gives false for a root.
    const HDBCellModel *p = m->m_leftParent ? m->m_leftParent : m;
    for (;;) {
        if (p == this)
            return true;
        if (!p->m_leftParent || p->m_leftParent == p)
            return false;
        p = p->m_leftParent;
    }
}

bool HDBCellModel::isTopParentDBCellModel(const HDBCellModel *m) const
{
    if (!m)
        return false;
    for (const HDBCellModel *p = m->m_topParent; p; p = p->m_topParent) {
        if (p == this)
            return true;
        // The self-link is tested after the comparison, so a model naming itself as top parent is
        // still compared once before the walk stops.
        if (p->m_topParent == p)
            break;
    }
    return false;
}

HDBCellModel *HDBCellModel::getFirstLeftParentCellModel()
{
    HDBCellModel *p = this;
    while (p->m_leftParent && p->m_leftParent != p)
        p = p->m_leftParent;
    return p;
}

HDBCellModel *HDBCellModel::getFirstTopParentCellModel()
{
    HDBCellModel *p = this;
    while (p->m_topParent && p->m_topParent != p)
        p = p->m_topParent;
    return p;
}

HDBCellModel *HDBCellModel::getFirstParentCellModel()
{
    HDBCellModel *p = this;
    for (;;) {
        // A self-link is read as no parent; otherwise the loop would stay on the same model for
        // ever.
        HDBCellModel *l = p->m_leftParent != p ? p->m_leftParent : nullptr;
        HDBCellModel *t = p->m_topParent != p ? p->m_topParent : nullptr;
        // For example, if l has no left parent and t has a top parent u, the climb goes to t and
        // on from there. If t has no top parent, l is taken.
        if (l) {
            // A left parent at the top of its own left chain yields to a top
            // parent that leads further up.
            p = (!l->m_leftParent && t && t->m_topParent) ? t : l;
        } else if (t) {
            p = t;
        } else {
            return p;
        }
    }
}

bool HDBCellModel::isParentDBCellModel(HDBCellModel *m) const
{
    return m_subModels.contains(m);
}

bool HDBCellModel::isSubDBCellModel(const HDBCellModel *m) const
{
    // The cast only matches the set's element type; the lookup changes nothing.
    return m && m->m_subModels.contains(const_cast<HDBCellModel *>(this));
}

HDBCellModel *HDBCellModel::isSubDBCellModelOfParent(HDBCellModel *m)
{
    // At each step up the top chain the left parent is tested first, then everything above it, and
    // only then the top parent. This model's own sub models are not consulted at the start.
    for (HDBCellModel *p = this; p; p = p->m_topParent) {
        if (HDBCellModel *l = p->m_leftParent; l && l != p) {
            if (l->m_subModels.contains(m))
                return l;
            if (HDBCellModel *hit = l->isSubDBCellModelOfParent(m))
                return hit;
        }
        if (p->m_topParent == p)
            break;
        if (p->m_topParent && p->m_topParent->m_subModels.contains(m))
            return p->m_topParent;
    }
    return nullptr;
}

void HDBCellModel::getDBCellModelArea(bool init, HCell &begin, HCell &end) const
{
    if (init) {
        begin = m_anchorCell;
        end = m_endCell;
    } else {
        // Each coordinate is widened separately: an area (2,2) to (2,2) joined with a child's
        // (4,1) to (5,3) gives (2,1) to (5,3).
        begin = HCell(std::min(begin.x(), m_anchorCell.x()), std::min(begin.y(), m_anchorCell.y()));
        end = HCell(std::max(end.x(), m_endCell.x()), std::max(end.y(), m_endCell.y()));
    }
    // Children are called with init false, as true would discard the range gathered so far. The
    // children lists must not form a cycle, or this recursion would not end.
    for (const HDBCellModel *child : *m_children)
        child->getDBCellModelArea(false, begin, end);
}

void HDBCellModel::addChildCellModel(HDBCellModel *child, bool asLeft)
{
    m_children->append(child);
    if (asLeft)
        child->m_leftParent = this;
    else
        child->m_topParent = this;

    HDBCellModel *l = child->m_leftParent;
    HDBCellModel *t = child->m_topParent;
    // The check runs after linking, so it can undo the link just made: a child added as top below
    // t leaves t's list again if its left parent has both parents. When both parents are fully
    // parented, the left one is kept.
    if (l && l->m_leftParent && l->m_topParent) {
        if (t)
            t->m_children->removeAll(child);
        child->m_topParent = nullptr;
        child->m_topParentCell = HCell();
    } else if (t && t->m_leftParent && t->m_topParent) {
        if (l)
            l->m_children->removeAll(child);
        child->m_leftParent = nullptr;
        child->m_leftParentCell = HCell();
    }
}

const HExpanderGroup *HDBCellModel::firstOwnerGroup() const
{
    if (m_ownerTable.isEmpty())
        return nullptr;
    const auto it = m_ownerTable.constFind(m_primalExpander);
    // The result points to the group inside the table, so it must not be kept beyond the table's
    // life.
    return it != m_ownerTable.constEnd() ? &it.value() : &m_ownerTable.constBegin().value();
}

HRowAttribute *HDBCellModel::getLastEndCellYOfAllSubExpander() const
{
    const HExpanderGroup *last = nullptr;
    for (auto it = m_ownerTable.cbegin(); it != m_ownerTable.cend(); ++it)
        last = &it.value();
    // The tests run from outside in, no entry, empty group, null expander, so each one guards the
    // dereference after it.
    return !last || last->isEmpty() || !last->last() ? nullptr : last->last()->m_lastRow;
}
