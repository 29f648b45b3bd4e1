#pragma once
// One output sheet of a generated report: a sheet whose workbook is the
// report object. The generation driver creates it, hands it the design sheet
// it is generated from, and an expand engine owns it for the run. Neither
// pointer is owned; designSheet stays null for sheets read back from a
// report model.
//
// The side tables are filled by the engine's output writer and read by the
// exports and the report model; maps run in cell order (row, then column).
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <set>

#include "spreadsheet/model/HCell.h"
#include "spreadsheet/model/HCellMap.h"
#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/sheet/HSheet.h"

class HDBCellData;
class HDBSheet;
class HTabulex;
class QGraphicsItem;
class QImage;

class HReportSheet : public HSheet {
    Q_OBJECT
public:
    explicit HReportSheet(HTabulex *report);
    ~HReportSheet() override;

    HTabulex *reportObject = nullptr;
    HDBSheet *designSheet = nullptr;
    // The design sheet's paper as it was before its generation run changed
    // it (type 30 is custom: width x height in millimetres).
    int savedPaperType = 0;
    double savedPaperWidth = 0;
    double savedPaperHeight = 0;

    // Printed pages: horizontal bands times vertical bands, and the first
    // column and row of every band (keys only).
    int pageCount = 0;
    QMap<int, unsigned char> pageStartColumns;
    QMap<int, unsigned char> pageStartRows;
    QMap<HCell, QString> cellHyperlinks;
    QMap<HCell, QString> cellRepaintRegions;
    QMap<HCell, HDBCellData *> subReportCells; // borrowed from the design model
    // Retract groups: bits 0-31 the number of columns (rows) governed, bit 32
    // show the last one when folded, bit 33 folded at start.
    QMap<HCell, long long> columnRetracts;
    QMap<HCell, long long> rowRetracts;
    HCellMap<QString> actualValues; // data value behind every expanded cell
    QMap<HCell, QString> controlInfos;
    QMap<HCell, bool> allowEditCells;
    QMap<HCell, bool> controlHiddenCells;
    QList<QMap<HCell, QVariant::Type>> rawCellChains;
    QMap<HCell, QString> firstCellRelations;
    QMap<HCell, QString> firstCellRelationRawLocs;
    QMap<HCell, QString> firstCellUploadNames;
    QMap<HCell, HCell> cellRelations;
    QMap<HCell, HCell> leftParentCellRelations;
    QMap<HCell, HCell> topParentCellRelations;
    HCellMap<HCell> rawCellRelations; // output cell -> design cell
    QMap<HCell, QList<HCell>> noFieldUploadCellRelations;
    QMap<HCell, QString> noFieldUploadNames;
    QMap<HCell, bool> primaryKeyCells;
    bool hasUploadInfo = false;
    QMap<HCell, signed char> nullRecordCells;
    QMap<HCell, QStringList> pluginCells;        // [plug-in type, plug-in information]
    QMap<HCell, QImage *> cellPluginImages;      // owned, each counted
    QMap<QString, QImage *> shapePluginImages;   // owned, each counted; by shape name
    QMap<QGraphicsItem *, QStringList> pluginShapes; // borrowed items
    QMap<HCell, QList<HCell>> splitGroupCells;   // piece's top-left -> [begin, end]
    QMap<HCell, QString> cellExprValues;         // computed "=" cells
    // Cells whose text is a value from the data and begins with "=": data is
    // shown as it came, never run as a formula.
    QSet<HCell> dataTextCells;
    QMap<HCell, HStyle::HAlignFlag> alignMoveCells;
    QMap<HCell, HCell> mergedGroups;             // begin -> end of one value's area
    QMap<HCell, HCellRange> splitGroupRanges;    // piece's top-left -> whole group

    // ---- Drawing, sliding and the XLSX hook (HReportSheet.cpp) ----
    // Slides the cells of alignMoveCells towards their side: left and top
    // lists in cell order, right and bottom lists in reverse cell order, so
    // the cell nearest to the side moves first.
    void moveAllCellsByAlign();
    // Slides each cell (a merged group's top-left: the whole group) as far
    // as free cells reach in the direction of flag (left, right, top or
    // bottom; other flags do nothing). A cell stops before a record, a
    // merged group or the sheet's edge (column and row 0 are headers); a
    // group only while the whole line of cells it would enter is free. A
    // moved group keeps its size and only its top-left record. The side
    // tables keyed by cell are left as they are.
    void moveCellsByAlign(QList<HCell> &cells, HStyle::HAlignFlag flag);
    // Drops the actual values in the removed columns and rows (keys of the
    // maps) and moves the others left and up by the removed lines before
    // them. One pass over the values.
    void updateActualValueListByRemoveColRows(QMap<int, int> &removedColumns,
                                              QMap<int, int> &removedRows);

    // True with range set to the whole group when cell is the top-left cell
    // of a piece of a merged group split across pages; range untouched else.
    bool isGroupCellInCrossPage(const HCell &cell, HCellRange &range) const override;
    // Pieces of split merged groups lay their picture out over the whole
    // group; the piece's own rectangle still clips it.
    void drawDataCellBkPic(QPainter &painter, int column, int row, QRectF clipRect,
                           QRectF pictureRect, const HCellData *cell) override;
    // A piece's text (its own part of the group's text) in its own rectangle;
    // a chart cell's text is not drawn, on the plain path too.
    void drawCellShowText(QPainter &painter, int column, int row, const QRectF &rect,
                          const QRectF &signalRect, const HCellData *cell,
                          QString &text) override;
    // The shape's rendered picture, else the first generated sheet it names.
    void drawShapePlugin(QPainter &painter, const QRectF &r, HGraphicsRectItem *item) override;
    // The sheet's own slots matter only for cells with a plug-in picture or
    // a sub-report binding (chart texts are handled in drawCellShowText):
    // without such cells and with no other receiver or custom cell painter,
    // runs of cells take the plain path, which draws the same pixels.
    bool hasCellDrawingHooks() const override;
    void calcPageInfo_i(double *width, double *height) override;
    void calcPageInfo(double *width, double *height) override;
    void calcPageInfoByFixedRowCol(double *width, double *height) override;
    void setColumnWidth_i(int column, int width) override;
    void setRowHeight_i(int row, int height) override;

public slots:
    // Over a drawn cell: its plug-in picture, or the page of the generated
    // sheet its sub-report binding names.
    void onDrawCell(QPainter &painter, int sheetIndex, int x, int y, const QRectF &r,
                    const QRectF &quadrantRect);
    // Chart cells ("$$chart" in the text, case-sensitive) show nothing.
    void onDrawCellText(QPainter &painter, const QRectF &r, const QString &cellStr,
                        QString &showStr);
    // Saves the cell's plug-in picture into dirName and inserts it at
    // (xlsCol, xlsRow); nothing when there is no picture or it could not be
    // saved. The file stays in dirName whatever the sheet name holds.
    void onExportCellToXlsx(lxw_worksheet *worksheet, int col, int row, int xlsCol, int xlsRow,
                            const QString &dirName);

public:
    // ---- Cell expressions (HReportSheet_expr.cpp) ----
    // Rewrites a formula into its placeholder form: the n-th reference
    // (from 1) becomes "!@" n "@!", its text goes to items (emptied first)
    // and its kind is appended to kinds: 4 a cell of this sheet ("$" kept),
    // 5 a sheet-qualified cell, 12 the first "COLINDEX()", 13 the first
    // "ROWINDEX()". Nothing inside a double-quoted text is a reference.
    static void distillExprStr(QString &str, QStringList &items, QList<int> &kinds);
    // The script expression of the formula text of cell (x, y), every
    // reference replaced by a literal of the referenced cell's value. False
    // when a referenced formula cell has no value yet (expr is then
    // unfinished). A sheet-qualified reference reads the output sheet of that
    // name in the report's sheet list; an unknown name stays a placeholder,
    // so the cell never evaluates.
    virtual bool parseCellExpr(int x, int y, const QString &text, QString &expr);
    // One evaluation pass over the formula cells ("=" texts outside the
    // header row and column) without a value; the number of cells computed.
    // The open cells are collected once per run, on the first pass after
    // clearCellsExprValue; a pass visits only those that can have changed.
    virtual int calcCellsExpr();
    // Empties cellExprValues and starts a new run of passes.
    virtual void clearCellsExprValue();
    // The cell's text through setSingleCellText; an already computed value
    // stays, and a new formula joins the open cells of the current run.
    using HSheet::setCellText;
    void setCellText(int x, int y, const QString &text, const QString &text2, HCellData *data);

private:
    // A formula cell waiting for the value of a formula cell of another
    // output sheet.
    struct ForeignWait {
        QPointer<HReportSheet> sheet;
        HCell blocker;
        HCell cell;
    };
    // State of the current run of passes. m_exprOpen: formula cells to visit
    // in the next pass, in cell order; m_exprWaiters: this sheet's formula
    // cell -> the cells that wait for its value (they rejoin m_exprOpen when
    // it gets one).
    bool m_exprCollected = false;
    std::set<HCell> m_exprOpen;
    QHash<HCell, QList<HCell>> m_exprWaiters;
    QList<ForeignWait> m_exprForeignWaits;
    // Set by parseCellExpr when it returns false: the formula cell without a
    // value that stopped it.
    QPointer<HReportSheet> m_exprBlockerSheet;
    HCell m_exprBlocker;
};
