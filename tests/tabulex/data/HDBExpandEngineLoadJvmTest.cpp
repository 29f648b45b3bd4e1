// Loading data sources through the real Java database layer, over an H2 and
// an SQLite database made from tests/data/tabulex/data/*.sql at the start of
// the process. One virtual machine per process: ctest runs the suite
// JvmLoad in a process of its own, in UTC (see CMakeLists.txt).
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/data/HJni_p.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/data/JvmDatabases.h"

namespace {

// A stored value as "type:text".
QString describe(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::QString:
        return v.toString().isNull() ? QStringLiteral("null") : "'" + v.toString() + "'";
    case QMetaType::QDate:
        return v.toDate().isNull() ? QStringLiteral("date()")
                                   : "date(" + v.toDate().toString(Qt::ISODate) + ")";
    case QMetaType::QDateTime:
        return v.toDateTime().isNull() ? QStringLiteral("datetime()")
                                       : "datetime(" + v.toDateTime().toString(Qt::ISODate) + ")";
    default:
        return QString::fromLatin1(v.typeName()) + ":" + v.toString();
    }
}

// One source of both tables: a line per field (type map order), its code
// and its values; "-" where dsDataMap has no list; "absent" when neither
// table has the source.
QString sourceText(HTabulex &report, const QString &name)
{
    if (!report.dsFieldTypeMap().contains(name) && !report.dsDataMap().contains(name))
        return QStringLiteral("absent");
    const auto types = report.dsFieldTypeMap().value(name);
    const auto data = report.dsDataMap().value(name);
    QString out;
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        out += it.key() + "(" + QString::number(it.value()) + ")";
        if (!data.contains(it.key()))
            out += " -";
        for (const QVariant &v : data.value(it.key()))
            out += " " + describe(v);
        out += "\n";
    }
    if (data.size() > types.size())
        out += QStringLiteral("fields without type\n");
    return out;
}

QString errorFileText(const QString &dir)
{
    QFile f(dir + QStringLiteral("/error.json"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("none");
}

class JvmLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_platform = new TestSupport::PlatformDir;
        s_problem = JvmDatabases::start(*s_platform,
            R"([{"IsEncoded":false,"connName":"h2","url":"jdbc:h2:./fixture"},
                {"IsEncoded":false,"connName":"lite","url":"lite.db"},
                {"IsEncoded":false,"connName":"param","url":"jdbc:h2:./@{db}"}])",
            { QStringLiteral("tabulex/data/load-h2.sql") },
            { QStringLiteral("tabulex/data/load-sqlite.sql") });
        s_ready = !*s_problem;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_ready) << s_problem;
        ASSERT_TRUE(m_exportDir.isValid());
        g_currExportJsonPath = m_exportDir.path();
        HTabulex::s_errorID = 0;
        m_report = std::make_unique<HTabulex>(nullptr, 1);
        m_engine = std::make_unique<HDBExpandEngine>(m_report->getDBSheetByIndex(0));
    }
    void TearDown() override
    {
        m_engine.reset();
        m_report.reset();
        HTabulex::s_errorID = 0;
    }

    void add(const char *name, const char *conn, const char *sql)
    {
        m_report->addDataSource(
            QString::fromUtf8(name), QString::fromUtf8(conn), QString::fromUtf8(sql));
    }
    int load(const char *name)
    {
        return m_engine->copyTableToList(
            *m_report->dataSource(QString::fromUtf8(name)), m_report.get());
    }
    QString text(const char *name) { return sourceText(*m_report, QString::fromUtf8(name)); }

    static TestSupport::PlatformDir *s_platform; // kept to the end of the process
    static bool s_ready;
    static const char *s_problem;
    QTemporaryDir m_exportDir;
    std::unique_ptr<HTabulex> m_report;
    std::unique_ptr<HDBExpandEngine> m_engine;
};

TestSupport::PlatformDir *JvmLoad::s_platform = nullptr;
bool JvmLoad::s_ready = false;
const char *JvmLoad::s_problem = "";

} // namespace

TEST_F(JvmLoad, OneSourceByTypeCode)
{
    const struct {
        const char *name;
        const char *sql;
        const char *stored;
    } cases[] = {
        { "repeated names get 1 appended", "select id, name, id, id from t order by id",
            "ID(2) int:1 int:2\nID1(2) int:1 int:2\nID11(2) int:1 int:2\nNAME(9) 'a' 'O'Brien'\n" },
        // Zero and NULL told apart; 5e-9 is not mistaken for NULL; the epoch
        // reads as 0 and so as no date; NULL bytes give null texts.
        { "every column kind", "select * from t order by id",
            "B(6) bool:true bool:false\n"
            "BIG(8) qlonglong:0 ''\n"
            "BIN(7) '\\x616263' null\n"
            "D(4) date(1970-01-01) date(2024-01-02)\n"
            "ID(2) int:1 int:2\n"
            "MEMO(11) '长文本' null\n"
            "N(2) int:0 ''\n"
            "NAME(9) 'a' 'O'Brien'\n"
            "TS(5) datetime(1970-01-01T00:00:00) datetime(2024-01-02T03:04:05)\n"
            "X(3) double:5e-09 ''\n" },
        { "no rows: types only", "select id, name from t where id < 0", "ID(2) -\nNAME(9) -\n" },
        // Kinds without a code of their own come as UTF-8 bytes (code 1).
        { "other kinds as text", "select array[1, 2] as arr, name from t where id = 2",
            "ARR(1) '[1, 2]'\nNAME(9) 'O'Brien'\n" },
        // Equal texts in a row, broken by NULLs.
        { "texts repeated row after row",
            "select a from (select 1 k, array[1] a union all select 2, array[1] union all "
            "select 3, null union all select 4, null union all select 5, array[1] union all "
            "select 6, array[2] union all select 7, array[1]) order by k",
            "A(1) '[1]' '[1]' null null '[1]' '[2]' '[1]'\n" },
        // The same for short texts (code 9), which keep NULL apart from "".
        { "short texts repeated row after row",
            "select s from (select 1 k, 'x' s union all select 2, 'x' union all "
            "select 3, null union all select 4, '' union all select 5, '' union all "
            "select 6, 'x' union all select 7, 'y' union all select 8, 'x') order by k",
            "S(9) 'x' 'x' null '' '' 'x' 'y' 'x'\n" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        add("src", "h2", c.sql);
        EXPECT_EQ(load("src"), 0);
        EXPECT_EQ(text("src"), QString::fromUtf8(c.stored));
    }
    EXPECT_EQ(HTabulex::s_errorID, 0);
    EXPECT_EQ(g_currConnName, QStringLiteral("h2"));

    // A source without rows counts as loaded: found empty, never fetched again
    // (the query now fails, and a second fetch would report it).
    m_report->dataSource(QStringLiteral("src"))
        ->setQueryStr(QStringLiteral("select * from nosuch"));
    EXPECT_TRUE(m_engine->findDataListValue(QStringLiteral("src"), QStringLiteral("ID")).isEmpty());
    EXPECT_EQ(m_engine->copyAllTableToList(m_report.get()), 0);
    EXPECT_EQ(HTabulex::s_errorID, 0);
}

// SQLite declares no type for a result column that is no table's column:
// its type comes from all its values, never from the kind of the first
// row's value (a NULL would make a number of every text).
TEST_F(JvmLoad, SqliteColumnsWithoutDeclaredTypeAreTypedByTheirValues)
{
    const struct {
        const char *name;
        const char *sql;
        const char *stored;
    } cases[] = {
        { "text expression, NULL first", "select label || '!' as t from items order by k desc",
            "t(9) null '苹果!'\n" },
        { "union under a NULL",
            "select null as t union all select '2001: A Space Odyssey' "
            "union all select 'Fahrenheit 451'",
            "t(9) null '2001: A Space Odyssey' 'Fahrenheit 451'\n" },
        { "dates as text under a NULL",
            "select case when k = 2 then null else day end as d from items order by k desc",
            "d(9) null '2024-01-02'\n" },
        // 9007199254740993 has no double of its own.
        { "integers under a NULL", "select null as x union all select 9007199254740993",
            "x(8) '' qlonglong:9007199254740993\n" },
        { "an integer, then a real",
            "with v(k, x) as (values (1, 2), (2, 2.5)) select x from v order by k",
            "x(3) double:2 double:2.5\n" },
        { "numbers and texts meet", "select 7 as x union all select 2.5 union all select 'y'",
            "x(9) '7' '2.5' 'y'\n" },
        { "binary under a NULL", "select null as b union all select x'616263'",
            "b(7) null '\\x616263'\n" },
        { "NULLs only keep the driver's type", "select null as n", "n(3) ''\n" },
        { "declared types stay", "select k, label from items order by k desc",
            "k(8) qlonglong:2 qlonglong:1\nlabel(9) null '苹果'\n" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        add("src", "lite", c.sql);
        EXPECT_EQ(load("src"), 0);
        EXPECT_EQ(text("src"), QString::fromUtf8(c.stored));
        // The one call for many sources types them alike.
        m_report->dsDataMap().remove(QStringLiteral("src"));
        m_report->dsFieldTypeMap().remove(QStringLiteral("src"));
        m_engine->copyTableToListByMT(m_report.get());
        EXPECT_EQ(text("src"), QString::fromUtf8(c.stored)) << "in one call";
    }
    EXPECT_EQ(HTabulex::s_errorID, 0);

    // A statement that writes runs once: the run that reads its values
    // for their kinds is refused, and the statement keeps its first answer.
    add("table", "lite", "create table writes (v)");
    EXPECT_EQ(load("table"), 0);
    add("insert", "lite", "insert into writes values (null), (1) returning v + 0 as w");
    EXPECT_EQ(load("insert"), 0);
    add("again", "lite", "insert into writes values (2)");
    EXPECT_EQ(load("again"), 0) << "writes allowed again";
    add("count", "lite", "select count(*) as c from writes");
    EXPECT_EQ(load("count"), 0);
    EXPECT_EQ(text("count"), QStringLiteral("c(8) qlonglong:3\n"));
}

// SQLite stops at the third row (abs() of the smallest integer overflows),
// after two good ones.
const char *const s_failingRow =
    "with v(k) as (values (1), (2), (3), (4)) "
    "select k, case when k = 3 then abs(-9223372036854775805 - k) else 'x' end as v from v";

// A load reads its result a block of rows at a time; every value must come
// out as reading it value by value gives it. Each result is loaded value by
// value, then in blocks of 1, 2 and 3 rows (results spanning blocks, ending
// on a block's edge or inside one) and of the default size, with and
// without ForceString.
TEST_F(JvmLoad, BlockReadsGiveTheValuesOfValueReads)
{
    const struct {
        const char *name;
        const char *conn;
        const char *sql;
    } cases[] = {
        { "every type code", "h2", "select * from t order by id" },
        { "edge values and NULLs in every kind", "h2",
            "select * from (values "
            "(1, cast(-2147483648 as int), cast(-9223372036854775808 as bigint), "
            " cast(-0.0 as double precision), cast('😀x' as varchar), cast('' as clob), "
            " cast(X'' as varbinary), cast(null as boolean), array[1], date '0001-01-01', "
            " timestamp '2038-01-19 03:14:08.123'), "
            "(2, 2147483647, 9223372036854775807, 1e-9, '', null, null, true, array[1], null, null), "
            "(3, null, null, -5e-9, null, '长文本', X'00ff', false, null, date '1969-12-31', "
            " timestamp '1969-12-31 23:59:59.999'), "
            "(4, 0, 0, cast('NaN' as double precision), '😀x', '长文本', X'00ff', null, array[], "
            " date '9999-12-31', timestamp '1970-01-01 00:00:00.001'), "
            "(5, 0, 0, 1e300, '😀x', '', X'', true, array[], null, null)) "
            "as v(k, i, l, x, s, c, b, z, a, d, ts) order by k" },
        { "texts repeated, broken by NULL and empty ones", "h2",
            "select s, a from (values (1, 'x', array[1]), (2, 'x', array[1]), (3, null, null), "
            "(4, '', null), (5, '', array[1]), (6, 'x', array[2]), (7, 'y', array[1]), "
            "(8, 'x', array[1])) as v(k, s, a) order by k" },
        { "sqlite declared types", "lite", "select * from items order by k" },
        // Texts as bytes, some not plain UTF-8 (an overlong form, a byte
        // order mark), and numbers in a text column.
        { "sqlite values unlike their declared types", "lite",
            "select k, cast(k as text) as k_text, price, day, label from items "
            "union all select 3, 'x', 'not a number', 'not a date', 42 "
            "union all select 4, '', 0.0, '2024-02-29 10:11:12.5', x'e4b8ad' "
            "union all select 5, 'y', 1, 2, '' union all select 6, 'y', 1, 2, x'c0af' "
            "union all select 7, 'y', 1, 2, x'efbbbf41' union all select 8, 'y', 1, 2, x'efbbbf41' "
            "union all select 9, 'y', 1, 2, '' order by 1" },
        { "no rows", "h2", "select * from t where id < 0" },
        // The third row fails while the result moves on: the rows before it
        // stay, as when the result ends there.
        { "a row that fails", "lite", s_failingRow },
        // A value the driver cannot give (bytes that are no Java object)
        // reads as missing; its row and the rows after it stay.
        { "a value that fails", "h2",
            "select k, o from (values (1, cast(X'aced0005' as java_object)), "
            "(2, cast(null as java_object))) as v(k, o) order by k" },
    };
    const bool forceBefore = g_isForceGetString;
    for (const auto &c : cases) {
        for (const bool force : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (force ? ", ForceString" : ""));
            g_isForceGetString = force;
            add("src", c.conn, c.sql);
            HJni::setBlockRows(0);
            EXPECT_EQ(load("src"), 0);
            const QString byValue = text("src");
            EXPECT_NE(byValue, QString());
            for (const int rows : { 1, 2, 3, HJni::DefaultBlockRows }) {
                SCOPED_TRACE(rows);
                HJni::setBlockRows(rows);
                EXPECT_EQ(load("src"), 0);
                EXPECT_EQ(text("src"), byValue);
            }
        }
    }
    g_isForceGetString = forceBefore;
    HJni::setBlockRows(HJni::DefaultBlockRows);
    EXPECT_EQ(HTabulex::s_errorID, 0);

    // What the failing cases keep.
    add("src", "lite", s_failingRow);
    EXPECT_EQ(load("src"), 0);
    const QString failedRow = text("src");
    EXPECT_TRUE(failedRow.startsWith(QStringLiteral("k(8) qlonglong:1 qlonglong:2\n")))
        << failedRow.toStdString();
    add("src", "h2", "select k, o from (values (1, cast(X'aced0005' as java_object)), "
        "(2, cast(null as java_object))) as v(k, o) order by k");
    EXPECT_EQ(load("src"), 0);
    EXPECT_EQ(text("src"), QStringLiteral("K(2) int:1 int:2\nO(1) null null\n"));
}

// Kinds without a code of their own (code 1) and large texts (code 11)
// keep NULL apart from the empty value and every character, a NUL too; an
// H2 UUID is its text, a REAL (code 12, a 4-byte float) the double its
// shortest text names. The same value by value and in blocks.
TEST_F(JvmLoad, OtherKindsKeepNullAndEveryCharacter)
{
    add("src", "h2",
        "select * from (values "
        "(1, cast(null as varchar array), cast(null as clob), cast(null as uuid), "
        " cast(null as interval day), cast(null as json), cast(null as real)), "
        "(2, array[], cast('' as clob), null, null, null, null), "
        "(3, array['a' || char(0) || 'b', 'c'], cast('x' || char(0) || 'y' as clob), "
        " cast('a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11' as uuid), interval '1' day, "
        " json '{\"a\":1}', cast(1.1 as real))) "
        "as v(k, a, c, u, i, j, r) order by k");
    for (const int rows : { 0, 1, HJni::DefaultBlockRows }) {
        SCOPED_TRACE(rows);
        HJni::setBlockRows(rows);
        ASSERT_EQ(load("src"), 0);
        EXPECT_EQ(text("src").replace(QChar(0), QStringLiteral("<NUL>")),
            QStringLiteral("A(1) null '[]' '[a<NUL>b, c]'\n"
                           "C(11) null '' 'x<NUL>y'\n"
                           "I(1) null null 'INTERVAL '1' DAY'\n"
                           "J(1) null null '{\"a\":1}'\n"
                           "K(2) int:1 int:2 int:3\n"
                           "R(12) '' '' double:1.1\n"
                           "U(9) null null 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'\n"));
    }
    HJni::setBlockRows(HJni::DefaultBlockRows);
    EXPECT_EQ(HTabulex::s_errorID, 0);
}

// A text that comes back in a later row, not the row before, is held once:
// every row of it shares the first row's text, in each way of reading.
TEST_F(JvmLoad, RepeatedTextsShareOneText)
{
    const struct {
        const char *conn;
        const char *sql;
        const char *field;
    } cases[] = {
        { "h2", "select s from (values (1, 'x'), (2, 'y'), (3, 'x'), (4, null), (5, 'x')) "
                "as v(k, s) order by k", "S" },
        { "lite", "select s from (select 1 k, 'x' s union all select 2, 'y' "
                  "union all select 3, 'x' union all select 4, null union all select 5, 'x') "
                  "order by k", "s" },
    };
    for (const auto &c : cases) {
        for (const int rows : { 0, 1, HJni::DefaultBlockRows }) {
            SCOPED_TRACE(std::string(c.conn) + " " + std::to_string(rows));
            HJni::setBlockRows(rows);
            add("src", c.conn, c.sql);
            ASSERT_EQ(load("src"), 0);
            const QList<QVariant> values = m_report->dsDataMap()
                .value(QStringLiteral("src")).value(QString::fromLatin1(c.field));
            ASSERT_EQ(values.size(), 5);
            const QString first = values.at(0).toString();
            EXPECT_EQ(first, QStringLiteral("x"));
            EXPECT_EQ(values.at(2).toString().constData(), first.constData());
            EXPECT_EQ(values.at(4).toString().constData(), first.constData());
            EXPECT_EQ(values.at(1).toString(), QStringLiteral("y"));
            EXPECT_TRUE(values.at(3).toString().isEmpty());
        }
    }
    HJni::setBlockRows(HJni::DefaultBlockRows);
}

// The Java heap keeps every page a read made it grow to until a collection
// shrinks it. A read that leaves less in use than the threshold keeps the
// heap as it is; past the threshold the collection after the read gives the
// pages back (the heap shrinks to what stays alive).
TEST_F(JvmLoad, ReadPastTheThresholdGivesTheHeapBack)
{
    add("src", "lite", "select 1 k");
    const jlong before = HJni::heapBytesCommitted();
    ASSERT_GT(before, 0);
    ASSERT_GT(HJni::heapBytesInUse(), 0);
    ASSERT_EQ(load("src"), 0);
    EXPECT_EQ(HJni::heapBytesCommitted(), before);

    HJni::setCollectAboveBytes(0);
    ASSERT_EQ(load("src"), 0);
    HJni::setCollectAboveBytes(HJni::DefaultCollectAboveBytes);
    EXPECT_LT(HJni::heapBytesCommitted(), before);
    EXPECT_EQ(text("src"), QStringLiteral("k(8) qlonglong:1\n"));
}

// A data-set condition indexes the rows of one load: loading the source
// again, or failing to, drops the index instead of leaving row numbers that
// point into other rows or past the end.
TEST_F(JvmLoad, LoadingAgainDropsTheDataSetIndex)
{
    const QString call = QStringLiteral(R"(DSGETDATA("src","NAME","ID=2",0))");
    const auto first = [&] {
        int code = 0;
        QStringList values;
        QString defaultText;
        EXPECT_EQ(m_engine->dsGetData(nullptr, call, code, 1, values, defaultText), 0);
        return values;
    };
    const QStringList obrien { HParamValue::scriptString(QStringLiteral("O'Brien")) };
    add("src", "h2", "select id, name from t order by id");
    EXPECT_EQ(load("src"), 0);
    EXPECT_EQ(first(), obrien);
    add("src", "h2", "select id, name from t where id = 2");
    EXPECT_EQ(load("src"), 0);
    EXPECT_EQ(first(), obrien);
    add("src", "h2", "select * from nosuch");
    EXPECT_EQ(load("src"), 3028);
    EXPECT_EQ(first(), QStringList());
    EXPECT_FALSE(m_report->dsGetDataIndexMap().value(QStringLiteral("src")).contains(
        QStringLiteral("ID")));
}

TEST_F(JvmLoad, ReferencesCarryBoundValues)
{
    add("typed", "h2", "select * from t order by id");
    // O'Brien matches: each value is bound, its quote a character of it.
    add("refs", "h2", "select name, city from people where name in ([typed].[NAME]) order by city");
    add("ghost", "h2", "select count(*) as c from people where name in ('x', [nosuch].[NAME])");
    EXPECT_EQ(load("refs"), 0);
    EXPECT_EQ(text("refs"), QStringLiteral("CITY(9) '上海' '北京'\nNAME(9) 'a' 'O'Brien'\n"));
    EXPECT_NE(text("typed"), QStringLiteral("absent")) << "loaded on first use";
    EXPECT_EQ(load("ghost"), 0) << "an unknown source gives no values";
    EXPECT_EQ(text("ghost"), QStringLiteral("C(8) qlonglong:0\n"));
    EXPECT_EQ(HTabulex::s_errorID, 0);
}

TEST_F(JvmLoad, FailuresAreStoredEmptyAndReported)
{
    const struct {
        const char *name;
        const char *conn;
        const char *sql;
        const char *dbParam; // value of the report parameter db
    } cases[] = {
        { "bad", "h2", "select * from nosuch", "fixture" },
        // The parameter would add an H2 setting to the URL: refused unopened.
        { "refused", "param", "select 1", "fixture;INIT=RUNSCRIPT FROM 'x.sql'" },
    };
    auto *param = new HReportParam(m_report->getReportParams());
    param->setName(QStringLiteral("db"));
    m_report->getReportParams()->addReportParam(param);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir exportDir;
        g_currExportJsonPath = exportDir.path();
        HTabulex::s_errorID = 0;
        param->setValue(QString::fromUtf8(c.dbParam));
        add(c.name, c.conn, c.sql);
        EXPECT_EQ(load(c.name), 3028);
        EXPECT_EQ(HTabulex::s_errorID, 3028);
        EXPECT_EQ(errorFileText(exportDir.path()),
            QStringLiteral("{\"ID\":3028,\"Info\":\"数据源查询失败：%1。\"}")
                .arg(QString::fromUtf8(c.name)));
        EXPECT_EQ(text(c.name), QString()) << "stored as an empty source";
    }
    // With a plain value the same connection works.
    param->setValue(QStringLiteral("fixture"));
    add("fine", "param", "select count(*) as c from t");
    EXPECT_EQ(load("fine"), 0);
    EXPECT_EQ(text("fine"), QStringLiteral("C(8) qlonglong:2\n"));
}

TEST_F(JvmLoad, ReferenceCycleStops)
{
    add("cycA", "h2", "select id from t where id in ([cycB].[ID]) or id = 1");
    add("cycB", "h2", "select id from t where id in (0,[cycA].[ID])");
    EXPECT_EQ(m_engine->copyAllTableToList(m_report.get()), 0);
    // cycB asked for cycA while cycA was loading: an empty text and 3028 for
    // cycA; cycB then found id 1 nowhere in (0,), and cycA kept its id 1.
    EXPECT_EQ(HTabulex::s_errorID, 3028);
    EXPECT_EQ(errorFileText(m_exportDir.path()),
        QStringLiteral("{\"ID\":3028,\"Info\":\"数据源查询失败：cycA。\"}"));
    EXPECT_EQ(text("cycA"), QStringLiteral("ID(2) int:1\n"));
}

TEST_F(JvmLoad, ManySourcesInOneCall)
{
    add("mtH2", "h2", "select * from t order by id");
    add("mtLite", "lite", "select * from items order by k");
    add("mtNone", "lite", "select * from items where k < 0");
    add("mtBad", "h2", "select * from nosuch");
    add("mtRef", "h2", "select name from people where name in ([mtH2].[NAME])");
    add("mtMerge", "h2", "MERGE(mtH2,mtLite)");
    add("mtNoConn", "nosuch", "select 1");
    m_engine->copyTableToListByMT(m_report.get());
    EXPECT_EQ(HTabulex::s_errorID, 0);
    // A failed source, a query with a reference, a merged source and one
    // without connection URL are not stored: one-by-one loads get them.
    for (const char *left : { "mtBad", "mtRef", "mtMerge", "mtNoConn" })
        EXPECT_EQ(text(left), QStringLiteral("absent")) << left;

    // What the one call stored is what one-by-one loads store.
    QMap<QString, QString> byMT;
    for (const char *name : { "mtH2", "mtLite", "mtNone" })
        byMT[name] = text(name);
    EXPECT_EQ(byMT["mtNone"], QStringLiteral("day(4) -\nk(8) -\nlabel(9) -\nprice(3) -\n"));
    m_report->dsDataMap().clear();
    m_report->dsFieldTypeMap().clear();
    for (const char *name : { "mtH2", "mtLite", "mtNone" }) {
        EXPECT_EQ(load(name), 0);
        EXPECT_EQ(text(name), byMT[name]) << name;
    }
    EXPECT_EQ(load("mtBad"), 3028);
}

// ---- Many sources in one call, against a stand-in that records it ----

namespace {

// The stand-in NorvaleDBMT of java/mt: the reply it is to give, and its log.
void setMTReply(const QString &reply)
{
    JNIEnv *env = HJni::env();
    const jmethodID id
        = env->GetStaticMethodID(g_norvaleDBMTClass, "setReply", "(Ljava/lang/String;)V");
    HJni::clearException();
    HJavaLocalRef text(HJni::newString(reply));
    if (id)
        env->CallStaticVoidMethod(g_norvaleDBMTClass, id, text.get());
    HJni::clearException();
}

QString takeMTLog()
{
    JNIEnv *env = HJni::env();
    const jmethodID id
        = env->GetStaticMethodID(g_norvaleDBMTClass, "takeLog", "()Ljava/lang/String;");
    HJni::clearException();
    if (!id)
        return QStringLiteral("<no takeLog>");
    HJavaLocalRef result(env->CallStaticObjectMethod(g_norvaleDBMTClass, id));
    HJni::clearException();
    return HJni::toQString(static_cast<jstring>(result.get()));
}

class JvmLoadMT : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_platform = new TestSupport::PlatformDir;
        QFile::link(QStringLiteral(NORVALE_TEST_MT_JAR),
            JvmDatabases::linkRuntime(*s_platform) + "/mt.jar");
        HDBExpandEngine::createJVM();
    }
    static TestSupport::PlatformDir *s_platform; // kept to the end of the process
};

TestSupport::PlatformDir *JvmLoadMT::s_platform = nullptr;

} // namespace

TEST_F(JvmLoadMT, RequestRepliesAndReads)
{
    ASSERT_NE(g_norvaleDBMTClass, nullptr);
    HTabulex report(nullptr, 1);
    HDBExpandEngine engine(report.getDBSheetByIndex(0));
    auto *param = new HReportParam(report.getReportParams());
    param->setName(QStringLiteral("p"));
    param->setValue(QStringLiteral("7"));
    report.getReportParams()->addReportParam(param);
    // A value that would add a setting to a URL keeps its sources out.
    auto *db = new HReportParam(report.getReportParams());
    db->setName(QStringLiteral("db"));
    db->setValue(QStringLiteral("x;INIT=RUNSCRIPT FROM 'evil.sql'"));
    report.getReportParams()->addReportParam(db);
    report.addDataSource(QStringLiteral("q"), QStringLiteral("param"), QStringLiteral("select 2"));
    report.addDataSource(
        QStringLiteral("e"), QStringLiteral("c1"), QStringLiteral("select '销量'"));
    report.addDataSource(QStringLiteral("a"), QStringLiteral("c1"), QStringLiteral("select @{p}"));
    report.addDataSource(QStringLiteral("z"), QStringLiteral("c0"), QStringLiteral("select 0"));
    report.addDataSource(QStringLiteral("b"), QStringLiteral("nourl"), QStringLiteral("select 1"));
    report.addDataSource(QStringLiteral("m"), QStringLiteral("c1"), QStringLiteral("MERGE(a,e)"));
    report.addDataSource(
        QStringLiteral("r"), QStringLiteral("c1"), QStringLiteral("select 1 where x in ([a].[n])"));
    // Fields listed 3 before 1 are read 1 first; a source of 0 rows keeps
    // its fields' types; "z" is not in the reply and is not stored.
    const QString reply = QStringLiteral(
        R"([{"dsName":"a","count":2,"index":5,"data":[{"fn":"s","index":3,"ft":9},)"
        R"({"fn":"n","index":1,"ft":2}]},)"
        R"({"dsName":"e","count":0,"index":6,"data":[{"fn":"x","index":0,"ft":8}]}])");
    setMTReply(reply);
    QTemporaryDir logDir;
    const QString previousLog = g_testFileName;
    g_testFileName = logDir.filePath(QStringLiteral("timing.txt"));

    engine.copyTableToListByMT(&report);
    g_testFileName = previousLog;

    const QString url = QStringLiteral("jdbc:fake://u:secret@host/%1?password=secret");
    EXPECT_EQ(takeMTLog(),
        QStringLiteral("setConnFileName\n"
                       "request [{\"connName\":\"c0\",\"connURL\":\"%1\",\"dsList\":["
                       "{\"sql\":\"select 0\",\"dsName\":\"z\"}]},"
                       "{\"connName\":\"c1\",\"connURL\":\"%2\",\"dsList\":["
                       // The value travels bound beside its statement.
                       "{\"sql\":\"\\u0001B10:select  ? T1:7\",\"dsName\":\"a\"},"
                       "{\"sql\":\"select '销量'\",\"dsName\":\"e\"}]}]\n"
                       "int 5 1 0\nisNull 5 1 2\nint 5 1 1\n"
                       "string 5 3 0\nstring 5 3 1\n"
                       "releaseData\n")
            .arg(url.arg(QStringLiteral("c0")), url.arg(QStringLiteral("c1"))));
    EXPECT_EQ(
        sourceText(report, QStringLiteral("a")), QStringLiteral("n(2) '' int:1\ns(9) 'v0' 'v1'\n"));
    EXPECT_EQ(sourceText(report, QStringLiteral("e")), QStringLiteral("x(8) -\n"));
    for (const char *left : { "z", "b", "m", "r", "q" })
        EXPECT_EQ(sourceText(report, QString::fromUtf8(left)), QStringLiteral("absent")) << left;

    // The request reaches the timing log with its credentials masked.
    QFile log(logDir.filePath(QStringLiteral("timing.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logText.contains(QStringLiteral("dataInfo: [{\"connName\":\"c0\"")))
        << logText.toStdString();
    EXPECT_FALSE(logText.contains(QStringLiteral("secret"))) << logText.toStdString();
}

TEST_F(JvmLoadMT, DemonstrationExchange)
{
    ASSERT_NE(g_norvaleDBMTClass, nullptr);
    setMTReply(QStringLiteral(
        R"([{"dsName":"ds1","count":1,"index":0,"data":[{"fn":"c","index":0,"ft":11}]}])"));
    JNIEnv *env = HJni::env();
    // The previous object, held apart from its global reference.
    HJavaLocalRef before(g_norvaleDBMTObj ? env->NewLocalRef(g_norvaleDBMTObj) : nullptr);
    HDBExpandEngine::testConnMT();
    ASSERT_NE(g_norvaleDBMTObj, nullptr);
    EXPECT_FALSE(before.get() && env->IsSameObject(before.get(), g_norvaleDBMTObj))
        << "a new object each time";
    // Code 11 is read as text here.
    const QString url = QStringLiteral("jdbc:fake://u:secret@host/demo?password=secret");
    EXPECT_EQ(takeMTLog(),
        QStringLiteral("setConnFileName\n"
                       "request [{\"connName\":\"demo\",\"connURL\":\"%1\",\"dsList\":["
                       "{\"sql\":\"select * from 销量 limit 1\",\"dsName\":\"ds1\"},"
                       "{\"sql\":\"select * from 销量 limit 1\",\"dsName\":\"ds2\"}]}]\n"
                       "string 0 0 0\n"
                       "releaseData\n")
            .arg(url));
}
