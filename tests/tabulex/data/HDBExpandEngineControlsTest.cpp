// Control descriptors without a virtual machine: controls with their own
// choices, controls without choices and merged control cells need no
// database, and a dictionary that has to be read fails with 3027, which is
// how these tests make the read fail.
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HControlInfo.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/data/ReportFixture.h"
#include "tests/tabulex/engine/EngineSteps.h"

namespace {

using KeyMap = QMap<QString, QList<QVariant>>;

QString choicesText(const QList<HKeyValue> &choices)
{
    QStringList parts;
    for (const HKeyValue &c : choices)
        parts.append(c.key() + "=" + c.value());
    return parts.join(QLatin1Char(' '));
}

TEST(ControlChoices, KeysPairWithTheShownValuesAtTheirPosition)
{
    const struct {
        const char *name;
        KeyMap map;
        const char *keyField, *showField;
        const char *choices;
    } cases[] = {
        {"both fields", {{"k", {"a", "b"}}, {"s", {"A", "B"}}}, "k", "s", "a=A b=B"},
        {"numbers become texts", {{"k", {1, 2.5}}, {"s", {"x", QVariant()}}}, "k", "s",
         "1=x 2.5="},
        // Equal names: the look-up fills one list, which serves both.
        {"key shown as itself", {{"k", {"a", "b"}}}, "k", "k", "a=a b=b"},
        {"marker kept for the writer", {{"k", {"a"}}, {"s", {"x@#&y"}}}, "k", "s", "a=x@#&y"},
        {"no key list", {{"s", {"A"}}}, "k", "s", ""},
        {"no show list", {{"k", {"a"}}}, "k", "s", ""},
        {"empty map", {}, "k", "s", ""},
        // A key without a shown text is left out, not shown empty.
        {"short show list", {{"k", {"a", "b", "c"}}, {"s", {"A"}}}, "k", "s", "a=A"},
        {"short key list", {{"k", {"a"}}, {"s", {"A", "B"}}}, "k", "s", "a=A"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choicesText(HDBExpandEngine::dictionaryChoices(
                      c.map, QString::fromUtf8(c.keyField), QString::fromUtf8(c.showField))),
                  QString::fromUtf8(c.choices));
    }
}

class ControlDescriptors : public ReportFixture {
protected:
    HDBSheet *sheet() { return report->getDBSheetByIndex(0); }
    void control(int x, int y, const QString &text)
    {
        sheet()->getDBCellDataP(HCell(x, y), true)->setControlInfo(text);
    }
};

TEST_F(ControlDescriptors, OneDescriptorPerControlCellWithItsOwnChoices)
{
    sheet()->setSheetName(QStringLiteral("录入"));
    const QString base = QStringLiteral(
        R"("SheetName":"录入","ControlType":%1,"ControlName":"","AllowNull":true,"Hint":"",)"
        R"("ControlShowExpr":"")");
    const QString dictionary = QStringLiteral(R"("ComboDSType":%1,"DSName":"%2",)"
                                              R"("KeyFieldName":"%3","ShowFieldName":"%4")");
    const struct {
        const char *name;
        HCell cell;
        QString control;
        QString descriptor; // empty: none
    } cases[] = {
        {"own texts, marker as comma", HCell(1, 1),
         R"({"ControlType":2,"ComboDSType":2,"CustomComboTexts":[{"Key":"a","Value":"x@#&y"},)"
         R"({"Key":"b","Value":"@#&@#&"}]})",
         R"({"RawX":1,"RawY":1,)" + base.arg(2) + "," + dictionary.arg(2).arg("", "", "")
             + R"(,"DataDict":[{"Key":"a","Value":"x,y"},{"Key":"b","Value":",,"}]})"},
        {"own texts, none listed", HCell(2, 1), R"({"ControlType":10,"ComboDSType":0})",
         R"({"RawX":2,"RawY":1,)" + base.arg(10) + "," + dictionary.arg(0).arg("", "", "")
             + R"(,"DataDict":[]})"},
        {"date without choices", HCell(3, 1), R"({"ControlType":6,"DateType":3})",
         R"({"RawX":3,"RawY":1,)" + base.arg(6) + R"(,"HasTime":false,"DateType":3})"},
        {"text control", HCell(4, 1), R"({"ControlType":1,"MaxLength":8})",
         R"({"RawX":4,"RawY":1,)" + base.arg(1) + R"(,"MaxLength":8,"MinLength":0})"},
        // A source the report lacks is no failure: nothing to choose.
        {"source the report lacks", HCell(1, 2),
         R"({"ControlType":2,"ComboDSType":1,"DSName":"nosuch","KeyFieldName":"k",)"
         R"("ShowFieldName":"s"})",
         R"({"RawX":1,"RawY":2,)" + base.arg(2) + ","
             + dictionary.arg(1).arg("nosuch", "k", "s") + R"(,"DataDict":[]})"},
        {"no JSON object", HCell(2, 2), "[1]", ""},
        {"not JSON", HCell(3, 2), "{", ""},
        {"bound cell without control", HCell(4, 2), "", ""},
    };
    for (const auto &c : cases)
        control(c.cell.x(), c.cell.y(), c.control);

    HDBExpandEngine *engine = EngineSteps::newEngine(sheet());
    EngineSteps::buildModels(*engine);
    EXPECT_TRUE(engine->generateControlInfos());
    EXPECT_EQ(HTabulex::s_errorID, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine->m_controlInfoTexts.value(c.cell), c.descriptor);
        EXPECT_EQ(engine->m_controlInfoTexts.contains(c.cell), !c.descriptor.isEmpty());
    }
    EngineSteps::deleteEngine(engine);
}

TEST_F(ControlDescriptors, MergedControlCellGivesOneDescriptorAtItsAnchor)
{
    // A stored template may keep a record of an inner cell of a merged
    // range, flagged as part of the group, with a control of its own: the
    // range is still one control cell, and the anchor's (first in cell
    // order) stands.
    sheet()->mergeCells(HCell(2, 2), HCell(3, 3));
    control(2, 2, R"({"ControlType":6,"DateType":1})");
    control(3, 3, R"({"ControlType":6,"DateType":2})");
    sheet()->getCellDataP(3, 3)->setIsCellGroup(true);

    HDBExpandEngine *engine = EngineSteps::newEngine(sheet());
    EngineSteps::buildModels(*engine);
    int anchored = 0;
    for (const HDBCellModel *model : qAsConst(*engine->m_cellModelMap))
        anchored += model->m_dbCellData && model->m_anchorCell == HCell(2, 2) ? 1 : 0;
    EXPECT_EQ(anchored, 2) << "both stored cells must reach the models";

    EXPECT_TRUE(engine->generateControlInfos());
    EXPECT_EQ(engine->m_controlInfoTexts.keys(), QList<HCell> {HCell(2, 2)});
    const QString descriptor = engine->m_controlInfoTexts.value(HCell(2, 2));
    EXPECT_TRUE(descriptor.startsWith(R"({"RawX":2,"RawY":2,)")) << descriptor.toStdString();
    EXPECT_TRUE(descriptor.endsWith(R"("DateType":1})")) << descriptor.toStdString();
    EngineSteps::deleteEngine(engine);
}

TEST_F(ControlDescriptors, FailedDictionaryReadStopsTheSheet)
{
    // In cell order: own texts, a dictionary from a source (no virtual
    // machine: 3027), own texts again.
    const QString own = QStringLiteral(
        R"({"ControlType":2,"ComboDSType":2,"CustomComboTexts":[{"Key":"a","Value":"A"}]})");
    control(1, 1, own);
    control(2, 1, QStringLiteral(R"({"ControlType":2,"ComboDSType":1,"DSName":"regions",)"
                                 R"("KeyFieldName":"code","ShowFieldName":"name"})"));
    control(3, 1, own);
    report->addDataSource(QStringLiteral("regions"), QStringLiteral("lite"),
                          QStringLiteral("select code, name from regions"));
    report->getDBSheetByIndex(1)->setSingleCellText(1, 1, QStringLiteral("later"), QString());

    EXPECT_EQ(report->generateReportSheets(false, false, false, false, false), 3016);
    EXPECT_EQ(HTabulex::s_errorID, 3016);
    // The look-up's own error came first and keeps the error file.
    EXPECT_EQ(TestSupport::errorFileId(g_currExportJsonPath), 3027);

    ASSERT_FALSE(report->expandEngineList().isEmpty());
    const HDBExpandEngine *engine = report->expandEngineList().first();
    EXPECT_EQ(engine->m_controlInfoTexts.keys(), QList<HCell> {HCell(1, 1)})
        << "the cells after the failed one get nothing";
    EXPECT_TRUE(engine->m_allExpanderList.isEmpty()) << "the sheet is not expanded";
    EXPECT_EQ(report->expandEngineList().size(), 1) << "later sheets are not generated";
    // The live-object counter is checked by the fixture: the control of the
    // failed read is released too.
}

} // namespace
