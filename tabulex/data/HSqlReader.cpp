// (interim reader: replaced by the full one)
#include "tabulex/data/HSqlReader.h"

#include <algorithm>

namespace HSqlReader {

std::vector<Span> read(const QString &sql, Dialect dialect)
{
    std::vector<Span> spans;
    const int n = sql.size();
    int i = 0;
    int codeStart = 0;
    const auto push = [&](int start, int end, Form form) {
        if (codeStart < start)
            spans.push_back({ codeStart, start, Form::Code });
        spans.push_back({ start, end, form });
        codeStart = end;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')
            || (dialect == Dialect::SQLite && (c == QLatin1Char('`') || c == QLatin1Char('[')))) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            for (;;) {
                if (j >= n) {
                    push(i, n, Form::Unclear);
                    return spans;
                }
                if (sql.at(j) == close) {
                    if (close != QLatin1Char(']') && j + 1 < n && sql.at(j + 1) == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            push(i, j + 1, c == QLatin1Char('\'') ? Form::Text : Form::Name);
            i = j + 1;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            int j = i + 2;
            while (j < n && sql.at(j) != QLatin1Char('\n'))
                ++j;
            push(i, j, Form::Comment);
            i = j;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            push(i, end < 0 ? n : end + 2, end < 0 ? Form::Unclear : Form::Comment);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('$') || c == QLatin1Char('\\')
                   || (dialect != Dialect::SQLite && (c == QLatin1Char('`') || c == QLatin1Char('[')))
                   || (c == QLatin1Char('/') && next == QLatin1Char('/'))) {
            push(i, n, Form::Unclear);
            return spans;
        } else {
            ++i;
        }
    }
    if (codeStart < n)
        spans.push_back({ codeStart, n, Form::Code });
    return spans;
}

Form formAt(const std::vector<Span> &spans, int pos)
{
    auto it = std::upper_bound(spans.cbegin(), spans.cend(), pos,
                               [](int p, const Span &s) { return p < s.start; });
    if (it == spans.cbegin())
        return Form::Unclear;
    --it;
    return pos < it->end ? it->form : Form::Unclear;
}

bool dialectOfUrl(const QString &url, Dialect &dialect)
{
    int from = 0;
    int to = url.size();
    while (from < to && url.at(from).unicode() <= ' ')
        ++from;
    while (to > from && url.at(to - 1).unicode() <= ' ')
        --to;
    const QString u = url.mid(from, to - from);
    if (!u.startsWith(QLatin1String("jdbc:")) || u.startsWith(QLatin1String("jdbc:sqlite:")))
        dialect = Dialect::SQLite;
    else if (u.startsWith(QLatin1String("jdbc:h2:")))
        dialect = Dialect::H2;
    else if (u.startsWith(QLatin1String("jdbc:postgresql:")))
        dialect = Dialect::PostgreSQL;
    else
        return false;
    return true;
}

} // namespace HSqlReader
