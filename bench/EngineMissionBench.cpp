// Export missions through the engine library as the web application makes
// them: the library loaded with dlopen, the real export manager, workers
// (Java) and one-shot worker of the build in a private installation tree.
// The library starts once per process, so each row runs in a process of
// its own (scripts/bench.sh runs them one by one):
//   BM_EngineMissions/<n>   200 exports from 16 threads, pool of n (PC=MPC=n)
//   BM_EngineLatency        one export at a time on a warm pool of 2: p50,
//                           p95, p99; a cold one-shot run of the same mission
//   BM_EngineConcurrency    16 exports at once against the same 16 one after
//                           another, pool of 2 (goal: ratio <= 1.2)
//   BM_EngineBadMissions    64 exports at once, pool of 4, with 100 garbage
//                           mission files and one sparse 1 GB one written
//                           among them: exports finished, bad files whose
//                           error file came within a second of their scan
//                           (late, never), the manager's peak resident set;
//                           besides, records naming another mission's
//                           folder or an own folder that is a link (files
//                           written there: goal 0), and H2 file statements
//                           handed to the look-up program (run: goal 0);
//                           one worker of the pool is stopped (SIGSTOP)
//                           while the row runs and killed at its end:
//                           missions without an end (no finish marker,
//                           no error file, no output of a one-shot run;
//                           goal 0)
//   BM_EngineQueuedLargeMissions  64 mission files of 14 MiB each filed at
//                           once, pool of 4 (their template is missing, so
//                           each ends quickly with its error): the
//                           manager's peak resident set while they queue
//   BM_WorkerMissionMemory  the worker's mission path in this process (Java
//                           and the script engine started as the worker
//                           does): resident set after each of 20 XLSX
//                           missions over the demo database, and the live
//                           library objects against the count after the
//                           first
// Counters in ms unless named otherwise; "restarts" counts workers started
// beyond the pool while the row ran, "takeovers" missions the one-shot
// worker ran because no worker picked them up in time.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HMissionRun.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "bench/BenchMemory.h"

namespace {

using InitFn = int (*)(const char *, const char *, const char *, const char *, const char *, int);
using FileFn = int (*)(const char *, const char *, const char *, const char *, bool, const char *,
                       bool, const char *, const char *, const char *);

// Processes whose program lies under root.
QList<qint64> processesUnder(const QString &root, const QString &name = QString())
{
    QList<qint64> pids;
    const QByteArray prefix = QFile::encodeName(root) + '/';
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == ::getpid())
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        QByteArray program = cmdline.readAll();
        program.truncate(program.indexOf('\0') < 0 ? program.size() : program.indexOf('\0'));
        if (program.startsWith(prefix) && (name.isEmpty() || program.endsWith('/' + name.toUtf8())))
            pids << pid;
    }
    return pids;
}

// The private installation: <root>/inst/bin is the platform folder with
// links to the built programs, Java runtime and drivers; <root>/export the
// export root; <root>/tmp the socket folder. Every process under the tree is
// killed when it goes.
class Tree
{
public:
    explicit Tree(const QJsonObject &config)
    {
        const QString built = QStringLiteral(NORVALE_BENCH_PLATFORM);
        const QString platform = platformPath();
        bool ok = m_dir.isValid();
        for (const QString &folder : {platform + QStringLiteral("/logs"), platform + QStringLiteral("/conn"),
                                      exportPath(), tmpPath(), root() + QStringLiteral("/wasm")})
            ok = ok && QDir().mkpath(folder);
        ok = ok && QFile::link(QStringLiteral(NORVALE_BENCH_SCRIPTS), root() + QStringLiteral("/wasm/javascript"));
        for (const char *program : {"Taskwarden8.2", "Jobrunner8.2", "Jobrunner18.2"})
            ok = ok && QFile::link(built + QLatin1Char('/') + QLatin1String(program),
                                   platform + QLatin1Char('/') + QLatin1String(program));
        for (const char *folder : {"jre", "sqldrivers", "extradbengines"})
            if (QFileInfo::exists(built + QLatin1Char('/') + QLatin1String(folder)))
                ok = ok && QFile::link(built + QLatin1Char('/') + QLatin1String(folder),
                                       platform + QLatin1Char('/') + QLatin1String(folder));
        for (const char *file : {"conn/conn.json", "conn/demo.db"})
            ok = ok && QFile::copy(built + QLatin1Char('/') + QLatin1String(file),
                                   platform + QLatin1Char('/') + QLatin1String(file));
        QFile out(platform + QStringLiteral("/config.json"));
        ok = ok && out.open(QIODevice::WriteOnly)
            && out.write(QJsonDocument(config).toJson()) > 0;
        m_valid = ok;
    }
    ~Tree()
    {
        for (int round = 0; round < 50; ++round) {
            const QList<qint64> left = processesUnder(root());
            if (left.isEmpty())
                break;
            for (qint64 pid : left)
                ::kill(pid_t(pid), SIGKILL);
            QThread::msleep(20);
        }
    }
    bool isValid() const { return m_valid; }
    QString root() const { return m_dir.path(); }
    QString platformPath() const { return root() + QStringLiteral("/inst/bin"); }
    QString exportPath() const { return root() + QStringLiteral("/export"); }
    QString tmpPath() const { return root() + QStringLiteral("/tmp"); }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// The library and its started engine; one per process.
struct Engine
{
    std::unique_ptr<Tree> tree;
    FileFn xls = nullptr;
    QString templateFile;
    QByteArray templateArg;
    QByteArray connArg;
    int poolSize = 0;

    // The started engine of this process; its tree goes before the
    // process ends.
    static inline Engine *engine = nullptr;

    static Engine *start(int pool, QString *error)
    {
        if (engine) {
            if (engine->poolSize != pool)
                *error = QStringLiteral("run each row in a process of its own");
            return engine->poolSize == pool ? engine : nullptr;
        }
        void *handle = ::dlopen(NORVALE_BENCH_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            *error = QString::fromLocal8Bit(::dlerror());
            return nullptr;
        }
        auto init = reinterpret_cast<InitFn>(::dlsym(handle, "Nq_InitReportEngine"));
        auto *e = new Engine;
        e->xls = reinterpret_cast<FileFn>(::dlsym(handle, "Nq_ExportReportXLS"));
        e->poolSize = pool;
        e->tree = std::make_unique<Tree>(QJsonObject{{QStringLiteral("PC"), pool}, {QStringLiteral("MPC"), pool}});
        if (!init || !e->xls || !e->tree->isValid()) {
            *error = QStringLiteral("library or tree not usable");
            return nullptr;
        }
        ::setenv("TMPDIR", QFile::encodeName(e->tree->tmpPath()).constData(), 1);
        const QString platform = e->tree->platformPath();
        if (init(QFile::encodeName(platform).constData(),
                 QFile::encodeName(e->tree->exportPath()).constData(), "",
                 QFile::encodeName(platform + QStringLiteral("/conn/conn.json")).constData(), "",
                 120000)
            != 0) {
            *error = QStringLiteral("start-up failed");
            return nullptr;
        }
        // A one-sheet template without data: the cost measured is the
        // mission's way, not a report's generation.
        e->templateFile = e->tree->root() + QStringLiteral("/bench.cel");
        {
            HTabulex design(nullptr, 1);
            design.getDBSheetByIndex(0)->setSingleCellText(1, 1, QStringLiteral("bench"), QString());
            design.saveToFile(e->templateFile);
        }
        e->templateArg = QFile::encodeName(e->templateFile);
        e->connArg = QFile::encodeName(platform + QStringLiteral("/conn/conn.json"));
        engine = e;
        return e;
    }

    int exportOne() const
    {
        return xls(connArg.constData(), "127.0.0.1", templateArg.constData(), "", true, "", false,
                   "", "", "");
    }

    bool takenOver(int id) const
    {
        QFile marker(tree->exportPath() + QLatin1Char('/') + QString::number(id) + QLatin1Char('/')
                     + QString::number(id) + QStringLiteral(".txt"));
        return marker.open(QIODevice::ReadOnly) && marker.readAll().endsWith("_0 ");
    }

    // Runs exports until one goes through the pool (its workers have
    // loaded Java and connected), then one more per worker.
    void warmUp() const
    {
        for (int i = 0; i < 40; ++i)
            if (!takenOver(exportOne()))
                break;
        std::vector<std::thread> threads;
        for (int i = 0; i < poolSize; ++i)
            threads.emplace_back([this] { exportOne(); });
        for (std::thread &t : threads)
            t.join();
    }

    QList<qint64> workers() const { return processesUnder(tree->root(), QStringLiteral("Jobrunner8.2")); }

    // count exports from threads at once; ms of the whole run. Workers
    // seen while it ran are added to seen.
    double runConcurrent(int threadCount, int count, QSet<qint64> &seen, int &takeovers) const
    {
        std::atomic<int> next{0};
        std::atomic<int> over{0};
        std::atomic<int> running{threadCount};
        QElapsedTimer timer;
        timer.start();
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([&] {
                while (next.fetch_add(1) < count)
                    over += takenOver(exportOne()) ? 1 : 0;
                --running;
            });
        while (running > 0) {
            for (qint64 pid : workers())
                seen.insert(pid);
            QThread::msleep(50);
        }
        for (std::thread &t : threads)
            t.join();
        takeovers = over;
        return double(timer.nsecsElapsed()) / 1e6;
    }
};

// The items of a mission record of the export type `type` over
// templateFile into folder, for mission id; the other items are empty.
QStringList missionItems(int type, const QString &templateFile, const QString &folder,
                         const QString &id)
{
    QStringList items;
    for (int i = 0; i < HMission::ItemCount; ++i)
        items << QString();
    items[HMission::ExportTypeItem] = QString::number(type);
    items[HMission::TemplateFileItem] = templateFile;
    items[HMission::ExportDirItem] = folder;
    items[HMission::MissionIdItem] = id;
    return items;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

void BM_EngineMissions(benchmark::State &state)
{
    QString error;
    Engine *engine = Engine::start(int(state.range(0)), &error);
    if (!engine) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    engine->warmUp();
    QSet<qint64> seen;
    for (qint64 pid : engine->workers())
        seen.insert(pid);
    const int before = seen.size();
    double ms = 0;
    int takeovers = 0;
    for (auto _ : state) {
        ms = engine->runConcurrent(16, 200, seen, takeovers);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["missions_per_s"] = 200.0 / (ms / 1000);
    state.counters["restarts"] = double(seen.size() - before);
    state.counters["takeovers"] = takeovers;
}
BENCHMARK(BM_EngineMissions)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EngineLatency(benchmark::State &state)
{
    QString error;
    Engine *engine = Engine::start(2, &error);
    if (!engine) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    engine->warmUp();
    std::vector<double> times;
    int takeovers = 0;
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i) {
            QElapsedTimer timer;
            timer.start();
            const int id = engine->exportOne();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            takeovers += engine->takenOver(id) ? 1 : 0;
        }
        state.SetIterationTime(percentile(times, 0.5) / 1000);
    }
    // The same mission run cold by the one-shot worker: Java and the
    // script engine start for it alone.
    const QStringList items = missionItems(HMission::XlsxExport, engine->templateFile,
                                           engine->tree->exportPath() + QStringLiteral("/cold"),
                                           QStringLiteral("1"));
    QProcess oneShot;
    QElapsedTimer cold;
    cold.start();
    oneShot.start(engine->tree->platformPath() + QStringLiteral("/Jobrunner18.2"), {QStringLiteral("-")});
    oneShot.waitForStarted();
    oneShot.write(HMission::encode(items));
    oneShot.closeWriteChannel();
    oneShot.waitForFinished(120000);
    const double coldMs = double(cold.nsecsElapsed()) / 1e6;

    state.counters["p50"] = percentile(times, 0.5);
    state.counters["p95"] = percentile(times, 0.95);
    state.counters["p99"] = percentile(times, 0.99);
    state.counters["oneshot_cold"] = coldMs;
    state.counters["cold_over_warm"] = coldMs / percentile(times, 0.5);
    state.counters["takeovers"] = takeovers;
}
BENCHMARK(BM_EngineLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EngineConcurrency(benchmark::State &state)
{
    QString error;
    Engine *engine = Engine::start(2, &error);
    if (!engine) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    engine->warmUp();
    QSet<qint64> seen;
    int takeovers = 0;
    double sequential = 0;
    double concurrent = 0;
    for (auto _ : state) {
        sequential = engine->runConcurrent(1, 16, seen, takeovers);
        int more = 0;
        concurrent = engine->runConcurrent(16, 16, seen, more);
        takeovers += more;
        state.SetIterationTime(concurrent / 1000);
    }
    state.counters["sequential16"] = sequential;
    state.counters["concurrent16"] = concurrent;
    state.counters["ratio"] = concurrent / sequential;
    state.counters["takeovers"] = takeovers;
}
BENCHMARK(BM_EngineConcurrency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Peak resident set of a process in MB (VmHWM); 0 when it is gone.
double peakResidentMb(qint64 pid)
{
    return BenchMemory::peakResidentBytes(pid) / (1024 * 1024);
}

// Writes a file into the missions folder whole, in one rename, as the
// library does; size > 0 makes it sparse of that size instead.
bool dropMissionFile(const QString &folder, int id, const QByteArray &content, qint64 size = 0)
{
    const QString temp = folder + QStringLiteral("/.bench.") + QString::number(id);
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const bool ok = size > 0 ? file.resize(size) : file.write(content) == content.size();
    file.close();
    return ok && QFile::rename(temp, folder + QLatin1Char('/') + QString::number(id) + QStringLiteral(".txt"));
}

// A record of an XLSX export of templateFile into folder, for mission id.
QByteArray exportRecord(const QString &templateFile, const QString &folder, int id)
{
    return HMission::encode(
        missionItems(HMission::XlsxExport, templateFile, folder, QString::number(id)));
}

int entriesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
}

// H2 statements that read or write files, handed to the look-up program as
// the engine library runs it; how many of them ran (a file made, a result
// written, or the program not refusing them).
int h2FileStatementsRun(const Tree &tree)
{
    const QString platform = tree.platformPath();
    const QString program = platform + QStringLiteral("/Dbrunner");
    if (!QFileInfo::exists(program)
        && !QFile::link(QStringLiteral(NORVALE_BENCH_PLATFORM "/Dbrunner"), program))
        return -1;
    const QString files = tree.root() + QStringLiteral("/h2files");
    QDir().mkpath(files);
    const QString connFile = tree.root() + QStringLiteral("/h2conn.json");
    QFile conn(connFile);
    if (!conn.open(QIODevice::WriteOnly))
        return -1;
    conn.write(R"([{"connName":"h2","url":"jdbc:h2:)" + QFile::encodeName(tree.root())
               + R"(/h2/bench;USER=sa;PASSWORD=pw"}])");
    conn.close();
    const QStringList statements = {
        QStringLiteral("call csvwrite('%1/a.csv', 'select 1')").arg(files),
        QStringLiteral("select file_write('x', '%1/b.txt')").arg(files),
        QStringLiteral("script to '%1/c.sql'").arg(files),
        QStringLiteral("select file_read('/etc/hostname')"),
        QStringLiteral("select * from csvread('/etc/passwd')"),
    };
    int run = 0;
    int id = 990001;
    for (const QString &sql : statements) {
        QProcess process;
        process.start(program, {tree.exportPath(), QStringLiteral("3"), QStringLiteral("h2"), connFile,
                                QString::number(id),
                                QString::fromLatin1(QUrl::toPercentEncoding(sql)), QStringLiteral("1")});
        const bool refused = process.waitForFinished(120000)
            && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 3;
        const bool written = QFileInfo::exists(tree.exportPath() + QStringLiteral("/%1/dbNames.json").arg(id));
        run += !refused || written ? 1 : 0;
        ++id;
    }
    return run + entriesIn(files);
}

// A warm engine with a pool of 4 and the pid of its one manager; null (the
// benchmark skipped with the reason) when either is missing.
Engine *startWarmPool(benchmark::State &state, qint64 *manager)
{
    QString error;
    Engine *engine = Engine::start(4, &error);
    if (!engine) {
        state.SkipWithError(error.toStdString().c_str());
        return nullptr;
    }
    engine->warmUp();
    const QList<qint64> managers = processesUnder(engine->tree->root(), QStringLiteral("Taskwarden8.2"));
    if (managers.size() != 1) {
        state.SkipWithError("no single manager");
        return nullptr;
    }
    *manager = managers.first();
    return engine;
}

void BM_EngineBadMissions(benchmark::State &state)
{
    qint64 manager = 0;
    Engine *engine = startWarmPool(state, &manager);
    if (!engine)
        return;
    const QString platform = engine->tree->platformPath();
    const QString missions = platform + QStringLiteral("/missions");
    constexpr int valid = 64;
    constexpr int garbage = 100;
    constexpr int firstBad = 900001;
    constexpr int bad = garbage + 1; // the last one is the sparse 1 GB file
    constexpr qint64 sparseBytes = qint64(1) << 30;
    // After the last export returned, bad files get this long for their
    // error files.
    constexpr int settleMs = 10000;

    constexpr int foreignId = 990101;
    constexpr int linkedId = 990102;
    const QString victim = engine->tree->exportPath() + QStringLiteral("/990100");
    const QString outside = engine->tree->root() + QStringLiteral("/outside");

    std::vector<int> ids(valid, 0);
    std::vector<qint64> scanned(bad, -1);
    std::vector<qint64> errored(bad, -1);
    int written = 0;
    double peak = 0;
    // A stalled worker: the missions it is given go to the others.
    const QList<qint64> pool = engine->workers();
    const qint64 stalled = pool.isEmpty() ? 0 : pool.first();
    if (stalled > 0)
        ::kill(pid_t(stalled), SIGSTOP);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::atomic<int> running{valid};
        std::vector<std::thread> threads;
        for (int i = 0; i < valid; ++i)
            threads.emplace_back([&, i] {
                ids[size_t(i)] = engine->exportOne();
                --running;
            });
        // Another mission's folder, and an own folder that is a link to one
        // outside the export root.
        QDir().mkpath(victim);
        QDir().mkpath(outside);
        QFile::link(outside, engine->tree->exportPath() + QLatin1Char('/') + QString::number(linkedId));
        dropMissionFile(missions, foreignId, exportRecord(engine->templateFile, victim, foreignId));
        dropMissionFile(missions, linkedId,
                        exportRecord(engine->templateFile,
                                     engine->tree->exportPath() + QLatin1Char('/') + QString::number(linkedId),
                                     linkedId));
        std::srand(7);
        for (int i = 0; i < bad; ++i) {
            QByteArray content;
            for (int k = 0; k < 40 + std::rand() % 200; ++k)
                content += char(32 + std::rand() % 95);
            written += dropMissionFile(missions, firstBad + i, content,
                                       i == garbage ? sparseBytes : 0)
                ? 1
                : 0;
        }
        qint64 allReturned = -1;
        for (;;) {
            const qint64 now = clock.elapsed();
            bool pending = false;
            for (int i = 0; i < bad; ++i) {
                const QString id = QString::number(firstBad + i);
                const bool gone = !QFile::exists(missions + QLatin1Char('/') + id + QStringLiteral(".txt"));
                const bool hasError = QFile::exists(engine->tree->exportPath() + QLatin1Char('/') + id
                                                    + QStringLiteral("/error.json"));
                // A manager that leaves a refused file in place shows its
                // scan by the error file alone.
                if (scanned[size_t(i)] < 0 && (gone || hasError))
                    scanned[size_t(i)] = now;
                if (errored[size_t(i)] < 0 && hasError)
                    errored[size_t(i)] = now;
                pending = pending || errored[size_t(i)] < 0;
            }
            peak = std::max(peak, peakResidentMb(manager));
            if (running == 0 && allReturned < 0)
                allReturned = now;
            if (allReturned >= 0 && (!pending || now - allReturned > settleMs))
                break;
            QThread::msleep(10);
        }
        for (std::thread &t : threads)
            t.join();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    if (stalled > 0) {
        ::kill(pid_t(stalled), SIGKILL);
        // The manager hears of its end and writes what it writes for it.
        QThread::msleep(1000);
    }
    int finished = 0;
    int marked = 0;
    int withError = 0;
    int withoutEnd = 0;
    for (int id : ids) {
        const QString text = QString::number(id);
        const bool marker = id > 0 && QFile::exists(HMission::finishMarkerPath(platform, text));
        const bool failed = QFile::exists(engine->tree->exportPath() + QLatin1Char('/') + text
                                          + QStringLiteral("/error.json"));
        marked += marker ? 1 : 0;
        withError += failed ? 1 : 0;
        finished += marker && !failed ? 1 : 0;
        // A mission the one-shot worker ran has no finish marker: its end
        // is its output, there once the export returned.
        const QStringList files = QDir(engine->tree->exportPath() + QLatin1Char('/') + text)
                                      .entryList({QStringLiteral("exportReport*")}, QDir::Files);
        withoutEnd += marker || failed || !files.isEmpty() ? 0 : 1;
    }
    int inTime = 0;
    int late = 0;
    int none = 0;
    for (int i = 0; i < bad; ++i) {
        if (errored[size_t(i)] < 0)
            ++none;
        if (!QFile::exists(engine->tree->exportPath() + QLatin1Char('/')
                           + QString::number(firstBad + i) + QStringLiteral("/error.json")))
            ++withoutEnd;
        else if (errored[size_t(i)] - scanned[size_t(i)] <= 1000)
            ++inTime;
        else
            ++late;
    }
    const double last = peakResidentMb(manager);
    peak = std::max(peak, last);
    state.counters["valid"] = valid;
    state.counters["valid_finished"] = finished;
    state.counters["valid_finish_marker"] = marked;
    state.counters["valid_error_file"] = withError;
    state.counters["bad_written"] = written;
    state.counters["bad_error_within_1s"] = inTime;
    state.counters["bad_error_late"] = late;
    state.counters["bad_no_error"] = none;
    state.counters["sparse_error_within_1s"] =
        errored[garbage] >= 0 && errored[garbage] - scanned[garbage] <= 1000 ? 1 : 0;
    state.counters["manager_alive"] = last > 0 ? 1 : 0;
    state.counters["manager_peak_MB"] = peak;
    state.counters["manager_under_100MB"] = peak > 0 && peak < 100 ? 1 : 0;
    state.counters["foreign_folder_written"] = entriesIn(victim);
    state.counters["linked_folder_written"] = entriesIn(outside);
    state.counters["h2_file_statements_run"] = h2FileStatementsRun(*engine->tree);
    // The record naming another mission's folder ends in its own folder;
    // one whose own folder is a link gets nothing written, by design.
    if (!QFile::exists(HMission::finishMarkerPath(platform, QString::number(foreignId))))
        ++withoutEnd;
    state.counters["missions_without_end"] = withoutEnd;
}
BENCHMARK(BM_EngineBadMissions)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EngineQueuedLargeMissions(benchmark::State &state)
{
    qint64 manager = 0;
    Engine *engine = startWarmPool(state, &manager);
    if (!engine)
        return;
    const QString platform = engine->tree->platformPath();
    const QString missions = platform + QStringLiteral("/missions");
    constexpr int queued = 64;
    constexpr int firstId = 800001;
    constexpr int waitMs = 120000;
    double peak = 0;
    int written = 0;
    int finished = 0;
    qint64 missionBytes = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < queued; ++i) {
            const QString id = QString::number(firstId + i);
            QStringList items = missionItems(0, platform + QStringLiteral("/missing.json"),
                                             engine->tree->exportPath() + QLatin1Char('/') + id, id);
            // About 14 MiB once the items are encoded.
            items[HMission::ParamTextItem] = QStringLiteral("p=") + QString(5400 * 1024, QLatin1Char('a'));
            const QByteArray text = HMission::encode(items);
            missionBytes = text.size();
            QDir().mkpath(engine->tree->exportPath() + QLatin1Char('/') + id);
            written += dropMissionFile(missions, firstId + i, text) ? 1 : 0;
            peak = std::max(peak, peakResidentMb(manager));
        }
        for (;;) {
            finished = 0;
            for (int i = 0; i < queued; ++i)
                finished += QFile::exists(HMission::finishMarkerPath(platform, QString::number(firstId + i))) ? 1 : 0;
            peak = std::max(peak, peakResidentMb(manager));
            if (finished == queued || clock.elapsed() > waitMs)
                break;
            QThread::msleep(20);
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["queued"] = queued;
    state.counters["mission_MiB"] = double(missionBytes) / (1024 * 1024);
    state.counters["written"] = written;
    state.counters["finished"] = finished;
    state.counters["manager_peak_MB"] = peak;
}
BENCHMARK(BM_EngineQueuedLargeMissions)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WorkerMissionMemory(benchmark::State &state)
{
    if (Engine::engine) {
        state.SkipWithError("run each row in a process of its own");
        return;
    }
    static int argc = 1;
    static char name[] = "engine_bench";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    (void)app;
    Tree tree(QJsonObject{});
    const QString platform = tree.platformPath();
    setPlatformPath(platform);
    HDBExpandEngine::createJVM();
    if (!g_pScriptEngine) {
        g_pScriptEngine = new HScriptEngine;
        addMallocCount();
    }
    const QString templateFile = tree.root() + QStringLiteral("/list.cel");
    {
        HTabulex design(nullptr, 1);
        HDBCellData *cell = design.getDBSheetByIndex(0)->getDBCellDataP(HCell(1, 1), true);
        cell->setDataSourceName(QStringLiteral("ds"));
        cell->setFieldName(QStringLiteral("产品"));
        cell->setDataAttribution(HDBStyle::DataAttribution_List);
        cell->setExpandOri(HDBStyle::ExpandOri_Vertical);
        cell->setLeftParentType(HDBStyle::DataParentType_None);
        cell->setTopParentType(HDBStyle::DataParentType_None);
        design.addDataSource(QStringLiteral("ds"), QStringLiteral("demo"),
                             QStringLiteral("select 地区, 产品 from 销量 order by id"));
        design.saveToFile(templateFile);
    }
    HMissionRun::Worker worker;
    worker.workerId = QStringLiteral("0");
    std::vector<double> rss;
    qint64 liveAfterFirst = 0;
    qint64 liveAfterLast = 0;
    int failed = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            const QString id = QString::number(20001 + i);
            QStringList items = missionItems(HMission::XlsxExport, templateFile,
                                             tree.exportPath() + QLatin1Char('/') + id, id);
            items[HMission::PagingFlagItem] = QStringLiteral("1");
            items[HMission::ConnFileItem] = platform + QStringLiteral("/conn/conn.json");
            {
                HMissionRun mission(&worker);
                QString missionId;
                failed += mission.run(HMission::encode(items), missionId) != 0 ? 1 : 0;
                ++worker.missionCounter;
            }
            // The worker releases its report object from the event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            rss.push_back(BenchMemory::residentBytes() / 1e6);
            if (i == 0)
                liveAfterFirst = mallocCount();
            liveAfterLast = mallocCount();
        }
    }
    state.counters["rss_first_MB"] = rss.front();
    state.counters["rss_last_MB"] = rss.back();
    state.counters["rss_max_MB"] = *std::max_element(rss.begin(), rss.end());
    state.counters["live_objects_delta"] = double(liveAfterLast - liveAfterFirst);
    state.counters["failed"] = failed;
    QFile maps(QStringLiteral("/proc/self/maps"));
    state.counters["java_loaded"] = maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libjvm") ? 1 : 0;
    std::printf("rss after each mission (MB):");
    for (double r : rss)
        std::printf(" %.1f", r);
    std::printf("\n");
}
BENCHMARK(BM_WorkerMissionMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// No application object here: the library makes it at start-up, as it does
// in the web application. The library's threads never end, so neither
// does this process by returning: _exit after the tree is gone.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (Engine::engine)
        Engine::engine->tree.reset();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}
