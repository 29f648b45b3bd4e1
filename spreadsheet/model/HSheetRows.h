#pragma once
// The rows of one sheet: one heap-allocated handle per row holding the index
// of its attribute in the workbook's row pool. Position 0 is the header row,
// positions 1 to size() - 1 the data rows.
//
// A handle's address is the row's identity: it moves with its row when rows
// are inserted or removed before it, and table regions find their rows again
// by it. Changing an attribute re-points the handle at an equal
// pool entry (appending one when there is none); the address stays.
#include <QList>
#include <QtGlobal>

#include "spreadsheet/model/HColumnAttribute.h"

class HSheet;
class HSpreadsheet;

class HSheetRows
{
public:
    // Neither pointer is owned; the pool is reached through the workbook.
    HSheetRows(HSheet *sheet, HSpreadsheet *spreadsheet);
    virtual ~HSheetRows();

    int size() const;
    int count() const;
    // The attribute of a position clamped into the list; index 0 of the pool
    // when the list is empty, null only when the workbook has no row pool.
    const HRowAttribute *at(int index) const;
    // The handle at a position, or null outside 0..size() - 1.
    int *at1(int index) const;
    // Sum of the heights of the visible data rows at positions 1 to n; 0
    // when n <= 0 or n >= size().
    qint64 totalHeights(int n) const;

    // Appends a row with the attribute (found in or added to the pool) and
    // returns its position.
    int append(const HRowAttribute &attr);
    // Appends a row holding a pool index and returns its position.
    int append(int index);
    // Inserts n rows holding pool index 0 at a position clamped into
    // 0..size(); the rows from there on move behind them.
    void insert(int position, int n);
    // Appends one row holding pool index 0 at the end; the position is not
    // used, unlike HSheetColumns::insert(int).
    void insert(int position);
    // Frees and removes a handle; a position outside the list does nothing.
    void removeAt(int position);
    void removeLast();
    // Position of a handle (by address), or -1.
    int find(const int *handle) const;
    void clear();

    // Setters of one row; the position is clamped into the list and an empty
    // list ignores them.
    void setRowHeight(int position, int height);
    void setRowVisable(int position, bool visible);
    void setRowBKColor(int position, unsigned int color);
    void setRowPageLine(int position, bool pageLine);
    void setRowManualPaging(int position, bool manualPaging);
    void setRepeatedRowType(int position, HStyle::HRepeatedRowType type);

private:
    Q_DISABLE_COPY(HSheetRows)

    int *newHandle(int index) const;
    // Copies the position's attribute, lets `change` edit the copy, then
    // points the handle at the pool's equal entry.
    template<typename Change>
    void modify(int position, Change change);

    HSheet *m_sheet = nullptr;
    HSpreadsheet *m_spreadsheet = nullptr;
    QList<int *> *m_list = nullptr;
};
