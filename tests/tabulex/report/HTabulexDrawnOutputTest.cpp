// What a reader of the outputs sees of each cell, read back with programs
// of their own: the PDF's text layer (pdftotext) holds every text and
// number cell's whole shown text or the "###" mark; bar codes in the PDF
// (pdftoppm) and in the XLSX pictures decode (zbarimg) to the cell's value,
// or the cell shows why it has none; a data value in a rich-text cell is
// text in the page JSON, the XLSX, the PDF and the DOC.
#include "tabulex/report/HTabulex.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include "spreadsheet/model/HBarCodeLibrary.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"

namespace {

using TestSupport::readFile;

void dropDrawnReports()
{
    HTabulex::clearOtherTabulexList();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Warnings that name a cell of sheet S1, kept while the object lives.
class DrawnCellWarnings
{
public:
    DrawnCellWarnings()
    {
        s_messages.clear();
        s_previous = qInstallMessageHandler(&keep);
    }
    ~DrawnCellWarnings() { qInstallMessageHandler(s_previous); }
    const QStringList &messages() const { return s_messages; }
    bool names(const QString &cell, const QString &words) const
    {
        for (const QString &m : s_messages)
            if (m.contains(QStringLiteral("cell %1:").arg(cell)) && m.contains(words))
                return true;
        return false;
    }

private:
    static void keep(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg && message.contains(QLatin1String("sheet \"S1\"")))
            s_messages.append(message);
    }
    static inline QStringList s_messages;
    static inline QtMessageHandler s_previous = nullptr;
};

// One bound column of the design sheet: its cell type, width and values.
struct BoundColumn {
    HStyle::HCellType type;
    int width;
    QList<QVariant> values;
    int property = 0; // a number's format, a bar code's symbology
};

class DrawnOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        ASSERT_TRUE(m_run.begin(dropDrawnReports));
        ASSERT_TRUE(m_dir.isValid());
        for (const char *tool : { "pdftotext", "pdftoppm", "zbarimg" })
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
    }
    void TearDown() override
    {
        report.reset();
        dropDrawnReports();
        m_run.end();
        EXPECT_EQ(mallocCount(), m_run.baseline()) << "every object of the run is deleted";
    }

    // Sheet S1 lists the rows of ds from row 1 down, column k + 1 bound to
    // field fk; rows are rowHeight pixels high.
    void make(const QVector<BoundColumn> &columns, int rowHeight = 40)
    {
        report = std::make_unique<HTabulex>(nullptr, 1);
        HDBSheet *d = report->getDBSheetByIndex(0);
        d->setSheetName(QStringLiteral("S1"));
        QMap<QString, QList<QVariant>> fields;
        for (int k = 0; k < columns.size(); ++k) {
            const BoundColumn &c = columns.at(k);
            const QString field = QStringLiteral("f%1").arg(k);
            d->setColumnWidth(k + 1, c.width);
            d->setSingleCellType(k + 1, 1, c.type);
            HDBCellData *b = d->getDBCellDataP(HCell(k + 1, 1), true);
            b->setDataSourceName(QStringLiteral("ds"));
            b->setFieldName(field);
            b->setDataAttribution(HDBStyle::DataAttribution_List);
            HCellData *record = d->getCellDataP(k + 1, 1, true);
            record->m_property = c.type == HStyle::BarCode
                ? quint16(report->barCodeLibrary()->append(HBarCodeInfo(c.property)))
                : quint16(c.property);
            fields.insert(field, c.values);
        }
        d->setRowHeight(1, rowHeight);
        report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"),
                              QStringLiteral("select 1"));
        report->dsDataMap()[QStringLiteral("ds")] = fields;
        HTabulex::s_errorID = 0;
    }
    HDBSheet *design() const { return report->getDBSheetByIndex(0); }

    // Runs the report into PDF, XLSX, DOC and page JSON; 0 on success.
    int run() { return report->outputReport_i(m_dir.path(), true, true, true, true, false, true); }
    // The PDF alone, as the window's "输出" makes it.
    int runPdf() { return report->outputReport_i(m_dir.path(), true, false, true, false, false, true); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QString pdfText() const
    {
        return TestSupport::runTool(QStringLiteral("pdftotext"),
                                    { QStringLiteral("-layout"), path("exportReport.pdf"),
                                      QStringLiteral("-") });
    }
    // Every symbol zbarimg finds in the files, one value each, in no order.
    static QStringList decoded(const QStringList &images)
    {
        QStringList values;
        for (const QString &image : images) {
            const QString out = TestSupport::runTool(
                QStringLiteral("zbarimg"),
                { QStringLiteral("-q"), QStringLiteral("--raw"), image });
            for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                values.append(line);
        }
        values.sort();
        return values;
    }
    // The PDF's pages as 300 dpi images.
    QStringList pdfPages() const
    {
        TestSupport::runTool(QStringLiteral("pdftoppm"),
                             { QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                               path("exportReport.pdf"), path("page") });
        QStringList pages;
        for (const QString &name :
             QDir(m_dir.path()).entryList({ QStringLiteral("page*.png") }, QDir::Files))
            pages.append(path(name));
        return pages;
    }
    // The XLSX's pictures, written out as files.
    QStringList xlsxPictures() const
    {
        QStringList pictures;
        for (int i = 1;; ++i) {
            const QByteArray png = TestSupport::zipMember(
                path("exportReport.xlsx"), QStringLiteral("xl/media/image%1.png").arg(i));
            if (png.isEmpty())
                break;
            const QString file = path(QStringLiteral("xlsx%1.png").arg(i));
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size())
                break;
            pictures.append(file);
        }
        return pictures;
    }
    QString xlsxCells() const
    {
        return QString::fromUtf8(
            TestSupport::zipMember(path("exportReport.xlsx"), QStringLiteral("xl/sharedStrings.xml"))
            + TestSupport::zipMember(path("exportReport.xlsx"),
                                     QStringLiteral("xl/worksheets/sheet1.xml")));
    }

    std::unique_ptr<HTabulex> report;

private:
    GenerationRun m_run;
    QTemporaryDir m_dir;
};

// ---- Rich text ----

TEST_F(DrawnOutputTest, ADataValueInARichTextCellIsTextInEveryOutput)
{
    const QString markup = QStringLiteral("<img src=x onerror=alert(1)><script>x()</script>");
    make({ { HStyle::RichText, 400, { QStringLiteral("a < b > c & d"), markup } } });
    // The template's own rich text beside it is formatting.
    design()->setSingleCellType(1, 3, HStyle::RichText);
    design()->setSingleCellText(1, 3, QString(),
                                QStringLiteral("<p>plain <b>Bold</b> <i>slanted</i></p>"));
    ASSERT_EQ(run(), 0);

    // The text layer of a laid-out rich text keeps no word spaces, and a
    // long value wraps: compared without blanks.
    const auto squeezed = [](QString text) {
        return text.remove(QRegularExpression(QStringLiteral("\\s")));
    };
    const QString pdf = squeezed(pdfText());
    EXPECT_TRUE(pdf.contains(squeezed(QStringLiteral("a < b > c & d")))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(squeezed(markup))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("plainBoldslanted"))) << pdf.toStdString();

    const QString xlsx = xlsxCells();
    EXPECT_TRUE(xlsx.contains(QStringLiteral("a &lt; b &gt; c &amp; d"))) << xlsx.toStdString();
    EXPECT_TRUE(xlsx.contains(markup.toHtmlEscaped())) << xlsx.toStdString();

    // The page JSON holds rich text as HTML: the data value comes escaped.
    QByteArray page = readFile(path("exportReport_S1_1.bin"));
    if (!page.startsWith('{'))
        page = qUncompress(page);
    const QString json = QString::fromUtf8(page);
    ASSERT_FALSE(json.isEmpty());
    EXPECT_FALSE(json.contains(QStringLiteral("<img"))) << json.toStdString();
    EXPECT_FALSE(json.contains(QStringLiteral("<script"))) << json.toStdString();
    EXPECT_TRUE(json.contains(QStringLiteral("&lt;img"))) << json.toStdString();

    // The DOC formats the template's rich text and prints no markup.
    const QString doc = QString::fromUtf8(readFile(path("exportReport.doc")));
    EXPECT_FALSE(doc.contains(QStringLiteral("<b>"))) << doc.toStdString();
    EXPECT_FALSE(doc.contains(QStringLiteral("<p"))) << doc.toStdString();
    EXPECT_TRUE(doc.contains(QStringLiteral("{\\b Bold}"))) << doc.toStdString();
    EXPECT_TRUE(doc.contains(QStringLiteral("a < b > c & d"))) << doc.toStdString();
    EXPECT_TRUE(doc.contains(QStringLiteral("<img src=x onerror=alert(1)>")))
        << doc.toStdString();
}

// ---- Numbers ----

TEST_F(DrawnOutputTest, ANumberIsShownWholeOrMarkedWithAWarning)
{
    const struct {
        const char *name;
        int width;
        bool fits;
    } cases[] = {
        { "a wide column", 200, true },
        { "a column a little too narrow", 52, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DrawnCellWarnings warnings;
        // "P" 2: two decimals.
        make({ { HStyle::Number, c.width, { 643711.26, 552437.51 }, 2 },
               { HStyle::Text, 300, { QStringLiteral("whole line text"),
                                      QStringLiteral("second") } } });
        ASSERT_EQ(run(), 0);
        const QString pdf = pdfText();
        for (const char *number : { "643711.26", "552437.51" }) {
            const QString shown = QString::fromLatin1(number);
            EXPECT_EQ(pdf.contains(shown), c.fits) << pdf.toStdString();
            // No part of the figure stands anywhere.
            for (int cut = 3; cut < shown.size(); ++cut)
                EXPECT_EQ(pdf.contains(QRegularExpression(
                              QStringLiteral("(^|\\s)%1(\\s|$)")
                                  .arg(QRegularExpression::escape(shown.left(cut))))),
                          false)
                    << shown.left(cut).toStdString() << " in\n" << pdf.toStdString();
        }
        EXPECT_TRUE(pdf.contains(QStringLiteral("whole line text"))) << pdf.toStdString();
        EXPECT_EQ(pdf.contains(QStringLiteral("##")), !c.fits) << pdf.toStdString();
        EXPECT_EQ(warnings.names(QStringLiteral("A1"), QStringLiteral("643711.26")), !c.fits)
            << warnings.messages().join('\n').toStdString();
        EXPECT_EQ(warnings.names(QStringLiteral("A2"), QStringLiteral("552437.51")), !c.fits)
            << warnings.messages().join('\n').toStdString();
        report.reset();
        dropDrawnReports();
    }
}

TEST_F(DrawnOutputTest, EveryFigureTypeIsShownWholeOrMarkedWithAWarning)
{
    // The output sheet keeps these as texts; they must not wrap and be cut
    // like one. Currency 7 is "(¥#,##0.00)" for negatives, 10 the amount in
    // capital numerals; a percentage's format is its decimals.
    const struct {
        const char *name;
        HStyle::HCellType type;
        int property;
        int width;
        QVariant value;
        QString shown;
        bool fits;
    } cases[] = {
        { "currency in a wide column", HStyle::CurrencyType, 7, 300, -1234.5,
          QStringLiteral("(¥1,234.50)"), true },
        { "currency in a narrow column", HStyle::CurrencyType, 7, 45, -1234.5,
          QStringLiteral("(¥1,234.50)"), false },
        { "capital numerals", HStyle::CurrencyType, 10, 80, 123456789.13,
          QStringLiteral("壹亿贰仟叁佰肆拾伍万"), false },
        { "a percentage", HStyle::Percent, 2, 45, 1234.5, QStringLiteral("123450.00%"), false },
    };
    // The PDF alone, and with the other outputs, for which the output sheet
    // keeps these cells' types and their shown texts.
    for (const bool alone : { true, false })
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(alone ? "the PDF alone" : "every output");
        DrawnCellWarnings warnings;
        make({ { c.type, c.width, { c.value }, c.property } });
        ASSERT_EQ(alone ? runPdf() : run(), 0);
        const QString pdf = pdfText();
        EXPECT_EQ(pdf.contains(c.shown), c.fits) << pdf.toStdString();
        if (!c.fits)
            EXPECT_FALSE(pdf.contains(c.shown.left(3))) << pdf.toStdString();
        EXPECT_EQ(pdf.contains(QStringLiteral("##")), !c.fits) << pdf.toStdString();
        EXPECT_EQ(warnings.names(QStringLiteral("A1"), QStringLiteral("does not fit")), !c.fits)
            << warnings.messages().join('\n').toStdString();
        report.reset();
        dropDrawnReports();
    }
}

// ---- Rows taller than a page ----

TEST_F(DrawnOutputTest, ARowTallerThanAPageIsAnErrorNamingItsCell)
{
    const auto lines = [](int count) {
        QStringList text;
        for (int i = 1; i <= count; ++i)
            text.append(QStringLiteral("line %1").arg(i));
        return text.join(QLatin1Char('\n'));
    };
    const struct {
        const char *name;
        int lines;
        int result;
    } cases[] = {
        { "a row the page holds", 20, 0 },
        { "a row of 100 lines", 100, int(HErrorIds::RowTallerThanPage) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make({ { HStyle::Text, 300, { QStringLiteral("short"), lines(c.lines) } } }, 20);
        design()->setSingleCellAdaptTextHeight(1, 1, true, nullptr);
        ASSERT_EQ(run(), c.result);
        const QString pdf = pdfText();
        EXPECT_TRUE(pdf.contains(QStringLiteral("line 20"))) << pdf.toStdString();
        EXPECT_EQ(pdf.contains(QStringLiteral("line 100")), c.lines == 100 && c.result == 0);
        const QString error = QString::fromUtf8(readFile(path("error.json")));
        EXPECT_EQ(error.contains(QStringLiteral("行高超出纸张，未能完整打印：\\\"S1\\\"!A2")),
                  c.result != 0)
            << error.toStdString();
        report.reset();
        dropDrawnReports();
        QFile::remove(path("error.json"));
    }
}

// ---- Bar codes ----

TEST_F(DrawnOutputTest, BarCodesDecodeToTheCellsValueInThePdfAndTheXlsx)
{
    // Code 128 (20) holds ISO 8859-1, EAN-13 (13) twelve digits and its
    // check digit; QR codes (58) in consecutive rows.
    DrawnCellWarnings warnings;
    make({ { HStyle::BarCode, 130, { QStringLiteral("ABC-1234"), QStringLiteral("Zone 7") }, 20 },
           { HStyle::BarCode, 160, { QStringLiteral("400638133393"),
                                     QStringLiteral("590123412345") }, 13 },
           { HStyle::BarCode, 130, { QStringLiteral("HELLO 42"), QStringLiteral("HELLO 43") },
             58 } },
         120);
    ASSERT_EQ(run(), 0);
    const QStringList expected = { "4006381333931", "5901234123457", "ABC-1234", "HELLO 42",
                                   "HELLO 43", "Zone 7" };
    EXPECT_EQ(decoded(pdfPages()), expected);
    EXPECT_EQ(decoded(xlsxPictures()), expected);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST_F(DrawnOutputTest, AValueTheSymbologyCannotHoldShowsTheRefusal)
{
    const struct {
        const char *name;
        int symbology;
        QString value;
    } cases[] = {
        { "letters in EAN-13", 13, QStringLiteral("ABCDEF") },
        { "Chinese in Code 128", 20, QString::fromUtf8("报表") },
        { "5,000 characters in a QR code", 58, QString(5000, QLatin1Char('x')) },
        // zint would take them as capitals: another value.
        { "lowercase letters in Code 39", 8, QStringLiteral("lower abc") },
        { "lowercase letters in LOGMARS", 50, QStringLiteral("abc") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DrawnCellWarnings warnings;
        make({ { HStyle::BarCode, 200, { c.value }, c.symbology } }, 80);
        ASSERT_EQ(run(), 0);
        EXPECT_TRUE(pdfText().contains(QStringLiteral("#BARCODE!")));
        EXPECT_EQ(decoded(xlsxPictures()), QStringList());
        EXPECT_TRUE(warnings.names(QStringLiteral("A1"), QStringLiteral("cannot hold the value")))
            << warnings.messages().join('\n').toStdString();
        report.reset();
        dropDrawnReports();
        QDir(path(QString())).removeRecursively();
        QDir().mkpath(path(QString()));
    }
}

TEST_F(DrawnOutputTest, SevenDigitsOrFewerMakeAnEan8)
{
    // The EAN-8 of the number with leading zeros and its check digit; five
    // digits or fewer alone would be an add-on symbol no scanner reads.
    DrawnCellWarnings warnings;
    make({ { HStyle::BarCode, 160, { QStringLiteral("0"), QStringLiteral("12345"),
                                     QStringLiteral("1234567") }, 13 } },
         120);
    ASSERT_EQ(run(), 0);
    const QStringList expected = { "00000000", "00123457", "12345670" };
    EXPECT_EQ(decoded(pdfPages()), expected);
    EXPECT_EQ(decoded(xlsxPictures()), expected);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST_F(DrawnOutputTest, CharactersBeyondAsciiAreEncodedAsCharacters)
{
    // Code 128 holds ISO 8859-1 through its shift to the upper half: "é"
    // and "ü" are one character each, not their two UTF-8 bytes taken as
    // characters. zbarimg reads that shift without the high bit, so only
    // the characters' count and the plain ones are compared. A QR code
    // holds any text.
    const QString accented = QString::fromUtf8("café ü");
    const QString mixed = QString::fromUtf8("café ü 报表");
    make({ { HStyle::BarCode, 200, { accented }, 20 }, { HStyle::BarCode, 200, { mixed }, 58 } },
         160);
    ASSERT_EQ(run(), 0);
    for (const QStringList &values : { decoded(pdfPages()), decoded(xlsxPictures()) }) {
        ASSERT_EQ(values.size(), 2) << values.join('\n').toStdString();
        EXPECT_EQ(values.at(0).size(), accented.size()) << values.at(0).toStdString();
        EXPECT_TRUE(values.at(0).startsWith(QStringLiteral("caf"))) << values.at(0).toStdString();
        EXPECT_EQ(values.at(1), mixed);
    }
}

} // namespace
