#include "tabulex/data/HSqlGetDataCall.h"

#include <QRegularExpression>
#include <QStringList>

#include "tabulex/template/HParamValue.h"

namespace {

const QString s_head = QStringLiteral("SQLGETDATA(");
const QString s_noDefault = QStringLiteral("''");

// A double-quoted text and its comma. The connection takes the shortest
// such text, the SQL the longest, so quotes inside the SQL (quoted names)
// stay in it. SQL may span lines.
const QRegularExpression &shortestQuoted()
{
    static const QRegularExpression re(
        QStringLiteral("\".+?\"\\s*?,"), QRegularExpression::DotMatchesEverythingOption);
    return re;
}

const QRegularExpression &longestQuoted()
{
    static const QRegularExpression re(
        QStringLiteral("\".+\"\\s*,"), QRegularExpression::DotMatchesEverythingOption);
    return re;
}

const QRegularExpression &columnNumber()
{
    static const QRegularExpression re(QStringLiteral("(\\d+?)\\s*?,"));
    return re;
}

const QRegularExpression &rowNumber()
{
    static const QRegularExpression re(QStringLiteral("(-*)(\\d+?)\\s*?,"));
    return re;
}

// Takes the first match of a quoted text out of `text` (at its place) and
// gives it without its comma and the blanks before that, quotes included;
// false without a match.
bool takeQuoted(QString &text, const QRegularExpression &re, QString *out)
{
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    QString quoted = m.captured(0);
    quoted.chop(1); // the comma
    *out = quoted.trimmed();
    text.remove(m.capturedStart(0), m.capturedLength(0));
    return true;
}

QString unquoted(const QString &quoted)
{
    return quoted.mid(1, quoted.size() - 2);
}

} // namespace

bool HSqlGetDataCall::parse(const QString &call)
{
    m_connName.clear();
    m_sql.clear();
    m_column = 0;
    m_row = 0;
    m_default.clear();

    QString text = call;
    const int head = text.indexOf(s_head);
    if (head >= 0)
        text.remove(head, s_head.size());
    text.chop(1);

    QString quoted;
    if (!takeQuoted(text, shortestQuoted(), &quoted))
        return false;
    m_connName = unquoted(quoted.simplified());
    if (!takeQuoted(text, longestQuoted(), &quoted))
        return false;
    m_sql = unquoted(quoted);
    text = text.simplified();

    // The numbers are taken off the start of the text, as long as their
    // match is, wherever the match stood.
    bool ok = false;
    QRegularExpressionMatch m = columnNumber().match(text);
    if (!m.hasMatch())
        return false;
    m_column = m.captured(1).toInt(&ok);
    if (!ok)
        return false;
    text = text.mid(m.capturedLength(0)).simplified();

    m = rowNumber().match(text);
    if (!m.hasMatch())
        return false;
    m_row = m.captured(2).toInt(&ok);
    if (!ok)
        return false;
    if (!m.captured(1).isEmpty())
        m_row = -m_row;
    text = text.mid(m.capturedLength(0));

    m_default = text.simplified();
    if (m_default.isEmpty())
        m_default = s_noDefault;
    return true;
}

int HSqlGetDataCall::queryEnd(const QString &call)
{
    for (int j = call.size() - 1; j >= 0; --j) {
        if (call.at(j) != QLatin1Char('"'))
            continue;
        int k = j + 1;
        while (k < call.size() && call.at(k).isSpace())
            ++k;
        if (k < call.size() && call.at(k) == QLatin1Char(','))
            return j + 1;
    }
    return call.size();
}

QString HSqlGetDataCall::literal(const QVariant &value, int typeCode)
{
    switch (typeCode) {
    case 2:
    case 3:
    case 8:
    case 12:
        return value.toString();
    default:
        return HParamValue::scriptString(value.toString());
    }
}

QString HSqlGetDataCall::result(const QList<int> &types, const QList<QList<QVariant>> &data) const
{
    const int fieldCount = data.size() - 1;
    if (m_column < 1 || m_column > fieldCount)
        return m_default;
    const QList<QVariant> &values = data.at(m_column);
    const int code = types.value(m_column - 1);

    if (m_row < 1) {
        if (values.isEmpty())
            return m_default;
        QStringList items;
        items.reserve(values.size());
        for (const QVariant &v : values)
            items.append(literal(v, code));
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    // Only rowLimit() rows were read: the row asked for is the last one.
    if (values.size() < m_row)
        return m_default;
    return literal(values.at(m_row - 1), code);
}
