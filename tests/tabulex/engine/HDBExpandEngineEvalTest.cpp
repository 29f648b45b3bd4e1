// Expression evaluation over a report of two design sheets: parameters,
// "$(" groups, cells of another sheet, COLINDEX() and the references that
// wait for the resolver of this sheet's cells.
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/tabulex/engine/EngineFixture.h"

namespace {

class EvalTest : public EngineFixture {
protected:
    EvalTest()
        : EngineFixture(2)
    {
    }

    void SetUp() override
    {
        EngineFixture::SetUp();
        sheet->setSheetName(QStringLiteral("Sheet1"));
        other = qobject_cast<HDBSheet *>(report->getSheetByIndex(1));
        ASSERT_NE(other, nullptr);
        other->setSheetName(QStringLiteral("Sheet2"));
        newEngine();
        // Outside input: the values hold what reads like a reference and a
        // call.
        addParam("dept", HReportParam::Text, QStringLiteral("Sales"));
        addParam("code", HReportParam::Text, QStringLiteral("AB12"));
        addParam(
            "sql", HReportParam::Text, QStringLiteral("SQLGETDATA(\"demo\",\"select 1\",1,1,0)"));
        addParam("n", HReportParam::Integer, QStringLiteral("7"));
        addParam("ka", HReportParam::Text, QStringLiteral("a"));
        addParam("kq", HReportParam::Text, QStringLiteral("b\",\"amount=20"));
        addParam("cell", HReportParam::Text, QStringLiteral("A1"));
    }

    void addParam(const char *name, int type, const QString &defaultValue)
    {
        auto *p = new HReportParam(report->getReportParams());
        p->setName(QString::fromLatin1(name));
        p->setDataType(type);
        p->setDefaultValue(defaultValue);
        report->getReportParams()->addReportParam(p);
    }

    // An expander of this engine in output column 3.
    HDBCellExpander *expanderInColumn3()
    {
        for (int i = 0; i < 4; ++i)
            engine->appendColumn(HColumnAttribute());
        engine->updateColumnRowsIndexList();
        auto *e = new HDBCellExpander(nullptr);
        addMallocCount();
        engine->m_allExpanderList.append(e);
        e->m_firstColumn = *engine->columnIndex(3);
        return e;
    }

    // A1: a bound number cell with one occurrence, in output column 1 and
    // row 2, holding 5.
    HDBCellExpander *a1Occurrence()
    {
        HDBCellData *binding = sheet->getDBCellDataP(HCell(1, 1), true);
        binding->setDataSourceName(QStringLiteral("ds"));
        binding->setFieldName(QStringLiteral("amount"));
        sheet->getCellDataP(1, 1, true)->setDataType(QVariant::Double);
        HDBCellModel *model = EngineSteps::newCellModel(engine, sheet, 1, 1, binding);
        model->m_rootParent = model;
        while (engine->outputRowCount() < 4)
            engine->appendRow(HRowAttribute());
        while (engine->outputColumnCount() < 4)
            engine->appendColumn(HColumnAttribute());
        engine->updateColumnRowsIndexList();
        auto *e = new HDBCellExpander(model);
        addMallocCount();
        engine->m_allExpanderList.append(e);
        model->m_ownerTable[e] = { e };
        e->setIndex(0);
        e->m_value = QStringLiteral("5");
        e->m_firstColumn = *engine->columnIndex(1);
        e->m_firstRow = *engine->rowIndex(2);
        return e;
    }

    enum On { None, Column3, A1 };

    HDBSheet *other = nullptr;
};

TEST_F(EvalTest, ResolvesWhatTheEngineKnows)
{
    HDBCellExpander *inColumn3 = expanderInColumn3();
    HDBCellExpander *a1 = a1Occurrence();
    // An injected source: rows 0, 2 and 3 have k = a; row 2 holds a null.
    report->dsDataMap()[QStringLiteral("ds")] = {
        { QStringLiteral("k"),
            { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a"),
                QStringLiteral("a") } },
        { QStringLiteral("amount"), { 10, 20, QVariant(), 7 } },
    };
    report->dsFieldTypeMap()[QStringLiteral("ds")]
        = { { QStringLiteral("k"), 1 }, { QStringLiteral("amount"), 2 } };
    const QString script = QStringLiteral("\"Sales\"");
    const struct {
        const char *name;
        const char *expr;
        On on; // the evaluating expander
        int status;
        QString result;
    } cases[] = {
        // Parameters go in as script literals; a name that is no parameter
        // stays as written.
        { "parameter and unknown name", "=@{dept}+@{nope}", None, 0,
            script + QStringLiteral("+@{nope}") },
        { "number parameter", "=@{n}*2", None, 0, QStringLiteral("7*2") },
        { "group first", "=$(1+2)*2", None, 0, QStringLiteral("3*2") },
        { "nested groups", "=$(10-$(1+2))", None, 0, QStringLiteral("7") },
        // A value that reads like a reference or a call stays a literal:
        // no reference waits for a later pass, no query runs.
        { "value like a reference", "=@{code}", None, 0, QStringLiteral("\"AB12\"") },
        { "value like a call", "=@{sql}", None, 0,
            HParamValue::scriptString(QStringLiteral("SQLGETDATA(\"demo\",\"select 1\",1,1,0)")) },
        // The group's result, computed from the value, is a value as well.
        { "group over a value like a reference", "=$(@{code})", None, 0, QStringLiteral("AB12") },
        // Data-set calls: a whole expression that is the list becomes a
        // bracketed list; aggregates leave the nulls out of the average.
        { "array as list", "=DSGETDATAARRAY(\"ds\",\"amount\",\"k=a\",0)", None, 0,
            QStringLiteral("[10,,7]") },
        { "array with sum", "=DSGETDATAARRAY(\"ds\",\"amount\",\"k=a\",\"SUM\",0)*2", None, 0,
            QStringLiteral("17*2") },
        { "array with average", "=DSGETDATAARRAY(\"ds\",\"amount\",\"k=a\",\"AVG\",0)", None, 0,
            QStringLiteral("8.5") },
        { "array without match", "=DSGETDATAARRAY(\"ds\",\"amount\",\"k=z\",\"SUM\",-1)", None, 0,
            QStringLiteral("-1") },
        { "parameter value in a condition", "=DSGETDATA(\"ds\",\"k\",\"amount=@{n}\",'none')",
            None, 0, QStringLiteral("\"a\"") },
        // A text value is matched as the caller gave it; its quote cannot
        // end the condition and add one, nor is it read as a cell.
        { "text value in a condition", "=DSGETDATA(\"ds\",\"amount\",\"k=@{ka}\",'none')",
            None, 0, QStringLiteral("10") },
        { "value holding a quote and a condition", "=DSGETDATA(\"ds\",\"amount\",\"k=@{kq}\",'none')",
            None, 0, QStringLiteral("'none'") },
        { "value naming a cell", "=DSGETDATA(\"ds\",\"amount\",\"k=@{cell}\",'none')",
            None, 0, QStringLiteral("'none'") },
        { "sheet that does not exist", "=Sheet9!A1+1", None, 0,
            QStringLiteral("Sheet9 invalid+1") },
        { "column index", "=COLINDEX()+1", Column3, 0, QStringLiteral("3+1") },
        // Left open: without an expander there is no current column.
        { "column index without expander", "=COLINDEX()+1", None, 0,
            QStringLiteral("COLINDEX()+1") },
        { "& reference without expander", "=&A1", None, 0, QStringLiteral("!@1@!") },
        { "offset without expander", "=A1:-1", None, 0, QStringLiteral("!@1@!") },
        // This sheet's cells: without a current cell every occurrence; from
        // a cell outside A1's groups every occurrence too; "&A1" from A1's
        // own occurrence is its number.
        { "same-sheet reference", "=A1+1", None, 0, QStringLiteral("5+1") },
        { "same-sheet reference with expander", "=A1+1", Column3, 0, QStringLiteral("5+1") },
        { "& reference with expander", "=&A1", A1, 0, QStringLiteral("1") },
        { "cell without model", "=C9+1", Column3, 0, QStringLiteral("+1") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString expr = QString::fromUtf8(c.expr);
        EXPECT_EQ(engine->parseExpression(
                      c.on == Column3 ? inColumn3 : c.on == A1 ? a1 : nullptr, expr, 0, true,
                      false, true),
            c.status);
        EXPECT_EQ(expr, c.result);
    }
    EXPECT_EQ(engine->m_exprDepth, 0);
}

TEST_F(EvalTest, AValueIsNeverReadForThePlaceholdersOfLaterItems)
{
    // The tokenizer numbers A1 "!@1@!" and C9 "!@2@!"; A1's value reads
    // like the second placeholder and must come out as it is (quoted, as
    // a text value is), not as C9's value.
    HDBCellExpander *a1 = a1Occurrence();
    a1->m_value = QStringLiteral("!@2@!");
    QString expr = QStringLiteral("=A1+C9");
    EXPECT_EQ(engine->parseExpression(nullptr, expr, 0, true, false, true), 0);
    EXPECT_EQ(expr, QStringLiteral("\"!@2@!\"+"));
}

TEST_F(EvalTest, AFormulaKeepsItsEqualSignAndItsParameterLiterals)
{
    QString expr = QStringLiteral("=@{code}+COLINDEX()");
    EXPECT_EQ(engine->parseExpression(nullptr, expr, 0, false, false, true), 0);
    EXPECT_EQ(expr, QStringLiteral("=\"AB12\"+COLINDEX()"));
    // A reference of this sheet becomes the output address of its
    // occurrence; unquoted, as in the spread reports that keep formulas.
    a1Occurrence();
    report->setSpreadReport(true);
    report->option().setNotCalcExpr(true);
    expr = QStringLiteral("=A1+@{code}");
    EXPECT_EQ(engine->parseExpression(nullptr, expr, 0, false, false, true), 0);
    EXPECT_EQ(expr, QStringLiteral("=A2+\"AB12\""));
}

TEST_F(EvalTest, AnotherSheetsCellWaitsUntilItsModelIsExpanded)
{
    // Sheet2!A1: a bound cell (the sheet keeps its records) whose one
    // expander holds 42.
    HDBCellData *binding = other->getDBCellDataP(HCell(1, 1), true);
    binding->setDataSourceName(QStringLiteral("ds"));
    binding->setFieldName(QStringLiteral("amount"));
    HCellData *cellData = other->getCellDataP(HCell(1, 1), true);
    cellData->setDataType(QVariant::Double);
    const qint64 baseline = mallocCount();
    {
        auto *second = new HDBExpandEngine(other);
        addMallocCount();
        report->expandEngineList().append(second);
        second->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
        addMallocCount();
        auto *model = new HDBCellModel(other, second);
        addMallocCount();
        second->m_cellModelMap->insert(HCell(1, 1), model);
        model->m_dbCellData = binding;
        model->m_cellData = cellData;
        model->m_rootParent = model;

        QString expr = QStringLiteral("=Sheet2!A1+1");
        EXPECT_EQ(engine->parseExpression(nullptr, expr, 0, true, false, true), 2)
            << "not expanded yet";
        EXPECT_EQ(expr, QStringLiteral("=Sheet2!A1+1"));

        model->m_isExpanded = true;
        EXPECT_EQ(engine->parseExpression(nullptr, expr, 0, true, false, true), 2)
            << "expanded without instances: the sheet is there, the value is not";

        auto *e = new HDBCellExpander(model);
        addMallocCount();
        second->m_allExpanderList.append(e);
        model->m_ownerTable[e] = { e };
        for (int i = 0; i < 5; ++i) {
            second->appendColumn(HColumnAttribute());
            second->appendRow(HRowAttribute());
        }
        second->updateColumnRowsIndexList();
        e->m_firstColumn = *second->columnIndex(2);
        e->m_firstRow = *second->rowIndex(4);
        e->m_value = QStringLiteral("42");
        EXPECT_EQ(engine->parseExpression(nullptr, expr, 0, true, false, true), 0);
        EXPECT_EQ(expr, QStringLiteral("42+1"));
        EXPECT_EQ(engine->m_modelTexts.value(model), QStringLiteral("42"));

        // The joined values are kept for the rest of the run.
        e->m_value = QStringLiteral("5");
        expr = QStringLiteral("=Sheet2!A1");
        EXPECT_EQ(engine->parseExpression(nullptr, expr, 0, true, false, true), 0);
        EXPECT_EQ(expr, QStringLiteral("42"));

        // A cell the other sheet has no model for, and a formula that keeps
        // the reference: the output address of the instance.
        expr = QStringLiteral("=Sheet2!C3+Sheet2!A1");
        EXPECT_EQ(engine->parseExpression(nullptr, expr, 0, true, false, true), 0);
        EXPECT_EQ(expr, QStringLiteral("Sheet2!C3 invalid+!@2@!"));
        expr = QStringLiteral("=Sheet2!A1");
        EXPECT_EQ(engine->parseExpression(nullptr, expr, 0, false, false, true), 0);
        EXPECT_EQ(expr, QStringLiteral("=Sheet2!B4"));

        report->expandEngineList().clear();
    }
    EXPECT_EQ(mallocCount(), baseline);
}

} // namespace
