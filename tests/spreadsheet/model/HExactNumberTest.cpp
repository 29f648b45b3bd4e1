/*
 * Checks how doubles become their shortest decimal text, and how the decimal type HDecimal parses,
 * rounds, compares and divides without losing digits. Tables of inputs and expected texts drive
 * the tests, and a stream of random bit patterns widens the check of reading back. Results are
 * mostly compared as text, which pins the scale as well as the value: 1.50 and 1.5 are equal
 * numbers but different texts. The arithmetic tests build their operands by parsing, so a parsing
 * fault shows up there too.
 */
#include "spreadsheet/model/HExactNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

TEST(HExactNumberTest, ShortestTextReadsBackAsTheSameDouble)
{
    // The rows mark where plain notation gives way to an exponent: 1e20 is written out but 1e21 is
    // not, and 0.000001 is plain but 1e-7 is not. Negative zero loses its sign. 9007199254740993
    // is 2^53 + 1, which no double holds, so the literal is already 9007199254740992.
    const struct {
        double value;
        const char *text;
    } rows[] = {
        { 39.904203512, "39.904203512" },
        { 0.000012345678, "0.000012345678" },
        { 123456789.01, "123456789.01" },
        { 0.1 + 0.2, "0.30000000000000004" },
        { 1e-9, "1e-9" },
        { 2.5e-09, "2.5e-9" },
        { -4e-09, "-4e-9" },
        { 6.02214076e-23, "6.02214076e-23" },
        { 5e-324, "5e-324" },
        { 1e23, "1e+23" },
        { 1e300, "1e+300" },
        { 1e21, "1e+21" },
        { 1e20, "100000000000000000000" },
        { 1e-6, "0.000001" },
        { 1e-7, "1e-7" },
        { -0.0, "0" },
        { 2.0, "2" },
        { 9007199254740993.0, "9007199254740992" },
        { std::numeric_limits<double>::quiet_NaN(), "NaN" },
        { std::numeric_limits<double>::infinity(), "Infinity" },
        { -std::numeric_limits<double>::infinity(), "-Infinity" },
    };
    for (const auto &row : rows)
        EXPECT_EQ(HExactNumber::shortestText(row.value), QString::fromLatin1(row.text)) << row.text;
    // A float has to be shortened as a float: widened to double, 1.1f would need the digits
    // 1.100000023841858. 16777217 is 2^24 + 1 and becomes 16777216 in the literal itself.
    EXPECT_EQ(HExactNumber::shortestText(1.1f), QStringLiteral("1.1"));
    EXPECT_EQ(HExactNumber::shortestText(16777217.0f), QStringLiteral("16777216"));

    // Random bit patterns: the text reads back as the same double.
    std::mt19937_64 random(88);
    // The fixed seed yields the same patterns on each run, so a failure can be repeated.
    for (int i = 0; i < 20000; ++i) {
        const quint64 bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // NaN compares unequal even to itself, so the equality checks below could not hold for it.
        if (!std::isfinite(v))
            continue;
        const QString text = HExactNumber::shortestText(v);
        bool ok = false;
        EXPECT_EQ(text.toDouble(&ok), v) << text.toStdString();
        HDecimal d;
        ASSERT_TRUE(HDecimal::ofDouble(v, d)) << text.toStdString();
        EXPECT_EQ(d.toDouble(), v) << text.toStdString();
    }
}

TEST(HExactNumberTest, DecimalsParseAndPrintEveryDigit)
{
    // text() keeps the decimals as written while valueText() drops trailing zeros: "2.00" gives
    // "2.00" and "2". Blanks around the number are refused, not trimmed.
    const struct {
        const char *in;
        const char *text; // empty: no number
        const char *valueText;
    } rows[] = {
        { "1.50", "1.50", "1.5" },
        { "+2.50", "2.50", "2.5" },
        { "-0.50", "-0.50", "-0.5" },
        { "-0", "0", "0" },
        { ".5", "0.5", "0.5" },
        { "5.", "5", "5" },
        { "007", "7", "7" },
        { "12345678901234567890.12", "12345678901234567890.12", "12345678901234567890.12" },
        { "1e3", "1000", "1000" },
        { "1.5E-3", "0.0015", "0.0015" },
        { "2.00", "2.00", "2" },
        { "", "", "" },
        { "-", "", "" },
        { ".", "", "" },
        { "1e", "", "" },
        { "1e+", "", "" },
        { " 1", "", "" },
        { "1 ", "", "" },
        { "1.2.3", "", "" },
        { "0x10", "", "" },
        { "1e4001", "", "" },
        { "1e-4001", "", "" },
    };
    for (const auto &row : rows) {
        HDecimal d;
        const bool ok = HDecimal::parse(QString::fromLatin1(row.in), d);
        // The first character of the expected text doubles as the flag for success; an empty text
        // has the terminator there.
        EXPECT_EQ(ok, *row.text != 0) << row.in;
        if (ok && *row.text) {
            EXPECT_EQ(d.text(), QString::fromLatin1(row.text)) << row.in;
            EXPECT_EQ(d.valueText(), QString::fromLatin1(row.valueText)) << row.in;
        }
    }
    // A text longer than the bound is refused, not held.
    HDecimal d;
    EXPECT_FALSE(HDecimal::parse(QString(HDecimal::MaxDigits + 1, QLatin1Char('9')), d));
    EXPECT_TRUE(HDecimal::parse(QString(HDecimal::MaxDigits, QLatin1Char('9')), d));
    // The exponent counts towards the bound: the nines alone just fit, and e1 would need one digit
    // more.
    EXPECT_FALSE(HDecimal::parse(QString(HDecimal::MaxDigits, QLatin1Char('9')) + QStringLiteral("e1"), d));
}

// Uses EXPECT because ASSERT can only stand in a function returning void; after a failed parse the
// test runs on with whatever d holds.
HDecimal dec(const char *text)
{
    HDecimal d;
    EXPECT_TRUE(HDecimal::parse(QString::fromLatin1(text), d)) << text;
    return d;
}

TEST(HExactNumberTest, ArithmeticIsExact)
{
    // Rounding half away from zero on the decimal itself, not its double.
    const struct {
        // As a double, 2.675 lies slightly below its decimal value and would round to 2.67.
        // Negative decimals round left of the point, so 1250 at -2 becomes 1300. A result of zero
        // carries no minus sign, and missing decimals are padded.
        const char *value;
        int decimals;
        const char *text;
    } rounding[] = {
        { "2.675", 2, "2.68" },
        { "-2.675", 2, "-2.68" },
        { "-0.004", 2, "0.00" },
        { "190330854.50", 0, "190330855" },
        { "81164584.665", 2, "81164584.67" },
        { "1.5", 3, "1.500" },
        { "1250", -2, "1300" },
        { "10000000000000001", 1, "10000000000000001.0" },
    };
    for (const auto &row : rounding)
        EXPECT_EQ(dec(row.value).rounded(row.decimals).text(), QString::fromLatin1(row.text))
                << row.value;

    // A sum keeps the larger scale, hence the final zero; a product adds the scales, so one and
    // two decimals give three.
    const HDecimal sum = dec("75972695.41") + dec("77146116.99") + dec("37212042.10");
    EXPECT_EQ(sum.text(), QStringLiteral("190330854.50"));
    EXPECT_EQ((dec("0.1") - dec("0.30")).text(), QStringLiteral("-0.20"));
    EXPECT_EQ((dec("1.5") * dec("-0.25")).text(), QStringLiteral("-0.375"));

    EXPECT_LT(dec("7"), dec("12345678901234567890.12"));
    EXPECT_EQ(dec("1.5"), dec("1.50"));
    // Both values would collapse into one double, as doubles of this size are 2 apart.
    EXPECT_LT(dec("-12345678901234567.5"), dec("-12345678901234567.4"));

    qint64 whole = 0;
    EXPECT_TRUE(dec("9223372036854775807").toInt64(whole));
    EXPECT_EQ(whole, std::numeric_limits<qint64>::max());
    // A fraction of zeros still counts as whole, unlike the .5 below.
    EXPECT_TRUE(dec("-9223372036854775808.00").toInt64(whole));
    EXPECT_EQ(whole, std::numeric_limits<qint64>::min());
    EXPECT_FALSE(dec("9223372036854775808").toInt64(whole));
    EXPECT_FALSE(dec("1.5").toInt64(whole));
    EXPECT_EQ(HDecimal::ofInteger(std::numeric_limits<qint64>::min()).text(),
              QStringLiteral("-9223372036854775808"));
}

TEST(HExactNumberTest, NumericDivisionKeepsTheDatabasesScale)
{
    // Averages as a database's numeric division gives them: at least 16
    // significant digits, never fewer decimals than the operands.
    const struct {
        // The scale shrinks as the quotient grows: 1/3 gets 20 decimals, 5/3 gets 16 and
        // 243493753.995/3 gets 12. The quotient 9223372036854775808 is one above the largest
        // qint64 and has no decimals.
        const char *sum;
        qint64 count;
        const char *text;
    } rows[] = {
        { "5", 3, "1.6666666666666667" },
        { "243493753.995", 3, "81164584.665000000000" },
        { "0", 2, "0.00000000000000000000" },
        { "1", 3, "0.33333333333333333333" },
        { "27670116110564327424", 3, "9223372036854775808" },
        { "190330854.50", 3, "63443618.166666666667" },
        { "-1", 4, "-0.25000000000000000000" },
        { "10", 4, "2.5000000000000000" },
    };
    for (const auto &row : rows)
        EXPECT_EQ(dec(row.sum).dividedAsNumeric(HDecimal::ofInteger(row.count)).text(),
                  QString::fromLatin1(row.text))
                << row.sum << " / " << row.count;
    EXPECT_EQ(dec("2").divided(dec("3"), 4).text(), QStringLiteral("0.6667"));
    // A default-constructed divisor gives a plain 0, without the four decimals asked for.
    EXPECT_EQ(dec("2").divided(HDecimal(), 4).text(), QStringLiteral("0"));
}

} // namespace
