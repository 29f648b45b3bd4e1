#include "tabulex/data/HLookupStatement.h"

namespace HLookupStatement {

namespace {

// Functions through which a query reads or writes files of the database
// server: H2's and PostgreSQL's, as names or quoted names. The statements of
// that kind (H2's SCRIPT, RUNSCRIPT, CREATE ALIAS, CALL; COPY) never begin
// a query and are refused by their first word.
const char *const s_fileFunctions[] = {
    "file_read", "file_write", "csvread", "csvwrite", "link_schema",
    "pg_read_file", "pg_read_binary_file", "pg_ls_dir", "pg_stat_file", "pg_file_write",
    "lo_import", "lo_export",
};

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

bool isFileFunction(const QString &word)
{
    for (const char *name : s_fileFunctions) {
        if (word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

Verdict check(const QString &sql)
{
    const int size = sql.size();
    bool first = true;     // no token read yet
    bool ended = false;    // a ";" was read
    int i = 0;
    while (i < size) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < size ? sql.at(i + 1) : QChar();
        // ---- blanks and comments: no token ----
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < size && sql.at(i) != QLatin1Char('\n') && sql.at(i) != QLatin1Char('\r'))
                ++i;
            continue;
        }
        // A comment to the end of the line in one database, two divisions in
        // the others: refused.
        if (c == QLatin1Char('/') && next == QLatin1Char('/'))
            return Unclear;
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // Nested in one database, not in another: refused.
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return Unclear;
            if (sql.midRef(i + 2, end - i - 2).contains(QLatin1String("/*")))
                return Unclear;
            i = end + 2;
            continue;
        }
        // ---- tokens ----
        if (ended)
            return SeveralStatements;
        QString word;
        bool quotedName = false;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')
            || c == QLatin1Char('[')) {
            // A quote doubled inside stands for itself.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            for (;;) {
                if (j >= size)
                    return Unclear;
                const QChar d = sql.at(j);
                if (d == QLatin1Char('\\') && c == QLatin1Char('\''))
                    return Unclear;
                if (d == close) {
                    if (close != QLatin1Char(']') && j + 1 < size && sql.at(j + 1) == close) {
                        word += d;
                        j += 2;
                        continue;
                    }
                    break;
                }
                word += d;
                ++j;
            }
            quotedName = c != QLatin1Char('\'');
            i = j + 1;
            if (!quotedName) {
                // A string literal: no word, no first word.
                if (first)
                    return NotAQuery;
                continue;
            }
        } else if (isWordChar(c)) {
            // A "$" opens a dollar-quoted string in one database ($$...$$,
            // $tag$...$tag$) and may begin a name in another: refused.
            if (c == QLatin1Char('$'))
                return Unclear;
            int j = i;
            while (j < size && isWordChar(sql.at(j)))
                ++j;
            word = sql.mid(i, j - i);
            i = j;
        } else {
            if (c == QLatin1Char(';'))
                ended = true;
            else if (first)
                return NotAQuery;
            ++i;
            continue;
        }
        if (first) {
            if (quotedName
                || (word.compare(QLatin1String("select"), Qt::CaseInsensitive) != 0
                    && word.compare(QLatin1String("with"), Qt::CaseInsensitive) != 0))
                return NotAQuery;
            first = false;
        }
        if (isFileFunction(word))
            return FileFunction;
    }
    return first ? NotAQuery : Accepted;
}

} // namespace HLookupStatement
