/*
 * Tests how text is measured, aligned, stretched and painted by the spreadsheet's text functions.
 * Placement and colour are checked through a recording device, whose paint engine stores text
 * items instead of rendering them; clipping and visibility are checked on a white image, by the
 * bounds of its non-white pixels. Each painter lives in an inner scope, so that painting has ended
 * before the results are judged. Expected positions come from font metrics or the document's own
 * layout rather than fixed pixel values. An application object must exist before the tests run,
 * since fonts, the palette and the text editor depend on it.
 */
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <QVector>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HRichText.h"

namespace {

// A paint device that records every text item with its baseline start and
// pen colour, so that placement is checked exactly, without font rendering.
class RecordingEngine : public QPaintEngine {
public:
    // One drawn piece of text. The colour is copied at the moment of drawing, so later pen changes
    // don't alter earlier items.
    struct Item {
        QPointF pos;
        QString text;
        QColor colour;
    };

    // Claiming all features makes QPainter hand its work straight to this engine; for a feature
    // the engine lacked, it could emulate the drawing by other calls and the text items would be
    // lost.
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override
    {
        // QPainter reports only what has changed, so the pen is read when its flag is set and
        // otherwise the last one stays valid.
        if (state.state() & QPaintEngine::DirtyPen)
            m_pen = state.pen();
    }
    // Pure virtual in QPaintEngine, so it must exist, but pixmaps play no part in what is
    // recorded.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // A text item carries no colour of its own, hence the pen remembered from the last state
        // update.
        items.append({ p, item.text(), m_pen.color() });
    }
    Type type() const override { return QPaintEngine::User; }

    QVector<Item> items;

private:
    QPen m_pen;
};

// Paint target for the recording engine. It owns the engine, so the device must outlive both the
// painter and any reference taken from items().
class RecordingDevice : public QPaintDevice {
public:
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QVector<RecordingEngine::Item> &items() const { return m_engine.items; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 2000;
        case PdmWidthMM:
        case PdmHeightMM:
            // Agrees with the pixel size and resolution given here: 2000 px / 96 dpi * 25.4 is
            // about 529 mm. Change the three together.
            return 529;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt expects this ratio as an integer multiplied by its fixed scale, so the bare scale
            // stands for a ratio of 1.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Mutable because paintEngine() is const yet must return a pointer through which QPainter can
    // modify the engine.
    mutable RecordingEngine m_engine;
};

// Bounding box of the pixels that differ from white; null when none.
QRect inkRect(const QImage &image)
{
    // Starts null; uniting a null rectangle with a pixel gives just that pixel, so the first hit
    // needs no special case.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QImage whiteCanvas(int width = 400, int height = 200)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Swaps the application palette's text colours for the test's lifetime.
class PaletteTextColour {
public:
    // Set on the application, because documents drawn later look up their default text colour
    // there. The destructor restores the old palette even when a failed ASSERT leaves the test
    // early.
    explicit PaletteTextColour(const QColor &colour)
        : m_saved(QGuiApplication::palette())
    {
        QPalette palette = m_saved;
        palette.setColor(QPalette::Text, colour);
        palette.setColor(QPalette::WindowText, colour);
        QGuiApplication::setPalette(palette);
    }
    ~PaletteTextColour() { QGuiApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

// The fragments of the document's first block with their formats.
QVector<QTextFragment> fragments(const QTextDocument &document)
{
    QVector<QTextFragment> result;
    // An empty block has no fragments and gives an empty vector.
    for (auto it = document.begin().begin(); !it.atEnd(); ++it)
        result << it.fragment();
    return result;
}

} // namespace

// Of 100 units the content takes 30, which leaves 70 free: right alignment puts all of it in
// front, left none, and the remaining cases half, 35.
TEST(HRichTextTest, AlignPos)
{
    const struct {
        const char *name;
        Qt::Alignment align;
        double expected;
    } cases[] = {
        { "right wins over left", Qt::AlignRight | Qt::AlignLeft, 70 },
        { "right", Qt::AlignRight, 70 },
        { "left", Qt::AlignLeft, 0 },
        { "centre", Qt::AlignHCenter, 35 },
        { "justify is centred", Qt::AlignJustify, 35 },
        { "no flag is centred", Qt::Alignment(), 35 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(alignPos(c.align, 100.0, 30.0), c.expected);
    }
}

TEST(HRichTextTest, MultilineTextHeightBreaksLines)
{
    // The same font measures the expected widths and is passed to the function, so the break
    // points hold whatever the font's real size is.
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    const QFontMetricsF metrics(font);
    const double a = metrics.horizontalAdvance(QLatin1Char('a'));
    const double w = metrics.horizontalAdvance(QLatin1Char('W'));
    // Widths are built from measured characters. At 2.5 * a, two letters fit and a third would
    // reach 3 * a, so it moves down; at 2 * a the second letter ends exactly on the limit and
    // stays. At w - 1 the W doesn't fit even on an empty line, so that line is closed empty and
    // the W is placed on the next one regardless.
    const struct {
        const char *name;
        QString text;
        double width;
        QStringList lines;
    } cases[] = {
        { "line feed stays at the end of its line", QStringLiteral("ab\ncd"), 500,
            { QStringLiteral("ab\n"), QStringLiteral("cd") } },
        { "empty text is one empty line", QString(), 500, { QString() } },
        { "overflowing character starts the next line", QStringLiteral("aaaaa"), 2.5 * a,
            { QStringLiteral("aa"), QStringLiteral("aa"), QStringLiteral("a") } },
        { "exactly full line does not break", QStringLiteral("aa"), 2 * a,
            { QStringLiteral("aa") } },
        { "first character too wide leaves an empty line", QStringLiteral("Wa"), w - 1,
            { QString(), QStringLiteral("W"), QStringLiteral("a") } },
        { "trailing line feed adds an empty line", QStringLiteral("a\n"), 500,
            { QStringLiteral("a\n"), QString() } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int spacing = 3;
        QStringList lines;
        // Starts at an impossible value, so the check below also shows that the function writes
        // the output for empty text, where it is 0.
        double lineSpacing = -1;
        const double height = getMultilineTextHeight(
            font, c.text, QRectF(0, 0, c.width, 10), spacing, &lines, &lineSpacing);
        EXPECT_EQ(lines, c.lines);
        // Breaking must neither lose nor add characters; line feeds are kept in the lines.
        EXPECT_EQ(lines.join(QString()), c.text);
        EXPECT_DOUBLE_EQ(lineSpacing, c.text.isEmpty() ? 0 : metrics.lineSpacing());
        // Each line, empty ones included, costs its spacing plus the line height, and 4 is added
        // once. Empty text thus gives 1 * (3 + 0) + 4 = 7.
        EXPECT_DOUBLE_EQ(height, c.lines.size() * (spacing + lineSpacing) + 4);
        // The outputs are optional.
        EXPECT_DOUBLE_EQ(
            getMultilineTextHeight(font, c.text, QRectF(0, 0, c.width, 10), spacing), height);
    }
}

// Fragments take the caller's brush first, then their own colour, and only
// then the palette's text colour: never white, which vanished on white cells.
TEST(HRichTextTest, DrawTextColour)
{
    // Differs from black, white and red, so a match can only come from the palette.
    const QColor paletteText(16, 64, 160);
    PaletteTextColour palette(paletteText);
    const QString plain = QStringLiteral("<p>Plain</p>");
    const QString red = QStringLiteral("<p><span style=\"color:#ff0000\">Red</span></p>");
    const struct {
        const char *name;
        QString html;
        QBrush brush;
        QColor expected;
    } cases[] = {
        { "no colour, no brush: palette text", plain, QBrush(Qt::NoBrush), paletteText },
        { "own colour, no brush", red, QBrush(Qt::NoBrush), QColor(Qt::red) },
        { "no colour, black brush", plain, QBrush(Qt::black), QColor(Qt::black) },
        { "brush overrides own colour", red, QBrush(Qt::black), QColor(Qt::black) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        document.setHtml(c.html);
        RecordingDevice device;
        {
            QPainter painter(&device);
            // A white pen is set beforehand so that a fragment which merely inherited the
            // painter's pen would be recorded as white and fail.
            painter.setPen(Qt::white);
            drawDocument(&painter, &document, QRectF(), c.brush);
        }
        // Without this, the loop would pass when nothing was drawn at all.
        ASSERT_FALSE(device.items().isEmpty());
        for (const auto &item : device.items())
            EXPECT_EQ(item.colour.rgb(), c.expected.rgb()) << qPrintable(item.text);
    }

    // The same on real pixels: a document without colour shows on white.
    QTextDocument document;
    document.setHtml(plain);
    QImage image = whiteCanvas();
    {
        QPainter painter(&image);
        drawDocument(&painter, &document, QRectF(), QBrush(Qt::NoBrush));
    }
    EXPECT_FALSE(inkRect(image).isNull());
}

TEST(HRichTextTest, FragmentsFollowEachOtherOnCentredLine)
{
    QTextDocument document;
    // The bold part has another character format, so the line consists of two fragments that are
    // drawn separately.
    document.setHtml(QStringLiteral("<p align=\"center\">Abc<b>Def</b></p>"));
    document.setTextWidth(300);
    RecordingDevice device;
    {
        QPainter painter(&device);
        drawDocument(&painter, &document, QRectF(), QBrush(Qt::NoBrush));
    }
    const auto &items = device.items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].text, QStringLiteral("Abc"));
    EXPECT_EQ(items[1].text, QStringLiteral("Def"));
    EXPECT_DOUBLE_EQ(items[1].pos.y(), items[0].pos.y());

    // The widths are measured with each fragment's own font, as the bold one is not the document's
    // default.
    const QVector<QTextFragment> parts = fragments(document);
    ASSERT_EQ(parts.size(), 2);
    const double firstWidth
        = QFontMetricsF(parts[0].charFormat().font()).boundingRect(QStringLiteral("Abc")).width();
    const double secondWidth
        = QFontMetricsF(parts[1].charFormat().font()).boundingRect(QStringLiteral("Def")).width();
    // The second fragment starts where the bounding width of the first ends; measuring by advance
    // instead could differ and break the exact comparison.
    EXPECT_DOUBLE_EQ(items[1].pos.x(), items[0].pos.x() + firstWidth);

    // Centred within the width between the root frame's margins.
    const QTextFrameFormat frame = document.rootFrame()->frameFormat();
    const double left = frame.leftMargin();
    const double right = document.size().width() - frame.rightMargin();
    // The free space left of the first fragment must match that right of the second. The next
    // check rules out that both are merely small.
    EXPECT_NEAR(items[0].pos.x() - left, right - (items[1].pos.x() + secondWidth), 2.0);
    EXPECT_GT(items[0].pos.x() - left, 50);
}

TEST(HRichTextTest, WrappedFragmentContinuesOnNextBaseline)
{
    QTextDocument document;
    // Plain text in one format is a single fragment, so several recorded items can only come from
    // line wrapping.
    document.setPlainText(QStringLiteral("aaaa bbbb cccc dddd"));
    document.setTextWidth(80);
    RecordingDevice device;
    {
        QPainter painter(&device);
        drawDocument(&painter, &document, QRectF(), QBrush(Qt::black));
    }
    const QTextLayout *layout = document.begin().layout();
    ASSERT_GT(layout->lineCount(), 1);
    const auto &items = device.items();
    ASSERT_EQ(items.size(), layout->lineCount());
    QString joined;
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        joined += items[i].text;
        // Continuation lines go back to the block's left edge rather than to where the fragment
        // began or ended.
        EXPECT_DOUBLE_EQ(items[i].pos.x(), layout->position().x());
        if (i > 0) {
            // The step down is the height of the line just finished, not of the one being started.
            EXPECT_DOUBLE_EQ(
                items[i].pos.y() - items[i - 1].pos.y(), layout->lineAt(i - 1).height());
        }
    }
    // Spaces at the wrap points must be drawn with their line, or the joined text would lack them.
    EXPECT_EQ(joined, document.toPlainText());
}

TEST(HRichTextTest, DrawDocumentClipsAndRestoresPainter)
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("one\ntwo\nthree\nfour\nfive"));
    QImage image = whiteCanvas();
    // Shorter than the five lines, so text has to be cut. A height of 20 covers pixel rows 0 to
    // 19, hence the limit below.
    const QRectF clip(0, 0, 400, 20);
    {
        QPainter painter(&image);
        drawDocument(&painter, &document, clip, QBrush(Qt::black));
        EXPECT_FALSE(painter.hasClipping());
        EXPECT_EQ(painter.pen().color(), QColor(Qt::black));
    }
    const QRect ink = inkRect(image);
    ASSERT_FALSE(ink.isNull());
    EXPECT_LE(ink.bottom(), 19);

    // An empty document leaves the image alone.
    QTextDocument empty;
    QImage blank = whiteCanvas();
    {
        QPainter painter(&blank);
        drawDocument(&painter, &empty, QRectF(), QBrush(Qt::black));
    }
    EXPECT_TRUE(inkRect(blank).isNull());
}

TEST(HRichTextTest, DrawTextExCentresLinesVertically)
{
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    const QFontMetricsF metrics(font);
    const QRectF rect(10, 20, 300, 120);
    const int spacing = 3;
    const struct {
        const char *name;
        QString text;
        int lines;
    } cases[] = {
        { "one line", QStringLiteral("Ab"), 1 },
        { "two lines", QStringLiteral("Ab\nCd"), 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDevice device;
        {
            QPainter painter(&device);
            painter.setFont(font);
            painter.setClipRect(QRectF(0, 0, 1000, 1000));
            drawTextEx(painter, c.text, rect, spacing, Qt::AlignLeft | Qt::AlignVCenter);
        }
        const auto &items = device.items();
        ASSERT_EQ(items.size(), c.lines);
        // The same height formula as for measuring. If the line spacing were 12, two lines would
        // take 2 * (3 + 12) + 4 = 34, and the first line's top would be 20 + (120 - 34) / 2 + 3 =
        // 66; its baseline lies one ascent lower.
        const double height = c.lines * (spacing + metrics.lineSpacing()) + 4;
        const double top = rect.top() + (rect.height() - height) * 0.5 + spacing;
        EXPECT_NEAR(items[0].pos.y(), top + metrics.ascent(), 1.0);
        EXPECT_NEAR(items[0].pos.x(), rect.left(), 1.0);
        if (c.lines > 1) {
            EXPECT_NEAR(items[1].pos.y() - items[0].pos.y(), metrics.lineSpacing() + spacing, 1.0);
        }
    }
}

TEST(HRichTextTest, DrawTextExStaysInsideRect)
{
    const QRectF rect(20, 30, 200, 40);
    // Six lines don't fit into a height of 40, so without clipping there would be ink outside the
    // rectangle.
    const QString text = QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix");
    const struct {
        const char *name;
        bool callerClip;
    } cases[] = {
        { "within the caller's clip", true },
        // Without a clip of the caller's, the rectangle alone clips.
        { "painter without clip", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = whiteCanvas();
        {
            QPainter painter(&image);
            painter.setPen(Qt::black);
            const QRegion callerClip(QRect(0, 0, 400, 200));
            if (c.callerClip)
                painter.setClipRegion(callerClip);
            drawTextEx(painter, text, rect, 2, Qt::AlignHCenter);
            // The clip used for drawing must not leak: a painter without one ends without one, and
            // a caller's region comes back unchanged.
            EXPECT_EQ(painter.hasClipping(), c.callerClip);
            if (c.callerClip) {
                EXPECT_EQ(painter.clipRegion(), callerClip);
            }
        }
        const QRect ink = inkRect(image);
        ASSERT_FALSE(ink.isNull());
        EXPECT_TRUE(rect.toRect().contains(ink))
            << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    }
}

TEST(HRichTextTest, AdjustAlignJustifyStretchesLines)
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("Hello\nWorld"));
    document.setTextWidth(300);
    const QTextFrameFormat frame = document.rootFrame()->frameFormat();
    // Text can fill only the width between the margins; with Qt's default of 4 on each side that
    // is 300 - 8 = 292.
    const double available = 300 - frame.leftMargin() - frame.rightMargin();
    const auto spacingAt = [&document](int position) {
        QTextCursor cursor(&document);
        // A cursor reports the format of the character before it, so asking about the character at
        // a position means standing one further on.
        cursor.setPosition(position + 1);
        return cursor.charFormat().fontLetterSpacing();
    };
    const auto lineWidth = [&document](int block) {
        const QTextBlock b = document.findBlockByNumber(block);
        // Called for its side effect: it makes the layout process the block, without which its
        // first line might be outdated or not exist yet.
        document.documentLayout()->blockBoundingRect(b);
        return b.layout()->lineAt(0).naturalTextWidth();
    };

    // Only block 1 is chosen: block 0 keeps its natural spacing.
    int second = 1;
    adjustAlignJustify(&document, 300, &second);
    // Not compared with 100, because a format in which no letter spacing was ever set reports 0.
    EXPECT_FALSE(spacingAt(0) > 100);
    const int worldStart = document.findBlockByNumber(1).position();
    // Of the five letters in "World" only the first four are widened. The last keeps 100, since
    // space after it would not separate it from anything.
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(spacingAt(worldStart + i), 100) << i;
    EXPECT_DOUBLE_EQ(spacingAt(worldStart + 4), 100);
    EXPECT_NEAR(lineWidth(1), available, 1.5);
    EXPECT_LT(lineWidth(0), available / 2);

    // A target narrower than the lines leaves them at 100 %.
    adjustAlignJustify(&document, 10, nullptr);
    // The character count includes the final paragraph separator, which has no character to check,
    // hence one less.
    for (int i = 0; i < document.characterCount() - 1; ++i)
        EXPECT_DOUBLE_EQ(spacingAt(i), 100) << i;

    adjustAlignJustify(&document, 300, nullptr);
    EXPECT_NEAR(lineWidth(0), available, 1.5);
    clearLetterSpacing(&document, nullptr);
    for (int i = 0; i < document.characterCount() - 1; ++i)
        EXPECT_DOUBLE_EQ(spacingAt(i), 100) << i;
    EXPECT_LT(lineWidth(0), available / 2);
}

TEST(HRichTextTest, RichTextPrinterDrawsAtRect)
{
    // Compared relative to the starting count, so objects that are alive elsewhere don't matter.
    // Creating the printer must add exactly one and deleting it must take that one away.
    const qint64 before = mallocCount();
    auto *printer = new HRichTextPrinter(nullptr);
    EXPECT_EQ(mallocCount(), before + 1);
    printer->textEdit()->setPlainText(QStringLiteral("Hello printer"));
    // A hidden editor lays nothing out until its document has a width.
    printer->textEdit()->document()->setTextWidth(200);
    const QRectF rect(120, 60, 200, 40);

    QImage whole = whiteCanvas();
    {
        QPainter painter(&whole);
        // The empty last rectangle means no clip; this uncut drawing is the reference for the
        // clipped one.
        printer->drawContents(painter, rect, nullptr, QRectF());
        // Drawing at an offset must leave the painter's viewport as it was, still covering the
        // whole image.
        EXPECT_EQ(painter.viewport(), whole.rect());
    }
    const QRect ink = inkRect(whole);
    ASSERT_FALSE(ink.isNull());
    EXPECT_GE(ink.left(), 120);
    EXPECT_GE(ink.top(), 60);

    // A clip cuts the text at its right edge (painter coordinates).
    QImage clipped = whiteCanvas();
    {
        QPainter painter(&clipped);
        // The text starts at x = 120 and the clip ends at 150, so about 30 px stay visible: enough
        // to leave ink, yet less than the uncut text needs.
        printer->drawContents(painter, rect, nullptr, QRectF(0, 0, 150, 200));
    }
    const QRect clippedInk = inkRect(clipped);
    ASSERT_FALSE(clippedInk.isNull());
    EXPECT_LE(clippedInk.right(), 150);
    EXPECT_LT(clippedInk.right(), ink.right());

    delete printer;
    EXPECT_EQ(mallocCount(), before);
}
