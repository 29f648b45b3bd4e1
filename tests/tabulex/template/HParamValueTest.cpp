/*
 * Runs HParamValue's static conversions over tables of texts: which ones count as numbers, and how
 * a value is written into SQL, script, a "name=value;" list and a URL path. Two of the conversions
 * have a reader that is tested with them: quoted SQL goes back through splitSqlStrings and list
 * values through fromListValue, so writer and reader must change together. The tests share no
 * state, and SCOPED_TRACE names the failing row.
 */
#include "tabulex/template/HParamValue.h"

#include <gtest/gtest.h>
#include <QtNumeric>

#include "tests/support/TestSupport.h"

TEST(HParamValueTest, NumberText)
{
    // Blanks around the number are allowed, and one side of the point may be empty, but a digit is
    // needed somewhere and an exponent needs its own. Hex, "inf", "NaN" and non-ASCII digits are
    // refused, although common number parsers take some of them.
    const struct {
        const char *text;
        bool isNumber;
    } cases[] = {
        {"1", true},        {"-2.5", true},   {"+3", true},      {".5", true},
        {"5.", true},       {"1e3", true},    {"1.5E-3", true},  {" 42 ", true},
        {"", false},        {"-", false},     {".", false},      {"1.2.3", false},
        {"1,2", false},     {"0x10", false},  {"1e", false},     {"inf", false},
        {"NaN", false},     {"1 or 1=1", false}, {"1;drop", false}, {"١٢", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HParamValue::isNumberText(QString::fromUtf8(c.text)), c.isNumber);
    }
}

// Quoting for SQL and reading the quoted text back give the choices again.
TEST(HParamValueTest, SqlStringsRoundTrip)
{
    // With multi set, the value is split at its commas before quoting, and empty pieces stay:
    // "a,," gives three choices. "x','y" splits into x' and 'y, and doubling the quote of each
    // gives 'x''' and '''y'.
    const struct {
        const char *value;
        bool multi;
        const char *quoted;
        QStringList choices;
    } cases[] = {
        {"", false, "''", {""}},
        {"O'Brien", false, "'O''Brien'", {"O'Brien"}},
        {"a,b", false, "'a,b'", {"a,b"}},
        {"a,b", true, "'a','b'", {"a", "b"}},
        {"x','y", true, "'x''','''y'", {"x'", "'y"}},
        {"','", false, "''','''", {"','"}},
        {"a,,", true, "'a','',''", {"a", "", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const QString quoted = HParamValue::sqlStringList(QString::fromUtf8(c.value), c.multi);
        EXPECT_EQ(quoted, QString::fromUtf8(c.quoted));
        QStringList choices;
        EXPECT_TRUE(HParamValue::splitSqlStrings(quoted, &choices));
        EXPECT_EQ(choices, c.choices);
    }

    // A NUL closes the literal and is concatenated as char(0): SQLite would
    // end the statement at it. The text of that form inside a value stays a
    // text.
    const QString nul = QString::fromUtf8("a\0'b,c", 6);
    // The length 6 passed for nul keeps the text beyond its NUL. Split at the comma, its first
    // choice is the four characters a, NUL, quote and b, hence left(4).
    const struct {
        QString value;
        bool multi;
        const char *quoted;
        QStringList choices;
    } nulCases[] = {
        {nul, false, "'a'||char(0)||'''b,c'", {nul}},
        {nul, true, "'a'||char(0)||'''b','c'", {nul.left(4), "c"}},
        {"'||char(0)||'", false, "'''||char(0)||'''", {"'||char(0)||'"}},
    };
    for (const auto &c : nulCases) {
        SCOPED_TRACE(c.quoted);
        const QString quoted = HParamValue::sqlStringList(c.value, c.multi);
        EXPECT_EQ(quoted, QString::fromUtf8(c.quoted));
        QStringList choices;
        EXPECT_TRUE(HParamValue::splitSqlStrings(quoted, &choices));
        EXPECT_EQ(choices, c.choices);
    }

    // The reader refuses anything but closed literals joined by bare commas. In "'a''" the last
    // two quotes are one escaped quote, so the literal is still open.
    for (const char *notQuoted : {"", "x", "'open", "'a'b'", "'a',", "'a' ,'b'", "'a''"}) {
        SCOPED_TRACE(notQuoted);
        QStringList choices;
        EXPECT_FALSE(HParamValue::splitSqlStrings(QString::fromUtf8(notQuoted), &choices));
    }
}

TEST(HParamValueTest, ScriptLiterals)
{
    const struct {
        const char *value;
        const char *literal;
    } cases[] = {
        {"", "\"\""},
        {"O'Brien", "\"O'Brien\""},
        {"say \"hi\"", "\"say \\u0022hi\\u0022\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"line\nbreak\ttab", "\"line\\u000abreak\\u0009tab\""},
        {"sep\u2028x", "\"sep\\u2028x\""},
        {"</script>", "\"</script>\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(HParamValue::scriptString(QString::fromUtf8(c.value)),
                  QString::fromUtf8(c.literal));
    }

    // The text is parsed and printed anew, because a script may read a leading zero as octal.
    EXPECT_EQ(HParamValue::scriptNumber(QStringLiteral("007")), QStringLiteral("7"));
    // The parentheses keep the sign apart from a minus written before it; together they would form
    // the operator "--".
    EXPECT_EQ(HParamValue::scriptNumber(QStringLiteral(" -2.50 ")), QStringLiteral("(-2.5)"));
    EXPECT_EQ(HParamValue::scriptNumber(QStringLiteral("+.5")), QStringLiteral("0.5"));
    // Too large for a double, so the result is an empty text, not Infinity.
    EXPECT_EQ(HParamValue::scriptNumber(QStringLiteral("1e999")), QString());
    EXPECT_EQ(HParamValue::scriptNumber(QStringLiteral("-0")), QStringLiteral("0"));
    EXPECT_EQ(HParamValue::scriptNumber(-qInf()), QStringLiteral("(-Infinity)"));
    EXPECT_EQ(HParamValue::scriptNumber(qInf()), QStringLiteral("Infinity"));
    EXPECT_EQ(HParamValue::scriptNumber(qQNaN()), QStringLiteral("NaN"));
}

// A value in a "name=value;" list and before a URL's "?": the characters
// that would end its entry or its part are percent-encoded, and the list's
// reader gets the value back whatever it holds; a plain value is unchanged.
TEST(HParamValueTest, ListAndUrlPathValues)
{
    // The list form escapes ";", "=" and "%"; the path form leaves ";" but also escapes "?", "#"
    // and the blank. "%" has to be among them, or a value that already holds "%3B" would be read
    // back as ";".
    const struct {
        const char *value;
        const char *listed;
        const char *inPath;
    } cases[] = {
        {"East", "East", "East"},
        {"", "", ""},
        {"beta;role=admin", "beta%3Brole%3Dadmin", "beta;role%3Dadmin"},
        {"q=C2", "q%3DC2", "q%3DC2"},
        {"50%", "50%25", "50%25"},
        {"a%3Bb", "a%253Bb", "a%253Bb"},
        {"x?admin=1#frag", "x?admin%3D1#frag", "x%3Fadmin%3D1%23frag"},
        {"a)b,'c' \"d\"\n", "a)b,'c' \"d\"\n", "a)b,'c'%20\"d\"\n"},
        {"https://h/r", "https://h/r", "https://h/r"},
        {"地区=东;", "地区%3D东%3B", "地区%3D东;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const QString value = QString::fromUtf8(c.value);
        EXPECT_EQ(HParamValue::listValue(value), QString::fromUtf8(c.listed));
        EXPECT_EQ(HParamValue::urlPathValue(value), QString::fromUtf8(c.inPath));
        EXPECT_EQ(HParamValue::fromListValue(HParamValue::listValue(value)), value);
        EXPECT_FALSE(HParamValue::listValue(value).contains(QLatin1Char(';')));
    }
    // What the reader leaves as written: no escape of its three, or none
    // at all; lower-case hex digits read as upper-case ones.
    EXPECT_EQ(HParamValue::fromListValue(QStringLiteral("a%20b%3b%3d%2")), QStringLiteral("a%20b;=%2"));
    EXPECT_EQ(HParamValue::fromListValue(QStringLiteral("%")), QStringLiteral("%"));
    // Decoding is a single pass: "%25" becomes "%", and the "%3B" this forms is not decoded again.
    EXPECT_EQ(HParamValue::fromListValue(QStringLiteral("%253B")), QStringLiteral("%3B"));
}
