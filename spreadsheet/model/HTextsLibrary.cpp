#include "spreadsheet/model/HTextsLibrary.h"

#include <QHash>
#include <QtAlgorithms>

#include <algorithm>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr size_t FirstSlotCount = 16;

// Spreads the hash over the table: texts such as consecutive numbers hash to
// neighbouring values, which would pile up under a plain mask.
size_t firstSlot(uint hash, size_t slotCount)
{
    const int bits = qCountTrailingZeroBits(quint64(slotCount));
    return size_t((quint64(hash) * Q_UINT64_C(0x9E3779B97F4A7C15)) >> (64 - bits));
}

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
    size_t slot = firstSlot(hash, m_slots.size());
    // The table is never full, so the walk meets an empty slot.
    for (;;) {
        const Slot &s = m_slots[slot];
        if (s.index < 0 || (s.hash == hash && m_texts->at(s.index) == text))
            return slot;
        slot = (slot + 1) & mask;
    }
}

void HTextsLibrary::grow()
{
    std::vector<Slot> old(std::max(FirstSlotCount, m_slots.size() * 2), Slot {0, -1});
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    for (const Slot &s : old) {
        if (s.index < 0)
            continue;
        // Every text is distinct: the first empty slot is its place.
        size_t slot = firstSlot(s.hash, m_slots.size());
        while (m_slots[slot].index >= 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = s;
    }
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
    if (m_slots[slot].index >= 0)
        return m_slots[slot].index;
    if (!append)
        return -1;
    m_texts->append(text);
    const int index = m_texts->size() - 1;
    // Keep at most 70 % of the slots in use.
    if (size_t(m_texts->size()) * 10 > m_slots.size() * 7) {
        grow();
        slot = slotOf(text, hash);
    }
    m_slots[slot] = Slot {hash, index};
    return index;
}

void HTextsLibrary::clearTexts()
{
    m_texts->clear();
    std::vector<Slot>().swap(m_slots);
}
