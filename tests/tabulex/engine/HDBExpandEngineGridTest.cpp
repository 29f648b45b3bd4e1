/*
 * Tests the grid side of an expand engine: its row and column lists and their numbering, the
 * tagging of lines with the expanders that cover them, the merging of overlapping bands, and the
 * sizing of rows and columns to fit text. The shared fixture builds a numbered grid and registers
 * hand-made models and expanders with the engine, so a test can set up one stage directly and call
 * only the steps it needs. Band tests run in a fixed order: tagging writes the bands and tags, the
 * overlap search reads them and shortens the first-level list, and offsets are measured last. The
 * line containers behind those steps are also tested alone, without an engine. A slow, restarting
 * copy of the overlap search supplies the expected results for random layouts, down to the order
 * of joins.
 */
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <QRectF>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/tabulex/engine/EngineFixture.h"

namespace {

// Decides whether model() gives the binding a field name. Expanders of NonField models still get
// bands, but they are not tagged and so take no part in merging.
enum Kind { Field, NonField };
// Passed on as the binding's multi-column flag. A multi-column binding gets a row band and a
// column band, whatever its orientation.
enum Layout { Single = 0, MultiColumn = 1 };

// An engine on the first design sheet of a report object with a numbered
// output grid of `rows` rows and `cols` columns (row i is 10 + i pixels
// high, column i 20 + i wide, all visible), and helpers that make models and
// expanders the way the generation steps do (the creator counts them, the
// engine owns them). Bindings and grid cell records belong to the fixture.
// Every test ends with the live-object counter back where it started.
class GridTest : public EngineFixture
{
protected:
    GridTest() : EngineFixture(1) { }
    void SetUp() override
    {
        // A fatal failure inside the base SetUp only returns from that function. The macro ends
        // this one too, before it uses anything the base failed to create.
        ASSERT_NO_FATAL_FAILURE(EngineFixture::SetUp());
        // Read before the first engine is made, so that whatever the engine itself counts must
        // also be gone by TearDown.
        baseline = mallocCount();
        newEngine();
    }
    void TearDown() override
    {
        // The engine goes first because its models hold plain pointers into bindings and cells,
        // which are destroyed later, together with the fixture object.
        deleteEngine();
        EXPECT_EQ(mallocCount(), baseline) << "an engine object outlived its engine";
        EngineFixture::TearDown();
    }

    // Starts over with a fresh engine and grid. Pointers taken from rows, cols or earlier
    // expanders must not be used after this call. SetUp has already made a 12 by 12 grid, so tests
    // call this for another size or for a clean state in each pass of a loop.
    void newEngine(int rowCount = 12, int colCount = 12)
    {
        EngineFixture::newEngine();
        rows.clear();
        cols.clear();
        for (int i = 0; i < rowCount; ++i) {
            HRowAttribute r;
            // Heights differ from row to row, and widths from column to column, so a sizing test
            // can tell that a neighbouring line kept its own value.
            r.m_height = 10 + i;
            r.m_isVisible = true;
            rows.push_back(engine->appendRow(r));
        }
        for (int i = 0; i < colCount; ++i) {
            HColumnAttribute c;
            c.m_width = 20 + i;
            c.m_isVisible = true;
            cols.push_back(engine->appendColumn(c));
        }
        // Numbers the lines. Until this has run, a line has no index and rowIndex() or colIndex()
        // gives -1 for it.
        engine->updateColumnRowsIndexList();
        nextCell = 0;
    }

    // Makes a model with its binding and registers it under its own anchor cell. It creates no
    // expander, and one model may serve several of them.
    HDBCellModel *model(Kind kind, HDBStyle::HExpandOri ori, Layout layout = Single,
                        bool sameRowArea = false)
    {
        auto *m = new HDBCellModel(sheet, engine);
        // The plain new above is counted by hand, so that the counter is back at the baseline once
        // the engine has deleted the model.
        addMallocCount();
        // Each model of an engine needs its own key in m_cellModelMap. The counter is raised
        // before use, so the keys run (1,1), (1,2) and so on, starting again with each new engine.
        m->m_anchorCell = m->m_endCell = HCell(1, ++nextCell);
        engine->m_cellModelMap->insert(m->m_anchorCell, m);
        bindings.push_back(std::make_unique<HDBCellData>());
        // The raw pointer stays good when the vector grows, since growth moves the unique_ptr and
        // not the binding it owns.
        HDBCellData *b = bindings.back().get();
        b->setDataSourceName(QStringLiteral("ds"));
        if (kind == Field)
            b->setFieldName(QStringLiteral("f"));
        b->setExpandOri(ori);
        b->setMutliColumn(layout == MultiColumn);
        m->m_dbCellData = b;
        m->m_sameRowArea = sameRowArea;
        return m;
    }
    // An expander over rows [r0, r1] and columns [c0, c1] (grid positions).
    HDBCellExpander *expander(HDBCellModel *m, int r0, int r1, int c0, int c1)
    {
        auto *e = new HDBCellExpander(m);
        addMallocCount();
        // Both ends are inclusive, and at() throws for a position outside the grid. An end before
        // its start is accepted here; the random layouts use that to get empty bands.
        e->m_firstRow = rows.at(r0);
        e->m_lastRow = rows.at(r1);
        e->m_firstColumn = cols.at(c0);
        e->m_lastColumn = cols.at(c1);
        // This list holds the expanders of all levels. First-level expanders must also be put into
        // m_expanderList by the test, and sub-expanders into their parent's m_subExpanders.
        engine->m_allExpanderList.append(e);
        return e;
    }
    HDBCellExpander *vertical(int r0, int r1, int c = 1)
    {
        return expander(model(Field, HDBStyle::ExpandOri_Vertical), r0, r1, c, c);
    }
    // Takes the columns first and then the row, the mirror image of vertical().
    HDBCellExpander *horizontal(int c0, int c1, int r = 1)
    {
        return expander(model(Field, HDBStyle::ExpandOri_Horizontal), r, r, c0, c1);
    }
    HCellData *cellRecord(HDBCellExpander *e)
    {
        cells.push_back(std::make_unique<HCellData>(report.get()));
        // The record hangs on the model, so expanders that share a model share the record as well.
        e->m_model->m_cellData = cells.back().get();
        return cells.back().get();
    }

    int rowIndex(HRowAttribute *r) const { return engine->m_rowIndexes.value(r, -1); }
    int colIndex(HColumnAttribute *c) const { return engine->m_columnIndexes.value(c, -1); }
    // A band as "[begin,end)" in output indexes.
    QString rowBand(const HDBCellExpander *e) const
    {
        // The span is added to the index of the first line: start 3 with span 4 reads "[3,7)". An
        // expander without a row band has a null begin row and shows a start of -1.
        const int b = rowIndex(e->bandsRead().m_tagBeginRow);
        return QStringLiteral("[%1,%2)").arg(b).arg(b + e->bandsRead().m_tagRowSpan);
    }
    QString colBand(const HDBCellExpander *e) const
    {
        const int b = colIndex(e->bandsRead().m_tagBeginColumn);
        return QStringLiteral("[%1,%2)").arg(b).arg(b + e->bandsRead().m_tagColSpan);
    }
    // Tags of rows (columns) [from, to] as "index:count" where any.
    QString rowTagText(int from, int to) const
    {
        // Lines without tags are left out, so one comparison also proves that the rows not named
        // carry none.
        QStringList out;
        for (int i = from; i <= to; ++i) {
            const int n = engine->m_rowTags.expanders(rows.at(i)).size();
            if (n)
                out << QStringLiteral("%1:%2").arg(i).arg(n);
        }
        return out.join(' ');
    }

    // Runs the steps for one level in the order they depend on each other. Old tags have to go
    // before new ones are made, the overlap search finds its candidates through the tags, and the
    // offsets are measured from the start of the merged bands, so they come last.
    void levelSteps()
    {
        engine->clearExpanderTag();
        engine->generateExpandersTag();
        engine->checkExpanderListOverlap();
        engine->setExpandersOffset();
    }

    qint64 baseline = 0;
    // Lines in the order newEngine() made them. Inserting a line into the engine does not change
    // these vectors, so rows[2] still means the same row even when its index has become 3.
    std::vector<HRowAttribute *> rows;
    std::vector<HColumnAttribute *> cols;
    std::vector<std::unique_ptr<HDBCellData>> bindings;
    std::vector<std::unique_ptr<HCellData>> cells;
    int nextCell = 0;
};

// ---- Lists, moves, offsets, renumbering ----

TEST_F(GridTest, MovesStepThroughTheListAndClampAtBothEnds)
{
    newEngine(5, 3);
    // Positions in a grid of five rows, 0 to 4. From 3, five steps forward would reach 8 and stop
    // at 4; ten steps back would reach -7 and stop at 0.
    const struct {
        const char *name;
        int from, count, to;
    } cases[] = {
        {"zero steps",                  2, 0, 2},
        {"forward inside",              1, 2, 3},
        {"past the end stops at last",  3, 5, 4},
        {"backward inside",             4, -3, 1},
        {"before the first stays",      0, -1, 0},
        {"far backward stops at first", 3, -10, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The two moves differ in what they return: moveRow1 gives something to dereference, an
        // iterator into the list, and moveRow gives the row itself. Both must clamp alike.
        EXPECT_EQ(*engine->moveRow1(rows[c.from], c.count), rows[c.to]);
        EXPECT_EQ(engine->moveRow(rows[c.from], c.count), rows[c.to]);
    }
    EXPECT_EQ(engine->moveColumn(cols[1], 5), cols[2]);
    EXPECT_EQ(engine->moveColumn(cols[1], -5), cols[0]);
}

TEST_F(GridTest, OffsetsCountSignedListSteps)
{
    newEngine(6, 4);
    EXPECT_EQ(engine->getRowOffset(rows[2], rows[2]), 0);
    EXPECT_EQ(engine->getRowOffset(rows[1], rows[4]), 3);
    // From row 4 back to row 1 is three steps against the list order, hence -3.
    EXPECT_EQ(engine->getRowOffset(rows[4], rows[1]), -3) << "b before a is negative";
    EXPECT_EQ(engine->getColOffset(cols[3], cols[0]), -3);

    // With a single line the first is also the last, so neither direction has anywhere to go.
    newEngine(1, 1);
    EXPECT_EQ(engine->getRowOffset(rows[0], rows[0]), 0);
    EXPECT_EQ(engine->getColOffset(cols[0], cols[0]), 0);
}

TEST_F(GridTest, InsertKeepsAttributesAndPositionsAndRenumberingFollowsTheList)
{
    newEngine(4, 2);
    // Sets values that differ from a default row, so that a field lost in the copy shows up in the
    // comparison.
    HRowAttribute shape;
    shape.m_height = 77;
    shape.m_isPageLine = true;
    shape.m_bkColor = 0xff112233;
    shape.m_repeatedRowType = HStyle::RepeatedRowType_RowRegion;
    // The new row goes in front of rows[2], giving the order rows[0], rows[1], added, rows[2],
    // rows[3].
    HRowAttribute *added = engine->insertRow(engine->m_rowPositions.value(rows[2]), shape);
    // Inserting at the front shifts the other columns: after renumbering, cols[1] has index 2.
    HColumnAttribute *addedCol
        = engine->insertColumn(engine->m_columns.begin(), HColumnAttribute());

    EXPECT_EQ(*added, shape) << "the copy carries every field";
    EXPECT_NE(added, &shape);
    EXPECT_EQ(engine->outputRowCount(), 5);
    EXPECT_EQ(engine->outputColumnCount(), 3);
    // Neighbours around the new row, reached through the position table.
    EXPECT_EQ(engine->moveRow(rows[1], 1), added);
    EXPECT_EQ(engine->moveRow(added, 1), rows[2]);
    EXPECT_EQ(engine->moveRow(rows[3], -2), added);
    EXPECT_EQ(*engine->columnIndex(0), addedCol);
    EXPECT_EQ(engine->rowIndex(9), engine->m_rows.end()) << "past the list gives its end";

    // The new row has no index until the next renumbering; offsets to it use
    // the design sheet's last row, which lies ahead, so the walk finds it.
    EXPECT_EQ(rowIndex(added), -1);
    EXPECT_EQ(engine->getRowOffset(rows[0], added), 2);

    // Renumbering has to refresh both directions, from row to index and from index to row, and the
    // loop below checks them against the same order.
    engine->updateColumnRowsIndexList();
    const std::vector<HRowAttribute *> order{rows[0], rows[1], added, rows[2], rows[3]};
    for (int i = 0; i < int(order.size()); ++i) {
        EXPECT_EQ(rowIndex(order[i]), i);
        EXPECT_EQ(engine->m_rowByIndex.value(i), order[i]);
    }
    EXPECT_EQ(colIndex(addedCol), 0);
    EXPECT_EQ(colIndex(cols[1]), 2);
}

// ---- Areas and tags ----

TEST_F(GridTest, AreaSpansTheSubExpandersUnlessTheModelKeepsItsRows)
{
    for (const bool sameRowArea : {false, true}) {
        SCOPED_TRACE(sameRowArea ? "same row area" : "whole tree");
        newEngine();
        HDBCellExpander *e
            = expander(model(Field, HDBStyle::ExpandOri_Vertical, Single, sameRowArea), 3, 3, 2, 2);
        // The areas are chosen so that each bound of the tree comes from a different depth: the
        // first row 3 from e, the first column 1 from sub, and the last row 8 and last column 5
        // from subSub.
        HDBCellExpander *sub = vertical(4, 6, 1);
        HDBCellExpander *subSub = vertical(5, 8, 5);
        e->m_subExpanders << sub;
        sub->m_subExpanders << subSub;

        HColumnAttribute *c0 = nullptr, *c1 = nullptr;
        HRowAttribute *r0 = nullptr, *r1 = nullptr;
        // The results come back through the references in the order first column, first row, last
        // column, last row.
        engine->getDBCellExpanderArea(e, true, c0, r0, c1, r1);
        if (sameRowArea) {
            EXPECT_EQ(r0, rows[3]);
            EXPECT_EQ(r1, rows[3]);
            EXPECT_EQ(c0, cols[2]);
            EXPECT_EQ(c1, cols[2]);
        } else {
            EXPECT_EQ(r0, rows[3]);
            EXPECT_EQ(r1, rows[8]);
            EXPECT_EQ(c0, cols[1]);
            EXPECT_EQ(c1, cols[5]);
        }
    }
}

TEST_F(GridTest, TagsCoverTheAreaOfFieldExpandersAlongTheirOrientation)
{
    // Its own rows are 3 to 5; the sub-expander on row 6 below stretches the band to [3,7).
    HDBCellExpander *down = vertical(3, 5, 1);
    HDBCellExpander *right = horizontal(2, 4, 7);
    HDBCellExpander *multi
        = expander(model(Field, HDBStyle::ExpandOri_Vertical, MultiColumn), 8, 9, 6, 8);
    HDBCellExpander *plain = expander(model(NonField, HDBStyle::ExpandOri_Vertical), 1, 2, 1, 1);
    // A sub-expander stretches its first-level expander's band.
    HDBCellExpander *sub = vertical(6, 6, 1);
    down->m_subExpanders << sub;
    // Only first-level expanders are listed. The sub-expander is reached through its parent.
    engine->m_expanderList = {down, right, multi, plain};
    engine->generateExpandersTag();

    EXPECT_EQ(rowBand(down), "[3,7)");
    EXPECT_EQ(colBand(right), "[2,5)");
    EXPECT_EQ(rowBand(multi), "[8,10)");
    EXPECT_EQ(colBand(multi), "[6,9)") << "a multi-column binding gets both bands";
    EXPECT_EQ(rowBand(plain), "[1,3)");
    EXPECT_EQ(right->bandsRead().m_tagBeginRow, nullptr)
        << "a single horizontal binding has no row band";

    // The unbound expander is banded but not tagged; the sub-expander is
    // not first-level and tags nothing itself.
    EXPECT_EQ(rowTagText(0, 11), "3:1 4:1 5:1 6:1 8:1 9:1");
    EXPECT_TRUE(engine->m_rowTags.expanders(rows[6]).contains(down));
    // The three lines are columns 2 to 4 of the horizontal expander. The multi-column one has a
    // column band [6,9) but, being vertical, tags rows only.
    EXPECT_EQ(engine->m_columnTags.lineCount(), 3);
    for (int c = 2; c <= 4; ++c)
        EXPECT_TRUE(engine->m_columnTags.expanders(cols[c]).contains(right));

    engine->clearExpanderTag();
    EXPECT_TRUE(engine->m_rowTags.isEmpty());
    EXPECT_TRUE(engine->m_columnTags.isEmpty());
}

// The tags of a level: each line's expanders once, whatever the order and
// repetition they were tagged in; nothing before the level is finished or
// after it is cleared.
TEST(LineTagsTest, EachLineListsItsExpandersOnce)
{
    HRowAttribute rows[4];
    // The tags only store and compare pointers here, so expanders without a model will do, and the
    // rows serve merely as keys.
    HDBCellExpander a(nullptr), b(nullptr), c(nullptr);
    HLineTags<HRowAttribute> tags;
    // A cross cell reaches a level list through both parents: its lines are
    // tagged twice, between the tags of others.
    const std::pair<int, HDBCellExpander *> added[] = {
        { 2, &a },
        { 0, &b },
        { 2, &c },
        { 2, &a },
        { 0, &b },
        { 3, &c },
        { 2, &b },
    };
    for (const auto &t : added)
        tags.add(&rows[t.first], t.second);
    EXPECT_EQ(tags.expanders(&rows[2]).size(), 0) << "not finished";

    tags.finish();
    // Row 2 was tagged with a, c, a and b and must list three expanders. Row 1 was never tagged
    // and gives an empty range.
    const struct {
        int row;
        QList<HDBCellExpander *> expanders;
    } cases[] = {
        { 0, { &b } },
        { 1, {} },
        { 2, { &a, &b, &c } },
        { 3, { &c } },
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.row);
        const auto range = tags.expanders(&rows[k.row]);
        QList<HDBCellExpander *> found(range.begin(), range.end());
        // The order within a line is not part of what is tested. Both sides are sorted by address
        // just to make them comparable.
        std::sort(found.begin(), found.end());
        QList<HDBCellExpander *> expected = k.expanders;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
        EXPECT_EQ(range.size(), expected.size());
    }
    // Counts lines that have tags, here 0, 2 and 3, and not the seven calls to add().
    EXPECT_EQ(tags.lineCount(), 3);
    EXPECT_TRUE(tags.expanders(&rows[3]).contains(&c));
    EXPECT_FALSE(tags.expanders(&rows[3]).contains(&a));

    tags.clear();
    EXPECT_TRUE(tags.isEmpty());
    EXPECT_EQ(tags.lineCount(), 0);
    EXPECT_TRUE(tags.expanders(&rows[2]).isEmpty());
}

// Lines by index: what the renumbering set, null around it.
TEST(LinesByIndexTest, IndexesTheRenumberingDidNotGiveHaveNoLine)
{
    HRowAttribute rows[3];
    HLinesByIndex<HRowAttribute> byIndex;
    EXPECT_EQ(byIndex.value(0), nullptr);
    // Setting index 2 first makes the container grow past indexes that have no line yet, and index
    // 1 stays such a gap.
    byIndex[2] = &rows[2];
    byIndex[0] = &rows[0];
    // The size is the highest index set plus one, although only two lines were put in.
    EXPECT_EQ(byIndex.size(), 3);
    const struct {
        int index;
        HRowAttribute *line;
    } cases[]
        = { { -1, nullptr }, { 0, &rows[0] }, { 1, nullptr }, { 2, &rows[2] }, { 3, nullptr } };
    for (const auto &c : cases)
        EXPECT_EQ(byIndex.value(c.index), c.line) << c.index;
}

// Line table: the same answers as a hash of the same lines, through its
// growth (lines side by side in memory, as the grid allocates them), values
// set again, lines never put in and the null line; a copy stands alone.
TEST(LineTableTest, AnswersLikeAHashThroughGrowth)
{
    // Sized once and never changed afterwards, because the addresses of its elements are the keys.
    std::vector<HRowAttribute> rows(5000);
    HLineTable<HRowAttribute, int> table;
    QHash<HRowAttribute *, int> model;
    EXPECT_FALSE(table.contains(&rows[0]));
    EXPECT_EQ(table.value(nullptr, -7), -7);
    // A fixed seed repeats the same draws on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        // 20000 draws over 4000 lines hit a line five times on average, so most writes replace a
        // value and must not add an entry.
        HRowAttribute *line = &rows[random() % 4000]; // the last 1000 stay out
        const int v = int(random() % 100000);
        // Takes turns between the two ways of writing, which must agree on new and on existing
        // keys.
        if (i % 2)
            table[line] = v;
        else
            table.insert(line, v);
        model.insert(line, v);
    }
    EXPECT_EQ(table.size(), model.size());
    // Goes over all 5000 lines, so the 1000 that were never put in are checked for absence in the
    // fully grown table.
    for (HRowAttribute &row : rows) {
        const auto it = table.constFind(&row);
        ASSERT_EQ(it != table.constEnd(), model.contains(&row));
        ASSERT_EQ(table.value(&row, -1), model.value(&row, -1));
        if (it != table.constEnd())
            ASSERT_EQ(it.value(), model.value(&row));
    }
    EXPECT_FALSE(table.contains(nullptr));

    // Both changes would show through if the copy shared storage: the first adds a key the table
    // never had, the second writes a value below the drawn range of 0 to 99999.
    HLineTable<HRowAttribute, int> copy = table;
    copy[&rows[4999]] = 1;
    copy[&rows[0]] = -3;
    EXPECT_FALSE(table.contains(&rows[4999]));
    EXPECT_EQ(table.value(&rows[0], -1), model.value(&rows[0], -1));
    // One more entry and not two, because rows[0] was already among the drawn lines. That depends
    // on the seed and the number of draws, so check it when changing either.
    EXPECT_EQ(copy.size(), table.size() + 1);

    table.clear();
    EXPECT_TRUE(table.isEmpty());
    EXPECT_FALSE(table.contains(&rows[0]));
    // A cleared table must take new entries again, also after space has been reserved.
    table.reserve(100);
    table[&rows[1]] = 5;
    EXPECT_EQ(table.value(&rows[1]), 5);
}

// ---- Merging overlapping bands ----

TEST_F(GridTest, MergeCountJoinsSharingBands)
{
    // e's band [b, b+d) and q's [c, c+s) as output row indexes.
    const struct {
        const char *name;
        // Begin and span of e, then begin and span of q. For "q reaches past the end", e covers
        // [3,5) and q [4,8): they share row 4, the larger end is 8, and e becomes [3,8) with span
        // 5.
        int b, d, c, s;
        // The two are independent: changed is the return value and tells whether e's band grew,
        // joined tells whether q was taken in. A q inside e joins without any change.
        bool changed, joined;
        const char *band; // e's band afterwards
    } cases[] = {
        {"q inside e",                 2, 6, 3, 2, false, true,  "[2,8)"},
        {"q reaches past the end",     3, 2, 4, 4, true,  true,  "[3,8)"},
        {"q starts earlier",           4, 3, 2, 3, true,  true,  "[2,7)"},
        {"q covers e",                 4, 1, 2, 5, true,  true,  "[2,7)"},
        {"adjacent bands share none",  3, 2, 5, 2, false, false, "[3,5)"},
        {"disjoint",                   6, 2, 1, 2, false, false, "[6,8)"},
        {"same start, q empty",        5, 2, 5, 0, false, true,  "[5,7)"},
        {"empty q inside e",           3, 4, 4, 0, false, false, "[3,7)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        newEngine();
        // Where the expanders were made does not matter, since their bands are overwritten by hand
        // below. Tagging is left out for the same reason.
        HDBCellExpander *e = vertical(1, 1);
        HDBCellExpander *q = vertical(1, 1);
        e->bands().m_tagBeginRow = rows[c.b];
        e->bands().m_tagRowSpan = c.d;
        q->bands().m_tagBeginRow = rows[c.c];
        q->bands().m_tagRowSpan = c.s;
        EXPECT_EQ(engine->mergeExpanderCountV(e, q), c.changed);
        EXPECT_EQ(rowBand(e), c.band);
        if (c.joined) {
            EXPECT_EQ(e->workRead().m_mergedList, QList<HDBCellExpander *>{q});
            EXPECT_EQ(q->bandsRead().m_mergedInto, e);
            EXPECT_EQ(rowBand(q), c.band) << "the joined expander takes e's band";
            EXPECT_FALSE(engine->mergeExpanderCountV(e, q)) << "joined once only";
            EXPECT_EQ(e->workRead().m_mergedList.size(), 1);
        } else {
            EXPECT_TRUE(e->workRead().m_mergedList.isEmpty());
            EXPECT_EQ(q->bandsRead().m_mergedInto, nullptr);
        }
    }
}

TEST_F(GridTest, OverlappingBandsMergeIntoTheFirstAndLeaveTheList)
{
    // The bands [3,5) and [4,8) share row 4 and merge to [3,8), while [9,11) touches neither.
    HDBCellExpander *first = vertical(3, 4);
    HDBCellExpander *second = vertical(4, 7);
    HDBCellExpander *apart = vertical(9, 10);
    engine->m_expanderList = {first, second, apart};
    levelSteps();

    EXPECT_EQ(rowBand(first), "[3,8)");
    EXPECT_EQ(rowBand(second), "[3,8)");
    EXPECT_EQ(first->workRead().m_mergedList, QList<HDBCellExpander *>{second});
    EXPECT_EQ(second->bandsRead().m_mergedInto, first);
    EXPECT_EQ(rowBand(apart), "[9,11)");
    // Joined expanders leave the first-level list and stay reachable through m_mergedList of the
    // one that took them in.
    EXPECT_EQ(engine->m_expanderList, (QList<HDBCellExpander *>{first, apart}));
    // Offsets from the band start to each expander's own first row.
    EXPECT_EQ(first->bandsRead().m_rowOffset, 0);
    // Its own first row is 4 and the merged band starts at 3.
    EXPECT_EQ(second->bandsRead().m_rowOffset, 1);
    EXPECT_EQ(apart->bandsRead().m_rowOffset, 0);
}

TEST_F(GridTest, ContainedBandsMergeWithoutGrowthAndTheSearchGoesOn)
{
    HDBCellExpander *outer = vertical(2, 7);
    HDBCellExpander *inner = vertical(3, 4);
    HDBCellExpander *later = vertical(6, 6);
    engine->m_expanderList = {outer, inner, later};
    // Only the tagging is run, so that the result of a single search can be looked at before the
    // list is filtered.
    engine->generateExpandersTag();

    // The result reports growth, not joins: two expanders are joined below and it is still false.
    // A search that stopped at the first join would miss the later one.
    EXPECT_FALSE(engine->checkExpanderOverlap(outer)) << "the band did not grow";
    EXPECT_EQ(rowBand(outer), "[2,8)");
    QList<HDBCellExpander *> joined = outer->workRead().m_mergedList;
    std::sort(joined.begin(), joined.end());
    QList<HDBCellExpander *> expected{inner, later};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(inner->bandsRead().m_mergedInto, outer);
    EXPECT_EQ(later->bandsRead().m_mergedInto, outer);
}

TEST_F(GridTest, ChainedBandsJoinAtBothEndsAndAcrossOrientations)
{
    // Rows: the first expander meets the chain in its middle, so its band
    // grows towards the end and then towards the start.
    HDBCellExpander *middle = vertical(5, 6);
    HDBCellExpander *below = vertical(6, 8);
    HDBCellExpander *further = vertical(8, 10);
    HDBCellExpander *above = vertical(3, 5);
    HDBCellExpander *top = vertical(1, 3);
    // Columns: a horizontal pair, which row tags never see.
    HDBCellExpander *left = horizontal(1, 3, 6);
    HDBCellExpander *right = horizontal(3, 4, 9);
    // An unbound expander in the middle of the chain stays out of it.
    HDBCellExpander *plain = expander(model(NonField, HDBStyle::ExpandOri_Vertical), 6, 7, 2, 2);
    engine->m_expanderList = {middle, below, further, above, top, left, right, plain};
    levelSteps();

    EXPECT_EQ(rowBand(middle), "[1,11)");
    EXPECT_EQ(middle->workRead().m_mergedList.size(), 4);
    for (HDBCellExpander *e : {below, further, above, top})
        EXPECT_EQ(e->bandsRead().m_mergedInto, middle);
    EXPECT_EQ(colBand(left), "[1,5)");
    EXPECT_EQ(left->workRead().m_mergedList, QList<HDBCellExpander *>{right});
    EXPECT_EQ(plain->bandsRead().m_mergedInto, nullptr);
    EXPECT_EQ(engine->m_expanderList, (QList<HDBCellExpander *>{middle, left, plain}));
    // Each offset is the expander's own first line less the band's first line: 1 - 1, 5 - 1 and 8
    // - 1 for the rows, and 3 - 1 for the columns.
    EXPECT_EQ(top->bandsRead().m_rowOffset, 0);
    EXPECT_EQ(middle->bandsRead().m_rowOffset, 4);
    EXPECT_EQ(further->bandsRead().m_rowOffset, 7);
    EXPECT_EQ(right->bandsRead().m_colOffset, 2);
}

TEST_F(GridTest, MultiColumnBindingsGetOffsetsOnBothAxes)
{
    HDBCellExpander *e
        = expander(model(Field, HDBStyle::ExpandOri_Vertical, MultiColumn), 4, 5, 3, 4);
    // Lies one row below e and one column to its left, so it moves the start of the column band
    // but not that of the row band.
    HDBCellExpander *sub = vertical(6, 6, 2);
    e->m_subExpanders << sub;
    engine->m_expanderList = {e};
    levelSteps();
    // The band starts at the sub-expander's column; e sits one column in.
    EXPECT_EQ(colBand(e), "[2,5)");
    EXPECT_EQ(e->bandsRead().m_colOffset, 1);
    EXPECT_EQ(e->bandsRead().m_rowOffset, 0);
}

// The overlap search as first written: each search starts again at the band
// start and stops at the first join that grows the band; the caller repeats
// it until the band stops growing. Kept here as the yardstick for the
// engine's search, which must join the same expanders in the same order.
namespace reference {

template <typename Attr>
int indexOf(const HLineTable<Attr, int> &indexes, Attr *a, int fallback)
{
    // The fallback stands in for a line that has no number yet, and for a null line.
    return indexes.value(a, fallback);
}

// Joins q to e when their bands share a line, and returns true only if e's band grew. The caller
// takes true as the sign to search again, so a join without growth must return false.
bool mergeCount(HDBExpandEngine *g, HDBCellExpander *e, HDBCellExpander *q, bool vertical)
{
    // The tags still name q after it has joined, so a repeated search meets it again. This check
    // makes the join happen once and lets the repeats come to an end.
    if (e->workRead().m_mergedList.contains(q))
        return false;
    const int fallback = vertical ? g->m_designSheet->rowCount() - 1
                                  : g->m_designSheet->columnCount() - 1;
    auto index = [&](HDBCellExpander *x) {
        return vertical ? indexOf(g->m_rowIndexes, x->bandsRead().m_tagBeginRow, fallback)
                        : indexOf(g->m_columnIndexes, x->bandsRead().m_tagBeginColumn, fallback);
    };
    // Returns a reference because the spans are also written through it further down.
    auto span = [&](HDBCellExpander *x) -> int & {
        return vertical ? x->bands().m_tagRowSpan : x->bands().m_tagColSpan;
    };
    // All four numbers are copied before anything is written, since the code below changes the
    // bands they came from.
    const int b = index(e), c = index(q), d = span(e), s = span(q);
    // Bands that begin on the same row always share; otherwise they must
    // have a row in common (an empty band has none).
    const bool share = b == c || std::max(b, c) < std::min(b + d, c + s);
    if (!share)
        return false;
    bool changed = false;
    int start = b;
    if (c < b) {
        if (vertical)
            e->bands().m_tagBeginRow = q->bandsRead().m_tagBeginRow;
        else
            e->bands().m_tagBeginColumn = q->bandsRead().m_tagBeginColumn;
        start = c;
        changed = true;
    }
    // The last shared line less the first, plus one. With e as [4,7) and q as [2,5), the start is
    // 2, the last line is max(7, 5) - 1 = 6, and the span is 5.
    const int newSpan = (std::max(b + d, c + s) - 1) - start + 1;
    if (newSpan != d) {
        span(e) = newSpan;
        changed = true;
    }
    // Appending keeps the order of the joins, which the comparison with the engine includes.
    e->work().m_mergedList.append(q);
    if (vertical)
        q->bands().m_tagBeginRow = e->bandsRead().m_tagBeginRow;
    else
        q->bands().m_tagBeginColumn = e->bandsRead().m_tagBeginColumn;
    // q gets the band e has at this moment. If e grows later, q is not touched again here, and the
    // engine's result is compared with exactly this state.
    span(q) = span(e);
    q->bands().m_mergedInto = e;
    return changed;
}

// Walks the lines of one band and tries the expanders tagged on them. The span is passed by value,
// so a band that grows is not followed here: the search returns true and the caller starts again
// with the new band.
template <typename Attr>
bool search(HDBExpandEngine *g, HDBCellExpander *e, std::list<Attr *> &list,
    HLineTable<Attr, typename std::list<Attr *>::iterator> &positions, const HLineTags<Attr> &tags,
    Attr *begin, int span, bool vertical)
{
    // A begin line without a position, such as null, gives the end of the list, and then nothing
    // is searched.
    auto it = positions.value(begin, list.end());
    // An expander is tagged on each line it covers; this keeps it from being tried again on the
    // next one.
    QSet<HDBCellExpander *> seen;
    for (int n = 0; n < span && it != list.end(); ++n, ++it) {
        for (HDBCellExpander *q : tags.expanders(*it)) {
            if (q == e || seen.contains(q))
                continue;
            seen.insert(q);
            if (mergeCount(g, e, q, vertical))
                return true;
        }
    }
    return false;
}

bool checkOverlap(HDBExpandEngine *g, HDBCellExpander *e)
{
    // Expanders without a field are not tagged, so others never meet them, and this keeps them
    // from taking others in.
    if (!e->m_model->isFieldCellModel())
        return false;
    // The orientation picks the axis, so a multi-column expander that is vertical is searched by
    // rows only and its column band is left alone.
    if (e->m_model->m_dbCellData->expandOri() == HDBStyle::ExpandOri_Vertical)
        return search(g, e, g->m_rows, g->m_rowPositions, g->m_rowTags,
            e->bandsRead().m_tagBeginRow, e->bandsRead().m_tagRowSpan, true);
    return search(g, e, g->m_columns, g->m_columnPositions, g->m_columnTags,
        e->bandsRead().m_tagBeginColumn, e->bandsRead().m_tagColSpan, false);
}

void checkListOverlap(HDBExpandEngine *g)
{
    // List order decides who takes in whom: an earlier expander absorbs later ones, and those are
    // then skipped.
    for (HDBCellExpander *e : g->m_expanderList) {
        if (e->bandsRead().m_mergedInto)
            continue;
        // Ends because a true result goes with a newly joined expander, and each can join e only
        // once.
        while (checkOverlap(g, e)) { }
    }
    // The kept expanders are gathered in a new list, so the old one does not change while it is
    // being walked, and their order is preserved.
    QList<HDBCellExpander *> kept;
    for (HDBCellExpander *e : g->m_expanderList) {
        if (!e->bandsRead().m_mergedInto)
            kept << e;
    }
    g->m_expanderList = kept;
}

} // namespace reference

// Everything the overlap search may change, as one comparable text: per
// expander (by creation number) its two bands, what it joined in order and
// what it joined, then the first-level list.
QString overlapState(HDBExpandEngine *g, const QList<HDBCellExpander *> &all)
{
    // Numbers in place of addresses make the two texts comparable and a difference readable. No
    // expander is written as -1.
    const auto number = [&](HDBCellExpander *e) { return e ? all.indexOf(e) : -1; };
    QStringList lines;
    for (HDBCellExpander *e : all) {
        QStringList joined;
        for (HDBCellExpander *q : e->workRead().m_mergedList)
            joined << QString::number(number(q));
        lines << QStringLiteral("%1 r%2+%3 c%4+%5 into %6 joined %7")
                     .arg(number(e))
                     .arg(g->m_rowIndexes.value(e->bandsRead().m_tagBeginRow, -1))
                     .arg(e->bandsRead().m_tagRowSpan)
                     .arg(g->m_columnIndexes.value(e->bandsRead().m_tagBeginColumn, -1))
                     .arg(e->bandsRead().m_tagColSpan)
                     .arg(number(e->bandsRead().m_mergedInto))
                     .arg(joined.join(','));
    }
    QStringList level;
    for (HDBCellExpander *e : g->m_expanderList)
        level << QString::number(number(e));
    lines << QStringLiteral("level ") + level.join(',');
    return lines.join('\n');
}

TEST_F(GridTest, OverlapSearchJoinsLikeTheRestartingSearch)
{
    // The band fields that tagging fills in and merging overwrites. The merge links need no
    // saving, as they are empty before a search and can simply be cleared.
    struct Saved
    {
        HRowAttribute *beginRow;
        HColumnAttribute *beginCol;
        int rowSpan, colSpan;
    };
    // The seed repeats the layouts from run to run. The standard leaves the algorithm of
    // uniform_int_distribution open, so another standard library may draw different ones.
    std::mt19937 random(1604);
    const auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    constexpr int Size = 40;
    int frontGrowths = 0, joins = 0, emptyBands = 0;
    for (int layout = 0; layout < 400; ++layout) {
        SCOPED_TRACE(layout);
        newEngine(Size, Size);
        const int count = pick(2, 30);
        for (int i = 0; i < count; ++i) {
            const bool down = pick(0, 3) != 0;
            const Kind kind = pick(0, 9) == 0 ? NonField : Field;
            const Layout shape = pick(0, 9) == 0 ? MultiColumn : Single;
            HDBCellModel *m = model(kind,
                                    down ? HDBStyle::ExpandOri_Vertical
                                         : HDBStyle::ExpandOri_Horizontal,
                                    shape, pick(0, 3) == 0);
            int r0 = pick(1, Size - 8), c0 = pick(1, Size - 8);
            int r1 = r0 + pick(0, 5), c1 = c0 + pick(0, 5);
            // Now and then an area whose end lies before its start: its band
            // is empty and it is tagged on its first row only.
            if (pick(0, 24) == 0)
                std::swap(r0, r1);
            if (pick(0, 24) == 0)
                std::swap(c0, c1);
            HDBCellExpander *e = expander(m, r0, r1, c0, c1);
            engine->m_expanderList << e;
            if (pick(0, 4) == 0) {
                // Up to three lines past the parent's end, which could be 37 + 3 = 40, so it is
                // held to the last line, 39. A sub-expander placed beyond its parent makes the
                // parent's band longer than its own rows.
                const int sr = std::min(Size - 1, r1 + pick(0, 3));
                const int sc = std::min(Size - 1, c1 + pick(0, 3));
                e->m_subExpanders << expander(model(Field, HDBStyle::ExpandOri_Vertical), sr, sr,
                                              sc, sc);
            }
        }
        // Taken once all expanders exist and includes the sub-expanders. The position in this list
        // is the number used in the compared texts.
        const QList<HDBCellExpander *> all = engine->m_allExpanderList;
        engine->clearExpanderTag();
        engine->generateExpandersTag();

        std::vector<Saved> saved;
        // Saved after tagging and before either search, so that both start from the same bands.
        for (HDBCellExpander *e : all)
            saved.push_back({ e->bandsRead().m_tagBeginRow, e->bandsRead().m_tagBeginColumn,
                e->bandsRead().m_tagRowSpan, e->bandsRead().m_tagColSpan });
        // A search replaces the engine's first-level list with a shorter one, so the full list has
        // to be kept for the second run.
        const QList<HDBCellExpander *> level = engine->m_expanderList;
        for (HDBCellExpander *e : level)
            emptyBands += (e->bandsRead().m_tagBeginRow && e->bandsRead().m_tagRowSpan < 1)
                || (e->bandsRead().m_tagBeginColumn && e->bandsRead().m_tagColSpan < 1);

        reference::checkListOverlap(engine);
        const QString expected = overlapState(engine, all);
        for (HDBCellExpander *e : all) {
            const Saved &s = saved[size_t(all.indexOf(e))];
            joins += e->bandsRead().m_mergedInto != nullptr;
            // A joined expander also gets a new begin line, from the one that took it in. Leaving
            // those out counts only bands that grew at the front themselves.
            frontGrowths += e->bandsRead().m_tagBeginRow != s.beginRow && !e->bandsRead().m_mergedInto;
            frontGrowths += e->bandsRead().m_tagBeginColumn != s.beginCol && !e->bandsRead().m_mergedInto;
        }

        // Back to the state after tagging, then the engine's search.
        for (int i = 0; i < all.size(); ++i) {
            HDBCellExpander *e = all[i];
            e->bands().m_tagBeginRow = saved[size_t(i)].beginRow;
            e->bands().m_tagBeginColumn = saved[size_t(i)].beginCol;
            e->bands().m_tagRowSpan = saved[size_t(i)].rowSpan;
            e->bands().m_tagColSpan = saved[size_t(i)].colSpan;
            e->work().m_mergedList.clear();
            e->bands().m_mergedInto = nullptr;
        }
        engine->m_expanderList = level;
        engine->checkExpanderListOverlap();
        // Stops at the first layout that differs; the trace above gives its number.
        ASSERT_EQ(overlapState(engine, all), expected);
    }
    // The layouts must have exercised what makes the search tricky.
    EXPECT_GT(joins, 1000);
    EXPECT_GT(frontGrowths, 50);
    EXPECT_GT(emptyBands, 20);
}

// ---- Sizes of cells that adapt to their text ----

TEST_F(GridTest, HeightAdaptingCellsGetTheNeededHeight)
{
    const QString text = QStringLiteral("a text long enough to wrap over a few lines here");
    // The cell starts in column 3; a cell of more than one row or column
    // spreads the height over its rows, each getting one pixel more.
    const struct {
        const char *name;
        int r0, r1, c1;    // rows of the cell and its last column
        bool hiddenRow;    // the first row hidden
        int rowHeight;     // height given to every row of the cell first
        bool sized;        // the rows take a new height
    } cases[] = {
        {"single cell in a hidden row",         2, 2, 3, true,  500, true},
        {"single cell too low",                 2, 2, 3, false, 5,   true},
        {"single cell high enough",             2, 2, 3, false, 500, false},
        {"one row over two columns",            2, 2, 4, false, 5,   true},
        {"three rows too low",                  2, 4, 4, false, 5,   true},
        {"three rows, one hidden, high enough", 2, 4, 4, true,  500, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        newEngine();
        HDBCellExpander *e = vertical(c.r0, c.r1, 3);
        // vertical() makes a cell of one column, so the last column is moved out for the wider
        // cases.
        e->m_lastColumn = cols[size_t(c.c1)];
        e->m_value = text;
        HCellData *cell = cellRecord(e);
        cell->setCellMargin(0x03040506); // left 3, top 4, right 5, bottom 6
        for (int r = c.r0; r <= c.r1; ++r)
            rows[size_t(r)]->m_height = c.rowHeight;
        rows[size_t(c.r0)]->m_isVisible = !c.hiddenRow;
        engine->m_adaptHeightExpanders << e;
        engine->calcAllAdaptHeightExpander();

        QString laidOut = text;
        // The text is laid out in the width of the cell's columns less the side margins. For
        // column 3 alone that is 23 - 8 = 15 pixels, for columns 3 and 4 it is 23 + 24 - 8 = 39.
        int width = -3 - 5;
        for (int i = 3; i <= c.c1; ++i)
            width += cols[size_t(i)]->m_width;
        // The height of the wrapped text, the top and bottom margins, and two pixels more.
        const int needed
            = int(sheet->boundingRect(QRectF(0, 0, width, 0), cell, laidOut).height()) + 4 + 6 + 2;
        // The cases with rows of 500 pixels expect no resizing, which holds only while the text
        // needs less than that.
        ASSERT_LT(needed, 500) << "the fixture's high rows must be high enough";
        const int rowsOfCell = c.r1 - c.r0 + 1;
        const bool single = rowsOfCell == 1 && c.c1 == 3;
        // A single cell takes the needed height exactly. Otherwise it is divided by the number of
        // rows and one is added: a need of 60 over three rows gives 60 / 3 + 1 = 21 for each, so
        // the integer division cannot leave the cell too low.
        const int expected = !c.sized ? c.rowHeight : single ? needed : needed / rowsOfCell + 1;
        for (int r = c.r0; r <= c.r1; ++r)
            EXPECT_EQ(rows[size_t(r)]->m_height, expected) << "row " << r;
        EXPECT_EQ(rows[size_t(c.r0)]->m_isVisible, !c.hiddenRow) << "visibility stays";
        EXPECT_EQ(rows[size_t(c.r1 + 1)]->m_height, 10 + c.r1 + 1) << "the next row stays";
    }
}

TEST_F(GridTest, WidthAdaptingCellsGetTheNeededWidth)
{
    // Margins chosen so that text and margins come to 95 pixels; with the
    // two allowances (1 % and then 4 %, each rounded up) that needs 100.
    QString text = QStringLiteral("wide");
    const struct {
        const char *name;
        int c0, c1;
        // When the widths together fall short of 100, each column gets an equal share: 30 + 40 is
        // too little and gives 50 and 50. Three columns get 100 / 3 = 33, with no extra pixel as
        // for rows. A hidden single column is set to 100 even from 150.
        std::vector<int> widths;
        bool hiddenFirst;
        std::vector<int> expected;
    } cases[] = {
        {"30 and 40 need 100", 2, 3, {30, 40}, false, {50, 50}},
        {"three columns share", 2, 4, {10, 10, 10}, false, {33, 33, 33}},
        {"wide enough", 2, 3, {60, 40}, false, {60, 40}},
        {"single column", 2, 2, {30}, false, {100}},
        {"single hidden column", 2, 2, {150}, true, {100}},
        {"single column wide enough", 2, 2, {120}, false, {120}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        newEngine();
        HDBCellExpander *e = horizontal(c.c0, c.c1, 5);
        e->m_showText = text;
        e->m_value = QStringLiteral("ignored: the show text wins");
        HCellData *cell = cellRecord(e);
        // The text is measured rather than assumed, so the expected widths do not depend on the
        // font in use.
        const int textWidth = sheet->boundingWidth(cell, text);
        // Keeps the left margin below positive: it is 91 less the text width, and a negative
        // number would wrap around in the uchar.
        ASSERT_LT(textWidth, 90);
        cell->setCellMargin(0);
        // Fills up whatever the text leaves: text width + (95 - text width - 4) + 4 is 95 in each
        // case.
        cell->setLeftCellMargin(uchar(95 - textWidth - 4));
        cell->setRightCellMargin(4);
        for (size_t i = 0; i < c.widths.size(); ++i)
            cols[size_t(c.c0) + i]->m_width = c.widths[i];
        cols[size_t(c.c0)]->m_isVisible = !c.hiddenFirst;
        engine->m_adaptWidthExpanders << e;
        engine->calcAllAdaptWidthExpander();

        std::vector<int> widths;
        for (int i = c.c0; i <= c.c1; ++i)
            widths.push_back(cols[size_t(i)]->m_width);
        EXPECT_EQ(widths, c.expected);
        EXPECT_EQ(cols[size_t(c.c1 + 1)]->m_width, 20 + c.c1 + 1);
    }
}

TEST_F(GridTest, LastEndRowOfTheOwnerTable)
{
    HDBCellModel *m = model(Field, HDBStyle::ExpandOri_Vertical);
    EXPECT_EQ(m->getLastEndCellYOfAllSubExpander(), nullptr);
    HDBCellExpander *owner = expander(m, 1, 2, 1, 1);
    HDBCellExpander *second = expander(m, 3, 5, 1, 1);
    // An owner that is present with an empty list must give the same answer as an owner table with
    // no entries.
    m->m_ownerTable.insert(owner, {});
    EXPECT_EQ(m->getLastEndCellYOfAllSubExpander(), nullptr) << "an empty entry";
    // The owner, on rows 1 to 2, is listed in its own entry together with the second expander on
    // rows 3 to 5, so the end row is 5 and not the owner's own 2.
    m->m_ownerTable[owner] = {owner, second};
    EXPECT_EQ(m->getLastEndCellYOfAllSubExpander(), rows[5]);
}

} // namespace
