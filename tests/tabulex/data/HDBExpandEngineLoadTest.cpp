// The loaders' table rules that need no database: sources already in the
// tables are read and never fetched again. Without a virtual machine every
// fetch would end in 3027, which these tests use to tell that none ran.
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"

#include "tests/support/TestSupport.h"

namespace {

class LoadTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        report = std::make_unique<HTabulex>(nullptr, 1);
        engine = std::make_unique<HDBExpandEngine>(report->getDBSheetByIndex(0));
        HTabulex::s_errorID = 0;
        auto &data = report->dsDataMap();
        data[QStringLiteral("ds1")][QStringLiteral("name")]
            = { QStringLiteral("a"), QStringLiteral("O'Brien") };
        data[QStringLiteral("ds1")][QStringLiteral("id")] = { 1, 2 };
        data[QStringLiteral("empty")]; // loaded, no rows
        report->addDataSource(
            QStringLiteral("empty"), QStringLiteral("c"), QStringLiteral("select 1"));
    }
    void TearDown() override
    {
        engine.reset();
        report.reset();
        HTabulex::s_errorID = 0;
    }

    std::unique_ptr<HTabulex> report;
    std::unique_ptr<HDBExpandEngine> engine;
};

} // namespace

TEST_F(LoadTables, FieldReferencesAreBoundValues)
{
    // One placeholder a value; no value (unknown source, no rows) is NULL,
    // which matches nothing; a reference in a comment stays as written.
    const HSqlReader::Dialect sqlite = HSqlReader::Dialect::SQLite;
    const struct {
        const char *name;
        const char *text;
        const char *sql;
        QVector<HBoundValue> values;
    } cases[] = {
        { "numbers", "id in ([ds1].[id])", "id in ( ?, ? )",
            { { HBoundValue::Integer, "1" }, { HBoundValue::Integer, "2" } } },
        { "texts", "n in ([ds1].[name])", "n in ( ?, ? )",
            { { HBoundValue::Text, "a" }, { HBoundValue::Text, "O'Brien" } } },
        { "unknown source", "id in ([nosuch].[id])", "id in ( NULL )", {} },
        { "loaded source without rows", "id in ([empty].[id])", "id in ( NULL )", {} },
        { "in a comment", "select 1 -- [ds1].[id]\n", "select 1 -- [ds1].[id]\n", {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = engine->queryText(report.get(), QString::fromUtf8(c.text), {}, &sqlite);
        QString sql;
        QVector<HBoundValue> values;
        ASSERT_TRUE(HBoundQuery::decode(text, &sql, &values));
        EXPECT_EQ(sql, QString::fromUtf8(c.sql));
        EXPECT_EQ(values, c.values);
    }
    EXPECT_EQ(HTabulex::s_errorID, 0) << "nothing was fetched";
}

TEST_F(LoadTables, LoadedSourcesAreNotFetchedAgain)
{
    EXPECT_EQ(engine->findDataListValue(QStringLiteral("ds1"), QStringLiteral("id")),
        (QList<QVariant> { 1, 2 }));
    EXPECT_TRUE(engine->findDataListValue(QStringLiteral("empty"), QStringLiteral("id")).isEmpty());
    EXPECT_EQ(engine->copyAllTableToList(report.get()), 0);
    EXPECT_EQ(HTabulex::s_errorID, 0);
    EXPECT_TRUE(report->dsDataMap().value(QStringLiteral("empty")).isEmpty());
}

TEST_F(LoadTables, WithoutMachineAFetchEndsIn3027)
{
    report->addDataSource(QStringLiteral("fresh"), QStringLiteral("c"), QStringLiteral("select 1"));
    QTemporaryDir exportDir;
    const QString previous = g_currExportJsonPath;
    g_currExportJsonPath = exportDir.path();
    EXPECT_TRUE(engine->findDataListValue(QStringLiteral("fresh"), QStringLiteral("x")).isEmpty());
    g_currExportJsonPath = previous;
    EXPECT_EQ(HTabulex::s_errorID, 3027);
    EXPECT_FALSE(report->dsDataMap().contains(QStringLiteral("fresh"))) << "tried again next time";

    // The multi-source load has no object to ask and stores nothing.
    engine->copyTableToListByMT(report.get());
    EXPECT_FALSE(report->dsDataMap().contains(QStringLiteral("fresh")));
}
