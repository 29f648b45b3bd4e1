#include "tabulex/report/HTabulex.h"

#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParams.h"

HTabulex::HTabulex(QWidget *parent)
    : HSpreadsheet(parent)
    , m_dataSourceList(new HDataSourceList)
    , m_reportParams(new HReportParams(this))
    , m_option(this)
{
}

HTabulex::~HTabulex()
{
    delete m_reportParams;
    delete m_dataSourceList;
}

void HTabulex::setFieldReferenceStr(const QString &text)
{
    if (text != m_fieldReferenceStr)
        m_fieldReferenceStr = text;
}

// ---- Data sources, parameters and options ----

void HTabulex::clearReportParams()
{
    m_reportParams->clear();
}

void HTabulex::replaceParamsStr(QString &text, bool flag)
{
    m_reportParams->replaceParamsStr(text, flag);
}

QString HTabulex::showInfiniteStr() const
{
    return m_option.showInfiniteStr();
}
