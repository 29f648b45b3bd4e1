// Fixed and repeated rows of paged output: the repeated row groups of the
// output rows, where pages start, and the copies of title, foot, group head
// and group foot rows and of title columns at every page start.
#include "tabulex/engine/HDBExpandEngine.h"

void HDBExpandEngine::prepareRepeatedRow()
{
}

void HDBExpandEngine::insertFixedColRow()
{
}
