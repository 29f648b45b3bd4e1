#pragma once
// The workbook's pen pool. Cells hold an index per border side; entry 0 is the
// pen of every side of a new cell (no pen, 0.6 points, black). Entries are
// owned, shared by every side that holds their index, never changed in place
// and never removed while the workbook lives. Appending does not look for an
// equal entry: callers find first and append on -1. A hash from the pen's
// values to the first equal entry keeps find constant-time for large pools.
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>

#include "spreadsheet/model/HStyle.h"

class HPen;
class HSpreadsheet;

class HPenLibrary : public QObject
{
    Q_OBJECT

public:
    // Cells store pen indices as unsigned 16-bit numbers: indices 0..65535.
    static constexpr int MaxEntries = 65536;

    // A child of `spreadsheet` (which may be null).
    explicit HPenLibrary(HSpreadsheet *spreadsheet);
    ~HPenLibrary() override;

    int count() const;
    // The entry, or null for an index outside the pool.
    HPen *at(int index) const;

    // Returns the new index and owns `pen` from then on; -1 when the pool is
    // full, and then `pen` stays the caller's.
    int appendPen(HPen *pen);
    // A new pen from the values; the new index, or -1 when the pool is full.
    int appendPen(HStyle::HPenStyle style, double width, const QColor &color);

    // First entry with equal style, colour and exactly equal width; -1 if none.
    int find(HStyle::HPenStyle style, double width, const QColor &color) const;
    int find(const HPen &pen) const;

    // Deletes every pen, entry 0 included.
    void clear();

    // Key of the lookup hash: equal exactly when HPen::operator== holds.
    struct Key {
        int style;
        double width;
        QColor color;
        bool operator==(const Key &o) const
        {
            return style == o.style && width == o.width && color == o.color;
        }
    };

private:
    HSpreadsheet *m_spreadsheet = nullptr;
    QList<HPen *> *m_pens = nullptr;
    QHash<Key, int> m_firstIndex; // values -> lowest index holding them
};

uint qHash(const HPenLibrary::Key &key, uint seed = 0);
