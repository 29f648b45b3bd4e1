// Numbers in every writer, through the one-shot worker over the demo
// database: each case is a row of its own, its name, then one value under
// a number, currency or percent format. The workbook (read back as XML and
// through the office suite), the PDF (pdftotext), the page JSON and the
// DOC must show each value as the same figure: 64-bit integers with every
// digit, zero as its format code says, a text that is no number as that
// text, a number text as the number. The program starts Java itself; ctest
// runs this suite apart (label "jvm").
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <iterator>

#include "spreadsheet/model/HStyle.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/services/jobrunner1/Jobrunner1Fixture.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;
using TestSupport::readFile;

struct Case {
    const char *name;      // the case's name in column A, one word
    const char *sql;       // the value as the source selects it
    HStyle::HCellType type;
    int property;
    bool numberColumn;     // the design's cell is of data type Double
    const char *shown;     // what every output shows
    bool xlsxNumber;       // the workbook holds a number cell (else a text)
    // What the office suite shows where it differs: it shows fifteen
    // significant digits of a number cell, whatever the cell holds.
    const char *office = nullptr;
};

// Currency in dollars, so that every writer's text of it is plain ASCII.
const Case s_cases[] = {
    // 64-bit integers keep every digit in every format.
    {"int_grouped", "9007199254740993", HStyle::Number, 3, true, "9,007,199,254,740,993", false},
    {"int_one_decimal", "10000000000000001", HStyle::Number, 7, true,
     "10,000,000,000,000,001.0", false},
    {"int_currency", "9007199254740993", HStyle::CurrencyType, 9, true,
     "$9,007,199,254,740,993.00", false},
    {"int_percent", "9007199254740993", HStyle::Percent, 0, true, "900719925474099300%", false},
    {"int_held", "9007199254740992", HStyle::Number, 3, true, "9,007,199,254,740,992", true,
     "9,007,199,254,740,990"},
    // Zero as the format code "#0.0#" shows it.
    {"zero_two_places", "0", HStyle::Number, 1, true, "0.0", true},
    {"zero_three_places", "0", HStyle::Number, 7, true, "0.0", true},
    // A text in a number column stays that text.
    {"text_currency", "'N/A'", HStyle::CurrencyType, 9, true, "N/A", false},
    {"text_percent", "'call us'", HStyle::Percent, 1, true, "call us", false},
    // A number text in a text column is the number.
    {"numtext_currency", "'1234.5'", HStyle::CurrencyType, 9, false, "$1,234.50", true},
    {"numtext_percent", "'0.125'", HStyle::Percent, 1, false, "12.5%", true},
};

class JvmJobrunner1Numbers : public Jobrunner1Fixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(installWithDemoDatabase(&connFile));
        ASSERT_NO_FATAL_FAILURE(saveTemplate());
    }

    // Row y + 1 holds case y: its name, then field fy of the one-row source.
    void saveTemplate() const
    {
        HTabulex design(nullptr, 1);
        const Design d{&design, design.getDBSheetByIndex(0)};
        HDBSheet *sheet = d.sheet;
        const int count = int(std::size(s_cases));
        sheet->setRowCount(count + 2);
        sheet->setColumnCount(3);
        // Wide enough for every figure on one line, so no "###".
        sheet->setColumnWidth(1, 160);
        sheet->setColumnWidth(2, 300);
        QStringList fields;
        for (int i = 0; i < count; ++i) {
            const Case &c = s_cases[i];
            const int y = i + 1;
            const QString field = QStringLiteral("f%1").arg(i);
            fields << QString::fromLatin1(c.sql) + QStringLiteral(" as ") + field;
            d.text(1, y, QString::fromLatin1(c.name));
            d.bind(2, y, QStringLiteral("ds"), field, ExpansionFixtures::List);
            sheet->setSingleCellType(2, y, c.type);
            sheet->setSingleCellProperty(2, y, quint16(c.property));
            if (c.numberColumn)
                sheet->setSingleCellDataType(2, y, QVariant::Double);
        }
        design.addDataSource(QStringLiteral("ds"), QStringLiteral("demo"),
                             QStringLiteral("select ") + fields.join(QStringLiteral(", ")));
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }

    int run(int type)
    {
        QStringList items = missionItems(QString::number(type));
        items[HMission::ConnFileItem] = connFile;
        return runMission(items, 300000);
    }

    QString connFile;
};

// Lines of pdftotext's layout as name -> the rest of the line, trimmed.
QMap<QString, QString> byName(const QString &text)
{
    QMap<QString, QString> out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        const int gap = trimmed.indexOf(QLatin1Char(' '));
        if (gap > 0)
            out.insert(trimmed.left(gap), trimmed.mid(gap).trimmed());
    }
    return out;
}

// Every "T" text of the page JSON files below dir, in their order.
QStringList pageTexts(const QString &dir)
{
    QStringList texts;
    const std::function<void(const QJsonValue &)> walk = [&](const QJsonValue &v) {
        if (v.isArray()) {
            for (const QJsonValue e : v.toArray())
                walk(e);
        } else if (v.isObject()) {
            const QJsonObject o = v.toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (it.key() == QLatin1String("T") && it.value().isString())
                    texts << it.value().toString();
                else
                    walk(it.value());
            }
        }
    };
    // Page files are JSON whatever their suffix; the other files are no JSON.
    for (QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QJsonDocument json = QJsonDocument::fromJson(readFile(it.next()));
        walk(json.isArray() ? QJsonValue(json.array()) : QJsonValue(json.object()));
    }
    return texts;
}

// The texts of the document's table cells, in their order: what stands
// before each "\cell", its control words and groups left out.
QStringList docCellTexts(const QByteArray &rtf)
{
    QStringList texts = QString::fromLatin1(rtf).split(
        QRegularExpression(QStringLiteral("\\\\cell(?![a-z])")));
    texts.removeLast(); // after the last cell
    const QRegularExpression markup(QStringLiteral("\\\\[a-z]+-?\\d* ?|[{}\\r\\n]"));
    for (QString &text : texts)
        text = text.remove(markup).trimmed();
    return texts;
}

} // namespace

TEST_F(JvmJobrunner1Numbers, EveryWriterShowsTheSameFigure)
{
    // ---- XLSX: a number cell where the file holds the number ----
    ASSERT_EQ(run(HMission::XlsxExport), 0) << standardError.toStdString();
    const QString xlsx = exportDir + QStringLiteral("/exportReport.xlsx");
    const QString sheetXml = QString::fromUtf8(
        TestSupport::zipMember(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")));
    ASSERT_FALSE(sheetXml.isEmpty());
    // ... and through the office suite, the text a reader sees.
    const QString work = m_platform.root() + QStringLiteral("/office");
    const QString log = TestSupport::officeConvert(
        xlsx, QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76,1"), work,
        work + QStringLiteral("/profile"), {QStringLiteral("LC_ALL=C.UTF-8")});
    QMap<QString, QString> office;
    for (const QString &line :
         QString::fromUtf8(readFile(work + QStringLiteral("/exportReport.csv"))).split('\n')) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        if (cells.size() >= 2)
            office.insert(QString(cells.at(0)).remove(QLatin1Char('"')),
                          QString(cells.at(1)).remove(QLatin1Char('"')));
    }
    ASSERT_FALSE(office.isEmpty()) << log.toStdString();
    ASSERT_TRUE(office.contains(QString::fromLatin1(s_cases[0].name)))
        << QStringList(office.keys()).join(QLatin1Char('|')).toStdString();

    // ---- PDF, page JSON, DOC ----
    ASSERT_EQ(run(HMission::PdfExport), 0) << standardError.toStdString();
    const QMap<QString, QString> pdf = byName(TestSupport::runTool(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-layout"), exportDir + QStringLiteral("/exportReport.pdf"),
         QStringLiteral("-")}));
    ASSERT_EQ(run(HMission::PageJsonExport), 0) << standardError.toStdString();
    const QStringList page = pageTexts(exportDir);
    ASSERT_EQ(run(HMission::DocExport), 0) << standardError.toStdString();
    const QStringList doc = docCellTexts(readFile(exportDir + QStringLiteral("/exportReport.doc")));

    for (int i = 0; i < int(std::size(s_cases)); ++i) {
        const Case &c = s_cases[i];
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString shown = QString::fromLatin1(c.shown);
        const QRegularExpression cellRe(QStringLiteral("<c r=\"B%1\"([^>]*)>").arg(i + 1));
        const QRegularExpressionMatch m = cellRe.match(sheetXml);
        ASSERT_TRUE(m.hasMatch()) << "B" << i + 1;
        EXPECT_EQ(!m.captured(1).contains(QLatin1String(" t=")), c.xlsxNumber)
            << m.captured(0).toStdString();
        if (c.office) // the cell holds the number all the same
            EXPECT_TRUE(sheetXml.contains(m.captured(0) + QStringLiteral("<v>")
                                          + QString::fromLatin1(c.sql) + QStringLiteral("</v>")));
        EXPECT_EQ(office.value(name), c.office ? QString::fromLatin1(c.office) : shown)
            << "the office suite";
        EXPECT_EQ(pdf.value(name), shown) << "PDF";
        const int at = page.indexOf(name);
        ASSERT_GE(at, 0) << page.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(page.value(at + 1), shown) << "page JSON";
        // A row's first cell also holds the row's definition before its text.
        const int docAt = int(std::find_if(doc.cbegin(), doc.cend(),
                                           [&](const QString &t) { return t.endsWith(name); })
                              - doc.cbegin());
        ASSERT_LT(docAt, doc.size()) << doc.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(doc.value(docAt + 1), shown) << "DOC";
    }
}
