// Output texts, data macros and page indexes.
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/engine/HDBExpandEngineList.h"

#include "tabulex/output/HReportSheet.h"
#include "tabulex/output/HReportSheetList.h"

void HDBExpandEngine::setAllExpanderText() {}

int HDBExpandEngine::convertNotFieldExpandersMacroText()
{
    return 0;
}

void HDBExpandEngineList::generatePageIndexs(HReportSheetList &) {}

void HDBExpandEngineList::calcAllReportSheetExprCells() {}
