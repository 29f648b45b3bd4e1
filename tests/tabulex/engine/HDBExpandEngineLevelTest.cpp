// The run of one design sheet over rows put straight into the report
// object's tables: its errors and side effects, the value lists of the
// expansion, and whole expansions compared as text with golden files under
// tests/data/tabulex/engine (NORVALE_UPDATE_GOLDEN=1 rewrites them).
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <algorithm>
#include <iterator>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HUploadSqlInfo.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"
#include "tests/tabulex/engine/GridText.h"

namespace {

using Attr = HDBStyle::HDataAttribution;
constexpr Attr Group = HDBStyle::DataAttribution_Group;
constexpr Attr List = HDBStyle::DataAttribution_List;
constexpr HDBStyle::HExpandOri Down = HDBStyle::ExpandOri_Vertical;
constexpr HDBStyle::HExpandOri Right = HDBStyle::ExpandOri_Horizontal;

struct ValueListCase;

class LevelTest : public EngineRunFixture
{
protected:
    LevelTest() : EngineRunFixture(1) { }

    // A new report object and sheet in place of the test's, for one row of a
    // table of cases; no error file and no error id.
    void fresh()
    {
        deleteEngine();
        report.reset();
        HTabulex::s_errorID = 0;
        m_run.clearErrors();
        EngineFixture::SetUp();
    }

    // The test's sheet as a design of the shared fixtures, whose cell
    // helpers the tests below use.
    ExpansionFixtures::Design design() const { return { report.get(), sheet }; }
    HDBCellData *bind(int x, int y, const QString &ds, const QString &field, Attr attr,
                      HDBStyle::HExpandOri ori = Down) const
    {
        return design().bind(x, y, ds, field, attr, ori);
    }
    static void leftParent(HDBCellData *b, const HCell &cell)
    {
        ExpansionFixtures::Design::leftParent(b, cell);
    }
    static void topParent(HDBCellData *b, const HCell &cell)
    {
        ExpansionFixtures::Design::topParent(b, cell);
    }
    void text(int x, int y, const QString &t) const { design().text(x, y, t); }
    void numeric(int x, int y) const { design().numeric(x, y); }
    void source(const QString &name, const QMap<QString, QList<QVariant>> &fields) const
    {
        design().source(name, fields);
    }

    int run()
    {
        newEngine();
        return engine->generateReport(true, false, false, false);
    }
    // Builds the fixture on the sheet, runs it and compares the grid with
    // the golden file.
    void expectGolden(void (*build)(const ExpansionFixtures::Design &), const char *file)
    {
        build(design());
        ASSERT_EQ(run(), 0);
        const auto banded
            = std::count_if(engine->m_allExpanderList.cbegin(), engine->m_allExpanderList.cend(),
                [](const HDBCellExpander *e) { return e && e->hasBands(); });
        EXPECT_EQ(banded, 0) << "the level bands go with the level loop";
        const QString dump = gridText(*engine);
        const QString path = QStringLiteral("tabulex/engine/") + QString::fromLatin1(file);
        EXPECT_EQ(dump.toStdString(), TestSupport::golden(path, dump).toStdString());
    }

    // Binds A1 to each case's values, below `fixedRows` head rows, and
    // checks the values of its expanders in order.
    void expectValueLists(const ValueListCase *cases, int count, int fixedRows);
};

// ---- The run's own steps ----

TEST_F(LevelTest, HiddenRowsAndColumnsComeFromTheMissionInformation)
{
    const struct {
        const char *name;
        QString info;
        QList<int> hiddenRows, hiddenColumns;
    } cases[] = {
        { "rows, a part that is no number skipped", R"({"NoShowRowIndexs":"3,x,5"})", { 3, 5 }, {} },
        { "columns", R"({"NoShowColIndexs":"2"})", {}, { 2 } },
        { "a number instead of a text", R"({"NoShowRowIndexs":3})", {}, {} },
        { "not an object", R"(["3"])", {}, {} },
        { "not JSON", "3,5", {}, {} },
        { "empty", "", {}, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        text(1, 6, QStringLiteral("x"));
        report->setAdditionInfo(c.info);
        ASSERT_EQ(run(), 0);
        for (int i = 1; i <= 6; ++i) {
            EXPECT_EQ(sheet->getRowVisible(i), !c.hiddenRows.contains(i)) << "row " << i;
            EXPECT_EQ(sheet->getColumnVisible(i), !c.hiddenColumns.contains(i)) << "column " << i;
        }
    }
}

TEST_F(LevelTest, DataEntrySheetsGetOnePageExceptForPdf)
{
    const struct {
        const char *name;
        bool upload, pdf, spread;
        int type;
        double width;
    } cases[] = {
        { "write-back, XLSX", true, false, false, 30, 1000000 },
        { "write-back, PDF keeps its paper", true, true, false, 9, 210 },
        { "no write-back", false, false, false, 9, 210 },
        { "spread report gets its paper back", true, false, true, 9, 210 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        HPageSetupInfo &setup = sheet->pageSetupInfo();
        setup.m_paperType = 9;
        setup.m_paperWidth = 210;
        setup.m_paperHeight = 297;
        if (c.upload)
            sheet->uploadInfoListPtr()->append(HUploadSqlInfo());
        report->m_isExportPdf = c.pdf;
        report->setSpreadReport(c.spread);
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(setup.m_paperType, c.type);
        EXPECT_EQ(setup.m_paperWidth, c.width);
        EXPECT_EQ(setup.m_paperHeight, c.type == 30 ? 1000000 : 297);
    }
}

TEST_F(LevelTest, HeadAndFootRowsThatOverlapEndTheRunBeforeAnyModel)
{
    text(1, 1, QStringLiteral("head"));
    sheet->setFixedRowCount(3);
    sheet->setFixedFootBeginRow(2);
    sheet->setFixedFootRowCount(1);
    EXPECT_EQ(run(), 3026);
    EXPECT_EQ(HTabulex::s_errorID, 3026);
    EXPECT_TRUE(errorFile().contains(QStringLiteral("重复首行尾行有重叠。"))) << errorFile().toStdString();
    EXPECT_TRUE(engine->m_cellModelMap->isEmpty()) << "no model was built";

    // A foot that begins on the first row after the head is fine.
    sheet->setFixedFootBeginRow(3);
    HTabulex::s_errorID = 0;
    EXPECT_EQ(run(), 0);
}

TEST_F(LevelTest, AParentCycleNamesItsCell)
{
    // B5 and C5 are each other's left parent.
    HDBCellData *b5 = bind(2, 5, QStringLiteral("ds"), QStringLiteral("a"), List);
    HDBCellData *c5 = bind(3, 5, QStringLiteral("ds"), QStringLiteral("b"), List);
    leftParent(b5, HCell(3, 5));
    leftParent(c5, HCell(2, 5));
    source(QStringLiteral("ds"), { { QStringLiteral("a"), { 1 } }, { QStringLiteral("b"), { 2 } } });
    EXPECT_EQ(run(), 3007);
    EXPECT_EQ(HTabulex::s_errorID, 3007);
    EXPECT_TRUE(errorFile().contains(QStringLiteral("父格指定存在循环，涉及以下单元格:B5。")))
        << errorFile().toStdString();
    EXPECT_TRUE(engine->m_allExpanderList.isEmpty()) << "no expander before the check";
}

TEST_F(LevelTest, WithoutBoundCellsNoLevelRunsAndTheMapStillHoldsEveryCell)
{
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(engine->m_outputToDesignCells.isEmpty());

    text(1, 1, QStringLiteral("a"));
    text(2, 3, QStringLiteral("b"));
    EXPECT_EQ(run(), 0);
    const HCellMap<HCell> expected { { HCell(1, 1), HCell(1, 1) }, { HCell(2, 3), HCell(2, 3) } };
    EXPECT_EQ(engine->m_outputToDesignCells, expected);
}

// ---- Value lists from the data maps of an expander ----

// Values of one bound cell over rows 1..n, and the value list (with the row
// id of each value, where a case checks them) its expansion shows.
struct ValueListCase
{
    const char *name;
    Attr attr;
    HDBStyle::HOrderType order;
    bool numeric;
    QList<QVariant> rows;
    QList<QString> values;
    QList<int> ids;
};

void LevelTest::expectValueLists(const ValueListCase *cases, int count, int fixedRows)
{
    for (int i = 0; i < count; ++i) {
        const ValueListCase &c = cases[i];
        SCOPED_TRACE(c.name);
        fresh();
        if (fixedRows > 0)
            sheet->setFixedRowCount(fixedRows);
        HDBCellData *cell = bind(1, 1, QStringLiteral("ds"), QStringLiteral("v"), c.attr);
        cell->setOrderType(c.order);
        if (c.numeric)
            numeric(1, 1);
        source(QStringLiteral("ds"), { { QStringLiteral("v"), c.rows } });
        ASSERT_EQ(run(), 0);
        QStringList shown;
        const HDBCellModel *model = engine->m_cellModelMap->value(HCell(1, 1));
        for (const HDBCellExpander *e : model->m_ownerTable.value(model->m_primalExpander))
            shown << e->m_value;
        EXPECT_EQ(shown, c.values);
    }
}

TEST_F(LevelTest, ValueListsFollowAttributionAndOrder)
{
    // Rows 1..3 hold the values v[0..2]; the maps are filled as the expander
    // data fills them for each attribution.
    const ValueListCase cases[] = {
        { "list in data order", List, HDBStyle::OrderType_None, true, { 3, 1, 3 }, { "3", "1", "3" }, { 1, 2, 3 } },
        { "list ascending, numbers once, largest row", List, HDBStyle::OrderType_Ascending, true, { 3, 1, 3 }, { "1", "3" }, { 2, 3 } },
        { "list descending", List, HDBStyle::OrderType_Descending, true, { 3, 1, 3 }, { "3", "1" }, { 3, 2 } },
        { "numbers in numeric order, not as text", List, HDBStyle::OrderType_Ascending, true, { 10, 9, 2.50 }, { "2.5", "9", "10" }, { 3, 2, 1 } },
        { "texts in character order", List, HDBStyle::OrderType_Ascending, false, { "b", "B", "a" }, { "B", "a", "b" }, { 2, 3, 1 } },
        { "group in order of first occurrence", Group, HDBStyle::OrderType_None, false, { "b", "a", "b" }, { "b", "a" }, {} },
        { "group ascending", Group, HDBStyle::OrderType_Ascending, false, { "b", "a", "b" }, { "a", "b" }, {} },
        { "group numbers descending", Group, HDBStyle::OrderType_Descending, true, { 2, 10, 2 }, { "10", "2" }, {} },
        // One double cannot tell these two apart.
        { "64-bit numbers stay apart, each with its row", List, HDBStyle::OrderType_Ascending, true,
          { qlonglong(1234567890123456790), qlonglong(1234567890123456789) },
          { "1234567890123456789", "1234567890123456790" }, { 2, 1 } },
        { "number texts keep their text", List, HDBStyle::OrderType_Descending, true,
          { "2.00", "10", "1.50", "2.00" }, { "10", "2.00", "1.50" }, { 2, 4, 3 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        newEngine();
        HDBCellModel model(sheet, engine);
        HDBCellData binding;
        HCellData cell(report.get());
        binding.setDataAttribution(c.attr);
        binding.setOrderType(c.order);
        cell.setDataType(c.numeric ? QVariant::Double : QVariant::String);
        model.m_dbCellData = &binding;
        model.m_cellData = &cell;
        HDBCellExpander e(&model);
        for (int id = 1; id <= c.rows.size(); ++id) {
            const QVariant &v = c.rows.at(id - 1);
            const QString t = v.type() == QVariant::Double ? cutZeroInEnd(v.toDouble()) : v.toString();
            if (c.order == HDBStyle::OrderType_None)
                e.rows().m_orderedRows.append({ id, t });
            if (c.attr == Group) {
                e.rows().m_textIndex.insert(t, id);
                if (c.numeric)
                    e.rows().m_numberIndex.insert(v.toDouble(), id);
            } else {
                e.rows().m_rowTexts.insert(id, v.toString());
                if (c.numeric)
                    e.rows().m_rowNumbers.insert(id, v.toDouble());
            }
        }
        QList<QString> values;
        QList<int> ids;
        engine->generateExpanderValueList(&e, values, ids);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(ids, c.ids);
    }
}

// ---- Whole expansions ----

// The builders and what each shows are in ExpansionFixtures.h.
TEST_F(LevelTest, VerticalListGivesOneRowPerDataRow)
{
    expectGolden(ExpansionFixtures::verticalList, "vertical-list.txt");
}

TEST_F(LevelTest, GroupWithAListAndASumUnderIt)
{
    expectGolden(ExpansionFixtures::groupListSum, "group-list-sum.txt");
}

TEST_F(LevelTest, TwoListsOfOneBandShareTheCopies)
{
    expectGolden(ExpansionFixtures::mergedBand, "merged-band.txt");
}

TEST_F(LevelTest, HorizontalGroupStretchesACellThatExtendsWithIt)
{
    expectGolden(ExpansionFixtures::horizontalExtend, "horizontal-extend.txt");
}

TEST_F(LevelTest, NestedGroupsMergedDownSpanTheirItemsAndSubtotals)
{
    expectGolden(ExpansionFixtures::nestedMergedGroups, "nested-merged-groups.txt");
}

TEST_F(LevelTest, CrossTabSumSeesTheRowsOfBothParents)
{
    expectGolden(ExpansionFixtures::crossTab, "cross-tab.txt");
}

TEST_F(LevelTest, SeveralColumnsColumnFirstAndRowFirst)
{
    const struct {
        const char *name;
        void (*build)(const ExpansionFixtures::Design &);
        const char *file;
    } cases[] = {
        { "column first: 1-3 in the first row band", ExpansionFixtures::multiColumnColumnFirst,
          "multi-column-column-first.txt" },
        { "row first: 3 rows per column band", ExpansionFixtures::multiColumnRowFirst,
          "multi-column-row-first.txt" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        expectGolden(c.build, c.file);
    }
}

TEST_F(LevelTest, MinimumRecordCountAddsRowsWithoutValues)
{
    expectGolden(ExpansionFixtures::minRecordCount, "min-record-count.txt");
}

TEST_F(LevelTest, PagingRowCountBreaksBeforeEverySecondInstance)
{
    expectGolden(ExpansionFixtures::pagingRowCount, "paging-row-count.txt");
}

TEST_F(LevelTest, ListInTheFixedHeadRowsRepeatsTheBlock)
{
    expectGolden(ExpansionFixtures::fixedHeadBlock, "fixed-head-block.txt");
}

TEST_F(LevelTest, FixedRowValueListsKeepTheirOrder)
{
    const ValueListCase cases[] = {
        { "list ascending", List, HDBStyle::OrderType_Ascending, true, { 3, 1, 3 }, { "1", "3" }, {} },
        { "list in data order", List, HDBStyle::OrderType_None, true, { 3, 1, 3 }, { "3", "1", "3" }, {} },
        { "group in order of first occurrence", Group, HDBStyle::OrderType_None, false, { "b", "a", "b" }, { "b", "a" }, {} },
    };
    // The head row and one block copy per further value, in list order.
    expectValueLists(cases, int(std::size(cases)), 2);
}

// Below the head rows the values are loaded level by level, where a load
// in data order keeps only the rows in order: the ordered kinds must still
// see every value.
TEST_F(LevelTest, LevelValueListsKeepTheirOrder)
{
    const ValueListCase cases[] = {
        { "list ascending", List, HDBStyle::OrderType_Ascending, true, { 3, 1, 3, 2.5 }, { "1", "2.5", "3" }, {} },
        { "texts descending", List, HDBStyle::OrderType_Descending, false, { "b", "c", "a", "b" }, { "c", "b", "a" }, {} },
        { "list in data order", List, HDBStyle::OrderType_None, true, { 3, 1, 3, 2.5 }, { "3", "1", "3", "2.5" }, {} },
        { "texts in data order", List, HDBStyle::OrderType_None, false, { "b", "c", "a" }, { "b", "c", "a" }, {} },
        { "group numbers descending", Group, HDBStyle::OrderType_Descending, true, { 2, 10, 2 }, { "10", "2" }, {} },
        { "group in order of first occurrence", Group, HDBStyle::OrderType_None, true, { 2, 10, 2 }, { "2", "10" }, {} },
        { "64-bit list numbers stay apart", List, HDBStyle::OrderType_Descending, true,
          { qlonglong(1234567890123456789), qlonglong(1234567890123456790) },
          { "1234567890123456790", "1234567890123456789" }, {} },
        // Each number once, whatever texts it came as.
        { "list number texts, each number once", List, HDBStyle::OrderType_Ascending, true,
          { "2", "1.50", "1.5", "2.0", "10" }, { "1.5", "2", "10" }, {} },
    };
    expectValueLists(cases, int(std::size(cases)), 0);
}

// Groups and ordered lists of numbers by their exact values: a double by its
// shortest text, a decimal by its digits, NaN and the infinities where
// PostgreSQL orders them.
TEST_F(LevelTest, NumberValueListsKeepExactValues)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const ValueListCase cases[] = {
        // At 8 decimals these were one group.
        { "doubles apart past 8 decimals", Group, HDBStyle::OrderType_None, true,
          { 1.0, 1.000000001, 1.000000002, 1.0 }, { "1", "1.000000001", "1.000000002" }, {} },
        { "doubles apart past 8 decimals, ascending", Group, HDBStyle::OrderType_Ascending, true,
          { 1.000000002, 1.0, 1.000000001 }, { "1", "1.000000001", "1.000000002" }, {} },
        { "tiny doubles", List, HDBStyle::OrderType_None, true, { 1e-10, 1e-9 }, { "1e-10", "1e-9" }, {} },
        // Decimal texts that one double cannot tell apart.
        { "decimals apart by one", List, HDBStyle::OrderType_Descending, true,
          { "10000000000000001", "10000000000000000", "10000000000000001.0" },
          { "10000000000000001", "10000000000000000" }, {} },
        { "decimal groups apart by one", Group, HDBStyle::OrderType_Ascending, true,
          { "12345678901234567890.12", "12345678901234567890.11", "5" },
          { "5", "12345678901234567890.11", "12345678901234567890.12" }, {} },
        { "NaN above every number, -Infinity lowest", Group, HDBStyle::OrderType_Ascending, true,
          { nan, 1.0, -inf, inf, -5.0, 0.0 }, { "-Infinity", "-5", "0", "1", "Infinity", "NaN" }, {} },
        { "NaN first when descending", List, HDBStyle::OrderType_Descending, true,
          { -inf, nan, 2.5 }, { "NaN", "2.5", "-Infinity" }, {} },
    };
    expectValueLists(cases, int(std::size(cases)), 0);
}

// A group over A2 with the list B2 under it: each group instance shows its
// value and finds its own rows, whatever the value looks like.
TEST_F(LevelTest, GroupInstancesFindTheirRows)
{
    using Order = HDBStyle::HOrderType;
    const QVariant big1 = qlonglong(1234567890123456789);
    const QVariant big2 = qlonglong(1234567890123456790);
    const struct {
        const char *name;
        Order order;
        bool numeric;
        int indent; // paragraph spaces of the group cell
        QList<QVariant> keys; // rows 1..n; the items are i1..in
        QStringList groups;   // value, then the items under it
    } cases[] = {
        { "texts", HDBStyle::OrderType_None, false, 0, { "a", "b", "a" },
          { "a: i1 i3", "b: i2" } },
        // Indentation is how the value is shown; it is looked up without.
        { "indented texts", HDBStyle::OrderType_None, false, 2, { "a", "b", "a" },
          { "  a: i1 i3", "  b: i2" } },
        { "indented two lines", HDBStyle::OrderType_Ascending, false, 1, { "a\nb", "c" },
          { " a\n b: i1", " c: i2" } },
        { "64-bit numbers", HDBStyle::OrderType_Ascending, true, 0, { big2, big1, big2 },
          { "1234567890123456789: i2", "1234567890123456790: i1 i3" } },
        // One value per number, holding the rows of every text of it,
        // written as numbers are; integers compared as their 64 bits; a
        // NULL (an empty text) keeps its own value.
        { "number texts", HDBStyle::OrderType_Ascending, true, 0,
          { "2", "1.50", "1.5", "2.0", "10", "", "-0.0", "0" },
          { ": i6", "0: i7 i8", "1.5: i2 i3", "2: i1 i4", "10: i5" } },
        { "64-bit number texts", HDBStyle::OrderType_Descending, true, 0,
          { "9007199254740992", "9007199254740993", "9007199254740993.0", "9.007199254740992e15" },
          { "9007199254740993: i2 i3", "9007199254740992: i1 i4" } },
        { "numbers descending", HDBStyle::OrderType_Descending, true, 0, { 2, 10, 2.5 },
          { "10: i2", "2.5: i3", "2: i1" } },
        { "indented numbers", HDBStyle::OrderType_Ascending, true, 3, { 7, 5, 7 },
          { "   5: i2", "   7: i1 i3" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        HDBCellData *group = bind(1, 2, QStringLiteral("ds"), QStringLiteral("k"), Group);
        group->setOrderType(c.order);
        if (c.numeric)
            numeric(1, 2);
        sheet->getCellDataP(1, 2, true)->setParagraphSpaceCount(uchar(c.indent));
        HDBCellData *item = bind(2, 2, QStringLiteral("ds"), QStringLiteral("item"), List);
        leftParent(item, HCell(1, 2));
        QList<QVariant> items;
        for (int i = 1; i <= c.keys.size(); ++i)
            items << QStringLiteral("i%1").arg(i);
        source(QStringLiteral("ds"), { { QStringLiteral("k"), c.keys }, { QStringLiteral("item"), items } });
        ASSERT_EQ(run(), 0);
        const HDBCellModel *model = engine->m_cellModelMap->value(HCell(1, 2));
        QStringList shown;
        for (const HDBCellExpander *g : model->m_ownerTable.value(model->m_primalExpander)) {
            QString line = g->m_value + QLatin1Char(':');
            for (const HDBCellExpander *sub : g->m_subExpanders)
                line += QLatin1Char(' ') + sub->m_value;
            shown << line;
        }
        EXPECT_EQ(shown, c.groups);
    }
}

// Equal neighbours of a list shown as groups become one cell, but never
// across the start of another instance of the group above them.
TEST_F(LevelTest, EqualListValuesMergeInsideTheirGroup)
{
    bind(1, 2, QStringLiteral("ds"), QStringLiteral("g"), Group);
    HDBCellData *item = bind(2, 2, QStringLiteral("ds"), QStringLiteral("item"), List);
    leftParent(item, HCell(1, 2));
    item->setDataListToGroup(true);
    text(1, 3, QStringLiteral("end"));
    source(QStringLiteral("ds"), { { QStringLiteral("g"), { "a", "a", "b", "b", "b" } },
                                   { QStringLiteral("item"), { "p", "x", "x", "x", "y" } } });
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(gridText(*engine).toStdString(),
              "2: A \"a\" 1x2 <A2 #0 {1,2} | B \"p\" 1x1 <B2 #0\n"
              "3: B \"x\" 1x1 <B2 #1\n"
              "4: A \"b\" 1x3 <A2 #1 {3,4,5} | B \"x\" 1x2 <B2 #0\n"
              "5: B \"x\" 1x1 <B2 #1\n" // covered by the cell above
              "6: B \"y\" 1x1 <B2 #2\n"
              "7: A \"end\" 1x1 <A3 #-1\n");
}

// A list shown as groups is a group to the lists under it: their runs end
// where its run ends.
TEST_F(LevelTest, EqualListValuesMergeInsideTheirParentShownAsGroup)
{
    HDBCellData *parent = bind(1, 2, QStringLiteral("ds"), QStringLiteral("p"), List);
    parent->setDataListToGroup(true);
    HDBCellData *item = bind(2, 2, QStringLiteral("ds"), QStringLiteral("item"), List);
    leftParent(item, HCell(1, 2));
    item->setDataListToGroup(true);
    source(QStringLiteral("ds"), { { QStringLiteral("p"), { "X", "X", "X", "Y", "Y", "Y" } },
                                   { QStringLiteral("item"), { "a", "q", "q", "q", "q", "r" } } });
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(gridText(*engine).toStdString(),
              "2: A \"X\" 1x3 <A2 #0 {1} | B \"a\" 1x1 <B2 #0\n"
              "3: A \"X\" 1x1 <A2 #1 {2} | B \"q\" 1x2 <B2 #0\n"
              "4: A \"X\" 1x1 <A2 #2 {3} | B \"q\" 1x1 <B2 #0\n"
              "5: A \"Y\" 1x3 <A2 #3 {4} | B \"q\" 1x2 <B2 #0\n"
              "6: A \"Y\" 1x1 <A2 #4 {5} | B \"q\" 1x1 <B2 #0\n"
              "7: A \"Y\" 1x1 <A2 #5 {6} | B \"r\" 1x1 <B2 #0\n");
}

// A list across shown as groups merges its runs across their columns, as
// one down merges across rows, and never past the group above it.
TEST_F(LevelTest, EqualListValuesAcrossMergeAcrossColumns)
{
    bind(2, 1, QStringLiteral("ds"), QStringLiteral("g"), Group, Right);
    HDBCellData *item = bind(2, 2, QStringLiteral("ds"), QStringLiteral("item"), List, Right);
    topParent(item, HCell(2, 1));
    item->setDataListToGroup(true);
    source(QStringLiteral("ds"), { { QStringLiteral("g"), { "a", "a", "a", "b", "b" } },
                                   { QStringLiteral("item"), { "Q", "Q", "R", "R", "R" } } });
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(gridText(*engine).toStdString(),
              "1: B \"a\" 3x1 <B1 #0 {1,2,3} | E \"b\" 2x1 <B1 #1 {4,5}\n"
              "2: B \"Q\" 2x1 <B2 #0 | C \"Q\" 1x1 <B2 #1" // C2 covered by B2
              " | D \"R\" 1x1 <B2 #2 | E \"R\" 2x1 <B2 #0 | F \"R\" 1x1 <B2 #1\n");
}

} // namespace
