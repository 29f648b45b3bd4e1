// The data-set functions over tables injected into the report object: no
// virtual machine, so a load that is tried ends in 3027 and changes nothing.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/data/HDataSetCall.h"
#include "tabulex/data/HDsGetDataThreadPool.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HParamValue.h"
#include "tests/tabulex/data/ReportFixture.h"

namespace {

using Fields = QMap<QString, QList<QVariant>>;
using Types = QMap<QString, qint64>;

// Expected texts are built with HParamValue::scriptString, so the quotes and escapes in them are
// that function's and the tables below do not spell them out by hand.
QString q(const char *text) { return HParamValue::scriptString(QString::fromUtf8(text)); }

// Puts one table of five rows straight into the report's maps. Each field is a list and a row is a
// position in all of them, so the rows selected by one field can be read off another: region=South
// sits at position 1, where id is 2 and amount is 20.
class Dataset : public ReportFixture {
protected:
    void SetUp() override
    {
        // The base has to run first: the engine on the next line is made for sheet 0 of the report
        // the base provides.
        ReportFixture::SetUp();
        engine = std::make_unique<HDBExpandEngine>(report->getDBSheetByIndex(0));
        // One fixed instant, 2020-01-02 03:04:05, shared by the rows with ids 1, 4 and 5. The row
        // with id 2 is a day later and the one with id 3 has a null date-time, so a match by this
        // text must give exactly three ids.
        const QDateTime when(QDate(2020, 1, 2), QTime(3, 4, 5));
        // Row 3 has no amount and no count: stored nulls, as loading stores them.
        put("orders",
            { { "id", { 1, 2, 3, 4, 5 } },
              { "region", { "North", "South", "North", "North", "East" } },
              { "year", { 2020, 2020, 2021, 2020, 2020 } },
              { "amount", { 10.5, 20.0, 30.0, QString(""), 50.0 } },
              { "qty", { qlonglong(7), qlonglong(8), qlonglong(9), QString(""), qlonglong(0) } },
              { "ratio", { 1.1, 0.5, 2.25, QString(""), -1.5 } },
              { "name", { "Ann\r\n", "Bob", "Cy", "Di", "Ed" } },
              { "note", { "it's \"x\"\nend", "plain", "", "", "" } },
              { "when", { when, when.addDays(1), QDateTime(), when, when } },
              { "day", { QDate(2020, 1, 2), QDate(), QDate(2020, 1, 3), QDate(), QDate() } } },
            { { "id", 2 }, { "region", 9 }, { "year", 2 }, { "amount", 3 }, { "qty", 8 }, { "ratio", 12 },
              { "name", 1 }, { "note", 10 }, { "when", 5 }, { "day", 4 } });
    }
    void TearDown() override
    {
        // The engine was made on a sheet of the report, so it goes before the base's TearDown.
        // Left to the unique_ptr alone, it would live until the fixture object is destroyed, which
        // is after TearDown.
        engine.reset();
        ReportFixture::TearDown();
    }
    // Replaces the values and the type codes of a source together, since the two maps are separate
    // and joined only by the source name. It writes the maps directly: no query runs, and the
    // look-up index is not touched here.
    void put(const char *name, const Fields &fields, const Types &types)
    {
        report->dsDataMap().insert(QString::fromUtf8(name), fields);
        report->dsFieldTypeMap().insert(QString::fromUtf8(name), types);
    }

    struct Result {
        // The return value of dsGetData: 0 when the call is answered, 1 when a condition is still
        // a formula and the call has to be tried in a later pass.
        int status;
        // The aggregate named among the conditions: 0 for none, 1 SUM, 2 AVG, 3 MIN, 4 MAX, 5 CNT.
        int code;
        QStringList values;
        QString defaultText;
    };
    // A count of 1 stops at the first matching row, -1 takes all of them. The first argument is
    // null because these calls are made without an expander.
    Result get(const QString &call, int count)
    {
        // The outputs start with values no case expects, so a call that returns early without
        // setting them is noticed: an expected empty list fails against "stale", an expected code
        // 0 against -1.
        Result r { 0, -1, { "stale" }, "stale" };
        r.status = engine->dsGetData(nullptr, call, r.code, count, r.values, r.defaultText);
        return r;
    }

    std::unique_ptr<HDBExpandEngine> engine;
};

} // namespace

TEST_F(Dataset, GetDataAndArray)
{
    // The rows of a call are those common to its conditions. region=North selects ids 1, 3 and 4,
    // year=2020 selects 1, 2, 4 and 5, so both together give 1 and 4. With South (id 2) and 2021
    // (id 3) nothing is left and only the default remains.
    const struct {
        const char *name;
        const char *call;
        int count;
        int status;
        // An aggregate is not computed by the call: it hands back the matching values plus this
        // code. SUM over North gives 10.5, 30 and the empty null with code 1, while AVG gives 10.5
        // and 30 with code 2.
        int code;
        // Numbers come as bare text (20.0 as 20), whereas texts and dates come as script strings,
        // hence q() around those.
        QStringList values;
        const char *defaultText;
    } cases[] = {
        { "one condition: the first matching row", R"(DSGETDATA("orders","amount","region=North",0))",
            1, 0, 0, { "10.5" }, "0" },
        { "blanks around names and condition", R"(DSGETDATA( " orders " , " amount " , " region = North " , 0 ))",
            1, 0, 0, { "10.5" }, "0" },
        { "no row matches", R"(DSGETDATA("orders","amount","region=West",0))", 1, 0, 0, {}, "0" },
        { "no default gives nothing though a row matches",
            R"(DSGETDATA("orders","amount","region=North"))", 1, 0, 0, {}, "" },
        { "no condition gives nothing but the default", R"(DSGETDATA("orders","amount",0))", 1, 0, 0,
            {}, "0" },
        { "two conditions: the rows in both",
            R"(DSGETDATAARRAY("orders","id","region=North","year=2020",0))", -1, 0, 0, { "1", "4" }, "0" },
        { "two conditions without common rows",
            R"(DSGETDATAARRAY("orders","id","region=South","year=2021",0))", -1, 0, 0, {}, "0" },
        { "SUM keeps the nulls of the sum", R"(DSGETDATAARRAY("orders","amount","region=North","SUM",0))",
            -1, 0, 1, { "10.5", "30", "" }, "0" },
        { "SUM alone takes every row", R"(DSGETDATAARRAY("orders","id","SUM",-))", -1, 0, 1,
            { "1", "2", "3", "4", "5" }, "-" },
        { "AVG leaves the nulls out", R"(DSGETDATAARRAY("orders","amount","region=North","AVG",0))",
            -1, 0, 2, { "10.5", "30" }, "0" },
        { "MIN leaves the nulls out", R"(DSGETDATAARRAY("orders","qty","year=2020","MIN",0))",
            -1, 0, 3, { "7", "8", "0" }, "0" },
        { "MAX leaves the nulls out", R"(DSGETDATAARRAY("orders","amount","region=North","MAX",0))",
            -1, 0, 4, { "10.5", "30" }, "0" },
        { "CNT counts every row", R"(DSGETDATAARRAY("orders","amount","region=North","CNT",0))",
            -1, 0, 5, { "10.5", "30", "" }, "0" },
        { "a word that is no aggregate is ignored",
            R"(DSGETDATAARRAY("orders","id","region=East","TOTAL",0))", -1, 0, 0, { "5" }, "0" },
        { "(=1+1) is computed first", R"~(DSGETDATA("orders","region","id=(=1+1)",0))~", 1, 0, 0,
            { q("South") }, "0" },
        { "date-time matched by its text",
            R"(DSGETDATAARRAY("orders","id","when=2020-01-02 03:04:05",0))", -1, 0, 0, { "1", "4", "5" }, "0" },
        { "date matched by its text", R"(DSGETDATA("orders","id","day=2020-01-03",0))", 1, 0, 0,
            { "3" }, "0" },
        { "date-time value as a script string", R"(DSGETDATA("orders","when","id=2",0))", 1, 0, 0,
            { q("2020-01-03 03:04:05") }, "0" },
        { "code 1 text quoted without line breaks", R"(DSGETDATA("orders","name","id=1",0))", 1, 0, 0,
            { q("Ann") }, "0" },
        { "text with quotes stays one literal", R"(DSGETDATA("orders","note","id=1",0))", 1, 0, 0,
            { q("it's \"x\"end") }, "0" },
        { "a formula as the source name", R"(DSGETDATA("='ord'+'ers'","amount","region=South",0))",
            1, 0, 0, { "20" }, "0" },
        { "a condition still a formula asks for a later pass",
            R"(DSGETDATA("orders","amount","region==North",0))", 1, 1, 0, {}, "0" },
        { "an empty condition value", R"(DSGETDATA("orders","amount","region=",0))", 1, 0, 0, {}, "0" },
        { "a condition field the source lacks", R"(DSGETDATA("orders","amount","nosuch=1",0))", 1, 0,
            0, {}, "0" },
        { "a field the source lacks", R"(DSGETDATA("orders","nosuch","region=North",0))", 1, 0, 0, {},
            "0" },
        { "a source the report lacks", R"(DSGETDATA("nosuch","amount","region=North",0))", 1, 0, 0, {},
            "0" },
        { "no quoted field", R"(DSGETDATA("orders"))", 1, 0, 0, {}, "" },
        { "no quotes at all", R"(DSGETDATA(orders,amount))", 1, 0, 0, {}, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = get(QString::fromUtf8(c.call), c.count);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.values, c.values);
        // A call put off with status 1 makes no promise here about its default text, so the "0" in
        // that row of the table is not compared.
        if (c.status == 0) {
            EXPECT_EQ(r.defaultText, QString::fromUtf8(c.defaultText));
        }
    }
    // A load that is tried would leave 3027 here. This also covers the unknown source and the
    // unknown fields: they give empty results without any attempt to load.
    EXPECT_EQ(HTabulex::s_errorID, 0) << "nothing was loaded";
}

// Source "ab" with field "c" and source "a" with field "bc": joined without
// a separator both would key "abc" and share one index.
TEST_F(Dataset, IndexKeysOfSourceAndFieldDoNotCollide)
{
    put("ab", { { "c", { "x", "1" } }, { "v", { "ab0", "ab1" } } }, { { "c", 9 }, { "v", 2 } });
    put("a", { { "bc", { "1", "y" } }, { "v", { "a0", "a1" } } }, { { "bc", 9 }, { "v", 2 } });
    // The key "1" is at row 1 in "ab" but at row 0 in "a". With a shared index the second query
    // would be answered with row 1 of "a", giving a1 instead of a0.
    EXPECT_EQ(get(R"(DSGETDATA("ab","v","c=1",0))", 1).values, QStringList { "ab1" });
    EXPECT_EQ(get(R"(DSGETDATA("a","v","bc=1",0))", 1).values, QStringList { "a0" });
    // Asked again after "a" has been indexed, to show that the second index did not replace the
    // first; row 0 would give ab0.
    EXPECT_EQ(get(R"(DSGETDATA("ab","v","c=1",0))", 1).values, QStringList { "ab1" });
}

// The index numbers rows of one load: a source loaded again (here rebuilt by
// its merge) must not be answered with the rows of the earlier load.
TEST_F(Dataset, ReloadDropsTheIndex)
{
    report->addDataSource(QStringLiteral("m"), QStringLiteral("c"), QStringLiteral("MERGE(p, r)"));
    // The first two keys go to p and the rest to r, and the merge rebuilds "m" from both. Three
    // keys therefore leave r with a single row.
    const auto merge = [&](const QList<QVariant> &keys, const QList<QVariant> &vals) {
        put("p", { { "k", keys.mid(0, 2) }, { "v", vals.mid(0, 2) } }, { { "k", 9 }, { "v", 2 } });
        put("r", { { "k", keys.mid(2) }, { "v", vals.mid(2) } }, { { "k", 9 }, { "v", 2 } });
        engine->mergeDataSources(report.get());
    };
    merge({ "a", "b", "c", "d" }, { 1, 2, 3, 4 });
    EXPECT_EQ(get(R"(DSGETDATA("m","v","k=d",0))", 1).values, QStringList { "4" });
    // Shows that the query really stored an index for "m"; without this the check after the second
    // merge could pass with nothing ever dropped.
    EXPECT_TRUE(report->dsGetDataIndexMap().contains(QStringLiteral("m")));

    // Fewer rows, other order: the old index would point past the end.
    merge({ "d", "a", "x" }, { 40, 10, 99 });
    // Has to be checked before the next query, which may build an index for the new rows.
    EXPECT_FALSE(report->dsGetDataIndexMap().contains(QStringLiteral("m")));
    // The key d moved from row 3 to row 0 and "m" now has three rows, so row 3 of the old index no
    // longer exists.
    EXPECT_EQ(get(R"(DSGETDATA("m","v","k=d",0))", 1).values, QStringList { "40" });
    // The key c is gone. The old index had it at row 2, which now belongs to x, so a stale answer
    // would be 99 and not an empty list.
    EXPECT_EQ(get(R"(DSGETDATA("m","v","k=c",0))", 1).values, QStringList {});

    report->clearAllDatas();
    EXPECT_TRUE(report->dsGetDataIndexMap().isEmpty());
}

// A source the report has but has not fetched is loaded on demand (here the
// load fails with 3027), except by DSGETDATA while the pool option is on.
TEST_F(Dataset, LoadsMissingSourcesOnDemand)
{
    report->addDataSource(QStringLiteral("fresh"), QStringLiteral("c"), QStringLiteral("select 1"));
    const struct {
        const char *name;
        bool multiThread;
        bool all;
        int error;
    } cases[] = {
        { "DSGETDATA", false, false, 3027 },
        { "DSGETDATA with the pool option", true, false, 0 },
        { "DSGETALLDATA", false, true, 3027 },
        { "DSGETALLDATA with the pool option", true, true, 3027 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The error number is static and outlives a case. Without the reset, the 3027 of the first
        // case would still stand in the second, which expects 0.
        HTabulex::s_errorID = 0;
        report->option().setMultiThreadOfDS(c.multiThread);
        if (c.all) {
            EXPECT_EQ(engine->dsGetAllData(nullptr, R"(DSGETALLDATA("fresh","x"))"), QStringList {});
        } else {
            // The values are empty whether the load failed or was never tried, so only the error
            // number below tells the two apart.
            EXPECT_EQ(get(R"(DSGETDATA("fresh","x","y=1",0))", 1).values, QStringList {});
        }
        EXPECT_EQ(HTabulex::s_errorID, c.error);
    }
    // The last case leaves 3027 behind; it is cleared so that it does not outlast this test.
    HTabulex::s_errorID = 0;
}

TEST_F(Dataset, GetAllData)
{
    // The result keeps one entry per row, nulls included, so positions still agree between fields.
    // The stored null of a number is an empty text and comes out as 0; a null date comes out as an
    // empty script string.
    const struct {
        const char *name;
        const char *call;
        QStringList values;
    } cases[] = {
        { "null numbers become zeros", R"(DSGETALLDATA("orders","amount"))",
            { "10.5", "20", "30", "0", "50" } },
        { "null 64-bit integers too", R"(DSGETALLDATA("orders","qty"))", { "7", "8", "9", "0", "0" } },
        { "4-byte floats as shown", R"(DSGETALLDATA("orders","ratio"))",
            { "1.1", "0.5", "2.25", "0", "-1.5" } },
        { "texts quoted, line breaks gone", R"(DSGETALLDATA("orders","name"))",
            { q("Ann"), q("Bob"), q("Cy"), q("Di"), q("Ed") } },
        { "dates quoted, null dates empty literals", R"(DSGETALLDATA("orders","day"))",
            { q("2020-01-02"), q(""), q("2020-01-03"), q(""), q("") } },
        { "(=...) field name computed", R"~(DSGETALLDATA("orders","(='i'+'d')"))~",
            { "1", "2", "3", "4", "5" } },
        { "a field the source lacks", R"(DSGETALLDATA("orders","nosuch"))", {} },
        { "a source the report lacks", R"(DSGETALLDATA("nosuch","id"))", {} },
        { "no quoted field", R"(DSGETALLDATA("orders"))", {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine->dsGetAllData(nullptr, QString::fromUtf8(c.call)), c.values);
    }
}

TEST_F(Dataset, IfError)
{
    // Division by zero yields this configured text and no error, so IFERROR has to compare the
    // result with it. The alternative is then returned uncomputed: 1+1 stays "1+1", not 2.
    report->option().setShowInfiniteStr(QStringLiteral("INF"));
    const struct {
        const char *name;
        const char *call;
        const char *result;
    } cases[] = {
        { "computed", "IFERROR(1+2, 0)", "3" },
        { "an error gives the alternative as written", "IFERROR(nosuchFunction(), 'no \"value\"')",
            "'no \"value\"'" },
        { "the infinite text gives the alternative", "IFERROR(1/0, 1+1)", "1+1" },
        { "no comma", "IFERROR(1+2)", "" },
        { "no closing parenthesis", "IFERROR(1+2, 0", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A malformed call must clear the result, not just leave it alone, and it still returns 0.
        QString result = QStringLiteral("stale");
        EXPECT_EQ(engine->ifError(QString::fromUtf8(c.call), nullptr, 0, result), 0);
        EXPECT_EQ(result, QString::fromUtf8(c.result));
    }
}

// The pool is set up and run by operations nothing calls yet; its tasks give
// each expander its first value or the call's default.
TEST_F(Dataset, PoolRunsItsItemLists)
{
    // The thread count is global to the process, so it is put back at the end. The checks in
    // between are EXPECTs, which carry on after a failure, so the restoring line is still reached.
    const int savedCount = g_dsGetDataThreadCount;
    g_dsGetDataThreadCount = 3;
    report->option().setMultiThreadOfDS(true);
    // Must come after the thread count is set: the count gives both the number of item lists and
    // the pool's thread limit.
    report->initDsGetDataThreadObject();
    HDsGetDataThreadPool &pool = report->dsGetDataThreadPool();
    EXPECT_EQ(pool.m_infoList.size(), 3);
    EXPECT_EQ(pool.maxThreadCount(), 3);

    // The items hold plain pointers to these expanders and to the engine, so all of them must live
    // until the run is over. The values are read straight after calcAllDsGetDataMT, which
    // therefore has to wait for its tasks.
    HDBCellExpander first(nullptr), second(nullptr), third(nullptr);
    pool.m_infoList[0] = {
        { engine.get(), &first, R"(DSGETDATA("orders","id","region=South",0))", 0, 1 },
        { engine.get(), &second, R"(DSGETDATA("orders","id","region=West",none))", 0, 1 },
    };
    // The list at index 1 is left empty on purpose: a gap between filled lists must not keep the
    // third one from running.
    pool.m_infoList[2] = { { engine.get(), &third, R"(DSGETDATA("orders","id","year=2021",0))", 0, 1 } };
    report->calcAllDsGetDataMT();
    EXPECT_EQ(first.m_value, QStringLiteral("2"));
    // No row has region West, so the expander gets the call's default text.
    EXPECT_EQ(second.m_value, QStringLiteral("none"));
    EXPECT_EQ(third.m_value, QStringLiteral("3"));
    EXPECT_EQ(pool.m_infoList.size(), 3) << "the lists stay, empty";
    for (const auto &list : pool.m_infoList)
        EXPECT_TRUE(list.isEmpty());

    // Nothing queued in the first list: nothing runs.
    pool.m_infoList[1] = { { engine.get(), &first, R"(DSGETDATA("orders","id","region=East",0))", 0, 1 } };
    // The item is in the second list while the first is empty. Had it run, the first expander
    // would now hold 5, the id of the East row, instead of its earlier 2.
    report->calcAllDsGetDataMT();
    EXPECT_EQ(first.m_value, QStringLiteral("2"));
    g_dsGetDataThreadCount = savedCount;
}

// Parsing works on text alone, so these are plain tests without a report or an engine.
TEST(DataSetCall, ReadsCallTexts)
{
    HDataSetCall::GetData d;
    ASSERT_TRUE(HDataSetCall::parseGetData(
        R"~(DSGETDATAARRAY("s" , "f","a=1", "SUM" , "b = (=2)", x,y ))~", d));
    EXPECT_EQ(d.source, QStringLiteral("s"));
    EXPECT_EQ(d.field, QStringLiteral("f"));
    // The parser keeps the quoted arguments after the field in their order and does not sort them:
    // SUM is still a plain text here, and the parentheses of (=2) neither end the call nor get
    // computed.
    EXPECT_EQ(d.conditions, (QStringList { "a=1", "SUM", "b = (=2)" }));
    // The default is everything after the last quoted argument, commas included, with the outer
    // blanks removed.
    EXPECT_EQ(d.defaultText, QStringLiteral("x,y"));

    const struct {
        const char *text;
        HDataSetCall::Condition::Kind kind;
        int aggregate;
        // The first equals sign splits a condition, so " a = b=c" gives the field "a" and the
        // value " b=c". The field is trimmed but the value keeps its leading blank.
        const char *field, *value;
    } conditions[] = {
        { "region=North", HDataSetCall::Condition::Match, 0, "region", "North" },
        { " a = b=c", HDataSetCall::Condition::Match, 0, "a", " b=c" },
        { "xSUMx", HDataSetCall::Condition::Aggregate, 1, "", "" },
        { "AVG", HDataSetCall::Condition::Aggregate, 2, "", "" },
        { "MAXMIN", HDataSetCall::Condition::Aggregate, 3, "", "" },
        { "CNT", HDataSetCall::Condition::Aggregate, 5, "", "" },
        { "sum", HDataSetCall::Condition::Ignored, 0, "", "" },
    };
    for (const auto &c : conditions) {
        SCOPED_TRACE(c.text);
        // Aggregate words are found anywhere in a text without an equals sign, and case matters:
        // xSUMx counts as SUM, sum is ignored. With several words the result is a single one, MIN
        // for MAXMIN although MAX stands first.
        const HDataSetCall::Condition r = HDataSetCall::readCondition(QString::fromUtf8(c.text));
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.aggregate, c.aggregate);
        EXPECT_EQ(r.field, QString::fromUtf8(c.field));
        EXPECT_EQ(r.value, QString::fromUtf8(c.value));
    }

    // Resolved cell values lose the quotes the engine put around texts.
    const struct {
        // Quotes come off only when the text is one well-formed literal. An inner quote without a
        // backslash or an unknown escape such as \x leaves the text as it was, outer quotes
        // included, and so does an empty pair of single quotes.
        QString in, out;
    } resolved[] = {
        { "'North'", "North" },
        { "''", "''" },
        { q("a \"b\" \\ c"), "a \"b\" \\ c" },
        { "\"a\"b\"", "\"a\"b\"" },
        { "\"bad \\x\"", "\"bad \\x\"" },
        { "North", "North" },
    };
    for (const auto &c : resolved)
        EXPECT_EQ(HDataSetCall::unquoteResolved(c.in), c.out) << c.in.toStdString();
}
