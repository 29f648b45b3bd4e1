/*
 * Supplies the column records for a pool whose storage and indexing are left to HAttributePool,
 * and turns single records into bytes and back. The pool is handed getInitColumnAttr at
 * construction, and the default record comes from the same function. The stream operators touch
 * only the record they are given, not the pool.
 */
#include "spreadsheet/model/HColumnLibrary.h"

#include <QByteArray>
#include <QDataStream>

#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

HColumnLibrary::HColumnLibrary(HSpreadsheet *spreadsheet)
    : QObject(spreadsheet)
    , HAttributePool(&getInitColumnAttr)
    , m_spreadsheet(spreadsheet)
{
}

HColumnLibrary::~HColumnLibrary() = default;

int HColumnLibrary::appendColumn(HColumnAttribute *attr)
{
    return append(attr);
}

int HColumnLibrary::appendColumn(const HColumnAttribute &attr)
{
    return append(attr);
}

void HColumnLibrary::initColumnAttr(HColumnAttribute &attr)
{
    attr.m_width = int(80 * g_logicalDpi);
    initFlags(attr);
}

HColumnAttribute *HColumnLibrary::getInitColumnAttr(bool isDataColumn)
{
    HColumnAttribute *attr = newRecord(&initColumnAttr);
    // Replaces the scaled width just set: at a g_logicalDpi of 1.5, initColumnAttr gives 120 but a
    // data column from here gets 80.
    attr->m_width = isDataColumn ? 80 : 60;
    return attr;
}

const HColumnAttribute *HColumnLibrary::getDefaultColumnAttr()
{
    return defaultAttr(&getInitColumnAttr);
}

// ---- Binary stream ----

QDataStream &operator<<(QDataStream &out, const HColumnAttribute &attr)
{
    QByteArray bytes;
    QDataStream content(&bytes, QIODevice::WriteOnly);
    // The reader depends on this field order. The division truncates, so at 1.25 a width of 101 is
    // stored as 80 and reads back as 100.
    content << attr.m_isPageLine << attr.m_isVisible << qint32(attr.m_width / g_logicalDpi)
            << attr.m_isManualPaging;
    return out << bytes;
}

QDataStream &operator>>(QDataStream &in, HColumnAttribute &attr)
{
    QByteArray bytes;
    in >> bytes;
    QDataStream content(bytes);
    bool isPageLine = false;
    bool isVisible = false;
    qint32 width = 0;
    bool isManualPaging = false;
    content >> isPageLine >> isVisible >> width >> isManualPaging;
    // A short record leaves the attribute as it was rather than half-read.
    if (content.status() != QDataStream::Ok) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    attr.m_isPageLine = isPageLine;
    attr.m_isVisible = isVisible;
    attr.m_width = int(width * g_logicalDpi);
    attr.m_isManualPaging = isManualPaging;
    return in;
}
