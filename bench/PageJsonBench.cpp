// Page JSON export of a sheet of 100000 cells (10000 rows of 10 columns) with
// texts, borders and background colours, paged on A4: the texts alone and
// the page files written into an export directory. Items are pages. Also an
// export of many one-page form sheets, where every page carries the list of
// all sheets.
#include <QColor>
#include <QList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "spreadsheet/files/HSheetJson.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr int Rows = 10000;
constexpr int Columns = 10;

void fillSheet(HSheet &sheet)
{
    sheet.setColumnCount(Columns + 1);
    sheet.setRowCount(Rows + 1);
    const double thin = 0.6 * g_logicalDpiX / 72;
    for (int row = 1; row <= Rows; ++row) {
        for (int column = 1; column <= Columns; ++column) {
            sheet.setSingleCellText(column, row,
                                    QStringLiteral("单元格 %1  %2").arg(row).arg(column), QString());
            if (row % 5 == 0) {
                sheet.setSingleCellLineStyle(column, row, HStyle::AllSide, HStyle::SolidLine, thin,
                                             QColor(Qt::black));
                sheet.setSingleCellBKColor(column, row, 0xFFEEEEEE);
            }
        }
    }
    sheet.calcPageInfo(nullptr, nullptr);
}

void BM_PageJsonStream(benchmark::State &state)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    fillSheet(sheet);
    QList<HSheet *> sheets {&sheet};
    qint64 bytes = 0;
    int pages = 0;
    for (auto _ : state) {
        HSheetJson json;
        QList<QByteArray> texts;
        QList<QString> names;
        json.saveToJsonStream(sheets, QString(), texts, names, true);
        pages = texts.size();
        bytes = 0;
        for (const QByteArray &text : texts)
            bytes += text.size();
        benchmark::DoNotOptimize(texts.constFirst().constData());
    }
    state.SetItemsProcessed(state.iterations() * pages);
    state.counters["pages"] = pages;
    state.counters["bytes"] = double(bytes);
}

void BM_PageJsonFiles(benchmark::State &state)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    fillSheet(sheet);
    QList<HSheet *> sheets {&sheet};
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        HSheetJson json;
        benchmark::DoNotOptimize(
            json.saveToJsonFile(sheets, dir.path(), QStringLiteral("exportReport.json")));
    }
    {
        QList<QByteArray> texts;
        QList<QString> names;
        HSheetJson().saveToJsonStream(sheets, QString(), texts, names, true);
        pages = texts.size();
    }
    state.SetItemsProcessed(state.iterations() * pages);
    state.counters["pages"] = pages;
}

// Form sheets of one page each: the shared part of every page (the list of
// sheets) grows with the sheet count, so it must be written once, not once
// per page. Files are written with their sync to disk.
void BM_PageJsonFormSheets(benchmark::State &state)
{
    const int count = int(state.range(0));
    HSpreadsheet book;
    QList<HSheet *> sheets;
    for (int i = 0; i < count; ++i) {
        const int index = i == 0 ? 0 : book.appendSheet();
        HSheet *sheet = book.getSheetByIndex(index);
        // Named at once, so the next default name is found at the start.
        sheet->setSheetName(QStringLiteral("表单%1").arg(i));
        sheet->setSheetType(HStyle::SheetType_Form);
        sheets << sheet;
    }
    QTemporaryDir dir;
    for (auto _ : state) {
        HSheetJson json;
        benchmark::DoNotOptimize(
            json.saveToJsonFile(sheets, dir.path(), QStringLiteral("exportReport.json")));
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["pages"] = count;
}

} // namespace

BENCHMARK(BM_PageJsonFormSheets)->Arg(3571)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageJsonStream)->Unit(benchmark::kMillisecond);
// Wall time: the page files are synced to disk as they are committed.
BENCHMARK(BM_PageJsonFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
