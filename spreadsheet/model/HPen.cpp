/*
 * Converts line widths between pixels and three classes, and keeps each pen's QPen in step with
 * its style, width and colour. The value and copy constructors, assignment and stream reading set
 * the fields and then call initPen, which needs the QPen that init() allocates. Streams carry a
 * class instead of pixels, so a width is rebuilt for the reader's g_logicalDpiX.
 */
#include "spreadsheet/model/HPen.h"

#include <QPen>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"

double getLineWidth(HStyle::HLineWidthType type, int dpi)
{
    // Same operand order as getLineWidthType, so a class width lies exactly on
    // its boundary there and maps back to its own class.
    switch (type) {
    case HStyle::LineWidthType2:
        return dpi * 1.2 / 72;
    case HStyle::LineWidthType3:
        return dpi * 1.8 / 72;
    default:
        return dpi * 0.6 / 72;
    }
}

HStyle::HLineWidthType getLineWidthType(double width, int dpi)
{
    // At 96 dpi the bounds are 1.6 and 0.8 pixels: 1.6 gives LineWidthType2, 1.7 gives
    // LineWidthType3.
    if (width > 1.2 * dpi / 72)
        return HStyle::LineWidthType3;
    if (width > 0.6 * dpi / 72)
        return HStyle::LineWidthType2;
    return HStyle::LineWidthType1;
}

HPen::HPen(QObject *parent)
    : QObject(parent)
{
    addMallocCount();
    init();
}

HPen::HPen(HStyle::HPenStyle style, double width, const QColor &color)
    : QObject(nullptr)
{
    addMallocCount();
    init();
    m_penStyle = style;
    m_width = width;
    m_color = color;
    initPen(m_penStyle, m_width, m_color);
}

HPen::HPen(const HPen &other)
    : QObject(other.parent())
{
    addMallocCount();
    // Allocates a separate QPen, because each destructor deletes its own.
    init();
    m_penStyle = other.m_penStyle;
    m_width = other.m_width;
    m_color = other.m_color;
    initPen(m_penStyle, m_width, m_color);
}

HPen::~HPen()
{
    delete m_pen;
    minusMallocCount(); // the QPen
    minusMallocCount(); // this pen
}

void HPen::init()
{
    m_penStyle = HStyle::NoPen;
    m_width = 0.6 * g_logicalDpiX / 72;
    m_color = QColor(Qt::black);
    m_pen = new QPen;
    addMallocCount();
}

HPen &HPen::operator=(const HPen &other)
{
    m_penStyle = other.m_penStyle;
    m_width = other.m_width;
    m_color = other.m_color;
    // Updates the existing QPen in place, so pointers from getPen() stay valid.
    initPen(m_penStyle, m_width, m_color);
    return *this;
}

bool HPen::operator==(const HPen &other) const
{
    return m_penStyle == other.m_penStyle && m_width == other.m_width && m_color == other.m_color;
}

void HPen::initPen(HStyle::HPenStyle style, double width, const QColor &color)
{
    m_pen->setColor(color);
    m_pen->setWidthF(width);
    // A streamed style can be any 16-bit number; m_penStyle keeps it, but only 0-5 reach Qt.
    if (style >= HStyle::NoPen && style <= HStyle::DashDotDotLine)
        m_pen->setStyle(static_cast<Qt::PenStyle>(style));
}

// ---- Binary stream ----

QDataStream &operator<<(QDataStream &out, const HPen &pen)
{
    // The order must match operator>>. At 96 dpi, 1.7 pixels goes out as LineWidthType3 and
    // returns as 2.4.
    out << qint16(pen.m_penStyle) << pen.m_color
        << qint16(getLineWidthType(pen.m_width, int(g_logicalDpiX)));
    return out;
}

QDataStream &operator>>(QDataStream &in, HPen &pen)
{
    qint16 style = 0;
    qint16 widthType = 0;
    QColor color;
    in >> style >> color >> widthType;
    pen.m_penStyle = static_cast<HStyle::HPenStyle>(style);
    pen.m_color = color;
    pen.m_width = getLineWidth(static_cast<HStyle::HLineWidthType>(widthType), int(g_logicalDpiX));
    pen.initPen(pen.m_penStyle, pen.m_width, pen.m_color);
    return in;
}
