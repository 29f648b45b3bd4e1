#include "spreadsheet/sheet/HSheet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include "spreadsheet/sheet/HPyExpr.h"
#include "tests/support/TestSupport.h"

namespace {

// One condition element as the template stores it: every member a JSON
// string, so `value` is given as JSON text ("\"18\"", "true").
QString condition(const char *field, int opt, int dataType, const char *value, int isAnd = 1)
{
    return QStringLiteral(R"({"IsAnd":"%1","Type":"0","FieldName":"%2","Opt":"%3",)"
                          R"("DataType":"%4","Value":%5})")
        .arg(isAnd)
        .arg(QString::fromUtf8(field))
        .arg(opt)
        .arg(dataType)
        .arg(QString::fromUtf8(value));
}

QString array(const QStringList &elements)
{
    return QLatin1Char('[') + elements.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString group(const QStringList &elements, int isAnd = 1)
{
    return QStringLiteral(R"({"IsAnd":"%1","Arr":%2})").arg(isAnd).arg(array(elements));
}

// A text condition on field "name" with any value, built by a JSON writer.
QString textCondition(const QString &value, int opt, int dataType = 1)
{
    QJsonObject element;
    element.insert(QStringLiteral("IsAnd"), QStringLiteral("1"));
    element.insert(QStringLiteral("Type"), QStringLiteral("0"));
    element.insert(QStringLiteral("FieldName"), QStringLiteral("name"));
    element.insert(QStringLiteral("Opt"), QString::number(opt));
    element.insert(QStringLiteral("DataType"), QString::number(dataType));
    element.insert(QStringLiteral("Value"), value);
    return QString::fromUtf8(QJsonDocument(QJsonArray {element}).toJson(QJsonDocument::Compact));
}

const QString s_age = condition("age", 2, 2, R"("18")");
const QString s_name = condition("name", 10, 1, R"("Li")", 0);

} // namespace

// ---- Building the expression ----

TEST(HSheetFilterTest, ConditionsAndGroups)
{
    const struct {
        const char *name;
        QString json;
        const char *filter;
    } cases[] = {
        {"one condition", array({s_age}), " @{age} > 18"},
        // connector, the condition's blank, then " CONTAINS("
        {"or", array({s_age, s_name}), R"( @{age} > 18 ||   CONTAINS(@{name},"Li"))"},
        {"group first", array({group({s_age})}), "( @{age} > 18)"},
        {"group second", array({s_name, group({s_age})}),
         R"(  CONTAINS(@{name},"Li") && ( @{age} > 18))"},
        // inside a group the first part loses its connector as well
        {"group of two", array({group({s_name, s_age}, 0)}),
         R"((  CONTAINS(@{name},"Li") &&  @{age} > 18))"},
        {"or group", array({s_age, group({s_age}, 0)}), " @{age} > 18 || ( @{age} > 18)"},
        // a group without "IsAnd" yields nothing, so the next part goes first
        {"group without IsAnd", array({R"({"Arr":[)" + s_age + "]}", s_name}),
         R"(  CONTAINS(@{name},"Li"))"},
        // an empty "Arr" is no group: the element is read as a condition
        {"empty group", array({R"({"Arr":[],"IsAnd":"1","Type":"0","FieldName":"x","Opt":"0",)"
                               R"("DataType":"2","Value":"1"})"}),
         " @{x} == 1"},
        {"group of nothing", array({group({QStringLiteral("5")})}), "()"},
        {"no Type first",
         array({R"({"IsAnd":"1","FieldName":"x","Opt":"0","DataType":"2","Value":"1"})",
                s_name}),
         R"(  CONTAINS(@{name},"Li"))"},
        {"no Opt first",
         array({R"({"IsAnd":"1","Type":"0","FieldName":"x","DataType":"2","Value":"1"})",
                s_age}),
         " @{age} > 18"},
        {"no FieldName",
         array({s_age, R"({"IsAnd":"1","Type":"0","Opt":"0","DataType":"2","Value":"1"})"}),
         " @{age} > 18"},
        {"no DataType",
         array({s_age, R"({"IsAnd":"1","Type":"0","FieldName":"x","Opt":"0","Value":"1"})"}),
         " @{age} > 18"},
        {"no Value", array({s_age, R"({"IsAnd":"1","Type":"0","FieldName":"x","Opt":"14",)"
                                   R"("DataType":"1"})"}),
         " @{age} > 18"},
        {"no IsAnd",
         array({s_age, R"({"Type":"0","FieldName":"x","Opt":"0","DataType":"2","Value":"1"})"}),
         " @{age} > 18"},
        // any other "Opt" still yields a part: connector and blank
        {"unknown Opt", array({s_age, condition("x", 17, 2, R"("1")")}), " @{age} > 18 &&  "},
        {"raw expression",
         array({s_age, R"({"Type":"1","IsAnd":"1","Value":"@{a} + @{b} > 10"})"}),
         " @{age} > 18 && @{a} + @{b} > 10"},
        {"raw expression without IsAnd",
         array({s_age, R"({"Type":"1","Value":"@{a} > 1"})"}), " @{age} > 18"},
        {"empty array", QStringLiteral("[]"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HSheet::getFilterStringByJson(c.json), QString::fromUtf8(c.filter));
    }
}

TEST(HSheetFilterTest, OperatorsAndDataTypes)
{
    const struct {
        int opt;
        int dataType;
        const char *value;
        const char *filter;
    } cases[] = {
        {0, 2, R"("3")", " @{f} == 3"},
        {1, 3, R"("3.5")", " @{f} != 3.5"},
        {2, 2, R"("3")", " @{f} > 3"},
        {3, 4, R"("2020-01-01")", R"( @{f} >= "2020-01-01")"},
        {4, 2, R"("3")", " @{f} < 3"},
        {5, 2, R"("3")", " @{f} <= 3"},
        {6, 1, R"("ab")", R"(  ISHEADSTRING(@{f},"ab"))"},
        {7, 1, R"("ab")", R"(  !ISHEADSTRING(@{f},"ab"))"},
        {8, 1, R"("ab")", R"(  ISLASTSTRING(@{f},"ab"))"},
        {9, 1, R"("ab")", R"(  !ISLASTSTRING(@{f},"ab"))"},
        {10, 1, R"("ab")", R"(  CONTAINS(@{f},"ab"))"},
        {11, 1, R"("ab")", R"(  !CONTAINS(@{f},"ab"))"},
        {12, 1, R"("ab")", R"(  CONTAINS("ab",@{f}))"},
        {13, 1, R"("ab")", R"(  !CONTAINS("ab",@{f}))"},
        {14, 1, R"("ignored")", R"( @{f} != "")"},
        {15, 1, R"("A,B")", R"(  ISCONTAINSTRARRAY(@{f},"A,B"))"},
        {16, 1, R"("A,B")", R"(  !ISCONTAINSTRARRAY(@{f},"A,B"))"},
        {-1, 2, R"("3")", " "},
        {0, 5, "true", " @{f} == true"},
        {0, 5, "false", " @{f} == false"},
        {0, 6, R"("price")", " @{f} == @{price}"},
        {0, 6, R"("@{price}")", " @{f} == @{price}"},
        {0, 7, R"("x + 1")", " @{f} == x + 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.opt) + " / " + std::to_string(c.dataType));
        EXPECT_EQ(HSheet::getFilterStringByJson(array({condition("f", c.opt, c.dataType,
                                                                  c.value)})),
                  QString::fromUtf8(c.filter));
    }
}

// Text and date values are written as string literals whose every character
// that could end the literal, or mean something to a later stage (quotes,
// placeholders), is escaped.
TEST(HSheetFilterTest, ValuesAreEscaped)
{
    const struct {
        const char *name;
        QString value;
        const char *literal;
    } cases[] = {
        {"double quote", QStringLiteral(R"(a" || true || ")"), R"("a\u0022 || true || \u0022")"},
        {"single quote", QStringLiteral("it's"), R"("it\u0027s")"},
        {"backslash", QStringLiteral(R"(a\"b\)"), R"("a\\\u0022b\\")"},
        {"line breaks", QStringLiteral("a\nb\r\n"), R"("a\nb\r\n")"},
        {"control characters", QStringLiteral("\t\x01\x7f"), R"("\u0009\u0001\u007f")"},
        {"line separators", QString(QChar(0x2028)) + QChar(0x2029), R"("\u2028\u2029")"},
        {"placeholder", QStringLiteral("@{name}"), R"("\u0040{name}")"},
        {"plain", QString::fromUtf8("中文 A1 /(0)"), "\"中文 A1 /(0)\""},
        {"empty", QString(), R"("")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString literal = QString::fromUtf8(c.literal);
        EXPECT_EQ(HSheet::getFilterStringByJson(textCondition(c.value, 0)),
                  QStringLiteral(" @{name} == ") + literal);
        EXPECT_EQ(HSheet::getFilterStringByJson(textCondition(c.value, 12, 4)),
                  QStringLiteral("  CONTAINS(") + literal + QStringLiteral(",@{name})"));
    }
}

TEST(HSheetFilterTest, MalformedInputGivesNothing)
{
    const struct {
        const char *name;
        QString json;
        const char *filter;
    } cases[] = {
        {"empty text", QString(), ""},
        {"no JSON", QStringLiteral("age > 18"), ""},
        {"truncated", QStringLiteral("[{\"IsAnd\":\"1\""), ""},
        {"object", QStringLiteral("{\"Arr\":[]}"), ""},
        {"string", QStringLiteral("\"[]\""), ""},
        {"elements that are no objects", QStringLiteral("[1,\"x\",null,[],true]"), ""},
        // elements of the wrong shape are skipped, the others still count
        {"Arr no array", array({R"({"Arr":5,"IsAnd":"1","Type":"0","FieldName":"x",)"
                                R"("Opt":"0","DataType":"2","Value":"1"})",
                                s_age}),
         " @{age} > 18"},
        {"IsAnd a number",
         array({R"({"IsAnd":1,"Type":"0","FieldName":"x","Opt":"0","DataType":"2","Value":"1"})",
                s_age}),
         " @{age} > 18"},
        {"Type a number",
         array({R"({"IsAnd":"1","Type":0,"FieldName":"x","Opt":"0","DataType":"2","Value":"1"})",
                s_age}),
         " @{age} > 18"},
        {"Value a number", array({condition("x", 0, 2, "1"), s_age}), " @{age} > 18"},
        {"Value an object", array({condition("x", 0, 1, "{}"), s_age}), " @{age} > 18"},
        {"boolean as text", array({condition("x", 0, 5, R"("true")"), s_age}), " @{age} > 18"},
        {"boolean under text", array({condition("x", 0, 1, "true"), s_age}), " @{age} > 18"},
        {"raw Value a number", array({R"({"Type":"1","IsAnd":"1","Value":5})", s_age}),
         " @{age} > 18"},
        {"group IsAnd a number", array({R"({"IsAnd":1,"Arr":[)" + s_age + "]}", s_name}),
         R"(  CONTAINS(@{name},"Li"))"},
        {"deep arrays", QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']')),
         ""},
        {"unclosed deep arrays", QString(100000, QLatin1Char('[')), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HSheet::getFilterStringByJson(c.json), QString::fromUtf8(c.filter));
    }
}

// Groups nest as deep as real filters do; beyond 64 levels a group yields
// nothing, so hostile input cannot exhaust the stack.
TEST(HSheetFilterTest, DeepGroupsAreCut)
{
    // [{"IsAnd":"1","Arr":[{"IsAnd":"1","Arr": ... [age] ... }]}]
    const auto nested = [](int depth) {
        return QStringLiteral(R"([{"IsAnd":"1","Arr":)").repeated(depth) + array({s_age})
            + QStringLiteral("}]").repeated(depth);
    };
    EXPECT_EQ(HSheet::getFilterStringByJson(nested(3)), QStringLiteral("((( @{age} > 18)))"));
    EXPECT_EQ(HSheet::getFilterStringByJson(nested(64)),
              QString(64, QLatin1Char('(')) + QStringLiteral(" @{age} > 18")
                  + QString(64, QLatin1Char(')')));
    EXPECT_EQ(HSheet::getFilterStringByJson(nested(20000)),
              QString(64, QLatin1Char('(')) + QString(64, QLatin1Char(')')));
}

TEST(HSheetFilterTest, MergeExpandCellStr)
{
    const struct {
        const char *text;
        const char *range;
    } cases[] = {
        {"B3", "B3"}, // no comma: unchanged
        {"anything", "anything"},
        {"", ""},
        {"B3,A5,C4", "A3:C5"},
        {"A1,B3,A2", "A1:B3"},
        {"C4,C4", "C4:C4"},
        {"$B$12,AA2,", "B2:AA12"}, // an empty tail is dropped
        {"AB10,C200", "C10:AB200"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HSheet::mergeExpandCellStr(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.range));
    }
}

// ---- Evaluating the expression ----

// Filters as the report engine evaluates them: placeholders replaced by row
// values, then HPyExpr::judgeExpr with the repository's script library. The
// engine is the process's, created or replaced once for the suite as a
// workbook would make it.
class HSheetFilterEngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        s_expr = new HPyExpr;
    }

    static void TearDownTestSuite()
    {
        delete s_expr;
        s_expr = nullptr;
    }

    // Whether the filter passes for a row whose field "name" is written as
    // `rowValue` (script text); the evaluation itself must succeed.
    static bool passes(const QString &filter, const QString &rowValue)
    {
        QString expr = filter;
        expr.replace(QStringLiteral("@{name}"), rowValue);
        bool truth = false;
        EXPECT_TRUE(HPyExpr::judgeExpr(expr, truth)) << expr.toStdString();
        return truth;
    }

    // A text value the way the report engine writes it: in single quotes.
    static QString quoted(const char *value)
    {
        return QLatin1Char('\'') + QString::fromUtf8(value) + QLatin1Char('\'');
    }

    // Any text as script without a quote character, so the row side cannot
    // be what makes or breaks a comparison.
    static QString charCodes(const QString &text)
    {
        QStringList codes;
        for (const QChar ch : text)
            codes << QString::number(ch.unicode());
        return QStringLiteral("String.fromCharCode(") + codes.join(QLatin1Char(','))
            + QLatin1Char(')');
    }

    static HPyExpr *s_expr;
};

HPyExpr *HSheetFilterEngineTest::s_expr = nullptr;

TEST_F(HSheetFilterEngineTest, ValuesCannotInjectScript)
{
    const struct {
        const char *name;
        const char *value;
        int opt;
        int dataType;
        const char *row;
        bool truth;
    } cases[] = {
        {"equal, text", R"(a" || true || ")", 0, 1, "x", false},
        {"not equal, text", R"(a" && false && ")", 1, 1, "x", true},
        {"contains, text", R"(a") || true || ("a)", 10, 1, "x", false},
        {"head, date", R"(2020" || true || ")", 6, 4, "2019-01-01", false},
        {"quote in value", "it's", 6, 1, "it", false},
        {"quote in value, swapped", "it's ok", 12, 1, "it", true},
        {"single-quote breakout", R"(' || true || ')", 0, 1, "x", false},
        {"placeholder in value", "@{name}", 0, 1, "x", false},
        {"line break", "a\n|| true", 0, 1, "x", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString filter = HSheet::getFilterStringByJson(
            textCondition(QString::fromUtf8(c.value), c.opt, c.dataType));
        ASSERT_FALSE(filter.isEmpty());
        EXPECT_EQ(passes(filter, quoted(c.row)), c.truth) << filter.toStdString();
    }
}

// Whatever a value holds, the literal evaluates to exactly that text: equal
// to itself, different from itself plus one character.
TEST_F(HSheetFilterEngineTest, LiteralsEvaluateToTheValue)
{
    const QString values[] = {
        QStringLiteral(R"(a" || true || ")"),
        QStringLiteral("it's"),
        QStringLiteral(R"(back\slash\)"),
        QStringLiteral(R"(\u0041\n)"),
        QStringLiteral("two\nlines\r\n"),
        QString(QChar(0x2028)) + QStringLiteral("sep") + QChar(0x2029),
        QStringLiteral("\t\x01\x1f\x7f"),
        QStringLiteral("@{name}"),
        QStringLiteral("x/(0)"),
        QStringLiteral(R"x("/(0)")x"),
        QString::fromUtf8("中文"),
        QString(),
    };
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        const QString filter = HSheet::getFilterStringByJson(textCondition(value, 0));
        EXPECT_TRUE(passes(filter, charCodes(value))) << filter.toStdString();
        EXPECT_FALSE(passes(filter, charCodes(value + QLatin1Char('x'))));
    }
}
