#pragma once
// The workbook's text pool: each distinct cell text once, found through a
// hash. Cells hold a 32-bit index; entry 0 is the empty text (a null text is
// the same text). Entries are never changed or removed while the workbook
// lives, so texts no cell uses any more stay.
//
// Layout, 16 bytes a text and 2 to 4 more for the lookup: the entries sit in
// fixed blocks of ChunkSize, so the pool grows without moving or copying
// what it holds and keeps at most one part-filled block. Each entry holds its
// text, the text's hash and the index of the next entry in the same bucket;
// the bucket table (a power of two in size, at most two entries a bucket on
// average) holds the first index of each chain plus one, 0 for none. The
// stored hash keeps a chain walk off the texts.
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class HSpreadsheet;

class HTextsLibrary : public QObject
{
public:
    // A child of `spreadsheet` (which may be null).
    explicit HTextsLibrary(HSpreadsheet *spreadsheet);
    ~HTextsLibrary() override;

    int count() const { return m_count; }
    // The index is clamped to the pool: below 0 gives entry 0, past the end
    // the last entry. An emptied pool gives a null text.
    QString at(int index) const;

    // Index of `text`; when absent, -1, or with `append` the new index.
    int findText(const QString &text, bool append);
    int appendText(const QString &text) { return findText(text, true); }
    // A hint that `text` is looked up soon: starts loading its bucket, so
    // that work done before the lookup hides the wait for memory (a pool of
    // a million texts is far larger than the caches). Changes nothing.
    void prefetch(const QString &text) const;

    // Empties the pool, entry 0 included.
    void clearTexts();

private:
    struct Entry
    {
        QString text;
        uint hash = 0;
        qint32 next = -1; // next entry of the bucket; -1 ends the chain
    };

    // 16 KB blocks: little for a workbook with few texts to carry, and
    // few enough blocks for a million texts.
    static constexpr int ChunkShift = 10;
    static constexpr int ChunkSize = 1 << ChunkShift;

    const Entry &entry(int index) const
    {
        return m_chunks[size_t(index >> ChunkShift)][index & (ChunkSize - 1)];
    }
    Entry &entry(int index)
    {
        return m_chunks[size_t(index >> ChunkShift)][index & (ChunkSize - 1)];
    }
    size_t bucketOf(uint hash) const;
    // Doubles the bucket table and links every entry into it again.
    void grow();

    std::vector<std::unique_ptr<Entry[]>> m_chunks;
    std::vector<quint32> m_buckets;
    int m_count = 0;
    // The owning workbook; the pool itself does not read it.
    [[maybe_unused]] HSpreadsheet *m_spreadsheet = nullptr;
};
