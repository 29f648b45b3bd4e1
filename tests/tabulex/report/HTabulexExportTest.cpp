// The export driver over design sheets built in the test, with rows put
// straight into the report object's tables: what each run leaves in its
// export directory, the error ids and files of failing writers, the page
// file twins, the expander clean-up of large runs, and template loading.
#include "tabulex/report/HTabulex.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HPageSetupInfo.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataCheckInfo.h"
#include "tabulex/template/HUploadSqlInfo.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"

namespace {

using TestSupport::readFile;

// Clearing the list is not enough by itself: objects queued with deleteLater() go only when
// deferred delete events are delivered, and no event loop runs in these tests. The null receiver
// makes the call cover every object with such an event pending in this thread.
void dropOtherReports()
{
    HTabulex::clearOtherTabulexList();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Succeeds only if the file opens and the write takes all the bytes. Truncate replaces earlier
// content, and the destructor of the local QFile closes the file, so the bytes can be read back
// once this returns.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// Lists folders as well as files, sorted by name, because the tests compare the whole listing: one
// stray output of either kind makes them fail. A directory that does not exist gives an empty
// list.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Owns the report under test, a temporary directory and the object count of the run. A test calls
// make(), adjusts the design sheets, calls run() and then looks at the directory; TearDown frees
// everything and checks that the object count is back at its starting value.
class ExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        ASSERT_TRUE(m_run.begin(dropOtherReports));
        ASSERT_TRUE(m_dir.isValid());
        // The flag is global and some tests switch it, so its value is kept here and put back in
        // TearDown; otherwise one test would change what the next one exports.
        m_savedPluginInfo = g_isExportAllPluginInfoWhenPDF;
    }
    void TearDown() override
    {
        // The order matters. The report goes first, then the listed reports and pending deferred
        // deletes, and only then is the count compared with the baseline. Counting any earlier
        // would show objects that are still waiting for deletion as leaks.
        report.reset();
        dropOtherReports();
        g_isExportAllPluginInfoWhenPDF = m_savedPluginInfo;
        m_run.end();
        EXPECT_EQ(mallocCount(), m_run.baseline()) << "every object of the run is deleted";
    }

    // A report object with sheetCount design sheets named S1, S2, ...; the
    // first holds a title in A1 and lists the rows of ds.v from A2 down.
    void make(int sheetCount, const QList<QVariant> &rows = { 1, 2, 3 })
    {
        // Tests call this once per case. The new report is constructed before the assignment
        // destroys the old one, so for a moment both exist.
        report = std::make_unique<HTabulex>(nullptr, sheetCount);
        for (int i = 0; i < sheetCount; ++i)
            design(i)->setSheetName(QStringLiteral("S%1").arg(i + 1));
        design(0)->setSingleCellText(1, 1, QStringLiteral("Title"), QString());
        // HCell takes the column first and then the row, so (1, 2) is A2, directly below the title
        // in A1.
        HDBCellData *b = design(0)->getDBCellDataP(HCell(1, 2), true);
        b->setDataSourceName(QStringLiteral("ds"));
        b->setFieldName(QStringLiteral("v"));
        b->setDataAttribution(HDBStyle::DataAttribution_List);
        report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"),
                              QStringLiteral("select 1"));
        // The table is nested: data source name, then field name, then the values. Both names must
        // match those set on the cell above, or the list finds no rows.
        report->dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("v"), rows } };
        // The error id is static and outlives a report, so a failure in one case would otherwise
        // still be seen in the next.
        HTabulex::s_errorID = 0;
    }
    HDBSheet *design(int i) const { return report->getDBSheetByIndex(i); }

    // A run with only the flags named; paged.
    int run(const QString &dir, bool xml, bool pdf, bool xlsx = false, bool doc = false,
            bool pageToSheet = false)
    {
        // The order differs from run()'s own parameters: here pageToSheet comes before doc. All of
        // them are bool, so a swap would compile without complaint and export the wrong format.
        return report->outputReport_i(dir, true, xml, pdf, xlsx, pageToSheet, doc);
    }

    QString dir() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }
    // The error file of the export directory.
    QString errorOf(const QString &exportDir) const
    {
        // The tests take an empty result to mean that no error file was written.
        return QString::fromUtf8(readFile(exportDir + QStringLiteral("/error.json")));
    }
    static QString errorText(int id, const QString &info)
    {
        // Builds the exact bytes expected in the error file. Nothing is escaped here, so an info
        // text with quotes must be passed with its backslashes. The info is inserted last, so a
        // percent sign inside it is not taken for a placeholder.
        return QStringLiteral("{\"ID\":%1,\"Info\":\"%2\"}").arg(id).arg(info);
    }

    std::unique_ptr<HTabulex> report;

private:
    GenerationRun m_run;
    // One directory serves a whole test and is removed with the fixture. Tests with several cases
    // therefore give each its own subfolder or file names where leftovers would disturb the
    // checks.
    QTemporaryDir m_dir;
    bool m_savedPluginInfo = false;
};

// ---- Before generation ----

TEST_F(ExportTest, RepeatedDesignSheetNamesEndTheRunWith3031BeforeAnything)
{
    // Names are listed in the order in which a repetition is first met, not in sheet order. For B,
    // A, A, B, B the second A is met at the third sheet and the second B at the fourth, which
    // gives "A,B"; the third B adds nothing.
    const struct {
        const char *name;
        QStringList sheets;
        QString listed;
    } cases[] = {
        { "one name twice", { "A", "A", "B" }, "A" },
        { "two names, each once, in order of repetition", { "B", "A", "A", "B", "B" }, "A,B" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make(c.sheets.size());
        for (int i = 0; i < c.sheets.size(); ++i)
            design(i)->setSheetName(c.sheets.at(i));
        // A colour other than the default would produce a side file in a PDF export, so its
        // absence below shows that the name check comes before the side files.
        report->option().setSheetBKColor(0xFF00FF00);
        const QString out = path(QString::fromLatin1(c.name).replace(QLatin1Char(' '), '_'));
        ASSERT_TRUE(QDir().mkpath(out));

        EXPECT_EQ(run(out, true, true, true), 3031);
        EXPECT_EQ(HTabulex::s_errorID, 3031);
        EXPECT_EQ(errorOf(out),
                  errorText(3031, QStringLiteral("存在相同的Sheet名称: ") + c.listed
                                + QStringLiteral("。")));
        EXPECT_EQ(filesIn(out), QStringList{ "error.json" }) << "no side file, no output";
        EXPECT_TRUE(report->expandEngineList().isEmpty());
        EXPECT_TRUE(report->reportSheetList().isEmpty());
    }
}

// ---- Side files of a PDF export ----

TEST_F(ExportTest, SheetBackgroundFilesComeOnlyWithAPdf)
{
    const QByteArray png = TestSupport::filledPng(Qt::red, 4, 3);
    ASSERT_FALSE(png.isEmpty());

    // The colour is written as an unsigned decimal number: 0xFF00FF00 is 4278255360, and
    // 0x80000001 is 2147483649, which a signed 32-bit number could not hold. The colour and the
    // picture are independent, so a picture that does not decode still leaves the colour file.
    const struct {
        const char *name;
        bool pdf;
        quint32 color;
        QByteArray image;
        QByteArray colorFile; // empty: no file
        bool imageFile;
    } cases[] = {
        { "green, all ten digits", true, 0xFF00FF00, png, "4278255360", true },
        { "default colour writes nothing", true, 0xFFFFFFFF, QByteArray(), "", false },
        { "picture that does not decode", true, 0x80000001, "not a picture", "2147483649", false },
        { "no PDF, no side files", false, 0xFF00FF00, png, "", false },
    };
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make(1);
        report->option().setSheetBKColor(c.color);
        report->option().setSheetBKImage(c.image);
        const QString out = path(QString::number(k++));
        ASSERT_TRUE(QDir().mkpath(out));

        ASSERT_EQ(run(out, false, c.pdf), 0) << errorOf(out).toStdString();
        const QString colorPath = out + QStringLiteral("/sheetBKColor.txt");
        // Existence is checked apart from the content, because a file that is there but empty
        // would read the same as none at all.
        EXPECT_EQ(QFile::exists(colorPath), !c.colorFile.isEmpty());
        EXPECT_EQ(readFile(colorPath), c.colorFile);
        // QImage is null both when the file does not exist and when it cannot be decoded, so a
        // single test covers either case.
        const QImage written(out + QStringLiteral("/sheetBKImg.png"));
        EXPECT_EQ(!written.isNull(), c.imageFile);
        if (c.imageFile) {
            EXPECT_EQ(written.pixelColor(1, 1), QColor(Qt::red));
        }
        EXPECT_EQ(QFile::exists(out + QStringLiteral("/exportReport.pdf")), c.pdf);
    }
}

TEST_F(ExportTest, PluginInfosGivePaperAndMarginsAsPixelsPerSheet)
{
    make(2);
    g_isExportAllPluginInfoWhenPDF = true;
    // This is a reference into the design sheet, so the assignments below change the sheet itself.
    HPageSetupInfo &page = design(0)->pageSetupInfo();
    page.m_paperType = 30;
    page.m_paperWidth = 254;
    page.m_paperHeight = 127;
    page.m_leftMargin = 127;
    page.m_topMargin = 254;
    page.m_rightMargin = 0;
    page.m_bottomMargin = 381;

    ASSERT_EQ(run(dir(), false, true), 0) << errorOf(dir()).toStdString();
    // S2 keeps the default A4 set-up: 210 x 297, margins 20, 20, 15, 15.
    EXPECT_EQ(readFile(path(QStringLiteral("pluginInfos.json"))),
              QByteArray(R"([{"SheetName":"S1","PaperInfo":{"Width":960.0,"Height":480.0,)"
                         R"("LeftMargin":480.0,"TopMargin":960.0,"RightMargin":0.0,)"
                         R"("BottomMargin":1440.0},"PluginInfos":[]},)"
                         R"({"SheetName":"S2","PaperInfo":{"Width":793.7007874015749,)"
                         R"("Height":1122.5196850393703,"LeftMargin":75.59055118110237,)"
                         R"("TopMargin":75.59055118110237,"RightMargin":56.69291338582678,)"
                         R"("BottomMargin":56.69291338582678},"PluginInfos":[]}])"));

    g_isExportAllPluginInfoWhenPDF = false;
    // The second run uses the same directory, so the file of the first run must go or the check
    // below would find it.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("pluginInfos.json"))));
    // Writing the output sheets dropped the fetched rows: give them again.
    report->dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("v"), { 1 } } };
    ASSERT_EQ(run(dir(), false, true), 0);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("pluginInfos.json"))))
        << "only when the configuration asks for it";
}

TEST_F(ExportTest, AFailedGenerationReturnsItsIdAndStillLeavesThePdfSideFiles)
{
    // Two expressions waiting for each other stop the generation with 3008.
    make(2);
    // Column 2, row 1 is B1, which needs S2!A1; the cell set on the second sheet is that A1, and
    // it needs S1!B1. Neither can be worked out first.
    design(0)->setSingleCellText(2, 1, QStringLiteral("=S2!A1+1"), QString());
    design(0)->setSingleCellExpression(2, 1, true);
    design(1)->setSingleCellText(1, 1, QStringLiteral("=S1!B1+1"), QString());
    design(1)->setSingleCellExpression(1, 1, true);
    report->option().setSheetBKColor(0xFF00FF00);
    g_isExportAllPluginInfoWhenPDF = true;

    // All three outputs are requested, so the listing below shows that a failed generation
    // suppresses each of them, while the side files are already in place.
    EXPECT_EQ(run(dir(), true, true, true), 3008);
    EXPECT_EQ(HTabulex::s_errorID, 3008);
    EXPECT_TRUE(errorOf(dir()).startsWith(QStringLiteral("{\"ID\":3008,")));
    EXPECT_EQ(filesIn(dir()),
              (QStringList{ "error.json", "pluginInfos.json", "sheetBKColor.txt" }))
        << "no output file";
    // The printing flag has to be reset on the error path too.
    EXPECT_FALSE(report->m_isPrinting);
}

// ---- Output paths and writers ----

TEST_F(ExportTest, AnArgumentNamingTheOutputFileIsUsedAsIt)
{
    make(1);
    // The colour would normally give a side file, but the argument is a file here and there is no
    // folder to hold one. The listing below shows that it does not land next to the PDF either.
    report->option().setSheetBKColor(0xFF00FF00);
    const QString pdf = path(QStringLiteral("out.pdf"));
    ASSERT_EQ(run(pdf, false, true), 0) << errorOf(pdf).toStdString();
    EXPECT_TRUE(readFile(pdf).startsWith("%PDF")) << "the PDF is the argument itself";
    EXPECT_FALSE(QFile::exists(pdf + QStringLiteral("/sheetBKColor.txt")));
    EXPECT_EQ(filesIn(dir()), QStringList{ "out.pdf" });
}

TEST_F(ExportTest, TheXlsxWorkbookHoldsTheOutputSheetsWholeOrByPage)
{
    // S1 lists enough rows for several printed pages; S2 fits on one.
    QList<QVariant> rows;
    for (int i = 0; i < 150; ++i)
        rows.append(i);
    const struct {
        const char *name;
        QString target; // relative to the test folder
        QString file;
        bool byPage;
    } cases[] = {
        { "one worksheet per sheet", "whole", "whole/exportReport.xlsx", false },
        { "one worksheet per page", "paged", "paged/exportReport.xlsx", true },
        { "the argument names the workbook", "named.xlsx", "named.xlsx", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make(2, rows);
        design(1)->setSingleCellText(1, 1, QStringLiteral("second"), QString());
        // Only the folder targets are created. A folder called named.xlsx would stand where the
        // workbook has to be written.
        if (!c.target.endsWith(QLatin1String(".xlsx"))) {
            ASSERT_TRUE(QDir().mkpath(path(c.target)));
        }

        ASSERT_EQ(run(path(c.target), false, false, true, false, c.byPage), 0)
            << errorOf(path(c.target)).toStdString();
        EXPECT_EQ(HTabulex::s_errorID, 0);
        // value(0) gives null for an empty list and the cast passes null on, so a run without
        // sheets ends at the assertion instead of crashing.
        const auto *first = qobject_cast<HReportSheet *>(report->reportSheetList().value(0));
        ASSERT_NE(first, nullptr);
        // Guards the test itself: with a single page, the by-page case would not show that a sheet
        // is split.
        ASSERT_GT(first->pageCount, 1);
        QStringList expected;
        // The loop body runs only for the by-page case. With three pages it expects S1_1, S1_2 and
        // S1_3. S2 fits on one page and keeps its plain name in both modes.
        for (int page = 1; c.byPage && page <= first->pageCount; ++page)
            expected << QStringLiteral("S1_%1").arg(page);
        if (!c.byPage)
            expected << QStringLiteral("S1");
        expected << QStringLiteral("S2");

        const QString book
            = QString::fromUtf8(TestSupport::zipMember(path(c.file), "xl/workbook.xml"));
        QStringList names;
        // Each part after the first starts with a sheet name that ends at the next quote; mid(1)
        // drops the text before the first sheet. This relies on name being the first attribute of
        // the element.
        for (const QString &part : book.split(QStringLiteral("<sheet name=\"")).mid(1))
            names << part.left(part.indexOf(QLatin1Char('"')));
        EXPECT_EQ(names, expected);
        // The title is looked for in the worksheet part, so it must be stored inline there and not
        // in a shared string table.
        const QByteArray sheet1
            = TestSupport::zipMember(path(c.file), "xl/worksheets/sheet1.xml");
        EXPECT_TRUE(sheet1.contains("<t>Title</t>")) << sheet1.constData();
    }
}

// The XML flag is on in every case, so the page file shows that one failing writer does not stop
// the others. When several fail, the id and the error file both belong to the first: with DOC and
// PDF blocked, that is the DOC error.
TEST_F(ExportTest, AWriterThatFailsGivesItsErrorAndTheOtherOutputsAreStillWritten)
{
    // Each output's own file is made unwritable by a folder of its name.
    const struct {
        const char *name;
        bool pdf;
        bool xlsx;
        bool doc;
        QStringList blocked;
        int id;
        QString info;
        QStringList written;
    } cases[] = {
        { "PDF", true, false, false, { "exportReport.pdf" }, HErrorIds::WritePdf,
          "PDF文件无法写入：%1/exportReport.pdf", { "exportReport_S1_1.bin" } },
        { "XLSX", false, true, false, { "exportReport.xlsx" }, HErrorIds::WriteXlsx,
          "XLSX文件无法写入：%1/exportReport.xlsx", { "exportReport_S1_1.bin" } },
        { "DOC", false, false, true, { "exportReport.doc" }, HErrorIds::WriteFile,
          "文件无法写入：%1/exportReport.doc", { "exportReport_S1_1.bin" } },
        // DOC is written before PDF.
        { "the first failure is the one returned", true, false, true,
          { "exportReport.pdf", "exportReport.doc" }, HErrorIds::WriteFile,
          "文件无法写入：%1/exportReport.doc", { "exportReport_S1_1.bin" } },
        { "a DOC beside a failed PDF", true, false, true, { "exportReport.pdf" },
          HErrorIds::WritePdf, "PDF文件无法写入：%1/exportReport.pdf",
          { "exportReport_S1_1.bin", "exportReport.doc" } },
    };
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make(1);
        const QString out = path(QString::number(k++));
        ASSERT_TRUE(QDir().mkpath(out));
        for (const QString &blocked : c.blocked) {
            // A folder cannot be opened for writing as a file, so this makes the writer fail
            // without depending on access rights.
            ASSERT_TRUE(QDir(out).mkdir(blocked));
        }

        EXPECT_EQ(run(out, true, c.pdf, c.xlsx, c.doc), c.id);
        EXPECT_EQ(HTabulex::s_errorID, c.id);
        // The message holds the full path, which is known only at run time because the directory
        // is temporary; %1 in the table stands for it.
        EXPECT_EQ(errorOf(out), errorText(c.id, c.info.contains(QLatin1String("%1"))
                                                     ? c.info.arg(out)
                                                     : c.info));
        for (const QString &file : c.written)
            EXPECT_TRUE(QFile::exists(out + QLatin1Char('/') + file)) << file.toStdString();
        EXPECT_FALSE(report->m_isPrinting);
    }
}

// ---- Page JSON ----

TEST_F(ExportTest, AReportWiderThanAWorksheetEndsWith3040AndKeepsTheWorkbook)
{
    make(1);
    // A worksheet ends at column 16384, which is XFD. The text goes into column 16385, XFE, so it
    // is the first cell that does not fit, and the design needs more columns than the limit to
    // hold it.
    design(0)->setColumnCount(16387);
    design(0)->setSingleCellText(16385, 1, QStringLiteral("beyond XFD"), QString());
    const QString out = path(QStringLiteral("wide"));
    ASSERT_TRUE(QDir().mkpath(out));
    EXPECT_EQ(run(out, false, false, true), int(HErrorIds::WorksheetTooSmall));
    // The message quotes the sheet name, and in the JSON file those quotes carry backslashes. They
    // are spelled out here because errorText() adds none.
    EXPECT_EQ(errorOf(out),
              errorText(HErrorIds::WorksheetTooSmall,
                        QStringLiteral("报表超出工作表的行列上限，未写入的第一个单元格：")
                            + QStringLiteral("\\\"S1\\\"!XFE1")));
    // This error does not discard the output: the workbook is still written with the cells that do
    // fit.
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/exportReport.xlsx")));
    EXPECT_TRUE(TestSupport::zipMember(out + QStringLiteral("/exportReport.xlsx"),
                                       QStringLiteral("xl/worksheets/sheet1.xml"))
                    .contains("Title"));
}

TEST_F(ExportTest, PageJsonIsWrittenForTheXmlFlagOrWriteBackDescriptors)
{
    const struct {
        const char *name;
        bool xml;
        bool writeBack;
        bool pages;
    } cases[] = {
        { "neither", false, false, false },
        { "the XML flag", true, false, true },
        { "write-back descriptors without the flag", false, true, true },
    };
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make(1);
        if (c.writeBack)
            design(0)->uploadInfoListPtr()->append(HUploadSqlInfo());
        // The names are given out of order and with different flags. The file lists both in sorted
        // order, so the flag does not decide whether a name is written.
        report->repaintRegionNames() = { { QStringLiteral("b"), true },
                                         { QStringLiteral("a"), false } };
        const QString out = path(QString::number(k++));
        ASSERT_TRUE(QDir().mkpath(out));

        ASSERT_EQ(run(out, c.xml, false), 0) << errorOf(out).toStdString();
        const QByteArray page = readFile(out + QStringLiteral("/exportReport_S1_1.bin"));
        EXPECT_EQ(!page.isEmpty(), c.pages);
        // The repaint file goes together with the page files: when no pages are written, it is not
        // written either, even though names are set.
        EXPECT_EQ(readFile(out + QStringLiteral("/repaint.json")),
                  c.pages ? QByteArray(R"(["a","b"])") : QByteArray());
        if (!c.pages) {
            EXPECT_EQ(filesIn(out), QStringList());
        }
    }
}

// Only the suffix of the file name may change to .json. Replacing the first ".bin" in the whole
// path would turn x.bin/out into x.json/out and put the twin in another folder.
TEST_F(ExportTest, PageFilesOfCheckedSheetsGetATwinBesideThem)
{
    // The export folder lies inside a folder whose name holds ".bin".
    make(2);
    design(0)->dataCheckInfoListPtr()->append(HDataCheckInfo());
    design(1)->setSingleCellText(1, 1, QStringLiteral("plain"), QString());
    const QString out = path(QStringLiteral("x.bin/out"));
    ASSERT_TRUE(QDir().mkpath(out));

    ASSERT_EQ(run(out, true, false), 0) << errorOf(out).toStdString();
    const QByteArray page = readFile(out + QStringLiteral("/exportReport_S1_1.bin"));
    ASSERT_FALSE(page.isEmpty());
    const QByteArray twin = readFile(out + QStringLiteral("/exportReport_S1_1.json"));
    // The two are compared as parsed objects, since the twin is rewritten in compact form and need
    // not match the page file byte for byte.
    EXPECT_EQ(QJsonDocument::fromJson(twin).object(), QJsonDocument::fromJson(page).object());
    EXPECT_FALSE(twin.contains('\n'));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/exportReport_S2_1.bin")));
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/exportReport_S2_1.json")))
        << "a sheet without data checks gets none";
    EXPECT_EQ(filesIn(dir()), QStringList{ "x.bin" }) << "the folder keeps its name";
}

TEST_F(ExportTest, ThePageFileTwinOnlyForAJsonObjectUnderABinName)
{
    make(2);
    design(0)->dataCheckInfoListPtr()->append(HDataCheckInfo());
    // The twin needs all of these: a known sheet with data checks, a name ending in .bin, and
    // content that parses as a JSON object. Each row after the first breaks one of them.
    const struct {
        const char *name;
        QString sheet;
        QString file;
        QByteArray content;
        QString twin; // empty: none
        QByteArray twinContent;
    } cases[] = {
        { "object, made compact", "S1", "a.bin", "{ \"k\" : [1, 2.5, \"t\"] }", "a.json",
          R"({"k":[1,2.5,"t"]})" },
        { "array", "S1", "b.bin", "[1]", "", "" },
        { "not JSON", "S1", "c.bin", "{", "", "" },
        { "sheet without data checks", "S2", "d.bin", "{}", "", "" },
        { "no such sheet", "S9", "e.bin", "{}", "", "" },
        { "no .bin suffix", "S1", "f.bin.page", "{}", "", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path(c.file), c.content));
        // The signal is emitted directly, without an export. The files are checked right after it,
        // so the handler has to finish before emit returns.
        emit report->sig_exportSheetBinData(c.sheet, dir(), path(c.file));
        EXPECT_EQ(readFile(path(c.file)), c.content) << "the page file stays";
        if (!c.twin.isEmpty()) {
            EXPECT_EQ(readFile(path(c.twin)), c.twinContent);
        }
    }
    QStringList expected = { "a.bin", "a.json", "b.bin", "c.bin", "d.bin", "e.bin",
                             "f.bin.page" };
    // The loop checks only the twins that are expected; this listing catches any that should not
    // have been written.
    EXPECT_EQ(filesIn(dir()), expected);
}

// ---- Expander clean-up ----

TEST_F(ExportTest, MoreThanTheThresholdOfExpandersAreDeletedOnTheReportsOwnPool)
{
    // The first sheet lists one expander per row; the title adds one. With
    // every value twice and equal values joined, each pair keeps one
    // expander in the list and hands the other to the grouped ones.
    const int globalMax = QThreadPool::globalInstance()->maxThreadCount();
    const int threshold = HTabulex::ParallelDeleteThreshold;
    // Only the size of a single engine's list is compared with the threshold. With pairs at the
    // threshold T, the first engine holds T listed and T - 1 grouped expanders, more than T
    // together, and still keeps them. In the first case the second sheet's expanders do not tip
    // the balance either.
    const struct {
        const char *name;
        int expanders;
        bool pairs;
        int leftAfter;
        int groupedAfter;
    } cases[] = {
        { "at the threshold they stay with the engine", threshold, false, threshold, 0 },
        { "one more and they are deleted", threshold + 1, false, 0, 0 },
        { "grouped ones stay with the engine below the threshold", threshold, true, threshold,
          threshold - 1 },
        { "and are deleted with the others above it", threshold + 1, true, 0, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QVariant> rows;
        // The title takes one expander, so one value fewer is needed. For pairs each value is
        // added twice: N - 1 values give 2(N - 1) rows, which leave N - 1 joined expanders plus
        // the title in the list and N - 1 grouped ones.
        for (int i = 0; i < c.expanders - 1; ++i) {
            rows.append(i);
            if (c.pairs)
                rows.append(i);
        }
        make(2, rows);
        design(0)->getDBCellDataP(HCell(1, 2), true)->setDataListToGroup(c.pairs);
        design(1)->setSingleCellText(1, 1, QStringLiteral("second"), QString());

        ASSERT_EQ(run(dir(), false, false), 0);
        // The engines themselves stay in the report after the clean-up; only their expanders are
        // deleted.
        ASSERT_EQ(report->expandEngineList().size(), 2);
        EXPECT_EQ(report->expandEngineList().at(0)->m_allExpanderList.size(), c.leftAfter);
        EXPECT_EQ(report->expandEngineList().at(0)->m_groupedExpanders.size(), c.groupedAfter);
        EXPECT_EQ(report->expandEngineList().at(1)->m_allExpanderList.isEmpty(),
                  c.leftAfter == 0)
            << "every engine's list goes";
        EXPECT_EQ(report->reportSheetList().size(), 2) << "the output sheets stay";
        // The clean-up must not change the thread limit of the global pool, which other code in
        // the process shares.
        EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), globalMax);
        // TearDown's count shows each expander was deleted exactly once.
    }
}

// ---- Writers after the export ----

TEST_F(ExportTest, NeedExportCellsListTheOutputTextsOfExistingSheets)
{
    make(1);
    ASSERT_EQ(run(dir(), false, false), 0);
    // X is the column and Y the row. The list 1, 2, 3 starts at A2, so (1, 3) holds "2". A cell
    // without content, such as (9, 9), is still listed with an empty text, and the order is that
    // of the request, not of the sheet.
    const struct {
        const char *name;
        QMap<QString, QList<HCell>> cells;
        QByteArray file;
    } cases[] = {
        { "only a sheet that was not generated", { { "Gone", { HCell(1, 1) } } }, "[]" },
        { "cells in list order, a missing sheet left out",
          { { "Gone", { HCell(1, 1) } }, { "S1", { HCell(1, 3), HCell(1, 1), HCell(9, 9) } } },
          R"([{"SheetName":"S1","Cells":[{"X":1,"Y":3,"T":"2"},{"X":1,"Y":1,"T":"Title"},)"
          R"({"X":9,"Y":9,"T":""}]}])" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        report->needExportCellsMap() = c.cells;
        // The file starts out longer than the "[]" of the first case, so old bytes would remain at
        // the end if the writer did not truncate it.
        ASSERT_TRUE(writeFile(path(QStringLiteral("cells.json")), "longer content before"));
        report->saveReportNeedExportCellsInfo(path(QStringLiteral("cells.json")));
        EXPECT_EQ(readFile(path(QStringLiteral("cells.json"))), c.file);
    }
    report->saveReportNeedExportCellsInfo(path(QStringLiteral("no/such/folder/cells.json")));
    EXPECT_EQ(errorOf(dir()), QString()) << "skipped without a message";
}

TEST_F(ExportTest, TheReportModelIsWrittenAndAFailureSaysSo)
{
    make(1);
    ASSERT_EQ(run(dir(), false, false), 0);
    report->saveReportModelJson(path(QStringLiteral("model.rpt")));
    EXPECT_EQ(HTabulex::s_errorID, 0);
    EXPECT_EQ(errorOf(dir()), QString());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("model.rpt"))));
    // The options go to a second file beside the model, named after it.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("modelOption.json"))));

    report->saveReportModelJson(path(QStringLiteral("no/such/folder/model.rpt")));
    EXPECT_EQ(HTabulex::s_errorID, 3012);
    // The error file lands in the directory of the earlier export run, not in the folder where the
    // model should have gone.
    EXPECT_EQ(errorOf(dir()), errorText(3012, QStringLiteral("写报表模型文件失败。")));
}

// ---- Loading templates ----

TEST_F(ExportTest, LoadingATemplateReturnsTheLoadersError)
{
    {
        // The inner scope destroys this report before anything is loaded, so the name read back
        // later can come only from the file.
        HTabulex saved(nullptr, 1);
        saved.getDBSheetByIndex(0)->setSheetName(QStringLiteral("Kept"));
        ASSERT_EQ(saved.saveToFile(path(QStringLiteral("good.cel"))), 0);
    }
    ASSERT_TRUE(writeFile(path(QStringLiteral("bad.cel")), "{ not a template"));
    ASSERT_TRUE(writeFile(path(QStringLiteral("made.rpt")), "{}"));
    // The path exists but cannot be opened as a file, which separates error 3011 from 3010 for a
    // path that does not exist.
    ASSERT_TRUE(QDir(dir()).mkdir(QStringLiteral("folder.cel")));
    const struct {
        const char *name;
        QString file;
        int id;
        QString info;
    } cases[] = {
        { "a template", "good.cel", 0, "" },
        { "damaged", "bad.cel", 3009, "模板文件格式出错。" },
        { "missing", "none.cel", 3010, "模板文件不存在。" },
        { "cannot be opened", "folder.cel", 3011, "模板文件打开错误。" },
        { "not a report model", "made.rpt", 3009, "模板文件格式出错。" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        report = std::make_unique<HTabulex>(nullptr, 1);
        const QString errors = path(QStringLiteral("errors_") + c.file);
        // No export runs here to set the directory for error files, so the test names it. Each
        // case has its own, which keeps an error of one case from being read in the next.
        g_currExportJsonPath = errors;
        HTabulex::s_errorID = 0;
        EXPECT_EQ(report->loadFromFile(path(c.file)), c.id);
        EXPECT_EQ(HTabulex::s_errorID, c.id);
        EXPECT_EQ(errorOf(errors), c.id == 0 ? QString() : errorText(c.id, c.info));
        if (c.id == 0) {
            EXPECT_EQ(report->mainDBSheetName(), QStringLiteral("Kept"));
        }
        // The key is the file name with ".cel" taken out, so good.cel is found under "good", while
        // made.rpt keeps its full name. The entry is there even when loading failed.
        EXPECT_EQ(HTabulex::s_otherTabulexList.value(QFileInfo(c.file).fileName().remove(".cel")),
                  report.get())
            << "registered under its name either way";
        // The list still points to this report, which the next round replaces, so it is cleared in
        // every round and not just in TearDown.
        dropOtherReports();
    }
}

} // namespace
