/*
 * Implements the report workbook: a spreadsheet whose sheets are design sheets with database
 * binding records, plus its data sources, parameters, options and connection id. The constructor
 * loads the configuration into process-wide globals, swaps the base's sheet for design sheets and
 * connects the base's save, load and export signals to handlers of this class; the destructor
 * takes the parts down in a fixed order. Much of the rest answers for the workbook by asking the
 * current design sheet, the design sheets in turn, the option object or the data source list.
 * Connection ids, the error id and the registry of other reports are static, so report objects in
 * one process share them.
 */
#include "tabulex/report/HTabulex.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutexLocker>

#include <cmath>
#include <limits>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HErrorFile.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/data/HSaveSqlLogThread.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/engine/HSpreadJSEngine.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"

// These values are the defaults: readConfig() replaces those that have a key of the right type in
// config.json and leaves the others as they are.
QString g_NvHttpToLocalService;
int g_NvHttpToLocalTimeoutMs = 10000;
int g_NvPluginRequestsInFlight = HPluginHtmlThread::DefaultInFlight;
bool g_isSaveSqlLog = false;
QList<HConnectInfo> g_connInfoList;
QMap<QString, HConnectInfo> g_connInfoList1;

// The static members below belong to the process, not to one report. Only the connection counter
// has a mutex here; the two maps and the error id are used without one in this code.
QMap<QString, HTabulex *> HTabulex::s_otherTabulexList;
QMap<QString, int> HTabulex::s_otherTabulexLevelList;
int HTabulex::s_errorID = 0;
qint64 HTabulex::s_dbConnID = 0;
QMutex HTabulex::s_dbConnIDMux;

// The base is asked for one sheet whatever sheetCount says. While its constructor runs, a virtual
// call still reaches the base's own version, so that sheet cannot be an HDBSheet and is replaced
// below.
HTabulex::HTabulex(QWidget *parent, int sheetCount)
    : HSpreadsheet(parent, 1)
    , m_reportParams(new HReportParams(this))
    , m_option(this)
    , m_defaultFont(QStringLiteral("DefaultFontName"), 10, -1, false)
{
    m_dbConnID = takeNextDBConnID();
    m_dsGetDataThreadPool.m_tabulex = this;
    // Runs for each report object, so a changed config.json takes effect with the next report
    // made, for the whole process.
    readConfig();

    // The base made its one sheet before newSheet was ours: add the design
    // sheets behind it, then drop it. Its empty name keeps "sheet1" free.
    if (HSheet *first = getCurrSheet())
        first->setSheetName(QString());
    // With sheetCount 3 the base's sheet stays at index 0 and the new ones take 1 to 3; removing
    // index 0 then leaves the design sheets at 0 to 2.
    for (int i = 0; i < sheetCount; ++i)
        appendSheet();
    // Must come after the loop: index 0 is the base's sheet only because the new sheets were added
    // behind it.
    removeSheet_i(0);

    // Data sources and their list count themselves as live objects.
    m_dataSourceList = new HDataSourceList;

    m_pageCount = 0;
    m_pageIndex = 1;

    // The design sheets' update requests run the workbook's repaint timer.
    connect(&m_dbPrivateSignal, &HTabulexPrivateSignal::sig_DBSheetUpdate, &m_privateSignal,
        &HSpreadsheetPrivateSignal::sig_SheetUpdate);

    // The database parts of JSON templates (HTabulex_json.cpp).
    connect(this, &HSpreadsheet::sig_saveCustomSpreadsheetJsonData, this,
        &HTabulex::onSaveCustomSpreadsheetJsonData);
    connect(this, &HSpreadsheet::sig_saveCustomSheetJsonData, this,
        &HTabulex::onSaveCustomSheetJsonData);
    connect(this, &HSpreadsheet::sig_saveCustomCellJsonData, this,
        &HTabulex::onSaveCustomCellJsonData);
    connect(this, &HSpreadsheet::sig_loadCustomSpreadsheetJsonData, this,
        &HTabulex::onLoadCustomSpreadsheetJsonData);
    connect(this, &HSpreadsheet::sig_loadCustomSheetJsonData, this,
        &HTabulex::onLoadCustomSheetJsonData);
    connect(this, &HSpreadsheet::sig_loadCustomCellJsonData, this,
        &HTabulex::onLoadCustomCellJsonData);
    // Page files of sheets with data checks get a JSON twin (HTabulex_export.cpp).
    connect(this, &HSpreadsheet::sig_exportSheetBinData, this, &HTabulex::onExportSheetBinData);
    // ---- wiring: binding editing ----
    // Data-source fields are dragged onto the design sheets (HTabulex_editing.cpp).
    setAcceptDrops(true);
    // ---- wiring: binary template hooks ----
    connect(this, &HSpreadsheet::sig_saveCustomCellData, this, &HTabulex::onSaveCustomCellData);
    connect(this, &HSpreadsheet::sig_loadCustomCellData, this, &HTabulex::onLoadCustomCellData);
    connect(this, &HSpreadsheet::sig_saveCustomSpreadsheetData, this,
        &HTabulex::onSaveCustomSpreadsheetData);
    connect(this, &HSpreadsheet::sig_loadCustomSpreadsheetData, this,
        &HTabulex::onLoadCustomSpreadsheetData);
    connect(this, &HSpreadsheet::sig_errorExpressionValue, this, &HTabulex::onErrorExpression);
    // ---- wiring: page JSON hooks ----
    // The page, XML, DOC and XLSX writers ask about cell pictures; the page
    // exporter adds the report's members (HTabulex_pagejson.cpp).
    m_cellPictureConnection
        = connect(this, &HSpreadsheet::sig_exportCellImage, this, &HTabulex::onExportCellImage);
    connect(this, &HSpreadsheet::sig_exportJsonSpreadsheetCustomData, this,
        &HTabulex::onExportJsonSpreadsheetCustomData);
    connect(this, &HSpreadsheet::sig_exportJsonPageCustomData, this,
        &HTabulex::onExportJsonPageCustomData);
    connect(this, &HSpreadsheet::sig_exportJsonCellCustomData, this,
        &HTabulex::onExportJsonCellCustomData);
    connect(this, &HSpreadsheet::sig_exportJsonShapePluginsCustomData, this,
        &HTabulex::onExportJsonShapePluginsCustomData);
    // ---- wiring: plug-in requests ----

    // Acts once per process: later report objects share the machine.
    HDBExpandEngine::createJVM();
}

// The order matters: what needs this class's virtual methods has to go before the body ends,
// because the base destructor no longer reaches the overrides.
HTabulex::~HTabulex()
{
    unregisterReportObject();
    // Its destructor takes "sheet" off the script engine it was set on, when
    // that engine still exists.
    if (m_jsEngine) {
        // Goes while the sheets are still there, and is taken off the live-object count by hand.
        // The data source list below has no such line, as it counts itself.
        delete m_jsEngine;
        minusMallocCount();
        m_jsEngine = nullptr;
    }
    if (m_dataSourceList) {
        delete m_dataSourceList;
        m_dataSourceList = nullptr;
    }
    // The engines own the output sheets, which belong to this workbook.
    m_expandEngineList.clear();
    // Records hand their bindings back through destroyCustomData, which must
    // still be this class's when they do.
    releaseSheets();
    delete m_reportParams;
    m_reportParams = nullptr;
}

// ---- Connection ids and statics ----

QString HTabulex::takeNextDBConnID()
{
    // The increment and the reading of the new value share one lock, so two reports made on
    // different threads cannot get the same id. The first id is "-1", the next "-2".
    QMutexLocker lock(&s_dbConnIDMux);
    ++s_dbConnID;
    return QStringLiteral("-") + QString::number(s_dbConnID);
}

QString HTabulex::getDBConnID() const
{
    // The returned copy is made before the lock is released at the end of the scope.
    QMutexLocker lock(&s_dbConnIDMux);
    return m_dbConnID;
}

// Resets what reports share: the error id, the registry of other reports and the global script
// engine. Reports marked as main are dropped from the registry but not deleted.
void HTabulex::clearOtherTabulexList()
{
    s_errorID = 0;
    // deleteLater() only queues the deletion, so these reports still exist when the maps are
    // emptied and the script engine is replaced below; their destructors run later, from the event
    // loop.
    for (HTabulex *report : qAsConst(s_otherTabulexList)) {
        if (report && !report->m_mainReport)
            report->deleteLater();
    }
    s_otherTabulexList.clear();
    s_otherTabulexLevelList.clear();

    // The pointer may be null, on a first call for instance; only an engine that existed is taken
    // off the live-object count.
    if (g_pScriptEngine) {
        delete g_pScriptEngine;
        minusMallocCount();
    }
    // A fresh engine carries over none of the script state of earlier reports. Pointers to the
    // former engine are invalid from here on.
    g_pScriptEngine = new HScriptEngine;
    addMallocCount();
}

namespace {

// A value of another JSON type than the key expects is left out with a
// warning; the global keeps its value.
bool checkType(const QJsonValue &v, QJsonValue::Type type, const char *key)
{
    // The match is exact, with no conversion: 1 is not taken for a bool, nor "5" for a number, and
    // a JSON null fails for each of the types asked for here.
    if (v.type() == type)
        return true;
    qWarning("config.json: \"%s\" has the wrong type and is ignored", key);
    return false;
}

void readString(const QJsonObject &o, const char *key, QString &global)
{
    // A missing key gives an undefined value and is passed over silently; only a key that is
    // present with another type causes a warning.
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isUndefined() && checkType(v, QJsonValue::String, key))
        global = v.toString();
}

void readBool(const QJsonObject &o, const char *key, bool &global)
{
    // Only JSON true and false count; 0, 1 or "true" leave the global alone and are warned about.
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isUndefined() && checkType(v, QJsonValue::Bool, key))
        global = v.toBool();
}

// JSON numbers are doubles: only a whole number in int range is an integer.
void readInt(const QJsonObject &o, const char *key, int &global)
{
    // Same rule as for strings and bools: silent when the key is missing, a warning when the type
    // is wrong.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || !checkType(v, QJsonValue::Double, key))
        return;
    const double d = v.toDouble();
    // The range is tested before the cast because converting a double outside int's range is
    // undefined behaviour. 2.5 fails the floor test; 3000000000 is whole but above 2147483647, so
    // it fails too. Zero and negative whole numbers pass, as no narrower limit is applied here.
    if (std::floor(d) != d || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max()) {
        qWarning("config.json: \"%s\" is not an integer and is ignored", key);
        return;
    }
    global = static_cast<int>(d);
}

} // namespace

// Fills the globals from config.json in the platform folder. A missing or unreadable file is no
// error: the globals keep their values. A key later removed from the file does not bring its
// default back, since the earlier value stays in the global.
void HTabulex::readConfig()
{
    // The constructor calls this, so g_platformPath must be set before the first report object is
    // made.
    QFile file(g_platformPath + QStringLiteral("/config.json"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    file.close();
    // A text that does not parse gives a null document, which ends here without a warning, as does
    // a file whose top level is an array.
    if (!doc.isObject())
        return;
    const QJsonObject o = doc.object();
    readString(o, "HttpToLocal", g_NvHttpToLocalService);
    readInt(o, "HttpToLocalTimeoutMs", g_NvHttpToLocalTimeoutMs);
    readInt(o, "PluginRequestsInFlight", g_NvPluginRequestsInFlight);
    readBool(o, "SaveSqlLog", g_isSaveSqlLog);
    readBool(o, "IsTestMode", g_isTestModel);
    // setMissionID() builds the timing log's name from this path; while it is empty, no mission
    // gets such a log.
    readString(o, "TestFilePath", g_testFilePath);
    readInt(o, "DeleteThreadCount", g_deleteThreadCount);
    readInt(o, "DsGetDataThreadCount", g_dsGetDataThreadCount);
    readBool(o, "ForceGetString", g_isForceGetString);
    readString(o, "DynamicDataFile", g_dynamicDataFile);
    readBool(o, "ExportAllPluginInfoWhenPDF", g_isExportAllPluginInfoWhenPDF);
    readInt(o, "SqlLogTimeoutMs", g_sqlLogTimeoutMs);
    readInt(o, "TemplateLookupTimeoutMs", g_templateLookupTimeoutMs);
    readInt(o, "ScriptMemoryMB", g_scriptMemoryMB);
    readInt(o, "ScriptReportSeconds", g_scriptReportSeconds);
    readInt(o, "ScriptReportMemoryMB", g_scriptReportMemoryMB);
}

// ---- Virtual operations of the table ----

void HTabulex::clearAllDatas()
{
    // Drops fetched data, its index, the expand engines and the cells' database data, in that
    // order. The data source list, the report parameters and the options are not reset here.
    m_dsDataMap.clear();
    m_dsFieldTypeMap.clear();
    clearDsGetDataIndex();
    m_expandEngineList.clear();
    clearAllDBCellData();
}

QString HTabulex::websiteName() const { return m_websiteName; }
void HTabulex::setWebsiteName(const QString &text) { m_websiteName = text; }
QString HTabulex::ipAddress() const { return m_ipAddress; }
void HTabulex::setIPAddress(const QString &text) { m_ipAddress = text; }
QString HTabulex::jsResourcePath() const { return m_jsResourcePath; }
void HTabulex::setJsResourcePath(const QString &text) { m_jsResourcePath = text; }
QString HTabulex::missionID() const { return m_missionID; }

void HTabulex::setMissionID(const QString &id)
{
    // Stored before the check, so missionID() returns the id as given even when it is refused as
    // part of a file name.
    m_missionID = id;
    // The id comes from the caller's request: one that could name a file
    // outside the log directory gets no timing log; the mission runs anyway.
    const bool unsafe = id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\'))
        || id.contains(QStringLiteral(".."));
    // With the path "/tmp/t" and the id "42" the name becomes "/tmp/t/nvtest_42.txt"; an id such
    // as "a/b" or "a..b" clears it. The name is a global, so the latest call decides it for the
    // process, and clearing it keeps an earlier mission's file from being used again.
    if (g_testFilePath.isEmpty() || unsafe)
        g_testFileName.clear();
    else
        g_testFileName = g_testFilePath + QStringLiteral("/nvtest_") + id + QStringLiteral(".txt");
}

QString HTabulex::currModelFileName() const { return m_currModelFileName; }

void HTabulex::setCurrModelFileName(const QString &path)
{
    m_currModelFileName = path;
    // "/reports/sales.cel" gives "sales". The match is case-sensitive, so "sales.CEL" keeps its
    // ending.
    m_currModelName = QFileInfo(path).fileName().remove(QStringLiteral(".cel"));
}

QString HTabulex::userInfoStr() const { return m_userInfoStr; }
void HTabulex::setUserInfoStr(const QString &text) { m_userInfoStr = text; }
QString HTabulex::paramsStr() const { return m_paramsStr; }
void HTabulex::setParamsStr(const QString &text) { m_paramsStr = text; }

QString HTabulex::mainDBSheetName() const
{
    // The main sheet here is the first design sheet in workbook order, not the current one; the
    // name is empty when there is none.
    const QList<HDBSheet *> sheets = getDBSheetsList();
    return sheets.isEmpty() ? QString() : sheets.first()->sheetName();
}

HDBSheet *HTabulex::getCurrDBSheet() const
{
    // The cast gives null both when there is no current sheet and when that sheet is not a design
    // sheet, so callers have to check the result. The lookups by index and by name behave the same
    // way.
    return dynamic_cast<HDBSheet *>(getCurrSheet());
}

HDBSheet *HTabulex::getDBSheetByIndex(int index) const
{
    // The index counts all sheets of the workbook, while getDBSheetCount() counts design sheets
    // only; the two agree only as long as every sheet is a design sheet.
    return dynamic_cast<HDBSheet *>(getSheetByIndex(index));
}

HDBSheet *HTabulex::getDBSheetByName(const QString &name) const
{
    return dynamic_cast<HDBSheet *>(getSheetByName(name));
}

int HTabulex::getDBSheetCount() const
{
    return getDBSheetsList().size();
}

int HTabulex::printReport_i()
{
    return 0;
}

void HTabulex::setResetOption(const QString &text)
{
    if (text != m_resetOption)
        m_resetOption = text;
}

QString HTabulex::resetOption() const { return m_resetOption; }

void HTabulex::setSelExportSheets(const QString &text)
{
    if (text != m_selExportSheets)
        m_selExportSheets = text;
}

QString HTabulex::selExportSheets() const { return m_selExportSheets; }
QString HTabulex::needExportCellsInfo() const { return m_needExportCellsInfo; }

QList<HDBSheet *> HTabulex::getDBSheetsList() const
{
    QList<HDBSheet *> result;
    // Without a sheet list the result is empty, which lets the methods that loop over it work
    // without a check of their own.
    if (!m_sheets)
        return result;
    // Workbook order is kept, and callers that take the first element as the main sheet rely on
    // it. The list holds plain pointers and does not own the sheets.
    for (HSheet *sheet : qAsConst(*m_sheets)) {
        if (auto *db = dynamic_cast<HDBSheet *>(sheet))
            result.append(db);
    }
    return result;
}

// ---- Caller settings ----

void HTabulex::setFieldReferenceStr(const QString &text)
{
    if (text != m_fieldReferenceStr)
        m_fieldReferenceStr = text;
}

// ---- Sheets and their binding records ----

HSheet *HTabulex::newSheet()
{
    // The override through which the workbook gets design sheets instead of plain ones. Each is
    // counted as a live object when it is made.
    auto *sheet = new HDBSheet(this);
    addMallocCount();
    return sheet;
}

void *HTabulex::cloneCustomData(void *p)
{
    if (!p)
        return nullptr;
    // The base knows these records only as void pointers. The cast is unchecked, so p must really
    // point to an HDBCellData. The copy counts as a live object until destroyCustomData() takes it
    // back.
    auto *copy = new HDBCellData(*static_cast<const HDBCellData *>(p));
    addMallocCount();
    return copy;
}

void HTabulex::destroyCustomData(void *p)
{
    if (!p)
        return;
    // The cast back to the real type is needed for the record's destructor to run. The null check
    // above keeps the count balanced, since cloning null counts nothing either.
    delete static_cast<HDBCellData *>(p);
    minusMallocCount();
}

QList<HCell> HTabulex::getAllSubReportCellOfMainSheet() const
{
    const QList<HDBSheet *> sheets = getDBSheetsList();
    return sheets.isEmpty() ? QList<HCell>() : sheets.first()->getAllSubReportCell();
}

QMap<QString, QList<HCell>> HTabulex::getAllSubReportCell() const
{
    // Keyed by sheet name, so iteration follows the names' order rather than the sheets'. Sheets
    // without subreport cells get no entry.
    QMap<QString, QList<HCell>> result;
    for (HDBSheet *sheet : getDBSheetsList()) {
        const QList<HCell> cells = sheet->getAllSubReportCell();
        if (!cells.isEmpty())
            result.insert(sheet->sheetName(), cells);
    }
    return result;
}

void HTabulex::clearAllDBCellData()
{
    for (HDBSheet *sheet : getDBSheetsList())
        sheet->clearAllDBCellData();
}

bool HTabulex::isUploadReport() const
{
    // One non-empty list, ordinary or custom, on one design sheet is enough; the search stops
    // there.
    for (HDBSheet *sheet : getDBSheetsList()) {
        if (!sheet->uploadInfoListPtr()->isEmpty() || !sheet->customUploadInfoListPtr()->isEmpty())
            return true;
    }
    return false;
}

HUploadInfoList *HTabulex::firstSheetUploadInfoListPtr() const
{
    // The answer comes from the current sheet, wherever it stands in the workbook, and is null
    // when that is no design sheet. The three methods after this one follow the same rule.
    HDBSheet *sheet = getCurrDBSheet();
    return sheet ? sheet->uploadInfoListPtr() : nullptr;
}

HDataCheckInfoList *HTabulex::firstSheetDataCheckInfoListPtr() const
{
    HDBSheet *sheet = getCurrDBSheet();
    return sheet ? sheet->dataCheckInfoListPtr() : nullptr;
}

HCustomUploadInfoList *HTabulex::firstSheetCustomUploadInfoListPtr() const
{
    HDBSheet *sheet = getCurrDBSheet();
    return sheet ? sheet->customUploadInfoListPtr() : nullptr;
}

HDataCheckInfoList *HTabulex::firstSheetCustomDataCheckInfoListPtr() const
{
    HDBSheet *sheet = getCurrDBSheet();
    return sheet ? sheet->customDataCheckInfoListPtr() : nullptr;
}

bool HTabulex::checkExpressionVaild(const QString &text) const
{
    // With no current design sheet there is nothing to check against, and the text counts as
    // valid.
    HDBSheet *sheet = getCurrDBSheet();
    return sheet ? sheet->checkExpressionVaild(text) : true;
}

bool HTabulex::checkExpressionVaild(int col, int row) const
{
    // Checks the text of the cell on the current design sheet, by the same rule as the overload
    // above.
    HDBSheet *sheet = getCurrDBSheet();
    return sheet ? sheet->checkExpressionVaild(sheet->getCellText(col, row)) : true;
}

QString HTabulex::exportPluginExtFileName(HSheet *sheet) const
{
    // ".json" needs both a report that is to be repainted and its main sheet; each other case, a
    // null sheet included, gives ".html".
    return m_repaintReport && sheet && sheet->isMainSheet() ? QStringLiteral(".json")
                                                            : QStringLiteral(".html");
}

// ---- Data sources, parameters and options ----

QString HTabulex::getNewDataSourceName() const
{
    // The list exists from the constructor to the destructor, so the methods here use it without a
    // null check.
    return m_dataSourceList->getNewDataSourceName();
}

void HTabulex::addDataSource(const QString &dsName, const QString &connName,
                             const QString &queryStr)
{
    // No addMallocCount() here: a data source counts itself as a live object, and counting it
    // again would upset the balance.
    m_dataSourceList->addDataSource(new HDataSource(dsName, connName, queryStr));
}

bool HTabulex::containDataSource(const QString &name) const
{
    return m_dataSourceList->contain(name);
}

int HTabulex::dataSourceCount() const
{
    return m_dataSourceList->count();
}

HDataSource *HTabulex::dataSource(const QString &name) const
{
    return m_dataSourceList->find(name);
}

QStringList HTabulex::dataSources() const
{
    return m_dataSourceList->dataSourceNames();
}

bool HTabulex::isMemoryDB(const QString &) const
{
    // No data source counts as a memory database in this class, whatever its name.
    return false;
}

void HTabulex::clearReportParams()
{
    m_reportParams->clear();
}

void HTabulex::setReportParams(const QStringList &values)
{
    // Values are matched to parameters by position. Of five values for three parameters the last
    // two are ignored; with two values the third parameter keeps what it had.
    const int n = qMin(values.size(), m_reportParams->count());
    for (int i = 0; i < n; ++i)
        m_reportParams->at(i)->setValue(values.at(i));
}

int HTabulex::reportParamCount() const
{
    return m_reportParams->count();
}

void HTabulex::replaceParamsStr(QString &text, bool flag)
{
    m_reportParams->replaceParamsStr(text, flag);
}

// ---- Workbook hooks ----

QString HTabulex::showInfiniteStr() const { return m_option.showInfiniteStr(); }
int HTabulex::pageDateFormat() const { return m_option.pageDateFormat(); }
int HTabulex::pageTimeFormat() const { return m_option.pageTimeFormat(); }
bool HTabulex::isSpreadReport() const { return m_option.isSpreadReport(); }
bool HTabulex::isNotCalcExpr() const { return m_option.isNotCalcExpr(); }

void HTabulex::exportErrorInfoFile(int errorID, const QString &errorInfo)
{
    // Writes to the path held in the global g_currExportJsonPath and leaves s_errorID as it is;
    // setErrorID() is the separate step for that.
    generateErrorInfoFile(g_currExportJsonPath, errorID, errorInfo);
}

void HTabulex::setErrorID(int errorID)
{
    // Shared by the reports of the process until the next call or until clearOtherTabulexList()
    // sets it back to 0.
    s_errorID = errorID;
}

void HTabulex::addPageIndex(HSheet *pSheet)
{
    // Sheets named in this option list are left out of the base's page indexing. A null sheet
    // skips the name test and is handed on to the base.
    if (pSheet && m_option.sheetNameListOfTotalPageCount().contains(pSheet->sheetName()))
        return;
    HSpreadsheet::addPageIndex(pSheet);
}

void HTabulex::setAutoPagerSize(bool b) { m_option.setAutoPaperSize(b); }
bool HTabulex::isAutoPaperSize() const { return m_option.isAutoPaperSize(); }
bool HTabulex::isDrawWatermark() { return !m_option.watermarkText().isEmpty(); }
bool HTabulex::isShowWatermarkInPreview() { return m_option.isShowWatermarkInPreview(); }
void HTabulex::setSheetBKColor(QRgb color) { m_option.setSheetBKColor(color); }
// The mask drops the alpha byte of the QRgb: 0xFF112233 comes back as 0x112233.
QRgb HTabulex::sheetBKColor() const { return m_option.sheetBKColor() & 0xFFFFFF; }
void HTabulex::cancelSheetBKColor() { m_option.setSheetBKColor(3); }
void HTabulex::setSheetBKImage(const QByteArray &image) { m_option.setSheetBKImage(image); }
QByteArray HTabulex::sheetBKImage() const { return m_option.sheetBKImage(); }
void HTabulex::cancelSheetBKImage() { m_option.setSheetBKImage(QByteArray()); }
bool HTabulex::hasSheetBKImage() const { return m_option.sheetBKImage().isEmpty(); }
QString HTabulex::getSelExportSheets() { return m_selExportSheets; }

void HTabulex::test()
{
    // Runs a million conversions of each kind and throws the results away; it changes no state of
    // the report.
    const QString text = QStringLiteral("9.33332");
    bool ok = false;
    for (int i = 0; i < 1000000; ++i)
        text.toDouble(&ok);
    // The fraction makes every one of these conversions fail, so this loop exercises the failing
    // path, unlike the one above.
    for (int i = 0; i < 1000000; ++i)
        text.toLongLong(&ok);
}

// ---- Default chart pictures ----

QImage *HTabulex::getDefaultChartImage(HDBStyle::HChartType type)
{
    return m_defaultChartImages.get(type);
}
