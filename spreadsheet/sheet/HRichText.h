#pragma once
// Drawing text into rectangles on top of QPainter and QTextDocument.
//
// Plain multi-line text: getMultilineTextHeight breaks a text into lines by
// the advance widths of its characters and gives the height they need;
// drawTextEx draws those lines centred vertically. Cell drawing and row-height
// measuring share the breaking, so a measured height fits what is drawn.
//
// Rich text: drawDocument paints a laid-out document fragment by fragment so
// that a caller's brush can override every fragment's colour; a fragment
// without colour of its own is drawn in the application palette's text
// colour. adjustAlignJustify stretches lines to a width by letter spacing.
//
// No state; every function leaves the painter as it found it. Run on the
// thread that owns the painter or the document.
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <Qt>

class HCellData;
class HSpreadsheet;
class QBrush;
class QFont;
class QPainter;
class QPointF;
class QSizeF;
class QTextBlock;
class QTextCharFormat;
class QTextDocument;
class QTextEdit;

// Horizontal offset of a line of width `used` in `total`: total - used for
// AlignRight (tested first), 0 for AlignLeft, half of it for anything else
// (AlignHCenter, AlignJustify, no flag).
double alignPos(Qt::Alignment align, const double &total, const double &used);

// Every fragment is drawn; kept as the one place that would filter them.
bool needDrawText(const QTextCharFormat &format);

// Draws one piece of a fragment with its baseline starting at pos, then moves
// pos right by the width of the text's bounding rectangle in the fragment's
// font. The pen: the given brush when it has a style; otherwise the
// fragment's foreground; otherwise the application palette's text colour.
void drawText(QPainter *painter, QPointF &pos, QString &text, const QTextCharFormat &format,
    const QBrush &brush);

// Draws the fragments of a laid-out block line by line, each line placed by
// alignPos of the block's alignment within size.width(). Invalid blocks and
// blocks without laid-out lines draw nothing.
void drawTextLayout(
    QPainter *painter, const QTextBlock &block, const QSizeF &size, const QBrush &brush);

// Draws every block of the document at its own layout positions (translate
// the painter to the target origin first), clipped to rect when it has a
// positive size. An empty document draws nothing.
void drawDocument(
    QPainter *painter, const QTextDocument *document, const QRectF &rect, const QBrush &brush);

// Breaks text into lines no wider than rect: characters are summed by
// advance, a line feed ends its line (and stays at its end), a character that
// would overflow starts the next line (so a first character wider than rect
// leaves an empty line before it), and the last line counts even when empty.
// The lines joined give the text again. Returns lines * (spacing + the font's
// line spacing) + 4; the outputs, when not null, receive the lines and the
// line spacing (0 for an empty text).
double getMultilineTextHeight(const QFont &font, const QString &text, const QRectF &rect,
    int spacing, QStringList *lines = nullptr, double *lineSpacing = nullptr);

// Draws the lines of getMultilineTextHeight (painter's font) in rect, the
// block centred vertically, each line aligned horizontally by `alignment` and
// `spacing` pixels apart. Clipped to rect within the painter's clip.
void drawTextEx(QPainter &painter, const QString &text, const QRectF &rect, int spacing,
    Qt::Alignment alignment);

// Letter spacing back to 100 % on every line of the block with that number,
// or of every block for a null number.
void clearLetterSpacing(QTextDocument *document, int *blockNumber);

// Clears the letter spacing as above, then widens the letter spacing of each
// line but its last character so that the line fills width less the root
// frame's left and right margins. Lines already as wide stay at 100 %.
void adjustAlignJustify(QTextDocument *document, double width, int *blockNumber);

// Prints rich text through a rich-text editor it owns (created empty; fill
// it through textEdit()). Parentless; counts its editor in the live-object
// counter.
class HRichTextPrinter : public QObject {
public:
    explicit HRichTextPrinter(HSpreadsheet *spreadsheet);
    ~HRichTextPrinter() override;

    HSpreadsheet *spreadsheet() const { return m_spreadsheet; }
    QTextEdit *textEdit() const { return m_textEdit; }

    // Draws the editor's document with its origin at rect's top-left: whole
    // when clip has no positive size, else limited to rect's size within
    // clip (clip in the painter's coordinates). The viewport is restored.
    void drawContents(QPainter &painter, const QRectF &rect, const HCellData *cell, QRectF clip);

private:
    HSpreadsheet *m_spreadsheet = nullptr;
    QTextEdit *m_textEdit = nullptr;
};
