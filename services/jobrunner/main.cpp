// Jobrunner8.2: a pooled export worker. Its one argument is the worker id
// (missing or not a number: 0); the platform folder is the folder of the
// program file. It serves missions from the export manager until it retires
// or the manager goes, and always ends with status 0.
#include <QApplication>

#include "services/common/HServicePlatform.h"
#include "services/jobrunner/HExportor.h"
#include "services/jobrunner/HWorkerPriority.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBExpandEngine.h"

int main(int argc, char *argv[])
{
    HServicePlatform::keepFilesPrivate();
    HWorkerPriority::lowerToIdle();
    setPlatformPath(HServicePlatform::programFolder(argv[0]));
    // Formulas and scripts run in an evaluation process of their own: no
    // formula can end this one.
    HPyExpr::setContained(true);
    HServicePlatform::useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    const int workerId = argc > 1 ? QByteArray(argv[1]).toInt() : 0;

    // Both only prepare the data layer; a missing runtime or connection
    // shows in the missions that need them.
    HDBExpandEngine::createJVM();
    HDBExpandEngine::testConn();

    HExportor worker(workerId);
    if (!worker.isConnected())
        return 0;
    HServicePlatform::keepAfterParent();
    HWorkerPriority::raiseToHigh();
    if (!g_pScriptEngine) {
        g_pScriptEngine = new HScriptEngine;
        addMallocCount();
    }
    app.exec();
    return 0;
}
