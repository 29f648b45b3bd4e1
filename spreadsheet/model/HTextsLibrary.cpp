#include "spreadsheet/model/HTextsLibrary.h"

#include <QHash>
#include <QtAlgorithms>

#include <algorithm>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr size_t FirstBucketCount = 16;
// 256 KB of buckets and 1 MB of entries and more: past the inner caches.
constexpr size_t PrefetchBucketCount = size_t(1) << 16;

// Spreads the hash over the table: texts such as consecutive numbers hash to
// neighbouring values, which would pile up under a plain mask.
size_t bucketFor(uint hash, size_t bucketCount)
{
    const int bits = qCountTrailingZeroBits(quint64(bucketCount));
    return size_t((quint64(hash) * Q_UINT64_C(0x9E3779B97F4A7C15)) >> (64 - bits));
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
    return entry(std::clamp(index, 0, m_count - 1)).text;
}

size_t HTextsLibrary::bucketOf(uint hash) const
{
    return bucketFor(hash, m_buckets.size());
}

void HTextsLibrary::grow()
{
    std::vector<quint32>(std::max(FirstBucketCount, m_buckets.size() * 2), 0).swap(m_buckets);
    // Each entry goes in front of its chain, as a new one does: the newest
    // texts, which a fill most likely repeats, come first.
    for (int i = 0; i < m_count; ++i) {
        Entry &e = entry(i);
        quint32 &head = m_buckets[bucketOf(e.hash)];
        e.next = qint32(head) - 1;
        head = quint32(i) + 1;
    }
}

void HTextsLibrary::prefetch(const QString &text) const
{
    // A table that fits the caches is there already: hashing twice would
    // cost more than the hint saves.
    if (m_buckets.size() >= PrefetchBucketCount)
        __builtin_prefetch(&m_buckets[bucketOf(qHash(text))]);
}

int HTextsLibrary::findText(const QString &text, bool append)
{
    const uint hash = qHash(text);
    if (!m_buckets.empty()) {
        for (qint32 i = qint32(m_buckets[bucketOf(hash)]) - 1; i >= 0;) {
            const Entry &e = entry(i);
            if (e.hash == hash && e.text == text)
                return i;
            i = e.next;
        }
    }
    if (!append)
        return -1;

    // New entry at the end, in a new block when the last one is full.
    const int index = m_count;
    if ((index & (ChunkSize - 1)) == 0 && size_t(index >> ChunkShift) == m_chunks.size())
        m_chunks.emplace_back(new Entry[ChunkSize]);
    Entry &e = entry(index);
    e.text = text;
    e.hash = hash;
    ++m_count;
    // At most two entries a bucket on average: a chain of two costs a fill
    // little more than one, and the table half as much.
    if (size_t(m_count) > 2 * m_buckets.size()) {
        grow(); // links the new entry too
    } else {
        quint32 &head = m_buckets[bucketOf(hash)];
        e.next = qint32(head) - 1;
        head = quint32(index) + 1;
    }
    return index;
}

void HTextsLibrary::clearTexts()
{
    std::vector<std::unique_ptr<Entry[]>>().swap(m_chunks);
    std::vector<quint32>().swap(m_buckets);
    m_count = 0;
}
