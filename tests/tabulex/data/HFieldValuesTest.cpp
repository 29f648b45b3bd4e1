#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "tabulex/data/HFieldValues.h"
#include "tests/support/TestSupport.h"

using namespace HFieldValues;

namespace {

// What a driver gives for one column of the current row; every getter
// reads the same fields, as the Java side answers by the column's code.
struct FakeColumn {
    QByteArray raw;
    QString text;
    qint64 number = 0; // int, long and millis
    double real = 0;
    bool flag = false;
    bool null = false;
    QString extra; // the special text


    QByteArray bytes(qint64) const { return raw; }
    QString string() const { return text; }
    int intValue() const { return int(number); }
    qlonglong longValue() const { return number; }
    double doubleValue() const { return real; }
    qint64 millis(qint64) const { return number; }
    bool boolValue() const { return flag; }
    QString special(qint64) const { return extra; }
    bool isNull(qint64) const { return null; }
};

// The stored value as "type:text", so one string shows both.
QString describe(const QVariant &v)
{
    const QString type = QString::fromLatin1(v.typeName());
    if (v.userType() == QMetaType::QString && v.toString().isNull())
        return type + QStringLiteral(":<null>");
    if (v.userType() == QMetaType::QDate)
        return type + QLatin1Char(':')
            + (v.toDate().isNull() ? QStringLiteral("<null>") : v.toDate().toString(Qt::ISODate));
    if (v.userType() == QMetaType::QDateTime)
        return type + QLatin1Char(':')
            + (v.toDateTime().isNull() ? QStringLiteral("<null>")
                                       : v.toDateTime().toString(Qt::ISODateWithMs));
    // A NUL shown, so that a text cut at one differs from a whole one.
    return type + QLatin1Char(':') + v.toString().replace(QChar(0), QStringLiteral("<NUL>"));
}

} // namespace

TEST(HFieldValuesTest, ReadValueByTypeCode)
{
    // 2024-01-02 03:04:05.006 as wall-clock fields and its day.
    const qint64 ms = 1704164645006;
    const qint64 day = 19724;
    const qint64 nullMark = DateNullMark;
    const qint64 textMark = DateTextMark;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *name;
        qint64 code;
        int flags;
        FakeColumn col;
        const char *expected;
    } cases[] = {
        // Every byte, a NUL too (an H2 array of texts holds one as it is).
        { "bytes past a zero", 1, NoReadFlag,
            { QByteArray("ab\0cd", 5), {}, 0, 0, false, false }, "QString:ab<NUL>cd" },
        // NULL and the empty text stay apart: they make two groups, and
        // only the empty one goes into a child query as ''.
        { "no bytes give null text", 1, NoReadFlag, { QByteArray(), {}, 0, 0, false, true },
            "QString:<null>" },
        { "empty bytes give empty text", 1, NoReadFlag, { QByteArray(""), {}, 0, 0, false, false },
            "QString:" },
        { "forced string skips bytes", 1, ForceString,
            { QByteArray("x"), QStringLiteral("中文"), 0, 0, false, false }, "QString:中文" },
        { "int 0 not null", 2, NoReadFlag, { {}, {}, 0, 0, false, false }, "int:0" },
        { "int 0 null", 2, NoReadFlag, { {}, {}, 0, 0, false, true }, "QString:" },
        { "int 7 never asks null", 2, NoReadFlag, { {}, {}, 7, 0, false, true }, "int:7" },
        { "tiny double not null", 3, NoReadFlag, { {}, {}, 0, 5e-9, false, false },
            "double:5e-09" },
        { "zero double null", 3, NoReadFlag, { {}, {}, 0, 0, false, true }, "QString:" },
        { "tiny double null", 3, NoReadFlag, { {}, {}, 0, 5e-9, false, true }, "QString:" },
        { "decimal no double holds", 3, NoReadFlag,
            { {}, {}, 0, nan, false, false, QStringLiteral("1234567890123456789.0123456789") },
            "QString:1234567890123456789.0123456789" },
        { "NaN without a text", 3, NoReadFlag, { {}, {}, 0, nan, false, false }, "double:nan" },
        // A 4-byte float comes as the double of its shortest text.
        { "float", 12, NoReadFlag, { {}, {}, 0, 1.1, false, false }, "double:1.1" },
        { "null float", 12, NoReadFlag, { {}, {}, 0, 0, false, true }, "QString:" },
        { "date", 4, NoReadFlag, { {}, {}, day, 0, false, false }, "QDate:2024-01-02" },
        { "day 0 is 1970-01-01", 4, NoReadFlag, { {}, {}, 0, 0, false, false },
            "QDate:1970-01-01" },
        { "date before 1900", 4, NoReadFlag, { {}, {}, -25567, 0, false, false },
            "QDate:1900-01-01" },
        { "null date", 4, NoReadFlag, { {}, {}, nullMark, 0, false, true }, "QDate:<null>" },
        { "date only its text holds", 4, NoReadFlag,
            { {}, {}, textMark, 0, false, false, QStringLiteral("0044-03-15 BC") },
            "QString:0044-03-15 BC" },
        { "date-time", 5, NoReadFlag, { {}, {}, ms, 0, false, false },
            "QDateTime:2024-01-02T03:04:05.006" },
        { "date-time 0 is the epoch", 5, NoReadFlag, { {}, {}, 0, 0, false, false },
            "QDateTime:1970-01-01T00:00:00.000" },
        { "date-time before 1970", 5, NoReadFlag, { {}, {}, -1, 0, false, false },
            "QDateTime:1969-12-31T23:59:59.999" },
        { "date-time finer than milliseconds", 5, NoReadFlag,
            { {}, {}, textMark, 0, false, false, QStringLiteral("2024-03-05 09:07:05.123456") },
            "QString:2024-03-05 09:07:05.123456" },
        { "null date-time", 5, NoReadFlag, { {}, {}, nullMark, 0, false, true },
            "QDateTime:<null>" },
        { "date-time only its text holds", 5, NoReadFlag,
            { {}, {}, textMark, 0, false, false, QStringLiteral("infinity") },
            "QString:infinity" },
        { "boolean", 6, NoReadFlag, { {}, {}, 0, 0, true, false }, "bool:true" },
        { "false", 6, NoReadFlag, { {}, {}, 0, 0, false, false }, "bool:false" },
        { "null boolean", 6, NoReadFlag, { {}, {}, 0, 0, false, true }, "QString:" },
        { "blob in hex", 7, NoReadFlag, { QByteArray("\0\xff" "A", 3), {}, 0, 0, false, false },
            "QString:\\x00ff41" },
        { "empty blob", 7, NoReadFlag, { QByteArray(""), {}, 0, 0, false, false },
            "QString:\\x" },
        { "no blob", 7, NoReadFlag, { QByteArray(), {}, 0, 0, false, true },
            "QString:<null>" },
        { "long 0 not null", 8, NoReadFlag, { {}, {}, 0, 0, false, false }, "qlonglong:0" },
        { "long 0 null", 8, NoReadFlag, { {}, {}, 0, 0, false, true }, "QString:" },
        { "long beyond 32 bits", 8, NoReadFlag, { {}, {}, 5000000000LL, 0, false, false },
            "qlonglong:5000000000" },
        { "text", 9, NoReadFlag, { {}, QStringLiteral("销量"), 0, 0, false, false },
            "QString:销量" },
        { "null text stays null", 10, NoReadFlag, { {}, QString(), 0, 0, false, true },
            "QString:<null>" },
        { "clob bytes", 11, NoReadFlag, { QByteArray("长文本\0x", 11), {}, 0, 0, false, false },
            "QString:长文本<NUL>x" },
        { "no clob gives null text", 11, NoReadFlag, { QByteArray(), {}, 0, 0, false, true },
            "QString:<null>" },
        { "empty clob", 11, NoReadFlag, { QByteArray(""), {}, 0, 0, false, false },
            "QString:" },
        { "clob as string", 11, ClobAsString,
            { QByteArray("b"), QStringLiteral("s"), 0, 0, false, false }, "QString:s" },
        { "unknown code reads text", 42, NoReadFlag,
            { {}, QStringLiteral("1.50"), 0, 0, false, false }, "QString:1.50" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeColumn col = c.col;
        EXPECT_EQ(describe(readValue(col, c.code, c.flags)), QString::fromUtf8(c.expected));
    }
}

// A wall clock the local zone skips has no local date-time: it is the text
// a date-time goes into queries as, so a child query finds its rows.
TEST(HFieldValuesTest, SkippedWallClockIsItsQueryText)
{
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    // 2024-03-10 02:30 and 02:30:00.250, which New York skips, and 03:30.
    const QVariant gap = dateTimeOfWallMs(1710037800000);
    const QVariant gapMs = dateTimeOfWallMs(1710037800250);
    const QVariant after = dateTimeOfWallMs(1710041400000);
    if (before.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    tzset();
    EXPECT_EQ(describe(gap), QStringLiteral("QString:2024-03-10 02:30:00"));
    EXPECT_EQ(describe(gapMs), QStringLiteral("QString:2024-03-10 02:30:00.250"));
    EXPECT_EQ(describe(after), QStringLiteral("QDateTime:2024-03-10T03:30:00.000"));
    EXPECT_EQ(boundValue(gap, 5).text, QStringLiteral("2024-03-10 02:30:00"));
    EXPECT_EQ(boundValue(gapMs, 5).text, QStringLiteral("2024-03-10 02:30:00.250"));
}

// A date-time's key text is the form it goes into queries in, which no
// text a date-time field holds has; a cell shows a date-time to the
// second and any such text as it is.
TEST(HFieldValuesTest, DateTimeKeyAndCellTexts)
{
    EXPECT_EQ(dateTimeText(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 5))),
              QStringLiteral("2024-03-05 09:07:05"));
    EXPECT_EQ(dateTimeText(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 5, 120))),
              QStringLiteral("2024-03-05 09:07:05.120"));
    const char *const cells[][2] = {
        { "2024-03-05 09:07:05.123", "2024-03-05 09:07:05" },
        { "2024-03-05T09:07:05.000", "2024-03-05 09:07:05" }, // a computed date-time
        { "2024-03-05 09:07:05", "2024-03-05 09:07:05" },
        { "2024-03-05 09:07:05.123456", "2024-03-05 09:07:05.123456" },
        { "2024-03-05 09:07:05.1234", "2024-03-05 09:07:05.1234" },
        { "2024-11-03 01:30:00-04", "2024-11-03 01:30:00-04" },
        { "2024-11-03 01:30:00.5-05", "2024-11-03 01:30:00.5-05" },
        { "2024-03-05T09:07:05", "2024-03-05 09:07:05" },
        { "2024-03-05 09:07:05.12", "2024-03-05 09:07:05.12" },
        { "2024-03-05 09:07:05.12a", "2024-03-05 09:07:05.12a" },
        { "infinity", "infinity" },
        { "", "" },
    };
    for (const auto &c : cells)
        EXPECT_EQ(dateTimeCellText(QString::fromLatin1(c[0])), QString::fromLatin1(c[1])) << c[0];
}

// Bytes taken as plain UTF-8 are decoded here instead of by Java, so they
// must be exactly those whose text both decoders agree on; every other
// byte string goes to Java.
TEST(HFieldValuesTest, PlainUtf8)
{
    const struct {
        const char *name;
        QByteArray bytes;
        bool plain;
    } cases[] = {
        { "nothing", QByteArray(), true },
        { "ASCII", "2024-01-02", true },
        { "CJK and Latin", "华东 Zürich", true },
        { "outside the basic plane", "\xF0\x9F\x98\x80x", true },
        { "highest code point", "\xF4\x8F\xBF\xBD", true },
        { "the replacement character itself", "\xEF\xBF\xBD", true },
        { "NUL", QByteArray("a\0b", 3), false },
        { "byte order mark", "\xEF\xBB\xBFx", false },
        { "lone continuation byte", "\x80", false },
        { "overlong two bytes", "\xC0\xAF", false },
        { "overlong three bytes", "\xE0\x80\xAF", false },
        { "overlong four bytes", "\xF0\x80\x80\xAF", false },
        { "surrogate", "\xED\xA0\x80", false },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", false },
        { "F5 lead byte", "\xF5\x80\x80\x80", false },
        { "cut short", "\xE4\xB8", false },
        { "cut short before ASCII", "\xE4\xB8x", false },
        { "noncharacter U+FFFE", "\xEF\xBF\xBE", false },
        { "noncharacter U+FDD0", "\xEF\xB7\x90", false },
        { "noncharacter U+10FFFF", "\xF4\x8F\xBF\xBF", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HFieldValues::plainUtf8(c.bytes.constData(), c.bytes.size()), c.plain);
        if (c.plain) {
            EXPECT_EQ(QString::fromUtf8(c.bytes).toUtf8(), c.bytes) << "decoded whole";
        }
    }
}

TEST(HFieldValuesTest, UniqueNames)
{
    const struct {
        const char *name;
        QStringList in;
        QStringList out;
    } cases[] = {
        { "repeat gets 1", { "id", "name", "id" }, { "id", "name", "id1" } },
        { "third repeat gets 11", { "id", "name", "id", "id" }, { "id", "name", "id1", "id11" } },
        { "a real id1 pushes on", { "id1", "id", "id" }, { "id1", "id", "id11" } },
        { "empty names", { "", "" }, { "", "1" } },
        { "case matters", { "Id", "id" }, { "Id", "id" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uniqueNames(c.in), c.out);
    }
}

TEST(HFieldValuesTest, FieldReferences)
{
    const auto refsText = [](const QString &text) {
        QStringList parts;
        for (const FieldReference &r : fieldReferences(text))
            parts << r.match + QLatin1Char('=') + r.source + QLatin1Char('|') + r.field;
        return parts.join(QLatin1Char(';'));
    };
    const struct {
        const char *name;
        const char *text;
        const char *refs;
    } cases[] = {
        { "one reference", "select * from t where id in ([ds1].[id])", "[ds1].[id]=ds1|id" },
        { "blank ends a reference", "id in ( [ds1].[id] ) and n = [ds2].[名称] ",
            "[ds1].[id]=ds1|id;[ds2].[名称]=ds2|名称" },
        { "two without blank are two", "IN ([a].[x],[a].[x])", "[a].[x]=a|x;[a].[x]=a|x" },
        { "dotted source name", "[a.b].[c]", "[a.b].[c]=a.b|c" },
        { "bracket after a name", "[[a].[x]]", "[a].[x]=a|x" },
        { "no reference", "select 1 from [t]", "" },
        { "blank inside breaks it", "[a b].[c]", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refsText(QString::fromUtf8(c.text)), QString::fromUtf8(c.refs));
    }
}

TEST(HFieldValuesTest, BoundValuesKeepKindAndNull)
{
    // Each value keeps its kind and every character; a NULL of a number,
    // boolean or date field (kept by the loader as an empty text) is NULL.
    const QString empty(QLatin1String(""));
    const struct {
        const char *name;
        QVariant value;
        qint64 code;
        HBoundValue bound;
    } cases[] = {
        { "integer", QVariant(-1), 2, { HBoundValue::Integer, QStringLiteral("-1") } },
        { "64-bit integer", QVariant(qlonglong(9007199254740993LL)), 6,
            { HBoundValue::Integer, QStringLiteral("9007199254740993") } },
        { "double shortest", QVariant(0.1), 3, { HBoundValue::Double, QStringLiteral("0.1") } },
        { "tiny double", QVariant(5e-324), 3, { HBoundValue::Double, QStringLiteral("5e-324") } },
        { "no finite number", QVariant(std::nan("")), 3, { HBoundValue::Double, QStringLiteral("NaN") } },
        { "minus infinity", QVariant(-std::numeric_limits<double>::infinity()), 3,
            { HBoundValue::Double, QStringLiteral("-Infinity") } },
        { "exact decimal text", QVariant(QStringLiteral("10000000000000001.25")), 3,
            { HBoundValue::Decimal, QStringLiteral("10000000000000001.25") } },
        // A 4-byte float held as 1.1 goes in as the float it is, widened:
        // the database compares its column with a double that way.
        { "double 1.1 as itself", QVariant(1.1), 3, { HBoundValue::Double, QStringLiteral("1.1") } },
        { "float widened", QVariant(1.1), 12,
            { HBoundValue::Double, QStringLiteral("1.100000023841858") } },
        { "float a double holds alike", QVariant(-0.5), 12, { HBoundValue::Double, QStringLiteral("-0.5") } },
        { "smallest float", QVariant(1.4e-45), 12,
            { HBoundValue::Double, QStringLiteral("1.401298464324817e-45") } },
        { "float infinity", QVariant(std::numeric_limits<double>::infinity()), 12,
            { HBoundValue::Double, QStringLiteral("Infinity") } },
        { "null float", QVariant(empty), 12, { HBoundValue::Null, QString() } },
        { "text with quotes", QVariant(QStringLiteral("x') or ('1'='1")), 1,
            { HBoundValue::Text, QStringLiteral("x') or ('1'='1") } },
        { "text with a NUL", QVariant(QString::fromUtf16(u"ab\u0000c", 4)), 1,
            { HBoundValue::Text, QString::fromUtf16(u"ab\u0000c", 4) } },
        { "empty text of a text field", QVariant(empty), 1, { HBoundValue::Text, empty } },
        { "null number", QVariant(empty), 2, { HBoundValue::Null, QString() } },
        { "null decimal", QVariant(empty), 3, { HBoundValue::Null, QString() } },
        { "null date", QVariant(QDate()), 4, { HBoundValue::Null, QString() } },
        { "null boolean", QVariant(empty), 8, { HBoundValue::Null, QString() } },
        { "boolean", QVariant(true), 8, { HBoundValue::Boolean, QStringLiteral("true") } },
        { "bytes", QVariant(QStringLiteral("\\x61ff00")), 7, { HBoundValue::Binary, QStringLiteral("61ff00") } },
        { "null bytes", QVariant(QString()), 7, { HBoundValue::Null, QString() } },
        { "date", QVariant(QDate(2024, 1, 2)), 4, { HBoundValue::Date, QStringLiteral("2024-01-02") } },
        { "date-time as SQLite stores it",
            QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 5))), 5,
            { HBoundValue::DateTime, QStringLiteral("2024-03-05 09:07:05") } },
        { "date-time with milliseconds",
            QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 5, 120))), 5,
            { HBoundValue::DateTime, QStringLiteral("2024-03-05 09:07:05.120") } },
        // Date-times that only their text holds keep every digit; SQLite
        // texts in other forms go in as stored.
        { "skipped wall clock", QVariant(QStringLiteral("2024-03-10 02:30:00")), 5,
            { HBoundValue::DateTime, QStringLiteral("2024-03-10 02:30:00") } },
        { "microseconds", QVariant(QStringLiteral("2024-03-05 09:07:05.123456")), 5,
            { HBoundValue::DateTime, QStringLiteral("2024-03-05 09:07:05.123456") } },
        { "repeated hour with its offset", QVariant(QStringLiteral("2024-11-03 01:30:00-04")), 5,
            { HBoundValue::DateTime, QStringLiteral("2024-11-03 01:30:00-04") } },
        { "offset with minutes", QVariant(QStringLiteral("2024-11-03 01:30:00.5+05:30")), 5,
            { HBoundValue::DateTime, QStringLiteral("2024-11-03 01:30:00.5+05:30") } },
        { "SQLite text with a T", QVariant(QStringLiteral("2024-03-05T09:07:05.123")), 5,
            { HBoundValue::Text, QStringLiteral("2024-03-05T09:07:05.123") } },
        { "SQLite date text with slashes", QVariant(QStringLiteral("2024/03/05")), 4,
            { HBoundValue::Text, QStringLiteral("2024/03/05") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const HBoundValue got = boundValue(c.value, c.code);
        EXPECT_EQ(char(got.kind), char(c.bound.kind));
        EXPECT_EQ(got.text, c.bound.text);
    }
    const HQueryLiteral list = queryLiteral({ QVariant(1), QVariant(empty) }, 2);
    ASSERT_EQ(list.values.size(), 2);
    EXPECT_EQ(char(list.values.at(1).kind), char(HBoundValue::Null));
    EXPECT_EQ(list.script, QStringLiteral("1,\"\""));
    // A [source].[field] of 4-byte floats binds each float, widened; an
    // inline expression computes with the number shown.
    const HQueryLiteral floats = queryLiteral({ QVariant(1.1) }, 12);
    ASSERT_EQ(floats.values.size(), 1);
    EXPECT_EQ(floats.values.at(0).text, QStringLiteral("1.100000023841858"));
    EXPECT_EQ(floats.script, QStringLiteral("1.1"));
}
