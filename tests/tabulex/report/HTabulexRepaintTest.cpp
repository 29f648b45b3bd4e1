// Requests of the export workers on a loaded template: the repaint request
// (values and locks of the initiator and its dependants, its failures with
// their error files), the removal of plug-in cells and shapes a repaint
// leaves out, and the need-export cells written into the design sheets.
#include "tabulex/report/HTabulex.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGraphicsRectItem>
#include <QTemporaryDir>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::readFile;

// A report object with parameters a (dependants b and c, repaint list b),
// b, c and d, and an error directory that its error files go to.
class RepaintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_errors.isValid());
        m_savedExportPath = g_currExportJsonPath;
        g_currExportJsonPath = m_errors.path();
        HTabulex::s_errorID = 0;
        addParam("a", {"b", "c"}, {"b"});
        addParam("b");
        addParam("c");
        addParam("d");
    }
    void TearDown() override
    {
        g_currExportJsonPath = m_savedExportPath;
        HTabulex::s_errorID = 0;
    }

    void addParam(const char *name, const QStringList &dependents = {},
                  const QStringList &repaints = {})
    {
        auto *p = new HReportParam(report.getReportParams());
        p->setName(QString::fromUtf8(name));
        p->setDependentParams(dependents);
        p->setRepaintParams(repaints);
        report.getReportParams()->addReportParam(p);
    }
    const HReportParam *param(const char *name) const
    {
        const HReportParams *params = report.getReportParams();
        return params->at(params->containReportParam(QString::fromUtf8(name)));
    }
    QString paramsFile() const { return m_errors.path() + QStringLiteral("/reportParams.json"); }
    QByteArray errorFile() const { return readFile(m_errors.path() + QStringLiteral("/error.json")); }
    void clearErrors()
    {
        QFile::remove(m_errors.path() + QStringLiteral("/error.json"));
        HTabulex::s_errorID = 0;
    }

    HTabulex report{nullptr, 1};
    QTemporaryDir m_errors;
    QString m_savedExportPath;
};

QByteArray errorJson(int id, const QString &info)
{
    return "{\"ID\":" + QByteArray::number(id) + ",\"Info\":\"" + info.toUtf8() + "\"}";
}

} // namespace

// The initiator and its dependants take their assigned values, as written
// after the first "=", and are locked; an assignment to a parameter outside
// that group reaches nothing. A sound request ends with the parameter file.
TEST_F(RepaintTest, AssignsAndLocksTheInitiatorAndItsDependants)
{
    const int result = report.generateRepaintReportParamsFile(
        paramsFile(),
        QStringLiteral(R"({"Initiator":"a","Params":"a=1;b= 2;  c   = x=y ; d=9;b"})"));
    EXPECT_TRUE(report.isRepaintParamsMode());

    const struct {
        const char *name;
        const char *raw;
        bool changed;
        bool locked;
    } expected[] = {
        {"a", "1", true, true},
        {"b", " 2", true, true},
        // The name before "=" is simplified; the value keeps its blanks.
        {"c", " x=y ", true, true},
        {"d", "", false, false},
    };
    for (const auto &e : expected) {
        const HReportParam *p = param(e.name);
        ASSERT_NE(p, nullptr) << e.name;
        EXPECT_EQ(p->rawValue(), QString::fromUtf8(e.raw)) << e.name;
        EXPECT_EQ(p->isValueChanged(), e.changed) << e.name;
        EXPECT_EQ(p->isLocked(), e.locked) << e.name;
        // checkReportParams ran: every value is fixed for substitution.
        EXPECT_TRUE(p->isFixed()) << e.name;
    }
    EXPECT_EQ(report.getReportParams()->needExportParamList(), QStringList{QStringLiteral("b")});

    // The file holds the export list's parameters only.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(HTabulex::s_errorID, 0);
    EXPECT_EQ(errorFile(), QByteArray());
    const QByteArray file = readFile(paramsFile());
    EXPECT_TRUE(file.contains("\"ParamName\":\"b\"")) << file.constData();
    EXPECT_FALSE(file.contains("\"ParamName\":\"a\"")) << file.constData();
}

// Every refused request answers 2004 with its message in the error file and
// the error id, and writes no parameter file.
TEST_F(RepaintTest, RefusedRequestsReport2004WithTheirMessage)
{
    const QString paramsMissing = QStringLiteral("报表参数联动出错：Params关键字没找到。");
    const struct {
        const char *what;
        const char *info;
        QString message;
    } cases[] = {
        {"not JSON", "a=1", paramsMissing},
        {"an array", R"([{"Initiator":"a","Params":"a=1"}])", paramsMissing},
        {"a number", "12", paramsMissing},
        {"empty text", "", paramsMissing},
        {"no Params", R"({"Initiator":"a"})", paramsMissing},
        {"Params not a text", R"({"Initiator":"a","Params":{"a":1}})", paramsMissing},
        {"no Initiator", R"({"Params":"a=1"})",
         QStringLiteral("报表参数联动出错：Initiator关键字没找到。")},
        {"Initiator not a text", R"({"Initiator":1,"Params":"a=1"})",
         QStringLiteral("报表参数联动出错：Initiator关键字没找到。")},
        {"unknown initiator", R"({"Initiator":"地区","Params":"a=1"})",
         QStringLiteral("报表参数联动出错：地区。")},
    };
    for (const auto &c : cases) {
        clearErrors();
        EXPECT_EQ(report.generateRepaintReportParamsFile(paramsFile(), QString::fromUtf8(c.info)),
                  2004)
            << c.what;
        EXPECT_EQ(HTabulex::s_errorID, 2004) << c.what;
        EXPECT_EQ(errorFile(), errorJson(2004, c.message)) << c.what;
        EXPECT_FALSE(QFile::exists(paramsFile())) << c.what;
        EXPECT_TRUE(report.isRepaintParamsMode()) << c.what;
        EXPECT_FALSE(param("a")->isLocked()) << c.what;
    }
}

// A dependant no parameter has stops the request where it stands: the
// parameters handled before keep their values and locks, later ones are
// untouched, and nothing is fixed or written.
TEST_F(RepaintTest, UnknownDependantStopsAfterTheOnesHandled)
{
    addParam("e", {"b", "ghost", "c"}, {});
    EXPECT_EQ(report.generateRepaintReportParamsFile(
                  paramsFile(), QStringLiteral(R"({"Initiator":"e","Params":"e=5;b=6;c=7"})")),
              2004);
    EXPECT_EQ(errorFile(), errorJson(2004, QStringLiteral("报表参数联动出错：ghost。")));
    EXPECT_EQ(param("e")->value(), QStringLiteral("5"));
    EXPECT_TRUE(param("e")->isLocked());
    EXPECT_EQ(param("b")->value(), QStringLiteral("6"));
    EXPECT_TRUE(param("b")->isLocked());
    EXPECT_FALSE(param("c")->isValueChanged());
    EXPECT_FALSE(param("c")->isLocked());
    EXPECT_FALSE(param("e")->isFixed());
    EXPECT_FALSE(QFile::exists(paramsFile()));
}

// ---- Cells and shapes a repaint leaves out ----

TEST(RepaintRemovalTest, RemovesPluginAndSubReportCellsNotKept)
{
    HTabulex report(nullptr, 1);
    HDBSheet *sheet = report.getDBSheetByIndex(0);
    ASSERT_NE(sheet, nullptr);
    const QString name = sheet->sheetName();
    const HCell plugin(2, 2), subReport(3, 2), keptPlugin(2, 4), field(4, 4), plain(5, 2);
    sheet->getDBCellDataP(plugin, true)->setPluginInfo(QStringLiteral(R"({"Type":"bar"})"));
    sheet->setSingleCellText(plugin.x(), plugin.y(), QStringLiteral("chart"), QString());
    sheet->getDBCellDataP(subReport, true)->setSubReportSheetName(QStringLiteral("detail"));
    sheet->getDBCellDataP(keptPlugin, true)->setPluginInfo(QStringLiteral(R"({"Type":"pie"})"));
    HDBCellData *fieldData = sheet->getDBCellDataP(field, true);
    fieldData->setDataSourceName(QStringLiteral("ds1"));
    fieldData->setFieldName(QStringLiteral("f"));
    sheet->setSingleCellText(plain.x(), plain.y(), QStringLiteral("title"), QString());
    sheet->mergeCells(HCell(2, 2), HCell(3, 3), false);

    // Names that are not design sheets change nothing.
    const qint64 before = mallocCount();
    report.removeCellsOfRegionRepaint(QStringLiteral("no such sheet"), {});
    EXPECT_EQ(mallocCount(), before);

    report.removeCellsOfRegionRepaint(name, {{keptPlugin, 0}});
    EXPECT_EQ(sheet->getCellDataP(plugin), nullptr);
    EXPECT_EQ(sheet->getCellDataP(subReport), nullptr);
    ASSERT_NE(sheet->getDBCellDataP(keptPlugin), nullptr);
    EXPECT_EQ(sheet->getDBCellDataP(field)->fieldName(), QStringLiteral("f"));
    EXPECT_EQ(sheet->getCellText(plain.x(), plain.y()), QStringLiteral("title"));
    // Merged groups are left as they are.
    EXPECT_EQ(sheet->getAllGroupCells().value(HCell(2, 2)), HCell(3, 3));
    // Two grid records and their two bindings went, nothing more, nothing less.
    EXPECT_EQ(mallocCount(), before - 4);

    // An empty list keeps no plug-in cell; a second pass finds nothing more.
    report.removeCellsOfRegionRepaint(name, {});
    EXPECT_EQ(sheet->getCellDataP(keptPlugin), nullptr);
    ASSERT_NE(sheet->getDBCellDataP(field), nullptr);
    const qint64 after = mallocCount();
    report.removeCellsOfRegionRepaint(name, {});
    EXPECT_EQ(mallocCount(), after);
}

TEST(RepaintRemovalTest, EmptiesThePluginInfoOfShapesNotKept)
{
    HTabulex report(nullptr, 1);
    HDBSheet *sheet = report.getDBSheetByIndex(0);
    ASSERT_NE(sheet, nullptr);
    HGraphicsScene *scene = sheet->getGraphicsSceneP();
    ASSERT_NE(scene, nullptr);
    QList<HGraphicsRectItem *> shapes;
    for (const char *name : {"kept", "other", ""}) {
        auto *item = new HGraphicsRectItem(0, 0, 10, 10);
        item->setName(QString::fromUtf8(name));
        item->setPluginInfo(QStringLiteral("{}"));
        item->setPluginType(QStringLiteral("echarts"));
        item->setRepaintRegions(QStringLiteral("[\"r1\"]"));
        item->setHyperlink(QStringLiteral("http://x"));
        scene->addItem(item);
        shapes << item;
    }
    // Not a plug-in item: left alone.
    scene->addItem(new QGraphicsRectItem(0, 0, 5, 5));

    report.removeShapesPluginInfoOfRegionRepaint(QStringLiteral("no such sheet"), {});
    EXPECT_EQ(shapes.at(1)->pluginInfo(), QStringLiteral("{}"));

    report.removeShapesPluginInfoOfRegionRepaint(sheet->sheetName(), {{QStringLiteral("kept"), 7}});
    const struct {
        int index;
        bool kept;
    } expected[] = {{0, true}, {1, false}, {2, false}};
    for (const auto &e : expected) {
        const HGraphicsRectItem *shape = shapes.at(e.index);
        EXPECT_EQ(shape->pluginInfo().isEmpty(), !e.kept) << e.index;
        EXPECT_EQ(shape->pluginType().isEmpty(), !e.kept) << e.index;
        EXPECT_EQ(shape->repaintRegions().isEmpty(), !e.kept) << e.index;
        EXPECT_EQ(shape->hyperlink(), QStringLiteral("http://x")) << e.index;
    }
}

// ---- Need-export cells ----

class NeedExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sheet = report.getDBSheetByIndex(0);
        ASSERT_NE(sheet, nullptr);
        name = sheet->sheetName();
        sheet->setColumnCount_i(50);
        sheet->setRowCount_i(50);
    }
    // One element for the sheet with the given cells array.
    QString describe(const QString &cells) const
    {
        return QStringLiteral(R"([{"SheetName":"%1","Cells":%2}])").arg(name, cells);
    }

    HTabulex report{nullptr, 1};
    HDBSheet *sheet = nullptr;
    QString name;
};

TEST_F(NeedExportTest, WidensTheSheetBeforeTheTextIsWritten)
{
    report.setNeedExportCellsInfo(describe(QStringLiteral(R"([{"X":300,"Y":2,"T":"far"}])")));
    EXPECT_EQ(sheet->getColumnCount(), 400);
    EXPECT_EQ(sheet->getRowCount(), 50);
    EXPECT_EQ(sheet->getCellText(300, 2), QStringLiteral("far"));

    report.setNeedExportCellsInfo(describe(QStringLiteral(R"([{"X":3,"Y":5000}])")));
    EXPECT_EQ(sheet->getColumnCount(), 400);
    EXPECT_EQ(sheet->getRowCount(), 5100);
    EXPECT_EQ(report.needExportCellsMap().value(name), QList<HCell>{HCell(3, 5000)});
}

// The cells file writes each listed cell's text: a cell named thousands of
// times is listed once, in the order it first came.
TEST_F(NeedExportTest, ACellNamedAgainIsListedOnce)
{
    QString cells = QStringLiteral(R"({"X":2,"Y":3})");
    for (int i = 0; i < 3000; ++i)
        cells += QStringLiteral(R"(,{"X":1,"Y":1},{"X":2,"Y":3})");
    report.setNeedExportCellsInfo(describe(QLatin1Char('[') + cells + QLatin1Char(']')));
    EXPECT_EQ(report.needExportCellsMap().value(name), (QList<HCell>{HCell(2, 3), HCell(1, 1)}));
}

TEST_F(NeedExportTest, ExpressionFlagFollowsTheText)
{
    const struct {
        const char *what;
        bool before;
        const char *text;
        bool after;
    } cases[] = {
        {"formula after a blank", false, " =SUM(A1:A3)", true},
        {"plain word", true, "total", false},
        {"only blanks keep a set flag", true, "   ", true},
        {"only blanks keep a clear flag", false, "  ", false},
        {"empty text keeps the flag", true, "", true},
    };
    int y = 1;
    QString cells;
    for (const auto &c : cases) {
        sheet->setSingleCellText(2, y, QStringLiteral("old"), QString());
        sheet->setSingleCellExpression(2, y, c.before);
        cells += QStringLiteral(R"(%1{"X":2,"Y":%2,"T":"%3"})")
                     .arg(cells.isEmpty() ? QString() : QStringLiteral(","))
                     .arg(y)
                     .arg(QString::fromUtf8(c.text));
        ++y;
    }
    report.setNeedExportCellsInfo(describe(QLatin1Char('[') + cells + QLatin1Char(']')));
    y = 1;
    for (const auto &c : cases) {
        EXPECT_EQ(sheet->getCellText(2, y), QString::fromUtf8(c.text)) << c.what;
        EXPECT_EQ(sheet->isSingleCellExpression(2, y), c.after) << c.what;
        ++y;
    }
}

// Damaged members are skipped one by one; what is sound still applies.
TEST_F(NeedExportTest, SkipsWhatItCannotUse)
{
    const QString text = QStringLiteral(R"([
        7,
        {"Cells":[{"X":1,"Y":1,"T":"no sheet name"}]},
        {"SheetName":"no such sheet","Cells":[{"X":1,"Y":1}]},
        {"SheetName":5},
        {"SheetName":"%1","Cells":[
            {"X":2,"Y":2,"T":"kept"},
            "cell",
            {"X":"3","Y":3},
            {"X":4.5,"Y":4},
            {"Y":5},
            {"X":0,"Y":6},
            {"X":7,"Y":0},
            {"X":-1,"Y":8},
            {"X":16385,"Y":9,"T":"past the last column"},
            {"X":10,"Y":1048577,"T":"past the last row"},
            {"X":4294967296,"Y":11},
            {"X":16384,"Y":12,"T":"last column"},
            {"X":13,"Y":1,"T":17}
        ]}
    ])").arg(name);
    report.setNeedExportCellsInfo(text);
    EXPECT_EQ(report.needExportCellsInfo(), text);
    EXPECT_EQ(report.needExportCellsMap().keys(), QStringList{name});
    EXPECT_EQ(report.needExportCellsMap().value(name),
              (QList<HCell>{HCell(2, 2), HCell(16384, 12), HCell(13, 1)}));
    EXPECT_EQ(sheet->getCellText(2, 2), QStringLiteral("kept"));
    EXPECT_EQ(sheet->getCellText(16384, 12), QStringLiteral("last column"));
    // A "T" that is not a text writes nothing.
    EXPECT_EQ(sheet->getCellText(13, 1), QString());
    // Widening stops at the loaders' limits (header line included).
    EXPECT_EQ(sheet->getColumnCount(), 16385);
    EXPECT_EQ(sheet->getRowCount(), 50);
}

// The same description again is not applied again; a different one replaces
// the map, and one that is not an array leaves it empty.
TEST_F(NeedExportTest, AppliesEachDescriptionOnce)
{
    const QString first = describe(QStringLiteral(R"([{"X":2,"Y":2,"T":"=1+1"}])"));
    report.setNeedExportCellsInfo(first);
    sheet->setSingleCellText(2, 2, QStringLiteral("edited"), QString());
    report.needExportCellsMap()[name].append(HCell(9, 9));

    report.setNeedExportCellsInfo(first);
    EXPECT_EQ(sheet->getCellText(2, 2), QStringLiteral("edited"));
    EXPECT_EQ(report.needExportCellsMap().value(name), (QList<HCell>{HCell(2, 2), HCell(9, 9)}));

    // A later element of the same sheet replaces the earlier entry.
    report.setNeedExportCellsInfo(QStringLiteral(R"([{"SheetName":"%1","Cells":[{"X":3,"Y":3}]},)"
                                                 R"({"SheetName":"%1"}])")
                                      .arg(name));
    EXPECT_EQ(report.needExportCellsMap().value(name), QList<HCell>());
    EXPECT_TRUE(report.needExportCellsMap().contains(name));

    report.setNeedExportCellsInfo(QStringLiteral(R"({"SheetName":"x"})"));
    EXPECT_TRUE(report.needExportCellsMap().isEmpty());
    EXPECT_EQ(report.needExportCellsInfo(), QStringLiteral(R"({"SheetName":"x"})"));
}
