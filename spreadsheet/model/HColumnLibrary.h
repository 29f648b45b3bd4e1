#pragma once
// The workbook-wide pool of column attributes. Every distinct combination of
// width, visibility, paging marks and colour is one entry; a sheet's columns
// hold entry indices (HSheetColumns). Entries are shared, so they are never
// changed in place and never removed while the workbook lives.
//
// Layout: entry 0 is the header column (width 60), entry 1 the default data
// column (width 80), entry 2 a data column followed by a page line.
#include <QObject>

#include "spreadsheet/model/HAttributePool.h"
#include "spreadsheet/model/HColumnAttribute.h"

class HSpreadsheet;

class HColumnLibrary : public QObject, private HAttributePool<HColumnAttribute>
{
    Q_OBJECT

public:
    // Becomes a child of the workbook (which may be null in tests).
    explicit HColumnLibrary(HSpreadsheet *spreadsheet);
    ~HColumnLibrary() override;

    // count(), at() (clamped; null only after clear()), find() (first equal
    // entry or -1) and clear(), as HAttributePool describes them.
    using HAttributePool::at;
    using HAttributePool::clear;
    using HAttributePool::count;
    using HAttributePool::find;

    // Takes ownership of a counted record (getInitColumnAttr) and returns its
    // index; a null pointer is not appended and gives -1.
    int appendColumn(HColumnAttribute *attr);
    // Appends a counted copy and returns its index.
    int appendColumn(const HColumnAttribute &attr);

    // A data column at the current scale: width int(80 * g_logicalDpi),
    // visible, no paging marks, white background.
    static void initColumnAttr(HColumnAttribute &attr);
    // A new counted record, initialised, then width 80 for a data column or
    // 60 for the header column. The caller hands it to appendColumn or deletes
    // it and calls minusMallocCount().
    static HColumnAttribute *getInitColumnAttr(bool isDataColumn);
    // getInitColumnAttr(true), created on first use and owned by the pool
    // (outside the list of entries).
    const HColumnAttribute *getDefaultColumnAttr();

private:
    // A sheet's columns reach the pool itself to find or append entries.
    friend class HSheetColumns;

    HSpreadsheet *m_spreadsheet = nullptr;
};
