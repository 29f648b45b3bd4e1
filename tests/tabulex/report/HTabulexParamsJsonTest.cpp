/*
 * These tests drive a report's parameter set through its JSON form by calling
 * saveReportParamJsonData and loadReportParamJsonData on HTabulex and comparing compact text or
 * getter values. The helpers build JSON elements or parameter objects, and a load goes through a
 * RapidJSON document that exists only for that call. Loading replaces the parameters but reuses
 * the set and its two buttons, so parameter pointers are fetched again after a load. The cases
 * cover the exact member layout, the reading of single members, a full round trip and damaged
 * input.
 */
#include <QStringList>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"

namespace {

// Writes without whitespace and in stored member order, so comparing two results as strings also
// checks the order of the members.
std::string compact(const rapidjson::Value &v)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The root members the report object writes, as compact JSON.
std::string savedRoot(HTabulex &report)
{
    // The root has to be an object before saving, since the report adds its members to it. The
    // allocator must belong to the same document, because the added values live in its memory.
    rapidjson::Document doc(rapidjson::kObjectType);
    report.saveReportParamJsonData(doc, doc.GetAllocator());
    return compact(doc);
}

// The ASSERT leaves only this helper. After a parse error the report stays unloaded and the
// calling test carries on, so callers check what they are about to dereference or index.
void loadRoot(HTabulex &report, const std::string &json)
{
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    ASSERT_FALSE(doc.HasParseError()) << json;
    report.loadReportParamJsonData(doc);
}

// A "Params" element with its required members and `extra` after them.
std::string element(const std::string &name, const std::string &extra = std::string())
{
    // Both arguments are pasted in without escaping. A non-empty extra must start with its own
    // comma, as in ,"TreeNodes":{} which then follows ComboDSType directly.
    return "{\"Name\":\"" + name
        + "\",\"ControlType\":2,\"LabelName\":\"L\",\"DefaultValue\":\"\",\"DataType\":1,"
          "\"ComboCustomText\":\"\",\"ComboDSType\":1"
        + extra + "}";
}

// The set is the parameter's parent and also lists it after addReportParam, so callers use the
// returned pointer without deleting it. It should not be used after a load, which empties the set.
HReportParam *addParam(HTabulex &report, const QString &name, int controlType = 1)
{
    auto *p = new HReportParam(report.getReportParams());
    p->setName(name);
    p->setControlType(controlType);
    report.getReportParams()->addReportParam(p);
    return p;
}

// Only the data source name is set, so the field indexes and names keep their unset state until
// the caller fills them.
HComboTreeNode *addNode(HComboTree *tree, const QString &ds)
{
    auto *node = new HComboTreeNode(tree);
    node->setDsName(ds);
    tree->addTreeNode(node);
    return node;
}

// Keeps the order of the set, so a comparison also notices swapped parameters.
QStringList names(const HReportParams &params)
{
    QStringList out;
    for (int i = 0; i < params.count(); ++i)
        out.append(params.at(i)->name());
    return out;
}

} // namespace

// A set without parameters still writes the array and both buttons; reading
// it empties the set and places the buttons.
TEST(HTabulexParamsJsonTest, EmptySetWithButtons)
{
    HTabulex report;
    // Nothing has been set yet, so these are the button defaults. Font and BKColor are absent
    // because neither button has been given one.
    EXPECT_EQ(savedRoot(report),
        "{\"Params\":[],"
        "\"SearchButton\":{\"X\":-1,\"Y\":-1,\"Width\":120,\"Height\":24,\"Visible\":true,"
        "\"Text\":\"\"},"
        "\"ResetButton\":{\"X\":-1,\"Y\":-1,\"Width\":120,\"Height\":24,\"Visible\":true,"
        "\"Text\":\"\"}}");

    // State to be overwritten: the parameter must vanish with the load, while the reset button's
    // text must survive because the JSON gives that button only an X.
    addParam(report, QStringLiteral("old"));
    report.getReportParams()->resetButton().setLabelName(QStringLiteral("kept"));
    loadRoot(report,
        "{\"Params\":[],"
        "\"SearchButton\":{\"X\":10,\"Y\":20,\"Width\":60,\"Height\":22,\"Visible\":false,"
        "\"Text\":\"查询\",\"Font\":{\"Name\":\"DejaVu Sans\",\"Size\":12,\"Bold\":true,"
        "\"FC\":-16777216},\"BKColor\":-1},"
        "\"ResetButton\":{\"X\":80}}");
    // This reference and the one to the search button are read again after the second load, so
    // loading has to refill the same objects rather than replace them.
    const HReportParams &params = *report.getReportParams();
    EXPECT_EQ(params.count(), 0);
    HReportParamLabel &search = report.getReportParams()->searchButton();
    // One string covers six fields, so a failure shows them all together. The false visibility
    // appears as 0.
    EXPECT_EQ(QStringLiteral("%1,%2,%3,%4,%5,%6")
                  .arg(search.x())
                  .arg(search.y())
                  .arg(search.width())
                  .arg(search.height())
                  .arg(search.isVisible())
                  .arg(search.labelName()),
        "10,20,60,22,0,查询");
    EXPECT_EQ(search.font().pointSize(), 12);
    // Bold true is read as weight 75; the writer test below goes the other way, from 75 to true.
    EXPECT_EQ(search.font().weight(), 75);
    // Colours are stored as signed 32-bit numbers: -16777216 has the same bits as 0xFF000000, and
    // -1 the same as 0xFFFFFFFF.
    EXPECT_EQ(search.fontColor(), 0xFF000000u);
    EXPECT_EQ(search.bkColor(), 0xFFFFFFFFu);
    // Members the object does not name keep their state.
    HReportParamLabel &reset = report.getReportParams()->resetButton();
    EXPECT_EQ(reset.x(), 80);
    EXPECT_EQ(reset.y(), -1);
    EXPECT_EQ(reset.labelName(), "kept");

    // Without "Params" the set is emptied and the buttons are not read.
    addParam(report, QStringLiteral("old"));
    loadRoot(report, "{\"SearchButton\":{\"X\":99}}");
    EXPECT_EQ(params.count(), 0);
    // Still the 10 from the first load; the 99 was ignored because the root had no "Params".
    EXPECT_EQ(search.x(), 10);
}

// The whole object of one parameter: members in order, the optional ones
// only under their conditions, colours as signed numbers.
TEST(HTabulexParamsJsonTest, ParameterObjectLayout)
{
    HTabulex report;
    // Position, size and visibility are not set here, so the 100, 100, 120 and 24 in the expected
    // text are the defaults of a new parameter.
    HReportParam *p = addParam(report, QStringLiteral("p"), 2);
    p->label().setLabelName(QStringLiteral("P"));
    p->label().setFont(HFont(QStringLiteral("DejaVu Sans"), 11, 75, false));
    p->label().setFontColor(0xFF000000);
    // The top bit is clear, so this colour is written as plain 1, while the font colour 0xFF000000
    // becomes negative.
    p->label().setBKColor(0x00000001);
    p->setDefaultValue(QStringLiteral("d"));
    auto *tree = new HComboTree(p);
    // This node has no fields and must write nothing but DSName; the next one sets all four and
    // must write them all.
    addNode(tree, QStringLiteral("bare"));
    HComboTreeNode *full = addNode(tree, QStringLiteral("full"));
    full->setActualFieldIndex(1);
    full->setShowFieldIndex(2);
    full->setActualFieldName(QStringLiteral("id"));
    full->setShowFieldName(QStringLiteral("name"));
    p->setComboTree(tree);

    rapidjson::Document doc(rapidjson::kObjectType);
    report.saveReportParamJsonData(doc, doc.GetAllocator());
    EXPECT_EQ(compact(doc["Params"][0]),
        "{\"Name\":\"p\",\"ControlType\":2,\"X\":100,\"Y\":100,\"Width\":120,\"Height\":24,"
        "\"Visible\":true,\"DateType\":0,\"EnterSearch\":false,\"AllowMutliSel\":false,"
        "\"LabelX\":100,\"LabelY\":100,\"LabelWidth\":120,\"LabelHeight\":24,"
        "\"LabelVisible\":true,\"LabelName\":\"P\","
        "\"Font\":{\"Name\":\"DejaVu Sans\",\"Size\":11,\"Bold\":true,\"FC\":-16777216},"
        "\"BKColor\":1,\"DefaultValue\":\"d\",\"DataType\":1,\"IsAffectParams\":false,"
        "\"ComboCustomText\":\"\",\"ComboDSType\":1,"
        "\"TreeNodes\":[{\"DSName\":\"bare\"},{\"DSName\":\"full\",\"ActualFieldIndex\":1,"
        "\"ShowFieldIndex\":2,\"ActualFieldName\":\"id\",\"ShowFieldName\":\"name\"}]}");
}

// Single members read back as their Parts say, one element per row.
TEST(HTabulexParamsJsonTest, ElementReading)
{
    HTabulex report;
    // Each call replaces the whole set, so a pointer from an earlier call is stale and p has to be
    // assigned again every time.
    const auto loadOne = [&](const std::string &extra) -> HReportParam * {
        loadRoot(report, "{\"Params\":[" + element("p", extra) + "]}");
        return report.getReportParams()->at(0);
    };

    HReportParam *p = loadOne(",\"Font\":{\"Name\":\"DejaVu Sans\",\"Size\":9,\"Bold\":false,"
                              "\"Italic\":true,\"Underline\":true,\"FC\":4278190080}");
    ASSERT_TRUE(p);
    // Bold false gives the normal weight of 50, the counterpart of 75 for bold.
    EXPECT_EQ(p->label().font().weight(), 50);
    EXPECT_EQ(p->label().font().style(), QFont::StyleItalic);
    EXPECT_TRUE(p->label().font().underline());
    // An unsigned reading of the colour is taken as well as the signed one.
    EXPECT_EQ(p->label().fontColor(), 0xFF000000u);

    // The lists belong to "IsAffectParams": without it they are not read.
    p = loadOne(",\"DependentParams\":[{\"ParamName\":\"a\"}],\"RepaintParams\":[{\"ParamName\":"
                "\"b\"}]");
    EXPECT_FALSE(p->isAffectedParams());
    EXPECT_TRUE(p->dependentParams().isEmpty());
    EXPECT_TRUE(p->repaintParams().isEmpty());
    // The value here is false and the list is still read, so it is the presence of
    // "IsAffectParams" that counts. The empty object has no ParamName and is passed over, which
    // leaves "a" and "c".
    p = loadOne(",\"IsAffectParams\":false,\"DependentParams\":[{\"ParamName\":\"a\"},{},"
                "{\"ParamName\":\"c\"}]");
    EXPECT_EQ(p->dependentParams(), (QStringList { "a", "c" }));

    // The custom text switches to type 2; the type read after it decides.
    loadRoot(report,
        "{\"Params\":[{\"Name\":\"p\",\"ControlType\":2,\"LabelName\":\"\","
        "\"DefaultValue\":\"\",\"DataType\":1,\"ComboCustomText\":\"[1]\","
        "\"ComboDSType\":1}]}");
    p = report.getReportParams()->at(0);
    EXPECT_EQ(p->comboCustomText(), "[1]");
    EXPECT_EQ(p->comboDSType(), 1);

    // A node with index -1 and no names reads back unset, and writes only
    // its data source.
    p = loadOne(",\"TreeNodes\":[{\"DSName\":\"ds\",\"ActualFieldIndex\":-1,"
                "\"ShowFieldIndex\":-1}]");
    ASSERT_TRUE(p->getComboTree());
    ASSERT_EQ(p->getComboTree()->count(), 1);
    const HComboTreeNode *node = p->getComboTree()->at(0);
    // An index of -1 means unset, which is why the save below leaves out both index members
    // although the input had them.
    EXPECT_EQ(node->actualFieldIndex(), -1);
    EXPECT_EQ(node->showFieldIndex(), -1);
    EXPECT_TRUE(node->actualFieldName().isEmpty());
    EXPECT_TRUE(node->showFieldName().isEmpty());
    rapidjson::Document doc(rapidjson::kObjectType);
    report.saveReportParamJsonData(doc, doc.GetAllocator());
    EXPECT_EQ(compact(doc["Params"][0]["TreeNodes"]), "[{\"DSName\":\"ds\"}]");

    // The infinite tree is kept as compact text and written as the object.
    p = loadOne(",\"InfiniteComboTree\": { \"DSName\" : \"t\", \"RootID\" : [ 0 , 1 ] }");
    // Only the whitespace is gone; the member order and the array stay as they were in the input.
    EXPECT_EQ(p->infiniteComboTreeStr(), "{\"DSName\":\"t\",\"RootID\":[0,1]}");
    rapidjson::Document again(rapidjson::kObjectType);
    report.saveReportParamJsonData(again, again.GetAllocator());
    EXPECT_EQ(
        compact(again["Params"][0]["InfiniteComboTree"]), "{\"DSName\":\"t\",\"RootID\":[0,1]}");

    // A text that parses to another value is embedded as it is (and the
    // reader passes it by); one that is no JSON cannot be embedded.
    const struct {
        const char *text;
        // A "-" means that the member must be absent from the saved object.
        const char *written;
    } texts[] = { { "[1,2]", "[1,2]" }, { "{\"a\":", "-" }, { "", "-" } };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.text);
        // Saving does not change the set, so the same parameter serves every row and only its text
        // is replaced.
        p->setInfiniteComboTreeStr(QString::fromUtf8(t.text));
        // A new document for each row keeps members written for one text out of the next result.
        rapidjson::Document out(rapidjson::kObjectType);
        report.saveReportParamJsonData(out, out.GetAllocator());
        const rapidjson::Value &obj = out["Params"][0];
        // HasMember comes first because RapidJSON's operator[] asserts when the member does not
        // exist.
        EXPECT_EQ(obj.HasMember("InfiniteComboTree") ? compact(obj["InfiniteComboTree"]) : "-",
            t.written);
    }
}

// A rich set saved, loaded into a second report object and saved again
// gives the same members.
TEST(HTabulexParamsJsonTest, RichSetRoundTrip)
{
    HTabulex report;
    HReportParam *a = addParam(report, QStringLiteral("area"), 3);
    // Values such as X 10 instead of 100 and Visible false instead of true differ from the
    // defaults, so a member lost in reading would change the second text.
    a->setX(10);
    a->setY(-4);
    a->setVisible(false);
    a->setDateType(2);
    a->setEnterSearch(true);
    a->setAllowMutliSel(true);
    a->label().setX(1);
    a->label().setY(2);
    a->label().setWidth(3);
    a->label().setHeight(4);
    a->label().setVisible(false);
    a->label().setLabelName(QStringLiteral("地区"));
    a->label().setFont(HFont(QStringLiteral("DejaVu Serif"), 14, 50, true));
    // The alpha byte 0x80 sets the top bit, so the colour is written as -2130771968 and must come
    // back as the same unsigned value.
    a->label().setFontColor(0x80FF0000);
    a->label().setBKColor(0xFF00FF00);
    a->setDefaultValue(QStringLiteral("east,west"));
    a->setDataType(1);
    a->setRequiredField(true);
    a->setAffectParams(true);
    a->setDependentParams({ QStringLiteral("city"), QStringLiteral("shop") });
    a->setRepaintParams({ QStringLiteral("city") });
    a->setShowControlExprStr(QStringLiteral("@{x}==1"));
    auto *tree = new HComboTree(a);
    // The first node names its fields and the second numbers them, so both ways of choosing fields
    // go through the round trip.
    HComboTreeNode *n = addNode(tree, QStringLiteral("areas"));
    n->setActualFieldName(QStringLiteral("id"));
    n->setShowFieldName(QStringLiteral("name"));
    n = addNode(tree, QStringLiteral("cities"));
    n->setActualFieldIndex(1);
    n->setShowFieldIndex(2);
    a->setComboTree(tree);

    HReportParam *b = addParam(report, QStringLiteral("org"), 16);
    b->setInfiniteComboTreeStr(
        QStringLiteral("{\"DSName\":\"org\",\"ID\":\"id\",\"PID\":\"pid\",\"RootID\":\"0\"}"));
    // This text contains quotes of its own and is stored as a JSON string, so it also checks
    // escaping on the way out and back.
    b->setComboCustomText(QStringLiteral("[{\"ShowText\":\"A\",\"ActualText\":\"a\"}]"));
    b->setDataType(2);
    b->setSystemParam(true);

    report.getReportParams()->searchButton().setX(500);
    report.getReportParams()->searchButton().setLabelName(QStringLiteral("Search"));
    report.getReportParams()->resetButton().setVisible(false);

    const std::string first = savedRoot(report);
    HTabulex other;
    loadRoot(other, first);
    // Equal texts show that reading loses nothing that was written. A value the writer left out
    // would be missing from both, so some fields are checked directly below.
    EXPECT_EQ(savedRoot(other), first);
    ASSERT_EQ(names(*other.getReportParams()), (QStringList { "area", "org" }));
    const HReportParam *a2 = other.getReportParams()->at(0);
    EXPECT_EQ(a2->label().font().family(), "DejaVu Serif");
    EXPECT_EQ(a2->label().fontColor(), 0x80FF0000u);
    EXPECT_EQ(a2->getComboTree()->count(), 2);
    // No type was set on this parameter: setting the custom text switched it to 2, which was saved
    // as ComboDSType and read back.
    EXPECT_EQ(other.getReportParams()->at(1)->comboDSType(), 2);
}

// Damaged templates: the damaged part is skipped, the rest loads.
TEST(HTabulexParamsJsonTest, DamagedInput)
{
    // Placed after damaged elements, it shows that loading goes on past them instead of stopping
    // at the first.
    const std::string good = element("good");
    const struct {
        const char *name;
        std::string root;
        const char *loaded; // names, then per parameter its tree's node count or "-"
    } cases[] = {
        { "root is no object", "[1]", "" },
        { "Params no array", "{\"Params\":{\"Name\":\"x\"}}", "" },
        { "element no object", "{\"Params\":[1,\"x\",null," + good + "]}", "good:-" },
        { "Name missing", "{\"Params\":[{\"ControlType\":1}," + good + "]}", "good:-" },
        { "ControlType a text",
            "{\"Params\":[{\"Name\":\"x\",\"ControlType\":\"2\",\"LabelName\":\"\","
            "\"DefaultValue\":\"\",\"DataType\":1,\"ComboCustomText\":\"\",\"ComboDSType\":1}]}",
            "" },
        { "DataType a double",
            "{\"Params\":[{\"Name\":\"x\",\"ControlType\":2,\"LabelName\":\"\","
            "\"DefaultValue\":\"\",\"DataType\":1.5,\"ComboCustomText\":\"\",\"ComboDSType\":1}]}",
            "" },
        { "TreeNodes no array", "{\"Params\":[" + element("t", ",\"TreeNodes\":{}") + "]}", "t:-" },
        { "damaged nodes skipped",
            "{\"Params\":["
                + element("t",
                    ",\"TreeNodes\":[1,{},{\"DSName\":3},"
                    "{\"DSName\":\"a\",\"ActualFieldName\":\"id\"},"
                    "{\"DSName\":\"b\",\"ActualFieldIndex\":1},"
                    "{\"DSName\":\"c\",\"ActualFieldIndex\":\"1\","
                    "\"ShowFieldIndex\":2},"
                    "{\"DSName\":\"ok\"}]")
                + "]}",
            "t:1" },
        { "optional members of other types",
            "{\"Params\":["
                + element("o",
                    ",\"X\":1.5,"
                    "\"Visible\":1,\"Font\":[],"
                    "\"BKColor\":\"red\","
                    "\"IsAffectParams\":\"yes\","
                    "\"InfiniteComboTree\":\"{}\"")
                + "]}",
            "o:-" },
        { "font without size", "{\"Params\":[" + element("f", ",\"Font\":{\"Name\":\"x\"}") + "]}",
            "f:-" },
        { "buttons of other types", "{\"Params\":[],\"SearchButton\":[],\"ResetButton\":7}", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTabulex report;
        // Taken once the report exists, so its own construction does not count towards the
        // difference checked at the end.
        const qint64 before = mallocCount();
        loadRoot(report, c.root);
        QStringList loaded;
        const HReportParams &params = *report.getReportParams();
        for (int i = 0; i < params.count(); ++i) {
            // A parameter without a tree has a null pointer here. For "damaged nodes skipped",
            // seven entries are given and only "ok" counts: the others are no object, lack a text
            // DSName, or give one field of a pair without a valid partner. The result is "t:1".
            const HComboTree *tree = params.at(i)->getComboTree();
            loaded.append(params.at(i)->name() + QLatin1Char(':')
                + (tree ? QString::number(tree->count()) : QStringLiteral("-")));
        }
        EXPECT_EQ(loaded.join(QLatin1Char(' ')), QString::fromLatin1(c.loaded));
        // Nothing skipped is left behind.
        report.clearReportParams();
        EXPECT_EQ(mallocCount(), before);
    }

    // Members of another type leave the fields of a new parameter.
    HTabulex report;
    // A wrong type in a required member drops the whole element, as the cases above show, but in
    // these optional members it costs only the member itself. The font counts as one unit: without
    // a size its name is not applied either.
    loadRoot(report,
        "{\"Params\":["
            + element("o",
                ",\"X\":1.5,\"Visible\":1,\"Font\":"
                "{\"Name\":\"x\"},\"BKColor\":\"red\"")
            + "]}");
    // Never added to the set; it only supplies the defaults, so the checks hold even if those
    // values change.
    HReportParam fresh(report.getReportParams());
    const HReportParam *o = report.getReportParams()->at(0);
    EXPECT_EQ(o->x(), fresh.x());
    EXPECT_EQ(o->isVisible(), fresh.isVisible());
    EXPECT_EQ(o->label().font(), fresh.label().font());
    EXPECT_EQ(o->label().bkColor(), fresh.label().bkColor());

    // A deeply nested infinite tree is not taken.
    std::string deep = "{\"a\":";
    // Builds an object whose member "a" holds 1000 arrays nested inside each other.
    for (int i = 0; i < 1000; ++i)
        deep += "[";
    deep += std::string(1000, ']') + "}";
    rapidjson::Document doc;
    // RapidJSON's default parser recurses once per nesting level. The iterative flag avoids that
    // deep recursion, which is why loadRoot is not used here.
    doc.Parse<rapidjson::kParseIterativeFlag>(
        ("{\"Params\":[" + element("d", ",\"InfiniteComboTree\":" + deep) + "]}").c_str());
    ASSERT_FALSE(doc.HasParseError());
    report.loadReportParamJsonData(doc);
    // The parameter itself is still loaded and replaces the previous one; only its infinite tree
    // is dropped, leaving the text empty.
    ASSERT_EQ(report.getReportParams()->count(), 1);
    EXPECT_TRUE(report.getReportParams()->at(0)->infiniteComboTreeStr().isEmpty());
}
