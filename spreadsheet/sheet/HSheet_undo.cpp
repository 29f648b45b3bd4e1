#include "spreadsheet/files/HOperationStep.h"
#include "spreadsheet/sheet/HSheet.h"

// A replayed snapshot may change sizes, counts and cells in any combination,
// so everything derived from them is recomputed after each step.

void HSheet::undo()
{
    m_operationStep->undo();
    calcShowCellsExpression();
    calcFixColumnsWidth();
    calcFixRowsHeight();
    calcPageInfo(nullptr, nullptr);
}

void HSheet::comeback()
{
    m_operationStep->comeback();
    calcShowCellsExpression();
    calcFixColumnsWidth();
    calcFixRowsHeight();
    calcPageInfo(nullptr, nullptr);
}
