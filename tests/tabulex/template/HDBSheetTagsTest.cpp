// Design tags drawn into pictures. The tag fonts may be missing on the test
// machine, so texts are checked through the calls that draw them (and the
// pen they are drawn with), never through glyph pixels; the triangles are
// checked by their pixels.
#include "tabulex/template/HDBSheet.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "tabulex/report/HTabulex.h"
#include "tests/support/TestSupport.h"

namespace {

// A design sheet that notes which tag operations ran, in order.
class RecordingSheet : public HDBSheet {
public:
    using HDBSheet::HDBSheet;

    // One entry per hook call, appended before the base class draws, so the list shows the order
    // in which the sheet asked for its tags. It is not reset between draws; a test that draws
    // twice clears it itself.
    QStringList calls;
    // Built from the record that was passed in, so it shows which binding reached the hook and not
    // the characters that were painted.
    QString fieldText; // "[ds].[field]" as given to drawFieldName
    QStringList subReportNames;
    // Stays an invalid colour until a parent mark is drawn, so it means something only when calls
    // holds leftMark or topMark.
    QColor parentMarkPen; // the pen a parent mark was drawn with
    bool parentMarkValid = true;

    // The overrides for the corner tags note a fixed word and then let the base class paint. The
    // words parent, expression, filter, dict, repaint and control must match the tag names in
    // kProbes, which are looked up in the same list.
    void drawParentTag(QPainter &p, const QRectF &r) override
    {
        calls << "parent";
        HDBSheet::drawParentTag(p, r);
    }
    void drawExpressionTag(QPainter &p, const QRectF &r) override
    {
        calls << "expression";
        HDBSheet::drawExpressionTag(p, r);
    }
    void drawFilterExprTag(QPainter &p, const QRectF &r) override
    {
        calls << "filter";
        HDBSheet::drawFilterExprTag(p, r);
    }
    void drawDataDictTag(QPainter &p, const QRectF &r) override
    {
        calls << "dict";
        HDBSheet::drawDataDictTag(p, r);
    }
    void drawRepaintRegionsTag(QPainter &p, const QRectF &r) override
    {
        calls << "repaint";
        HDBSheet::drawRepaintRegionsTag(p, r);
    }
    void drawControlTag(QPainter &p, const QRectF &r) override
    {
        calls << "control";
        HDBSheet::drawControlTag(p, r);
    }
    void drawButtonControlTag(QPainter &p, const QRectF &r) override
    {
        calls << "button";
        HDBSheet::drawButtonControlTag(p, r);
    }
    void drawFieldName(QPainter &p, const QRectF &r, const HDBCellData *d, int x, int y) override
    {
        calls << "field";
        fieldText = "[" + d->dataSourceName() + "].[" + d->fieldName() + "]";
        HDBSheet::drawFieldName(p, r, d, x, y);
    }
    void drawSubReportTag(
        QPainter &p, const QRectF &r, const HDBCellData *d, int x, int y) override
    {
        calls << "subreport";
        subReportNames = d->subReportSheetNameList();
        HDBSheet::drawSubReportTag(p, r, d, x, y);
    }
    // The enum value becomes part of the entry: a record left at its default direction gives ori1,
    // and one set to ExpandOri_Horizontal gives ori2.
    void drawExpandOriTag(QPainter &p, const QRectF &r, HDBStyle::HExpandOri ori) override
    {
        calls << QString("ori%1").arg(int(ori));
        HDBSheet::drawExpandOriTag(p, r, ori);
    }
    // Numbered like the direction entry: order0 for a record whose order was never set, order2 for
    // OrderType_Descending.
    void drawOrderTag(QPainter &p, const QRectF &r, HDBStyle::HOrderType type) override
    {
        calls << QString("order%1").arg(int(type));
        HDBSheet::drawOrderTag(p, r, type);
    }
    // The rectangle is passed on by reference because the base class changes it. The pen is read
    // after the base call, since that call is what puts the mark's colour on the painter.
    void drawLeftParentCellTag(QPainter &p, QRectF &rect, bool valid) override
    {
        calls << "leftMark";
        HDBSheet::drawLeftParentCellTag(p, rect, valid);
        parentMarkPen = p.pen().color();
        parentMarkValid = valid;
    }
    void drawTopParentCellTag(QPainter &p, QRectF &rect, bool valid) override
    {
        calls << "topMark";
        HDBSheet::drawTopParentCellTag(p, rect, valid);
        parentMarkPen = p.pen().color();
        parentMarkValid = valid;
    }
};

// The cell at hand is B2, drawn at kCell in a white picture.
const QRectF kCell(20, 20, 100, 40);
// HCell takes the column first and then the row, so HCell(1, 2) in the tests below is the cell to
// the left of this one and HCell(2, 1) the cell above it.
const HCell kB2(2, 2);

// A recording sheet with the report it refers to. The report is made with no sheets of its own, so
// the recorder is the only sheet in play. Members are destroyed in reverse order, so the sheet
// goes before the report; keep report declared first.
struct TagSheet {
    HTabulex report { nullptr, 0 };
    RecordingSheet sheet { &report };
    TestSupport::NoCustomCellPainter noPainter;

    // Passing true creates the binding when the cell has none, so a case can set up an empty sheet
    // without any earlier step. Calling it again returns the same record, which lets the cases
    // chain several setters.
    HDBCellData *record(const HCell &c = kB2) { return sheet.getDBCellDataP(c, true); }
    // The grid record holds the cell type and the expression flag, while the binding holds data
    // source, parents and tags. A case that needs an unbound cell uses this one alone.
    HCellData *grid(const HCell &c = kB2) { return sheet.getCellDataP(c, true); }
    // Both names are needed: a data source without a field does not make a field cell, as one of
    // the cases below shows.
    void bindField(const HCell &c = kB2)
    {
        record(c)->setDataSourceName("ds1");
        record(c)->setFieldName("name");
    }
    // Draws one cell into a 160 x 80 picture. The cell covers 20 to 120 across and 20 to 60 down,
    // which leaves a white margin for checking that nothing spills over.
    QImage draw(const HCell &c = kB2)
    {
        QImage image(160, 80, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The column and row only choose the record; the place is kCell whatever the cell, so the
        // probe points hold for other cells too.
        sheet.onDrawCell(painter, 0, c.x(), c.y(), kCell, QRectF());
        return image;
    }
};

// Probe points well inside each triangle, away from where texts go.
struct Probe {
    // Compared with the words in RecordingSheet::calls; a name that never appears there would make
    // the probe expect white.
    const char *tag;
    QPoint at;
    QRgb color;
};
// Here L and T are 20, W is 100 and H is 40. The right-hand probes thus sit at x 118 and the lower
// ones at y 58, one or two pixels inside the cell's edges.
const double L = kCell.left(), T = kCell.top(), W = kCell.width(), H = kCell.height();
// The first four are the corners of the cell. The repaint and control marks sit on the lower edge
// instead, probed at (52, 58) and (58, 58), close enough together that a shifted triangle would
// show up in the other's probe or miss its own.
const Probe kProbes[] = {
    { "parent", QPoint(L + 1, T + 1), qRgb(0, 0, 255) },
    { "expression", QPoint(L + W - 2, T + 1), qRgb(0, 255, 0) },
    { "filter", QPoint(L + 1, T + H - 2), qRgb(0x68, 0x21, 0x7A) },
    { "dict", QPoint(L + W - 2, T + H - 2), qRgb(0xFC, 0x66, 0x00) },
    { "repaint", QPoint(L + 32, T + H - 2), qRgb(240, 200, 0) },
    { "control", QPoint(L + 38, T + H - 2), qRgb(80, 0, 80) },
};

} // namespace

// Each state of a cell against the tags it gets: the calls in order, and the
// corner triangles present exactly for the tags drawn.
TEST(HDBSheetTagsTest, TagsFollowTheCellState)
{
    // Each case starts from an empty sheet, changes only what it names, and lists the complete
    // sequence of calls. An extra, missing or reordered tag fails the comparison.
    const struct {
        const char *name;
        std::function<void(TagSheet &)> setUp;
        QStringList calls;
    } cases[] = {
        { "unbound text cell", [](TagSheet &t) { t.grid(); }, {} },
        { "unbound number cell", [](TagSheet &t) { t.grid()->m_cellType = HStyle::Number; },
            { "expression" } },
        { "unbound declining line",
            [](TagSheet &t) { t.grid()->m_cellType = HStyle::DecliningLine; }, {} },
        { "text cell flagged as expression",
            [](TagSheet &t) { t.grid()->m_isExpression = true; }, { "expression" } },
        { "field cell", [](TagSheet &t) { t.bindField(); }, { "field", "ori1", "order0" } },
        { "field cell descending, to the right",
            [](TagSheet &t) {
                t.bindField();
                t.record()->setOrderType(HDBStyle::OrderType_Descending);
                t.record()->setExpandOri(HDBStyle::ExpandOri_Horizontal);
            },
            { "field", "ori2", "order2" } },
        { "data source only, with filter and dictionary",
            [](TagSheet &t) {
                // Without a field name this is not a field cell, so the filter and the dictionary
                // get no corner although both are set.
                t.record()->setDataSourceName("ds1");
                t.record()->setFilterExpr("a>1");
                t.record()->setDataDictDsName("dict");
            },
            {} },
        { "field cell with filter and dictionary",
            [](TagSheet &t) {
                t.bindField();
                t.record()->setFilterExpr("a>1");
                t.record()->setDataDictDsName("dict");
            },
            { "field", "ori1", "order0", "filter", "dict" } },
        { "custom left parent",
            [](TagSheet &t) {
                // The mark is asked for twice on a field cell, once ahead of the field tags and
                // once after them. Both calls paint the same corner, so the pixels show one
                // triangle and only the call list shows two.
                t.bindField();
                t.record()->setLeftParentType(HDBStyle::DataParentType_Custom);
                t.record()->setLeftParentCell(HCell(1, 2));
            },
            { "parent", "field", "ori1", "order0", "parent" } },
        { "custom top parent, non-field cell",
            [](TagSheet &t) {
                // A cell without a field name passes through the first of the two parent steps
                // only, hence a single call.
                t.record()->setTopParentType(HDBStyle::DataParentType_Custom);
                t.record()->setTopParentCell(HCell(2, 1));
            },
            { "parent" } },
        { "custom left parent in column 0",
            [](TagSheet &t) {
                // Column 0 stands for no parent. The type is custom, but without a real cell
                // behind it no triangle is drawn.
                t.bindField();
                t.record()->setLeftParentType(HDBStyle::DataParentType_Custom);
                t.record()->setLeftParentCell(HCell(0, 2));
            },
            { "field", "ori1", "order0" } },
        { "plug-in cell naming a field, custom parent",
            [](TagSheet &t) {
                // The cell type wins over the binding: data source, field and filter are all set,
                // yet a plug-in cell shows nothing but its parent corner.
                t.bindField();
                t.record()->setDBCellType(HDBStyle::DBCellType_Plugin);
                t.record()->setFilterExpr("a>1");
                t.record()->setLeftParentType(HDBStyle::DataParentType_Custom);
                t.record()->setLeftParentCell(HCell(1, 2));
            },
            { "parent" } },
        { "chart cell with custom parent",
            [](TagSheet &t) {
                // A chart cell is stricter than a plug-in cell, as even the custom parent leaves
                // no mark.
                t.bindField();
                t.record()->setDBCellType(HDBStyle::DBCellType_Chart);
                t.record()->setLeftParentType(HDBStyle::DataParentType_Custom);
                t.record()->setLeftParentCell(HCell(1, 2));
            },
            {} },
        { "repaint regions and control on a sub-report cell",
            [](TagSheet &t) {
                // The sheet names come first in the calls, then the two lower marks. Neither of
                // those needs a field binding, unlike the filter and dictionary corners.
                t.record()->setSubReportSheetNameList({ "a", "b" });
                t.record()->setDBCellType(HDBStyle::DBCellType_SubReport);
                t.record()->setRepaintRegions("{}");
                t.record()->setControlInfo("{\"Type\":1}");
            },
            { "subreport", "repaint", "control" } },
        { "button control",
            [](TagSheet &t) { t.record()->setControlInfo("{\"ButtonType\":1}"); },
            { "control", "button" } },
        { "button word in lower case",
            [](TagSheet &t) { t.record()->setControlInfo("{\"buttontype\":1}"); },
            { "control" } },
        { "bound number cell: bindings first, then the expression corner",
            [](TagSheet &t) {
                // The number type asks for the expression corner even when the cell is bound. It
                // comes last, after the tags that belong to the binding.
                t.bindField();
                t.grid()->m_cellType = HStyle::Number;
                t.record()->setControlInfo("x");
            },
            { "field", "ori1", "order0", "control", "expression" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new sheet per case keeps calls and records of one case out of the next.
        TagSheet t;
        c.setUp(t);
        const QImage image = t.draw();
        EXPECT_EQ(t.sheet.calls, c.calls);
        for (const Probe &p : kProbes) {
            SCOPED_TRACE(p.tag);
            // A probe whose tag was not called must still be white, so this also catches a
            // triangle painted by some other path than its hook.
            const bool drawn = c.calls.contains(p.tag);
            EXPECT_EQ(image.pixel(p.at), drawn ? p.color : qRgb(255, 255, 255));
        }
        // Nothing is drawn outside the cell.
        EXPECT_EQ(image.pixel(kCell.left() - 2, kCell.top() - 2), qRgb(255, 255, 255));
        // QRectF::right and bottom are the true edges, 120 and 60, so this looks at (122, 62); the
        // line before looks at (18, 18).
        EXPECT_EQ(image.pixel(kCell.right() + 2, kCell.bottom() + 2), qRgb(255, 255, 255));
    }
}

TEST(HDBSheetTagsTest, TextsOfFieldAndSubReportCells)
{
    TagSheet t;
    t.bindField();
    t.draw();
    EXPECT_EQ(t.sheet.fieldText, "[ds1].[name]");

    // A second cell is used because B2 already carries a field binding.
    const HCell c3(3, 2);
    t.record(c3)->setSubReportSheetNameList({ "a", "b" });
    t.record(c3)->setDBCellType(HDBStyle::DBCellType_SubReport);
    // The first draw left the field cell's entries here; without clearing, the comparison would
    // see both cells.
    t.sheet.calls.clear();
    t.draw(c3);
    EXPECT_EQ(t.sheet.calls, QStringList { "subreport" });
    EXPECT_EQ(t.sheet.subReportNames, (QStringList { "a", "b" }));
}

// The sheet's own drawing reaches the tags through sig_drawCell.
TEST(HDBSheetTagsTest, CellDrawingShowsTheTags)
{
    TestSupport::NoCustomCellPainter noPainter;
    // This sheet comes from the report itself and records nothing, so pixels are the only evidence
    // that the tags were drawn.
    HTabulex report(nullptr, 1);
    auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
    ASSERT_NE(sheet, nullptr);
    // Each setter reaches the same binding of B2. The filter corner needs the data source and the
    // field as well, and the parent corner needs both the custom type and a parent outside column
    // 0.
    sheet->setSingleFilterExpr(kB2, "a>1");
    sheet->setSingleDSName(kB2, "ds1");
    sheet->setSingleFieldName(kB2, "name");
    sheet->setSingleLeftParentCellType(kB2, HDBStyle::DataParentType_Custom);
    sheet->setSingleCustomLeftParentCell(kB2, HCell(1, 2));

    QImage image(160, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        sheet->drawDataCell(painter, kCell, kB2.x(), kB2.y(), sheet->getCellDataPConst(2, 2),
            QRectF());
    }
    EXPECT_EQ(image.pixel(L + 1, T + 1), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(L + 1, T + H - 2), qRgb(0x68, 0x21, 0x7A));
}

// The parents of the selection's begin cell: a default parent expanding the
// wrong way gets no mark, a custom one is marked in red; a valid default
// parent in blue.
TEST(HDBSheetTagsTest, ParentMarksOfTheSelection)
{
    // A left parent has to expand downwards to be valid. The cases vary that direction and whether
    // the parent was found by default or named, which decides between no mark, blue and red.
    const struct {
        const char *name;
        HDBStyle::HExpandOri parentOri;
        HDBStyle::HDataParentType leftType;
        QStringList calls;
        QColor pen;
    } cases[] = {
        { "default parent expanding right", HDBStyle::ExpandOri_Horizontal,
            HDBStyle::DataParentType_Default, {}, QColor() },
        { "default parent expanding down", HDBStyle::ExpandOri_Vertical,
            HDBStyle::DataParentType_Default, { "leftMark" }, QColor(Qt::blue) },
        { "custom parent expanding right", HDBStyle::ExpandOri_Horizontal,
            HDBStyle::DataParentType_Custom, { "leftMark" }, QColor(Qt::red) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TagSheet t;
        // A2 is directly left of B2 and is bound to a field, so the default search and the custom
        // setting both lead to the same cell.
        const HCell parent(1, 2);
        t.bindField(parent);
        t.record(parent)->setExpandOri(c.parentOri);
        t.bindField();
        // Switching the top parent off leaves the left mark as the only one that can appear.
        t.record()->setTopParentType(HDBStyle::DataParentType_None);
        t.record()->setLeftParentType(c.leftType);
        // Stored in all three cases, but it counts only when the type is custom; for the default
        // type the search finds A2 by itself.
        t.record()->setLeftParentCell(parent);
        t.sheet.selFrame()->setSelBeginEndCell(kB2, kB2);

        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        t.sheet.paintCustomObject(painter);
        EXPECT_EQ(t.sheet.calls, c.calls);
        // Without a mark the recorded pen was never set, so there is no colour to compare.
        if (!c.calls.isEmpty()) {
            EXPECT_EQ(t.sheet.parentMarkPen, c.pen);
        }
    }
}

TEST(HDBSheetTagsTest, NoParentMarkForUnboundOrSubReportSelection)
{
    TagSheet t;
    // A valid parent stands ready at A2, so a missing mark is due to the selected cell and not to
    // the parent.
    t.bindField(HCell(1, 2));
    t.record()->setSubReportSheetNameList({ "a" });
    t.record()->setDBCellType(HDBStyle::DBCellType_SubReport);
    t.record()->setLeftParentType(HDBStyle::DataParentType_Custom);
    t.record()->setLeftParentCell(HCell(1, 2));
    QImage image(400, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    // B2 is a sub-report cell with a custom parent, and (4, 4) has no binding at all. The calls of
    // both rounds gather in one list, which must still be empty at the end.
    for (const HCell &selected : { kB2, HCell(4, 4) }) {
        t.sheet.selFrame()->setSelBeginEndCell(selected, selected);
        t.sheet.paintCustomObject(painter);
    }
    EXPECT_TRUE(t.sheet.calls.isEmpty());
}

// The left mark shrinks the rectangle it is given to where the arrow goes.
TEST(HDBSheetTagsTest, ParentMarksShrinkTheirRectangle)
{
    TagSheet t;
    QImage image(200, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    // The rectangle is a named variable because the call changes it. From (10, 10, 80, 26) the top
    // moves down by 2 while the bottom stays at 36, and the width loses 4. The top mark does the
    // same, and the valid flag differs between the two calls.
    QRectF left(10, 10, 80, 26);
    t.sheet.drawLeftParentCellTag(painter, left, false);
    EXPECT_EQ(left, QRectF(10, 12, 76, 24));
    QRectF top(10, 10, 80, 26);
    t.sheet.drawTopParentCellTag(painter, top, true);
    EXPECT_EQ(top, QRectF(10, 12, 76, 24));
}

namespace {

// An installation whose skin folder holds a solid picture for the types
// given; the picture is 40 x 30, the aspect the sheet fits into.
struct ChartInstallation {
    TestSupport::PlatformDir dir;
    // Encodes in memory and writes the file only if that worked, so false covers a failed encoding
    // as well as a failed write. Callers assert on it, as a missing picture would look like a
    // drawing fault.
    bool add(const QString &name, const QColor &color)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        return image.save(&buffer, "JPG", 100)
            && dir.writeFile("skin/images/" + name + ".jpg", bytes);
    }
};

// JPEG does not keep colours exactly, so pure red is accepted within bounds. White fails on its
// green and blue parts.
bool reddish(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

} // namespace

TEST(HDBSheetTagsTest, DefaultChartFitsAtThreeQuarters)
{
    // Has to exist before the sheet draws, since the picture comes from this installation's skin
    // folder.
    ChartInstallation install;
    ASSERT_TRUE(install.dir.isValid());
    ASSERT_TRUE(install.add("bar1", Qt::red));
    TagSheet t;

    // 400 x 100: a 133.33 x 100 picture centred horizontally (x 133.3..266.7).
    {
        QImage image(400, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        t.sheet.renderDefaultChart(painter, QRectF(0, 0, 400, 100), HDBStyle::ChartType_Histogram);
        // Ends painting before the picture is read.
        painter.end();
        EXPECT_TRUE(reddish(image.pixel(200, 50)));
        // This point and the next lie just inside opposite corners of the expected picture, and x
        // 130 and 270 lie just outside it, so a stretched or shifted picture fails.
        EXPECT_TRUE(reddish(image.pixel(136, 2)));
        EXPECT_TRUE(reddish(image.pixel(264, 97)));
        EXPECT_EQ(image.pixel(130, 50), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(270, 50), qRgb(255, 255, 255));
    }
    // 100 x 400: a 100 x 75 picture centred vertically (y 162.5..237.5).
    {
        QImage image(100, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        t.sheet.renderDefaultChart(painter, QRectF(0, 0, 100, 400), HDBStyle::ChartType_Histogram);
        painter.end();
        EXPECT_TRUE(reddish(image.pixel(50, 200)));
        // With the full width of 100 used, x 2 and 97 must be red; y 165 and 235 are just inside
        // the upper and lower edge, while 159 and 241 are just outside.
        EXPECT_TRUE(reddish(image.pixel(2, 165)));
        EXPECT_TRUE(reddish(image.pixel(97, 235)));
        EXPECT_EQ(image.pixel(50, 159), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(50, 241), qRgb(255, 255, 255));
    }
}

// Types outside the chart and map ranges, and types whose picture is
// missing, draw nothing.
TEST(HDBSheetTagsTest, DefaultChartDrawsNothingWithoutAPicture)
{
    ChartInstallation install;
    ASSERT_TRUE(install.add("bar1", Qt::red));
    TagSheet t;
    // Only bar1 is installed, so a type that wrongly fell back to that picture would turn the
    // white image red.
    for (const int type : { 17, 0, 4095, 4131, 2 }) {
        SCOPED_TRACE(type);
        QImage image(120, 90, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        t.sheet.renderDefaultChart(painter, QRectF(0, 0, 120, 90), HDBStyle::HChartType(type));
        painter.end();
        // The whole picture is compared, not single points, so any stray mark counts.
        QImage white(120, 90, QImage::Format_RGB32);
        white.fill(Qt::white);
        EXPECT_EQ(image, white);
    }
}
