// Chart type texts, trees of row spans and the per-expander chart data.
// Offered to callers of the engine; no generation step uses them.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QCoreApplication>

#include <rapidjson/document.h>

#include <iterator>

namespace {

namespace ExpandChartsKey {
    // rapidjson keeps a pointer to a constant member name instead of copying it, so these need
    // static storage to outlive every value built with them.
    constexpr char Y[] = "Y";
    constexpr char EndY[] = "EndY";
    constexpr char IsR[] = "isR";
    constexpr char Sub[] = "Sub";
}

constexpr char s_context[] = "HDBExpandEngine";

// Compared for equality, in this order.
const struct {
    const char *key;
    HDBStyle::HChartType type;
} s_chartKeys[] = {
    { "Histogram/*柱状图*/", HDBStyle::ChartType_Histogram },
    { "Barchart/*条形图*/", HDBStyle::ChartType_Barchart },
    { "Linechart/*折线图*/", HDBStyle::ChartType_Linechart },
    { "Pie/*饼图*/", HDBStyle::ChartType_Pie },
    { "StackedHistogram/*堆叠柱状图*/", HDBStyle::ChartType_StackedHistogram },
    { "PercentageHistogram/*百分比柱状图*/", HDBStyle::ChartType_PercentageHistogram },
    { "StackedBarchart/*堆叠条形图*/", HDBStyle::ChartType_StackedBarchart },
    { "PercentageBarchart/*百分比条形图*/", HDBStyle::ChartType_PercentageBarchart },
    { "Areachart/*面积图*/", HDBStyle::ChartType_Areachart },
    { "Ringchart/*圆圈图*/", HDBStyle::ChartType_Ringchart },
    { "Linebarhart/*折线柱状图*/", HDBStyle::ChartType_Linebarchart },
    { "Hashchart/*散列图*/", HDBStyle::ChartType_Hashchart },
    { "Radarchart/*雷达图*/", HDBStyle::ChartType_Radarchart },
    { "Temperaturechart/*温度图*/", HDBStyle::ChartType_Temperaturechart },
    { "Funnelchart/*漏斗图*/", HDBStyle::ChartType_Funnelchart },
    { "Instrumentchart/*仪表盘*/", HDBStyle::ChartType_Instrumentchart },
    { "ChinaMap/*中国地图*/", HDBStyle::ChartType_ChinaMap },
};

// Looked for inside the text, in this order; entry i gives
// ChartType_Beijing + i.
const char *const s_regionKeys[] = {
    "Beijing/*北京*/",     "Shanghai/*上海*/",   "Tianjin/*天津*/",      "Chongqing/*重庆*/",
    "Hebei/*河北*/",       "Shanxi/*山西*/",     "NeiMonggol/*内蒙古*/", "Liaoning/*辽宁*/",
    "Jilin/*吉林*/",       "Heilongjiang/*黑龙江*/", "Jiangsu/*江苏*/",  "Zhejiang/*浙江*/",
    "Anhui/*安徽*/",       "Fujian/*福建*/",     "Jiangxi/*江西*/",      "Shandong/*山东*/",
    "Henan/*河南*/",       "Hubei/*湖北*/",      "Hunan/*湖南*/",        "Guangdong/*广东*/",
    "Guangxi/*广西*/",     "Hainan/*海南*/",     "Sichuan/*四川*/",      "Guizhou/*贵州*/",
    "Yunnan/*云南*/",      "Xizang/*西藏*/",     "Shaanxi/*陕西*/",      "Gansu/*甘肃*/",
    "Ningxia/*宁夏*/",     "Qinghai/*青海*/",    "Xinjiang/*新疆*/",     "HongKong/*香港*/",
    "Macao/*澳门*/",       "Taiwan/*台湾*/",
};
// convertChartTypeStr adds an entry's index to ChartType_Beijing, so position decides the result:
// from 4097, Guangdong at index 19 gives 4116. This check catches a changed number of entries, but
// not a changed order.
static_assert(std::size(s_regionKeys) == 34, "the regional maps run from 4097 to 4130");

// Translates at call time, so the result follows the translators installed at that moment. The
// whole key is the source text, Chinese note included, and Qt returns it unchanged when no
// translation matches.
QString translated(const char *key)
{
    return QCoreApplication::translate(s_context, key);
}

void addSpan(rapidjson::Value &object, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator> &allocator,
             const HDBExpandEngine::_HTreeNode &node)
{
    object.AddMember(ExpandChartsKey::Y, node.y, allocator);
    object.AddMember(ExpandChartsKey::EndY, node.endY, allocator);
    object.AddMember(ExpandChartsKey::IsR, node.isR, allocator);
}

} // namespace

// ---- Chart types ----

int HDBExpandEngine::convertChartTypeStr(const QString &text) const
{
    QString type = text;
    QMap<QString, QString> values = linkParamValues();
    // A kind the caller gave in single quotes names the same kind.
    for (QString &v : values) {
        // 'Pie' with its quotes has five characters, so mid(1, 3) leaves Pie. A value that is one
        // lone quote becomes empty.
        if (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))
            v = v.mid(1, v.size() - 2);
    }
    // Must come before the comparisons, which look at the finished text, and after the unquoting,
    // since a quote left in would defeat the equality test.
    replaceLinkParams(type, values);
    for (const auto &chart : s_chartKeys) {
        if (type == translated(chart.key))
            return chart.type;
    }
    for (size_t i = 0; i < std::size(s_regionKeys); ++i) {
        if (type.contains(translated(s_regionKeys[i])))
            return HDBStyle::ChartType_Beijing + int(i);
    }
    // Empty or unknown text ends here too, so a caller cannot tell it from a real histogram.
    return HDBStyle::ChartType_Histogram;
}

// ---- Trees of row spans ----

bool HDBExpandEngine::insertTreeNode(_HTreeNode &node, int y, int endY, bool isR)
{
    // Both bounds are exclusive: a node from 2 to 8 takes a y of 3 to 7 and refuses 2 and 8. Only
    // y is tested, not endY.
    if (y <= node.y || y >= node.endY)
        return false;
    for (_HTreeNode &child : node.children) {
        if (insertTreeNode(child, y, endY, isR))
            break;
    }
    _HTreeNode span;
    span.y = y;
    span.endY = endY;
    span.isR = isR;
    node.children.insert(y, span);
    return true;
}

// Writes the node and its direct children, without descending further. Everything is allocated
// from the caller's allocator, which must live as long as object.
void HDBExpandEngine::generateTreeNodeArray(
        rapidjson::Value &object, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator> &allocator,
        const _HTreeNode &node)
{
    addSpan(object, allocator, node);
    // A node without children gets no Sub member at all, so readers must allow for its absence.
    if (node.children.isEmpty())
        return;
    rapidjson::Value sub(rapidjson::kArrayType);
    for (const _HTreeNode &child : node.children) {
        rapidjson::Value entry(rapidjson::kObjectType);
        addSpan(entry, allocator, child);
        // PushBack moves entry and leaves it null, so the span has to be filled in first and each
        // child needs a fresh value.
        sub.PushBack(entry, allocator);
    }
    object.AddMember(ExpandChartsKey::Sub, sub, allocator);
}

// ---- Chart data ----

void HDBExpandEngine::calcAllChartsByCell()
{
    // An explicit iterator gives the expander as well as its data, and it.value() refers to the
    // stored entry, so changes made by the call stay in the map.
    for (auto it = m_chartDataByExpander.begin(); it != m_chartDataByExpander.end(); ++it)
        (void)calcChartByCell(it.key(), it.value());
}

bool HDBExpandEngine::calcChartByCell(HDBCellExpander *, QMap<QString, QList<QVariant>> &data)
{
    if (!data.isEmpty())
        data.clear();
    return true;
}
