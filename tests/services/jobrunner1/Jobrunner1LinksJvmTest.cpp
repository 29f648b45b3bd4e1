// Values that leave the report for another template or a link, run through
// the one-shot worker over the demo database: each reaches its reader as the
// caller's characters, in the form the reader's list or URL part takes, so
// no value adds a parameter, ends a template reference, reads as a cell
// reference or moves a part of a URL. The hostile texts come as user
// information, so they need no form of their own in the parameter text.
// The program starts Java itself; ctest runs this suite apart (label "jvm").
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "spreadsheet/model/HCellData.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/template/HTabulexOption.h"
#include "tests/services/jobrunner1/Jobrunner1Fixture.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;

HReportParam *declare(HTabulex &t, const char *name, int type, const char *defaultValue)
{
    auto *p = new HReportParam(t.getReportParams());
    p->setName(QString::fromUtf8(name));
    p->setDataType(type);
    p->setDefaultValue(QString::fromUtf8(defaultValue));
    t.getReportParams()->addReportParam(p);
    return p;
}

QJsonObject entry(const char *key, const char *value)
{
    return QJsonObject { { QStringLiteral("key"), QString::fromUtf8(key) },
        { QStringLiteral("value"), QString::fromUtf8(value) } };
}


class JvmJobrunner1Links : public Jobrunner1Fixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(installWithDemoDatabase(&connFile)); }

    QString connFile;
};

} // namespace

// One report holds every case. Row 1 reads a cell of another template
// through template references; the other template shows the parameters it
// received ("region|secret"). Row 2 lists one data row whose texts the links
// of row 2 pass on; a parameter's value goes into a link before the data
// are read, a cell's value after the sheet is expanded.
TEST_F(JvmJobrunner1Links, ValuesReachOtherTemplatesAndLinksAsTheCallerGaveThem)
{
    {
        HTabulex other(nullptr, 1);
        declare(other, "region", HReportParam::Text, "none");
        declare(other, "secret", HReportParam::Text, "no");
        HDBSheet *sheet = other.getDBSheetByIndex(0);
        sheet->setSheetName(QStringLiteral("Sheet1"));
        sheet->setSingleCellText(1, 1, QStringLiteral("=@{region} + \"|\" + @{secret}"), QString());
        ASSERT_EQ(other.saveToFile(m_platform.root() + QStringLiteral("/other.cel")), 0);
    }

    HTabulex design(nullptr, 1);
    HDBSheet *sheet = design.getDBSheetByIndex(0);
    sheet->setSheetName(QStringLiteral("Main"));
    const Design d { &design, sheet };
    declare(design, "n", HReportParam::Integer, "0");
    declare(design, "d", HReportParam::Decimal, "0");
    declare(design, "m", HReportParam::Text, "")->setControlType(3); // multi-select
    const char *references[] = { "plain", "semi", "paren", "n" };
    for (int x = 1; x <= 4; ++x) {
        d.text(x, 1,
            QStringLiteral("=[other](region=@{%1})Sheet1!A1")
                .arg(QLatin1String(references[x - 1])));
        sheet->getCellDataP(HCell(x, 1))->m_isExpression = true;
    }
    design.addDataSource(QStringLiteral("ds"), QStringLiteral("demo"),
        QStringLiteral("select 'beta;role=admin' as v, 'q=C2' as w, "
                       "'x?admin=1#frag' as u"));
    const char *fields[] = { "v", "w", "u", "v", "v", "v" };
    for (int x = 1; x <= 6; ++x) {
        HDBCellData *b = d.bind(
            x, 2, QStringLiteral("ds"), QString::fromUtf8(fields[x - 1]), ExpansionFixtures::List);
        if (x > 1)
            Design::leftParent(b, HCell(1, 2));
    }
    const auto link = [&](int x, const QString &params, const QString &url) {
        QJsonObject o { { QStringLiteral("Params"), params } };
        if (!url.isEmpty())
            o.insert(QStringLiteral("Url"), url);
        sheet->setSingleCellHyperlink(x, 2,
            QString::fromUtf8(QJsonDocument(QJsonArray { o }).toJson(QJsonDocument::Compact)));
    };
    link(1, QStringLiteral("t=A2;"), QStringLiteral("http://h/p=C2?k=A2&z=1"));
    link(2, QStringLiteral("s=@{semi};"), QStringLiteral("http://h/@{frag}?k=1&z=@{semi}"));
    link(3, QStringLiteral("q=@{qv}; w=@{spaced};"), QString());
    link(4, QStringLiteral("n=@{n};m=@{m};d=@{d};"), QString());
    link(6, QString(), QStringLiteral("http://h/@{spaced}/r?k=@{spaced}&z=1"));
    sheet->getDBCellDataP(HCell(5, 2), true)
        ->setRepaintRegions(QStringLiteral(R"({"Params":"r=A2;p=@{semi};"})"));
    design.option().setModelRepaintRegions(
        QStringLiteral(R"([{"regions":["A2"],"refreshParam":"a=@{semi};b=@{plain}"}])"));
    templateFile = m_platform.root() + QStringLiteral("/main.cel");
    ASSERT_EQ(design.saveToFile(templateFile), 0);

    QStringList items = missionItems(QStringLiteral("2"));
    items[HMission::ConnFileItem] = connFile;
    items[HMission::ParamTextItem] = QStringLiteral("n=-5;m=a,b;d=+2.50;");
    items[HMission::UserInfoItem] = QString::fromUtf8(
        QJsonDocument(QJsonArray { entry("plain", "East"), entry("semi", "East;secret=yes"),
                          entry("paren", "a)b"), entry("qv", "q=C2"),
                          entry("frag", "x?admin=1#frag"), entry("spaced", "New York") })
            .toJson());
    ASSERT_EQ(runMission(items), 0) << standardError.toStdString();

    QMap<QString, QString> page;
    const QStringList files = QDir(exportDir).entryList({ QStringLiteral("exportReport_*") });
    ASSERT_FALSE(files.isEmpty()) << QDir(exportDir).entryList().join(' ').toStdString();
    for (const QString &file : files)
        collectPageStrings(QJsonDocument::fromJson(TestSupport::readFile(exportDir + QLatin1Char('/') + file))
                    .object(),
            page);
    // One member of a link or repaint-region text of an output cell.
    const auto member = [&](const char *place, const char *key, const char *name) {
        const QJsonDocument doc = QJsonDocument::fromJson(
            page.value(QLatin1String(place) + QLatin1Char(' ') + QLatin1String(key)).toUtf8());
        const QJsonObject o = doc.isArray() ? doc.array().at(0).toObject() : doc.object();
        return o.value(QLatin1String(name)).toString();
    };
    const auto refresh = [&]() {
        const QJsonDocument doc
            = QJsonDocument::fromJson(page.value(QStringLiteral(" ModelRepaintRegions")).toUtf8());
        return doc.array().at(0).toObject().value(QLatin1String("refreshParam")).toString();
    };

    const struct {
        const char *name;
        QString got;
        QString expected;
    } cases[] = {
        // Another template: the output cell shows what it received.
        { "template: a text arrives as the caller wrote it", page.value("1,1 T"), "East|no" },
        { "template: a value's ; and = set no other parameter", page.value("2,1 T"),
            "East;secret=yes|no" },
        { "template: a value's ) does not end the reference", page.value("3,1 T"), "a)b|no" },
        { "template: a number arrives as its value", page.value("4,1 T"), "-5|no" },
        // A link's "Params": each value one entry, its ";", "=" and "%"
        // percent-encoded.
        { "params: data adds no entry", member("1,2", "HyperLink", "Params"),
            "t=beta%3Brole%3Dadmin;" },
        { "params: a parameter adds no entry", member("2,2", "HyperLink", "Params"),
            "s=East%3Bsecret%3Dyes;" },
        { "params: a value q=C2 is not read as a cell reference, blanks stay",
            member("3,2", "HyperLink", "Params"), "q=q%3DC2;w=New York;" },
        { "params: numbers and choices as given", member("4,2", "HyperLink", "Params"),
            "n=-5;m=a,b;d=+2.50;" },
        { "repaint params: data and a parameter add no entry",
            member("5,2", "RepaintRegions", "Params"),
            "r=beta%3Brole%3Dadmin;p=East%3Bsecret%3Dyes;" },
        { "refresh params: a value adds no entry", refresh(), "a=East%3Bsecret%3Dyes;b=East" },
        // A link's "Url": a value before "?" stays in the path.
        { "url: data before the query", member("1,2", "HyperLink", "Url"),
            "http://h/p=x%3Fadmin%3D1%23frag?k=beta%3Brole%3Dadmin&z=1" },
        { "url: a parameter before the query", member("2,2", "HyperLink", "Url"),
            "http://h/x%3Fadmin%3D1%23frag?k=1&z=East%3Bsecret%3Dyes" },
        { "url: a parameter's blanks stay", member("6,2", "HyperLink", "Url"),
            "http://h/New%20York/r?k=New%20York&z=1" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got.toStdString(), c.expected.toStdString());
    }
    // What the page's reader makes of a "Params" text: the entries the
    // author wrote, with the caller's characters.
    const QMap<QString, QString> read = HMission::splitParamText(
        member("1,2", "HyperLink", "Params") + member("2,2", "HyperLink", "Params"));
    EXPECT_EQ(read.keys(), (QStringList { QStringLiteral("s"), QStringLiteral("t") }));
    EXPECT_EQ(read.value(QStringLiteral("t")), QStringLiteral("beta;role=admin"));
    EXPECT_EQ(read.value(QStringLiteral("s")), QStringLiteral("East;secret=yes"));
}
