#pragma once
// The workbook's font pool. Cells hold an index; entry 0 is the default font
// (the translated "DefaultFontName", 9 points). Entries are owned, shared,
// never changed in place and never removed while the workbook lives.
// Appending does not look for an equal entry: callers find first. A hash of
// the font's main attributes narrows find to a few candidates.
#include <QList>
#include <QMultiHash>

class HFont;
class HSpreadsheet;

class HFontLibrary
{
public:
    // Cells store font indices as unsigned 16-bit numbers: indices 0..65535.
    static constexpr int MaxEntries = 65536;

    explicit HFontLibrary(HSpreadsheet *spreadsheet);
    virtual ~HFontLibrary();

    int count() const;
    // The entry, or null for an index outside the pool.
    HFont *at(int index) const;

    // Returns the new index and owns `font` from then on; -1 when the pool is
    // full, and then `font` stays the caller's.
    int appendFont(HFont *font);
    // First entry equal as a QFont; -1 if none.
    int find(const HFont &font) const;

    // Deletes every font, entry 0 included; it is not re-created.
    void clearFonts();

private:
    // The owning workbook; the pool itself does not read it.
    [[maybe_unused]] HSpreadsheet *m_spreadsheet = nullptr;
    QList<HFont *> *m_fonts = nullptr;
    QMultiHash<uint, int> m_byHash; // fontHash -> indices of the fonts with it
};
