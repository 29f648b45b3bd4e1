#pragma once

#include <QDialog>

class HReportParams;
class Ui_HParmsDialog;

// Replaces a report's parameters with at most two typed into the form, the
// second optionally with a data-set tree of up to three levels. Runs for one
// modal run; the parameter set is borrowed and owns whatever OK creates.
class HParmsDialog : public QDialog
{
    Q_OBJECT
public:
    HParmsDialog(QWidget *parent, HReportParams *params);
    ~HParmsDialog() override;

private slots:
    // Connected by name after accept(), so OK closes the dialog first. Cancel
    // leaves the set as it was.
    void on_buttonBox_accepted();

private:
    Ui_HParmsDialog *m_ui;
    HReportParams *m_params;
};
