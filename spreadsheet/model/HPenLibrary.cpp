#include "spreadsheet/model/HPenLibrary.h"

#include "spreadsheet/model/HPen.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

HPenLibrary::HPenLibrary(HSpreadsheet *spreadsheet)
    : QObject(spreadsheet)
    , m_spreadsheet(spreadsheet)
    , m_pens(new QList<HPen *>)
{
    appendPen(new HPen(HStyle::NoPen, 0.6 * g_logicalDpiX / 72, QColor(Qt::black)));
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
    const int index = m_pens->size() - 1;
    // An equal pen appended again keeps the hash on the first entry, which is
    // the one find returns.
    const Key key {pen->getPenStyle(), pen->getWidth(), pen->getColor()};
    if (!m_firstIndex.contains(key))
        m_firstIndex.insert(key, index);
    return index;
}

int HPenLibrary::appendPen(HStyle::HPenStyle style, double width, const QColor &color)
{
    if (m_pens->size() >= MaxEntries)
        return -1;
    return appendPen(new HPen(style, width, color));
}

int HPenLibrary::find(HStyle::HPenStyle style, double width, const QColor &color) const
{
    return m_firstIndex.value(Key {style, width, color}, -1);
}

int HPenLibrary::find(const HPen &pen) const
{
    return find(pen.getPenStyle(), pen.getWidth(), pen.getColor());
}

void HPenLibrary::clear()
{
    qDeleteAll(*m_pens);
    m_pens->clear();
    m_firstIndex.clear();
}

uint qHash(const HPenLibrary::Key &key, uint seed)
{
    // 0.0 and -0.0 are equal widths and must hash alike; equal colours have
    // equal rgba values.
    const double width = key.width == 0.0 ? 0.0 : key.width;
    return ::qHash(key.style, seed) ^ ::qHash(width, seed * 31 + 1)
        ^ ::qHash(quint64(key.color.rgba64()), seed * 17 + 7);
}
