// Loading 100000 rows x 10 columns (integers, 64-bit integers, doubles,
// dates, time stamps, booleans, CJK texts, NULLs in three columns) from
// SQLite and from H2 into the report object's tables: one source by
// copyTableToList, and the same source through the multi-source call.
// The floor is plain JDBC in the same virtual machine reading every value
// with its typed getter and keeping nothing (JdbcFloor.readAll of our jar).
// Each load reports rows/s and its time over the floor's ("x_floor").
//
// The machine is made once per process. By default with the library's own
// options, which make JDK 17 interpret Java ("-Djava.compiler=NONE"); with
// NORVALE_BENCH_JIT=1 this program makes it first, with the same options
// but that one, and the library then finds it made.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/data/HJni_p.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSource.h"

namespace {

constexpr int Rows = 100000;

enum Db { Sqlite, H2 };

const char *const s_h2Script = R"(
CREATE TABLE bench (id INT, code BIGINT, price DOUBLE PRECISION, qty INT, name VARCHAR(40),
    note VARCHAR(60), sale_day DATE, sale_at TIMESTAMP, flag BOOLEAN, memo VARCHAR(200));
INSERT INTO bench SELECT X, X * 1000003, X * 0.25,
    CASE WHEN MOD(X, 7) = 0 THEN NULL ELSE MOD(X, 100) END, '产品名称' || X,
    CASE WHEN MOD(X, 5) = 0 THEN NULL ELSE '备注：华东区 ' || MOD(X, 977) END,
    DATEADD('DAY', MOD(X, 3650), DATE '2000-01-01'),
    DATEADD('SECOND', X, TIMESTAMP '2020-01-01 00:00:00'), MOD(X, 2) = 0,
    CASE WHEN MOD(X, 11) = 0 THEN NULL ELSE '较长的说明文字 longer text ' || X END
    FROM SYSTEM_RANGE(1, 100000);
)";

const char *const s_sqliteScript = R"(
CREATE TABLE bench (id INTEGER, code BIGINT, price REAL, qty INTEGER, name TEXT, note TEXT,
    sale_day DATE, sale_at TIMESTAMP, flag BOOLEAN, memo TEXT);
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000)
INSERT INTO bench SELECT x, x * 1000003, x * 0.25,
    CASE WHEN x % 7 = 0 THEN NULL ELSE x % 100 END, '产品名称' || x,
    CASE WHEN x % 5 = 0 THEN NULL ELSE '备注：华东区 ' || (x % 977) END,
    date('2000-01-01', '+' || (x % 3650) || ' days'),
    datetime('2020-01-01 00:00:00', '+' || x || ' seconds'), x % 2 = 0,
    CASE WHEN x % 11 = 0 THEN NULL ELSE '较长的说明文字 longer text ' || x END
    FROM c;
)";

const QString s_query = QStringLiteral("select * from bench");
const bool g_jit = qEnvironmentVariableIntValue("NORVALE_BENCH_JIT") == 1;

long long floorRead(const QString &url);

jclass findClass(const char *name)
{
    jclass cls = HJni::env()->FindClass(name);
    HJni::clearException();
    return cls;
}

// Runs an SQL script text on a JDBC URL through the jar's script runner.
bool runScript(const QString &url, const QString &folder, const char *script)
{
    const QString path = folder + QStringLiteral("/script.sql");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(script);
    f.close();
    JNIEnv *env = HJni::env();
    HJavaLocalRef cls(findClass("com/norvale/database/SqlScript"));
    const jmethodID main
        = env->GetStaticMethodID(static_cast<jclass>(cls.get()), "main", "([Ljava/lang/String;)V");
    HJavaLocalRef stringClass(findClass("java/lang/String"));
    HJavaLocalRef args(env->NewObjectArray(2, static_cast<jclass>(stringClass.get()), nullptr));
    HJavaLocalRef a0(HJni::newString(url));
    HJavaLocalRef a1(HJni::newString(path));
    env->SetObjectArrayElement(static_cast<jobjectArray>(args.get()), 0, a0.get());
    env->SetObjectArrayElement(static_cast<jobjectArray>(args.get()), 1, a1.get());
    env->CallStaticVoidMethod(static_cast<jclass>(cls.get()), main, args.get());
    if (env->ExceptionCheck())
        env->ExceptionDescribe();
    return !HJni::clearException();
}

// The platform folder, the machine and both databases, made on first use.
struct Setup {
    QTemporaryDir dir;
    QString platform;
    QString url[2];
    bool ready = false;
    double floorSeconds[2] = { 0, 0 }; // per load, from the floor benchmark
    std::unique_ptr<HTabulex> report;
    std::unique_ptr<HDBExpandEngine> engine;

    Setup()
    {
        platform = dir.path() + QStringLiteral("/server/bin");
        QDir().mkpath(platform + "/jre/lib/amd64/server");
        QDir().mkpath(platform + "/sqldrivers");
        QDir().mkpath(platform + "/conn");
        QFile::link(
            QStringLiteral(NORVALE_BENCH_JVM_LIBRARY), platform + "/jre/lib/amd64/server/jvm.so");
        for (const QString &jar : QStringLiteral(NORVALE_BENCH_DB_CLASSPATH).split(':'))
            QFile::link(jar, platform + "/sqldrivers/" + QFileInfo(jar).fileName());
        url[Sqlite] = "jdbc:sqlite:" + platform + "/conn/bench.db";
        // Kept open between connections: closing compacts the file, which
        // the floor, connecting per read, would otherwise pay every time.
        url[H2] = "jdbc:h2:" + platform + "/conn/bench;DB_CLOSE_DELAY=-1";
        QFile conn(platform + "/conn/conn.json");
        if (!conn.open(QIODevice::WriteOnly))
            return;
        conn.write(QStringLiteral(R"([{"IsEncoded":false,"connName":"lite","url":"%1"},)"
                                  R"({"IsEncoded":false,"connName":"h2","url":"%2"}])")
                       .arg(url[Sqlite], url[H2])
                       .toUtf8());
        conn.close();
        setPlatformPath(platform);
        setConnFilePath(platform + "/conn/conn.json");

        if (g_jit)
            HJni::startMachine(platform, false);
        report = std::make_unique<HTabulex>(nullptr, 1); // makes the machine otherwise
        engine = std::make_unique<HDBExpandEngine>(report->getDBSheetByIndex(0));
        if (!HJni::env())
            return;
        if (!runScript(url[Sqlite], dir.path(), s_sqliteScript)
            || !runScript(url[H2], dir.path(), s_h2Script))
            return;
        report->addDataSource(QStringLiteral("lite"), QStringLiteral("lite"), s_query);
        report->addDataSource(QStringLiteral("h2"), QStringLiteral("h2"), s_query);
        ready = true;
        // With a compiler, every path gets compiled before any is timed, so
        // the first benchmark does not pay for the others' warm-up.
        if (g_jit) {
            for (int round = 0; round < 3; ++round) {
                for (Db db : { Sqlite, H2 }) {
                    floorRead(url[db]);
                    engine->copyTableToList(*report->dataSource(sourceName(db)), report.get());
                    clearTables();
                }
            }
        }
    }

    static const QString &sourceName(Db db)
    {
        static const QString names[2] = { QStringLiteral("lite"), QStringLiteral("h2") };
        return names[db];
    }
    void clearTables()
    {
        report->dsDataMap().clear();
        report->dsFieldTypeMap().clear();
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

// JdbcFloor.readAll(url, query): every value of every row, nothing kept.
long long floorRead(const QString &url)
{
    JNIEnv *env = HJni::env();
    static jclass cls = nullptr;
    static jmethodID id = nullptr;
    if (!cls) {
        jclass local = findClass("com/norvale/database/bench/JdbcFloor");
        cls = static_cast<jclass>(env->NewGlobalRef(local));
        HJni::deleteLocalRef(local);
        id = env->GetStaticMethodID(cls, "readAll", "(Ljava/lang/String;Ljava/lang/String;)J");
    }
    HJavaLocalRef u(HJni::newString(url));
    HJavaLocalRef q(HJni::newString(s_query));
    const jlong sum = env->CallStaticLongMethod(cls, id, u.get(), q.get());
    HJni::clearException();
    return sum;
}

// Rows stored for the source: the length of its first field's list.
int storedRows(HTabulex &report, const QString &name)
{
    const auto fields = report.dsDataMap().value(name);
    return fields.isEmpty() ? 0 : fields.first().size();
}

void setCounters(benchmark::State &state, Db db, double seconds, qint64 loads)
{
    Setup &s = setup();
    state.counters["rows/s"] = benchmark::Counter(double(Rows) * loads / seconds);
    if (s.floorSeconds[db] > 0)
        state.counters["x_floor"] = seconds / loads / s.floorSeconds[db];
}

void BM_JdbcFloor(benchmark::State &state, Db db)
{
    Setup &s = setup();
    if (!s.ready) {
        state.SkipWithError("no virtual machine or databases");
        return;
    }
    floorRead(s.url[db]); // class loading and connection set-up stay out
    QElapsedTimer t;
    qint64 nanos = 0;
    qint64 loads = 0;
    for (auto _ : state) {
        t.start();
        benchmark::DoNotOptimize(floorRead(s.url[db]));
        nanos += t.nsecsElapsed();
        ++loads;
    }
    s.floorSeconds[db] = nanos / 1e9 / loads;
    setCounters(state, db, nanos / 1e9, loads);
}

void BM_CopyTableToList(benchmark::State &state, Db db)
{
    Setup &s = setup();
    if (!s.ready) {
        state.SkipWithError("no virtual machine or databases");
        return;
    }
    HDataSource *source = s.report->dataSource(Setup::sourceName(db));
    s.engine->copyTableToList(*source, s.report.get()); // connects; warms up
    s.clearTables();
    QElapsedTimer t;
    qint64 nanos = 0;
    qint64 loads = 0;
    for (auto _ : state) {
        t.start();
        s.engine->copyTableToList(*source, s.report.get());
        nanos += t.nsecsElapsed();
        ++loads;
        state.PauseTiming();
        if (storedRows(*s.report, Setup::sourceName(db)) != Rows)
            state.SkipWithError("rows missing");
        s.clearTables();
        state.ResumeTiming();
    }
    setCounters(state, db, nanos / 1e9, loads);
}

void BM_MultiSource(benchmark::State &state, Db db)
{
    Setup &s = setup();
    if (!s.ready) {
        state.SkipWithError("no virtual machine or databases");
        return;
    }
    // The other source stays out of the call: a report with only this one.
    HTabulex single(nullptr, 1);
    single.addDataSource(Setup::sourceName(db), Setup::sourceName(db), s_query);
    HDBExpandEngine engine(single.getDBSheetByIndex(0));
    engine.copyTableToListByMT(&single); // warms up
    single.dsDataMap().clear();
    single.dsFieldTypeMap().clear();
    QElapsedTimer t;
    qint64 nanos = 0;
    qint64 loads = 0;
    for (auto _ : state) {
        t.start();
        engine.copyTableToListByMT(&single);
        nanos += t.nsecsElapsed();
        ++loads;
        state.PauseTiming();
        if (storedRows(single, Setup::sourceName(db)) != Rows)
            state.SkipWithError("rows missing");
        single.dsDataMap().clear();
        single.dsFieldTypeMap().clear();
        state.ResumeTiming();
    }
    setCounters(state, db, nanos / 1e9, loads);
}

} // namespace

// The floors first: the loads compare with them.
BENCHMARK_CAPTURE(BM_JdbcFloor, sqlite, Sqlite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_JdbcFloor, h2, H2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CopyTableToList, sqlite, Sqlite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CopyTableToList, h2, H2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_MultiSource, sqlite, Sqlite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_MultiSource, h2, H2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
