// Painting one screenful of a design sheet whose 100 x 100 cells are all
// bound (field name, arrows, order marks; every tenth cell with a custom
// parent and a filter, every seventh with a control), against the same cells
// unbound in a second design sheet of the same report, painted in the same
// loop. The counter "ratio" is bound time over unbound time.
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>

#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"

namespace {

constexpr int Side = 100;

void fillCells(HDBSheet &sheet, bool bind)
{
    sheet.setColumnCount(Side + 1);
    sheet.setRowCount(Side + 1);
    // Small cells, so that all 1e4 fit on one large screen.
    for (int column = 1; column <= Side; ++column)
        sheet.setColumnWidth(column, 24);
    for (int row = 1; row <= Side; ++row)
        sheet.setRowHeight(row, 12);
    for (int row = 1; row <= Side; ++row) {
        for (int column = 1; column <= Side; ++column) {
            const HCell cell(column, row);
            sheet.setSingleCellText(column, row, QStringLiteral("c%1").arg(column), QString());
            if (!bind)
                continue;
            const int i = (row - 1) * Side + column;
            sheet.setSingleDSName(cell, QStringLiteral("ds%1").arg(i % 5));
            sheet.setSingleFieldName(cell, QStringLiteral("field%1").arg(column));
            sheet.setSingleOrderType(cell, HDBStyle::HOrderType(i % 3));
            if (i % 10 == 0) {
                sheet.setSingleLeftParentCellType(cell, HDBStyle::DataParentType_Custom);
                sheet.setSingleCustomLeftParentCell(cell, HCell(1, row));
                sheet.setSingleFilterExpr(cell, QStringLiteral("a>1"));
            }
            if (i % 7 == 0)
                sheet.setSingleControlInfo(cell, QStringLiteral("{\"ButtonType\":1}"));
        }
    }
}

double paintMs(HDBSheet &sheet, QImage &image)
{
    const auto start = std::chrono::steady_clock::now();
    image.fill(Qt::white);
    QPainter painter(&image);
    sheet.paint(painter);
    painter.end();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void BM_PaintDesignTags(benchmark::State &state)
{
    HTabulex report(nullptr, 2);
    auto *bound = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
    auto *unbound = qobject_cast<HDBSheet *>(report.getSheetByIndex(1));
    fillCells(*bound, true);
    fillCells(*unbound, false);
    QImage image(2560, 1280, QImage::Format_ARGB32_Premultiplied);
    bound->setEndCell(image.size());
    unbound->setEndCell(image.size());
    const int visible = (bound->getEndCell().x() - bound->getBeginCell().x() + 1)
        * (bound->getEndCell().y() - bound->getBeginCell().y() + 1);
    double boundMs = 0;
    double unboundMs = 0;
    for (auto _ : state) {
        boundMs += paintMs(*bound, image);
        unboundMs += paintMs(*unbound, image);
    }
    const double n = double(state.iterations());
    state.counters["cells"] = visible;
    state.counters["bound_ms"] = boundMs / n;
    state.counters["unbound_ms"] = unboundMs / n;
    state.counters["ratio"] = unboundMs > 0 ? boundMs / unboundMs : 0;
}

} // namespace

BENCHMARK(BM_PaintDesignTags)->Unit(benchmark::kMillisecond);
