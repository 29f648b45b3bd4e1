#pragma once
// The workbook's text pool: each distinct cell text once, found through a
// hash. Cells hold a 32-bit index; entry 0 is the empty text (a null text is
// the same text). Entries are never changed or removed while the workbook
// lives, so texts no cell uses any more stay.
//
// Layout, 8 bytes a text and 11 to 21 more for the lookup: the texts sit in
// fixed blocks of ChunkSize, so the pool grows without moving or copying
// what it holds and keeps at most one part-filled block. The lookup table is
// open (linear probing, at most three quarters full, doubled when it would
// be fuller); each slot holds a text's hash and its index plus one, 0 for an
// empty slot. A lookup thus reads one stretch of the table and touches a
// text only when its hash matches: in a pool of millions of texts, far past
// the caches, a new text costs one miss, not one for every text it shares a
// chain with.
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
    // A hint that `text` is looked up soon: starts loading its slots, so
    // that work done before the lookup hides the wait for memory (a pool of
    // a million texts is far larger than the caches). Changes nothing.
    void prefetch(const QString &text) const;

    // Empties the pool, entry 0 included.
    void clearTexts();

private:
    // Plain, so that a table straight from calloc is a table of empty slots.
    struct Slot
    {
        uint hash;
        quint32 entry; // index of the text plus one; 0 for an empty slot
    };
    struct FreeSlots
    {
        void operator()(Slot *table) const;
    };

    // 16 KB blocks: little for a workbook with few texts to carry, and
    // few enough blocks for a million texts.
    static constexpr int ChunkShift = 11;
    static constexpr int ChunkSize = 1 << ChunkShift;

    const QString &entry(int index) const
    {
        return m_chunks[size_t(index >> ChunkShift)][index & (ChunkSize - 1)];
    }
    QString &entry(int index)
    {
        return m_chunks[size_t(index >> ChunkShift)][index & (ChunkSize - 1)];
    }
    // Moves the table to one twice as large (at least FirstSlotCount)
    // and files every text anew from the hashes in the slots.
    void grow();

    std::vector<std::unique_ptr<QString[]>> m_chunks;
    std::unique_ptr<Slot[], FreeSlots> m_slots;
    size_t m_slotCount = 0;
    int m_count = 0;
    // The owning workbook; the pool itself does not read it.
    [[maybe_unused]] HSpreadsheet *m_spreadsheet = nullptr;
};
