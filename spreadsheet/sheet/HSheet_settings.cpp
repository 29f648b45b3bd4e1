// Row and column settings of a sheet: sizes, visibility, colours, fixed and
// foot counts, repeated rows and page-break flags. The values live in the
// workbook's attribute pools; the sheet's lists repoint their handles.
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"

int HSheet::visibleColumnWidth(int column) const
{
    const HColumnAttribute *a = m_columns->at(column);
    return a && a->m_isVisible ? a->m_width : 0;
}

// A missing attribute and a hidden row both measure 0; the stored height itself is not touched, so
// callers can sum rows without testing visibility.
int HSheet::visibleRowHeight(int row) const
{
    const HRowAttribute *a = m_rows->at(row);
    return a && a->m_isVisible ? a->m_height : 0;
}

// ---- Widths and heights ----

int HSheet::getColumnWidth(int column) const
{
    if (column < 0 || column >= getColumnCount())
        return 0;
    return visibleColumnWidth(column);
}

int HSheet::getColumnsWidth(int first, int last) const
{
    // Clamping lets callers pass ranges that overshoot: with 5 columns, -2..99 sums columns 0..4.
    // A range wholly outside ends up with first > last and gives 0.
    first = qMax(first, 0);
    last = qMin(last, getColumnCount() - 1);
    int sum = 0;
    for (int c = first; c <= last; ++c)
        sum += visibleColumnWidth(c);
    return sum;
}

int HSheet::getAllColumnsWidth() const
{
    // Starts at 1 to leave out column 0. With only that column present the range is 1..0, which is
    // empty and gives 0.
    return getColumnsWidth(1, getColumnCount() - 1);
}

void HSheet::setColumnWidth(int column, int width)
{
    // Column 0 is accepted here, so its width can be changed like that of a data column.
    if (column < 0 || column >= getColumnCount())
        return;
    setColumnWidth_i(column, qMax(width, 0));
    calcPageInfo(nullptr, nullptr);
}

void HSheet::setColumnsWidth(int first, int last, int width)
{
    // A negative width would corrupt every sum and page break: clamp at 0 as
    // the single setter does.
    width = qMax(width, 0);
    for (int c = qMax(first, 0); c <= qMin(last, getColumnCount() - 1); ++c)
        setColumnWidth_i(c, width);
    // Runs once after the loop, not per column, which is why the loop uses setColumnWidth_i
    // instead of setColumnWidth.
    calcPageInfo(nullptr, nullptr);
}

void HSheet::setSelColumnsWidth(int width)
{
    setColumnsWidth(m_selFrame->beginCell().x(), m_selFrame->endCell().x(), width);
    calcPageInfo(nullptr, nullptr);
}

// Stores without a range check, clamping or page calculation; callers do all three, as the public
// setters above show.
void HSheet::setColumnWidth_i(int column, int width)
{
    m_columns->setColWidth(column, width);
}

int HSheet::getRowHeight(int row) const
{
    if (row < 0 || row >= getRowCount())
        return 0;
    return visibleRowHeight(row);
}

int HSheet::getRowsHeight(int first, int last) const
{
    first = qMax(first, 0);
    last = qMin(last, getRowCount() - 1);
    int sum = 0;
    for (int r = first; r <= last; ++r)
        sum += visibleRowHeight(r);
    return sum;
}

int HSheet::getAllRowsHeight() const
{
    // Row 0 is left out, as column 0 is in getAllColumnsWidth.
    return getRowsHeight(1, getRowCount() - 1);
}

void HSheet::setRowHeight(int row, int height)
{
    if (row < 0 || row >= getRowCount())
        return;
    setRowHeight_i(row, qMax(height, 0));
    calcPageInfo(nullptr, nullptr);
}

void HSheet::setRowsHeight(int first, int last, int height)
{
    height = qMax(height, 0);
    // The bounds are clamped in the loop header, so a range lying outside the sheet changes no
    // row.
    for (int r = qMax(first, 0); r <= qMin(last, getRowCount() - 1); ++r)
        setRowHeight_i(r, height);
    calcPageInfo(nullptr, nullptr);
}

void HSheet::setSelRowsHeight(int height)
{
    setRowsHeight(m_selFrame->beginCell().y(), m_selFrame->endCell().y(), height);
    calcPageInfo(nullptr, nullptr);
}

// The caller must have checked the row and clamped the height, and must call calcPageInfo when its
// batch is done.
void HSheet::setRowHeight_i(int row, int height)
{
    m_rows->setRowHeight(row, height);
}

// ---- Visibility and colours ----

bool HSheet::getColumnVisible(int column) const
{
    if (column < 0 || column >= getColumnCount())
        return false;
    return m_columns->at(column)->m_isVisible;
}

void HSheet::setColumnVisible(int column, bool b)
{
    if (column < 0 || column >= getColumnCount())
        return;
    m_columns->setColVisable(column, b);
}

// The range is not clamped here; setColumnVisible ignores each index outside the sheet, and first
// > last does nothing.
void HSheet::setColumnsVisible(int first, int last, bool b)
{
    for (int c = first; c <= last; ++c)
        setColumnVisible(c, b);
}

void HSheet::setSelColumnsVisible(bool b)
{
    setColumnsVisible(m_selFrame->beginCell().x(), m_selFrame->endCell().x(), b);
}

bool HSheet::getRowVisible(int row) const
{
    if (row < 0 || row >= getRowCount())
        return false;
    return m_rows->at(row)->m_isVisible;
}

void HSheet::setRowVisible(int row, bool b)
{
    if (row < 0 || row >= getRowCount())
        return;
    m_rows->setRowVisable(row, b);
}

void HSheet::setRowsVisible(int first, int last, bool b)
{
    for (int r = first; r <= last; ++r)
        setRowVisible(r, b);
}

void HSheet::setSelRowsVisible(bool b)
{
    setRowsVisible(m_selFrame->beginCell().y(), m_selFrame->endCell().y(), b);
}

QRgb HSheet::getColumnBKColor(int column) const
{
    // Outside the sheet the answer is opaque white, so painting code needs no separate range
    // check.
    if (column < 0 || column >= getColumnCount())
        return 0xFFFFFFFF;
    return m_columns->at(column)->m_bkColor;
}

QRgb HSheet::getRowBKColor(int row) const
{
    if (row < 0 || row >= getRowCount())
        return 0xFFFFFFFF;
    return m_rows->at(row)->m_bkColor;
}

void HSheet::setColumnBKColor(int column, QRgb color)
{
    if (column >= 0 && column < getColumnCount())
        m_columns->setColumnBKColor(column, color);
}

void HSheet::setRowBKColor(int row, QRgb color)
{
    if (row >= 0 && row < getRowCount())
        m_rows->setRowBKColor(row, color);
}

// ---- Fixed and foot counts ----

void HSheet::setFixedColumnCount(int count)
{
    m_fixedColumnCount = count;
    // Must follow the assignment, because calcFixColumnsWidth reads m_fixedColumnCount;
    // calcPageInfo comes last so that it runs with the new count and width both set.
    calcFixColumnsWidth();
    calcPageInfo(nullptr, nullptr);
}

void HSheet::setFixedRowCount(int count)
{
    m_fixedRowCount = count;
    calcFixRowsHeight();
    calcPageInfo(nullptr, nullptr);
}

// Needs no recalculation of a cached width: getFixedFootColsWidth derives it from this count when
// asked.
void HSheet::setFixedFootColumnCount(int count)
{
    if (count != m_fixedFootColumnCount)
        m_fixedFootColumnCount = count;
}

void HSheet::setFixedFootRowCount(int count)
{
    if (count != m_fixedFootRowCount)
        m_fixedFootRowCount = count;
}

void HSheet::setFixedFootBeginRow(int row)
{
    if (row != m_fixedFootBeginRow)
        m_fixedFootBeginRow = row;
}

void HSheet::calcFixColumnsWidth()
{
    // The count includes column 0: a count of 3 covers columns 0..2. With widths 40, 70 and 70 the
    // result is 180, or 110 if column 2 is hidden.
    m_fixColumnsWidth = m_fixedColumnCount > 0 ? getColumnsWidth(0, m_fixedColumnCount - 1) : 0;
}

void HSheet::calcFixRowsHeight()
{
    m_fixRowsHeight = m_fixedRowCount > 0 ? getRowsHeight(0, m_fixedRowCount - 1) : 0;
}

int HSheet::getFixDataColumnsWidth() const
{
    // Takes column 0 out of the cached total: 180 with a 40 wide column 0 leaves 140 for the fixed
    // data columns. It relies on calcFixColumnsWidth having run since the widths last changed.
    return m_fixColumnsWidth - visibleColumnWidth(0);
}

int HSheet::getFixDataRowsHeight() const
{
    return m_fixRowsHeight - visibleRowHeight(0);
}

int HSheet::getFixedFootColsWidth() const
{
    if (m_fixedFootColumnCount <= 0)
        return 0;
    const int last = getColumnCount() - 1;
    // Foot columns are the last ones of the sheet: with 10 columns and a foot count of 2, last is
    // 9 and columns 8..9 are summed.
    return getColumnsWidth(last - m_fixedFootColumnCount + 1, last);
}

int HSheet::getFixedFootRowsHeight() const
{
    if (m_fixedFootRowCount <= 0)
        return 0;
    // Unlike foot columns, foot rows start at a stored row and need not end the sheet: begin row
    // 20 with a count of 3 sums rows 20..22. Rows past the end are dropped by the clamping in
    // getRowsHeight.
    return getRowsHeight(m_fixedFootBeginRow, m_fixedFootBeginRow + m_fixedFootRowCount - 1);
}

// ---- Repeated rows ----

void HSheet::setRepeatedRowType(int first, int last, HStyle::HRepeatedRowType type)
{
    // Indexes come from templates and callers: walk only rows that exist.
    for (int r = qMax(first, 0); r <= qMin(last, getRowCount() - 1); ++r)
        m_rows->setRepeatedRowType(r, type);
}

void HSheet::setRepeatedHeadRow(int first, int last)
{
    setRepeatedRowType(first, last, HStyle::RepeatedRowType_HeadRow);
}

// A row holds a single repeated type, so marking a row that was a head or foot row replaces that
// role.
void HSheet::setRepeatedRowRegion(int first, int last)
{
    setRepeatedRowType(first, last, HStyle::RepeatedRowType_RowRegion);
}

void HSheet::setRepeatedFootRow(int first, int last)
{
    setRepeatedRowType(first, last, HStyle::RepeatedRowType_FootRow);
}

// Clears whatever type the rows had, head, region or foot alike, and only within first..last; the
// rest of a longer block keeps its type.
void HSheet::cancelRepeatedRow(int first, int last)
{
    setRepeatedRowType(first, last, HStyle::RepeatedRowType_None);
}

HStyle::HRepeatedRowType HSheet::getRepeatedRowType(int row) const
{
    if (row < 0 || row >= getRowCount())
        return HStyle::RepeatedRowType_None;
    return m_rows->at(row)->m_repeatedRowType;
}

// ---- Page-break flags ----

void HSheet::setColManualPaging(int colIndex, bool b)
{
    setColManualPaging_i(colIndex, b);
}

void HSheet::setColManualPaging_i(int colIndex, bool b)
{
    // Index 1, the first data column, never takes a manual break. An unchanged flag returns early,
    // which spares the list from repointing the attribute handle.
    if (colIndex == 1 || m_columns->at(colIndex)->m_isManualPaging == b)
        return;
    m_columns->setColManualPaging(colIndex, b);
}

void HSheet::setRowManualPaging(int rowIndex, bool b)
{
    setRowManualPaging_i(rowIndex, b);
}

void HSheet::setRowManualPaging_i(int rowIndex, bool b)
{
    if (rowIndex == 1 || m_rows->at(rowIndex)->m_isManualPaging == b)
        return;
    m_rows->setRowManualPaging(rowIndex, b);
}

// Sets m_isPageLine, kept apart from m_isManualPaging, so changing one flag here leaves the test
// for the other unaffected.
void HSheet::setColPaging_i(int colIndex, bool b)
{
    if (colIndex == 1 || m_columns->at(colIndex)->m_isPageLine == b)
        return;
    m_columns->setColPageLine(colIndex, b);
}

void HSheet::setRowPaging_i(int rowIndex, bool b)
{
    // Row 1 is skipped before its attribute is read, and an equal flag makes the call a no-op, so
    // repeated calls with the same value cost only a lookup.
    if (rowIndex == 1 || m_rows->at(rowIndex)->m_isPageLine == b)
        return;
    m_rows->setRowPageLine(rowIndex, b);
}

void HSheet::setCurrColManualPaging(bool b)
{
    // Only the begin cell's column is flagged, however many columns the selection spans.
    setColManualPaging(m_selFrame->beginCell().x(), b);
}

void HSheet::setCurrRowManualPaging(bool b)
{
    setRowManualPaging(m_selFrame->beginCell().y(), b);
}
