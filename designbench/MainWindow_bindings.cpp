// The main window's buttons that bind the selection to data, and those that
// hand descriptors (conditions, repaint regions, write-back, data checks,
// input controls) to the report widget.
#include "designbench/MainWindow.h"

#include <QDebug>
#include <QDir>

#include "tabulex/engine/HDBStyle.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HCondProperty.h"
#include "tabulex/template/HControlInfo.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDataCheckInfo.h"
#include "tabulex/template/HRepaintRegionInfo.h"
#include "tabulex/template/HUploadSqlInfo.h"

namespace {
// Turns button clicks into calls on the report widget, which set cell bindings on the selection or
// hand over descriptors built on the spot. Handlers that use the widget get it from report() with
// a label text, and a null return makes them do nothing. New bindings start from binding(), which
// fills only source and field, while setAttribution() reworks the binding already there. Repaint
// regions and input controls travel as JSON text; write-back and data-check entries are appended
// directly to lists the widget exposes.
HDBCellData binding(const QString &source, const QString &field)
{
    HDBCellData data;
    data.setDataSourceName(source);
    data.setFieldName(field);
    return data;
}
} // namespace

// ---- Database bindings of the selection ----

void MainWindow::on_pushButton_28_clicked()
{
    HTabulex *t = report("字段1");
    if (!t)
        return;
    HDBCellData data = binding(QStringLiteral("ds1"), QStringLiteral("deviceID"));
    // The helper leaves the attribution alone, so grouping is added here, before the data goes to
    // the widget.
    data.setDataAttribution(HDBStyle::DataAttribution_Group);
    t->setDBCellData(data);
    t->setSelCellsBarCodeType(14);
}

void MainWindow::on_pushButton_34_clicked()
{
    // No attribution is set, so this binding keeps the one a default-constructed HDBCellData has.
    if (HTabulex *t = report("字段2"))
        t->setDBCellData(binding(QStringLiteral("ds3"), QStringLiteral("地区")));
}

void MainWindow::on_pushButton_43_clicked()
{
    HTabulex *t = report("设置字段");
    if (!t)
        return;
    HDBCellData data = binding(editText("lineEdit_1"), editText("lineEdit_2"));
    data.setDataAttribution(HDBStyle::DataAttribution_Group);
    // toInt() gives 0 for empty or non-numeric text, so "12" sets 12 while "abc" sets 0 without
    // any message.
    data.setMinRecordCount(editText("lineEdit_13").toInt());
    t->setDBCellData(data);
}

// Reads the current binding, changes the attribution and possibly the statistic, and writes it
// back, so the source and field set earlier survive. The number is cast unchecked, so callers must
// pass an HDBStyle attribution value.
void MainWindow::setAttribution(int attribution, const QString &statistic)
{
    HTabulex *t = report(attribution == HDBStyle::DataAttribution_Group  ? "分组"
                         : attribution == HDBStyle::DataAttribution_List ? "列表"
                                                                         : "统计");
    if (!t)
        return;
    HDBCellData data = t->getDBCellData();
    data.setDataAttribution(static_cast<HDBStyle::HDataAttribution>(attribution));
    if (attribution == HDBStyle::DataAttribution_Statistics) {
        // Only the five codes choose a statistic; any other text keeps the
        // one the binding had.
        static const char *const codes[] = {"1", "2", "3", "4", "5"};
        // The whole text must match: "3" is found at index 2, while "03", " 3" or "6" match
        // nothing.
        for (int i = 0; i < 5; ++i) {
            if (statistic == QLatin1String(codes[i])) {
                // Codes count from 1 and the index from 0, hence i + 1: "3" at index 2 becomes
                // statistic type 3.
                data.setStatisticType(static_cast<HDBStyle::HStatisticsType>(i + 1));
                break;
            }
        }
    }
    t->setDBCellData(data);
}

void MainWindow::on_pushButton_44_clicked()
{
    setAttribution(HDBStyle::DataAttribution_Group);
}

void MainWindow::on_pushButton_45_clicked()
{
    setAttribution(HDBStyle::DataAttribution_List);
}

void MainWindow::on_pushButton_46_clicked()
{
    // The text goes on unchecked; when it is no known code, the cell still becomes a statistic but
    // its type stays as it was.
    setAttribution(HDBStyle::DataAttribution_Statistics, editText("lineEdit_3"));
}

void MainWindow::on_pushButton_47_clicked()
{
    if (HTabulex *t = report("不排序"))
        t->setOrderType(HDBStyle::OrderType_None);
}

void MainWindow::on_pushButton_48_clicked()
{
    if (HTabulex *t = report("升序"))
        t->setOrderType(HDBStyle::OrderType_Ascending);
}

void MainWindow::on_pushButton_49_clicked()
{
    if (HTabulex *t = report("降序"))
        t->setOrderType(HDBStyle::OrderType_Descending);
}

void MainWindow::on_pushButton_50_clicked()
{
    if (HTabulex *t = report("筛选"))
        t->setFilterExpr(editText("lineEdit_4"));
}

void MainWindow::on_pushButton_51_clicked()
{
    if (HTabulex *t = report("字典"))
        t->setDataDict(editText("lineEdit_5"), editText("lineEdit_6"), editText("lineEdit_7"));
}

void MainWindow::on_pushButton_27_clicked()
{
    if (HTabulex *t = report("分页"))
        t->setSelCellFieldPaging(true, true);
}

void MainWindow::on_pushButton_60_clicked()
{
    if (HTabulex *t = report("字段分页")) {
        t->setSelCellFieldPaging(true, true);
        // This call is the only difference from on_pushButton_27, which makes the same paging call
        // without it.
        t->setSelCellCompleteRowForLastPage(true);
    }
}

void MainWindow::on_checkBox_7_clicked()
{
    // Qt emits clicked() after the box has changed, so isChecked() gives the new state and
    // unticking sends false. The column number and checkBox_8 are read only at this moment;
    // editing them alone sends nothing from here. Non-numeric text counts as 0.
    if (HTabulex *t = report("是否分栏"))
        t->setSelCellExpandByMutliColumn(isChecked("checkBox_7"), editText("lineEdit_15").toInt(),
                                         isChecked("checkBox_8"));
}

void MainWindow::on_pushButton_32_clicked()
{
    if (HTabulex *t = report("向下扩展"))
        t->setExpandOri(HDBStyle::ExpandOri_Vertical);
}

void MainWindow::on_pushButton_33_clicked()
{
    if (HTabulex *t = report("向右扩展"))
        t->setExpandOri(HDBStyle::ExpandOri_Horizontal);
}

void MainWindow::on_pushButton_30_clicked()
{
    if (HTabulex *t = report("左父格")) {
        // The type is set to Custom before the frame call. on_pushButton_37 puts both types back
        // to Default and makes no frame call.
        t->setLeftParentCellType(HDBStyle::DataParentType_Custom);
        t->setLeftParentCellFrame();
    }
}

void MainWindow::on_pushButton_31_clicked()
{
    if (HTabulex *t = report("上父格")) {
        t->setTopParentCellType(HDBStyle::DataParentType_Custom);
        t->setTopParentCellFrame();
    }
}

void MainWindow::on_pushButton_37_clicked()
{
    if (HTabulex *t = report("默认父格")) {
        t->setLeftParentCellType(HDBStyle::DataParentType_Default);
        t->setTopParentCellType(HDBStyle::DataParentType_Default);
    }
}

void MainWindow::on_pushButton_35_clicked()
{
    if (HTabulex *t = report("无父格"))
        t->cancelParentCell();
}

void MainWindow::on_pushButton_69_clicked()
{
    if (HTabulex *t = report("图片字段")) {
        t->setImageField(isChecked("checkBox_9"));
        // The path is sent whether or not the box is ticked, so unticking does not clear it.
        t->setImagePathStr(editText("lineEdit_20"));
    }
}

void MainWindow::on_pushButton_71_clicked()
{
    if (HTabulex *t = report("收缩字段"))
        t->setRetractSubCell(true, false, true);
}

void MainWindow::on_pushButton_68_clicked()
{
    if (HTabulex *t = report("子报表"))
        t->setSubReportSheetNameList({QStringLiteral("sheet2"), QStringLiteral("sheet3")});
}

void MainWindow::on_pushButton_84_clicked()
{
    if (HTabulex *t = report("获取字段链表"))
        t->getFieldCellChain(t->getCurrDBSheet());
}

// ---- Descriptors ----

void MainWindow::on_pushButton_62_clicked()
{
    // Built and dropped: nothing takes them.
    HCondProperty odd;
    odd.setCondStr(QStringLiteral("&B3 % 2 == 1"));
    odd.addCondProperty_BKColor(HStyle::CondPropertyBKColorType_Row, QColor(Qt::red));
    odd.addCondProperty_Font(HFont(QStringLiteral("宋体"), 20, -1, false), QColor(Qt::black));
    odd.addCondProperty_AddStr(QStringLiteral("AA"), QStringLiteral("BB"), QStringLiteral("CC"));

    HCondProperty even;
    even.setCondStr(QStringLiteral("&B3 % 2 == 0"));
    even.addCondProperty_BKColor(HStyle::CondPropertyBKColorType_Row, QColor(Qt::blue));
}

void MainWindow::on_pushButton_72_clicked()
{
    HTabulex *t = report("区域联动");
    if (!t)
        return;
    HRepaintRegionInfo region;
    region.setParams(QStringLiteral("P1 = 5"));
    region.setRepaintRegions({HCell(3, 1), HCell(3, 6)});
    region.setMainSheetName(QStringLiteral("sheet1"));
    // The widget takes the regions as JSON text rather than as an object, so the region must be
    // filled completely before it is serialised.
    const QString text = region.saveToJson();
    t->setRepaintRegions(text);
    HRepaintRegionInfo readBack;
    readBack.loadFromJson(text);
}

void MainWindow::on_pushButton_79_clicked()
{
    HTabulex *t = report("填报info");
    if (!t)
        return;
    // The pointer leads to the widget's own list, so the changes below act in place and no setter
    // call follows.
    HUploadInfoList *list = t->firstSheetUploadInfoListPtr();
    if (!list)
        return;
    // Emptying the list first means a second click leaves one entry instead of two; it also drops
    // entries that came from elsewhere.
    list->clear();
    HUploadSqlInfo info;
    info.setConnName(QStringLiteral("demo"));
    info.setTableName(QStringLiteral("员工信息"));
    info.setUploadInfoName(QStringLiteral("Upload1"));
    const QString fields[] = {QStringLiteral("编号"), QStringLiteral("姓名"),
                              QStringLiteral("出生日期"), QStringLiteral("地址"),
                              QStringLiteral("邮政编码"), QStringLiteral("联系方式")};
    int column = 3; // C5 to H5
    for (const QString &field : fields) {
        HUploadItem item;
        item.setMainKey(false);
        item.setFieldName(field);
        // The column moves on after each use: the first field gets 3, the second 4, and the sixth
        // 8. Reordering the names therefore moves them to other cells.
        item.setFieldCellX(column++);
        item.setFieldCellY(5);
        info.uploadItemList().append(item);
    }
    // Appended last, once info holds its six items.
    list->append(info);
}

void MainWindow::on_pushButton_85_clicked()
{
    HTabulex *t = report("数据校验信息");
    if (!t)
        return;
    HDataCheckInfoList *list = t->firstSheetDataCheckInfoListPtr();
    if (!list)
        return;
    HDataCheckItem item;
    item.setDataCheckExpr(QStringLiteral("D5 > 200"));
    item.setErrorMessage(QStringLiteral("aaaa"));
    HDataCheckInfo info;
    info.setDataCheckInfoName(QStringLiteral("a1"));
    info.dataCheckItemList().append(item);
    // Unlike on_pushButton_79, nothing is cleared beforehand, so existing checks stay and each
    // click adds one more entry named "a1".
    list->append(info);
}

// Shared by the three control buttons. The control text serves only as the label for report() and
// does not enter the JSON.
void MainWindow::setTextControl(const char *control, bool allowNull, int controlType,
                                const QString &hint)
{
    HTabulex *t = report(control);
    if (!t)
        return;
    HTextControl text;
    text.setAllowNull(allowNull);
    text.setControlType(controlType);
    text.setHint(hint);
    QString json;
    // This saveToJson() fills the string passed to it, unlike the one of HRepaintRegionInfo, which
    // returns its text.
    text.saveToJson(json);
    t->setSelCellControlInfo(json);
}

void MainWindow::on_pushButton_80_clicked()
{
    setTextControl("控件1", false, HDBStyle::ControlType_Text, QStringLiteral("Name"));
}

void MainWindow::on_pushButton_81_clicked()
{
    setTextControl("控件2", true, HDBStyle::ControlType_Text, QStringLiteral("Job"));
}

void MainWindow::on_pushButton_82_clicked()
{
    // A date input uses the same HTextControl descriptor; only the control type tells it from a
    // text input.
    setTextControl("控件3", false, HDBStyle::ControlType_Date, QStringLiteral("Date"));
}

// ---- Connection and data-source files ----

void MainWindow::on_pushButton_38_clicked()
{
    // The path follows the working directory at the time of the click. on_pushButton_39 builds the
    // same path, so it finds this file only while that directory stays the same.
    if (HTabulex *t = report("保存连接"))
        t->saveSqlConnectToFile(QDir::currentPath() + QStringLiteral("/conn.xml"));
}

void MainWindow::on_pushButton_39_clicked()
{
    if (HTabulex *t = report("读取连接"))
        t->loadSqlConnectFromFile(QDir::currentPath() + QStringLiteral("/conn.xml"));
}

void MainWindow::on_pushButton_42_clicked()
{
    // No button here writes ds.xml, so it has to be in the working directory beforehand.
    if (HTabulex *t = report("读取数据源"))
        t->loadDataSourceFromFile(QDir::currentPath() + QStringLiteral("/ds.xml"));
}
