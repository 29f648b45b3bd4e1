#include "tabulex/engine/HDBExpandEngine.h"

int HDBExpandEngine::parseExpression(HDBCellExpander *, QString &, int, bool, bool, bool)
{
    return 0;
}
