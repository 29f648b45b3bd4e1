// The committed reference template over a small example database made by
// scripts/make-example-db.py, read through the real Java database layer: the
// output sheet has the rows, merges, groups and grand total that SQL gives.
// One virtual machine per process: ctest runs the suite JvmSalesReport in a
// process of its own, in UTC.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>
#include <QDir>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/sheet/HRowCellMap.h"
#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HMissionRun.h"
#include "tabulex/report/HTabulex.h"
#include "tests/examples/SalesReportTemplate.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ReportFixture.h"

namespace {

constexpr int s_sales = 700;

// One region's sales as SQL counts them.
struct Region {
    int sales = 0;
    qint64 quantity = 0;
    double amount = 0;
    QSet<QString> cities;
};

// What SQL says about the database: counts, the sum of the amounts, and per
// region and city the number of rows its merged cell must cover.
struct Expected {
    int sales = 0, cities = 0, regions = 0;
    double total = 0;
    QMap<QString, int> regionRows; // its sales, one subtotal per city, its total
    QMap<QString, int> cityRows;   // its sales and its subtotal
    QMap<QString, Region> byRegion;
};

const char s_query[] = R"py(
import json, sqlite3, sys
con = sqlite3.connect(sys.argv[1])
one = lambda sql: con.execute(sql).fetchone()[0]
print(json.dumps({
    "sales": one("select count(*) from sales"),
    "total": one("select sum(amount) from sales"),
    "cities": one("select count(*) from (select distinct region, city from sales)"),
    "regionRows": {r: n + c + 1 for r, n, c in con.execute(
        "select region, count(*), count(distinct city) from sales group by region")},
    "cityRows": {c: n + 1 for c, n in con.execute(
        "select city, count(*) from sales group by region, city")},
    "byRegion": {r: [n, q, a, [c for (c,) in con.execute(
        "select distinct city from sales where region = ?", (r,))]] for r, n, q, a in
        con.execute("select region, count(*), sum(quantity), sum(amount) from sales group by region")},
}))
)py";

QByteArray python(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("python3"), arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

class JvmSalesReport : public JvmReportFixture<JvmSalesReport>
{
protected:
    static void SetUpTestSuite()
    {
        s_dbDir = new QTemporaryDir;
        const QString db = s_dbDir->path() + QStringLiteral("/example.db");
        python({ QStringLiteral(NORVALE_SOURCE_DIR "/scripts/make-example-db.py"), db,
                 QString::number(s_sales) });
        const QJsonObject o =
            QJsonDocument::fromJson(python({ QStringLiteral("-c"), QLatin1String(s_query), db }))
                .object();
        s_expected.sales = o.value(QLatin1String("sales")).toInt();
        s_expected.total = o.value(QLatin1String("total")).toDouble();
        s_expected.cities = o.value(QLatin1String("cities")).toInt();
        for (const auto &[key, map] :
             { std::pair{ "regionRows", &s_expected.regionRows },
               std::pair{ "cityRows", &s_expected.cityRows } }) {
            const QJsonObject rows = o.value(QLatin1String(key)).toObject();
            for (auto it = rows.begin(); it != rows.end(); ++it)
                map->insert(it.key(), it.value().toInt());
        }
        s_expected.regions = s_expected.regionRows.size();
        const QJsonObject byRegion = o.value(QLatin1String("byRegion")).toObject();
        for (auto it = byRegion.begin(); it != byRegion.end(); ++it) {
            const QJsonArray a = it.value().toArray();
            Region &r = s_expected.byRegion[it.key()];
            r.sales = a.at(0).toInt();
            r.quantity = qint64(a.at(1).toDouble());
            r.amount = a.at(2).toDouble();
            for (const QJsonValue &city : a.at(3).toArray())
                r.cities.insert(city.toString());
        }
        // A plain path in "url" is an SQLite file.
        const QByteArray connections = QJsonDocument(QJsonArray{ QJsonObject{
            { "IsEncoded", false }, { "connName", SalesReportTemplate::Connection }, { "url", db } } })
                                           .toJson(QJsonDocument::Compact);
        startDatabases(connections, {}, {});
    }

    static QString database() { return s_dbDir->path() + QStringLiteral("/example.db"); }

    static inline QTemporaryDir *s_dbDir = nullptr; // kept to the end of the process
    static inline Expected s_expected;
};

// The span of rows of each merged cell in a column, keyed by its text.
QMap<QString, int> mergedRows(HSheet *sheet, int column)
{
    QMap<QString, int> rows;
    const QMap<HCell, HCell> &groups = sheet->getAllGroupCells();
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        if (it.key().x() == column && it.value().x() == column)
            rows.insert(sheet->getCellText(column, it.key().y()), it.value().y() - it.key().y() + 1);
    }
    return rows;
}

// The mission text of an XLSX export of a template into root/<id>.
QByteArray xlsxMission(const QString &templateFile, const QString &root, const QString &id,
    const QString &params = QString())
{
    QStringList items;
    for (int i = 0; i < HMission::ItemCount; ++i)
        items << QString();
    items[HMission::ExportTypeItem] = QString::number(HMission::XlsxExport);
    items[HMission::TemplateFileItem] = templateFile;
    items[HMission::ExportDirItem] = root + QLatin1Char('/') + id;
    items[HMission::ParamTextItem] = params;
    items[HMission::MissionIdItem] = id;
    return HMission::encode(items);
}

} // namespace

TEST_F(JvmSalesReport, TheReferenceReportHasTheRowsMergesAndTotalsOfSql)
{
    ASSERT_EQ(s_expected.sales, s_sales) << "the example database was not made";
    ASSERT_GT(s_expected.regions, 1);
    ASSERT_EQ(report->loadFromFile(QStringLiteral(NORVALE_SOURCE_DIR
                                                  "/examples/reference/sales-report.cel")),
              0);
    // As the XLSX mission runs it: unpaged, so no page gets copies of the
    // title rows.
    ASSERT_EQ(report->generateReportSheets(false, false, false, true, false), 0);
    ASSERT_EQ(report->reportSheetList().size(), 1);
    HSheet *sheet = report->reportSheetList().first();

    // Rows: title, header, the sales, a subtotal per city and per region,
    // the grand total; nothing after it.
    const int rows = 2 + s_expected.sales + s_expected.cities + s_expected.regions + 1;
    const HCellDataMap &cells = sheet->cellDataMap();
    ASSERT_FALSE(cells.isEmpty());
    EXPECT_EQ(cells.lastKey(), rows);
    EXPECT_EQ(sheet->getCellText(1, rows), QString::fromUtf8(SalesReportTemplate::GrandTotal));
    EXPECT_NEAR(sheet->getCellText(8, rows).toDouble(), s_expected.total, 0.005);

    EXPECT_EQ(sheet->getAllGroupCells().size(),
              2 * (s_expected.cities + s_expected.regions + 1));
    EXPECT_EQ(mergedRows(sheet, 1), s_expected.regionRows) << "regions merged over their rows";
    EXPECT_EQ(mergedRows(sheet, 2), s_expected.cityRows) << "cities merged over their rows";
}

TEST_F(JvmSalesReport, ThePdfRepeatsTheHeaderOnEveryPageAndShowsEveryGroup)
{
    // The grid's PDF output of the generated sheet, read back by the
    // report checker: title, header on every page (the sheet's print
    // titles), every region and city, the grand total.
    ASSERT_EQ(report->loadFromFile(QStringLiteral(NORVALE_SOURCE_DIR
                                                  "/examples/reference/sales-report.cel")),
              0);
    ASSERT_EQ(report->generateReportSheets(true, false, true, false, false), 0);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString pdf = out.path() + QStringLiteral("/report.pdf");
    report->outputSheetsToPDF(report->reportSheetList(), pdf);
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral("python3"),
        { QStringLiteral(NORVALE_SOURCE_DIR "/scripts/check-report.py"), QStringLiteral("--db"),
          database(), QStringLiteral("--pdf"), pdf });
    ASSERT_TRUE(check.waitForFinished(120000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

// ---- report model ----

// The generated reference report saved as a report model, then exported by
// an XLSX mission that takes the model as its template: the output has the
// same rows, merges and grand total as SQL gives.
TEST_F(JvmSalesReport, AnXlsxMissionOnTheSavedModelGivesTheSameReport)
{
    ASSERT_EQ(report->loadFromFile(QStringLiteral(NORVALE_SOURCE_DIR
                                                  "/examples/reference/sales-report.cel")),
              0);
    ASSERT_EQ(report->generateReportSheets(false, false, false, true, false), 0);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString model = out.path() + QStringLiteral("/reportModel.rpt");
    ASSERT_EQ(report->writeReportModel(model), 0);

    HMissionRun mission;
    QString id;
    // A mission writes only into its own folder under the export root.
    const QString missionRoot = HMission::exportRoot(g_platformPath);
    ASSERT_EQ(mission.run(xlsxMission(model, missionRoot, QStringLiteral("10002")), id), 0);
    ASSERT_EQ(mission.report()->reportSheetList().size(), 1);
    HSheet *sheet = mission.report()->reportSheetList().first();

    const int rows = 2 + s_expected.sales + s_expected.cities + s_expected.regions + 1;
    const HCellDataMap &cells = sheet->cellDataMap();
    ASSERT_FALSE(cells.isEmpty());
    EXPECT_EQ(cells.lastKey(), rows);
    EXPECT_EQ(sheet->getCellText(1, rows), QString::fromUtf8(SalesReportTemplate::GrandTotal));
    // The model keeps the amount's number format: shown with separators.
    EXPECT_NEAR(sheet->getCellText(8, rows).remove(QLatin1Char(',')).toDouble(), s_expected.total,
                0.005);
    EXPECT_EQ(mergedRows(sheet, 1), s_expected.regionRows);
    EXPECT_EQ(mergedRows(sheet, 2), s_expected.cityRows);
    EXPECT_FALSE(QDir(missionRoot + QStringLiteral("/10002"))
                     .entryList({QStringLiteral("*.xlsx")}, QDir::Files)
                     .isEmpty());
}

// ---- the tutorial template ----

namespace {

// A text of the output shown with thousands separators, as a number.
double shownNumber(HSheet *sheet, int x, int y)
{
    return sheet->getCellText(x, y).remove(QLatin1Char(',')).toDouble();
}

} // namespace

// examples/tutorial/region-sales.cel, written by hand for docs/templates.md:
// one region's sales (the parameter "region" in the query), a row per sale
// under its city group, the sums of quantity and amount in a last row. An
// XLSX mission exports it with the parameter's default and with a region
// given in the mission's parameter text.
TEST_F(JvmSalesReport, TheTutorialTemplateReportsTheRegionOfItsParameter)
{
    const struct {
        const char *name;
        const char *params;
        const char *region;
    } cases[] = {
        { "the parameter's default", "", "华东 East" },
        { "a region given", "region=华北 North;", "华北 North" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString regionName = QString::fromUtf8(c.region);
        ASSERT_TRUE(s_expected.byRegion.contains(regionName));
        const Region &region = s_expected.byRegion.value(regionName);
        const QString missionRoot = HMission::exportRoot(g_platformPath);
        QDir(missionRoot + QStringLiteral("/10003")).removeRecursively();
        HMissionRun mission;
        QString id;
        ASSERT_EQ(mission.run(xlsxMission(QStringLiteral(NORVALE_SOURCE_DIR
                                                         "/examples/tutorial/region-sales.cel"),
                                  missionRoot, QStringLiteral("10003"), QString::fromUtf8(c.params)),
                      id),
                  0);
        ASSERT_EQ(mission.report()->reportSheetList().size(), 1);
        HSheet *sheet = mission.report()->reportSheetList().first();

        // Title, header, one row per sale of the region, the total row.
        const int rows = 2 + region.sales + 1;
        const HCellDataMap &cells = sheet->cellDataMap();
        ASSERT_FALSE(cells.isEmpty());
        EXPECT_EQ(cells.lastKey(), rows);
        EXPECT_EQ(sheet->getCellText(1, rows), QStringLiteral("Total"));
        EXPECT_EQ(qint64(shownNumber(sheet, 3, rows)), region.quantity);
        EXPECT_NEAR(shownNumber(sheet, 4, rows), region.amount, 0.005);
        QSet<QString> cities;
        for (int y = 3; y < rows; ++y) {
            const QString city = sheet->getCellText(1, y);
            if (!city.isEmpty())
                cities.insert(city);
        }
        EXPECT_EQ(cities, region.cities) << "the cities of the region, and no others";
        EXPECT_FALSE(QDir(missionRoot + QStringLiteral("/10003"))
                         .entryList({ QStringLiteral("*.xlsx") }, QDir::Files)
                         .isEmpty());
    }
}
