// Painting a sheet view and its cells, and measuring cell texts for
// automatic row heights and column widths. Everything runs on the GUI
// thread; painter state changed per cell is saved and restored around it,
// except in a run of cells (HCellBatchPainter), which keeps its own.
#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMetaMethod>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QTextDocument>
#include <QTextOption>
#include <QVector>

#include <algorithm>

#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HFormatBrushFrame.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HPenLibrary.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HCellBatchPainter.h"
#include "spreadsheet/sheet/HRichText.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// The cell's pooled font, or the default font when the pool has no entry.
QFont cellFont(const HSpreadsheet *spreadsheet, const HCellData *cell)
{
    const HFont *font
        = spreadsheet && cell ? spreadsheet->fontLibrary()->at(cell->m_font) : nullptr;
    return font ? QFont(*font) : QFont();
}

Qt::Alignment textAlignment(const HCellData *cell)
{
    const int flags = int(cell->m_alignFlags);
    if (flags == 0) {
        switch (cell->m_cellType) {
        case HStyle::Number:
        case HStyle::CurrencyType:
        case HStyle::Percent:
            return Qt::AlignRight | Qt::AlignVCenter;
        default:
            return Qt::AlignLeft | Qt::AlignTop;
        }
    }
    return HSheet::qtAlignment(flags);
}

// Offsets and extents of the lines first..last along one axis, read from
// single-cell rectangles. Positions are additive inside each stretch of the
// view (header, before the begin cell, visible window, after the end cell),
// so only the first line of each stretch is asked for its rectangle; the
// rest follow by adding visible sizes. Keeps a range's drawing linear.
template <typename RectOf, typename SizeOf>
void axisPositions(int first, int last, int begin, int end, RectOf rectOf, SizeOf sizeOf,
    QVector<qreal> &pos, QVector<qreal> &extent)
{
    const int n = last - first + 1;
    pos.resize(n);
    extent.resize(n);
    for (int i = first; i <= last; ++i) {
        const int k = i - first;
        const bool stretchStart = i == first || i <= 1 || i == begin || i == end + 1;
        if (stretchStart) {
            rectOf(i, pos[k], extent[k]);
        } else {
            pos[k] = pos[k - 1] + extent[k - 1];
            extent[k] = sizeOf(i);
        }
    }
}

// Merged groups that reach into the range from a top-left cell outside it,
// each clipped also to the quadrant's rectangle.
void drawOutsideGroups(
    HSheet &sheet, QPainter &painter, int quadrant, const HCell &rangeBegin, const HCell &rangeEnd)
{
    const HCellGroups *groups = sheet.getCellGroups();
    QList<HCell> origins;
    groups->getCrossRangeWithCellGroup(rangeBegin, rangeEnd, &origins);
    QMap<HCell, HCell> outside;
    for (const HCell &origin : qAsConst(origins)) {
        const auto block = groups->blockGroups().constFind(origin);
        if (block == groups->blockGroups().constEnd())
            continue;
        for (auto g = block->cbegin(); g != block->cend(); ++g) {
            if (HCellGroups::isCrossGroupWithRange(g.key(), g.value(), rangeBegin, rangeEnd)
                && !HCellGroups::isInGroup(g.key(), rangeBegin, rangeEnd))
                outside.insert(g.key(), g.value());
        }
    }
    // Groups too large for the blocks above are filed on coarser levels.
    if (groups->hasCoarseBlocks()) {
        const QMap<HCell, HCell> crossing = groups->groupsCrossing(rangeBegin, rangeEnd);
        for (auto g = crossing.cbegin(); g != crossing.cend(); ++g) {
            if (!HCellGroups::isInGroup(g.key(), rangeBegin, rangeEnd))
                outside.insert(g.key(), g.value());
        }
    }
    if (outside.isEmpty())
        return;
    QRectF quadrantRect;
    switch (quadrant) {
    case 1:
        quadrantRect = sheet.getQuadrant1Rect();
        break;
    case 2:
        quadrantRect = sheet.getQuadrant2Rect();
        break;
    case 3:
        quadrantRect = sheet.getQuadrant3Rect();
        break;
    default:
        quadrantRect = sheet.getDataRangeRect();
        break;
    }
    for (auto g = outside.cbegin(); g != outside.cend(); ++g) {
        const HCell &begin = g.key();
        const HCellData *cell = sheet.getCellDataPConst(begin.x(), begin.y());
        if (!cell)
            continue;
        const QRectF rect = sheet.getCellRect(begin, true);
        painter.setClipRect(rect.adjusted(-2, -2, 2, 2).intersected(quadrantRect));
        sheet.drawDataCell(painter, rect, begin.x(), begin.y(), cell, quadrantRect);
    }
}

} // namespace

Qt::Alignment HSheet::qtAlignment(int flags)
{
    Qt::Alignment align;
    if (flags & HStyle::AlignFlagLeft)
        align |= Qt::AlignLeft;
    else if (flags & HStyle::AlignFlagRight)
        align |= Qt::AlignRight;
    else if (flags & HStyle::AlignFlagHCenter)
        align |= Qt::AlignHCenter;
    if (flags & HStyle::AlignFlagTop)
        align |= Qt::AlignTop;
    else if (flags & HStyle::AlignFlagBottom)
        align |= Qt::AlignBottom;
    else if (flags & HStyle::AlignFlagVCenter)
        align |= Qt::AlignVCenter;
    return align;
}

// ---- The view ----

void HSheet::paint(QPainter &painter)
{
    drawGridLine(painter);
    drawHeadColumns(painter);
    drawHeadRows(painter);
    drawDataCells(painter);
    drawExpressionSubCells(painter);
    painter.setClipRect(QRect(0, 0, m_visibleRight, m_visibleBottom));
    drawFixedColumnLine(painter);
    drawFixedRowLine(painter);
    drawPageLines(painter);
    m_selFrame->drawFrame(painter, true, isShowSelFrameRect());
    if (m_formatBrushFrame)
        m_formatBrushFrame->drawFrame(painter, true, true);
    paintCustomObject(painter);
}

void HSheet::drawDataCells(QPainter &painter)
{
    drawDataCellsByRange(
        painter, 4, m_beginCell.y(), m_endCell.y(), m_beginCell.x(), m_endCell.x());
}

void HSheet::drawDataCellsByRange(
    QPainter &painter, int quadrant, int beginRow, int endRow, int beginColumn, int endColumn)
{
    beginColumn = qMax(beginColumn, 0);
    beginRow = qMax(beginRow, 0);
    endColumn = qMin(endColumn, getColumnCount() - 1);
    endRow = qMin(endRow, getRowCount() - 1);
    if (beginColumn > endColumn || beginRow > endRow)
        return;

    const bool hasGroups = !m_cellGroups->groups().isEmpty();
    QVector<qreal> xs, widths, ys, heights;
    axisPositions(
        beginColumn, endColumn, m_beginCell.x(), m_endCell.x(),
        [this, beginRow](int c, qreal &pos, qreal &extent) {
            const QRectF r = getSingleCellRect(c, beginRow, true);
            pos = r.x();
            extent = r.width();
        },
        [this](int c) { return visibleColumnWidth(c); }, xs, widths);
    axisPositions(
        beginRow, endRow, m_beginCell.y(), m_endCell.y(),
        [this, beginColumn](int r, qreal &pos, qreal &extent) {
            const QRectF rect = getSingleCellRect(beginColumn, r, true);
            pos = rect.y();
            extent = rect.height();
        },
        [this](int r) { return visibleRowHeight(r); }, ys, heights);

    // The clip is replaced per cell; the caller gets its own back.
    painter.save();
    // Records of the range, read through the maps' ordered keys.
    for (auto rowIt = m_cellDataMap->lowerBound(beginRow);
         rowIt != m_cellDataMap->end() && rowIt.key() <= endRow; ++rowIt) {
        const int row = rowIt.key();
        const HRowCellMap *rowMap = rowIt.value();
        for (auto it = rowMap->lowerBound(beginColumn);
             it != rowMap->end() && it.key() <= endColumn; ++it) {
            const int column = it.key();
            QRectF rect;
            HCell groupBegin, groupEnd;
            if (hasGroups && m_cellGroups->isCellGroup(column, row, &groupBegin, &groupEnd)) {
                // The group is drawn once, from its top-left record: a covered
                // record drawn in the group's rectangle would paint over it.
                if (groupBegin != HCell(column, row))
                    continue;
                rect = getCellRect(column, row, true);
            } else {
                rect = QRectF(xs[column - beginColumn], ys[row - beginRow],
                    widths[column - beginColumn], heights[row - beginRow]);
            }
            painter.setClipRect(rect.adjusted(-2, -2, 2, 2));
            drawDataCell(painter, rect, column, row, it.value(), QRectF());
        }
    }
    if (hasGroups)
        drawOutsideGroups(
            *this, painter, quadrant, HCell(beginColumn, beginRow), HCell(endColumn, endRow));
    painter.restore();
}

// ---- One cell ----

void HSheet::drawDataCell(QPainter &painter, const QRectF &rect, int column, int row,
    const HCellData *cell, const QRectF &quadrantRect)
{
    if (!cell || qAbs(rect.width()) < 1e-8 || qAbs(rect.height()) < 1e-8)
        return;
    const bool printing = m_spreadsheet && m_spreadsheet->m_isPrinting;
    const bool picOnTop = m_spreadsheet && m_spreadsheet->isCellPicInTopLayer();

    QString cellText = getDataCellText(column, row, cell);
    QString showText = getDataCellShowText(column, row, cell);
    if (!cell->m_isShowZero && printing && showText == QLatin1String("0"))
        showText.clear();

    painter.save();
    drawDataCellBackground(painter, rect, QColor(cell->m_bkColor));
    if (!picOnTop && cell->bkPicIndex() != 0)
        drawDataCellBkPic(painter, column, row, rect, rect, cell);

    switch (cell->m_cellType) {
    case HStyle::RichText: {
        HCellRange range;
        if (isGroupCellInCrossPage(HCell(column, row), range)) {
            // A group split across pages lays its text out at full size and
            // shows the piece that falls into this cell.
            const HCell &b = range.beginCell();
            const HCell &e = range.endCell();
            const qreal offX = getColumnsWidth(b.x(), column - 1);
            const qreal offY = getRowsHeight(b.y(), row - 1);
            const QRectF clip(rect.x() - offX, rect.y() - offY, rect.width(), rect.height());
            const QRectF doc(
                clip.topLeft(), QSizeF(getColumnsWidth(b.x(), e.x()), getRowsHeight(b.y(), e.y())));
            drawDataCellRichText(painter, clip, doc, cell, cellText);
        } else {
            drawDataCellRichText(painter, rect, rect, cell, cellText);
        }
        break;
    }
    case HStyle::DecliningLine:
        drawDataCellDecliningLine(painter, rect, cell);
        break;
    case HStyle::BarCode:
        drawDataCellBarCode(painter, column, row, rect, cell);
        break;
    case HStyle::ProgressBar:
        drawDataCellProgressBar(painter, rect, cell, showText);
        break;
    case HStyle::RadioButton:
    case HStyle::CheckBox:
        drawDataCellCheckBox(painter, column, row, rect, cell);
        break;
    default:
        drawCellShowText(painter, column, row, rect, rect, cell, showText);
        break;
    }

    if (picOnTop && cell->bkPicIndex() != 0)
        drawDataCellBkPic(painter, column, row, rect, rect, cell);
    if (isDrawCellLine())
        drawDataCellLine(painter, rect, cell);
    emit sig_drawCell(painter, m_spreadsheet ? m_spreadsheet->getCurrentSheet() : 0, column, row,
        rect, quadrantRect);
    if (g_pCellCustomPaintFun)
        g_pCellCustomPaintFun(
            &painter, m_sheetName, column, row, cellText, showText, rect, cell->memo());
    painter.restore();
}

void HSheet::drawDataCellBackground(QPainter &painter, const QRectF &rect, const QColor &color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(color, Qt::SolidPattern));
    QRectF fill = rect;
    if (color == QColor(Qt::white)) {
        fill.setLeft(fill.left() + 1);
        fill.setTop(fill.top() + 1);
    }
    painter.drawRect(fill);
}

void HSheet::drawDataCellLine(QPainter &painter, const QRectF &rect, const HCellData *cell)
{
    if (m_isDrawingToImage || !cell || !m_spreadsheet)
        return;
    const HPenLibrary *pens = m_spreadsheet->penLibrary();
    const int left = int(rect.x());
    const int top = int(rect.y());
    const int right = int(rect.x() + rect.width());
    const int bottom = int(rect.y() + rect.height());
    const struct {
        quint16 index;
        int x1, y1, x2, y2;
    } sides[] = {
        { cell->m_leftPenIndex, left, top, left, bottom },
        { cell->m_topPenIndex, left, top, right, top },
        { cell->m_rightPenIndex, right, top, right, bottom },
        { cell->m_bottomPenIndex, left, bottom, right, bottom },
    };
    painter.setBrush(Qt::NoBrush);
    for (const auto &side : sides) {
        if (side.index == 0)
            continue;
        const HPen *pen = pens->at(side.index);
        if (!pen || !pen->getPen())
            continue;
        painter.setPen(*pen->getPen());
        painter.drawLine(side.x1, side.y1, side.x2, side.y2);
    }
}

bool HSheet::hasCellDrawingHooks() const
{
    static const QMetaMethod cellSignal = QMetaMethod::fromSignal(&HSheet::sig_drawCell);
    static const QMetaMethod textSignal = QMetaMethod::fromSignal(&HSheet::sig_drawCellText);
    return g_pCellCustomPaintFun || isSignalConnected(cellSignal) || isSignalConnected(textSignal);
}

bool HSheet::isDrawCellLine() const
{
    if (!m_spreadsheet || !m_spreadsheet->m_isPrinting)
        return true;
    return m_pageSetupInfo.m_isPrintCellLine;
}

// ---- Texts ----

void HSheet::drawCellShowText(QPainter &painter, int column, int row, const QRectF &rect,
    const QRectF &signalRect, const HCellData *cell, QString &text)
{
    if (!cell)
        return;
    const Qt::Alignment align = textAlignment(cell);
    QTextOption option(align);
    // Texts wrap anywhere and are clipped to the cell. A number stays on one
    // line: a part of its digits would read as another figure.
    const bool number = isNumberShown(cell, text);
    option.setWrapMode(number ? QTextOption::NoWrap : QTextOption::WrapAnywhere);
    const QRectF textRect = rect.adjusted(1 + cell->leftCellMargin(), 1 + cell->topCellMargin(),
        -cell->rightCellMargin(), -cell->bottomCellMargin());

    // Drawn as part of a run of cells (the page drawer) that found no
    // drawing hook when it started: the run keeps pen and font, and no clip
    // is needed. The layout keeps a text that fits inside textRect, and
    // clips one that does not to textRect, which lies inside rect.
    if (m_cellBatch && m_cellBatch->drawsTextOn(painter) && cell->lineSpacing() == 0
        && textRect.isValid()) {
        if (text.isEmpty())
            return;
        m_cellBatch->useTextStyle(cell);
        if (number)
            markNumberThatDoesNotFit(painter, column, row, textRect, text);
        painter.drawText(textRect, text, option);
        return;
    }

    QFont font = cellFont(m_spreadsheet, cell);
    if (cell->letterSpacing() > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, cell->letterSpacing());
    painter.save();
    painter.setPen(QColor(cell->m_fontColor));
    painter.setFont(font);
    // Within the caller's clip: a merged cell split by a page break must not
    // draw its text beyond the page block.
    painter.setClipRect(rect, Qt::IntersectClip);

    emit sig_drawCellText(painter, signalRect, text, text);
    if (number)
        markNumberThatDoesNotFit(painter, column, row, textRect, text);
    if (cell->lineSpacing() != 0 && !number)
        drawTextEx(painter, text, textRect, cell->lineSpacing(), align);
    else
        painter.drawText(textRect, text, option);
    painter.restore();
}

bool HSheet::isNumberShown(const HCellData *cell, const QString &text)
{
    // Every type that shows a figure; a report's output sheet keeps such a
    // cell's shown text as a text cell and marks it instead.
    switch (cell->m_cellType) {
    case HStyle::Number:
    case HStyle::CurrencyType:
    case HStyle::Finance:
    case HStyle::Percent:
    case HStyle::DateType:
    case HStyle::TimeType:
        break;
    case HStyle::Text:
        if (cell->m_isFigureText)
            break;
        return false;
    default:
        return false;
    }
    // A number cell may show a text (an error mark, a value that is none):
    // only what holds a digit is a figure to keep whole. The capital
    // numerals of an amount in words are digits too.
    static const QString capitals = QStringLiteral("零壹贰叁肆伍陆柒捌玖拾佰仟万亿");
    for (const QChar c : text)
        if (c.isDigit() || capitals.contains(c))
            return !text.contains(QLatin1Char('\n'));
    return false;
}

void HSheet::markNumberThatDoesNotFit(
    QPainter &painter, int column, int row, const QRectF &textRect, QString &text)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    if (metrics.horizontalAdvance(text) <= textRect.width() + 0.5)
        return;
    // As spreadsheet programs do: the cell is filled with "#", one at least.
    const double mark = metrics.horizontalAdvance(QLatin1Char('#'));
    const int count = mark > 0 ? std::max(1, int(textRect.width() / mark)) : 1;
    if (m_spreadsheet && m_spreadsheet->m_isPrinting)
        qWarning().noquote()
            << QStringLiteral("sheet \"%1\", cell %2: the number %3 does not fit the column's "
                              "width and is shown as ###")
                   .arg(sheetName(), HCellToCellIndex(HCell(column, row)), text);
    text = QString(count, QLatin1Char('#'));
}

void HSheet::drawDataCellRichText(QPainter &painter, const QRectF &clipRect, const QRectF &docRect,
    const HCellData *, const QString &html)
{
    painter.translate(docRect.topLeft());
    QTextDocument document;
    document.setHtml(html);
    document.setTextWidth(docRect.width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.cursorPosition = -1;
    context.clip = QRectF(QPointF(clipRect.left() - docRect.left(), clipRect.top() - docRect.top()),
        QPointF(clipRect.right(), clipRect.bottom()));
    document.documentLayout()->draw(&painter, context);
    painter.translate(-docRect.topLeft());
}

// ---- Measuring ----

QRectF HSheet::boundingRect(const QRectF &rect, const HCellData *cell, QString &text) const
{
    QRectF layout = rect;
    layout.setHeight(rect.height() + 10000);
    QFont font = cellFont(m_spreadsheet, cell);
    const int letterSpacing = cell ? cell->letterSpacing() : 0;
    const int lineSpacing = cell ? cell->lineSpacing() : 0;
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    if (lineSpacing != 0)
        return QRectF(rect.x(), rect.y(), rect.width(),
            getMultilineTextHeight(font, text, layout, lineSpacing));
    return QFontMetricsF(font).boundingRect(layout, Qt::TextWrapAnywhere, text);
}

int HSheet::boundingWidth(const HCellData *cell, QString &text) const
{
    QFont font = cellFont(m_spreadsheet, cell);
    font.setLetterSpacing(QFont::AbsoluteSpacing, cell ? cell->letterSpacing() : 0);
    return QFontMetrics(font).horizontalAdvance(text);
}
