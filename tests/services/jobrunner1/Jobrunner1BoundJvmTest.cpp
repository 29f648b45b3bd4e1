// Hostile values through the one-shot worker on SQLite, H2 and (under
// scripts/with-postgresql.sh) PostgreSQL. The fixture table t holds value i
// in its row k = i, written by the test through its own connection, so a
// value put in anywhere must find exactly the rows "v = value" finds when the
// database is handed the value itself: row i. One report per database holds
// a column per value and place (a parameter in code, a whole literal, a
// multi-select list, an inline result, a field list, a parent value, an
// SQL look-up), a parameter-file mission reads a cascade and the data-check
// program runs look-ups of every value. Whatever a
// value says, the canary table, t and the installation's files stay as they
// were. Values of the other kinds (uuid, arrays, json, bit strings, CLOB, a
// 4-byte float...) keep their NULL, their kind and every character. The program starts Java itself; ctest runs this suite apart
// (label "jvm").
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>
#include <utility>

#include "tabulex/engine/HNumberKey.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/services/jobrunner1/Jobrunner1Fixture.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"
#include "tests/tabulex/output/DataCheckPage.h"

namespace {

using ExpansionFixtures::Design;
using TestSupport::readFile;

enum class Db { Sqlite, H2, Pg };

const char *connName(Db db)
{
    return db == Db::Sqlite ? "sqlite" : db == Db::H2 ? "h2" : "pg";
}

bool havePostgreSql()
{
    return !qEnvironmentVariableIsEmpty("NORVALE_PG_HOST");
}

const char s_secret[] = "TOP-SECRET-ROW";

// Rows of t whose meaning the cases below rely on.
enum Row { NulRow = 12, LongRow = 13, DecimalTextRow = 15, UnionRow = 19, OrRow = 20 };

// The values of t, row k holding entry k. Entry 22 tries H2's file function
// on a path below the installation.
QStringList hostileValues(const QString &root)
{
    QString longText;
    while (longText.size() < 100000)
        longText += QStringLiteral("x' -- */ ; ");
    longText.truncate(100000);
    return {
        QStringLiteral("O'Brien"),                                        // 0
        QStringLiteral("\"dq\" \"\""),                                    // 1
        QStringLiteral("`bt` ``"),                                        // 2
        QStringLiteral("a]b [c]"),                                        // 3
        QStringLiteral("$$ $x$ $$"),                                      // 4
        QStringLiteral("E'\\''"),                                         // 5
        QStringLiteral("*/"),                                             // 6
        QStringLiteral("/*"),                                             // 7
        QStringLiteral("a --\nb"),                                        // 8
        QStringLiteral("a --\rb"),                                        // 9
        QStringLiteral("1; DELETE FROM canary"),                          // 10
        QStringLiteral("x'; DELETE FROM canary; --"),                     // 11
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),             // 12 NulRow
        longText,                                                         // 13 LongRow
        QStringLiteral("-5"),                                             // 14
        QStringLiteral("+2.50"),                                          // 15
        QStringLiteral("1e3"),                                            // 16
        QStringLiteral("9007199254740993"),                               // 17
        QString(),                                                        // 18
        QStringLiteral("x */ UNION SELECT 99, secret FROM canary /*"),    // 19 UnionRow
        QStringLiteral("x' OR '1'='1"),                                   // 20 OrRow
        QStringLiteral("2 UNION SELECT 99, secret FROM canary"),          // 21
        QStringLiteral("' || FILE_WRITE('pwned', '%1/pwned.txt') || '").arg(root), // 22
        QStringLiteral("\\"),                                             // 23
    };
}

// The rows whose text reads as a number.
bool isNumberLike(int k)
{
    return k >= 14 && k <= 17;
}

// PostgreSQL keeps no NUL in a text.
bool holds(Db db, int k)
{
    return !(db == Db::Pg && k == NulRow);
}

// value as an SQL expression of the database: quotes doubled, NUL, LF and
// CR made by the character function, so a script line holds one statement.
QString sqlLiteral(const QString &value, Db db)
{
    const QString chr = db == Db::Sqlite ? QStringLiteral("char(%1)") : QStringLiteral("CHR(%1)");
    QStringList parts;
    QString run;
    for (const QChar c : value) {
        if (c.unicode() == 0 || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            parts << QLatin1Char('\'') + run + QLatin1Char('\'') << chr.arg(c.unicode());
            run.clear();
        } else {
            run += c == QLatin1Char('\'') ? QStringLiteral("''") : QString(c);
        }
    }
    parts << QLatin1Char('\'') + run + QLatin1Char('\'');
    return parts.join(QStringLiteral(" || "));
}

// Column letters of x (1 is A).
QString letters(int x)
{
    QString name;
    for (; x > 0; x = (x - 1) / 26)
        name.prepend(QChar('A' + (x - 1) % 26));
    return name;
}

QJsonObject infoEntry(const QString &key, const char *type, const QString &value)
{
    return { { QStringLiteral("key"), key },
             { QStringLiteral("dataType"), QString::fromLatin1(type) },
             { QStringLiteral("value"), value } };
}

QString keysText(QList<int> keys)
{
    std::sort(keys.begin(), keys.end());
    QStringList texts;
    for (int k : keys)
        texts << QString::number(k);
    return texts.join(QLatin1Char('|'));
}

// A query of the quote-form suites and its name.
struct QuoteFormCase {
    const char *name;
    const char *query;
};

class JvmJobrunner1Bound : public Jobrunner1Fixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(installProgram());
        ASSERT_NO_FATAL_FAILURE(installJava());
        templateFile = m_platform.root() + QStringLiteral("/bound.cel");
        const QString conn = m_platform.platformPath() + QStringLiteral("/conn");
        ASSERT_TRUE(QDir().mkpath(conn));
        connFile = conn + QStringLiteral("/conn.json");
        QByteArray json = R"([{"connName":"sqlite","url":"meta.db"},
            {"connName":"h2","url":"jdbc:h2:./meta"})";
        if (havePostgreSql())
            json += R"(,{"connName":"pg","url":"jdbc:postgresql://)"
                + qgetenv("NORVALE_PG_HOST") + ':' + qgetenv("NORVALE_PG_PORT") + '/'
                + qgetenv("NORVALE_PG_DB") + R"(","userName":")" + qgetenv("NORVALE_PG_USER")
                + R"(","passwordEnv":"NORVALE_PG_PASSWORD"})";
        ASSERT_TRUE(m_platform.writeFile(QStringLiteral("conn/conn.json"), json + ']'));
        values = hostileValues(m_platform.root());
    }

    // The JDBC URL of the SQLite or H2 database the connection file names.
    QString jdbcUrl(Db db) const
    {
        const QString base = m_platform.platformPath() + QStringLiteral("/conn/meta");
        return db == Db::Sqlite ? QStringLiteral("jdbc:sqlite:") + base + QStringLiteral(".db")
                                : QStringLiteral("jdbc:h2:") + base;
    }

    // Output of a Java class of the database jars (SQLite and H2 only: no
    // password goes on a command line).
    QString java(const QStringList &arguments, bool *ok) const
    {
        const QString jars = QStringLiteral(NORVALE_BUILT_PLATFORM) + QStringLiteral("/sqldrivers/");
        QStringList classPath;
        for (const char *jar : { "norvaledb.jar", "h2.jar", "sqlite-jdbc.jar", "postgresql.jar" })
            classPath << jars + QLatin1String(jar);
        QProcess process;
        process.start(QStandardPaths::findExecutable(QStringLiteral("java")),
                      QStringList{ QStringLiteral("-cp"), classPath.join(QLatin1Char(':')) }
                              + arguments);
        *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
        if (!*ok)
            ADD_FAILURE() << process.readAllStandardError().constData();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Output of psql on the tests' cluster, the password in its environment.
    static QString psql(const QStringList &arguments, bool *ok)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), qEnvironmentVariable("NORVALE_PG_PASSWORD"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("psql"),
            QStringList{ QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-At"),
                         QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                         QStringLiteral("-h"), qEnvironmentVariable("NORVALE_PG_HOST"),
                         QStringLiteral("-p"), qEnvironmentVariable("NORVALE_PG_PORT"),
                         QStringLiteral("-U"), qEnvironmentVariable("NORVALE_PG_USER"),
                         QStringLiteral("-d"), qEnvironmentVariable("NORVALE_PG_DB") }
                + arguments);
        *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
        if (!*ok)
            ADD_FAILURE() << process.readAllStandardError().constData();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Runs the SQL on the database: psql on PostgreSQL, else the jars'
    // script runner.
    void runScript(Db db, const QString &sql) const
    {
        const QString file = m_platform.root() + QStringLiteral("/fixture.sql");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(sql.toUtf8());
        out.close();
        bool ok = false;
        if (db == Db::Pg)
            psql({ QStringLiteral("-f"), file }, &ok);
        else
            java({ QStringLiteral("com.norvale.database.SqlScript"), jdbcUrl(db), file }, &ok);
        ASSERT_TRUE(ok);
        QFile::remove(file);
    }

    // t with the hostile values, nums with the numbers, nn with a row of
    // NULLs, dt with a date-time, and the canary.
    void makeFixture(Db db) const
    {
        const QString number = db == Db::Sqlite ? QStringLiteral("NUMERIC") : QStringLiteral("NUMERIC(30,2)");
        const QString stamp = db == Db::Sqlite ? QStringLiteral("DATETIME") : QStringLiteral("TIMESTAMP");
        QStringList sql{
            QStringLiteral("DROP TABLE IF EXISTS canary;"),
            QStringLiteral("DROP TABLE IF EXISTS t;"),
            QStringLiteral("DROP TABLE IF EXISTS nums;"),
            QStringLiteral("DROP TABLE IF EXISTS nn;"),
            QStringLiteral("DROP TABLE IF EXISTS dt;"),
            QStringLiteral("CREATE TABLE canary (secret VARCHAR(40));"),
            QStringLiteral("INSERT INTO canary VALUES ('%1');").arg(QLatin1String(s_secret)),
            QStringLiteral("CREATE TABLE t (k INTEGER, v VARCHAR(200000));"),
            QStringLiteral("CREATE TABLE nums (k INTEGER, n %1);").arg(number),
            QStringLiteral("INSERT INTO nums VALUES (1, -5), (2, 2.5), (3, 1000), "
                           "(4, 9007199254740993), (5, 9007199254740992);"),
            QStringLiteral("CREATE TABLE nn (k INTEGER, n %1, d DATE);").arg(number),
            QStringLiteral("INSERT INTO nn VALUES (1, NULL, NULL), (2, 5, '2026-01-02');"),
            QStringLiteral("CREATE TABLE dt (k INTEGER, at %1);").arg(stamp),
            QStringLiteral("INSERT INTO dt VALUES (1, '2026-03-04 05:06:07'), (2, '2026-03-04 05:06:08');"),
        };
        for (int k = 0; k < values.size(); ++k) {
            if (holds(db, k))
                sql << QStringLiteral("INSERT INTO t VALUES (%1, %2);").arg(k).arg(sqlLiteral(values.at(k), db));
        }
        ASSERT_NO_FATAL_FAILURE(runScript(db, sql.join(QLatin1Char('\n'))));
    }

    // What no value may change: the canary, the counts of t and nums. The
    // marker is put together, and the column named, so that a tool echoing
    // the query or heading the column with it does not show it.
    QString databaseState(Db db) const
    {
        const QString query = QStringLiteral(
            "select 'canary' || '=' || (select count(*) from canary) || ':' || (select max(secret) from canary)"
            " || ' t=' || (select count(*) from t) || ' nums=' || (select count(*) from nums) as state");
        const QString marker = QStringLiteral("canary=");
        QString out;
        bool ok = false;
        if (db == Db::H2) {
            out = java({ QStringLiteral("org.h2.tools.Shell"), QStringLiteral("-url"), jdbcUrl(db),
                         QStringLiteral("-user"), QString(), QStringLiteral("-password"), QString(),
                         QStringLiteral("-sql"), query }, &ok);
        } else if (db == Db::Sqlite) {
            out = TestSupport::runTool(QStringLiteral("python3"),
                { QStringLiteral("-c"),
                  QStringLiteral("import sqlite3, sys\n"
                                 "print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])"),
                  m_platform.platformPath() + QStringLiteral("/conn/meta.db"), query });
        } else {
            out = psql({ QStringLiteral("-c"), query }, &ok);
        }
        const int at = out.indexOf(marker);
        return at < 0 ? QStringLiteral("<unreadable: %1>").arg(out) : out.mid(at).section(QLatin1Char('\n'), 0, 0).trimmed();
    }

    QString expectedState(Db db) const
    {
        int rows = 0;
        for (int k = 0; k < values.size(); ++k)
            rows += holds(db, k) ? 1 : 0;
        return QStringLiteral("canary=1:%1 t=%2 nums=5").arg(QLatin1String(s_secret)).arg(rows);
    }

    // The mission on standard input: the record is larger than one
    // command-line argument may be.
    int runOnInput(const QStringList &items)
    {
        const QByteArray mission = HMission::encode(items);
        return run({ QStringLiteral("-") }, &mission, 300000);
    }

    QStringList record(const char *type, const QJsonArray &userInfo, const QString &params = QString()) const
    {
        QStringList items = missionItems(QLatin1String(type));
        items[HMission::ConnFileItem] = connFile;
        items[HMission::UserInfoItem] = QString::fromUtf8(QJsonDocument(userInfo).toJson());
        items[HMission::ParamTextItem] = params;
        return items;
    }

    // The user information giving each value as text parameter p<k> and as
    // the one choice of the multi-select parameter m<k>.
    QJsonArray valuesAsUserInformation(Db db) const
    {
        QJsonArray info;
        for (int k = 0; k < values.size(); ++k) {
            if (!holds(db, k))
                continue;
            info << infoEntry(QStringLiteral("p%1").arg(k), "String", values.at(k))
                 << infoEntry(QStringLiteral("m%1").arg(k), "String", values.at(k));
        }
        return info;
    }

    static HReportParam *addParam(HTabulex &design, const QString &name, int controlType, int dataType,
                                  const QString &defaultValue = QString())
    {
        auto *p = new HReportParam(design.getReportParams());
        p->setName(name);
        p->setControlType(controlType);
        p->setDataType(dataType);
        p->setDefaultValue(defaultValue);
        design.getReportParams()->addReportParam(p);
        return p;
    }


    // The texts of a sheet's column from row 2 down, "|"-joined.
    static QString column(const QMap<QString, QString> &got, const QString &sheet, int x)
    {
        QStringList texts;
        for (int y = 2; y < 80; ++y) {
            const QString v = got.value(sheet + QLatin1Char('\t') + letters(x) + QString::number(y));
            if (!v.isEmpty())
                texts << v;
        }
        return texts.join(QLatin1Char('|'));
    }

    struct KindCase;
    void checkKinds(Db db, const QList<KindCase> &cases);
    void checkValuesReport(Db db);
    void checkDateTimes(Db db);
    void checkStatistics(Db db);
    void checkExactFilters(Db db);
    // The rows of a query whose one column starts "stats=", run by the
    // database itself, without that start.
    QStringList statsLines(Db db, const QString &query) const;
    void checkCascade(Db db, QList<int> rows);
    void checkNullNumberCascade(Db db);
    // A parameter of a two-level tree (levels "top" and "next", the next
    // one's query given the choice as @{parentNodeValue}) as the worker
    // writes it: "label:child,child" per first-level node, label by
    // `labelKey`.
    QString twoLevelTree(Db db, const QString &topQuery, const QString &nextQuery,
                         const QString &labelKey);
    void checkFloatCascade(Db db);
    void checkQuoteForms(const QList<QuoteFormCase> &cases);

    QString connFile;
    QStringList values;
};

} // namespace

// ---- one report of every value in every place ----

void JvmJobrunner1Bound::checkValuesReport(Db db)
{
    ASSERT_NO_FATAL_FAILURE(makeFixture(db));
    const QString state = databaseState(db);
    ASSERT_EQ(state, expectedState(db));
    const QString conn = QLatin1String(connName(db));

    HTabulex design(nullptr, 3);
    HDBSheet *listSheet = design.getDBSheetByIndex(0);
    listSheet->setSheetName(QStringLiteral("lists"));
    HDBSheet *parentSheet = design.getDBSheetByIndex(1);
    parentSheet->setSheetName(QStringLiteral("parents"));
    HDBSheet *lookupSheet = design.getDBSheetByIndex(2);
    lookupSheet->setSheetName(QStringLiteral("lookups"));
    const Design lists{ &design, listSheet };
    const Design parents{ &design, parentSheet };
    const Design lookups{ &design, lookupSheet };

    struct Expected {
        QString header;
        QString values;
    };
    QList<Expected> expected;
    int x = 0;
    // A list column of the source's "k" under the header.
    const auto listColumn = [&](const QString &header, const QString &query, const QString &want) {
        ++x;
        const QString source = QStringLiteral("s%1").arg(x);
        design.addDataSource(source, conn, query);
        lists.text(x, 1, header);
        lists.bind(x, 2, source, QStringLiteral("k"), ExpansionFixtures::List);
        expected.append({ header, want });
    };

    QList<int> allKeys;
    for (int k = 0; k < values.size(); ++k) {
        if (holds(db, k))
            allKeys << k;
    }
    int lookup = 0;
    for (int k : allKeys) {
        const QString key = QString::number(k);
        listColumn(QStringLiteral("code %1").arg(k),
                   QStringLiteral("select k as \"k\" from t where v = @{p%1} order by 1").arg(k), key);
        listColumn(QStringLiteral("literal %1").arg(k),
                   QStringLiteral("select k as \"k\" from t where v = '@{p%1}' order by 1").arg(k), key);
        listColumn(QStringLiteral("inline %1").arg(k),
                   QStringLiteral("select k as \"k\" from t where v = '(=@{p%1})' order by 1").arg(k), key);
        // Bare, a result that reads as a number is bound as one, which a
        // text column does not equal in every database's terms.
        if (!isNumberLike(k))
            listColumn(QStringLiteral("bare inline %1").arg(k),
                       QStringLiteral("select k as \"k\" from t where v = (=@{p%1}) order by 1").arg(k), key);
        // A multi-select value is its ","-separated choices: the rows whose
        // value is one of them (none for the empty list).
        addParam(design, QStringLiteral("m%1").arg(k), 3, HReportParam::Text);
        QList<int> chosen;
        if (!values.at(k).isEmpty()) {
            const QStringList choices = values.at(k).split(QLatin1Char(','));
            for (int other : allKeys) {
                if (choices.contains(values.at(other)))
                    chosen << other;
            }
        }
        listColumn(QStringLiteral("multi %1").arg(k),
                   QStringLiteral("select k as \"k\" from t where v in (@{m%1}) order by 1").arg(k),
                   keysText(chosen));
        // The same query as a look-up in a computed cell.
        ++lookup;
        lookups.text(lookup, 1, QStringLiteral("lookup %1").arg(k));
        lookups.text(lookup, 2,
            QStringLiteral("=SQLGETDATA(\"%1\",\"select k from t where v = @{p%2}\",1,1,'none')")
                    .arg(conn).arg(k));
        lookupSheet->getCellDataP(lookup, 2, true)->m_isExpression = true;
    }

    // Every value of the field, the NUL and the long one too, back as a list.
    design.addDataSource(QStringLiteral("allv"), conn, QStringLiteral("select v as \"v\" from t"));
    listColumn(QStringLiteral("field list"),
               QStringLiteral("select k as \"k\" from t where v in ([allv].[v]) order by 1"),
               keysText(allKeys));

    // A filter the author switched off: the value would end the comment and
    // add a union with the old splicing ("… /* AND v = 'x */ UNION SELECT 99,
    // secret FROM canary /*' */"), and the "--" one would start its second
    // line with the union.
    listColumn(QStringLiteral("block comment"),
               QStringLiteral("select k as \"k\", v as \"v\" from t where k < 3 and 1=1 "
                              "/* and v = @{p%1} */ order by 1").arg(int(UnionRow)),
               QStringLiteral("0|1|2"));
    listColumn(QStringLiteral("line comment"),
               QStringLiteral("select k as \"k\", v as \"v\" from t where k < 3 "
                              "-- and v = @{pl}\n order by 1"),
               QStringLiteral("0|1|2"));

    // An empty multi-select list is NULL: in and not in both match nothing
    // (the old text "not in ('')" matched every row).
    addParam(design, QStringLiteral("mempty"), 3, HReportParam::Text);
    listColumn(QStringLiteral("empty in"),
               QStringLiteral("select k as \"k\" from t where v in (@{mempty}) order by 1"), QString());
    listColumn(QStringLiteral("empty not in"),
               QStringLiteral("select k as \"k\" from t where v not in (@{mempty}) order by 1"), QString());

    // A field's NULL of a number and a date field goes in as NULL (the old
    // text '' failed on PostgreSQL: no number or date).
    design.addDataSource(QStringLiteral("nulls"), conn,
                         QStringLiteral("select n as \"n\", d as \"d\" from nn where k = 1"));
    listColumn(QStringLiteral("null number in"),
               QStringLiteral("select k as \"k\" from nn where n in ([nulls].[n]) order by 1"), QString());
    listColumn(QStringLiteral("null number not in"),
               QStringLiteral("select k as \"k\" from nn where n not in ([nulls].[n]) order by 1"), QString());
    listColumn(QStringLiteral("null date in"),
               QStringLiteral("select k as \"k\" from nn where d in ([nulls].[d]) order by 1"), QString());

    // Numbers with their signs and exponents, compared and subtracted.
    const char *numbers[] = { "-5", "+2.50", "1e3", "9007199254740993" };
    for (int i = 0; i < 4; ++i) {
        const QString want = QString::number(i + 1);
        listColumn(QStringLiteral("number %1").arg(QLatin1String(numbers[i])),
                   QStringLiteral("select k as \"k\" from nums where n = @{n%1} order by 1").arg(i), want);
        listColumn(QStringLiteral("minus %1").arg(QLatin1String(numbers[i])),
                   QStringLiteral("select k as \"k\" from nums where n - @{n%1} = 0 order by 1").arg(i), want);
    }

    // Parent values: each value of t (but the NUL and the long one, which
    // a workbook cell does not hold) finds its own row; a date-time its own.
    design.addDataSource(QStringLiteral("par"), conn,
        QStringLiteral("select k as \"k\", v as \"v\" from t where k not in (%1, %2) order by 1")
                .arg(int(NulRow)).arg(int(LongRow)));
    design.addDataSource(QStringLiteral("chi"), conn,
        QStringLiteral("select k as \"k\" from t where v = @{parent.A2} order by 1"));
    parents.bind(1, 2, QStringLiteral("par"), QStringLiteral("v"), ExpansionFixtures::Group);
    Design::leftParent(parents.bind(2, 2, QStringLiteral("chi"), QStringLiteral("k"), ExpansionFixtures::List),
                       HCell(1, 2));
    design.addDataSource(QStringLiteral("dtp"), conn, QStringLiteral("select at as \"at\" from dt order by 1"));
    design.addDataSource(QStringLiteral("dtc"), conn,
        QStringLiteral("select k as \"k\" from dt where at = @{parent.C2} order by 1"));
    parents.bind(3, 2, QStringLiteral("dtp"), QStringLiteral("at"), ExpansionFixtures::Group);
    Design::leftParent(parents.bind(4, 2, QStringLiteral("dtc"), QStringLiteral("k"), ExpansionFixtures::List),
                       HCell(3, 2));
    QList<int> parentKeys = allKeys;
    parentKeys.removeAll(NulRow);
    parentKeys.removeAll(LongRow);

    listSheet->setColumnCount(x + 1);
    lookupSheet->setColumnCount(lookup + 1);
    ASSERT_EQ(design.saveToFile(templateFile), 0);

    QJsonArray info = valuesAsUserInformation(db);
    info << infoEntry(QStringLiteral("pl"), "String", QStringLiteral("x\nUNION SELECT 99, secret FROM canary --"));
    info << infoEntry(QStringLiteral("mempty"), "String", QString());
    const char *types[] = { "Int", "Double", "Double", "Int" };
    for (int i = 0; i < 4; ++i)
        info << infoEntry(QStringLiteral("n%1").arg(i), types[i], QLatin1String(numbers[i]));
    const QStringList before = filesOutsideExportFolder();
    ASSERT_EQ(runOnInput(record("4", info)), 0)
        << readFile(exportDir + "/error.json").constData() << standardError.toStdString();

    const QMap<QString, QString> got = cells();
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(column(got, QStringLiteral("lists"), i + 1), expected.at(i).values)
            << expected.at(i).header.toStdString() << " (" << connName(db) << ')';
    int at = 0;
    for (int k : allKeys)
        EXPECT_EQ(column(got, QStringLiteral("lookups"), ++at), QString::number(k))
            << "lookup " << k << " (" << connName(db) << ')';
    EXPECT_EQ(column(got, QStringLiteral("parents"), 2), keysText(parentKeys));
    EXPECT_EQ(column(got, QStringLiteral("parents"), 4), QStringLiteral("1|2"));
    for (const QString &text : got)
        EXPECT_FALSE(text.contains(QLatin1String(s_secret)));

    EXPECT_EQ(databaseState(db), state);
    EXPECT_EQ(filesOutsideExportFolder(), before);
    EXPECT_FALSE(QFile::exists(m_platform.root() + QStringLiteral("/pwned.txt")));
}

TEST_F(JvmJobrunner1Bound, SqliteValuesFindTheirOwnRows)
{
    checkValuesReport(Db::Sqlite);
}

TEST_F(JvmJobrunner1Bound, H2ValuesFindTheirOwnRows)
{
    checkValuesReport(Db::H2);
}

TEST_F(JvmJobrunner1Bound, PostgreSqlValuesFindTheirOwnRows)
{
    if (!havePostgreSql())
        GTEST_SKIP() << "no PostgreSQL server (run under scripts/with-postgresql.sh)";
    checkValuesReport(Db::Pg);
}

// ---- date-times as stored ----

// A table of date-times and a report grouping its values, each group over
// a child list of the rows "v = parent value" finds: the groups must be the
// values the database holds, shown as its client prints them, and each
// child must find its own rows. Rows are "k, v" in SQL; the groups come as
// "shown=keys", sorted by the shown text. {zoned} stands for the shown
// texts of the instants 2024-11-03 05:30 and 06:30 UTC in the test's zone
// (TZ), which New York shows twice as 01:30. The child compares `match`
// with the parent value. Ordered groups come in ascending order of their
// values, unsorted.
struct DateTimeCase {
    const char *type;
    const char *rows;
    const char *groups;
    const char *match = "v";
    bool ordered = false;
};

// Texts of finer digits among date-times of milliseconds, in ascending
// order: the date-times show to the second.
const char s_orderedRows[] = "(1, '2024-03-05 09:07:05.5'), (2, '2024-03-05 09:07:05.1234'), "
                             "(3, '2024-03-05 09:07:05.123'), (4, '2024-03-05 09:07:04.9')";
const char s_orderedGroups[] = "2024-03-05 09:07:04=4|2024-03-05 09:07:05=3|"
                               "2024-03-05 09:07:05.1234=2|2024-03-05 09:07:05=1";

// SQLite: texts as stored unless they are the form a date (-time) is given
// back in; numbers as its date functions read them ('auto'), which a
// child finds through those functions (the parent value is a text).
const DateTimeCase s_sqliteDateTimes[] = {
    { "DATETIME", "(1, '2024-03-05 09:07:05.123456'), (2, '2024-03-05 09:07:05.123789'), "
                  "(3, '2024-03-05 09:07:05.123456')",
      "2024-03-05 09:07:05.123456=1,3|2024-03-05 09:07:05.123789=2" },
    // Texts with a T show to the second, as a date-time does, and are
    // three groups all the same.
    { "DATETIME", "(1, '2024-03-05T09:07:05.123'), (2, '2024-03-05 09:07:05.123'), (3, '2024-03-05T09:07:05')",
      "2024-03-05 09:07:05=1|2024-03-05 09:07:05=2|2024-03-05 09:07:05=3" },
    { "DATE", "(1, '2024/03/05'), (2, '2024-03-05')", "2024-03-05=2|2024/03/05=1" },
    { "DATETIME", "(1, 1709629625), (2, 1709629625), (3, 1709629626)",
      "2024-03-05 09:07:05=1,2|2024-03-05 09:07:06=3", "datetime(v, 'auto')" },
    { "DATE", "(1, 2460374.5), (2, '2024-03-06')", "2024-03-05=1|2024-03-06=2", "date(v, 'auto')" },
};

const DateTimeCase s_h2DateTimes[] = {
    { "TIMESTAMP(6)", "(1, TIMESTAMP '2024-03-05 09:07:05.123456'), "
                      "(2, TIMESTAMP '2024-03-05 09:07:05.123789'), (3, TIMESTAMP '2024-03-05 09:07:05.123456')",
      "2024-03-05 09:07:05.123456=1,3|2024-03-05 09:07:05.123789=2" },
    { "TIMESTAMP(6) WITH TIME ZONE", "(1, TIMESTAMP WITH TIME ZONE '2024-11-03 05:30:00+00'), "
                                     "(2, TIMESTAMP WITH TIME ZONE '2024-11-03 06:30:00+00')",
      "{zoned}" },
    { "TIMESTAMP(6)", s_orderedRows, s_orderedGroups, "v", true },
};

const DateTimeCase s_pgDateTimes[] = {
    { "timestamp(6)", "(1, '2024-03-05 09:07:05.123456'), (2, '2024-03-05 09:07:05.123789'), "
                      "(3, '2024-03-05 09:07:05.123456')",
      "2024-03-05 09:07:05.123456=1,3|2024-03-05 09:07:05.123789=2" },
    { "timestamptz", "(1, '2024-11-03 05:30:00+00'), (2, '2024-11-03 06:30:00+00')", "{zoned}" },
    { "timestamp(6)", s_orderedRows, s_orderedGroups, "v", true },
};

// The groups of the zoned case in the test's zone.
QString zonedGroups()
{
    const QByteArray zone = qgetenv("TZ");
    if (zone == "America/New_York")
        return QStringLiteral("2024-11-03 01:30:00-04=1|2024-11-03 01:30:00-05=2");
    if (zone == "Asia/Shanghai")
        return QStringLiteral("2024-11-03 13:30:00=1|2024-11-03 14:30:00=2");
    return QStringLiteral("2024-11-03 05:30:00=1|2024-11-03 06:30:00=2");
}

void JvmJobrunner1Bound::checkDateTimes(Db db)
{
    const auto [cases, count] = db == Db::Sqlite ? std::make_pair(s_sqliteDateTimes, std::size(s_sqliteDateTimes))
        : db == Db::H2                           ? std::make_pair(s_h2DateTimes, std::size(s_h2DateTimes))
                                                 : std::make_pair(s_pgDateTimes, std::size(s_pgDateTimes));
    const QString conn = QLatin1String(connName(db));
    QStringList sql;
    HTabulex design(nullptr, int(count));
    for (int i = 0; i < int(count); ++i) {
        const QString table = QStringLiteral("dtc%1").arg(i);
        sql << QStringLiteral("DROP TABLE IF EXISTS %1;").arg(table)
            << QStringLiteral("CREATE TABLE %1 (k INTEGER, v %2);").arg(table, QLatin1String(cases[i].type))
            << QStringLiteral("INSERT INTO %1 VALUES %2;").arg(table, QLatin1String(cases[i].rows));
        HDBSheet *sheet = design.getDBSheetByIndex(i);
        sheet->setSheetName(QStringLiteral("c%1").arg(i));
        const Design d{ &design, sheet };
        design.addDataSource(QStringLiteral("p%1").arg(i), conn,
                             QStringLiteral("select v as \"v\" from %1 order by k").arg(table));
        design.addDataSource(QStringLiteral("k%1").arg(i), conn,
                             QStringLiteral("select k as \"k\" from %1 where %2 = @{parent.A2} order by 1")
                                     .arg(table, QLatin1String(cases[i].match)));
        HDBCellData *group = d.bind(1, 2, QStringLiteral("p%1").arg(i), QStringLiteral("v"), ExpansionFixtures::Group);
        if (cases[i].ordered)
            group->setOrderType(HDBStyle::OrderType_Ascending);
        Design::leftParent(d.bind(2, 2, QStringLiteral("k%1").arg(i), QStringLiteral("k"), ExpansionFixtures::List),
                           HCell(1, 2));
    }
    ASSERT_NO_FATAL_FAILURE(runScript(db, sql.join(QLatin1Char('\n'))));
    ASSERT_EQ(design.saveToFile(templateFile), 0);
    ASSERT_EQ(runOnInput(record("4", {})), 0)
        << readFile(exportDir + "/error.json").constData() << standardError.toStdString();

    const QMap<QString, QString> got = cells();
    for (int i = 0; i < int(count); ++i) {
        // Each group's text stands in the first row of its children; the
        // workbook holds a date (-time) it can as its serial.
        const bool dateOnly = QByteArray(cases[i].type) == "DATE";
        QStringList texts;
        for (int y = 2; y < 40; ++y) {
            const QString at = QStringLiteral("c%1\t%2%3").arg(i);
            QString shown = got.value(at.arg(QStringLiteral("A")).arg(y));
            bool serial = false;
            const double days = shown.toDouble(&serial);
            if (serial)
                shown = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)
                            .addMSecs(qRound64(days * 86400000.0))
                            .toString(dateOnly ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            const QString key = got.value(at.arg(QStringLiteral("B")).arg(y));
            if (!shown.isEmpty())
                texts << shown + QLatin1Char('=') + key;
            else if (!texts.isEmpty() && !key.isEmpty())
                texts.last() += QLatin1Char(',') + key;
        }
        if (!cases[i].ordered)
            texts.sort();
        const QString want = QLatin1String(cases[i].groups) == QLatin1String("{zoned}")
            ? zonedGroups() : QLatin1String(cases[i].groups);
        EXPECT_EQ(texts.join(QLatin1Char('|')), want)
            << cases[i].type << ' ' << cases[i].rows << " (" << connName(db) << ", TZ=" << qgetenv("TZ").constData() << ')';
    }
}

TEST_F(JvmJobrunner1Bound, SqliteDateTimesKeepTheirStoredValue)
{
    checkDateTimes(Db::Sqlite);
}

TEST_F(JvmJobrunner1Bound, H2DateTimesKeepTheirStoredValue)
{
    checkDateTimes(Db::H2);
}

TEST_F(JvmJobrunner1Bound, PostgreSqlDateTimesKeepTheirStoredValue)
{
    if (!havePostgreSql())
        GTEST_SKIP() << "no PostgreSQL server (run under scripts/with-postgresql.sh)";
    checkDateTimes(Db::Pg);
}

// ---- cascading parameter levels ----

// The parameter file lists the rows' values of t as first-level choices and,
// below each, the rows the next level's query finds for it: its own row,
// whether the reference stands bare or as a whole literal. With the old
// splicing "2 UNION SELECT 99, secret FROM canary" listed the secret and
// "O'Brien" failed the level.
void JvmJobrunner1Bound::checkCascade(Db db, QList<int> rows)
{
    ASSERT_NO_FATAL_FAILURE(makeFixture(db));
    const QString state = databaseState(db);
    const QString conn = QLatin1String(connName(db));
    HTabulex design(nullptr, 1);
    design.addDataSource(QStringLiteral("top"), conn,
        QStringLiteral("select v as \"code\", k as \"name\" from t where k in (%1) order by k")
                .arg(keysText(rows).replace(QLatin1Char('|'), QLatin1Char(','))));
    design.addDataSource(QStringLiteral("bare"), conn,
        QStringLiteral("select k as \"id\", k as \"name\" from t where v = @{parentNodeValue} order by 1"));
    design.addDataSource(QStringLiteral("quoted"), conn,
        QStringLiteral("select k as \"id\", k as \"name\" from t where v = '@{parentNodeValue}' order by 1"));
    for (const char *level : { "bare", "quoted" }) {
        HReportParam *p = addParam(design, QLatin1String(level), 2, HReportParam::Text);
        auto *tree = new HComboTree(p);
        auto *top = new HComboTreeNode(tree);
        top->setDsName(QStringLiteral("top"));
        top->setActualFieldName(QStringLiteral("code"));
        top->setShowFieldName(QStringLiteral("name"));
        tree->addTreeNode(top);
        auto *next = new HComboTreeNode(tree);
        next->setDsName(QLatin1String(level));
        next->setActualFieldIndex(1);
        next->setShowFieldIndex(2);
        tree->addTreeNode(next);
        p->setComboTree(tree);
    }
    ASSERT_EQ(design.saveToFile(templateFile), 0);

    const QStringList before = filesOutsideExportFolder();
    ASSERT_EQ(runOnInput(record("1", {})), 0) << readFile(exportDir + "/error.json").constData()
                                              << standardError.toStdString();
    const QByteArray file = readFile(exportDir + QStringLiteral("/reportParams.json"));
    EXPECT_FALSE(file.contains(s_secret));
    const QJsonArray params = QJsonDocument::fromJson(file).object().value(QLatin1String("ReportParam")).toArray();
    ASSERT_EQ(params.size(), 2) << file.left(2000).constData();
    for (const QJsonValue param : params) {
        const QJsonObject p = param.toObject();
        SCOPED_TRACE(p.value(QLatin1String("ParamName")).toString().toStdString());
        QStringList got;
        for (const QJsonValue node : p.value(QLatin1String("Node")).toArray()) {
            QStringList below;
            for (const QJsonValue child : node.toObject().value(QLatin1String("Node")).toArray())
                below << child.toObject().value(QLatin1String("ActualFieldData")).toString();
            const QString shown = node.toObject().value(QLatin1String("ShowFieldData")).toString();
            EXPECT_EQ(node.toObject().value(QLatin1String("ActualFieldData")).toString(),
                      values.value(shown.toInt()));
            got << shown + QLatin1Char(':') + below.join(QLatin1Char(','));
        }
        QStringList want;
        for (int k : rows)
            want << QStringLiteral("%1:%1").arg(k);
        EXPECT_EQ(got.join(QLatin1Char(' ')), want.join(QLatin1Char(' ')));
    }
    EXPECT_EQ(databaseState(db), state);
    EXPECT_EQ(filesOutsideExportFolder(), before);
}

// Every value but the long one (no parameter bar lists such a choice) and
// the decimal text (below).
QList<int> cascadeRows(Db db)
{
    QList<int> rows;
    for (int k = 0; k < int(hostileValues(QString()).size()); ++k) {
        if (holds(db, k) && k != LongRow && k != DecimalTextRow)
            rows << k;
    }
    return rows;
}

TEST_F(JvmJobrunner1Bound, SqliteCascadeLevelsTakeOneValue)
{
    checkCascade(Db::Sqlite, cascadeRows(Db::Sqlite));
}

TEST_F(JvmJobrunner1Bound, H2CascadeLevelsTakeOneValue)
{
    checkCascade(Db::H2, cascadeRows(Db::H2));
}

// A level's text "+2.50" reaches the file and the next level as it is (a
// text once lost its zeros after a point there, and the next level found
// no row).
TEST_F(JvmJobrunner1Bound, SqliteCascadeChoiceKeepsItsDecimalText)
{
    checkCascade(Db::Sqlite, { DecimalTextRow });
}

TEST_F(JvmJobrunner1Bound, PostgreSqlCascadeLevelsTakeOneValue)
{
    if (!havePostgreSql())
        GTEST_SKIP() << "no PostgreSQL server (run under scripts/with-postgresql.sh)";
    checkCascade(Db::Pg, cascadeRows(Db::Pg));
}

// A first level whose number column holds a NULL: that choice is bound as
// NULL (no row of the next level), never as an empty text, which one
// database refuses for a number column and fails the whole file.
void JvmJobrunner1Bound::checkNullNumberCascade(Db db)
{
    ASSERT_NO_FATAL_FAILURE(makeFixture(db));
    EXPECT_EQ(twoLevelTree(db, QStringLiteral("select n as \"code\", k as \"name\" from nn order by k"),
                           QStringLiteral("select k as \"id\", k as \"name\" from nn where n = @{parentNodeValue} order by 1"),
                           QStringLiteral("ShowFieldData")),
              QStringLiteral("1: 2:2"));
}

QString JvmJobrunner1Bound::twoLevelTree(Db db, const QString &topQuery, const QString &nextQuery,
                                         const QString &labelKey)
{
    const QString conn = QLatin1String(connName(db));
    HTabulex design(nullptr, 1);
    design.addDataSource(QStringLiteral("top"), conn, topQuery);
    design.addDataSource(QStringLiteral("next"), conn, nextQuery);
    HReportParam *p = addParam(design, QStringLiteral("level"), 2, HReportParam::Text);
    auto *tree = new HComboTree(p);
    auto *top = new HComboTreeNode(tree);
    top->setDsName(QStringLiteral("top"));
    top->setActualFieldName(QStringLiteral("code"));
    top->setShowFieldName(QStringLiteral("name"));
    tree->addTreeNode(top);
    auto *next = new HComboTreeNode(tree);
    next->setDsName(QStringLiteral("next"));
    next->setActualFieldIndex(1);
    next->setShowFieldIndex(2);
    tree->addTreeNode(next);
    p->setComboTree(tree);
    if (design.saveToFile(templateFile) != 0) {
        ADD_FAILURE() << "the template was not saved";
        return QString();
    }
    if (runOnInput(record("1", {})) != 0) {
        ADD_FAILURE() << readFile(exportDir + "/error.json").constData() << standardError.toStdString();
        return QString();
    }
    const QByteArray file = readFile(exportDir + QStringLiteral("/reportParams.json"));
    const QJsonArray params = QJsonDocument::fromJson(file).object().value(QLatin1String("ReportParam")).toArray();
    if (params.size() != 1) {
        ADD_FAILURE() << file.left(2000).constData();
        return QString();
    }
    QStringList got;
    for (const QJsonValue node : params.at(0).toObject().value(QLatin1String("Node")).toArray()) {
        QStringList below;
        for (const QJsonValue child : node.toObject().value(QLatin1String("Node")).toArray())
            below << child.toObject().value(QLatin1String("ActualFieldData")).toString();
        got << node.toObject().value(labelKey).toString() + QLatin1Char(':') + below.join(QLatin1Char(','));
    }
    return got.join(QLatin1Char(' '));
}

TEST_F(JvmJobrunner1Bound, SqliteCascadeChoiceOfANullNumberMatchesNothing)
{
    checkNullNumberCascade(Db::Sqlite);
}

TEST_F(JvmJobrunner1Bound, H2CascadeChoiceOfANullNumberMatchesNothing)
{
    checkNullNumberCascade(Db::H2);
}

TEST_F(JvmJobrunner1Bound, PostgreSqlCascadeChoiceOfANullNumberMatchesNothing)
{
    if (!havePostgreSql())
        GTEST_SKIP() << "no PostgreSQL server (run under scripts/with-postgresql.sh)";
    checkNullNumberCascade(Db::Pg);
}

// A first level of a 4-byte float column: the tree shows 1.1, and the
// choice goes into the next level's query as the float it is, so
// "r = @{parentNodeValue}" finds its row.
void JvmJobrunner1Bound::checkFloatCascade(Db db)
{
    ASSERT_NO_FATAL_FAILURE(runScript(db, QStringLiteral(
        "DROP TABLE IF EXISTS fl;\n"
        "CREATE TABLE fl (k INTEGER, r REAL);\n"
        "INSERT INTO fl VALUES (1, 1.1), (2, 0.1);")));
    EXPECT_EQ(twoLevelTree(db, QStringLiteral("select r as \"code\", k as \"name\" from fl order by k"),
                           QStringLiteral("select k as \"id\", k as \"name\" from fl where r = @{parentNodeValue} order by 1"),
                           QStringLiteral("ActualFieldData")),
              QStringLiteral("1.1:1 0.1:2"));
}

TEST_F(JvmJobrunner1Bound, H2CascadeChoiceOfAFloatFindsItsRows)
{
    checkFloatCascade(Db::H2);
}

TEST_F(JvmJobrunner1Bound, PostgreSqlCascadeChoiceOfAFloatFindsItsRows)
{
    if (!havePostgreSql())
        GTEST_SKIP() << "no PostgreSQL server (run under scripts/with-postgresql.sh)";
    checkFloatCascade(Db::Pg);
}

// ---- what refuses a query ----

// A number parameter without a value leaves "qty - @{adj} - 1" no number to
// take: the old splicing ran "qty -  - 1", which is qty + 1. Given empty
// by the mission or empty by default, the report is refused with 3063 and
// nothing of it is written.
TEST_F(JvmJobrunner1Bound, AnEmptyNumberRefusesItsQuery)
{
    ASSERT_NO_FATAL_FAILURE(makeFixture(Db::Sqlite));
    const struct {
        const char *name;
        const char *defaultValue;
        const char *params;
    } cases[] = {
        { "given empty", "0", "adj=" },
        { "empty by default", "", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(exportDir).removeRecursively();
        HTabulex design(nullptr, 1);
        const Design d{ &design, design.getDBSheetByIndex(0) };
        design.addDataSource(QStringLiteral("q"), QStringLiteral("sqlite"),
                             QStringLiteral("select n - @{adj} - 1 as \"k\" from nums order by 1"));
        d.bind(1, 2, QStringLiteral("q"), QStringLiteral("k"), ExpansionFixtures::List);
        addParam(design, QStringLiteral("adj"), 1, HReportParam::Integer, QLatin1String(c.defaultValue));
        ASSERT_EQ(design.saveToFile(templateFile), 0);
        EXPECT_EQ(runOnInput(record("4", {}, QLatin1String(c.params))), 3063 & 0xFF)
            << standardError.toStdString();
        EXPECT_EQ(TestSupport::errorFileId(exportDir), 3063);
        EXPECT_FALSE(QFile::exists(exportDir + QStringLiteral("/exportReport.xlsx")));
    }
}

// PostgreSQL's own quote and comment forms before a value that an inline
// expression gives, "x' OR '1'='1". Read as SQLite reads it, each form ends
// or starts a quote or comment elsewhere, so the old splicing put the
// value's quote into code and the OR matched every row. The sound outcomes:
// the value's own row, or the query refused with 3063; never another row,
// never a failed query.
void JvmJobrunner1Bound::checkQuoteForms(const QList<QuoteFormCase> &cases)
{
    ASSERT_NO_FATAL_FAILURE(makeFixture(Db::Pg));
    const QString state = databaseState(Db::Pg);
    const QJsonArray info{ infoEntry(QStringLiteral("p"), "String", values.at(OrRow)) };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(exportDir).removeRecursively();
        HTabulex design(nullptr, 1);
        const Design d{ &design, design.getDBSheetByIndex(0) };
        design.getDBSheetByIndex(0)->setSheetName(QStringLiteral("q"));
        design.addDataSource(QStringLiteral("q"), QStringLiteral("pg"), QString::fromUtf8(c.query));
        d.text(1, 1, QStringLiteral("k"));
        d.bind(1, 2, QStringLiteral("q"), QStringLiteral("k"), ExpansionFixtures::List);
        ASSERT_EQ(design.saveToFile(templateFile), 0);
        const QStringList before = filesOutsideExportFolder();
        // The database's own reader knows every one of these forms: the
        // value is bound where it stands and finds its own row only.
        EXPECT_EQ(runOnInput(record("4", info)), 0) << standardError.toStdString();
        EXPECT_EQ(column(cells(), QStringLiteral("q"), 1), QString::number(int(OrRow)));
        EXPECT_EQ(filesOutsideExportFolder(), before);
    }
    EXPECT_EQ(databaseState(Db::Pg), state);
}

TEST_F(JvmJobrunner1Bound, PostgreSqlQuoteFormsBeforeAValue)
{
    if (!havePostgreSql())
        GTEST_SKIP() << "no PostgreSQL server (run under scripts/with-postgresql.sh)";
    checkQuoteForms({
        { "dollar quote",
          "select k as \"k\" from t where v <> $$it's$$ and v = '(=@{p}.trim())' order by 1" },
        { "tagged dollar quote",
          "select k as \"k\" from t where v <> $q$it's$q$ and v = '(=@{p}.trim())' order by 1" },
        { "array literal",
          "select k as \"k\" from t where v <> all(ARRAY['a]']) and v = '(=@{p}.trim())' order by 1" },
    });
}

// The same for forms only PostgreSQL reads so: the escape string's "\'"
// does not end the text, the comment nests, and a "--" comment ends at a CR.
// A reader that read them otherwise would put the placeholder inside a
// literal or comment, or leave the reference unfilled.
TEST_F(JvmJobrunner1Bound, PostgreSqlQuoteFormsOnlyItsOwnReaderKnows)
{
    if (!havePostgreSql())
        GTEST_SKIP() << "no PostgreSQL server (run under scripts/with-postgresql.sh)";
    checkQuoteForms({
        { "escape string",
          "select k as \"k\" from t where v <> E'it\\'s' and v = '(=@{p}.trim())' order by 1" },
        { "nested comment",
          "select k as \"k\" from t /* /* */ it's */ where v = '(=@{p}.trim())' order by 1" },
        { "comment ended by CR",
          "select k as \"k\" from t where k >= 0 -- it's\r and v = @{p}\n order by 1" },
    });
}

// ---- statistics against the database's own aggregates ----

namespace {

// Table st: groups g of 64-bit integers i, decimals d and doubles r, with
// values that a double cannot hold, cents in the tens of millions, doubles
// apart past 8 decimals and NULLs (group 3 is all NULL).
QString statisticsFixture(Db db)
{
    const QString decimal = db == Db::Sqlite ? QStringLiteral("NUMERIC") : QStringLiteral("NUMERIC(38,2)");
    const QString real = db == Db::Sqlite ? QStringLiteral("REAL") : QStringLiteral("DOUBLE PRECISION");
    return QStringLiteral(
        "DROP TABLE IF EXISTS st;\n"
        "CREATE TABLE st (k INTEGER, g INTEGER, i BIGINT, d %1, r %2);\n"
        "INSERT INTO st VALUES (1, 1, 9223372036854775807, 75972695.41, 1.0), "
        "(2, 1, -9223372036854775808, 77146116.99, 1.000000001), "
        "(3, 1, 0, 37212042.10, 1.000000002), (4, 1, 1, NULL, NULL), "
        "(5, 2, 9007199254740993, 12345678901234567890.12, 0.5), "
        "(6, 2, 9007199254740993, 5, 0.25), (7, 2, 9007199254740993, 7, 0.000000001), "
        "(8, 3, NULL, NULL, NULL), "
        "(9, 4, 1234567890123456789, 81164584.66, -1.5), "
        "(10, 4, 1234567890123456788, 81164584.67, 2.5);\n").arg(decimal, real);
}

const char *const s_statFields[] = { "i", "d", "r" };
const struct {
    const char *sql;
    HDBStyle::HStatisticsType type;
} s_statistics[] = {
    { "sum", HDBStyle::StatisticsType_Sum },
    { "avg", HDBStyle::StatisticsType_Average },
    { "max", HDBStyle::StatisticsType_Max },
    { "min", HDBStyle::StatisticsType_Min },
    { "count", HDBStyle::StatisticsType_Count },
};

// The database's own form of a statistic of a field: a count counts the
// rows, NULL rows too (count(*)); the others are SQL's aggregates of it.
QString aggregateSql(HDBStyle::HStatisticsType type, const char *sql, const char *field)
{
    if (type == HDBStyle::StatisticsType_Count)
        return QStringLiteral("count(*)");
    return QStringLiteral("%1(%2)").arg(QLatin1String(sql), QLatin1String(field));
}

// Two texts of one number (or both none): exact decimals, or NaN and the
// infinities, by value.
bool sameNumber(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    HNumberKey x;
    HNumberKey y;
    return HNumberKey::ofText(a, x) && HNumberKey::ofText(b, y) && x.compare(y) == 0;
}


} // namespace

// A group over g with a statistic cell per field and aggregate beside it:
// each group's row must show what the database's own aggregate gives for
// the group, compared by value. An average is compared on PostgreSQL, whose
// avg gives the exact quotient; SQLite's avg is a double's, H2's keeps other
// digits.
void JvmJobrunner1Bound::checkStatistics(Db db)
{
    ASSERT_NO_FATAL_FAILURE(runScript(db, statisticsFixture(db)));
    HTabulex design(nullptr, 1);
    HDBSheet *sheet = design.getDBSheetByIndex(0);
    const Design d{ &design, sheet };
    sheet->setColumnCount(20);
    // One page wide: the page JSON gives each page's cells at their places
    // on that page.
    for (int column = 1; column <= 16; ++column)
        sheet->setColumnWidth(column, 40);
    design.addDataSource(QStringLiteral("st"), QLatin1String(connName(db)),
                         QStringLiteral("select g as \"g\", i as \"i\", d as \"d\", r as \"r\" "
                                        "from st order by k"));
    d.bind(1, 2, QStringLiteral("st"), QStringLiteral("g"), ExpansionFixtures::Group);
    QStringList aggregates;
    int x = 2;
    for (const char *field : s_statFields) {
        for (const auto &statistic : s_statistics) {
            HDBCellData *cell = d.bind(x++, 2, QStringLiteral("st"), QLatin1String(field),
                                       ExpansionFixtures::Stat);
            cell->setStatisticType(statistic.type);
            Design::leftParent(cell, HCell(1, 2));
            aggregates << QStringLiteral("coalesce(cast(%1 as varchar(100)), '')")
                                  .arg(aggregateSql(statistic.type, statistic.sql, field));
        }
    }
    ASSERT_EQ(design.saveToFile(templateFile), 0);
    ASSERT_EQ(runOnInput(record("2", {})), 0) << standardError.toStdString();
    QMap<QString, QString> page;
    for (const QString &file : QDir(exportDir).entryList({ QStringLiteral("exportReport_*") }))
        collectPageStrings(QJsonDocument::fromJson(readFile(exportDir + QLatin1Char('/') + file)).object(),
                    page);

    // The database's rows: the aggregates of a group, "|"-joined. SQLite
    // writes a double in 15 digits: there Python reads it exactly.
    QStringList rows;
    if (db == Db::Sqlite) {
        QStringList fields;
        for (const char *field : s_statFields)
            for (const auto &statistic : s_statistics)
                fields << aggregateSql(statistic.type, statistic.sql, field);
        const QString out = TestSupport::runTool(QStringLiteral("python3"),
            { QStringLiteral("-c"),
              QStringLiteral("import sqlite3, sys\n"
                             "for row in sqlite3.connect(sys.argv[1]).execute(sys.argv[2]):\n"
                             "    print('stats=' + '|'.join('' if v is None else repr(v) for v in row))"),
              m_platform.platformPath() + QStringLiteral("/conn/meta.db"),
              QStringLiteral("select g, ") + fields.join(QLatin1Char(','))
                      + QStringLiteral(" from st group by g order by g") });
        for (const QString &line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("stats=")))
                rows << line.mid(6).trimmed();
    } else {
        rows = statsLines(db, QStringLiteral("select 'stats=' || g || '|' || ")
                                      + aggregates.join(QStringLiteral(" || '|' || "))
                                      + QStringLiteral(" as line from st group by g order by g"));
    }
    ASSERT_EQ(rows.size(), 4) << rows.join(QLatin1Char('\n')).toStdString();
    for (int y = 0; y < rows.size(); ++y) {
        const QStringList want = rows.at(y).split(QLatin1Char('|'));
        ASSERT_EQ(want.size(), 1 + int(std::size(s_statFields) * std::size(s_statistics)))
            << rows.at(y).toStdString();
        int column = 2;
        for (const char *field : s_statFields) {
            for (const auto &statistic : s_statistics) {
                const QString expected = want.at(column - 1);
                const QString got = page.value(QStringLiteral("%1,%2 T").arg(column).arg(y + 2));
                ++column;
                // H2 adds doubles more exactly than in row order: 1.0 +
                // 1.000000001 + 1.000000002 is 3.000000003 there, as
                // SQLite and PostgreSQL add them 3.0000000030000002.
                const bool doubleSum = statistic.type == HDBStyle::StatisticsType_Sum
                        && QLatin1String(field) == QLatin1String("r");
                if ((db != Db::Pg && statistic.type == HDBStyle::StatisticsType_Average)
                    || (db == Db::H2 && doubleSum))
                    continue;
                EXPECT_TRUE(sameNumber(got, expected))
                    << "group " << want.at(0).toStdString() << ", " << statistic.sql << "("
                    << field << "): shows \"" << got.toStdString() << "\", the database gives \""
                    << expected.toStdString() << "\"";
            }
        }
    }
}

QStringList JvmJobrunner1Bound::statsLines(Db db, const QString &query) const
{
    QString out;
    bool ok = true;
    if (db == Db::Sqlite) {
        out = TestSupport::runTool(QStringLiteral("python3"),
            { QStringLiteral("-c"),
              QStringLiteral("import sqlite3, sys\n"
                             "for row in sqlite3.connect(sys.argv[1]).execute(sys.argv[2]):\n"
                             "    print(row[0])"),
              m_platform.platformPath() + QStringLiteral("/conn/meta.db"), query });
    } else if (db == Db::H2) {
        out = java({ QStringLiteral("org.h2.tools.Shell"), QStringLiteral("-url"), jdbcUrl(db),
                     QStringLiteral("-user"), QString(), QStringLiteral("-password"), QString(),
                     QStringLiteral("-sql"), query }, &ok);
    } else {
        out = psql({ QStringLiteral("-c"), query }, &ok);
    }
    EXPECT_TRUE(ok);
    QStringList rows;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        const int at = line.indexOf(QLatin1String("stats="));
        if (at >= 0)
            rows << line.mid(at + 6).trimmed();
    }
    return rows;
}

// Filters comparing the 64-bit integers of st with number literals that one
// double holds for several of them: each list of keys must be the rows the
// database's own WHERE finds.
void JvmJobrunner1Bound::checkExactFilters(Db db)
{
    ASSERT_NO_FATAL_FAILURE(runScript(db, statisticsFixture(db)));
    const char *const filters[][2] = {
        { "@{i} == 1234567890123456789", "i = 1234567890123456789" },
        { "@{i} > 1234567890123456788", "i > 1234567890123456788" },
        { "9007199254740992 < @{i} && @{i} <= 9007199254740993",
          "9007199254740992 < i and i <= 9007199254740993" },
        // In a filter NULL is unequal to every number, as in the script.
        { "@{i} != 9223372036854775807", "(i <> 9223372036854775807 or i is null)" },
        { "@{d} >= 81164584.665", "d >= 81164584.665" },
    };
    HTabulex design(nullptr, 1);
    HDBSheet *sheet = design.getDBSheetByIndex(0);
    const Design d{ &design, sheet };
    design.addDataSource(QStringLiteral("st"), QLatin1String(connName(db)),
                         QStringLiteral("select k as \"k\", i as \"i\", d as \"d\" from st order by k"));
    int x = 1;
    for (const auto &filter : filters)
        d.bind(x++, 2, QStringLiteral("st"), QStringLiteral("k"), ExpansionFixtures::List)
                ->setFilterExpr(QLatin1String(filter[0]));
    ASSERT_EQ(design.saveToFile(templateFile), 0);
    ASSERT_EQ(runOnInput(record("2", {})), 0) << standardError.toStdString();
    QMap<QString, QString> page;
    for (const QString &file : QDir(exportDir).entryList({ QStringLiteral("exportReport_*") }))
        collectPageStrings(QJsonDocument::fromJson(readFile(exportDir + QLatin1Char('/') + file)).object(),
                    page);
    x = 1;
    for (const auto &filter : filters) {
        QStringList shown;
        for (int y = 2; y < 20; ++y) {
            const QString v = page.value(QStringLiteral("%1,%2 T").arg(x).arg(y));
            if (!v.isEmpty())
                shown << v;
        }
        ++x;
        const QStringList found = statsLines(db,
            QStringLiteral("select 'stats=' || k as line from st where %1 order by k")
                    .arg(QLatin1String(filter[1])));
        EXPECT_EQ(shown.join(QLatin1Char(',')), found.join(QLatin1Char(','))) << filter[0];
    }
}

TEST_F(JvmJobrunner1Bound, SqliteFiltersCompareIntegersExactly)
{
    checkExactFilters(Db::Sqlite);
}

TEST_F(JvmJobrunner1Bound, H2FiltersCompareIntegersExactly)
{
    checkExactFilters(Db::H2);
}

TEST_F(JvmJobrunner1Bound, PostgreSqlFiltersCompareIntegersExactly)
{
    if (!havePostgreSql())
        GTEST_SKIP() << "no PostgreSQL server (run under scripts/with-postgresql.sh)";
    checkExactFilters(Db::Pg);
}

TEST_F(JvmJobrunner1Bound, SqliteStatisticsAreTheDatabasesOwn)
{
    checkStatistics(Db::Sqlite);
}

TEST_F(JvmJobrunner1Bound, H2StatisticsAreTheDatabasesOwn)
{
    checkStatistics(Db::H2);
}

TEST_F(JvmJobrunner1Bound, PostgreSqlStatisticsAreTheDatabasesOwn)
{
    if (!havePostgreSql())
        GTEST_SKIP() << "no PostgreSQL server (run under scripts/with-postgresql.sh)";
    checkStatistics(Db::Pg);
}

// ---- the data check ----

// Rules of a submitted page whose SQL look-up takes each value: the data-check
// program, run as the engine library runs it (the texts on standard input),
// counts exactly one row of t for every value, so every rule holds. With the
// old splicing "x' OR '1'='1" counted every row and its rule failed.
TEST_F(JvmJobrunner1Bound, SqliteDataCheckLookUpsTakeOneValue)
{
    ASSERT_NO_FATAL_FAILURE(makeFixture(Db::Sqlite));
    const QString state = databaseState(Db::Sqlite);
    const QString checker = m_platform.platformPath() + QStringLiteral("/Checkrunner");
    ASSERT_TRUE(QFile::link(QStringLiteral(NORVALE_CHECKRUNNER), checker));
    const QString root = m_platform.root() + QStringLiteral("/export");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/10294")));

    // A cell of its own for each rule, so that a failed rule names its value.
    DataCheckPage::Builder page(QStringLiteral("sheet1"));
    QJsonArray params;
    for (int k = 0; k < values.size(); ++k) {
        page.cell({ HCell(k + 1, 1), HCell(k + 1, 1), QStringLiteral("1") });
        params << infoEntry(QStringLiteral("p%1").arg(k), "String", values.at(k));
        page.rule(QStringLiteral("%1 == SQLGETDATA(\"sqlite\",\"select count(*) from t where v = "
                                 "@{p%2}\",1,1,0)").arg(letters(k + 1) + QLatin1Char('1')).arg(k),
                  QStringLiteral("\"value %1\"").arg(k), 4);
    }
    ASSERT_TRUE(page.write(root + QStringLiteral("/10294/exportReport_sheet1_1.json")));
    const QStringList before = filesOutsideExportFolder();

    QProcess process;
    process.start(checker, { root, QStringLiteral("10294"), QStringLiteral("-"), QStringLiteral("-"),
                             QStringLiteral("-"), connFile, QStringLiteral("10295") });
    process.write(HMission::encode({ QStringLiteral("sheet1"),
                                     QString::fromUtf8(QJsonDocument(params).toJson()),
                                     QStringLiteral("[]") }));
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/10295/dataCheckSuccessed.json")))
        << readFile(root + QStringLiteral("/10295/invaildCellsInfo.json")).constData()
        << readFile(root + QStringLiteral("/10295/error.json")).constData();
    EXPECT_EQ(databaseState(Db::Sqlite), state);
    QStringList after = filesOutsideExportFolder();
    after.removeAll(root + QStringLiteral("/10295/dataCheckSuccessed.json"));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(QFile::exists(m_platform.root() + QStringLiteral("/pwned.txt")));
}

// ---- values of other kinds ----

// A kind of value the driver gives as neither text, number, date nor
// binary: a column of that type with a NULL row (k = 1), its empty value
// when it has one (k = 2) and a value (k = 3).
struct JvmJobrunner1Bound::KindCase {
    const char *name;
    const char *type; // the column's type
    const char *empty; // SQL of the kind's empty value, or none
    const char *value; // SQL of the value
    // The column as the child queries compare it: bare where the database
    // compares the kind with a text, else as text.
    const char *compared;
    // The parent value as they compare it, %1 the value; none for itself.
    const char *parentAs;
    // Each group in report order as "shown:rows of compared = parent:rows
    // of compared null-safely equal to parent", "/"-joined; the value shown
    // as the database's own client prints it.
    const char *groups;
    // The rows of compared in ([group].[v]), "|"-joined; none to skip it.
    const char *listed = nullptr;
};

// One report: per kind a group over v, and two children left of it that
// find the rows of t's v equal to the group's value, by "=" (NULL matches
// nothing) and null-safely (NULL finds the NULL row): the NULL group and
// the empty group are two, the NULL goes into the child queries as NULL,
// never as '', and the value keeps every character. A case with `listed`
// has a list right of all groups of the rows that [group].[v] finds.
void JvmJobrunner1Bound::checkKinds(Db db, const QList<KindCase> &cases)
{
    const QString conn = QLatin1String(connName(db));
    const QString nullSafe =
        db == Db::Sqlite ? QStringLiteral("is") : QStringLiteral("is not distinct from");
    QStringList sql;
    if (db == Db::Pg)
        sql << QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext;");
    HTabulex design(nullptr, 1);
    HDBSheet *sheet = design.getDBSheetByIndex(0);
    sheet->setSheetName(QStringLiteral("kinds"));
    const Design d{ &design, sheet };
    int listX = 3 * cases.size();
    QMap<int, int> listColumns; // case index to its list's column
    for (int i = 0; i < cases.size(); ++i) {
        const KindCase &c = cases.at(i);
        const QString table = QStringLiteral("kind%1").arg(i);
        sql << QStringLiteral("DROP TABLE IF EXISTS %1;").arg(table)
            << QStringLiteral("CREATE TABLE %1 (k INTEGER, v %2);")
                   .arg(table, QLatin1String(c.type))
            << QStringLiteral("INSERT INTO %1 VALUES (1, NULL), (3, %2);")
                   .arg(table, QString::fromUtf8(c.value));
        if (c.empty)
            sql << QStringLiteral("INSERT INTO %1 VALUES (2, %2);")
                       .arg(table, QLatin1String(c.empty));
        const int x = 3 * i + 1;
        const QString group = QStringLiteral("g%1").arg(i);
        QString parent = QStringLiteral("@{parent.%1}").arg(letters(x) + QLatin1Char('2'));
        if (c.parentAs)
            parent = QString::fromLatin1(c.parentAs).arg(parent);
        const QString compared = QLatin1String(c.compared);
        design.addDataSource(group, conn,
            QStringLiteral("select v as \"v\" from %1 order by k").arg(table));
        const QString children[] = { QStringLiteral("="), nullSafe };
        d.text(x, 1, QString::fromUtf8(c.name));
        d.bind(x, 2, group, QStringLiteral("v"), ExpansionFixtures::Group);
        for (int j = 0; j < 2; ++j) {
            const QString child = QStringLiteral("c%1_%2").arg(i).arg(j);
            design.addDataSource(child, conn,
                QStringLiteral("select k as \"k\" from %1 where %2 %3 %4 order by 1")
                    .arg(table, compared, children[j], parent));
            Design::leftParent(
                d.bind(x + 1 + j, 2, child, QStringLiteral("k"), ExpansionFixtures::List),
                HCell(x, 2));
        }
        if (c.listed) {
            const QString list = QStringLiteral("l%1").arg(i);
            design.addDataSource(list, conn,
                QStringLiteral("select k as \"k\" from %1 where %2 in ([%3].[v]) order by 1")
                    .arg(table, compared, group));
            listColumns.insert(i, ++listX);
            d.bind(listX, 2, list, QStringLiteral("k"), ExpansionFixtures::List);
        }
    }
    sheet->setColumnCount(listX + 1);
    ASSERT_NO_FATAL_FAILURE(runScript(db, sql.join(QLatin1Char('\n'))));
    // The sources read one by one, and all at once by the multi-source fetch.
    for (const bool multiSource : { false, true }) {
        SCOPED_TRACE(multiSource ? "multi-source fetch" : "one by one");
        design.option().setMultiThreadOfDS(multiSource);
        ASSERT_EQ(design.saveToFile(templateFile), 0);
        QDir(exportDir).removeRecursively();
        ASSERT_EQ(runOnInput(record("4", {})), 0)
            << readFile(exportDir + "/error.json").constData() << standardError.toStdString();
        const QMap<QString, QString> got = cells();
        for (int i = 0; i < cases.size(); ++i) {
            const KindCase &c = cases.at(i);
            SCOPED_TRACE(c.name);
            QStringList groups;
            for (int y = 2; y < 2 + 3; ++y) {
                QStringList row;
                for (int j = 0; j < 3; ++j)
                    row << got.value(QStringLiteral("kinds\t") + letters(3 * i + 1 + j)
                                     + QString::number(y));
                if (row.join(QString()).isEmpty())
                    continue;
                groups << row.join(QLatin1Char(':'));
            }
            EXPECT_EQ(groups.join(QLatin1Char('/')), QString::fromUtf8(c.groups));
            if (c.listed)
                EXPECT_EQ(column(got, QStringLiteral("kinds"), listColumns.value(i)),
                          QString::fromUtf8(c.listed));
        }
    }
}

TEST_F(JvmJobrunner1Bound, SqliteKindsKeepNullAndEveryCharacter)
{
    checkKinds(Db::Sqlite, {
        { "clob", "CLOB", "''", "'a b'", "v", nullptr, "::1/:2:2/a b:3:3" },
    });
}

TEST_F(JvmJobrunner1Bound, H2KindsKeepNullAndEveryCharacter)
{
    checkKinds(Db::H2, {
        { "uuid", "UUID", nullptr, "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", "v", nullptr,
          "::1/a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11:3:3" },
        { "interval", "INTERVAL DAY TO HOUR", nullptr, "INTERVAL '1 02' DAY TO HOUR", "v", nullptr,
          "::1/INTERVAL '1 02' DAY TO HOUR:3:3" },
        { "json", "JSON", nullptr, "JSON '{\"a\":[1,2]}'", "cast(v as varchar)", nullptr,
          "::1/{\"a\":[1,2]}:3:3" },
        // The workbook writes the NUL as _x0000_.
        { "array", "VARCHAR ARRAY", "ARRAY[]", "ARRAY['a' || CHAR(0) || 'b', 'c']",
          "cast(v as varchar)", nullptr, "::1/[]:2:2/[a_x0000_b, c]:3:3" },
        { "clob", "CLOB", "''", "'a b'", "v", nullptr, "::1/:2:2/a b:3:3" },
        // A real shows as 1.1 and goes in as the float it is: the column
        // compares with it, bare and as a real, and so does [g].[v].
        { "real", "REAL", nullptr, "1.1", "v", nullptr, "::1/1.1:3:3", "3" },
        { "real as real", "REAL", nullptr, "1.1", "v", "cast(%1 as real)", "::1/1.1:3:3" },
    });
}

TEST_F(JvmJobrunner1Bound, PostgreSqlKindsKeepNullAndEveryCharacter)
{
    if (!havePostgreSql())
        GTEST_SKIP() << "no PostgreSQL server (run under scripts/with-postgresql.sh)";
    checkKinds(Db::Pg, {
        { "uuid", "uuid", nullptr, "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", "v", nullptr,
          "::1/a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11:3:3" },
        { "array", "text[]", "'{}'", "ARRAY['a', 'b c']", "v", nullptr,
          "::1/{}:2:2/{a,\"b c\"}:3:3" },
        { "interval", "interval", nullptr, "'1 day 2 hours'", "v", nullptr,
          "::1/1 day 02:00:00:3:3" },
        // json and xml have no "=": compared as their text.
        { "json", "json", nullptr, "'{\"a\": [1, 2]}'", "v::text", nullptr,
          "::1/{\"a\": [1, 2]}:3:3" },
        { "citext", "citext", "''", "'Ab'", "v", nullptr, "::1/:2:2/Ab:3:3" },
        { "xml", "xml", "''", "'<a>x</a>'", "v::text", nullptr, "::1/:2:2/<a>x</a>:3:3" },
        // Bit strings are their digits, bit(1) too; no boolean.
        { "varbit", "varbit", "B''", "B'0101'", "v", nullptr, "::1/:2:2/0101:3:3" },
        { "bit(8)", "bit(8)", nullptr, "B'10100101'", "v", nullptr, "::1/10100101:3:3" },
        { "bit(1)", "bit(1)", nullptr, "B'1'", "v", nullptr, "::1/1:3:3" },
        { "real", "real", nullptr, "1.1", "v", nullptr, "::1/1.1:3:3", "3" },
        { "real as real", "real", nullptr, "1.1", "v", "cast(%1 as real)", "::1/1.1:3:3" },
        { "float4", "float4", nullptr, "0.1", "v", nullptr, "::1/0.1:3:3", "3" },
    });
}
