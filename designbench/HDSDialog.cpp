/*
 * Builds the form from its generated Ui class, which the destructor deletes.
 */
#include "designbench/HDSDialog.h"

#include "ui_HDSDialog.h"

HDSDialog::HDSDialog(QWidget *parent)
    : QDialog(parent), m_ui(new Ui_HDSDialog)
{
    m_ui->setupUi(this);
}

HDSDialog::~HDSDialog()
{
    delete m_ui;
}
