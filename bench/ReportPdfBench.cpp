// A 100 000-row report to PDF: eight bordered columns, three of them
// formatted (a date, a grouped number, a currency amount), written through
// the workbook's PDF output (page drawer and cell drawing) and, in the same
// run, by a bare QPdfWriter loop drawing the same texts on the same pages as
// a bordered grid: one line per row edge and per column edge of a page, the
// texts already formatted. That loop is the floor: no records, pools,
// formatting or pagination to consult. Reports pages per second for both,
// the time ratio (drawer over floor) and both file sizes. Times are the
// thread's CPU time, so machines shared with other work still compare the
// two fairly; the wall-clock ratio is reported beside it.
#include <QColor>
#include <QElapsedTimer>
#include <QFileInfo>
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
#include <QVector>

#include <benchmark/benchmark.h>

#include <ctime>

#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

constexpr int Rows = 100000;

struct Column {
    int width;
    HStyle::HCellType type;
    unsigned short property;
    bool right; // amounts align right, the rest keep a new cell's left
};

// Widths fit the printable width of portrait A4 with the default margins,
// so pages break by rows only, and every text fits its cell on one line.
const Column s_columns[] = {
    { 110, HStyle::Text, 0, false }, // customer name
    { 70, HStyle::Text, 0, false }, // region
    { 90, HStyle::DateType, 0, false }, // "yyyy-MM-dd"
    { 100, HStyle::Number, 4, true }, // grouped, two decimals
    { 50, HStyle::Text, 0, true }, // quantity
    { 100, HStyle::CurrencyType, 4, true }, // "¥" grouped, two decimals
    { 60, HStyle::Text, 0, false }, // status
    { 70, HStyle::Text, 0, false }, // code
};
constexpr int Columns = int(sizeof(s_columns) / sizeof(s_columns[0]));

QString sourceText(int column, int row)
{
    switch (column) {
    case 1:
        return QStringLiteral("Customer %1").arg(row % 9973);
    case 2:
        return QStringLiteral("Region %1").arg(row % 7);
    case 3:
        return QStringLiteral("2024-%1-%2").arg(row % 12 + 1).arg(row % 28 + 1);
    case 4:
        return QString::number(row * 13.37 + 0.5, 'f', 2);
    case 5:
        return QString::number(row % 500);
    case 6:
        return QString::number((row % 20000) * 7.25, 'f', 2);
    case 7:
        return row % 5 ? QStringLiteral("paid") : QStringLiteral("open");
    default:
        return QStringLiteral("P-%1").arg(row, 6, 10, QLatin1Char('0'));
    }
}

void fillReport(HSheet &sheet)
{
    sheet.setColumnCount(Columns + 1);
    sheet.setRowCount(Rows + 1);
    for (int column = 1; column <= Columns; ++column)
        sheet.setColumnWidth(column, s_columns[column - 1].width);
    for (int row = 1; row <= Rows; ++row) {
        for (int column = 1; column <= Columns; ++column) {
            const Column &c = s_columns[column - 1];
            sheet.setSingleCellText(column, row, sourceText(column, row), QString());
            if (c.type != HStyle::Text) {
                sheet.setSingleCellType(column, row, c.type);
                sheet.setSingleCellProperty(column, row, c.property);
            }
            if (c.right)
                sheet.setSingleCellAlign(
                    column, row, HStyle::AlignFlagRight | HStyle::AlignFlagVCenter);
            sheet.setSingleCellLineStyle(
                column, row, HStyle::AllSide, HStyle::SolidLine, 1.0, QColor(Qt::black));
        }
    }
    sheet.calcPageInfo(nullptr, nullptr);
}

// Seconds of CPU time this thread has used; the PDF engines run on it.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

struct Elapsed {
    double cpu = 0;
    double wall = 0;
};

// Runs `work` and adds its CPU and wall-clock seconds to `total`.
template <typename Work> void measure(Elapsed &total, Work work)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadSeconds();
    work();
    total.cpu += threadSeconds() - cpu;
    total.wall += timer.nsecsElapsed() / 1e9;
}

Qt::Alignment alignmentOf(int column)
{
    return (s_columns[column - 1].right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

// The floor: the same texts in the same places (the cell's text rectangle:
// one pixel in plus the default margins) and the same grid, straight onto a
// PDF writer.
void drawFloor(const HSheet &sheet, const QVector<QStringList> &texts, const QFont &font,
    const QList<HCell> &begins, const QList<HCell> &ends, const QString &path)
{
    QPdfWriter writer(path);
    // The drawer's printer works at the screen's resolution.
    writer.setResolution(QPrinter(QPrinter::ScreenResolution).resolution());
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 15, 15), QPageLayout::Millimeter);
    QPainter painter(&writer);
    painter.setFont(font);
    const QPen border(Qt::black, 1);
    const QPen ink(Qt::black);
    QVector<int> xs(Columns + 1);
    for (int column = 1; column <= Columns; ++column)
        xs[column] = xs[column - 1] + sheet.getColumnWidth(column);
    for (int page = 0; page < begins.size(); ++page) {
        if (page > 0)
            writer.newPage();
        const HCell &begin = begins.at(page);
        const HCell &end = ends.at(page);
        painter.setPen(ink);
        int y = 0;
        for (int row = begin.y(); row <= end.y(); ++row) {
            const int h = sheet.getRowHeight(row);
            for (int column = 1; column <= Columns; ++column) {
                const QRectF text(
                    xs[column - 1] + 3, y + 1, xs[column] - xs[column - 1] - 5, h - 1);
                painter.drawText(text, int(alignmentOf(column)), texts.at(row).at(column - 1));
            }
            y += h;
        }
        painter.setPen(border);
        int lineY = 0;
        for (int row = begin.y(); row <= end.y() + 1; ++row) {
            painter.drawLine(0, lineY, xs[Columns], lineY);
            if (row <= end.y())
                lineY += sheet.getRowHeight(row);
        }
        for (int column = 0; column <= Columns; ++column)
            painter.drawLine(xs[column], 0, xs[column], lineY);
    }
    painter.end();
}

void BM_ReportPdf(benchmark::State &state)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
    fillReport(sheet);
    QList<HCell> begins, ends;
    sheet.getBeginCellOfPages(begins, ends);
    // The shown texts as printing formats them.
    QVector<QStringList> texts(Rows + 1);
    book.m_isPrinting = true;
    for (int row = 1; row <= Rows; ++row) {
        for (int column = 1; column <= Columns; ++column)
            texts[row] << sheet.getDataCellShowText(column, row);
    }
    book.m_isPrinting = false;
    const HFont *pooled = book.fontLibrary()->at(0);
    const QFont font = pooled ? QFont(*pooled) : QFont();
    QTemporaryDir dir;
    const QString drawerPath = dir.filePath(QStringLiteral("drawer.pdf"));
    const QString floorPath = dir.filePath(QStringLiteral("floor.pdf"));

    Elapsed drawer;
    Elapsed floor;
    for (auto _ : state) {
        measure(drawer, [&] { book.outputSheetToPDF(&sheet, drawerPath); });
        measure(floor, [&] { drawFloor(sheet, texts, font, begins, ends, floorPath); });
    }
    const double pages = double(begins.size()) * state.iterations();
    state.counters["pages"] = begins.size();
    state.counters["drawer_pages_per_s"] = pages / drawer.cpu;
    state.counters["floor_pages_per_s"] = pages / floor.cpu;
    state.counters["drawer_over_floor"] = drawer.cpu / floor.cpu;
    state.counters["drawer_over_floor_wall"] = drawer.wall / floor.wall;
    state.counters["drawer_bytes"] = double(QFileInfo(drawerPath).size());
    state.counters["floor_bytes"] = double(QFileInfo(floorPath).size());
}

} // namespace

// One pass takes some seconds; the fill of 800 000 records is not timed.
BENCHMARK(BM_ReportPdf)->Iterations(1)->Unit(benchmark::kSecond);
