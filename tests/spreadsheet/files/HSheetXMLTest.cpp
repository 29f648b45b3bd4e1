/*
 * Drives HSheetXML with small workbooks and checks the XML that comes out. Each test fills sheets
 * of an XmlBook, exports them into a byte array or a file, and parse() reduces the XML to text
 * lines that are compared with literal expectations. XmlBook plays the host: it answers the
 * exporter's picture question and collects reported failures. Page layout comes from the sheets,
 * so the tests that check pages call calcPageInfo() after their last layout change and before the
 * export.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include "spreadsheet/files/HSheetXML.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// A host that records failure reports and marks cells as pictures: "PIC"
// cells are pictures, "CHART" cells are charts (drawn elsewhere).
class XmlBook : public HSpreadsheet
{
public:
    explicit XmlBook(int sheetCount)
        : HSpreadsheet(nullptr, sheetCount)
    {
        // The two bool references carry the answer back to whoever emits the signal, so the slot
        // has to run directly, inside the emit. A "CHART" cell sets both flags and a "PIC" cell
        // only isExport; other texts clear both.
        connect(this, &HSpreadsheet::sig_exportCellImage, this,
                [](HSheet *sheet, int column, int row, bool &isExport, bool &isChart) {
                    const QString text = sheet->getCellText(column, row);
                    isExport = text == QLatin1String("PIC") || text == QLatin1String("CHART");
                    isChart = text == QLatin1String("CHART");
                });
    }
    void exportErrorInfoFile(int id, const QString &message) override
    {
        reports.append(qMakePair(id, message));
    }
    void setErrorID(int id) override { ids.append(id); }

    // Filled in call order by the two overrides, which record without calling the base class. The
    // failure test checks both lists, so a failure must show up once in each.
    QList<QPair<int, QString>> reports;
    QList<int> ids;
};

// The parsed document, one line per element of interest, attributes in a
// fixed order so expectations read as text:
//   sheet <Index> <SheetName> cols=<ColumnCount> rows=<RowCount> pages=<PageCount>
//   page <Index> start=<X>,<Y> widths=<w,...> heights=<h,...>
//   cell <x>,<y> "<Text>" [h=<AlignmentH>] [v=<AlignmentV>] [pic=<file>] [group=c,r]
//        [pens=L,T,R,B sides present] [font=<Name>,<Size>,b<Bold>,i<Italic>,u<Underline>]
struct Parsed {
    // Stays -1 when no HSpreadSheet element is met, which tells a missing root from a count of 0.
    int totalPageCount = -1;
    QStringList lines;
    QString error;
};

// Reads the stream once, front to back. Group, pen and font elements arrive after the start tag of
// their Cell, so a cell is held back in local variables and written out only when the next cell,
// page, sheet or the end of the document shows that it is complete.
Parsed parse(const QByteArray &bytes)
{
    Parsed out;
    QXmlStreamReader xml(bytes);
    QStringList widths;
    QStringList heights;
    QString pageHead;
    QString cell;
    QStringList pens;
    QString font;
    QString group;
    // Appends the parts in the order group, pens, font, whatever order the elements had; the pens
    // among themselves keep document order. An empty `cell` means nothing is pending, so calling
    // it twice in a row adds no line. Clearing all four variables keeps one cell's borders or font
    // from leaking into the next.
    const auto flushCell = [&]() {
        if (cell.isEmpty())
            return;
        if (!group.isEmpty())
            cell += QStringLiteral(" group=") + group;
        if (!pens.isEmpty())
            cell += QStringLiteral(" pens=") + pens.join(QLatin1Char(','));
        if (!font.isEmpty())
            cell += QStringLiteral(" font=") + font;
        out.lines << cell;
        cell.clear();
        pens.clear();
        font.clear();
        group.clear();
    };
    while (!xml.atEnd()) {
        xml.readNext();
        // The page line waits for the end of Rows because the widths and heights are gathered by
        // then. Both lists are emptied here, or page two would repeat the sizes of page one.
        if (xml.isEndElement() && xml.name() == QLatin1String("Rows")) {
            out.lines << pageHead + QStringLiteral(" widths=") + widths.join(QLatin1Char(','))
                    + QStringLiteral(" heights=") + heights.join(QLatin1Char(','));
            widths.clear();
            heights.clear();
        }
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        const auto at = [&a](const char *name) { return a.value(QLatin1String(name)).toString(); };
        const QStringRef name = xml.name();
        if (name == QLatin1String("HSpreadSheet")) {
            out.totalPageCount = at("totalPageCount").toInt();
        } else if (name == QLatin1String("HSheet")) {
            // The last cell of the previous sheet is still pending here; it must come out before
            // the new sheet's line to keep document order.
            flushCell();
            out.lines << QStringLiteral("sheet %1 %2 cols=%3 rows=%4 pages=%5")
                             .arg(at("Index"), at("SheetName"), at("ColumnCount"), at("RowCount"),
                                  at("PageCount"));
        } else if (name == QLatin1String("SheetPageData")) {
            flushCell();
            pageHead = QStringLiteral("page %1 start=%2,%3")
                           .arg(at("Index"), at("StartPointX"), at("StartPointY"));
        } else if (name == QLatin1String("Column")) {
            widths << at("width");
        } else if (name == QLatin1String("Row")) {
            heights << at("height");
        } else if (name == QLatin1String("Cell")) {
            flushCell();
            cell = QStringLiteral("cell %1,%2 \"%3\"").arg(at("x"), at("y"), at("Text"));
            // mid(9) cuts the nine characters of "AlignFlag", so "AlignFlagRight" reads "Right".
            if (a.hasAttribute(QLatin1String("AlignmentH")))
                cell += QStringLiteral(" h=") + at("AlignmentH").mid(9);
            if (a.hasAttribute(QLatin1String("AlignmentV")))
                cell += QStringLiteral(" v=") + at("AlignmentV").mid(9);
            // Only the file name is kept, because the folder is a temporary one with a different
            // path in each run.
            if (a.hasAttribute(QLatin1String("Pic")))
                cell += QStringLiteral(" pic=") + QFileInfo(at("Pic")).fileName();
        } else if (name == QLatin1String("Group")) {
            group = at("colCount") + QLatin1Char(',') + at("rowCount");
        } else if (name.endsWith(QLatin1String("Pen"))) {
            // The first letter of the element name stands for the side, followed by style, width
            // and colour: a red left border reads "L1/1/#ff0000ff".
            pens << name.left(1).toString() + at("PenStyle") + QLatin1Char('/') + at("PenWidth")
                    + QLatin1Char('/') + at("PenColor");
        } else if (name == QLatin1String("Font")) {
            // The colour follows the underline flag as a sixth value.
            font = QStringLiteral("%1,%2,b%3,i%4,u%5,%6")
                       .arg(at("Name"), at("Size"), at("Bold"), at("Italic"), at("Underline"),
                            at("Color"));
        }
    }
    // No further element follows the last cell, so it is written out here.
    flushCell();
    // Malformed XML also ends the loop above. The lines read up to that point stay in the result,
    // so callers check `error` first.
    if (xml.hasError())
        out.error = xml.errorString();
    return out;
}

QStringList linesStartingWith(const Parsed &p, const QString &prefix)
{
    QStringList out;
    for (const QString &line : p.lines) {
        if (line.startsWith(prefix))
            out << line;
    }
    return out;
}

void setText(HSheet *sheet, int x, int y, const QString &text)
{
    sheet->setSingleCellText(x, y, text, QString());
}

class HSheetXMLTest : public ::testing::Test
{
protected:
    // Taking the list by value lets callers pass a braced list. Each call uses a new exporter; the
    // picture test keeps one of its own instead, because the picture counter lives on between
    // exports of the same object.
    QByteArray exportBytes(QList<HSheet *> sheets)
    {
        HSheetXML xml;
        QByteArray bytes;
        xml.saveToXMLStream(sheets, dir.path(), bytes);
        return bytes;
    }

    // Removed with the fixture after each test, together with the pictures and files exported into
    // it.
    QTemporaryDir dir;
};

TEST_F(HSheetXMLTest, SheetsPagesAndTheirLines)
{
    XmlBook book(2);
    HSheet *first = book.getSheetByIndex(0);
    HSheet *second = book.getSheetByIndex(1);
    // Counts include the header line, so 4 columns and 5 rows are exported as cols=3 rows=4.
    first->setColumnCount(4);
    first->setRowCount(5);
    first->setColumnsWidth(1, 3, 50);
    first->setRowsHeight(1, 4, 20);
    // Hidden lines stay in the output with size 0, which keeps positions stable: the widths read
    // 50,0,50.
    first->setColumnVisible(2, false);
    first->setRowVisible(3, false);
    // The break falls before row 4. Page one holds rows 1 to 3 with heights 20,20,0 and page two
    // holds row 4 alone.
    first->setRowManualPaging(4, true);
    first->calcPageInfo(nullptr, nullptr);
    second->setColumnCount(2);
    second->setRowCount(2);
    second->setSheetName(QStringLiteral("第二 <&>"));
    second->calcPageInfo(nullptr, nullptr);

    const Parsed p = parse(exportBytes({first, second}));
    ASSERT_EQ(p.error, QString());
    // Two pages down the first sheet (break before row 4); the margins of
    // 20 mm are 75 pixels at 96 dpi.
    EXPECT_EQ(p.totalPageCount, 3);
    QStringList heads;
    for (const QString &line : p.lines) {
        if (!line.startsWith(QStringLiteral("cell ")))
            heads << line;
    }
    // The start point is the margin cut to whole pixels: 20 / 25.4 * 96 = 75.59, giving 75.
    const QStringList expected {
        QStringLiteral("sheet 1 %1 cols=3 rows=4 pages=2").arg(first->sheetName()),
        QStringLiteral("page 1 start=75,75 widths=50,0,50 heights=20,20,0"),
        QStringLiteral("page 2 start=75,75 widths=50,0,50 heights=20"),
        QStringLiteral("sheet 2 第二 <&> cols=1 rows=1 pages=1"),
    };
    // Guards the at(4) below, which must not be called on a shorter list. The fifth line is
    // compared by its start only, since the second sheet keeps its default sizes.
    ASSERT_EQ(heads.size(), 5) << heads.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(heads.mid(0, 4), expected);
    EXPECT_TRUE(heads.at(4).startsWith(QStringLiteral("page 1 "))) << heads.at(4).toStdString();
}

TEST_F(HSheetXMLTest, PositionsCountWithinEachRegion)
{
    XmlBook book(1);
    HSheet *sheet = book.getCurrSheet();
    sheet->setColumnCount(6);
    sheet->setRowCount(7);
    sheet->setFixedColumnCount(2); // header + column 1
    sheet->setFixedRowCount(2);    // header + row 1
    // One text per region: columns and rows below the fixed counts form the corner and the bands,
    // the rest is the area. The area starts at column 2, row 2, so "area" is exported as 1,1.
    setText(sheet, 1, 1, QStringLiteral("corner"));
    setText(sheet, 2, 1, QStringLiteral("fixed row"));
    setText(sheet, 1, 2, QStringLiteral("fixed column"));
    setText(sheet, 2, 2, QStringLiteral("area"));
    setText(sheet, 3, 5, QStringLiteral("page two"));
    setText(sheet, 1, 5, QStringLiteral("fixed column two"));
    setText(sheet, 2, 6, QStringLiteral("hidden"));
    // Hides the data of this cell, which is then exported only when m_isPrintHidedData is set.
    sheet->setSingleCellHidedData(2, 6, true);
    // Rows 5 and 6 move to page two, where counting starts again. "page two" in column 3, row 5
    // becomes 3-2+1 = 2 and 5-5+1 = 1, and "hidden" in column 2, row 6 becomes 1,2.
    sheet->setRowManualPaging(5, true);

    const struct {
        const char *name;
        bool repeat;
        bool printHidden;
        QStringList cells;
    } cases[] = {
        // Page two starts at column 1, so it prints its fixed-column band.
        {"fixed lines not repeated", false, false,
         {"cell 1,1 \"corner\"", "cell 1,1 \"fixed row\"", "cell 1,1 \"fixed column\"",
          "cell 1,1 \"area\"", "cell 1,1 \"fixed column two\"", "cell 2,1 \"page two\""}},
        // Repeated fixed lines bring the corner, the fixed row and the fixed
        // column back on page two, each counted from its own first cell.
        {"repeated fixed lines", true, false,
         {"cell 1,1 \"corner\"", "cell 1,1 \"fixed row\"", "cell 1,1 \"fixed column\"",
          "cell 1,1 \"area\"", "cell 1,1 \"corner\"", "cell 1,1 \"fixed row\"",
          "cell 1,1 \"fixed column two\"", "cell 2,1 \"page two\""}},
        {"hidden data printed", false, true,
         {"cell 1,1 \"corner\"", "cell 1,1 \"fixed row\"", "cell 1,1 \"fixed column\"",
          "cell 1,1 \"area\"", "cell 1,1 \"fixed column two\"", "cell 2,1 \"page two\"",
          "cell 1,2 \"hidden\""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one sheet, so all three flags are set each time and the pages are
        // calculated again; otherwise a case would inherit the settings or pages of the one
        // before.
        sheet->pageSetupInfo().m_isPrintFixedCols = c.repeat;
        sheet->pageSetupInfo().m_isPrintFixedRows = c.repeat;
        sheet->pageSetupInfo().m_isPrintHidedData = c.printHidden;
        sheet->calcPageInfo(nullptr, nullptr);
        const Parsed p = parse(exportBytes({sheet}));
        ASSERT_EQ(p.error, QString());
        QStringList cells;
        // Keeps position and text and drops alignment and font. Cutting at the second quote works
        // because none of the texts contains one.
        for (const QString &line : linesStartingWith(p, QStringLiteral("cell ")))
            cells << line.section(QLatin1Char('"'), 0, 1) + QLatin1Char('"');
        EXPECT_EQ(cells, c.cells);
    }
}

TEST_F(HSheetXMLTest, CellTextsStylesAndUnwritableCharacters)
{
    XmlBook book(1);
    HSheet *sheet = book.getCurrSheet();
    sheet->setColumnCount(4);
    sheet->setRowCount(4);
    // Markup characters survive; U+0001 and a lone surrogate are dropped,
    // a pair above U+FFFF stays.
    setText(sheet, 1, 1,
            QStringLiteral("<&") + QChar(0x0001) + QChar(0xD800) + QStringLiteral("x")
                + QString::fromUcs4(U"\U0001F600"));
    sheet->setSingleCellAlign(1, 1, HStyle::AlignFlagRight | HStyle::AlignFlagBottom);
    sheet->setSingleCellFont(1, 1, HFont(QStringLiteral("宋体"), 12, QFont::Bold, true));
    // A cell with borders on two sides and no text: no Font element.
    sheet->setSingleCellLineStyle(2, 1, HStyle::LeftSide, HStyle::SolidLine, 0.5,
                                  QColor(Qt::red));
    // A second call for another side adds to the first; both pens are expected below.
    sheet->setSingleCellLineStyle(2, 1, HStyle::BottomSide, HStyle::DashLine, 2.0,
                                  QColor(Qt::blue));
    sheet->setSingleCellBKColor(2, 1, 0xFF00FF00);
    setText(sheet, 1, 2, QStringLiteral("merged"));
    // The block spans columns 1 to 2 and rows 2 to 3, so it yields a single cell with group=2,2.
    sheet->mergeCells(HCell(1, 2), HCell(2, 3));
    sheet->calcPageInfo(nullptr, nullptr);

    const QByteArray bytes = exportBytes({sheet});
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))
        << bytes.left(60).constData();
    const Parsed p = parse(bytes);
    // Also covers the dropped characters: U+0001 is not allowed in XML 1.0, so writing it out
    // would make the reader stop with an error here.
    ASSERT_EQ(p.error, QString()) << bytes.constData();
    const QStringList cells = linesStartingWith(p, QStringLiteral("cell "));
    ASSERT_EQ(cells.size(), 3) << cells.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(cells.at(0),
              QStringLiteral("cell 1,1 \"<&x") + QString::fromUcs4(U"\U0001F600")
                  + QStringLiteral("\" h=Right v=Bottom font=宋体,12,b1,i1,u0,#000000ff"));
    // The width of 0.5 is written as 1. The alignment appears although none was set on this cell.
    EXPECT_EQ(cells.at(1),
              QStringLiteral("cell 2,1 \"\" h=Left v=VCenter pens=L1/1/#ff0000ff,B2/2/#0000ffff"));
    EXPECT_TRUE(cells.at(2).startsWith(QStringLiteral("cell 1,2 \"merged\"")));
    EXPECT_TRUE(cells.at(2).contains(QStringLiteral(" group=2,2"))) << cells.at(2).toStdString();
    // Colours are written with alpha last: 0xFF00FF00, alpha first, becomes #00ff00ff.
    EXPECT_TRUE(bytes.contains("BKColor=\"#00ff00ff\"")) << bytes.constData();
}

TEST_F(HSheetXMLTest, PicturesAreNumberedAcrossSheetsAndExports)
{
    XmlBook book(2);
    HSheet *first = book.getSheetByIndex(0);
    HSheet *second = book.getSheetByIndex(1);
    setText(first, 1, 1, QStringLiteral("PIC"));
    setText(first, 2, 1, QStringLiteral("CHART"));
    setText(first, 1, 2, QStringLiteral("PIC"));
    setText(second, 3, 3, QStringLiteral("PIC"));
    first->calcPageInfo(nullptr, nullptr);
    second->calcPageInfo(nullptr, nullptr);

    // One exporter serves all three exports below, since the test follows its counter from one to
    // the next.
    HSheetXML xml;
    QList<HSheet *> sheets {first, second};
    QByteArray bytes;
    xml.saveToXMLStream(sheets, dir.path(), bytes);
    QStringList pics;
    for (const QString &line : parse(bytes).lines) {
        // Takes what follows " pic=" up to the next blank, which leaves the bare file name.
        if (line.contains(QStringLiteral(" pic=")))
            pics << line.section(QStringLiteral(" pic="), 1).section(QLatin1Char(' '), 0, 0);
    }
    EXPECT_EQ(pics, (QStringList {"1.png", "2.png", "3.png"}));
    for (const QString &name : pics)
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString();
    EXPECT_FALSE(bytes.contains("CHART\" Pic")) << "a chart is drawn by its host";

    // The counter runs on in the next export; a picture that cannot be
    // written gets no "Pic" and uses no number.
    QList<HSheet *> one {second};
    // The same byte array is passed again. It still holds the first export with its "Pic"
    // attributes, so the check below also requires the export to replace the old content and not
    // append to it.
    xml.saveToXMLStream(one, dir.filePath(QStringLiteral("missing/folder")), bytes);
    EXPECT_FALSE(bytes.contains("Pic=")) << bytes.constData();
    // Three pictures were written before and the failed one took no number, so this one is 4.
    xml.saveToXMLStream(one, dir.path(), bytes);
    EXPECT_TRUE(bytes.contains("/4.png\"")) << bytes.constData();
}

TEST_F(HSheetXMLTest, FileIsWrittenOrTheFailureReported)
{
    XmlBook book(1);
    QList<HSheet *> sheets {book.getCurrSheet()};
    setText(sheets.first(), 1, 1, QStringLiteral("kept"));

    HSheetXML xml;
    // The file and the stream form must give identical bytes for the same sheets, which the
    // comparison below checks.
    ASSERT_TRUE(xml.saveToXMLFile(sheets, dir.path(), QStringLiteral("export.xml")));
    QByteArray stream;
    xml.saveToXMLStream(sheets, dir.path(), stream);
    EXPECT_EQ(TestSupport::readFile(dir.filePath(QStringLiteral("export.xml"))), stream);
    EXPECT_TRUE(book.ids.isEmpty());

    // A folder that already bears the target name makes opening the file for writing fail,
    // whatever rights the user running the test has.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("blocked.xml")));
    EXPECT_FALSE(xml.saveToXMLFile(sheets, dir.path(), QStringLiteral("blocked.xml")));
    const QString path = dir.filePath(QStringLiteral("blocked.xml"));
    // The earlier successful export left the list empty, so this single id belongs to the blocked
    // file. The exporter was never handed the book itself, only its sheet.
    EXPECT_EQ(book.ids, QList<int> {HErrorIds::WriteFile});
    ASSERT_EQ(book.reports.size(), 1);
    EXPECT_EQ(book.reports.first(),
              qMakePair(int(HErrorIds::WriteFile), QStringLiteral("文件无法写入：") + path));
}

} // namespace
