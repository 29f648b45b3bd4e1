// The workbook's output entry points end to end: PDF files read back with
// poppler's tools, error reporting, the re-entry guard, preview, repagination
// and the preview dialog (built, never shown).
#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/sheet/HPageFooterSheet.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HPrintPreviewDialog.h"
#include "spreadsheet/widget/HSheetPrinter.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// Records what the output reports through the workbook's hooks and what the
// workbook's state is while pages are drawn.
class RecordingWorkbook : public HSpreadsheet
{
public:
    struct Report {
        int id;
        QString info;
    };

    QList<Report> reports;
    QList<int> errorIds;
    QList<bool> printingPerPage;        // m_isPrinting at each drawn page
    QList<bool> printingWhileRecalc;    // m_isPrinting at each calcAllSheetExpression
    std::function<void()> onPage;       // runs inside the drawing of every page

    HSheetPrinter *sheetPrinter() const { return m_sheetPrinter; }

    void exportErrorInfoFile(int errorID, const QString &errorInfo) override
    {
        reports.append({errorID, errorInfo});
    }
    void setErrorID(int errorID) override { errorIds.append(errorID); }
    void addPageIndex(HSheet *pSheet) override
    {
        printingPerPage.append(m_isPrinting);
        HSpreadsheet::addPageIndex(pSheet);
        if (onPage)
            onPage();
    }
    void calcAllSheetExpression() override
    {
        printingWhileRecalc.append(m_isPrinting);
        HSpreadsheet::calcAllSheetExpression();
    }
};

bool hasPoppler()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty();
}

int pdfPagesOf(const QString &path)
{
    const QString info = TestSupport::runTool(QStringLiteral("pdfinfo"), {path});
    for (const QString &line : info.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

// "portrait" or "landscape" per page, blank-separated.
QString pdfPageShapes(const QString &path)
{
    const QString info = TestSupport::runTool(QStringLiteral("pdfinfo"),
                                 {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                  QStringLiteral("1000"), path});
    const QRegularExpression size(QStringLiteral("Page +\\d+ size: +([.0-9]+) x ([.0-9]+)"));
    QStringList shapes;
    for (auto it = size.globalMatch(info); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        shapes << (m.captured(1).toDouble() < m.captured(2).toDouble() ? QStringLiteral("portrait")
                                                                       : QStringLiteral("landscape"));
    }
    return shapes.join(QLatin1Char(' '));
}

// The text of each page, in page order.
QStringList pdfPageTexts(const QString &path)
{
    QStringList pages
        = TestSupport::runTool(QStringLiteral("pdftotext"), { path, QStringLiteral("-") })
              .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast(); // pdftotext ends the last page with a form feed too
    return pages;
}

// Fonts listed by pdffonts that are not embedded; empty when all are.
QStringList notEmbeddedFonts(const QString &path)
{
    QStringList missing;
    const QStringList lines
        = TestSupport::runTool(QStringLiteral("pdffonts"), { path }).split(QLatin1Char('\n'));
    for (int i = 2; i < lines.size(); ++i) { // after the title and the dashes
        const QStringList cols = lines.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // name ... emb sub uni object generation
        if (cols.size() >= 6 && cols.at(cols.size() - 5) != QLatin1String("yes"))
            missing << cols.first();
    }
    return missing;
}

void setText(HSheet *sheet, int column, int row, const QString &text)
{
    sheet->setSingleCellText(column, row, text, QString());
}

// The page footer sheet's content as the compact JSON text a data sheet keeps.
QString footerText(HSpreadsheet &book, const QString &middleCellText)
{
    HSheet *footer = book.pageFooterSheet();
    setText(footer, 2, 1, middleCellText);
    HSheetModelJson model(&book);
    rapidjson::Document doc;
    rapidjson::Value sheetObj(rapidjson::kObjectType);
    model.saveSheetToObj(footer, sheetObj, doc.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    sheetObj.Accept(writer);
    return QString::fromUtf8(buffer.GetString());
}

int pageCountOf(const HSheet *sheet)
{
    QList<HCell> begins, ends;
    sheet->getBeginCellOfPages(begins, ends);
    return begins.size();
}

class HPdfOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        if (!hasPoppler())
            GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext, pdffonts) not installed";
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Rows 1 and 2 are fixed and repeated on every page, a title in Chinese
    // sits in row 1, every body row names itself, and a merged cell spans
    // rows 5 and 6. Rows of 100 pixels make three A4 portrait pages.
    void buildThreePageSheet(HSheet *sheet)
    {
        sheet->setRowCount(22);
        sheet->setRowsHeight(1, 21, 100);
        sheet->setFixedRowCount(3);
        sheet->pageSetupInfo().m_isPrintFixedRows = true;
        setText(sheet, 1, 1, QStringLiteral("销售报表"));
        for (int row = 3; row <= 21; ++row)
            setText(sheet, 1, row, QStringLiteral("第%1行").arg(row));
        sheet->mergeCells(HCell(2, 5), HCell(4, 6));
        setText(sheet, 2, 5, QStringLiteral("合并单元格"));
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(HPdfOutputTest, ThreePagesWithFixedRowsMergesChineseTextAndPageFooter)
{
    RecordingWorkbook book;
    HSheet *sheet = book.getCurrSheet();
    buildThreePageSheet(sheet);
    sheet->m_pageFooterText = footerText(book, QStringLiteral("第[PageNumberTag]/[PageCountTag]页"));
    book.m_pageCount = 3; // the report object states the total
    book.calcAllPageInfo();
    ASSERT_EQ(pageCountOf(sheet), 3) << "the fixture no longer makes three pages";

    QList<HSheet *> sheets {sheet};
    const QString file = path(QStringLiteral("report.pdf"));
    book.outputSheetsToPDF(sheets, file);

    EXPECT_EQ(pdfPagesOf(file), 3);
    EXPECT_EQ(notEmbeddedFonts(file), QStringList());
    const QStringList pages = pdfPageTexts(file);
    ASSERT_EQ(pages.size(), 3);
    // The fixed title repeats on every page; the footer counts the pages.
    const struct {
        const char *name;
        int page;
        QStringList contains;
    } cases[] = {
        {"first page", 0, {"销售报表", "第3行", "合并单元格", "第1/3页"}},
        {"second page", 1, {"销售报表", "第2/3页"}},
        {"third page", 2, {"销售报表", "第21行", "第3/3页"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &text : c.contains) {
            EXPECT_TRUE(pages.at(c.page).contains(text)) << qPrintable(text) << " not in:\n"
                                                         << qPrintable(pages.at(c.page));
        }
    }
    // The merged cell and the body rows are not repeated.
    EXPECT_EQ(pages.join(QString()).count(QStringLiteral("合并单元格")), 1);
    EXPECT_EQ(pages.join(QString()).count(QStringLiteral("第21行")), 1);

    EXPECT_EQ(book.printingPerPage, QList<bool>({true, true, true}));
    EXPECT_FALSE(book.m_isPrinting);
    EXPECT_EQ(book.sheetPrinter(), nullptr);
    EXPECT_TRUE(book.reports.isEmpty());
    EXPECT_TRUE(book.errorIds.isEmpty());
}

TEST_F(HPdfOutputTest, TwoSheetsGoIntoOneFile)
{
    RecordingWorkbook book;
    book.appendSheet();
    HSheet *first = book.getSheetByIndex(0);
    HSheet *second = book.getSheetByIndex(1);
    setText(first, 1, 1, QStringLiteral("第一张表"));
    setText(second, 1, 1, QStringLiteral("第二张表"));
    // Each sheet keeps its own paper: the second one prints landscape.
    second->pageSetupInfo().m_orientation = 1;
    book.calcAllPageInfo();

    QList<HSheet *> sheets {first, second};
    const QString file = path(QStringLiteral("two.pdf"));
    book.outputSheetsToPDF(sheets, file);

    EXPECT_EQ(pdfPagesOf(file), 2);
    const QStringList pages = pdfPageTexts(file);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages.at(0).contains(QStringLiteral("第一张表")));
    EXPECT_TRUE(pages.at(1).contains(QStringLiteral("第二张表")));
    EXPECT_EQ(pdfPageShapes(file), QStringLiteral("portrait landscape"));
    EXPECT_FALSE(book.m_isPrinting);
    EXPECT_TRUE(book.errorIds.isEmpty());
}

TEST_F(HPdfOutputTest, OneSheetOutputRecalculatesWhilePrinting)
{
    RecordingWorkbook book;
    HSheet *sheet = book.getCurrSheet();
    buildThreePageSheet(sheet);
    book.calcAllPageInfo();

    const QString file = path(QStringLiteral("one.pdf"));
    book.outputSheetToPDF(sheet, file);

    EXPECT_EQ(pdfPagesOf(file), 3);
    EXPECT_EQ(notEmbeddedFonts(file), QStringList());
    const QStringList pages = pdfPageTexts(file);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages.at(0).contains(QStringLiteral("合并单元格")));
    EXPECT_TRUE(pages.at(2).contains(QStringLiteral("第21行")));
    EXPECT_EQ(book.printingWhileRecalc, QList<bool>({true}));
    EXPECT_EQ(book.printingPerPage, QList<bool>({true, true, true}));
    EXPECT_FALSE(book.m_isPrinting);
    EXPECT_EQ(book.sheetPrinter(), nullptr);
    EXPECT_TRUE(book.errorIds.isEmpty());
}

// A small bordered report: a date, a grouped number, a currency amount and
// a percentage, a text wider than its cell (wrapped inside it), a coloured
// row and borders of two pens. The expected text was read from the file the
// cell drawing wrote before it was made to draw with fewer painter state
// changes; how cells are painted must not change what a reader gets.
TEST_F(HPdfOutputTest, SmallReportReadsBackAsBefore)
{
    const TestSupport::NoCustomCellPainter noCustomPainter;
    RecordingWorkbook book;
    HSheet *sheet = book.getCurrSheet();
    sheet->setColumnCount(7);
    sheet->setRowCount(6);
    const int widths[] = {90, 90, 100, 90, 60, 60};
    for (int column = 1; column <= 6; ++column)
        sheet->setColumnWidth(column, widths[column - 1]);
    const struct {
        HStyle::HCellType type;
        unsigned short property;
        const char *texts[5];
    } columns[] = {
        {HStyle::Text, 0, {"Customer", "Acme Ltd", "Bolt & Co", "Crane", "合计"}},
        {HStyle::DateType, 0, {"", "2024-3-5", "2024-12-31", "2025-1-2", ""}},
        {HStyle::Number, 4, {"", "1234.5", "-98765.432", "0", "1234567.891"}},
        {HStyle::CurrencyType, 4, {"", "1500", "250.75", "-3", "1747.75"}},
        {HStyle::Percent, 1, {"", "0.125", "0.5", "1", ""}},
        {HStyle::Text, 0, {"Note", "a note far too long for its narrow cell", "", "", ""}},
    };
    for (int column = 1; column <= 6; ++column) {
        const auto &c = columns[column - 1];
        for (int row = 1; row <= 5; ++row) {
            const QString text = QString::fromUtf8(c.texts[row - 1]);
            if (row > 1 && c.type != HStyle::Text) {
                sheet->setSingleCellType(column, row, c.type);
                sheet->setSingleCellProperty(column, row, c.property);
            }
            setText(sheet, column, row, text);
            sheet->setSingleCellLineStyle(column, row, HStyle::AllSide, HStyle::SolidLine, 1.0,
                                          QColor(Qt::black));
        }
    }
    sheet->setRowHeight(2, 40);
    for (int column = 1; column <= 6; ++column) {
        sheet->setSingleCellBKColor(column, 1, qRgb(220, 230, 245));
        sheet->setSingleCellLineStyle(column, 5, HStyle::TopSide, HStyle::SolidLine, 2.0,
                                      QColor(Qt::darkBlue));
    }
    book.calcAllPageInfo();

    const QString file = path(QStringLiteral("report.pdf"));
    book.outputSheetToPDF(sheet, file);
    const QStringList pages = pdfPageTexts(file);
    ASSERT_EQ(pages.size(), 1);
    // In pdftotext's reading order; the note is cut to the three lines its
    // 40 pixels show.
    EXPECT_EQ(pages.first(),
              QStringLiteral("Customer\nAcme Ltd\n\n2024-03-05\n\n1,234.50\n\n¥1,500.00\n\n"
                             "12.5%\n\nBolt & Co\n\n2024-12-31\n\n-98,765.43\n\n¥250.75\n\n"
                             "50.0%\n\nCrane\n\n2025-01-02\n\n0.00\n\n-¥3.00\n\n100.0%\n\n"
                             "1,234,567.89\n\n¥1,747.75\n\n合计\n\n"
                             "Note\na note f\nar too lo\nng for it\n\n"));
}

TEST_F(HPdfOutputTest, UnwritableFileIsReportedAndStateIsCleared)
{
    // Root ignores folder permissions, so the unwritable places are ones
    // that cannot exist: below a regular file, or in a missing folder.
    QFile plain(path(QStringLiteral("file.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    const struct {
        const char *name;
        QString file;
        bool several;
    } cases[] = {
        {"one sheet below a file", path(QStringLiteral("file.txt/out.pdf")), false},
        {"sheets below a file", path(QStringLiteral("file.txt/out.pdf")), true},
        {"one sheet in a missing folder", path(QStringLiteral("missing/out.pdf")), false},
        {"sheets in a missing folder", path(QStringLiteral("missing/out.pdf")), true},
        {"one sheet, no name", QString(), false},
        {"sheets, no name", QString(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWorkbook book;
        HSheet *sheet = book.getCurrSheet();
        setText(sheet, 1, 1, QStringLiteral("内容"));
        book.calcAllPageInfo();
        QList<HSheet *> sheets {sheet};
        if (c.several)
            book.outputSheetsToPDF(sheets, c.file);
        else
            book.outputSheetToPDF(sheet, c.file);

        ASSERT_EQ(book.reports.size(), 1);
        EXPECT_EQ(book.reports.first().id, HSheetPrinter::ErrorWritePdf);
        EXPECT_EQ(book.reports.first().info, QStringLiteral("PDF文件无法写入：") + c.file);
        EXPECT_EQ(book.errorIds, QList<int>({HSheetPrinter::ErrorWritePdf}));
        EXPECT_FALSE(book.m_isPrinting);
        EXPECT_EQ(book.sheetPrinter(), nullptr);
        EXPECT_TRUE(book.printingPerPage.isEmpty()); // nothing was drawn
        EXPECT_FALSE(!c.file.isEmpty() && QFile::exists(c.file));
    }
    EXPECT_EQ(HSheetPrinter::ErrorWritePdf, 3032); // ids reach error files: never renumber
}

TEST_F(HPdfOutputTest, OutputStartedWhileOneRunsWritesNothing)
{
    RecordingWorkbook book;
    HSheet *sheet = book.getCurrSheet();
    setText(sheet, 1, 1, QStringLiteral("外层"));
    book.calcAllPageInfo();
    const QString inner = path(QStringLiteral("inner.pdf"));
    QList<HSheet *> sheets {sheet};
    book.onPage = [&] {
        EXPECT_NE(book.sheetPrinter(), nullptr);
        book.outputSheetToPDF(sheet, inner);
        book.outputSheetsToPDF(sheets, inner);
        EXPECT_TRUE(book.m_isPrinting); // the outer output still runs
    };

    const QString outer = path(QStringLiteral("outer.pdf"));
    book.outputSheetToPDF(sheet, outer);

    EXPECT_EQ(pdfPagesOf(outer), 1);
    EXPECT_FALSE(QFile::exists(inner));
    EXPECT_EQ(book.printingPerPage.size(), 1);
    EXPECT_TRUE(book.errorIds.isEmpty()); // refusing re-entry is not an error
    EXPECT_FALSE(book.m_isPrinting);
}

TEST(HPrintEntryTest, PreviewRecalculatesOnlyOnDataSheets)
{
    RecordingWorkbook book;
    book.preview();
    EXPECT_EQ(book.printingWhileRecalc, QList<bool>({true}));
    EXPECT_FALSE(book.m_isPrinting);

    book.printingWhileRecalc.clear();
    book.showPageFooterSheet(); // the footer tab becomes current
    ASSERT_EQ(book.getCurrSheet()->sheetType(), HStyle::SheetType_PageFooter);
    book.preview();
    EXPECT_TRUE(book.printingWhileRecalc.isEmpty());
}

TEST(HPrintEntryTest, PageSetupChangesTheCurrentSheetAndRepaginatesAll)
{
    HSpreadsheet book;
    book.appendSheet();
    HSheet *current = book.getSheetByIndex(0);
    HSheet *other = book.getSheetByIndex(1);
    for (HSheet *sheet : {current, other}) {
        sheet->setColumnCount(21);
        sheet->setColumnsWidth(1, 20, 100); // 2000 pixels: several bands of columns
    }
    book.calcAllPageInfo();
    const int portraitPages = pageCountOf(current);
    ASSERT_EQ(pageCountOf(other), portraitPages);
    // Changed behind pagination's back: only a repagination shows it.
    other->pageSetupInfo().m_orientation = 1;

    HPageSetupInfo landscape;
    landscape.m_orientation = 1;
    landscape.m_isCenterH = true;
    book.setPageSetupInfo(landscape);

    EXPECT_TRUE(current->pageSetupInfo() == landscape);
    EXPECT_FALSE(other->pageSetupInfo().m_isCenterH);
    // Landscape paper is wider: fewer column bands on both sheets.
    EXPECT_LT(pageCountOf(current), portraitPages);
    EXPECT_EQ(pageCountOf(other), pageCountOf(current));
}

TEST(HPrintEntryTest, ManualBreaksGoToTheCurrentSheet)
{
    const struct {
        const char *name;
        std::function<void(HSpreadsheet &)> set;
        QList<int> rowStarts, columnStarts;
    } cases[] = {
        {"row", [](HSpreadsheet &b) { b.setRowManualPagint(5, true); }, {1, 5}, {1}},
        {"column", [](HSpreadsheet &b) { b.setColManualPaging(3, true); }, {1}, {1, 3}},
        {"row of the selection",
         [](HSpreadsheet &b) {
             b.getCurrSheet()->setSelBeginCell(HCell(2, 4));
             b.setCurrRowManualPaging(true);
         },
         {1, 4}, {1}},
        {"column of the selection",
         [](HSpreadsheet &b) {
             b.getCurrSheet()->setSelBeginCell(HCell(2, 4));
             b.setCurrColManualPaging(true);
         },
         {1}, {1, 2}},
        {"set and cleared",
         [](HSpreadsheet &b) {
             b.setRowManualPagint(5, true);
             b.setRowManualPagint(5, false);
         },
         {1}, {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet book;
        book.appendSheet();
        c.set(book);
        book.calcAllPageInfo();
        QList<HCell> begins, ends;
        book.getCurrSheet()->getBeginCellOfPages(begins, ends);
        QList<int> rows, columns;
        for (const HCell &begin : qAsConst(begins)) {
            if (!rows.contains(begin.y()))
                rows << begin.y();
            if (!columns.contains(begin.x()))
                columns << begin.x();
        }
        std::sort(rows.begin(), rows.end());
        std::sort(columns.begin(), columns.end());
        EXPECT_EQ(rows, c.rowStarts);
        EXPECT_EQ(columns, c.columnStarts);
        EXPECT_EQ(pageCountOf(book.getSheetByIndex(1)), 1); // the other sheet has none
    }
}

TEST(HPrintPreviewDialogTest, OrientationActionsAreExclusiveAndPagesKeepTheSheetsSetUp)
{
    HSpreadsheet book;
    book.appendSheet();
    HSheet *first = book.getSheetByIndex(0);
    HSheet *second = book.getSheetByIndex(1);
    second->setRowCount(31);
    second->setRowsHeight(1, 30, 100); // 3000 pixels: several pages
    book.calcAllPageInfo();
    const int secondPages = pageCountOf(second);
    ASSERT_GT(secondPages, 1);
    book.setCurrentSheet(1);
    QList<HSheet *> sheets {first, second};

    HPrintPreviewDialog dialog(&book, sheets);
    const QList<QActionGroup *> groups
        = dialog.findChildren<QActionGroup *>(QString(), Qt::FindDirectChildrenOnly);
    auto *preview = dialog.findChild<QPrintPreviewWidget *>();
    ASSERT_GE(groups.size(), 6);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preview"));

    // Qt's navigation group lists first page before last page.
    EXPECT_EQ(groups.at(0)->actions().at(2)->text(), QStringLiteral("FirstPage"));
    EXPECT_EQ(groups.at(0)->actions().at(3)->text(), QStringLiteral("LastPage"));
    EXPECT_EQ(groups.at(4)->actions().at(2)->text(), QStringLiteral("ShowAllPages"));

    QAction *portrait = groups.at(3)->actions().at(0);
    QAction *landscape = groups.at(3)->actions().at(1);
    EXPECT_TRUE(portrait->isChecked());
    EXPECT_FALSE(landscape->isChecked());

    const struct {
        const char *name;
        QAction *action;
        bool portraitChecked, landscapeChecked;
    } steps[] = {
        {"landscape chosen", landscape, false, true},
        {"landscape chosen again", landscape, false, true},
        {"back to portrait", portrait, true, false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        s.action->trigger();
        EXPECT_EQ(portrait->isChecked(), s.portraitChecked);
        EXPECT_EQ(landscape->isChecked(), s.landscapeChecked);
        // The pages are the current sheet's, drawn with its own set-up.
        EXPECT_EQ(preview->pageCount(), secondPages);
        EXPECT_EQ(preview->orientation(), QPageLayout::Portrait);
    }
}
