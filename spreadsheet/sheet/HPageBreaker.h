#pragma once
// Splits one run of columns or rows into printed pages. Pure computation, no
// sheet and no painter, so it is tested headless; sizes are device pixels.
//
// Lines are fed in order. Every page carries a lead beside its body (the
// fixed lines repeated on it and the foot lines): the first page starts with
// `firstLead`, each later one with `repeatedLead`. A line begins a new page
// when it carries a manual break or when the sizes summed since the last page
// start, lead included, exceed the page extent; the new page then holds that
// line and its lead. A line larger than a page therefore gets a page of its
// own, and so does the line after it.
class HPageBreaker
{
public:
    HPageBreaker(double pageExtent, double firstLead, double repeatedLead);

    // Feeds the next line with its shown size (0 for a hidden line) and
    // returns whether a page begins at it.
    bool addLine(double size, bool isManualBreak);
    // Extent of the page being filled, lead included.
    double usedExtent() const { return m_used; }

private:
    double m_pageExtent = 0;
    double m_repeatedLead = 0;
    double m_used = 0;
};
