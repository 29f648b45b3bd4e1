// Plug-in option data over an SQLite database made from
// tests/data/tabulex/data/plugin-options.sql, through the real Java database
// layer: sources loaded when an option first names them, and the column
// types the driver gives (64-bit integers, date-times) in the filled texts.
// One virtual machine per process: ctest runs the suite JvmPluginOptions in
// a process of its own.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ReportFixture.h"
#include "tests/tabulex/engine/EngineSteps.h"

namespace {

class JvmPluginOptions : public JvmReportFixture<JvmPluginOptions> {
protected:
    static void SetUpTestSuite()
    {
        startDatabases(R"([{"IsEncoded":false,"connName":"lite","url":"lite.db"}])", {},
            { QStringLiteral("tabulex/data/plugin-options.sql") });
    }
    void SetUp() override
    {
        JvmReportFixture::SetUp();
        report->addDataSource(QStringLiteral("sales"), QStringLiteral("lite"),
            QStringLiteral("select month, region, amount, price, sold from sales order by k"));
        engine = EngineSteps::newEngine(report->getDBSheetByIndex(0));
    }
    void TearDown() override
    {
        EngineSteps::deleteEngine(engine);
        JvmReportFixture::TearDown();
    }
    QString option(const QString &type, const QString &text)
    {
        HGraphicsRectItem item(0, 0, 10, 10);
        item.setPluginType(type);
        item.setPluginInfo(text);
        return engine->calcShapePluginInfo(&item);
    }

    HDBExpandEngine *engine = nullptr;
};

TEST_F(JvmPluginOptions, FilledFromTheDatabaseAndLoadedOnce)
{
    ASSERT_FALSE(report->dsDataMap().contains(QStringLiteral("sales")));
    const QString grid = option(QStringLiteral("bar"),
        QStringLiteral(R"({"dataSource":"ds","dsName":"sales","categoryData":"month",)"
                       R"("seriesData":"region","valueData":"amount"})"));
    EXPECT_EQ(grid,
        QStringLiteral(R"({"dataSource":"ds","dsName":"sales","categoryData":"month",)"
                       R"("seriesData":"region","valueData":"amount","categoryData":"Jan,Feb",)"
                       R"("seriesData":"North,South \"S\" \\","valueData":"10,5,7,0",)"
                       R"("_maxValue_":"10","_minValue_":"0"})"));
    ASSERT_TRUE(report->dsDataMap().contains(QStringLiteral("sales")));

    // From here on the stored table is read, not the database: a changed
    // value shows.
    report->dsDataMap()[QStringLiteral("sales")][QStringLiteral("month")][0]
        = QStringLiteral("Mar");
    EXPECT_EQ(option(QStringLiteral("pie"),
                  QStringLiteral(R"({"dataSource":"ds","dsName":"sales","categoryData":"month",)"
                                 R"("valueData":"amount","f":"=[sales].[month]"})"))
                  .toStdString(),
        std::string(R"({"dataSource":"ds","dsName":"sales","categoryData":"month",)"
                       R"("valueData":"amount","f":"Mar,Jan,Feb","categoryData":"Mar,Jan,Feb",)"
                       R"("valueData":"10,5,7","_maxValue_":"10","_minValue_":"5"})"));
}

TEST_F(JvmPluginOptions, ColumnTypesOfTheDriver)
{
    const struct {
        const char *name;
        const char *option;
        const char *filled;
    } cases[] = {
        // 64-bit integers count as an integer column: whole numbers.
        { "integer column with a number style",
          R"({"dataSource":"ds","dsName":"sales","categoryData":"month","valueData":"amount","doubleStyle":3})",
          R"("categoryData":"Jan,Feb","valueData":"15,7","_maxValue_":"15","_minValue_":"7")" },
        { "decimal column with a number style",
          R"({"dataSource":"ds","dsName":"sales","categoryData":"month","valueData":"price","doubleStyle":3})",
          R"("categoryData":"Jan,Feb","valueData":"3.75,0.00","_maxValue_":"3.75","_minValue_":"0")" },
        { "date-time categories in date style 0",
          R"({"dataSource":"ds","dsName":"sales","categoryData":"sold","valueData":"price"})",
          R"("categoryData":"2024-01-02 03:04:05,2024-01-03 04:05:06,2024-02-01 00:00:00","valueData":"1.25,2.5,0","_maxValue_":"2.5","_minValue_":"0")" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString expected = QString::fromUtf8(c.option);
        expected.chop(1);
        expected += QLatin1Char(',') + QString::fromUtf8(c.filled) + QLatin1Char('}');
        EXPECT_EQ(option(QStringLiteral("pie"), QString::fromUtf8(c.option)), expected);
    }

    // The whole source as a data set: the quote and the backslash of a
    // region parse back as stored.
    const QString set = option(QStringLiteral("bar"), QStringLiteral(R"({"d":"=[sales]"})"));
    const QJsonObject data
        = QJsonDocument::fromJson(QJsonDocument::fromJson(set.toUtf8()).object().value("d")
                                      .toString().toUtf8()).object();
    EXPECT_EQ(data.value("fieldNames").toArray(),
        (QJsonArray { "amount", "month", "price", "region", "sold" }));
    EXPECT_EQ(data.value("datas").toArray().at(1).toArray().at(3).toString(),
        QStringLiteral("South \"S\" \\"));
}

} // namespace
