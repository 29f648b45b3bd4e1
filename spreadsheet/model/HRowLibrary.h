#pragma once
// The workbook-wide pool of row attributes. Every distinct combination of
// height, visibility, paging marks, colour and repeated-row type is one entry;
// a sheet's rows hold entry indices (HSheetRows). Entries are shared, so they
// are never changed in place and never removed while the workbook lives.
//
// Layout: entry 0 is the header row, entry 1 the default data row (both
// height 26), entry 2 a data row followed by a page line.
#include <QList>
#include <QObject>

#include "spreadsheet/model/HColumnAttribute.h"

class HSpreadsheet;

class HRowLibrary : public QObject
{
    Q_OBJECT

public:
    // Becomes a child of the workbook (which may be null in tests).
    explicit HRowLibrary(HSpreadsheet *spreadsheet);
    ~HRowLibrary() override;

    int count() const;
    // The entry at an index clamped into the pool; null only after clear().
    const HRowAttribute *at(int index) const;
    // Takes ownership of a counted record (getInitRowAttr) and returns its
    // index; a null pointer is not appended and gives -1.
    int appendRow(HRowAttribute *attr);
    // Appends a counted copy and returns its index.
    int appendRow(const HRowAttribute &attr);
    // Index of the first entry equal in every field, or -1. A linear scan:
    // pools hold few distinct entries.
    int find(const HRowAttribute &attr) const;
    // Deletes every entry; indices held by sheets become dangling.
    void clear();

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
    HRowAttribute *m_defaultAttr = nullptr;
    HSpreadsheet *m_spreadsheet = nullptr;
    QList<HRowAttribute *> *m_list = nullptr;
};
