#pragma once
// One sheet of a workbook: a sparse two-level map of cell records (row, then
// column; only cells with content or style have a record), the column and
// row lists whose handles name pooled attributes, merged-cell groups, the
// selection, the undo store, shapes, page set-up, cell control options and
// table regions. The workbook (QObject parent) creates and owns its sheets.
//
// Coordinates are (column, row); column 0 and row 0 are the headers and the
// counts include them: a new sheet has data columns 1..7 and rows 1..10.
// Getters never create records; setters create them through the virtual
// newCellData, so derived sheets can store derived records.
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QVariant>

#include "spreadsheet/model/HCell.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/widget/HPageSetupInfo.h"

class HCellGroups;
class HCellTypeInfo;
class HCellTypeInfos;
class HFormatBrushFrame;
class HGraphicsRectItem;
class HGraphicsScene;
class HOperationStep;
class HSheetColumns;
class HSheetRows;
class HSheetSelFrame;
class HSpreadsheet;
class HTableRegions;
class QPainter;
struct lxw_worksheet;

typedef QMap<int, HCellData *> HRowCellMap;     // column -> record
typedef QMap<int, HRowCellMap *> HCellDataMap;  // row -> owned column map

class HSheet : public QObject
{
    Q_OBJECT

public:
    explicit HSheet(HSpreadsheet *spreadsheet);
    ~HSheet() override;

    HSpreadsheet *spreadsheet() const { return m_spreadsheet; }
    HSheetColumns *columns() const { return m_columns; }
    HSheetRows *rows() const { return m_rows; }
    HSheetSelFrame *selFrame() const { return m_selFrame; }
    HOperationStep *operationStep() const { return m_operationStep; }
    HCellTypeInfos &cellTypeInfos() const { return *m_cellTypeInfos; }
    HTableRegions &tableRegions() const { return *m_tableRegions; }
    const HCellDataMap &cellDataMap() const { return *m_cellDataMap; }
    HPageSetupInfo &pageSetupInfo() { return m_pageSetupInfo; }
    const HPageSetupInfo &pageSetupInfo() const { return m_pageSetupInfo; }

    // "$B$12" -> (2, 12); letters are capitals only, so "b3" -> (0, 0).
    static HCell cellIndexToHCell(const QString &str);
    // (28, 5) -> "AB5".
    static QString HCellToCellIndex(const HCell &cell);

    void addCellDataMap(int column, int row, HCellData *p);
    void addCellDataMap(int column, int row, const HCellData &data);
    void addCellDataMap(const HCell &cell, const HCellData &data);
    void addCellDataMapByRow(int column, int row, HCellData *p, HRowCellMap *rowMap);
    void adjustMapDataByColumnCount(int columnCount);
    void adjustMapDataByRowCount(int rowCount);
    void removeColumnCellDataMap(HRowCellMap &rowMap, int bCol, int eCol, bool keepFirst,
                                 bool isDelete);
    void removeRowCellDataMap(int bRow, int eRow, bool isDelete);
    // Deletes every record (in parallel beyond 100000) and clears the groups.
    void clearSheetDataMap();
    // Bottom-right cell of the used area, widened by merged groups, foot rows
    // and shapes.
    HCell getMaxVaildCell() const;

    HCellTypeInfo getSingleCellTypeInfo(int column, int row) const;
    const HCellData *getCellDataPConst(int column, int row) const;

    // False inside a merged group except at its top-left cell; range
    // operations skip such cells.
    bool canCellControl(int column, int row) const;
    HCellGroups *getCellGroups() const { return m_cellGroups; }

    bool isShowCell(int x, int y) const;
    bool isShowCell(const HCell &cell) const;
    const HCell &getBeginCell() const { return m_beginCell; }
    const HCell &getEndCell() const { return m_endCell; }
    bool isMainSheet() const;

    // ---- Geometry of the visible area (device pixels) ----
    // Clamps the cell into the data area and, when it moved, recomputes the
    // visible end cell for the workbook's canvas.
    void setBeginCell(HCell &cell);
    void setEndCell(const QSize &canvas);
    void calcFixColumnsWidth();
    void calcFixRowsHeight();
    QRectF getSingleCellRect(int column, int row, bool exact) const;
    QRectF getCellRect(int column, int row, bool exact) const;
    QRectF getCellRect(const HCell &cell, bool exact) const;
    QRectF getDataRangeRect() const;

    // ---- Row and column settings ----
    int getColumnWidth(int column) const;
    int getColumnsWidth(int first, int last) const;
    int getAllColumnsWidth() const;
    void setColumnWidth(int column, int width);
    void setColumnsWidth(int first, int last, int width);
    void setSelColumnsWidth(int width);
    int getRowHeight(int row) const;
    int getRowsHeight(int first, int last) const;
    int getAllRowsHeight() const;
    void setRowHeight(int row, int height);
    void setRowsHeight(int first, int last, int height);
    void setSelRowsHeight(int height);
    bool getColumnVisible(int column) const;
    void setColumnVisible(int column, bool b);
    void setColumnsVisible(int first, int last, bool b);
    void setSelColumnsVisible(bool b);
    bool getRowVisible(int row) const;
    void setRowVisible(int row, bool b);
    void setRowsVisible(int first, int last, bool b);
    void setSelRowsVisible(bool b);
    QRgb getColumnBKColor(int column) const;
    QRgb getRowBKColor(int row) const;
    void setColumnBKColor(int column, QRgb color);
    void setRowBKColor(int row, QRgb color);
    void setFixedColumnCount(int count);
    int getFixColumnCount() const { return m_fixedColumnCount; }
    void setFixedRowCount(int count);
    int getFixRowCount() const { return m_fixedRowCount; }
    void setFixedFootColumnCount(int count);
    int getFixedFootColumnCount() const { return m_fixedFootColumnCount; }
    void setFixedFootRowCount(int count);
    int getFixedFootRowCount() const { return m_fixedFootRowCount; }
    void setFixedFootBeginRow(int row);
    int getFixedFootBeginRow() const { return m_fixedFootBeginRow; }
    int getFixDataColumnsWidth() const;
    int getFixDataRowsHeight() const;
    int getFixedFootColsWidth() const;
    int getFixedFootRowsHeight() const;
    void setRepeatedHeadRow(int first, int last);
    void setRepeatedRowRegion(int first, int last);
    void setRepeatedFootRow(int first, int last);
    void cancelRepeatedRow(int first, int last);
    HStyle::HRepeatedRowType getRepeatedRowType(int row) const;

    // ---- Format painter ----
    void setFormatBrushFrame();
    void cancelFormatBrushFrame();
    bool hasFormatBrushFrame() const { return m_formatBrushState == 1; }
    HFormatBrushFrame *formatBrushFramePtr() const { return m_formatBrushFrame; }
    HCell formatBrushFrame() const;

    // Compact JSON texts of the page header and footer kept with a data sheet.
    QString m_pageHeaderText;
    QString m_pageFooterText;
    // "Shapes" array last loaded into the scene, as compact JSON.
    QString m_rawShapes;
    // Expression cells show their computed values (the design sheet clears it).
    bool m_isShowExpressValue = true;
    QMap<HCell, QString> *m_cellsExpressValue = nullptr;
    QMap<HCell, unsigned char> m_expressSubCells;
    bool m_isDrawingToImage = false;

signals:
    void sig_drawCellText(QPainter &painter, const QRectF &r, const QString &cellStr,
                          QString &showStr);
    void sig_drawCell(QPainter &painter, int sheetIndex, int x, int y, const QRectF &r,
                      const QRectF &quadrantRect);
    void sig_exportCellToXlsx(lxw_worksheet *worksheet, int col, int row, int xlsCol, int xlsRow,
                              const QString &dirName);

public slots:
    virtual void resizeEvent();
    virtual void appendColumn(int count);
    virtual void appendRow(int count);
    virtual void appendColumn_i(int count);
    virtual void appendRow_i(int count);
    virtual QVariant::Type getCellDataType(int column, int row);
    virtual QVariant::Type getCellDataType(const HCell &cell);
    virtual void drawShapePlugin(QPainter &painter, const QRectF &r, HGraphicsRectItem *item);
    virtual bool isGroupCellInCrossPage(const HCell &cell, HCellRange &range) const;
    // Page breaks; computed by pagination. Every count, size and fixed-count
    // change ends with calcPageInfo(nullptr, nullptr).
    virtual void calcPageInfo(double *width, double *height);
    virtual HCellData *newCellData() const;
    virtual void paintCustomObject(QPainter &painter);
    virtual bool isShowSelFrameRect() const;
    virtual void setColumnWidth_i(int column, int width);
    virtual void setRowHeight_i(int row, int height);

    void setSubReportSheet(bool isSubReportSheet) { m_isSubReportSheet = isSubReportSheet; }
    bool isSubReportSheet() const { return m_isSubReportSheet; }
    HCellData *getCellDataP(int column, int row, bool isInsert = false);
    HCellData *getCellDataP(const HCell &cell, bool isInsert = false);
    HCellData *getSelCellDataP() const;
    HCellData getCellData(int column, int row) const;
    HCellData getSelCellData() const;
    void setColumnCount(int columnCount);
    void setColumnCount_i(int columnCount);
    int getColumnCount() const;
    int columnCount() const { return getColumnCount(); }
    void setRowCount(int rowCount);
    void setRowCount_i(int rowCount);
    int getRowCount() const;
    int rowCount() const { return getRowCount(); }
    void setSheetName(const QString &name);
    const QString &sheetName() const { return m_sheetName; }
    void setSheetType(HStyle::HSheetType type) { m_sheetType = type; }
    HStyle::HSheetType sheetType() const { return m_sheetType; }
    bool isAllowPrint() const { return m_sheetType == HStyle::SheetType_Data; }
    bool isAllowSaveData() const { return m_sheetType == HStyle::SheetType_Data; }
    void setColManualPaging_i(int colIndex, bool b);
    void setRowManualPaging_i(int rowIndex, bool b);
    void setColPaging_i(int colIndex, bool b);
    void setRowPaging_i(int rowIndex, bool b);
    void setColManualPaging(int colIndex, bool b);
    void setRowManualPaging(int rowIndex, bool b);
    void setCurrColManualPaging(bool b);
    void setCurrRowManualPaging(bool b);
    bool isCellGroup(const HCell &cell, HCell *pBCell = nullptr, HCell *pECell = nullptr) const;
    bool isCellGroup(int column, int row, HCell *pBCell = nullptr, HCell *pECell = nullptr) const;
    QString getCellText(int column, int row) const;
    HGraphicsScene *getGraphicsSceneP() const { return m_graphicsScene; }
    bool setTableRegion(const HCell &bCell, const HCell &eCell);
    void removeTableRegion(const HCell &bCell, const HCell &eCell);

protected:
    HStyle::HSheetType m_sheetType = HStyle::SheetType_Data;
    QString m_sheetName;
    HSpreadsheet *m_spreadsheet = nullptr;
    HPageSetupInfo m_pageSetupInfo;
    HCellDataMap *m_cellDataMap = nullptr;
    HSheetColumns *m_columns = nullptr;
    HSheetRows *m_rows = nullptr;
    HCell m_beginCell {1, 1};
    HCell m_endCell {0, 0};
    int m_visibleRight = -1;
    int m_visibleBottom = -1;
    int m_fixedColumnCount = 1;
    int m_fixedRowCount = 1;
    int m_fixedFootColumnCount = 0;
    int m_fixedFootBeginRow = 0;
    int m_fixedFootRowCount = 0;
    int m_fixColumnsWidth = 60;
    int m_fixRowsHeight = 26;
    HSheetSelFrame *m_selFrame = nullptr;
    HFormatBrushFrame *m_formatBrushFrame = nullptr;
    HCellGroups *m_cellGroups = nullptr;
    HOperationStep *m_operationStep = nullptr;
    int m_formatBrushState = 0;
    HGraphicsScene *m_graphicsScene = nullptr;
    bool m_isSubReportSheet = false;
    HCellTypeInfos *m_cellTypeInfos = nullptr;
    HTableRegions *m_tableRegions = nullptr;

private:
    void setRepeatedRowType(int first, int last, HStyle::HRepeatedRowType type);
    // Visible width of a column (0 when hidden), by handle, no range test.
    int visibleColumnWidth(int column) const;
    int visibleRowHeight(int row) const;
};

// Deletes the record when there is one, nulls the pointer and counts it off.
void deleteCellDataObject(HCellData *&p);
