#pragma once

#include <QDialog>

class HTabulex;

// A form for one data source: name, connection name and query text.
class HDSDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HDSDialog(QWidget *parent = nullptr);
    ~HDSDialog() override;

    void setSpreadsheet(HTabulex *tabulex) { m_tabulex = tabulex; }

private:
    HTabulex *m_tabulex = nullptr;
};
