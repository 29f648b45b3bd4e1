#include "spreadsheet/model/HCellGroups.h"

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/sheet/HSheet.h"

namespace {

// Width and height of the blocks of `level` (0 is BlockSize).
int blockSizeOf(int level)
{
    qint64 size = HCellGroups::BlockSize;
    for (int i = 0; i < level; ++i)
        size *= HCellGroups::CoarseFactor;
    return int(size);
}

// Origin of the block of `size` holding coordinate v. Division truncates, so
// v and v - v % size agree for negative v as well.
int blockOrigin(int v, int size = HCellGroups::BlockSize)
{
    return (v / size) * size;
}

// Calls fn(origin) for every block origin of begin..end, block row by block
// row. The counters are 64-bit so that a range ending near INT_MAX cannot
// wrap around into an endless loop.
template<typename Fn>
void forEachOrigin(const HCell &bCell, const HCell &eCell, Fn fn, int size = HCellGroups::BlockSize)
{
    for (qint64 y = blockOrigin(bCell.y(), size); y <= eCell.y(); y += size) {
        for (qint64 x = blockOrigin(bCell.x(), size); x <= eCell.x(); x += size)
            fn(HCell(int(x), int(y)));
    }
}

// The group of `blocks` (blocks `size` wide) holding the cell, if any.
bool findGroup(const QMap<HCell, QMap<HCell, HCell>> &blocks, int size, int x, int y,
               HCell *pBCell, HCell *pECell)
{
    const auto block = blocks.constFind(HCell(blockOrigin(x, size), blockOrigin(y, size)));
    if (block == blocks.constEnd())
        return false;
    // A group containing the cell begins at or before it in reading order,
    // so the groups beginning after it need not be looked at.
    const auto last = block->upperBound(HCell(x, y));
    for (auto it = block->constBegin(); it != last; ++it) {
        if (!HCellGroups::isInGroup(x, y, it.key(), it.value()))
            continue;
        if (pBCell)
            *pBCell = it.key();
        if (pECell)
            *pECell = it.value();
        return true;
    }
    return false;
}

} // namespace

HCellGroups::HCellGroups(HSheet *sheet)
    : QObject(sheet)
    , m_sheet(sheet)
{
}

HCellGroups::~HCellGroups() = default;

template<typename Fn>
void HCellGroups::forEachBlockOf(const QMap<HCell, QMap<HCell, HCell>> &blocks, int size,
                                 const HCell &bCell, const HCell &eCell, Fn fn)
{
    // Origins order row-major, like cells: walk each block row from the first
    // origin at or after x0 and jump to the next existing row past eCell.x.
    const int x0 = blockOrigin(bCell.x(), size);
    const int y0 = blockOrigin(bCell.y(), size);
    auto it = blocks.lowerBound(HCell(x0, y0));
    const auto end = blocks.constEnd();
    while (it != end) {
        const HCell origin = it.key();
        if (origin.y() > eCell.y())
            break;
        if (origin.x() < x0) {
            it = blocks.lowerBound(HCell(x0, origin.y()));
        } else if (origin.x() > eCell.x()) {
            // Origins are multiples of the size, so y + 1 cannot overflow.
            it = blocks.lowerBound(HCell(x0, origin.y() + 1));
        } else {
            fn(it.value());
            ++it;
        }
    }
}

template<typename Fn>
void HCellGroups::forEachBlockInRange(const HCell &bCell, const HCell &eCell, Fn fn) const
{
    forEachBlockOf(m_blockGroups, BlockSize, bCell, eCell, fn);
    for (int level = 1; level <= CoarseLevels; ++level) {
        if (!m_coarseGroups[level - 1].isEmpty())
            forEachBlockOf(m_coarseGroups[level - 1], blockSizeOf(level), bCell, eCell, fn);
    }
}

int HCellGroups::levelOf(const HCell &bCell, const HCell &eCell)
{
    for (int level = 0; level < CoarseLevels; ++level) {
        const int size = blockSizeOf(level);
        const qint64 columns = eCell.x() / size - bCell.x() / size + 1;
        const qint64 rows = eCell.y() / size - bCell.y() / size + 1;
        if (columns * rows <= MaxBlocksPerGroup)
            return level;
    }
    // Its blocks are so large that no range of ints touches more.
    return CoarseLevels;
}

QMap<HCell, QMap<HCell, HCell>> &HCellGroups::blocksOf(int level)
{
    return level == 0 ? m_blockGroups : m_coarseGroups[level - 1];
}

bool HCellGroups::hasCoarseBlocks() const
{
    for (const auto &blocks : m_coarseGroups) {
        if (!blocks.isEmpty())
            return true;
    }
    return false;
}

int HCellGroups::coarseGroupCount() const
{
    int count = 0;
    for (auto it = m_groups.constBegin(); it != m_groups.constEnd(); ++it)
        count += levelOf(it.key(), it.value()) > 0 ? 1 : 0;
    return count;
}

// ---- Registering and removing ----

void HCellGroups::insertCellGroup(const HCell &bCell, const HCell &eCell)
{
    HCell b = bCell;
    HCell e = eCell;
    adjustCellsLocation(b, e);
    // Blocks start at 0: a group reaching into negative coordinates could not
    // be filed consistently and names no cell of a sheet anyway.
    if (b.x() < 0 || b.y() < 0)
        return;

    // A second group on the same begin cell would leave the old one's blocks
    // and counts behind and make lookups there report the wrong end cell.
    const auto old = m_groups.constFind(b);
    if (old != m_groups.constEnd())
        removeGroup(b, old.value());

    const int level = levelOf(b, e);
    QMap<HCell, QMap<HCell, HCell>> &blocks = blocksOf(level);
    forEachOrigin(
            b, e, [&](const HCell &origin) { blocks[origin].insert(b, e); }, blockSizeOf(level));
    for (qint64 c = b.x(); c <= e.x(); ++c)
        ++m_columnGroupCounts[int(c)];
    for (qint64 r = b.y(); r <= e.y(); ++r)
        ++m_rowGroupCounts[int(r)];
    m_groups.insert(b, e);
}

void HCellGroups::removeCellGroup(const HCell &cell)
{
    HCell b;
    HCell e;
    if (isCellGroup(cell, &b, &e))
        removeGroup(b, e);
}

void HCellGroups::removeCellGroupAt(const HCell &bCell)
{
    const auto it = m_groups.constFind(bCell);
    if (it != m_groups.constEnd())
        removeGroup(bCell, it.value());
}

void HCellGroups::removeGroup(HCell bCell, HCell eCell)
{
    const int level = levelOf(bCell, eCell);
    QMap<HCell, QMap<HCell, HCell>> &blocks = blocksOf(level);
    forEachOrigin(
            bCell, eCell,
            [&](const HCell &origin) {
                const auto block = blocks.find(origin);
                if (block != blocks.end())
                    block->remove(bCell);
            },
            blockSizeOf(level));
    // Entries stay at 0: the sheet's used area keeps what groups covered.
    for (qint64 c = bCell.x(); c <= eCell.x(); ++c) {
        const auto it = m_columnGroupCounts.find(int(c));
        if (it != m_columnGroupCounts.end())
            --it.value();
    }
    for (qint64 r = bCell.y(); r <= eCell.y(); ++r) {
        const auto it = m_rowGroupCounts.find(int(r));
        if (it != m_rowGroupCounts.end())
            --it.value();
    }
    m_groups.remove(bCell);
}

void HCellGroups::removeCellGroupsInRange(const HCell &bCell, const HCell &eCell)
{
    // Collect first: removal edits the blocks being walked. A group spanning
    // several blocks is met once per block; the map keeps it once.
    const HCell b = bCell;
    const HCell e = eCell;
    QMap<HCell, HCell> hits;
    forEachBlockInRange(b, e, [&](const QMap<HCell, HCell> &block) {
        for (auto it = block.constBegin(); it != block.constEnd(); ++it) {
            if (isCrossGroupWithRange(it.key(), it.value(), b, e))
                hits.insert(it.key(), it.value());
        }
    });
    for (auto it = hits.constBegin(); it != hits.constEnd(); ++it) {
        removeGroup(it.key(), it.value());
        if (!m_sheet)
            continue;
        if (HCellData *data = m_sheet->getCellDataP(it.key(), false))
            data->setIsCellGroup(false);
    }
}

void HCellGroups::widenToCrossingGroups(HCell &bCell, HCell &eCell) const
{
    const HCell b = bCell;
    const HCell e = eCell;
    forEachBlockInRange(b, e, [&](const QMap<HCell, HCell> &block) {
        for (auto it = block.constBegin(); it != block.constEnd(); ++it) {
            if (isCrossGroupWithRange(it.key(), it.value(), b, e))
                mergeGroupCell(bCell, eCell, it.key(), it.value(), bCell, eCell);
        }
    });
}

void HCellGroups::clear()
{
    m_screenGroups.clear();
    m_blockGroups.clear();
    for (auto &blocks : m_coarseGroups)
        blocks.clear();
    m_columnGroupCounts.clear();
    m_rowGroupCounts.clear();
    m_groups.clear();
}

// ---- Lookups ----

bool HCellGroups::isCellGroup(int x, int y, HCell *pBCell, HCell *pECell) const
{
    if (findGroup(m_blockGroups, BlockSize, x, y, pBCell, pECell))
        return true;
    for (int level = 1; level <= CoarseLevels; ++level) {
        const auto &blocks = m_coarseGroups[level - 1];
        if (!blocks.isEmpty() && findGroup(blocks, blockSizeOf(level), x, y, pBCell, pECell))
            return true;
    }
    return false;
}

bool HCellGroups::isCellGroup(const HCell &cell, HCell *pBCell, HCell *pECell) const
{
    return isCellGroup(cell.x(), cell.y(), pBCell, pECell);
}

QMap<HCell, HCell> HCellGroups::groupsCrossing(const HCell &bCell, const HCell &eCell) const
{
    QMap<HCell, HCell> crossing;
    forEachBlockInRange(bCell, eCell, [&](const QMap<HCell, HCell> &block) {
        for (auto it = block.constBegin(); it != block.constEnd(); ++it) {
            if (isCrossGroupWithRange(it.key(), it.value(), bCell, eCell))
                crossing.insert(it.key(), it.value());
        }
    });
    return crossing;
}

void HCellGroups::getCrossRangeWithCellGroup(const HCell &bCell, const HCell &eCell,
                                             QList<HCell> *origins) const
{
    if (!origins)
        return;
    origins->clear();
    forEachOrigin(bCell, eCell, [origins](const HCell &origin) { origins->append(origin); });
}

int HCellGroups::maxGroupColumn() const
{
    return m_columnGroupCounts.isEmpty() ? 0 : m_columnGroupCounts.lastKey();
}

int HCellGroups::maxGroupRow() const
{
    return m_rowGroupCounts.isEmpty() ? 0 : m_rowGroupCounts.lastKey();
}

// ---- Visible groups ----

bool HCellGroups::isVisableCells(const HCell &bCell, const HCell &eCell) const
{
    if (!m_sheet)
        return false;
    return isCrossGroupWithRange(bCell, eCell, m_sheet->getBeginCell(), m_sheet->getEndCell());
}

void HCellGroups::addCellGroupToScreenGroups(const HCell &bCell, const HCell &eCell)
{
    // Copies: the corners may come from the map being filled.
    const HCell b = bCell;
    const HCell e = eCell;
    forEachBlockInRange(b, e, [&](const QMap<HCell, HCell> &block) {
        for (auto it = block.constBegin(); it != block.constEnd(); ++it) {
            if (isCrossGroupWithRange(it.key(), it.value(), b, e))
                m_screenGroups.insert(it.key(), it.value());
        }
    });
}

void HCellGroups::adjustVisableCellGroups()
{
    m_screenGroups.clear();
    if (!m_sheet)
        return;
    // The fixed counts include the header, so above 1 means frozen data
    // columns or rows, which stay on screen whatever the scroll position.
    const int fixedColumns = m_sheet->getFixColumnCount();
    const int fixedRows = m_sheet->getFixRowCount();
    const HCell b = m_sheet->getBeginCell();
    const HCell e = m_sheet->getEndCell();
    if (fixedColumns > 1 && fixedRows > 1)
        addCellGroupToScreenGroups(HCell(1, 1), HCell(fixedColumns - 1, fixedRows - 1));
    if (fixedRows > 1)
        addCellGroupToScreenGroups(HCell(b.x(), 1), HCell(e.x(), fixedRows - 1));
    if (fixedColumns > 1)
        addCellGroupToScreenGroups(HCell(1, b.y()), HCell(fixedColumns - 1, e.y()));
    addCellGroupToScreenGroups(b, e);
}

// ---- Rectangle helpers ----

bool HCellGroups::isInGroup(int x, int y, const HCell &bCell, const HCell &eCell)
{
    return bCell.x() <= x && x <= eCell.x() && bCell.y() <= y && y <= eCell.y();
}

bool HCellGroups::isInGroup(const HCell &cell, const HCell &bCell, const HCell &eCell)
{
    return isInGroup(cell.x(), cell.y(), bCell, eCell);
}

bool HCellGroups::isCrossGroupWithRange(const HCell &bCell1, const HCell &eCell1,
                                        const HCell &bCell2, const HCell &eCell2)
{
    return eCell1.x() >= bCell2.x() && bCell1.x() <= eCell2.x() && eCell1.y() >= bCell2.y()
        && bCell1.y() <= eCell2.y();
}

bool HCellGroups::isContainCells(const HCell &cell1, const HCell &cell2, const HCell &bCell,
                                 const HCell &eCell)
{
    return isInGroup(cell1, bCell, eCell) && isInGroup(cell2, bCell, eCell);
}

void HCellGroups::mergeGroupCell(const HCell &bCell1, const HCell &eCell1, const HCell &bCell2,
                                 const HCell &eCell2, HCell &bCell, HCell &eCell)
{
    // Computed before writing: callers grow a range in place, passing their
    // own corners as both input and output.
    const HCell b(qMin(bCell1.x(), bCell2.x()), qMin(bCell1.y(), bCell2.y()));
    const HCell e(qMax(eCell1.x(), eCell2.x()), qMax(eCell1.y(), eCell2.y()));
    bCell = b;
    eCell = e;
}

void HCellGroups::adjustCellsLocation(HCell &bCell, HCell &eCell)
{
    if (eCell.x() < bCell.x()) {
        const int x = bCell.x();
        bCell.setX(eCell.x());
        eCell.setX(x);
    }
    if (eCell.y() < bCell.y()) {
        const int y = bCell.y();
        bCell.setY(eCell.y());
        eCell.setY(y);
    }
}
