// Expander data: the rows an expander's parents leave to it, its filter, its
// per-parent derived source and the statistics over its rows.
//
// Row ids are 1-based positions in the fetched value lists. Parent values
// reach a derived source's query only as SQL literals, and filter values
// reach the script only as function arguments (or, where a filter has to be
// evaluated as text, as escaped script literals): a fetched value never
// changes what a query or a script does.
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/data/HFieldValues.h"

#include <QDate>
#include <QLocale>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HExactNumber.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HNumberKey.h"
#include "tabulex/engine/HPlaceholderText.h"
#include "tabulex/engine/HValueMarks.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParams.h"

namespace {

const QString s_parentMark = QStringLiteral("@{parent.");

bool isNumericType(int type)
{
    return type == QVariant::Double || type == QVariant::Int || type == QVariant::LongLong;
}

bool isQuotedType(int type)
{
    return type == QVariant::String || type == QVariant::Date || type == QVariant::Time
            || type == QVariant::DateTime;
}

int designDataType(const HDBCellModel *model)
{
    return model && model->m_cellData ? int(model->m_cellData->getDataType())
                                      : int(QVariant::Invalid);
}

// A double as its shortest text (NaN and the infinities as the database
// writes them), a date-time as it goes into queries, anything else as
// QVariant prints it: an integer with all its digits, a decimal field's
// exact text as it is.
QString valueText(const QVariant &v)
{
    if (v.type() == QVariant::DateTime)
        return HFieldValues::dateTimeText(v.toDateTime());
    if (v.type() != QVariant::Double)
        return v.toString();
    return HExactNumber::shortestText(v.toDouble());
}

// The text a number text of an ordered numeric group or list is shown and
// found by, so that every text of one number (1.5, 1.50, 15e-1) gives one
// value holding all its rows: the exact decimal's one text per value. A
// text that is no decimal (the empty text of NULL, NaN) stays as it is.
QString numberLabel(const QString &text)
{
    HDecimal d;
    return HDecimal::parse(QStringView(text).trimmed(), d) ? d.valueText() : text;
}

// A stored null: the loaders keep a null number as an empty text.
bool isEmptyValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return true;
    return v.type() == QVariant::String && v.toString().isEmpty();
}

// An Int or LongLong value: exact in 64 bits. UInt and ULongLong are not
// made by the loaders and count as numbers of any kind.
bool isWholeNumber(const QVariant &v)
{
    return v.type() == QVariant::Int || v.type() == QVariant::LongLong;
}

// QVariant ordering for minimum and maximum: numbers by value (HNumberKey:
// exactly, NaN above all), dates and times of one type by time, anything
// else by text.
bool variantLess(const QVariant &a, const QVariant &b, bool decimalTexts)
{
    HNumberKey x;
    HNumberKey y;
    if (HNumberKey::ofValue(a, decimalTexts, x) && HNumberKey::ofValue(b, decimalTexts, y))
        return x < y;
    if (a.type() == b.type()) {
        switch (int(a.type())) {
        case QVariant::Date:
            return a.toDate() < b.toDate();
        case QVariant::Time:
            return a.toTime() < b.toTime();
        case QVariant::DateTime:
            return a.toDateTime() < b.toDateTime();
        default:
            break;
        }
    }
    return a.toString() < b.toString();
}

// The number a value adds to a sum or an average: integers and decimals
// exactly, doubles (also a text that reads only as NaN or an infinity) as
// doubles; anything else that is no number adds 0, as it always did.
struct Addend
{
    bool isDouble = false;
    double real = 0;
    HDecimal exact;
};

Addend addendOf(const QVariant &v)
{
    Addend a;
    switch (v.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        a.exact = HDecimal::ofInteger(v.toLongLong());
        return a;
    case QMetaType::Double:
        a.isDouble = true;
        a.real = v.toDouble();
        return a;
    case QMetaType::QString: {
        HNumberKey key;
        if (HNumberKey::ofText(QStringView(v.toString()).trimmed(), key) && !key.isFinite()) {
            a.isDouble = true;
            a.real = key.numberClass() == HNumberKey::NotANumber ? std::nan("")
                    : key.numberClass() == HNumberKey::PositiveInfinity
                    ? std::numeric_limits<double>::infinity()
                    : -std::numeric_limits<double>::infinity();
        } else {
            a.exact = key.value();
        }
        return a;
    }
    default:
        return a;
    }
}

// ---- Derived source queries ----

// A parent value for a query, from the text of its cell: a text, date or
// time cell's value as a text; any other value must be a number, or, for a
// boolean cell, true or false, and is refused otherwise: it becomes NULL,
// which matches no row, so neither a stored null nor a stray text changes
// the statement. Inside an inline expression of the query the same value
// goes in as its script literal.
HQueryLiteral parentLiteral(const QString &value, int type)
{
    if (isQuotedType(type))
        return { { HBoundValue::ofText(value) }, HParamValue::scriptString(value) };
    if (type == QVariant::Bool
        && (value == QLatin1String("true") || value == QLatin1String("false")))
        return { { HBoundValue::boolean(value == QLatin1String("true")) }, value };
    if (HParamValue::isNumberText(value) && HBoundValue::isBindableNumber(value)) {
        const QString script = HParamValue::scriptNumber(value.trimmed());
        return { { HBoundValue::number(value) }, script.isEmpty() ? QStringLiteral("null") : script };
    }
    return { { { HBoundValue::Null, QString() } }, QStringLiteral("null") };
}

// A parent's value for a query by the value's own kind, as the database
// gave it (HFieldValues::boundValue); `code` is the field's type code.
HQueryLiteral parentValueLiteral(const QVariant &v, qint64 code)
{
    const HBoundValue value = HFieldValues::boundValue(v, code);
    QString script;
    switch (value.kind) {
    case HBoundValue::Null:
        script = QStringLiteral("null");
        break;
    case HBoundValue::Integer:
    case HBoundValue::Decimal:
        script = HParamValue::scriptNumber(value.text);
        if (script.isEmpty())
            script = HParamValue::scriptString(value.text);
        break;
    case HBoundValue::Double:
        script = HParamValue::scriptNumber(v.toDouble());
        break;
    case HBoundValue::Boolean:
        script = value.text;
        break;
    default:
        script = HParamValue::scriptString(value.text);
        break;
    }
    return { { value }, script };
}

// ---- Filter values ----

// A filter value as it enters the condition: Int, LongLong and Double as
// numbers (NaN and the infinities too, as the script's own values), so is
// the exact text of a decimal field (`code` 3); dates and times in fixed
// formats, anything else as its text.
bool filterArgument(const QVariant &v, qint64 code, QVariant &out)
{
    HNumberKey decimal;
    if (code == 3 && v.type() == QVariant::String && HNumberKey::ofText(v.toString(), decimal)) {
        switch (decimal.numberClass()) {
        case HNumberKey::NotANumber:
            out = std::nan("");
            break;
        case HNumberKey::PositiveInfinity:
            out = std::numeric_limits<double>::infinity();
            break;
        case HNumberKey::NegativeInfinity:
            out = -std::numeric_limits<double>::infinity();
            break;
        default:
            out = decimal.value().toDouble();
            break;
        }
        return true;
    }
    switch (int(v.type())) {
    case QVariant::Int:
    case QVariant::LongLong:
    case QVariant::Double:
        out = v.toDouble();
        return true;
    case QVariant::Date:
        out = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        return true;
    case QVariant::Time:
        out = v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
        return true;
    case QVariant::DateTime:
        out = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        return true;
    case QVariant::Bool:
        out = v.toBool();
        return true;
    default:
        out = v.toString();
        return true;
    }
}

// The argument as a script literal, for filters evaluated as text; a number
// inside the author's script string as the text the script shows for it.
QString filterLiteral(const QVariant &arg, bool quoted)
{
    if (arg.type() == QVariant::Double && quoted) {
        const double d = arg.toDouble();
        if (std::isnan(d))
            return QStringLiteral("NaN");
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        return arg.toString();
    }
    if (arg.type() == QVariant::Double)
        return HParamValue::scriptNumber(arg.toDouble());
    if (arg.type() == QVariant::Bool)
        return arg.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return HParamValue::scriptString(arg.toString());
}

QString argumentName(int i)
{
    return QStringLiteral("__nv_f") + QString::number(i);
}

// ---- Exact comparisons in filters ----

enum ExactOp { OpLess, OpLessEqual, OpGreater, OpGreaterEqual, OpEqual, OpNotEqual };

int exactOp(const QString &written, bool literalFirst)
{
    int op = OpNotEqual;
    if (written == QLatin1String("<"))
        op = OpLess;
    else if (written == QLatin1String("<="))
        op = OpLessEqual;
    else if (written == QLatin1String(">"))
        op = OpGreater;
    else if (written == QLatin1String(">="))
        op = OpGreaterEqual;
    else if (written == QLatin1String("==") || written == QLatin1String("==="))
        op = OpEqual;
    if (!literalFirst)
        return op;
    // 5 < x is x > 5.
    switch (op) {
    case OpLess:
        return OpGreater;
    case OpLessEqual:
        return OpGreaterEqual;
    case OpGreater:
        return OpLess;
    case OpGreaterEqual:
        return OpLessEqual;
    default:
        return op;
    }
}

// A number literal of the script: digits with a point and an exponent, a
// minus before it.
const char s_numberPattern[] = "(-?\\s*(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)";
const char s_opPattern[] = "(===|!==|==|!=|<=|>=|<|>)";

// The comparisons of a split filter that compare a placeholder outside
// quotes with a number literal and stand alone between "(", ")", "&&",
// "||", ";" and the ends of the filter; any other form is left to the
// script.
template <class Comparison>
QVector<Comparison> exactComparisons(const HPlaceholderText::FilterSplit &split)
{
    // After a placeholder: the operator and the literal, then an end.
    static const QRegularExpression after(QStringLiteral("^\\s*") + QLatin1String(s_opPattern)
            + QStringLiteral("\\s*") + QLatin1String(s_numberPattern)
            + QStringLiteral("(?=\\s*(\\)|&&|\\|\\||;|\\z))"));
    // Before a placeholder: a start, the literal and the operator.
    static const QRegularExpression before(QStringLiteral("(^|\\(|&&|\\|\\||;)\\s*")
            + QLatin1String(s_numberPattern) + QStringLiteral("\\s*") + QLatin1String(s_opPattern)
            + QStringLiteral("\\s*\\z"));
    static const QRegularExpression startsFree(QStringLiteral("(^|\\(|&&|\\|\\||;)\\s*\\z"));
    static const QRegularExpression endsFree(QStringLiteral("^\\s*(\\)|&&|\\|\\||;|\\z)"));
    const int count = split.pieceFields.size();
    QVector<Comparison> found;
    int taken = 0; // characters of the piece before the placeholder taken by the last comparison
    for (int p = 0; p < count; ++p) {
        const QString &ahead = split.pieces.value(p);
        const QString &behind = split.pieces.value(p + 1);
        const bool last = p + 1 == count;
        const int previousTaken = taken;
        taken = 0;
        if (split.pieceQuoted.value(p))
            continue;
        // An end of a piece between two placeholders is no end of the filter.
        const auto startOk = [&](const QRegularExpressionMatch &m) {
            return m.hasMatch() && (m.capturedLength(1) > 0 || p == 0);
        };
        const auto endOk = [&](const QRegularExpressionMatch &m, int group) {
            return m.hasMatch() && (m.capturedLength(group) > 0 || last);
        };
        Comparison c;
        c.placeholder = p;
        const QRegularExpressionMatch a = after.match(behind);
        if (endOk(a, 3) && startOk(startsFree.match(ahead.midRef(previousTaken)))) {
            c.op = exactOp(a.captured(1), false);
            c.literal = a.captured(2);
            c.after = a.capturedEnd(2);
        } else {
            const QRegularExpressionMatch b = before.match(ahead, previousTaken);
            if (!startOk(b) || !endOk(endsFree.match(behind), 1))
                continue;
            c.op = exactOp(b.captured(3), true);
            c.literal = b.captured(2);
            c.before = ahead.size() - b.capturedStart(2);
        }
        c.literal.remove(QLatin1Char(' '));
        c.literal.remove(QLatin1Char('\t'));
        taken = c.after;
        found.append(c);
    }
    return found;
}

// Whether the comparison holds for the value: 1 or 0 when the value is an
// integer or a decimal field's finite number, -1 (the script decides) for
// any other value.
template <class Comparison>
int exactVerdict(const Comparison &c, const QVariant &v, qint64 code)
{
    HNumberKey value;
    HNumberKey literal;
    if (!(isWholeNumber(v) || (code == 3 && v.type() == QVariant::String))
        || !HNumberKey::ofValue(v, true, value) || !value.isFinite()
        || !HNumberKey::ofText(c.literal, literal))
        return -1;
    const int cmp = value.compare(literal);
    switch (c.op) {
    case OpLess:
        return cmp < 0;
    case OpLessEqual:
        return cmp <= 0;
    case OpGreater:
        return cmp > 0;
    case OpGreaterEqual:
        return cmp >= 0;
    case OpEqual:
        return cmp == 0;
    default:
        return cmp != 0;
    }
}

// The filter text with each placeholder rendered by placeholder(p) and each
// exact comparison, written as it stands with its placeholder rendered, by
// compared(i, written).
template <class Filter, class Placeholder, class Compared>
QString renderFilter(const Filter &f, Placeholder placeholder, Compared compared)
{
    const int count = f.pieceFields.size();
    QVector<int> comparisonAt(count, -1);
    for (int i = 0; i < f.comparisons.size(); ++i)
        comparisonAt[f.comparisons.at(i).placeholder] = i;
    QString out;
    int skip = 0; // characters of this piece the comparison before it took
    for (int p = 0; p <= count; ++p) {
        const QString piece = f.pieces.value(p);
        const int next = p < count ? comparisonAt.at(p) : -1;
        const int take = next >= 0 ? f.comparisons.at(next).before : 0;
        out += piece.midRef(skip, piece.size() - skip - take);
        if (p == count)
            break;
        if (next < 0) {
            out += placeholder(p);
            skip = 0;
            continue;
        }
        const auto &c = f.comparisons.at(next);
        out += compared(next, piece.right(take) + placeholder(p) + f.pieces.value(p + 1).left(c.after));
        skip = c.after;
    }
    return out;
}

QString comparisonName(int i)
{
    return QStringLiteral("__nv_x") + QString::number(i);
}

} // namespace

// ---- Prepared filter ----

HDBExpandEngine::FilterFunctionsRelease::~FilterFunctionsRelease()
{
    if (g_pScriptEngine)
        g_pScriptEngine->collectGarbage();
}

void HDBExpandEngine::prepareFilter(const QString &filter, const QStringList &fields)
{
    if (m_filter.prepared && m_filter.text == filter && m_filter.fields == fields)
        return;
    m_filter = PreparedFilter();
    m_filter.prepared = true;
    m_filter.text = filter;
    m_filter.fields = fields;

    const HPlaceholderText::FilterSplit split = HPlaceholderText::splitFilter(filter, fields);
    m_filter.pieces = split.pieces;
    m_filter.pieceFields = split.pieceFields;
    m_filter.pieceQuoted = split.pieceQuoted;
    m_filter.comparisons = exactComparisons<PreparedFilter::Comparison>(split);
    const bool anyPlaceholder = !split.pieceFields.isEmpty();

    if (!anyPlaceholder) {
        // The same for every row: judge it once.
        bool truth = false;
        m_filter.constant = true;
        m_filter.constantResult = HPyExpr::judgeExpr(filter, truth) && truth;
        return;
    }
    // A placeholder inside a quoted text, or a text that a number would turn
    // into a number literal (judged false as "returned as it is"), keeps the
    // text form so that every row is judged exactly as its text would be.
    if (split.placeholderInQuotes || split.onlyNumberText)
        return;
    // Each placeholder becomes the name of its argument; an exact
    // comparison takes its verdict from an argument of its own, where the
    // row has one.
    const QString body = renderFilter(
            m_filter, [this](int p) { return argumentName(m_filter.pieceFields.at(p)); },
            [](int i, const QString &written) {
                const QString name = comparisonName(i);
                return QLatin1Char('(') + name + QStringLiteral(" === undefined ? (") + written
                        + QStringLiteral(") : ") + name + QLatin1Char(')');
            });
    QStringList params;
    for (int k = 0; k < fields.size(); ++k)
        params.append(argumentName(k));
    for (int i = 0; i < m_filter.comparisons.size(); ++i)
        params.append(comparisonName(i));
    m_filter.function = HPyExpr::compileCondition(body, params);
}

// ---- Expander data ----

QString HDBExpandEngine::filterWithValues(HDBCellExpander *e, const QString &filter,
                                          const QMap<QString, QList<QVariant>> &table)
{
    // The field placeholders are those of the filter as written: they stand
    // as marks while cell references and parameters go in, and a value put
    // in that reads as a placeholder ("@{city}") is written so that it no
    // longer does, inside its script string the same text.
    static const QRegularExpression placeholder(QStringLiteral("@\\{[^{}]*\\}"));
    const HReportParams *params = m_tabulex ? m_tabulex->getReportParams() : nullptr;
    HValueMarks marks(filter, HValueMarks::References);
    QString marked;
    int done = 0;
    QRegularExpressionMatchIterator it = placeholder.globalMatch(filter);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(0).mid(2, m.capturedLength(0) - 3);
        // A parameter of the name is put in, as it always was.
        if (!table.contains(name) || (params && params->containReportParam(name) >= 0))
            continue;
        marked += filter.midRef(done, m.capturedStart(0) - done);
        marked += marks.mark(m.captured(0));
        done = m.capturedEnd(0);
    }
    marked += filter.midRef(done);
    parseExpression(e, marked, 0, true, false, true);
    // A value that brought characters of the marks: which placeholder is
    // whose cannot be told, so no row passes.
    if (marks.marksIn(marked) != marks.markCount())
        return QStringLiteral("false");
    marked.replace(QLatin1String("@{"), QLatin1String("@\\u007B"));
    return marks.restore(marked);
}

bool HDBExpandEngine::judgeFilterData(HDBCellExpander *e, QMap<QString, QList<QVariant>> &table,
                                      QMap<QString, bool> &filterFields, const QString &filter,
                                      int rowId)
{
    Q_UNUSED(e)
    if (!m_tabulex || !g_pScriptEngine)
        return false;
    // Name order, as the fields are placed.
    QStringList fields;
    for (auto it = filterFields.constBegin(); it != filterFields.constEnd(); ++it)
        if (it.value() && table.contains(it.key()))
            fields.append(it.key());
    prepareFilter(filter, fields);
    if (m_filter.constant)
        return m_filter.constantResult;

    if (m_filter.codesOf != e || m_filter.codes.size() != fields.size()) {
        m_filter.codes.clear();
        for (const QString &field : qAsConst(fields))
            m_filter.codes.append(fieldTypeCode(e, field));
        m_filter.codesOf = e;
    }
    QVector<QVariant> values(fields.size());
    QVector<QVariant> args(fields.size());
    for (int k = 0; k < fields.size(); ++k) {
        const QList<QVariant> &column = table[fields.at(k)];
        values[k] = rowId >= 1 && rowId <= column.size() ? column.at(rowId - 1) : QVariant();
        if (!filterArgument(values.at(k), m_filter.codes.at(k), args[k]))
            return false;
    }
    QVector<int> verdicts(m_filter.comparisons.size());
    for (int i = 0; i < verdicts.size(); ++i) {
        const int k = m_filter.pieceFields.at(m_filter.comparisons.at(i).placeholder);
        verdicts[i] = exactVerdict(m_filter.comparisons.at(i), values.at(k), m_filter.codes.at(k));
    }

    bool truth = false;
    if (m_filter.function.isCallable()) {
        QJSValueList list;
        list.reserve(args.size() + verdicts.size());
        for (const QVariant &a : qAsConst(args))
            list.append(a.type() == QVariant::Double ? QJSValue(a.toDouble())
                    : a.type() == QVariant::Bool     ? QJSValue(a.toBool())
                                                     : QJSValue(a.toString()));
        for (const int verdict : qAsConst(verdicts))
            list.append(verdict < 0 ? QJSValue(QJSValue::UndefinedValue) : QJSValue(verdict == 1));
        return HPyExpr::judgeCompiled(m_filter.function, list, truth) && truth;
    }
    const QString text = renderFilter(
            m_filter,
            [&](int p) {
                return filterLiteral(args.at(m_filter.pieceFields.at(p)),
                                     m_filter.pieceQuoted.value(p));
            },
            [&](int i, const QString &written) {
                return verdicts.at(i) < 0 ? written
                        : verdicts.at(i) == 1 ? QStringLiteral("true") : QStringLiteral("false");
            });
    return HPyExpr::judgeExpr(text, truth) && truth;
}

QVariant HDBExpandEngine::calcStatistic(const QHash<int, QVariant> &values,
                                        HDBStyle::HStatisticsType type, bool decimalTexts)
{
    // In row order: a hash walks its entries in an order that changes from
    // process to process, and a floating sum or the pick among equal
    // extremes would change with it.
    QVector<int> ids;
    ids.reserve(values.size());
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        ids.append(it.key());
    std::sort(ids.begin(), ids.end());
    QVector<QVariant> inOrder;
    inOrder.reserve(ids.size());
    for (const int id : qAsConst(ids))
        inOrder.append(values.value(id));
    return calcStatistic(inOrder, type, decimalTexts);
}

QVariant HDBExpandEngine::calcStatistic(const QVector<QVariant> &inOrder,
                                        HDBStyle::HStatisticsType type, bool decimalTexts)
{
    switch (type) {
    case HDBStyle::StatisticsType_Sum:
    case HDBStyle::StatisticsType_Average: {
        // A column of doubles adds in doubles, in row order, as SQL adds
        // float columns; integers and decimals add exactly. Decimals are
        // bounded by HDecimal's parse limits, so each addition is linear in
        // the digits of one value.
        std::vector<Addend> addends;
        addends.reserve(size_t(inOrder.size()));
        bool doubles = false;
        bool whole = true;
        for (const QVariant &v : inOrder) {
            if (isEmptyValue(v))
                continue;
            addends.push_back(addendOf(v));
            doubles = doubles || addends.back().isDouble;
            whole = whole && isWholeNumber(v);
        }
        if (addends.empty())
            return QVariant();
        const auto count = qint64(addends.size());
        if (doubles) {
            double sum = 0;
            for (const Addend &a : addends)
                sum += a.isDouble ? a.real : a.exact.toDouble();
            return type == HDBStyle::StatisticsType_Sum ? QVariant(sum) : QVariant(sum / double(count));
        }
        HDecimal sum;
        for (const Addend &a : addends)
            sum = sum + a.exact;
        if (type == HDBStyle::StatisticsType_Average)
            return sum.dividedAsNumeric(HDecimal::ofInteger(count)).valueText();
        qint64 fits = 0;
        if (whole && sum.toInt64(fits))
            return QVariant(qlonglong(fits));
        return sum.valueText();
    }
    case HDBStyle::StatisticsType_Max:
    case HDBStyle::StatisticsType_Min: {
        const bool max = type == HDBStyle::StatisticsType_Max;
        QVariant best;
        for (const QVariant &v : inOrder) {
            if (isEmptyValue(v))
                continue;
            if (!best.isValid()
                || (max ? variantLess(best, v, decimalTexts) : variantLess(v, best, decimalTexts)))
                best = v;
        }
        return best;
    }
    case HDBStyle::StatisticsType_Count:
        // The rows, NULL rows too: a count of a binding counts its rows.
        return int(inOrder.size());
    }
    return inOrder.isEmpty() ? QVariant() : inOrder.first();
}

QVariant HDBExpandEngine::parentValue(const HDBCellExpander *parent, qint64 *code) const
{
    *code = 0;
    const HDBCellData *binding =
            parent && parent->m_model ? parent->m_model->m_dbCellData : nullptr;
    if (!binding || !m_tabulex || parent->m_model->isFieldCellModel() == false)
        return QVariant();
    // The first of the rows behind the parent's instance.
    int first = 0;
    parent->workRead().m_dataRowIds.forEach([&first](int id) {
        if (first == 0 || id < first)
            first = id;
    });
    if (first < 1)
        return QVariant();
    // The table the parent was loaded from: its own derived source, or the
    // one of the expander that owns its rows.
    QString name = binding->dataSourceName();
    const auto owner = m_derivedSourceOwner.constFind(const_cast<HDBCellExpander *>(parent));
    if (owner != m_derivedSourceOwner.constEnd())
        name = m_derivedSourceNames.value(owner.value(), name);
    const auto table = m_tabulex->dsDataMap().constFind(name);
    if (table == m_tabulex->dsDataMap().constEnd())
        return QVariant();
    const auto values = table->constFind(binding->fieldName());
    if (values == table->constEnd() || first > values->size())
        return QVariant();
    const QVariant v = values->at(first - 1);
    // The row must be the parent's: its value is the one the parent shows
    // (a date-time cell shows it to the second).
    const QString text = valueText(v);
    const QString shown = parent->plainValue();
    if (text != shown && HFieldValues::dateTimeCellText(text) != shown
        && !(isEmptyValue(v) && shown.isEmpty()))
        return QVariant();
    *code = m_tabulex->dsFieldTypeMap().value(name).value(binding->fieldName(), 0);
    // Marks a NULL found (an invalid value) apart from none found.
    if (*code == 0)
        *code = -1;
    return v;
}

qint64 HDBExpandEngine::fieldTypeCode(const HDBCellExpander *e, const QString &field) const
{
    const HDBCellData *binding = e && e->m_model ? e->m_model->m_dbCellData : nullptr;
    if (!binding || !m_tabulex)
        return 0;
    QString name = binding->dataSourceName();
    if (HDBCellExpander *owner = m_derivedSourceOwner.value(const_cast<HDBCellExpander *>(e), nullptr))
        name = m_derivedSourceNames.value(owner, name);
    const auto types = m_tabulex->dsFieldTypeMap().constFind(name);
    return types == m_tabulex->dsFieldTypeMap().constEnd()
            ? 0
            : types->value(field.isEmpty() ? binding->fieldName() : field, 0);
}

QVector<HQueryInsert> HDBExpandEngine::derivedSourceInserts(HDBCellExpander *e,
                                                            const QString &query) const
{
    QHash<QString, HQueryLiteral> literals;
    for (const QString &name : HPlaceholderText::parentNames(query)) {
        // A cell without a model or a parent expander ends the substitution:
        // its placeholder and all later ones stay as written.
        HDBCellModel *model = m_cellModelMap
                ? m_cellModelMap->value(HSheet::cellIndexToHCell(name), nullptr)
                : nullptr;
        HDBCellExpander *parent = model ? e->getParentExpander(model, nullptr, nullptr) : nullptr;
        if (!parent)
            break;
        qint64 code = 0;
        const QVariant value = parentValue(parent, &code);
        literals.insert(name, value.isValid() || code != 0
                ? parentValueLiteral(value, code)
                : parentLiteral(parent->plainValue(), designDataType(model)));
    }
    QSet<QString> names;
    for (auto it = literals.cbegin(); it != literals.cend(); ++it)
        names.insert(it.key());
    QVector<HQueryInsert> inserts;
    for (const HPlaceholderText::ParentPlaceholder &p :
         HPlaceholderText::parentPlaceholders(query, names))
        inserts.append({ p.start, p.length, literals.value(p.name) });
    return inserts;
}

bool HDBExpandEngine::generateExpanderDataMap(HDBCellExpander *e)
{
    HDBCellModel *model = e ? e->m_model : nullptr;
    const HDBCellData *binding = model ? model->m_dbCellData : nullptr;
    if (!binding || !m_tabulex)
        return false;
    const QString &sourceName = binding->dataSourceName();
    auto &fetched = m_tabulex->dsDataMap();
    const bool dynamic = m_dynamicSourcesInRun >= 0
            ? m_dynamicSourcesInRun == 1
            : m_tabulex->dataSourceList() && m_tabulex->dataSourceList()->isExistDynamicDS();

    // Dependent source: a copy of the source for e, its query holding the
    // values of e's parents.
    bool derived = false;
    const HDBCellData *leftBinding = e->m_leftParent && e->m_leftParent->m_model
            ? e->m_leftParent->m_model->m_dbCellData
            : nullptr;
    const HDBCellData *leftModelBinding =
            model->m_leftParent ? model->m_leftParent->m_dbCellData : nullptr;
    const auto dependent = m_dependentModels.constFind(model);
    if (leftBinding && dependent != m_dependentModels.constEnd() && leftModelBinding
        && leftModelBinding->dataSourceName() != sourceName) {
        const HDataSource *source = m_tabulex->dataSource(dependent.value());
        if (source && source->queryStr().contains(s_parentMark)) {
            HDataSource copy(*source);
            // A name no source of the report and no fetched table has yet.
            QString name;
            do {
                name = source->dataSourceName() + QLatin1Char('_')
                        + QString::number(++m_derivedSourceCount);
            } while (m_tabulex->dataSource(name) || fetched.contains(name));
            copy.setDataSourceName(name);
            // The literals go in with the query's other values in one pass,
            // so a parent's value is never read as a reference.
            // A failed load is reported by the loader and stored empty.
            copyTableToList(copy, m_tabulex, derivedSourceInserts(e, source->queryStr()));
            applyFieldDataType(model, name);
            m_derivedSourceOwner.insert(e, e);
            m_derivedSourceNames.insert(e, name);
            derived = true;
        }
    }

    // Data table.
    QMap<QString, QList<QVariant>> *table = model->m_dataTable;
    if (dynamic || !table || derived) {
        QString name = sourceName;
        if (HDBCellExpander *owner = m_derivedSourceOwner.value(e, nullptr))
            name = m_derivedSourceNames.value(owner, sourceName);
        auto it = fetched.find(name);
        if (it == fetched.end()) {
            HDBCellExpander *owner =
                    e->m_leftParent ? m_derivedSourceOwner.value(e->m_leftParent, nullptr) : nullptr;
            if (!owner)
                return false;
            m_derivedSourceOwner.insert(e, owner);
            it = fetched.find(m_derivedSourceNames.value(owner));
            if (it == fetched.end())
                return false;
        }
        table = &it.value();
        model->m_dataTable = table;
        model->m_fieldValues = nullptr;
    }

    // Field values.
    if (dynamic || !model->m_fieldValues || derived) {
        const auto it = table->find(binding->fieldName());
        if (it == table->end())
            return false;
        model->m_fieldValues = &it.value();
    }
    const QList<QVariant> &values = *model->m_fieldValues;
    const int rowCount = values.size();

    // Candidate rows, ascending; all rows when no parent narrows them.
    const auto sameSource = [&sourceName](const HDBCellExpander *p) {
        const HDBCellData *b = p && p->m_model ? p->m_model->m_dbCellData : nullptr;
        return b && b->dataSourceName() == sourceName;
    };
    // Most expanders below a list instance have one row: those stay off
    // the heap.
    bool allRows = true;
    QVarLengthArray<int, 16> rows;
    const auto takeAll = [&rows](const HRowIdSet &ids) {
        rows.reserve(ids.size());
        ids.forEach([&rows](int id) { rows.append(id); });
    };
    const HDBCellExpander *left = e->m_leftParent;
    const HDBCellExpander *top = e->m_topParent;
    if (left && sameSource(left)) {
        allRows = false;
        if (!top) {
            takeAll(left->workRead().m_dataRowIds);
        } else if (sameSource(top)) {
            left->workRead().m_dataRowIds.forEach([&rows, top](int id) {
                if (top->workRead().m_dataRowIds.contains(id))
                    rows.append(id);
            });
        }
    } else if (!left && top && sameSource(top)) {
        allRows = false;
        takeAll(top->workRead().m_dataRowIds);
    }
    std::sort(rows.begin(), rows.end());

    // Filter.
    QString filter = binding->filterExpr();
    QMap<QString, bool> filterFields;
    if (!filter.isEmpty()) {
        // The field codes are read again for this expander's table.
        m_filter.codesOf = nullptr;
        if (filter.startsWith(QLatin1Char('[')) && filter.endsWith(QLatin1Char(']')))
            filter = HSheet::getFilterStringByJson(filter);
        filter = filterWithValues(e, filter, *table);
        for (auto it = table->constBegin(); it != table->constEnd(); ++it)
            if (filter.contains(QStringLiteral("@{") + it.key() + QLatin1Char('}')))
                filterFields.insert(it.key(), true);
    }

    const bool numeric = isNumericType(designDataType(model));
    const HDBStyle::HDataAttribution attribution = binding->dataAttribution();
    const bool inOrder = binding->orderType() == HDBStyle::OrderType_None;
    const bool group = attribution == HDBStyle::DataAttribution_Group;
    // Maps that no reader of this load looks at stay empty. The value lists
    // order numbers by the texts the rows give, so the number maps serve
    // only the readers of the maps themselves.
    const bool keepRowMaps = !(m_valueListOnly && inOrder);
    const bool keepNumbers = numeric && !m_valueListOnly;
    // An ordered numeric list keeps each row's text as its value is
    // written, the text it shows and is looked up by.
    const bool writtenRowTexts = numeric && !inOrder;
    // The text index entry of the previous row: rows come in source order,
    // so equal texts mostly follow each other. None before the first group
    // row: taking end() of the empty map would give every expander a map of
    // its own.
    QMultiMap<QString, int>::iterator lastText;
    bool haveLastText = false;
    bool first = true;
    const int count = allRows ? rowCount : rows.size();
    if (inOrder)
        e->rows().m_orderedRows.reserve(e->rows().m_orderedRows.size() + count);
    if (attribution == HDBStyle::DataAttribution_Statistics) {
        e->rows().m_rowValues.reserve(e->rows().m_rowValues.size() + count);
        e->rows().m_decimalTexts = fieldTypeCode(e) == 3;
    }
    for (int n = 0; n < count; ++n) {
        const int id = allRows ? n + 1 : rows.at(n);
        // Row ids come from parents over the same source; one that this
        // source does not have (a reloaded source with fewer rows) has no
        // value to give.
        if (id < 1 || id > rowCount)
            continue;
        const QVariant &v = values.at(id - 1);
        if (first) {
            e->m_valueType = int(v.type());
            first = false;
        }
        if (!filter.isEmpty() && !judgeFilterData(e, *table, filterFields, filter, id))
            continue;
        // Formatted once for the ordered rows, the text index and the row
        // texts of an ordered numeric list.
        QString text = inOrder || group || writtenRowTexts ? valueText(v) : QString();
        if (writtenRowTexts && v.type() == QVariant::String)
            text = numberLabel(text);
        if (group && (!v.isValid() || v.isNull()))
            text = HExpanderRows::nullGroupKey();
        if (inOrder)
            e->rows().m_orderedRows.append({ id, text });
        switch (attribution) {
        case HDBStyle::DataAttribution_Group:
            // A new entry goes before the entries of its text, as the
            // plain insert puts it; beside the previous row's entry of the
            // same text no search is needed.
            if (haveLastText && lastText.key() == text)
                lastText = e->rows().m_textIndex.insert(lastText, text, id);
            else
                lastText = e->rows().m_textIndex.insert(text, id);
            haveLastText = true;
            if (keepNumbers)
                e->rows().m_numberIndex.insert(v.toDouble(), id);
            break;
        case HDBStyle::DataAttribution_List:
            if (!keepRowMaps)
                break;
            // Outside doubles the row text is the formatted value itself.
            e->rows().m_rowTexts.insert(id, inOrder || writtenRowTexts ? text : valueText(v));
            if (keepNumbers)
                e->rows().m_rowNumbers.insert(id, v.toDouble());
            break;
        case HDBStyle::DataAttribution_Statistics:
            // Ids ascend (sorted above, each once): the values come in row
            // order.
            e->rows().m_rowValues.append(v);
            break;
        }
    }
    return true;
}
