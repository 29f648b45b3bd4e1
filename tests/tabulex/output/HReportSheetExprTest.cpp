// Formula cells of generated sheets: the placeholder form, the literals that
// references become, and the passes over chains, cycles and other sheets.
#include "tabulex/output/HReportSheet.h"

#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/output/HReportSheetList.h"
#include "tabulex/report/HTabulex.h"
#include "tests/tabulex/engine/EngineSteps.h"

namespace {

// References are replaced by !@n@!, where n is the 1-based place in the item list. Numbering goes
// by kind before position: cells of named sheets (5), plain cells (4), COLINDEX() (12), ROWINDEX()
// (13). In "ROWINDEX()*A2" the cell is therefore number 1 although it stands last.
TEST(ReportSheetExpr, DistilledFormulas)
{
    // A repeated reference gets an entry and a number of its own, so "=A1+A1" gives two items and
    // not one that is used twice.
    const struct {
        const char *name;
        QString formula;
        QString distilled;
        QStringList items;
        QList<int> kinds;
    } cases[] = {
        { "the same cell twice", "=A1+A1", "=!@1@!+!@2@!", { "A1", "A1" }, { 4, 4 } },
        { "a reference at the very end", "B12", "!@1@!", { "B12" }, { 4 } },
        { "function arguments", "SUM(A1,B2)", "SUM(!@1@!,!@2@!)", { "A1", "B2" }, { 4, 4 } },
        { "dollar signs stay in the item", "$A$1*B$2+$C3", "!@1@!*!@2@!+!@3@!",
          { "$A$1", "B$2", "$C3" }, { 4, 4, 4 } },
        { "a cell name in quotes is text", "\"A1\"+B1", "\"A1\"+!@1@!", { "B1" }, { 4 } },
        { "quoted texts go back as written", "\"x^%2%^\"+\"B2\"+C3", "\"x^%2%^\"+\"B2\"+!@1@!",
          { "C3" }, { 4 } },
        { "an unpaired quote hides nothing", "\"A1+B1", "\"!@1@!+!@2@!", { "A1", "B1" }, { 4, 4 } },
        { "a name with digits before ( is a call", "F2(A1)", "F2(!@1@!)", { "A1" }, { 4 } },
        { "LOG10 calls too", "LOG10(100)", "LOG10(100)", {}, {} },
        { "no leading zero, no small letters", "A01+b2+A0", "A01+b2+A0", {}, {} },
        { "sheet-qualified cells first", "Sales!B3+B3", "!@1@!+!@2@!", { "Sales!B3", "B3" },
          { 5, 4 } },
        { "a CJK sheet name", QString::fromUtf8("销售!A1*2"), "!@1@!*2",
          { QString::fromUtf8("销售!A1") }, { 5 } },
        { "only the first COLINDEX()", "COLINDEX()+COLINDEX()", "!@1@!+COLINDEX()",
          { "COLINDEX()" }, { 12 } },
        { "ROWINDEX() after the cells", "ROWINDEX()*A2", "!@2@!*!@1@!", { "A2", "ROWINDEX()" },
          { 4, 13 } },
        { "a text ending in ~ keeps it", "A1+\"~\"", "!@1@!+\"~\"", { "A1" }, { 4 } },
        { "delimiters outside the basic plane stay whole",
          QString::fromUtf8("\xf0\x95\x95\x95" "B1" "\xf0\x9f\x98\x80"),
          QString::fromUtf8("\xf0\x95\x95\x95" "!@1@!" "\xf0\x9f\x98\x80"), { "B1" }, { 4 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString str = c.formula;
        // The list starts with an old entry to show that the call empties it instead of appending.
        // The formula is rewritten in place, so it is a copy of the case's text.
        QStringList items { "left over" };
        QList<int> kinds;
        HReportSheet::distillExprStr(str, items, kinds);
        EXPECT_EQ(str, c.distilled);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(kinds, c.kinds);
    }
}

// Holds one report with a first sheet "Sales". The static helpers write formulas and values by
// cell name and count what each pass computes.
class SheetExprTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        report = std::make_unique<HTabulex>(nullptr, 1);
        sheet = addSheet(QStringLiteral("Sales"));
    }
    void TearDown() override
    {
        // The report's list holds bare pointers, so it is emptied before the sheets are deleted,
        // and the report they were built on goes last.
        report->reportSheetList().clear();
        sheets.clear();
        report.reset();
    }

    // An output sheet of the report's list, 20 x 20 cells.
    HReportSheet *addSheet(const QString &name)
    {
        // The vector holds smart pointers. When it grows, they move but the sheets stay where they
        // are, so a pointer returned earlier remains valid.
        sheets.push_back(std::make_unique<HReportSheet>(report.get()));
        HReportSheet *s = sheets.back().get();
        s->setSheetName(name);
        s->setColumnCount(21);
        s->setRowCount(21);
        report->reportSheetList().append(s);
        return s;
    }
    // A formula cell: its text and the flag the output writer sets.
    static void formula(HReportSheet *s, const QString &cell, const QString &text,
                        QVariant::Type type = QVariant::Double)
    {
        // The letter gives x and the number gives y, so "A2" becomes column 1, row 2.
        const HCell c = HSheet::cellIndexToHCell(cell);
        s->setSingleCellText(c.x(), c.y(), text, QString());
        // The text alone is not enough in this helper: the cell is also marked as an expression,
        // and the data type says what kind of result it holds.
        s->setSingleCellExpression(c.x(), c.y(), true);
        s->setSingleCellDataType(c.x(), c.y(), type);
    }
    static void value(HReportSheet *s, const QString &cell, const QString &text,
                      QVariant::Type type)
    {
        const HCell c = HSheet::cellIndexToHCell(cell);
        s->setSingleCellText(c.x(), c.y(), text, QString());
        s->setSingleCellDataType(c.x(), c.y(), type);
    }
    static QString computed(HReportSheet *s, const QString &cell)
    {
        // The fallback text keeps a cell that was never computed apart from one whose result is an
        // empty text.
        return s->cellExprValues.value(HSheet::cellIndexToHCell(cell), QStringLiteral("<none>"));
    }
    // The counts of passes until one computes nothing (at most 10).
    static QList<int> passes(HReportSheet *s)
    {
        QList<int> counts;
        // The final 0 is part of the list, so a test sees that the run came to rest. The limit of
        // 10 keeps a sheet that never settles from looping forever.
        do {
            counts << s->calcCellsExpr();
        } while (counts.last() > 0 && counts.size() < 10);
        return counts;
    }

    std::unique_ptr<HTabulex> report;
    // Declared after the report, so the sheets would also be destroyed before it if TearDown did
    // not run.
    std::vector<std::unique_ptr<HReportSheet>> sheets;
    HReportSheet *sheet = nullptr;
};

TEST_F(SheetExprTest, ReferencesBecomeLiteralsOfTheCellsValues)
{
    // Where record is false, B1 is never written and its text and type are unused. In the other
    // cases the type decides the literal: an empty number becomes 0 and an empty text stays empty.
    const struct {
        const char *name;
        bool record;
        QString text;
        QVariant::Type type;
        bool checkFormat;
        QString formula;
        QString result;
    } cases[] = {
        { "no record is an empty text", false, "", QVariant::Double, false, "=\"x\"+B1", "x" },
        { "an empty number is 0", true, "", QVariant::Double, false, "=B1+1", "1" },
        { "an empty text is empty", true, "", QVariant::String, false, "=\"x\"+B1", "x" },
        { "a number", true, "2.5", QVariant::Double, false, "=B1*2", "5" },
        { "a negative number after a minus", true, "-3", QVariant::Double, false, "=5-B1", "8" },
        { "a date is a text", true, "2024-01-05", QVariant::Date, false, "=B1+\"!\"",
          "2024-01-05!" },
        { "a number cell with script in it stays text", true, "1);hacked=(2", QVariant::Double,
          false, "=B1", "1);hacked=(2" },
        { "an integer with a point, unchecked", true, "3.7", QVariant::Int, false, "=\"\"+B1",
          "3.7" },
        { "an integer with a point, checked, is 0", true, "3.7", QVariant::Int, true, "=\"\"+B1",
          "0" },
        { "a double, checked", true, "2.500", QVariant::Double, true, "=\"\"+B1", "2.5" },
        // The check keeps the value: no eight-decimal cut, no 32-bit limit.
        { "a tiny double, checked", true, "1e-9", QVariant::Double, true, "=\"\"+B1", "1e-9" },
        { "a long decimal, checked", true, "0.123456789", QVariant::Double, true, "=\"\"+B1",
          "0.123456789" },
        { "a 64-bit integer, checked", true, "3000000000", QVariant::LongLong, true, "=\"\"+B1",
          "3000000000" },
        { "position functions", false, "", QVariant::Double, false, "=COLINDEX()*100+ROWINDEX()",
          "102" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The table runs inside one test, so the fixture is rebuilt by hand to give each case an
        // empty sheet. The last rebuild is undone by the normal TearDown.
        TearDown();
        SetUp();
        // Set after the rebuild, since the option belongs to the report object just created.
        report->option().setCheckDataTypeFormat(c.checkFormat);
        if (c.record)
            value(sheet, "B1", c.text, c.type);
        formula(sheet, "A2", c.formula, QVariant::String);
        sheet->clearCellsExprValue();
        // The count is the number of formulas computed in this pass. B1 is a value, so only A2
        // counts.
        EXPECT_EQ(sheet->calcCellsExpr(), 1);
        EXPECT_EQ(computed(sheet, "A2"), c.result);
    }
}

TEST_F(SheetExprTest, CellTextsWithQuotesReachTheScriptAsTheirOwnText)
{
    for (const QString &text : EngineSteps::scriptHostileTexts()) {
        SCOPED_TRACE(text.toStdString());
        value(sheet, "B1", text, QVariant::String);
        formula(sheet, "C1", "=\"<\"+B1+\">\"", QVariant::String);
        // Shows whether code from a cell text got to run: had one broken out of its quotes and set
        // the variable, typeof would no longer give "undefined".
        formula(sheet, "D1", "=typeof hacked", QVariant::String);
        // The same sheet is used for all texts, so the earlier results must be dropped before the
        // formulas are computed again.
        sheet->clearCellsExprValue();
        EXPECT_EQ(sheet->calcCellsExpr(), 2);
        EXPECT_EQ(computed(sheet, "C1"), "<" + text + ">");
        EXPECT_EQ(computed(sheet, "D1"), "undefined") << "nothing in the text ran";
    }
}

// A cell's literal goes into the formula once: text that reads like the
// placeholder of a later reference stays the cell's own text.
TEST_F(SheetExprTest, ACellsLiteralIsNotReadAgainForLaterReferences)
{
    // This text looks like the placeholder of the second reference. Replacing the placeholders one
    // after another over the whole formula would put B2's value inside B1's literal and give
    // "<xx>".
    value(sheet, "B1", "!@2@!", QVariant::String);
    value(sheet, "B2", "x", QVariant::String);
    value(sheet, "B3", "7", QVariant::Double);
    formula(sheet, "C1", "=\"<\"+B1+B2+\">\"", QVariant::String);
    // The text of B1 has 5 characters, and adding 7 gives 12. B3 is the second reference here, so
    // its placeholder is again the one B1 contains.
    formula(sheet, "C2", "=B1.length+B3", QVariant::Double);
    sheet->clearCellsExprValue();
    EXPECT_EQ(sheet->calcCellsExpr(), 2);
    EXPECT_EQ(computed(sheet, "C1"), "<!@2@!x>");
    EXPECT_EQ(computed(sheet, "C2"), "12");
}

TEST_F(SheetExprTest, FormulasWaitForTheFormulasTheyReadAndCyclesStop)
{
    // A chain that refers downwards takes one pass per cell.
    formula(sheet, "A1", "=A2+1");
    formula(sheet, "A2", "=A3+1");
    formula(sheet, "A3", "=1");
    // Upwards, one pass computes the whole chain.
    formula(sheet, "B1", "=1");
    formula(sheet, "B2", "=B1*10");
    formula(sheet, "B3", "=B2*10");
    // Each other's reference, and a cell of its own: never computed.
    formula(sheet, "C1", "=C2");
    formula(sheet, "C2", "=C1");
    formula(sheet, "C3", "=C3+1");
    // The header row and column are never formulas.
    sheet->setSingleCellText(0, 4, QStringLiteral("=1+1"), QString());
    sheet->setSingleCellText(4, 0, QStringLiteral("=1+1"), QString());

    sheet->clearCellsExprValue();
    // Pass 1 computes A3 and the three cells of column B, pass 2 computes A2 and pass 3 computes
    // A1. The last pass finds nothing, because the cycles in column C can never start.
    EXPECT_EQ(passes(sheet), (QList<int> { 4, 1, 1, 0 }));
    EXPECT_EQ(computed(sheet, "A1"), "3");
    EXPECT_EQ(computed(sheet, "B3"), "100");
    for (const char *open : { "C1", "C2", "C3" })
        EXPECT_EQ(computed(sheet, open), "<none>") << open;
    EXPECT_FALSE(sheet->cellExprValues.contains(HCell(0, 4)));
    EXPECT_FALSE(sheet->cellExprValues.contains(HCell(4, 0)));

    // A cell waiting for one that is computed in a later pass is computed
    // in that same pass when it comes after it: A5 waits for A4, which
    // waits for A7.
    sheet->clearCellsExprValue();
    // Blanks the first set of formulas so that the counts below come from column A alone. This
    // happens after the clearing, and the first pass still works from the new texts.
    for (const char *cell : { "A1", "A2", "A3", "B1", "B2", "B3", "C1", "C2", "C3" })
        sheet->setSingleCellText(HSheet::cellIndexToHCell(cell).x(),
                                 HSheet::cellIndexToHCell(cell).y(), QString(), QString());
    formula(sheet, "A4", "=A7+1");
    formula(sheet, "A5", "=A4+1");
    formula(sheet, "A6", "=1");
    formula(sheet, "A7", "=1");
    // Pass 1 computes A6 and A7, since A4 comes before A7 and still has to wait. Pass 2 gives A4 =
    // 2 and then A5 = 3.
    EXPECT_EQ(passes(sheet), (QList<int> { 2, 2, 0 }));
    EXPECT_EQ(computed(sheet, "A5"), "3");
}

TEST_F(SheetExprTest, ANewRunStartsEmptyAndScriptTextsJoinTheOpenCells)
{
    value(sheet, "B1", "2", QVariant::Double);
    formula(sheet, "A1", "=B1*3");
    sheet->clearCellsExprValue();
    EXPECT_EQ(passes(sheet), (QList<int> { 1, 0 }));
    EXPECT_EQ(computed(sheet, "A1"), "6");

    // A script writes a new formula and rewrites a computed one: the new one
    // is computed by the next pass, the computed value stays.
    sheet->setCellText(1, 5, QStringLiteral("=B1+1"), QString(), nullptr);
    // The rewritten cell has a value already, so it is not computed again in this run, although
    // its text changes at once.
    sheet->setCellText(1, 1, QStringLiteral("=0"), QString(), nullptr);
    EXPECT_EQ(sheet->getCellText(1, 1), "=0");
    EXPECT_EQ(passes(sheet), (QList<int> { 1, 0 }));
    EXPECT_EQ(computed(sheet, "A5"), "3");
    EXPECT_EQ(computed(sheet, "A1"), "6");

    // A new run forgets the values and reads the texts again.
    value(sheet, "B1", "5", QVariant::Double);
    sheet->clearCellsExprValue();
    EXPECT_TRUE(sheet->cellExprValues.isEmpty());
    // Both formulas count again: A1 now reads "=0", and A5 gives 6 from the new 5 in B1.
    EXPECT_EQ(passes(sheet), (QList<int> { 2, 0 }));
    EXPECT_EQ(computed(sheet, "A1"), "0");
    EXPECT_EQ(computed(sheet, "A5"), "6");
}

TEST_F(SheetExprTest, SheetQualifiedReferencesReadTheNamedOutputSheet)
{
    HReportSheet *costs = addSheet(QStringLiteral("Costs"));
    value(costs, "B2", "40", QVariant::Double);
    value(sheet, "B2", "1", QVariant::Double); // the same cell of this sheet is not read
    formula(costs, "C2", "=B2/2");
    formula(sheet, "A1", "=Costs!B2+1");
    formula(sheet, "A2", "=Costs!C2+Sales!B2");
    formula(sheet, "A3", "=Nowhere!B2+1");
    formula(sheet, "A4", "=\"[\"+Costs!A9+\"]\"", QVariant::String);
    sheet->clearCellsExprValue();
    // Both sheets start their run before the first pass of either, because each keeps its own
    // computed values and "Sales" reads those of "Costs".
    costs->clearCellsExprValue();

    // A2 waits for the other sheet's formula, which its sheet computes
    // between two passes of this one.
    EXPECT_EQ(sheet->calcCellsExpr(), 2);
    // Computes C2 as 40 / 2 = 20. The pass before it computed A1 and A4, and the one after it can
    // finish A2 with 20 + 1 = 21.
    EXPECT_EQ(costs->calcCellsExpr(), 1);
    EXPECT_EQ(sheet->calcCellsExpr(), 1);
    EXPECT_EQ(costs->calcCellsExpr(), 0);
    // A3 is still open but does not count as progress, so a reference to an unknown sheet does not
    // keep the passes going.
    EXPECT_EQ(sheet->calcCellsExpr(), 0);

    EXPECT_EQ(computed(sheet, "A1"), "41");
    EXPECT_EQ(computed(sheet, "A2"), "21") << "half of 40, and this sheet's own B2";
    EXPECT_EQ(computed(sheet, "A4"), "[]") << "a cell without record is an empty text";
    EXPECT_EQ(computed(sheet, "A3"), "<none>") << "an unknown sheet never evaluates";
}

} // namespace
