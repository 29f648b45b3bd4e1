#pragma once
// Draws one bar code with a QPainter from libzint's vector output. The
// settings live in a zint symbol owned by the painter (zint's defaults until
// set); every render encodes the text anew, scales the symbol into the target
// rectangle and draws it black on white. Not copyable; GUI thread.
#include <QRectF>
#include <QString>

class QPainter;
struct zint_symbol;

class HBarcodePainter {
public:
    enum AspectMode { IgnoreAspectRatio, KeepAspectRatio };

    HBarcodePainter();
    ~HBarcodePainter();
    HBarcodePainter(const HBarcodePainter &) = delete;
    HBarcodePainter &operator=(const HBarcodePainter &) = delete;

    // zint's symbology numbers (20 is Code 128, 58 QR Code).
    void setSymbology(int symbology);
    int symbology() const;
    // zint's input modes. The default is Unicode: the text's characters are
    // encoded in the symbology's character set or refused; 0 encodes the
    // text's UTF-8 bytes as they are.
    void setInputMode(int mode);
    void setText(const QString &text) { m_text = text; }
    const QString &text() const { return m_text; }
    // zint's option 1 (error correction level of 2D symbols), option 2
    // (width or version) and option 3, meaning what zint gives them for the
    // symbology.
    void setSecurityLevel(int level);
    void setWidth(int width);
    void setOption3(int option);
    // Blank modules left and right of the symbol.
    void setWhitespace(int width);
    // Leaves out the human-readable text under linear symbols.
    void setHideText(bool hide);

    // Encodes the text and draws the symbol with its quiet zones into `rect`,
    // centred. Keeping the aspect ratio keeps that of symbols made to a
    // fixed one (matrix codes); others fill the rectangle. On an image or pixmap every
    // module takes whole pixels where the rectangle gives it one at least. False, with nothing drawn, when zint refuses the
    // input or the settings; errorText() then says why. The painter's state
    // is left as it was.
    bool render(QPainter &painter, const QRectF &rect, AspectMode mode = KeepAspectRatio);
    // zint's message of the last render: an error, a warning, or empty.
    const QString &errorText() const { return m_errorText; }

private:
    zint_symbol *m_symbol = nullptr;
    QString m_text;
    QString m_errorText;
};
