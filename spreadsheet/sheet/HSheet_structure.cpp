// Structural edits of a sheet: inserting and removing rows and columns,
// merging and unmerging, clearing ranges and moving merged groups off hidden
// lines, together with the shifting of cell references that keeps formulas
// and hyperlinks naming the same cells.
//
// Records follow their lines by re-keying the cell map (whole row maps move
// for rows, entries within each row map for columns), so the cost of an edit
// follows the number of records and groups, not the size of the sheet.
#include <QPair>
#include <QVector>

#include <algorithm>

#include "spreadsheet/files/HSheetLoader.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/sheet/HSheetExpression.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// ---- Re-keying ----

// Moves every entry with key >= from by delta (either sign). The keys the
// entries land on must be free: below `from` nothing lies in from + delta..
// from - 1 when delta is negative. Entries are taken out in ascending order
// and put back behind the remaining ones, so each insert is a hinted append.
template<typename T>
void shiftKeys(QMap<int, T> &map, int from, int delta)
{
    auto it = map.lowerBound(from);
    if (it == map.end() || delta == 0)
        return;
    QVector<QPair<int, T>> moved;
    while (it != map.end()) {
        moved.append(qMakePair(it.key(), it.value()));
        it = map.erase(it);
    }
    for (const auto &entry : qAsConst(moved))
        map.insert(map.constEnd(), entry.first + delta, entry.second);
}

// ---- Merged groups along one axis ----

enum class Axis { Columns, Rows };

int along(Axis axis, const HCell &cell)
{
    return axis == Axis::Columns ? cell.x() : cell.y();
}

HCell withAlong(Axis axis, const HCell &cell, int value)
{
    return axis == Axis::Columns ? HCell(value, cell.y()) : HCell(cell.x(), value);
}

HCell movedAlong(Axis axis, const HCell &cell, int delta)
{
    return withAlong(axis, cell, along(axis, cell) + delta);
}

// Takes one registered group out and clears its begin record's mark. Done
// before the records move, so the mark is cleared on the group's own record.
void dropGroup(HSheet &sheet, const HCell &bCell)
{
    sheet.getCellGroups()->removeCellGroup(bCell);
    if (HCellData *p = sheet.getCellDataP(bCell))
        p->setIsCellGroup(false);
}

// The groups reaching line `index` or beyond, each taken out of the
// registry; they are merged again once the records have moved.
QMap<HCell, HCell> takeGroupsFrom(HSheet &sheet, Axis axis, int index)
{
    QMap<HCell, HCell> taken;
    const QMap<HCell, HCell> &groups = sheet.getAllGroupCells();
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        if (along(axis, it.value()) >= index)
            taken.insert(it.key(), it.value());
    }
    for (auto it = taken.constBegin(); it != taken.constEnd(); ++it)
        dropGroup(sheet, it.key());
    return taken;
}

// Merges the taken groups again after `count` lines were inserted at index:
// a group beginning before index grows, one beginning at or after it moves.
void remergeAfterInsert(HSheet &sheet, Axis axis, const QMap<HCell, HCell> &taken, int index,
                        int count)
{
    for (auto it = taken.constBegin(); it != taken.constEnd(); ++it) {
        HCell bCell = it.key();
        if (along(axis, bCell) >= index)
            bCell = movedAlong(axis, bCell, count);
        sheet.mergeCells(bCell, movedAlong(axis, it.value(), count), true);
    }
}

// Merges the taken groups again after lines index..last were removed. A
// group beginning in the removed lines is gone; one ending in them shrinks
// to index - 1 (a single cell is no group); one reaching past them loses
// their number of lines; one after them moves back.
void remergeAfterRemove(HSheet &sheet, Axis axis, const QMap<HCell, HCell> &taken, int index,
                        int last)
{
    const int count = last - index + 1;
    for (auto it = taken.constBegin(); it != taken.constEnd(); ++it) {
        const HCell bCell = it.key();
        const HCell eCell = it.value();
        const int b = along(axis, bCell);
        const int e = along(axis, eCell);
        if (b >= index && b <= last)
            continue;
        if (b > last) {
            sheet.mergeCells(movedAlong(axis, bCell, -count), movedAlong(axis, eCell, -count),
                             true);
        } else if (e <= last) {
            const HCell end = withAlong(axis, eCell, index - 1);
            if (end != bCell)
                sheet.mergeCells(bCell, end, true);
        } else {
            sheet.mergeCells(bCell, movedAlong(axis, eCell, -count), true);
        }
    }
}

// The header is never edited; inserting at the count appends.
int clampInsertIndex(int index, int lineCount)
{
    return qBound(1, index, qMax(lineCount, 1));
}

// ---- Reference shifting ----

// The last data column and row a sheet can have, as the loaders cap them. A
// run naming a cell past them (TOTAL2, PAGE12) is a word, not a reference; a
// reference moved past them names no cell and becomes DeletedReference.
constexpr qint64 s_lastColumn = HSheetLoader::MaxColumnCount - 1;
constexpr qint64 s_lastRow = HSheetLoader::MaxRowCount - 1;
// Runs with more letters or digits than any cell on a sheet has read as
// lying beyond every limit, so no long run overflows.
constexpr int s_maxLetters = 7;
constexpr int s_maxDigits = 10;
constexpr qint64 s_beyondLimits = qint64(1) << 40;

// One axis of a reference shift: lines from `threshold` on move by `delta`;
// a negative delta means lines threshold..threshold - delta - 1 are gone.
// Positions are 64-bit so that no written reference overflows when shifted.
struct AxisShift
{
    int threshold;
    int delta;
    qint64 last; // past this, a moved reference names no cell
    // A copy's shift (a fill) removes nothing: with clamps, every reference
    // moves by delta and is then clamped into low..high (the lowest bound
    // first, so that the highest wins where they cross).
    bool clamps = false;
    qint64 low = 1;
    qint64 high = 1;

    bool isActive() const { return threshold >= 0 && delta != 0; }
    bool isRemoved(qint64 v) const
    {
        return !clamps && threshold >= 0 && delta < 0 && v >= threshold
            && v < qint64(threshold) - delta;
    }
    qint64 shifted(qint64 v) const
    {
        if (clamps)
            return std::min(std::max(v + delta, low), high);
        return threshold >= 0 && v >= threshold ? qMax<qint64>(1, v + delta) : v;
    }
    // One end of a range whose other end survives: an end in the removed
    // lines moves to the nearest line of the range that remains.
    qint64 rangeEnd(qint64 v, qint64 other) const
    {
        if (!isRemoved(v))
            return shifted(v);
        return v <= other ? threshold : threshold - 1;
    }
};

// Column number of capital letters, or s_beyondLimits for too many of them.
qint64 columnOf(const QStringRef &letters)
{
    if (letters.size() > s_maxLetters)
        return s_beyondLimits;
    qint64 value = 0;
    for (const QChar c : letters)
        value = value * 26 + (c.unicode() - 'A' + 1);
    return value;
}

// Row number of digits without leading zero, or s_beyondLimits.
qint64 rowOf(const QStringRef &digits)
{
    if (digits.size() > s_maxDigits)
        return s_beyondLimits;
    qint64 value = 0;
    for (const QChar c : digits)
        value = value * 10 + (c.unicode() - '0');
    return value;
}

QString cellName(qint64 column, qint64 row)
{
    return HSheet::HCellToCellIndex(HCell(int(column), int(row)));
}

bool isCapital(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool isRowDigit(QChar c, bool first)
{
    return c >= QLatin1Char(first ? '1' : '0') && c <= QLatin1Char('9');
}

// Characters of a sheet name written before "!".
bool isSheetNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('|');
}

// A candidate reference: capitals and a row number without leading zero.
struct RefToken
{
    int begin = 0;   // a "$" right before the letters included
    int letters = 0; // first capital
    int end = 0;     // one past the last digit
    qint64 column = 0;
    qint64 row = 0;
};

// Rewrites the references of one text. Quoted literals are skipped whole
// (a backslash escapes the next character); the last one is remembered
// because a quoted sheet name ('My sheet'!A1) qualifies what follows it.
class ReferenceShifter
{
public:
    // With keepQualified a reference qualified with the sheet's own name
    // stays as well (a copy's shift leaves every qualified reference).
    ReferenceShifter(const QString &text, const HSheet &sheet, const QSet<QString> *excluded,
                     AxisShift columns, AxisShift rows, bool keepQualified = false)
        : m_text(text)
        , m_sheet(sheet)
        , m_excluded(excluded)
        , m_columns(columns)
        , m_rows(rows)
        , m_keepQualified(keepQualified)
    {
    }

    // False when nothing changed; `out` is then left alone.
    bool run(QString &out);

private:
    enum class Qualifier { None, OwnSheet, OtherSheet };

    // At a capital: reads the run and its row number. False for anything
    // else, with `next` past what was read (a fixed A$1 form as a whole).
    bool readToken(int pos, RefToken &token, int &next) const;
    // Whether a read token is a cell reference at all.
    bool isReference(const RefToken &token) const;
    Qualifier qualifierOf(int begin) const;
    // After "first:" an optional repeated sheet name, then the range's end.
    bool readRangeEnd(const RefToken &first, RefToken &second) const;
    void replace(int from, int to, const QString &with);
    void rewriteSingle(const RefToken &token);
    void rewriteRange(const RefToken &first, const RefToken &second);

    const QString &m_text;
    const HSheet &m_sheet;
    const QSet<QString> *m_excluded;
    const AxisShift m_columns;
    const AxisShift m_rows;
    const bool m_keepQualified;
    int m_lastQuoteEnd = -2;
    QString m_lastQuoted;
    QString m_out;
    int m_copied = 0;
    bool m_changed = false;
};

bool ReferenceShifter::readToken(int pos, RefToken &token, int &next) const
{
    const int n = m_text.size();
    int j = pos;
    while (j < n && isCapital(m_text.at(j)))
        ++j;
    next = j;
    if (j < n && m_text.at(j) == QLatin1Char('$') && j + 1 < n
        && isRowDigit(m_text.at(j + 1), true)) {
        // A$1: never a reference, and its digits must not start another.
        next = j + 1;
        while (next < n && isRowDigit(m_text.at(next), false))
            ++next;
        return false;
    }
    if (j == pos || j >= n || !isRowDigit(m_text.at(j), true))
        return false;
    int k = j + 1;
    while (k < n && isRowDigit(m_text.at(k), false))
        ++k;
    next = k;
    token.letters = pos;
    token.begin = pos > 0 && m_text.at(pos - 1) == QLatin1Char('$') ? pos - 1 : pos;
    token.end = k;
    token.column = columnOf(m_text.midRef(pos, j - pos));
    token.row = rowOf(m_text.midRef(j, k - j));
    return true;
}

bool ReferenceShifter::isReference(const RefToken &token) const
{
    if (token.column < 1 || token.row < 1 || token.column > m_columns.last
        || token.row > m_rows.last)
        return false;
    if (token.end < m_text.size()) {
        const QChar after = m_text.at(token.end);
        if (after == QLatin1Char('('))
            return false; // a function name such as LOG10
        if (after == QLatin1Char('!')
            && !(token.end + 1 < m_text.size() && m_text.at(token.end + 1) == QLatin1Char('=')))
            return false; // the sheet name of a qualified reference; "!=" compares
    }
    const QString run = m_text.mid(token.letters, token.end - token.letters);
    if (m_excluded && m_excluded->contains(run))
        return false;
    const HSpreadsheet *book = m_sheet.spreadsheet();
    return !(book && book->isSheetName(run) != -1);
}

ReferenceShifter::Qualifier ReferenceShifter::qualifierOf(int begin) const
{
    if (begin < 1 || m_text.at(begin - 1) != QLatin1Char('!'))
        return Qualifier::None;
    const int bang = begin - 1;
    QString name;
    if (bang - 1 == m_lastQuoteEnd) {
        name = m_lastQuoted;
    } else {
        int a = bang;
        while (a > 0 && isSheetNameChar(m_text.at(a - 1)))
            --a;
        name = m_text.mid(a, bang - a);
    }
    if (name.isEmpty())
        return Qualifier::None;
    return name == m_sheet.sheetName() ? Qualifier::OwnSheet : Qualifier::OtherSheet;
}

bool ReferenceShifter::readRangeEnd(const RefToken &first, RefToken &second) const
{
    const int n = m_text.size();
    if (first.end >= n || m_text.at(first.end) != QLatin1Char(':'))
        return false;
    int p = first.end + 1;
    int q = p;
    while (q < n && isSheetNameChar(m_text.at(q)))
        ++q;
    if (q > p && q < n && m_text.at(q) == QLatin1Char('!'))
        p = q + 1;
    if (p < n && m_text.at(p) == QLatin1Char('$'))
        ++p;
    int next = p;
    return p < n && isCapital(m_text.at(p)) && readToken(p, second, next)
        && isReference(second);
}

void ReferenceShifter::replace(int from, int to, const QString &with)
{
    m_out += m_text.midRef(m_copied, from - m_copied);
    m_out += with;
    m_copied = to;
    m_changed = true;
}

void ReferenceShifter::rewriteSingle(const RefToken &token)
{
    if (m_columns.isRemoved(token.column) || m_rows.isRemoved(token.row)) {
        replace(token.begin, token.end, QLatin1String(HSheetExpression::DeletedReference));
        return;
    }
    const qint64 column = m_columns.shifted(token.column);
    const qint64 row = m_rows.shifted(token.row);
    if (column == token.column && row == token.row)
        return;
    // Moved past the last line.
    if (column > m_columns.last || row > m_rows.last) {
        replace(token.begin, token.end, QLatin1String(HSheetExpression::DeletedReference));
        return;
    }
    replace(token.letters, token.end, cellName(column, row));
}

void ReferenceShifter::rewriteRange(const RefToken &first, const RefToken &second)
{
    // Both ends in the removed lines: so is every line between them.
    if ((m_columns.isRemoved(first.column) && m_columns.isRemoved(second.column))
        || (m_rows.isRemoved(first.row) && m_rows.isRemoved(second.row))) {
        replace(first.begin, second.end, QLatin1String(HSheetExpression::DeletedReference));
        return;
    }
    const qint64 aColumn = m_columns.rangeEnd(first.column, second.column);
    const qint64 aRow = m_rows.rangeEnd(first.row, second.row);
    const qint64 bColumn = m_columns.rangeEnd(second.column, first.column);
    const qint64 bRow = m_rows.rangeEnd(second.row, first.row);
    const bool aMoved = aColumn != first.column || aRow != first.row;
    const bool bMoved = bColumn != second.column || bRow != second.row;
    if (!aMoved && !bMoved)
        return;
    // A range with an end that moved where no cell is names no cells.
    const bool lost = (aMoved && (aColumn > m_columns.last || aRow > m_rows.last))
        || (bMoved && (bColumn > m_columns.last || bRow > m_rows.last));
    if (lost) {
        replace(first.begin, second.end, QLatin1String(HSheetExpression::DeletedReference));
        return;
    }
    if (aMoved)
        replace(first.letters, first.end, cellName(aColumn, aRow));
    if (bMoved)
        replace(second.letters, second.end, cellName(bColumn, bRow));
}

bool ReferenceShifter::run(QString &out)
{
    const int n = m_text.size();
    QChar quote;
    int quoteStart = 0;
    int i = 0;
    while (i < n) {
        const QChar c = m_text.at(i);
        if (!quote.isNull()) {
            if (c == QLatin1Char('\\')) {
                i += 2;
                continue;
            }
            if (c == quote) {
                m_lastQuoteEnd = i;
                m_lastQuoted = m_text.mid(quoteStart + 1, i - quoteStart - 1);
                quote = QChar();
            }
            ++i;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            quoteStart = i;
            ++i;
            continue;
        }
        if (!isCapital(c)) {
            ++i;
            continue;
        }
        RefToken first;
        int next = i + 1;
        if (!readToken(i, first, next) || !isReference(first)) {
            i = next;
            continue;
        }
        RefToken second;
        const bool isRange = readRangeEnd(first, second);
        const Qualifier kept = m_keepQualified ? Qualifier::OwnSheet : Qualifier::OtherSheet;
        const auto isKept = [&](const RefToken &t) {
            const Qualifier q = qualifierOf(t.begin);
            return q == Qualifier::OtherSheet || q == kept;
        };
        const bool isOther = isKept(first) || (isRange && isKept(second));
        if (!isOther) {
            if (isRange)
                rewriteRange(first, second);
            else
                rewriteSingle(first);
        }
        i = isRange ? second.end : first.end;
    }
    if (!m_changed)
        return false;
    m_out += m_text.midRef(m_copied);
    out = m_out;
    return true;
}

} // namespace

bool HSheet::clampLineRemoval(int lastLine, int &index, int &count)
{
    if (index < 1 || index > lastLine || count <= 0)
        return false;
    count = qMin(count, lastLine - index + 1);
    if (index == 1 && count == lastLine) {
        index = 2;
        count = lastLine - 1;
    }
    return count > 0;
}

// ---- Inserting rows and columns ----

void HSheet::insertColumn(int index, int count)
{
    if (count <= 0)
        return;
    index = clampInsertIndex(index, getColumnCount());
    insertColumn_i(index, count);
    adjustAllExpr(index, -1, count, 0);
    calcShowCellsExpression();
    calcFixColumnsWidth();
    calcPageInfo(nullptr, nullptr);
}

void HSheet::insertRow(int index, int count)
{
    if (count <= 0)
        return;
    index = clampInsertIndex(index, getRowCount());
    insertRow_i(index, count);
    adjustAllExpr(-1, index, 0, count);
    calcShowCellsExpression();
    calcFixRowsHeight();
    calcPageInfo(nullptr, nullptr);
}

void HSheet::insertColumn_i(int index, int count)
{
    if (count <= 0)
        return;
    index = clampInsertIndex(index, getColumnCount());
    const QMap<HCell, HCell> taken = takeGroupsFrom(*this, Axis::Columns, index);
    for (HRowCellMap *rowMap : qAsConst(*m_cellDataMap))
        rowMap->shiftKeys(index, count);
    m_columns->insert(index, count);
    remergeAfterInsert(*this, Axis::Columns, taken, index, count);
}

void HSheet::insertRow_i(int index, int count)
{
    if (count <= 0)
        return;
    index = clampInsertIndex(index, getRowCount());
    const QMap<HCell, HCell> taken = takeGroupsFrom(*this, Axis::Rows, index);
    shiftKeys(*m_cellDataMap, index, count);
    m_rows->insert(index, count);
    remergeAfterInsert(*this, Axis::Rows, taken, index, count);
}

// ---- Removing rows and columns ----

void HSheet::removeColumn(int index, int count)
{
    const int lastColumn = getColumnCount() - 1;
    if (!HSheet::clampLineRemoval(lastColumn, index, count))
        return;
    const int last = index + count - 1;

    const QMap<HCell, HCell> taken = takeGroupsFrom(*this, Axis::Columns, index);
    removeCellData(index, 1, last, getRowCount() - 1, true, false);
    // Also what lies in the header row, so the moved entries land on free keys.
    for (auto it = m_cellDataMap->begin(); it != m_cellDataMap->end();) {
        removeColumnCellDataMap(*it.value(), index, last, false, true);
        it.value()->shiftKeys(last + 1, -count);
        if (it.value()->isEmpty()) {
            m_rowStore.destroy(it.value());
            minusMallocCount();
            it = m_cellDataMap->erase(it);
        } else {
            ++it;
        }
    }
    remergeAfterRemove(*this, Axis::Columns, taken, index, last);

    if (m_selFrame->endCell().x() == lastColumn)
        moveSelFrame(-count, 0, false, false);
    adjustAllExpr(index, -1, -count, 0);
    // From the back: the list then shifts only what follows the removed block.
    for (int c = last; c >= index; --c)
        m_columns->removeAt(c);
    if (m_columns->size() < 2)
        appendColumn_i(1);
    m_selFrame->adjustSelFrame();

    calcShowCellsExpression();
    calcFixColumnsWidth();
    calcPageInfo(nullptr, nullptr);
}

void HSheet::removeRow(int index, int count)
{
    const int lastRow = getRowCount() - 1;
    if (!HSheet::clampLineRemoval(lastRow, index, count))
        return;
    const int last = index + count - 1;

    const QMap<HCell, HCell> taken = takeGroupsFrom(*this, Axis::Rows, index);
    removeCellData(1, index, getColumnCount() - 1, last, true, false);
    // Also what lies in the header column, so the moved rows land on free keys.
    removeRowCellDataMap(index, last, true);
    shiftKeys(*m_cellDataMap, last + 1, -count);
    remergeAfterRemove(*this, Axis::Rows, taken, index, last);

    if (m_selFrame->endCell().y() == lastRow)
        moveSelFrame(0, -count, false, false);
    adjustAllExpr(-1, index, 0, -count);
    for (int r = last; r >= index; --r)
        m_rows->removeAt(r);
    if (m_rows->size() < 2)
        appendRow_i(1);
    m_selFrame->adjustSelFrame();

    calcShowCellsExpression();
    calcFixRowsHeight();
    calcPageInfo(nullptr, nullptr);
}

// ---- Cell data and merging ----

void HSheet::removeRangeCellDataMap(const HCell &bCell, const HCell &eCell, bool keepFirst,
                                    bool isDelete)
{
    if (m_cellDataMap->isEmpty() || bCell.x() > eCell.x())
        return;
    auto it = m_cellDataMap->lowerBound(bCell.y());
    while (it != m_cellDataMap->end() && it.key() <= eCell.y()) {
        removeColumnCellDataMap(*it.value(), bCell.x(), eCell.x(),
                                keepFirst && it.key() == bCell.y(), isDelete);
        if (it.value()->isEmpty()) {
            m_rowStore.destroy(it.value());
            minusMallocCount();
            it = m_cellDataMap->erase(it);
        } else {
            ++it;
        }
    }
}

void HSheet::mergeCells(const HCell &bCell, const HCell &eCell, bool isCreateCell, HCellData *p)
{
    if (bCell == eCell)
        return;
    HCell b = bCell;
    HCell e = eCell;
    HCellGroups::adjustCellsLocation(b, e);
    if (isCreateCell) {
        removeRangeCellDataMap(b, e, true, true);
        m_cellGroups->removeCellGroupsInRange(b, e);
    }
    if (!p)
        p = getCellDataP(b, true);
    p->setIsCellGroup(true);
    m_cellGroups->insertCellGroup(b, e);
}

void HSheet::mergeSelCells()
{
    mergeCells(m_selFrame->beginCell(), m_selFrame->endCell(), true);
}

void HSheet::unmergeCells(const HCell &bCell, const HCell &eCell)
{
    if (bCell == eCell)
        return;
    HCell b = bCell;
    HCell e = eCell;
    HCellGroups::adjustCellsLocation(b, e);
    m_cellGroups->removeCellGroupsInRange(b, e);
}

void HSheet::unmergeSelCells()
{
    unmergeCells(m_selFrame->beginCell(), m_selFrame->endCell());
}

const QMap<HCell, HCell> &HSheet::getAllGroupCells() const
{
    return m_cellGroups->groups();
}

void HSheet::removeCellData(int bCol, int bRow, int eCol, int eRow, bool isDelFormat,
                            bool isDelGroups)
{
    if (bCol > eCol || bRow > eRow || eCol < 0 || eRow < 0)
        return;
    // Negative begins would read as open ends in removeColumnCellDataMap.
    bCol = qMax(bCol, 0);
    bRow = qMax(bRow, 0);
    if (isDelGroups)
        m_cellGroups->removeCellGroupsInRange(HCell(bCol, bRow), HCell(eCol, eRow));
    if (isDelFormat) {
        removeRangeCellDataMap(HCell(bCol, bRow), HCell(eCol, eRow), false, true);
        return;
    }
    for (auto row = m_cellDataMap->lowerBound(bRow);
         row != m_cellDataMap->end() && row.key() <= eRow; ++row) {
        HRowCellMap &rowMap = *row.value();
        for (auto it = rowMap.lowerBound(bCol); it != rowMap.end() && it.key() <= eCol; ++it)
            it.value()->setTextIndex(0);
    }
}

void HSheet::removeSelCellData(bool isDelFormat, bool isDelGroups)
{
    const HCellRange range = m_selFrame->getMaxSelCellRange();
    removeCellData(range.beginCell().x(), range.beginCell().y(), range.endCell().x(),
                   range.endCell().y(), isDelFormat, isDelGroups);
}

void HSheet::adjustPositionOfGroupCell()
{
    // Collected first: moving a group creates and marks records.
    QVector<HCell> marked;
    for (auto row = m_cellDataMap->cbegin(); row != m_cellDataMap->cend(); ++row) {
        for (auto it = row.value()->cbegin(); it != row.value()->cend(); ++it) {
            if (it.value()->getIsCellGroup())
                marked.append(HCell(it.key(), row.key()));
        }
    }
    for (const HCell &bCell : qAsConst(marked)) {
        const auto group = m_cellGroups->groups().constFind(bCell);
        if (group == m_cellGroups->groups().constEnd())
            continue;
        const HCell eCell = group.value();
        int column = bCell.x();
        while (column <= eCell.x() && getColumnWidth(column) == 0)
            ++column;
        int row = bCell.y();
        while (row <= eCell.y() && getRowHeight(row) == 0)
            ++row;
        const HCell first(column, row);
        // Wholly hidden, or already visible at its begin cell.
        if (column > eCell.x() || row > eCell.y() || first == bCell)
            continue;
        unmergeCells(bCell, eCell);
        HCellData *target = getCellDataP(first, true);
        *target = *getCellDataP(bCell);
        if (first != eCell)
            mergeCells(first, eCell, false);
    }
}

// ---- Shifting references ----

void HSheet::adjustAllExpr(int c0, int r0, int dx, int dy)
{
    for (HRowCellMap *rowMap : qAsConst(*m_cellDataMap)) {
        for (HCellData *p : qAsConst(*rowMap))
            adjustSingleCellAllExpr(p, c0, r0, dx, dy);
    }
}

void HSheet::adjustSingleCellAllExpr(HCellData *p, int c0, int r0, int dx, int dy)
{
    if (!p)
        return;
    HTextsLibrary *texts = m_spreadsheet ? m_spreadsheet->textsLibrary() : nullptr;
    if (p->m_isExpression && texts && p->m_textIndex != 0) {
        QString text = texts->at(p->m_textIndex);
        const QString before = text;
        adjustExprStr(text, c0, r0, dx, dy, nullptr);
        if (text != before)
            p->m_textIndex = texts->findText(text, true);
    }
    if (!p->hyperlink().isEmpty()) {
        QString link = p->hyperlink();
        adjustExprStr(link, c0, r0, dx, dy, nullptr);
        if (link != p->hyperlink())
            p->setHyperlink(link);
    }
}

void HSheet::adjustExprStr(QString &str, int c0, int r0, int dx, int dy, QSet<QString> *excluded)
{
    const AxisShift columns {c0, dx, s_lastColumn};
    const AxisShift rows {r0, dy, s_lastRow};
    if (!columns.isActive() && !rows.isActive())
        return;
    ReferenceShifter(str, *this, excluded, columns, rows).run(str);
}

// ---- Offsetting copied expressions ----

void HSheet::offsetExpressionOfSingleCell(const HCell &cell, int dx, int dy)
{
    const HCellData *p = getCellDataPConst(cell.x(), cell.y());
    if (!p || !p->m_isExpression)
        return;
    QString text = getCellText(cell.x(), cell.y());
    offsetExprStr(text, dx, dy, HCell(1, 1), HCell(getColumnCount() - 1, getRowCount() - 1));
    setSingleCellText(cell.x(), cell.y(), text, QString(), nullptr);
}

void HSheet::offsetExprStr(QString &str, int dx, int dy, const HCell &lowest,
                           const HCell &highest) const
{
    AxisShift columns {1, dx, s_lastColumn};
    columns.clamps = true;
    columns.low = lowest.x();
    columns.high = highest.x();
    AxisShift rows {1, dy, s_lastRow};
    rows.clamps = true;
    rows.low = lowest.y();
    rows.high = highest.y();
    ReferenceShifter(str, *this, nullptr, columns, rows, true).run(str);
}

void HSheet::offsetExpressionOfCells(const HCell &bCell, const HCell &eCell, int dx, int dy)
{
    // Cells first: setSingleCellText may replace records of the rows walked.
    QVector<HCell> cells;
    for (auto row = m_cellDataMap->lowerBound(bCell.y());
         row != m_cellDataMap->end() && row.key() <= eCell.y(); ++row) {
        const HRowCellMap &rowMap = *row.value();
        for (auto it = rowMap.lowerBound(bCell.x()); it != rowMap.end() && it.key() <= eCell.x();
             ++it)
            cells.append(HCell(it.key(), row.key()));
    }
    for (const HCell &cell : qAsConst(cells))
        offsetExpressionOfSingleCell(cell, dx, dy);
}

void HSheet::offsetExpressionOfRange(const HCell &srcBCell, const HCell &srcECell,
                                     const HCell &dstBCell, const HCell &dstECell, Qt::Edge edge)
{
    const int w = srcECell.x() - srcBCell.x() + 1;
    const int h = srcECell.y() - srcBCell.y() + 1;
    if (w <= 0 || h <= 0)
        return;
    // Each copy moves its references by its own distance from the source, so
    // a block of several lines keeps pointing at the same relative cells.
    switch (edge) {
    case Qt::BottomEdge:
        for (int y = srcBCell.y() + h; y <= dstECell.y(); y += h)
            offsetExpressionOfCells(HCell(srcBCell.x(), y), HCell(srcECell.x(), y + h - 1), 0,
                                    y - srcBCell.y());
        break;
    case Qt::RightEdge:
        for (int x = srcBCell.x() + w; x <= dstECell.x(); x += w)
            offsetExpressionOfCells(HCell(x, dstBCell.y()), HCell(x + w - 1, dstECell.y()),
                                    x - srcBCell.x(), 0);
        break;
    case Qt::TopEdge:
        for (int y = dstBCell.y(); y < srcBCell.y(); y += h)
            offsetExpressionOfCells(HCell(srcBCell.x(), y), HCell(srcECell.x(), y + h - 1), 0,
                                    y - srcBCell.y());
        break;
    case Qt::LeftEdge:
        for (int x = dstBCell.x(); x < srcBCell.x(); x += w)
            offsetExpressionOfCells(HCell(x, dstBCell.y()), HCell(x + w - 1, dstECell.y()),
                                    x - srcBCell.x(), 0);
        break;
    }
}
