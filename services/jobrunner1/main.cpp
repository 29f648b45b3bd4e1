// Jobrunner1: runs the one mission of its command line (a mission text, or
// "-" for one on standard input) and ends with the mission's result code. The platform folder is the folder of
// the program file.
#include <QApplication>
#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "services/common/HServicePlatform.h"
#include "services/common/HServiceSocket.h"
#include "spreadsheet/model/HErrorFile.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HMissionRun.h"

namespace {

// Without TZ every local-time conversion of the C library looks the zone up
// again, which makes loading many dates slow; the zone stays the machine's.
void fixTimeZone()
{
    if (!qEnvironmentVariableIsEmpty("TZ"))
        return;
    QByteArray zone;
    QFile file(QStringLiteral("/etc/timezone"));
    if (file.open(QIODevice::ReadOnly))
        zone = file.readLine().trimmed();
    qputenv("TZ", zone.isEmpty() ? QByteArray("UTC") : zone);
    tzset();
}

// Under the address or leak sanitizer the report is freed as usual: memory
// left behind by a quick end would be reported as leaked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool s_freeAtExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
constexpr bool s_freeAtExit = true;
#else
constexpr bool s_freeAtExit = false;
#endif
#else
constexpr bool s_freeAtExit = false;
#endif

// The mission while it runs. A process that exits before the mission returns
// (a library or the Java machine calling exit()) has not finished it, whatever
// status it exits with: the mission ends there with 119 like any other death
// in a mission, and the process with a status that says it failed.
HMissionRun *s_running = nullptr;
constexpr int s_diedInMission = 119;

void endRunningMission(int status, void *)
{
    HMissionRun *mission = s_running;
    if (!mission)
        return;
    s_running = nullptr;
    HMission::removeOutputsOfEndedMission(mission->exportDir());
    generateErrorInfoFile(mission->exportDir(), s_diedInMission,
                          HMission::workerEndMessage(false, status));
    std::fflush(nullptr);
    std::_Exit(status != 0 ? status : s_diedInMission);
}

} // namespace

int main(int argc, char *argv[])
{
    HServicePlatform::keepFilesPrivate();
    setPlatformPath(HServicePlatform::programFolder(argv[0]));
    // Formulas and scripts run in an evaluation process of their own: no
    // formula can end this one.
    HPyExpr::setContained(true);
    fixTimeZone();
    HServicePlatform::useOffscreenWithoutDisplay();

    auto mission = std::make_unique<HMissionRun>();
    mission->decode(HMission::readOneShotMissionText(argc, argv, HServiceSocket::WorkerLineLimit));
    mission->logItems();
    mission->applyProcessSettings();

    int result = 0;
    {
        QApplication app(argc, argv);
        s_running = mission.get();
        on_exit(endRunningMission, nullptr);
        result = mission->execute();
        s_running = nullptr;
        // The mission's outputs, error file and log lines are closed files
        // by now, and the report writes nothing when it goes. Freeing a large
        // report piece by piece takes seconds the caller waits for; the
        // process ends without it.
        if (!s_freeAtExit) {
            std::fflush(nullptr);
            std::_Exit(result);
        }
        // The report object is a widget: it goes while the application is
        // still there.
        mission.reset();
    }
    return result;
}
