// The reference sales report (examples/reference/sales-report.cel: a title,
// a header, one row per sale, a subtotal after each city, a total after each
// region and a grand total; region and city merged down) generated from an
// SQLite database of N sales made by scripts/make-example-db.py, written as
// XLSX and as PDF through the report object's export driver, each against a
// floor in the same process:
// - XLSX: the same query read with the SQLite C API and the same cells,
//   formats (made once), merges, widths and page set-up written through
//   libxlsxwriter in constant-memory mode, the subtotals summed on the way.
// - PDF: the same query read the same way and drawn by a bare QPdfWriter
//   loop as a bordered text grid, the title and header repeated on every
//   page.
// The files of the timed runs, both sides, are checked by
// scripts/check-report.py against the database before any figure is given:
// rows, merges and the grand total (title, headers on every page, regions,
// cities and total for the PDF). A failed check skips the benchmark with the
// checker's message. A small export of each kind runs once before the first
// timed run (class loading, the Java compiler's first work).
//
// Timed for the report: outputReport_i alone, as a mission runs it
// (generation, which loads the rows through the Java layer, and the file
// writing); the machine is started and the template loaded before. Timed
// for the floors: opening the database, reading and writing. Times are wall
// clock: the report uses the Java machine's and its own threads.
//
// Once more after the timed runs, side by side with them: (a) the report's
// own work, the same export with its data copied into the report's tables
// before the clock starts ("own_s"), against the floor writing rows read
// into memory before ("floor_write_s"); (b) the whole export against plain
// JDBC reading the same query in the report's own Java machine (same
// options: interpreted unless NORVALE_BENCH_JIT) plus that writing
// ("jdbc_floor_s"). That read takes each value the cheapest way that gives
// what the report reads (an SQLite text as its UTF-8 bytes, as the report's
// block reads do), the faster of two reads on either side of the report's
// own read of the rows ("report_read_s", the copy before "own_s"). It must
// not take longer than that read: when it does, the ratio would flatter the
// report and is left out, with a label saying so.
// For PDF also the export with every cell drawn in full
// ("per_cell_s", the path report sheets took before they answered for their
// cells). "free_s": deleting the report object after a timed run, which the
// one-shot worker skips. The 1e6 rows run only when the filter names them.
//
// Memory: the peak resident set of the process during a run (the kernel's
// high-water mark, reset before the run) less the resident set just before
// it, per output cell. "report_peak_B/cell" is the whole export, the
// fetched rows included: the figure for what an export costs a worker.
// "own_peak_B/cell" leaves the fetched rows out, since they are copied in
// before its baseline is taken: the report's own structures and writing
// only. For the report, also what stays resident after the run while the
// generated sheets live ("report_kept_B/cell"): the peak above that is the
// cost of the writing itself. "generation_s" is one more run of the
// generation alone with the same flags: the report's time less it is the
// writing. With NORVALE_BENCH_TIMING naming a file, that generation run
// appends the steps' timing lines to it.
//
// BM_ContainedEvaluation (at the end): the reference report and one of as
// many formula cells as sales, their formulas evaluated in this process
// against in an evaluation process of their own.
#include <malloc.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPrinter>
#include <QProcess>
#include <QRectF>
#include <QTemporaryDir>
#include <QVector>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMemory.h"
#include "bench/GenerationRun.h"
#include "bench/JvmPlatform.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HScriptProcess.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HPageSetupInfo.h"
#include "tabulex/data/HJni_p.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"

namespace {

constexpr int Columns = 8;

const QString s_sourceDir = QStringLiteral(NORVALE_BENCH_SOURCE_DIR);
const bool g_jit = qEnvironmentVariableIntValue("NORVALE_BENCH_JIT") == 1;

QString templatePath()
{
    return s_sourceDir + QStringLiteral("/examples/reference/sales-report.cel");
}

QString connName(int sales)
{
    return QStringLiteral("sales%1").arg(sales);
}

// Runs a Python script of the source tree; its output on failure in `error`.
bool runPython(const QString &script, const QStringList &arguments, QString &error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("python3"), QStringList{ s_sourceDir + script } + arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        error = script + QStringLiteral(": ") + QString::fromUtf8(process.readAll()).trimmed();
        if (error.endsWith(QLatin1String(": ")))
            error += process.errorString();
        return false;
    }
    return true;
}

// Sheet geometry and texts the floors copy from the template's design sheet,
// so that both sides lay out the same page.
struct Layout {
    QString title = QStringLiteral("销售报表");
    QStringList header;
    int width[Columns + 1] = {};
    int titleHeight = 30;
    int headerHeight = 24;
    int rowHeight = 20;
    double margins[4] = { 20, 20, 15, 15 }; // left, top, right, bottom, mm
};

// The platform folder (Java runtime link, driver jars, a connection file
// naming one database per size), made on first use; the databases are made
// when a size is first asked for.
struct Setup {
    QTemporaryDir dir;
    QString platform;
    QString connFile;
    QString failure;
    QMap<int, QString> databases; // sales -> path
    Layout layout;
    bool layoutRead = false;

    Setup()
    {
        platform = makeJvmPlatform(dir.path());
        connFile = platform + QStringLiteral("/conn/conn.json");
        if (!QFileInfo::exists(templatePath()))
            failure = QStringLiteral("no template ") + templatePath();
    }

    // The settings another benchmark of this program may have changed.
    void select()
    {
        if (g_platformPath.isEmpty())
            setPlatformPath(platform);
        setConnFilePath(connFile);
    }

    // The database of `sales` rows, made on first use; empty on failure.
    QString database(int sales)
    {
        if (databases.contains(sales))
            return databases.value(sales);
        const QString path = dir.path() + QStringLiteral("/sales-%1.db").arg(sales);
        QString error;
        if (!runPython(QStringLiteral("/scripts/make-example-db.py"),
                { path, QString::number(sales) }, error)) {
            failure = error;
            return {};
        }
        databases.insert(sales, path);
        QJsonArray conns;
        for (auto it = databases.cbegin(); it != databases.cend(); ++it) {
            conns.append(QJsonObject{ { "IsEncoded", false }, { "connName", connName(it.key()) },
                { "url", QStringLiteral("jdbc:sqlite:") + it.value() } });
        }
        QFile conn(connFile);
        if (!conn.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            failure = QStringLiteral("cannot write ") + connFile;
            return {};
        }
        conn.write(QJsonDocument(conns).toJson());
        return path;
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

// A report object with the template loaded and its sources reading the
// database of `sales` rows; null when the template does not load.
std::unique_ptr<HTabulex> loadReport(int sales)
{
    setup().select();
    if (g_jit && !HJni::env())
        HJni::startMachine(g_platformPath, false);
    auto report = std::make_unique<HTabulex>(nullptr, 1);
    if (report->loadFromFile(templatePath()) != 0 || !report->getDBSheetByIndex(0)
        || report->dataSourceList()->count() == 0)
        return nullptr;
    HDataSourceList *sources = report->dataSourceList();
    for (const QString &name : sources->dataSourceNames()) {
        const QString query = sources->find(name)->queryStr();
        report->addDataSource(name, connName(sales), query);
    }
    return report;
}

// The one query of the template: the floors read what the report reads.
QByteArray templateQuery(HTabulex &report)
{
    HDataSourceList *sources = report.dataSourceList();
    return sources->find(sources->dataSourceNames().value(0))->queryStr().toUtf8();
}

void readLayout(HTabulex &report, Layout &layout)
{
    HDBSheet *sheet = report.getDBSheetByIndex(0);
    const QString title = sheet->getCellText(1, 1);
    if (!title.isEmpty())
        layout.title = title;
    layout.header.clear();
    for (int column = 1; column <= Columns; ++column) {
        layout.header << sheet->getCellText(column, 2);
        layout.width[column] = sheet->getColumnWidth(column);
    }
    layout.titleHeight = sheet->getRowHeight(1);
    layout.headerHeight = sheet->getRowHeight(2);
    layout.rowHeight = sheet->getRowHeight(3);
    const HPageSetupInfo &page = sheet->pageSetupInfo();
    layout.margins[0] = page.m_leftMargin;
    layout.margins[1] = page.m_topMargin;
    layout.margins[2] = page.m_rightMargin;
    layout.margins[3] = page.m_bottomMargin;
}

// ---- The floors' reading: one pass over the query's rows, with the group
// breaks of the reference report ----

struct Sale {
    const char *region;
    const char *city;
    const char *date; // "YYYY-MM-DD"
    const char *product;
    const char *customer;
    qint64 quantity;
    double unitPrice;
    double amount;
};

struct Sums {
    qint64 quantity = 0;
    double amount = 0;
    void add(const Sale &s)
    {
        quantity += s.quantity;
        amount += s.amount;
    }
};

// Calls sink.sale(row) for every row, sink.cityEnd(sums) after the last row
// of a city, sink.regionEnd(sums) after that of a region and
// sink.end(sums) once at the end. Texts are valid during the call only.
template <class Sink> QString readSales(const QString &db, const QByteArray &query, Sink &sink)
{
    sqlite3 *handle = nullptr;
    if (sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        sqlite3_close(handle);
        return QStringLiteral("cannot open ") + db;
    }
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(handle, query.constData(), int(query.size()), &stmt, nullptr)
        != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_close(handle);
        return error;
    }
    std::string region, city;
    bool any = false;
    Sums citySums, regionSums, total;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto text = [stmt](int i) {
            const unsigned char *t = sqlite3_column_text(stmt, i);
            return t ? reinterpret_cast<const char *>(t) : "";
        };
        Sale s{ text(0), text(1), text(2), text(3), text(4), sqlite3_column_int64(stmt, 5),
            sqlite3_column_double(stmt, 6), sqlite3_column_double(stmt, 7) };
        const bool newRegion = !any || region != s.region;
        if (any && (newRegion || city != s.city)) {
            sink.cityEnd(citySums);
            citySums = Sums();
        }
        if (any && newRegion) {
            sink.regionEnd(regionSums);
            regionSums = Sums();
        }
        if (newRegion)
            region = s.region;
        city = s.city;
        any = true;
        sink.sale(s);
        citySums.add(s);
        regionSums.add(s);
        total.add(s);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    if (rc != SQLITE_DONE)
        return QStringLiteral("the query stopped: %1").arg(rc);
    if (any) {
        sink.cityEnd(citySums);
        sink.regionEnd(regionSums);
    }
    sink.end(total);
    return {};
}

// Days since 1899-12-30 of a "YYYY-MM-DD" text: the workbook's date serial.
double dateSerial(const char *t)
{
    if (strlen(t) < 10)
        return 0;
    const auto num = [t](int from, int n) {
        int v = 0;
        for (int i = from; i < from + n; ++i)
            v = v * 10 + (t[i] - '0');
        return v;
    };
    int y = num(0, 4);
    const unsigned m = unsigned(num(5, 2));
    const unsigned d = unsigned(num(8, 2));
    // Days from civil (proleptic Gregorian); 1970-01-01 is day 0.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return double(era * 146097 + int(doe) - 719468) + 25569.0;
}

// ---- The query's rows kept in memory ----

// The rows and group breaks of readSales, read once and handed to a floor
// again: the floors' writing alone, as the report's own work is timed with
// its data already fetched.
class SalesTable {
public:
    QString read(const QString &db, const QByteArray &query)
    {
        m_rows.clear();
        m_events.clear();
        return readSales(db, query, *this);
    }

    // The sink of readSales.
    void sale(const Sale &s)
    {
        m_events.push_back({ Event::Sale, m_rows.size(), {} });
        m_rows.push_back({ s.region, s.city, s.date, s.product, s.customer, s.quantity,
            s.unitPrice, s.amount });
    }
    void cityEnd(const Sums &sums) { m_events.push_back({ Event::City, 0, sums }); }
    void regionEnd(const Sums &sums) { m_events.push_back({ Event::Region, 0, sums }); }
    void end(const Sums &sums) { m_events.push_back({ Event::End, 0, sums }); }

    // The same calls on sink as readSales made.
    template <class Sink> QString replay(Sink &sink) const
    {
        for (const Event &e : m_events) {
            switch (e.kind) {
            case Event::Sale: {
                const Row &r = m_rows[e.row];
                sink.sale(Sale{ r.region.c_str(), r.city.c_str(), r.date.c_str(),
                    r.product.c_str(), r.customer.c_str(), r.quantity, r.unitPrice, r.amount });
                break;
            }
            case Event::City:
                sink.cityEnd(e.sums);
                break;
            case Event::Region:
                sink.regionEnd(e.sums);
                break;
            case Event::End:
                sink.end(e.sums);
                break;
            }
        }
        return {};
    }

private:
    struct Row {
        std::string region, city, date, product, customer;
        qint64 quantity;
        double unitPrice;
        double amount;
    };
    struct Event {
        enum Kind { Sale, City, Region, End } kind;
        size_t row;
        Sums sums;
    };
    std::vector<Row> m_rows;
    std::vector<Event> m_events;
};

// Seconds of JdbcFloor.readAll over the query: plain JDBC in the report's
// own Java machine (same options), every value read the cheapest way that
// gives the report's value and nothing kept; -1 when the class or the read
// fails.
double jdbcReadSeconds(const QString &db, const QByteArray &query)
{
    JNIEnv *env = HJni::env();
    if (!env)
        return -1;
    static jclass cls = nullptr;
    static jmethodID id = nullptr;
    if (!cls) {
        jclass local = env->FindClass("com/norvale/database/bench/JdbcFloor");
        if (HJni::clearException() || !local)
            return -1;
        cls = static_cast<jclass>(env->NewGlobalRef(local));
        HJni::deleteLocalRef(local);
        id = env->GetStaticMethodID(cls, "readAll", "(Ljava/lang/String;Ljava/lang/String;)J");
        if (HJni::clearException() || !id)
            return -1;
    }
    HJavaLocalRef url(HJni::newString(QStringLiteral("jdbc:sqlite:") + db));
    HJavaLocalRef sql(HJni::newString(QString::fromUtf8(query)));
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(env->CallStaticLongMethod(cls, id, url.get(), sql.get()));
    const double seconds = timer.nsecsElapsed() / 1e9;
    return HJni::clearException() ? -1 : seconds;
}

// ---- XLSX floor ----

class XlsxFloor {
public:
    XlsxFloor(const Layout &layout, const QString &path)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(path.toUtf8().constData(), &options);
        if (!m_book)
            return;
        m_sheet = workbook_add_worksheet(m_book, "Sheet1");
        m_title = format(true, false);
        format_set_font_size(m_title, 16);
        format_set_align(m_title, LXW_ALIGN_CENTER);
        format_set_align(m_title, LXW_ALIGN_VERTICAL_CENTER);
        m_header = format(true, true);
        format_set_pattern(m_header, LXW_PATTERN_SOLID);
        format_set_bg_color(m_header, 0xC0C0C0);
        format_set_align(m_header, LXW_ALIGN_CENTER);
        m_text = format(false, true);
        m_group = format(false, true);
        format_set_align(m_group, LXW_ALIGN_VERTICAL_CENTER);
        m_date = format(false, true);
        format_set_num_format(m_date, "yyyy-mm-dd");
        m_quantity = format(false, true);
        format_set_num_format(m_quantity, "#,##0");
        m_price = format(false, true);
        format_set_num_format(m_price, "#,##0.00");
        m_label = format(true, true);
        format_set_align(m_label, LXW_ALIGN_CENTER);
        m_sumQuantity = format(true, true);
        format_set_num_format(m_sumQuantity, "#,##0");
        m_sumAmount = format(true, true);
        format_set_num_format(m_sumAmount, "#,##0.00");

        for (int column = 1; column <= Columns; ++column) {
            worksheet_set_column_pixels(
                m_sheet, lxw_col_t(column - 1), lxw_col_t(column - 1), layout.width[column], nullptr);
        }
        worksheet_set_paper(m_sheet, 9); // A4
        worksheet_set_landscape(m_sheet);
        worksheet_set_margins(m_sheet, layout.margins[0] / 25.4, layout.margins[2] / 25.4,
            layout.margins[1] / 25.4, layout.margins[3] / 25.4);
        worksheet_repeat_rows(m_sheet, 0, 1);

        worksheet_set_row_pixels(m_sheet, 0, layout.titleHeight, nullptr);
        merge(0, 0, 7, layout.title.toUtf8(), m_title);
        m_cells += Columns;
        worksheet_set_row_pixels(m_sheet, 1, layout.headerHeight, nullptr);
        for (int column = 0; column < Columns; ++column)
            worksheet_write_string(m_sheet, 1, lxw_col_t(column),
                layout.header.value(column).toUtf8().constData(), m_header);
        m_cells += Columns;
        m_row = 2;
    }
    ~XlsxFloor()
    {
        if (m_book)
            workbook_close(m_book);
    }

    void sale(const Sale &s)
    {
        // Region and city: their text on the first row of the group, a
        // bordered blank below it; the merge comes with the group's end.
        if (m_regionFirst < 0) {
            m_region = s.region;
            m_regionFirst = m_row;
            worksheet_write_string(m_sheet, m_row, 0, s.region, m_group);
        } else {
            worksheet_write_blank(m_sheet, m_row, 0, m_group);
        }
        if (m_cityFirst < 0) {
            m_city = s.city;
            m_cityFirst = m_row;
            worksheet_write_string(m_sheet, m_row, 1, s.city, m_group);
        } else {
            worksheet_write_blank(m_sheet, m_row, 1, m_group);
        }
        worksheet_write_number(m_sheet, m_row, 2, dateSerial(s.date), m_date);
        worksheet_write_string(m_sheet, m_row, 3, s.product, m_text);
        worksheet_write_string(m_sheet, m_row, 4, s.customer, m_text);
        worksheet_write_number(m_sheet, m_row, 5, double(s.quantity), m_quantity);
        worksheet_write_number(m_sheet, m_row, 6, s.unitPrice, m_price);
        worksheet_write_number(m_sheet, m_row, 7, s.amount, m_price);
        m_cells += Columns;
        ++m_row;
    }
    void cityEnd(const Sums &sums)
    {
        // The merges first: they write blanks into this row, which the
        // cells below then replace. Earlier rows are gone in constant-memory
        // mode, so only the range itself is recorded for them.
        merge(m_row, 2, 4, "小计", m_label);
        mergeDown(m_cityFirst, 1, m_city.c_str());
        worksheet_write_blank(m_sheet, m_row, 0, m_group);
        sumCells(sums);
        m_cityFirst = -1;
    }
    void regionEnd(const Sums &sums)
    {
        merge(m_row, 1, 4, "合计", m_label);
        mergeDown(m_regionFirst, 0, m_region.c_str());
        sumCells(sums);
        m_regionFirst = -1;
    }
    void end(const Sums &sums)
    {
        merge(m_row, 0, 4, "总计", m_label);
        sumCells(sums);
    }

    // Closes the workbook; false when it could not be written.
    bool close()
    {
        if (!m_book)
            return false;
        const lxw_error error = workbook_close(m_book);
        m_book = nullptr;
        return error == LXW_NO_ERROR;
    }
    qint64 cells() const { return m_cells; }

private:
    lxw_format *format(bool bold, bool border)
    {
        lxw_format *f = workbook_add_format(m_book);
        if (bold)
            format_set_bold(f);
        if (border)
            format_set_border(f, LXW_BORDER_THIN);
        return f;
    }
    void merge(lxw_row_t row, lxw_col_t first, lxw_col_t last, const char *text, lxw_format *f)
    {
        worksheet_merge_range(m_sheet, row, first, row, last, text, f);
    }
    void mergeDown(qint64 first, lxw_col_t column, const char *text)
    {
        worksheet_merge_range(m_sheet, lxw_row_t(first), column, m_row, column, text, m_group);
    }
    void sumCells(const Sums &sums)
    {
        worksheet_write_number(m_sheet, m_row, 5, double(sums.quantity), m_sumQuantity);
        worksheet_write_blank(m_sheet, m_row, 6, m_sumAmount);
        worksheet_write_number(m_sheet, m_row, 7, sums.amount, m_sumAmount);
        m_cells += Columns;
        ++m_row;
    }

    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_title = nullptr, *m_header = nullptr, *m_text = nullptr, *m_group = nullptr,
               *m_date = nullptr, *m_quantity = nullptr, *m_price = nullptr, *m_label = nullptr,
               *m_sumQuantity = nullptr, *m_sumAmount = nullptr;
    lxw_row_t m_row = 0;
    qint64 m_cells = 0;
    std::string m_region, m_city;
    qint64 m_regionFirst = -1; // first row of the open group, -1 for none
    qint64 m_cityFirst = -1;
};

// Writes the floor workbook from read(floor) (readSales, or a table read
// before); its output cells, or -1 with `error` set.
template <class Read>
qint64 writeXlsxFloor(Read read, const Layout &layout, const QString &path, QString &error)
{
    XlsxFloor floor(layout, path);
    error = read(floor);
    if (!error.isEmpty())
        return -1;
    if (!floor.close()) {
        error = QStringLiteral("the floor workbook could not be written");
        return -1;
    }
    return floor.cells();
}

// ---- PDF floor ----

class PdfFloor {
public:
    PdfFloor(const Layout &layout, const QString &path) : m_layout(layout), m_writer(path)
    {
        m_writer.setResolution(QPrinter(QPrinter::ScreenResolution).resolution());
        m_writer.setPageSize(QPageSize(QPageSize::A4));
        m_writer.setPageOrientation(QPageLayout::Landscape);
        m_writer.setPageMargins(QMarginsF(layout.margins[0], layout.margins[1],
                                    layout.margins[2], layout.margins[3]),
            QPageLayout::Millimeter);
        m_painter.begin(&m_writer);
        m_plain = m_painter.font();
        m_bold = m_plain;
        m_bold.setBold(true);
        m_big = m_bold;
        m_big.setPointSize(16);
        m_x.resize(Columns + 1);
        for (int column = 1; column <= Columns; ++column)
            m_x[column] = m_x[column - 1] + layout.width[column];
        m_pageHeight = m_painter.viewport().height();
        m_grouped.setNumberOptions(QLocale::DefaultNumberOptions);
        startPage();
    }

    void sale(const Sale &s)
    {
        const bool newRegion = m_region != s.region;
        const bool newCity = newRegion || m_city != s.city;
        const bool top = room();
        m_region = s.region;
        m_city = s.city;
        QString texts[Columns] = { newRegion || top ? QString::fromUtf8(s.region) : QString(),
            newCity || top ? QString::fromUtf8(s.city) : QString(), QString::fromUtf8(s.date),
            QString::fromUtf8(s.product), QString::fromUtf8(s.customer),
            m_grouped.toString(s.quantity), m_grouped.toString(s.unitPrice, 'f', 2),
            m_grouped.toString(s.amount, 'f', 2) };
        drawRow(texts, m_plain);
    }
    void cityEnd(const Sums &sums) { sumRow(2, QStringLiteral("小计"), sums); }
    void regionEnd(const Sums &sums)
    {
        sumRow(1, QStringLiteral("合计"), sums);
        m_region.clear();
    }
    void end(const Sums &sums) { sumRow(0, QStringLiteral("总计"), sums); }

    int finish()
    {
        m_painter.end();
        return m_pages;
    }
    qint64 cells() const { return m_rows * Columns; }

private:
    // True when a new page had to be started for the next row.
    bool room()
    {
        if (m_y + m_layout.rowHeight <= m_pageHeight)
            return false;
        m_writer.newPage();
        startPage();
        return true;
    }
    void startPage()
    {
        ++m_pages;
        m_y = 0;
        m_painter.setFont(m_big);
        m_painter.drawText(QRect(0, 0, m_x[Columns], m_layout.titleHeight), Qt::AlignCenter,
            m_layout.title);
        m_y = m_layout.titleHeight;
        QString header[Columns];
        for (int column = 0; column < Columns; ++column)
            header[column] = m_layout.header.value(column);
        m_painter.fillRect(
            QRect(0, m_y, m_x[Columns], m_layout.headerHeight), QColor(0xC0, 0xC0, 0xC0));
        drawCells(header, m_bold, m_layout.headerHeight);
    }
    void sumRow(int labelColumn, const QString &label, const Sums &sums)
    {
        room();
        QString texts[Columns];
        texts[labelColumn] = label;
        texts[5] = m_grouped.toString(sums.quantity);
        texts[7] = m_grouped.toString(sums.amount, 'f', 2);
        drawRow(texts, m_bold);
    }
    void drawRow(const QString (&texts)[Columns], const QFont &font)
    {
        room();
        drawCells(texts, font, m_layout.rowHeight);
        ++m_rows;
    }
    void drawCells(const QString (&texts)[Columns], const QFont &font, int height)
    {
        m_painter.setFont(font);
        m_painter.setPen(Qt::black);
        for (int column = 0; column < Columns; ++column) {
            const QRect cell(m_x[column], m_y, m_x[column + 1] - m_x[column], height);
            m_painter.drawRect(cell);
            if (!texts[column].isEmpty()) {
                m_painter.drawText(cell.adjusted(3, 1, -2, 0),
                    (column >= 5 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                    texts[column]);
            }
        }
        m_y += height;
    }

    const Layout &m_layout;
    QPdfWriter m_writer;
    QPainter m_painter;
    QFont m_plain, m_bold, m_big;
    QVector<int> m_x;
    QLocale m_grouped{ QLocale::English, QLocale::UnitedStates };
    int m_pageHeight = 0;
    int m_y = 0;
    int m_pages = 0;
    qint64 m_rows = 2; // the title and the header once
    std::string m_region, m_city;
};

// Draws the floor PDF; its pages, or -1 with `error` set. `cells`: the
// report's output cells, as a workbook would hold them.
template <class Read>
int writePdfFloor(
    Read read, const Layout &layout, const QString &path, QString &error, qint64 &cells)
{
    PdfFloor floor(layout, path);
    error = read(floor);
    const int pages = floor.finish();
    cells = floor.cells();
    return error.isEmpty() ? pages : -1;
}

// Page objects of a PDF file written by Qt.
int pdfPages(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readAll().count("/Type /Page\n"));
}

// ---- Runs and their figures ----

struct Run {
    double seconds = 0;
    double peakBytes = 0; // above the resident set before the run
    double keptBytes = 0; // still resident after it (the report's sheets)
    qint64 cells = 0;
};

// Runs `work` (returning output cells, negative on failure) with its time
// and memory.
template <class Work> Run measured(Work work)
{
    malloc_trim(0);
    const double before = BenchMemory::residentBytes();
    BenchMemory::resetPeakResident();
    QElapsedTimer timer;
    timer.start();
    Run run;
    run.cells = work();
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakBytes = BenchMemory::peakResidentBytes() - before;
    run.keptBytes = BenchMemory::residentBytes() - before;
    return run;
}

// One export of the report into `folder`; the output cells of its
// generated sheets, -1 on failure. The report object outlives the call so
// that its kept memory is counted.
// The workbook is one long sheet (its printer repeats the title rows); the
// PDF is cut into pages with their own title rows, as the example's
// missions do.
qint64 exportReport(HTabulex &report, const QString &folder, bool pdf)
{
    HTabulex::s_errorID = 0;
    const int result = report.outputReport_i(folder, pdf, false, pdf, !pdf, false, false);
    return result == 0 ? GenerationRun::writtenCells(report) : -1;
}

// Seconds of generation alone (no file written) with the export's flags,
// on a fresh report object: what the report's time is made of.
double generationSeconds(int sales, bool pdf, bool paging)
{
    std::unique_ptr<HTabulex> report = loadReport(sales);
    HTabulex::s_errorID = 0;
    // NORVALE_BENCH_TIMING names a file that receives the steps' timing
    // lines of this run (empty: none).
    g_testFileName = qEnvironmentVariable("NORVALE_BENCH_TIMING");
    QElapsedTimer timer;
    timer.start();
    const int result = report->generateReportSheets(paging, false, pdf, !pdf, false);
    const double seconds = timer.nsecsElapsed() / 1e9;
    return result == 0 && HTabulex::s_errorID == 0 ? seconds : -1;
}

bool check(benchmark::State &state, const QString &db, const QString &option,
    const QString &file, const char *side)
{
    QString error;
    if (runPython(QStringLiteral("/scripts/check-report.py"),
            { QStringLiteral("--db"), db, option, file }, error))
        return true;
    state.SkipWithError((QString::fromLatin1(side) + QStringLiteral(": ") + error)
                            .toUtf8()
                            .constData());
    return false;
}

// Everything a benchmark needs before its first run; false after skipping.
bool prepare(benchmark::State &state, int sales, QString &db, QByteArray &query)
{
    Setup &s = setup();
    db = s.failure.isEmpty() ? s.database(sales) : QString();
    if (!s.failure.isEmpty()) {
        state.SkipWithError(s.failure.toUtf8().constData());
        return false;
    }
    std::unique_ptr<HTabulex> report = loadReport(sales);
    if (!report || !HJni::env()) {
        state.SkipWithError("no Java machine, or the template does not load");
        return false;
    }
    if (!s.layoutRead) {
        readLayout(*report, s.layout);
        s.layoutRead = true;
    }
    query = templateQuery(*report);
    return true;
}

// Copies every source of the report into its tables before the clock
// starts; the generation then finds its data there and fetches nothing.
bool prefetch(HTabulex &report)
{
    HDBExpandEngine engine(report.getDBSheetByIndex(0));
    (void)engine.copyAllTableToList(&report);
    return !report.dsDataMap().isEmpty();
}

// One small export of each kind and one plain JDBC read of `query` before
// the first timed run, so that class loading and the Java compiler's first
// work stay out of every figure.
void warmUp(const QByteArray &query)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const int sales = 2000;
    Setup &s = setup();
    if (s.database(sales).isEmpty())
        return;
    const QString folder = s.dir.path() + QStringLiteral("/warm-up");
    QDir().mkpath(folder);
    for (bool pdf : { false, true }) {
        std::unique_ptr<HTabulex> report = loadReport(sales);
        if (report)
            (void)exportReport(*report, folder, pdf);
    }
    (void)jdbcReadSeconds(s.database(sales), query);
}

// The timed runs of one export against its floor; their last files are
// checked afterwards, before any figure is given. `floorRun` returns the
// floor's output cells and sets `floorUnits` (pages for PDF).
template <class FloorRun>
void compare(benchmark::State &state, bool pdf, FloorRun floorRun)
{
    const int sales = int(state.range(0));
    // A million sales take many minutes and gigabytes: only when the filter
    // names that row.
    if (sales >= 1000000
        && benchmark::GetBenchmarkFilter().find(std::to_string(sales)) == std::string::npos) {
        state.SkipWithError("run by name only (--benchmark_filter=.../1000000)");
        return;
    }
    QString db;
    QByteArray query;
    if (!prepare(state, sales, db, query))
        return;
    warmUp(query);
    Setup &s = setup();
    const char *const kind = pdf ? "pdf" : "xlsx";
    const QString folder = s.dir.path() + QStringLiteral("/%1-%2").arg(kind).arg(sales);
    QDir().mkpath(folder);
    const QString reportFile = folder + QStringLiteral("/exportReport.") + kind;
    const QString floorFile = folder + QStringLiteral("/floor.") + kind;

    double reportSeconds = 0, floorSeconds = 0, freeSeconds = 0;
    Run report, floor;
    QString error;
    for (auto _ : state) {
        std::unique_ptr<HTabulex> object = loadReport(sales);
        report = measured([&] { return exportReport(*object, folder, pdf); });
        // What the one-shot worker no longer waits for at its end.
        QElapsedTimer freeing;
        freeing.start();
        object.reset();
        freeSeconds += freeing.nsecsElapsed() / 1e9;
        floor = measured([&] {
            return floorRun(
                [&](auto &sink) { return readSales(db, query, sink); }, floorFile, error);
        });
        if (report.cells <= 0) {
            state.SkipWithError("the report's export failed");
            return;
        }
        if (floor.cells <= 0) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        reportSeconds += report.seconds;
        floorSeconds += floor.seconds;
        state.SetIterationTime(report.seconds);
    }
    // ---- The report's own work, and the plain Java floor ----
    // Once each after the timed runs: the export with its data copied into
    // the report's tables before the clock starts (that copy timed: the
    // report's own read), and the floor writing rows it read before; the
    // plain JDBC read of the same query.
    const QString ownFolder = folder + QStringLiteral("/fetched");
    QDir().mkpath(ownFolder);
    const QString ownFile = ownFolder + QStringLiteral("/exportReport.") + kind;
    const QString floorWriteFile = folder + QStringLiteral("/floor-write.") + kind;
    Run own, floorWrite;
    double reportReadSeconds = 0;
    // The plain JDBC read: the faster of one just before the report's read
    // and one just after, so that both meet the machine as it is then (a
    // single read, minutes later, has come out three times slower on a
    // shared machine).
    double jdbcSeconds = jdbcReadSeconds(db, query);
    {
        std::unique_ptr<HTabulex> object = loadReport(sales);
        QElapsedTimer reading;
        reading.start();
        const bool fetched = prefetch(*object);
        reportReadSeconds = reading.nsecsElapsed() / 1e9;
        const double again = jdbcReadSeconds(db, query);
        jdbcSeconds = jdbcSeconds < 0 || again < 0 ? -1 : std::min(jdbcSeconds, again);
        if (!fetched) {
            state.SkipWithError("the report's data could not be fetched");
            return;
        }
        own = measured([&] { return exportReport(*object, ownFolder, pdf); });
    }
    {
        SalesTable table;
        error = table.read(db, query);
        if (error.isEmpty()) {
            floorWrite = measured([&] {
                return floorRun(
                    [&](auto &sink) { return table.replay(sink); }, floorWriteFile, error);
            });
        }
    }
    // PDF: the export again with every cell drawn in full (a custom cell
    // painter that draws nothing takes every sheet off the plain path), as
    // report sheets were drawn before they answered for their own cells.
    Run perCell;
    const QString perCellFile = folder + QStringLiteral("/per-cell/exportReport.pdf");
    if (pdf) {
        QDir().mkpath(folder + QStringLiteral("/per-cell"));
        const HCellCustomPaintFun saved = g_pCellCustomPaintFun;
        g_pCellCustomPaintFun = [](QPainter *, QString, int, int, QString, QString, QRectF,
                                    QString) {};
        std::unique_ptr<HTabulex> object = loadReport(sales);
        perCell = measured(
            [&] { return exportReport(*object, folder + QStringLiteral("/per-cell"), pdf); });
        g_pCellCustomPaintFun = saved;
    }
    if (own.cells <= 0 || floorWrite.cells <= 0 || jdbcSeconds < 0) {
        state.SkipWithError(own.cells <= 0 ? "the export of fetched data failed"
                : floorWrite.cells <= 0    ? error.toUtf8().constData()
                                           : "the plain JDBC read failed");
        return;
    }

    const QString option = pdf ? QStringLiteral("--pdf") : QStringLiteral("--xlsx");
    if (!check(state, db, option, floorFile, "floor")
        || !check(state, db, option, reportFile, "report")
        || !check(state, db, option, ownFile, "report of fetched data"))
        return;

    const double runs = double(state.iterations());
    const double cells = double(floor.cells);
    state.counters["output_cells"] = cells;
    state.counters["report_s"] = reportSeconds / runs;
    state.counters["floor_s"] = floorSeconds / runs;
    state.counters["report_over_floor"] = reportSeconds / floorSeconds;
    const double generation = generationSeconds(sales, pdf, pdf);
    state.counters["generation_s"] = generation;
    if (pdf) {
        // What the paging adds to the generation: the repeated rows, the
        // page starts with their copies, merges cut at page starts.
        const double paging = generation - generationSeconds(sales, pdf, false);
        state.counters["paging_s"] = paging;
        state.counters["paging_share"] = paging / (reportSeconds / double(state.iterations()));
    }
    // (a) the report's own work against the floor's writing.
    state.counters["own_s"] = own.seconds;
    state.counters["floor_write_s"] = floorWrite.seconds;
    state.counters["own_over_floor_write"] = own.seconds / floorWrite.seconds;
    // Not what an export costs: the fetched rows stay out of it (see the top).
    state.counters["own_peak_B/cell"] = own.peakBytes / cells;
    // (b) the whole export against plain JDBC reading plus the floor's
    // writing (the values are not handed over to the writer: a floor that
    // did would pay a little more per value); only while that read is no
    // slower than the report's own.
    state.counters["jdbc_read_s"] = jdbcSeconds;
    state.counters["report_read_s"] = reportReadSeconds;
    if (jdbcSeconds <= reportReadSeconds) {
        state.counters["jdbc_floor_s"] = jdbcSeconds + floorWrite.seconds;
        state.counters["report_over_jdbc_floor"]
            = reportSeconds / runs / (jdbcSeconds + floorWrite.seconds);
    } else {
        state.SetLabel("JDBC floor's read slower than the report's: no ratio against it");
    }
    // The whole export's peak, fetched rows included (see the top).
    state.counters["report_peak_B/cell"] = report.peakBytes / cells;
    state.counters["free_s"] = freeSeconds / runs;
    state.counters["report_kept_B/cell"] = report.keptBytes / cells;
    state.counters["floor_peak_B/cell"] = floor.peakBytes / cells;
    state.counters["report_bytes"] = double(QFileInfo(reportFile).size());
    state.counters["floor_bytes"] = double(QFileInfo(floorFile).size());
    if (pdf) {
        const int reportPages = pdfPages(reportFile);
        const int floorPages = pdfPages(floorFile);
        state.counters["report_pages"] = reportPages;
        state.counters["floor_pages"] = floorPages;
        state.counters["report_pages_per_s"] = reportPages * runs / reportSeconds;
        state.counters["floor_pages_per_s"] = floorPages * runs / floorSeconds;
        state.counters["own_pages_per_s"] = pdfPages(ownFile) / own.seconds;
        state.counters["per_cell_s"] = perCell.seconds;
        state.counters["per_cell_bytes"] = double(QFileInfo(perCellFile).size());
        state.counters["floor_write_pages_per_s"] = pdfPages(floorWriteFile) / floorWrite.seconds;
    }
}

void BM_ReportXlsx(benchmark::State &state)
{
    compare(state, false, [](auto read, const QString &file, QString &error) {
        return writeXlsxFloor(read, setup().layout, file, error);
    });
}

void BM_ReportPdfExport(benchmark::State &state)
{
    compare(state, true, [](auto read, const QString &file, QString &error) {
        qint64 cells = 0;
        return writePdfFloor(read, setup().layout, file, error, cells) < 0 ? -1 : cells;
    });
}

// ---- Evaluation in a process of its own against evaluation in this one ----

constexpr int FormulaColumn = Columns + 1;

// Adds a ninth column to the reference report: beside every sale the
// formula "=F3*G3" (quantity times unit price), a cell expanded with the
// sale's row, so that the report computes one formula per sale as it is
// generated.
void addFormulaColumn(HTabulex &report)
{
    HDBSheet *sheet = report.getDBSheetByIndex(0);
    if (sheet->columnCount() <= FormulaColumn)
        sheet->setColumnCount(FormulaColumn + 1);
    sheet->setColumnWidth(FormulaColumn, 120);
    sheet->setSingleCellText(FormulaColumn, 3, QStringLiteral("=F3*G3"), QString());
    sheet->setSingleCellExpression(FormulaColumn, 3, true);
    sheet->getCellDataP(FormulaColumn, 3, true)->setDataType(QVariant::Double);
    HDBCellData *binding = sheet->getDBCellDataP(HCell(FormulaColumn, 3), true);
    binding->setExpandOri(HDBStyle::ExpandOri_Vertical);
    binding->setTopParentType(HDBStyle::DataParentType_None);
    binding->setLeftParentType(HDBStyle::DataParentType_Custom);
    binding->setLeftParentCell(HCell(3, 3));
}

// The texts of the added column in the generated sheet, one per row that
// has one.
QStringList formulaColumn(HTabulex &report)
{
    QStringList texts;
    for (HSheet *sheet : report.reportSheetList()) {
        for (int row = 1; row <= sheet->rowCount(); ++row) {
            const QString text = sheet->getCellText(FormulaColumn, row);
            if (!text.isEmpty())
                texts << text;
        }
    }
    return texts;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One report as a mission makes it, with its evaluations in this process or
// in one of their own: the report's evaluations start (which ends the
// process of the report before), the template is loaded and exported as
// XLSX, and the process its evaluations started, if any, ends.
struct Generated {
    double seconds = -1;
    quint64 processes = 0; // evaluation processes started
    QStringList formulas; // the added column's output texts
};

Generated generateOnce(int sales, bool contained, bool formulas, const QString &folder)
{
    HPyExpr::setContained(contained);
    HScriptProcess &process = HScriptProcess::instance();
    const quint64 before = process.generation();
    Generated run;
    QElapsedTimer timer;
    timer.start();
    HPyExpr::startReport();
    std::unique_ptr<HTabulex> report = loadReport(sales);
    if (!report)
        return run;
    if (formulas)
        addFormulaColumn(*report);
    const qint64 cells = exportReport(*report, folder, false);
    process.end(false);
    const double seconds = timer.nsecsElapsed() / 1e9;
    run.processes = process.generation() - before;
    if (cells <= 0)
        return run;
    run.seconds = seconds;
    if (formulas)
        run.formulas = formulaColumn(*report);
    return run;
}

// Where the evaluation process's cost lies: medians over `rounds` of the
// first evaluation of a report (the process's start included) and of one
// evaluation of a running process, against one evaluation in this process.
struct EvaluationCosts {
    double firstMs = -1;
    double containedUs = -1;
    double hereUs = -1;
};

EvaluationCosts evaluationCosts(int rounds)
{
    constexpr int Evaluations = 2000;
    const QString program = QStringLiteral("=2*3+1");
    std::vector<double> first, contained, here;
    QElapsedTimer timer;
    QString result;
    const auto timeAll = [&] {
        timer.start();
        for (int i = 0; i < Evaluations; ++i) {
            if (!HPyExpr::runCalcExpr(program, QString(), result, QString())
                || result != QLatin1String("7"))
                return -1.0;
        }
        return timer.nsecsElapsed() / 1e3 / Evaluations;
    };
    for (int round = 0; round < rounds; ++round) {
        HPyExpr::setContained(true);
        HPyExpr::startReport();
        timer.start();
        if (!HPyExpr::runCalcExpr(program, QString(), result, QString())
            || result != QLatin1String("7"))
            return {};
        first.push_back(timer.nsecsElapsed() / 1e6);
        contained.push_back(timeAll());
        HScriptProcess::instance().end(false);
        HPyExpr::setContained(false);
        HPyExpr::startReport();
        here.push_back(timeAll());
    }
    if (*std::min_element(contained.begin(), contained.end()) < 0
        || *std::min_element(here.begin(), here.end()) < 0)
        return {};
    return { median(first), median(contained), median(here) };
}

// BM_ContainedEvaluation/<sales>: what evaluating a report's formulas and
// scripts in an evaluation process of its own (HPyExpr::setContained(true))
// costs against evaluating them in this process, in one run: the reference
// report (its XLSX export, as BM_ReportXlsx; it has no formula or script,
// so it starts no evaluation process) and the same report with a formula
// beside every sale (as many formula cells as sales), each made alternately
// both ways, the order swapped every round so that a drift of the machine
// falls on both sides. Each report is timed from the start of its
// evaluations to the end of its evaluation process, the template's load
// included. Counters: the median seconds of each (ref_before_s, ref_after_s,
// formulas_before_s, formulas_after_s), their ratios after / before, the
// median of each round's ratio (ref_paired_ratio, formulas_paired_ratio),
// the formula cells computed, the evaluation processes a report started,
// and what the difference comes to per formula. Then where it lies: the
// first evaluation of a report, the process's start included
// (first_eval_ms), and one evaluation of a running process against one in
// this process (eval_contained_us, eval_here_us). The formulas' results must
// be the same both ways, and both reference files pass the checker.
void BM_ContainedEvaluation(benchmark::State &state)
{
    const int sales = int(state.range(0));
    QString db;
    QByteArray query;
    if (!prepare(state, sales, db, query))
        return;
    warmUp(query);
    if (!QFileInfo::exists(HScriptProcess::programPath())) {
        state.SkipWithError("no evaluation process program beside the library");
        return;
    }
    const bool wasContained = HPyExpr::isContained();
    Setup &s = setup();
    const QString root = s.dir.path() + QStringLiteral("/contained-%1").arg(sales);
    const auto folder = [&](bool contained, bool formulas) {
        const QString path = root
            + (contained ? QStringLiteral("/after") : QStringLiteral("/before"))
            + (formulas ? QStringLiteral("-formulas") : QString());
        QDir().mkpath(path);
        return path;
    };
    // One of each first: the evaluation process's program and the engine's
    // first formulas out of the figures.
    for (bool contained : { false, true })
        (void)generateOnce(sales, contained, true, folder(contained, true));

    std::vector<double> times[2][2]; // [formulas][contained]
    quint64 processes[2] = {};
    QStringList results[2];
    int round = 0;
    for (auto _ : state) {
        for (bool formulas : { false, true }) {
            for (int i = 0; i < 2; ++i) {
                const bool contained = (i == 0) == (round % 2 == 1);
                const Generated run
                    = generateOnce(sales, contained, formulas, folder(contained, formulas));
                if (run.seconds < 0) {
                    HPyExpr::setContained(wasContained);
                    state.SkipWithError("a report's export failed");
                    return;
                }
                times[formulas][contained].push_back(run.seconds);
                if (contained)
                    processes[formulas] = run.processes;
                if (formulas)
                    results[contained] = run.formulas;
            }
        }
        state.SetIterationTime(times[1][1].back());
        ++round;
    }
    const EvaluationCosts costs = evaluationCosts(5);
    HPyExpr::setContained(wasContained);

    if (results[0].size() != sales || results[0] != results[1]) {
        state.SkipWithError(results[0].size() != sales
                ? "not every formula was computed"
                : "the formulas gave other results in the evaluation process");
        return;
    }
    for (const QString &text : qAsConst(results[0])) {
        bool number = false;
        (void)text.toDouble(&number);
        if (!number) {
            state.SkipWithError(
                (QStringLiteral("a formula gave no number: ") + text).toUtf8().constData());
            return;
        }
    }
    if (costs.hereUs < 0) {
        state.SkipWithError("a timed evaluation failed");
        return;
    }
    for (bool contained : { false, true }) {
        const QString file = folder(contained, false) + QStringLiteral("/exportReport.xlsx");
        if (!check(state, db, QStringLiteral("--xlsx"), file,
                contained ? "reference report, evaluation process" : "reference report"))
            return;
    }

    const double refBefore = median(times[0][0]), refAfter = median(times[0][1]);
    const double formulasBefore = median(times[1][0]), formulasAfter = median(times[1][1]);
    // The two ways of a round ran next to each other: the median of their
    // ratios leaves out most of what the machine's load does between rounds.
    const auto pairedRatio = [&](bool formulas) {
        std::vector<double> ratios;
        for (size_t i = 0; i < times[formulas][0].size(); ++i)
            ratios.push_back(times[formulas][1][i] / times[formulas][0][i]);
        return median(ratios);
    };
    state.counters["ref_before_s"] = refBefore;
    state.counters["ref_after_s"] = refAfter;
    state.counters["ref_ratio"] = refAfter / refBefore;
    state.counters["ref_paired_ratio"] = pairedRatio(false);
    state.counters["ref_processes"] = double(processes[0]);
    state.counters["formula_cells"] = double(results[0].size());
    state.counters["formulas_before_s"] = formulasBefore;
    state.counters["formulas_after_s"] = formulasAfter;
    state.counters["formulas_ratio"] = formulasAfter / formulasBefore;
    state.counters["formulas_paired_ratio"] = pairedRatio(true);
    state.counters["formulas_processes"] = double(processes[1]);
    state.counters["added_us_per_formula"]
        = (formulasAfter - formulasBefore) * 1e6 / double(results[0].size());
    state.counters["first_eval_ms"] = costs.firstMs;
    state.counters["eval_contained_us"] = costs.containedUs;
    state.counters["eval_here_us"] = costs.hereUs;
}

} // namespace

// Three timed runs at 1e4 sales, one at 1e5 (a run there takes minutes while
// generation grows faster than the rows), one at 1e6 when named.
BENCHMARK(BM_ReportXlsx)
    ->Args({ 10000 })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_ReportXlsx)
    ->Args({ 100000 })
    ->Args({ 1000000 })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_ReportPdfExport)
    ->Args({ 10000 })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_ReportPdfExport)
    ->Args({ 100000 })
    ->Args({ 1000000 })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
// Fifteen rounds, each making both reports both ways: on a shared machine a
// single export of 1e4 sales varies by a tenth from one run to the next.
BENCHMARK(BM_ContainedEvaluation)
    ->Args({ 10000 })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15);
