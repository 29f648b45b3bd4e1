// Database types through the one-shot worker and the Java layer, on SQLite
// and H2: what a bound cell writes to the workbook (its field's type, not
// the designer's), SQLite columns whose values are not all of the declared
// type, and statistics over 64-bit integers. One template holds every case
// in a column of its own, so one mission per output covers them all. The
// program starts Java itself; ctest runs this suite apart (label "jvm").
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <iterator>

#include "spreadsheet/model/HCellData.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/services/jobrunner1/Jobrunner1Fixture.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;
using TestSupport::readFile;

// SQLite keeps a type per value: each table declares the type its values
// are read by, and some hold values of other kinds.
const char s_liteScript[] = R"(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.executescript('''
create table ints (k integer, n INTEGER);
insert into ints values (1, 1), (2, 2);
create table moments (k integer, t DATETIME);
insert into moments values (1, '1900-02-28 12:00:00'), (2, '2024-03-05 09:07:05');
create table mixed (k integer, v INTEGER);
insert into mixed values (1, 1), (2, 2.5), (3, 'N/A');
create table days (k integer, d DATE);
insert into days values (1, '2024-01-02'), (2, 'N/A'), (3, '1900-02-29'), (4, '2024-3-5');
create table untyped (k integer, u);
insert into untyped values (1, 1), (2, 2.5), (3, 'x');
create table big (k integer, v INTEGER);
insert into big values (1, 9007199254740992), (2, 9007199254740993);
''')
con.commit()
)";

// A list in row 2 of its own column over the query's field, whose
// designer set the given data type.
struct ListCase {
    const char *conn;
    const char *field;
    const char *query;
    QVariant::Type design;
};

const ListCase s_lists[] = {
    // A: integers under a cell designed as text.
    { "lite", "n", "select n from ints order by k", QVariant::String },
    // B: the same on H2.
    { "h2", "h", R"(select cast(7 as integer) as "h" union all select cast(8 as integer))",
        QVariant::String },
    // C: date-times under a cell designed as a date keep their time.
    { "lite", "t", "select t from moments order by k", QVariant::Date },
    // D: the same on H2.
    { "h2", "ts", R"(select timestamp '2024-03-05 09:07:05' as "ts")", QVariant::Date },
    // E: an INTEGER column holding a real and a text.
    { "lite", "v", "select v from mixed order by k", QVariant::Double },
    // F: a DATE column holding texts that are no dates.
    { "lite", "d", "select d from days order by k", QVariant::Date },
    // G: a column without a declared type, its first value an integer,
    // selected under another name.
    { "lite", "w", "select u as w from untyped order by k", QVariant::String },
};

// 2^53 and 2^53 + 1, which are one double, in both orders: a comparison of
// doubles keeps the first of the two as maximum and minimum alike.
const char *const s_bigQueries[][2] = {
    { "lite", "select v from big order by k" },
    { "lite", "select v from big order by k desc" },
    { "h2", R"(select v as "v" from (values (1, cast(9007199254740992 as bigint)), )"
            R"((2, cast(9007199254740993 as bigint))) as t(k, v) order by k)" },
    { "h2", R"(select v as "v" from (values (1, cast(9007199254740992 as bigint)), )"
            R"((2, cast(9007199254740993 as bigint))) as t(k, v) order by k desc)" },
};

class JvmJobrunner1Types : public Jobrunner1Fixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(installProgram());
        ASSERT_NO_FATAL_FAILURE(installJava());
        const QString conn = m_platform.platformPath() + QStringLiteral("/conn");
        ASSERT_TRUE(QDir().mkpath(conn));
        connFile = conn + QStringLiteral("/conn.json");
        m_platform.writeFile(QStringLiteral("conn/conn.json"),
            R"([{"connName":"lite","connType":"sqlite","url":"types.db"},
                {"connName":"h2","connType":"h2","dbName":"types"}])");
        TestSupport::runTool(QStringLiteral("python3"),
            { QStringLiteral("-c"), QString::fromLatin1(s_liteScript),
                conn + QStringLiteral("/types.db") });
        ASSERT_TRUE(QFile::exists(conn + QStringLiteral("/types.db")));

        templateFile = m_platform.root() + QStringLiteral("/types.cel");
        HTabulex design(nullptr, 1);
        const Design d { &design, design.getDBSheetByIndex(0) };
        d.sheet->setColumnCount(16);
        d.sheet->setRowCount(16);
        // Room for a date-time and 17 digits in the document.
        for (int column = 1; column <= 7; ++column)
            d.sheet->setColumnWidth(column, column >= 2 && column <= 5 ? 150 : 60);
        int x = 1;
        for (const ListCase &c : s_lists) {
            const QString source = QStringLiteral("list") + QString::number(x);
            d.text(x, 1, source);
            d.bind(x, 2, source, QString::fromLatin1(c.field), ExpansionFixtures::List);
            d.sheet->getCellDataP(x, 2, true)->setDataType(c.design);
            design.addDataSource(source, QString::fromLatin1(c.conn), QString::fromUtf8(c.query));
            ++x;
        }
        // H: integers of a query run per value of A (its left parent) under a
        // cell designed as text.
        d.text(x, 1, QStringLiteral("child"));
        HDBCellData *child = d.bind(x, 2, QStringLiteral("child"), QStringLiteral("c"),
            ExpansionFixtures::List);
        Design::leftParent(child, HCell(1, 2));
        design.addDataSource(QStringLiteral("child"), QStringLiteral("lite"),
            QStringLiteral("select k * 100 as c from ints where n = @{parent.A2}"));
        // Rows 4 to 6, below the lists: "max", "min" and "sum" over each
        // order and database, a statistic cell designed as text each.
        for (int i = 0; i < int(std::size(s_bigQueries)); ++i)
            design.addDataSource(QStringLiteral("big") + QString::number(i),
                QString::fromLatin1(s_bigQueries[i][0]), QString::fromLatin1(s_bigQueries[i][1]));
        const struct {
            const char *label;
            HDBStyle::HStatisticsType type;
        } rows[] = { { "max", HDBStyle::StatisticsType_Max },
            { "min", HDBStyle::StatisticsType_Min }, { "sum", HDBStyle::StatisticsType_Sum } };
        for (int r = 0; r < 3; ++r) {
            d.text(1, 4 + r, QString::fromLatin1(rows[r].label));
            for (int i = 0; i < int(std::size(s_bigQueries)); ++i) {
                HDBCellData *b = d.bind(2 + i, 4 + r, QStringLiteral("big") + QString::number(i),
                    QStringLiteral("v"), ExpansionFixtures::Stat);
                b->setStatisticType(rows[r].type);
            }
        }
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }

    // Exit status of the mission of the export type.
    int runExport(const char *type)
    {
        QDir(exportDir).removeRecursively();
        QStringList items = missionItems(QString::fromLatin1(type));
        items[HMission::ConnFileItem] = connFile;
        return runMission(items, 300000);
    }

    QString connFile;
};

// The first sheet's cells of rows 2 to 5 (the lists) as "A2 n 1" (number),
// "A4 s N/A" (text, shared or inline), in row order.
QString workbookCells(const QString &file)
{
    return TestSupport::runTool(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral(
                "import re, sys, zipfile\n"
                "from xml.etree import ElementTree as ET\n"
                "ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}\n"
                "z = zipfile.ZipFile(sys.argv[1])\n"
                "shared = []\n"
                "if 'xl/sharedStrings.xml' in z.namelist():\n"
                "    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns):\n"
                "        shared.append(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))\n"
                "sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))\n"
                "for c in sheet.iter('{%s}c' % ns['m']):\n"
                "    ref = c.get('r')\n"
                "    if not 2 <= int(re.sub('[A-Z]', '', ref)) <= 5: continue\n"
                "    t = c.get('t')\n"
                "    v = c.find('m:v', ns)\n"
                "    if t == 's': print(ref, 's', shared[int(v.text)])\n"
                "    elif t == 'inlineStr': print(ref, 's', ''.join(x.text or '' for x in c.iter('{%s}t' % ns['m'])))\n"
                "    elif v is not None: print(ref, 'n', v.text)\n"),
            file });
}

} // namespace

// The workbook: each value as its field's type gives it, a value of
// another kind in an SQLite column as what it is, and each mixed column
// named once on standard error.
TEST_F(JvmJobrunner1Types, WorkbookCellsTakeTheDataTypes)
{
    ASSERT_EQ(runExport("4"), 0) << readFile(exportDir + "/error.json").constData();
    const QString cells = workbookCells(exportDir + QStringLiteral("/exportReport.xlsx"));
    EXPECT_EQ(cells.toStdString(),
        // Integers under cells designed as text are numbers (A, B); a
        // date-time under a date keeps its time (C3, D2; C2 lies before
        // 1900-03-01, which has no serial, and stays its text).
        "A2 n 1\nB2 n 7\nC2 s 1900-02-28 12:00:00\nD2 n 45356.37991898148\n"
        // An INTEGER column with a real and a text (E), a DATE column with
        // texts that are no dates (F), a column without a type (G).
        // H: the per-parent query's integers are numbers too.
        "E2 n 1\nF2 n 45293\nG2 s 1\nH2 n 100\n"
        "A3 n 2\nB3 n 8\nC3 n 45356.37991898148\nE3 n 2.5\nF3 s N/A\nG3 s 2.5\nH3 n 200\n"
        "E4 s N/A\nF4 s 1900-02-29\nG4 s x\n"
        "F5 s 2024-3-5\n");
    for (const char *column : { "column v:", "column d:", "column w:" }) {
        EXPECT_EQ(standardError.count(QString::fromLatin1(column)), 1)
            << column << "\n" << standardError.toStdString();
    }
    EXPECT_EQ(standardError.count(QStringLiteral("declared type")), 3)
        << standardError.toStdString();
}

// The shown texts of the document: date-times keep their time, and the
// statistics over 2^53 and 2^53 + 1 (B, C on SQLite, D, E on H2, both
// orders) are exact.
TEST_F(JvmJobrunner1Types, ShownTextsKeepTheValues)
{
    ASSERT_EQ(runExport("3"), 0) << readFile(exportDir + "/error.json").constData();
    const QString text = TestSupport::runTool(QStringLiteral("pdftotext"),
        { QStringLiteral("-layout"), exportDir + QStringLiteral("/exportReport.pdf"),
            QStringLiteral("-") });
    EXPECT_EQ(text.count(QStringLiteral("1900-02-28 12:00:00")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("2024-03-05 09:07:05")), 2) << text.toStdString();
    const struct {
        const char *label;
        const char *value;
    } rows[] = { { "max", "9007199254740993" }, { "min", "9007199254740992" },
        { "sum", "18014398509481985" } };
    for (const auto &row : rows) {
        QString line;
        for (const QString &l : text.split(QLatin1Char('\n')))
            if (l.startsWith(QLatin1String(row.label)))
                line = l.simplified();
        EXPECT_EQ(line.toStdString(),
            QStringLiteral("%1 %2 %2 %2 %2").arg(QLatin1String(row.label), QLatin1String(row.value))
                .toStdString());
    }
}
