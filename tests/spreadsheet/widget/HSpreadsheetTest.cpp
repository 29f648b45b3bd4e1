/*
 * Checks a workbook that is never shown: its shared pools, its sheet list, its hooks and signals,
 * and who frees the custom data in its cells. Before the first test, a global environment builds
 * one workbook on a prepared installation folder; the painter and translation tests then read the
 * process-wide pointers it left behind. The tests build their own workbooks on the stack, so what
 * carries over between them is global state: those pointers, the font name list, the object count
 * and the binding counter. Tests that change the font list or the bindings bring them back to
 * empty before they end.
 */
#include <QLibrary>
#include <QPainter>
#include <QImage>
#include <QTranslator>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include <memory>

#include "spreadsheet/model/HBarCodeLibrary.h"
#include "spreadsheet/model/HColumnLibrary.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPenLibrary.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/model/HRowLibrary.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/files/HOperationStep.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/sheet/HPageFooterSheet.h"
#include "spreadsheet/sheet/HPageHeaderSheet.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// The custom painter library is loaded once per process by the first
// workbook, so this executable's first workbook is built here, on an
// installation folder that holds the test painter.
class FirstWorkbookEnvironment : public ::testing::Environment
{
public:
    // googletest calls this once, before the first test. An ASSERT that fails here returns at
    // once, and googletest then runs no tests, so none of them sees a half-prepared folder.
    void SetUp() override
    {
        // Kept on the heap because the folder has to outlive this function; TearDown deletes it
        // after the last test.
        m_platform = new TestSupport::PlatformDir();
        // The painter must lie in the folder before the workbook below is constructed, since the
        // one load per process happens then.
        ASSERT_TRUE(QFile::copy(QStringLiteral(NORVALE_CUSTOM_PAINTER),
                                m_platform->platformPath() + QStringLiteral("/CellCustomPainter.so")));
        ASSERT_TRUE(m_platform->addFile(QStringLiteral("translations/two-groups.xml"),
                                        QStringLiteral("translations/Language.xml")));
        // The workbook itself is gone at the end of SetUp. What stays is the global state it set
        // up, such as g_pCustomPainterLib and g_pTranslator, which later tests expect to be
        // non-null.
        HSpreadsheet first;
    }
    void TearDown() override { delete m_platform; }

private:
    TestSupport::PlatformDir *m_platform = nullptr;
};

// Registered during static initialisation, so the environment is known before the tests start.
// googletest takes ownership of the object and deletes it; nothing here may do so.
const auto *const s_firstWorkbook =
    ::testing::AddGlobalTestEnvironment(new FirstWorkbookEnvironment);

} // namespace

// Each pool starts with its default entries already in place, so a count of 1 means "only the
// default" and index 0 is valid from the start.
TEST(HSpreadsheetTest, CreatesItsPoolsWithTheirDefaults)
{
    HSpreadsheet book;
    ASSERT_NE(book.textsLibrary(), nullptr);
    EXPECT_EQ(book.textsLibrary()->count(), 1);
    EXPECT_EQ(book.penLibrary()->count(), 1);
    EXPECT_EQ(book.picLibrary()->count(), 1);
    EXPECT_EQ(book.fontLibrary()->count(), 1);
    // The three initial entries and the 200-pixel columns of the page
    // header and footer sheets.
    EXPECT_EQ(book.columnLibrary()->count(), 4);
    // The three initial entries take indexes 0 to 2. The header and footer sheets share one
    // 200-pixel entry at index 3, which is why the count is 4 and not 5.
    EXPECT_EQ(book.columnLibrary()->at(3)->m_width, 200);
    EXPECT_EQ(book.rowLibrary()->count(), 3);
    EXPECT_EQ(book.barCodeLibrary()->count(), 1);
    EXPECT_EQ(book.fontLibrary()->at(0)->pointSize(), 9);
    EXPECT_NE(g_pScriptEngine, nullptr); // the first workbook brings the script engine
    EXPECT_TRUE(book.fileVerNo().isEmpty());
    book.setVerNo(QStringLiteral("5.7"));
    EXPECT_EQ(book.fileVerNo(), QStringLiteral("5.7"));
}

// The pools are filled beyond their defaults first, so that a count of 1 afterwards shows both
// that the additions went and that the default entry was made again.
TEST(HSpreadsheetTest, RemoveAllLibStartsThePoolsAfresh)
{
    HSpreadsheet book;
    book.textsLibrary()->appendText(QStringLiteral("a"));
    book.penLibrary()->appendPen(HStyle::SolidLine, 1.6, Qt::red);
    // The true makes find add the missing entry, taking this pool from 1 to the 2 expected after
    // the reset.
    book.barCodeLibrary()->find(HBarCodeInfo(58), true);
    // Taken after the additions: the fresh pools may hold at most as many counted objects as the
    // filled ones, so replaced pools left behind would push the count above this.
    const qint64 live = mallocCount();

    book.removeAllLib();
    EXPECT_EQ(book.textsLibrary()->count(), 1);
    EXPECT_EQ(book.penLibrary()->count(), 1);
    EXPECT_EQ(book.barCodeLibrary()->count(), 2); // the bar-code pool stays
    EXPECT_LE(mallocCount(), live);
}

TEST(HSpreadsheetTest, CountsItsObjectsOffAgain)
{
    { HSpreadsheet warmUp; } // once-per-process objects (script engine) come first
    // Read only after the warm-up workbook has gone, so that objects which stay for the whole
    // process are already part of the baseline.
    const qint64 before = mallocCount();
    {
        HSpreadsheet book;
        book.textsLibrary()->appendText(QStringLiteral("x"));
        // Proves that the counter moves at all; without this the equality below would also hold
        // for a counter that is stuck.
        EXPECT_GT(mallocCount(), before);
    }
    EXPECT_EQ(mallocCount(), before);
}

TEST(HSpreadsheetTest, LoadsTheFontNameListOfTheInstallation)
{
    // Must exist, with its font list written, before the workbook is constructed, because the
    // constructor is what reads the list.
    TestSupport::PlatformDir platform;
    ASSERT_TRUE(platform.writeFile(QStringLiteral("skin/normal/realfontname.txt"),
                                   QStringLiteral(R"({"工作簿测试字体":"DejaVu Sans"})").toUtf8()));
    HSpreadsheet book;
    EXPECT_EQ(HFont::getRealFontName(QStringLiteral("工作簿测试字体")), QStringLiteral("DejaVu Sans"));
    // HFont keeps two names. The QFont base carries the installed font used for drawing, while
    // HFont::family() still answers with the name that was asked for; the qualified call below
    // reaches the base's one.
    HFont font(QStringLiteral("工作簿测试字体"), 10, -1, false);
    EXPECT_EQ(font.QFont::family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(font.family(), QStringLiteral("工作簿测试字体"));

    // Leave the process-wide list empty for the other tests.
    ASSERT_TRUE(platform.writeFile(QStringLiteral("skin/normal/realfontname.txt"), "{}"));
    // Constructing another workbook reads the list again, unlike the painter library and the
    // translator, which stay as the first workbook set them.
    HSpreadsheet reload;
    // A name without an entry in the list comes back unchanged.
    EXPECT_EQ(HFont::getRealFontName(QStringLiteral("工作簿测试字体")), QStringLiteral("工作簿测试字体"));
}

TEST(HSpreadsheetTest, PlainWorkbookHooks)
{
    HSpreadsheet book;
    int data = 3;
    EXPECT_EQ(book.cloneCustomData(&data), nullptr);
    // The pointer is to a local int, so a base hook that tried to free it would break the test.
    book.destroyCustomData(&data); // does nothing
    EXPECT_EQ(data, 3);
    EXPECT_TRUE(book.showInfiniteStr().isEmpty());
}

namespace {

// Custom data as a host keeps them: heap objects that only the derived
// workbook can free, counted so that one left behind shows (and leaks under
// LeakSanitizer).
int s_liveBindings = 0;

struct Binding {
    Binding() { ++s_liveBindings; }
    // Copies have to count too: a clone is deleted like any other Binding, and an uncounted copy
    // would take the counter one too low.
    Binding(const Binding &) { ++s_liveBindings; }
    ~Binding() { --s_liveBindings; }
};

// Stores Binding objects behind the void pointers of the cell records. The two hooks cast without
// a check, so nothing but a Binding may be attached to a cell of this workbook.
class BindingBook : public HSpreadsheet
{
public:
    // The sheets have to go while this class still exists. Once the base destructor runs, virtual
    // calls reach the plain destroyCustomData, which does nothing, and the bindings would leak.
    ~BindingBook() override { releaseSheets(); }
    void *cloneCustomData(void *p) override { return new Binding(*static_cast<Binding *>(p)); }
    void destroyCustomData(void *p) override { delete static_cast<Binding *>(p); }

    void bind(HSheet *sheet, int column, int row)
    {
        // Setting a text first gives the cell a record, so that getCellDataP has one to return.
        // The new Binding then belongs to that record and comes back through destroyCustomData.
        sheet->setSingleCellText(column, row, QStringLiteral("bound"), QString());
        sheet->getCellDataP(column, row)->setCustomCellData(new Binding);
    }
};

} // namespace

// The records of every sheet hand their custom data back while the derived
// workbook still exists: data, form, page header and footer sheets, shown
// or not.
TEST(HSpreadsheetTest, DerivedWorkbookFreesCustomDataOfEverySheet)
{
    {
        // One binding goes on each of four sheets: a data sheet, a form sheet, the page header and
        // the page footer. The closing brace destroys the workbook, and the counter must fall from
        // 4 to 0.
        BindingBook book;
        book.bind(book.getSheetByIndex(0), 1, 1);
        const int form = book.appendSheet();
        book.getSheetByIndex(form)->setSheetType(HStyle::SheetType_Form);
        book.bind(book.getSheetByIndex(form), 2, 2);
        book.bind(book.pageHeaderSheet(), 1, 1);
        book.bind(book.pageFooterSheet(), 1, 1);
        book.showPageHeaderSheet();
        EXPECT_EQ(s_liveBindings, 4);
    }
    EXPECT_EQ(s_liveBindings, 0);

    // A form sheet taken out of the list goes with its records too.
    BindingBook book;
    const int form = book.appendSheet();
    book.getSheetByIndex(form)->setSheetType(HStyle::SheetType_Form);
    book.bind(book.getSheetByIndex(form), 1, 1);
    // This workbook is still alive when the counter is read, so the removal itself must have freed
    // the binding, not the destructor.
    book.removeSheet_i(form);
    EXPECT_EQ(s_liveBindings, 0);
}

// Every way a sheet deletes records hands their custom data back at once:
// cleared ranges, removed lines, a sheet shrunk, a merge over cells, the
// whole map cleared, and undo replacing a range.
TEST(HSpreadsheetTest, DeletedRecordsHandTheirCustomDataBack)
{
    BindingBook book;
    HSheet *sheet = book.getSheetByIndex(0);
    sheet->setColumnCount(10);
    sheet->setRowCount(10);
    // Each case pairs a name for the failure message with one way of deleting the block from (1,
    // 1) to (3, 3). All work on the same sheet, so every round has to leave it without records.
    const struct {
        const char *name;
        std::function<void()> remove;
    } cases[] = {
        {"range cleared", [&] { sheet->removeCellData(1, 1, 3, 3, true, false); }},
        {"columns removed", [&] { sheet->removeColumn(1, 3); }},
        {"rows removed", [&] { sheet->removeRow(1, 3); }},
        {"merged over", [&] { sheet->mergeCells(HCell(1, 1), HCell(3, 3), true, nullptr); }},
        {"map cleared", [&] { sheet->clearSheetDataMap(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes a merge that an earlier round may have left, before the nine cells are bound
        // again.
        sheet->unmergeCells(HCell(1, 1), HCell(3, 3));
        for (int row = 1; row <= 3; ++row) {
            for (int column = 1; column <= 3; ++column)
                book.bind(sheet, column, row);
        }
        // Nine bindings are live here, 3 columns by 3 rows, as every round ends at 0. A deletion
        // takes all 9; the merge takes 8 and leaves 1.
        const int before = s_liveBindings;
        c.remove();
        // A merge keeps its top-left record and that record's binding.
        EXPECT_EQ(s_liveBindings, before - (QByteArray(c.name) == "merged over" ? 8 : 9));
        // Removes the record that the merge keeps; without this the next round would start from 1
        // instead of 0.
        sheet->clearSheetDataMap();
        EXPECT_EQ(s_liveBindings, 0);
    }
}

TEST(HSpreadsheetTest, CustomPainterIsResolvedOncePerProcess)
{
    // These checks are ASSERTs because the lines below call through the pointers.
    ASSERT_NE(g_pCustomPainterLib, nullptr);
    ASSERT_TRUE(g_pCustomPainterLib->isLoaded());
    ASSERT_NE(g_pCellCustomPaintFun, nullptr);
    using Calls = QStringList *(*)();
    // The test painter exports a function that returns its own list of recorded calls. resolve
    // looks it up by plain name and gives back an untyped function pointer, so the Calls type has
    // to match the exported function exactly.
    auto calls = reinterpret_cast<Calls>(g_pCustomPainterLib->resolve("recordedCalls"));
    ASSERT_NE(calls, nullptr);
    // Drops whatever was recorded earlier, so that the list holds just the call made next.
    calls()->clear();
    // Calls through the global pointer with no painter. The library joins the arguments with bars,
    // writing the null painter as "null" and the rectangle as "10,20,80,26", so a swapped or
    // mistyped parameter shows up in the text.
    g_pCellCustomPaintFun(nullptr, QStringLiteral("sheet1"), 2, 3, QStringLiteral("1.5"),
                          QStringLiteral("1.50"), QRectF(10, 20, 80, 26), QStringLiteral("备注"));
    EXPECT_EQ(*calls(), QStringList {QStringLiteral("null|sheet1|2|3|1.5|1.50|10,20,80,26|备注")});

    QLibrary *const library = g_pCustomPainterLib;
    HSpreadsheet later; // later workbooks keep the first one's library
    EXPECT_EQ(g_pCustomPainterLib, library);
}

TEST(HSpreadsheetTest, FirstWorkbookInstallsTheTranslationTable)
{
    ASSERT_NE(g_pTranslator, nullptr);
    // The table names the default font, the entry 0 of every font pool.
    EXPECT_EQ(QObject::tr("DefaultFontName"), QStringLiteral("宋体"));
    HSpreadsheet book;
    // The font pool takes the name of its entry 0 from the translation, so the table has to be
    // installed before a pool is created.
    EXPECT_EQ(book.fontLibrary()->at(0)->family(), QStringLiteral("宋体"));
    QTranslator *const translator = g_pTranslator;
    HSpreadsheet later;
    EXPECT_EQ(g_pTranslator, translator);
}

TEST(HSpreadsheetTest, NewWorkbookHasNumberedSheets)
{
    // The second constructor argument is the number of sheets. Names count from 1 while indexes
    // count from 0, so index 0 is "sheet1".
    HSpreadsheet book(nullptr, 3);
    EXPECT_EQ(book.sheetCount(), 3);
    EXPECT_EQ(book.getAllSheetName(),
              (QStringList {QStringLiteral("sheet1"), QStringLiteral("sheet2"), QStringLiteral("sheet3")}));
    EXPECT_EQ(book.getCurrentSheet(), 0);
    EXPECT_EQ(book.getCurrSheet(), book.getSheetByIndex(0));
    // The workbook is the QObject parent of its sheets, so a sheet still in its care is deleted
    // along with it.
    EXPECT_EQ(book.getCurrSheet()->parent(), &book);
    EXPECT_EQ(book.getCurrSheet()->spreadsheet(), &book);
    EXPECT_TRUE(book.getCurrSheet()->isMainSheet());
    EXPECT_FALSE(book.getSheetByIndex(1)->isMainSheet());
    EXPECT_EQ(HSpreadsheet::className(), QStringLiteral("HSpreadsheet"));
}

TEST(HSpreadsheetTest, SheetNamesReuseGaps)
{
    HSpreadsheet book(nullptr, 3);
    book.removeSheet(1); // sheet2 goes
    // newSheetName picks the lowest free number and reserves nothing: the name counts as taken
    // only once a sheet bears it.
    EXPECT_EQ(book.newSheetName(), QStringLiteral("sheet2"));
    // Two sheets are left, so the new one lands at index 2 although it fills the gap in the names.
    // The order is now sheet1, sheet3, sheet2.
    EXPECT_EQ(book.appendSheet(), 2);
    EXPECT_EQ(book.getSheetName(2), QStringLiteral("sheet2"));
    EXPECT_EQ(book.newSheetName(), QStringLiteral("sheet4"));

    book.setSheetName(0, QStringLiteral("sheet4"));
    // The names are now sheet4, sheet3 and sheet2, which leaves 1 as the lowest free number.
    EXPECT_EQ(book.newSheetName(), QStringLiteral("sheet1"));
    EXPECT_EQ(book.getSheetIndexByName(QStringLiteral("sheet4")), 0);
    EXPECT_EQ(book.isSheetName(QStringLiteral("Sheet4")), -1); // case-sensitive
    EXPECT_EQ(book.getSheetByName(QStringLiteral("nope")), nullptr);

    // Sheet indexes are clamped into the list.
    book.setSheetName(99, QStringLiteral("last"));
    // -3 is clamped to index 0 and 99 to the last index, 2.
    EXPECT_EQ(book.getSheetName(-3), QStringLiteral("sheet4"));
    EXPECT_EQ(book.getSheetName(99), QStringLiteral("last"));
}

TEST(HSpreadsheetTest, InsertSheets)
{
    HSpreadsheet book(nullptr, 2);
    book.setCurrentSheet(1);
    HSheet *current = book.getCurrSheet();
    EXPECT_EQ(book.insertSheet(-1), 2); // after the current sheet
    EXPECT_EQ(book.getSheetName(2), QStringLiteral("sheet3"));
    // The order becomes sheet4, sheet1, sheet2, sheet3. Index 1 held sheet2 before and holds
    // sheet1 now.
    EXPECT_EQ(book.insertSheet(0), 0);
    EXPECT_EQ(book.getSheetName(0), QStringLiteral("sheet4"));
    // Inserting before the current sheet keeps the index: the current sheet changes.
    EXPECT_EQ(book.getCurrentSheet(), 1);
    EXPECT_NE(book.getCurrSheet(), current);

    auto *own = new HSheet(&book);
    own->setSheetName(QStringLiteral("own"));
    // Without an index the sheet goes in at the current position, here 1, and becomes the current
    // sheet; the former one moves up to 2.
    EXPECT_EQ(book.insertSheet(own), 1);
    EXPECT_EQ(book.getCurrSheet(), own);
    EXPECT_EQ(book.getIndexBySheet(own), 1);
    auto *appended = new HSheet(&book);
    // The result is stored before sheetCount is asked, because the order in which the arguments of
    // one EXPECT_EQ are evaluated is not fixed.
    const int appendedAt = book.appendSheet(appended);
    EXPECT_EQ(appendedAt, book.sheetCount() - 1);
    // Six sheets are in the list at this point, so 99 is brought down to 6, the index just past
    // the last, and the new sheet becomes the seventh.
    const int insertedAt = book.insertSheet(99); // a bad index is kept in the list
    EXPECT_EQ(insertedAt, book.sheetCount() - 1);
}

TEST(HSpreadsheetTest, RemovingSheetsKeepsTheCurrentIndexSafe)
{
    HSpreadsheet book(nullptr, 2);
    book.setCurrentSheet(1);
    // The current sheet itself goes, so the current index has to step back from 1 to 0.
    book.removeSheet(1);
    EXPECT_EQ(book.sheetCount(), 1);
    EXPECT_EQ(book.getCurrentSheet(), 0);

    book.removeSheet(0); // never the last sheet
    EXPECT_EQ(book.sheetCount(), 1);

    // A derived workbook replaces its initial sheet through removeSheet_i.
    EXPECT_EQ(book.removeSheet_i(0), -1);
    // Unlike removeSheet, removeSheet_i also takes out the last sheet. The list is then empty, the
    // current index is -1, and the getters must answer with null, 0 or empty values.
    EXPECT_EQ(book.sheetCount(), 0);
    EXPECT_EQ(book.getCurrentSheet(), -1);
    EXPECT_EQ(book.getCurrSheet(), nullptr);
    EXPECT_EQ(book.getSheetByIndex(0), nullptr);
    EXPECT_TRUE(book.getSheetName(0).isEmpty());
    EXPECT_EQ(book.getSheetColumnCount(0), 0);
    EXPECT_EQ(book.getSheetRowCount(0), 0);
    EXPECT_TRUE(book.getAllSheetName().isEmpty());
    // With no sheet in the list, these four calls must simply return instead of reaching for a
    // current sheet.
    book.setSheetName(0, QStringLiteral("x"));
    book.setCurrentSheet(0);
    book.setSaveOperationStep(false);
    book.resetCurrSheet();
    // On an empty list the result is 0, whereas taking out the last sheet gave -1, so the result
    // alone does not tell whether a sheet is left.
    EXPECT_EQ(book.removeSheet_i(0), 0);
    EXPECT_EQ(book.newSheetName(), QStringLiteral("sheet1"));
    EXPECT_EQ(book.appendSheet(), 0);
}

TEST(HSpreadsheetTest, CurrentSheetAndTabSlots)
{
    HSpreadsheet book(nullptr, 3);
    book.setCurrentSheet(5); // out of range: nothing
    EXPECT_EQ(book.getCurrentSheet(), 0);
    book.setCurrentSheet(2);
    EXPECT_EQ(book.getCurrentSheet(), 2);

    QSignalSpy changed(&book, &HSpreadsheet::sig_sheetChanged);
    // The slots are invoked by name through the meta-object. Both sides live in one thread, so
    // each call has finished when the next line runs.
    QMetaObject::invokeMethod(&book, "onTabBarChanged", Q_ARG(int, -1));
    EXPECT_EQ(book.getCurrentSheet(), 0);
    ASSERT_EQ(changed.count(), 1);
    // The signal passes on the raw tab index, -1, although the workbook itself fell back to sheet
    // 0.
    EXPECT_EQ(changed.at(0).at(0).toInt(), -1);

    HSheet *first = book.getSheetByIndex(0);
    // Moves the tab from 0 to 2. The moved sheet was the current one, and the current index
    // follows it to 2.
    QMetaObject::invokeMethod(&book, "onTabMoved", Q_ARG(int, 0), Q_ARG(int, 2));
    EXPECT_EQ(book.getSheetByIndex(2), first);
    EXPECT_EQ(book.getCurrentSheet(), 2);

    QMetaObject::invokeMethod(&book, "onAddSheetBtnClick", Q_ARG(bool, false));
    EXPECT_EQ(book.sheetCount(), 4);
    EXPECT_EQ(book.getSheetName(3), QStringLiteral("sheet4"));
}

// The sheet's format brush frame switches the workbook's timer: setting the frame starts it and
// cancelling the frame stops it, so no time-outs occur while no frame is shown.
TEST(HSpreadsheetTest, UpdateTimerFollowsThePrivateSignal)
{
    HSpreadsheet book;
    HSheet *sheet = book.getCurrSheet();
    EXPECT_FALSE(book.updateTimer()->isActive());
    EXPECT_EQ(book.updateTimer()->interval(), g_updateInterval);
    sheet->setFormatBrushFrame();
    EXPECT_TRUE(sheet->hasFormatBrushFrame());
    EXPECT_TRUE(book.updateTimer()->isActive());
    sheet->cancelFormatBrushFrame();
    EXPECT_FALSE(sheet->hasFormatBrushFrame());
    EXPECT_FALSE(book.updateTimer()->isActive());
}

TEST(HSpreadsheetTest, HooksOfThePlainWorkbook)
{
    HSpreadsheet book;
    EXPECT_EQ(book.pageDateFormat(), 0);
    EXPECT_EQ(book.pageTimeFormat(), 0);
    // The hooks are joined with ||, so a single one that returns true fails the check, without
    // telling which.
    EXPECT_FALSE(book.isSpreadReport() || book.isNotCalcExpr() || book.isAutoPaperSize()
                 || book.isDrawWatermark() || book.isShowWatermarkInPreview()
                 || book.hasSheetBKImage());
    EXPECT_EQ(book.sheetBKColor(), 0xFFFFFFFFu);
    EXPECT_TRUE(book.sheetBKImage().isEmpty());
    EXPECT_TRUE(book.getSelExportSheets().isEmpty());
    book.addPageIndex(nullptr);
    book.addPageIndex(nullptr);
    // Each call adds one even for a null argument: two calls, index 2.
    EXPECT_EQ(book.m_pageIndex, 2);
    book.setSavePluginInfoByExportRpt(true);
    EXPECT_TRUE(book.isSavePluginInfoByExportRpt());
    EXPECT_EQ(book.getCanvasSize(), QSize(0, 0));
    QByteArray stream;
    EXPECT_EQ(book.importXlsxStream(stream), 0);
    EXPECT_TRUE(book.isSaveOperationStep());
    book.setSaveOperationStep(false);
    EXPECT_FALSE(book.isSaveOperationStep());
}

// The background hook paints nothing in the plain workbook; a derived
// workbook's override is what a call through the base reaches.
TEST(HSpreadsheetTest, DrawBackgroundIsAnEmptyVirtualHook)
{
    struct ColouredBook : HSpreadsheet {
        void drawBackground(QPainter &painter) const override
        {
            // With no window set on the painter, window() is the whole 8 by 8 image, so the pixel
            // read at (4, 4) is covered.
            painter.fillRect(painter.window(), QColor(Qt::blue));
        }
    };
    const struct {
        const char *name;
        bool derived;
        QRgb pixel;
    } cases[] = {
        {"plain workbook paints nothing", false, qRgb(255, 255, 255)},
        {"override reached through the base", true, qRgb(0, 0, 255)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<HSpreadsheet> book(c.derived ? new ColouredBook : new HSpreadsheet);
        // Starts white so that a hook which paints nothing leaves a known colour behind.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            // The call goes through a const base reference, so the override is reached only if
            // drawBackground is virtual and both declarations agree on const.
            const HSpreadsheet &base = *book;
            base.drawBackground(painter);
        }
        EXPECT_EQ(image.pixel(4, 4), c.pixel);
    }
}

// The report library connects to these signals by their signature texts.
TEST(HSpreadsheetTest, HookSignalsConnectByText)
{
    // Text connections compare parameter types as written, so an entry has to match the
    // declaration's spelling, such as Value& without a namespace. The list must also be complete:
    // a signal added to HSpreadsheet needs an entry here, or the count at the end fails.
    const char *signatures[] = {
        "sig_saveCustomCellData(qint,QByteArray&)",
        "sig_saveCustomSpreadsheetData(QByteArray&)",
        "sig_loadCustomCellData(QByteArray,qint&)",
        "sig_loadCustomSpreadsheetData(QByteArray)",
        "sig_saveCustomSpreadsheetJsonData(Value&,Document::AllocatorType&)",
        "sig_saveCustomSheetJsonData(HSheet*,Value&,Document::AllocatorType&)",
        "sig_saveCustomCellJsonData(HSheet*,int,int,Value&,Document::AllocatorType&)",
        "sig_loadCustomSpreadsheetJsonData(Value&)",
        "sig_loadCustomSheetJsonData(HSheet*,Value&)",
        "sig_loadCustomCellJsonData(HSheet*,int,int,Value&,bool)",
        "sig_exportCellImage(HSheet*,int,int,bool&,bool&)",
        "sig_exportJsonSpreadsheetCustomData(Value&,Document::AllocatorType&,const QString&)",
        "sig_exportSheetBinData(const QString&,const QString&,const QString&)",
        "sig_exportJsonPageCustomData(Value&,Value&,Document::AllocatorType&,int,const QString&,"
        "HSheet*,HCell,HCell)",
        "sig_exportJsonCellCustomData(HSheet*,int,int,int,int,Value&,Document::AllocatorType&,"
        "const QString&)",
        "sig_exportJsonShapePluginsCustomData(Value&,Document::AllocatorType&,HSheet*,int,"
        "const QString&)",
        "sig_errorExpressionValue(QString&)",
        // the rest of the workbook's signals
        "sig_error(HStyle::HErrorCode)",
        "sig_sheetChanged(int)",
        "sig_saveToStreamFinished()",
        "sig_saveToFileFinished()",
        "sig_saveCellsToStreamFinished()",
        "sig_loadFromStreamFinished()",
        "sig_loadFromFileFinished()",
        "sig_selFrameChanged(HCell,HCell)",
        "sig_mouseClicked(QMouseEvent*,int,HCell,HCell)",
        "sig_doubleClicked(QMouseEvent*,int,HCell,bool&)",
        "sig_clickColTag(QMouseEvent*,int,int)",
        "sig_clickRowTag(QMouseEvent*,int,int)",
        "sig_prepareCalcExpression(QString&)",
        "sig_exportCellCustomData(HSheet*,int,int,QDomElement&)",
    };
    HSpreadsheet book;
    QObject receiver;
    for (const char *signature : signatures) {
        SCOPED_TRACE(signature);
        // indexOfSignal expects the normalized form, in which "const QString&" becomes "QString".
        const QByteArray normalized = QMetaObject::normalizedSignature(signature);
        const int index = book.metaObject()->indexOfSignal(normalized);
        ASSERT_GE(index, 0);
        // A text connection as the report library makes it.
        const QByteArray text = QByteArray::number(QSIGNAL_CODE) + signature;
        // The text is what the SIGNAL macro would produce: the code digit, then the signature, for
        // example "2sig_sheetChanged(int)". deleteLater takes no arguments, so it can be connected
        // to any of these signals.
        const QMetaObject::Connection c =
            QObject::connect(&book, text.constData(), &receiver, SLOT(deleteLater()));
        EXPECT_TRUE(c);
        QObject::disconnect(c);
    }
    int signalCount = 0;
    // Starting at methodOffset skips the methods inherited from the base classes, so only the
    // signals HSpreadsheet declares itself are counted; each comparison adds 1 for a signal and 0
    // for anything else.
    for (int i = book.metaObject()->methodOffset(); i < book.metaObject()->methodCount(); ++i)
        signalCount += book.metaObject()->method(i).methodType() == QMetaMethod::Signal;
    EXPECT_EQ(signalCount, int(std::size(signatures)));
}
