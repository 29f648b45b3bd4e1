#include "spreadsheet/widget/HSheetDrawer.h"

#include <QColor>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/sheet/HPageFooterSheet.h"
#include "spreadsheet/sheet/HPageHeaderSheet.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// ---- A workbook whose drawing hooks are observable ----

class HookBook : public HSpreadsheet {
public:
    QString selection;
    QRgb bkColor = 0xFFFFFFFF;
    bool watermark = false;
    QList<QRect> watermarkRects;
    // "sheet name:page counter" after every addPageIndex.
    QStringList pageLog;
    std::function<void()> onWatermark;

    QString getSelExportSheets() override { return selection; }
    QRgb sheetBKColor() const override { return bkColor; }
    bool isDrawWatermark() override { return watermark; }
    void drawWatermark(QPainter &, const QRect &r) override
    {
        watermarkRects << r;
        if (onWatermark)
            onWatermark();
    }
    void addPageIndex(HSheet *sheet) override
    {
        HSpreadsheet::addPageIndex(sheet);
        pageLog << sheet->sheetName() + QLatin1Char(':') + QString::number(m_pageIndex);
    }
};

// ---- Reading PDF files back with poppler's tools ----

bool popplerMissing()
{
    return QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

QByteArray runTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000))
        return QByteArray();
    return process.readAllStandardOutput();
}

int pdfPageCount(const QString &path)
{
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), { path }));
    const QRegularExpressionMatch m = QRegularExpression(
        QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
                                          .match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfTitle(const QString &path)
{
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), { path }));
    const QRegularExpressionMatch m = QRegularExpression(
        QStringLiteral("^Title:\\s+(.*)$"), QRegularExpression::MultilineOption)
                                          .match(info);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QStringList pdfPageWords(const QString &path, int page)
{
    const QString n = QString::number(page);
    const QString text = QString::fromUtf8(runTool(QStringLiteral("pdftotext"),
        { QStringLiteral("-f"), n, QStringLiteral("-l"), n, path, QStringLiteral("-") }));
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// The marks found on each page, in the order of `marks`, pages joined by
// "|": "a b|c" is a first page showing a and b and a second showing c.
QString pageMarks(const QString &path, const QStringList &marks)
{
    QStringList pages;
    const int count = pdfPageCount(path);
    for (int page = 1; page <= count; ++page) {
        const QStringList words = pdfPageWords(path, page);
        QStringList found;
        for (const QString &mark : marks) {
            if (words.contains(mark))
                found << mark;
        }
        pages << found.join(QLatin1Char(' '));
    }
    return pages.join(QLatin1Char('|'));
}

// Box of a word on a page in PDF points, from the top-left of the page; the
// page's size goes to *pageSize. Null when the word is not there.
QRectF pdfWordBox(const QString &path, int page, const QString &word, QSizeF *pageSize = nullptr)
{
    const QString n = QString::number(page);
    const QString html = QString::fromUtf8(runTool(QStringLiteral("pdftotext"),
        { QStringLiteral("-bbox"), QStringLiteral("-f"), n, QStringLiteral("-l"), n, path,
            QStringLiteral("-") }));
    if (pageSize) {
        const QRegularExpressionMatch p
            = QRegularExpression(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\""))
                  .match(html);
        *pageSize
            = p.hasMatch() ? QSizeF(p.captured(1).toDouble(), p.captured(2).toDouble()) : QSizeF();
    }
    const QRegularExpression wordExpr(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    auto it = wordExpr.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(5) == word)
            return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
    }
    return QRectF();
}

// One page rendered at `dpi`; null when it cannot be rendered.
QImage pdfPage(const QString &path, int page, const QString &scratchDir, int dpi)
{
    const QString n = QString::number(page);
    const QString stem = scratchDir + QStringLiteral("/render");
    runTool(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
            QStringLiteral("-singlefile"), QStringLiteral("-f"), n, QStringLiteral("-l"), n, path,
            stem });
    return QImage(stem + QStringLiteral(".png"));
}

// The colour at a fraction of a page's width and height (rendered at 24 dpi).
QColor pdfPixel(const QString &path, int page, const QString &scratchDir, QPointF fraction)
{
    const QImage image = pdfPage(path, page, scratchDir, 24);
    if (image.isNull())
        return QColor();
    return image.pixelColor(int(image.width() * fraction.x()), int(image.height() * fraction.y()));
}

// Bounding box of the pixels in `area` that are not (nearly) white.
QRect inkBox(const QImage &image, const QRect &area)
{
    QRect box;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 200)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// ---- Building sheets ----

std::unique_ptr<QPrinter> pdfPrinter(const QString &path)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    // The offscreen platform reports 100 dpi; the figures below are for the
    // 96 dpi of the system's screens.
    printer->setResolution(96);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    return printer;
}

// Default A4 portrait, 20/15 mm margins: 661 x 990 printable pixels. Cells
// of 400 x 600 pixels put each data cell on a page of its own; the cell at
// (c, r) shows "<prefix>c<c>r<r>". Pages run down each column band first.
void pageGrid(HSheet &sheet, int columns, int rows, const QString &prefix)
{
    sheet.setColumnCount(columns + 1);
    sheet.setRowCount(rows + 1);
    for (int c = 1; c <= columns; ++c)
        sheet.setColumnWidth(c, 400);
    for (int r = 1; r <= rows; ++r)
        sheet.setRowHeight(r, 600);
    for (int c = 1; c <= columns; ++c) {
        for (int r = 1; r <= rows; ++r)
            sheet.setSingleCellText(
                c, r, QStringLiteral("%1c%2r%3").arg(prefix).arg(c).arg(r), QString());
    }
}

int pageCountOf(const HSheet &sheet)
{
    QList<HCell> begins, ends;
    sheet.getBeginCellOfPages(begins, ends);
    return begins.size();
}

// The compact JSON of a page band whose row 1 holds the three texts, as a
// data sheet keeps it in m_pageHeaderText or m_pageFooterText.
QString bandText(HSpreadsheet &book, bool footer, const QString &left,
    const QString &middle = QString(), const QString &right = QString())
{
    std::unique_ptr<HPageHeaderSheet> band;
    if (footer)
        band = std::make_unique<HPageFooterSheet>(&book);
    else
        band = std::make_unique<HPageHeaderSheet>(&book);
    const QString texts[3] = { left, middle, right };
    for (int c = 1; c <= 3; ++c) {
        if (!texts[c - 1].isEmpty())
            band->setSingleCellText(c, 1, texts[c - 1], QString());
    }
    rapidjson::Document doc(rapidjson::kObjectType);
    HSheetModelJson(&book).saveSheetToObj(band.get(), doc, doc.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return QString::fromUtf8(buffer.GetString());
}

class HSheetDrawerPdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (popplerMissing())
            GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext, pdftoppm) not installed";
        ASSERT_TRUE(m_dir.isValid());
    }
    QString pdfPath(const QString &name) const { return m_dir.filePath(name + ".pdf"); }
    HSheet &sheetAt(int index) { return *m_book.getSheetByIndex(index); }
    HSheet &addSheet(const QString &name)
    {
        const int index = m_book.appendSheet();
        m_book.setSheetName(index, name);
        return sheetAt(index);
    }

    QTemporaryDir m_dir;
    HookBook m_book;
};

} // namespace

// ---- Pages, order and numbering ----

TEST_F(HSheetDrawerPdfTest, PagesRunDownEachColumnBandThenRight)
{
    HSheet &sheet = sheetAt(0);
    m_book.setSheetName(0, QStringLiteral("Quarterly"));
    pageGrid(sheet, 2, 2, QStringLiteral("m"));
    ASSERT_EQ(pageCountOf(sheet), 4);
    const QStringList marks { "mc1r1", "mc1r2", "mc2r1", "mc2r2" };
    const QString expected = QStringLiteral("mc1r1|mc1r2|mc2r1|mc2r2");

    const QString single = pdfPath(QStringLiteral("single"));
    m_book.m_pageIndex = 10;
    {
        auto printer = pdfPrinter(single);
        HSheetDrawer(&m_book, printer.get()).drawSheet(&sheet);
    }
    EXPECT_EQ(pdfPageCount(single), 4);
    EXPECT_EQ(pageMarks(single, marks), expected);
    // drawSheet names the document after the sheet.
    EXPECT_EQ(pdfTitle(single), QStringLiteral("Quarterly"));
    // drawSheet counts on from where the counter stood.
    EXPECT_EQ(m_book.m_pageIndex, 14);

    const QString several = pdfPath(QStringLiteral("several"));
    {
        auto printer = pdfPrinter(several);
        QList<HSheet *> sheets { &sheet };
        HSheetDrawer(&m_book, printer.get()).drawSheets(sheets);
    }
    EXPECT_EQ(pageMarks(several, marks), expected);
    // drawSheets restarts it.
    EXPECT_EQ(m_book.m_pageIndex, 4);
}

TEST_F(HSheetDrawerPdfTest, FixedRowsRepeatOnEveryPage)
{
    const struct {
        const char *name;
        bool repeat;
        const char *expected;
    } cases[] = {
        // Row 2 is not marked for every page: later pages repeat row 1 only.
        { "repeated", true, "heading subline body3|heading body4|heading body5" },
        { "not repeated", false, "heading subline body3|body4|body5" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HookBook book;
        HSheet &sheet = *book.getCurrSheet();
        sheet.setColumnCount(2);
        sheet.setRowCount(6);
        sheet.setColumnWidth(1, 400);
        sheet.setRowHeight(1, 30);
        sheet.setRowHeight(2, 30);
        for (int r = 3; r <= 5; ++r) {
            sheet.setRowHeight(r, 600);
            sheet.setSingleCellText(1, r, QStringLiteral("body%1").arg(r), QString());
        }
        sheet.setSingleCellText(1, 1, QStringLiteral("heading"), QString());
        sheet.setSingleCellText(1, 2, QStringLiteral("subline"), QString());
        sheet.setSingleCellShowEveryPage(1, 2, false);
        sheet.pageSetupInfo().m_isPrintFixedRows = c.repeat;
        sheet.setFixedRowCount(3);
        ASSERT_EQ(pageCountOf(sheet), 3);

        const QString path = pdfPath(QString::fromLatin1(c.name));
        {
            auto printer = pdfPrinter(path);
            QList<HSheet *> sheets { &sheet };
            HSheetDrawer(&book, printer.get()).drawSheets(sheets);
        }
        EXPECT_EQ(pageMarks(path, { "heading", "subline", "body3", "body4", "body5" }),
            QString::fromLatin1(c.expected));
    }
}

TEST_F(HSheetDrawerPdfTest, CopiesCollationAndPageRange)
{
    HSheet &sheet = sheetAt(0);
    pageGrid(sheet, 1, 2, QStringLiteral("p"));
    const struct {
        const char *name;
        int copies;
        bool collate;
        int from, to; // 0: no page range
        const char *expected;
        int pagesCounted;
    } cases[] = {
        { "one copy", 1, false, 0, 0, "pc1r1|pc1r2", 2 },
        { "collated copies", 2, true, 0, 0, "pc1r1|pc1r2|pc1r1|pc1r2", 4 },
        { "uncollated copies", 2, false, 0, 0, "pc1r1|pc1r1|pc1r2|pc1r2", 4 },
        { "page range", 1, false, 2, 2, "pc1r2", 1 },
        // The range counts document pages, not drawn ones.
        { "range with collated copies", 2, true, 2, 2, "pc1r2|pc1r2", 2 },
        { "range with uncollated copies", 2, false, 1, 1, "pc1r1|pc1r1", 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = pdfPath(QString::fromLatin1(c.name).replace(' ', '_'));
        auto printer = pdfPrinter(path);
        printer->setCopyCount(c.copies);
        printer->setCollateCopies(c.collate);
        if (c.from > 0) {
            printer->setPrintRange(QPrinter::PageRange);
            printer->setFromTo(c.from, c.to);
        }
        m_book.pageLog.clear();
        QList<HSheet *> sheets { &sheet };
        HSheetDrawer(&m_book, printer.get()).drawSheets(sheets);
        // The copies are in the document; the device must not repeat them.
        EXPECT_EQ(printer->copyCount(), 1);
        printer.reset();
        EXPECT_EQ(pageMarks(path, { "pc1r1", "pc1r2" }), QString::fromLatin1(c.expected));
        // The page counter runs over every page drawn, copies included.
        EXPECT_EQ(m_book.m_pageIndex, c.pagesCounted);
    }
}

TEST_F(HSheetDrawerPdfTest, ExportSheetNamesFilterAndPageTags)
{
    HSheet &first = sheetAt(0);
    m_book.setSheetName(0, QStringLiteral("first"));
    pageGrid(first, 1, 2, QStringLiteral("f"));
    HSheet &second = addSheet(QStringLiteral("second"));
    pageGrid(second, 1, 1, QStringLiteral("s"));
    HSheet &sub = addSheet(QStringLiteral("sub"));
    pageGrid(sub, 1, 1, QStringLiteral("u"));
    sub.setSubReportSheet(true);
    for (HSheet *sheet : { &first, &second, &sub })
        sheet->m_pageFooterText = bandText(m_book, true, QStringLiteral("no[PageNumberTag]"));
    const QStringList marks { "fc1r1", "fc1r2", "sc1r1", "uc1r1", "no1", "no2", "no3" };

    const struct {
        const char *name;
        const char *selection;
        const char *expected;
    } cases[] = {
        // Sub-report sheets are never printed on their own.
        { "no selection", "", "fc1r1 no1|fc1r2 no2|sc1r1 no3" },
        // Numbering restarts with the first page drawn.
        { "second only", R"({"ExportSheetNames":["second"]})", "sc1r1 no1" },
        { "both, listed backwards", R"({"ExportSheetNames":["second","first"]})",
            "fc1r1 no1|fc1r2 no2|sc1r1 no3" },
        { "empty list", R"({"ExportSheetNames":[]})", "fc1r1 no1|fc1r2 no2|sc1r1 no3" },
        { "not an array", R"({"ExportSheetNames":"second"})", "fc1r1 no1|fc1r2 no2|sc1r1 no3" },
        { "not JSON", "second", "fc1r1 no1|fc1r2 no2|sc1r1 no3" },
        { "non-strings ignored", R"({"ExportSheetNames":[1,"second",null]})", "sc1r1 no1" },
        // Names compare case-sensitively; nothing matches, nothing is drawn.
        { "case differs", R"({"ExportSheetNames":["Second"]})", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_book.selection = QString::fromUtf8(c.selection);
        m_book.m_pageIndex = 7;
        const QString path = pdfPath(QStringLiteral("filter"));
        {
            auto printer = pdfPrinter(path);
            QList<HSheet *> sheets { &first, &second, &sub };
            HSheetDrawer(&m_book, printer.get()).drawSheets(sheets);
        }
        EXPECT_EQ(pageMarks(path, marks), QString::fromLatin1(c.expected));
    }
}

TEST_F(HSheetDrawerPdfTest, BandsSitInTheMarginsAndTagsAreReplacedOnlyBySheets)
{
    HSheet &sheet = sheetAt(0);
    pageGrid(sheet, 1, 1, QStringLiteral("b"));
    sheet.m_pageHeaderText = bandText(m_book, false, QStringLiteral("hleft"));
    sheet.m_pageFooterText = bandText(m_book, true, QStringLiteral("pg[PageNumberTag]"));

    const QString single = pdfPath(QStringLiteral("single"));
    {
        auto printer = pdfPrinter(single);
        HSheetDrawer(&m_book, printer.get()).drawSheet(&sheet);
    }
    const QString several = pdfPath(QStringLiteral("several"));
    {
        auto printer = pdfPrinter(several);
        QList<HSheet *> sheets { &sheet };
        HSheetDrawer(&m_book, printer.get()).drawSheets(sheets);
    }
    // drawSheet draws the stored text, drawSheets the page number.
    EXPECT_EQ(pageMarks(single, { "hleft", "pg[PageNumberTag]", "pg1" }),
        QStringLiteral("hleft pg[PageNumberTag]"));
    EXPECT_EQ(
        pageMarks(several, { "hleft", "pg[PageNumberTag]", "pg1" }), QStringLiteral("hleft pg1"));

    // Margins at 96 dpi: left and top 20 mm = 75 px, bottom 15 mm = 56 px;
    // PDF points are 0.75 px.
    for (const QString &path : { single, several }) {
        SCOPED_TRACE(path.toStdString());
        QSizeF page;
        const QRectF header = pdfWordBox(path, 1, QStringLiteral("hleft"), &page);
        ASSERT_FALSE(header.isNull());
        EXPECT_LE(header.bottom(), 75 * 0.75);
        EXPECT_GE(header.left(), 75 * 0.75);
        const QRectF footer = pdfWordBox(
            path, 1, path == single ? QStringLiteral("pg[PageNumberTag]") : QStringLiteral("pg1"));
        ASSERT_FALSE(footer.isNull());
        EXPECT_GE(footer.top(), page.height() - 57 * 0.75);
        EXPECT_GE(footer.left(), 75 * 0.75);
        const QRectF body = pdfWordBox(path, 1, QStringLiteral("bc1r1"));
        EXPECT_GT(body.top(), header.bottom());
        EXPECT_LT(body.bottom(), footer.top());
    }
}

// drawSheet reloads the bands for its sheet; a later drawSheets of the sheet
// bound before must not keep the texts drawSheet loaded, and drawSheet of
// the bound sheet must not keep its earlier texts.
TEST_F(HSheetDrawerPdfTest, BandsAlwaysShowTheDrawnSheetsTexts)
{
    HSheet &a = sheetAt(0);
    pageGrid(a, 1, 1, QStringLiteral("a"));
    a.m_pageFooterText = bandText(m_book, true, QStringLiteral("footerofa"));
    HSheet &b = addSheet(QStringLiteral("b"));
    pageGrid(b, 1, 1, QStringLiteral("b"));
    b.m_pageFooterText = bandText(m_book, true, QStringLiteral("footerofb"));

    const QString path = pdfPath(QStringLiteral("bands"));
    QList<HSheet *> onlyB { &b };
    {
        auto printer = pdfPrinter(path);
        HSheetDrawer(&m_book, printer.get()).drawSheets(onlyB);
    }
    {
        auto printer = pdfPrinter(pdfPath(QStringLiteral("a")));
        HSheetDrawer(&m_book, printer.get()).drawSheet(&a);
    }
    {
        auto printer = pdfPrinter(path);
        HSheetDrawer(&m_book, printer.get()).drawSheets(onlyB);
    }
    EXPECT_EQ(pageMarks(path, { "footerofa", "footerofb" }), QStringLiteral("footerofb"));

    // drawSheet takes the sheet's texts as they are now, bound before or not.
    b.m_pageFooterText = bandText(m_book, true, QStringLiteral("newfooterofb"));
    {
        auto printer = pdfPrinter(path);
        HSheetDrawer(&m_book, printer.get()).drawSheet(&b);
    }
    EXPECT_EQ(pageMarks(path, { "footerofb", "newfooterofb" }), QStringLiteral("newfooterofb"));
}

TEST_F(HSheetDrawerPdfTest, ReentryFromADrawingHookWritesNothing)
{
    HSheet &sheet = sheetAt(0);
    pageGrid(sheet, 1, 2, QStringLiteral("r"));
    sheet.m_pageFooterText = bandText(m_book, true, QStringLiteral("no[PageNumberTag]"));
    const QString path = pdfPath(QStringLiteral("outer"));
    auto printer = pdfPrinter(path);
    m_book.watermark = true;
    QStringList counters;
    m_book.onWatermark = [&] {
        const int before = m_book.m_pageIndex;
        QList<HSheet *> sheets { &sheet };
        HSheetDrawer nested(&m_book, printer.get());
        nested.drawSheets(sheets);
        nested.drawSheet(&sheet);
        counters << QStringLiteral("%1>%2").arg(before).arg(m_book.m_pageIndex);
    };
    QList<HSheet *> sheets { &sheet };
    HSheetDrawer(&m_book, printer.get()).drawSheets(sheets);
    printer.reset();

    // The nested calls neither drew nor reset the counter or the bands.
    EXPECT_EQ(counters, QStringList({ "1>1", "2>2" }));
    EXPECT_EQ(
        pageMarks(path, { "rc1r1", "rc1r2", "no1", "no2" }), QStringLiteral("rc1r1 no1|rc1r2 no2"));
}

// Each sheet's page set-up applies from its first page on, while the
// document is being written.
TEST_F(HSheetDrawerPdfTest, EachSheetKeepsItsOwnPaper)
{
    HSheet &portrait = sheetAt(0);
    pageGrid(portrait, 1, 2, QStringLiteral("a"));
    HSheet &landscape = addSheet(QStringLiteral("wide"));
    landscape.pageSetupInfo().m_orientation = 1;
    pageGrid(landscape, 1, 1, QStringLiteral("w"));
    const QString path = pdfPath(QStringLiteral("papers"));
    {
        auto printer = pdfPrinter(path);
        QList<HSheet *> sheets { &portrait, &landscape };
        HSheetDrawer(&m_book, printer.get()).drawSheets(sheets);
    }
    QStringList sizes;
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"),
        { QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("3"),
            path }));
    auto it = QRegularExpression(QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+)"))
                  .globalMatch(info);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        sizes << (m.captured(1).toDouble() < m.captured(2).toDouble()
                ? QStringLiteral("portrait")
                : QStringLiteral("landscape"));
    }
    EXPECT_EQ(sizes.join(QLatin1Char(' ')), QStringLiteral("portrait portrait landscape"));
    EXPECT_EQ(pageMarks(path, { "ac1r1", "ac1r2", "wc1r1" }), QStringLiteral("ac1r1|ac1r2|wc1r1"));
}

// A merged cell split by a page break is drawn on both pages, each time cut
// at the page's block: its text, at the top of the group, shows on the first
// page only, not in the top margin of the second.
TEST_F(HSheetDrawerPdfTest, SplitMergedCellStaysInsideEachBlock)
{
    HSheet &sheet = sheetAt(0);
    sheet.setColumnCount(2);
    sheet.setRowCount(4);
    sheet.setColumnWidth(1, 400);
    // Row 2 ends page 1 (990 printable pixels); its 50 pixels lie within
    // the 75-pixel top margin when page 2 draws the group from above.
    sheet.setRowHeight(1, 900);
    sheet.setRowHeight(2, 50);
    sheet.setRowHeight(3, 600);
    sheet.mergeCells(HCell(1, 2), HCell(1, 3));
    sheet.setSingleCellText(1, 2, QStringLiteral("splitcell"), QString());
    sheet.setSingleCellAlignV(1, 2, HStyle::AlignFlagTop);
    ASSERT_EQ(pageCountOf(sheet), 2);

    const QString path = pdfPath(QStringLiteral("split"));
    {
        auto printer = pdfPrinter(path);
        QList<HSheet *> sheets { &sheet };
        HSheetDrawer(&m_book, printer.get()).drawSheets(sheets);
    }
    // The text extractor ignores clipping: look at the rendered page. No ink
    // above page 2's block (75 pixels of top margin at 96 dpi).
    const QImage second = pdfPage(path, 2, m_dir.path(), 96);
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(inkBox(second, QRect(0, 0, second.width(), 74)).isNull());
    const QImage first = pdfPage(path, 1, m_dir.path(), 96);
    EXPECT_FALSE(inkBox(first, QRect(75, 75 + 900, 400, 50)).isNull()) << "text on page 1";
}

// ---- Placement on the paper ----

TEST_F(HSheetDrawerPdfTest, CentringMovesTheBlockByHalfTheFreeSpace)
{
    HSheet &sheet = sheetAt(0);
    sheet.setColumnCount(2);
    sheet.setRowCount(2);
    sheet.setColumnWidth(1, 318);
    sheet.setRowHeight(1, 200);
    sheet.setSingleCellText(1, 1, QStringLiteral("centremark"), QString());
    m_book.watermark = true;

    const struct {
        const char *name;
        bool h, v;
    } cases[] = {
        { "none", false, false },
        { "horizontal", true, false },
        { "vertical", false, true },
        { "both", true, true },
    };
    QRectF plainBox;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sheet.pageSetupInfo().m_isCenterH = c.h;
        sheet.pageSetupInfo().m_isCenterV = c.v;
        m_book.watermarkRects.clear();
        const QString path = pdfPath(QString::fromLatin1(c.name));
        auto printer = pdfPrinter(path);
        QList<HSheet *> sheets { &sheet };
        HSheetDrawer(&m_book, printer.get()).drawSheets(sheets);
        const QRectF page = printer->pageRect(QPrinter::DevicePixel);
        printer.reset();

        // The watermark gets the block as placed, in the printable area.
        const int dx = c.h ? int((page.width() - 318) * 0.5) : 0;
        const int dy = c.v ? int((page.height() - 200) * 0.5) : 0;
        ASSERT_EQ(m_book.watermarkRects.size(), 1);
        EXPECT_EQ(m_book.watermarkRects.first(), QRect(dx, dy, 318, 200));

        // The cells moved by the same offsets (0.75 PDF points per pixel).
        const QRectF box = pdfWordBox(path, 1, QStringLiteral("centremark"));
        ASSERT_FALSE(box.isNull());
        if (!c.h && !c.v)
            plainBox = box;
        EXPECT_NEAR(box.left() - plainBox.left(), dx * 0.75, 0.8);
        EXPECT_NEAR(box.top() - plainBox.top(), dy * 0.75, 0.8);
    }
}

// The workbook's background fills every page, also after the footer band of
// the page before left its clip on the painter; the colour is opaque
// whatever its alpha byte.
TEST_F(HSheetDrawerPdfTest, SheetBackgroundOnEveryPage)
{
    HSheet &sheet = sheetAt(0);
    pageGrid(sheet, 1, 2, QStringLiteral("g"));
    sheet.m_pageFooterText = bandText(m_book, true, QStringLiteral("foot"));
    const struct {
        const char *name;
        QRgb color;
        QColor expected;
    } cases[] = {
        { "none", 0xFFFFFFFF, QColor(Qt::white) },
        { "transparent alpha byte", 0x0000A000, QColor(0, 0xA0, 0) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_book.bkColor = c.color;
        const QString path = pdfPath(QStringLiteral("background"));
        {
            auto printer = pdfPrinter(path);
            QList<HSheet *> sheets { &sheet };
            HSheetDrawer(&m_book, printer.get()).drawSheets(sheets);
        }
        ASSERT_EQ(pdfPageCount(path), 2);
        // Right of the 400-pixel column, inside the printable area.
        for (int page = 1; page <= 2; ++page)
            EXPECT_EQ(pdfPixel(path, page, m_dir.path(), QPointF(0.8, 0.5)), c.expected)
                << "page " << page;
    }
}

// ---- Cells drawn in a run ----

// The page drawer draws a page's cells in one run with few painter state
// changes; a slot on sig_drawCell makes it draw every cell in full, as all
// cells were drawn before runs existed. Both must give the same page: the
// same text for a reader and the same pixels, on a white sheet background
// and on a coloured one (which white cells must still cover). The run's
// file is the smaller one.
TEST_F(HSheetDrawerPdfTest, CellsDrawnInARunLookAsDrawnInFull)
{
    const TestSupport::NoCustomCellPainter noCustomPainter;
    HSheet &sheet = sheetAt(0);
    sheet.setColumnCount(6);
    sheet.setRowCount(13);
    for (int c = 1; c <= 5; ++c)
        sheet.setColumnWidth(c, 100);
    for (int r = 1; r <= 12; ++r) {
        for (int c = 1; c <= 5; ++c) {
            sheet.setSingleCellText(c, r, QStringLiteral("row %1 col %2").arg(r).arg(c), QString());
            sheet.setSingleCellLineStyle(
                c, r, HStyle::AllSide, HStyle::SolidLine, 1.0, QColor(Qt::black));
        }
    }
    const struct {
        HStyle::HCellType type;
        unsigned short property;
        const char *text;
    } formatted[] = {
        { HStyle::DateType, 0, "2024-3-5" },
        { HStyle::Number, 4, "1234.5" },
        { HStyle::CurrencyType, 4, "-3" },
        { HStyle::Percent, 1, "0.125" },
    };
    for (int c = 1; c <= 4; ++c) {
        sheet.setSingleCellType(c, 2, formatted[c - 1].type);
        sheet.setSingleCellProperty(c, 2, formatted[c - 1].property);
        sheet.setSingleCellText(c, 2, QString::fromLatin1(formatted[c - 1].text), QString());
    }
    sheet.setSingleCellText(
        5, 3, QStringLiteral("a text far too long for its cell, wrapped and cut"), QString());
    for (int c = 1; c <= 5; ++c)
        sheet.setSingleCellBKColor(c, 4, qRgb(255, 240, 160));
    sheet.setSingleCellLineStyle(2, 6, HStyle::AllSide, HStyle::SolidLine, 1.0, QColor(Qt::red));
    sheet.setSingleCellLineStyle(
        3, 7, HStyle::BottomSide, HStyle::SolidLine, 3.0, QColor(Qt::darkGreen));
    sheet.setSingleCellLineStyle(4, 8, HStyle::TopSide, HStyle::DashLine, 1.0, QColor(Qt::blue));
    sheet.mergeCells(HCell(1, 9), HCell(2, 10), false);
    sheet.calcPageInfo(nullptr, nullptr);
    ASSERT_EQ(pageCountOf(sheet), 1);

    const auto draw = [&](const QString &path) {
        auto printer = pdfPrinter(path);
        QList<HSheet *> sheets { &sheet };
        HSheetDrawer(&m_book, printer.get()).drawSheets(sheets);
    };
    const auto text = [](const QString &path) {
        return runTool(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
    };
    const struct {
        const char *name;
        QRgb background;
    } cases[] = {
        { "white sheet", 0xFFFFFFFF },
        { "coloured sheet", qRgb(200, 220, 255) },
    };
    m_book.m_isPrinting = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_book.bkColor = c.background;
        const QString run = pdfPath(QStringLiteral("run"));
        const QString full = pdfPath(QStringLiteral("full"));
        draw(run);
        const auto hook = QObject::connect(&sheet, &HSheet::sig_drawCell,
            [](QPainter &, int, int, int, const QRectF &, const QRectF &) {});
        draw(full);
        QObject::disconnect(hook);

        EXPECT_FALSE(text(run).trimmed().isEmpty());
        EXPECT_EQ(text(run), text(full));
        const QImage runPage = pdfPage(run, 1, m_dir.path(), 100);
        const QImage fullPage = pdfPage(full, 1, m_dir.path(), 100);
        ASSERT_FALSE(runPage.isNull());
        EXPECT_TRUE(runPage == fullPage);
        EXPECT_LT(QFileInfo(run).size(), QFileInfo(full).size());
    }
    m_book.m_isPrinting = false;
}

// ---- One page's block (drawSheetPage), rendered into an image ----

namespace {

// Cells 50 x 20 pixels whose background encodes their position, so a
// rendered block reads back as a grid of "cr" codes ("." for white).
class PageBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sheet = m_book.getCurrSheet();
        m_sheet->setColumnCount(5);
        m_sheet->setRowCount(5);
        for (int i = 1; i <= 4; ++i) {
            m_sheet->setColumnWidth(i, 50);
            m_sheet->setRowHeight(i, 20);
        }
        for (int c = 1; c <= 4; ++c) {
            for (int r = 1; r <= 4; ++r)
                m_sheet->setSingleCellBKColor(c, r, code(c, r));
        }
    }

    static QRgb code(int c, int r) { return qRgb(c * 40, r * 40, 100); }

    // Renders the block with its origin at (20, 20) and reads the centres
    // of `columns` x `rows` slots.
    QString layout(int pageIndex, const HCell &begin, const HCell &end, int columns, int rows)
    {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(20, 20);
        HSheetDrawer::drawSheetPage(
            painter, *m_sheet, pageIndex, begin, end, QRectF(-1, -1, 300, 150));
        painter.end();
        QStringList lines;
        for (int j = 0; j < rows; ++j) {
            QStringList cells;
            for (int i = 0; i < columns; ++i) {
                const QColor px = image.pixelColor(20 + 25 + 50 * i, 20 + 10 + 20 * j);
                if (px == Qt::white)
                    cells << QStringLiteral(".");
                else
                    cells << QStringLiteral("%1%2").arg(px.red() / 40).arg(px.green() / 40);
            }
            lines << cells.join(QLatin1Char(' '));
        }
        return lines.join(QLatin1Char('\n'));
    }

    HookBook m_book;
    HSheet *m_sheet = nullptr;
};

} // namespace

TEST_F(PageBlockTest, FixedStripsAndBody)
{
    const struct {
        const char *name;
        bool repeatColumns, repeatRows, printHidden;
        int pageIndex;
        HCell begin, end;
        const char *expected;
    } cases[] = {
        // Fixed column 1 and fixed row 1 (F = G = 2); a first page shows the
        // corner and both strips around its body.
        { "first page", false, false, false, 0, { 1, 1 }, { 3, 3 },
            "11 21 31\n12 22 32\n13 23 33" },
        { "second column band", false, false, false, 1, { 4, 1 }, { 4, 3 }, "41 .\n42 .\n43 ." },
        { "second column band, repeated", true, false, false, 1, { 4, 1 }, { 4, 3 },
            "11 41\n12 42\n13 43" },
        { "second row band", false, false, false, 1, { 1, 4 }, { 3, 4 }, "14 24 34\n. . ." },
        // Row 1 of column 3 is not marked for every page: gone after page 0;
        // the corner is not subject to the mark.
        { "second row band, repeated", false, true, false, 1, { 1, 4 }, { 3, 4 },
            "11 21 .\n14 24 34" },
        { "repeated on the first page", false, true, false, 0, { 1, 4 }, { 3, 4 },
            "11 21 31\n14 24 34" },
        // Cell (4, 4) holds hidden data.
        { "hidden data", false, false, false, 0, { 3, 4 }, { 4, 4 }, "34 ." },
        { "hidden data printed", false, false, true, 0, { 3, 4 }, { 4, 4 }, "34 44" },
    };
    m_sheet->setFixedColumnCount(2);
    m_sheet->setFixedRowCount(2);
    m_sheet->setSingleCellShowEveryPage(3, 1, false);
    m_sheet->setSingleCellHidedData(4, 4, true);
    ASSERT_EQ(m_sheet->getFixDataColumnsWidth(), 50);
    ASSERT_EQ(m_sheet->getFixDataRowsHeight(), 20);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HPageSetupInfo &setup = m_sheet->pageSetupInfo();
        setup.m_isPrintFixedCols = c.repeatColumns;
        setup.m_isPrintFixedRows = c.repeatRows;
        setup.m_isPrintHidedData = c.printHidden;
        const int before = m_book.m_pageIndex;
        const QStringList expectedLines = QString::fromLatin1(c.expected).split('\n');
        EXPECT_EQ(layout(c.pageIndex, c.begin, c.end, expectedLines.first().count(' ') + 1,
                      expectedLines.size()),
            QString::fromLatin1(c.expected));
        EXPECT_EQ(m_book.m_pageIndex, before + 1);
    }
}

// A merged cell that starts on the page above is drawn whole from its own
// top edge, once, and the block's clip cuts it at y = -1; records covered by
// the group are not drawn over it.
TEST_F(PageBlockTest, MergedCellReachingIntoThePage)
{
    HSheet &sheet = *m_sheet;
    sheet.setRowCount(31);
    for (int r = 5; r <= 30; ++r)
        sheet.setRowHeight(r, 5);
    // Rows 1..4 are 20 high, 5..30 are 5 high; the group spans the blocks
    // of rows 0..19 and 20..39, both of which the page's range touches.
    sheet.mergeCells(HCell(1, 1), HCell(1, 25), false);
    sheet.setSingleCellBKColor(1, 1, qRgb(200, 0, 0));
    sheet.setSingleCellBKColor(1, 18, qRgb(0, 0, 200)); // covered record
    // A group inside the page whose covered record comes later in the walk.
    sheet.mergeCells(HCell(2, 16), HCell(2, 20), false);
    sheet.setSingleCellBKColor(2, 16, qRgb(0, 150, 0));
    sheet.setSingleCellBKColor(2, 18, qRgb(0, 0, 200));
    int drawn = 0;
    QObject::connect(&sheet, &HSheet::sig_drawCell,
        [&](QPainter &, int, int x, int y, const QRectF &, const QRectF &) {
            if (x == 1 && y == 1)
                ++drawn;
        });

    // Page from row 15 (top at y = 0) to row 30, columns 1..2; the group's top
    // edge lies 4 * 20 + 10 * 5 = 130 pixels above the block.
    QImage image(150, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(0, 200);
    const int height = sheet.getRowsHeight(15, 30);
    const QRectF clip(-1, -1, 102, height + 2);
    painter.setClipRect(clip);
    HSheetDrawer::drawSheetPage(painter, sheet, 1, HCell(1, 15), HCell(2, 30), clip);
    painter.end();

    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(image.pixelColor(25, 200 - 3), QColor(Qt::white)) << "above the clip";
    EXPECT_EQ(image.pixelColor(25, 200 - 1), QColor(200, 0, 0)) << "clip edge";
    EXPECT_EQ(image.pixelColor(25, 200 + 17), QColor(200, 0, 0)) << "over the covered record";
    EXPECT_EQ(image.pixelColor(75, 200 + 17), QColor(0, 150, 0)) << "covered record skipped";
    // The group ends with row 25: rows 26..30 are empty.
    const int groupBottom = 200 + sheet.getRowsHeight(15, 25);
    EXPECT_EQ(image.pixelColor(25, groupBottom - 2), QColor(200, 0, 0));
    EXPECT_EQ(image.pixelColor(25, groupBottom + 3), QColor(Qt::white));
}

namespace {

class ShapeSheet : public HSheet {
public:
    using HSheet::HSheet;
    QList<QRectF> drawn;
    void drawShapePlugin(QPainter &, const QRectF &r, HGraphicsRectItem *) override { drawn << r; }
};

} // namespace

TEST(HSheetDrawerTest, ShapesOnlyOnTheFirstPageThroughTheHook)
{
    HSpreadsheet book;
    ShapeSheet sheet(&book);
    auto *plugin = new HGraphicsRectItem(10, 20, 30, 40);
    sheet.getGraphicsSceneP()->addItem(plugin);
    // Not a plug-in item: the drawer leaves it alone.
    sheet.getGraphicsSceneP()->addItem(new QGraphicsRectItem(0, 0, 5, 5));

    QImage image(200, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    const QRectF clip(0, 0, 200, 200);
    HSheetDrawer::drawSheetPage(painter, sheet, 0, HCell(1, 1), HCell(2, 2), clip);
    EXPECT_EQ(sheet.drawn, QList<QRectF>({ plugin->boundingRect() }));
    HSheetDrawer::drawSheetPage(painter, sheet, 1, HCell(1, 3), HCell(2, 4), clip);
    EXPECT_EQ(sheet.drawn.size(), 1);
}
