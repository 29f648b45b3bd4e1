#include "designbench/HExpanderBench.h"

#include "tabulex/engine/HDBCellExpander.h"

void deleteExpanderObject(HDBCellExpander *&expander)
{
    delete expander;
    expander = nullptr;
}

quint64 availableMemoryBytes()
{
    return 0;
}

HExpanderBenchResult runExpanderBench(qint64, const HMemoryProbe &)
{
    return {};
}
