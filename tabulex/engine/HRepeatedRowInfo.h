#pragma once
// One repeated row group of an engine's output rows: head rows repeated at
// the top and foot rows at the bottom of every page over which its body
// rows run. A plain record, copied by value into the engine's list; the rows
// are the engine's output row attributes (borrowed).
#include <QList>

class HDBExpandEngine;
struct HRowAttribute;

class HRepeatedRowInfo {
public:
    explicit HRepeatedRowInfo(HDBExpandEngine *engine = nullptr);

    // Counts and heights 0, rows null; the break lists keep their content.
    void clear();
    // Head and foot heights from the engine's output rows (hidden rows 0).
    void calcRowHeight();

    HDBExpandEngine *m_engine = nullptr;
    int m_headRowCount = 0;
    HRowAttribute *m_headFirstRow = nullptr;
    HRowAttribute *m_headLastRow = nullptr;
    int m_headHeight = 0;
    int m_footRowCount = 0;
    HRowAttribute *m_footFirstRow = nullptr;
    HRowAttribute *m_footLastRow = nullptr;
    int m_footHeight = 0;
    HRowAttribute *m_bodyFirstRow = nullptr;
    HRowAttribute *m_bodyLastRow = nullptr;
    int m_bodyRowCount = 0;
    // Body rows at which a page begins. The row itself is kept, so rows
    // inserted before it do not move it.
    QList<HRowAttribute *> m_breakPositions;
    // Output row index of each break position as of the last renumbering.
    QList<int> m_breakRowIndexes;
};
