// Drags completed by a mouse release: a fill down a column block and a move
// of a square block. Both must stay linear in the cells they touch, the undo
// steps that frame them included. The argument is the number of rows filled
// (ten columns) or the side of the moved square.
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr int Columns = 10;

// Runs a drag as the press and release handlers see it: the prepared state a
// hover would leave, then the frame where the pointer would have taken it.
class DragBook : public HSpreadsheet
{
public:
    void dragFrameTo(HPrepareOperateState kind, const HCell &begin, const HCell &end)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        m_preOperateState = kind;
        mousePressEvent(&press);
        m_dragFrame->setSelBeginEndCell(begin, end);
        mouseReleaseEvent(&release);
    }
};

void BM_FillDown(benchmark::State &state)
{
    const int rows = int(state.range(0));
    DragBook book;
    HSheet &sheet = *book.getCurrSheet();
    sheet.setColumnCount(Columns + 2);
    sheet.setRowCount(rows + 2);
    for (int c = 1; c <= Columns; ++c) {
        sheet.setSingleCellText(c, 1, QStringLiteral("=%1*2").arg(
                                          HSheet::HCellToCellIndex(HCell(c + 1, 1))),
                                QString());
        sheet.setSingleCellExpression(c, 1, true);
    }
    for (auto _ : state) {
        sheet.setSelBeginEndCell(HCell(1, 1), HCell(Columns, 1));
        book.dragFrameTo(PreOperateFill, HCell(1, 1), HCell(Columns, rows));
        state.PauseTiming();
        book.undo();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows * Columns);
    state.SetComplexityN(rows);
}

void BM_MoveBlock(benchmark::State &state)
{
    const int side = int(state.range(0));
    DragBook book;
    HSheet &sheet = *book.getCurrSheet();
    sheet.setColumnCount(2 * side + 2);
    sheet.setRowCount(side + 2);
    for (int r = 1; r <= side; ++r)
        for (int c = 1; c <= side; ++c)
            sheet.setSingleCellText(c, r, QString::number(r * side + c), QString());
    // Back and forth between the left and the right half.
    HCell from(1, 1);
    HCell to(side + 1, 1);
    for (auto _ : state) {
        sheet.setSelBeginEndCell(from, HCell(from.x() + side - 1, side));
        book.dragFrameTo(PreOperateMoveSelection, to, HCell(to.x() + side - 1, side));
        std::swap(from, to);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
    state.SetComplexityN(side * side);
}

} // namespace

BENCHMARK(BM_FillDown)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_MoveBlock)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->Complexity();
