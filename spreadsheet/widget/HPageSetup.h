#pragma once
// The modal dialog that edits one page set-up: paper, orientation, margins,
// centring and print options. It works on its own copy of the record; every
// change lands in m_pageSetupInfo at once, and the caller takes that copy
// after exec() returned QDialog::Accepted, then deletes the dialog. The
// caller's record is never touched.
//
// OK stays disabled while the page cannot be printed: paper less margins
// leaves no width or height, or a paper side exceeds s_maxPaperSide.
#include <QDialog>

#include "spreadsheet/widget/HPageSetupInfo.h"

class Ui_HPageSetup;

class HPageSetup : public QDialog
{
    Q_OBJECT

public:
    // Longest paper side (millimetres) the dialog accepts.
    static constexpr double s_maxPaperSide = 10000;

    explicit HPageSetup(HPageSetupInfo *info);
    ~HPageSetup() override;

    // The edited copy; read it once exec() returned QDialog::Accepted.
    HPageSetupInfo m_pageSetupInfo;

private slots:
    void slt_currentIndexChanged(int position);
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    // Either size edit.
    void on_lineEdit_editingFinished();
    // Any margin edit.
    void on_lineEdit_3_editingFinished();
    // Either orientation button.
    void on_radioButton_clicked();
    // Either centring box.
    void on_checkBox_21_clicked();
    // Any print option box.
    void on_checkBox_clicked();

private:
    void initControls();
    void initComboBox();
    void initSizeLineEdit();
    void initMarginLineEdit();
    void initOriRadioButton();
    void initCenterCheckButton();
    void initOtherOption();

    // The paper size as shown: the listed size of a standard paper, the
    // record's own for the custom one, swapped in landscape.
    void shownPaperSize(double *width, double *height) const;
    void fillSizeLineEdit();
    void updateSizeEditsEnabled();
    void updateOkButton();

    Ui_HPageSetup *m_ui = nullptr;
};
