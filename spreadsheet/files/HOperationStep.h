#pragma once
// A sheet's undo store: snapshots taken before a change (step type 1) and
// after it (step type 2), each a byte array, with a capacity of 20 steps and
// a current index. The sheet owns it and deletes it in its destructor.
//
// Snapshots are written with the binary sheet stream; until that stream
// exists addStep records nothing and undo and redo find nothing to apply.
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

    // Records one snapshot of what `state` names for the given cells.
    void addStep(HStepType stepType, HOperateState state, const HCell &bCell, const HCell &eCell,
                 const HCell &bCell1, const HCell &eCell1);
    // Empties the after-change snapshots; the before-change snapshots and
    // the current index stay. The workbook calls it for every sheet when it
    // stops recording steps.
    void clear();

    int capacity() const { return m_capacity; }
    int currentIndex() const { return m_currIndex; }
    int beforeCount() const { return m_beforeSteps.size(); }
    int afterCount() const { return m_afterSteps.size(); }

protected:
    HSheet *m_sheet = nullptr;
    QList<QByteArray> m_beforeSteps;
    QList<QByteArray> m_afterSteps;
    int m_capacity = 20;
    int m_currIndex = -1;
    int m_currOperateType = StepAfter;
};
