#pragma once
// The grid library's enumerations. Their numbers are stored in templates,
// clipboard streams and undo steps, so they never change; the registered ones
// can be printed by name through the meta-object.
#include <QObject>

class HStyle : public QObject
{
    Q_OBJECT

public:
    explicit HStyle(QObject *parent = nullptr);

    enum HErrorCode : int {
        ExpressionCircleError = 1,
    };
    Q_ENUM(HErrorCode)

    // The library's own bits, not Qt's (top is 16 here, 0x20 in Qt): drawing
    // code translates them. A new cell is AlignFlagLeft | AlignFlagVCenter (65).
    enum HAlignFlag : int {
        AlignFlagDefault = 0,
        AlignFlagLeft = 1,
        AlignFlagRight = 2,
        AlignFlagHCenter = 4,
        AlignFlagTop = 16,
        AlignFlagBottom = 32,
        AlignFlagVCenter = 64,
        AlignFlagShrink = 256,
        AlignFlagCenter = AlignFlagHCenter | AlignFlagVCenter,
    };
    // Both registered, so QMetaEnum::fromType works with the single flag and
    // with the flags type.
    Q_ENUM(HAlignFlag)
    Q_DECLARE_FLAGS(HAlignFlags, HAlignFlag)
    Q_FLAG(HAlignFlags)

    // Below 256 the display format of a value, from 256 on an in-cell widget.
    enum HCellType : int {
        Unknown = 0,
        Text = 1,
        Number = 2,
        RichText = 3,
        DateType = 4,
        TimeType = 5,
        CurrencyType = 6,
        Finance = 7,
        Percent = 8,
        DecliningLine = 9,
        BarCode = 10,
        ProgressBar = 11,
        Button = 256,
        RadioButton = 257,
        CheckBox = 258,
        ComboBox = 259,
        ComboEdit = 260,
        NumericEdit = 261,
        DateWidget = 262,
        DateTimeWidget = 263,
        FileButton = 264,
    };
    Q_ENUM(HCellType)

    // Same numbers as Qt::PenStyle for 0-5. Streams may carry other numbers,
    // hence the fixed underlying type.
    enum HPenStyle : int {
        NoPen = 0,
        SolidLine = 1,
        DashLine = 2,
        DotLine = 3,
        DashDotLine = 4,
        DashDotDotLine = 5,
    };
    Q_ENUM(HPenStyle)

    // Which border lines an operation on a range touches: one side of every
    // cell, all sides of all cells, the outline, or the lines between cells.
    enum HSideType : int {
        LeftSide = 0,
        RightSide = 1,
        TopSide = 2,
        BottomSide = 3,
        AllSide = 4,
        OutSide = 5,
        InSide = 6,
    };
    Q_ENUM(HSideType)

    // Border thickness class: 0.6, 1.2 or 1.8 points (see getLineWidth).
    enum HLineWidthType : int {
        LineWidthType1 = 0,
        LineWidthType2 = 1,
        LineWidthType3 = 2,
    };
    Q_ENUM(HLineWidthType)

    enum HSheetType : int {
        SheetType_Data = 1,
        SheetType_PageHeader = 2,
        SheetType_PageFooter = 3,
        SheetType_Form = 4,
    };
    Q_ENUM(HSheetType)

    enum HCondPropertyType : int {
        CondPropertyType_Unknown = 0,
        CondPropertyType_RowHeight = 1,
        CondPropertyType_ColWidth = 2,
        CondPropertyType_Font = 3,
        CondPropertyType_BKColor = 4,
        CondPropertyType_Frame = 5,
        CondPropertyType_AddStr = 6,
    };
    Q_ENUM(HCondPropertyType)

    enum HCondPropertyBKColorType : int {
        CondPropertyBKColorType_Cell = 0,
        CondPropertyBKColorType_Column = 1,
        CondPropertyBKColorType_Row = 2,
    };
    Q_ENUM(HCondPropertyBKColorType)

    enum HShapeOperateState : int {
        shapeOSNone = 0,
        shapeOSControlPoint = 1,
        shapeOSControlMove = 2,
    };
    Q_ENUM(HShapeOperateState)

    // Kept in row attributes; set by the sheet's repeated-row operations.
    enum HRepeatedRowType : int {
        RepeatedRowType_None = 0,
        RepeatedRowType_HeadRow = 1,
        RepeatedRowType_RowRegion = 2,
        RepeatedRowType_FootRow = 3,
    };
};

Q_DECLARE_OPERATORS_FOR_FLAGS(HStyle::HAlignFlags)

// What a mouse press at a point would start, as the sheet's hit test reports
// it. The grid sheet never reports 0, 6 or 9, but the cursor table maps every
// number from 0 to 9.
enum HPrepareOperateState : int {
    PreOperateNone = 0,
    PreOperateSelectCells = 1,
    PreOperateResizeColumn = 2, // near a column boundary in the column header
    PreOperateResizeRow = 3, // near a row boundary in the row header
    PreOperateSelectColumns = 4, // in the column header
    PreOperateSelectRows = 5, // in the row header
    PreOperateMoveSelection = 7, // on the narrow ring along the selection frame
    PreOperateFill = 8, // on the fill handle at the selection's corner
};

// What the workbook is doing, and in undo steps which kind of change a step
// records. 0-8 are interaction states; 2, 3, 7 and 8 double as undo kinds, and
// the numbers from 11 on are undo kinds only.
enum HOperateState : int {
    OperateIdle = 0,
    OperateEditCell = 1,
    OperateResizeColumns = 2, // undo: column widths
    OperateResizeRows = 3, // undo: row heights
    OperateSelectColumns = 4,
    OperateSelectRows = 5,
    OperateSelectCells = 6,
    OperateMoveSelection = 7,
    OperateFill = 8,
    OperateInsertColumns = 11,
    OperateInsertRows = 12,
    OperateAppendColumns = 13,
    OperateAppendRows = 14,
    OperateRemoveColumns = 15,
    OperateRemoveRows = 16,
    OperateFixedCounts = 17, // fixed and foot row and column counts
    OperateMerge = 18,
    OperateUnmerge = 19,
    OperateCellTypeProperty = 21,
    OperateText = 22, // also the end of an in-cell edit
    OperateBkColor = 23,
    OperateBkPicture = 24,
    OperateAlignment = 25,
    OperateFont = 26,
    OperateBorders = 27,
    OperateHiddenData = 28,
    OperateExpressionFlag = 29,
    OperateShowZero = 30,
    OperateFormatPainter = 31,
    OperateCut = 32,
    OperatePaste = 33,
    OperateRemoveData = 34, // also the report library's binding changes
};
