#include "designbench/HParmsDialog.h"

HParmsDialog::HParmsDialog(QWidget *parent, HReportParams *)
    : QDialog(parent)
{
}

HParmsDialog::~HParmsDialog() = default;
