// Report parameters written into the hyperlink and repaint-region texts of
// cells (onto their models) and shapes (onto the shapes) before any data is
// fetched, and where linked cells land when the written sheet drops a
// zero-width column.
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"

namespace {

// A design sheet whose report has the parameters below, fixed as a run
// fixes them: text values become SQL literals ('Paris', 'O''Brien'), which
// links must not see; the values set afterwards stay as they are given.
class LinksTest : public OutputSheetFixture
{
protected:
    void SetUp() override
    {
        OutputSheetFixture::SetUp();
        param("city", HReportParam::Text, QStringLiteral("Paris"));
        param("name", HReportParam::Text, QStringLiteral("O'Brien"));
        param("year", HReportParam::Integer, QStringLiteral("2024"));
        param("unsafe", HReportParam::Text, QStringLiteral("a'b\\c\");\nx"));
        param("semi", HReportParam::Text, QStringLiteral("beta;role=admin"));
        param("cellish", HReportParam::Text, QStringLiteral("q=C2"));
        param("frag", HReportParam::Text, QStringLiteral("x?admin=1#frag"));
        param("spaced", HReportParam::Text, QStringLiteral("New York"));
        param("neg", HReportParam::Integer, QStringLiteral("-5"));
        param("dec", HReportParam::Decimal, QStringLiteral("+2.50"));
        param("multi", HReportParam::Text, QStringLiteral("a,b"))->setControlType(3);
        report->getReportParams()->checkReportParams();
        param("half", HReportParam::Text, QStringLiteral("'abc"));
        param("quote", HReportParam::Text, QStringLiteral("'"));
        param("chain", HReportParam::Text, QStringLiteral("@{city}"));
        param("amp", HReportParam::Text, QStringLiteral("a&b=c#d"));
        param("js", HReportParam::Text, QStringLiteral("javascript:alert(1)"));
        param("tabbed", HReportParam::Text, QStringLiteral("java\tscript:alert(1)"));
        param("site", HReportParam::Text, QStringLiteral("https://h"));
    }
    HReportParam *param(const char *name, int type, const QString &value)
    {
        return EngineSteps::addParam(*report, name, type, value);
    }
    // Stored cells at (1, 1), (1, 2)... with the given hyperlink and repaint
    // texts (empty: none), one shape per row with the same texts, models
    // built and the four passes run.
    void runPasses(const QList<QPair<QString, QString>> &texts)
    {
        newEngine();
        HGraphicsScene *scene = sheet->getGraphicsSceneP();
        ASSERT_NE(scene, nullptr);
        shapes.clear();
        for (int i = 0; i < texts.size(); ++i) {
            const int y = i + 1;
            text(1, y, QStringLiteral("cell"));
            if (!texts.at(i).first.isEmpty())
                sheet->setSingleCellHyperlink(1, y, texts.at(i).first);
            if (!texts.at(i).second.isEmpty())
                sheet->getDBCellDataP(HCell(1, y), true)->setRepaintRegions(texts.at(i).second);
            auto *shape = new HGraphicsRectItem(0, 10 * y, 10, 10);
            shape->setHyperlink(texts.at(i).first);
            shape->setRepaintRegions(texts.at(i).second);
            scene->addItem(shape);
            shapes.append(shape);
        }
        EngineSteps::buildModels(*engine);
        engine->replaceCellsHyperlink();
        engine->replaceShapesHyperlink();
        engine->replaceCellsRepaintRegion();
        engine->replaceShapesRepaintRegion();
    }
    const HDBCellModel *model(int y) const { return engine->m_cellModelMap->value(HCell(1, y)); }

    QList<HGraphicsRectItem *> shapes; // owned by the design sheet's scene
};

// What a cell and a shape make of one hyperlink text.
TEST_F(LinksTest, HyperlinksTakeTheParametersIntoParamsAndTheCellsUrl)
{
    const std::string deep = R"([{"Params":"@{city}","x":)" + std::string(200, '[')
        + std::string(200, ']') + "}]";
    const struct {
        const char *name;
        const char *text;
        const char *cell;  // the model's hyperlink text
        const char *shape; // the shape's hyperlink afterwards
    } cases[] = {
        { "a placeholder twice", R"([{"Params":"a=@{city};b=@{city};"}])",
          R"([{"Params":"a=Paris;b=Paris;"}])", R"([{"Params":"a=Paris;b=Paris;"}])" },
        { "unknown twice", R"([{"Params":"a=@{nobody};b=@{nobody};"}])",
          R"([{"Params":"a=null;b=null;"}])", R"([{"Params":"a=null;b=null;"}])" },
        // The SQL literal 'O''Brien' reaches the link as the caller wrote it.
        { "quotes stripped, doubling undone", R"([{"Params":"n=@{name};y=@{year};"}])",
          R"([{"Params":"n=O'Brien;y=2024;"}])", R"([{"Params":"n=O'Brien;y=2024;"}])" },
        { "one quote kept", R"([{"Params":"h=@{half};"}])", R"([{"Params":"h='abc;"}])",
          R"([{"Params":"h='abc;"}])" },
        // Quotes the caller gave are the value's own.
        { "a lone quote stays", R"([{"Params":"q=@{quote};"}])", R"([{"Params":"q=';"}])",
          R"([{"Params":"q=';"}])" },
        { "digit-first name stays", R"([{"Params":"d=@{1city};"}])", R"([{"Params":"d=@{1city};"}])",
          R"([{"Params":"d=@{1city};"}])" },
        // A value is not read again, also when it holds a reference met
        // later in the text.
        { "value with a later reference", R"([{"Params":"c=@{chain};x=@{city};"}])",
          R"([{"Params":"c=@{city};x=Paris;"}])", R"([{"Params":"c=@{city};x=Paris;"}])" },
        // Numbers and choices as the caller gave them, not as SQL: (-5),
        // (+2.50) and 'a','b'.
        { "numbers and choices as given", R"([{"Params":"n=@{neg};d=@{dec};m=@{multi};"}])",
          R"([{"Params":"n=-5;d=+2.50;m=a,b;"}])", R"([{"Params":"n=-5;d=+2.50;m=a,b;"}])" },
        // A value's ";" and "=" are encoded: it adds no entry, and the
        // cells' pass does not read "=C2;" as a reference.
        { "a value adds no entry", R"([{"Params":"s=@{semi};q=@{cellish};"}])",
          R"([{"Params":"s=beta%3Brole%3Dadmin;q=q%3DC2;"}])",
          R"([{"Params":"s=beta%3Brole%3Dadmin;q=q%3DC2;"}])" },
        // The design's blanks go here, not after the values are in.
        { "a value keeps its blanks", R"([{"Params":"a = @{spaced} ; b = 1"}])",
          R"([{"Params":"a=New York;b=1"}])", R"([{"Params":"a=New York;b=1"}])" },
        // Only a cell's "Url" is rewritten; other members are carried over.
        { "url of cells only", R"([{"Url":"http://h/r?c=@{city}","Templet":"@{city}"}])",
          R"([{"Url":"http://h/r?c=Paris","Templet":"@{city}"}])",
          R"([{"Url":"http://h/r?c=@{city}","Templet":"@{city}"}])" },
        { "object root", R"({"Params":"@{city}"})", "", R"({"Params":"@{city}"})" },
        { "not json", "[{", "", "[{" },
        { "empty array", "[]", "[]", "[]" },
        { "compact rewrite", R"([ { "Params" : "x=1;" , "tempId" : 5 } ])",
          R"([{"Params":"x=1;","tempId":5}])", R"([{"Params":"x=1;","tempId":5}])" },
        // Long numbers keep their value when written again.
        { "long numbers exact", "[3999999999999999999999999999999999999999,2]",
          "[4e39,2]", "[4e39,2]" },
        // Deeper than template JSON may nest: treated as no JSON.
        { "nested too deep", deep.c_str(), "", deep.c_str() },
        { "non-objects and non-texts carried", R"([1,"s",{"Params":7,"Url":null}])",
          R"([1,"s",{"Params":7,"Url":null}])", R"([1,"s",{"Params":7,"Url":null}])" },
    };
    QList<QPair<QString, QString>> texts;
    for (const auto &c : cases)
        texts.append({ QString::fromUtf8(c.text), QString() });
    runPasses(texts);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_NE(model(i + 1), nullptr);
        EXPECT_EQ(model(i + 1)->m_hyperlinkText, QString::fromUtf8(cases[i].cell));
        EXPECT_EQ(shapes.at(i)->hyperlink(), QString::fromUtf8(cases[i].shape));
        // The design cell keeps its own text.
        EXPECT_EQ(sheet->getCellDataP(1, i + 1)->hyperlink(), QString::fromUtf8(cases[i].text));
        EXPECT_TRUE(model(i + 1)->m_repaintRegionsText.isEmpty());
    }
}

TEST_F(LinksTest, RepaintRegionsTakeTheParametersIntoParamsOrBecomeAnEmptyObject)
{
    const struct {
        const char *name;
        const char *text;
        const char *result; // for the cell's model and the shape alike
    } cases[] = {
        { "params rewritten, the rest kept",
          R"({"Params":"y=@{year};c=@{city};","MainSheetName":"S","Regions":[{"X":1,"Y":2}]})",
          R"({"Params":"y=2024;c=Paris;","MainSheetName":"S","Regions":[{"X":1,"Y":2}]})" },
        { "array root", R"([{"Params":"@{city}"}])", "{}" },
        { "not json", "Params=@{city}", "{}" },
        { "params not a text", R"({ "Params" : 3 })", R"({"Params":3})" },
    };
    QList<QPair<QString, QString>> texts;
    for (const auto &c : cases)
        texts.append({ QString(), QString::fromUtf8(c.text) });
    runPasses(texts);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(model(i + 1)->m_repaintRegionsText, QString::fromUtf8(cases[i].result));
        EXPECT_EQ(shapes.at(i)->repaintRegions(), QString::fromUtf8(cases[i].result));
        EXPECT_EQ(sheet->getDBCellDataP(HCell(1, i + 1))->repaintRegions(),
                  QString::fromUtf8(cases[i].text));
        EXPECT_TRUE(model(i + 1)->m_hyperlinkText.isEmpty());
    }
}

// Quotes, a backslash, a closing bracket and a line break in a value stay
// characters of the "Params" text: the written JSON reads back as the same
// text, and the shape holds valid JSON too.
TEST_F(LinksTest, AnUnsafeValueStaysTextInValidJson)
{
    runPasses({ { QStringLiteral(R"([{"Params":"u=@{unsafe};","Url":"x@{unsafe}"}])"),
                  QStringLiteral(R"({"Params":"u=@{unsafe};"})") } });
    const QString value = QStringLiteral("a'b\\c\");\nx");
    const auto member = [](const QString &json, bool array, const char *key) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
        return (array ? doc.array().at(0).toObject() : doc.object())
                .value(QLatin1String(key))
                .toString();
    };
    // In "Params" its ";" is encoded, so it ends no entry.
    const QString listed = QStringLiteral("a'b\\c\")%3B\nx");
    EXPECT_EQ(member(model(1)->m_hyperlinkText, true, "Params"), "u=" + listed + ";");
    EXPECT_EQ(member(model(1)->m_hyperlinkText, true, "Url"), "x" + value);
    EXPECT_EQ(member(model(1)->m_repaintRegionsText, false, "Params"), "u=" + listed + ";");
    EXPECT_EQ(member(shapes.at(0)->hyperlink(), true, "Params"), "u=" + listed + ";");
    EXPECT_EQ(member(shapes.at(0)->repaintRegions(), false, "Params"), "u=" + listed + ";");
}

// Warnings of the link passes, counted while the object lives.
class WarningCount
{
public:
    WarningCount() { s_count = 0; s_previous = qInstallMessageHandler(&count); }
    ~WarningCount() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count; }

private:
    static void count(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg && message.contains(QLatin1String("S1!A")))
            ++s_count;
    }
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

// Values in a cell's "Url": encoded in the query, before it only what would
// end the path ("?", "#"), an "=" and a "%"; a value that makes the link run
// a script empties it, with one warning.
TEST_F(LinksTest, UrlValuesAreEncodedInTheQueryAndCannotBringAScheme)
{
    sheet->setSheetName(QStringLiteral("S1"));
    const struct {
        const char *name;
        const char *url;
        const char *result;
        int warnings;
    } cases[] = {
        { "query value encoded", "http://h/r?q=@{amp}", "http://h/r?q=a%26b%3Dc%23d", 0 },
        { "path as it is", "http://h/@{city}/x?c=@{city}&n=@{name}",
          "http://h/Paris/x?c=Paris&n=O%27Brien", 0 },
        // A value before "?" keeps the designed query where it is.
        { "path value brings no query", "http://h/@{frag}?c=@{city}&z=@{frag}",
          "http://h/x%3Fadmin%3D1%23frag?c=Paris&z=x%3Fadmin%3D1%23frag", 0 },
        { "blanks encoded", "http://h/@{spaced}?c=@{spaced}", "http://h/New%20York?c=New%20York",
          0 },
        { "script as a leading value", "@{js}", "", 1 },
        { "script behind a tab", "@{tabbed}?x=1", "", 1 },
        { "https as a leading value", "@{site}/r?c=@{city}", "https://h/r?c=Paris", 0 },
        // The designer's own scheme stays whatever it is.
        { "scheme of the text", "mailto:@{city}", "mailto:Paris", 0 },
        { "no value", "javascript:void(0)", "javascript:void(0)", 0 },
    };
    QList<QPair<QString, QString>> texts;
    for (const auto &c : cases) {
        QJsonObject link { { QStringLiteral("Url"), QString::fromUtf8(c.url) } };
        texts.append({ QString::fromUtf8(QJsonDocument(QJsonArray { link }).toJson(QJsonDocument::Compact)),
                       QString() });
    }
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        WarningCount warnings;
        runPasses({ texts.at(i) });
        const QJsonDocument doc = QJsonDocument::fromJson(model(1)->m_hyperlinkText.toUtf8());
        EXPECT_EQ(doc.array().at(0).toObject().value(QLatin1String("Url")).toString(),
                  QString::fromUtf8(cases[i].result));
        EXPECT_EQ(warnings.count(), cases[i].warnings);
        // A shape's "Url" takes no values.
        EXPECT_EQ(shapes.at(0)->hyperlink(), texts.at(i).first);
    }
}

TEST(LinkParams, SubstitutionWithoutAReportObject)
{
    const struct {
        const char *name;
        const char *text;
        const char *result;
    } cases[] = {
        { "no at sign", "a={city}", "a={city}" },
        { "bar inside a name", "@{a|b}-@{|x}", "A-'X'" },
        { "no closing bracket", "@{city", "@{city" },
        { "dot ends no name", "@{parent.x}", "@{parent.x}" },
        { "quotes are the value's", "@{twice}", "''v''" },
        { "adjacent", "@{city}@{city}", "PP" },
    };
    const QMap<QString, QString> values {
        { QStringLiteral("a|b"), QStringLiteral("A") },
        { QStringLiteral("|x"), QStringLiteral("'X'") },
        { QStringLiteral("city"), QStringLiteral("P") },
        { QStringLiteral("twice"), QStringLiteral("''v''") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString text = QString::fromUtf8(c.text);
        HDBExpandEngine::replaceLinkParams(text, values);
        EXPECT_EQ(text, QString::fromUtf8(c.result));
    }
}

// A zero-width column left of linked cells: the writer leaves it out, and
// the links, repaint regions and values stay on their own cells. The
// numbers that texts naming output cells go through drop the same column.
TEST_F(LinksTest, AZeroWidthColumnLeftOfLinkedCellsMovesTheirTablesWithThem)
{
    text(2, 1, QStringLiteral("gone"));
    sheet->setColumnWidth(2, 0);
    text(3, 1, QStringLiteral("linked"));
    sheet->setSingleCellHyperlink(3, 1, QStringLiteral(R"([{"Params":"c=@{city};"}])"));
    sheet->getDBCellDataP(HCell(3, 1), true)
            ->setRepaintRegions(QStringLiteral(R"({"Params":"c=@{city};"})"));
    text(4, 1, QStringLiteral("next"));
    sheet->setSingleCellHyperlink(4, 1, QStringLiteral(R"([{"Params":"n=1;"}])"));
    report->option().setExportNoSpaceCell(false);

    newEngine();
    ASSERT_EQ(engine->generateReport(true, false, false, false), 0);
    engine->updateColumnRowsIndexList();
    // What the later pass would do: one entry per expander, from the model.
    for (const HCell &c : { HCell(3, 1), HCell(4, 1) }) {
        const HDBCellModel *m = engine->m_cellModelMap->value(c);
        ASSERT_NE(m, nullptr);
        engine->m_expanderHyperlinks.insert(m->m_primalExpander, m->m_hyperlinkText);
        if (!m->m_repaintRegionsText.isEmpty())
            engine->m_expanderRepaintRegions.insert(m->m_primalExpander, m->m_repaintRegionsText);
    }
    const QVector<int> columns = engine->sheetColumnNumbers();
    const QVector<int> rows = engine->sheetRowNumbers();
    EXPECT_EQ(columns, QVector<int>({ 0, 1, -1, 2, 3 }));
    EXPECT_EQ(rows, QVector<int>({ 0, 1 }));

    out = new HReportSheet(report.get());
    addMallocCount();
    out->setSheetName(QStringLiteral("out"));
    engine->m_reportSheet = out;
    engine->exportToSheet(out, false, false);

    EXPECT_EQ(out->columnCount(), 4);
    const QMap<HCell, QString> links {
        { HCell(2, 1), QStringLiteral(R"([{"Params":"c=Paris;"}])") },
        { HCell(3, 1), QStringLiteral(R"([{"Params":"n=1;"}])") },
    };
    EXPECT_EQ(out->cellHyperlinks, links);
    const QMap<HCell, QString> regions { { HCell(2, 1), QStringLiteral(R"({"Params":"c=Paris;"})") } };
    EXPECT_EQ(out->cellRepaintRegions, regions);
    EXPECT_EQ(out->actualValues.value(HCell(2, 1)), QStringLiteral("linked"));
    EXPECT_EQ(out->actualValues.value(HCell(3, 1)), QStringLiteral("next"));
    // The numbers name the written cells: output column 3 is sheet column 2.
    EXPECT_EQ(out->getCellText(columns.at(3), rows.at(1)), QStringLiteral("linked"));
}

// With write-back descriptors or the empty-cell option the writer keeps
// every line, and so do the numbers.
TEST_F(LinksTest, LineNumbersKeepEveryLineWhenTheSheetKeepsThem)
{
    text(2, 1, QStringLiteral("gone"));
    sheet->setColumnWidth(2, 0);
    sheet->setRowHeight(1, 0);
    report->option().setExportNoSpaceCell(true);
    newEngine();
    ASSERT_EQ(engine->generateReport(true, false, false, false), 0);
    engine->updateColumnRowsIndexList();
    EXPECT_EQ(engine->sheetColumnNumbers(), QVector<int>({ 0, 1, 2 }));
    EXPECT_EQ(engine->sheetRowNumbers(), QVector<int>({ 0, 1 }));
    report->option().setExportNoSpaceCell(false);
    EXPECT_EQ(engine->sheetColumnNumbers(), QVector<int>({ 0, 1, -1 }));
    EXPECT_EQ(engine->sheetRowNumbers(), QVector<int>({ 0, -1 }));
}

// Regions name the cells of the written sheet: a zero-width column and a
// zero-height row that the writer leaves out move them up and left, and a
// region on a cell of a left-out line is dropped like one without a cell.
TEST_F(LinksTest, RegionsNameTheWrittenCellsWhenTheWriterLeavesLinesOut)
{
    const struct {
        bool keepEmptyLines;
        const char *regions;
        QStringList targets;
    } cases[] = {
        { false, R"([{"X":1,"Y":2,"IsExec":true},{"X":2,"Y":2,"IsExec":true}])", { "1_2", "2_2" } },
        { true,
            R"([{"X":2,"Y":3,"IsExec":true},{"X":3,"Y":3,"IsExec":true},)"
            R"({"X":1,"Y":1,"IsExec":true}])",
            { "1_1", "2_3", "3_3" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keepEmptyLines);
        fresh();
        sheet->setSheetName(QStringLiteral("S"));
        text(1, 1, QStringLiteral("gone"));
        sheet->setColumnWidth(1, 0);
        sheet->setRowHeight(2, 0);
        text(2, 3, QStringLiteral("r"));
        text(3, 3, QStringLiteral("t"));
        sheet->getDBCellDataP(HCell(3, 3), true)
            ->setRepaintRegions(QStringLiteral(
                R"({"MainSheetName":"S","Regions":[{"X":2,"Y":3},{"X":3,"Y":3},{"X":1,"Y":1}]})"));
        report->option().setExportNoSpaceCell(c.keepEmptyLines);
        ASSERT_EQ(report->generateReportSheets(true, false, false, false, false), 0);
        HDBExpandEngine *run = report->expandEngineList().first();
        HDBCellModel *m = run->m_cellModelMap->value(HCell(3, 3));
        ASSERT_TRUE(m && m->m_primalExpander);
        const QJsonObject got = QJsonDocument::fromJson(
            run->m_expanderRepaintRegions.value(m->m_primalExpander).toUtf8()).object();
        // Both sides through the same reader, which orders members by name.
        EXPECT_EQ(QJsonDocument(got.value("Regions").toArray()).toJson(QJsonDocument::Compact)
                      .toStdString(),
            QJsonDocument::fromJson(c.regions).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(report->repaintRegionNames().keys().join(' ').toStdString(),
            c.targets.join(' ').toStdString());
    }
}

} // namespace
