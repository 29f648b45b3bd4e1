/*
 * Checks the expansion engine's building blocks one at a time, on models and expanders linked by
 * hand instead of by a generation run. The two fixture helpers enter what they create into the
 * engine's model map and expander list, which is how deleting the engine frees it. Objects created
 * here with new are followed by addMallocCount(), because the ownership tests compare
 * mallocCount() before and after a deletion. Ids, owner tables and expanded flags are not filled
 * by the helpers, so a test that needs them sets them first, parents before children.
 */
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngineList.h"
#include "tabulex/engine/HEngineTables.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/tabulex/engine/EngineFixture.h"
#include "tests/tabulex/engine/EngineSteps.h"

namespace {

// Two design sheets, and an engine with an empty model map on the first one
// at the start of each test.
class EngineTest : public EngineFixture
{
protected:
    // The second sheet is needed just by the lookup test, which wants two engines whose sheets
    // share a name.
    EngineTest() : EngineFixture(2) { }
    void SetUp() override
    {
        // A fatal assertion in the base SetUp only returns from that function; without this
        // wrapper newEngine() would still run on a fixture that is not ready.
        ASSERT_NO_FATAL_FAILURE(EngineFixture::SetUp());
        newEngine();
    }

    // Creates a model of one cell, anchor and end being equal. The map keeps one model per cell,
    // so a test must not ask for the same cell twice: the second insert would replace the first
    // model, and the engine could no longer reach it through the map.
    HDBCellModel *model(int x, int y)
    {
        auto *m = new HDBCellModel(sheet, engine);
        addMallocCount();
        m->m_anchorCell = m->m_endCell = HCell(x, y);
        engine->m_cellModelMap->insert(m->m_anchorCell, m);
        return m;
    }
    // Links both ways: the child points to its parents, and each given parent lists it among its
    // sub-expanders, so an expander with two parents stands in two lists. It gets no index and no
    // entry in the model's owner table.
    HDBCellExpander *expander(HDBCellModel *m, HDBCellExpander *left = nullptr,
                              HDBCellExpander *top = nullptr)
    {
        auto *e = new HDBCellExpander(m);
        addMallocCount();
        e->m_leftParent = left;
        e->m_topParent = top;
        if (left)
            left->m_subExpanders.append(e);
        if (top)
            top->m_subExpanders.append(e);
        engine->m_allExpanderList.append(e);
        return e;
    }
};

TEST_F(EngineTest, TakesTheReportObjectFromTheDesignSheet)
{
    EXPECT_EQ(engine->m_designSheet, sheet);
    EXPECT_EQ(engine->m_tabulex, report.get());
    EXPECT_EQ(engine->m_reportSheet, nullptr);
    ASSERT_NE(engine->m_rootFieldModels, nullptr);
    ASSERT_NE(engine->m_rootNonFieldModels, nullptr);
}

TEST_F(EngineTest, IdsChainTheParentsIndexParts)
{
    // One model serves all these expanders, as the ids depend on the parent expanders and the
    // index, not on the cell.
    HDBCellModel *m = model(1, 1);
    HDBCellExpander *root = expander(m);
    // Without parents both ids get the same single part, the index padded to eight digits.
    root->setIndex(3);
    EXPECT_EQ(root->getIndex(), 3);
    EXPECT_EQ(root->m_leftId.text(), "00000003");
    EXPECT_EQ(root->m_topId.text(), "00000003");

    // The root carries 00000003 in both ids, yet its left child takes it once. With no top parent
    // the child's top id stays empty, which differs from a part of zeros.
    HDBCellExpander *leftChild = expander(m, root);
    leftChild->setIndex(12);
    EXPECT_EQ(leftChild->m_leftId.text(), "0000000300000012");
    EXPECT_EQ(leftChild->m_topId.text(), "");

    // A chained id is built once: a second call changes neither index nor id.
    leftChild->setIndex(13);
    EXPECT_EQ(leftChild->getIndex(), 12);
    EXPECT_EQ(leftChild->m_leftId.text(), "0000000300000012");

    HDBCellExpander *topChild = expander(m, nullptr, root);
    topChild->setIndex(5);
    EXPECT_EQ(topChild->m_leftId.text(), "");
    EXPECT_EQ(topChild->m_topId.text(), "0000000300000005");

    // Below a parent with both parents its two ids are concatenated.
    HDBCellExpander *both = expander(m, leftChild, topChild);
    // Each id follows its own side: the left one extends leftChild's chain 3, 12 and the top one
    // extends topChild's chain 3, 5, both ending in the new index 1.
    both->setIndex(1);
    EXPECT_EQ(both->m_leftId.text(), "0000000300000012" "00000001");
    EXPECT_EQ(both->m_topId.text(), "00000003" "00000005" "00000001");
    HDBCellExpander *below = expander(m, both);
    // Here the left id has seven parts: 3, 12, 1 from the parent's left id, 3, 5, 1 from its top
    // id, then 2.
    below->setIndex(2);
    EXPECT_EQ(below->m_leftId.text(), both->m_leftId.text() + both->m_topId.text() + "00000002");

    // Eight digits is a minimum width, so 123456789 keeps all nine. A negative index is written as
    // zeros in the ids, while getIndex() still returns -5.
    const struct {
        int index;
        const char *part;
    } parts[] = {{0, "00000000"}, {-5, "00000000"}, {123456789, "123456789"}, {42, "00000042"}};
    for (const auto &c : parts) {
        HDBCellExpander *e = expander(m);
        e->setIndex(c.index);
        EXPECT_EQ(e->m_leftId.text(), c.part) << c.index;
        EXPECT_EQ(e->m_topId.text(), c.part) << c.index;
        EXPECT_EQ(e->getIndex(), c.index);
    }
}

// Ids order and compare as their texts, also where a part is wider than
// eight digits and where one id is the start of another.
TEST(ExpanderIdTest, OrdersAsItsText)
{
    // Builds a chain by joining one number at a time onto the id so far, with no second id.
    const auto id = [](std::initializer_list<int> parts) {
        HExpanderId out;
        for (const int n : parts)
            out = HExpanderId::joined(out, nullptr, n);
        return out;
    };
    // The checks after the loops pick entries by position (1, 3, 7 and 8), so new ids belong at
    // the end. Wide parts make text order differ from number order: 100000000 sorts before
    // 99999999 because '1' is less than '9', and 10000000, 0 is the start of 100000000, 0.
    const QList<HExpanderId> ids = {
        HExpanderId(), id({ 0 }), id({ 1 }), id({ 2 }), id({ 1, 0 }), id({ 1, 2 }),
        id({ 1, 2, 3 }), id({ 1, 2, 3, 4 }), id({ 1, 2, 3, 4, 5 }), id({ 1, 2, 4 }),
        id({ 99999999 }), id({ 100000000 }), id({ 123456789, 1 }), id({ 12345678, 9 }),
        id({ 10000000, 0 }), id({ 100000000, 0 }), id({ 2, 100000000, 3, 4 }), id({ 2, 99999999 }),
        id({ -7 }), id({ 5, 4, 3, 2, 1, 0 }),
    };
    // Every ordered pair is compared, each id with itself included, so both directions of the
    // order and equality are covered.
    for (const HExpanderId &a : ids) {
        for (const HExpanderId &b : ids) {
            EXPECT_EQ(a < b, a.text() < b.text()) << a.text().toStdString() << " " << b.text().toStdString();
            EXPECT_EQ(a == b, a.text() == b.text()) << a.text().toStdString() << " " << b.text().toStdString();
        }
    }
    // Copies of inline and longer ids keep their parts.
    HExpanderId longer = ids.at(8);
    HExpanderId shorter = ids.at(3);
    // A one-part id takes over five parts, then the source is overwritten with a single part. The
    // copy must still show the five, which proves that it does not depend on the source.
    shorter = longer;
    longer = ids.at(1);
    EXPECT_EQ(shorter.text(), ids.at(8).text());
    EXPECT_EQ(longer.text(), "00000000");
    // The parts of the first id come first, then those of the second, then the number: 5 + 4 + 1 =
    // 10 parts.
    EXPECT_EQ(HExpanderId::joined(ids.at(8), &ids.at(7), 6).text(),
        ids.at(8).text() + ids.at(7).text() + "00000006");

    // Around the most parts kept inline: copies and moves between ids of
    // every length keep the parts, and a moved-from id is empty.
    QList<HExpanderId> lengths;
    QStringList texts;
    for (int n = 0; n <= 6; ++n) {
        // Entry n has exactly n parts, 11, 22, 33 and so on, each built from the entry before it.
        // Entry 3 therefore reads 000000110000002200000033.
        lengths.append(n == 0 ? HExpanderId() : HExpanderId::joined(lengths.last(), nullptr, n * 11));
        texts.append(lengths.last().text());
    }
    for (int a = 0; a < lengths.size(); ++a) {
        for (int b = 0; b < lengths.size(); ++b) {
            // The target starts with b parts and receives a parts, so growing, shrinking and equal
            // lengths all occur, with the empty id on either side.
            HExpanderId target = lengths.at(b);
            target = lengths.at(a);
            EXPECT_EQ(target.text(), texts.at(a)) << a << " into " << b;
            // No two entries have the same number of parts, so equality may hold only on the
            // diagonal.
            EXPECT_EQ(target == lengths.at(b), a == b);
            HExpanderId source = lengths.at(a);
            HExpanderId moved = lengths.at(b);
            moved = std::move(source);
            EXPECT_EQ(moved.text(), texts.at(a));
        }
        HExpanderId source = lengths.at(a);
        const HExpanderId taken(std::move(source));
        // Reading the source after the move is intended: being empty afterwards is part of what
        // the id type promises here.
        EXPECT_TRUE(source.isEmpty());
        EXPECT_EQ(taken.isEmpty(), a == 0);
        // An id counts as chained from two parts on; a single part, as a root has, does not.
        EXPECT_EQ(taken.isChained(), a > 1);
    }
}

TEST_F(EngineTest, XYIndexReadsTheOutputIndexTables)
{
    HDBCellExpander *e = expander(model(1, 1));
    EXPECT_EQ(e->getXYIndex(false, false), "0") << "no output cell yet counts as 0";

    auto *col = new HColumnAttribute;
    auto *row = new HRowAttribute;
    addMallocCount();
    addMallocCount();
    // The engine owns the columns and rows in its lists and deletes them with itself, so the test
    // does not delete them.
    engine->m_columns.push_back(col);
    engine->m_rows.push_back(row);
    e->m_firstColumn = col;
    e->m_firstRow = row;
    // The indexes are written straight into the tables, without numbering the lists, which shows
    // that getXYIndex() relies on the tables and not on the position in the list.
    engine->m_columnIndexes.insert(col, 2);
    engine->m_rowIndexes.insert(row, 7);
    EXPECT_EQ(e->getXYIndex(true, true), "$B$7");
    EXPECT_EQ(e->getXYIndex(false, false), "B7");
    // The first flag puts the dollar sign before the column, the second before the row.
    EXPECT_EQ(e->getXYIndex(true, false), "$B7");
    // Column 28 is past Z: 28 = 26 + 2, hence AB.
    engine->m_columnIndexes.insert(col, 28);
    EXPECT_EQ(e->getXYIndex(false, true), "AB$7");
}

TEST_F(EngineTest, ExpanderValueEntersAnExpressionAsTyped)
{
    // An empty value becomes the null replacement if there is one, otherwise 0 for numbers and an
    // empty string literal for texts. With the format check on, plain numbers are normalised
    // (2.500 to 2.5, 0042 to 42); with it off they keep their digits. The blank before a negative
    // number matters in the script: "10-" followed by " -3.50" subtracts, whereas "10--3.50" would
    // contain a decrement operator.
    const struct {
        QVariant::Type type;
        const char *value;
        const char *nullConvert;
        bool checkFormat;
        const char *expected;
    } cases[] = {
        {QVariant::Double, "", "", false, "0"},
        {QVariant::Int, "", "", true, "0"},
        // A 64-bit field (every SQLite integer) enters a NULL as 0 too.
        {QVariant::LongLong, "", "", false, "0"},
        {QVariant::String, "", "", false, "\"\""},
        {QVariant::String, "", "n/a", false, "\"n/a\""},
        {QVariant::Double, "", "7", false, "7"},
        {QVariant::String, "abc", "", false, "\"abc\""},
        {QVariant::Date, "2024-01-02", "", false, "\"2024-01-02\""},
        {QVariant::DateTime, "2024-01-02 03:04:05", "", true, "\"2024-01-02 03:04:05\""},
        {QVariant::Double, "-3.50", "", true, " -3.5"},
        // A negative number stays one operand after the author's "10-".
        {QVariant::Double, "-3.50", "", false, " -3.50"},
        {QVariant::Int, "-12", "", false, " -12"},
        {QVariant::Double, "2.500", "", true, "2.5"},
        // A number cell's text that is no plain number enters as a string,
        // whatever the format check: data never runs as code.
        {QVariant::Double, "=A1*2", "", true, "\"=A1*2\""},
        {QVariant::Double, "1;hacked=1", "", false, "\"1;hacked=1\""},
        {QVariant::Int, "12", "", false, "12"},
        {QVariant::Int, "12 or 1", "", false, "\"12 or 1\""},
        {QVariant::Int, "-12", "", true, " -12"},
        {QVariant::LongLong, "0042", "", true, "42"},
        {QVariant::Bool, "true", "", true, "true"},
    };
    HDBCellModel *m = model(1, 1);
    HCellData cell(report.get());
    m->m_cellData = &cell;
    HDBCellExpander *e = expander(m);
    for (const auto &c : cases) {
        // Type, null replacement and format check are all set again on each pass, so no case
        // inherits a setting from the one before.
        cell.setDataType(c.type);
        cell.setNullConvertStr(QString::fromUtf8(c.nullConvert));
        report->option().setCheckDataTypeFormat(c.checkFormat);
        e->m_value = QString::fromUtf8(c.value);
        EXPECT_EQ(e->getCellExpanderValue(), QString::fromUtf8(c.expected))
            << int(c.type) << " '" << c.value << "' check " << c.checkFormat;
    }

    // Without a grid cell there is no data type to read, and the value is quoted like a text.
    m->m_cellData = nullptr;
    e->m_value = QStringLiteral("x");
    EXPECT_EQ(e->getCellExpanderValue(), "\"x\"") << "a model without grid cell is a text";
    e->m_showText = QStringLiteral("shown");
    EXPECT_EQ(e->getCellExpanderShowValue(), "shown");
    // The show text wins only while it is not empty; after clearing, the plain value is shown.
    e->m_showText.clear();
    EXPECT_EQ(e->getCellExpanderShowValue(), "x");
}

TEST_F(EngineTest, StoredTextsComeBackUnchangedThroughTheScript)
{
    const QStringList values = EngineSteps::scriptHostileTexts();
    HDBCellModel *m = model(1, 1);
    HCellData cell(report.get());
    cell.setDataType(QVariant::String);
    m->m_cellData = &cell;
    HDBCellExpander *e = expander(m);
    for (const QString &v : values) {
        // Each text makes the full round trip: getCellExpanderValue() turns it into a script
        // literal, the script evaluates that, and the result must equal the stored text.
        e->m_value = v;
        QString result;
        EXPECT_TRUE(HPyExpr::runCalcExpr(e->getCellExpanderValue(), QString(), result, QString()))
            << v.toStdString();
        EXPECT_EQ(result, v);
    }
    QString probe;
    // typeof yields 'undefined' for a name that was never declared, where reading the name
    // directly would raise an error.
    ASSERT_TRUE(HPyExpr::runCalcExpr(QStringLiteral("typeof hacked === 'undefined' ? 'clean' : 'ran'"),
                                     QString(), probe, QString()));
    EXPECT_EQ(probe, "clean") << "a stored value ran as code";
}

TEST_F(EngineTest, ChildBelowAFullyParentedParentKeepsOneParent)
{
    HDBCellModel *grandLeft = model(1, 1);
    HDBCellModel *grandTop = model(2, 1);
    HDBCellModel *full = model(2, 2);
    HDBCellModel *plainTop = model(3, 1);
    // The flag tells which side is linked: true makes the caller the left parent, false the top
    // parent. After these two calls full has both, which is the condition for the rule tested
    // below.
    grandLeft->addChildCellModel(full, true);
    grandTop->addChildCellModel(full, false);
    ASSERT_EQ(full->m_leftParent, grandLeft);
    ASSERT_EQ(full->m_topParent, grandTop);

    // A child with a top parent gets a left parent that has both parents:
    // the top parent lets go.
    HDBCellModel *child = model(3, 2);
    // Filled by hand so that the later isEmpty() check sees a parent cell really being cleared.
    child->m_topParentCell = HCell(3, 1);
    plainTop->addChildCellModel(child, false);
    full->addChildCellModel(child, true);
    EXPECT_EQ(child->m_leftParent, full);
    EXPECT_EQ(child->m_topParent, nullptr);
    EXPECT_TRUE(child->m_topParentCell.isEmpty());
    // The link must go on both sides; a child left in the old parent's set would still be reached
    // from there.
    EXPECT_FALSE(plainTop->m_children->contains(child));
    EXPECT_TRUE(full->m_children->contains(child));

    // The mirror case: the top parent has both parents, the left lets go.
    HDBCellModel *plainLeft = model(1, 3);
    HDBCellModel *other = model(2, 3);
    other->m_leftParentCell = HCell(1, 3);
    plainLeft->addChildCellModel(other, true);
    full->addChildCellModel(other, false);
    EXPECT_EQ(other->m_topParent, full);
    EXPECT_EQ(other->m_leftParent, nullptr);
    EXPECT_TRUE(other->m_leftParentCell.isEmpty());
    EXPECT_FALSE(plainLeft->m_children->contains(other));

    // Parents without parents of their own: the child keeps both.
    HDBCellModel *two = model(4, 4);
    // plainLeft and plainTop have no parents themselves, so linking the second side does not
    // release the first.
    plainLeft->addChildCellModel(two, true);
    plainTop->addChildCellModel(two, false);
    EXPECT_EQ(two->m_leftParent, plainLeft);
    EXPECT_EQ(two->m_topParent, plainTop);

    // Chains and the area of a model with its children.
    EXPECT_EQ(full->getFirstLeftParentCellModel(), grandLeft);
    EXPECT_EQ(full->getFirstTopParentCellModel(), grandTop);
    // The walk follows left links only: child to full to grandLeft. From child to grandTop the
    // path would need full's top link, so that answer is false.
    EXPECT_TRUE(grandLeft->isLeftParentDBCellModel(child));
    EXPECT_FALSE(grandTop->isLeftParentDBCellModel(child));
    EXPECT_TRUE(grandTop->isTopParentDBCellModel(other));
    HCell begin, end;
    // The area is the box around full at (2, 2), child at (3, 2) and other at (2, 3). Its end (3,
    // 3) is a corner where no model stands.
    full->getDBCellModelArea(true, begin, end);
    EXPECT_EQ(begin, HCell(2, 2));
    EXPECT_EQ(end, HCell(3, 3));
}

TEST_F(EngineTest, ModelFlagsFollowTheBinding)
{
    // The model has no cell data attached yet; the flag methods must answer false for that instead
    // of reading through a null pointer.
    HDBCellModel *m = model(1, 1);
    EXPECT_FALSE(m->isFieldCellModel());
    EXPECT_FALSE(m->isChartCellModel());
    HDBCellData data;
    m->m_dbCellData = &data;
    data.setDataSourceName(QStringLiteral("ds"));
    // A data source alone is not a binding; the field name is required too.
    EXPECT_FALSE(m->isFieldCellModel());
    data.setFieldName(QStringLiteral("f"));
    EXPECT_TRUE(m->isFieldCellModel());
    data.setDBCellType(HDBStyle::DBCellType_Chart);
    EXPECT_TRUE(m->isChartCellModel());
    EXPECT_FALSE(m->isSubReportCellModel());
    data.setDBCellType(HDBStyle::DBCellType_SubReport);
    EXPECT_TRUE(m->isSubReportCellModel());
}

TEST_F(EngineTest, ExpanderWalksFindAncestorsAndDescendants)
{
    HDBCellModel *a = model(1, 1);
    HDBCellModel *b = model(1, 2);
    HDBCellModel *c = model(2, 2);
    a->addChildCellModel(b, true);
    b->addChildCellModel(c, true);
    // The sub-model list holds descendants at every depth, so a lists c although c is a child of
    // b.
    a->m_subModels = {b, c};
    b->m_subModels = {c};

    HDBCellExpander *ea = expander(a);
    // Indexes are set from the top down, because a child's id copies its parent's id when it is
    // built.
    ea->setIndex(1);
    HDBCellExpander *eb1 = expander(b, ea);
    HDBCellExpander *eb2 = expander(b, ea);
    eb1->setIndex(1);
    eb2->setIndex(2);
    HDBCellExpander *ec1 = expander(c, eb1);
    HDBCellExpander *ec2 = expander(c, eb2);
    ec1->setIndex(1);
    ec2->setIndex(1);
    // Each c expander is entered as its own owner, since the sub-expander walks below return their
    // results grouped by owner.
    c->m_ownerTable.insert(ec1, {ec1});
    c->m_ownerTable.insert(ec2, {ec2});

    EXPECT_TRUE(ea->isParentExpander(ec2));
    EXPECT_TRUE(ea->isLeftParentExpander(ec2));
    EXPECT_FALSE(ea->isTopParentExpander(ec2));
    // eb1 is the sibling of ec2's parent, so being of the right model is not enough.
    EXPECT_FALSE(eb1->isParentExpander(ec2));
    EXPECT_FALSE(ea->isParentExpander(nullptr));

    QList<HDBCellExpander *> path;
    QList<int> indexes;
    EXPECT_EQ(ec2->getParentExpander(a, &path, &indexes), ea);
    // The path leaves out the ancestor found and runs downwards to the expander itself; the
    // indexes match it entry by entry.
    EXPECT_EQ(path, (QList<HDBCellExpander *>{eb2, ec2}));
    EXPECT_EQ(indexes, (QList<int>{2, 1}));
    // Both output lists may be null, and a model that is no ancestor yields null.
    EXPECT_EQ(ec2->getParentExpander(model(9, 9), nullptr, nullptr), nullptr);

    // The same descendants are collected in three shapes: by owner, as a plain list of groups, and
    // in a map keyed by left id and then by top id.
    HOwnerTable byOwner;
    ea->getSubExpanders(c, byOwner);
    EXPECT_EQ(byOwner.keys(), (QList<HDBCellExpander *>{ec1, ec2}));
    HExpanderGroups lists;
    ea->getSubExpanders(c, lists);
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists.at(0)->toList(), QList<HDBCellExpander *>{ec1});
    EXPECT_EQ(lists.at(1)->toList(), QList<HDBCellExpander *>{ec2});
    HExpanderIdMap byId;
    ea->getSubExpandersMap(c, byId);
    ASSERT_EQ(byId.size(), 2);
    // The last key belongs to ec2: indexes 1, 2, 1 from ea through eb2. The inner key is empty
    // because ec2 has no top parent.
    EXPECT_EQ(byId.lastKey().text(), "000000010000000200000001");
    EXPECT_EQ(byId.last().size(), 1);
    EXPECT_EQ(byId.last().firstKey().text(), "");
    EXPECT_EQ(byId.last().first(), ec2);

    // Readiness follows the parents' models.
    HDBCellExpander *both = expander(c, eb1, ea);
    // With a single parent the expander is ready even though b is not marked expanded; with two
    // parents it has to wait for their models.
    EXPECT_TRUE(engine->needExpand(ec1));
    EXPECT_FALSE(engine->needExpand(both));
    b->m_isExpanded = a->m_isExpanded = true;
    EXPECT_TRUE(engine->needExpand(both));
}

TEST_F(EngineTest, FindReturnsTheFirstEngineOfAName)
{
    auto *second = qobject_cast<HDBSheet *>(report->getSheetByIndex(1));
    sheet->setSheetName(QStringLiteral("Same"));
    second->setSheetName(QStringLiteral("Same"));
    // Taken while the fixture's engine is alive, so the count covers only the engines made for the
    // list.
    const qint64 before = mallocCount();
    {
        HDBExpandEngineList list(report.get());
        auto *first = new HDBExpandEngine(sheet);
        addMallocCount();
        auto *other = new HDBExpandEngine(second);
        addMallocCount();
        list << first << other;
        list.sheetNameListOfShapes << QStringLiteral("Same");
        EXPECT_EQ(list.find(QStringLiteral("Same")), first);
        // Sheet names are matched with regard to case.
        EXPECT_EQ(list.find(QStringLiteral("same")), nullptr);
        EXPECT_EQ(list.find(QStringLiteral("None")), nullptr);
        list.clear();
        EXPECT_TRUE(list.isEmpty());
        EXPECT_TRUE(list.sheetNameListOfShapes.isEmpty());
        EXPECT_EQ(mallocCount(), before);
        // Added after clear() and left in the list, so that the end of the block tests the
        // destructor.
        list << new HDBExpandEngine(sheet);
        addMallocCount();
    }
    EXPECT_EQ(mallocCount(), before) << "the list deletes what it still holds";
}

TEST_F(EngineTest, DeletingTheEngineReleasesEverythingItOwns)
{
    // Drops the fixture's engine first, so that the baseline holds none. The new one is stored in
    // the same member because the model() and expander() helpers work on it.
    deleteEngine();
    const qint64 before = mallocCount();
    engine = new HDBExpandEngine(sheet);
    addMallocCount();
    // The map has to exist before the first model() call, which inserts into it. The root lists
    // need no such step, as the constructor makes them.
    engine->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
    addMallocCount();
    engine->m_reportSheet = new HReportSheet(report.get());
    addMallocCount();
    engine->m_reportSheet->designSheet = sheet;
    EXPECT_EQ(engine->m_reportSheet->reportObject, report.get());

    HDBCellModel *a = model(1, 1);
    HDBCellModel *b = model(1, 2);
    a->addChildCellModel(b, true);
    // This model now stands in the map and in a root list, yet it must be deleted only once.
    engine->m_rootFieldModels->append(a);
    HDBCellExpander *e = expander(a);
    expander(b, e);
    auto *grouped = new HDBCellExpander(b);
    addMallocCount();
    // This expander is not in m_allExpanderList, so the final count balances only if the engine
    // empties the grouped list as well.
    engine->m_groupedExpanders.append(grouped);
    for (int i = 0; i < 3; ++i) {
        engine->m_columns.push_back(new HColumnAttribute);
        engine->m_rows.push_back(new HRowAttribute);
        addMallocCount();
        addMallocCount();
    }
    // The parallel clean-up may have deleted some expanders already.
    deleteExpanderObject(engine->m_allExpanderList[0]);
    // The entry is set to null and stays in the list, so the engine's own deletion has to pass
    // over it.
    EXPECT_EQ(engine->m_allExpanderList[0], nullptr);
    HDBCellExpander *none = nullptr;
    const qint64 mid = mallocCount();
    deleteExpanderObject(none);
    EXPECT_EQ(mallocCount(), mid) << "a null entry is no deletion";

    deleteEngine();
    EXPECT_EQ(mallocCount(), before);
}

TEST(EngineTables, HoldTheChartColoursAndForbiddenSqlTexts)
{
    // A fatal check, since first() and last() must not be called on an empty list.
    ASSERT_EQ(g_colorList.size(), 20);
    EXPECT_EQ(g_colorList.first(), 0xff0070c0u);
    EXPECT_EQ(g_colorList.last(), 0xffffff00u);
    EXPECT_EQ(g_sqlInvaildStr, (QStringList{"delete", "update", "drop", "insert", "select into"}));
}

} // namespace
