#pragma once
// One output sheet of a generated report: a sheet whose workbook is the
// report object. The generation driver creates it, hands it the design sheet
// it is generated from, and an expand engine owns it for the run. Neither
// pointer is owned; designSheet stays null for sheets read back from a
// report model.
//
// The side tables are filled by the engine's output writer and read by the
// exports and the report model; maps run in cell order (row, then column).
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "spreadsheet/model/HCell.h"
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
    QMap<HCell, QString> actualValues; // data value behind every expanded cell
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
    QMap<HCell, HCell> rawCellRelations;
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
    QMap<HCell, HStyle::HAlignFlag> alignMoveCells;
    QMap<HCell, HCell> mergedGroups;             // begin -> end of one value's area
    QMap<HCell, HCellRange> splitGroupRanges;    // piece's top-left -> whole group

    // ---- Drawing, sliding and the XLSX hook (HReportSheet.cpp) ----
    // Slides the cells of alignMoveCells towards their side.
    void moveAllCellsByAlign();

    // ---- Cell expressions (HReportSheet_expr.cpp) ----
    // One evaluation pass; the number of cells computed.
    virtual int calcCellsExpr();
    virtual void clearCellsExprValue();
};
