// Values of a mission on the paths where they meet a script or a quoted SQL
// name, run through the one-shot worker over the demo database and an H2 one:
// one report holds a column per case, and its workbook is read back. The hostile
// values come as user information, so they need no escaping in the
// parameter text. The program starts Java itself; ctest runs this suite
// apart (label "jvm").
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUrl>
#include <QUrlQuery>

#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/services/jobrunner1/Jobrunner1Fixture.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"
#include "tests/tabulex/plugins/PluginStub.h"

namespace {

using ExpansionFixtures::Design;
using TestSupport::readFile;

class JvmJobrunner1Values : public Jobrunner1Fixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(installWithDemoDatabase(&connFile));
        // Besides the demo database: an H2 database of its own, and the demo
        // file again through a URL that a parameter completes.
        m_platform.writeFile(QStringLiteral("conn/conn.json"),
            R"([{"connName":"demo","connType":"sqlite","dbName":"demo.db"},
                {"connName":"h2","connType":"h2","dbName":"values"},
                {"connName":"byname","connType":"sqlite","url":"@{db}"}])");
    }

    // One column per source: the header names the case, the field's values
    // lie below it; a filter makes a column of its own over its source.
    struct Column {
        const char *header;
        const char *source;
        const char *field;
        const char *filter = nullptr;
    };

    // Sources whose name starts with "h2" run on H2, with "url" on the
    // connection whose URL holds @{db}, the others on the demo database.
    // Given a plug-in option, a RichEditor cell holds it.
    void saveTemplate(const QMap<QString, QString> &sources, const QList<Column> &columns,
                      const QString &pluginOption = QString()) const
    {
        HTabulex design(nullptr, 2);
        HDBSheet *first = design.getDBSheetByIndex(0);
        const Design d{&design, first};
        first->setSheetName(QStringLiteral("=\"S-\" + @{sp}"));
        first->setColumnCount(columns.size() + 2);
        int x = 1;
        for (const Column &c : columns) {
            d.text(x, 1, QString::fromUtf8(c.header));
            HDBCellData *b = d.bind(x, 2, QString::fromUtf8(c.source), QString::fromUtf8(c.field),
                                    ExpansionFixtures::List);
            if (c.filter)
                b->setFilterExpr(QString::fromUtf8(c.filter));
            ++x;
        }
        HDBSheet *second = design.getDBSheetByIndex(1);
        second->setSheetName(QStringLiteral("=\"T-\" + @{tp}"));
        Design{&design, second}.text(1, 1, QStringLiteral("second"));
        if (!pluginOption.isEmpty()) {
            HDBCellData *rich = first->getDBCellDataP(HCell(x, 2), true);
            rich->setPluginType(QStringLiteral("RichEditor"));
            rich->setPluginInfo(pluginOption);
            Design::leftParent(rich, HCell(1, 2));
        }
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            const QString conn = it.key().startsWith(QLatin1String("h2")) ? QStringLiteral("h2")
                : it.key().startsWith(QLatin1String("url"))               ? QStringLiteral("byname")
                                                                          : QStringLiteral("demo");
            design.addDataSource(it.key(), conn, it.value());
        }
        // A number parameter the mission may give.
        auto *minq = new HReportParam(design.getReportParams());
        minq->setName(QStringLiteral("minq"));
        minq->setDataType(HReportParam::Integer);
        minq->setDefaultValue(QStringLiteral("0"));
        design.getReportParams()->addReportParam(minq);
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }

    QStringList record(const QJsonArray &userInfo, const QString &params = QString()) const
    {
        QStringList items = missionItems(QStringLiteral("4"));
        items[HMission::ConnFileItem] = connFile;
        items[HMission::UserInfoItem] = QString::fromUtf8(QJsonDocument(userInfo).toJson());
        items[HMission::ParamTextItem] = params;
        return items;
    }


    QString warningLog() const
    {
        return m_platform.platformPath() + QStringLiteral("/logs/warning_")
            + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
    }

    QString connFile;
};

QJsonObject entry(const char *key, const char *type, const QJsonValue &value)
{
    QJsonObject o{ { QStringLiteral("key"), QString::fromUtf8(key) },
                   { QStringLiteral("value"), value } };
    if (type)
        o.insert(QStringLiteral("dataType"), QString::fromUtf8(type));
    return o;
}

} // namespace

// Every case is a column of one report: its header, then the values the
// source or filter gives, which must be those the text as written means.
TEST_F(JvmJobrunner1Values, ValuesStayValuesInScriptsAndQuotedNames)
{
    const QMap<QString, QString> sources{
        // A negative number inside an inline expression, within and
        // outside SQL quotes; inline results that are texts.
        { QStringLiteral("inl"),
          QStringLiteral("select '(=10-@{neg})' as inq, (=10-@{neg}) as outq, "
                         "'(=\"Infinity Ward\")' as inf, '(=\"NaN\")' as nan, "
                         "'(=\"0.1234567899999\")' as dig") },
        // Rows for filters: negative numbers and the infinities.
        { QStringLiteral("filt"),
          QStringLiteral("select -5.0 as qty, -5.0 as amt, 'neg' as tag union all "
                         "select 5.0, 4.0, 'pos' union all select 1e999, 0.0, 'inf' union all "
                         "select -1e999, 0.0, 'ninf'") },
        // User information that is no JSON text.
        { QStringLiteral("ui"), QStringLiteral("select @{ub} as ub, @{ui}+1 as ui, @{us} as us") },
        // Field references written without a blank between them, and one
        // that names no field.
        { QStringLiteral("reg"), QStringLiteral("select '华东' as r") },
        { QStringLiteral("ref"),
          QStringLiteral("select count(*) as n from 销量 where 地区 in ([reg].[r],[reg].[r])") },
        { QStringLiteral("refbad"),
          QStringLiteral("select count(*) as n from 销量 where 地区 in ([reg].[nofield])") },
        // Single-quoted literals after names in brackets and backticks
        // that hold an apostrophe. (An inline result inside a quoted name
        // refuses its query: see the bound-value suite.)
        { QStringLiteral("brk"),
          QStringLiteral("select 1 as [it's], '(=@{tq}.trim())' as w") },
        { QStringLiteral("btk"),
          QStringLiteral("select 1 as `it's`, '(=@{tq}.trim())' as w") },
        // The same on H2 where it reads otherwise: "--" starts a comment
        // there too, double quotes always make a name, and its numbers are
        // decimals.
        { QStringLiteral("h2inl"),
          QStringLiteral("select '(=10-@{neg})' as \"inq\", (=10-@{neg}) as \"outq\"") },
        { QStringLiteral("h2filt"),
          QStringLiteral("select * from (values (-5.0, -5.0, 'neg'), (5.0, 4.0, 'pos')) "
                         "as v(\"qty\", \"amt\", \"tag\")") },
        // A parameter in the connection URL, as it stands.
        { QStringLiteral("url"), QStringLiteral("select count(*) as n from 销量") },
        { QStringLiteral("all"), QStringLiteral("select count(*) as n from 销量") },
    };
    const QList<Column> columns{
        { "inline in quotes", "inl", "inq" },
        { "inline bare", "inl", "outq" },
        { "text Infinity Ward", "inl", "inf" },
        { "text NaN", "inl", "nan" },
        { "text digits", "inl", "dig" },
        { "0-qty==5", "filt", "tag", "0-@{qty}==5" },
        { "qty-amt==0", "filt", "tag", "@{qty}-@{amt}==0" },
        { "0-neg==qty", "filt", "tag", "0-@{neg} == @{qty}" },
        { "qty>1", "filt", "tag", "@{qty} > 1" },
        { "qty<-1", "filt", "tag", "@{qty} < -1" },
        { "qty in quotes", "filt", "tag", "'@{qty}' == 'Infinity'" },
        { "after [it's]", "brk", "w" },
        { "after `it's`", "btk", "w" },
        { "bool true", "ui", "ub" },
        { "int 5", "ui", "ui" },
        { "string 5", "ui", "us" },
        { "two references", "ref", "n" },
        { "unknown field", "refbad", "n" },
        { "H2 inline in quotes", "h2inl", "inq" },
        { "H2 inline bare", "h2inl", "outq" },
        { "H2 0-qty==5", "h2filt", "tag", "0-@{qty}==5" },
        { "H2 qty-amt==0", "h2filt", "tag", "@{qty}-@{amt}==0" },
        { "H2 0-neg==qty", "h2filt", "tag", "0-@{neg} == @{qty}" },
        { "URL with db", "url", "n" },
        { "demo", "all", "n" },
    };
    ASSERT_NO_FATAL_FAILURE(saveTemplate(sources, columns,
        QStringLiteral(R"({"content":"=\"R: \" + @{tp}","title":"p=@{sp}"})")));
    const QJsonArray userInfo{
        entry("neg", "Int", QStringLiteral("-5")),
        entry("sp", "String", QStringLiteral("O'Brien")),
        entry("tp", "String", QStringLiteral("' + \"pwn\" //")),
        entry("qname", "String", QStringLiteral("a\", 'pwn' AS \"t")),
        entry("city", "String", QStringLiteral("华东\" OR \"1\"=\"1")),
        entry("tq", "String", QStringLiteral("O'Brien")),
        entry("ub", "Bool", true),
        entry("ui", "Int", 5),
        entry("us", "String", 5),
        entry("ux", "String", QJsonArray{ 1 }),
        entry("db", "String", QStringLiteral("demo.db")),
    };
    PluginStub stub;
    QStringList items = record(userInfo);
    items[HMission::ServerAddressItem] = stub.address();
    ASSERT_EQ(runMission(items, 300000), 0)
        << readFile(exportDir + "/error.json").constData() << standardError.toStdString();

    const QMap<QString, QString> got = cells();
    const QString sheet = QStringLiteral("S-O'Brien");
    // Below each header, rows 2 on: the values in order (the header looked
    // for on every sheet, so that a wrong sheet name fails only its row).
    const auto column = [&](const char *header) {
        for (auto it = got.cbegin(); it != got.cend(); ++it) {
            const QString cell = it.key().section(QLatin1Char('\t'), 1);
            if (it.value() != QString::fromUtf8(header) || !cell.endsWith(QLatin1Char('1'))
                || cell.size() != 2)
                continue;
            const QString prefix = it.key().chopped(1);
            QStringList values;
            for (int y = 2; y < 10; ++y) {
                const QString v = got.value(prefix + QString::number(y));
                if (!v.isEmpty())
                    values << v;
            }
            return values.join(QLatin1Char('|'));
        }
        return QStringLiteral("<no column>");
    };
    const struct {
        const char *header;
        const char *values;
    } expected[] = {
        { "inline in quotes", "15" },
        { "inline bare", "15" },
        { "text Infinity Ward", "Infinity Ward" },
        { "text NaN", "NaN" },
        { "text digits", "0.1234567899999" },
        { "0-qty==5", "neg" },
        { "qty-amt==0", "neg" },
        { "0-neg==qty", "pos" },
        { "qty>1", "pos|inf" },
        { "qty<-1", "neg|ninf" },
        { "qty in quotes", "inf" },
        { "after [it's]", "O'Brien" },
        { "after `it's`", "O'Brien" },
        { "bool true", "1" },
        { "int 5", "6" },
        { "string 5", "5" },
        { "two references", "2" },
        { "unknown field", "0" },
        { "H2 inline in quotes", "15" },
        { "H2 inline bare", "15" },
        { "H2 0-qty==5", "neg" },
        { "H2 qty-amt==0", "neg" },
        { "H2 0-neg==qty", "pos" },
    };
    for (const auto &e : expected)
        EXPECT_EQ(column(e.header), QString::fromUtf8(e.values)) << e.header;

    // The URL named the demo file.
    EXPECT_FALSE(column("demo").isEmpty());
    EXPECT_EQ(column("URL with db"), column("demo"));

    // The plug-in service got the option evaluated with the value as a
    // script text, and the shown one with the value as it stands.
    const QList<QByteArray> bodies = stub.bodies();
    ASSERT_FALSE(bodies.isEmpty());
    for (const QByteArray &body : bodies) {
        const QJsonObject option = QJsonDocument::fromJson(
            QUrlQuery(QString::fromUtf8(body))
                .queryItemValue(QStringLiteral("option"), QUrl::FullyDecoded).toUtf8()).object();
        EXPECT_EQ(option.value(QStringLiteral("content")).toString(),
                  QStringLiteral("R: ' + \"pwn\" //")) << body.constData();
        EXPECT_EQ(option.value(QStringLiteral("title")).toString(), QStringLiteral("p=O'Brien"))
            << body.constData();
    }

    // Sheet names are evaluated with the values as script texts, then made
    // names a workbook takes.
    QStringList sheets;
    for (auto it = got.cbegin(); it != got.cend(); ++it) {
        const QString name = it.key().section(QLatin1Char('\t'), 0, 0);
        if (!sheets.contains(name))
            sheets << name;
    }
    sheets.sort();
    EXPECT_EQ(sheets, (QStringList{ sheet, QStringLiteral("T-' + \"pwn\" __") }));

    // The unknown reference and the refused user information are named.
    const QString log = QString::fromUtf8(readFile(warningLog()));
    for (const QString &text : { standardError, log }) {
        EXPECT_TRUE(text.contains(QStringLiteral("[reg].[nofield]"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("user information \"ux\""))) << text.toStdString();
    }
}

// A number parameter holding no number refuses the mission before any
// query runs, naming the parameter and its value.
TEST_F(JvmJobrunner1Values, ANonNumberInANumberParameterRefusesTheMission)
{
    ASSERT_NO_FATAL_FAILURE(saveTemplate(
        { { QStringLiteral("q"),
            QStringLiteral("select count(*) as n from 销量 where 数量 > @{minq} - 0") } },
        { { "n", "q", "n" } }));
    EXPECT_EQ(runMission(record({}, QStringLiteral("minq=six")), 300000), 3063 & 0xFF)
        << standardError.toStdString();
    EXPECT_EQ(TestSupport::errorFileId(exportDir), 3063);
    EXPECT_FALSE(QFile::exists(exportDir + QStringLiteral("/exportReport.xlsx")));
    EXPECT_TRUE(standardError.contains(QStringLiteral("parameter \"minq\""))
                && standardError.contains(QStringLiteral("\"six\"")))
        << standardError.toStdString();
}

// A value that would make the URL name another file (here the same one by
// another path) refuses the connection, and the warning names the parameter.
TEST_F(JvmJobrunner1Values, AConnectionUrlTakesOnlyAPlainName)
{
    ASSERT_NO_FATAL_FAILURE(saveTemplate(
        { { QStringLiteral("url"), QStringLiteral("select count(*) as n from 销量") } },
        { { "n", "url", "n" } }));
    const QJsonArray userInfo{ entry("db", "String", QStringLiteral("../conn/demo.db")) };
    EXPECT_EQ(runMission(record(userInfo), 300000), 3028 & 0xFF) << standardError.toStdString();
    EXPECT_EQ(TestSupport::errorFileId(exportDir), 3028);
    EXPECT_FALSE(QFile::exists(exportDir + QStringLiteral("/exportReport.xlsx")));
    const QString log = QString::fromUtf8(readFile(warningLog()));
    for (const QString &text : { standardError, log })
        EXPECT_TRUE(text.contains(QStringLiteral("parameter \"db\" of a connection URL")))
            << text.toStdString();
}
