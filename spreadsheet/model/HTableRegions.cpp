/*
 * Ties table regions to a sheet through column and row handles and turns these back into numbers
 * whenever a region is tested, matched, saved or sorted. A new region passes the overlap test and
 * then the handle lookup, while loading goes straight to the lookup. Sorting reads the key texts,
 * orders them, then lifts the cell records out of the sheet's map and files them under their new
 * rows. The list owns its regions, so creating or deleting one goes with a step of the live-object
 * counter.
 */
#include "spreadsheet/model/HTableRegions.h"

#include <QByteArray>
#include <QVector>
#include <QtNumeric>

#include <algorithm>

#include "spreadsheet/model/HCell.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/sheet/HSheet.h"

namespace {

namespace RgnKey {
constexpr char TableRegions[] = "TableRegions";
constexpr char DesignTableRegions[] = "DesignTableRegions";
constexpr char BeginX[] = "BX";
constexpr char BeginY[] = "BY";
constexpr char EndX[] = "EX";
constexpr char EndY[] = "EY";
} // namespace RgnKey

} // namespace

// ---- HTableRegion ----

HTableRegion::HTableRegion(HSheet *sheet, int *beginColumn, int *beginRow, int *endColumn,
                           int *endRow)
    : m_sheet(sheet)
    , m_beginColumn(beginColumn)
    , m_beginRow(beginRow)
    , m_endColumn(endColumn)
    , m_endRow(endRow)
{
}

void HTableRegion::getColRowLocation(int *beginColumn, int *beginRow, int *endColumn,
                                     int *endRow) const
{
    const HSheetColumns *columns = m_sheet->columns();
    const HSheetRows *rows = m_sheet->rows();
    if (beginColumn)
        *beginColumn = columns->find(m_beginColumn);
    if (beginRow)
        *beginRow = rows->find(m_beginRow);
    if (endColumn)
        *endColumn = columns->find(m_endColumn);
    if (endRow)
        *endRow = rows->find(m_endRow);
}

// The column is a sheet column number, not an offset from the region's first column.
void HTableRegion::orderByCol(int column, bool ascending)
{
    int bc, br, ec, er;
    getColRowLocation(&bc, &br, &ec, &er);
    if (bc < 0 || br < 0 || ec < 0 || er < 0)
        return;

    // The key kind is chosen once, from the first row.
    const QVariant::Type type = m_sheet->getCellDataType(column, br);
    // As texts "10" sorts before "9"; as numbers 9 comes first.
    const bool byNumber =
            type == QVariant::Int || type == QVariant::LongLong || type == QVariant::Double;

    struct Line
    {
        // The row the line came from, still needed to fetch its records once sorting has shuffled
        // the lines.
        int row;
        QString text;
        double number;
    };
    QVector<Line> lines;
    QVector<int> places; // the rows that take part, ascending; they receive the sorted lines
    for (int r = br; r <= er; ++r) {
        // A skipped row enters neither list, so both keep the same length. With rows 3 to 6 and
        // row 5 skipped, places holds 3, 4, 6 and the second sorted line goes to row 4.
        if (!m_sheet->canCellControl(column, r))
            continue;
        Line line { r, m_sheet->getCellText(column, r), 0.0 };
        if (byNumber) {
            bool ok = false;
            line.number = line.text.toDouble(&ok);
            // Not-a-number would break the ordering; it counts as 0 like any
            // text that is not a number.
            if (!ok || qIsNaN(line.number))
                line.number = 0.0;
        }
        lines.append(line);
        places.append(r);
    }

    // Stable, so rows with equal keys keep their order in either direction.
    std::stable_sort(lines.begin(), lines.end(), [&](const Line &a, const Line &b) {
        // Descending swaps the operands instead of negating the result, because equal keys must
        // compare false both ways for the sort to be valid.
        if (byNumber)
            return ascending ? a.number < b.number : b.number < a.number;
        return ascending ? a.text < b.text : b.text < a.text;
    });

    // Take the records of the region's columns out of every moving row first:
    // the map does not accept a record on a cell that still holds one.
    const int width = ec - bc + 1;
    QVector<HCellData *> moving(lines.size() * width, nullptr);
    for (int k = 0; k < lines.size(); ++k) {
        for (int c = bc; c <= ec; ++c)
            moving[k * width + c - bc] = m_sheet->getCellDataP(c, lines.at(k).row);
    }
    for (int r : qAsConst(places)) {
        // The pointers collected above are filed again below, so this step must leave the records
        // themselves alive.
        if (HRowCellMap *rowMap = m_sheet->cellDataMap().value(r))
            m_sheet->removeColumnCellDataMap(*rowMap, bc, ec, false, false);
    }
    // The places are exactly the emptied rows, so every record finds a free cell.
    for (int k = 0; k < lines.size(); ++k) {
        for (int c = bc; c <= ec; ++c) {
            if (HCellData *p = moving.at(k * width + c - bc))
                m_sheet->addCellDataMap(c, places.at(k), p);
        }
    }
}

// ---- HTableRegions ----

HTableRegions::HTableRegions(HSheet *sheet)
    : m_sheet(sheet)
    , m_keyName(QLatin1String(RgnKey::TableRegions))
{
}

HTableRegions::~HTableRegions()
{
    // QList frees only its array of pointers, not the regions they point to.
    clearData();
}

bool HTableRegions::appendRegion(int beginColumn, int beginRow, int endColumn, int endRow)
{
    int *bc = m_sheet->columns()->at1(beginColumn);
    int *br = m_sheet->rows()->at1(beginRow);
    int *ec = m_sheet->columns()->at1(endColumn);
    int *er = m_sheet->rows()->at1(endRow);
    if (!bc || !br || !ec || !er)
        return false;
    // Reached only with all four handles found, so a failed call leaves the list and the counter
    // as they were.
    append(new HTableRegion(m_sheet, bc, br, ec, er));
    addMallocCount();
    return true;
}

bool HTableRegions::setTableRegion(const HCell &begin, const HCell &end)
{
    for (const HTableRegion *region : qAsConst(*this)) {
        int bc, br, ec, er;
        region->getColRowLocation(&bc, &br, &ec, &er);
        // A -1 would enter the overlap test as if it were a real coordinate.
        if (bc < 0 || br < 0 || ec < 0 || er < 0)
            continue;
        if (HCellGroups::isCrossGroupWithRange(HCell(bc, br), HCell(ec, er), begin, end))
            return false;
    }
    // A region over missing columns or rows is not an overlap: nothing to add.
    appendRegion(begin.x(), begin.y(), end.x(), end.y());
    return true;
}

void HTableRegions::removeTableRegion(const HCell &begin, const HCell &end)
{
    for (int i = 0; i < size(); ++i) {
        int bc, br, ec, er;
        at(i)->getColRowLocation(&bc, &br, &ec, &er);
        if (HCell(bc, br) == begin && HCell(ec, er) == end) {
            // Only the first match goes; an identical region that came in through loading stays
            // listed.
            delete takeAt(i);
            minusMallocCount();
            return;
        }
    }
}

void HTableRegions::clearData()
{
    for (HTableRegion *region : qAsConst(*this)) {
        delete region;
        minusMallocCount();
    }
    // Until this call the list still holds pointers to deleted regions.
    clear();
}

void HTableRegions::saveToJson(
    rapidjson::Value &value,
    rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator> &allocator) const
{
    if (!value.IsObject())
        return;

    rapidjson::Value regions(rapidjson::kArrayType);
    for (const HTableRegion *region : *this) {
        int bc, br, ec, er;
        region->getColRowLocation(&bc, &br, &ec, &er);
        if (bc < 0 || br < 0 || ec < 0 || er < 0)
            continue;
        rapidjson::Value obj(rapidjson::kObjectType);
        // StringRef keeps the pointer without copying, which works because the key names are
        // constants that outlive the document.
        obj.AddMember(rapidjson::StringRef(RgnKey::BeginX), bc, allocator);
        obj.AddMember(rapidjson::StringRef(RgnKey::BeginY), br, allocator);
        obj.AddMember(rapidjson::StringRef(RgnKey::EndX), ec, allocator);
        obj.AddMember(rapidjson::StringRef(RgnKey::EndY), er, allocator);
        regions.PushBack(obj, allocator);
    }
    if (regions.Empty())
        return;

    // AddMember does not look for an existing member of that name, so saving twice into one object
    // would store the key twice.
    value.AddMember(HJson::stringValue(m_keyName, allocator), regions, allocator);
}

void HTableRegions::loadFromJson(const rapidjson::Value &value)
{
    // Held in a variable so that the pointer from constData stays valid during the lookup.
    const QByteArray name = m_keyName.toUtf8();
    const rapidjson::Value *regions = HJson::member(value, name.constData());
    if (!regions || !regions->IsArray())
        return;

    for (const rapidjson::Value &element : regions->GetArray()) {
        int bx, by, ex, ey;
        // The chain stops at the first failed read, so the four numbers are used only when all of
        // them were set.
        if (HJson::readInt(element, RgnKey::BeginX, &bx)
            && HJson::readInt(element, RgnKey::BeginY, &by)
            && HJson::readInt(element, RgnKey::EndX, &ex)
            && HJson::readInt(element, RgnKey::EndY, &ey))
            appendRegion(bx, by, ex, ey);
    }
}

// ---- HDesignTableRegions ----

HDesignTableRegions::HDesignTableRegions(HSheet *sheet)
    : HTableRegions(sheet)
{
    // Saving and loading both take the key from this field, so replacing the base class's value
    // switches both.
    m_keyName = QLatin1String(RgnKey::DesignTableRegions);
}
