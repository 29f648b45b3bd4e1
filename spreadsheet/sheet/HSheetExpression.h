#pragma once
// The expression engine of one sheet: reference parsers for the formulas that
// cells hold ("=SUM(A1:B2)+Sheet2!C4"), the shifting of references when
// formulas are copied, and the evaluation of a cell's formula through the
// process's script engine (HPyExpr). Each HSheet holds one by value; it keeps
// a pointer to its sheet and the reference walk of the current computation.
//
// References are capital letters and a row number from 1 (A1, AB12). A "$"
// before the letters is ignored; one between letters and digits (A$1) makes
// the text no reference. Ranges (A1:B3, $A$1:B$3) and sheet-qualified forms
// (Sheet2!C4, Sheet2!A1:B2) are expanded into bracketed lists of names before
// evaluation: references reach the engine as names, which the script library
// or a receiver of HSpreadsheet::sig_prepareCalcExpression gives meaning.
//
// Runs on the thread that owns the sheet and the script engine.
#include <QFlags>
#include <QMap>
#include <QString>
#include <QVector>

#include <memory>

#include "spreadsheet/model/HCell.h"

class HCellData;
class HSheet;

class HSheetExpression
{
public:
    // What went wrong in the last top-level computation beyond what the
    // script engine reports.
    enum Fault {
        NoFault = 0x0,
        // The formula holds DeletedReference outside a text literal: it
        // names a removed cell.
        DeletedReferenceFault = 0x1,
        // The cell's formula refers back to the cell, directly or through
        // other formula cells.
        CycleFault = 0x2,
    };
    Q_DECLARE_FLAGS(Faults, Fault)

    // Written in place of a reference whose row or column was removed; a
    // formula that holds it computes to this text.
    static constexpr char DeletedReference[] = "#REF!";

    explicit HSheetExpression(HSheet *sheet);
    ~HSheetExpression();
    HSheetExpression(const HSheetExpression &) = delete;
    HSheetExpression &operator=(const HSheetExpression &) = delete;

    // HPyExpr::runCalcExpr with the workbook's infinite-value text.
    bool runPyExpr(const QString &expr, const QString &second, QString &result) const;
    // HPyExpr::judgeExpr.
    bool judgePyExpr(const QString &expr, bool &truth) const;

    // Rewrites every range into the bracketed list of its cells, row by row,
    // each row left to right, without "$": A1:B2 gives [A1,B1,A2,B2]. A range
    // whose end lies above or left of its begin gives []. Each occurrence is
    // replaced on its own, so A1:B1 does not touch A1:B10. The lists of one
    // call hold at most MaxExpandedCells cells, repeated ranges counted at
    // every occurrence; a range past that stays as written (its evaluation
    // then fails) rather than exhausting memory or the script engine's stack.
    static void parseGroupCell(QString &expr);
    // The same for sheet-qualified ranges: Sheet2!A1:B1 and
    // Sheet2!A1:Sheet2!B1 give [Sheet2!A1,Sheet2!B1]; ends on two different
    // sheets give [].
    static void parseSheetGroupCell(QString &expr);
    // Both, sheet-qualified ranges first, sharing one bound of
    // MaxExpandedCells. False when a range was left as written for the bound:
    // the caller fails the formula.
    // When given, `cells` is set to the cells the lists hold.
    [[nodiscard]] static bool expandRanges(QString &expr, qint64 *cells = nullptr);
    // The two corners of a text that is one range and nothing else
    // ("A1:B3", "$A$1:B$3"); false for any other text.
    static bool rangeCorners(const QString &text, HCell &begin, HCell &end);
    // Empties the map, then enters the cell of every plain reference (one
    // that is not part of a sheet-qualified reference or range). Words that
    // look like references count: LOG10 is column LOG, row 10.
    static void parseCellStr(const QString &expr, QMap<HCell, uchar> &cells);
    // The texts of the plain references. A text without "!" leaves the map as
    // it is (callers keep the previous result); otherwise the map is emptied
    // first.
    static void parseCellStr(const QString &expr, QMap<QString, uchar> &texts);

    // Computes the formula of a cell. A cell without a record gives "0", an
    // empty formula the empty text, both with true. Ranges are expanded, the
    // workbook's sig_prepareCalcExpression may rewrite the text, the formula
    // cells it refers to are walked (each once per computation or run) to
    // find a cycle, and the text is evaluated. Returns the evaluation's
    // result: false with the formula in `result` when the engine failed, and
    // false with DeletedReference when the formula names a removed cell.
    // A top-level call starts a new walk unless a run is open; a nested call
    // for a cell the walk already entered gives "0" and false.
    bool calcExpression(int column, int row, bool isTopLevel, QString &result);
    bool calcExpression(int column, int row, HCellData *p, bool isTopLevel, QString &result);
    // Faults of the last top-level calcExpression.
    Faults faults() const { return m_faults; }

    // Between these two calls, formula cells that the walk entered stay
    // entered, so computing many cells walks each reference once in all
    // instead of once per cell. Calls nest; the sheet's formulas must not
    // change inside a run.
    void beginRun();
    void endRun();

    // Cells that the ranges of one formula may expand to, in all. Their
    // names make a program of several characters per cell, which must stay
    // within HPyExpr::MaxProgramChars.
    static constexpr qint64 MaxExpandedCells = 1 << 15;

private:
    class Walk;

    // The two parsers with the budget of cells they share.
    static bool parseGroupCell(QString &expr, qint64 &budget);
    static bool parseSheetGroupCell(QString &expr, qint64 &budget);
    QString formulaText(const HCellData &record) const;
    // A copy of the formula with both kinds of ranges expanded, passed through
    // the workbook's sig_prepareCalcExpression.
    QString prepareExpression(const QString &formula) const;
    // The cells of the plain references of a prepared text, in ascending
    // text order, each once.
    static QVector<HCell> referencedCells(const QString &prepared);
    Walk &walk();

    HSheet *m_sheet = nullptr;           // owner; not owned
    std::unique_ptr<Walk> m_walk;        // created on first use
    int m_runDepth = 0;
    Faults m_faults = NoFault;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(HSheetExpression::Faults)
