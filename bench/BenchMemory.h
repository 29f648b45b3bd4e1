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

// The highest resident set size of the process since it started or since
// the last resetPeakResident, in bytes (VmHWM of /proc/self/status); 0 where
// it cannot be read. pid: another process of this user (0: this one).
inline double peakResidentBytes(qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid)
                         : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024.0;
    }
    return 0;
}

// Lowers the peak resident set to the current one, so that the next
// peakResidentBytes is the peak of what runs in between; false where the
// kernel does not allow it.
inline bool resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5", 1) == 1;
}

} // namespace BenchMemory
