// XLSX exports of a sales report with a chart plug-in per region, at a
// loopback plug-in service on 127.0.0.1 that answers at once (the tests'
// stub: a small red PNG per picture, an empty file per page request), against
// the same report with plain cells in place of the plug-ins, in the same run.
//
// The report: a title, a header, a group per region (A3) with the sum of its
// amounts (B3) and, under the region, a plug-in cell (C3) whose option asks
// for the sums of amount per month of all sales (filled once per design
// cell), names the region by a formula ("=A3", computed per occurrence) and
// has a "=" member with a field token and a data-set token of a small second
// source (12 monthly goals); a plug-in shape below the data, filled from the
// same sales. The plain report has a bound cell (the largest
// amount of the region) in C3 and the same rectangle without plug-in. Both
// read an SQLite database of two sales per region through the Java layer.
// A token of the sales source itself would put every region into every
// occurrence's option: each occurrence then costs as much as the whole
// source, so the tokens name the small source.
//
// Per occurrence (one per region), from the report's timing log of the
// timed run: the option filling (the expression and text phase, plug-in
// run less plain run), the picture requests (the writing of the output
// sheets, which asks for the pictures and queues the page requests, plug-in
// run less plain run) and the posting of the queued page requests (from the
// first to the last page request the stub read; the driver waits for the
// posting at most 30 s, "posting_waited_s", and a longer posting goes on
// while the workbook is written). Linear work shows as the same figure at 1e4
// and 1e5. Also the whole export of each report (generation with the Java
// load, requests, XLSX file) and their ratio, and the peak resident set of
// each run above the resident set before it. The per-picture lines the log
// then gets cost the plug-in run a file append each.
//
// Before any figure: the stub has read a picture request per occurrence and
// one for the shape and the workbook exists. The page requests the stub read
// (one per occurrence when all were posted) and the plug-in warnings of the
// run are given beside the figures.
#include <malloc.h>
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "bench/BenchMemory.h"
#include "bench/JvmPlatform.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/data/HJni_p.h"
#include "tabulex/engine/HDBStyle.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/tabulex/plugins/PluginStub.h"

namespace {

const QString s_conn = QStringLiteral("pluginsales");

// The option of the plug-in cell; the shape's is the same without the
// formula of the region.
const QString s_cellOption = QStringLiteral(
    R"({"dataSource":"ds","dsName":"sales","categoryData":"month","valueData":"amount",)"
    R"("title":"=A3","goals":"=[goals].[goal] of [goals]"})");
const QString s_shapeOption = QStringLiteral(
    R"({"dataSource":"ds","dsName":"sales","categoryData":"month","valueData":"amount",)"
    R"("title":"All regions"})");

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The database of `regions` regions with two sales each, and the goals.
bool makeDatabase(const QString &path, int regions)
{
    QFile::remove(path);
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = exec(db, "create table sales (month text, region text, amount real);"
                       "create table goals (month text, goal integer);"
                       "begin");
    sqlite3_stmt *insert = nullptr;
    ok = ok
        && sqlite3_prepare_v2(db, "insert into sales values (?, ?, ?)", -1, &insert, nullptr)
            == SQLITE_OK;
    for (int i = 0; ok && i < regions * 2; ++i) {
        const QByteArray month = QStringLiteral("m%1").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).toUtf8();
        const QByteArray region = QStringLiteral("R%1").arg(i / 2, 6, 10, QLatin1Char('0')).toUtf8();
        sqlite3_bind_text(insert, 1, month.constData(), month.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, region.constData(), region.size(), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, (i * 37 % 1000) / 4.0);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    for (int m = 1; ok && m <= 12; ++m) {
        const QByteArray sql = QStringLiteral("insert into goals values ('m%1', %2)")
                                   .arg(m, 2, 10, QLatin1Char('0'))
                                   .arg(m * 1000)
                                   .toUtf8();
        ok = exec(db, sql.constData());
    }
    ok = ok && exec(db, "commit");
    sqlite3_close(db);
    return ok;
}

// The platform folder, the stub and a database per size, made on first use.
struct Setup {
    QTemporaryDir dir;
    QString platform;
    QString connFile;
    QString failure;
    QMap<int, QString> databases; // regions -> path
    PluginStub stub;

    Setup()
    {
        platform = makeJvmPlatform(dir.path());
        connFile = platform + QStringLiteral("/conn/conn.json");
        stub.keepCountsOnly();
        setPlatformPath(platform);
        setConnFilePath(connFile);
    }

    // The database of `regions` regions, named by s_conn; empty on failure.
    QString database(int regions)
    {
        if (databases.contains(regions)) {
            if (!writeConn(databases.value(regions)))
                return {};
            return databases.value(regions);
        }
        const QString path = dir.path() + QStringLiteral("/sales-%1.db").arg(regions);
        if (!makeDatabase(path, regions)) {
            failure = QStringLiteral("cannot make ") + path;
            return {};
        }
        databases.insert(regions, path);
        return writeConn(path) ? path : QString();
    }

    bool writeConn(const QString &db)
    {
        const QJsonArray conns { QJsonObject { { "IsEncoded", false }, { "connName", s_conn },
            { "url", QStringLiteral("jdbc:sqlite:") + db } } };
        QFile conn(connFile);
        if (!conn.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            failure = QStringLiteral("cannot write ") + connFile;
            return false;
        }
        conn.write(QJsonDocument(conns).toJson());
        return true;
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

// The report object, with plug-ins or with plain cells in their place.
std::unique_ptr<HTabulex> makeReport(bool plugins)
{
    auto report = std::make_unique<HTabulex>(nullptr, 1);
    HDBSheet *sheet = report->getDBSheetByIndex(0);
    sheet->setSheetName(QStringLiteral("Sales"));
    sheet->setSingleCellText(1, 1, QStringLiteral("Sales by region"), QString());
    sheet->setSingleCellText(1, 2, QStringLiteral("Region"), QString());
    sheet->setSingleCellText(2, 2, QStringLiteral("Amount"), QString());
    sheet->setSingleCellText(3, 2, QStringLiteral("Months"), QString());
    sheet->setSingleCellText(1, 4, QStringLiteral("end"), QString());
    sheet->setColumnWidth_i(3, 120);
    sheet->setRowHeight_i(3, 40);

    const auto bind = [&](int x, const char *field, HDBStyle::HDataAttribution attribution) {
        HDBCellData *b = sheet->getDBCellDataP(HCell(x, 3), true);
        b->setDataSourceName(QStringLiteral("sales"));
        b->setFieldName(QString::fromLatin1(field));
        b->setDataAttribution(attribution);
        b->setExpandOri(HDBStyle::ExpandOri_Vertical);
        b->setTopParentType(HDBStyle::DataParentType_None);
        b->setLeftParentType(x == 1 ? HDBStyle::DataParentType_None : HDBStyle::DataParentType_Custom);
        if (x != 1)
            b->setLeftParentCell(HCell(1, 3));
        return b;
    };
    bind(1, "region", HDBStyle::DataAttribution_Group);
    bind(2, "amount", HDBStyle::DataAttribution_Statistics)
        ->setStatisticType(HDBStyle::StatisticsType_Sum);
    if (plugins) {
        HDBCellData *cell = sheet->getDBCellDataP(HCell(3, 3), true);
        cell->setLeftParentType(HDBStyle::DataParentType_Custom);
        cell->setLeftParentCell(HCell(1, 3));
        cell->setPluginType(QStringLiteral("pie"));
        cell->setPluginInfo(s_cellOption);
    } else {
        bind(3, "amount", HDBStyle::DataAttribution_Statistics)
            ->setStatisticType(HDBStyle::StatisticsType_Max);
    }

    // Below the data: anchored under the last row, moved down with it.
    auto *shape = new HGraphicsRectItem(10, sheet->getRowHeight(0) + 200, 200, 100);
    sheet->getGraphicsSceneP()->addItem(shape);
    shape->setName(QStringLiteral("chart"));
    if (plugins) {
        shape->setPluginType(QStringLiteral("bar"));
        shape->setPluginInfo(s_shapeOption);
    }

    report->addDataSource(QStringLiteral("sales"), s_conn,
                          QStringLiteral("select month, region, amount from sales"));
    report->addDataSource(QStringLiteral("goals"), s_conn,
                          QStringLiteral("select month, goal from goals"));
    report->setIPAddress(setup().stub.address());
    return report;
}

// Milliseconds of a timing log line "label N" (the last one); -1 if none.
double logged(const QString &log, const QString &label)
{
    const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(label)
                                      + QStringLiteral("(\\d+)"),
                                  QRegularExpression::MultilineOption);
    double ms = -1;
    for (auto it = line.globalMatch(log); it.hasNext();)
        ms = it.next().captured(1).toDouble();
    return ms;
}

// When the first and the last of `expected` page requests reached the stub,
// in milliseconds since the object was made; watched from a thread of its
// own while the export runs (the posting goes on past the driver's wait).
class PageArrivals
{
public:
    PageArrivals(PluginStub &stub, int expected)
    {
        m_clock.start();
        const int before = stub.requestsTo("/generatePluginHtml");
        m_thread = std::thread([this, &stub, before, expected] {
            while (!m_stop) {
                const int read = stub.requestsTo("/generatePluginHtml") - before;
                if (read > 0 && m_first < 0)
                    m_first = m_clock.elapsed();
                if (read >= expected && expected > 0) {
                    m_last = m_clock.elapsed();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~PageArrivals() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Milliseconds from the first to the last; -1 unless all arrived.
    double spanMs() const { return m_first >= 0 && m_last >= 0 ? double(m_last - m_first) : -1; }

private:
    QElapsedTimer m_clock;
    std::atomic<bool> m_stop { false };
    std::atomic<qint64> m_first { -1 };
    std::atomic<qint64> m_last { -1 };
    std::thread m_thread;
};

struct Run {
    double seconds = 0;
    double peakBytes = 0; // above the resident set before the run
    double expressionsMs = 0;
    double writingMs = 0;
    double postingMs = 0;       // first to last page request at the stub
    double postingWaitedMs = 0; // the driver's wait for the posting
    int pictures = 0;
    int pages = 0;
    QStringList warnings;
    QString failure;
};

// One XLSX export of a new report object into folder, with its timing log.
Run exportOnce(bool plugins, const QString &folder, int occurrences)
{
    Setup &s = setup();
    std::unique_ptr<HTabulex> report = makeReport(plugins);
    const QString logFile = folder + QStringLiteral("/timing.txt");
    QFile::remove(logFile);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const int picturesBefore = s.stub.requestsTo("/generatePluginPng");
    const int pagesBefore = s.stub.requestsTo("/generatePluginHtml");
    PluginWarnings warnings;
    g_testFileName = logFile;
    HTabulex::s_errorID = 0;

    s.stub.writeFilesIn(folder);
    PageArrivals arrivals(s.stub, plugins ? occurrences : 0);
    malloc_trim(0);
    const double before = BenchMemory::residentBytes();
    BenchMemory::resetPeakResident();
    QElapsedTimer timer;
    timer.start();
    const int result = report->outputReport_i(folder, false, false, false, true, false, false);
    Run run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakBytes = BenchMemory::peakResidentBytes() - before;
    g_testFileName.clear();
    // A posting that outlasts the driver's wait goes on while the workbook
    // is written; it ends before the report object does.
    report->pluginHtmlThread().wait();
    arrivals.stop();
    report.reset();

    QFile file(logFile);
    const QString log = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    const double generated = logged(log, QStringLiteral("generateReport all sheets time: "));
    const double expressions = logged(log, QStringLiteral("expressions and texts time: "));
    const double written = logged(log, QStringLiteral("exportToSheet all sheets time: "));
    run.expressionsMs = expressions - generated;
    run.writingMs = written - expressions;
    run.postingMs = plugins ? arrivals.spanMs() : 0;
    run.postingWaitedMs = std::max(0.0, logged(log, QStringLiteral("pluginHtmlThread time: ")));
    run.pictures = s.stub.requestsTo("/generatePluginPng") - picturesBefore;
    run.pages = s.stub.requestsTo("/generatePluginHtml") - pagesBefore;
    if (result != 0)
        run.failure = QStringLiteral("the export failed: %1").arg(result);
    else if (generated < 0 || expressions < 0 || written < 0)
        run.failure = QStringLiteral("the timing log misses a phase");
    else if (!QFileInfo(folder + QStringLiteral("/exportReport.xlsx")).isFile()
             && QDir(folder).entryList({ QStringLiteral("*.xlsx") }).isEmpty())
        run.failure = QStringLiteral("no workbook written");
    run.warnings = warnings.startingWith(QString());
    return run;
}

void BM_PluginExportXlsx(benchmark::State &state)
{
    const int regions = int(state.range(0));
    Setup &s = setup();
    if (s.database(regions).isEmpty()) {
        state.SkipWithError(s.failure.toUtf8().constData());
        return;
    }
    // Class loading and the first work of the Java machine stay out of the
    // figures.
    static bool warm = false;
    if (!warm) {
        warm = true;
        const QString small = s.database(200);
        if (small.isEmpty() || !exportOnce(true, s.dir.path() + QStringLiteral("/warm"), 200).failure.isEmpty()) {
            state.SkipWithError("the warm-up export failed");
            return;
        }
        (void)s.database(regions);
    }

    Run plain, plugin;
    double plainSeconds = 0, pluginSeconds = 0;
    for (auto _ : state) {
        plain = exportOnce(false, s.dir.path() + QStringLiteral("/plain"), regions);
        plugin = exportOnce(true, s.dir.path() + QStringLiteral("/plugin"), regions);
        for (const Run *run : { &plain, &plugin }) {
            if (!run->failure.isEmpty()) {
                state.SkipWithError(run->failure.toUtf8().constData());
                return;
            }
        }
        if (plain.pictures != 0 || plugin.pictures != regions + 1) {
            state.SkipWithError(QStringLiteral("the stub read %1 pictures and %2 pages")
                                    .arg(plugin.pictures)
                                    .arg(plugin.pages)
                                    .toUtf8()
                                    .constData());
            return;
        }
        plainSeconds += plain.seconds;
        pluginSeconds += plugin.seconds;
        state.SetIterationTime(plugin.seconds);
    }
    const double runs = double(state.iterations());
    const double n = double(regions);
    state.counters["occurrences"] = n;
    // Page requests the stub read, of one per occurrence, and the plug-in
    // warnings of the run (the first one is printed).
    state.counters["pages_read"] = plugin.pages;
    state.counters["warnings"] = plugin.warnings.size();
    if (!plugin.warnings.isEmpty())
        fprintf(stderr, "%s\n", qPrintable(plugin.warnings.first()));
    state.counters["plugin_us/occ"] = pluginSeconds / runs / n * 1e6;
    state.counters["plain_us/occ"] = plainSeconds / runs / n * 1e6;
    state.counters["plugin_over_plain"] = pluginSeconds / plainSeconds;
    state.counters["options_us/occ"] = (plugin.expressionsMs - plain.expressionsMs) / n * 1e3;
    state.counters["pictures_us/occ"] = (plugin.writingMs - plain.writingMs) / n * 1e3;
    state.counters["posting_us/occ"] = plugin.postingMs / n * 1e3;
    state.counters["posting_waited_s"] = plugin.postingWaitedMs / 1e3;
    state.counters["plugin_peak_B/occ"] = plugin.peakBytes / n;
    state.counters["plain_peak_B/occ"] = plain.peakBytes / n;
}

} // namespace

// One timed pair of runs per size: a run at 1e5 takes minutes.
BENCHMARK(BM_PluginExportXlsx)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
