#pragma once
// Table regions: rectangles of a sheet's columns and rows marked as one table.
// A region keeps the handles of its first and last column and row (whose
// addresses are the identities of those lines in HSheetColumns/HSheetRows),
// not their numbers, so it follows lines inserted or removed before or inside
// it. A handle that has been removed reads as -1; such a region stays listed
// but takes no part in overlap tests, saving or ordering.
#include <QList>
#include <QString>

#include <rapidjson/fwd.h>

class HCell;
class HSheet;

class HTableRegion
{
public:
    // Created and deleted by HTableRegions; no pointer is owned.
    HTableRegion(HSheet *sheet, int *beginColumn, int *beginRow, int *endColumn, int *endRow);

    // Current numbers of the edges (header = 0), -1 for an edge whose column
    // or row was removed. Null pointers are skipped.
    void getColRowLocation(int *beginColumn, int *beginRow, int *endColumn, int *endRow) const;

    // Rearranges the records of the region's rows so that they are ordered by
    // the texts of one column (or by numbers, when the sheet reports an
    // integer or double type for the column's first cell), ascending or
    // descending. Equal keys keep their row order. Rows whose key cell lies
    // inside a merged group without being its top-left cell stay where they
    // are, and merged groups and row attributes are not moved. Records move
    // as objects, so their control options go with them.
    void orderByCol(int column, bool ascending);

private:
    HSheet *m_sheet = nullptr;
    int *m_beginColumn = nullptr;
    int *m_beginRow = nullptr;
    int *m_endColumn = nullptr;
    int *m_endRow = nullptr;
};

// A sheet's table regions, free of overlaps between regions whose edges all
// exist. Owns the regions it lists (each counted in the live-object counter).
// JSON: an array of {"BX", "BY", "EX", "EY"} under the list's key name.
class HTableRegions : public QList<HTableRegion *>
{
public:
    // The sheet is not owned.
    explicit HTableRegions(HSheet *sheet);
    virtual ~HTableRegions();

    // Adds the region begin (top-left) .. end (bottom-right). False only when
    // it overlaps a region; true but nothing added when a column or row of it
    // does not exist.
    bool setTableRegion(const HCell &begin, const HCell &end);
    // Deletes the first region whose current edges are begin .. end, if any.
    void removeTableRegion(const HCell &begin, const HCell &end);
    void clearData();

    // Adds the member to an object value when at least one region has all its
    // edges; a value that is not an object is left alone.
    void saveToJson(rapidjson::Value &value,
                    rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator> &allocator) const;
    // Appends the stored regions whose columns and rows exist, without an
    // overlap test. Elements of another shape are skipped.
    void loadFromJson(const rapidjson::Value &value);

protected:
    HSheet *m_sheet = nullptr;
    QString m_keyName;

private:
    Q_DISABLE_COPY(HTableRegions)

    // Appends a counted region over the cells' handles; false when one of the
    // four columns or rows does not exist.
    bool appendRegion(int beginColumn, int beginRow, int endColumn, int endRow);
};

// The regions marked on a design sheet; saved under "DesignTableRegions".
class HDesignTableRegions : public HTableRegions
{
public:
    explicit HDesignTableRegions(HSheet *sheet);
};
