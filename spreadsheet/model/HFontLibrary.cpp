#include "spreadsheet/model/HFontLibrary.h"

#include <QObject>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFont.h"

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
    return m_fonts->size() - 1;
}

int HFontLibrary::find(const HFont &font) const
{
    for (int i = 0; i < m_fonts->size(); ++i) {
        if (static_cast<const QFont &>(*m_fonts->at(i)) == font)
            return i;
    }
    return -1;
}

void HFontLibrary::clearFonts()
{
    for (HFont *font : qAsConst(*m_fonts)) {
        delete font;
        minusMallocCount();
    }
    m_fonts->clear();
}
