#include "spreadsheet/model/HTextsLibrary.h"

#include <QHash>
#include <QtAlgorithms>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr size_t FirstSlotCount = 16;
// 256 KB of slots and more: past the inner caches.
constexpr size_t PrefetchSlotCount = size_t(1) << 15;

// Spreads the hash over the table: texts such as consecutive numbers hash to
// neighbouring values, which would pile up in one stretch of slots. The
// mixed hash then scales to the table's size, which need not be a power of
// two.
size_t slotFor(uint hash, size_t slotCount)
{
    const quint64 mixed = (quint64(hash) * Q_UINT64_C(0x9E3779B97F4A7C15)) >> 32;
    return size_t((mixed * quint64(slotCount)) >> 32);
}

// The first empty slot from the hash's own place on; the table is never full.
template<typename Slot>
size_t emptySlotFor(const Slot *table, size_t slotCount, uint hash)
{
    size_t i = slotFor(hash, slotCount);
    while (table[i].entry != 0)
        i = i + 1 == slotCount ? 0 : i + 1;
    return i;
}

// The process's hash seed, as QHash takes it: texts from a file cannot be
// made to share a hash, which would make every lookup walk all of them.
uint textHash(const QString &text)
{
    static const uint seed = uint(qGlobalQHashSeed());
    return qHash(text, seed);
}

} // namespace

HTextsLibrary::HTextsLibrary(HSpreadsheet *spreadsheet)
    : QObject(spreadsheet)
    , m_spreadsheet(spreadsheet)
{
    addMallocCount();
    findText(QString(), true);
}

HTextsLibrary::~HTextsLibrary()
{
    clearTexts();
    minusMallocCount();
}

QString HTextsLibrary::at(int index) const
{
    if (m_count == 0)
        return QString();
    return entry(std::clamp(index, 0, m_count - 1));
}

void HTextsLibrary::FreeSlots::operator()(Slot *table) const
{
    std::free(table);
}

void HTextsLibrary::grow()
{
    // calloc: a large table comes zeroed from the system already, and a
    // pool of millions of texts grows through tables of many megabytes.
    const size_t n = std::max(FirstSlotCount, 2 * m_slotCount);
    std::unique_ptr<Slot[], FreeSlots> table(static_cast<Slot *>(std::calloc(n, sizeof(Slot))));
    if (!table)
        throw std::bad_alloc();
    for (size_t j = 0; j < m_slotCount; ++j) {
        const Slot &s = m_slots[j];
        if (s.entry == 0)
            continue;
        table[emptySlotFor(table.get(), n, s.hash)] = s;
    }
    m_slots = std::move(table);
    m_slotCount = n;
}

void HTextsLibrary::prefetch(const QString &text) const
{
    // A table that fits the caches is there already: hashing twice would
    // cost more than the hint saves.
    if (m_slotCount >= PrefetchSlotCount)
        __builtin_prefetch(&m_slots[slotFor(textHash(text), m_slotCount)]);
}

int HTextsLibrary::findText(const QString &text, bool append)
{
    const uint hash = textHash(text);
    // The table is never full, so the walk ends at an empty slot; a text is
    // only read when its hash matches.
    const size_t n = m_slotCount;
    size_t free = 0;
    if (n > 0) {
        for (size_t i = slotFor(hash, n);; i = i + 1 == n ? 0 : i + 1) {
            const Slot &s = m_slots[i];
            if (s.entry == 0) {
                free = i;
                break;
            }
            if (s.hash == hash && entry(int(s.entry - 1)) == text)
                return int(s.entry - 1);
        }
    }
    if (!append)
        return -1;

    // New text at the end, in a new block when the last one is full.
    const int index = m_count;
    if ((index & (ChunkSize - 1)) == 0 && size_t(index >> ChunkShift) == m_chunks.size())
        m_chunks.emplace_back(new QString[ChunkSize]);
    entry(index) = text;
    ++m_count;
    // At most three quarters full: past that the stretches of taken slots
    // that a new text has to walk grow fast.
    if (n == 0 || size_t(m_count) * 4 > n * 3) {
        grow();
        free = emptySlotFor(m_slots.get(), m_slotCount, hash);
    }
    m_slots[free] = { hash, quint32(index) + 1 };
    return index;
}

void HTextsLibrary::clearTexts()
{
    std::vector<std::unique_ptr<QString[]>>().swap(m_chunks);
    m_slots.reset();
    m_slotCount = 0;
    m_count = 0;
}
