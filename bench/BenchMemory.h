#pragma once
// Memory figures the benchmarks report: the heap in use (glibc's count of
// allocated bytes) and the resident set of the process.
#include <malloc.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstddef>

namespace BenchMemory {

inline size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Resident set size in bytes, from /proc/self/statm (pages); 0 where it
// cannot be read.
inline double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.size() > 1 ? parts.at(1).toDouble() * 4096.0 : 0;
}

} // namespace BenchMemory
