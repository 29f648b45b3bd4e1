#pragma once

#include <QtGlobal>

#include <functional>

class HDBCellExpander;

// Deletes the expander a list entry points to and leaves the entry null.
void deleteExpanderObject(HDBCellExpander *&expander);

// Bytes of memory the process may still take; tests replace it.
using HMemoryProbe = std::function<quint64()>;
quint64 availableMemoryBytes();

struct HExpanderBenchResult
{
    bool ran = false;
    qint64 newMs = 0;
    qint64 deleteMs = 0;
};

// Creates two lists of countPerList expanders, then deletes both in parallel
// on a private pool of two threads.
HExpanderBenchResult runExpanderBench(qint64 countPerList,
                                      const HMemoryProbe &probe = availableMemoryBytes);
