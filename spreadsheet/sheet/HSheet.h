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
#include <QSet>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVector>

#include "spreadsheet/files/HOperationStep.h"
#include "spreadsheet/model/HCell.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/sheet/HRowCellMap.h"
#include "spreadsheet/sheet/HSheetExpression.h"
#include "spreadsheet/widget/HPageSetupInfo.h"

class HCellBatchPainter;
class HCellGroups;
class HCellTypeInfo;
class HCellTypeInfos;
class HDecimal;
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

// Row -> owned row of records. Rows move as a whole by re-keying this map;
// within a row the records sit in one array sorted by column.
typedef QMap<int, HRowCellMap *> HCellDataMap;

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
    // Fits a removal of `count` lines from `index` into the data lines
    // 1..lastLine, as row and column removal does: lines past the last are
    // ignored and the first data line always stays. False when nothing is
    // left to remove.
    static bool clampLineRemoval(int lastLine, int &index, int &count);
    // The Qt alignment of non-zero cell alignment flags (HStyle::HAlignFlag);
    // no alignment for 0.
    static Qt::Alignment qtAlignment(int alignFlags);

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

    // ---- Row and column settings ----
    // Sums of the visible widths (heights) of the fixed columns (rows),
    // header included, cached for the painter and the page drawer.
    void calcFixColumnsWidth();
    void calcFixRowsHeight();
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

    // ---- Cell attributes: HSheet_cells.cpp ----
    // Single-cell setters create the cell's record when it has none; where
    // they take a trailing record p, a non-null p is written instead of the
    // cell's record. Getters never create a record: for a cell without one
    // they report the value named beside them. Range setters (HCellRanges)
    // visit every range in order, column by column and row by row, skip the
    // covered cells of merged groups (canCellControl) and record no undo
    // step; selection getters read the selection's begin cell.
    void setSingleCellAlign(int column, int row, HStyle::HAlignFlags flags);
    void setSelCellAlign(const HCellRanges &cellRanges, HStyle::HAlignFlags alignFlag);
    HStyle::HAlignFlags getSingleCellAlign(int column, int row) const; // 0
    HStyle::HAlignFlags getSelCellAlign() const;
    // Replaces the horizontal bits (0-3) and keeps the vertical ones.
    void setSingleCellAlignH(int column, int row, HStyle::HAlignFlag flag, HCellData *p = nullptr);
    void setSelCellAlignH(const HCellRanges &cellRanges, HStyle::HAlignFlag flag);
    HStyle::HAlignFlag getSingleCellAlignH(int column, int row) const; // 0
    HStyle::HAlignFlag getSelCellAlignH() const;
    // Replaces the vertical bits (4-7) and keeps the others.
    void setSingleCellAlignV(int column, int row, HStyle::HAlignFlag flag, HCellData *p = nullptr);
    void setSelCellAlignV(const HCellRanges &cellRanges, HStyle::HAlignFlag flag);
    HStyle::HAlignFlag getSingleCellAlignV(int column, int row) const; // 0
    HStyle::HAlignFlag getSelCellAlignV() const;

    void setSingleCellBKColor(int column, int row, QRgb color, HCellData *p = nullptr);
    QRgb getSingleCellBKColor(int column, int row) const; // 0xFFFFFFFF

    // Border pens. A side outside LeftSide..BottomSide sets all four sides.
    // The overloads set style, width and colour together, or one of them on
    // the side's current pen. Pass colours as QColor: a bare Qt::GlobalColor
    // converts to double and would pick the width overload.
    void setSingleCellLineStyle(int column, int row, HStyle::HSideType sideType,
                                HStyle::HPenStyle style, double width, const QColor &color,
                                HCellData *p = nullptr);
    void setSingleCellLineStyle(int column, int row, HStyle::HSideType sideType,
                                HStyle::HPenStyle style);
    void setSingleCellLineStyle(int column, int row, HStyle::HSideType sideType, double width);
    void setSingleCellLineStyle(int column, int row, HStyle::HSideType sideType,
                                const QColor &color);
    // OutSide sets the outline of each range and InSide every side of every
    // cell; the style-only, width-only and colour-only setters give both the
    // AllSide meaning.
    void setSelCellLineStyle(const HCellRanges &cellRanges, HStyle::HSideType sideType,
                             HStyle::HPenStyle style, double width, const QColor &color);
    void setSelCellLineStyle(const HCellRanges &cellRanges, HStyle::HSideType sideType,
                             HStyle::HPenStyle style);
    void setSelCellLineStyle(const HCellRanges &cellRanges, HStyle::HSideType sideType,
                             double width);
    void setSelCellLineStyle(const HCellRanges &cellRanges, HStyle::HSideType sideType,
                             const QColor &color);
    // Outputs start as no pen, 0.6 points at g_logicalDpiX, black, and stay
    // so without a record or for a side other than the four edges. Null
    // outputs are skipped.
    void getSingleCellLineStyle(const HCell &cell, HStyle::HSideType sideType,
                                HStyle::HPenStyle *pStyle, double *pWidth, QColor *pColor) const;
    void getSelCellLineStyle(HStyle::HSideType sideType, HStyle::HPenStyle *pStyle,
                             double *pWidth, QColor *pColor) const;

    // The picture's pool index (found or appended); -1 when nothing was
    // stored (empty bytes or a full pool), the cell keeping its picture.
    int setSingleCellBkPic(int column, int row, const QByteArray &bytes);
    void setSingleCellBkPic(int column, int row, int index);
    // Only an existing record loses its picture.
    void removeSingleCellBkPic(int column, int row);
    // Interns the picture once and gives its index to every cell; nothing
    // beyond the first cell when the picture could not be stored.
    void setSelBkPic(const HCellRanges &cellRanges, const QByteArray &stream);
    // Creates the records that are missing.
    void removeSelBkPic(const HCellRanges &cellRanges);

    void setSingleCellFont(int column, int row, const HFont &font, HCellData *p = nullptr);
    const HFont *getSingleCellFont(int column, int row) const; // font pool entry 0
    void setSingleCellFontColor(int column, int row, QRgb rgb, HCellData *p = nullptr);
    QRgb getSingleCellFontColor(int column, int row) const; // 0xFFFFFFFF

    void setSingleCellLetterSpacing(int column, int row, int value);
    int getSingleCellLetterSpacing(int column, int row) const; // 0
    void setSingleCellLineSpacing(int column, int row, int value);
    int getSingleCellLineSpacing(int column, int row) const; // 0
    void setSingleCellParagraphSpaceCount(int column, int row, unsigned char value);
    unsigned char getSingleCellParagraphSpaceCount(int column, int row) const; // 0
    // One byte per side, as HCellData packs it.
    void setSingleCellMargin(int column, int row, unsigned int margin, HCellData *p = nullptr);
    unsigned int getSingleCellMargin(int column, int row) const; // 0

    void setSingleCellHidedData(int column, int row, bool b, HCellData *p = nullptr);
    bool isSingleCellHidedData(int column, int row) const; // false
    void setSingleCellForceAllowedEdit(int column, int row, bool b);
    bool isSingleCellForceAllowedEdit(int column, int row) const; // false
    void setSingleCellExpression(int column, int row, bool b, HCellData *p = nullptr);
    bool isSingleCellExpression(int column, int row) const; // false
    void setSingleCellShowZero(int column, int row, bool b, HCellData *p = nullptr);
    bool isSingleCellShowZero(int column, int row) const; // false
    void setSingleCellNullConvertStr(int column, int row, const QString &str);
    QString getSingleCellNullConvertStr(int column, int row) const; // empty
    void setSingleCellAdaptTextHeight(int column, int row, bool b, HCellData *p = nullptr);
    bool isSingleCellAdaptTextHeight(int column, int row) const; // false
    void setSingleCellAdaptTextWidth(int column, int row, bool b, HCellData *p = nullptr);
    bool isSingleCellAdaptTextWidth(int column, int row) const; // false
    void setSingleCellExtendH(int column, int row, bool b);
    bool isSingleCellExtendH(int column, int row) const; // false
    void setSingleCellExtendV(int column, int row, bool b);
    bool isSingleCellExtendV(int column, int row) const; // false
    void setSingleCellHyperlink(int column, int row, const QString &hyperlink);
    QString getSingleCellHyperlink(int column, int row) const; // empty

    // A different type resets the property to 0; the same type keeps it. The
    // second form then stores the control options for the cell.
    void setSingleCellType(int column, int row, HStyle::HCellType cellType,
                           HCellData *p = nullptr);
    void setSingleCellType(int column, int row, HStyle::HCellType cellType,
                           const HCellTypeInfo &info, HCellData *p = nullptr);
    HStyle::HCellType getSingleCellType(int column, int row) const; // Unknown
    // For a bar-code cell the index into the workbook's bar-code pool, so the
    // getters report all 16 bits.
    void setSingleCellProperty(int column, int row, unsigned short property,
                               HCellData *p = nullptr);
    unsigned short getSingleCellProperty(int column, int row) const; // 0
    void setSingleCellDataType(int column, int row, QVariant::Type dataType,
                               HCellData *p = nullptr);
    QVariant::Type getSingleCellDataType(int column, int row) const; // QVariant::String
    void setSingleCellImageAlignX(int column, int row, Qt::AlignmentFlag flag);
    Qt::AlignmentFlag getSingleCellImageAlignX(int column, int row) const; // AlignLeft
    void setSingleCellImageAlignY(int column, int row, Qt::AlignmentFlag flag);
    Qt::AlignmentFlag getSingleCellImageAlignY(int column, int row) const; // AlignTop
    void setSingleCellShowEveryPage(int column, int row, bool b);
    bool getSingleCellShowEveryPage(int column, int row) const; // false
    void setSingleCellMemo(int column, int row, const QString &memo, HCellData *p = nullptr);
    QString getSingleCellMemo(int column, int row) const; // empty
    void setSingleCellAdaptImageSize(int column, int row, bool b);
    bool isSingleCellAdaptImageSize(int column, int row) const; // false
    void setSingleCellRawImageScale(int column, int row, bool b);
    bool isSingleCellRawImageScale(int column, int row) const; // false
    // Only data and form sheets keep comments; elsewhere nothing happens and
    // no record is created.
    void setSingleCellComment(int column, int row, const QString &comment);
    QString getSingleCellComment(int column, int row) const; // empty
    void setSingleCellMoveAlign(int column, int row, HStyle::HAlignFlag flag,
                                HCellData *p = nullptr);
    HStyle::HAlignFlag getSingleCellMoveAlign(int column, int row) const; // 0

    QString getSelCellText() const;
    // With onlyBeginCell the selection's begin cell, else every selected
    // range; goes through the virtual setCellText.
    void setSelCellText(const QString &str, const QString &htmlStr, bool onlyBeginCell);

    // Format operations on existing records. Clearing resets the merged-group
    // mark, background, alignment, pens, picture, font and font colour;
    // copying a format takes the drawing attributes and the comment but not
    // text, type, flags of content, memo, hyperlink or the merged-group mark;
    // the third also copies type, property, data type, hidden data and
    // forced edit. Pool indices are copied as they are: both records must
    // belong to this sheet's workbook.
    static void clearSingleCellFormat(HCellData *p);
    static void copyFormatToSingleCell(HCellData *dst, const HCellData *src);
    static void copyDataToSingleCellWithoutText(HCellData *dst, const HCellData *src);

    // Format painter. clearCellsFormat touches existing records only.
    // setCellsFormat unmerges and clears bCell..eCell, then copies the
    // source block's formats and merged groups into it from its top-left,
    // clipped at eCell.
    void clearCellsFormat(const HCell &bCell, const HCell &eCell);
    void setCellsFormat(const HCell &bCell, const HCell &eCell, const HCell &srcBCell,
                        const HCell &srcECell);

    // Both outputs 0 for a cell without a record; for a merged cell the
    // visible size of its group, else its column's width and row's height.
    void getCellSize(int column, int row, int *width, int *height) const;

    // ---- In-grid formulas: HSheet_formula.cpp ----
    // The sheet's expression engine; the report library evaluates with it.
    HSheetExpression &sheetExpression() { return m_sheetExpression; }
    const HSheetExpression &sheetExpression() const { return m_sheetExpression; }
    // Computes a cell whose record has m_isExpression set and stores the
    // value in m_cellsExpressValue, or removes it when the engine fails. A
    // reference to a removed cell stores "#REF!" and a cycle is reported,
    // both through the workbook's sig_errorExpressionValue (whose receiver
    // may replace the "#REF!"); other cells are left alone.
    void calcSingleCellExpression(int column, int row);
    // Computes the record whatever its flag. On failure, a reference to a
    // removed cell or a cycle, emits sig_errorExpressionValue once (empty
    // text, or "#REF!") and stores the text the receiver leaves, or for a
    // cycle that computed the value.
    void calcSingleCellExpression(int column, int row, HCellData *p);
    // calcSingleCellExpression for every record of the rectangle, row by row.
    void calcCellsExpression(const HCell &begin, const HCell &end);
    // The same from the first to the last visible cell.
    void calcShowCellsExpression();
    // Every record with m_isExpression set, row by row.
    void calcAllCellsExpression();
    void clearAllCellsExpressValue();
    // Rebuilds m_expressSubCells from the formula of the selection's begin
    // cell (empty when it holds none).
    void fillExpressSubCellList();
    // Outlines the visible cells of m_expressSubCells.
    void drawExpressionSubCells(QPainter &painter);

    // ---- Structural edits and reference shifting: HSheet_structure.cpp ----
    // Structural edits keep three things consistent: records move with their
    // rows and columns (the maps are re-keyed, records are not copied), merged
    // groups move, grow, shrink or go, and the cell references in expression
    // texts and hyperlinks are shifted to keep naming the same cells.
    //
    // Removes the records of rows bCell.y..eCell.y within columns
    // bCell.x..eCell.x (deleting them with isDelete); with keepFirst the
    // begin cell's record stays. Row maps left empty go as well.
    void removeRangeCellDataMap(const HCell &bCell, const HCell &eCell, bool keepFirst,
                                bool isDelete);
    // Shifts the references of the cell's expression by (dx, dy) as a copy
    // does, within the data area; cells without an expression are left alone.
    void offsetExpressionOfSingleCell(const HCell &cell, int dx, int dy);
    // Shifts every reference of str by (dx, dy), clamped into
    // lowest..highest; "$" signs before the letters stay. What counts as a
    // reference is what adjustExprStr takes for one, except that a reference
    // qualified with any sheet's name, this one's too, stays as it is.
    void offsetExprStr(QString &str, int dx, int dy, const HCell &lowest,
                       const HCell &highest) const;
    // offsetExpressionOfSingleCell on every record of bCell..eCell.
    void offsetExpressionOfCells(const HCell &bCell, const HCell &eCell, int dx, int dy);
    // After the fill handle repeated the source block over the destination in
    // the direction `edge`, shifts each copy's references by the copy's
    // distance from the source (rows for TopEdge and BottomEdge, columns for
    // LeftEdge and RightEdge). Other edges do nothing.
    void offsetExpressionOfRange(const HCell &srcBCell, const HCell &srcECell,
                                 const HCell &dstBCell, const HCell &dstECell, Qt::Edge edge);

    // ---- Value formatting: HSheet_format.cpp ----
    // Shown texts of stored values, by the record's cell type (m_cellType) and
    // format index (m_property). The (column, row, cell) forms start from the
    // record's pooled text, or its computed value where the type says so, and
    // give "" when the record has no text. `cell` must not be null. Digit
    // grouping and day and month names follow the application's default
    // QLocale.
    QString getDataCellText(int column, int row, const HCellData *cell) const;
    // "" for exactly "0" when the record hides zeros; otherwise the text.
    static QString getDataCellText(const QString &text, const HCellData *cell);
    // The number a cell's text holds, read exactly (HDecimal::parse, blanks
    // around it left out): the one reading of a text as a number that every
    // format and writer shares. False for NaN, the infinities and words.
    static bool readNumber(const QString &text, HDecimal &value);
    // Number formats 0-15 round the exact decimal (half away from zero;
    // grouped or not; some drop up to two trailing zeros, zero included, as
    // the format code "#0.0#" shows 0.0); any other format gives the value
    // as it is. A double is the decimal of its shortest text.
    static QString getDataCellNumber(const HDecimal &value, int property);
    static QString getDataCellNumber(double value, int property);
    // A text that is no number comes back as it is (NaN and the infinities
    // as databases write them); |value| < 1e-8 is "" when the record hides
    // zeros; an unknown format shows the text itself.
    static QString getDataCellNumber(const QString &text, const HCellData *cell);
    QString getDataCellNumber(int column, int row, const HCellData *cell) const;
    // Currency formats 0-11 (yuan, dollar, Chinese capital numerals); a null
    // text for a format above 11.
    static QString getDataCellCurrency(const HDecimal &value, const HCellData *cell);
    static QString getDataCellCurrency(double value, const HCellData *cell);
    // The stored text as it is on screen; formatted only while printing.
    QString getDataCellCurrency(int column, int row, const HCellData *cell) const;
    // m_property is the number of decimals: 0.125 with 1 gives "12.5%".
    static QString getDataCellPercent(const HDecimal &value, const HCellData *cell);
    static QString getDataCellPercent(double value, const HCellData *cell);
    QString getDataCellPercent(int column, int row, const HCellData *cell) const;
    // Texts that do not read as a date, date-time or time come back as they are.
    static QString getDataCellDate(const QString &text, const HCellData *cell);
    QString getDataCellDate(const HCellData *cell) const;
    static QString getDataCellTime(const QString &text, const HCellData *cell);
    QString getDataCellTime(const HCellData *cell) const;
    // Date-time formats 0-13; any other gives "yyyy-MM-dd HH:mm:ss".
    static QString getDataCellDateTime(const QDateTime &dateTime, int format);
    // Formatted by the date style of the cell's control options; a text that
    // does not read as a date gives the record's pooled text instead.
    QString getDataCellDateWidget(const QString &text, int column, int row,
                                  const HCellData *cell) const;
    QString getDataCellDateWidget(int column, int row, const HCellData *cell) const;
    QString getDataCellDateTimeWidget(const QString &text, int column, int row,
                                      const HCellData *cell) const;
    QString getDataCellDateTimeWidget(int column, int row, const HCellData *cell) const;

    // ---- Filter expressions from JSON conditions: HSheet_filter.cpp ----
    // The script condition of a JSON array of filter conditions, fields
    // written as "@{name}"; "" (no filter) for text that is no JSON array.
    // Text and date values become script string literals that evaluate to
    // exactly the value, whatever characters it holds. Malformed elements
    // yield nothing.
    static QString getFilterStringByJson(const QString &json);
    // "B3,A5,C4" gives "A3:C5", the range covering the listed cells; a text
    // without "," comes back as it is.
    static QString mergeExpandCellStr(const QString &text);

    // ---- Geometry and hit-testing: HSheet_geometry.cpp ----
    // View coordinates are device pixels from the top-left of the header
    // corner. The visible window runs from the begin cell (the scroll
    // position) to the end cell, the last column and row at least partly on
    // the canvas; hidden columns and rows count as 0 wide (high).
    //
    // Clamps the cell in place into the data area and, when it moved,
    // recomputes the visible end cell for the workbook's canvas.
    void setBeginCell(HCell &cell);
    // The end cell and the visible right and bottom edges for a canvas.
    void setEndCell(const QSize &canvas);
    // Empty outside the sheet. A column (row) outside the visible window is
    // placed exactly beside it when `exact` is set; otherwise it lands, 0
    // wide, 50 pixels beyond the visible edge or at -100 before the begin.
    QRectF getSingleCellRect(int column, int row, bool exact) const;
    // The whole merged group for every cell of a group.
    QRectF getCellRect(int column, int row, bool exact) const;
    QRectF getCellRect(const HCell &cell, bool exact) const;
    // What getCellRect(cell, exact) gives, for every cell of cells in turn,
    // with the rows and columns before them summed once for all.
    QVector<QRectF> getCellRects(const QVector<HCell> &cells, bool exact) const;
    // The whole merged group only for the group's top-left cell; the single
    // rectangle for its other cells.
    QRectF getCellRect1(int column, int row, bool exact) const;
    QRectF getCellRect1(const HCell &cell, bool exact) const;
    // From the selection's begin cell to its end cell, placed exactly.
    QRectF getSelCellRect() const;
    // The header corner, the header row right of it and the header column
    // below it.
    QRectF getQuadrant1Rect() const;
    QRectF getQuadrant2Rect() const;
    QRectF getQuadrant3Rect() const;
    // The data area; width and height are the visible right and bottom edges.
    QRectF getDataRangeRect() const;
    // Column (row) 0 inside the header column (row); the visible end column
    // (row) beyond the last visible one.
    HCell getCellByPoint(int x, int y) const;
    // As above; a cell inside a merged group becomes the group's top-left
    // cell unless keepCoveredCell is set.
    HCell getCellByPoint(const QPoint &point, bool keepCoveredCell) const;

    // Grid lines, header column (row numbers) and header row (column
    // letters), with the headers of selected rows and columns highlighted,
    // and the lines after the fixed and before the foot columns and rows.
    void drawGridLine(QPainter &painter);
    void drawHeadColumns(QPainter &painter);
    void drawHeadRows(QPainter &painter);
    // One header cell filled with the painter's current brush and labelled
    // with the row number (column letters).
    void drawHeadColumnCell(QPainter &painter, const QRectF &rect, const int &row);
    void drawHeadRowCell(QPainter &painter, const QRectF &rect, const int &column);
    void drawFixedColumnLine(QPainter &painter);
    void drawFixedRowLine(QPainter &painter);

    // Selection. The single-cell setters only raise a column or row below 1
    // to 1; the frame's other cell is left alone.
    void setSelBeginCell(const HCell &cell);
    HCell getSelBeginCell() const;
    void setSelEndCell(const HCell &cell);
    HCell getSelEndCell() const;
    // setSelBeginEndCell_i with widening; emits the workbook's
    // sig_selFrameChanged when the begin or end cell changed.
    void setSelBeginEndCell(const HCell &begin, const HCell &end);
    // Orders the corners, clamps them into the data area and, with
    // widenToGroups, moves a begin cell inside a merged group to the group's
    // top-left and an end cell inside one to its bottom-right. Emits nothing;
    // rebuilds the cells referenced by the current cell's formula.
    void setSelBeginEndCell_i(const HCell &begin, const HCell &end, bool widenToGroups);
    // Adds the offsets to the selection's corners and sets it again, widened.
    void adjustSelCells(int dBeginColumn, int dEndColumn, int dBeginRow, int dEndRow);
    // Makes the selection the single cell moved by (dColumn, dRow): forward
    // from the selection's end, backward from its begin, clamped into the
    // data area. The third argument has no effect. With scroll set the
    // visible window follows by one column and one row at most.
    void moveSelFrame(int dColumn, int dRow, bool, bool scroll);

    // ---- Cell drawing: HSheet_paint.cpp ----
    // Rectangles are view coordinates (device pixels). A cell is drawn in
    // layers: background, picture (or above the content when the workbook
    // puts pictures on top), content by cell type, borders, then the
    // sig_drawCell hook and the custom cell painter.
    //
    // The view: grid lines, headers, cells, formula outlines, fixed lines,
    // page lines, selection and format-painter frames, custom objects.
    void paint(QPainter &painter);
    // drawDataCellsByRange over the visible begin and end cells (quadrant 4).
    void drawDataCells(QPainter &painter);
    // Every record in the range, rows then columns ascending, each clipped to
    // its rectangle (a merged group's whole rectangle) grown by 2 pixels;
    // covered cells of a group are not drawn. Then the merged groups reaching
    // into the range from a top-left cell outside it, clipped also to the
    // quadrant rectangle 1, 2 or 3, or to the data range for any other
    // quadrant. Cells without a record are not drawn.
    void drawDataCellsByRange(QPainter &painter, int quadrant, int beginRow, int endRow,
                              int beginColumn, int endColumn);
    // One cell in all its layers; nothing for a rectangle without width or
    // height. quadrantRect is only passed on to sig_drawCell.
    void drawDataCell(QPainter &painter, const QRectF &rect, int column, int row,
                      const HCellData *cell, const QRectF &quadrantRect);
    // True when sig_drawCell or sig_drawCellText has a receiver or the
    // custom cell painter is loaded: every cell is then drawn in full by
    // drawDataCell, whoever draws it. A sheet whose own slots draw nothing
    // for most sheets answers for its cells instead (asked once per run of
    // cells, not per cell).
    virtual bool hasCellDrawingHooks() const;
    // Fills opaque; a white fill leaves the cell's left and top pixel line
    // (the grid line) uncovered.
    void drawDataCellBackground(QPainter &painter, const QRectF &rect, const QColor &color);
    // The four pooled border pens on integer lines; nothing while the cell
    // is drawn into an image.
    void drawDataCellLine(QPainter &painter, const QRectF &rect, const HCellData *cell);
    // The HTML laid out docRect wide with its origin at docRect's top-left,
    // drawn within clipRect.
    void drawDataCellRichText(QPainter &painter, const QRectF &clipRect, const QRectF &docRect,
                              const HCellData *cell, const QString &html);
    // The space text needs laid out in rect's width with the cell's font,
    // letter spacing and line spacing (a null cell: the default font); the
    // height is what automatic row heights use.
    QRectF boundingRect(const QRectF &rect, const HCellData *cell, QString &text) const;
    // The advance of text in the cell's font with its letter spacing.
    int boundingWidth(const HCellData *cell, QString &text) const;

    // ---- Special renderers and cell pictures: HSheet_renderers.cpp ----
    // Content renderers of the special cell types; rect is the cell's
    // rectangle, cell its record (not null). The painter comes back as it
    // was handed over.
    //
    // Two or three texts split at "|" and the diagonals between them; a
    // leading "#COLOR(r, g, b)" directive colours the lines, a leading "/"
    // draws them from the other corner.
    void drawDataCellDecliningLine(QPainter &painter, const QRectF &rect, const HCellData *cell);
    // The symbol of the cell's bar-code pool entry (m_property) for the
    // cell's text, inside the margins; nothing for an empty text, a missing
    // entry or symbology 0. A text the symbology cannot hold shows the
    // refusal in the cell instead, with a warning naming the cell when
    // printing or drawing the cell's image.
    void drawDataCellBarCode(QPainter &painter, int column, int row, const QRectF &rect,
                             const HCellData *cell);
    // On screen the value text; while printing a bar of text % of the inner
    // width, not clamped (the cell's clip cuts it).
    void drawDataCellProgressBar(QPainter &painter, const QRectF &rect, const HCellData *cell,
                                 QString &text);
    // One indicator per control option, checked for the keys listed in the
    // cell's text (",").
    void drawDataCellCheckBox(QPainter &painter, int column, int row, const QRectF &rect,
                              const HCellData *cell);
    // The drop-down arrow at the right of the cell.
    void drawDataCellComboBox(QPainter &painter, int column, int row, const QRectF &rect,
                              const HCellData *cell);
    // Rectangles of labelled indicator items in rect: side by side when they
    // all fit in one row (orientation Horizontal), else one per row.
    static QList<QRectF> getStrLayoutRect(const QFont &font, int indicatorWidth,
                                          const QStringList &texts, const QRectF &rect,
                                          int lineSpacing, Qt::Orientation *orientation);
    // Items left to right, wrapping to a new row at the right edge.
    static QList<QRectF> getStrLayoutRectH(const QFont &font, int indicatorWidth,
                                           const QStringList &texts, const QRectF &rect);
    // One full-width item per row, as high as its label needs.
    static QList<QRectF> getStrLayoutRectV(const QFont &font, int indicatorWidth,
                                           const QStringList &texts, const QRectF &rect,
                                           int lineSpacing);
    // Gives the cell the picture of a local file or of an "http..." URL. A URL
    // is fetched once per workbook (failures included, see m_urlPicCache),
    // with certificate checks and at most g_urlPicTimeoutMs. Returns the
    // cell's picture index; 0, with the cell untouched, when nothing could be
    // read. Pass a QString: a bare literal would also convert to QByteArray.
    int setSingleCellBkPic(int column, int row, const QString &path);
    // The cell (its merged group whole) as a transparent ARGB32 image holding
    // its picture and its diagonal lines or bar code; no background colour,
    // text or borders. A null image for a cell of no size. With a scale above
    // 1 the image has that many pixels for each of the cell's, for a picture
    // shown smaller than it is (a bar code's modules need whole pixels).
    void drawDataCellToImage(QImage &image, int column, int row, int scale = 1);
    // drawDataCellToImage saved as PNG; false when the file cannot be written.
    [[nodiscard]] bool drawDataCellToImgFile(const QString &path, int column, int row,
                                             int scale = 1);

    // ---- Pagination: HSheet_pages.cpp ----
    // A column or row carrying a page line begins a page; calcPageInfo sets
    // the lines, these read them. Page starts are column (row) 1 and every
    // data column (row) with a page line, ascending and each once.
    //
    // Inserts the page starts; the sets are not cleared first.
    void getBeginCellOfPages(QSet<int> &columns, QSet<int> &rows) const;
    // Clears both maps, then inserts each page start with the value 0.
    void getBeginCellOfPages(QMap<int, unsigned char> &columns,
                             QMap<int, unsigned char> &rows) const;
    // Appends the pages as begin and end cells, down each column strip
    // before the strip to its right; hidden lines lie inside pages like any
    // other. The lists are not cleared first.
    void getBeginCellOfPages(QList<HCell> &begins, QList<HCell> &ends) const;
    // How many pages that gives, without listing them.
    qint64 pageCount() const;
    // The smallest range holding begin..end that no merged group crosses;
    // null outputs are skipped.
    void getOuterBeginEndCell(const HCell &begin, const HCell &end, HCell *outerBegin,
                              HCell *outerEnd);
    // Page turning belongs to a viewer of pages; a grid sheet has none.
    void moveToNextPage() {}
    void moveToPreviousPage() {}
    // Fixed column and row counts (header included) of the design sheet an
    // output sheet was expanded from; the expansion engine stores them when
    // the design has more than one fixed row. 0 on every other sheet, which
    // keeps them out of the page export.
    void setDesignFixedCounts(int columnCount, int rowCount)
    {
        m_designFixedColumnCount = columnCount;
        m_designFixedRowCount = rowCount;
    }
    int designFixedColumnCount() const { return m_designFixedColumnCount; }
    int designFixedRowCount() const { return m_designFixedRowCount; }

    // ---- Undo and redo: HSheet_undo.cpp ----
    // Slots so that they can be invoked by name.
public slots:
    // Replay one step of the undo store (undo: the state before the current
    // change; comeback: the state after it), then recompute the shown
    // expressions, the fixed columns' width, the fixed rows' height and the
    // page breaks. Nothing is replayed when the store has no such step.
    void undo();
    void comeback();

public:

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
    // The first cell of the first row that a printed page cannot hold (the
    // first with a text in that row, its first cell if none has one): the
    // page shows only the row's top, the rest is printed nowhere. A null
    // cell when every row fits, or when the paper is sized to the content.
    HCell firstCellOfRowTallerThanPage() const;
    virtual HCellData *newCellData() const;
    virtual void paintCustomObject(QPainter &painter);
    virtual bool isShowSelFrameRect() const;
    virtual void setColumnWidth_i(int column, int width);
    virtual void setRowHeight_i(int row, int height);
    // ---- Slots: cell attributes ----
    // p (or the cell's record, created when missing) takes htmlStr when it is
    // a rich-text cell and str otherwise; an empty text stores index 0.
    virtual void setSingleCellText(int column, int row, const QString &str,
                                   const QString &htmlStr, HCellData *p = nullptr);
    // A rich-text cell of the ranges receives str as its HTML, any other
    // cell str as its text; htmlStr reaches rich-text cells only through
    // setSingleCellText.
    virtual void setCellText(const HCellRanges &cellRanges, const QString &str,
                             const QString &htmlStr, HCellData *p = nullptr);
    // False for rich-text cells, which have their own editor.
    virtual bool isAllowEditCell(const HCell &cell);

    // Passed on to the undo store only while the workbook records steps.
    void addStep(HOperationStep::HStepType stepType, HOperateState state, const HCell &bCell,
                 const HCell &eCell, const HCell &bCell1 = HCell(), const HCell &eCell1 = HCell());
    // Raises the row to the height of the cell's text laid out in the cell's
    // width; never lowers it. Creates the record when missing.
    void adaptTextRowHeight(int column, int row);
    // adaptTextRowHeight for every record of the data area, row by row.
    void adaptTextRowHeightAllCells();
    // Tiles the selection with copies of the source block's formats, block
    // row by block row from the selection's begin cell.
    void setSelCellsFormat(const HCell &srcBCell, const HCell &srcECell);

    void setSelCellBKColor(const HCellRanges &cellRanges, QRgb color);
    QRgb getSelCellBKColor() const;
    void setSelFont(const HCellRanges &cellRanges, const HFont &font);
    const HFont *getSelFont() const;
    void setSelFontColor(const HCellRanges &cellRanges, QRgb rgb);
    QRgb getSelFontColor() const;
    void setSelCellHided(const HCellRanges &cellRanges, bool b);
    bool isSelCellHided() const;
    // With b set, a non-empty text of a cell that is not rich text and does
    // not begin with "=" gets a leading "=".
    void setSelCellExpression(const HCellRanges &cellRanges, bool b);
    bool isSelCellExpression() const;
    void setSelCellShowZero(const HCellRanges &cellRanges, bool b);
    bool isSelCellShowZero() const;
    void setSelCellNullConvertStr(const HCellRanges &cellRanges, const QString &str);
    QString getSelCellNullConvertStr() const;
    void setSelCellAdaptTextHeight(const HCellRanges &cellRanges, bool b);
    bool isSelCellAdaptTextHeight() const;
    void setSelCellExtendH(const HCellRanges &cellRanges, bool b);
    bool isSelCellExtendH() const;
    void setSelCellExtendV(const HCellRanges &cellRanges, bool b);
    bool isSelCellExtendV() const;
    void setSelCellHyperlink(const HCellRanges &cellRanges, const QString &hyperlink);
    QString getSelCellHyperlink() const;
    void setSelCellsType(const HCellRanges &cellRanges, HStyle::HCellType cellType);
    HStyle::HCellType getSelCellsType() const;
    void setSelCellsProperty(const HCellRanges &cellRanges, unsigned short property);
    unsigned short getSelCellsProperty() const;
    void setSelCellsDataType(const HCellRanges &cellRanges, QVariant::Type dataType);
    QVariant::Type getSelCellsDataType() const;
    void setSelCellsImageAlignX(const HCellRanges &cellRanges, Qt::AlignmentFlag flag);
    Qt::AlignmentFlag getSelCellsImageAlignX() const;
    void setSelCellsImageAlignY(const HCellRanges &cellRanges, Qt::AlignmentFlag flag);
    Qt::AlignmentFlag getSelCellsImageAlignY() const;
    void setSelCellsMemo(const HCellRanges &cellRanges, const QString &memo);
    QString getSelCellsMemo() const;
    void setSelCellsAdaptImageSize(const HCellRanges &cellRanges, bool b);
    bool isSelCellsAdaptImageSize() const;
    void setSelCellsRawImageScale(const HCellRanges &cellRanges, bool b);
    bool isSelCellsRawImageScale() const;
    void setSelCellComment(const HCellRanges &cellRanges, const QString &comment);
    QString getSelCellComment() const;
    // ---- Slots: in-grid formulas ----
    // True when the text, ranges expanded, evaluates without error.
    virtual bool checkExpressionVaild(const QString &text) const;
    // ---- Slots: structural edits ----
    // Counts are numbers of rows or columns; the index is clamped into
    // 1..count (the header is never edited; the count appends). New columns
    // carry column attribute 0 (60 pixels), new rows row attribute 0.
    virtual void insertColumn(int index, int count);
    virtual void insertRow(int index, int count);
    // Move records and merged groups and insert the handles; references are
    // not touched.
    virtual void insertColumn_i(int index, int count);
    virtual void insertRow_i(int index, int count);
    // Rows (columns) beyond the last are ignored; the header and one data
    // row (column) always remain: removing every data row keeps row 1.
    virtual void removeColumn(int index, int count);
    virtual void removeRow(int index, int count);
    // adjustSingleCellAllExpr for every record, rows then columns ascending.
    virtual void adjustAllExpr(int c0, int r0, int dx, int dy);
    // Shifts the expression text (when the record is an expression cell) and
    // the hyperlink of one record.
    virtual void adjustSingleCellAllExpr(HCellData *p, int c0, int r0, int dx, int dy);
    // Shifts the cell references of str in place: columns >= c0 by dx and
    // rows >= r0 by dy (a threshold of -1 shifts nothing on its axis). A
    // negative offset means the -dx columns (-dy rows) from the threshold on
    // were removed: a reference into them becomes "#REF!", a range with one
    // end in them shrinks to the remaining cells, and a range lying wholly
    // in them becomes "#REF!". A reference (or range end) moved past the
    // last column or row a loader accepts (16384, 1048576) also becomes
    // "#REF!" (a range then as a whole). Not references, and left as they
    // are: runs naming a cell past that last column or row (TOTAL2, PAGE12,
    // A2147483647), runs inside quoted literals, runs followed by "("
    // (function names) or by "!" (sheet names), runs naming a sheet of the
    // workbook or listed in `excluded`, A$1 forms, and references qualified
    // with another sheet's name (Sheet2!A1).
    virtual void adjustExprStr(QString &str, int c0, int r0, int dx, int dy,
                               QSet<QString> *excluded);

    // Nothing when bCell equals eCell. With isCreateCell the records inside
    // the range but the begin cell's are deleted and overlapping groups are
    // removed first. p (default: the begin cell's record, created when
    // missing) receives the merged-group mark.
    void mergeCells(const HCell &bCell, const HCell &eCell, bool isCreateCell = true,
                    HCellData *p = nullptr);
    void mergeSelCells();
    // Removes every group overlapping the range and clears the mark of each
    // removed group's begin record; records and contents stay.
    void unmergeCells(const HCell &bCell, const HCell &eCell);
    void unmergeSelCells();
    // Every group, begin cell to end cell (the registry's own map).
    const QMap<HCell, HCell> &getAllGroupCells() const;
    // With isDelGroups the overlapping groups go first. Then every record of
    // the range is deleted (isDelFormat) or only loses its text.
    void removeCellData(int bCol, int bRow, int eCol, int eRow, bool isDelFormat = false,
                        bool isDelGroups = false);
    // removeCellData over the bounding range of the selection.
    void removeSelCellData(bool isDelFormat = false, bool isDelGroups = false);
    // Moves each merged group whose first column or row is hidden to its
    // first visible column and row; the content is copied there.
    void adjustPositionOfGroupCell();
    // ---- Slots: geometry ----
    // What a mouse press at (x, y) would start (HPrepareOperateState): resize
    // or select rows in the header column, columns in the header row, the
    // fill handle, a drag of the selection on its border, else select. The
    // cell under the point (a merged group's top-left) and its column and
    // row go to the non-null outputs; near a top (left) border the reported
    // row (column) is the previous one, whose lower (right) edge is meant.
    virtual int getPreOperateState(int x, int y, HCell *cell, int *column, int *row) const;
    // ---- Slots: cell drawing ----
    // The cell's shown text in its font, colour and alignment inside the
    // margins, clipped to rect; sig_drawCellText (with signalRect) may change
    // the text first. Cells without alignment flags: numbers, currency and
    // percent right and vertically centred, the rest top left.
    // A number (a number, currency, finance or percent cell showing a digit)
    // is drawn on one line, whole, or as "###" when it is wider than the
    // cell, with a warning naming the cell while printing.
    virtual void drawCellShowText(QPainter &painter, int column, int row, const QRectF &rect,
                                  const QRectF &signalRect, const HCellData *cell,
                                  QString &text);
    static bool isNumberShown(const HCellData *cell, const QString &text);
    // Replaces text by the mark when it is wider than textRect in the
    // painter's font.
    void markNumberThatDoesNotFit(QPainter &painter, int column, int row,
                                  const QRectF &textRect, QString &text);
    // Always on screen; while printing as the page set-up's cell-line option.
    virtual bool isDrawCellLine() const;
    // ---- Slots: special renderers ----
    // The cell's picture (m_bkPic) placed by its image alignment or fitted
    // to the cell, inside the margins and clipped to clipRect; nothing for
    // an index outside the picture pool.
    virtual void drawDataCellBkPic(QPainter &painter, int column, int row, QRectF clipRect,
                                   QRectF pictureRect, const HCellData *cell);
    // Small marks at the bottom left of a cell (red for conditional
    // properties, teal for hyperlinks) for derived sheets to call.
    virtual void drawCondPropertyTag(QPainter &painter, const QRectF &rect);
    virtual void drawHyperlinkTag(QPainter &painter, const QRectF &rect);
    // ---- Slots: pagination ----
    // The printable width and height of a page in pixels (paper less margins
    // at g_logicalDpiX and g_logicalDpiY); null outputs are skipped.
    virtual void calcPageInfo_i(double *width, double *height);
    // The printable size, and only the manual breaks from the first data
    // column and row on become page lines; no page line is cleared.
    virtual void calcPageInfoByFixedRowCol(double *width, double *height);
    // One page line with the workbook's manual or automatic page-line pen.
    virtual void drawPageLine(QPainter &painter, QPointF &from, QPointF to, bool manual);
    // The page lines of the visible columns and rows, clipped to the visible
    // cells; none at the begin column or row.
    virtual void drawPageLines(QPainter &painter);
    // The shown text of a cell by its type; "" for a null record.
    virtual QString getDataCellShowText(int column, int row, const HCellData *cell);
    // "" for a cell without a record.
    virtual QString getDataCellShowText(int column, int row);
    // The shown form of a given text under the record's type; currency and
    // percent are formatted whether the workbook prints or not. (column, row)
    // only pick the control options of widget cells.
    virtual QString getDataCellShowText(const QString &text, int column, int row,
                                        const HCellData *cell);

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
    // Where the rows of m_cellDataMap live; declared after the map and
    // emptied by the destructor before the store goes.
    HRowCellMapStore m_rowStore;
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
    // ---- Members: pagination ----
    int m_designFixedColumnCount = 0;
    int m_designFixedRowCount = 0;
    HSheetExpression m_sheetExpression {this};

private:
    // The row map for a row that has none yet, entered in the cell map.
    HCellDataMap::iterator insertRowCellMap(int row);

    // A record's custom data go back to the workbook, the only one that can
    // free them, before the record is deleted; nothing while the sheet is
    // being destroyed (the workbook hands them back itself before its sheets
    // go, and its derived part may be gone by then).
    void releaseCustomData(HCellData *p);
    bool m_destroying = false;

    // The row the cell map last made, so that its spare room can be given
    // back once a fill moves on to the next row: a sheet filled row after
    // row then keeps its rows at their exact size. Only a hint; a row
    // re-keyed or removed since costs nothing but a needless squeeze.
    int m_lastNewRow = -1;

    friend class HCellBatchPainter;
    // The run of cells being drawn on this sheet's behalf, while one is.
    HCellBatchPainter *m_cellBatch = nullptr;
    // format(text, cell), through the run's memo of shown texts while a run
    // that has one draws on this thread. Formats whose result depends on
    // the text and the cell's format index only.
    QString memoized(int kind, const QString &text, const HCellData *cell,
                     QString (*format)(const QString &, const HCellData *)) const;

    void setRepeatedRowType(int first, int last, HStyle::HRepeatedRowType type);
    // Visible width of a column (0 when hidden), by handle, no range test.
    int visibleColumnWidth(int column) const;
    int visibleRowHeight(int row) const;
};

// Deletes the record when there is one, nulls the pointer and counts it off.
void deleteCellDataObject(HCellData *&p);
