// The design tags: what a design sheet draws over its cells while a template
// is designed (bindings, parents, expansion, order, filters, controls and
// sub-reports), and the default picture of a chart cell.
#include "tabulex/template/HDBSheet.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QTextOption>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFormatBrushFrame.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HTabulex.h"

namespace {

// A filled triangle through a, b and c, outlined in its own colour.
void fillTriangle(QPainter &painter, const QColor &color, const QPointF &a, const QPointF &b,
    const QPointF &c)
{
    // The pen and brush stay set on the painter after the call; nothing here restores them. Each
    // tag therefore sets its own pen, and its own font where it needs one, before it draws, or
    // puts its changes between save and restore.
    painter.setPen(color);
    painter.setBrush(QBrush(color, Qt::SolidPattern));
    const QPointF points[3] = { a, b, c };
    painter.drawPolygon(points, 3);
}

// The corner size of the parent, expression and filter tags (whole pixels).
int cornerSize()
{
    // The product is cut, not rounded: with a g_logicalDpi of 1.25 the 6.25 becomes 6.
    // drawDataDictTag does not use this function and keeps the fraction.
    return int(5 * g_logicalDpi);
}

// A custom parent counts only when its stored cell lies off the header column.
bool hasCustomParent(const HDBCellData *data)
{
    // The parent type alone is not enough: a custom parent whose stored cell is (0,0) counts as
    // none. One side that passes is enough for the result to be true.
    return (data->leftParentType() == HDBStyle::DataParentType_Custom
               && data->leftParentCell().x() != 0)
        || (data->topParentType() == HDBStyle::DataParentType_Custom
            && data->topParentCell().x() != 0);
}

QTextOption wrappedText(Qt::Alignment align)
{
    QTextOption option(align);
    // A field or sheet name without spaces may be wider than its cell, so a line may break inside
    // a word when no word boundary fits.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The text rectangle inside a cell: less room above for a centred text.
QRectF textRect(const QRectF &r, QFlags<HStyle::HAlignFlag> flags)
{
    // A 100 by 20 cell at (0,0) gives the rectangle from (4,2) to (98,20) here, and from (4,4) to
    // (98,20) for the other alignments.
    if (flags & HStyle::AlignFlagVCenter)
        return r.adjusted(4, 2, -2, 0);
    return r.adjusted(4, 4, -2, 0);
}

} // namespace

void HDBSheet::onDrawCell(
    QPainter &painter, int, int x, int y, const QRectF &r, const QRectF &)
{
    const HCellData *cell = getCellDataPConst(x, y);
    // The cast is not checked at run time: it relies on the custom data of this sheet's cells
    // being HDBCellData records. A cell without a grid record or without a binding leaves data
    // null, and only the expression corner can then be drawn.
    const auto *data = cell ? static_cast<const HDBCellData *>(cell->customCellData()) : nullptr;
    if (data) {
        // Chart cells take the default branch and get no tag of their own here, but like the other
        // types they still reach the marks below the switch.
        switch (data->dbCellType()) {
        case HDBStyle::DBCellType_SubReport:
            drawSubReportTag(painter, QRectF(r.left() + 1, r.top() + 1, r.width() - 1,
                r.height() - 1), data, x, y);
            break;
        case HDBStyle::DBCellType_Plugin:
            if (hasCustomParent(data))
                drawParentTag(painter, r);
            break;
        case HDBStyle::DBCellType_Data: {
            const bool customParent = hasCustomParent(data);
            if (customParent)
                drawParentTag(painter, r);
            // A record that names only the source or only the field is no field cell, so it shows
            // neither the text nor the tags that go with it.
            if (data->isFieldCell()) {
                drawFieldName(painter, r, data, x, y);
                drawExpandOriTag(painter, r, data->expandOri());
                drawOrderTag(painter, r, data->orderType());
                // Again, so that it lies over the field text.
                if (customParent)
                    drawParentTag(painter, r);
                if (!data->filterExpr().isEmpty())
                    drawFilterExprTag(painter, r);
                if (!data->dataDictDsName().isEmpty())
                    drawDataDictTag(painter, r);
            }
            break;
        }
        default:
            break;
        }
        if (!data->repaintRegions().isEmpty())
            drawRepaintRegionsTag(painter, r);
        if (!data->controlInfo().isEmpty())
            drawControlTag(painter, r);
        // A plain, case-sensitive search of the whole control text. A match implies that the text
        // is not empty, so such a cell shows the control triangle as well as the word.
        if (data->controlInfo().contains(QLatin1String("ButtonType"), Qt::CaseSensitive))
            drawButtonControlTag(painter, r);
    }
    // Bound or not: a cell whose text is computed shows the green corner.
    if (cell
        && (cell->m_isExpression
            || (cell->m_cellType != HStyle::Text && cell->m_cellType != HStyle::DecliningLine)))
        drawExpressionTag(painter, r);
}

void HDBSheet::paintCustomObject(QPainter &painter)
{
    const HCell begin = m_selFrame->beginCell();
    const HDBCellData *data = dbCellData(begin);
    // Both early returns come before painter.save(), so no restore is owed on those paths.
    if (!data)
        return;
    const HDBStyle::HDBCellType type = data->dbCellType();
    if (type != HDBStyle::DBCellType_Data && type != HDBStyle::DBCellType_Chart
        && type != HDBStyle::DBCellType_Plugin)
        return;
    painter.save();
    if (m_parentCellFrame)
        m_parentCellFrame->drawFrame(painter, true, true);
    // A default parent that expands the wrong way is no parent and gets no
    // mark; a custom one is always marked, in red when it is not valid.
    const HCell left = getLogicLeftParentCell(begin);
    if (left.x() != 0) {
        // A local copy of the cell rectangle, because the draw function shrinks its argument in
        // place.
        QRectF rect = getCellRect(left, true);
        const bool valid = isVaildLeftParentCell(left);
        if (valid || data->leftParentType() != HDBStyle::DataParentType_Default)
            drawLeftParentCellTag(painter, rect, valid);
    }
    const HCell top = getLogicTopParentCell(begin);
    // (0,0) is the answer for no parent. This test does not depend on the left side, so one paint
    // can mark both parents.
    if (top.x() != 0) {
        QRectF rect = getCellRect(top, true);
        const bool valid = isVaildTopParentCell(top);
        if (valid || data->topParentType() != HDBStyle::DataParentType_Default)
            drawTopParentCellTag(painter, rect, valid);
    }
    painter.restore();
}

void HDBSheet::drawParentTag(QPainter &painter, const QRectF &r)
{
    // The parent, expression, filter and dictionary tags each take a different corner (top left,
    // top right, bottom left, bottom right), so one cell can show all four.
    const int s = cornerSize();
    fillTriangle(painter, Qt::blue, r.topLeft(), QPointF(r.left() + s, r.top()),
        QPointF(r.left(), r.top() + s));
}

void HDBSheet::drawExpressionTag(QPainter &painter, const QRectF &r)
{
    const int s = cornerSize();
    const double right = r.left() + r.width();
    fillTriangle(painter, Qt::green, QPointF(right, r.top()), QPointF(right, r.top() + s),
        QPointF(right - s, r.top()));
}

void HDBSheet::drawFilterExprTag(QPainter &painter, const QRectF &r)
{
    const int s = cornerSize();
    const double bottom = r.top() + r.height();
    // fromRgba reads the top byte as alpha, so the leading FF is needed for an opaque colour.
    fillTriangle(painter, QColor::fromRgba(0xFF68217A), QPointF(r.left(), bottom),
        QPointF(r.left(), bottom - s), QPointF(r.left() + s, bottom));
}

void HDBSheet::drawDataDictTag(QPainter &painter, const QRectF &r)
{
    const double s = 5 * g_logicalDpi;
    const double right = r.left() + r.width();
    const double bottom = r.top() + r.height();
    fillTriangle(painter, QColor::fromRgba(0xFFFC6600), QPointF(right, bottom),
        QPointF(right, bottom - s), QPointF(right - s, bottom));
}

// The repaint-region and control marks sit at fixed offsets along the
// bottom, side by side; they do not scale.
void HDBSheet::drawRepaintRegionsTag(QPainter &painter, const QRectF &r)
{
    // In a cell 20 high at top 0 the tip lies at y 14 and the base at 19, just above the bottom
    // edge. The base runs from 29 to 36 and that of the control mark from 35 to 42, so the control
    // mark, drawn later, covers the last unit.
    const double b = r.top() + r.height() - 6;
    fillTriangle(painter, QColor(240, 200, 0), QPointF(r.left() + 32, b),
        QPointF(r.left() + 29, b + 5), QPointF(r.left() + 36, b + 5));
}

void HDBSheet::drawControlTag(QPainter &painter, const QRectF &r)
{
    const double b = r.top() + r.height() - 6;
    fillTriangle(painter, QColor(80, 0, 80), QPointF(r.left() + 38, b),
        QPointF(r.left() + 35, b + 5), QPointF(r.left() + 42, b + 5));
}

void HDBSheet::drawButtonControlTag(QPainter &painter, const QRectF &r)
{
    // Keeps the blue pen from reaching later drawing. The font is not set here: the word appears
    // in whatever font the painter holds at this point.
    painter.save();
    painter.setPen(Qt::blue);
    painter.drawText(r, Qt::AlignCenter, tr("Button"));
    painter.restore();
}

void HDBSheet::drawFieldName(
    QPainter &painter, const QRectF &r, const HDBCellData *data, int x, int y)
{
    // Source "ds" and field "name" give "[ds].[name]".
    const QString text = QLatin1Char('[') + data->dataSourceName() + QLatin1String("].[")
        + data->fieldName() + QLatin1Char(']');
    const HCellData *cell = getCellDataPConst(x, y);
    const QFlags<HStyle::HAlignFlag> flags = cell ? cell->alignFlags()
                                                  : QFlags<HStyle::HAlignFlag>();
    // The alpha byte of the font colour counts, so a colour stored with alpha 0 would draw
    // invisible text. Without a grid record the text is opaque black.
    painter.setPen(QColor::fromRgba(cell ? cell->getFontColor() : 0xFF000000));
    if (const HFont *font = getSingleCellFont(x, y))
        painter.setFont(*font);

    painter.drawText(textRect(r, flags), text, wrappedText(HSheet::qtAlignment(int(flags))));
}

void HDBSheet::drawSubReportTag(
    QPainter &painter, const QRectF &r, const HDBCellData *data, int x, int y)
{
    // Sheets A and B give "A, B" after the translated word and the colon.
    const QString text = tr("Subform") + QLatin1String(": ")
        + data->subReportSheetNameList().join(QLatin1String(", "));
    const HCellData *cell = getCellDataPConst(x, y);
    painter.setPen(QColor::fromRgba(cell ? cell->getFontColor() : 0xFF000000));
    painter.setFont(HFont(QStringLiteral("宋体"), 12, -1, false));
    const bool vCenter = cell && (cell->alignFlags() & HStyle::AlignFlagVCenter);
    // onDrawCell has already taken one unit off the left and top. A 100 by 40 cell at (0,0) thus
    // arrives as (1,1) to (100,40), and a vertically centred text gets (5,3) to (94,38).
    const QRectF rect = vCenter ? r.adjusted(4, 2, -6, -2) : r.adjusted(4, 4, -6, -4);
    painter.drawText(rect, text, wrappedText(Qt::AlignCenter));
}

void HDBSheet::drawExpandOriTag(QPainter &painter, const QRectF &r, HDBStyle::HExpandOri ori)
{
    painter.setFont(HFont(QStringLiteral("Arial"), 10, -1, false));
    painter.setPen(QColor::fromRgba(0xFF006666));
    // Every value other than vertical shows the right arrow.
    const QString arrow = ori == HDBStyle::ExpandOri_Vertical ? QStringLiteral("↓")
                                                               : QStringLiteral("→");
    painter.drawText(r.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, arrow);
}

void HDBSheet::drawOrderTag(QPainter &painter, const QRectF &r, HDBStyle::HOrderType type)
{
    if (type == HDBStyle::OrderType_None)
        return;
    painter.setFont(HFont(QStringLiteral("Arial"), 10, -1, false));
    painter.setPen(QColor::fromRgba(0xFFEE9600));
    const QString mark = type == HDBStyle::OrderType_Ascending ? QStringLiteral("∨")
                                                               : QStringLiteral("∧");
    // The offset of 12 starts the mark to the right of the filter triangle, which shares this
    // corner and is 5 wide at a scale of 1.
    painter.drawText(r.adjusted(12, 0, 0, 0), Qt::AlignLeft | Qt::AlignBottom, mark);
}

void HDBSheet::drawLeftParentCellTag(QPainter &painter, QRectF &rect, bool valid)
{
    painter.setFont(HFont(QStringLiteral("Arial"), 12, -1, false));
    painter.setPen(valid ? Qt::blue : Qt::red);
    // The last two arguments are width and height, not edges: (0,0) sized 100 by 20 becomes (0,2)
    // sized 96 by 18, so the right edge moves in by 4 and the bottom stays at 20.
    rect = QRectF(rect.left(), rect.top() + 2, rect.width() - 4, rect.height() - 2);
    painter.drawText(rect, Qt::AlignRight | Qt::AlignTop, QStringLiteral("↓"));
}

void HDBSheet::drawTopParentCellTag(QPainter &painter, QRectF &rect, bool valid)
{
    painter.setFont(HFont(QStringLiteral("Arial"), 12, -1, false));
    painter.setPen(valid ? Qt::blue : Qt::red);
    rect = QRectF(rect.left(), rect.top() + 2, rect.width() - 4, rect.height() - 2);
    // The arrow shows the direction a top parent must expand in, not the one it has; only the
    // colour tells whether the two agree.
    painter.drawText(rect, Qt::AlignRight | Qt::AlignTop, QStringLiteral("→"));
}

void HDBSheet::renderDefaultChart(QPainter &painter, const QRectF &r, HDBStyle::HChartType type)
{
    const int t = int(type);
    // Both ranges include their ends. Other types leave before the image is asked for, and a null
    // report object before it is used.
    if (!((t >= 1 && t <= 16) || (t >= 4096 && t <= 4130)) || !m_tabulex)
        return;
    // An empty rectangle has no aspect to fit into.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // The image is only read here and not deleted.
    const QImage *image = m_tabulex->getDefaultChartImage(type);
    if (!image || image->isNull())
        return;
    constexpr double aspect = 0.75; // height to width
    QSizeF size;
    // A 200 by 200 cell has the ratio 1, so the width limits the picture to 200 by 150. A 200 by
    // 100 cell has 0.5, so the height limits it to about 133 by 100.
    if (r.height() / r.width() > aspect)
        size = QSizeF(r.width(), r.width() * aspect);
    else
        size = QSizeF(r.height() / aspect, r.height());
    QRectF target(QPointF(), size);
    // Moves the rectangle without resizing it. drawImage then scales the whole image into it, so a
    // picture of other proportions is stretched to this aspect.
    target.moveCenter(r.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, *image);
    painter.restore();
}
