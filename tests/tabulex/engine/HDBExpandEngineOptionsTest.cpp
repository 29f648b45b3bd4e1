// Plug-in option data: the fillers chosen by an option's members and the
// texts they append from the report's fetched tables, the field and
// data-set tokens of option texts, the generation driver's filling of every
// plug-in occurrence, and the options read from expanded cells.
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"
#include "tests/tabulex/engine/EngineSteps.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;
using Table = QMap<QString, QList<QVariant>>;

// A report of two design sheets, Sheet1 and Sheet2; the engines the tests
// make go to the report's engine list, which owns them.
class OptionsTest : public EngineRunFixture {
protected:
    // Two sheets are requested because SetUp reads sheet indexes 0 and 1 and stops with a failure
    // when either is missing.
    OptionsTest() : EngineRunFixture(2) { }
    // The base SetUp has to come first, because the loop reads its report. Renaming the sheets
    // gives them fixed names, which cell references such as "=Sheet2!C4" rely on.
    void SetUp() override
    {
        EngineRunFixture::SetUp();
        for (int i = 0; i < 2; ++i) {
            sheets[i] = report->getDBSheetByIndex(i);
            ASSERT_NE(sheets[i], nullptr);
            sheets[i]->setSheetName(QStringLiteral("Sheet%1").arg(i + 1));
        }
    }
    // The returned Design only points at the report and one of its sheets, so it is cheap to make
    // again for each call.
    Design design(int sheet = 0) const { return Design { report.get(), sheets[sheet] }; }
    // Sources are registered through the first sheet's design. They have to be in place before the
    // engines run, so tests call this ahead of expand().
    void source(const QString &name, const Table &fields)
    {
        design().source(name, fields);
    }

    // One engine per design sheet, run over its sheet; the report's engine
    // list owns them.
    void expand()
    {
        for (HDBSheet *s : sheets) {
            HDBExpandEngine *e = EngineSteps::newEngine(s);
            // The engine joins the list before it runs, so it already has its owner if the
            // assertion below returns early. Appending in sheet order is what lets engineOf() use
            // the sheet index as the engine index.
            report->expandEngineList().append(e);
            ASSERT_EQ(e->generateReport(true, false, false, false), 0);
            e->updateColumnRowsIndexList();
        }
    }
    // Valid only once expand() or a report run has filled the engine list, because at() requires
    // an existing index.
    HDBExpandEngine *engineOf(int sheet = 0) { return report->expandEngineList().at(sheet); }

    // The option of a shape of that type, as the engine fills it.
    QString shapeOption(const QString &type, const QString &option)
    {
        // The item lives on the stack for this one call. The filled option comes back as the
        // return value and is not read from the item.
        HGraphicsRectItem item(0, 0, 10, 10);
        item.setPluginType(type);
        item.setPluginInfo(option);
        return engineOf()->calcShapePluginInfo(&item);
    }

    // Borrowed from the report and null until SetUp has run. Tests use them to design cells before
    // the engines run.
    HDBSheet *sheets[2] = { nullptr, nullptr };
};

// ---- Fillers and their selection ----

TEST_F(OptionsTest, OptionDataFromSources)
{
    // Month, day, hour, minute and second are all single digits, so padded and unpadded date
    // styles give different texts: "2024-01-02 03:04:05" against "2024-1-2 3:04".
    const QDateTime day(QDate(2024, 1, 2), QTime(3, 4, 5));
    // Feb has no South row. The grid runs category by category: Jan gives 10 and 5, Feb gives 7
    // and a filled-in 0, which also becomes the minimum. Summed by month the column gives 15 and
    // 7, by region 17 and 5. Jan stays ahead of Feb, so this filler keeps the order of first
    // appearance and does not sort.
    source("sales", { { "month", { "Jan", "Jan", "Feb" } },
                      { "region", { "North", "South", "North" } },
                      { "amount", { 10, 5, 7 } } });
    // Rows (category, series, x, y, value): the pair (a, s1) twice.
    source("points", { { "cat", { "b", "a", "a" } },
                       { "ser", { "s2", "s1", "s1" } },
                       { "x", { "x0", "x1", "x2" } },
                       { "y", { "y0", "y1", "y2" } },
                       { "v", { 3, 1.5, 9 } } });
    // The group a sums to 1 + 2.7 = 3.7 and is written as 3, and b is written as -1. The extremes
    // keep the untruncated 3.7 and -1.5, so they are taken before the values are turned into text.
    source("mixed", { { "k", { "a", "a", "b" } }, { "n", { 1, 2.7, -1.5 } } });
    // The amount is a text with a trailing zero, which shows whether a filler reformats it ("2.5")
    // or passes it through ("2.50").
    source("text", { { "k", { "p" } }, { "s", { "q" } }, { "s1", { "z" } }, { "v", { "2.50" } } });
    // The number is a double on purpose: a column of integers ignores doubleStyle, while 1.0
    // becomes "1.00" under it.
    source("days", { { "day", { day } }, { "n", { 1.0 } } });
    // Members are comma-joined lists, so a comma inside "a,b" would read as two categories beside
    // two values. Written as "a;b" it remains one entry.
    source("commas", { { "k", { "a,b", "c" } }, { "n", { 1.0, 2.0 } } });
    // The zero stands between larger values, so a minimum search that took 0 to mean "not set yet"
    // would end at 3.
    source("extremes", { { "k", { "p", "q", "r" } }, { "n", { 5.0, 0.0, 3.0 } } });
    // The fields exist but hold no rows. That still yields extremes of "0", whereas a source or
    // field that cannot be found yields empty members and no extremes at all.
    source("none", { { "k", {} }, { "n", {} } });
    // The field names c, s and v do not occur in "sales", so the second set can be filled only if
    // it is looked up in the source named by dsName1.
    source("other", { { "c", { "X" } }, { "s", { "Y" } }, { "v", { 4.0 } } });
    expand();

    // Texts are compared exactly, so the order of the appended members counts. In the x and y case
    // the grid runs series by series: s1 gives 9 for a and 0 for b, s2 gives 0 and 3. The minimum
    // is 1.5, so the overwritten first value of (a, s1) still counts while the filled-in zeros do
    // not. In the Ds3 case the 9 is skipped and the maximum is 3. Both cases list a before b
    // although b comes first in the data.
    const struct {
        const char *name;
        const char *type;
        const char *option;
        const char *filled; // appended members only
    } cases[] = {
        // Jan and Feb over North and South.
        { "category, series, value: summed grid", "bar",
          R"({"dataSource":"ds","dsName":"sales","categoryData":"month","seriesData":"region","valueData":"amount"})",
          R"("categoryData":"Jan,Feb","seriesData":"North,South","valueData":"10,5,7,0","_maxValue_":"10","_minValue_":"0")" },
        { "second set on dsName1: extremes twice, the second last", "bar",
          R"({"dataSource":"ds","dsName":"sales","dsName1":"other","categoryData":"month","seriesData":"region","valueData":"amount","categoryData1":"c","seriesData1":"s","valueData1":"v"})",
          R"("categoryData":"Jan,Feb","seriesData":"North,South","valueData":"10,5,7,0","_maxValue_":"10","_minValue_":"0","categoryData1":"X","seriesData1":"Y","valueData1":"4","_maxValue_":"4","_minValue_":"4")" },
        // Ds2: the last row of a pair wins, missing pairs get "0".
        { "x and y: series by category", "scatter",
          R"({"dataSource":"ds","dsName":"points","categoryData":"cat","seriesData":"ser","xData":"x","yData":"y","valueData":"v"})",
          R"("categoryData":"a,b","seriesData":"s1,s2","xData":"x2,0,0,x0","yData":"y2,0,0,y0","valueData":"9,0,0,3","_maxValue_":"9","_minValue_":"1.5")" },
        // Ds3: the first row of a pair wins; the later one is not counted.
        { "second series without its set: Ds3", "bar",
          R"({"dataSource":"ds","dsName":"points","categoryData":"cat","seriesData":"ser","seriesData1":"x","valueData":"v","valueData1":""})",
          R"("categoryData":"a,b","seriesData":"s1,s2","seriesData1":"x1,x0","valueData":"1.5,3","_maxValue_":"3","_minValue_":"1.5")" },
        { "category and series without value: nothing", "bar",
          R"({"dataSource":"ds","dsName":"sales","categoryData":"month","seriesData":"region"})", "" },
        { "series and value: sums per series", "pie",
          R"({"dataSource":"ds","dsName":"sales","seriesData":"region","valueData":"amount"})",
          R"("seriesData":"North,South","valueData":"17,5","_maxValue_":"17","_minValue_":"5")" },
        { "category and value: sums per category, then the second set", "pie",
          R"({"dataSource":"ds","dsName":"sales","dsName1":"other","categoryData":"month","valueData":"amount","categoryData1":"c","valueData1":"v"})",
          R"("categoryData":"Jan,Feb","valueData":"15,7","_maxValue_":"15","_minValue_":"7","categoryData1":"X","valueData1":"4","_maxValue_":"4","_minValue_":"4")" },
        { "no data source member: nothing", "pie",
          R"({"dsName":"sales","categoryData":"month","valueData":"amount"})", "" },
        { "data from cells: nothing", "pie",
          R"({"dataSource":"cell","dsName":"sales","categoryData":"month","valueData":"amount"})", "" },
        // A member of another type than a text counts as missing.
        { "a number as field name counts as missing", "pie",
          R"({"dataSource":"ds","dsName":"sales","categoryData":"month","valueData":5})", "" },
        { "an integer column sums to whole numbers, truncated", "pie",
          R"({"dataSource":"ds","dsName":"mixed","categoryData":"k","valueData":"n"})",
          R"("categoryData":"a,b","valueData":"3,-1","_maxValue_":"3.7","_minValue_":"-1.5")" },
        { "an integer column ignores the number style", "pie",
          R"({"dataSource":"ds","dsName":"sales","categoryData":"month","valueData":"amount","doubleStyle":3})",
          R"("categoryData":"Jan,Feb","valueData":"15,7","_maxValue_":"15","_minValue_":"7")" },
        { "number style 2 (doubleStyle 3)", "pie",
          R"({"dataSource":"ds","dsName":"days","categoryData":"day","valueData":"n","doubleStyle":3})",
          R"("categoryData":"2024-01-02 03:04:05","valueData":"1.00","_maxValue_":"1","_minValue_":"1")" },
        // doubleStyle 1 is number style 0: Ds1 writes the shortest
        // decimal, Ds3 the value as it is.
        { "doubleStyle 1, sums", "pie",
          R"({"dataSource":"ds","dsName":"text","seriesData":"k","valueData":"v","doubleStyle":1})",
          R"("seriesData":"p","valueData":"2.5","_maxValue_":"2.5","_minValue_":"2.5")" },
        { "doubleStyle 1, values as they are", "bar",
          R"({"dataSource":"ds","dsName":"text","categoryData":"k","seriesData":"s","seriesData1":"s1","valueData":"v","doubleStyle":1})",
          R"("categoryData":"p","seriesData":"q","seriesData1":"z","valueData":"2.50","_maxValue_":"2.5","_minValue_":"2.5")" },
        { "without doubleStyle, values by the number rule", "bar",
          R"({"dataSource":"ds","dsName":"text","categoryData":"k","seriesData":"s","seriesData1":"s1","valueData":"v"})",
          R"("categoryData":"p","seriesData":"q","seriesData1":"z","valueData":"2.5","_maxValue_":"2.5","_minValue_":"2.5")" },
        { "date style 3 (dateStyle 4)", "pie",
          R"({"dataSource":"ds","dsName":"days","categoryData":"day","valueData":"n","dateStyle":4})",
          R"("categoryData":"2024-1-2 3:04","valueData":"1","_maxValue_":"1","_minValue_":"1")" },
        // A date-time as second series keeps its plain text.
        { "date-time second series", "bar",
          R"({"dataSource":"ds","dsName":"days","categoryData":"n","seriesData":"n","seriesData1":"day","valueData":"n","dateStyle":4})",
          R"("categoryData":"1","seriesData":"1","seriesData1":"2024-01-02T03:04:05.000","valueData":"1","_maxValue_":"1","_minValue_":"1")" },
        { "commas in categories become semicolons", "pie",
          R"({"dataSource":"ds","dsName":"commas","categoryData":"k","valueData":"n"})",
          R"("categoryData":"a;b,c","valueData":"1,2","_maxValue_":"2","_minValue_":"1")" },
        // A zero among the values is a minimum like any other.
        { "5, 0, 3", "pie",
          R"({"dataSource":"ds","dsName":"extremes","categoryData":"k","valueData":"n"})",
          R"("categoryData":"p,q,r","valueData":"5,0,3","_maxValue_":"5","_minValue_":"0")" },
        { "no rows", "pie",
          R"({"dataSource":"ds","dsName":"none","categoryData":"k","valueData":"n"})",
          R"("categoryData":"","valueData":"","_maxValue_":"0","_minValue_":"0")" },
        { "missing source: empty members, no extremes", "pie",
          R"({"dataSource":"ds","dsName":"nope","categoryData":"k","valueData":"n"})",
          R"("categoryData":"","valueData":"")" },
        { "missing field: empty members, no extremes", "scatter",
          R"({"dataSource":"ds","dsName":"points","categoryData":"cat","seriesData":"ser","xData":"x","yData":"nope","valueData":"v"})",
          R"("categoryData":"","seriesData":"","xData":"","yData":"","valueData":"")" },
        { "a custom plug-in gets no data; its formulas are computed", "MyCustomPlugin",
          R"({"dataSource":"ds","dsName":"sales","categoryData":"month","valueData":"amount","t":"=1+2"})",
          "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString expected = QString::fromUtf8(c.option);
        // The custom plug-in's row has no appended members, yet its text still changes: the
        // formula in "t" is replaced by its result, 3.
        if (QString::fromUtf8(c.type) == QLatin1String("MyCustomPlugin"))
            expected.replace(QLatin1String("=1+2"), QLatin1String("3"));
        // Filled members go behind the original ones, inside the same object. The closing brace is
        // cut off, then a comma, the new members and a brace are added: {"a":1} with "b":2 becomes
        // {"a":1,"b":2}. Original members stay, so a name such as categoryData occurs twice, first
        // with the field name and then with the data.
        if (*c.filled) {
            expected.chop(1);
            expected += QLatin1Char(',') + QString::fromUtf8(c.filled) + QLatin1Char('}');
        }
        EXPECT_EQ(shapeOption(QString::fromUtf8(c.type), QString::fromUtf8(c.option)), expected);
    }
}

TEST_F(OptionsTest, AnOptionThatIsNoObjectGivesNoText)
{
    expand();
    // The text is well-formed JSON with an object at the top, holding 200 arrays inside one
    // another. Depth is therefore the one thing that can make it come back empty.
    std::string deep(200, '[');
    deep = "{\"a\":" + deep + std::string(200, ']') + "}";
    // The inputs are an empty text, an array, an object cut short, plain words and a lone JSON
    // string. The array and the string are valid JSON, so parsing alone is not enough: the root
    // must be an object.
    for (const char *option : { "", "[1]", "{\"a\":", "not json", "\"text\"" })
        EXPECT_EQ(shapeOption(QStringLiteral("bar"), QString::fromUtf8(option)), QString())
            << option;
    EXPECT_EQ(shapeOption(QStringLiteral("bar"), QString::fromStdString(deep)), QString())
        << "nested too deeply to be walked";
    // A missing shape is accepted and gives the same empty text as an unusable option.
    EXPECT_EQ(engineOf()->calcShapePluginInfo(nullptr), QString());
}

// ---- Field and data-set tokens ----

TEST_F(OptionsTest, FieldTokens)
{
    source("sales", { { "region", { "North", "South" } }, { "amount", { 10, 2.5 } } });
    expand();
    // The token is passed apart from the text and is replaced wherever it occurs there. A token
    // that names no known field is cut out and its surroundings close up, so "a[zz].[f]b" becomes
    // "ab".
    const struct {
        const char *name;
        const char *text;
        const char *token;
        const char *expected;
    } cases[] = {
        { "values joined", "=[sales].[region]", "[sales].[region]", "=North,South" },
        { "every occurrence", "[sales].[amount]|[sales].[amount]", "[sales].[amount]",
          "10,2.5|10,2.5" },
        { "unknown field removed", "a[sales].[nope]b", "[sales].[nope]", "ab" },
        { "unknown source removed", "a[zz].[f]b", "[zz].[f]", "ab" },
        { "no dot names nothing", "a[sales]-[region]b", "[sales]-[region]", "ab" },
        { "case-sensitive", "[Sales].[region]", "[Sales].[region]", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // replaceFieldData edits its argument in place, so each row works on its own copy.
        QString text = QString::fromUtf8(c.text);
        engineOf()->replaceFieldData(text, QString::fromUtf8(c.token));
        EXPECT_EQ(text, QString::fromUtf8(c.expected));
    }
}

TEST_F(OptionsTest, DataSetTokens)
{
    // Fields come in name order, whatever order they were added in.
    source("ab", { { "b", { "x", "y" } }, { "a", { 1, 2 } } });
    // A source without fields is still a known source. Its token is replaced by an object with two
    // empty lists, and the call reports success.
    source("empty", {});
    // A shorter field reads empty texts past its end; a longer one is cut
    // at the first field's rows.
    source("ragged", { { "a", { 1, 2 } }, { "b", { "x" } }, { "c", { "p", "q", "r" } } });
    expand();
    const struct {
        const char *name;
        const char *text;
        const char *token;
        QString expected;
    } cases[] = {
        { "the exact text", "=[ab]", "[ab]",
          QStringLiteral(R"(={"fieldNames": ["a","b"],"datas": [["1","x"],["2","y"]]})") },
        { "no fields", "[empty]", "[empty]", QStringLiteral(R"({"fieldNames": [],"datas": []})") },
        { "every occurrence", "[empty] [empty]", "[empty]",
          QStringLiteral(R"({"fieldNames": [],"datas": []} {"fieldNames": [],"datas": []})") },
        { "fields of unequal length", "[ragged]", "[ragged]",
          QStringLiteral(
              R"({"fieldNames": ["a","b","c"],"datas": [["1","x","p"],["2","","q"]]})") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString text = QString::fromUtf8(c.text);
        EXPECT_TRUE(engineOf()->replaceDSData(text, QString::fromUtf8(c.token)));
        EXPECT_EQ(text, c.expected);
    }
    // An unknown data set is treated differently from an unknown field: the token stays in the
    // text and the false result tells the caller that nothing was replaced.
    QString unknown = QStringLiteral("x [zz]");
    EXPECT_FALSE(engineOf()->replaceDSData(unknown, QStringLiteral("[zz]")));
    EXPECT_EQ(unknown, QStringLiteral("x [zz]"));
}

TEST_F(OptionsTest, DataSetValuesAreEscaped)
{
    // The value combines what JSON strings must escape: quotes, a backslash, a newline, a tab and
    // a bare control character. The field name carries a quote and a backslash as well, because
    // names are written into the same JSON.
    const QString value = QStringLiteral("say \"hi\", C:\\dir\n\ttab\x01");
    const QString name = QStringLiteral("n\"\\");
    source("odd", { { name, { value } } });
    expand();
    QString text = QStringLiteral("[odd]");
    ASSERT_TRUE(engineOf()->replaceDSData(text, text));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    EXPECT_EQ(doc.object().value("fieldNames").toArray().at(0).toString(), name);
    EXPECT_EQ(doc.object().value("datas").toArray().at(0).toArray().at(0).toString(), value);
}

// In a rich text the values put in stay as they are: field values and
// parameter values are not read as cell references or calls.
TEST_F(OptionsTest, RichEditorValuesStayLiteral)
{
    // One value looks like a cell reference and the other like a function call. If the text were
    // evaluated again after the values are put in, both would change.
    source("refs", { { "f", { "A1", "SQLGETDATA(\"demo\",\"select 1\")" } } });
    auto *param = new HReportParam(report->getReportParams());
    param->setName(QStringLiteral("p"));
    param->setDataType(2);
    param->setDefaultValue(QStringLiteral("7"));
    report->getReportParams()->addReportParam(param);
    report->getReportParams()->checkReportParams();
    // A1 gets a text of its own, so a field value "A1" that was wrongly resolved would show up as
    // "cell". The author's own A1 in the third case is resolved, and its text arrives in double
    // quotes.
    sheets[0]->setSingleCellText(1, 1, QStringLiteral("cell"), QString());
    expand();

    // A leading "=" behaves differently by what was put in. With field values the sign is dropped
    // and the values are stored uncomputed. With a parameter the formula is evaluated: 7 + 1 gives
    // 8. In "p=@{p}" the sign is not at the start, so the text stays a text.
    const struct {
        const char *name;
        const char *text;
        const char *expected;
    } cases[] = {
        { "field values", "<[refs].[f]>", "<A1,SQLGETDATA(\"demo\",\"select 1\")>" },
        { "a formula with field values is stored", "=[refs].[f]",
          "A1,SQLGETDATA(\"demo\",\"select 1\")" },
        { "a cell written by the author is resolved", "A1 and [refs].[f]",
          "\"cell\" and A1,SQLGETDATA(\"demo\",\"select 1\")" },
        { "a parameter", "p=@{p}", "p=7" },
        { "a formula with a parameter is computed", "=@{p}+1", "8" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a new document, because the call rewrites the member "s" in place. The
        // member's text is copied into the document's allocator, and the same allocator is handed
        // to the call for the new text.
        rapidjson::Document doc;
        doc.SetObject();
        doc.AddMember("s", rapidjson::Value(c.text, doc.GetAllocator()), doc.GetAllocator());
        engineOf()->parseElementOfJsonObj(nullptr, doc, QStringLiteral("RichEditor"),
                                        doc.GetAllocator());
        EXPECT_EQ(QString::fromUtf8(doc["s"].GetString()), QString::fromUtf8(c.expected));
    }
}

// ---- The generation driver ----

TEST_F(OptionsTest, EveryPluginOccurrenceGetsItsOptionInARun)
{
    // This test does not use expand(): generateReportSheets makes and runs the engines itself, and
    // engineOf() is usable only after it. The region group stands in A2 and both plug-in cells
    // have it as left parent, so the two regions give two occurrences of each.
    const Design d = design();
    d.bind(1, 2, QStringLiteral("sales"), QStringLiteral("region"), ExpansionFixtures::Group);
    HDBCellData *plugin = sheets[0]->getDBCellDataP(HCell(2, 2), true);
    plugin->setPluginInfo(QStringLiteral(
        R"({"dataSource":"ds","dsName":"sales","categoryData":"region","valueData":"amount","own":"=A2"})"));
    plugin->setPluginType(QStringLiteral("pie"));
    Design::leftParent(plugin, HCell(1, 2));
    // This option cannot be parsed. Its occurrences must still be recorded with their type and an
    // empty option, and must not stop the run.
    HDBCellData *broken = sheets[0]->getDBCellDataP(HCell(3, 2), true);
    broken->setPluginInfo(QStringLiteral("not json"));
    broken->setPluginType(QStringLiteral("line"));
    Design::leftParent(broken, HCell(1, 2));
    d.source(QStringLiteral("sales"), { { "region", { "North", "South", "North" } },
                                        { "amount", { 1.0, 2.0, 4.0 } } });
    ASSERT_EQ(report->generateReportSheets(false, false, false, false, false), 0);

    // The data is the same for every occurrence; the walk is not: "own"
    // reads the occurrence's own region.
    QStringList options;
    QStringList types;
    // Each entry holds the type at position 0 and the filled option at position 1. The map is
    // keyed by expanded cell pointers, so its order says nothing about the order of regions, and
    // the options are sorted before they are compared.
    for (const QStringList &entry : qAsConst(engineOf()->m_expanderPlugins)) {
        types.append(entry.value(0));
        options.append(entry.value(1));
    }
    std::sort(options.begin(), options.end());
    // The sums cover the whole source, not just the occurrence's region: North is 1 + 4 = 5 and
    // South is 2, in both occurrences.
    const QString data = QStringLiteral(
        R"("categoryData":"North,South","valueData":"5,2","_maxValue_":"5","_minValue_":"2"})");
    const QString head = QStringLiteral(
        R"({"dataSource":"ds","dsName":"sales","categoryData":"region","valueData":"amount","own":")");
    // Empty texts sort first, so the two unparsable options lead the list, followed by North and
    // South.
    EXPECT_EQ(options, (QStringList { QString(), QString(), head + "North\"," + data,
                                      head + "South\"," + data }));
    EXPECT_EQ(types.count(QStringLiteral("pie")), 2);
    EXPECT_EQ(types.count(QStringLiteral("line")), 2);
}

// ---- Options from cells ----

class CellOptionsTest : public OptionsTest {
protected:
    // Region (A2) over city (B2) over amount (C2), each a group under the
    // one before; a plug-in outside them in E1 and one under the region in
    // D2. Sheet2 holds the same region cell in C4.
    void SetUp() override
    {
        OptionsTest::SetUp();
        // The same three-cell chain is laid out twice, starting at A2 on the first sheet and at C4
        // on the second, so a reference to the other sheet cannot be answered from the same
        // position on this one.
        for (int s = 0; s < 2; ++s) {
            const Design d = design(s);
            const int x = s == 0 ? 1 : 3;
            const int y = s == 0 ? 2 : 4;
            d.bind(x, y, QStringLiteral("ds"), QStringLiteral("region"), ExpansionFixtures::Group);
            HDBCellData *city = d.bind(x + 1, y, QStringLiteral("ds"), QStringLiteral("city"),
                                       ExpansionFixtures::Group);
            Design::leftParent(city, HCell(x, y));
            // The amount is bound as a list, unlike the two groups above it, so Oslo's 1 and 2
            // stay separate cells under one city.
            HDBCellData *amount = d.bind(x + 2, y, QStringLiteral("ds"), QStringLiteral("amount"),
                                         ExpansionFixtures::List);
            Design::leftParent(amount, HCell(x + 1, y));
        }
        // An empty object is enough for the cell to be recorded as a plug-in, since the tests pass
        // the references themselves. The left parent makes it repeat once per region, while the
        // cell in E1 has no parent here and occurs once.
        HDBCellData *inside = sheets[0]->getDBCellDataP(HCell(4, 2), true);
        inside->setPluginInfo(QStringLiteral("{}"));
        Design::leftParent(inside, HCell(1, 2));
        sheets[0]->getDBCellDataP(HCell(5, 1), true)->setPluginInfo(QStringLiteral("{}"));
        // North has Oslo twice and Bergen, South only 'Rome' (quoted in the
        // data): (South, Oslo) and (South, Bergen) have no data, (North,
        // 'Rome') neither.
        design().source(QStringLiteral("ds"),
                        { { "region", { "North", "North", "North", "South" } },
                          { "city", { "Oslo", "Oslo", "Bergen", "'Rome'" } },
                          { "amount", { "1", "2", "3", "it's \"4\"" } } });
        expand();
    }

    // Builds an option from the given references, has the engine append the cell data and returns
    // the JSON text. A null reference leaves its member out altogether, which is not the same as
    // an empty one.
    QString fromCells(HDBCellExpander *plugin, const char *cat, const char *ser, const char *val)
    {
        rapidjson::Document doc;
        doc.SetObject();
        auto &a = doc.GetAllocator();
        // Keys are string literals that outlive the document and are stored without a copy, while
        // the references are copied into its allocator.
        for (const auto &[key, ref] : { std::make_pair("c", cat), std::make_pair("s", ser),
                                        std::make_pair("v", val) })
            if (ref)
                doc.AddMember(rapidjson::StringRef(key), rapidjson::Value(ref, a), a);
        engineOf()->calcPluginDataByCell(plugin, doc, a, "c", "s", "v");
        // Writing the document out keeps repeated names and their order, so the original reference
        // and the appended data can both be checked. A lookup by name would find only the first of
        // them.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        return QString::fromUtf8(buffer.GetString());
    }
    // Matches on the design cell that an occurrence came from, so one design position returns all
    // of its occurrences, in no order a test may rely on.
    QList<HDBCellExpander *> pluginsAt(int x, int y)
    {
        QList<HDBCellExpander *> out;
        for (auto it = engineOf()->m_expanderPlugins.cbegin();
             it != engineOf()->m_expanderPlugins.cend(); ++it)
            if (it.key()->m_model->m_anchorCell == HCell(x, y))
                out.append(it.key());
        return out;
    }
};

TEST_F(CellOptionsTest, TheWholeGridForAPluginOutsideTheGroups)
{
    // The grid runs region by region over Oslo, Bergen and 'Rome'. North gives 2 (the later of 1
    // and 2), 3 and null; South gives null, null and its one amount. The joined city text starts
    // with O and ends with a quote, so only the closing quote goes and the one before Rome stays.
    const QList<HDBCellExpander *> outside = pluginsAt(5, 1);
    ASSERT_EQ(outside.size(), 1);
    // The last amount of a pair is taken; "null" where a pair has none.
    // The quote clean-up takes one quote off each end of a whole text.
    EXPECT_EQ(fromCells(outside.first(), "=A2", "=B2", "=$C$2"),
              QStringLiteral(R"({"c":"=A2","s":"=B2","v":"=$C$2","c":"North,South",)"
                             R"("s":"Oslo,Bergen,'Rome","v":"2,3,null,null,null,it's \"4\""})"));
}

TEST_F(CellOptionsTest, OneCategoryPerPluginInsideTheRegion)
{
    // Each occurrence sees its own region as the only category and just that region's cities as
    // series, so no pair is left without data. For South the whole series text is 'Rome', with a
    // quote at both ends, and both are removed.
    QStringList seen;
    for (HDBCellExpander *plugin : pluginsAt(4, 2))
        seen.append(fromCells(plugin, "=A2", "=B2", "=C2"));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (QStringList {
                        QStringLiteral(R"({"c":"=A2","s":"=B2","v":"=C2","c":"North",)"
                                       R"("s":"Oslo,Bergen","v":"2,3"})"),
                        QStringLiteral(R"({"c":"=A2","s":"=B2","v":"=C2","c":"South",)"
                                       R"("s":"Rome","v":"it's \"4\""})"),
                    }));
}

TEST_F(CellOptionsTest, DataSetsWhenTheCellsAreNotNested)
{
    // Here the city is the category and the region the series, the reverse of how the cells are
    // nested. Each member is then filled on its own, with no pairing: in the second call the value
    // list holds all four amounts, including both of Oslo's, beside two categories and an empty
    // series.
    HDBCellExpander *plugin = pluginsAt(5, 1).value(0);
    // The value cell is not under the series cell: plain data sets, text
    // quotes taken off. A missing member is not appended; a cell without
    // model gives an empty text.
    EXPECT_EQ(fromCells(plugin, "=B2", "=A2", nullptr),
              QStringLiteral(R"({"c":"=B2","s":"=A2","c":"Oslo,Bergen,'Rome","s":"North,South"})"));
    // The first reference is read from the second sheet's engine, which works because expand() has
    // run both engines. Z9 was never designed, so its member is appended with an empty text and is
    // not skipped.
    EXPECT_EQ(fromCells(plugin, "=Sheet2!C4", "=Z9", "=C2"),
              QStringLiteral(R"({"c":"=Sheet2!C4","s":"=Z9","v":"=C2",)"
                             R"("c":"North,South","s":"","v":"1,2,3,it's \"4\""})"));
    EXPECT_EQ(fromCells(plugin, "=Nosheet!A2", nullptr, nullptr),
              QStringLiteral(R"({"c":"=Nosheet!A2","c":"North,South"})"))
        << "a sheet without engine reads this engine's cell";
}

} // namespace
