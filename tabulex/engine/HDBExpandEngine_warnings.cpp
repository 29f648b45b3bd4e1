// Warnings about what a template's author wrote that the expansion cannot
// use: bound cells whose source or field is not there, texts that look like
// formulas in cells that are no expressions, and parameters a query uses
// that the template does not declare. They change no output;
// they say why a report came out without the rows the author expected.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QHash>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>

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

// The cells a formula names outside SUM(…) and outside quoted text, in the
// order written: "A1", "$B$2", either corner of "C3:D4". Inside SUM a list
// cell stands for all the rows of its group, which is right in a group's
// subtotal; a bare reference stands for one row.
QVector<HCell> bareReferences(const QString &formula)
{
    static const QRegularExpression reference(
        QStringLiteral("(?<![A-Za-z0-9_!$.])\\$?([A-Z]{1,3})\\$?([1-9][0-9]{0,6})(?![A-Za-z0-9_(])"));
    static const QRegularExpression sum(QStringLiteral("\\bSUM\\s*\\("));
    // Blank out quoted text and every SUM call, its parentheses matched.
    QString text = formula;
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            text[i] = QLatin1Char(' ');
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            text[i] = QLatin1Char(' ');
        }
    }
    // Each search starts after the call blanked before it: one pass.
    for (QRegularExpressionMatch m = sum.match(text); m.hasMatch();) {
        int depth = 0;
        int i = m.capturedEnd() - 1;
        for (; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('('))
                ++depth;
            else if (text.at(i) == QLatin1Char(')') && --depth == 0)
                break;
        }
        const int end = std::min(i + 1, int(text.size()));
        for (int j = m.capturedStart(); j < end; ++j)
            text[j] = QLatin1Char(' ');
        m = sum.match(text, end);
    }
    QVector<HCell> cells;
    QRegularExpressionMatchIterator it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        int column = 0;
        for (const QChar c : m.captured(1))
            column = column * 26 + (c.unicode() - 'A' + 1);
        cells.append(HCell(column, m.captured(2).toInt()));
    }
    return cells;
}

// The model a model expands under: its left parent, else its top parent.
const HDBCellModel *parentOf(const HDBCellModel *model)
{
    if (model->m_leftParent && model->m_leftParent != model)
        return model->m_leftParent;
    if (model->m_topParent && model->m_topParent != model)
        return model->m_topParent;
    return nullptr;
}

bool hasAttribution(const HDBCellModel *model, int attribution)
{
    return model && model->isFieldCellModel() && model->m_dbCellData
        && model->m_dbCellData->dataAttribution() == attribution;
}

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

void HDBExpandEngine::warnFormulaParents() const
{
    if (!m_cellModelMap || !m_designSheet)
        return;
    const int chainLimit = m_cellModelMap->size();
    for (const HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        if (!model->m_isExpression || model->isFieldCellModel())
            continue;
        const HDBCellModel *group = parentOf(model);
        if (!hasAttribution(group, HDBStyle::DataAttribution_Group))
            continue;
        const HCell &at = model->m_anchorCell;
        for (const HCell &cell : bareReferences(m_designSheet->getCellText(at.x(), at.y()))) {
            // A list on the way from the referenced cell up to the group:
            // the formula, made once per group, would read one of its rows.
            const HDBCellModel *list = nullptr;
            const HDBCellModel *up = m_cellModelMap->value(cell);
            for (int steps = 0; up && up != group && steps < chainLimit; ++steps) {
                if (!list && hasAttribution(up, HDBStyle::DataAttribution_List))
                    list = up;
                up = parentOf(up);
            }
            if (!list || up != group)
                continue;
            qCWarning(lcTemplate).noquote()
                << QStringLiteral("sheet \"%1\", cell %2: the formula refers to %3, a cell of the "
                                  "list %4, but its parent is the group %5, so it is made once per "
                                  "group, not per row; give it the list %4 as its parent")
                       .arg(m_designSheet->sheetName(), HSheet::HCellToCellIndex(at),
                            HSheet::HCellToCellIndex(cell),
                            HSheet::HCellToCellIndex(list->m_anchorCell),
                            HSheet::HCellToCellIndex(group->m_anchorCell));
            break;
        }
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
                                  "the template does not declare (the query is not run)")
                       .arg(name, param);
    }
}
