// Fixed and repeated rows of paged output: the repeated row groups of the
// output rows, where pages start, and the copies of title, foot, group head
// and group foot rows and of title columns at every page start.
//
// Copies go in by list position (the linked row and column lists), so no
// numbering is needed while they are made: the grid is renumbered once at
// the end, which gives every index the same value a renumbering after each
// page would have given it, at the cost of one pass instead of one per page.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QHash>

#include <algorithm>

#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace {

// Hidden rows and columns take no room on a page.
int heightOf(const HRowAttribute *row)
{
    return row && row->m_isVisible ? row->m_height : 0;
}

int widthOf(const HColumnAttribute *column)
{
    return column && column->m_isVisible ? column->m_width : 0;
}

int kindOf(const HRowAttribute *row)
{
    return int(row->m_repeatedRowType);
}

HRowAttribute designRow(const HDBSheet *sheet, int i)
{
    const HSheetRows *rows = sheet ? sheet->getSheetRows() : nullptr;
    const HRowAttribute *attr = rows ? rows->at(i) : nullptr;
    return attr ? *attr : HRowAttribute();
}

HColumnAttribute designColumn(const HDBSheet *sheet, int i)
{
    const HSheetColumns *columns = sheet ? sheet->getSheetColumns() : nullptr;
    const HColumnAttribute *attr = columns ? columns->at(i) : nullptr;
    return attr ? *attr : HColumnAttribute();
}

} // namespace

void HDBExpandEngine::copyTexts(HDBCellExpander *to, HDBCellExpander *from)
{
    // The texts as they are: applying the value rules again would, for one,
    // put the paragraph spaces in twice.
    to->m_value = from->m_value;
    to->m_showText = from->m_showText;
    // A computed expression's copy holds the result, which computed once
    // more would be read as an expression ("10-4" would become 6). It leaves
    // the expression list, so the second sweeps count only what is open.
    if (m_calculatedExpanders.contains(from)) {
        if (!m_exprExpanders.isEmpty() && m_exprExpanders.last() == to)
            m_exprExpanders.removeLast();
        m_calculatedExpanders.insert(to);
    }
}

// ---- Repeated row groups ----

void HDBExpandEngine::prepareRepeatedRow()
{
    m_repeatedRowInfos.clear();
    m_headRowGroups.clear();
    m_footRowGroups.clear();

    HRepeatedRowInfo work(this);
    const auto store = [&] {
        work.calcRowHeight();
        m_repeatedRowInfos.append(work);
        work.clear();
    };
    int previous = 0;
    for (HRowAttribute *row : m_rows) {
        const int kind = kindOf(row);
        if (kind == HStyle::RepeatedRowType_HeadRow) {
            if (previous != HStyle::RepeatedRowType_HeadRow) {
                // A head begun earlier and never closed by an ordinary row
                // is dropped.
                work.clear();
                work.m_headFirstRow = row;
                work.m_headRowCount = 0;
            }
            work.m_headLastRow = row;
            ++work.m_headRowCount;
        }
        if (work.m_headRowCount > 0) {
            if (kind == HStyle::RepeatedRowType_None && work.m_bodyFirstRow && work.m_bodyLastRow) {
                store();
            } else if (kind == HStyle::RepeatedRowType_RowRegion) {
                if (previous != HStyle::RepeatedRowType_RowRegion) {
                    work.m_bodyFirstRow = row;
                    work.m_bodyRowCount = 0;
                }
                work.m_bodyLastRow = row;
                ++work.m_bodyRowCount;
            } else if (kind == HStyle::RepeatedRowType_FootRow) {
                if (previous != HStyle::RepeatedRowType_FootRow) {
                    work.m_footFirstRow = row;
                    work.m_footRowCount = 0;
                }
                work.m_footLastRow = row;
                ++work.m_footRowCount;
            }
        }
        previous = kind;
    }
    if (work.m_headRowCount > 0 && work.m_bodyFirstRow && work.m_bodyLastRow)
        store();

    if (!m_cellModelMap)
        return;
    for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        for (auto it = model->m_ownerTable.cbegin(); it != model->m_ownerTable.cend(); ++it) {
            HDBCellExpander *owner = it.key();
            HRowAttribute *row = owner->m_firstRow;
            if (!row)
                continue;
            if (kindOf(row) == HStyle::RepeatedRowType_HeadRow)
                m_headRowGroups[row].append(owner);
            else if (kindOf(row) == HStyle::RepeatedRowType_FootRow)
                m_footRowGroups[row].append(owner);
        }
    }
}

// ---- Pagination ----

void HDBExpandEngine::insertFixedColRow()
{
    m_fixedRowList.clear();
    m_fixedColumnList.clear();
    m_fixedRowMap.clear();
    m_fixedColumnMap.clear();
    for (HRepeatedRowInfo &group : m_repeatedRowInfos)
        group.m_breakPositions.clear();
    if (!m_designSheet)
        return;

    double width = 0;
    double height = 0;
    m_designSheet->calcPageInfo_i(&width, &height);

    QHash<HRowAttribute *, int> breakEntries;
    findRowPageStarts(height, breakEntries);
    findColumnPageStarts(width);

    QList<HRowAttribute *> pageTops;
    pageTops.reserve(m_fixedRowList.size());
    for (int i = 0; i < m_fixedRowList.size(); ++i)
        pageTops.append(nullptr);
    insertTitleRows(pageTops);
    insertFootRows(pageTops);
    insertGroupHeadsAndFeet(pageTops, breakEntries);
    insertTitleColumns();

    updateColumnRowsIndexList();
    for (HRowAttribute *row : qAsConst(m_fixedRowList))
        m_fixedRowMap.insert(m_rowIndexes.value(row, -1), row);
    for (HColumnAttribute *column : qAsConst(m_fixedColumnList))
        m_fixedColumnMap.insert(m_columnIndexes.value(column, -1), column);
}

void HDBExpandEngine::findRowPageStarts(double pageHeight,
                                        QHash<HRowAttribute *, int> &breakEntries)
{
    if (m_rows.size() < 2)
        return;
    const double titleHeight = m_designSheet->getFixDataRowsHeight();
    const double footHeight = m_designSheet->getFixedFootRowsHeight();

    // The current group changes where a body begins or the row before ends
    // one; among the groups that match a row the last one in the list
    // decides, so the tables keep the last index per row.
    QHash<HRowAttribute *, int> byBodyFirst;
    QHash<HRowAttribute *, int> byBodyLast;
    for (int i = 0; i < m_repeatedRowInfos.size(); ++i) {
        byBodyFirst.insert(m_repeatedRowInfos.at(i).m_bodyFirstRow, i);
        byBodyLast.insert(m_repeatedRowInfos.at(i).m_bodyLastRow, i);
    }

    const auto appendPageStart = [&](HRowAttribute *row) {
        if (m_fixedRowList.isEmpty() || m_fixedRowList.last() != row)
            m_fixedRowList.append(row);
    };

    const auto first = std::next(m_rows.begin());
    double accumulated = 0;
    bool newPage = true;
    bool blockStart = false;
    bool pageBreak = false;
    int current = -1;
    HRowAttribute *previous = nullptr;
    for (auto it = first; it != m_rows.end(); ++it) {
        HRowAttribute *row = *it;
        const int startsHere = byBodyFirst.value(row, -1);
        const int endedBefore = previous ? byBodyLast.value(previous, -1) : -1;
        if (startsHere >= 0 && startsHere >= endedBefore)
            current = startsHere;
        else if (endedBefore >= 0)
            current = -1;

        // A forced page start reserves no room for the title rows; the first
        // page has none of them above its first row either.
        if (newPage) {
            const bool bare = blockStart || pageBreak || it == first;
            accumulated = footHeight + (bare ? 0 : titleHeight + accumulated);
        }
        accumulated += heightOf(row);

        HRepeatedRowInfo *group = current >= 0 ? &m_repeatedRowInfos[current] : nullptr;
        // A body of one row is never split, so it reserves nothing.
        const bool splits = group && group->m_bodyFirstRow != group->m_bodyLastRow;
        if (splits) {
            if (row == group->m_bodyFirstRow)
                accumulated += group->m_footHeight;
            else if (row == group->m_bodyLastRow)
                accumulated -= group->m_footHeight;
        }

        if (accumulated >= pageHeight) {
            if (!m_blockStartRows.contains(row) && !m_pageBreakRows.contains(row))
                accumulated = heightOf(row);
            bool isBreak = false;
            if (splits) {
                if (row == group->m_bodyFirstRow) {
                    accumulated += group->m_footHeight;
                } else {
                    accumulated += group->m_headHeight;
                    if (row != group->m_bodyLastRow)
                        accumulated += group->m_footHeight;
                    group->m_breakPositions.append(row);
                    isBreak = true;
                }
            }
            appendPageStart(row);
            if (isBreak)
                breakEntries.insert(row, m_fixedRowList.size() - 1);
            newPage = true;
        } else {
            newPage = false;
        }

        const auto next = std::next(it);
        if (next == m_rows.end())
            break;
        blockStart = m_blockStartRows.contains(*next);
        pageBreak = m_pageBreakRows.contains(*next);
        if (blockStart || pageBreak) {
            appendPageStart(*next);
            newPage = true;
        }
        previous = row;
    }
}

void HDBExpandEngine::findColumnPageStarts(double pageWidth)
{
    if (m_columns.size() < 2)
        return;
    const double titleWidth = m_designSheet->getFixDataColumnsWidth();
    const double footWidth = m_designSheet->getFixedFootColsWidth();
    double accumulated = 0;
    for (auto it = std::next(m_columns.begin()); it != m_columns.end(); ++it) {
        accumulated += widthOf(*it);
        // The page-start column counts on its new page, so a column as wide
        // as the page makes the next one start a page too.
        while (accumulated >= pageWidth) {
            m_fixedColumnList.append(*it);
            const auto next = std::next(it);
            if (next == m_columns.end())
                return;
            accumulated = footWidth + titleWidth + widthOf(*it) + widthOf(*next);
            it = next;
        }
    }
}

// ---- Copies ----

HDBCellExpander *HDBExpandEngine::newPageCopy(HDBCellModel *model)
{
    auto *e = new HDBCellExpander(model);
    addMallocCount();
    e->m_ownerExpander = e;
    afterGenerateExpander(e, true);
    if (!model->isFieldCellModel() && m_designSheet)
        e->m_value = m_designSheet->getCellText(model->m_anchorCell.x(), model->m_anchorCell.y());
    model->m_ownerTable.appendNew(e, {e});
    return e;
}

void HDBExpandEngine::insertTitleRows(QList<HRowAttribute *> &pageTops)
{
    const int fixedRows = m_designSheet->getFixRowCount();
    if (fixedRows <= 1 || m_rows.size() < 2)
        return;

    // Per vertical field model of the title rows: its expanders by first
    // row, so that a page copies the values of the page before it.
    struct FieldSource {
        HDBCellModel *model;
        QHash<HRowAttribute *, HDBCellExpander *> byRow;
    };
    QList<FieldSource> sources;
    if (m_cellModelMap) {
        for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
            if (!model->isFieldCellModel() || model->m_anchorCell.y() >= fixedRows)
                continue;
            FieldSource source{ model, {} };
            for (auto it = model->m_ownerTable.cbegin(); it != model->m_ownerTable.cend(); ++it) {
                for (HDBCellExpander *e : it.value())
                    source.byRow.insert(e->m_firstRow, e);
            }
            sources.append(source);
        }
    }

    HRowAttribute *rowOne = *std::next(m_rows.begin());
    // The head-row expanders before any copy; the field copies below join
    // that list, one per field and page.
    const QList<HDBCellExpander *> heads = m_headRowExpanders;
    QList<HDBCellExpander *> pageFieldCopies; // the field copies of the page at hand
    for (int i = 0; i < m_fixedRowList.size(); ++i) {
        HRowAttribute *start = m_fixedRowList.at(i);
        // A block start brings its own title rows.
        if (m_blockStartRows.contains(start))
            continue;
        const RowPos at = m_rowPositions.value(start, m_rows.end());
        HRowAttribute *firstCopy = nullptr;
        for (int y = 1; y < fixedRows; ++y) {
            HRowAttribute *copy = insertRow(at, designRow(m_designSheet, y));
            if (!firstCopy)
                firstCopy = copy;
        }
        m_fixedRowList[i] = firstCopy;
        pageTops[i] = firstCopy;
        HRowAttribute *previousStart = i > 0 ? m_fixedRowList.at(i - 1) : rowOne;
        pageFieldCopies.clear();

        for (FieldSource &source : sources) {
            const HDBCellData *binding = source.model->m_dbCellData;
            if (!binding || binding->expandOri() != HDBStyle::ExpandOri_Vertical)
                continue;
            const int y = source.model->m_anchorCell.y();
            HDBCellExpander *from = source.byRow.value(moveRow(previousStart, y - 1));
            if (!from)
                continue;
            HDBCellExpander *x = generateExpanderByOwner(from, true);
            x->m_firstColumn = from->m_firstColumn;
            x->m_lastColumn = from->m_lastColumn;
            x->m_firstRow = moveRow(firstCopy, y - 1);
            x->m_lastRow = moveRow(firstCopy, source.model->m_endCell.y() - 1);
            copyTexts(x, from);
            source.byRow.insert(x->m_firstRow, x);
            pageFieldCopies.append(x);
        }

        // Every head-row expander is copied: the list as it was, then the
        // field copies, which it holds in page order. Copies stacked on one
        // cell show the last one written, the copy of this page's field
        // copy, so the earlier pages' field copies are left out: copying
        // them would show nothing and grow each page's work with the number
        // of pages before it. The copies made here are not registered.
        for (HDBCellExpander *from : heads + pageFieldCopies) {
            const HDBCellModel *model = from->m_model;
            HDBCellExpander *x = generateExpanderByOwner(from, false);
            if (model->m_endCell.x() < m_designSheet->getFixColumnCount())
                m_headColumnExpanders.append(x);
            x->m_firstColumn = from->m_firstColumn;
            x->m_lastColumn = from->m_lastColumn;
            x->m_firstRow = moveRow(firstCopy, model->m_anchorCell.y() - 1);
            x->m_lastRow = moveRow(firstCopy, model->m_endCell.y() - 1);
            copyTexts(x, from);
        }
    }
}

void HDBExpandEngine::insertFootRows(QList<HRowAttribute *> &pageTops)
{
    const int count = m_designSheet->getFixedFootRowCount();
    if (count <= 0)
        return;
    const int begin = m_designSheet->getFixedFootBeginRow();

    QList<HDBCellModel *> models;
    if (m_cellModelMap) {
        for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
            const int y = model->m_anchorCell.y();
            if (y >= begin && y < begin + count)
                models.append(model);
        }
    }
    const auto copyRows = [&](RowPos at) {
        HRowAttribute *first = nullptr;
        for (int y = begin; y < begin + count; ++y) {
            HRowAttribute *copy = insertRow(at, designRow(m_designSheet, y));
            if (!first)
                first = copy;
        }
        return first;
    };
    const auto placeCells = [&](HRowAttribute *first) {
        for (HDBCellModel *model : qAsConst(models)) {
            const HCell &anchor = model->m_anchorCell;
            const HCell &end = model->m_endCell;
            HDBCellExpander *x = newPageCopy(model);
            x->m_firstColumn = m_rawColumnMap.value(anchor.x());
            x->m_lastColumn = m_rawColumnMap.value(end.x());
            x->m_firstRow = moveRow(first, anchor.y() - begin);
            x->m_lastRow = moveRow(first, end.y() - begin);
            setExpanderValue(x, m_designSheet->getCellText(anchor.x(), anchor.y()));
        }
    };

    for (int i = 0; i < m_fixedRowList.size(); ++i) {
        HRowAttribute *first = copyRows(m_rowPositions.value(m_fixedRowList.at(i), m_rows.end()));
        placeCells(first);
        pageTops[i] = first;
    }

    // The last page's foot stands above the output rows of the design rows
    // below it (with foot rows every row handle of the sheet has one).
    const int below = std::max(0, m_designSheet->getRowCount() - (begin + count));
    RowPos at = m_rows.end();
    for (int k = 0; k < below && at != std::next(m_rows.begin()); ++k)
        --at;
    placeCells(copyRows(at));
}

void HDBExpandEngine::insertGroupHeadsAndFeet(const QList<HRowAttribute *> &pageTops,
                                              const QHash<HRowAttribute *, int> &breakEntries)
{
    // Copies of count rows from first, before at, with a new expander for
    // every owner filed under an original row; the first copy is returned.
    const auto copyBlock = [&](HRowAttribute *first, int count, RowPos at,
                               const QMap<HRowAttribute *, QList<HDBCellExpander *>> &owners) {
        QList<HRowAttribute *> originals;
        for (RowPos it = m_rowPositions.value(first, m_rows.end());
             it != m_rows.end() && originals.size() < count; ++it)
            originals.append(*it);
        HRowAttribute *firstCopy = nullptr;
        for (HRowAttribute *row : qAsConst(originals)) {
            HRowAttribute *copy = insertRow(at, *row);
            if (!firstCopy)
                firstCopy = copy;
        }
        for (int i = 0; i < originals.size(); ++i) {
            HRowAttribute *target = moveRow(firstCopy, i);
            for (HDBCellExpander *from : owners.value(originals.at(i))) {
                HDBCellModel *model = from->m_model;
                HDBCellExpander *x = newPageCopy(model);
                // The copy stands in the columns of what it repeats and,
                // for a bound cell, shows its value.
                x->m_firstColumn = from->m_firstColumn;
                x->m_lastColumn = from->m_lastColumn;
                if (model->isFieldCellModel())
                    copyTexts(x, from);
                x->m_firstRow = target;
                x->m_lastRow = model->m_rowCount > 1 ? moveRow(target, model->m_rowCount - 1)
                                                     : target;
            }
        }
        return firstCopy;
    };

    for (const HRepeatedRowInfo &group : qAsConst(m_repeatedRowInfos)) {
        for (HRowAttribute *at : group.m_breakPositions) {
            const int entry = breakEntries.value(at, -1);
            HRowAttribute *pageTop = entry >= 0 ? pageTops.value(entry) : nullptr;
            // The group's foot closes the page it leaves: above the rows
            // the page boundary already holds (page foot, title rows).
            if (group.m_footRowCount > 0 && group.m_footFirstRow) {
                const RowPos footAt = m_rowPositions.value(pageTop ? pageTop : at, m_rows.end());
                copyBlock(group.m_footFirstRow, group.m_footRowCount, footAt, m_footRowGroups);
            }
            HRowAttribute *head = copyBlock(group.m_headFirstRow, group.m_headRowCount,
                                            m_rowPositions.value(at, m_rows.end()),
                                            m_headRowGroups);
            // The head copy starts the page only when no title rows come
            // before it there; a second break under the titles would give
            // them a page of their own.
            if (head && entry >= 0 && m_fixedRowList.at(entry) == at) {
                head->m_isManualPaging = true;
                m_fixedRowList[entry] = head;
            }
        }
    }
}

void HDBExpandEngine::insertTitleColumns()
{
    const int fixedColumns = m_designSheet->getFixColumnCount();
    if (fixedColumns <= 1)
        return;
    for (int i = 0; i < m_fixedColumnList.size(); ++i) {
        const ColumnPos at = m_columnPositions.value(m_fixedColumnList.at(i), m_columns.end());
        HColumnAttribute *firstCopy = nullptr;
        for (int x = 1; x < fixedColumns; ++x) {
            HColumnAttribute *copy = insertColumn(at, designColumn(m_designSheet, x));
            if (!firstCopy)
                firstCopy = copy;
        }
        m_fixedColumnList[i] = firstCopy;
        for (HDBCellExpander *from : qAsConst(m_headColumnExpanders)) {
            const HDBCellModel *model = from->m_model;
            HDBCellExpander *x = generateExpanderByOwner(from, false);
            x->m_firstColumn = moveColumn(firstCopy, model->m_anchorCell.x() - 1);
            x->m_lastColumn = moveColumn(firstCopy, model->m_endCell.x() - 1);
            x->m_firstRow = from->m_firstRow;
            x->m_lastRow = from->m_lastRow;
            copyTexts(x, from);
        }
    }
}
