#include "tabulex/template/HReportParams.h"

#include <QDataStream>
#include <QDate>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <tuple>
#include <utility>

#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HTemplateLog.h"

namespace {

// A parameter reference. Inside the brackets "|" is a literal character, so
// "@{a|b}" names "a|b"; a name starting with a digit or holding another
// character ("@{parent.x}") is no reference. Built once per process (a
// function-local static is initialised exactly once, also when threads
// arrive together); matching on the shared const expression is thread-safe.
const QRegularExpression &referenceExpr()
{
    static const QRegularExpression s_expr = [] {
        QRegularExpression re(QStringLiteral("@\\{[A-Z|a-z|_]+[A-Z|a-z|0-9|_]*\\}"),
                              QRegularExpression::InvertedGreedinessOption);
        re.optimize();
        return re;
    }();
    return s_expr;
}

// The matching ")" of every "(" of the text, -1 where there is none: the
// pairs searchPairOfChar finds, in one pass, so that a text full of unclosed
// "(=" costs linear time rather than a scan to its end per opening.
QVector<int> matchingBrackets(const QString &text)
{
    QVector<int> close(text.size(), -1);
    QVector<int> open;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('('))
            open.append(i);
        else if (ch == QLatin1Char(')') && !open.isEmpty())
            close[open.takeLast()] = i;
    }
    return close;
}

// The form of the place at pos as the query's database reads it; with no
// dialect known, the form each of the three databases reads there when they
// agree, Unclear when they do not.
HSqlReader::Form formOf(const std::vector<std::vector<HSqlReader::Span>> &readings, int pos)
{
    HSqlReader::Form form = HSqlReader::formAt(readings.front(), pos);
    for (size_t i = 1; i < readings.size(); ++i) {
        if (HSqlReader::formAt(readings[i], pos) != form)
            return HSqlReader::Form::Unclear;
    }
    return form;
}

// The span of the place at pos in the one reading of a known dialect.
const HSqlReader::Span *spanAt(const std::vector<HSqlReader::Span> &spans, int pos)
{
    auto it = std::upper_bound(spans.cbegin(), spans.cend(), pos,
                               [](int p, const HSqlReader::Span &s) { return p < s.start; });
    if (it == spans.cbegin())
        return nullptr;
    --it;
    return pos < it->end ? &*it : nullptr;
}

// A value's placeholders: one "?" a value, "NULL" for a NULL or an empty
// list. Blanks around, so that two never join ("??" is an escaped "?" for
// one driver) and no operator written before joins them.
void appendPlaceholders(const HQueryLiteral &value, QVector<HBoundValue> &bound, QString &out)
{
    if (value.values.isEmpty()) {
        out += QLatin1String(" NULL ");
        return;
    }
    out += QLatin1Char(' ');
    for (int i = 0; i < value.values.size(); ++i) {
        if (i)
            out += QLatin1String(", ");
        const HBoundValue &v = value.values.at(i);
        if (v.kind == HBoundValue::Null) {
            out += QLatin1String("NULL");
        } else {
            out += QLatin1Char('?');
            bound.append(v);
        }
    }
    out += QLatin1Char(' ');
}

// An inline expression's result as a bound value: a number as a number, a
// truth value as a boolean, anything else as a text.
HBoundValue resultValue(const QString &result)
{
    if (HParamValue::isNumberText(result) && HBoundValue::isBindableNumber(result))
        return HBoundValue::number(result);
    if (result == QLatin1String("true") || result == QLatin1String("false"))
        return HBoundValue::boolean(result == QLatin1String("true"));
    return HBoundValue::ofText(result);
}

const QString s_referenceOpen = QStringLiteral("@{");
const QString s_expressionOpen = QStringLiteral("(=");

} // namespace

HReportParams::HReportParams(HTabulex *owner)
    : m_owner(owner)
    , m_searchButton(this)
    , m_resetButton(this)
{
    m_searchButton.setX(-1);
    m_searchButton.setY(-1);
    m_resetButton.setX(-1);
    m_resetButton.setY(-1);
}

HReportParams::~HReportParams()
{
    clear();
}

int HReportParams::addReportParam(HReportParam *param)
{
    if (!param)
        return -1;
    m_params.append(param);
    return m_params.size() - 1;
}

void HReportParams::removeReportParam(int i)
{
    if (i >= 0 && i < m_params.size())
        m_params.removeAt(i);
}

void HReportParams::clear()
{
    qDeleteAll(m_params);
    m_params.clear();
}

// ---- Binary stream ----

void HReportParams::saveToStream(QDataStream &stream) const
{
    stream << qint32(m_params.size());
    for (const HReportParam *param : m_params)
        param->saveToStream(stream);
}

void HReportParams::loadFromStream(QDataStream &stream)
{
    clear();
    qint32 count = 0;
    stream >> count;
    // Each record takes four bytes at least, so the loop ends with the data
    // even when a forged count claims billions of parameters.
    for (qint32 i = 0; i < count && !stream.atEnd(); ++i) {
        auto *param = new HReportParam(this);
        if (!param->loadFromStream(stream)) {
            delete param;
            break;
        }
        addReportParam(param);
    }
}

int HReportParams::containReportParam(const QString &name) const
{
    for (int i = 0; i < m_params.size(); ++i) {
        if (m_params.at(i)->name() == name)
            return i;
    }
    return -1;
}

bool HReportParams::isAllActualValue() const
{
    for (const HReportParam *p : m_params) {
        if (!p->isValueChanged())
            return false;
    }
    return true;
}

// ---- Values ----

void HReportParams::checkReportParams()
{
    for (HReportParam *p : qAsConst(m_params)) {
        if (p->m_isFixed)
            continue;
        p->m_isFixed = true;
        p->calcDefaultValue();
        if (p->isValueChanged()) {
            p->setValue_i(p->sqlText(p->value()));
        } else {
            QString def = p->defaultValue();
            if (p->dataType() == HReportParam::Date && def.isEmpty())
                def = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
            p->setValue_i(p->sqlText(def));
        }
    }
}

QMap<QString, QString> &HReportParams::getParamsList(bool)
{
    for (const HReportParam *p : qAsConst(m_params)) {
        if (p->isValueChanged()) {
            m_paramsMap.insert(p->name(), p->value());
            continue;
        }
        switch (p->dataType()) {
        case HReportParam::Integer:
        case HReportParam::Decimal:
        case HReportParam::Boolean:
            m_paramsMap.insert(p->name(), p->sqlText(p->defaultValue()));
            break;
        default:
            // Every value that does not come typed is a text.
            m_paramsMap.insert(p->name(), HParamValue::sqlString(p->defaultValue()));
            break;
        }
    }
    return m_paramsMap;
}

QMap<QString, QString> &HReportParams::getParamsList1(bool)
{
    for (const HReportParam *p : qAsConst(m_params)) {
        if (!p->isValueChanged()) {
            m_paramsMap1.insert(p->name(), p->defaultValue());
            continue;
        }
        const QString &value = p->value();
        const int type = p->dataType();
        if (type == HReportParam::Integer || type == HReportParam::Decimal
            || type == HReportParam::Boolean) {
            m_paramsMap1.insert(p->name(), p->rawValue());
            continue;
        }
        QStringList choices;
        if (HParamValue::splitSqlStrings(value, &choices))
            m_paramsMap1.insert(p->name(), choices.join(QLatin1String("','")));
        else // not quoted by fixing (set afterwards): drop the ends all the same
            m_paramsMap1.insert(p->name(),
                                value.size() >= 2 ? value.mid(1, value.size() - 2) : QString());
    }
    return m_paramsMap1;
}

// ---- Substitution ----

QString HReportParams::scriptLiteralOf(const QString &name) const
{
    // The last parameter of a name is the one whose entry the map holds.
    for (int i = m_params.size() - 1; i >= 0; --i) {
        if (m_params.at(i)->name() == name)
            return m_params.at(i)->scriptLiteral();
    }
    return HParamValue::scriptString(m_paramsMap.value(name));
}

QString HReportParams::textValueOf(const QString &name) const
{
    for (int i = m_params.size() - 1; i >= 0; --i) {
        if (m_params.at(i)->name() == name)
            return m_params.at(i)->rawValue();
    }
    return m_paramsMap.value(name);
}

QMap<QString, QString> HReportParams::textValues()
{
    QMap<QString, QString> values = getParamsList(false);
    // The last parameter of a name wins, as in textValueOf.
    for (const HReportParam *p : qAsConst(m_params))
        values.insert(p->name(), p->rawValue());
    return values;
}

void HReportParams::appendSubstituted(const QString &text, int from, int to, ValueForm form,
                                      QString &out) const
{
    if (to <= from)
        return;
    // One global match over the stretch: the expression checks its subject
    // once, not once per reference. Positions are relative to the stretch.
    const QStringRef stretch = text.midRef(from, to - from);
    int pos = 0;
    QRegularExpressionMatchIterator it = referenceExpr().globalMatch(stretch);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int start = m.capturedStart();
        out.append(stretch.constData() + pos, start - pos);
        const QStringRef name = stretch.mid(start + 2, m.capturedLength() - 3);
        switch (form) {
        case ValueForm::Sql:
            out += m_paramsMap.value(name.toString());
            break;
        case ValueForm::Script:
            out += scriptLiteralOf(name.toString());
            break;
        case ValueForm::Text:
            out += textValueOf(name.toString());
            break;
        }
        pos = m.capturedEnd();
    }
    out.append(stretch.constData() + pos, stretch.size() - pos);
}

void HReportParams::appendSubstituted(const QString &text, int from, int to, ValueForm form,
                                      const QVector<HQueryInsert> &inserts, QString &out) const
{
    // Stretches never cut an insert: their ends are positions of the text
    // as written.
    auto it = std::lower_bound(inserts.cbegin(), inserts.cend(), from,
                               [](const HQueryInsert &in, int pos) { return in.start < pos; });
    for (; it != inserts.cend() && it->start < to; ++it) {
        appendSubstituted(text, from, it->start, form, out);
        // Only the script form meets inserts here: the query's own pass
        // binds them (substituteQuery).
        out += it->value.script;
        from = it->start + it->length;
    }
    appendSubstituted(text, from, to, form, out);
}

const QRegularExpression &HReportParams::referencePattern()
{
    return referenceExpr();
}

void HReportParams::replaceParamsStr(QString &text, bool flag)
{
    Q_UNUSED(flag);
    substitute(text, Fill::Plain);
}

bool HReportParams::replaceParamsStr(QString &text, const QVector<HQueryInsert> &inserts,
                                     const HSqlReader::Dialect *dialect)
{
    return substituteQuery(text, inserts, dialect);
}

QString HReportParams::takeRefusal()
{
    QString refusal;
    refusal.swap(m_refusal);
    return refusal;
}

void HReportParams::replaceParamsAsScript(QString &text)
{
    substitute(text, Fill::Script);
}

void HReportParams::replaceParamsAsText(QString &text)
{
    substitute(text, Fill::Text);
}

bool HReportParams::replaceParamsForScript(QString &text)
{
    // Only what the author wrote may count as an unresolved reference: a
    // value is a literal and is never read for "@{".
    QString bare = text;
    bare.remove(referenceExpr());
    substitute(text, Fill::Script);
    return !bare.contains(s_referenceOpen);
}

bool HReportParams::substitute(QString &text, Fill fill, const QVector<HQueryInsert> &inserts)
{
    const ValueForm outside = fill == Fill::Script ? ValueForm::Script
            : fill == Fill::Text                   ? ValueForm::Text
                                                   : ValueForm::Sql;
    const bool hasReferences = text.contains(QLatin1Char('@'));
    if (inserts.isEmpty() && !hasReferences && !text.contains(s_expressionOpen))
        return true;
    if (hasReferences)
        getParamsList();
    // One pass over the text as written: plain stretches get their values,
    // inline expressions are found here, before anything is inserted, so a
    // value cannot open or close one.
    QString out;
    out.reserve(text.size() + text.size() / 4);
    int done = 0;
    int search = 0;
    int open = -1;
    QVector<int> closing;
    while ((open = text.indexOf(s_expressionOpen, search)) >= 0) {
        if (closing.isEmpty())
            closing = matchingBrackets(text);
        const int last = closing.at(open);
        if (last < 0) {
            search = open + 1;
            continue;
        }
        QString expression;
        appendSubstituted(text, open + 2, last, ValueForm::Script, inserts, expression);
        QString result;
        // Without a script engine (no workbook yet) nothing is evaluated.
        if (!g_pScriptEngine || !HPyExpr::runCalcExpr(expression, QString(), result, QString())) {
            // Nested groups: an inner one is tried only when the outer fails.
            search = open + 1;
            continue;
        }
        appendSubstituted(text, done, open, outside, inserts, out);
        out += result;
        done = last + 1;
        search = done;
    }
    appendSubstituted(text, done, text.size(), outside, inserts, out);
    text = out;
    return true;
}

bool HReportParams::refuseQuery(QString &text, const QString &reference, const QString &why)
{
    qCWarning(lcTemplate).noquote()
        << QStringLiteral("the query's %1 %2: the query is not run").arg(reference.left(80), why);
    m_refusal = reference;
    text.clear();
    return false;
}

bool HReportParams::substituteQuery(QString &text, const QVector<HQueryInsert> &inserts,
                                    const HSqlReader::Dialect *dialect)
{
    const bool hasReferences = text.contains(QLatin1Char('@'));
    if (inserts.isEmpty() && !hasReferences && !text.contains(s_expressionOpen))
        return true;

    // What the reader reads: the text as written with every insert, every
    // reference and every inline expression blanked, so that only the
    // author's characters decide where each stands.
    QString skeleton = text;
    const auto blank = [&skeleton](int from, int length) {
        std::fill(skeleton.begin() + from, skeleton.begin() + from + length, QLatin1Char(' '));
    };
    for (const HQueryInsert &in : inserts)
        blank(in.start, in.length);
    // Where expressions open and close is read from the text as written
    // with the inserts blanked, so a value can neither open nor close one.
    const QString written = skeleton;
    const QVector<int> closing = written.contains(s_expressionOpen) ? matchingBrackets(written)
                                                                    : QVector<int>();
    struct Reference {
        int start;
        int length;
    };
    QVector<Reference> references;
    {
        QRegularExpressionMatchIterator it = referenceExpr().globalMatch(written);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            references.append({ int(m.capturedStart()), int(m.capturedLength()) });
        }
    }
    // Nothing to place: the text stays a plain statement, as written.
    int firstExpression = -1;
    for (int at = written.indexOf(s_expressionOpen); at >= 0 && firstExpression < 0;
         at = written.indexOf(s_expressionOpen, at + 1)) {
        if (closing.at(at) >= 0)
            firstExpression = at;
    }
    if (references.isEmpty() && inserts.isEmpty() && firstExpression < 0)
        return true;
    for (const Reference &r : references)
        blank(r.start, r.length);
    for (int at = written.indexOf(s_expressionOpen); at >= 0;) {
        const int last = closing.at(at);
        if (last < 0) {
            at = written.indexOf(s_expressionOpen, at + 1);
            continue;
        }
        blank(at, last + 1 - at);
        at = written.indexOf(s_expressionOpen, last + 1);
    }
    std::vector<std::vector<HSqlReader::Span>> readings;
    if (dialect) {
        readings.push_back(HSqlReader::read(skeleton, *dialect));
    } else {
        for (HSqlReader::Dialect d : { HSqlReader::Dialect::SQLite, HSqlReader::Dialect::H2,
                                       HSqlReader::Dialect::PostgreSQL })
            readings.push_back(HSqlReader::read(skeleton, d));
    }
    // A text the reader is not certain of anywhere is not sent with values:
    // what follows an unclear place may be read otherwise by the database
    // (one database's tokenizer does not even end on some of it).
    for (const std::vector<HSqlReader::Span> &spans : readings) {
        if (!spans.empty() && spans.back().form == HSqlReader::Form::Unclear) {
            // Named by the first value's place as written.
            int first = text.size();
            int length = 0;
            if (!references.isEmpty())
                std::tie(first, length) = std::make_pair(references.first().start, references.first().length);
            if (!inserts.isEmpty() && inserts.first().start < first)
                std::tie(first, length) = std::make_pair(inserts.first().start, inserts.first().length);
            if (firstExpression >= 0 && firstExpression < first)
                std::tie(first, length) =
                        std::make_pair(firstExpression, closing.at(firstExpression) + 1 - firstExpression);
            const int at = spans.back().start;
            return refuseQuery(text, text.mid(first, length),
                               QStringLiteral("stands in a query whose text is not read with certainty "
                                              "from character %1 on (\"%2\")")
                                       .arg(at + 1)
                                       .arg(text.mid(at, 20)));
        }
    }
    const auto formAt = [&readings](int pos) { return formOf(readings, pos); };
    // [from, to) is the whole inside of a text literal in '...' as every
    // reading has it.
    const auto isWholeLiteral = [&](int from, int to) {
        if (from < 1 || to >= text.size() || text.at(from - 1) != QLatin1Char('\'')
            || text.at(to) != QLatin1Char('\''))
            return false;
        for (const std::vector<HSqlReader::Span> &spans : readings) {
            const HSqlReader::Span *span = spanAt(spans, from);
            if (!span || span->form != HSqlReader::Form::Text || span->start != from - 1
                || span->end != to + 1)
                return false;
        }
        return true;
    };
    const auto formName = [](HSqlReader::Form form) {
        switch (form) {
        case HSqlReader::Form::Text:
            return QStringLiteral("stands inside a quoted text of the query; write @{name} "
                                  "alone, as a value (LIKE '%' || @{name} || '%')");
        case HSqlReader::Form::Name:
            return QStringLiteral("stands inside a quoted name of the query, where no value "
                                  "can be bound");
        default:
            return QStringLiteral("stands where the query's text is not read with certainty");
        }
    };

    // The last parameter of a name is the one a reference means.
    QHash<QString, const HReportParam *> byName;
    if (!references.isEmpty()) {
        for (const HReportParam *p : qAsConst(m_params))
            byName.insert(p->name(), p);
    }

    QString out;
    out.reserve(text.size() + text.size() / 4);
    QVector<HBoundValue> bound;
    // Where the author's own "?" stand in code in out: the driver of one
    // database reads "??" as one "?" once values are bound (an author's
    // "??" is that already). A placeholder of the database's own in the
    // author's code ("?", "?1", ":name", "@name", "$name" on SQLite, "?" on
    // H2, "$1" on PostgreSQL) would take a value meant for another place:
    // such a query is refused once it has values.
    QVector<int> authorMarks;
    QString nativeMarker;
    const auto isNameStart = [](QChar c) {
        return c.isLetter() || c == QLatin1Char('_') || c.isDigit();
    };
    const auto isNameChar = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
    };
    const auto copyWritten = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const QChar c = text.at(i);
            if (c != QLatin1Char('?') && c != QLatin1Char(':') && c != QLatin1Char('@')
                && c != QLatin1Char('$'))
                continue;
            if (formAt(i) != HSqlReader::Form::Code)
                continue;
            const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
            const QChar before = i > 0 ? text.at(i - 1) : QChar();
            const bool sqlite = !dialect || *dialect == HSqlReader::Dialect::SQLite;
            const bool h2 = !dialect || *dialect == HSqlReader::Dialect::H2;
            const bool postgresql = !dialect || *dialect == HSqlReader::Dialect::PostgreSQL;
            if (c == QLatin1Char('?')) {
                if ((sqlite || h2) && nativeMarker.isEmpty())
                    nativeMarker = QStringLiteral("?");
                if (!postgresql)
                    continue;
                if (next == QLatin1Char('?') && i + 1 < to) {
                    ++i; // already written as the driver reads it
                    continue;
                }
                authorMarks.append(out.size() + (i - from));
            } else if (c == QLatin1Char('$') && postgresql && next.isDigit() && !isNameChar(before)) {
                if (nativeMarker.isEmpty())
                    nativeMarker = text.mid(i, 2);
            } else if (sqlite && !isNameChar(before) && before != QLatin1Char(':') && isNameStart(next)
                       && nativeMarker.isEmpty()) {
                nativeMarker = text.mid(i, 2);
            }
        }
        out += text.midRef(from, to - from);
    };

    // The references and inserts of [from, to), in order, outside inline
    // expressions.
    auto insertIt = inserts.cbegin();
    auto referenceIt = references.cbegin();
    const auto fillPlain = [&](int from, int to) -> bool {
        int pos = from;
        for (;;) {
            while (insertIt != inserts.cend() && insertIt->start < from)
                ++insertIt;
            while (referenceIt != references.cend() && referenceIt->start < from)
                ++referenceIt;
            const bool insertNext = insertIt != inserts.cend() && insertIt->start < to
                    && (referenceIt == references.cend() || insertIt->start < referenceIt->start);
            const bool referenceNext = !insertNext && referenceIt != references.cend()
                    && referenceIt->start < to;
            if (!insertNext && !referenceNext)
                break;
            const int start = insertNext ? insertIt->start : referenceIt->start;
            const int length = insertNext ? insertIt->length : referenceIt->length;
            copyWritten(pos, start);
            const HSqlReader::Form form = formAt(start);
            const QString asWritten = text.mid(start, length);
            // A value that is a whole text literal ('@{name}') is bound as
            // that text.
            const bool wholeLiteral = form == HSqlReader::Form::Text
                    && isWholeLiteral(start, start + length);
            HQueryLiteral value;
            if (form == HSqlReader::Form::Comment) {
                out += asWritten;
            } else if (form != HSqlReader::Form::Code && !wholeLiteral) {
                return refuseQuery(text, asWritten, formName(form));
            } else if (insertNext) {
                value = insertIt->value;
            } else {
                const QString name = asWritten.mid(2, asWritten.size() - 3);
                const HReportParam *param = byName.value(name);
                if (!param)
                    return refuseQuery(text, asWritten, QStringLiteral("names no parameter of the template"));
                if (!param->boundValues(&value.values))
                    return refuseQuery(text, asWritten,
                                       QStringLiteral("is a number parameter whose value \"%1\" is no number")
                                               .arg(param->rawValue().left(80)));
            }
            if (form != HSqlReader::Form::Comment) {
                if (wholeLiteral) {
                    if (value.values.size() > 1)
                        return refuseQuery(text, asWritten,
                                           QStringLiteral("stands inside a quoted text but holds several values"));
                    for (HBoundValue &v : value.values) {
                        if (v.kind != HBoundValue::Null)
                            v.kind = HBoundValue::Text;
                    }
                    out.chop(1); // the opening quote
                }
                appendPlaceholders(value, bound, out);
            }
            pos = start + length + (wholeLiteral ? 1 : 0);
            if (insertNext)
                ++insertIt;
            else
                ++referenceIt;
        }
        copyWritten(pos, to);
        return true;
    };

    int done = 0;
    int search = 0;
    int open = -1;
    while ((open = written.indexOf(s_expressionOpen, search)) >= 0) {
        const int last = closing.at(open);
        if (last < 0) {
            search = open + 1;
            continue;
        }
        const HSqlReader::Form form = formAt(open);
        // An expression in a comment stays as it is written, unevaluated.
        if (form == HSqlReader::Form::Comment) {
            search = last + 1;
            continue;
        }
        QString expression;
        appendSubstituted(text, open + 2, last, ValueForm::Script, inserts, expression);
        QString result;
        // Without a script engine (no workbook yet) nothing is evaluated.
        if (!g_pScriptEngine || !HPyExpr::runCalcExpr(expression, QString(), result, QString())) {
            // Nested groups: an inner one is tried only when the outer fails.
            search = open + 1;
            continue;
        }
        // A whole text literal '(=...)' is the result's value; anything
        // else inside quotes has no place for one.
        const bool wholeLiteral = form == HSqlReader::Form::Text && isWholeLiteral(open, last + 1);
        if (form != HSqlReader::Form::Code && !wholeLiteral)
            return refuseQuery(text, written.mid(open, last + 1 - open), formName(form));
        if (!fillPlain(done, wholeLiteral ? open - 1 : open))
            return false;
        // A whole literal is the result's text as it came: a number's form
        // ("+2.50", "007") is part of that text.
        const HBoundValue value = wholeLiteral ? HBoundValue::ofText(result) : resultValue(result);
        appendPlaceholders({ { value }, QString() }, bound, out);
        done = wholeLiteral ? last + 2 : last + 1;
        search = done;
    }
    if (!fillPlain(done, text.size()))
        return false;
    if (!bound.isEmpty() && !nativeMarker.isEmpty()) {
        return refuseQuery(text, QStringLiteral("\"%1\"").arg(nativeMarker),
                           QStringLiteral("is a placeholder of the database's own in a query with "
                                          "values; write each value as @{name}"));
    }
    if (!bound.isEmpty() && dialect && *dialect == HSqlReader::Dialect::PostgreSQL) {
        for (int i = authorMarks.size() - 1; i >= 0; --i)
            out.insert(authorMarks.at(i), QLatin1Char('?'));
    }
    text = HBoundQuery::encode(out, bound);
    return true;
}

// ---- Dependence ----

int HReportParams::checkDependence(QMap<QString, QStringList> &influence) const
{
    influence.clear();
    QStringList names;
    names.reserve(m_params.size());
    for (const HReportParam *p : m_params)
        names.append(p->name());
    const HDataSourceList *sources = m_owner ? m_owner->dataSourceList() : nullptr;
    if (!sources)
        return 0;

    for (const HReportParam *p : m_params) {
        if (p->isLocked() || !p->getComboTree())
            continue;
        if (!m_needExportParamList.isEmpty() && !m_needExportParamList.contains(p->name()))
            continue;
        const HComboTree *tree = p->getComboTree();
        for (int i = 0; i < tree->count(); ++i) {
            const HDataSource *source = sources->find(tree->at(i)->dsName());
            if (!source)
                continue;
            for (const QString &q : qAsConst(names)) {
                if (!source->queryStr().contains(s_referenceOpen + q + QLatin1Char('}')))
                    continue;
                if (q == p->name())
                    return ErrorSelfDependence;
                influence[q].append(p->name());
            }
        }
    }
    return 0;
}

int HReportParams::getDatasetByKey(QMap<QString, QList<QVariant>> &, const QString &, QVariant &,
                                   int, int, int)
{
    return 1;
}
