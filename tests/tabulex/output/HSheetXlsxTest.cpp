#include "tabulex/output/HSheetXlsx.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

#include <functional>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/sheet/HPageHeaderSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tests/support/TestSupport.h"

namespace {

// ---- Reading a written workbook back ----

// The <c> element of a cell with its style attribute taken out, so that
// expectations read as the value alone; empty when the cell is missing.
QString cellXml(const QByteArray &sheetXml, const QString &ref)
{
    const QRegularExpression re(QStringLiteral("<c r=\"%1\"[^>]*?(/>|>.*?</c>)").arg(ref),
        QRegularExpression::DotMatchesEverythingOption);
    QString c = re.match(QString::fromUtf8(sheetXml)).captured(0);
    return c.remove(QRegularExpression(QStringLiteral(" s=\"\\d+\"")));
}

int styleIndex(const QByteArray &sheetXml, const QString &ref)
{
    const QRegularExpression re(QStringLiteral("<c r=\"%1\" s=\"(\\d+)\"").arg(ref));
    return re.match(QString::fromUtf8(sheetXml)).captured(1).toInt();
}

// The n-th child element `tag` inside the section `section` of styles.xml.
QString nthElement(const QByteArray &styles, const QString &section, const QString &tag, int n)
{
    const QString text = QString::fromUtf8(styles);
    const int from = text.indexOf(QLatin1Char('<') + section);
    const int to = text.indexOf(QStringLiteral("</") + section, from);
    const QString part = text.mid(from, to - from);
    const QRegularExpression re(QStringLiteral("<%1\\b(?:[^>]*/>|.*?</%1>)").arg(tag));
    auto it = re.globalMatch(part);
    for (int i = 0; it.hasNext(); ++i) {
        const auto m = it.next();
        if (i == n)
            return m.captured(0);
    }
    return {};
}

int attr(const QString &element, const char *name)
{
    const QRegularExpression re(QStringLiteral("%1=\"(\\d+)\"").arg(QLatin1String(name)));
    return re.match(element).captured(1).toInt();
}

// The number format text of a cell ("" for the general format).
QString numFormat(const QByteArray &styles, int style)
{
    const int id = attr(nthElement(styles, "cellXfs", "xf", style), "numFmtId");
    if (id == 0)
        return {};
    const QRegularExpression re(QStringLiteral("<numFmt numFmtId=\"%1\" formatCode=\"([^\"]*)\"").arg(id));
    QString code = re.match(QString::fromUtf8(styles)).captured(1);
    return code.replace(QLatin1String("&quot;"), QLatin1String("\""));
}

// The texts a spreadsheet program shows in the first column of the first
// worksheet, one a row: the workbook converted to tab-separated text by
// the office suite, which writes each cell as it shows it. Empty when the
// conversion fails (`log` then says why).
QStringList shownBySpreadsheetProgram(const QString &xlsx, const QString &workDir, QString &log)
{
    const QString outDir = workDir + QStringLiteral("/shown");
    // Separator tab (9), quote ("), UTF-8 (76), from line 1; the locale of
    // its number formats, whatever the machine's: English.
    log = TestSupport::officeConvert(xlsx,
        QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76,1"), outDir,
        workDir + QStringLiteral("/profile"), { QStringLiteral("LC_ALL=C.UTF-8") });
    QFile csv(outDir + QLatin1Char('/') + QFileInfo(xlsx).completeBaseName()
        + QStringLiteral(".csv"));
    if (!csv.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    for (const QString &line : QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'))) {
        QString first = line.section(QLatin1Char('\t'), 0, 0);
        if (first.size() >= 2 && first.startsWith(QLatin1Char('"')) && first.endsWith(QLatin1Char('"')))
            first = first.mid(1, first.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
        texts.append(first);
    }
    return texts;
}

// Tests that compare with the office suite take the grid's texts in English:
// names of days and months and "," grouping, as the suite writes them.
using TestSupport::ScopedDefaultLocale;

class HSheetXlsxTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A generated sheet of `columns` x `rows` data cells.
    HReportSheet *newSheet(const QString &name, int columns, int rows)
    {
        auto *sheet = new HReportSheet(&report);
        sheets.append(sheet);
        owned.emplace_back(sheet);
        sheet->setSheetName(name);
        sheet->setColumnCount(columns + 1);
        sheet->setRowCount(rows + 1);
        return sheet;
    }

    // A cell with a record, its shown text and its actual value.
    HCellData *setCell(HReportSheet *sheet, int x, int y, const QString &text,
        const QString &actual = QString())
    {
        sheet->setSingleCellText(x, y, text, "");
        HCellData *cell = sheet->getCellDataP(x, y, true);
        if (!actual.isNull())
            sheet->actualValues.insert(HCell(x, y), actual);
        return cell;
    }

    // A cell as setCell makes it, of a cell type, a data type and a format.
    HCellData *setTypedCell(HReportSheet *sheet, int x, int y, const QString &text,
        const QString &actual, HStyle::HCellType type, QVariant::Type dataType, int property)
    {
        HCellData *cell = setCell(sheet, x, y, text, actual);
        cell->m_cellType = type;
        cell->m_dataType = dataType;
        cell->m_property = quint16(property);
        return cell;
    }

    QByteArray part(const QString &member) const { return TestSupport::zipMember(path, member); }

    int save(bool byPage = false)
    {
        HSheetXlsx writer(&report);
        return byPage ? writer.saveToXlsxFileByPageSheet(sheets, path)
                      : writer.saveToXlsxFile(sheets, path);
    }

    QTemporaryDir dir;
    QString path = dir.filePath("out.xlsx");
    HTabulex report { nullptr, 0 };
    QList<HSheet *> sheets;
    std::vector<std::unique_ptr<HReportSheet>> owned;
};

} // namespace

// ---- Cell values and number formats ----

TEST_F(HSheetXlsxTest, WritesEachValueKindWithItsNumberFormat)
{
    const struct {
        const char *name;
        HStyle::HCellType type;
        QVariant::Type dataType;
        int property;
        const char *text, *actual;
        bool notCalcExpr, showZero;
        const char *cell, *format;
    } cases[] = {
        { "number with grouping", HStyle::Number, QVariant::Double, 4, "1234.5", "1234.5", false,
            true, "<c r=\"A1\"><v>1234.5</v></c>", "#,##0.00" },
        // The conditional section shows zero as nothing.
        { "number, zero hidden", HStyle::Number, QVariant::Double, 4, "1234.5", "1234.5", true,
            false, "<c r=\"A1\"><v>1234.5</v></c>", "[red][=0]\"\";#,##0.00" },
        { "text, zero hidden", HStyle::Text, QVariant::String, 0, "abc", "abc", true, false,
            "<c r=\"A1\" t=\"inlineStr\"><is><t>abc</t></is></c>", "[red][=0]\"\"" },
        { "tiny number becomes 0", HStyle::Number, QVariant::Int, 0, "0", "0.000000001", false,
            false, "<c r=\"A1\"><v>0</v></c>", "#0" },
        { "tiny number kept when zero shows", HStyle::Number, QVariant::Double, 0, "0", "1e-09",
            false, true, "<c r=\"A1\"><v>1e-9</v></c>", "#0" },
        // Numbers as the text-to-number reading takes them: blanks and a
        // plus sign allowed, a trailing sign or a hexadecimal not.
        { "number with blanks and plus", HStyle::Number, QVariant::Double, 0, "7", " +7.25 ",
            false, true, "<c r=\"A1\"><v>7.25</v></c>", "#0" },
        { "negative exponent number", HStyle::Number, QVariant::Double, 0, "-0.01", "-1E-2",
            false, true, "<c r=\"A1\"><v>-0.01</v></c>", "#0" },
        { "trailing sign is no number", HStyle::Number, QVariant::Double, 0, "7-", "7-", false,
            true, "<c r=\"A1\" t=\"inlineStr\"><is><t>7-</t></is></c>", "#0" },
        { "hexadecimal is no number", HStyle::Number, QVariant::Double, 0, "0x10", "0x10", false,
            true, "<c r=\"A1\" t=\"inlineStr\"><is><t>0x10</t></is></c>", "#0" },
        // A number no double holds is the text the grid shows (here, in a
        // format the grid does not know, the value as it is).
        { "out of a double's range", HStyle::Number, QVariant::Double, 99, "1e999", "1e999",
            false, true, "<c r=\"A1\" t=\"inlineStr\"><is><t>1e999</t></is></c>", "#0.00" },
        { "no number, shown 0, blanked", HStyle::Text, QVariant::Int, 0, "0", "n/a", false,
            false, "<c r=\"A1\"/>", "" },
        { "no number, shown text", HStyle::Text, QVariant::Double, 0, "n/a", "n/a", false, true,
            "<c r=\"A1\" t=\"inlineStr\"><is><t>n/a</t></is></c>", "" },
        { "currency above 9 as text", HStyle::CurrencyType, QVariant::Double, 12, "12.50",
            "12.5", false, true, "<c r=\"A1\" t=\"inlineStr\"><is><t>12.50</t></is></c>",
            "¥#0.00" },
        { "currency", HStyle::CurrencyType, QVariant::Double, 9, "12.5", "12.5", false, true,
            "<c r=\"A1\"><v>12.5</v></c>", "$#,##0.00;($#,##0.00)" },
        { "percent", HStyle::Percent, QVariant::Double, 1, "0.25", "0.25", false, true,
            "<c r=\"A1\"><v>0.25</v></c>", "#0.0%" },
        // Single quotes of the formula become double quotes; the shown text
        // is the stored result.
        { "formula", HStyle::Text, QVariant::String, 0, "yes", "=IF(B1='x','yes','no')", false,
            true, "<c r=\"A1\" t=\"str\"><f>IF(B1=\"x\",\"yes\",\"no\")</f><v>yes</v></c>", "" },
        { "date", HStyle::Text, QVariant::Date, 0, "2023-02-28", "2023-02-28", false, true,
            "<c r=\"A1\"><v>44985</v></c>", "yyyy-MM-dd" },
        { "impossible date as text", HStyle::Text, QVariant::Date, 1, "2023-02-30", "2023-02-30",
            false, true, "<c r=\"A1\" t=\"inlineStr\"><is><t>2023-02-30</t></is></c>",
            "yyyy/MM/dd" },
        { "date-time", HStyle::Text, QVariant::DateTime, 4, "12:00", "2000-01-01 12:00:00", false,
            true, "<c r=\"A1\"><v>36526.5</v></c>", "HH:mm:ss" },
        { "date without leading zeros as text", HStyle::Text, QVariant::Date, 0, "2023-2-8",
            "2023-2-8", false, true, "<c r=\"A1\" t=\"inlineStr\"><is><t>2023-2-8</t></is></c>",
            "yyyy-MM-dd" },
        { "impossible time as text", HStyle::Text, QVariant::DateTime, 4, "24:00",
            "2000-01-01 24:00:00", false, true,
            "<c r=\"A1\" t=\"inlineStr\"><is><t>24:00</t></is></c>", "HH:mm:ss" },
        { "quoted shown text unquoted", HStyle::Text, QVariant::String, 0, "='x'", "", false,
            true, "<c r=\"A1\" t=\"inlineStr\"><is><t>=x</t></is></c>", "" },
        // NULL is an empty cell in every number format, never a text.
        { "NULL number", HStyle::Number, QVariant::Double, 2, "", "", false, true,
            "<c r=\"A1\"/>", "#0.00" },
        { "NULL currency", HStyle::CurrencyType, QVariant::Double, 9, "", "", false, true,
            "<c r=\"A1\"/>", "$#,##0.00;($#,##0.00)" },
        { "NULL percent", HStyle::Percent, QVariant::Double, 1, "", "", false, true,
            "<c r=\"A1\"/>", "#0.0%" },
        // A value a number cell would change is written as the grid's text:
        // NaN and the infinities as databases write them, whole numbers and
        // decimals a double cannot hold (rounded as the format shows them).
        { "NaN", HStyle::Number, QVariant::Double, 0, "NaN", "nan", false, true,
            "<c r=\"A1\" t=\"inlineStr\"><is><t>NaN</t></is></c>", "#0" },
        { "-Infinity", HStyle::Number, QVariant::Double, 0, "-Infinity", "-inf", false, true,
            "<c r=\"A1\" t=\"inlineStr\"><is><t>-Infinity</t></is></c>", "#0" },
        { "whole number above a double", HStyle::Number, QVariant::LongLong, 0,
            "10000000000000001", "10000000000000001", false, true,
            "<c r=\"A1\" t=\"inlineStr\"><is><t>10000000000000001</t></is></c>", "#0" },
        { "largest 64-bit integer", HStyle::Number, QVariant::LongLong, 0, "9223372036854775807",
            "9223372036854775807", false, true,
            "<c r=\"A1\" t=\"inlineStr\"><is><t>9223372036854775807</t></is></c>", "#0" },
        { "exact decimal above a double", HStyle::Number, QVariant::Double, 0,
            "1234567890123456789.0123456789", "1234567890123456789.0123456789", false, true,
            "<c r=\"A1\" t=\"inlineStr\"><is><t>1234567890123456789</t></is></c>", "#0" },
        // More digits than the double's shortest text: a decimal of its own.
        { "longer digits of a double", HStyle::Number, QVariant::Double, 2,
            "686565364.44000113", "686565364.44000113", false, true,
            "<c r=\"A1\" t=\"inlineStr\"><is><t>686565364.44</t></is></c>", "#0.00" },
        // Doubles that need seventeen digits hold them, though the library
        // writes sixteen.
        { "double of seventeen whole digits", HStyle::Number, QVariant::Double, 0,
            "18014398509481984", "18014398509481984", false, true,
            "<c r=\"A1\"><v>18014398509481984</v></c>", "#0" },
        { "double of seventeen digits", HStyle::Number, QVariant::Double, 2,
            "0.30000000000000004", "0.30000000000000004", false, true,
            "<c r=\"A1\"><v>0.30000000000000004</v></c>", "#0.00" },
        { "largest double", HStyle::Number, QVariant::Double, 0, "1.7976931348623157e+308",
            "1.7976931348623157e308", false, true,
            "<c r=\"A1\"><v>1.7976931348623157e+308</v></c>", "#0" },
        { "negative zero is zero", HStyle::Number, QVariant::Double, 0, "-0", "-0", false, true,
            "<c r=\"A1\"><v>0</v></c>", "#0" },
        { "fifteen digits", HStyle::Number, QVariant::Double, 0, "-123456789.012345",
            "-123456789.012345", false, true, "<c r=\"A1\"><v>-123456789.012345</v></c>", "#0" },
        // Every whole digit of a double's binary value is that double; the
        // file holds the cell's own digits, not the library's sixteen.
        { "whole digits of a double", HStyle::Number, QVariant::Double, 0,
            "99999999999999991611392", "99999999999999991611392", false, true,
            "<c r=\"A1\"><v>99999999999999991611392</v></c>", "#0" },
        { "smallest double", HStyle::Number, QVariant::Double, 0, "5e-324", "5e-324", false,
            true, "<c r=\"A1\"><v>5e-324</v></c>", "#0" },
        // Numbers a double holds stay numbers.
        { "2^53", HStyle::Number, QVariant::LongLong, 0, "9007199254740992", "9007199254740992",
            false, true, "<c r=\"A1\"><v>9007199254740992</v></c>", "#0" },
        { "shortest text of a double", HStyle::Number, QVariant::Double, 0,
            "686565364.4400011", "686565364.4400011", false, true,
            "<c r=\"A1\"><v>686565364.4400011</v></c>", "#0" },
        // A number text in a text column of a number format is the number.
        { "number text under a currency format", HStyle::CurrencyType, QVariant::String, 1,
            "1234.5", "1234.5", false, true, "<c r=\"A1\"><v>1234.5</v></c>", "¥#0.00" },
        { "text under a percent format", HStyle::Percent, QVariant::Double, 1, "N/A", "N/A",
            false, true, "<c r=\"A1\" t=\"inlineStr\"><is><t>N/A</t></is></c>", "#0.0%" },
        { "large double", HStyle::Number, QVariant::Double, 0, "1.5e300", "1.5e+300", false, true,
            "<c r=\"A1\"><v>1.5e+300</v></c>", "#0" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        report.option().setNotCalcExpr(c.notCalcExpr);
        sheets.clear();
        HReportSheet *sheet = newSheet("S", 2, 1);
        setTypedCell(sheet, 1, 1, c.text, c.actual, c.type, c.dataType, c.property)
            ->setShowZero(c.showZero);
        ASSERT_EQ(save(), 0);
        const QByteArray xml = part("xl/worksheets/sheet1.xml");
        EXPECT_EQ(cellXml(xml, "A1"), QString::fromUtf8(c.cell));
        EXPECT_EQ(numFormat(part("xl/styles.xml"), styleIndex(xml, "A1")),
            QString::fromUtf8(c.format));
    }
}

// The cells the library writes with too few digits are put right in every
// worksheet they stand in, and the archive stays whole: each member reads
// back with its CRC, the office suite opens it.
TEST_F(HSheetXlsxTest, DoublesOfSeventeenDigitsHoldThemInEveryWorksheet)
{
    const char *const values[] = { "0.30000000000000004", "2.9999999999999996",
        "-1.0000000000000002", "100.00000000000001" };
    for (const char *name : { "first", "second" }) {
        HReportSheet *sheet = newSheet(QString::fromLatin1(name), 2, 5);
        for (int i = 0; i < 4; ++i)
            setTypedCell(sheet, 1, i + 1, values[i], values[i], HStyle::Text, QVariant::Double,
                0);
        setCell(sheet, 2, 1, QStringLiteral("a text"));
    }
    ASSERT_EQ(save(), 0);
    for (const char *member : { "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml" }) {
        SCOPED_TRACE(member);
        const QByteArray xml = part(QString::fromLatin1(member));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(cellXml(xml, QStringLiteral("A%1").arg(i + 1)),
                QStringLiteral("<c r=\"A%1\"><v>%2</v></c>").arg(i + 1).arg(QLatin1String(values[i])));
        EXPECT_EQ(cellXml(xml, "B1"), QStringLiteral("<c r=\"B1\" t=\"inlineStr\"><is><t>a text</t></is></c>"));
    }
    EXPECT_EQ(TestSupport::runTool(QStringLiteral("python3"),
                  { QStringLiteral("-c"),
                      QStringLiteral("import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).testzip())"),
                      path })
                  .trimmed(),
        QStringLiteral("None"));
    QString log;
    const QStringList shown = shownBySpreadsheetProgram(path, dir.path(), log);
    ASSERT_GE(shown.size(), 4) << log.toStdString();
    // The suite shows the numbers it read in the general format.
    EXPECT_EQ(shown.mid(0, 4), QStringList({ "0.3", "3", "-1", "100" }));
}

// Every number, currency, percent and date format of the grid against what
// a spreadsheet program shows of the written workbook: the grid's text of
// each value in each format is the text the format code gives.
TEST_F(HSheetXlsxTest, SpreadsheetProgramsShowTheGridsText)
{
    const ScopedDefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        QString name;
        HStyle::HCellType type;
        QVariant::Type dataType;
        int property;
        QString actual;
    };
    std::vector<Case> cases;
    const auto add = [&cases](const char *kind, HStyle::HCellType type, QVariant::Type dataType,
                         int properties, const QStringList &values) {
        for (int p = 0; p < properties; ++p) {
            for (const QString &v : values)
                cases.push_back({ QStringLiteral("%1 %2 of %3").arg(QLatin1String(kind)).arg(p).arg(v),
                    type, dataType, p, v });
        }
    };
    // Whole and fractional values, halves of both signs, zero (which some
    // formats show with fewer decimals) and values that drop zeros.
    add("number", HStyle::Number, QVariant::Double, 16,
        { "1234.5678", "-1234.5678", "0", "2.5", "-2.5", "-0.125", "1234", "7.1", "0.001" });
    // Formats 10 and 11 are written as text, not as numbers.
    // A negative amount that rounds to nothing is left out: the grid takes
    // the form of the rounded amount, spreadsheet programs the negative
    // form of its section, "($0)".
    add("currency", HStyle::CurrencyType, QVariant::Double, 10,
        { "1234.5", "-1234.5", "0", "-2.5", "-1.125", "-3" });
    add("percent", HStyle::Percent, QVariant::Double, 7,
        { "0.5", "0.125", "-0.00125", "12.34375", "0" });
    // Dates before March 1900 are written as text, the first day after as
    // a serial.
    add("date", HStyle::DateType, QVariant::Date, 11,
        { "2020-03-05", "1998-11-23", "1885-03-01", "1900-02-28", "1900-03-01" });
    add("time", HStyle::TimeType, QVariant::DateTime, 14,
        { "2020-03-05 14:07:09", "1998-11-23 09:30:00" });
    // A date-time shown as a date shows the date alone.
    add("date of a date-time", HStyle::DateType, QVariant::DateTime, 11,
        { "2020-03-05 14:07:09" });

    HReportSheet *sheet = newSheet("S", 1, int(cases.size()));
    QStringList expected;
    for (int i = 0; i < int(cases.size()); ++i) {
        const Case &c = cases.at(size_t(i));
        HCellData *cell
            = setTypedCell(sheet, 1, i + 1, c.actual, c.actual, c.type, c.dataType, c.property);
        cell->setShowZero(true);
        expected.append(sheet->getDataCellShowText(c.actual, 1, i + 1, cell));
    }
    ASSERT_EQ(save(), 0);
    QString log;
    const QStringList shown = shownBySpreadsheetProgram(path, dir.path(), log);
    ASSERT_GE(shown.size(), int(cases.size())) << log.toStdString();
    for (int i = 0; i < int(cases.size()); ++i)
        EXPECT_EQ(shown.at(i), expected.at(i)) << cases.at(size_t(i)).name.toStdString();
}

// The 1900 date system has no serial for a date before 1900, and its
// serials before 1 March 1900 count a 29 February 1900 that never was, so
// spreadsheet programs read them a day apart: such dates are the grid's
// text; from 1 March 1900 on a date is its serial.
TEST_F(HSheetXlsxTest, DatesBeforeMarch1900AreTheirText)
{
    const ScopedDefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        const char *name;
        HStyle::HCellType type;
        QVariant::Type dataType;
        int property;
        const char *actual;
        bool serial;
        const char *value; // the serial, or the cell's text
    } cases[] = {
        { "1885 as a date cell", HStyle::DateType, QVariant::Date, 7, "1885-03-01", false,
            "Sunday, March 01, 1885" },
        { "1898 as a text cell", HStyle::Text, QVariant::Date, 0, "1898-01-13", false,
            "1898-01-13" },
        { "the day before the serials", HStyle::DateType, QVariant::Date, 1, "1899-12-31", false,
            "1899/12/31" },
        { "first day of 1900", HStyle::DateType, QVariant::Date, 0, "1900-01-01", false,
            "1900-01-01" },
        { "last day before the leap day that never was", HStyle::DateType, QVariant::Date, 0,
            "1900-02-28", false, "1900-02-28" },
        { "date-time of 1899", HStyle::TimeType, QVariant::DateTime, 0, "1899-12-30 12:00:00",
            false, "1899-12-30 12:00:00" },
        { "first day with a serial", HStyle::DateType, QVariant::Date, 0, "1900-03-01", true,
            "61" },
        { "date-time with a serial", HStyle::TimeType, QVariant::DateTime, 0,
            "1900-03-01 12:00:00", true, "61.5" },
        { "a recent date", HStyle::DateType, QVariant::Date, 0, "2020-03-05", true,
            "43895" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sheets.clear();
        HReportSheet *sheet = newSheet("S", 1, 1);
        setTypedCell(sheet, 1, 1, c.actual, c.actual, c.type, c.dataType, c.property);
        ASSERT_EQ(save(), 0);
        const QString expected = c.serial
            ? QStringLiteral("<c r=\"A1\"><v>%1</v></c>").arg(QLatin1String(c.value))
            : QStringLiteral("<c r=\"A1\" t=\"inlineStr\"><is><t>%1</t></is></c>")
                  .arg(QLatin1String(c.value));
        EXPECT_EQ(cellXml(part("xl/worksheets/sheet1.xml"), "A1"), expected);
    }
}

// ---- Texts beyond what a cell holds ----

// A text over the 32,767 characters a cell holds is written cut to them,
// with a warning naming the sheet and the cell; a cut never splits a
// surrogate pair. Comments and rich texts alike.
TEST_F(HSheetXlsxTest, TextsOverTheCellLimitAreCutWithAWarning)
{
    const QString longText = QString(40000, QLatin1Char('x'));
    // An emoji on characters 32,767 and 32,768: it goes whole.
    const QString pairAtTheLimit
        = QString(32766, QLatin1Char('y')) + QStringLiteral("😀") + QStringLiteral("tail");
    HReportSheet *sheet = newSheet("Long", 3, 2);
    setCell(sheet, 1, 1, longText, longText);
    setCell(sheet, 2, 1, pairAtTheLimit, pairAtTheLimit);
    setCell(sheet, 3, 1, QStringLiteral("short"), QStringLiteral("short"));
    sheet->setSingleCellComment(3, 1, QStringLiteral("{\"t\":\"%1\"}").arg(longText));
    HCellData *rich = setCell(sheet, 1, 2, QStringLiteral("<b>%1</b><i>%1</i>").arg(longText));
    rich->m_cellType = HStyle::RichText;
    const TestSupport::CategoryWarnings warnings("tabulex.output");
    ASSERT_EQ(save(), 0);

    const QString xml = QString::fromUtf8(part("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(cellXml(xml.toUtf8(), "A1"),
        QStringLiteral("<c r=\"A1\" t=\"inlineStr\"><is><t>%1</t></is></c>")
            .arg(QString(32767, QLatin1Char('x'))));
    EXPECT_EQ(cellXml(xml.toUtf8(), "B1"),
        QStringLiteral("<c r=\"B1\" t=\"inlineStr\"><is><t>%1</t></is></c>")
            .arg(QString(32766, QLatin1Char('y'))));
    const QString comments = QString::fromUtf8(part("xl/comments1.xml"));
    EXPECT_TRUE(comments.contains(QStringLiteral("<t>%1</t>").arg(QString(32767, QLatin1Char('x')))));
    // The rich text keeps its first run whole and the second up to the limit.
    const QString a2 = cellXml(xml.toUtf8(), "A2");
    EXPECT_EQ(a2.count(QLatin1Char('x')), 32767) << a2.left(300).toStdString();

    const QStringList messages = warnings.messages();
    const QStringList expected = {
        "sheet \"Long\" cell A1 a text of 40000 characters is cut to its first 32767, as a cell "
        "holds 32767 at the most",
        "sheet \"Long\" cell B1 a text of 32772 characters is cut to its first 32766, as a cell "
        "holds 32767 at the most",
        "sheet \"Long\" cell C1 the comment of 40000 characters is cut to its first 32767, as a "
        "cell holds 32767 at the most",
        "sheet \"Long\" cell A2 a rich text of 80000 characters is cut to its first 32767, as a "
        "cell holds 32767 at the most",
    };
    EXPECT_EQ(messages, expected) << messages.join('\n').toStdString();
}

// The writers walk the actual values along with the cells; pages side by
// side go back to rows already written. Numbers are written from their
// actual values, so each must be its own cell's, also next to cells
// without one and after a value whose cell has no record.
TEST_F(HSheetXlsxTest, EveryCellGetsItsOwnActualValueOnEveryPage)
{
    HReportSheet *sheet = newSheet("S", 3, 3);
    sheet->columns()->setColPageLine(3, true);
    sheet->rows()->setRowPageLine(3, true);
    const auto isNumber = [](int x, int y) { return (x + y) % 2 == 0; };
    for (int y = 1; y <= 3; ++y) {
        for (int x = 1; x <= 3; ++x) {
            if (x == 2 && y == 3) {
                sheet->actualValues.insert(HCell(x, y), "99"); // no record: not written
            } else if (isNumber(x, y)) {
                HCellData *cell = setCell(sheet, x, y, "?", QString::number(x * 10 + y));
                cell->m_cellType = HStyle::Number;
                cell->m_dataType = QVariant::Double;
            } else {
                setCell(sheet, x, y, QStringLiteral("t%1%2").arg(x).arg(y));
            }
        }
    }
    // What cell (x, y) holds at worksheet column `col` and row `row`.
    const auto expected = [&](int x, int y, int col, int row) {
        const QString ref = QString(QChar('A' + col)) + QString::number(row + 1);
        if (x == 2 && y == 3)
            return QString();
        if (isNumber(x, y))
            return QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(ref).arg(x * 10 + y);
        return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>t%2%3</t></is></c>")
            .arg(ref)
            .arg(x)
            .arg(y);
    };

    ASSERT_EQ(save(), 0);
    const QByteArray whole = part("xl/worksheets/sheet1.xml");
    for (int y = 1; y <= 3; ++y) {
        for (int x = 1; x <= 3; ++x) {
            const QString ref = QString(QChar('A' + x - 1)) + QString::number(y);
            EXPECT_EQ(cellXml(whole, ref), expected(x, y, x - 1, y - 1)) << ref.toStdString();
        }
    }

    // Pages go down the first two columns, then down the third.
    const struct {
        int firstX, lastX, firstY, lastY;
    } pages[] = { { 1, 2, 1, 2 }, { 1, 2, 3, 3 }, { 3, 3, 1, 2 }, { 3, 3, 3, 3 } };
    ASSERT_EQ(save(true), 0);
    for (int i = 0; i < 4; ++i) {
        const QByteArray xml = part(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1));
        for (int y = pages[i].firstY; y <= pages[i].lastY; ++y) {
            for (int x = pages[i].firstX; x <= pages[i].lastX; ++x) {
                const int col = x - pages[i].firstX;
                const int row = y - pages[i].firstY;
                const QString ref = QString(QChar('A' + col)) + QString::number(row + 1);
                EXPECT_EQ(cellXml(xml, ref), expected(x, y, col, row))
                    << "page " << i + 1 << " " << ref.toStdString();
            }
        }
    }
}

// Texts of every UTF-8 length, in plain cells and in a formula with its
// stored result (two texts of one cell).
TEST_F(HSheetXlsxTest, TextsKeepEveryCharacter)
{
    const struct {
        const char *name;
        QString text, actual;
        const char *cell;
        bool dataText = false;
    } cases[] = {
        { "ASCII", QStringLiteral("Berlin-7"), QStringLiteral("Berlin-7"), "<c r=\"A1\" t=\"inlineStr\"><is><t>Berlin-7</t></is></c>" },
        { "two-byte letters", QStringLiteral("Zürich é"), QStringLiteral("Zürich é"),
            "<c r=\"A1\" t=\"inlineStr\"><is><t>Zürich é</t></is></c>" },
        { "three-byte letters", QStringLiteral("销售明细 report"), QStringLiteral("销售明细 report"),
            "<c r=\"A1\" t=\"inlineStr\"><is><t>销售明细 report</t></is></c>" },
        { "a pair of surrogates", QStringLiteral("a😀b合"), QStringLiteral("a😀b合"),
            "<c r=\"A1\" t=\"inlineStr\"><is><t>a😀b合</t></is></c>" },
        { "formula and result", QStringLiteral("是"), QStringLiteral("=IF(B1='是','是','否')"),
            "<c r=\"A1\" t=\"str\"><f>IF(B1=\"是\",\"是\",\"否\")</f><v>是</v></c>" },
        { "short text after a long one", QStringLiteral("é"), QStringLiteral("é"), "<c r=\"A1\" t=\"inlineStr\"><is><t>é</t></is></c>" },
        // A value from the data that reads like a formula is a text.
        { "data text like a formula", QStringLiteral("=1+1"), QStringLiteral("=1+1"),
            "<c r=\"A1\" t=\"inlineStr\"><is><t>=1+1</t></is></c>", true },
        { "data text like a quoted formula", QStringLiteral("='x'"), QStringLiteral("='x'"),
            "<c r=\"A1\" t=\"inlineStr\"><is><t>='x'</t></is></c>", true },
        // Characters XML cannot hold in the workbook's escape form, the
        // rest kept; an escape in the text has its "_" escaped.
        { "NUL", QStringLiteral("a\0b"), QStringLiteral("a\0b"), "<c r=\"A1\" t=\"inlineStr\"><is><t>a_x0000_b</t></is></c>" },
        { "non-characters", QStringLiteral("x\uFFFE\uFFFFy"), QStringLiteral("x\uFFFE\uFFFFy"),
            "<c r=\"A1\" t=\"inlineStr\"><is><t>x_xFFFE__xFFFF_y</t></is></c>" },
        { "controls", QStringLiteral("\x01\x1F\tz"), QStringLiteral("\x01\x1F\tz"),
            "<c r=\"A1\" t=\"inlineStr\"><is><t>_x0001__x001F_\tz</t></is></c>" },
        { "formula result with a NUL", QStringLiteral("a\0b"), QStringLiteral("=B1"),
            "<c r=\"A1\" t=\"str\"><f>B1</f><v>a_x0000_b</v></c>" },
        { "escape in the text", QStringLiteral("_x0041_ _x00_"), QStringLiteral("_x0041_ _x00_"),
            "<c r=\"A1\" t=\"inlineStr\"><is><t>_x005F_x0041_ _x00_</t></is></c>" },
    };
    // One writer for every case: its buffers outlive each cell.
    HSheetXlsx writer(&report);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sheets.clear();
        HReportSheet *sheet = newSheet("S", 2, 1);
        setCell(sheet, 1, 1, c.text, c.actual);
        if (c.dataText)
            sheet->dataTextCells.insert(HCell(1, 1));
        ASSERT_EQ(writer.saveToXlsxFile(sheets, path), 0);
        EXPECT_EQ(cellXml(part("xl/worksheets/sheet1.xml"), "A1"), QString::fromUtf8(c.cell));
    }
}

TEST_F(HSheetXlsxTest, FormatCarriesAlignmentFillBordersAndFont)
{
    HReportSheet *sheet = newSheet("S", 6, 1);
    const struct {
        const char *name;
        HStyle::HPenStyle style;
        double points;
        const char *border; // the left border's style in styles.xml
    } pens[] = {
        { "thin solid", HStyle::SolidLine, 0.6, "thin" },
        { "wide solid", HStyle::SolidLine, 1.2, "medium" },
        { "wide dashed", HStyle::DashLine, 1.8, "mediumDashed" },
        { "dotted stays dotted when wide", HStyle::DotLine, 1.2, "dotted" },
        { "dash-dot", HStyle::DashDotLine, 0.6, "dashDot" },
        { "wide dash-dot-dot", HStyle::DashDotDotLine, 1.2, "mediumDashDotDot" },
    };
    for (int i = 0; i < 6; ++i) {
        setCell(sheet, i + 1, 1, "x");
        sheet->setSingleCellLineStyle(i + 1, 1, HStyle::LeftSide, pens[i].style,
            pens[i].points * g_logicalDpiX / 72, QColor(0x12, 0x34, 0x56));
    }
    HCellData *cell = sheet->getCellDataP(1, 1);
    cell->setAlignFlags(HStyle::AlignFlagRight | HStyle::AlignFlagTop);
    cell->m_bkColor = 0xFF000000; // black fill must stay black, not "no colour"
    sheet->setSingleCellFont(1, 1, HFont("DejaVu Sans", 14, QFont::Bold, true));
    cell->setFontColor(0xFFAA0000);
    ASSERT_EQ(save(), 0);

    const QByteArray xml = part("xl/worksheets/sheet1.xml");
    const QByteArray styles = part("xl/styles.xml");
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(pens[i].name);
        const QString ref = QString(QChar('A' + i)) + "1";
        const QString xf = nthElement(styles, "cellXfs", "xf", styleIndex(xml, ref));
        const QString border = nthElement(styles, "borders", "border", attr(xf, "borderId"));
        EXPECT_TRUE(border.contains(
            QStringLiteral("<left style=\"%1\"><color rgb=\"FF123456\"/></left>").arg(pens[i].border)))
            << border.toStdString();
        EXPECT_TRUE(xf.contains("wrapText=\"1\"")) << xf.toStdString();
    }
    const QString xf = nthElement(styles, "cellXfs", "xf", styleIndex(xml, "A1"));
    EXPECT_TRUE(xf.contains("horizontal=\"right\"")) << xf.toStdString();
    EXPECT_TRUE(xf.contains("vertical=\"top\"")) << xf.toStdString();
    const QString fill = nthElement(styles, "fills", "fill", attr(xf, "fillId"));
    EXPECT_TRUE(fill.contains("patternType=\"solid\"")) << fill.toStdString();
    EXPECT_TRUE(fill.contains("<fgColor rgb=\"FF000000\"/>")) << fill.toStdString();
    const QString font = nthElement(styles, "fonts", "font", attr(xf, "fontId"));
    for (const char *part : { "<b/>", "<i/>", "<sz val=\"14\"/>", "<color rgb=\"FFAA0000\"/>",
             "<name val=\"DejaVu Sans\"/>" })
        EXPECT_TRUE(font.contains(QLatin1String(part))) << part << " in " << font.toStdString();
}

TEST_F(HSheetXlsxTest, CellsWithEqualPropertiesShareOneFormat)
{
    // 1e4 rows of a bordered report: header, data in three number formats
    // and a subtotal row every ten rows.
    const int rows = 10000;
    HReportSheet *sheet = newSheet("S", 8, rows);
    for (int y = 1; y <= rows; ++y) {
        for (int x = 1; x <= 8; ++x) {
            HCellData *cell = setCell(sheet, x, y, "1", QString::number(x * y));
            sheet->setSingleCellLineStyle(x, y, HStyle::AllSide, HStyle::SolidLine, 1.0,
                QColor(Qt::black));
            cell->m_cellType = x > 5 ? HStyle::Number : HStyle::Text;
            cell->m_dataType = x > 5 ? QVariant::Double : QVariant::String;
            cell->m_property = quint16(x - 5);
            if (y % 10 == 0)
                cell->m_bkColor = 0xFFDDDDDD;
        }
    }
    ASSERT_EQ(save(), 0);
    const QByteArray styles = part("xl/styles.xml");
    const int formats = styles.count("<xf ") - 1; // the cell style's own <xf>
    EXPECT_GT(formats, 2);
    EXPECT_LT(formats, 40);
    // Every row is there, the last one too.
    EXPECT_EQ(cellXml(part("xl/worksheets/sheet1.xml"), "H10000"),
        "<c r=\"H10000\"><v>80000</v></c>");
}

// ---- Rich text ----

TEST_F(HSheetXlsxTest, RichTextRunsBecomeFragments)
{
    const struct {
        const char *name;
        const char *html;
        const char *cell;
    } cases[] = {
        // A line feed between two runs is a fragment of its own.
        { "bold, line feed, italic", "<b>bold</b>\n<i>italic</i>",
            "<is><r><rPr><b/>.*<t>bold</t></r><r>.*<t xml:space=\"preserve\">\n</t></r><r><rPr><i/>.*<t>italic</t></r></is>" },
        // One run is a plain string in the run's font.
        { "one run", "<b>alone</b>", "<is><t>alone</t></is>" },
        // A line feed inside a run breaks the line there.
        { "break inside a run", "<b>a\nb</b> c",
            "<is><r><rPr><b/>.*<t>a\nb</t></r><r>.*<t xml:space=\"preserve\"> c</t></r></is>" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sheets.clear();
        HReportSheet *sheet = newSheet("S", 1, 1);
        setCell(sheet, 1, 1, c.html)->m_cellType = HStyle::RichText;
        ASSERT_EQ(save(), 0);
        const QByteArray xml = part("xl/worksheets/sheet1.xml");
        const QString cell = cellXml(xml, "A1");
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.cell),
            QRegularExpression::DotMatchesEverythingOption)
                        .match(cell)
                        .hasMatch())
            << cell.toStdString();
        if (QLatin1String(c.name) == QLatin1String("one run")) {
            const QByteArray styles = part("xl/styles.xml");
            const QString xf = nthElement(styles, "cellXfs", "xf", styleIndex(xml, "A1"));
            EXPECT_TRUE(nthElement(styles, "fonts", "font", attr(xf, "fontId")).contains("<b/>"));
            EXPECT_TRUE(xf.contains("wrapText=\"1\""));
        }
    }
}

TEST_F(HSheetXlsxTest, RichTextAsTheEditorSavesIt)
{
    // A full HTML document: line feeds between its tags are layout of the
    // source, and must not turn into line breaks around the text.
    QTextDocument source;
    source.setHtml("<b>bold</b> plain");
    HReportSheet *sheet = newSheet("S", 1, 1);
    setCell(sheet, 1, 1, source.toHtml())->m_cellType = HStyle::RichText;
    ASSERT_EQ(save(), 0);
    const QString cell = cellXml(part("xl/worksheets/sheet1.xml"), "A1");
    EXPECT_TRUE(QRegularExpression("^<c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b/>.*<t>bold</t></r>"
                                   "<r><rPr>.*<t xml:space=\"preserve\"> plain</t></r></is></c>$",
        QRegularExpression::DotMatchesEverythingOption)
                    .match(cell)
                    .hasMatch())
        << cell.toStdString();
}

TEST_F(HSheetXlsxTest, CommentsFromTheTextMember)
{
    const struct {
        const char *name;
        const char *comment;
        bool written;
    } cases[] = {
        { "text member", "{\"t\":\"注释 note\"}", true },
        { "empty text", "{\"t\":\"\"}", false },
        { "text not a string", "{\"t\":5}", false },
        { "not JSON", "note", false },
        { "not an object", "[\"note\"]", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sheets.clear();
        HReportSheet *sheet = newSheet("S", 1, 1);
        setCell(sheet, 1, 1, "x");
        sheet->setSingleCellComment(1, 1, QString::fromUtf8(c.comment));
        ASSERT_EQ(save(), 0);
        const QByteArray comments = part("xl/comments1.xml");
        EXPECT_EQ(comments.contains("<t>注释 note</t>") && comments.contains("<comment ref=\"A1\""),
            c.written)
            << comments.constData();
        // The cell itself is written either way.
        EXPECT_EQ(cellXml(part("xl/worksheets/sheet1.xml"), "A1"),
            "<c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c>");
    }
}

// ---- Merges ----

TEST_F(HSheetXlsxTest, MergedAreasKeepTheCellsBesideAndBelowThem)
{
    // A column merged down over rows 1-3 with values to its right on every
    // row; a 3 x 2 block; a merge whose last rows hold no records.
    HReportSheet *sheet = newSheet("S", 6, 8);
    sheet->mergeCells(HCell(1, 1), HCell(1, 3));
    sheet->mergeCells(HCell(2, 5), HCell(4, 6));
    sheet->mergeCells(HCell(6, 6), HCell(6, 8));
    setCell(sheet, 1, 1, "region");
    for (int y = 1; y <= 3; ++y)
        setCell(sheet, 2, y, QStringLiteral("city%1").arg(y));
    setCell(sheet, 2, 5, "block");
    setCell(sheet, 5, 5, "right");
    setCell(sheet, 6, 6, "tail");
    ASSERT_EQ(save(), 0);

    const QByteArray xml = part("xl/worksheets/sheet1.xml");
    EXPECT_TRUE(xml.contains("<mergeCells count=\"3\"><mergeCell ref=\"A1:A3\"/>"
                             "<mergeCell ref=\"B5:D6\"/><mergeCell ref=\"F6:F8\"/></mergeCells>"))
        << xml.constData();
    const struct {
        const char *ref, *cell;
    } cells[] = {
        { "A1", "<c r=\"A1\" t=\"inlineStr\"><is><t>region</t></is></c>" },
        { "A2", "<c r=\"A2\"/>" },
        { "A3", "<c r=\"A3\"/>" },
        { "B1", "<c r=\"B1\" t=\"inlineStr\"><is><t>city1</t></is></c>" },
        { "B3", "<c r=\"B3\" t=\"inlineStr\"><is><t>city3</t></is></c>" },
        { "B5", "<c r=\"B5\" t=\"inlineStr\"><is><t>block</t></is></c>" },
        { "D5", "<c r=\"D5\"/>" },
        { "E5", "<c r=\"E5\" t=\"inlineStr\"><is><t>right</t></is></c>" },
        { "D6", "<c r=\"D6\"/>" },
        { "F8", "<c r=\"F8\"/>" },
    };
    for (const auto &c : cells)
        EXPECT_EQ(cellXml(xml, c.ref), QString::fromUtf8(c.cell)) << c.ref;
}

// ---- Worksheet layout ----

TEST_F(HSheetXlsxTest, PageSetupPanesTitlesAndSizes)
{
    HReportSheet *sheet = newSheet("S", 4, 5);
    setCell(sheet, 1, 1, "a");
    HPageSetupInfo &page = sheet->pageSetupInfo();
    page.m_paperType = 8; // A3
    page.m_orientation = 1;
    page.m_leftMargin = 254;
    page.m_bottomMargin = 127;
    page.m_isCenterH = true;
    sheet->setDesignFixedCounts(3, 1);
    sheet->columns()->setColWidth(1, 81);
    sheet->columns()->setColWidth(2, 1);
    sheet->columns()->setColVisable(3, false);
    sheet->rows()->setRowHeight(2, int(g_logicalDpiY)); // one inch
    sheet->rows()->setRowVisable(3, false);
    sheet->rows()->setRowPageLine(4, true);
    ASSERT_EQ(save(), 0);

    const QString xml = QString::fromUtf8(part("xl/worksheets/sheet1.xml"));
    for (const char *expected : {
             "<pane xSplit=\"2\" topLeftCell=\"C1\" activePane=\"topRight\" state=\"frozen\"/>",
             "<col min=\"1\" max=\"1\" width=\"10.7109375\" customWidth=\"1\"/>",
             "<row r=\"2\" ht=\"72\" customHeight=\"1\"/>",
             // A hidden row; the height it would have is the sheet's
             // default row, the most common height.
             "<sheetFormatPr defaultRowHeight=\"19.5\" customHeight=\"1\"/>",
             "<row r=\"3\" ht=\"19.5\" hidden=\"1\" customHeight=\"1\"/>",
             "<printOptions horizontalCentered=\"1\"/>",
             "<pageMargins left=\"10\" right=\"0.5905511811023623\" top=\"0.7874015748031497\" "
             "bottom=\"5\" header=\"0.3\" footer=\"0.3\"/>",
             "<pageSetup paperSize=\"8\" orientation=\"landscape\"",
             "<rowBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"3\" max=\"16383\" man=\"1\"/>",
         })
        EXPECT_TRUE(xml.contains(QLatin1String(expected))) << expected << "\n" << xml.toStdString();
    EXPECT_TRUE(QString::fromUtf8(part("xl/workbook.xml"))
                    .contains("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">S!$A:$B</definedName>"));

    const struct {
        const char *name;
        int pixels;
        bool visible;
        double width;
    } columns[] = {
        { "81 pixels", 81, true, 10 },
        { "1 pixel", 1, true, 0 },
        { "no pixels", 0, true, 0 },
        { "hidden", 81, false, 0 },
    };
    for (const auto &c : columns) {
        SCOPED_TRACE(c.name);
        HColumnAttribute column;
        column.m_width = c.pixels;
        column.m_isVisible = c.visible;
        EXPECT_DOUBLE_EQ(HSheetXlsx::columnWidth(column), c.width);
    }
    HRowAttribute row;
    row.m_height = int(g_logicalDpiY / 2);
    row.m_isVisible = true;
    EXPECT_NEAR(HSheetXlsx::rowHeight(row), 36, 0.5);
    row.m_isVisible = false;
    EXPECT_EQ(HSheetXlsx::rowHeight(row), 0);
}

TEST_F(HSheetXlsxTest, PaperCodes)
{
    const struct {
        int type, code;
    } cases[] = { { 0, 9 }, { 30, 9 }, { 7, 9 }, { 1, 13 }, { 2, 1 }, { 8, 8 }, { 9, 11 },
        { 28, 4 }, { 55, 2 }, { 82, 39 }, { 100, 37 }, { 101, 9 }, { -1, 9 } };
    for (const auto &c : cases)
        EXPECT_EQ(HSheetXlsx::paperCode(c.type), c.code) << c.type;
}

TEST_F(HSheetXlsxTest, HeaderTagsBecomeCodes)
{
    HReportSheet *sheet = newSheet("S", 1, 1);
    setCell(sheet, 1, 1, "a");
    HPageHeaderSheet *header = report.pageHeaderSheet();
    ASSERT_NE(header, nullptr);
    header->setCurrSheet(sheet);
    header->setSingleCellText(2, 1, "Page [PageNumberTag] of [PageCountTag]", "");
    // The writer binds the sheet again, which keeps the text set here.
    ASSERT_EQ(save(), 0);
    const QString xml = QString::fromUtf8(part("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(xml.contains("<headerFooter><oddHeader>&amp;L&amp;CPage &amp;P of &amp;N&amp;R"))
        << xml.toStdString();
}

// ---- Worksheets: selection, names, pages ----

TEST_F(HSheetXlsxTest, SelectionAndWorksheetNames)
{
    const struct {
        const char *name;
        QStringList sheetNames;
        const char *selection;
        const char *sheetsXml; // names in workbook.xml, in order
    } cases[] = {
        { "empty list selects all", { "A", "B" }, "{\"ExportSheetNames\":[]}", "A|B" },
        { "other letter case not selected", { "A", "B" }, "{\"ExportSheetNames\":[\"b\", \"A\"]}",
            "A" },
        { "not an array selects all", { "A", "B" }, "{\"ExportSheetNames\":\"A\"}", "A|B" },
        { "refused characters", { "a[1]:b*?/\\c" }, "", "a_1__b____c" },
        { "too long", { QString(40, QLatin1Char('x')) }, "", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx" },
        { "duplicates ignoring case", { "Sales", "sales", "SALES" }, "",
            "Sales|sales(2)|SALES(3)" },
        { "apostrophes at the ends", { "'q'" }, "", "q" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sheets.clear();
        report.setSelExportSheets(QString::fromUtf8(c.selection));
        for (const QString &n : c.sheetNames)
            setCell(newSheet(n, 1, 1), 1, 1, "x");
        ASSERT_EQ(save(), 0);
        QStringList names;
        auto it = QRegularExpression("<sheet name=\"([^\"]*)\"")
                      .globalMatch(QString::fromUtf8(part("xl/workbook.xml")));
        while (it.hasNext())
            names.append(it.next().captured(1));
        EXPECT_EQ(names.join('|'), QString::fromUtf8(c.sheetsXml));
    }
    report.setSelExportSheets(QString());
}

TEST_F(HSheetXlsxTest, OneWorksheetPerPage)
{
    // Sheet "S": rows 1-2, 3-4 and 5 are pages; "One" has one page.
    HReportSheet *pages = newSheet("S", 2, 5);
    pages->rows()->setRowPageLine(3, true);
    pages->rows()->setRowPageLine(5, true);
    pages->setDesignFixedCounts(1, 2);
    for (int y = 1; y <= 5; ++y)
        setCell(pages, 2, y, QStringLiteral("r%1").arg(y));
    setCell(newSheet("One", 1, 1), 1, 1, "only");
    // Pictures of both sheets number on.
    int asked = 0;
    QObject::connect(&report, &HSpreadsheet::sig_exportCellImage,
        [&asked](HSheet *, int x, int y, bool &asPicture, bool &) {
            ++asked;
            asPicture = x == 2 && y == 4;
        });
    pages->getCellDataP(2, 4)->m_bkColor = 0xFF00FF00;
    ASSERT_EQ(save(true), 0);

    const QString book = QString::fromUtf8(part("xl/workbook.xml"));
    for (const char *name : { "S_1", "S_2", "S_3", "One" })
        EXPECT_TRUE(book.contains(QStringLiteral("<sheet name=\"%1\"").arg(name))) << name;
    EXPECT_EQ(book.count("<sheet "), 4);
    // Each page starts at A1; the second page holds rows 3 and 4.
    const QByteArray second = part("xl/worksheets/sheet2.xml");
    EXPECT_EQ(cellXml(second, "B1"), "<c r=\"B1\" t=\"inlineStr\"><is><t>r3</t></is></c>");
    EXPECT_EQ(cellXml(second, "B2"), "<c r=\"B2\" t=\"inlineStr\"><is><t>r4</t></is></c>");
    EXPECT_TRUE(second.contains("header=\"0.001\" footer=\"0.001\"")) << second.constData();
    // Panes and titles come from the sheet's fixed counts on every page.
    EXPECT_TRUE(second.contains("<pane ySplit=\"1\"")) << second.constData();
    EXPECT_EQ(cellXml(part("xl/worksheets/sheet4.xml"), "A1"),
        "<c r=\"A1\" t=\"inlineStr\"><is><t>only</t></is></c>");
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(QDir(dir.path()).entryList({ "S_*" }, QDir::Files), QStringList { "S_1" });
    EXPECT_FALSE(part("xl/media/image1.png").isEmpty());
}

// The report's own answer about pictures, asked directly while it is the
// only one and through the signal once another receiver listens: a drawn
// cell type and a chart text are pictures, a plain text is not.
TEST_F(HSheetXlsxTest, ReportAnswersWhichCellsArePictures)
{
    HReportSheet *sheet = newSheet("S", 3, 1);
    setCell(sheet, 1, 1, "plain");
    setCell(sheet, 2, 1, "x$$chart");
    setCell(sheet, 3, 1, "")->m_cellType = HStyle::DecliningLine;
    for (const bool otherReceiver : { false, true }) {
        SCOPED_TRACE(otherReceiver ? "with another receiver" : "report alone");
        int asked = 0;
        QMetaObject::Connection other;
        if (otherReceiver) {
            other = QObject::connect(&report, &HSpreadsheet::sig_exportCellImage,
                [&asked](HSheet *, int, int, bool &, bool &) { ++asked; });
        }
        ASSERT_EQ(save(), 0);
        QObject::disconnect(other);
        const QByteArray drawing = part("xl/drawings/drawing1.xml");
        EXPECT_EQ(drawing.count("<xdr:pic>"), 2) << drawing.constData();
        // The pictures sit in columns B and C (0-based 1 and 2).
        EXPECT_TRUE(drawing.contains("<xdr:col>1</xdr:col>")) << drawing.constData();
        EXPECT_TRUE(drawing.contains("<xdr:col>2</xdr:col>")) << drawing.constData();
        EXPECT_FALSE(drawing.contains("<xdr:col>0</xdr:col>")) << drawing.constData();
        EXPECT_EQ(asked, otherReceiver ? 3 : 0);
    }
}

TEST_F(HSheetXlsxTest, PictureNamesStayInTheDirectory)
{
    HReportSheet *sheet = newSheet("../../up", 1, 2);
    setCell(sheet, 1, 1, "a")->m_bkColor = 0xFFFF0000;
    setCell(sheet, 1, 2, "b")->m_bkColor = 0xFF0000FF;
    QObject::connect(&report, &HSpreadsheet::sig_exportCellImage,
        [](HSheet *, int, int, bool &asPicture, bool &) { asPicture = true; });
    const QString folder = dir.filePath("a/b");
    ASSERT_TRUE(QDir().mkpath(folder));
    path = folder + "/out.xlsx";
    ASSERT_EQ(save(), 0);
    QStringList files = QDir(folder).entryList(QDir::Files);
    files.removeAll("out.xlsx");
    EXPECT_EQ(files.size(), 2) << files.join(", ").toStdString();
    for (const QString &f : files)
        EXPECT_TRUE(f.endsWith("_1") || f.endsWith("_2")) << f.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {});
    EXPECT_EQ(QDir(dir.filePath("a")).entryList(QDir::Files), QStringList {});
    EXPECT_EQ(part("xl/drawings/drawing1.xml").count("<xdr:pic>"), 2);
}

TEST_F(HSheetXlsxTest, UnwritableTargetIsAnError)
{
    setCell(newSheet("S", 1, 1), 1, 1, "x");
    path = dir.filePath("missing/folder/out.xlsx");
    EXPECT_EQ(save(), int(HErrorIds::WriteXlsx));
    EXPECT_EQ(save(true), int(HErrorIds::WriteXlsx));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(HSheetXlsxTest, CellsPastAWorksheetsLastRowOrColumnEndWithAnErrorNamingTheFirst)
{
    const struct {
        const char *name;
        int columns, rows;
        HCell inside, lost, later;
        const char *insideRef;
        const char *message;
    } cases[] = {
        { "past column XFD", 16386, 1, HCell(16384, 1), HCell(16385, 1), HCell(16386, 1),
          "XFD1", "报表超出工作表的行列上限，未写入的第一个单元格：\"Big\"!XFE1" },
        { "past row 1,048,576", 1, 1048578, HCell(1, 1048576), HCell(1, 1048577),
          HCell(1, 1048578), "A1048576",
          "报表超出工作表的行列上限，未写入的第一个单元格：\"Big\"!A1048577" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sheets.clear();
        owned.clear();
        HReportSheet *sheet = newSheet("Big", c.columns, c.rows);
        setCell(sheet, 1, 1, QStringLiteral("first"));
        setCell(sheet, c.inside.x(), c.inside.y(), QStringLiteral("last kept"));
        setCell(sheet, c.lost.x(), c.lost.y(), QStringLiteral("lost"));
        setCell(sheet, c.later.x(), c.later.y(), QStringLiteral("lost too"));
        HSheetXlsx writer(&report);
        EXPECT_EQ(writer.saveToXlsxFile(sheets, path), int(HErrorIds::WorksheetTooSmall));
        EXPECT_EQ(writer.lostCellMessage(), QString::fromUtf8(c.message));
        // The workbook holds everything up to the limit.
        const QByteArray xml = part("xl/worksheets/sheet1.xml");
        EXPECT_TRUE(cellXml(xml, "A1").contains(QStringLiteral("first")));
        EXPECT_TRUE(cellXml(xml, c.insideRef).contains(QStringLiteral("last kept")));
        EXPECT_FALSE(xml.contains("lost"));
        // A later workbook of cells that fit is a success again.
        sheets.clear();
        owned.clear();
        setCell(newSheet("Small", 1, 1), 1, 1, QStringLiteral("x"));
        EXPECT_EQ(writer.saveToXlsxFile(sheets, path), 0);
        EXPECT_EQ(writer.lostCellMessage(), QString());
    }
}

// ---- Date serials ----

TEST(HSheetXlsxDateTest, EncodeAndDecode)
{
    const struct {
        int y, mo, d, h, mi, s, ms;
        double serial;
    } encode[] = {
        { 1899, 12, 30, 0, 0, 0, 0, 0.0 },
        { 1900, 1, 1, 0, 0, 0, 0, 2.0 },
        { 2000, 1, 1, 12, 0, 0, 0, 36526.5 },
        { 2000, 2, 29, 0, 0, 0, 0, 36585.0 }, // leap by 400
        { 1900, 2, 29, 0, 0, 0, 0, 1.0 },     // no leap by 100
        { 2023, 2, 29, 0, 0, 0, 0, 1.0 },
        { 2023, 13, 1, 0, 0, 0, 0, 1.0 },
        { 0, 1, 1, 0, 0, 0, 0, 1.0 },
        { 2000, 1, 1, 24, 0, 0, 0, 36526.0 }, // the impossible time is dropped
        { 2000, 1, 1, 6, 0, 0, 0, 36526.25 },
        { 1, 1, 1, 0, 0, 0, 0, -693593.0 },
    };
    for (const auto &c : encode) {
        SCOPED_TRACE(QStringLiteral("%1-%2-%3 %4").arg(c.y).arg(c.mo).arg(c.d).arg(c.h).toStdString());
        EXPECT_DOUBLE_EQ(EncodeDateTime(quint16(c.y), quint16(c.mo), quint16(c.d), quint16(c.h),
                             quint16(c.mi), quint16(c.s), quint16(c.ms)),
            c.serial);
    }

    const struct {
        double serial;
        const char *text;
    } decode[] = {
        { 36526.5, "2000-01-01 12:00:00.000" },
        { 2.0, "1900-01-01 00:00:00.000" },
        { 36585.75, "2000-02-29 18:00:00.000" },
        { 44926.0, "2022-12-31 00:00:00.000" }, // the last day of a year
        { 45291.0, "2023-12-31 00:00:00.000" },
        { 2958465.0, "9999-12-31 00:00:00.000" },
        { 3000000.0, "untouched" },
    };
    for (const auto &c : decode) {
        SCOPED_TRACE(c.serial);
        quint16 y = 7, mo = 7, d = 7, h = 7, mi = 7, s = 7, ms = 7;
        DecodeDateTime(c.serial, y, mo, d, h, mi, s, ms);
        const QString text = y == 7 && mo == 7 ? QStringLiteral("untouched")
                                               : QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d",
                                                   y, mo, d, h, mi, s, ms);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
}
