/*
 * Fixes the behaviour of HDBCellData: its defaults, equality and copying, the rules that move its
 * cell type, and its binary and JSON forms. fieldLines() turns a record into text and changes()
 * keeps the lines that differ from a new record, which gives the tests and GoogleTest's failure
 * output one readable view. fieldChanges() holds a change per field, and everyFieldSet() applies
 * them in table order to get the filled record used by the stream and JSON tests. A field added to
 * the record needs a line in fieldLines() and a row in fieldChanges() to be covered.
 */
#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "tabulex/template/HDBCellData.h"
#include "tests/support/JsonText.h"
#include "tests/support/TestSupport.h"

namespace {

// HCell(2, 3) gives "(2,3)". The expected texts contain this form, so a change here breaks them.
QString cellText(const HCell &c)
{
    return QStringLiteral("(%1,%2)").arg(c.x()).arg(c.y());
}

// Every field, one "name=value" line each, in the order of the record.
QStringList fieldLines(const HDBCellData &d)
{
    // Writes true as 1 and false as 0, which is how flags appear in the expected texts, as in
    // "fieldPaging=0".
    auto flag = [](bool b) { return QString::number(int(b)); };
    // Position matters: changes() compares two of these lists index by index, and the expected
    // texts follow this order. A line inserted here must be inserted at the same place in
    // NewRecordValues. The sheet list is joined with a bar, so s1 and s2 read "s1|s2".
    return {
        QStringLiteral("dbCellType=%1").arg(d.dbCellType()),
        QStringLiteral("dataSourceName=") + d.dataSourceName(),
        QStringLiteral("fieldName=") + d.fieldName(),
        QStringLiteral("dataAttribution=%1").arg(d.dataAttribution()),
        QStringLiteral("expandOri=%1").arg(d.expandOri()),
        QStringLiteral("statisticType=%1").arg(d.statisticType()),
        QStringLiteral("minRecordCount=%1").arg(d.minRecordCount()),
        QStringLiteral("dataListToGroup=") + flag(d.isDataListToGroup()),
        QStringLiteral("leftParentType=%1").arg(d.leftParentType()),
        QStringLiteral("leftParentCell=") + cellText(d.leftParentCell()),
        QStringLiteral("topParentType=%1").arg(d.topParentType()),
        QStringLiteral("topParentCell=") + cellText(d.topParentCell()),
        QStringLiteral("orderType=%1").arg(d.orderType()),
        QStringLiteral("filterExpr=") + d.filterExpr(),
        QStringLiteral("dependentParent=") + flag(d.isDependentParent()),
        QStringLiteral("dataDictDsName=") + d.dataDictDsName(),
        QStringLiteral("actualFieldName=") + d.actualFieldName(),
        QStringLiteral("showFieldName=") + d.showFieldName(),
        QStringLiteral("fieldPaging=") + flag(d.isFieldPaging()),
        QStringLiteral("pagingAfterRow=") + flag(d.isPagingAfterRow()),
        QStringLiteral("pagingFieldRowCount=%1").arg(d.pagingFieldRowCount()),
        QStringLiteral("mutliColumn=") + flag(d.isMutliColumn()),
        QStringLiteral("mutliColCount=%1").arg(d.mutliColCount()),
        QStringLiteral("columnFirst=") + flag(d.isColumnFirst()),
        QStringLiteral("subReportSheetName=") + d.subReportSheetName(),
        QStringLiteral("subReportBeginCell=") + cellText(d.subReportBeginCell()),
        QStringLiteral("subReportEndCell=") + cellText(d.subReportEndCell()),
        QStringLiteral("subReportSheetNameList=")
            + d.subReportSheetNameList().join(QLatin1Char('|')),
        QStringLiteral("showSubReportScrollBar=") + flag(d.isShowSubReportScrollBar()),
        QStringLiteral("showCenterSubReport=") + flag(d.isShowCenterSubReport()),
        QStringLiteral("subReportCellPercent=") + flag(d.isSubReportCellPercent()),
        QStringLiteral("subReportKeepHVRatio=") + flag(d.isSubReportKeepHVRatio()),
        QStringLiteral("imageField=") + flag(d.isImageField()),
        QStringLiteral("dbImageSource=%1").arg(d.dbImageSource()),
        QStringLiteral("imagePathStr=") + d.imagePathStr(),
        QStringLiteral("retractSubCell=") + flag(d.isRetractSubCell()),
        QStringLiteral("showLastSubCell=") + flag(d.isShowLastSubCell()),
        QStringLiteral("retractAtInit=") + flag(d.isRetractAtInit()),
        QStringLiteral("repaintRegions=") + d.repaintRegions(),
        QStringLiteral("completeRowForLastPage=") + flag(d.isCompleteRowForLastPage()),
        QStringLiteral("completeRowForEveryPage=") + flag(d.isCompleteRowForEveryPage()),
        QStringLiteral("intervalScrollH=%1").arg(d.intervalScrollH()),
        QStringLiteral("intervalScrollV=%1").arg(d.intervalScrollV()),
        QStringLiteral("stepScrollV=%1").arg(d.stepScrollV()),
        QStringLiteral("controlInfo=") + d.controlInfo(),
        QStringLiteral("pluginInfo=") + d.pluginInfo(),
        QStringLiteral("pluginType=") + d.pluginType(),
        QStringLiteral("demergeAndCopyCell=") + flag(d.isDemergeAndCopyCell()),
        QStringLiteral("mergeExpandCellStr=") + flag(d.isMergeExpandCellStr()),
    };
}

// The fields that differ from a new record, "; "-separated: a readable
// value for a whole record in a comparison.
QString changes(const HDBCellData &d)
{
    // Both lists come from the same function, so they have the same length and order and can be
    // compared by index. A record whose minimum count alone was set to 7 gives "minRecordCount=7",
    // and an unchanged one gives an empty string. The comparison is by text, so a null string and
    // an empty one count as equal here.
    const QStringList lines = fieldLines(d);
    const QStringList fresh = fieldLines(HDBCellData());
    QStringList out;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i] != fresh[i])
            out.append(lines[i]);
    }
    return out.join(QStringLiteral("; "));
}

using TestSupport::compact;

QString savedJson(const HDBCellData &d)
{
    // The root has to be an object because the record adds its members straight into it. The
    // document's own allocator is passed, so the members live as long as the document.
    rapidjson::Document doc(rapidjson::kObjectType);
    d.saveToJsonStream(doc, doc.GetAllocator());
    return compact(doc);
}

// Reads a "CD" text into `into`; the text must be valid JSON.
void loadJson(HDBCellData &into, const char *json, const QString &fieldReference = QString())
{
    // A failed ASSERT returns from this helper only. The record then keeps its old values and the
    // calling test goes on to its own checks.
    rapidjson::Document doc;
    doc.Parse(json);
    ASSERT_FALSE(doc.HasParseError()) << json;
    into.loadFromJsonStream(doc, fieldReference);
}

HDBCellData loadedJson(const char *json, const QString &fieldReference = QString())
{
    // Starts from a new record, so a key missing from the text shows up as the default value.
    // Tests that need a filled receiver call loadJson() on their own record instead.
    HDBCellData d;
    loadJson(d, json, fieldReference);
    return d;
}

QByteArray streamed(const HDBCellData &d)
{
    // The stream keeps Qt's default settings: numbers are big-endian, and a string is its length
    // in bytes followed by UTF-16. The hex texts in the binary tests rest on this.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << d;
    return bytes;
}

void readStream(const QByteArray &bytes, HDBCellData &into)
{
    // The stream's status is not passed on, so cut input is judged by the resulting fields. The
    // receiver is not reset first, and whatever the reader leaves alone keeps its earlier value.
    QDataStream in(bytes);
    in >> into;
}

// One change per field, each to a value other than the new record's.
struct FieldChange
{
    // Spelled like the left side of the field's line in fieldLines(), so a failure trace and a
    // printed record use the same word.
    const char *name;
    bool resetByInitialize; // scalars and cells; strings and the list stay
    // Goes through the setter, so side effects come along: the pluginInfo row also moves the type
    // to 4.
    std::function<void(HDBCellData &)> change;
};

// Built once and shared read-only by the tests. A row must pick a value that differs from the
// default, so flags that start as true, such as pagingAfterRow, are set to false. Row order
// matters as well, because three of the rows change the cell type.
const std::vector<FieldChange> &fieldChanges()
{
    static const std::vector<FieldChange> changes = {
        {"dbCellType", true, [](HDBCellData &d) { d.setDBCellType(HDBStyle::DBCellType_Chart); }},
        {"dataSourceName", false, [](HDBCellData &d) { d.setDataSourceName("ds"); }},
        {"fieldName", false, [](HDBCellData &d) { d.setFieldName("f"); }},
        {"dataAttribution", true,
         [](HDBCellData &d) { d.setDataAttribution(HDBStyle::DataAttribution_List); }},
        {"expandOri", true, [](HDBCellData &d) { d.setExpandOri(HDBStyle::ExpandOri_Horizontal); }},
        {"statisticType", true,
         [](HDBCellData &d) { d.setStatisticType(HDBStyle::StatisticsType_Count); }},
        {"minRecordCount", true, [](HDBCellData &d) { d.setMinRecordCount(7); }},
        {"dataListToGroup", true, [](HDBCellData &d) { d.setDataListToGroup(true); }},
        {"leftParentType", true,
         [](HDBCellData &d) { d.setLeftParentType(HDBStyle::DataParentType_None); }},
        {"leftParentCell", true, [](HDBCellData &d) { d.setLeftParentCell(HCell(2, 3)); }},
        {"topParentType", true,
         [](HDBCellData &d) { d.setTopParentType(HDBStyle::DataParentType_Custom); }},
        {"topParentCell", true, [](HDBCellData &d) { d.setTopParentCell(HCell(4, 5)); }},
        {"orderType", true, [](HDBCellData &d) { d.setOrderType(HDBStyle::OrderType_Descending); }},
        {"filterExpr", false, [](HDBCellData &d) { d.setFilterExpr("a>1"); }},
        {"dependentParent", true, [](HDBCellData &d) { d.setDependentParent(false); }},
        {"dataDictDsName", false, [](HDBCellData &d) { d.setDataDictDsName("dict"); }},
        {"actualFieldName", false, [](HDBCellData &d) { d.setActualFieldName("id"); }},
        {"showFieldName", false, [](HDBCellData &d) { d.setShowFieldName("name"); }},
        {"fieldPaging", true, [](HDBCellData &d) { d.setFieldPaging(true); }},
        {"pagingAfterRow", true, [](HDBCellData &d) { d.setPagingAfterRow(false); }},
        {"pagingFieldRowCount", true, [](HDBCellData &d) { d.setPagingFieldRowCount(200); }},
        {"mutliColumn", true, [](HDBCellData &d) { d.setMutliColumn(true); }},
        {"mutliColCount", true, [](HDBCellData &d) { d.setMutliColCount(3); }},
        {"columnFirst", true, [](HDBCellData &d) { d.setColumnFirst(true); }},
        {"subReportSheetName", false, [](HDBCellData &d) { d.setSubReportSheetName("sub"); }},
        {"subReportBeginCell", true, [](HDBCellData &d) { d.setSubReportBeginCell(HCell(2, 2)); }},
        {"subReportEndCell", true, [](HDBCellData &d) { d.setSubReportEndCell(HCell(9, 9)); }},
        {"subReportSheetNameList", false,
         [](HDBCellData &d) { d.setSubReportSheetNameList({"s1", "s2"}); }},
        {"showSubReportScrollBar", true,
         [](HDBCellData &d) { d.setShowSubReportScrollBar(false); }},
        {"showCenterSubReport", true, [](HDBCellData &d) { d.setShowCenterSubReport(false); }},
        {"subReportCellPercent", true, [](HDBCellData &d) { d.setSubReportCellPercent(true); }},
        {"subReportKeepHVRatio", true, [](HDBCellData &d) { d.setSubReportKeepHVRatio(true); }},
        {"imageField", true, [](HDBCellData &d) { d.setImageField(true); }},
        {"dbImageSource", true,
         [](HDBCellData &d) { d.setDBImageSource(HDBStyle::HDBImageSource(2)); }},
        {"imagePathStr", false, [](HDBCellData &d) { d.setImagePathStr("/img"); }},
        {"retractSubCell", true, [](HDBCellData &d) { d.setRetractSubCell(true); }},
        {"showLastSubCell", true, [](HDBCellData &d) { d.setShowLastSubCell(true); }},
        {"retractAtInit", true, [](HDBCellData &d) { d.setRetractAtInit(false); }},
        {"repaintRegions", false, [](HDBCellData &d) { d.setRepaintRegions("{}"); }},
        {"completeRowForLastPage", true, [](HDBCellData &d) { d.setCompleteRowForLastPage(true); }},
        {"completeRowForEveryPage", true,
         [](HDBCellData &d) { d.setCompleteRowForEveryPage(true); }},
        {"intervalScrollH", true, [](HDBCellData &d) { d.setIntervalScrollH(10); }},
        {"intervalScrollV", true, [](HDBCellData &d) { d.setIntervalScrollV(20); }},
        {"stepScrollV", true, [](HDBCellData &d) { d.setStepScrollV(30); }},
        {"controlInfo", false, [](HDBCellData &d) { d.setControlInfo("{\"ControlType\":2}"); }},
        {"pluginInfo", false, [](HDBCellData &d) { d.setPluginInfo("{\"p\":1}"); }},
        {"pluginType", false, [](HDBCellData &d) { d.setPluginType("bar"); }},
        {"demergeAndCopyCell", true, [](HDBCellData &d) { d.setDemergeAndCopyCell(true); }},
        {"mergeExpandCellStr", true, [](HDBCellData &d) { d.setMergeExpandCellStr(true); }},
    };
    return changes;
}

// Every field set away from its default; plug-in text last, so type 4.
HDBCellData everyFieldSet()
{
    HDBCellData d;
    // In table order the type goes to 2 with the dbCellType row, to 3 with the sheet list and to 4
    // with the plug-in text. Moving the pluginInfo row above the sheet list would leave type 3 and
    // change the expected JSON.
    for (const FieldChange &c : fieldChanges())
        c.change(d);
    return d;
}

} // namespace

// GoogleTest finds this overload by argument-dependent lookup, so it stands outside the unnamed
// namespace. A failed comparison then shows the changed fields, as in "{fieldName=f}", instead of
// a dump of the object's bytes.
void PrintTo(const HDBCellData &d, std::ostream *os)
{
    *os << '{' << changes(d).toStdString() << '}';
}

// ---- Fields, initialize, copy and equality ----

TEST(HDBCellDataTest, NewRecordValues)
{
    // Not all defaults are zero: several types start at 1, four flags start as true, and the
    // sub-report begins at (1,1) but ends at (0,0). The other tests measure changes against these
    // values, so a changed default also shifts their results.
    EXPECT_EQ(fieldLines(HDBCellData()).join(QLatin1Char('\n')),
              "dbCellType=0\ndataSourceName=\nfieldName=\ndataAttribution=1\nexpandOri=1\n"
              "statisticType=1\nminRecordCount=0\ndataListToGroup=0\nleftParentType=1\n"
              "leftParentCell=(0,0)\ntopParentType=1\ntopParentCell=(0,0)\norderType=0\n"
              "filterExpr=\ndependentParent=1\ndataDictDsName=\nactualFieldName=\n"
              "showFieldName=\nfieldPaging=0\npagingAfterRow=1\npagingFieldRowCount=0\n"
              "mutliColumn=0\nmutliColCount=0\ncolumnFirst=0\nsubReportSheetName=\n"
              "subReportBeginCell=(1,1)\nsubReportEndCell=(0,0)\nsubReportSheetNameList=\n"
              "showSubReportScrollBar=1\nshowCenterSubReport=1\nsubReportCellPercent=0\n"
              "subReportKeepHVRatio=0\nimageField=0\ndbImageSource=1\nimagePathStr=\n"
              "retractSubCell=0\nshowLastSubCell=0\nretractAtInit=1\nrepaintRegions=\n"
              "completeRowForLastPage=0\ncompleteRowForEveryPage=0\nintervalScrollH=0\n"
              "intervalScrollV=0\nstepScrollV=0\ncontrolInfo=\npluginInfo=\npluginType=\n"
              "demergeAndCopyCell=0\nmergeExpandCellStr=0");
    // Type 0 alone does not make a field cell. InitializeKeepsTextsAndList shows the other side,
    // where the type is 0 too but the kept texts make both queries true.
    EXPECT_FALSE(HDBCellData().isFieldCell());
    EXPECT_FALSE(HDBCellData().isControlCell());
}

// Each field on its own: it makes the record unequal to a new one, survives
// copy and assignment, and initialize() resets it unless it is a text.
TEST(HDBCellDataTest, EveryFieldInEqualityCopyAndInitialize)
{
    // A fresh record per row keeps the fields apart, so a field missing from the comparison or the
    // copy fails under its own name rather than being hidden by another.
    for (const FieldChange &c : fieldChanges()) {
        SCOPED_TRACE(c.name);
        HDBCellData d;
        c.change(d);
        // Both operators are called, since EXPECT_EQ uses only operator== and a wrong operator!=
        // would pass unseen.
        EXPECT_FALSE(d == HDBCellData());
        EXPECT_TRUE(d != HDBCellData());
        EXPECT_EQ(HDBCellData(d), d);
        HDBCellData assigned;
        // The target holds a value of its own first. An assignment that skipped empty texts would
        // leave "other" in place and fail for the rows that do not set the field name.
        assigned.setFieldName("other");
        assigned = d;
        EXPECT_EQ(assigned, d);

        d.initialize();
        // The list and the plug-in text set the type too; initialize() takes
        // the type back to 0 and keeps the text.
        EXPECT_EQ(d == HDBCellData(), c.resetByInitialize) << changes(d).toStdString();
    }
}

TEST(HDBCellDataTest, InitializeKeepsTextsAndList)
{
    // All fields are away from their defaults here, so whatever is absent from the expected text
    // below was reset. The type is absent too: it went from 4 back to 0 although the plug-in text
    // stayed.
    HDBCellData d = everyFieldSet();
    d.initialize();
    EXPECT_EQ(changes(d),
              "dataSourceName=ds; fieldName=f; filterExpr=a>1; dataDictDsName=dict; "
              "actualFieldName=id; showFieldName=name; subReportSheetName=sub; "
              "subReportSheetNameList=s1|s2; imagePathStr=/img; repaintRegions={}; "
              "controlInfo={\"ControlType\":2}; pluginInfo={\"p\":1}; pluginType=bar");
    // The kept data source, field name and control text still make this a field cell and a control
    // cell after the reset.
    EXPECT_TRUE(d.isFieldCell());
    EXPECT_TRUE(d.isControlCell());
}

// ---- DB cell type rules ----

TEST(HDBCellDataTest, TypeFollowsPluginTextAndSheetList)
{
    using Step = std::function<void(HDBCellData &)>;
    // These three small factories build the steps of a case. They capture by value because the
    // returned function outlives the call that made it.
    const auto plugin = [](const char *text) -> Step {
        return [text](HDBCellData &d) { d.setPluginInfo(text); };
    };
    const auto names = [](QStringList list) -> Step {
        return [list](HDBCellData &d) { d.setSubReportSheetNameList(list); };
    };
    const auto type = [](int t) -> Step {
        return [t](HDBCellData &d) { d.setDBCellType(HDBStyle::HDBCellType(t)); };
    };
    // The two setters touch the type only when their value really changes. Setting "p", then type
    // 2, then "p" again stays at 2, while clearing the text there gives 0 and not the type from
    // before the plug-in text. The same holds for the sheet list: the list sets 3, a plug-in text
    // 4, and emptying the list then gives 0 even though the plug-in text is still there.
    const struct {
        const char *name;
        std::vector<Step> steps;
        int expected;
    } cases[] = {
        {"plug-in text", {plugin("p")}, 4},
        {"plug-in text on a sub-report cell", {names({"s"}), plugin("p")}, 4},
        {"clearing the plug-in text", {plugin("p"), type(2), plugin("")}, 0},
        {"same plug-in text again", {plugin("p"), type(2), plugin("p")}, 2},
        {"empty plug-in text on an empty one", {type(2), plugin("")}, 2},
        {"sheet list", {names({"s"})}, 3},
        {"sheet list on a plug-in cell", {plugin("p"), names({"s"})}, 3},
        {"same sheet list again", {names({"s"}), type(2), names({"s"})}, 2},
        {"empty list on an empty one", {type(2), names({})}, 2},
        {"empty list on a plug-in cell with a list", {names({"s"}), plugin("p"), names({})}, 0},
        {"single sheet name", {type(2), [](HDBCellData &d) { d.setSubReportSheetName("s"); }},
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The steps of a case run in order on one new record, so the expected type is the result
        // of the whole sequence starting from 0.
        HDBCellData d;
        for (const Step &step : c.steps)
            step(d);
        EXPECT_EQ(int(d.dbCellType()), c.expected);
    }
}

// Type 1 is dropped by copy, assignment and the JSON reader; the binary
// reader keeps what it reads.
TEST(HDBCellDataTest, TypeOneIsNotKeptButByTheStream)
{
    // The retired type is set through the plain setter, which accepts it. The field name goes
    // along to show that dropping the type does not drop the other fields.
    HDBCellData one;
    one.setDBCellType(HDBStyle::DBCellType_Retired);
    one.setFieldName("f");

    // A copy of such a record has type 0, so a record passed by value can differ from its source.
    // Code that must see type 1 has to work on the original.
    EXPECT_EQ(HDBCellData(one).dbCellType(), HDBStyle::DBCellType_Data);
    HDBCellData assigned;
    assigned = one;
    EXPECT_EQ(assigned.dbCellType(), HDBStyle::DBCellType_Data);
    EXPECT_EQ(assigned.fieldName(), "f");

    HDBCellData streamedBack;
    // The bytes carry type 1 and the reader stores it as it is, so a record read from a stream may
    // still hold a type that its next copy will lose.
    readStream(streamed(one), streamedBack);
    EXPECT_EQ(streamedBack.dbCellType(), HDBStyle::DBCellType_Retired);

    // Type 1 becomes 0 when read from JSON, while 2 is kept. The two checks after these depend on
    // reading order: type first, then sheet list, then plug-in text, each able to replace the type
    // set before it.
    EXPECT_EQ(loadedJson(R"({"DBCellType":1})").dbCellType(), HDBStyle::DBCellType_Data);
    EXPECT_EQ(loadedJson(R"({"DBCellType":2})").dbCellType(), HDBStyle::DBCellType_Chart);
    // The sheet list is applied after the type and sets it.
    EXPECT_EQ(loadedJson(R"({"DBCellType":1,"SubReportSheetNames":["s"]})").dbCellType(),
              HDBStyle::DBCellType_SubReport);
    // A plug-in text comes last and wins over both.
    EXPECT_EQ(loadedJson(R"({"DBCellType":2,"SubReportSheetNames":["s"],"PluginInfo":"p"})")
                  .dbCellType(),
              HDBStyle::DBCellType_Plugin);
}

// ---- Binary form ----

// A new record: empty texts are Qt's null strings (ff ff ff ff), no guarded
// part is written, and the repaint flag is false with no text after it.
TEST(HDBCellDataTest, StreamOfNewRecord)
{
    // The numbers at the right count the items of the binary form. Items 22 to 24, 26, 28 and 30
    // are missing because their conditions are not met. The texts must be null, not merely empty,
    // for these bytes: Qt writes a null string as ff ff ff ff and an empty one as 00 00 00 00.
    const char *expected = "00 00 "                                          // 1 type
                           "ff ff ff ff ff ff ff ff "                        // 2, 3
                           "00 01 00 00 00 00 00 00 00 00 "                  // 4, 5 left
                           "00 01 00 00 00 00 00 00 00 00 "                  // 6, 7 top
                           "00 01 00 01 00 01 00 00 00 00 00 00 00 "         // 8-13
                           "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff " // 14-17
                           "00 01 00 00 "                                    // 18-21
                           "00 00 00 "                                       // 25, 27, 29
                           "00 00 00 00 00 00 00 00 00 00 00 00 00 00 "      // 31-35
                           "ff ff ff ff ff ff ff ff ff ff ff ff "            // 36-38
                           "00 00";                                          // 39, 40
    EXPECT_EQ(TestSupport::hexBytes(streamed(HDBCellData())), QString::fromLatin1(expected));
}

// Type 3 writes the sub-report block; a paging count of 200 is the single
// byte c8; multi-column, image and retract parts follow their flags.
TEST(HDBCellDataTest, StreamOfSubReportRecord)
{
    // Sets one value in each guarded part and leaves the fields that the binary form does not
    // carry at their defaults. Without the latter the comparison after reading back could not
    // succeed.
    HDBCellData d;
    d.setDBCellType(HDBStyle::DBCellType_SubReport);
    d.setDataSourceName("D");
    d.setLeftParentType(HDBStyle::DataParentType_Custom);
    d.setLeftParentCell(HCell(2, 3));
    d.setPagingFieldRowCount(200);
    d.setMutliColumn(true);
    d.setMutliColCount(4);
    d.setSubReportSheetName("S");
    d.setSubReportBeginCell(HCell(1, 2));
    d.setSubReportEndCell(HCell(5, 6));
    d.setShowCenterSubReport(false);
    d.setImageField(true);
    d.setImagePathStr("P");
    d.setRetractSubCell(true);
    d.setRepaintRegions("R");
    d.setPluginType("T");
    d.setMergeExpandCellStr(true);

    // Guarded blocks 24, 26 and 28 start with their length in bytes. Block 24 has 6 bytes for "S",
    // 8 for each of two cells and 2 flags, which makes 24 or hex 18. Block 26 has 2 bytes for the
    // image source and 6 for "P", which makes 8. The repaint text at 30 has no such block: its
    // first four bytes are the string's own length, 2 for one UTF-16 character.
    const char *expected =
        "00 03 "                                                  // 1 type 3
        "00 00 00 02 00 44 ff ff ff ff "                          // 2 "D", 3
        "00 02 00 00 00 02 00 00 00 03 "                          // 4, 5 custom (2,3)
        "00 01 00 00 00 00 00 00 00 00 "                          // 6, 7
        "00 01 00 01 00 01 00 00 00 00 00 00 00 "                 // 8-13
        "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff "        // 14-17
        "00 01 c8 01 "                                            // 18-21: 200 is c8
        "00 00 00 04 00 "                                         // 22, 23
        "00 00 00 18 00 00 00 02 00 53 00 00 00 01 00 00 00 02 " // 24: 24 bytes, "S", (1,2)
        "00 00 00 05 00 00 00 06 01 00 "                          //     (5,6), bar, centre
        "01 00 00 00 08 00 01 00 00 00 02 00 50 "                 // 25, 26: source 1, "P"
        "01 00 00 00 02 00 01 "                                   // 27, 28
        "01 00 00 00 02 00 52 "                                   // 29, 30 "R"
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 "              // 31-35
        "ff ff ff ff ff ff ff ff 00 00 00 02 00 54 "              // 36-38 "T"
        "00 01";                                                  // 39, 40
    const QByteArray bytes = streamed(d);
    EXPECT_EQ(TestSupport::hexBytes(bytes), QString::fromLatin1(expected));

    HDBCellData back;
    // The plug-in text comes back empty onto an empty one, which leaves the type at 3. A count of
    // 200 must be read as an unsigned byte, since a signed one would turn c8 into -56.
    readStream(bytes, back);
    EXPECT_EQ(back, d);
    EXPECT_EQ(back.pagingFieldRowCount(), 200);
}

// What the binary form leaves out keeps the receiving record's values: the
// sub-report block of a type other than 3, the dependent-parent flag, the
// sheet list, the percent and ratio flags, and an empty repaint text.
TEST(HDBCellDataTest, StreamLeavesUncarriedFieldsAlone)
{
    HDBCellData source = everyFieldSet(); // type 4: no sub-report block
    // An empty repaint text writes a false flag and nothing after it, so the reader has no text to
    // store.
    source.setRepaintRegions(QString());
    source.setSubReportSheetName("written only for type 3");

    // Holds values that differ both from the defaults and from the source, so a field that was
    // wrongly reset can be told from one that was left alone.
    HDBCellData target;
    target.setSubReportSheetName("kept");
    target.setSubReportBeginCell(HCell(7, 7));
    target.setRepaintRegions("kept regions");
    readStream(streamed(source), target);

    EXPECT_EQ(target.subReportSheetName(), "kept");
    EXPECT_EQ(target.subReportBeginCell(), HCell(7, 7));
    // The source has (9,9) here and its scroll bar flag is false, so the defaults seen in the
    // target show that the whole sub-report block was skipped.
    EXPECT_EQ(target.subReportEndCell(), HCell(0, 0));
    EXPECT_TRUE(target.isShowSubReportScrollBar());
    EXPECT_EQ(target.repaintRegions(), "kept regions");
    // The source has this flag as false and a sheet list of two names. Neither is in the bytes, so
    // the target keeps the values of a new record.
    EXPECT_TRUE(target.isDependentParent());
    EXPECT_TRUE(target.subReportSheetNameList().isEmpty());
    EXPECT_FALSE(target.isSubReportCellPercent());
    EXPECT_FALSE(target.isSubReportKeepHVRatio());
    // The plug-in text read back sets type 4 through its setter.
    EXPECT_EQ(target.dbCellType(), HDBStyle::DBCellType_Plugin);
    // The fields checked from here on lie behind the skipped parts in the stream. Right values
    // show that writer and reader agree on which parts were left out.
    EXPECT_EQ(target.pluginInfo(), source.pluginInfo());
    EXPECT_EQ(target.stepScrollV(), 30);
    EXPECT_TRUE(target.isMergeExpandCellStr());
}

// A block cut anywhere reads without harm; what lies past the cut takes
// zero, false or empty values. A forged string length ends the read.
TEST(HDBCellDataTest, StreamCutOrForged)
{
    HDBCellData full = everyFieldSet();
    // Set after the plug-in text, so the record has type 3 and a plug-in text at once. That way
    // the sub-report block is written along with the image, retract and repaint parts, and the
    // cuts below fall into all of them.
    full.setDBCellType(HDBStyle::DBCellType_SubReport);
    const QByteArray bytes = streamed(full);
    for (int size = 0; size < bytes.size(); ++size) {
        // The receiver starts equal to the source. A reader that left the fields past the cut as
        // they were would give an equal record and fail the check. Even the longest cut loses the
        // last byte, and with it the final flag, which was true.
        HDBCellData d = full;
        readStream(bytes.left(size), d);
        EXPECT_FALSE(d == full) << size;
    }

    HDBCellData cut = full;
    // Two bytes hold type 3 and nothing else. All further reads run past the end, so the checks
    // below see what a failed read stores.
    readStream(bytes.left(2), cut); // the type only
    // The plug-in text cleared past the cut takes the type to 0.
    EXPECT_EQ(cut.dbCellType(), HDBStyle::DBCellType_Data);
    EXPECT_EQ(cut.dataSourceName(), "");
    // Past the cut the fields take zero and false, not the defaults of a new record: the parent
    // type would be 1 and pagingAfterRow true there.
    EXPECT_EQ(int(cut.leftParentType()), 0);
    EXPECT_FALSE(cut.isPagingAfterRow());
    EXPECT_EQ(cut.pluginInfo(), "");
    // The repaint flag reads as false past the cut, and a false flag leaves the old text in place.
    // This is the one text checked here that survives the cut.
    EXPECT_EQ(cut.repaintRegions(), full.repaintRegions()); // no flag, no text

    // Two bytes of type 0, then a string length of 7ffffffe, or 2147483646 bytes, with only two
    // bytes behind it. The length is even, as Qt requires for UTF-16, so the read fails for lack
    // of data and not for an odd length.
    QByteArray forged = QByteArray::fromHex("0000" "7ffffffe" "0041");
    HDBCellData d;
    readStream(forged, d);
    // The two bytes that are there must not turn up as "A", and the string after the failed one is
    // empty as well.
    EXPECT_EQ(d.dataSourceName(), "");
    EXPECT_EQ(d.fieldName(), "");
}

// ---- JSON form ----

TEST(HDBCellDataTest, JsonOfNewRecord)
{
    // Some keys are written even at their default, while others, such as DSName, ExpandOri and
    // OrderType, are left out. Keys that belong to an unset flag or to a custom parent, such as
    // MutliColNum or LeftParentCellX, are left out too.
    EXPECT_EQ(savedJson(HDBCellData()),
              R"({"DBCellType":0,"LeftParentType":1,"TopParentType":1,"DataDictDsName":"",)"
              R"("FieldPaging":false,"AR":true,"PFRC":0,"MutliColumn":false,"ImageField":false,)"
              R"("RetractSubCell":false,"RepaintRegions":"","CompleteRowForLastPage":false,)"
              R"("CompleteRowForEveryPage":false,"IntervalScrollH":0,"IntervalScrollV":0,)"
              R"("StepScrollV":0})");
    HDBCellData back;
    // The temporary byte array lives until the end of this full statement, so the pointer stays
    // valid during the call. Keeping the pointer in a variable for a later line would not work.
    loadJson(back, savedJson(HDBCellData()).toUtf8().constData());
    EXPECT_EQ(back, HDBCellData());
}

// Every key in writer order; reading it back gives the record again, but
// for what the JSON form does not carry (single name, begin and end cell).
TEST(HDBCellDataTest, JsonKeyTableRoundTrip)
{
    HDBCellData d = everyFieldSet();
    // The table gives the left parent the type None. With the custom type its cell (2,3) appears
    // in the text as two coordinates, just like the top parent's (4,5).
    d.setLeftParentType(HDBStyle::DataParentType_Custom);
    d.setImagePathStr("/img");
    // The text holds type 4 together with a sheet list. Reading sets 4, then 3 with the list, then
    // 4 again with the plug-in text, so the round trip depends on that order.
    const QString json = savedJson(d);
    EXPECT_EQ(json,
              R"({"DBCellType":4,"DSName":"ds","FieldName":"f","DataAttribution":2,)"
              R"("ExpandOri":2,"StatisticsType":5,"MinRecordCount":7,"DataListToGroup":true,)"
              R"("LeftParentType":2,"LeftParentCellX":2,"LeftParentCellY":3,)"
              R"("TopParentType":2,"TopParentCellX":4,"TopParentCellY":5,"OrderType":2,)"
              R"("FilterExpr":"a>1","FilterDependParent":false,"DataDictDsName":"dict",)"
              R"("ActualFieldName":"id","ShowFieldName":"name","FieldPaging":true,"AR":false,)"
              R"("PFRC":200,"MutliColumn":true,"MutliColNum":3,"ColumnFirst":true,)"
              R"("SubReportSheetNames":["s1","s2"],"IsShowSubReportScrollBar":false,)"
              R"("IsShowCenterSubReport":false,"IsSubReportCellPercent":true,)"
              R"("IsSubReportKeepHVRatio":true,"ImageField":true,"ImageSource":2,)"
              R"("ImagePathStr":"/img","RetractSubCell":true,"ShowLastSubCell":true,)"
              R"("RetractAtInit":false,"RepaintRegions":"{}","CompleteRowForLastPage":true,)"
              R"("CompleteRowForEveryPage":true,"IntervalScrollH":10,"IntervalScrollV":20,)"
              R"("StepScrollV":30,"ControlInfo":"{\"ControlType\":2}","PluginInfo":"{\"p\":1}",)"
              R"("PluginType":"bar","DMCC":true,"MECS":true})");

    HDBCellData back;
    loadJson(back, json.toUtf8().constData());
    // The single sheet name and the two cells have no key in the text. They were "sub", (2,2) and
    // (9,9), and a new record's values are expected in their place.
    HDBCellData expected = d;
    expected.setSubReportSheetName(QString());
    expected.setSubReportBeginCell(HCell(1, 1));
    expected.setSubReportEndCell(HCell(0, 0));
    EXPECT_EQ(back, expected);
    // Saving the loaded record gives the same text again, so the fields lost on the way have no
    // effect on the JSON form.
    EXPECT_EQ(savedJson(back), json);
}

TEST(HDBCellDataTest, JsonRepaintRegionsNormalised)
{
    // The first element decides: if it is a text, the texts in the list become objects and other
    // elements stay, so "a", an object and 3 give two objects and 3. If the first is an object, a
    // later "b" stays a text. A valid object is stored in compact form, which removes its spaces,
    // while text that is no valid JSON object is stored as it came. The deep case has 200 nested
    // arrays inside an object and also comes back unchanged.
    const struct {
        const char *name;
        QString text;
        QString stored;
    } cases[] = {
        {"shape names become objects", R"({"Shapes":["a","b"]})",
         R"({"Shapes":[{"Name":"a"},{"Name":"b"}]})"},
        {"empty shape list", R"({ "Shapes" : [ ] })", R"({"Shapes":[]})"},
        {"objects already", R"({"Cells":[1], "Shapes":[{"Name":"a"}]})",
         R"({"Cells":[1],"Shapes":[{"Name":"a"}]})"},
        {"mixed list: names converted, others kept", R"({"Shapes":["a",{"Name":"b"},3]})",
         R"({"Shapes":[{"Name":"a"},{"Name":"b"},3]})"},
        {"first element not a name", R"({"Shapes":[{"Name":"a"},"b"]})",
         R"({"Shapes":[{"Name":"a"},"b"]})"},
        {"shapes not a list", R"({"Shapes":"a"})", R"({"Shapes":"a"})"},
        {"not JSON", "regions", "regions"},
        {"not an object", R"(["a"])", R"(["a"])"},
        {"trailing text", R"({"Shapes":["a"]} x)", R"({"Shapes":["a"]} x)"},
        {"too deep to rewrite", QString(200, '[').prepend("{\"a\":") + QString(200, ']') + "}",
         QString(200, '[').prepend("{\"a\":") + QString(200, ']') + "}"},
        {"empty", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document doc(rapidjson::kObjectType);
        // The JSON value built from these bytes only points at them, so the array must live until
        // the record has been loaded.
        const QByteArray text = c.text.toUtf8();
        // The member is added directly instead of parsing a text around it, so the quotes inside
        // the regions need no escaping.
        doc.AddMember("RepaintRegions",
                      rapidjson::Value(text.constData(), rapidjson::SizeType(text.size())),
                      doc.GetAllocator());
        HDBCellData d;
        d.loadFromJsonStream(doc);
        EXPECT_EQ(d.repaintRegions(), c.stored);
    }
}

TEST(HDBCellDataTest, JsonFieldReferenceMapping)
{
    // The mapping is itself a JSON object from old field name to new one. The name "f" stays
    // whenever the mapping is empty, is not an object, or has no text under "f". An empty text
    // does count as a match and clears the name.
    const struct {
        const char *name;
        QString mapping;
        QString stored;
    } cases[] = {
        {"mapped", R"({"f":"g","x":"y"})", "g"},
        {"no member for the name", R"({"x":"y"})", "f"},
        {"no mapping", "", "f"},
        {"not JSON", "f=g", "f"},
        {"not an object", R"(["f","g"])", "f"},
        {"member not a string", R"({"f":3})", "f"},
        {"mapped to empty", R"({"f":""})", ""},
        {"non-ASCII names", R"({"f":"字段"})", QString::fromUtf8("字段")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The record is read from the same small object in each case, so the mapping alone decides
        // the result.
        EXPECT_EQ(loadedJson(R"({"FieldName":"f"})", c.mapping).fieldName(), c.stored);
    }
    // Other names read from the same object are not mapped.
    const HDBCellData d =
        loadedJson(R"({"DSName":"f","ActualFieldName":"f","DataDictDsName":"f"})", R"({"f":"g"})");
    // The mapping would turn "f" into "g", so an unchanged "f" shows that the data source and
    // dictionary names are not looked up in it.
    EXPECT_EQ(d.dataSourceName(), "f");
    EXPECT_EQ(d.dataDictDsName(), "f");
}

// Members that are absent, of another JSON type, or missing their companion
// change nothing but the three fields whose absence means their default.
TEST(HDBCellDataTest, JsonDamagedObjects)
{
    // Values that belong together are taken only as a group: a parent cell needs both coordinates,
    // and MutliColNum is ignored without ColumnFirst although the flag itself is set. A sheet list
    // with one element that is not a text is dropped whole, and the percent flag beside it goes
    // too. The older single name "old" becomes a list of one and so sets type 3.
    const struct {
        const char *name;
        const char *json;
        // An empty text means that nothing changed. Number limits show here as well: 4294967296
        // and 3000000000 do not fit an int and are ignored, and a paging count is taken up to 255
        // but not at 256 or -1.
        const char *changes; // against a new record
    } cases[] = {
        {"empty object", "{}", ""},
        {"companions without their flags",
         R"({"ImageField":false,"DataDictDsName":"","AR":false,"ShowLastSubCell":true,)"
         R"("RetractAtInit":false,"MutliColNum":3,"ColumnFirst":true,"ImageSource":2,)"
         R"("ImagePathStr":"p","ActualFieldName":"a","ShowFieldName":"s",)"
         R"("LeftParentCellX":5,"LeftParentCellY":6})",
         ""},
        {"every member of another type",
         R"({"DBCellType":"3","DSName":5,"FieldName":null,"DataAttribution":2.5,)"
         R"("ExpandOri":true,"StatisticsType":[],"MinRecordCount":"1","DataListToGroup":1,)"
         R"("FilterExpr":{},"FilterDependParent":0,"DataDictDsName":1,"FieldPaging":"yes",)"
         R"("PFRC":"2","MutliColumn":1,"SubReportSheetName":3,"SubReportSheetNames":"a",)"
         R"("ImageField":0,"RetractSubCell":"true","RepaintRegions":{},)"
         R"("CompleteRowForLastPage":1,"CompleteRowForEveryPage":null,"IntervalScrollH":1.5,)"
         R"("IntervalScrollV":"2","StepScrollV":false,"ControlInfo":[],"PluginInfo":{},)"
         R"("PluginType":7,"DMCC":1,"MECS":"true"})",
         ""},
        {"integers beyond int", R"({"MinRecordCount":4294967296,"IntervalScrollH":3000000000})",
         ""},
        {"parent types of another type mean the default",
         R"({"LeftParentType":"2","TopParentType":null,"OrderType":"1"})", ""},
        {"parent cell needs both coordinates",
         R"({"LeftParentType":2,"LeftParentCellX":5,"TopParentType":2,)"
         R"("TopParentCellX":5,"TopParentCellY":"6"})",
         "leftParentType=2; topParentType=2"},
        {"parent cell with both", R"({"TopParentType":2,"TopParentCellX":5,"TopParentCellY":6})",
         "topParentType=2; topParentCell=(5,6)"},
        {"multi-column pair incomplete", R"({"MutliColumn":true,"MutliColNum":3})",
         "mutliColumn=1"},
        {"dictionary pair incomplete", R"({"DataDictDsName":"d","ActualFieldName":"a"})",
         "dataDictDsName=d"},
        {"image pair incomplete", R"({"ImageField":true,"ImageSource":2})", "imageField=1"},
        {"retract pair incomplete", R"({"RetractSubCell":true,"ShowLastSubCell":true})",
         "retractSubCell=1"},
        {"sub-report flags pair incomplete",
         R"({"SubReportSheetNames":["s"],"IsShowSubReportScrollBar":false,)"
         R"("IsSubReportKeepHVRatio":true})",
         "dbCellType=3; subReportSheetNameList=s; subReportKeepHVRatio=1"},
        {"sheet list holding a non-name",
         R"({"SubReportSheetNames":["s",1],"IsSubReportCellPercent":true})", ""},
        {"older single sheet name", R"({"SubReportSheetName":"old"})",
         "dbCellType=3; subReportSheetNameList=old"},
        {"empty older single sheet name", R"({"SubReportSheetName":""})", ""},
        {"paging count outside a byte", R"({"PFRC":256})", ""},
        {"paging count negative", R"({"PFRC":-1})", ""},
        {"paging count at the top", R"({"PFRC":255})", "pagingFieldRowCount=255"},
        {"scrolling without sub-report",
         R"({"IntervalScrollH":1,"IntervalScrollV":2,"StepScrollV":3})",
         "intervalScrollH=1; intervalScrollV=2; stepScrollV=3"},
        {"unknown and grid members ignored", R"({"FD":2,"Other":{"x":[1]}})", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // changes() covers all listed fields, so a case also fails when the reader alters a field
        // that the case does not mention.
        EXPECT_EQ(changes(loadedJson(c.json)), QString::fromUtf8(c.changes));
    }
}

// A "CD" that is not an object changes nothing, absence rules included.
TEST(HDBCellDataTest, JsonNotAnObject)
{
    // The parent type and the order type are among the fields that an object without their keys
    // would set back to the default. Filling them shows that a root that is no object stops the
    // reader before that step.
    HDBCellData start;
    start.setLeftParentType(HDBStyle::DataParentType_Custom);
    start.setOrderType(HDBStyle::OrderType_Ascending);
    start.setFieldName("f");
    // Covers the other kinds of JSON root. The array with an object inside must not be searched,
    // or the field name would become "g".
    for (const char *json : {"[]", "[{\"FieldName\":\"g\"}]", "\"x\"", "3", "null", "true"}) {
        SCOPED_TRACE(json);
        // Each root is read into a fresh copy, so a change made by one case cannot carry over to
        // the next.
        HDBCellData d = start;
        loadJson(d, json);
        EXPECT_EQ(d, start);
    }
}
