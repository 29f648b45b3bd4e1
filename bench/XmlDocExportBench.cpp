// The XML page export and the DOC (RTF) export of one sheet of N rows by 10
// columns with texts, and borders and background colours on every fifth row,
// written as files into a temporary directory. Items are cells; the two sizes
// of each export show whether the cost per cell stays flat.
#include <QColor>
#include <QList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "spreadsheet/files/HSheetDoc.h"
#include "spreadsheet/files/HSheetXML.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr int Columns = 10;

void fillSheet(HSheet &sheet, int rows)
{
    sheet.setColumnCount(Columns + 1);
    sheet.setRowCount(rows + 1);
    const double thin = 0.6 * g_logicalDpiX / 72;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= Columns; ++column) {
            sheet.setSingleCellText(column, row,
                                    QStringLiteral("单元格 %1 <%2>").arg(row).arg(column), QString());
            if (row % 5 == 0) {
                sheet.setSingleCellLineStyle(column, row, HStyle::AllSide, HStyle::SolidLine, thin,
                                             QColor(Qt::black));
                sheet.setSingleCellBKColor(column, row, 0xFFEEEEEE);
            }
        }
    }
    sheet.calcPageInfo(nullptr, nullptr);
}

void BM_XmlExportFile(benchmark::State &state)
{
    const int rows = int(state.range(0));
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    fillSheet(sheet, rows);
    QList<HSheet *> sheets {&sheet};
    QTemporaryDir dir;
    for (auto _ : state) {
        HSheetXML xml;
        const bool written = xml.saveToXMLFile(sheets, dir.path(), QStringLiteral("export.xml"));
        benchmark::DoNotOptimize(written);
    }
    state.SetItemsProcessed(state.iterations() * rows * Columns);
}
BENCHMARK(BM_XmlExportFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DocExportFile(benchmark::State &state)
{
    const int rows = int(state.range(0));
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    fillSheet(sheet, rows);
    QList<HSheet *> sheets {&sheet};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.doc"));
    for (auto _ : state) {
        HSheetDoc doc(&book);
        const bool written = doc.saveToDocFile(sheets, path);
        benchmark::DoNotOptimize(written);
    }
    state.SetItemsProcessed(state.iterations() * rows * Columns);
}
BENCHMARK(BM_DocExportFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
