/*
 * Checks how the expand engine turns cell models into expanders, the objects that place a design
 * cell on the output grid, and how an expander holds its temporary data. Engine tests first lay
 * out a raw grid, then make models, link parents and root lists by hand, call one engine step and
 * read the engine's lists. Order matters: a binding or text must exist before its model is made,
 * and an instance must have its rows, columns and index before its children are copied. The three
 * ExpanderWorkTest cases use bare expanders without an engine and follow when the work block and
 * the bands are created and released.
 */
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HCondPropertys.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/tabulex/engine/EngineFixture.h"

namespace {

// A report object with one design sheet and an engine on it. Models are made
// from the sheet's real cell records and bindings, parents and root lists
// are set by hand the way the model-building steps set them, and the raw
// output grid is appended and indexed. Every test ends with the live-object
// counter back where it was before the report object existed.
class ExpanderTest : public EngineFixture
{
protected:
    ExpanderTest() : EngineFixture(1) { }

    void SetUp() override
    {
        // The count is taken before the base SetUp makes its objects and compared after the base
        // TearDown has run, so whatever the fixture creates and frees lies inside the measured
        // span.
        baseline = mallocCount();
        EngineFixture::SetUp();
        // A fatal assertion inside the base SetUp returns from that function alone. Without this
        // check the code below would go on with a sheet that may not have been set up.
        if (HasFatalFailure())
            return;
        sheet->setColumnCount(10);
        sheet->setRowCount(12);
        newEngine();
    }
    void TearDown() override
    {
        EngineFixture::TearDown();
        EXPECT_EQ(mallocCount(), baseline) << "live objects left behind";
    }

    // Output columns 0..columns-1 and rows 0..rows-1 without the skipped
    // design rows, recorded in the raw maps and indexed.
    void rawGrid(int columns, int rows, const QSet<int> &skippedRows = {})
    {
        // No column is skipped, so an output column index equals its design column, which lets
        // tests compare the two directly.
        for (int c = 0; c < columns; ++c)
            engine->m_rawColumnMap.insert(c, engine->appendColumn(HColumnAttribute()));
        // Each skipped design row moves the later ones up. With rows 4 and 5 skipped, design row 6
        // becomes output row 4 and design row 7 becomes output row 5, while the raw map still
        // finds them under 6 and 7.
        for (int r = 0; r < rows; ++r) {
            if (!skippedRows.contains(r))
                engine->m_rawRowMap.insert(r, engine->appendRow(HRowAttribute()));
        }
        // The index lookups in colIndex() and rowIndex(), and the tests that pick a row or column
        // by its index, depend on this step, so it comes after the last append.
        engine->updateColumnRowsIndexList();
    }

    // Call this before model() for the same cell, because the model picks up its binding pointer
    // once, when it is made. Tests then change the binding further through that pointer.
    HDBCellData *bind(int x, int y, HDBStyle::HExpandOri ori = HDBStyle::ExpandOri_Vertical)
    {
        HDBCellData *b = sheet->getDBCellDataP(HCell(x, y), true);
        b->setDataSourceName(QStringLiteral("ds"));
        b->setFieldName(QStringLiteral("f"));
        b->setExpandOri(ori);
        return b;
    }

    // The model of the stored cell (x, y), spanning to (x2, y2) when given.
    HDBCellModel *model(int x, int y, int x2 = 0, int y2 = 0)
    {
        auto *m = new HDBCellModel(sheet, engine);
        // The model is made with a plain new, so it is added to the live-object counter by hand.
        // Otherwise the comparison with the baseline in TearDown would not balance.
        addMallocCount();
        m->m_anchorCell = HCell(x, y);
        // The default 0 for x2 and y2 falls back to the anchor, which gives a single cell. For the
        // anchor (2, 7) with x2 = 0 and y2 = 8 the end is (2, 8), so the model is one column wide
        // and two rows high.
        m->m_endCell = HCell(std::max(x, x2), std::max(y, y2));
        m->m_columnCount = m->m_endCell.x() - x + 1;
        m->m_rowCount = m->m_endCell.y() - y + 1;
        // The model points at the sheet's own record, so flags that a test sets through m_cellData
        // after this point are changes to the design cell itself.
        m->m_cellData = sheet->getCellDataP(x, y);
        m->m_dbCellData = sheet->getDBCellDataP(x, y);
        // The anchor is the key, so a test needs a different anchor for each model it wants to
        // find in the map.
        engine->m_cellModelMap->insert(m->m_anchorCell, m);
        return m;
    }
    HDBCellModel *fieldModel(int x, int y, HDBStyle::HExpandOri ori = HDBStyle::ExpandOri_Vertical)
    {
        bind(x, y, ori);
        return model(x, y);
    }
    // The text is written first so that the cell has its record when model() looks it up.
    HDBCellModel *textModel(int x, int y, const QString &text, int x2 = 0, int y2 = 0)
    {
        sheet->setSingleCellText(x, y, text, QString());
        return model(x, y, x2, y2);
    }

    // The result keeps the order of the engine's list, to which new expanders are appended. Tests
    // therefore take last() to get the newest copy and compare whole lists to check the creation
    // order.
    QList<HDBCellExpander *> expandersOf(const HDBCellModel *m) const
    {
        QList<HDBCellExpander *> out;
        for (HDBCellExpander *e : engine->m_allExpanderList) {
            if (e->m_model == m)
                out.append(e);
        }
        return out;
    }
    // An attribute that is not in the index gives -1, as does a null one, so a misplaced expander
    // shows up as a wrong number in the comparison.
    int colIndex(HColumnAttribute *c) const { return engine->m_columnIndexes.value(c, -1); }
    int rowIndex(HRowAttribute *r) const { return engine->m_rowIndexes.value(r, -1); }
    // "column,row" of the first cell, as output indexes.
    QString at(const HDBCellExpander *e) const
    {
        return QStringLiteral("%1,%2").arg(colIndex(e->m_firstColumn)).arg(rowIndex(e->m_firstRow));
    }

    qint64 baseline = 0;
};

// The cell (2, 2) hangs below two roots, so walking the models reaches it twice. It must still get
// a single primal expander, and that one is made while the left parent's children are visited.
TEST_F(ExpanderTest, CrossCellGetsOnePrimalMadeUnderItsLeftParent)
{
    rawGrid(4, 4);
    HDBCellModel *top = fieldModel(2, 1, HDBStyle::ExpandOri_Horizontal);
    HDBCellModel *left = fieldModel(1, 2);
    HDBCellModel *cross = fieldModel(2, 2);
    cross->m_leftParentCell = left->m_anchorCell;
    cross->m_topParentCell = top->m_anchorCell;
    // The flag tells on which side the parent stands: false when it is the top parent of the
    // child, true when it is the left one.
    top->addChildCellModel(cross, false);
    left->addChildCellModel(cross, true);
    *engine->m_rootFieldModels << top << left;

    engine->generateAllPrimalExpander();

    ASSERT_EQ(expandersOf(cross).size(), 1);
    // Creation order shows where it was made: after its left parent.
    EXPECT_EQ(engine->m_allExpanderList,
              (QList<HDBCellExpander *>{top->m_primalExpander, left->m_primalExpander,
                                        cross->m_primalExpander}));
    HDBCellExpander *e = cross->m_primalExpander;
    EXPECT_EQ(at(e), "2,2");
    // A primal is its own owner, and the owner table of its model starts with an entry that holds
    // just the primal.
    EXPECT_EQ(e->m_ownerExpander, e);
    EXPECT_EQ(cross->m_ownerTable.value(e).toList(), QList<HDBCellExpander *>{e});
    // Three models give three expanders. A second one for the cross cell would raise the generated
    // cell count to 4.
    EXPECT_EQ(report->getGenerateCellCount(), 3);
}

TEST_F(ExpanderTest, FootRowsAndColumnsDecideWhereAndWhetherPrimalsAreMade)
{
    // Design columns 1..9 with the last two (8, 9) foot columns; foot rows
    // 4 and 5, which have no output rows.
    sheet->setFixedFootColumnCount(2);
    sheet->setFixedFootBeginRow(4);
    sheet->setFixedFootRowCount(2);
    // Output rows 0 to 7 now stand for design rows 0, 1, 2, 3, 6, 7, 8 and 9.
    rawGrid(10, 10, {4, 5});

    // A text in a foot row or a foot column gets no expander. A field loses its expander only when
    // it stands in both, so the cases pair each position with the cell kind to show the
    // difference.
    const struct {
        const char *name;
        bool field;
        int x, y, y2;
        const char *expected; // design row of its output rows, "" for none
    } cases[] = {
        {"text above the foot", false, 1, 2, 0, "2-2"},
        {"text in a foot row", false, 1, 4, 0, ""},
        {"text in a foot column", false, 8, 2, 0, ""},
        {"text after the foot moves up", false, 1, 7, 0, "7-7"},
        {"two-row text after the foot", false, 2, 7, 8, "7-8"},
        {"field in a foot row", true, 3, 5, 0, "7-7"},
        {"field in a foot column", true, 9, 2, 0, "2-2"},
        {"field in a foot row and column", true, 9, 4, 0, ""},
        {"field after the foot moves up", true, 3, 8, 0, "8-8"},
    };
    QList<HDBCellModel *> models;
    for (const auto &c : cases) {
        // The case name doubles as the cell text, which lets the value check further down compare
        // against the name.
        HDBCellModel *m = c.field ? fieldModel(c.x, c.y)
                                  : textModel(c.x, c.y, QString::fromUtf8(c.name), 0, c.y2);
        (c.field ? engine->m_rootFieldModels : engine->m_rootNonFieldModels)->append(m);
        models.append(m);
    }

    engine->generateAllPrimalExpander();

    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.name);
        const QList<HDBCellExpander *> made = expandersOf(models[i]);
        if (!*c.expected) {
            EXPECT_TRUE(made.isEmpty());
            continue;
        }
        ASSERT_EQ(made.size(), 1);
        const HDBCellExpander *e = made.first();
        // Output rows are translated back to design rows through the raw map. The field at design
        // row 5 takes output row 5, which was made for design row 7, hence the expected 7-7. A row
        // that is not in the map would show as -1.
        const QString rows = QStringLiteral("%1-%2")
                                 .arg(engine->m_rawRowMap.key(e->m_firstRow, -1))
                                 .arg(engine->m_rawRowMap.key(e->m_lastRow, -1));
        // A field cell inside the foot rows has no row of its own: it takes
        // the output row whose index is its design row.
        EXPECT_EQ(rows, QString::fromUtf8(c.expected));
        EXPECT_EQ(colIndex(e->m_firstColumn), c.x);
        if (!c.field) {
            EXPECT_EQ(e->m_value, QString::fromUtf8(c.name));
        }
    }
}

// A text joins a field's vertical list when it stretches vertically and shares the field's row,
// and the horizontal list when it stretches horizontally and shares the column of a field that
// grows sideways. Each text below either meets such a condition or misses one part of it.
TEST_F(ExpanderTest, StretchingTextsJoinTheExtendListsOfTheirFieldCells)
{
    rawGrid(8, 8);
    HDBCellModel *down = fieldModel(2, 3);
    HDBCellModel *right = fieldModel(3, 2, HDBStyle::ExpandOri_Horizontal);
    HDBCellModel *multi = fieldModel(5, 5);
    // This field expands downwards by default, but the multi-column setting makes it grow sideways
    // too, so a text that stretches horizontally in column 5 has to follow it.
    multi->m_dbCellData->setMutliColumn(true);
    *engine->m_rootFieldModels << down << right << multi;

    HDBCellModel *sameRowAsDown = textModel(1, 3, QStringLiteral("v"));
    sameRowAsDown->m_cellData->setExtendV(true);
    HDBCellModel *sameColumnAsRight = textModel(3, 6, QStringLiteral("h"));
    sameColumnAsRight->m_cellData->setExtendH(true);
    // The stretch flag is set, but no field stands in row 4, so this text must not turn up in any
    // of the lists checked below.
    HDBCellModel *otherRow = textModel(1, 4, QStringLiteral("x"));
    otherRow->m_cellData->setExtendV(true);
    HDBCellModel *multiColumn = textModel(5, 7, QStringLiteral("m"));
    multiColumn->m_cellData->setExtendH(true);
    // It shares column 2 with the first field but has no stretch flag, so the shared column alone
    // must not be enough.
    HDBCellModel *notExtending = textModel(2, 7, QStringLiteral("n"));
    *engine->m_rootNonFieldModels << sameRowAsDown << sameColumnAsRight << otherRow << multiColumn
                                  << notExtending;

    engine->generateAllPrimalExpander();

    EXPECT_EQ(down->m_vExtendList, QList<HDBCellExpander *>{sameRowAsDown->m_primalExpander});
    EXPECT_TRUE(down->m_hExtendList.isEmpty());
    EXPECT_EQ(right->m_hExtendList, QList<HDBCellExpander *>{sameColumnAsRight->m_primalExpander});
    EXPECT_TRUE(right->m_vExtendList.isEmpty());
    EXPECT_EQ(multi->m_hExtendList, QList<HDBCellExpander *>{multiColumn->m_primalExpander});
    EXPECT_TRUE(multi->m_vExtendList.isEmpty());
}

// One model is made for each property that registration looks at, and some carry two properties
// that compete. All are registered in one pass, so each list also shows that the other models stay
// out of it.
TEST_F(ExpanderTest, RegistrationFillsEveryWorkList)
{
    rawGrid(8, 8);
    // The fixed counts include row 0 and column 0, so a count of 2 leaves design row 1 and design
    // column 1 as the head.
    engine->m_fixedRowCount = 2;
    engine->m_fixedColumnCount = 2;

    HDBCellModel *expr = textModel(1, 1, QStringLiteral("=1+1"));
    expr->m_isExpression = true;
    HDBCellModel *high = textModel(2, 2, QStringLiteral("tall"));
    // Both flags are set on purpose: the expander may join one of the two lists, and the height
    // list takes it.
    high->m_cellData->setAdaptTextHeight(true);
    high->m_cellData->setAdaptTextWidth(true);
    HDBCellModel *wide = textModel(3, 3, QStringLiteral("wide"));
    wide->m_cellData->setAdaptTextWidth(true);
    HDBCellModel *commented = textModel(4, 3, QStringLiteral("c"));
    // The comment is JSON whose "t" entry holds the text. Leading spaces do not stop it from
    // counting as an expression, since the first other character is an equals sign.
    commented->m_cellData->setComment(QStringLiteral(R"({"t":"  =A1*2"})"));
    HDBCellModel *plainComment = textModel(5, 3, QStringLiteral("p"));
    // An equals sign in the middle of the text does not make an expression, so this comment must
    // stay out of m_commentExprs.
    plainComment->m_cellData->setComment(QStringLiteral(R"({"t":"note = 1"})"));

    HDBCellModel *count = fieldModel(1, 4);
    count->m_dbCellData->setDataAttribution(HDBStyle::DataAttribution_Statistics);
    count->m_dbCellData->setStatisticType(HDBStyle::StatisticsType_Count);
    // Its statistic type is left at the default, in contrast to the count above: the starting 0
    // belongs to a count and not to statistics in general.
    HDBCellModel *sum = fieldModel(2, 4);
    sum->m_dbCellData->setDataAttribution(HDBStyle::DataAttribution_Statistics);
    HDBCellModel *paging = fieldModel(3, 4);
    paging->m_dbCellData->setFieldPaging(true);
    paging->m_dbCellData->setCompleteRowForEveryPage(true);
    // This second model has the same two settings as the one before. Paging accepts both, while
    // filling every page is taken by the first model alone.
    HDBCellModel *otherPaging = fieldModel(4, 4);
    otherPaging->m_dbCellData->setFieldPaging(true);
    otherPaging->m_dbCellData->setCompleteRowForEveryPage(true);
    HDBCellModel *plugin = fieldModel(5, 4);
    plugin->m_dbCellData->setDBCellType(HDBStyle::DBCellType_Plugin);
    HDBCellModel *lastPage = fieldModel(6, 4);
    lastPage->m_dbCellData->setCompleteRowForLastPage(true);
    HDBCellModel *control = fieldModel(7, 4);
    control->m_dbCellData->setControlInfo(QStringLiteral("{}"));

    // The condition is allocated here and counted by hand, like the models. It then goes into the
    // sheet's map under (3, 3), the anchor of the wide text.
    auto *cond = new HCondProperty;
    addMallocCount();
    cond->setName(QStringLiteral("red"));
    HCondPropertys conds;
    conds.append(cond);
    (*sheet->condPropertysMapPtr())[HCell(3, 3)] = conds;

    // Expanders are made in the order of the model map, and the list comparisons below rely on
    // that order.
    QMap<HDBCellModel *, HDBCellExpander *> e;
    for (HDBCellModel *m : *engine->m_cellModelMap)
        e.insert(m, engine->generateExpanderByCellModel(m, true));
    using List = QList<HDBCellExpander *>;

    EXPECT_EQ(engine->m_exprExpanders, List{e[expr]});
    EXPECT_EQ(engine->m_adaptHeightExpanders, List{e[high]}) << "height wins over width";
    EXPECT_EQ(engine->m_adaptWidthExpanders, List{e[wide]});
    EXPECT_EQ(engine->m_commentExprs.keys(), List{e[commented]});
    EXPECT_EQ(engine->m_commentExprs.value(e[commented]), "  =A1*2") << "stored untrimmed";
    ASSERT_EQ(engine->m_condPropertys.keys(), List{e[wide]});
    ASSERT_EQ(engine->m_condPropertys.value(e[wide]).size(), 1);
    // The engine works on its own copy, so the pointer must differ from the one stored in the
    // sheet.
    EXPECT_NE(engine->m_condPropertys.value(e[wide]).first(), cond) << "a copy, not the sheet's";

    EXPECT_EQ(e[count]->m_value, "0") << "a count without rows shows 0";
    EXPECT_EQ(e[sum]->m_value, "");
    EXPECT_EQ(engine->m_pagingExpanders, (List{e[paging], e[otherPaging]}));
    EXPECT_EQ(engine->m_completeRowEveryPageExpanders, List{e[paging]})
        << "only expanders of the first such model fill every page";
    EXPECT_EQ(engine->m_completeRowLastPageExpander, nullptr)
        << "filling every page leaves nothing for the last page";
    EXPECT_EQ(engine->m_expanderPlugins.value(e[plugin]), (QStringList{QString(), QString()}));
    EXPECT_EQ(engine->m_expanderPlugins.size(), 1);
    EXPECT_EQ(engine->m_controlExpanders, (QMap<HDBCellExpander *, bool>{{e[control], true}}));

    // Unbound primal expanders have no parents yet.
    EXPECT_EQ(engine->m_noParentNonFieldExpanders,
              (List{e[expr], e[high], e[wide], e[commented], e[plainComment]}));
    // Fixed counts 2: design row 1 and column 1 are the head.
    EXPECT_EQ(engine->m_headRowExpanders, List{e[expr]});
    // The count field at (1, 4) is in head column 1 but not in a head row. The tall text at (2, 2)
    // is in neither list, because index 2 is already outside a fixed count of 2.
    EXPECT_EQ(engine->m_headColumnExpanders, (List{e[expr], e[count]}));
    EXPECT_EQ(engine->m_allExpanderList.size(), engine->m_cellModelMap->size());
    EXPECT_EQ(report->getGenerateCellCount(), engine->m_cellModelMap->size());
}

// The counterpart of the previous test: with no model that fills every page, the last-page setting
// takes effect and its expander is remembered.
TEST_F(ExpanderTest, LastPageFillingHoldsWithoutEveryPageFilling)
{
    rawGrid(4, 4);
    HDBCellModel *lastPage = fieldModel(1, 1);
    lastPage->m_dbCellData->setCompleteRowForLastPage(true);
    HDBCellExpander *e = engine->generateExpanderByCellModel(lastPage, false);
    EXPECT_EQ(engine->m_completeRowLastPageExpander, e);
    EXPECT_TRUE(engine->m_headRowExpanders.isEmpty()) << "not registered as fixed";
}

// The value and the shown text are kept apart: m_value holds the code with its paragraph spaces,
// and m_showText holds what the dictionary gives for that code. A failed look-up leaves the shown
// text empty and does not fall back to the code.
TEST_F(ExpanderTest, ValueTakesDictionaryTextAndParagraphSpaces)
{
    rawGrid(4, 4);
    // The map is nested as dictionary name, then code, then field name. Code 2 holds a number to
    // check its conversion to text, and code 3 has an entry that lacks the field asked for.
    auto &dict = report->dsDictDataMap()[QStringLiteral("dict")];
    dict[QStringLiteral("1")][QStringLiteral("name")] = QStringLiteral("one");
    dict[QStringLiteral("2")][QStringLiteral("name")] = 2.5;
    dict[QStringLiteral("3")][QStringLiteral("other")] = QStringLiteral("three");

    HDBCellModel *coded = fieldModel(1, 1);
    coded->m_dbCellData->setDataDictDsName(QStringLiteral("dict"));
    coded->m_dbCellData->setShowFieldName(QStringLiteral("name"));
    HDBCellModel *unknownDict = fieldModel(2, 1);
    unknownDict->m_dbCellData->setDataDictDsName(QStringLiteral("none"));
    unknownDict->m_dbCellData->setShowFieldName(QStringLiteral("name"));
    HDBCellModel *indented = fieldModel(1, 2);
    indented->m_cellData->setParagraphSpaceCount(2);
    HDBCellModel *indentedCoded = fieldModel(2, 2);
    indentedCoded->m_dbCellData->setDataDictDsName(QStringLiteral("dict"));
    indentedCoded->m_dbCellData->setShowFieldName(QStringLiteral("name"));
    indentedCoded->m_cellData->setParagraphSpaceCount(1);

    // The last case fixes the order of the two steps. Code 1 is looked up first and gives "one",
    // then the indent turns the value into " 1". If the indent came first, the look-up would
    // search for " 1" and find nothing.
    const struct {
        const char *name;
        HDBCellModel *model;
        const char *previousValue; // set first, so a stale shown text would show
        const char *value;
        const char *expectedValue;
        const char *expectedShown;
    } cases[] = {
        {"dictionary hit", coded, "", "1", "1", "one"},
        {"hit on a number", coded, "", "2", "2", "2.5"},
        {"value without entry", coded, "", "9", "9", ""},
        {"miss after a hit", coded, "1", "9", "9", ""},
        {"entry without the shown field", coded, "", "3", "3", ""},
        {"unknown dictionary", unknownDict, "", "1", "1", ""},
        {"paragraph spaces", indented, "", "first\nsecond", "  first\n  second", ""},
        {"spaces after the look-up", indentedCoded, "", "1", " 1", "one"},
    };
    // Each case gets a new expander, so nothing carries over between cases. In "miss after a hit"
    // the value 1 first sets the shown text to "one", and the following 9 has to clear it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HDBCellExpander *e = engine->generateExpanderByCellModel(c.model, false);
        if (*c.previousValue)
            engine->setExpanderValue(e, QString::fromUtf8(c.previousValue));
        engine->setExpanderValue(e, QString::fromUtf8(c.value));
        EXPECT_EQ(e->m_value, QString::fromUtf8(c.expectedValue));
        EXPECT_EQ(e->m_showText, QString::fromUtf8(c.expectedShown));
    }
}

// Compares two ways to make a further instance. generateExpanderByOwner adds it to the entry of an
// existing owner, while generateExpanderByPrimal makes an instance that owns itself and starts an
// entry of its own.
TEST_F(ExpanderTest, InstancesKeepTheirOwnersInTheModelsOwnerTable)
{
    rawGrid(4, 4);
    HDBCellModel *parent = fieldModel(1, 1);
    HDBCellModel *dependent = fieldModel(1, 2);
    // Being listed here is what makes instances inherit the derived source owner. The plain model
    // is left out, so the same calls must not pass the owner on to its instances.
    engine->m_dependentModels.insert(dependent, QStringLiteral("child_ds"));
    HDBCellModel *plain = fieldModel(2, 2);

    HDBCellExpander *primal = engine->generateExpanderByCellModel(dependent, false);
    HDBCellExpander *sourceOwner = engine->generateExpanderByCellModel(parent, false);
    // The source owner is recorded for the primal before any instance is made, because instances
    // take it over at the moment they are created.
    engine->m_derivedSourceOwner.insert(primal, sourceOwner);

    HDBCellExpander *second = engine->generateExpanderByOwner(primal, false);
    HDBCellExpander *third = engine->generateExpanderByOwner(primal, false);
    EXPECT_EQ(dependent->m_ownerTable.value(primal).toList(), (QList<HDBCellExpander *>{primal, second, third}));
    EXPECT_EQ(second->m_ownerExpander, primal);
    EXPECT_EQ(second->getIndex(), 0);
    EXPECT_EQ(engine->m_derivedSourceOwner.value(third), sourceOwner);

    // A fresh owner starts without a derived source owner, even though the primal it came from has
    // one.
    HDBCellExpander *fresh = engine->generateExpanderByPrimal(primal, false);
    EXPECT_EQ(fresh->m_ownerExpander, fresh);
    EXPECT_EQ(dependent->m_ownerTable.value(fresh).toList(), QList<HDBCellExpander *>{fresh});
    EXPECT_FALSE(engine->m_derivedSourceOwner.contains(fresh));

    // An owner the table does not hold yet gets an entry.
    HDBCellExpander *plainPrimal = engine->generateExpanderByCellModel(plain, false);
    // Making the primal already created its entry, so the table is cleared to reach the case of an
    // unknown owner. The new entry then holds just the instance and not the owner itself.
    plain->m_ownerTable.clear();
    engine->m_derivedSourceOwner.insert(plainPrimal, sourceOwner);
    HDBCellExpander *instance = engine->generateExpanderByOwner(plainPrimal, false);
    EXPECT_EQ(plain->m_ownerTable.value(plainPrimal).toList(), QList<HDBCellExpander *>{instance});
    EXPECT_FALSE(engine->m_derivedSourceOwner.contains(instance)) << "not a dependent model";
}

TEST_F(ExpanderTest, SubExpanderTreeIsCopiedUnderANewInstance)
{
    // A (1,1) down; below it on the left B (2,2) one row lower, and below B
    // the text C (3,2) spanning two rows.
    rawGrid(5, 8);
    HDBCellModel *a = fieldModel(1, 1);
    HDBCellModel *b = fieldModel(2, 2);
    HDBCellModel *c = textModel(3, 2, QStringLiteral("text"), 0, 3);
    // The indent tells the two ways of filling a value apart: the primal keeps "text", while a
    // copy goes through setExpanderValue's rules and becomes " text".
    c->m_cellData->setParagraphSpaceCount(1);
    a->addChildCellModel(b, true);
    b->addChildCellModel(c, true);
    b->m_leftParentCell = a->m_anchorCell;
    c->m_leftParentCell = b->m_anchorCell;
    // Only A is a root. The primals of B and C are reached through the child links set above.
    engine->m_rootFieldModels->append(a);
    engine->generateAllPrimalExpander();
    // The primal links, as the model-building steps make them.
    HDBCellExpander *pa = a->m_primalExpander, *pb = b->m_primalExpander,
                    *pc = c->m_primalExpander;
    pb->m_leftParent = pa;
    pa->m_subExpanders.append(pb);
    pc->m_leftParent = pb;
    pb->m_subExpanders.append(pc);
    pa->setIndex(0);
    EXPECT_EQ(pc->m_value, "text") << "a primal takes the design text as it stands";

    // A second instance of A on row 4.
    HDBCellExpander *a2 = engine->generateExpanderByOwner(pa, true);
    // The new instance is placed by hand before its children are copied, because their positions
    // follow from how far it stands from the template. A moves from row 1 to row 4, so B and C
    // move down three rows as well.
    a2->m_firstColumn = a2->m_lastColumn = pa->m_firstColumn;
    a2->m_firstRow = a2->m_lastRow = engine->m_rowByIndex.value(4);
    // The index must be set before the children are copied, since it becomes the first part of
    // their left ids.
    a2->setIndex(1);
    engine->generateSubExpanders(pa, a2, true);

    const QList<HDBCellExpander *> bs = expandersOf(b), cs = expandersOf(c);
    ASSERT_EQ(bs.size(), 2);
    ASSERT_EQ(cs.size(), 2);
    HDBCellExpander *b2 = bs.last(), *c2 = cs.last();
    EXPECT_EQ(b2->m_leftParent, a2);
    EXPECT_EQ(b2->m_topParent, nullptr);
    EXPECT_EQ(a2->m_subExpanders, QList<HDBCellExpander *>{b2});
    EXPECT_EQ(c2->m_leftParent, b2);
    EXPECT_EQ(b2->m_subExpanders, QList<HDBCellExpander *>{c2});
    // B stood one row below A in the template, at row 2 against row 1. With the new A on row 4,
    // its copy lands on row 5.
    EXPECT_EQ(at(b2), "2,5");
    EXPECT_EQ(at(c2), "3,5");
    EXPECT_EQ(rowIndex(c2->m_lastRow), 6) << "the two-row span is kept";
    EXPECT_EQ(c2->m_value, " text") << "copies take the text through the value rules";
    // A left id joins the indexes from the outermost left ancestor down to the expander, eight
    // digits each. B's copy has A's index 1 and its own 0, and C's copy adds one more 0.
    EXPECT_EQ(b2->m_leftId.text(), "00000001" "00000000");
    EXPECT_EQ(c2->m_leftId.text(), "00000001" "00000000" "00000000");
    // A copy under a new parent owns itself. It does not join the owner group of the template's
    // child.
    EXPECT_EQ(b2->m_ownerExpander, b2);
    EXPECT_EQ(b->m_ownerTable.value(b2).toList(), QList<HDBCellExpander *>{b2});
    EXPECT_EQ(engine->m_nextLevelList, QList<HDBCellExpander *>{b2})
        << "only the first generation of copies is collected";
    EXPECT_EQ(pa->m_subExpanders, QList<HDBCellExpander *>{pb}) << "the template stays";
}

TEST_F(ExpanderTest, CrossCellsAreCopiedForEveryPairOfParentInstances)
{
    // Left parent L (1,2) down, top parent T (2,1) right, cross cell X (2,2).
    rawGrid(4, 4);
    HDBCellModel *t = fieldModel(2, 1, HDBStyle::ExpandOri_Horizontal);
    HDBCellModel *l = fieldModel(1, 2);
    HDBCellModel *x = fieldModel(2, 2);
    x->m_leftParentCell = l->m_anchorCell;
    x->m_topParentCell = t->m_anchorCell;
    // The cross cell is a child on both sides, which is why growing either parent has to copy it.
    t->addChildCellModel(x, false);
    l->addChildCellModel(x, true);
    *engine->m_rootFieldModels << t << l;
    engine->generateAllPrimalExpander();
    HDBCellExpander *pt = t->m_primalExpander, *pl = l->m_primalExpander,
                    *px = x->m_primalExpander;
    // Both directions are linked by hand. Copying walks the m_subExpanders list of the parent that
    // grows and takes the other parent from the cross expander itself.
    px->m_leftParent = pl;
    px->m_topParent = pt;
    pl->m_subExpanders.append(px);
    pt->m_subExpanders.append(px);

    // L's second instance on row 3 gets a copy of X under it, still below T.
    HDBCellExpander *l2 = engine->generateExpanderByOwner(pl, true);
    l2->m_firstColumn = l2->m_lastColumn = pl->m_firstColumn;
    l2->m_firstRow = l2->m_lastRow = engine->m_rowByIndex.value(3);
    engine->generateSubExpanders(pl, l2, true);
    ASSERT_EQ(expandersOf(x).size(), 2);
    HDBCellExpander *x2 = expandersOf(x).last();
    EXPECT_EQ(x2->m_leftParent, l2);
    EXPECT_EQ(x2->m_topParent, pt);
    // The copy is added to the unchanged top parent too. Without that link, a later instance of T
    // would copy the first cross cell and miss this one.
    EXPECT_TRUE(pt->m_subExpanders.contains(x2));
    EXPECT_TRUE(engine->m_nextLevelList.isEmpty()) << "neither parent model has expanded";

    // T's second instance in column 3 copies both cross cells it now holds.
    l->m_isExpanded = t->m_isExpanded = true;
    // With both parent models marked as expanded, copied cross cells are collected for the next
    // level. The earlier copy was made before the marks were set and was left out, so the list
    // ends with the two made below.
    HDBCellExpander *t2 = engine->generateExpanderByOwner(pt, true);
    t2->m_firstColumn = t2->m_lastColumn = engine->m_columnByIndex.value(3);
    t2->m_firstRow = t2->m_lastRow = pt->m_firstRow;
    engine->generateSubExpanders(pt, t2, true);

    QStringList cells;
    for (HDBCellExpander *e : expandersOf(x)) {
        cells << QStringLiteral("%1 L%2 T%3")
                     .arg(at(e))
                     .arg(e->m_leftParent == pl ? 1 : 2)
                     .arg(e->m_topParent == pt ? 1 : 2);
    }
    // Two left and two top instances give four cells. Each copy keeps the row of its left parent
    // and the column of its top parent, so the one for L2 and T2 stands at column 3, row 3.
    EXPECT_EQ(cells, (QStringList{"2,2 L1 T1", "2,3 L2 T1", "3,2 L1 T2", "3,3 L2 T2"}));
    EXPECT_EQ(engine->m_nextLevelList.size(), 2);
    EXPECT_EQ(t2->m_subExpanders.size(), 2);
    EXPECT_EQ(l2->m_subExpanders.size(), 2);
}

// The two lists are built by separate calls. In the head rows a cell that expands down is taken.
// Outside them, body cells of both orientations are taken, but after the foot just the one that
// expands to the right.
TEST_F(ExpanderTest, FirstLevelListsTakeParentlessFieldExpanders)
{
    // Head rows 1-2 (fixed row count 3), foot rows 8-9, foot column 9.
    sheet->setFixedRowCount(3);
    sheet->setFixedFootColumnCount(1);
    sheet->setFixedFootBeginRow(8);
    sheet->setFixedFootRowCount(2);
    rawGrid(10, 12, {8, 9});

    // The two flags give the list in which a case is expected. Several cases belong to neither
    // list, such as a head cell expanding to the right or a cell without an orientation.
    const struct {
        const char *name;
        int x, y;
        HDBStyle::HExpandOri ori;
        bool inFixedRows, inBody;
    } cases[] = {
        {"head, down", 1, 1, HDBStyle::ExpandOri_Vertical, true, false},
        {"head, right", 2, 2, HDBStyle::ExpandOri_Horizontal, false, false},
        {"body, down", 1, 3, HDBStyle::ExpandOri_Vertical, false, true},
        {"body, right", 2, 4, HDBStyle::ExpandOri_Horizontal, false, true},
        {"foot column", 9, 4, HDBStyle::ExpandOri_Vertical, false, false},
        {"after the foot, down", 1, 10, HDBStyle::ExpandOri_Vertical, false, false},
        {"after the foot, right", 2, 10, HDBStyle::ExpandOri_Horizontal, false, true},
        {"no orientation", 3, 5, HDBStyle::HExpandOri(0), false, false},
    };
    QMap<QString, HDBCellModel *> byName;
    for (const auto &c : cases) {
        HDBCellModel *m = fieldModel(c.x, c.y, c.ori);
        engine->generateExpanderByCellModel(m, false);
        byName.insert(QString::fromUtf8(c.name), m);
    }
    // Neither a text nor a field expander with a parent is first-level.
    engine->generateExpanderByCellModel(textModel(1, 5, QStringLiteral("t")), false);
    // It lies in the body and expands down like an accepted case, so the parent assigned next is
    // the one reason to leave it out.
    HDBCellModel *child = fieldModel(1, 6);
    engine->generateExpanderByCellModel(child, false)->m_leftParent =
        byName.value("body, down")->m_primalExpander;

    // An expander that is not among the cases, such as the text or the child, would come out as an
    // empty name and so break the comparison.
    auto names = [&] {
        QStringList out;
        for (HDBCellExpander *e : engine->m_expanderList)
            out << byName.key(e->m_model);
        return out;
    };
    QStringList fixed, body;
    for (const auto &c : cases) {
        if (c.inFixedRows)
            fixed << QString::fromUtf8(c.name);
        if (c.inBody)
            body << QString::fromUtf8(c.name);
    }
    engine->generateFirstLevelExpandListInFixedRow();
    EXPECT_EQ(names(), fixed);
    // This call refills the same list. The exact comparison below also shows that the entries of
    // the fixed rows do not remain in it.
    engine->generateFirstLevelExpandListWithoutFixedRow();
    EXPECT_EQ(names(), body);
}

// Grouping joins neighbours with equal values. For x, x, y, x the second x merges into the first,
// while the last stays separate because y stands in between.
TEST_F(ExpanderTest, EqualListValuesBecomeOneCell)
{
    rawGrid(4, 8);
    HDBCellModel *list = fieldModel(1, 1);
    list->m_dbCellData->setDataAttribution(HDBStyle::DataAttribution_List);
    list->m_dbCellData->setDataListToGroup(true);
    HDBCellModel *other = fieldModel(2, 1);

    // x, x, y, x on rows 1-4, with another cell's expanders in between.
    QList<HDBCellExpander *> values, others;
    const char *texts[] = {"x", "x", "y", "x"};
    for (int i = 0; i < 4; ++i) {
        HDBCellExpander *e = engine->generateExpanderByCellModel(list, false);
        e->m_value = QString::fromUtf8(texts[i]);
        e->m_firstRow = e->m_lastRow = engine->m_rowByIndex.value(i + 1);
        values << e;
        // Interleaving a second model's expanders checks that taking out a merged one leaves its
        // neighbours in the engine's list in place and in order.
        others << engine->generateExpanderByCellModel(other, false);
    }
    // The engine gets a copy of the list, so the checks can go on addressing the four expanders by
    // their first positions.
    QList<HDBCellExpander *> ordered = values;

    engine->convertExpandListToGroup(ordered);

    EXPECT_EQ(expandersOf(list), (QList<HDBCellExpander *>{values[0], values[2], values[3]}));
    EXPECT_EQ(rowIndex(values[0]->m_firstRow), 1);
    EXPECT_EQ(rowIndex(values[0]->m_lastRow), 2) << "the first x covers both rows";
    EXPECT_EQ(rowIndex(values[2]->m_lastRow), 3);
    // The merged expander leaves m_allExpanderList and moves to m_groupedExpanders, so it is still
    // held in one place. Eight expanders were made and seven remain in the main list.
    EXPECT_EQ(engine->m_groupedExpanders, QList<HDBCellExpander *>{values[1]});
    EXPECT_EQ(expandersOf(other), others) << "the rest keep their order";
    EXPECT_EQ(engine->m_allExpanderList.size(), 7);
}

TEST_F(ExpanderTest, GroupingSkipsRunsOfOtherBindingsAndHandsOwnershipOverOnce)
{
    rawGrid(4, 8);
    HDBCellModel *plainList = fieldModel(1, 1);
    plainList->m_dbCellData->setDataAttribution(HDBStyle::DataAttribution_List);
    HDBCellModel *grouping = fieldModel(2, 1);
    grouping->m_dbCellData->setDataListToGroup(true);

    QList<HDBCellExpander *> plainRun;
    for (int i = 0; i < 3; ++i) {
        // The values in this run are equal and would merge if the binding asked for groups, so an
        // unchanged list shows that the binding decides.
        plainRun << engine->generateExpanderByCellModel(plainList, false);
        plainRun.last()->m_value = QStringLiteral("same");
    }
    engine->convertExpandListToGroup(plainRun);
    EXPECT_EQ(engine->m_allExpanderList.size(), 3) << "the binding does not ask for groups";
    EXPECT_TRUE(engine->m_groupedExpanders.isEmpty());

    // Handed the same run twice (and once with a repeated entry), each
    // expander is grouped, and so deleted, once.
    QList<HDBCellExpander *> run;
    for (int i = 0; i < 3; ++i) {
        run << engine->generateExpanderByCellModel(grouping, false);
        run.last()->m_value = QStringLiteral("v");
    }
    QList<HDBCellExpander *> repeated = run;
    // The list now holds the third expander twice. A second entry in m_groupedExpanders would mean
    // deleting the same object twice.
    repeated << run[2];
    engine->convertExpandListToGroup(repeated);
    engine->convertExpandListToGroup(run);
    // The first expander of the run survives and the other two merge into it. The second call
    // passes them again and must add nothing.
    EXPECT_EQ(engine->m_groupedExpanders, (QList<HDBCellExpander *>{run[1], run[2]}));
    EXPECT_EQ(expandersOf(grouping), QList<HDBCellExpander *>{run[0]});
}

// A break is recorded as the row that starts the new page. Breaking before a cell marks its own
// first row, and breaking after it marks the row that follows its last one.
TEST_F(ExpanderTest, PagingCellsMarkPageBreakRows)
{
    rawGrid(4, 6);
    HDBCellModel *before = fieldModel(1, 2);
    before->m_dbCellData->setFieldPaging(true);
    before->m_dbCellData->setPagingAfterRow(false);
    HDBCellModel *after = fieldModel(2, 2);
    after->m_dbCellData->setFieldPaging(true);
    after->m_dbCellData->setPagingAfterRow(true);
    // The grid has rows 0 to 5, so no row follows this cell and its break has nothing to mark.
    HDBCellModel *afterLast = fieldModel(3, 5);
    afterLast->m_dbCellData->setFieldPaging(true);
    afterLast->m_dbCellData->setPagingAfterRow(true);
    for (HDBCellModel *m : {before, after, afterLast})
        engine->generateExpanderByCellModel(m, false);
    // A two-row instance of the after-row cell breaks after its last row.
    HDBCellExpander *tall = engine->generateExpanderByOwner(after->m_primalExpander, false);
    // The rows must be set before prepareAllExpanders reads them. The instance ends on row 4, so
    // the break falls on row 5; counting from its first row would give row 4.
    tall->m_firstRow = engine->m_rowByIndex.value(3);
    tall->m_lastRow = engine->m_rowByIndex.value(4);

    engine->prepareAllExpanders();

    QList<int> rows;
    for (HRowAttribute *r : engine->m_pageBreakRows)
        rows << rowIndex(r);
    // Sorting makes the comparison independent of the order in which the container gives its rows.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (QList<int>{2, 3, 5}))
        << "before row 2; after row 2; after rows 3-4; nothing after the last row";
}

// What the levels below read of an expander beside its rows: a band joined
// to it (when given), stretchers, the row id 7.
void keepBeside(HDBCellExpander &e, HDBCellExpander *joined, bool stretchers, bool rowIds)
{
    // Each write goes through work(), which creates the block when it is absent. The conditions
    // matter: an unconditional call would leave a block behind in the cases that expect none.
    if (joined)
        e.work().m_mergedList.append(joined);
    // The object is left empty, since its presence alone is what the release steps look at.
    if (stretchers)
        e.work().m_stretchers = std::make_unique<HExpanderStretchers>();
    if (rowIds)
        e.work().m_dataRowIds.insert(7);
}

// The bands and the work block come and go in either order: the bands stay
// through a work block made after them and through the end of one, and go
// alone while the work stays.
TEST(ExpanderWorkTest, TheBandsOutliveWorkBlocksMadeAndDroppedAroundThem)
{
    HDBCellExpander e(nullptr);
    // bands() creates its block on first use and leaves the work block alone. The two are asked
    // about separately through hasBands() and hasWork().
    e.bands().m_rowOffset = 2;
    EXPECT_TRUE(e.hasBands());
    EXPECT_FALSE(e.hasWork());

    e.rows().m_orderedRows.append({7, QStringLiteral("Berlin")});
    EXPECT_TRUE(e.hasWork());
    EXPECT_EQ(e.bandsRead().m_rowOffset, 2);

    // The rows were the sole content of the work block, so clearing them removes the block as
    // well, while the band offset of 2 stays.
    e.clearData();
    EXPECT_FALSE(e.hasWork());
    EXPECT_EQ(e.bandsRead().m_rowOffset, 2);

    keepBeside(e, nullptr, true, false);
    EXPECT_EQ(e.bandsRead().m_rowOffset, 2);
    e.releaseBands();
    EXPECT_FALSE(e.hasBands());
    // Reading without a block gives default values, so callers of bandsRead() need not ask
    // hasBands() first.
    EXPECT_EQ(e.bandsRead().m_rowOffset, 0);
    EXPECT_NE(e.workRead().m_stretchers, nullptr);

    e.bands().m_rowOffset = 5;
    EXPECT_EQ(e.bandsRead().m_rowOffset, 5);
    // releaseWork() ends both blocks, in contrast to clearData() and releaseBands(), which each
    // leave the other's data standing.
    e.releaseWork();
    EXPECT_FALSE(e.hasWork());
    EXPECT_FALSE(e.hasBands());

    // Deleted with the bands alone, and with both: the leak check of the
    // sanitizer build sees either block left behind.
    HDBCellExpander alone(nullptr);
    alone.bands().m_tagRowSpan = 1;
    HDBCellExpander both(nullptr);
    // The call is made for its side effect: asking for the rows creates the work block, so this
    // expander is destroyed while holding both.
    both.rows();
    both.bands().m_tagRowSpan = 1;
}

// What the expansion keeps beside an expander goes in two steps: the rows
// and the joined bands once the expander's level is expanded (the row ids
// and stretchers stay for the levels below), the rest once the sheet is.
TEST(ExpanderWorkTest, ALevelLetsGoOfItsRowsAndBandsAndKeepsWhatTheLevelsBelowRead)
{
    // The last column is true exactly where row ids or stretchers were made, since those are what
    // releaseLevelData() leaves in the work block.
    const struct {
        const char *name;
        bool rows, band, stretchers, rowIds, levelBand;
        bool keptAfterLevel;
    } cases[] = {
        { "nothing made", false, false, false, false, false, false },
        { "rows and a band only", true, true, false, false, false, false },
        { "row ids", true, false, false, true, false, true },
        { "stretchers", false, true, true, false, false, true },
        // The level's bands and offsets are read while the expander is in a
        // level list: they stay as they were until the sheet is expanded.
        { "bands of the level", true, false, false, false, true, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The other expander is declared first so that it is destroyed last and outlives the one
        // whose merged list points to it.
        HDBCellExpander other(nullptr);
        HDBCellExpander e(nullptr);
        if (c.rows)
            e.rows().m_orderedRows.append({7, QStringLiteral("Berlin")});
        keepBeside(e, c.band ? &other : nullptr, c.stretchers, c.rowIds);
        if (c.levelBand) {
            e.bands().m_tagRowSpan = 3;
            e.bands().m_rowOffset = 1;
        }
        EXPECT_EQ(e.hasWork(), c.rows || c.band || c.stretchers || c.rowIds);

        e.releaseLevelData();
        // The read accessors come before the hasWork() check on purpose: in the cases where the
        // block is gone, reading must return empty data without creating it again.
        EXPECT_TRUE(e.rowsRead().m_orderedRows.isEmpty());
        EXPECT_TRUE(e.workRead().m_mergedList.isEmpty());
        EXPECT_EQ(e.hasWork(), c.keptAfterLevel);
        EXPECT_EQ(e.workRead().m_dataRowIds.contains(7), c.rowIds);
        EXPECT_EQ(e.workRead().m_stretchers != nullptr, c.stretchers);
        // The level's own band values survive releaseLevelData(), even in the case where the work
        // block itself is dropped. They go back to 0 with releaseWork() below.
        EXPECT_EQ(e.bandsRead().m_tagRowSpan, c.levelBand ? 3 : 0);
        EXPECT_EQ(e.bandsRead().m_rowOffset, c.levelBand ? 1 : 0);

        e.releaseWork();
        EXPECT_FALSE(e.hasWork());
        EXPECT_FALSE(e.hasBands());
        EXPECT_EQ(e.bandsRead().m_tagRowSpan, 0);
        EXPECT_TRUE(e.workRead().m_dataRowIds.isEmpty());
    }
}

// Within a level every expander's rows are loaded, read for its value list
// and let go again (all but a text index, then all): the work block goes
// with them when nothing else stands in it, and stays with what the level
// or the levels below still read.
TEST(ExpanderWorkTest, RowsLetGoWithinTheLevelTakeAnEmptyWorkBlockWithThem)
{
    // The two results differ for "a text index": keepOnlyTextIndex() leaves the index, so the
    // block stays, and clearData() then removes the index and the empty block with it. In the
    // other cases both steps agree.
    const struct {
        const char *name;
        bool textIndex, band, stretchers, rowIds;
        bool keptPastTheValueList, keptPastTheClear;
    } cases[] = {
        { "rows only", false, false, false, false, false, false },
        { "a text index", true, false, false, false, true, false },
        { "a joined band", false, true, false, false, true, true },
        { "stretchers", false, false, true, false, true, true },
        { "row ids", true, false, false, true, true, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HDBCellExpander other(nullptr);
        HDBCellExpander e(nullptr);
        // Rows, texts and, where asked for, the index are filled together, so the first step can
        // show that it drops two of them and spares the third.
        e.rows().m_orderedRows.append({7, QStringLiteral("Berlin")});
        e.rows().m_rowTexts.insert(7, QStringLiteral("Berlin"));
        if (c.textIndex)
            e.rows().m_textIndex.insert(QStringLiteral("Berlin"), 7);
        keepBeside(e, c.band ? &other : nullptr, c.stretchers, c.rowIds);

        e.keepOnlyTextIndex();
        EXPECT_TRUE(e.rowsRead().m_orderedRows.isEmpty());
        EXPECT_TRUE(e.rowsRead().m_rowTexts.isEmpty());
        EXPECT_EQ(e.rowsRead().m_textIndex.values(QStringLiteral("Berlin")),
                  c.textIndex ? QList<int>{7} : QList<int>{});
        EXPECT_EQ(e.hasWork(), c.keptPastTheValueList);

        // The second step removes the index too. A joined band, stretchers or row ids are not row
        // data, so they remain and keep the block alive.
        e.clearData();
        EXPECT_TRUE(e.rowsRead().m_textIndex.isEmpty());
        EXPECT_EQ(e.hasWork(), c.keptPastTheClear);
        EXPECT_EQ(e.workRead().m_mergedList.size(), c.band ? 1 : 0);
        EXPECT_EQ(e.workRead().m_stretchers != nullptr, c.stretchers);
        EXPECT_EQ(e.workRead().m_dataRowIds.contains(7), c.rowIds);
    }
}

} // namespace
