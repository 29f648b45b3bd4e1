#pragma once
// The workbook: a widget that owns the sheets of one document, the pools their
// cell records index into, drawing resources and the undo-recording switch.
// Every grid command reaches a sheet through it; the report library derives
// its report object from it, overrides its virtual operations and connects to
// its hook signals by signature text, so those texts are an interface.
//
// Used from the thread that owns it; no locks. Pools are created by the
// constructor and live as long as the workbook; entry 0 of each pool is its
// default and entries are never removed, so an index handed to a cell stays
// valid.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <rapidjson/document.h>

#include "spreadsheet/model/HCell.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/sheet/HPyExpr.h"

class HBarCodeLibrary;
class HColumnLibrary;
class HFontLibrary;
class HPenLibrary;
class HPicLibrary;
class HRowLibrary;
class HSheet;
class HTextsLibrary;
class QBrush;
class QDomElement;
class QMouseEvent;
class QPainter;
class QPen;
class QRect;
class QTimer;

// The 64-bit custom-data handle as the custom-data signals name it.
typedef qint64 qint;

// Carrier of the private update signal: sheets and frames start and stop the
// workbook's update timer through it.
class HSpreadsheetPrivateSignal : public QObject
{
    Q_OBJECT
signals:
    void sig_SheetUpdate(bool isStart, int interval);
};

class HSpreadsheet : public QWidget
{
    Q_OBJECT

public:
    // The rapidjson types under the names the hook signals carry.
    using Value = rapidjson::Value;
    using Document = rapidjson::Document;

    explicit HSpreadsheet(QWidget *parent = nullptr, int sheetCount = 1);
    ~HSpreadsheet() override;

    // "HSpreadsheet": the clipboard type and the head of the binary stream.
    static QString className();

    HTextsLibrary *textsLibrary() const { return m_textsLibrary; }
    HPenLibrary *penLibrary() const { return m_penLibrary; }
    HPicLibrary *picLibrary() const { return m_picLibrary; }
    HFontLibrary *fontLibrary() const { return m_fontLibrary; }
    HColumnLibrary *columnLibrary() const { return m_columnLibrary; }
    HRowLibrary *rowLibrary() const { return m_rowLibrary; }
    HBarCodeLibrary *barCodeLibrary() const { return m_barCodeLibrary; }
    HSpreadsheetPrivateSignal &privateSignal() { return m_privateSignal; }
    QTimer *updateTimer() const { return m_updateTimer; }

    // Version of the library ("8.2") and its build kind ("net"); no workbook
    // or application object needed.
    static QString verNo();
    static QString verType();
    // g_connFilePath when set, else <platform path>/conn/conn.json.
    static QString getConnFilePath();

    // Base64 of qCompress(in); always 0. `flag` has no effect.
    static int compressStr(const QByteArray &in, QByteArray &out, bool flag = false);
    // Reverses compressStr. Returns 0 on success; on corrupt input, a length
    // prefix that disagrees with the data or output beyond the size limit
    // (setMaxUncompressedSize) `out` is emptied and the result is 1.
    static int uncompressStr(const QByteArray &in, QByteArray &out, bool flag = false);
    static void setMaxUncompressedSize(qint64 bytes);
    static qint64 maxUncompressedSize();
    static bool isChanged() { return false; }

    // Version text of the last template file loaded into this workbook.
    void setVerNo(const QString &verNo) { m_fileVerNo = verNo; }
    const QString &fileVerNo() const { return m_fileVerNo; }

    // Takes a sheet out of the list (the index is clamped) and deletes it when
    // it is a data sheet; may remove the last sheet. Returns the new count, or
    // count - 1 when the current index had to move back.
    int removeSheet_i(int index);
    // "sheet1", "sheet2", ...: the first name no listed sheet carries.
    QString newSheetName() const;
    int isSheetName(const QString &name) const;
    // Deletes the data sheets and empties the list.
    void clearSheetsList();
    // Deletes and re-creates the text, pen, picture, font, column and row
    // pools, in that order; the bar-code pool stays.
    void removeAllLib();
    void resetCurrSheet();
    QSize getCanvasSize() const { return QSize(0, 0); }
    bool hasFocus() const { return false; }
    void setAdditionInfo(const QString &info) { m_additionInfo = info; }
    QString &additionInfo() { return m_additionInfo; }

    // Page numbering of the header and footer tags.
    int m_pageCount = 0;
    int m_pageIndex = 0;
    // True while printing, previewing or writing PDF.
    bool m_isPrinting = false;
    QMap<QString, QByteArray> m_urlPicCache;

signals:
    void sig_error(HStyle::HErrorCode error);
    void sig_sheetChanged(int index);
    void sig_saveCustomCellData(qint p, QByteArray &stream);
    void sig_saveCustomSpreadsheetData(QByteArray &stream);
    void sig_saveToStreamFinished();
    void sig_saveToFileFinished();
    void sig_saveCellsToStreamFinished();
    void sig_loadCustomCellData(QByteArray stream, qint &p);
    void sig_loadCustomSpreadsheetData(QByteArray stream);
    void sig_loadFromStreamFinished();
    void sig_loadFromFileFinished();
    void sig_saveCustomSpreadsheetJsonData(Value &spreadsheetObj,
                                           Document::AllocatorType &allocator);
    void sig_saveCustomSheetJsonData(HSheet *pSheet, Value &sheetObj,
                                     Document::AllocatorType &allocator);
    void sig_saveCustomCellJsonData(HSheet *pSheet, int x, int y, Value &cellObj,
                                    Document::AllocatorType &allocator);
    void sig_loadCustomSpreadsheetJsonData(Value &spreadsheetObj);
    void sig_loadCustomSheetJsonData(HSheet *pSheet, Value &sheetObj);
    void sig_loadCustomCellJsonData(HSheet *pSheet, int x, int y, Value &cellObj,
                                    bool isBefore7_1VerNo);
    void sig_selFrameChanged(HCell bCell, HCell eCell);
    void sig_mouseClicked(QMouseEvent *event, int sheetIndex, HCell bCell, HCell eCell);
    void sig_doubleClicked(QMouseEvent *event, int sheetIndex, HCell bCell, bool &isEditCell);
    void sig_clickColTag(QMouseEvent *event, int sheetIndex, int rowIndex);
    void sig_clickRowTag(QMouseEvent *event, int sheetIndex, int colIndex);
    void sig_prepareCalcExpression(QString &expression);
    void sig_exportCellImage(HSheet *pSheet, int col, int row, bool &isExport, bool &isChart);
    void sig_exportCellCustomData(HSheet *pSheet, int col, int row, QDomElement &cellElement);
    void sig_exportJsonSpreadsheetCustomData(Value &jsonObj, Document::AllocatorType &allocator,
                                             QString dirName);
    void sig_exportSheetBinData(QString sheetName, QString dirName, QString binFileName);
    void sig_exportJsonPageCustomData(Value &spreadsheetObj, Value &pageObj,
                                      Document::AllocatorType &allocator, int pageIndex,
                                      QString dirName, HSheet *pSheet, HCell bCell, HCell eCell);
    void sig_exportJsonCellCustomData(HSheet *pSheet, int col, int row, int colIndex, int rowIndex,
                                      Value &jsonObj, Document::AllocatorType &allocator,
                                      QString dirName);
    void sig_exportJsonShapePluginsCustomData(Value &shapePluginJsonArray,
                                              Document::AllocatorType &allocator,
                                              HSheet *pReportSheet, int pageIndex,
                                              QString dirName);
    void sig_errorExpressionValue(QString &value);

public slots:
    // ---- Sheet list and current sheet ----
    virtual int appendSheet();
    virtual int insertSheet(int index = -1);
    // Never removes the last sheet.
    virtual void removeSheet(int index);
    virtual int sheetCount() const;
    virtual QStringList getAllSheetName();
    virtual void setCurrentSheet(int sheetIndex);
    virtual int getCurrentSheet() const;
    virtual void setSheetName(int sheetIndex, const QString &name);
    // An empty name when the workbook has no sheet.
    virtual QString &getSheetName(int sheetIndex);
    virtual int getSheetIndexByName(const QString &sheetName);
    virtual int getSheetColumnCount(int sheetIndex) const;
    virtual int getSheetRowCount(int sheetIndex) const;

    virtual void setSaveOperationStep(bool b);
    virtual bool isSaveOperationStep() const;

    // ---- Hooks a derived workbook overrides ----
    // Custom data of cell records are opaque to this library: a derived
    // workbook copies and frees them. The base keeps none.
    virtual void *cloneCustomData(void *p);
    virtual void destroyCustomData(void *p);
    // Text shown for an infinite value; empty here.
    virtual QString showInfiniteStr() const;
    virtual int pageDateFormat() const;
    virtual int pageTimeFormat() const;
    virtual bool isSpreadReport() const;
    virtual bool isNotCalcExpr() const;
    virtual void setSavePluginInfoByExportRpt(bool b);
    virtual bool isSavePluginInfoByExportRpt() const;
    virtual void exportErrorInfoFile(int errorID, const QString &errorInfo);
    virtual void setErrorID(int errorID);
    virtual void addPageIndex(HSheet *pSheet);
    virtual void setAutoPagerSize(bool b);
    virtual bool isAutoPaperSize() const;
    virtual bool isDrawWatermark();
    virtual bool isShowWatermarkInPreview();
    virtual void drawWatermark(QPainter &painter, const QRect &r);
    virtual void setSheetBKColor(QRgb color);
    virtual QRgb sheetBKColor() const;
    virtual void cancelSheetBKColor();
    virtual void setSheetBKImage(const QByteArray &image);
    virtual QByteArray sheetBKImage() const;
    virtual void cancelSheetBKImage();
    virtual bool hasSheetBKImage() const;
    virtual int appendSheet(HSheet *pSheet);
    virtual int insertSheet(HSheet *pSheet);
    virtual HSheet *newSheet();
    virtual QString getSelExportSheets();
    virtual HSheet *getCurrSheet() const;
    // Null for an index outside the list.
    virtual HSheet *getSheetByIndex(int index) const;
    virtual HSheet *getSheetByName(const QString &name) const;
    virtual int getIndexBySheet(HSheet *pSheet) const;

    void setShowDragGridAni(bool b) { m_isShowDragGridAni = b; }
    bool isShowDragGridAni() const { return m_isShowDragGridAni; }
    void setCellPicInTopLayer(bool b) { m_isCellPicInTopLayer = b; }
    bool isCellPicInTopLayer() const { return m_isCellPicInTopLayer; }
    void setShowBarcodeText(bool b) { m_isShowBarcodeText = b; }
    bool isShowBarcodeText() const { return m_isShowBarcodeText; }
    void setAllowFrameSel(bool b) { m_isAllowFrameSel = b; }
    bool isAllowFrameSel() const { return m_isAllowFrameSel; }
    int importXlsxFile(const QString &fileName);
    int importXlsxStream(QByteArray &stream);

private slots:
    void onTabBarChanged(int index);
    void onTabMoved(int from, int to);
    void onAddSheetBtnClick(bool);
    void onSheetUpdate(bool isStart, int interval);
    void onSheetUpdateTimeOut();

protected:
    QString m_fileVerNo;
    HSpreadsheetPrivateSignal m_privateSignal;
    QList<HSheet *> *m_sheets = nullptr;
    int m_currSheetIndex = 0;
    HTextsLibrary *m_textsLibrary = nullptr;
    HPenLibrary *m_penLibrary = nullptr;
    HPicLibrary *m_picLibrary = nullptr;
    HFontLibrary *m_fontLibrary = nullptr;
    HColumnLibrary *m_columnLibrary = nullptr;
    HRowLibrary *m_rowLibrary = nullptr;
    HBarCodeLibrary *m_barCodeLibrary = nullptr;
    // Drawing resources; sheets paint their headers and lines with them.
    friend class HSheet;
    QBrush *m_whiteBrush = nullptr;
    QBrush *m_headBrush = nullptr;
    QBrush *m_headSelBrush = nullptr;
    QPen *m_whitePen = nullptr;
    QPen *m_pageLinePen = nullptr;
    QPen *m_manualPageLinePen = nullptr;
    QPen *m_fixedLinePen = nullptr;
    QPen *m_footLinePen = nullptr;
    HFont m_headFont;
    QTimer *m_updateTimer = nullptr;
    HPyExpr m_expr;
    bool m_isShowScrollBarH = true;
    bool m_isShowScrollBarV = true;
    bool m_isSaveOperationStep = true;
    QString m_additionInfo;
    bool m_isAllowFrameSel = true;
    bool m_isShowDragGridAni = false;
    bool m_isSavePluginInfoByExportRpt = false;
    bool m_isCellPicInTopLayer = false;
    bool m_isShowBarcodeText = false;

private:
    void createPools();
    void deletePools();
    // The steps that follow a change of the current sheet.
    void currentSheetChanged();
};
