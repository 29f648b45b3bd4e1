// Chart type texts (with report parameters written in), trees of row spans
// and their JSON, and the per-expander chart data.
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"

namespace {

// Puts text parameters straight into the fixture's report, so a test can have chart type texts
// that name them as placeholders.
class ChartsTest : public EngineRunFixture
{
protected:
    ChartsTest() : EngineRunFixture(1) { }
    void param(const char *name, const QString &value)
    {
        EngineSteps::addParam(*report, name, HReportParam::Text, value);
    }
};

TEST_F(ChartsTest, ChartTypeTexts)
{
    // The order counts: checkReportParams() puts the quotes around this value, while the next
    // parameter is added after it and so brings its own. Both reach the engine as quoted text, and
    // the placeholder cases below expect 3 and 4 from them.
    param("kind", QStringLiteral("Linechart/*折线图*/"));
    report->getReportParams()->checkReportParams(); // 'Linechart/*折线图*/'
    param("raw", QStringLiteral("'Pie/*饼图*/'"));    // quoted after the fixing
    newEngine();
    const struct {
        const char *name;
        const char *text;
        // A text that matches nothing gives 1, the same number as the histogram. Regions count up
        // from the country map's 4096: Beijing is 4096 + 1, Guangdong 4096 + 20, Taiwan 4096 + 34.
        // A region is found anywhere in the text, the country map only as the whole text.
        int type;
    } cases[] = {
        { "pie", "Pie/*饼图*/", 4 },
        { "histogram", "Histogram/*柱状图*/", 1 },
        { "last chart kind", "Instrumentchart/*仪表盘*/", 16 },
        { "empty", "", 1 },
        { "no key", "Doughnut", 1 },
        { "region inside other text", "map of Guangdong/*广东*/ sales", 4116 },
        { "first region", "Beijing/*北京*/", 4097 },
        { "last region", "Taiwan/*台湾*/", 4130 },
        { "country map exactly", "ChinaMap/*中国地图*/", 4096 },
        { "country map contained", "the ChinaMap/*中国地图*/", 1 },
        { "country map and a region", "ChinaMap/*中国地图*/Hainan/*海南*/", 4118 },
        // An equal chart key wins over a contained region.
        { "chart key before regions", "Pie/*饼图*/", 4 },
        { "placeholder", "@{kind}", 3 },
        { "quoted value", "@{raw}", 4 },
        { "unknown placeholder", "@{nothing}", 1 },
        // Case-sensitive.
        { "lower case", "pie/*饼图*/", 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine->convertChartTypeStr(QString::fromUtf8(c.text)), c.type);
    }
}

using Node = HDBExpandEngine::_HTreeNode;

// The document has to be an object, since the node's members are added to it directly. They are
// written in the order they were added, so the tests can compare whole strings.
QString nodeJson(const Node &node)
{
    rapidjson::Document doc(rapidjson::kObjectType);
    HDBExpandEngine::generateTreeNodeArray(doc, doc.GetAllocator(), node);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return QString::fromUtf8(buffer.GetString());
}

Node span(int y, int endY)
{
    Node n;
    n.y = y;
    n.endY = endY;
    return n;
}

TEST(TreeNodes, SpansLandInTheDeepestEnclosingChainAndDirectlyUnderEachOfIt)
{
    Node root = span(0, 100);
    // Without children there is no "Sub" member at all, not an empty array.
    EXPECT_EQ(nodeJson(root), R"({"Y":0,"EndY":100,"isR":false})");

    EXPECT_TRUE(HDBExpandEngine::insertTreeNode(root, 6, 10, true));
    EXPECT_EQ(root.children.keys(), QList<int>({ 6 }));
    // Row 7 lies inside 6 to 10, so the span is stored twice: under child 6 and under the root
    // itself.
    EXPECT_TRUE(HDBExpandEngine::insertTreeNode(root, 7, 9, false));
    EXPECT_EQ(root.children.keys(), QList<int>({ 6, 7 }));
    EXPECT_EQ(root.children.value(6).children.keys(), QList<int>({ 7 }));
    // Grandchildren are not written.
    EXPECT_EQ(nodeJson(root),
              R"({"Y":0,"EndY":100,"isR":false,"Sub":[{"Y":6,"EndY":10,"isR":true},)"
              R"({"Y":7,"EndY":9,"isR":false}]})");

    // The bounds themselves are outside.
    const struct {
        // Only the start row decides: the first case, 0 to 1, ends inside the root and is refused
        // all the same.
        const char *name;
        int y;
    } outside[] = { { "start row", 0 }, { "end row", 100 }, { "below", -3 }, { "above", 101 } };
    for (const auto &c : outside) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(HDBExpandEngine::insertTreeNode(root, c.y, c.y + 1, false));
    }
    // A refused insert leaves the children as they were.
    EXPECT_EQ(root.children.keys(), QList<int>({ 6, 7 }));

    // The same start row again replaces the child, its children with it.
    EXPECT_TRUE(HDBExpandEngine::insertTreeNode(root, 6, 50, false));
    // Row 7 is inside 6 to 50 as well, but it is not carried over to the new child.
    EXPECT_TRUE(root.children.value(6).children.isEmpty());
    EXPECT_EQ(root.children.value(6).endY, 50);
}

TEST(TreeNodes, OneInsertUnderARootStartingThere)
{
    Node from0 = span(0, 100);
    // The end row may equal the root's end; only a start on the bound is refused, as with from5
    // below.
    EXPECT_TRUE(HDBExpandEngine::insertTreeNode(from0, 5, 100, false));
    EXPECT_EQ(from0.children.size(), 1);
    Node from5 = span(5, 100);
    EXPECT_FALSE(HDBExpandEngine::insertTreeNode(from5, 5, 100, false));
    EXPECT_TRUE(from5.children.isEmpty());
}

TEST_F(ChartsTest, ChartDataIsEmptiedEntryByEntry)
{
    newEngine();
    auto *a = reinterpret_cast<HDBCellExpander *>(0x10); // keys only, never read
    auto *b = reinterpret_cast<HDBCellExpander *>(0x20);
    engine->m_chartDataByExpander[a][QStringLiteral("f")] = { 1, 2 };
    // The bare operator[] inserts an entry with no data.
    engine->m_chartDataByExpander[b];
    engine->calcAllChartsByCell();
    // The size shows that both keys stay: value() returns an empty default for a missing key, so
    // the two checks below would also pass if the entries were gone.
    EXPECT_EQ(engine->m_chartDataByExpander.size(), 2);
    EXPECT_TRUE(engine->m_chartDataByExpander.value(a).isEmpty());
    EXPECT_TRUE(engine->m_chartDataByExpander.value(b).isEmpty());
}

} // namespace
