#pragma once

#include <QMainWindow>
#include <QString>

#include "spreadsheet/model/HCell.h"

class HTabulex;
class QMouseEvent;
class QPaintEvent;
class Ui_MainWindow;

// The template file the next MainWindow::init loads; empty at start, set
// only by the "loadFile" button.
extern QString g_fileName;

// Page header and footer shown, selection hidden: one flag each for the
// whole process, kept across report widgets, all false at start.
extern bool g_isPageHeaderOpen;
extern bool g_isPageFooterOpen;
extern bool g_isSelCellHided;

// The test program's window: one button per operation of the current report
// widget, mostly with fixed test data. Runs on the GUI thread only. Owns its
// form; every report widget is its child, the current one is the last that
// init made (none until the first init, or an export or save makes one).
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // A new report widget, loaded from g_fileName when that is set, becomes
    // the current one; the previous one stays a child and is not used again.
    void init();

    // The report widget the buttons act on; null when there is none.
    HTabulex *currentReport() const { return m_tabulex; }

    // Default folders of the file dialogs, under the working directory.
    static QString templateFolder();
    static QString celFolder();
    // The JSON texts the data-check and hyperlink buttons hand over.
    static QString dataCheckUpdateText();
    static QString hyperlinkText();

protected:
    // Every press on the window itself drags three database fields.
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

public slots:
    // ---- Sheet structure ----
    void on_pushButton_clicked();
    void slot_pushButton2Click();
    void on_pushButton_2_clicked();
    void slot_pushButton3Click();
    void slot_pushButton4Click();
    void on_pushButton_74_clicked();
    void on_pushButton_75_clicked();
    void on_pushButton_76_clicked();
    void on_pushButton_19_clicked();
    void on_pushButton_20_clicked();
    void on_pushButton_12_clicked();
    void on_pushButton_87_clicked();
    void on_pushButton_83_clicked();

    // ---- Cell format of the selection ----
    void on_pushButton_5_clicked();
    void on_pushButton_6_clicked();
    void on_pushButton_7_clicked();
    void on_pushButton_56_clicked();
    void on_pushButton_57_clicked();
    void on_pushButton_8_clicked();
    void on_pushButton_9_clicked();
    void on_pushButton_16_clicked();
    void on_pushButton_22_clicked();
    void on_pushButton_36_clicked();
    void on_pushButton_58_clicked();
    void on_pushButton_67_clicked();
    void on_pushButton_21_clicked();
    void on_pushButton_66_clicked();
    void on_checkBox_2_clicked();
    void on_checkBox_4_clicked();
    void on_checkBox_5_clicked();
    void on_checkBox_6_clicked();

    // ---- Workbook, view and files ----
    void on_pushButton_17_clicked();
    void on_pushButton_18_clicked();
    void on_pushButton_23_clicked();
    void on_pushButton_25_clicked();
    void on_pushButton_24_clicked();
    void on_pushButton_10_clicked();
    void on_pushButton_11_clicked();
    void on_pushButton_15_clicked();
    void on_pushButton_14_clicked();
    void on_pushButton_70_clicked();
    void on_pushButton_77_clicked();
    void on_pushButton_78_clicked();

    // ---- Database bindings of the selection ----
    void on_pushButton_28_clicked();
    void on_pushButton_34_clicked();
    void on_pushButton_43_clicked();
    void on_pushButton_44_clicked();
    void on_pushButton_45_clicked();
    void on_pushButton_46_clicked();
    void on_pushButton_47_clicked();
    void on_pushButton_48_clicked();
    void on_pushButton_49_clicked();
    void on_pushButton_50_clicked();
    void on_pushButton_51_clicked();
    void on_pushButton_27_clicked();
    void on_pushButton_60_clicked();
    void on_checkBox_7_clicked();
    void on_pushButton_32_clicked();
    void on_pushButton_33_clicked();
    void on_pushButton_30_clicked();
    void on_pushButton_31_clicked();
    void on_pushButton_37_clicked();
    void on_pushButton_35_clicked();
    void on_pushButton_69_clicked();
    void on_pushButton_71_clicked();
    void on_pushButton_68_clicked();
    void on_pushButton_84_clicked();

    // ---- Descriptors and connection files ----
    void on_pushButton_62_clicked();
    void on_pushButton_72_clicked();
    void on_pushButton_79_clicked();
    void on_pushButton_85_clicked();
    void on_pushButton_80_clicked();
    void on_pushButton_81_clicked();
    void on_pushButton_82_clicked();
    void on_pushButton_38_clicked();
    void on_pushButton_39_clicked();
    void on_pushButton_42_clicked();

    // ---- Parameters, generation, exports and data check ----
    void on_pushButton_52_clicked();
    void on_pushButton_65_clicked();
    void on_pushButton_53_clicked();
    void on_pushButton_91_clicked();
    void on_pushButton_29_clicked();
    void on_pushButton_54_clicked();
    void on_pushButton_88_clicked();
    void on_pushButton_89_clicked();
    void on_pushButton_90_clicked();
    void on_pushButton_92_clicked();
    void on_pushButton_93_clicked();
    void on_pushButton_86_clicked();
    void on_pushButton_40_clicked();

    // ---- Buttons without effect ----
    void on_pushButton_13_clicked() {}
    void on_pushButton_26_clicked() {}
    void on_pushButton_41_clicked() {}
    void on_pushButton_55_clicked() {}
    void on_pushButton_61_clicked() {}
    void on_pushButton_63_clicked() {}
    void on_pushButton_64_clicked() {}
    void on_pushButton_73_clicked() {}

    // ---- The report widget's signals and the connection; nothing done ----
    void onSelFrameChanged(HCell bCell, HCell eCell);
    void onMousePressEvent(QMouseEvent *event, int sheetIndex, HCell bCell, HCell eCell);
    void onClickColTag(QMouseEvent *event, int sheetIndex, int rowIndex);
    void onClickRowTag(QMouseEvent *event, int sheetIndex, int colIndex);
    void onConnectDB(bool ok, QString message);

private:
    // The current report widget, or null after one debug line naming the
    // control: the controls acting on it do nothing while there is none.
    HTabulex *report(const char *control) const;
    // The report widget the window shows, made by init when there is none
    // yet or "loadFile" chose a template since. Exports and saves act on it
    // and keep it: a new widget would reload the template file and leave
    // the edits behind.
    HTabulex *shownReport();
    // The reason a save failed, on the status bar and in a message box that
    // does not block the window.
    void showSaveFailure(const QString &text);
    // outputReport_i of the shown report widget into <working
    // directory>/export with the flags (paging, page JSON, PDF, XLSX).
    void exportReport(bool paging, bool pageJson, bool pdf, bool xlsx);
    // A copy of the begin cell's binding with the attribution, set back on
    // the selection.
    void setAttribution(int attribution, const QString &statistic = QString());
    // A text control with these settings on the selection.
    void setTextControl(const char *control, bool allowNull, int controlType,
                        const QString &hint);
    // The picture dialog of "图片" and "sheet背景"; empty when cancelled.
    QString chooseImage();
    // The whole file; false for an empty (cancelled) choice or a file that
    // does not open for reading.
    static bool readChosenFile(const QString &path, QByteArray *bytes);
    bool isChecked(const char *checkBox) const;
    QString editText(const char *lineEdit) const;

    Ui_MainWindow *m_ui = nullptr;
    HTabulex *m_tabulex = nullptr;
    // g_fileName as the current widget's init found it.
    QString m_loadedFileName;
};
