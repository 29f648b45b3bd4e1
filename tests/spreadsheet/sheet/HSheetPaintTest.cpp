/*
 * Draws single cells, cell ranges or a whole sheet into an off-screen image and judges the result
 * by its pixels, by the signals emitted while drawing, and by the calls a custom painter library
 * records. Most tests follow one path: fill cells on the fixture's sheet, draw, then search a
 * cell's rectangle for ink of an expected colour. Small derived sheets force display states
 * through virtual methods instead of building them from real data. The end cell has to be set
 * again after scrolling or resizing, because drawing the visible cells depends on it. The global
 * painter pointer and the application palette outlive a test, so whoever changes them puts them
 * back.
 */
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLibrary>
#include <QPainter>
#include <QPalette>
#include <QSignalSpy>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/sheet/HRichText.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// Installs the test build of the custom cell painter for the lifetime of the
// object and gives access to the calls it recorded.
class CustomPainterHook {
public:
    // The old global pointer is saved before anything can fail, so the destructor can restore it
    // on every path. A failed load or lookup leaves m_calls null and the global untouched; tests
    // notice through isInstalled().
    CustomPainterHook()
        : m_library(QStringLiteral(NORVALE_CUSTOM_PAINTER))
        , m_saved(g_pCellCustomPaintFun)
    {
        if (!m_library.load())
            return;
        using Recorded = QStringList *(*)();
        const auto recorded = reinterpret_cast<Recorded>(m_library.resolve("recordedCalls"));
        const auto paint
            = reinterpret_cast<HCellCustomPaintFun>(m_library.resolve("cellCustomPaintFun"));
        // Both symbols are needed before the global changes: a painter without its record could
        // not be checked.
        if (!recorded || !paint)
            return;
        m_calls = recorded();
        // QLibrary does not unload in its destructor, so the list may still hold calls from an
        // earlier hook.
        m_calls->clear();
        g_pCellCustomPaintFun = paint;
    }
    // The pointer is restored even when the installation failed; it then just receives the value
    // it already has.
    ~CustomPainterHook()
    {
        g_pCellCustomPaintFun = m_saved;
        if (m_calls)
            m_calls->clear();
    }
    bool isInstalled() const { return m_calls != nullptr; }
    // Returns a copy, so a list taken earlier does not grow with later drawing.
    QStringList calls() const { return m_calls ? *m_calls : QStringList(); }
    // "column|row" of every call, in order.
    QStringList cells() const
    {
        QStringList out;
        for (const QString &call : calls()) {
            // The fields are painter, sheet name, column, row and so on:
            // "painter|Sales|3|2|1234.5|..." gives "3|2". A sheet name containing "|" would shift
            // the fields, and a call with fewer than four would break at().
            const QStringList parts = call.split(QLatin1Char('|'));
            out << parts.at(2) + QLatin1Char('|') + parts.at(3);
        }
        return out;
    }

private:
    QLibrary m_library;
    HCellCustomPaintFun m_saved = nullptr;
    // Belongs to the library, not to this object; null means that the hook is not installed.
    QStringList *m_calls = nullptr;
};

// Compared as text with the rectangle the painter library recorded, so the number format and the
// commas must match what it writes.
QString rectCsv(const QRectF &r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Bounding box of the pixels in `area` that pass `test`; null when none.
QRect pixelsWhere(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &test)
{
    QRect box;
    // Clipping to the image keeps pixel() within bounds. Without overlap the result is a null
    // rectangle, whose bottom is -1 and top 0, so the loops do not run.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (test(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Black or grey ink, not a saturated colour.
bool isNearBlack(QRgb p)
{
    // Dark antialiased edge pixels pass, while a light grey such as 192 does not.
    return qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100;
}

bool isRed(QRgb p)
{
    // Pixels blended with white fail: half-strength red is about (255, 128, 128). A match
    // therefore needs a fully coloured pixel.
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}

QByteArray solidPng(const QColor &colour)
{
    return TestSupport::filledPng(colour, 8, 8, QImage::Format_RGB32);
}

// Shows "0" for every cell, as a derived sheet's formatting might.
class ZeroSheet : public HSheet {
public:
    using HSheet::getDataCellShowText;
    using HSheet::HSheet;
    // The using-declaration for this name keeps the base's overloads visible; the override alone
    // would hide them.
    QString getDataCellShowText(int, int, const HCellData *) override
    {
        return QStringLiteral("0");
    }
};

// Reports every cell as part of a merged group split across pages.
class CrossPageSheet : public HSheet {
public:
    using HSheet::HSheet;
    HCellRange group;
    // Ignores the cell asked about, so `group` must be set before anything is drawn.
    bool isGroupCellInCrossPage(const HCell &, HCellRange &range) const override
    {
        range = group;
        return true;
    }
};

class HSheetPaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new QImage has undefined pixels, so ink searches need this known background.
        m_image.fill(Qt::white);
        m_sheet.setEndCell(m_image.size());
    }
    // Also runs when an ASSERT ends a test early. ShownZeroBlankedOnlyWhilePrinting finishes with
    // the flag still set.
    void TearDown() override { m_book.m_isPrinting = false; }

    // Returns the sheet's own record, so a test can change attributes directly, as MeasuringTexts
    // does with the spacings.
    HCellData *textCell(int column, int row, const QString &text)
    {
        m_sheet.setSingleCellText(column, row, text, text);
        return m_sheet.getCellDataP(column, row, true);
    }
    // Rounded to whole pixels for indexing the image. QRect::right() is left + width - 1, so
    // right() + 1 is the first pixel column past the cell.
    QRect cellRect(int column, int row) const
    {
        return m_sheet.getCellRect(column, row, true).toRect();
    }
    // One cell drawn as the range drawing would, clipped to its rectangle.
    void drawCell(HSheet &sheet, int column, int row)
    {
        QPainter painter(&m_image);
        const QRectF rect = sheet.getCellRect(column, row, true);
        // The clip reaches two pixels past the cell on each side. Borders lie on the edge and are
        // searched for one pixel outside it, and a fill that spilled over would still be seen.
        painter.setClipRect(rect.adjusted(-2, -2, 2, 2));
        sheet.drawDataCell(
            painter, rect, column, row, sheet.getCellDataPConst(column, row), QRectF());
    }
    void drawCell(int column, int row) { drawCell(m_sheet, column, row); }
    void drawVisibleCells()
    {
        QPainter painter(&m_image);
        m_sheet.drawDataCells(painter);
    }
    void bigFont(int column, int row)
    {
        // Large bold strokes have solid cores, which the colour tests need because blended edge
        // pixels fail their limits.
        m_sheet.setSingleCellFont(
            column, row, HFont(QStringLiteral("DejaVu Sans"), 16, QFont::Bold, false));
    }

    // Must be declared before m_sheet, whose initialiser calls it, since members are initialised
    // in order of declaration.
    HSpreadsheet m_book;
    HSheet &m_sheet = *m_book.getCurrSheet();
    QImage m_image { 640, 400, QImage::Format_RGB32 };
};

} // namespace

// A white fill leaves the cell's left and top pixel line to the grid line;
// any other colour covers the whole cell.
TEST_F(HSheetPaintTest, WhiteBackgroundLeavesGridLine)
{
    const struct {
        const char *name;
        QRgb colour;
        bool edgeCovered;
    } cases[] = {
        { "white", qRgb(255, 255, 255), false },
        { "yellow", qRgb(255, 255, 0), true },
        { "alpha ignored", qRgba(0, 0, 255, 0), true },
    };
    // Used as the image background, so a pixel still in this grey was not painted by the cell.
    const QRgb grid = qRgb(192, 192, 192);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_image.fill(grid);
        m_sheet.setSingleCellBKColor(2, 2, c.colour);
        drawCell(2, 2);
        const QRect r = cellRect(2, 2);
        // Drops the alpha: qRgba(0, 0, 255, 0) is expected as opaque blue, not as an invisible
        // fill.
        const QRgb inside = qRgb(qRed(c.colour), qGreen(c.colour), qBlue(c.colour));
        const int midX = r.center().x();
        const int midY = r.center().y();
        // With 80-pixel columns, 26-pixel rows and a 60 by 26 header corner, cell (2, 2) covers x
        // 140 to 219 and y 52 to 77. White must leave x = 140 and y = 52 grey and start at 141 and
        // 53.
        EXPECT_EQ(m_image.pixel(r.left(), midY), c.edgeCovered ? inside : grid);
        EXPECT_EQ(m_image.pixel(midX, r.top()), c.edgeCovered ? inside : grid);
        EXPECT_EQ(m_image.pixel(r.left() + 1, midY), inside);
        EXPECT_EQ(m_image.pixel(midX, r.top() + 1), inside);
        EXPECT_EQ(m_image.pixel(r.right(), r.bottom()), inside);
        EXPECT_EQ(m_image.pixel(r.right() + 1, midY), grid);
    }
}

TEST_F(HSheetPaintTest, BordersFollowPrintingOptions)
{
    m_sheet.setSingleCellLineStyle(2, 2, HStyle::AllSide, HStyle::SolidLine, 1.0, QColor(Qt::red));
    const struct {
        const char *name;
        bool printing;
        bool printCellLine;
        bool drawingToImage;
        bool drawn;
    } cases[] = {
        { "screen", false, false, false, true },
        { "printing with cell lines", true, true, false, true },
        { "printing without cell lines", true, false, false, false },
        { "drawing into an image", false, true, true, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_image.fill(Qt::white);
        m_book.m_isPrinting = c.printing;
        m_sheet.pageSetupInfo().m_isPrintCellLine = c.printCellLine;
        m_sheet.m_isDrawingToImage = c.drawingToImage;
        // This answer depends on printing alone. In the image case it is true although no border
        // is drawn, so drawing must also look at m_isDrawingToImage.
        EXPECT_EQ(m_sheet.isDrawCellLine(), !c.printing || c.printCellLine);
        drawCell(2, 2);
        m_sheet.m_isDrawingToImage = false;
        const QRect r = cellRect(2, 2);
        // Strips three pixels thick astride the edge, shortened by three at both ends so that the
        // neighbouring borders do not count. For a cell at (140, 52) sized 80 by 26, the left
        // strip is x 139 to 141, y 55 to 74.
        const QRect left(r.left() - 1, r.top() + 3, 3, r.height() - 6);
        const QRect bottom(r.left() + 3, r.bottom() - 1, r.width() - 6, 3);
        EXPECT_EQ(!pixelsWhere(m_image, left, isRed).isNull(), c.drawn);
        EXPECT_EQ(!pixelsWhere(m_image, bottom, isRed).isNull(), c.drawn);
    }
}

TEST_F(HSheetPaintTest, CustomPainterGetsItsArgumentsInOrder)
{
    CustomPainterHook hook;
    ASSERT_TRUE(hook.isInstalled());
    m_sheet.setSheetName(QStringLiteral("Sales"));
    HCellData *cell = textCell(3, 2, QStringLiteral("1234.5"));
    m_sheet.setSingleCellType(3, 2, HStyle::Number);
    m_sheet.setSingleCellProperty(3, 2, 4);
    m_sheet.setSingleCellMemo(3, 2, QStringLiteral("note"));
    const QString shown = m_sheet.getDataCellShowText(3, 2, cell);
    // The stored and the shown text must differ, or swapping these two arguments would go
    // unnoticed. Column 3 and row 2 differ for the same reason.
    ASSERT_NE(shown, QStringLiteral("1234.5"));

    drawCell(3, 2);
    const QRectF rect = m_sheet.getCellRect(3, 2, true);
    EXPECT_EQ(hook.calls(),
        QStringList {
            QStringLiteral("painter|Sales|3|2|1234.5|%1|%2|note").arg(shown, rectCsv(rect)) });
}

TEST_F(HSheetPaintTest, RangeDrawsRecordsInOrderAndMergedGroupsOnce)
{
    CustomPainterHook hook;
    ASSERT_TRUE(hook.isInstalled());
    // Filled out of order on purpose of the check below: drawing must go row by row, then by
    // column, whatever the order of insertion.
    textCell(3, 1, QStringLiteral("c"));
    textCell(1, 1, QStringLiteral("a"));
    textCell(2, 2, QStringLiteral("b"));
    textCell(4, 3, QStringLiteral("group"));
    // A covered cell keeping a record must not paint over its group.
    textCell(5, 4, QStringLiteral("covered"));
    m_sheet.mergeCells(HCell(4, 3), HCell(5, 4), false);
    // The merge has to leave the covered record in place; otherwise the test could not show that
    // drawing skips it.
    ASSERT_NE(m_sheet.getCellDataPConst(5, 4), nullptr);

    QSignalSpy cells(&m_sheet, &HSheet::sig_drawCell);
    drawVisibleCells();
    EXPECT_EQ(hook.cells(),
        (QStringList { QStringLiteral("1|1"), QStringLiteral("3|1"), QStringLiteral("2|2"),
            QStringLiteral("4|3") }));
    // The signal's arguments are the painter, sheet index, column, row, cell rectangle and clip
    // rectangle, at indexes 0 to 5.
    ASSERT_EQ(cells.count(), 4);
    const QRectF group = m_sheet.getCellRect(4, 3, true);
    EXPECT_EQ(cells.at(3).at(4).toRectF(), group);
    EXPECT_EQ(group.width(), 160);
    EXPECT_EQ(group.height(), m_sheet.getRowsHeight(3, 4));
    // The group's text shows, unspoilt by the covered record's white fill.
    EXPECT_FALSE(pixelsWhere(m_image, group.toRect(), isNearBlack).isNull());

    // Scrolled so that the group begins left of the view: it is still drawn
    // once, clipped to the data range.
    HCell begin(5, 1);
    m_sheet.setBeginCell(begin);
    // The end cell follows from the begin cell, so it is set again after scrolling.
    m_sheet.setEndCell(m_image.size());
    cells.clear();
    m_image.fill(Qt::white);
    drawVisibleCells();
    // The view now starts at column 5, which leaves out a, b and c. The group is reported by its
    // top-left cell (4, 3), although column 4 itself is out of view.
    ASSERT_EQ(cells.count(), 1);
    EXPECT_EQ(cells.at(0).at(2).toInt(), 4);
    EXPECT_EQ(cells.at(0).at(3).toInt(), 3);
    EXPECT_EQ(cells.at(0).at(5).toRectF(), m_sheet.getDataRangeRect());
    EXPECT_LT(cells.at(0).at(4).toRectF().left(), m_sheet.getDataRangeRect().left());
}

TEST_F(HSheetPaintTest, HookSignals)
{
    textCell(1, 1, QStringLiteral("XXXX"));
    textCell(2, 1, QStringLiteral("HIDE"));
    textCell(3, 1, QStringLiteral("gone"));
    bigFont(1, 1);
    bigFont(2, 1);
    m_sheet.setColumnVisible(3, false);
    m_sheet.setEndCell(m_image.size());

    QSignalSpy cells(&m_sheet, &HSheet::sig_drawCell);
    QStringList texts;
    // The connection has no receiver object and lasts as long as the sheet, while the lambda
    // refers to the local `texts`; nothing may draw on this sheet once the test body has ended.
    // The string is logged before the slot changes it.
    QObject::connect(&m_sheet, &HSheet::sig_drawCellText,
        [&texts](QPainter &, const QRectF &r, const QString &cellStr, QString &showStr) {
            texts << QStringLiteral("%1 %2").arg(cellStr, rectCsv(r));
            if (showStr == QLatin1String("HIDE"))
                showStr.clear();
        });
    drawVisibleCells();

    // The hidden column's cell has no width: nothing drawn, nothing emitted.
    ASSERT_EQ(cells.count(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cells.at(i).at(1).toInt(), m_book.getCurrentSheet());
        EXPECT_EQ(cells.at(i).at(2).toInt(), i + 1);
        EXPECT_EQ(cells.at(i).at(3).toInt(), 1);
        EXPECT_EQ(cells.at(i).at(4).toRectF(), m_sheet.getCellRect(i + 1, 1, true));
        EXPECT_TRUE(cells.at(i).at(5).toRectF().isNull());
    }
    EXPECT_EQ(texts,
        (QStringList {
            QStringLiteral("XXXX ") + rectCsv(m_sheet.getCellRect(1, 1, true)),
            QStringLiteral("HIDE ") + rectCsv(m_sheet.getCellRect(2, 1, true)),
        }));
    // The text a slot changed is the text drawn.
    EXPECT_FALSE(pixelsWhere(m_image, cellRect(1, 1), isNearBlack).isNull());
    // The signal was emitted for this cell too, as the list above shows, so the missing ink comes
    // from the slot clearing showStr.
    EXPECT_TRUE(pixelsWhere(m_image, cellRect(2, 1), isNearBlack).isNull());
}

TEST_F(HSheetPaintTest, TextColour)
{
    // A blue unlike both black and red shows whether a colour came from the palette: plain text
    // must ignore it, and uncoloured rich text must use it.
    const QColor paletteText(20, 40, 220);
    // Restored on the last line of the test. The code between uses EXPECT, because a failing
    // ASSERT would return early and leave the palette changed for later tests.
    const QPalette saved = QGuiApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Text, paletteText);
    palette.setColor(QPalette::WindowText, paletteText);
    QGuiApplication::setPalette(palette);

    const auto isBlue = [](QRgb p) { return qBlue(p) > 180 && qRed(p) < 80 && qGreen(p) < 100; };
    const struct {
        const char *name;
        HStyle::HCellType type;
        QString text;
        bool setColour;
        QRgb colour;
        std::function<bool(QRgb)> expected;
    } cases[] = {
        { "default is black", HStyle::Text, QStringLiteral("XXXX"), false, 0, isNearBlack },
        { "font colour", HStyle::Text, QStringLiteral("XXXX"), true, qRgb(255, 0, 0), isRed },
        { "font colour alpha ignored", HStyle::Text, QStringLiteral("XXXX"), true,
            qRgba(255, 0, 0, 0), isRed },
        { "rich text without colour: palette text", HStyle::RichText,
            QStringLiteral("<p style=\"font-size:20pt; font-weight:bold\">XXXX</p>"), false, 0,
            isBlue },
    };
    // The image is not cleared between cases, so each case draws in a row of its own.
    int row = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_sheet.setSingleCellType(1, row, c.type);
        textCell(1, row, c.text);
        bigFont(1, row);
        if (c.setColour)
            m_sheet.setSingleCellFontColor(1, row, c.colour);
        drawCell(1, row);
        EXPECT_FALSE(pixelsWhere(m_image, cellRect(1, row), c.expected).isNull());
        ++row;
    }
    QGuiApplication::setPalette(saved);
}

TEST_F(HSheetPaintTest, TextAlignment)
{
    enum Place { Start, Middle, End };
    const struct {
        const char *name;
        HStyle::HCellType type;
        HStyle::HAlignFlags flags;
        Place h, v;
    } cases[] = {
        { "text without flags: top left", HStyle::Text, {}, Start, Start },
        { "number without flags: right, centred", HStyle::Number, {}, End, Middle },
        { "percent without flags", HStyle::Percent, {}, End, Middle },
        { "centre, bottom", HStyle::Text, HStyle::AlignFlagHCenter | HStyle::AlignFlagBottom,
            Middle, End },
        { "right, top", HStyle::Text, HStyle::AlignFlagRight | HStyle::AlignFlagTop, End, Start },
        { "left, centre", HStyle::Number, HStyle::AlignFlagLeft | HStyle::AlignFlagVCenter, Start,
            Middle },
    };
    // The cell is much larger than the text "12", so the gaps around the ink differ clearly
    // between the three places.
    m_sheet.setColumnWidth(2, 240);
    m_sheet.setRowHeight(2, 100);
    m_sheet.setEndCell(m_image.size());
    // Takes the gaps before and after the ink along one axis. Start and End need a difference of
    // more than 20 pixels: gaps of 200 and 10 pass as End, since 10 + 20 < 200. Middle allows a
    // difference of up to 6.
    const auto check = [](int before, int after, Place place) {
        switch (place) {
        case Start:
            EXPECT_LT(before + 20, after);
            break;
        case Middle:
            EXPECT_NEAR(before, after, 6);
            break;
        case End:
            EXPECT_LT(after + 20, before);
            break;
        }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_image.fill(Qt::white);
        // Starts from an empty record, so that the type and flags of the previous case do not
        // carry over.
        m_sheet.removeCellData(2, 2, 2, 2, true);
        m_sheet.setSingleCellType(2, 2, c.type);
        textCell(2, 2, QStringLiteral("12"));
        bigFont(2, 2);
        m_sheet.getCellDataP(2, 2)->m_alignFlags = c.flags;
        drawCell(2, 2);
        const QRect r = cellRect(2, 2);
        const QRect ink = pixelsWhere(m_image, r, isNearBlack);
        // Without ink the box is null and the gaps computed from it would be meaningless.
        ASSERT_FALSE(ink.isNull());
        check(ink.left() - r.left(), r.right() - ink.right(), c.h);
        check(ink.top() - r.top(), r.bottom() - ink.bottom(), c.v);
    }
}

// A "0" a derived sheet shows is drawn on screen and blanked in print unless
// the cell shows zeros.
TEST_F(HSheetPaintTest, ShownZeroBlankedOnlyWhilePrinting)
{
    CustomPainterHook hook;
    ASSERT_TRUE(hook.isInstalled());
    // A local sheet, so it is destroyed before the fixture's workbook that it was built on.
    ZeroSheet sheet(&m_book);
    sheet.setEndCell(m_image.size());
    // Neither text passed here is "0", so the zero under test comes from the override and not from
    // the record.
    sheet.setSingleCellText(1, 1, QStringLiteral("5"), QString());
    sheet.setSingleCellShowZero(1, 1, false);
    sheet.setSingleCellText(2, 1, QStringLiteral("5"), QString());
    sheet.setSingleCellShowZero(2, 1, true);
    const struct {
        const char *name;
        int column;
        bool printing;
        QString shown;
    } cases[] = {
        { "screen", 1, false, QStringLiteral("0") },
        { "printing", 1, true, QString() },
        { "printing, zeros shown", 2, true, QStringLiteral("0") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_book.m_isPrinting = c.printing;
        // The record grows over the cases, so the count is compared with its value just before
        // this draw. A blanked text must still reach the painter, once and empty.
        const int before = hook.calls().size();
        drawCell(sheet, c.column, 1);
        ASSERT_EQ(hook.calls().size(), before + 1);
        // Field 5 is the shown text, after the stored text in field 4. split() keeps empty fields,
        // so a blanked text does not move the index.
        EXPECT_EQ(hook.calls().last().split(QLatin1Char('|')).at(5), c.shown);
    }
}

TEST_F(HSheetPaintTest, PictureUnderTextUnlessOnTop)
{
    textCell(2, 2, QStringLiteral("XXXX"));
    bigFont(2, 2);
    ASSERT_GT(m_sheet.setSingleCellBkPic(2, 2, solidPng(Qt::red)), 0);
    const struct {
        const char *name;
        bool onTop;
        bool textShows;
    } cases[] = {
        { "under the text", false, true },
        { "on top", true, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_image.fill(Qt::white);
        m_book.setCellPicInTopLayer(c.onTop);
        drawCell(2, 2);
        // The picture fills the cell inside its margins.
        const QRect inner = cellRect(2, 2).adjusted(6, 4, -4, -2);
        EXPECT_FALSE(pixelsWhere(m_image, inner, isRed).isNull());
        // With the picture on top, not one dark pixel may remain, so the small image has to cover
        // the text completely.
        EXPECT_EQ(!pixelsWhere(m_image, inner, isNearBlack).isNull(), c.textShows);
    }
    m_book.setCellPicInTopLayer(false);
}

// A rich-text piece of a group split across pages shows its part of the
// text laid out over the whole group.
TEST_F(HSheetPaintTest, RichTextOfGroupSplitAcrossPages)
{
    CrossPageSheet sheet(&m_book);
    sheet.setEndCell(m_image.size());
    // Nothing is merged in this sheet; the override alone claims that columns 1 and 2 form a
    // group. The group spans 160 pixels, so its centre is where column 2 begins.
    sheet.group = HCellRange(HCell(1, 1), HCell(2, 1));
    const QString html
        = QStringLiteral("<p align=\"center\" style=\"font-size:16pt; font-weight:bold\">XX</p>");
    sheet.setSingleCellType(2, 1, HStyle::RichText);
    sheet.setSingleCellText(2, 1, html, html);
    drawCell(sheet, 2, 1);
    const QRect r = sheet.getCellRect(2, 1, true).toRect();
    const QRect split = pixelsWhere(m_image, r, isNearBlack);
    ASSERT_FALSE(split.isNull());

    // Centred over both columns, the text straddles the boundary: its
    // right half starts at this cell's left edge.
    EXPECT_LE(split.left() - r.left(), 2);
    // Clears the first drawing so that its ink is not measured again. The same cell on an ordinary
    // sheet then serves as the comparison: centred in its own 80 pixels, the text starts well
    // inside.
    m_image.fill(Qt::white);
    m_sheet.setSingleCellType(2, 1, HStyle::RichText);
    m_sheet.setSingleCellText(2, 1, html, html);
    drawCell(2, 1);
    const QRect whole = pixelsWhere(m_image, r, isNearBlack);
    ASSERT_FALSE(whole.isNull());
    EXPECT_GT(whole.left() - r.left(), 10);
}

TEST_F(HSheetPaintTest, MeasuringTexts)
{
    HCellData *cell = textCell(1, 1, QStringLiteral("abcd"));
    QString text = QStringLiteral("abcd");
    const int plain = m_sheet.boundingWidth(cell, text);
    EXPECT_GT(plain, 0);
    cell->setLetterSpacing(3);
    // Spacing counts once per character, the last included: 4 * 3 = 12. Counting just the three
    // gaps would give 9 and fail the tolerance of 1.
    EXPECT_NEAR(m_sheet.boundingWidth(cell, text) - plain, 4 * 3, 1);
    // Reset so that the wrapping measurements below use the normal character widths.
    cell->setLetterSpacing(0);

    QString longText = QStringLiteral("some longer text that has to wrap");
    // The two rectangles differ in width alone, so a greater height can come only from wrapping.
    const QRectF narrow(5, 7, 40, 20);
    const QRectF wide(5, 7, 2000, 20);
    const QRectF narrowRect = m_sheet.boundingRect(narrow, cell, longText);
    EXPECT_GT(narrowRect.height(), m_sheet.boundingRect(wide, cell, longText).height());

    // With line spacing the height is that of the wrapped lines drawn.
    cell->setLineSpacing(5);
    const QRectF spaced = m_sheet.boundingRect(narrow, cell, longText);
    // The position and width are those passed in; just the height is measured.
    EXPECT_EQ(spaced.topLeft(), narrow.topLeft());
    EXPECT_EQ(spaced.width(), narrow.width());
    // The rectangle is made 10000 pixels taller so that its original height of 20 cannot limit the
    // number of lines counted.
    EXPECT_DOUBLE_EQ(spaced.height(),
        getMultilineTextHeight(
            QFont(*m_sheet.getSingleCellFont(1, 1)), longText, narrow.adjusted(0, 0, 0, 10000), 5));
}

TEST_F(HSheetPaintTest, PaintDrawsHeadersAndCellsWithinView)
{
    textCell(2, 2, QStringLiteral("XXXX"));
    bigFont(2, 2);
    {
        QPainter painter(&m_image);
        m_sheet.paint(painter);
    }
    // Header row and column in the header brush, the cell's text in the view.
    const QRect rowHeader = cellRect(3, 0);
    // Row 0 and column 0 are the headers. Despite its name, `rowHeader` is the header cell above
    // column 3, and `columnHeader` is the one beside row 5.
    const QRect columnHeader = cellRect(0, 5);
    EXPECT_EQ(m_image.pixel(rowHeader.left() + 5, rowHeader.top() + 3), qRgb(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(
        m_image.pixel(columnHeader.left() + 3, columnHeader.top() + 5), qRgb(0xF0, 0xF0, 0xF0));
    EXPECT_FALSE(pixelsWhere(m_image, cellRect(2, 2), isNearBlack).isNull());
    // Nothing is painted beyond the visible cells' edges.
    m_image.fill(Qt::white);
    // The counts include the header line, so 3 leaves columns 1 and 2 and rows 1 and 2, with (2,
    // 2) as the last cell.
    m_sheet.setColumnCount(3);
    m_sheet.setRowCount(3);
    m_sheet.setEndCell(m_image.size());
    {
        QPainter painter(&m_image);
        m_sheet.paint(painter);
    }
    // Starts four pixels past the last column's right edge, which leaves room for its border line.
    // From y = 0 it takes in the header row as well, but it does not look below the last row.
    const QRect beyond(cellRect(2, 2).right() + 4, 0, 100, 100);
    EXPECT_TRUE(
        pixelsWhere(m_image, beyond, [](QRgb p) { return p != qRgb(255, 255, 255); }).isNull());
}
