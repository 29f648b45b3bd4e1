// Writing the expanded grid into the output sheet.
#include "tabulex/engine/HDBExpandEngine.h"

#include "tabulex/output/HReportSheet.h"

void HDBExpandEngine::exportToSheet(HReportSheet *, bool, bool) {}
