// Texts of a run's output: expander texts by data type, data macros in
// plain cells, page functions across output sheets, and the formula sweeps
// over all output sheets.
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngineList.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/output/HReportSheetList.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/tabulex/engine/EngineFixture.h"

namespace {

// Runs single steps of the report engine on hand-built objects instead of generating a whole
// report, then compares the texts those steps leave in expanders and output sheets. The fixture
// supplies a report with three named design sheets, and helpers add what a step reads: expanders,
// cell models, engines and output sheets with a preset page layout. The order is engine, then
// output sheet, then cell texts, because textModel looks up the engine's columns and rows and
// writes into its output sheet. Page functions and formula sweeps work across the report's lists,
// so those tests append several engines first. A counter of live objects frames each test and must
// return to its starting value.
class TextsTest : public EngineFixture
{
protected:
    TextsTest() : EngineFixture(3) { }

    void SetUp() override
    {
        {
            // Made and destroyed before the baseline is read, so any counted object that a first
            // report leaves behind for good is already in the baseline and doesn't show up as a
            // difference in TearDown.
            HTabulex warmup(nullptr, 1);
        }
        m_baseline = mallocCount();
        fresh();
    }
    void TearDown() override
    {
        // The base class has to release the engine and report before the counter is read; compared
        // earlier, the count would still include them.
        EngineFixture::TearDown();
        EXPECT_EQ(mallocCount(), m_baseline) << "every engine object is deleted";
    }
    // A new report object with the design sheets Cover, Data and Tail.
    void fresh()
    {
        // The old engine and report go before the base SetUp prepares the next ones.
        // PageIndexTest::build calls this again inside a running test, so engine, sheet and model
        // pointers taken earlier must not be used after it.
        deleteEngine();
        report.reset();
        EngineFixture::SetUp();
        const char *names[] = { "Cover", "Data", "Tail" };
        for (int i = 0; i < 3; ++i)
            design(i)->setSheetName(QString::fromLatin1(names[i]));
    }
    // The cast gives null for a sheet of another type, and callers use the result unchecked, so i
    // has to be 0, 1 or 2.
    HDBSheet *design(int i) const { return qobject_cast<HDBSheet *>(report->getSheetByIndex(i)); }

    // A counted expander of m, owned by engine e.
    static HDBCellExpander *newExpander(HDBExpandEngine *e, HDBCellModel *m)
    {
        auto *x = new HDBCellExpander(m);
        // The counter is raised by hand beside each new. Without this call the expander's deletion
        // would not balance, and the comparison in TearDown would fail.
        addMallocCount();
        e->m_allExpanderList << x;
        return x;
    }

    // An engine of design sheet i in the report's list, with output columns
    // and rows 0 to 20 and an output sheet of the design sheet's name whose
    // page layout is given.
    HDBExpandEngine *pagedEngine(int i, int pageCount, const QList<int> &columnStarts,
                                 const QList<int> &rowStarts)
    {
        // The order of calls matters: engine and output sheet are appended to their lists
        // together, so calling for sheets 0, 1 and 2 keeps both lists in the same order, which is
        // also the order in which pages of earlier sheets are counted.
        HDBExpandEngine *e = EngineSteps::newEngine(design(i));
        report->expandEngineList().append(e);
        for (int k = 0; k <= 20; ++k) {
            e->appendColumn(HColumnAttribute());
            e->appendRow(HRowAttribute());
        }
        // Has to follow the appends, since textModel finds its columns and rows through the index
        // lookups. Index 0 is included, so 0 to 20 makes the 21 columns and rows set on the output
        // sheet below.
        e->updateColumnRowsIndexList();
        auto *out = new HReportSheet(report.get());
        addMallocCount();
        e->m_reportSheet = out;
        out->setSheetName(design(i)->sheetName());
        out->setColumnCount(21);
        out->setRowCount(21);
        // Nothing here derives the count from the starts, so the caller must keep them consistent:
        // Tail's three column starts and two row starts make 3 * 2 = 6 pages.
        out->pageCount = pageCount;
        for (const int c : columnStarts)
            out->pageStartColumns.insert(c, 0);
        for (const int r : rowStarts)
            out->pageStartRows.insert(r, 0);
        report->reportSheetList().append(out);
        return e;
    }
    // A plain design cell of e with text, expanded to the output cells
    // given (one owner), each output cell showing the text.
    void textModel(HDBExpandEngine *e, const char *cell, const QString &text,
                   const QList<HCell> &outputs)
    {
        const HCell c = HSheet::cellIndexToHCell(QString::fromLatin1(cell));
        e->m_designSheet->setSingleCellText(c.x(), c.y(), text, QString());
        HDBCellModel *m = EngineSteps::newCellModel(e, e->m_designSheet, c.x(), c.y(), nullptr);
        // The first expander becomes the owner and is also the first entry in its own list; the
        // later ones join that list in the order of outputs. With a separate owner for each, the
        // outputs would no longer form one group whose members are matched with the members of
        // another.
        HDBCellExpander *owner = nullptr;
        for (const HCell &o : outputs) {
            HDBCellExpander *x = newExpander(e, m);
            // Output positions must lie within 0 to 20. For an index that isn't there, value()
            // returns a default instead of failing, and the expander would have no real column or
            // row.
            x->m_firstColumn = x->m_lastColumn = e->m_columnByIndex.value(o.x());
            x->m_firstRow = x->m_lastRow = e->m_rowByIndex.value(o.y());
            owner = owner ? owner : x;
            m->m_ownerTable[owner].append(x);
            e->m_reportSheet->setSingleCellText(o.x(), o.y(), text, QString());
        }
    }
    static QStringList texts(HReportSheet *s, const QList<HCell> &cells)
    {
        QStringList out;
        for (const HCell &c : cells)
            out << s->getCellText(c.x(), c.y());
        return out;
    }

private:
    // Read once in SetUp. Later calls of fresh() leave it alone, so a test that builds many
    // reports is still measured against the count from before the first.
    qint64 m_baseline = 0;
};

TEST_F(TextsTest, ExpanderTextsFollowTheDataTypeOfTheirCell)
{
    const struct {
        const char *name;
        QVariant::Type type;
        HStyle::HCellType cellType;
        // When false, a show text of 0 becomes blank while the value stays 0. The bar code and
        // sparkline rows expect their 0 to remain even then.
        bool showZero;
        QString value, showText;
        QString expectedValue, expectedShowText;
    } cases[] = {
        { "date with a time after T", QVariant::Date, HStyle::Unknown, true,
          "2024-01-05T10:00:00", "", "2024-01-05", "2024-01-05" },
        { "date with a time after a blank", QVariant::Date, HStyle::Unknown, true,
          "2024-01-05 10:00", "", "2024-01-05", "2024-01-05" },
        { "date alone", QVariant::Date, HStyle::Unknown, true, "2024-01-05", "", "2024-01-05",
          "2024-01-05" },
        { "date-time loses its fraction", QVariant::DateTime, HStyle::Unknown, true,
          "2024-01-05T10:20:30.500", "", "2024-01-05 10:20:30", "2024-01-05 10:20:30" },
        { "date-time without a fraction", QVariant::DateTime, HStyle::Unknown, true,
          "2024-01-05T10:20:30", "", "2024-01-05 10:20:30", "2024-01-05 10:20:30" },
        { "false in any case and blanks shows 0, value kept", QVariant::Bool, HStyle::Unknown,
          true, " FALSE ", "", " FALSE ", "0" },
        { "f shows a 0 that the cell hides", QVariant::Bool, HStyle::Unknown, false, "f", "",
          "f", "" },
        { "empty is false", QVariant::Bool, HStyle::Unknown, true, "", "", "", "0" },
        { "anything else is true", QVariant::Bool, HStyle::Unknown, true, "yes", "", "yes", "1" },
        { "a show text that is set stays", QVariant::Date, HStyle::Unknown, true,
          "2024-01-05T1", "Jan", "2024-01-05", "Jan" },
        { "a text cell hides its 0", QVariant::Double, HStyle::Text, false, "0", "", "0", "" },
        { "a bar code keeps its value", QVariant::Double, HStyle::BarCode, false, "0", "", "0",
          "0" },
        { "a sparkline keeps its value", QVariant::Double, HStyle::DecliningLine, false, "0", "",
          "0", "0" },
    };
    newEngine();
    QList<HDBCellExpander *> made;
    int y = 1;
    for (const auto &c : cases) {
        HCellData *record = sheet->getCellDataP(1, y, true);
        record->setDataType(c.type);
        record->m_cellType = c.cellType;
        record->setShowZero(c.showZero);
        // Each case has its own row in column 1. y moves on only here, after the record of the
        // same row was set up, so model and record belong to the same cell.
        HDBCellExpander *x = newExpander(engine, EngineSteps::newCellModel(engine, sheet, 1, y++, nullptr));
        x->m_value = c.value;
        x->m_showText = c.showText;
        made << x;
    }
    // A second run changes nothing: values are normalised and show texts set.
    for (const char *run : { "first run", "second run" }) {
        SCOPED_TRACE(run);
        // On the second run a date-time already reads "2024-01-05 10:20:30" and must pass through
        // unchanged. Cells with a hidden 0 still have an empty show text, so they have to come out
        // blank again.
        engine->setAllExpanderText();
        for (int i = 0; i < made.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(made[i]->m_value, cases[i].expectedValue);
            EXPECT_EQ(made[i]->m_showText, cases[i].expectedShowText);
        }
    }
}

// Formatted texts are made once per cell and value: with far more values
// than any remembered set holds, two cells of different formats and values
// coming back in any order, every expander still shows its own value.
TEST_F(TextsTest, FormattedTextsOfManyValuesEachShowTheirOwnValue)
{
    newEngine();
    const struct {
        HStyle::HCellType type;
        int property;
    } formats[] = { { HStyle::Number, 4 }, { HStyle::Percent, 2 } };
    QList<HCellData *> records;
    QList<HDBCellModel *> models;
    for (int k = 0; k < 2; ++k) {
        HCellData *record = sheet->getCellDataP(1 + k, 1, true);
        record->setDataType(QVariant::Double);
        record->m_cellType = formats[k].type;
        record->m_property = formats[k].property;
        records << record;
        models << EngineSteps::newCellModel(engine, sheet, 1 + k, 1, nullptr);
    }
    QList<HDBCellExpander *> made;
    QStringList expected;
    for (int i = 0; i < 6000; ++i) {
        // Number takes the even i and Percent the odd ones. As 7919 is odd and 4000 even, n keeps
        // the parity of i, so a returning value meets the same format as before: i = 4001 gives n
        // = 3919, both odd.
        const int k = i % 2;
        // Distinct values first, then the early ones again, out of order.
        const int n = i < 4000 ? i : (i * 7919) % 4000;
        // QString::number keeps six significant digits by default. The largest value, 3999 * 1.25
        // + 0.5 = 4999.25, just fits, so the 4000 values give 4000 different texts; values from
        // 10000 up could be rounded.
        const QString value = QString::number(n * 1.25 + 0.5);
        HDBCellExpander *x = newExpander(engine, models.at(k));
        x->m_value = value;
        made << x;
        // Formatted here directly from the expander's own value and record, so a text that the
        // sweep took from another value or format shows up as a mismatch.
        expected << sheet->getDataCellShowText(value, 0, 0, records.at(k));
    }
    engine->setAllExpanderText();
    int wrong = 0;
    for (int i = 0; i < made.size(); ++i) {
        // The order of the two conditions matters: wrong goes up for a mismatch alone, and it
        // keeps counting after the fifth message, so the final check reports the full number.
        if (made.at(i)->m_showText != expected.at(i) && ++wrong <= 5)
            ADD_FAILURE() << "expander " << i << " shows " << made.at(i)->m_showText.toStdString()
                          << " for " << made.at(i)->m_value.toStdString();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_NE(expected.at(0), expected.at(1)) << "the two formats differ";
}

TEST_F(TextsTest, DataMacrosTakeTheFirstValueOfTheirField)
{
    const struct {
        const char *name;
        QString value, showText;
        QString expected; // value and show text afterwards
    } cases[] = {
        { "a value, and a missing field that disappears", "Total ${ds.amount} of ${ds.nothing}!",
          "", "Total 10 of !" },
        { "a missing source keeps its macro", "${other.amount} left", "", "${other.amount} left" },
        { "a field without values keeps its macro", "${ds.empty}", "", "${ds.empty}" },
        { "no closing bracket", "${ds.amount", "", "${ds.amount" },
        { "a macro without a dot disappears beside a value", "${ds}${ds.name}", "", "Ann" },
        { "every occurrence", "${ds.name}/${ds.name}", "", "Ann/Ann" },
        { "the show text is read, both are set", "v", "[${ds.name}]", "[Ann]" },
        { "a value holding a macro is not read again", "<${ds.loop}>", "", "<x${ds.loop}>" },
        { "a source name with dots", "${a.b.c}", "", "yes" },
    };
    // Source name, then field name, then the list of values. "amount" holds 10 and 20, and the
    // expected text "Total 10 of !" uses the first. "empty" exists without values, which keeps its
    // macro, unlike the absent "nothing", whose macro is removed.
    report->dsDataMap()[QStringLiteral("ds")] = {
        { QStringLiteral("amount"), { 10, 20 } },
        { QStringLiteral("name"), { QStringLiteral("Ann"), QStringLiteral("Bob") } },
        { QStringLiteral("empty"), {} },
        { QStringLiteral("loop"), { QStringLiteral("x${ds.loop}") } },
    };
    // The last dot separates source from field: "${a.b.c}" is field "c" of source "a.b". Splitting
    // at the first dot would look for a source "a", which doesn't exist here.
    report->dsDataMap()[QStringLiteral("a.b")] = { { QStringLiteral("c"), { QStringLiteral("yes") } } };
    newEngine();
    QList<HDBCellExpander *> made;
    for (const auto &c : cases) {
        HDBCellExpander *x = newExpander(engine, nullptr);
        x->m_value = c.value;
        x->m_showText = c.showText;
        // Listed by hand, as no expansion runs here to sort the expanders. Ownership stays with
        // m_allExpanderList, where newExpander put it.
        engine->m_noParentNonFieldExpanders << x;
        made << x;
    }
    engine->convertNotFieldExpandersMacroText();
    for (int i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // When no macro was replaced, the show text must keep its old content, here empty.
        // Otherwise value and show text end up equal, even if the macro stood in the show text
        // alone: "v" and "[${ds.name}]" both become "[Ann]".
        const bool unchanged = cases[i].expected == cases[i].value;
        EXPECT_EQ(made[i]->m_value, cases[i].expected);
        EXPECT_EQ(made[i]->m_showText, unchanged ? cases[i].showText : cases[i].expected);
    }
}

// Three output sheets: Cover (2 pages: rows from 1 and 11), Data (3 pages:
// rows from 1, 4 and 6) and Tail (6 pages: columns from 1, 4 and 7, rows
// from 1 and 10). Tail!B2 is shown at B2 (page 1), E2 (page 2) and H12
// (page 6); Cover!B1 at B15 (page 2).
class PageIndexTest : public TextsTest
{
protected:
    const QList<HCell> coverA1 { { 1, 1 }, { 1, 2 }, { 1, 3 }, { 1, 4 } };

    void build(const QString &coverText)
    {
        // The page functions are overwritten by their numbers in the output texts, so each case
        // needs new sheets; a second run on the old ones would find the resolved functions gone.
        fresh();
        cover = pagedEngine(0, 2, { 1 }, { 1, 11 });
        data = pagedEngine(1, 3, { 1 }, { 1, 4, 6 });
        tail = pagedEngine(2, 6, { 1, 4, 7 }, { 1, 10 });
        textModel(cover, "A1", coverText, coverA1);
        textModel(cover, "B1", "b", { { 2, 15 } });
        textModel(cover, "A5", "#PAGEINDEX(Tail!B2)", { { 1, 5 } });
        textModel(data, "B2", "#PAGECOUNT() pages", { { 2, 2 } });
        // Page 6 is listed first, yet the expected numbers rise, so sources are taken in page
        // order, not list order. Pages run across before down: H12 is in the third column block
        // and second row block, giving 3 + 3 = 6, while E2 is page 2.
        textModel(tail, "B2", "x", { { 8, 12 }, { 2, 2 }, { 5, 2 } });
        textModel(tail, "C1", "#PAGECOUNT()", { { 3, 1 }, { 3, 3 } });
    }
    // The other functions, numbered whatever Cover!A1 holds.
    void expectTheRestNumbered()
    {
        EXPECT_EQ(cover->m_reportSheet->getCellText(1, 5), "6") << "Tail's page 1 after 5 pages";
        EXPECT_EQ(data->m_reportSheet->getCellText(2, 2), "3 pages");
        // The count is that of the cell's own sheet, 6, not the 11 pages of the whole report.
        EXPECT_EQ(texts(tail->m_reportSheet, { { 3, 1 }, { 3, 3 } }), (QStringList { "6", "6" }));
    }

    HDBExpandEngine *cover = nullptr;
    HDBExpandEngine *data = nullptr;
    HDBExpandEngine *tail = nullptr;
};

TEST_F(PageIndexTest, PagesOfTheReferencedCellsCountTheSheetsBefore)
{
    const QString tailAll = QStringLiteral("#PAGEINDEX(Tail!B2)");
    // The result is the pages of the sheets before plus the page of the source. Tail's pages 1, 2
    // and 6 become 6, 7 and 11 after 2 + 3 pages; with a second argument of 2, Cover is left out
    // and they become 4, 5 and 9. B1 at B15 lies on Cover's page 2 with nothing before it, hence
    // "2".
    const struct {
        const char *name;
        QString text;
        QStringList expected; // Cover's A1 to A4
    } cases[] = {
        // Cover's 2 and Data's 3 pages come first; the fourth target has
        // no source and keeps the function.
        { "no second argument", tailAll, { "6", "7", "11", tailAll } },
        { "from the second sheet on", "p#PAGEINDEX(Tail!B2, 2).",
          { "p4.", "p5.", "p9.", "p#PAGEINDEX(Tail!B2, 2)." } },
        { "1 counts like none", "#PAGEINDEX(Tail!B2,1)", { "6", "7", "11", "#PAGEINDEX(Tail!B2,1)" } },
        { "below 1 counts like none", "#PAGEINDEX(Tail!B2,-3)",
          { "6", "7", "11", "#PAGEINDEX(Tail!B2,-3)" } },
        { "no number counts like none", "#PAGEINDEX(Tail!B2,x)",
          { "6", "7", "11", "#PAGEINDEX(Tail!B2,x)" } },
        { "blanks and dollar signs", "#PAGEINDEX( Tail!$B$2 )",
          { "6", "7", "11", "#PAGEINDEX( Tail!$B$2 )" } },
        { "every occurrence of the function", tailAll + "/" + tailAll,
          { "6/6", "7/7", "11/11", tailAll + "/" + tailAll } },
        { "a cell of its own sheet", "#PAGEINDEX(B1)",
          { "2", "#PAGEINDEX(B1)", "#PAGEINDEX(B1)", "#PAGEINDEX(B1)" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        build(c.text);
        report->expandEngineList().generatePageIndexs(report->reportSheetList());
        EXPECT_EQ(texts(cover->m_reportSheet, coverA1), c.expected);
        expectTheRestNumbered();
    }
}

TEST_F(PageIndexTest, AnUnresolvedReferenceStaysAndTheRestIsNumbered)
{
    const char *references[] = {
        "#PAGEINDEX(Nowhere!B2)", // no such sheet
        "#PAGEINDEX(Tail!Z9)",    // no model at the cell
        "#PAGEINDEX(xyz)",        // not a cell name
        "#PAGEINDEX(Tail!B2",     // no closing bracket
    };
    for (const char *reference : references) {
        SCOPED_TRACE(reference);
        // For the unclosed reference, the bracket of #PAGECOUNT() is the next closing one in the
        // text. The scan must not swallow that function as part of the argument: the expected text
        // is "#PAGEINDEX(Tail!B2 of 2".
        const QString text = QString::fromLatin1(reference) + " of #PAGECOUNT()";
        build(text);
        report->expandEngineList().generatePageIndexs(report->reportSheetList());
        const QString rest = QString::fromLatin1(reference) + " of 2";
        EXPECT_EQ(texts(cover->m_reportSheet, coverA1), (QStringList { rest, rest, rest, rest }))
            << "the page count of the same cell is still written";
        expectTheRestNumbered();
    }
}

TEST_F(PageIndexTest, AnOutputSheetThatWasRenamedIsNotFound)
{
    build(QStringLiteral("#PAGEINDEX(Data!B2)"));
    // Only the output sheet is renamed; the design sheet is still Data. The two no longer match by
    // name, so references to Data fail and its own #PAGECOUNT() stays. Its 3 pages still come from
    // the sheet list, so Tail's first page remains 2 + 3 + 1 = 6.
    data->m_reportSheet->setSheetName(QStringLiteral("Figures"));
    report->expandEngineList().generatePageIndexs(report->reportSheetList());
    EXPECT_EQ(cover->m_reportSheet->getCellText(1, 1), "#PAGEINDEX(Data!B2)");
    EXPECT_EQ(data->m_reportSheet->getCellText(2, 2), "#PAGECOUNT() pages");
    EXPECT_EQ(cover->m_reportSheet->getCellText(1, 5), "6") << "its pages still count";
}

TEST_F(TextsTest, FormulaSweepsRunOverAllOutputSheetsUntilOneComputesNothing)
{
    HDBExpandEngine *first = pagedEngine(0, 1, { 1 }, { 1 });
    HDBExpandEngine *second = pagedEngine(1, 1, { 1 }, { 1 });
    HReportSheet *cover = first->m_reportSheet;
    HReportSheet *data = second->m_reportSheet;
    const auto formula = [](HReportSheet *s, int x, int y, const char *text) {
        s->setSingleCellText(x, y, QString::fromLatin1(text), QString());
        s->setSingleCellExpression(x, y, true);
        s->setSingleCellDataType(x, y, QVariant::Double);
    };
    // Cover!A1 waits for Data!A1, which waits for Data!B1 after it; Cover's
    // B1 and C1 read each other.
    formula(cover, 1, 1, "=Data!A1*2");
    formula(data, 1, 1, "=B1+1");
    formula(data, 2, 1, "=20");
    formula(cover, 2, 1, "=C1");
    formula(cover, 3, 1, "=B1");
    // No formula stands at this cell. The maps are compared whole below, so a value left from
    // before the calculation would fail the test.
    cover->cellExprValues.insert(HCell(9, 9), QStringLiteral("stale"));

    // With Cover swept before Data and A1 before B1, the first sweep yields 20, the second 20 + 1
    // = 21 and the third 21 * 2 = 42. A fourth computes nothing and ends the loop. Cover's B1 and
    // C1 never get a value, so they must be absent from the map and must not keep the sweeps
    // going.
    report->expandEngineList().calcAllReportSheetExprCells();
    const QMap<HCell, QString> coverValues { { HCell(1, 1), "42" } };
    const QMap<HCell, QString> dataValues { { HCell(1, 1), "21" }, { HCell(2, 1), "20" } };
    EXPECT_EQ(cover->cellExprValues, coverValues);
    EXPECT_EQ(data->cellExprValues, dataValues);
}

} // namespace
