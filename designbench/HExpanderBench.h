#pragma once
// The expander benchmark of the button "test": two lists of expanders made
// on the GUI thread, then deleted in parallel on a private pool, the scheme
// the report export uses for large reports. deleteExpanderObject, the element
// operation, is the report library's own (tabulex/engine/HDBCellExpander.h).
#include <QtGlobal>

#include <functional>
#include <vector>

#include "tabulex/engine/HDBCellExpander.h"

using HExpanderList = std::vector<HDBCellExpander *>;

// Appends count expanders without a cell model to list; each counts as one
// live library object until deleteExpanderObject frees it.
void createExpanders(HExpanderList &list, qint64 count);
// Deletes every entry of the lists on a private pool of threadCount threads
// (at least one): each list in chunks, the first list's chunks started first,
// then waited for in list order. Every entry is null afterwards; each
// expander is deleted by exactly one worker.
void deleteExpanders(const std::vector<HExpanderList *> &lists, int threadCount);

// Bytes the process may still take: MemAvailable of /proc/meminfo, or the
// room left under the process's cgroup memory limit when that is lower; 0
// when neither can be read. Tests replace it.
using HMemoryProbe = std::function<quint64()>;
quint64 availableMemoryBytes();
// What two lists of countPerList expanders take: each entry's pointer and
// its expander's heap block (the allocator's 8-byte header, rounded up to
// 16 bytes as glibc's malloc does).
quint64 expanderBenchNeedBytes(qint64 countPerList);

struct HExpanderBenchResult
{
    bool ran = false;
    qint64 newMs = 0;
    qint64 deleteMs = 0;
};

// Creates two lists of countPerList expanders, writes "new: <ms>", deletes
// both on a pool of two threads and writes "delete: <ms>" to the debug
// output. Runs only when probe reports room for expanderBenchNeedBytes; else
// one debug line says what it needs and nothing is created.
HExpanderBenchResult runExpanderBench(qint64 countPerList,
                                      const HMemoryProbe &probe = availableMemoryBytes);
