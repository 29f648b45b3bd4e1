/*
 * Tests the export of spreadsheets to a .doc file that holds RTF, in two ways. One fixture builds
 * a workbook, exports it once, has an office program convert the result to flat ODF and parses
 * that into a summary which its tests share, so they check what a reader really sees. The other
 * exports small workbooks and compares the raw RTF bytes, where exact control words matter. Both
 * use a host subclass that supplies the sheet filter and collects error reports in memory. Cells
 * are addressed as column, then row, and both count from 1.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/files/HSheetDoc.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/sheet/HPageHeaderSheet.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// A host with a sheet filter text that records failure reports.
class DocBook : public HSpreadsheet
{
public:
    explicit DocBook(int sheetCount)
        : HSpreadsheet(nullptr, sheetCount)
    {
    }
    void exportErrorInfoFile(int id, const QString &message) override
    {
        reports.append(qMakePair(id, message));
    }
    void setErrorID(int id) override { ids.append(id); }
    // The export takes its sheet filter from here. An empty text means that all sheets passed in
    // are written.
    QString getSelExportSheets() override { return selected; }

    // JSON text such as {"ExportSheetNames": ["S2"]}, set by a test before it exports.
    QString selected;
    // Filled by the two overrides in call order, so a test can check both that a failure was
    // reported and that it was reported once.
    QList<QPair<int, QString>> reports;
    QList<int> ids;
};

// The last argument is the HTML form of the text, used by rich text cells. Plain cells leave it
// empty.
void putText(HSheet *sheet, int x, int y, const QString &text)
{
    sheet->setSingleCellText(x, y, text, QString());
}

QByteArray pngOf(QColor color)
{
    return TestSupport::filledPng(color, 8, 8);
}

// ---- Read back by the word processor ----

// What a flat ODF text document holds that the tests look at.
struct ReadBack {
    // Empty after a good read. Otherwise it holds the missing path or the XML parser's message,
    // and the remaining fields may be partly filled.
    QString error;
    QStringList bodyParagraphs; // text of each paragraph of the body
    QString headerText;
    bool headerPageNumber = false;
    int images = 0;
    int tableRows = 0;
    int rowSpans = 0;   // cells spanning 2 rows
    // Counts elements that use such a style, not the styles themselves.
    int pageBreaks = 0; // styles that break before
    QString pageWidth, pageHeight, marginLeft, marginRight, orientation;
    QStringList fontFaces;
};

// Reads the file in one forward pass. This works because flat ODF places styles and page headers
// ahead of the body: the styles with a page break are known by the time body elements refer to
// them.
ReadBack readFodt(const QString &path)
{
    ReadBack out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("no file ") + path;
        return out;
    }
    QXmlStreamReader xml(&file);
    bool inBody = false;
    bool inHeader = false;
    // Paragraphs can nest, for example in a text box anchored in another paragraph. Text is
    // collected at any depth and handed over when the outermost paragraph closes, so nested text
    // joins the outer one.
    int paragraphDepth = 0;
    QString paragraph;
    QString styleName;
    QSet<QString> breakStyles;
    while (!xml.atEnd()) {
        xml.readNext();
        // A view into the reader's own data, valid until the next readNext(), so it must not be
        // kept across loop turns.
        const QStringRef name = xml.qualifiedName();
        if (xml.isStartElement()) {
            const QXmlStreamAttributes a = xml.attributes();
            if (name == QLatin1String("office:body"))
                inBody = true;
            else if (name == QLatin1String("style:header"))
                inHeader = true;
            else if (name == QLatin1String("text:p") || name == QLatin1String("text:h"))
                ++paragraphDepth;
            else if (name == QLatin1String("text:line-break") && paragraphDepth)
                paragraph += QLatin1Char('\n');
            else if (name == QLatin1String("text:s") && paragraphDepth)
                paragraph += QLatin1Char(' ');
            else if (name == QLatin1String("text:page-number") && inHeader)
                out.headerPageNumber = true;
            else if (name == QLatin1String("draw:image") && inBody)
                ++out.images;
            else if (name == QLatin1String("table:table-row") && inBody)
                ++out.tableRows;
            else if (name == QLatin1String("table:table-cell") && inBody
                     && a.value(QLatin1String("table:number-rows-spanned")) == QLatin1String("2"))
                ++out.rowSpans;
            else if (name == QLatin1String("style:font-face"))
                out.fontFaces << a.value(QLatin1String("style:name")).toString();
            else if (name == QLatin1String("style:page-layout-properties")
                     && a.hasAttribute(QLatin1String("fo:page-width"))) {
                // A later page layout that has a width overwrites the values of an earlier one.
                out.pageWidth = a.value(QLatin1String("fo:page-width")).toString();
                out.pageHeight = a.value(QLatin1String("fo:page-height")).toString();
                out.marginLeft = a.value(QLatin1String("fo:margin-left")).toString();
                out.marginRight = a.value(QLatin1String("fo:margin-right")).toString();
                out.orientation = a.value(QLatin1String("style:print-orientation")).toString();
            } else if (name == QLatin1String("style:style")) {
                // The break attribute sits on a properties element inside the style, not on the
                // style element, so the name is remembered here until that child arrives.
                styleName = a.value(QLatin1String("style:name")).toString();
            } else if (a.value(QLatin1String("fo:break-before")) == QLatin1String("page")) {
                breakStyles.insert(styleName);
            }
            // Styles are shared, so the breaks are counted where they are used.
            if (inBody
                && (breakStyles.contains(a.value(QLatin1String("text:style-name")).toString())
                    || breakStyles.contains(
                        a.value(QLatin1String("table:style-name")).toString())))
                ++out.pageBreaks;
        } else if (xml.isCharacters() && paragraphDepth) {
            paragraph += xml.text();
        } else if (xml.isEndElement()) {
            if (name == QLatin1String("office:body")) {
                inBody = false;
            } else if (name == QLatin1String("style:header")) {
                inHeader = false;
            } else if (name == QLatin1String("text:p") || name == QLatin1String("text:h")) {
                if (--paragraphDepth == 0) {
                    if (inBody)
                        out.bodyParagraphs << paragraph;
                    else if (inHeader)
                        out.headerText += paragraph;
                    // Also drops text of paragraphs outside both body and header, which would
                    // otherwise run into the next one.
                    paragraph.clear();
                }
            }
        }
    }
    // A truncated or malformed file ends the loop like a complete one, so the error has to be
    // asked for afterwards.
    if (xml.hasError())
        out.error = xml.errorString();
    return out;
}

// Inches of an ODF length ("8.2681in", "21.001cm").
double inches(const QString &length)
{
    if (length.endsWith(QLatin1String("in")))
        return length.chopped(2).toDouble();
    if (length.endsWith(QLatin1String("cm")))
        return length.chopped(2).toDouble() / 2.54;
    if (length.endsWith(QLatin1String("mm")))
        return length.chopped(2).toDouble() / 25.4;
    // Unknown units and an empty text end up here. No paper size or margin is near -1, so a
    // missing attribute fails the comparison instead of passing as 0.
    return -1;
}

// The documents every read-back test looks at, written and converted once
// for the whole run: the word processor starts in seconds, not milliseconds.
class HSheetDocReadBackTest : public ::testing::Test
{
protected:
    // The order matters: the folder must exist before the export, and the conversion needs the
    // exported file. Fatal checks are left to SetUp(), which runs before each test, so a failure
    // in any of these steps shows up in every test.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        writeMainDocument();
        s_log = TestSupport::officeConvert(s_dir->filePath(QStringLiteral("main.doc")),
                                           QStringLiteral("fodt"),
                                           s_dir->filePath(QStringLiteral("out")),
                                           s_dir->filePath(QStringLiteral("profile")));
        s_main = readFodt(s_dir->filePath(QStringLiteral("out/main.fodt")));
    }
    // Deletes the folder with its files. The tests work on s_main, which was read into memory, and
    // do not need them.
    static void TearDownTestSuite() { s_dir.reset(); }

    // Sheet 1 (landscape A4, margins 25/15/30/20 mm) holds the texts, a
    // two-row span, a hidden row and column, hidden data with a picture, a
    // picture and a manual break; sheet 2 one text; the header row 1 a page
    // number between escaped braces.
    static void writeMainDocument()
    {
        DocBook book(2);
        HSheet *sheet = book.getSheetByIndex(0);
        // Both counts include index 0, so 5 and 9 give columns 1 to 4 and rows 1 to 8. The second
        // sheet's row count of 2 likewise gives a single row.
        sheet->setColumnCount(5);
        sheet->setRowCount(9);
        sheet->setColumnsWidth(1, 4, 90);
        sheet->setRowsHeight(1, 8, 30);
        HPageSetupInfo &setup = sheet->pageSetupInfo();
        setup.m_orientation = 1;
        setup.m_leftMargin = 25;
        setup.m_rightMargin = 15;
        setup.m_topMargin = 30;
        setup.m_bottomMargin = 20;

        putText(sheet, 1, 1, QStringLiteral("中文标题"));
        sheet->setSingleCellFont(1, 1, HFont(QStringLiteral("宋体"), 12, QFont::Normal, false));
        putText(sheet, 2, 1, QStringLiteral("é€，"));
        // Text that looks like an RTF page field. If the export left it unescaped, the word
        // processor would run it as a field and the literal text would be missing from the body.
        putText(sheet, 3, 1, QStringLiteral("{\\field{\\*\\fldinst PAGE}}"));
        putText(sheet, 1, 2, QStringLiteral("back\\slash"));
        putText(sheet, 4, 2, QStringLiteral("HIDDENCOLUMN"));
        sheet->setColumnVisible(4, false);
        putText(sheet, 2, 3, QStringLiteral("span"));
        // Same column, rows 3 and 4, so this is a vertical merge. It is the one cell with a row
        // span of 2 that the layout test expects.
        sheet->mergeCells(HCell(2, 3), HCell(2, 4));
        putText(sheet, 1, 5, QStringLiteral("HIDDENROW"));
        sheet->setRowVisible(5, false);
        putText(sheet, 1, 6, QStringLiteral("HIDDENDATA"));
        sheet->setSingleCellHidedData(1, 6, true);
        // Red belongs to the cell with hidden data and must not be exported; the blue picture
        // below must. One image in the result therefore shows that hiding covers the picture as
        // well as the text.
        sheet->setSingleCellBkPic(1, 6, pngOf(Qt::red));
        putText(sheet, 3, 6, QStringLiteral("picture"));
        sheet->setSingleCellBkPic(3, 6, pngOf(Qt::blue));
        putText(sheet, 1, 7, QStringLiteral("after break"));
        sheet->setRowManualPaging(7, true);

        HSheet *second = book.getSheetByIndex(1);
        second->setRowCount(2);
        putText(second, 1, 1, QStringLiteral("second sheet"));

        // Bound first, so the export's binding keeps the text set here.
        HPageHeaderSheet *header = book.pageHeaderSheet();
        header->setCurrSheet(sheet);
        // The tag is looked up through tr() because the export recognises the translated word. A
        // fixed English tag would stay plain text under another language.
        putText(header, 2, 1, QStringLiteral("Page [") + QObject::tr("PageNumberTag")
                    + QStringLiteral("] {x}"));

        HSheetDoc doc(&book);
        QList<HSheet *> sheets {sheet, second};
        s_written = doc.saveToDocFile(sheets, s_dir->filePath(QStringLiteral("main.doc")));
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_written);
        // Prints the converter's log on failure, since a missing output file by itself does not
        // tell why the conversion failed.
        ASSERT_EQ(s_main.error, QString()) << s_log.toStdString();
    }

    // Static because the suite set-up fills these before any test object exists. Tests should
    // treat them as read-only, or the result would depend on test order.
    static std::unique_ptr<QTemporaryDir> s_dir;
    static QString s_log;
    static bool s_written;
    static ReadBack s_main;
};

std::unique_ptr<QTemporaryDir> HSheetDocReadBackTest::s_dir;
QString HSheetDocReadBackTest::s_log;
bool HSheetDocReadBackTest::s_written = false;
ReadBack HSheetDocReadBackTest::s_main;

TEST_F(HSheetDocReadBackTest, TextsArriveAsWritten)
{
    // The separator keeps a searched text from matching across two neighbouring paragraphs.
    const QString body = s_main.bodyParagraphs.join(QLatin1Char('|'));
    const struct {
        const char *name;
        QString text;
        bool present;
    } cases[] = {
        {"Chinese", QStringLiteral("中文标题"), true},
        {"accents, euro, full-width comma", QStringLiteral("é€，"), true},
        {"braces and backslashes stay text", QStringLiteral("{\\field{\\*\\fldinst PAGE}}"),
         true},
        {"backslash", QStringLiteral("back\\slash"), true},
        {"merged text", QStringLiteral("span"), true},
        {"picture cell text", QStringLiteral("picture"), true},
        {"after the break", QStringLiteral("after break"), true},
        {"second sheet", QStringLiteral("second sheet"), true},
        {"hidden row", QStringLiteral("HIDDENROW"), false},
        {"hidden column", QStringLiteral("HIDDENCOLUMN"), false},
        {"hidden data", QStringLiteral("HIDDENDATA"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(body.contains(c.text), c.present) << body.toStdString();
    }
}

TEST_F(HSheetDocReadBackTest, TableLayoutPicturesAndBreaks)
{
    // Rows 1-4, 6-8 of sheet 1 (row 5 hidden) and row 1 of sheet 2.
    EXPECT_EQ(s_main.tableRows, 8);
    EXPECT_EQ(s_main.rowSpans, 1);
    EXPECT_EQ(s_main.images, 1) << "hidden data shows no picture";
    // A lower bound, because several elements may use a style with a break and each use is
    // counted.
    EXPECT_GE(s_main.pageBreaks, 2) << "one before row 7, one before sheet 2";
}

TEST_F(HSheetDocReadBackTest, HeaderPaperMarginsAndFont)
{
    EXPECT_TRUE(s_main.headerPageNumber);
    const std::string header = s_main.headerText.toStdString();
    // Only the ends are compared. What stands between them is the page number, whose stored text
    // is up to the word processor; the flag above proves that it is a field.
    EXPECT_TRUE(s_main.headerText.startsWith(QStringLiteral("Page "))) << header;
    EXPECT_TRUE(s_main.headerText.endsWith(QStringLiteral(" {x}"))) << header;
    EXPECT_EQ(s_main.orientation, QStringLiteral("landscape"));
    // Landscape A4 is 297 mm wide, about 11.69 inches. The tolerance absorbs rounding in the
    // export's units and in the conversion.
    EXPECT_NEAR(inches(s_main.pageWidth), 297 / 25.4, 0.05) << s_main.pageWidth.toStdString();
    EXPECT_NEAR(inches(s_main.pageHeight), 210 / 25.4, 0.05) << s_main.pageHeight.toStdString();
    EXPECT_NEAR(inches(s_main.marginLeft), 25 / 25.4, 0.01);
    EXPECT_NEAR(inches(s_main.marginRight), 15 / 25.4, 0.01);
    EXPECT_TRUE(s_main.fontFaces.contains(QStringLiteral("宋体")))
        << s_main.fontFaces.join(QLatin1Char(',')).toStdString();
}

// ---- Bytes ----

class HSheetDocTest : public ::testing::Test
{
protected:
    // The body: what follows the page set-up (the header and footer rows
    // stand before it).
    static QByteArray bodyOf(const QByteArray &rtf)
    {
        // Without the marker the result is empty, so searches for expected control words fail. A
        // test that a word is absent would pass on it, so such a test should check for emptiness
        // first.
        const int setup = rtf.indexOf("\\margbsxn");
        return setup < 0 ? QByteArray() : rtf.mid(setup);
    }

    QByteArray write(DocBook &book, QList<HSheet *> sheets)
    {
        HSheetDoc doc(&book);
        const QString path = dir.filePath(QStringLiteral("bytes.doc"));
        // Every call uses the same path. Removing the old file keeps a failed export from being
        // judged by the bytes of the previous one.
        QFile::remove(path);
        EXPECT_TRUE(doc.saveToDocFile(sheets, path));
        return TestSupport::readFile(path);
    }

    QTemporaryDir dir;
};

TEST_F(HSheetDocTest, RowsBordersColoursAndAlignment)
{
    DocBook book(1);
    HSheet *sheet = book.getCurrSheet();
    sheet->setColumnCount(4);
    sheet->setRowCount(4);
    sheet->setRowHeight(1, 20);
    sheet->setRowHeight(2, 0);
    sheet->setRowHeight(3, 30);
    putText(sheet, 1, 1, QStringLiteral("white"));
    sheet->setSingleCellBKColor(2, 1, 0xFFFF0000);
    sheet->setSingleCellAlign(3, 1, HStyle::AlignFlagLeft | HStyle::AlignFlagTop);
    // Pixels per point. Pen widths below are given in points and scaled to pixels, so the expected
    // width classes do not depend on the screen's resolution.
    const double point = g_logicalDpiX / 72.0;
    sheet->setSingleCellLineStyle(1, 3, HStyle::BottomSide, HStyle::SolidLine, 0.5 * point,
                                  QColor(Qt::black));
    sheet->setSingleCellLineStyle(2, 3, HStyle::BottomSide, HStyle::SolidLine, 1.2 * point,
                                  QColor(Qt::black));
    sheet->setSingleCellLineStyle(3, 3, HStyle::BottomSide, HStyle::DotLine, 1.8 * point,
                                  QColor(Qt::black));

    const QByteArray rtf = write(book, {sheet});
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\utf8\\deff0{\\fonttbl")) << rtf.left(40).constData();
    EXPECT_TRUE(rtf.endsWith("\\row}"));
    // Heights 20, 0, 30 pixels: the hidden row leaves no row.
    const QByteArray body = bodyOf(rtf);
    EXPECT_EQ(body.count("\\trowd"), 2);
    // One pixel is 15 twips at 96 dpi, so 20 px gives 300 and 30 px gives 450. In RTF a negative
    // height means exactly this height, not at least. The closing backslash keeps -3000 from
    // matching.
    EXPECT_TRUE(body.contains("\\trrh-300\\"));
    EXPECT_TRUE(body.contains("\\trrh-450\\"));
    // White is 1 without a look-up; red is the first new colour.
    const int white = rtf.indexOf("\\clcbpat1\\clftsWidth3");
    const int red = rtf.indexOf("\\clcbpat2\\clftsWidth3");
    EXPECT_GE(white, 0);
    EXPECT_GT(red, white);
    EXPECT_TRUE(rtf.contains("\\red255\\green0\\blue0;"));
    EXPECT_TRUE(rtf.contains("\\clvertalt"));
    // The three pen classes in row 3, columns 1-3.
    const QByteArray row3 = rtf.mid(rtf.lastIndexOf("\\trowd"));
    const QRegularExpression bottom(QStringLiteral(R"(\\clbrdrb\\brdrs\\brdrw(\d+)\\brdrcf0)"));
    QStringList widths;
    for (auto m = bottom.globalMatch(QString::fromLatin1(row3)); m.hasNext();)
        widths << m.next().captured(1);
    // Pens of 0.5, 1.2 and 1.8 points give 20, 40 and 40. The third pen is dotted, yet the pattern
    // demands \brdrs, so a dotted line is expected as a single solid one.
    EXPECT_EQ(widths, (QStringList {"20", "40", "40"}));
}

TEST_F(HSheetDocTest, TextEncodingAndFontNames)
{
    const struct {
        const char *name;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"ASCII", QStringLiteral("plain"), "plain"},
        {"two lines", QStringLiteral("one\ntwo"), "one\\par two"},
        {"ideograph", QStringLiteral("中"), "\\u20013?"},
        {"outside the ideographs", QStringLiteral("é€"), "\\u233?\\u8364?"},
        {"above 32767 is negative", QStringLiteral("，"), "\\u-244?"},
        {"above U+FFFF as two halves", QString::fromUcs4(U"\U0001F600"), "\\u-10179?\\u-8704?"},
        {"markup escaped", QStringLiteral("{\\b}"), "\\{\\\\b\\}"},
    };
    // RTF takes the code as a signed 16-bit number: the full-width comma is U+FF0C, 65292, and
    // 65292 - 65536 = -244. The emoji is split into the surrogates D83D and DE00, which become
    // -10179 and -8704. The question mark is the substitute for readers without Unicode support.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HSheetDoc::encodeText(c.text), c.bytes);
    }
    EXPECT_EQ(HSheetDoc::encodeFontName(QStringLiteral("Arial")), QByteArray("Arial"));
    // Font names are written as GBK bytes in hex, two per character here, which goes with the
    // charset 134 checked in the font table below.
    EXPECT_EQ(HSheetDoc::encodeFontName(QStringLiteral("宋体")), QByteArray("\\'cb\\'ce\\'cc\\'e5"));

    DocBook book(1);
    HSheet *sheet = book.getCurrSheet();
    putText(sheet, 1, 1, QStringLiteral("x"));
    sheet->setSingleCellFont(1, 1, HFont(QStringLiteral("宋体"), 10, QFont::Normal, false));
    const QByteArray rtf = write(book, {sheet});
    // The cell's font is the first one in the table and so gets number 0.
    EXPECT_TRUE(rtf.contains("{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}")) << rtf.constData();
}

TEST_F(HSheetDocTest, RichTextRunsHoldTheCellsTextExactly)
{
    // A space after control words ends them; a run without any starts
    // with its text, or every such run reads one space longer.
    const struct {
        const char *name;
        QString html;
        QByteArray runs;
    } cases[] = {
        {"plain, bold and slanted runs", QStringLiteral("<p>plain <b>bold</b> <i>slanted</i></p>"),
         "{plain }{\\b bold}{ }{\\i slanted}"},
        {"escaped signs", QStringLiteral("a &lt; b &gt; c &amp; d"), "{a < b > c & d}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DocBook book(1);
        HSheet *sheet = book.getCurrSheet();
        sheet->setSingleCellType(1, 1, HStyle::RichText);
        // The plain text is left empty, so the runs found in the output must come from the HTML.
        sheet->setSingleCellText(1, 1, QString(), c.html);
        const QByteArray body = bodyOf(write(book, {sheet}));
        EXPECT_TRUE(body.contains(c.runs)) << body.constData();
    }
}

TEST_F(HSheetDocTest, MergedCellsAndGroupWithoutFirstRecord)
{
    DocBook book(1);
    HSheet *sheet = book.getCurrSheet();
    sheet->setColumnCount(5);
    sheet->setRowCount(3);
    sheet->setColumnsWidth(1, 4, 100);
    putText(sheet, 2, 1, QStringLiteral("v"));
    sheet->mergeCells(HCell(2, 1), HCell(2, 2));
    putText(sheet, 3, 1, QStringLiteral("h"));
    sheet->mergeCells(HCell(3, 1), HCell(4, 1));
    const QByteArray body = bodyOf(write(book, {sheet}));
    const int second = body.indexOf("\\trowd", body.indexOf("\\trowd") + 1);
    // Fatal, because without a second row the index is -1 and mid() would return the whole body
    // for both rows, making the checks below meaningless.
    ASSERT_GT(second, 0);
    const QByteArray row1 = body.mid(0, second);
    const QByteArray row2 = body.mid(second);
    // \clvmgf opens a vertical merge and \clvmrg continues it. The lower cell must still be
    // written in row 2, or the cells after it would move one column to the left.
    EXPECT_TRUE(row1.contains("\\clvmgf\\clvertalc"));
    EXPECT_TRUE(row2.contains("\\clvmrg\\clvertalc"));
    // Row 1: 100 + 100 + 200 (the horizontal merge as one cell) = 400 px.
    EXPECT_EQ(row1.count("\\cellx"), 3);
    // Widths are in twips, 15 per pixel: the merged cell is 200 px wide, 3000, and its right edge
    // lies at 400 px, 6000. In row 2 the continued cell is 100 px wide, 1500, and ends at 200 px,
    // 3000.
    EXPECT_TRUE(row1.contains("\\clwWidth3000\\cellx6000"));
    EXPECT_TRUE(row2.contains("\\clwWidth1500\\cellx3000"));

    // A group whose first cell has no record gets the default borders.
    DocBook bare(1);
    HSheet *empty = bare.getCurrSheet();
    empty->setColumnCount(3);
    empty->setRowCount(3);
    // Inserted straight into the groups, with no text or style set on any cell, so the export
    // finds a merged cell but no record to take borders from.
    empty->getCellGroups()->insertCellGroup(HCell(1, 1), HCell(1, 2));
    const QByteArray plain = bodyOf(write(bare, {empty}));
    EXPECT_TRUE(plain.contains("\\clvmgf\\clvertalc\\clbrdrb\\brdrs\\brdrw20\\brdrcf1"))
        << plain.constData();
}

TEST_F(HSheetDocTest, SheetFilterMarginsAndFailures)
{
    DocBook book(3);
    QList<HSheet *> sheets;
    for (int i = 0; i < 3; ++i) {
        HSheet *sheet = book.getSheetByIndex(i);
        sheet->setSheetName(QStringLiteral("S%1").arg(i + 1));
        putText(sheet, 1, 1, QStringLiteral("text of S%1").arg(i + 1));
        sheets << sheet;
    }
    // 5 mm is less than the 40 px header row set below. The top margin is expected as 0, not as a
    // negative number.
    sheets.first()->pageSetupInfo().m_topMargin = 5; // 18 px, below the header row
    book.pageHeaderSheet()->setRowHeight(1, 40);

    const struct {
        const char *name;
        QString selected;
        QStringList texts;
        int breaks;
    } cases[] = {
        {"no filter", QString(), {"S1", "S2", "S3"}, 2},
        {"second only", R"({"ExportSheetNames": ["S2", 7]})", {"S2"}, 1},
        {"not JSON", QStringLiteral("S2"), {"S1", "S2", "S3"}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        book.selected = c.selected;
        const QByteArray rtf = write(book, sheets);
        QStringList texts;
        for (const char *name : {"S1", "S2", "S3"}) {
            // Searches for the cell text, not the bare sheet name, so a name appearing elsewhere
            // in the file does not count as an exported sheet.
            if (rtf.contains(QByteArray("text of ") + name))
                texts << QString::fromLatin1(name);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(rtf.count("\\page\\pard"), c.breaks);
        // Holds for the second case too, where S1 is filtered out: the page set-up comes from the
        // first sheet of the list passed in, not from the first one exported.
        EXPECT_TRUE(rtf.contains("\\margt0\\")) << "the first sheet's margins";
    }

    // An empty list writes nothing and is no error; an unwritable path is.
    HSheetDoc doc(&book);
    QList<HSheet *> none;
    EXPECT_TRUE(doc.saveToDocFile(none, dir.filePath(QStringLiteral("none.doc"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.doc"))));
    // The same host served all exports above, so this also shows that none of them reported an
    // error.
    EXPECT_TRUE(book.ids.isEmpty());
    const QString blocked = dir.filePath(QStringLiteral("no/such/folder/x.doc"));
    // The parent folders do not exist, so the file cannot be opened for writing.
    EXPECT_FALSE(doc.saveToDocFile(sheets, blocked));
    EXPECT_EQ(book.ids, QList<int> {HErrorIds::WriteFile});
    // Fatal, because first() on an empty list is not allowed.
    ASSERT_EQ(book.reports.size(), 1);
    EXPECT_EQ(book.reports.first(),
              qMakePair(int(HErrorIds::WriteFile), QStringLiteral("文件无法写入：") + blocked));
}

} // namespace
