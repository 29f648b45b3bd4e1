/*
 * Implements the design-time sheet of a report template: a grid whose cells may carry a
 * heap-allocated HDBCellData record saying how they bind to data. Range setters pick the
 * controllable cells and pass them to single-cell setters, which create a record on demand;
 * getters read through dbCellData and fall back when there is no record. Parent lookups combine
 * stored custom parents with a search for the nearest bound cell. The line-edit overrides let the
 * base class change the grid, then shift custom parents and conditional properties to match.
 * Record and frame allocations are paired with calls to the malloc counter.
 */
#include "tabulex/template/HDBSheet.h"

#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFormatBrushFrame.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/template/HTemplateLog.h"

HDBSheet::HDBSheet(HTabulex *tabulex)
    : HSheet(tabulex)
    , m_tabulex(tabulex)
    , m_designTableRegions(this)
{
    setSheetType(HStyle::SheetType_Data);
    // A design cell shows its own text, not what its expression computes.
    m_isShowExpressValue = false;
    connect(this, &HSheet::sig_drawCell, this, &HDBSheet::onDrawCell);
}

HDBSheet::~HDBSheet()
{
    // The records belong to this class, so they are freed here, while the base class's cell map
    // still exists; the base destructor runs after this body.
    clearAllDBCellData();
    // Normally cancelParentCellFrame removed it; no update signal here, the
    // workbook may be going too.
    if (m_parentCellFrame) {
        delete m_parentCellFrame;
        m_parentCellFrame = nullptr;
        minusMallocCount();
    }
}

// ---- Binding records ----

template <typename Fn> void HDBSheet::forEachRecord(Fn fn) const
{
    // The outer map is keyed by row and the inner one by column, hence HCell(it.key(), row.key()).
    // The callback gets each stored cell, bound or not, so it must test customCellData() itself.
    // It may change or detach the record, but adding or removing cells would disturb the maps
    // being walked.
    for (auto row = m_cellDataMap->cbegin(); row != m_cellDataMap->cend(); ++row) {
        const HRowCellMap &cells = *row.value();
        for (auto it = cells.begin(); it != cells.end(); ++it)
            fn(HCell(it.key(), row.key()), it.value());
    }
}

template <typename Fn> void HDBSheet::forEachControllableCell(const HCellRanges &ranges, Fn fn)
{
    // Ranges are handled one after another, so a cell lying in two of them is visited twice. The
    // callback may create cells, because the walk goes by coordinates and not over the cell map.
    for (const HCellRange &range : ranges) {
        // Corners in any order, as the grid's own range setters take them.
        HCell b = range.beginCell();
        HCell e = range.endCell();
        // Puts the top-left corner in b and the bottom-right one in e; without it a range given
        // backwards would run no loop pass. Corners (3,5) and (1,2) become (1,2) and (3,5), which
        // gives columns 1 to 3 and rows 2 to 5, 12 cells before the canCellControl test.
        HCellGroups::adjustCellsLocation(b, e);
        for (int x = b.x(); x <= e.x(); ++x) {
            for (int y = b.y(); y <= e.y(); ++y) {
                if (canCellControl(x, y))
                    fn(HCell(x, y));
            }
        }
    }
}

// The read path for bindings: it creates nothing, and returns null both for a cell that is not
// stored and for a stored cell without a record. The cast relies on custom data in this sheet
// being an HDBCellData and nothing else. The pointer stays owned by the sheet and dies when the
// record is replaced or cleared.
const HDBCellData *HDBSheet::dbCellData(const HCell &cell) const
{
    const HCellData *p = getCellDataPConst(cell.x(), cell.y());
    return p ? static_cast<const HDBCellData *>(p->customCellData()) : nullptr;
}

HDBCellData *HDBSheet::getDBCellDataP(int x, int y, bool create)
{
    // With create set, this can add the grid cell and the lines below can add the record; without
    // it, the call is a pure lookup that may return null at either step.
    HCellData *p = getCellDataP(x, y, create);
    if (!p)
        return nullptr;
    auto *data = static_cast<HDBCellData *>(p->customCellData());
    if (!data && create) {
        data = new HDBCellData;
        // Keep this next to the allocation: clearAllDBCellData and setSingleDBCellData lower the
        // count once for each record they delete, so an uncounted record would unbalance it.
        addMallocCount();
        p->setCustomCellData(data);
    }
    return data;
}

HDBCellData *HDBSheet::getDBCellDataP(const HCell &cell, bool create)
{
    return getDBCellDataP(cell.x(), cell.y(), create);
}

// Replaces the whole record instead of assigning into it, so a pointer obtained earlier from
// dbCellData or getDBCellDataP for this cell is invalid afterwards. The cell is created when it is
// not stored yet.
void HDBSheet::setSingleDBCellData(const HCell &cell, const HDBCellData &data)
{
    HCellData *p = getCellDataP(cell.x(), cell.y(), true);
    if (!p)
        return;
    // The new record is filled before the old one goes: data may be it.
    auto *record = new HDBCellData;
    addMallocCount();
    *record = data;
    if (auto *old = static_cast<HDBCellData *>(p->customCellData())) {
        delete old;
        minusMallocCount();
    }
    p->setCustomCellData(record);
}

void HDBSheet::setDBCellData(const HCellRanges &ranges, const HDBCellData &data)
{
    forEachControllableCell(ranges, [&](const HCell &c) { setSingleDBCellData(c, data); });
}

HDBCellData HDBSheet::getDBCellData(const HCell &cell) const
{
    // Without a record the caller gets the values of a new one, so the result alone does not tell
    // an unbound cell from one bound with defaults. Being a copy, it can be changed without
    // touching the sheet.
    HDBCellData result;
    if (const HDBCellData *p = dbCellData(cell))
        result = *p;
    return result;
}

void HDBSheet::clearAllDBCellData()
{
    forEachRecord([](const HCell &, HCellData *p) {
        if (auto *data = static_cast<HDBCellData *>(p->customCellData())) {
            // Detached before it is deleted, so the cell is not left pointing at freed memory. The
            // cell itself stays, with its text and format; a later setter simply creates a new
            // record.
            p->setCustomCellData(nullptr);
            delete data;
            minusMallocCount();
        }
    });
}

// ---- Range setters ----

// The single-cell setter takes the cell's record, created when missing, and
// applies the record setter; the range setter walks the controllable cells.
#define HDBSHEET_SETTER(name, ValueType, apply)                                                    \
    void HDBSheet::setSingle##name(const HCell &cell, ValueType value)                             \
    {                                                                                              \
        HDBCellData *data = getDBCellDataP(cell, true);                                            \
        apply;                                                                                     \
    }                                                                                              \
    void HDBSheet::set##name(const HCellRanges &ranges, ValueType value)                           \
    {                                                                                              \
        forEachControllableCell(ranges, [&](const HCell &c) { setSingle##name(c, value); });       \
    }

// Each line below defines a pair, setSingleX and setX. The single form skips the canCellControl
// test and creates a record even if the value equals the default. SubReportSheetName also sets the
// cell type: a name gives DBCellType_SubReport, an empty name gives DBCellType_Data whatever the
// type was before. SubReportSheetNameList and PluginInfo leave the type to the record's own
// setters, which change it only when the value differs, so between these three the last effective
// change decides the type.
HDBSHEET_SETTER(DSName, const QString &, data->setDataSourceName(value))
HDBSHEET_SETTER(FieldName, const QString &, data->setFieldName(value))
HDBSHEET_SETTER(DataAttribution, HDBStyle::HDataAttribution, data->setDataAttribution(value))
HDBSHEET_SETTER(StatisticType, HDBStyle::HStatisticsType, data->setStatisticType(value))
HDBSHEET_SETTER(MinRecordCount, int, data->setMinRecordCount(value))
HDBSHEET_SETTER(DataAttrListToGroup, bool, data->setDataListToGroup(value))
HDBSHEET_SETTER(CustomLeftParentCell, const HCell &, data->setLeftParentCell(value))
HDBSHEET_SETTER(LeftParentCellType, HDBStyle::HDataParentType, data->setLeftParentType(value))
HDBSHEET_SETTER(ExpandOri, HDBStyle::HExpandOri, data->setExpandOri(value))
HDBSHEET_SETTER(OrderType, HDBStyle::HOrderType, data->setOrderType(value))
HDBSHEET_SETTER(FilterExpr, const QString &, data->setFilterExpr(value))
HDBSHEET_SETTER(FilterDependentParent, bool, data->setDependentParent(value))
HDBSHEET_SETTER(DataDictDsName, const QString &, data->setDataDictDsName(value))
HDBSHEET_SETTER(ActualFieldName, const QString &, data->setActualFieldName(value))
HDBSHEET_SETTER(ShowFieldName, const QString &, data->setShowFieldName(value))
HDBSHEET_SETTER(CustomTopParentCell, const HCell &, data->setTopParentCell(value))
HDBSHEET_SETTER(TopParentCellType, HDBStyle::HDataParentType, data->setTopParentType(value))
HDBSHEET_SETTER(PagingAfterRow, bool, data->setPagingAfterRow(value))
HDBSHEET_SETTER(PagingFieldRowCount, quint8, data->setPagingFieldRowCount(value))
HDBSHEET_SETTER(SubReportSheetName, const QString &,
                data->setDBCellType(
                    value.isEmpty() ? HDBStyle::DBCellType_Data : HDBStyle::DBCellType_SubReport);
                data->setSubReportSheetName(value))
HDBSHEET_SETTER(SubReportBeginCell, const HCell &, data->setSubReportBeginCell(value))
HDBSHEET_SETTER(SubReportEndCell, const HCell &, data->setSubReportEndCell(value))
HDBSHEET_SETTER(SubReportSheetNameList, const QStringList &, data->setSubReportSheetNameList(value))
HDBSHEET_SETTER(ImageField, bool, data->setImageField(value))
HDBSHEET_SETTER(DBImageSource, HDBStyle::HDBImageSource, data->setDBImageSource(value))
HDBSHEET_SETTER(ImagePathStr, const QString &, data->setImagePathStr(value))
HDBSHEET_SETTER(RepaintRegions, const QString &, data->setRepaintRegions(value))
HDBSHEET_SETTER(CompleteRowForLastPage, bool, data->setCompleteRowForLastPage(value))
HDBSHEET_SETTER(CompleteRowForEveryPage, bool, data->setCompleteRowForEveryPage(value))
HDBSHEET_SETTER(IntervalScrollH, int, data->setIntervalScrollH(value))
HDBSHEET_SETTER(IntervalScrollV, int, data->setIntervalScrollV(value))
HDBSHEET_SETTER(StepScrollV, int, data->setStepScrollV(value))
HDBSHEET_SETTER(ControlInfo, const QString &, data->setControlInfo(value))
HDBSHEET_SETTER(PluginInfo, const QString &, data->setPluginInfo(value))
HDBSHEET_SETTER(PluginType, const QString &, data->setPluginType(value))

#undef HDBSHEET_SETTER

void HDBSheet::setSingleFieldDataType(const HCell &cell, QVariant::Type type)
{
    // The data type lives in the grid cell, not in the binding record, so this creates the cell if
    // needed but no HDBCellData. getFieldDataType reads it back from the same place.
    if (HCellData *p = getCellDataP(cell.x(), cell.y(), true))
        p->setDataType(type);
}

void HDBSheet::setFieldDataType(const HCellRanges &ranges, QVariant::Type type)
{
    forEachControllableCell(ranges, [&](const HCell &c) { setSingleFieldDataType(c, type); });
}

void HDBSheet::setSingleFieldPaging(const HCell &cell, bool paging, bool afterRow)
{
    HDBCellData *data = getDBCellDataP(cell, true);
    data->setFieldPaging(paging);
    // Switching paging off leaves the stored position alone, so afterRow is ignored when paging is
    // false and the earlier choice is still there when the flag comes back on.
    if (paging)
        data->setPagingAfterRow(afterRow);
}

void HDBSheet::setFieldPaging(const HCellRanges &ranges, bool paging, bool afterRow)
{
    forEachControllableCell(
        ranges, [&](const HCell &c) { setSingleFieldPaging(c, paging, afterRow); });
}

void HDBSheet::setSingleExpandByMutliColumn(
    const HCell &cell, bool multi, int count, bool columnFirst)
{
    HDBCellData *data = getDBCellDataP(cell, true);
    // The three values are stored as given, also when multi is false; isExpandByMutliColumn then
    // returns false but still hands out the count and direction.
    data->setMutliColumn(multi);
    data->setMutliColCount(count);
    data->setColumnFirst(columnFirst);
}

void HDBSheet::setExpandByMutliColumn(
    const HCellRanges &ranges, bool multi, int count, bool columnFirst)
{
    forEachControllableCell(ranges,
        [&](const HCell &c) { setSingleExpandByMutliColumn(c, multi, count, columnFirst); });
}

void HDBSheet::setSingleRetractSubCell(const HCell &cell, bool retract, bool showLast, bool atInit)
{
    HDBCellData *data = getDBCellDataP(cell, true);
    // Unlike setSingleFieldPaging, this writes the dependent flags even when retract is false, so
    // a caller that switches retraction off must still pass the values it wants kept.
    data->setRetractSubCell(retract);
    data->setShowLastSubCell(showLast);
    data->setRetractAtInit(atInit);
}

void HDBSheet::setRetractSubCell(
    const HCellRanges &ranges, bool retract, bool showLast, bool atInit)
{
    forEachControllableCell(
        ranges, [&](const HCell &c) { setSingleRetractSubCell(c, retract, showLast, atInit); });
}

// ---- Getters ----

// Reads one value of the cell's record, or the fallback without a record.
#define HDBSHEET_GETTER(ReturnType, name, expr, fallback)                                          \
    ReturnType HDBSheet::name(const HCell &cell) const                                             \
    {                                                                                              \
        const HDBCellData *data = dbCellData(cell);                                                \
        return data ? ReturnType(data->expr) : ReturnType(fallback);                               \
    }

// The fallback for a cell without a record is not the default of a new record in each case.
// isPagingAfterRow, isRetractAtInit and getFilterDependentParent give false here, while a new
// record holds true; subReportEndCell gives (1,1), while a new record holds an empty cell.
// Creating a record can therefore change what these getters return even if the setter called
// touched another field.
HDBSHEET_GETTER(QString, getDSName, dataSourceName(), QString())
HDBSHEET_GETTER(QString, getFieldName, fieldName(), QString())
HDBSHEET_GETTER(QString, getFilterExpr, filterExpr(), QString())
HDBSHEET_GETTER(QString, getDataDictDsName, dataDictDsName(), QString())
HDBSHEET_GETTER(QString, getActualFieldName, actualFieldName(), QString())
HDBSHEET_GETTER(QString, getShowFieldName, showFieldName(), QString())
HDBSHEET_GETTER(QString, subReportSheetName, subReportSheetName(), QString())
HDBSHEET_GETTER(QString, imagePathStr, imagePathStr(), QString())
HDBSHEET_GETTER(QString, repaintRegions, repaintRegions(), QString())
HDBSHEET_GETTER(QString, controlInfo, controlInfo(), QString())
HDBSHEET_GETTER(QString, pluginInfo, pluginInfo(), QString())
HDBSHEET_GETTER(QString, pluginType, pluginType(), QString())
HDBSHEET_GETTER(HDBStyle::HDataAttribution, getDataAttribution, dataAttribution(), 0)
HDBSHEET_GETTER(HDBStyle::HStatisticsType, getStatisticType, statisticType(), 0)
HDBSHEET_GETTER(HDBStyle::HExpandOri, getExpandOri, expandOri(), 0)
HDBSHEET_GETTER(HDBStyle::HDBImageSource, dbImageSource, dbImageSource(), 0)
HDBSHEET_GETTER(int, getMinRecordCount, minRecordCount(), 0)
HDBSHEET_GETTER(HDBStyle::HOrderType, getOrderType, orderType(), 0)
HDBSHEET_GETTER(quint8, pagingFieldRowCount, pagingFieldRowCount(), 0)
HDBSHEET_GETTER(int, intervalScrollH, intervalScrollH(), 0)
HDBSHEET_GETTER(int, intervalScrollV, intervalScrollV(), 0)
HDBSHEET_GETTER(int, stepScrollV, stepScrollV(), 0)
HDBSHEET_GETTER(HDBStyle::HDataParentType, getLeftParentCellType, leftParentType(), 1)
HDBSHEET_GETTER(HDBStyle::HDataParentType, getTopParentCellType, topParentType(), 1)
HDBSHEET_GETTER(HCell, getCustomLeftParentCell, leftParentCell(), HCell())
HDBSHEET_GETTER(HCell, getCustomTopParentCell, topParentCell(), HCell())
HDBSHEET_GETTER(HCell, subReportBeginCell, subReportBeginCell(), HCell(1, 1))
HDBSHEET_GETTER(HCell, subReportEndCell, subReportEndCell(), HCell(1, 1))
HDBSHEET_GETTER(QStringList, subReportSheetNameList, subReportSheetNameList(), QStringList())
HDBSHEET_GETTER(bool, getDataAttrListToGroup, isDataListToGroup(), false)
HDBSHEET_GETTER(bool, getFilterDependentParent, isDependentParent(), false)
HDBSHEET_GETTER(bool, isFieldPaging, isFieldPaging(), false)
HDBSHEET_GETTER(bool, isPagingAfterRow, isPagingAfterRow(), false)
HDBSHEET_GETTER(bool, isImageField, isImageField(), false)
HDBSHEET_GETTER(bool, isRetractSubCell, isRetractSubCell(), false)
HDBSHEET_GETTER(bool, isShowLastSubCell, isShowLastSubCell(), false)
HDBSHEET_GETTER(bool, isRetractAtInit, isRetractAtInit(), false)
HDBSHEET_GETTER(bool, isCompleteRowForLastPage, isCompleteRowForLastPage(), false)
HDBSHEET_GETTER(bool, isCompleteRowForEveryPage, isCompleteRowForEveryPage(), false)
HDBSHEET_GETTER(HDBStyle::HDBCellType, dbCellType, dbCellType(), 0)

#undef HDBSHEET_GETTER

QVariant::Type HDBSheet::getFieldDataType(const HCell &cell) const
{
    const HCellData *p = getCellDataPConst(cell.x(), cell.y());
    // A cell that is not stored counts as text.
    return p ? p->getDataType() : QVariant::String;
}

bool HDBSheet::isExpandByMutliColumn(const HCell &cell, int &count, bool &columnFirst) const
{
    const HDBCellData *data = dbCellData(cell);
    // Without a record count is set to 0 but columnFirst keeps whatever the caller put there, so
    // it should be initialised before the call. With a record both are filled in, whatever the
    // return value.
    if (!data) {
        count = 0;
        return false;
    }
    count = data->mutliColCount();
    columnFirst = data->isColumnFirst();
    return data->isMutliColumn();
}

bool HDBSheet::isFieldCell(const HCell &cell) const
{
    return isFieldCell(dbCellData(cell));
}

bool HDBSheet::isFieldCell(const HDBCellData *data)
{
    // Accepts null, which lets the cell overload pass on the result of dbCellData unchecked.
    return data && data->isFieldCell();
}

bool HDBSheet::isChartCell(const HCell &cell) const
{
    return isChartCell(dbCellData(cell));
}

bool HDBSheet::isChartCell(const HDBCellData *data)
{
    // Goes by the stored type, whereas getPluginCells goes by the plug-in text. The two can
    // differ, since setDBCellType and setSubReportSheetName change the type without touching that
    // text.
    return data && data->dbCellType() == HDBStyle::DBCellType_Chart;
}

// ---- Parents ----

HCell HDBSheet::findDefaultLeftParent(const HCell &cell) const
{
    // A step of (1, 0) walks left along the cell's own row.
    return findFieldCellBefore(cell, 1, 0);
}

HCell HDBSheet::findDefaultTopParent(const HCell &cell) const
{
    // A step of (0, 1) walks up the cell's own column.
    return findFieldCellBefore(cell, 0, 1);
}

// Walks from the cell towards column or row 1 by (dx, dy) and returns the
// first field cell met; a merged cell counts as its group's top-left cell.
HCell HDBSheet::findFieldCellBefore(const HCell &cell, int dx, int dy) const
{
    // Only a bound cell has a default parent; a plain text cell gets the empty cell, however many
    // field cells precede it.
    if (!isFieldCell(cell))
        return HCell();
    for (HCell at(cell.x() - dx, cell.y() - dy); at.x() >= 1 && at.y() >= 1;
         at = HCell(at.x() - dx, at.y() - dy)) {
        HCell visited = at;
        HCell begin;
        // The binding of a merged cell sits on its top-left cell. With a group from (2,1) to
        // (3,3), reaching (3,3) tests (2,1), so the parent returned may lie on another row. The
        // walk itself goes on from the unmerged position, which keeps it on its line.
        if (isCellGroup(visited, &begin))
            visited = begin;
        if (isFieldCell(visited))
            return visited;
    }
    return HCell();
}

HCell HDBSheet::getLogicLeftParentCell(const HCell &cell) const
{
    const HDBCellData *data = dbCellData(cell);
    if (!data)
        return HCell();
    // A custom parent is returned as stored, without checking that it is bound, and also for a
    // child that is not a field cell. Column 0 means none was set; a Custom type with no cell then
    // falls through both tests and yields no parent, not the default one.
    if (data->leftParentCell().x() != 0
        && data->leftParentType() == HDBStyle::DataParentType_Custom)
        return data->leftParentCell();
    // The default parent is searched for on each call and not stored, so it follows changes to the
    // neighbouring cells by itself. A type other than Custom or Default means no parent.
    if (data->isFieldCell() && data->leftParentType() == HDBStyle::DataParentType_Default)
        return findDefaultLeftParent(cell);
    return HCell();
}

HCell HDBSheet::getLogicTopParentCell(const HCell &cell) const
{
    const HDBCellData *data = dbCellData(cell);
    if (!data)
        return HCell();
    // Same order of cases as for the left parent, but the unset test looks at the row instead of
    // the column.
    if (data->topParentCell().y() != 0 && data->topParentType() == HDBStyle::DataParentType_Custom)
        return data->topParentCell();
    if (data->isFieldCell() && data->topParentType() == HDBStyle::DataParentType_Default)
        return findDefaultTopParent(cell);
    return HCell();
}

HCell HDBSheet::getVaildLeftParentCell(const HCell &cell) const
{
    const HCell parent = getLogicLeftParentCell(cell);
    // Narrows the logical parent to one that is bound to a field. This matters for custom parents,
    // which may name any cell; default ones were found by the same test.
    return isFieldCell(parent) ? parent : HCell();
}

HCell HDBSheet::getVaildTopParentCell(const HCell &cell) const
{
    const HCell parent = getLogicTopParentCell(cell);
    return isFieldCell(parent) ? parent : HCell();
}

// Judges a candidate parent by its expansion direction alone: a left parent has to expand
// vertically, a top parent horizontally. The parent searches above do not apply this test, so a
// caller that needs it must ask separately.
bool HDBSheet::isVaildLeftParentCell(const HCell &parent) const
{
    const HDBCellData *data = dbCellData(parent);
    return data && data->expandOri() == HDBStyle::ExpandOri_Vertical;
}

bool HDBSheet::isVaildTopParentCell(const HCell &parent) const
{
    const HDBCellData *data = dbCellData(parent);
    return data && data->expandOri() == HDBStyle::ExpandOri_Horizontal;
}

// ---- Picking a parent cell ----

void HDBSheet::setParentCellFrame(HDBOperateState state)
{
    // While a frame exists a second request is dropped and the state stays as it was: asking for a
    // top parent during a left-parent pick keeps DBOperateState_LeftParent. Call
    // cancelParentCellFrame first to switch.
    if (m_parentCellFrame)
        return;
    // The frame marks the cells selected when picking starts, that is, the children whose parent
    // is being chosen.
    m_parentCellFrame = new HFormatBrushFrame(this, m_selFrame->beginCell(), m_selFrame->endCell());
    addMallocCount();
    m_dbOperateState = state;
    if (m_tabulex)
        emit m_tabulex->dbPrivateSignal().sig_DBSheetUpdate(true, g_updateInterval);
}

void HDBSheet::setLeftParentCellFrame()
{
    setParentCellFrame(DBOperateState_LeftParent);
}

void HDBSheet::setTopParentCellFrame()
{
    setParentCellFrame(DBOperateState_TopParent);
}

void HDBSheet::cancelParentCellFrame()
{
    // The state is reset and the stop signal sent even if there is no frame, so calling this twice
    // does no harm to the counter or the pointer. Clearing the state also gives getPreOperateState
    // its normal result back.
    m_dbOperateState = DBOperateState_None;
    if (m_parentCellFrame) {
        delete m_parentCellFrame;
        m_parentCellFrame = nullptr;
        minusMallocCount();
    }
    if (m_tabulex)
        emit m_tabulex->dbPrivateSignal().sig_DBSheetUpdate(false, 0);
}

// ---- Regions and collections ----

bool HDBSheet::setDesignTableRegion(const HCell &begin, const HCell &end)
{
    return m_designTableRegions.setTableRegion(begin, end);
}

void HDBSheet::removeDesignTableRegion(const HCell &begin, const HCell &end)
{
    m_designTableRegions.removeTableRegion(begin, end);
}

// Goes by the sheet name list. A cell given just the single name through setSubReportSheetName has
// the sub-report type but is not listed here.
QList<HCell> HDBSheet::getAllSubReportCell() const
{
    QList<HCell> cells;
    forEachRecord([&](const HCell &cell, HCellData *p) {
        const auto *data = static_cast<const HDBCellData *>(p->customCellData());
        if (data && !data->subReportSheetNameList().isEmpty())
            cells.append(cell);
    });
    return cells;
}

QList<HCell> HDBSheet::getPluginCells() const
{
    QList<HCell> cells;
    forEachRecord([&](const HCell &cell, HCellData *p) {
        const auto *data = static_cast<const HDBCellData *>(p->customCellData());
        if (data && !data->pluginInfo().isEmpty())
            cells.append(cell);
    });
    return cells;
}

bool HDBSheet::hasDBCellInFixedRow(QList<HCell> &cells) const
{
    cells.clear();
    const int fixedRows = getFixRowCount();
    forEachRecord([&](const HCell &cell, HCellData *) {
        // Takes stored cells whether or not they have a record. The comparison is strict: a count
        // of 3 covers rows 0, 1 and 2.
        if (cell.y() < fixedRows)
            cells.append(cell);
    });
    return !cells.isEmpty();
}

// ---- Overrides ----

void HDBSheet::moveCustomParents(bool columns, int at, int delta)
{
    // A parent moved onto the header or beyond names no cell: (0,0) is what
    // "no custom parent" looks like, and the header line is never a parent.
    // A parent on a removed line is gone with it: shifted like the lines
    // after it, it would name the neighbouring cell, and the child would
    // expand under a cell its author never chose.
    auto move = [&](HCell cell, bool *removed) {
        const int line = columns ? cell.x() : cell.y();
        if (line < at || line < 1)
            return cell;
        if (delta < 0 && line < at - delta) {
            *removed = true;
            return HCell();
        }
        const int moved = line + delta;
        if (moved < 1)
            return HCell();
        if (columns)
            cell.setX(moved);
        else
            cell.setY(moved);
        return cell;
    };
    // Runs after the base class has done its edit, so the warning names the child by its place in
    // the map now and the parent by its number from before the edit.
    forEachRecord([&](const HCell &child, HCellData *p) {
        auto *data = static_cast<HDBCellData *>(p->customCellData());
        if (!data)
            return;
        const auto warnRemoved = [&](const char *side, const HCell &parent) {
            qCWarning(lcTemplate).noquote()
                << QStringLiteral("sheet \"%1\", cell %2: its %3 parent %4 was deleted; it has "
                                  "no %3 parent now")
                       .arg(sheetName(), HSheet::HCellToCellIndex(child), QLatin1String(side),
                            HSheet::HCellToCellIndex(parent));
        };
        bool removed = false;
        // Both parents are checked for either kind of edit, since a column edit can also move the
        // column of a top parent. A cell stored under another parent type is left as it is.
        if (data->leftParentType() == HDBStyle::DataParentType_Custom) {
            const HCell parent = data->leftParentCell();
            data->setLeftParentCell(move(parent, &removed));
            if (removed)
                warnRemoved("left", parent);
        }
        // Reset so that a deleted left parent is not reported a second time as a deleted top
        // parent.
        removed = false;
        if (data->topParentType() == HDBStyle::DataParentType_Custom) {
            const HCell parent = data->topParentCell();
            data->setTopParentCell(move(parent, &removed));
            if (removed)
                warnRemoved("top", parent);
        }
    });
}

void HDBSheet::moveCondPropertys(bool columns, int at, int delta)
{
    if (m_condPropertysMap.isEmpty())
        return;
    // Rebuilt rather than re-keyed in place: shifted keys would collide with
    // keys not visited yet. Entries are moved, not cloned; the entries of
    // removed lines stay behind and go with the old map.
    QMap<HCell, HCondPropertys> moved;
    for (auto it = m_condPropertysMap.begin(); it != m_condPropertysMap.end(); ++it) {
        HCell cell = it.key();
        const int line = columns ? cell.x() : cell.y();
        if (line >= at) {
            if (delta < 0 && line < at - delta)
                continue;
            if (columns)
                cell.setX(line + delta);
            else
                cell.setY(line + delta);
        }
        moved[cell] = std::move(it.value());
    }
    m_condPropertysMap.swap(moved);
}

void HDBSheet::insertColumn(int at, int count)
{
    // Read before the base call, which changes the count. The bounds below need the old one: with
    // a count of 10, an insertion at 15 is treated as one at 10, and one at 0 as one at 1. The
    // inner qMax keeps the upper bound from falling below 1.
    const int lineCount = getColumnCount();
    HSheet::insertColumn(at, count);
    if (count > 0) {
        moveCustomParents(true, qBound(1, at, qMax(lineCount, 1)), count);
        moveCondPropertys(true, qBound(1, at, qMax(lineCount, 1)), count);
    }
}

void HDBSheet::insertRow(int at, int count)
{
    const int lineCount = getRowCount();
    HSheet::insertRow(at, count);
    if (count > 0) {
        moveCustomParents(false, qBound(1, at, qMax(lineCount, 1)), count);
        moveCondPropertys(false, qBound(1, at, qMax(lineCount, 1)), count);
    }
}

void HDBSheet::removeColumn(int at, int count)
{
    int index = at;
    int removed = count;
    // Works on copies, because the base class gets the caller's own values, and runs before the
    // removal, because it needs the old last line. The shifts below must use the clamped position
    // and count; raw values could shift parents by more lines than were removed.
    const bool removes = HSheet::clampLineRemoval(getColumnCount() - 1, index, removed);
    HSheet::removeColumn(at, count);
    if (removes) {
        moveCustomParents(true, index, -removed);
        moveCondPropertys(true, index, -removed);
    }
}

void HDBSheet::removeRow(int at, int count)
{
    int index = at;
    int removed = count;
    // Same order as in removeColumn: clamp against the old row count, remove, then shift by the
    // clamped amount.
    const bool removes = HSheet::clampLineRemoval(getRowCount() - 1, index, removed);
    HSheet::removeRow(at, count);
    if (removes) {
        moveCustomParents(false, index, -removed);
        moveCondPropertys(false, index, -removed);
    }
}

void HDBSheet::setCellText(
    const HCellRanges &ranges, const QString &text, const QString &text2, HCellData *p)
{
    HSheet::setCellText(ranges, text, text2, p);
    // The expression flag is set from the new text each time, so replacing "=A1" by "A1" clears
    // it. The equals sign must be the very first character; a leading space makes the text plain.
    setSelCellExpression(ranges, text.startsWith(QLatin1Char('=')));
}

int HDBSheet::getPreOperateState(int x, int y, HCell *cell, int *column, int *row) const
{
    // The base class is called even while a parent is being picked, because it is what receives
    // the cell, column and row pointers; just its state is replaced by 0 then.
    const int state = HSheet::getPreOperateState(x, y, cell, column, row);
    return m_dbOperateState != DBOperateState_None ? 0 : state;
}

bool HDBSheet::checkExpressionVaild(const QString &text) const
{
    // Checks the pairing of one bracket kind at a time and does not parse the expression, so true
    // says nothing about names or operators.
    return isMatchBrackets(text, 0, QLatin1Char('('), QLatin1Char(')'))
        && isMatchBrackets(text, 0, QLatin1Char('{'), QLatin1Char('}'))
        && isMatchBrackets(text, 0, QLatin1Char('['), QLatin1Char(']'));
}

void HDBSheet::adjustSingleCellAllExpr(HCellData *p, int c0, int r0, int dx, int dy)
{
    HSheet::adjustSingleCellAllExpr(p, c0, r0, dx, dy);
    auto *data = p ? static_cast<HDBCellData *>(p->customCellData()) : nullptr;
    // Called for every stored cell of a structural edit: build the name set
    // only for a binding that has something to shift.
    if (!data || (data->filterExpr().isEmpty() && data->repaintRegions().isEmpty()))
        return;
    QSet<QString> names;
    // Without a report object the set stays empty and the texts are still adjusted. Custom parents
    // are not handled here; the line edits shift them in moveCustomParents.
    if (m_tabulex) {
        const HReportParams *params = m_tabulex->getReportParams();
        for (int i = 0; i < params->count(); ++i)
            names.insert(params->at(i)->name());
    }
    QString filter = data->filterExpr();
    adjustExprStr(filter, c0, r0, dx, dy, &names);
    data->setFilterExpr(filter);
    QString regions = data->repaintRegions();
    adjustExprStr(regions, c0, r0, dx, dy, &names);
    data->setRepaintRegions(regions);
}

bool HDBSheet::isAllowEditCell(const HCell &cell)
{
    if (!HSheet::isAllowEditCell(cell))
        return false;
    const HDBCellData *data = dbCellData(cell);
    // A cell with a record of another type, such as a sub-report or chart, cannot be edited as
    // text; an unbound cell follows the base class's answer.
    return !data || data->dbCellType() == HDBStyle::DBCellType_Data;
}

bool HDBSheet::isShowSelFrameRect() const
{
    if (!m_parentCellFrame)
        return HSheet::isShowSelFrameRect();
    // The picking frame starts on the selected cells, so the selection frame is hidden until the
    // selection differs from it, which keeps the two from being drawn over each other.
    return !(m_selFrame->beginCell() == m_parentCellFrame->beginCell()
        && m_selFrame->endCell() == m_parentCellFrame->endCell());
}

void HDBSheet::setRowHeight_i(int row, int height)
{
    HSheet::setRowHeight_i(row, height);
}

void HDBSheet::paint(QPainter &painter)
{
    HSheet::paint(painter);
}

void HDBSheet::setColumnsWidth_i(int column, int width)
{
    // Forwards to the base method with the singular name. The qualified call goes straight to
    // HSheet and bypasses virtual dispatch.
    HSheet::setColumnWidth_i(column, width);
}
