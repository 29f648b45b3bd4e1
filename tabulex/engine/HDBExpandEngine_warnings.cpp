// Warnings about what a template's author wrote that the expansion cannot
// use: bound cells whose source or field is not there, texts that look like
// formulas in cells that are no expressions, and parameters a query uses
// that the template does not declare. They change no output;
// they say why a report came out without the rows the author expected.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QHash>
#include <QRegularExpression>

#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/template/HTemplateLog.h"

namespace {

// The fields a warning lists at the most, so one line stays readable.
constexpr int s_listedFields = 20;

QString listedFields(const QStringList &fields)
{
    QString text = fields.mid(0, s_listedFields).join(QStringLiteral(", "));
    if (fields.size() > s_listedFields)
        text += QStringLiteral(", …");
    return text;
}

} // namespace

void HDBExpandEngine::warnUnboundCells() const
{
    if (!m_cellModelMap || !m_tabulex || !m_designSheet)
        return;
    const auto &fetched = m_tabulex->dsDataMap();
    // Many cells name one source: its fields are listed once.
    QHash<QString, QStringList> fieldsBySource;
    for (const HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        const HDBCellData *binding = model->m_dbCellData;
        if (!binding || !binding->isFieldCell())
            continue;
        const QString &source = binding->dataSourceName();
        // The cell is named only when there is something to say about it.
        const auto where = [&] {
            return QStringLiteral("sheet \"%1\", cell %2: ")
                .arg(m_designSheet->sheetName(), HSheet::HCellToCellIndex(model->m_anchorCell));
        };
        if (!m_tabulex->dataSource(source) && !fetched.contains(source)) {
            qCWarning(lcTemplate).noquote()
                << where()
                    + QStringLiteral("the data source \"%1\" is not one of the template's (%2)")
                          .arg(source, listedFields(m_tabulex->dataSources()));
            continue;
        }
        // A source not fetched, or whose query failed (reported apart), has
        // no fields to compare with.
        auto fields = fieldsBySource.find(source);
        if (fields == fieldsBySource.end())
            fields = fieldsBySource.insert(source, fetchedFieldNames(m_tabulex, source));
        if (fields->isEmpty() || fields->contains(binding->fieldName()))
            continue;
        qCWarning(lcTemplate).noquote()
            << where()
                + QStringLiteral("the query of data source \"%1\" returns no field \"%2\" (its "
                                 "fields: %3)")
                      .arg(source, binding->fieldName(), listedFields(*fields));
    }
}

void HDBExpandEngine::warnFormulaTexts() const
{
    if (!m_cellModelMap || !m_designSheet)
        return;
    for (const HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        if (model->m_isExpression || model->isFieldCellModel())
            continue;
        const HCell &at = model->m_anchorCell;
        if (!m_designSheet->getCellText(at.x(), at.y()).startsWith(QLatin1Char('=')))
            continue;
        qCWarning(lcTemplate).noquote()
            << QStringLiteral("sheet \"%1\", cell %2: a text that looks like a formula; set "
                              "\"E\" to compute it (it is shown as written)")
                   .arg(m_designSheet->sheetName(), HSheet::HCellToCellIndex(at));
    }
}

void HDBExpandEngine::warnUndeclaredParams() const
{
    HReportParams *params = m_tabulex ? m_tabulex->getReportParams() : nullptr;
    if (!params || !m_tabulex->dataSourceList())
        return;
    const QMap<QString, QString> &declared = params->getParamsList();
    for (const QString &name : m_tabulex->dataSources()) {
        const HDataSource *source = m_tabulex->dataSource(name);
        if (!source)
            continue;
        QStringList undeclared;
        QRegularExpressionMatchIterator it =
            HReportParams::referencePattern().globalMatch(source->queryStr());
        while (it.hasNext()) {
            const QString captured = it.next().captured();
            const QString param = captured.mid(2, captured.size() - 3);
            if (!declared.contains(param) && !undeclared.contains(param))
                undeclared << param;
        }
        for (const QString &param : qAsConst(undeclared))
            qCWarning(lcTemplate).noquote()
                << QStringLiteral("data source \"%1\": its query uses the parameter @{%2}, which "
                                  "the template does not declare (it is replaced by nothing)")
                       .arg(name, param);
    }
}
