#pragma once
// Attributes of one column and of one row: the records that the workbook's
// column and row pools hold (HColumnLibrary, HRowLibrary). Plain values;
// sizes are pixels, colours 0xAARRGGBB.
//
// Stream form: one QByteArray whose content is written through a second data
// stream. Sizes are stored divided by g_logicalDpi and scaled back on reading;
// the background colour is not stored, so a record read from a stream keeps
// the colour it had before reading.
#include "spreadsheet/model/HStyle.h"

class QDataStream;

struct HColumnAttribute
{
    int m_width = 0;
    bool m_isVisible = false;
    bool m_isPageLine = false;      // a page boundary follows the column
    bool m_isManualPaging = false;  // the user placed a page break here
    unsigned int m_bkColor = 0;

    bool operator==(const HColumnAttribute &other) const
    {
        return m_width == other.m_width && m_isVisible == other.m_isVisible
            && m_isPageLine == other.m_isPageLine && m_isManualPaging == other.m_isManualPaging
            && m_bkColor == other.m_bkColor;
    }
    bool operator!=(const HColumnAttribute &other) const { return !(*this == other); }
};

struct HRowAttribute
{
    int m_height = 0;
    bool m_isVisible = false;
    bool m_isPageLine = false;      // a page boundary follows the row
    bool m_isManualPaging = false;  // the user placed a page break here
    unsigned int m_bkColor = 0;
    HStyle::HRepeatedRowType m_repeatedRowType = HStyle::RepeatedRowType_None;

    bool operator==(const HRowAttribute &other) const
    {
        return m_height == other.m_height && m_isVisible == other.m_isVisible
            && m_isPageLine == other.m_isPageLine && m_isManualPaging == other.m_isManualPaging
            && m_bkColor == other.m_bkColor && m_repeatedRowType == other.m_repeatedRowType;
    }
    bool operator!=(const HRowAttribute &other) const { return !(*this == other); }
};

// Defined in HColumnLibrary.cpp and HRowLibrary.cpp. A truncated record marks
// the outer stream ReadCorruptData.
QDataStream &operator<<(QDataStream &out, const HColumnAttribute &attr);
QDataStream &operator>>(QDataStream &in, HColumnAttribute &attr);
QDataStream &operator<<(QDataStream &out, const HRowAttribute &attr);
QDataStream &operator>>(QDataStream &in, HRowAttribute &attr);
