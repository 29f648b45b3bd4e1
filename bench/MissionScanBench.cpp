// One scan of the export manager's missions folder, the work its single
// thread does between two heartbeats: an oversized mission file (a hole of
// the size of the argument, in MiB) beside one good mission, and a folder
// of refused garbage files (as many as the argument) beside one good
// mission. Each iteration files the missions again, untimed, and times the
// scan alone; the manager runs in this process without workers.
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include "services/taskwarden/HExportManagerEngine.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HMission.h"

namespace {

class NoLauncher : public HProcessLauncher
{
public:
    void launch(HProcess &, const QString &, const QStringList &) override {}
};

// <root>/server/bin is the platform folder, <root>/export the export root.
struct ScanTree {
    QTemporaryDir dir;
    QString platform = dir.path() + QStringLiteral("/server/bin");
    QString missions = platform + QStringLiteral("/missions");
    NoLauncher launcher;
    HSystemClock clock;
    std::unique_ptr<HExportManagerEngine> manager;

    ScanTree()
    {
        QDir().mkpath(missions);
        QDir().mkpath(platform + QStringLiteral("/logs"));
        setPlatformPath(platform);
        manager = std::make_unique<HExportManagerEngine>(0, 0, 60000, launcher, clock);
        manager->setExitHandler([](int) {});
    }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QSaveFile file(missions + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.commit();
    }

    void writeHole(const QString &name, qint64 size) const
    {
        QFile file(missions + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
        file.resize(size);
    }

    void writeGoodMission(int id) const
    {
        QStringList items;
        for (int i = 0; i < HMission::ItemCount; ++i)
            items << QString();
        items[HMission::ExportTypeItem] = QStringLiteral("4");
        items[HMission::ExportDirItem] = dir.path() + QStringLiteral("/export/") + QString::number(id);
        items[HMission::MissionIdItem] = QString::number(id);
        write(QString::number(id) + QStringLiteral(".txt"), HMission::encode(items));
    }

    // Refusals leave markers; the next iteration starts without them.
    void clearExports() const { QDir(dir.path() + QStringLiteral("/export")).removeRecursively(); }
};

void BM_ScanOversizedMissionFile(benchmark::State &state)
{
    ScanTree tree;
    const qint64 size = state.range(0) * 1024 * 1024;
    for (auto _ : state) {
        state.PauseTiming();
        tree.clearExports();
        tree.writeHole(QStringLiteral("10001.txt"), size);
        tree.writeGoodMission(10002);
        state.ResumeTiming();
        tree.manager->searchMissionPath();
    }
}
BENCHMARK(BM_ScanOversizedMissionFile)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_ScanRefusedRecords(benchmark::State &state)
{
    ScanTree tree;
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        tree.clearExports();
        for (int i = 0; i < count; ++i)
            tree.write(QString::number(20001 + i) + QStringLiteral(".txt"), "garbage");
        tree.writeGoodMission(10001);
        state.ResumeTiming();
        tree.manager->searchMissionPath();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ScanRefusedRecords)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
