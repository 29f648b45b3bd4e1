#pragma once

#include <QString>

#include "spreadsheet/widget/HSpreadsheet.h"
#include "tabulex/template/HTabulexOption.h"

class HDataSourceList;
class HReportParams;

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

    // ---- Data sources, parameters and options ----
    // Owned by the report object for its whole life; never null.
    HDataSourceList *dataSourceList() const { return m_dataSourceList; }
    HReportParams *getReportParams() const { return m_reportParams; }
    // Deletes every parameter of the set.
    void clearReportParams();
    // Substitutes parameter references and inline expressions in place
    // (HReportParams::replaceParamsStr).
    void replaceParamsStr(QString &text, bool flag = false);
    HTabulexOption &option() { return m_option; }
    const HTabulexOption &option() const { return m_option; }
    // The options' infinite-value text.
    QString showInfiniteStr() const override;

private:
    QString m_fieldReferenceStr;

    // ---- Members: data sources, parameters and options ----
    HDataSourceList *m_dataSourceList = nullptr;
    HReportParams *m_reportParams = nullptr;
    HTabulexOption m_option;
};
