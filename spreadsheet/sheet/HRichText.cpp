/*
 * Paints rich and plain text through a QPainter and stretches document lines by letter spacing.
 * For rich text, drawDocument passes each block to drawTextLayout, which cuts fragments at line
 * ends and hands the pieces to drawText; that moves a shared pen along the line. For plain text,
 * drawTextEx takes its lines and their total height from getMultilineTextHeight.
 * adjustAlignJustify first resets spacing through clearLetterSpacing, then measures and widens
 * line by line. The printer class instead leaves drawing to the document of an editor it owns.
 */
#include "spreadsheet/sheet/HRichText.h"

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPointF>
#include <QRegion>
#include <QSizeF>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextOption>
#include <QVector>

#include "spreadsheet/model/HCommon.h"

namespace {

// The blocks a letter-spacing operation works on: the numbered one, or all.
template <typename Fn> void forChosenBlocks(QTextDocument *document, const int *blockNumber, Fn fn)
{
    // A number that matches no block gives an invalid block, so fn is not called; only a null
    // pointer means the whole document.
    if (blockNumber) {
        const QTextBlock block = document->findBlockByNumber(*blockNumber);
        if (block.isValid())
            fn(block);
        return;
    }
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        fn(block);
}

// The block's layout, laid out after any change made through a cursor.
QTextLayout *laidOutLayout(QTextDocument *document, const QTextBlock &block)
{
    // Called for its side effect: the document lays out lazily, and asking for the rectangle
    // brings this block's lines up to date before they are read. The rectangle itself is dropped.
    document->documentLayout()->blockBoundingRect(block);
    return block.layout();
}

QTextCharFormat letterSpacingFormat(double percent)
{
    // Only this one property is set, so merging the format into a selection leaves its fonts,
    // sizes and colours alone.
    QTextCharFormat format;
    format.setProperty(QTextFormat::FontLetterSpacing, percent);
    return format;
}

} // namespace

// ---- Rich text ----

double alignPos(Qt::Alignment align, const double &total, const double &used)
{
    // With total 100 and used 60 the results are 40, 0 and 20. A line wider than total gives a
    // negative offset for right and centre: used 120 yields -20 and -10.
    if (align & Qt::AlignRight)
        return total - used;
    if (align & Qt::AlignLeft)
        return 0;
    return (total - used) * 0.5;
}

bool needDrawText(const QTextCharFormat &)
{
    return true;
}

void drawText(QPainter *painter, QPointF &pos, QString &text, const QTextCharFormat &format,
    const QBrush &brush)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    const QFont font = format.font();
    painter->setFont(font);

    QPen pen = painter->pen();
    if (brush.style() != Qt::NoBrush) {
        // A solid brush only recolours the painter's current pen and keeps its width; a pattern or
        // gradient gets a fresh pen of width 1. The foreground branch below makes the same
        // distinction.
        if (brush.style() == Qt::SolidPattern)
            pen.setBrush(brush);
        else
            pen = QPen(brush, 1);
    } else {
        const QBrush foreground = format.foreground();
        if (foreground.style() == Qt::NoBrush)
            // Text without a colour of its own takes the palette's text
            // colour, so it shows on the usual light background.
            pen.setBrush(QBrush(QGuiApplication::palette().color(QPalette::Text)));
        else if (foreground.style() == Qt::SolidPattern)
            pen.setBrush(QBrush(foreground.color().toRgb()));
        else
            pen = QPen(foreground, 1);
    }
    painter->setPen(pen);
    painter->drawText(pos, text);
    painter->restore();

    // Measured with the local font, because restore() has already put the painter's previous font
    // back. The caller's next piece on this line starts at the new pos.
    pos.rx() += QFontMetricsF(font).boundingRect(text).width();
}

void drawTextLayout(
    QPainter *painter, const QTextBlock &block, const QSizeF &size, const QBrush &brush)
{
    if (!block.isValid())
        return;
    QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return;

    const QPointF origin = layout->position();
    const Qt::Alignment align = layout->textOption().alignment();
    const int lineCount = layout->lineCount();
    QVector<double> baselines(lineCount);
    baselines[0] = origin.y() + layout->lineAt(0).ascent();
    for (int i = 1; i < lineCount; ++i)
        baselines[i] = baselines[i - 1] + layout->lineAt(i - 1).height();

    // Fragments come in text order, so the pieces of one line follow each
    // other: a new line restarts the pen at its aligned start.
    int currentLine = -1;
    QPointF pen;
    // A position that no line covers counts as belonging to the last line, so the result can be
    // passed to lineAt.
    const auto lineOf = [layout, lineCount](int position) {
        const QTextLine line = layout->lineForTextPosition(position);
        return line.isValid() ? line.lineNumber() : lineCount - 1;
    };
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.length() == 0)
            continue;
        // Fragment positions count from the start of the document, layout positions from the start
        // of the block; subtracting the block's position makes them comparable.
        const int start = fragment.position() - block.position();
        const int end = start + fragment.length();
        const QString text = fragment.text();
        const QTextCharFormat format = fragment.charFormat();
        int next = start;
        for (int i = lineOf(start), last = lineOf(end - 1); i <= last && next < end; ++i) {
            const QTextLine line = layout->lineAt(i);
            const int pieceEnd = qMin(end, line.textStart() + line.textLength());
            if (pieceEnd <= next)
                continue;
            if (i != currentLine) {
                currentLine = i;
                pen = QPointF(origin.x() + alignPos(align, size.width(), line.naturalTextWidth()),
                    baselines[i]);
            }
            QString piece = text.mid(next - start, pieceEnd - next);
            if (needDrawText(format))
                drawText(painter, pen, piece, format, brush);
            next = pieceEnd;
        }
    }
}

void drawDocument(
    QPainter *painter, const QTextDocument *document, const QRectF &rect, const QBrush &brush)
{
    if (!document || document->isEmpty())
        return;
    painter->save();
    // Intersecting keeps a clip the caller has set. Without a positive size that clip stays as it
    // is.
    if (rect.width() > 0 && rect.height() > 0)
        painter->setClipRect(rect, Qt::IntersectClip);
    const QTextFrameFormat frame = document->rootFrame()->frameFormat();
    const QSizeF documentSize = document->size();
    // Lines are aligned in the width between the root frame's side margins: a document 300 wide
    // with margins of 4 gives 292.
    const QSizeF size(
        documentSize.width() - frame.leftMargin() - frame.rightMargin(), documentSize.height());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        drawTextLayout(painter, block, size, brush);
    painter->restore();
}

// ---- Plain multi-line text ----

double getMultilineTextHeight(const QFont &font, const QString &text, const QRectF &rect,
    int spacing, QStringList *lines, double *lineSpacing)
{
    const QFontMetricsF metrics(font);
    const double spacingOfFont = text.isEmpty() ? 0 : metrics.lineSpacing();
    QStringList result;
    QString line;
    double width = 0;
    for (const QChar ch : text) {
        line += ch;
        if (ch == QLatin1Char('\n')) {
            result << line;
            line.clear();
            width = 0;
            continue;
        }
        // Each character is measured alone, so kerning between neighbours does not enter the sum.
        const double advance = metrics.horizontalAdvance(ch);
        width += advance;
        // With a width of 25 and characters 10 wide, "abcdef" breaks when c brings the sum to 30:
        // c is taken off, "ab" is stored, and c starts the next line at 10. The result is "ab",
        // "cd", "ef".
        if (width > rect.width()) {
            line.chop(1);
            result << line;
            line = ch;
            width = advance;
        }
    }
    // Text ending in a line feed therefore gets an extra empty line, and an empty text still gives
    // one line, of height spacing + 4.
    result << line;

    if (lines)
        *lines = result;
    if (lineSpacing)
        *lineSpacing = spacingOfFont;
    return result.size() * (spacing + spacingOfFont) + 4;
}

void drawTextEx(QPainter &painter, const QString &text, const QRectF &rect, int spacing,
    Qt::Alignment alignment)
{
    QStringList lines;
    double lineSpacing = 0;
    const double height
        = getMultilineTextHeight(painter.font(), text, rect, spacing, &lines, &lineSpacing);
    // For a rectangle 100 high and a text height of 55 with spacing 2, the first line starts 24.5
    // below the top. Text taller than the rectangle can start above it, where the clip cuts it
    // off.
    double top = rect.top() + (rect.height() - height) * 0.5 + spacing;
    // Vertical centring is already in top, so each line must sit at the top of its own strip.
    const QTextOption option((alignment & ~Qt::AlignVCenter) | Qt::AlignTop);

    // The lines are not clipped by drawText itself: keep them inside the
    // rectangle, within whatever clip the caller set.
    const bool hadClip = painter.hasClipping();
    const QRegion saved = painter.clipRegion();
    // QRect's corner constructor includes the bottom-right pixel, hence the - 1: left 0.4 and
    // width 10.2 cover pixels 0 to 10.
    const QRect clip(QPoint(qRound(rect.left()), qRound(rect.top())),
        QPoint(qRound(rect.left() + rect.width()) - 1, qRound(rect.top() + rect.height()) - 1));
    painter.setClipRegion(hadClip ? saved.intersected(clip) : QRegion(clip));
    for (const QString &line : qAsConst(lines)) {
        painter.drawText(QRectF(rect.left(), top, rect.width(), lineSpacing), line, option);
        top += lineSpacing + spacing;
    }
    // Without an earlier clip, clipping is switched off rather than set to the saved region, which
    // described no clip.
    if (hadClip)
        painter.setClipRegion(saved);
    else
        painter.setClipping(false);
}

// ---- Letter spacing ----

void clearLetterSpacing(QTextDocument *document, int *blockNumber)
{
    if (!document)
        return;
    // Every character of a block lies on one of its lines, so resetting the
    // whole block resets every line.
    const QTextCharFormat normal = letterSpacingFormat(100.0);
    forChosenBlocks(document, blockNumber, [document, &normal](const QTextBlock &block) {
        QTextCursor cursor(document);
        cursor.setPosition(block.position());
        // A block's length counts its separator; leaving that out selects just the text.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(normal);
    });
}

void adjustAlignJustify(QTextDocument *document, double width, int *blockNumber)
{
    if (!document)
        return;
    // Widths must be measured at 100 %; otherwise a second call would take already stretched lines
    // for their natural width.
    clearLetterSpacing(document, blockNumber);
    const QTextFrameFormat frame = document->rootFrame()->frameFormat();
    const double available = width - (frame.leftMargin() + frame.rightMargin());
    // The loop takes every line, so the last line of a paragraph is stretched too.
    forChosenBlocks(document, blockNumber, [document, available](const QTextBlock &block) {
        QTextCursor cursor(document);
        // Each stretched line re-lays the block out: read the layout afresh.
        for (int i = 0;; ++i) {
            QTextLayout *layout = laidOutLayout(document, block);
            if (!layout || i >= layout->lineCount())
                break;
            const QTextLine line = layout->lineAt(i);
            const int lineStart = block.position() + line.textStart();
            const int lastChar = lineStart + line.textLength() - 1;
            if (line.textLength() <= 0)
                continue;
            cursor.setPosition(lastChar);
            cursor.setPosition(lastChar + 1, QTextCursor::KeepAnchor);
            const QString last = cursor.selectedText();
            if (last.isEmpty())
                continue;
            // The cursor's format is that of the character before its position, here the last one
            // of the line. Attributes it does not set come from the document's default font.
            const QFont font = cursor.charFormat().font().resolve(document->defaultFont());
            const double lastWidth = QFontMetricsF(font).horizontalAdvance(last.at(0));
            const double rest = line.naturalTextWidth() - lastWidth;
            if (rest <= 0)
                continue;
            // The last character keeps its width and the rest fills what remains. With available
            // 200, a natural width of 110 and a last character of 10, rest is 100 and ratio is
            // 190: 190 + 10 gives 200.
            const double ratio = (available - lastWidth) / rest * 100;
            if (ratio <= 100)
                continue;
            // The selection ends before the last character, so no extra gap opens after it at the
            // right edge.
            cursor.setPosition(lineStart);
            cursor.setPosition(lastChar, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(letterSpacingFormat(ratio));
        }
    });
}

// ---- Rich-text printer ----

HRichTextPrinter::HRichTextPrinter(HSpreadsheet *spreadsheet)
    : m_spreadsheet(spreadsheet)
    , m_textEdit(new QTextEdit)
{
    addMallocCount();
}

HRichTextPrinter::~HRichTextPrinter()
{
    // The editor was created without a parent, so nothing else deletes it.
    delete m_textEdit;
    minusMallocCount();
}

void HRichTextPrinter::drawContents(
    QPainter &painter, const QRectF &rect, const HCellData *, QRectF clip)
{
    const QRect savedViewport = painter.viewport();
    // Moving the viewport shifts the origin to rect's corner, and giving it the window's size
    // keeps the scale at 1.
    painter.setViewport(QRect(rect.topLeft().toPoint(), painter.window().size()));
    QTextDocument *document = m_textEdit->document();
    // The document expects the clip in its own coordinates. With rect at (10, 20) sized 100 x 50
    // and clip at (50, 30) sized 100 x 100, the area drawn is (40, 10) sized 60 x 40.
    if (clip.width() <= 0 || clip.height() <= 0)
        document->drawContents(&painter);
    else
        document->drawContents(&painter,
            QRectF(0, 0, rect.width(), rect.height())
                .intersected(clip.translated(-rect.topLeft())));
    painter.setViewport(savedViewport);
}
