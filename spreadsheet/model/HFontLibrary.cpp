#include "spreadsheet/model/HFontLibrary.h"

#include <QObject>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFont.h"

namespace {
// Built from attributes that QFont::operator== compares, so equal fonts hash
// alike; the rest is settled by the comparison itself.
uint fontHash(const QFont &font)
{
    return qHash(font.QFont::family()) ^ qHash(font.pointSizeF()) ^ uint(font.pixelSize() * 31)
        ^ uint(font.weight() << 8) ^ uint(font.style() << 16) ^ uint(font.underline() << 20);
}
} // namespace

HFontLibrary::HFontLibrary(HSpreadsheet *spreadsheet)
    : m_spreadsheet(spreadsheet)
    , m_fonts(new QList<HFont *>)
{
    addMallocCount();
    // The installation's translation names the default font, possibly by a
    // display name that setFamily turns into the installed family.
    appendFont(new HFont(QObject::tr("DefaultFontName"), 9, -1, false));
}

HFontLibrary::~HFontLibrary()
{
    clearFonts();
    delete m_fonts;
    minusMallocCount();
}

int HFontLibrary::count() const
{
    return m_fonts->size();
}

HFont *HFontLibrary::at(int index) const
{
    return m_fonts->value(index, nullptr);
}

int HFontLibrary::appendFont(HFont *font)
{
    // An index past 65535 would wrap in the cell's 16-bit field.
    if (m_fonts->size() >= MaxEntries)
        return -1;
    addMallocCount();
    m_fonts->append(font);
    const int index = m_fonts->size() - 1;
    m_byHash.insert(fontHash(*font), index);
    return index;
}

int HFontLibrary::find(const HFont &font) const
{
    // The first equal entry wins, as in a scan from entry 0.
    int first = -1;
    const QFont &wanted = font;
    const uint hash = fontHash(wanted);
    for (auto it = m_byHash.constFind(hash); it != m_byHash.constEnd() && it.key() == hash; ++it) {
        const int i = it.value();
        if ((first < 0 || i < first) && static_cast<const QFont &>(*m_fonts->at(i)) == wanted)
            first = i;
    }
    return first;
}

void HFontLibrary::clearFonts()
{
    for (HFont *font : qAsConst(*m_fonts)) {
        delete font;
        minusMallocCount();
    }
    m_fonts->clear();
    m_byHash.clear();
}
