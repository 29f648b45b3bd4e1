#pragma once

#include <QString>

#include "spreadsheet/widget/HSpreadsheet.h"

// The report object: a workbook whose design sheets bind cells to data, and
// which owns the report's data sources, parameters and options.
class HTabulex : public HSpreadsheet
{
    Q_OBJECT
public:
    explicit HTabulex(QWidget *parent = nullptr);
    ~HTabulex() override;

    // A JSON object text mapping field names to the names that a loaded
    // template's bound cells take instead; empty for none. Read by the cell
    // binding reader when templates are loaded.
    void setFieldReferenceStr(const QString &text);
    const QString &fieldReferenceStr() const { return m_fieldReferenceStr; }

private:
    QString m_fieldReferenceStr;
};
