#pragma once
// A design sheet of a report template: a grid sheet whose cells can be bound
// to data-source fields. Each bound cell's binding record (HDBCellData) is the
// custom data of its grid cell record; the sheet creates, owns and deletes
// those records (each counted as a live object) and keeps the custom parent
// cells they name right when columns and rows move. It also owns the
// conditional properties of its cells, whose keys follow their cells the
// same way.
//
// Created by the report object as its workbook's sheet factory; used from the
// thread that owns the workbook, no locks.
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "spreadsheet/model/HTableRegions.h"
#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/engine/HDBStyle.h"
#include "tabulex/template/HCondPropertys.h"
#include "tabulex/template/HCustomUploadSqlInfo.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheetOption.h"
#include "tabulex/template/HDataCheckInfo.h"
#include "tabulex/template/HUploadSqlInfo.h"

class HFormatBrushFrame;
class HTabulex;
class QPainter;
class QRectF;

class HDBSheet : public HSheet {
    Q_OBJECT

public:
    // What a mouse release on the sheet means while a parent cell is picked.
    enum HDBOperateState : int {
        DBOperateState_None = 0,
        DBOperateState_LeftParent = 1, // picking the left parent cell
        DBOperateState_TopParent = 2, // picking the top parent cell
    };

    explicit HDBSheet(HTabulex *tabulex);
    ~HDBSheet() override;

    HTabulex *getTabulex() const { return m_tabulex; }

    // ---- Binding records ----
    // The cell's record, or null when the cell has no grid record or (with
    // create false) no binding. With create true a missing grid record and a
    // missing binding are both created, so the result is never null.
    HDBCellData *getDBCellDataP(int x, int y, bool create = false);
    HDBCellData *getDBCellDataP(const HCell &cell, bool create = false);
    // Replaces the cell's record with a new one assigned from data (a DB cell
    // type of 1 does not survive the assignment).
    void setSingleDBCellData(const HCell &cell, const HDBCellData &data);
    void setDBCellData(const HCellRanges &ranges, const HDBCellData &data);
    // A copy of the cell's record; a new record when the cell has none.
    HDBCellData getDBCellData(const HCell &cell) const;
    // Deletes every record of the sheet; the grid records stay.
    void clearAllDBCellData();

    // ---- Range setters ----
    // Each walks every range in list order, columns then rows within a range
    // (corners in any order), skips cells covered by a merged group, and
    // calls the single-cell setter of the same name, which creates the
    // cell's record when missing.
    void setDSName(const HCellRanges &ranges, const QString &name);
    void setFieldName(const HCellRanges &ranges, const QString &name);
    // The grid records' data type; no binding record is involved.
    void setFieldDataType(const HCellRanges &ranges, QVariant::Type type);
    void setDataAttribution(const HCellRanges &ranges, HDBStyle::HDataAttribution attribution);
    void setStatisticType(const HCellRanges &ranges, HDBStyle::HStatisticsType type);
    void setMinRecordCount(const HCellRanges &ranges, int count);
    void setDataAttrListToGroup(const HCellRanges &ranges, bool b);
    void setCustomLeftParentCell(const HCellRanges &ranges, const HCell &parent);
    void setLeftParentCellType(const HCellRanges &ranges, HDBStyle::HDataParentType type);
    void setExpandOri(const HCellRanges &ranges, HDBStyle::HExpandOri ori);
    void setOrderType(const HCellRanges &ranges, HDBStyle::HOrderType type);
    void setFilterExpr(const HCellRanges &ranges, const QString &expr);
    void setFilterDependentParent(const HCellRanges &ranges, bool b);
    void setDataDictDsName(const HCellRanges &ranges, const QString &name);
    void setActualFieldName(const HCellRanges &ranges, const QString &name);
    void setShowFieldName(const HCellRanges &ranges, const QString &name);
    void setCustomTopParentCell(const HCellRanges &ranges, const HCell &parent);
    void setTopParentCellType(const HCellRanges &ranges, HDBStyle::HDataParentType type);
    // afterRow is applied only together with paging on.
    void setFieldPaging(const HCellRanges &ranges, bool paging, bool afterRow);
    void setPagingAfterRow(const HCellRanges &ranges, bool b);
    void setPagingFieldRowCount(const HCellRanges &ranges, quint8 count);
    void setExpandByMutliColumn(const HCellRanges &ranges, bool multi, int count, bool columnFirst);
    // A non-empty name makes the cells sub-report cells (type 3), an empty
    // one ordinary cells (type 0).
    void setSubReportSheetName(const HCellRanges &ranges, const QString &name);
    void setSubReportBeginCell(const HCellRanges &ranges, const HCell &cell);
    void setSubReportEndCell(const HCellRanges &ranges, const HCell &cell);
    void setSubReportSheetNameList(const HCellRanges &ranges, const QStringList &names);
    void setImageField(const HCellRanges &ranges, bool b);
    void setDBImageSource(const HCellRanges &ranges, HDBStyle::HDBImageSource source);
    void setImagePathStr(const HCellRanges &ranges, const QString &path);
    void setRetractSubCell(const HCellRanges &ranges, bool retract, bool showLast, bool atInit);
    void setRepaintRegions(const HCellRanges &ranges, const QString &regions);
    void setCompleteRowForLastPage(const HCellRanges &ranges, bool b);
    void setCompleteRowForEveryPage(const HCellRanges &ranges, bool b);
    void setIntervalScrollH(const HCellRanges &ranges, int interval);
    void setIntervalScrollV(const HCellRanges &ranges, int interval);
    void setStepScrollV(const HCellRanges &ranges, int step);
    void setControlInfo(const HCellRanges &ranges, const QString &info);
    void setPluginInfo(const HCellRanges &ranges, const QString &info);
    void setPluginType(const HCellRanges &ranges, const QString &type);

    void setSingleDSName(const HCell &cell, const QString &name);
    void setSingleFieldName(const HCell &cell, const QString &name);
    void setSingleFieldDataType(const HCell &cell, QVariant::Type type);
    void setSingleDataAttribution(const HCell &cell, HDBStyle::HDataAttribution attribution);
    void setSingleStatisticType(const HCell &cell, HDBStyle::HStatisticsType type);
    void setSingleMinRecordCount(const HCell &cell, int count);
    void setSingleDataAttrListToGroup(const HCell &cell, bool b);
    void setSingleCustomLeftParentCell(const HCell &cell, const HCell &parent);
    void setSingleLeftParentCellType(const HCell &cell, HDBStyle::HDataParentType type);
    void setSingleExpandOri(const HCell &cell, HDBStyle::HExpandOri ori);
    void setSingleOrderType(const HCell &cell, HDBStyle::HOrderType type);
    void setSingleFilterExpr(const HCell &cell, const QString &expr);
    void setSingleFilterDependentParent(const HCell &cell, bool b);
    void setSingleDataDictDsName(const HCell &cell, const QString &name);
    void setSingleActualFieldName(const HCell &cell, const QString &name);
    void setSingleShowFieldName(const HCell &cell, const QString &name);
    void setSingleCustomTopParentCell(const HCell &cell, const HCell &parent);
    void setSingleTopParentCellType(const HCell &cell, HDBStyle::HDataParentType type);
    void setSingleFieldPaging(const HCell &cell, bool paging, bool afterRow);
    void setSinglePagingAfterRow(const HCell &cell, bool b);
    void setSinglePagingFieldRowCount(const HCell &cell, quint8 count);
    void setSingleExpandByMutliColumn(const HCell &cell, bool multi, int count, bool columnFirst);
    void setSingleSubReportSheetName(const HCell &cell, const QString &name);
    void setSingleSubReportBeginCell(const HCell &cell, const HCell &begin);
    void setSingleSubReportEndCell(const HCell &cell, const HCell &end);
    void setSingleSubReportSheetNameList(const HCell &cell, const QStringList &names);
    void setSingleImageField(const HCell &cell, bool b);
    void setSingleDBImageSource(const HCell &cell, HDBStyle::HDBImageSource source);
    void setSingleImagePathStr(const HCell &cell, const QString &path);
    void setSingleRetractSubCell(const HCell &cell, bool retract, bool showLast, bool atInit);
    void setSingleRepaintRegions(const HCell &cell, const QString &regions);
    void setSingleCompleteRowForLastPage(const HCell &cell, bool b);
    void setSingleCompleteRowForEveryPage(const HCell &cell, bool b);
    void setSingleIntervalScrollH(const HCell &cell, int interval);
    void setSingleIntervalScrollV(const HCell &cell, int interval);
    void setSingleStepScrollV(const HCell &cell, int step);
    void setSingleControlInfo(const HCell &cell, const QString &info);
    void setSinglePluginInfo(const HCell &cell, const QString &info);
    void setSinglePluginType(const HCell &cell, const QString &type);

    // ---- Getters ----
    // None creates a record. A cell without one answers empty, 0 or false,
    // but for these: both parent types 1, both sub-report cells (1,1), and
    // the field data type 10 (string) when the cell has no grid record.
    QString getDSName(const HCell &cell) const;
    QString getFieldName(const HCell &cell) const;
    QVariant::Type getFieldDataType(const HCell &cell) const;
    HDBStyle::HDataAttribution getDataAttribution(const HCell &cell) const;
    HDBStyle::HStatisticsType getStatisticType(const HCell &cell) const;
    int getMinRecordCount(const HCell &cell) const;
    bool getDataAttrListToGroup(const HCell &cell) const;
    HCell getCustomLeftParentCell(const HCell &cell) const;
    HDBStyle::HDataParentType getLeftParentCellType(const HCell &cell) const;
    HDBStyle::HExpandOri getExpandOri(const HCell &cell) const;
    HDBStyle::HOrderType getOrderType(const HCell &cell) const;
    QString getFilterExpr(const HCell &cell) const;
    bool getFilterDependentParent(const HCell &cell) const;
    QString getDataDictDsName(const HCell &cell) const;
    QString getActualFieldName(const HCell &cell) const;
    QString getShowFieldName(const HCell &cell) const;
    HCell getCustomTopParentCell(const HCell &cell) const;
    HDBStyle::HDataParentType getTopParentCellType(const HCell &cell) const;
    bool isFieldPaging(const HCell &cell) const;
    bool isPagingAfterRow(const HCell &cell) const;
    quint8 pagingFieldRowCount(const HCell &cell) const;
    // Fills count and columnFirst from the record; without one count becomes
    // 0 and columnFirst is left as it is.
    bool isExpandByMutliColumn(const HCell &cell, int &count, bool &columnFirst) const;
    QString subReportSheetName(const HCell &cell) const;
    HCell subReportBeginCell(const HCell &cell) const;
    HCell subReportEndCell(const HCell &cell) const;
    QStringList subReportSheetNameList(const HCell &cell) const;
    bool isImageField(const HCell &cell) const;
    HDBStyle::HDBImageSource dbImageSource(const HCell &cell) const;
    QString imagePathStr(const HCell &cell) const;
    bool isRetractSubCell(const HCell &cell) const;
    bool isShowLastSubCell(const HCell &cell) const;
    bool isRetractAtInit(const HCell &cell) const;
    QString repaintRegions(const HCell &cell) const;
    bool isCompleteRowForLastPage(const HCell &cell) const;
    bool isCompleteRowForEveryPage(const HCell &cell) const;
    int intervalScrollH(const HCell &cell) const;
    int intervalScrollV(const HCell &cell) const;
    int stepScrollV(const HCell &cell) const;
    QString controlInfo(const HCell &cell) const;
    QString pluginInfo(const HCell &cell) const;
    QString pluginType(const HCell &cell) const;
    HDBStyle::HDBCellType dbCellType(const HCell &cell) const;
    // Both the data source and the field are named; false for null.
    bool isFieldCell(const HCell &cell) const;
    static bool isFieldCell(const HDBCellData *data);
    bool isChartCell(const HCell &cell) const;
    static bool isChartCell(const HDBCellData *data);

    // ---- Parents ----
    // The nearest field cell to the left (above) in the same row (column),
    // a merged cell standing for its group's top-left cell; (0,0) when the
    // cell is no field cell or none is found.
    HCell findDefaultLeftParent(const HCell &cell) const;
    HCell findDefaultTopParent(const HCell &cell) const;
    HCell findFieldCellBefore(const HCell &cell, int dx, int dy) const;
    // The parent that counts: the stored cell for a custom parent outside
    // the header column (row), the default search for a field cell of
    // parent type 1, else (0,0).
    HCell getLogicLeftParentCell(const HCell &cell) const;
    HCell getLogicTopParentCell(const HCell &cell) const;
    // The logic parent when it is itself a field cell, else (0,0).
    HCell getVaildLeftParentCell(const HCell &cell) const;
    HCell getVaildTopParentCell(const HCell &cell) const;
    // A left parent must expand down, a top parent to the right.
    bool isVaildLeftParentCell(const HCell &parent) const;
    bool isVaildTopParentCell(const HCell &parent) const;

    // ---- Picking a parent cell ----
    // Frames the selection and enters state 1 (left) or 2 (top); nothing
    // while a frame exists. The workbook repaints until the frame goes.
    void setLeftParentCellFrame();
    void setTopParentCellFrame();
    void cancelParentCellFrame();
    bool hasParentCellFrame() const { return m_parentCellFrame != nullptr; }
    HFormatBrushFrame *parentCellFrame() const { return m_parentCellFrame; }
    void setDBOperateState(HDBOperateState state) { m_dbOperateState = state; }
    HDBOperateState getDBOperateState() const { return m_dbOperateState; }

    // ---- Write-back and data-check descriptors ----
    // The sheet's own lists, edited in place by the caller; never null.
    HUploadInfoList *uploadInfoListPtr() { return &m_uploadInfoList; }
    HDataCheckInfoList *dataCheckInfoListPtr() { return &m_dataCheckInfoList; }
    HCustomUploadInfoList *customUploadInfoListPtr() { return &m_customUploadInfoList; }
    HDataCheckInfoList *customDataCheckInfoListPtr() { return &m_customDataCheckInfoList; }

    // ---- Regions and collections ----
    // False when the region overlaps one already marked.
    bool setDesignTableRegion(const HCell &begin, const HCell &end);
    void removeDesignTableRegion(const HCell &begin, const HCell &end);
    HDesignTableRegions &designTableRegions() { return m_designTableRegions; }
    // Print expression and the two event scripts of the sheet.
    HDBSheetOption &sheetOption() { return m_sheetOption; }
    const HDBSheetOption &sheetOption() const { return m_sheetOption; }
    HSheetColumns *getSheetColumns() const { return m_columns; }
    HSheetRows *getSheetRows() const { return m_rows; }
    HCellDataMap *getSheetData() const { return m_cellDataMap; }

    // The conditional properties of each cell; callers edit the map in place
    // (assigning a cell's entry replaces its properties).
    QMap<HCell, HCondPropertys> *condPropertysMapPtr() { return &m_condPropertysMap; }
    const QMap<HCell, HCondPropertys> &condPropertysMap() const { return m_condPropertysMap; }

    // Cells in row order, then column order.
    QList<HCell> getAllSubReportCell() const;
    QList<HCell> getPluginCells() const;
    // Empties cells, then lists every stored cell (bound or not) of the fixed
    // rows (header row included); true when any was listed.
    bool hasDBCellInFixedRow(QList<HCell> &cells) const;

public slots:
    // Custom parent cells follow the inserted or removed lines. A parent
    // pushed onto or past the header by a removal becomes (0,0), which
    // counts as no custom parent.
    void insertColumn(int at, int count) override;
    void insertRow(int at, int count) override;
    void removeColumn(int at, int count) override;
    void removeRow(int at, int count) override;
    // Flags the cells as expression cells exactly when text begins with "=".
    void setCellText(const HCellRanges &ranges, const QString &text, const QString &text2,
        HCellData *p = nullptr) override;
    // 0 (no operation) while a parent cell is picked; the outputs still name
    // the cell under the point.
    int getPreOperateState(int x, int y, HCell *cell, int *column, int *row) const override;
    // Brackets of all three kinds balanced; the empty text fails.
    bool checkExpressionVaild(const QString &text) const override;
    // Also shifts the binding's filter expression and repaint regions; the
    // report's parameter names are never read as cell references.
    void adjustSingleCellAllExpr(HCellData *p, int c0, int r0, int dx, int dy) override;
    // Chart, sub-report and plug-in cells are not edited in place.
    bool isAllowEditCell(const HCell &cell) override;
    // While a parent is picked, the selection is drawn unless it is the
    // very range framed.
    bool isShowSelFrameRect() const override;
    void setRowHeight_i(int row, int height) override;
    virtual void paint(QPainter &painter);
    virtual void setColumnsWidth_i(int column, int width);

    // ---- Design tags ----
    // Connected to the sheet's own sig_drawCell: draws what is bound to the
    // painted cell over it (sheetIndex and quadrantRect are not used).
    virtual void onDrawCell(QPainter &painter, int sheetIndex, int x, int y, const QRectF &r,
        const QRectF &quadrantRect);

public:
    // Marks the parents that the selection's begin cell follows, and lets a
    // parent-picking frame draw itself.
    void paintCustomObject(QPainter &painter) override;
    // Corner triangles; r is the cell rectangle.
    virtual void drawParentTag(QPainter &painter, const QRectF &r);
    virtual void drawExpressionTag(QPainter &painter, const QRectF &r);
    virtual void drawFilterExprTag(QPainter &painter, const QRectF &r);
    virtual void drawDataDictTag(QPainter &painter, const QRectF &r);
    virtual void drawRepaintRegionsTag(QPainter &painter, const QRectF &r);
    virtual void drawControlTag(QPainter &painter, const QRectF &r);
    virtual void drawButtonControlTag(QPainter &painter, const QRectF &r);
    // "[source].[field]" in the cell's font, colour and alignment.
    virtual void drawFieldName(
        QPainter &painter, const QRectF &r, const HDBCellData *data, int x, int y);
    // The translated word for a sub-report, then the sheet names.
    virtual void drawSubReportTag(
        QPainter &painter, const QRectF &r, const HDBCellData *data, int x, int y);
    virtual void drawExpandOriTag(QPainter &painter, const QRectF &r, HDBStyle::HExpandOri ori);
    virtual void drawOrderTag(QPainter &painter, const QRectF &r, HDBStyle::HOrderType type);
    // Both shrink rect in place to where the arrow is drawn; blue for a
    // valid parent, red for one that does not expand the right way.
    virtual void drawLeftParentCellTag(QPainter &painter, QRectF &rect, bool valid);
    virtual void drawTopParentCellTag(QPainter &painter, QRectF &rect, bool valid);
    // The report object's default picture of the chart type, fitted at an
    // aspect of 0.75 (height to width) and centred; nothing for a type
    // without a picture.
    virtual void renderDefaultChart(QPainter &painter, const QRectF &r, HDBStyle::HChartType type);

private:
    const HDBCellData *dbCellData(const HCell &cell) const;
    void setParentCellFrame(HDBOperateState state);
    // Moves the custom left (top) parents at or beyond `at` by delta columns
    // (rows); see insertColumn for what becomes of one pushed off the sheet.
    // With a negative delta a parent on one of the -delta removed lines is
    // cleared, with a warning naming the child cell.
    void moveCustomParents(bool columns, int at, int delta);
    // Moves the conditional-property keys at or beyond `at` by delta columns
    // (rows); with a negative delta the entries of the -delta removed lines
    // from `at` are dropped.
    void moveCondPropertys(bool columns, int at, int delta);
    template <typename Fn> void forEachControllableCell(const HCellRanges &ranges, Fn fn);
    template <typename Fn> void forEachRecord(Fn fn) const;

    HTabulex *m_tabulex = nullptr;
    // Members go in reverse order of declaration: the design table regions,
    // the conditional properties, the sheet options and last the four lists.
    HUploadInfoList m_uploadInfoList;
    HDataCheckInfoList m_dataCheckInfoList;
    HCustomUploadInfoList m_customUploadInfoList;
    HDataCheckInfoList m_customDataCheckInfoList;
    HDBSheetOption m_sheetOption;
    QMap<HCell, HCondPropertys> m_condPropertysMap;
    HDesignTableRegions m_designTableRegions;
    HDBOperateState m_dbOperateState = DBOperateState_None;
    HFormatBrushFrame *m_parentCellFrame = nullptr;
};
