// Painting one screenful of a sheet whose 100 x 100 cells are all formatted
// (number format, background, font colour, borders), as the workbook widget
// does on every repaint.
#include <QColor>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

void fillFormatted(HSheet &sheet, int columns, int rows)
{
    // Cells are filled from index 1, so a count of 101 is needed for 100 columns to reach index
    // 100; index 0 gets no content.
    sheet.setColumnCount(columns + 1);
    sheet.setRowCount(rows + 1);
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            // QString::number keeps six significant digits: row 3, column 5 gives 18.75, while 99
            // x 99 loses its last decimal.
            sheet.setSingleCellText(column, row, QString::number(row * column * 1.25), QString());
            sheet.setSingleCellType(column, row, HStyle::Number);
            sheet.setSingleCellProperty(column, row, 2);
            sheet.setSingleCellBKColor(
                column, row, (row % 2) ? qRgb(255, 255, 255) : qRgb(235, 245, 255));
            sheet.setSingleCellFontColor(
                column, row, (column % 3) ? qRgb(0, 0, 0) : qRgb(160, 0, 0));
            sheet.setSingleCellLineStyle(
                column, row, HStyle::AllSide, HStyle::SolidLine, 1.0, QColor(Qt::black));
        }
    }
}

void BM_PaintScreen(benchmark::State &state)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    fillFormatted(sheet, 100, 100);
    QImage image(1280, 1024, QImage::Format_ARGB32_Premultiplied);
    // Must come before the count below, which reads the end cell set from the image size.
    sheet.setEndCell(image.size());
    const HCell &begin = sheet.getBeginCell();
    const HCell &end = sheet.getEndCell();
    // Both ends are included, hence the + 1: columns 1 to 10 are 10 columns.
    const int visible = (end.x() - begin.x() + 1) * (end.y() - begin.y() + 1);
    for (auto _ : state) {
        // The clearing and the painter's set-up and end are timed too.
        image.fill(Qt::white);
        QPainter painter(&image);
        sheet.paint(painter);
    }
    // Makes the reported item rate cells per second, not repaints.
    state.SetItemsProcessed(state.iterations() * visible);
    state.counters["cells"] = visible;
}

} // namespace

BENCHMARK(BM_PaintScreen)->Unit(benchmark::kMillisecond);
