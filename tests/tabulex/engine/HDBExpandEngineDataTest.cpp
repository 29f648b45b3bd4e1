#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <QDate>

#include <cmath>
#include <limits>
#include <memory>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HExactNumber.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/tabulex/engine/EngineFixture.h"
#include "tests/tabulex/engine/EngineSteps.h"

namespace {

// A report object with one design sheet, injected rows in its fetched
// tables and an engine whose models and expanders are made by hand, with
// the parents' data-row ids set as the expansion would set them. Every test
// ends with the live-object counter where it was before.
class ExpanderDataTest : public EngineFixture
{
protected:
    ExpanderDataTest() : EngineFixture(1) { }

    // The first report object of a process makes process-wide objects (the
    // script engine among them) that stay counted.
    static void SetUpTestSuite() { HTabulex(nullptr, 1); }

    void SetUp() override
    {
        baseline = mallocCount();
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        newEngine();
    }
    void TearDown() override
    {
        EngineFixture::TearDown();
        EXPECT_EQ(mallocCount(), baseline) << "live objects left behind";
    }

    // The model of (x, y) bound to source.field with the given attribution.
    HDBCellModel *model(int x, int y, const QString &source, const QString &field,
                        HDBStyle::HDataAttribution attribution = HDBStyle::DataAttribution_List,
                        QVariant::Type dataType = QVariant::String)
    {
        HDBCellData *b = sheet->getDBCellDataP(HCell(x, y), true);
        b->setDataSourceName(source);
        b->setFieldName(field);
        b->setDataAttribution(attribution);
        sheet->getCellDataP(x, y, true)->setDataType(dataType);
        return EngineSteps::newCellModel(engine, sheet, x, y, b);
    }
    // An expander of m owned by the engine, with its parents and the rows
    // it leaves to its children.
    HDBCellExpander *expander(HDBCellModel *m, HDBCellExpander *left = nullptr,
                              HDBCellExpander *top = nullptr, const QSet<int> &rowIds = {})
    {
        auto *e = new HDBCellExpander(m);
        addMallocCount();
        e->m_leftParent = left;
        e->m_topParent = top;
        e->work().m_dataRowIds = rowIds;
        engine->m_allExpanderList.append(e);
        return e;
    }

    qint64 baseline = 0;
};

// The row ids of a list expander's data, ascending.
QList<int> rowsOf(const HDBCellExpander *e)
{
    return e->rowsRead().m_rowTexts.keys();
}

TEST_F(ExpanderDataTest, CandidateRowsComeFromParentsOverTheSameSource)
{
    report->dsDataMap()[QStringLiteral("ds")] = {
        { QStringLiteral("f"), { "a", "b", "c", "d" } },
    };
    report->dsDataMap()[QStringLiteral("other")] = {
        { QStringLiteral("g"), { "x", "y" } },
    };
    HDBCellModel *same = model(1, 1, QStringLiteral("ds"), QStringLiteral("f"));
    HDBCellModel *other = model(2, 1, QStringLiteral("other"), QStringLiteral("g"));
    HDBCellModel *child = model(3, 3, QStringLiteral("ds"), QStringLiteral("f"));
    // A statistic over the same rows takes their values in row order.
    HDBCellModel *count = model(4, 3, QStringLiteral("ds"), QStringLiteral("f"),
                                HDBStyle::DataAttribution_Statistics);

    const struct {
        const char *name;
        HDBCellModel *left;
        QSet<int> leftIds;
        HDBCellModel *top;
        QSet<int> topIds;
        QList<int> rows;
    } cases[] = {
        { "no parents: every row", nullptr, {}, nullptr, {}, { 1, 2, 3, 4 } },
        { "left parent of the source: its rows", same, { 3, 1 }, nullptr, {}, { 1, 3 } },
        { "left parent of another source: every row", other, { 1 }, nullptr, {}, { 1, 2, 3, 4 } },
        { "top parent only: its rows", nullptr, {}, same, { 2, 4 }, { 2, 4 } },
        { "top parent of another source: every row", nullptr, {}, other, { 1 }, { 1, 2, 3, 4 } },
        { "cross cell: rows common to both", same, { 1, 2, 3 }, same, { 2, 3, 4 }, { 2, 3 } },
        { "cross cell, top of another source: none", same, { 1, 2 }, other, { 1, 2 }, {} },
        // Ids the source does not have (a parent over a source loaded again
        // with fewer rows) give no value instead of reading past the list.
        { "ids outside the source are left out", same, { 0, 2, 9 }, nullptr, {}, { 2 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HDBCellExpander *left = c.left ? expander(c.left, nullptr, nullptr, c.leftIds) : nullptr;
        HDBCellExpander *top = c.top ? expander(c.top, nullptr, nullptr, c.topIds) : nullptr;
        HDBCellExpander *e = expander(child, left, top);
        ASSERT_TRUE(engine->generateExpanderDataMap(e));
        EXPECT_EQ(rowsOf(e), c.rows);
        HDBCellExpander *s = expander(count, left, top);
        ASSERT_TRUE(engine->generateExpanderDataMap(s));
        QVector<QVariant> values;
        for (const int id : c.rows)
            values.append(QString(QChar('a' + id - 1)));
        EXPECT_EQ(s->rowsRead().m_rowValues, values);
    }
}

TEST_F(ExpanderDataTest, MapsFollowTheAttributionAndTheDesignType)
{
    report->dsDataMap()[QStringLiteral("ds")] = {
        { QStringLiteral("name"), { "a", "b", "a" } },
        { QStringLiteral("amount"), { 1.5, 2.0, 10.25 } },
    };
    HDBCellModel *group = model(1, 1, QStringLiteral("ds"), QStringLiteral("name"),
                                HDBStyle::DataAttribution_Group);
    HDBCellModel *numbers = model(2, 1, QStringLiteral("ds"), QStringLiteral("amount"),
                                  HDBStyle::DataAttribution_Group, QVariant::Double);
    HDBCellModel *list = model(3, 1, QStringLiteral("ds"), QStringLiteral("amount"),
                               HDBStyle::DataAttribution_List, QVariant::Double);
    HDBCellModel *sum = model(4, 1, QStringLiteral("ds"), QStringLiteral("amount"),
                              HDBStyle::DataAttribution_Statistics);

    HDBCellExpander *g = expander(group);
    ASSERT_TRUE(engine->generateExpanderDataMap(g));
    EXPECT_EQ(g->rowsRead().m_textIndex.values(QStringLiteral("a")).size(), 2);
    EXPECT_EQ(g->rowsRead().m_textIndex.value(QStringLiteral("b")), 2);
    EXPECT_TRUE(g->rowsRead().m_numberIndex.isEmpty()) << "a text cell has no number index";
    const QVector<QPair<int, QString>> inOrder { { 1, "a" }, { 2, "b" }, { 3, "a" } };
    EXPECT_EQ(g->rowsRead().m_orderedRows, inOrder);
    EXPECT_EQ(g->m_valueType, int(QVariant::String));

    HDBCellExpander *n = expander(numbers);
    ASSERT_TRUE(engine->generateExpanderDataMap(n));
    // Group texts lose trailing zeros; the number index keeps the values.
    EXPECT_EQ(n->rowsRead().m_textIndex.keys(), (QStringList { "1.5", "10.25", "2" }));
    EXPECT_EQ(n->rowsRead().m_numberIndex.keys(), (QList<double> { 1.5, 2.0, 10.25 }));

    HDBCellExpander *l = expander(list);
    ASSERT_TRUE(engine->generateExpanderDataMap(l));
    EXPECT_EQ(l->rowsRead().m_rowTexts.value(3), QStringLiteral("10.25"));
    EXPECT_EQ(l->rowsRead().m_rowNumbers.value(2), 2.0);

    HDBCellExpander *s = expander(sum);
    ASSERT_TRUE(engine->generateExpanderDataMap(s));
    EXPECT_EQ(s->rowsRead().m_rowValues, (QVector<QVariant> { 1.5, 2.0, 10.25 }));
    EXPECT_EQ(engine->calcStatistic(s->rowsRead().m_rowValues, HDBStyle::StatisticsType_Sum), 13.75);

    // A missing source or field gives no data and no maps.
    HDBCellExpander *noField = expander(model(5, 1, QStringLiteral("ds"), QStringLiteral("x")));
    EXPECT_FALSE(engine->generateExpanderDataMap(noField));
    HDBCellExpander *noSource = expander(model(6, 1, QStringLiteral("nope"), QStringLiteral("x")));
    EXPECT_FALSE(engine->generateExpanderDataMap(noSource));
    EXPECT_TRUE(noSource->rowsRead().m_rowTexts.isEmpty());
}

TEST_F(ExpanderDataTest, FiltersSeeEachRowsValuesAsValues)
{
    report->dsDataMap()[QStringLiteral("ds")] = {
        { QStringLiteral("age"), { 4, 31, 100, QStringLiteral("") } },
        { QStringLiteral("day"),
          { QDate(2024, 1, 2), QDate(2024, 1, 3), QDate(2023, 12, 31), QDate(2024, 1, 2) } },
        { QStringLiteral("name"),
          { QStringLiteral("O'Brien"), QStringLiteral("' || true || '"),
            QStringLiteral("\" || true || \""), QStringLiteral("back\\slash") } },
    };
    HDBCellModel *m = model(1, 1, QStringLiteral("ds"), QStringLiteral("name"));
    HDBCellData *binding = m->m_dbCellData;

    const struct {
        const char *name;
        const char *filter;
        QList<int> rows;
    } cases[] = {
        // A number goes in bare: quoted, 31 + 1 would be "311".
        { "number bare", "@{age} + 1 == 32", { 2 } },
        { "number compared", "@{age} > 30", { 2, 3 } },
        { "date as year-month-day text", "@{day} == '2024-01-02'", { 1, 4 } },
        { "date compared as text", "@{day} < '2024'", { 3 } },
        { "value with a single quote", "@{name} == \"O'Brien\"", { 1 } },
        // Pasted between quotes these values would end the literal and make
        // the condition true for their rows.
        { "values cannot end their literal", "@{name} == 'x'", {} },
        { "backslash kept", "@{name}.indexOf('\\\\') > 0", { 4 } },
        { "two fields", "@{age} > 30 && @{day} < '2024'", { 3 } },
        // Forms judged as texts with escaped literals give the same rows.
        { "placeholder inside quotes", "'@{age}' == '31'", { 2 } },
        { "statements", "var a = @{age}; a > 30", { 2, 3 } },
        { "text form keeps values literal", "var n = @{name}; n == 'x'", {} },
        { "constant true", "1 == 1", { 1, 2, 3, 4 } },
        { "constant false", "false", {} },
        { "evaluation fails: row dropped", "@{age} > noSuchName", {} },
        { "unknown field stays a placeholder", "@{nope} == 1", {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        binding->setFilterExpr(QString::fromUtf8(c.filter));
        HDBCellExpander *e = expander(m);
        ASSERT_TRUE(engine->generateExpanderDataMap(e));
        EXPECT_EQ(rowsOf(e), c.rows);
    }
}

// One double holds all four ids, and 1e16 for the first two amounts: a
// filter compares a 64-bit integer or a decimal field's value with a number
// literal exactly, whichever way the comparison is written.
TEST_F(ExpanderDataTest, FiltersCompareIntegersAndDecimalsExactly)
{
    report->dsDataMap()[QStringLiteral("ds")] = {
        { QStringLiteral("id"),
          { 1234567890123456789LL, 1234567890123456788LL, 1234567890123456790LL,
            1234567890123456800LL } },
        { QStringLiteral("amount"),
          { QStringLiteral("10000000000000001"), QStringLiteral("10000000000000000"),
            QStringLiteral("2.5"), QStringLiteral("") } },
    };
    report->dsFieldTypeMap()[QStringLiteral("ds")] = { { QStringLiteral("id"), 8 },
                                                       { QStringLiteral("amount"), 3 } };
    HDBCellModel *m = model(1, 1, QStringLiteral("ds"), QStringLiteral("id"));
    HDBCellData *binding = m->m_dbCellData;

    const struct {
        const char *name;
        const char *filter;
        QList<int> rows;
    } cases[] = {
        { "equal", "@{id} == 1234567890123456789", { 1 } },
        { "greater", "@{id} > 1234567890123456788", { 1, 3, 4 } },
        { "literal first", "1234567890123456790 <= @{id}", { 3, 4 } },
        { "strictly equal, in parentheses",
          "(@{id} === 1234567890123456788 || @{id} === 1234567890123456800)", { 2, 4 } },
        { "two comparisons joined", "@{id} != 1234567890123456789 && @{id} < 1234567890123456800",
          { 2, 3 } },
        { "decimals", "@{amount} > 10000000000000000", { 1 } },
        { "decimal with a fraction", "@{amount} >= 2.50 && @{amount} < 3", { 3 } },
        // Anything else is the script's: a decimal enters it as a number.
        { "decimal in arithmetic", "@{amount} * 2 == 5", { 3 } },
        // Judged as a text, the comparison is put in as its verdict.
        { "text form", "var n = 0; @{id} == 1234567890123456790", { 3 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        binding->setFilterExpr(QString::fromUtf8(c.filter));
        HDBCellExpander *e = expander(m);
        ASSERT_TRUE(engine->generateExpanderDataMap(e));
        EXPECT_EQ(rowsOf(e), c.rows);
    }
}

TEST_F(ExpanderDataTest, FilterOfAnotherExpanderIsPreparedAgain)
{
    report->dsDataMap()[QStringLiteral("ds")] = {
        { QStringLiteral("age"), { 4, 31, 100 } },
    };
    HDBCellModel *low = model(1, 1, QStringLiteral("ds"), QStringLiteral("age"));
    HDBCellModel *high = model(2, 1, QStringLiteral("ds"), QStringLiteral("age"));
    low->m_dbCellData->setFilterExpr(QStringLiteral("@{age} < 50"));
    high->m_dbCellData->setFilterExpr(QStringLiteral("@{age} > 50"));
    for (int round = 0; round < 2; ++round) {
        HDBCellExpander *a = expander(low);
        HDBCellExpander *b = expander(high);
        ASSERT_TRUE(engine->generateExpanderDataMap(a));
        ASSERT_TRUE(engine->generateExpanderDataMap(b));
        EXPECT_EQ(rowsOf(a), (QList<int> { 1, 2 }));
        EXPECT_EQ(rowsOf(b), (QList<int> { 3 }));
    }
}

// A value put into a filter (a parent's value for a cell reference, a
// parameter's value) is never read as a placeholder of the row's fields:
// only the filter as written names them. Row 1's region reads as the
// placeholder of city, row 2's as the reference of the parent cell.
TEST_F(ExpanderDataTest, ValuesPutIntoAFilterAreNotReadAgain)
{
    report->dsDataMap()[QStringLiteral("ds")] = {
        { QStringLiteral("region"), { "@{city}", "[A2]", "R", "S" } },
        { QStringLiteral("city"), { "R", "S", "T", "S" } },
    };
    report->dsDataMap()[QStringLiteral("top")] = { { QStringLiteral("v"), { "x" } } };
    HDBCellModel *parentCell = model(1, 2, QStringLiteral("top"), QStringLiteral("v"));
    HDBCellModel *m = model(2, 2, QStringLiteral("ds"), QStringLiteral("region"));
    m->m_leftParent = parentCell;
    auto *p = EngineSteps::addParam(*report, "p", HReportParam::Text, QString());

    const struct {
        const char *name;
        const char *filter;
        const char *value; // the parent's, or the parameter's
        QList<int> rows;
    } cases[] = {
        { "a parent value that reads as a placeholder", "@{region} == [A2]", "@{city}", { 1 } },
        { "a parent value that reads as a reference", "@{region} == [A2]", "[A2]", { 2 } },
        { "a plain parent value", "@{region} == [A2]", "S", { 4 } },
        { "a parameter that reads as a placeholder", "@{region} == @{p}", "@{city}", { 1 } },
        { "a placeholder as written still is one", "@{region} == @{city}", "", { 4 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        p->setValue(QString::fromUtf8(c.value));
        m->m_dbCellData->setFilterExpr(QString::fromUtf8(c.filter));
        HDBCellExpander *parent = expander(parentCell);
        parent->m_value = QString::fromUtf8(c.value);
        HDBCellExpander *e = expander(m, parent);
        ASSERT_TRUE(engine->generateExpanderDataMap(e));
        EXPECT_EQ(rowsOf(e), c.rows);
    }
}

// A statistic's result as the value list shows it: a double by its
// shortest text, anything else as QVariant prints it, no result as "none".
QString statisticText(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("none");
    return v.type() == QVariant::Double ? HExactNumber::shortestText(v.toDouble()) : v.toString();
}

// Statistics as SQL's sum, avg, max, min and count(*) give them over the
// same values (the JVM tests of Jobrunner1 compare with the databases
// themselves): integers and decimals exactly, doubles as doubles, NULLs in
// nothing but the count of rows.
TEST(ExpanderDataStatistics, AsSqlAggregatesGiveThem)
{
    const QVariant none;
    const QVariant empty = QStringLiteral("");
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const qlonglong big = std::numeric_limits<qlonglong>::max();
    const qlonglong small = std::numeric_limits<qlonglong>::min();
    const auto dec = [](const char *text) { return QVariant(QString::fromLatin1(text)); };
    const struct {
        const char *name;
        QHash<int, QVariant> values; // row id -> value
        bool decimalTexts;
        const char *sum, *average, *max, *min, *count;
    } cases[] = {
        { "no values", {}, false, "none", "none", "none", "none", "0" },
        // SQL: sum, avg, max and min of only NULLs are NULL; a count counts
        // the rows, as count(*).
        { "only nulls", { { 1, empty }, { 2, none } }, true, "none", "none", "none", "none", "2" },
        { "nulls beside numbers", { { 1, 10 }, { 2, empty }, { 3, 20 } }, false,
          "30", "15", "20", "10", "3" },
        // In doubles the first two cancel and 1/4 is left.
        { "64-bit extremes", { { 1, big }, { 2, small }, { 3, 0LL }, { 4, 1LL } }, false,
          "0", "0", "9223372036854775807", "-9223372036854775808", "4" },
        { "integers a double cannot hold", { { 1, 9007199254740993LL }, { 2, 9007199254740993LL },
          { 3, 9007199254740993LL } }, false,
          "27021597764222979", "9007199254740993", "9007199254740993", "9007199254740993", "3" },
        { "a sum past 64 bits stays exact", { { 1, big }, { 2, 1LL } }, false,
          "9223372036854775808", "4611686018427387904", "9223372036854775807", "1", "2" },
        // As doubles these are 190330854.49999997 and 81164584.66499999:
        // rounded they would go the wrong way.
        { "cents in the tens of millions", { { 1, dec("75972695.41") }, { 2, dec("77146116.99") },
          { 3, dec("37212042.1") } }, true,
          "190330854.5", "63443618.166666666667", "77146116.99", "37212042.1", "3" },
        { "an average of cents ends in 5", { { 1, dec("81164584.66") }, { 2, dec("81164584.67") } },
          true, "162329169.33", "81164584.665", "81164584.67", "81164584.66", "2" },
        // As texts 7 would be the largest.
        { "decimals by value", { { 1, dec("12345678901234567890.12") }, { 2, dec("5") },
          { 3, dec("7") } }, true,
          "12345678901234567902.12", "4115226300411522634.04", "12345678901234567890.12", "5", "3" },
        { "17 digits apart by one", { { 1, dec("10000000000000001") },
          { 2, dec("10000000000000000.5") }, { 3, dec("9999999999999999.99") } }, true,
          "30000000000000001.49", "10000000000000000.4967", "10000000000000001",
          "9999999999999999.99", "3" },
        // An SQLite decimal column: stored integers exact, stored reals
        // doubles. A double among them makes the sum a double's; the
        // maximum still tells 10000000000000001 from 1e16.
        { "integers beside doubles", { { 1, dec("10000000000000001") }, { 2, 0.5 } }, true,
          "10000000000000000", "5000000000000000", "10000000000000001", "0.5", "2" },
        // PostgreSQL: NaN above every number, whatever the row order.
        { "NaN first", { { 1, nan }, { 2, 1.0 }, { 3, -inf } }, false,
          "NaN", "NaN", "NaN", "-Infinity", "3" },
        { "NaN last", { { 1, inf }, { 2, 1.0 }, { 3, nan } }, false,
          "NaN", "NaN", "NaN", "1", "3" },
        // Summed in row order, whatever order the hash keeps: 1e16 + 1 is
        // 1e16, so any other order gives 0 or 2.
        { "doubles add in row order", { { 3, -1e16 }, { 1, 1e16 }, { 4, 1.0 }, { 2, 1.0 } }, false,
          "1", "0.25", "10000000000000000", "-10000000000000000", "4" },
        { "doubles keep their digits", { { 1, 1.000000001 }, { 2, 1e-9 } }, false,
          "1.0000000020000002", "0.5000000010000001", "1.000000001", "1e-9", "2" },
        { "texts of a text field order as texts", { { 1, dec("10") }, { 2, dec("9") } }, false,
          "19", "9.5", "9", "10", "2" },
        { "dates keep their type", { { 1, QDate(2024, 5, 1) }, { 2, QDate(2023, 1, 9) } }, false,
          "0", "0", "2024-05-01", "2023-01-09", "2" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = [&c](HDBStyle::HStatisticsType type) {
            return statisticText(HDBExpandEngine::calcStatistic(c.values, type, c.decimalTexts));
        };
        EXPECT_EQ(text(HDBStyle::StatisticsType_Sum), QLatin1String(c.sum));
        EXPECT_EQ(text(HDBStyle::StatisticsType_Average), QLatin1String(c.average));
        EXPECT_EQ(text(HDBStyle::StatisticsType_Max), QLatin1String(c.max));
        EXPECT_EQ(text(HDBStyle::StatisticsType_Min), QLatin1String(c.min));
        EXPECT_EQ(text(HDBStyle::StatisticsType_Count), QLatin1String(c.count));
    }

    // Decimals of as many digits as a database keeps (10^9999 + 0.5,
    // -(10^9999 + 0.25), 1) add exactly; none counts as 0.
    const QString huge10 = QLatin1Char('1') + QString(9999, QLatin1Char('0'));
    const QHash<int, QVariant> huge{ { 1, QVariant(huge10 + QStringLiteral(".5")) },
                                     { 2, QVariant(QLatin1Char('-') + huge10 + QStringLiteral(".25")) },
                                     { 3, QVariant(QStringLiteral("1")) } };
    EXPECT_EQ(statisticText(HDBExpandEngine::calcStatistic(huge, HDBStyle::StatisticsType_Sum, true)),
              QStringLiteral("1.25"));
    EXPECT_EQ(statisticText(HDBExpandEngine::calcStatistic(huge, HDBStyle::StatisticsType_Max, true)),
              huge10 + QStringLiteral(".5"));
}

} // namespace
