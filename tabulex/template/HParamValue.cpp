#include "tabulex/template/HParamValue.h"

#include <QLocale>

#include <cmath>

namespace HParamValue {

bool isNumberText(const QString &text)
{
    const QString s = text.trimmed();
    int i = 0;
    const int n = s.size();
    if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        ++i;
    int digits = 0;
    while (i < n && s.at(i).isDigit() && s.at(i).unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && s.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && s.at(i).isDigit() && s.at(i).unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
            ++i;
        int expDigits = 0;
        while (i < n && s.at(i).isDigit() && s.at(i).unicode() < 128) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

namespace {

// A NUL ends the statement's text for some drivers (SQLite reads it as the
// end of the query): inside a literal it is written as a concatenation with
// char(0), which SQLite and H2 read back as the same character.
constexpr char s_nulInLiteral[] = "'||char(0)||'";

} // namespace

void appendSqlStringBody(const QString &s, QString &out)
{
    for (const QChar ch : s) {
        if (ch == QLatin1Char('\''))
            out += QLatin1Char('\'');
        if (ch.unicode() == 0)
            out += QLatin1String(s_nulInLiteral);
        else
            out += ch;
    }
}

QString sqlString(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('\'');
    appendSqlStringBody(s, out);
    out += QLatin1Char('\'');
    return out;
}

QString sqlNumberLiteral(const QString &number)
{
    // A sign right after the author's operator could make "--", a comment
    // to the end of the line: a signed number goes in as one operand.
    const QString n = number.trimmed();
    if (n.startsWith(QLatin1Char('-')) || n.startsWith(QLatin1Char('+')))
        return QLatin1Char('(') + n + QLatin1Char(')');
    return n;
}

QString sqlStringList(const QString &s, bool isMultiSel)
{
    if (!isMultiSel)
        return sqlString(s);
    const QStringList choices = s.split(QLatin1Char(','));
    QString out;
    for (int i = 0; i < choices.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += sqlString(choices.at(i));
    }
    return out;
}

bool sqlNumber(const QString &s, bool isMultiSel, QString *out)
{
    out->clear();
    if (s.trimmed().isEmpty())
        return true;
    const QStringList parts = isMultiSel ? s.split(QLatin1Char(',')) : QStringList { s };
    QStringList numbers;
    numbers.reserve(parts.size());
    for (const QString &part : parts) {
        if (!isNumberText(part))
            return false;
        numbers.append(sqlNumberLiteral(part));
    }
    *out = numbers.join(QLatin1Char(','));
    return true;
}

bool splitSqlStrings(const QString &s, QStringList *choices)
{
    choices->clear();
    const int n = s.size();
    int i = 0;
    while (true) {
        if (i >= n || s.at(i) != QLatin1Char('\''))
            return false;
        ++i;
        QString choice;
        bool closed = false;
        while (i < n) {
            if (s.at(i) == QLatin1Char('\'')) {
                if (i + 1 < n && s.at(i + 1) == QLatin1Char('\'')) {
                    choice += QLatin1Char('\'');
                    i += 2;
                    continue;
                }
                if (s.midRef(i).startsWith(QLatin1String(s_nulInLiteral))) {
                    choice += QChar(0);
                    i += int(sizeof(s_nulInLiteral)) - 1;
                    continue;
                }
                ++i;
                closed = true;
                break;
            }
            choice += s.at(i);
            ++i;
        }
        if (!closed)
            return false;
        choices->append(choice);
        if (i == n)
            return true;
        if (s.at(i) != QLatin1Char(','))
            return false;
        ++i;
    }
}

QString scriptString(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : s) {
        const ushort u = ch.unicode();
        if (ch == QLatin1Char('\\')) {
            out += QLatin1String("\\\\");
        } else if (u < 0x20 || u == '"' || u == 0x7F || u == 0x2028 || u == 0x2029) {
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString scriptNumber(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("(-Infinity)");
    const QString text = QLocale::c().toString(v, 'g', QLocale::FloatingPointShortest);
    // "0-" then "-5" would be "0--5", a decrement: a signed number is one
    // operand within parentheses, as in SQL.
    return text.startsWith(QLatin1Char('-')) ? QLatin1Char('(') + text + QLatin1Char(')') : text;
}

QString scriptNumber(const QString &s)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(s.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return QString();
    return scriptNumber(v);
}

// ---- Values outside SQL ----

namespace {

// s with each character of chars written as "%" and its two upper-case hex
// digits; chars holds ASCII characters only.
QString percentEncoded(const QString &s, QLatin1String chars)
{
    QString out;
    for (const QChar c : s) {
        if (c.unicode() < 128 && chars.contains(QLatin1Char(char(c.unicode())))) {
            out += QLatin1Char('%');
            out += QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString listValue(const QString &s)
{
    return percentEncoded(s, QLatin1String("%;="));
}

QString fromListValue(const QString &s)
{
    if (!s.contains(QLatin1Char('%')))
        return s;
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        QChar decoded;
        if (s.at(i) == QLatin1Char('%')) {
            const QString code = s.mid(i + 1, 2).toUpper();
            if (code == QLatin1String("25"))
                decoded = QLatin1Char('%');
            else if (code == QLatin1String("3B"))
                decoded = QLatin1Char(';');
            else if (code == QLatin1String("3D"))
                decoded = QLatin1Char('=');
        }
        if (decoded.isNull()) {
            out += s.at(i);
        } else {
            out += decoded;
            i += 2;
        }
    }
    return out;
}

QString urlPathValue(const QString &s)
{
    return percentEncoded(s, QLatin1String("%?#= "));
}


} // namespace HParamValue
