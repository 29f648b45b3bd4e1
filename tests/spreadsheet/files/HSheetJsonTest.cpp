/*
 * Exercises HSheetJson by exporting small sheets and comparing the files and JSON texts it
 * produces. The usual path is to build an ExportBook, fill its sheets, set page breaks, export,
 * then parse the result again with rapidjson and check members, numbering and file names. The
 * fixture points the global g_currExportJsonPath at a temporary directory and puts the old value
 * back afterwards. Page breaks, signal connections and spies have to be in place before the export
 * call, because the pages are cut and the hooks are fired during it.
 */
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPair>
#include <QRect>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <initializer_list>

#include "spreadsheet/files/HSheetJson.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/JsonText.h"
#include "tests/support/TestSupport.h"

using rapidjson::Document;
using rapidjson::Value;

namespace {

// A host that records failure reports and, when asked, paints a watermark.
class ExportBook : public HSpreadsheet
{
public:
    explicit ExportBook(int sheetCount)
        : HSpreadsheet(nullptr, sheetCount)
    {
    }
    // Keeps each report as an (id, message) pair in call order, so a test can check both the
    // wording and which failure came first.
    void exportErrorInfoFile(int id, const QString &message) override
    {
        reports.append(qMakePair(id, message));
    }
    void setErrorID(int id) override { ids.append(id); }
    // Both watermark questions are answered from the one flag, so a test switches the whole
    // feature on with a single assignment.
    bool isDrawWatermark() override { return watermark; }
    bool isShowWatermarkInPreview() override { return watermark; }
    // A solid red fill makes the painting provable: one pixel read back from the written image
    // shows that this override ran.
    void drawWatermark(QPainter &painter, const QRect &r) override
    {
        painter.fillRect(r, Qt::red);
    }

    QList<QPair<int, QString>> reports;
    QList<int> ids;
    bool watermark = false;
};

// Manual breaks before the given rows, then the sheet's page lines.
void breakRowsAt(HSheet &sheet, std::initializer_list<int> rows)
{
    // A break at row r makes r the first row of a new page. With {4, 8} the pages are rows 1 to 3,
    // rows 4 to 7, and row 8 to the end. The flags are all set first, so one calcPageInfo call
    // lays out the final state.
    for (int r : rows)
        sheet.setRowManualPaging(r, true);
    sheet.calcPageInfo(nullptr, nullptr);
}

// Column counterpart of breakRowsAt: a break at 5 ends the first page after column 4 and starts
// the next one with column 5.
void breakColumnsAt(HSheet &sheet, std::initializer_list<int> columns)
{
    for (int c : columns)
        sheet.setColManualPaging(c, true);
    sheet.calcPageInfo(nullptr, nullptr);
}

// x is the column and y the row. The fourth argument stays empty here; the rich text cell in the
// CellObject test passes its HTML there.
void setText(HSheet &sheet, int x, int y, const QString &text)
{
    sheet.setSingleCellText(x, y, text, QString());
}

// The cells of a page as "column,row:text" in array order.
QString cellsText(const Value &page)
{
    QStringList parts;
    // rapidjson asserts when operator[] names an absent member, so a page without cells is turned
    // into a marker text that simply fails the comparison.
    if (!page.HasMember("Cells"))
        return QStringLiteral("(no cells)");
    for (const Value &cell : page["Cells"].GetArray()) {
        const Value &n = cell["N"];
        // The cell text is substituted last. Put in earlier, a text holding something like "%2"
        // would be taken for a placeholder by the next arg call.
        parts << QStringLiteral("%1,%2:%3")
                     .arg(n[0].GetInt())
                     .arg(n[1].GetInt())
                     .arg(cell.HasMember("T") ? QString::fromUtf8(cell["T"].GetString())
                                              : QString());
    }
    return parts.join(QLatin1Char(' '));
}

// The cell object written at a page position; null when there is none.
const Value *pageCellAt(const Value &page, int pageColumn, int pageRow)
{
    // The page must have a "Cells" member, which the pages of a form sheet lack. The result points
    // into the parsed document, so the caller has to keep that Document in a variable for as long
    // as it uses the cell.
    for (const Value &cell : page["Cells"].GetArray()) {
        if (cell["N"][0].GetInt() == pageColumn && cell["N"][1].GetInt() == pageRow)
            return &cell;
    }
    return nullptr;
}

// The export directory lies one level below the temporary directory, and allFiles lists from the
// upper level. A file that escapes the export directory through a ".." therefore still shows up in
// the comparison.
class HSheetJsonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test exports without a
        // usable directory.
        ASSERT_TRUE(parent.isValid());
        ASSERT_TRUE(QDir(parent.path()).mkdir(QStringLiteral("export")));
        // The path is a global shared by the whole test program. It is saved before it is
        // overwritten so that TearDown can hand later tests the value they would have seen.
        m_previousExportPath = g_currExportJsonPath;
        g_currExportJsonPath = dir();
    }
    void TearDown() override { g_currExportJsonPath = m_previousExportPath; }

    QString dir() const { return parent.path() + QStringLiteral("/export"); }
    QString path(const QString &name) const { return dir() + QLatin1Char('/') + name; }

    // Every file below the temporary parent, relative to it, sorted.
    QStringList allFiles() const
    {
        // Only files are collected, hidden ones included; directories that a test creates itself
        // do not appear in the list.
        QStringList files;
        QDirIterator it(parent.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(parent.path()).relativeFilePath(it.next());
        // QDirIterator promises no order, so sorting is what makes exact list comparisons
        // possible. The order goes by character code, which puts '%' before '_' in the expected
        // lists.
        files.sort();
        return files;
    }

    // Parses one file of the export directory. The function returns a value, so it cannot use the
    // ASSERT macros, which return void; a file that cannot be opened is recorded with ADD_FAILURE
    // and an empty object is returned.
    Document readJson(const QString &name) const
    {
        QFile file(path(name));
        Document doc;
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "missing " << name.toStdString();
            doc.SetObject();
            return doc;
        }
        const QByteArray bytes = file.readAll();
        // Parse copies the strings into the document's own allocator, so the returned Document
        // stays valid after the byte array is gone.
        doc.Parse(bytes.constData(), size_t(bytes.size()));
        EXPECT_FALSE(doc.HasParseError()) << name.toStdString();
        return doc;
    }

    // Sheets "first" of two pages and "second" of three.
    static void twoAndThreePages(HSheet &first, HSheet &second)
    {
        // The break at 6 cuts the first sheet into two pages, the breaks at 4 and 8 cut the second
        // into three, which gives five pages in the whole export.
        first.setSheetName(QStringLiteral("first"));
        second.setSheetName(QStringLiteral("second"));
        breakRowsAt(first, {6});
        breakRowsAt(second, {4, 8});
    }

    // Taking the list by value lets a test write the sheets in braces while saveToJsonFile still
    // receives a named list. A new HSheetJson is made for each call, so nothing held in the object
    // carries over to the next export. The result is 0 on success, otherwise an error id.
    int exportSheets(QList<HSheet *> sheets)
    {
        HSheetJson json;
        return json.saveToJsonFile(sheets, dir(), QStringLiteral("exportReport.json"));
    }

    QTemporaryDir parent;
    QString m_previousExportPath;
};

} // namespace

// ---- Files and numbering ----

TEST_F(HSheetJsonTest, PagesAreNumberedAcrossSheets)
{
    ExportBook book(2);
    HSheet &first = *book.getSheetByIndex(0);
    HSheet &second = *book.getSheetByIndex(1);
    twoAndThreePages(first, second);
    // The spy has to exist before the export starts, since it records only signals emitted after
    // its construction.
    QSignalSpy written(&book, &HSpreadsheet::sig_exportSheetBinData);

    EXPECT_EQ(exportSheets({&first, &second}), 0);

    // Export order and alphabetical order are the same for these names, so one list serves both
    // the sorted directory listing and the page numbers below.
    const QStringList names = {"first_1", "first_2", "second_1", "second_2", "second_3"};
    QStringList expectedFiles;
    for (const QString &name : names)
        expectedFiles << QStringLiteral("export/exportReport_%1.bin").arg(name);
    EXPECT_EQ(allFiles(), expectedFiles);
    ASSERT_EQ(written.count(), 5);
    // Entry 2 is the third page written, the first page of the second sheet. Its three arguments
    // are the sheet name, the export directory and the full file path.
    EXPECT_EQ(written.at(2).at(0).toString(), "second");
    EXPECT_EQ(written.at(2).at(1).toString(), dir());
    // The path in the signal keeps a "." component between directory and file name. The comparison
    // is textual, so the expected value has to contain it too.
    EXPECT_EQ(written.at(2).at(2).toString(), dir() + "/./exportReport_second_1.bin");

    for (int k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names.at(k).toStdString());
        const Document doc = readJson("exportReport_" + names.at(k) + ".bin");
        EXPECT_EQ(doc["totalPageCount1"].GetInt(), 5);
        EXPECT_EQ(doc["TotalPageCount"].GetInt(), 5);
        // Two numberings meet here: "Index" in SheetInfos is the position of the sheet, while
        // "Index" of a page runs on over the sheets. The first page of the second sheet has page
        // index 3 but belongs to sheet 2.
        EXPECT_EQ(TestSupport::compact(doc["SheetInfos"]),
                  R"([{"SheetName":"first","PageCount":2,"Index":1},)"
                  R"({"SheetName":"second","PageCount":3,"Index":2}])");
        EXPECT_EQ(doc["SheetCount"].GetInt(), 2);
        // This check is fatal because the next statement indexes the array, and rapidjson asserts
        // on an index out of range.
        ASSERT_EQ(doc["Pages"].Size(), 1u);
        const Value &page = doc["Pages"][0];
        EXPECT_EQ(page["Index"].GetInt(), k + 1);
        EXPECT_EQ(QString::fromUtf8(page["SheetName"].GetString()), k < 2 ? "first" : "second");
        // Shapes stand on the first page of each sheet only.
        EXPECT_EQ(page.HasMember("Shapes"), k == 0 || k == 2);
    }

    // Root members in their fixed order; rows 4..7 of the second sheet's
    // second page.
    const Document doc = readJson("exportReport_second_2.bin");
    // rapidjson keeps members in insertion order, so joining the names checks the sequence as well
    // as the set.
    QStringList keys;
    for (const auto &m : doc.GetObject())
        keys << m.name.GetString();
    EXPECT_EQ(keys.join(' '), "totalPageCount1 FontList ColorList CellTypeInfoList TotalPageCount "
                              "SheetInfos SheetCount Pages");
    const Value &page = doc["Pages"][0];
    EXPECT_EQ(page["Rows"]["Count"].GetInt(), 4);
    // columnCount includes the header column 0, which is not part of the page, hence the minus
    // one.
    EXPECT_EQ(page["Columns"]["Count"].GetInt(), first.columnCount() - 1);
    // Default margins of 20 millimetres at 96 dots per inch.
    EXPECT_EQ(page["StartPointX"].GetInt(), int(20 * g_logicalDpiX / 25.4));
}

TEST_F(HSheetJsonTest, SubReportSheetGetsItsOwnFile)
{
    ExportBook book(3);
    HSheet &main = *book.getSheetByIndex(0);
    HSheet &sub = *book.getSheetByIndex(1);
    HSheet &last = *book.getSheetByIndex(2);
    main.setSheetName(QStringLiteral("main"));
    sub.setSheetName(QStringLiteral("sub"));
    last.setSheetName(QStringLiteral("last"));
    sub.setSubReportSheet(true);
    breakRowsAt(main, {5});
    breakRowsAt(sub, {5});
    // The same colour is used as a background in the main sheet and as a font colour in the
    // sub-report sheet, while the sub-report's own background is new. This shows both reuse of an
    // index and the adding of one.
    main.setSingleCellBKColor(1, 1, 0xFF102030);
    sub.setSingleCellBKColor(1, 1, 0xFF405060);
    sub.setSingleCellFontColor(1, 2, 0xFF102030);

    EXPECT_EQ(exportSheets({&main, &sub, &last}), 0);

    // The sub-report sheet has two pages but yields a single file, named after the sheet without
    // prefix or page number.
    EXPECT_EQ(allFiles(), QStringList({"export/exportReport_last_1.bin",
                                       "export/exportReport_main_1.bin",
                                       "export/exportReport_main_2.bin", "export/sub.json"}));
    // Skipped in the main pass, the sub-report sheet still counts in the
    // sheet count and in the positions of the sheets after it.
    const Document lastPage = readJson("exportReport_last_1.bin");
    // The main sheet took page indexes 1 and 2, so this page is 3; the two sub-report pages are
    // not counted. The 3 in SheetInfos below is a different number, the sheet's position in the
    // list.
    EXPECT_EQ(lastPage["Pages"][0]["Index"].GetInt(), 3);
    EXPECT_EQ(lastPage["SheetCount"].GetInt(), 3);
    EXPECT_EQ(TestSupport::compact(lastPage["SheetInfos"]),
              R"([{"SheetName":"main","PageCount":2,"Index":1},)"
              R"({"SheetName":"last","PageCount":1,"Index":3}])");

    const Document subPage = readJson("sub.json");
    // The sub-report has a numbering of its own: its first page is 1 again, and its total counts
    // its own two pages only.
    EXPECT_EQ(subPage["Pages"][0]["Index"].GetInt(), 1);
    EXPECT_EQ(subPage["TotalPageCount"].GetInt(), 2);
    EXPECT_EQ(TestSupport::compact(subPage["SheetInfos"]),
        R"([{"SheetName":"sub","PageCount":2,"Index":1}])");
    // The colour table runs on from the main pass: the main sheet's colour
    // keeps its index, the new one follows it.
    const Document mainPage = readJson("exportReport_main_1.bin");
    const Value &mainCell = *pageCellAt(mainPage["Pages"][0], 1, 1);
    const Value &subColors = subPage["ColorList"];
    const Value &subCell = *pageCellAt(subPage["Pages"][0], 1, 1);
    EXPECT_EQ(subColors[subCell["BC"].GetInt()].GetString(), colorToString(0xFF405060));
    EXPECT_GT(subCell["BC"].GetInt(), mainCell["BC"].GetInt());
    // Element 19 of "N" holds the index of the font colour. It must equal the main cell's
    // background index, since both cells use 0xFF102030.
    EXPECT_EQ((*pageCellAt(subPage["Pages"][0], 1, 2))["N"][19].GetInt(), mainCell["BC"].GetInt());
}

TEST_F(HSheetJsonTest, EmptyListWritesNothing)
{
    // Having nothing to export counts as success: the result is 0 and no file appears.
    EXPECT_EQ(exportSheets({}), 0);
    EXPECT_EQ(allFiles(), QStringList());
}

TEST_F(HSheetJsonTest, UnwritableFilesAreReportedAndTheRestWritten)
{
    ExportBook book(2);
    HSheet &s = *book.getSheetByIndex(0);
    HSheet &sub = *book.getSheetByIndex(1);
    s.setSheetName(QStringLiteral("s"));
    sub.setSheetName(QStringLiteral("sub"));
    sub.setSubReportSheet(true);
    breakRowsAt(s, {5});
    // A directory where a file should go cannot be replaced by the file.
    ASSERT_TRUE(QDir(dir()).mkdir(QStringLiteral("exportReport_s_1.bin")));
    ASSERT_TRUE(QDir(dir()).mkdir(QStringLiteral("sub.json")));

    // Two failures occur, but only one can be returned: the result is the sub-report's error,
    // although the page file failed first. The host receives both, in the order they happened.
    EXPECT_EQ(exportSheets({&s, &sub}), int(HSheetJson::ErrorSubReportFile));

    EXPECT_TRUE(QFile::exists(path("exportReport_s_2.bin")));
    // The failed first page still uses up its number, so the second page keeps index 2 instead of
    // moving up.
    EXPECT_EQ(readJson("exportReport_s_2.bin")["Pages"][0]["Index"].GetInt(), 2);
    EXPECT_EQ(book.ids, QList<int>({3002, 3017}));
    ASSERT_EQ(book.reports.size(), 2);
    EXPECT_EQ(book.reports.at(0).second, QStringLiteral("导出报表数据json失败。"));
    EXPECT_EQ(book.reports.at(1).second, QStringLiteral("生成子报表json文件失败。"));
}

// ---- File names from sheet names ----

// Each page file repeats the export's shared part; an export that would
// repeat it past the bound writes no page at all, in both forms, and says
// why. The bound counts the shared part times the pages, not the pages.
TEST_F(HSheetJsonTest, RepeatedSharedPartIsBounded)
{
    // Scope guard for a limit that is static in HSheetJson. The destructor restores it even when a
    // fatal assertion leaves the test early; otherwise the small limit would apply to later tests.
    struct Bound {
        // The old limit is read in the initializer list, which runs before the body sets the new
        // one.
        explicit Bound(qint64 bytes) : saved(HSheetJson::maxRepeatedHeadBytes())
        {
            HSheetJson::setMaxRepeatedHeadBytes(bytes);
        }
        ~Bound() { HSheetJson::setMaxRepeatedHeadBytes(saved); }
        qint64 saved;
    };
    ExportBook book(2);
    HSheet &first = *book.getSheetByIndex(0);
    HSheet &second = *book.getSheetByIndex(1);
    twoAndThreePages(first, second);

    // The shared part of these five pages is a few hundred bytes.
    {
        // With a shared part of, say, 300 bytes the five pages repeat 1500 bytes. That is below
        // this limit of 2000 and above the limit of 500 in the second block, so the same sheets
        // pass here and fail there.
        Bound bound(5 * 400);
        EXPECT_EQ(exportSheets({&first, &second}), 0);
        EXPECT_EQ(allFiles().size(), 5);
    }
    // The files of the successful export have to go, or the empty listing below could not prove
    // that the second one wrote nothing. removeRecursively deletes the directory itself too, so it
    // is created again.
    QDir(dir()).removeRecursively();
    QDir().mkpath(dir());
    {
        Bound bound(5 * 100);
        EXPECT_EQ(exportSheets({&first, &second}), int(HErrorIds::PageJsonTooLarge));
        EXPECT_EQ(allFiles(), QStringList());
        QList<QByteArray> texts;
        QList<QString> names;
        QList<HSheet *> sheets{&first, &second};
        HSheetJson().saveToJsonStream(sheets, dir(), texts, names, true);
        EXPECT_TRUE(texts.isEmpty());
        EXPECT_TRUE(names.isEmpty());
    }
    // One id for each refused export, first the file form and then the stream form; the export
    // under the larger limit adds none.
    EXPECT_EQ(book.ids, QList<int>({3037, 3037}));
    ASSERT_FALSE(book.reports.isEmpty());
    EXPECT_EQ(book.reports.last().second, QStringLiteral("页面JSON超出大小上限。"));
}

TEST_F(HSheetJsonTest, HostileSheetNamesStayInsideTheExportDirectory)
{
    ExportBook book(2);
    // Watermark, cell image, page file and sub-report file all take their names from the sheet
    // name, so the test brings about one of each kind.
    book.watermark = true;
    HSheet &evil = *book.getSheetByIndex(0);
    HSheet &sub = *book.getSheetByIndex(1);
    evil.setSheetName(QStringLiteral("../evil"));
    sub.setSheetName(QStringLiteral("../../sub"));
    sub.setSubReportSheet(true);
    evil.setSingleCellType(2, 2, HStyle::DecliningLine);
    setText(evil, 2, 2, QStringLiteral("a|b"));
    // The handler claims each cell it is asked about for image export, which makes the cell
    // picture file appear. isChart, its last argument, is left untouched.
    QObject::connect(&book, &HSpreadsheet::sig_exportCellImage,
                     [](HSheet *, int, int, bool &isExport, bool &) { isExport = true; });

    EXPECT_EQ(exportSheets({&evil, &sub}), 0);

    for (const QString &file : allFiles()) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(file.startsWith("export/")) << "written outside the export directory";
        // "export/" is seven characters long, so mid(7) is the remainder of the path; a slash in
        // it would mean a subdirectory.
        EXPECT_FALSE(file.mid(7).contains('/')) << "written below the export directory";
    }
    // Each dot becomes %2E and the slash %2F, so "../evil" turns into one plain file name
    // component, "%2E%2E%2Fevil".
    EXPECT_TRUE(QFile::exists(path("exportReport_%2E%2E%2Fevil_1.bin")));
    EXPECT_TRUE(QFile::exists(path("%2E%2E%2Fevil_watermark_0.png")));
    EXPECT_TRUE(QFile::exists(path("%2E%2E%2Fevil_cell_1")));
    EXPECT_TRUE(QFile::exists(path("%2E%2E%2F%2E%2E%2Fsub.json")));
    // The texts keep the real name.
    EXPECT_STREQ(readJson("exportReport_%2E%2E%2Fevil_1.bin")["Pages"][0]["SheetName"].GetString(),
                 "../evil");
}

// Names that one cleaned form would join must keep one file each, or a
// later sheet silently overwrites an earlier one's pages.
TEST_F(HSheetJsonTest, DistinctSheetNamesGiveDistinctFiles)
{
    ExportBook book(4);
    // Replacing the slash by an underscore would make "a/b" and "a_b" collide. The third name
    // already looks like the encoded form of the first, so it stays distinct only because the
    // percent sign is encoded as well: "a%2Fb" becomes "a%252Fb".
    const QString names[] = {"a/b", "a_b", "a%2Fb", "a\\b"};
    QList<HSheet *> sheets;
    for (int i = 0; i < 4; ++i) {
        HSheet *sheet = book.getSheetByIndex(i);
        sheet->setSheetName(names[i]);
        sheets << sheet;
    }

    EXPECT_EQ(exportSheets(sheets), 0);

    // The list is in sorted order, not sheet order: "a%252Fb" precedes "a%2Fb" because '5' sorts
    // before 'F'.
    EXPECT_EQ(allFiles(), QStringList({"export/exportReport_a%252Fb_1.bin",
                                       "export/exportReport_a%2Fb_1.bin",
                                       "export/exportReport_a%5Cb_1.bin",
                                       "export/exportReport_a_b_1.bin"}));
    EXPECT_STREQ(readJson("exportReport_a%2Fb_1.bin")["Pages"][0]["SheetName"].GetString(), "a/b");
    EXPECT_STREQ(readJson("exportReport_a_b_1.bin")["Pages"][0]["SheetName"].GetString(), "a_b");
}

// The directory part of the given file name is a path below the export
// directory, whatever it holds.
TEST_F(HSheetJsonTest, FileNameDirectoryStaysBelowTheExportDirectory)
{
    // The target directories exist before the export, including one whose components are literally
    // named %2E%2E, the encoded form of a parent step.
    ASSERT_TRUE(QDir(dir()).mkpath(QStringLiteral("sub")));
    ASSERT_TRUE(QDir(dir()).mkpath(QStringLiteral("%2E%2E/%2E%2E")));
    ASSERT_TRUE(QDir(dir()).mkpath(QStringLiteral("abs")));
    // Each row shows one treatment of the directory part: ".." components are encoded, a leading
    // slash is dropped, and "." components vanish. The base name then gets the sheet name and page
    // number, so "r.json" becomes "r_s_1.bin".
    const struct {
        const char *name;
        QString fileName;
        QString file; // below the temporary parent
    } cases[] = {
        {"bare name", "exportReport.json", "export/exportReport_s_1.bin"},
        {"subdirectory", "sub/r.json", "export/sub/r_s_1.bin"},
        {"parents", "../../r.json", "export/%2E%2E/%2E%2E/r_s_1.bin"},
        {"absolute", "/abs/r.json", "export/abs/r_s_1.bin"},
        {"dot components", "./sub/./r.json", "export/sub/r_s_1.bin"},
    };
    ExportBook book(1);
    HSheet &s = *book.getSheetByIndex(0);
    s.setSheetName(QStringLiteral("s"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<HSheet *> sheets {&s};
        HSheetJson json;
        EXPECT_EQ(json.saveToJsonFile(sheets, dir(), c.fileName), 0);
        EXPECT_EQ(allFiles(), QStringList({c.file}));
        // The file is removed so that the exact listing of the next case contains only that case's
        // own output.
        QFile::remove(parent.path() + QLatin1Char('/') + c.file);
    }
}

// ---- Page layout ----

TEST_F(HSheetJsonTest, FixedColumnsAndRowsOnLaterPages)
{
    ExportBook book(1);
    HSheet &sheet = *book.getSheetByIndex(0);
    // Counts include the header row and column 0, so this sheet has data columns 1 to 6 (A to F)
    // and data rows 1 to 4. The fixed counts below work the same way.
    sheet.setColumnCount(7);
    sheet.setRowCount(5);
    sheet.setFixedColumnCount(3); // data columns 1 and 2 are fixed
    sheet.setFixedRowCount(2);    // data row 1 is fixed
    // Each cell holds its own sheet address as text. In the output of cellsText the numbers are
    // then the position on the page and the text tells which sheet cell was put there.
    for (int y = 1; y < 5; ++y) {
        for (int x = 1; x < 7; ++x)
            setText(sheet, x, y, HSheet::HCellToCellIndex(HCell(x, y)));
    }
    sheet.setSingleCellHidedData(5, 1, true); // in the fixed row
    sheet.setSingleCellHidedData(5, 3, true); // in the page area
    // Cell A3 lies in the fixed columns and is to appear on the first page only.
    sheet.getCellDataP(1, 3)->setShowEveryPage(false);
    breakColumnsAt(sheet, {5});

    // Exports to memory and returns one string per page. The lambda changes the sheet itself, so
    // it sets all three options on each call and nothing is left over from the call before.
    const auto pages = [&sheet](bool repeat, bool printHided) {
        sheet.pageSetupInfo().m_isPrintFixedCols = repeat;
        sheet.pageSetupInfo().m_isPrintFixedRows = repeat;
        sheet.pageSetupInfo().m_isPrintHidedData = printHided;
        HSheetJson json;
        QList<HSheet *> sheets {&sheet};
        QList<QByteArray> texts;
        QList<QString> names;
        json.saveToJsonStream(sheets, QString(), texts, names, true);
        QStringList out;
        for (const QByteArray &text : texts) {
            Document doc;
            doc.Parse(text.constData(), size_t(text.size()));
            out << cellsText(doc["Pages"][0]);
        }
        return out;
    };

    // First page: positions equal sheet positions; the hidden cell of the
    // fixed row is left out, the one in the page area is not.
    const QStringList plain = pages(false, false);
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain.at(0), "1,1:A1 2,1:B1 3,1:C1 4,1:D1 " // corner, fixed row
                           "1,2:A2 2,2:B2 1,3:A3 2,3:B3 1,4:A4 2,4:B4 " // fixed columns
                           "3,2:C2 4,2:D2 3,3:C3 4,3:D3 3,4:C4 4,4:D4"); // page area
    // Later page without repeats: page columns 1 and 2 stay empty, the
    // sheet's column 5 is page column 3.
    // The page starts at row 1, so the fixed row is its own (without the
    // hidden E1).
    EXPECT_EQ(plain.at(1), "4,1:F1 3,2:E2 4,2:F2 3,3:E3 4,3:F3 3,4:E4 4,4:F4");

    // With repeats: the cell shown on the first page only stays away, also
    // where the fixed columns repeat it.
    const QStringList repeated = pages(true, false);
    // Two gaps are the point here: no "3,1:E1", because E1 is hidden data in the fixed row, and no
    // "1,3:A3", because A3 is shown on the first page only. E3 is hidden too but lies in the page
    // area and is written.
    EXPECT_EQ(repeated.at(1), "1,1:A1 2,1:B1 4,1:F1 "
                              "1,2:A2 2,2:B2 2,3:B3 1,4:A4 2,4:B4 "
                              "3,2:E2 4,2:F2 3,3:E3 4,3:F3 3,4:E4 4,4:F4");
    // Printing hidden data brings E1 back. A3 stays away, since its first-page rule is independent
    // of that option.
    EXPECT_EQ(pages(true, true).at(1), "1,1:A1 2,1:B1 3,1:E1 4,1:F1 "
                                       "1,2:A2 2,2:B2 2,3:B3 1,4:A4 2,4:B4 "
                                       "3,2:E2 4,2:F2 3,3:E3 4,3:F3 3,4:E4 4,4:F4");
}

TEST_F(HSheetJsonTest, PageHooksColumnsAndDesignFixedCounts)
{
    ExportBook book(1);
    HSheet &sheet = *book.getSheetByIndex(0);
    sheet.setSheetName(QStringLiteral("s"));
    sheet.setColumnCount(4);
    sheet.setRowCount(3);
    sheet.setFixedRowCount(2);
    sheet.setColumnVisible(2, false);
    sheet.setColumnBKColor(3, 0xFF00FF00);
    // The design counts include the header as well, so 3 and 2 are written as FixColumnCount 2 and
    // FixRowCount 1. No fixed column count is set on the sheet in this test.
    sheet.setDesignFixedCounts(3, 2);
    breakRowsAt(sheet, {2});
    QList<HCell> hookBegins;
    // The hook receives the live root and page objects. New members must use the allocator passed
    // in, because rapidjson values have to share their document's allocator.
    QObject::connect(&book, &HSpreadsheet::sig_exportJsonPageCustomData,
                     [&hookBegins](Value &root, Value &page, Document::AllocatorType &allocator,
                                   int pageIndex, QString, HSheet *, HCell begin, HCell) {
                         hookBegins << begin;
                         page.AddMember("Mine", pageIndex, allocator);
                         // AddMember does not look for an existing name, so adding "Late" on each
                         // page could leave duplicates in a root shared by the pages. pageIndex
                         // starts at 0, unlike the 1-based number in the file name.
                         if (pageIndex == 0)
                             root.AddMember("Late", true, allocator);
                     });

    EXPECT_EQ(exportSheets({&sheet}), 0);

    // Page 1 starts at (1, 1) and is adjusted past the fixed row.
    EXPECT_EQ(hookBegins, QList<HCell>({HCell(1, 2), HCell(1, 2)}));
    const Document doc = readJson("exportReport_s_1.bin");
    const Value &page = doc["Pages"][0];
    // The hidden column 2 keeps its entry with width 0, so later columns stay at their positions
    // in the array. Column 3's "Color" is 0 because it is an index into the colour list, not a
    // colour value.
    EXPECT_EQ(TestSupport::compact(page["Columns"]),
              R"({"Count":3,"ColumnArray":[{"W":)" + QString::number(sheet.getColumnWidth(1))
                  + R"(},{"W":0},{"W":)" + QString::number(sheet.getColumnWidth(3))
                  + R"(,"Color":0}]})");
    EXPECT_EQ(page["FixColumnCount"].GetInt(), 2);
    EXPECT_EQ(page["FixRowCount"].GetInt(), 1);
    EXPECT_EQ(page["Mine"].GetInt(), 0);
    // Added by the hook on the first page, present in the texts of both.
    EXPECT_TRUE(doc["Late"].GetBool());
    EXPECT_TRUE(readJson("exportReport_s_2.bin")["Late"].GetBool());
}

TEST_F(HSheetJsonTest, FormSheetHasNoGrid)
{
    ExportBook book(1);
    HSheet &form = *book.getSheetByIndex(0);
    form.setSheetName(QStringLiteral("form"));
    form.setSheetType(HStyle::SheetType_Form);
    breakRowsAt(form, {5});
    // The rectangle is placed away from the origin so that the form size can be told apart from
    // the rectangle's own size.
    form.getGraphicsSceneP()->addRect(QRectF(10, 20, 300, 400));
    int shapeHooks = 0;
    QObject::connect(&book, &HSpreadsheet::sig_exportJsonShapePluginsCustomData,
                     [&shapeHooks](Value &shapes, Document::AllocatorType &allocator, HSheet *,
                                   int, QString) {
                         ++shapeHooks;
                         shapes.PushBack(7, allocator);
                     });
    // Qt accepts a handler with fewer parameters than the signal, so this one only notes that it
    // was called, which must not happen for a form.
    bool pageHook = false;
    QObject::connect(&book, &HSpreadsheet::sig_exportJsonPageCustomData,
                     [&pageHook]() { pageHook = true; });

    EXPECT_EQ(exportSheets({&form}), 0);

    const Document firstDoc = readJson("exportReport_form_1.bin");
    const Value &first = firstDoc["Pages"][0];
    QStringList keys;
    for (const auto &m : first.GetObject())
        keys << m.name.GetString();
    // Rows, Columns and Cells are absent, which is what separates a form page from a grid page.
    EXPECT_EQ(keys.join(' '), "Index StartPointX StartPointY SheetType SheetName Shapes FormW FormH");
    // The array holds just the value pushed by the hook; the plain rectangle in the scene adds no
    // entry.
    EXPECT_EQ(TestSupport::compact(first["Shapes"]), "[7]");
    // The scene's bounding rectangle includes the pen's half width.
    EXPECT_NEAR(first["FormW"].GetDouble(), 310.5, 0.01);
    EXPECT_NEAR(first["FormH"].GetDouble(), 420.5, 0.01);
    EXPECT_FALSE(readJson("exportReport_form_2.bin")["Pages"][0].HasMember("Shapes"));
    // The break gives two pages, but the shapes are written with the first one only, so the hook
    // runs once.
    EXPECT_EQ(shapeHooks, 1);
    EXPECT_FALSE(pageHook);
}

TEST_F(HSheetJsonTest, WatermarkCoversThePageArea)
{
    ExportBook book(1);
    book.watermark = true;
    HSheet &sheet = *book.getSheetByIndex(0);
    sheet.setSheetName(QStringLiteral("w"));
    sheet.setColumnCount(3);
    sheet.setRowCount(4);
    sheet.setFixedRowCount(2);
    breakRowsAt(sheet, {3});

    EXPECT_EQ(exportSheets({&sheet}), 0);

    const QString second = path("w_watermark_1.png");
    // Watermark files count from 0 and page files from 1, so page file 2 refers to watermark 1.
    // The member holds the full path.
    EXPECT_STREQ(readJson("exportReport_w_2.bin")["Pages"][0]["WatermarkFile"].GetString(),
                 second.toUtf8().constData());
    // Page 1 covers rows 2..2 (after the fixed row), page 2 row 3.
    const QImage image(path("w_watermark_0.png"));
    // The image is as wide as data columns 1 and 2 and as high as row 2 alone; the header and the
    // fixed row 1 add nothing to its size.
    EXPECT_EQ(image.size(), QSize(sheet.getColumnsWidth(1, 2), sheet.getRowsHeight(2, 2)));
    EXPECT_EQ(image.pixel(0, 0), QColor(Qt::red).rgba());
    EXPECT_TRUE(QFile::exists(second));
}

// ---- Page cells ----

TEST(HSheetJsonText, PageTextEscapesAndKeepsSpaceRuns)
{
    // Each pair of spaces becomes one "&nbsp;" and an odd space at the end of a run stays plain,
    // so three give "&nbsp; ". Escaping has to come before this replacement, and the ampersand
    // before the angle brackets, or the entities just produced would be escaped again.
    const struct {
        const char *name;
        QString in, out;
    } cases[] = {
        {"one space", "a b", "a b"},
        {"two spaces", "a  b", "a&nbsp;b"},
        {"three spaces", "a   b", "a&nbsp; b"},
        {"four spaces", "a    b", "a&nbsp;&nbsp;b"},
        {"leading and trailing runs", "  a   ", "&nbsp;a&nbsp; "},
        {"markup shown as text", "<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
        {"ampersand first", "a & b", "a &amp; b"},
        // A literal entity in the data is data, not a space.
        {"literal entity", "&nbsp;", "&amp;nbsp;"},
        {"empty", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HSheetJson::toPageText(c.in), c.out);
    }
}

TEST_F(HSheetJsonTest, CellObject)
{
    ExportBook book(1);
    HSheet &sheet = *book.getSheetByIndex(0);
    sheet.setSheetName(QStringLiteral("c"));
    // A fully dressed cell.
    setText(sheet, 2, 2, QStringLiteral("x  <y>"));
    sheet.setSingleCellAlign(2, 2, HStyle::AlignFlagLeft | HStyle::AlignFlagVCenter);
    sheet.setSingleCellFont(2, 2, HFont(QStringLiteral("DejaVu Sans"), 6, QFont::Bold, true));
    sheet.setSingleCellFontColor(2, 2, 0xFF0000FF);
    // The line widths are given in points and converted to pixels: at 96 dots per inch 0.6 points
    // are 0.8 pixels, and the 1.2 points below are 1.6.
    sheet.setSingleCellLineStyle(2, 2, HStyle::LeftSide, HStyle::DashLine,
                                 0.6 * g_logicalDpiX / 72, QColor(Qt::red));
    sheet.setSingleCellLineStyle(2, 2, HStyle::BottomSide, HStyle::SolidLine,
                                 1.2 * g_logicalDpiX / 72, QColor(Qt::red));
    sheet.setSingleCellLetterSpacing(2, 2, 3);
    sheet.setSingleCellMargin(2, 2, 0x05000200);
    // The merge covers columns 2 to 3 and rows 2 to 4. It shows up in "G" as 2 columns, 3 rows and
    // then the total width and height, computed below as w and h.
    sheet.mergeCells(HCell(2, 2), HCell(3, 4));
    // Alignments, types.
    setText(sheet, 1, 5, QStringLiteral("c"));
    sheet.setSingleCellAlign(1, 5, HStyle::AlignFlagHCenter | HStyle::AlignFlagVCenter);
    setText(sheet, 2, 5, QStringLiteral("r"));
    sheet.setSingleCellAlign(2, 5, HStyle::AlignFlagRight | HStyle::AlignFlagBottom);
    sheet.setSingleCellType(3, 5, HStyle::ProgressBar);
    setText(sheet, 3, 5, QStringLiteral("45"));
    sheet.setSingleCellType(4, 5, HStyle::BarCode);
    setText(sheet, 4, 5, QStringLiteral("12345"));
    sheet.setSingleCellType(5, 5, HStyle::RichText);
    sheet.setSingleCellText(5, 5, QString(), QStringLiteral("<b>a  b</b>"));
    int cellHooks = 0;
    QObject::connect(&book, &HSpreadsheet::sig_exportJsonCellCustomData,
                     [&cellHooks](HSheet *, int, int, int, int, Value &cell,
                                  Document::AllocatorType &allocator, QString) {
                         // Counting the calls lets the end of the test check that the hook ran as
                         // often as there are cells on the page.
                         ++cellHooks;
                         cell.AddMember("Mine", true, allocator);
                     });

    EXPECT_EQ(exportSheets({&sheet}), 0);

    const Document doc = readJson("exportReport_c_1.bin");
    const Value &page = doc["Pages"][0];
    const Value &fonts = doc["FontList"];
    const Value &colors = doc["ColorList"];
    const Value &dressed = *pageCellAt(page, 2, 2);
    const int w = sheet.getColumnsWidth(2, 3);
    const int h = sheet.getRowsHeight(2, 4);
    // Colour indexes in order of first use: red (left pen), blue (font).
    EXPECT_EQ(TestSupport::compact(dressed),
              R"({"T":"x&nbsp;&lt;y&gt;","AH":1,"Mine":true,"G":[2,3,)" + QString::number(w)
                  + "," + QString::number(h)
                  + R"(],"N":[2,2,2,1,0,0,0,0,0,0,0,1,2,0,0,8,1,1,0,1,10],"LS":3,"LCM":5})");
    EXPECT_STREQ(fonts[0].GetString(), "DejaVu Sans");
    // The list writes alpha last, while the cell setters take it first: 0xFF0000FF is opaque blue
    // and appears as "#0000ffff".
    EXPECT_STREQ(colors[0].GetString(), "#ff0000ff");
    EXPECT_STREQ(colors[1].GetString(), "#0000ffff");

    // Centred alignment is expressed by leaving both members out; a reader of the page has to
    // treat their absence as centred.
    EXPECT_FALSE(pageCellAt(page, 1, 5)->HasMember("AH"));
    EXPECT_FALSE(pageCellAt(page, 1, 5)->HasMember("AV"));
    EXPECT_EQ((*pageCellAt(page, 2, 5))["AH"].GetInt(), 2);
    EXPECT_EQ((*pageCellAt(page, 2, 5))["AV"].GetInt(), 32);
    const Value &bar = *pageCellAt(page, 3, 5);
    // The cell text "45" arrives as a number in "Value".
    EXPECT_EQ(TestSupport::compact(bar["ProgressBar"]),
        R"({"Margin":3,"Height":7,"Value":45,"MaxValue":100})");
    EXPECT_STREQ(bar["P"].GetString(), "ProgressBar");
    EXPECT_FALSE(pageCellAt(page, 4, 5)->HasMember("T"));
    // Rich text stays HTML; only its space runs change.
    EXPECT_STREQ((*pageCellAt(page, 5, 5))["T"].GetString(), "<b>a&nbsp;b</b>");
    EXPECT_TRUE((*pageCellAt(page, 5, 5))["RT"].GetBool());
    EXPECT_EQ(cellHooks, int(page["Cells"].Size()));
}

// The page names the default font as the workbook and document writers do:
// the installed font, never the placeholder no machine has.
TEST_F(HSheetJsonTest, FontListNamesTheDefaultFontsInstalledFamily)
{
    ExportBook book(1);
    HSheet &sheet = *book.getSheetByIndex(0);
    sheet.setSheetName(QStringLiteral("f"));
    const QString placeholder = QStringLiteral("DefaultFontName");
    setText(sheet, 1, 1, QStringLiteral("default"));
    sheet.setSingleCellFont(1, 1, HFont(placeholder, 9, -1, false));
    setText(sheet, 2, 1, QStringLiteral("named"));
    sheet.setSingleCellFont(2, 1, HFont(QStringLiteral("DejaVu Sans"), 9, -1, false));
    EXPECT_EQ(exportSheets({&sheet}), 0);

    const Document doc = readJson("exportReport_f_1.bin");
    QStringList families;
    for (const Value &family : doc["FontList"].GetArray())
        families.append(QString::fromUtf8(family.GetString()));
    EXPECT_FALSE(families.contains(placeholder)) << families.join(", ").toStdString();
    // Which family stands in for the placeholder depends on the fonts of the machine, so the
    // expected name is asked from HFont::writtenFamily instead of being spelled out.
    EXPECT_TRUE(families.contains(HFont::writtenFamily(placeholder)))
        << families.join(", ").toStdString();
    EXPECT_TRUE(families.contains(QStringLiteral("DejaVu Sans")))
        << families.join(", ").toStdString();
}

TEST_F(HSheetJsonTest, BackgroundFallsBackToColumnThenRow)
{
    const unsigned int cell = 0xFF111111, column = 0xFF222222, row = 0xFF333333;
    const struct {
        const char *name;
        bool cell, column, row;
        unsigned int expected; // 0: no "BC"
    } cases[] = {
        {"cell wins", true, true, true, cell},
        {"column before row", false, true, true, column},
        {"row alone", false, false, true, row},
        {"column alone", false, true, false, column},
        {"none", false, false, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new book for each case keeps the colours set by one case out of the next.
        ExportBook book(1);
        HSheet &sheet = *book.getSheetByIndex(0);
        setText(sheet, 2, 3, QStringLiteral("v"));
        if (c.cell)
            sheet.setSingleCellBKColor(2, 3, cell);
        if (c.column)
            sheet.setColumnBKColor(2, column);
        if (c.row)
            sheet.setRowBKColor(3, row);
        HSheetJson json;
        QList<HSheet *> sheets {&sheet};
        QList<QByteArray> texts;
        QList<QString> names;
        json.saveToJsonStream(sheets, dir(), texts, names, true);
        ASSERT_EQ(texts.size(), 1);
        Document doc;
        doc.Parse(texts.first().constData(), size_t(texts.first().size()));
        const Value &v = *pageCellAt(doc["Pages"][0], 2, 3);
        // 0 can mean "no colour" in the table because the three test colours are all nonzero. The
        // case ends here since there is no index to look up.
        if (!c.expected) {
            EXPECT_FALSE(v.HasMember("BC"));
            continue;
        }
        ASSERT_TRUE(v.HasMember("BC"));
        // "BC" is a position in the colour list, so the test resolves it and compares the colour.
        // A check of the index alone would not show which of the three colours won.
        EXPECT_EQ(doc["ColorList"][v["BC"].GetInt()].GetString(), colorToString(c.expected));
    }
}

TEST_F(HSheetJsonTest, CellPicturesAreNumberedAcrossSheets)
{
    ExportBook book(2);
    HSheet &one = *book.getSheetByIndex(0);
    HSheet &two = *book.getSheetByIndex(1);
    one.setSheetName(QStringLiteral("one"));
    two.setSheetName(QStringLiteral("two"));
    const QByteArray pic = TestSupport::filledPng(Qt::blue, 4, 4);
    one.setSingleCellBkPic(1, 1, pic);
    one.setSingleCellImageAlignX(1, 1, Qt::AlignHCenter);
    one.setSingleCellImageAlignY(1, 1, Qt::AlignBottom);
    // The marker text has a meaning only for the handler below, which reports such a cell as a
    // chart.
    setText(one, 2, 1, QStringLiteral("$$chart"));
    two.setSingleCellType(1, 1, HStyle::DecliningLine);
    setText(two, 1, 1, QStringLiteral("a|b"));
    book.setCellPicInTopLayer(true);
    // The host decides what becomes a picture. A cell with a background picture or a declining
    // line is exported as an image; a chart cell sets isChart in addition, and then gets no "Pic"
    // member.
    QObject::connect(&book, &HSpreadsheet::sig_exportCellImage,
                     [](HSheet *sheet, int col, int row, bool &isExport, bool &isChart) {
                         const HCellData *p = sheet->getCellDataPConst(col, row);
                         if (p && (p->bkPicIndex() || p->m_cellType == HStyle::DecliningLine))
                             isExport = true;
                         else if (sheet->getCellText(col, row).contains("$$chart"))
                             isExport = isChart = true;
                     });

    EXPECT_EQ(exportSheets({&one, &two}), 0);

    const Document oneDoc = readJson("exportReport_one_1.bin");
    const Value &onePage = oneDoc["Pages"][0];
    const QString first = path("one_cell_1");
    const Value &withPic = *pageCellAt(onePage, 1, 1);
    EXPECT_EQ(QString::fromUtf8(withPic["Pic"].GetString()), first);
    EXPECT_TRUE(withPic["CellPicInTopLayer"].GetBool());
    // Picture alignment is written with Qt's flag values, 4 for AlignHCenter and 64 for
    // AlignBottom. Text alignment has its own values, where bottom is 32.
    EXPECT_EQ(withPic["IH"].GetInt(), 4);
    EXPECT_EQ(withPic["IV"].GetInt(), 64);
    EXPECT_TRUE(withPic["A"].GetBool());
    EXPECT_FALSE(withPic.HasMember("RawImageScale"));
    // A chart is delivered another way and keeps no picture number.
    EXPECT_FALSE(pageCellAt(onePage, 2, 1)->HasMember("Pic"));
    QFile stored(first);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // A background picture reaches the file byte for byte as it was set, without being encoded
    // again.
    EXPECT_EQ(stored.readAll(), pic);

    // The number runs on from the first sheet. It is 2 and not 3 because the chart cell in between
    // did not use one up.
    const QString second = path("two_cell_2");
    const Document twoDoc = readJson("exportReport_two_1.bin");
    EXPECT_STREQ((*pageCellAt(twoDoc["Pages"][0], 1, 1))["Pic"].GetString(),
                 second.toUtf8().constData());
    // The file name has no extension, so the format is given explicitly. This cell had no stored
    // picture; the image was drawn from its declining line.
    EXPECT_FALSE(QImage(second, "PNG").isNull());
}
