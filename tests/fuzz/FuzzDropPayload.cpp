// Data-source fields dropped on a design sheet: the first two bytes pick the
// drop cell (counted back from the sheet's last column and row, so appending
// is exercised), the rest is the drag's payload. Each pair read whole binds
// one cell.
#include <QByteArray>
#include <QDropEvent>
#include <QMimeData>

#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const int back = input.byte() % 4;
    const int up = input.byte() % 4;
    const QByteArray payload = input.rest();

    HTabulex report(nullptr, 1);
    HDBSheet *sheet = report.getCurrDBSheet();
    if (!sheet)
        return 0;
    sheet->setColumnCount(6);
    sheet->setRowCount(6);
    const HCell target(qMax(1, 5 - back), qMax(1, 5 - up));
    sheet->setSelBeginEndCell(target, target);

    QMimeData mime;
    mime.setData(HTabulex::dsMimeType(), payload);
    QDropEvent drop(QPointF(1, 1), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the widget: QApplication routes a drop only to the target
    // of a real drag.
    static_cast<QObject &>(report).event(&drop);
    return 0;
}
