#pragma once
// The workbook's text pool: each distinct cell text once, found through a
// hash. Cells hold a 32-bit index; entry 0 is the empty text (a null text is
// the same text). Entries are never changed or removed while the workbook
// lives, so texts no cell uses any more stay.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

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
    QList<QString> *m_texts = nullptr;
    QHash<QString, int> m_indexOfText;
    // The owning workbook; the pool itself does not read it.
    [[maybe_unused]] HSpreadsheet *m_spreadsheet = nullptr;
};
