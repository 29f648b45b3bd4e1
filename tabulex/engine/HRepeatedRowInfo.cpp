#include "tabulex/engine/HRepeatedRowInfo.h"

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
    // Filled in with the pagination.
}
