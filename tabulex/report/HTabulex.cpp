#include "tabulex/report/HTabulex.h"

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParams.h"

HTabulex::HTabulex(QWidget *parent, int sheetCount)
    : HSpreadsheet(parent, 1)
    , m_dataSourceList(new HDataSourceList)
    , m_reportParams(new HReportParams(this))
    , m_option(this)
{
    connect(&m_dbPrivateSignal, &HTabulexPrivateSignal::sig_DBSheetUpdate, &m_privateSignal,
        &HSpreadsheetPrivateSignal::sig_SheetUpdate);

    // The base made its one sheet before newSheet was ours: add the design
    // sheets behind it, then drop it. Its empty name keeps "sheet1" free.
    if (HSheet *first = getCurrSheet())
        first->setSheetName(QString());
    for (int i = 0; i < sheetCount; ++i)
        appendSheet();
    removeSheet_i(0);
}

HTabulex::~HTabulex()
{
    // Records hand their bindings back through destroyCustomData, which must
    // still be this class's when they do.
    releaseSheets();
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

// ---- Sheets and their binding records ----

HSheet *HTabulex::newSheet()
{
    auto *sheet = new HDBSheet(this);
    addMallocCount();
    return sheet;
}

void *HTabulex::cloneCustomData(void *p)
{
    if (!p)
        return nullptr;
    auto *copy = new HDBCellData(*static_cast<const HDBCellData *>(p));
    addMallocCount();
    return copy;
}

void HTabulex::destroyCustomData(void *p)
{
    if (!p)
        return;
    delete static_cast<HDBCellData *>(p);
    minusMallocCount();
}

// ---- Default chart pictures ----

QImage *HTabulex::getDefaultChartImage(HDBStyle::HChartType type)
{
    return m_defaultChartImages.get(type);
}
