// The JSON report model: a fixture report against a golden model, the option
// text and the compressed form derived from it, write failures, the round
// trip into a second report object, control cell types, damaged and
// half-bad models, the ".rpt" file entry and seeded mutations of the golden
// model.
#include "tabulex/output/HReportModelJson.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/model/HCellTypeInfos.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HPageHeaderSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/JsonText.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::compact;

// Creates a one-byte file. The write is tried only if the open succeeded, and the byte count is
// compared so that a failed write returns false. The file closes when the QFile goes out of scope.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// Used for the text handed to the golden comparison. Parsing into a document and writing it back
// keeps the member order, so only the whitespace changes: one space of indent per level and a
// final line break.
QByteArray prettyJson(const QByteArray &text)
{
    rapidjson::Document doc;
    doc.Parse(text.constData(), size_t(text.size()));
    // A document that failed to parse must not be written out, so a fixed text that is no JSON
    // takes its place.
    if (doc.HasParseError())
        return "not JSON";
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 1);
    doc.Accept(writer);
    // The buffer's size is passed along, so the copy does not depend on finding a terminating
    // zero.
    return QByteArray(buffer.GetString(), int(buffer.GetSize())) + '\n';
}

// The text re-serialised compactly; member order is kept.
QString normalised(const QByteArray &text)
{
    rapidjson::Document doc;
    doc.Parse(text.constData(), size_t(text.size()));
    return doc.HasParseError() ? QStringLiteral("not JSON") : compact(doc);
}

// The template model's object of one sheet: what a template keeps of it.
QString templateObject(HSpreadsheet &workbook, HSheet *sheet)
{
    HSheetModelJson model(&workbook);
    rapidjson::Document doc;
    // A fresh rapidjson document is null. It has to become an object before members can be added,
    // and they are allocated from the document's own allocator so that they live as long as it
    // does.
    doc.SetObject();
    model.saveSheetToObj(sheet, doc, doc.GetAllocator());
    return compact(doc);
}

// Names come in index order, so comparing two lists checks the order of the sheets as well as
// their names.
QStringList sheetNames(HSpreadsheet &workbook)
{
    QStringList names;
    for (int i = 0; i < workbook.sheetCount(); ++i)
        names << workbook.getSheetName(i);
    return names;
}

// Control type 10 with one option, "a" shown as "A". The reader turns it into a radio button cell
// type whose options are the map {a: A}.
constexpr char RadioControl[] = R"({"ControlType":10,"DataDict":[{"Key":"a","Value":"A"}]})";

// A generated report of two output sheets as the engine leaves it: "main"
// (a data sheet with designed fixed lines, retract groups, a hyperlink, a
// plug-in cell and a plug-in shape whose pages exist only as ".plugin"
// files, a control without write-back and every relation table) and "form"
// (a form sheet without any of them); a page header with a text.
class ReportModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT leaves SetUp at once, so the members made further down may still be null when
        // TearDown runs.
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        ASSERT_TRUE(m_tmp.isValid());
        dir = m_tmp.path() + QStringLiteral("/m42");
        ASSERT_TRUE(QDir().mkpath(dir));
        // The export folder is a global, so its old value is kept for TearDown. Otherwise later
        // tests in the same process would keep pointing at a temporary folder that is gone.
        m_savedExportPath = g_currExportJsonPath;
        g_currExportJsonPath = dir;
        // The file names follow the plug-ins set up below: sheet name, column and row for the cell
        // at (3, 3), and sheet name plus shape name for "chart1". Renaming the sheet or the shape
        // means renaming these too.
        ASSERT_TRUE(touch(dir + QStringLiteral("/main_3_3.plugin")));
        ASSERT_TRUE(touch(dir + QStringLiteral("/main_chart1.plugin")));

        report = std::make_unique<HTabulex>(nullptr, 1);
        report->setAlertReport(true);
        report->setTriggerAlert(true);
        report->addDataSource(QStringLiteral("ds"), QStringLiteral("conn"),
                              QStringLiteral("select 1"));

        // The design sheet is reached through the report. The output sheet later keeps this plain
        // pointer as its designSheet.
        HDBSheet *design = report->getDBSheetByIndex(0);
        design->setSheetName(QStringLiteral("main"));
        // Index 0 is the header line, so a count of 5 gives columns 1 to 4, and 6 rows gives rows
        // 1 to 5.
        design->setColumnCount(5);
        design->setRowCount(6);
        design->setColumnWidth(1, 80);
        design->setRowHeight(1, 25);
        design->setRowHeight(2, 30);
        design->setFixedColumnCount(2);
        design->setFixedRowCount(3);
        report->appendSheet();
        HDBSheet *formDesign = report->getDBSheetByIndex(1);
        formDesign->setSheetName(QStringLiteral("form"));
        formDesign->setSheetType(HStyle::SheetType_Form);

        // The output sheet is held by the fixture, not by the report. It refers to the report and
        // to a design sheet of it, so it has to be destroyed before the report.
        main.reset(new HReportSheet(report.get()));
        main->setSheetName(QStringLiteral("main"));
        main->designSheet = design;
        main->setColumnCount(5);
        main->setRowCount(6);
        main->setFixedColumnCount(2);
        main->setFixedRowCount(3);
        const struct {
            int x, y;
            const char *text;
        } texts[] = {{1, 1, "Region"}, {2, 1, "Sales"}, {1, 3, "East"},
                     {2, 3, "120"},    {3, 3, "chart"}, {1, 4, "West"}, {2, 4, "80"}};
        for (const auto &t : texts)
            main->setSingleCellText(t.x, t.y, QString::fromUtf8(t.text), QString());
        // Three columns folded at start, last shown; two rows.
        main->columnRetracts.insert(HCell(1, 3), 3 | (1LL << 32));
        // The low 32 bits hold the number of lines, here 2, and the bits above them are flags. The
        // literal has to be 1LL, because shifting a 32-bit 1 by 32 or 33 places is undefined.
        main->rowRetracts.insert(HCell(1, 3), 2 | (1LL << 33));
        main->cellHyperlinks.insert(HCell(2, 3), QStringLiteral(R"([{"Url":"http://x/a"}])"));
        main->pluginCells.insert(HCell(3, 3), {QStringLiteral("bar"), QStringLiteral("{\"t\":1}")});
        shape = std::make_unique<HGraphicsRectItem>(200, 100, 60, 40);
        shape->setName(QStringLiteral("chart1"));
        // The map's key is the bare address of the shape, which the fixture still holds. The shape
        // must therefore outlive the sheet, and TearDown resets them in that order.
        main->pluginShapes.insert(shape.get(), {QStringLiteral("pie"), QStringLiteral("{}")});

        main->actualValues = {{HCell(2, 3), QStringLiteral("120")}, {HCell(2, 4), QStringLiteral("80")}};
        main->controlInfos = {{HCell(2, 3), QString::fromUtf8(RadioControl)}};
        main->allowEditCells = {{HCell(2, 3), true}, {HCell(2, 4), false}};
        // The stored value is false on purpose. The round trip shows that the model keeps just the
        // cell's place, because the entry comes back as true.
        main->controlHiddenCells = {{HCell(2, 4), false}};
        // One chain of two cells, each with its data type. Different types are used so that a
        // mix-up of the two would show.
        main->rawCellChains = {{{HCell(1, 3), QVariant::String}, {HCell(2, 3), QVariant::Int}}};
        main->firstCellRelations = {{HCell(1, 3), QStringLiteral("ds.region")}};
        main->firstCellRelationRawLocs = {{HCell(1, 3), QStringLiteral("A3")}};
        main->firstCellUploadNames = {{HCell(1, 3), QStringLiteral("region")}};
        main->cellRelations = {{HCell(2, 3), HCell(1, 3)}};
        main->leftParentCellRelations = {{HCell(2, 4), HCell(1, 4)}};
        main->topParentCellRelations = {{HCell(2, 3), HCell(2, 1)}};
        // Output cells (2, 3) and (2, 4) both come from design cell (2, 3).
        main->rawCellRelations = {{HCell(2, 3), HCell(2, 3)}, {HCell(2, 4), HCell(2, 3)}};
        // One key cell maps to a list of two cells, unlike the relation tables above, where a cell
        // maps to a single other cell.
        main->noFieldUploadCellRelations = {{HCell(3, 4), {HCell(1, 4), HCell(2, 4)}}};
        main->noFieldUploadNames = {{HCell(3, 4), QStringLiteral("note")}};
        main->primaryKeyCells = {{HCell(1, 3), true}};
        main->nullRecordCells = {{HCell(1, 4), 1}};

        form.reset(new HReportSheet(report.get()));
        form->setSheetName(QStringLiteral("form"));
        form->designSheet = formDesign;
        form->setSheetType(HStyle::SheetType_Form);

        report->pageHeaderSheet()->setSingleCellText(1, 1, QStringLiteral("Header"), QString());
        // The list takes bare pointers. Their order here is the order of the sheets in the model,
        // which the tests check as "main", then "form".
        report->reportSheetList() << main.get() << form.get();
    }

    void TearDown() override
    {
        // Google Test runs TearDown even after SetUp stopped early, so the report may not exist.
        // The list is emptied first, so that the report never holds pointers to sheets already
        // deleted.
        if (report)
            report->reportSheetList().clear();
        main.reset();
        form.reset();
        // The shape goes after the sheet that uses its address as a key, and the report goes last
        // because both sheets were built on it.
        shape.reset();
        report.reset();
        g_currExportJsonPath = m_savedExportPath;
    }

    // Builds both texts in memory with a new writer per call, so two calls share nothing but the
    // report. A failure is recorded without stopping the test, since a helper's ASSERT would leave
    // only the helper.
    void save(QByteArray &model, QByteArray &option)
    {
        HReportModelJson writer(report.get());
        EXPECT_EQ(writer.saveToStreamAndOption(model, option), 0);
    }

    QString dir;
    std::unique_ptr<HTabulex> report;
    std::unique_ptr<HReportSheet> main;
    std::unique_ptr<HReportSheet> form;
    std::unique_ptr<HGraphicsRectItem> shape;

private:
    // Removes the folder and its contents when the fixture is destroyed, which is after TearDown
    // has released the report.
    QTemporaryDir m_tmp;
    QString m_savedExportPath;
};

TEST_F(ReportModelTest, ModelMatchesGoldenFile)
{
    QByteArray model;
    QByteArray option;
    save(model, option);
    const QByteArray pretty = prettyJson(model);
    const QString expected = TestSupport::golden(QStringLiteral("tabulex/output/reportModel.json"),
                                                 QString::fromUtf8(pretty));
    // Both sides are reduced to compact text first. Indentation and line breaks in the golden file
    // therefore do not matter, but the order of members does.
    EXPECT_EQ(normalised(model), normalised(expected.toUtf8()));

    // Outside readers: a strict parser, and one that keeps every member so
    // that a name given twice in an object shows.
    const QString path = dir + QStringLiteral("/reportModel.rpt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(model);
    // Closing flushes the text to disk before another process reads the file.
    file.close();
    // The Python module prints the document it has parsed and nothing on standard output if it
    // fails, so any output at all is the sign of success.
    EXPECT_FALSE(TestSupport::runTool(QStringLiteral("python3"),
                                      {QStringLiteral("-m"), QStringLiteral("json.tool"), path})
                     .isEmpty());
    // The hook receives the name and value pairs of each object before they are merged into a
    // dictionary, which would hide a repeated name. For {"a":1,"a":2} the script prints "twice:a".
    // A model without repeats gives just "twice:".
    const QString findTwice = QStringLiteral(
        "import json,sys\n"
        "twice=[]\n"
        "def hook(pairs):\n"
        "    names=[k for k,_ in pairs]\n"
        "    twice.extend(k for k in set(names) if names.count(k)>1)\n"
        "    return dict(pairs)\n"
        "json.load(open(sys.argv[1]),object_pairs_hook=hook)\n"
        "print('twice:'+','.join(sorted(set(twice))))\n");
    EXPECT_EQ(TestSupport::runTool(QStringLiteral("python3"),
                                   {QStringLiteral("-c"), findTwice, path})
                  .trimmed(),
              QStringLiteral("twice:"));
}

TEST_F(ReportModelTest, OptionIsModelWithoutGridsPageSheetsSourcesAndTables)
{
    QByteArray model;
    QByteArray option;
    save(model, option);
    // The expected option text is derived from the model itself by taking members away. A change
    // to the model's contents therefore needs no second golden file.
    rapidjson::Document expected;
    expected.Parse(model.constData(), size_t(model.size()));
    ASSERT_FALSE(expected.HasParseError());
    for (const char *key : {"PageHeader", "PageFooter", "DSArray", "FontList", "ColorList",
                            "CellMarginList"}) {
        // Erasing a missing member does nothing, so its presence is asserted first. Without that,
        // a renamed member would leave this list stale and unnoticed.
        ASSERT_TRUE(expected.HasMember(key)) << key;
        expected.EraseMember(key);
    }
    // Only the grid goes from each sheet. What else the sheet object holds, such as its upload
    // tables, has to be in the option text too.
    for (auto &sheetObj : expected["SheetArray"].GetArray()) {
        for (const char *key : {"Columns", "Rows", "Cells"})
            sheetObj.EraseMember(key);
    }
    EXPECT_EQ(normalised(option), compact(expected));
    // Compact text, like the model.
    EXPECT_FALSE(option.contains('\n'));
    EXPECT_FALSE(option.contains(": "));
}

TEST_F(ReportModelTest, CompressedModelWrapsThePlainText)
{
    QByteArray plain;
    QByteArray option;
    save(plain, option);
    // Switched on after the plain texts were built, so the two saves differ in this one option and
    // nothing else.
    report->option().setCompressModelFile(true);
    QByteArray wrapped;
    QByteArray wrappedOption;
    save(wrapped, wrappedOption);

    ASSERT_TRUE(wrapped.startsWith("{\"zip\":\"")) << wrapped.left(20).constData();
    ASSERT_TRUE(wrapped.endsWith("\"}"));
    // The opening {"zip":" is 8 bytes and the closing "} is 2, so the payload starts at 8 and is
    // 10 shorter than the whole. A wrapped text of 110 bytes holds 100 bytes of Base64.
    const QByteArray base64 = wrapped.mid(8, wrapped.size() - 10);
    EXPECT_FALSE(base64.contains('"'));
    QByteArray unpacked;
    ASSERT_EQ(HSpreadsheet::uncompressStr(base64, unpacked), 0);
    // The wrapped text is the plain one, but for the report option that
    // asks for the wrapper.
    const QByteArray option_ = "\"CompressModelFile\":true,";
    // Checked before the option is cut out, so that the replacement below is known to have removed
    // something. QByteArray::replace works in place, hence the copy.
    ASSERT_TRUE(unpacked.contains(option_));
    EXPECT_EQ(QByteArray(unpacked).replace(option_, ""), plain);
    // The option file is never compressed.
    ASSERT_TRUE(wrappedOption.contains(option_));
    EXPECT_EQ(QByteArray(wrappedOption).replace(option_, ""), option);
}

TEST_F(ReportModelTest, SaveWritesBothFilesOrReports3012)
{
    const QString path = dir + QStringLiteral("/reportModel.rpt");
    // The files hold the texts built in memory, wrapped or not; the actual
    // values make both texts larger than the writers' buffers many times.
    for (int row = 1; row <= 6000; ++row)
        main->actualValues.insert(HCell(1, row), QStringLiteral("value %1").arg(row));
    // The compressed pass comes first, so the plain one has to replace an existing file
    // completely, and the option is left off for the failure checks that follow.
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "zip" : "plain");
        report->option().setCompressModelFile(compressed);
        {
            HReportModelJson writer(report.get());
            ASSERT_EQ(writer.saveToFile(path), 0);
        }
        QByteArray model;
        QByteArray option;
        save(model, option);
        // save() builds its texts with a writer of its own from the unchanged report. Equal bytes
        // mean that the file path and the memory path produce the same output, without a lost or
        // repeated block at a buffer boundary.
        EXPECT_EQ(TestSupport::readFile(path), model);
        EXPECT_EQ(TestSupport::readFile(dir + QStringLiteral("/modelOption.json")), option);
    }

    // The option file cannot be written (a folder holds its name): neither
    // file changes, and the report object reports the failure.
    ASSERT_TRUE(QFile::remove(dir + QStringLiteral("/modelOption.json")));
    // A folder cannot be opened for writing as a file. The old option file has to go first, since
    // mkdir fails while the name is taken.
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("modelOption.json")));
    const QByteArray before = TestSupport::readFile(path);
    // Makes the new model differ from the one on disk. Without the change, a wrongly rewritten
    // file would still equal the earlier bytes and the check below would prove nothing.
    main->setSingleCellText(1, 5, QStringLiteral("changed"), QString());
    EXPECT_EQ(report->writeReportModel(path), 3012);
    EXPECT_EQ(TestSupport::readFile(path), before);
    EXPECT_EQ(TestSupport::errorFileId(dir), 3012);

    // The model itself cannot be written: its folder is a file.
    const QString blocked = dir + QStringLiteral("/plain");
    ASSERT_TRUE(touch(blocked));
    HReportModelJson writer(report.get());
    // Here the parent of the target path is a regular file, so nothing can be created below it.
    // The writer is called directly, and the code comes back as its return value.
    EXPECT_EQ(writer.saveToFile(blocked + QStringLiteral("/reportModel.rpt")), 3012);
}

TEST_F(ReportModelTest, SecondReportObjectReadsTheSameReport)
{
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "zip" : "plain");
        report->option().setCompressModelFile(compressed);
        QByteArray model;
        QByteArray option;
        save(model, option);

        // A new report object per pass, so that nothing read in the plain pass can stand in for
        // something the compressed pass failed to read.
        HTabulex second(nullptr, 1);
        HReportModelJson reader(&second);
        ASSERT_EQ(reader.loadFromStream(model), 0);
        ASSERT_EQ(sheetNames(second), (QStringList {"main", "form"}));
        auto *loaded = qobject_cast<HReportSheet *>(second.getSheetByIndex(0));
        ASSERT_NE(loaded, nullptr);
        // The reader attaches no design sheet. The relations and control types checked below
        // therefore come from the model's tables alone.
        EXPECT_EQ(loaded->designSheet, nullptr);

        // The radio group on design cell (2, 3) types every output cell that
        // "RCL" relates to it.
        HCellTypeInfo radio;
        // Expected cell type info: the option list of the descriptor and otherwise default values.
        // The search below has to return an equal object, not just the right type.
        radio.setControlOptions({{QStringLiteral("a"), QStringLiteral("A")}});
        for (const HCell &cell : {HCell(2, 3), HCell(2, 4)}) {
            EXPECT_EQ(loaded->getSingleCellType(cell.x(), cell.y()), HStyle::RadioButton);
            EXPECT_EQ(loaded->cellTypeInfos().search(cell), radio);
        }
        // Cell (1, 3) comes from no design cell in "RCL", so it keeps its plain text type.
        EXPECT_EQ(loaded->getSingleCellType(1, 3), HStyle::Text);
        for (const HCell &cell : {HCell(2, 3), HCell(2, 4)})
            main->setSingleCellType(cell.x(), cell.y(), HStyle::RadioButton, radio);
        // The output's hyperlink comes back as the cell's own.
        main->getCellDataP(2, 3)->setHyperlink(main->cellHyperlinks.value(HCell(2, 3)));
        // The reader has applied control types and the hyperlink to its cells, which the source
        // sheet only holds in side tables. The source was given the same cell properties just
        // before, so the two template objects can be compared whole.
        EXPECT_EQ(templateObject(second, loaded), templateObject(*report, main.get()));
        main->getCellDataP(2, 3)->setHyperlink(QString());
        EXPECT_EQ(templateObject(second, second.getSheetByIndex(1)),
                  templateObject(*report, form.get()));
        // Takes the control types back, as was done with the hyperlink. The second pass saves this
        // same sheet and has to start from the original fixture.
        for (const HCell &cell : {HCell(2, 3), HCell(2, 4)})
            main->setSingleCellType(cell.x(), cell.y(), HStyle::Text);

        // The tables are compared in their raw form, so the control descriptors must return as the
        // same text, character for character, even though they were also turned into cell types.
        EXPECT_EQ(loaded->actualValues, main->actualValues);
        EXPECT_EQ(loaded->controlInfos, main->controlInfos);
        // Hidden control cells come back true whatever the writer held.
        EXPECT_EQ(loaded->controlHiddenCells, (QMap<HCell, bool> {{HCell(2, 4), true}}));
        EXPECT_EQ(loaded->rawCellChains, main->rawCellChains);
        EXPECT_EQ(loaded->firstCellRelations, main->firstCellRelations);
        EXPECT_EQ(loaded->firstCellRelationRawLocs, main->firstCellRelationRawLocs);
        EXPECT_EQ(loaded->firstCellUploadNames, main->firstCellUploadNames);
        EXPECT_EQ(loaded->cellRelations, main->cellRelations);
        EXPECT_EQ(loaded->rawCellRelations, main->rawCellRelations);
    }
}

TEST_F(ReportModelTest, ModelWithoutSheetsKeepsTheWorkbooksSheets)
{
    // Only the list is emptied. The sheets themselves still belong to the fixture and are released
    // in TearDown.
    report->reportSheetList().clear();
    QByteArray model;
    QByteArray option;
    save(model, option);
    ASSERT_TRUE(model.contains("\"SheetArray\":[]"));
    HTabulex second(nullptr, 1);
    // The new name marks the sheet that was there before the load, so a replaced sheet would show.
    second.setSheetName(0, QStringLiteral("kept"));
    HReportModelJson reader(&second);
    // An empty sheet array counts as success, not as damage, so the result is 0 although no sheet
    // was taken over.
    EXPECT_EQ(reader.loadFromStream(model), 0);
    EXPECT_EQ(sheetNames(second), QStringList {"kept"});
}

TEST_F(ReportModelTest, RptFileLoadsThroughTheTemplateModel)
{
    const QString path = dir + QStringLiteral("/reportModel.rpt");
    ASSERT_EQ(report->writeReportModel(path), 0);

    HTabulex second(nullptr, 1);
    EXPECT_EQ(second.loadFromFile(path), 0);
    ASSERT_EQ(sheetNames(second), (QStringList {"main", "form"}));
    // The sheets are the template model's now, control types kept.
    HSheet *sheet = second.getSheetByIndex(0);
    // A null cast tells that this path makes another class of sheet than the report reader, whose
    // sheets do cast to HReportSheet.
    EXPECT_EQ(qobject_cast<HReportSheet *>(sheet), nullptr);
    EXPECT_EQ(sheet->getCellText(1, 3), QStringLiteral("East"));
    // The control was set on design cell (2, 3) and reaches (2, 4) through the relation between
    // them, so the typing took place on this path too.
    EXPECT_EQ(sheet->getSingleCellType(2, 4), HStyle::RadioButton);

    // Three stages fail with their own codes: 3010 when the file does not exist, 3011 when it
    // cannot be read, and 3009 when its contents are no model.
    const struct {
        const char *name;
        QString path;
        int result;
    } failures[] = {
        {"missing", dir + QStringLiteral("/none.rpt"), 3010},
        {"unreadable (a folder)", dir + QStringLiteral("/folder.rpt"), 3011},
        {"not a model", dir + QStringLiteral("/text.rpt"), 3009},
    };
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("folder.rpt")));
    QFile text(dir + QStringLiteral("/text.rpt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        // Each failure gets its own report object with a renamed sheet, so the check afterwards
        // shows that this very load left the sheets alone.
        HTabulex third(nullptr, 1);
        third.setSheetName(0, QStringLiteral("kept"));
        EXPECT_EQ(third.loadFromFile(f.path), f.result);
        EXPECT_EQ(sheetNames(third), QStringList {"kept"});
    }
}

// ---- Reading hand-made models ----

// A model of one sheet "s" (4 x 4 grid) whose "UploadReportInfo" is info.
QByteArray modelWith(const QByteArray &info)
{
    // The text of info is inserted as it is, so callers can pass a wrong type such as "[]". The
    // head is acceptable, which means that a refusal comes from info and not from what surrounds
    // it.
    return QByteArray(R"({"FileType":"Norvale.rpt","Version":"8.2","SheetArray":[{"SheetName":"s",)"
                      R"("SheetType":1,"ColumnCount":5,"RowCount":5,"UploadReportInfo":)")
        + info + "}]}";
}

// Every test ends with the live-object counter where it started: the
// generated sheets the reader makes are counted and go with their workbook.
class ReportModelReaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TestSupport::ensureScriptLibrary();
        // One report object is made and dropped before the first count is taken. Anything created
        // once and kept from then on is therefore part of the baseline and not seen as a leak of
        // the first test.
        HTabulex(nullptr, 1);
    }
    void SetUp() override
    {
        // The count is taken before the first report object exists, so that TearDown can expect
        // the same number once the last one is gone.
        m_baseline = mallocCount();
        fresh();
    }
    void TearDown() override
    {
        report.reset();
        EXPECT_EQ(mallocCount(), m_baseline) << "live objects left";
    }
    // A new report object whose one sheet is "kept".
    void fresh()
    {
        // The old object is destroyed before the new one is built, so two never live at once.
        // Pointers from loaded() are invalid after this call.
        report.reset();
        report = std::make_unique<HTabulex>(nullptr, 1);
        report->setSheetName(0, QStringLiteral("kept"));
    }
    // Null when the first sheet is not a generated one, which is why tests check it before use.
    // The sheet belongs to the report.
    HReportSheet *loaded() const { return qobject_cast<HReportSheet *>(report->getSheetByIndex(0)); }
    std::unique_ptr<HTabulex> report;

private:
    qint64 m_baseline = 0;
};

TEST_F(ReportModelReaderTest, ControlDescriptorsTypeTheRelatedCells)
{
    // The descriptor's number picks the cell type, and HasTime decides between date and date with
    // time, a missing one counting as false. A number given as text or with a fraction types
    // nothing.
    const struct {
        const char *name;
        const char *descriptor;
        HStyle::HCellType type;
        bool multiSelect;
    } cases[] = {
        // Unknown: the cell has no record, so nothing typed it.
        {"combo box", R"({"ControlType":2})", HStyle::ComboBox, false},
        {"multi-select combo box", R"({"ControlType":3})", HStyle::ComboBox, true},
        {"date", R"({"ControlType":6,"HasTime":false})", HStyle::DateWidget, false},
        {"date without HasTime", R"({"ControlType":6})", HStyle::DateWidget, false},
        {"date and time", R"({"ControlType":6,"HasTime":true})", HStyle::DateTimeWidget, false},
        {"check box", R"({"ControlType":7})", HStyle::CheckBox, true},
        {"radio group", R"({"ControlType":10})", HStyle::RadioButton, false},
        {"type 8 types nothing", R"({"ControlType":8})", HStyle::Unknown, false},
        {"type 15 types nothing", R"({"ControlType":15})", HStyle::Unknown, false},
        {"type as text", R"({"ControlType":"2"})", HStyle::Unknown, false},
        {"type not whole", R"({"ControlType":2.5})", HStyle::Unknown, false},
        {"not JSON", R"({"ControlType":2)", HStyle::Unknown, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The descriptor is JSON stored inside a JSON string, so its quotes are escaped:
        // {"ControlType":2} becomes {\"ControlType\":2}. In the "not JSON" case the model around
        // it thus stays valid.
        QByteArray descriptor = QByteArray(c.descriptor).replace('"', "\\\"");
        // Design cell (1, 1) has the control; output cells (1, 2) and (3, 3)
        // come from it, (2, 2) from another cell.
        QByteArray model = modelWith(
            R"({"CI":[{"X":1,"Y":1,"I":")" + descriptor + R"("}],)"
            R"("RCL":[{"X":1,"Y":2,"RX":1,"RY":1},{"X":3,"Y":3,"RX":1,"RY":1},)"
            R"({"X":2,"Y":2,"RX":2,"RY":1}]})");
        fresh();
        // A descriptor that cannot be used does not fail the load. The result is 0 in each case
        // and only the cell type differs.
        ASSERT_EQ(HReportModelJson(report.get()).loadFromStream(model), 0);
        HReportSheet *sheet = loaded();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->getSingleCellType(1, 2), c.type);
        EXPECT_EQ(sheet->getSingleCellType(3, 3), c.type);
        EXPECT_EQ(sheet->cellTypeInfos().search(HCell(3, 3)).isMultiSelect(), c.multiSelect);
        // The control cell itself has no "RCL" entry, nor has (2, 2) a control.
        EXPECT_EQ(sheet->getSingleCellType(1, 1), HStyle::Unknown);
        EXPECT_EQ(sheet->getSingleCellType(2, 2), HStyle::Unknown);
    }
}

TEST_F(ReportModelReaderTest, DescriptorOptionsReachTheCellType)
{
    // Inside the raw string a backslash is a real character, so \" is the escape that the JSON
    // parser sees when it reads the value of "I".
    const QByteArray model = modelWith(
        R"({"CI":[{"X":1,"Y":1,"I":"{\"ControlType\":2,\"DateType\":3,\"SizeLimit\":9,)"
        R"(\"DataDict\":[{\"Key\":\"k\",\"Value\":\"v1\"},7,{\"Key\":\"k\",\"Value\":\"v2\"},)"
        R"({\"Key\":\"j\"}]}"}],"RCL":[{"X":2,"Y":2,"RX":1,"RY":1}]})");
    QByteArray text = model;
    ASSERT_EQ(HReportModelJson(report.get()).loadFromStream(text), 0);
    const HCellTypeInfo info = loaded()->cellTypeInfos().search(HCell(2, 2));
    // A later equal key wins; elements that are no Key/Value object are skipped.
    EXPECT_EQ(info.controlOptions(), (QMap<QString, QString> {{"k", "v2"}}));
    // DateType and SizeLimit are taken over although the control is a combo box, so these fields
    // are read without regard to the control type.
    EXPECT_EQ(info.dateStyle(), 3);
    EXPECT_EQ(info.fileSizeLimit(), 9);
}

TEST_F(ReportModelReaderTest, DamagedModelsAreRefusedWithSheetsUnchanged)
{
    QByteArray badLength;
    HSpreadsheet::compressStr(modelWith("{}"), badLength);
    QByteArray raw = QByteArray::fromBase64(badLength);
    // Only the first byte is changed and the data is encoded again. The wrapper and the Base64 are
    // still valid, so the refusal has to come from the unpacking step.
    raw[0] = char(0x7f); // a length far beyond the data
    // The cases go from outside to inside: the JSON text, the root, the two head members, the zip
    // wrapper and last the tables. A table of the wrong type refuses the whole model, unlike a bad
    // element within a table.
    const struct {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"not JSON", "{\"FileType\":"},
        {"array root", "[1,2]"},
        {"no Version", R"({"FileType":"Norvale.rpt","SheetArray":[]})"},
        {"FileType without the word", R"({"FileType":"x.rpt","Version":"8.2","SheetArray":[]})"},
        {"zip not Base64", R"({"zip":"!!!"})"},
        {"zip with forged length", "{\"zip\":\"" + raw.toBase64() + "\"}"},
        {"ACV not an array", modelWith(R"({"ACV":{"X":1}})")},
        {"RCL not an array", modelWith(R"({"RCL":3})")},
        {"UploadReportInfo not an object", modelWith("[]")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        QByteArray text = c.text;
        // The load must fail before any sheet is replaced. In the last three cases the sheet array
        // itself is well formed, so the tables have to be checked before the workbook is changed.
        EXPECT_EQ(HReportModelJson(report.get()).loadFromStream(text), 3009);
        EXPECT_EQ(sheetNames(*report), QStringList {"kept"});
    }
}

TEST_F(ReportModelReaderTest, BadTableElementsAreSkipped)
{
    // The five numbers are the expected sizes of the tables after loading. Good elements next to a
    // bad one must survive: in the first case X "1" is dropped and X 2 stays, which leaves one
    // actual value.
    const struct {
        const char *name;
        QByteArray info;
        int actualValues, controls, hidden, chains, relations;
    } cases[] = {
        {"X a string", R"({"ACV":[{"X":"1","Y":1,"V":"a"},{"X":2,"Y":1,"V":"b"}]})", 1, 0, 0, 0, 0},
        {"V missing", R"({"ACV":[{"X":1,"Y":1}]})", 0, 0, 0, 0, 0},
        {"CI without I", R"({"CI":[{"X":1,"Y":1},{"X":2,"Y":1,"I":"{}"}]})", 0, 1, 0, 0, 0},
        {"CI text not JSON", R"({"CI":[{"X":1,"Y":1,"I":"{"}],"RCL":[{"X":1,"Y":2,"RX":1,"RY":1}]})",
         0, 1, 0, 0, 1},
        {"CC1 element no object", R"({"CC1":[5,{"X":1,"Y":2}]})", 0, 0, 1, 0, 0},
        {"chain not an array", R"({"Chains":[{"X":1},[{"X":1,"Y":1,"T":10}]]})", 0, 0, 0, 1, 0},
        {"RCL without RY", R"({"RCL":[{"X":1,"Y":2,"RX":1}]})", 0, 0, 0, 0, 0},
        {"negative cell", R"({"RCL":[{"X":-1,"Y":2,"RX":1,"RY":1}]})", 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        QByteArray text = modelWith(c.info);
        ASSERT_EQ(HReportModelJson(report.get()).loadFromStream(text), 0);
        HReportSheet *sheet = loaded();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->actualValues.size(), c.actualValues);
        EXPECT_EQ(sheet->controlInfos.size(), c.controls);
        EXPECT_EQ(sheet->controlHiddenCells.size(), c.hidden);
        EXPECT_EQ(sheet->rawCellChains.size(), c.chains);
        EXPECT_EQ(sheet->rawCellRelations.size(), c.relations);
        // Cell (1, 2) stays untyped in all cases, also where its relation was read, because the
        // control text "{" is kept as text but cannot be parsed.
        EXPECT_EQ(sheet->getSingleCellType(1, 2), HStyle::Unknown);
    }
}

// Seeded damage to the golden model: every variant loads or is refused, and
// a refused one leaves the workbook's sheets as they were.
TEST_F(ReportModelReaderTest, SeededMutationsOfTheGoldenModel)
{
    const QByteArray golden = TestSupport::readFile(
        TestSupport::dataPath(QStringLiteral("tabulex/output/reportModel.json")));
    // An empty text would skip the edits in each round, and the test would then say nothing about
    // damaged models.
    ASSERT_FALSE(golden.isEmpty());
    // The fixed seed gives the same sequence of edits on each run, so the round number in a
    // failure message is enough to reproduce the text.
    QRandomGenerator random(20261214);
    static const char replacements[] = "{}[]\",:0-1atnx\\";
    for (int round = 0; round < 300; ++round) {
        QByteArray text = golden;
        const int edits = 1 + int(random.bounded(4));
        // Removals can shorten the text, so emptiness is checked before each edit: a random
        // position needs at least one byte to choose from.
        for (int e = 0; e < edits && !text.isEmpty(); ++e) {
            const int at = int(random.bounded(text.size()));
            switch (random.bounded(3)) {
            case 0:
                // sizeof counts the terminating zero, so one is subtracted to leave it out. The 15
                // characters are mostly JSON syntax, which breaks the structure more often than
                // random bytes would.
                text[at] = replacements[random.bounded(int(sizeof replacements) - 1)];
                break;
            case 1:
                // Removes 1 to 8 bytes. Near the end fewer may be left, and QByteArray then just
                // cuts the text off at that position.
                text.remove(at, 1 + int(random.bounded(8)));
                break;
            default:
                // Repeats a piece of up to 6 bytes from elsewhere in the text. mid() returns a
                // separate array, so inserting it into the same text is fine.
                text.insert(at, text.mid(int(random.bounded(text.size())), 6));
                break;
            }
        }
        fresh();
        const int result = HReportModelJson(report.get()).loadFromStream(text);
        // No other code is acceptable, whatever the damage. The leak check in TearDown also covers
        // the objects of all 300 rounds.
        ASSERT_TRUE(result == 0 || result == 3009) << "round " << round << ": " << result;
        if (result != 0) {
            ASSERT_EQ(sheetNames(*report), QStringList {"kept"}) << "round " << round;
        }
    }
}

} // namespace
