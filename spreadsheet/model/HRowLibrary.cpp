/*
 * Builds row attributes, hands them to the shared pool and converts them to and from the binary
 * stream. getInitRowAttr allocates a record that initRowAttr fills, and the appendRow overloads
 * pass records on to the pool. In the stream an attribute is one byte array without the background
 * colour.
 */
#include "spreadsheet/model/HRowLibrary.h"

#include <QByteArray>
#include <QDataStream>

#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

HRowLibrary::HRowLibrary(HSpreadsheet *spreadsheet)
    : QObject(spreadsheet)
    , HAttributePool(&getInitRowAttr)
    , m_spreadsheet(spreadsheet)
{
}

HRowLibrary::~HRowLibrary() = default;

int HRowLibrary::appendRow(HRowAttribute *attr)
{
    return append(attr);
}

int HRowLibrary::appendRow(const HRowAttribute &attr)
{
    return append(attr);
}

void HRowLibrary::initRowAttr(HRowAttribute &attr)
{
    attr.m_height = int(26 * g_logicalDpi);
    initFlags(attr);
}

HRowAttribute *HRowLibrary::getInitRowAttr(bool isDataRow)
{
    // Header and data rows share one height; the flag mirrors the column pool.
    Q_UNUSED(isDataRow)
    HRowAttribute *attr = newRecord(&initRowAttr);
    // Replaces the scaled height set by initRowAttr: at scale 1.5 that was 39, here it becomes 26.
    attr->m_height = 26;
    return attr;
}

const HRowAttribute *HRowLibrary::getDefaultRowAttr()
{
    return defaultAttr(&getInitRowAttr);
}

// ---- Binary stream ----

QDataStream &operator<<(QDataStream &out, const HRowAttribute &attr)
{
    QByteArray bytes;
    QDataStream content(&bytes, QIODevice::WriteOnly);
    // The height is stored without the scale: 39 at scale 1.5 is written as 26 and read back as
    // 39. operator>> relies on this field order and these widths.
    content << qint32(attr.m_height / g_logicalDpi) << attr.m_isPageLine << attr.m_isVisible
            << attr.m_isManualPaging << qint16(attr.m_repeatedRowType);
    return out << bytes;
}

QDataStream &operator>>(QDataStream &in, HRowAttribute &attr)
{
    QByteArray bytes;
    in >> bytes;
    QDataStream content(bytes);
    qint32 height = 0;
    bool isPageLine = false;
    bool isVisible = false;
    bool isManualPaging = false;
    qint16 repeatedRowType = 0;
    content >> height >> isPageLine >> isVisible >> isManualPaging >> repeatedRowType;
    // A short record leaves the attribute as it was rather than half-read.
    if (content.status() != QDataStream::Ok) {
        // The inner stream's failure does not reach `in` by itself, so callers would miss it.
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    attr.m_height = int(height * g_logicalDpi);
    attr.m_isPageLine = isPageLine;
    attr.m_isVisible = isVisible;
    attr.m_isManualPaging = isManualPaging;
    attr.m_repeatedRowType = HStyle::HRepeatedRowType(repeatedRowType);
    return in;
}
