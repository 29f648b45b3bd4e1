// Jobrunner1: runs the one mission of its command line (a mission text, or
// "-" for one on standard input) and ends with the mission's result code. The platform folder is the folder of
// the program file.
#include <QApplication>
#include <QByteArray>
#include <QFile>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "services/common/HServicePlatform.h"
#include "services/common/HServiceSocket.h"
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

} // namespace

int main(int argc, char *argv[])
{
    HServicePlatform::keepFilesPrivate();
    setPlatformPath(HServicePlatform::programFolder(argv[0]));
    fixTimeZone();
    HServicePlatform::useOffscreenWithoutDisplay();

    auto mission = std::make_unique<HMissionRun>();
    mission->decode(HMission::readOneShotMissionText(argc, argv, HServiceSocket::WorkerLineLimit));
    mission->logItems();
    mission->applyProcessSettings();

    int result = 0;
    {
        QApplication app(argc, argv);
        result = mission->execute();
        // The report object is a widget: it goes while the application is
        // still there.
        mission.reset();
    }
    return result;
}
