#include "services/taskwarden/HProcessLauncher.h"

#include "services/taskwarden/HProcess.h"

void HSystemLauncher::launch(HProcess &process, const QString &program,
                             const QStringList &arguments)
{
    // What a worker says outside its missions goes where the manager's own
    // output goes (its log file when the engine library started it); left
    // to the process object it would pile up unread in memory.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    // On Unix the child is forked before start() returns; a program that
    // cannot be executed is reported afterwards through errorOccurred.
    process.setPid(process.processId());
}
