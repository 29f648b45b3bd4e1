#include "services/jobrunner/HWorkerPriority.h"

#include <QDir>
#include <QThread>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace HWorkerPriority {

void lowerToIdle()
{
    QThread::currentThread()->setPriority(QThread::IdlePriority);
}

void raiseToHigh()
{
    // The idle policy has one priority level only, so asking for a higher
    // one within it changes nothing: the policy itself goes back first.
    const sched_param normal { 0 };
    const QStringList tasks
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        bool ok = false;
        const pid_t tid = pid_t(task.toLong(&ok));
        if (ok && sched_getscheduler(tid) == SCHED_IDLE)
            sched_setscheduler(tid, SCHED_OTHER, &normal);
    }
    // Through pthread for this thread: the C library keeps the policy it
    // last set there and hands it back to Qt, which would restore the idle
    // policy on the next priority change.
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
    QThread::currentThread()->setPriority(QThread::HighPriority);
}

} // namespace HWorkerPriority
