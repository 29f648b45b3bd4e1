// Writing a formatted 10 x 10000 grid to PDF: once through the page drawer
// and once with a bare QPdfWriter loop that draws the same backgrounds,
// texts and borders on the same pages (the floor: no cell records, pools or
// pagination to consult). Reports pages per second for both and their ratio.
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextOption>
#include <QVector>

#include <benchmark/benchmark.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSheetDrawer.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr int Columns = 10;
constexpr int Rows = 10000;

// Used by both fillFormatted and floorSeconds, so the two PDFs get the same fills. Odd rows are
// white and even rows pale blue: row 1 gives 1 % 2 = 1, hence white.
QRgb background(int row)
{
    return (row % 2) ? qRgb(255, 255, 255) : qRgb(235, 245, 255);
}
// Shared by both paths like background(). Columns 3, 6 and 9 are dark red, the rest black.
QRgb fontColor(int column)
{
    return (column % 3) ? qRgb(0, 0, 0) : qRgb(160, 0, 0);
}

void fillFormatted(HSheet &sheet)
{
    sheet.setColumnCount(Columns + 1);
    sheet.setRowCount(Rows + 1);
    for (int row = 1; row <= Rows; ++row) {
        for (int column = 1; column <= Columns; ++column) {
            // QString::number keeps six significant digits: row 3, column 2 gives "7.5", while row
            // 9999, column 9 (112488.75) gives "112489".
            sheet.setSingleCellText(column, row, QString::number(row * column * 1.25), QString());
            sheet.setSingleCellType(column, row, HStyle::Number);
            sheet.setSingleCellProperty(column, row, 2);
            sheet.setSingleCellBKColor(column, row, background(row));
            sheet.setSingleCellFontColor(column, row, fontColor(column));
            sheet.setSingleCellLineStyle(
                column, row, HStyle::AllSide, HStyle::SolidLine, 1.0, QColor(Qt::black));
        }
    }
    // Runs after the whole grid is filled and before BM_DrawerPdf asks for the page ranges.
    sheet.calcPageInfo(nullptr, nullptr);
}

double drawerSeconds(HSpreadsheet &book, HSheet &sheet, const QString &path)
{
    // The clock starts before the printer exists, so its set-up counts, just as floorSeconds
    // counts that of its writer.
    QElapsedTimer timer;
    timer.start();
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setResolution(96);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    QList<HSheet *> sheets { &sheet };
    // The drawer is a temporary destroyed at the end of this statement, so its destructor also
    // falls within the measured time.
    HSheetDrawer(&book, &printer).drawSheets(sheets);
    return timer.nsecsElapsed() / 1e9;
}

// The same pages drawn straight onto a PDF writer from prepared texts.
double floorSeconds(const HSheet &sheet, const QVector<QStringList> &texts, const QFont &font,
    const QList<HCell> &begins, const QList<HCell> &ends, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QPdfWriter writer(path);
    // The same 96 dpi as the printer in drawerSeconds. Row heights and column widths are used
    // below as device units without scaling.
    writer.setResolution(96);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 15, 15), QPageLayout::Millimeter);
    QPainter painter(&writer);
    painter.setFont(font);
    const QPen border(Qt::black, 1);
    // The primitives the cell drawing uses: filled rectangle, wrapped text
    // in the cell's alignment, four border lines.
    QTextOption option(Qt::AlignRight | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::WrapAnywhere);
    // begins and ends are parallel lists; a page covers its begin cell to its end cell, both
    // included.
    for (int page = 0; page < begins.size(); ++page) {
        // The writer already has its first page when painting begins, so a new one is needed only
        // from the second on; otherwise the PDF would open with a blank page.
        if (page > 0)
            writer.newPage();
        const HCell &begin = begins.at(page);
        const HCell &end = ends.at(page);
        int y = 0;
        for (int row = begin.y(); row <= end.y(); ++row) {
            const int h = sheet.getRowHeight(row);
            int x = 0;
            for (int column = begin.x(); column <= end.x(); ++column) {
                const int w = sheet.getColumnWidth(column);
                const QRectF cell(x, y, w, h);
                // Without a pen drawRect only fills; the outline comes from the four lines below.
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(background(row)));
                painter.drawRect(cell);
                painter.setPen(QColor(fontColor(column)));
                // texts is indexed by the row itself, but each row's list starts at 0, so column 1
                // is entry 0. The text area is 5 units narrower and 1 lower in height than the
                // cell.
                painter.drawText(cell.adjusted(3, 1, -2, 0), texts.at(row).at(column - 1), option);
                painter.setPen(border);
                painter.drawLine(x, y, x + w, y);
                painter.drawLine(x, y, x, y + h);
                painter.drawLine(x + w, y, x + w, y + h);
                painter.drawLine(x, y + h, x + w, y + h);
                x += w;
            }
            y += h;
        }
    }
    // Ending the painter finishes the document, which keeps that work inside the measured time.
    painter.end();
    return timer.nsecsElapsed() / 1e9;
}

void BM_DrawerPdf(benchmark::State &state)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    fillFormatted(sheet);
    QList<HCell> begins, ends;
    sheet.getBeginCellOfPages(begins, ends);
    // One entry more than there are rows, so that a row number is its own index; entry 0 stays
    // empty. The texts are fetched before the loop, so the floor does not pay for producing them.
    QVector<QStringList> texts(Rows + 1);
    for (int row = 1; row <= Rows; ++row) {
        for (int column = 1; column <= Columns; ++column)
            texts[row] << sheet.getDataCellShowText(column, row);
    }
    // A null entry falls back to the default font.
    const HFont *pooled = book.fontLibrary()->at(0);
    const QFont font = pooled ? QFont(*pooled) : QFont();
    QTemporaryDir dir;

    double drawer = 0;
    double floor = 0;
    for (auto _ : state) {
        drawer += drawerSeconds(book, sheet, dir.filePath(QStringLiteral("drawer.pdf")));
        floor += floorSeconds(
            sheet, texts, font, begins, ends, dir.filePath(QStringLiteral("floor.pdf")));
    }
    // drawer and floor are sums over all iterations, so the page count is multiplied to match.
    const double pages = double(begins.size()) * state.iterations();
    state.counters["pages"] = begins.size();
    state.counters["drawer_pages_per_s"] = pages / drawer;
    state.counters["floor_pages_per_s"] = pages / floor;
    // The page counts cancel out, leaving the drawer's speed as a fraction of the floor's: 2 s for
    // the floor and 4 s for the drawer give 0.5.
    state.counters["drawer_to_floor"] = floor / drawer;
}

} // namespace

BENCHMARK(BM_DrawerPdf)->Iterations(2)->Unit(benchmark::kSecond);
