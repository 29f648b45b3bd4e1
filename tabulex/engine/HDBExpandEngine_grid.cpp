// The engine's output grid: ordered lists of column and row attributes that
// expansion inserts into, with a position table per list so that a
// neighbour step never searches, and index tables renumbered once per level.
#include "tabulex/engine/HDBExpandEngine.h"

#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/report/HTimingLog.h"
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

template <typename List, typename Index, typename ByIndex>
void renumber(List &list, Index &index, ByIndex &byIndex)
{
    index.clear();
    byIndex.clear();
    index.reserve(int(list.size()));
    byIndex.reserve(int(list.size()));
    int n = 0;
    for (auto *attr : list) {
        index.insert(attr, n);
        byIndex.insert(n, attr);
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
    // The repeated-row records refresh their row indexes here once fixed and
    // repeated rows exist; until then there are none.
    log.addElapsed(QStringLiteral("updateColumnRowsIndexList time: "));
}
