#include "tabulex/report/HTabulex.h"

HTabulex::HTabulex(QWidget *parent)
    : HSpreadsheet(parent)
{
}

HTabulex::~HTabulex() = default;

void HTabulex::setFieldReferenceStr(const QString &text)
{
    if (text != m_fieldReferenceStr)
        m_fieldReferenceStr = text;
}
