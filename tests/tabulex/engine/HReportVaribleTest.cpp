// References to cells of the expression's own design sheet, resolved
// relative to the evaluating occurrence through parseExpression, over
// expansions of injected rows: the same data group, offsets, first and last
// occurrences, bracketed positions, "&" numbers, cross cells and the page of
// a fixed foot row.
#include "tabulex/engine/HReportVarible.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/tabulex/engine/EngineFixture.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;
using ExpansionFixtures::Group;
using ExpansionFixtures::List;
using ExpansionFixtures::Right;

class ResolverTest : public EngineRunFixture {
protected:
    ResolverTest()
        : EngineRunFixture(1)
    {
    }

    Design design() const { return Design { report.get(), sheet }; }

    // Regions (A3, merged over A3:A4) with their items (B3) and amounts
    // (C3); D3 computes per item, C4 per region, E1 has no parent.
    //   r1: i1 1, i2 2, i3 4     r2: i4 8, i5 16
    void regionsAndItems()
    {
        const Design d = design();
        d.text(1, 1, QStringLiteral("Region"));
        sheet->mergeCells(HCell(1, 3), HCell(1, 4));
        d.bind(1, 3, QStringLiteral("ds"), QStringLiteral("region"), Group);
        HDBCellData *item = d.bind(2, 3, QStringLiteral("ds"), QStringLiteral("item"), List);
        Design::leftParent(item, HCell(1, 3));
        HDBCellData *n = d.bind(3, 3, QStringLiteral("ds"), QStringLiteral("n"), List);
        Design::leftParent(n, HCell(2, 3));
        d.numeric(3, 3);
        expression(4, 3, HCell(2, 3));
        d.numeric(4, 3);
        expression(3, 4, HCell(1, 3));
        expression(5, 1, HCell());
        d.source(QStringLiteral("ds"),
            { { QStringLiteral("region"), { "r1", "r1", "r1", "r2", "r2" } },
                { QStringLiteral("item"), { "i1", "i2", "i3", "i4", "i5" } },
                { QStringLiteral("n"), { 1, 2, 4, 8, 16 } } });
    }

    // An expression cell, with a left parent unless parent is empty.
    HDBCellData *expression(int x, int y, const HCell &parent)
    {
        sheet->setSingleCellText(x, y, QStringLiteral("=0"), QString());
        sheet->setSingleCellExpression(x, y, true);
        HDBCellData *b = sheet->getDBCellDataP(HCell(x, y), true);
        if (!parent.isEmpty())
            Design::leftParent(b, parent);
        return b;
    }

    void expand()
    {
        newEngine();
        ASSERT_EQ(engine->generateReport(true, false, false, false), 0);
    }

    // Occurrence k (from 0, in output order) of design cell (x, y).
    HDBCellExpander *at(int x, int y, int k)
    {
        const HDBCellModel *m = engine->m_cellModelMap->value(HCell(x, y));
        QList<HDBCellExpander *> found;
        for (HDBCellExpander *e : engine->m_allExpanderList) {
            if (e->m_model == m && m)
                found.append(e);
        }
        std::sort(found.begin(), found.end(), [&](HDBCellExpander *a, HDBCellExpander *b) {
            const int ra = engine->m_rowIndexes.value(a->m_firstRow);
            const int rb = engine->m_rowIndexes.value(b->m_firstRow);
            return ra != rb ? ra < rb
                            : engine->m_columnIndexes.value(a->m_firstColumn)
                    < engine->m_columnIndexes.value(b->m_firstColumn);
        });
        return k < found.size() ? found.at(k) : nullptr;
    }

    QString eval(HDBCellExpander *e, const QString &text, bool evaluate = true)
    {
        QString expr = text;
        const int status = engine->parseExpression(e, expr, 0, evaluate, false, true);
        return status == 0 ? expr : QStringLiteral("<status %1>").arg(status);
    }
};

struct Case {
    const char *name;
    int x, y, k; // the evaluating occurrence: design cell and number
    const char *expr;
    const char *result;
};

TEST_F(ResolverTest, ReferencesResolveRelativeToTheEvaluatingOccurrence)
{
    regionsAndItems();
    expand();
    ASSERT_NE(at(4, 3, 4), nullptr) << "an item row per item";
    ASSERT_NE(at(3, 4, 1), nullptr) << "a foot row per region";

    const Case cases[] = {
        // From an item row (D3): the item's own amount; the group cell and
        // the region above it.
        { "amount of the item row", 4, 3, 1, "=C3", "2" },
        { "its item", 4, 3, 1, "=B3", "\"i2\"" },
        { "its region", 4, 3, 3, "=A3", "\"r2\"" },
        // Offsets among the item's siblings (its region's items).
        { "first item", 4, 3, 1, "=B3:!1", "\"i1\"" },
        { "last item", 4, 3, 0, "=B3:!-1", "\"i3\"" },
        { "before the first", 4, 3, 0, "=B3:-1", "" },
        { "next item", 4, 3, 0, "=B3:1", "\"i2\"" },
        { "past the last", 4, 3, 2, "=B3:1", "" },
        { "last item of the second region", 4, 3, 3, "=B3:!-1", "\"i5\"" },
        // The number of the current occurrence.
        { "third item", 4, 3, 2, "=&B3", "3" },
        { "first item of the second region", 4, 3, 3, "=&B3", "1" },
        // Bracketed: the item at the same place in another region.
        { "previous region", 4, 3, 4, "=B3[A3:-1]", "\"i2\"" },
        { "first region", 4, 3, 4, "=B3[A3:!1]", "\"i2\"" },
        { "last region", 4, 3, 0, "=B3[A3:!-1]", "\"i4\"" },
        { "no previous region", 4, 3, 0, "=B3[A3:-1]", "0" },
        // From a region's foot row (C4): that region's occurrences only.
        { "region's amounts", 3, 4, 0, "=C3", "1,2,4" },
        { "second region's amounts", 3, 4, 1, "=C3", "8,16" },
        { "region's items", 3, 4, 1, "=B3", "\"i4\",\"i5\"" },
        { "region itself", 3, 4, 1, "=A3", "\"r2\"" },
        // Offsets below the group count from 1.
        { "first item of the region", 3, 4, 1, "=B3:1", "\"i4\"" },
        { "second item of the region", 3, 4, 0, "=B3:2", "\"i2\"" },
        { "no item before the first", 3, 4, 0, "=B3:-1", "" },
        { "first marker below the group", 3, 4, 0, "=B3:!1", "\"i1\"" },
        { "last marker below the group", 3, 4, 0, "=B3:!-1", "\"i3\"" },
        { "regions are siblings", 3, 4, 1, "=A3:-1", "\"r1\"" },
        // Bracketed over the group's own cell: the items of another region.
        { "items of the previous region", 3, 4, 1, "=B3[A3:-1]", "\"i1\",\"i2\",\"i3\"" },
        { "items of the last region", 3, 4, 0, "=B3[A3:!-1]", "\"i4\",\"i5\"" },
        // Without a parent: every occurrence.
        { "ordinary cell", 5, 1, 0, "=C3", "1,2,4,8,16" },
        { "ordinary cell, a cell without model", 5, 1, 0, "=F9", "" },
        { "ordinary cell, an offset", 5, 1, 0, "=C3:1", "1,2,4,8,16" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HDBCellExpander *e = at(c.x, c.y, c.k);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(eval(e, QString::fromUtf8(c.expr)), QString::fromUtf8(c.result));
    }
}

TEST_F(ResolverTest, AddressesKeepTheirDollarSignsAndMayBecomeOneRange)
{
    regionsAndItems();
    // Addresses are wanted here as they are; formulas keep them unquoted.
    report->option().setCellExprValueQuotationMark(false);
    HDBCellData *foot = sheet->getDBCellDataP(HCell(3, 4), false);
    expand();
    // Region r1's amounts are in output rows 3 to 5, r2's in 7 and 8.
    const struct {
        const char *name;
        int k;
        bool merge;
        const char *expr;
        const char *result;
    } cases[] = {
        { "relative", 0, false, "=C3", "=C3,C4,C5" },
        { "both absolute", 0, false, "=$C$3", "=$C$3,$C$4,$C$5" },
        { "row absolute", 1, false, "=C$3", "=C$7,C$8" },
        { "one range", 0, true, "=$C$3", "=$C$3:$C$5" },
        { "one range, row absolute", 1, true, "=C$3", "=C$7:C$8" },
        { "one range of the group's cell", 1, true, "=A3", "=A7" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        foot->setMergeExpandCellStr(c.merge);
        EXPECT_EQ(eval(at(3, 4, c.k), QString::fromUtf8(c.expr), false), QString::fromUtf8(c.result));
    }
}

TEST_F(ResolverTest, AReferenceToAnExpressionNotComputedYetWaits)
{
    regionsAndItems();
    expand();
    // D3 holds "=0" until a pass computes it; the region's foot reads it.
    HDBCellExpander *foot = at(3, 4, 0);
    EXPECT_EQ(eval(foot, QStringLiteral("=D3+1")), QStringLiteral("<status 1>"));
    for (int k = 0; k < 3; ++k) {
        HDBCellExpander *d = at(4, 3, k);
        d->m_value = QString::number(k + 10);
        engine->m_calculatedExpanders.insert(d);
    }
    // Only the region's own occurrences count: r2's are still open.
    EXPECT_EQ(eval(foot, QStringLiteral("=D3+1")), QStringLiteral("10,11,12+1"));
    EXPECT_EQ(eval(at(3, 4, 1), QStringLiteral("=D3+1")), QStringLiteral("<status 1>"));
}

TEST_F(ResolverTest, ACrossCellReadsTheOccurrenceUnderBothItsParents)
{
    // Regions down (A2, merged over A2:A3), months across (B1); B2 sums
    // where they cross and B3 reads B2 from the same crossing.
    const Design d = design();
    sheet->mergeCells(HCell(1, 2), HCell(1, 3));
    d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("region"), Group);
    d.bind(2, 1, QStringLiteral("ds"), QStringLiteral("month"), Group, Right);
    HDBCellData *sum = d.bind(2, 2, QStringLiteral("ds"), QStringLiteral("amount"),
        ExpansionFixtures::Stat);
    sum->setStatisticType(HDBStyle::StatisticsType_Sum);
    Design::leftParent(sum, HCell(1, 2));
    Design::topParent(sum, HCell(2, 1));
    d.numeric(2, 2);
    HDBCellData *cross = expression(2, 3, HCell(1, 2));
    Design::topParent(cross, HCell(2, 1));
    d.source(QStringLiteral("ds"),
        { { QStringLiteral("region"), { "east", "east", "west", "west" } },
            { QStringLiteral("month"), { "m1", "m2", "m1", "m1" } },
            { QStringLiteral("amount"), { 1, 2, 3, 4 } } });
    expand();
    // Crossings in output order: east m1, east m2, west m1, west m2.
    const char *expected[] = { "1", "2", "7", "0" };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        HDBCellExpander *e = at(2, 3, k);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(eval(e, QStringLiteral("=B2")), QString::fromUtf8(expected[k]));
    }
}

TEST_F(ResolverTest, AFixedFootRowReadsOnlyItsPage)
{
    // A list of ten amounts, and a fixed foot row (design row 3) reading
    // them; an ordinary cell without parent reads them too.
    const Design d = design();
    d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("n"), List);
    d.numeric(1, 2);
    expression(1, 3, HCell());
    expression(3, 1, HCell());
    sheet->setFixedFootBeginRow(3);
    sheet->setFixedFootRowCount(1);
    d.source(QStringLiteral("ds"), { { QStringLiteral("n"), { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } } });
    expand();
    // Pages start at output rows 5 and 9 (filled as the pagination fills
    // them); the amounts are in rows 2 to 11.
    for (int row : { 5, 9 })
        engine->m_fixedRowMap.insert(row, engine->m_rowByIndex.value(row));
    // The foot row has no output row of its own: the pagination copies it
    // onto every page, each copy a new occurrence, as this one is.
    auto *foot = new HDBCellExpander(engine->m_cellModelMap->value(HCell(1, 3)));
    addMallocCount();
    engine->m_allExpanderList.append(foot);
    const struct {
        int row; // where the foot occurrence stands
        const char *result;
    } pages[] = { { 4, "1,2,3" }, { 8, "4,5,6,7" }, { 12, "8,9,10" }, { 9, "8,9,10" } };
    for (const auto &p : pages) {
        SCOPED_TRACE(p.row);
        foot->m_firstRow = engine->m_rowByIndex.value(p.row);
        if (!foot->m_firstRow) {
            engine->appendRow(HRowAttribute());
            engine->updateColumnRowsIndexList();
            foot->m_firstRow = engine->m_rowByIndex.value(p.row);
        }
        EXPECT_EQ(eval(foot, QStringLiteral("=A2")), QString::fromUtf8(p.result));
        // The same reference from an ordinary row reads every page.
        EXPECT_EQ(eval(at(3, 1, 0), QStringLiteral("=A2")), QStringLiteral("1,2,3,4,5,6,7,8,9,10"));
    }
}

TEST(ResolverListTest, PositionsInAList)
{
    HDBCellExpander a(nullptr), b(nullptr), c(nullptr);
    QList<HDBCellExpander *> list { &a, &b, &c };
    QList<HDBCellExpander *> empty;
    const struct {
        const char *name;
        QList<HDBCellExpander *> *list;
        int base, offset;
        bool cyclic;
        HDBCellExpander *expected;
    } cases[] = {
        { "past the end", &list, 2, 1, false, nullptr },
        { "back to the first", &list, 2, -2, false, &a },
        { "before the first", &list, 0, -1, false, nullptr },
        { "empty list", &empty, 0, 0, false, nullptr },
        { "empty list, cyclic", &empty, 0, 1, true, nullptr },
        { "cyclic past the end", &list, 2, 1, true, &a },
        { "cyclic before the first", &list, 0, -1, true, &c },
        { "cyclic, many rounds back", &list, 1, -8, true, &c },
        { "cyclic, far", &list, 2147483647, 2147483647, true, &c },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HReportVarible::getExpanderByOffset(*c.list, c.base, c.offset, c.cyclic),
            c.expected);
    }
    EXPECT_EQ(HReportVarible::getExpanderByIndex(list, 4, true), &b);
    EXPECT_EQ(HReportVarible::getExpanderByIndex(list, 4, false), nullptr);
}

} // namespace
