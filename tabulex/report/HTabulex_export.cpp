// The export driver: one generation run and the files it leaves in one export
// directory (XLSX, PDF, page JSON and the side files other programs read).
// Runs on the thread of the report object; the only parallel work is the
// deletion of a large run's cell expanders on the report object's own pool,
// which no writer touches and which is joined before any return.
#include "tabulex/report/HTabulex.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsItem>
#include <QImage>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <functional>
#include <memory>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/files/HSheetDoc.h"
#include "spreadsheet/files/HSheetJson.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HPageSetupInfo.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/output/HSheetXlsx.h"
#include "tabulex/report/HTimingLog.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataCheckInfo.h"

namespace {

constexpr int s_errorDuplicateSheetName = 3031;

constexpr char s_colorFile[] = "/sheetBKColor.txt";
constexpr char s_imageFile[] = "/sheetBKImg.png";
constexpr char s_pluginInfosFile[] = "/pluginInfos.json";
constexpr char s_repaintFile[] = "/repaint.json";
constexpr char s_pageFileBase[] = "exportReport.json";
constexpr char s_xlsxFile[] = "/exportReport.xlsx";
constexpr char s_pdfFile[] = "/exportReport.pdf";
constexpr char s_docFile[] = "/exportReport.doc";
constexpr quint32 s_noBackgroundColor = 0xFFFFFFFF;
// Expanders one clean-up task deletes: enough tasks for both threads to
// stay busy, few enough that queueing them costs nothing.
constexpr int s_deleteChunk = 16384;

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void writeText(JsonWriter &w, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
}

void writeKey(JsonWriter &w, const char *key)
{
    w.Key(key);
}

// Replaces the file with the bytes; a file that cannot be opened is skipped,
// as the side files of an export are.
void writeFileQuietly(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(bytes);
}

QByteArray bytesOf(const rapidjson::StringBuffer &buffer)
{
    return QByteArray(buffer.GetString(), int(buffer.GetSize()));
}

// The output file: the argument itself when it already names such a file
// (a case-sensitive substring test), else the fixed name inside it.
QString outputPath(const QString &dirName, const char *extension, const char *fixedName)
{
    return dirName.contains(QLatin1String(extension)) ? dirName
                                                      : dirName + QLatin1String(fixedName);
}

QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Millimetres of the page set-up as pixels at 96 dots per inch.
double mmToPixels(double mm)
{
    return mm / 25.4 * 96;
}

// The deletion of every engine's expanders on the export pool, started when
// the first engine holds more than the threshold: the list of all expanders
// and the grouped ones (equal list values joined into one cell), which the
// engine owns as well. The pool that holds them gives its blocks back only
// when the last one goes, so none may stay for the engine's end. The
// engines' lists are detached before the tasks start and nobody changes them
// until finish(), so each task owns its range of entries;
// deleteExpanderObject nulls each entry it frees. finish() (also run by the
// destructor, so every way out of the driver joins) waits for the tasks and
// empties the lists.
class ExpanderCleanup
{
public:
    ExpanderCleanup(QThreadPool &pool, HDBExpandEngineList &engines)
        : m_pool(pool), m_engines(engines)
    {
    }
    ~ExpanderCleanup() { finish(); }
    ExpanderCleanup(const ExpanderCleanup &) = delete;
    ExpanderCleanup &operator=(const ExpanderCleanup &) = delete;

    void start()
    {
        m_pool.setMaxThreadCount(2);
        m_started = true;
        for (HDBExpandEngine *engine : qAsConst(m_engines)) {
            if (!engine)
                continue;
            deleteAll(engine->m_allExpanderList);
            deleteAll(engine->m_groupedExpanders);
        }
    }
    bool started() const { return m_started; }
    void finish()
    {
        if (!m_started)
            return;
        m_pool.waitForDone();
        for (HDBExpandEngine *engine : qAsConst(m_engines)) {
            if (!engine)
                continue;
            engine->m_allExpanderList.clear();
            engine->m_groupedExpanders.clear();
        }
        m_started = false;
    }

private:
    void deleteAll(QList<HDBCellExpander *> &list)
    {
        const auto first = list.begin(); // detaches here, on this thread
        const int count = list.size();
        for (int from = 0; from < count; from += s_deleteChunk) {
            const auto b = first + from;
            const auto e = first + qMin(count, from + s_deleteChunk);
            m_pool.start(std::function<void()>([b, e] {
                for (auto it = b; it != e; ++it)
                    deleteExpanderObject(*it);
            }));
        }
    }

    QThreadPool &m_pool;
    HDBExpandEngineList &m_engines;
    bool m_started = false;
};

} // namespace

// ---- Fetched data ----

void HTabulex::releaseFetchedData()
{
    if (m_dsDataMap.isEmpty())
        return;
    auto data = std::make_shared<QMap<QString, QMap<QString, QList<QVariant>>>>();
    data->swap(m_dsDataMap);
    m_exportCleanupPool.setMaxThreadCount(2);
    m_exportCleanupPool.start(std::function<void()>([data]() mutable { data.reset(); }));
}

void HTabulex::releaseFetchedDataAndPages()
{
    if (m_dsDataMap.isEmpty())
        return;
    releaseFetchedData();
    m_exportCleanupPool.waitForDone();
#if defined(__GLIBC__)
    (void)malloc_trim(0);
#endif
}

// ---- The export run ----

int HTabulex::outputReport_i(const QString &dirName, bool isPaging, bool isExportXML,
                             bool isExportPDF, bool isExportXlsx, bool isPageToSheet,
                             bool isExportDoc)
{
    s_errorID = 0;
    g_currExportJsonPath = dirName;
    m_isExportPdf = isExportPDF;
    m_isExportXlsx = isExportXlsx;
    if (isExportPDF)
        m_option.setAutoPaperSize(false);

    // The engines own the output sheets: the list only lets go of them.
    m_reportSheetList.clear();

    // Output sheets, files and error messages are found by sheet name, so
    // two design sheets of one name stop the run before anything is made.
    QStringList seen;
    QStringList repeated;
    for (HDBSheet *sheet : getDBSheetsList()) {
        const QString &name = sheet->sheetName();
        if (seen.contains(name)) {
            if (!repeated.contains(name))
                repeated.append(name);
        } else {
            seen.append(name);
        }
    }
    if (!repeated.isEmpty()) {
        reportExportError(s_errorDuplicateSheetName,
                          QStringLiteral("存在相同的Sheet名称: ") + repeated.join(QLatin1Char(','))
                              + QStringLiteral("。"));
        return s_errorDuplicateSheetName;
    }

    HTimingLog log;
    if (isExportPDF)
        writeSheetBackgroundFiles(dirName);

    // The fetched data are freed on the clean-up pool during the run; every
    // way out joins them, so the pool is empty when the driver returns.
    struct PoolJoin {
        QThreadPool &pool;
        ~PoolJoin() { pool.waitForDone(); }
    } poolJoin{ m_exportCleanupPool };

    const int generated
        = generateReportSheets(isPaging, isExportXML, isExportPDF, isExportXlsx, isExportDoc);

    // The page renderer reads the plug-in geometry even of a failed run.
    if (isExportPDF && g_isExportAllPluginInfoWhenPDF)
        writePluginInfosFile(dirName);

    int result = s_errorID != 0 ? s_errorID : generated;
    log.addElapsed(QStringLiteral("generate report and exportToSheet interval (include copy datas): "));
    if (result != 0)
        return result;

    // From here on every way out passes the cleanup's destructor, which
    // joins the deletion.
    const int expanderCount = m_expandEngineList.isEmpty() || !m_expandEngineList.first()
        ? 0
        : m_expandEngineList.first()->m_allExpanderList.size();
    ExpanderCleanup cleanup(m_exportCleanupPool, m_expandEngineList);
    if (expanderCount > ParallelDeleteThreshold)
        cleanup.start();

    m_isPrinting = true;
    result = writeOutputs(dirName, isExportXML, isExportPDF, isExportXlsx, isPageToSheet,
                          isExportDoc);
    m_isPrinting = false;

    if (cleanup.started()) {
        QElapsedTimer wait;
        wait.start();
        cleanup.finish();
        log.add(QStringLiteral("wait delete expander:  "), wait.nsecsElapsed());
    }
    if (result != 0)
        s_errorID = result;
    return result;
}

int HTabulex::writeOutputs(const QString &dirName, bool isExportXML, bool isExportPDF,
                           bool isExportXlsx, bool isPageToSheet, bool isExportDoc)
{
    int result = 0;
    const auto note = [&result](int errorId) {
        if (result == 0)
            result = errorId;
    };

    if (isExportXlsx) {
        const QString path = outputPath(dirName, ".xlsx", s_xlsxFile);
        HTimingLog log;
        log.add(QStringLiteral("saveToXlsxFile start: "), timeStamp());
        HSheetXlsx writer(this);
        const int written = isPageToSheet ? writer.saveToXlsxFileByPageSheet(m_reportSheetList, path)
                                          : writer.saveToXlsxFile(m_reportSheetList, path);
        log.add(QStringLiteral("saveToXlsxFile interval: "), timeStamp());
        if (written == HErrorIds::WorksheetTooSmall) {
            reportExportError(written, writer.lostCellMessage());
            note(written);
        } else if (written != 0) {
            reportExportError(written, QStringLiteral("XLSX文件无法写入：") + path);
            note(written);
        }
    }

    if (isExportDoc) {
        // The writer reports its own failure (error file and id).
        const QString path = outputPath(dirName, ".doc", s_docFile);
        HSheetDoc writer(this);
        if (!writer.saveToDocFile(m_reportSheetList, path))
            note(HErrorIds::WriteFile);
    }

    if (isExportPDF) {
        const QString path = outputPath(dirName, ".pdf", s_pdfFile);
        // The PDF output reports a failure through setErrorID (and writes
        // its error file): watch the id across the call.
        const int before = s_errorID;
        s_errorID = 0;
        outputSheetsToPDF(m_reportSheetList, path);
        const int pdf = s_errorID;
        s_errorID = before;
        if (pdf != 0)
            note(pdf);
        // A row the page cannot hold is cut at the page's bottom: the PDF
        // stays, the result says what it lacks.
        for (HSheet *sheet : qAsConst(m_reportSheetList)) {
            const HCell cut = sheet ? sheet->firstCellOfRowTallerThanPage() : HCell();
            if (cut.isNull())
                continue;
            reportExportError(HErrorIds::RowTallerThanPage,
                              QStringLiteral("行高超出纸张，未能完整打印：\"") + sheet->sheetName()
                                  + QStringLiteral("\"!") + HSheet::HCellToCellIndex(cut));
            note(HErrorIds::RowTallerThanPage);
            break;
        }
        // The PDF output lowers the output flag when it ends.
        m_isPrinting = true;
    }

    if (isExportXML || isUploadReport()) {
        HSheetJson exporter;
        const int pages = exporter.saveToJsonFile(m_reportSheetList, dirName,
                                                  QLatin1String(s_pageFileBase));
        if (pages != 0)
            note(pages);
        if (!m_repaintRegionNames.isEmpty()) {
            rapidjson::StringBuffer buffer;
            JsonWriter w(buffer);
            w.StartArray();
            for (auto it = m_repaintRegionNames.constBegin(); it != m_repaintRegionNames.constEnd();
                 ++it)
                writeText(w, it.key());
            w.EndArray();
            writeFileQuietly(dirName + QLatin1String(s_repaintFile), bytesOf(buffer));
        }
    }
    return result;
}

void HTabulex::reportExportError(int errorId, const QString &message)
{
    exportErrorInfoFile(errorId, message);
    setErrorID(errorId);
}

// ---- Side files ----

void HTabulex::writeSheetBackgroundFiles(const QString &dirName) const
{
    const quint32 color = m_option.sheetBKColor();
    if (color != s_noBackgroundColor)
        writeFileQuietly(dirName + QLatin1String(s_colorFile), QByteArray::number(color));

    const QByteArray &bytes = m_option.sheetBKImage();
    if (bytes.isEmpty())
        return;
    const QImage image = QImage::fromData(bytes);
    if (!image.isNull())
        (void)image.save(dirName + QLatin1String(s_imageFile), "PNG");
}

void HTabulex::writePluginInfosFile(const QString &dirName) const
{
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartArray();
    for (const HDBExpandEngine *engine : m_expandEngineList) {
        const HDBSheet *design = engine ? engine->m_designSheet : nullptr;
        if (!design)
            continue;
        w.StartObject();
        writeKey(w, "SheetName");
        writeText(w, design->sheetName());

        const HPageSetupInfo &page = design->pageSetupInfo();
        writeKey(w, "PaperInfo");
        w.StartObject();
        const std::pair<const char *, double> paper[] = {
            { "Width", page.m_paperWidth },       { "Height", page.m_paperHeight },
            { "LeftMargin", page.m_leftMargin },  { "TopMargin", page.m_topMargin },
            { "RightMargin", page.m_rightMargin }, { "BottomMargin", page.m_bottomMargin },
        };
        for (const auto &entry : paper) {
            writeKey(w, entry.first);
            w.Double(mmToPixels(entry.second));
        }
        w.EndObject();

        // Shape positions count from the grid's corner; the viewer's page
        // has no header column and row, except on a form sheet.
        const bool isForm = design->sheetType() == HStyle::SheetType_Form;
        const double dx = isForm ? 0 : design->getColumnWidth(0);
        const double dy = isForm ? 0 : design->getRowHeight(0);
        writeKey(w, "PluginInfos");
        w.StartArray();
        // The engine's shape plug-in table, as its output sheet keeps it.
        if (const HReportSheet *sheet = engine->m_reportSheet) {
            for (auto it = sheet->pluginShapes.constBegin(); it != sheet->pluginShapes.constEnd();
                 ++it) {
                const auto *shape = dynamic_cast<const HGraphicsRectItem *>(it.key());
                if (!shape)
                    continue;
                const QStringList &texts = it.value();
                w.StartObject();
                writeKey(w, "PluginName");
                writeText(w, shape->name());
                writeKey(w, "PluginType");
                writeText(w, texts.value(0));
                writeKey(w, "X");
                w.Double(shape->posX() - dx);
                writeKey(w, "Y");
                w.Double(shape->posY() - dy);
                writeKey(w, "Width");
                w.Double(shape->width());
                writeKey(w, "Height");
                w.Double(shape->height());
                writeKey(w, "PluginInfo");
                writeText(w, texts.value(1));
                w.EndObject();
            }
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    writeFileQuietly(dirName + QLatin1String(s_pluginInfosFile), bytesOf(buffer));
}

// ---- Writers called after the export ----

void HTabulex::saveReportNeedExportCellsInfo(const QString &fileName)
{
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartArray();
    for (auto it = m_needExportCellsMap.constBegin(); it != m_needExportCellsMap.constEnd(); ++it) {
        const HSheet *sheet = m_reportSheetList.find(it.key());
        if (!sheet)
            continue;
        w.StartObject();
        writeKey(w, "SheetName");
        writeText(w, it.key());
        writeKey(w, "Cells");
        w.StartArray();
        for (const HCell &cell : it.value()) {
            w.StartObject();
            writeKey(w, "X");
            w.Int(cell.x());
            writeKey(w, "Y");
            w.Int(cell.y());
            writeKey(w, "T");
            writeText(w, sheet->getCellText(cell.x(), cell.y()));
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    writeFileQuietly(fileName, bytesOf(buffer));
}

// ---- Page file twins ----

void HTabulex::onExportSheetBinData(const QString &sheetName, const QString &,
                                    const QString &binFileName)
{
    auto *design = dynamic_cast<HDBSheet *>(getSheetByName(sheetName));
    if (!design || design->dataCheckInfoListPtr()->isEmpty())
        return;
    // Only the suffix names the twin: a ".bin" elsewhere in the path (a
    // folder "x.bin") stays, and a name without the suffix gets no twin,
    // which would otherwise overwrite the page file itself.
    const QString twin = HSheetJson::pageFileTwin(binFileName);
    if (twin.isEmpty())
        return;
    QFile file(binFileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();

    rapidjson::Document doc;
    // Numbers read exactly, so the twin writes them as the page file has them.
    if (!HJson::parseExact(doc, bytes.constData(), size_t(bytes.size())) || !doc.IsObject())
        return;
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    if (!doc.Accept(w))
        return;
    writeFileQuietly(twin, bytesOf(buffer));
}
