#pragma once
// The workbook's text pool: each distinct cell text once, found through a
// hash. Cells hold a 32-bit index; entry 0 is the empty text (a null text is
// the same text). Entries are never changed or removed while the workbook
// lives, so texts no cell uses any more stay.
//
// The lookup table holds only a hash and an index into the list per slot
// (open addressing, linear probing, at most 70 % full), about 16 bytes a
// text: a sheet of a million distinct texts would otherwise carry a hash
// node per text beside the list. The stored hash keeps probes off the texts.
#include <QList>
#include <QObject>
#include <QString>

#include <vector>

class HSpreadsheet;

class HTextsLibrary : public QObject
{
public:
    // A child of `spreadsheet` (which may be null).
    explicit HTextsLibrary(HSpreadsheet *spreadsheet);
    ~HTextsLibrary() override;

    int count() const;
    // The index is clamped to the pool: below 0 gives entry 0, past the end
    // the last entry. An emptied pool gives a null text.
    QString at(int index) const;

    // Index of `text`; when absent, -1, or with `append` the new index.
    int findText(const QString &text, bool append);
    int appendText(const QString &text) { return findText(text, true); }

    // Empties the pool, entry 0 included.
    void clearTexts();

private:
    struct Slot
    {
        uint hash;
        qint32 index; // into m_texts; -1 for an empty slot
    };

    // The slot holding text's index, or the empty slot where it would go.
    size_t slotOf(const QString &text, uint hash) const;
    void grow();

    QList<QString> *m_texts = nullptr;
    // A power of two in size, never full.
    std::vector<Slot> m_slots;
    // The owning workbook; the pool itself does not read it.
    [[maybe_unused]] HSpreadsheet *m_spreadsheet = nullptr;
};
