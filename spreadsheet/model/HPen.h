#pragma once
// One border pen: style, width in pixels at g_logicalDpiX, colour, and the
// QPen built from them for drawing (owned). Streams keep the width only as its
// class (0.6, 1.2 or 1.8 points), so every stored border has one of three
// thicknesses. Live pens and their QPens count in the allocation counter.
#include <QColor>
#include <QDataStream>
#include <QObject>

#include "spreadsheet/model/HStyle.h"

class QPen;

// Pixels of a width class at `dpi`; a number outside 0-2 gives the 0.6-point
// width.
double getLineWidth(HStyle::HLineWidthType type, int dpi);
// Class of a width in pixels at `dpi`; a width exactly on a class boundary
// falls into the lower class, so getLineWidthType(getLineWidth(k)) is k.
HStyle::HLineWidthType getLineWidthType(double width, int dpi);

class HPen : public QObject
{
    Q_OBJECT

public:
    // No pen, 0.6 points wide, black; the QPen stays default until initPen.
    explicit HPen(QObject *parent = nullptr);
    HPen(HStyle::HPenStyle style, double width, const QColor &color);
    // Takes the parent of `other`.
    HPen(const HPen &other);
    ~HPen() override;

    HPen &operator=(const HPen &other);
    // Widths compare exactly.
    bool operator==(const HPen &other) const;
    bool operator!=(const HPen &other) const { return !(*this == other); }

    // Brings the QPen in line with the values; a style outside 0-5 leaves its
    // Qt style as it was.
    void initPen(HStyle::HPenStyle style, double width, const QColor &color);

    HStyle::HPenStyle getPenStyle() const { return m_penStyle; }
    double getWidth() const { return m_width; }
    QColor getColor() const { return m_color; }
    QPen *getPen() const { return m_pen; }

    friend QDataStream &operator<<(QDataStream &out, const HPen &pen);
    friend QDataStream &operator>>(QDataStream &in, HPen &pen);

private:
    void init();

    HStyle::HPenStyle m_penStyle = HStyle::NoPen;
    double m_width = 0.0;
    QColor m_color;
    QPen *m_pen = nullptr;
};
