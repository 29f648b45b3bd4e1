// Renderers of the special cell types (diagonal lines, bar codes, progress
// bars, check boxes and radio buttons, the combo arrow), the two cell marks,
// cell pictures and their loading from files and URLs, and one cell rendered
// into an image. Cell drawing (HSheet_paint.cpp) calls the renderers inside
// its save/restore of the painter; each renderer restores what it changes.
#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QPolygonF>
#include <QRegularExpression>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextOption>
#include <QTimer>
#include <QUrl>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <memory>

#include "spreadsheet/model/HBarCodeLibrary.h"
#include "spreadsheet/model/HCellTypeInfos.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HBarcodePainter.h"
#include "spreadsheet/sheet/HRichText.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// Side of the check-box and radio-button indicators, in pixels.
constexpr int IndicatorSize = 16;

// Returns a copy of the pooled string, so a renderer can cut pieces out of its text, as the
// diagonal-line one does, without changing the entry in the library.
QString pooledText(const HSpreadsheet *spreadsheet, const HCellData *cell)
{
    return spreadsheet->textsLibrary()->at(cell->m_textIndex);
}

// The cell holds an index into the font library. When the library gives a null pointer for it, the
// text is drawn in the default QFont instead of failing.
QFont pooledFont(const HSpreadsheet *spreadsheet, const HCellData *cell)
{
    const HFont *font = spreadsheet->fontLibrary()->at(cell->m_font);
    return font ? QFont(*font) : QFont();
}

// Cell colours are drawn opaque whatever alpha they carry.
QColor opaque(quint32 argb)
{
    // The QColor constructor that takes a QRgb ignores the alpha byte, so 0x80FF0000 becomes solid
    // red. QColor::fromRgba would keep the alpha and make the text translucent.
    return QColor(QRgb(argb));
}

// Moves each side inwards by its own margin. A cell 100 wide with a left margin of 4 and a right
// margin of 6 gives an area that starts 4 further right and is 90 wide.
QRectF insetByMargins(const QRectF &rect, const HCellData *cell)
{
    return rect.adjusted(cell->leftCellMargin(), cell->topCellMargin(), -cell->rightCellMargin(),
        -cell->bottomCellMargin());
}

// A colour channel of a "#COLOR(r, g, b)" directive; the digits may name
// any number, so keep it a channel.
int channel(const QString &digits)
{
    // "300" becomes 255. A number too long for an int makes toInt() return 0, so the channel is
    // then 0 and not 255.
    return qBound(0, digits.toInt(), 255);
}

// Source offset and destination of a picture along one axis of its area:
// the far side shows the picture's far part when it is larger than the
// area and sits against the far edge when it is smaller; the centre does
// the same with half of both differences.
struct AxisPlacement {
    // Image pixels to skip at the left or top before drawing starts; non-zero only when the image
    // is larger than the area.
    double source = 0;
    // Where the drawn part starts, in the painter's coordinates and not relative to the area.
    double destination = 0;
};

// Handles one axis, so the caller runs it once for x and once for y. With an area of 100, an image
// of 300 gets source 200 on the far side and 100 in the centre; an image of 40 is moved by 60 or
// by 30. Far wins if both flags are set, and nearOffset counts only for an explicit near
// alignment. With no flag set the image starts at the area's start.
AxisPlacement placeOnAxis(double imageSize, double areaStart, double areaSize, bool isFar,
    bool isCentre, bool isNear, double nearOffset)
{
    AxisPlacement p;
    p.destination = areaStart;
    if (isFar || isCentre) {
        const double factor = isFar ? 1.0 : 0.5;
        // At most one of the two tests holds, so a picture is either cropped or moved, not both.
        // With equal sizes neither applies and the picture starts at areaStart.
        if (imageSize > areaSize)
            p.source = (imageSize - areaSize) * factor;
        if (areaSize > imageSize)
            p.destination = areaStart + (areaSize - imageSize) * factor;
    } else if (isNear) {
        p.destination = areaStart + nearOffset;
    }
    return p;
}

// One small filled triangle of the cell marks, `shift` pixels right of the
// condition mark.
void drawTag(QPainter &painter, const QRectF &rect, double shift, const QColor &colour)
{
    // The mark hangs on the bottom left of the cell: its base is one pixel above the bottom edge
    // and runs from x + 9 to x + 16, with the tip 5 pixels higher. A new mark needs a shift that
    // keeps it clear of this seven-pixel span.
    const double x = rect.x() + shift;
    const double b = rect.y() + rect.height() - 6;
    QPolygonF triangle;
    triangle << QPointF(x + 12, b) << QPointF(x + 9, b + 5) << QPointF(x + 16, b + 5);
    painter.save();
    painter.setPen(colour);
    painter.setBrush(QBrush(colour, Qt::SolidPattern));
    painter.drawPolygon(triangle);
    painter.restore();
}

// The bytes at a URL; empty when the request failed, was not answered with
// a 2xx status within g_urlPicTimeoutMs, or carried nothing. Peers are
// verified with the default SSL configuration. Blocks in a local event loop
// that keeps processing events.
QByteArray downloadBytes(const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkRequest request { QUrl(url) };
    // The manager is the reply's parent, yet the unique_ptr owns the reply. Being declared later,
    // the reply is destroyed first and leaves its parent, so it is not deleted twice. Keep this
    // order of declarations.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    // With a timeout of zero or less the timer is not started, and the wait then lasts until the
    // reply finishes by itself.
    if (g_urlPicTimeoutMs > 0) {
        // abort() finishes the reply, which ends the loop.
        QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
        deadline.start(g_urlPicTimeoutMs);
    }
    // A reply that has already finished will not emit finished() again, so entering the loop then
    // would wait for a quit that does not come.
    if (!reply->isFinished())
        loop.exec();
    // Without an HTTP status the attribute is an invalid QVariant and toInt() gives 0, which the
    // range test rejects. A reply aborted by the deadline carries an error and is rejected as
    // well, so partly received bytes are not returned.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        return QByteArray();
    return reply->readAll();
}

} // namespace

// ---- Diagonal lines ----

void HSheet::drawDataCellDecliningLine(QPainter &painter, const QRectF &rect, const HCellData *cell)
{
    // The left and top edges move in by one pixel while the right and bottom edges stay on those
    // of rect: a cell at 0 and 100 wide gives x = 1 and w = 99.
    const double x = rect.x() + 1;
    const double y = rect.y() + 1;
    const double w = rect.width() - 1;
    const double h = rect.height() - 1;

    QString text = pooledText(m_spreadsheet, cell);
    QColor lineColour(Qt::black);
    // Matches the directive anywhere in the text, in capitals, with optional spaces around the
    // numbers. The first match sets the colour of the lines alone; the text keeps the cell's font
    // colour.
    static const QRegularExpression colourExp(
        QStringLiteral("#COLOR\\( *([0-9]+) *, *([0-9]+) *, *([0-9]+) *\\)"));
    const QRegularExpressionMatch colour = colourExp.match(text);
    if (colour.hasMatch()) {
        lineColour = QColor(
            channel(colour.captured(1)), channel(colour.captured(2)), channel(colour.captured(3)));
        // Cut out before the signal and the pattern tests, so that neither sees the directive. A
        // space left beside it stays in the text and makes the patterns below fail, since they
        // accept no white space.
        text.remove(colour.capturedStart(), colour.capturedLength());
    }
    emit sig_drawCellText(painter, rect, text, text);

    painter.save();
    const QPen linePen(lineColour);
    const QPen textPen(opaque(cell->m_fontColor));
    painter.setFont(pooledFont(m_spreadsheet, cell));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    static const QRegularExpression threeParts(
        QRegularExpression::anchoredPattern(QStringLiteral("\\S*\\|\\S*\\|\\S*")));
    static const QRegularExpression twoParts(
        QRegularExpression::anchoredPattern(QStringLiteral("\\S*\\|\\S*")));
    // Three parts must be tested first: \S also matches "|", so the two-part pattern would accept
    // "a|b|c" too. Text that contains white space or has no bar matches neither and is drawn as
    // plain centred text.
    const bool isThree = threeParts.match(text).hasMatch();
    const bool isTwo = !isThree && twoParts.match(text).hasMatch();
    // A leading "/" draws the lines from the other corner.
    const bool isMirrored = (isThree || isTwo) && text.startsWith(QLatin1Char('/'));
    if (isMirrored)
        text.remove(0, 1);
    // Parts end at the first and the second "|"; the last takes the rest.
    const int bar1 = text.indexOf(QLatin1Char('|'));
    // For "a|b|c" the bars are at 1 and 3, giving "a", "b" and "c". For "ab|cd" bar2 is the text's
    // length, 5, so part2 is "cd" and part3 is empty. The positions are taken after the leading
    // "/" is removed; searching earlier would shift them by one.
    const int bar2 = isThree ? text.indexOf(QLatin1Char('|'), bar1 + 1) : text.size();
    const QString part1 = text.left(bar1);
    const QString part2 = text.mid(bar1 + 1, bar2 - bar1 - 1);
    const QString part3 = text.mid(bar2 + 1);

    if (isThree) {
        painter.setPen(linePen);
        if (isMirrored) {
            painter.drawLine(int(x + w), int(y + h), int(x), int(y + h / 3));
            painter.drawLine(int(x + w), int(y + h), int(x + w / 3), int(y));
        } else {
            // Both lines leave the top left corner, one ending two thirds down the right edge and
            // the other two thirds along the bottom. With w = 90 and h = 60 they end 40 down and
            // 60 across. The mirrored pair above starts at the bottom right and ends one third
            // along the left and top edges.
            painter.drawLine(int(x), int(y), int(x + w), int(y + 2 * h / 3));
            painter.drawLine(int(x), int(y), int(x + 2 * w / 3), int(y + h));
        }
        painter.setPen(textPen);
        option.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        painter.drawText(QRectF(x + 2, y + h / 2, w / 2 - 12, h / 2 - 2), part1, option);
        // The middle text runs along the space between the two lines.
        const QPointF origin(x + w / 2.5, y + h / 2.2);
        // The slope of the cell's diagonal in degrees, as rotate() expects: 45 for a square cell,
        // less for a wide one. The painter's y axis points down, so a positive angle makes the
        // text descend to the right.
        const double angle = qRadiansToDegrees(std::atan(h / w));
        painter.translate(origin);
        painter.rotate(angle);
        painter.drawText(QPointF(0, 0), part2);
        // Undone in reverse order, rotation before translation, because the third part is placed
        // in cell coordinates again.
        painter.rotate(-angle);
        painter.translate(-origin);
        option.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        painter.drawText(QRectF(x + w / 2, y + 2, w / 2 - 2, h / 2 - 2), part3, option);
    } else if (isTwo) {
        painter.setPen(linePen);
        QRectF first, second;
        // The texts go into the two halves the line leaves free: top left and bottom right when it
        // rises to the right, bottom left and top right when it falls.
        if (isMirrored) {
            painter.drawLine(int(x), int(y + h), int(x + w), int(y));
            first = QRectF(x - 2, y - 2, w / 2 + 2, h / 2 + 2);
            second = QRectF(x + w / 2, y + h / 2, w / 2 + 2, h / 2 + 2);
        } else {
            painter.drawLine(int(x), int(y), int(x + w), int(y + h));
            first = QRectF(x + 2, y + h / 2, w / 2 - 2, h / 2 - 2);
            second = QRectF(x + w / 2, y + 2, w / 2 - 2, h / 2 - 2);
        }
        painter.setPen(textPen);
        option.setAlignment(Qt::AlignCenter);
        painter.drawText(first, part1, option);
        painter.drawText(second, part2, option);
    } else {
        painter.setPen(textPen);
        painter.drawText(QRectF(x, y, w, h), Qt::AlignCenter, text);
    }
    painter.restore();
}

// ---- Bar codes ----

void HSheet::drawDataCellBarCode(
    QPainter &painter, int column, int row, const QRectF &rect, const HCellData *cell)
{
    // A cell whose property index yields no bar code entry, or one with symbol 0, is left blank,
    // and the cell-text signal is not sent for it.
    const HBarCodeInfo *info = m_spreadsheet->barCodeLibrary()->at(cell->m_property);
    if (!info || info->symbol() == 0)
        return;
    QString text = pooledText(m_spreadsheet, cell);
    emit sig_drawCellText(painter, rect, text, text);
    // Tested after the signal, so this check, the timing line and the symbol all use the text as
    // it stands once the connected slots have run.
    if (text.isEmpty())
        return;
    writeTimingLine(QStringLiteral("drawDataCellBarCode: "),
        QStringLiteral("%1 %2 %3 %4 %5")
            .arg(painter.device() ? painter.device()->devType() : 0)
            .arg(rect.width())
            .arg(rect.height())
            .arg(info->symbol())
            .arg(text));
    painter.save();
    HBarcodePainter barcode;
    barcode.setText(text);
    barcode.setSecurityLevel(1);
    barcode.setWidth(5);
    barcode.setOption3(0);
    barcode.setSymbology(info->symbol());
    barcode.setHideText(!m_spreadsheet->isShowBarcodeText());
    barcode.setWhitespace(0);
    // The symbol is fitted into the cell without its margins and keeps its proportions, so it need
    // not fill the area in both directions.
    const QRectF area = insetByMargins(rect, cell);
    if (!barcode.render(painter, area, HBarcodePainter::KeepAspectRatio)) {
        // A symbol of other data than the cell's would be a wrong value: the
        // cell says why it has none.
        const QString refusal = QStringLiteral("#BARCODE! ") + barcode.errorText();
        painter.setPen(QColor(Qt::red));
        painter.setFont(pooledFont(m_spreadsheet, cell));
        // The message wraps inside the margins but can need more height than the cell has. The
        // clip keeps it out of neighbouring cells, and the restore() below lifts it again.
        painter.setClipRect(rect, Qt::IntersectClip);
        QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        painter.drawText(area, refusal, option);
        // On screen the refusal is only drawn, so repainting does not repeat the warning. Image
        // export and printing also log it with sheet and cell.
        if (m_isDrawingToImage || m_spreadsheet->m_isPrinting)
            qWarning().noquote()
                << QStringLiteral("sheet \"%1\", cell %2: the bar code (symbology %3) cannot "
                                  "hold the value: %4")
                       .arg(sheetName(), HCellToCellIndex(HCell(column, row)))
                       .arg(info->symbol())
                       .arg(barcode.errorText());
    }
    painter.restore();
}

// ---- Progress bars ----

void HSheet::drawDataCellProgressBar(
    QPainter &painter, const QRectF &rect, const HCellData *cell, QString &text)
{
    // The bar itself is drawn only while printing; otherwise the cell goes through the ordinary
    // text drawing and this method is done.
    if (!m_spreadsheet->m_isPrinting) {
        drawCellShowText(painter, 0, 0, rect, rect, cell, text);
        return;
    }
    // The text is read as a percentage, and text that is not a number counts as 0. The bar is 7
    // high, centred vertically, with 3 free at each side: in a cell 106 wide and 27 high, "40"
    // gives a bar 40 long that starts 10 below the top.
    const double value = text.toDouble();
    const QColor colour = opaque(cell->m_fontColor);
    painter.save();
    painter.setPen(colour);
    painter.setBrush(QBrush(colour, Qt::SolidPattern));
    painter.drawRect(QRectF(
        rect.x() + 3, rect.y() + (rect.height() - 7) / 2, (rect.width() - 6) * value / 100, 7));
    painter.restore();
}

// ---- Check boxes and radio buttons ----

void HSheet::drawDataCellCheckBox(
    QPainter &painter, int column, int row, const QRectF &rect, const HCellData *cell)
{
    const QRectF area = insetByMargins(rect, cell);
    const HCellTypeInfo info = m_cellTypeInfos->search(HCell(column, row));
    // labels and keys are read by the same index below, so both lists must keep one order, and the
    // layout must return exactly one rectangle per label, as both layout methods do.
    const QStringList labels = info.controlOptions().values();
    const QStringList keys = info.controlOptions().keys();
    // The cell's text lists the keys of the checked items, separated by commas. They are compared
    // without trimming: "1, 3" yields "1" and " 3", and the latter does not match a key "3".
    const QStringList checkedKeys = pooledText(m_spreadsheet, cell).split(QLatin1Char(','));
    const QFont font = pooledFont(m_spreadsheet, cell);
    const QColor colour = opaque(cell->m_fontColor);

    painter.save();
    painter.setPen(colour);
    painter.setFont(font);
    Qt::Orientation orientation = Qt::Horizontal;
    const QList<QRectF> items
        = getStrLayoutRect(font, IndicatorSize, labels, area, 2, &orientation);
    // Within the caller's clip, as the cell's other layers.
    painter.setClipRect(area, Qt::IntersectClip);

    QStyle *style = QApplication::style();
    // Any cell type other than CheckBox that arrives here is drawn with radio buttons.
    const QStyle::ControlElement element
        = cell->m_cellType == HStyle::CheckBox ? QStyle::CE_CheckBox : QStyle::CE_RadioButton;
    for (int i = 0; i < items.size(); ++i) {
        const QRectF &item = items.at(i);
        QStyleOptionButton option;
        option.state = QStyle::State_Enabled
            | (checkedKeys.contains(keys.at(i)) ? QStyle::State_On : QStyle::State_Off);
        option.fontMetrics = QFontMetrics(font);
        option.palette.setColor(QPalette::WindowText, colour);
        if (orientation == Qt::Horizontal) {
            // In a row the style draws indicator and label as one control, and an item that
            // reaches the area's bottom edge is left out whole instead of being cut. With a line
            // spacing of 15 an item is 17 high, so the area must be higher than 17 to show it.
            if (item.bottom() >= area.bottom() || area.width() <= IndicatorSize)
                continue;
            option.text = labels.at(i);
            option.rect = item.toRect();
            style->drawControl(element, &option, &painter);
            continue;
        }
        // One item per row: the indicator alone, its label wrapped beside it.
        option.rect = QRect(int(item.x()), int(item.y()) + 2, IndicatorSize, IndicatorSize);
        // An indicator that does not fit completely is omitted, while its label is still drawn and
        // cut by the clip.
        if (area.contains(QRectF(option.rect)))
            style->drawControl(element, &option, &painter);
        const QRectF textRect = item.adjusted(IndicatorSize, 0, 0, 0);
        QStringList lines;
        double lineHeight = 0;
        // Uses the font, width and line spacing that getStrLayoutRectV() measured with, so the
        // wrapped lines fill the height reserved for the item. Changing one of them in just one
        // place would make the items overlap or drift apart.
        getMultilineTextHeight(font, labels.at(i), textRect, 2, &lines, &lineHeight);
        double top = textRect.top();
        for (const QString &line : qAsConst(lines)) {
            painter.drawText(QRectF(textRect.left(), top, textRect.width(), lineHeight),
                Qt::AlignLeft | Qt::AlignTop, line);
            top += lineHeight + 2;
        }
    }
    painter.restore();
}

// Tries a single row first and falls back to one item per line. The orientation is reported
// because the caller draws the two layouts differently; a null pointer is allowed when it is of no
// interest.
QList<QRectF> HSheet::getStrLayoutRect(const QFont &font, int indicatorWidth,
    const QStringList &texts, const QRectF &rect, int lineSpacing, Qt::Orientation *orientation)
{
    const QList<QRectF> row = getStrLayoutRectH(font, indicatorWidth, texts, rect);
    // The horizontal layout wraps before any item but the first would cross the right edge, so the
    // first width and equal tops are enough to prove that the row fits. In a width of 100, items
    // of 60 and 50 wrap and so fail the test. An empty list counts as fitting.
    bool fits = row.isEmpty() || row.first().width() <= rect.width();
    for (const QRectF &item : row)
        fits = fits && item.top() == row.first().top();
    if (fits) {
        if (orientation)
            *orientation = Qt::Horizontal;
        return row;
    }
    if (orientation)
        *orientation = Qt::Vertical;
    return getStrLayoutRectV(font, indicatorWidth, texts, rect, lineSpacing);
}

QList<QRectF> HSheet::getStrLayoutRectH(
    const QFont &font, int indicatorWidth, const QStringList &texts, const QRectF &rect)
{
    const QFontMetricsF metrics(font);
    const double height = metrics.lineSpacing() + 2;
    QList<QRectF> items;
    double x = rect.left();
    double y = rect.top();
    for (const QString &text : texts) {
        // The two spaces are measured with the label to leave a gap before the next item's
        // indicator.
        const double width
            = metrics.horizontalAdvance(text + QStringLiteral("  ")) + indicatorWidth;
        // An item is not wrapped when it is the first, as a label wider than the whole area would
        // gain nothing from a new line.
        if (!items.isEmpty() && x + width > rect.right()) {
            x = rect.left();
            y += height;
        }
        items << QRectF(x, y, width, height);
        x += width;
    }
    return items;
}

QList<QRectF> HSheet::getStrLayoutRectV(const QFont &font, int indicatorWidth,
    const QStringList &texts, const QRectF &rect, int lineSpacing)
{
    const QFontMetricsF metrics(font);
    QList<QRectF> items;
    double y = rect.top();
    for (const QString &text : texts) {
        double height = metrics.lineSpacing() + 4;
        // A label that fits beside the indicator takes one line plus 4 pixels. A longer one is
        // measured as wrapped text in the width left of the rectangle after the indicator, plus 2.
        if (metrics.horizontalAdvance(text) + indicatorWidth > rect.width())
            height = getMultilineTextHeight(
                         font, text, rect.adjusted(indicatorWidth, 0, 0, 0), lineSpacing)
                + 2;
        items << QRectF(rect.left(), y, rect.width(), height);
        y += height;
    }
    return items;
}

// ---- Combo arrow and cell marks ----

void HSheet::drawDataCellComboBox(
    QPainter &painter, int, int, const QRectF &rect, const HCellData *cell)
{
    const QRectF area = insetByMargins(rect, cell);
    // The lower point of the arrow, 10 pixels from the right margin. The strokes start 4 to each
    // side and 3 higher, so the arrow begins at the vertical centre of the area.
    const QPointF tip(area.right() - 10, area.center().y() + 3);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(tip + QPointF(-4, -3), tip);
    painter.drawLine(tip, tip + QPointF(4, -3));
    painter.restore();
}

void HSheet::drawCondPropertyTag(QPainter &painter, const QRectF &rect)
{
    drawTag(painter, rect, 0, Qt::red);
}

void HSheet::drawHyperlinkTag(QPainter &painter, const QRectF &rect)
{
    // Shifted by 10, this mark spans x + 19 to x + 26 and stays clear of the condition mark, which
    // ends at x + 16, so a cell can show both.
    drawTag(painter, rect, 10, QColor(0, 150, 150));
}

// ---- Cell pictures ----

void HSheet::drawDataCellBkPic(
    QPainter &painter, int, int, QRectF clipRect, QRectF pictureRect, const HCellData *cell)
{
    const HPicLibrary *pictures = m_spreadsheet->picLibrary();
    // An index beyond the pool draws nothing, and so does an entry whose image is null.
    if (!cell || cell->bkPicIndex() >= pictures->count())
        return;
    const QImage image = pictures->at(cell->bkPicIndex());
    if (image.isNull())
        return;
    // pictureRect decides where the picture is placed and clipRect how much of it shows, so the
    // two may differ. Both lose a pixel at the left and top and then the cell's margins.
    const QRectF area = insetByMargins(pictureRect.adjusted(1, 1, 0, 0), cell);
    const QRectF clip = insetByMargins(clipRect.adjusted(1, 1, 0, 0), cell);
    const int alignX = cell->imageAlignX();
    const int alignY = cell->imageAlignY();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Within the caller's clip, as the cell's other layers.
    painter.setClipRect(clip, Qt::IntersectClip);
    if (cell->m_isAdaptImageSize) {
        QRectF target = area.adjusted(1, 1, 0, 0);
        if (cell->m_isRawImageScale && image.height() > 0 && target.height() > 0) {
            const double ratio = double(image.width()) / image.height();
            // Shrinks the side that has room to spare, so the picture fits with its proportions
            // kept. A 200 x 100 picture has ratio 2; in a 100 x 100 target the height becomes 50.
            // Without m_isRawImageScale the picture is stretched to the full target.
            if (ratio > target.width() / target.height())
                target.setHeight(target.width() / ratio);
            else
                target.setWidth(target.height() * ratio);
            const double freeWidth = clip.width() - target.width();
            const double freeHeight = clip.height() - target.height();
            if (alignX == Qt::AlignRight)
                target.translate(freeWidth, 0);
            else if (alignX == Qt::AlignHCenter)
                target.translate(freeWidth / 2, 0);
            if (alignY == Qt::AlignBottom)
                target.translate(0, freeHeight);
            else if (alignY == Qt::AlignVCenter)
                target.translate(0, freeHeight / 2);
        }
        painter.drawImage(target, image);
    } else {
        // Drawn at its own size. Horizontally an explicit left alignment adds one pixel;
        // vertically the top is the default and adds none, hence the false and the 0 below.
        const AxisPlacement px = placeOnAxis(image.width(), area.x(), area.width(),
            alignX == Qt::AlignRight, alignX == Qt::AlignHCenter, alignX == Qt::AlignLeft, 1);
        const AxisPlacement py = placeOnAxis(image.height(), area.y(), area.height(),
            alignY == Qt::AlignBottom, alignY == Qt::AlignVCenter, false, 0);
        if (px.source != 0 || py.source != 0) {
            const int sx = int(px.source);
            const int sy = int(py.source);
            // The source rectangle reaches to the image's right and bottom ends, so a centred
            // picture still sticks out of the area there; the clip removes that part.
            painter.drawImage(QPoint(int(px.destination), int(py.destination)), image,
                QRect(sx, sy, image.width() - sx, image.height() - sy));
        } else {
            painter.drawImage(QPointF(px.destination, py.destination), image);
        }
    }
    painter.restore();
}

// Sets the picture from a file or an address beginning with "http" and returns its index in the
// picture pool, or 0 when nothing could be loaded. A URL is fetched at most once per cache entry:
// a failed download leaves an empty entry, so later calls return 0 without trying again.
int HSheet::setSingleCellBkPic(int column, int row, const QString &path)
{
    QByteArray bytes;
    if (path.startsWith(QLatin1String("http"))) {
        QMap<QString, QByteArray> &cache = m_spreadsheet->m_urlPicCache;
        const auto cached = cache.constFind(path);
        if (cached != cache.constEnd()) {
            bytes = cached.value();
        } else {
            // The empty entry stands for a failure until the bytes arrive, so
            // a call made while the download runs does not fetch again.
            cache.insert(path, QByteArray());
            // Both guards must exist before the download starts, since they turn null only for
            // objects destroyed while they watch them. Testing `this` or m_spreadsheet directly
            // afterwards would not reveal a deletion.
            const QPointer<HSheet> self(this);
            const QPointer<HSpreadsheet> workbook(m_spreadsheet);
            bytes = downloadBytes(path);
            // The local event loop may have closed the workbook meanwhile.
            if (!self || !workbook)
                return 0;
            // Replaces the empty placeholder, with nothing changed if the download failed. The map
            // is reached again through m_spreadsheet, after the guards have shown that it still
            // exists.
            m_spreadsheet->m_urlPicCache.insert(path, bytes);
        }
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        bytes = file.readAll();
    }
    // Nothing arrived: the cell keeps what it had, and no empty entry goes
    // into the picture pool.
    if (bytes.isEmpty())
        return 0;
    setSingleCellBkPic(column, row, bytes);
    const HCellData *cell = getCellDataPConst(column, row);
    return cell ? cell->bkPicIndex() : 0;
}

// ---- One cell as an image ----

void HSheet::drawDataCellToImage(QImage &image, int column, int row, int scale)
{
    // The flag holds while the renderers run; the bar code renderer reads it to decide on logging.
    // A new early return has to reset it, or later screen painting would count as drawing to an
    // image.
    m_isDrawingToImage = true;
    const QRectF cellRect = getCellRect(column, row, true);
    const QSize size(int(cellRect.width()), int(cellRect.height()));
    scale = std::max(1, scale);
    image = QImage(size * scale, QImage::Format_ARGB32);
    const HCellData *cell = getCellDataPConst(column, row);
    if (!image.isNull()) {
        image.fill(Qt::transparent);
        if (cell) {
            QPainter painter(&image);
            // The renderers keep working in cell units while the image has more pixels: a cell of
            // 80 x 20 at scale 3 fills an image of 240 x 60. A scale below 1 has been raised to 1.
            painter.scale(scale, scale);
            const QRectF rect(QPointF(0, 0), QSizeF(size));
            // Index 0 means no picture. The picture comes first so that lines or a bar code lie on
            // top of it. Other cell types add nothing here, and the image stays transparent apart
            // from the picture.
            if (cell->bkPicIndex())
                drawDataCellBkPic(painter, column, row, rect, rect, cell);
            if (cell->m_cellType == HStyle::DecliningLine)
                drawDataCellDecliningLine(painter, rect, cell);
            else if (cell->m_cellType == HStyle::BarCode)
                drawDataCellBarCode(painter, column, row, rect, cell);
        }
    }
    m_isDrawingToImage = false;
}

bool HSheet::drawDataCellToImgFile(const QString &path, int column, int row, int scale)
{
    QImage image;
    drawDataCellToImage(image, column, row, scale);
    // Written as PNG whatever the path's extension, which keeps the transparent background. A cell
    // without width or height gives a null image, and save() then returns false.
    return image.save(path, "PNG");
}
