#include "services/taskwarden/HProcessLauncher.h"

#include "services/taskwarden/HProcess.h"

void HSystemLauncher::launch(HProcess &process, const QString &program,
                             const QStringList &arguments)
{
    process.start(program, arguments);
    // On Unix the child is forked before start() returns; a program that
    // cannot be executed is reported afterwards through errorOccurred.
    process.setPid(process.processId());
}
