/*
 * Exercises a report sheet by filling its side tables directly, running one operation or drawing
 * one page, and comparing the outcome as a layout string, as pixel colours or as members of a
 * written workbook. The tables tie a cell or shape to what replaces or moves it: pictures,
 * sub-report bindings, slide directions and the extent of split groups. Sub-reports are found by
 * name through the sheet list of the fixture's report, which holds plain pointers, so a test takes
 * its local sheets out before they are destroyed. Pictures put into a sheet belong to it, and the
 * allocation counter shows whether they were released.
 */
#include "tabulex/output/HReportSheet.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

#include <xlsxwriter.h>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HSheetDrawer.h"
#include "tabulex/output/HReportSheetList.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tests/support/TestSupport.h"

namespace {

// "B2" -> (2, 2).
HCell at(const char *ref)
{
    return HSheet::cellIndexToHCell(QString::fromLatin1(ref));
}

// Every record of the data area as "B2=text", row by row, then every merged
// group as "[B2:C3]".
QString layout(const HSheet &sheet)
{
    QStringList parts;
    // Index 0 is the header strip and the counts include it, so a column count of 6 covers data
    // columns 1 to 5.
    for (int y = 1; y < sheet.getRowCount(); ++y) {
        for (int x = 1; x < sheet.getColumnCount(); ++x) {
            // Tests for the record and not for its text: an empty cell with a record prints as
            // "B2=", a cell without one prints nothing. A record left behind by a move therefore
            // shows up.
            if (sheet.getCellDataPConst(x, y))
                parts << HSheet::HCellToCellIndex(HCell(x, y)) + "=" + sheet.getCellText(x, y);
        }
    }
    const QMap<HCell, HCell> &groups = sheet.getAllGroupCells();
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        parts << "[" + HSheet::HCellToCellIndex(it.key()) + ":"
                + HSheet::HCellToCellIndex(it.value()) + "]";
    return parts.join(' ');
}

QImage filled(QColor color, int width = 8, int height = 8)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage starts with uninitialised pixels, so the fill is what makes later colour checks
    // repeatable.
    image.fill(color);
    return image;
}

// A picture for a side table: owned by the sheet and counted, as the
// engine puts them in.
QImage *countedImage(QColor color)
{
    // Plain new does not touch the counter, so it is raised by hand to match the release the sheet
    // counts when it drops the picture. Without this the count would not return to its baseline.
    addMallocCount();
    return new QImage(filled(color));
}

// The centre of a cell on a page drawn from (1, 1), header strips left out.
QPoint centreOnPage(const HSheet &sheet, const HCell &cell)
{
    // Adds the widths before the cell to half its own: for (2, 2) that is column 1 plus half of
    // column 2. For column 1 the range runs from 1 to 0 and has to add nothing; rows work the same
    // way.
    return QPoint(sheet.getColumnsWidth(1, cell.x() - 1) + sheet.getColumnWidth(cell.x()) / 2,
        sheet.getRowsHeight(1, cell.y() - 1) + sheet.getRowHeight(cell.y()) / 2);
}

QImage drawPage(HSheet &sheet)
{
    QImage image(500, 400, QImage::Format_ARGB32);
    // Gray differs from the white page background, so a pixel that was not drawn cannot pass for
    // an empty cell.
    image.fill(Qt::gray);
    QPainter painter(&image);
    const QRectF clip(0, 0, image.width(), image.height());
    painter.setClipRect(clip);
    HSheetDrawer::drawSheetPage(painter, sheet, 0, HCell(1, 1),
        HCell(sheet.getColumnCount() - 1, sheet.getRowCount() - 1), clip);
    // Ended by hand because the return value is formed before the local painter is destroyed.
    painter.end();
    return image;
}

class HReportSheetTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the report and its sheet list start
    // fresh every time. Within a test the report outlives the local sheets that point to it.
    HTabulex report { nullptr, 0 };
};

} // namespace

// Cells flagged in alignMoveCells slide to the edge of the sheet or until something blocks them.
// The expected string covers the whole sheet, so a record left at the old place or a damaged
// neighbour fails the case as surely as a wrong target.
TEST_F(HReportSheetTest, SlidesCellsTowardsTheirSide)
{
    const struct {
        const char *name;
        QList<QPair<const char *, const char *>> texts; // cell, text
        QStringList merges; // "B2:C3"
        QList<QPair<const char *, HStyle::HAlignFlag>> flags;
        const char *expected;
    } cases[] = {
        { "left edge column stays", { { "A2", "a" } }, {}, { { "A2", HStyle::AlignFlagLeft } },
            "A2=a" },
        { "right edge column stays", { { "E2", "a" } }, {}, { { "E2", HStyle::AlignFlagRight } },
            "E2=a" },
        { "slides to column 1", { { "D2", "a" } }, {}, { { "D2", HStyle::AlignFlagLeft } },
            "A2=a" },
        { "slides to the last column", { { "B3", "a" } }, {}, { { "B3", HStyle::AlignFlagRight } },
            "E3=a" },
        { "neighbour with a record blocks", { { "B2", "x" }, { "C2", "a" } }, {},
            { { "C2", HStyle::AlignFlagLeft } }, "B2=x C2=a" },
        { "stops beside a record", { { "B2", "x" }, { "E2", "a" } }, {},
            { { "E2", HStyle::AlignFlagLeft } }, "B2=x C2=a" },
        { "stops beside a merged group", { { "A2", "g" }, { "E2", "a" } }, { "A2:B3" },
            { { "E2", HStyle::AlignFlagLeft } }, "A2=g C2=a [A2:B3]" },
        // The larger column goes first, so the other one stops beside it.
        { "two right cells in one row", { { "A2", "a" }, { "B2", "b" } }, {},
            { { "A2", HStyle::AlignFlagRight }, { "B2", HStyle::AlignFlagRight } }, "D2=a E2=b" },
        { "two left cells in one row", { { "D2", "d" }, { "E2", "e" } }, {},
            { { "D2", HStyle::AlignFlagLeft }, { "E2", HStyle::AlignFlagLeft } }, "A2=d B2=e" },
        { "down to the last row", { { "C1", "a" } }, {}, { { "C1", HStyle::AlignFlagBottom } },
            "C4=a" },
        { "up to a record", { { "C1", "x" }, { "C4", "a" } }, {},
            { { "C4", HStyle::AlignFlagTop } }, "C1=x C2=a" },
        { "other flags stay", { { "C2", "a" } }, {}, { { "C2", HStyle::AlignFlagHCenter } },
            "C2=a" },
        // The covered record (C3) is dropped; the group keeps its 2 x 2 size.
        { "merged group slides whole", { { "B2", "g" } }, { "B2:C3" },
            { { "B2", HStyle::AlignFlagRight } }, "D2=g [D2:E3]" },
        { "merged group slides up", { { "B3", "g" } }, { "B3:C4" },
            { { "B3", HStyle::AlignFlagTop } }, "B1=g [B1:C2]" },
        // Only the group's first row is free on the left: sliding would bury
        // A3 under the group.
        { "merged group blocked in its lower row", { { "B2", "g" }, { "A3", "z" } }, { "B2:C3" },
            { { "B2", HStyle::AlignFlagLeft } }, "B2=g A3=z C3=covered [B2:C3]" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the sheet exists, so everything the sheet allocates and frees falls between
        // the two readings.
        const qint64 baseline = mallocCount();
        {
            HReportSheet sheet(&report);
            sheet.setColumnCount(6); // data columns A..E
            sheet.setRowCount(5); // data rows 1..4
            for (const QString &merge : c.merges) {
                const QStringList ends = merge.split(':');
                sheet.mergeCells(
                    HSheet::cellIndexToHCell(ends[0]), HSheet::cellIndexToHCell(ends[1]));
            }
            for (const auto &text : c.texts)
                sheet.setSingleCellText(at(text.first).x(), at(text.first).y(), text.second, "");
            // A record under a group's covered cell, as a filled sheet can
            // hold one: only the top-left record may survive a slide.
            if (c.merges.contains("B2:C3"))
                sheet.setSingleCellText(3, 3, "covered", "");
            // The key is the position before the move; for a merged group it is the top-left cell,
            // as with B2 for B2:C3.
            for (const auto &flag : c.flags)
                sheet.alignMoveCells.insert(at(flag.first), flag.second);
            // With x in B2 and a in E2 flagged left, a ends in C2. The group A2:B3 stops it at the
            // same cell although B2 has no record, so free space depends on merged areas as well
            // as on records.
            sheet.moveAllCellsByAlign();
            EXPECT_EQ(layout(sheet), c.expected);
        }
        // The inner block has destroyed the sheet by now. A difference means that a record moved
        // or dropped by the slide, such as the covered C3, was not counted off exactly once.
        EXPECT_EQ(mallocCount(), baseline);
    }
}

// Values in a removed column or row disappear, and the others move down by the number of removed
// indices below their own. With columns and rows 2 and 4 gone, E5 loses two in each direction and
// becomes C3, while E3 passes only one removed row and becomes C2.
TEST_F(HReportSheetTest, RemovedColumnsAndRowsRenumberTheActualValues)
{
    const auto values = [](const HReportSheet &sheet) {
        QStringList parts;
        // Map order fixes the order of the string: the expected texts list row 1 from left to
        // right before row 2, so HCell keys sort by row first, then by column.
        for (auto it = sheet.actualValues.cbegin(); it != sheet.actualValues.cend(); ++it)
            parts << HSheet::HCellToCellIndex(it.key()) + "=" + it.value();
        return parts.join(' ');
    };
    const struct {
        const char *name;
        QList<int> columns, rows;
        const char *expected;
    } cases[] = {
        { "nothing removed", {}, {}, "A1=a1 B1=b1 D1=d1 E1=e1 A2=a2 E3=e3 B4=b4 E5=e5" },
        // E (5) moves to C (3); values in B and D go.
        { "columns 2 and 4", { 2, 4 }, {}, "A1=a1 C1=e1 A2=a2 C3=e3 C5=e5" },
        { "rows 2 and 4", {}, { 2, 4 }, "A1=a1 B1=b1 D1=d1 E1=e1 E2=e3 E3=e5" },
        { "both", { 2, 4 }, { 2, 4 }, "A1=a1 C1=e1 C2=e3 C3=e5" },
        { "beyond every value", { 9 }, { 9 }, "A1=a1 B1=b1 D1=d1 E1=e1 A2=a2 E3=e3 B4=b4 E5=e5" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HReportSheet sheet(&report);
        // Each value is its own starting cell in lower case, so a result such as "C3=e5" tells
        // where the value came from.
        for (const char *ref : { "A1", "B1", "D1", "E1", "A2", "E3", "B4", "E5" })
            sheet.actualValues.insert(at(ref), QString::fromLatin1(ref).toLower());
        // The removed indices are the keys, which keeps them sorted and unique; the test stores 0
        // for every mapped value. Index 9 lies beyond the stored values and must change nothing.
        QMap<int, int> columns, rows;
        for (int column : c.columns)
            columns.insert(column, 0);
        for (int row : c.rows)
            rows.insert(row, 0);
        sheet.updateActualValueListByRemoveColRows(columns, rows);
        EXPECT_EQ(values(sheet), c.expected);
    }
}

// The marker blanks the whole text wherever it stands in it, not just the marker itself: "pie
// $$chart 3" shows nothing at all.
TEST_F(HReportSheetTest, ChartCellsShowNoText)
{
    const struct {
        const char *text;
        const char *shown;
    } cases[] = {
        { "$$chart", "" },
        { "pie $$chart 3", "" },
        { "$$Chart", "$$Chart" }, // case-sensitive
        { "$$CHART", "$$CHART" },
        { "chart", "chart" },
        { "", "" },
    };
    HReportSheet sheet(&report);
    QImage image(10, 10, QImage::Format_ARGB32);
    QPainter painter(&image);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as the full text, so a slot that leaves the argument alone yields the text
        // unchanged. The slot answers through this same variable, and the check can follow the
        // emit at once because the call is direct.
        QString shown = c.text;
        // Through the connection the constructor made.
        emit sheet.sig_drawCellText(painter, QRectF(), c.text, shown);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(HReportSheetTest, DrawsPluginPicturesAndSubReportPages)
{
    // The generated sheet a sub-report cell may show: one red cell at A1.
    HReportSheet other(&report);
    // The name is the only link between a binding and its sheet, so it has to match the "Detail"
    // in the case table.
    other.setSheetName("Detail");
    other.setSingleCellBKColor(1, 1, qRgb(255, 0, 0));
    report.reportSheetList().append(&other);

    const struct {
        const char *name;
        bool picture;
        QString subReport; // null: no sub-report binding
        QColor expected;
    } cases[] = {
        { "plain cell", false, QString(), Qt::white },
        { "plug-in picture", true, QString(), Qt::green },
        { "sub-report of a generated sheet", false, "Detail", Qt::red },
        { "sub-report naming no generated sheet", false, "Missing", Qt::white },
        { "sub-report with no names", false, "", Qt::white },
        // Would draw itself inside itself without end.
        { "sub-report naming its own sheet", false, "Main", Qt::white },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HReportSheet sheet(&report);
        sheet.setSheetName("Main");
        // The sheet must be in the list too. Otherwise the case that names "Main" would stay white
        // merely because the name is unknown, and would not show that a sheet refuses to draw
        // itself.
        report.reportSheetList().append(&sheet);
        // Gives the cell a record without text, so no glyph can cover the centre pixel that is
        // checked.
        sheet.setSingleCellText(2, 2, "", "");
        if (c.picture)
            sheet.cellPluginImages.insert(HCell(2, 2), countedImage(Qt::green));
        HDBCellData binding;
        // Null and empty differ here: QString() leaves the cell without a binding, while "" gives
        // it a binding whose name list is empty.
        if (!c.subReport.isNull()) {
            if (!c.subReport.isEmpty())
                binding.setSubReportSheetNameList({ c.subReport });
            // The table stores the address of a local object, so the page has to be drawn while
            // the binding is still alive.
            sheet.subReportCells.insert(HCell(2, 2), &binding);
        }
        const QImage image = drawPage(sheet);
        EXPECT_EQ(image.pixelColor(centreOnPage(sheet, HCell(2, 2))), c.expected);
        // The sheet dies at the end of this pass; its pointer must leave the list first, or the
        // next lookup by name would read a destroyed sheet.
        report.reportSheetList().removeAll(&sheet);
    }
    // Drops the pointer to the local sheet, which is destroyed before the fixture's report.
    report.reportSheetList().clear();
}

// A report sheet draws its cells in plain runs unless a cell needs its own
// slots; the page comes out the same either way, chart texts included.
TEST_F(HReportSheetTest, PagesWithoutCustomCellsTakeThePlainPathWithTheSamePixels)
{
    TestSupport::NoCustomCellPainter noPainter;
    HReportSheet sheet(&report);
    sheet.setSingleCellText(1, 1, "Region", "");
    sheet.setSingleCellBKColor(1, 1, qRgb(200, 220, 255));
    sheet.setSingleCellText(2, 1, "Sales", "");
    sheet.setSingleCellFontColor(2, 1, qRgb(200, 0, 0));
    sheet.setSingleCellText(1, 2, "East", "");
    sheet.setSingleCellText(2, 2, "12345.67", "");
    sheet.setSingleCellLineStyle(2, 2, HStyle::AllSide, HStyle::SolidLine, 1.0, Qt::black);
    sheet.setSingleCellText(3, 2, "pie $$chart 3", "");
    sheet.setSingleCellText(1, 3, "a text far too long for its cell", "");
    // The chart text in C2 does not count as a need for custom drawing, so hiding it has to work
    // on the plain path as well.
    EXPECT_FALSE(sheet.hasCellDrawingHooks());
    const QImage plain = drawPage(sheet);

    // Any further receiver: every cell is drawn in full.
    const auto hook = QObject::connect(&sheet, &HSheet::sig_drawCell,
        [](QPainter &, int, int, int, const QRectF &, const QRectF &) { });
    // The receiver's body is empty: being connected is enough to change the path, and it cannot
    // change a pixel.
    EXPECT_TRUE(sheet.hasCellDrawingHooks());
    const QImage full = drawPage(sheet);
    QObject::disconnect(hook);
    // The answer follows the current connections and is not latched, so removing the receiver
    // brings the plain path back.
    EXPECT_FALSE(sheet.hasCellDrawingHooks());

    // Compares the whole pages, so a shift in borders, clipping or text overflow between the two
    // paths would fail here.
    EXPECT_EQ(plain, full);
    // The chart cell shows nothing: its centre is the white background.
    EXPECT_EQ(plain.pixelColor(centreOnPage(sheet, HCell(3, 2))), QColor(Qt::white));
    // Two blank pages would be equal too; the coloured A1 shows that something was really drawn.
    EXPECT_NE(plain.pixelColor(centreOnPage(sheet, HCell(1, 1))), QColor(Qt::white));

    // Cells that need the sheet's own slots.
    HDBCellData binding;
    sheet.subReportCells.insert(HCell(1, 3), &binding);
    // A binding without names draws nothing, yet its presence alone turns the custom path on.
    EXPECT_TRUE(sheet.hasCellDrawingHooks());
    // Emptied so that the next check depends on the picture alone.
    sheet.subReportCells.clear();
    sheet.cellPluginImages.insert(HCell(1, 3), countedImage(Qt::green));
    EXPECT_TRUE(sheet.hasCellDrawingHooks());
    EXPECT_EQ(drawPage(sheet).pixelColor(centreOnPage(sheet, HCell(1, 3))), QColor(Qt::green));
}

TEST_F(HReportSheetTest, SubReportsDrawingEachOtherStop)
{
    HReportSheet first(&report);
    HReportSheet second(&report);
    first.setSheetName("First");
    second.setSheetName("Second");
    report.reportSheetList().append(&first);
    report.reportSheetList().append(&second);
    HDBCellData toSecond;
    HDBCellData toFirst;
    toSecond.setSubReportSheetNameList({ "Second" });
    toFirst.setSubReportSheetNameList({ "First" });
    first.setSingleCellText(1, 1, "", "");
    second.setSingleCellText(1, 1, "", "");
    second.setSingleCellBKColor(1, 1, qRgb(0, 0, 255));
    first.subReportCells.insert(HCell(1, 1), &toSecond);
    second.subReportCells.insert(HCell(1, 1), &toFirst);

    const QImage image = drawPage(first); // returns: the cycle is cut
    // The first sheet shows the second, whose A1 in turn asks for the first. Blue is the second
    // sheet's background, so the nested page is still drawn once and only the way back is cut.
    EXPECT_EQ(image.pixelColor(centreOnPage(first, HCell(1, 1))), QColor(Qt::blue));
    report.reportSheetList().clear();
}

TEST_F(HReportSheetTest, PiecesOfSplitGroupsShowTheirPartOfThePicture)
{
    // Red over blue: the lower piece of a group split across pages shows
    // the blue half.
    QImage picture(20, 40, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The temporary painter is destroyed at the end of this statement, so painting is finished
    // before the picture is encoded.
    QPainter(&picture).fillRect(0, 20, 20, 20, Qt::blue);
    const QByteArray png = TestSupport::pngBytes(picture);

    const struct {
        const char *name;
        bool split;
        QColor upperPart;
    } cases[] = {
        { "piece of a split group", true, Qt::blue },
        { "ordinary group", false, Qt::red },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HReportSheet sheet(&report);
        // Equal heights make the halves easy to follow: rows 2 to 5 are 160 pixels high, and the
        // piece in rows 4 and 5 is the lower 80.
        sheet.setRowsHeight(2, 5, 40);
        sheet.mergeCells(HCell(2, 4), HCell(2, 5)); // the piece on the second page
        ASSERT_GE(sheet.setSingleCellBkPic(2, 4, png), 0);
        sheet.setSingleCellAdaptImageSize(2, 4, true);
        // Maps the top-left cell of the piece to the first and last cell of the whole group, here
        // B2 to B5. Without an entry the merged cells count as a complete group.
        if (c.split)
            sheet.splitGroupCells.insert(HCell(2, 4), { HCell(2, 2), HCell(2, 5) });
        const QImage image = drawPage(sheet);
        // Ten pixels into the piece. For the split group that is 90 of 160 pixels, about row 22 of
        // the 40-row picture and so blue; for the ordinary group it is 10 of 80, row 5 and so red.
        const QPoint upper(centreOnPage(sheet, HCell(2, 4)).x(), sheet.getRowsHeight(1, 3) + 10);
        EXPECT_EQ(image.pixelColor(upper), c.upperPart);
    }
}

TEST_F(HReportSheetTest, PiecesOfSplitGroupsShowTheirOwnTextInTheirOwnRectangle)
{
    // Dark (text) pixels in the rows of a page, over column B.
    const auto darkPixels = [](const QImage &image, int x0, int x1, int y0, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x)
                count += image.pixelColor(x, y).lightness() < 100;
        }
        return count;
    };
    // The lower piece (rows 4 and 5) of a group that began at row 2 on an
    // earlier page; its text is what the writer gave the piece. Centred
    // vertically over the whole group, a short text would lie above the
    // piece and show nowhere.
    const struct {
        const char *name;
        bool split;
        HStyle::HAlignFlags align;
    } cases[] = {
        { "piece, top-aligned", true, HStyle::AlignFlagLeft | HStyle::AlignFlagTop },
        { "piece, centred", true, HStyle::AlignFlagLeft | HStyle::AlignFlagVCenter },
        { "ordinary group, centred", false, HStyle::AlignFlagLeft | HStyle::AlignFlagVCenter },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HReportSheet sheet(&report);
        sheet.setRowsHeight(2, 5, 40);
        sheet.mergeCells(HCell(2, 4), HCell(2, 5));
        sheet.setSingleCellText(2, 4, QStringLiteral("XXXX"), "");
        sheet.setSingleCellAlign(2, 4, c.align);
        if (c.split)
            sheet.splitGroupCells.insert(HCell(2, 4), { HCell(2, 2), HCell(2, 5) });
        const QImage image = drawPage(sheet);
        const int x0 = sheet.getColumnWidth(1);
        const int x1 = x0 + sheet.getColumnWidth(2);
        const int top = sheet.getRowsHeight(1, 3);
        // Rows 4 and 5 are 40 pixels each, so the piece fills the 80 pixels below its top, and its
        // text has to appear there under each alignment.
        EXPECT_GT(darkPixels(image, x0, x1, top, top + 80), 0);
        // No text may land in the rows above the piece. The scan stops two pixels short of its
        // upper edge.
        EXPECT_EQ(darkPixels(image, x0, x1, 0, top - 2), 0);
    }
}

TEST_F(HReportSheetTest, SplitGroupRangesAnswerForTheirTopLeftCellOnly)
{
    HReportSheet sheet(&report);
    // A separate table from splitGroupCells, with one range as its value. The key B4 and the cell
    // B5 both lie inside B2:C6, yet only the key itself gets an answer.
    sheet.splitGroupRanges.insert(HCell(2, 4), HCellRange(HCell(2, 2), HCell(3, 6)));
    // An unrelated starting range makes it visible that a miss leaves the output argument
    // untouched.
    HCellRange range(HCell(9, 9), HCell(9, 9));
    EXPECT_FALSE(sheet.isGroupCellInCrossPage(HCell(2, 5), range));
    EXPECT_EQ(range, HCellRange(HCell(9, 9), HCell(9, 9)));
    EXPECT_TRUE(sheet.isGroupCellInCrossPage(HCell(2, 4), range));
    EXPECT_EQ(range, HCellRange(HCell(2, 2), HCell(3, 6)));
}

// A visible shape takes its rendered picture first and a generated sheet second; with neither, the
// page under it stays as it was.
TEST_F(HReportSheetTest, DrawsPluginShapes)
{
    HReportSheet detail(&report);
    detail.setSheetName("Detail");
    detail.setSingleCellBKColor(1, 1, qRgb(255, 0, 0));
    report.reportSheetList().append(&detail);

    const struct {
        const char *name;
        bool visible;
        bool picture;
        QList<QString> sheets;
        QColor expected;
    } cases[] = {
        { "rendered picture", true, true, {}, Qt::green },
        { "picture before sheet", true, true, { "Detail" }, Qt::green },
        { "generated sheet", true, false, { "Detail" }, Qt::red },
        { "unknown sheet", true, false, { "Missing" }, Qt::gray },
        { "invisible", false, true, {}, Qt::gray },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HReportSheet sheet(&report);
        HGraphicsRectItem item(0, 0, 30, 20);
        // The shape's name is the key under which its picture is looked up in shapePluginImages.
        item.setName("chart1");
        item.setVisible(c.visible);
        item.setSheetNameList(c.sheets);
        // The invisible case gets a picture as well, so its gray result comes from the visibility
        // flag and not from a missing picture.
        if (c.picture)
            sheet.shapePluginImages.insert("chart1", countedImage(Qt::green));

        QImage image(300, 200, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        QPainter painter(&image);
        // Scene coordinates count the header column and row, which a page
        // leaves out.
        const QPointF header(sheet.getColumnWidth(0), sheet.getRowHeight(0));
        // Once the header is taken off, the shape covers x 40 to 70 and y 30 to 50 on the page.
        // The pixel checked at (45, 35) is inside it, the one at (35, 35) five pixels outside.
        sheet.drawShapePlugin(painter, QRectF(header + QPointF(40, 30), QSizeF(30, 20)), &item);
        painter.end();
        EXPECT_EQ(image.pixelColor(45, 35), c.expected);
        EXPECT_EQ(image.pixelColor(35, 35), QColor(Qt::gray)); // left of the shape
    }
    report.reportSheetList().clear();
}

// The file name joins the sheet name with the column and row of the source cell, so 2_3 comes from
// the sheet and not from the worksheet target 4, 5. Separators, dots and control characters each
// become one underscore: the six characters of "../../" give six.
TEST_F(HReportSheetTest, PutsPluginPicturesIntoTheWorkbookFolderOnly)
{
    const struct {
        const char *name;
        QString sheetName;
        bool picture;
        bool folderExists;
        const char *file; // expected in the folder; null: none
    } cases[] = {
        { "plain name", "Sales", true, true, "pluginImg_Sales_2_3.png" },
        { "parent path", "../../evil", true, true,
            "pluginImg_"
            "______"
            "evil_2_3.png" },
        { "separators", "a/b\\c", true, true, "pluginImg_a_b_c_2_3.png" },
        { "dots alone", "..", true, true,
            "pluginImg_"
            "__"
            "_2_3.png" },
        { "control characters", QString("t\ta\nb"), true, true, "pluginImg_t_a_b_2_3.png" },
        { "null picture entry", "Sales", false, true, nullptr },
        { "picture that cannot be saved", "Sales", true, false, nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // Nested three levels deep, so a file that climbed a folder or two would still land under
        // the temporary root, where the later checks look.
        const QString folder = root.filePath("a/b/export");
        if (c.folderExists) {
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        const QString book = root.filePath("book.xlsx");

        HReportSheet sheet(&report);
        sheet.setSheetName(c.sheetName);
        sheet.cellPluginImages.insert(HCell(2, 3), c.picture ? countedImage(Qt::green) : nullptr);

        lxw_workbook *workbook = workbook_new(book.toUtf8().constData());
        ASSERT_NE(workbook, nullptr);
        // A null name makes libxlsxwriter choose a default one. The sheet names under test contain
        // characters it would refuse, and here they matter only for the picture's file name.
        lxw_worksheet *worksheet = workbook_add_worksheet(workbook, nullptr);
        worksheet_write_string(worksheet, 0, 0, "x", nullptr);
        // Cell (2, 3) of the sheet lands at column 4, row 5 of the worksheet.
        emit sheet.sig_exportCellToXlsx(worksheet, 2, 3, 4, 5, folder);
        // A cell without an entry adds nothing.
        emit sheet.sig_exportCellToXlsx(worksheet, 1, 1, 0, 0, folder);
        // Closing writes the package to disk and frees the workbook, so its members can be read
        // only from here on.
        ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

        // A folder that does not exist lists as empty, which is what the case with the failed save
        // expects.
        const QStringList written = QDir(folder).entryList(QDir::Files);
        EXPECT_EQ(written, c.file ? QStringList { c.file } : QStringList {});
        // Nothing landed beside the folder or further up.
        EXPECT_EQ(QDir(root.filePath("a/b")).entryList(QDir::Files), QStringList {});
        EXPECT_EQ(QDir(root.filePath("a")).entryList(QDir::Files), QStringList {});
        EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), QStringList { "book.xlsx" });

        const QByteArray drawing = TestSupport::zipMember(book, "xl/drawings/drawing1.xml");
        if (!c.file) {
            // Without a picture there must be no drawing part: neither a null entry nor a failed
            // save may leave a reference in the workbook.
            EXPECT_TRUE(drawing.isEmpty());
            continue;
        }
        // Two pixels in from the cell's corner (9525 EMU a pixel).
        EXPECT_TRUE(drawing.contains("<xdr:from><xdr:col>4</xdr:col><xdr:colOff>19050"
                                     "</xdr:colOff><xdr:row>5</xdr:row><xdr:rowOff>19050"
                                     "</xdr:rowOff></xdr:from>"))
            << drawing.constData();
        // 8 x 8 pixels scaled by 0.86 and 0.97, at the picture's resolution
        // against 96 dpi.
        const QRegularExpressionMatch ext
            = QRegularExpression("<a:ext cx=\"(\\d+)\" cy=\"(\\d+)\"/>").match(drawing);
        ASSERT_TRUE(ext.hasMatch()) << drawing.constData();
        // Converts dots per metre to dpi and gives the EMU size of one picture pixel. At exactly
        // 96 dpi it is 9525, so the extent would be 65532 by 73914; a higher resolution makes the
        // picture smaller.
        const double pixel = 9525 * 96 / (filled(Qt::green).dotsPerMeterX() * 0.0254);
        // The margin of 2 EMU absorbs rounding to whole units.
        EXPECT_NEAR(ext.captured(1).toDouble(), 8 * 0.86 * pixel, 2);
        EXPECT_NEAR(ext.captured(2).toDouble(), 8 * 0.97 * pixel, 2);
        QImage stored;
        ASSERT_TRUE(stored.loadFromData(TestSupport::zipMember(book, "xl/media/image1.png"), "PNG"));
        // Reading the picture back shows that its content reached the package, not just a
        // reference to it.
        EXPECT_EQ(stored.pixelColor(4, 4), QColor(Qt::green));
    }
}

TEST_F(HReportSheetTest, DeletingTheSheetReleasesItsPictures)
{
    const qint64 baseline = mallocCount();
    auto sheet = std::make_unique<HReportSheet>(&report);
    sheet->cellPluginImages.insert(HCell(1, 1), countedImage(Qt::red));
    sheet->cellPluginImages.insert(HCell(2, 1), countedImage(Qt::red));
    // An entry without a picture was not counted, so releasing it must not lower the counter.
    sheet->cellPluginImages.insert(HCell(3, 1), nullptr); // holds no picture
    sheet->shapePluginImages.insert("chart1", countedImage(Qt::red));
    sheet->setSingleCellText(1, 1, "a", "");
    // Shows that the counter really rose; otherwise the final comparison could pass without
    // anything having been counted.
    EXPECT_GT(mallocCount(), baseline);
    sheet.reset();
    EXPECT_EQ(mallocCount(), baseline);
}

TEST_F(HReportSheetTest, SetCellTextWritesOneCell)
{
    HReportSheet sheet(&report);
    sheet.setCellText(2, 3, "value", "", nullptr);
    EXPECT_EQ(sheet.getCellText(2, 3), "value");
    // The layout lists every record, so this also shows that no neighbouring cell gained one.
    EXPECT_EQ(layout(sheet), "B3=value");
}
