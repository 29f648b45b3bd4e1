// Rectangle shapes through whole generation runs: the row each is anchored
// to, where it stands once the rows above it have grown (its copy on the
// output sheet included), and what the evaluation after the expressions
// makes of visibility conditions, "=" texts, plug-in options and the names
// of sub-report sheets.
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <memory>

#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;

void dropOtherReports()
{
    HTabulex::clearOtherTabulexList();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One design sheet "S1": rows 1 to 4 of heights 20, 30, 40, 50 (140 in all);
// row 2 lists three values, so it grows by two copies of 30 below its first
// occurrence; rows 3 and 4 hold texts, so every row is written.
class ShapeRunTest : public ::testing::Test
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

    void make()
    {
        report = std::make_unique<HTabulex>(nullptr, 1);
        design = report->getDBSheetByIndex(0);
        design->setSheetName(QStringLiteral("S1"));
        const Design d{ report.get(), design };
        d.text(1, 1, QStringLiteral("Name"));
        d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("name"), ExpansionFixtures::List);
        d.text(1, 3, QStringLiteral("end"));
        d.text(1, 4, QStringLiteral("foot"));
        d.source(QStringLiteral("ds"), { { QStringLiteral("name"), { "x", "y", "z" } } });
        const int heights[] = { 20, 30, 40, 50 };
        for (int row = 1; row <= 4; ++row)
            design->setRowHeight_i(row, heights[row - 1]);
        design->setRowCount_i(5);
        HTabulex::s_errorID = 0;
    }
    // A shape whose top is y below the top of row 1 (scene positions count
    // the header row).
    HGraphicsRectItem *shape(const QString &name, double y)
    {
        auto *item = new HGraphicsRectItem(10, design->getRowHeight(0) + y, 30, 5);
        design->getGraphicsSceneP()->addItem(item);
        item->setName(name);
        return item;
    }
    int run()
    {
        return report->generateReportSheets(false, false, false, false, false);
    }
    HDBExpandEngine *engine() const
    {
        return report->expandEngineList().isEmpty() ? nullptr : report->expandEngineList().first();
    }
    HReportSheet *output() const
    {
        return report->reportSheetList().isEmpty()
            ? nullptr
            : qobject_cast<HReportSheet *>(report->reportSheetList().first());
    }
    // The output sheet's copy of the shape of that name.
    HGraphicsRectItem *copyOf(const QString &name) const
    {
        HReportSheet *out = output();
        if (!out || !out->getGraphicsSceneP())
            return nullptr;
        for (QGraphicsItem *item : out->getGraphicsSceneP()->items()) {
            auto *rect = dynamic_cast<HGraphicsRectItem *>(item);
            if (rect && rect->name() == name)
                return rect;
        }
        return nullptr;
    }

    std::unique_ptr<HTabulex> report;
    HDBSheet *design = nullptr;

private:
    GenerationRun m_run;
};

TEST_F(ShapeRunTest, AShapeKeepsItsPlaceRelativeToItsAnchorRow)
{
    const struct {
        const char *name;
        double y;
        QList<int> anchor;
        double moved; // on a data sheet; a form sheet keeps y
    } cases[] = {
        // On the boundary of rows 1 and 2: row 2's, 30 above its bottom.
        // Row 2 grows below its first occurrence, which does not move it.
        { "boundary", 20, { 2, 30 }, 20 },
        { "first row", 3, { 1, 17 }, 3 },
        // In row 3: the two new rows of row 2 above it push it down by 60.
        { "below growth", 55, { 3, 35 }, 115 },
        // 7 below the last row: 7 below the grown grid (140 + 60).
        { "below the grid", 147, { -1, 7 }, 207 },
    };
    for (const bool form : { false, true }) {
        SCOPED_TRACE(form ? "form sheet" : "data sheet");
        make();
        if (form)
            design->setSheetType(HStyle::SheetType_Form);
        QList<HGraphicsRectItem *> shapes;
        // A form sheet is drawn with its headers and keeps every shape where
        // it is; on other sheets positions below the header row count.
        const double designHeader = form ? 0 : design->getRowHeight(0);
        for (const auto &c : cases) {
            shapes << shape(QString::fromLatin1(c.name), 0);
            shapes.last()->setPosY(designHeader + c.y);
        }

        ASSERT_EQ(run(), 0);
        HDBExpandEngine *e = engine();
        ASSERT_NE(e, nullptr);
        ASSERT_NE(output(), nullptr);
        const double header = form ? 0 : output()->getRowHeight(0);
        for (int i = 0; i < shapes.size(); ++i) {
            const auto &c = cases[i];
            SCOPED_TRACE(c.name);
            EXPECT_EQ(e->m_shapeRowAnchors.value(shapes.at(i)), c.anchor);
            const double expected = form ? c.y : header + c.moved;
            EXPECT_EQ(shapes.at(i)->posY(), expected);
            HGraphicsRectItem *copy = copyOf(QString::fromLatin1(c.name));
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->posY(), expected) << "the output sheet draws its copy there";
            EXPECT_EQ(copy->posX(), 10);
        }
        report.reset();
    }
}

TEST_F(ShapeRunTest, HiddenRowsCountNothingForTheAnchor)
{
    make();
    design->setRowVisible(1, false);
    HGraphicsRectItem *item = shape(QStringLiteral("s"), 20); // 20 into row 2 (30 high)
    ASSERT_EQ(run(), 0);
    ASSERT_NE(engine(), nullptr);
    EXPECT_EQ(engine()->m_shapeRowAnchors.value(item), (QList<int>{ 2, 10 }));
}

// After the expressions: conditions judged, "=" texts computed, the option of
// a visible plug-in shape filled, sub-report names listed once; a hidden
// shape keeps its design option and lists nothing.
TEST_F(ShapeRunTest, EvaluationOfVisibilityTextOptionAndSubReports)
{
    make();
    const QString option = QStringLiteral("{\"title\":\"t\"}");
    const struct {
        const char *name;
        const char *condition;
        const char *text;
        bool plugin;
        QStringList sheets;
        bool visible;
        const char *textAfter;
    } cases[] = {
        { "shown", "2>1", "=2*3", true, {}, true, "6" },
        { "plain text", "", "total", true, {}, true, "total" },
        { "hidden", "1>2", "=2*3", true, { QStringLiteral("S9") }, false, "=2*3" },
        { "unjudgeable", "(((", "", true, {}, false, "" },
        { "subs", "", "", false, { QStringLiteral("S2"), QStringLiteral("S3") }, true, "" },
        { "subs again", "", "", false, { QStringLiteral("S3"), QStringLiteral("S2") }, true, "" },
    };
    QList<HGraphicsRectItem *> shapes;
    for (const auto &c : cases) {
        HGraphicsRectItem *item = shape(QString::fromLatin1(c.name), 3);
        item->setVisExprStr(QString::fromLatin1(c.condition));
        item->setText(QString::fromLatin1(c.text));
        item->setPluginType(QStringLiteral("bar"));
        if (c.plugin)
            item->setPluginInfo(option);
        item->setSheetNameList(c.sheets);
        shapes << item;
    }

    ASSERT_EQ(run(), 0);
    HDBExpandEngine *e = engine();
    ASSERT_NE(e, nullptr);
    for (int i = 0; i < shapes.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.name);
        HGraphicsRectItem *item = shapes.at(i);
        EXPECT_EQ(item->isVisible(), c.visible);
        EXPECT_EQ(item->text(), QString::fromLatin1(c.textAfter));
        const QStringList entry = e->m_shapePluginInfo.value(item);
        ASSERT_EQ(entry.size(), 2);
        EXPECT_EQ(entry.at(0), QStringLiteral("bar"));
        if (!c.plugin)
            EXPECT_EQ(entry.at(1), QString());
        else if (c.visible)
            EXPECT_EQ(entry.at(1), e->calcShapePluginInfo(item));
        else
            EXPECT_EQ(entry.at(1), option) << "a hidden shape keeps its design option";
    }
    QStringList listed = report->expandEngineList().sheetNameListOfShapes;
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (QStringList{ QStringLiteral("S2"), QStringLiteral("S3") }))
        << "each name once; a hidden shape's none";
}

} // namespace
