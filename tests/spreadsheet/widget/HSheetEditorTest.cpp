/*
 * Checks the in-place cell editor and its text box as real widgets: placing and showing, text in
 * and out, painting into images, mouse presses and the live-object count. The editor owns two
 * boxes, one for typing and one for painting, and the tests show that text given to one does not
 * turn up in the other. Results are read from pixels, child widgets and counters, so no stored
 * reference pictures are needed.
 */
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HSheetEditor.h"
#include "spreadsheet/widget/HTextEdit.h"
#include "tests/support/TestSupport.h"

namespace {

// A widget that counts the presses reaching it.
class PressCounter : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// On a white image this counts the pixels that text has darkened; only grey values below 128
// count, so faint antialiased edges are left out.
int darkPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++count;
    return count;
}

} // namespace

TEST(HSheetEditorTest, ShowPutsTheCursorAfterTheTextAndConcernsTheTypingBox)
{
    QWidget host;
    host.resize(300, 200);
    // A child reports itself visible only when its parents are shown too, so the host must be up
    // before the checks on the box.
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Declared after the host, so it is destroyed first; a host going first would delete its
    // children, this stack object among them.
    HSheetEditor editor(&host);
    HTextEdit *box = editor.textEdit();
    EXPECT_FALSE(editor.isOpen()) << "a new editor stays out of sight";

    editor.setString(QStringLiteral("first line\nsecond"));
    editor.setGeometry(QRect(10, 20, 120, 30));
    editor.show();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->geometry(), QRect(10, 20, 120, 30));
    // 10 characters, the line break and 6 more put the cursor at 17.
    EXPECT_EQ(box->textCursor().position(), QStringLiteral("first line\nsecond").size());
    EXPECT_FALSE(box->textCursor().hasSelection());
    // The painting box never shows: only the typing box is placed and shown.
    int shownBoxes = 0;
    for (const HTextEdit *child : host.findChildren<HTextEdit *>())
        shownBoxes += child->isVisible() ? 1 : 0;
    EXPECT_EQ(shownBoxes, 1);

    editor.hide();
    EXPECT_FALSE(editor.isOpen());
}

TEST(HSheetEditorTest, PlainTextDropsTheMarkupOfHtml)
{
    QWidget host;
    HSheetEditor editor(&host);
    editor.setHtml(QStringLiteral("<p>plain <b>bold</b> &amp; more</p>"));
    EXPECT_EQ(editor.getString(), QStringLiteral("plain bold & more"));
    EXPECT_TRUE(editor.getHtml().contains(QStringLiteral("font-weight")))
        << "the HTML form keeps the bold run";

    editor.setString(QStringLiteral("<b>not markup</b>"));
    EXPECT_EQ(editor.getString(), QStringLiteral("<b>not markup</b>"));
}

TEST(HSheetEditorTest, DrawContentsPaintsOnlyASetText)
{
    QWidget host;
    HSheetEditor editor(&host);
    editor.setString(QStringLiteral("typed text is not what gets painted"));
    const auto paint = [&editor] {
        QImage image(200, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        editor.drawContents(painter, QRectF(0, 0, 200, 40));
        return image;
    };

    EXPECT_EQ(darkPixels(paint()), 0);
    editor.setText(QStringLiteral("WWWW"));
    EXPECT_GT(darkPixels(paint()), 10);
    EXPECT_EQ(editor.getString(), QStringLiteral("typed text is not what gets painted"))
        << "painting leaves the typing box alone";
}

TEST(HSheetEditorTest, PressesInsideTheBoxStayThere)
{
    PressCounter host;
    host.resize(300, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    HTextEdit box(&host);
    box.setGeometry(QRect(0, 0, 100, 40));
    box.show();

    QTest::mousePress(box.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(box.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // A press the box left unaccepted would travel up to its parent and be counted here.
    EXPECT_EQ(host.presses, 0);
    QTest::mousePress(&host, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    EXPECT_EQ(host.presses, 1) << "the counter itself works";
}

TEST(HSheetEditorTest, BackgroundFillsTheWidgetRectInWhite)
{
    QWidget host;
    HTextEdit box(&host);
    box.setGeometry(QRect(0, 0, 30, 20));
    QImage image(50, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    box.drawBackground(painter);
    painter.end();
    EXPECT_EQ(image.pixel(15, 10), qRgb(255, 255, 255));
    // The rect covers x 0 to 29 and y 0 to 19; the outline reaches one pixel further, to (30, 20).
    EXPECT_EQ(image.pixel(30, 20), qRgb(255, 255, 255)) << "the white pen outlines the edge";
    EXPECT_EQ(image.pixel(40, 30), qRgb(0, 0, 0));
}

TEST(HSheetEditorTest, LiveObjectsAreCountedOffAgain)
{
    // Other objects may already be counted, so only the difference from this start is checked.
    const qint64 before = mallocCount();
    {
        QWidget host;
        auto editor = std::make_unique<HSheetEditor>(&host);
        EXPECT_EQ(mallocCount(), before + 4) << "two boxes, each with its brush";
        editor.reset();
        EXPECT_TRUE(host.findChildren<HTextEdit *>().isEmpty());
    }
    {
        // The widget deleting its children takes the editor, and so the
        // boxes, with it.
        auto *host = new QWidget;
        new HSheetEditor(host);
        delete host;
    }
    EXPECT_EQ(mallocCount(), before);
}
