/*
 * Builds small design sheets in memory and checks the cell models, parent links, write-back
 * tables, raw line maps and expander links that the engine derives from them. A test fills a
 * Design with bindings, parents, merges and descriptors, calls buildModels(), and then reads the
 * engine's tables directly. What a build step reads has to be set before that call, and expanders
 * can be made only after it, because they hang on the models. Tests on expanders then run the
 * linking and index steps by hand, in the order those steps need. Most table-driven tests build a
 * new Design for each case, so no case sees another's cells. The fixture compares the live-object
 * count before and after each test, so an object left behind fails the test that made it.
 */
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineSteps.h"

namespace {

// A report object with one design sheet and an engine on it, counted the
// way the generation driver counts it. Cells are bound with both parent
// types off unless a test sets them, so no default search links them.
struct Design {
    // Members are initialised in declaration order, so the report has to stay above the sheet that
    // is looked up in it. The sheet is a borrowed pointer that Design never deletes; a failed cast
    // would leave it null.
    std::unique_ptr<HTabulex> report = std::make_unique<HTabulex>(nullptr, 1);
    HDBSheet *sheet = qobject_cast<HDBSheet *>(report->getSheetByIndex(0));
    HDBExpandEngine *engine = nullptr;

    Design()
    {
        // The plain new does not count the engine, so the count is raised by hand here and lowered
        // again in the destructor. Both halves must stay paired, or TearDown reports a difference.
        engine = new HDBExpandEngine(sheet);
        addMallocCount();
    }
    ~Design()
    {
        // The destructor body runs before the members are destroyed, so the engine goes while the
        // report and the sheet it was built on still exist.
        delete engine;
        minusMallocCount();
    }

    // Creates the binding on first use and returns it for further settings. Each call switches
    // both parent types off again, so parents have to be set after the last bind() of a cell. An
    // empty field name gives a binding that counts as a non-field cell.
    HDBCellData *bind(const HCell &cell, HDBStyle::HExpandOri ori = HDBStyle::ExpandOri_Vertical,
        const QString &ds = QStringLiteral("ds"), const QString &field = QStringLiteral("f"))
    {
        HDBCellData *b = sheet->getDBCellDataP(cell, true);
        b->setDataSourceName(ds);
        b->setFieldName(field);
        b->setExpandOri(ori);
        b->setLeftParentType(HDBStyle::DataParentType_None);
        b->setTopParentType(HDBStyle::DataParentType_None);
        return b;
    }
    // Names the parent by its cell only; the parent need not be bound, or even exist, at this
    // point. The binding is created if the cell has none, so a cell can have a parent without
    // bind() having been called, as (1,9) does in the sub-report test.
    void leftParent(const HCell &cell, const HCell &parent)
    {
        HDBCellData *b = sheet->getDBCellDataP(cell, true);
        b->setLeftParentType(HDBStyle::DataParentType_Custom);
        b->setLeftParentCell(parent);
    }
    void topParent(const HCell &cell, const HCell &parent)
    {
        HDBCellData *b = sheet->getDBCellDataP(cell, true);
        b->setTopParentType(HDBStyle::DataParentType_Custom);
        b->setTopParentCell(parent);
    }
    // A plain text cell: a grid record without binding.
    void text(const HCell &cell) { sheet->getCellDataP(cell, true); }

    // The model steps of a generation run up to the parent check.
    void buildModels() { EngineSteps::buildModels(*engine); }
    // QMap::value() gives a null pointer for a cell without a model. Tests use this to compare a
    // missing parent with the same line as a present one: model(none) is null.
    HDBCellModel *model(const HCell &cell) const { return engine->m_cellModelMap->value(cell); }
    // Keeps the order of the list, so comparing the result also checks the order of the models,
    // not only which ones are there.
    QList<HCell> anchors(const QList<HDBCellModel *> &models) const
    {
        QList<HCell> cells;
        for (const HDBCellModel *m : models)
            cells << m->m_anchorCell;
        return cells;
    }
    // A primal expander of the model, as the expander steps make one.
    HDBCellExpander *primal(const HCell &cell)
    {
        // The model has to exist already, so buildModels() comes first; the pointer is used
        // unchecked.
        HDBCellModel *m = model(cell);
        auto *e = new HDBCellExpander(m);
        addMallocCount();
        // A primal expander is its own owner, and the owner table of its model lists it under
        // itself. Design does not delete it: it is reachable through the engine's list, and the
        // count raised above must be back down once the Design is gone.
        e->m_ownerExpander = e;
        m->m_primalExpander = e;
        m->m_ownerTable.insert(e, { e });
        engine->m_allExpanderList.append(e);
        return e;
    }
};

// The live-object count with the process-wide objects of a first report
// object already made; every test ends back on it.
class ModelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // The inner block destroys this report before the baseline is read. Only what outlives
            // it, the process-wide objects, is then part of the baseline; otherwise the first test
            // to run would seem to leak them.
            HTabulex warmup(nullptr, 1);
        }
        m_baseline = mallocCount();
    }
    // Runs after the test body has ended, so every Design local to the body is already destroyed
    // and should have given back its counts.
    void TearDown() override { EXPECT_EQ(mallocCount(), m_baseline); }

private:
    qint64 m_baseline = 0;
};

// The null cell. It stands for "no parent" in the parent cases and for "nothing rejected" as the
// result of checkCellModelList().
const HCell none;

TEST_F(ModelsTest, OneModelPerStoredCellWithItsMerge)
{
    // The merge covers columns 2 to 4 and rows 2 to 3, which gives the 3 columns and 2 rows
    // expected below. It still makes a single model, stored under its top left cell.
    Design d;
    d.bind(HCell(2, 2));
    d.sheet->mergeCells(HCell(2, 2), HCell(4, 3));
    d.text(HCell(1, 5));
    d.sheet->getCellDataP(HCell(1, 5))->m_isExpression = true;
    d.buildModels();

    // Cells sort by row first and then by column, so (2,2) comes before (1,5). Several tests below
    // depend on this order to know which cell is met first.
    ASSERT_EQ(d.engine->m_cellModelMap->keys(), (QList<HCell> { HCell(2, 2), HCell(1, 5) }));
    const HDBCellModel *merged = d.model(HCell(2, 2));
    EXPECT_EQ(merged->m_anchorCell, HCell(2, 2));
    EXPECT_EQ(merged->m_endCell, HCell(4, 3));
    EXPECT_EQ(merged->m_columnCount, 3);
    EXPECT_EQ(merged->m_rowCount, 2);
    EXPECT_EQ(merged->m_dbCellData, d.sheet->getDBCellDataP(HCell(2, 2)));
    EXPECT_FALSE(merged->m_isExpression);

    // A cell without a binding still gets a model: its binding pointer is null while its grid
    // record is set. Having no field, it is listed among the non-field roots.
    const HDBCellModel *plain = d.model(HCell(1, 5));
    EXPECT_EQ(plain->m_endCell, HCell(1, 5));
    EXPECT_EQ(plain->m_columnCount, 1);
    EXPECT_EQ(plain->m_dbCellData, nullptr);
    EXPECT_EQ(plain->m_cellData, d.sheet->getCellDataP(HCell(1, 5)));
    EXPECT_TRUE(plain->m_isExpression);

    EXPECT_EQ(d.anchors(*d.engine->m_rootFieldModels), QList<HCell> { HCell(2, 2) });
    EXPECT_EQ(d.anchors(*d.engine->m_rootNonFieldModels), QList<HCell> { HCell(1, 5) });
}

TEST_F(ModelsTest, ParentsResolveByTypeAndOrientation)
{
    const HCell cell(3, 4);
    const struct {
        const char *name;
        std::function<void(Design &)> setUp;
        // The parents expected after the build, null where a parent was never set or was dropped.
        // A left parent has to expand vertically and a top parent horizontally; one with the wrong
        // orientation is dropped, which makes the cell a root again.
        HCell left, top;
        bool root;
    } cases[] = {
        { "custom left parent",
            [&](Design &d) {
                d.bind(HCell(1, 1));
                d.bind(cell);
                d.leftParent(cell, HCell(1, 1));
            },
            HCell(1, 1), none, false },
        { "custom top parent",
            [&](Design &d) {
                d.bind(HCell(3, 1), HDBStyle::ExpandOri_Horizontal);
                d.bind(cell);
                d.topParent(cell, HCell(3, 1));
            },
            none, HCell(3, 1), false },
        { "left parent expanding horizontally is dropped",
            [&](Design &d) {
                d.bind(HCell(1, 4), HDBStyle::ExpandOri_Horizontal);
                d.bind(cell);
                d.leftParent(cell, HCell(1, 4));
            },
            none, none, true },
        { "top parent expanding vertically is dropped",
            [&](Design &d) {
                d.bind(HCell(3, 1));
                d.bind(cell);
                d.topParent(cell, HCell(3, 1));
            },
            none, none, true },
        { "custom parent on an unbound cell",
            [&](Design &d) {
                d.text(HCell(1, 4));
                d.bind(cell);
                d.leftParent(cell, HCell(1, 4));
            },
            none, none, true },
        { "default parents of a field cell",
            [&](Design &d) {
                // The default search finds the left parent in the same row, (1,4) for the cell
                // (3,4), and the top parent in the same column, (3,2). Custom parents are not held
                // to this: (1,1) is accepted as a left parent above.
                d.bind(HCell(1, 4));
                d.bind(HCell(3, 2), HDBStyle::ExpandOri_Horizontal);
                // The second type is set through a lookup and not through another bind(), which
                // would switch the left parent type off again.
                d.bind(cell)->setLeftParentType(HDBStyle::DataParentType_Default);
                d.sheet->getDBCellDataP(cell)->setTopParentType(HDBStyle::DataParentType_Default);
            },
            HCell(1, 4), HCell(3, 2), false },
        { "default parent of a non-field cell",
            [&](Design &d) {
                d.bind(HCell(1, 4));
                HDBCellData *b
                    = d.bind(cell, HDBStyle::ExpandOri_Vertical, QStringLiteral("ds"), QString());
                // The binding has a data source but no field name, so the default search gives it
                // no parent although (1,4) would be found for a field cell.
                b->setLeftParentType(HDBStyle::DataParentType_Default);
            },
            none, none, true },
        { "filtered cell independent of its parent loses it",
            [&](Design &d) {
                d.bind(HCell(1, 1));
                HDBCellData *b = d.bind(cell);
                b->setFilterExpr(QStringLiteral("[ds].[f] > 1"));
                // A filtered cell that does not depend on its parent loses even a parent named
                // explicitly. The next case leaves this setting alone and keeps the parent, so
                // dependence is what a new binding starts with.
                b->setDependentParent(false);
                d.leftParent(cell, HCell(1, 1));
            },
            none, none, true },
        { "filtered cell depending on its parent keeps it",
            [&](Design &d) {
                d.bind(HCell(1, 1));
                d.bind(cell)->setFilterExpr(QStringLiteral("[ds].[f] > 1"));
                d.leftParent(cell, HCell(1, 1));
            },
            HCell(1, 1), none, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Design d;
        c.setUp(d);
        d.buildModels();
        HDBCellModel *m = d.model(cell);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->m_leftParentCell, c.left);
        EXPECT_EQ(m->m_topParentCell, c.top);
        EXPECT_EQ(m->m_leftParent, d.model(c.left));
        EXPECT_EQ(m->m_topParent, d.model(c.top));
        // The link is checked from both ends: the parent must list the cell as its only child,
        // once. Null entries are skipped, as there is no model to look at.
        for (const HCell &p : { c.left, c.top }) {
            if (!p.isNull()) {
                EXPECT_EQ(*d.model(p)->m_children, QList<HDBCellModel *> { m });
            }
        }
        EXPECT_EQ(
            d.engine->m_rootFieldModels->contains(m) || d.engine->m_rootNonFieldModels->contains(m),
            c.root);
        if (!c.root) {
            // With both parents present the root is taken from the left one, so the default case
            // expects (1,4) and not (3,2). The parents used here are roots themselves, so the root
            // parent is the direct parent.
            EXPECT_EQ(m->m_rootParent, d.model(c.left.isNull() ? c.top : c.left));
        }
    }
}

TEST_F(ModelsTest, CrossParentRuleNamesTheFirstRejectedCell)
{
    // A cross cell X at (4,3) below the horizontal H at (4,1) and right of
    // the vertical L at (2,3); T at (2,1) expands horizontally.
    const HCell t(2, 1), h(4, 1), l(2, 3), x(4, 3);
    const struct {
        const char *name;
        std::function<void(Design &)> extra;
        // A cell with both a left and a top parent is accepted only if its left parent has no top
        // parent and its top parent has no left parent. In either failing case the result is the
        // cross cell X, not the parent that carries the extra link.
        HCell rejected;
    } cases[] = {
        { "parents without parents pass", [](Design &) {}, none },
        { "left parent has a top parent", [&](Design &d) { d.topParent(l, t); }, x },
        { "top parent has a left parent",
            [&](Design &d) {
                d.bind(HCell(1, 1));
                d.leftParent(h, HCell(1, 1));
            },
            x },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Design d;
        d.bind(t, HDBStyle::ExpandOri_Horizontal);
        d.bind(h, HDBStyle::ExpandOri_Horizontal);
        d.bind(l);
        d.bind(x);
        d.leftParent(x, l);
        d.topParent(x, h);
        c.extra(d);
        d.buildModels();
        // The parent links of X are the same in accepted and rejected cases: the rule is judged by
        // the check afterwards and does not drop a parent during the build.
        EXPECT_EQ(d.model(x)->m_leftParentCell, l);
        EXPECT_EQ(d.model(x)->m_topParentCell, h);
        EXPECT_EQ(d.engine->checkCellModelList(), c.rejected);
    }
}

TEST_F(ModelsTest, ModelReachedTwiceAndCrossRuleReportWhicheverComesFirst)
{
    // R has the children A and B (left parent R each); C sits below A (left)
    // and B (top) and has a child D. From R, C is reached twice; C itself
    // breaks the cross rule because its top parent B has a left parent.
    const struct {
        const char *name;
        // Only the positions differ between the cases; the tree is the same. Models are checked by
        // row and then column, so in the first case R at (1,1) comes before C at (2,2), and in the
        // second C at (1,1) comes before R at (1,3).
        HCell r, a, b, c, dChild;
        bool rootRejected;
    } cases[] = {
        { "root first", HCell(1, 1), HCell(1, 2), HCell(2, 1), HCell(2, 2), HCell(3, 2), true },
        { "shared child first", HCell(1, 3), HCell(1, 4), HCell(2, 3), HCell(1, 1), HCell(2, 1),
            false },
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        Design d;
        d.bind(k.r);
        d.bind(k.a);
        d.bind(k.b, HDBStyle::ExpandOri_Horizontal);
        d.bind(k.c);
        d.bind(k.dChild);
        d.leftParent(k.a, k.r);
        d.leftParent(k.b, k.r);
        d.leftParent(k.c, k.a);
        d.topParent(k.c, k.b);
        d.leftParent(k.dChild, k.c);
        d.buildModels();

        HDBCellModel *r = d.model(k.r);
        // The sub models include every level below R, not just its direct children. C is reached
        // through both A and B but is in the set once, which is why the double visit needs a check
        // of its own.
        EXPECT_EQ(r->m_subModels,
            (QSet<HDBCellModel *> { d.model(k.a), d.model(k.b), d.model(k.c), d.model(k.dChild) }));
        // A true result from either check means the model is rejected. R fails because two
        // branches lead to C. C fails only the cross rule: taken alone, its one child D is reached
        // a single time, so checkCellModel() accepts it.
        EXPECT_TRUE(d.engine->checkCellModel(*r, true)) << "C reached along two branches";
        EXPECT_TRUE(d.engine->checkCellModel1(*d.model(k.c)));
        EXPECT_FALSE(d.engine->checkCellModel(*d.model(k.c), true));
        EXPECT_EQ(d.engine->checkCellModelList(), k.rootRejected ? k.r : k.c);
    }
}

TEST_F(ModelsTest, ParentCycleIsReportedInsteadOfWalkedForever)
{
    const struct {
        const char *name;
        std::function<void(Design &)> setUp;
        // The first cell in row and column order whose check meets the cycle. In the first case
        // both cells are on the cycle and (1,2) comes first; in the second the reported cell (2,1)
        // is not on the cycle but has it below.
        HCell rejected;
    } cases[] = {
        { "two cells left parents of each other",
            [](Design &d) {
                d.bind(HCell(1, 2));
                d.bind(HCell(2, 2));
                d.leftParent(HCell(1, 2), HCell(2, 2));
                d.leftParent(HCell(2, 2), HCell(1, 2));
            },
            HCell(1, 2) },
        // The cycle does not pass through the top parent, so collecting the
        // top parent's sub models meets it without meeting the top parent.
        { "cycle below a top parent",
            [](Design &d) {
                d.bind(HCell(2, 1), HDBStyle::ExpandOri_Horizontal);
                d.bind(HCell(2, 2));
                d.bind(HCell(3, 2));
                d.topParent(HCell(2, 2), HCell(2, 1));
                d.leftParent(HCell(2, 2), HCell(3, 2));
                d.leftParent(HCell(3, 2), HCell(2, 2));
            },
            HCell(2, 1) },
        { "cell naming itself",
            [](Design &d) {
                d.bind(HCell(2, 2));
                d.leftParent(HCell(2, 2), HCell(2, 2));
            },
            HCell(2, 2) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Design d;
        c.setUp(d);
        d.buildModels();
        // In the first and last cases every cell has a parent, so there is no root to start from.
        // The check therefore has to look at models that are not roots, and has to stop when it
        // meets one again.
        EXPECT_EQ(d.engine->checkCellModelList(), c.rejected);
    }
}

TEST_F(ModelsTest, SameRowAreaFlags)
{
    // A (1,2) is the left parent of B (2,2) and C (3,2); flags per cell.
    const struct {
        const char *name;
        std::function<void(Design &)> extra;
        // Expected flags of A, B and C. They stand or fall together: merging C over rows 2 and 3
        // also clears the flag of B, which still covers one row, and a multi-column binding at
        // (5,5) clears all three without being related to them.
        bool a, b, c;
    } cases[] = {
        { "children on the parent's row", [](Design &) {}, true, true, true },
        { "a child spanning two rows spoils the tree",
            [](Design &d) { d.sheet->mergeCells(HCell(3, 2), HCell(3, 3)); }, false, false, false },
        { "a multi-column binding clears every flag",
            [](Design &d) { d.bind(HCell(5, 5))->setMutliColCount(2); }, false, false, false },
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        Design d;
        for (const HCell &cell : { HCell(1, 2), HCell(2, 2), HCell(3, 2) })
            d.bind(cell);
        d.leftParent(HCell(2, 2), HCell(1, 2));
        d.leftParent(HCell(3, 2), HCell(1, 2));
        // Has to come before the build, since the flags are computed there from the merges and
        // bindings found on the sheet.
        k.extra(d);
        d.buildModels();
        EXPECT_EQ(d.model(HCell(1, 2))->m_sameRowArea, k.a);
        EXPECT_EQ(d.model(HCell(2, 2))->m_sameRowArea, k.b);
        EXPECT_EQ(d.model(HCell(3, 2))->m_sameRowArea, k.c);
    }
}

TEST_F(ModelsTest, WriteBackTables)
{
    Design d;
    // The only cell bound by the test. The other cells named by the descriptors get their bindings
    // during the build, which is checked further down.
    d.bind(HCell(1, 2)); // root field cell
    const auto item = [](int x, int y, bool key = false) {
        HUploadItem i;
        i.setFieldCellX(x);
        i.setFieldCellY(y);
        i.setMainKey(key);
        return i;
    };
    // The key (1,5) of this descriptor is a text cell, while the next one has the field cell (1,2)
    // as its key. That difference decides which of the tables below each descriptor fills. The
    // cell (3,5) is in both on purpose.
    HUploadSqlInfo plain;
    plain.setUploadInfoName(QStringLiteral("plain"));
    plain.uploadItemList() << item(1, 5, true) << item(2, 5) << item(3, 5);
    HUploadSqlInfo withField;
    withField.setUploadInfoName(QStringLiteral("withField"));
    withField.uploadItemList() << item(1, 2, true) << item(2, 6) << item(3, 5);
    HUploadSqlInfo empty;
    empty.setUploadInfoName(QStringLiteral("empty"));
    *d.sheet->uploadInfoListPtr() << plain << withField << empty;
    d.buildModels();

    // Only items marked as main key are listed, one from each filled descriptor. The empty
    // descriptor leaves no trace in any of the tables.
    EXPECT_EQ(
        d.engine->m_uploadPrimaryKeyCells.keys(), (QList<HCell> { HCell(1, 2), HCell(1, 5) }));
    EXPECT_TRUE(d.model(HCell(1, 2))->m_isPrimaryKey);
    EXPECT_TRUE(d.model(HCell(1, 5))->m_isPrimaryKey);
    EXPECT_FALSE(d.model(HCell(2, 5))->m_isPrimaryKey);
    for (const HCell &cell : { HCell(1, 5), HCell(2, 5), HCell(3, 5), HCell(2, 6) })
        EXPECT_NE(d.sheet->getDBCellDataP(cell), nullptr) << "every item cell gets a binding";

    // (3,5) takes the name of the second descriptor because that one is handled later. The plain
    // group of (1,5) below still lists it, so the name table and the group table can disagree on a
    // shared cell.
    const QMap<HCell, QString> names { { HCell(1, 2), "withField" }, { HCell(1, 5), "plain" },
        { HCell(2, 5), "plain" }, { HCell(3, 5), "withField" }, { HCell(2, 6), "withField" } };
    EXPECT_EQ(d.engine->m_uploadCellNames, names) << "a later descriptor names a shared cell";

    // Only the descriptor without field cells makes a plain group.
    EXPECT_EQ(d.engine->m_noFieldUploadCells,
        (QMap<HCell, QList<HCell>> { { HCell(1, 5), { HCell(2, 5), HCell(3, 5) } } }));
    EXPECT_EQ(d.engine->m_noFieldUploadNames, (QMap<HCell, QString> { { HCell(1, 5), "plain" } }));

    // The root field cell's descriptor relates it to its text cells.
    EXPECT_EQ(d.engine->m_uploadTextCellRelations,
        (QMap<HCell, QList<HCell>> { { HCell(1, 2), { HCell(2, 6), HCell(3, 5) } } }));
}

TEST_F(ModelsTest, WriteBackItemsOutsideTheSheetMakeNoRecords)
{
    Design d;
    d.sheet->setRowCount(10);
    d.sheet->setColumnCount(6);
    d.bind(HCell(1, 2));
    HUploadSqlInfo info;
    for (const HCell &cell : { HCell(0, 0), HCell(-1, 3), HCell(2, 10), HCell(6, 2),
             HCell(3, 2000000000), HCell(5, 9) }) {
        HUploadItem i;
        i.setFieldCellX(cell.x());
        i.setFieldCellY(cell.y());
        i.setMainKey(true);
        info.uploadItemList() << i;
    }
    d.sheet->uploadInfoListPtr()->append(info);
    d.buildModels();

    // Items outside the grid get no model and do not widen the raw maps. If they did, the row
    // 2000000000 would ask for that many raw rows.
    EXPECT_EQ(d.engine->m_cellModelMap->keys(), (QList<HCell> { HCell(1, 2), HCell(5, 9) }));
    EXPECT_EQ(d.engine->m_rawRowMap.lastKey(), 9);
    EXPECT_EQ(d.engine->m_rawColumnMap.lastKey(), 5);
    // The key table is filled without regard to the grid: all six items are in it, five of them
    // without a model. A cell taken from this table must therefore be looked up with a null check.
    EXPECT_EQ(d.engine->m_uploadPrimaryKeyCells.size(), 6);
}

TEST_F(ModelsTest, DependentModelsSubReportNamesAndParentBoundEnd)
{
    Design d;
    // The two statements differ only in the case of "parent". Just the lower-case spelling makes a
    // source depend on its parent, so the cell bound to the second source is missing from the
    // dependent models.
    d.report->addDataSource(QStringLiteral("child"), QStringLiteral("c"),
        QStringLiteral("select * from t where id = @{parent.id}"));
    d.report->addDataSource(QStringLiteral("plain"), QStringLiteral("c"),
        QStringLiteral("select * from t where id = @{PARENT.id}"));
    d.bind(HCell(1, 2));
    d.bind(HCell(2, 2), HDBStyle::ExpandOri_Vertical, QStringLiteral("child"));
    d.leftParent(HCell(2, 2), HCell(1, 2));
    d.sheet->mergeCells(HCell(2, 2), HCell(3, 4));
    d.bind(HCell(4, 2), HDBStyle::ExpandOri_Vertical, QStringLiteral("plain"));
    d.leftParent(HCell(4, 2), HCell(1, 2));
    // A child source without a bound parent derives nothing.
    d.bind(HCell(5, 6), HDBStyle::ExpandOri_Vertical, QStringLiteral("child"));
    d.sheet->getDBCellDataP(HCell(1, 8), true)->setSubReportSheetNameList({ "s2", "s3" });
    // A sub-report cell below a parent names no sheet.
    d.sheet->getDBCellDataP(HCell(1, 9), true)->setSubReportSheetNameList({ "s4" });
    d.leftParent(HCell(1, 9), HCell(1, 2));
    d.buildModels();

    EXPECT_EQ(d.engine->m_dependentModels,
        (QMap<HDBCellModel *, QString> { { d.model(HCell(2, 2)), "child" } }));
    EXPECT_EQ(d.report->subReportSheetNames(), (QStringList { "s2", "s3" }));
    // (1,9) has a parent and is therefore no root, which is also why its sheet name s4 is not
    // collected. The unfiltered order s2, s3 is that of the list on (1,8).
    EXPECT_EQ(d.anchors(*d.engine->m_rootNonFieldModels), QList<HCell> { HCell(1, 8) });
    // The merged child ends at (3,4); (1,9) stores a parent too.
    EXPECT_EQ(d.engine->m_maxParentEndColumn, 4);
    EXPECT_EQ(d.engine->m_maxParentEndRow, 9);
}

TEST_F(ModelsTest, PagingFieldRowCountFromTheAdditionalInformation)
{
    const struct {
        const char *name;
        const char *info;
        // The count expected on the root cell. Both cells start with 3, so 3 means that the
        // information was ignored: only a whole JSON number replaces the value, not a text, a
        // fraction or text that fails to parse.
        int count;
    } cases[] = {
        { "integer", R"({"NoShowRowIndexs":"3","PagingFieldRowCount":7})", 7 },
        { "no information", "", 3 },
        { "text value", R"({"PagingFieldRowCount":"7"})", 3 },
        { "fraction", R"({"PagingFieldRowCount":7.5})", 3 },
        { "member absent", R"({"Other":7})", 3 },
        { "not an object", "[7]", 3 },
        { "invalid JSON", R"({"PagingFieldRowCount":7)", 3 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Design d;
        d.bind(HCell(1, 2))->setPagingFieldRowCount(3);
        d.bind(HCell(2, 2))->setPagingFieldRowCount(3);
        d.leftParent(HCell(2, 2), HCell(1, 2));
        d.report->setAdditionInfo(QString::fromUtf8(c.info));
        d.buildModels();
        // The build writes the new count into the binding on the design sheet itself, not into the
        // model, so a later reader of the sheet sees the replaced value.
        EXPECT_EQ(d.sheet->getDBCellDataP(HCell(1, 2))->pagingFieldRowCount(), c.count);
        EXPECT_EQ(d.sheet->getDBCellDataP(HCell(2, 2))->pagingFieldRowCount(), 3)
            << "only root field cells";
    }
}

TEST_F(ModelsTest, RawRowsAndColumnsLeaveOutTheFootRows)
{
    // Cells reach column 5 and row 7; (5,2) stores a parent, so the
    // parent-bound end column is 5. The sheet has 9 columns and 10 rows
    // (headers included).
    const struct {
        const char *name;
        // Foot rows are given by their first row and their number, so 5 and 2 leave out rows 5 and
        // 6. Foot columns are given by number only and are counted from the right edge of the
        // sheet.
        int footBegin, footRows, footColumns;
        QList<int> rows;
        // Number of raw columns, with column 0. Without a foot the used area ends at column 5,
        // which gives 6. One foot column leaves 9 - 1 = 8. Four would leave 9 - 4 = 5, but the
        // cell with a parent in column 5 must stay, so the result is 6 again.
        int columns;
    } cases[] = {
        { "no foot", 0, 0, 0, { 0, 1, 2, 3, 4, 5, 6, 7 }, 6 },
        // With foot rows the used area reaches the last sheet row.
        { "foot rows 5 and 6", 5, 2, 0, { 0, 1, 2, 3, 4, 7, 8, 9 }, 6 },
        { "one foot column", 0, 0, 1, { 0, 1, 2, 3, 4, 5, 6, 7 }, 8 },
        { "parent-bound end beyond the foot columns", 0, 0, 4, { 0, 1, 2, 3, 4, 5, 6, 7 }, 6 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Design d;
        d.sheet->setRowCount(10);
        d.sheet->setColumnCount(9);
        ASSERT_EQ(d.sheet->getRowCount(), 10);
        ASSERT_EQ(d.sheet->getColumnCount(), 9);
        // Odd sizes that no other line has been given, so that finding them in the raw maps shows
        // that the lines carry the design's sizes.
        d.sheet->setRowHeight(3, 41);
        d.sheet->setColumnWidth(2, 77);
        d.bind(HCell(1, 1));
        d.bind(HCell(3, 7));
        d.bind(HCell(5, 2));
        d.leftParent(HCell(5, 2), HCell(1, 1));
        d.sheet->setFixedFootBeginRow(c.footBegin);
        d.sheet->setFixedFootRowCount(c.footRows);
        d.sheet->setFixedFootColumnCount(c.footColumns);
        d.buildModels();

        EXPECT_EQ(d.engine->m_rawRowMap.keys(), c.rows);
        EXPECT_EQ(d.engine->outputRowCount(), c.rows.size());
        EXPECT_EQ(d.engine->m_rawColumnMap.keys().size(), c.columns);
        EXPECT_EQ(d.engine->m_rawColumnMap.lastKey(), c.columns - 1);
        EXPECT_EQ(d.engine->outputColumnCount(), c.columns);
        // In list order, each a copy of its design line.
        d.engine->updateColumnRowsIndexList();
        // The index is the place in the output, not the design row. With foot rows 5 and 6 left
        // out, design row 7 has index 5. The indexes are read only after the update call above has
        // numbered the lines.
        for (int i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(d.engine->m_rowIndexes.value(d.engine->m_rawRowMap.value(c.rows[i])), i);
        EXPECT_EQ(d.engine->m_rawRowMap.value(3)->m_height, 41);
        EXPECT_EQ(d.engine->m_rawColumnMap.value(2)->m_width, 77);
    }
}

// Without a fetched column type the first value decides; with one the
// column's type does, a text column keeping the designer's type.
TEST_F(ModelsTest, FieldDataTypeFollowsTheFetchedColumn)
{
    const struct {
        const char *name;
        // Without a column type only the first value counts: 3 followed by a text gives an
        // integer, the same two values the other way round keep the design type. Both cells are
        // designed as Date, so Date in the last column means "left as designed".
        QList<QVariant> values;
        qint64 code; // 0: none fetched
        QVariant::Type type;
    } cases[] = {
        { "integer", { 3, QStringLiteral("x") }, 0, QVariant::Int },
        { "text", { QStringLiteral("x"), 3 }, 0, QVariant::Date },
        { "boolean", { true }, 0, QVariant::Date },
        { "null value", { QVariant(), 3 }, 0, QVariant::Double },
        { "no values", {}, 0, QVariant::Date },
        { "64-bit column, null first", { QString(), 3 }, 8, QVariant::LongLong },
        { "integer column", { 3 }, 2, QVariant::Int },
        { "decimal column", { 2.5 }, 3, QVariant::Double },
        { "date-time column", {}, 5, QVariant::DateTime },
        { "text column of numbers", { QStringLiteral("1") }, 9, QVariant::Date },
        { "boolean column", { true }, 6, QVariant::Date },
    };
    // Statistics over the same field, designed as a date or as an integer:
    // a count is a whole number, a sum or average of numbers a decimal one
    // unless the designer set a number type, a maximum the field's type.
    const struct {
        const char *name;
        HDBStyle::HStatisticsType statistic;
        qint64 code;
        // A number type set by the designer wins for counts and sums, but not for minimum and
        // maximum: a minimum of integers designed as Int still becomes LongLong. An average of a
        // column that is not numeric leaves the design type alone.
        QVariant::Type design;
        QVariant::Type type;
    } statistics[] = {
        { "count of texts", HDBStyle::StatisticsType_Count, 9, QVariant::Date, QVariant::LongLong },
        { "count, number design", HDBStyle::StatisticsType_Count, 9, QVariant::Int, QVariant::Int },
        { "sum of integers", HDBStyle::StatisticsType_Sum, 8, QVariant::Date, QVariant::Double },
        { "sum, number design", HDBStyle::StatisticsType_Sum, 8, QVariant::Int, QVariant::Int },
        { "average of dates", HDBStyle::StatisticsType_Average, 4, QVariant::String,
            QVariant::String },
        { "maximum of dates", HDBStyle::StatisticsType_Max, 4, QVariant::String, QVariant::Date },
        { "minimum of integers", HDBStyle::StatisticsType_Min, 8, QVariant::Int,
            QVariant::LongLong },
    };
    for (const auto &c : statistics) {
        SCOPED_TRACE(c.name);
        Design d;
        HDBCellData *b = d.bind(HCell(1, 2));
        b->setDataAttribution(HDBStyle::DataAttribution_Statistics);
        b->setStatisticType(c.statistic);
        d.sheet->getCellDataP(HCell(1, 2))->setDataType(c.design);
        d.report->dsDataMap()[QStringLiteral("ds")][QStringLiteral("f")] = { 1 };
        d.report->dsFieldTypeMap()[QStringLiteral("ds")][QStringLiteral("f")] = c.code;
        d.buildModels();
        // A separate step after the build, because it reads the fetched values and column types
        // from the report. The type is written to the design cell itself.
        d.engine->generateFieldDataType();
        EXPECT_EQ(d.sheet->getCellDataP(HCell(1, 2))->getDataType(), c.type);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Design d;
        d.bind(HCell(1, 2));
        // A second cell whose field has no fetched data at all. Its type must stay as designed in
        // every case, whatever happens to the first cell.
        d.bind(HCell(2, 2), HDBStyle::ExpandOri_Vertical, QStringLiteral("ds"),
            QStringLiteral("unfetched"));
        for (const HCell &cell : { HCell(1, 2), HCell(2, 2) })
            d.sheet->getCellDataP(cell)->setDataType(QVariant::Date);
        d.report->dsDataMap()[QStringLiteral("ds")][QStringLiteral("f")] = c.values;
        // With code 0 no entry is made, so the engine sees a column whose type is absent and not
        // one with type 0.
        if (c.code)
            d.report->dsFieldTypeMap()[QStringLiteral("ds")][QStringLiteral("f")] = c.code;
        d.buildModels();
        d.engine->generateFieldDataType();
        EXPECT_EQ(d.sheet->getCellDataP(HCell(1, 2))->getDataType(), c.type);
        EXPECT_EQ(d.sheet->getCellDataP(HCell(2, 2))->getDataType(), QVariant::Date);
        // After the run the template keeps its designer's types.
        d.engine->restoreDesignDataTypes();
        EXPECT_EQ(d.sheet->getCellDataP(HCell(1, 2))->getDataType(), QVariant::Date);
    }
}

TEST_F(ModelsTest, QueriesOverTheModels)
{
    Design d;
    d.bind(HCell(1, 2));
    d.bind(HCell(2, 2))->setDataListToGroup(true);
    d.leftParent(HCell(2, 2), HCell(1, 2));
    d.bind(HCell(3, 2))->setDataListToGroup(true);
    d.buildModels();
    HDBCellModel *root = d.model(HCell(1, 2));

    EXPECT_TRUE(d.engine->isSubCellModel(d.model(HCell(2, 2)), root));
    EXPECT_FALSE(d.engine->isSubCellModel(d.model(HCell(3, 2)), root));
    EXPECT_TRUE(d.engine->isSubCellModel(HCell(2, 2), root));
    // A model does not count as its own sub model, also when it is asked for by cell.
    EXPECT_FALSE(d.engine->isSubCellModel(HCell(1, 2), root));

    EXPECT_FALSE(d.engine->hasControl());
    // Set after the build and still found by the next call, so hasControl() reads the bindings
    // afresh and keeps no earlier answer.
    d.sheet->getDBCellDataP(HCell(3, 2))->setControlInfo(QStringLiteral(R"({"type":2})"));
    EXPECT_TRUE(d.engine->hasControl());

    EXPECT_TRUE(d.engine->getCellModelsOfListToGroup().isEmpty()) << "no expanders yet";
    // Each expander leaves one condition unmet for its neighbours: (1,2) now has an expander but
    // not the group flag, and (2,2) has the flag but no expander. Only (3,2) has both.
    d.primal(HCell(3, 2));
    d.primal(HCell(1, 2));
    EXPECT_EQ(
        d.engine->getCellModelsOfListToGroup(), QList<HDBCellModel *> { d.model(HCell(3, 2)) });
}

TEST_F(ModelsTest, PrimalExpandersLinkLikeTheirModels)
{
    // A (1,2) is the left parent of B, C and E in row 2; T (2,1) is B's top
    // parent. C has no primal expander, which ends A's sub-expander list.
    Design d;
    d.bind(HCell(2, 1), HDBStyle::ExpandOri_Horizontal);
    for (const HCell &cell : { HCell(1, 2), HCell(2, 2), HCell(3, 2), HCell(4, 2) })
        d.bind(cell);
    for (const HCell &cell : { HCell(2, 2), HCell(3, 2), HCell(4, 2) })
        d.leftParent(cell, HCell(1, 2));
    d.topParent(HCell(2, 2), HCell(2, 1));
    d.buildModels();

    HDBCellExpander *t = d.primal(HCell(2, 1));
    HDBCellExpander *e = d.primal(HCell(4, 2));
    HDBCellExpander *a = d.primal(HCell(1, 2));
    HDBCellExpander *b = d.primal(HCell(2, 2));
    // Links only expanders that exist by now, so all of them have to be made first. Their order of
    // creation differs from the cell order on purpose of the checks below, which expect the order
    // of the models.
    d.engine->generateExpanderRelationList();

    // The children of A are walked as B, C, E and the walk stops at C, which has no expander. E is
    // therefore missing from this list although its own left parent is A: the upward link can
    // exist without the downward one.
    EXPECT_EQ(a->m_subExpanders, QList<HDBCellExpander *> { b });
    EXPECT_EQ(t->m_subExpanders, QList<HDBCellExpander *> { b });
    EXPECT_EQ(b->m_leftParent, a);
    EXPECT_EQ(b->m_topParent, t);
    EXPECT_EQ(e->m_leftParent, a);
    EXPECT_EQ(e->m_topParent, nullptr);
    EXPECT_EQ(a->m_leftParent, nullptr);
}

TEST_F(ModelsTest, DataRowIdsByAttribution)
{
    const struct {
        const char *name;
        HDBStyle::HDataAttribution attribution;
        bool withSub;
        // A list cell adds the row passed in, here 9. A group cell ignores that row and adds those
        // stored under its own value: "x" has rows 1 and 4, while row 2 belongs to "y".
        QSet<int> ids;
    } cases[] = {
        { "list adds the row", HDBStyle::DataAttribution_List, true, { 9 } },
        { "group adds the rows of its value", HDBStyle::DataAttribution_Group, true, { 1, 4 } },
        { "statistics adds nothing", HDBStyle::DataAttribution_Statistics, true, {} },
        { "nothing without sub-expanders", HDBStyle::DataAttribution_List, false, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Design d;
        d.bind(HCell(1, 2))->setDataAttribution(c.attribution);
        d.bind(HCell(2, 2));
        d.leftParent(HCell(2, 2), HCell(1, 2));
        d.buildModels();
        HDBCellExpander *e = d.primal(HCell(1, 2));
        HDBCellExpander *sub = d.primal(HCell(2, 2));
        // The sub-expander is attached by hand, since the linking step is not run here. Without it
        // no row is recorded, even for a list cell.
        if (c.withSub)
            e->m_subExpanders << sub;
        e->m_value = QStringLiteral("x");
        // The index holds several rows for one text, so the second insert of "x" adds row 4 and
        // does not replace row 1.
        e->rows().m_textIndex.insert(QStringLiteral("x"), 1);
        e->rows().m_textIndex.insert(QStringLiteral("y"), 2);
        e->rows().m_textIndex.insert(QStringLiteral("x"), 4);
        d.engine->generateExpanderIDID(e, 9);
        EXPECT_EQ(e->workRead().m_dataRowIds, c.ids);
    }
}

TEST_F(ModelsTest, ControlRelationTextsOfOneRootExpander)
{
    // Root A (1,2) with left child B (2,2); B has the top child C (3,3). The
    // root's write-back descriptor names B (its own tree), D (expanded
    // elsewhere), E (no expanders) and F (no model).
    Design d;
    d.bind(HCell(1, 2));
    d.bind(HCell(2, 2), HDBStyle::ExpandOri_Horizontal);
    d.leftParent(HCell(2, 2), HCell(1, 2));
    d.bind(HCell(3, 3));
    d.topParent(HCell(3, 3), HCell(2, 2));
    d.bind(HCell(4, 5), HDBStyle::ExpandOri_Vertical, QStringLiteral("other"));
    d.text(HCell(5, 5));
    d.text(HCell(1, 9)); // widens the output grid to row 9
    d.buildModels();
    d.engine->m_uploadTextCellRelations[HCell(1, 2)]
        = { HCell(2, 2), HCell(4, 5), HCell(5, 5), HCell(6, 6) };

    // Output cells: each expander on the raw line of its design cell, but
    // shifted so output and design cells differ.
    const auto place = [&](HDBCellExpander *e, int col, int row) {
        // Takes the raw line from the maps, which hold only lines of the used area. Cells up to
        // column 5 and row 9 are stored above, so each position used below is found.
        e->m_firstColumn = d.engine->m_rawColumnMap.value(col);
        e->m_firstRow = d.engine->m_rawRowMap.value(row);
    };
    HDBCellExpander *a = d.primal(HCell(1, 2));
    HDBCellExpander *b = d.primal(HCell(2, 2));
    HDBCellExpander *c = d.primal(HCell(3, 3));
    HDBCellExpander *other = d.primal(HCell(4, 5));
    d.engine->generateExpanderRelationList();
    place(a, 1, 3);
    place(b, 2, 3);
    place(c, 3, 4);
    place(other, 4, 7);
    // Has to follow the placing of the expanders and come before the relation texts, which name
    // cells by the current index of their lines.
    d.engine->updateColumnRowsIndexList();
    ASSERT_EQ(a->m_subExpanders, QList<HDBCellExpander *> { b });
    ASSERT_EQ(b->m_subExpanders, QList<HDBCellExpander *> { c });

    QString out, design;
    QMap<HCell, HCell> rowOf, leftOf, topOf;
    // The output cell of A, whose design cell is (1,2). The one-row shift would expose a design
    // cell written where an output cell belongs.
    const HCell root(1, 3);
    d.engine->generateCellRelation(root, a, out, design, a, rowOf, leftOf, topOf);
    // Both texts list the same cells in the same order, first the tree of A and then the rest of
    // the descriptor. B at (2,2) is written as 2,3 and D at (4,5) as 4,7. E has no expander and
    // keeps 5,5 in both texts; (6,6) has no model and is left out.
    EXPECT_EQ(out, "2,3;3,4;4,7;5,5;");
    EXPECT_EQ(design, "2,2;3,3;4,5;5,5;");
    EXPECT_EQ(rowOf,
        (QMap<HCell, HCell> { { HCell(2, 3), root }, { HCell(3, 4), root }, { HCell(4, 7), root },
            { HCell(5, 5), root } }));
    // Only direct links within the tree are recorded: B has A as left parent, and C has B as top
    // parent. D and E are related to the root by the row map alone.
    EXPECT_EQ(leftOf, (QMap<HCell, HCell> { { HCell(2, 3), HCell(1, 3) } }));
    EXPECT_EQ(topOf, (QMap<HCell, HCell> { { HCell(3, 4), HCell(2, 3) } }));
}

} // namespace
