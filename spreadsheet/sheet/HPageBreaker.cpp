#include "spreadsheet/sheet/HPageBreaker.h"

HPageBreaker::HPageBreaker(double pageExtent, double firstLead, double repeatedLead)
    : m_pageExtent(pageExtent)
    , m_repeatedLead(repeatedLead)
    , m_used(firstLead)
{
}

bool HPageBreaker::addLine(double size, bool isManualBreak)
{
    m_used += size;
    if (!isManualBreak && m_used <= m_pageExtent)
        return false;
    // The line opens the next page. Only its shown size counts: a hidden line
    // that carries a break takes no room on the page it opens.
    m_used = size + m_repeatedLead;
    return true;
}
