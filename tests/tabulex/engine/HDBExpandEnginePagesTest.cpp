// Paged output: the repeated row groups found in the output rows, the page
// starts and the copies of title, foot, group head and foot rows and title
// columns, compared as text with golden files under tests/data/tabulex/engine
// (NORVALE_UPDATE_GOLDEN=1 rewrites them); and a paged generation run whose
// copied expression cells are computed.
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HIntList.h"
#include "tabulex/engine/HRepeatedRowInfo.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"
#include "tests/tabulex/engine/GridText.h"

namespace {

using ExpansionFixtures::Design;
using ExpansionFixtures::List;
using ExpansionFixtures::Right;
using ExpansionFixtures::Group;

// One millimetre of paper is one pixel while it lives, so that page sizes
// in the tests read as pixels.
class PixelMillimetres
{
public:
    PixelMillimetres() : m_x(g_logicalDpiX), m_y(g_logicalDpiY)
    {
        g_logicalDpiX = 25.4;
        g_logicalDpiY = 25.4;
    }
    ~PixelMillimetres()
    {
        g_logicalDpiX = m_x;
        g_logicalDpiY = m_y;
    }

private:
    double m_x;
    double m_y;
};

// A custom paper of the given printable size, no margins.
void page(HDBSheet *sheet, double width, double height)
{
    HPageSetupInfo &setup = sheet->pageSetupInfo();
    setup.m_paperType = 30;
    setup.m_paperWidth = width;
    setup.m_paperHeight = height;
    setup.m_orientation = 0;
    setup.m_leftMargin = setup.m_rightMargin = setup.m_topMargin = setup.m_bottomMargin = 0;
}

// Rows 1 to last of the design sheet 10 pixels high, columns 10 wide.
void tenPixelLines(HDBSheet *sheet, int last)
{
    for (int i = 1; i <= last; ++i) {
        sheet->setRowHeight_i(i, 10);
        sheet->setColumnWidth_i(i, 10);
    }
}

QString indexList(const QList<int> &indexes)
{
    QStringList parts;
    for (const int i : indexes)
        parts << QString::number(i);
    return parts.join(QLatin1Char(' '));
}

// The grid text, then the rows carrying a manual page break, the page
// starts of rows and columns and every repeated group with its breaks.
QString pagesText(HDBExpandEngine &engine)
{
    QString text = gridText(engine);
    QList<int> manual;
    for (HRowAttribute *row : engine.m_rows) {
        if (row->m_isManualPaging)
            manual << engine.m_rowIndexes.value(row, -1);
    }
    std::sort(manual.begin(), manual.end());
    text += QStringLiteral("manual page breaks: ") + indexList(manual) + QLatin1Char('\n');
    text += QStringLiteral("page rows: ") + indexList(engine.m_fixedRowMap.keys())
        + QLatin1Char('\n');
    text += QStringLiteral("page columns: ") + indexList(engine.m_fixedColumnMap.keys())
        + QLatin1Char('\n');
    for (const HRepeatedRowInfo &g : qAsConst(engine.m_repeatedRowInfos)) {
        const auto at = [&](HRowAttribute *r) { return engine.m_rowIndexes.value(r, -1); };
        text += QStringLiteral("group: head %1-%2 body %3-%4 foot %5-%6 breaks %7\n")
                    .arg(at(g.m_headFirstRow))
                    .arg(at(g.m_headLastRow))
                    .arg(at(g.m_bodyFirstRow))
                    .arg(at(g.m_bodyLastRow))
                    .arg(at(g.m_footFirstRow))
                    .arg(at(g.m_footLastRow))
                    .arg(indexList(g.m_breakRowIndexes));
    }
    return text;
}

// ---- Designs (heights 10, so a page of H pixels takes H / 10 rows) ----

// A title row, twelve list rows and one fixed foot row.
void titleListFoot(const Design &d)
{
    tenPixelLines(d.sheet, 3);
    d.text(1, 1, QStringLiteral("Title"));
    d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("v"), List);
    d.text(1, 3, QStringLiteral("Foot"));
    d.sheet->setFixedRowCount(2);
    d.sheet->setFixedFootBeginRow(3);
    d.sheet->setFixedFootRowCount(1);
    // Every row handle below the foot has an output row: none here.
    d.sheet->setRowCount_i(4);
    QList<QVariant> values;
    for (int i = 1; i <= 12; ++i)
        values << QStringLiteral("v%1").arg(i);
    d.source(QStringLiteral("ds"), { { QStringLiteral("v"), values } });
}

// A repeated group: head row, a body row over count values, foot row, and
// an ordinary row after it; first is the group's first design row.
void repeatedGroup(const Design &d, int first, int count)
{
    tenPixelLines(d.sheet, first + 3);
    d.text(1, first, QStringLiteral("Head"));
    d.bind(1, first + 1, QStringLiteral("ds"), QStringLiteral("v"), List);
    d.text(2, first + 1, QStringLiteral("note"));
    d.text(1, first + 2, QStringLiteral("Foot"));
    d.text(1, first + 3, QStringLiteral("end"));
    d.sheet->setRepeatedHeadRow(first, first);
    d.sheet->setRepeatedRowRegion(first + 1, first + 1);
    d.sheet->setRepeatedFootRow(first + 2, first + 2);
    QList<QVariant> values;
    for (int i = 1; i <= count; ++i)
        values << QStringLiteral("b%1").arg(i);
    d.source(QStringLiteral("ds"), { { QStringLiteral("v"), values } });
}

void groupOfTen(const Design &d)
{
    repeatedGroup(d, 1, 10);
}

void groupOfOne(const Design &d)
{
    repeatedGroup(d, 1, 1);
}

// The group below a title row: the group's foot closes the page it leaves,
// the titles and the group's head open the next.
void groupUnderTitle(const Design &d)
{
    repeatedGroup(d, 2, 10);
    d.text(1, 1, QStringLiteral("Title"));
    d.sheet->setFixedRowCount(2);
}

// The group over a page foot row: at a break the group's foot comes first,
// then the page foot; the group's head starts the next page.
void groupOverPageFoot(const Design &d)
{
    repeatedGroup(d, 1, 10);
    d.sheet->setRowHeight_i(5, 10);
    d.text(1, 5, QStringLiteral("Page foot"));
    d.sheet->setFixedFootBeginRow(5);
    d.sheet->setFixedFootRowCount(1);
    d.sheet->setRowCount_i(6);
}

// Title rows holding a vertical list: one block per value, each started by
// its own copy of the title, and a body row after them.
void titleBlocks(const Design &d)
{
    tenPixelLines(d.sheet, 3);
    d.text(1, 1, QStringLiteral("Title"));
    d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("v"), List);
    d.text(2, 2, QStringLiteral("label"));
    d.text(1, 3, QStringLiteral("Body"));
    d.sheet->setFixedRowCount(3);
    d.source(QStringLiteral("ds"), { { QStringLiteral("v"), { "h1", "h2", "h3" } } });
}

// A title row holding a field of one value over a list of eight rows: every
// page's title copy shows the value, and what stands on its cell does not
// grow with the pages before it.
void titleField(const Design &d)
{
    tenPixelLines(d.sheet, 2);
    d.bind(1, 1, QStringLiteral("co"), QStringLiteral("name"), List);
    d.text(2, 1, QStringLiteral("report"));
    d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("v"), List);
    d.sheet->setFixedRowCount(2);
    d.source(QStringLiteral("co"), { { QStringLiteral("name"), { "acme" } } });
    d.source(QStringLiteral("ds"),
             { { QStringLiteral("v"), { "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8" } } });
}

// A title row over a list paged every two values.
void pagedList(const Design &d)
{
    tenPixelLines(d.sheet, 2);
    d.text(1, 1, QStringLiteral("T"));
    HDBCellData *list = d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("v"), List);
    list->setPagingFieldRowCount(2);
    d.sheet->setFixedRowCount(2);
    d.source(QStringLiteral("ds"),
             { { QStringLiteral("v"), { "v0", "v1", "v2", "v3", "v4" } } });
}

// A title column and a column wider than the page: the wide column starts a
// page and so does the one after it.
void wideColumn(const Design &d)
{
    tenPixelLines(d.sheet, 4);
    d.sheet->setColumnWidth_i(2, 60);
    d.text(1, 1, QStringLiteral("Name"));
    d.text(1, 2, QStringLiteral("n2"));
    d.text(2, 1, QStringLiteral("wide"));
    d.text(3, 1, QStringLiteral("c"));
    d.text(4, 1, QStringLiteral("d"));
    d.sheet->setFixedColumnCount(2);
}

// Fixed foot rows 5 and 6 and one design row 7 below them.
void footAboveRow7(const Design &d)
{
    tenPixelLines(d.sheet, 7);
    d.text(1, 1, QStringLiteral("H"));
    d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("v"), List);
    d.text(1, 3, QStringLiteral("r3"));
    d.text(1, 4, QStringLiteral("r4"));
    d.text(1, 5, QStringLiteral("F5"));
    d.text(1, 6, QStringLiteral("F6"));
    d.text(1, 7, QStringLiteral("end"));
    d.sheet->setFixedFootBeginRow(5);
    d.sheet->setFixedFootRowCount(2);
    d.sheet->setRowCount_i(8);
    d.source(QStringLiteral("ds"),
             { { QStringLiteral("v"), { "v1", "v2", "v3", "v4", "v5", "v6" } } });
}

class PagesTest : public EngineRunFixture
{
protected:
    PagesTest() : EngineRunFixture(1) { }

    Design design() const { return { report.get(), sheet }; }

    // Expands the sheet and paginates it as a paged run does.
    int paginate()
    {
        newEngine();
        const int result = engine->generateReport(true, false, false, false);
        if (result != 0)
            return result;
        engine->prepareRepeatedRow();
        engine->insertFixedColRow();
        return 0;
    }

    PixelMillimetres m_pixels;
};

TEST_F(PagesTest, PaginationsMatchTheirGoldenFiles)
{
    const struct {
        const char *name; // also the golden file's base name
        void (*build)(const Design &);
        double width, height;
    } cases[] = {
        // First page: foot 10 + title 10 + three rows; later pages reserve
        // foot and title (20) and hold the page-start row and two more.
        // 60 is reached exactly by a row's bottom: that row starts a page.
        { "pages-title-list-foot", titleListFoot, 1000, 60 },
        { "pages-title-list-foot-taller", titleListFoot, 1000, 61 },
        // Every break inside the body gets a foot copy, then a head copy
        // that carries the manual break and is the page's entry.
        { "pages-group", groupOfTen, 1000, 50 },
        // A body of one row reserves no foot height and is never split.
        { "pages-group-one-row", groupOfOne, 1000, 30 },
        { "pages-group-under-title", groupUnderTitle, 1000, 60 },
        { "pages-group-over-page-foot", groupOverPageFoot, 1000, 60 },
        // Block starts begin pages without title copies and without the
        // title height reserved; the later page copies the block's value.
        { "pages-title-blocks", titleBlocks, 1000, 25 },
        { "pages-title-field", titleField, 1000, 30 },
        { "pages-paging-rows", pagedList, 1000, 1000 },
        { "pages-wide-column", wideColumn, 50, 1000 },
        { "pages-foot-above-row-7", footAboveRow7, 1000, 70 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        deleteEngine();
        report.reset();
        EngineFixture::SetUp();
        page(sheet, c.width, c.height);
        c.build(design());
        ASSERT_EQ(paginate(), 0);
        const QString dump = pagesText(*engine);
        const QString path = QStringLiteral("tabulex/engine/") + QString::fromLatin1(c.name)
            + QStringLiteral(".txt");
        EXPECT_EQ(dump.toStdString(), TestSupport::golden(path, dump).toStdString());
    }
}

TEST_F(PagesTest, RowKindsMakeRepeatedGroups)
{
    // Kinds of output rows 1 onwards (row 0, the header, is ordinary);
    // "h" marks a hidden row of height 10, every other row is 10 high.
    const struct {
        const char *name;
        QString kinds;
        QStringList groups; // head, body, foot as first-last/count, heights
    } cases[] = {
        { "stored on the ordinary row", "1 2 2 2 3 0", { "1-1/1 2-4/3 5-5/1 10 10" } },
        { "a second head drops the open group", "1 2 3 1 2 3", { "4-4/1 5-5/1 6-6/1 10 10" } },
        { "stored at the end", "1 1 2 2", { "1-2/2 3-4/2 0-0/0 20 0" } },
        { "a head without body is never stored", "1 0 3 0", {} },
        { "body and foot without head", "2 2 3 0", {} },
        { "hidden rows take no height", "1 1h 2 3h 3 0", { "1-2/2 3-3/1 4-5/2 10 10" } },
        { "two groups", "1 2 0 1 2 2 3 0", { "1-1/1 2-2/1 0-0/0 10 0", "4-4/1 5-6/2 7-7/1 10 10" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        newEngine();
        engine->appendRow(HRowAttribute());
        for (const QString &k : c.kinds.split(QLatin1Char(' '))) {
            HRowAttribute row;
            row.m_height = 10;
            row.m_isVisible = !k.endsWith(QLatin1Char('h'));
            row.m_repeatedRowType = HStyle::HRepeatedRowType(k.left(1).toInt());
            engine->appendRow(row);
        }
        engine->updateColumnRowsIndexList();
        engine->prepareRepeatedRow();
        QStringList groups;
        const auto at = [&](HRowAttribute *r) { return engine->m_rowIndexes.value(r, 0); };
        for (const HRepeatedRowInfo &g : qAsConst(engine->m_repeatedRowInfos)) {
            groups << QStringLiteral("%1-%2/%3 %4-%5/%6 %7-%8/%9 %10 %11")
                          .arg(at(g.m_headFirstRow))
                          .arg(at(g.m_headLastRow))
                          .arg(g.m_headRowCount)
                          .arg(at(g.m_bodyFirstRow))
                          .arg(at(g.m_bodyLastRow))
                          .arg(g.m_bodyRowCount)
                          .arg(at(g.m_footFirstRow))
                          .arg(at(g.m_footLastRow))
                          .arg(g.m_footRowCount)
                          .arg(g.m_headHeight)
                          .arg(g.m_footHeight);
        }
        EXPECT_EQ(groups, c.groups);
    }
}

TEST_F(PagesTest, BreakRowIndexesFollowRowsInsertedBeforeThem)
{
    newEngine();
    for (int i = 0; i < 4; ++i)
        engine->appendRow(HRowAttribute());
    HRowAttribute *third = engine->moveRow(*engine->m_rows.begin(), 3);
    HRepeatedRowInfo group(engine);
    group.m_breakPositions << third;
    // A row never numbered is left out rather than given an index.
    HRowAttribute stray;
    group.m_breakPositions << &stray;
    engine->m_repeatedRowInfos << group;
    engine->updateColumnRowsIndexList();
    EXPECT_EQ(engine->m_repeatedRowInfos.first().m_breakRowIndexes, QList<int>{ 3 });

    engine->insertRow(engine->m_rows.begin(), HRowAttribute());
    engine->insertRow(engine->m_rowPositions.value(third), HRowAttribute());
    engine->updateColumnRowsIndexList();
    EXPECT_EQ(engine->m_repeatedRowInfos.first().m_breakRowIndexes, QList<int>{ 5 });
}

// ---- A paged run through the generation driver ----

class PagedRunTest : public EngineRunFixture
{
protected:
    PagedRunTest() : EngineRunFixture(1) { }
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        EngineRunFixture::SetUp();
    }

    QStringList valuesOf(HDBExpandEngine *e, const HCell &anchor) const
    {
        QStringList values;
        for (const HDBCellExpander *x : qAsConst(e->m_allExpanderList)) {
            if (x->m_model && x->m_model->m_anchorCell == anchor)
                values << x->m_value;
        }
        return values;
    }

    PixelMillimetres m_pixels;
};

TEST_F(PagedRunTest, CopiedExpressionCellsAreComputed)
{
    const Design d{ report.get(), sheet };
    titleListFoot(d);
    // The title copies take the title's computed value; the foot copies
    // take the design text, which only the second sweeps compute.
    d.text(2, 1, QStringLiteral("=1+2"));
    sheet->setSingleCellExpression(2, 1, true);
    d.text(2, 3, QStringLiteral("=2*3"));
    sheet->setSingleCellExpression(2, 3, true);
    // A computed text that reads as an expression again (10 - 4)
    // stays the text on every page.
    d.text(3, 1, QStringLiteral("=\"10-4\""));
    sheet->setSingleCellExpression(3, 1, true);
    page(sheet, 1000, 60);

    ASSERT_EQ(report->generateReportSheets(true, false, true, false, false), 0)
        << errorFile().toStdString();
    HDBExpandEngine *run = report->expandEngineList().value(0);
    ASSERT_NE(run, nullptr);
    // Three page starts: four titles and four feet (the last page's too).
    EXPECT_EQ(valuesOf(run, HCell(2, 1)), (QStringList{ "3", "3", "3", "3" }));
    EXPECT_EQ(valuesOf(run, HCell(2, 3)), (QStringList{ "6", "6", "6", "6" }));
    const QString text = QStringLiteral("10-4");
    EXPECT_EQ(valuesOf(run, HCell(3, 1)), (QStringList{ text, text, text, text }));
    EXPECT_EQ(run->m_fixedRowList.size(), 3);
}

// ---- The list of ints ----

TEST(HIntListTest, InsertsBeforeAPositionAndReadsFromBothEnds)
{
    const qint64 live = mallocCount();
    {
        const struct {
            const char *name;
            QList<QPair<int, int>> inserts; // position, value; -2 appends
            QList<int> values;
        } cases[] = {
            { "appends", { { -2, 1 }, { -2, 2 }, { -2, 3 } }, { 1, 2, 3 } },
            { "at the front", { { -2, 1 }, { 0, 0 } }, { 0, 1 } },
            { "in the middle", { { -2, 1 }, { -2, 3 }, { 1, 2 } }, { 1, 2, 3 } },
            { "past the end appends", { { -2, 1 }, { 7, 2 } }, { 1, 2 } },
            { "a negative position is the front", { { -2, 1 }, { -1, 0 } }, { 0, 1 } },
            { "into an empty list", { { 0, 5 } }, { 5 } },
            { "near the end of a longer list",
              { { -2, 0 }, { -2, 1 }, { -2, 2 }, { -2, 4 }, { -2, 5 }, { 3, 3 } },
              { 0, 1, 2, 3, 4, 5 } },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            HIntList list;
            for (const auto &step : c.inserts) {
                if (step.first == -2)
                    list.append(step.second);
                else
                    list.insert(step.first, step.second);
            }
            ASSERT_EQ(list.count(), c.values.size());
            for (int i = 0; i < c.values.size(); ++i)
                EXPECT_EQ(list.at(i), c.values.at(i)) << "at " << i;
            EXPECT_EQ(list.at(-1), 0);
            EXPECT_EQ(list.at(list.count()), 0);
        }
    }
    EXPECT_EQ(mallocCount(), live) << "every node is deleted";
}

} // namespace
