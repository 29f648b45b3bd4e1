// The generation driver over design sheets built in the test, with rows put
// straight into the report object's tables: the expression sweeps across
// sheets, sheet names, print conditions, the report objects of other
// templates, sheet-reference cycles and the live-object count.
#include "tabulex/report/HTabulex.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <utility>

#include <memory>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/tabulex/report/OutputSheetText.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"

namespace {

using Attr = HDBStyle::HDataAttribution;

// Deletes the report objects of other templates that the test left in the
// process's list (they go with deleteLater).
void dropOtherReports()
{
    HTabulex::clearOtherTabulexList();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class GenerateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        ASSERT_TRUE(m_run.begin(dropOtherReports));
    }
    void TearDown() override
    {
        report.reset();
        dropOtherReports();
        m_run.end();
        EXPECT_EQ(mallocCount(), m_run.baseline()) << "every object of the run is deleted";
    }

    // A report object with sheetCount design sheets named S1, S2, ...
    void make(int sheetCount)
    {
        report = std::make_unique<HTabulex>(nullptr, sheetCount);
        for (int i = 0; i < sheetCount; ++i)
            design(i)->setSheetName(QStringLiteral("S%1").arg(i + 1));
        HTabulex::s_errorID = 0;
    }
    HDBSheet *design(int i) const { return report->getDBSheetByIndex(i); }
    // Binds the cell of the first design sheet as a list of field "v" of
    // data source "ds".
    void listField(int x, int y) const
    {
        HDBCellData *b = design(0)->getDBCellDataP(HCell(x, y), true);
        b->setDataSourceName(QStringLiteral("ds"));
        b->setFieldName(QStringLiteral("v"));
        b->setDataAttribution(HDBStyle::DataAttribution_List);
    }
    // A plain cell; one that begins with "=" is an expression cell with a
    // number type, so other expressions read its value as a number.
    static void text(HDBSheet *s, int x, int y, const QString &t)
    {
        s->setSingleCellText(x, y, t, QString());
        if (t.startsWith(QLatin1Char('='))) {
            s->setSingleCellExpression(x, y, true);
            s->getCellDataP(x, y, true)->setDataType(QVariant::Double);
        }
    }
    QStringList outputNames() const
    {
        QStringList names;
        for (HSheet *s : report->reportSheetList())
            names << s->sheetName();
        return names;
    }
    QString errorFile() const { return m_run.errorFile(); }
    QString valueOf(int sheet, const HCell &cell) const
    {
        return OutputSheetText::expanderValue(*report, sheet, cell);
    }

    std::unique_ptr<HTabulex> report;

private:
    GenerationRun m_run;
};

// ---- Expression sweeps across sheets ----

TEST_F(GenerateTest, ExpressionsThatWaitForEachOtherEndWith3008NamingTheCells)
{
    make(2);
    text(design(0), 1, 1, QStringLiteral("=S2!A1+1"));
    text(design(1), 1, 1, QStringLiteral("=S1!A1+1"));
    EXPECT_EQ(report->generateReportSheets(true, false, false, false, false), 3008);
    EXPECT_EQ(HTabulex::s_errorID, 3008);
    EXPECT_EQ(errorFile().contains(QStringLiteral("公式循环涉及以下单元格:S1.A1,S2.A1。")), true)
        << errorFile().toStdString();
}

// "$(" groups nested deeper than the evaluator follows make the formula
// fail as a wrong formula does (its text stays), not wait for a pass that
// never comes and end the report as a cycle; shallower ones are computed.
TEST_F(GenerateTest, DeeplyNestedGroupsFailTheFormulaAlone)
{
    const auto nested = [](int depth) {
        return QStringLiteral("=") + QStringLiteral("$(").repeated(depth) + QStringLiteral("1")
            + QStringLiteral("+1)").repeated(depth);
    };
    make(1);
    text(design(0), 1, 1, nested(8));
    text(design(0), 1, 2, nested(200));
    text(design(0), 1, 3, QStringLiteral("=2+2"));
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0)
        << errorFile().toStdString();
    EXPECT_EQ(valueOf(0, HCell(1, 1)), QStringLiteral("9"));
    EXPECT_EQ(valueOf(0, HCell(1, 2)), nested(200));
    EXPECT_EQ(valueOf(0, HCell(1, 3)), QStringLiteral("4"));
}

// Within one sheet a formula waits for the one it names to be computed
// first, in the same pass: a long chain of cells each naming the next is
// computed in passes a bounded number, not one pass a link; a cycle among
// them still ends with 3008.
TEST_F(GenerateTest, ChainsOfFormulasSettleInOnePass)
{
    constexpr int Links = 2000;
    for (const bool cycle : {false, true}) {
        SCOPED_TRACE(cycle ? "cycle" : "chain");
        make(1);
        design(0)->setRowCount(Links + 2);
        for (int y = 1; y < Links; ++y)
            text(design(0), 1, y, QStringLiteral("=A%1+1").arg(y + 1));
        text(design(0), 1, Links, cycle ? QStringLiteral("=A1+1") : QStringLiteral("=1"));
        if (cycle) {
            EXPECT_EQ(report->generateReportSheets(true, false, false, false, false), 3008);
            continue;
        }
        ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0)
            << errorFile().toStdString();
        EXPECT_EQ(valueOf(0, HCell(1, 1)), QString::number(Links));
        EXPECT_EQ(valueOf(0, HCell(1, Links / 2)), QString::number(Links - Links / 2 + 1));
    }
}

TEST_F(GenerateTest, AForwardReferenceSettlesASweepLater)
{
    // S1 reads S2 and S2 reads S3, each computed only after the sheet
    // before it was tried: the first sweep settles S3, the next S2, then S1.
    make(3);
    text(design(0), 1, 1, QStringLiteral("=S2!A1*2"));
    text(design(1), 1, 1, QStringLiteral("=S3!A1+1"));
    text(design(2), 1, 1, QStringLiteral("=1+2"));
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0)
        << errorFile().toStdString();
    EXPECT_EQ(valueOf(2, HCell(1, 1)), QStringLiteral("3"));
    EXPECT_EQ(valueOf(1, HCell(1, 1)), QStringLiteral("4"));
    EXPECT_EQ(valueOf(0, HCell(1, 1)), QStringLiteral("8"));
}

TEST_F(GenerateTest, ReportVariablesAreComputedOnceAndReadOnEverySheet)
{
    // ##n reads a parameter; S1 also reads its own cells, S2 a variable
    // built on another. Each run computes them afresh from its parameters.
    make(2);
    auto *p = new HReportParam(report->getReportParams());
    p->setName(QStringLiteral("n"));
    p->setDataType(HReportParam::Integer);
    p->setDefaultValue(QStringLiteral("4"));
    report->getReportParams()->addReportParam(p);
    QMap<QString, QString> &vars = report->reportVariables().variables();
    vars.insert(QStringLiteral("##n"), QStringLiteral("=@{n}*10"));
    vars.insert(QStringLiteral("##total"), QStringLiteral("=##n+1"));
    vars.insert(QStringLiteral("##unit"), QStringLiteral("kg"));
    text(design(0), 1, 1, QStringLiteral("=##n+A2"));
    text(design(0), 1, 2, QStringLiteral("=B2*2"));
    text(design(0), 2, 2, QStringLiteral("=3"));
    text(design(1), 1, 1, QStringLiteral("=##total"));
    design(1)->setSingleCellText(2, 1, QStringLiteral("=\"##unit\""), QString());
    design(1)->setSingleCellExpression(2, 1, true);
    for (const char *n : { "4", "5" }) {
        SCOPED_TRACE(n);
        p->setDefaultValue(QString::fromUtf8(n));
        ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0)
            << errorFile().toStdString();
        const int tens = QString::fromUtf8(n).toInt() * 10;
        EXPECT_EQ(valueOf(0, HCell(1, 1)), QString::number(tens + 6));
        EXPECT_EQ(valueOf(1, HCell(1, 1)), QString::number(tens + 1));
        EXPECT_EQ(valueOf(1, HCell(2, 1)), QStringLiteral("kg"));
    }
}

// ---- Sheet names ----

TEST_F(GenerateTest, SheetNamesGivenByExpressions)
{
    const struct {
        const char *name;
        QString design;
        QString output;
    } cases[] = {
        { "plain name", "Sales", "Sales" },
        { "computed", "=\"Q\"+(1+2)", "Q3" },
        { "quoted text loses quotes and its =", "='=2*3'", "6" },
        { "parameter substituted", "=@{year}+1", "2025" },
        { "failing expression keeps its text without =", "=Sales(", "Sales(" },
        { "an apostrophe at an end goes, as in a workbook", "='abc", "abc" },
        { "empty after =", "=", "" },
        // A value is a script text, never script or SQL quotes.
        { "a text value as it stands", "=\"S-\" + @{who}", "S-O'Brien" },
        { "a value that would close the text", "=\"S-\" + @{code}", "S-_'+(6_7)__" },
        { "characters a workbook refuses", "=\"[a]:b?*\"", "_a__b__" },
        { "cut to 31 characters", "=\"x\".repeat(40)", QString(31, QLatin1Char('x')) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make(1);
        auto *p = new HReportParam(report->getReportParams());
        p->setName(QStringLiteral("year"));
        p->setDataType(HReportParam::Integer);
        p->setValue(QStringLiteral("2024"));
        report->getReportParams()->addReportParam(p);
        for (const auto &text : { std::make_pair("who", "O'Brien"),
                                  std::make_pair("code", "\\'+(6*7)//") }) {
            auto *t = new HReportParam(report->getReportParams());
            t->setName(QString::fromUtf8(text.first));
            t->setDataType(HReportParam::Text);
            t->setValue(QString::fromUtf8(text.second));
            report->getReportParams()->addReportParam(t);
        }
        report->getReportParams()->checkReportParams();
        design(0)->setSheetName(c.design);
        ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
        EXPECT_EQ(outputNames(), QStringList{ c.output });
        EXPECT_EQ(design(0)->sheetName(), c.design) << "the design sheet keeps its name";
    }
}

TEST_F(GenerateTest, SheetNamesFromTheResetOption)
{
    const struct {
        const char *name;
        QString option;
        QStringList names;
    } cases[] = {
        { "empty first entry keeps the name", R"({"SheetNames":["","Second"]})", { "S1", "Second", "S3" } },
        { "entries beyond the sheets ignored", R"({"SheetNames":["a","b","c","d"]})", { "a", "b", "c" } },
        { "not a text is left out", R"({"SheetNames":[1,"b"]})", { "S1", "b", "S3" } },
        { "not an array", R"({"SheetNames":"a"})", { "S1", "S2", "S3" } },
        { "not JSON", "SheetNames", { "S1", "S2", "S3" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make(3);
        report->setResetOption(c.option);
        ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
        EXPECT_EQ(outputNames(), c.names);
    }
}

// ---- Print conditions and report kinds ----

TEST_F(GenerateTest, APrintConditionRemovesItsSheetAndTheRestMoveUp)
{
    const struct {
        const char *name;
        QString conditions[3];
        bool mainReport;
        QStringList names;
    } cases[] = {
        { "middle sheet dropped", { "", "1==1", "" }, true, { "S1", "S3" } },
        { "two in a row dropped", { "true", "2>1", "" }, true, { "S3" } },
        { "false and failing conditions keep", { "1==2", "nosuch(", "" }, true, { "S1", "S2", "S3" } },
        { "a report of another template stops before", { "", "1==1", "" }, false, { "S1", "S2", "S3" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make(3);
        report->setMainReport(c.mainReport);
        for (int i = 0; i < 3; ++i)
            design(i)->sheetOption().setPrintExpr(c.conditions[i]);
        ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
        EXPECT_EQ(outputNames(), c.names);
        ASSERT_EQ(report->expandEngineList().size(), c.names.size());
        for (int k = 0; k < c.names.size(); ++k) {
            HDBExpandEngine *engine = report->expandEngineList().at(k);
            EXPECT_EQ(engine->m_reportSheet, report->reportSheetList().at(k)) << k;
        }
    }
}

TEST_F(GenerateTest, AReportOfAnotherTemplateStopsAfterItsTexts)
{
    // A main report renames its sheets and marks sub-report sheets; another
    // template's report object does neither.
    for (const bool mainReport : { true, false }) {
        SCOPED_TRACE(mainReport ? "main report" : "other template");
        make(2);
        report->setMainReport(mainReport);
        report->setResetOption(R"({"SheetNames":["x","y"]})");
        ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
        const QStringList expected = mainReport ? QStringList{ "x", "y" } : QStringList{ "S1", "S2" };
        EXPECT_EQ(outputNames(), expected);
    }
}

TEST_F(GenerateTest, SheetScriptsRunBeforeExpansionAndAfterWriting)
{
    // Every sheet's script before its expansion, all of them before any
    // script after writing; a report of another template writes nothing and
    // runs no script after.
    for (const bool mainReport : { true, false }) {
        SCOPED_TRACE(mainReport ? "main report" : "other template");
        make(2);
        report->setMainReport(mainReport);
        QString result;
        ASSERT_TRUE(HPyExpr::runCalcExpr(QStringLiteral("driverOrder = ''"), QString(), result,
                                         QString()));
        for (int i = 0; i < 2; ++i) {
            const QString n = QString::number(i + 1);
            design(i)->sheetOption().setReportBeforeEvent(
                QStringLiteral("driverOrder = driverOrder + 'b%1 '").arg(n));
            design(i)->sheetOption().setReportEvent(
                QStringLiteral("driverOrder = driverOrder + 'a%1 '").arg(n));
        }
        ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
        ASSERT_TRUE(HPyExpr::runCalcExpr(QStringLiteral("driverOrder"), QString(), result,
                                         QString()));
        EXPECT_EQ(result, mainReport ? QStringLiteral("b1 b2 a1 a2 ") : QStringLiteral("b1 b2 "));
    }
}

TEST_F(GenerateTest, ShapesTakeStackingNumbersAboveTheGridInTheirOrder)
{
    make(1);
    HGraphicsScene *scene = design(0)->getGraphicsSceneP();
    ASSERT_NE(scene, nullptr);
    QList<HGraphicsRectItem *> items;
    for (const qreal z : { 5.0, -2.0, 3.0 }) {
        auto *item = new HGraphicsRectItem(0, 0, 5, 5);
        item->setZValue(z);
        scene->addItem(item);
        items << item;
    }
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    EXPECT_EQ(items.at(1)->zValue(), 1001);
    EXPECT_EQ(items.at(2)->zValue(), 1002);
    EXPECT_EQ(items.at(0)->zValue(), 1003);
}

TEST_F(GenerateTest, FixedSettingsComeBackAfterEveryRun)
{
    const struct {
        const char *name;
        bool paging, spread;
        int columns, rows, footBegin, footRows;
    } cases[] = {
        { "paged: restored", true, false, 2, 3, 6, 1 },
        { "paged spread report: restored", true, true, 2, 3, 6, 1 },
        { "unpaged: restored too", false, false, 2, 3, 6, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make(1);
        report->setSpreadReport(c.spread);
        HDBSheet *s = design(0);
        s->setFixedColumnCount(2);
        s->setFixedRowCount(3);
        s->setFixedFootBeginRow(6);
        s->setFixedFootRowCount(1);
        ASSERT_EQ(report->generateReportSheets(c.paging, false, false, false, false), 0);
        EXPECT_EQ(s->getFixColumnCount(), c.columns);
        EXPECT_EQ(s->getFixRowCount(), c.rows);
        EXPECT_EQ(s->getFixedFootBeginRow(), c.footBegin);
        EXPECT_EQ(s->getFixedFootRowCount(), c.footRows);
    }
}

TEST_F(GenerateTest, ASecondRunReplacesTheFirstAndDeletingTheReportFreesEverything)
{
    make(2);
    listField(1, 2);
    report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
    text(design(1), 1, 1, QStringLiteral("=1+1"));
    // Writing the output sheets drops the fetched rows: each run gets them
    // anew.
    const auto rows = [&] {
        report->dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("v"), { 1, 2, 3 } } };
    };
    rows();
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    rows();
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    EXPECT_EQ(report->expandEngineList().size(), 2);
    EXPECT_EQ(report->reportSheetList().size(), 2);
    rows();
    EXPECT_EQ(report->previewReport_i(), 0);
    // TearDown deletes the report object and checks the count.
}

TEST_F(GenerateTest, ModelRepaintRegionsNameTheOutputCells)
{
    // A2 lists three rows on S1, so the design cell A2 stands for three
    // output cells; A1 is a plain cell, B2 holds nothing. Elements that are
    // not objects, or whose "regions" is not an array, are left out.
    make(2);
    listField(1, 2);
    text(design(0), 1, 1, QStringLiteral("head"));
    report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
    report->dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("v"), { 1, 2, 3 } } };
    report->option().setModelRepaintRegions(
        R"([{"name":"a","regions":["A2"],"refreshParam":"p=1+2;q=S2.4*2;r=Nope.1;s"},)"
        R"(3,{"regions":"A2"},{"x":1},{"regions":["A1:B2","Z9"]}])");
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    EXPECT_EQ(report->option().modelRepaintRegions(),
              QStringLiteral(R"([{"name":"a","refreshParam":"p=3;q=4*2;r=Nope.1;s",)"
                             R"("regions":[{"x":1,"y":2},{"x":1,"y":3},{"x":1,"y":4}]},)"
                             R"({"regions":[{"x":1,"y":1},{"x":1,"y":2},{"x":1,"y":3},)"
                             R"({"x":1,"y":4}]}])"));
}

// Regions of a million cells, repeated: the first element lists its range
// once however often it names it; the bound on listed cells leaves the
// elements after it without regions, in moments instead of minutes.
TEST_F(GenerateTest, ModelRepaintRegionsAreBounded)
{
    make(1);
    listField(1, 2);
    report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
    report->dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("v"), { 1, 2 } } };
    const QString huge = QStringLiteral("\"A1:AN26000\"");
    QString regions = QStringLiteral("[{\"regions\":[") + huge + QLatin1Char(',') + huge
            + QStringLiteral(",\"A2\"]}");
    for (int i = 0; i < 100; ++i)
        regions += QStringLiteral(",{\"regions\":[") + huge + QStringLiteral("]}");
    report->option().setModelRepaintRegions(regions + QLatin1Char(']'));
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    QString expected = QStringLiteral(R"([{"regions":[{"x":1,"y":2},{"x":1,"y":3}]})");
    for (int i = 0; i < 100; ++i)
        expected += QStringLiteral(R"(,{"regions":[]})");
    EXPECT_EQ(report->option().modelRepaintRegions(), expected + QLatin1Char(']'));
}

// A zero-width column left of the listed cells: the written sheet leaves it
// out, and the regions name the cells where the sheet has them; a listed
// cell on a row the sheet leaves out is named nowhere.
TEST_F(GenerateTest, ModelRepaintRegionsNameTheCellsOfTheWrittenSheet)
{
    make(1);
    listField(2, 2);
    text(design(0), 1, 1, QStringLiteral("gone"));
    design(0)->setColumnWidth(1, 0);
    text(design(0), 3, 3, QStringLiteral("hidden"));
    design(0)->setRowHeight(3, 0);
    report->option().setExportNoSpaceCell(false);
    report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
    report->dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("v"), { 1, 2 } } };
    report->option().setModelRepaintRegions(R"([{"regions":["B2","C3"]}])");
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    EXPECT_EQ(report->option().modelRepaintRegions(),
              QStringLiteral(R"([{"regions":[{"x":1,"y":2},{"x":1,"y":3}]}])"));
    const HReportSheet *out = qobject_cast<HReportSheet *>(report->reportSheetList().value(0));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->actualValues.value(HCell(1, 3)), QStringLiteral("2"));
}

// ---- Sheet-reference cycles ----

TEST_F(GenerateTest, SheetReferenceCycles)
{
    const struct {
        const char *name;
        QMap<QString, QStringList> refs;
        bool cycle;
    } cases[] = {
        { "none", {}, false },
        { "chain", { { "A", { "B" } }, { "B", { "C" } } }, false },
        { "two sheets", { { "A", { "B" } }, { "B", { "A" } } }, true },
        { "self", { { "A", { "A" } } }, true },
        { "three sheets", { { "A", { "X", "B" } }, { "B", { "C" } }, { "C", { "A" } } }, true },
        { "diamond without cycle", { { "A", { "B", "C" } }, { "B", { "D" } }, { "C", { "D" } } }, false },
    };
    make(1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        report->sheetRefMap() = c.refs;
        EXPECT_EQ(report->checkSheetNameCircle(), c.cycle);
    }

    // B and C refer to each other, A only reaches them: the check from A
    // ends and finds no way back to A.
    report->sheetRefMap() = { { "A", { "B" } }, { "B", { "C" } }, { "C", { "B" } } };
    EXPECT_FALSE(report->_checkSheetNameCircle(QStringLiteral("A"), { QStringLiteral("B") }));
    EXPECT_TRUE(report->checkSheetNameCircle()) << "from B the cycle is found";
}

TEST_F(GenerateTest, SubReportCellsMarkTheSheetsTheyShowAndACycleGives1)
{
    const struct {
        const char *name;
        QStringList shown[3]; // sheets that a sub-report cell of S1, S2, S3 shows
        int result;
        QList<bool> marked;
    } cases[] = {
        { "S1 shows S2 and S3", { { "S2", "S3" }, {}, {} }, 0, { false, true, true } },
        { "a chain", { { "S2" }, { "S3" }, {} }, 0, { false, true, true } },
        { "S1 and S2 show each other", { { "S2" }, { "S1" }, {} }, 1, {} },
        { "S2 and S3 show each other", { {}, { "S3" }, { "S2" } }, 1, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make(3);
        for (int i = 0; i < 3; ++i) {
            if (!c.shown[i].isEmpty())
                design(i)->setSingleSubReportSheetNameList(HCell(2, 2), c.shown[i]);
        }
        ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), c.result);
        if (c.result != 0)
            continue;
        QList<bool> marked;
        for (HSheet *s : report->reportSheetList())
            marked << s->isSubReportSheet();
        EXPECT_EQ(marked, c.marked);
    }
}

// ---- Field-cell chain ----

TEST_F(GenerateTest, FieldCellChainFollowsTheFirstFieldChild)
{
    make(1);
    HDBSheet *s = design(0);
    const auto bind = [&](int x, int y, Attr attr, const HCell &left) {
        HDBCellData *b = s->getDBCellDataP(HCell(x, y), true);
        b->setDataSourceName(QStringLiteral("ds"));
        b->setFieldName(QStringLiteral("f%1").arg(x));
        b->setDataAttribution(attr);
        b->setTopParentType(HDBStyle::DataParentType_None);
        if (left.isEmpty()) {
            b->setLeftParentType(HDBStyle::DataParentType_None);
        } else {
            b->setLeftParentType(HDBStyle::DataParentType_Custom);
            b->setLeftParentCell(left);
        }
    };
    bind(1, 2, HDBStyle::DataAttribution_Group, HCell());
    text(s, 2, 2, QStringLiteral("label"));
    bind(3, 2, HDBStyle::DataAttribution_Group, HCell(1, 2));
    bind(4, 2, HDBStyle::DataAttribution_List, HCell(3, 2));
    const QList<HCell> expected{ HCell(1, 2), HCell(3, 2), HCell(4, 2) };
    EXPECT_EQ(report->getFieldCellChain(s), expected);
    EXPECT_TRUE(report->getFieldCellChain(nullptr).isEmpty());
}

// ---- Report objects of other templates ----

class OtherTemplateTest : public GenerateTest
{
protected:
    void SetUp() override
    {
        GenerateTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("templates")));
        // The other template: one sheet, a parameter "a".
        {
            HTabulex other(nullptr, 1);
            auto *p = new HReportParam(other.getReportParams());
            p->setName(QStringLiteral("a"));
            p->setDataType(HReportParam::Text);
            other.getReportParams()->addReportParam(p);
            other.getDBSheetByIndex(0)->setSheetName(QStringLiteral("Data"));
            other.getDBSheetByIndex(0)->setSingleCellText(1, 1, QStringLiteral("7"), QString());
            other.getDBSheetByIndex(0)->setSingleCellText(2, 1, QStringLiteral("=A1+1"),
                                                          QString());
            other.getDBSheetByIndex(0)->setSingleCellText(3, 1, QStringLiteral("=@{a}"),
                                                          QString());
            ASSERT_EQ(other.saveToFile(path(QStringLiteral("other.cel"))), 0);
            HTabulex main(nullptr, 1);
            ASSERT_EQ(main.saveToFile(path(QStringLiteral("main.cel"))), 0);
        }
        dropOtherReports();
        make(1);
        report->setCurrModelFileName(path(QStringLiteral("main.cel")));
    }
    // The templates live one folder below the test's own, so a name that
    // climbs out of their folder still lands in the test's.
    QString path(const QString &name) const
    {
        return m_dir.path() + QStringLiteral("/templates/") + name;
    }
    QString outsidePath(const QString &name) const
    {
        return m_dir.path() + QLatin1Char('/') + name;
    }
    HTabulex *other(QString name, QString params)
    {
        return report->generateOtherModelReport(name, params);
    }

private:
    QTemporaryDir m_dir;
};

TEST_F(OtherTemplateTest, CachedByNameAndParameters)
{
    HTabulex *first = other(QStringLiteral("other"), QStringLiteral("a=1"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(other(QStringLiteral("other"), QStringLiteral("a=1")), first);
    HTabulex *second = other(QStringLiteral("other"), QStringLiteral("a=2;b=3"));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);

    EXPECT_FALSE(first->isMainReport());
    const int a = second->getReportParams()->containReportParam(QStringLiteral("a"));
    ASSERT_GE(a, 0);
    // The run fixes a text value as its SQL text.
    EXPECT_EQ(second->getReportParams()->at(a)->value(), QStringLiteral("'2'"));
    EXPECT_EQ(first->getReportParams()->at(a)->value(), QStringLiteral("'1'"));
    EXPECT_EQ(first->reportSheetList().size(), 1) << "generated with its own sheets";
    EXPECT_EQ(HTabulex::s_otherTabulexList.value(QStringLiteral("other_a=1")), first);
    EXPECT_EQ(HTabulex::s_otherTabulexList.value(QStringLiteral("other")), second)
        << "the last load registers the template name";
}

TEST_F(OtherTemplateTest, NamesThatLeaveTheFolderOrAreMissingGiveNull)
{
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("other.cel")),
                            outsidePath(QStringLiteral("escaped-other.cel"))));
    const char *names[] = { "../escaped-other", "sub/other", "sub\\other", "..", "missing", "" };
    for (const char *name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(other(QString::fromUtf8(name), QString()), nullptr);
    }
}

TEST_F(OtherTemplateTest, ExpressionsReadCellsOfAnotherTemplate)
{
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    HDBExpandEngine *engine = report->expandEngineList().value(0);
    ASSERT_NE(engine, nullptr);
    const struct {
        const char *name;
        QString expr, resolved;
    } cases[] = {
        { "a value, with parameters", "[other](a=1)Data!A1*2", "7*2" },
        { "a value, without parameters", "[other]Data!A1", "7" },
        // Read without a current cell, its own references take every
        // occurrence of their cells: A1 holds the text 7.
        { "a formula of the other sheet", "[other]Data!B1", "\"7\"+1" },
        { "a cell without record", "[other]Data!C9", " invalid" },
        { "no such sheet", "[other]Nope!A1", "Nope invalid" },
        { "no such template", "[missing]Data!A1", "missinginvalid" },
        { "a name leaving the folder", "[../other]Data!A1", "../otherinvalid" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString text = c.expr;
        EXPECT_EQ(engine->parseExpression(nullptr, text, 0, true, false, true), 0);
        EXPECT_EQ(text, c.resolved);
    }
    EXPECT_NE(HTabulex::s_otherTabulexList.value(QStringLiteral("other_a=1")), nullptr);
    EXPECT_NE(HTabulex::s_otherTabulexList.value(QStringLiteral("other_")), nullptr);
}

// The other template receives each parameter value as the caller gave it:
// not as its SQL text, and whatever it holds, one value of the parameter the
// author named. C1 of the other template shows its "a".
TEST_F(OtherTemplateTest, ParameterValuesReachTheOtherTemplateAsGiven)
{
    EngineSteps::addParam(*report, "plain", HReportParam::Text, QStringLiteral("East"));
    EngineSteps::addParam(*report, "semi", HReportParam::Text, QStringLiteral("East;a=no"));
    EngineSteps::addParam(*report, "paren", HReportParam::Text, QStringLiteral("a)b"));
    EngineSteps::addParam(*report, "neg", HReportParam::Integer, QStringLiteral("-5"));
    EngineSteps::addParam(*report, "pct", HReportParam::Text, QStringLiteral("50%3B"));
    report->getReportParams()->checkReportParams();
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    HDBExpandEngine *engine = report->expandEngineList().value(0);
    ASSERT_NE(engine, nullptr);
    const struct {
        const char *name;
        QString expr, resolved;
    } cases[] = {
        { "a text, not its SQL text", "[other](a=@{plain})Data!C1", "\"East\"" },
        { "a value's ; and = set nothing else", "[other](a=@{semi})Data!C1",
          "\"East;a=no\"" },
        { "a value's ) ends no reference", "[other](a=@{paren})Data!C1", "\"a)b\"" },
        { "a number as given", "[other](a=@{neg})Data!C1", "\"-5\"" },
        { "a value's % as given", "[other](a=@{pct})Data!C1", "\"50%3B\"" },
        // The author's own text reads as the list form: %3B is a ";".
        { "the author's text", "[other](a=x%3By)Data!C1", "\"x;y\"" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString text = c.expr;
        EXPECT_EQ(engine->parseExpression(nullptr, text, 0, true, false, true), 0);
        EXPECT_EQ(text, c.resolved);
    }
    EXPECT_NE(HTabulex::s_otherTabulexList.value(QStringLiteral("other_a=East%3Ba%3Dno")),
              nullptr);
}

// A loopback stand-in for the template look-up: answers every request with
// the given body, or never answers.
class LookUpStub : public QObject
{
public:
    explicit LookUpStub(QByteArray body, bool answer) : m_body(std::move(body)), m_answer(answer)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_request += socket->readAll();
                if (!m_answer || m_answered || !complete())
                    return;
                m_answered = true;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: "
                              + QByteArray::number(m_body.size())
                              + "\r\nConnection: close\r\n\r\n" + m_body);
                socket->disconnectFromHost();
            });
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    // Head and as many body bytes as the head announces.
    bool complete() const
    {
        const int end = m_request.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QByteArray key("Content-Length: ");
        const int at = m_request.indexOf(key);
        const int length = at < 0 ? 0
            : m_request.mid(at + key.size(), m_request.indexOf('\r', at) - at - key.size()).toInt();
        return m_request.size() - (end + 4) >= length;
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    const QByteArray &request() const { return m_request; }

private:
    QTcpServer m_server;
    QByteArray m_body;
    bool m_answer;
    bool m_answered = false;
    QByteArray m_request;
};

TEST_F(OtherTemplateTest, TheServerNamesATemplateByNumber)
{
    // "../other" names a template that exists, outside the folder.
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("other.cel")),
                            outsidePath(QStringLiteral("other.cel"))));
    const int savedTimeout = g_templateLookupTimeoutMs;
    g_templateLookupTimeoutMs = 300;
    const struct {
        const char *name;
        QByteArray body;
        bool answer, found;
    } cases[] = {
        { "name of a template beside it", "other", true, true },
        { "name leaving the folder", "../other", true, false },
        { "unknown name", "nothing", true, false },
        { "no answer: bounded by the time-out", "", false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LookUpStub stub(c.body, c.answer);
        report->setIPAddress(stub.url());
        HTabulex *found = other(QStringLiteral("42"), QString());
        EXPECT_EQ(found != nullptr, c.found);
        EXPECT_TRUE(stub.request().contains("POST /template/getTempateNameByNum"))
            << stub.request().toStdString();
        EXPECT_TRUE(stub.request().endsWith("num=42")) << stub.request().toStdString();
    }
    g_templateLookupTimeoutMs = savedTimeout;
}

} // namespace
