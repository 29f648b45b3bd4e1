#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariant>
#include <QVector>

#include "spreadsheet/model/HCell.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tabulex/data/HDsGetDataThreadPool.h"
#include "tabulex/engine/HDBExpandEngineList.h"
#include "tabulex/engine/HDBStyle.h"
#include "tabulex/engine/HReportVariables.h"
#include "tabulex/output/HReportSheetList.h"
#include "tabulex/plugins/HPluginHtmlThread.h"
#include "tabulex/report/HDefaultChartImages.h"
#include "tabulex/template/HConnectInfo.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HTabulexOption.h"

class HCellData;
class HCustomUploadInfoList;
class HDBSheet;
class HDataCheckInfoList;
class HDataSource;
class HDataSourceList;
class HReportParams;
class HSpreadJSEngine;
class HUploadInfoList;
class HTabulex;

// URL to which pictures given by "http" paths are posted for a local copy
// (configuration key "HttpToLocal").
extern QString g_NvHttpToLocalService;
// Longest wait for one answer of that service, in milliseconds (configuration
// key "HttpToLocalTimeoutMs", default 10000); 0 or less means the default.
extern int g_NvHttpToLocalTimeoutMs;
// Queued plug-in page and data requests open at once (configuration key
// "PluginRequestsInFlight", default 8); 0 or less means the default.
extern int g_NvPluginRequestsInFlight;
// Every SQL statement a data source runs goes to the server's SQL log
// (configuration key "SaveSqlLog").
extern bool g_isSaveSqlLog;
// Milliseconds the template-name look-up of another template may take
// (configuration key "TemplateLookupTimeoutMs"); 10000 by default.
extern int g_templateLookupTimeoutMs;
// Connection descriptions: as read, and by connection name.
extern QList<HConnectInfo> g_connInfoList;
extern QMap<QString, HConnectInfo> g_connInfoList1;

// Carrier of the design sheets' update signal; the report object forwards it
// to the workbook's own update signal, which runs the repaint timer.
class HTabulexPrivateSignal : public QObject {
    Q_OBJECT
signals:
    void sig_DBSheetUpdate(bool isStart, int interval);
};

// The report object: a workbook whose design sheets bind cells to data, and
// which owns the report's data sources, parameters and options.
class HTabulex : public HSpreadsheet {
    Q_OBJECT
public:
    // A report object with exactly sheetCount empty design sheets (0 gives a
    // workbook without any sheet).
    explicit HTabulex(QWidget *parent = nullptr, int sheetCount = 1);
    ~HTabulex() override;

    // Loaded report objects by template name, and report objects of other
    // templates by name and parameter text; and, per template name, how many
    // entries the list held when that template was loaded.
    static QMap<QString, HTabulex *> s_otherTabulexList;
    static QMap<QString, int> s_otherTabulexLevelList;
    // Error id of the current run; 0 = none.
    static int s_errorID;

    // Ends the other templates' report objects (main reports stay alive but
    // leave the list), resets the error id and gives the process a fresh
    // script engine for the next report.
    static void clearOtherTabulexList();

    // Cells that the ranges of this report's formulas may list, over all its
    // formulas and passes (each formula is bounded by
    // HSheetExpression::MaxExpandedCells). chargeExpandedCells adds a
    // formula's cells and is false once the report is past the bound.
    static constexpr qint64 MaxReportExpandedCells = qint64(1) << 22;
    bool chargeExpandedCells(qint64 cells)
    {
        m_expandedCells += cells;
        return m_expandedCells <= MaxReportExpandedCells;
    }
    // Characters the computed values of this report's formulas may hold in
    // all; chargeResultChars adds a value's and is false once past.
    static constexpr qint64 MaxReportResultChars = qint64(1) << 27;
    bool chargeResultChars(qint64 chars)
    {
        m_resultChars += chars;
        return m_resultChars <= MaxReportResultChars;
    }
    bool resultCharsSpent() const { return m_resultChars > MaxReportResultChars; }

    // Bytes that this report's scripts made it keep through "sheet" (texts,
    // cells, merges, rows, columns), counted against "ScriptReportMemoryMB"
    // (g_scriptReportMemoryMB; 0 or less: no limit) over the whole run;
    // chargeScriptBytes adds and is false once past.
    bool chargeScriptBytes(qint64 bytes);

    // "-" and a number that no other report object of the process had.
    Q_INVOKABLE QString getDBConnID() const;

    // The design sheets start and stop the workbook's repaint timer through
    // this carrier (while a parent cell is picked, for one).
    HTabulexPrivateSignal &dbPrivateSignal() { return m_dbPrivateSignal; }

    // ---- Virtual operations called by the worker programs through the table;
    //      their order is part of the interface ----
    // Forgets the fetched data and the engines of the last run and the
    // design sheets' bindings.
    Q_INVOKABLE virtual void clearAllDatas();
    Q_INVOKABLE virtual QString websiteName() const;
    Q_INVOKABLE virtual void setWebsiteName(const QString &text);
    // The server's base URL for HTTP requests.
    Q_INVOKABLE virtual QString ipAddress() const;
    Q_INVOKABLE virtual void setIPAddress(const QString &text);
    Q_INVOKABLE virtual QString jsResourcePath() const;
    Q_INVOKABLE virtual void setJsResourcePath(const QString &text);
    Q_INVOKABLE virtual QString missionID() const;
    // Also names the timing log: g_testFilePath + "/nvtest_" + id + ".txt",
    // or no log when g_testFilePath is empty or the id could leave that
    // directory ("/", "\" or "..").
    Q_INVOKABLE virtual void setMissionID(const QString &id);
    Q_INVOKABLE virtual QString currModelFileName() const;
    // Also sets the model name: the file name with every ".cel" removed.
    Q_INVOKABLE virtual void setCurrModelFileName(const QString &path);
    Q_INVOKABLE virtual QString userInfoStr() const;
    Q_INVOKABLE virtual void setUserInfoStr(const QString &text);
    Q_INVOKABLE virtual QString paramsStr() const;
    Q_INVOKABLE virtual void setParamsStr(const QString &text);
    // The first design sheet's name; empty when there is none.
    Q_INVOKABLE virtual QString mainDBSheetName() const;
    // The current sheet when it is a design sheet, else null.
    virtual HDBSheet *getCurrDBSheet() const;
    virtual HDBSheet *getDBSheetByIndex(int index) const;
    virtual HDBSheet *getDBSheetByName(const QString &name) const;
    Q_INVOKABLE virtual int getDBSheetCount() const;
    // Always false: the report object keeps no changed flag (HTabulex_editing.cpp).
    Q_INVOKABLE virtual bool isChanged() const;
    // Generates the report for preview (HTabulex_generate.cpp): 0 or the
    // run's error id.
    Q_INVOKABLE virtual int previewReport_i();
    // Printing goes through the export driver; always 0.
    Q_INVOKABLE virtual int printReport_i();
    // ---- export driver (HTabulex_export.cpp) ----
    // Generates the report and writes the selected outputs into dirName
    // (see the .cpp); 0 or the run's error id. A writer that fails (XLSX,
    // DOC, PDF, page JSON) makes the result its error id, with its error
    // file; the other outputs are still written, and the first failure is
    // the one returned.
    Q_INVOKABLE virtual int outputReport_i(const QString &dirName, bool isPaging,
                                           bool isExportXML, bool isExportPDF,
                                           bool isExportXlsx, bool isPageToSheet,
                                           bool isExportDoc);
    // Writes the report model of the last run at fileName and its option
    // file beside it (HTabulex_model.cpp); a failure is reported as 3012
    // (error file and error id).
    Q_INVOKABLE virtual void saveReportModelJson(const QString &fileName);
    // Compact JSON array, one object per entry of the need-export cells map
    // in key order whose output sheet exists: {"SheetName", "Cells": [{"X",
    // "Y", "T"}]}, T the output sheet's text at (X, Y). A file that cannot be
    // opened is skipped.
    Q_INVOKABLE virtual void saveReportNeedExportCellsInfo(const QString &fileName);
    // Repaint reports (HTabulex_repaint.cpp); the order of the virtual
    // operations is part of the interface.
    // On the design sheet of that name (else nothing), removes every bound
    // cell with a plug-in description or a sub-report sheet name whose
    // position is not a key of list, record and binding together; merged
    // groups stay. The values of list are not used.
    Q_INVOKABLE virtual void removeCellsOfRegionRepaint(const QString &sheetName,
                                                        const QMap<HCell, int> &list);
    // On the design sheet of that name (else nothing), empties the plug-in
    // description, type and repaint regions of every plug-in shape whose
    // name is not a key of list.
    Q_INVOKABLE virtual void removeShapesPluginInfoOfRegionRepaint(const QString &sheetName,
                                                                   const QMap<QString, int> &list);
    // Sheet name -> design cells whose generated texts are to be reported;
    // read by saveReportNeedExportCellsInfo.
    QMap<QString, QList<HCell>> &needExportCellsMap() { return m_needExportCellsMap; }
    // Names collected for region repaint; the export writes the keys to
    // "repaint.json" beside the page files.
    QMap<QString, bool> &repaintRegionNames() { return m_repaintRegionNames; }
    // A first engine with more expanders than this has them deleted on the
    // export pool while the outputs are written.
    static constexpr int ParallelDeleteThreshold = 100000;
    // ---- end export driver ----
    Q_INVOKABLE virtual void setResetOption(const QString &text);
    Q_INVOKABLE virtual QString resetOption() const;
    Q_INVOKABLE virtual void setSelExportSheets(const QString &text);
    Q_INVOKABLE virtual QString selExportSheets() const;
    // Stores and applies a need-export description, a JSON array of
    // {"SheetName", "Cells": [{"X", "Y", "T"}]}; the same text as last time
    // changes nothing. Each element naming an existing sheet gets an entry
    // (replacing an earlier one) listing its cells in order; "T" is written
    // as the cell's text and, when not blank, sets the expression flag to
    // whether it starts with "=". A sheet too small for a cell is widened
    // to the cell plus 100 lines, never past the file loaders' limits.
    // Skipped: a text that is not an array, elements that are not objects
    // or name no sheet, cells without integer X and Y, and cells outside
    // columns 1..16384 or rows 1..1048576.
    Q_INVOKABLE virtual void setNeedExportCellsInfo(const QString &needExportCellsInfo);
    Q_INVOKABLE virtual QString needExportCellsInfo() const;
    virtual QList<HDBSheet *> getDBSheetsList() const;

    // ---- Caller settings ----
    const QString &currModelName() const { return m_currModelName; }
    // A JSON object text mapping field names to the names that a loaded
    // template's bound cells take instead; empty for none. Read by the cell
    // binding reader when templates are loaded.
    Q_INVOKABLE void setFieldReferenceStr(const QString &text);
    const QString &fieldReferenceStr() const { return m_fieldReferenceStr; }
    // Handed on to the report objects of other templates.
    void setModelIDList(const QMap<QString, QString> &list) { m_modelIDList = list; }
    const QMap<QString, QString> &modelIDList() const { return m_modelIDList; }
    Q_INVOKABLE void setMainReport(bool b) { m_mainReport = b; }
    Q_INVOKABLE bool isMainReport() const { return m_mainReport; }
    Q_INVOKABLE void setRepaintReport(bool b) { m_repaintReport = b; }
    Q_INVOKABLE bool isRepaintReport() const { return m_repaintReport; }
    Q_INVOKABLE qint64 getGenerateCellCount() const { return m_generateCellCount; }
    // One more generated cell expander.
    void addGenerateCellCount() { ++m_generateCellCount; }

    // ---- Sheets and their binding records ----
    // A new design sheet of this report object, counted as a live object.
    HSheet *newSheet() override;
    // A binding record's copy for a copied grid record (counted), and its
    // deletion when the grid record hands it back.
    void *cloneCustomData(void *p) override;
    void destroyCustomData(void *p) override;
    // Sub-report cells of the first design sheet; and, per design sheet name,
    // those of every design sheet that has any.
    QList<HCell> getAllSubReportCellOfMainSheet() const;
    QMap<QString, QList<HCell>> getAllSubReportCell() const;
    Q_INVOKABLE void clearAllDBCellData();
    // True when some design sheet has a write-back or custom write-back
    // description.
    Q_INVOKABLE bool isUploadReport() const;
    // The lists of the current design sheet; null without one.
    HUploadInfoList *firstSheetUploadInfoListPtr() const;
    HDataCheckInfoList *firstSheetDataCheckInfoListPtr() const;
    HCustomUploadInfoList *firstSheetCustomUploadInfoListPtr() const;
    HDataCheckInfoList *firstSheetCustomDataCheckInfoListPtr() const;
    // The current design sheet's expression check; true without one.
    Q_INVOKABLE bool checkExpressionVaild(const QString &text) const;
    Q_INVOKABLE bool checkExpressionVaild(int col, int row) const;
    HPyExpr *getPyExpr() { return &m_expr; }
    // ".json" for the main sheet of a repaint report, else ".html".
    QString exportPluginExtFileName(HSheet *sheet) const;

    // ---- Data sources, parameters and options ----
    // Owned by the report object for its whole life; never null.
    HDataSourceList *dataSourceList() const { return m_dataSourceList; }
    Q_INVOKABLE QString getNewDataSourceName() const;
    // Adds a new source; one of the same name is replaced.
    Q_INVOKABLE void addDataSource(const QString &dsName, const QString &connName,
                                   const QString &queryStr);
    Q_INVOKABLE bool containDataSource(const QString &name) const;
    Q_INVOKABLE int dataSourceCount() const;
    HDataSource *dataSource(const QString &name) const;
    Q_INVOKABLE QStringList dataSources() const;
    // No connection description tells a memory database apart yet.
    Q_INVOKABLE bool isMemoryDB(const QString &name) const;

    HReportParams *getReportParams() const { return m_reportParams; }
    // Deletes every parameter of the set.
    Q_INVOKABLE void clearReportParams();
    // Value i goes to parameter i while both lists have an entry i.
    Q_INVOKABLE void setReportParams(const QStringList &values);
    Q_INVOKABLE int reportParamCount() const;
    // Substitutes parameter references and inline expressions in place
    // (HReportParams::replaceParamsStr).
    void replaceParamsStr(QString &text, bool flag = false);

    // ---- Report parameters in the JSON template (HTabulex_params.cpp) ----
    // Called by the root hooks with the template's root object. The writer
    // adds "Params" (also when empty), "SearchButton" and "ResetButton". The
    // reader replaces the parameters; without "Params" it stops there and the
    // buttons keep their state. A parameter, node or list entry that lacks a
    // member it needs, or holds one of another JSON type, is skipped and the
    // rest loads; an optional member of another type counts as absent.
    void saveReportParamJsonData(rapidjson::Value &spreadsheetObj,
                                 HTabulexOption::Allocator &allocator);
    void loadReportParamJsonData(const rapidjson::Value &spreadsheetObj);

    HTabulexOption &option() { return m_option; }
    const HTabulexOption &option() const { return m_option; }
    Q_INVOKABLE void setExprErrorStr(const QString &s) { m_option.setExprErrorStr(s); }
    Q_INVOKABLE QString exprErrorStr() const { return m_option.exprErrorStr(); }
    Q_INVOKABLE void setSheetBKImageStretchType(int t) { m_option.setSheetBKImageStretchType(t); }
    Q_INVOKABLE int sheetBKImageStretchType() const { return m_option.sheetBKImageStretchType(); }
    Q_INVOKABLE void setWebCellPercent(bool b) { m_option.setWebCellPercent(b); }
    Q_INVOKABLE bool isWebCellPercent() const { return m_option.isWebCellPercent(); }
    Q_INVOKABLE void setRepaintInterval(int n) { m_option.setRepaintInterval(n); }
    Q_INVOKABLE int repaintInterval() const { return m_option.repaintInterval(); }
    Q_INVOKABLE void setShowParamToolBar(bool b) { m_option.setShowParamToolBar(b); }
    Q_INVOKABLE bool isShowParamToolBar() const { return m_option.isShowParamToolBar(); }
    Q_INVOKABLE void setShowToolBar(bool b) { m_option.setShowToolBar(b); }
    Q_INVOKABLE bool isShowToolBar() const { return m_option.isShowToolBar(); }
    Q_INVOKABLE void setShowSheetNameTag(bool b) { m_option.setShowSheetNameTag(b); }
    Q_INVOKABLE bool isShowSheetNameTag() const { return m_option.isShowSheetNameTag(); }
    Q_INVOKABLE void setModelJS(const QString &s) { m_option.setModelJS(s); }
    Q_INVOKABLE QString modelJS() const { return m_option.modelJS(); }
    Q_INVOKABLE void setAddRecordBtnShowJS(const QString &s) { m_option.setAddRecordBtnShowJS(s); }
    Q_INVOKABLE QString addRecordBtnShowJS() const { return m_option.addRecordBtnShowJS(); }
    Q_INVOKABLE void setAddRecordBtnHyperlink(const QString &s)
    {
        m_option.setAddRecordBtnHyperlink(s);
    }
    Q_INVOKABLE QString addRecordBtnHyperlink() const { return m_option.addRecordBtnHyperlink(); }
    Q_INVOKABLE void setKeepHVRatio(bool b) { m_option.setKeepHVRation(b); }
    Q_INVOKABLE bool isKeepHVRatio() const { return m_option.isKeepHVRatio(); }
    Q_INVOKABLE void setAlertReport(bool b) { m_option.setAlertReport(b); }
    Q_INVOKABLE bool isAlertReport() const { return m_option.isAlertReport(); }
    Q_INVOKABLE void setChartTheme(const QString &s) { m_option.setChartTheme(s); }
    Q_INVOKABLE QString chartTheme() const { return m_option.chartTheme(); }
    Q_INVOKABLE void setParamCountByRow(int n) { m_option.setParamCountByRow(n); }
    Q_INVOKABLE int paramCountByRow() const { return m_option.paramCountByRow(); }
    Q_INVOKABLE void setLeftMarginParamBar(int n) { m_option.setLeftMarginParamBar(n); }
    Q_INVOKABLE int leftMarginParamBar() const { return m_option.leftMarginParamBar(); }
    Q_INVOKABLE void setTopMarginParamBar(int n) { m_option.setTopMarginParamBar(n); }
    Q_INVOKABLE int topMarginParamBar() const { return m_option.topMarginParamBar(); }
    Q_INVOKABLE void setParamInterval(int n) { m_option.setParamInterval(n); }
    Q_INVOKABLE int paramInterval() const { return m_option.paramInterval(); }
    Q_INVOKABLE void setSearchByDefaultParam(bool b) { m_option.setSearchByDefaultParam(b); }
    Q_INVOKABLE bool isSearchByDefaultParam() const { return m_option.isSearchByDefaultParam(); }
    Q_INVOKABLE void setSpreadReport(bool b) { m_option.setSpreadReport(b); }

    // ---- Workbook hooks ----
    QString showInfiniteStr() const override;
    int pageDateFormat() const override;
    int pageTimeFormat() const override;
    bool isSpreadReport() const override;
    bool isNotCalcExpr() const override;
    void exportErrorInfoFile(int errorID, const QString &errorInfo) override;
    void setErrorID(int errorID) override;
    // Sheets named in the option's total-page-count list take no page index.
    void addPageIndex(HSheet *pSheet) override;
    void setAutoPagerSize(bool b) override;
    bool isAutoPaperSize() const override;
    bool isDrawWatermark() override;
    bool isShowWatermarkInPreview() override;
    void setSheetBKColor(QRgb color) override;
    // The stored colour without its alpha byte.
    QRgb sheetBKColor() const override;
    void cancelSheetBKColor() override;
    void setSheetBKImage(const QByteArray &image) override;
    QByteArray sheetBKImage() const override;
    void cancelSheetBKImage() override;
    // True when no image is stored.
    bool hasSheetBKImage() const override;
    QString getSelExportSheets() override;

    // ---- Operations kept for the callers' interface; they do nothing ----
    Q_INVOKABLE void checkCodeError(int) {}
    Q_INVOKABLE void saveSqlConnectToFile(const QString &) {}
    void saveSqlConnectToStream(QByteArray &) {}
    // A timing exercise: two number checks over one text, a million times
    // each; no result is kept.
    Q_INVOKABLE void test();

    // ---- Fetched data ----
    // Data-source name -> field name -> the field's values in row order.
    QMap<QString, QMap<QString, QList<QVariant>>> &dsDataMap() { return m_dsDataMap; }
    // Data-source name -> field name -> field type code.
    QMap<QString, QMap<QString, qint64>> &dsFieldTypeMap() { return m_dsFieldTypeMap; }
    // Dictionary source -> actual value (as text) -> shown field -> shown value.
    QMap<QString, QMap<QString, QMap<QString, QVariant>>> &dsDictDataMap()
    {
        return m_dsDictDataMap;
    }
    // Value index of the data-set functions: source -> field -> value text
    // (HDataSetCall::valueText) -> the rows, from 0 and ascending, that hold
    // it. Built per field on first use; nested, so no two source and field
    // pairs share an entry. Guarded by dsGetDataMutex() while the
    // MultiThreadOfDS option is on.
    using DsGetDataIndex = QHash<QString, QHash<QString, QHash<QString, QVector<int>>>>;
    DsGetDataIndex &dsGetDataIndexMap() { return m_dsGetDataIndexMap; }
    QMutex &dsGetDataMutex() { return m_dsGetDataMutex; }
    // Forgets the value index of one source (of all sources). Every place
    // that replaces or removes a source's fetched data calls it, so the row
    // numbers of an index always point into the rows they were built from.
    void dropDsGetDataIndex(const QString &sourceName);
    void clearDsGetDataIndex();
    // The pool of data-set tasks (HDsGetDataThreadPool.h); nothing in the
    // report library calls the two operations below yet.
    HDsGetDataThreadPool &dsGetDataThreadPool() { return m_dsGetDataThreadPool; }
    // g_dsGetDataThreadCount empty item lists and that many threads at most.
    void initDsGetDataThreadObject();
    // Runs one task per item list (id: the list's position), waits for them
    // at most 300000 ms and empties the lists; nothing when the first list is
    // empty.
    void calcAllDsGetDataMT();
    // The expansion engines of the current run, one per design sheet; the
    // list owns them.
    HDBExpandEngineList &expandEngineList() { return m_expandEngineList; }
    // Sheet names of the parentless sub-report cells, appended as the
    // engines build their cell models.
    QStringList &subReportSheetNames() { return m_subReportSheetNames; }
    // The output sheets of the current run, in design-sheet order (borrowed
    // from their engines).
    HReportSheetList &reportSheetList() { return m_reportSheetList; }
    QMap<QString, QStringList> &sheetRefMap() { return m_sheetRefMap; }
    // Family "DefaultFontName", 10 points: measures comment boxes.
    const HFont &defaultFont() const { return m_defaultFont; }
    bool triggerAlert() const { return m_triggerAlert; }
    void setTriggerAlert(bool b) { m_triggerAlert = b; }

    // ---- Generation driver (HTabulex_generate.cpp) ----
    // Turns the loaded template into its output sheets: one engine and one
    // output sheet per design sheet, then the report-wide passes. 0 on
    // success; 1 when sheet references form a cycle; else the error id of a
    // sheet's expansion, of an expression pass, or 3008 when the expressions
    // stop settling. Each run replaces the engines and output sheets of the
    // last one. A report object that is not a main report stops after the
    // texts (no print conditions, no writing, no page indexes).
    int generateReportSheets(bool isPaging, bool isExportXML, bool isExportPDF,
                             bool isExportXlsx, bool isExportDoc);
    // The generated report object of another template, next to the current
    // template file, cached by name and parameter text ("a=1;b=2;", each
    // value as HParamValue::listValue writes it) until clearOtherTabulexList.
    // Null when the template cannot be found, and for a name (given or
    // looked up) holding "/", "\" or "..", which would leave the template
    // folder. The server look-up verifies certificates and waits at most
    // g_templateLookupTimeoutMs.
    HTabulex *generateOtherModelReport(QString &modelName, QString &paramStr);
    // A template file (".cel"): the workbook's loader reads it and writes
    // its own error file; the result is the loader's (0, 3009, 3010 or
    // 3011). A generated report file (".rpt") is read as a report model
    // (loadReportModelFile). Either way registers this object under the
    // template name in s_otherTabulexList.
    int loadFromFile(const QString &path) override;
    // Anchors of the chain of first field children from the first root field
    // model of the sheet; empty without one. Ends on a cycle of children.
    QList<HCell> getFieldCellChain(HDBSheet *sheet) const;
    // True when the sheet references of sheetRefMap form a cycle.
    bool checkSheetNameCircle();
    // True when a chain of references from refs leads back to name. Each
    // name is followed once, so a cycle that does not pass through name
    // ends too.
    bool _checkSheetNameCircle(const QString &name, const QStringList &refs);

    // ---- Report variables and the report script object ----
    HReportVariables &reportVariables() { return m_reportVariables; }
    const HReportVariables &reportVariables() const { return m_reportVariables; }
    // The script object "sheet" of the current main-report run; null before
    // the first run and for other report objects. Owned.
    HSpreadJSEngine *jsEngine() const { return m_jsEngine; }

    // ---- Design-time binding editing (HTabulex_editing.cpp) ----
    // Editing surface over the binding records of the current design sheet.
    // Every setter applies its values to each controllable cell of every
    // selected range (a merged group only in its top-left cell) between two
    // undo steps of operate state 34 over the selection's bounding range, so
    // one undo restores all of it. Without a current design sheet a setter
    // does nothing and a getter answers the value named beside it.
public slots:
    void setDBCellData(const HDBCellData &dBCellData);
    // Paging after row is set only together with paging switched on.
    void setSelCellFieldPaging(bool isFieldPaging, bool isPagingAfterRow = true);
    void setSelCellPagingAtferRow(bool isPagingAfterRow);
    void setSelCellPagingFieldRowCount(uchar rowCount);
    void setSelCellExpandByMutliColumn(bool isMutliColumn, int colCount, bool isColumnFirst);
    void setSelCellDSName(const QString &dsName);
    void setSelCellFieldName(const QString &fieldName);
    // The grid records' data type, not the binding record.
    void setSelCellFieldDataType(QVariant::Type type);
    void setSelCellDataAttribution(HDBStyle::HDataAttribution attr);
    void setSelCellMinRecordCount(int minRecordCount);
    // The only setter that repaints the widget.
    void setSelCellDataAttrListToGroup(bool b);
    void setLeftParentCellType(HDBStyle::HDataParentType type);
    void setTopParentCellType(HDBStyle::HDataParentType type);
    // Both parent types to none; the stored custom parent cells stay.
    void cancelParentCell();
    // Custom parent type and cell, then leftParentChanged (topParentChanged)
    // with the bounding range's begin cell.
    void setLeftParentCell(const HCell &parentCell);
    void setTopParentCell(const HCell &parentCell);
    void setExpandOri(HDBStyle::HExpandOri ori);
    void setOrderType(HDBStyle::HOrderType type);
    void setFilterExpr(const QString &exprStr);
    void setDataDict(const QString &dataDictDsName, const QString &actualFieldName,
                     const QString &showFieldName);
    void setDataDictDsName(const QString &dataDictDsName);
    void setActualFieldName(const QString &actualFieldName);
    void setShowFieldName(const QString &showFieldName);
    // 0; 3005 without a current design sheet; 3006, changing nothing and
    // recording no step, when the sheet would be its own sub-report.
    int setSubReportSheetName(const QString &sheetName, const HCell &beginCell = HCell(1, 1),
                              const HCell &endCell = HCell(0, 0));
    int setSubReportSheetNameList(const QStringList &sheetNames);
    void setImageField(bool isImageField);
    void setDBImageSource(HDBStyle::HDBImageSource dbImageSource);
    void setImagePathStr(const QString &imagePathStr);
    void setRetractSubCell(bool isRetractSubCell, bool isShowLastSubCell, bool isRetractAtInit);
    void setRepaintRegions(const QString &repaintRegions);
    void setSelCellCompleteRowForLastPage(bool isCompleteRowForLastPage);
    void setSelCellCompleteRowForEveryPage(bool isCompleteRowForEveryPage);
    void setSelCellIntervalScrollH(int intervalScrollH);
    void setSelCellIntervalScrollV(int intervalScrollV);
    void setSelCellStepScrollV(int step);
    void setSelCellControlInfo(const QString &controlInfo);
    void setSelCellPluginInfo(const QString &pluginInfo);
    void setSelCellPluginType(const QString &pluginType);
    // Replaces the one cell's record (creating the grid cell when missing)
    // between two undo steps over that cell alone, so undoing it unbinds
    // exactly that cell.
    void setDBCellData(const HCell &cell, const HDBCellData &dBCellData);

    // Getters read the selection's begin cell; a cell without a record gives
    // the design sheet's default for it.
    HDBCellData getDBCellData() const;                 // default record
    HDBCellData getDBCellData(const HCell &cell) const; // default record
    bool isFieldPaging() const;                         // false
    bool isPagingAfterRow(const HCell &cell) const;     // false
    uchar pagingFieldRowCount() const;                  // 0
    // Fills the out-arguments only when there is a current design sheet.
    bool isExpandByMutliColumn(int &colCount, bool &isColumnFirst) const; // false
    // Texts: empty without a current design sheet.
    QString getDSName() const;
    QString getFieldName() const;
    QString getFilterExpr() const;
    QString getDataDictDsName() const;
    QString getActualFieldName() const;
    QString getShowFieldName() const;
    QString subReportSheetName() const;
    QString imagePathStr() const;
    QString repaintRegions() const;
    QString controlInfo() const;
    QString pluginInfo() const;
    QString pluginType() const;
    QVariant::Type getFieldDataType() const; // QVariant::String
    // Enumerations and ints: 0 without a current design sheet.
    HDBStyle::HDataAttribution getDataAttribution() const;
    HDBStyle::HDataParentType getLeftParentCellType() const;
    HDBStyle::HDataParentType getTopParentCellType() const;
    HDBStyle::HExpandOri getExpandOri() const;
    HDBStyle::HOrderType getOrderType() const;
    HDBStyle::HDBImageSource dbImageSource() const;
    int getMinRecordCount() const;
    int intervalScrollH() const;
    int intervalScrollV() const;
    int stepScrollV() const;
    // Flags: false without a current design sheet.
    bool getCellDataAttrListToGroup() const;
    bool isImageField() const;
    bool isRetractSubCell() const;
    bool isShowLastSubCell() const;
    bool isRetractAtInit() const;
    bool isCompleteRowForLastPage() const;
    bool isCompleteRowForEveryPage() const;
    HCell leftParentCell() const; // HCell(0,0)
    HCell topParentCell() const;  // HCell(0,0)
    QStringList subReportSheetNameList() const;
    bool isSelCellPluginInfo() const;
    QString pluginInfo(int column, int row) const;
    bool isCellPluginInfo(int column, int row) const;
    QList<HCell> getPluginCells() const;

    // Parent picking on the current design sheet: frame the selection and
    // wait for a release on the parent cell (state 1 left, 2 top); nothing
    // while a frame is shown.
    void setLeftParentCellFrame();
    void setTopParentCellFrame();
    void cancelParentCellFrame();
    bool hasParentCellFrame() const;

signals:
    // After a custom parent was set; cell is the selection's bounding
    // range's begin cell.
    void leftParentChanged(HCell cell, HCell newLeftParentCell);
    void topParentChanged(HCell cell, HCell newTopParentCell);

public:
    // Fills with the report options' sheet background colour when one is set
    // (not 0xFFFFFFFF): the painter's brush and pen take it.
    void drawBackground(QPainter &painter) const override;
    // MIME type of dragged data-source fields: a data stream of text pairs
    // (data-source name, field name) to the end of the data, no count.
    static QString dsMimeType();
    // ---- end binding editing ----

    // ---- Binary template hooks (HTabulex_binary.cpp) ----
public slots:
    // The data sources as an XML file (HDataSourceList's XML form): a file
    // that cannot be opened is skipped without a report.
    void saveDataSourceToFile(const QString &fileName);
    // Empties the data sources, then adds those of the file; a file that
    // cannot be read or parsed leaves the list empty.
    void loadDataSourceFromFile(const QString &fileName);
    // Both rebuild g_connInfoList1 (connection name -> description) from
    // g_connInfoList, a later entry of a name replacing an earlier one. The
    // argument is not read: connections are not kept in files or streams.
    void loadSqlConnectFromFile(const QString &fileName);
    void loadSqlConnectFromStream(const QByteArray &stream);

public:
    // ---- end binary template hooks ----

    // ---- Repaint reports and need-export cells (HTabulex_repaint.cpp) ----
    // Applies a repaint request, the JSON object {"Params": "a=1;b=2",
    // "Initiator": name}: the initiator and each of its dependent parameters
    // take their assigned values (names simplified, values as written) and
    // are locked, the initiator's repaint parameters become the export list,
    // then the parameter file is written. 2004 (error file and error id) for
    // a request that is not an object or lacks a text "Params" or
    // "Initiator", and for an initiator or dependant no parameter has;
    // nothing is written then; otherwise the JSON parameter file's result
    // (HReportParams::saveJsonToFile). Sets the repaint parameters mode for
    // the object's life, whatever the outcome.
    Q_INVOKABLE int generateRepaintReportParamsFile(const QString &fileName, const QString &info);
    bool isRepaintParamsMode() const { return m_repaintParamsMode; }
    // ---- end repaint reports ----

    // ---- data check (HTabulex_datacheck.cpp) ----
    // Checks a submitted page against its sheet's data-check rules: reads
    // <exportPath>/<pathID>/exportReport_<sheet>_1.json, applies the update
    // and parameter texts and writes into <exportPath>/<missionID> either
    // "dataCheckSuccessed.json" (one blank; returns 0) or
    // "invaildCellsInfo.json" (the failed cells; returns missionID as a
    // number); writing one removes the other. missionID must be a positive
    // decimal number without leading zero that fits an int, else nothing is
    // read or written and HErrorIds::DataCheckResult is returned, as it is
    // when the result cannot be written. pathID must be one path component,
    // else 4101. A page that cannot be loaded (4101 to 4103) ends the check
    // with its error file in the result folder and no result file.
    Q_INVOKABLE int checkReportDataVaild(const QString &exportPath, const QString &pathID,
                                         const QString &sheetName, const QString &params,
                                         const QString &updateData, const QString &missionID);
    // ---- end data check ----

    // ---- Parameter files (HTabulex_paramfiles.cpp) ----
    // Empties bytes, fixes the parameter values (checkReportParams) and
    // writes the XML parameter file into bytes; HReportParams::
    // saveXMLToStream's result.
    Q_INVOKABLE int saveReportParamsToStream(QByteArray &bytes);
    // Fixes the parameter values and writes the JSON parameter file at
    // path; HReportParams::saveJsonToFile's result (3001 reported here when
    // the file cannot be written, and no file for 2001 or 2002).
    Q_INVOKABLE int saveReportParamsToFile(const QString &path);
    // ---- end parameter files ----

    // ---- Page JSON hooks (HTabulex_pagejson.cpp) ----
    // Tiles the option's watermark text over the whole paint device from its
    // top-left corner: every text width + horizontal gap across and every
    // line spacing + vertical gap down, each tile turned by -angle degrees
    // about its baseline origin. A step below one pixel (a negative gap, an
    // empty text) gives one tile in that direction. r is not used.
    Q_INVOKABLE void drawWatermark(QPainter &painter, const QRect &r) override;
    // Adds to usedDsNameList the data-source names that the "=" formulas of a
    // plug-in description use: the source of every "[source].[field]"
    // reference and the name of every other "[name]". Descends into member
    // objects, not into arrays. Nothing for a value that is not an object.
    Q_INVOKABLE void getPluginInfoAllDsNameList(Value &pluginInfoObj,
                                                QSet<QString> &usedDsNameList);
    // The model script or the add-record condition with every "@{name}"
    // replaced, in one pass over the text as written, by the parameter's
    // value as a script literal ("null" for a name no parameter has). Text
    // without "@" is returned as it is.
    QString substituteScriptParams(const QString &text);
    // ---- end page JSON hooks ----

    // ---- Plug-in service requests (HTabulex_plugins.cpp) ----
    // The posting thread of the page and data requests, with its queue; the
    // output writer fills the queue, postPluginRequests sends it.
    HPluginHtmlThread &pluginHtmlThread() { return m_pluginHtmlThread; }
    // One plug-in picture from the service (POST body to url, at most
    // g_NvHttpToLocalTimeoutMs), counted; null when it fails. Without a
    // server address, or after the first failure of a run, no picture
    // request goes out: item (the cell or shape, "sheet!C5" or
    // "sheet!name") is only listed as left empty.
    QImage *requestPluginPicture(const QString &url, const QByteArray &body, const QString &item);
    // Address, reason and what was left undone since the first failure of
    // the run; all empty while the service has not failed. unreachable: no
    // server address, or a request was refused or timed out; nothing more
    // goes to the service in this run then.
    struct PluginServiceFailure {
        QString address;
        QString reason;
        QStringList emptyItems;
        bool unreachable = false;
        int queuedCount = 0;  // queued requests of the run
        int queuedFailed = 0;
        int queuedUnsent = 0;
        bool failed() const { return !reason.isEmpty(); }
    };
    const PluginServiceFailure &pluginServiceFailure() const { return m_pluginFailure; }
    // A new run asks the service again.
    void resetPluginService() { m_pluginFailure = PluginServiceFailure(); }
    // The one warning (category "tabulex.plugins") of a run whose requests
    // failed: address, reason, the queued requests that failed or went
    // unsent, and the items left empty; the lists and counts are emptied,
    // so a second call says nothing new.
    void warnPluginServiceFailure();
    // Starts the posting thread over a copy of the queue when the queue is
    // not empty (a run still going is waited for first), waits for it at
    // most PluginPostWaitMs, takes its counts into the run's failure, writes
    // the timing line and empties the queue. Without a server address, or
    // once the service was found unreachable in this run, nothing is posted
    // and the queue counts as unsent.
    void postPluginRequests();
    static constexpr int PluginPostWaitMs = 30000;
    // ---- end plug-in service requests ----

    // ---- Report model (HTabulex_model.cpp) ----
    // saveReportModelJson with its result: 0, or 3012 (the template model's
    // write error) after reporting it with "写报表模型文件失败。".
    int writeReportModel(const QString &fileName);
    // Reads a report model file into this workbook, then passes the workbook
    // once through the template model, so that what remains is what a
    // template carries (control cell types included). 0, or 3009, 3010 or
    // 3011 with the workbook's sheets as they were.
    int loadReportModelFile(const QString &path);
    // ---- end report model ----

protected:
    // ---- Design-time binding editing: event overrides ----
    // While a parent is picked, a press is swallowed and the release on a
    // cell (a merged group's top-left cell for any of its cells) sets the
    // parent and ends the picking; a release on a header leaves it on.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Dragged data-source fields: accepted over a design sheet, the cell
    // under the pointer becomes the selection, and a drop binds the pairs
    // left to right from the selection's begin cell (see the .cpp).
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // ---- end binding editing: event overrides ----

    // The next connection id of the process, taken under its mutex.
    static QString takeNextDBConnID();

private slots:
    // Hooks of the grid's JSON template writer and reader. Sheets that are
    // not design sheets are left alone. Every member read is checked for
    // presence and type first; a damaged member or item is skipped and the
    // rest is read.
    // Root: report options, parameters, "ReportVars", "DSArray".
    void onSaveCustomSpreadsheetJsonData(Value &spreadsheetObj,
                                         Document::AllocatorType &allocator);
    // Also replaces the data sources with the template's, then adds the
    // server's sources (<g_platformPath>/conn/serverds.json) over them.
    void onLoadCustomSpreadsheetJsonData(Value &spreadsheetObj);
    // The four descriptor lists, design table regions and sheet options.
    void onSaveCustomSheetJsonData(HSheet *pSheet, Value &sheetObj,
                                   Document::AllocatorType &allocator);
    // A form sheet (type 4) reads only its options.
    void onLoadCustomSheetJsonData(HSheet *pSheet, Value &sheetObj);
    // The cell's conditional properties as "CondPropertys" when it has
    // some, then its binding record as "CD" when it has one.
    void onSaveCustomCellJsonData(HSheet *pSheet, int x, int y, Value &cellObj,
                                  Document::AllocatorType &allocator);
    // Files of version 7.1 and older name the binding object "CustomData"
    // and the grid data type in it "FieldDataType" instead of "CD" and "FD".
    void onLoadCustomCellJsonData(HSheet *pSheet, int x, int y, Value &cellObj,
                                  bool isBefore7_1VerNo);

public:
    // ---- Default chart pictures ----
    // The picture that stands in for a chart or map cell of the type, read
    // from the installation's skin folder once per type and owned by the
    // report object; a null picture (never a null pointer) for a type
    // without one or a file that cannot be read.
    QImage *getDefaultChartImage(HDBStyle::HChartType type);

private slots:
    // ---- export driver slots (HTabulex_export.cpp) ----
    // The page file's JSON again, compact, beside it as <name>.json, for a
    // sheet whose design sheet has data-check descriptors; only a name
    // ending in ".bin" gets one.
    void onExportSheetBinData(const QString &sheetName, const QString &dirName,
                              const QString &binFileName);
    // ---- end export driver slots ----
    // ---- binding editing slots ----
    // ---- end binding editing slots ----
    // ---- binary template hook slots ----
    // Hooks of the grid's binary sheet stream; the blocks come from files,
    // the clipboard and undo steps, so they are read up to their end or the
    // first read error and never past it. p is a cell's custom data, the
    // address of its HDBCellData, as an integer; 0 for none.
    // An empty block for no record, else the record's stream form.
    void onSaveCustomCellData(qint p, QByteArray &stream);
    // Deletes the record p held, then attaches a new one read from a block
    // of one byte or more; an empty block leaves the cell unbound (p = 0).
    void onLoadCustomCellData(const QByteArray &stream, qint &p);
    // Data sources, parameters and options (HReportWorkbookData's layout).
    void onSaveCustomSpreadsheetData(QByteArray &stream);
    // A block without sources keeps the current ones, one without options
    // keeps the options; the parameters are always replaced.
    void onLoadCustomSpreadsheetData(const QByteArray &stream);
    // The text a failed cell expression shows: the option's expression-error
    // text (empty by default).
    void onErrorExpression(QString &value);
    // ---- end binary template hook slots ----
    // ---- page JSON hook slots ----
    // The page exporter's hooks: they add the report's members to the JSON
    // objects it builds (report settings on the top object, controls and
    // field chains on a sheet's first page, bindings of every cell, plug-in
    // shapes). Sheets that are not output sheets get nothing.
    void onExportJsonSpreadsheetCustomData(Value &jsonObj, Document::AllocatorType &allocator,
                                           const QString &dirName);
    void onExportJsonPageCustomData(Value &spreadsheetObj, Value &pageObj,
                                    Document::AllocatorType &allocator, int pageIndex,
                                    const QString &dirName, HSheet *pSheet, HCell bCell,
                                    HCell eCell);
    void onExportJsonCellCustomData(HSheet *pSheet, int col, int row, int colIndex, int rowIndex,
                                    Value &jsonObj, Document::AllocatorType &allocator,
                                    const QString &dirName);
    void onExportJsonShapePluginsCustomData(Value &shapePluginJsonArray,
                                            Document::AllocatorType &allocator, HSheet *pSheet,
                                            int pageIndex, const QString &dirName);
    // Asked by the page, XML, DOC and XLSX writers before a cell: a cell with
    // a background picture, a declining line or a bar code is a picture
    // (isExport); a "$$chart" text is a chart (isExport and isChart), sent as
    // a plug-in file. Other cells, and missing records, leave both flags.
    void onExportCellImage(HSheet *pSheet, int col, int row, bool &isExport, bool &isChart);
    // ---- end page JSON hook slots ----

private:
    // ---- export driver members (HTabulex_export.cpp) ----
    // The side files written before generation when a PDF is asked for.
    void writeSheetBackgroundFiles(const QString &dirName) const;
    // "pluginInfos.json": paper and plug-in shape geometry of every engine.
    void writePluginInfosFile(const QString &dirName) const;
    // Runs the selected writers; the first failure's error id, or 0.
    int writeOutputs(const QString &dirName, bool isExportXML, bool isExportPDF,
                     bool isExportXlsx, bool isPageToSheet, bool isExportDoc);
    // Reports an error of the export run: error file and error id.
    void reportExportError(int errorId, const QString &message);
    // The report object's own pool for the expander clean-up (two threads at
    // most); the process-wide pool and its size are left to others. Empty
    // whenever outputReport_i returns.
    QThreadPool m_exportCleanupPool;
    // ---- end export driver members ----

    // ---- fetched data release ----
public:
    // Empties the fetched data now; their memory is given back on the
    // clean-up pool while the caller goes on.
    void releaseFetchedData();
    // Empties them, waits until their memory is free and hands the heap's
    // free pages back to the system. The rows lay between the expanders,
    // so the output sheets, made next, could not reuse most of their room
    // and would grow the process past it.
    void releaseFetchedDataAndPages();
private:
    // ---- end fetched data release ----

    // ---- cell pictures (HTabulex_pagejson.cpp) ----
public:
    // The report's answer to sig_exportCellImage for the cell of `sheet`
    // whose record is `record`: true for a picture, and then `isChart` tells
    // whether it is a chart; false leaves `isChart` as it was.
    static bool isPictureCell(const HSheet &sheet, const HCellData &record, bool &isChart);
    // True while the report's own slot is the only receiver of
    // sig_exportCellImage: a writer that holds the record may then ask
    // isPictureCell instead of emitting the signal for every cell.
    bool answersCellPicturesAlone() const;
private:
    QMetaObject::Connection m_cellPictureConnection;
    // ---- end cell pictures ----

private:
    // ---- Generation driver (HTabulex_generate.cpp) ----
    // One series of expression sweeps over every engine (see the .cpp).
    int runExpressionSweeps(bool isExportXML, bool isExportPDF, bool isExportXlsx,
                            bool isExportDoc);
    // Runs a sheet option script (a before or after event) with engine.
    void runSheetScript(HDBExpandEngine *engine, const QString &script, bool timed);
    // Rewrites the repaint regions' design cells into output cells. Regions
    // repeated within an element count once; past MaxRepaintRegionCells
    // (design cells listed plus output cells written, over all elements) a
    // region or cell is left out.
    void applyModelRepaintRegions();
    static constexpr qint64 MaxRepaintRegionCells = 1 << 20;
    // The template name the server gives for a number; empty on any failure.
    QString lookUpTemplateName(const QString &number) const;
    // Drops every entry of the two static lists that names this object; the
    // destructor calls it so no list keeps a dangling pointer.
    void unregisterReportObject();

    // Sets the configuration globals from <g_platformPath>/config.json.
    static void readConfig();

    // Declaration order is part of the object's contract: members are built
    // in this order and torn down in reverse.
    bool m_mainReport = true;
    bool m_hasDynamicDS = false;
    HTabulexPrivateSignal m_dbPrivateSignal;
    HDataSourceList *m_dataSourceList = nullptr;
    QMap<QString, QMap<QString, QList<QVariant>>> m_dsDataMap;
    QMap<QString, QMap<QString, qint64>> m_dsFieldTypeMap;
    DsGetDataIndex m_dsGetDataIndexMap;
    QMutex m_dsGetDataMutex;
    HDsGetDataThreadPool m_dsGetDataThreadPool;
    QMap<QString, QMap<QString, QMap<QString, QVariant>>> m_dsDictDataMap;
    HReportParams *m_reportParams = nullptr;
    HReportVariables m_reportVariables{this};
    QString m_fieldReferenceStr;
    QMap<QString, QString> m_modelIDList;
    HDefaultChartImages m_defaultChartImages; // default chart pictures, per type
    QString m_dbConnID;
    HDBExpandEngineList m_expandEngineList{this}; // engines of the current run, owned
    qint64 m_expandedCells = 0; // listed by the ranges of formulas; see chargeExpandedCells
    qint64 m_resultChars = 0;   // held by computed formula values; see chargeResultChars
    qint64 m_scriptBytes = 0;   // kept for scripts' "sheet" calls; see chargeScriptBytes
    HReportSheetList m_reportSheetList{this};     // their output sheets, borrowed
    bool m_repaintReport = false;
    QMap<QString, QStringList> m_sheetRefMap;
    HTabulexOption m_option;
    bool m_triggerAlert = false;
    QString m_websiteName;
    QString m_ipAddress;
    QString m_jsResourcePath;
    QString m_currModelFileName;
    QString m_currModelName;
    QString m_userInfoStr;
    QString m_paramsStr;
    QString m_resetOption;
    QString m_selExportSheets;
    QString m_needExportCellsInfo;
    QMap<QString, QList<HCell>> m_needExportCellsMap;
    QMap<QString, bool> m_repaintRegionNames;
    bool m_repaintParamsMode = false;
    HFont m_defaultFont;
    qint64 m_generateCellCount = 0;
    QString m_missionID;
    QStringList m_subReportSheetNames; // see subReportSheetNames()
    HSpreadJSEngine *m_jsEngine = nullptr; // see jsEngine()

    // ---- binding editing members ----
    // Runs apply between the two undo steps of one binding change over the
    // current design sheet's selection; false (nothing done) without one.
    template <typename Fn> bool onSelectedCells(Fn apply);
    // ---- end binding editing members ----
    // ---- binary template hook members ----
    // ---- end binary template hook members ----
    // ---- repaint members ----
    // Reports a failed repaint request: error file and error id 2004.
    int reportRepaintError(const QString &message);
    // Writes the JSON parameter file of a repaint request.
    int saveRepaintParamsFile(const QString &fileName);
    // ---- end repaint members ----
    // ---- page JSON hook members ----
    // ---- end page JSON hook members ----
    // ---- plug-in request members ----
    PluginServiceFailure m_pluginFailure;
    // Reads nothing of the report object while it runs; its destructor stops
    // and joins a run still going.
    HPluginHtmlThread m_pluginHtmlThread;
    // ---- end plug-in request members ----

    static qint64 s_dbConnID;
    static QMutex s_dbConnIDMux;
};
