#pragma once
// A worker process of the export manager's pool: a QProcess that knows the
// worker id it was started with (-1 until set) and the process id the
// launcher gave it. The pid is what ties a worker's connection to it: the
// peer credentials of the connection name the process that opened it.
//
// The child gets the parent-death signal SIGKILL before it runs the program:
// a child whose manager dies while starting it (before or after the program
// began) ends with it instead of waiting on a parent that is gone. A worker
// that took up its connection clears the signal
// (HServicePlatform::keepAfterParent)
// and, as before, ends when that connection drops.
#include <QProcess>

class HProcess : public QProcess
{
    Q_OBJECT
public:
    explicit HProcess(QObject *parent = nullptr);

    void setID(int id) { m_id = id; }
    int id() const { return m_id; }

    // Set by the launcher once the program was started; 0 when it was not.
    void setPid(qint64 pid) { m_pid = pid; }
    qint64 pid() const { return m_pid; }

protected:
    // Runs in the child between fork and exec.
    void setupChildProcess() override;

private:
    int m_id = -1;
    qint64 m_pid = 0;
    // The starting process, read in the child to see whether it is gone.
    qint64 m_parentPid = 0;
};
