#include "tabulex/report/HTabulex.h"

HTabulex::HTabulex(QWidget *parent)
    : HSpreadsheet(parent)
{
}

HTabulex::~HTabulex() = default;
