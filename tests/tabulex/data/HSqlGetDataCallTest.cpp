// SQLGETDATA call texts read apart, and the expression text a fetched column
// becomes; no database involved.
#include "tabulex/data/HSqlGetDataCall.h"

#include <QDate>
#include <QDateTime>
#include <QJSEngine>
#include <QStringList>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCommon.h"
#include "tests/support/TestSupport.h"

TEST(HSqlGetDataCallTest, Parse)
{
    const struct {
        const char *name;
        const char *call;
        bool ok;
        const char *conn, *sql;
        int column, row;
        const char *defaultText;
    } cases[] = {
        { "plain", R"(SQLGETDATA("h2","select name from t",1,2,'none'))", true, "h2",
            "select name from t", 1, 2, "'none'" },
        { "blanks everywhere", R"(SQLGETDATA( "my  h2" , "select 1" , 3 , -2 , 'a  b' ))", true,
            "my h2", "select 1", 3, -2, "'a b'" },
        { "no default", R"(SQLGETDATA("h2","q",1,5,))", true, "h2", "q", 1, 5, "''" },
        { "row -1", R"(SQLGETDATA("h2","q",1,-1,0))", true, "h2", "q", 1, -1, "0" },
        { "several minus signs", R"(SQLGETDATA("h2","q",2,--3,0))", true, "h2", "q", 2, -3, "0" },
        // The longest quoted text is the SQL: quoted names stay in it.
        { "quoted names in the SQL", R"(SQLGETDATA("h2","select "A", "B" from t",2,1,0))", true,
            "h2", R"(select "A", "B" from t)", 2, 1, "0" },
        // Only the connection's own text is taken out, not its repeats.
        { "connection text again in the SQL", R"(SQLGETDATA("c","select "c", 1 from t",1,1,))",
            true, "c", R"(select "c", 1 from t)", 1, 1, "''" },
        // A literal's blanks and a line comment's end must survive.
        { "white space inside the SQL kept",
            "SQLGETDATA(\"h2\",\" select 'a  b' -- x\nfrom t \",1,0,)", true, "h2",
            " select 'a  b' -- x\nfrom t ", 1, 0, "''" },
        { "default with commas", R"(SQLGETDATA("h2","q",1,1,'a,b'))", true, "h2", "q", 1, 1,
            "'a,b'" },
        { "row without comma", R"(SQLGETDATA("h2","q",1,2))", false, "", "", 0, 0, "" },
        { "no column", R"(SQLGETDATA("h2","q",))", false, "", "", 0, 0, "" },
        { "no SQL", R"(SQLGETDATA("h2",1,1,))", false, "", "", 0, 0, "" },
        { "unquoted", R"(SQLGETDATA(h2,q,1,1,))", false, "", "", 0, 0, "" },
        { "column beyond int", R"(SQLGETDATA("h2","q",99999999999,1,))", false, "", "", 0, 0, "" },
        { "empty text", "", false, "", "", 0, 0, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSqlGetDataCall call;
        ASSERT_EQ(call.parse(QString::fromUtf8(c.call)), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(call.connName(), QString::fromUtf8(c.conn));
        EXPECT_EQ(call.sql(), QString::fromUtf8(c.sql));
        EXPECT_EQ(call.column(), c.column);
        EXPECT_EQ(call.row(), c.row);
        EXPECT_EQ(call.defaultText(), QString::fromUtf8(c.defaultText));
        EXPECT_EQ(call.rowLimit(), c.row > 0 ? c.row : 0);
    }
}

namespace {

// A fetched table in getTableData's layout, values converted from the texts
// Java gives (epoch milliseconds for dates, "1"/"0" for booleans).
struct Table {
    QList<int> types;
    QList<QList<QVariant>> data { QList<QVariant>() };

    void add(const char *name, int code, const QStringList &texts)
    {
        types.append(code);
        data[0].append(QString::fromUtf8(name));
        QList<QVariant> values;
        for (const QString &t : texts)
            values.append(convertStrToVar(t, code));
        data.append(values);
    }
};

QString resultOf(const Table &t, int column, int row, const char *defaultText = "'none'")
{
    HSqlGetDataCall call;
    const QString text = QStringLiteral("SQLGETDATA(\"c\",\"q\",%1,%2,%3)")
                             .arg(column)
                             .arg(row)
                             .arg(QString::fromUtf8(defaultText));
    EXPECT_TRUE(call.parse(text)) << text.toStdString();
    return call.result(t.types, t.data);
}

} // namespace

TEST(HSqlGetDataCallTest, ResultByTypeCode)
{
    Table t;
    t.add("NAME", 9, { "a", "O'Brien" });
    t.add("ID", 2, { "1", "2" });
    t.add("X", 3, { "1.5", "" });
    t.add("BIG", 8, { "7", "8" });
    t.add("D", 4, { "2024-01-02", "" });
    t.add("TS", 5, { "2024-01-02 03:04:05.000", "" });
    t.add("B", 6, { "1", "0" });
    t.add("ANY", 1, { "x", "y" });
    t.add("LONG", 10, { "l", "m" });
    t.add("MEMO", 11, { "长文本", "" });
    t.add("BIN", 7, { "\\x616263", "" });
    t.add("F", 12, { "1.1", "" });

    const struct {
        const char *name;
        int column, row;
        const char *result;
    } cases[] = {
        { "text of row 2", 1, 2, R"("O'Brien")" },
        { "integer bare", 2, 1, "1" },
        { "decimal bare", 3, 1, "1.5" },
        { "long integer bare", 4, 2, "8" },
        { "4-byte float bare", 12, 1, "1.1" },
        // Texts, dates and every other kind reach the script as strings.
        { "date quoted", 5, 1, R"("2024-01-02")" },
        { "date-time quoted", 6, 1, R"("2024-01-02T03:04:05.000")" },
        { "boolean quoted", 7, 1, R"("true")" },
        { "bytes as text quoted", 8, 2, R"("y")" },
        { "long text quoted", 9, 1, R"("l")" },
        { "character large object quoted", 10, 1, R"("长文本")" },
        { "binary in hex quoted", 11, 1, R"("\\x616263")" },
        { "whole column by row 0", 1, 0, R"(["a","O'Brien"])" },
        { "whole column by row -2", 2, -2, "[1,2]" },
        { "null date quoted empty", 5, -3, R"(["2024-01-02",""])" },
        { "row beyond the result", 1, 3, "'none'" },
        { "column 0", 0, 1, "'none'" },
        { "column beyond the fields", 13, 1, "'none'" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resultOf(t, c.column, c.row), QString::fromUtf8(c.result));
    }

    Table two;
    two.add("NAME", 9, { "a", "b" });
    two.add("ID", 2, { "1", "2" });
    EXPECT_EQ(resultOf(two, 3, 1), QStringLiteral("'none'")) << "column 3 of two fields";
    EXPECT_EQ(resultOf(two, 3, 1, ""), QStringLiteral("''")) << "no default";

    Table empty;
    empty.add("NAME", 9, {});
    EXPECT_EQ(resultOf(empty, 1, 0), QStringLiteral("'none'"));
    EXPECT_EQ(resultOf(empty, 1, 1), QStringLiteral("'none'"));
    EXPECT_EQ(resultOf(Table(), 1, 1), QStringLiteral("'none'")) << "no fields at all";
}

// A fetched text must come back from the script engine as it was: a quote or
// backslash that ended the literal early would break the expression or run
// the rest as script.
TEST(HSqlGetDataCallTest, TextsSurviveTheScriptEngine)
{
    const QStringList texts = {
        QStringLiteral("O'Brien"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("back\\slash\\"),
        QStringLiteral("line\nbreak\u2028sep"),
        QStringLiteral("\"); throw 1; (\""),
        QStringLiteral("'); throw 1; ('"),
        QString(),
    };
    Table t;
    t.add("T", 9, texts);
    t.add("D", 4, { "2024-01-02" });
    QJSEngine engine;
    for (int row = 1; row <= texts.size(); ++row) {
        SCOPED_TRACE(row);
        const QJSValue v = engine.evaluate(resultOf(t, 1, row));
        ASSERT_FALSE(v.isError()) << v.toString().toStdString();
        EXPECT_EQ(v.toString(), texts.at(row - 1));
    }
    const QJSValue all = engine.evaluate(resultOf(t, 1, 0));
    ASSERT_TRUE(all.isArray());
    EXPECT_EQ(all.property(QStringLiteral("length")).toInt(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(all.property(quint32(i)).toString(), texts.at(i)) << i;

    // A date reads as a text, not as the subtraction 2024 - 1 - 2.
    EXPECT_EQ(engine.evaluate(resultOf(t, 2, 1)).toString(), QStringLiteral("2024-01-02"));
}

// The query of a call runs to the last quote that a comma follows, as parse
// reads it: what lies behind is column, row and default.
TEST(HSqlGetDataCallTest, QueryEnd)
{
    const struct {
        const char *call;
        const char *query; // the call up to queryEnd
    } cases[] = {
        { "SQLGETDATA(\"c\",\"select 1\",1,1,0)", "SQLGETDATA(\"c\",\"select 1\"" },
        { "SQLGETDATA(\"c\",\"a = '\" + x + \"'\" ,1,1,'d')", "SQLGETDATA(\"c\",\"a = '\" + x + \"'\"" },
        { "SQLGETDATA(\"c\",\"q\",1,1,\"d\")", "SQLGETDATA(\"c\",\"q\"" },
        { "no quote", "no quote" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        const QString call = QString::fromUtf8(c.call);
        EXPECT_EQ(call.left(HSqlGetDataCall::queryEnd(call)), QString::fromUtf8(c.query));
    }
}
