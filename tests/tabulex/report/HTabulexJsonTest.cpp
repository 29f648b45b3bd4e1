// The report object's members of JSON templates: bindings, sheet lists and
// options, report options, report variables and data sources, written and
// read through the grid's template writer and reader.
#include "tabulex/report/HTabulex.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>
#include <iterator>
#include <random>

#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/template/HCondProperty.h"
#include "tabulex/template/HCondPropertys.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"

namespace {

using rapidjson::Document;
using rapidjson::Value;

// Builds the one-cell range that setCellText expects, from a column and a row that both count from
// 1: cellRange(2, 2) covers B2 alone.
HCellRanges cellRange(int x, int y) { return HCellRanges {HCellRange(HCell(x, y), HCell(x, y))}; }

// Saves through the grid's own JSON writer, so a test sees the same text a saved template would
// hold. The result is checked with EXPECT, because ASSERT needs a function returning void; after a
// failed save the caller still gets whatever was written and goes on with it.
QByteArray saveTemplate(HTabulex &report)
{
    QByteArray bytes;
    HSheetModelJson model(&report);
    EXPECT_EQ(model.saveToStream(bytes), 0);
    return bytes;
}

// Returns false on a refused template instead of failing the test, so the mutation test can count
// refusals while other callers wrap the call in ASSERT_TRUE. The bytes come in by value: whatever
// the reader does with its argument, the caller's array is unchanged and can be compared
// afterwards.
bool loadTemplate(HTabulex &report, QByteArray bytes)
{
    HSheetModelJson model(&report);
    return model.loadFromStream(bytes) == 0;
}

// Members come out in stored order and without white space, so comparing two results also compares
// the order of their members. The text is copied out of the buffer, which dies with the call.
QByteArray compact(const Value &v)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v.Accept(writer);
    return QByteArray(buffer.GetString(), int(buffer.GetSize()));
}

// The parser copies strings into the document, so a temporary such as the result of saveTemplate
// may be passed. A parse error is only an EXPECT: the test is marked failed with the first 200
// bytes shown, and the document is still returned.
Document parse(const QByteArray &text)
{
    Document doc;
    doc.Parse(text.constData(), size_t(text.size()));
    EXPECT_FALSE(doc.HasParseError()) << text.left(200).constData();
    return doc;
}

// Names of an object's members, in order, joined by commas.
QString memberNames(const Value &obj)
{
    QStringList names;
    for (const auto &m : obj.GetObject())
        names << QString::fromUtf8(m.name.GetString());
    return names.join(QLatin1Char(','));
}

// The cell object at (column, row) of the first sheet of a saved template.
const Value *cellObject(const Document &doc, int column, int row)
{
    // The first two numbers of a cell's "N" array are its column and row, and cells without "N"
    // are passed over. The pointer returned leads into the document, so it holds only while the
    // document lives and its "Cells" array does not grow.
    const Value &cells = doc["SheetArray"][0]["Cells"];
    for (const Value &cell : cells.GetArray()) {
        if (cell.HasMember("N") && cell["N"][0].GetInt() == column
            && cell["N"][1].GetInt() == row)
            return &cell;
    }
    // Callers that expect the cell must check for null before using the pointer; a cell that was
    // not written ends up here.
    return nullptr;
}

// A saved one-sheet template whose cell B2 holds text, edited by `edit`
// before it is written out again: the tests add their members to a real
// document of the grid's own form.
QByteArray templateWith(const std::function<void(Document &, Value &cell)> &edit)
{
    // The default report object already has a first design sheet, and giving B2 a text is what
    // makes the writer put out a cell object that `edit` can extend.
    HTabulex source;
    source.getDBSheetByIndex(0)->setCellText(cellRange(2, 2), QStringLiteral("b2"), QString());
    Document doc = parse(saveTemplate(source));
    // The lookup works on const documents; casting the const away is allowed here because `doc`
    // itself is a local, changeable object. The pointer is then handed to `edit` as a reference
    // into the same document.
    Value *cell = const_cast<Value *>(cellObject(doc, 2, 2));
    // If B2 were missing, the test fails here, `edit` is not run and the unedited template is
    // returned, so callers still get a well-formed text.
    EXPECT_NE(cell, nullptr);
    if (cell)
        edit(doc, *cell);
    return compact(doc);
}

// A template whose cell B2 carries `member` (a JSON text) under `key`.
QByteArray templateWithCellMember(const char *key, const char *member,
                                  const char *version = "8.2")
{
    // Capturing by reference is fine because templateWith runs the callback before it returns,
    // while the arguments still exist.
    return templateWith([&](Document &doc, Value &cell) {
        Document value;
        value.Parse(member);
        EXPECT_FALSE(value.HasParseError()) << member;
        // Key and value are both deep-copied with the allocator of `doc`. `value` owns its own
        // memory and is gone at the end of the callback, so moving it in without a copy would
        // leave the template pointing at freed memory.
        cell.AddMember(Value(key, doc.GetAllocator()), Value(value, doc.GetAllocator()),
                       doc.GetAllocator());
        // The version decides which member names the reader looks for in a cell, so it is
        // overwritten together with the member. With the default 8.2 the binding goes by the name
        // "CD".
        doc["Version"].SetString(version, doc.GetAllocator());
    });
}

// A template whose root carries the members of `members` (a JSON object
// text), added after the grid's own.
QByteArray templateWithRoot(const char *members)
{
    // AddMember appends without looking for an equal name. The source template has no data sources
    // and no report variables, so "DSArray" and "ReportVars" can be added without ending up twice
    // in the root; "{}" adds nothing and gives the plain template.
    return templateWith([&](Document &doc, Value &) {
        Document extra;
        extra.Parse(members);
        EXPECT_TRUE(extra.IsObject()) << members;
        for (auto &m : extra.GetObject())
            doc.AddMember(Value(m.name, doc.GetAllocator()), Value(m.value, doc.GetAllocator()),
                          doc.GetAllocator());
    });
}

// One line for all sources, each as name, connection and query, in the order the list gives its
// names. Two sources a and b on connection c read "a|c|qa;b|c|qb", which the expected texts of the
// data source table follow.
QString sourcesText(const HTabulex &report)
{
    QStringList out;
    for (const QString &name : report.dataSourceList()->dataSourceNames()) {
        const HDataSource *s = report.dataSourceList()->find(name);
        out << name + QLatin1Char('|') + s->connName() + QLatin1Char('|') + s->queryStr();
    }
    return out.join(QLatin1Char(';'));
}

// Every binding record of a design sheet, by cell.
QMap<HCell, HDBCellData> records(HDBSheet *sheet)
{
    // Cells count from 1 and the loops run to the sheet's own row and column counts. Cells without
    // a record give null and are left out, so the map's keys also tell which cells are bound.
    // Records are stored as copies, independent of later changes to the sheet.
    QMap<HCell, HDBCellData> out;
    for (int y = 1; y <= sheet->getRowCount(); ++y) {
        for (int x = 1; x <= sheet->getColumnCount(); ++x) {
            if (const HDBCellData *d = sheet->getDBCellDataP(x, y))
                out.insert(HCell(x, y), *d);
        }
    }
    return out;
}

// Writes each region as first column, first row, last column, last row, in list order. The two
// regions of the rich template read "1,1-3,3 1,5-2,6"; a sheet without regions gives an empty
// text.
QString regionsText(HDBSheet *sheet)
{
    QStringList out;
    for (const HTableRegion *r : sheet->designTableRegions()) {
        int bx, by, ex, ey;
        r->getColRowLocation(&bx, &by, &ex, &ey);
        out << QStringLiteral("%1,%2-%3,%4").arg(bx).arg(by).arg(ex).arg(ey);
    }
    return out.join(QLatin1Char(' '));
}

// The options are written into an empty object of their own, not picked out of a saved template,
// so the text holds the option members and nothing else of the root.
QByteArray optionText(const HTabulex &report)
{
    Document doc(rapidjson::kObjectType);
    report.option().saveToJsonData(doc, doc.GetAllocator());
    return compact(doc);
}

// Loads a JSON text through a reader taking a rapidjson value.
template<typename Load>
void loadText(const char *text, Load load)
{
    // The document lives only for this call, so the reader passed in must copy what it keeps. The
    // ASSERT leaves just this function: on a parse error the load is skipped and the caller
    // continues unless it checks for the fatal failure.
    Document doc;
    doc.Parse(text);
    ASSERT_FALSE(doc.HasParseError()) << text;
    load(doc);
}

// What a writer adds to an empty object (or array), as compact JSON.
template<typename Save>
QByteArray savedText(Save save, rapidjson::Type type = rapidjson::kObjectType)
{
    // The type must suit what the writer does with its target: adding members needs an object,
    // appending elements needs an array. The wrong one runs into an assertion inside rapidjson.
    Document doc(type);
    save(doc, doc.GetAllocator());
    return compact(doc);
}

// A design sheet's descriptor lists, each as its JSON array, one per line.
QByteArray listsText(HDBSheet *sheet)
{
    // The four list writers append their elements to the value they get, so each one starts from
    // an array. The line breaks keep the lists apart: an entry that landed in a neighbouring list
    // changes the text even if nothing else was lost.
    const auto array = rapidjson::kArrayType;
    return savedText([&](Value &v, auto &a) { sheet->uploadInfoListPtr()->saveToJsonData(v, a); },
                     array)
        + '\n'
        + savedText([&](Value &v, auto &a) { sheet->dataCheckInfoListPtr()->saveToJsonData(v, a); },
                    array)
        + '\n'
        + savedText(
            [&](Value &v, auto &a) { sheet->customUploadInfoListPtr()->saveToJsonData(v, a); },
            array)
        + '\n'
        + savedText(
            [&](Value &v, auto &a) { sheet->customDataCheckInfoListPtr()->saveToJsonData(v, a); },
            array);
}

// A design sheet's conditional properties, one cell per line.
QByteArray condsText(HDBSheet *sheet)
{
    // Each line starts with the cell's column and row, so the entry for B2 begins with "2,2 ".
    // Properties that moved to another cell therefore show up as a difference, as do lost ones.
    QByteArray out;
    for (auto it = sheet->condPropertysMapPtr()->begin(); it != sheet->condPropertysMapPtr()->end();
         ++it) {
        out += QByteArray::number(it.key().x()) + ',' + QByteArray::number(it.key().y()) + ' '
            + savedText([&](Value &v, auto &a) { it.value().saveToJsonData(v, a); }) + '\n';
    }
    return out;
}

// Puts the parameters and whatever else this writer adds to the root into an object of their own.
// It is the counterpart of the loadReportParamJsonData call in buildRichTemplate, and the round
// trip compares two reports through it.
QByteArray paramsText(HTabulex &report)
{
    return savedText([&](Value &v, auto &a) { report.saveReportParamJsonData(v, a); });
}

// One cell of every binding kind on the first sheet, design table regions
// and options on both sheets, report options and data sources.
void buildRichTemplate(HTabulex &report)
{
    // The report must have at least two design sheets, since the second one is used further down.
    // The ASSERTs in here and in loadText leave only their own function, so each caller checks
    // HasFatalFailure before it goes on with a half-built template.
    HDBSheet *sheet = report.getDBSheetByIndex(0);

    // A plain field cell, with the defaults.
    sheet->setSingleDSName(HCell(1, 2), QStringLiteral("sales"));
    // Setting only the source and field names creates the record; everything else in it keeps its
    // default. This cell covers the case where the writer may leave members out, opposite to the
    // fully set record below.
    sheet->setSingleFieldName(HCell(1, 2), QStringLiteral("region"));

    // A listed, horizontally expanded field with every option away from
    // its default.
    HDBCellData list;
    // A value that a reader drops falls back to its default, and that is only visible if the value
    // set here differs from it. An option added to HDBCellData should get such a value here too,
    // otherwise the round trip passes without having tested it.
    list.setDataSourceName(QStringLiteral("sales"));
    list.setFieldName(QStringLiteral("month"));
    list.setDataAttribution(HDBStyle::DataAttribution_List);
    list.setExpandOri(HDBStyle::ExpandOri_Horizontal);
    list.setStatisticType(HDBStyle::HStatisticsType(3));
    list.setMinRecordCount(4);
    list.setDataListToGroup(true);
    // The custom parent type and the parent cell belong together: this one names A2, the plain
    // field cell above, as the left parent.
    list.setLeftParentType(HDBStyle::DataParentType_Custom);
    list.setLeftParentCell(HCell(1, 2));
    list.setTopParentType(HDBStyle::DataParentType_None);
    list.setOrderType(HDBStyle::HOrderType(2));
    list.setFilterExpr(QStringLiteral("month > @{from}"));
    list.setDependentParent(false);
    list.setDataDictDsName(QStringLiteral("months"));
    list.setActualFieldName(QStringLiteral("id"));
    // A name outside ASCII, here and in other places of the template, makes the round trip cover
    // the UTF-8 conversion in both directions.
    list.setShowFieldName(QStringLiteral("名称"));
    list.setFieldPaging(true);
    list.setPagingAfterRow(false);
    list.setPagingFieldRowCount(200);
    list.setMutliColumn(true);
    list.setMutliColCount(3);
    list.setColumnFirst(true);
    list.setCompleteRowForLastPage(true);
    list.setCompleteRowForEveryPage(true);
    list.setDemergeAndCopyCell(true);
    list.setMergeExpandCellStr(true);
    sheet->setSingleDBCellData(HCell(2, 2), list);

    // A statistics cell under a custom top parent.
    HDBCellData sum;
    sum.setDataSourceName(QStringLiteral("sales"));
    sum.setFieldName(QStringLiteral("amount"));
    sum.setDataAttribution(HDBStyle::DataAttribution_Statistics);
    sum.setTopParentType(HDBStyle::DataParentType_Custom);
    // Points at B2, the fully set list record, so the template holds both a custom left parent and
    // a custom top parent.
    sum.setTopParentCell(HCell(2, 2));
    sheet->setSingleDBCellData(HCell(3, 3), sum);

    // A sub-report cell with scrolling.
    HDBCellData sub;
    sub.setSubReportSheetNameList({QStringLiteral("detail"), QStringLiteral("明细")});
    sub.setShowSubReportScrollBar(false);
    sub.setShowCenterSubReport(false);
    sub.setSubReportCellPercent(true);
    sub.setSubReportKeepHVRatio(true);
    sub.setIntervalScrollH(5);
    sub.setIntervalScrollV(6);
    sub.setStepScrollV(7);
    sheet->setSingleDBCellData(HCell(1, 4), sub);

    // An image field, a retracting cell with repaint regions, a control
    // cell, a chart cell and a plug-in cell.
    HDBCellData image;
    image.setDataSourceName(QStringLiteral("staff"));
    image.setFieldName(QStringLiteral("photo"));
    image.setImageField(true);
    image.setDBImageSource(HDBStyle::HDBImageSource(2));
    image.setImagePathStr(QStringLiteral("/pics/"));
    sheet->setSingleDBCellData(HCell(2, 4), image);

    HDBCellData retract;
    retract.setDataSourceName(QStringLiteral("sales"));
    retract.setFieldName(QStringLiteral("city"));
    retract.setRetractSubCell(true);
    retract.setShowLastSubCell(true);
    retract.setRetractAtInit(false);
    // The regions are given as a text that is itself JSON, with quotes in it. The record must come
    // back equal, so the save and the load together have to preserve this inner text exactly.
    retract.setRepaintRegions(QStringLiteral("{\"Shapes\":[{\"Name\":\"s1\"}],\"Cells\":\"A1:B2\"}"));
    sheet->setSingleDBCellData(HCell(3, 4), retract);

    HDBCellData control;
    control.setControlInfo(QStringLiteral("{\"Type\":3,\"Items\":[\"a\",\"b\"]}"));
    sheet->setSingleDBCellData(HCell(4, 4), control);

    HDBCellData chart;
    chart.setDBCellType(HDBStyle::HDBCellType(2));
    chart.setDataSourceName(QStringLiteral("sales"));
    sheet->setSingleDBCellData(HCell(1, 5), chart);

    HDBCellData plugin;
    plugin.setPluginInfo(QStringLiteral("{\"chart\":\"bar\"}"));
    plugin.setPluginType(QStringLiteral("echarts"));
    sheet->setSingleDBCellData(HCell(2, 5), plugin);

    // The two regions have no row in common: rows 1 to 3 here, rows 5 and 6 in the next one. Both
    // calls are asserted because a refused region would leave the round trip with less to compare.
    ASSERT_TRUE(sheet->setDesignTableRegion(HCell(1, 1), HCell(3, 3)));
    ASSERT_TRUE(sheet->setDesignTableRegion(HCell(1, 5), HCell(2, 6)));
    sheet->sheetOption().setPrintExpr(QStringLiteral("@{print}=1"));
    sheet->sheetOption().setReportBeforeEvent(QStringLiteral("before();"));
    sheet->sheetOption().setReportEvent(QStringLiteral("after();"));
    // The text differs from the first sheet's event, so options that were read into the wrong
    // sheet would be noticed when the sheets are compared one by one.
    report.getDBSheetByIndex(1)->sheetOption().setReportEvent(QStringLiteral("second();"));

    // The sources are not added in name order; the writer sorts them by name, so they are saved as
    // months, sales, staff.
    report.addDataSource(QStringLiteral("sales"), QStringLiteral("main"),
                         QStringLiteral("select * from sales"));
    report.addDataSource(QStringLiteral("months"), QStringLiteral("main"),
                         QStringLiteral("select id, 名称 from months"));
    report.addDataSource(QStringLiteral("staff"), QStringLiteral("hr"),
                         QStringLiteral("select * from staff where dept = @{parent.dept}"));

    // Descriptor lists of every kind, read from their JSON forms.
    loadText(R"([{"ConnName":"main","DatabaseType":"sqlite","TableName":"sales",)"
             R"("UploadInfoName":"save","DefaultAddRow":true,"UploadItems":[)"
             R"({"MainKey":true,"FieldName":"id","FieldType":"Int","FieldCellX":1,"FieldCellY":2},)"
             R"({"MainKey":false,"FieldName":"amount","FieldType":"Double","FieldCellX":3,)"
             R"("FieldCellY":3}]}])",
             [&](const Value &v) { sheet->uploadInfoListPtr()->loadFromJsonData(v); });
    loadText(R"([{"DataCheckInfoName":"positive","DataCheckItems":[)"
             R"({"DataCheckExpr":"C3>0","ErrorMessage":"必须为正","ErrorType":1}]}])",
             [&](const Value &v) { sheet->dataCheckInfoListPtr()->loadFromJsonData(v); });
    // The last piece of this text needs the longer delimiter R"x( because the SQL statement ends
    // in a bracket followed by a quote, which would close an ordinary R"( literal in the middle of
    // the JSON.
    loadText(R"([{"ConnName":"main","DatabaseType":"sqlite","TableName":"log",)"
             R"("CustomUploadInfoName":"audit","CustomUploadItems":[)"
             R"x({"Count":2,"SqlStr":"insert into log values(@{a})"}],"JSUploadStr":"up();"}])x",
             [&](const Value &v) { sheet->customUploadInfoListPtr()->loadFromJsonData(v); });
    loadText(R"([{"DataCheckInfoName":"custom","DataCheckItems":[)"
             R"({"DataCheckExpr":"A2!=''","ErrorMessage":"empty","ErrorType":2}]}])",
             [&](const Value &v) { sheet->customDataCheckInfoListPtr()->loadFromJsonData(v); });

    // Conditional properties on a bound cell and on a plain one.
    HCondPropertys conds;
    auto *odd = new HCondProperty;
    // An object made with a plain new is entered in the program's allocation count by hand, once
    // for each object. The golden tests compare that count before and after a run, so a forgotten
    // call would unbalance it.
    addMallocCount();
    odd->setName(QStringLiteral("odd"));
    odd->setCondStr(QStringLiteral("&B3 % 2 == 1"));
    odd->addCondProperty_RowHeight(40);
    HFont font(QStringLiteral("DejaVu Sans"), 14, 75, true);
    odd->addCondProperty_Font(font, QColor(10, 20, 30));
    conds.append(odd);
    // The second property has no condition text, and it sets a background and a frame instead of a
    // height and a font. Together the two cover four kinds of property and both the present and
    // the absent condition.
    auto *even = new HCondProperty;
    addMallocCount();
    even->setName(QStringLiteral("even"));
    even->addCondProperty_BKColor(HStyle::CondPropertyBKColorType_Row, QColor(Qt::blue));
    even->addCondProperty_Frame(HStyle::LineWidthType3, QColor(255, 0, 0, 128));
    conds.append(even);
    (*sheet->condPropertysMapPtr())[HCell(2, 2)] = conds;
    // The text makes E6 a real cell without binding it. The round trip test later looks up this
    // cell's object in the saved template, so it has to be written.
    sheet->setCellText(cellRange(5, 6), QStringLiteral("plain"), QString());
    (*sheet->condPropertysMapPtr())[HCell(5, 6)] = conds;

    // Parameters with fonts, a combo tree, an infinite tree, and buttons.
    loadText(R"({"Params":[{"Name":"area","ControlType":3,"X":10,"Y":-4,"Width":120,)"
             R"("Height":24,"Visible":false,"DateType":2,"EnterSearch":true,"AllowMutliSel":true,)"
             R"("LabelX":1,"LabelY":2,"LabelWidth":3,"LabelHeight":4,"LabelVisible":false,)"
             R"("LabelName":"地区","Font":{"Name":"DejaVu Serif","Size":14,"Bold":true,)"
             R"("Italic":true,"FC":-2130771968},"BKColor":-16711936,"DefaultValue":"east",)"
             R"("DataType":1,"RequiredField":true,"IsAffectParams":true,)"
             R"("DependentParams":[{"ParamName":"org"}],"RepaintParams":[{"ParamName":"org"}],)"
             R"("ComboCustomText":"","ShowControlExprStr":"@{x}==1","ComboDSType":1,)"
             R"("TreeNodes":[{"DSName":"areas","ActualFieldName":"id","ShowFieldName":"name"},)"
             R"({"DSName":"cities","ActualFieldIndex":1,"ShowFieldIndex":2}]},)"
             R"({"Name":"org","ControlType":16,"LabelName":"机构","DefaultValue":"","DataType":2,)"
             R"("ComboCustomText":"","ComboDSType":0,)"
             R"("InfiniteComboTree":{"DSName":"org","ID":"id","PID":"pid","RootID":"0"}}],)"
             R"("SearchButton":{"X":500,"Y":3,"Width":60,"Height":24,"Visible":true,"Text":"查询"},)"
             R"("ResetButton":{"X":570,"Y":3,"Width":60,"Height":24,"Visible":false,"Text":"重置"}})",
             [&](const Value &v) { report.loadReportParamJsonData(v); });

    // These four values belong to the report as a whole, not to a sheet. They are set after the
    // parameters are loaded, so nothing read from the JSON above can replace them.
    report.setExprErrorStr(QStringLiteral("#ERR"));
    report.setParamCountByRow(3);
    report.setShowToolBar(false);
    report.setChartTheme(QStringLiteral("dark"));
}

// Platform folder of one test, without a server data-source file unless the
// test writes one.
class HTabulexJsonTest : public ::testing::Test
{
protected:
    // Each test gets a fixture of its own and with it a fresh folder. Report objects are locals of
    // the test body and are therefore gone before the folder is destroyed.
    TestSupport::PlatformDir m_platform;
};

} // namespace

// ---- Writing reaches the hooks ----

TEST_F(HTabulexJsonTest, SaveWritesTheReportMembers)
{
    HTabulex report(nullptr, 1);
    HDBSheet *sheet = report.getDBSheetByIndex(0);
    sheet->setSingleDSName(HCell(2, 3), QStringLiteral("ds1"));
    sheet->setSingleFieldName(HCell(2, 3), QStringLiteral("f"));
    sheet->setCellText(cellRange(1, 1), QStringLiteral("plain"), QString());
    sheet->sheetOption().setReportEvent(QStringLiteral("go();"));
    ASSERT_TRUE(sheet->setDesignTableRegion(HCell(1, 1), HCell(2, 3)));
    // Source b is added before a on purpose: the expected "DSArray" lists a first, which shows
    // that the order comes from the names and not from the order of the calls.
    report.addDataSource(QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("q2"));
    report.addDataSource(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("q1"));

    const Document doc = parse(saveTemplate(report));

    const Value *bound = cellObject(doc, 2, 3);
    ASSERT_NE(bound, nullptr);
    // The member must be asserted before it is subscripted, because rapidjson treats a missing
    // name as a programming error instead of returning an empty value. The same goes for the null
    // check of `bound` above.
    ASSERT_TRUE(bound->HasMember("CD"));
    // The exact text fixes the names, the order and the set of members written for a record with
    // only its two names set. Adding a member that is written at its default changes this text,
    // and with it each saved template.
    EXPECT_EQ(QString::fromUtf8(compact((*bound)["CD"])),
              QStringLiteral("{\"DBCellType\":0,\"DSName\":\"ds1\",\"FieldName\":\"f\","
                             "\"LeftParentType\":1,\"TopParentType\":1,\"DataDictDsName\":\"\","
                             "\"FieldPaging\":false,\"AR\":true,\"PFRC\":0,"
                             "\"MutliColumn\":false,\"ImageField\":false,"
                             "\"RetractSubCell\":false,\"RepaintRegions\":\"\","
                             "\"CompleteRowForLastPage\":false,\"CompleteRowForEveryPage\":false,"
                             "\"IntervalScrollH\":0,\"IntervalScrollV\":0,\"StepScrollV\":0}"));
    // The binding object is the cell's last member.
    EXPECT_TRUE(memberNames(*bound).endsWith(QLatin1String(",CD")));
    const Value *plain = cellObject(doc, 1, 1);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->HasMember("CD")) << "a cell without a binding gets none";

    const Value &sheetObj = doc["SheetArray"][0];
    // The lists are written also when empty.
    EXPECT_TRUE(memberNames(sheetObj).endsWith(
        QLatin1String(",UploadInfos,DataCheckInfos,CustomUploadInfos,CustomDataCheckInfos,"
                      "DesignTableRegions,ReportEvent")))
        << memberNames(sheetObj).toStdString();
    // The corners are first and last column and row: the region set from A1 to B3 gives BX 1, BY
    // 1, EX 2, EY 3.
    EXPECT_EQ(QString::fromUtf8(compact(sheetObj["DesignTableRegions"])),
              QStringLiteral("[{\"BX\":1,\"BY\":1,\"EX\":2,\"EY\":3}]"));
    EXPECT_EQ(QString::fromUtf8(sheetObj["ReportEvent"].GetString()), QStringLiteral("go();"));
    EXPECT_FALSE(sheetObj.HasMember("IsPrintExpr")) << "empty option texts are left out";
    EXPECT_FALSE(sheetObj.HasMember("ReportBeforeEvent"));

    // Parameters after the options, data sources last, in name order.
    EXPECT_TRUE(
        memberNames(doc).endsWith(QLatin1String(",Params,SearchButton,ResetButton,DSArray")))
        << memberNames(doc).toStdString();
    EXPECT_EQ(QString::fromUtf8(compact(doc["DSArray"])),
              QStringLiteral("[{\"DSName\":\"a\",\"ConnName\":\"c\",\"SqlStr\":\"q1\"},"
                             "{\"DSName\":\"b\",\"ConnName\":\"c\",\"SqlStr\":\"q2\"}]"));
}

TEST_F(HTabulexJsonTest, TemplateWithoutSourcesWritesNoSourceArray)
{
    // A fresh report holds neither data sources nor variables. Both members are left out then,
    // unlike the sheet's lists, which are written as empty arrays.
    HTabulex report;
    const Document doc = parse(saveTemplate(report));
    EXPECT_FALSE(doc.HasMember("DSArray"));
    EXPECT_FALSE(doc.HasMember("ReportVars"));
    // The report options are there all the same.
    Document options(rapidjson::kObjectType);
    // The names to look for come from the option writer itself, so a new report option is covered
    // without a change to this test.
    report.option().saveToJsonData(options, options.GetAllocator());
    for (const auto &m : options.GetObject())
        EXPECT_TRUE(doc.HasMember(m.name)) << m.name.GetString();
}

// ---- Round trip ----

TEST_F(HTabulexJsonTest, RichTemplateLoadsBackWhole)
{
    HTabulex original(nullptr, 2);
    buildRichTemplate(original);
    // A failed ASSERT inside buildRichTemplate returns only to this point; without the check the
    // test would go on to compare an incomplete template.
    if (HasFatalFailure())
        return;
    // Report variables, in name order as the writer puts them: an
    // expression, plain text, and texts that need escaping in JSON.
    const char *vars = "[{\"K\":\"##title\",\"V\":\"Sales \\\"2024\\\"\\n\"},"
                       "{\"K\":\"##total\",\"V\":\"=SQLGETDATA(\\\"demo\\\",\\\"select 1\\\",1,1,0)\"},"
                       "{\"K\":\"##\u5e74\",\"V\":\"\"}]";
    // The variables are put into the saved text, not into `original`, so the loaded table is
    // compared with literal values below. AddMember places them after "DSArray", which also shows
    // that the reader does not depend on where the member stands in the root.
    Document doc = parse(saveTemplate(original));
    Document varsDoc;
    varsDoc.Parse(vars);
    doc.AddMember("ReportVars", Value(varsDoc, doc.GetAllocator()), doc.GetAllocator());
    const QByteArray first = compact(doc);

    // The parts are all there to be compared.
    HDBSheet *first0 = original.getDBSheetByIndex(0);
    // The counts guard against an empty comparison: if the builder had stored nothing, both sides
    // would be equal. The nine records are A2, B2, C3, A4, B4, C4, D4, A5 and B5; E6 has
    // conditional properties only and is not among them.
    ASSERT_EQ(records(first0).size(), 9);
    ASSERT_EQ(regionsText(first0), QStringLiteral("1,1-3,3 1,5-2,6"));
    ASSERT_EQ(first0->uploadInfoListPtr()->size(), 1);
    ASSERT_EQ(first0->uploadInfoListPtr()->at(0).uploadItemList().size(), 2);
    ASSERT_EQ(first0->dataCheckInfoListPtr()->size(), 1);
    ASSERT_EQ(first0->customUploadInfoListPtr()->size(), 1);
    ASSERT_EQ(first0->customDataCheckInfoListPtr()->size(), 1);
    ASSERT_EQ(first0->condPropertysMapPtr()->size(), 2);
    ASSERT_EQ(original.getReportParams()->count(), 2);
    ASSERT_EQ(original.getReportParams()->at(1)->infiniteComboTreeStr(),
              QStringLiteral("{\"DSName\":\"org\",\"ID\":\"id\",\"PID\":\"pid\",\"RootID\":\"0\"}"));

    // The target starts with one sheet and the template has two, so the load has to bring the
    // number of sheets into line. The count is asserted because the loop below reaches for the
    // second sheet.
    HTabulex loaded(nullptr, 1);
    ASSERT_TRUE(loadTemplate(loaded, first));
    ASSERT_EQ(loaded.getDBSheetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        HDBSheet *a = original.getDBSheetByIndex(i);
        HDBSheet *b = loaded.getDBSheetByIndex(i);
        const QMap<HCell, HDBCellData> expected = records(a);
        const QMap<HCell, HDBCellData> actual = records(b);
        // Comparing the keys finds records that appeared without being in the original. The loop
        // after it walks only the expected cells, where a lost one would be compared as a default
        // record.
        EXPECT_EQ(actual.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_TRUE(actual.value(it.key()) == it.value()) << "cell " << it.key().x() << ","
                                                               << it.key().y();
        EXPECT_EQ(regionsText(b), regionsText(a));
        EXPECT_TRUE(b->sheetOption() == a->sheetOption());
        EXPECT_EQ(listsText(b), listsText(a));
        EXPECT_EQ(condsText(b), condsText(a));
    }
    EXPECT_EQ(sourcesText(loaded), sourcesText(original));
    EXPECT_EQ(optionText(loaded), optionText(original));
    EXPECT_EQ(paramsText(loaded), paramsText(original));
    // The brackets around the expected map are needed: the preprocessor does not see braces as
    // grouping, and the commas between the entries would split the macro's arguments. The empty
    // variable compares equal to QString(), as Qt takes null and empty strings as equal.
    EXPECT_EQ(loaded.reportVariables().variables(),
              (QMap<QString, QString>{
                  {QStringLiteral("##title"), QStringLiteral("Sales \"2024\"\n")},
                  {QStringLiteral("##total"),
                   QStringLiteral("=SQLGETDATA(\"demo\",\"select 1\",1,1,0)")},
                  {QStringLiteral("##\u5e74"), QString()}}));

    // Saved again, and read by a third object, the text stays the same.
    const QByteArray second = saveTemplate(loaded);
    HTabulex third(nullptr, 1);
    ASSERT_TRUE(loadTemplate(third, second));
    EXPECT_EQ(saveTemplate(third), second);
    const Document secondDoc = parse(second);
    // The array was written compactly and in name order at the start of the test, so it can be
    // compared byte for byte, escaped quotes and line break included.
    EXPECT_EQ(compact(secondDoc["ReportVars"]), QByteArray(vars));
    // In their place: after the options, before the data sources.
    EXPECT_TRUE(memberNames(secondDoc).endsWith(QLatin1String(",ResetButton,ReportVars,DSArray")));
    // Conditional properties come before the binding, on bound and plain cells.
    EXPECT_TRUE(memberNames(*cellObject(secondDoc, 2, 2)).endsWith(QLatin1String(",CondPropertys,CD")));
    EXPECT_TRUE(cellObject(secondDoc, 5, 6)->HasMember("CondPropertys"));
}

// ---- Cells ----

TEST_F(HTabulexJsonTest, BindingNamesFollowTheFileVersion)
{
    // Files up to 7.1 name the binding object and the data type in it
    // differently; a file uses one naming, never both.
    const struct {
        const char *name;
        const char *version;
        const char *key;
        const char *binding;
        // False does not mean that nothing was read: in the 7.0 case the binding holds a data type
        // alone, which sets the cell's type to Double without creating a record.
        bool bound;
        // The numbers in the bindings are Qt's own type codes, 2 for Int and 6 for Double. Where
        // the expected type is String, the code stood under a name this file version does not use,
        // and the text cell B2 kept its type.
        QVariant::Type dataType;
    } cases[] = {
        {"7.1 old names", "7.1", "CustomData", "{\"FieldDataType\":2,\"DSName\":\"d\"}", true,
         QVariant::Int},
        {"7.1 ignores new names", "7.1", "CD", "{\"FD\":2,\"DSName\":\"d\"}", false,
         QVariant::String},
        {"7.1 new type key is a member", "7.1", "CustomData", "{\"FD\":2,\"DSName\":\"d\"}", true,
         QVariant::String},
        {"7.0 old names", "7.0", "CustomData", "{\"FieldDataType\":6}", false, QVariant::Double},
        {"7.2 new names", "7.2", "CD", "{\"FD\":2,\"DSName\":\"d\"}", true, QVariant::Int},
        {"8.0 new names", "8.0", "CD", "{\"FD\":2,\"DSName\":\"d\"}", true, QVariant::Int},
        {"8.0 ignores old names", "8.0", "CustomData", "{\"FieldDataType\":2,\"DSName\":\"d\"}",
         false, QVariant::String},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTabulex report;
        // Each case gets a new report, so a record or data type left by one case cannot satisfy
        // the next.
        ASSERT_TRUE(loadTemplate(report, templateWithCellMember(c.key, c.binding, c.version)));
        HDBSheet *sheet = report.getDBSheetByIndex(0);
        const HDBCellData *data = sheet->getDBCellDataP(2, 2);
        EXPECT_EQ(data != nullptr, c.bound);
        if (data) {
            EXPECT_EQ(data->dataSourceName(), QStringLiteral("d"));
        }
        EXPECT_EQ(sheet->getFieldDataType(HCell(2, 2)), c.dataType);
    }
}

TEST_F(HTabulexJsonTest, BindingObjects)
{
    // `state` sums up the cell after the load: "-" without a record, else
    // DB cell type, left and top parent types, order type and field name.
    const struct {
        const char *name;
        const char *binding;
        // For example "0 0 2 1 " means cell type 0, left parent type 0, top parent type 2, order
        // type 1 and an empty field name. The blank before the field name stays even when the name
        // is empty, hence the trailing blanks in the table.
        const char *state;
        QVariant::Type dataType;
    } cases[] = {
        {"data type only", "{\"FD\":2}", "-", QVariant::Int},
        {"data type of another JSON type, alone", "{\"FD\":\"2\"}", "-", QVariant::String},
        {"data type out of Qt's range", "{\"FD\":123456,\"FieldName\":\"f\"}", "0 1 1 0 f",
         QVariant::String},
        {"data type and one more member", "{\"FD\":2,\"PluginType\":\"x\"}", "0 1 1 0 ",
         QVariant::Int},
        {"empty object binds", "{}", "0 1 1 0 ", QVariant::String},
        {"type 1 is stored as 0", "{\"DBCellType\":1}", "0 1 1 0 ", QVariant::String},
        {"plug-in text makes type 4", "{\"DBCellType\":0,\"PluginInfo\":\"p\"}", "4 1 1 0 ",
         QVariant::String},
        {"sheet names make type 3", "{\"DBCellType\":1,\"SubReportSheetNames\":[\"s\"]}",
         "3 1 1 0 ", QVariant::String},
        {"chart type kept", "{\"DBCellType\":2}", "2 1 1 0 ", QVariant::String},
        {"parent and order types read", "{\"LeftParentType\":0,\"TopParentType\":2,"
         "\"TopParentCellX\":1,\"TopParentCellY\":1,\"OrderType\":1}", "0 0 2 1 ",
         QVariant::String},
        {"binding of another JSON type", "[1,2]", "-", QVariant::String},
        {"binding null", "null", "-", QVariant::String},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTabulex report;
        ASSERT_TRUE(loadTemplate(report, templateWithCellMember("CD", c.binding)));
        HDBSheet *sheet = report.getDBSheetByIndex(0);
        // Null is a result of its own here: a lone "FD" sets the data type and creates no record,
        // while an empty binding object does create one with all defaults. A change to the reader
        // has to keep these two apart.
        const HDBCellData *d = sheet->getDBCellDataP(2, 2);
        const QString state = d ? QStringLiteral("%1 %2 %3 %4 %5")
                                      .arg(d->dbCellType())
                                      .arg(d->leftParentType())
                                      .arg(d->topParentType())
                                      .arg(d->orderType())
                                      .arg(d->fieldName())
                                : QStringLiteral("-");
        EXPECT_EQ(state, QString::fromUtf8(c.state));
        EXPECT_EQ(sheet->getFieldDataType(HCell(2, 2)), c.dataType);
        EXPECT_EQ(sheet->getCellText(2, 2), QStringLiteral("b2")) << "the grid's members stay";
    }
}

TEST_F(HTabulexJsonTest, AbsentParentAndOrderTypesGiveTheirDefaults)
{
    // Whatever the record held: the writer leaves these out only at their
    // defaults, so an absent member means the default.
    HTabulex report;
    HDBSheet *sheet = report.getDBSheetByIndex(0);
    // The three values all differ from their defaults, and the two parent types differ from each
    // other. If the hook merely left absent members alone, at least one of the checks below would
    // find the old value.
    HDBCellData held;
    held.setLeftParentType(HDBStyle::DataParentType_None);
    held.setTopParentType(HDBStyle::DataParentType_Custom);
    held.setOrderType(HDBStyle::HOrderType(2));
    sheet->setSingleDBCellData(HCell(3, 3), held);

    Document cell = parse("{\"CD\":{\"DSName\":\"d\"}}");
    // Emitting the signal runs the hook on a cell that already holds a record, without loading a
    // whole template. The results are read on the next lines, so the connected reader has to run
    // before emit returns, as a direct connection does.
    emit report.sig_loadCustomCellJsonData(sheet, 3, 3, cell, false);

    const HDBCellData *d = sheet->getDBCellDataP(3, 3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->leftParentType(), HDBStyle::DataParentType_Default);
    EXPECT_EQ(d->topParentType(), HDBStyle::DataParentType_Default);
    EXPECT_EQ(d->orderType(), HDBStyle::OrderType_None);
    EXPECT_EQ(d->dataSourceName(), QStringLiteral("d"));
}

TEST_F(HTabulexJsonTest, ConditionalPropertiesReplaceTheCellsEntry)
{
    // Read from any cell of a design sheet, bound or not; an entry the cell
    // had is replaced, not added to.
    HTabulex report;
    HDBSheet *sheet = report.getDBSheetByIndex(0);
    const char *cell = R"({"CondPropertys":[{"Name":"new","CondStr":"","Items":[)"
                       R"({"CondPropertyType":4,"BKColorType":0,"BKColor":-1}]}]})";
    // The first round creates the entry and the second finds it there. If the reader appended, the
    // list for D4 would hold two properties afterwards instead of one.
    for (int round = 0; round < 2; ++round) {
        Document obj = parse(cell);
        emit report.sig_loadCustomCellJsonData(sheet, 4, 4, obj, false);
    }
    ASSERT_EQ(sheet->condPropertysMapPtr()->size(), 1);
    const HCondPropertys &conds = sheet->condPropertysMapPtr()->value(HCell(4, 4));
    ASSERT_EQ(conds.size(), 1);
    EXPECT_EQ(conds.at(0)->name(), QStringLiteral("new"));
    EXPECT_EQ(sheet->getDBCellDataP(4, 4), nullptr) << "properties alone bind nothing";
}

TEST_F(HTabulexJsonTest, FieldReferencesRenameLoadedFields)
{
    // `references` is the text given to the report, `field` the name in the file and `loaded` the
    // name expected afterwards. The whole name must match: OLD becomes NEW, but OLDER stays
    // although it begins with OLD. A text that cannot be used as a mapping leaves the names alone
    // and does not make the load fail.
    const struct {
        const char *name;
        const char *references;
        const char *field;
        const char *loaded;
    } cases[] = {
        {"mapped", "{\"OLD\":\"NEW\"}", "OLD", "NEW"},
        {"longer name kept", "{\"OLD\":\"NEW\"}", "OLDER", "OLDER"},
        {"no references", "", "OLD", "OLD"},
        {"references not JSON", "OLD=NEW", "OLD", "OLD"},
        {"references an array", "[\"OLD\",\"NEW\"]", "OLD", "OLD"},
        {"replacement not a text", "{\"OLD\":5}", "OLD", "OLD"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray binding = QByteArray("{\"DSName\":\"d\",\"FieldName\":\"") + c.field
            + "\"}";
        HTabulex report;
        // The mapping has to be in place before the load, because the names are replaced while the
        // cells are being read.
        report.setFieldReferenceStr(QString::fromUtf8(c.references));
        ASSERT_TRUE(loadTemplate(report, templateWithCellMember("CD", binding.constData())));
        EXPECT_EQ(report.getDBSheetByIndex(0)->getFieldName(HCell(2, 2)),
                  QString::fromUtf8(c.loaded));
    }
}

TEST_F(HTabulexJsonTest, HooksLeaveOtherSheetsAlone)
{
    HTabulex report;
    // A grid sheet that is no design sheet. It is declared after the report it was constructed
    // with, and so is destroyed before it.
    HSheet plain(&report);
    Document cell = parse("{\"CD\":{\"DSName\":\"d\"},\"CondPropertys\":[]}");
    emit report.sig_loadCustomCellJsonData(&plain, 1, 1, cell, false);
    // The hook must return before it touches the cell; even creating empty cell data would be a
    // change to a sheet that is not its own.
    EXPECT_EQ(plain.getCellDataP(1, 1), nullptr);

    Document sheetObj = parse("{\"ReportEvent\":\"x\"}");
    emit report.sig_loadCustomSheetJsonData(&plain, sheetObj);
    // The reader also has to accept a null sheet. The save hook is then run on the plain sheet,
    // and the object must still hold the one member it was parsed with.
    emit report.sig_loadCustomSheetJsonData(nullptr, sheetObj);
    emit report.sig_saveCustomSheetJsonData(&plain, sheetObj, sheetObj.GetAllocator());
    EXPECT_EQ(memberNames(sheetObj), QStringLiteral("ReportEvent"));
}

// ---- Sheets ----

TEST_F(HTabulexJsonTest, FormSheetReadsOnlyItsOptions)
{
    // The text has lists, a region and two options but no "ReportEvent". The event set on the
    // sheet before the load can therefore show that an absent option is left as it was.
    const char *sheetText = R"({"UploadInfos":[{"ConnName":"c","DatabaseType":"d","TableName":"t",)"
                            R"("UploadInfoName":"u","UploadItems":[]}],)"
                            R"("DataCheckInfos":[{"DataCheckInfoName":"k","DataCheckItems":[]}],)"
                            R"("DesignTableRegions":[{"BX":1,"BY":1,"EX":2,"EY":2}],)"
                            R"("IsPrintExpr":"p","ReportBeforeEvent":"b"})";
    for (const HStyle::HSheetType type : {HStyle::SheetType_Data, HStyle::SheetType_Form}) {
        SCOPED_TRACE(int(type));
        HTabulex report;
        HDBSheet *sheet = report.getDBSheetByIndex(0);
        // The type is set before the signal is emitted, as the reader decides by it. A data sheet
        // takes everything; a form sheet takes the two options and skips the region and the lists.
        sheet->setSheetType(type);
        sheet->sheetOption().setReportEvent(QStringLiteral("kept"));
        Document obj = parse(sheetText);
        emit report.sig_loadCustomSheetJsonData(sheet, obj);
        const bool form = type == HStyle::SheetType_Form;
        EXPECT_EQ(regionsText(sheet), form ? QString() : QStringLiteral("1,1-2,2"));
        EXPECT_EQ(sheet->uploadInfoListPtr()->size(), form ? 0 : 1);
        EXPECT_EQ(sheet->dataCheckInfoListPtr()->size(), form ? 0 : 1);
        EXPECT_EQ(sheet->sheetOption().isPrintExpr(), QStringLiteral("p"));
        EXPECT_EQ(sheet->sheetOption().reportBeforeEvent(), QStringLiteral("b"));
        EXPECT_EQ(sheet->sheetOption().reportEvent(), QStringLiteral("kept"))
            << "an absent option leaves its text";
    }
}

// ---- Root: data sources and report variables ----

TEST_F(HTabulexJsonTest, DataSourcesOfTemplateAndServer)
{
    const char *twoSources = "{\"DSArray\":[{\"DSName\":\"a\",\"ConnName\":\"c\",\"SqlStr\":\"qa\"},"
                             "{\"DSName\":\"b\",\"ConnName\":\"c\",\"SqlStr\":\"qb\"}]}";
    const struct {
        const char *name;
        const char *root;   // members added to the template's root
        const char *server; // content of conn/serverds.json; null for no file
        const char *sources;
    } cases[] = {
        {"template only", twoSources, nullptr, "a|c|qa;b|c|qb"},
        {"server replaces and adds", twoSources,
         "[{\"DSName\":\"b\",\"ConnName\":\"srv\",\"SqlStr\":\"sb\"},"
         "{\"DSName\":\"z\",\"ConnName\":\"srv\",\"SqlStr\":\"sz\"}]",
         "a|c|qa;b|srv|sb;z|srv|sz"},
        {"server added without template sources", "{}",
         "[{\"DSName\":\"z\",\"ConnName\":\"srv\",\"SqlStr\":\"sz\"}]", "z|srv|sz"},
        {"server file not an array", twoSources, "{\"DSName\":\"z\"}", "a|c|qa;b|c|qb"},
        {"server file not JSON", twoSources, "[{\"DSName\":", "a|c|qa;b|c|qb"},
        {"names are cleaned", "{\"DSArray\":[{\"DSName\":\"x.y-z\",\"ConnName\":\"c\","
                              "\"SqlStr\":\"q\"}]}",
         "[{\"DSName\":\"s@1\",\"ConnName\":\"c\",\"SqlStr\":\"q\"}]", "s_1|c|q;x_y_z|c|q"},
        {"damaged entries skipped",
         "{\"DSArray\":[1,{\"DSName\":\"a\",\"ConnName\":\"c\"},"
         "{\"DSName\":\"b\",\"ConnName\":\"c\",\"SqlStr\":7},null,"
         "{\"DSName\":\"ok\",\"ConnName\":\"c\",\"SqlStr\":\"q\"}]}",
         "[\"x\",{\"DSName\":\"s\",\"ConnName\":null,\"SqlStr\":\"q\"}]", "ok|c|q"},
        {"source array of another type", "{\"DSArray\":{\"DSName\":\"a\",\"ConnName\":\"c\","
                                         "\"SqlStr\":\"q\"}}",
         nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so a server file written for one case is not found by the next.
        // A case with a null `server` runs without the file.
        TestSupport::PlatformDir platform;
        if (c.server) {
            // The file has to exist before the load, which merges the server's sources into those
            // of the template. An equal name is replaced by the server's entry: a and b with the
            // server's b and z give a from the template, then b and z from the server.
            ASSERT_TRUE(platform.writeFile(QStringLiteral("conn/serverds.json"), c.server));
        }
        HTabulex report;
        // The template's sources replace whatever the report held.
        report.addDataSource(QStringLiteral("earlier"), QStringLiteral("c"), QStringLiteral("q"));
        ASSERT_TRUE(loadTemplate(report, templateWithRoot(c.root)));
        // The source "earlier" is in none of the expected texts, so it goes even when "DSArray" is
        // missing or of another type. Names are compared after cleaning: "x.y-z" becomes "x_y_z"
        // and "s@1" becomes "s_1", which sorts first.
        EXPECT_EQ(sourcesText(report), QString::fromUtf8(c.sources));
    }
}

TEST_F(HTabulexJsonTest, ReportVariablesGoWithTheirTemplate)
{
    // A damaged array loses only its damaged entries: elements that are no
    // object, names that are no text or empty, values that are no text.
    const struct {
        const char *name;
        const char *root;
        // An entry without "V" counts as good and gets an empty value, while one whose "V" is a
        // number or an object is dropped. Of the eleven elements in the second case, only "##ok"
        // and "##empty" remain.
        const char *saved; // "ReportVars" written back; nullptr: no member
    } cases[] = {
        {"good entries, later name wins",
         "{\"ReportVars\":[{\"K\":\"##b\",\"V\":\"1\"},{\"K\":\"##a\",\"V\":\"=2\"},"
         "{\"K\":\"##b\",\"V\":\"3\"}]}",
         "[{\"K\":\"##a\",\"V\":\"=2\"},{\"K\":\"##b\",\"V\":\"3\"}]"},
        {"damaged entries among good ones",
         "{\"ReportVars\":[1,\"two\",null,[],{\"3\":[]},{\"K\":7,\"V\":\"x\"},"
         "{\"K\":\"\",\"V\":\"x\"},{\"K\":\"##n\",\"V\":5},{\"K\":\"##o\",\"V\":{}},"
         "{\"K\":\"##ok\",\"V\":\"kept\"},{\"K\":\"##empty\"}]}",
         "[{\"K\":\"##empty\",\"V\":\"\"},{\"K\":\"##ok\",\"V\":\"kept\"}]"},
        {"nothing good left", "{\"ReportVars\":[1,\"two\",{\"3\":[]}]}", nullptr},
        {"no array", "{\"ReportVars\":{\"K\":\"##a\",\"V\":\"1\"}}", nullptr},
        {"no member", "{}", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTabulex report;
        // What the table held before the load never survives it.
        report.reportVariables().variables().insert(QStringLiteral("##old"), QStringLiteral("x"));
        ASSERT_TRUE(loadTemplate(report, templateWithRoot(c.root)));
        // The table is checked through the writer. As it leaves the member out for an empty table,
        // a null expectation also proves that "##old" has gone.
        const Document saved = parse(saveTemplate(report));
        if (c.saved)
            EXPECT_EQ(compact(saved["ReportVars"]), QByteArray(c.saved));
        else
            EXPECT_FALSE(saved.HasMember("ReportVars"));
    }
}

// ---- Damaged input ----

TEST_F(HTabulexJsonTest, DamagedMembersAreSkipped)
{
    // Each template carries one damaged member next to a good binding in C3;
    // the load goes on and the good binding arrives.
    const struct {
        const char *name;
        // Gets the whole document and its B2 object, so a case can damage the root, the sheet or
        // the cell.
        std::function<void(Document &, Value &cell)> damage;
    } cases[] = {
        {"binding a string", [](Document &d, Value &cell) {
             cell.AddMember("CD", Value("{}", d.GetAllocator()), d.GetAllocator());
         }},
        {"binding members of other types", [](Document &d, Value &cell) {
             Document b;
             // Members of a wrong type stand next to valid ones such as "ImageField" and
             // "MutliColumn", so the reader has to judge each member by itself.
             b.Parse("{\"DBCellType\":\"1\",\"LeftParentType\":2,\"LeftParentCellX\":\"1\","
                     "\"SubReportSheetNames\":[1,null],\"MutliColumn\":true,\"MutliColNum\":[],"
                     "\"PFRC\":1000,\"RepaintRegions\":{\"Shapes\":[\"a\"]},"
                     "\"ImageField\":true,\"DataDictDsName\":\"x\",\"ActualFieldName\":3}");
             cell.AddMember("CD", Value(b, d.GetAllocator()), d.GetAllocator());
         }},
        {"regions of other shapes", [](Document &d, Value &) {
             Document r;
             // The four elements are a number, an object with a text and missing corners, a region
             // whose last column is 99999, and null.
             r.Parse("[1,{\"BX\":\"1\"},{\"BX\":1,\"BY\":1,\"EX\":99999,\"EY\":1},null]");
             d["SheetArray"][0].AddMember("DesignTableRegions", Value(r, d.GetAllocator()),
                                          d.GetAllocator());
         }},
        {"sheet options of other types", [](Document &d, Value &) {
             d["SheetArray"][0].AddMember("IsPrintExpr", 1, d.GetAllocator());
             d["SheetArray"][0].AddMember("ReportEvent", Value(rapidjson::kArrayType),
                                          d.GetAllocator());
         }},
        {"options of other types", [](Document &d, Value &) {
             // A fresh report supplies the option names, and each root member with such a name is
             // turned into an empty object. Options added later are damaged too, without a change
             // here.
             HTabulex fresh;
             Document options(rapidjson::kObjectType);
             fresh.option().saveToJsonData(options, options.GetAllocator());
             for (auto &m : d.GetObject()) {
                 if (options.HasMember(m.name))
                     m.value.SetObject();
             }
         }},
        {"lists, properties and parameters of other types", [](Document &d, Value &cell) {
             Value &sheet = d["SheetArray"][0];
             sheet.AddMember("UploadInfos", Value(rapidjson::kObjectType), d.GetAllocator());
             sheet.AddMember("DataCheckInfos", 3, d.GetAllocator());
             sheet.AddMember("CustomUploadInfos", Value("x", d.GetAllocator()), d.GetAllocator());
             Document items;
             // Here the list itself has the right type and the trouble is one level down: a null
             // element and an entry whose name is a number. The lists above are of a wrong type as
             // a whole.
             items.Parse("[null,{\"DataCheckInfoName\":7}]");
             sheet.AddMember("CustomDataCheckInfos", Value(items, d.GetAllocator()),
                             d.GetAllocator());
             cell.AddMember("CondPropertys", Value(rapidjson::kObjectType), d.GetAllocator());
             d.AddMember("Params", Value(rapidjson::kObjectType), d.GetAllocator());
             d.AddMember("SearchButton", 1, d.GetAllocator());
         }},
        {"report variables of another shape", [](Document &d, Value &) {
             d.AddMember("ReportVars", Value(rapidjson::kNullType), d.GetAllocator());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = templateWith([&](Document &d, Value &cell) {
            // The damage has to come first: `cell` refers to an element of "Cells", and the
            // PushBack below may move that array to new memory and leave the reference dangling.
            c.damage(d, cell);
            Document good;
            // The first two numbers of "N" put the cell at C3. It is appended behind B2, so its
            // field name arrives only if the reader got past the damaged cell.
            good.Parse("{\"N\":[3,3,1,64,0,0,0,0,0,0,0,0,0,0,0,0,0,9,0,0,0,1,10],"
                       "\"CD\":{\"DSName\":\"ds\",\"FieldName\":\"f\"}}");
            d["SheetArray"][0]["Cells"].PushBack(Value(good, d.GetAllocator()), d.GetAllocator());
        });
        HTabulex report;
        ASSERT_TRUE(loadTemplate(report, text));
        HDBSheet *sheet = report.getDBSheetByIndex(0);
        EXPECT_EQ(sheet->getFieldName(HCell(3, 3)), QStringLiteral("f"));
        // What was let through can be written again.
        HTabulex again;
        // The damaged input is saved from what the report made of it and read by another object. A
        // value that was let in but cannot be written or read back would show here.
        EXPECT_TRUE(loadTemplate(again, saveTemplate(report)));
        EXPECT_EQ(again.getDBSheetByIndex(0)->getFieldName(HCell(3, 3)), QStringLiteral("f"));
    }
}

// Thousands of seeded mutations of a rich template, each loaded through a
// report object and, when it loads, saved again: nothing may crash or hang.
// Half of them change one JSON value into one of another type or shape,
// which reaches the report's readers; the rest change bytes.
TEST_F(HTabulexJsonTest, MutatedTemplatesLoadSafely)
{
    // The text is made once, in a block of its own, so the report it comes from is gone before the
    // rounds start. Each round then works on a fresh document or copy of this text.
    QByteArray base;
    {
        HTabulex original(nullptr, 2);
        buildRichTemplate(original);
        if (HasFatalFailure())
            return;
        Document doc = parse(saveTemplate(original));
        Document vars;
        vars.Parse("[{\"K\":\"##v\",\"V\":\"=1\"},{\"K\":\"##w\",\"V\":\"text\"}]");
        doc.AddMember("ReportVars", Value(vars, doc.GetAllocator()), doc.GetAllocator());
        base = compact(doc);
    }
    const char *replacements[] = {"null",       "true",     "-1",       "0",
                                  "2147483648", "-2147483649", "1.5",   "\"\"",
                                  "\"x.y\"",    "[]",       "{}",       "[\"s\",1]",
                                  "{\"Shapes\":[\"a\",2]}", "1e308", "[[[[]]]]"};
    // Sheet objects the grid refuses are reported as error files: keep them
    // in the test's folder.
    const QString savedExportPath = g_currExportJsonPath;
    g_currExportJsonPath = m_platform.root();
    // The fixed seed makes each run try the same mutations, so a crash can be repeated. The
    // engine's numbers are fixed by the C++ standard; they are reduced with % because the
    // library's distributions may differ between platforms. Adding or removing a random() call
    // changes all mutations after it.
    std::mt19937 random(20240613);
    int loaded = 0;
    // Even rounds change a value and odd ones change bytes, 1500 of each. The check at the end
    // asks for more than 1000 loads, which the value mutations alone can supply.
    const int rounds = 3000;
    for (int round = 0; round < rounds; ++round) {
        QByteArray text;
        if (round % 2 == 0) {
            Document doc = parse(base);
            // Every value of the document, in document order.
            QVector<Value *> values;
            // A std::function, because the lambda has to call itself. The pointers stay valid as
            // the document is not changed until the walk is over, and only one of them is written
            // through afterwards.
            std::function<void(Value &)> collect = [&](Value &v) {
                values.append(&v);
                if (v.IsObject()) {
                    for (auto &m : v.GetObject())
                        collect(m.value);
                } else if (v.IsArray()) {
                    for (Value &e : v.GetArray())
                        collect(e);
                }
            };
            collect(doc);
            // Skip the root, whose replacement the grid refuses outright.
            Value *target = values.at(1 + int(random() % unsigned(values.size() - 1)));
            Document replacement;
            replacement.Parse(replacements[random() % std::size(replacements)]);
            *target = Value(replacement, doc.GetAllocator());
            text = compact(doc);
        } else {
            text = base;
            const int edits = 1 + int(random() % 4);
            // One to four edits are made. The loop also stops when a removal has emptied the text,
            // since the position is taken modulo its size and would then divide by zero.
            for (int e = 0; e < edits && !text.isEmpty(); ++e) {
                const int at = int(random() % unsigned(text.size()));
                switch (random() % 3) {
                case 0:
                    text[at] = char(random() % 128);
                    break;
                case 1:
                    // Removes 1 to 16 bytes; a stretch that reaches past the end is cut off there
                    // by QByteArray.
                    text.remove(at, 1 + int(random() % 16));
                    break;
                default:
                    // Copies up to 16 bytes from a random place of the text itself, which repeats
                    // brackets, quotes and pieces of names, so the result often stays close to
                    // JSON.
                    text.insert(at, text.mid(int(random() % unsigned(text.size())), 16));
                    break;
                }
            }
        }
        // A new report for each round, so that a failure depends on this round's text and not on
        // what earlier ones left behind.
        HTabulex report(nullptr, 1);
        if (loadTemplate(report, text)) {
            // Counted only when the load succeeded; a refused text is a valid outcome, and the
            // report is then dropped without being saved.
            ++loaded;
            (void)saveTemplate(report);
        }
    }
    g_currExportJsonPath = savedExportPath;
    // The error code is static and shared by all report objects, so a code set by a damaged
    // template must not stay behind for later tests.
    HTabulex::s_errorID = 0;
    // Most value mutations leave a loadable document: the readers did run.
    EXPECT_GT(loaded, rounds / 3);
}
