#pragma once
// The page footer sheet of a workbook: a page header sheet of type
// PageFooter, printed below the bottom margin, that loads the footer text of
// the data sheet it is bound to. Created and owned by the workbook.
#include "spreadsheet/sheet/HPageHeaderSheet.h"

class HPageFooterSheet : public HPageHeaderSheet
{
    Q_OBJECT

public:
    explicit HPageFooterSheet(HSpreadsheet *spreadsheet);
    ~HPageFooterSheet() override;

public slots:
    // As the header's, with the data sheet's page footer text.
    void setCurrSheet(HSheet *sheet) override;
};
