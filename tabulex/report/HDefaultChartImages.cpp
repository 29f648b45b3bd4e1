/*
 * Loads the picture of a chart type on demand and holds it until the cache is destroyed. get looks
 * in m_images first; on a miss it turns the type into a name through fileName, loads the file and
 * stores the result, so the pointers it hands out die with the cache.
 */
#include "tabulex/report/HDefaultChartImages.h"

#include <QImage>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"

HDefaultChartImages::~HDefaultChartImages()
{
    // get counted each image with addMallocCount when it made it; the two calls must stay paired.
    for (QImage *image : qAsConst(m_images)) {
        delete image;
        minusMallocCount();
    }
}

QImage *HDefaultChartImages::get(HDBStyle::HChartType type)
{
    const auto hit = m_images.constFind(int(type));
    if (hit != m_images.constEnd())
        return hit.value();
    const QString name = fileName(type);
    // QImage reads nothing for an empty path: the type stays without a picture.
    auto *image = name.isEmpty()
        ? new QImage
        : new QImage(g_platformPath + QStringLiteral("/skin/images/") + name
              + QStringLiteral(".jpg"));
    addMallocCount();
    m_images.insert(int(type), image);
    return image;
}

// A name's place in its table is its type, so the order is fixed: type 16 gives charts[15],
// "gauge", and 4123 gives maps[27], "shanxi1". Types between the ranges get an empty name.
QString HDefaultChartImages::fileName(HDBStyle::HChartType type)
{
    static const char *const charts[] = { "bar1", "barh1", "line1", "pie1", "bar2", "bar3",
        "barh2", "barh3", "line2", "pie2", "linebar", "bubble", "radar", "stack4", "funnel",
        "gauge" };
    // 4102 and 4123 are two provinces of similar names: two files.
    static const char *const maps[] = { "chinamap", "beijing", "shanghai", "tianjin",
        "chongqing", "hebei", "shanxi", "neimenggu", "liaoning", "jilin", "heilongjiang",
        "jiangsu", "zhejiang", "anhui", "fujian", "jiangxi", "shandong", "henan", "hubei",
        "hunan", "guangdong", "guangxi", "hainan", "sichuan", "guizhou", "yunnan", "xizang",
        "shanxi1", "gansu", "ningxia", "qinghai", "xinjiang", "xianggang", "aomen", "taiwan" };
    static_assert(sizeof(charts) / sizeof(charts[0]) == 16, "chart types 1 to 16");
    static_assert(sizeof(maps) / sizeof(maps[0]) == 35, "map types 4096 to 4130");
    const int t = int(type);
    if (t >= 1 && t <= 16)
        return QLatin1String(charts[t - 1]);
    if (t >= 4096 && t <= 4130)
        return QLatin1String(maps[t - 4096]);
    return QString();
}
