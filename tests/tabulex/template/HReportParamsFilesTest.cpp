// The parameter files without a database: layout of both forms, the show
// rule, the export list and tool-bar bounds, custom lists, and every way a
// writing fails. A combo level whose source exists cannot be loaded in this
// process (no Java runtime), which is how a failing level query is made.
#include "tabulex/template/HReportParams.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParam.h"
#include "tests/support/TestSupport.h"

namespace {

// Gives each test a fresh report with fixed options and a temporary export folder, and checks
// after it that the report released its objects. Tests fill the parameter set with add(),
// giveTree() and addSource(), then write it with json() or xml(), which leave the return code in
// m_result.
class HReportParamsFilesTest : public ::testing::Test
{
protected:
    // Builds and destroys one report before the first baseline is taken, so anything a first
    // construction sets up for the whole process does not count as a leak later.
    static void SetUpTestSuite() { HTabulex(nullptr, 1); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The export path is a global, and error.json is written below it. It points into the
        // temporary folder during a test, and TearDown puts the old value back for other tests in
        // the process.
        m_previousExportPath = g_currExportJsonPath;
        g_currExportJsonPath = m_dir.path();
        HTabulex::s_errorID = 0;
        // Taken before the report exists, so everything the report comes to own is covered by the
        // comparison in TearDown.
        m_baseline = mallocCount();
        m_report = new HTabulex(nullptr, 1);
        HTabulexOption &option = m_report->option();
        // The four numbers differ from each other, so a mix-up of two options shows in the written
        // text. s_optionJson and the expected XML repeat them and must change with them.
        option.setParamCountByRow(5);
        option.setLeftMarginParamBar(3);
        option.setTopMarginParamBar(7);
        option.setParamInterval(9);
        option.setSearchByDefaultParam(false);
        option.setShowParamToolBar(false);
    }
    void TearDown() override
    {
        // The report has to go before the count is compared; its parameters, trees and data
        // sources go with it.
        delete m_report;
        EXPECT_EQ(mallocCount(), m_baseline) << "live objects left";
        HTabulex::s_errorID = 0;
        g_currExportJsonPath = m_previousExportPath;
    }

    HReportParams *params() { return m_report->getReportParams(); }
    QString path(const char *name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // Adds a parameter labelled "name:". The set owns it afterwards: no test deletes one, and the
    // count in TearDown would show it if the report did not either.
    HReportParam *add(const QString &name, int controlType = 1, int dataType = 1)
    {
        auto *p = new HReportParam(params());
        p->setName(name);
        p->setControlType(controlType);
        p->setDataType(dataType);
        p->label().setLabelName(name + QStringLiteral(":"));
        params()->addReportParam(p);
        return p;
    }
    // Gives the parameter a tree of a single level fed by the named data source. The name is not
    // checked here, so a test can also name a source that does not exist.
    void giveTree(HReportParam *p, const QString &dsName)
    {
        auto *tree = new HComboTree(p);
        auto *node = new HComboTreeNode(tree);
        node->setDsName(dsName);
        tree->addTreeNode(node);
        p->setComboTree(tree);
    }
    // The source can be found by name, which is all the tests need; loading it fails in this
    // process, and the failure cases depend on that.
    void addSource(const QString &name, const QString &query)
    {
        m_report->dataSourceList()->addDataSource(
                new HDataSource(name, QStringLiteral("nowhere"), query));
    }
    // The JSON file's text of one parameter's entry, or of the whole file.
    QString json()
    {
        QByteArray bytes;
        // The code goes to m_result so that a test can compare the text first and the code
        // afterwards. A second json() or xml() overwrites it.
        m_result = params()->saveJsonToStream(bytes);
        return QString::fromUtf8(bytes);
    }
    QString xml()
    {
        QByteArray bytes;
        // Goes through the report's own method, while FailuresAndFiles calls saveXMLToStream on
        // the parameter set directly.
        m_result = m_report->saveReportParamsToStream(bytes);
        return QString::fromUtf8(bytes);
    }

    // A plain pointer, because TearDown must delete the report before it compares the counts; a
    // smart pointer member would release it only after TearDown.
    HTabulex *m_report = nullptr;
    // No expected result is -1, so a check made before any writing fails.
    int m_result = -1;

private:
    QTemporaryDir m_dir;
    QString m_previousExportPath;
    qint64 m_baseline = 0;
};

// The outer object is left open, so a test appends ,"ReportParam": and the closing brace itself.
// Most options are written as texts, but IsShowParamToolBar is a bare number.
const char s_optionJson[] = R"({"ParamOption":{"ParamCountByRow":"5","LeftMargin":"3",)"
                            R"("TopMargin":"7","ParamInterval":"9","SearchByDefaultParam":"0",)"
                            R"("IsShowParamToolBar":0})";

} // namespace

// Empty set: the XML holds the options only; the JSON an empty list and, once
// the search button is placed, the tool bar sized by the two buttons.
TEST_F(HReportParamsFilesTest, EmptySetWritesOptionsOnly)
{
    // IsShowParamToolBar has no element here; of the two forms only the JSON carries it.
    EXPECT_EQ(xml().toStdString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<HReportParams>\n"
                                   "    <ParamOption>\n"
                                   "        <ParamCountByRow>5</ParamCountByRow>\n"
                                   "        <LeftMargin>3</LeftMargin>\n"
                                   "        <TopMargin>7</TopMargin>\n"
                                   "        <ParamInterval>9</ParamInterval>\n"
                                   "        <SearchByDefaultParam>0</SearchByDefaultParam>\n"
                                   "    </ParamOption>\n"
                                   "</HReportParams>\n");
    EXPECT_EQ(m_result, 0);
    EXPECT_EQ(json().toStdString(), std::string(s_optionJson) + R"(,"ReportParam":[]})");

    // Neither button has been given a position so far, and the text above has no "ParamToolbar".
    // Placing the search button makes it appear.
    HReportParamLabel &search = params()->searchButton();
    search.setX(300);
    search.setY(4);
    search.setLabelName(QStringLiteral("查询"));
    HReportParamLabel &reset = params()->resetButton();
    reset.setX(430);
    reset.setY(4);
    reset.setVisible(false); // a hidden button does not widen the bar
    const QString text = json();
    // The search button alone sets the size: 300 + 120 = 420 wide and 4 + 24 = 28 high. Were the
    // hidden reset button counted, the width would be 430 + 120 = 550.
    EXPECT_TRUE(text.contains(
            R"("ReportParam":[],"ParamToolbar":{"Width":420,"Height":28,"SearchButton":{"X":300,)"
            R"("Y":4,"Width":120,"Height":24,"Visible":true,"Text":"查询","Font":{"Name":)"))
            << text.toStdString();
    EXPECT_EQ(m_result, 0);
}

// A parameter's entry in both forms, member for member; a system parameter
// is in neither file.
TEST_F(HReportParamsFilesTest, EntryLayout)
{
    HReportParam *p = add(QStringLiteral("region"), 2, 1);
    // An expression as default value is evaluated on writing: both forms hold 2, not the text
    // "=1+1".
    p->setDefaultValue(QStringLiteral("=1+1"));
    p->setX(5);
    p->setY(6);
    p->setVisible(false);
    p->setRequiredField(true);
    p->setAffectParams(true);
    p->setDependentParams({QStringLiteral("city")});
    p->setRepaintParams({QStringLiteral("city"), QStringLiteral("shop")});
    // ShowText is written as ShowFieldData and ActualText as ActualFieldData. "Deepest" takes the
    // actual text of the first choice, here "E".
    p->setComboCustomText(QStringLiteral(R"([{"ShowText":"东","ActualText":"E"}])"));
    p->label().setBKColor(0xFF102030);
    p->label().setFontColor(0xFFFF0000);
    // font() is changed through a local copy, so nothing reaches the label until setFont(). The
    // weight 75 comes out as "Bold":true.
    HFont font = p->label().font();
    font.setFamily(QStringLiteral("Sans"));
    font.setPointSize(9);
    font.setWeight(75);
    p->label().setFont(font);
    // Has a value, yet must not show up in either text; the exact comparisons below would fail on
    // any trace of it.
    HReportParam *system = add(QStringLiteral("userId"));
    system->setSystemParam(true);
    system->setValue(QStringLiteral("7"));

    // The label's text is written twice, under "LabelName" and "labelName", and both keys are part
    // of the format. The colours go through colorToString() so that this test does not fix their
    // notation.
    EXPECT_EQ(json().toStdString(),
              std::string(s_optionJson)
                      + R"(,"ReportParam":[{"IsShow":"1","ParamName":"region","X":5,"Y":6,)"
                        R"("Width":120,"Height":24,"Visible":false,"DateType":0,)"
                        R"("EnterSearch":false,"AllowMutliSel":false,"LabelX":100,"LabelY":100,)"
                        R"("LabelWidth":120,"LabelHeight":24,"LabelVisible":true,)"
                        R"("LabelName":"region:","labelName":"region:","Font":{"Name":"Sans",)"
                        R"("Size":9,"Bold":true,"FC":")"
                      + colorToString(0xFFFF0000).toStdString() + R"("},"BKColor":")"
                      + colorToString(0xFF102030).toStdString()
                      + R"(","RequiredField":true,"ParamType":"2","DataType":"1",)"
                        R"("IsAffectParams":"1","DependentParams":[{"ParamName":"city"}],)"
                        R"("RepaintParams":[{"ParamName":"city"},{"ParamName":"shop"}],)"
                        R"("Deepest":"E","Node":[{"ActualFieldData":"E","ShowFieldData":"东"}],)"
                        R"("DefaultValue":"2"}]})");
    EXPECT_EQ(m_result, 0);

    // The XML form is much smaller: no position, height, label geometry, font, colours, dependency
    // lists or "Deepest". DefaultValue stands before Node here but after it in the JSON.
    EXPECT_EQ(xml().toStdString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<HReportParams>\n"
                                   "    <ParamOption>\n"
                                   "        <ParamCountByRow>5</ParamCountByRow>\n"
                                   "        <LeftMargin>3</LeftMargin>\n"
                                   "        <TopMargin>7</TopMargin>\n"
                                   "        <ParamInterval>9</ParamInterval>\n"
                                   "        <SearchByDefaultParam>0</SearchByDefaultParam>\n"
                                   "    </ParamOption>\n"
                                   "    <ReportParam>\n"
                                   "        <IsShow>1</IsShow>\n"
                                   "        <ParamName>region</ParamName>\n"
                                   "        <labelName>region:</labelName>\n"
                                   "        <Width>120</Width>\n"
                                   "        <DateType>0</DateType>\n"
                                   "        <ParamType>2</ParamType>\n"
                                   "        <DataType>1</DataType>\n"
                                   "        <IsAffectParams>1</IsAffectParams>\n"
                                   "        <DefaultValue>2</DefaultValue>\n"
                                   "        <Node>\n"
                                   "            <NodeData>\n"
                                   "                <ActualFieldData>E</ActualFieldData>\n"
                                   "                <ShowFieldData>东</ShowFieldData>\n"
                                   "            </NodeData>\n"
                                   "        </Node>\n"
                                   "    </ReportParam>\n"
                                   "</HReportParams>\n");
    EXPECT_EQ(m_result, 0);
}

// The show rule, with values that must reach the condition as literals.
TEST_F(HReportParamsFilesTest, ShowRule)
{
    // The conditions run in this global engine, and the last check of the test dereferences it, so
    // there is no point in going on without it.
    ASSERT_NE(g_pScriptEngine, nullptr);
    // The type matters to the row "(=@{n}+1) == 4": it holds because 3 + 1 is added as numbers,
    // where a text "3" would give "31".
    HReportParam *n = add(QStringLiteral("n"), 1, HReportParam::Integer);
    n->setValue(QStringLiteral("3"));
    HReportParam *s = add(QStringLiteral("s"));
    // Holds a backslash, both kinds of quotes and a statement that sets a global. If the value
    // ended its literal early, that statement would run as part of the condition.
    s->setValue(QStringLiteral("x\\'); globalThis.shownHacked = 1; ('\"+\"'"));
    HReportParam *shown = add(QStringLiteral("shown"));
    params()->checkReportParams();

    // A condition that fails to evaluate leaves the parameter shown, just as an empty one does;
    // only a condition that evaluates to false hides it. "@{1x}" is not taken as a reference, and
    // its row gives 0, unlike a failing condition.
    const struct
    {
        const char *name;
        const char *expr;
        const char *isShow;
    } cases[] = {
        {"empty expression", "", "1"},
        {"true condition", "@{n} < 5", "1"},
        {"false condition", "@{n} > 5", "0"},
        {"an @{ that is no reference", "@{1x} == 1", "0"},
        {"failing condition", "@{n} >* (", "1"},
        {"unknown name is the empty text", "@{nobody} == \"\"", "1"},
        {"value with quotes and code is one string", "@{s}.length > 5", "1"},
        {"inline expression", "(=@{n}+1) == 4", "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        shown->setShowControlExprStr(QString::fromUtf8(c.expr));
        const QString text = json();
        // Matching "IsShow" together with the name that follows it ties the check to this entry;
        // the other two parameters write an "IsShow" of their own.
        const QString expected = QStringLiteral(R"("IsShow":"%1","ParamName":"shown")")
                                         .arg(QLatin1String(c.isShow));
        EXPECT_TRUE(text.contains(expected)) << text.toStdString();
    }
    // The statement inside the value of s never ran in any of the rows.
    EXPECT_TRUE(g_pScriptEngine->globalObject().property(QStringLiteral("shownHacked")).isUndefined());
}

// The export list keeps one parameter; the bounds count its control, its
// label and the buttons, nothing of the others.
TEST_F(HReportParamsFilesTest, ExportListAndToolbarBounds)
{
    HReportParam *far = add(QStringLiteral("far"));
    // Counted into the bounds, this position alone would make the bar wider than 2000.
    far->setX(2000);
    HReportParam *kept = add(QStringLiteral("kept"));
    kept->setX(10);
    kept->setY(40);
    kept->setWidth(150); // right edge 160
    kept->label().setX(0);
    kept->label().setY(70);
    kept->label().setHeight(30); // bottom edge 100
    params()->searchButton().setX(20);
    params()->searchButton().setY(0);
    params()->resetButton().setX(-50); // right edge 70
    params()->resetButton().setY(-1);
    // Filters by parameter name. The parameter left out stays in the set, as the XML check at the
    // end shows.
    params()->setNeedExportParamList({QStringLiteral("kept")});

    const QString text = json();
    EXPECT_EQ(m_result, 0);
    EXPECT_FALSE(text.contains(QStringLiteral("\"far\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"ParamName\":\"kept\"")));
    // The width is the largest right edge: control 10 + 150 = 160, label 0 + 120 = 120, search 20
    // + 120 = 140, reset -50 + 120 = 70. The height is the largest bottom edge: label 70 + 30 =
    // 100 against 40 + 24 = 64 for the control.
    EXPECT_TRUE(text.contains(QStringLiteral("\"ParamToolbar\":{\"Width\":160,\"Height\":100,")))
            << text.toStdString();
    // The XML form does not follow the export list.
    EXPECT_TRUE(xml().contains(QStringLiteral("<ParamName>far</ParamName>")));
}

// Custom lists and the kinds a list or cascade is written for.
TEST_F(HReportParamsFilesTest, CustomListsAndDecidedCases)
{
    // A text that is not a JSON array still gives an empty "Node" for a list control, but no
    // "Deepest". Elements that are not objects are dropped, while an object with missing or
    // non-text members stays with empty texts. "Deepest" follows the first element kept, even if
    // that is the empty text. Kind 1 writes no list although it has a custom text.
    const struct
    {
        const char *name;
        int controlType;
        const char *custom; // null: choices from the combo tree
        const char *members; // the entry between "IsAffectParams" and "DefaultValue"
    } cases[] = {
        {"empty list", 2, "[]", R"("Node":[])"},
        {"not JSON", 2, "[{", R"("Node":[])"},
        {"an object, not a list", 3, R"({"ShowText":"a"})", R"("Node":[])"},
        {"element without ShowText", 15, R"([{"ActualText":"a"},{"ShowText":"B","ActualText":"b"}])",
         R"("Deepest":"a","Node":[{"ActualFieldData":"a","ShowFieldData":""},)"
         R"({"ActualFieldData":"b","ShowFieldData":"B"}])"},
        {"elements not objects are skipped, non-texts are empty", 16,
         R"([1,"x",{"ShowText":5,"ActualText":null},{"ActualText":"c","ShowText":"C"}])",
         R"("Deepest":"","Node":[{"ActualFieldData":"","ShowFieldData":""},)"
         R"({"ActualFieldData":"c","ShowFieldData":"C"}])"},
        {"a text control has no list", 1, R"([{"ActualText":"a"}])", ""},
        {"cascade kind without a tree", 4, nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected tail runs to the end of the file, so the set may hold just this row's
        // parameter.
        params()->clear();
        HReportParam *p = add(QStringLiteral("p"), c.controlType);
        if (c.custom)
            p->setComboCustomText(QString::fromUtf8(c.custom));
        const QString text = json();
        EXPECT_EQ(m_result, 0);
        // Takes everything after the first match, which is the rest of the single entry and the
        // closing brackets of the file.
        const QString tail = text.section(QStringLiteral("\"IsAffectParams\":\"0\","), 1);
        // The comma belongs to the members: with none, "DefaultValue" follows "IsAffectParams"
        // directly.
        const QString expected =
                QString::fromUtf8(c.members) + (*c.members ? QStringLiteral(",") : QString())
                + QStringLiteral(R"("DefaultValue":""}]})");
        EXPECT_EQ(tail.toStdString(), expected.toStdString());
    }
}

// Linkage mode: an empty default takes "Deepest" and keeps it; a set
// default stays.
TEST_F(HReportParamsFilesTest, LinkageTakesDeepestAsDefault)
{
    HReportParam *first = add(QStringLiteral("first"), 2);
    first->setComboCustomText(QStringLiteral(R"([{"ShowText":"A","ActualText":"a"}])"));
    // The initiator lists itself as well as the other parameter, and both entries are looked for
    // in the file.
    first->setRepaintParams({QStringLiteral("first"), QStringLiteral("second")});
    HReportParam *second = add(QStringLiteral("second"), 2);
    second->setComboCustomText(QStringLiteral(R"([{"ShowText":"B","ActualText":"b"}])"));
    second->setDefaultValue(QStringLiteral("z"));

    const QString file = path("re.json");
    // "first=" hands over an empty value for the initiator, so its empty default is what linkage
    // mode has to fill.
    ASSERT_EQ(m_report->generateRepaintReportParamsFile(
                      file, QStringLiteral(R"({"Initiator":"first","Params":"first="})")),
              0);
    const QString text = QString::fromUtf8(TestSupport::readFile(file));
    EXPECT_TRUE(text.contains(QStringLiteral(R"("Deepest":"a","Node":[{"ActualFieldData":"a","ShowFieldData":"A"}],"DefaultValue":"a"})")))
            << text.toStdString();
    // The second parameter has a choice of its own, "b", but its default "z" was set and is not
    // replaced.
    EXPECT_TRUE(text.contains(QStringLiteral(R"(}],"DefaultValue":"z"})"))) << text.toStdString();
    // The default is changed in the parameter itself, not just in the file, so later writings see
    // it too. An ordinary writing does not do this: CustomListsAndDecidedCases has "Deepest":"a"
    // beside an empty default.
    EXPECT_EQ(first->defaultValue(), QStringLiteral("a"));
    EXPECT_EQ(second->defaultValue(), QStringLiteral("z"));
}

// Failures: what each gives back, what the bytes hold and whether a file is
// written. The result of the infinite tree never enters the writer's.
TEST_F(HReportParamsFilesTest, FailuresAndFiles)
{
    enum Setup { SelfDependence, LevelLoadFails, UnknownLevelSource, InfiniteUnknownSource,
                 InfiniteLoadFails, InfiniteTextNotObject, InfiniteMemberMissing };
    // Three outcomes are told apart. A parameter whose own source refers to it gives 2001 and
    // leaves the bytes alone. A level that fails to load gives 2002 with the bytes filled but no
    // file written. An unknown source or any trouble with the infinite tree gives 0, and only the
    // list or tree is left out of the entry.
    const struct
    {
        const char *name;
        Setup setup;
        int result;
        bool bytes;
        bool file;
        const char *inEntry; // a text the JSON entry holds, or must not ("!")
    } cases[] = {
        {"own data set refers to the parameter", SelfDependence, 2001, false, false, ""},
        {"level source cannot be loaded", LevelLoadFails, 2002, true, false, "!\"Node\""},
        {"level source does not exist", UnknownLevelSource, 0, true, true, "!\"Node\""},
        {"infinite tree source does not exist", InfiniteUnknownSource, 0, true, true, "!RootId"},
        {"infinite tree source cannot be loaded", InfiniteLoadFails, 0, true, true, "!RootId"},
        {"infinite tree text not an object", InfiniteTextNotObject, 0, true, true, "!RootId"},
        {"infinite tree member not a text", InfiniteMemberMissing, 0, true, true, "!RootId"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows reuse the same parameter and source names, so both lists are emptied first.
        params()->clear();
        m_report->dataSourceList()->clear();
        // The query refers to @{p}, the parameter that SelfDependence feeds from this very source.
        // The source "plain" has no reference, so it gets past that check and fails on loading.
        addSource(QStringLiteral("cities"), QStringLiteral("select * from city where p = @{p}"));
        addSource(QStringLiteral("plain"), QStringLiteral("select * from city"));
        HReportParam *p = add(QStringLiteral("p"), 2);
        // %2 stands without quotes, so each setup passes a complete JSON value: "0" in quotes for
        // a text, or a bare 0 for the row whose member is not a text.
        const QString tree = QStringLiteral(
                R"({"DSName":"%1","IdColumn":"id","PidColumn":"pid","NameColumn":"name","RootId":%2})");
        switch (c.setup) {
        case SelfDependence: giveTree(p, QStringLiteral("cities")); break;
        case LevelLoadFails: giveTree(p, QStringLiteral("plain")); break;
        case UnknownLevelSource: giveTree(p, QStringLiteral("nowhere")); break;
        case InfiniteUnknownSource:
            p->setControlType(14);
            p->setInfiniteComboTreeStr(tree.arg(QStringLiteral("nowhere"), QStringLiteral("\"0\"")));
            break;
        case InfiniteLoadFails:
            p->setControlType(14);
            p->setInfiniteComboTreeStr(tree.arg(QStringLiteral("plain"), QStringLiteral("\"0\"")));
            break;
        case InfiniteTextNotObject:
            p->setControlType(14);
            p->setInfiniteComboTreeStr(QStringLiteral("[\"plain\"]"));
            break;
        case InfiniteMemberMissing:
            p->setControlType(14);
            p->setInfiniteComboTreeStr(tree.arg(QStringLiteral("plain"), QStringLiteral("0")));
            break;
        }

        // The old content makes an untouched buffer visible: after 2001 it still reads "old".
        QByteArray bytes("old");
        const int result = params()->saveJsonToStream(bytes);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(bytes != "old", c.bytes);
        // The "!" is a mark for the test, so the search starts one character later. Rows with an
        // empty text check nothing here.
        if (*c.inEntry == '!') {
            EXPECT_FALSE(bytes.contains(c.inEntry + 1)) << bytes.constData();
        }

        const QString file = path("reportParams.json");
        // A file left by the previous row would make the exists() check below meaningless.
        QFile::remove(file);
        EXPECT_EQ(params()->saveJsonToFile(file), c.result);
        EXPECT_EQ(QFile::exists(file), c.file);
        if (c.file) {
            // Writing to a file and to a stream must give the same bytes.
            EXPECT_EQ(TestSupport::readFile(file), bytes);
        }
        // A longer old content is replaced, not written over.
        QByteArray xmlBytes(4096, 'x');
        // Both forms return the same codes. After 2001 the buffer is still all "x"; after 2002 it
        // holds the XML up to its closing tag.
        EXPECT_EQ(params()->saveXMLToStream(xmlBytes), c.setup == SelfDependence ? 2001
                                                       : c.setup == LevelLoadFails ? 2002 : 0);
        EXPECT_EQ(xmlBytes.endsWith("</HReportParams>\n"), c.bytes) << xmlBytes.right(40).constData();
    }
}

// A file that cannot be written: 3001 with the form's message in the error
// file and the error id; an older file at a path that fails stays whole.
TEST_F(HReportParamsFilesTest, UnwritableFileReports3001)
{
    add(QStringLiteral("p"));
    const struct
    {
        const char *name;
        bool json;
        const char *message;
    } cases[] = {
        {"JSON", true, "写报表参数JSON失败。"},
        {"XML", false, "写报表参数XML失败。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The error file and the id are cleared for each row, or the XML row could pass on what
        // the JSON row left behind.
        QFile::remove(path("error.json"));
        HTabulex::s_errorID = 0;
        // The folders do not exist and the writer does not create them, so the file cannot be
        // opened.
        const QString missing = path("no/such/folder/reportParams.json");
        const int result = c.json ? m_report->getReportParams()->saveJsonToFile(missing)
                                  : m_report->getReportParams()->saveXMLToFile(missing);
        EXPECT_EQ(result, 3001);
        EXPECT_EQ(HTabulex::s_errorID, 3001);
        const QByteArray error = TestSupport::readFile(path("error.json"));
        EXPECT_TRUE(error.contains("3001")) << error.constData();
        EXPECT_TRUE(error.contains(c.message)) << error.constData();
    }

    // A level that cannot be loaded keeps the older file as it was.
    const QString file = path("kept.json");
    {
        // The inner block closes the file at its end, so "older" is on disk before the report
        // writes to the same path.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older");
    }
    addSource(QStringLiteral("plain"), QStringLiteral("select 1"));
    // The source exists but cannot be loaded here, which gives 2002 and not the 0 of an unknown
    // source.
    giveTree(add(QStringLiteral("q"), 2), QStringLiteral("plain"));
    // The 2002 comes back without the target file being touched, so a failed export does not cost
    // the last good one.
    EXPECT_EQ(m_report->saveReportParamsToFile(file), 2002);
    EXPECT_EQ(TestSupport::readFile(file), QByteArray("older"));
}
