#include "services/taskwarden/HProcess.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

HProcess::HProcess(QObject *parent)
    : QProcess(parent)
    , m_parentPid(qint64(::getpid()))
{
}

void HProcess::setupChildProcess()
{
    // Async-signal-safe calls only: this runs in the forked child.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent died before the signal was set: nothing would deliver it.
    if (qint64(::getppid()) != m_parentPid)
        ::_exit(127);
}
