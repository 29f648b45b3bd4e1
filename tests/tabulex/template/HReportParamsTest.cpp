/*
 * Checks how a set of report parameters turns the values a caller gives into SQL text, script
 * literals or bound query values. Most tests fill the set of a report object, call
 * checkReportParams to fix the values into SQL literals, and then substitute references in a text.
 * replaceParamsStr does this in two forms: the plain form edits the text in place, and the query
 * form yields an encoded text that HBoundQuery::decode splits into SQL and values. Other tests
 * cover computed defaults, dependence between parameters through their combo data sets, and who
 * deletes parameters, trees and nodes. Parameters belong to the set, so pointers to them end when
 * it is cleared.
 */
#include "tabulex/template/HReportParams.h"

#include <QDate>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParam.h"
#include "tests/support/TestSupport.h"

namespace {

// A report object (which also gives the process its script engine) and
// helpers to fill its parameter set.
class HReportParamsTest : public ::testing::Test
{
protected:
    // The set belongs to m_report and is shared by the helpers and the test body, so a parameter
    // added through one is seen by the other.
    HReportParams *params() { return m_report.getReportParams(); }

    // The new parameter has a default but no value, which is the "unset" state: fixing then works
    // from the default.
    HReportParam *add(const QString &name, int dataType, int controlType = 1,
                      const QString &defaultValue = QString())
    {
        auto *p = new HReportParam(params());
        p->setName(name);
        p->setDataType(dataType);
        p->setControlType(controlType);
        p->setDefaultValue(defaultValue);
        // From here the set owns the parameter. The pointer returned below is only borrowed and
        // must not be used after clearReportParams.
        params()->addReportParam(p);
        return p;
    }

    // Calling setValue marks the parameter as set even when the value is empty or null, so its
    // default no longer counts. A set empty text becomes '' and a set empty integer becomes
    // nothing at all.
    HReportParam *addSet(const QString &name, int dataType, const QString &value,
                         int controlType = 1)
    {
        HReportParam *p = add(name, dataType, controlType);
        p->setValue(value);
        return p;
    }

    void addSource(const QString &name, const QString &query)
    {
        m_report.dataSourceList()->addDataSource(new HDataSource(name, QString(), query));
    }

    // A combo tree whose levels query the given data sources.
    static void giveTree(HReportParam *p, const QStringList &dsNames)
    {
        // An empty name list still gives a tree, one without nodes. The ownership test uses that
        // to replace an earlier tree.
        auto *tree = new HComboTree(p);
        for (const QString &ds : dsNames) {
            auto *node = new HComboTreeNode(tree);
            node->setDsName(ds);
            tree->addTreeNode(node);
        }
        // The parameter takes over the tree, and the tree its nodes. A tree the parameter already
        // held is deleted here, so pointers into the old one end with this call.
        p->setComboTree(tree);
    }

    QString replaced(const QString &text)
    {
        // The substitution edits its argument in place, so it works on a copy and the caller's
        // text stays as it was.
        QString s = text;
        params()->replaceParamsStr(s, false);
        return s;
    }

    // The test framework builds a new fixture for each test, so the set starts empty every time.
    // Cases that loop within one test share this object and must clear the set themselves.
    HTabulex m_report;
};

// The text that fixing gives to a date parameter with an empty default, without the quotes around
// it.
const QString s_today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

} // namespace

// Defined first in the file, so that (unshuffled) it is also the first use of
// the two shared expressions: threads released together build and use them.
TEST(HReportParamsThreadsTest, SharedExpressionsAcrossThreads)
{
    constexpr int Threads = 8;
    // A start gate: each thread counts it down once its own set is ready and then spins until it
    // reaches zero, so the first uses of the shared expressions fall as close together as
    // possible.
    std::atomic<int> waiting {Threads};
    // The threads only count mismatches, and the single assertion runs on the main thread after
    // they have all ended.
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The two
        // counters are captured by reference, which holds because the threads are joined before
        // the counters go out of scope.
        threads.emplace_back([&waiting, &wrong, t] {
            // Each thread has its own set and parameter, so what the threads share is the
            // expressions behind the calls, not the data.
            HReportParams set(nullptr);
            auto *p = new HReportParam(&set);
            p->setName(QStringLiteral("p"));
            p->setValue(QString::number(t));
            // The look-up cannot run here, so the default keeps its leading "=". That makes all
            // 200 rounds take the same path; a default that could be computed would be replaced in
            // the first round.
            p->setDefaultValue(QStringLiteral("=SQLGETDATA(\"ds\",\"f\",1,1,x)"));
            set.addReportParam(p);
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            for (int i = 0; i < 200; ++i) {
                p->calcDefaultValue();
                QString text = QStringLiteral("a=@{p} and b=@{q}");
                set.replaceParamsStr(text);
                // The value was never fixed, so it goes in without quotes, and the unknown name q
                // gives nothing: thread 3 expects "a=3 and b=".
                if (text != QStringLiteral("a=%1 and b=").arg(t)
                    || !p->defaultValue().startsWith(QLatin1Char('=')))
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(HReportParamsTest, SetQueries)
{
    EXPECT_TRUE(params()->isAllActualValue()) << "an empty set holds only actual values";
    // This one has no value yet, which is enough to make the whole set fail the actual-value check
    // until it gets one below.
    add(QStringLiteral("Region"), HReportParam::Text);
    addSet(QStringLiteral("year"), HReportParam::Integer, QStringLiteral("2024"));
    EXPECT_FALSE(params()->isAllActualValue());
    params()->at(0)->setValue(QStringLiteral("East"));
    EXPECT_TRUE(params()->isAllActualValue());

    // The result is an index, or -1 when the name is not there. Names are compared with case, so
    // "region" does not find "Region".
    EXPECT_EQ(params()->containReportParam(QStringLiteral("year")), 1);
    EXPECT_EQ(params()->containReportParam(QStringLiteral("region")), -1);
    // An index outside the set gives null on either side, so a caller can test the pointer instead
    // of the range.
    EXPECT_EQ(params()->at(2), nullptr);
    EXPECT_EQ(params()->at(-1), nullptr);

    const qint64 before = mallocCount();
    m_report.clearReportParams();
    EXPECT_EQ(params()->count(), 0);
    // Clearing frees the two parameters and nothing else that is counted: neither holds a tree,
    // and the set itself lives on.
    EXPECT_EQ(mallocCount(), before - 2);
}

// The text each parameter is substituted with, before and after fixing.
TEST_F(HReportParamsTest, QuotingByDataTypeAndSelection)
{
    // Says whether a row's input goes in through setValue or stays as the default of a parameter
    // without a value.
    enum { Unset, Set };
    // Control types 3, 5, 10 and 16 hold several choices and split a text at its commas, while 1
    // and 2 keep it whole: "a,b" becomes 'a','b' for type 3 but 'a,b' for type 2. The second map
    // leaves off the outer quotes, so the first of these reads a','b there and is complete again
    // once quotes stand around it.
    const struct {
        const char *name;
        int dataType, controlType, set;
        const char *input;  // the caller's value, or the default when unset
        const char *fixed;  // value after checkReportParams
        const char *list;   // getParamsList after fixing
        const char *list1;  // getParamsList1 after fixing
    } cases[] = {
        {"text unset", 1, 1, Unset, "x", "'x'", "'x'", "x"},
        {"text set", 1, 1, Set, "East", "'East'", "'East'", "East"},
        {"text set with quote", 1, 1, Set, "O'Brien", "'O''Brien'", "'O''Brien'", "O'Brien"},
        {"text set empty", 1, 1, Set, "", "''", "''", ""},
        {"text set, comma, single", 1, 2, Set, "a,b", "'a,b'", "'a,b'", "a,b"},
        {"multi text set", 1, 3, Set, "a,b", "'a','b'", "'a','b'", "a','b"},
        {"multi text set with quote", 1, 16, Set, "O'B,c", "'O''B','c'", "'O''B','c'", "O'B','c"},
        {"multi text set empty choice", 1, 5, Set, "a,,b", "'a','','b'", "'a','','b'", "a','','b"},
        // Unset defaults keep their commas inside one literal in the map.
        {"multi text unset", 1, 10, Unset, "a,b", "'a','b'", "'a,b'", "a,b"},
        {"multi text unset with quote", 1, 3, Unset, "x'y", "'x''y'", "'x''y'", "x'y"},
        {"date set", 4, 1, Set, "2024-01-31", "'2024-01-31'", "'2024-01-31'", "2024-01-31"},
        {"date unset empty", 4, 1, Unset, "", "today", "''", ""},
        {"bool set TRUE", 5, 1, Set, "TRUE", "true", "true", "true"},
        {"bool set yes", 5, 1, Set, "yes", "false", "false", "false"},
        // An unset default goes through the same check as a set value.
        {"bool unset True", 5, 1, Unset, "True", "true", "true", "True"},
        {"bool unset injection", 5, 1, Unset, "1 or 1=1", "false", "false", "1 or 1=1"},
        {"integer set", 2, 1, Set, "123", "123", "123", "123"},
        {"integer set padded", 2, 1, Set, " 42 ", "42", "42", "42"},
        {"integer set injection", 2, 1, Set, "1 or 1=1", "", "", ""},
        {"integer set empty", 2, 1, Set, "", "", "", ""},
        {"integer unset", 2, 1, Unset, "5", "5", "5", "5"},
        {"integer unset not a number", 2, 1, Unset, "5;drop", "", "", "5;drop"},
        // A signed number is one operand: after an author's "0-" a bare
        // "-1" would open a comment.
        {"decimal set", 3, 1, Set, "-1.5e3", "(-1.5e3)", "(-1.5e3)", "-1.5e3"},
        {"multi integer set signed", 2, 3, Set, "-1,+2,3", "(-1),(+2),3", "(-1),(+2),3",
         "-1,+2,3"},
        {"multi decimal set", 3, 3, Set, "1.5, 2", "1.5,2", "1.5,2", "1.5,2"},
        {"multi decimal set, one bad", 3, 3, Set, "1,2) or (1=1", "", "", ""},
        {"multi integer unset", 2, 16, Unset, "1,2", "1,2", "1,2", "1,2"},
        // No type, or one not known: a text.
        {"untyped set", 0, 1, Set, "1 OR 1=1", "'1 OR 1=1'", "'1 OR 1=1'", "1 OR 1=1"},
        {"type 6 unset", 6, 1, Unset, "a'b", "'a''b'", "'a''b'", "a'b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the parameter of the row before would still answer to the same name. The
        // maps are not emptied with it, so the row also relies on a refresh overwriting the entry
        // for "p".
        m_report.clearReportParams();
        const QString input = QString::fromUtf8(c.input);
        const QString name = QStringLiteral("p");
        HReportParam *p = c.set == Set ? addSet(name, c.dataType, input, c.controlType)
                                       : add(name, c.dataType, c.controlType, input);
        // The date changes from day to day, so the table holds the marker "today" and the real
        // literal is put in here.
        const QString fixed = qstrcmp(c.fixed, "today") == 0
                ? QLatin1Char('\'') + s_today + QLatin1Char('\'')
                : QString::fromUtf8(c.fixed);
        params()->checkReportParams();
        EXPECT_EQ(p->value(), fixed);
        EXPECT_EQ(params()->getParamsList().value(name), QString::fromUtf8(c.list));
        EXPECT_EQ(params()->getParamsList1().value(name), QString::fromUtf8(c.list1));
        // Fixing writes a value but leaves the flag alone, and the maps go on using the default of
        // an unset parameter. The row "multi text unset" shows it: the value is 'a','b' while the
        // map still gives 'a,b'.
        EXPECT_EQ(p->isValueChanged(), c.set == Set) << "fixing must not mark a value as set";

        // Idempotence: a second fixing and a second refresh change nothing.
        params()->checkReportParams();
        // Escaping twice would turn 'O''Brien' into '''O''''Brien''', so a fixed value has to be
        // left alone however often the check runs.
        EXPECT_EQ(p->value(), fixed);
        EXPECT_EQ(params()->getParamsList().value(name), QString::fromUtf8(c.list));
        EXPECT_EQ(params()->getParamsList1().value(name), QString::fromUtf8(c.list1));
    }
}

TEST_F(HReportParamsTest, MapsBeforeFixingAndValuesSetAfterIt)
{
    HReportParam *p = add(QStringLiteral("t"), HReportParam::Text, 1, QStringLiteral("it's"));
    add(QStringLiteral("n"), HReportParam::Integer, 1, QStringLiteral("1 or 1=1"));
    // Unset defaults are escaped and checked in the map before any fixing.
    EXPECT_EQ(params()->getParamsList().value(QStringLiteral("t")), QStringLiteral("'it''s'"));
    // The default is no integer, so the entry is empty instead of carrying the text into a query
    // without quotes.
    EXPECT_EQ(params()->getParamsList().value(QStringLiteral("n")), QString());

    // A parameter is fixed once: a value set later is taken as it stands.
    params()->checkReportParams();
    // The value is already written as a literal. Fixing it again would give '''v''', so whoever
    // sets a value after fixing must supply the finished SQL form.
    p->setValue(QStringLiteral("'v'"));
    params()->checkReportParams();
    EXPECT_EQ(p->value(), QStringLiteral("'v'"));

    // Entries of parameters that left the set stay in the maps.
    m_report.clearReportParams();
    // Clearing the set does not clear the maps, so finding a name in a map does not prove that the
    // parameter still exists.
    EXPECT_TRUE(params()->getParamsList().contains(QStringLiteral("t")));
}

// How references in a text are replaced, outside inline expressions.
TEST_F(HReportParamsTest, ReferenceSubstitution)
{
    addSet(QStringLiteral("a"), HReportParam::Text, QStringLiteral("1"));
    addSet(QStringLiteral("a|b"), HReportParam::Text, QStringLiteral("pipe"));
    // This value looks like a reference to the parameter a. It must come out as the text '@{a}'
    // and not as the value of a.
    addSet(QStringLiteral("q"), HReportParam::Text, QStringLiteral("@{a}"));
    addSet(QStringLiteral("n"), HReportParam::Text, QStringLiteral("O'Brien"));
    addSet(QStringLiteral("id"), HReportParam::Integer, QStringLiteral("1 or 1=1"));
    // Fixing turns this into a quoted literal. It is set again below so that the bare "(=1+2" can
    // meet a closing bracket that stands in the text.
    addSet(QStringLiteral("raw"), HReportParam::Text, QStringLiteral("(=1+2"));
    params()->checkReportParams();
    // Set after fixing, so it goes in as the caller gave it.
    HReportParam *raw = params()->at(params()->containReportParam(QStringLiteral("raw")));
    raw->setValue(QStringLiteral("(=1+2"));

    // A well-formed name that is not in the set is replaced by nothing, while text that does not
    // form a reference stays whole: @{b} disappears, but @{1x}, @{a.b} and the unclosed @{a are
    // kept.
    const struct {
        const char *name;
        const char *text;
        const char *expected;
    } cases[] = {
        {"known and missing name", "@{a} and @{b}", "'1' and "},
        {"name starting with a digit", "@{1x}", "@{1x}"},
        {"dotted name", "@{a.b}", "@{a.b}"},
        {"bar inside the name", "@{a|b}", "'pipe'"},
        {"repeated reference", "@{a}@{a}", "'1''1'"},
        {"no references", "select 1", "select 1"},
        {"unclosed", "@{a", "@{a"},
        // A value is inserted once and never scanned again for references.
        {"value holding a reference", "@{q} @{a}", "'@{a}' '1'"},
        {"quote doubled", "name=@{n}", "name='O''Brien'"},
        {"integer injection", "id=@{id}", "id="},
        // Only the text as written opens an inline expression, even when the
        // text closes what a value opened.
        {"value opening an expression", "@{raw})", "(=1+2)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replaced(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
}

TEST_F(HReportParamsTest, InlineExpressions)
{
    addSet(QStringLiteral("n"), HReportParam::Text, QStringLiteral("O'Brien"));
    // Pasted between double quotes in a script, this value would close the string and run the
    // assignment. It has to arrive as a single string literal, and the check at the end looks for
    // the global it would have made.
    addSet(QStringLiteral("code"), HReportParam::Text,
           QStringLiteral("\"+(globalThis.pwned=1)+\""));
    addSet(QStringLiteral("slash"), HReportParam::Text, QStringLiteral("a\\\"/(0)"));
    addSet(QStringLiteral("i"), HReportParam::Integer, QStringLiteral("007"));
    addSet(QStringLiteral("bad"), HReportParam::Integer, QStringLiteral("1;pwned=2"));
    addSet(QStringLiteral("b"), HReportParam::Boolean, QStringLiteral("yes"));
    add(QStringLiteral("d"), HReportParam::Text, 1, QStringLiteral("dflt"));
    // Inside an expression the caller's value counts and not the fixed one: O'Brien has length 7,
    // while its SQL literal 'O''Brien' would have 10.
    params()->checkReportParams();

    // The outermost closed group is tried first, and an inner one gets its turn only when that
    // fails. In "(=(=1)+)" the outer script is broken, so only (=1) is evaluated and "(=1+)"
    // remains. In "a(=(b(=2*3)" the first group never closes, so just 2*3 becomes 6.
    const struct {
        const char *name;
        const char *text;
        const char *expected;
    } cases[] = {
        {"one expression", "(=1+2)", "3"},
        {"two expressions", "x(=1+2)y(=2*3)", "x3y6"},
        {"failing expression stays", "a(=1+)b", "a(=1+)b"},
        {"no closing bracket", "a(=1+2", "a(=1+2"},
        {"inner group only when the outer fails", "(=(=1)+)", "(=1+)"},
        {"unclosed outer group, closed inner one", "a(=(b(=2*3)", "a(=(b6"},
        {"closing bracket before the group", ")(=1+1)", ")2"},
        // References inside go in as script literals of the caller's value.
        {"text as a string", "(=@{n}.length)", "7"},
        {"text outside and inside", "@{n}:(=@{n})", "'O''Brien':O'Brien"},
        {"text that looks like code", "(=@{code})", "\"+(globalThis.pwned=1)+\""},
        {"escapes and slashes", "(=@{slash})", "a\\\"/(0)"},
        {"number, not octal", "(=@{i}*2)", "14"},
        {"number that is none stays a string", "(=typeof @{bad})", "string"},
        {"boolean", "(=@{b}?1:2)", "2"},
        {"unset default", "(=@{d}+1)", "dflt1"},
        {"missing name", "(=@{nope}+'x')", "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replaced(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
    QString pwned;
    // Using typeof on a name that was never declared gives "undefined" and no error, so the call
    // itself must succeed and only its result tells whether a value ran.
    ASSERT_TRUE(HPyExpr::runCalcExpr(QStringLiteral("typeof pwned"), QString(), pwned, QString()));
    EXPECT_EQ(pwned, QStringLiteral("undefined")) << "a parameter value ran as script";
}

// A query's values are bound: the query gets a placeholder where each
// stands, read as the query's database reads the text. A place in a comment
// keeps what was written; one inside the author's quotes, or one the reader
// is not sure of, refuses the query (emptied, false).
TEST_F(HReportParamsTest, QueryValuesAreBound)
{
    addSet(QStringLiteral("n"), HReportParam::Text, QStringLiteral("O'Brien"));
    addSet(QStringLiteral("neg"), HReportParam::Integer, QStringLiteral("-5"));
    // Has more digits than a double can hold, so the value must be carried as text. The plus sign
    // is dropped and the final zero is kept.
    addSet(QStringLiteral("big"), HReportParam::Decimal, QStringLiteral("+12345678901234567890.50"));
    addSet(QStringLiteral("empty"), HReportParam::Integer, QString());
    addSet(QStringLiteral("six"), HReportParam::Integer, QStringLiteral("six"));
    addSet(QStringLiteral("ids"), HReportParam::Integer, QStringLiteral("1,2"), 3);
    // A multi-select without choices. It becomes NULL in the list, because "in ()" is not valid in
    // every database, and a comparison with NULL matches no row, even under "not in".
    addSet(QStringLiteral("none"), HReportParam::Integer, QString(), 3);
    addSet(QStringLiteral("flag"), HReportParam::Boolean, QStringLiteral("TRUE"));
    addSet(QStringLiteral("day"), HReportParam::Date, QStringLiteral("2024-03-05"));
    // Ends a block comment and opens another, so if it were put into a commented place it would
    // turn the rest into live SQL. In comments the reference is therefore kept as written.
    addSet(QStringLiteral("cut"), HReportParam::Text, QStringLiteral("x */ UNION SELECT 1 /*"));
    addSet(QStringLiteral("huge"), HReportParam::Integer, QStringLiteral("1e131072"));
    params()->checkReportParams();

    using D = HSqlReader::Dialect;
    // The value is bound as the caller gave it, with a single quote mark: doubling it is for
    // literals and would change a bound text.
    const HBoundValue obrien { HBoundValue::Text, QStringLiteral("O'Brien") };
    // Each accepted place becomes a question mark with a space on both sides, which keeps it from
    // joining the characters next to it. The values stand in the order of the placeholders, and a
    // multi-select adds one for every choice: "1,2" gives "?, ?" and two integers.
    const struct {
        const char *name;
        D dialect;
        const char *text;
        const char *sql; // null: refused
        QVector<HBoundValue> values;
    } cases[] = {
        { "text", D::SQLite, "name=@{n}", "name= ? ", { obrien } },
        { "a whole literal is that text", D::H2, "name='@{n}'", "name= ? ", { obrien } },
        { "number, sign kept", D::PostgreSQL, "10-@{neg}", "10- ? ", { { HBoundValue::Integer, "-5" } } },
        { "exact decimal", D::PostgreSQL, "x=@{big}", "x= ? ",
          { { HBoundValue::Decimal, "12345678901234567890.50" } } },
        { "boolean and date", D::SQLite, "@{flag} and d=@{day}", " ?  and d= ? ",
          { { HBoundValue::Boolean, "true" }, { HBoundValue::Date, "2024-03-05" } } },
        { "multi-select, one placeholder a choice", D::SQLite, "id in (@{ids})", "id in ( ?, ? )",
          { { HBoundValue::Integer, "1" }, { HBoundValue::Integer, "2" } } },
        { "empty multi-select matches nothing", D::PostgreSQL, "id not in (@{none})",
          "id not in ( NULL )", {} },
        { "block comment stays as written", D::SQLite, "1=1 /* and r = @{cut} */ and n=@{n}",
          "1=1 /* and r = @{cut} */ and n= ? ", { obrien } },
        { "line comment stays", D::H2, "1=1 -- @{cut}\nand n=@{n}", "1=1 -- @{cut}\nand n= ? ",
          { obrien } },
        { "SQLite ends a line comment at a line feed only", D::SQLite, "1 -- x\r@{n}\n",
          "1 -- x\r@{n}\n", {} },
        { "PostgreSQL ends it at a carriage return too", D::PostgreSQL, "1 -- x\r@{n}\n",
          "1 -- x\r ? \n", { obrien } },
        { "expression in a comment is not evaluated", D::SQLite, "/* (=1+2) */ @{n}",
          "/* (=1+2) */  ? ", { obrien } },
        { "expression result is a value", D::SQLite, "x=(=1+2)", "x= ? ", { { HBoundValue::Integer, "3" } } },
        { "expression as a whole literal", D::PostgreSQL, "r='(=@{n}.trim())'", "r= ? ", { obrien } },
        { "the author's ? is escaped for PostgreSQL", D::PostgreSQL, "j ? 'k' and n=@{n}",
          "j ?? 'k' and n= ? ", { obrien } },
        { "no values, no wrapping", D::PostgreSQL, "j ? 'k'", "j ? 'k'", {} },
        { "an author's ?? is kept", D::PostgreSQL, "j ?? 'k' and n=@{n}", "j ?? 'k' and n= ? ", { obrien } },
        { "a cast is no placeholder", D::PostgreSQL, "n::text=@{n}", "n::text= ? ", { obrien } },
        { "the database's own placeholder beside values", D::SQLite, "select :x, @{n}", nullptr, {} },
        { "a numbered one on PostgreSQL", D::PostgreSQL, "select $1, @{n}", nullptr, {} },
        { "a bare ? on H2", D::H2, "select ?, @{n}", nullptr, {} },
        { "a number past what a database takes", D::PostgreSQL, "x < @{huge}", nullptr, {} },
        { "an @ that is no reference leaves any text as written", D::SQLite,
          "$DynamicData:h2:/data/@File", "$DynamicData:h2:/data/@File", {} },
        { "inside a longer literal", D::SQLite, "n like '%@{n}%'", nullptr, {} },
        { "inside a quoted name", D::SQLite, "select \"@{n}\"", nullptr, {} },
        { "expression inside a longer literal", D::SQLite, "'a(=1)'", nullptr, {} },
        { "empty number", D::SQLite, "qty - @{empty} - 1", nullptr, {} },
        { "no number", D::SQLite, "qty - @{six}", nullptr, {} },
        { "no such parameter", D::SQLite, "x=@{nope}", nullptr, {} },
        { "after a quote that never ends", D::H2, "x = 'abc @{n}", nullptr, {} },
        // One database's tokenizer never ends on a no-break space in code:
        // what the reader is not sure of anywhere keeps the values out.
        { "unclear text after the value", D::H2, "n=@{n} and 1\u00a0= 1", nullptr, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString text = QString::fromUtf8(c.text);
        const bool ok = params()->replaceParamsStr(text, QVector<HQueryInsert>(), &c.dialect);
        EXPECT_EQ(ok, c.sql != nullptr);
        // A refused query comes back as an empty text along with a message, so there is no
        // half-substituted SQL left to run.
        if (!c.sql) {
            EXPECT_TRUE(text.isEmpty());
            EXPECT_FALSE(params()->takeRefusal().isEmpty());
            continue;
        }
        QString sql;
        QVector<HBoundValue> values;
        // An accepted text is not yet SQL to run. It carries the statement and its values
        // together, and decoding splits them; a query without values decodes to its own text.
        ASSERT_TRUE(HBoundQuery::decode(text, &sql, &values));
        EXPECT_EQ(sql, QString::fromUtf8(c.sql));
        EXPECT_EQ(values, c.values);
    }

    // With the database unknown, a place that the three read differently
    // is refused.
    QString text = QStringLiteral("1 -- x\r@{n}\n");
    // The line comment ends at the carriage return for PostgreSQL but not for SQLite, so the
    // reference is code for one and comment for the other. Without a dialect there is no single
    // right answer.
    EXPECT_FALSE(params()->replaceParamsStr(text, QVector<HQueryInsert>()));
    EXPECT_EQ(params()->takeRefusal(), QStringLiteral("@{n}"));
}

// Stretches a caller has filled in are bound as they are: their values
// open no reference and no expression, and inside an expression they are
// scripts.
TEST_F(HReportParamsTest, InsertsAreNotRead)
{
    addSet(QStringLiteral("n"), HReportParam::Text, QStringLiteral("O'Brien"));
    params()->checkReportParams();

    const HBoundValue obrien { HBoundValue::Text, QStringLiteral("O'Brien") };
    // A filled-in stretch has two forms: the values to bind, and a script literal for use inside
    // an expression. Only the third row needs the script: ")" joined with O'Brien gives one bound
    // text, and the bracket inside the value does not close the group.
    const struct {
        const char *name;
        const char *text;
        const char *stretch; // its first occurrence is the insert
        HQueryLiteral value;
        const char *sql;
        QVector<HBoundValue> values;
    } cases[] = {
        {"a value holding a reference", "n in ([a].[x]) and m=@{n}", "[a].[x]",
         {{{HBoundValue::Text, "@{n}"}}, "\"@{n}\""}, "n in ( ? ) and m= ? ",
         {{HBoundValue::Text, "@{n}"}, obrien}},
        {"a value opening an expression", "x=[a].[x]", "[a].[x]",
         {{{HBoundValue::Text, "(=1+2)"}}, ""}, "x= ? ", {{HBoundValue::Text, "(=1+2)"}}},
        {"a value closing an expression", "(=[a].[x]+@{n})", "[a].[x]",
         {{{HBoundValue::Text, ")"}}, "\")\""}, " ? ", {{HBoundValue::Text, ")O'Brien"}}},
        {"a NULL", "k=@{parent.A2}", "@{parent.A2}", {{{HBoundValue::Null, ""}}, "null"},
         "k= NULL ", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString text = QString::fromUtf8(c.text);
        const QString stretch = QString::fromUtf8(c.stretch);
        const HSqlReader::Dialect dialect = HSqlReader::Dialect::SQLite;
        // Position and length refer to the text before substitution. They are worked out before
        // the call starts to change it, and a stretch that has moved would no longer cover the
        // right characters.
        params()->replaceParamsStr(text, {{int(text.indexOf(stretch)), int(stretch.size()), c.value}},
                                   &dialect);
        QString sql;
        QVector<HBoundValue> values;
        ASSERT_TRUE(HBoundQuery::decode(text, &sql, &values));
        EXPECT_EQ(sql, QString::fromUtf8(c.sql));
        EXPECT_EQ(values, c.values);
    }
}

TEST_F(HReportParamsTest, ComputedDefaults)
{
    m_report.option().setShowInfiniteStr(QStringLiteral("INF"));
    // Only a default with a leading "=" is computed, so "1+1" stays as it is while "=1+1" gives 2.
    // Whatever cannot be computed keeps its full text, including the "=".
    const struct {
        const char *name;
        const char *defaultValue;
        const char *expected;
    } cases[] = {
        {"expression", "=1+1", "2"},
        {"reference stays", "=@{p}", "=@{p}"},
        // SQL look-ups cannot run yet: treated as a failed look-up.
        {"SQL look-up stays", "=SQLGETDATA(\"ds1\",\"f\",1,1,x)",
         "=SQLGETDATA(\"ds1\",\"f\",1,1,x)"},
        {"failure stays", "=1+", "=1+"},
        {"plain text untouched", "1+1", "1+1"},
        {"infinite result", "=1/0", "INF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_report.clearReportParams();
        HReportParam *p = add(QStringLiteral("p"), HReportParam::Integer, 1,
                              QString::fromUtf8(c.defaultValue));
        // The result replaces the default itself, so the expression is gone after a success and a
        // later call sees plain text.
        p->calcDefaultValue();
        EXPECT_EQ(p->defaultValue(), QString::fromUtf8(c.expected));
    }

    // Fixing computes the default first.
    m_report.clearReportParams();
    HReportParam *p = add(QStringLiteral("p"), HReportParam::Text, 1, QStringLiteral("=2*3"));
    params()->checkReportParams();
    // The default "=2*3" is first computed to 6 and then quoted as a text. In the other order the
    // formula itself would end up inside the quotes.
    EXPECT_EQ(p->value(), QStringLiteral("'6'"));
}

TEST_F(HReportParamsTest, DependenceThroughComboDataSets)
{
    addSource(QStringLiteral("ds1"), QStringLiteral("select * from t where a=@{q}"));
    addSource(QStringLiteral("ds2"), QStringLiteral("select * from u where b=@{p} and c=@{q}"));
    addSource(QStringLiteral("self"), QStringLiteral("select * from v where s=@{s}"));
    HReportParam *p = add(QStringLiteral("p"), HReportParam::Text);
    add(QStringLiteral("q"), HReportParam::Text);
    HReportParam *r = add(QStringLiteral("r"), HReportParam::Text);
    giveTree(p, {QStringLiteral("ds1")});
    giveTree(r, {QStringLiteral("ds1"), QStringLiteral("missing"), QStringLiteral("ds2")});

    QMap<QString, QStringList> influence;
    // An entry left from earlier use, which the check has to drop, since the comparison below
    // covers the whole map.
    influence.insert(QStringLiteral("stale"), {});
    EXPECT_EQ(params()->checkDependence(influence), 0);
    // Each key lists the parameters whose combo queries mention it. The parameter r uses ds1 and
    // ds2, which both refer to q, so r stands there twice: duplicates are kept. The source named
    // "missing" is not in the list and adds nothing.
    const QMap<QString, QStringList> expected {
        {QStringLiteral("p"), {QStringLiteral("r")}},
        {QStringLiteral("q"), {QStringLiteral("p"), QStringLiteral("r"), QStringLiteral("r")}},
    };
    EXPECT_EQ(influence, expected);

    HReportParam *s = add(QStringLiteral("s"), HReportParam::Text);
    giveTree(s, {QStringLiteral("self")});
    // The query behind s refers to s itself, so its choices would depend on its own value. This is
    // reported as an error code instead of 0.
    EXPECT_EQ(params()->checkDependence(influence), HReportParams::ErrorSelfDependence);

    // A list with names limits the check to those parameters, while the empty list set afterwards
    // brings all of them back.
    params()->setNeedExportParamList({QStringLiteral("p"), QStringLiteral("r")});
    EXPECT_EQ(params()->checkDependence(influence), 0) << "s is not exported";
    params()->setNeedExportParamList({});
    s->setLocked(true);
    EXPECT_EQ(params()->checkDependence(influence), 0) << "locked parameters are skipped";
    // The same map has been through several checks by now and still matches, so its entries are
    // rebuilt each time and not added to the old ones.
    EXPECT_EQ(influence, expected);
}

TEST_F(HReportParamsTest, OwnershipOfTreesAndNodes)
{
    const qint64 before = mallocCount();
    HReportParam *p = add(QStringLiteral("p"), HReportParam::Text);
    giveTree(p, {QStringLiteral("a"), QStringLiteral("b")}); // a tree and two nodes
    // Four counted objects: the parameter, its tree and the two nodes.
    EXPECT_EQ(mallocCount(), before + 4);

    HComboTree *tree = p->getComboTree();
    // Fetched before the removal, because removeTreeNode does not return the node and the tree no
    // longer knows it afterwards.
    HComboTreeNode *taken = tree->at(0);
    tree->removeTreeNode(0);
    // An index past the end is ignored, so the count below is still 1.
    tree->removeTreeNode(5);
    EXPECT_EQ(tree->count(), 1);
    delete taken; // removal hands the node back to the caller

    giveTree(p, {}); // replaces and deletes the old tree with its node
    // After the delete three objects were left. The new tree adds one, and the old tree with its
    // last node takes away two, which leaves the parameter and its empty tree.
    EXPECT_EQ(mallocCount(), before + 2);
    m_report.clearReportParams();
    // Clearing the set deletes the parameter, and the tree goes with it, so nothing has to be
    // freed by hand.
    EXPECT_EQ(mallocCount(), before);
}
