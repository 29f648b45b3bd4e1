#pragma once
// Registry of one sheet's merged cells. A group is the rectangle begin..end
// (top-left to bottom-right, bounds included); its content lives in the
// begin cell's record, which carries the merged-group flag.
//
// Lookups must stay cheap on sheets with many groups, so the sheet is cut
// into blocks of BlockSize x BlockSize cells whose origins are multiples of
// BlockSize from (0, 0) (the first block includes the header column and row).
// Each group is filed under every block it touches, and finding a cell's
// group reads only the cell's own block. Beside the blocks the registry keeps
// the plain list of groups, the number of groups covering each column and
// row, and the groups crossing the visible part of the sheet.
//
// A group filed this way would take one entry per block it touches, so a
// group touching more than MaxBlocksPerGroup blocks is filed instead on the
// first coarser level where it touches no more: level k cuts the sheet into
// blocks BlockSize * CoarseFactor^k wide and high, and the last level takes
// any group. A group thus takes a bounded number of entries whatever its
// area; lookups read one block per level that holds groups.
//
// Invariants: groups() and the blocks of every level describe the same
// groups (blockGroups() is level 0, the one of small groups); a block
// entry, once created, stays (possibly empty) until clear(); the count maps
// keep an entry, possibly 0, for every column and row any group covered since
// the last clear(), so the sheet's used area still includes them. Groups are
// assumed not to overlap: the sheet removes overlapping groups before it
// merges. Used on the thread that owns the sheet.
#include <QList>
#include <QMap>
#include <QObject>

#include "spreadsheet/model/HCell.h"

class HSheet;

class HCellGroups : public QObject
{
public:
    static constexpr int BlockSize = 20;
    static constexpr int MaxBlocksPerGroup = 64;
    static constexpr int CoarseFactor = 64;
    // Levels past 0: blocks of 1280, 81920, 5242880 and 335544320 cells.
    static constexpr int CoarseLevels = 4;

    // A child of `sheet`, which is not owned.
    explicit HCellGroups(HSheet *sheet);
    ~HCellGroups() override;

    // Registers begin..end. Corners given in any order are normalised first;
    // a group reaching a negative column or row is ignored. Registering a
    // begin cell again replaces its earlier group. Cell records are not
    // touched.
    void insertCellGroup(const HCell &bCell, const HCell &eCell);
    // Removes the group containing `cell`, if any, from the blocks, the
    // counts and the group list. The begin record's flag is the caller's.
    void removeCellGroup(const HCell &cell);
    // Removes the group registered at begin cell `bCell` and nothing else,
    // also where groups overlap. The begin record's flag is the caller's.
    void removeCellGroupAt(const HCell &bCell);
    // Removes every group overlapping begin..end and clears the merged-group
    // flag of each removed group's begin record, when it has one.
    void removeCellGroupsInRange(const HCell &bCell, const HCell &eCell);
    // Empties the group list, the blocks, the counts and the visible groups.
    void clear();
    // Widens begin..end (corners in order) to the bounding rectangle of it
    // and every group overlapping it: the cells an operation removing those
    // groups changes. Groups overlapping only the widened part do not widen
    // it further.
    void widenToCrossingGroups(HCell &bCell, HCell &eCell) const;

    // Whether the cell lies in a group; on success the group's corners are
    // written through the pointers that are not null.
    bool isCellGroup(int x, int y, HCell *pBCell = nullptr, HCell *pECell = nullptr) const;
    bool isCellGroup(const HCell &cell, HCell *pBCell = nullptr, HCell *pECell = nullptr) const;

    // The groups sharing a cell with begin..end, begin to end. Costs the
    // blocks that hold groups in the range, not the range's area.
    QMap<HCell, HCell> groupsCrossing(const HCell &bCell, const HCell &eCell) const;

    // Fills `origins` with the origins of the blocks begin..end touches,
    // block row by block row, each from left to right.
    void getCrossRangeWithCellGroup(const HCell &bCell, const HCell &eCell,
                                    QList<HCell> *origins) const;
    // Whether begin..end overlaps the sheet's visible begin..end cells.
    bool isVisableCells(const HCell &bCell, const HCell &eCell) const;
    // Adds the groups overlapping begin..end to screenGroups().
    void addCellGroupToScreenGroups(const HCell &bCell, const HCell &eCell);
    // Rebuilds screenGroups() from the frozen corner, the frozen rows, the
    // frozen columns and the scrolled area of the sheet's view.
    void adjustVisableCellGroups();

    // Every group, begin cell to end cell, in reading order of begin cells.
    const QMap<HCell, HCell> &groups() const { return m_groups; }
    // Block origin to the groups (begin to end) with a cell in that block,
    // for the groups of level 0 (see the class comment); a group touching
    // more blocks is filed on a coarser level and is not here.
    const QMap<HCell, QMap<HCell, HCell>> &blockGroups() const { return m_blockGroups; }
    // Groups filed on the coarser levels. Counts them one by one.
    int coarseGroupCount() const;
    // Whether a coarser level has blocks (possibly emptied since): cheap.
    bool hasCoarseBlocks() const;
    // Groups found by the last adjustVisableCellGroups.
    const QMap<HCell, HCell> &screenGroups() const { return m_screenGroups; }
    // Column (row) to the number of groups covering it; see the invariants.
    const QMap<int, int> &columnGroupCounts() const { return m_columnGroupCounts; }
    const QMap<int, int> &rowGroupCounts() const { return m_rowGroupCounts; }
    // Largest column (row) any group covered since the last clear(); 0 when
    // none did. A lower bound of the sheet's used area.
    int maxGroupColumn() const;
    int maxGroupRow() const;

    // begin.x <= x <= end.x and begin.y <= y <= end.y.
    static bool isInGroup(int x, int y, const HCell &bCell, const HCell &eCell);
    static bool isInGroup(const HCell &cell, const HCell &bCell, const HCell &eCell);
    // Whether the two rectangles share at least one cell.
    static bool isCrossGroupWithRange(const HCell &bCell1, const HCell &eCell1,
                                      const HCell &bCell2, const HCell &eCell2);
    // Whether both cells lie inside begin..end.
    static bool isContainCells(const HCell &cell1, const HCell &cell2, const HCell &bCell,
                               const HCell &eCell);
    // Bounding rectangle of two rectangles; the outputs may be the inputs.
    static void mergeGroupCell(const HCell &bCell1, const HCell &eCell1, const HCell &bCell2,
                               const HCell &eCell2, HCell &bCell, HCell &eCell);
    // Orders the corners of a rectangle given in any direction: columns are
    // swapped when end.x < begin.x, then rows when end.y < begin.y.
    static void adjustCellsLocation(HCell &bCell, HCell &eCell);

private:
    // Removes the registered group begin..end from its blocks, its counts and
    // the group list. By value: callers pass corners held in the maps it edits.
    void removeGroup(HCell bCell, HCell eCell);
    // Calls fn(groupsOfBlock) for every existing block that begin..end
    // touches. Only existing blocks are visited, so a range far larger than
    // the used area costs no more than the blocks that are there.
    template<typename Fn>
    void forEachBlockInRange(const HCell &bCell, const HCell &eCell, Fn fn) const;
    // The same over the blocks of one map whose blocks are `size` wide.
    template<typename Fn>
    static void forEachBlockOf(const QMap<HCell, QMap<HCell, HCell>> &blocks, int size,
                               const HCell &bCell, const HCell &eCell, Fn fn);
    // The level a group begin..end (corners in order) is filed on, and the
    // map of that level's blocks.
    static int levelOf(const HCell &bCell, const HCell &eCell);
    QMap<HCell, QMap<HCell, HCell>> &blocksOf(int level);

    HSheet *m_sheet = nullptr;
    QMap<HCell, HCell> m_screenGroups;
    QMap<HCell, QMap<HCell, HCell>> m_blockGroups;
    // Levels 1..CoarseLevels at index level - 1.
    QMap<HCell, QMap<HCell, HCell>> m_coarseGroups[CoarseLevels];
    QMap<int, int> m_columnGroupCounts;
    QMap<int, int> m_rowGroupCounts;
    QMap<HCell, HCell> m_groups;
};
