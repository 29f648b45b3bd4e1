#pragma once
// Resolves references to cells of the engine's own design sheet ("&A1",
// A1[B2:-1], A1:-1, A1, A1:B2) relative to the evaluating expander, into
// values or output addresses: the occurrences in the same data group, on
// the same page, in a neighbouring group at an offset, or the first or last
// group. Bound to one engine (borrowed); one thread, the generation's.
//
// A value is the occurrence's value as it enters a script expression; an
// address is its output cell in A1 form, with "$" where the reference had
// it. Several results are joined with ",". A reference to a cell without a
// model, an anchor out of range or a missing group gives an empty text.
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

class HCell;
class HDBCellExpander;
class HDBCellModel;
class HDBExpandEngine;

class HReportVarible {
public:
    explicit HReportVarible(HDBExpandEngine *engine)
        : m_engine(engine)
    {
    }

    HDBExpandEngine *engine() const { return m_engine; }

    // All occurrences of a cell; with an expander only those whose first row
    // lies on the expander's page (the pages of the engine's fixed row map,
    // or the whole grid without one). Removes every "$" from ref; without a
    // cell-model map ref comes back unchanged.
    QString getDataset(QString &ref, HDBCellExpander *expander, bool values);
    // The occurrences of a cell in the expander's data group; cell may be
    // null (then it is read from ref). Removes every "$" from ref.
    QString getDatasetByLocation2(
        HDBCellExpander *expander, QString &ref, HCell *cell, bool values);
    // Offset references (A1:-1, A1:2, A1:!1 first, A1:!-1 last); values only.
    QString getDatasetByLocation1(HDBCellExpander *expander, const QString &ref);
    // Bracketed positions (A1[B2:-1], A1[B2:!1], A1[B2:!-1]); values only.
    QString getDatasetByLocation(HDBCellExpander *expander, const QString &ref);
    // The 1-based number of the current occurrence of a field cell ("&A1").
    QString getCurrNo(HDBCellExpander *expander, const QString &ref);
    // The occurrences the last getDataset or getDatasetByLocation2 call took
    // its result from, so that the evaluator can wait for those not computed
    // yet (their value still holds the expression text).
    const QList<HDBCellExpander *> &lastOccurrences() const { return m_last; }

    // list[base + offset], null outside the list (or for an empty one).
    // cyclic wraps the position around the list instead: its remainder by
    // the list size, taken into 0 .. size - 1. The list is a QList or an
    // owner table's group.
    template <class List>
    static HDBCellExpander *getExpanderByOffset(const List &list, int base, int offset, bool cyclic)
    {
        const qint64 size = list.size();
        if (size == 0)
            return nullptr;
        qint64 i = qint64(base) + offset;
        if (cyclic)
            i = ((i % size) + size) % size;
        return i >= 0 && i < size ? list.at(int(i)) : nullptr;
    }
    // The same from position 0.
    static HDBCellExpander *getExpanderByIndex(
        QList<HDBCellExpander *> &list, int index, bool cyclic);

private:
    // What a model's occurrences are, in the order they are joined: the
    // owner table's lists (owners in output order) for a model without
    // parents, else the model's expanders below its root parent's, by left
    // and top id.
    QList<HDBCellExpander *> occurrences(HDBCellModel *model) const;
    // The occurrences of model whose first row index lies in [first, last],
    // in occurrence order. Looked up by row through an index kept per model,
    // so that one reference per page costs the page's occurrences, not all
    // of them.
    QList<HDBCellExpander *> occurrencesInRows(HDBCellModel *model, int first, int last);
    // [first, last] output rows of the page of expander.
    void pageBand(HDBCellExpander *expander, int &first, int &last) const;

    HDBCellModel *modelAt(const HCell &cell) const;
    HDBCellModel *modelAt(const QString &ref) const;

    // Joined values or addresses of list, recorded as the last occurrences.
    QString joined(const QList<HDBCellExpander *> &list, const HDBCellExpander *evaluating,
                   bool values, bool absCol, bool absRow);

    HDBExpandEngine *m_engine = nullptr;
    QList<HDBCellExpander *> m_last;

    // Occurrences of one model sorted by first row index, valid while the
    // grid and the expanders keep the counts they had when it was built:
    // the grid only grows (rows are inserted, never removed) and every new
    // expander joins one of the engine's two expander lists.
    struct RowIndex {
        int rowCount = -1;
        int indexedRows = -1;
        int expanders = -1;
        int grouped = -1;
        QList<HDBCellExpander *> order;   // occurrence order
        QVector<QPair<int, int>> byRow;   // (row index, position in order), sorted
    };
    QHash<HDBCellModel *, RowIndex> m_rowOrders;
};
