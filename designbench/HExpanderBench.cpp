#include "designbench/HExpanderBench.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>
#include <memory>

#include "spreadsheet/model/HCommon.h"

namespace {

// Entries one pool task deletes: large enough that starting a task costs
// little against its deletions, small enough that two threads share a list
// evenly.
constexpr qint64 s_chunk = 1 << 16;

// The number after key in a "key: value" line of text, or -1.
qint64 fieldValue(const QByteArray &text, const QByteArray &key)
{
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith(key))
            continue;
        bool ok = false;
        const qint64 value = line.mid(key.size()).simplified().split(' ').value(0).toLongLong(&ok);
        return ok ? value : -1;
    }
    return -1;
}

// The whole content of a small file of /proc or /sys (their sizes read 0).
QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(1 << 16);
}

// A plain number from a cgroup file, or -1 ("max" and unreadable files).
qint64 cgroupNumber(const QString &path)
{
    bool ok = false;
    const qint64 value = readSmallFile(path).trimmed().toLongLong(&ok);
    return ok ? value : -1;
}

} // namespace

void createExpanders(HExpanderList &list, qint64 count)
{
    if (count <= 0)
        return;
    list.reserve(list.size() + size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        list.push_back(new HDBCellExpander(nullptr));
        addMallocCount();
    }
}

void deleteExpanders(const std::vector<HExpanderList *> &lists, int threadCount)
{
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(1, threadCount));
    // The lists are not resized while the tasks run, so each task owns the
    // entries of its range. The waits go through one semaphore per list, not
    // the futures: waiting on a future of a task not yet started runs it on
    // the waiting thread, a third deleting thread.
    std::vector<std::unique_ptr<QSemaphore>> finished;
    std::vector<int> taskCounts;
    for (HExpanderList *list : lists) {
        finished.push_back(std::make_unique<QSemaphore>());
        QSemaphore *done = finished.back().get();
        int tasks = 0;
        if (list) {
            HDBCellExpander **data = list->data();
            const qint64 count = qint64(list->size());
            for (qint64 from = 0; from < count; from += s_chunk) {
                HDBCellExpander **begin = data + from;
                HDBCellExpander **end = data + std::min(count, from + s_chunk);
                QtConcurrent::run(&pool, [begin, end, done] {
                    for (HDBCellExpander **it = begin; it != end; ++it)
                        deleteExpanderObject(*it);
                    done->release();
                });
                ++tasks;
            }
        }
        taskCounts.push_back(tasks);
    }
    for (size_t i = 0; i < finished.size(); ++i)
        finished[i]->acquire(taskCounts[i]);
}

quint64 availableMemoryBytes()
{
    const qint64 availableKb =
        fieldValue(readSmallFile(QStringLiteral("/proc/meminfo")), "MemAvailable:");
    qint64 available = availableKb >= 0 ? availableKb * 1024 : -1;
    // A container's limit may be far below what the machine has free.
    const qint64 limit = cgroupNumber(QStringLiteral("/sys/fs/cgroup/memory.max"));
    const qint64 used = cgroupNumber(QStringLiteral("/sys/fs/cgroup/memory.current"));
    if (limit >= 0 && used >= 0) {
        const qint64 room = std::max<qint64>(0, limit - used);
        available = available < 0 ? room : std::min(available, room);
    }
    return available < 0 ? 0 : quint64(available);
}

quint64 expanderBenchNeedBytes(qint64 countPerList)
{
    if (countPerList <= 0)
        return 0;
    // An expander's size with the general allocator's 8-byte header, rounded
    // up to 16 bytes; the expanders' own pool takes no more per expander.
    const quint64 block = (sizeof(HDBCellExpander) + 8 + 15) / 16 * 16;
    const quint64 perEntry = block + sizeof(HDBCellExpander *);
    // A count no memory holds must not wrap round to a small need.
    if (quint64(countPerList) > std::numeric_limits<quint64>::max() / (2 * perEntry))
        return std::numeric_limits<quint64>::max();
    return 2 * quint64(countPerList) * perEntry;
}

HExpanderBenchResult runExpanderBench(qint64 countPerList, const HMemoryProbe &probe)
{
    HExpanderBenchResult result;
    const qint64 count = std::max<qint64>(0, countPerList);
    const quint64 need = expanderBenchNeedBytes(count);
    const quint64 available = probe ? probe() : 0;
    if (available < need) {
        qDebug().nospace() << "test: not run, two lists of " << count << " expanders need " << need
                           << " bytes of memory, " << available << " are available";
        return result;
    }

    QElapsedTimer clock;
    clock.start();
    HExpanderList first;
    HExpanderList second;
    createExpanders(first, count);
    createExpanders(second, count);
    result.newMs = clock.elapsed();
    qDebug().nospace() << "new: " << result.newMs;

    clock.restart();
    deleteExpanders({&first, &second}, 2);
    result.deleteMs = clock.elapsed();
    qDebug().nospace() << "delete: " << result.deleteMs;
    result.ran = true;
    return result;
}
