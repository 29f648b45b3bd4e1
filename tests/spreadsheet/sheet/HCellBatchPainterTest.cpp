#include "spreadsheet/sheet/HCellBatchPainter.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

QByteArray pngOf(const QColor &colour)
{
    return TestSupport::filledPng(colour, 8, 8, QImage::Format_RGB32);
}

// Records the texts its cells are asked to draw, then draws them as the
// base does: an override must keep being called for every text cell.
class RecordingSheet : public HSheet {
public:
    using HSheet::HSheet;
    QStringList texts;
    void drawCellShowText(QPainter &painter, int column, int row, const QRectF &rect,
        const QRectF &signalRect, const HCellData *cell, QString &text) override
    {
        texts << QStringLiteral("%1,%2:%3").arg(column).arg(row).arg(text);
        HSheet::drawCellShowText(painter, column, row, rect, signalRect, cell, text);
    }
};

// Cells of every kind the page drawer meets, drawn once in a run and once
// cell by cell in full (the way every cell was drawn before runs existed),
// into white images that must come out the same.
class HCellBatchPainterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_book.m_isPrinting = true; // formats as in print
        HSheet &s = m_sheet;
        s.setColumnCount(7);
        s.setRowCount(10);
        for (int c = 1; c <= 6; ++c)
            s.setColumnWidth(c, 70);
        for (int r = 1; r <= 9; ++r)
            s.setRowHeight(r, 24);
        s.setRowHeight(4, 12); // too low for its text
        for (int r = 1; r <= 9; ++r) {
            for (int c = 1; c <= 6; ++c) {
                s.setSingleCellText(c, r, QStringLiteral("r%1c%2").arg(r).arg(c), QString());
                s.setSingleCellLineStyle(
                    c, r, HStyle::AllSide, HStyle::SolidLine, 1.0, QColor(Qt::black));
            }
        }
        // Formatted values, a number aligned right.
        const struct {
            HStyle::HCellType type;
            unsigned short property;
            const char *text;
        } formatted[] = {
            { HStyle::DateType, 0, "2024-3-5" },
            { HStyle::Number, 4, "1234.5" },
            { HStyle::CurrencyType, 4, "-3" },
            { HStyle::Percent, 1, "0.125" },
        };
        for (int i = 0; i < 4; ++i) {
            s.setSingleCellType(i + 1, 2, formatted[i].type);
            s.setSingleCellProperty(i + 1, 2, formatted[i].property);
            s.setSingleCellText(i + 1, 2, QString::fromLatin1(formatted[i].text), QString());
        }
        s.setSingleCellAlign(2, 2, HStyle::AlignFlagRight | HStyle::AlignFlagVCenter);
        // The same date text again, in another format and in the first one.
        s.setSingleCellType(5, 2, HStyle::DateType);
        s.setSingleCellProperty(5, 2, 6);
        s.setSingleCellText(5, 2, QStringLiteral("2024-3-5"), QString());
        s.setSingleCellType(6, 2, HStyle::DateType);
        s.setSingleCellText(6, 2, QStringLiteral("2024-3-5"), QString());
        // Texts that do not fit: wrapped and clipped.
        s.setSingleCellText(1, 3, QStringLiteral("a text far too long for this cell"), QString());
        s.setSingleCellText(2, 4, QStringLiteral("XXXX"), QString());
        s.setSingleCellFont(2, 4, HFont(QStringLiteral("DejaVu Sans"), 16, QFont::Bold, false));
        // Colours: a coloured row, a coloured text, spaced letters.
        for (int c = 1; c <= 6; ++c)
            s.setSingleCellBKColor(c, 5, qRgb(255, 240, 160));
        s.setSingleCellFontColor(3, 3, qRgb(200, 0, 0));
        s.setSingleCellLetterSpacing(4, 3, 3);
        // Borders of other pens: red, 2 and 3 pixels wide, dashed.
        s.setSingleCellLineStyle(2, 6, HStyle::AllSide, HStyle::SolidLine, 1.0, QColor(Qt::red));
        s.setSingleCellLineStyle(
            3, 6, HStyle::BottomSide, HStyle::SolidLine, 2.0, QColor(Qt::blue));
        s.setSingleCellLineStyle(
            4, 6, HStyle::RightSide, HStyle::SolidLine, 3.0, QColor(Qt::darkGreen));
        s.setSingleCellLineStyle(5, 6, HStyle::TopSide, HStyle::DashLine, 1.0, QColor(Qt::black));
        // Cells drawn in full within a run: picture, rich text, line spacing,
        // margins wider than the cell; a merged group.
        s.setSingleCellBkPic(1, 7, pngOf(Qt::magenta));
        s.setSingleCellType(2, 7, HStyle::RichText);
        s.setSingleCellText(2, 7, QStringLiteral("<b>rich</b>"), QStringLiteral("<b>rich</b>"));
        s.setSingleCellLineSpacing(3, 7, 4);
        s.setSingleCellMargin(4, 7, 0x50000000);
        s.mergeCells(HCell(5, 8), HCell(6, 9), false);
        s.setSingleCellText(5, 8, QStringLiteral("merged"), QString());
    }
    void TearDown() override { m_book.m_isPrinting = false; }

    // The records in the page drawer's order, covered cells of groups left
    // out, each with its rectangle.
    void forEachCell(const std::function<void(const QRectF &, int, int, const HCellData *)> &draw)
    {
        const HCellGroups *groups = m_sheet.getCellGroups();
        for (int r = 1; r <= 9; ++r) {
            for (int c = 1; c <= 6; ++c) {
                const HCellData *cell = m_sheet.getCellDataPConst(c, r);
                HCell begin, end;
                if (!cell || (groups->isCellGroup(c, r, &begin, &end) && begin != HCell(c, r)))
                    continue;
                draw(m_sheet.getCellRect(c, r, true).translated(-m_origin), c, r, cell);
            }
        }
    }
    QImage drawnInFull()
    {
        QImage image = blank();
        QPainter painter(&image);
        forEachCell([&](const QRectF &rect, int c, int r, const HCellData *cell) {
            m_sheet.drawDataCell(painter, rect, c, r, cell, QRectF());
        });
        return image;
    }
    QImage drawnInARun(HCellBatchPainter::Ground ground)
    {
        QImage image = blank();
        QPainter painter(&image);
        HShownTextMemo memo;
        HCellBatchPainter run(m_sheet, painter, ground, &memo);
        forEachCell([&](const QRectF &rect, int c, int r, const HCellData *cell) {
            run.drawCell(rect, c, r, cell, QRectF());
        });
        return image;
    }
    static QImage blank()
    {
        QImage image(440, 240, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }

    HSpreadsheet m_book;
    RecordingSheet m_sheet { &m_book };
    // Cells are drawn from the image's top-left corner.
    QPointF m_origin = m_sheet.getCellRect(1, 1, true).topLeft() - QPointF(5, 5);
};

} // namespace

TEST_F(HCellBatchPainterTest, SamePictureAsCellsDrawnInFull)
{
    const QImage reference = drawnInFull();
    const QStringList texts = m_sheet.texts;
    // Every record but the three covered ones and the rich-text cell.
    ASSERT_EQ(texts.size(), 9 * 6 - 3 - 1);
    for (const auto ground :
        { HCellBatchPainter::Ground::White, HCellBatchPainter::Ground::Unknown }) {
        SCOPED_TRACE(
            ground == HCellBatchPainter::Ground::White ? "white ground" : "unknown ground");
        m_sheet.texts.clear();
        const QImage run = drawnInARun(ground);
        EXPECT_EQ(m_sheet.texts, texts);
        ASSERT_EQ(run.size(), reference.size());
        int differing = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < run.height(); ++y) {
            for (int x = 0; x < run.width(); ++x) {
                if (run.pixel(x, y) != reference.pixel(x, y)) {
                    if (differing++ == 0)
                        first = QPoint(x, y);
                }
            }
        }
        EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y();
    }
}

// With a slot on either drawing signal every cell is drawn in full: the
// signals come per cell, in order, and a changed text is what is drawn.
TEST_F(HCellBatchPainterTest, ConnectedHooksSeeEveryCell)
{
    QSignalSpy cells(&m_sheet, &HSheet::sig_drawCell);
    QObject::connect(&m_sheet, &HSheet::sig_drawCellText,
        [](QPainter &, const QRectF &, const QString &, QString &shown) {
            if (shown == QLatin1String("r1c1"))
                shown.clear();
        });
    const QImage run = drawnInARun(HCellBatchPainter::Ground::White);
    QStringList order;
    for (const QList<QVariant> &call : qAsConst(cells))
        order << QStringLiteral("%1,%2").arg(call.at(2).toInt()).arg(call.at(3).toInt());
    ASSERT_EQ(order.size(), 9 * 6 - 3);
    EXPECT_EQ(order.first(), QStringLiteral("1,1"));
    EXPECT_EQ(order.at(6), QStringLiteral("1,2"));
    // The blanked text left its cell without ink; its neighbour has some.
    const auto inkIn = [&run](const QRectF &r) {
        const QRect inner = r.toRect().adjusted(3, 3, -3, -3);
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            for (int x = inner.left(); x <= inner.right(); ++x) {
                if (qGray(run.pixel(x, y)) < 128)
                    return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(inkIn(m_sheet.getCellRect(1, 1, true).translated(-m_origin)));
    EXPECT_TRUE(inkIn(m_sheet.getCellRect(2, 1, true).translated(-m_origin)));
}

// An export's memo gives every cell the text it has without one, also for
// the same date text in two formats and when the memo answers a second time;
// a scope made for another sheet leaves this one's formatting alone.
TEST_F(HCellBatchPainterTest, ExportScopeGivesTheSameShownTexts)
{
    const auto shownTexts = [this] {
        QStringList texts;
        for (int r = 1; r <= 9; ++r) {
            for (int c = 1; c <= 6; ++c) {
                if (const HCellData *cell = m_sheet.getCellDataPConst(c, r))
                    texts << m_sheet.getDataCellShowText(c, r, cell);
            }
        }
        return texts;
    };
    const QStringList plain = shownTexts();
    ASSERT_NE(plain.at(6 + 4), plain.at(6 + 5)) << "the two formats of one date differ";
    {
        const HShownTextScope scope(m_sheet);
        EXPECT_EQ(shownTexts(), plain);
        EXPECT_EQ(shownTexts(), plain) << "answered from the memo";
        RecordingSheet other(&m_book);
        const HShownTextScope otherScope(other);
        EXPECT_EQ(shownTexts(), plain);
        EXPECT_EQ(HShownTextScope::memoOf(&m_sheet), nullptr);
        EXPECT_NE(HShownTextScope::memoOf(&other), nullptr);
    }
    EXPECT_EQ(HShownTextScope::memoOf(&m_sheet), nullptr) << "gone with its scope";
}
