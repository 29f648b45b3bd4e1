/*
 * Types number texts as bound values, and packs a statement with its values into one text and
 * back. encode writes each part behind its own length; decode walks the parts in the same order
 * with one moving position, which readLength advances past each length. logText goes through
 * decode too, then lists the values as comment lines under the SQL. No state is kept between
 * calls.
 */
#include "tabulex/template/HQueryLiteral.h"

#include "tabulex/template/HParamValue.h"

namespace {

// Written in two pieces because a hex escape takes in every hex digit after it: "\x01B" would be
// the single character 0x1B.
const QLatin1String s_boundMark("\x01" "B");

// A length read at pos: decimal digits up to ":"; -1 when there are none,
// or more than the text holds.
int readLength(const QString &text, int &pos)
{
    qint64 n = 0;
    const int start = pos;
    // isDigit also accepts digits of other scripts, for which subtracting '0' gives a wrong
    // number, so only ASCII ones count.
    while (pos < text.size() && text.at(pos).isDigit() && text.at(pos).unicode() < 0x80) {
        n = n * 10 + (text.at(pos).unicode() - '0');
        // Checked at each digit, so a long run of digits cannot overflow n.
        if (n > text.size())
            return -1;
        ++pos;
    }
    if (pos == start || pos >= text.size() || text.at(pos) != QLatin1Char(':'))
        return -1;
    ++pos;
    return pos + n <= text.size() ? int(n) : -1;
}

bool isKind(QChar c)
{
    // 'N' is left out: a NULL stands in the statement as a word, so a record of that kind makes
    // decode fail.
    return QStringView(u"TIDFBdthX").contains(c);
}

} // namespace

HBoundValue HBoundValue::number(const QString &s)
{
    QString digits = s.trimmed();
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    bool integral = !digits.isEmpty();
    for (int i = 0; i < digits.size() && integral; ++i) {
        const QChar c = digits.at(i);
        integral = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (i == 0 && c == QLatin1Char('-'));
    }
    if (integral) {
        bool ok = false;
        // The round trip through qlonglong drops leading zeros: "007" gives "7".
        // 9223372036854775808 does not fit, so it becomes a Decimal, as "1e3" does because of its
        // letter.
        const qlonglong n = digits.toLongLong(&ok);
        if (ok)
            return { Integer, QString::number(n) };
    }
    return { Decimal, digits };
}

bool HBoundValue::isBindableNumber(const QString &s)
{
    int digits = 0;
    int at = 0;
    const int n = s.size();
    for (; at < n && s.at(at) != QLatin1Char('e') && s.at(at) != QLatin1Char('E'); ++at) {
        if (s.at(at).isDigit())
            ++digits;
    }
    if (digits > MaxNumberDigits)
        return false;
    if (at == n)
        return true;
    // The exponent: sign and digits; more than four digits is past the bound.
    const QString exponent = s.mid(at + 1).trimmed();
    bool ok = false;
    // ok stays false for an exponent longer than six characters. "1e1000" passes, "1e1001" does
    // not.
    const int e = exponent.size() <= 6 ? exponent.toInt(&ok) : 0;
    return ok && e >= -MaxNumberDigits && e <= MaxNumberDigits;
}

namespace HBoundQuery {

QString encode(const QString &sql, const QVector<HBoundValue> &values)
{
    if (values.isEmpty())
        return sql;
    QString out;
    // The statement "a=?" with the Integer 5 becomes the mark followed by "3:a=?I1:5".
    out.reserve(sql.size() + 16 + values.size() * 12);
    out += s_boundMark;
    out += QString::number(sql.size());
    out += QLatin1Char(':');
    out += sql;
    for (const HBoundValue &v : values) {
        out += QLatin1Char(v.kind);
        out += QString::number(v.text.size());
        out += QLatin1Char(':');
        out += v.text;
    }
    return out;
}

bool isBound(const QString &text)
{
    return text.startsWith(s_boundMark);
}

bool decode(const QString &text, QString *sql, QVector<HBoundValue> *values)
{
    values->clear();
    if (!isBound(text)) {
        *sql = text;
        return true;
    }
    int pos = s_boundMark.size();
    const int n = readLength(text, pos);
    if (n < 0)
        return false;
    *sql = text.mid(pos, n);
    pos += n;
    // When a record fails here, *sql and the values before it are already filled in, so a caller
    // must drop both on false.
    while (pos < text.size()) {
        const QChar kind = text.at(pos++);
        if (!isKind(kind))
            return false;
        const int len = readLength(text, pos);
        if (len < 0)
            return false;
        values->append({ HBoundValue::Kind(kind.toLatin1()), text.mid(pos, len) });
        pos += len;
    }
    return true;
}

QString logText(const QString &text)
{
    QString sql;
    QVector<HBoundValue> values;
    if (!decode(text, &sql, &values))
        return QStringLiteral("(a damaged bound statement)");
    for (int i = 0; i < values.size(); ++i) {
        const HBoundValue &v = values.at(i);
        if (v.kind == HBoundValue::Binary) {
            sql += QStringLiteral("\n-- ?%1 = X'%2'").arg(i + 1).arg(v.text.left(200));
            continue;
        }
        const bool quoted = v.kind == HBoundValue::Text || v.kind == HBoundValue::Date
                || v.kind == HBoundValue::DateTime || v.kind == HBoundValue::Time;
        sql += QStringLiteral("\n-- ?%1 = ").arg(i + 1);
        // One line a value: its line ends are written as escapes.
        QString shown = quoted ? HParamValue::sqlString(v.text) : v.text;
        shown.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
        sql += shown;
    }
    return sql;
}

} // namespace HBoundQuery
