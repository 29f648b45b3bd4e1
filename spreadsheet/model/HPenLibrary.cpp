#include "spreadsheet/model/HPenLibrary.h"

#include "spreadsheet/model/HPen.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

HPenLibrary::HPenLibrary(HSpreadsheet *spreadsheet)
    : QObject(spreadsheet)
    , m_spreadsheet(spreadsheet)
    , m_pens(new QList<HPen *>)
{
    m_pens->append(new HPen(HStyle::NoPen, 0.6 * g_logicalDpiX / 72, QColor(Qt::black)));
}

HPenLibrary::~HPenLibrary()
{
    clear();
    delete m_pens;
}

int HPenLibrary::count() const
{
    return m_pens->size();
}

HPen *HPenLibrary::at(int index) const
{
    return m_pens->value(index, nullptr);
}

int HPenLibrary::appendPen(HPen *pen)
{
    // An index past 65535 would wrap in the cell's 16-bit field and silently
    // point at another pen.
    if (m_pens->size() >= MaxEntries)
        return -1;
    m_pens->append(pen);
    return m_pens->size() - 1;
}

int HPenLibrary::appendPen(HStyle::HPenStyle style, double width, const QColor &color)
{
    if (m_pens->size() >= MaxEntries)
        return -1;
    return appendPen(new HPen(style, width, color));
}

int HPenLibrary::find(HStyle::HPenStyle style, double width, const QColor &color) const
{
    for (int i = 0; i < m_pens->size(); ++i) {
        const HPen *pen = m_pens->at(i);
        if (pen->getPenStyle() == style && pen->getWidth() == width && pen->getColor() == color)
            return i;
    }
    return -1;
}

int HPenLibrary::find(const HPen &pen) const
{
    return find(pen.getPenStyle(), pen.getWidth(), pen.getColor());
}

void HPenLibrary::clear()
{
    qDeleteAll(*m_pens);
    m_pens->clear();
}
