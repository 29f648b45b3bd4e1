// A differential test of values on their way from the database to the
// exported report. Per database a seeded generator fills a table with a
// column of every kind the database has, edge values, random ones, NULL and
// empty; one template lists every column, groups on it with a query per
// group value (whose missing rows show a value that did not survive the
// trip) and sums it by a group key. The one-shot worker exports XLSX, PDF,
// DOC and page JSON; each is read back by a reader of its own (an XML
// parser, pdftotext, the office suite, a JSON parser) and every figure is
// compared with what the database's own client prints for the same value or
// aggregate (sqlite3, the H2 shell, psql). A difference is one line naming
// database, kind, check, export and both texts. The differences known today
// are listed below: one not listed fails the test, and so does a listed
// one that no longer shows. NORVALE_DIFF_SEEDS=N runs N more seeds, which
// fail only on differences not listed. The program starts Java itself;
// ctest runs this suite apart (label "jvm"), under three time zones.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <random>

#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/model/HExactNumber.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/services/jobrunner1/DifferentialKinds.h"
#include "tests/services/jobrunner1/DifferentialSupport.h"
#include "tests/services/jobrunner1/Jobrunner1Fixture.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace Differential {

using ExpansionFixtures::Design;

// ---- the known differences ----

// Differences the project knows of today: key, exports, zone (empty: all
// three) and what the fixed seed shows. The table shrinks as the mends
// land; NORVALE_DIFF_LIST=1 prints every difference seen.
const Known s_known[] = {
    // Open: SQLite averages integers as a double of their sum, the report
    // exactly (as PostgreSQL does); the PDF, DOC and page JSON show the
    // report's figure through a double.
    { "sqlite/i64/average", "pdf doc pagejson", "", "average of g=0: database -24427621378544155.999, shown -24427621378544152" },
    // Open: H2 sums and averages REAL as the doubles their floats widen to;
    // the report adds the doubles of their shortest texts.
    { "h2/f4/sum", "xlsx", "", "sum of g=0: database 8.235438877525571E25, shown 8.235438972200001E+25" },
    { "h2/f4/average", "xlsx", "", "average of g=0: database 9.15048764169508E24, shown 9.15048774688889E+24" },
    // Open: the exact average of integers, which no double holds, is a text
    // cell in the workbook where H2 gives a double.
    { "h2/i32/average", "xlsx", "", "average of g=0: database -9.113716033333333E7, shown -91137160.333333333333" },
    // Open: the maximum of a real column reaches the workbook as its widened
    // float.
    { "sqlite/f8/sum", "xlsx pdf doc pagejson", "", "sum of g=0: database -9.3733487234999993331e+131, shown -9.373348723499999E+131" },
    { "sqlite/f8/average", "xlsx pdf doc pagejson", "", "average of g=2: database NULL, shown NaN" },
    { "sqlite/smix/value", "xlsx pdf doc pagejson", "", "row r0: database text:323032342D30332D30355430393A30373A3035, shown n:45356.37991898148" },
    { "sqlite/smix/group", "xlsx doc pagejson", "", "group of r0: database {r0}, shown {r0 r1}" },
    { "sqlite/smix/groupvalue", "xlsx doc pagejson", "", "group of r0: database text:323032342D30332D30355430393A30373A3035, shown n:45356.37991898148" },
    { "sqlite/smix/count", "xlsx doc pagejson", "", "group of r0: database 1, shown 2" },
    { "sqlite/smix/children", "xlsx doc pagejson", "", "group of r0: database {r0}, shown {r1}" },
    { "sqlite/i64/average", "xlsx", "", "average of g=1: database 3183601720259346.4999, shown 3183601720259346" },
    { "h2/i32/average", "pdf doc pagejson", "", "average of g=1: database -3.888280133E8, shown -388828013.30000001" },
    { "h2/i64/average", "xlsx pdf doc pagejson", "", "average of g=0: database 47220830828111847.6666666667, shown 4.722083082811185E+16" },
    { "h2/dec12/average", "xlsx pdf doc pagejson", "", "average of g=0: database 6958927.8079216848111000000000, shown 6958927.80792169" },
    { "h2/dec38/average", "xlsx pdf doc pagejson", "", "average of g=0: database 123456789011794359181273125.57166556921000000000, shown 1.2345678901179436e+26" },
    { "h2/f4/sum", "pdf doc pagejson", "", "sum of g=0: database 8.235438877525571E25, shown 82354388775255713968553984" },
    { "h2/f4/average", "pdf doc pagejson", "", "average of g=0: database 9.15048764169508E24, shown 9150487641695079807057920" },
    { "pg/f4/sum", "xlsx pdf doc pagejson", "", "sum of g=0: database 4.978847e+14, shown 497884716909441.6" },
    { "pg/f4/average", "xlsx pdf doc pagejson", "", "average of g=0: database 55320522312689.95, shown 55320524101049.06" },
    // NULL grouped with '' (r2 with r0), and 'Abc' apart from 'aBC', which
    // the database holds equal.
    { "pg/citext/group", "xlsx doc pagejson", "", "group of r0: database {r0 r12 r13 r24}, shown {r0 r2 r12 r13 r24}" },
    { "pg/citext/count", "xlsx doc pagejson", "", "group of r0: database 4, shown 5" },
};

// ---- the test ----


// What the database printed for one kind.
struct Truth {
    QMap<int, Figure> values;           // by row
    QMap<int, QSet<int>> members;       // rows not distinct from the row's value
    QMap<int, QSet<int>> children;      // rows equal to the row's value
    QMap<int, QStringList> stats;       // by group key: count, sum, avg, min, max, sum rounded
};

const char *const s_statNames[] = { "count", "sum", "average", "min", "max", "sum-0-decimals" };

class JvmJobrunner1Differential : public Jobrunner1Fixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(installProgram());
        ASSERT_NO_FATAL_FAILURE(installJava());
        templateFile = m_platform.root() + QStringLiteral("/diff.cel");
        const QString conn = m_platform.platformPath() + QStringLiteral("/conn");
        ASSERT_TRUE(QDir().mkpath(conn));
        connFile = conn + QStringLiteral("/conn.json");
        QByteArray json = R"([{"connName":"sqlite","url":"diff.db"},
            {"connName":"h2","url":"jdbc:h2:./diff"})";
        if (!qEnvironmentVariableIsEmpty("NORVALE_PG_HOST"))
            json += R"(,{"connName":"pg","url":"jdbc:postgresql://)"
                + qgetenv("NORVALE_PG_HOST") + ':' + qgetenv("NORVALE_PG_PORT") + '/'
                + qgetenv("NORVALE_PG_DB") + R"(","userName":")" + qgetenv("NORVALE_PG_USER")
                + R"(","passwordEnv":"NORVALE_PG_PASSWORD"})";
        ASSERT_TRUE(m_platform.writeFile(QStringLiteral("conn/conn.json"), json + ']'));
        zone = qEnvironmentVariable("TZ", QStringLiteral("UTC"));
    }

    QString dbFile(Db db) const
    {
        return m_platform.platformPath() + (db == Db::Sqlite ? QStringLiteral("/conn/diff.db") : QStringLiteral("/conn/diff"));
    }

    // Output of a client program; the password of the cluster in its
    // environment only.
    QString client(Db db, const QString &script, bool *ok) const
    {
        const QString file = m_platform.root() + QStringLiteral("/client.sql");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *ok = false;
            return QString();
        }
        out.write(script.toUtf8());
        out.close();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), qEnvironmentVariable("NORVALE_PG_PASSWORD"));
        env.insert(QStringLiteral("PGTZ"), zone);
        process.setProcessEnvironment(env);
        if (db == Db::Sqlite) {
            process.setStandardInputFile(file);
            process.start(QStringLiteral("sqlite3"), { QStringLiteral("-batch"), QStringLiteral("-bail"), dbFile(db) });
        } else if (db == Db::H2) {
            // The shell's own commands: no cut at 100 characters.
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            out.write("maxwidth 1000000\n" + script.toUtf8() + "\nquit\n");
            out.close();
            process.setStandardInputFile(file);
            process.start(QStandardPaths::findExecutable(QStringLiteral("java")),
                { QStringLiteral("-cp"), QStringLiteral(NORVALE_BUILT_PLATFORM) + QStringLiteral("/sqldrivers/h2.jar"),
                  QStringLiteral("org.h2.tools.Shell"), QStringLiteral("-url"),
                  QStringLiteral("jdbc:h2:") + dbFile(db), QStringLiteral("-user"), QString(),
                  QStringLiteral("-password"), QString() });
        } else {
            process.start(QStringLiteral("psql"),
                { QStringLiteral("-X"), QStringLiteral("-w"), QStringLiteral("-q"), QStringLiteral("-At"), QStringLiteral("-v"),
                  QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), qEnvironmentVariable("NORVALE_PG_HOST"),
                  QStringLiteral("-p"), qEnvironmentVariable("NORVALE_PG_PORT"), QStringLiteral("-U"),
                  qEnvironmentVariable("NORVALE_PG_USER"), QStringLiteral("-d"), qEnvironmentVariable("NORVALE_PG_DB"),
                  QStringLiteral("-f"), file });
        }
        *ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        // The H2 shell says a failed statement on standard output.
        if (db == Db::H2 && output.contains(QLatin1String("Error: ")))
            *ok = false;
        if (!*ok)
            ADD_FAILURE() << dbName(db).toStdString() << ": " << errors.toStdString()
                          << output.mid(std::max(0, output.indexOf(QLatin1String("Error: ")) - 1500), 3000).toStdString();
        return output;
    }

    // The kinds the database has.
    static QList<const Kind *> kindsOf(Db db)
    {
        QList<const Kind *> kinds;
        for (const Kind &k : s_kinds) {
            if (k.type[int(db)])
                kinds << &k;
        }
        return kinds;
    }

    // The table d: row k, group key g = k % 3, a column per kind.
    void makeTable(Db db, quint64 seed, int rows)
    {
        std::mt19937_64 random(seed);
        QStringList columns{ QStringLiteral("k INTEGER"), QStringLiteral("g INTEGER") };
        QList<QStringList> values;
        for (int k = 0; k < rows; ++k)
            values << QStringList{ QString::number(k), QString::number(k % 3) };
        for (const Kind *kind : kindsOf(db)) {
            columns << QStringLiteral("%1 %2").arg(QLatin1String(kind->name), QLatin1String(kind->type[int(db)]));
            const QStringList e = edges(*kind, db);
            for (int k = 0; k < rows; ++k) {
                QString v = k < e.size() ? e.at(k) : randomValue(*kind, db, random);
                // Group 0 of the cents holds the three edge rows alone.
                if (QLatin1String(kind->name) == QLatin1String("cents") && k >= e.size() && k % 3 == 0)
                    v = QStringLiteral("~");
                values[k] << literal(*kind, db, v);
            }
        }
        QString sql = QStringLiteral("DROP TABLE IF EXISTS d;\nCREATE TABLE d (%1);\n").arg(columns.join(QStringLiteral(", ")));
        if (db == Db::Pg)
            sql.prepend(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext;\n"));
        for (const QStringList &row : values)
            sql += QStringLiteral("INSERT INTO d VALUES (%1);\n").arg(row.join(QStringLiteral(", ")));
        bool ok = false;
        if (db == Db::H2) {
            // The jars' script runner, as the other suites fill H2.
            const QString file = m_platform.root() + QStringLiteral("/fill.sql");
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(sql.toUtf8());
            out.close();
            QProcess process;
            const QString jars = QStringLiteral(NORVALE_BUILT_PLATFORM) + QStringLiteral("/sqldrivers/");
            process.start(QStandardPaths::findExecutable(QStringLiteral("java")),
                { QStringLiteral("-cp"), jars + QStringLiteral("norvaledb.jar:") + jars + QStringLiteral("h2.jar"),
                  QStringLiteral("com.norvale.database.SqlScript"), QStringLiteral("jdbc:h2:") + dbFile(db), file });
            ok = process.waitForFinished(120000) && process.exitCode() == 0;
            ASSERT_TRUE(ok) << process.readAllStandardError().constData() << process.readAllStandardOutput().constData();
        } else {
            client(db, sql, &ok);
            ASSERT_TRUE(ok);
        }
    }

    // What the database prints for every kind: the values, the groups and
    // the statistics, in one run of its client.
    QMap<QString, Truth> truth(Db db)
    {
        const bool lite = db == Db::Sqlite;
        QString script;
        const auto query = [&](const QString &id, const QString &sql) {
            script += QStringLiteral("select '#Q %1';\n%2;\n").arg(id, sql);
        };
        for (const Kind *kind : kindsOf(db)) {
            const QString c = QLatin1String(kind->name);
            query(c + QStringLiteral(" v"),
                  QStringLiteral("select k || '|' || CASE WHEN %1 IS NULL THEN 'N' ELSE 'V' || %2 END as \"x\" from d order by k")
                      .arg(c, render(*kind, db, c)));
            if (kind->group) {
                query(c + QStringLiteral(" c"),
                      QStringLiteral("select a.k || '|' || b.k as \"x\" from d a join d b on b.%1 = a.%1").arg(c));
                query(c + QStringLiteral(" m"),
                      QStringLiteral("select a.k || '|' || b.k as \"x\" from d a join d b on b.%1 %2 a.%1")
                          .arg(c, lite ? QStringLiteral("IS") : QStringLiteral("IS NOT DISTINCT FROM")));
            }
            if (kind->stats) {
                QStringList parts{ QStringLiteral("count(*)") };
                for (const char *f : { "sum", "avg", "min", "max" }) {
                    // SQLite's average is a real; H2's and PostgreSQL's of
                    // numbers exact decimals.
                    const QString agg = QStringLiteral("%1(%2)").arg(QLatin1String(f), c);
                    Kind as = *kind;
                    if (QLatin1String(f) == QLatin1String("avg") && (lite || kind->cls == Cls::Double || kind->cls == Cls::Float))
                        as.cls = Cls::Double;
                    if (lite && as.cls == Cls::Decimal)
                        as.cls = Cls::Double;
                    parts << QStringLiteral("CASE WHEN %1 IS NULL THEN 'N' ELSE %2 END").arg(agg, render(as, db, agg));
                }
                // Shown with no decimals: numbers of exact sums only.
                if (kind->cls == Cls::Double || kind->cls == Cls::Float) {
                    parts << QStringLiteral("'-'");
                } else {
                    // SQLite rounds to a real: a sum of its integers is
                    // whole as it is.
                    Kind rounded = *kind;
                    QString sum = QStringLiteral("round(sum(%1), 0)").arg(c);
                    if (lite && kind->cls == Cls::Int)
                        sum = QStringLiteral("sum(%1)").arg(c);
                    else if (lite)
                        rounded.cls = Cls::Double;
                    parts << QStringLiteral("CASE WHEN %1 IS NULL THEN 'N' ELSE %2 END").arg(sum, render(rounded, db, sum));
                }
                // H2 sums no infinity and PostgreSQL refuses a sum past the
                // largest value: their group is left out.
                const bool finite = db != Db::Sqlite && (kind->cls == Cls::Double || kind->cls == Cls::Float);
                query(c + QStringLiteral(" s"),
                      QStringLiteral("select g || '|' || %1 as \"x\" from d %2 group by g order by g")
                          .arg(parts.join(QStringLiteral(" || '|' || ")), finite ? QStringLiteral("where g <> 2") : QString()));
            }
        }
        bool ok = false;
        const QString out = client(db, script, &ok);
        QMap<QString, Truth> result;
        QString kind, which;
        static const QRegularExpression payload(QStringLiteral("^(-?[0-9]+)\\|(.*)$"));
        for (QString line : out.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("sql> ")))
                line = line.mid(5);
            line = line.trimmed();
            if (line.startsWith(QLatin1String("#Q "))) {
                kind = line.mid(3).section(QLatin1Char(' '), 0, 0);
                which = line.section(QLatin1Char(' '), 2, 2);
                continue;
            }
            const QRegularExpressionMatch m = payload.match(line);
            if (!m.hasMatch() || kind.isEmpty())
                continue;
            Truth &t = result[kind];
            const int key = m.captured(1).toInt();
            const QString rest = m.captured(2);
            if (which == QLatin1String("v"))
                t.values[key] = rest == QLatin1String("N") ? Figure() : Figure{ false, rest.mid(1) };
            else if (which == QLatin1String("c"))
                t.children[key].insert(rest.toInt());
            else if (which == QLatin1String("m"))
                t.members[key].insert(rest.toInt());
            else if (which == QLatin1String("s"))
                t.stats[key] = rest.split(QLatin1Char('|'));
        }
        return result;
    }

    // The template: a sheet per kind with its list, its groups and its
    // statistics, each under a marker text the readers find.
    void saveTemplate(Db db)
    {
        const QList<const Kind *> kinds = kindsOf(db);
        HTabulex design(nullptr, kinds.size());
        const QString conn = dbName(db);
        int i = 0;
        for (const Kind *kind : kinds) {
            HDBSheet *sheet = design.getDBSheetByIndex(i++);
            const QString c = QLatin1String(kind->name);
            sheet->setSheetName(c);
            const Design d{ &design, sheet };
            sheet->setColumnCount(5);
            sheet->setRowCount(40);
            // The four columns fit a portrait A4 page, so no page holds a
            // row's cells apart.
            sheet->setColumnWidth(1, 50);
            for (int x = 2; x <= 4; ++x)
                sheet->setColumnWidth(x, x == 2 ? 340 : 110);
            // Rows 1-2: every value beside its row's tag; the same under a
            // currency and a percent format.
            const QString list = c + QStringLiteral("_l");
            design.addDataSource(list, conn,
                QStringLiteral("select 'r' || k || ':' as \"tag\", %1 as \"v\" from d order by k").arg(c));
            // The markers stand in the wide column, where no page wraps them.
            d.text(2, 1, QStringLiteral("L:") + c);
            d.bind(1, 2, list, QStringLiteral("tag"), ExpansionFixtures::List);
            for (int x = 2; x <= 4; ++x) {
                Design::leftParent(d.bind(x, 2, list, QStringLiteral("v"), ExpansionFixtures::List), HCell(1, 2));
                if (x > 2) {
                    sheet->setSingleCellType(x, 2, x == 3 ? HStyle::CurrencyType : HStyle::Percent);
                    sheet->setSingleCellProperty(x, 2, x == 3 ? 9 : 0);
                }
            }
            int y = 3;
            if (kind->group && !ungrouped.contains(c)) {
                // A group per value: its row count, its rows, and the rows
                // a query given the value finds.
                const QString group = c + QStringLiteral("_g"), child = c + QStringLiteral("_c");
                design.addDataSource(group, conn,
                    QStringLiteral("select 'r' || k || ':' as \"tag\", k as \"k\", %1 as \"v\" from d order by k").arg(c));
                design.addDataSource(child, conn,
                    QStringLiteral("select 'r' || k || ':' as \"tag\" from d where %1 = @{parent.A%2} order by k").arg(c).arg(y + 1));
                d.text(2, y, QStringLiteral("G:") + c);
                d.bind(1, y + 1, group, QStringLiteral("v"), ExpansionFixtures::Group);
                HDBCellData *count = d.bind(2, y + 1, group, QStringLiteral("k"), ExpansionFixtures::Stat);
                count->setStatisticType(HDBStyle::StatisticsType_Count);
                Design::leftParent(count, HCell(1, y + 1));
                Design::leftParent(d.bind(3, y + 1, group, QStringLiteral("tag"), ExpansionFixtures::List), HCell(1, y + 1));
                Design::leftParent(d.bind(4, y + 1, child, QStringLiteral("tag"), ExpansionFixtures::List), HCell(1, y + 1));
                y += 2;
            }
            if (kind->stats) {
                // A band per statistic, so that a page holds its figures:
                // each group key beside its figure.
                const QString stats = c + QStringLiteral("_s");
                design.addDataSource(stats, conn,
                    QStringLiteral("select 's' || g || ':' as \"g\", %1 as \"v\" from d order by k").arg(c));
                const HDBStyle::HStatisticsType types[] = { HDBStyle::StatisticsType_Count, HDBStyle::StatisticsType_Sum,
                    HDBStyle::StatisticsType_Average, HDBStyle::StatisticsType_Min, HDBStyle::StatisticsType_Max,
                    HDBStyle::StatisticsType_Sum };
                for (int s = 0; s < 6; ++s, y += 2) {
                    d.text(2, y, QStringLiteral("S:%1:%2").arg(c).arg(s));
                    d.bind(1, y + 1, stats, QStringLiteral("g"), ExpansionFixtures::Group);
                    HDBCellData *b = d.bind(2, y + 1, stats, QStringLiteral("v"), ExpansionFixtures::Stat);
                    b->setStatisticType(types[s]);
                    Design::leftParent(b, HCell(1, y + 1));
                }
                // The last sum as a number with no decimals.
                sheet->setSingleCellType(2, y - 1, HStyle::Number);
                sheet->setSingleCellProperty(2, y - 1, 0);
                sheet->setSingleCellDataType(2, y - 1, QVariant::Double);
            }
        }
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }

    // Rows of each export; the DOC through the office suite.
    // A mission whose query of a kind failed names the query in its error:
    // the kind's groups are then left out of the template, the failure is
    // a difference of its own ("report"), and the mission runs again, so
    // that one kind does not hide the others.
    QMap<QString, QList<Row>> exportRows(Db db, QStringList *failures, QList<Difference> *found)
    {
        QMap<QString, QList<Row>> out;
        const struct {
            const char *name;
            HMission::ExportType type;
        } exports[] = { { "xlsx", HMission::XlsxExport }, { "pdf", HMission::PdfExport },
                        { "doc", HMission::DocExport }, { "pagejson", HMission::PageJsonExport } };
        for (const auto &e : exports) {
            int status = -1;
            for (int attempt = 0; attempt <= int(std::size(s_kinds)); ++attempt) {
                QDir(exportDir).removeRecursively();
                QStringList items = missionItems(QString::number(int(e.type)));
                items[HMission::ConnFileItem] = connFile;
                status = runMission(items, 300000);
                const QString error = QString::fromUtf8(TestSupport::readFile(exportDir + QStringLiteral("/error.json")));
                static const QRegularExpression query(QStringLiteral("：([a-z0-9]+)_c_[0-9]+"));
                const QRegularExpressionMatch m = query.match(error);
                if (status == 0 || !m.hasMatch() || ungrouped.contains(m.captured(1)))
                    break;
                ungrouped.insert(m.captured(1));
                found->append(Difference{ dbName(db), m.captured(1), QStringLiteral("report"), QStringLiteral("all"),
                                          QStringLiteral("the child query"), QStringLiteral("its rows"),
                                          error + QLatin1Char(' ') + standardError.section(QLatin1Char('\n'), -3).simplified() });
                saveTemplate(db);
            }
            if (status != 0) {
                failures->append(QStringLiteral("%1: the %2 export failed (%3): %4 %5").arg(dbName(db), QLatin1String(e.name))
                                     .arg(status).arg(QString::fromUtf8(TestSupport::readFile(exportDir + QStringLiteral("/error.json"))),
                                                      standardError.left(2000)));
                continue;
            }
            const QString name = QLatin1String(e.name);
            if (name == QLatin1String("xlsx")) {
                out[name] = readRows("xlsx", { exportDir + QStringLiteral("/exportReport.xlsx") });
            } else if (name == QLatin1String("pdf")) {
                out[name] = pdfRows(exportDir + QStringLiteral("/exportReport.pdf"));
            } else if (name == QLatin1String("doc")) {
                const QString work = m_platform.root() + QStringLiteral("/office");
                const QString rtf = work + QStringLiteral("/report.rtf");
                QDir().mkpath(work);
                QFile::remove(rtf);
                QFile::copy(exportDir + QStringLiteral("/exportReport.doc"), rtf);
                if (!qEnvironmentVariableIsEmpty("NORVALE_DIFF_DUMP"))
                    QFile::copy(rtf, qEnvironmentVariable("NORVALE_DIFF_DUMP") + QLatin1Char('/') + dbName(db) + QStringLiteral(".rtf"));
                const QString log = TestSupport::officeConvert(rtf, QStringLiteral("fodt"), work,
                    work + QStringLiteral("/profile"), { QStringLiteral("LC_ALL=C.UTF-8") });
                out[name] = readRows("fodt", { work + QStringLiteral("/report.fodt") });
                if (out[name].isEmpty())
                    failures->append(QStringLiteral("%1: the office suite read no DOC: %2").arg(dbName(db), log));
            } else {
                QStringList files;
                for (const QString &f : QDir(exportDir).entryList({ QStringLiteral("exportReport_*") }, QDir::Files, QDir::Name))
                    files << exportDir + QLatin1Char('/') + f;
                // Pages in sheet order, then page order.
                std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
                    const auto page = [](const QString &f) { return f.section(QLatin1Char('_'), -1).section(QLatin1Char('.'), 0, 0).toInt(); };
                    const QString sa = a.section(QLatin1Char('_'), 0, -2), sb = b.section(QLatin1Char('_'), 0, -2);
                    return sa != sb ? sa < sb : page(a) < page(b);
                });
                out[name] = readRows("pagejson", files);
                if (!qEnvironmentVariableIsEmpty("NORVALE_DIFF_DUMP") && !files.isEmpty())
                    QFile::copy(files.first(), qEnvironmentVariable("NORVALE_DIFF_DUMP") + QStringLiteral("/page-sample.json"));
            }
            // NORVALE_DIFF_DUMP=folder keeps the rows each reader saw.
            const QString dump = qEnvironmentVariable("NORVALE_DIFF_DUMP");
            if (!dump.isEmpty() && QDir().mkpath(dump)) {
                QFile file(QStringLiteral("%1/%2-%3.txt").arg(dump, dbName(db), name));
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    for (const Row &row : out.value(name)) {
                        QStringList cells;
                        for (const Shown &c : row)
                            cells << (c.kind.isEmpty() ? QString() : c.kind + QLatin1Char(':')) + visible(c.text);
                        file.write(cells.join(QStringLiteral(" | ")).toUtf8() + '\n');
                    }
                }
            }
        }
        return out;
    }

    QList<Difference> compare(Db db, const QMap<QString, Truth> &truths, const QMap<QString, QList<Row>> &exports);
    void check(const QList<Db> &dbs);

    QString connFile;
    QString zone;
    QSet<QString> ungrouped; // kinds whose child query failed the report
};

// Every figure of every export against the database's.
QList<Difference> JvmJobrunner1Differential::compare(Db db, const QMap<QString, Truth> &truths,
                                                     const QMap<QString, QList<Row>> &exports)
{
    QList<Difference> found;
    static const QRegularExpression tagForm(QStringLiteral("^r([0-9]+):$"));
    static const QRegularExpression pdfTag(QStringLiteral("^\\s*r([0-9]+):(?:\\s(.*))?$"));
    static const QRegularExpression pdfStat(QStringLiteral("^\\s*s([0-9]+):(?:\\s+(.*))?$"));
    static const QRegularExpression statTag(QStringLiteral("^s([0-9]+):$"));
    const QString dbn = dbName(db);
    for (auto e = exports.begin(); e != exports.end(); ++e) {
        const QString exportName = e.key();
        const bool pdf = exportName == QLatin1String("pdf");
        // The sections of the kinds.
        QString section, kindName;
        int statIndex = 0;
        QMap<QString, QMap<int, QList<Shown>>> listed;   // kind -> row -> value, currency, percent
        struct Group {
            Shown value;
            QString count;
            QSet<int> members, children;
        };
        QMap<QString, QList<Group>> groups;
        QMap<QString, QMap<int, QMap<int, QString>>> stats; // kind -> statistic -> group key -> figure
        const QList<Row> &rows = e.value();
        for (int r = 0; r < rows.size(); ++r) {
            const Row &row = rows.at(r);
            const QString first = row.isEmpty() ? QString() : row.at(0).text.trimmed();
            const QString marker = first.isEmpty() && row.size() > 1 ? row.at(1).text.trimmed() : first;
            if (marker.size() > 2 && marker.at(1) == QLatin1Char(':') && QStringLiteral("LGS").contains(marker.at(0))
                && truths.contains(marker.section(QLatin1Char(':'), 1, 1).section(QLatin1Char(' '), 0, 0))) {
                section = marker.left(1);
                kindName = marker.section(QLatin1Char(':'), 1, 1).section(QLatin1Char(' '), 0, 0);
                statIndex = marker.section(QLatin1Char(':'), 2, 2).section(QLatin1Char(' '), 0, 0).toInt();
                continue;
            }
            if (section.isEmpty())
                continue;
            const auto cell = [&](int x) { return x < row.size() ? row.at(x) : Shown(); };
            if (pdf) {
                const QString line = first.isEmpty() ? QString() : row.at(0).text;
                if (section == QLatin1String("L")) {
                    // The value is the line's first field: the currency
                    // and percent columns stand beside it.
                    const QRegularExpressionMatch m = pdfTag.match(line);
                    if (m.hasMatch()) {
                        QString value = m.captured(2).trimmed().section(QRegularExpression(QStringLiteral("\\s{2,}")), 0, 0);
                        if (value.isEmpty())
                            value = wrappedText(rows, r);
                        listed[kindName][m.captured(1).toInt()] = { Shown{ QString(), value } };
                    }
                } else if (section == QLatin1String("S")) {
                    const QRegularExpressionMatch m = pdfStat.match(line);
                    if (m.hasMatch())
                        stats[kindName][statIndex][m.captured(1).toInt()]
                            = m.captured(2).trimmed().isEmpty() ? wrappedText(rows, r) : m.captured(2).trimmed();
                }
                continue;
            }
            if (section == QLatin1String("L")) {
                const QRegularExpressionMatch m = tagForm.match(first);
                if (m.hasMatch())
                    listed[kindName][m.captured(1).toInt()] = { cell(1), cell(2), cell(3) };
            } else if (section == QLatin1String("G")) {
                if (!cell(1).text.isEmpty())
                    groups[kindName] << Group{ cell(0), cell(1).text, {}, {} };
                if (groups[kindName].isEmpty())
                    continue;
                const QRegularExpressionMatch member = tagForm.match(cell(2).text.trimmed());
                if (member.hasMatch())
                    groups[kindName].last().members.insert(member.captured(1).toInt());
                const QRegularExpressionMatch child = tagForm.match(cell(3).text.trimmed());
                if (child.hasMatch())
                    groups[kindName].last().children.insert(child.captured(1).toInt());
            } else if (section == QLatin1String("S")) {
                const QRegularExpressionMatch m = statTag.match(first);
                if (m.hasMatch())
                    stats[kindName][statIndex][m.captured(1).toInt()] = cell(1).kind == QLatin1String("b")
                        ? QStringLiteral("b:") + cell(1).text : cell(1).text;
            }
        }

        for (const Kind *kind : kindsOf(db)) {
            const QString c = QLatin1String(kind->name);
            const Truth &t = truths.value(c);
            const auto add = [&](const QString &check, const QString &where, const QString &database, const QString &shown) {
                found << Difference{ dbn, c, check, exportName, where, database, shown };
            };
            // ---- values ----
            for (auto v = t.values.begin(); v != t.values.end(); ++v) {
                const QString where = QStringLiteral("row r%1").arg(v.key());
                const QString database = v.value().null ? QStringLiteral("NULL")
                    : kind->cls == Cls::Text ? QStringLiteral("hex ") + v.value().text : v.value().text;
                if (!listed.value(c).contains(v.key())) {
                    add(QStringLiteral("value"), where, database, QStringLiteral("<no row>"));
                    continue;
                }
                const QList<Shown> cells = listed.value(c).value(v.key());
                // pdftotext drops control characters and the glyphs no font
                // has: those texts are left to the other readers.
                // SQLite keeps its decimals as reals.
                const Cls cls = db == Db::Sqlite && kind->cls == Cls::Decimal ? Cls::Double : kind->cls;
                const QString m = mismatch(cls, db, v.value(), cells.at(0), exportName);
                if (!m.isNull() && !(pdf && kind->cls == Cls::Text))
                    add(QStringLiteral("value"), where, database, m);
                else if (!m.isNull() && pdf) {
                    const QString want = fromHex(db, v.value().text);
                    // Two blanks end the line's first field.
                    bool plain = !want.trimmed().contains(QLatin1String("  "));
                    for (const QChar ch : want)
                        plain = plain && ch.unicode() >= 0x20 && !ch.isSurrogate();
                    if (plain)
                        add(QStringLiteral("value"), where, database, m);
                }
                // A value that is no number shows as itself in a currency
                // or percent cell too; a text that reads as a number
                // ("0123", "1e3", a bit string) is formatted as that
                // number, in every writer alike.
                HDecimal asNumber;
                // Texts come as hex, the other kinds as the database's own
                // text.
                const bool numberText = (kind->cls == Cls::Text
                                         && HDecimal::parse(fromHex(db, v.value().text).trimmed(), asNumber))
                        || (kind->cls == Cls::Other && HDecimal::parse(v.value().text.trimmed(), asNumber));
                if (!pdf && !numberText && (kind->cls == Cls::Text || kind->cls == Cls::Other || kind->cls == Cls::Bool || kind->cls == Cls::Blob)) {
                    for (int x = 1; x <= 2; ++x) {
                        const QString f = mismatch(kind->cls, db, v.value(), cells.value(x), exportName);
                        if (!f.isNull())
                            add(x == 1 ? QStringLiteral("currency") : QStringLiteral("percent"), where, database, f);
                    }
                }
            }
            // ---- groups and the rows their queries find ----
            // The PDF shows no group by rows; SQLite and H2 compare a
            // binary column with the hex text a child query gets, which
            // matches no row (as documented).
            if (kind->group && !pdf && !ungrouped.contains(c)) {
                QSet<int> seen;
                for (const Group &g : groups.value(c)) {
                    if (g.members.isEmpty()) {
                        add(QStringLiteral("group"), QStringLiteral("a group"), QStringLiteral("rows"), QStringLiteral("a group of no rows"));
                        continue;
                    }
                    const int first = *std::min_element(g.members.begin(), g.members.end());
                    const QString where = QStringLiteral("group of r%1").arg(first);
                    seen += g.members;
                    const QSet<int> members = t.members.value(first);
                    if (g.members != members)
                        add(QStringLiteral("group"), where, tags(members), tags(g.members));
                    // The group shows its first row's value.
                    const Cls cls = db == Db::Sqlite && kind->cls == Cls::Decimal ? Cls::Double : kind->cls;
                    const QString shown = mismatch(cls, db, t.values.value(first), g.value, exportName);
                    if (!shown.isNull())
                        add(QStringLiteral("groupvalue"), where,
                            t.values.value(first).null ? QStringLiteral("NULL") : t.values.value(first).text, shown);
                    if (exactDecimal(g.count) != QString::number(members.size()))
                        add(QStringLiteral("count"), where, QString::number(members.size()), g.count);
                    if (kind->cls != Cls::Blob || db == Db::Pg) {
                        const QSet<int> children = t.children.value(first);
                        if (g.children != children)
                            add(QStringLiteral("children"), where, tags(children), tags(g.children));
                    }
                }
                for (auto v = t.values.begin(); v != t.values.end(); ++v) {
                    if (!seen.contains(v.key()))
                        add(QStringLiteral("group"), QStringLiteral("row r%1").arg(v.key()), QStringLiteral("in a group"), QStringLiteral("in none"));
                }
            }
            // ---- statistics by group key ----
            if (kind->stats) {
                for (auto s = t.stats.begin(); s != t.stats.end(); ++s) {
                    for (int i = 0; i < 6 && i < s.value().size(); ++i) {
                        // The workbook keeps the sum itself under the
                        // format; the shown rounding is the PDF's, DOC's
                        // and page's.
                        if (i == 5 && (exportName == QLatin1String("xlsx") || s.value().at(i) == QLatin1String("-")))
                            continue;
                        const QString where = QStringLiteral("%1 of g=%2").arg(QLatin1String(s_statNames[i])).arg(s.key());
                        const Figure want = s.value().at(i) == QLatin1String("N") ? Figure() : Figure{ false, s.value().at(i) };
                        if (!stats.value(c).value(i).contains(s.key())) {
                            add(QLatin1String(s_statNames[i]), where, want.text, QStringLiteral("<no row>"));
                            continue;
                        }
                        const QString m = mismatch(statClass(*kind, db, i), db, want,
                                                   Shown{ QString(), stats.value(c).value(i).value(s.key()) }, exportName);
                        if (!m.isNull())
                            add(QLatin1String(s_statNames[i]), where, want.null ? QStringLiteral("NULL") : want.text, m);
                    }
                }
            }
        }
    }
    return found;
}

// The seeds: one fixed for CI, NORVALE_DIFF_SEEDS more.
QList<quint64> seeds()
{
    QList<quint64> out{ 20261218 };
    const int more = qEnvironmentVariableIntValue("NORVALE_DIFF_SEEDS");
    for (int i = 1; i <= more && i <= 1000; ++i)
        out << 20261218 + quint64(i) * 7919;
    return out;
}

// The databases' tables filled from each seed, the exports made and read
// back, the differences judged against the known table.
void JvmJobrunner1Differential::check(const QList<Db> &dbs)
{
        const QList<quint64> all = seeds();
        for (int s = 0; s < all.size(); ++s) {
            SCOPED_TRACE(QStringLiteral("seed %1").arg(all.at(s)).toStdString());
            QList<Difference> seen;
            QStringList failures;
            QSet<QString> run;
            for (Db db : dbs) {
                run.insert(dbName(db));
                ASSERT_NO_FATAL_FAILURE(makeTable(db, all.at(s) + quint64(db), 30));
                const QMap<QString, Truth> t = truth(db);
                ungrouped.clear();
                ASSERT_NO_FATAL_FAILURE(saveTemplate(db));
                const QMap<QString, QList<Row>> rows = exportRows(db, &failures, &seen);
                seen += compare(db, t, rows);
            }
            QStringList unknown, gone;
            judge(seen, QList<Known>(std::begin(s_known), std::end(s_known)), zone, run, s == 0, &unknown, &gone);
            QStringList lines;
            for (const Difference &d : seen)
                lines << d.line();
            // Every difference seen, for the record.
            if (!qEnvironmentVariableIsEmpty("NORVALE_DIFF_LIST"))
                std::cout << "differences (" << zone.toStdString() << "):\n" << lines.join('\n').toStdString() << std::endl;
            EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
            EXPECT_TRUE(unknown.isEmpty()) << unknown.size() << " differences not in the known table:\n"
                                           << unknown.join('\n').toStdString();
            EXPECT_TRUE(gone.isEmpty()) << gone.join('\n').toStdString();
        }
}

} // namespace Differential


using Differential::JvmJobrunner1Differential;

TEST_F(JvmJobrunner1Differential, SqliteAndH2ShowWhatTheDatabasePrints)
{
    check({ Differential::Db::Sqlite, Differential::Db::H2 });
}

TEST_F(JvmJobrunner1Differential, PostgreSqlShowsWhatTheDatabasePrints)
{
    if (qEnvironmentVariableIsEmpty("NORVALE_PG_HOST"))
        GTEST_SKIP() << "no PostgreSQL server (run under scripts/with-postgresql.sh)";
    check({ Differential::Db::Pg });
}

// The instrument's own exact forms: a figure the database and an output
// print differently but for the same value compares equal, and one a digit
// apart does not.
TEST(DifferentialExactForms, SameValueSameForm)
{
    using Differential::exactDecimal;
    using Differential::shortestDouble;
    const struct {
        const char *name;
        QString got, want;
    } cases[] = {
        { "plus and trailing zeros", exactDecimal("+2.50"), "2.5" },
        { "Java's exponent", exactDecimal("1.0E23"), "100000000000000000000000" },
        { "small exponent", exactDecimal("-4e-09"), "-0.000000004" },
        { "zero of either sign", exactDecimal("-0.000"), "0" },
        { "no number", exactDecimal("1.2.3"), "" },
        { "infinity", exactDecimal("-Infinity"), "-inf" },
        // Java prints 1e23 with 16 digits; the double's shortest text is 1e23.
        { "shortest of a long double text", shortestDouble("9.999999999999999E22", false), "100000000000000000000000" },
        { "SQLite's twenty digits", shortestDouble("39.904203512000002262", false), "39.904203512" },
        { "a float", shortestDouble("1.10000002384185791015625", true), "1.1" },
        { "the smallest double", shortestDouble("4.9E-324", false), exactDecimal("5e-324") },
        { "date-time with T and zone", Differential::dateTimeFields("2024-03-05T09:07:05.5+08"), "2024-03-05 09:07:05.500000" },
        { "no calendar day", Differential::dateTimeFields("2024-3-5"), "" },
        { "time alone", Differential::dateTimeFields("23:59:59.999999"), "23:59:59.999999" },
        { "serial with its time", Differential::serialFields("45356.37991898148", true, true), "2024-03-05 09:07:05.000000" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
    EXPECT_TRUE(Differential::serialMatches("45599.22916666666", "2024-11-03 05:30:00.000000"));
    EXPECT_FALSE(Differential::serialMatches("45356.37991898148", "2024-03-05 09:07:05.123456"));
}

// The known table's verdicts: a listed difference passes, one not listed is
// reported, a listed one not seen is reported for removal (only for the
// fixed seed, the zone it names and the databases run).
TEST(DifferentialKnownTable, ListedUnlistedAndGone)
{
    using Differential::Difference;
    using Differential::Known;
    const QList<Difference> seen{
        { "h2", "f8", "value", "pdf", "row r0", "39.904203512", "39.90420351" },
        { "h2", "f8", "value", "xlsx", "row r0", "39.904203512", "39.90420351" },
    };
    const QList<Known> known{
        { "h2/f8/value", "pdf doc", "", "8 decimals" },
        { "h2/tstz/group", "xlsx", "America/New_York", "repeated hour" },
        { "pg/f8/value", "pdf", "", "another database" },
    };
    QStringList unknown, gone;
    Differential::judge(seen, known, QStringLiteral("UTC"), { QStringLiteral("h2") }, true, &unknown, &gone);
    EXPECT_EQ(unknown, QStringList{ "h2/f8/value/xlsx: row r0 in xlsx: database 39.904203512, shown 39.90420351" });
    EXPECT_EQ(gone, QStringList{ "known difference no longer seen: remove it: h2/f8/value in doc (8 decimals)" });

    unknown.clear();
    gone.clear();
    Differential::judge(seen, known, QStringLiteral("America/New_York"), { QStringLiteral("h2") }, false, &unknown, &gone);
    EXPECT_EQ(unknown.size(), 1);
    EXPECT_TRUE(gone.isEmpty()) << "an extra seed need not show every known difference";
}
