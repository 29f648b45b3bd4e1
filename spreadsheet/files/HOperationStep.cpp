#include "spreadsheet/files/HOperationStep.h"

HOperationStep::HOperationStep(HSheet *sheet)
    : m_sheet(sheet)
{
}

HOperationStep::~HOperationStep() = default;

void HOperationStep::clear()
{
    m_afterSteps.clear();
}

void HOperationStep::addStep(HStepType, HOperateState, const HCell &, const HCell &, const HCell &,
                             const HCell &)
{
}
