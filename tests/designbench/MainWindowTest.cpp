/*
 * Operates the design bench's main window by clicking buttons and check boxes found by object
 * name, then reads the effect back from the report widget. Bench sets up a window in a platform
 * folder with B2:C3 selected, and the largest test runs a table in which each row names a control,
 * a preparation, a reader and the expected text. FakeChooser and ModalCloser answer dialogs so
 * that no click waits for a person, and MessageRecorder collects debug output. Globals such as
 * g_fileName and the header and footer flags are process-wide, so Bench resets them before init.
 */
#include "designbench/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDrag>
#include <QMimeData>
#include <QTest>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "designbench/HChooser.h"
#include "designbench/HFieldDrag.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HControlInfo.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDataCheckInfo.h"
#include "tabulex/template/HRepaintRegionInfo.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/template/HUploadSqlInfo.h"
#include "tests/support/TestSupport.h"

namespace {

// ---- Debug output of the window ----

QStringList s_messages;

// Qt takes a plain function as message handler, with no place for an object pointer, which is why
// the lines go into a file-level list. The previous handler is not called, so recorded messages
// are not printed.
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_messages << message;
}

// Records every message while it lives.
class MessageRecorder
{
public:
    MessageRecorder()
    {
        // The list is shared by all recorders and emptied here, so a recorder started inside
        // another one's lifetime would wipe what the outer one had collected.
        s_messages.clear();
        m_previous = qInstallMessageHandler(recordMessage);
    }
    // Puts back the handler found at construction, so nested recorders have to end in the reverse
    // order of their start.
    ~MessageRecorder() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages; }

private:
    QtMessageHandler m_previous = nullptr;
};

// ---- Dialog stand-ins ----

// Answers the file and font dialogs with preset choices and keeps what each
// dialog was asked.
class FakeChooser : public HChooser
{
public:
    // Registers itself for as long as it lives. The tests declare it before any Bench, so the
    // window is gone before the registration is taken back.
    FakeChooser() { setChooser(this); }
    ~FakeChooser() override { setChooser(nullptr); }

    QString openFileName(QWidget *, const QString &title, const QString &folder,
                         const QString &filter) override
    {
        // Question text in the form title|folder|filter, in call order; the open and save calls
        // write the same form, so a test can compare the whole list.
        asked << title + '|' + folder + '|' + filter;
        // An empty answer plays a cancelled dialog, which is also what a test gets before it sets
        // one.
        return answer;
    }
    QString saveFileName(QWidget *, const QString &title, const QString &folder,
                         const QString &filter) override
    {
        asked << title + '|' + folder + '|' + filter;
        return answer;
    }
    bool chooseFont(const QFont &dialogFont, QFont *chosen) override
    {
        // Records the font the dialog was to start from, such as 幼圆 12; the chosen one comes from
        // the preset, and the result true stands for OK.
        asked << dialogFont.family() + ' ' + QString::number(dialogFont.pointSize());
        *chosen = font;
        return true;
    }

    QString answer;
    QFont font;
    QStringList asked;
};

// Closes the next modal dialog with reject() as soon as it runs and keeps
// its class name.
class ModalCloser
{
public:
    ModalCloser()
    {
        // A click that opens a modal dialog does not return until the dialog closes, so the
        // closing has to come from a timer that fires in the dialog's own event loop.
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The ticks are never reset, so the limit covers the closer's whole life and not each
            // dialog: 500 ticks of 20 ms.
            if (++m_ticks > 500) { // ten seconds: give up rather than hang
                m_timer.stop();
                return;
            }
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                // The name is taken before reject, while the dialog is certain to exist. The timer
                // keeps running afterwards, so a further dialog would be closed and listed too.
                closed << QString::fromLatin1(dialog->metaObject()->className());
                dialog->reject();
            }
        });
        m_timer.start();
    }
    QStringList closed;

private:
    QTimer m_timer;
    int m_ticks = 0;
};

// ---- The fixture widget ----

// A main window after init with g_fileName empty, the working directory a
// platform folder of its own, B2:C3 selected on the first sheet.
struct Bench {
    Bench()
    {
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(platform.platformPath());
        g_fileName.clear();
        // A flag left set by an earlier test would turn the first click on the header or footer
        // button into a removal.
        g_isPageHeaderOpen = g_isPageFooterOpen = g_isSelCellHided = false;
        // Runs after the directory change because the platform and parameter paths are expected to
        // be the working directory, as the init test below confirms.
        window.init();
        t = window.currentReport();
        t->setCurrentSheet(0);
        // Two rows by two columns, which is where the +2 and -2 in the expected sizes come from.
        t->setSelBeginEndCell(0, HCell(2, 2), HCell(3, 3));
    }
    // The platform folder puts the platform path back; the parameter-file
    // folder that init set goes back here.
    ~Bench()
    {
        // The body runs before the members are destroyed, so the process has left the platform
        // folder by the time PlatformDir goes.
        QDir::setCurrent(m_previousDir);
        g_platformParamFilePath = m_previousParamPath;
    }

    // ASSERT returns from this function alone: a wrong name marks the test as failed but the
    // caller carries on. click() works on a window that was never shown, and on a check box it
    // switches the state before the slot runs.
    void click(const char *name, int times = 1)
    {
        auto *button = window.findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        for (int i = 0; i < times; ++i)
            button->click();
    }
    void setEdit(const char *name, const QString &text)
    {
        window.findChild<QLineEdit *>(QString::fromLatin1(name))->setText(text);
    }
    // setChecked emits toggled but not clicked, so a slot bound to clicked stays quiet; a row can
    // set a box as input without starting its action.
    void setBox(const char *name, bool on)
    {
        window.findChild<QCheckBox *>(QString::fromLatin1(name))->setChecked(on);
    }
    QString path(const QString &name) const { return platform.platformPath() + '/' + name; }

    // The workbook as its template file: what a control that changes nothing
    // must leave as it was.
    QByteArray saved()
    {
        const QString file = path(QStringLiteral("snapshot.cel"));
        t->saveToFile(file);
        return TestSupport::readFile(file);
    }

    // The order of the members matters: the platform folder is made before the window and
    // destroyed after it, and the old parameter path below is copied before the constructor body
    // calls init, which changes it.
    TestSupport::PlatformDir platform;
    QString m_previousDir;
    QString m_previousParamPath = g_platformParamFilePath;
    MainWindow window;
    // Borrowed from the window, whose child it is. It keeps pointing at the first report if a test
    // calls init again.
    HTabulex *t = nullptr;
};

QString flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// One line for a binding, for example ds.amount attr 1 stat 1 min 5, so a row sees a change in any
// of the five parts, including one that should have stayed.
QString binding(const HDBCellData &d)
{
    return d.dataSourceName() + '.' + d.fieldName() + " attr " + QString::number(d.dataAttribution())
        + " stat " + QString::number(d.statisticType()) + " min "
        + QString::number(d.minRecordCount());
}

QString lineStyle(HTabulex &t, HStyle::HSideType side)
{
    // Start values for the pointer outputs below. The width is fetched since the call has a place
    // for it, but is left out of the text.
    HStyle::HPenStyle style = HStyle::HPenStyle(0);
    HStyle::HLineWidthType width = HStyle::LineWidthType1;
    QColor color;
    t.getSelCellLineStyle(side, &style, &width, &color);
    return QString::number(style) + ' ' + color.name();
}

QString control(HTabulex &t)
{
    // The result is owned here and freed on return. A null one becomes none, so that a row can
    // read the cell before the click as well as after it.
    std::unique_ptr<HControlInfo> info(HControlInfo::getControlInfoByJson(t.controlInfo(), &t));
    if (!info)
        return QStringLiteral("none");
    return QString::number(info->controlType()) + " null " + flag(info->isAllowNull()) + ' '
        + info->hint();
}

QString uploads(HTabulex &t)
{
    QStringList out;
    // A text such as demo/员工信息/Upload1: 编号@C5 gives connection, table and upload name, then field
    // and cell; a star would mark a main key. A second upload would follow after a bar, so the
    // replaced row proves that clicking twice leaves one.
    for (const HUploadSqlInfo &info : *t.firstSheetUploadInfoListPtr()) {
        QStringList items;
        for (const HUploadItem &item : info.uploadItemList())
            items << item.fieldName() + '@' + HSheet::HCellToCellIndex(item.fieldCell())
                    + (item.isMainKey() ? "*" : "");
        out << info.connName() + '/' + info.tableName() + '/' + info.uploadInfoName() + ": "
                + items.join(' ');
    }
    return out.join(" | ");
}

QString dataChecks(HTabulex &t)
{
    QStringList out;
    // Entries are joined in list order without removing duplicates, so the second click of the
    // appended row shows as the same text twice.
    for (const HDataCheckInfo &info : *t.firstSheetDataCheckInfoListPtr()) {
        QStringList items;
        for (const HDataCheckItem &item : info.dataCheckItemList())
            items << item.dataCheckExpr() + " -> " + item.errorMessage();
        out << info.dataCheckInfoName() + ": " + items.join(", ");
    }
    return out.join(" | ");
}

QString repaintRegion(HTabulex &t)
{
    HRepaintRegionInfo info;
    // The report keeps the region as JSON, so it is parsed into a local object first; the text
    // then gives parameters, main sheet and cells, as in P1 = 5|sheet1|C1 C6.
    info.loadFromJson(t.repaintRegions());
    QStringList cells;
    for (const HCell &cell : info.constRepaintRegions())
        cells << HSheet::HCellToCellIndex(cell);
    return info.params() + '|' + info.mainSheetName() + '|' + cells.join(' ');
}

QString merged(HTabulex &t)
{
    // B2 and C3 are opposite corners of the selection and D4 lies just outside it, so a merge that
    // stopped short or spread too far changes one of the flags.
    const HCellGroups *groups = t.getCurrSheet()->getCellGroups();
    return QStringLiteral("B2 ") + flag(groups->isCellGroup(HCell(2, 2))) + " C3 "
        + flag(groups->isCellGroup(HCell(3, 3))) + " D4 " + flag(groups->isCellGroup(HCell(4, 4)));
}

QString sheets(HTabulex &t)
{
    // The type belongs to the current sheet, so this also shows that adding a header or footer
    // makes the new sheet current: 2 for the header, 3 for the footer.
    return QString::number(t.sheetCount()) + " sheets, current type "
        + QString::number(t.getCurrSheet()->sheetType());
}

QString size(HTabulex &t)
{
    return QString::number(t.getSheetColumnCount(0)) + 'x' + QString::number(t.getSheetRowCount(0));
}

} // namespace

// ---- The form ----

TEST(MainWindowTest, FormHoldsItsWidgetsCaptionsAndPresets)
{
    MainWindow window;
    EXPECT_EQ(window.objectName(), QStringLiteral("MainWindow"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("MainWindow"));
    EXPECT_EQ(window.size(), QSize(1593, 755));
    // No report exists until init, which is what the slots have to cope with on a bare window.
    EXPECT_EQ(window.currentReport(), nullptr);
    ASSERT_NE(window.centralWidget(), nullptr);
    EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("centralWidget"));
    EXPECT_EQ(window.menuBar()->objectName(), QStringLiteral("menuBar"));
    EXPECT_EQ(window.statusBar()->objectName(), QStringLiteral("statusBar"));
    auto *toolBar = window.findChild<QToolBar *>(QStringLiteral("mainToolBar"));
    ASSERT_NE(toolBar, nullptr);
    EXPECT_EQ(window.toolBarArea(toolBar), Qt::TopToolBarArea);

    QWidget *central = window.centralWidget();
    // The widgets stand at fixed places; a layout on the central widget would move them.
    EXPECT_EQ(central->layout(), nullptr);
    EXPECT_EQ(central->findChildren<QPushButton *>().size(), 93);
    EXPECT_EQ(central->findChildren<QCheckBox *>().size(), 9);
    EXPECT_EQ(central->findChildren<QLineEdit *>().size(), 20);
    EXPECT_EQ(central->findChildren<QLabel *>().size(), 13);
    ASSERT_EQ(central->findChildren<QComboBox *>().size(), 1);
    QStringList chartKinds;
    const QComboBox *combo = central->findChild<QComboBox *>(QStringLiteral("comboBox"));
    for (int i = 0; i < combo->count(); ++i)
        chartKinds << combo->itemText(i);
    EXPECT_EQ(chartKinds.join(' '),
              QStringLiteral("柱状图 条形图 折线图 饼图 组合图 雷达 温度图 散列图"));

    // Blanks in captions are part of them.
    const struct {
        const char *object;
        const char *caption;
    } captions[] = {
        {"pushButton", "增加行列"},       {"pushButton_2", "删除列"},
        {"pushButton_19", "删除行"},      {"pushButton_20", "删除列"},
        {"pushButton_58", " 隐藏单元格"}, {"pushButton_59", "PushButton"},
        {"pushButton_90", "PushButton"},  {"pushButton_93", "xlsx不"},
        {"pushButton_88", "输出json"},    {"pushButton_18", "comeback"},
        {"pushButton_78", "转换文件格式"}, {"pushButton_85", "数据校验信息"},
        {"pushButton_86", "数据校验"},    {"pushButton_40", "test"},
        {"checkBox", "是否显示图例"},     {"checkBox_2", "是否显示0值"},
        {"checkBox_3", "行后分页"},       {"checkBox_4", "自适应文本"},
        {"checkBox_5", "横向伸展 "},      {"checkBox_6", "纵向伸展 "},
        {"checkBox_7", "是否分栏"},       {"checkBox_8", "先列后行"},
        {"checkBox_9", "图片字段"},       {"label_4", "1:sum 2:avg 3:Max 4:Min 5:Count"},
        {"label", "数据源："},            {"label_3", "minRecord:"},
        {"label_5", "数据字典数据源："},  {"label_6", "实际字段名:"},
        {"label_7", "显示字段名:"},       {"label_8", "图表类型："},
        {"label_13", "图表名称"},
    };
    for (const auto &c : captions) {
        SCOPED_TRACE(c.object);
        // Looked up as a plain widget because the table mixes kinds: push buttons and check boxes
        // share QAbstractButton, and the remaining rows are labels.
        QWidget *w = central->findChild<QWidget *>(QString::fromLatin1(c.object));
        ASSERT_NE(w, nullptr);
        const QString text = qobject_cast<QAbstractButton *>(w)
                                 ? qobject_cast<QAbstractButton *>(w)->text()
                                 : qobject_cast<QLabel *>(w)->text();
        EXPECT_EQ(text, QString::fromUtf8(c.caption));
    }

    const struct {
        const char *object;
        const char *preset;
    } presets[] = {
        {"lineEdit_1", "ds"}, {"lineEdit_2", ""},   {"lineEdit_13", "0"},     {"lineEdit_3", "1"},
        {"lineEdit_4", ""},   {"lineEdit_5", ""},   {"lineEdit_6", ""},       {"lineEdit_7", ""},
        {"lineEdit_15", "2"}, {"lineEdit_20", ""},  {"lineEdit_8", "ds3"},    {"lineEdit_9", "销售员"},
        {"lineEdit_10", "产品"}, {"lineEdit_11", "销量"}, {"lineEdit_12", "单位统计表"},
    };
    // The slots read these edits, so other expectations lean on the presets: with nothing typed,
    // ds in lineEdit_1 becomes the data source of ds.amount, and 2 in lineEdit_15 the column
    // number of the checkBox_7 row.
    for (const auto &p : presets) {
        SCOPED_TRACE(p.object);
        auto *edit = central->findChild<QLineEdit *>(QString::fromLatin1(p.object));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QString::fromUtf8(p.preset));
    }

    QStringList on;
    for (const QCheckBox *box : central->findChildren<QCheckBox *>()) {
        if (box->checkState() == Qt::Checked)
            on << box->objectName();
    }
    // findChildren gives the boxes in tree order; sorting frees the comparison from the order of
    // creation.
    on.sort();
    EXPECT_EQ(on.join(' '), QStringLiteral("checkBox checkBox_2 checkBox_3 checkBox_4 checkBox_9"));
}

TEST(MainWindowTest, EverySlotNamedAfterAWidgetFindsIt)
{
    std::unique_ptr<MainWindow> window;
    QStringList unmatched;
    {
        // Has to exist before the window, because Qt connects slots by name while the form is set
        // up and reports a slot without a widget at that moment. The window itself is kept outside
        // the block for the checks below.
        MessageRecorder recorder;
        window.reset(new MainWindow);
        unmatched = recorder.messages().filter(QStringLiteral("No matching signal"));
    }
    EXPECT_TRUE(unmatched.isEmpty()) << unmatched.join('\n').toStdString();

    const QMetaObject *meta = window->metaObject();
    int named = 0;
    // Starting at methodOffset leaves out what QMainWindow and its bases declare.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QString name = QString::fromLatin1(meta->method(i).name());
        if (!name.startsWith(QLatin1String("on_")))
            continue;
        ++named;
        // Cuts the three characters of on_ and the eight of _clicked: on_pushButton_2_clicked has
        // 23, so the middle 12 are left, pushButton_2.
        const QString object = name.mid(3, name.size() - 3 - int(strlen("_clicked")));
        EXPECT_TRUE(name.endsWith(QLatin1String("_clicked"))) << name.toStdString();
        EXPECT_NE(window->findChild<QAbstractButton *>(object), nullptr) << name.toStdString();
    }
    // 93 buttons and 9 check boxes, less the ones without a slot of their
    // own: pushButton_3, _4 and _59, checkBox, _3, _8 and _9.
    EXPECT_EQ(named, 93 + 9 - 7);
}

// The explicit connection runs first: with no report widget each of the two
// slots says in turn that it did nothing.
TEST(MainWindowTest, DeleteColumnButtonAppendsASheetBeforeRemovingColumns)
{
    MainWindow window;
    MessageRecorder recorder;
    window.findChild<QAbstractButton *>(QStringLiteral("pushButton_2"))->click();
    const QStringList lines = recorder.messages();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("append sheet"))) << lines[0].toStdString();
    EXPECT_FALSE(lines[1].contains(QStringLiteral("append sheet"))) << lines[1].toStdString();

    Bench bench;
    // Counted before the click. The removal is then looked for on sheet 0, although the same click
    // has just appended a second sheet.
    const int columns = bench.t->getSheetColumnCount(0);
    bench.click("pushButton_2");
    EXPECT_EQ(bench.t->sheetCount(), 2);
    EXPECT_EQ(bench.t->getSheetColumnCount(0), columns - 2); // B and C
}

// ---- Every control on the fixture widget ----

TEST(MainWindowTest, ControlsChangeTheReportWidget)
{
    using Step = std::function<void(Bench &)>;
    using Read = std::function<QString(Bench &)>;
    const Step none = [](Bench &) {};
    // Turns a reader of the report into a reader of the Bench. The function is captured by value,
    // since the parameter it came in by is gone when the returned lambda runs.
    const auto sel = [](const std::function<QString(HTabulex &)> &f) {
        return [f](Bench &b) { return f(*b.t); };
    };
    // Holds its own copy of the binding, so the step can run later, once the row's Bench exists.
    const auto bound = [](HDBCellData d) {
        return [d](Bench &b) { b.t->setDBCellData(d); };
    };
    HDBCellData listSum;
    listSum.setDataSourceName(QStringLiteral("ds"));
    listSum.setFieldName(QStringLiteral("f"));
    // List and Min print as attr 2 and stat 4. The group row thus sees 2 become 1, and the
    // statistic rows with 6 or a blank see 4 stay while the attribution becomes 3.
    listSum.setDataAttribution(HDBStyle::DataAttribution_List);
    listSum.setStatisticType(HDBStyle::StatisticsType_Min);
    const Read bindingRead = sel([](HTabulex &t) { return binding(t.getDBCellData()); });

    const struct {
        const char *name;
        const char *object;
        // One click for a plain effect; two where a row shows that the second click turns the
        // first back, replaces its result or adds to it.
        int clicks;
        // Runs on a fresh Bench before the first reading, for instance to type into an edit or to
        // give undo something to take back.
        Step before;
        Read read;
        // Plain text, or a mark starting with @ that the loop resolves, since the default sheet
        // size and the picture's path are known just at run time.
        const char *expected;
    } cases[] = {
        // sheet structure (the sheet starts with its default size)
        // appending, inserting and removing take as many lines as are selected
        {"append rows and columns", "pushButton", 1, none, sel(size), "@size+2"},
        {"insert columns", "pushButton_74", 1, none, sel([](HTabulex &t) { return QString::number(t.getSheetColumnCount(0)); }), "@cols+2"},
        {"insert rows", "pushButton_75", 1, none, sel([](HTabulex &t) { return QString::number(t.getSheetRowCount(0)); }), "@rows+2"},
        {"remove rows", "pushButton_76", 1, none, sel([](HTabulex &t) { return QString::number(t.getSheetRowCount(0)); }), "@rows-2"},
        {"remove rows of the current sheet", "pushButton_19", 1, none, sel([](HTabulex &t) { return QString::number(t.getSheetRowCount(0)); }), "@rows-2"},
        {"remove columns of the current sheet", "pushButton_20", 1, none, sel([](HTabulex &t) { return QString::number(t.getSheetColumnCount(0)); }), "@cols-2"},
        {"merge", "pushButton_3", 1, none, sel(merged), "B2 1 C3 1 D4 0"},
        {"split", "pushButton_4", 1, [](Bench &b) { b.t->mergeSelCells(); }, sel(merged), "B2 0 C3 0 D4 0"},
        {"fix rows and columns", "pushButton_12", 1, none, sel([](HTabulex &t) { return flag(t.hasFixedColRow()); }), "1"},
        {"fix rows and columns, again", "pushButton_12", 2, none, sel([](HTabulex &t) { return flag(t.hasFixedColRow()); }), "0"},
        {"fix foot row", "pushButton_87", 1, none, sel([](HTabulex &t) { return QString::number(t.getFixedFootBeginRow(0)) + '/' + QString::number(t.getFixedFootRowCount(0)); }), "7/1"},
        {"clear text", "pushButton_83", 1, [](Bench &b) { b.t->setSelCellText(QStringLiteral("x")); }, sel([](HTabulex &t) { return t.getSelCellText(); }), ""},
        // cell format
        {"alignment", "pushButton_5", 1, none, sel([](HTabulex &t) { return QString::number(int(t.getSelCellAlign())); }), "34"},
        {"background", "pushButton_6", 1, none, sel([](HTabulex &t) { return QString::number(t.getSelCellBKColor().rgba(), 16); }), "ffff0000"},
        {"borders", "pushButton_7", 1, none, sel([](HTabulex &t) { return lineStyle(t, HStyle::TopSide); }), "1 #000000"},
        {"cancel borders", "pushButton_56", 1, [](Bench &b) { b.click("pushButton_7"); }, sel([](HTabulex &t) { return lineStyle(t, HStyle::TopSide); }), "0 #000000"},
        {"outline", "pushButton_57", 1, none, sel([](HTabulex &t) { return lineStyle(t, HStyle::LeftSide); }), "1 #ff0000"},
        {"picture", "pushButton_8", 1, none, sel([](HTabulex &t) { return QString::number(t.getSelCellBkPic().width()); }), "7"},
        {"font", "pushButton_9", 1, none, sel([](HTabulex &t) { return QString::number(t.getSelCellFont().pointSize()) + ' ' + t.getSelCellFontColor().name(QColor::HexArgb); }), "17 #ff000000"},
        {"progress bar", "pushButton_16", 1, none, sel([](HTabulex &t) { return QString::number(t.getSelCellsType()); }), "11"},
        {"diagonal line", "pushButton_22", 1, none, sel([](HTabulex &t) { return QString::number(t.getSelCellsType()); }), "9"},
        {"formula", "pushButton_36", 1, none, sel([](HTabulex &t) { return flag(t.isSelCellExpression()); }), "1"},
        {"hide", "pushButton_58", 1, none, sel([](HTabulex &t) { return flag(t.isSelCellHided()); }), "1"},
        {"hide, then show", "pushButton_58", 2, none, sel([](HTabulex &t) { return flag(t.isSelCellHided()); }), "0"},
        {"picture alignment", "pushButton_67", 1, none, sel([](HTabulex &t) { return QString::number(t.getSelCellImageAlignX()) + ' ' + QString::number(t.getSelCellImageAlignY()); }), "2 64"},
        {"format brush", "pushButton_21", 1, none, sel([](HTabulex &t) { return flag(t.hasFormatBrushFrame()); }), "1"},
        {"format brush, again", "pushButton_21", 2, none, sel([](HTabulex &t) { return flag(t.hasFormatBrushFrame()); }), "0"},
        {"hyperlink", "pushButton_66", 1, none, sel([](HTabulex &t) { return t.getSelCellHyperlink(); }),
         "[\n    {\n        \"OpterationType\": 1,\n        \"Params\": \"P1=CATEGORY;P2=SERIES;P3=VALUE;P4=@{param1};P5=B3;P6='A1';\",\n        \"Templet\": \"二维码\",\n        \"WindowStyle\": 1\n    }\n]\n"},
        {"show zero off", "checkBox_2", 1, [](Bench &b) { b.t->setSelCellShowZero(true); }, sel([](HTabulex &t) { return flag(t.isSelCellShowZero()); }), "0"},
        {"adapt text off", "checkBox_4", 1, [](Bench &b) { b.t->setSelCellAdaptTextHeight(true); }, sel([](HTabulex &t) { return flag(t.isSelCellAdaptTextHeight()); }), "0"},
        {"extend across", "checkBox_5", 1, none, sel([](HTabulex &t) { return flag(t.isSelCellExtendH()); }), "1"},
        {"extend down", "checkBox_6", 1, none, sel([](HTabulex &t) { return flag(t.isSelCellExtendV()); }), "1"},
        // workbook and view
        {"undo", "pushButton_17", 1, [](Bench &b) { b.t->setSelCellBKColor(0xFF00FF00); }, sel([](HTabulex &t) { return QString::number(t.getSelCellBKColor().rgba(), 16); }), "ffffffff"},
        {"redo", "pushButton_18", 1, [](Bench &b) { b.t->setSelCellBKColor(0xFF00FF00); b.t->undo(); }, sel([](HTabulex &t) { return QString::number(t.getSelCellBKColor().rgba(), 16); }), "ff00ff00"},
        {"page header", "pushButton_23", 1, none, sel(sheets), "2 sheets, current type 2"},
        {"page header, removed", "pushButton_23", 2, none, sel([](HTabulex &t) { return QString::number(t.sheetCount()); }), "1"},
        {"page footer", "pushButton_25", 1, none, sel(sheets), "2 sheets, current type 3"},
        {"page footer, removed", "pushButton_25", 2, none, sel([](HTabulex &t) { return QString::number(t.sheetCount()); }), "1"},
        {"scroll bars", "pushButton_24", 1, none, sel([](HTabulex &t) { return flag(t.isShowScrollBarH()) + flag(t.isShowScrollBarV()); }), "00"},
        {"load file", "pushButton_15", 1, none, [](Bench &) { return g_fileName; }, "@answer"},
        {"sheet background", "pushButton_77", 1, none, sel([](HTabulex &t) { return QString::number(t.sheetBKImage().size() > 0); }), "1"},
        // bindings
        {"field 1", "pushButton_28", 1, none, sel([](HTabulex &t) { return binding(t.getDBCellData()) + " bar " + QString::number(t.getSelCellsBarCodeType()); }), "ds1.deviceID attr 1 stat 1 min 0 bar 14"},
        {"field 2", "pushButton_34", 1, none, bindingRead, "ds3.地区 attr 1 stat 1 min 0"},
        {"set field from the edits", "pushButton_43", 1, [](Bench &b) { b.setEdit("lineEdit_2", QStringLiteral("amount")); b.setEdit("lineEdit_13", QStringLiteral("5")); }, bindingRead, "ds.amount attr 1 stat 1 min 5"},
        {"group", "pushButton_44", 1, bound(listSum), bindingRead, "ds.f attr 1 stat 4 min 0"},
        {"list", "pushButton_45", 1, [listSum](Bench &b) { HDBCellData d = listSum; d.setDataAttribution(HDBStyle::DataAttribution_Group); b.t->setDBCellData(d); }, bindingRead, "ds.f attr 2 stat 4 min 0"},
        {"statistic 3", "pushButton_46", 1, [listSum](Bench &b) { b.t->setDBCellData(listSum); b.setEdit("lineEdit_3", QStringLiteral("3")); }, bindingRead, "ds.f attr 3 stat 3 min 0"},
        {"statistic 6 keeps the type", "pushButton_46", 1, [listSum](Bench &b) { b.t->setDBCellData(listSum); b.setEdit("lineEdit_3", QStringLiteral("6")); }, bindingRead, "ds.f attr 3 stat 4 min 0"},
        {"statistic blank keeps the type", "pushButton_46", 1, [listSum](Bench &b) { b.t->setDBCellData(listSum); b.setEdit("lineEdit_3", QStringLiteral(" ")); }, bindingRead, "ds.f attr 3 stat 4 min 0"},
        {"no order", "pushButton_47", 1, [](Bench &b) { b.t->setOrderType(HDBStyle::OrderType_Descending); }, sel([](HTabulex &t) { return QString::number(t.getOrderType()); }), "0"},
        {"ascending", "pushButton_48", 1, none, sel([](HTabulex &t) { return QString::number(t.getOrderType()); }), "1"},
        {"descending", "pushButton_49", 1, none, sel([](HTabulex &t) { return QString::number(t.getOrderType()); }), "2"},
        {"filter", "pushButton_50", 1, [](Bench &b) { b.setEdit("lineEdit_4", QStringLiteral("[ds].[a] > 1")); }, sel([](HTabulex &t) { return t.getFilterExpr(); }), "[ds].[a] > 1"},
        {"dictionary", "pushButton_51", 1, [](Bench &b) { b.setEdit("lineEdit_5", QStringLiteral("dict")); b.setEdit("lineEdit_6", QStringLiteral("id")); b.setEdit("lineEdit_7", QStringLiteral("name")); }, sel([](HTabulex &t) { return t.getDataDictDsName() + ' ' + t.getActualFieldName() + ' ' + t.getShowFieldName(); }), "dict id name"},
        {"paging", "pushButton_27", 1, none, sel([](HTabulex &t) { return flag(t.isFieldPaging()) + flag(t.isPagingAfterRow(HCell(2, 2))) + flag(t.isCompleteRowForLastPage()); }), "110"},
        {"field paging", "pushButton_60", 1, none, sel([](HTabulex &t) { return flag(t.isFieldPaging()) + flag(t.isPagingAfterRow(HCell(2, 2))) + flag(t.isCompleteRowForLastPage()); }), "111"},
        {"columns", "checkBox_7", 1, none, sel([](HTabulex &t) { int n = 0; bool first = false; const bool on = t.isExpandByMutliColumn(n, first); return flag(on) + ' ' + QString::number(n) + ' ' + flag(first); }), "1 2 0"},
        {"columns first, three", "checkBox_7", 1, [](Bench &b) { b.setBox("checkBox_8", true); b.setEdit("lineEdit_15", QStringLiteral("3")); }, sel([](HTabulex &t) { int n = 0; bool first = false; const bool on = t.isExpandByMutliColumn(n, first); return flag(on) + ' ' + QString::number(n) + ' ' + flag(first); }), "1 3 1"},
        {"expand down", "pushButton_32", 1, [](Bench &b) { b.t->setExpandOri(HDBStyle::ExpandOri_Horizontal); }, sel([](HTabulex &t) { return QString::number(t.getExpandOri()); }), "1"},
        {"expand right", "pushButton_33", 1, none, sel([](HTabulex &t) { return QString::number(t.getExpandOri()); }), "2"},
        {"left parent", "pushButton_30", 1, none, sel([](HTabulex &t) { return QString::number(t.getLeftParentCellType()) + ' ' + flag(t.hasParentCellFrame()); }), "2 1"},
        {"top parent", "pushButton_31", 1, none, sel([](HTabulex &t) { return QString::number(t.getTopParentCellType()) + ' ' + flag(t.hasParentCellFrame()); }), "2 1"},
        {"default parents", "pushButton_37", 1, [](Bench &b) { b.t->cancelParentCell(); }, sel([](HTabulex &t) { return QString::number(t.getLeftParentCellType()) + ' ' + QString::number(t.getTopParentCellType()); }), "1 1"},
        {"no parents", "pushButton_35", 1, [](Bench &b) { b.click("pushButton_37"); }, sel([](HTabulex &t) { return QString::number(t.getLeftParentCellType()) + ' ' + QString::number(t.getTopParentCellType()); }), "0 0"},
        {"image field", "pushButton_69", 1, [](Bench &b) { b.setEdit("lineEdit_20", QStringLiteral("pics/a.png")); }, sel([](HTabulex &t) { return flag(t.isImageField()) + ' ' + t.imagePathStr(); }), "1 pics/a.png"},
        {"retract", "pushButton_71", 1, none, sel([](HTabulex &t) { return flag(t.isRetractSubCell()) + flag(t.isShowLastSubCell()) + flag(t.isRetractAtInit()); }), "101"},
        {"sub-reports", "pushButton_68", 1, none, sel([](HTabulex &t) { return t.subReportSheetNameList().join(','); }), "sheet2,sheet3"},
        // descriptors and files
        {"repaint region", "pushButton_72", 1, none, sel(repaintRegion), "P1 = 5|sheet1|C1 C6"},
        {"write-back", "pushButton_79", 1, none, sel(uploads), "demo/员工信息/Upload1: 编号@C5 姓名@D5 出生日期@E5 地址@F5 邮政编码@G5 联系方式@H5"},
        {"write-back, replaced", "pushButton_79", 2, none, sel(uploads), "demo/员工信息/Upload1: 编号@C5 姓名@D5 出生日期@E5 地址@F5 邮政编码@G5 联系方式@H5"},
        {"data check", "pushButton_85", 1, none, sel(dataChecks), "a1: D5 > 200 -> aaaa"},
        {"data check, appended", "pushButton_85", 2, none, sel(dataChecks), "a1: D5 > 200 -> aaaa | a1: D5 > 200 -> aaaa"},
        {"control 1", "pushButton_80", 1, none, sel(control), "1 null 0 Name"},
        {"control 2", "pushButton_81", 1, none, sel(control), "1 null 1 Job"},
        {"control 3", "pushButton_82", 1, none, sel(control), "6 null 0 Date"},
        {"read data sources", "pushButton_42", 1, [](Bench &b) { HTabulex other; other.addDataSource(QStringLiteral("dsX"), QStringLiteral("conn"), QStringLiteral("select 1")); other.saveDataSourceToFile(b.path(QStringLiteral("ds.xml"))); }, sel([](HTabulex &t) { return t.dataSources().join(','); }), "dsX"},
        {"clear parameters", "pushButton_65", 1, [](Bench &b) { HReportParams *p = b.t->getReportParams(); p->addReportParam(new HReportParam(p)); }, sel([](HTabulex &t) { return QString::number(t.getReportParams()->count()); }), "0"},
    };

    // One chooser serves all rows; its answer and font are set again for each row because the
    // picture's path lies in that row's platform folder.
    FakeChooser chooser;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        const QString png = b.path(QStringLiteral("pic.png"));
        QFile file(png);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Seven pixels wide, which is the number the picture row reads back from the cell.
        file.write(TestSupport::filledPng(Qt::blue, 7, 5));
        file.close();
        chooser.answer = png;
        // The size 17 differs from the 12 the font dialog is offered, so the font row tells a
        // chosen font from the starting one.
        chooser.font = QFont(QStringLiteral("Sans"), 17);

        c.before(b);
        // Read after the preparation and before the click, as are the sizes below: they are the
        // base the @ marks count from.
        const QString start = c.read(b);
        const int cols = b.t->getSheetColumnCount(0), rows = b.t->getSheetRowCount(0);
        b.click(c.object, c.clicks);
        QString expected = QString::fromUtf8(c.expected);
        // For the column and row marks, mid(5) leaves the signed number: with 10 columns, @cols-2
        // gives 10 + (-2) = 8, and toInt accepts the plus of @cols+2 as well. @size+2 is matched
        // whole, as it changes both numbers.
        if (expected == QLatin1String("@answer"))
            expected = png;
        else if (expected == QLatin1String("@size+2"))
            expected = QString::number(cols + 2) + 'x' + QString::number(rows + 2);
        else if (expected.startsWith(QLatin1String("@cols")))
            expected = QString::number(cols + expected.mid(5).toInt());
        else if (expected.startsWith(QLatin1String("@rows")))
            expected = QString::number(rows + expected.mid(5).toInt());
        EXPECT_EQ(c.read(b), expected);
        // One click changes what the row reads (a toggle's second click
        // turns it back, which its expectation shows).
        if (c.clicks == 1) {
            // Without this a row would also pass when its control did nothing and the expected
            // text had been there from the start. Rows with two clicks are left out, as a toggle
            // ends where it began.
            EXPECT_NE(start, expected);
        }
    }
}

// The dialogs ask with the window's titles, folders and filters; each file
// filter lists its patterns apart, so the dialogs show every kind.
TEST(MainWindowTest, FileAndFontDialogsAskWithTheirSettings)
{
    FakeChooser chooser;
    Bench b;
    const QString cwd = b.platform.platformPath();
    b.click("pushButton_8");
    b.click("pushButton_9");
    b.click("pushButton_15");
    b.click("pushButton_70");
    b.click("pushButton_77");
    // The entries stand in click order. Template files start in the templates folder, pictures and
    // xlsx files in the working directory.
    EXPECT_EQ(chooser.asked, (QStringList{
        "Open Img File|" + cwd + "|Img Files (*.jpg *.png *.jpeg *.bmp)",
        QStringLiteral("幼圆 12"),
        "Open Cell File|" + cwd + "/templates|Cell Files (*.cel *.rpt)",
        "Open Xlsx File|" + cwd + "|Xlsx Files (*.xlsx)",
        "Open Img File|" + cwd + "|Img Files (*.jpg *.png *.jpeg *.bmp)",
    }));

    // "保存" saves the report widget the window shows under the chosen name.
    chooser.asked.clear();
    chooser.answer = cwd + "/saved.cel";
    b.click("pushButton_14");
    EXPECT_EQ(chooser.asked,
              QStringList{"Save Cell File|" + cwd + "/templates|Cell Files (*.cel)"});
    EXPECT_EQ(b.window.currentReport(), b.t);
    EXPECT_TRUE(QFile::exists(chooser.answer));

    // A cancelled choice changes nothing; a file that does not open neither.
    chooser.answer = cwd + "/missing.png";
    // Taken after the save, so it describes the report just before the four clicks that must not
    // alter it.
    const QByteArray before = b.saved();
    b.click("pushButton_70");
    b.click("pushButton_77");
    chooser.answer.clear();
    // A marker value: a slot that stored the empty answer would overwrite it and be noticed.
    g_fileName = QStringLiteral("kept.cel");
    b.click("pushButton_8");
    b.click("pushButton_15");
    EXPECT_EQ(b.saved(), before);
    EXPECT_EQ(g_fileName, QStringLiteral("kept.cel"));
    g_fileName.clear();
}

TEST(MainWindowTest, ModalLibraryDialogsRunOnTheReportWidget)
{
    const struct {
        const char *object;
        const char *dialog;
    } cases[] = {
        {"pushButton_10", "HPageSetup"},
        {"pushButton_11", nullptr}, // the workbook's preview recalculates, with no dialog
        {"pushButton_52", "HParmsDialog"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.object);
        Bench b;
        ModalCloser closer;
        b.click(c.object);
        // A null name expects an empty list, so an unexpected dialog is closed and still fails the
        // row.
        EXPECT_EQ(closer.closed,
                  c.dialog ? QStringList{QString::fromLatin1(c.dialog)} : QStringList());
    }

    // Cancelled, the parameter dialog leaves the parameters as they were.
    Bench b;
    HReportParams *params = b.t->getReportParams();
    params->addReportParam(new HReportParam(params));
    ModalCloser closer;
    b.click("pushButton_52");
    EXPECT_EQ(params->count(), 1);
}

TEST(MainWindowTest, ControlsWithoutEffectChangeNothing)
{
    const char *const objects[] = {
        "pushButton_13", "pushButton_26", "pushButton_41", "pushButton_55", "pushButton_59",
        "pushButton_61", "pushButton_63", "pushButton_64", "pushButton_73", "pushButton_38",
        "pushButton_39", "pushButton_84", "pushButton_62", "checkBox", "checkBox_3", "checkBox_8",
        "checkBox_9",
    };
    Bench b;
    // Gives the selected cells content, so a click that cleared or rewrote them would change the
    // saved bytes.
    b.t->setSelCellText(QStringLiteral("kept"));
    const QByteArray before = b.saved();
    ASSERT_FALSE(before.isEmpty());
    // Counted after the first snapshot, whose bytes stay alive through the loop; the later ones
    // are temporaries and gone before the count is compared.
    const qint64 live = mallocCount();
    for (const char *object : objects) {
        SCOPED_TRACE(object);
        b.click(object);
        // Compared after each click and not once at the end, so the trace names the control that
        // caused a difference.
        EXPECT_EQ(b.saved(), before);
        // Conditional properties are built and dropped again.
        EXPECT_EQ(mallocCount(), live);
    }
}

TEST(MainWindowTest, GenerationPrintsItsResult)
{
    Bench b;
    MessageRecorder recorder;
    b.click("pushButton_29");
    const QStringList lines = recorder.messages();
    ASSERT_FALSE(lines.isEmpty());
    bool number = false;
    // The converted value is dropped: the last line has to be an integer, whatever number it is.
    lines.last().toInt(&number);
    EXPECT_TRUE(number) << lines.last().toStdString();
}

// The toggles belong to the process: a header left shown by one report widget
// is removed by the next click on another.
TEST(MainWindowTest, TogglesOutliveTheReportWidget)
{
    Bench b;
    b.click("pushButton_23");
    EXPECT_TRUE(g_isPageHeaderOpen);
    // A second init on the same window makes a new report, while the header flag stays set from
    // the first.
    b.window.init();
    HTabulex *second = b.window.currentReport();
    ASSERT_NE(second, b.t);
    b.click("pushButton_23");
    EXPECT_FALSE(g_isPageHeaderOpen);
    // This report never had a header, so the removal must leave its one sheet alone.
    EXPECT_EQ(second->sheetCount(), 1);
}

// ---- init and the drag source ----

TEST(MainWindowTest, InitSetsUpAReportWindowOfTheMainWindow)
{
    Bench b;
    const QString cwd = b.platform.platformPath();
    const QString url = QStringLiteral("http://127.0.0.1:9080/Orvx");
    // The parent makes the main window delete the report, while isWindow shows that it still
    // stands as a window of its own and not inside the form.
    EXPECT_EQ(b.t->parent(), &b.window);
    EXPECT_TRUE(b.t->isWindow());
    EXPECT_TRUE(b.t->isVisible());
    // A window a person can work in, not a sliver at the screen's corner.
    EXPECT_EQ(b.t->size(), b.window.size());
    // Below and right of the main window's corner, so both can be reached.
    EXPECT_GT(b.t->pos().x(), b.window.frameGeometry().x());
    EXPECT_GT(b.t->pos().y(), b.window.frameGeometry().y());
    EXPECT_EQ(b.t->sheetCount(), 1);
    EXPECT_EQ(b.t->ipAddress(), url);
    EXPECT_EQ(b.t->websiteName(), url);
    EXPECT_EQ(b.t->jsResourcePath(), QStringLiteral("/plugin"));
    EXPECT_EQ(b.t->missionID(), QStringLiteral("1"));
    // Compared as directories, so a trailing slash or another spelling of the same path does not
    // matter.
    EXPECT_EQ(QDir(g_platformPath), QDir(cwd));
    EXPECT_EQ(QDir(g_platformParamFilePath), QDir(cwd));
}

// A press on the window starts a drag of the three fields, offering the move
// alone. The offscreen platform runs no drag loop: exec returns at once and
// the drag, deleted later, can still be looked at.
TEST(MainWindowTest, PressOnTheWindowDragsFields)
{
    MainWindow window;
    window.show();
    // Sent straight to the window, whatever child widget lies at that point.
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(700, 600));
    QDrag *drag = window.findChild<QDrag *>();
    ASSERT_NE(drag, nullptr);
    // What the drag carries is the drag source's own payload.
    std::unique_ptr<QMimeData> expected(createFieldDragMimeData());
    EXPECT_EQ(drag->mimeData()->formats(), expected->formats());
    // The payload is compared apart from the formats, since a matching list of types would not
    // show wrong data.
    EXPECT_EQ(drag->mimeData()->data(HTabulex::dsMimeType()), fieldDragPayload());
    EXPECT_EQ(drag->source(), &window);
    EXPECT_EQ(drag->supportedActions(), Qt::DropActions(Qt::MoveAction));
}
