// Look-ups, SQLGETDATA, dictionaries and merged sources through the real Java
// database layer, over an H2 and an SQLite database made from
// tests/data/tabulex/data/{load-h2,load-sqlite,lookup}.sql at the start of the
// process. One virtual machine per process: ctest runs each suite (JvmLookup,
// JvmMerge) in a process of its own, in UTC (see CMakeLists.txt).
#include <gtest/gtest.h>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "tabulex/data/HJni_p.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ReportFixture.h"

namespace {

using KeyMap = QMap<QString, QList<QVariant>>;

// A value as "type:text", texts quoted.
QString describe(const QVariant &v)
{
    // Text is set apart by quotes so an expectation shows whether a number came back as a number
    // or as text: 20 as a long prints qlonglong:20, the text 11 prints '11'.
    if (v.userType() == QMetaType::QString)
        return "'" + v.toString() + "'";
    return QString::fromLatin1(v.typeName()) + ":" + v.toString();
}

// "key: values" per entry.
std::string keyMapText(const KeyMap &map)
{
    // QMap walks its keys in sorted order, so the text does not depend on which list was stored
    // first; capitals sort before small letters, hence ID, NAME, keep. A key with an empty list
    // still prints as "ID:", which tells it from a key that is absent.
    QString out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out += it.key() + ":";
        for (const QVariant &v : it.value())
            out += " " + describe(v);
        out += "\n";
    }
    return out.toStdString();
}

// Both suites below inherit SetUpTestSuite, and gtest calls it once for each suite before its
// first test. Run together in one process they would start the databases twice, which is why each
// suite needs a process of its own.
class JvmData : public JvmReportFixture<JvmData> {
protected:
    static void SetUpTestSuite()
    {
        // The names h2 and lite given here are the ones every source and SQLGETDATA call has to
        // use. lookup.sql is listed for both databases, after the script particular to each, and
        // tests query guarded and dict through either connection.
        startDatabases(R"([{"IsEncoded":false,"connName":"h2","url":"jdbc:h2:./fixture"},
                {"IsEncoded":false,"connName":"lite","url":"lite.db"}])",
            { QStringLiteral("tabulex/data/load-h2.sql"), QStringLiteral("tabulex/data/lookup.sql") },
            { QStringLiteral("tabulex/data/load-sqlite.sql"),
                QStringLiteral("tabulex/data/lookup.sql") });
    }

    // Only registers the source in the report; no query runs until a look-up, a dictionary load, a
    // merge or generateLocalDB asks for it. A test can therefore register a source whose query it
    // never expects to run.
    void add(const char *name, const char *conn, const char *sql)
    {
        report->addDataSource(
            QString::fromUtf8(name), QString::fromUtf8(conn), QString::fromUtf8(sql));
    }
    QString sqlGetData(const QString &call)
    {
        // The result is script text, not a bare value: texts and dates arrive in double quotes,
        // numbers without, a whole column as a bracketed list, and a default just as the call
        // wrote it.
        return HDBExpandEngine::evaluateSql(report.get(), call);
    }
    // The report parameter p holding the text, fixed as a run fixes it.
    void setTextParam(const QString &value)
    {
        // No data type is set, so p keeps the default one of a new parameter; a test that needs a
        // number sets HReportParam::Integer itself. Name and value have to be in place before
        // checkReportParams runs.
        auto *param = new HReportParam(report->getReportParams());
        param->setName(QStringLiteral("p"));
        param->setValue(value);
        report->getReportParams()->addReportParam(param);
        report->getReportParams()->checkReportParams();
    }
};

// The empty classes exist for their names: they split the tests into two suites that can be run
// apart. Tests of one suite share its databases, so a test that changed rows would alter the
// counts the others expect.
class JvmLookup : public JvmData { };
class JvmMerge : public JvmData { };

} // namespace

TEST_F(JvmLookup, SqlGetData)
{
    // Columns and rows count from 1: with "select name, id", column 1 and row 2 give O'Brien. Rows
    // 0 and -2 ask for the whole column, row -1 gives an empty string. When there is no such row,
    // field, table or connection the default comes back, or '' if it was left out; a call with too
    // few arguments gives an empty string.
    const struct {
        const char *name;
        const char *call;
        const char *result;
    } cases[] = {
        { "text of row 2", R"(SQLGETDATA("h2","select name, id from t order by id",1,2,'none'))",
            R"("O'Brien")" },
        { "integer bare", R"(SQLGETDATA("h2","select name, id from t order by id",2,1,'none'))",
            "1" },
        { "whole column by row 0", R"(SQLGETDATA("h2","select name from t order by id",1,0,'n'))",
            R"(["a","O'Brien"])" },
        { "row -1 asks nothing", R"(SQLGETDATA("h2","select name from t order by id",1,-1,'n'))",
            "" },
        { "whole column by row -2", R"(SQLGETDATA("h2","select id from t order by id",1,-2,'n'))",
            "[1,2]" },
        { "column 3 of two fields", R"(SQLGETDATA("h2","select name, id from t",3,1,'none'))",
            "'none'" },
        { "row beyond the result", R"(SQLGETDATA("h2","select name from t",1,3,'none'))",
            "'none'" },
        { "no default", R"(SQLGETDATA("h2","select name from t",1,5,))", "''" },
        { "empty result", R"(SQLGETDATA("h2","select name from t where id < 0",1,0,'none'))",
            "'none'" },
        { "failing query", R"(SQLGETDATA("h2","select * from nosuch",1,1,'none'))", "'none'" },
        { "unknown connection", R"(SQLGETDATA("nosuch","select 1",1,1,'none'))", "'none'" },
        { "date quoted", R"(SQLGETDATA("h2","select d from t order by id",1,2,))",
            R"("2024-01-02")" },
        { "character large object quoted",
            R"(SQLGETDATA("h2","select memo from t order by id",1,1,))", R"("长文本")" },
        { "SQLite text and date",
            R"(SQLGETDATA("lite","select label, day from items order by k",1,0,))",
            R"(["苹果",""])" },
        { "malformed", R"(SQLGETDATA("h2","select 1"))", "" },
    };
    // The calls are independent of each other, so a failing query in the middle also shows that
    // the connection still answers the cases after it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sqlGetData(QString::fromUtf8(c.call)), QString::fromUtf8(c.result));
    }
    // The same look-up through an engine object: with a null report it falls back on the report of
    // the sheet the engine was built for. This also reads the SQLite date, which the table above
    // selects but does not return, as it asks for column 1.
    HDBExpandEngine engine(report->getDBSheetByIndex(0));
    EXPECT_EQ(engine.sqlGetData(nullptr,
                  QStringLiteral(R"(SQLGETDATA("lite","select day from items where k = 1",1,1,))")),
        QStringLiteral(R"("2024-01-02")"))
        << "the engine's report object";
    // The cases with a missing table and an unknown connection ran before this check, so a failed
    // look-up is answered by its default and does not raise the report's load error.
    EXPECT_EQ(HTabulex::s_errorID, 0);
    EXPECT_TRUE(report->dsDataMap().isEmpty()) << "look-ups store nothing";
}

TEST_F(JvmLookup, GetTableData)
{
    // The 99 is there to show that type codes are added behind what the list already holds, so a
    // caller who reuses the list must clear it or count from its old end.
    QList<int> types { 99 };
    QList<QList<QVariant>> data;
    ASSERT_EQ(HDBExpandEngine::getTableData(report.get(), QStringLiteral("h2"),
                  QStringLiteral("select id, id, name, b from t order by id"), types, data, 1),
        0);
    // One code for each selected column, in query order, after the 99: both id columns give 2,
    // name 9 and b 6.
    EXPECT_EQ(types, (QList<int> { 99, 2, 2, 9, 6 })) << "appended";
    // Four columns make five lists: the field names come first, then one list of values per
    // column, so column n (from 0) is at n + 1. The second id is named ID1, as a repeated name
    // gets a number.
    ASSERT_EQ(data.size(), 5);
    EXPECT_EQ(data.at(0), (QList<QVariant> { "ID", "ID1", "NAME", "B" }));
    EXPECT_EQ(data.at(1), (QList<QVariant> { 1 })) << "one row by the limit";
    EXPECT_EQ(data.at(4), (QList<QVariant> { true }));

    // Only data is emptied, so that the comparison below sees one query's lists; types goes on
    // growing and is not looked at again.
    data.clear();
    ASSERT_EQ(HDBExpandEngine::getTableData(report.get(), QStringLiteral("h2"),
                  QStringLiteral("select name from t order by id"), types, data, 0),
        0);
    EXPECT_EQ(data, (QList<QList<QVariant>> { { "NAME" }, { "a", "O'Brien" } })) << "no limit";
}

TEST_F(JvmLookup, KeyLookups)
{
    add("keys", "h2", "select id, name from t order by id");
    add("none", "h2", "select id, name from t where id < 0");
    // This object is passed directly and is not the registered source of the same name: its query
    // selects id twice, giving the fields ID, NAME and ID1 for the cases that go by column.
    HDataSource keys(QStringLiteral("keys"), QStringLiteral("h2"),
        QStringLiteral("select id, name, id from t order by id"));
    // An entry that was there before the call; its presence in every expected text shows that a
    // look-up adds to the map and does not empty it.
    const KeyMap start { { "keep", { 0 } } };

    // By source name, the lists are stored under the field names. By data source object they are
    // stored under "0" for the shown values and "1" for the actual ones, and columns count from 0:
    // actual 2 and shown 1 put the names under "0" and the ids under "1". A name that is given but
    // not found is not replaced by the column number; both lists stay empty.
    const struct {
        const char *name;
        const char *ds; // by name when set, else by `keys` and columns
        const char *actual, *shown;
        int actualColumn, showColumn;
        const char *map;
    } cases[] = {
        { "by name", "keys", "ID", "NAME", 0, 0,
            "ID: qlonglong:1 qlonglong:2\nNAME: 'a' 'O'Brien'\nkeep: int:0\n" },
        { "equal names fill one list", "keys", "NAME", "NAME", 0, 0,
            "NAME: 'a' 'O'Brien'\nkeep: int:0\n" },
        { "shown field missing", "keys", "ID", "NOPE", 0, 0, "ID:\nNOPE:\nkeep: int:0\n" },
        { "actual field missing", "keys", "NOPE", "ID", 0, 0, "NOPE:\nkeep: int:0\n" },
        { "unknown source", "nosuch", "ID", "NAME", 0, 0, "keep: int:0\n" },
        { "no rows", "none", "ID", "NAME", 0, 0, "keep: int:0\n" },
        { "by columns", nullptr, "", "", 2, 1,
            "0: 'a' 'O'Brien'\n1: qlonglong:1 qlonglong:2\nkeep: int:0\n" },
        // Names win over numbers; a repeated name is found with its "1".
        { "by names", nullptr, "ID1", "NAME", 9, 9,
            "0: qlonglong:1 qlonglong:2\n1: 'a' 'O'Brien'\nkeep: int:0\n" },
        { "column outside", nullptr, "", "", 1, 4, "0:\n1:\nkeep: int:0\n" },
        { "name not in the result", nullptr, "ID", "NOPE", 1, 2, "0:\n1:\nkeep: int:0\n" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, since look-ups add to the map and lists of an
        // earlier case would show up in the next.
        KeyMap map = start;
        QVariant unused;
        const int rc = c.ds
            ? HDBExpandEngine::getDatasetByKey(report.get(), map, QString::fromUtf8(c.ds),
                QString::fromUtf8(c.actual), QString::fromUtf8(c.shown))
            : HDBExpandEngine::getDatasetByKey(report.get(), map, keys, unused, c.actualColumn,
                c.showColumn, QString::fromUtf8(c.actual), QString::fromUtf8(c.shown), 0);
        // The return code is 0 even for an unknown source or a missing field, so a caller has to
        // look at the lists to learn that nothing was found.
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(keyMapText(map), c.map);
    }
    EXPECT_EQ(HTabulex::s_errorID, 0);
}

// A parameter value is an SQL literal: the quote is doubled, the row is found
// and the second statement never runs.
TEST_F(JvmLookup, ParameterWithQuoteAndSecondStatement)
{
    // Written as a literal this becomes 'x''; DELETE FROM guarded; --', one text up to the last
    // quote. The table holds a row with exactly this name, so a match proves the value arrived
    // unchanged.
    const QString evil = QStringLiteral("x'; DELETE FROM guarded; --");
    setTextParam(evil);
    add("byParam", "h2", "select name from guarded where name = @{p}");
    for (const char *conn : { "h2", "lite" }) {
        SCOPED_TRACE(conn);
        const QString c = QString::fromUtf8(conn);
        QList<int> types;
        QList<QList<QVariant>> data;
        ASSERT_EQ(HDBExpandEngine::getTableData(report.get(), c,
                      QStringLiteral("select name from guarded where name = @{p}"), types, data, 0),
            0);
        // value(1) gives an empty list if the query brought no column, so a failure is reported as
        // a difference where at(1) would stop the process.
        EXPECT_EQ(data.value(1), (QList<QVariant> { evil }));
        EXPECT_EQ(sqlGetData(QStringLiteral(
                      "SQLGETDATA(\"%1\",\"select count(*) from guarded where name = @{p}\",1,1,)")
                                 .arg(c)),
            QStringLiteral("1"));
        // Has to come after both look-ups with the parameter, as it checks what they left in the
        // table.
        EXPECT_EQ(
            sqlGetData(
                QStringLiteral("SQLGETDATA(\"%1\",\"select count(*) from guarded\",1,1,)").arg(c)),
            QStringLiteral("2"))
            << "nothing deleted";
    }
    // The third way to the same query, through a registered source. Actual and shown field are the
    // same, so the map gets a single list.
    KeyMap map;
    EXPECT_EQ(HDBExpandEngine::getDatasetByKey(report.get(), map, QStringLiteral("byParam"),
                  QStringLiteral("NAME"), QStringLiteral("NAME")),
        0);
    EXPECT_EQ(map.value(QStringLiteral("NAME")), (QList<QVariant> { evil }));
}

// In an evaluated expression the query of an SQLGETDATA call substitutes its
// parameters itself, once: a value that names another parameter stays text
// and cannot end its literal early.
TEST_F(JvmLookup, EvaluatedCallSubstitutesItsQueryParametersOnce)
{
    // The value of p is the text @{q} itself. Substituted once, the query looks for a row of that
    // name and counts 0; a second pass would put the text of q inside the literal of p.
    const char *const values[][2] = { { "p", "@{q}" }, { "q", "' or 1=1 --" } };
    for (const auto &nameValue : values) {
        auto *param = new HReportParam(report->getReportParams());
        param->setName(QString::fromUtf8(nameValue[0]));
        param->setValue(QString::fromUtf8(nameValue[1]));
        report->getReportParams()->addReportParam(param);
    }
    report->getReportParams()->checkReportParams();
    // The allocation count is kept by hand: raised after this new and lowered after the delete at
    // the end. Keep the two in step when the engine's lifetime changes.
    auto *engine = new HDBExpandEngine(qobject_cast<HDBSheet *>(report->getSheetByIndex(0)));
    addMallocCount();
    for (const char *conn : { "h2", "lite" }) {
        SCOPED_TRACE(conn);
        QString expr = QStringLiteral(
            "=SQLGETDATA(\"%1\",\"select count(*) from guarded where name = @{p}\",1,1,)+0")
                           .arg(QString::fromUtf8(conn));
        EXPECT_EQ(engine->parseExpression(nullptr, expr, 0, true, false, true), 0);
        // parseExpression rewrites expr in place: the leading "=" goes and the call is replaced by
        // its result, while the sum is left for the script. The "+0" shows that just the call was
        // replaced.
        EXPECT_EQ(expr, QStringLiteral("0+0"));
        // A query an author built with "+" around a reference is still one
        // query text, read as written, with the reference bound where it
        // stands: the value never becomes SQL (with its SQL literal there,
        // "' or 1=1 --" counted every row). As written it is no query the
        // database runs, and the call gives nothing.
        QString built = QStringLiteral(
            "=SQLGETDATA(\"%1\",\"select count(*) from guarded where name = '\" + @{q} + \"' or 1=0\",1,1,)+0")
                           .arg(QString::fromUtf8(conn));
        EXPECT_EQ(engine->parseExpression(nullptr, built, 0, true, false, true), 0);
        EXPECT_EQ(built, QStringLiteral("+0"));
        // Shows that the connection still serves queries after the one that failed, and that both
        // rows are still there.
        EXPECT_EQ(sqlGetData(QStringLiteral("SQLGETDATA(\"%1\",\"select count(*) from guarded\",1,1,)")
                                 .arg(QString::fromUtf8(conn))),
            QStringLiteral("2"));
        // A value computed from a parameter, by a group or a report
        // variable, is bound too (spliced, "1 or 1=1" counted every row).
        auto *wide = new HReportParam(report->getReportParams());
        wide->setName(QStringLiteral("wide"));
        wide->setValue(QStringLiteral("1 or 1=1"));
        report->getReportParams()->addReportParam(wide);
        report->getReportParams()->checkReportParams();
        // The variable holds a formula; calcReportVars turns it into a value, so it must run after
        // checkReportParams has fixed wide and before an expression uses ##w.
        report->reportVariables().variables().insert(QStringLiteral("##w"), QStringLiteral("=@{wide}"));
        report->reportVariables().calcReportVars(engine);
        // A group, a report variable, and a group the author put between quotes. In each the whole
        // text "1 or 1=1" is compared with name, and as no row is called that the count is 0.
        for (const char *written : { "$(@{wide})", "##w", "'$(@{wide})'" }) {
            SCOPED_TRACE(written);
            QString computed = QStringLiteral(
                "=SQLGETDATA(\"%1\",\"select count(*) from guarded where name = %2\",1,1,)+0")
                               .arg(QString::fromUtf8(conn), QString::fromUtf8(written));
            EXPECT_EQ(engine->parseExpression(nullptr, computed, 0, true, false, true), 0);
            EXPECT_EQ(computed, QStringLiteral("0+0"));
        }
        // Undone before the next connection's round, which adds the same names again. The
        // parameter is removed by the last index, so this must happen before another one is added,
        // and it is deleted only once it is out of the list.
        report->reportVariables().variables().remove(QStringLiteral("##w"));
        report->getReportParams()->removeReportParam(report->getReportParams()->count() - 1);
        delete wide;
        // Column, row and default take the values as script operands.
        auto *one = new HReportParam(report->getReportParams());
        one->setName(QStringLiteral("one"));
        // With the Integer type the value stands in the call as the number 1, so column 1 and row
        // 1 are read and the count of 2 comes back.
        one->setDataType(HReportParam::Integer);
        one->setValue(QStringLiteral("1"));
        report->getReportParams()->addReportParam(one);
        report->getReportParams()->checkReportParams();
        QString numbered = QStringLiteral(
            "=SQLGETDATA(\"%1\",\"select count(*) from guarded\",@{one},@{one},)+0")
                           .arg(QString::fromUtf8(conn));
        EXPECT_EQ(engine->parseExpression(nullptr, numbered, 0, true, false, true), 0);
        EXPECT_EQ(numbered, QStringLiteral("2+0"));
        report->getReportParams()->removeReportParam(report->getReportParams()->count() - 1);
        delete one;
        // The query finds no row, so the default is the result. Its value comes in as a quoted
        // script string, so the quote within it does not end the string.
        QString fallback = QStringLiteral(
            "=SQLGETDATA(\"%1\",\"select name from guarded where 1=0\",1,1,@{q})")
                           .arg(QString::fromUtf8(conn));
        EXPECT_EQ(engine->parseExpression(nullptr, fallback, 0, true, false, true), 0);
        EXPECT_EQ(fallback, HParamValue::scriptString(QStringLiteral("' or 1=1 --")));
    }
    delete engine;
    minusMallocCount();
}

// A report variable computed from a queried text: the text, with a quote, a
// backslash, a line break and what would end a script string, comes back
// intact inside the author's string literals and runs nothing.
TEST_F(JvmLookup, AVariableOfAQueriedTextStaysText)
{
    const QString stored = QStringLiteral("it's \\ a\n\"b\"'; hacked=1; '");
    // The query stands between double quotes in the call, so it makes the awkward characters
    // itself: char(92) is the backslash, char(10) the line break, char(34) the double quote, and a
    // doubled quote is a single one.
    report->reportVariables().variables().insert(QStringLiteral("##d"),
        QStringLiteral("=SQLGETDATA(\"lite\",\"select 'it''s ' || char(92) || ' a' || char(10) "
                       "|| char(34) || 'b' || char(34) || '''; hacked=1; '''\",1,1,)"));
    auto *engine = new HDBExpandEngine(qobject_cast<HDBSheet *>(report->getSheetByIndex(0)));
    addMallocCount();
    report->reportVariables().calcReportVars(engine);
    EXPECT_EQ(report->reportVariables().value(QStringLiteral("##d")), stored);
    // The stored text holds both kinds of quote, so each spelling is tested with a character that
    // could end its literal. The angle brackets mark both ends, so a character lost there would
    // show.
    for (const char *written : { "=\"<##d>\"", "='<##d>'" }) {
        SCOPED_TRACE(written);
        QString expr = QString::fromUtf8(written);
        ASSERT_EQ(engine->parseExpression(nullptr, expr, 0, true, false, true), 0);
        QString result;
        EXPECT_TRUE(HPyExpr::runCalcExpr(expr, QString(), result, QString()));
        EXPECT_EQ(result, QLatin1Char('<') + stored + QLatin1Char('>'));
    }
    // typeof gives "undefined" for a name that was never assigned and raises no error, so this
    // tells whether hacked=1 ran as a statement in either evaluation.
    QString seen;
    HPyExpr::runCalcExpr(QStringLiteral("typeof hacked"), QString(), seen, QString());
    EXPECT_EQ(seen, QStringLiteral("undefined"));
    delete engine;
    minusMallocCount();
}

TEST_F(JvmLookup, Dictionaries)
{
    HDBExpandEngine engine(report->getDBSheetByIndex(0));
    // The order by n decides which row of key 1 is the later one; without it the winner would be
    // up to the database. H2 reports the names in capitals, SQLite as written, hence K and N here
    // but k and n below.
    add("dictH2", "h2", "select k, label, n from dict order by n");
    add("dictLite", "lite", "select k, n from dict order by n");
    // The later row of key 1 wins, and as text; key 2 keeps its type.
    EXPECT_EQ(engine.copyTableToDictList(*report->dataSource(QStringLiteral("dictH2")),
                  report.get(), QStringLiteral("K"), QStringLiteral("N")),
        0);
    EXPECT_EQ(engine.copyTableToDictList(*report->dataSource(QStringLiteral("dictLite")),
                  report.get(), QStringLiteral("k"), QStringLiteral("n")),
        0);
    // The dictionary table goes from source name to key to field name to value; a source that was
    // not loaded gives an empty text.
    const auto text = [&](const char *name) {
        QString out;
        const auto dict = report->dsDictDataMap().value(QString::fromUtf8(name));
        for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
            out += it.key() + ":";
            for (auto f = it->cbegin(); f != it->cend(); ++f)
                out += " " + f.key() + "=" + describe(f.value());
            out += "\n";
        }
        return out.toStdString();
    };
    EXPECT_EQ(text("dictH2"), "1: N='11'\n2: N=qlonglong:20\n");
    EXPECT_EQ(text("dictLite"), "1: n='11'\n2: n=qlonglong:20\n");

    // A field the result lacks stores nothing; the result is closed all the
    // same, so the connection serves the next query.
    add("dictMissing", "h2", "select k from dict");
    EXPECT_EQ(engine.copyTableToDictList(*report->dataSource(QStringLiteral("dictMissing")),
                  report.get(), QStringLiteral("K"), QStringLiteral("N")),
        0);
    // Success is returned all the same, and not even an empty entry is left behind.
    EXPECT_FALSE(report->dsDictDataMap().contains(QStringLiteral("dictMissing")));
    // Three rows against two keys in the dictionary above: key 1 occurs twice.
    EXPECT_EQ(sqlGetData(QStringLiteral(R"(SQLGETDATA("h2","select count(*) from dict",1,1,))")),
        QStringLiteral("3"));
    EXPECT_EQ(HTabulex::s_errorID, 0);
}

TEST_F(JvmMerge, MergedSources)
{
    add("sales19", "h2", "select id, region, sold from s2019 order by id");
    // The aliases give the SQLite fields the capital names that H2 reports for sales19, so the
    // rows of both parts fall into the same three lists.
    add("sales20", "lite",
        "select id as ID, region as REGION, sold as SOLD from s2020 order by id");
    add("sales21", "h2", "select * from s2021");
    // A merged source has a connection too, but its parts keep their own: sales20 is read from
    // lite although both is set to h2.
    add("both", "h2", "MERGE(sales19, sales20)");
    add("wider", "h2", "MERGE(sales19,sales21)");
    HDBExpandEngine engine(report->getDBSheetByIndex(0));
    // No part was loaded beforehand; this call fetches them, joins them and clears them away.
    engine.mergeDataSources(report.get());
    EXPECT_EQ(HTabulex::s_errorID, 0);

    // sales19's rows first; its type codes (ID 2 on H2, 8 on SQLite) hold.
    const auto both = report->dsDataMap().value(QStringLiteral("both"));
    // The values keep the type their own database gave them, int from H2 and qlonglong from
    // SQLite, so one merged list can hold both.
    EXPECT_EQ(keyMapText(both),
        "ID: int:1 int:2 int:3 qlonglong:4 qlonglong:5\n"
        "REGION: 'east' 'west' 'O'Neil' 'north' 'south'\n"
        "SOLD: QDate:2019-01-02 QDate:2019-03-04 QDate:2019-05-06 QDate:2020-01-02 "
        "QDate:2020-03-04\n");
    EXPECT_EQ(report->dsFieldTypeMap().value(QStringLiteral("both")),
        (QMap<QString, qint64> { { "SOLD", 4 }, { "ID", 2 }, { "REGION", 9 } }));
    EXPECT_EQ(report->dsDataMap().keys(), QStringList { "both" })
        << "wider is not built; every part has left the tables";
    EXPECT_EQ(report->dsFieldTypeMap().keys(), QStringList { "both" });
}

// What the first design sheet loaded, the second does not load again: the
// queries fail from then on, and a second load would report 3028.
TEST_F(JvmMerge, SecondSheetLoadsNothingAgain)
{
    // Each source is reached in another way: people by a cell's field, dictds as a cell's
    // dictionary, effect only through the control text, and perParent by a field whose query needs
    // a value of the parent row.
    add("people", "h2", "select * from s2019 order by id");
    add("dictds", "h2", "select k, n from dict order by n");
    add("effect", "lite", "select id, region from s2020 order by id");
    add("perParent", "h2", "select * from s2019 where id = @{parent.ID}");
    // The bindings live on the stack and the models of both runs point at them, so they have to
    // outlast both engines.
    HDBCellData field;
    field.setDataSourceName(QStringLiteral("people"));
    field.setFieldName(QStringLiteral("ID"));
    HDBCellData dict;
    dict.setDataDictDsName(QStringLiteral("dictds"));
    dict.setActualFieldName(QStringLiteral("K"));
    dict.setShowFieldName(QStringLiteral("N"));
    // effect is named nowhere else in the bindings, so it is loaded only if this text is read for
    // its DSName.
    dict.setControlInfo(QStringLiteral(
        R"({"ControlType":2,"EffectCellTexts":[{"DSName":"effect","CurrCellFieldName":"ID",)"
        R"("EffectCellX":2,"EffectCellY":3,"EffectCellFieldName":"REGION"}]})"));
    HDBCellData perParent;
    perParent.setDataSourceName(QStringLiteral("perParent"));
    perParent.setFieldName(QStringLiteral("ID"));

    // Builds a fresh engine for the given sheet with the three bindings in cells 1, 2 and 3 of row
    // or column 1, loads, and deletes the engine. What was loaded stays in the report, which is
    // what the second run relies on.
    const auto run = [&](int sheet) {
        auto *engine = new HDBExpandEngine(report->getDBSheetByIndex(sheet));
        addMallocCount();
        // The map and its models are handed over to the engine: this function deletes the engine
        // alone.
        engine->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
        addMallocCount();
        int x = 1;
        for (HDBCellData *binding : { &field, &dict, &perParent }) {
            auto *model = new HDBCellModel(report->getDBSheetByIndex(sheet), engine);
            addMallocCount();
            model->m_dbCellData = binding;
            engine->m_cellModelMap->insert(HCell(x++, 1), model);
        }
        EXPECT_EQ(engine->generateLocalDB(false), 0);
        delete engine;
        minusMallocCount();
    };
    run(0);
    // Copies, not references: they keep the state after the first sheet, whatever the second run
    // does to the report's tables.
    const auto data = report->dsDataMap();
    const auto dicts = report->dsDictDataMap();
    EXPECT_EQ(data.keys(), (QStringList { "effect", "people" })) << "no per-parent source";
    EXPECT_EQ(data.value(QStringLiteral("people")).value(QStringLiteral("ID")).size(), 3);
    EXPECT_EQ(dicts.value(QStringLiteral("dictds")).value(QStringLiteral("1")),
        (QMap<QString, QVariant> { { "N", QStringLiteral("11") } }));

    // Has to stand between the two runs. perParent keeps its query, as the first run did not load
    // it.
    for (const char *name : { "people", "dictds", "effect" })
        report->dataSource(QString::fromUtf8(name))
            ->setQueryStr(QStringLiteral("select * from nosuch"));
    run(1);
    EXPECT_EQ(HTabulex::s_errorID, 0);
    // Comparing the whole tables also catches an entry that was emptied or replaced without an
    // error being set.
    EXPECT_EQ(report->dsDataMap(), data);
    EXPECT_EQ(report->dsDictDataMap(), dicts);
}
