#include "spreadsheet/model/HColumnLibrary.h"

#include <QByteArray>
#include <QDataStream>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

HColumnLibrary::HColumnLibrary(HSpreadsheet *spreadsheet)
    : QObject(spreadsheet)
    , m_spreadsheet(spreadsheet)
    , m_list(new QList<HColumnAttribute *>)
{
    appendColumn(getInitColumnAttr(false));
    appendColumn(getInitColumnAttr(true));
    HColumnAttribute *paged = getInitColumnAttr(true);
    paged->m_isPageLine = true;
    appendColumn(paged);
}

HColumnLibrary::~HColumnLibrary()
{
    clear();
    delete m_list;
    if (m_defaultAttr) {
        delete m_defaultAttr;
        minusMallocCount();
    }
}

int HColumnLibrary::count() const
{
    return m_list->size();
}

const HColumnAttribute *HColumnLibrary::at(int index) const
{
    if (m_list->isEmpty())
        return nullptr;
    return m_list->at(qBound(0, index, m_list->size() - 1));
}

int HColumnLibrary::appendColumn(HColumnAttribute *attr)
{
    if (!attr)
        return -1;
    m_list->append(attr);
    return m_list->size() - 1;
}

int HColumnLibrary::appendColumn(const HColumnAttribute &attr)
{
    addMallocCount();
    return appendColumn(new HColumnAttribute(attr));
}

int HColumnLibrary::find(const HColumnAttribute &attr) const
{
    for (int i = 0; i < m_list->size(); ++i) {
        if (*m_list->at(i) == attr)
            return i;
    }
    return -1;
}

void HColumnLibrary::clear()
{
    for (HColumnAttribute *attr : qAsConst(*m_list)) {
        delete attr;
        minusMallocCount();
    }
    m_list->clear();
}

void HColumnLibrary::initColumnAttr(HColumnAttribute &attr)
{
    attr.m_width = int(80 * g_logicalDpi);
    attr.m_isVisible = true;
    attr.m_isPageLine = false;
    attr.m_isManualPaging = false;
    attr.m_bkColor = 0xFFFFFFFF;
}

HColumnAttribute *HColumnLibrary::getInitColumnAttr(bool isDataColumn)
{
    addMallocCount();
    auto *attr = new HColumnAttribute;
    initColumnAttr(*attr);
    attr->m_width = isDataColumn ? 80 : 60;
    return attr;
}

const HColumnAttribute *HColumnLibrary::getDefaultColumnAttr()
{
    if (!m_defaultAttr)
        m_defaultAttr = getInitColumnAttr(true);
    return m_defaultAttr;
}

// ---- Binary stream ----

QDataStream &operator<<(QDataStream &out, const HColumnAttribute &attr)
{
    QByteArray bytes;
    QDataStream content(&bytes, QIODevice::WriteOnly);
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
