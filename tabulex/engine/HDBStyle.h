#pragma once
// The report library's enumerations. Their numbers travel as plain integers
// in templates, clipboard streams, parameter files and the front-end forms, so
// they never change; records store them unchecked, and a number without a
// name here is carried through unchanged. The registered enumerations can be
// printed by name through the meta-object.
#include <QObject>

class HDBStyle : public QObject
{
    Q_OBJECT

public:
    explicit HDBStyle(QObject *parent = nullptr);

    // How a bound cell turns data rows into output cells.
    enum HDataAttribution : int {
        DataAttribution_Group = 1, // one output cell per distinct value
        DataAttribution_List = 2, // one per data row
        DataAttribution_Statistics = 3, // one value over all rows
    };
    Q_ENUM(HDataAttribution)

    enum HStatisticsType : int {
        StatisticsType_Sum = 1,
        StatisticsType_Average = 2,
        StatisticsType_Max = 3,
        StatisticsType_Min = 4,
        StatisticsType_Count = 5,
    };
    Q_ENUM(HStatisticsType)

    enum HExpandOri : int {
        ExpandOri_Vertical = 1, // down
        ExpandOri_Horizontal = 2, // right
    };
    Q_ENUM(HExpandOri)

    enum HOrderType : int {
        OrderType_None = 0, // data order
        OrderType_Ascending = 1,
        OrderType_Descending = 2,
    };
    Q_ENUM(HOrderType)

    enum HDataParentType : int {
        DataParentType_None = 0,
        DataParentType_Default = 1, // found from the sheet
        DataParentType_Custom = 2, // a given cell
    };
    Q_ENUM(HDataParentType)

    // 1 is an old kind that no loader keeps: copies, assignments and the JSON
    // reader turn it into 0; only the binary reader passes it through.
    enum HDBCellType : int {
        DBCellType_Data = 0,
        DBCellType_Retired = 1,
        DBCellType_Chart = 2,
        DBCellType_SubReport = 3,
        DBCellType_Plugin = 4,
    };
    Q_ENUM(HDBCellType)

    // 1 to 16 chart kinds, then the country map and the regional maps; each
    // has a default picture. 4102 and 4123 are two different regions.
    enum HChartType : int {
        ChartType_Histogram = 1,
        ChartType_Barchart = 2,
        ChartType_Linechart = 3,
        ChartType_Pie = 4,
        ChartType_StackedHistogram = 5,
        ChartType_PercentageHistogram = 6,
        ChartType_StackedBarchart = 7,
        ChartType_PercentageBarchart = 8,
        ChartType_Areachart = 9,
        ChartType_Ringchart = 10,
        ChartType_Linebarchart = 11,
        ChartType_Hashchart = 12,
        ChartType_Radarchart = 13,
        ChartType_Temperaturechart = 14,
        ChartType_Funnelchart = 15,
        ChartType_Instrumentchart = 16,
        ChartType_ChinaMap = 4096,
        ChartType_Beijing = 4097,
        ChartType_Shanghai = 4098,
        ChartType_Tianjin = 4099,
        ChartType_Chongqing = 4100,
        ChartType_Hebei = 4101,
        ChartType_Shanxi = 4102,
        ChartType_NeiMonggol = 4103,
        ChartType_Liaoning = 4104,
        ChartType_Jilin = 4105,
        ChartType_Heilongjiang = 4106,
        ChartType_Jiangsu = 4107,
        ChartType_Zhejiang = 4108,
        ChartType_Anhui = 4109,
        ChartType_Fujian = 4110,
        ChartType_Jiangxi = 4111,
        ChartType_Shandong = 4112,
        ChartType_Henan = 4113,
        ChartType_Hubei = 4114,
        ChartType_Hunan = 4115,
        ChartType_Guangdong = 4116,
        ChartType_Guangxi = 4117,
        ChartType_Hainan = 4118,
        ChartType_Sichuan = 4119,
        ChartType_Guizhou = 4120,
        ChartType_Yunnan = 4121,
        ChartType_Xizang = 4122,
        ChartType_Shaanxi = 4123,
        ChartType_Gansu = 4124,
        ChartType_Ningxia = 4125,
        ChartType_Qinghai = 4126,
        ChartType_Xinjiang = 4127,
        ChartType_HongKong = 4128,
        ChartType_Macao = 4129,
        ChartType_Taiwan = 4130,
    };
    Q_ENUM(HChartType)

    // Where the pictures of an image field come from; no value is told
    // apart, the number is carried.
    enum HDBImageSource : int {
        DBImageSource_Default = 1,
    };
    Q_ENUM(HDBImageSource)

    // Error kind of a data-check rule, reported with its message; carried.
    enum HDataCheckErrorType : int {
        DataCheckErrorType_Default = 0,
    };
    Q_ENUM(HDataCheckErrorType)

    // Kind of an input control or of a report parameter. Every number
    // without a name here is a text control.
    enum HControlType : int {
        ControlType_Text = 1,
        ControlType_ComboBox = 2,
        ControlType_MultiComboBox = 3,
        ControlType_Date = 6,
        ControlType_Bool = 7,
        ControlType_Number = 8,
        ControlType_Button = 9,
        ControlType_RadioGroup = 10,
        ControlType_File = 11,
        ControlType_CustomTextComboBox = 15, // combo box that also takes free text
        ControlType_CustomRadioGroup = 16, // radio group that also takes free text
    };
    Q_ENUM(HControlType)

    // Where a combo parameter or a data-dictionary control takes its choices;
    // other numbers are carried.
    enum HComboDSType : int {
        ComboDSType_DataSource = 1, // a data source: show field and key field
        ComboDSType_Custom = 2, // the custom choice list
    };
    Q_ENUM(HComboDSType)

    // Kinds the front end tells apart; the library only carries the numbers
    // from the control text to the front-end form, so none is named.
    enum HControlEventType : int {};
    enum HButtonControlType : int {};
};
