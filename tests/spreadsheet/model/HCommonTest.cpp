/*
 * Checks the shared helper functions for column letters, number and amount texts, brackets, typed
 * values, quoting, rounding, lists, versions and cell references. The helpers are called directly,
 * so the tests need no workbook, and the tables of inputs name the failing row through
 * SCOPED_TRACE. Several expected values record what a helper really returns for odd input, even
 * where that is surprising, because a change there would alter existing results. Where a helper
 * has output arguments, the tests fill them with 99 first to tell a written value from an
 * untouched one. Only the counter test starts threads, and it compares with the count it found at
 * the start.
 */
#include "spreadsheet/model/HCommon.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

// ---- Live-object counter ----

TEST(HCommonTest, MallocCountStaysExactUnderConcurrentChanges)
{
    // The counter is shared by the whole process, so the test measures changes from here and does
    // not expect to begin at 0.
    const qint64 before = mallocCount();
    constexpr int threads = 4;
    // Four threads with 20000 steps each add 80000. That many overlapping updates give a plain,
    // unsynchronised increment ample chance to lose some.
    constexpr int rounds = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([] {
            for (int i = 0; i < rounds; ++i)
                addMallocCount();
        });
    }
    // All workers must have finished before the count is read, or the sum would still be moving.
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(mallocCount(), before + threads * rounds);

    // The joined threads are removed before new ones are added; joining them a second time in the
    // loop below would throw.
    workers.clear();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([] {
            for (int i = 0; i < rounds; ++i)
                minusMallocCount();
        });
    }
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(mallocCount(), before);
    // The variable itself must agree with what the function reports.
    EXPECT_EQ(g_mallocCount, before);
}

// ---- Column letters and colours ----

TEST(HCommonTest, ColumnLettersFixedExamples)
{
    // The letters are digits from 1 to 26 in base 26, with no zero. Z is 26, so 27 needs a second
    // letter: 1*26 + 1 is AA. In the same way 702 is 26*26 + 26, ZZ, and 703 is 1*676 + 1*26 + 1,
    // AAA.
    const struct {
        int number;
        const char *letters;
    } cases[] = {
        { 1, "A" },
        { 26, "Z" },
        { 27, "AA" },
        { 52, "AZ" },
        { 53, "BA" },
        { 702, "ZZ" },
        { 703, "AAA" },
        { 728, "AAZ" },
        { 18278, "ZZZ" },
        { 18279, "AAAA" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.letters);
        EXPECT_EQ(itos_27(c.number), QLatin1String(c.letters));
        EXPECT_EQ(stoi_27(QLatin1String(c.letters)), c.number);
    }
    // Numbers below 1 have no column and give an empty text, which in turn reads as 0.
    EXPECT_EQ(itos_27(0), QString());
    EXPECT_EQ(itos_27(-5), QString());
    EXPECT_EQ(stoi_27(QString()), 0);
}

TEST(HCommonTest, ColumnLettersRoundTripOverTheWholeRange)
{
    // Starts empty, so the first name, A, passes the check below as the longer one.
    QString previous;
    // 18278 is 26 + 676 + 17576, the number of names with one, two or three letters; the last is
    // ZZZ.
    for (int n = 1; n <= 18278; ++n) {
        const QString letters = itos_27(n);
        ASSERT_EQ(stoi_27(letters), n) << letters.toStdString();
        // Letters grow like a spreadsheet header: longer, or same length and later.
        ASSERT_TRUE(letters.size() > previous.size()
            || (letters.size() == previous.size() && letters > previous))
            << previous.toStdString() << " then " << letters.toStdString();
        previous = letters;
    }
}

TEST(HCommonTest, ColumnNumberOfOddCharacters)
{
    // Each character adds its code minus 64 after the sum so far is multiplied by 26. For "aA"
    // that is (97 - 64) * 26 + (65 - 64) = 859. A character beyond Latin-1 counts as code 0 and so
    // gives -64.
    const struct {
        const char *name;
        QString letters;
        int number;
    } cases[] = {
        // code - 64, not validated
        { "lower case", QStringLiteral("a"), 33 },
        { "lower case z", QStringLiteral("z"), 58 },
        { "digit", QStringLiteral("1"), 49 - 64 },
        { "Latin-1 as a signed byte", QString(QChar(0xE9)), 0xE9 - 256 - 64 },
        { "beyond Latin-1", QString(QChar(0x4E00)), -64 },
        { "mixed", QStringLiteral("aA"), 33 * 26 + 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stoi_27(c.letters), c.number);
    }
}

TEST(HCommonTest, ColorToStringPutsAlphaLast)
{
    // The input holds alpha in its highest byte, while the text puts it after blue: 0x80ABCDEF has
    // alpha 80 and becomes #abcdef80.
    EXPECT_EQ(colorToString(0xff112233u), QStringLiteral("#112233ff"));
    // Leading zeros are kept, so the text has eight digits even for 0.
    EXPECT_EQ(colorToString(0u), QStringLiteral("#00000000"));
    EXPECT_EQ(colorToString(0x80ABCDEFu), QStringLiteral("#abcdef80"));
}

// ---- Number texts ----

TEST(HCommonTest, CutZeroInEnd)
{
    // A value is printed with eight decimals, then the trailing zeros and a bare point are cut.
    // 0.1 + 0.2 is slightly above 0.3, prints as 0.30000000 and ends as 0.3. A tiny negative value
    // prints as -0.00000000 and keeps its sign, giving -0.
    const struct {
        const char *name;
        double value;
        const char *text;
    } cases[] = {
        { "whole", 3.0, "3" },
        { "negative whole", -42.0, "-42" },
        { "trailing zero", 2.50, "2.5" },
        { "binary noise", 0.1 + 0.2, "0.3" },
        { "eight decimals", 1.0 / 3.0, "0.33333333" },
        { "below eight decimals", 0.000000001, "0" },
        { "negative below eight decimals", -0.000000001, "-0" },
        { "negative fraction", -1.25, "-1.25" },
        { "2^53 is whole", 9007199254740992.0, "9007199254740992" },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), "nan" },
        // Exactly halfway at the eighth decimal: rounded away from zero.
        { "halfway", 12819359972365.533203125, "12819359972365.53320313" },
        { "negative halfway", -0.001953125, "-0.00195313" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = cutZeroInEnd(c.value);
        EXPECT_EQ(text, QLatin1String(c.text));
        // A report keeps one per number cell: no room to grow stays with it.
        EXPECT_EQ(text.capacity(), text.size());
    }
}

// The texts of numbers as the engine has always written them: Qt's fixed
// printing with eight decimals, trailing zeros and point cut.
TEST(HCommonTest, CutZeroInEndWritesWhatFixedPrintingWrote)
{
    const auto reference = [](double v) {
        if (v == std::floor(v)) {
            // Whole values within the range of qint64 are printed as integers, which also turns a
            // negative zero into 0. The limit of 9e18 lies just below the largest qint64, because
            // converting a larger double would be undefined.
            return std::abs(v) < 9e18 ? QString::number(qint64(v)) : QString::number(v, 'f', 0);
        }
        QString text = QString::number(v, 'f', 8);
        if (text.contains(QLatin1Char('.'))) {
            // Zeros are cut only behind a point, since those before it are part of the number.
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
        return text;
    };
    // The fixed seed makes each run test the same values, so a failure can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 100000; ++i) {
        double v = 0;
        switch (i % 4) {
        case 0: // any scale, fractions down to 2^-60
            // Shifting by 11 leaves 53 bits, which a double holds exactly. The exponent runs from
            // -60 to 19, so some values lie beyond qint64 and take the reference's other branch
            // for whole numbers.
            v = std::ldexp(double(random() >> 11), int(random() % 80) - 60);
            break;
        case 1: // amounts in cents
            // The subtraction wraps in unsigned arithmetic and the cast to qint64 makes such
            // results negative again. The amounts run from -100000.00 to 99999.99.
            v = double(qint64(random() % 20000000) - 10000000) / 100.0;
            break;
        case 2: // halfway and near it: multiples of 2^-9
            // An odd multiple of 2^-9 has nine decimals and the last one is 5, as in 1/512 =
            // 0.001953125. It lies exactly halfway between two texts of eight decimals.
            v = std::ldexp(double(random() % (quint64(1) << 40)), -9);
            break;
        default: { // any bit pattern
            const quint64 bits = random();
            // Copying the bytes gives the double with this bit pattern without reading an integer
            // through a pointer of the wrong type.
            std::memcpy(&v, &bits, sizeof v);
        }
        }
        // A random pattern can be NaN or infinite; the comparison covers finite values only.
        if (std::isnan(v) || std::isinf(v))
            continue;
        // Seventeen significant digits identify a double uniquely, so the message is enough to
        // rebuild the failing value.
        ASSERT_EQ(cutZeroInEnd(v), reference(v)) << qPrintable(QString::number(v, 'g', 17));
    }
}

TEST(HCommonTest, CompactTextKeepsTheTextInABlockOfItsSize)
{
    // Reserving 40 and then cutting the text to 7 characters leaves a block with much unused room.
    QString grown = QStringLiteral("1234.56000000");
    grown.reserve(40);
    grown.truncate(7);
    // Copying a QString shares its block, so this one has the same spare room and a second owner.
    const QString shared = grown;
    QString empty = QStringLiteral("x");
    empty.clear();
    // Gives the cleared text a block with room but no characters, unlike the null text in the last
    // case.
    empty.reserve(8);
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        { "room to grow", grown },
        { "shared", shared },
        { "exact already", QStringLiteral("2.5") },
        { "empty with room", empty },
        { "null", QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString compact = compactText(c.text);
        EXPECT_EQ(compact, c.text);
        // A null text and an empty one must stay distinct, and operator== does not tell them
        // apart.
        EXPECT_EQ(compact.isNull(), c.text.isNull());
        // At most, not equal: a QString over a literal's static data can report a capacity of 0
        // although it has characters.
        EXPECT_LE(compact.capacity(), compact.size());
    }
    EXPECT_EQ(grown, QStringLiteral("1234.56")) << "the original stays as it was";
}

// ---- Brackets ----

TEST(HCommonTest, MatchBrackets)
{
    // The depth goes up at an open and down at a close, and the pair is complete when it returns
    // to 0. In "f(a(b)c)d" it is 1 at index 1, 2 at 3, 1 at 5 and 0 at 7, giving 1 and 7. Starting
    // at index 2 skips the outer open, so the inner pair at 3 and 5 is found.
    const struct {
        const char *text;
        int start;
        bool found;
        int first, last;
    } cases[] = {
        { "f(a(b)c)d", 0, true, 1, 7 },
        { "f(a(b)c)d", 2, true, 3, 5 },
        { "(a)(b)", 0, true, 0, 2 }, // first complete pair only
        { "a)(b)", 0, false, -1, -1 }, // a close before any open stops the search
        { "((a)", 0, false, 0, -1 }, // never closes
        { "abc", 0, false, -1, -1 },
        { "(a)", 3, false, -1, -1 }, // start at the end
        { "(a)", -1, false, -1, -1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.start));
        // Expected values of -1 show that both outputs are reset even when the search fails. An
        // open that is never closed still reports its own position.
        int first = 99;
        int last = 99;
        EXPECT_EQ(matchBrackets(QLatin1String(c.text), c.start, '(', ')', first, last), c.found);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

TEST(HCommonTest, IsMatchBrackets)
{
    // Equal counts are not enough: "(a))(" has two of each, but the second close comes when
    // nothing is open. Characters before the start are ignored, so "(a(b)" is balanced from index
    // 2. A text without these brackets is balanced, yet a start at its end gives false.
    const struct {
        const char *text;
        int start;
        bool balanced;
    } cases[] = {
        { "(a(b)c)", 0, true },
        { "no brackets", 0, true },
        { "(a", 0, false },
        { "a)(", 0, false },
        { "(a))(", 0, false },
        { "x(a)", 4, false },
        { "(a(b)", 2, true },
        { "[a]", 0, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.start));
        EXPECT_EQ(isMatchBrackets(QLatin1String(c.text), c.start, '(', ')'), c.balanced);
    }
}

TEST(HCommonTest, SearchPairOfChar)
{
    // Unlike matchBrackets, this search skips closes before the first open and does not reset its
    // outputs. In "{a{b}" the depth only falls back to 1, so the first position is written and the
    // last keeps its 99.
    const struct {
        const char *text;
        int start;
        bool found;
        int first, last; // 99: left untouched
    } cases[] = {
        { "a{b{c}d}e", 0, true, 1, 7 },
        { "a{b{c}d}e", 2, true, 3, 5 },
        { "a}{b}", 0, true, 2, 4 }, // closes before the first open are not looked at
        { "abc", 0, false, 99, 99 }, // no open: both untouched
        { "ab{", 0, false, 2, 99 }, // open is the last character
        { "{a{b}", 0, false, 0, 99 }, // never closes
        { "{a}", 5, false, 99, 99 },
        { "{a}", -1, false, 99, 99 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.start));
        int first = 99;
        int last = 99;
        EXPECT_EQ(searchPairOfChar(QLatin1String(c.text), '{', '}', c.start, first, last), c.found);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

// ---- Typed values of fetched texts ----

TEST(HCommonTest, ConvertStrToVar)
{
    // Expected for empty texts of the number and bool types, so that a missing value can be told
    // from a real 0 or false. Empty dates instead give an invalid value of their own type.
    const QVariant emptyText(QStringLiteral(""));
    // A text that is no number reads as 0, but a decimal with more digits than a double can hold
    // stays text, so no digits are lost. Extra zeros do not count as lost digits:
    // 0.1000000000000000000 becomes the double 0.1. Date texts that name no calendar day also stay
    // text.
    const struct {
        const char *name;
        int type;
        QString text;
        QVariant value;
    } cases[] = {
        { "text", 1, QStringLiteral("abc"), QVariant(QStringLiteral("abc")) },
        { "empty text", 1, QString(), QVariant(QString()) },
        { "integer", 2, QStringLiteral("-42"), QVariant(qlonglong(-42)) },
        { "big integer", 8, QStringLiteral("9000000000"), QVariant(qlonglong(9000000000LL)) },
        { "no integer", 2, QStringLiteral("4.5"), QVariant(qlonglong(0)) },
        { "empty integer", 2, QString(), emptyText },
        { "empty big integer", 8, QString(), emptyText },
        { "double", 3, QStringLiteral("2.5"), QVariant(2.5) },
        { "no double", 3, QStringLiteral("x"), QVariant(0.0) },
        { "empty double", 3, QString(), emptyText },
        { "4-byte float", 12, QStringLiteral("1.1"), QVariant(1.1) },
        { "empty 4-byte float", 12, QString(), emptyText },
        { "many digits a double keeps", 3, QStringLiteral("0.1000000000000000000"), QVariant(0.1) },
        { "a decimal no double holds", 3, QStringLiteral("1234567890123456789.0123456789"),
            QVariant(QStringLiteral("1234567890123456789.0123456789")) },
        { "date", 4, QStringLiteral("2024-03-15"), QVariant(QDate(2024, 3, 15)) },
        { "date before 1900", 4, QStringLiteral("1899-12-31"), QVariant(QDate(1899, 12, 31)) },
        { "no calendar day", 4, QStringLiteral("infinity"), QVariant(QStringLiteral("infinity")) },
        { "empty date", 4, QString(), QVariant(QDate()) },
        { "empty date-time", 5, QString(), QVariant(QDateTime()) },
        { "BC date-time", 5, QStringLiteral("0044-03-15 12:00:00 BC"),
            QVariant(QStringLiteral("0044-03-15 12:00:00 BC")) },
        { "bool 1", 6, QStringLiteral("1"), QVariant(true) },
        { "bool other", 6, QStringLiteral("true"), QVariant(false) },
        { "empty bool", 6, QString(), emptyText },
        // A short text keeps every character, zeros after a point too.
        { "text like a decimal", 9, QStringLiteral("12.5000"), QVariant(QStringLiteral("12.5000")) },
        { "text with a version", 9, QStringLiteral("v1.0"), QVariant(QStringLiteral("v1.0")) },
        { "signed text", 9, QStringLiteral("+2.50"), QVariant(QStringLiteral("+2.50")) },
        { "empty text", 9, QString(), QVariant(QString()) },
        { "unknown type", 77, QStringLiteral("x"), QVariant(QStringLiteral("x")) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant v = convertStrToVar(c.text, c.type);
        // The type is checked separately because QVariant treats numbers of different types as
        // equal, such as an integer 0 and a double 0.0.
        EXPECT_EQ(v.userType(), c.value.userType());
        EXPECT_EQ(v, c.value);
    }
}

TEST(HCommonTest, ConvertStrToVarDateTimeIsItsWallClock)
{
    // The time of day must come back exactly as written, without a shift between time zones, and
    // .123 as 123 milliseconds.
    const QVariant v = convertStrToVar(QStringLiteral("1965-07-04 12:30:05.123"), 5);
    ASSERT_EQ(v.userType(), QMetaType::QDateTime);
    EXPECT_EQ(v.toDateTime().date(), QDate(1965, 7, 4));
    EXPECT_EQ(v.toDateTime().time(), QTime(12, 30, 5, 123));
    EXPECT_EQ(v.toDateTime().timeSpec(), Qt::LocalTime);
}

// ---- Text tests and quoting ----

TEST(HCommonTest, ReplaceSpeicalStrIsCaseSensitive)
{
    // The text is changed in place. Both lower-case b are replaced while the capital A is left
    // alone.
    QString s = QStringLiteral("a-b-A-b");
    replaceSpeicalStr(s, QStringLiteral("b"), QStringLiteral("xy"));
    EXPECT_EQ(s, QStringLiteral("a-xy-A-xy"));
    // An empty replacement deletes the matches.
    replaceSpeicalStr(s, QStringLiteral("a"), QString());
    EXPECT_EQ(s, QStringLiteral("-xy-A-xy"));
}

TEST(HCommonTest, StrIsNumber)
{
    // "-*[1-9]+[0-9]*(.*[0-9]+)" with minimal matching: "." is any character,
    // and the exact match succeeds only when the shortest match already spans
    // the whole text, so 12 and 1.5 pass while 123 and 10.5 do not.
    const struct {
        const char *text;
        bool number;
    } cases[] = {
        { "12", true },
        { "99", true },
        { "-12", true },
        { "--12", true },
        { "1.5", true },
        { "1a5", true },
        { "1ab5", true },
        { "123", false },
        { "100", false },
        { "1.25", false },
        { "10.5", false },
        { "5", false },
        { "0.5", false },
        { "05", false },
        { "12a", false },
        { "", false },
        { "-", false },
        { "+12", false },
        { " 12", false },
    };
    // A match needs one digit for [1-9]+ and another for the last [0-9]+, which is why a single 5
    // fails. In 1.5 the ".*" takes the point. For 123 the shortest match is 12, which leaves the 3
    // over, and 0.5 fails because the first digit must not be 0.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strIsNumber(QLatin1String(c.text)), c.number);
    }
}

TEST(HCommonTest, IsNumberIsStrict)
{
    // Allowed are one leading minus, at most one point and ASCII digits, of which there must be at
    // least one. The point may come first or last, but exponents, spaces and a plus sign are
    // refused.
    const struct {
        const char *text;
        bool number;
    } cases[] = {
        { "12", true },
        { "-3", true },
        { "0.5", true },
        { ".5", true },
        { "5.", true },
        { "-0.25", true },
        { "", false },
        { "-", false },
        { ".", false },
        { "-.", false },
        { "1.2.3", false },
        { "1e5", false },
        { " 1", false },
        { "1 ", false },
        { "+1", false },
        { "1-2", false },
        { "--1", false },
        { "abc", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isNumber(QLatin1String(c.text)), c.number);
    }
    // A NUL does not end the text early.
    EXPECT_FALSE(isNumber(QString::fromLatin1("12\0ab", 5)));
    // Only ASCII digits count.
    EXPECT_FALSE(isNumber(QString(QChar(0x0661))));
}

TEST(HCommonTest, IsEnglishOrChinese)
{
    // An empty text passes because it has no character that breaks the rule.
    EXPECT_TRUE(isEnglishOrChinese(QString()));
    EXPECT_TRUE(isEnglishOrChinese(QStringLiteral("abcXYZ")));
    EXPECT_TRUE(isEnglishOrChinese(QStringLiteral("销售Sales")));
    // Both ends of the accepted range, U+4E00 and U+9FA5, are included; the next line tests the
    // first character after it.
    EXPECT_TRUE(isEnglishOrChinese(QString(QChar(0x4E00)) + QChar(0x9FA5)));
    EXPECT_FALSE(isEnglishOrChinese(QString(QChar(0x9FA6))));
    EXPECT_FALSE(isEnglishOrChinese(QStringLiteral("a1")));
    EXPECT_FALSE(isEnglishOrChinese(QStringLiteral("a b")));
    // The full-width comma is not a Chinese character in this sense.
    EXPECT_FALSE(isEnglishOrChinese(QStringLiteral("销售，")));
}

TEST(HCommonTest, InsertQuotation)
{
    // Numbers stay bare; other texts are wrapped in quotes with each inner quote doubled. A text
    // that already is one complete literal is returned unchanged, so quoting twice does no harm.
    // Three quotes are not such a literal, because the one in the middle is not doubled: the three
    // become six, and the outer pair makes eight.
    const struct {
        const char *name;
        QString text;
        QString quoted;
    } cases[] = {
        { "empty", QString(), QStringLiteral("''") },
        { "text", QStringLiteral("abc"), QStringLiteral("'abc'") },
        { "number", QStringLiteral("12.5"), QStringLiteral("12.5") },
        { "negative number", QStringLiteral("-3"), QStringLiteral("-3") },
        { "not a number", QStringLiteral("1.2.3"), QStringLiteral("'1.2.3'") },
        { "lone minus", QStringLiteral("-"), QStringLiteral("'-'") },
        { "inner quote", QStringLiteral("O'Brien"), QStringLiteral("'O''Brien'") },
        { "leading quote only", QStringLiteral("'x"), QStringLiteral("'''x'") },
        { "trailing quote only", QStringLiteral("x'"), QStringLiteral("'x'''") },
        { "lone quote", QStringLiteral("'"), QStringLiteral("''''") },
        { "already quoted", QStringLiteral("'abc'"), QStringLiteral("'abc'") },
        { "already quoted and escaped", QStringLiteral("'O''Brien'"),
            QStringLiteral("'O''Brien'") },
        { "quoted empty", QStringLiteral("''"), QStringLiteral("''") },
        { "quoted, ends in an escaped quote", QStringLiteral("'a'''"), QStringLiteral("'a'''") },
        // 'a'b' is two literals with a b between them, not one literal
        { "unescaped inner quote", QStringLiteral("'a'b'"), QStringLiteral("'''a''b'''") },
        { "three quotes", QStringLiteral("'''"), QStringLiteral("''''''''") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(insertQuotation(c.text), c.quoted);
    }
}

// ---- Rounding ----

TEST(HCommonTest, RoundOff)
{
    // Rounding works on the decimal digits a reader sees. The double for 1.005 is slightly below
    // it, so scaling by 100 and rounding would give 1.00, while the expected result is 1.01. A
    // negative n rounds before the point: with -1, 1234.5678 becomes 1230. Asking for more places
    // than there are digits changes nothing.
    const struct {
        const char *name;
        double x;
        int n;
        double rounded;
    } cases[] = {
        { "half up", 2.345, 2, 2.35 },
        // The decimal a reader sees is rounded, not its binary neighbour.
        { "1.005 rounds as it reads", 1.005, 2, 1.01 },
        { "0.145 rounds as it reads", 0.145, 2, 0.15 },
        { "2.675 rounds as it reads", 2.675, 2, 2.68 },
        { "1.115 rounds as it reads", 1.115, 2, 1.12 },
        { "below the half", 1.0049, 2, 1.0 },
        { "carry through nines", 9.995, 2, 10.0 },
        { "half at the first kept place", 0.005, 2, 0.01 },
        { "below the kept places", 0.0004, 2, 0.0 },
        { "large value", 123456789012.345, 2, 123456789012.35 },
        { "many places", 0.1234567, 20, 0.1234567 },
        // after a longer one: the exponent is read from this value's text only
        { "long text first", 1.2345678901234567e-100, 2, 0.0 },
        { "then a near half", 39.735000000000007, 2, 39.74 },
        // Halves away from zero, as spreadsheet programs show them.
        { "negative half goes down", -2.5, 0, -3.0 },
        { "negative half at two places", -0.125, 2, -0.13 },
        { "positive half at two places", 0.125, 2, 0.13 },
        { "negative below half", -2.51, 0, -3.0 },
        { "whole places", 1234.5678, 0, 1235.0 },
        { "tens", 1234.5678, -1, 1230.0 },
        { "nothing to round", 0.25, 2, 0.25 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // This comparison allows a few units in the last place and takes -0 and 0 as equal, so the
        // sign of zero needs its own checks below.
        EXPECT_DOUBLE_EQ(round_off(c.x, c.n), c.rounded);
    }
    // A negative value rounding to nothing is a plain 0, no "-0" in a text.
    EXPECT_FALSE(std::signbit(round_off(-0.004, 2)));
    EXPECT_FALSE(std::signbit(round_off(-0.4, 0)));
}

TEST(HCommonTest, IsMoreOneDecimalDigits)
{
    // The sign makes no difference, and a whole value such as 3.0 passes too. Zero, infinities and
    // NaN do not.
    EXPECT_TRUE(isMoreOneDecimalDigits(0.01));
    EXPECT_TRUE(isMoreOneDecimalDigits(-0.01));
    EXPECT_TRUE(isMoreOneDecimalDigits(0.05));
    EXPECT_TRUE(isMoreOneDecimalDigits(3.0));
    EXPECT_TRUE(isMoreOneDecimalDigits(-7.25));
    EXPECT_FALSE(isMoreOneDecimalDigits(0.0));
    EXPECT_FALSE(isMoreOneDecimalDigits(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(isMoreOneDecimalDigits(-std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(isMoreOneDecimalDigits(std::numeric_limits<double>::quiet_NaN()));
}

// ---- Lists ----

TEST(HCommonTest, StringListSplitAndJoin)
{
    // Each separator ends an item, and what follows the last one counts only if it is not empty.
    // So "a,," gives a and one empty item, and "," gives a single empty item. A wholly empty text
    // still gives one empty item.
    const struct {
        const char *text;
        QStringList items;
    } cases[] = {
        { "", { QString() } },
        { "a", { "a" } },
        { "a,b", { "a", "b" } },
        { "a,,b", { "a", "", "b" } },
        { "a,b,", { "a", "b" } }, // an empty rest is dropped
        { ",", { "" } },
        { ",a", { "", "a" } },
        { "a,,", { "a", "" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(getStringListFromString(QLatin1String(c.text), ','), c.items);
        const QStringList &items = c.items;
        // The set form splits in the same way but loses order and duplicates, so it is compared
        // with the set of the expected items.
        EXPECT_EQ(getStringListFromString1(QLatin1String(c.text), ','),
            QSet<QString>(items.cbegin(), items.cend()));
    }
    EXPECT_EQ(
        getStringListFromString1(QStringLiteral("a;b;a;;b"), ';'), QSet<QString>({ "a", "b", "" }));
    // Joining keeps empty items, and an empty list gives an empty text.
    EXPECT_EQ(getStringFromStringList({ "a", "", "b" }, ';'), QStringLiteral("a;;b"));
    EXPECT_EQ(getStringFromStringList({}, ';'), QString());
}

TEST(HCommonTest, PartStringKeepsEveryPart)
{
    // Here an empty part after the last comma is kept: "a," gives two parts, where
    // getStringListFromString gives one.
    const struct {
        const char *text;
        QList<QVariant> parts;
    } cases[] = {
        { "", { QVariant(QString()) } },
        { "a", { QVariant("a") } },
        { "a,", { QVariant("a"), QVariant("") } },
        { "a,,b", { QVariant("a"), QVariant(""), QVariant("b") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QList<QVariant> parts = partString(QLatin1String(c.text));
        // The loop below reads both lists by index, so a difference in length has to end the test
        // first.
        ASSERT_EQ(parts.size(), c.parts.size());
        for (int i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts.at(i).userType(), QMetaType::QString);
            EXPECT_EQ(parts.at(i).toString(), c.parts.at(i).toString());
        }
    }
}

TEST(HCommonTest, DoubleListAppends)
{
    const struct {
        const char *text;
        QList<double> appended;
    } cases[] = {
        { "", {} },
        { "1.5", { 1.5 } },
        { "1,2.5,-3", { 1, 2.5, -3 } },
        { "1,x,", { 1, 0 } }, // no number reads as 0; an empty rest is dropped
        { "1,,2", { 1, 0, 2 } },
        { ",", { 0 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The value already in the list must survive, which shows that the numbers are appended
        // and the list is not cleared.
        QList<double> out = { 42 };
        getDoubleListFromString(QLatin1String(c.text), out);
        EXPECT_EQ(out, QList<double>({ 42 }) + c.appended);
    }
}

// ---- Versions, Base64, cell references ----

TEST(HCommonTest, CompareVerNo)
{
    // True means that the first version is not later than the second. Major and minor are compared
    // as numbers, so 8.10 is later than 8.9. A missing or unreadable part counts as 0, which puts
    // 8 before 8.2 and makes x.y equal to 0.0.
    const struct {
        const char *a;
        const char *b;
        bool notLater;
    } cases[] = {
        { "5.6", "5.7", true },
        { "5.7", "5.7", true },
        { "7.2", "7.1", false },
        { "8.2", "8.2", true },
        { "8.10", "8.9", false },
        { "8", "8.2", true },
        { "8.2", "8", false },
        { "4.9", "5.0", true },
        { "6.0", "5.7", false },
        { "5.7.3", "5.7.1", true }, // only major and minor count
        { "", "5.7", true },
        { "x.y", "0.0", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(compareVerNo(QLatin1String(c.a), QLatin1String(c.b)), c.notLater);
    }
}

TEST(HCommonTest, IsBase64LooksForCapitalsInTheFirst52Bytes)
{
    // toHex writes lower-case digits, so the text has no capital letter and is not taken for
    // Base64. The same bytes in Base64 do contain capitals.
    QByteArray hex = QByteArray("\x89PNG\r\n\x1a\n", 8).toHex();
    EXPECT_FALSE(isBase64(hex));
    QByteArray base64 = QByteArray("\x89PNG\r\n\x1a\n", 8).toBase64();
    EXPECT_TRUE(isBase64(base64));
    QByteArray empty;
    EXPECT_FALSE(isBase64(empty));
    // Here the capital is the 52nd byte, the last one looked at; in the next text it is the 53rd
    // and goes unnoticed.
    QByteArray lateCapital = QByteArray(51, 'a') + 'Z';
    EXPECT_TRUE(isBase64(lateCapital));
    QByteArray tooLate = QByteArray(52, 'a') + 'Z';
    EXPECT_FALSE(isBase64(tooLate));
}

TEST(HCommonTest, SearchCellIndexStr)
{
    // A reference is capital letters followed by digits, and it counts only once a further
    // character ends it. In "=A1+B2" the plus at index 3 confirms A1 at 1 and 2, but B2 reaches
    // the end of the text and is not found; with a bracket after it, it is. An open bracket after
    // the digits marks a function name, so the search goes on inside LOG10( and finds A1.
    const struct {
        const char *text;
        int start;
        bool found;
        int first, last;
    } cases[] = {
        { "=A1+B2", 0, true, 1, 2 },
        { "=A1+B2)", 3, true, 4, 5 },
        { "=A1+B2", 3, false, -1, -1 },
        { "=A1", 0, false, -1, -1 }, // a reference at the very end is not found
        { "=AB12*2", 0, true, 1, 4 },
        { "LOG10(A1)", 0, true, 6, 7 }, // LOG10( is a function, not a reference
        { "=A1B2+C3)", 0, true, 6, 7 }, // letters after digits drop the candidate
        { "=a1+b2", 0, false, -1, -1 }, // lower case is no reference
        { "=aB1)", 0, true, 2, 3 },
        { "=12+A)", 0, false, -1, -1 }, // letters without digits
        { "SUM(A1:B2)", 0, true, 4, 5 },
        { "SUM(A1:B2)", 6, true, 7, 8 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.start));
        // A search that finds nothing sets both outputs to -1, unlike a start outside the text,
        // which leaves them at 99.
        int first = 99;
        int last = 99;
        EXPECT_EQ(searchCellIndexStr(QLatin1String(c.text), c.start, &first, &last), c.found);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }

    // Out of range: outputs untouched.
    int first = 99;
    int last = 99;
    EXPECT_FALSE(searchCellIndexStr(QStringLiteral("=A1"), 3, &first, &last));
    EXPECT_FALSE(searchCellIndexStr(QStringLiteral("=A1"), -1, &first, &last));
    EXPECT_EQ(first, 99);
    EXPECT_EQ(last, 99);
    // Null outputs are allowed.
    EXPECT_TRUE(searchCellIndexStr(QStringLiteral("=A1+1"), 0, nullptr, nullptr));
}

// ---- Amount in Chinese capital numerals ----

TEST(HCommonTest, NumberToRMB)
{
    // Digits are read in groups of four, with 万 and 亿 between the groups. A run of zeros between
    // digits is read as one 零: 10000001 is 壹仟万零壹元整. From one yuan up, 整 closes an amount without
    // fen, as in 1.5, 壹元伍角整. Amounts are rounded to the fen first, so 0.005 becomes 壹分 and 1.005
    // becomes 壹元零壹分, where 零 stands for the empty jiao.
    const struct {
        double amount;
        const char *text;
    } cases[] = {
        { 1, "壹元整" }, { 10, "壹拾元整" }, { 101, "壹佰零壹元整" }, { 1001, "壹仟零壹元整" },
        { 1010, "壹仟零壹拾元整" }, { 10100, "壹万零壹佰元整" }, { 101000, "壹拾万零壹仟元整" },
        { 1010101, "壹佰零壹万零壹佰零壹元整" }, { 12345678, "壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元整" },
        { 123456789, "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元整" }, { 1.5, "壹元伍角整" },
        { 1.05, "壹元零伍分" }, { 1.55, "壹元伍角伍分" }, { 1000000.01, "壹佰万元零壹分" },
        // under one yuan: the jiao and fen alone; the cents a reader sees
        { 0.5, "伍角" }, { 0, "零元整" }, { 0.05, "伍分" }, { 0.005, "壹分" }, { 0.55, "伍角伍分" },
        { 1.005, "壹元零壹分" }, { 10000000, "壹仟万元整" },
        { 10000001, "壹仟万零壹元整" }, { 100010000, "壹亿零壹万元整" },
        // a ten-thousands group of zeros under "亿" writes no "万"
        { 100000000, "壹亿元整" }, { 100000001, "壹亿零壹元整" }, { 100000100, "壹亿零壹佰元整" },
        { 100001000, "壹亿零壹仟元整" }, { 1000000000, "壹拾亿元整" },
        { 1000000001.5, "壹拾亿零壹元伍角整" }, { 1000010000, "壹拾亿零壹万元整" },
        // negative amounts
        { -5, "负伍元整" }, { -1234.56, "负壹仟贰佰叁拾肆元伍角陆分" },
        { -100000000, "负壹亿元整" }, { -0.001, "零元整" }, // rounds to zero: no "负"
        // from 10^12 up: 万亿, then 亿亿
        { 1e12, "壹万亿元整" }, { 1000100000000, "壹万零壹亿元整" },
        { 1234567890123.45, "壹万贰仟叁佰肆拾伍亿陆仟柒佰捌拾玖万零壹佰贰拾叁元肆角伍分" },
        { 1000000000001, "壹万亿零壹元整" }, { 1e16, "壹亿亿元整" },
        { 100000000000000000.0, "壹拾亿亿元整" }, { 20000000000000, "贰拾万亿元整" },
        // not finite: nothing to read
        { std::numeric_limits<double>::quiet_NaN(), "零元整" },
    };
    for (const auto &c : cases) {
        // std::to_string prints six decimals, enough to tell even the smallest amounts in the
        // table apart.
        SCOPED_TRACE(std::to_string(c.amount));
        EXPECT_EQ(NumberToRMB(c.amount), QString::fromUtf8(c.text));
    }
}
