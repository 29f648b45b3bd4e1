#include "tabulex/engine/HRepeatedRowInfo.h"

#include "spreadsheet/model/HColumnAttribute.h"
#include "tabulex/engine/HDBExpandEngine.h"

namespace {

// Summed heights from first to last inclusive, in list order; hidden rows
// count 0. 0 when first is not in the list; the walk stops at the list's end
// when last is never met.
int spanHeight(HDBExpandEngine &engine, HRowAttribute *first, HRowAttribute *last)
{
    if (!first)
        return 0;
    auto it = engine.m_rowPositions.value(first, engine.m_rows.end());
    int height = 0;
    for (; it != engine.m_rows.end(); ++it) {
        const HRowAttribute *row = *it;
        if (row->m_isVisible)
            height += row->m_height;
        if (row == last)
            break;
    }
    return height;
}

} // namespace

HRepeatedRowInfo::HRepeatedRowInfo(HDBExpandEngine *engine)
    : m_engine(engine)
{
    clear();
}

void HRepeatedRowInfo::clear()
{
    m_headRowCount = 0;
    m_footRowCount = 0;
    m_bodyRowCount = 0;
    m_headHeight = 0;
    m_footHeight = 0;
    m_headFirstRow = m_headLastRow = nullptr;
    m_footFirstRow = m_footLastRow = nullptr;
    m_bodyFirstRow = m_bodyLastRow = nullptr;
}

void HRepeatedRowInfo::calcRowHeight()
{
    if (!m_engine)
        return;
    m_headHeight = spanHeight(*m_engine, m_headFirstRow, m_headLastRow);
    m_footHeight = spanHeight(*m_engine, m_footFirstRow, m_footLastRow);
}
