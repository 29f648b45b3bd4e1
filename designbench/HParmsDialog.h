#pragma once

#include <QDialog>

class HReportParams;

// Replaces a report's parameters with at most two typed into the form.
class HParmsDialog : public QDialog
{
    Q_OBJECT
public:
    HParmsDialog(QWidget *parent, HReportParams *params);
    ~HParmsDialog() override;
};
