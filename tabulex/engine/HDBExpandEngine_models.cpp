// Cell models of one design sheet: building them, linking their parents,
// checking that the parent structure can be expanded, and the side tables
// read by later steps (write-back relations, raw output rows and columns,
// links between primal expanders, control relation texts).
#include "tabulex/engine/HDBExpandEngine.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <initializer_list>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/sheet/HRowCellMap.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSource.h"

namespace {

namespace ExpandModelsKey {
    // Key looked up in the JSON text of additionInfo() at the end of generateCellModelList.
    constexpr char PagingFieldRowCount[] = "PagingFieldRowCount";
}

// Looked for as plain text inside a data source's query. A query holding it depends on the row of
// the left parent, which puts its model into m_dependentModels.
constexpr char s_parentQueryMark[] = "@{parent.";

// "column,row;" in decimal: the unit of the control relation texts.
QString cellText(const HCell &cell)
{
    // The closing semicolon ends every unit, so texts can be joined by plain appending: cells
    // (3,5) and (4,5) give "3,5;4,5;".
    return QString::number(cell.x()) + QLatin1Char(',') + QString::number(cell.y())
        + QLatin1Char(';');
}

// Whether a parent cycle lies on some way up from m over left and top
// parents. A model naming itself as parent ends its chains (the chain walks
// stop there) and counts as none. state memoises: 1 on the way, 2 clear,
// 3 reaches a cycle.
bool reachesParentCycle(const HDBCellModel *m, QHash<const HDBCellModel *, int> &state)
{
    // Meeting a model still marked 1 means the walk has come back to one of its own descendants.
    // With A's left parent B and B's top parent A, the walk goes A, B, A, finds 1, and both end as
    // 3. A model that merely hangs below such a loop also gets 3.
    const int known = state.value(m, 0);
    if (known == 1)
        return true;
    if (known != 0)
        return known == 3;
    state.insert(m, 1);
    bool cyclic = false;
    // Left and top links are followed alike, so a loop that mixes the two kinds is found as well.
    // Leaving at the first hit is harmless to the memo: the other parent stays unmarked and is
    // walked when it is asked for.
    for (const HDBCellModel *p : { m->m_leftParent, m->m_topParent }) {
        if (p && p != m && reachesParentCycle(p, state)) {
            cyclic = true;
            break;
        }
    }
    state.insert(m, cyclic ? 3 : 2);
    return cyclic;
}

} // namespace

// ---- Building the models ----

QMap<HCell, HDBCellModel *> *HDBExpandEngine::generateAllCellModel()
{
    // The map is returned even without a sheet, just empty. The caller owns it and its models;
    // generateCellModelList frees both, with one minusMallocCount for each addMallocCount here.
    auto *map = new QMap<HCell, HDBCellModel *>;
    addMallocCount();
    if (!m_designSheet || !m_designSheet->getSheetData())
        return map;
    const HCellDataMap &rows = *m_designSheet->getSheetData();
    for (auto rowIt = rows.constBegin(); rowIt != rows.constEnd(); ++rowIt) {
        const HRowCellMap *rowMap = rowIt.value();
        if (!rowMap)
            continue;
        for (auto it = rowMap->constBegin(); it != rowMap->constEnd(); ++it) {
            HCellData *record = it.value();
            if (!record)
                continue;
            // The outer map is keyed by row and the inner one by column, so the inner key becomes
            // x and the outer key y.
            const HCell cell(it.key(), rowIt.key());
            auto *model = new HDBCellModel(m_designSheet, this);
            addMallocCount();
            model->m_anchorCell = cell;
            model->m_endCell = cell;
            HCell begin, end;
            // For a cell group the model covers the whole group. A group from (2,2) to (3,4) gives
            // 3-2+1 = 2 columns and 4-2+1 = 3 rows; a single cell keeps begin equal to end and
            // counts 1 by 1.
            if (record->getIsCellGroup() && m_designSheet->isCellGroup(cell, &begin, &end)) {
                model->m_anchorCell = begin;
                model->m_endCell = end;
            }
            model->m_columnCount = model->m_endCell.x() - model->m_anchorCell.x() + 1;
            model->m_rowCount = model->m_endCell.y() - model->m_anchorCell.y() + 1;
            // The model keeps plain pointers to the sheet's record and its binding, so the records
            // must stay alive as long as the models. The binding can be null, which is why the
            // later loops test it.
            model->m_cellData = record;
            model->m_dbCellData = static_cast<HDBCellData *>(record->customCellData());
            model->m_isExpression = record->m_isExpression;
            // The key is the record's own cell, while m_anchorCell is the begin of the group.
            // Parent lookups below go by this key; the primary key and upload lookups go by the
            // anchor.
            map->insert(cell, model);
        }
    }
    return map;
}

// A filtered cell that is not marked as depending on its parent loses both parent types. The
// change is made in the binding itself and has to come before the linking: with type None neither
// the Custom nor the Default branch picks a parent, so the model ends up as a root.
void HDBExpandEngine::checkAllFilterDependentParent()
{
    for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        HDBCellData *binding = model->m_dbCellData;
        if (binding && !binding->filterExpr().isEmpty() && !binding->isDependentParent()) {
            binding->setLeftParentType(HDBStyle::DataParentType_None);
            binding->setTopParentType(HDBStyle::DataParentType_None);
        }
    }
}

// Rebuilds the models and everything derived from them. The order matters: parents need the
// complete map, the dependent models need the links, and the roots need the parent cells.
// m_uploadPrimaryKeyCells has to be filled before the call, since the primary key flags are set
// from it here.
void HDBExpandEngine::generateCellModelList()
{
    if (m_cellModelMap) {
        // The map owns the models, while the root lists and m_dependentModels hold bare pointers
        // to them. They are therefore emptied together with the map, or they would point to
        // deleted models.
        for (HDBCellModel *&model : *m_cellModelMap) {
            delete model;
            minusMallocCount();
        }
        delete m_cellModelMap;
        minusMallocCount();
        m_rootFieldModels->clear();
        m_rootNonFieldModels->clear();
        m_dependentModels.clear();
    }
    m_cellModelMap = generateAllCellModel();
    if (!m_designSheet)
        return;
    checkAllFilterDependentParent();

    // Parents, in cell-map order: a parent's own links exist only once its
    // cell has been passed, and addChildCellModel decides on them.
    for (auto it = m_cellModelMap->constBegin(); it != m_cellModelMap->constEnd(); ++it) {
        HDBCellModel *model = it.value();
        const HDBCellData *binding = model->m_dbCellData;
        if (!binding)
            continue;
        const HCell &cell = it.key();

        HCell left;
        // A custom parent with column 0 means that none is set, as sheet cells count from 1. In
        // the default case the sheet is asked for a parent, but only for field cells; other cells
        // stay without one unless the template names it.
        if (binding->leftParentType() == HDBStyle::DataParentType_Custom) {
            if (binding->leftParentCell().x() != 0)
                left = binding->leftParentCell();
        } else if (binding->leftParentType() == HDBStyle::DataParentType_Default) {
            if (m_designSheet->isFieldCell(cell))
                left = m_designSheet->findDefaultLeftParent(cell);
        }
        // A left parent has to expand vertically, since its children repeat along its rows. A
        // parent without a binding or with another direction is dropped, and the model counts as
        // having no left parent.
        if (left.x() != 0) {
            const HDBCellData *parentBinding = m_designSheet->getDBCellDataP(left);
            if (!parentBinding || parentBinding->expandOri() != HDBStyle::ExpandOri_Vertical) {
                model->m_leftParentCell = HCell();
            } else {
                // The parent cell is recorded before the lookup, which gives null if no model
                // stands there. A set m_leftParentCell therefore does not prove that m_leftParent
                // is set, and code that follows the link has to test the pointer.
                model->m_leftParentCell = left;
                if (HDBCellModel *parent = m_cellModelMap->value(left))
                    parent->addChildCellModel(model, true);
            }
        }

        // The same for the top parent, with the axes swapped: row 0 means none, and the parent has
        // to expand horizontally. A model can end up with both parents; checkCellModel1 decides
        // later whether that combination is allowed.
        HCell top;
        if (binding->topParentType() == HDBStyle::DataParentType_Custom) {
            if (binding->topParentCell().y() != 0)
                top = binding->topParentCell();
        } else if (binding->topParentType() == HDBStyle::DataParentType_Default) {
            if (m_designSheet->isFieldCell(cell))
                top = m_designSheet->findDefaultTopParent(cell);
        }
        if (top.y() != 0) {
            const HDBCellData *parentBinding = m_designSheet->getDBCellDataP(top);
            if (!parentBinding || parentBinding->expandOri() != HDBStyle::ExpandOri_Horizontal) {
                model->m_topParentCell = HCell();
            } else {
                model->m_topParentCell = top;
                if (HDBCellModel *parent = m_cellModelMap->value(top))
                    parent->addChildCellModel(model, false);
            }
        }
    }

    for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        if (m_uploadPrimaryKeyCells.contains(model->m_anchorCell))
            model->m_isPrimaryKey = true;
    }

    // Models whose source is derived per parent row.
    for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        // The query mark refers to a row of the left parent, so a model needs both a linked left
        // parent and bindings on either side to count as dependent.
        if (!model->m_leftParent || !model->m_dbCellData || !model->m_leftParent->m_dbCellData
            || !m_tabulex)
            continue;
        const HDataSource *source = m_tabulex->dataSource(model->m_dbCellData->dataSourceName());
        if (source && source->queryStr().contains(QLatin1String(s_parentQueryMark)))
            m_dependentModels.insert(model, source->dataSourceName());
    }

    // Roots are the models with neither parent cell. The test reads the cells and not the links,
    // so a model whose parent cell has no model behind it is in neither list. Models without a
    // binding were skipped by the linking and so have no parent cell.
    for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        if (!model->m_leftParentCell.isEmpty() || !model->m_topParentCell.isEmpty())
            continue;
        if (model->isFieldCellModel()) {
            m_rootFieldModels->append(model);
        } else {
            m_rootNonFieldModels->append(model);
            if (model->isSubReportCellModel() && m_tabulex)
                m_tabulex->subReportSheetNames() += model->m_dbCellData->subReportSheetNameList();
        }
    }

    // The binding is asked here, not the model, so a cell counts even if its named parent was
    // dropped above. generateRawRowCol uses the column maximum to keep such cells inside the raw
    // columns.
    for (const HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        const HDBCellData *binding = model->m_dbCellData;
        if (binding
            && (!binding->leftParentCell().isEmpty() || !binding->topParentCell().isEmpty())) {
            m_maxParentEndColumn = std::max(m_maxParentEndColumn, model->m_endCell.x());
            m_maxParentEndRow = std::max(m_maxParentEndRow, model->m_endCell.y());
        }
    }

    // The mission may fix the rows per page of paging fields; anything but
    // an object with an integer member leaves the bindings alone.
    if (!m_tabulex || m_tabulex->additionInfo().isEmpty())
        return;
    rapidjson::Document doc;
    const QByteArray info = m_tabulex->additionInfo().toUtf8();
    if (!HJson::parse(doc, info) || !doc.IsObject())
        return;
    const auto member = doc.FindMember(ExpandModelsKey::PagingFieldRowCount);
    if (member == doc.MemberEnd() || !member->value.IsInt())
        return;
    const auto count = static_cast<quint8>(member->value.GetInt());
    // Only root field models take the mission's value; field cells below a parent keep the count
    // from the template.
    for (HDBCellModel *model : qAsConst(*m_rootFieldModels))
        model->m_dbCellData->setPagingFieldRowCount(count);
}

// ---- Sub models and roots ----

void HDBExpandEngine::generateCellModelsRelation()
{
    if (!m_cellModelMap)
        return;
    // The chain walks of the models never end on a parent cycle; such a
    // structure is rejected by checkCellModelList, so its models keep no
    // root.
    QHash<const HDBCellModel *, int> cycleState;
    for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        getAllSubCellModels(model, model, model->m_subModels);
        model->m_rootParent
            = reachesParentCycle(model, cycleState) ? nullptr : model->getFirstParentCellModel();
    }
}

// Collects all descendants of the start model into set. On the way down model changes while parent
// stays the start model, so finding parent in the set means the walk has closed a loop. With A
// above B and B above A, the set of A becomes B and A: on a loop a model is its own sub model.
void HDBExpandEngine::getAllSubCellModels(
    HDBCellModel *model, HDBCellModel *parent, QSet<HDBCellModel *> &set)
{
    for (HDBCellModel *child : qAsConst(*model->m_children)) {
        if (set.contains(parent))
            return;
        // A child met before has had its own children collected already (or
        // is being collected further up, on a cycle): walking it again adds
        // nothing and would not end on a cycle.
        if (set.contains(child))
            continue;
        set.insert(child);
        getAllSubCellModels(child, parent, set);
    }
}

bool HDBExpandEngine::isSubCellModel(const HDBCellModel *model, const HDBCellModel *parent) const
{
    // The set holds non-const pointers, so the const has to be cast away for the lookup; the model
    // is not changed.
    return model && parent && parent->m_subModels.contains(const_cast<HDBCellModel *>(model));
}

bool HDBExpandEngine::isSubCellModel(const HCell &cell, const HDBCellModel *parent) const
{
    if (!parent)
        return false;
    // Compares anchors, so a cell inside a group matches only if it is the group's begin.
    return std::any_of(parent->m_subModels.cbegin(), parent->m_subModels.cend(),
        [&](const HDBCellModel *m) { return m->m_anchorCell == cell; });
}

// ---- Same row area ----

bool HDBExpandEngine::checkCellModelRowAreaWithSon(const HDBCellModel *model) const
{
    // Both the first and the last row have to agree: a model on rows 3 to 3 with a sub model on
    // rows 3 to 4 fails. A model without sub models passes, as all_of is true for an empty set.
    return std::all_of(
        model->m_subModels.cbegin(), model->m_subModels.cend(), [&](const HDBCellModel *sub) {
            return sub->m_anchorCell.y() == model->m_anchorCell.y()
                && sub->m_endCell.y() == model->m_endCell.y();
        });
}

// The result lies in m_sameRowArea of the models; the return value is 0 on every path. It relies
// on m_subModels, so generateCellModelsRelation has to come first.
int HDBExpandEngine::checkAllCellModelRowAreaWithSon()
{
    if (!m_cellModelMap)
        return 0;
    for (HDBCellModel *model : qAsConst(*m_cellModelMap))
        model->m_sameRowArea = false;
    // One model with more than one multi-column is enough to leave the flag false for the whole
    // sheet, which is why all flags are reset before this test.
    for (const HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        if (model->m_dbCellData && model->m_dbCellData->mutliColCount() > 1)
            return 0;
    }
    for (HDBCellModel *model : qAsConst(*m_cellModelMap))
        model->m_sameRowArea = checkCellModelRowAreaWithSon(model);

    // A model whose area differs spoils the whole tree of its left root.
    QHash<const HDBCellModel *, int> cycleState;
    // A second pass is needed because a leaf passes its own check. With root R and its child M on
    // row 3 and M's child S on row 4, R and M fail but S passes; the pass over R's sub models then
    // clears S too. Models on a parent cycle are left out, as looking for their left root would
    // not end.
    for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        if (model->m_sameRowArea || reachesParentCycle(model, cycleState))
            continue;
        for (HDBCellModel *sub : qAsConst(model->getFirstLeftParentCellModel()->m_subModels))
            sub->m_sameRowArea = false;
    }
    return 0;
}

// ---- Parent checks ----

bool HDBExpandEngine::checkCellModel(const HDBCellModel &model, bool reset)
{
    // Only the outermost call may clear the set; the recursive calls pass false, since they need
    // the trail collected so far to notice a repeat and to end on a loop.
    if (reset)
        m_checkedModelCells.clear();
    if (m_checkedModelCells.contains(model.m_anchorCell))
        return true;
    m_checkedModelCells.insert(model.m_anchorCell);
    for (const HDBCellModel *child : qAsConst(*model.m_children)) {
        // Children without children of their own are not entered, so a leaf that has both a left
        // and a top parent is not reported.
        if (!child->m_children->isEmpty() && checkCellModel(*child, false))
            return true;
    }
    return false;
}

// True for a model with both parents if its left parent itself has a top parent, or its top parent
// itself has a left parent. Two parents are accepted when neither hangs across the other
// direction.
bool HDBExpandEngine::checkCellModel1(const HDBCellModel &model) const
{
    if (model.m_leftParentCell.isEmpty() || model.m_topParentCell.isEmpty())
        return false;
    return (model.m_leftParent && !model.m_leftParent->m_topParentCell.isEmpty())
        || (model.m_topParent && !model.m_topParent->m_leftParentCell.isEmpty());
}

// Returns the anchor of the first model in map order that fails either check, so the caller can
// name the cell, or an empty cell if the structure can be expanded.
HCell HDBExpandEngine::checkCellModelList()
{
    if (!m_cellModelMap)
        return HCell();
    for (const HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        if (checkCellModel(*model, true) || checkCellModel1(*model))
            return model->m_anchorCell;
    }
    return HCell();
}

bool HDBExpandEngine::hasControl() const
{
    if (!m_cellModelMap)
        return false;
    return std::any_of(m_cellModelMap->cbegin(), m_cellModelMap->cend(),
        [](const HDBCellModel *m) { return m->m_dbCellData && m->m_dbCellData->isControlCell(); });
}

QList<HDBCellModel *> HDBExpandEngine::getCellModelsOfListToGroup() const
{
    QList<HDBCellModel *> models;
    if (!m_cellModelMap)
        return models;
    for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        if (model->m_dbCellData && model->m_dbCellData->isDataListToGroup()
            && !model->m_ownerTable.isEmpty())
            models.append(model);
    }
    return models;
}

// ---- Write-back tables ----

void HDBExpandEngine::generateUploadPrimaryKeyRawCellList()
{
    if (!m_designSheet)
        return;
    const int columns = m_designSheet->getColumnCount();
    const int rows = m_designSheet->getRowCount();
    for (const HUploadSqlInfo &info : qAsConst(*m_designSheet->uploadInfoListPtr())) {
        for (const HUploadItem &item : info.uploadItemList()) {
            const HCell cell = item.fieldCell();
            if (item.isMainKey())
                m_uploadPrimaryKeyCells.insert(cell, true);
            // Item cells come from the template: a record outside the sheet
            // would stretch the used area, and with it the raw rows and
            // columns, to wherever the template points.
            if (cell.x() >= 1 && cell.x() < columns && cell.y() >= 1 && cell.y() < rows)
                m_designSheet->getDBCellDataP(cell, true);
        }
    }
}

void HDBExpandEngine::generateAllUploadCellArray()
{
    if (!m_designSheet)
        return;
    for (const HUploadSqlInfo &info : qAsConst(*m_designSheet->uploadInfoListPtr())) {
        for (const HUploadItem &item : info.uploadItemList())
            m_uploadCellNames.insert(item.fieldCell(), info.uploadInfoName());
    }
}

// Handles the write-back entries made up of non-field cells alone; one field cell among the items
// excludes the entry. The first item becomes the key for the rest: items (2,3), (2,4), (2,5) give
// key (2,3) with the list (2,4), (2,5), and a single item gives an empty list.
void HDBExpandEngine::generateNoFieldUploadCellRelationList()
{
    if (!m_designSheet)
        return;
    for (const HUploadSqlInfo &info : qAsConst(*m_designSheet->uploadInfoListPtr())) {
        const QList<HUploadItem> &items = info.uploadItemList();
        if (items.isEmpty())
            continue;
        const bool hasFieldCell = std::any_of(items.cbegin(), items.cend(),
            [&](const HUploadItem &i) { return m_designSheet->isFieldCell(i.fieldCell()); });
        if (hasFieldCell)
            continue;
        QList<HCell> others;
        for (int i = 1; i < items.size(); ++i)
            others.append(items.at(i).fieldCell());
        const HCell key = items.first().fieldCell();
        m_noFieldUploadCells.insert(key, others);
        m_noFieldUploadNames.insert(key, info.uploadInfoName());
    }
}

// Needs the root list from generateCellModelList. The relations are stored under the root's
// anchor, where generateCellRelation looks them up.
void HDBExpandEngine::generateUploadTextCellRelationList()
{
    for (const HDBCellModel *model : qAsConst(*m_rootFieldModels))
        getUploadCellRelationByTextCell(model->m_anchorCell);
}

// The cell passed in is that of a root field model; the text cells are the non-field items of the
// same write-back entry. If (1,2) is a field cell and (3,2) is not, calling with (1,2) stores the
// list (3,2). An entry of field cells alone stores nothing.
void HDBExpandEngine::getUploadCellRelationByTextCell(const HCell &cell)
{
    if (!m_designSheet)
        return;
    for (const HUploadSqlInfo &info : qAsConst(*m_designSheet->uploadInfoListPtr())) {
        const QList<HUploadItem> &items = info.uploadItemList();
        const bool onCell = std::any_of(items.cbegin(), items.cend(),
            [&](const HUploadItem &i) { return i.fieldCell() == cell; });
        if (!onCell)
            continue;
        QList<HCell> textCells;
        for (const HUploadItem &item : items) {
            if (!m_designSheet->isFieldCell(item.fieldCell()))
                textCells.append(item.fieldCell());
        }
        if (!textCells.isEmpty())
            m_uploadTextCellRelations.insert(cell, textCells);
    }
}

// ---- Raw rows and columns ----

void HDBExpandEngine::generateRawRowCol()
{
    if (!m_designSheet)
        return;
    const HCell last = m_designSheet->getMaxVaildCell();
    const int footColumns = m_designSheet->getFixedFootColumnCount();
    // With fixed foot columns the foot is cut off, but never so far that a cell naming a parent
    // would lose its column. With 12 columns and 2 of foot, a maximum end column of 7 gives
    // max(10, 8) = 10, and one of 10 gives max(10, 11) = 11.
    const int columnCount = footColumns < 1
        ? last.x() + 1
        : std::max(m_designSheet->getColumnCount() - footColumns, m_maxParentEndColumn + 1);
    const HSheetColumns *columns = m_designSheet->getSheetColumns();
    for (int i = 0; i < columnCount; ++i) {
        const HColumnAttribute *attr = columns ? columns->at(i) : nullptr;
        m_rawColumnMap.insert(i, appendColumn(attr ? *attr : HColumnAttribute()));
    }

    const int footBegin = m_designSheet->getFixedFootBeginRow();
    const int footCount = m_designSheet->getFixedFootRowCount();
    const HSheetRows *rows = m_designSheet->getSheetRows();
    for (int i = 0; i <= last.y(); ++i) {
        // Foot rows get no entry in m_rawRowMap, while the rows behind them keep their design
        // index: a foot of 2 rows from row 8 leaves out 8 and 9, and 10 follows. The sum is taken
        // in 64 bits so that large template values cannot overflow.
        if (footCount > 0 && i >= footBegin && qint64(i) < qint64(footBegin) + footCount)
            continue;
        const HRowAttribute *attr = rows ? rows->at(i) : nullptr;
        m_rawRowMap.insert(i, appendRow(attr ? *attr : HRowAttribute()));
    }
}

void HDBExpandEngine::generateFieldDataType()
{
    if (!m_cellModelMap || !m_tabulex)
        return;
    for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        const HDBCellData *binding = model->m_dbCellData;
        if (binding)
            applyFieldDataType(model, binding->dataSourceName());
    }
}

// Sets the cell's type in the design record itself, so restoreDesignDataTypes has to undo it
// afterwards. The source name is passed separately and may differ from the one in the binding.
void HDBExpandEngine::applyFieldDataType(HDBCellModel *model, const QString &sourceName)
{
    const HDBCellData *binding = model ? model->m_dbCellData : nullptr;
    if (!binding || !model->m_cellData || !m_tabulex)
        return;
    const QVariant::Type design = model->m_cellData->getDataType();
    const QVariant::Type field = fieldDataType(sourceName, binding->fieldName(), design);
    const auto numeric = [](QVariant::Type t) {
        return t == QVariant::Int || t == QVariant::LongLong || t == QVariant::Double;
    };
    QVariant::Type type = field;
    if (binding->dataAttribution() == HDBStyle::DataAttribution_Statistics) {
        // A count is a number whatever it counts, and a sum or an average
        // is one over numbers only; a maximum or minimum is a value of the
        // field.
        switch (binding->statisticType()) {
        case HDBStyle::StatisticsType_Max:
        case HDBStyle::StatisticsType_Min:
            break;
        case HDBStyle::StatisticsType_Count:
            type = numeric(design) ? design : QVariant::LongLong;
            break;
        default:
            // A sum over an Int field in a text cell becomes Double, while a numeric design type
            // such as Int is kept even over a Double field. Over a field that is not numeric the
            // design type stays.
            type = numeric(design) || !numeric(field) ? design : QVariant::Double;
            break;
        }
    }
    if (type != design) {
        // Only the first change is remembered, because on a later call the record already holds a
        // changed type. A text cell set to Int and then to Double is thus still restored to text.
        if (!m_designDataTypes.contains(model->m_cellData))
            m_designDataTypes.insert(model->m_cellData, design);
        model->m_cellData->setDataType(type);
    }
}

// The keys are pointers to cell records, so this has to run while the design sheet's records still
// exist. Clearing the map makes a second call do nothing and lets the next change record the
// design type afresh.
void HDBExpandEngine::restoreDesignDataTypes()
{
    for (auto it = m_designDataTypes.cbegin(); it != m_designDataTypes.cend(); ++it)
        it.key()->setDataType(it.value());
    m_designDataTypes.clear();
}

// Asks the loader's column type first, then the first loaded value, then falls back to the design
// type. Reads m_tabulex without a test, so callers have to check it, as applyFieldDataType does.
QVariant::Type HDBExpandEngine::fieldDataType(
    const QString &sourceName, const QString &fieldName, QVariant::Type design) const
{
    // The column's type as the loader gave it (Values.java's codes). A
    // text can hold a number or a date in any form the designer expects
    // (SQLite keeps its dates as texts, and a column whose values are of
    // several kinds reads as text): it keeps the designer's type. So does a
    // boolean, which a boolean cell would show as 1 or 0 instead of its
    // text.
    const auto types = m_tabulex->dsFieldTypeMap().constFind(sourceName);
    if (types != m_tabulex->dsFieldTypeMap().constEnd()) {
        const auto code = types->constFind(fieldName);
        if (code != types->constEnd()) {
            switch (code.value()) {
            case 2:
                return QVariant::Int;
            case 3:
            case 12:
                return QVariant::Double;
            case 4:
                return QVariant::Date;
            case 5:
                return QVariant::DateTime;
            case 8:
                return QVariant::LongLong;
            // A column type that is known but not listed ends the search here; the values are not
            // consulted.
            default:
                return design;
            }
        }
    }
    // Values without a known column type: the first one's, a stored null
    // counting as a decimal number.
    const auto &data = m_tabulex->dsDataMap();
    const auto source = data.constFind(sourceName);
    if (source == data.constEnd())
        return design;
    const auto field = source->constFind(fieldName);
    if (field == source->constEnd() || field->isEmpty())
        return design;
    const QVariant &first = field->first();
    // An empty text counts like a null. Only the first value is looked at, so the later rows have
    // no say in the type.
    if (first.isNull() || (first.type() == QVariant::String && first.toString().isEmpty()))
        return QVariant::Double;
    switch (int(first.type())) {
    case QVariant::Int:
    case QVariant::LongLong:
    case QVariant::Double:
    case QVariant::Date:
    case QVariant::DateTime:
        return first.type();
    default:
        return design;
    }
}

// ---- Primal expanders and relation texts ----

void HDBExpandEngine::generateExpanderRelationList()
{
    if (!m_cellModelMap)
        return;
    const auto primalAt = [this](const HCell &cell) -> HDBCellExpander * {
        const HDBCellModel *m = m_cellModelMap->value(cell);
        return m ? m->m_primalExpander : nullptr;
    };
    for (HDBCellExpander *e : qAsConst(m_allExpanderList)) {
        HDBCellModel *model = e ? e->m_model : nullptr;
        if (!model || model->m_primalExpander != e)
            continue;
        if (!model->m_leftParentCell.isEmpty())
            e->m_leftParent = primalAt(model->m_leftParentCell);
        if (!model->m_topParentCell.isEmpty())
            e->m_topParent = primalAt(model->m_topParentCell);
        for (const HDBCellModel *child : qAsConst(*model->m_children)) {
            if (!child->m_primalExpander)
                break;
            e->m_subExpanders.append(child->m_primalExpander);
        }
    }
}

// Notes which data rows an expander with sub expanders stands for. A list value stands for the one
// row passed in. A group value stands for all rows of its owner's text index under the key: if
// "North" is at rows 0, 3 and 7, these three are added and rowId is not used. Other attributions
// add nothing.
void HDBExpandEngine::generateExpanderIDID(HDBCellExpander *e, int rowId,
                                          const QString *groupKey)
{
    if (!e || e->m_subExpanders.isEmpty() || !e->m_model || !e->m_model->m_dbCellData)
        return;
    switch (e->m_model->m_dbCellData->dataAttribution()) {
    case HDBStyle::DataAttribution_List:
        e->work().m_dataRowIds.insert(rowId);
        break;
    case HDBStyle::DataAttribution_Group:
        if (e->m_ownerExpander) {
            const QString key = groupKey ? *groupKey : e->plainValue();
            // The key is either the caller's or the expander's plain value, and it has to match
            // the form of the texts in the owner's index, or no row is found.
            for (const int row : e->m_ownerExpander->rowsRead().m_textIndex.values(key))
                e->work().m_dataRowIds.insert(row);
        }
        break;
    default:
        break;
    }
}

// Walks depth first below current while root and rootCell stay the same, so every cell found maps
// to rootCell in rowOf. outCells and designCells grow in step, the n-th unit of one belonging to
// the n-th of the other: a value at (3,5) from design cell (3,2) adds "3,5;" and "3,2;". The first
// call has to pass root as current too.
void HDBExpandEngine::generateCellRelation(const HCell &rootCell, HDBCellExpander *root,
    QString &outCells, QString &designCells, HDBCellExpander *current, QMap<HCell, HCell> &rowOf,
    QMap<HCell, HCell> &leftOf, QMap<HCell, HCell> &topOf)
{
    if (!root || !current)
        return;
    const auto outputCell = [this](const HDBCellExpander *e) {
        // Turns the expander's first row and column into output positions through the index maps,
        // which have to be up to date by now; a row or column not found there gives 0.
        return HCell(
            m_columnIndexes.value(e->m_firstColumn, 0), m_rowIndexes.value(e->m_firstRow, 0));
    };
    const HCell currentCell = outputCell(current);
    for (HDBCellExpander *sub : qAsConst(current->m_subExpanders)) {
        const HCell s = outputCell(sub);
        outCells += cellText(s);
        designCells += cellText(sub->m_model ? sub->m_model->m_anchorCell : HCell());
        rowOf.insert(s, rootCell);
        // Each sub expander gets its direct parent in exactly one of the two maps, depending on
        // which kind of parent current is to it.
        if (current->isLeftParentExpander(sub))
            leftOf.insert(s, currentCell);
        else
            topOf.insert(s, currentCell);
        if (!sub->m_subExpanders.isEmpty())
            generateCellRelation(rootCell, root, outCells, designCells, sub, rowOf, leftOf, topOf);
    }

    // The root's write-back text cells outside its own tree join its row.
    if (current != root || !root->m_model || !m_cellModelMap)
        return;
    const HDBCellModel *rootModel = root->m_model;
    const auto related = m_uploadTextCellRelations.constFind(rootModel->m_anchorCell);
    if (related == m_uploadTextCellRelations.constEnd())
        return;
    for (const HCell &cell : *related) {
        HDBCellModel *model = m_cellModelMap->value(cell);
        if (!model || rootModel->m_subModels.contains(model))
            continue;
        designCells += cellText(cell);
        // A text cell without an expander keeps its design position; otherwise the first expander
        // of its first owner group gives the output cell. These cells get a row entry but no left
        // or top parent.
        HCell out = cell;
        const HExpanderGroup *owned = model->firstOwnerGroup();
        if (owned && !owned->isEmpty())
            out = outputCell(owned->first());
        outCells += cellText(out);
        rowOf.insert(out, rootCell);
    }
}
