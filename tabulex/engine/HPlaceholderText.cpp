/*
 * These are plain string scans over filter and query text, with no grammar behind them.
 * splitFilter cuts a filter at the known field names and asks quotedPositions which cuts fall
 * within script quotes. replaceParents gets its ranges from parentPlaceholders and copies the text
 * between them, so both must work on the same unchanged query.
 */
#include "tabulex/engine/HPlaceholderText.h"

#include <QVector>

namespace HPlaceholderText {

namespace {

const QString s_parentMark = QStringLiteral("@{parent.");

// Whether each position lies inside a quoted script string ("'", '"' or
// "`", backslash escapes honoured).
QVector<bool> quotedPositions(const QString &text)
{
    // The quote characters themselves count as inside, and a quote that is never closed marks
    // everything up to the end of the text.
    QVector<bool> inside(text.size(), false);
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            inside[i] = true;
            // The escaped character is marked and skipped together with its backslash, so an
            // escaped quote does not close the string.
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                inside[++i] = true;
            else if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
            inside[i] = true;
        }
    }
    return inside;
}

bool isNumberChar(QChar c)
{
    return c.isDigit() || c.isSpace() || c == QLatin1Char('.') || c == QLatin1Char('-')
            || c == QLatin1Char('+') || c == QLatin1Char('e') || c == QLatin1Char('E')
            || c == QLatin1Char('=');
}

} // namespace

FilterSplit splitFilter(const QString &filter, const QStringList &fields)
{
    FilterSplit out;
    const QVector<bool> quoted = quotedPositions(filter);
    int from = 0;
    int i = 0;
    while (i < filter.size()) {
        int field = -1;
        if (filter.midRef(i, 2) == QLatin1String("@{")) {
            for (int k = 0; k < fields.size(); ++k) {
                const QString &f = fields.at(k);
                // The closing brace is compared too, so field "a" does not match "@{ab}". Near the
                // end of the text midRef gives a shorter piece, which fails the comparison.
                if (filter.midRef(i + 2, f.size()) == f
                    && filter.midRef(i + 2 + f.size(), 1) == QLatin1String("}")) {
                    field = k;
                    break;
                }
            }
        }
        if (field < 0) {
            // An "@{" of an unknown name comes here as well; its "@" is no number character and
            // clears the flag.
            if (!isNumberChar(filter.at(i)))
                out.onlyNumberText = false;
            ++i;
            continue;
        }
        out.placeholderInQuotes = out.placeholderInQuotes || quoted.at(i);
        out.pieceQuoted.append(quoted.at(i));
        // For "x=@{a}" with field "a" this stores "x=" and then moves i and from to 6, the end;
        // the append after the loop adds an empty piece.
        out.pieces.append(filter.mid(from, i - from));
        out.pieceFields.append(field);
        i += 2 + fields.at(field).size() + 1;
        from = i;
    }
    out.pieces.append(filter.mid(from));
    return out;
}

QStringList parentNames(const QString &query)
{
    QStringList names;
    // The search goes on right after the mark, not after the "}": "@{parent.@{parent.A1}" gives
    // both "@{parent.A1" and "A1".
    for (int at = query.indexOf(s_parentMark); at >= 0;
         at = query.indexOf(s_parentMark, at + s_parentMark.size())) {
        const int begin = at + s_parentMark.size();
        const int end = query.indexOf(QLatin1Char('}'), begin);
        if (end < 0)
            break;
        const QString name = query.mid(begin, end - begin);
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QList<ParentPlaceholder> parentPlaceholders(const QString &query, const QSet<QString> &names)
{
    QList<ParentPlaceholder> found;
    for (int at = query.indexOf(s_parentMark); at >= 0;) {
        const int begin = at + s_parentMark.size();
        const int end = query.indexOf(QLatin1Char('}'), begin);
        if (end < 0)
            break;
        QString name = query.mid(begin, end - begin);
        if (!names.contains(name)) {
            // A name that is not wanted may itself hold a mark, so the search goes on inside it. A
            // wanted placeholder is stepped over whole, which keeps the found ranges from
            // overlapping.
            at = query.indexOf(s_parentMark, begin);
            continue;
        }
        // For "@{parent.A1}" at 0, begin is 9 and end is 11, so the length is 12 with the brace.
        found.append({ at, end + 1 - at, std::move(name) });
        at = query.indexOf(s_parentMark, end + 1);
    }
    return found;
}

QString replaceParents(const QString &query, const QHash<QString, QString> &literals)
{
    // Only names that have a literal are searched for; other placeholders pass through with the
    // copied text.
    QSet<QString> names;
    for (auto it = literals.cbegin(); it != literals.cend(); ++it)
        names.insert(it.key());
    QString out;
    int from = 0;
    for (const ParentPlaceholder &p : parentPlaceholders(query, names)) {
        out += query.midRef(from, p.start - from);
        out += literals.value(p.name);
        from = p.start + p.length;
    }
    out += query.midRef(from);
    return out;
}

} // namespace HPlaceholderText
