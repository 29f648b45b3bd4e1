// Report scripts in a generation run: the sheets' before and after scripts,
// cell expressions of the engines and of the output sheets reach the sheet
// being worked on through the global "sheet"; a script's cell reaches the
// PDF; the object lives as long as its report and leaves no live object.
#include "tabulex/report/HTabulex.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QJSValue>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/engine/HSpreadJSEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSourceList.h"
#include "tests/tabulex/report/OutputSheetText.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"

namespace {

void dropOtherReports()
{
    HTabulex::clearOtherTabulexList();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The object "sheet" names in the process's script engine, null without one.
QObject *publishedSheet()
{
    if (!g_pScriptEngine)
        return nullptr;
    return g_pScriptEngine->globalObject().property(QStringLiteral("sheet")).toQObject();
}

class ScriptRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        ASSERT_TRUE(m_run.begin(dropOtherReports));
    }
    void TearDown() override
    {
        report.reset();
        other.reset();
        dropOtherReports();
        m_run.end();
        EXPECT_EQ(mallocCount(), m_run.baseline()) << "every object of the run is deleted";
    }

    // A report object with design sheets S1, S2, ...; in each, B1 holds the
    // sheet's own word and A1 the script expression given.
    static std::unique_ptr<HTabulex> make(const QStringList &words, const QString &a1)
    {
        auto r = std::make_unique<HTabulex>(nullptr, words.size());
        for (int i = 0; i < words.size(); ++i) {
            HDBSheet *d = r->getDBSheetByIndex(i);
            d->setSheetName(QStringLiteral("S%1").arg(i + 1));
            d->setSingleCellText(2, 1, words.at(i), QString());
            if (!a1.isEmpty()) {
                d->setSingleCellText(1, 1, a1, QString());
                d->setSingleCellExpression(1, 1, true);
            }
        }
        HTabulex::s_errorID = 0;
        return r;
    }
    QString valueOf(int sheet, const HCell &cell) const
    {
        return OutputSheetText::expanderValue(*report, sheet, cell);
    }
    HReportSheet *output(int k) const
    {
        return qobject_cast<HReportSheet *>(report->reportSheetList().value(k));
    }
    QString errorFile() const { return m_run.errorFile(); }

    std::unique_ptr<HTabulex> report;
    std::unique_ptr<HTabulex> other;

private:
    GenerationRun m_run;
};

TEST_F(ScriptRunTest, EachScriptOfTheRunActsOnTheSheetItBelongsTo)
{
    report = make({ QStringLiteral("one"), QStringLiteral("two") },
        QStringLiteral("=sheet.getCellRawText(2,1)"));
    report->getDBSheetByIndex(0)->sheetOption().setReportBeforeEvent(
        QStringLiteral("sheet.addDataSource(JSON.stringify("
                       "{connName:'c', dsName:'added', sqlStr:'select 1'}))"));
    report->getDBSheetByIndex(1)->sheetOption().setReportEvent(
        QStringLiteral("sheet.setCellText(3,1,'after '+sheet.getCellRawText(2,1))"));

    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0)
        << errorFile().toStdString();
    EXPECT_TRUE(report->dataSourceList()->contain(QStringLiteral("added")));
    // The expression passes make each engine current before its cells.
    EXPECT_EQ(valueOf(0, HCell(1, 1)), QStringLiteral("one"));
    EXPECT_EQ(valueOf(1, HCell(1, 1)), QStringLiteral("two"));
    ASSERT_NE(output(1), nullptr);
    EXPECT_EQ(output(1)->getCellText(3, 1), QStringLiteral("after two"));
    EXPECT_EQ(output(0)->getCellText(3, 1), QString());
}

TEST_F(ScriptRunTest, FormulasLeftInTheOutputSheetsReadTheirOwnSheet)
{
    // A spread report that keeps its formulas: the output sheets compute
    // them at the end, one sheet after the other, after the last engine was
    // made current.
    report = make({ QStringLiteral("one"), QStringLiteral("two") },
        QStringLiteral("=sheet.getCellText(2,1)"));
    report->option().setSpreadReport(true);
    report->option().setNotCalcExpr(true);
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0)
        << errorFile().toStdString();
    ASSERT_NE(output(1), nullptr);
    EXPECT_EQ(output(0)->getCellText(1, 1), QStringLiteral("=sheet.getCellText(2,1)"));
    EXPECT_EQ(output(0)->cellExprValues.value(HCell(1, 1)), QStringLiteral("one"));
    EXPECT_EQ(output(1)->cellExprValues.value(HCell(1, 1)), QStringLiteral("two"));
}

TEST_F(ScriptRunTest, AReportEventCellReachesThePdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    report = make({ QStringLiteral("Title") }, QString());
    report->getDBSheetByIndex(0)->sheetOption().setReportEvent(
        // A cell name in a script is written in double quotes: the script
        // goes through the expression pass first, and a name outside double
        // quotes is a reference to that cell's value.
        QStringLiteral("sheet.setCellText(\"B1\",\"Scripted\");"
                       "sheet.setCellText(1,1,\"Rows \"+sheet.getRowCount())"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(report->outputReport_i(dir.path(), true, false, true, false, false, false), 0)
        << errorFile().toStdString();
    const QString text = TestSupport::runTool(QStringLiteral("pdftotext"),
        { dir.filePath(QStringLiteral("exportReport.pdf")), QStringLiteral("-") });
    ASSERT_NE(output(0), nullptr);
    EXPECT_TRUE(text.contains(QStringLiteral("Scripted"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Title"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Rows %1").arg(output(0)->getRowCount())))
        << text.toStdString();
}

TEST_F(ScriptRunTest, EachRunPublishesAFreshObjectAndDeletingTheReportRemovesIt)
{
    report = make({ QStringLiteral("one") }, QString());
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    QPointer<HSpreadJSEngine> first = report->jsEngine();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(publishedSheet(), first.data());

    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    EXPECT_TRUE(first.isNull()) << "the second run deletes the first run's object";
    EXPECT_EQ(publishedSheet(), report->jsEngine());

    // A later report's object is not taken down by an earlier report.
    other = make({ QStringLiteral("two") }, QString());
    ASSERT_EQ(other->generateReportSheets(true, false, false, false, false), 0);
    report.reset();
    EXPECT_EQ(publishedSheet(), other->jsEngine());
    other.reset();
    EXPECT_EQ(publishedSheet(), nullptr);
    EXPECT_FALSE(g_pScriptEngine->globalObject().hasProperty(QStringLiteral("sheet")));
}

TEST_F(ScriptRunTest, AReplacedScriptEngineLeavesNothingToRemove)
{
    report = make({ QStringLiteral("one") }, QString());
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    // The next report's reset replaces the engine the object was set on.
    dropOtherReports();
    EXPECT_EQ(publishedSheet(), nullptr);
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    EXPECT_EQ(publishedSheet(), report->jsEngine()) << "published on the engine of the run";
    dropOtherReports();
    report.reset();
    EXPECT_EQ(publishedSheet(), nullptr);
}

TEST_F(ScriptRunTest, AReportOfAnotherTemplateHasNoScriptObject)
{
    report = make({ QStringLiteral("one") }, QString());
    report->setMainReport(false);
    ASSERT_EQ(report->generateReportSheets(false, false, false, false, false), 0);
    EXPECT_EQ(report->jsEngine(), nullptr);
    EXPECT_EQ(publishedSheet(), nullptr);
}

} // namespace
