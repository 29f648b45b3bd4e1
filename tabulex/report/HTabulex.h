#pragma once

#include "spreadsheet/widget/HSpreadsheet.h"

// The report object: a workbook whose design sheets bind cells to data, and
// which owns the report's data sources, parameters and options.
class HTabulex : public HSpreadsheet
{
    Q_OBJECT
public:
    explicit HTabulex(QWidget *parent = nullptr);
    ~HTabulex() override;
};
