#include "spreadsheet/model/HRowLibrary.h"

#include <QByteArray>
#include <QDataStream>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

HRowLibrary::HRowLibrary(HSpreadsheet *spreadsheet)
    : QObject(spreadsheet)
    , m_spreadsheet(spreadsheet)
    , m_list(new QList<HRowAttribute *>)
{
    appendRow(getInitRowAttr(false));
    appendRow(getInitRowAttr(true));
    HRowAttribute *paged = getInitRowAttr(true);
    paged->m_isPageLine = true;
    appendRow(paged);
}

HRowLibrary::~HRowLibrary()
{
    clear();
    delete m_list;
    if (m_defaultAttr) {
        delete m_defaultAttr;
        minusMallocCount();
    }
}

int HRowLibrary::count() const
{
    return m_list->size();
}

const HRowAttribute *HRowLibrary::at(int index) const
{
    if (m_list->isEmpty())
        return nullptr;
    return m_list->at(qBound(0, index, m_list->size() - 1));
}

int HRowLibrary::appendRow(HRowAttribute *attr)
{
    if (!attr)
        return -1;
    m_list->append(attr);
    return m_list->size() - 1;
}

int HRowLibrary::appendRow(const HRowAttribute &attr)
{
    addMallocCount();
    return appendRow(new HRowAttribute(attr));
}

int HRowLibrary::find(const HRowAttribute &attr) const
{
    for (int i = 0; i < m_list->size(); ++i) {
        if (*m_list->at(i) == attr)
            return i;
    }
    return -1;
}

void HRowLibrary::clear()
{
    for (HRowAttribute *attr : qAsConst(*m_list)) {
        delete attr;
        minusMallocCount();
    }
    m_list->clear();
}

void HRowLibrary::initRowAttr(HRowAttribute &attr)
{
    attr.m_height = int(26 * g_logicalDpi);
    attr.m_isVisible = true;
    attr.m_isPageLine = false;
    attr.m_isManualPaging = false;
    attr.m_bkColor = 0xFFFFFFFF;
}

HRowAttribute *HRowLibrary::getInitRowAttr(bool isDataRow)
{
    // Header and data rows share one height; the flag mirrors the column pool.
    Q_UNUSED(isDataRow)
    addMallocCount();
    auto *attr = new HRowAttribute;
    initRowAttr(*attr);
    attr->m_height = 26;
    return attr;
}

const HRowAttribute *HRowLibrary::getDefaultRowAttr()
{
    if (!m_defaultAttr)
        m_defaultAttr = getInitRowAttr(true);
    return m_defaultAttr;
}

// ---- Binary stream ----

QDataStream &operator<<(QDataStream &out, const HRowAttribute &attr)
{
    QByteArray bytes;
    QDataStream content(&bytes, QIODevice::WriteOnly);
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
