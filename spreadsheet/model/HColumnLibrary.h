#pragma once
// The workbook-wide pool of column attributes. Every distinct combination of
// width, visibility, paging marks and colour is one entry; a sheet's columns
// hold entry indices (HSheetColumns). Entries are shared, so they are never
// changed in place and never removed while the workbook lives.
//
// Layout: entry 0 is the header column (width 60), entry 1 the default data
// column (width 80), entry 2 a data column followed by a page line.
#include <QList>
#include <QObject>

#include "spreadsheet/model/HColumnAttribute.h"

class HSpreadsheet;

class HColumnLibrary : public QObject
{
    Q_OBJECT

public:
    // Becomes a child of the workbook (which may be null in tests).
    explicit HColumnLibrary(HSpreadsheet *spreadsheet);
    ~HColumnLibrary() override;

    int count() const;
    // The entry at an index clamped into the pool; null only after clear().
    const HColumnAttribute *at(int index) const;
    // Takes ownership of a counted record (getInitColumnAttr) and returns its
    // index; a null pointer is not appended and gives -1.
    int appendColumn(HColumnAttribute *attr);
    // Appends a counted copy and returns its index.
    int appendColumn(const HColumnAttribute &attr);
    // Index of the first entry equal in every field, or -1. A linear scan:
    // pools hold few distinct entries.
    int find(const HColumnAttribute &attr) const;
    // Deletes every entry; indices held by sheets become dangling.
    void clear();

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
    HColumnAttribute *m_defaultAttr = nullptr;
    HSpreadsheet *m_spreadsheet = nullptr;
    QList<HColumnAttribute *> *m_list = nullptr;
};
