/*
 * Takes the text of data set calls apart and converts values to and from the text that stands for
 * them in a script. The parsers drop everything up to the first opening parenthesis and then
 * search for quotes, commas and parentheses; they neither evaluate nor check the function name.
 * Each resets its outputs first and returns false when a required piece is absent. In the other
 * direction, literal writes a value as script text, and unquoteResolved reads such a quoted text
 * back.
 */
#include "tabulex/data/HDataSetCall.h"

#include <QDate>
#include <QDateTime>

#include "tabulex/template/HParamValue.h"

namespace HDataSetCall {

namespace {

const QChar Quote = QLatin1Char('"');

// The next double-quoted text of t, trimmed, into out; end is the position
// of its closing quote. False when t holds no complete quoted text.
bool nextQuoted(const QString &t, QString &out, int &end)
{
    // The next quote closes the text even behind a backslash; escapes are not read here.
    const int open = t.indexOf(Quote);
    if (open < 0)
        return false;
    const int close = t.indexOf(Quote, open + 1);
    if (close < 0)
        return false;
    out = t.mid(open + 1, close - open - 1).trimmed();
    end = close;
    return true;
}

// The call without its function name and opening parenthesis.
QString argumentsOf(const QString &call)
{
    // The closing parenthesis stays in the result, and the parsers that read up to the end remove
    // it themselves. Without an opening one the result is empty, which makes each parser return
    // false.
    const int open = call.indexOf(QLatin1Char('('));
    return open < 0 ? QString() : call.mid(open + 1);
}

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads back one HParamValue::scriptString literal; false for any other text.
bool decodeScriptString(const QString &text, QString &out)
{
    if (text.size() < 2 || !text.startsWith(Quote) || !text.endsWith(Quote))
        return false;
    QString s;
    const int end = text.size() - 1;
    for (int i = 1; i < end; ++i) {
        const QChar c = text.at(i);
        // A bare quote inside means more than one literal, as in "a" + "b", so the text is refused
        // as a whole.
        if (c == Quote)
            return false;
        if (c != QLatin1Char('\\')) {
            s += c;
            continue;
        }
        if (i + 1 >= end)
            return false;
        const QChar e = text.at(++i);
        if (e == QLatin1Char('\\')) {
            s += e;
        } else if (e == QLatin1Char('u') && i + 4 < end) {
            int code = 0;
            for (int k = 1; k <= 4; ++k) {
                const int d = hexDigit(text.at(i + k));
                if (d < 0)
                    return false;
                code = code * 16 + d;
            }
            s += QChar(ushort(code));
            i += 4;
        } else {
            return false;
        }
    }
    out = s;
    return true;
}

} // namespace

// For F("ds","name","id=3",0) this gives source ds, field name, one condition id=3 and default 0.
// Each double-quoted text after the field is taken as a condition.
bool parseGetData(const QString &call, GetData &out)
{
    out = GetData();
    QString t = argumentsOf(call);
    int end = 0;
    if (!nextQuoted(t, out.source, end))
        return false;
    t.remove(0, end + 1);
    if (!nextQuoted(t, out.field, end))
        return false;
    t.remove(0, end + 1);
    QString condition;
    while (nextQuoted(t, condition, end)) {
        out.conditions.append(condition);
        t.remove(0, end + 1);
    }
    // What is left is ",default)". Blanks may stand before the comma, and a
    // call without conditions has its default right behind the field.
    t = t.trimmed();
    if (t.startsWith(QLatin1Char(',')))
        t.remove(0, 1);
    // Only one parenthesis is cut, so a default such as f(1) keeps its own.
    if (t.endsWith(QLatin1Char(')')))
        t.chop(1);
    out.defaultText = t.trimmed();
    return true;
}

bool parseGetAllData(const QString &call, QString &source, QString &field)
{
    source.clear();
    field.clear();
    QString t = argumentsOf(call);
    int end = 0;
    if (!nextQuoted(t, source, end))
        return false;
    t.remove(0, end + 2);
    if (!nextQuoted(t, field, end)) {
        // Cleared again so that a failed call leaves both outputs empty.
        source.clear();
        return false;
    }
    return true;
}

bool parseIfError(const QString &call, QString &expression, QString &alternative)
{
    expression.clear();
    alternative.clear();
    const QString t = argumentsOf(call);
    // The last comma separates the two, since the expression may hold commas itself: F(a(1,2),0)
    // gives a(1,2) and 0. The alternative therefore cannot contain a comma.
    const int comma = t.lastIndexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    const QString rest = t.mid(comma + 1);
    const int close = rest.lastIndexOf(QLatin1Char(')'));
    if (close < 0)
        return false;
    expression = t.left(comma).trimmed();
    alternative = rest.left(close).trimmed();
    return true;
}

Condition readCondition(const QString &text)
{
    Condition c;
    const int eq = text.indexOf(QLatin1Char('='));
    // An equals sign is tested first, so a text with one is a match even if it contains SUM. The
    // field is trimmed but the value is not: "id = 3" gives the value " 3" with its blank.
    if (eq >= 0) {
        c.kind = Condition::Match;
        c.field = text.left(eq).trimmed();
        c.value = text.mid(eq + 1);
        return c;
    }
    static const char *const names[] = { "SUM", "AVG", "MIN", "MAX", "CNT" };
    for (int i = 0; i < 5; ++i) {
        if (text.contains(QLatin1String(names[i]))) {
            c.kind = Condition::Aggregate;
            // Numbered from 1 in the order of names, so SUM is 1 and CNT is 5; with several names
            // in the text, the earliest in this list wins.
            c.aggregate = i + 1;
            break;
        }
    }
    return c;
}

// Dates get fixed patterns because QVariant's own conversion would write a date-time in ISO form
// with a T; fractions of a second are dropped.
QString valueText(const QVariant &value)
{
    switch (value.type()) {
    case QVariant::DateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QVariant::Date:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return value.toString();
    }
}

bool isQuotedCode(qint64 code)
{
    switch (code) {
    case 2: // 32-bit integer
    case 3: // floating-point number
    case 6: // boolean
    case 7: // binary object, as Base64
    case 8: // 64-bit integer
    case 12: // 4-byte float
        return false;
    // A code not listed above counts as text, so an unknown type ends up quoted.
    default:
        return true;
    }
}

QString literal(const QVariant &value, qint64 code)
{
    QString text = valueText(value);
    if (!isQuotedCode(code))
        return text;
    // Line breaks are removed, not replaced, so two lines "a" and "b" become "ab". Unquoted types
    // return above with their text unchanged.
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return HParamValue::scriptString(text);
}

QString unquoteResolved(const QString &text)
{
    // Single quotes are simply stripped, without reading escapes. A text of just two quotes is too
    // short for this and comes back as it is.
    if (text.size() > 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))
        return text.mid(1, text.size() - 2);
    QString decoded;
    if (decodeScriptString(text, decoded))
        return decoded;
    return text;
}

} // namespace HDataSetCall
