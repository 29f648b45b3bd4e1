#include "spreadsheet/sheet/HBarcodePainter.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QtMath>

#include <zint.h>

#include <algorithm>
#include <cmath>

namespace {

// Colour codes of zint's vector rectangles (only Ultracode uses them); -1 and
// anything unknown is the foreground.
QColor rectColour(int code)
{
    switch (code) {
    case 1:
        return Qt::cyan;
    case 2:
        return Qt::blue;
    case 3:
        return Qt::magenta;
    case 4:
        return Qt::red;
    case 5:
        return Qt::yellow;
    case 6:
        return Qt::green;
    case 8:
        return Qt::white;
    default:
        return Qt::black;
    }
}

// Maps symbol coordinates (zint's vector units) onto the target rectangle.
struct SymbolToDevice {
    double originX, originY, scaleX, scaleY;

    QPointF map(double x, double y) const
    {
        return QPointF(originX + x * scaleX, originY + y * scaleY);
    }
    QRectF map(double x, double y, double w, double h) const
    {
        return QRectF(map(x, y), QSizeF(w * scaleX, h * scaleY));
    }
};

// MaxiCode cells: corners on the vertical axis for rotations 0 and 180, on
// the horizontal axis for 90 and 270.
QPolygonF hexagon(const zint_vector_hexagon &hex, const SymbolToDevice &m)
{
    const double radius = hex.diameter / 2.0;
    const double first = (hex.rotation == 90 || hex.rotation == 270) ? 0.0 : 90.0;
    QPolygonF polygon;
    for (int i = 0; i < 6; ++i) {
        const double angle = qDegreesToRadians(first + 60.0 * i);
        polygon << m.map(hex.x + radius * std::cos(angle), hex.y + radius * std::sin(angle));
    }
    return polygon;
}

void drawString(QPainter &painter, const zint_vector_string &str, const SymbolToDevice &m)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(str.text));
    if (text.isEmpty())
        return;
    QFont font = painter.font();
    // A stretched linear symbol keeps its text at the narrower scale.
    font.setPixelSize(std::max(1, qRound(str.fsize * std::min(m.scaleX, m.scaleY))));
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    // The anchor is on the baseline; halign says which part of the text sits
    // on it: 0 the middle, 1 the start, 2 the end.
    double left = -width / 2.0;
    if (str.halign == 1)
        left = 0.0;
    else if (str.halign == 2)
        left = -width;
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.translate(m.map(str.x, str.y));
    painter.rotate(str.rotation);
    painter.drawText(QPointF(left, 0.0), text);
    painter.restore();
}

// Symbologies for which zint takes lowercase letters as capitals: a value
// with small letters would scan as another value.
bool foldsCase(int symbology)
{
    switch (symbology) {
    case BARCODE_CODE39:
    case BARCODE_LOGMARS:
    case BARCODE_CODABAR:
    case BARCODE_PLESSEY:
    case BARCODE_VIN:
    case BARCODE_RM4SCC:
    case BARCODE_JAPANPOST:
    case BARCODE_KIX:
    case BARCODE_DAFT:
    case BARCODE_MAILMARK:
    case BARCODE_HIBC_128:
    case BARCODE_HIBC_39:
    case BARCODE_HIBC_DM:
    case BARCODE_HIBC_QR:
    case BARCODE_HIBC_PDF:
    case BARCODE_HIBC_MICPDF:
    case BARCODE_HIBC_BLOCKF:
    case BARCODE_HIBC_AZTEC:
        return true;
    default:
        return false;
    }
}

// What zint is given for the text, or a null array with *refusal set when
// zint would encode another value than the text.
QByteArray encodedData(int symbology, const QString &text, QString *refusal)
{
    if (foldsCase(symbology)) {
        for (const QChar c : text)
            if (c.isLower()) {
                *refusal = QStringLiteral("lowercase letters (the symbology holds capitals only)");
                return QByteArray();
            }
    }
    // Five digits or fewer alone are an EAN add-on to zint, a symbol no
    // scanner reads by itself: as six or seven digits they make the EAN-8
    // that the same number with leading zeros is.
    if (symbology == BARCODE_EANX) {
        bool digits = !text.isEmpty() && text.size() <= 5;
        for (const QChar c : text)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digits)
            return text.rightJustified(7, QLatin1Char('0')).toUtf8();
    }
    return text.toUtf8();
}

} // namespace

HBarcodePainter::HBarcodePainter()
    : m_symbol(ZBarcode_Create())
{
    if (!m_symbol)
        return;
    // The text is Unicode: zint converts it to the symbology's own character
    // set, or refuses what that set cannot hold, so the symbol holds the
    // text and never its UTF-8 bytes taken as other characters.
    m_symbol->input_mode = UNICODE_MODE;
    // A scanner finds a symbol only with its blank margins; they also keep
    // symbols of neighbouring cells apart.
    m_symbol->output_options |= BARCODE_QUIET_ZONES;
}

HBarcodePainter::~HBarcodePainter()
{
    ZBarcode_Delete(m_symbol);
}

void HBarcodePainter::setSymbology(int symbology)
{
    if (m_symbol)
        m_symbol->symbology = symbology;
}

int HBarcodePainter::symbology() const
{
    return m_symbol ? m_symbol->symbology : 0;
}

void HBarcodePainter::setInputMode(int mode)
{
    if (m_symbol)
        m_symbol->input_mode = mode;
}

void HBarcodePainter::setSecurityLevel(int level)
{
    if (m_symbol)
        m_symbol->option_1 = level;
}

void HBarcodePainter::setWidth(int width)
{
    if (m_symbol)
        m_symbol->option_2 = width;
}

void HBarcodePainter::setOption3(int option)
{
    if (m_symbol)
        m_symbol->option_3 = option;
}

void HBarcodePainter::setWhitespace(int width)
{
    if (m_symbol)
        m_symbol->whitespace_width = width;
}

void HBarcodePainter::setHideText(bool hide)
{
    if (m_symbol)
        m_symbol->show_hrt = hide ? 0 : 1;
}

bool HBarcodePainter::render(QPainter &painter, const QRectF &rect, AspectMode mode)
{
    m_errorText.clear();
    if (!m_symbol) {
        m_errorText = QStringLiteral("out of memory");
        return false;
    }
    // Output buffers of an earlier render go first; the settings stay.
    ZBarcode_Clear(m_symbol);
    if (m_text.isEmpty()) {
        m_errorText = QStringLiteral("no input data");
        return false;
    }
    const QByteArray data = encodedData(m_symbol->symbology, m_text, &m_errorText);
    if (data.isEmpty())
        return false;
    int result = ZBarcode_Encode(
        m_symbol, reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    if (result < ZINT_ERROR)
        result = ZBarcode_Buffer_Vector(m_symbol, 0);
    m_errorText = QString::fromUtf8(m_symbol->errtxt);
    const zint_vector *vector = m_symbol->vector;
    if (result >= ZINT_ERROR || !vector || vector->width <= 0 || vector->height <= 0)
        return false;

    // ---- placement ----
    // Linear symbols stretch: their bars may be of any height, and their
    // width is what a scanner needs. Matrix symbols keep their proportions.
    const bool fixedRatio = mode == KeepAspectRatio
        && ZBarcode_Cap(m_symbol->symbology, ZINT_CAP_FIXED_RATIO) != 0;
    SymbolToDevice m { rect.x(), rect.y(), rect.width() / vector->width,
        rect.height() / vector->height };
    if (fixedRatio)
        m.scaleX = m.scaleY = std::min(m.scaleX, m.scaleY);
    // On pixels a module of fractional width comes out as bars of uneven
    // widths, which scanners misread: modules take whole pixels where the
    // rectangle allows one pixel a module at least.
    const int device = painter.device() ? painter.device()->devType() : 0;
    const bool pixels = device == QInternal::Image || device == QInternal::Pixmap;
    // Device pixels per unit of the painter (a scaled painter draws a
    // picture larger than its cell).
    const double perUnit = std::abs(painter.deviceTransform().m11());
    if (pixels && perUnit > 0.0) {
        double module = 0.0;
        for (const zint_vector_rect *r = vector->rectangles; r; r = r->next)
            if (r->width > 0 && (module == 0.0 || r->width < module))
                module = r->width;
        const auto snap = [module, perUnit](double scale) {
            const double whole = std::floor(scale * module * perUnit);
            return module > 0.0 && whole >= 1.0 ? whole / (module * perUnit) : scale;
        };
        m.scaleX = snap(m.scaleX);
        if (fixedRatio)
            m.scaleY = m.scaleX;
    }
    m.originX += (rect.width() - vector->width * m.scaleX) / 2.0;
    m.originY += (rect.height() - vector->height * m.scaleY) / 2.0;
    if (pixels && perUnit > 0.0) {
        m.originX = std::round(m.originX * perUnit) / perUnit;
        m.originY = std::round(m.originY * perUnit) / perUnit;
    }
    if (m.scaleX <= 0 || m.scaleY <= 0)
        return true;

    // ---- drawing, background first ----
    painter.save();
    painter.fillRect(m.map(0, 0, vector->width, vector->height), Qt::white);
    for (const zint_vector_rect *r = vector->rectangles; r; r = r->next)
        painter.fillRect(m.map(r->x, r->y, r->width, r->height), rectColour(r->colour));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const zint_vector_hexagon *h = vector->hexagons; h; h = h->next)
        painter.drawPolygon(hexagon(*h, m));
    for (const zint_vector_circle *c = vector->circles; c; c = c->next) {
        // A non-zero colour draws with the background (the bull's eye gaps).
        const QColor colour = c->colour ? Qt::white : Qt::black;
        const QPointF centre = m.map(c->x, c->y);
        if (c->width > 0) {
            // The diameter is the ring's inner one; the pen runs along the
            // middle of the ring.
            const double radius = (c->diameter + c->width) / 2.0;
            QPen pen(colour);
            pen.setWidthF(c->width * m.scaleX);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(centre, radius * m.scaleX, radius * m.scaleY);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(centre, c->diameter / 2.0 * m.scaleX, c->diameter / 2.0 * m.scaleY);
        }
    }
    for (const zint_vector_string *s = vector->strings; s; s = s->next)
        drawString(painter, *s, m);
    painter.restore();
    return true;
}
