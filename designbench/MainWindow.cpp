/*
 * Turns clicks on the test window into calls on one current report widget. Most slots fetch that
 * widget through report(), which yields null and a debug line when there is none, so they end
 * without effect; saving goes through shownReport() instead, which makes or reloads the widget
 * when needed. init() builds a widget, loads the template named by g_fileName and remembers that
 * name, and comparing the two names later tells whether a new template was chosen. File and font
 * choices come from chooser(), where a cancelled file choice is an empty path.
 */
#include "designbench/MainWindow.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPoint>
#include <QStatusBar>

#include "designbench/HChooser.h"
#include "designbench/HFieldDrag.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HConnectInfoList.h"
#include "ui_MainWindow.h"

QString g_fileName;
bool g_isPageHeaderOpen = false;
bool g_isPageFooterOpen = false;
bool g_isSelCellHided = false;

namespace {
// The report web application on this machine.
const char s_serverUrl[] = "http://127.0.0.1:9080/Orvx";
// How far the report window opens from the main window's corner.
constexpr int s_reportWindowOffset = 40;
} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), m_ui(new Ui_MainWindow)
{
    // setupUi also connects slots named on_<object>_<signal> to the form's widgets by name, so
    // renaming such a slot or its widget cuts the connection without a compile error.
    m_ui->setupUi(this);
}

// Deleting the current widget here also takes it off the window's child list, so the base
// destructor does not delete it again. Widgets that earlier init calls made are still children and
// go with the base class.
MainWindow::~MainWindow()
{
    delete m_tabulex;
    delete m_ui;
}

QString MainWindow::templateFolder()
{
    // The working directory is read on each call, so a change of it while the program runs moves
    // the dialogs' default folder too.
    return QDir::currentPath() + QStringLiteral("/templates");
}

QString MainWindow::celFolder()
{
    return QDir::currentPath() + QStringLiteral("/templates");
}

void MainWindow::init()
{
    // Read once, so that the platform path, the parameter path and conn.xml all refer to the same
    // directory during this call.
    const QString cwd = QDir::currentPath();
    setPlatformPath(cwd);

    // The widget is a window of its own so that it can be seen beside the
    // buttons; it stays the main window's child all the same. It opens as
    // large as the main window, a little below and right of it, so that a
    // person can work in it and still reach the window behind.
    m_tabulex = new HTabulex(this, 1);
    m_tabulex->setWindowFlag(Qt::Window);
    m_tabulex->resize(size());
    // frameGeometry includes the title bar and borders, so the offset counts from the visible
    // corner: a main window framed at (100, 50) puts the report window at (140, 90).
    m_tabulex->move(frameGeometry().topLeft() + QPoint(s_reportWindowOffset, s_reportWindowOffset));

    m_tabulex->setIPAddress(QString::fromLatin1(s_serverUrl));
    m_tabulex->setWebsiteName(QString::fromLatin1(s_serverUrl));
    m_tabulex->setJsResourcePath(QStringLiteral("/plugin"));
    m_tabulex->setMissionID(QStringLiteral("1"));

    g_platformParamFilePath = cwd;

    if (!g_fileName.isEmpty())
        m_tabulex->loadFromFile(g_fileName);
    // Recorded even when the name is empty or the load did not succeed, so shownReport() calls
    // init() again only after g_fileName changes, not on every save.
    m_loadedFileName = g_fileName;

    HConnectInfoList connections;
    connections.loadFromConnFile(cwd + QStringLiteral("/conn.xml"), true);
    connections.find(QStringLiteral("newcon1"));

    // Made anew for each widget, because a connection belongs to the sender object; a replaced
    // widget keeps its own until it is destroyed.
    connect(m_tabulex, &HSpreadsheet::sig_selFrameChanged, this, &MainWindow::onSelFrameChanged);
    connect(m_tabulex, &HSpreadsheet::sig_mouseClicked, this, &MainWindow::onMousePressEvent);
    connect(m_tabulex, &HSpreadsheet::sig_clickColTag, this, &MainWindow::onClickColTag);
    connect(m_tabulex, &HSpreadsheet::sig_clickRowTag, this, &MainWindow::onClickRowTag);

    // Shown last, so the window appears with its settings, template and connections already in
    // place.
    m_tabulex->show();
}

// Control names are UTF-8 literals, partly Chinese, hence fromUtf8. Callers test the result before
// they open a dialog or change a flag, so a click without a widget leaves both alone.
HTabulex *MainWindow::report(const char *control) const
{
    if (!m_tabulex)
        qDebug().noquote() << QString::fromUtf8(control) << "does nothing: no report widget";
    return m_tabulex;
}

bool MainWindow::isChecked(const char *checkBox) const
{
    // Looked up by object name at run time: a misspelt or renamed box reads as unchecked, as does
    // a partially checked one.
    const auto *box = findChild<QCheckBox *>(QString::fromLatin1(checkBox));
    return box && box->checkState() == Qt::Checked;
}

QString MainWindow::editText(const char *lineEdit) const
{
    // An edit that is not found gives the same empty text as one left blank.
    const auto *edit = findChild<QLineEdit *>(QString::fromLatin1(lineEdit));
    return edit ? edit->text() : QString();
}

QString MainWindow::chooseImage()
{
    return chooser().openFileName(this, QStringLiteral("Open Img File"), QDir::currentPath(),
                                  QStringLiteral("Img Files (*.jpg *.png *.jpeg *.bmp)"));
}

bool MainWindow::readChosenFile(const QString &path, QByteArray *bytes)
{
    // On either false return bytes keeps its old content. An existing but empty file returns true
    // with no bytes.
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return true;
}

// ---- Events ----

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    // The press is the drag's start; the base window does not see it.
    event->accept();
    auto *drag = new QDrag(this);
    // The drag takes ownership of the MIME object. exec returns once the drop is made or
    // cancelled, and Qt disposes of the drag object itself, so nothing is deleted here.
    drag->setMimeData(createFieldDragMimeData());
    drag->exec(Qt::MoveAction);
}

// Replaces the base class's painting of the window surface with nothing; the child widgets still
// paint themselves.
void MainWindow::paintEvent(QPaintEvent *)
{
}

// ---- The report widget's signals ----

void MainWindow::onSelFrameChanged(HCell, HCell) {}
void MainWindow::onMousePressEvent(QMouseEvent *, int, HCell, HCell) {}
void MainWindow::onClickColTag(QMouseEvent *, int, int) {}
void MainWindow::onClickRowTag(QMouseEvent *, int, int) {}
void MainWindow::onConnectDB(bool, QString) {}

// ---- Sheet structure ----

void MainWindow::on_pushButton_clicked()
{
    if (HTabulex *t = report("增加行列")) {
        t->appendSheetColumn(0);
        t->appendSheetRow(0);
    }
}

// Appends a sheet, although its control text starts like that of on_pushButton_2_clicked; the
// suffix tells the two apart in the debug line.
void MainWindow::slot_pushButton2Click()
{
    if (HTabulex *t = report("删除列 (append sheet)"))
        t->appendSheet();
}

void MainWindow::on_pushButton_2_clicked()
{
    if (HTabulex *t = report("删除列"))
        t->removeSheetColumn(0);
}

void MainWindow::slot_pushButton3Click()
{
    if (HTabulex *t = report("合并"))
        t->mergeSelCells();
}

void MainWindow::slot_pushButton4Click()
{
    if (HTabulex *t = report("拆分"))
        t->unmergeSelCells();
}

void MainWindow::on_pushButton_74_clicked()
{
    if (HTabulex *t = report("插入列"))
        t->insertSheetColumn(0);
}

void MainWindow::on_pushButton_75_clicked()
{
    if (HTabulex *t = report("插入行"))
        t->insertSheetRow(0);
}

void MainWindow::on_pushButton_76_clicked()
{
    if (HTabulex *t = report("删除行"))
        t->removeSheetRow(0);
}

void MainWindow::on_pushButton_19_clicked()
{
    // The argument is a sheet index: this slot works on the sheet in view, while
    // on_pushButton_76_clicked always names sheet 0.
    if (HTabulex *t = report("删除行 (current sheet)"))
        t->removeSheetRow(t->getCurrentSheet());
}

void MainWindow::on_pushButton_20_clicked()
{
    if (HTabulex *t = report("删除列 (current sheet)"))
        t->removeSheetColumn(t->getCurrentSheet());
}

void MainWindow::on_pushButton_12_clicked()
{
    if (HTabulex *t = report("固定行列")) {
        // The widget is asked for its state, so the toggle stays right even when the fixing was
        // changed by other means.
        if (t->hasFixedColRow())
            t->cancelFixedColRowCount(0);
        else
            t->setFixedColRowBySelCell(0);
    }
}

void MainWindow::on_pushButton_87_clicked()
{
    if (HTabulex *t = report("固定尾行"))
        t->setFixedFootRow(0, 7, 1);
}

void MainWindow::on_pushButton_83_clicked()
{
    if (HTabulex *t = report("清除文本"))
        t->removeSelCellData(true, true);
}

// ---- Cell format of the selection ----

void MainWindow::on_pushButton_5_clicked()
{
    // Right, then bottom, each on its own axis: setting the whole alignment
    // twice would leave only the second flag.
    if (HTabulex *t = report("对齐方式")) {
        t->setSelCellAlignH(HStyle::AlignFlagRight);
        t->setSelCellAlignV(HStyle::AlignFlagBottom);
    }
}

void MainWindow::on_pushButton_6_clicked()
{
    if (HTabulex *t = report("背景色"))
        t->setSelCellBKColor(0xFFFF0000);
}

void MainWindow::on_pushButton_7_clicked()
{
    if (HTabulex *t = report("边框线"))
        t->setSelCellLineStyle(HStyle::AllSide, HStyle::SolidLine, HStyle::LineWidthType1,
                               QColor(Qt::black));
}

void MainWindow::on_pushButton_56_clicked()
{
    if (HTabulex *t = report("取消边框线"))
        t->cancelSelCellLineStyle();
}

void MainWindow::on_pushButton_57_clicked()
{
    if (HTabulex *t = report("外框边框线")) {
        // This QColor constructor ignores the alpha byte, so QRgb(0) means opaque black, not
        // transparent. The red passed two lines below is the last colour handed over.
        t->setSelCellOutLineStyle(QColor(QRgb(0)));
        t->setSelCellOutLineStyle(HStyle::SolidLine);
        t->setSelCellOutLineStyle(QColor(Qt::red));
    }
}

void MainWindow::on_pushButton_8_clicked()
{
    // The widget is checked first, so no picture dialog opens when there is nothing to apply its
    // result to.
    HTabulex *t = report("图片");
    if (!t)
        return;
    const QString path = chooseImage();
    if (!path.isEmpty())
        t->setSelCellBkPic(path);
}

void MainWindow::on_pushButton_9_clicked()
{
    HTabulex *t = report("字体");
    if (!t)
        return;
    QFont chosen;
    // The HFont given is the dialog's starting choice. The cell font is set only when a font was
    // confirmed, and the text colour is opaque black whatever was picked.
    if (chooser().chooseFont(HFont(QStringLiteral("幼圆"), 12, -1, false), &chosen))
        t->setSelCellFont(HFont(chosen), QColor::fromRgba(0xFF000000));
}

void MainWindow::on_pushButton_16_clicked()
{
    if (HTabulex *t = report("富文本"))
        t->setSelCellsType(HStyle::ProgressBar);
}

void MainWindow::on_pushButton_22_clicked()
{
    if (HTabulex *t = report("斜线框"))
        t->setSelCellsType(HStyle::DecliningLine);
}

void MainWindow::on_pushButton_36_clicked()
{
    if (HTabulex *t = report("公式"))
        t->setSelCellExpression(true);
}

void MainWindow::on_pushButton_58_clicked()
{
    if (HTabulex *t = report("隐藏单元格")) {
        // Flipped before the call, so the first click passes true and the next false, whichever
        // cells are selected at the time.
        g_isSelCellHided = !g_isSelCellHided;
        t->setSelCellHided(g_isSelCellHided);
    }
}

void MainWindow::on_pushButton_67_clicked()
{
    if (HTabulex *t = report("图片居中")) {
        // These two take Qt's alignment flags, unlike the text alignment in
        // on_pushButton_5_clicked, which takes those of HStyle.
        t->setSelCellImageAlignX(Qt::AlignRight);
        t->setSelCellImageAlignY(Qt::AlignBottom);
    }
}

void MainWindow::on_pushButton_21_clicked()
{
    if (HTabulex *t = report("格式刷")) {
        if (t->hasFormatBrushFrame())
            t->cancelFormatBrushFrame();
        else
            t->setFormatBrushFrame();
    }
}

void MainWindow::on_pushButton_66_clicked()
{
    if (HTabulex *t = report("超级链接1"))
        t->setSelCellHyperlink(hyperlinkText());
}

void MainWindow::on_checkBox_2_clicked()
{
    // A check box changes its state before it emits clicked, so the value read here is the new
    // one. The same holds for the other check box slots.
    if (HTabulex *t = report("是否显示0值"))
        t->setSelCellShowZero(isChecked("checkBox_2"));
}

void MainWindow::on_checkBox_4_clicked()
{
    if (HTabulex *t = report("自适应文本"))
        t->setSelCellAdaptTextHeight(isChecked("checkBox_4"));
}

void MainWindow::on_checkBox_5_clicked()
{
    if (HTabulex *t = report("横向伸展"))
        t->setSelCellExtendH(isChecked("checkBox_5"));
}

void MainWindow::on_checkBox_6_clicked()
{
    if (HTabulex *t = report("纵向伸展"))
        t->setSelCellExtendV(isChecked("checkBox_6"));
}

// ---- Workbook, view and files ----

void MainWindow::on_pushButton_17_clicked()
{
    if (HTabulex *t = report("undo"))
        t->undo();
}

void MainWindow::on_pushButton_18_clicked()
{
    if (HTabulex *t = report("comeback"))
        t->comeback();
}

void MainWindow::on_pushButton_23_clicked()
{
    HTabulex *t = report("页眉设置");
    if (!t)
        return;
    // The flag picks the call and is flipped only after it; the early return above leaves it alone
    // when there is no widget. The footer slot works the same way.
    if (!g_isPageHeaderOpen)
        t->showPageHeaderSheet();
    else
        t->removePageHeaderSheet();
    g_isPageHeaderOpen = !g_isPageHeaderOpen;
}

void MainWindow::on_pushButton_25_clicked()
{
    HTabulex *t = report("页脚设置");
    if (!t)
        return;
    if (!g_isPageFooterOpen)
        t->showPageFooterSheet();
    else
        t->removePageFooterSheet();
    g_isPageFooterOpen = !g_isPageFooterOpen;
}

void MainWindow::on_pushButton_24_clicked()
{
    // The new state is the opposite of the horizontal bar's; the vertical bar is not asked.
    if (HTabulex *t = report("滚动条"))
        t->setShowScrollBar(!t->isShowScrollBarH());
}

void MainWindow::on_pushButton_10_clicked()
{
    if (HTabulex *t = report("页面设置"))
        t->showPageSetup();
}

void MainWindow::on_pushButton_11_clicked()
{
    if (HTabulex *t = report("预览"))
        t->preview();
}

// Only stores the name, so it works without a widget. The template is loaded by the next init(),
// for example when shownReport() finds the name changed; a cancelled dialog keeps the earlier
// choice.
void MainWindow::on_pushButton_15_clicked()
{
    const QString path = chooser().openFileName(this, QStringLiteral("Open Cell File"),
                                                templateFolder(),
                                                QStringLiteral("Cell Files (*.cel *.rpt)"));
    if (!path.isEmpty())
        g_fileName = path;
}

void MainWindow::on_pushButton_14_clicked()
{
    // Needs no null check, since shownReport() runs init() when there is no widget. It comes
    // before the dialog, so a cancelled save has still committed the open cell text or loaded a
    // newly chosen template.
    HTabulex *t = shownReport();
    const QString path = chooser().saveFileName(this, QStringLiteral("Save Cell File"),
                                                celFolder(), QStringLiteral("Cell Files (*.cel)"));
    if (path.isEmpty())
        return;
    const int result = t->saveToFile(path);
    // 0 means saved; any other value is the error id shown in the message.
    if (result == 0) {
        statusBar()->showMessage(QStringLiteral("已保存：") + path);
        return;
    }
    // The id, and why the file system refused (a full disk, a folder that
    // is not there).
    const QString reason = t->saveErrorString();
    // The path and reason go in through one two-argument arg call, which replaces %2 and %3 in a
    // single pass; with chained calls, a path containing "%3" would have the reason inserted into
    // it.
    showSaveFailure(QStringLiteral("模板未保存（%1）：%2\n%3")
                        .arg(result)
                        .arg(QDir::toNativeSeparators(path), reason));
}

void MainWindow::showSaveFailure(const QString &text)
{
    statusBar()->showMessage(text);
    // Not exec: the window stays usable and the message waits beside it, so
    // the work can be saved elsewhere.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("保存"), text,
                                QMessageBox::Ok, this);
    // The object name lets findChild find the open box.
    box->setObjectName(QStringLiteral("saveFailure"));
    // open() returns at once and no pointer is kept, so the box has to free itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// With nothing loaded and "a.cel" chosen, the names differ and init() runs; afterwards both are
// "a.cel", so the next call only commits the cell editor. Choosing the same file again therefore
// keeps the edits and does not reload it.
HTabulex *MainWindow::shownReport()
{
    // A template chosen since the widget was made is what the person wants
    // to see next; otherwise the widget with its edits is the report.
    if (!m_tabulex || g_fileName != m_loadedFileName)
        init();
    else
        // Every caller writes the work out: a text still in the cell
        // editor is part of it, as if Return had been pressed.
        m_tabulex->commitEditCell();
    return m_tabulex;
}

void MainWindow::on_pushButton_70_clicked()
{
    HTabulex *t = report("loadFileXls");
    if (!t)
        return;
    QByteArray bytes;
    // A cancelled dialog passes an empty path, for which readChosenFile returns false, so nothing
    // is imported.
    if (readChosenFile(chooser().openFileName(this, QStringLiteral("Open Xlsx File"),
                                              QDir::currentPath(),
                                              QStringLiteral("Xlsx Files (*.xlsx)")),
                       &bytes))
        t->importXlsxStream(bytes);
}

void MainWindow::on_pushButton_77_clicked()
{
    HTabulex *t = report("sheet背景");
    if (!t)
        return;
    QByteArray bytes;
    // The sheet background is handed over as the file's bytes, whereas the cell picture in
    // on_pushButton_8_clicked is handed over as a path.
    if (readChosenFile(chooseImage(), &bytes))
        t->setSheetBKImage(bytes);
}

void MainWindow::on_pushButton_78_clicked()
{
    HTabulex *t = report("转换文件格式");
    if (!t)
        return;
    const QString folder = celFolder();
    const QDir dir(folder);
    if (!dir.exists())
        return;
    // Regular files only, without symbolic links, sorted by name regardless of case. The list is
    // complete before the first test1 call, so files that appear in the folder during the loop are
    // not visited.
    const QStringList names = dir.entryList(QStringList{QStringLiteral("*.cel")},
                                            QDir::Files | QDir::NoSymLinks,
                                            QDir::Name | QDir::IgnoreCase);
    if (names.isEmpty())
        return;
    // celFolder() appends "/templates", so the separator found here is '/': with the working
    // directory /work, a.cel becomes /work/templates/a.cel.
    const QChar separator = folder.contains(QLatin1Char('/')) ? QLatin1Char('/')
                                                               : QLatin1Char('\\');
    const QString prefix = folder.endsWith(separator) ? folder : folder + separator;
    QStringList paths;
    for (const QString &name : names)
        paths << prefix + name;
    for (const QString &path : paths) {
        // Printed before the call, so the last path in the debug output is the file being worked
        // on.
        qDebug().noquote() << path;
        t->test1(path);
    }
}
