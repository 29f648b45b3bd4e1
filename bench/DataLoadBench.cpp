// Loading 100000 rows x 10 columns (integers, 64-bit integers, doubles,
// dates, time stamps, booleans, CJK texts, NULLs in three columns) from
// SQLite, from H2 and, when the environment names one, from PostgreSQL into
// the report object's tables: one source by
// copyTableToList (in blocks of rows, and value by value), and the same
// source through the multi-source call.
// The floor is plain JDBC in the same virtual machine reading every value
// the cheapest way that gives the loaded value (its typed getter; an SQLite
// text as its UTF-8 bytes) and keeping nothing (JdbcFloor.readAll of our jar).
// Each load reports rows/s and its time over the floor's ("x_floor").
//
// PostgreSQL: NORVALE_BENCH_PG_URL (a jdbc:postgresql: URL without
// credentials), NORVALE_BENCH_PG_USER and the password in
// NORVALE_BENCH_PG_PASSWORD, which reaches the library only through the
// connection file's "passwordEnv", never written to a file. The table
// norvale_bench there is dropped and made anew. Without the URL the
// PostgreSQL rows are skipped with a message.
//
// The machine is made once per process. By default with the library's own
// options, which make JDK 17 interpret Java ("-Djava.compiler=NONE"); with
// NORVALE_BENCH_JIT=1 this program makes it first, with the same options
// but that one, and the library then finds it made.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QMap>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/GenerationRun.h"
#include "bench/JvmPlatform.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/data/HJni_p.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSource.h"

namespace {

constexpr int Rows = 100000;

enum Db { Sqlite, H2, Pg };
constexpr int DbCount = 3;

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

// Same rows as the others; its own table name, since the database is not ours.
const char *const s_pgScript = R"(
DROP TABLE IF EXISTS norvale_bench;
CREATE TABLE norvale_bench (id INT, code BIGINT, price DOUBLE PRECISION, qty INT,
    name VARCHAR(40), note VARCHAR(60), sale_day DATE, sale_at TIMESTAMP, flag BOOLEAN,
    memo VARCHAR(200));
INSERT INTO norvale_bench SELECT x, x::BIGINT * 1000003, x * 0.25,
    CASE WHEN x % 7 = 0 THEN NULL ELSE x % 100 END, '产品名称' || x,
    CASE WHEN x % 5 = 0 THEN NULL ELSE '备注：华东区 ' || (x % 977) END,
    DATE '2000-01-01' + (x % 3650), TIMESTAMP '2020-01-01 00:00:00' + x * INTERVAL '1 second',
    x % 2 = 0, CASE WHEN x % 11 = 0 THEN NULL ELSE '较长的说明文字 longer text ' || x END
    FROM generate_series(1, 100000) AS x;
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
CREATE TABLE grouped (id INTEGER, g TEXT, item TEXT, n INTEGER);
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000)
INSERT INTO grouped SELECT x, printf('g%06d', (x - 1) / 10), 'item ' || x, x % 100 FROM c;
)";

const bool g_jit = qEnvironmentVariableIntValue("NORVALE_BENCH_JIT") == 1;
const char *const s_pgPasswordEnv = "NORVALE_BENCH_PG_PASSWORD";

const QString &query(Db db)
{
    static const QString bench = QStringLiteral("select * from bench");
    static const QString pg = QStringLiteral("select * from norvale_bench");
    return db == Pg ? pg : bench;
}

struct Setup;
long long floorRead(const Setup &s, Db db);

jclass findClass(const char *name)
{
    jclass cls = HJni::env()->FindClass(name);
    HJni::clearException();
    return cls;
}

// Runs an SQL script text on a JDBC URL through the jar's script runner,
// which takes no credentials: for a server they ride in the URL, which
// stays in this process.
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
    QString url[DbCount];
    QString pgUser;
    QString pgPassword;
    bool ready = false;
    bool pgReady = false;
    QString pgSkip = QStringLiteral("no PostgreSQL database: set NORVALE_BENCH_PG_URL");
    double floorSeconds[DbCount] = { 0, 0, 0 }; // per load, from the floor benchmark
    std::unique_ptr<HTabulex> report;
    std::unique_ptr<HDBExpandEngine> engine;

    Setup()
    {
        platform = makeJvmPlatform(dir.path());
        url[Sqlite] = "jdbc:sqlite:" + platform + "/conn/bench.db";
        // Kept open between connections: closing compacts the file, which
        // the floor, connecting per read, would otherwise pay every time.
        url[H2] = "jdbc:h2:" + platform + "/conn/bench;DB_CLOSE_DELAY=-1";
        url[Pg] = qEnvironmentVariable("NORVALE_BENCH_PG_URL");
        pgUser = qEnvironmentVariable("NORVALE_BENCH_PG_USER");
        pgPassword = qEnvironmentVariable(s_pgPasswordEnv);
        QJsonArray conns;
        conns.append(QJsonObject { { "IsEncoded", false }, { "connName", "lite" },
            { "url", url[Sqlite] } });
        conns.append(
            QJsonObject { { "IsEncoded", false }, { "connName", "h2" }, { "url", url[H2] } });
        if (!url[Pg].isEmpty()) {
            conns.append(QJsonObject { { "IsEncoded", false }, { "connName", "pg" },
                { "url", url[Pg] }, { "userName", pgUser }, { "passwordEnv", s_pgPasswordEnv } });
        }
        QFile conn(platform + "/conn/conn.json");
        if (!conn.open(QIODevice::WriteOnly))
            return;
        conn.write(QJsonDocument(conns).toJson());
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
        report->addDataSource(QStringLiteral("lite"), QStringLiteral("lite"), query(Sqlite));
        report->addDataSource(QStringLiteral("h2"), QStringLiteral("h2"), query(H2));
        ready = true;
        if (!url[Pg].isEmpty()) {
            if (runScript(pgScriptUrl(), dir.path(), s_pgScript)) {
                report->addDataSource(QStringLiteral("pg"), QStringLiteral("pg"), query(Pg));
                pgReady = true;
            } else {
                pgSkip = QStringLiteral("the PostgreSQL table could not be made");
            }
        }
        // With a compiler, every path gets compiled before any is timed, so
        // the first benchmark does not pay for the others' warm-up.
        if (g_jit) {
            for (int round = 0; round < 3; ++round) {
                for (Db db : { Sqlite, H2, Pg }) {
                    if (db == Pg && !pgReady)
                        continue;
                    floorRead(*this, db);
                    engine->copyTableToList(*report->dataSource(sourceName(db)), report.get());
                    clearTables();
                }
            }
        }
    }

    static const QString &sourceName(Db db)
    {
        static const QString names[DbCount]
            = { QStringLiteral("lite"), QStringLiteral("h2"), QStringLiteral("pg") };
        return names[db];
    }
    // The PostgreSQL URL with the credentials as URL parameters.
    QString pgScriptUrl() const
    {
        QUrlQuery q;
        if (!pgUser.isEmpty())
            q.addQueryItem(QStringLiteral("user"), pgUser);
        if (!pgPassword.isEmpty())
            q.addQueryItem(QStringLiteral("password"), pgPassword);
        const QString params = q.toString(QUrl::FullyEncoded);
        if (params.isEmpty())
            return url[Pg];
        return url[Pg] + (url[Pg].contains('?') ? '&' : '?') + params;
    }
    // Why a benchmark of this database cannot run, or an empty text.
    QString skipReason(Db db) const
    {
        if (!ready)
            return QStringLiteral("no virtual machine or databases");
        if (db == Pg && !pgReady)
            return pgSkip;
        return {};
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

// JdbcFloor.readAll(url, user, password, query): every value of every row,
// nothing kept; null credentials for the embedded databases.
long long floorRead(const Setup &s, Db db)
{
    JNIEnv *env = HJni::env();
    static jclass cls = nullptr;
    static jmethodID id = nullptr;
    if (!cls) {
        jclass local = findClass("com/norvale/database/bench/JdbcFloor");
        cls = static_cast<jclass>(env->NewGlobalRef(local));
        HJni::deleteLocalRef(local);
        id = env->GetStaticMethodID(cls, "readAll",
            "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)J");
    }
    HJavaLocalRef u(HJni::newString(s.url[db]));
    HJavaLocalRef user(db == Pg && !s.pgUser.isEmpty() ? HJni::newString(s.pgUser) : nullptr);
    HJavaLocalRef password(
        db == Pg && !s.pgPassword.isEmpty() ? HJni::newString(s.pgPassword) : nullptr);
    HJavaLocalRef q(HJni::newString(query(db)));
    const jlong sum
        = env->CallStaticLongMethod(cls, id, u.get(), user.get(), password.get(), q.get());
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
    const QString skip = s.skipReason(db);
    if (!skip.isEmpty()) {
        state.SkipWithError(skip.toUtf8().constData());
        return;
    }
    floorRead(s, db); // class loading and connection set-up stay out
    QElapsedTimer t;
    qint64 nanos = 0;
    qint64 loads = 0;
    for (auto _ : state) {
        t.start();
        benchmark::DoNotOptimize(floorRead(s, db));
        nanos += t.nsecsElapsed();
        ++loads;
    }
    s.floorSeconds[db] = nanos / 1e9 / loads;
    setCounters(state, db, nanos / 1e9, loads);
}

// blockRows: rows per Java call (HJni::setBlockRows), 0 for a call per value.
void BM_CopyTableToList(benchmark::State &state, Db db, int blockRows)
{
    Setup &s = setup();
    struct BlockRows {
        explicit BlockRows(int rows) { HJni::setBlockRows(rows); }
        ~BlockRows() { HJni::setBlockRows(HJni::DefaultBlockRows); }
    } blockRowsSet(blockRows);
    const QString skip = s.skipReason(db);
    if (!skip.isEmpty()) {
        state.SkipWithError(skip.toUtf8().constData());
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
    const QString skip = s.skipReason(db);
    if (!skip.isEmpty()) {
        state.SkipWithError(skip.toUtf8().constData());
        return;
    }
    // The other source stays out of the call: a report with only this one.
    HTabulex single(nullptr, 1);
    single.addDataSource(Setup::sourceName(db), Setup::sourceName(db), query(db));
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

// A grouped report (a title, a group of ten rows each, the rows listed under
// it and their sum beside it) generated from the first `rows` rows of the
// SQLite table: loading through the Java layer, expansion, expressions and
// the written output sheet. Output cells per second, and the resident memory
// each output cell holds while the report lives.
std::unique_ptr<HTabulex> sqliteGroupedReport(int rows)
{
    std::unique_ptr<HTabulex> report = GenerationRun::groupedDesign(QStringLiteral("gen"));
    report->addDataSource(QStringLiteral("gen"), QStringLiteral("lite"),
        QStringLiteral("select g, item, n from grouped where id <= %1 order by id").arg(rows));
    return report;
}

void BM_GenerateFromSqlite(benchmark::State &state)
{
    Setup &s = setup();
    const QString skip = s.skipReason(Sqlite);
    if (!skip.isEmpty()) {
        state.SkipWithError(skip.toUtf8().constData());
        return;
    }
    const int rows = int(state.range(0));
    GenerationRun::measure(state, [rows] { return sqliteGroupedReport(rows); });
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
BENCHMARK_CAPTURE(BM_JdbcFloor, postgresql, Pg)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CopyTableToList, sqlite, Sqlite, HJni::DefaultBlockRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CopyTableToList, sqlite_by_value, Sqlite, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CopyTableToList, h2, H2, HJni::DefaultBlockRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CopyTableToList, h2_by_value, H2, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CopyTableToList, postgresql, Pg, HJni::DefaultBlockRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CopyTableToList, postgresql_by_value, Pg, 0)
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
BENCHMARK_CAPTURE(BM_MultiSource, postgresql, Pg)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_GenerateFromSqlite)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
