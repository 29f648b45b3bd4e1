// The expression passes after expansion: sweeps over the engines of a report
// of two design sheets until every expression cell is computed, conditional
// properties, comment expressions, control show conditions and the
// expressions inside plug-in option documents.
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HCondProperty.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineSteps.h"

namespace {

// The fixture owns one report with two design sheets and drives it in a fixed order: cell() writes
// the design, expand() turns it into engines and expanders, sweepAll() computes the expressions,
// and at() and value() read the result. The reading helpers need expand() to have run, since they
// go through the report's engine list. Tests that loop over a table call fresh() per row, so no
// cell, engine or alert carries over.
class ExprsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // A report is made and destroyed before the baseline is read, so whatever a first
            // report leaves in the count is part of the baseline and is not charged to the test.
            HTabulex warmup(nullptr, 2);
        }
        m_baseline = mallocCount();
        ASSERT_TRUE(m_errorDir.isValid());
        // The export path is a process-wide global. It is saved here and put back in TearDown(),
        // so that a test which makes the engine write there reaches only the temporary directory.
        m_savedExportPath = g_currExportJsonPath;
        g_currExportJsonPath = m_errorDir.path();
        HTabulex::s_errorID = 0;
        fresh();
    }
    void TearDown() override
    {
        // The report has to go before the count is compared, because its engines and their
        // expanders are still counted while it lives.
        report.reset();
        g_currExportJsonPath = m_savedExportPath;
        HTabulex::s_errorID = 0;
        EXPECT_EQ(mallocCount(), m_baseline) << "every engine object is deleted";
    }

    // A new report of two design sheets, Sheet1 and Sheet2, for one row of a
    // table of cases.
    void fresh()
    {
        // The old report is destroyed first. Assigning straight away would build the new one while
        // the old one still exists, and two reports would be alive at once.
        report.reset();
        report = std::make_unique<HTabulex>(nullptr, 2);
        for (int i = 0; i < 2; ++i) {
            sheets[i] = qobject_cast<HDBSheet *>(report->getSheetByIndex(i));
            // ASSERT macros return from the enclosing function without a value, so this helper and
            // expand() have to stay void.
            ASSERT_NE(sheets[i], nullptr);
            // Formulas name the sheets from 1 and the helpers count them from 0: Sheet2!A1 in a
            // text is cell(1, 1, 1, ...) in a test.
            sheets[i]->setSheetName(QStringLiteral("Sheet%1").arg(i + 1));
        }
    }

    // A plain cell; one that begins with "=" is an expression cell.
    void cell(int sheet, int x, int y, const QString &text, bool number = true)
    {
        // x is the column and y the row, both from 1, so cell(0, 2, 3, ...) writes B3 of Sheet1.
        HDBSheet *s = sheets[sheet];
        s->setSingleCellText(x, y, text, QString());
        if (text.startsWith(QLatin1Char('=')))
            s->setSingleCellExpression(x, y, true);
        // Passing number as false leaves the data type alone, which the cases with a plain text
        // such as "x" use.
        if (number)
            s->getCellDataP(x, y, true)->setDataType(QVariant::Double);
    }

    // One engine per design sheet, in sheet order, each run over its sheet;
    // the report's engine list owns them.
    void expand()
    {
        for (HDBSheet *s : sheets) {
            HDBExpandEngine *e = EngineSteps::newEngine(s);
            // The engine joins the list before it runs, so it is owned by the report even when the
            // assertion below fails. Appending in sheet order is also what lets engine() use the
            // sheet index as the list index.
            report->expandEngineList().append(e);
            ASSERT_EQ(e->generateReport(true, false, false, false), 0);
        }
    }
    HDBExpandEngine *engine(int sheet) { return report->expandEngineList().at(sheet); }

    // The sweeps as the generation driver runs them: 0 when every
    // expression cell is computed, else what is left; sweeps counts them.
    int sweepAll(int &sweeps, bool pdf = false)
    {
        int remaining = 0;
        // The count starts as the sum over both engines, because one shared number tells when the
        // whole report is done.
        for (HDBExpandEngine *e : report->expandEngineList())
            remaining += e->m_exprExpanders.size();
        int previous = remaining;
        sweeps = 0;
        // Three things end the loop: nothing is left, a full sweep changed nothing, or 20 sweeps
        // have run. With a cycle of two cells and one free cell the count goes 3, 2, 2, so the
        // loop stops after the second sweep. Without expressions it is never entered and sweeps
        // stays 0.
        while (previous != 0 && sweeps < 20) {
            ++sweeps;
            for (HDBExpandEngine *e : report->expandEngineList()) {
                // The list is rebuilt right before each parse, so that the parse works on what is
                // still open at that moment, including changes made by the engine before it.
                e->generateAllExprExpanderListByOrder();
                e->parseAllExpressions(remaining, false, pdf, false, false);
                // This can return in the middle of a sweep, before the later engines had their
                // turn. The sweep is already counted, so a report that settles at once reports 1.
                if (remaining == 0)
                    return 0;
            }
            if (remaining == previous)
                break;
            previous = remaining;
        }
        return remaining;
    }

    // The one expander of a design cell.
    HDBCellExpander *at(int sheet, int x, int y)
    {
        // The design cell is mapped to its model, and the first expander made from that model is
        // returned. A cell that expands to several rows has several expanders, so such cells need
        // a loop of their own, as the values lambda further down does.
        const HDBCellModel *m = engine(sheet)->m_cellModelMap->value(HCell(x, y));
        if (!m)
            return nullptr;
        for (HDBCellExpander *e : engine(sheet)->m_allExpanderList) {
            if (e->m_model == m)
                return e;
        }
        return nullptr;
    }
    QString value(int sheet, int x, int y)
    {
        HDBCellExpander *e = at(sheet, x, y);
        // The marker keeps a missing expander apart from one whose value is an empty text.
        return e ? e->m_value : QStringLiteral("<none>");
    }

    std::unique_ptr<HTabulex> report;
    // These point into the current report. fresh() fills them anew, and they must not be used
    // after the report is reset.
    HDBSheet *sheets[2] = {};

private:
    qint64 m_baseline = 0;
    QTemporaryDir m_errorDir;
    QString m_savedExportPath;
};

// ---- Sweeps ----

TEST_F(ExprsTest, ReferencesToCellsComputedLaterSettleInALaterSweep)
{
    struct Cell {
        int sheet, x, y;
        const char *text;
    };
    // The sweeps column is 1 in each row: even a reference to the later engine is resolved within
    // the first sweep. In the last row the values build up as Sheet2!A3 = 5, Sheet1!A2 = 6,
    // Sheet2!A2 = 7, Sheet1!A1 = 8 and Sheet2!A1 = 8*2 = 16, crossing between the sheets at every
    // step.
    const struct {
        const char *name;
        QList<Cell> cells;
        int sweeps;
        Cell checked;
        const char *expected;
    } cases[] = {
        { "a cell above refers downwards", { { 0, 2, 2, "=Sheet1!B3*2" }, { 0, 2, 3, "=1+2" } }, 1,
            { 0, 2, 2, "" }, "6" },
        { "a cell below refers upwards",
            { { 0, 2, 3, "=Sheet1!B2*2" }, { 0, 2, 2, "=1+2" } }, 1, { 0, 2, 3, "" }, "6" },
        { "the later engine's cell", { { 0, 2, 2, "=Sheet2!A1+1" }, { 1, 1, 1, "=5" } }, 1,
            { 0, 2, 2, "" }, "6" },
        { "a chain of three downwards",
            { { 0, 1, 1, "=Sheet1!A2+1" }, { 0, 1, 2, "=Sheet1!A3+1" }, { 0, 1, 3, "=1" } }, 1,
            { 0, 1, 1, "" }, "3" },
        { "a chain of plain references downwards",
            { { 0, 1, 1, "=A2+1" }, { 0, 1, 2, "=A3+1" }, { 0, 1, 3, "=1" } }, 1,
            { 0, 1, 1, "" }, "3" },
        { "a chain back and forth between the sheets",
            { { 0, 1, 1, "=Sheet2!A1+1" }, { 1, 1, 1, "=Sheet1!A2+1" }, { 0, 1, 2, "=Sheet2!A2+1" },
                { 1, 1, 2, "=1" } },
            1, { 0, 1, 1, "" }, "4" },
        { "a chain through sheets in both orders",
            { { 1, 1, 1, "=Sheet1!A1*2" }, { 0, 1, 1, "=Sheet2!A2+1" }, { 1, 1, 2, "=Sheet1!A2+1" },
                { 0, 1, 2, "=Sheet2!A3+1" }, { 1, 1, 3, "=5" } },
            1, { 1, 1, 1, "" }, "16" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // The cells are written in the order of the row, which differs from their position on the
        // sheet in some cases; the result must not depend on it.
        for (const Cell &x : c.cells)
            cell(x.sheet, x.x, x.y, QString::fromUtf8(x.text));
        expand();
        int sweeps = 0;
        EXPECT_EQ(sweepAll(sweeps), 0);
        EXPECT_EQ(sweeps, c.sweeps);
        EXPECT_EQ(value(c.checked.sheet, c.checked.x, c.checked.y), QString::fromUtf8(c.expected));
        // The count and the engines' own sets have to agree: with 0 left, no engine may still list
        // an uncomputed expander.
        for (HDBExpandEngine *e : report->expandEngineList())
            EXPECT_TRUE(e->getAllNotCalcExpander().isEmpty());
    }
}

// B2 and C2 refer to each other, while D2 depends on nothing. The free cell must still be
// computed, and the other two must neither loop for ever nor get a made-up value.
TEST_F(ExprsTest, ACycleLeavesBothCellsUncomputedAndTheSweepsStop)
{
    cell(0, 2, 2, QStringLiteral("=Sheet1!C2+1"));
    cell(0, 3, 2, QStringLiteral("=Sheet1!B2+1"));
    cell(0, 4, 2, QStringLiteral("=2*2"));
    expand();
    int sweeps = 0;
    EXPECT_EQ(sweepAll(sweeps), 2);
    EXPECT_EQ(sweeps, 2) << "the second sweep computes nothing";
    // The set is compared by expander, so it shows that exactly the two cells of the cycle are
    // open and that D2 has left it.
    EXPECT_EQ(
        engine(0)->getAllNotCalcExpander(), (QSet<HDBCellExpander *> { at(0, 2, 2), at(0, 3, 2) }));
    EXPECT_EQ(value(0, 2, 2), QStringLiteral("=Sheet1!C2+1")) << "texts stay as written";
    EXPECT_EQ(value(0, 4, 2), QStringLiteral("4"));

    // A later rebuild holds only what is still open.
    engine(0)->generateAllExprExpanderListByOrder();
    EXPECT_EQ(engine(0)->m_exprExpandersByCell.size(), 2);
}

// The same cycle as above supplies two expressions that stay open, so the list is certain to hold
// something when it is emptied.
TEST_F(ExprsTest, AnEmptiedListTakesOnlyExpressionsAddedSince)
{
    cell(0, 2, 2, QStringLiteral("=Sheet1!C2+1"));
    cell(0, 3, 2, QStringLiteral("=Sheet1!B2+1"));
    expand();
    HDBExpandEngine *e = engine(0);
    // The parse takes the number of open expressions in and hands the new number back through the
    // same variable. Neither cell can be computed, so 2 comes back as 2.
    int remaining = 2;
    e->generateAllExprExpanderListByOrder();
    e->parseAllExpressions(remaining, false, false, false, false);
    EXPECT_EQ(remaining, 2);

    // The driver empties the list between its two series; an expander made
    // afterwards is the only one that takes part.
    e->m_exprExpanders.clear();
    // The copy enters m_exprExpanders as it is made, which the assertion below relies on; the test
    // does not add it by hand.
    HDBCellExpander *late = e->generateExpanderByPrimal(at(0, 2, 2), false);
    late->m_value = QStringLiteral("=4+1");
    // The copy gets the output column and row of its original, so that the rebuild has a position
    // to file it under. The original sits at the same position but is no longer in the list, so it
    // cannot take the place of the copy.
    late->m_firstColumn = at(0, 2, 2)->m_firstColumn;
    late->m_firstRow = at(0, 2, 2)->m_firstRow;
    ASSERT_EQ(e->m_exprExpanders, QList<HDBCellExpander *> { late });
    e->generateAllExprExpanderListByOrder();
    EXPECT_EQ(e->m_exprExpandersByCell.values(), QList<HDBCellExpander *> { late });
}

TEST_F(ExprsTest, KeptFormulasCarryOutputAddressesUnlessTheOutputIsComputed)
{
    // A2 lists three rows, so the number under it moves from A3 to A5; D3
    // sums the list, kept as the range from its first to its last row
    // (not checked where the output is computed).
    const struct {
        const char *name;
        // Formulas are kept only when spread and notCalc are both set and the output is not a PDF;
        // the other three rows compute. The 7 from A3 lands in A5, so a kept B3 reads
        // =Sheet1!A5+1, and a computed one gives 7+1 = 8.
        bool spread, notCalc, pdf;
        const char *b3, *c3, *b4, *d3;
    } cases[] = {
        { "spread report keeps formulas", true, true, false, "=Sheet1!A5+1", "=A5+1", "=Sheet2!A1+1", "=SUM(A2:A4)" },
        { "spread report written to PDF", true, true, true, "8", "8", "=Sheet2!A1+1", nullptr },
        { "spread report that computes", true, false, false, "8", "8", "=Sheet2!A1+1", nullptr },
        { "other reports compute", false, true, false, "8", "8", "=Sheet2!A1+1", nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        HDBCellData *list = sheets[0]->getDBCellDataP(HCell(1, 2), true);
        list->setDataSourceName(QStringLiteral("ds"));
        list->setFieldName(QStringLiteral("name"));
        list->setDataAttribution(HDBStyle::DataAttribution_List);
        list->setExpandOri(HDBStyle::ExpandOri_Vertical);
        list->setLeftParentType(HDBStyle::DataParentType_None);
        list->setTopParentType(HDBStyle::DataParentType_None);
        report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("x"));
        // The rows are put straight into the data map under the name of the source, one list of
        // values per field. Three values make the list fill A2 to A4.
        report->dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("name"), { 1, 2, 4 } } };
        cell(0, 1, 3, QStringLiteral("7"));
        cell(0, 2, 3, QStringLiteral("=Sheet1!A3+1"));
        cell(0, 3, 3, QStringLiteral("=A3+1")); // the same cell, named without its sheet
        // The range covers only the design cell of the list. It has to grow with the expansion,
        // from A2:A2 to A2:A4.
        cell(0, 4, 3, QStringLiteral("=SUM(A2:A2)"));
        // B4 and Sheet2!A1 wait for each other, so they are never
        // computed: given up in the formula mode, left open otherwise.
        cell(0, 2, 4, QStringLiteral("=Sheet2!A1+1"));
        cell(1, 1, 1, QStringLiteral("=Sheet1!B4+1"));
        report->setSpreadReport(c.spread);
        report->option().setNotCalcExpr(c.notCalc);
        expand();
        int sweeps = 0;
        // A formula that waits is given up whenever formulas may be kept.
        const bool givesUp = c.spread && c.notCalc;
        // The 2 are B4 and Sheet2!A1, which wait for each other. In the PDF row nothing is left
        // either, although its formulas are computed: giving up depends on the two report settings
        // and not on the output.
        EXPECT_EQ(sweepAll(sweeps, c.pdf), givesUp ? 0 : 2);
        EXPECT_EQ(value(0, 2, 3), QString::fromUtf8(c.b3));
        EXPECT_EQ(value(0, 3, 3), QString::fromUtf8(c.c3));
        EXPECT_EQ(value(0, 2, 4), QString::fromUtf8(c.b4));
        // A null pointer in the table means that the sum is not compared in that row.
        if (c.d3)
            EXPECT_EQ(value(0, 4, 3), QString::fromUtf8(c.d3));
    }
}

// A1 is bound to a field with the value 4 and also has the design text =3*3. The result must be 9,
// which shows that the expression wins over the field value.
TEST_F(ExprsTest, ABoundExpressionCellIsComputedFromItsDesignText)
{
    HDBCellData *b = sheets[0]->getDBCellDataP(HCell(1, 1), true);
    b->setDataSourceName(QStringLiteral("ds"));
    b->setFieldName(QStringLiteral("n"));
    b->setDataAttribution(HDBStyle::DataAttribution_List);
    b->setLeftParentType(HDBStyle::DataParentType_None);
    b->setTopParentType(HDBStyle::DataParentType_None);
    report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("x"));
    // One row of data gives one expander per bound cell, which at() needs to find the right one.
    report->dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("n"), { 4 } } };
    cell(0, 1, 1, QStringLiteral("=3*3"));
    // A design text of "=" alone leaves the expander's own text.
    HDBCellData *c = sheets[0]->getDBCellDataP(HCell(2, 1), true);
    c->setDataSourceName(QStringLiteral("ds"));
    c->setFieldName(QStringLiteral("n"));
    c->setDataAttribution(HDBStyle::DataAttribution_List);
    c->setLeftParentType(HDBStyle::DataParentType_None);
    c->setTopParentType(HDBStyle::DataParentType_None);
    cell(0, 2, 1, QStringLiteral("="));
    expand();
    // The text can be set only after expand(), when the expander exists, and before the sweep that
    // computes it. The design text "=" holds no expression, so the sweep has to use this one and
    // gives 4.
    at(0, 2, 1)->m_value = QStringLiteral("=2+2");
    int sweeps = 0;
    EXPECT_EQ(sweepAll(sweeps), 0);
    EXPECT_EQ(value(0, 1, 1), QStringLiteral("9"));
    EXPECT_EQ(value(0, 2, 1), QStringLiteral("4"));
}

// A formula beside a list is made once per instance of its parent: with
// the list as parent it gets a value per row, and a subtotal's SUM over it
// adds the group's rows; with the group as parent it would read one row per
// group, so the run warns, naming the cell.
TEST_F(ExprsTest, AFormulaBesideAListTakesTheListAsItsParent)
{
    // Group a holds the prices 1 and 2, group b holds 4. With the list as parent the formula makes
    // the values 2, 4 and 8, and the subtotals are handed 2,4 for a and 8 for b.
    const struct {
        const char *name;
        HCell formulaParent;
        QStringList rows;     // the formula's values, sorted
        QStringList totals;   // the subtotal per group: the rows SUM is handed
        const char *warning;  // "" for none
    } cases[] = {
        { "the list as parent", HCell(2, 2), { "2", "4", "8" }, { "SUM(2,4)", "SUM(8)" }, "" },
        { "the group as parent", HCell(1, 2), {}, {},
          "sheet \"Sheet1\", cell C2: the formula refers to B2, a cell of the list B2, but its "
          "parent is the group A2" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        HDBSheet *s = sheets[0];
        // Binds a cell of row 2 to a field and returns it, so that the caller can go on to set its
        // left parent.
        const auto bind = [&](int x, const char *field, HDBStyle::HDataAttribution attr) {
            HDBCellData *b = s->getDBCellDataP(HCell(x, 2), true);
            b->setDataSourceName(QStringLiteral("ds"));
            b->setFieldName(QLatin1String(field));
            b->setDataAttribution(attr);
            b->setTopParentType(HDBStyle::DataParentType_None);
            return b;
        };
        // The parent cell is set together with the custom parent type, which marks the parent as
        // one named by the design.
        const auto leftParent = [&](const HCell &cell, const HCell &parent) {
            HDBCellData *b = s->getDBCellDataP(cell, true);
            b->setLeftParentType(HDBStyle::DataParentType_Custom);
            b->setLeftParentCell(parent);
            b->setTopParentType(HDBStyle::DataParentType_None);
        };
        bind(1, "g", HDBStyle::DataAttribution_Group)->setLeftParentType(HDBStyle::DataParentType_None);
        bind(2, "price", HDBStyle::DataAttribution_List);
        leftParent(HCell(2, 2), HCell(1, 2));
        cell(0, 3, 2, QStringLiteral("=B2*2"));
        // This is the only setting that differs between the two cases; the rest of the sheet stays
        // the same.
        leftParent(HCell(3, 2), c.formulaParent);
        // The subtotal row under the group's rows.
        cell(0, 3, 3, QStringLiteral("=SUM(C2)"));
        // The subtotal hangs on the group, so it is made once per group and not once per row.
        leftParent(HCell(3, 3), HCell(1, 2));
        report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("x"));
        report->dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("g"), { "a", "a", "b" } },
                                                      { QStringLiteral("price"), { 1, 2, 4 } } };
        // The collector has to be in place before expand(), or messages of that run would be
        // missed.
        TestSupport::CategoryWarnings warnings("tabulex.template");
        expand();
        int sweeps = 0;
        EXPECT_EQ(sweepAll(sweeps), 0);
        // Returns the values of all expanders of one design cell, in the order of the engine's
        // list. That order is not part of what is tested, so the callers sort them.
        const auto values = [&](const HCell &design) {
            QStringList out;
            const HDBCellModel *m = engine(0)->m_cellModelMap->value(design);
            for (HDBCellExpander *e : engine(0)->m_allExpanderList) {
                if (e->m_model == m)
                    out << e->m_value;
            }
            return out;
        };
        if (*c.warning) {
            const QStringList said = warnings.messages().filter(QStringLiteral("the formula refers"));
            // There are two groups and so more than one instance of the formula, yet the message
            // must come once, for the design cell.
            ASSERT_EQ(said.size(), 1) << warnings.messages().join('\n').toStdString();
            // Only the start of the message is compared, up to the name of the parent; what
            // follows may change freely.
            EXPECT_TRUE(said.first().startsWith(QLatin1String(c.warning))) << said.first().toStdString();
        } else {
            QStringList rows = values(HCell(3, 2));
            rows.sort();
            EXPECT_EQ(rows, c.rows);
            // Without the script library this run leaves SUM to it; what
            // counts is the rows of the group it is handed.
            QStringList totals = values(HCell(3, 3));
            totals.sort();
            EXPECT_EQ(totals, c.totals);
            EXPECT_EQ(warnings.messages(), QStringList());
        }
    }
}

// ---- Conditional properties and comments ----

TEST_F(ExprsTest, AConditionThatHoldsColoursTheCellAndRaisesTheAlert)
{
    const QRgb red = 0xFFFF0000u;
    const struct {
        const char *name;
        const char *condition;
        bool applies;
    } cases[] = {
        { "holds", "=Sheet1!B2>3", true },
        { "holds, written without =", "Sheet1!B2>3", true },
        { "does not hold", "=Sheet1!B2>30", false },
        { "empty: always", "", true },
        { "not a valid condition", "=>>", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        cell(0, 2, 2, QStringLiteral("5"));
        auto *property = new HCondProperty;
        // The property is made with a plain new, so it is booked by hand. Without this the count
        // would not match the baseline once its owner deletes it.
        addMallocCount();
        property->setCondStr(QString::fromUtf8(c.condition));
        property->addCondProperty_BKColor(HStyle::CondPropertyBKColorType_Cell, QColor(red));
        HCondPropertys list;
        list.append(property);
        // The list is moved into the map, so that the property ends up in the sheet's map and not
        // in the local list as well.
        sheets[0]->condPropertysMapPtr()->insert(HCell(2, 2), std::move(list));
        expand();
        HDBExpandEngine *e = engine(0);
        e->calcAllCondExpr();
        HDBCellExpander *b2 = at(0, 2, 2);
        // B2 is 5, so 5>3 colours the cell and 5>30 does not. A condition that cannot be evaluated
        // counts as one that does not hold, while an empty one holds.
        EXPECT_EQ(e->m_condBKColors.contains(b2), c.applies);
        EXPECT_EQ(e->m_condBKColors.value(b2, 0), c.applies ? red : 0u);
        // The alert belongs to the report and not to the cell, so it tells whether some property
        // applied during the run.
        EXPECT_EQ(report->triggerAlert(), c.applies);
    }
}

// The property has no condition, so it applies without being evaluated, and its five items can be
// checked in one run.
TEST_F(ExprsTest, ItemsOfAnAppliedPropertyChangeTheExpandedCell)
{
    cell(0, 2, 2, QStringLiteral("5"));
    auto *property = new HCondProperty;
    addMallocCount();
    HFont font;
    font.setBold(true);
    property->addCondProperty_Font(font, QColor(0, 0, 255));
    property->addCondProperty_Frame(HStyle::LineWidthType3, QColor(0, 255, 0));
    property->addCondProperty_BKColor(HStyle::CondPropertyBKColorType_Row, QColor(1, 2, 3));
    property->addCondProperty_AddStr(QStringLiteral("<"), QStringLiteral(">"), QString());
    property->addCondProperty_RowHeight(40);
    HCondPropertys list;
    list.append(property);
    sheets[0]->condPropertysMapPtr()->insert(HCell(2, 2), std::move(list));
    expand();
    HDBExpandEngine *e = engine(0);
    HDBCellExpander *b2 = at(0, 2, 2);
    e->calcAllCondExpr();
    EXPECT_TRUE(e->m_condFonts.value(b2).bold());
    // Colours are kept as 0xAARRGGBB with full opacity: QColor(0, 0, 255) becomes 0xFF0000FF.
    EXPECT_EQ(e->m_condFontColors.value(b2), 0xFF0000FFu);
    EXPECT_EQ(e->m_condFrameWidths.value(b2), int(HStyle::LineWidthType3));
    EXPECT_EQ(e->m_condFrameColors.value(b2), 0xFF00FF00u);
    // A row colour is filed under the output row and not under the expander that caused it, unlike
    // the font and the frame.
    EXPECT_EQ(e->m_condRowBKColors.value(b2->m_firstRow), 0xFF010203u);
    EXPECT_EQ(b2->m_firstRow->m_height, 40);
    // The added texts go into the shown text only. The value stays 5, so the number itself is not
    // changed by how it is displayed.
    EXPECT_EQ(b2->m_showText, QStringLiteral("<5>"));
    EXPECT_EQ(b2->m_value, QStringLiteral("5"));
}

TEST_F(ExprsTest, SizesSpreadOverTheLinesOfTheExpandedCellAndTextsMayBeComputed)
{
    // The expected heights follow one pattern: a single cell takes the height as it is, and a cell
    // spanning several rows or columns gives each of its rows the whole-number quotient plus 1. So
    // 100 over three rows is 33+1 = 34, 90 is 30+1 = 31, and 20 on one row across two columns is
    // 21.
    const struct {
        const char *name;
        int columns, rows; // the expander's span
        const char *height;
        QList<int> heights; // of output rows 2 to 4
        // An empty middle text keeps the cell's own x between the brackets, and any other one
        // replaces it. C3 is 5, so =C3*2 shows <10> and =C3*4 gives a height of 20.
        const char *added; // the middle text of the added text
        const char *shown;
    } cases[] = {
        { "one cell", 1, 1, "20", { 20, 10, 10 }, "", "<x>" },
        { "100 over three rows", 1, 3, "100", { 34, 34, 34 }, "", "<x>" },
        { "90 over three rows", 1, 3, "90", { 31, 31, 31 }, "", "<x>" },
        { "one row over two columns", 2, 1, "20", { 21, 10, 10 }, "mid", "<mid>" },
        { "a computed height", 1, 1, "=Sheet1!C3*4", { 20, 10, 10 }, "=Sheet1!C3*2", "<10>" },
        { "a computed height of this sheet", 1, 1, "=C3*4", { 20, 10, 10 }, "=C3*2", "<10>" },
        // D4 is an expression not computed yet.
        { "a height that waits keeps the item's", 1, 1, "=D4", { 7, 10, 10 }, "=D4+", "<=D4+>" },
        { "zero empties the cell", 1, 1, "0", { 0, 10, 10 }, "", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        cell(0, 2, 2, QStringLiteral("x"), false);
        cell(0, 3, 3, QStringLiteral("5"));
        cell(0, 4, 4, QStringLiteral("=1+1"));
        expand();
        HDBExpandEngine *e = engine(0);
        // The output is padded to at least six rows and columns, so that the spans set below have
        // real rows and columns to point to.
        while (e->outputRowCount() < 6 || e->outputColumnCount() < 6) {
            HRowAttribute row;
            row.m_height = 10;
            e->appendRow(row);
            e->appendColumn(HColumnAttribute());
        }
        // The lookups by index below read maps that this call refreshes; rows and columns just
        // appended are not to be counted on before it.
        e->updateColumnRowsIndexList();
        // Rows that came from the design bring their own height. Setting rows 2 to 4 to 10 makes
        // an untouched row easy to tell from a changed one.
        for (int r = 2; r <= 4; ++r)
            e->m_rowByIndex.value(r)->m_height = 10;
        HDBCellExpander *x = at(0, 2, 2);
        x->m_firstColumn = e->m_columnByIndex.value(2);
        // The span starts at index 2, so its last index is 1 plus the count: three rows run from 2
        // to 4, and a single one ends where it starts.
        x->m_lastColumn = e->m_columnByIndex.value(1 + c.columns);
        x->m_firstRow = e->m_rowByIndex.value(2);
        x->m_lastRow = e->m_rowByIndex.value(1 + c.rows);

        HCondProperty property;
        auto *height = new HCondProperty_RowHeight;
        addMallocCount();
        // This number is the fallback. It is used when the text below cannot be computed yet, as
        // with =D4, where row 2 ends up 7 high.
        height->setNewRowHeight(7);
        height->setNewRowHeightStr(QString::fromUtf8(c.height));
        property.append(height);
        property.addCondProperty_AddStr(
            QStringLiteral("<"), QStringLiteral(">"), QString::fromUtf8(c.added));
        // The height goes last, so a zero height empties the added text too.
        property.move(0, 1);
        // The property is applied to the expander directly, without calcAllCondExpr(), so no
        // condition and no map of the sheet takes part.
        property.changeCellProperty(x);

        for (int r = 2; r <= 4; ++r)
            EXPECT_EQ(e->m_rowByIndex.value(r)->m_height, c.heights.at(r - 2)) << "row " << r;
        EXPECT_EQ(x->m_showText, QString::fromUtf8(c.shown));
    }
}

// C3 carries the comment and the other cells feed it. No sweep is run, so that D4 stays an
// uncomputed expression for the case that waits on it.
TEST_F(ExprsTest, CommentExpressionsAreComputedAndUnresolvedOnesKept)
{
    const struct {
        const char *comment;
        const char *expected;
    } cases[] = {
        { "=1+2", "3" }, { "  =Sheet1!B2*2", "10" }, { "=B2*2", "10" },
        { "=A1+1", "1" }, // an empty cell adds nothing
        { "=D4+1", "=D4+1" }, // waits for an expression not computed yet
        { "=Sheet1!B2+'x'+", "5+'x'+" }, // resolved, but the script rejects it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.comment);
        fresh();
        cell(0, 2, 2, QStringLiteral("5"));
        cell(0, 3, 3, QStringLiteral("x"), false);
        cell(0, 4, 4, QStringLiteral("=1+1"));
        // The expression sits in the "t" member of the comment's JSON text; only that member's
        // result is compared.
        sheets[0]
            ->getCellDataP(3, 3, true)
            ->setComment(QStringLiteral("{\"t\":\"%1\"}").arg(QString::fromUtf8(c.comment)));
        expand();
        HDBExpandEngine *e = engine(0);
        e->calcAllCommentExpr();
        // A comment that waits keeps its text with the "=", ready for another try. One whose
        // references were resolved but whose script fails keeps the resolved text without the "=":
        // =Sheet1!B2+'x'+ becomes 5+'x'+.
        EXPECT_EQ(e->m_commentExprs.value(at(0, 3, 3)), QString::fromUtf8(c.expected));
    }
}

// ---- Control show conditions ----

// An engine of its own with one control expander at output cell (3, 5),
// whose data-entry row has its root at (2, 5).
TEST_F(ExprsTest, AControlConditionHidesTheControlAndWithAffectRowItsRow)
{
    // Cells are given as column and row, so the control is at C5 and the root of its row at B5.
    const HCell control(3, 5);
    const HCell root(2, 5);
    const struct {
        const char *name;
        const char *info;
        // With ownRoot the control is itself the root, so the hidden cell is the control's own;
        // otherwise it is looked up and comes out as B5.
        bool ownRoot;
        bool shown;
        QList<HCell> hidden;
    } cases[] = {
        { "false with AffectRow", R"({"ControlShowExpr":"1>2","AffectRow":true})", false, false,
            { root } },
        { "false, the control is its row's root", R"({"ControlShowExpr":"1>2","AffectRow":true})",
            true, false, { control } },
        { "false without AffectRow", R"({"ControlShowExpr":"1>2"})", false, false, {} },
        { "AffectRow false", R"({"ControlShowExpr":"1>2","AffectRow":false})", false, false, {} },
        { "AffectRow of another type", R"({"ControlShowExpr":"1>2","AffectRow":"true"})", false,
            false, {} },
        { "true", R"({"ControlShowExpr":"2>1","AffectRow":true})", false, true, {} },
        { "no condition", R"({"AffectRow":true})", false, true, {} },
        { "condition of another type", R"({"ControlShowExpr":false,"AffectRow":true})", false, true,
            {} },
        { "not an object", R"(["1>2"])", false, true, {} },
        { "not JSON", "ControlShowExpr", false, true, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        HDBCellData *b = sheets[0]->getDBCellDataP(HCell(3, 5), true);
        b->setControlInfo(QString::fromUtf8(c.info));
        // The engine is not run here. Its rows, model and expander are put together by hand, so
        // that the maps of controls hold exactly what the case needs.
        HDBExpandEngine *e = EngineSteps::newEngine(sheets[0]);
        report->expandEngineList().append(e);
        // Six columns and rows are enough for the indexes 3 and 5 used below.
        for (int i = 0; i < 6; ++i) {
            e->appendColumn(HColumnAttribute());
            e->appendRow(HRowAttribute());
        }
        e->updateColumnRowsIndexList();
        HDBCellModel *m = EngineSteps::newCellModel(e, sheets[0], 3, 5, b);
        auto *x = new HDBCellExpander(m);
        addMallocCount();
        e->m_allExpanderList.append(x);
        x->m_firstColumn = x->m_lastColumn = e->m_columnByIndex.value(3);
        x->m_firstRow = x->m_lastRow = e->m_rowByIndex.value(5);
        // The control starts as shown. A case without a usable condition must leave this true, and
        // only a false condition may turn it off.
        e->m_controlExpanders.insert(x, true);
        // A control is known either as a root, by its entry among the output cells, or as a member
        // of a row, by a link to the root. Just one of the two is filled in per case.
        if (c.ownRoot)
            e->m_controlOutputCells.insert(control, QStringLiteral("3,5;"));
        else
            e->m_controlRowRoots.insert(control, root);

        e->calcAllControlShowExpr();
        EXPECT_EQ(e->m_controlExpanders.value(x), c.shown);
        // Hiding the control and hiding its row are separate results: without AffectRow the
        // control is hidden and this list stays empty.
        EXPECT_EQ(e->m_hiddenControlRows.keys(), c.hidden);
    }
}

// ---- Plug-in option documents ----

TEST_F(ExprsTest, PluginOptionStringsAreRewrittenInNestedObjectsAndArrays)
{
    report->addDataSource(QStringLiteral("ds1"), QStringLiteral("demo"), QStringLiteral("x"));
    // The second field holds a quotation mark, so that the table text shows whether values are
    // escaped when a whole source is written as JSON.
    report->dsDataMap()[QStringLiteral("ds1")] = { { QStringLiteral("amount"), { 1, 2 } },
        { QStringLiteral("name"), { QStringLiteral("a\"q"), QStringLiteral("b") } } };
    // The source is stored field by field, but the text lists it row by row: the first row pairs
    // amount 1 with the first name. Numbers come out as quoted strings.
    const QString table
        = QStringLiteral(R"({"fieldNames": ["amount","name"],"datas": [["1","a\"q"],["2","b"]]})");
    cell(0, 2, 2, QStringLiteral("5"));
    cell(0, 4, 4, QStringLiteral("=1+1"));
    expand();
    HDBExpandEngine *e = engine(0);

    // The type decides what is touched. In a Chart a text must begin with "=" to be rewritten,
    // while a RichEditor text has its field tokens replaced in either case. An unknown field gives
    // an empty text.
    const struct {
        const char *name;
        const char *type;
        const char *text;
        QString expected;
    } cases[] = {
        { "computed", "Chart", "=1+2", QStringLiteral("3") },
        { "a cell of a sheet", "Chart", "=Sheet1!B2*2", QStringLiteral("10") },
        { "plain text stays", "Chart", "[ds1].[amount]", QStringLiteral("[ds1].[amount]") },
        { "field values", "Chart", "=[ds1].[amount]", QStringLiteral("1,2") },
        { "field values in a rich text", "RichEditor", "Sum of [ds1].[amount]!",
            QStringLiteral("Sum of 1,2!") },
        { "a whole source", "Chart", "=[ds1]", table },
        { "a whole source in a rich text", "RichEditor", "=[ds1]", table },
        { "unknown field", "Chart", "=[ds1].[nope]", QString() },
        { "unknown source loses its brackets", "Chart", "=[nope]", QStringLiteral("nope") },
        // No current cell without an expander: the call stays and the
        // repeated resolving ends once it changes nothing.
        { "a call that stays", "Chart", "=COLINDEX()", QStringLiteral("COLINDEX()") },
        { "a cell of this sheet", "Chart", "=B2*2", QStringLiteral("10") },
        // D4 is an expression not computed yet.
        { "a reference that waits", "Chart", "=D4+1", QStringLiteral("=D4+1") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document doc;
        doc.SetObject();
        // Strings and members have to come from the allocator of this document, since it owns
        // their memory.
        auto &a = doc.GetAllocator();
        const rapidjson::Value text(c.text, a);
        // The same text at the top, in a nested object and inside arrays.
        rapidjson::Value inner(rapidjson::kObjectType);
        // AddMember and PushBack move their argument and leave it null, so each place gets a fresh
        // copy and text itself stays usable.
        inner.AddMember("s", rapidjson::Value(text, a), a);
        rapidjson::Value list(rapidjson::kArrayType);
        list.PushBack(rapidjson::Value(text, a), a);
        rapidjson::Value nested(rapidjson::kArrayType);
        rapidjson::Value deep(rapidjson::kObjectType);
        deep.AddMember("s", rapidjson::Value(text, a), a);
        nested.PushBack(deep, a);
        list.PushBack(nested, a);
        inner.AddMember("list", list, a);
        doc.AddMember("s", rapidjson::Value(text, a), a);
        doc.AddMember("inner", inner, a);
        // A number among the strings shows that members of other types pass through unchanged.
        doc.AddMember("n", 5, a);

        // The null expander means that there is no current cell, which is why COLINDEX() cannot be
        // resolved in the table above.
        e->parseElementOfJsonObj(nullptr, doc, QString::fromUtf8(c.type), a);

        const auto str = [](const rapidjson::Value &v) {
            return QString::fromUtf8(v.GetString(), int(v.GetStringLength()));
        };
        EXPECT_EQ(str(doc["s"]), c.expected);
        EXPECT_EQ(str(doc["inner"]["s"]), c.expected);
        EXPECT_EQ(str(doc["inner"]["list"][0]), QString::fromUtf8(c.text))
            << "strings directly in an array are left alone";
        // An array is still searched for objects, even one array inside another; only the strings
        // lying directly in it are skipped.
        EXPECT_EQ(str(doc["inner"]["list"][1][0]["s"]), c.expected);
        EXPECT_EQ(doc["n"].GetInt(), 5);
    }
}

// A parameter in a plug-in option is a value: a script literal where the
// option is evaluated, the value as it stands where it is shown.
TEST_F(ExprsTest, PluginOptionParametersAreValues)
{
    HReportParams *params = report->getReportParams();
    const auto add = [&](const char *name, int type, const char *value) {
        auto *p = new HReportParam(params);
        p->setName(QString::fromUtf8(name));
        p->setDataType(type);
        p->setValue(QString::fromUtf8(value));
        params->addReportParam(p);
    };
    // The value holds both kinds of quotation mark and a //. Pasted bare into the script it would
    // change its meaning; as a literal it has to come out character for character.
    add("p", HReportParam::Text, "' + \"pwn\" //");
    add("east", HReportParam::Text, "East");
    // As a value this gives 10-(-5) = 15. Pasted in as plain text it would read 10--5, which is
    // not a subtraction.
    add("neg", HReportParam::Integer, "-5");
    params->checkReportParams();
    cell(0, 2, 2, QStringLiteral("5"));
    expand();

    // The third row has no "=", so nothing is evaluated and East appears without quotation marks.
    // The second shows that a RichEditor text with "=" is evaluated like that of a Chart.
    const struct {
        const char *type;
        const char *text;
        const char *expected;
    } cases[] = {
        { "Chart", "=\"R: \" + @{p}", "R: ' + \"pwn\" //" },
        { "RichEditor", "=\"R: \" + @{p}", "R: ' + \"pwn\" //" },
        { "RichEditor", "p=@{east}", "p=East" },
        { "Chart", "=10-@{neg}", "15" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        rapidjson::Document doc;
        doc.SetObject();
        doc.AddMember("s", rapidjson::Value(c.text, doc.GetAllocator()), doc.GetAllocator());
        engine(0)->parseElementOfJsonObj(
            nullptr, doc, QString::fromUtf8(c.type), doc.GetAllocator());
        EXPECT_STREQ(doc["s"].GetString(), c.expected);
    }
}

TEST_F(ExprsTest, FieldValuesAreNotReadAsTokensAgain)
{
    // Values are outside input: one that reads like two field tokens would
    // make the text grow for ever if the search looked into it.
    report->addDataSource(QStringLiteral("ds1"), QStringLiteral("demo"), QStringLiteral("x"));
    // The only value of the field repeats its own token twice, so each further replacement would
    // double the number of tokens.
    report->dsDataMap()[QStringLiteral("ds1")]
        = { { QStringLiteral("f"), { QStringLiteral("[ds1].[f] [ds1].[f]") } } };
    // No cell is written; the run is needed only so that engine(0) exists.
    expand();
    rapidjson::Document doc;
    doc.SetObject();
    doc.AddMember("s", "<[ds1].[f]>", doc.GetAllocator());
    engine(0)->parseElementOfJsonObj(
        nullptr, doc, QStringLiteral("RichEditor"), doc.GetAllocator());
    // The token is replaced once, and the search goes on behind the inserted value, so the two
    // tokens in it stay as text.
    EXPECT_STREQ(doc["s"].GetString(), "<[ds1].[f] [ds1].[f]>");

    QString unknown = QStringLiteral("x [zz]");
    // Called directly, an unknown source is reported by false and the text is left as it was,
    // brackets included.
    EXPECT_FALSE(engine(0)->replaceDSData(unknown, QStringLiteral("[zz]")));
    EXPECT_EQ(unknown, QStringLiteral("x [zz]"));
}

} // namespace
