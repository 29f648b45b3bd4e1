#pragma once

#include <QDialog>

class HTabulex;
class Ui_HDSDialog;

// A form for one data source: name, connection name and query text. The
// report widget is borrowed and only stored.
class HDSDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HDSDialog(QWidget *parent = nullptr);
    ~HDSDialog() override;

    void setSpreadsheet(HTabulex *tabulex) { m_tabulex = tabulex; }

private:
    Ui_HDSDialog *m_ui;
    HTabulex *m_tabulex = nullptr;
};
