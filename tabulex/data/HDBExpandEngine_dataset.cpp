// Data-set functions of cell expressions: DSGETDATA, DSGETDATAARRAY,
// DSGETALLDATA and IFERROR over the report object's fetched tables. Call
// texts are read by HDataSetCall; conditions are answered through the report
// object's value index, which holds, per source and field, the rows of each
// value text. Values leave here as the texts they enter a script with.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QMutexLocker>

#include <algorithm>
#include <iterator>

#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/data/HDataSetCall.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDataSource.h"

namespace {

// A formula keeps being resolved while it still holds references; a text
// whose resolution never settles stops here instead of looping for ever.
constexpr int MaxFormulaPasses = 64;

// Whether a condition value names a cell (as A1, $A$1) of a sheet.
bool isCellReference(const QString &text)
{
    const HCell cell = HSheet::cellIndexToHCell(text);
    return cell.x() > 0 && cell.y() > 0;
}

// The rows of one field's value index that hold each value, ascending.
using FieldIndex = QHash<QString, QVector<int>>;

FieldIndex buildFieldIndex(const QList<QVariant> &values)
{
    FieldIndex index;
    for (int row = 0; row < values.size(); ++row)
        index[HDataSetCall::valueText(values.at(row))].append(row);
    return index;
}

} // namespace

int HDBExpandEngine::dsGetData(HDBCellExpander *expander, const QString &call, int &code,
                               int count, QStringList &values, QString &defaultText)
{
    values.clear();
    defaultText.clear();
    code = DsNone;
    HTabulex *report = m_tabulex;
    HDataSetCall::GetData parsed;
    if (!HDataSetCall::parseGetData(call, parsed))
        return 0;
    // Read apart with the parameter values held back (parseExpression);
    // now the names and the default get theirs as before, the conditions'
    // values below.
    for (QString *text : { &parsed.source, &parsed.field, &parsed.defaultText })
        *text = putBackValues(*text, false);

    // Source and field names may be formulas ("=A1"): resolved until no
    // reference is left, then computed.
    const QString infinite = report ? report->showInfiniteStr() : QString();
    for (QString *name : { &parsed.source, &parsed.field }) {
        if (name->size() <= 1 || !name->startsWith(QLatin1Char('=')))
            continue;
        for (int pass = 0; pass < MaxFormulaPasses; ++pass) {
            if (parseExpression(expander, *name, 1, true, false, true) != 0)
                break;
            QString copy = *name;
            QStringList items;
            QList<int> kinds;
            distillExprStr(copy, items, kinds, false, true);
            if (items.isEmpty())
                break;
        }
        QString result;
        if (HPyExpr::runCalcExpr(*name, QString(), result, infinite))
            *name = result;
    }

    defaultText = parsed.defaultText;
    if (parsed.conditions.isEmpty() || parsed.defaultText.isEmpty())
        return 0;

    // Condition fields with their value texts, in order.
    QList<QPair<QString, QString>> matches;
    for (const QString &text : qAsConst(parsed.conditions)) {
        const HDataSetCall::Condition condition = HDataSetCall::readCondition(text);
        if (condition.kind == HDataSetCall::Condition::Aggregate)
            code = condition.aggregate;
        if (condition.kind != HDataSetCall::Condition::Match)
            continue;
        QString v = condition.value;
        if (v.isEmpty())
            return 0;
        // A parameter's value is matched as the caller gave it, and is
        // never read as a cell reference or a formula.
        const QString field = putBackValues(condition.field, true).trimmed();
        const QString given = putBackValues(v, true);
        if (given != v) {
            matches.append({ field, given.trimmed() });
            continue;
        }
        if (isCellReference(v)) {
            const int status = parseExpression(expander, v, 1, true, true, true);
            if (status != 0)
                return status;
            v = HDataSetCall::unquoteResolved(v);
        }
        if (v.size() > 2 && v.startsWith(QLatin1String("(="))) {
            v = v.mid(2, v.size() - 3);
            const int status = parseExpression(expander, v, 1, true, true, true);
            if (status != 0)
                return status;
            v = HDataSetCall::unquoteResolved(v);
            QString result;
            if (HPyExpr::runCalcExpr(v, QString(), result, infinite))
                v = result;
        }
        // Still a formula: its cells are not computed yet.
        if (v.startsWith(QLatin1Char('=')))
            return 1;
        matches.append({ field, v.trimmed() });
    }

    if (!report)
        return 0;
    const bool multiThread = report->option().isMultiThreadOfDS();
    auto &data = report->dsDataMap();
    if (!multiThread && !data.contains(parsed.source)) {
        if (HDataSource *source = report->dataSource(parsed.source))
            (void)copyTableToList(*source, report);
    }
    const auto table = data.constFind(parsed.source);
    if (table == data.constEnd())
        return 0;

    QVector<int> rows;
    if (matches.isEmpty()) {
        const auto field = table->constFind(parsed.field);
        const int size = field == table->constEnd() ? 0 : field->size();
        const int n = count == -1 ? size : qMin(qMax(count, 0), size);
        rows.reserve(n);
        for (int row = 0; row < n; ++row)
            rows.append(row);
    } else {
        QList<QVector<int>> sets;
        for (const auto &match : qAsConst(matches)) {
            const auto field = table->constFind(match.first);
            if (field == table->constEnd())
                return 0;
            // The lock guards the index only while tasks of the pool may
            // build entries at the same time.
            QMutexLocker lock(multiThread ? &report->dsGetDataMutex() : nullptr);
            auto &bySource = report->dsGetDataIndexMap()[parsed.source];
            auto index = bySource.find(match.first);
            if (index == bySource.end())
                index = bySource.insert(match.first, buildFieldIndex(*field));
            const auto found = index->constFind(match.second);
            if (found == index->constEnd())
                return 0;
            sets.append(*found);
        }
        // From the smallest set (the first of equal size), narrowed by the
        // others in order; all are ascending, and so is the result.
        int smallest = 0;
        for (int i = 1; i < sets.size(); ++i) {
            if (sets.at(i).size() < sets.at(smallest).size())
                smallest = i;
        }
        QVector<int> common = sets.takeAt(smallest);
        for (const QVector<int> &set : qAsConst(sets)) {
            QVector<int> both;
            std::set_intersection(common.cbegin(), common.cend(), set.cbegin(), set.cend(),
                                  std::back_inserter(both));
            common.swap(both);
            if (common.isEmpty())
                return 0;
        }
        if (count == -1)
            rows = common;
        else
            rows.append(common.first());
    }

    const auto field = table->constFind(parsed.field);
    if (field == table->constEnd())
        return 0;
    const auto types = report->dsFieldTypeMap().constFind(parsed.source);
    const qint64 typeCode = types == report->dsFieldTypeMap().constEnd()
        ? 2 : types->value(parsed.field, 2);
    // Empty values are stored nulls: they have no number, so they move no
    // average, minimum or maximum.
    const bool skipEmpty = count == -1 && (code == DsAvg || code == DsMin || code == DsMax);
    for (int row : qAsConst(rows)) {
        if (row >= field->size())
            break;
        const QVariant &value = field->at(row);
        if (skipEmpty && HDataSetCall::valueText(value).isEmpty())
            continue;
        values.append(HDataSetCall::literal(value, typeCode));
        if (count != -1)
            break;
    }
    return 0;
}

QStringList HDBExpandEngine::dsGetAllData(HDBCellExpander *expander, const QString &call)
{
    QString sourceName;
    QString fieldName;
    if (!HDataSetCall::parseGetAllData(call, sourceName, fieldName))
        return {};
    if (parseExpression(expander, fieldName, 1, true, false, true) != 0)
        return {};
    HTabulex *report = m_tabulex;
    if (!report)
        return {};
    if (fieldName.size() > 2 && fieldName.startsWith(QLatin1String("(="))) {
        QString result;
        if (HPyExpr::runCalcExpr(fieldName.mid(2, fieldName.size() - 3), QString(), result,
                                 report->showInfiniteStr()))
            fieldName = result;
    }

    auto &data = report->dsDataMap();
    if (!data.contains(sourceName)) {
        if (HDataSource *source = report->dataSource(sourceName))
            (void)copyTableToList(*source, report);
    }
    const auto table = data.constFind(sourceName);
    if (table == data.constEnd())
        return {};
    const auto field = table->constFind(fieldName);
    if (field == table->constEnd())
        return {};
    const auto types = report->dsFieldTypeMap().constFind(sourceName);
    const qint64 typeCode = types == report->dsFieldTypeMap().constEnd()
        ? 2 : types->value(fieldName, 2);
    // Null numbers are stored as empty texts; joined they would leave holes
    // ("1,,3") that the script reads as undefined, or as a syntax error in
    // an argument list.
    const bool number = typeCode == 2 || typeCode == 3 || typeCode == 8
        || typeCode == 12;
    QStringList out;
    out.reserve(field->size());
    for (const QVariant &value : *field) {
        QString text = HDataSetCall::literal(value, typeCode);
        if (number && text.isEmpty())
            text = QStringLiteral("0");
        out.append(text);
    }
    return out;
}

int HDBExpandEngine::ifError(const QString &call, HDBCellExpander *expander, int,
                             QString &result)
{
    QString expression;
    QString alternative;
    if (!HDataSetCall::parseIfError(call, expression, alternative)) {
        result.clear();
        return 0;
    }
    const int status = parseExpression(expander, expression, 1, true, false, true);
    if (status != 0)
        return status;
    const QString infinite = m_tabulex ? m_tabulex->showInfiniteStr() : QString();
    QString computed;
    const bool ok = HPyExpr::runCalcExpr(expression, QString(), computed, infinite);
    if (!ok || computed == QLatin1String("#ERROR!")
        || (!infinite.isEmpty() && computed == infinite))
        result = alternative;
    else
        result = computed;
    return 0;
}
