/*
 * These tests pin how a sheet's list of table regions adds, tracks, saves, loads, removes and
 * frees its regions, and how one region sorts its rows by a key column. The fixture gives each
 * test a fresh workbook, sheet and region list, and the helpers turn a list into text, either as
 * current corner coordinates or as compact JSON, so that one string comparison checks content and
 * order together. The sorting tests write texts into cells, add a region over them, call
 * orderByCol on it and read the cells back top-down. Regions report where their edges are now, so
 * the expected corners change after lines are inserted or removed.
 */
#include <QString>
#include <QStringList>
#include <QVector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HCellTypeInfos.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/model/HTableRegions.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// Current locations of a list, "(bc,br)-(ec,er)" joined with "; ".
QString locations(const HTableRegions &regions)
{
    QStringList out;
    for (const HTableRegion *region : regions) {
        int bc, br, ec, er;
        // An edge whose column or row was removed comes back as -1, so such a region still shows
        // up in this text although saving leaves it out.
        region->getColRowLocation(&bc, &br, &ec, &er);
        out.append(QStringLiteral("(%1,%2)-(%3,%4)").arg(bc).arg(br).arg(ec).arg(er));
    }
    // An empty list gives an empty string, which is what the cases that add nothing expect.
    return out.join(QStringLiteral("; "));
}

// The writer puts out no whitespace and keeps members in the order they were added, so the results
// can be compared with literal strings.
QString jsonText(const rapidjson::Value &value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return QString::fromUtf8(buffer.GetString());
}

QString saved(const HTableRegions &regions)
{
    // The document has to start as an object, because a default one is null and cannot take
    // members.
    rapidjson::Document doc(rapidjson::kObjectType);
    regions.saveToJson(doc, doc.GetAllocator());
    return jsonText(doc);
}

// Returns void because gtest's ASSERT macros need that. A failed parse leaves only this helper,
// and the caller goes on to compare an unchanged list.
void load(HTableRegions &regions, const char *json)
{
    rapidjson::Document doc;
    doc.Parse(json);
    ASSERT_FALSE(doc.HasParseError()) << json;
    regions.loadFromJson(doc);
}

// A sheet whose cells report a number type, so ordering compares numbers.
class NumberSheet : public HSheet
{
public:
    using HSheet::HSheet;
    // Reports the same type for each cell, whatever its text, so texts such as "abc" also reach
    // the numeric comparison.
    QVariant::Type getCellDataType(int, int) override { return QVariant::Double; }
};

} // namespace

// Member order matters: the sheet is built with the workbook's address and must be destroyed
// before it, and the reference is taken from the finished sheet.
class HTableRegionsTest : public ::testing::Test
{
protected:
    // New sheets have columns 0..7 and rows 0..10.
    HSpreadsheet m_workbook;
    HSheet m_sheet { &m_workbook };
    HTableRegions &m_regions = m_sheet.tableRegions();
};

// Corners are inclusive, so (2,2)-(4,5) and (4,5)-(6,6) collide in cell (4,5). A result of true
// means only that nothing overlapped, not that a region was added, which is why each case checks
// the list as well.
TEST_F(HTableRegionsTest, AddingRejectsOverlapsOnly)
{
    struct Step
    {
        HCell begin, end;
        bool result;
    };
    const struct {
        const char *name;
        QVector<Step> steps;
        QString expected;
    } cases[] = {
        {"shared corner cell",
         {{{2, 2}, {4, 5}, true}, {{4, 5}, {6, 6}, false}},
         "(2,2)-(4,5)"},
        {"diagonal neighbour", {{{2, 2}, {4, 5}, true}, {{5, 6}, {6, 7}, true}},
         "(2,2)-(4,5); (5,6)-(6,7)"},
        {"inside another", {{{2, 2}, {6, 9}, true}, {{3, 3}, {3, 3}, false}}, "(2,2)-(6,9)"},
        {"around another", {{{3, 3}, {3, 3}, true}, {{2, 2}, {6, 9}, false}}, "(3,3)-(3,3)"},
        {"first row takes part", {{{2, 1}, {3, 1}, true}, {{3, 1}, {5, 4}, false}},
         "(2,1)-(3,1)"},
        // Missing columns or rows add nothing but are no overlap.
        {"column past the end", {{{2, 2}, {8, 3}, true}}, ""},
        {"negative row", {{{2, -1}, {3, 3}, true}}, ""},
        {"overlap checked before existence",
         {{{2, 2}, {4, 5}, true}, {{4, 5}, {9, 9}, false}},
         "(2,2)-(4,5)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one list, so a region left from the case before would cause false
        // overlaps.
        m_regions.clearData();
        for (const Step &step : c.steps)
            EXPECT_EQ(m_regions.setTableRegion(step.begin, step.end), step.result);
        EXPECT_EQ(locations(m_regions), c.expected);
    }
}

TEST_F(HTableRegionsTest, RegionFollowsInsertedLines)
{
    ASSERT_TRUE(m_regions.setTableRegion(HCell(2, 3), HCell(4, 6)));
    // The new row at 1 moves the region's rows 3 and 6 to 4 and 7. The two columns at 3 leave the
    // left edge at 2 and push the right edge from 4 to 6.
    m_sheet.rows()->insert(1, 1);
    m_sheet.columns()->insert(3, 2); // inside the region: it grows
    EXPECT_EQ(locations(m_regions), "(2,4)-(6,7)");
    EXPECT_EQ(saved(m_regions), R"({"TableRegions":[{"BX":2,"BY":4,"EX":6,"EY":7}]})");

    // Removal matches the current location, not the one it was created with.
    m_regions.removeTableRegion(HCell(2, 3), HCell(4, 6));
    // The old corners match no region now, so the call above removed nothing.
    EXPECT_EQ(m_regions.size(), 1);
    // Removing through the sheet acts on the same list that m_regions refers to.
    m_sheet.removeTableRegion(HCell(2, 4), HCell(6, 7));
    EXPECT_TRUE(m_regions.isEmpty());
}

TEST_F(HTableRegionsTest, RegionWithRemovedEdgeIsSkipped)
{
    ASSERT_TRUE(m_regions.setTableRegion(HCell(2, 2), HCell(4, 4)));
    ASSERT_TRUE(m_regions.setTableRegion(HCell(6, 6), HCell(7, 7)));
    // Column 4 is the right edge of the first region, which loses it. The second region only
    // shifts, from columns 6..7 to 5..6.
    m_sheet.columns()->removeAt(4);

    int bc = 0, br = 0, ec = 0, er = 0;
    m_regions.first()->getColRowLocation(&bc, &br, &ec, &er);
    // Only the lost edge reads -1; the other three keep their values.
    EXPECT_EQ(QVector<int>({bc, br, ec, er}), QVector<int>({2, 2, -1, 4}));
    // A caller may pass null for outputs it does not want; the check is that this call returns.
    m_regions.first()->getColRowLocation(nullptr, nullptr, nullptr, nullptr);

    // The region moved left with the columns after the removed one.
    EXPECT_EQ(saved(m_regions), R"({"TableRegions":[{"BX":5,"BY":6,"EX":6,"EY":7}]})");
    // Cell (3,3) lay within the first region until its edge went. A region without an edge no
    // longer blocks new ones, yet it still counts in the size of 3.
    EXPECT_TRUE(m_regions.setTableRegion(HCell(3, 3), HCell(3, 3)));
    EXPECT_EQ(m_regions.size(), 3);
}

TEST_F(HTableRegionsTest, JsonRoundTrip)
{
    ASSERT_TRUE(m_regions.setTableRegion(HCell(2, 1), HCell(3, 1)));
    ASSERT_TRUE(m_regions.setTableRegion(HCell(1, 4), HCell(7, 10)));
    rapidjson::Document doc(rapidjson::kObjectType);
    // Saving must add its member to the object and leave those already there alone.
    doc.AddMember("Name", "kept", doc.GetAllocator());
    m_regions.saveToJson(doc, doc.GetAllocator());
    EXPECT_EQ(jsonText(doc), R"({"Name":"kept","TableRegions":[{"BX":2,"BY":1,"EX":3,"EY":1},)"
                             R"({"BX":1,"BY":4,"EX":7,"EY":10}]})");

    HSheet other(&m_workbook);
    other.tableRegions().loadFromJson(doc);
    EXPECT_EQ(locations(other.tableRegions()), "(2,1)-(3,1); (1,4)-(7,10)");

    // The design list uses its own member and ignores the plain one.
    HDesignTableRegions design(&other);
    design.loadFromJson(doc);
    EXPECT_TRUE(design.isEmpty());
    ASSERT_TRUE(design.setTableRegion(HCell(2, 2), HCell(2, 2)));
    EXPECT_EQ(saved(design), R"({"DesignTableRegions":[{"BX":2,"BY":2,"EX":2,"EY":2}]})");
}

TEST_F(HTableRegionsTest, EmptyListWritesNoMember)
{
    EXPECT_EQ(saved(m_regions), "{}");
    // Only regions with a removed edge: nothing to write either.
    ASSERT_TRUE(m_regions.setTableRegion(HCell(2, 2), HCell(3, 3)));
    // Row 2 is the region's top edge, so a lost first edge counts as much as a lost last one.
    m_sheet.rows()->removeAt(2);
    EXPECT_EQ(saved(m_regions), "{}");
}

TEST_F(HTableRegionsTest, LoadSkipsWhatItCannotUse)
{
    ASSERT_TRUE(m_regions.setTableRegion(HCell(1, 1), HCell(1, 1)));
    const struct {
        const char *name;
        const char *json;
        QString expected; // the region added above stays in front
    } cases[] = {
        {"no member", R"({"Other":[]})", "(1,1)-(1,1)"},
        {"not an array", R"({"TableRegions":{"BX":2,"BY":2,"EX":2,"EY":2}})", "(1,1)-(1,1)"},
        {"not an object", R"([{"BX":2,"BY":2,"EX":2,"EY":2}])", "(1,1)-(1,1)"},
        // Columns 0..7 exist: EX 9 is skipped and reading goes on. No overlap
        // test on reading, so (1,1)..(2,2) is taken.
        {"bad elements",
         R"({"TableRegions":[{"BX":2,"BY":2,"EX":9,"EY":3},7,{"BX":2,"BY":2,"EX":3},)"
         R"({"BX":"2","BY":2,"EX":3,"EY":3},{"BX":2.5,"BY":2,"EX":3,"EY":3},)"
         R"({"BX":-1,"BY":2,"EX":3,"EY":3},{"BX":1,"BY":1,"EX":2,"EY":2}]})",
         "(1,1)-(1,1); (1,1)-(2,2)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Loading appends, so a region taken by an earlier case has to go first. The loop ends
        // only if (1,1)-(2,2) is the sole kind of extra region a case can leave behind.
        while (m_regions.size() > 1)
            m_regions.removeTableRegion(HCell(1, 1), HCell(2, 2));
        load(m_regions, c.json);
        EXPECT_EQ(locations(m_regions), c.expected);
    }
}

TEST_F(HTableRegionsTest, RegionsAreCountedLiveObjects)
{
    // The counter also covers objects that were alive before, so the checks use differences from
    // this value.
    const qint64 before = mallocCount();
    {
        HTableRegions regions(&m_sheet);
        ASSERT_TRUE(regions.setTableRegion(HCell(1, 1), HCell(2, 2)));
        ASSERT_TRUE(regions.setTableRegion(HCell(3, 3), HCell(4, 4)));
        ASSERT_TRUE(regions.setTableRegion(HCell(5, 5), HCell(6, 6)));
        EXPECT_EQ(mallocCount(), before + 3);
        regions.removeTableRegion(HCell(3, 3), HCell(4, 4));
        EXPECT_EQ(mallocCount(), before + 2);
        regions.clearData();
        EXPECT_EQ(mallocCount(), before);
        EXPECT_TRUE(regions.isEmpty());
        // Left in the list on purpose, so that the list's destructor has a region to free before
        // the last check.
        ASSERT_TRUE(regions.setTableRegion(HCell(1, 1), HCell(2, 2)));
    }
    EXPECT_EQ(mallocCount(), before);
}

// ---- Ordering rows ----

namespace {

void setText(HSheet &sheet, int column, int row, const QString &text)
{
    // The true argument asks for a record where the cell has none yet; the record holds only an
    // index into the workbook's text library.
    HCellData *p = sheet.getCellDataP(column, row, true);
    p->setTextIndex(sheet.spreadsheet()->textsLibrary()->appendText(text));
}

// On a new sheet, writes the column 2 markers and column 3 keys of rows 2..,
// orders the region (2,2)..(3,last) by column 3 and returns "marker:key" of
// its rows top-down. A null key leaves the key cell without a record.
template<typename Sheet = HSheet>
QString ordered(HSpreadsheet &workbook, const QStringList &keys, bool ascending)
{
    // Each call sorts on its own sheet, so cases that share the workbook do not see each other's
    // cells.
    Sheet sheet(&workbook);
    // Keys start in row 2, so three keys fill rows 2..4 and last is 4.
    const int last = 1 + keys.size();
    // Rows count from 0, so row last needs last + 1 rows: 40 keys end in row 41 and need 42. With
    // too few rows setTableRegion would still return true but add nothing, and first() would have
    // no region to return.
    sheet.setRowCount_i(qMax(sheet.getRowCount(), last + 1));
    for (int i = 0; i < keys.size(); ++i) {
        setText(sheet, 2, 2 + i, QStringLiteral("r%1").arg(2 + i));
        if (!keys.at(i).isNull())
            setText(sheet, 3, 2 + i, keys.at(i));
    }
    if (!sheet.tableRegions().setTableRegion(HCell(2, 2), HCell(3, last)))
        return QStringLiteral("no region");
    // The column is a sheet column, not an offset into the region: 3 is the region's second
    // column.
    sheet.tableRegions().first()->orderByCol(3, ascending);
    QStringList markers;
    for (int r = 2; r <= last; ++r)
        markers.append(sheet.getCellText(2, r) + QLatin1Char(':') + sheet.getCellText(3, r));
    return markers.join(QLatin1Char('|'));
}

} // namespace

TEST_F(HTableRegionsTest, OrderByColumnText)
{
    // Descending is not the ascending result reversed. For x, y, x ascending order is r2, r4, r3,
    // and reversing it would put r4 before r2, while the expected order keeps r2 ahead of r4.
    const struct {
        const char *name;
        QStringList keys;
        bool ascending;
        QString expected;
    } cases[] = {
        {"ascending", {"b", "a", "c"}, true, "r3:a|r2:b|r4:c"},
        {"descending", {"b", "a", "c"}, false, "r4:c|r2:b|r3:a"},
        // Equal keys keep every row, in their order, either way.
        {"equal keys ascending", {"x", "x", "y"}, true, "r2:x|r3:x|r4:y"},
        {"equal keys descending", {"x", "y", "x"}, false, "r3:y|r2:x|r4:x"},
        // UTF-16 code units, case-sensitive: capitals first; no record is "".
        {"case and missing key", {"b", "B", QString()}, true, "r4:|r3:B|r2:b"},
        // Texts, so "10" sorts before "9".
        {"digits as text", {"9", "10"}, true, "r3:10|r2:9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ordered(m_workbook, c.keys, c.ascending), c.expected);
    }

    // Long enough that a sort which is stable only on short runs shows.
    QStringList keys, expected;
    for (int i = 0; i < 40; ++i)
        keys.append(i % 2 ? "a" : "b");
    // Odd positions hold "a", so r3, r5 up to r41 come first, followed by the "b" rows r2, r4 up
    // to r40, each group in its original order.
    for (int i = 1; i < 40; i += 2)
        expected.append(QStringLiteral("r%1:a").arg(2 + i));
    for (int i = 0; i < 40; i += 2)
        expected.append(QStringLiteral("r%1:b").arg(2 + i));
    EXPECT_EQ(ordered(m_workbook, keys, true), expected.join(QLatin1Char('|')));
}

// The text "nan" has to count as 0 too, since a real NaN compares false with every number and
// would leave the sort without a consistent order. So abc and nan tie and stay as r4, r6.
TEST_F(HTableRegionsTest, OrderByColumnNumber)
{
    // Texts that are not numbers count as 0.
    EXPECT_EQ(ordered<NumberSheet>(m_workbook, {"10", "9", "abc", "-1.5", "nan"}, true),
              "r5:-1.5|r4:abc|r6:nan|r3:9|r2:10");
    // Compared as texts, the descending order would be abc, 9, 10.
    EXPECT_EQ(ordered<NumberSheet>(m_workbook, {"10", "9", "abc"}, false), "r2:10|r3:9|r4:abc");
}

TEST_F(HTableRegionsTest, OrderByColumnMovesRecordsOfTheRegionOnly)
{
    setText(m_sheet, 2, 2, "b");
    setText(m_sheet, 4, 2, "b-wide");
    setText(m_sheet, 2, 3, "a");
    setText(m_sheet, 6, 3, "outside");
    // Kept to compare addresses after the sort, which shows whether the record itself went along
    // with its row.
    HCellData *record = m_sheet.getCellDataP(4, 2);
    HCellTypeInfo options;
    options.setDateStyle(3);
    m_sheet.cellTypeInfos().setCellTypeInfo(HCell(4, 2), options);
    ASSERT_TRUE(m_regions.setTableRegion(HCell(2, 2), HCell(4, 3)));

    // The keys b and a make rows 2 and 3 trade places. Cell (4,3) had no record, so (4,2) must end
    // up without one, and column 6 lies outside the region and stays.
    m_regions.first()->orderByCol(2, true);
    EXPECT_EQ(m_sheet.getCellText(2, 2), "a");
    EXPECT_EQ(m_sheet.getCellText(2, 3), "b");
    EXPECT_EQ(m_sheet.getCellDataPConst(4, 2), nullptr);
    EXPECT_EQ(m_sheet.getCellDataPConst(4, 3), record); // moved, not copied
    EXPECT_EQ(m_sheet.getSingleCellTypeInfo(4, 3).dateStyle(), 3);
    EXPECT_EQ(m_sheet.getCellText(6, 3), "outside");
}

TEST_F(HTableRegionsTest, OrderByColumnLeavesMergedRowsInPlace)
{
    // Rows 2..5 keyed d, c, (covered), a; the key cell of row 4 lies inside
    // the group (3,3)..(3,4).
    setText(m_sheet, 3, 2, "d");
    setText(m_sheet, 3, 3, "c");
    setText(m_sheet, 2, 4, "covered");
    setText(m_sheet, 3, 5, "a");
    m_sheet.getCellGroups()->insertCellGroup(HCell(3, 3), HCell(3, 4));
    ASSERT_TRUE(m_regions.setTableRegion(HCell(2, 2), HCell(3, 5)));

    // Only rows 2 and 5 are sorted, so d and a trade places around the group. If row 4 took part,
    // its empty key would sort first and tear the merged cells apart.
    m_regions.first()->orderByCol(3, true);
    QStringList rows;
    for (int r = 2; r <= 5; ++r)
        rows.append(m_sheet.getCellText(2, r) + QLatin1Char(':') + m_sheet.getCellText(3, r));
    EXPECT_EQ(rows.join(QLatin1Char('|')), ":a|:c|covered:|:d");
}
