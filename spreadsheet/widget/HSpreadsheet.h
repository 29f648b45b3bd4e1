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
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <rapidjson/document.h>

#include <functional>

#include "spreadsheet/model/HCell.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/sheet/HPyExpr.h"

class HBarCodeLibrary;
class HColumnLibrary;
class HFontLibrary;
class HPageFooterSheet;
class HPageHeaderSheet;
class HPageSetup;
class HPageSetupInfo;
class HPenLibrary;
class HPicLibrary;
class HCellData;
class HCursorsLibrary;
class HRowLibrary;
class HScrollBar;
class HSheet;
class HSheetSelFrame;
class HTabBar;
class HSheetEditor;
class HSheetPrinter;
class HTimer_SelCell;
class HTextsLibrary;
class QBrush;
class QDomElement;
class QKeyEvent;
class QMouseEvent;
class QPaintDevice;
class QPainter;
class QPen;
class QRect;
class QTimer;
class QToolButton;
class QWheelEvent;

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
    // it is a data or form sheet (the workbook owns page header and footer
    // sheets apart), its records' custom data through destroyCustomData; may
    // remove the last sheet. Returns the new count, or count - 1 when the
    // current index had to move back.
    int removeSheet_i(int index);
    // "sheet1", "sheet2", ...: the first name no listed sheet carries.
    QString newSheetName() const;
    int isSheetName(const QString &name) const;
    // Deletes the data and form sheets and empties the list.
    void clearSheetsList();
    // Deletes and re-creates the text, pen, picture, font, column and row
    // pools, in that order; the bar-code pool stays.
    void removeAllLib();
    void resetCurrSheet();
    QSize getCanvasSize() const;
    bool hasFocus() const { return QWidget::hasFocus(); }
    void setAdditionInfo(const QString &info) { m_additionInfo = info; }
    QString &additionInfo() { return m_additionInfo; }

    // ---- Page header and footer sheets: HSpreadsheet_header.cpp ----
    // The workbook's one page header and one page footer sheet: created with
    // it, owned by it and alive as long as it is (or until a binary workbook
    // stream replaces them); in the sheet list only while shown.
    HPageHeaderSheet *pageHeaderSheet() const { return m_pageHeaderSheet; }
    HPageFooterSheet *pageFooterSheet() const { return m_pageFooterSheet; }
    // Replaces the page header (type PageHeader) or page footer (PageFooter)
    // sheet by a new empty one of that name and deletes the old one; a shown
    // old sheet's place in the sheet list goes to the new one. Returns the
    // new sheet; null, with nothing changed, for any other type.
    HSheet *replacePageSheet(HStyle::HSheetType type, const QString &name);

    // ---- Printing, preview and PDF output: HSpreadsheet_print.cpp ----
    // Copies the set-up into the current sheet's record, then repaginates
    // every sheet.
    void setPageSetupInfo(const HPageSetupInfo &info);
    // The current sheet's operations of the same names (the page keys).
    void moveToNextPage();
    void moveToPreviousPage();

    // Page numbering of the header and footer tags.
    int m_pageCount = 0;
    int m_pageIndex = 0;
    // True while printing, previewing or writing PDF.
    bool m_isPrinting = false;
    // Whether the export under way writes a PDF; set by the export driver
    // for every export and never read by the grid library itself.
    bool m_isExportPdf = false;
    // Whether the export under way writes an XLSX workbook; set by the export
    // driver, read when a generated sheet is written.
    bool m_isExportXlsx = false;
    // Picture URL -> local file path given by the picture path service; kept
    // for the workbook's lifetime, so a URL is asked once. A URL whose request
    // failed maps to itself.
    QMap<QString, QString> m_picPathMap;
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
    // ---- Slots: page header and footer sheets ----
    // Make the sheet's tab current, appending it to the sheet list first
    // when it is not shown.
    virtual void showPageHeaderSheet();
    virtual void showPageFooterSheet();
    // Take the sheet's tab out of the list (not when it is the only sheet);
    // the sheet itself stays.
    virtual void removePageHeaderSheet();
    virtual void removePageFooterSheet();
    // ---- Slots: printing ----
    virtual void calcAllPageInfo();
    // Printing is not offered by this build: shows an information box and
    // ignores its arguments.
    virtual void print(bool isShowDialog, QList<HSheet *> &sheets);
    // Recalculates the expressions of all sheets with m_isPrinting set, when
    // the current sheet is a data sheet; opens no window.
    virtual void preview();
    // PDF of one sheet, or of several sheets in one file. Nothing happens
    // while another output is under way (m_sheetPrinter set) or for a null
    // sheet. A file that cannot be written is reported with
    // HSheetPrinter::ErrorWritePdf through exportErrorInfoFile and setErrorID.
    // m_isPrinting is set only during the call.
    virtual void outputSheetToPDF(HSheet *pSheet, const QString &fileName);
    virtual void outputSheetsToPDF(QList<HSheet *> &sheets, const QString &fileName);
    // Manual page breaks of the current sheet.
    virtual void setColManualPaging(int colIndex, bool b);
    virtual void setRowManualPagint(int rowIndex, bool b);
    virtual void setCurrColManualPaging(bool b);
    virtual void setCurrRowManualPaging(bool b);
    // ---- Slots: selection commands ----
    // Editing commands on the current sheet's selection. Each change is framed
    // by a before-change and an after-change undo step of one HOperateState
    // (recorded only while the workbook saves operation steps). Commands that
    // start from the current sheet do nothing, and queries return defaults,
    // when there is none; commands taking a sheet index do nothing for an
    // index that names no sheet (clamped ones first bring it into the list).
    //
    // Column widths, row heights and visibility of the current sheet; the
    // steps cover the given columns (rows) so that undo restores them.
    virtual void setColumnsWidth(int bCol, int eCol, int width);
    virtual void setRowsHeight(int bRow, int eRow, int height);
    virtual void setColumnsVisible(int bCol, int eCol, bool isShow);
    virtual void setRowsVisible(int bRow, int eRow, bool isShow);
    virtual void mergeSelCells();
    virtual void unmergeSelCells();
    virtual void removeSelCellData(bool isDelFormat = false, bool isDelGroups = false);
    virtual void setSelCellAlign(HStyle::HAlignFlags flags);
    virtual void setSelCellAlignH(HStyle::HAlignFlag flag);
    virtual void setSelCellAlignV(HStyle::HAlignFlag flag);
    virtual void setSelCellBKColor(QRgb color);
    // Width classes become pixels at g_logicalDpiX; the width-only forms
    // apply 0 for a class other than 0, 1 and 2.
    virtual void setSelCellLineStyle(HStyle::HSideType side, HStyle::HPenStyle style,
                                     HStyle::HLineWidthType widthType, const QColor &color);
    virtual void setSelCellLineStyle(HStyle::HSideType side, HStyle::HPenStyle style);
    virtual void setSelCellLineStyle(HStyle::HSideType side, HStyle::HLineWidthType widthType);
    virtual void setSelCellLineStyle(HStyle::HSideType side, const QColor &color);
    // Every side of every selected cell loses its pen.
    virtual void cancelSelCellLineStyle();
    virtual void setSelCellOutLineStyle(HStyle::HPenStyle style);
    virtual void setSelCellOutLineStyle(HStyle::HLineWidthType widthType);
    virtual void setSelCellOutLineStyle(const QColor &color);
    virtual void setSelCellBkPic(const QByteArray &stream);
    virtual void removeSelCellBkPic();
    // Only the selection's begin cell unless isSetCurrSelFrameOnly is false.
    virtual void setSelCellText(const QString &text, bool isSetCurrSelFrameOnly = true);
    virtual void removeSelCellText();
    virtual void setSelCellComment(const QString &comment);
    // Font and colour change inside one pair of steps.
    virtual void setSelCellFont(const HFont &font, const QColor &color);
    virtual void setSelCellHided(bool b);
    // Then recomputes the shown expressions of the current sheet.
    virtual void setSelCellExpression(bool b);
    virtual void setSelCellShowZero(bool b);
    virtual void setSelCellNullConvertStr(const QString &str);
    virtual void setSelCellAdaptTextHeight(bool b);
    virtual void setSelCellExtendH(bool b);
    virtual void setSelCellExtendV(bool b);
    virtual void setSelCellHyperlink(const QString &hyperlink);
    virtual void setSelCellImageAlignX(Qt::AlignmentFlag flag);
    virtual void setSelCellImageAlignY(Qt::AlignmentFlag flag);
    virtual void setSelCellMemo(const QString &memo);
    virtual void setSelCellAdaptImageSize(bool isAdaptImageSize);
    virtual void setSelCellRawImageScale(bool isRawImageScale);
    virtual void setSelCellsType(HStyle::HCellType cellType);
    virtual void setSelCellsProperty(ushort property);
    virtual void setSelCellsStyle(ushort style);
    // Bar-code cells keep an index into the bar-code pool in their property.
    // Type codes 1..16 name symbologies (any other code: no bar code); the
    // setters point the cells at the pool entry holding the changed settings,
    // appending it only when no equal entry exists.
    virtual void setSelCellsBarCodeType(uchar type);
    virtual void setSelCellsBarCodeHideText(bool isHideText);

    // Structural edits of the sheet at sheetIndex over its selected columns
    // (rows). insertSheetColumn and insertSheetRow clamp the index.
    virtual void insertSheetColumn(int sheetIndex);
    virtual void insertSheetRow(int sheetIndex);
    virtual void appendSheetColumn(int sheetIndex);
    virtual void appendSheetRow(int sheetIndex);
    virtual void removeSheetColumn(int sheetIndex);
    virtual void removeSheetRow(int sheetIndex);
    // Fixed leading and trailing columns and rows. Counts here are data
    // columns (rows); the sheet's fixed counts include the header, so 1 there
    // means nothing fixed. The set commands clamp the index and the counts
    // into the sheet; the *BySelCell forms take the current sheet's selection
    // begin cell and counts.
    virtual void setFixedColumnCount(int sheetIndex, int columnCount);
    virtual void cancelFixedColCount(int sheetIndex);
    virtual void setFixedRowCount(int sheetIndex, int rowCount);
    virtual void cancelFixedRowCount(int sheetIndex);
    virtual void setFixedColRowBySelCell(int sheetIndex);
    virtual void cancelFixedColRowCount(int sheetIndex);
    virtual void setFixedFootColumnCount(int sheetIndex, int colCount);
    virtual void setFixedFootColumnBySelCell(int sheetIndex);
    virtual void cancelFixedFootColumnCount(int sheetIndex);
    virtual void setFixedFootRow(int sheetIndex, int beginRow, int rowCount);
    virtual void setFixedFootRowBySelCell(int sheetIndex);
    virtual void cancelFixedFootRowCount(int sheetIndex);

    // Selection, format painter and formulas; no undo steps.
    virtual void setSelBeginCell(int sheetIndex, int column, int row);
    virtual void setSelBeginEndCell(int sheetIndex, const HCell &bCell, const HCell &eCell);
    virtual void moveSelFrame(int dx, int dy);
    virtual void setFormatBrushFrame();
    virtual void cancelFormatBrushFrame();
    virtual bool hasFormatBrushFrame() const;
    virtual void calcAllSheetExpression();
    virtual void clearAllSheetExpressValue();
    virtual void fillAllSheetExpressSubCellList();
    virtual void calcCurrSheetExpression();
    virtual void clearCurrSheetExpressValue();
    virtual void fillCurrSheetExpressSubCellList();

    // Queries on the current sheet and its selection begin cell.
    virtual int getColumnWidth() const;
    virtual bool getColumnVisible() const;
    virtual int getRowHeight() const;
    virtual bool getRowVisible() const;
    // Counts of the sheet at the clamped index, in data columns (rows).
    virtual int getFixedColumnCount(int sheetIndex) const;
    virtual int getFixedRowCount(int sheetIndex) const;
    virtual bool hasFixedColRow() const;
    virtual int getFixedFootColumnCount(int sheetIndex) const;
    virtual int getFixedFootRowCount(int sheetIndex) const;
    virtual int getFixedFootBeginRow(int sheetIndex) const;
    virtual bool hasFixedFootColumn() const;
    virtual bool hasFixedFootRow() const;
    // The corners of the current sheet's selection frame, writable.
    virtual HCell &getSelBeginCell();
    virtual HCell &getSelEndCell();
    virtual HStyle::HAlignFlags getSelCellAlign() const;
    virtual HStyle::HAlignFlag getSelCellAlignH() const;
    virtual HStyle::HAlignFlag getSelCellAlignV() const;
    virtual QColor getSelCellBKColor() const;
    // Null outputs are skipped. The width goes back to its class only when
    // it equals one of the class widths exactly; otherwise *pWidthType stays.
    virtual void getSelCellLineStyle(HStyle::HSideType side, HStyle::HPenStyle *pStyle,
                                     HStyle::HLineWidthType *pWidthType, QColor *pColor) const;
    virtual QString getSelCellText() const;
    virtual QString getSelCellComment() const;
    virtual HFont getSelCellFont() const;
    virtual QColor getSelCellFontColor() const;
    virtual bool isSelCellHided() const;
    virtual bool isSelCellExpression() const;
    virtual bool isSelCellShowZero() const;
    virtual QString getSelCellNullConvertStr() const;
    virtual bool isSelCellAdaptTextHeight() const;
    virtual bool isSelCellExtendH() const;
    virtual bool isSelCellExtendV() const;
    virtual QString getSelCellHyperlink() const;
    virtual Qt::AlignmentFlag getSelCellImageAlignX() const;
    virtual Qt::AlignmentFlag getSelCellImageAlignY() const;
    virtual QString getSelCellMemo() const;
    virtual bool isSelCellAdaptImageSize() const;
    virtual bool isSelCellRawImageScale() const;
    virtual HStyle::HCellType getSelCellsType() const;
    virtual ushort getSelCellsProperty() const;
    virtual ushort getSelCellsStyle() const;
    // The type code (0 for no or an unlisted symbology) and the hide-text
    // flag of the selection's bar-code pool entry.
    virtual uchar getSelCellsBarCodeType() const;
    virtual bool getSelCellsBarCodeHideText() const;
    // ---- Slots: clipboard ----
    // The clipboard carries a cell-range stream under the type className();
    // paste also reads plain text, rows at "\n" and cells at "\t". The
    // clipboard owns what copy hands it.
    void copy();
    // Copy, then clear the cells, formats and merged groups of the selection,
    // as one undo step.
    void cut();
    // At the selection's begin cell, which the pasted range then selects;
    // with the flags, as many columns (rows) as a pasted range has are
    // inserted there first. Text is written cell by cell, never inserts and
    // leaves no undo step; fields beyond the sheet grow it.
    void paste(bool isInsertColumn, bool isInsertRow);
    // Cell-range streams of the current sheet (the selection's begin to end
    // cell, or the given range).
    virtual void saveSelCellsToStream(QByteArray &byteArray);
    virtual void saveCellsToStream(int bCol, int bRow, int eCol, int eRow, QByteArray &byteArray);
    // Loads a cell-range stream into the current sheet with its top-left at
    // bCell; eCell (-1, -1) sets no limit on the target range.
    void loadFromStreamToCell(QByteArray &stream, const HCell &bCell, const HCell &eCell,
                              bool isSelect);
    // At the selection's begin cell, without limit, selecting what it loaded.
    virtual void loadFromStream(QByteArray &byteArray);
    // One step of the current sheet's own undo store.
    void undo();
    void comeback();
    // JSON template files. Results are the template model's error ids (0 on
    // success). Only names containing ".cel" are read; another name reads
    // nothing, is no error, and the sheets are still recalculated and paged.
    virtual int saveToFile(const QString &fileName);
    virtual int loadFromFile(const QString &fileName);
    // Why the last saveToFile failed, as the file system said it; empty
    // after a success.
    QString saveErrorString() const { return m_saveErrorString; }
    // Reads a whole workbook from a binary sheet stream file.
    void test1(const QString &fileName);
    // The file's content as the selection's background picture; a file that
    // does not open changes nothing. Pass a QString: a bare literal would
    // also convert to QByteArray.
    virtual void setSelCellBkPic(const QString &fileName);
    // The selection begin cell's picture (pool entry 0, the empty picture,
    // when it has none); a null image without a current sheet.
    virtual QImage getSelCellBkPic();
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
    // The workbook's background, painted before the current sheet paints
    // over it; nothing here. A derived workbook with a background colour
    // fills it in its override.
    virtual void drawBackground(QPainter &painter) const;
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

    // ---- Interaction: mouse and auto-scroll (HSpreadsheet_mouse.cpp) ----
    // A press starts what the pointer's hover position prepared
    // (m_preOperateState); the release completes it, records each change as
    // a before-change and an after-change undo step and emits the click
    // signals. A derived workbook overriding them calls these as base
    // operations. With no current sheet they do nothing.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Idle: the hit test at the pointer sets the prepared state, the hover
    // cell, the column and row a resize would drag, and the cursor. During a
    // drag: resizes the line, extends the selection, moves the drag frame or
    // grows it along one axis for a fill, and starts auto-scroll while the
    // pointer is beyond the widget's borders, stopping it once back inside.
    void mouseMoveEvent(QMouseEvent *event) override;
    // Stores the state when it differs from the current one.
    void setOperateState(HOperateState state);
    HOperateState operateState() const { return m_operateState; }

    // ---- Interaction: double-click, keys, wheel, input method
    // (HSpreadsheet_keys.cpp) ----

protected:
    // The workbook filters its own events: it takes their input-method
    // events, and Return and Escape in the editor's typing box; everything
    // else goes on to its handler.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Opens the editor on the cell under the pointer, which becomes the
    // selection, unless a slot of sig_doubleClicked declines it.
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Accepted and nothing more: the wheel does not scroll the grid.
    void wheelEvent(QWheelEvent *event) override;
    // Opens the editor over the selection with `text` to start from and
    // enters the edit state; nothing when the selection's begin cell may not
    // be edited here (a rich-text cell has its own editor).
    void startEditCell(const QString &text);

public slots:

    // ---- In-cell editor hooks (HSpreadsheet_editor.cpp) ----
    // Called whenever editing starts, with the cell's rectangle (widened by
    // one pixel), its record and the text to start from.
    // Here it makes the workbook's one editor on first use, places it, fills
    // it with the text and gives it the focus with the cursor at the end.
    virtual void resizeEditor(const QRect &rect, HCellData *cellData, const QString &text);
    // Hides an open editor after writing its text into the selection's begin
    // cell. Ending an edit calls it between the two text steps, so that one
    // undo restores the cell.
    virtual void hideControl();
    // Leaves the edit state; an editor still open keeps its text as with
    // hideControl.
    virtual void exitEditState();
    // Return: the editor's text into the cell, framed by two text steps over
    // the largest selected range, then the edit state ends.
    void commitEditCell();
    // Escape: the editor closes and the cell keeps its text; no undo step.
    void cancelEditCell();
    // Null until the first edit opens it.
    HSheetEditor *sheetEditor() const { return m_sheetEditor; }

    // ---- Painting, scroll bars and tab bars (HSpreadsheet_paint.cpp) ----
    // The current sheet painted into a painter of the caller's; nothing
    // without a current sheet.
    virtual void renderSheet(QPainter &painter);
    // Scroll bar switches: a change re-lays the bars and resets the current
    // sheet's visible cells; an equal value changes nothing.
    virtual void setShowScrollBarH(bool b);
    virtual void setShowScrollBarV(bool b);
    virtual void setShowScrollBar(bool b);
    virtual bool isShowScrollBarH() const;
    virtual bool isShowScrollBarV() const;
    // Range (the sheet's data columns or rows) and value (the visible begin
    // cell) of the scroll bars from the current sheet; nothing before the
    // workbook is first shown, as the bars do not exist yet.
    void calcScrollBarHValue();
    void calcScrollBarVValue();
    // Places the bars and the sheet tab strip at the widget's edges.
    void adjustScrollBarLocation();
    // After an edit of a sheet's cells, lines or sizes: once the workbook
    // has been shown, resetCurrSheet and a repaint; nothing before.
    void updateCanvas();
    // Where paintEvent paints: the workbook itself unless a host hands it
    // another device; null paints nothing.
    void setCanvas(QPaintDevice *canvas) { m_canvas = canvas; }
    QPaintDevice *canvas() const { return m_canvas; }
    // The bars and the tab bar; null until the workbook is first shown, so a
    // workbook that is never shown (servers, report output) makes none.
    HScrollBar *scrollBarH() const { return m_scrollBarH; }
    HScrollBar *scrollBarV() const { return m_scrollBarV; }
    HTabBar *tabBar() const { return m_tabBar; }
    QToolButton *addSheetButton() const { return m_addSheetBtn; }

private slots:
    void slot_internal_scrollBarHValueChanged(int value);
    void slot_internal_scrollBarVValueChanged(int value);

public slots:

    // ---- Page set-up dialog (HSpreadsheet_pagesetup.cpp) ----
public slots:
    // Runs the page set-up dialog on the current sheet's record and applies
    // it with setPageSetupInfo when accepted. Nothing happens without a
    // current sheet or while the dialog is already open.
    virtual void showPageSetup();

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
    QString m_saveErrorString; // see saveErrorString()
    bool m_isAllowFrameSel = true;
    bool m_isShowDragGridAni = false;
    bool m_isSavePluginInfoByExportRpt = false;
    bool m_isCellPicInTopLayer = false;
    bool m_isShowBarcodeText = false;
    // ---- Members: page header and footer sheets ----
    HPageHeaderSheet *m_pageHeaderSheet = nullptr;
    HPageFooterSheet *m_pageFooterSheet = nullptr;
    // ---- Members: printing ----
    // The output under way, null otherwise; guards against re-entry.
    HSheetPrinter *m_sheetPrinter = nullptr;

    // ---- Members: mouse and auto-scroll ----
    // The press acts on the prepared state, the hover cell and the resize
    // column and row that the last idle move left; a release reads the drag
    // frame and the sizes a drag left behind.
    friend class HTimer_SelCell;
    HOperateState m_operateState = OperateIdle;
    // True while keyPressEvent hands a key to the editor's typing box: a key
    // the box ignores comes back to the workbook and must not be sent again;
    // it is then marked ignored, so it goes on to the host once.
    bool m_forwardingKey = false;
    bool m_forwardedKeyIgnored = false;
    HPrepareOperateState m_preOperateState = PreOperateSelectCells;
    QPoint m_pressPoint;
    QPoint m_lastPoint;
    HCell m_pressCell;
    HCell m_hoverCell;
    int m_resizeColumn = 0;
    int m_resizeRow = 0;
    // Width (height) of the dragged line at the press: a resize follows the
    // pointer's distance from the press point.
    int m_resizeStartSize = 0;
    // Owned; made by the constructor, deleted by the destructor.
    HTimer_SelCell *m_selCellTimer = nullptr;
    HCursorsLibrary *m_cursorsLibrary = nullptr;
    // The grey drag frame, m_dragFrame, is declared with the painting
    // members: created by a move or fill press, deleted by its release.
    // The constructor's and destructor's share of the members above.
    void createMouseInteraction();
    void deleteMouseInteraction();
    // Drag steps of mouseMoveEvent and the release of a move and a fill.
    void resizeLineTo(HSheet *sheet, const QPoint &point);
    void extendSelectionTo(HSheet *sheet, const QPoint &point);
    void moveDragFrameTo(HSheet *sheet, const QPoint &point);
    void growFillFrameTo(HSheet *sheet, const QPoint &point);
    void followEdges(const QPoint &point);
    void releaseMove(HSheet *sheet);
    void releaseFill(HSheet *sheet);
    void deleteDragFrame();

    // ---- Members: keys and input method ----

    // ---- Members: in-cell editor ----
    // A QObject child of the workbook, made by the first resizeEditor.
    HSheetEditor *m_sheetEditor = nullptr;

    // ---- Members: painting, scroll bars and tab bars ----
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // The tab bar made to show the sheet list's names and current index,
    // with its signals blocked so that the workbook's own change does not
    // come back through the tab slots.
    void updateSheetTabs();
    // Frame of a selection move or fill drag under way, drawn above the
    // sheet; the mouse handlers create and delete it. Null otherwise.
    HSheetSelFrame *m_dragFrame = nullptr;
    // Default member initialiser: every constructor paints on the widget.
    QPaintDevice *m_canvas = this;
    // Created on the first show, children of the workbook (the tab bar and
    // its button through the strip); the canvas is 0 x 0 until then.
    HScrollBar *m_scrollBarH = nullptr;
    HScrollBar *m_scrollBarV = nullptr;
    QWidget *m_tabStrip = nullptr;
    HTabBar *m_tabBar = nullptr;
    QToolButton *m_addSheetBtn = nullptr;
    bool m_isCanvasShown = false;

    // ---- Members: page set-up dialog ----
    // The open page set-up dialog, null otherwise; guards against re-entry.
    HPageSetup *m_pageSetupDialog = nullptr;

    // Deletes every sheet, the page header and footer sheets included, so
    // that their records hand custom data back through destroyCustomData
    // while the derived workbook still exists. A workbook that overrides
    // destroyCustomData calls this first in its destructor: once the base
    // destructor runs, the override is gone and custom data would leak. The
    // base destructor skips it when it was done; nothing but destruction may
    // follow it.
    void releaseSheets();

private:
    void releaseCustomData(HSheet *sheet);
    void runPdfOutput(const QString &fileName,
                      const std::function<bool(HSheetPrinter &)> &output);
    void createPools();
    void deletePools();
    // The steps that follow a change of the current sheet.
    void currentSheetChanged();
};
