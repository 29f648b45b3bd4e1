#pragma once

#include <QString>

#include "spreadsheet/widget/HSpreadsheet.h"
#include "tabulex/engine/HDBStyle.h"
#include "tabulex/report/HDefaultChartImages.h"
#include "tabulex/template/HTabulexOption.h"

class HDBSheet;
class HDataSourceList;
class HReportParams;

// Carrier of the design sheets' update signal; the report object forwards it
// to the workbook's own update signal, which runs the repaint timer.
class HTabulexPrivateSignal : public QObject {
    Q_OBJECT
signals:
    void sig_DBSheetUpdate(bool isStart, int interval);
};

// The report object: a workbook whose design sheets bind cells to data, and
// which owns the report's data sources, parameters and options.
class HTabulex : public HSpreadsheet {
    Q_OBJECT
public:
    // A report object with sheetCount empty design sheets.
    explicit HTabulex(QWidget *parent = nullptr, int sheetCount = 1);
    ~HTabulex() override;

    // The design sheets start and stop the workbook's repaint timer through
    // this carrier (while a parent cell is picked, for one).
    HTabulexPrivateSignal &dbPrivateSignal() { return m_dbPrivateSignal; }

    // ---- Sheets and their binding records ----
    // A new design sheet of this report object, counted as a live object.
    HSheet *newSheet() override;
    // A binding record's copy for a copied grid record (counted), and its
    // deletion when the grid record hands it back.
    void *cloneCustomData(void *p) override;
    void destroyCustomData(void *p) override;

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

    // ---- Default chart pictures ----
    // The picture that stands in for a chart or map cell of the type, read
    // from the installation's skin folder once per type and owned by the
    // report object; a null picture (never a null pointer) for a type
    // without one or a file that cannot be read.
    QImage *getDefaultChartImage(HDBStyle::HChartType type);

private:
    // ---- Default chart pictures ----
    HDefaultChartImages m_defaultChartImages;

private:
    HTabulexPrivateSignal m_dbPrivateSignal;
    QString m_fieldReferenceStr;

    // ---- Members: data sources, parameters and options ----
    HDataSourceList *m_dataSourceList = nullptr;
    HReportParams *m_reportParams = nullptr;
    HTabulexOption m_option;
};
