#pragma once
// One expanded occurrence of a cell model in the output. The engine owns
// every expander (its list of all expanders or its grouped list); all other
// pointers here are borrowed. The generation steps fill the members
// directly, so they are public. Ids: an expander's left and top ids chain
// the index parts of its parents and are built once.
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tabulex/engine/HExpanderId.h"
#include "tabulex/engine/HRowIdSet.h"

class HDBCellModel;
class HOwnerTable;
class HExpanderGroup;
// Groups of an owner table, pointed to where they stand.
using HExpanderGroups = QList<const HExpanderGroup *>;
struct HColumnAttribute;
struct HRowAttribute;
class HDBCellExpander;

// The rows of a data load behind an expander.
struct HExpanderRows {
    // The value text a group keys its NULL rows by, apart from the empty
    // text: a NUL before a lone low surrogate, which no well-formed text
    // holds. It sorts right after the empty text; its instance shows empty.
    static QString nullGroupKey() { return QString(QChar(0)) + QChar(0xDC00); }
    // Row id and value text of each row, in source order (group keys for a
    // group).
    QVector<QPair<int, QString>> m_orderedRows;
    QMultiMap<QString, int> m_textIndex;
    QMultiMap<double, int> m_numberIndex;
    QMap<int, QString> m_rowTexts;
    QMap<int, double> m_rowNumbers;
    // Values of a statistic, in row order (ascending ids, each once).
    QVector<QVariant> m_rowValues;
    // Whether the texts among them are a DECIMAL/NUMERIC field's exact
    // numbers.
    bool m_decimalTexts = false;
};

// The sub-expanders of a parent that stretch with its rows (cells
// extending down over the same design rows) and those that may stretch with
// its columns (cells extending across), gathered from its m_subExpanders as
// that grows: it is only ever appended to, so the first ...Scanned entries
// have been looked at. A stretch then walks these few, not every sub.
struct HExpanderStretchers {
    QList<HDBCellExpander *> m_rows;
    QList<HDBCellExpander *> m_columns;
    int m_rowsScanned = 0;
    int m_columnsScanned = 0;
};

// The bands of the level an expander is expanded in (set as the level
// starts, widened as bands that share lines join) and the offset of the
// expander's own first line in them. Only the expanders of a level list have
// them, in a pool of their own: the last level of a large report lists one
// expander per cell of every output row.
struct HExpanderBands {
    HColumnAttribute *m_tagBeginColumn = nullptr;
    HRowAttribute *m_tagBeginRow = nullptr;
    int m_tagColSpan = 0;
    int m_tagRowSpan = 0;
    int m_colOffset = 0;
    int m_rowOffset = 0;
    // The expander whose band this one joined: it expands with that one and
    // leaves the level list.
    HDBCellExpander *m_mergedInto = nullptr;

    static void *operator new(std::size_t size);
    static void operator delete(void *p, std::size_t size) noexcept;
};

// What only the expansion of the levels reads: the rows of a data load, the
// stretchers of a parent, the bands joined to it and the row ids it hands
// down. Kept off the expander, which a report makes per output cell: most
// expanders never need any of it, and the report driver lets it go once the
// sheet is expanded (HDBExpandEngine::releaseExpansionData).
struct HExpanderWork {
    std::unique_ptr<HExpanderRows> m_rows;
    // Made by the first stretch walk over a parent.
    std::unique_ptr<HExpanderStretchers> m_stretchers;
    // Bands joined to this expander, expanded with it; emptied once its
    // level is expanded.
    QList<HDBCellExpander *> m_mergedList;
    HRowIdSet m_dataRowIds;
    // The expander's bands while it has a work block (see m_scratch).
    std::unique_ptr<HExpanderBands> m_bands;
};

// Expanders by left id, then top id.
using HExpanderIdMap = QMap<HExpanderId, QMap<HExpanderId, HDBCellExpander *>>;

class HDBCellExpander
{
public:
    explicit HDBCellExpander(HDBCellModel *model);
    ~HDBCellExpander();
    HDBCellExpander(const HDBCellExpander &) = delete;
    HDBCellExpander &operator=(const HDBCellExpander &) = delete;

    // Expanders live in a pool of their own (HObjectPool): a report makes
    // one per output cell.
    static void *operator new(std::size_t size);
    static void operator delete(void *p, std::size_t size) noexcept;

    // Empties the data members once a level has been expanded (the work block
    // too when that leaves it empty).
    void clearData();
    // Empties them and the list of joined bands: what the expansion of a
    // level reads of the expander it expands.
    void releaseLevelData();
    // Lets go of the bands of the levels (once the level loop is done).
    void releaseBands();
    // Lets go of all that only the expansion reads (HExpanderWork and the
    // level's bands).
    void releaseWork();
    // Empties them but the text index (read for the row ids of group
    // instances after the value list is made).
    void keepOnlyTextIndex();

    // Whether this expander is on e's chain of left (top) parents; false for
    // a null e.
    bool isLeftParentExpander(const HDBCellExpander *e) const;
    bool isTopParentExpander(const HDBCellExpander *e) const;
    // Whether this expander is an ancestor of e through any mix of left and
    // top parents; false for a null e.
    bool isParentExpander(const HDBCellExpander *e) const;
    // The nearest ancestor expander of model m, or null. Every step prepends
    // this expander to path and its index to indexes (when given); steps of a
    // failed search along the left chain stay in the lists.
    HDBCellExpander *getParentExpander(HDBCellModel *m, QList<HDBCellExpander *> *path,
                                       QList<int> *indexes);

    // The value as it enters a script expression: texts, dates and times as
    // script string literals, numbers as number texts.
    QString getCellExpanderValue() const;
    // The show text when set, else the value.
    QString getCellExpanderShowValue() const;
    // The value without the paragraph indentation that the engine puts in
    // front of every line of it (HDBExpandEngine::setExpanderValue): what the
    // value is, as data rows are looked up and parents hand it down. The
    // value itself when the cell has no indentation.
    QString plainValue() const;

    // Sets the index and builds the ids from the parents' ids (see the .cpp);
    // ids, once chained, stay.
    void setIndex(int n);
    int getIndex() const { return m_index; }
    bool isPrimalExpander() const;

    // The output cell in A1 style, "$" before the column letters and the row
    // number as asked. An attribute without an output index counts as 0.
    QString getXYIndex(bool absCol, bool absRow) const;

    // The expanders of model m below this expander: owner expander -> the
    // expanders made from it, as the model's owner table holds them.
    void getSubExpanders(HDBCellModel *m, HOwnerTable &out);
    // The groups are the model's own, valid while its owner table lives.
    void getSubExpanders(HDBCellModel *m, HExpanderGroups &out);
    // The same expanders keyed by left id, then top id (a later expander
    // with equal ids replaces an earlier one).
    void getSubExpandersMap(HDBCellModel *m, HExpanderIdMap &out);

    int m_index = -1;
    // QVariant type of the first candidate row's value at the last data
    // load; QVariant::Invalid before any row was seen. Kept after clearData.
    int m_valueType = 0;
    HDBCellModel *m_model = nullptr;
    QList<HDBCellExpander *> m_subExpanders; // expanders whose left or top parent this is
    HDBCellExpander *m_leftParent = nullptr;
    HDBCellExpander *m_topParent = nullptr;
    HDBCellExpander *m_ownerExpander = nullptr;
    HColumnAttribute *m_firstColumn = nullptr;
    HRowAttribute *m_firstRow = nullptr;
    HColumnAttribute *m_lastColumn = nullptr;
    HRowAttribute *m_lastRow = nullptr;
    // ---- What only the expansion reads ----
    // Made by the first step that writes it.
    HExpanderWork &work();
    // The expander's, or an empty one when it has none.
    const HExpanderWork &workRead() const;
    // The rows behind the expander, emptied by clearData. Made by the first
    // load that fills them: most expanders never have rows of their own, or
    // hold them only while their level is expanded.
    HExpanderRows &rows();
    // The rows, or an empty set when none were loaded.
    const HExpanderRows &rowsRead() const;
    bool hasWork() const { return workBlock() != nullptr; }
    // The bands, made by the first step that writes them; kept until the
    // level loop is done, as a level list may name the expander again.
    HExpanderBands &bands();
    // The expander's, or empty ones when it has none.
    const HExpanderBands &bandsRead() const;
    bool hasBands() const { return bandsBlock() != nullptr; }
    // ---- Value and ids ----
    QString m_value;
    QString m_showText;
    HExpanderId m_leftId;
    HExpanderId m_topId;

private:
    // Lets go of the work block when nothing is left in it.
    void dropEmptyWork();
    HExpanderWork *workBlock() const;
    HExpanderBands *bandsBlock() const;

    // What only the expansion reads, in one word: the work block, which then
    // holds the bands too, or the bands alone (bit 0 set). The two blocks
    // stand together only for some expanders and only during the expansion;
    // a word for each cost every expander of a report eight bytes more.
    std::uintptr_t m_scratch = 0;
};

// Deletes e when it is not null and sets it to null; the element operation
// of the parallel clean-up, so each entry is deleted at most once. Counts one
// live object fewer only when it deleted one.
void deleteExpanderObject(HDBCellExpander *&e);
