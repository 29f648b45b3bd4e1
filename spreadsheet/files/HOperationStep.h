#pragma once
// A sheet's undo store. Each recorded change leaves a snapshot taken before
// it (step type 1, in the undo list) and one taken after it (step type 2, in
// the redo list); entry k of both lists belongs to the same change. A
// snapshot is a byte array that starts with a qint16 record kind and holds
// what puts the sheet back into that state: sizes and counts for structural
// changes, a cell-range stream (HSheetSaver) for cell changes. Snapshots
// act on the store's own sheet, current or not. Two kinds carry more than
// their cells, so that undo loses nothing: the before-snapshot of a row or
// column removal also holds the formulas and hyperlinks the removal
// rewrites and the merged groups it shrinks, and a paste snapshot holds the
// sheet's counts and the sizes of the pasted lines.
//
// The current index points into both lists; the current operation type says
// whether the last action was an undo (1) or a recording or redo (2). The
// changes below the index, and the one at it after a redo or recording, are
// applied; the others have been undone.
//
// The sheet owns the store; the sheet pointer is not owned. Used on the thread
// that owns the workbook.
#include <QByteArray>
#include <QList>

#include "spreadsheet/model/HCell.h"
#include "spreadsheet/model/HStyle.h"

class HSheet;

class HOperationStep
{
public:
    enum HStepType { StepBefore = 1, StepAfter = 2 };

    explicit HOperationStep(HSheet *sheet);
    virtual ~HOperationStep();

    // Records one snapshot of what `state` names for the given cells. A
    // before-snapshot first drops the changes that were undone, so a redo
    // never re-applies a change made obsolete by a newer one; an
    // after-snapshot completes the change and drops the oldest changes beyond
    // the step capacity. States that name no change record an empty snapshot.
    void addStep(HStepType stepType, HOperateState state, const HCell &bCell, const HCell &eCell,
                 const HCell &bCell1, const HCell &eCell1);
    // Replays the before-snapshot at the current index. Nothing when nothing
    // was recorded or every change is undone already.
    void undo();
    // Replays the after-snapshot at the current index. Nothing when nothing
    // was recorded or no change is left to redo.
    void comeback();
    // Replays one snapshot on the sheet: as an undo when the current
    // operation type is 1, as a redo when it is 2. An empty snapshot or one of
    // an unknown kind does nothing.
    void operateSheet(QByteArray &snapshot);
    // Back to the state of a new store: both lists empty, index -1.
    void clear();

    int getStepCapacity() const { return m_stepCapacity; }
    // Values below 1 count as 1. Lowering the capacity drops the oldest
    // applied changes first, then the most recently undone ones, so what is
    // left can still be undone and redone in order.
    void setStepCapacity(int capacity);
    HStepType getCurrOperationType() const { return m_currOperationType; }

    int currentIndex() const { return m_currIndex; }
    int undoCount() const { return m_undoSteps.size(); }
    int redoCount() const { return m_redoSteps.size(); }

protected:
    QByteArray makeSnapshot(HStepType stepType, int state, const HCell &bCell,
                            const HCell &eCell, const HCell &bCell1, const HCell &eCell1) const;
    // A cell-range stream of bCell..eCell of the store's sheet; empty when
    // the sheet is not in the workbook's sheet list.
    QByteArray rangeStream(const HCell &bCell, const HCell &eCell) const;
    // Number of leading entries whose change is applied to the sheet.
    int appliedCount() const;
    // Keeps the first `count` entries of both lists.
    void truncate(int count);
    // Drops entries until both lists hold at most the capacity, oldest
    // applied ones first.
    void trimToCapacity();

    HSheet *m_sheet = nullptr;
    QList<QByteArray> m_undoSteps;
    QList<QByteArray> m_redoSteps;
    int m_stepCapacity = 20;
    int m_currIndex = -1;
    HStepType m_currOperationType = StepAfter;
};
