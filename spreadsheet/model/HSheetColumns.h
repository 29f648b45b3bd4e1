#pragma once
// The columns of one sheet: one heap-allocated handle per column holding the
// index of its attribute in the workbook's column pool. Position 0 is the
// header column, positions 1 to size() - 1 the data columns.
//
// A handle's address is the column's identity: it moves with its column when
// columns are inserted or removed before it, and table regions find their
// columns again by it. Changing an attribute re-points the handle at an equal
// pool entry (appending one when there is none); the address stays.
#include <QList>
#include <QtGlobal>

#include "spreadsheet/model/HColumnAttribute.h"

class HSheet;
class HSpreadsheet;

class HSheetColumns
{
public:
    // Neither pointer is owned; the pool is reached through the workbook.
    HSheetColumns(HSheet *sheet, HSpreadsheet *spreadsheet);
    virtual ~HSheetColumns();

    int size() const;
    int count() const;
    // The attribute of a position clamped into the list; index 0 of the pool
    // when the list is empty, null only when the workbook has no column pool.
    const HColumnAttribute *at(int index) const;
    // The handle at a position, or null outside 0..size() - 1.
    int *at1(int index) const;
    // Sum of the widths of the visible data columns at positions 1 to n; 0
    // when n <= 0 or n >= size().
    qint64 totalWidths(int n) const;

    // Appends a column with the attribute (found in or added to the pool) and
    // returns its position.
    int append(const HColumnAttribute &attr);
    // Appends a column holding a pool index and returns its position.
    int append(int index);
    // Inserts n columns holding pool index 0 at a position clamped into
    // 0..size(); the columns from there on move behind them.
    void insert(int position, int n);
    void insert(int position);
    // Frees and removes a handle; a position outside the list does nothing.
    void removeAt(int position);
    void removeLast();
    // Position of a handle (by address), or -1.
    int find(const int *handle) const;
    void clear();

    // Setters of one column; the position is clamped into the list and an
    // empty list ignores them.
    void setColWidth(int position, int width);
    void setColVisable(int position, bool visible);
    void setColumnBKColor(int position, unsigned int color);
    void setColPageLine(int position, bool pageLine);
    void setColManualPaging(int position, bool manualPaging);

private:
    Q_DISABLE_COPY(HSheetColumns)

    int *newHandle(int index) const;
    // Copies the position's attribute, lets `change` edit the copy, then
    // points the handle at the pool's equal entry.
    template<typename Change>
    void modify(int position, Change change);

    HSheet *m_sheet = nullptr;
    HSpreadsheet *m_spreadsheet = nullptr;
    QList<int *> *m_list = nullptr;
};
