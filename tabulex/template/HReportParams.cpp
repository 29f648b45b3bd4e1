#include "tabulex/template/HReportParams.h"

#include <QDataStream>
#include <QDate>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>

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

// Where the author's SQL quotes are, in a text as written: a walk forward
// that knows the four quote forms SQLite, H2 and PostgreSQL read (text
// literals in '…', names in "…", `…` and […]; a doubled quote leaves the form
// and enters it again) and comments, so that an apostrophe in a comment or a
// name opens no literal. Each character is looked at once.
class SqlQuoteScan
{
public:
    enum Form { Code, Literal, DoubleQuoted, Backtick, Bracket, LineComment, BlockComment };

    explicit SqlQuoteScan(const QString &text) : m_text(text) {}

    // The form position to lies in; what lies between the last call's
    // position and from (an inline expression) is passed over.
    Form formAt(int from, int to)
    {
        const int n = m_text.size();
        for (m_pos = std::max(m_pos, from); m_pos < to; ++m_pos) {
            const QChar ch = m_text.at(m_pos);
            const QChar next = m_pos + 1 < n ? m_text.at(m_pos + 1) : QChar();
            switch (m_form) {
            case Code:
                if (ch == QLatin1Char('\''))
                    m_form = Literal;
                else if (ch == QLatin1Char('"'))
                    m_form = DoubleQuoted;
                else if (ch == QLatin1Char('`'))
                    m_form = Backtick;
                else if (ch == QLatin1Char('['))
                    m_form = Bracket;
                else if (ch == QLatin1Char('-') && next == QLatin1Char('-'))
                    m_form = LineComment;
                else if (ch == QLatin1Char('/') && next == QLatin1Char('*')) {
                    m_form = BlockComment;
                    ++m_pos; // "/*/" closes nothing
                }
                break;
            case Literal:
            case DoubleQuoted:
            case Backtick:
            case Bracket:
                if (ch == closing(m_form))
                    m_form = Code;
                break;
            case LineComment:
                if (ch == QLatin1Char('\n'))
                    m_form = Code;
                break;
            case BlockComment:
                if (ch == QLatin1Char('*') && next == QLatin1Char('/')) {
                    m_form = Code;
                    ++m_pos;
                }
                break;
            }
        }
        return m_form;
    }

    static QChar closing(Form form)
    {
        switch (form) {
        case Literal:
            return QLatin1Char('\'');
        case DoubleQuoted:
            return QLatin1Char('"');
        case Backtick:
            return QLatin1Char('`');
        case Bracket:
            return QLatin1Char(']');
        default:
            return QChar();
        }
    }

private:
    const QString &m_text;
    int m_pos = 0;
    Form m_form = Code;
};

// An inline expression's result written into the quote form it stands in,
// so that it cannot end it: inside a text literal as a text (quotes doubled,
// a NUL as a concatenation), inside a quoted name with its closing quote
// doubled. A bracketed name has no escape for "]", and no name holds a NUL:
// such a result has no safe form, and false is returned. Nor has an
// apostrophe in brackets: where "[" opens an array (PostgreSQL, H2) rather
// than a name, it would end the text literal the brackets hold. Outside quotes a
// result goes in as it stands, a signed number as one operand ("10-" then
// "-5" would be a comment).
bool appendInForm(const QString &result, SqlQuoteScan::Form form, QString &out)
{
    switch (form) {
    case SqlQuoteScan::Literal:
        HParamValue::appendSqlStringBody(result, out);
        return true;
    case SqlQuoteScan::DoubleQuoted:
    case SqlQuoteScan::Backtick:
    case SqlQuoteScan::Bracket: {
        const QChar close = SqlQuoteScan::closing(form);
        if (result.contains(QChar(0))
            || (form == SqlQuoteScan::Bracket
                && (result.contains(close) || result.contains(QLatin1Char('\'')))))
            return false;
        for (const QChar ch : result) {
            if (ch == close)
                out += ch;
            out += ch;
        }
        return true;
    }
    case SqlQuoteScan::Code:
        out += HParamValue::isNumberText(result) ? HParamValue::sqlNumberLiteral(result) : result;
        return true;
    default:
        out += result;
        return true;
    }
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
        out += form == ValueForm::Script ? it->value.script : it->value.sql;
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

bool HReportParams::replaceParamsStr(QString &text, const QVector<HQueryInsert> &inserts)
{
    return substitute(text, Fill::Query, inserts);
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
    // Where expressions open and close is read from the text as written:
    // the inserts are blanked, so a value can neither open nor close one.
    QString written;
    if (!inserts.isEmpty()) {
        written = text;
        for (const HQueryInsert &in : inserts)
            std::fill(written.begin() + in.start, written.begin() + in.start + in.length,
                      QLatin1Char(' '));
    }
    const QString &scan = inserts.isEmpty() ? text : written;

    // One pass over the text as written: plain stretches get their values,
    // inline expressions are found here, before anything is inserted, so a
    // value cannot open or close one.
    QString out;
    out.reserve(text.size() + text.size() / 4);
    int done = 0;
    int search = 0;
    int open = -1;
    QVector<int> closing;
    SqlQuoteScan quotes(scan);
    while ((open = scan.indexOf(s_expressionOpen, search)) >= 0) {
        if (closing.isEmpty())
            closing = matchingBrackets(scan);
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
        const SqlQuoteScan::Form form =
                fill == Fill::Query ? quotes.formAt(done, open) : SqlQuoteScan::Code;
        if (fill != Fill::Query) {
            out += result;
        } else if (!appendInForm(result, form, out)) {
            // No quoting keeps the result inside the author's name: the
            // query is not run (an empty text fails at the database).
            QStringList names;
            QRegularExpressionMatchIterator ref =
                    referenceExpr().globalMatch(scan.midRef(open, last + 1 - open));
            while (ref.hasNext())
                names.append(ref.next().captured(0));
            qCWarning(lcTemplate).noquote()
                << QStringLiteral("the inline expression \"%1\" of a query (parameters %2) "
                                  "gives a value that cannot stand inside the name quoted with "
                                  "%3: the query is not run")
                       .arg(scan.mid(open, std::min(last + 1 - open, 80)),
                            names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1String(", ")),
                            SqlQuoteScan::closing(form));
            text.clear();
            return false;
        }
        done = last + 1;
        search = done;
    }
    appendSubstituted(text, done, text.size(), outside, inserts, out);
    text = out;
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
