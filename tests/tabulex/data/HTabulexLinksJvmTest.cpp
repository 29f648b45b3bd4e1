// A whole generation run over SQLite (tests/data/tabulex/data/
// generate-sales.sql) through the real Java database layer: the report
// parameters stand in the cells' link texts and the shapes' links once the
// run is over. One virtual machine per process: ctest runs the suite
// JvmLinks in a process of its own.
#include <gtest/gtest.h>

#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ReportFixture.h"
#include "tests/tabulex/engine/EngineSteps.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;

// Builds a small sales report with links on cells and on a shape, generates it once, then reads
// the rewritten texts back from the engine's cell models and from the design shape. The texts are
// compared before any cell reference is resolved, so a reference such as A2 must still stand in
// them. The database is made once for the suite, and the parameters and template are set up in the
// test before the run.
class JvmLinks : public JvmReportFixture<JvmLinks> {
protected:
    static void SetUpTestSuite()
    {
        startDatabases(R"([{"IsEncoded":false,"connName":"lite","url":"lite.db"}])", {},
            { QStringLiteral("tabulex/data/generate-sales.sql") });
    }
    void param(const char *name, int type, const QString &value)
    {
        EngineSteps::addParam(*report, name, type, value);
    }
};

} // namespace

TEST_F(JvmLinks, ModelsAndShapesHoldTheParametersAfterARun)
{
    param("year", HReportParam::Integer, QStringLiteral("2024"));
    // The apostrophe shows that a value enters "Params" as it is, neither escaped nor
    // percent-encoded at this stage.
    param("who", HReportParam::Text, QStringLiteral("O'Brien"));
    const Design d{ report.get(), report->getDBSheetByIndex(0) };
    d.sheet->setSheetName(QStringLiteral("Sales"));
    d.text(1, 1, QStringLiteral("Region"));
    d.bind(1, 2, QStringLiteral("sales"), QStringLiteral("region"), ExpansionFixtures::Group);
    // "Params" and "Url" take the year, so "y=@{year}" becomes "y=2024", while "Templet", which
    // has no leading "=", keeps its "@{year}".
    d.sheet->setSingleCellHyperlink(1, 2,
        QStringLiteral(R"([{"Params":"y=@{year};w=@{who};r=A2;","Url":"http://h/r?y=@{year}",)"
                       R"("Templet":"t@{year}"}])"));
    HDBCellData *item =
        d.bind(2, 2, QStringLiteral("sales"), QStringLiteral("item"), ExpansionFixtures::List);
    Design::leftParent(item, HCell(1, 2));
    // No parameter is called "missing", so its place is filled with the word null.
    item->setRepaintRegions(QStringLiteral(
        R"({"Params":"y=@{year};none=@{missing};","MainSheetName":"Sales","Regions":[]})"));
    // A plain cell's link is rewritten too.
    d.text(1, 4, QStringLiteral("plain"));
    // The blank inside the brackets is gone afterwards ("[]"), which shows that the text was
    // parsed and written anew.
    d.sheet->setSingleCellHyperlink(1, 4, QStringLiteral("[ ]"));
    auto *shape = new HGraphicsRectItem(0, 0, 20, 20);
    shape->setHyperlink(QStringLiteral(R"([{"Params":"w=@{who};","Url":"@{year}"}])"));
    // Valid JSON of the wrong kind, an array where an object belongs, ends as "{}".
    shape->setRepaintRegions(QStringLiteral(R"(["not an object"])"));
    // The test reads the shape through this pointer after the run, so the item must outlive the
    // generation.
    d.sheet->getGraphicsSceneP()->addItem(shape);
    report->addDataSource(QStringLiteral("sales"), QStringLiteral("lite"),
        QStringLiteral("select region, item from sales order by k"));
    report->getReportParams()->checkReportParams();

    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    ASSERT_FALSE(report->expandEngineList().isEmpty());
    const HDBExpandEngine *engine = report->expandEngineList().first();
    QString texts;
    for (const HDBCellModel *m : *engine->m_cellModelMap) {
        // Cells with neither text, such as the heading in 1,1, give no line.
        if (m->m_hyperlinkText.isEmpty() && m->m_repaintRegionsText.isEmpty())
            continue;
        // The last arg() fills both texts in one pass, so a "%1" inside a link would not be
        // replaced. An empty link leaves two spaces, as in the "2,2" line.
        texts += QStringLiteral("%1,%2 %3 %4\n")
                     .arg(m->m_anchorCell.x()).arg(m->m_anchorCell.y())
                     .arg(m->m_hyperlinkText, m->m_repaintRegionsText);
    }
    EXPECT_EQ(texts.toStdString(),
        "1,2 [{\"Params\":\"y=2024;w=O'Brien;r=A2;\",\"Url\":\"http://h/r?y=2024\","
        "\"Templet\":\"t@{year}\"}] \n"
        "2,2  {\"Params\":\"y=2024;none=null;\",\"MainSheetName\":\"Sales\",\"Regions\":[]}\n"
        "1,4 [] \n");
    // The design sheet's shape took its texts for the later passes.
    EXPECT_EQ(shape->hyperlink(), QStringLiteral(R"([{"Params":"w=O'Brien;","Url":"@{year}"}])"));
    EXPECT_EQ(shape->repaintRegions(), QStringLiteral("{}"));
}
