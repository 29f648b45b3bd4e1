#pragma once
// Resolves references to cells of the engine's own design sheet ("&A1",
// A1[B2:-1], A1:-1, A1, A1:B2) relative to the evaluating expander, into
// values or output addresses. Bound to one engine (borrowed) and holding no
// other state. Until the report variables are built, it answers "not yet":
// isReady() is false and every look-up is empty, so the evaluator asks for a
// later pass and the run reports the expression as unsettled.
#include <QString>

class HCell;
class HDBCellExpander;
class HDBExpandEngine;

class HReportVarible
{
public:
    explicit HReportVarible(HDBExpandEngine *engine) : m_engine(engine) { }

    // Whether the look-ups below give answers; false while they wait for the
    // report variables.
    bool isReady() const { return false; }
    HDBExpandEngine *engine() const { return m_engine; }

    // All occurrences of a cell, limited to the expander's page; removes
    // every "$" from ref.
    QString getDataset(QString &ref, HDBCellExpander *expander, bool values);
    // The occurrences of a cell in the expander's data group; cell may be
    // null (then it is read from ref). Removes every "$" from ref.
    QString getDatasetByLocation2(HDBCellExpander *expander, QString &ref, HCell *cell,
                                  bool values);
    // Offset references (A1:-1); values only.
    QString getDatasetByLocation1(HDBCellExpander *expander, const QString &ref);
    // Bracketed positions (A1[B2:-1]); values only.
    QString getDatasetByLocation(HDBCellExpander *expander, const QString &ref);
    // The 1-based number of the current occurrence of a field cell ("&A1").
    QString getCurrNo(HDBCellExpander *expander, const QString &ref);

private:
    HDBExpandEngine *m_engine = nullptr;
};
