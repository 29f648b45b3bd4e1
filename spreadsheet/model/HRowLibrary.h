#pragma once
// The workbook-wide pool of row attributes. Every distinct combination of
// height, visibility, paging marks, colour and repeated-row type is one entry;
// a sheet's rows hold entry indices (HSheetRows). Entries are shared, so they
// are never changed in place and never removed while the workbook lives.
//
// Layout: entry 0 is the header row, entry 1 the default data row (both
// height 26), entry 2 a data row followed by a page line.
#include <QObject>

#include "spreadsheet/model/HAttributePool.h"
#include "spreadsheet/model/HColumnAttribute.h"

class HSpreadsheet;

class HRowLibrary : public QObject, private HAttributePool<HRowAttribute>
{
    Q_OBJECT

public:
    // Becomes a child of the workbook (which may be null in tests).
    explicit HRowLibrary(HSpreadsheet *spreadsheet);
    ~HRowLibrary() override;

    // count(), at() (clamped; null only after clear()), find() (first equal
    // entry or -1) and clear(), as HAttributePool describes them.
    using HAttributePool::at;
    using HAttributePool::clear;
    using HAttributePool::count;
    using HAttributePool::find;

    // Takes ownership of a counted record (getInitRowAttr) and returns its
    // index; a null pointer is not appended and gives -1.
    int appendRow(HRowAttribute *attr);
    // Appends a counted copy and returns its index.
    int appendRow(const HRowAttribute &attr);

    // A data row at the current scale: height int(26 * g_logicalDpi),
    // visible, no paging marks, white background. The repeated-row type is
    // left as it is.
    static void initRowAttr(HRowAttribute &attr);
    // A new counted record, initialised, then height 26 (data and header rows
    // alike). The caller hands it to appendRow or deletes it and calls
    // minusMallocCount().
    static HRowAttribute *getInitRowAttr(bool isDataRow);
    // getInitRowAttr(true), created on first use and owned by the pool
    // (outside the list of entries).
    const HRowAttribute *getDefaultRowAttr();

private:
    // A sheet's rows reach the pool itself to find or append entries.
    friend class HSheetRows;

    HSpreadsheet *m_spreadsheet = nullptr;
};
