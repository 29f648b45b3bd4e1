// The workbook's in-cell editing hooks.
#include "spreadsheet/widget/HSpreadsheet.h"

void HSpreadsheet::resizeEditor(const QRect &, HCellData *, const QString &) {}

void HSpreadsheet::hideControl() {}

void HSpreadsheet::exitEditState() {}
