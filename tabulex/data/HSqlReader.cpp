#include "tabulex/data/HSqlReader.h"

namespace HSqlReader {

namespace {

bool isDigit(ushort u) { return u >= '0' && u <= '9'; }

bool isAsciiLetter(ushort u) { return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'); }

bool isHexDigit(ushort u)
{
    return isDigit(u) || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// A character outside ASCII that every database reads as part of a name:
// letters, digits and marks of any script. The others (blanks, line
// separators, symbols, controls) are read as blanks by one database, as
// name characters by another, or refused: none is read with certainty.
bool isNameCharBeyondAscii(QChar c)
{
    if (c.isSpace() || c.unicode() == 0x85 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
        return false;
    return c.isLetterOrNumber() || c.isMark();
}

// Continues a word: letters, digits, "_", "$" (a$b is one name in all
// three databases), and the name characters beyond ASCII.
bool continuesWord(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return isAsciiLetter(u) || isDigit(u) || u == '_' || u == '$';
    return isNameCharBeyondAscii(c);
}

// The blanks of code that all three databases read alike.
bool isBlank(ushort u) { return u == ' ' || u == '\t' || u == '\n' || u == '\r'; }

class Reader
{
public:
    Reader(const QString &sql, Dialect dialect)
        : m_s(sql.constData()), m_size(sql.size()), m_dialect(dialect)
    {
    }

    std::vector<Span> read();

private:
    ushort at(int i) const { return i < m_size ? m_s[i].unicode() : 0; }
    bool past(int i) const { return i >= m_size; }

    // Ends the code before start and adds [start, end) of form.
    void add(int start, int end, Form form);
    // What is left, from start, is Unclear.
    void unclear(int start);

    // Each reads the quoted stretch whose opening quote is at open (after
    // any prefix) and gives the index after its closing quote, or -1 when
    // it does not read it with certainty.
    int doubledQuote(int open, ushort quote, bool backslashUnclear) const;
    int toQuote(int open, ushort close) const;
    int escapeString(int open) const;
    int sqliteBlob(int open) const;
    int dollarQuote(int i) const;
    // The index after a comment beginning at i, -1 when not read.
    int lineComment(int i) const;
    int blockComment(int i) const;

    // A word of code beginning at i, with any prefix of a quote it opens.
    void word(int &i);

    const QChar *m_s;
    int m_size;
    Dialect m_dialect;
    std::vector<Span> m_spans;
    int m_code = 0; // start of the code not yet added
    bool m_done = false;
};

void Reader::add(int start, int end, Form form)
{
    if (m_code < start)
        m_spans.push_back({m_code, start, Form::Code});
    if (start < end)
        m_spans.push_back({start, end, form});
    m_code = end;
}

void Reader::unclear(int start)
{
    add(start, m_size, Form::Unclear);
    m_done = true;
}

int Reader::doubledQuote(int open, ushort quote, bool backslashUnclear) const
{
    for (int j = open + 1; j < m_size; ++j) {
        const ushort u = at(j);
        if (u == 0 || (backslashUnclear && u == '\\'))
            return -1;
        if (u == quote) {
            if (at(j + 1) != quote)
                return j + 1;
            ++j;
        }
    }
    return -1;
}

int Reader::toQuote(int open, ushort close) const
{
    for (int j = open + 1; j < m_size; ++j) {
        const ushort u = at(j);
        if (u == 0)
            return -1;
        if (u == close)
            return j + 1;
    }
    return -1;
}

// PostgreSQL's E'...': a backslash takes the character after it along,
// whatever it is; a doubled quote stands for one.
int Reader::escapeString(int open) const
{
    for (int j = open + 1; j < m_size; ++j) {
        const ushort u = at(j);
        if (u == 0)
            return -1;
        if (u == '\\') {
            if (at(j + 1) == 0)
                return -1;
            ++j;
        } else if (u == '\'') {
            if (at(j + 1) != '\'')
                return j + 1;
            ++j;
        }
    }
    return -1;
}

// SQLite's x'...': an even count of hex digits, nothing else (any other
// content is an error of its tokenizer).
int Reader::sqliteBlob(int open) const
{
    int j = open + 1;
    while (isHexDigit(at(j)))
        ++j;
    if (at(j) != '\'' || (j - open - 1) % 2 != 0)
        return -1;
    return j + 1;
}

// A "$" at i, not inside a word: PostgreSQL's $tag$...$tag$ (the tag a
// name that does not begin with a digit, or none) and its $1 parameters;
// H2's $$...$$. Gives the index after the closing tag; i + 1 + digits for a
// parameter (code); -1 when not read with certainty.
int Reader::dollarQuote(int i) const
{
    int j = i + 1;
    if (m_dialect == Dialect::PostgreSQL) {
        if (isDigit(at(j))) {
            while (isDigit(at(j)))
                ++j;
            return j;
        }
        // Tag characters: letters, "_", digits after the first, and (bytes
        // above 127 for the server) the name characters beyond ASCII.
        while (!past(j)
               && (isAsciiLetter(at(j)) || at(j) == '_' || (j > i + 1 && isDigit(at(j)))
                   || (at(j) >= 0x80 && isNameCharBeyondAscii(m_s[j]))))
            ++j;
    }
    if (at(j) != '$')
        return -1;
    const QStringView tag(m_s + i, j + 1 - i);
    for (int k = j + 1; k + tag.size() <= m_size; ++k) {
        if (at(k) == 0)
            return -1;
        if (at(k) == '$' && QStringView(m_s + k, tag.size()) == tag)
            return k + int(tag.size());
    }
    return -1;
}

int Reader::lineComment(int i) const
{
    for (int j = i + 2; j < m_size; ++j) {
        const ushort u = at(j);
        if (u == 0)
            return -1;
        if (u == '\n')
            return j;
        // SQLite reads on to the line feed; H2 and PostgreSQL end at a
        // carriage return too, and at no other line end.
        if (u == '\r' && m_dialect != Dialect::SQLite)
            return j;
    }
    return m_size;
}

int Reader::blockComment(int i) const
{
    if (m_dialect == Dialect::SQLite) {
        // Not nested; one left open runs to the end, still a comment.
        for (int j = i + 2; j < m_size; ++j) {
            if (at(j) == 0)
                return -1;
            if (at(j) == '*' && at(j + 1) == '/')
                return j + 2;
        }
        return m_size;
    }
    // Nested: each "/*" opens one more, each "*/" closes one, read left to
    // right ("/*/" opens).
    int depth = 1;
    for (int j = i + 2; j < m_size; ++j) {
        const ushort u = at(j);
        if (u == 0)
            return -1;
        if (u == '/' && at(j + 1) == '*') {
            ++depth;
            ++j;
        } else if (u == '*' && at(j + 1) == '/') {
            ++j;
            if (--depth == 0)
                return j + 1;
        }
    }
    return -1;
}

void Reader::word(int &i)
{
    const int start = i;
    bool dollar = false;
    while (!past(i) && continuesWord(m_s[i])) {
        dollar = dollar || at(i) == '$';
        ++i;
    }
    // A number ends before a "$", where H2 and PostgreSQL may begin a
    // dollar quote (1$$a$$); SQLite refuses it.
    if (dollar && isDigit(at(start))) {
        unclear(start);
        return;
    }
    const ushort next = at(i);
    const bool quote = next == '\'' || next == '"';
    const bool ampersand = next == '&' && (at(i + 1) == '\'' || at(i + 1) == '"');
    if (!quote && !ampersand)
        return;
    // A number glued to a quote: PostgreSQL's older servers read 1e'x' as
    // a number and an escape string, the newer refuse it.
    if (isDigit(at(start))) {
        unclear(start);
        return;
    }
    const ushort letter = i - start == 1 ? (at(start) | 0x20) : 0;
    int end = -1;
    if (ampersand) {
        if (letter != 'u' || m_dialect == Dialect::SQLite)
            return; // a word and the operator "&"
        // U&'...' and U&"...": the escapes decode inside, the quotes are
        // the plain ones. UESCAPE changes the escape character: the check
        // refuses that word.
        end = doubledQuote(i + 1, at(i + 1), false);
    } else if (next == '"') {
        return; // a word and a quoted name
    } else if (m_dialect == Dialect::SQLite) {
        if (letter != 'x')
            return;
        end = sqliteBlob(i);
    } else if (m_dialect == Dialect::H2) {
        if (letter == 'n')
            end = doubledQuote(i, '\'', false);
        else if (letter == 'x')
            end = doubledQuote(i, '\'', false);
        else
            return;
    } else {
        if (letter == 'e')
            end = escapeString(i);
        else if (letter == 'b' || letter == 'x')
            end = toQuote(i, '\'');
        else if (letter == 'n')
            end = doubledQuote(i, '\'', true);
        else
            return;
    }
    if (end < 0) {
        unclear(start);
        return;
    }
    add(start, end, ampersand && at(i + 1) == '"' ? Form::Name : Form::Text);
    i = end;
}

std::vector<Span> Reader::read()
{
    int i = 0;
    while (!m_done && i < m_size) {
        const ushort u = at(i);
        const ushort next = at(i + 1);
        int end = -2; // -2: code goes on, -1: not read, else the end of a span
        Form form = Form::Code;
        if (u >= 0x80) {
            if (!isNameCharBeyondAscii(m_s[i])) {
                end = -1;
            } else {
                word(i);
                continue;
            }
        } else if (u < 0x20 || u == 0x7f) {
            if (!isBlank(u))
                end = -1;
        } else if (isAsciiLetter(u) || u == '_' || isDigit(u)) {
            word(i);
            continue;
        } else if (u == '\'') {
            // PostgreSQL reads a backslash in it as its standard_conforming_strings
            // setting says: not known here.
            end = doubledQuote(i, u, m_dialect == Dialect::PostgreSQL);
            form = Form::Text;
        } else if (u == '"') {
            end = doubledQuote(i, u, false);
            form = Form::Name;
        } else if (u == '`') {
            end = m_dialect == Dialect::SQLite ? doubledQuote(i, u, false) : -1;
            form = Form::Name;
            // PostgreSQL: a character it refuses; H2: a quote of other modes.
            if (m_dialect == Dialect::PostgreSQL)
                end = -2;
        } else if (u == '[') {
            if (m_dialect == Dialect::SQLite) {
                end = toQuote(i, ']');
                form = Form::Name;
            } else if (m_dialect == Dialect::H2) {
                end = -1; // a quote of H2's compatibility modes
            }
        } else if (u == '-' && next == '-') {
            end = lineComment(i);
            form = Form::Comment;
        } else if (u == '/' && next == '/' && m_dialect == Dialect::H2) {
            end = lineComment(i);
            form = Form::Comment;
        } else if (u == '/' && next == '*') {
            end = blockComment(i);
            form = Form::Comment;
        } else if (u == '$' && m_dialect != Dialect::SQLite) {
            end = dollarQuote(i);
            if (end >= 0 && at(i + 1) != '$' && isDigit(at(i + 1))) {
                i = end; // a parameter, code
                continue;
            }
            form = Form::Text;
        } else if (u == '#' && m_dialect == Dialect::H2) {
            end = -1; // a comment in other modes
        } else if (m_dialect == Dialect::SQLite && (u == '$' || u == '@' || u == ':' || u == '#')) {
            // SQLite's variable: a name, and with "(" after it everything up
            // to the next blank or ")", quotes included ($a(')). Not read.
            int j = i + 1;
            while (!past(j) && (continuesWord(m_s[j]) || (at(j) == ':' && at(j + 1) == ':')))
                j += at(j) == ':' ? 2 : 1;
            if (at(j) == '(' && j > i + 1) {
                end = -1;
            } else {
                i = j; // the variable, code
                continue;
            }
        }
        if (end == -2) {
            ++i;
            continue;
        }
        if (end < 0) {
            unclear(i);
            break;
        }
        add(i, end, form);
        i = end;
    }
    if (!m_done)
        add(m_size, m_size, Form::Code);
    return std::move(m_spans);
}

} // namespace

std::vector<Span> read(const QString &sql, Dialect dialect)
{
    return Reader(sql, dialect).read();
}

Form formAt(const std::vector<Span> &spans, int pos)
{
    // The last span that starts at or before pos.
    size_t lo = 0;
    size_t hi = spans.size();
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (spans[mid].start <= pos)
            lo = mid;
        else
            hi = mid;
    }
    return spans.empty() ? Form::Unclear : spans[lo].form;
}

bool dialectOfUrl(const QString &url, Dialect &dialect)
{
    // Trimmed as Java trims: the characters up to the blank only.
    int from = 0;
    int to = url.size();
    while (from < to && url.at(from).unicode() <= ' ')
        ++from;
    while (to > from && url.at(to - 1).unicode() <= ' ')
        --to;
    const QString u = url.mid(from, to - from);
    // H2 in any MODE= is read as H2's default mode: the check refuses the
    // forms only the other modes read.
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

bool dialectOfType(const QString &type, Dialect &dialect)
{
    const QString t = type.toLower();
    if (t == QLatin1String("sqlite"))
        dialect = Dialect::SQLite;
    else if (t == QLatin1String("h2"))
        dialect = Dialect::H2;
    else if (t == QLatin1String("postgresql"))
        dialect = Dialect::PostgreSQL;
    else
        return false;
    return true;
}

} // namespace HSqlReader
