#include "spreadsheet/sheet/HSheet.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTime>

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellTypeInfos.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::ScopedDefaultLocale;

// Number and currency tables group with "," and write "." for decimals, as
// the Chinese locale does; the date tests switch to C for English names.
class HSheetFormatTest : public ::testing::Test
{
protected:
    // A record at (column, row) of the given type, format and pooled text
    // ("" leaves the record without text).
    HCellData *cell(int column, int row, HStyle::HCellType type, int property,
                    const QString &text)
    {
        HCellData *p = sheet.getCellDataP(column, row, true);
        p->m_cellType = type;
        p->m_property = quint16(property);
        p->setTextIndex(text.isEmpty() ? 0 : book.textsLibrary()->appendText(text));
        return p;
    }

    // A free-standing record for the formatters that take a value.
    HCellData record(int property, bool showZero = true)
    {
        HCellData r(&book);
        r.m_property = quint16(property);
        r.m_isShowZero = showZero;
        return r;
    }

    const ScopedDefaultLocale m_locale {QLocale(QLocale::Chinese, QLocale::China)};
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
};

} // namespace

// ---- Values ----

TEST_F(HSheetFormatTest, NumberFormats)
{
    const struct {
        double value;
        int property;
        const char *text;
    } cases[] = {
        // property: pattern, decimals, trailing zeros dropped
        {2.5, 0, "3"}, // halves away from zero, as spreadsheet programs round
        {-2.5, 0, "-3"},
        {-0.125, 4, "-0.13"},
        {-0.004, 4, "0.00"}, // rounds to nothing: no minus sign
        {1234.5678, 0, "1235"},
        {1234.5, 1, "1234.5"}, // "1234.50", one zero dropped
        {1234.567, 1, "1234.57"},
        {0, 1, "0.0"}, // zero as the format code shows it: "#0.0#"
        {0.125, 2, "0.13"},
        {1234.5678, 3, "1,235"},
        {1234567.891, 4, "1,234,567.89"},
        {2.25, 5, "2.250"},
        {1234.5, 6, "1,234.500"},
        {1234.5, 7, "1,234.5"}, // two zeros dropped
        {1234, 7, "1,234.0"}, // only zeros go, never the point
        {0, 7, "0.0"},
        {0, 9, "0.0"},
        {0, 10, "0.00"},
        {1234.56, 8, "1,234.56"},
        {1234.5, 8, "1,234.5"},
        {2.5, 9, "2.5"},
        {2, 9, "2.0"},
        {2.51, 9, "2.51"}, // the second drop stops at a non-zero digit
        {2, 10, "2.00"},
        {1234.5, 11, "1,234.50"},
        {2.5, 12, "2.5000"},
        {0, 12, "0.0000"},
        {1234.5, 13, "1,234.5000"},
        {2.5, 14, "2.50"},
        {1234.5, 15, "1,234.50"},
        // unknown formats: the shortest plain text
        {2.5, 16, "2.5"},
        {1234.5, -1, "1234.5"},
        {3, 99, "3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " / " + std::to_string(c.property));
        const QString text = HSheet::getDataCellNumber(c.value, c.property);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_EQ(text.capacity(), text.size()) << "a number cell's text keeps no room to grow";
    }
}

// Grouped formats follow the default locale, its number options included;
// plain ones never group and always write ".".
TEST_F(HSheetFormatTest, NumberFormatsFollowTheDefaultLocale)
{
    QLocale german(QLocale::German, QLocale::Germany);
    QLocale ungrouped = german;
    ungrouped.setNumberOptions(QLocale::OmitGroupSeparator);
    const struct {
        const QLocale &locale;
        int property;
        const char *text;
    } cases[] = {
        { german, 4, "1.234.567,89" },
        { german, 7, "1.234.567,891" },
        { german, 1, "1234567.89" },
        { ungrouped, 4, "1234567,89" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const ScopedDefaultLocale scope(c.locale);
        EXPECT_EQ(HSheet::getDataCellNumber(1234567.891, c.property), QString::fromUtf8(c.text));
    }
}

TEST_F(HSheetFormatTest, NumberTexts)
{
    const struct {
        const char *name;
        const char *text;
        int property;
        bool showZero;
        const char *shown;
    } cases[] = {
        {"no number", "abc", 2, true, "abc"},
        {"no number, zeros hidden", "abc", 2, false, "abc"},
        {"tiny value hidden", "1e-9", 2, false, ""},
        {"tiny negative hidden", "-1e-9", 2, false, ""},
        {"zero hidden", "0", 2, false, ""},
        {"zero shown", "0", 2, true, "0.00"},
        {"tiny value shown", "1e-9", 0, true, "0"},
        {"just above the limit", "0.00000002", 5, false, "0.000"},
        {"formatted", "1234.5", 4, false, "1,234.50"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const HCellData r = record(c.property, c.showZero);
        EXPECT_EQ(HSheet::getDataCellNumber(QString::fromUtf8(c.text), &r),
                  QString::fromUtf8(c.shown));
    }
}

// A number text is formatted from its exact decimal, never through a
// double: 64-bit integers and decimals keep every digit, a double's text
// rounds as it reads, and an unknown format shows the text as it is.
TEST_F(HSheetFormatTest, NumberTextsFormatTheirExactDecimal)
{
    const ScopedDefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        const char *name;
        HStyle::HCellType type;
        int property;
        const char *text;
        const char *shown;
    } cases[] = {
        {"2^53 + 1 grouped", HStyle::Number, 3, "9007199254740993", "9,007,199,254,740,993"},
        {"10^16 + 1 with a decimal", HStyle::Number, 8, "10000000000000001",
         "10,000,000,000,000,001.0"},
        {"largest 64-bit integer", HStyle::Number, 2, "9223372036854775807",
         "9223372036854775807.00"},
        {"decimal past a double", HStyle::Number, 4, "12345678901234567890.125",
         "12,345,678,901,234,567,890.13"},
        {"numeric(20,12)", HStyle::Number, 12, "0.000012345678", "0.0000"},
        {"double's shortest text", HStyle::Number, 15, "123456789.01", "123,456,789.01"},
        {"exponent text", HStyle::Number, 3, "1e+23", "100,000,000,000,000,000,000,000"},
        {"tiny exponent text", HStyle::Number, 5, "6.02214076e-23", "0.000"},
        {"tiny negative rounds to zero", HStyle::Number, 0, "-4e-9", "0"},
        {"half at the last kept digit", HStyle::Number, 2, "2.675", "2.68"},
        {"unknown format: the text itself", HStyle::Number, 99, "1.50", "1.50"},
        {"unknown format: an exponent stays", HStyle::Number, 99, "5e-324", "5e-324"},
        {"zero under #0.0#", HStyle::Number, 1, "0", "0.0"},
        {"currency of 2^53 + 1", HStyle::CurrencyType, 9, "9007199254740993",
         "$9,007,199,254,740,993.00"},
        {"currency of a long decimal", HStyle::CurrencyType, 1, "1234.505", "¥1234.51"},
        {"currency of a negative past a double", HStyle::CurrencyType, 7,
         "-10000000000000001.5", "(¥10,000,000,000,000,001.50)"},
        {"percent of 2^53 + 1", HStyle::Percent, 0, "9007199254740993", "900719925474099300%"},
        {"percent of a decimal", HStyle::Percent, 2, "0.123456785", "12.35%"},
        {"currency text with blanks", HStyle::CurrencyType, 1, " 1234.5 ", "¥1234.50"},
        {"no number in a currency cell", HStyle::CurrencyType, 1, "call us", "call us"},
        {"no number in a percent cell", HStyle::Percent, 1, "N/A", "N/A"},
        // Capital numerals of the exact amount, past what a double holds.
        {"capitals of 2^53 + 1", HStyle::CurrencyType, 10, "9007199254740993",
         "玖仟零柒万壹仟玖佰玖拾贰亿伍仟肆佰柒拾肆万零玖佰玖拾叁元整"},
        {"capitals of a long decimal", HStyle::CurrencyType, 11, "9007199254740993.07",
         "人民币玖仟零柒万壹仟玖佰玖拾贰亿伍仟肆佰柒拾肆万零玖佰玖拾叁元零柒分"},
        {"capitals keep the fen of 10^17", HStyle::CurrencyType, 10, "100000000000000000.01",
         "壹拾亿亿元零壹分"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HCellData r = record(c.property);
        r.m_cellType = c.type;
        EXPECT_EQ(sheet.getDataCellShowText(QString::fromUtf8(c.text), 0, 0, &r),
                  QString::fromUtf8(c.shown));
    }
}

TEST_F(HSheetFormatTest, PlainTextHidesOnlyALoneZero)
{
    const HCellData hidden = record(0, false);
    const HCellData shown = record(0, true);
    EXPECT_EQ(HSheet::getDataCellText(QStringLiteral("0"), &hidden), QString());
    EXPECT_EQ(HSheet::getDataCellText(QStringLiteral("0"), &shown), QStringLiteral("0"));
    for (const char *kept : {"0.0", " 0", "00", "O", ""}) {
        SCOPED_TRACE(kept);
        EXPECT_EQ(HSheet::getDataCellText(QString::fromUtf8(kept), &hidden),
                  QString::fromUtf8(kept));
    }
}

TEST_F(HSheetFormatTest, CurrencyFormats)
{
    const struct {
        double value;
        int property;
        bool showZero;
        const char *text;
    } cases[] = {
        {1234.5, 0, true, "¥1235"},
        {-1234.5, 0, true, "-¥1235"}, // halves away from zero
        {-3.456, 1, true, "-¥3.46"},
        {1234.56, 2, true, "¥1,235"},
        {-1234.56, 2, true, "-¥1,235"},
        {1234.56, 3, true, "¥1,234.6"},
        {-1234.567, 4, true, "-¥1,234.57"},
        // no negative form: the minus sign follows the currency sign
        {-3, 5, true, "¥-3"},
        {-1234.567, 6, true, "¥-1,234.57"},
        {-1234.5, 7, true, "(¥1,234.50)"},
        {1234.5, 7, true, "¥1,234.50"},
        {-1234.5, 8, true, "($1,235)"},
        {-1234.5, 9, true, "($1,234.50)"},
        {1234.5, 9, true, "$1,234.50"},
        {101, 10, true, "壹佰零壹元整"},
        {1.05, 11, true, "人民币壹元零伍分"},
        // zero: blank only when exactly 0 and zeros are hidden
        {0, 0, true, "¥0"},
        {0, 0, false, ""},
        {0, 10, false, ""},
        {0.001, 1, false, "¥0.00"},
        {-0.004, 7, true, "¥0.00"}, // rounds to 0, so the positive form
        // the decimal a reader sees is rounded, not its binary neighbour
        {2.675, 9, true, "$2.68"},
        {1.005, 1, true, "¥1.01"},
        {-1.115, 4, true, "-¥1.12"},
        {0.5, 10, true, "伍角"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " / " + std::to_string(c.property));
        const HCellData r = record(c.property, c.showZero);
        EXPECT_EQ(HSheet::getDataCellCurrency(c.value, &r), QString::fromUtf8(c.text));
    }
    const HCellData unknown = record(12);
    EXPECT_TRUE(HSheet::getDataCellCurrency(5, &unknown).isNull());
}

TEST_F(HSheetFormatTest, PercentFormats)
{
    const struct {
        double value;
        int decimals;
        bool showZero;
        const char *text;
    } cases[] = {
        {0.5, 0, true, "50%"},
        {0.125, 0, true, "13%"}, // 12.5 rounded away from zero
        {-0.125, 0, true, "-13%"},
        {0.125, 1, true, "12.5%"},
        {0.125, 2, true, "12.50%"},
        {-0.25, 1, true, "-25.0%"},
        {12.34375, 2, true, "1234.38%"}, // never grouped
        {0, 0, true, "0%"},
        {0, 2, false, ""},
        {0.0001, 0, false, "0%"}, // only an exact 0 is blank
        // the decimal a reader sees is rounded, not its binary neighbour
        {0.145, 0, true, "15%"},
        {0.01005, 2, true, "1.01%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " / " + std::to_string(c.decimals));
        const HCellData r = record(c.decimals, c.showZero);
        EXPECT_EQ(HSheet::getDataCellPercent(c.value, &r), QString::fromUtf8(c.text));
    }
}

TEST_F(HSheetFormatTest, DateFormats)
{
    const ScopedDefaultLocale c(QLocale::c());
    const char *const byProperty[] = {
        "2020-03-05", "2020/03/05", "2020-3-5", "2020/3/5", "2020-03", "2020/03",
        "03/05/2020", "Thursday, March 05, 2020", "March 5, 2020", "03/5/20", "03.05.2020",
        "2020-03-05", // above 10
    };
    for (int property = 0; property < int(std::size(byProperty)); ++property) {
        SCOPED_TRACE(property);
        const HCellData r = record(property);
        EXPECT_EQ(HSheet::getDataCellDate(QStringLiteral("2020-03-05"), &r),
                  QString::fromUtf8(byProperty[property]));
    }
}

TEST_F(HSheetFormatTest, DateInputs)
{
    const struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"2020-3-5", "2020-03-05"},
        {"2020-03-05T07:08:09", "2020-03-05"},
        {"2020-03-05T07:08:09.250", "2020-03-05"},
        {"2020-03-05 07:08:09", "2020-03-05"},
        {"2020-03-05 07:08:09.250", "2020-03-05"},
        // a database's finer fraction and the offset of a repeated hour
        {"2020-03-05 07:08:09.250123", "2020-03-05"},
        {"2024-11-03 01:30:00-04", "2024-11-03"},
        {"07:08:09", "1900-01-01"}, // a time alone gets Qt's default date
        // not read as dates: shown as they are
        {"hello", "hello"},
        {"20200305", "20200305"},
        {"2020-13-05", "2020-13-05"},
        {"2020-03-05 7:08:09", "2020-03-05 7:08:09"}, // hours need two digits
        {"", ""},
    };
    const HCellData r = record(0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HSheet::getDataCellDate(QString::fromUtf8(c.text), &r),
                  QString::fromUtf8(c.shown));
    }
}

TEST_F(HSheetFormatTest, DateTimeFormats)
{
    const QDateTime dateTime(QDate(2020, 3, 5), QTime(7, 8, 9));
    const char *const byFormat[] = {
        "2020-03-05 07:08:09", "2020/03/05 07:08:09", "2020-3-5 7:08", "2020-3-5 7:08",
        "07:08:09",            "07:08:09",            "03/05/2020 07:08:09", "03/05/2020 07:08:09",
        "7:08",                "7:08",                "7:08:09",       "7:08:09",
        "07:08",               "07:08",
    };
    for (int format = 0; format < int(std::size(byFormat)); ++format) {
        SCOPED_TRACE(format);
        EXPECT_EQ(HSheet::getDataCellDateTime(dateTime, format),
                  QString::fromUtf8(byFormat[format]));
    }
    for (const int other : {14, -1, 1000}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(HSheet::getDataCellDateTime(dateTime, other),
                  QStringLiteral("2020-03-05 07:08:09"));
    }
    // 12-hour patterns need an AM/PM marker; without one "h" counts to 23.
    EXPECT_EQ(HSheet::getDataCellDateTime(QDateTime(QDate(2020, 3, 5), QTime(17, 8, 9)), 8),
              QStringLiteral("17:08"));
}

TEST_F(HSheetFormatTest, TimeInputs)
{
    const struct {
        const char *text;
        int property;
        const char *shown;
    } cases[] = {
        {"2020-03-05T07:08:09", 4, "07:08:09"},
        {"2020-03-05 07:08:09.250", 0, "2020-03-05 07:08:09"},
        {"07:08:09", 9, "7:08"},
        {"07:08:09.5", 10, "7:08:09"},
        {"2020-03-05", 0, "2020-03-05 00:00:00"},
        {"2020-3-5T07:08:09", 99, "2020-03-05 07:08:09"},
        {"2020-03-05 07:08:09.123456", 0, "2020-03-05 07:08:09"},
        {"2024-11-03 01:30:00.5-05", 4, "01:30:00"},
        {"2024-11-03 01:30:00+05:30", 4, "01:30:00"},
        // not read as times: shown as they are
        {"7:08:09", 4, "7:08:09"},
        {"25:00:00", 4, "25:00:00"},
        {"noon", 4, "noon"},
        {"", 4, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const HCellData r = record(c.property);
        EXPECT_EQ(HSheet::getDataCellTime(QString::fromUtf8(c.text), &r),
                  QString::fromUtf8(c.shown));
    }
}

// ---- Cells ----

TEST_F(HSheetFormatTest, ShownTextByCellType)
{
    const ScopedDefaultLocale c(QLocale::c());
    cell(1, 1, HStyle::Number, 9, QStringLiteral("2"));
    cell(2, 1, HStyle::Number, 2, QStringLiteral("abc"));
    cell(3, 1, HStyle::DateType, 9, QStringLiteral("2020-03-05"));
    cell(4, 1, HStyle::DateType, 0, QStringLiteral("hello"));
    cell(5, 1, HStyle::TimeType, 9, QStringLiteral("2020-03-05 07:08:09"));
    cell(6, 1, HStyle::Text, 0, QStringLiteral("0"))->m_isShowZero = false;
    cell(7, 1, HStyle::BarCode, 3, QStringLiteral("0"));
    cell(8, 1, HStyle::Text, 0, QStringLiteral("plain"));
    const struct {
        int column;
        const char *shown;
    } cases[] = {
        {1, "2.0"}, {2, "abc"}, {3, "03/5/20"}, {4, "hello"},
        {5, "7:08"}, {6, ""},   {7, "0"},       {8, "plain"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(sheet.getDataCellShowText(c.column, 1), QString::fromUtf8(c.shown));
    }

    // Without a record: "", and no record is made.
    EXPECT_EQ(sheet.getDataCellShowText(1, 5), QString());
    EXPECT_EQ(sheet.getCellDataPConst(1, 5), nullptr);
    EXPECT_EQ(sheet.getDataCellShowText(1, 5, nullptr), QString());
}

TEST_F(HSheetFormatTest, CellsWithoutTextShowNothing)
{
    const HStyle::HCellType types[] = {
        HStyle::Text,       HStyle::Number,     HStyle::DateType,
        HStyle::TimeType,   HStyle::CurrencyType, HStyle::Percent,
        HStyle::DateWidget, HStyle::DateTimeWidget,
    };
    book.m_isPrinting = true;
    for (const HStyle::HCellType type : types) {
        SCOPED_TRACE(int(type));
        HCellData *p = cell(1, 1, type, 0, QString());
        p->m_isExpression = true;
        // A cached value does not bring a cell without text to life.
        sheet.m_cellsExpressValue->insert(HCell(1, 1), QStringLiteral("5"));
        EXPECT_EQ(sheet.getDataCellShowText(1, 1), QString());
    }
}

TEST_F(HSheetFormatTest, ExpressionCellsShowTheirComputedValue)
{
    HCellData *text = cell(1, 1, HStyle::Text, 0, QStringLiteral("=A2+1"));
    text->m_isExpression = true;
    HCellData *number = cell(2, 1, HStyle::Number, 2, QStringLiteral("=A2*2"));
    number->m_isExpression = true;
    // cached, but not an expression: its value shows only while printing
    cell(3, 1, HStyle::Text, 0, QStringLiteral("stored"));
    // an expression the cache does not hold
    cell(4, 1, HStyle::Text, 0, QStringLiteral("=Z9"))->m_isExpression = true;
    sheet.m_cellsExpressValue->insert(HCell(1, 1), QStringLiteral("8"));
    sheet.m_cellsExpressValue->insert(HCell(2, 1), QStringLiteral("1234.5"));
    sheet.m_cellsExpressValue->insert(HCell(3, 1), QStringLiteral("computed"));

    const auto shown = [&] {
        QStringList texts;
        for (int column = 1; column <= 4; ++column)
            texts << sheet.getDataCellShowText(column, 1);
        return texts.join(QLatin1Char('|'));
    };
    EXPECT_EQ(shown(), QStringLiteral("8|1234.50|stored|=Z9"));
    // a design sheet shows the expressions themselves
    sheet.m_isShowExpressValue = false;
    EXPECT_EQ(shown(), QStringLiteral("=A2+1|=A2*2|stored|=Z9"));
    // printing shows every cached value
    book.m_isPrinting = true;
    EXPECT_EQ(shown(), QStringLiteral("8|1234.50|computed|=Z9"));
}

TEST_F(HSheetFormatTest, CurrencyAndPercentAreFormattedOnlyWhilePrinting)
{
    cell(1, 1, HStyle::CurrencyType, 7, QStringLiteral("-1234.5"));
    cell(2, 1, HStyle::Percent, 1, QStringLiteral("0.125"));
    // currency: the cached value whether or not the cell is an expression
    cell(3, 1, HStyle::CurrencyType, 1, QStringLiteral("1"));
    // percent: the cached value of an expression cell, 0 without one
    cell(4, 1, HStyle::Percent, 0, QStringLiteral("=B9"))->m_isExpression = true;
    cell(5, 1, HStyle::Percent, 0, QStringLiteral("=B8"))->m_isExpression = true;
    sheet.m_cellsExpressValue->insert(HCell(3, 1), QStringLiteral("2.5"));
    sheet.m_cellsExpressValue->insert(HCell(4, 1), QStringLiteral("0.5"));

    const auto shown = [&] {
        QStringList texts;
        for (int column = 1; column <= 5; ++column)
            texts << sheet.getDataCellShowText(column, 1);
        return texts.join(QLatin1Char('|'));
    };
    EXPECT_EQ(shown(), QStringLiteral("-1234.5|0.125|1|=B9|=B8"));
    book.m_isPrinting = true;
    EXPECT_EQ(shown(), QString::fromUtf8("(¥1,234.50)|12.5%|¥2.50|50%|0%"));
    // Without shown expression values a percent expression reads its own text.
    sheet.m_isShowExpressValue = false;
    EXPECT_EQ(sheet.getDataCellShowText(4, 1), QStringLiteral("0%"));
}

TEST_F(HSheetFormatTest, ComboCellsShowOptionValues)
{
    HCellTypeInfo info;
    info.setControlOptions({{QStringLiteral("a"), QStringLiteral("Apple")},
                            {QStringLiteral("b"), QStringLiteral("Banana")}});
    const struct {
        HStyle::HCellType type;
        const char *text;
        const char *shown;
    } cases[] = {
        {HStyle::ComboBox, "a,x,b", "Apple,Banana"},
        {HStyle::ComboEdit, "b,a", "Banana,Apple"}, // in the order of the text
        {HStyle::ComboBox, "x,a", "Apple"},
        {HStyle::ComboBox, "a,", "Apple"},
        {HStyle::ComboBox, "x", ""},
        {HStyle::ComboBox, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        cell(1, 1, c.type, 0, QString::fromUtf8(c.text));
        sheet.cellTypeInfos().setCellTypeInfo(HCell(1, 1), info);
        EXPECT_EQ(sheet.getDataCellShowText(1, 1), QString::fromUtf8(c.shown));
    }
}

TEST_F(HSheetFormatTest, DateWidgets)
{
    const struct {
        HStyle::HCellType type;
        int style;
        const char *shown;
    } cases[] = {
        {HStyle::DateWidget, 0, "2020-03-05"},
        {HStyle::DateWidget, 1, "2020/03/05"},
        {HStyle::DateWidget, 2, "20200305"},
        {HStyle::DateWidget, 3, "2020-03"},
        {HStyle::DateWidget, 4, "2020/03"},
        {HStyle::DateWidget, 5, "202003"},
        {HStyle::DateWidget, 6, "2020-03-05"},
        {HStyle::DateTimeWidget, 0, "2020-03-05 07:08:09"},
        {HStyle::DateTimeWidget, 1, "2020/03/05 07:08:09"},
        {HStyle::DateTimeWidget, 2, "20200305 07:08:09"},
        {HStyle::DateTimeWidget, 3, "2020-03-05 07:08:09"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(int(c.type)) + " / " + std::to_string(c.style));
        HCellData *p = cell(1, 1, c.type, 0, QStringLiteral("2020-03-05T07:08:09"));
        HCellTypeInfo info;
        info.setDateStyle(c.style);
        sheet.cellTypeInfos().setCellTypeInfo(HCell(1, 1), info);
        EXPECT_EQ(sheet.getDataCellShowText(1, 1), QString::fromUtf8(c.shown));
        // A given text is formatted alike; one that is no date gives the
        // cell's own text, not the given one.
        EXPECT_EQ(sheet.getDataCellShowText(QStringLiteral("2020-03-05 07:08:09"), 1, 1, p),
                  QString::fromUtf8(c.shown));
        EXPECT_EQ(sheet.getDataCellShowText(QStringLiteral("junk"), 1, 1, p),
                  QStringLiteral("2020-03-05T07:08:09"));
    }
    HCellData *stored = cell(2, 1, HStyle::DateWidget, 0, QStringLiteral("someday"));
    EXPECT_EQ(sheet.getDataCellShowText(2, 1), QStringLiteral("someday"));
    stored->setTextIndex(0);
    EXPECT_EQ(sheet.getDataCellShowText(QStringLiteral("2020-03-05"), 2, 1, stored), QString());
}

// The given-text form formats by type whatever the workbook is doing; the
// report library formats output values with a design sheet's records.
TEST_F(HSheetFormatTest, GivenTextsByCellType)
{
    const ScopedDefaultLocale c(QLocale::c());
    const struct {
        HStyle::HCellType type;
        int property;
        bool showZero;
        const char *text;
        const char *shown;
    } cases[] = {
        {HStyle::Number, 2, true, "3.14159", "3.14"},
        {HStyle::Number, 2, false, "1e-9", ""},
        {HStyle::DateType, 1, true, "2020-03-05", "2020/03/05"},
        {HStyle::TimeType, 4, true, "2020-03-05 07:08:09", "07:08:09"},
        {HStyle::CurrencyType, 1, true, "-3.456", "-¥3.46"},
        // A text that is no number shows itself, NULL (the empty text)
        // nothing, in every number format; NaN and the infinities read as
        // databases write them.
        {HStyle::CurrencyType, 1, true, "abc", "abc"},
        {HStyle::CurrencyType, 9, true, "", ""},
        {HStyle::CurrencyType, 10, true, "", ""},
        {HStyle::Percent, 1, true, "", ""},
        {HStyle::Percent, 1, true, "N/A", "N/A"},
        {HStyle::Number, 2, true, "", ""},
        {HStyle::Number, 2, true, "nan", "NaN"},
        {HStyle::CurrencyType, 9, true, "inf", "Infinity"},
        {HStyle::Percent, 0, true, "-inf", "-Infinity"},
        {HStyle::Percent, 1, true, "0.125", "12.5%"},
        {HStyle::Text, 0, false, "0", ""},
        {HStyle::ComboBox, 0, false, "0", ""},
        {HStyle::Text, 0, false, "0.0", "0.0"},
        {HStyle::BarCode, 0, true, "12345", "12345"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        HCellData r = record(c.property, c.showZero);
        r.m_cellType = c.type;
        EXPECT_EQ(sheet.getDataCellShowText(QString::fromUtf8(c.text), 0, 0, &r),
                  QString::fromUtf8(c.shown));
    }
}
