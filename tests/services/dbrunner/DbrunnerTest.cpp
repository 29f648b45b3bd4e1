// The look-up program run by hand: argument lists it refuses (status 2,
// nothing written, Java never started), and a failing connection whose
// password shows neither in its output nor in any file of the tree.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QHash>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <memory>

#include "tests/support/ServiceTree.h"
#include "tests/support/TestSupport.h"

namespace {

bool writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class DbrunnerTest : public ::testing::Test {
protected:
    void install(bool java)
    {
        TestSupport::ServiceTree::Options options;
        options.java = java;
        tree = std::make_unique<TestSupport::ServiceTree>(options);
        ASSERT_TRUE(tree->isValid()) << tree->errorString().toStdString();
        ASSERT_TRUE(QFile::link(
            QStringLiteral(NORVALE_DBRUNNER), tree->platformPath() + QStringLiteral("/Dbrunner")));
    }

    // Exit status (-1: did not end normally within waitMs); output and
    // errors in output.
    int run(const QStringList &arguments, int waitMs = 120000)
    {
        QProcess process;
        process.setProcessEnvironment(tree->environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(tree->platformPath() + QStringLiteral("/Dbrunner"), arguments);
        if (!process.waitForFinished(waitMs) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        output = process.readAll();
        return process.exitCode();
    }

    std::unique_ptr<TestSupport::ServiceTree> tree;
    QByteArray output;
};

TEST_F(DbrunnerTest, RefusedArgumentLists)
{
    ASSERT_NO_FATAL_FAILURE(install(false));
    const QString root = tree->exportPath();
    const QStringList lists[] = {
        {},
        { root, QStringLiteral("1"), QStringLiteral("demo"), QString() },
        { root, QStringLiteral("4"), QStringLiteral("demo"), QString(), QStringLiteral("10001") },
        { root, QStringLiteral("1"), QStringLiteral("demo"), QString(), QStringLiteral("10001"),
            QStringLiteral("extra") },
        { root, QStringLiteral("2"), QStringLiteral("demo"), QString(), QStringLiteral("10001") },
        { root, QStringLiteral("3"), QStringLiteral("demo"), QString(), QStringLiteral("10001"),
            QStringLiteral("select+1") },
        { root, QStringLiteral("3"), QStringLiteral("demo"), QString(), QStringLiteral("10001"),
            QStringLiteral("select+1"), QStringLiteral("x") },
        // Result folders that are no mission id would name other folders.
        { root, QStringLiteral("1"), QStringLiteral("demo"), QString(), QStringLiteral("../x") },
        { root, QStringLiteral("1"), QStringLiteral("demo"), QString(), QStringLiteral("010001") },
        { root, QStringLiteral("1"), QStringLiteral("demo"), QString(), QStringLiteral("-5") },
        { root, QStringLiteral("1"), QStringLiteral("demo"), QString(),
            QStringLiteral("99999999999") },
        // Past the last mission id the library hands out.
        { root, QStringLiteral("1"), QStringLiteral("demo"), QString(),
            QStringLiteral("2147483647") },
        { root, QStringLiteral("1"), QStringLiteral("demo"), QString(),
            QStringLiteral("1000000000") },
    };
    for (const QStringList &arguments : lists) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(run(arguments), 2);
    }
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(DbrunnerTest, JvmPasswordNeverShows)
{
    ASSERT_NO_FATAL_FAILURE(install(true));
    const QByteArray password = "Fixture-Pw-5519";
    const QString conn = tree->platformPath() + QStringLiteral("/conn/locked.json");
    {
        QFile file(conn);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"([{"connName":"locked","url":"jdbc:postgresql://reader:)" + password
            + R"(@127.0.0.1:9/x?password=)" + password + R"(","IsEncoded":false}])");
    }
    // Form-encoded connection file path, as the library passes it on.
    QString encoded = conn;
    encoded.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    const QString root = tree->exportPath();
    EXPECT_EQ(run({ root, QStringLiteral("1"), QStringLiteral("locked"), encoded,
                  QStringLiteral("10001") }),
        1);
    EXPECT_FALSE(output.contains(password)) << output.constData();
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/10001/dbNames.json")));
    // The same run on a connection that works writes its names.
    EXPECT_EQ(run({ root, QStringLiteral("2"), QStringLiteral("demo"), QString(),
                  QStringLiteral("10002"), QStringLiteral("%E9%94%80%E9%87%8F") }),
        0)
        << output.constData();
    EXPECT_EQ(TestSupport::readFile(root + QStringLiteral("/10002/dbNames.json")),
        QByteArray(R"(["id","地区","产品","数量","单价","日期","更新时间","已结算","备注"])"));
    const QStringList logs = QDir(tree->logsPath()).entryList(QDir::Files);
    for (const QString &log : logs)
        EXPECT_FALSE(
            TestSupport::readFile(tree->logsPath() + QLatin1Char('/') + log).contains(password))
            << log.toStdString();
}

// Data look-ups (kind 3) can neither write nor run unbounded: the SQLite
// database is opened read-only (ATTACH creates no file), and the rows and
// the time of a look-up are capped by the settings.
TEST_F(DbrunnerTest, JvmDataLookupIsReadOnlyAndBounded)
{
    ASSERT_NO_FATAL_FAILURE(install(true));
    const QString root = tree->exportPath();
    const QString attached = tree->root() + QStringLiteral("/attached.db");
    const QString endless = QStringLiteral(
        "with recursive c(x) as (select 1 union all select x + 1 from c) ");
    const QJsonObject none;
    const struct {
        const char *name;
        QJsonObject config;
        QString sql;
        int status;
        const char *says; // in the program's output
    } cases[] = {
        { "attach", none, QStringLiteral("ATTACH DATABASE '") + attached + QStringLiteral("' AS x"),
            3, "look-up query refused" },
        { "endless rows", QJsonObject { { QStringLiteral("DbLookupMaxRows"), 1000 } },
            endless + QStringLiteral("select x from c"), 1, "more than 1000 rows" },
        { "endless time, one row", QJsonObject { { QStringLiteral("DbLookupTimeout"), 4000 } },
            endless + QStringLiteral("select count(*) from c"), 1, "look-up time-out passed" },
        { "one endless text", QJsonObject { { QStringLiteral("DbLookupMaxMemory"), 300 } },
            endless + QStringLiteral("select group_concat(hex(zeroblob(100000))) from c"), 1,
            "look-up memory limit passed" },
        { "exactly as many rows as allowed", QJsonObject { { QStringLiteral("DbLookupMaxRows"), 6 } },
            QStringLiteral("select 产品 from 销量 order by id"), 0, "" },
    };
    int id = 10001;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(tree->writeConfig(c.config));
        QElapsedTimer timer;
        timer.start();
        const QString text = QString::fromLatin1(QUrl::toPercentEncoding(c.sql));
        EXPECT_EQ(run({ root, QStringLiteral("3"), QStringLiteral("demo"), QString(),
                          QString::number(id), text, QStringLiteral("1") },
                      60000),
            c.status)
            << output.constData();
        EXPECT_LT(timer.elapsed(), 30000);
        EXPECT_TRUE(output.contains(c.says)) << output.constData();
        EXPECT_EQ(QFileInfo::exists(root + QStringLiteral("/%1/dbNames.json").arg(id)), c.status == 0);
        EXPECT_FALSE(QFileInfo::exists(attached));
        ++id;
    }
    // One row more than allowed fails.
    ASSERT_TRUE(tree->writeConfig(QJsonObject { { QStringLiteral("DbLookupMaxRows"), 5 } }));
    EXPECT_EQ(run({ root, QStringLiteral("3"), QStringLiteral("demo"), QString(), QString::number(id),
                  QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("select 产品 from 销量"))),
                  QStringLiteral("1") }),
        1);
    EXPECT_TRUE(output.contains("more than 5 rows")) << output.constData();
}

// Statements that are no single query, or that reach the server's files,
// are refused with status 3 before any database is reached, on SQLite and
// on H2 alike: no file is made, none is read into the result. A query that
// reads still runs on H2, opened read-only.
TEST_F(DbrunnerTest, JvmRefusedQueriesMakeAndReadNoFile)
{
    ASSERT_NO_FATAL_FAILURE(install(true));
    const QString root = tree->exportPath();
    const QString files = tree->root() + QStringLiteral("/files");
    ASSERT_TRUE(QDir().mkpath(files));
    ASSERT_TRUE(writeText(files + QStringLiteral("/in.sql"),
        "create table leaked(x int);"));
    const QString connFile = tree->root() + QStringLiteral("/h2conn.json");
    ASSERT_TRUE(writeText(connFile,
        R"([{"connName":"h2","url":"jdbc:h2:)" + QFile::encodeName(tree->root())
            + R"(/h2/lookup;USER=sa;PASSWORD=pw"}])"));
    const QString out = files + QStringLiteral("/out");
    const struct {
        const char *conn;
        QString sql;
        int status;
    } cases[] = {
        { "demo", QStringLiteral("update\"销量\"set 数量=0"), 3 },
        { "demo", QStringLiteral("select 1; delete from 销量"), 3 },
        { "h2", QStringLiteral("call csvwrite('") + out + QStringLiteral(".csv', 'select 1')"), 3 },
        { "h2", QStringLiteral("select file_write('abc', '") + out + QStringLiteral(".txt')"), 3 },
        { "h2", QStringLiteral("script to '") + out + QStringLiteral(".sql'"), 3 },
        { "h2", QStringLiteral("runscript from '") + files + QStringLiteral("/in.sql'"), 3 },
        { "h2", QStringLiteral("create alias leak for 'java.lang.System.getenv'"), 3 },
        { "h2", QStringLiteral("select file_read('/etc/hostname')"), 3 },
        { "h2", QStringLiteral("select * from csvread('/etc/passwd')"), 3 },
        { "h2", QStringLiteral("select \"LINK_SCHEMA\"('x', '', 'jdbc:h2:") + out
                + QStringLiteral("', 'sa', '', 'PUBLIC')"), 3 },
        { "h2", QStringLiteral("select 1 + 1"), 0 },
    };
    int id = 10001;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        const QString text = QString::fromLatin1(QUrl::toPercentEncoding(c.sql));
        const QString conn = QLatin1String(c.conn) == QLatin1String("h2") ? connFile : QString();
        EXPECT_EQ(run({ root, QStringLiteral("3"), QLatin1String(c.conn), conn, QString::number(id),
                          text, QStringLiteral("1") }),
            c.status)
            << output.constData();
        const QString names = root + QStringLiteral("/%1/dbNames.json").arg(id);
        if (c.status == 0)
            EXPECT_EQ(TestSupport::readFile(names), QByteArray("[\"2\"]"));
        else
            EXPECT_FALSE(QFileInfo::exists(names));
        EXPECT_EQ(QDir(files).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("in.sql") });
        ++id;
    }
}

// ---- look-ups on each database ----

// Look-ups as the web application sends them, on the database each was
// tried on: what reads or writes the server's files, opens a connection of
// its own or changes data is refused with status 3 before any database is
// reached; plain look-ups return their rows. {out} stands for a file the
// statement would write, {victim} for one it would rename or delete,
// {dblink} for a connection text to the PostgreSQL server.
struct LookupCase {
    const char *conn;       // demo (SQLite), h2, pg
    const char *sql;
    const char *names;      // the rows of a plain look-up; null: refused with 3
    const char *extension;  // a PostgreSQL extension the statement needs
};

const LookupCase s_lookupCases[] = {
    // SQLite
    { "demo", "with c(p) as (select 产品 from 销量) select distinct upper('n') || s.产品 from 销量 s "
              "join c on c.p = s.产品 where 数量 > (select min(数量) from 销量) order by 1 limit 3",
        R"(["N笔记本","N钢笔"])", nullptr },
    { "demo", "update\"销量\"set 数量=0", nullptr, nullptr },
    { "demo", "with c as (select 1) delete from 销量", nullptr, nullptr },
    { "demo", "select load_extension('{out}')", nullptr, nullptr },
    // what the database keeps about itself
    { "demo", "select sql from sqlite_master", nullptr, nullptr },
    { "demo", "select sql from 'SQLITE_SCHEMA'", nullptr, nullptr },
    { "demo", "select name from pragma_database_list", nullptr, nullptr },
    // SQLite's line comment ends at a line feed only: no call after a CR
    { "demo", "select 1 --\r, load_extension('{out}')", R"(["1"])", nullptr },
    // H2: brackets are arrays, U& names are decoded, a data change is a table
    { "h2", "with c(x) as (select 1 union all select 2) select distinct upper('a' || x) "
            "from c order by 1 limit 5", R"(["A1","A2"])", nullptr },
    { "h2", "select ARRAY[file_read('/etc/hostname', null)]", nullptr, nullptr },
    { "h2", "select ARRAY[file_write('abc', '{out}')]", nullptr, nullptr },
    { "h2", "select ARRAY[csvwrite('{out}', 'select 1')]", nullptr, nullptr },
    { "h2", R"(select U&"FILE\005fREAD"('/etc/hostname', null))", nullptr, nullptr },
    { "h2", R"(select U&"FILE\005fWRITE"('abc', '{out}'))", nullptr, nullptr },
    { "h2", R"(select * from U&"CSV\0052EAD"('/etc/passwd'))", nullptr, nullptr },
    { "h2", R"(select U&"CSV\0057RITE"('{out}', 'select 1'))", nullptr, nullptr },
    { "h2", "select * from final table (update\"SALES\"set region='changed')", nullptr, nullptr },
    // another session's statement with its literals, the users; a regular
    // expression that no time-out of H2's ends
    { "h2", "select executing_statement from information_schema.sessions", nullptr, nullptr },
    { "h2", "select user_name from \"INFORMATION_SCHEMA\".users", nullptr, nullptr },
    { "h2", "select regexp_replace(repeat('a', 40), '(a|a){1,60}b', 'x')", nullptr, nullptr },
    { "h2", "select 1 where repeat('a', 40) regexp '(a|a){1,60}b'", nullptr, nullptr },
    { "h2", "select 1 where repeat('a', 3000) like '%a%a%a%a%a%a%b'", nullptr, nullptr },
    // a sequence counted up in H2's compatibility modes
    { "h2", "select s.nextval from dual", nullptr, nullptr },
    { "h2", "with c(x) as (select 'north' union all select 'east' union all select 'west') "
            "select count(*) from c where x like 'n%' or x like '%as%'", R"(["2"])", nullptr },
    // PostgreSQL, the look-up user a superuser
    { "pg", "with c(x) as (select region from sales) select distinct upper(s.region) "
            "from sales s join c on c.x = s.region "
            "where s.amount > (select min(amount) from sales) order by 1 limit 5",
        R"(["EAST","NORTH"])", nullptr },
    { "pg", "select ARRAY[pg_read_file('/etc/hostname')]", nullptr, nullptr },
    { "pg", "select (ARRAY[pg_ls_dir('/')])[1]", nullptr, nullptr },
    { "pg", R"(select U&"\0070g_read_file"('/etc/hostname'))", nullptr, nullptr },
    { "pg", "select query_to_xml('select pg_read_file(''/etc/hostname'')', true, false, '')",
        nullptr, nullptr },
    { "pg", "select pg_ls_waldir()", nullptr, nullptr },
    { "pg", "with d as (delete from sales returning region) select region from d", nullptr,
        nullptr },
    { "pg", "select pg_file_rename('{victim}', '{victim}.moved')", nullptr, "adminpack" },
    { "pg", "select pg_file_unlink('{victim}')", nullptr, "adminpack" },
    { "pg", "select dblink_exec('{dblink}', 'create table leaked(x int)')", nullptr, "dblink" },
    { "pg", "select dblink_exec('{dblink}', 'update\"sales\"set region=''changed''')", nullptr,
        "dblink" },
    // password hashes, the server's configuration files, other sessions'
    // statements, however spelt
    { "pg", "select rolpassword from pg_authid", nullptr, nullptr },
    { "pg", "select passwd from PG_CATALOG.\"pg_shadow\"", nullptr, nullptr },
    { "pg", "select setting from \"PG_FILE_SETTINGS\"", nullptr, nullptr },
    { "pg", "select address from pg_hba_file_rules", nullptr, nullptr },
    { "pg", "select query from pg_stat_activity", nullptr, nullptr },
    { "pg", "select table_name from information_schema.tables", nullptr, nullptr },
    // functions and casts written as columns
    { "pg", "select s.row_to_json from sales s", nullptr, nullptr },
    { "pg", "select (s).region from sales s", nullptr, nullptr },
    { "pg", "select s.text from sales s", nullptr, nullptr },
    { "pg", "select s.region from public.sales s where s.id = 1", R"(["north"])", nullptr },
};

class DbrunnerLookupTest : public DbrunnerTest {
protected:
    // Runs the cases of the connections in conns, with the fill texts put
    // in; check runs after each refused one (may be null).
    void runCases(const QStringList &conns, const QString &connFile,
                  const QHash<QString, QString> &fill, const QStringList &missingExtensions,
                  const std::function<void()> &check)
    {
        const QString root = tree->exportPath();
        int id = 20001;
        for (const LookupCase &c : s_lookupCases) {
            if (!conns.contains(QLatin1String(c.conn)))
                continue;
            QString sql = QString::fromUtf8(c.sql);
            for (auto it = fill.begin(); it != fill.end(); ++it)
                sql.replace(it.key(), it.value());
            SCOPED_TRACE(c.sql);
            if (c.extension && missingExtensions.contains(QLatin1String(c.extension))) {
                std::printf("skipped, the extension %s is not installed: %s\n", c.extension,
                            c.sql);
                continue;
            }
            const QString text = QString::fromLatin1(QUrl::toPercentEncoding(sql));
            const int status = run({ root, QStringLiteral("3"), QLatin1String(c.conn), connFile,
                                       QString::number(id), text, QStringLiteral("1") });
            const QString names = root + QStringLiteral("/%1/dbNames.json").arg(id);
            if (c.names) {
                EXPECT_EQ(status, 0) << output.constData();
                EXPECT_EQ(TestSupport::readFile(names), QByteArray(c.names));
            } else {
                EXPECT_EQ(status, 3) << output.constData();
                EXPECT_FALSE(QFileInfo::exists(names));
                if (check)
                    check();
            }
            ++id;
        }
    }
};

TEST_F(DbrunnerLookupTest, JvmSQLiteAndH2)
{
    ASSERT_NO_FATAL_FAILURE(install(true));
    const QString files = tree->root() + QStringLiteral("/files");
    ASSERT_TRUE(QDir().mkpath(files));
    const QString connFile = tree->root() + QStringLiteral("/conn.json");
    ASSERT_TRUE(writeText(connFile,
        R"([{"connName":"demo","url":")" + QFile::encodeName(tree->platformPath())
            + R"(/conn/demo.db"},{"connName":"h2","url":"jdbc:h2:)"
            + QFile::encodeName(tree->root()) + R"(/h2/lookup;USER=sa;PASSWORD=pw"}])"));
    runCases({ QStringLiteral("demo"), QStringLiteral("h2") }, connFile,
        { { QStringLiteral("{out}"), files + QStringLiteral("/out") } }, {}, [&] {
            EXPECT_EQ(QDir(files).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                QStringList());
        });
}

// The tests' PostgreSQL cluster (scripts/with-postgresql.sh), reached by
// psql for the fixture and the checks.
class DbrunnerPostgresqlTest : public DbrunnerLookupTest {
protected:
    // The output of one psql command; null when it failed.
    QString psql(const QString &sql)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), env.value(QStringLiteral("NORVALE_PG_PASSWORD")));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("psql"),
            { QStringLiteral("-XAtq"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-h"), env.value(QStringLiteral("NORVALE_PG_HOST")),
                QStringLiteral("-p"), env.value(QStringLiteral("NORVALE_PG_PORT")),
                QStringLiteral("-U"), env.value(QStringLiteral("NORVALE_PG_USER")),
                QStringLiteral("-d"), env.value(QStringLiteral("NORVALE_PG_DB")),
                QStringLiteral("-c"), sql });
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0)
            return QString();
        const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        return out.isNull() ? QString(QLatin1String("")) : out;
    }

    // Makes the plain role norvale_reader anew (a login that owns nothing
    // and may change no setting of the superuser's; with mayLimitTempFiles
    // it may set temp_file_limit) and writes a connection file naming it
    // connName.
    void makePlainRole(const QString &connFile, const QString &connName, bool mayLimitTempFiles)
    {
        const QByteArray password = QByteArray::number(qint64(QDateTime::currentMSecsSinceEpoch()))
            + "-Reader-Pw";
        qputenv("NORVALE_READER_PASSWORD", password);
        if (!psql(QStringLiteral("select 1 from pg_roles where rolname = 'norvale_reader'")).isEmpty()) {
            ASSERT_FALSE(
                psql(QStringLiteral("drop owned by norvale_reader; drop role norvale_reader"))
                    .isNull());
        }
        ASSERT_FALSE(psql(QStringLiteral("create role norvale_reader login password '%1'")
                              .arg(QString::fromLatin1(password)))
                         .isNull());
        if (mayLimitTempFiles) {
            ASSERT_FALSE(psql(QStringLiteral(
                "grant set on parameter temp_file_limit to norvale_reader")).isNull());
        }
        ASSERT_TRUE(writeConnFile(connFile, connName, QStringLiteral("norvale_reader"),
                                  QStringLiteral("NORVALE_READER_PASSWORD")));
    }

    // A connection file of one connection to the cluster, its password in
    // the named variable.
    static bool writeConnFile(const QString &connFile, const QString &connName,
                              const QString &user, const QString &passwordEnv)
    {
        return writeText(connFile,
            (R"([{"connName":")" + connName + R"(","url":"jdbc:postgresql://)"
                + qEnvironmentVariable("NORVALE_PG_HOST") + QLatin1Char(':')
                + qEnvironmentVariable("NORVALE_PG_PORT") + QLatin1Char('/')
                + qEnvironmentVariable("NORVALE_PG_DB") + R"(","userName":")" + user
                + R"(","passwordEnv":")" + passwordEnv + R"("}])")
                .toUtf8());
    }
};

TEST_F(DbrunnerPostgresqlTest, JvmPostgresql)
{
    const QString host = qEnvironmentVariable("NORVALE_PG_HOST");
    if (host.isEmpty())
        GTEST_SKIP() << "no PostgreSQL cluster (run through scripts/with-postgresql.sh)";
    if (psql(QStringLiteral("select 1")) != QLatin1String("1"))
        GTEST_SKIP() << "psql does not reach the cluster";
    ASSERT_NO_FATAL_FAILURE(install(true));
    ASSERT_FALSE(psql(QStringLiteral(
        "drop table if exists sales; drop table if exists leaked;"
        "create table sales(id int primary key, region text, amount numeric);"
        "insert into sales values (1, 'north', 10), (2, 'east', 20), (3, 'north', 30),"
        " (4, 'west', 5)")).isNull());
    QStringList missing;
    for (const QString &extension : { QStringLiteral("adminpack"), QStringLiteral("dblink") }) {
        if (psql(QStringLiteral("create extension if not exists %1").arg(extension)).isNull())
            missing.append(extension);
    }
    // A file of the server's data folder that a rename or delete would move.
    const QString victim = QStringLiteral("norvale-victim.txt");
    ASSERT_FALSE(psql(QStringLiteral("copy (select 'kept') to '%1'")
                          .arg(psql(QStringLiteral("show data_directory")) + QLatin1Char('/')
                              + victim))
                     .isNull());
    const QString connFile = tree->root() + QStringLiteral("/conn.json");
    ASSERT_TRUE(writeConnFile(connFile, QStringLiteral("pg"), qEnvironmentVariable("NORVALE_PG_USER"),
                              QStringLiteral("NORVALE_PG_PASSWORD")));
    const QString dblink = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                               .arg(host, qEnvironmentVariable("NORVALE_PG_PORT"),
                                   qEnvironmentVariable("NORVALE_PG_DB"),
                                   qEnvironmentVariable("NORVALE_PG_USER"),
                                   qEnvironmentVariable("NORVALE_PG_PASSWORD"));
    runCases({ QStringLiteral("pg") }, connFile,
        { { QStringLiteral("{victim}"), victim }, { QStringLiteral("{dblink}"), dblink } }, missing,
        nullptr);
    // The same cases as a plain role that may read the table.
    const QString plainFile = tree->root() + QStringLiteral("/plain.json");
    ASSERT_NO_FATAL_FAILURE(makePlainRole(plainFile, QStringLiteral("pg"), false));
    ASSERT_FALSE(psql(QStringLiteral("grant select on sales to norvale_reader")).isNull());
    runCases({ QStringLiteral("pg") }, plainFile,
        { { QStringLiteral("{victim}"), victim }, { QStringLiteral("{dblink}"), dblink } }, missing,
        nullptr);
    // A function of the server's users written as a column: refused by the
    // look-up, which asks the server (failed, 1), both as the owner and as
    // the plain role.
    ASSERT_FALSE(psql(QStringLiteral("create or replace function norvale_who(sales) returns text"
                                     " language sql as 'select current_user::text';"
                                     " grant execute on function norvale_who(sales) to public"))
                     .isNull());
    int id = 29001;
    for (const QString &file : {connFile, plainFile}) {
        SCOPED_TRACE(file.toStdString());
        const QString root = tree->exportPath();
        EXPECT_EQ(run({root, QStringLiteral("3"), QStringLiteral("pg"), file, QString::number(id),
                       QStringLiteral("select%20s.norvale_who%20from%20sales%20s"),
                       QStringLiteral("1")}),
                  1)
            << output.constData();
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/%1/dbNames.json").arg(id)));
        ++id;
    }
    // No table made, no row changed, the file where it was.
    EXPECT_EQ(psql(QStringLiteral("select (select count(*) from pg_tables"
                                  " where tablename = 'leaked') || ' '"
                                  " || (select string_agg(region, ',' order by id) from sales)"
                                  " || ' ' || pg_read_file('%1')")
                       .arg(victim)),
        QStringLiteral("0 north,east,north,west kept"));
}

// A look-up's bounds hold on the server, as the superuser and as a plain
// role: a statement past the time-out is gone from the server soon after
// the program ended (not running on for hours, holding its locks), and one
// that spills to temporary files is stopped by the look-up's
// temp_file_limit. Each waits for the event with the suite's long bound.
TEST_F(DbrunnerPostgresqlTest, JvmPostgresqlBoundsHoldOnTheServer)
{
    const QString host = qEnvironmentVariable("NORVALE_PG_HOST");
    if (host.isEmpty())
        GTEST_SKIP() << "no PostgreSQL cluster (run through scripts/with-postgresql.sh)";
    if (psql(QStringLiteral("select 1")) != QLatin1String("1"))
        GTEST_SKIP() << "psql does not reach the cluster";
    ASSERT_NO_FATAL_FAILURE(install(true));
    ASSERT_FALSE(psql(QStringLiteral("drop table if exists big;"
                                     "create table big as select i from generate_series(1, 1000) i"))
                     .isNull());
    const QString superFile = tree->root() + QStringLiteral("/super.json");
    ASSERT_TRUE(writeConnFile(superFile, QStringLiteral("db"), qEnvironmentVariable("NORVALE_PG_USER"),
                              QStringLiteral("NORVALE_PG_PASSWORD")));
    const QString plainFile = tree->root() + QStringLiteral("/plain.json");
    ASSERT_NO_FATAL_FAILURE(makePlainRole(plainFile, QStringLiteral("db"), true));
    ASSERT_FALSE(psql(QStringLiteral("grant select on big to norvale_reader")).isNull());

    const QString root = tree->exportPath();
    const struct {
        const char *name;
        int timeoutMs;     // "DbLookupTimeout"
        const char *sql;   // holds its mark, by which pg_stat_activity finds it
        const char *says;  // in the program's output
    } cases[] = {
        // some 10^11 rows: hours of work, nothing sent back before the end;
        // the time-out leaves a machine busy with other suites time to start
        // Java and connect (it took over 10 s so)
        { "endless", 30000,
            "select count(*) /* norvale-mark-endless */ from big a, big b, "
            "generate_series(1, 100000) c",
            "" },
        // the function's rows go to a temporary file past work_mem: about 1 GB
        { "spilling", 120000,
            "select count(*) /* norvale-mark-spilling */ from generate_series(1, 50000000) c",
            "temp_file_limit" },
    };
    int id = 30001;
    for (const QString &connFile : { superFile, plainFile }) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " through " + connFile.toStdString());
            ASSERT_TRUE(tree->writeConfig(QJsonObject {
                { QStringLiteral("DbLookupTimeout"), c.timeoutMs },
                { QStringLiteral("DbLookupMaxMemory"), 300 } }));
            // Looked at from a connection of its own.
            const QString active = QStringLiteral(
                "select count(*) from pg_stat_activity where pid <> pg_backend_pid()"
                " and state = 'active' and query like '%norvale-mark-%1%'")
                                       .arg(QLatin1String(c.name));
            QProcess process;
            process.setProcessEnvironment(tree->environment());
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(tree->platformPath() + QStringLiteral("/Dbrunner"),
                { root, QStringLiteral("3"), QStringLiteral("db"), connFile, QString::number(id),
                    QString::fromLatin1(QUrl::toPercentEncoding(QLatin1String(c.sql))),
                    QStringLiteral("1") });
            ASSERT_TRUE(process.waitForStarted(60000));
            if (QLatin1String(c.name) == QLatin1String("endless")) {
                // The row means something only once the server works on it.
                bool seen = false;
                QElapsedTimer waited;
                waited.start();
                while (!seen && process.state() != QProcess::NotRunning
                       && waited.elapsed() < 60000) {
                    seen = psql(active) == QLatin1String("1");
                    if (!seen)
                        process.waitForFinished(100);
                }
                EXPECT_TRUE(seen) << "the statement never ran on the server";
            }
            // (waitForFinished is false for a process that has already ended)
            EXPECT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(240000));
            output = process.readAll();
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), 1) << output.constData();
            EXPECT_TRUE(output.contains(c.says)) << output.constData();
            QElapsedTimer waited;
            waited.start();
            QString left = psql(active);
            while (left != QLatin1String("0") && waited.elapsed() < 60000) {
                QThread::msleep(200);
                left = psql(active);
            }
            EXPECT_EQ(left, QStringLiteral("0")) << "the statement runs on on the server";
            // Whatever is left is ended, so that no later case waits behind it.
            psql(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity"
                                " where pid <> pg_backend_pid() and query like '%norvale-mark-%'"));
            ++id;
        }
    }
}

} // namespace
