#include "spreadsheet/files/HOperationStep.h"

#include <QDataStream>
#include <QIODevice>
#include <QPair>
#include <QVector>

#include <functional>

#include "spreadsheet/files/HSheetLoader.h"
#include "spreadsheet/files/HSheetSaver.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// Snapshot record kinds. Several operate states share one kind: the kind
// names how a snapshot is replayed, not which command made it.
enum RecordKind : qint16 {
    NoRecord = 0,
    ColumnWidths = 2,
    RowHeights = 3,
    ColumnCount = 9,
    RowCount = 10,
    InsertColumns = 11,
    InsertRows = 12,
    AppendColumns = 13,
    AppendRows = 14,
    RemoveColumns = 15,
    RemoveRows = 16,
    FixedCounts = 17,
    Merge = 18,
    Unmerge = 19,
    CellRange = 22,
    MovedCells = 34,
};

RecordKind recordKind(int state)
{
    switch (state) {
    case 2:
    case 3:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
        return RecordKind(state);
    case 7:
    case 8:
    case 33:
    case 34:
        return MovedCells;
    default:
        return state >= 20 && state <= 32 ? CellRange : NoRecord;
    }
}

// The columns (rows) that removeColumn (removeRow) really takes for first..last
// on a sheet whose last data line is `lastLine`: clipped at the last line, and
// the first data line stays when every data line was asked for. Undo puts
// back exactly those, so the sheet keeps its line count.
void removedSpan(int &first, int &last, int lastLine)
{
    last = qMin(last, lastLine);
    if (first == 1 && last == lastLine)
        first = 2;
}

// ---- Replay of structural snapshots ----

void replayColumnWidths(HSheet &sheet, QDataStream &in)
{
    qint32 first = 0;
    qint32 last = -1;
    in >> first >> last;
    for (int c = first; c <= last && !in.atEnd(); ++c) {
        qint32 width = 0;
        bool visible = true;
        in >> width >> visible;
        if (c < 0 || c >= sheet.getColumnCount())
            continue;
        sheet.setColumnWidth_i(c, width);
        sheet.setColumnVisible(c, visible);
    }
}

void replayRowHeights(HSheet &sheet, QDataStream &in)
{
    qint32 first = 0;
    qint32 last = -1;
    in >> first >> last;
    for (int r = first; r <= last && !in.atEnd(); ++r) {
        qint32 height = 0;
        bool visible = true;
        in >> height >> visible;
        if (r < 0 || r >= sheet.getRowCount())
            continue;
        sheet.setRowHeight_i(r, height);
        sheet.setRowVisible(r, visible);
    }
}

void replayFixedCounts(HSheet &sheet, QDataStream &in)
{
    qint32 fixedColumns = 0, fixedRows = 0, footColumns = 0, footBeginRow = 0, footRows = 0;
    in >> fixedColumns >> fixedRows >> footColumns >> footBeginRow >> footRows;
    sheet.setFixedColumnCount(fixedColumns);
    sheet.setFixedRowCount(fixedRows);
    sheet.setFixedFootColumnCount(footColumns);
    sheet.setFixedFootBeginRow(footBeginRow);
    sheet.setFixedFootRowCount(footRows);
}

// Into the store's own sheet: undo and redo of one sheet must never write
// into whichever sheet happens to be current.
void loadRange(HSheet &sheet, QByteArray &stream, const HCell &bCell, const HCell &eCell,
               bool isSelect)
{
    HSheetLoader loader(sheet.spreadsheet());
    loader.setRangeTarget(&sheet);
    loader.loadFromStream(stream, bCell.x(), bCell.y(), eCell.x(), eCell.y(), isSelect);
}

// The counts of the sheet, then the widths of columns b.x..e.x and the
// heights of rows b.y..e.y that the sheet has.
void writeLineState(QDataStream &out, const HSheet &sheet, const HCell &b, const HCell &e)
{
    out << qint32(sheet.getColumnCount()) << qint32(sheet.getRowCount());
    const int firstColumn = qMax(qMin(b.x(), e.x()), 0);
    const int lastColumn = qMin(qMax(b.x(), e.x()), sheet.getColumnCount() - 1);
    out << qint32(firstColumn) << qint32(lastColumn);
    for (int c = firstColumn; c <= lastColumn; ++c) {
        const HColumnAttribute *attr = sheet.columns()->at(c);
        out << qint32(attr ? attr->m_width : 0) << (attr && attr->m_isVisible);
    }
    const int firstRow = qMax(qMin(b.y(), e.y()), 0);
    const int lastRow = qMin(qMax(b.y(), e.y()), sheet.getRowCount() - 1);
    out << qint32(firstRow) << qint32(lastRow);
    for (int r = firstRow; r <= lastRow; ++r) {
        const HRowAttribute *attr = sheet.rows()->at(r);
        out << qint32(attr ? attr->m_height : 0) << (attr && attr->m_isVisible);
    }
}

void replayLineState(HSheet &sheet, QDataStream &in)
{
    qint32 columns = 0, rows = 0;
    in >> columns >> rows;
    if (in.status() != QDataStream::Ok || columns < 2 || rows < 2)
        return;
    sheet.setColumnCount(columns);
    sheet.setRowCount(rows);
    replayColumnWidths(sheet, in);
    replayRowHeights(sheet, in);
}

// ---- Texts a change of lines rewrites for good ----
// Removing lines rewrites references into them as "#REF!" (and shrinks
// ranges ending in them) in every formula and hyperlink of the sheet, and
// shrinks or drops merged groups that begin before the lines and reach into
// them. Inserting the lines again undoes neither, so the before-snapshot
// of a removal also holds the texts and groups as they were. Formulas that
// the removal leaves alone name only lines before the removed ones, which
// the insertion of undo leaves alone too. Inserting lines can push a
// reference past the last line (it becomes "#REF!"), which removing them
// again cannot give back, so the before-snapshot of an insertion holds the
// texts whose shift there and back differs from them.

// How the references of a text move when `count` lines are inserted at
// `first`, or -count lines removed from `first` on (count < 0).
struct LineShift
{
    int c0, r0, dx, dy;

    static LineShift of(bool isColumns, int first, int count)
    {
        return isColumns ? LineShift {first, -1, count, 0} : LineShift {-1, first, 0, count};
    }
    LineShift inverse() const { return {c0, r0, -dx, -dy}; }
    QString apply(HSheet &sheet, const QString &text) const
    {
        QString shifted = text;
        sheet.adjustExprStr(shifted, c0, r0, dx, dy, nullptr);
        return shifted;
    }
};

// The formulas and hyperlinks of the records outside the lines first..last
// (none for first > last) for which `isLost` holds, as they are now.
void writeTextRewrites(QDataStream &out, HSheet &sheet, bool isColumns, int first, int last,
                       const std::function<bool(const QString &)> &isLost)
{
    const HSpreadsheet *book = sheet.spreadsheet();
    HTextsLibrary *texts = book ? book->textsLibrary() : nullptr;

    struct Rewrite
    {
        HCell cell;
        bool hasText;
        QString text;
        bool hasLink;
        QString link;
    };
    QVector<Rewrite> rewrites;
    const HCellDataMap &map = sheet.cellDataMap();
    for (auto row = map.cbegin(); row != map.cend(); ++row) {
        for (auto it = row.value()->cbegin(); it != row.value()->cend(); ++it) {
            const int line = isColumns ? it.key() : row.key();
            // Records in removed lines come back from the range stream.
            if (line >= first && line <= last)
                continue;
            const HCellData &p = *it.value();
            Rewrite r {HCell(it.key(), row.key()), false, QString(), false, QString()};
            if (p.m_isExpression && texts && p.getTextIndex() != 0) {
                const QString text = texts->at(p.getTextIndex());
                if (isLost(text)) {
                    r.hasText = true;
                    r.text = text;
                }
            }
            if (!p.hyperlink().isEmpty() && isLost(p.hyperlink())) {
                r.hasLink = true;
                r.link = p.hyperlink();
            }
            if (r.hasText || r.hasLink)
                rewrites.append(r);
        }
    }
    out << qint32(rewrites.size());
    for (const Rewrite &r : qAsConst(rewrites))
        out << r.cell << r.hasText << r.text << r.hasLink << r.link;
}

void writeRemovalRewrites(QDataStream &out, HSheet &sheet, bool isColumns, int first, int last)
{
    const LineShift removal = LineShift::of(isColumns, first, -(last - first + 1));
    writeTextRewrites(out, sheet, isColumns, first, last,
                      [&](const QString &text) { return removal.apply(sheet, text) != text; });

    // Groups beginning before the lines and reaching into them; those
    // beginning in them are in the range stream, whole.
    QVector<QPair<HCell, HCell>> crossing;
    const QMap<HCell, HCell> &groups = sheet.getAllGroupCells();
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const int b = isColumns ? it.key().x() : it.key().y();
        const int e = isColumns ? it.value().x() : it.value().y();
        if (b < first && e >= first)
            crossing.append(qMakePair(it.key(), it.value()));
    }
    out << qint32(crossing.size());
    for (const auto &group : qAsConst(crossing))
        out << group.first << group.second;
}

void writeInsertionRewrites(QDataStream &out, HSheet &sheet, bool isColumns, int first,
                            int count)
{
    if (count < 1)
        return;
    const LineShift insertion = LineShift::of(isColumns, first, count);
    const LineShift removal = insertion.inverse();
    writeTextRewrites(out, sheet, isColumns, 1, 0, [&](const QString &text) {
        return removal.apply(sheet, insertion.apply(sheet, text)) != text;
    });
}

// Puts back the texts writeTextRewrites recorded. A snapshot without the
// record (or a short one) restores nothing.
void replayTextRewrites(HSheet &sheet, QDataStream &in)
{
    HTextsLibrary *texts = sheet.spreadsheet() ? sheet.spreadsheet()->textsLibrary() : nullptr;
    qint32 count = 0;
    in >> count;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        HCell cell;
        bool hasText = false, hasLink = false;
        QString text, link;
        in >> cell >> hasText >> text >> hasLink >> link;
        if (in.status() != QDataStream::Ok)
            return;
        HCellData *p = sheet.getCellDataP(cell.x(), cell.y(), false);
        if (!p)
            continue;
        if (hasText && texts)
            p->setTextIndex(texts->findText(text, true));
        if (hasLink)
            p->setHyperlink(link);
    }
}

// Puts back what writeRemovalRewrites recorded, once the lines are in place
// again.
void replayRemovalRewrites(HSheet &sheet, QDataStream &in)
{
    replayTextRewrites(sheet, in);
    qint32 count = 0;
    in >> count;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        HCell bCell, eCell;
        in >> bCell >> eCell;
        if (in.status() != QDataStream::Ok)
            return;
        // The shrunk remainder goes first; the removal left nothing else
        // overlapping the group.
        sheet.unmergeCells(bCell, eCell);
        sheet.mergeCells(bCell, eCell, false, nullptr);
    }
}

// Takes exactly the group registered at bCell out, also where groups
// overlap (a paste can leave them so until its unmerge step), and clears its
// begin record's mark.
void dropGroupAt(HSheet &sheet, const HCell &bCell)
{
    sheet.getCellGroups()->removeCellGroupAt(bCell);
    if (HCellData *p = sheet.getCellDataP(bCell.x(), bCell.y(), false))
        p->setIsCellGroup(false);
}

// A range snapshot holds every merged group of its state that lies wholly in
// its range, so the groups lying wholly in it now go before it is loaded:
// otherwise redoing a cut, or undoing a paste, would leave groups the
// restored state never had. Groups reaching outside the range stay.
void removeGroupsInside(HSheet &sheet, const HCell &bCell, const HCell &eCell)
{
    const QMap<HCell, HCell> groups = sheet.getAllGroupCells();
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (it.key().x() >= bCell.x() && it.key().y() >= bCell.y()
            && it.value().x() <= eCell.x() && it.value().y() <= eCell.y())
            dropGroupAt(sheet, it.key());
    }
}

void removeGroupsBeginningIn(HSheet &sheet, const HCell &bCell, const HCell &eCell)
{
    const QMap<HCell, HCell> groups = sheet.getAllGroupCells();
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (it.key().x() >= bCell.x() && it.key().y() >= bCell.y() && it.key().x() <= eCell.x()
            && it.key().y() <= eCell.y())
            dropGroupAt(sheet, it.key());
    }
}

// Undo of a column (row) removal: the lines come back at their place, with
// their attributes and cells. Redo removes them again.
void replayRemovedLines(HSheet &sheet, QDataStream &in, bool isColumns, bool isUndo)
{
    HCell a, b, c1, c2;
    in >> a >> b >> c1 >> c2;
    const int first = isColumns ? a.x() : a.y();
    const int n = (isColumns ? b.x() : b.y()) - first + 1;
    if (!isUndo) {
        if (isColumns)
            sheet.removeColumn(first, n);
        else
            sheet.removeRow(first, n);
        return;
    }
    bool atEnd = false;
    in >> atEnd;
    QVector<qint32> attrIndices(qMax(n, 0));
    for (qint32 &index : attrIndices)
        in >> index;
    QByteArray stream;
    in >> stream;
    if (n > 0) {
        if (isColumns) {
            if (atEnd)
                sheet.setColumnCount(sheet.getColumnCount() + n);
            else
                sheet.insertColumn(first, n);
        } else {
            if (atEnd)
                sheet.setRowCount(sheet.getRowCount() + n);
            else
                sheet.insertRow(first, n);
        }
        for (int i = 0; i < n; ++i) {
            int *handle =
                isColumns ? sheet.columns()->at1(first + i) : sheet.rows()->at1(first + i);
            if (handle)
                *handle = attrIndices.at(i);
        }
        loadRange(sheet, stream, a, HCell(-1, -1), true);
        replayRemovalRewrites(sheet, in);
    }
    sheet.setSelBeginEndCell(c1, c2);
}

} // namespace

HOperationStep::HOperationStep(HSheet *sheet)
    : m_sheet(sheet)
{
}

HOperationStep::~HOperationStep()
{
    clear();
}

void HOperationStep::clear()
{
    m_undoSteps.clear();
    m_redoSteps.clear();
    m_currIndex = -1;
}

void HOperationStep::setStepCapacity(int capacity)
{
    m_stepCapacity = qMax(capacity, 1);
    trimToCapacity();
}

// ---- Recording ----

void HOperationStep::addStep(HStepType stepType, HOperateState state, const HCell &bCell,
                             const HCell &eCell, const HCell &bCell1, const HCell &eCell1)
{
    // A new change after undos: the undone changes can no longer be redone.
    if (stepType == StepBefore) {
        truncate(appliedCount());
        m_currIndex = m_undoSteps.size() - 1;
    }

    QByteArray snapshot = makeSnapshot(stepType, state, bCell, eCell, bCell1, eCell1);
    if (stepType == StepBefore) {
        m_undoSteps.append(snapshot);
    } else {
        m_redoSteps.append(snapshot);
        m_currIndex = m_undoSteps.size() - 1;
    }
    m_currOperationType = StepAfter;
    if (stepType == StepAfter)
        trimToCapacity();
}

int HOperationStep::appliedCount() const
{
    // After an undo the change at the index is undone as well.
    const int applied = m_currOperationType == StepBefore ? m_currIndex : m_currIndex + 1;
    return qBound(0, applied, m_undoSteps.size());
}

void HOperationStep::truncate(int count)
{
    while (m_undoSteps.size() > count)
        m_undoSteps.removeLast();
    while (m_redoSteps.size() > count)
        m_redoSteps.removeLast();
}

void HOperationStep::trimToCapacity()
{
    // Oldest applied changes first: dropping them only shortens how far back
    // undo reaches.
    int applied = appliedCount();
    while (m_undoSteps.size() > m_stepCapacity && applied > 0 && !m_redoSteps.isEmpty()) {
        m_undoSteps.removeFirst();
        m_redoSteps.removeFirst();
        --applied;
        --m_currIndex;
    }
    // Then the undone ones, newest first, as a new change would.
    truncate(qMax(m_stepCapacity, applied));
    m_currIndex = qBound(-1, m_currIndex, m_undoSteps.size() - 1);
}

QByteArray HOperationStep::rangeStream(const HCell &bCell, const HCell &eCell) const
{
    QByteArray stream;
    HSpreadsheet *book = m_sheet->spreadsheet();
    if (!book)
        return stream;
    // The saver reaches listed sheets only. Cells of another sheet would be
    // loaded into this one on replay, so a sheet outside the list records
    // none.
    const int sheetIndex = book->getIndexBySheet(m_sheet);
    if (sheetIndex < 0)
        return stream;
    HSheetSaver saver(book);
    saver.saveCellsToStream(stream, sheetIndex, bCell.x(), bCell.y(), eCell.x(), eCell.y());
    return stream;
}

QByteArray HOperationStep::makeSnapshot(HStepType stepType, int state, const HCell &bCell,
                                        const HCell &eCell, const HCell &bCell1,
                                        const HCell &eCell1) const
{
    const RecordKind kind = recordKind(state);
    QByteArray bytes;
    if (kind == NoRecord || !m_sheet)
        return bytes;
    HSheet &sheet = *m_sheet;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint16(kind);

    switch (kind) {
    case ColumnWidths: {
        // Every column's own width and visibility: a change of several
        // columns of different widths must come back column by column.
        const int first = qMax(qMin(bCell.x(), eCell.x()), 0);
        const int last = qMin(qMax(bCell.x(), eCell.x()), sheet.getColumnCount() - 1);
        out << qint32(first) << qint32(last);
        for (int c = first; c <= last; ++c) {
            const HColumnAttribute *attr = sheet.columns()->at(c);
            out << qint32(attr ? attr->m_width : 0) << (attr && attr->m_isVisible);
        }
        break;
    }
    case RowHeights: {
        const int first = qMax(qMin(bCell.y(), eCell.y()), 0);
        const int last = qMin(qMax(bCell.y(), eCell.y()), sheet.getRowCount() - 1);
        out << qint32(first) << qint32(last);
        for (int r = first; r <= last; ++r) {
            const HRowAttribute *attr = sheet.rows()->at(r);
            out << qint32(attr ? attr->m_height : 0) << (attr && attr->m_isVisible);
        }
        break;
    }
    case ColumnCount:
        out << qint32(sheet.getColumnCount());
        break;
    case RowCount:
        out << qint32(sheet.getRowCount());
        break;
    case InsertColumns:
    case InsertRows: {
        const bool isColumns = kind == InsertColumns;
        const int first = isColumns ? bCell.x() : bCell.y();
        const int count = (isColumns ? eCell.x() : eCell.y()) - first + 1;
        out << qint32(first) << qint32(count);
        if (stepType == StepBefore)
            writeInsertionRewrites(out, sheet, isColumns, first, count);
        break;
    }
    case AppendColumns:
    case AppendRows:
        out << bCell << eCell;
        break;
    case RemoveColumns: {
        int first = bCell.x();
        int last = eCell.x();
        if (stepType == StepBefore)
            removedSpan(first, last, sheet.getColumnCount() - 1);
        const HCell a(first, 1);
        const HCell b(last, sheet.getRowCount() - 1);
        out << a << b << bCell << eCell;
        if (stepType == StepBefore) {
            out << (sheet.getColumnCount() - 1 == last);
            for (int c = first; c <= last; ++c) {
                const int *handle = sheet.columns()->at1(c);
                out << qint32(handle ? *handle : 0);
            }
            out << rangeStream(a, b);
            writeRemovalRewrites(out, sheet, true, first, last);
        }
        break;
    }
    case RemoveRows: {
        int first = bCell.y();
        int last = eCell.y();
        if (stepType == StepBefore)
            removedSpan(first, last, sheet.getRowCount() - 1);
        const HCell a(1, first);
        const HCell b(sheet.getColumnCount() - 1, last);
        out << a << b << bCell << eCell;
        if (stepType == StepBefore) {
            out << (sheet.getRowCount() - 1 == last);
            for (int r = first; r <= last; ++r) {
                const int *handle = sheet.rows()->at1(r);
                out << qint32(handle ? *handle : 0);
            }
            out << rangeStream(a, b);
            writeRemovalRewrites(out, sheet, false, first, last);
        }
        break;
    }
    case FixedCounts:
        out << qint32(sheet.getFixColumnCount()) << qint32(sheet.getFixRowCount())
            << qint32(sheet.getFixedFootColumnCount()) << qint32(sheet.getFixedFootBeginRow())
            << qint32(sheet.getFixedFootRowCount());
        break;
    case Merge:
        out << bCell << eCell;
        if (stepType == StepBefore) {
            // Merging removes every group overlapping c1..c2: the cells are
            // taken over the range that holds those groups whole, and the
            // range's corners follow the stream.
            HCell b = bCell;
            HCell e = eCell;
            HCellGroups::adjustCellsLocation(b, e);
            sheet.getCellGroups()->widenToCrossingGroups(b, e);
            out << rangeStream(b, e) << b << e;
        }
        break;
    case Unmerge:
    case CellRange:
        out << bCell << eCell << rangeStream(bCell, eCell);
        break;
    case MovedCells:
        out << bCell << eCell << bCell1 << eCell1 << rangeStream(bCell1, eCell1);
        // A paste also sets the widths and heights its stream carries and
        // grows the sheet to the pasted range; both come back with it.
        if (state == OperatePaste)
            writeLineState(out, sheet, bCell1, eCell1);
        break;
    case NoRecord:
        break;
    }
    return bytes;
}

// ---- Undo and redo ----

void HOperationStep::undo()
{
    if (m_undoSteps.isEmpty())
        return;
    if (m_currOperationType == StepBefore)
        --m_currIndex;
    if (m_currIndex < 0) {
        m_currIndex = 0;
        return;
    }
    m_currOperationType = StepBefore;
    // A copy: replaying may record or clear steps through the sheet.
    QByteArray snapshot = m_undoSteps.at(m_currIndex);
    operateSheet(snapshot);
}

void HOperationStep::comeback()
{
    if (m_redoSteps.isEmpty())
        return;
    if (m_currOperationType == StepAfter)
        ++m_currIndex;
    if (m_currIndex >= m_redoSteps.size()) {
        m_currIndex = m_redoSteps.size() - 1;
        return;
    }
    m_currOperationType = StepAfter;
    QByteArray snapshot = m_redoSteps.at(m_currIndex);
    operateSheet(snapshot);
}

void HOperationStep::operateSheet(QByteArray &snapshot)
{
    if (snapshot.isEmpty() || !m_sheet)
        return;
    HSheet &sheet = *m_sheet;
    const bool isUndo = m_currOperationType == StepBefore;
    QDataStream in(&snapshot, QIODevice::ReadOnly);
    qint16 kind = NoRecord;
    in >> kind;

    switch (kind) {
    case ColumnWidths:
        replayColumnWidths(sheet, in);
        break;
    case RowHeights:
        replayRowHeights(sheet, in);
        break;
    case ColumnCount: {
        qint32 count = 0;
        in >> count;
        sheet.setColumnCount(count);
        break;
    }
    case RowCount: {
        qint32 count = 0;
        in >> count;
        sheet.setRowCount(count);
        break;
    }
    case InsertColumns:
    case InsertRows: {
        qint32 first = 0;
        qint32 count = 0;
        in >> first >> count;
        if (kind == InsertColumns) {
            if (isUndo)
                sheet.removeColumn(first, count);
            else
                sheet.insertColumn(first, count);
        } else {
            if (isUndo)
                sheet.removeRow(first, count);
            else
                sheet.insertRow(first, count);
        }
        if (isUndo)
            replayTextRewrites(sheet, in);
        break;
    }
    case AppendColumns: {
        HCell c1, c2;
        in >> c1 >> c2;
        const int n = c2.x() - c1.x() + 1;
        if (isUndo)
            sheet.removeColumn(sheet.getColumnCount() - n, n);
        else
            sheet.appendColumn(n);
        break;
    }
    case AppendRows: {
        HCell c1, c2;
        in >> c1 >> c2;
        const int n = c2.y() - c1.y() + 1;
        if (isUndo)
            sheet.removeRow(sheet.getRowCount() - n, n);
        else
            sheet.appendRow(n);
        break;
    }
    case RemoveColumns:
    case RemoveRows:
        replayRemovedLines(sheet, in, kind == RemoveColumns, isUndo);
        break;
    case FixedCounts:
        replayFixedCounts(sheet, in);
        break;
    case Merge: {
        HCell c1, c2;
        in >> c1 >> c2;
        if (isUndo) {
            QByteArray stream;
            in >> stream;
            HCell b = c1;
            HCell e = c2;
            HCellGroups::adjustCellsLocation(b, e);
            if (!in.atEnd())
                in >> b >> e;
            // The merged group, then the groups the stream brings back;
            // groups only reaching into b..e were never touched and stay.
            sheet.unmergeCells(c1, c2);
            removeGroupsInside(sheet, b, e);
            sheet.removeCellData(b.x(), b.y(), e.x(), e.y(), true, false);
            loadRange(sheet, stream, b, HCell(-1, -1), true);
        } else {
            sheet.mergeCells(c1, c2, true, nullptr);
        }
        sheet.setSelBeginEndCell(c1, c2);
        break;
    }
    case Unmerge:
    case CellRange: {
        HCell c1, c2;
        QByteArray stream;
        in >> c1 >> c2 >> stream;
        // Redoing an unmerge must take the groups away again; the snapshot
        // holds the groups of its state, so removing them first is exact.
        // An unmerge records a range holding every group it removes, so
        // groups reaching outside the range were not part of it and stay.
        removeGroupsInside(sheet, c1, c2);
        sheet.removeCellData(c1.x(), c1.y(), c2.x(), c2.y(), true, false);
        loadRange(sheet, stream, c1, c2, false);
        sheet.setSelBeginEndCell(c1, c2);
        break;
    }
    case MovedCells: {
        HCell c1, c2, c3, c4;
        QByteArray stream;
        in >> c1 >> c2 >> c3 >> c4 >> stream;
        // Moved and pasted groups keep their whole extent even where it
        // reaches past c3..c4, so the groups beginning in c3..c4 are those
        // of the snapshot, whole: the others go, and the load keeps them
        // whole (its target is the stream's own extent, c3..c4).
        removeGroupsBeginningIn(sheet, c3, c4);
        sheet.removeCellData(c3.x(), c3.y(), c4.x(), c4.y(), true, false);
        loadRange(sheet, stream, c3, HCell(-1, -1), false);
        // After the load, which grows the sheet to c3..c4 again.
        if (!in.atEnd())
            replayLineState(sheet, in);
        sheet.setSelBeginEndCell(c1, c2);
        break;
    }
    default:
        break;
    }
}
