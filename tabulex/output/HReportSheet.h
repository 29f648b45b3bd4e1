#pragma once
// One output sheet of a generated report: a sheet whose workbook is the
// report object. The generation driver creates it, hands it the design sheet
// it is generated from, and an expand engine owns it for the run. Neither
// pointer is owned; designSheet stays null for sheets read back from a
// report model.
#include "spreadsheet/sheet/HSheet.h"

class HDBSheet;
class HTabulex;

class HReportSheet : public HSheet {
    Q_OBJECT
public:
    explicit HReportSheet(HTabulex *report);
    ~HReportSheet() override;

    HTabulex *reportObject = nullptr;
    HDBSheet *designSheet = nullptr;
    // The design sheet's paper as it was before its generation run changed
    // it (type 30 is custom: width x height in millimetres).
    int savedPaperType = 0;
    double savedPaperWidth = 0;
    double savedPaperHeight = 0;
};
