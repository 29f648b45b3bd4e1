/*
 * Holds a sheet's cell records in a map of row maps, and builds, resizes and tears down the sheet
 * around it. Lookups go through getCellDataPConst or getCellDataP; new rows enter through
 * insertRowCellMap, and records leave through removeColumnCellDataMap, which removeRowCellDataMap
 * calls for whole rows. Changing a count alters the column or row list first, then deletes the
 * records beyond it, then adjusts the selection and recomputes the page breaks. Allocations are
 * counted by hand, so an addMallocCount here needs its minusMallocCount where the object is
 * deleted.
 */
#include "spreadsheet/sheet/HSheet.h"

#include <QDateTime>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <iterator>

#include "spreadsheet/files/HOperationStep.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HCellTypeInfos.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFormatBrushFrame.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/model/HTableRegions.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// More records than this are deleted in parallel.
constexpr int ParallelClearThreshold = 100000;

// Deleting records in parallel uses a pool of its own, capped at two threads,
// so the process-wide pool keeps its size for everybody else.
QThreadPool *clearPool()
{
    // Made at the first large clearing and never deleted, so no static destructor has to wait for
    // its threads at exit.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

} // namespace

void deleteCellDataObject(HCellData *&p)
{
    // clearSheetDataMap runs this on two threads at once, so it must not reach into the sheet.
    if (!p)
        return;
    delete p;
    p = nullptr;
    minusMallocCount();
}

HSheet::HSheet(HSpreadsheet *spreadsheet)
    : QObject(spreadsheet)
    , m_spreadsheet(spreadsheet)
{
    m_cellTypeInfos = new HCellTypeInfos(this);
    addMallocCount();
    m_tableRegions = new HTableRegions(this);
    addMallocCount();
    m_cellDataMap = new HCellDataMap();
    addMallocCount();

    m_columns = new HSheetColumns(this, spreadsheet);
    addMallocCount();
    // Handle 0 is for the header column, handle 1 for the seven data columns, so getColumnCount
    // starts at 8; the rows below start at 11 in the same way.
    m_columns->append(0);
    for (int i = 0; i < 7; ++i)
        m_columns->append(1);
    m_rows = new HSheetRows(this, spreadsheet);
    addMallocCount();
    m_rows->append(0);
    for (int i = 0; i < 10; ++i)
        m_rows->append(1);

    m_selFrame = new HSheetSelFrame(this);
    addMallocCount();
    m_cellGroups = new HCellGroups(this);
    addMallocCount();
    m_operationStep = new HOperationStep(this);
    addMallocCount();
    m_cellsExpressValue = new QMap<HCell, QString>();
    addMallocCount();
    m_graphicsScene = new HGraphicsScene(this);
    addMallocCount();
}

HSheet::~HSheet()
{
    // Set before anything is torn down: releaseCustomData tests it and then leaves the workbook
    // alone.
    m_destroying = true;
    delete m_graphicsScene;
    minusMallocCount();
    if (m_cellDataMap) {
        // Must run before the deletes below, because it still clears m_cellTypeInfos and
        // m_cellGroups.
        clearSheetDataMap();
        delete m_cellDataMap;
        minusMallocCount();
    }
    if (m_formatBrushFrame) {
        delete m_formatBrushFrame; // no update signal: the workbook may be going too
        minusMallocCount();
    }
    delete m_cellsExpressValue;
    delete m_operationStep;
    delete m_cellGroups;
    delete m_selFrame;
    delete m_columns;
    delete m_rows;
    delete m_tableRegions;
    delete m_cellTypeInfos;
    // One for each of the eight deletes just above; the scene, the cell map and the format-painter
    // frame were counted off on their own.
    for (int i = 0; i < 8; ++i)
        minusMallocCount();
    m_spreadsheet = nullptr;
}

// ---- Cell map ----

HCellData *HSheet::newCellData() const
{
    auto *p = new HCellData(m_spreadsheet);
    addMallocCount();
    return p;
}

HCellDataMap::iterator HSheet::insertRowCellMap(int row)
{
    addMallocCount();
    // The row must have no map yet: QMap::insert would replace the old one, and its records would
    // drop out of the sheet.
    const auto it = m_cellDataMap->insert(row, m_rowStore.create());
    // Rows are mostly filled once, left to right, one after the other: when
    // the row just above is the one made before, it is most likely complete.
    if (it != m_cellDataMap->begin()) {
        // This is the nearest existing row above, not necessarily row - 1: after rows 1 and 2,
        // making row 5 squeezes row 2.
        const auto above = std::prev(it);
        if (above.key() == m_lastNewRow)
            above.value()->squeeze();
    }
    m_lastNewRow = row;
    return it;
}

HCellData *HSheet::getCellDataP(int column, int row, bool isInsert)
{
    auto rowIt = m_cellDataMap->find(row);
    if (rowIt != m_cellDataMap->end()) {
        const auto cellIt = rowIt.value()->constFind(column);
        if (cellIt != rowIt.value()->constEnd())
            return cellIt.value();
    }
    if (!isInsert)
        return nullptr;
    // A row that exists but lacks the column keeps its map and just gains a record.
    if (rowIt == m_cellDataMap->end())
        rowIt = insertRowCellMap(row);
    HCellData *p = newCellData();
    rowIt.value()->insert(column, p);
    return p;
}

HCellData *HSheet::getCellDataP(const HCell &cell, bool isInsert)
{
    return getCellDataP(cell.x(), cell.y(), isInsert);
}

const HCellData *HSheet::getCellDataPConst(int column, int row) const
{
    const auto rowIt = m_cellDataMap->constFind(row);
    if (rowIt == m_cellDataMap->constEnd())
        return nullptr;
    return rowIt.value()->value(column, nullptr);
}

HCellData *HSheet::getSelCellDataP() const
{
    const HCell &cell = m_selFrame->beginCell();
    // The const lookup makes sure that asking for the selected cell creates no record; the result
    // is null when it has none.
    return const_cast<HCellData *>(getCellDataPConst(cell.x(), cell.y()));
}

HCellData HSheet::getCellData(int column, int row) const
{
    const HCellData *p = getCellDataPConst(column, row);
    // The caller gets a copy, so changing it does not change the sheet.
    return p ? *p : HCellData(m_spreadsheet);
}

HCellData HSheet::getSelCellData() const
{
    const HCell &cell = m_selFrame->beginCell();
    return getCellData(cell.x(), cell.y());
}

QString HSheet::getCellText(int column, int row) const
{
    const HCellData *p = getCellDataPConst(column, row);
    // Index 0 is the empty text, which is also what a cell without a record shows.
    return m_spreadsheet->textsLibrary()->at(p ? p->getTextIndex() : 0);
}

void HSheet::addCellDataMap(int column, int row, HCellData *p)
{
    auto rowIt = m_cellDataMap->find(row);
    if (rowIt == m_cellDataMap->end())
        rowIt = insertRowCellMap(row);
    // An existing record wins. p is then not taken over and remains the caller's to delete.
    if (!rowIt.value()->contains(column))
        rowIt.value()->insert(column, p);
}

void HSheet::addCellDataMap(int column, int row, const HCellData &data)
{
    // Tested before allocating, since the pointer overload would not take a second record for the
    // same cell.
    if (getCellDataPConst(column, row))
        return;
    HCellData *p = newCellData();
    *p = data;
    addCellDataMap(column, row, p);
}

void HSheet::addCellDataMap(const HCell &cell, const HCellData &data)
{
    addCellDataMap(cell.x(), cell.y(), data);
}

void HSheet::addCellDataMapByRow(int column, int, HCellData *p, HRowCellMap *rowMap)
{
    // For callers that already hold the row map: it saves the row lookup, and unlike
    // addCellDataMap it does not test whether the column is taken.
    if (!rowMap || !p)
        return;
    rowMap->insert(column, p);
}

void HSheet::removeColumnCellDataMap(HRowCellMap &rowMap, int bCol, int eCol, bool keepFirst,
                                     bool isDelete)
{
    // A negative bound is open on its side. A reversed range must stop here: for 5..3 in a row
    // holding only column 4, first would be the end and last the cell before it, and the loop
    // would run past the row.
    if (rowMap.isEmpty() || (bCol >= 0 && eCol >= 0 && bCol > eCol))
        return;
    auto first = bCol < 0 ? rowMap.begin() : rowMap.lowerBound(bCol);
    // Spares just a record standing exactly at bCol: with columns 2, 4 and 6, the range 2..5 and
    // keepFirst, only 4 goes.
    if (keepFirst && first != rowMap.end() && first.key() == bCol)
        ++first;
    const auto last = eCol < 0 ? rowMap.end() : rowMap.upperBound(eCol);
    // Without isDelete the records merely leave the map, and whoever still holds their pointers
    // owns them.
    if (isDelete) {
        for (auto it = first; it != last; ++it) {
            // The control options are looked up by the record and the custom data are read from
            // it, so both must go before the record does.
            m_cellTypeInfos->removeCellTypeInfo(it.value());
            releaseCustomData(it.value());
            deleteCellDataObject(it.value());
        }
    }
    // One move of the row's tail, however many cells go.
    rowMap.erase(first, last);
}

void HSheet::releaseCustomData(HCellData *p)
{
    void *custom = p->customCellData();
    if (!custom || m_destroying || !m_spreadsheet)
        return;
    // The record lets go of the pointer first, so it never refers to data already handed back for
    // destruction.
    p->setCustomCellData(nullptr);
    m_spreadsheet->destroyCustomData(custom);
}

void HSheet::removeRowCellDataMap(int bRow, int eRow, bool isDelete)
{
    if (m_cellDataMap->isEmpty())
        return;
    auto it = bRow < 0 ? m_cellDataMap->begin() : m_cellDataMap->lowerBound(bRow);
    while (it != m_cellDataMap->end() && (eRow < 0 || it.key() <= eRow)) {
        // Empties the row before the store destroys its map; the records are not owned by the map
        // and would otherwise be lost.
        removeColumnCellDataMap(*it.value(), -1, -1, false, isDelete);
        m_rowStore.destroy(it.value());
        minusMallocCount();
        it = m_cellDataMap->erase(it);
    }
}

void HSheet::adjustMapDataByColumnCount(int columnCount)
{
    // The count includes the header, so the first column to go is columnCount itself: a count of 5
    // keeps columns 0 to 4. Rows emptied by this stay in the map.
    for (HRowCellMap *rowMap : qAsConst(*m_cellDataMap))
        removeColumnCellDataMap(*rowMap, columnCount, -1, false, true);
}

void HSheet::adjustMapDataByRowCount(int rowCount)
{
    removeRowCellDataMap(rowCount, -1, true);
}

void HSheet::clearSheetDataMap()
{
    const QDateTime start = QDateTime::currentDateTime();

    QVector<HCellData *> records;
    for (const HRowCellMap *rowMap : qAsConst(*m_cellDataMap)) {
        for (HCellData *p : *rowMap) {
            // Custom data go back on the calling thread, before any record is handed to the pool.
            releaseCustomData(p);
            records.append(p);
        }
    }
    // Control options are keyed by record: every record goes, so do they.
    m_cellTypeInfos->clear();

    // Up to and including 100000 records this is skipped, and removeRowCellDataMap below deletes
    // them one by one.
    if (records.size() > ParallelClearThreshold) {
        // Two halves on the two threads of the clearing pool; this thread waits.
        const auto deleteRange = [&records](int begin, int end) {
            for (int i = begin; i < end; ++i)
                deleteCellDataObject(records[i]);
        };
        // For 100001 records the halves are 0 to 49999 and 50000 to 100000; they share no index,
        // so the threads never touch the same record.
        const int half = records.size() / 2;
        QFuture<void> first = QtConcurrent::run(clearPool(), deleteRange, 0, half);
        QFuture<void> second = QtConcurrent::run(clearPool(), deleteRange, half, records.size());
        // Both halves must end here: they use the local vector by reference, and the row maps
        // still hold the pointers being deleted.
        first.waitForFinished();
        second.waitForFinished();
        // Without this, removeRowCellDataMap would find the dead pointers and delete them a second
        // time.
        for (HRowCellMap *rowMap : qAsConst(*m_cellDataMap))
            rowMap->clear(); // the records are gone; the row maps go below
    }
    removeRowCellDataMap(-1, -1, true);

    writeTimingLine(QStringLiteral("clearSheetDataMap interval: "),
                    QString::number(start.msecsTo(QDateTime::currentDateTime())));
    m_cellGroups->clear();
}

HCell HSheet::getMaxVaildCell() const
{
    HCell cell(1, 1);
    // With any shape in the scene the whole grid counts as used; where the shapes lie is not
    // looked at.
    if (!m_graphicsScene->items().isEmpty())
        return HCell(getColumnCount() - 1, getRowCount() - 1);
    if (!m_cellDataMap->isEmpty()) {
        cell.setY(m_cellDataMap->lastKey());
        int column = 1;
        // The last row is the map's last key, but the widest column can be in any row, so the last
        // key of each has to be compared.
        for (const HRowCellMap *rowMap : qAsConst(*m_cellDataMap)) {
            if (!rowMap->isEmpty())
                column = qMax(column, rowMap->lastKey());
        }
        cell.setX(column);
    }
    // A merged group can reach beyond the last record, because its covered cells need none.
    cell.setX(qMax(cell.x(), m_cellGroups->maxGroupColumn()));
    cell.setY(qMax(cell.y(), m_cellGroups->maxGroupRow()));
    if (m_fixedFootRowCount > 0)
        cell.setY(getRowCount() - 1);
    return cell;
}

HCellTypeInfo HSheet::getSingleCellTypeInfo(int column, int row) const
{
    return m_cellTypeInfos->search(HCell(column, row));
}

QVariant::Type HSheet::getCellDataType(int, int)
{
    // The base sheet answers text for any cell, whatever data type its record stores; derived
    // sheets can override this.
    return QVariant::String;
}

QVariant::Type HSheet::getCellDataType(const HCell &)
{
    return QVariant::String;
}

// ---- Counts ----

int HSheet::getColumnCount() const
{
    return m_columns->size();
}

int HSheet::getRowCount() const
{
    return m_rows->size();
}

void HSheet::setColumnCount_i(int columnCount)
{
    // Changes the handle list alone; records beyond a smaller count stay until setColumnCount
    // removes them. Added columns take handle 1, those of appendColumn_i handle 0.
    while (m_columns->size() < columnCount)
        m_columns->append(1);
    // Without the qMax a negative count would keep the loop going on an empty list.
    while (m_columns->size() > qMax(columnCount, 0))
        m_columns->removeLast();
}

void HSheet::setRowCount_i(int rowCount)
{
    while (m_rows->size() < rowCount)
        m_rows->append(1);
    while (m_rows->size() > qMax(rowCount, 0))
        m_rows->removeLast();
}

void HSheet::setColumnCount(int columnCount)
{
    const int old = getColumnCount();
    if (columnCount == old)
        return;
    // The list is resized first because the later steps work with the new size: records beyond it
    // go, the selection is fitted to it, and the page breaks come last.
    setColumnCount_i(columnCount);
    if (columnCount < old)
        adjustMapDataByColumnCount(columnCount);
    m_selFrame->adjustSelFrame();
    calcPageInfo(nullptr, nullptr);
}

void HSheet::setRowCount(int rowCount)
{
    const int old = getRowCount();
    if (rowCount == old)
        return;
    setRowCount_i(rowCount);
    if (rowCount < old)
        adjustMapDataByRowCount(rowCount);
    m_selFrame->adjustSelFrame();
    calcPageInfo(nullptr, nullptr);
}

void HSheet::appendColumn(int count)
{
    // The virtual call lets a derived sheet add its own columns, and the page breaks are computed
    // once for the whole batch. Growing cannot push the selection outside, so it is not adjusted.
    appendColumn_i(count);
    calcPageInfo(nullptr, nullptr);
}

void HSheet::appendRow(int count)
{
    appendRow_i(count);
    calcPageInfo(nullptr, nullptr);
}

void HSheet::appendColumn_i(int count)
{
    for (int i = 0; i < count; ++i)
        m_columns->append(0);
}

void HSheet::appendRow_i(int count)
{
    for (int i = 0; i < count; ++i)
        m_rows->append(0);
}

// ---- Addresses ----

HCell HSheet::cellIndexToHCell(const QString &str)
{
    QString text = str;
    text.remove(QLatin1Char('$'));
    int letters = 0;
    // Takes the leading capitals as the column and needs all the rest to be a number: "AB$12"
    // gives (28, 12), while "A1B" gives row 0.
    while (letters < text.size() && text.at(letters) >= QLatin1Char('A')
           && text.at(letters) <= QLatin1Char('Z'))
        ++letters;
    bool ok = false;
    int row = text.mid(letters).toInt(&ok);
    if (!ok)
        row = 0;
    return HCell(stoi_27(text.left(letters)), row);
}

QString HSheet::HCellToCellIndex(const HCell &cell)
{
    return itos_27(cell.x()) + QString::number(cell.y());
}

bool HSheet::isShowCell(int x, int y) const
{
    // The header corner counts as shown at any scroll position. Until an end cell has been set,
    // the window runs from (1, 1) to (0, 0) and holds no other cell.
    if (x == 0 && y == 0)
        return true;
    return m_beginCell.x() <= x && x <= m_endCell.x() && m_beginCell.y() <= y
        && y <= m_endCell.y();
}

bool HSheet::isShowCell(const HCell &cell) const
{
    return isShowCell(cell.x(), cell.y());
}

bool HSheet::isMainSheet() const
{
    return m_spreadsheet && m_spreadsheet->sheetCount() > 0
        && m_spreadsheet->getSheetByIndex(0) == this;
}

// ---- Merged cells ----

bool HSheet::canCellControl(int column, int row) const
{
    HCell begin;
    if (!m_cellGroups->isCellGroup(column, row, &begin, nullptr))
        return true;
    return begin == HCell(column, row);
}

bool HSheet::isCellGroup(const HCell &cell, HCell *pBCell, HCell *pECell) const
{
    return m_cellGroups->isCellGroup(cell.x(), cell.y(), pBCell, pECell);
}

bool HSheet::isCellGroup(int column, int row, HCell *pBCell, HCell *pECell) const
{
    return m_cellGroups->isCellGroup(column, row, pBCell, pECell);
}

// ---- Identity, regions, hooks ----

void HSheet::setSheetName(const QString &name)
{
    if (name != m_sheetName)
        m_sheetName = name;
}

bool HSheet::setTableRegion(const HCell &bCell, const HCell &eCell)
{
    return m_tableRegions->setTableRegion(bCell, eCell);
}

void HSheet::removeTableRegion(const HCell &bCell, const HCell &eCell)
{
    m_tableRegions->removeTableRegion(bCell, eCell);
}

void HSheet::resizeEvent() {}

void HSheet::drawShapePlugin(QPainter &, const QRectF &, HGraphicsRectItem *) {}

bool HSheet::isGroupCellInCrossPage(const HCell &, HCellRange &) const
{
    return false;
}

void HSheet::paintCustomObject(QPainter &) {}

bool HSheet::isShowSelFrameRect() const
{
    if (!m_formatBrushFrame)
        return true;
    // While the format painter's frame lies exactly on the selection, the selection's own
    // rectangle is not shown.
    return !(m_formatBrushFrame->beginCell() == m_selFrame->beginCell()
             && m_formatBrushFrame->endCell() == m_selFrame->endCell());
}

// ---- Format painter ----

void HSheet::setFormatBrushFrame()
{
    m_formatBrushState = 1;
    // A frame that already stands keeps its corners; to take another source block,
    // cancelFormatBrushFrame has to come first.
    if (!m_formatBrushFrame) {
        m_formatBrushFrame
            = new HFormatBrushFrame(this, m_selFrame->beginCell(), m_selFrame->endCell());
        addMallocCount();
    }
    if (m_spreadsheet)
        emit m_spreadsheet->privateSignal().sig_SheetUpdate(true, g_updateInterval);
}

void HSheet::cancelFormatBrushFrame()
{
    m_formatBrushState = 0;
    if (m_formatBrushFrame) {
        delete m_formatBrushFrame;
        // isShowSelFrameRect, formatBrushFrame and the destructor go by this pointer, so it must
        // not outlive the frame.
        m_formatBrushFrame = nullptr;
        minusMallocCount();
    }
    // Sent after the frame is gone, so an update it sets off no longer finds one.
    if (m_spreadsheet)
        emit m_spreadsheet->privateSignal().sig_SheetUpdate(false, g_updateInterval);
}

HCell HSheet::formatBrushFrame() const
{
    return m_formatBrushFrame ? m_formatBrushFrame->beginCell() : HCell();
}
