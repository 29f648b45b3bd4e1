#include "designbench/HDSDialog.h"

HDSDialog::HDSDialog(QWidget *parent)
    : QDialog(parent)
{
}

HDSDialog::~HDSDialog() = default;
