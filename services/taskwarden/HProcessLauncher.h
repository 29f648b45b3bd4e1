#pragma once
// How the export manager starts a worker program and reads the time. The
// manager is handed both, so the pool's rules and the heartbeat time-out run
// in tests without real processes and without waiting.
#include <QDateTime>
#include <QString>
#include <QStringList>

class HProcess;

class HProcessLauncher
{
public:
    virtual ~HProcessLauncher() = default;
    // Starts program with arguments as the given process and sets its pid.
    // A program that cannot be started shows as the process's
    // errorOccurred(QProcess::FailedToStart), now or later.
    virtual void launch(HProcess &process, const QString &program,
                        const QStringList &arguments) = 0;
};

// Starts real child processes.
class HSystemLauncher : public HProcessLauncher
{
public:
    void launch(HProcess &process, const QString &program, const QStringList &arguments) override;
};

class HClock
{
public:
    virtual ~HClock() = default;
    virtual QDateTime now() const = 0;
};

class HSystemClock : public HClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
