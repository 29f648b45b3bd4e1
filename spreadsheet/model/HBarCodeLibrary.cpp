/*
 * Keeps bar-code settings as separately allocated copies in one list, and streams a single setting
 * as a flag and a number. A lookup scans the list from the front and can hand over to append()
 * when nothing matches. Each entry and the pool itself are counted once, so the add and minus
 * calls must stay paired.
 */
#include "spreadsheet/model/HBarCodeLibrary.h"

#include "spreadsheet/model/HCommon.h"

QDataStream &operator<<(QDataStream &out, const HBarCodeInfo &info)
{
    out << info.m_hideText << qint32(info.m_symbol);
    return out;
}

QDataStream &operator>>(QDataStream &in, HBarCodeInfo &info)
{
    qint32 symbol = 0;
    in >> info.m_hideText >> symbol;
    info.m_symbol = symbol;
    return in;
}

HBarCodeLibrary::HBarCodeLibrary(HSpreadsheet *spreadsheet)
    : m_infos(new QList<HBarCodeInfo *>)
    , m_spreadsheet(spreadsheet)
{
    addMallocCount();
    append(HBarCodeInfo());
}

HBarCodeLibrary::~HBarCodeLibrary()
{
    clear();
    delete m_infos;
    minusMallocCount();
}

int HBarCodeLibrary::count() const
{
    return m_infos->size();
}

HBarCodeInfo *HBarCodeLibrary::at(int index) const
{
    return m_infos->value(index, nullptr);
}

int HBarCodeLibrary::append(const HBarCodeInfo &info)
{
    // An index past 65535 would wrap in the cell's 16-bit property.
    if (m_infos->size() >= MaxEntries)
        return -1;
    m_infos->append(new HBarCodeInfo(info));
    addMallocCount();
    return m_infos->size() - 1;
}

int HBarCodeLibrary::find(const HBarCodeInfo &info, bool append)
{
    for (int i = 0; i < m_infos->size(); ++i) {
        if (*m_infos->at(i) == info)
            return i;
    }
    // The parameter hides the method of the same name, so the call needs this->.
    return append ? this->append(info) : -1;
}

void HBarCodeLibrary::clear()
{
    for (HBarCodeInfo *info : qAsConst(*m_infos)) {
        delete info;
        minusMallocCount();
    }
    m_infos->clear();
}
