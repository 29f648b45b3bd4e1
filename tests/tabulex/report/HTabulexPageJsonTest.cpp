// The report's members in the page JSON: a whole export of a filled output
// sheet against a golden file, then the cell, page, shape and top-object
// hooks case by case (emitted as the page exporter emits them), the cell
// picture question, plug-in file look-up, data-source names of plug-in
// descriptions and the watermark painter.
#include "tabulex/report/HTabulex.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/files/HSheetJson.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataCheckInfo.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/template/HUploadSqlInfo.h"
#include "tests/support/JsonText.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::compact;

// Creates a one-byte file, or cuts an existing one down to that byte. It returns false when the
// folder is missing, so callers wrap it in ASSERT_TRUE to keep a failed set-up from looking like a
// failed look-up.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// Gives each test a report with one design sheet, an output sheet linked to it and an export
// directory of its own. Tests fill the tables of the output sheet and then either emit the
// report's export signals through the helpers, or run the real page exporter. The signals write
// into JSON values passed by reference, so the results can be read as soon as the emit returns.
class PageJsonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        ASSERT_TRUE(m_tmp.isValid());
        // The folder has a fixed name inside the random temporary one, because exported file paths
        // begin with it, as in "m42/main_3_7.html".
        dir = m_tmp.path() + QStringLiteral("/m42");
        ASSERT_TRUE(QDir().mkpath(dir));
        report = std::make_unique<HTabulex>(nullptr, 1);
        design = report->getDBSheetByIndex(0);
        design->setSheetName(QStringLiteral("main"));
        sheet.reset(new HReportSheet(report.get()));
        sheet->setSheetName(QStringLiteral("main"));
        // Both sheets are called "main", and the output sheet points to the design sheet it came
        // from. The design sheet is borrowed from the report and must not be deleted here.
        sheet->designSheet = design;
    }
    void TearDown() override
    {
        // The output sheet was built on the report, so it goes first.
        sheet.reset();
        report.reset();
    }

    // Values are given as text whatever the type. The type decides how the value is later written
    // into a script: an Integer "12" becomes 12, while a Text is written as a quoted literal. The
    // parameter is handed to the report's list, so tests only borrow the returned pointer.
    HReportParam *addParam(const QString &name, int type, const QString &value)
    {
        auto *p = new HReportParam(report->getReportParams());
        p->setName(name);
        p->setDataType(type);
        p->setValue(value);
        report->getReportParams()->addReportParam(p);
        return p;
    }

    // The members the cell hook adds to an empty cell object.
    QString cellMembers(HSheet *target, int col, int row, int colIndex, int rowIndex)
    {
        // Declared before the object because it lends the allocator that the object's members live
        // in.
        rapidjson::Document doc;
        rapidjson::Value obj(rapidjson::kObjectType);
        // The first pair of numbers is the cell's place in the whole output sheet, the second its
        // place on the page. The hook needs both to turn sheet positions into page positions.
        emit report->sig_exportJsonCellCustomData(target, col, row, colIndex, rowIndex, obj,
                                                  doc.GetAllocator(), dir);
        return compact(obj);
    }

    // The members the top-object hook adds.
    rapidjson::Document topObject()
    {
        rapidjson::Document doc;
        // A new Document holds null, and members can only be added once it has been made an
        // object.
        doc.SetObject();
        emit report->sig_exportJsonSpreadsheetCustomData(doc, doc.GetAllocator(), dir);
        return doc;
    }

    // Every page text of the sheets, as the page exporter writes them.
    QList<QByteArray> exportPages(QList<HSheet *> sheets)
    {
        QList<QByteArray> texts;
        QList<QString> names;
        // The exporter fills both lists by reference, with one text for each page. The list of
        // names is of no interest here and is dropped.
        HSheetJson().saveToJsonStream(sheets, dir, texts, names, true);
        return texts;
    }

    // Removes the directory and everything in it when the fixture is destroyed, which is after
    // TearDown().
    QTemporaryDir m_tmp;
    QString dir;
    std::unique_ptr<HTabulex> report;
    HDBSheet *design = nullptr;
    std::unique_ptr<HReportSheet> sheet;
};

// ---- One whole export ----

TEST_F(PageJsonTest, AFilledOutputSheetExportsAsTheGoldenPages)
{
    // Every report option away from its default.
    HTabulexOption &o = report->option();
    report->setSheetBKColor(0xFF102030);
    // These bytes are no real picture, which is enough because the export writes them to the file
    // webBKImage as they are. The test compares that file with them below.
    report->setSheetBKImage(QByteArrayLiteral("picture bytes"));
    report->setSheetBKImageStretchType(2);
    report->setWebCellPercent(true);
    report->setKeepHVRatio(true);
    report->setRepaintInterval(30);
    report->setShowParamToolBar(false);
    report->setShowToolBar(false);
    // The parameter has to exist before the export, since both scripts below refer to it. As an
    // Integer it is put in bare, so the model script reads init(2024); and the button condition
    // becomes 2024 > 2000, which holds.
    addParam(QStringLiteral("year"), HReportParam::Integer, QStringLiteral("2024"));
    report->setModelJS(QStringLiteral("init(@{year});"));
    report->setAddRecordBtnShowJS(QStringLiteral("@{year} > 2000"));
    // Line breaks are taken out of the link on export, so this one comes out as "add.html".
    report->setAddRecordBtnHyperlink(QStringLiteral("add\r\n.html"));
    o.setModelRepaintRegions(QStringLiteral("[\"r1\"]"));
    report->setAlertReport(true);
    report->setTriggerAlert(true);
    report->setChartTheme(QStringLiteral("dark"));
    o.setShowCenter(true);
    report->setSpreadReport(true);
    o.setAllowPluginFullScreen(true);
    o.setBKColorOfPluginFullScreen(0xFF000000);
    o.setAutoFontSize(false);
    o.setUseRealDataByExcel(true);
    o.setExportNoSpaceCell(false);
    o.setCheckDataTypeFormat(true);
    o.setCompressModelFile(true);
    o.setMultiThreadOfDS(true);
    o.setAllowAddRowInCellModel(false);
    o.setAllowDelRowInCellModel(false);
    o.setWatermarkText(QStringLiteral("内部"));
    o.setWatermarkFontName(QStringLiteral("宋体"));
    o.setWatermarkFontSize(20);
    o.setWatermarkFontColor(0x80FF0000);
    o.setWatermarkAngle(30);
    o.setWatermarkGapH(60);
    o.setWatermarkGapV(70);
    report->setAllowFrameSel(false);
    report->setShowDragGridAni(true);

    HUploadSqlInfo upload;
    upload.setUploadInfoName(QStringLiteral("orders"));
    upload.setTableName(QStringLiteral("t_orders"));
    // Upload and check definitions belong to the design sheet, not to the output sheet that is
    // exported.
    design->uploadInfoListPtr()->append(upload);
    HDataCheckInfo check;
    check.setDataCheckInfoName(QStringLiteral("amounts"));
    design->dataCheckInfoListPtr()->append(check);

    // Three columns, six tall rows: two pages.
    sheet->setColumnCount(4);
    // The count includes the header row 0, so seven rows leave 1 to 6 for content, just as four
    // columns leave 1 to 3.
    sheet->setRowCount(7);
    for (int row = 1; row <= 6; ++row) {
        sheet->setRowHeight(row, 250);
        for (int col = 1; col <= 3; ++col)
            sheet->setSingleCellText(col, row, QStringLiteral("%1-%2").arg(col).arg(row),
                                     QString());
    }
    // The division into pages follows from the row heights and column widths, so it is worked out
    // after those have been set and before the export asks for pages.
    sheet->calcPageInfo(nullptr, nullptr);

    sheet->hasUploadInfo = true;
    sheet->actualValues.insert(HCell(1, 1), QStringLiteral("v1"));
    sheet->actualValues.insert(HCell(1, 5), QStringLiteral("v5"));
    sheet->allowEditCells.insert(HCell(1, 1), true);
    sheet->allowEditCells.insert(HCell(1, 5), true);
    sheet->cellRelations.insert(HCell(1, 1), HCell(2, 1));
    sheet->cellRelations.insert(HCell(1, 5), HCell(2, 4));
    sheet->controlHiddenCells.insert(HCell(2, 1), false);
    sheet->rawCellRelations.insert(HCell(1, 1), HCell(1, 1));
    sheet->rawCellRelations.insert(HCell(1, 5), HCell(1, 2));
    sheet->cellHyperlinks.insert(HCell(2, 1), QStringLiteral("{\"url\":\"a.html\"}"));
    sheet->cellRepaintRegions.insert(HCell(2, 1), QStringLiteral("[\"r1\"]"));
    sheet->pluginCells.insert(HCell(2, 1), {QStringLiteral("bar"), QStringLiteral("{}")});
    // The plug-in file of a cell is named by sheet, column and row, and the export only mentions
    // files that exist. Without this one the cell at column 2, row 1 would carry no "HtmlFile".
    ASSERT_TRUE(touch(dir + QStringLiteral("/main_2_1.html")));
    HDBCellData sub;
    sub.setSubReportSheetNameList({QStringLiteral("detail")});
    sub.setIntervalScrollV(5);
    // The table keeps the address of this local object, so it has to live until the export has
    // returned.
    sheet->subReportCells.insert(HCell(3, 1), &sub);
    // Three facts are packed into one 64-bit number: the low part is the length of the span, bit
    // 32 keeps the last column visible, and bit 33 folds the span at the start. Here that means a
    // span of 5 with its last column shown, and below a span of 3 rows folded from the start.
    sheet->columnRetracts.insert(HCell(1, 2), 5LL | (1LL << 32));
    sheet->rowRetracts.insert(HCell(2, 2), 3LL | (1LL << 33));
    sheet->leftParentCellRelations.insert(HCell(3, 2), HCell(1, 2));
    sheet->topParentCellRelations.insert(HCell(3, 2), HCell(3, 1));
    sheet->firstCellRelations.insert(HCell(3, 2), QStringLiteral("A1"));
    sheet->firstCellRelationRawLocs.insert(HCell(3, 2), QStringLiteral("B2"));
    sheet->firstCellUploadNames.insert(HCell(3, 2), QStringLiteral("orders"));
    sheet->primaryKeyCells.insert(HCell(3, 2), true);
    sheet->noFieldUploadCellRelations.insert(HCell(3, 2), {HCell(1, 2), HCell(2, 2)});
    sheet->noFieldUploadNames.insert(HCell(3, 2), QStringLiteral("orders"));
    sheet->nullRecordCells.insert(HCell(3, 2), 0);
    // Only this first text is a JSON object. The next two are a text that does not parse and an
    // array, so the export meets each kind once.
    sheet->controlInfos.insert(HCell(1, 1), QStringLiteral("{\"Type\":3,\"Items\":[1,2]}"));
    sheet->controlInfos.insert(HCell(2, 1), QStringLiteral("not json"));
    sheet->controlInfos.insert(HCell(3, 1), QStringLiteral("[1]"));
    sheet->rawCellChains.append({{HCell(1, 1), QVariant::String}, {HCell(2, 1), QVariant::Int}});
    sheet->rawCellChains.append({{HCell(3, 1), QVariant::Double}});

    HGraphicsRectItem shape(10, 20, 100, 50);
    shape.setName(QStringLiteral("chart1"));
    shape.setFont(HFont(QStringLiteral("宋体"), 12, -1, false));
    shape.setPluginType(QStringLiteral("bar"));
    shape.setPluginInfo(QStringLiteral("{\"a\":1}"));
    sheet->pluginShapes.insert(&shape, {QStringLiteral("bar"), QStringLiteral("{\"a\":1}")});
    // A shape's file carries the sheet name and the shape name, where a cell's file has its column
    // and row.
    ASSERT_TRUE(touch(dir + QStringLiteral("/main_chart1.html")));

    const QList<QByteArray> pages = exportPages({sheet.get()});
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(TestSupport::readFile(dir + QStringLiteral("/webBKImage")),
              QByteArrayLiteral("picture bytes"));

    // The temporary directory has another path on each run, so it is replaced by a fixed mark
    // before the comparison. A line break after each page keeps the pages apart in the golden
    // file.
    QString actual;
    for (const QByteArray &page : pages)
        actual += QString::fromUtf8(page).replace(dir, QStringLiteral("$EXPORT")) + '\n';
    // The default font is named by the family installed here, which differs
    // between machines; never by its placeholder.
    EXPECT_FALSE(actual.contains(QStringLiteral("\"FontList\":[\"DefaultFontName\"]")));
    actual.replace(QStringLiteral("\"FontList\":[\"%1\"]")
                       .arg(HFont::writtenFamily(QStringLiteral("DefaultFontName"))),
                   QStringLiteral("\"FontList\":[\"@DEFAULT_FAMILY@\"]"));
    EXPECT_EQ(actual.toStdString(),
              TestSupport::golden(QStringLiteral("tabulex/report/page-json-hooks.txt"), actual)
                  .toStdString());
    // Field chains go with the first page only.
    EXPECT_TRUE(pages.at(0).contains("\"RawCellChains\""));
    EXPECT_FALSE(pages.at(1).contains("\"RawCellChains\""));
}

// ---- Cells ----

TEST_F(PageJsonTest, CellMembersFollowTheOutputSheetsTables)
{
    // A case fills the tables of a new output sheet, names one cell by its sheet place and its
    // page place, and gives the exact JSON text expected, including the order of the members.
    struct Case {
        const char *name;
        std::function<void(HReportSheet &)> fill;
        int col, row, colIndex, rowIndex;
        const char *expected;
    };
    // In the fold cases the span counts the cell itself. A span of 5 at page column 3 covers 3 to
    // 7: with the last column hidden, columns 4 to 7 fold away, and with it shown both ends move
    // back by one to 3 and 6, which leaves 7 visible. For rows, a span of 4 at page row 6 folds 7
    // to 9.
    const std::vector<Case> cases = {
        {"relations in page coordinates",
         [](HReportSheet &s) {
             // Sheet column 12 stands at page column 2 and sheet row 40 at page row 5, so the page
             // starts 10 columns and 35 rows in. Taking that off turns 11,39 into "1,4", 10,40
             // into "0,5" and 12,36 into "2,1".
             s.cellRelations.insert(HCell(12, 40), HCell(11, 39));
             s.leftParentCellRelations.insert(HCell(12, 40), HCell(10, 40));
             s.topParentCellRelations.insert(HCell(12, 40), HCell(12, 36));
         },
         12, 40, 2, 5,
         R"({"CellRelation":"1,4","LeftParentCellRelation":"0,5","TopParentCellRelation":"2,1"})"},
        {"retracted columns keeping the last shown",
         [](HReportSheet &s) { s.columnRetracts.insert(HCell(7, 2), 5LL | (1LL << 32)); }, 7, 2,
         3, 2,
         R"({"RetractCol":1,"RetractBeginCol":3,"RetractEndCol":6,"ShowLastRetractCol":1,"RetractAtInit":0})"},
        {"retracted columns hiding the last",
         [](HReportSheet &s) { s.columnRetracts.insert(HCell(7, 2), 5LL); }, 7, 2, 3, 2,
         R"({"RetractCol":1,"RetractBeginCol":4,"RetractEndCol":7,"ShowLastRetractCol":0,"RetractAtInit":0})"},
        {"retracted rows at start",
         [](HReportSheet &s) { s.rowRetracts.insert(HCell(2, 9), 4LL | (1LL << 33)); }, 2, 9, 2,
         6,
         R"({"RetractRow":1,"RetractBeginRow":7,"RetractEndRow":9,"ShowLastRetractRow":0,"RetractAtInit":1})"},
        {"no editable cell and no write-back: neither V nor R",
         [](HReportSheet &s) {
             // Both tables have an entry for the cell, yet nothing is written, because the sheet
             // has neither an editable cell nor write-back to need them.
             s.actualValues.insert(HCell(1, 1), QStringLiteral("9"));
             s.rawCellRelations.insert(HCell(1, 1), HCell(4, 5));
         },
         1, 1, 1, 1, "{}"},
        {"an editable cell elsewhere gives V and R in design coordinates",
         [](HReportSheet &s) {
             // The entry for cell 8,8 is enough to switch V and R on for the whole sheet, even
             // though its value is false. R stays "4,5" although this cell lies 27 rows further
             // down the sheet than on the page: it names a design cell and is not moved by the
             // page.
             s.actualValues.insert(HCell(1, 30), QStringLiteral("9"));
             s.rawCellRelations.insert(HCell(1, 30), HCell(4, 5));
             s.allowEditCells.insert(HCell(8, 8), false);
         },
         1, 30, 1, 3, R"({"V":"9","R":"4,5"})"},
        {"write-back alone gives V and R",
         [](HReportSheet &s) {
             s.hasUploadInfo = true;
             s.actualValues.insert(HCell(1, 1), QStringLiteral("9"));
             s.rawCellRelations.insert(HCell(1, 1), HCell(4, 5));
         },
         1, 1, 1, 1, R"({"V":"9","R":"4,5"})"},
        {"an allowed cell whose relation cell is locked: one member, false",
         [](HReportSheet &s) {
             // The lock is looked up under the cell that the relation names. Cell 3,4 is allowed,
             // but 3,2 is listed as locked, so the answer is false. X1 and Y1 still give the
             // cell's own place.
             s.allowEditCells.insert(HCell(3, 4), true);
             s.cellRelations.insert(HCell(3, 4), HCell(3, 2));
             s.controlHiddenCells.insert(HCell(3, 2), false);
         },
         3, 4, 3, 4, R"({"CellRelation":"3,2","IsAllowEdit":false,"X1":3,"Y1":4})"},
        {"a locked cell without relation is itself the key",
         [](HReportSheet &s) {
             s.allowEditCells.insert(HCell(3, 4), true);
             s.controlHiddenCells.insert(HCell(3, 4), false);
         },
         3, 4, 3, 4, R"({"IsAllowEdit":false,"X1":3,"Y1":4})"},
        {"an allowed cell that is not locked",
         [](HReportSheet &s) {
             // The lock belongs to the neighbour 3,5 and must not reach 3,4.
             s.allowEditCells.insert(HCell(3, 4), true);
             s.controlHiddenCells.insert(HCell(3, 5), false);
         },
         3, 4, 3, 4, R"({"IsAllowEdit":true,"X1":3,"Y1":4})"},
        {"first-cell relation with its location and name; an empty one is left out",
         [](HReportSheet &s) {
             s.firstCellRelations.insert(HCell(2, 2), QStringLiteral("A1"));
             s.firstCellUploadNames.insert(HCell(2, 2), QStringLiteral("u"));
             s.firstCellRelations.insert(HCell(2, 3), QString());
             s.firstCellUploadNames.insert(HCell(2, 3), QStringLiteral("u"));
         },
         2, 2, 2, 2, R"({"FirstCellRelation":"A1","FirstCellUploadName":"u"})"},
        {"write-back without field, key and null record",
         [](HReportSheet &s) {
             // These relations keep their sheet coordinates: the cell at 2,2 stands at page place
             // 1,1, yet 5,6 and 7,8 are written unchanged, each followed by a semicolon. The
             // upload name is present but empty because no name was entered. The null record
             // counts by being in the table, as its value here is 0.
             s.primaryKeyCells.insert(HCell(2, 2), true);
             s.noFieldUploadCellRelations.insert(HCell(2, 2), {HCell(5, 6), HCell(7, 8)});
             s.nullRecordCells.insert(HCell(2, 2), 0);
         },
         2, 2, 1, 1,
         R"({"IsPK":true,"NoFieldUploadCellRelation":{"Relation":"5,6;7,8;","UploadName":""},"NullRecord":true})"},
        {"hyperlink and repaint regions",
         [](HReportSheet &s) {
             s.cellHyperlinks.insert(HCell(1, 1), QStringLiteral("h"));
             s.cellRepaintRegions.insert(HCell(1, 1), QStringLiteral("r"));
         },
         1, 1, 1, 1, R"({"HyperLink":"h","RepaintRegions":"r"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty output sheet. With a shared one, an editable cell left by
        // an earlier case would switch on V and R in a later one.
        sheet.reset(new HReportSheet(report.get()));
        sheet->setSheetName(QStringLiteral("main"));
        sheet->designSheet = design;
        c.fill(*sheet);
        EXPECT_EQ(cellMembers(sheet.get(), c.col, c.row, c.colIndex, c.rowIndex),
                  QString::fromUtf8(c.expected));
    }
}

TEST_F(PageJsonTest, SubReportCellsCarryTheirBindingsSettings)
{
    HDBCellData sub;
    sub.setSubReportSheetNameList({QStringLiteral("a"), QStringLiteral("b")});
    sub.setIntervalScrollH(1);
    sub.setIntervalScrollV(2);
    sub.setStepScrollV(3);
    sub.setShowSubReportScrollBar(false);
    sub.setSubReportKeepHVRatio(true);
    sheet->subReportCells.insert(HCell(2, 2), &sub);
    // The centring and percent members were not set above, so they show the defaults of a binding.
    // All settings are written together, not only the changed ones.
    EXPECT_EQ(cellMembers(sheet.get(), 2, 2, 2, 2),
              QStringLiteral(R"({"SubReportSheetNames":["a","b"],"IntervalScrollH":1,)"
                             R"("IntervalScrollV":2,"StepScrollV":3,"IsShowSubReportScrollBar":false,)"
                             R"("IsShowCenterSubReport":true,"IsSubReportCellPercent":false,)"
                             R"("IsSubReportKeepHVRatio":true})"));
    // Being in the table is not enough: a binding that names no sheets is not treated as a
    // sub-report.
    HDBCellData none;
    sheet->subReportCells.insert(HCell(2, 3), &none);
    EXPECT_FALSE(cellMembers(sheet.get(), 2, 3, 2, 3).contains(QLatin1String("SubReportSheetNames")));
}

TEST_F(PageJsonTest, SheetsThatAreNotOutputSheetsGetNothing)
{
    // The text makes sure that the cell has content, so the empty answer must come from the kind
    // of sheet and not from an empty cell.
    design->setSingleCellText(1, 1, QStringLiteral("x"), QString());
    EXPECT_EQ(cellMembers(design, 1, 1, 1, 1), QStringLiteral("{}"));
    // A null sheet has to be tolerated in the same way as a sheet of another kind.
    EXPECT_EQ(cellMembers(nullptr, 1, 1, 1, 1), QStringLiteral("{}"));

    rapidjson::Document doc;
    rapidjson::Value top(rapidjson::kObjectType);
    rapidjson::Value page(rapidjson::kObjectType);
    rapidjson::Value shapes(rapidjson::kArrayType);
    // The page and shape hooks are given the design sheet as well, and must leave the objects and
    // the array exactly as they came.
    emit report->sig_exportJsonPageCustomData(top, page, doc.GetAllocator(), 0, dir, design,
                                              HCell(1, 1), HCell(1, 1));
    emit report->sig_exportJsonShapePluginsCustomData(shapes, doc.GetAllocator(), design, 0, dir);
    EXPECT_EQ(compact(top), QStringLiteral("{}"));
    EXPECT_EQ(compact(page), QStringLiteral("{}"));
    EXPECT_EQ(compact(shapes), QStringLiteral("[]"));
}

// ---- Plug-in files ----

TEST_F(PageJsonTest, PluginFilesAreLookedForByExtensionInTheExportDirectory)
{
    struct Case {
        const char *name;
        bool repaint;
        QStringList present;
        const char *expected; // empty: no "HtmlFile"
    };
    // A repaint report prefers the .json data file, and takes .html or .plugin when there is none.
    // An ordinary report does not look at .json at all, so a data file alone leaves it without a
    // file.
    const std::vector<Case> cases = {
        {"repaint report: data file", true, {".json", ".html"}, "m42/main_3_7.json"},
        {"repaint report: page file when no data file", true, {".html"}, "m42/main_3_7.html"},
        {"repaint report: plug-in file last", true, {".plugin"}, "m42/main_3_7.plugin"},
        {"ordinary report: page file", false, {".json", ".html"}, "m42/main_3_7.html"},
        {"ordinary report: a data file is not its file", false, {".json"}, ""},
        {"ordinary report: plug-in file", false, {".plugin"}, "m42/main_3_7.plugin"},
        {"nothing there", true, {}, ""},
    };
    sheet->pluginCells.insert(HCell(3, 7), {QStringLiteral("bar"), QStringLiteral("{}")});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Files of the previous case have to go first, or the look-up would find them. Removing
        // one that is not there merely fails, and that result is not needed.
        for (const char *ext : {".json", ".html", ".plugin"})
            QFile::remove(dir + QStringLiteral("/main_3_7") + QLatin1String(ext));
        for (const QString &ext : c.present)
            ASSERT_TRUE(touch(dir + QStringLiteral("/main_3_7") + ext));
        report->setRepaintReport(c.repaint);
        const QString members = cellMembers(sheet.get(), 3, 7, 3, 7);
        // Looks at the first character, so an empty expected text means that the whole cell object
        // stays empty.
        if (*c.expected)
            EXPECT_EQ(members, QStringLiteral("{\"HtmlFile\":\"%1\"}").arg(c.expected));
        else
            EXPECT_EQ(members, QStringLiteral("{}"));
    }
}

TEST_F(PageJsonTest, PluginFileNamesKeepSheetAndShapeNamesInsideTheExportDirectory)
{
    // In file names a dot from the sheet name becomes %2E and a slash becomes %2F, so "../up"
    // turns into "%2E%2E%2Fup".
    sheet->setSheetName(QStringLiteral("../up"));
    sheet->pluginCells.insert(HCell(1, 2), {QStringLiteral("bar"), QStringLiteral("{}")});
    HGraphicsRectItem shape(0, 0, 10, 10);
    shape.setName(QStringLiteral("a/b"));
    sheet->pluginShapes.insert(&shape, {QStringLiteral("bar"), QStringLiteral("{}")});
    // Files named with the raw names would sit outside the directory or in
    // a folder of it; the cleaned names stay one file inside it.
    ASSERT_TRUE(touch(m_tmp.path() + QStringLiteral("/up_1_2.html")));
    // The file just made is the one that the raw name would reach from the export directory. It
    // exists, so an empty object proves that the raw name is not used.
    EXPECT_EQ(cellMembers(sheet.get(), 1, 2, 1, 2), QStringLiteral("{}"));
    // With files under the cleaned names in place, the same cell is asked again and now gets its
    // "HtmlFile". The second file serves the shape "a/b" in the same way.
    ASSERT_TRUE(touch(dir + QStringLiteral("/%2E%2E%2Fup_1_2.html")));
    ASSERT_TRUE(touch(dir + QStringLiteral("/%2E%2E%2Fup_a%2Fb.html")));
    EXPECT_EQ(cellMembers(sheet.get(), 1, 2, 1, 2),
              QStringLiteral(R"({"HtmlFile":"m42/%2E%2E%2Fup_1_2.html"})"));

    rapidjson::Document doc;
    rapidjson::Value shapes(rapidjson::kArrayType);
    emit report->sig_exportJsonShapePluginsCustomData(shapes, doc.GetAllocator(), sheet.get(), 0,
                                                      dir);
    ASSERT_EQ(shapes.Size(), 1u);
    const rapidjson::Value &obj = shapes[0];
    ASSERT_TRUE(obj.HasMember("HtmlFile"));
    EXPECT_STREQ(obj["HtmlFile"].GetString(), "m42/%2E%2E%2Fup_a%2Fb.html");
}

TEST_F(PageJsonTest, PluginShapesLoseTheirPluginMembersAndMoveByTheHeaders)
{
    HGraphicsRectItem chart(100, 50, 40, 30);
    chart.setName(QStringLiteral("c"));
    chart.setPluginType(QStringLiteral("bar"));
    chart.setPluginInfo(QStringLiteral("{\"secret\":1}"));
    HGraphicsRectItem noInfo(0, 0, 10, 10);
    noInfo.setName(QStringLiteral("n"));
    sheet->pluginShapes.insert(&chart, {QStringLiteral("bar"), QStringLiteral("{\"secret\":1}")});
    // This shape's list has a type but no description after it. Its file is created below all the
    // same, so a missing "HtmlFile" can only come from the short list.
    sheet->pluginShapes.insert(&noInfo, {QStringLiteral("bar")});
    ASSERT_TRUE(touch(dir + QStringLiteral("/main_c.html")));
    ASSERT_TRUE(touch(dir + QStringLiteral("/main_n.html")));

    // The same shapes are exported from a grid sheet and from a form sheet. Only the position
    // should differ, because a form has no header column and row to take off.
    for (bool form : {false, true}) {
        SCOPED_TRACE(form ? "form sheet" : "grid sheet");
        sheet->setSheetType(form ? HStyle::SheetType_Form : HStyle::SheetType_Data);
        rapidjson::Document doc;
        rapidjson::Value shapes(rapidjson::kArrayType);
        emit report->sig_exportJsonShapePluginsCustomData(shapes, doc.GetAllocator(),
                                                          sheet.get(), 3, dir);
        ASSERT_EQ(shapes.Size(), 2u);
        // The table is keyed by shape address, which says nothing about order, so the shapes are
        // told apart by name.
        for (const rapidjson::Value &obj : shapes.GetArray()) {
            // Type and description were set on the shape itself, yet must not appear in the page:
            // the browser is given the file in their place.
            EXPECT_FALSE(obj.HasMember("PluginInfo"));
            EXPECT_FALSE(obj.HasMember("PluginType"));
            const QString name = QString::fromUtf8(obj["Name"].GetString());
            // Only a shape whose list holds a description has a file.
            EXPECT_EQ(obj.HasMember("HtmlFile"), name == QLatin1String("c")) << name.toStdString();
            if (name == QLatin1String("c")) {
                // Column 0 and row 0 are the headers of a grid. The page is drawn without them, so
                // a shape at 100,50 moves left by the header's width and up by its height.
                const double dx = form ? 0 : sheet->getColumnWidth(0);
                const double dy = form ? 0 : sheet->getRowHeight(0);
                EXPECT_DOUBLE_EQ(obj["X"].GetDouble(), 100 - dx);
                EXPECT_DOUBLE_EQ(obj["Y"].GetDouble(), 50 - dy);
            }
        }
    }
}

// ---- Pages ----

TEST_F(PageJsonTest, ControlsOfEverySheetsFirstPageGatherOnTheTopObject)
{
    // Belongs to the test and not to the fixture, so it is destroyed at the end of the test body,
    // before TearDown() releases the report.
    auto second = std::make_unique<HReportSheet>(report.get());
    second->setSheetName(QStringLiteral("second"));
    for (HReportSheet *s : {sheet.get(), second.get()}) {
        s->setColumnCount(3);
        s->setRowCount(3);
        s->setSingleCellText(1, 1, QStringLiteral("x"), QString());
        s->calcPageInfo(nullptr, nullptr);
    }
    // Entered in the reverse order on purpose: the output below lists cell 1,1 before cell 2,1.
    // The text for cell 1,2 is cut off in the middle and has to be left out without spoiling the
    // others.
    sheet->controlInfos.insert(HCell(2, 1), QStringLiteral("{\"n\":2}"));
    sheet->controlInfos.insert(HCell(1, 1), QStringLiteral("{\"n\":1}"));
    sheet->controlInfos.insert(HCell(1, 2), QStringLiteral("{\"n\":"));
    second->controlInfos.insert(HCell(1, 1), QStringLiteral("{\"n\":3}"));
    // Valid JSON, but a number and not an object, so it is left out too.
    second->controlInfos.insert(HCell(2, 1), QStringLiteral("7"));
    // Deeper than any template may nest: left out, not a stack overflow.
    second->controlInfos.insert(HCell(3, 1), QStringLiteral("{\"a\":") + QString(200000, '[')
                                                 + QString(200000, ']') + QStringLiteral("}"));

    const QList<QByteArray> pages = exportPages({sheet.get(), second.get()});
    ASSERT_EQ(pages.size(), 2);
    rapidjson::Document doc;
    // Each sheet fills one page, so index 1 is the page of the second sheet. It also carries the
    // controls of the first sheet, in the order in which the sheets were given.
    doc.Parse(pages.at(1).constData());
    ASSERT_FALSE(doc.HasParseError());
    ASSERT_TRUE(doc.HasMember("ControlInfos"));
    EXPECT_EQ(compact(doc["ControlInfos"]), QStringLiteral(R"([{"n":1},{"n":2},{"n":3}])"));

    // Without any control the member is left out; the chains are there,
    // empty.
    second->controlInfos.clear();
    // The second export leaves the first sheet out. Controls gathered by the earlier export must
    // not show up again in this one.
    const QList<QByteArray> alone = exportPages({second.get()});
    ASSERT_EQ(alone.size(), 1);
    EXPECT_FALSE(alone.at(0).contains("\"ControlInfos\""));
    EXPECT_TRUE(alone.at(0).contains("\"RawCellChains\":[]"));
}

// ---- Top object ----

TEST_F(PageJsonTest, ModelScriptTakesParametersAsScriptLiterals)
{
    // The value holds a single quote, a backslash, double quotes and the text of another
    // placeholder, which are the characters that could upset a script literal.
    addParam(QStringLiteral("a"), HReportParam::Text, QStringLiteral("it's \\ \"x\" @{b}"));
    addParam(QStringLiteral("n"), HReportParam::Integer, QStringLiteral("12"));
    struct Case {
        const char *script;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {"f(@{a}, @{a}, @{b});", R"(f("it's \\ \u0022x\u0022 @{b}", "it's \\ \u0022x\u0022 @{b}", null);)"},
        {"g(@{n} + 1)", "g(12 + 1)"},
        {"no parameters", "no parameters"},
        {"@{1a} @{", "@{1a} @{"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        report->setModelJS(QString::fromUtf8(c.script));
        const rapidjson::Document top = topObject();
        ASSERT_TRUE(top.HasMember("ModelJS"));
        EXPECT_EQ(QString::fromUtf8(top["ModelJS"].GetString()), QString::fromUtf8(c.expected));
    }
}

TEST_F(PageJsonTest, AddRecordButtonShowsByItsCondition)
{
    addParam(QStringLiteral("flag"), HReportParam::Boolean, QStringLiteral("false"));
    addParam(QStringLiteral("s"), HReportParam::Text, QStringLiteral("x');true;('"));
    struct Case {
        const char *condition;
        bool expected;
    };
    // An empty condition shows the button, while one that cannot be run hides it. The Boolean
    // parameter goes in as the bare word false and not as the text "false", which a script would
    // count as true.
    const std::vector<Case> cases = {
        {"", true},
        {"true", true},
        {"@{flag}", false},
        {"1 > 2", false},
        // A value cannot turn the condition into code of its own.
        {"@{s} == 'y'", false},
        {"not a script (", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        report->setAddRecordBtnShowJS(QString::fromUtf8(c.condition));
        // The condition is worked out anew each time the top object is written, so one report can
        // serve all the cases.
        const rapidjson::Document top = topObject();
        ASSERT_TRUE(top.HasMember("IsShowAddRecordBtn"));
        EXPECT_EQ(top["IsShowAddRecordBtn"].GetBool(), c.expected);
    }
}

TEST_F(PageJsonTest, DefaultOptionsGiveOnlyTheAlwaysPresentMembers)
{
    report->setAddRecordBtnHyperlink(QStringLiteral("a\nb\rc"));
    const rapidjson::Document top = topObject();
    // The comparison is of the whole text, so a member that appears without its option being set
    // makes the test fail. The repaint interval and the two tool bar flags are read from the
    // report, which keeps the test independent of their defaults.
    EXPECT_EQ(compact(top),
              QStringLiteral(R"({"WebCellPercent":0,"KeepHVRatio":0,"RepaintInterval":%1,)"
                             R"("ShowParamToolBar":%2,"ShowToolBar":%3,"ModelJS":"",)"
                             R"("IsShowAddRecordBtn":true,"AddRecordBtnHyperlink":"abc",)"
                             R"("SheetUploadInfos":[]})")
                  .arg(report->repaintInterval())
                  .arg(report->isShowParamToolBar() ? "true" : "false")
                  .arg(report->isShowToolBar() ? "true" : "false"));
}

TEST_F(PageJsonTest, BackgroundImageKeysOnlyWhenItsFileIsWritten)
{
    report->setSheetBKImage(QByteArrayLiteral("png"));
    // The helper passes this member to the hook. The folder does not exist, so the picture cannot
    // be written, and then the stretch type has to be missing as well: it has no meaning without a
    // picture.
    dir = m_tmp.path() + QStringLiteral("/missing/folder");
    const rapidjson::Document top = topObject();
    EXPECT_FALSE(top.HasMember("WebBKImage"));
    EXPECT_FALSE(top.HasMember("SheetBKImageStretchType"));
}

// ---- Cell pictures ----

TEST_F(PageJsonTest, CellsAreAskedWhetherTheyArePicturesOrCharts)
{
    struct Case {
        const char *name;
        std::function<void(HSheet &)> make;
        bool isExport;
        bool isChart;
    };
    // The chart mark is "$$chart", found at any place in the text but only in lower case. Bar
    // codes and declining lines are pictures because of their cell type, whatever the text says.
    const std::vector<Case> cases = {
        {"no record", [](HSheet &) {}, false, false},
        {"plain text", [](HSheet &s) { s.setSingleCellText(2, 2, QStringLiteral("abc"), QString()); },
         false, false},
        {"chart mark after other text",
         [](HSheet &s) { s.setSingleCellText(2, 2, QStringLiteral("x$$chart1"), QString()); },
         true, true},
        {"chart mark in another case",
         [](HSheet &s) { s.setSingleCellText(2, 2, QStringLiteral("$$CHART"), QString()); },
         false, false},
        {"bar code",
         [](HSheet &s) {
             // The text carries the chart mark, but the bar code type set next takes precedence:
             // the cell is a picture and not a chart.
             s.setSingleCellText(2, 2, QStringLiteral("$$chart"), QString());
             s.getCellDataP(2, 2, true)->m_cellType = HStyle::BarCode;
         },
         true, false},
        {"declining line",
         [](HSheet &s) { s.getCellDataP(2, 2, true)->m_cellType = HStyle::DecliningLine; }, true,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sheet.reset(new HReportSheet(report.get()));
        sheet->setColumnCount(4);
        sheet->setRowCount(4);
        c.make(*sheet);
        // Both answers are passed by reference and begin as false, so a cell without a record has
        // to leave them that way.
        bool isExport = false;
        bool isChart = false;
        emit report->sig_exportCellImage(sheet.get(), 2, 2, isExport, isChart);
        EXPECT_EQ(isExport, c.isExport);
        EXPECT_EQ(isChart, c.isChart);
        if (std::string(c.name) == "no record") {
            // The const look-up is used because it does not create a record itself, which would
            // hide one made by the question.
            EXPECT_EQ(sheet->getCellDataPConst(2, 2), nullptr) << "asking creates no record";
        }
    }
}

// ---- Plug-in descriptions ----

TEST_F(PageJsonTest, PluginDescriptionsNameTheSourcesOfTheirFormulas)
{
    struct Case {
        const char *json;
        QStringList expected;
    };
    // Only a string that starts with "=" is a formula, so the second case yields nothing. Of
    // [orders].[amount] the first part is the source, and the field is not reported. Nested
    // objects are searched, but strings in arrays are not, nor is a description whose root is an
    // array. The raw strings need the extra delimiter j because some contain a bracket followed by
    // a quote.
    const std::vector<Case> cases = {
        {R"j({"v":"=SUM([orders].[amount]) + COUNT([customers])"})j",
         {QStringLiteral("customers"), QStringLiteral("orders")}},
        {R"j({"v":"SUM([orders].[amount]) + COUNT([customers])"})j", {}},
        {R"j({"o":{"p":{"v":"=[deep].[f]"}},"w":"=[top]"})j",
         {QStringLiteral("deep"), QStringLiteral("top")}},
        {R"j({"a":["=[inArray]"],"n":1,"b":true})j", {}},
        {R"j(["=[notAnObject]"])j", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        rapidjson::Document doc;
        doc.Parse(c.json);
        ASSERT_FALSE(doc.HasParseError());
        QSet<QString> names;
        report->getPluginInfoAllDsNameList(doc, names);
        QStringList sorted = names.values();
        // A set has no fixed order, so the names are sorted to compare them with the lists above.
        sorted.sort();
        EXPECT_EQ(sorted, c.expected);
    }
}

// ---- Watermark ----

// Columns (or rows) of the image along a line that hold ink, grouped into
// runs split by gaps wider than minGap; the first position of each run.
QList<int> inkRuns(const QImage &image, bool horizontal, int line, int minGap)
{
    QList<int> starts;
    const int length = horizontal ? image.width() : image.height();
    // Far enough to the left that the first ink found opens a run, even at position 0.
    int lastInk = -1000000;
    for (int i = 0; i < length; ++i) {
        const QRgb p = horizontal ? image.pixel(i, line) : image.pixel(line, i);
        if (qAlpha(p) == 0)
            continue;
        // The distance is measured from the last ink, not from the start of the run. With a gap of
        // 40, ink at 0 to 3, 20 to 25 and 110 gives the starts 0 and 110: the step from 3 to 20 is
        // too small, the one from 25 to 110 is not.
        if (i - lastInk > minGap)
            starts << i;
        lastInk = i;
    }
    return starts;
}

TEST_F(PageJsonTest, WatermarkTilesRepeatByTextSizeAndGaps)
{
    HTabulexOption &o = report->option();
    o.setWatermarkText(QStringLiteral("MMMM"));
    o.setWatermarkFontName(QFont().family());
    o.setWatermarkFontSize(20);
    o.setWatermarkFontColor(0xFF0000FF);
    o.setWatermarkAngle(0);
    o.setWatermarkGapH(80);
    o.setWatermarkGapV(80);
    // The expected places are computed from the same font family and size as the watermark uses,
    // so the test holds whichever font the machine has.
    const QFontMetrics metrics(QFont(o.watermarkFontName(), o.watermarkFontSize()));
    const int w = metrics.horizontalAdvance(o.watermarkText());
    const int h = metrics.lineSpacing();
    ASSERT_GT(w, 10);

    QImage image(1000, 700, QImage::Format_ARGB32);
    // The search for ink goes by alpha, so the image has to begin fully transparent.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        report->drawWatermark(painter, QRect());
    }
    // Across the second row of tiles, through the letters' middle.
    const int baseline = h + 80;
    // Halfway up the capital letters the line is sure to cross them. The gap of 40 lies between
    // the small spaces inside the text and the 80 between tiles, so each tile counts as one run.
    const QList<int> across = inkRuns(image, true, baseline - metrics.capHeight() / 2, 40);
    QList<int> expectedX;
    // A tile begins every text width plus gap. If the text were 70 wide, the step would be 150 and
    // the starts 0, 150 and so on up to 900, which makes seven tiles in 1000 pixels.
    for (int x = 0; x < image.width(); x += w + 80)
        expectedX << x;
    // A hard stop, because the loop below reads both lists by the same index.
    ASSERT_EQ(across.size(), expectedX.size());
    for (int i = 0; i < across.size(); ++i)
        EXPECT_NEAR(across.at(i), expectedX.at(i), 4) << "tile " << i;
    // Down through the first column of tiles: the first row's letters stand
    // above the image (their baseline is its top edge).
    // (Through the left stem of the first letter.)
    const QList<int> down = inkRuns(image, false, across.value(0) + 1, 40);
    QList<int> expectedY;
    // The list holds the tops of the letters, while y is the baseline. A row whose baseline lies
    // below the image still counts as long as its tops reach into it, hence the cap height added
    // to the limit.
    for (int y = h + 80; y < image.height() + metrics.capHeight(); y += h + 80)
        expectedY << y - metrics.capHeight();
    ASSERT_EQ(down.size(), expectedY.size());
    for (int i = 0; i < down.size(); ++i)
        EXPECT_NEAR(down.at(i), expectedY.at(i), 4) << "row " << i;
}

TEST_F(PageJsonTest, AWatermarkStepBelowOnePixelDrawsOneTile)
{
    HTabulexOption &o = report->option();
    o.setWatermarkFontName(QFont().family());
    o.setWatermarkFontSize(20);
    o.setWatermarkFontColor(0xFF0000FF);
    // Turned a quarter clockwise, the tile at the origin runs down the
    // image's left edge, where it can be seen.
    o.setWatermarkAngle(-90);
    // The gaps are chosen so that at least one step, which is text size plus gap, is zero or less.
    struct Case {
        const char *name;
        const char *text;
        int gapH;
        int gapV;
    };
    const QFontMetrics metrics(QFont(o.watermarkFontName(), 20));
    const int w = metrics.horizontalAdvance(QStringLiteral("MMMM"));
    const int h = metrics.lineSpacing();
    // The steps come to -10 in both directions in the first case and to 0 in the second. Empty
    // text has no width, so without a gap its horizontal step is 0 too. A tiling loop that moved
    // on by such a step would never reach the edge of the image.
    const std::vector<Case> cases = {
        {"negative gaps", "MMMM", -w - 10, -h - 10},
        {"gaps of minus the text size", "MMMM", -w, -h},
        {"empty text, no gaps", "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        o.setWatermarkText(QString::fromUtf8(c.text));
        o.setWatermarkGapH(c.gapH);
        o.setWatermarkGapV(c.gapV);
        QImage image(400, 400, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            report->drawWatermark(painter, QRect());
        }
        int inkOutside = 0;
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 0)
                    continue;
                ++ink;
                // After the quarter turn a single tile is about one line height wide and one text
                // width tall. Two pixels are allowed for smoothed edges, and ink beyond that must
                // come from a second tile.
                if (x > h + 2 || y > w + 2)
                    ++inkOutside;
            }
        }
        // The two cases with text must leave ink, which shows that the tile was really drawn. The
        // empty text must finish without leaving a mark.
        EXPECT_EQ(ink > 0, *c.text != 0);
        EXPECT_EQ(inkOutside, 0);
    }
}

} // namespace
