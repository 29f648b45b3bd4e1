// Values from the database to the output sheet and into child queries,
// through the real Java database layer over H2 and SQLite (made from
// tests/data/tabulex/data/handover.sql) and, when the tests' PostgreSQL
// cluster is there (scripts/with-postgresql.sh), PostgreSQL
// (handover-pg.sql). Each case groups a column, lists the keys of each
// group's rows beside it and, in a child source, the keys of the rows its
// value finds there: a value must show as the database holds it, keep its
// own group (NULL too) and find exactly its own rows. ctest runs the suite
// under several time zones; the expectations hold in every one of them.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ReportFixture.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;

QByteArray pgSetting(const char *name)
{
    return qgetenv(name);
}

bool havePostgreSql()
{
    return !pgSetting("NORVALE_PG_HOST").isEmpty();
}

QByteArray connections()
{
    QByteArray json = R"([{"IsEncoded":false,"connName":"h2","url":"jdbc:h2:./fixture"},
        {"IsEncoded":false,"connName":"lite","url":"lite.db"})";
    if (havePostgreSql())
        json += R"(,{"IsEncoded":false,"connName":"pg","url":"jdbc:postgresql://)"
            + pgSetting("NORVALE_PG_HOST") + ':' + pgSetting("NORVALE_PG_PORT") + '/'
            + pgSetting("NORVALE_PG_DB") + R"(","userName":")" + pgSetting("NORVALE_PG_USER")
            + R"(","passwordEnv":"NORVALE_PG_PASSWORD"})";
    return json + ']';
}

class JvmHandover : public JvmReportFixture<JvmHandover> {
protected:
    static void SetUpTestSuite()
    {
        const QStringList scripts { QStringLiteral("tabulex/data/handover.sql") };
        startDatabases(connections(), scripts, scripts);
        if (havePostgreSql() && HJni::env())
            s_pgReady = JvmDatabases::runScript(
                QString::fromUtf8("jdbc:postgresql://" + pgSetting("NORVALE_PG_HOST") + ':'
                    + pgSetting("NORVALE_PG_PORT") + '/' + pgSetting("NORVALE_PG_DB") + "?user="
                    + pgSetting("NORVALE_PG_USER") + "&password=" + pgSetting("NORVALE_PG_PASSWORD")),
                TestSupport::dataPath(QStringLiteral("tabulex/data/handover-pg.sql")));
    }

    struct Case {
        const char *name;
        const char *conn;
        const char *table;
        const char *column;
        const char *expected; // rows of "A|B|C", the group, its keys, the child's keys
        bool numberCell = false; // the group cell is designed as a number
        const char *filter = ""; // on the list of keys
        const char *childColumn = ""; // what the child compares, when not the column
        HDBStyle::HOrderType order = HDBStyle::OrderType_None; // of the groups
    };

    // Groups table.column (A1), lists the keys of each group (B1) and the
    // keys the group's value finds in a child source (C1); the output sheet
    // as rows of "A|B|C".
    QString run(const Case &c)
    {
        report = std::make_unique<HTabulex>(nullptr, 2);
        const Design d { report.get(), report->getDBSheetByIndex(0) };
        const QString table = QString::fromLatin1(c.table);
        const QString column = QString::fromLatin1(c.column);
        const QString conn = QString::fromLatin1(c.conn);
        d.bind(1, 1, QStringLiteral("src"), QStringLiteral("v"), ExpansionFixtures::Group)
            ->setOrderType(c.order);
        if (c.numberCell)
            d.numeric(1, 1);
        HDBCellData *keys =
            d.bind(2, 1, QStringLiteral("src"), QStringLiteral("k"), ExpansionFixtures::List);
        Design::leftParent(keys, HCell(1, 1));
        if (*c.filter)
            keys->setFilterExpr(QString::fromUtf8(c.filter));
        HDBCellData *found =
            d.bind(3, 1, QStringLiteral("sub"), QStringLiteral("k"), ExpansionFixtures::List);
        Design::leftParent(found, HCell(1, 1));
        report->addDataSource(QStringLiteral("src"), conn,
            QStringLiteral("select k as \"k\", %1 as \"v\" from %2 order by k").arg(column, table));
        report->addDataSource(QStringLiteral("sub"), conn,
            QStringLiteral("select k as \"k\" from %2 where %1 = @{parent.A1} order by k")
                .arg(*c.childColumn ? QString::fromLatin1(c.childColumn) : column, table));
        const int result = report->generateReportSheets(true, false, false, false, false);
        QString text = QStringLiteral("exit %1 error %2\n").arg(result).arg(HTabulex::s_errorID);
        HTabulex::s_errorID = 0;
        HSheet *sheet = report->reportSheetList().value(0);
        if (!sheet)
            return text + QStringLiteral("no output sheet");
        const HCellDataMap &cells = sheet->cellDataMap();
        for (auto row = cells.cbegin(); row != cells.cend(); ++row) {
            QStringList line;
            for (int x = 1; x <= 3; ++x)
                line.append(sheet->getCellText(x, row.key()));
            text += line.join(QLatin1Char('|')) + QLatin1Char('\n');
        }
        return text;
    }

    // The sum of table.column as a statistic cell shows it.
    QString sum(const char *conn, const char *table, const char *column)
    {
        report = std::make_unique<HTabulex>(nullptr, 2);
        const Design d { report.get(), report->getDBSheetByIndex(0) };
        HDBCellData *total = d.bind(1, 1, QStringLiteral("src"), QStringLiteral("v"),
            ExpansionFixtures::Stat);
        total->setStatisticType(HDBStyle::StatisticsType_Sum);
        report->addDataSource(QStringLiteral("src"), QString::fromLatin1(conn),
            QStringLiteral("select %1 as \"v\" from %2").arg(QString::fromLatin1(column),
                QString::fromLatin1(table)));
        if (report->generateReportSheets(true, false, false, false, false) != 0)
            return QStringLiteral("failed");
        HSheet *sheet = report->reportSheetList().value(0);
        return sheet ? sheet->getCellText(1, 1) : QStringLiteral("no output sheet");
    }

    static inline bool s_pgReady = false;
};

} // namespace

TEST_F(JvmHandover, ValuesKeepTheirKindIntoTheSheetAndChildQueries)
{
    const Case cases[] = {
        { "dates", "h2", "dates", "d",
            "exit 0 error 0\n"
            "1965-07-04|1|1\n1969-08-20|2|2\n1900-01-01|3|3\n1940-06-03|4|4\n"
            "1970-01-01|5|5\n|6|\n" },
        { "date-times", "h2", "dates", "ts",
            "exit 0 error 0\n"
            "1965-07-04 12:00:00|1|1\n1988-04-17 02:30:00|2|2\n"
            "2024-03-05 09:07:05|3|3\n1900-02-28 12:00:00|4|4\n"
            "1970-01-01 00:00:00|5|5\n|6|\n" },
        { "booleans", "h2", "flags", "b",
            "exit 0 error 0\ntrue|1|1\n|4|4\nfalse|2|2\n|3|\n" },
        { "texts under a number cell", "h2", "flags", "t",
            "exit 0 error 0\nx|1|1\n|4|4\n7|2|2\n|3|\n", true },
        // Groups are by a double's shortest text: values that agree to 8
        // decimals (0.123456789 and 0.12345679, 1e-10 and 1e-9) are
        // groups of their own, and each child query finds its row.
        { "doubles", "h2", "nums", "x",
            "exit 0 error 0\n0.123456789|1|1\n0.12345679|2|2\n1e-10|3|3\n1e-9|4|4\n|5|\n" },
        // One double holds both: each decimal (on SQLite a whole number
        // stored as an integer) is a group of its own and finds its row.
        { "decimals", "h2", "wide", "m",
            "exit 0 error 0\n10000000000000001|1|1\n10000000000000000|2|2\n|3|\n" },
        { "booleans in a filter", "h2", "flags", "b",
            "exit 0 error 0\ntrue|1|1\n|4|4\nfalse||2\n||\n", false, "@{v} == true" },
        // NULL and the empty text are two groups, both shown empty; NULL
        // goes into the child query as NULL and finds no row.
        { "NULL beside the empty text", "h2", "texts", "t",
            "exit 0 error 0\n|1|\n|4|\n|2|2\n|5|5\na|3|3\n" },
        { "NULL beside the empty text, ascending", "h2", "texts", "t",
            "exit 0 error 0\n|2|2\n|5|5\n|1|\n|4|\na|3|3\n", false, "", "",
            HDBStyle::OrderType_Ascending },
    };
    for (const Case &c : cases) {
        for (const char *conn : { "h2", "lite" }) {
            Case here = c;
            here.conn = conn;
            SCOPED_TRACE(std::string(c.name) + " on " + conn);
            EXPECT_EQ(run(here).toStdString(), c.expected);
        }
    }
}

// PostgreSQL's own kinds, in the cluster scripts/with-postgresql.sh starts
// (skipped without one). The timestamp with time zone shows in the
// worker's zone.
TEST_F(JvmHandover, PostgreSqlKindsKeepTheirValues)
{
    if (!havePostgreSql())
        GTEST_SKIP() << "no PostgreSQL cluster";
    ASSERT_TRUE(s_pgReady) << "the PostgreSQL fixture script failed";
    const QString zoned = QDateTime::fromSecsSinceEpoch(1709629625, Qt::UTC)
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QByteArray zonedRows = "exit 0 error 0\n" + zoned.toUtf8() + "|1|1\n|2|\n|3|\n|4|\n|5|\n|6|\n";
    const Case cases[] = {
        // Money of 1,000 and more is written with group separators.
        { "money", "pg", "pg_money", "m",
            "exit 0 error 0\n999.99|1|1\n1000|2|2\n-1234.56|3|3\n|4|\n", false, "",
            "m::numeric" },
        { "infinite and BC dates", "pg", "pg_dates", "d",
            "exit 0 error 0\ninfinity|1|1\n-infinity|2|2\n0044-03-15 BC|3|3\n"
            "1965-07-04|4|4\n1970-01-01|5|5\n|6|\n" },
        { "infinite and BC timestamps, one in the Shanghai gap", "pg", "pg_dates", "ts",
            "exit 0 error 0\ninfinity|1|1\n-infinity|2|2\n0044-03-15 12:00:00 BC|3|3\n"
            "1988-04-17 02:30:00|4|4\n2024-03-05 09:07:05|5|5\n|6|\n" },
        { "a timestamp with time zone", "pg", "pg_dates", "tz", zonedRows.constData() },
        { "binary in hex", "pg", "pg_bin", "b", "exit 0 error 0\n\\x00ff41|1|1\n\\x|2|2\n|3|\n" },
        { "exact decimals", "pg", "pg_decs", "m",
            "exit 0 error 0\n1234567890123456789.0123456789|1|1\n0.0000000001|2|2\n|3|\n" },
        { "booleans", "pg", "pg_decs", "b", "exit 0 error 0\ntrue|1|1\nfalse|2|2\n|3|\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c).toStdString(), c.expected);
    }
    EXPECT_EQ(sum("pg", "pg_money", "m").toStdString(), "765.43");
}
