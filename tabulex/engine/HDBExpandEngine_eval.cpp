// Expression evaluation: turns a cell expression into a text for the script
// engine, resolving what only the report engine knows, or tells the caller
// to try again in a later pass.
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/data/HSqlGetDataCall.h"

#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/model/HExactNumber.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/sheet/HSheetExpression.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HNumberKey.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"

namespace {

// Hidden texts: while one outermost evaluation runs, a parameter value (and
// a "$(" group result computed from one) stands in the text as one
// private-use character, U+E000 + its entry. No scan of the tokenizer takes
// such a character as part of a reference or a call, so the value cannot
// become one; it is put back after the references are resolved.
constexpr ushort MarkBase = 0xE000;
constexpr int MarkCount = 0x1900; // up to U+F8FF, the end of the private-use area
// The forms an entry is put back in (the columns of m_exprHidden). AsListValue
// is the caller's characters as an entry of a "name=value;" list
// (HParamValue::listValue), for the parameters of a template reference.
enum HiddenForm { AsWritten = 0, AsSqlText = 1, AsScript = 2, AsListValue = 3, AsValue = 4 };

// Nested evaluations ("$(" groups, conditions of data-set calls) beyond this
// depth fail the expression (status 3): a group whose result rebuilds a
// group would otherwise recurse without end, and waiting for a later pass
// would not change the depth.
constexpr int MaxDepth = 64;

const QString s_invalid = QStringLiteral(" invalid");
const QString s_colIndex = QStringLiteral("COLINDEX()");
const QString s_rowIndex = QStringLiteral("ROWINDEX()");

const QRegularExpression &paramReferenceExpr()
{
    static const QRegularExpression e(QStringLiteral("@\\{[A-Z|a-z|_]+[A-Z|a-z|0-9|_]*\\}"));
    return e;
}

// A computed value (a "$(" group's result, a report variable) as it goes
// into the query of an SQLGETDATA call: an inline expression that gives the
// value, which the query binds like any other (HReportParams::
// replaceParamsStr). Every character but letters, digits and blanks is a
// \u escape, so the text opens no reference, field reference, bracket,
// quote or comment of the query around it.
QString asQueryValue(const QString &value)
{
    QString out = QStringLiteral("(=\"");
    for (const QChar c : value) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ')
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
    }
    out += QStringLiteral("\")");
    return out;
}

bool isMark(QChar c)
{
    return c.unicode() >= MarkBase && c.unicode() < MarkBase + MarkCount;
}

bool hasMark(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isMark);
}

QString placeholder(int i)
{
    return QStringLiteral("!@") + QString::number(i + 1) + QStringLiteral("@!");
}

// The text with every placeholder of a resolved item replaced by its value,
// in one pass; placeholders of other items, and texts that only look like
// one (a leading zero, a number past the items), stay as they are.
QString fillPlaceholders(const QString &text, const QVector<QString> &values,
                         const QVector<bool> &resolved)
{
    QString out;
    int from = 0;
    int pos = text.indexOf(QLatin1String("!@"));
    while (pos >= 0) {
        int end = pos + 2;
        qint64 n = 0;
        while (end < text.size() && end - pos - 2 < 10 && text.at(end) >= QLatin1Char('0')
               && text.at(end) <= QLatin1Char('9')) {
            n = n * 10 + (text.at(end).unicode() - '0');
            ++end;
        }
        const bool digits = end > pos + 2 && text.at(pos + 2) != QLatin1Char('0');
        const int i = int(n - 1);
        if (digits && n <= values.size() && resolved.at(i)
            && text.midRef(end, 2) == QLatin1String("@!")) {
            if (out.isNull())
                out.reserve(text.size());
            out += text.midRef(from, pos - from);
            out += values.at(i);
            from = end + 2;
            pos = text.indexOf(QLatin1String("!@"), from);
        } else {
            pos = text.indexOf(QLatin1String("!@"), pos + 1);
        }
    }
    if (from == 0)
        return text;
    out += text.midRef(from);
    return out;
}

// The script literal of a parameter, as the inline expressions of the
// parameter substitution write it; the last parameter of a name counts.
QString scriptLiteralOf(const HReportParams &params, const QString &name, const QString &sqlText)
{
    for (int i = params.count() - 1; i >= 0; --i) {
        if (params.at(i)->name() == name)
            return params.at(i)->scriptLiteral();
    }
    return HParamValue::scriptString(sqlText);
}

} // namespace

QString HDBExpandEngine::putBackValues(const QString &text, bool asValue) const
{
    if (m_exprHidden.isEmpty() || !hasMark(text))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const int i = c.unicode() - MarkBase;
        if (isMark(c) && i < m_exprHidden.size())
            out += m_exprHidden.at(i).at(asValue ? AsValue : AsSqlText);
        else
            out += c;
    }
    return out;
}

namespace {

// Whether v is one double-quoted script string and nothing else (inner
// quotes escaped, as HParamValue::scriptString writes them).
bool isOneScriptString(const QString &v)
{
    if (v.size() < 2 || !v.startsWith(QLatin1Char('"')) || !v.endsWith(QLatin1Char('"')))
        return false;
    for (int i = 1; i < v.size() - 1; ++i) {
        if (v.at(i) == QLatin1Char('\\'))
            ++i;
        else if (v.at(i) == QLatin1Char('"'))
            return false;
    }
    return true;
}

// An empty (stored null) value of a data-set call, bare or as an empty
// string literal.
bool isNullValue(const QString &v)
{
    return v.isEmpty() || v == QLatin1String("\"\"") || v == QLatin1String("''");
}

// The text of a number key: NaN and the infinities as the databases write
// them, a finite value as its one text per value.
QString numberKeyText(const HNumberKey &key)
{
    switch (key.numberClass()) {
    case HNumberKey::NotANumber:
        return QStringLiteral("NaN");
    case HNumberKey::PositiveInfinity:
        return QStringLiteral("Infinity");
    case HNumberKey::NegativeInfinity:
        return QStringLiteral("-Infinity");
    default:
        return key.value().valueText();
    }
}

// The aggregate of a DSGETDATAARRAY call over its values, as SQL's
// aggregates give it: nulls take no part (a count counts the others), and
// no value that counts gives the default. Numbers are exact decimals (a
// text that is no number counts as 0); NaN or an infinity among them makes
// the sum and average a double's, and is ordered where PostgreSQL puts it.
QString aggregate(int code, const QStringList &values, const QString &defaultText)
{
    std::vector<HNumberKey> keys;
    keys.reserve(size_t(values.size()));
    bool finite = true;
    for (const QString &v : values) {
        if (isNullValue(v))
            continue;
        HNumberKey key;
        if (!HNumberKey::ofText(QStringView(v).trimmed(), key))
            key = HNumberKey();
        finite = finite && key.isFinite();
        keys.push_back(std::move(key));
    }
    if (code == HDBExpandEngine::DsCount)
        return QString::number(keys.size());
    if (code != HDBExpandEngine::DsSum && code != HDBExpandEngine::DsAvg
        && code != HDBExpandEngine::DsMin && code != HDBExpandEngine::DsMax)
        return values.join(QLatin1Char(','));
    if (keys.empty())
        return defaultText;
    switch (code) {
    case HDBExpandEngine::DsSum:
    case HDBExpandEngine::DsAvg: {
        const auto count = qint64(keys.size());
        if (!finite) {
            double sum = 0;
            for (const HNumberKey &k : keys) {
                sum += k.isFinite() ? k.value().toDouble()
                        : k.numberClass() == HNumberKey::NotANumber ? std::nan("")
                        : k.numberClass() == HNumberKey::PositiveInfinity
                        ? std::numeric_limits<double>::infinity()
                        : -std::numeric_limits<double>::infinity();
            }
            return HExactNumber::shortestText(code == HDBExpandEngine::DsSum ? sum
                                                                              : sum / double(count));
        }
        HDecimal sum;
        for (const HNumberKey &k : keys)
            sum = sum + k.value();
        return code == HDBExpandEngine::DsSum
                ? sum.valueText()
                : sum.dividedAsNumeric(HDecimal::ofInteger(count)).valueText();
    }
    default: {
        const bool max = code == HDBExpandEngine::DsMax;
        size_t best = 0;
        for (size_t i = 1; i < keys.size(); ++i) {
            if (max ? keys[best] < keys[i] : keys[i] < keys[best])
                best = i;
        }
        return numberKeyText(keys[best]);
    }
    }
}

// The owner expander that comes first in output order (left id, then top
// id): the owner table keeps the order the owners were made in.
HDBCellExpander *firstOwner(const HDBCellModel *model)
{
    HDBCellExpander *first = nullptr;
    for (auto it = model->m_ownerTable.cbegin(); it != model->m_ownerTable.cend(); ++it) {
        HDBCellExpander *e = it.key();
        if (!e)
            continue;
        if (!first || e->m_leftId < first->m_leftId
            || (e->m_leftId == first->m_leftId && e->m_topId < first->m_topId))
            first = e;
    }
    return first;
}

} // namespace

int HDBExpandEngine::parseExpression(HDBCellExpander *expander, QString &expr, int index,
    bool evaluate, bool cellRefsOnly, bool takeRefs)
{
    // The hidden texts belong to the outermost call; nested calls add to
    // them and put back what reaches their own result.
    struct Depth {
        int &depth;
        explicit Depth(int &d)
            : depth(d)
        {
            ++depth;
        }
        ~Depth() { --depth; }
    };
    if (m_exprDepth == 0) {
        m_exprHidden.clear();
        m_exprBlocker = nullptr;
        m_exprBlockerEngine = nullptr;
    }
    if (m_exprDepth >= MaxDepth)
        return 3;
    const Depth depth(m_exprDepth);

    // inQuotes is the form for marks between double quotes; SQLGETDATA
    // calls take their references back there (in the connection and the
    // query), the values elsewhere (in the default).
    const auto unhide = [this](const QString &text, HiddenForm form, HiddenForm inQuotes) {
        if (m_exprHidden.isEmpty() || !hasMark(text))
            return text;
        QString out;
        out.reserve(text.size());
        bool quoted = false;
        for (const QChar c : text) {
            const int i = c.unicode() - MarkBase;
            if (isMark(c) && i < m_exprHidden.size())
                out += m_exprHidden.at(i).at(quoted ? inQuotes : form);
            else
                out += c;
            if (c == QLatin1Char('"'))
                quoted = !quoted;
        }
        return out;
    };
    // value is the caller's characters, as another template receives them.
    const auto hide = [this](const QString &asWritten, const QString &asSql,
                          const QString &asScript, const QString &value) {
        if (m_exprHidden.size() >= MarkCount)
            return asScript;
        m_exprHidden.append(
            QStringList { asWritten, asSql, asScript, HParamValue::listValue(value), value });
        return QString(QChar(ushort(MarkBase + m_exprHidden.size() - 1)));
    };
    // Every return with 0 goes through here.
    const auto done = [&](const QString &s) {
        expr = unhide(s, AsScript, AsScript);
        return 0;
    };

    QString s = expr.trimmed();

    // 1. leading "=": a formula that stays one keeps it
    if (s.startsWith(QLatin1Char('=')) && evaluate)
        s.remove(0, 1);

    // 2. ranges become lists of their cells; one past the bound stays as
    //    written, and its ends, resolved below, make no script around ":".
    //    The report's formulas together list a bounded number of cells.
    if (!cellRefsOnly && evaluate && s.contains(QLatin1Char(':'))) {
        qint64 cells = 0;
        (void)HSheetExpression::expandRanges(s, &cells);
        if (m_tabulex && !m_tabulex->chargeExpandedCells(cells)) {
            m_tabulex->exportErrorInfoFile(HErrorIds::ReportRangesTooLarge,
                                           QStringLiteral("报表公式中的区域超出单元格数上限。"));
            m_tabulex->setErrorID(HErrorIds::ReportRangesTooLarge);
            return 2;
        }
    }

    // 3. the current cell, for conditional properties
    if (expander && expander->m_model && m_designSheet
        && m_designSheet->condPropertysMap().contains(expander->m_model->m_anchorCell))
        s.replace(
            QLatin1String("CELLTEXT()"), HSheet::HCellToCellIndex(expander->m_model->m_anchorCell));

    // 4. report parameters; names that are no parameter stay as written
    HReportParams *params = m_tabulex ? m_tabulex->getReportParams() : nullptr;
    if (params && s.contains(QLatin1Char('@'))) {
        QStringList refs;
        QRegularExpressionMatchIterator it = paramReferenceExpr().globalMatch(s);
        while (it.hasNext()) {
            const QString ref = it.next().captured(0);
            if (!refs.contains(ref))
                refs.append(ref);
        }
        if (!refs.isEmpty()) {
            const QMap<QString, QString> &values = params->getParamsList(false);
            for (const QString &ref : qAsConst(refs)) {
                const QString name = ref.mid(2, ref.size() - 3);
                const auto v = values.constFind(name);
                if (v == values.cend())
                    continue;
                s.replace(ref,
                    hide(ref, *v, scriptLiteralOf(*params, name, *v), params->textValueOf(name)));
            }
        }
    }

    // 5. "$(" groups are computed first, innermost of the first chain first
    if (!cellRefsOnly) {
        QStringList parts;
        distillPriorityExprStr(s, parts);
        if (!parts.isEmpty()) {
            const QString inner = parts.first();
            QString group = inner;
            int status = parseExpression(expander, group, index, true, false, true);
            if (status != 0)
                return status;
            QString result;
            // Success is not asked: a failed computation leaves its text.
            HPyExpr::runCalcExpr(
                group, QString(), result, m_tabulex ? m_tabulex->showInfiniteStr() : QString());
            // A result computed from a parameter value is a value too.
            if (hasMark(inner))
                result = hide(asQueryValue(result), result, result, result);
            s.replace(QStringLiteral("$(") + inner + QLatin1Char(')'), result);
            // The nested call resolves the rest, further groups included.
            // Its result is final: reading it once more would take values
            // it put in (a text such as 'AB12') for references.
            QString rest = s;
            status = parseExpression(expander, rest, index, evaluate, false, true);
            if (status != 0)
                return status;
            return done(rest);
        }
    }

    // 6. report variables ("##name"); a computed value is data, so it stands
    //    hidden like a parameter value and is never read as a reference
    if (m_tabulex && s.contains(QLatin1String("##")))
        m_tabulex->reportVariables().replaceReportVars(
            s, [&](const QString &inside) { return hide(asQueryValue(inside), inside, inside, inside); });

    // 7. tokenize
    QStringList items;
    QList<int> kinds;
    distillExprStr(s, items, kinds, cellRefsOnly, takeRefs);
    if (!evaluate && items.size() == 1
        && (kinds.at(0) == ExprDsGetData || kinds.at(0) == ExprDsGetDataArray
            || kinds.at(0) == ExprDsGetAllData)) {
        // A formula that is one data-set call gives the call's values.
        if (QString(s).remove(placeholder(0)).trimmed() == QLatin1String("="))
            s.remove(0, 1);
        evaluate = true;
    }
    // Calls get the parameter values their texts held back, as the text
    // that substitution writes for SQL. An SQLGETDATA call's connection and
    // query get every reference as written instead, inside their quotes
    // and outside them (an author's '"... = '" + @{p} + "'"' is read as one
    // query text): the query binds each value where it stands, and no value
    // becomes query text. A template reference keeps its marks here: its parts
    // are read with the values still hidden.
    // Data-set calls keep their marks too: they are read apart first
    // (dsGetData puts the values back).
    for (int i = 0; i < items.size(); ++i) {
        if (kinds.at(i) == ExprSqlGetData) {
            // The query runs to the last quote that a comma follows; the
            // column, row and default behind it are script operands and
            // take the values as script literals.
            const QString &item = items.at(i);
            const int end = HSqlGetDataCall::queryEnd(item);
            items[i] = unhide(item.left(end), AsWritten, AsWritten)
                    + unhide(item.mid(end), AsScript, AsScript);
        } else if (kinds.at(i) != ExprTemplateCell && kinds.at(i) != ExprDsGetData
                 && kinds.at(i) != ExprDsGetDataArray)
            items[i] = unhide(items.at(i), AsSqlText, AsSqlText);
    }

    // 8. resolve each item. The values go into the text in one pass at the
    //    end (or at an early end): a range written out as its cells gives
    //    tens of thousands of items, and replacing each in the whole text
    //    costs their number times its length. A value is never read again
    //    for placeholders, so a value holding "!@2@!" stays as it is.
    QVector<QString> values(items.size());
    QVector<bool> resolved(items.size(), false);
    const auto put = [&](int i, const QString &value) {
        values[i] = value;
        resolved[i] = true;
    };
    const auto assemble = [&]() { return fillPlaceholders(s, values, resolved); };
    // Whether the text, with the values so far, is this item's placeholder
    // and nothing else.
    const auto isOnly = [&](int i) { return assemble() == placeholder(i); };
    for (int i = 0; i < items.size(); ++i) {
        const QString &item = items.at(i);
        switch (kinds.at(i)) {
        case ExprAmpRef: {
            if (!expander)
                break;
            const QString v = m_reportVarible.getCurrNo(expander, item);
            QString copy = v;
            QStringList inner;
            QList<int> innerKinds;
            distillExprStr(copy, inner, innerKinds, false, takeRefs);
            if (!inner.isEmpty())
                return 2;
            const HCellData *data = expander->m_model ? expander->m_model->m_cellData : nullptr;
            put(i, expressionValueByDataType(v, data ? data->getDataType() : QVariant::String));
            break;
        }
        case ExprBracketedCell: {
            if (!expander)
                break;
            QString v = m_reportVarible.getDatasetByLocation(expander, item);
            if (v.isEmpty())
                v = QStringLiteral("0");
            put(i, v);
            break;
        }
        case ExprOffsetCell:
            if (!expander)
                break;
            put(i, m_reportVarible.getDatasetByLocation1(expander, item));
            break;
        case ExprCellRef: {
            QString ref = item;
            QString v = expander
                ? m_reportVarible.getDatasetByLocation2(expander, ref, nullptr, evaluate)
                : m_reportVarible.getDataset(ref, nullptr, evaluate);
            const HTabulexOption *option = m_tabulex ? &m_tabulex->option() : nullptr;
            // A value that is a script string already is a text: quoted
            // again it would end its literal early.
            if (option && option->isCellExprValueQuotationMark() && !v.isEmpty()
                && !isOneScriptString(v)
                && !(m_tabulex->isSpreadReport() && m_tabulex->isNotCalcExpr())) {
                // A value that reads like a reference goes in as a text.
                QString copy = v;
                QStringList refs;
                QList<int> refKinds;
                distillExprStr(copy, refs, refKinds, true, true);
                if ((refKinds.contains(ExprCellRef) || refKinds.contains(ExprSheetCell))
                    && !v.startsWith(QLatin1Char('='))) {
                    if (v.size() > 1 && v.startsWith(QLatin1Char('\''))
                        && v.endsWith(QLatin1Char('\'')))
                        v = v.mid(1, v.size() - 2);
                    v = QLatin1Char('"') + v + QLatin1Char('"');
                }
            }
            if (!evaluate) {
                if (v.isEmpty())
                    v = item;
            } else if (!cellRefsOnly && m_designSheet) {
                const HCell cell = HSheet::cellIndexToHCell(item);
                if (m_designSheet->isSingleCellExpression(cell.x(), cell.y())
                    && !m_designSheet->isFieldCell(cell)) {
                    // An occurrence not computed yet still holds its
                    // expression text, which its value would only quote.
                    for (HDBCellExpander *x : m_reportVarible.lastOccurrences()) {
                        if (!m_calculatedExpanders.contains(x)) {
                            m_exprBlocker = x;
                            m_exprBlockerEngine = this;
                            return 1;
                        }
                    }
                    QStringList refs;
                    QList<int> refKinds;
                    distillExprStr(v, refs, refKinds, false, takeRefs);
                    if (!refs.isEmpty())
                        return 1;
                    if (v.isEmpty())
                        v = QStringLiteral("0");
                    else if (v.startsWith(QLatin1Char('=')))
                        v.remove(0, 1);
                }
            }
            put(i, v);
            break;
        }
        case ExprSheetCell: {
            const int bang = item.indexOf(QLatin1Char('!'));
            const QString sheetName = item.left(bang);
            const QString cellText = item.mid(bang + 1);
            const HCell cell = HSheet::cellIndexToHCell(cellText);
            const HDBExpandEngineList *engines
                = m_tabulex ? &m_tabulex->expandEngineList() : nullptr;
            if (!evaluate) {
                QString address = item;
                for (int k = 0; engines && k < engines->size(); ++k) {
                    const HDBExpandEngine *e = engines->at(k);
                    if (!e->m_designSheet || e->m_designSheet->sheetName() != sheetName
                        || !e->m_cellModelMap)
                        continue;
                    const HDBCellModel *m = e->m_cellModelMap->value(cell);
                    if (m && !m->m_ownerTable.isEmpty()) {
                        address = sheetName + QLatin1Char('!')
                            + firstOwner(m)->getXYIndex(false, false);
                        break;
                    }
                }
                put(i, address);
                break;
            }
            HDBCellModel *model = nullptr;
            HDBExpandEngine *modelEngine = nullptr;
            bool sheetFound = false;
            for (int k = 0; engines && k < engines->size(); ++k) {
                HDBExpandEngine *e = engines->at(k);
                if (!e->m_designSheet || e->m_designSheet->sheetName() != sheetName)
                    continue;
                HDBCellModel *m = e->m_cellModelMap ? e->m_cellModelMap->value(cell) : nullptr;
                if (!m) {
                    // Later items stay as placeholders: the text is shown as it is.
                    put(i, sheetName + QLatin1Char('!') + cellText + s_invalid);
                    return done(assemble());
                }
                if (m->isFieldCellModel() && !m->m_isExpanded)
                    return 2;
                if (!m->m_ownerTable.isEmpty()) {
                    model = m;
                    modelEngine = e;
                    break;
                }
                sheetFound = true;
            }
            if (!model) {
                if (sheetFound)
                    return 2;
                put(i, sheetName + s_invalid);
                return done(assemble());
            }
            HDBCellExpander *owner = firstOwner(model);
            if (model->m_isExpression && !modelEngine->m_calculatedExpanders.contains(owner)) {
                m_exprBlocker = owner;
                m_exprBlockerEngine = modelEngine;
                return 2;
            }
            QString v;
            const auto cached = m_modelTexts.constFind(model);
            if (cached != m_modelTexts.cend()) {
                v = *cached;
            } else {
                HExpanderIdMap below;
                if (const HDBCellModel *root = model->m_rootParent) {
                    for (auto it = root->m_ownerTable.cbegin(); it != root->m_ownerTable.cend();
                         ++it) {
                        for (HDBCellExpander *e : it.value()) {
                            if (e && !e->m_value.isEmpty())
                                e->getSubExpandersMap(model, below);
                        }
                    }
                }
                if (!below.isEmpty()) {
                    QStringList values;
                    for (const auto &byTop : qAsConst(below)) {
                        for (const HDBCellExpander *e : byTop)
                            values.append(e->getCellExpanderValue());
                    }
                    v = values.join(QLatin1Char(','));
                    m_modelTexts.insert(model, v);
                } else if (owner) {
                    v = owner->getCellExpanderValue();
                }
            }
            if (!v.contains(QLatin1Char(',')) && v.startsWith(QLatin1Char('='))) {
                // Its own references stay as placeholders (left open).
                QStringList refs;
                QList<int> refKinds;
                distillExprStr(v, refs, refKinds, false, takeRefs);
                if (!refs.isEmpty())
                    v = QLatin1Char('(') + v + QLatin1Char(')');
            }
            put(i, v);
            break;
        }
        case ExprDsGetData: {
            int code = 0;
            QStringList values;
            QString defaultText;
            const int status = dsGetData(expander, item, code, 1, values, defaultText);
            if (status != 0)
                return status;
            put(i, values.isEmpty() ? defaultText : values.first());
            break;
        }
        case ExprDsGetDataArray: {
            int code = 0;
            QStringList values;
            QString defaultText;
            const int status = dsGetData(expander, item, code, -1, values, defaultText);
            if (status != 0)
                return status;
            const QString r = values.isEmpty() ? defaultText : aggregate(code, values, defaultText);
            put(i, code == DsNone && isOnly(i) ? QLatin1Char('[') + r + QLatin1Char(']') : r);
            break;
        }
        case ExprDsGetAllData: {
            const QString joined = dsGetAllData(expander, item).join(QLatin1Char(','));
            put(i, isOnly(i) ? QLatin1Char('[') + joined + QLatin1Char(']') : joined);
            break;
        }
        case ExprTemplateCell: {
            // [name](parameters)Sheet!A1: the message names the item
            // without its parameter group. The brackets, parentheses and the
            // "=" and ";" of the parameters are the author's: they are read
            // while each value is still one mark, so a value holding ")" or
            // ";" cannot end the group or add a parameter. The other
            // template receives the caller's characters, written as
            // HParamValue::listValue for generateOtherModelReport to read.
            QString rest = item;
            const int close = rest.indexOf(QLatin1Char(']'));
            QString name = unhide(rest.mid(1, close - 1), AsSqlText, AsSqlText);
            QString params;
            if (rest.midRef(close + 1).startsWith(QLatin1Char('('))) {
                int first = -1;
                int last = -1;
                if (matchBrackets(rest, close + 1, QLatin1Char('('), QLatin1Char(')'), first, last)
                    && last > first) {
                    params
                        = unhide(rest.mid(first + 1, last - first - 1), AsListValue, AsListValue);
                    rest.remove(first, last - first + 1);
                }
            }
            const int bang = rest.indexOf(QLatin1Char('!'), close + 1);
            const QString sheetName = rest.mid(close + 1, bang - close - 1);
            const QString cellA1 = rest.mid(bang + 1);
            const QMap<QString, int> &levels = HTabulex::s_otherTabulexLevelList;
            const QString current = m_tabulex ? m_tabulex->currModelName() : QString();
            if (levels.contains(current) && levels.contains(name)
                && levels.value(name) < levels.value(current)) {
                const QString at = expander && expander->m_model
                    ? HSheet::HCellToCellIndex(expander->m_model->m_anchorCell)
                    : QString();
                const QString message = QStringLiteral("不能循环引用模板，") + current
                    + QLatin1Char('.') + (m_designSheet ? m_designSheet->sheetName() : QString())
                    + QLatin1Char('.') + at + QStringLiteral("引用")
                    + unhide(rest, AsWritten, AsWritten) + QStringLiteral("。");
                m_tabulex->exportErrorInfoFile(3030, message);
                m_tabulex->setErrorID(3030);
                return 2;
            }
            HTabulex *other =
                m_tabulex ? m_tabulex->generateOtherModelReport(name, params) : nullptr;
            if (!other) {
                put(i, name + tr("invalid"));
                break;
            }
            HDBExpandEngine *otherEngine = other->expandEngineList().find(sheetName);
            if (!otherEngine) {
                put(i, sheetName + QLatin1Char(' ') + tr("invalid"));
                break;
            }
            const HCell cell = HSheet::cellIndexToHCell(cellA1);
            HSheet *otherSheet = other->getSheetByName(sheetName);
            const QString cellText =
                otherSheet ? otherSheet->getCellText(cell.x(), cell.y()) : QString();
            QString v = cellText;
            if (otherEngine->parseExpression(nullptr, v, 0, true, false, true) != 0
                || !otherSheet || !otherSheet->getCellDataP(cell.x(), cell.y()))
                v = cellText + QLatin1Char(' ') + tr("invalid");
            put(i, v);
            break;
        }
        case ExprColIndex:
        case ExprRowIndex: {
            const bool column = kinds.at(i) == ExprColIndex;
            // Without an expander there is no current cell: the call keeps
            // its text.
            QString v = column ? s_colIndex : s_rowIndex;
            if (expander && evaluate) {
                v = QString::number(column ? m_columnIndexes.value(expander->m_firstColumn)
                                           : m_rowIndexes.value(expander->m_firstRow));
            }
            put(i, v);
            break;
        }
        case ExprRange: {
            const int colon = item.indexOf(QLatin1Char(':'));
            const auto cornerValue = [&](QString corner, bool first) {
                const HCell cell = HSheet::cellIndexToHCell(corner);
                QString v = expander
                    ? m_reportVarible.getDatasetByLocation2(expander, corner, nullptr, evaluate)
                    : m_reportVarible.getDataset(corner, nullptr, false);
                if (v.contains(QLatin1Char(',')))
                    v = first ? v.section(QLatin1Char(','), 0, 0) : v.section(QLatin1Char(','), -1);
                if (v.isEmpty()) {
                    HColumnAttribute *col = m_rawColumnMap.value(cell.x());
                    HRowAttribute *row = m_rawRowMap.value(cell.y());
                    if (col && row)
                        v = itos_27(m_columnIndexes.value(col))
                            + QString::number(m_rowIndexes.value(row));
                }
                return v;
            };
            put(i,
                cornerValue(item.left(colon), true) + QLatin1Char(':')
                    + cornerValue(item.mid(colon + 1), false));
            break;
        }
        case ExprSqlGetData:
            put(i, sqlGetData(expander, item));
            break;
        default:
            break;
        }
    }
    return done(assemble());
}
