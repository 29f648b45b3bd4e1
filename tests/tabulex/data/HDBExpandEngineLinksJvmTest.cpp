// Hyperlinks and repaint regions of generated output over an SQLite database
// made from tests/data/tabulex/data/links.sql, through the real Java
// database layer and the generation driver: regions in A3, their cities in
// B3 under them, the cities' amounts (C3) and notes (D3) listed under those.
// One virtual machine per process: ctest runs the suite JvmOccurrenceLinks in a process
// of its own.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ReportFixture.h"
#include "tests/tabulex/engine/EngineSteps.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;

// South's city as stored.
const QString s_hostile = QStringLiteral("O'Brien \\ \"); hacked=1; (\"\nx");
// The same as an entry of a "Params" list, and before a URL's "?": its ";"
// and "=" add no entry and no query.
const QString s_hostileListed = QStringLiteral("O'Brien \\ \")%3B hacked%3D1%3B (\"\nx");
// Compared with the listed form, spaces are encoded as well, while ";" stays as it is, since it
// separates nothing in a URL's path.
const QString s_hostileInPath = QStringLiteral("O'Brien%20\\%20\");%20hacked%3D1;%20(\"\nx");
// West's city as stored. It stays unchanged as an ordinary value and matters only where it would
// begin a link's address.
const QString s_script = QStringLiteral("javascript:alert(1)");

class JvmOccurrenceLinks : public JvmReportFixture<JvmOccurrenceLinks> {
protected:
    static void SetUpTestSuite()
    {
        // The one connection, "lite", is the name that the data sources of these tests refer to;
        // its database is filled from the SQL file before the machine is used.
        startDatabases(R"([{"IsEncoded":false,"connName":"lite","url":"lite.db"}])", {},
            { QStringLiteral("tabulex/data/links.sql") });
    }
};

// Row 1 a title, row 2 the heads and the sum of all amounts in E2, row 3
// the data: region (group), city (group under it), amount and note (lists
// under the city); C8 a text five design rows below the data.
void buildTemplate(HTabulex *report, HDBSheet *s)
{
    // Coordinates are column first, then row: (5, 2) is E2 and (1, 3) is A3.
    const Design d { report, s };
    s->setSheetName(QStringLiteral("Main"));
    d.text(1, 1, QStringLiteral("Links"));
    d.text(1, 2, QStringLiteral("Region"));
    d.text(2, 2, QStringLiteral("City"));
    d.text(3, 2, QStringLiteral("Amount"));
    d.text(4, 2, QStringLiteral("Note"));
    // It has no parent cell, so it sums the whole data set: 10 + 20 + 5 + 7 + 1 = 43, the value
    // that links to E2 show for every city.
    HDBCellData *sum
        = d.bind(5, 2, QStringLiteral("sales"), QStringLiteral("amount"), ExpansionFixtures::Stat);
    sum->setStatisticType(HDBStyle::StatisticsType_Sum);
    d.numeric(5, 2);
    d.bind(1, 3, QStringLiteral("sales"), QStringLiteral("region"), ExpansionFixtures::Group);
    // The left parents form the tree on which cell references depend: region, then city, then
    // amount and note side by side. A city therefore sees only its own amounts, while amount and
    // note are no parents of each other.
    HDBCellData *city
        = d.bind(2, 3, QStringLiteral("sales"), QStringLiteral("city"), ExpansionFixtures::Group);
    Design::leftParent(city, HCell(1, 3));
    HDBCellData *amount
        = d.bind(3, 3, QStringLiteral("sales"), QStringLiteral("amount"), ExpansionFixtures::List);
    Design::leftParent(amount, HCell(2, 3));
    d.numeric(3, 3);
    HDBCellData *note
        = d.bind(4, 3, QStringLiteral("sales"), QStringLiteral("note"), ExpansionFixtures::List);
    Design::leftParent(note, HCell(2, 3));
    // The five records turn the single data row into five, which moves this text down by four
    // rows, from 8 to 12. The repaint test relies on that target row.
    d.text(3, 8, QStringLiteral("foot"));
    // The order by k fixes the sequence of groups and details, on which every expected list
    // depends.
    report->addDataSource(QStringLiteral("sales"), QStringLiteral("lite"),
        QStringLiteral("select k, region, city, amount, note from sales order by k"));
}

// The expanders of a design cell by output row.
QList<HDBCellExpander *> occurrences(HDBExpandEngine *engine, const HCell &cell)
{
    // Usable only after generation, since it reads the engine's models and row numbers. The
    // expanders are collected from the groups of all owners and then sorted, because the table's
    // own order says nothing about the output. A cell without a model gives an empty list.
    QList<HDBCellExpander *> all;
    HDBCellModel *m = engine->m_cellModelMap->value(cell);
    if (!m)
        return all;
    for (const HExpanderGroup &g : qAsConst(m->m_ownerTable))
        g.appendTo(all);
    // Expanders point to row objects, not numbers; m_rowIndexes translates the first row of each
    // into its output position.
    std::sort(all.begin(), all.end(), [engine](HDBCellExpander *a, HDBCellExpander *b) {
        return engine->m_rowIndexes.value(a->m_firstRow)
            < engine->m_rowIndexes.value(b->m_firstRow);
    });
    return all;
}

QJsonArray arrayOf(const QString &text)
{
    // Text that is not valid JSON, or not an array, gives an empty array, so broken output appears
    // as a wrong size or an empty value and not as a crash.
    return QJsonDocument::fromJson(text.toUtf8()).array();
}
QJsonObject objectOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString scriptGlobal(const char *name)
{
    // typeof answers "undefined" for a name that was never set instead of raising an error.
    // South's city contains "hacked=1"; if its quotes ended a script string early, that assignment
    // would run and the answer would change to "number".
    QString seen;
    HPyExpr::runCalcExpr(
        QStringLiteral("typeof ") + QLatin1String(name), QString(), seen, QString());
    return seen;
}

} // namespace

TEST_F(JvmOccurrenceLinks, HyperlinksTakeTheValuesOfTheirOccurrence)
{
    report->removeSheet_i(1);
    HDBSheet *s = report->getDBSheetByIndex(0);
    buildTemplate(report.get(), s);
    // One link object per case, all on the city cell.
    const QStringList params = {
        QStringLiteral("c=B3"), // its own value
        QStringLiteral("r=A3"), // the group above
        QStringLiteral("a=C3"), // the details below
        QStringLiteral("n=D3"), // details whose first value is empty
        QStringLiteral("t=E2"), // an unrelated cell
        QStringLiteral("z=Z9"), // no model
        QStringLiteral("a = 1 ; b=B3"), // spaces and no final ";"
        QStringLiteral("q='B3';l=b3;o=B03;d=$B$3;"), // not references
    };
    QJsonArray links;
    for (const QString &p : params)
        links.append(QJsonObject { { QStringLiteral("Params"), p } });
    // All cases share one array, so the groups are found by offset: eight Params entries put the
    // first Url at 8, and four Urls put the first Templet at 12. A case inserted in one group must
    // be added to the matching expected list in the same position.
    const int firstUrl = links.size();
    const QStringList urls = {
        QStringLiteral("http://h/p?c=B3"), // no "&": kept
        QStringLiteral("=B3&r=A3"), // leading "=" dropped
        QStringLiteral("http://h/p?x=A3&y=A30"), // =A3 and =A30 apart
        QStringLiteral("http://h/p?n=D3&c=B3"), // values in the query encoded
    };
    for (const QString &u : urls)
        links.append(QJsonObject { { QStringLiteral("Url"), u } });
    const int firstTemplet = links.size();
    // Three forms of Templet: plain text keeps its tempId; a formula, recognised despite the
    // blanks around it, replaces an existing tempId; and a formula without a tempId gains one.
    links.append(QJsonObject { { QStringLiteral("Templet"), QStringLiteral("plain") },
        { QStringLiteral("tempId"), QStringLiteral("keep") } });
    links.append(QJsonObject { { QStringLiteral("Templet"), QStringLiteral(" =\"T_\"+B3 ") },
        { QStringLiteral("tempId"), QStringLiteral("old") } });
    links.append(QJsonObject { { QStringLiteral("Templet"), QStringLiteral("=\"T_\"+@{p}") } });
    // Neither an entry that is no object nor a Params value that is no string can hold references;
    // both must come through unchanged and in place, or the offsets of the entries would shift.
    links.append(5);
    links.append(QJsonObject { { QStringLiteral("Params"), 3 }, { QStringLiteral("X"), true } });
    s->getCellDataP(2, 3, true)
        ->setHyperlink(QString::fromUtf8(QJsonDocument(links).toJson(QJsonDocument::Compact)));
    // The note cell passes all amounts: the amounts are no parent of it.
    s->getCellDataP(4, 3, true)->setHyperlink(QStringLiteral("[{\"Params\":\"all=C3\"}]"));
    // The parameter holds the same awkward text as South's city, so formulas are tested with
    // quotes and a line break from both a parameter and a cell.
    EngineSteps::addParam(*report, "p", HReportParam::Text, s_hostile);

    // Has to exist before generation starts, as it collects the warnings issued during its
    // lifetime.
    const TestSupport::CategoryWarnings warnings("tabulex.template");
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    HDBExpandEngine *engine = report->expandEngineList().first();
    const QList<HDBCellExpander *> cities = occurrences(engine, HCell(2, 3));
    ASSERT_EQ(cities.size(), 4);

    // Values in a query are encoded completely, unlike the one before the "?", in which quotes,
    // brackets and ";" remain.
    const QString encodedHostile = QString::fromLatin1(QUrl::toPercentEncoding(s_hostile));
    // Oslo shows the rules: its amounts join to "10,20"; its notes to ",n2", where the comma keeps
    // the place of the empty first one; Z9 gives an empty value. In the third URL "=A30" becomes
    // empty and not "North0", so the longer reference is not read as A3 followed by 0. Bergen's
    // note a&b=c#d has only "=" encoded in a Params list, but "&", "=" and "#" in a query.
    const struct {
        QString city;
        QStringList params;
        QStringList urls;
        QString templet;
    } expected[] = {
        { QStringLiteral("Oslo"),
            { "c=Oslo;", "r=North;", "a=10,20;", "n=,n2;", "t=43;", "z=;", "a=1;b=Oslo;",
                "q='B3';l=b3;o=B03;d=$B$3;" },
            { "http://h/p?c=B3", "Oslo&r=North",
                "http://h/p?x=North&y=", "http://h/p?n=%2Cn2&c=Oslo" },
            QStringLiteral("T_Oslo") },
        { QStringLiteral("Bergen"),
            { "c=Bergen;", "r=North;", "a=5;", "n=a&b%3Dc#d;", "t=43;", "z=;", "a=1;b=Bergen;",
                "q='B3';l=b3;o=B03;d=$B$3;" },
            { "http://h/p?c=B3", "Bergen&r=North",
                "http://h/p?x=North&y=", "http://h/p?n=a%26b%3Dc%23d&c=Bergen" },
            QStringLiteral("T_Bergen") },
        { s_hostile,
            { "c=" + s_hostileListed + ";", "r=South;", "a=7;", "n=x;", "t=43;", "z=;",
                "a=1;b=" + s_hostileListed + ";", "q='B3';l=b3;o=B03;d=$B$3;" },
            { "http://h/p?c=B3", s_hostileInPath + "&r=South",
                "http://h/p?x=South&y=", "http://h/p?n=x&c=" + encodedHostile },
            "T_" + s_hostile },
        { s_script,
            { "c=" + s_script + ";", "r=West;", "a=1;", "n=w;", "t=43;", "z=;",
                "a=1;b=" + s_script + ";", "q='B3';l=b3;o=B03;d=$B$3;" },
            // A value that makes the link a script empties it.
            { "http://h/p?c=B3", "",
                "http://h/p?x=West&y=", "http://h/p?n=w&c=javascript%3Aalert%281%29" },
            "T_" + s_script },
    };
    for (int i = 0; i < cities.size(); ++i) {
        const auto &want = expected[i];
        SCOPED_TRACE(want.city.toStdString());
        ASSERT_TRUE(engine->m_expanderHyperlinks.contains(cities.at(i)));
        // The computed links are kept per occurrence, not in the design cell, so each city has its
        // own array of the same length as the template's.
        const QJsonArray got = arrayOf(engine->m_expanderHyperlinks.value(cities.at(i)));
        ASSERT_EQ(got.size(), links.size());
        for (int k = 0; k < want.params.size(); ++k)
            EXPECT_EQ(got.at(k).toObject().value("Params").toString(), want.params.at(k)) << k;
        for (int k = 0; k < want.urls.size(); ++k)
            EXPECT_EQ(got.at(firstUrl + k).toObject().value("Url").toString(), want.urls.at(k))
                << k;
        EXPECT_EQ(got.at(firstTemplet).toObject(),
            (QJsonObject { { "Templet", "plain" }, { "tempId", "keep" } }));
        EXPECT_EQ(got.at(firstTemplet + 1).toObject(),
            (QJsonObject { { "Templet", want.templet }, { "tempId", want.templet } }));
        // Depends on the parameter alone and is therefore the same for all four cities.
        EXPECT_EQ(got.at(firstTemplet + 2).toObject(),
            (QJsonObject { { "Templet", "T_" + s_hostile }, { "tempId", "T_" + s_hostile } }));
        EXPECT_EQ(got.at(firstTemplet + 3), QJsonValue(5));
        EXPECT_EQ(
            got.at(firstTemplet + 4).toObject(), (QJsonObject { { "Params", 3 }, { "X", true } }));
    }
    EXPECT_EQ(scriptGlobal("hacked"), QStringLiteral("undefined"));
    // Only West's second URL is emptied, and exactly one warning is expected for the whole run,
    // naming the cell it concerns.
    ASSERT_EQ(warnings.messages().size(), 1)
        << warnings.messages().join('\n').toStdString();
    EXPECT_TRUE(warnings.messages().first().contains(QStringLiteral("B3")));

    // Siblings pass each other's values in output order, all of them.
    for (HDBCellExpander *note : occurrences(engine, HCell(4, 3)))
        EXPECT_EQ(engine->m_expanderHyperlinks.value(note),
            QStringLiteral("[{\"Params\":\"all=10,20,5,7,1;\"}]"));
}

TEST_F(JvmOccurrenceLinks, ShapeLinksPassWholeDataSetsAndTargetSheetsStayText)
{
    report->removeSheet_i(1);
    HDBSheet *s = report->getDBSheetByIndex(0);
    buildTemplate(report.get(), s);
    // The test keeps this pointer because generation replaces the references in the shape's own
    // hyperlink, which is read again afterwards.
    auto *shape = new HGraphicsRectItem(0, 0, 10, 10);
    shape->setHyperlink(QStringLiteral(
        "[{\"Params\":\"c=B3;a=C3;z=Z9\",\"Url\":\"=B3&x=1\",\"Templet\":\"=\\\"T_\\\"+@{p}\"}]"));
    s->getGraphicsSceneP()->addItem(shape);
    s->getCellDataP(2, 3, true)
        ->setHyperlink(QStringLiteral(
            "[{\"sheetName\":\"=\\\"S_\\\"+B3\"},{\"sheetName\":\"=B3.length+@{p}\"}]"));
    // The second sheetName formula adds a number to this text, which a script joins: for Oslo the
    // result is "4" followed by the parameter's value.
    EngineSteps::addParam(*report, "p", HReportParam::Text, s_hostile);

    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    // A shape belongs to no occurrence, so B3 stands for all cities of the data set. Unlike in a
    // cell's link, texts appear here as quoted script strings, with ";" and "=" encoded afterwards
    // so that they split no entry; the numeric amounts stay bare.
    const QString cities = QStringLiteral("\"Oslo\",\"Bergen\",")
        + HParamValue::scriptString(s_hostile).replace(QLatin1Char(';'), QLatin1String("%3B"))
              .replace(QLatin1Char('='), QLatin1String("%3D"))
        + QStringLiteral(",\"javascript:alert(1)\"");
    const QJsonObject link = arrayOf(shape->hyperlink()).at(0).toObject();
    EXPECT_EQ(link.value("Params").toString(), "c=" + cities + ";a=10,20,5,7,1;z=;");
    EXPECT_EQ(link.value("Url").toString(), QStringLiteral("=B3&x=1")) << "shapes keep their Url";
    EXPECT_EQ(link.value("Templet").toString(), "T_" + s_hostile);
    EXPECT_EQ(link.value("tempId").toString(), "T_" + s_hostile);

    // The target sheet of a cell's link is computed when the sheet is
    // written.
    const HReportSheet *out = report->expandEngineList().first()->m_reportSheet;
    // The names are gathered from all cells with a link and sorted on both sides, so the test does
    // not depend on the order in which the sheet stores them. Four cities with two links each make
    // eight names.
    QStringList names;
    for (const QString &text : qAsConst(out->cellHyperlinks)) {
        const QJsonArray items = arrayOf(text);
        names << items.at(0).toObject().value("sheetName").toString()
              << items.at(1).toObject().value("sheetName").toString();
    }
    names.sort();
    // A script's length and QString::size() both count UTF-16 units, so the expected numbers can
    // be taken from the strings: 4 for Oslo, 6 for Bergen.
    QStringList want
        = { "S_Oslo", "S_Bergen", "S_" + s_hostile, "S_" + s_script, QString::number(4) + s_hostile,
              QString::number(6) + s_hostile, QString::number(s_hostile.size()) + s_hostile,
              QString::number(s_script.size()) + s_hostile };
    want.sort();
    EXPECT_EQ(names, want);
    EXPECT_EQ(scriptGlobal("hacked"), QStringLiteral("undefined"));
}

TEST_F(JvmOccurrenceLinks, RepaintRegionsNameFirstOccurrencesAndExecutedTargets)
{
    report->removeSheet_i(1);
    HDBSheet *s = report->getDBSheetByIndex(0);
    buildTemplate(report.get(), s);
    EngineSteps::addParam(*report, "p", HReportParam::Text, s_hostile);
    // On the amounts: regions on the region, city and amount cells (true,
    // false and failing conditions), one without a model, three that are
    // not regions; shape entries; a condition over the hostile parameter.
    s->getDBCellDataP(HCell(3, 3), true)
        ->setRepaintRegions(QStringLiteral(
            "{\"MainSheetName\":\"Main\",\"Regions\":[{\"X\":1,\"Y\":3},"
            "{\"X\":2,\"Y\":3,\"ExprStr\":\"1>2\"},{\"X\":3,\"Y\":3,\"ExprStr\":\"nosuch(\"},"
            "{\"X\":9,\"Y\":9},{\"X\":\"1\",\"Y\":3},7,{\"X\":3,\"Y\":8,\"ExprStr\":\"\"}],"
            "\"Shapes\":[{\"Name\":\"s1\",\"Color\":\"red\"},"
            "{\"Name\":\"s2\",\"ExprStr\":\"@{p}.indexOf(\\\"hacked\\\")>0\"},"
            "{\"Name\":\"s3\",\"ExprStr\":\"@{p}==\\\"x\\\"\"},{\"ExprStr\":\"true\"},4,"
            "{\"Name\":\"s5\",\"ExprStr\":5}],"
            "\"Params\":\"a=C3;r=A3\",\"Other\":[1]}"));
    // On the notes: an unknown main sheet means the first.
    s->getDBCellDataP(HCell(4, 3), true)
        ->setRepaintRegions(
            QStringLiteral("{\"MainSheetName\":\"Nope\",\"Regions\":[{\"X\":3,\"Y\":8}]}"));
    // On the regions: without a main sheet no region stays; "Shapes" that
    // is no array is carried over.
    s->getDBCellDataP(HCell(1, 3), true)
        ->setRepaintRegions(QStringLiteral("{\"Regions\":[{\"X\":1,\"Y\":3}],\"Shapes\":5,"
                                           "\"Params\":\"c=B3\",\"MainSheetName\":1}"));

    // On the cities: no main sheet at all.
    s->getDBCellDataP(HCell(2, 3), true)
        ->setRepaintRegions(QStringLiteral("{\"Regions\":[{\"X\":1,\"Y\":3}]}"));

    // All conditions and positions are settled during this run; the checks below only read the
    // results, which are stored per occurrence.
    ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
    HDBExpandEngine *engine = report->expandEngineList().first();

    // Of seven entries four remain: the cell without a model, the one whose X is a string and the
    // bare 7 are dropped. An absent or empty condition counts as true, a failing one as false. X
    // and Y become output positions, so C8 appears as row 12, while the data cells keep row 3,
    // their first occurrence, whichever amount carries the list.
    const QJsonArray regions = arrayOf(QStringLiteral(
        "[{\"X\":1,\"Y\":3,\"IsExec\":true},{\"X\":2,\"Y\":3,\"ExprStr\":\"1>2\",\"IsExec\":false},"
        "{\"X\":3,\"Y\":3,\"ExprStr\":\"nosuch(\",\"IsExec\":false},"
        "{\"X\":3,\"Y\":12,\"ExprStr\":\"\",\"IsExec\":true}]"));
    // Unlike regions, shape entries are all retained, even the bare 4, which gets no IsExec. The
    // condition keeps its original wording with "@{p}" in it, and one that is no string counts as
    // false.
    const QJsonArray shapes = arrayOf(QStringLiteral(
        "[{\"Name\":\"s1\",\"Color\":\"red\",\"IsExec\":true},"
        "{\"Name\":\"s2\",\"ExprStr\":\"@{p}.indexOf(\\\"hacked\\\")>0\",\"IsExec\":true},"
        "{\"Name\":\"s3\",\"ExprStr\":\"@{p}==\\\"x\\\"\",\"IsExec\":false},"
        "{\"ExprStr\":\"true\",\"IsExec\":true},4,{\"Name\":\"s5\",\"ExprStr\":5,\"IsExec\":false}"
        "]"));
    // Seen from an amount, C3 is that amount itself, so the first two entries differ (10 and 20)
    // although both belong to Oslo; the region comes from the group above.
    const QStringList params
        = { "a=10;r=North;", "a=20;r=North;", "a=5;r=North;", "a=7;r=South;", "a=1;r=West;" };
    const QList<HDBCellExpander *> amounts = occurrences(engine, HCell(3, 3));
    ASSERT_EQ(amounts.size(), params.size());
    for (int i = 0; i < amounts.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject got = objectOf(engine->m_expanderRepaintRegions.value(amounts.at(i)));
        EXPECT_EQ(got.value("MainSheetName"), QJsonValue("Main"));
        EXPECT_EQ(got.value("Regions").toArray(), regions);
        EXPECT_EQ(got.value("Shapes").toArray(), shapes);
        EXPECT_EQ(got.value("Params"), QJsonValue(params.at(i)));
        EXPECT_EQ(got.value("Other"), QJsonValue(QJsonArray { 1 }));
        // The five keys checked above are the complete object; nothing is added beside them.
        EXPECT_EQ(got.size(), 5);
    }
    // The unknown name is written back as it was, although the region was resolved on the first
    // sheet: its row 8 became 12.
    for (HDBCellExpander *note : occurrences(engine, HCell(4, 3)))
        EXPECT_EQ(engine->m_expanderRepaintRegions.value(note),
            QStringLiteral(
                "{\"MainSheetName\":\"Nope\",\"Regions\":[{\"X\":3,\"Y\":12,\"IsExec\":true}]}"));
    // From a region, B3 means the cities below it, hence two for North. The same encoding as in a
    // link's Params applies, so South's city adds no entry.
    const QStringList regionParams
        = { "c=Oslo,Bergen;", "c=" + s_hostileListed + ";", "c=" + s_script + ";" };
    const QList<HDBCellExpander *> heads = occurrences(engine, HCell(1, 3));
    ASSERT_EQ(heads.size(), regionParams.size());
    for (int i = 0; i < heads.size(); ++i) {
        const QJsonObject got = objectOf(engine->m_expanderRepaintRegions.value(heads.at(i)));
        EXPECT_EQ(got.value("Regions").toArray(), QJsonArray());
        EXPECT_EQ(got.value("Shapes"), QJsonValue(5));
        EXPECT_EQ(got.value("Params"), QJsonValue(regionParams.at(i)));
    }
    // The empty array is written even though nothing remains in it, and no other key appears.
    for (HDBCellExpander *city : occurrences(engine, HCell(2, 3)))
        EXPECT_EQ(engine->m_expanderRepaintRegions.value(city), QStringLiteral("{\"Regions\":[]}"));
    // Collects the targets whose condition held, each name once: cells as column_row, shapes by
    // name. 2_3 and 3_3 are absent because their conditions gave false or failed, as are s3 and
    // s5, and the shape entry without a name has nothing to register.
    EXPECT_EQ(report->repaintRegionNames().keys(), (QStringList { "1_3", "3_12", "s1", "s2" }));
    EXPECT_EQ(scriptGlobal("hacked"), QStringLiteral("undefined"));
}

TEST_F(JvmOccurrenceLinks, RegionsOfALaterPagedSheetCountItsRepeatedRows)
{
    // The first sheet's shape names a cell of the second, paged sheet below
    // a list long enough for several pages, each starting with the title
    // row again.
    HDBSheet *first = report->getDBSheetByIndex(0);
    // This test needs both sheets of the report, whereas the others remove one.
    HDBSheet *second = report->getDBSheetByIndex(1);
    first->setSheetName(QStringLiteral("First"));
    first->setSingleCellText(1, 1, QStringLiteral("first"), QString());
    const Design d { report.get(), second };
    second->setSheetName(QStringLiteral("Second"));
    d.text(1, 1, QStringLiteral("Title"));
    second->setFixedRowCount(2);
    d.bind(1, 2, QStringLiteral("nums"), QStringLiteral("k"), ExpansionFixtures::List);
    d.text(1, 3, QStringLiteral("end"));
    // Counts from 1 to 200 inside the query itself, so the list's length does not depend on the
    // SQL file.
    report->addDataSource(QStringLiteral("nums"), QStringLiteral("lite"),
        QStringLiteral("with recursive n(k) as (select 1 union all select k + 1 from n "
                       "where k < 200) select k from n"));
    auto *shape = new HGraphicsRectItem(0, 0, 10, 10);
    shape->setName(QStringLiteral("sh"));
    // The target lies on a sheet that comes after the shape's own, so its final row is known only
    // once that sheet has been expanded and paged. The shape also names itself, which gives
    // repaint.json one entry of each kind.
    shape->setRepaintRegions(
        QStringLiteral("{\"MainSheetName\":\"Second\",\"Regions\":[{\"X\":1,\"Y\":3}],"
                       "\"Shapes\":[{\"Name\":\"sh\"}]}"));
    first->getGraphicsSceneP()->addItem(shape);

    // The page files take the repaint targets along.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes the report to a directory instead of only generating the sheets, because repaint.json
    // is part of what is checked.
    ASSERT_EQ(report->outputReport_i(dir.path(), true, true, false, false, false, false), 0);
    HDBExpandEngine *engine = report->expandEngineList().at(1);
    // value(0) gives null for an empty list, so a cell that was not expanded fails the next check
    // instead of crashing.
    HDBCellExpander *end = occurrences(engine, HCell(1, 3)).value(0);
    ASSERT_NE(end, nullptr);
    const int endRow = engine->m_rowIndexes.value(end->m_firstRow);
    // Without repetition the title takes row 1, the 200 numbers rows 2 to 201 and the text row
    // 202; anything greater must come from repeated title rows.
    EXPECT_GT(endRow, 202) << "the title row is repeated on later pages";
    // Confirms that the engine's row number and the written sheet agree, since the checks below
    // use that number as the reference.
    EXPECT_EQ(engine->m_reportSheet->getCellText(1, endRow), QStringLiteral("end"));
    // The region's row 3 has become the paged row. The texts are compared whole, so the order of
    // keys counts as well.
    EXPECT_EQ(shape->repaintRegions().toStdString(),
        QStringLiteral("{\"MainSheetName\":\"Second\",\"Regions\":[{\"X\":1,\"Y\":%1,"
                       "\"IsExec\":true}],\"Shapes\":[{\"Name\":\"sh\",\"IsExec\":true}]}")
            .arg(endRow)
            .toStdString());
    QFile targets(dir.path() + QStringLiteral("/repaint.json"));
    ASSERT_TRUE(targets.open(QIODevice::ReadOnly));
    // The file holds only the names of the targets, in the same column_row form as
    // repaintRegionNames().
    EXPECT_EQ(targets.readAll().toStdString(),
        QStringLiteral("[\"1_%1\",\"sh\"]").arg(endRow).toStdString());
}
