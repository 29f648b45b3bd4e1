// The run of one design sheet: hidden rows, paper, models, data, the levels
// and the tables the later passes read.
#include "tabulex/engine/HDBExpandEngine.h"

int HDBExpandEngine::generateReport(bool, bool, bool, bool) { return 0; }

bool HDBExpandEngine::checkFixedHeadFootOverlap() const { return false; }
