#pragma once
// A launcher that starts nothing: it records the arguments of every start
// and gives each process a pid of its own, and a clock the test moves.
#include <QDateTime>
#include <QStringList>

#include "services/taskwarden/HProcess.h"
#include "services/taskwarden/HProcessLauncher.h"

class FakeLauncher : public HProcessLauncher
{
public:
    void launch(HProcess &process, const QString &, const QStringList &arguments) override
    {
        starts << arguments.join(QLatin1Char(' '));
        process.setPid(nextPid++);
    }

    QStringList starts;
    qint64 nextPid = 1000;
};

class FakeClock : public HClock
{
public:
    QDateTime now() const override { return time; }
    QDateTime time = QDateTime::fromMSecsSinceEpoch(1700000000000);
};
