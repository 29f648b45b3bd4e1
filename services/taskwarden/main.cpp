// Taskwarden: the export manager. Arguments: the pool's base size, its upper
// limit and a mission's time-out in milliseconds (a missing or non-numeric
// one counts as 0). The platform folder is the folder of the program file.
#include <QCoreApplication>
#include <QThread>

#include "services/common/HServicePlatform.h"
#include "services/taskwarden/HDemoConnection.h"
#include "services/taskwarden/HExportManagerEngine.h"
#include "spreadsheet/widget/HGlobal.h"

namespace {

int argument(int argc, char *argv[], int i)
{
    return i < argc ? QByteArray(argv[i]).toInt() : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    HServicePlatform::keepFilesPrivate();
    const QString platform = HServicePlatform::programFolder(argc > 0 ? argv[0] : nullptr);
    setPlatformPath(platform);
    HServicePlatform::raiseDescriptorLimit();
    HDemoConnection::fixUp(platform);
    // The workers started from here inherit the platform choice.
    HServicePlatform::useOffscreenWithoutDisplay();

    // The workers bound each statement on the database's side by the
    // mission time-out (the Java layer's Drivers.boundSession): a worker
    // killed at the time-out cancels nothing, and its statement must not
    // outlive it by more than that.
    if (const int timeoutMs = argument(argc, argv, 3); timeoutMs > 0)
        qputenv("NORVALE_STATEMENT_TIMEOUT_MS", QByteArray::number(timeoutMs));

    QCoreApplication app(argc, argv);
    HExportManagerEngine manager(argument(argc, argv, 1), argument(argc, argv, 2),
                                 argument(argc, argv, 3));
    QThread::currentThread()->setPriority(QThread::HighestPriority);
    return app.exec();
}
