// Design-time binding editing of the report object: the selection setters
// and getters over the current design sheet's binding records, parent
// picking with the mouse, binding by dragging data-source fields, and the
// widget's background.
#include "tabulex/report/HTabulex.h"

#include <QDataStream>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include "spreadsheet/files/HOperationStep.h"
#include "spreadsheet/files/HSheetLoader.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "tabulex/template/HDBSheet.h"

namespace {

// The drag source has to offer its data under exactly this text. The drag handlers ask for it
// through dsMimeType(), which is also the way for other code to get it.
constexpr char DsMimeType[] = "HTabulex/ds";
// The sheet's colour option when no background colour is set.
constexpr quint32 NoColor = 0xFFFFFFFF;

// The selection's begin cell: the begin cell of the current range.
HCell selBegin(const HDBSheet &sheet)
{
    return sheet.getSelBeginCell();
}

} // namespace

QString HTabulex::dsMimeType()
{
    return QString::fromLatin1(DsMimeType);
}

bool HTabulex::isChanged() const
{
    return false;
}

// ---- Selection setters ----

// The snapshots name the bounding range twice: the grid stores the cells
// from the third to the fourth cell, binding records included, so one undo
// puts back every range of a multi-range selection.
template <typename Fn> bool HTabulex::onSelectedCells(Fn apply)
{
    // Without a current design sheet nothing is applied and no undo step is recorded. The false
    // result lets a caller skip the repaint or signal that would follow a change.
    HDBSheet *sheet = getCurrDBSheet();
    if (!sheet)
        return false;
    const HCellRange bounds = sheet->selFrame()->getMaxSelCellRange();
    const HCell b = bounds.beginCell();
    const HCell e = bounds.endCell();
    // This snapshot has to come before apply() and its counterpart after it, both over the same
    // four cells. With B2:B3 and D5 selected the bounds are B2:D5, so the steps also hold cells
    // that the setter leaves alone.
    sheet->addStep(HOperationStep::StepBefore, OperateRemoveData, b, e, b, e);
    // Each value takes the range list afresh: a setter may change the sheet
    // between two values.
    apply(*sheet, [sheet] { return sheet->selFrame()->getAllSelCellRanges(); });
    sheet->addStep(HOperationStep::StepAfter, OperateRemoveData, b, e, b, e);
    return true;
}

// Name is the method of the report object and SheetSetter the one of the sheet; the two often
// differ, as with setSelCellDSName and setDSName. The lambda takes `auto ranges` because the
// argument is itself a closure, and calling ranges() fetches the current range list. The result of
// onSelectedCells() is dropped, so without a sheet these setters do nothing.
#define HTABULEX_SEL_SETTER(Name, Type, SheetSetter)                                          \
    void HTabulex::Name(Type value)                                                            \
    {                                                                                          \
        onSelectedCells([&](HDBSheet &sheet, auto ranges) { sheet.SheetSetter(ranges(), value); }); \
    }

// Each of these calls records its own pair of undo steps. Values that belong together are
// therefore set by the hand-written methods further down, which make several sheet calls inside
// one onSelectedCells().
HTABULEX_SEL_SETTER(setDBCellData, const HDBCellData &, setDBCellData)
HTABULEX_SEL_SETTER(setSelCellPagingAtferRow, bool, setPagingAfterRow)
HTABULEX_SEL_SETTER(setSelCellPagingFieldRowCount, uchar, setPagingFieldRowCount)
HTABULEX_SEL_SETTER(setSelCellDSName, const QString &, setDSName)
HTABULEX_SEL_SETTER(setSelCellFieldName, const QString &, setFieldName)
HTABULEX_SEL_SETTER(setSelCellFieldDataType, QVariant::Type, setFieldDataType)
HTABULEX_SEL_SETTER(setSelCellDataAttribution, HDBStyle::HDataAttribution, setDataAttribution)
HTABULEX_SEL_SETTER(setSelCellMinRecordCount, int, setMinRecordCount)
HTABULEX_SEL_SETTER(setLeftParentCellType, HDBStyle::HDataParentType, setLeftParentCellType)
HTABULEX_SEL_SETTER(setTopParentCellType, HDBStyle::HDataParentType, setTopParentCellType)
HTABULEX_SEL_SETTER(setExpandOri, HDBStyle::HExpandOri, setExpandOri)
HTABULEX_SEL_SETTER(setOrderType, HDBStyle::HOrderType, setOrderType)
HTABULEX_SEL_SETTER(setFilterExpr, const QString &, setFilterExpr)
HTABULEX_SEL_SETTER(setDataDictDsName, const QString &, setDataDictDsName)
HTABULEX_SEL_SETTER(setActualFieldName, const QString &, setActualFieldName)
HTABULEX_SEL_SETTER(setShowFieldName, const QString &, setShowFieldName)
HTABULEX_SEL_SETTER(setImageField, bool, setImageField)
HTABULEX_SEL_SETTER(setDBImageSource, HDBStyle::HDBImageSource, setDBImageSource)
HTABULEX_SEL_SETTER(setImagePathStr, const QString &, setImagePathStr)
HTABULEX_SEL_SETTER(setRepaintRegions, const QString &, setRepaintRegions)
HTABULEX_SEL_SETTER(setSelCellCompleteRowForLastPage, bool, setCompleteRowForLastPage)
HTABULEX_SEL_SETTER(setSelCellCompleteRowForEveryPage, bool, setCompleteRowForEveryPage)
HTABULEX_SEL_SETTER(setSelCellIntervalScrollH, int, setIntervalScrollH)
HTABULEX_SEL_SETTER(setSelCellIntervalScrollV, int, setIntervalScrollV)
HTABULEX_SEL_SETTER(setSelCellStepScrollV, int, setStepScrollV)
HTABULEX_SEL_SETTER(setSelCellControlInfo, const QString &, setControlInfo)
HTABULEX_SEL_SETTER(setSelCellPluginInfo, const QString &, setPluginInfo)
HTABULEX_SEL_SETTER(setSelCellPluginType, const QString &, setPluginType)

#undef HTABULEX_SEL_SETTER

void HTabulex::setSelCellFieldPaging(bool isFieldPaging, bool isPagingAfterRow)
{
    // Both flags travel in one sheet call and under one pair of steps, so an undo can't bring back
    // one without the other.
    onSelectedCells([&](HDBSheet &sheet, auto ranges) {
        sheet.setFieldPaging(ranges(), isFieldPaging, isPagingAfterRow);
    });
}

void HTabulex::setSelCellExpandByMutliColumn(bool isMutliColumn, int colCount,
                                             bool isColumnFirst)
{
    onSelectedCells([&](HDBSheet &sheet, auto ranges) {
        sheet.setExpandByMutliColumn(ranges(), isMutliColumn, colCount, isColumnFirst);
    });
}

void HTabulex::setSelCellDataAttrListToGroup(bool b)
{
    // Unlike the setters made by the macro this one asks for a repaint, and only if there was a
    // sheet to change.
    if (onSelectedCells(
            [&](HDBSheet &sheet, auto ranges) { sheet.setDataAttrListToGroup(ranges(), b); }))
        update();
}

void HTabulex::cancelParentCell()
{
    // Both directions are reset between one pair of snapshots, so a single undo restores the left
    // and the top parent together. Only the parent types are written here; the custom parent cells
    // are not passed to any setter.
    onSelectedCells([](HDBSheet &sheet, auto ranges) {
        sheet.setLeftParentCellType(ranges(), HDBStyle::DataParentType_None);
        sheet.setTopParentCellType(ranges(), HDBStyle::DataParentType_None);
    });
}

void HTabulex::setLeftParentCell(const HCell &parentCell)
{
    // A custom parent consists of two values, the type and the cell. Setting both inside one
    // onSelectedCells() keeps them together on undo, and the ranges are fetched again for the
    // second call.
    const bool done = onSelectedCells([&](HDBSheet &sheet, auto ranges) {
        sheet.setLeftParentCellType(ranges(), HDBStyle::DataParentType_Custom);
        sheet.setCustomLeftParentCell(ranges(), parentCell);
    });
    // Sent once for the whole selection, naming the begin cell of its bounding range rather than
    // each changed cell. It comes after the closing snapshot, so a slot that reacts directly finds
    // the edit already recorded.
    if (done)
        emit leftParentChanged(getCurrDBSheet()->selFrame()->getMaxSelCellRange().beginCell(),
                               parentCell);
}

void HTabulex::setTopParentCell(const HCell &parentCell)
{
    // Works like setLeftParentCell() for the other direction; a change to the order of steps or to
    // the signal's arguments in one of them belongs in both.
    const bool done = onSelectedCells([&](HDBSheet &sheet, auto ranges) {
        sheet.setTopParentCellType(ranges(), HDBStyle::DataParentType_Custom);
        sheet.setCustomTopParentCell(ranges(), parentCell);
    });
    if (done)
        emit topParentChanged(getCurrDBSheet()->selFrame()->getMaxSelCellRange().beginCell(),
                              parentCell);
}

void HTabulex::setDataDict(const QString &dataDictDsName, const QString &actualFieldName,
                           const QString &showFieldName)
{
    // The three names describe one dictionary binding, so they share one pair of steps. Calling
    // the three single setters instead would leave three edits to undo.
    onSelectedCells([&](HDBSheet &sheet, auto ranges) {
        sheet.setDataDictDsName(ranges(), dataDictDsName);
        sheet.setActualFieldName(ranges(), actualFieldName);
        sheet.setShowFieldName(ranges(), showFieldName);
    });
}

// Returns 3005 without a current design sheet, 3006 if the sheet names itself, and 0 once the
// binding is applied. Both refusals come before onSelectedCells(), so a refused call changes
// nothing and leaves no undo step behind.
int HTabulex::setSubReportSheetName(const QString &sheetName, const HCell &beginCell,
                                    const HCell &endCell)
{
    HDBSheet *current = getCurrDBSheet();
    if (!current)
        return 3005;
    // A sheet shown inside itself would expand without end.
    if (sheetName == current->sheetName())
        return 3006;
    onSelectedCells([&](HDBSheet &sheet, auto ranges) {
        sheet.setSubReportSheetName(ranges(), sheetName);
        sheet.setSubReportBeginCell(ranges(), beginCell);
        sheet.setSubReportEndCell(ranges(), endCell);
    });
    return 0;
}

int HTabulex::setSubReportSheetNameList(const QStringList &sheetNames)
{
    HDBSheet *current = getCurrDBSheet();
    if (!current)
        return 3005;
    // One matching entry refuses the whole list: on the sheet "Detail" the list "Head", "Detail"
    // returns 3006 and "Head" is not bound either. The comparison is exact and case-sensitive, and
    // an empty list passes.
    if (sheetNames.contains(current->sheetName()))
        return 3006;
    onSelectedCells([&](HDBSheet &sheet, auto ranges) {
        sheet.setSubReportSheetNameList(ranges(), sheetNames);
    });
    return 0;
}

void HTabulex::setRetractSubCell(bool isRetractSubCell, bool isShowLastSubCell,
                                 bool isRetractAtInit)
{
    onSelectedCells([&](HDBSheet &sheet, auto ranges) {
        sheet.setRetractSubCell(ranges(), isRetractSubCell, isShowLastSubCell, isRetractAtInit);
    });
}

// Binds one given cell whatever the selection is. Each call records its own pair of steps, so a
// caller that binds several cells in a loop, as dropEvent() does, makes one undoable edit per
// cell.
void HTabulex::setDBCellData(const HCell &cell, const HDBCellData &dBCellData)
{
    HDBSheet *sheet = getCurrDBSheet();
    if (!sheet)
        return;
    // The steps span the changed cell, not the selection: after a drop the
    // selection may lie elsewhere, and an undo must unbind this very cell.
    sheet->addStep(HOperationStep::StepBefore, OperateRemoveData, cell, cell, cell, cell);
    sheet->setSingleDBCellData(cell, dBCellData);
    sheet->addStep(HOperationStep::StepAfter, OperateRemoveData, cell, cell, cell, cell);
}

// ---- Selection getters ----

// Reads `get` of the current design sheet at the selection's begin cell, or
// answers `none` without one.
#define HTABULEX_SEL_GETTER(Type, Name, SheetGetter, none)                                     \
    Type HTabulex::Name() const                                                               \
    {                                                                                          \
        const HDBSheet *sheet = getCurrDBSheet();                                              \
        return sheet ? Type(sheet->SheetGetter(selBegin(*sheet))) : Type(none);                \
    }

// These getters read one cell only, the begin cell of the current range, while the setters write
// to every selected range. In a mixed selection the answer therefore speaks for that cell alone.
// Without a sheet the enum getters return the value 0 converted to their type, which a caller
// can't tell from a record that really holds it.
HTABULEX_SEL_GETTER(HDBCellData, getDBCellData, getDBCellData, HDBCellData())
HTABULEX_SEL_GETTER(bool, isFieldPaging, isFieldPaging, false)
HTABULEX_SEL_GETTER(uchar, pagingFieldRowCount, pagingFieldRowCount, 0)
HTABULEX_SEL_GETTER(QString, getDSName, getDSName, QString())
HTABULEX_SEL_GETTER(QString, getFieldName, getFieldName, QString())
HTABULEX_SEL_GETTER(QString, getFilterExpr, getFilterExpr, QString())
HTABULEX_SEL_GETTER(QString, getDataDictDsName, getDataDictDsName, QString())
HTABULEX_SEL_GETTER(QString, getActualFieldName, getActualFieldName, QString())
HTABULEX_SEL_GETTER(QString, getShowFieldName, getShowFieldName, QString())
HTABULEX_SEL_GETTER(QString, subReportSheetName, subReportSheetName, QString())
HTABULEX_SEL_GETTER(QString, imagePathStr, imagePathStr, QString())
HTABULEX_SEL_GETTER(QString, repaintRegions, repaintRegions, QString())
HTABULEX_SEL_GETTER(QString, controlInfo, controlInfo, QString())
HTABULEX_SEL_GETTER(QString, pluginInfo, pluginInfo, QString())
HTABULEX_SEL_GETTER(QString, pluginType, pluginType, QString())
HTABULEX_SEL_GETTER(QVariant::Type, getFieldDataType, getFieldDataType, QVariant::String)
HTABULEX_SEL_GETTER(HDBStyle::HDataAttribution, getDataAttribution, getDataAttribution, 0)
HTABULEX_SEL_GETTER(HDBStyle::HDataParentType, getLeftParentCellType, getLeftParentCellType, 0)
HTABULEX_SEL_GETTER(HDBStyle::HDataParentType, getTopParentCellType, getTopParentCellType, 0)
HTABULEX_SEL_GETTER(HDBStyle::HExpandOri, getExpandOri, getExpandOri, 0)
HTABULEX_SEL_GETTER(HDBStyle::HOrderType, getOrderType, getOrderType, 0)
HTABULEX_SEL_GETTER(HDBStyle::HDBImageSource, dbImageSource, dbImageSource, 0)
HTABULEX_SEL_GETTER(int, getMinRecordCount, getMinRecordCount, 0)
HTABULEX_SEL_GETTER(int, intervalScrollH, intervalScrollH, 0)
HTABULEX_SEL_GETTER(int, intervalScrollV, intervalScrollV, 0)
HTABULEX_SEL_GETTER(int, stepScrollV, stepScrollV, 0)
HTABULEX_SEL_GETTER(bool, getCellDataAttrListToGroup, getDataAttrListToGroup, false)
HTABULEX_SEL_GETTER(bool, isImageField, isImageField, false)
HTABULEX_SEL_GETTER(bool, isRetractSubCell, isRetractSubCell, false)
HTABULEX_SEL_GETTER(bool, isShowLastSubCell, isShowLastSubCell, false)
HTABULEX_SEL_GETTER(bool, isRetractAtInit, isRetractAtInit, false)
HTABULEX_SEL_GETTER(bool, isCompleteRowForLastPage, isCompleteRowForLastPage, false)
HTABULEX_SEL_GETTER(bool, isCompleteRowForEveryPage, isCompleteRowForEveryPage, false)
HTABULEX_SEL_GETTER(HCell, leftParentCell, getCustomLeftParentCell, HCell(0, 0))
HTABULEX_SEL_GETTER(HCell, topParentCell, getCustomTopParentCell, HCell(0, 0))
HTABULEX_SEL_GETTER(QStringList, subReportSheetNameList, subReportSheetNameList, QStringList())

#undef HTABULEX_SEL_GETTER

HDBCellData HTabulex::getDBCellData(const HCell &cell) const
{
    const HDBSheet *sheet = getCurrDBSheet();
    return sheet ? sheet->getDBCellData(cell) : HDBCellData();
}

bool HTabulex::isPagingAfterRow(const HCell &cell) const
{
    const HDBSheet *sheet = getCurrDBSheet();
    // The null test has to stand first: && then skips the sheet call and the answer is false.
    return sheet && sheet->isPagingAfterRow(cell);
}

bool HTabulex::isExpandByMutliColumn(int &colCount, bool &isColumnFirst) const
{
    const HDBSheet *sheet = getCurrDBSheet();
    // Without a sheet the call is skipped and colCount and isColumnFirst keep whatever the caller
    // put in them, so they should be initialised beforehand or read only after a true result.
    return sheet && sheet->isExpandByMutliColumn(selBegin(*sheet), colCount, isColumnFirst);
}

bool HTabulex::isSelCellPluginInfo() const
{
    // The text itself is the flag: a missing sheet and a begin cell with empty plugin text both
    // answer false.
    return !pluginInfo().isEmpty();
}

QString HTabulex::pluginInfo(int column, int row) const
{
    const HDBSheet *sheet = getCurrDBSheet();
    // HCell takes the column first and the row second, in line with its x() and y().
    return sheet ? sheet->pluginInfo(HCell(column, row)) : QString();
}

bool HTabulex::isCellPluginInfo(int column, int row) const
{
    return !pluginInfo(column, row).isEmpty();
}

QList<HCell> HTabulex::getPluginCells() const
{
    const HDBSheet *sheet = getCurrDBSheet();
    return sheet ? sheet->getPluginCells() : QList<HCell>();
}

// ---- Parent picking ----

void HTabulex::setLeftParentCellFrame()
{
    // Which parent is being picked is kept by the sheet, not by this object. The mouse handlers
    // below read it back through getDBOperateState(), so picking belongs to the sheet on which it
    // was started.
    if (HDBSheet *sheet = getCurrDBSheet())
        sheet->setLeftParentCellFrame();
}

void HTabulex::setTopParentCellFrame()
{
    if (HDBSheet *sheet = getCurrDBSheet())
        sheet->setTopParentCellFrame();
}

void HTabulex::cancelParentCellFrame()
{
    if (HDBSheet *sheet = getCurrDBSheet())
        sheet->cancelParentCellFrame();
}

bool HTabulex::hasParentCellFrame() const
{
    const HDBSheet *sheet = getCurrDBSheet();
    return sheet && sheet->hasParentCellFrame();
}

void HTabulex::mousePressEvent(QMouseEvent *event)
{
    // The press must not move the selection that is getting the parent.
    const HDBSheet *sheet = getCurrDBSheet();
    // Every state other than None swallows the press, not only the two that mouseReleaseEvent()
    // handles as picking. Accepting the event also keeps Qt from passing it on to the parent
    // widget.
    if (sheet && sheet->getDBOperateState() != HDBSheet::DBOperateState_None) {
        event->accept();
        return;
    }
    HSpreadsheet::mousePressEvent(event);
}

void HTabulex::mouseReleaseEvent(QMouseEvent *event)
{
    HDBSheet *sheet = getCurrDBSheet();
    // A missing sheet reads as DBOperateState_None and so takes the branch to the base class.
    // Below that branch the sheet pointer is known to be set, which is why it is used there
    // without another test.
    const HDBSheet::HDBOperateState state =
        sheet ? sheet->getDBOperateState() : HDBSheet::DBOperateState_None;
    if (state != HDBSheet::DBOperateState_LeftParent
        && state != HDBSheet::DBOperateState_TopParent) {
        HSpreadsheet::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // localPos() has fractions while the sheet looks up whole pixels; rounding goes to the nearest
    // one, so 10.6 becomes 11.
    const QPoint point(qRound(event->localPos().x()), qRound(event->localPos().y()));
    HCell cell = sheet->getCellByPoint(point.x(), point.y());
    HCell groupBegin;
    // Any cell of a group stands for the group's begin cell: a release on C3 within the group
    // B2:C3 makes B2 the parent.
    if (sheet->isCellGroup(cell, &groupBegin))
        cell = groupBegin;
    // A header cell is no parent; picking goes on.
    if (cell.x() <= 0 || cell.y() <= 0)
        return;
    // The setters work on the selection, which is still the one that picking began with because
    // the press was swallowed. They also record the undo steps and send the signal.
    if (state == HDBSheet::DBOperateState_LeftParent)
        setLeftParentCell(cell);
    else
        setTopParentCell(cell);
    // Reached only after a cell has been taken as parent; the early return above leaves the frame
    // in place for another try.
    cancelParentCellFrame();
}

void HTabulex::resizeEvent(QResizeEvent *event)
{
    HSpreadsheet::resizeEvent(event);
}

// ---- Drag and drop of data-source fields ----

void HTabulex::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags with the report's own format are taken, and only while there is a design sheet to
    // bind on. After ignore() Qt sends this widget no move or drop events for the drag.
    if (getCurrDBSheet() && event->mimeData() && event->mimeData()->hasFormat(dsMimeType()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void HTabulex::dragMoveEvent(QDragMoveEvent *event)
{
    HDBSheet *sheet = getCurrDBSheet();
    if (!sheet)
        return;
    const HCell cell = sheet->getCellByPoint(event->pos(), false);
    // The selection follows the pointer as a single cell. dropEvent() relies on this: it takes its
    // target from getSelBeginCell() and never looks at the drop position itself.
    sheet->setSelBeginEndCell(cell, cell);
    if (event->mimeData() && event->mimeData()->hasFormat(dsMimeType()))
        event->acceptProposedAction();
}

// The payload comes from whatever application started the drag: it is read
// pair by pair to the end of the data and stops at the first text that does
// not read whole, so a truncated payload binds only the pairs before it. A
// name without its field name at the very end binds with an empty field.
// Binding stops at the last column a template file can hold, and a row is
// added only for a drop below the sheet's last row.
void HTabulex::dropEvent(QDropEvent *event)
{
    if (!getCurrDBSheet() || !event->mimeData()
        || !event->mimeData()->hasFormat(dsMimeType())) {
        event->ignore();
        return;
    }
    // The payload is a flat run of serialized QString values, data-source name and field name in
    // turn, with no count in front. The drag source has to write them in that order with a
    // matching QDataStream format.
    QDataStream in(event->mimeData()->data(dsMimeType()));
    HCell target = getSelBeginCell();
    while (!in.atEnd()) {
        HDBSheet *sheet = getCurrDBSheet();
        // Row and column 0 are the headers, so a drop there binds nothing. The upper limits are
        // exclusive: a target in column MaxColumnCount - 1 is still bound, and the next round ends
        // the loop.
        if (!sheet || target.x() < 1 || target.y() < 1
            || target.x() >= HSheetLoader::MaxColumnCount
            || target.y() >= HSheetLoader::MaxRowCount)
            break;
        QString dsName;
        QString fieldName;
        in >> dsName;
        // The status is tested before the sheet is touched, so a damaged text neither adds a
        // column nor leaves a record with half a name.
        if (in.status() != QDataStream::Ok)
            break;
        if (!in.atEnd()) {
            in >> fieldName;
            if (in.status() != QDataStream::Ok)
                break;
        }
        // The count includes the header column, so the last usable column is getColumnCount() - 1.
        // With a count of 5, column 4 fits, while a target in column 5 first appends one and
        // raises the count to 6. The cell has to exist before the record is written to it.
        if (target.x() >= sheet->getColumnCount())
            sheet->appendColumn(1);
        if (target.y() >= sheet->getRowCount())
            sheet->appendRow(1);
        HDBCellData record;
        record.setDataSourceName(dsName);
        record.setFieldName(fieldName);
        // Dropped fields start out as group fields; everything not set here keeps the defaults of
        // a new HDBCellData. The record replaces the cell's binding as a whole and is not merged
        // with an earlier one.
        record.setDataAttribution(HDBStyle::DataAttribution_Group);
        setDBCellData(target, record);
        // Further pairs go to the right in the same row: three pairs dropped on column 2 fill
        // columns 2, 3 and 4.
        target.setX(target.x() + 1);
    }
    // The drop counts as handled even if the loop stopped early, and the pairs bound up to then
    // stay.
    event->acceptProposedAction();
    update();
}

// ---- Background ----

void HTabulex::drawBackground(QPainter &painter) const
{
    const quint32 color = m_option.sheetBKColor();
    // NoColor has the same bits as opaque white, so a sheet colour set to opaque white takes the
    // base class's path too.
    if (color == NoColor) {
        HSpreadsheet::drawBackground(painter);
        return;
    }
    // fromRgba() keeps the alpha byte of the option, which the QColor constructor for a QRgb would
    // ignore. Nothing is painted here: the brush and pen stay set on the painter for the drawing
    // that follows.
    painter.setBrush(QBrush(QColor::fromRgba(color)));
    painter.setPen(QColor::fromRgba(color));
}
