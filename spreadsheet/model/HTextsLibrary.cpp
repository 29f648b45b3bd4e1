#include "spreadsheet/model/HTextsLibrary.h"

#include <QHash>

#include <algorithm>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr size_t FirstSlotCount = 16;

} // namespace

HTextsLibrary::HTextsLibrary(HSpreadsheet *spreadsheet)
    : QObject(spreadsheet)
    , m_texts(new QList<QString>)
    , m_spreadsheet(spreadsheet)
{
    addMallocCount();
    findText(QString(), true);
}

HTextsLibrary::~HTextsLibrary()
{
    clearTexts();
    delete m_texts;
    minusMallocCount();
}

int HTextsLibrary::count() const
{
    return m_texts->size();
}

QString HTextsLibrary::at(int index) const
{
    if (m_texts->isEmpty())
        return QString();
    return m_texts->at(std::clamp(index, 0, m_texts->size() - 1));
}

size_t HTextsLibrary::slotOf(const QString &text, uint hash) const
{
    const size_t mask = m_slots.size() - 1;
    size_t slot = hash & mask;
    // The table is never full, so the walk meets an empty slot.
    while (m_slots[slot] >= 0 && m_texts->at(m_slots[slot]) != text)
        slot = (slot + 1) & mask;
    return slot;
}

void HTextsLibrary::enter(int index)
{
    m_slots[slotOf(m_texts->at(index), qHash(m_texts->at(index)))] = index;
}

void HTextsLibrary::grow()
{
    m_slots.assign(std::max(FirstSlotCount, m_slots.size() * 2), -1);
    for (int i = 0; i < m_texts->size(); ++i)
        enter(i);
}

int HTextsLibrary::findText(const QString &text, bool append)
{
    if (m_slots.empty()) {
        if (!append)
            return -1;
        grow();
    }
    const uint hash = qHash(text);
    size_t slot = slotOf(text, hash);
    if (m_slots[slot] >= 0)
        return m_slots[slot];
    if (!append)
        return -1;
    m_texts->append(text);
    const int index = m_texts->size() - 1;
    // Keep at most 70 % of the slots in use.
    if (size_t(m_texts->size()) * 10 > m_slots.size() * 7) {
        grow();
        return index;
    }
    m_slots[slot] = index;
    return index;
}

void HTextsLibrary::clearTexts()
{
    m_texts->clear();
    std::vector<qint32>().swap(m_slots);
}
