#include "tabulex/data/HLookupStatement.h"

#include <vector>

#include "tabulex/data/HSqlReader.h"

namespace HLookupStatement {

namespace {

// ---- what may be called ----

enum DialectBit : unsigned { S = 1, H = 2, P = 4, All = S | H | P };

unsigned bitOf(Dialect dialect)
{
    switch (dialect) {
    case Dialect::SQLite:
        return S;
    case Dialect::H2:
        return H;
    case Dialect::PostgreSQL:
        return P;
    }
    return 0;
}

// Functions known to only compute a value from their arguments: aggregates,
// window functions, text, number, date and conditional functions. A name
// here is allowed on the databases of its bits; every other call is
// refused. Keep docs/configuration.md in step.
const struct {
    const char *name;
    unsigned dialects;
} s_functions[] = {
    // aggregates and window functions
    {"count", All}, {"sum", All}, {"avg", All}, {"min", All}, {"max", All}, {"total", S},
    {"group_concat", S | H}, {"string_agg", H | P}, {"listagg", H}, {"array_agg", H | P},
    {"stddev_pop", H | P}, {"stddev_samp", H | P}, {"var_pop", H | P}, {"var_samp", H | P},
    {"row_number", All}, {"rank", All}, {"dense_rank", All}, {"ntile", All}, {"lag", All},
    {"lead", All}, {"first_value", All}, {"last_value", All}, {"nth_value", All},
    {"percent_rank", All}, {"cume_dist", All},
    // conditional
    {"coalesce", All}, {"nullif", All}, {"ifnull", S | H}, {"iif", S}, {"nvl", H},
    {"greatest", H | P}, {"least", H | P},
    // text
    {"lower", All}, {"upper", All}, {"length", All}, {"trim", All}, {"ltrim", All},
    {"rtrim", All}, {"substr", All}, {"substring", All}, {"replace", All}, {"concat", All},
    {"instr", S | H}, {"char", S | H}, {"hex", S}, {"unicode", S}, {"quote", S},
    {"printf", S}, {"typeof", S}, {"zeroblob", S}, {"left", H | P}, {"right", H | P},
    {"lpad", H | P}, {"rpad", H | P}, {"repeat", H | P}, {"position", H | P},
    {"char_length", H | P}, {"character_length", H | P}, {"octet_length", H | P},
    {"ascii", H | P}, {"regexp_replace", P}, {"initcap", P}, {"split_part", P},
    {"strpos", P}, {"btrim", P}, {"chr", P}, {"reverse", P}, {"md5", P},
    // numbers
    {"abs", All}, {"round", All}, {"random", S | P}, {"rand", H}, {"ceil", All},
    {"ceiling", All}, {"floor", All}, {"mod", All}, {"power", All}, {"sqrt", All},
    {"sign", All}, {"exp", All}, {"ln", All}, {"log", All}, {"log10", All}, {"trunc", H | P},
    // dates
    {"date", S}, {"time", S}, {"datetime", S}, {"julianday", S}, {"strftime", S},
    {"extract", H | P}, {"date_trunc", H | P}, {"to_char", H | P}, {"to_date", H | P},
    {"to_timestamp", H | P}, {"to_number", H | P}, {"now", H | P}, {"year", H},
    {"month", H}, {"day", H}, {"hour", H}, {"minute", H}, {"second", H}, {"dateadd", H},
    {"datediff", H}, {"date_part", P}, {"age", P}, {"make_date", P},
    // rows
    {"generate_series", P}, {"unnest", P},
};

// Names that read or write the server's files, open other connections or
// run a query given as a text. Refused even were one of them put on the
// list above by mistake.
const char *const s_neverPrefixes[] = {
    "pg_", "lo_", "dblink", "query_to_xml", "table_to_xml", "cursor_to_xml", "schema_to_xml",
    "database_to_xml", "ts_stat", "ts_rewrite", "file_", "csv", "link_schema", "load_extension",
    "readfile", "writefile", "set_config", "nextval", "setval", "currval",
};

// Words before "(" that are the statement's own, not calls: clauses,
// operators, CAST and the types it names with a size.
const char *const s_structural[] = {
    "select", "from", "where", "and", "or", "not", "in", "exists", "on", "using", "as",
    "join", "any", "all", "some", "over", "filter", "when", "then", "else", "case", "by",
    "having", "union", "intersect", "except", "minus", "distinct", "values", "lateral", "is",
    "like", "ilike", "glob", "between", "escape", "limit", "offset", "fetch", "group", "row",
    "array", "materialized", "to", "zone", "for", "sets", "cube", "rollup", "grouping",
    "unique", "cast",
    // types with a size or precision
    "char", "character", "varchar", "varying", "nchar", "decimal", "numeric", "float",
    "time", "timestamp", "interval", "bit", "binary", "varbinary",
};

// Type names of PostgreSQL beyond s_structural's: x.text casts x to text.
// The server's other functions and types, and those of its users, the
// look-up asks the server about (NorvaleDB.getColumnValues).
const char *const s_typeNames[] = {
    "text", "name", "int", "int2", "int4", "int8", "integer", "smallint", "bigint", "real",
    "float4", "float8", "double", "money", "bool", "boolean", "date", "timestamptz", "timetz",
    "json", "jsonb", "xml", "bytea", "uuid", "oid", "inet", "cidr", "macaddr", "tsvector",
    "tsquery", "record", "varbit", "bpchar", "row_to_json", "to_json", "to_jsonb",
    "array_to_json", "json_agg", "jsonb_agg", "txid_current", "current_setting",
    "inet_server_addr", "version",
};

// Words that change data or schema, or run a statement of their own:
// refused wherever they stand (H2 runs "final table (update ...)", every
// database a data-changing WITH).
const char *const s_refusedWords[] = {
    "insert", "update", "delete", "drop", "merge", "create", "alter", "truncate", "grant",
    "revoke", "into", "upsert", "call", "execute", "exec", "copy", "attach", "detach",
    "pragma", "vacuum", "reindex", "lock", "script", "runscript", "backup", "shutdown",
    "checkpoint",
};

// What a database keeps about itself: its catalogs (password hashes, the
// server's configuration files, other sessions' statements with their
// literals) and its information schema. A name that is, or begins with, one
// of these is refused on the databases of its bits, wherever it stands and
// however it is quoted, so that no spelling of the name reaches them
// (SQLite also takes a text in quotes for a name). Keep
// docs/configuration.md in step.
const struct {
    const char *name;
    bool prefix;
    unsigned dialects;
} s_catalogNames[] = {
    // sqlite_master, sqlite_schema, sqlite_temp_master, sqlite_sequence,
    // sqlite_stat1, sqlite_dbpage, ...; pragma_table_info and every other
    // pragma as a table; the file's page statistics.
    {"sqlite_", true, S}, {"pragma_", true, S}, {"dbstat", false, S},
    // H2 keeps everything about itself in INFORMATION_SCHEMA (USERS,
    // SETTINGS, SESSIONS with their running statements, ...).
    {"information_schema", false, H | P},
    // pg_catalog, pg_toast and every catalog table and view: pg_authid,
    // pg_shadow, pg_file_settings, pg_hba_file_rules, pg_stat_activity, ...
    {"pg_", true, P},
    // The object-name types read the catalogs without a privilege check:
    // 16400::regclass names a table the role may not read, x::regrole every
    // role. Every reg... type name of the server.
    {"regclass", false, P}, {"regcollation", false, P}, {"regconfig", false, P},
    {"regdictionary", false, P}, {"regnamespace", false, P}, {"regoper", false, P},
    {"regoperator", false, P}, {"regproc", false, P}, {"regprocedure", false, P},
    {"regrole", false, P}, {"regtype", false, P},
};

bool isCatalogName(const QString &name, Dialect dialect)
{
    // Folded as the words are, so that a quoted spelling in capitals is
    // caught too.
    const QString folded = name.toUpper().toLower();
    for (const auto &c : s_catalogNames) {
        if (!(c.dialects & bitOf(dialect)))
            continue;
        if (c.prefix ? folded.startsWith(QLatin1String(c.name)) : folded == QLatin1String(c.name))
            return true;
    }
    return false;
}

// A LIKE pattern without "%" inside (none, or at its start or end only) and
// without "_" anywhere: with either H2 matches by backtracking. It must stand
// alone: nothing joins it to more text ("'%' || x").
bool onePassPattern(const QString &pattern)
{
    const int inside = pattern.size() - 1;
    for (int i = 0; i <= inside; ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('_') || (c == QLatin1Char('%') && i > 0 && i < inside))
            return false;
    }
    return true;
}

template <size_t N>
bool listed(const char *const (&list)[N], const QString &word)
{
    for (const char *name : list) {
        if (word == QLatin1String(name))
            return true;
    }
    return false;
}

bool neverCalled(const QString &word)
{
    for (const char *prefix : s_neverPrefixes) {
        if (word.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

bool mayCall(const QString &word, Dialect dialect)
{
    if (neverCalled(word))
        return false;
    for (const auto &f : s_functions) {
        if (word == QLatin1String(f.name))
            return (f.dialects & bitOf(dialect)) != 0;
    }
    return false;
}

// ---- reading ----

struct Token {
    enum Kind { Word, Number, QuotedName, String, Punct } kind;
    QString text;     // a word in lower case (as the databases fold it), a punctuation mark
    bool glued;       // no blank or comment between this token and the one before
    QString name;     // a word or quoted name as PostgreSQL names it: ASCII folded, or as quoted
};

bool isAsciiSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
        || c == QLatin1Char('\r');
}

// Letters of any script (the names of the tables), digits, "_" and "$".
// Other characters outside ASCII are not word characters in every database
// alike (one reads a no-break space as a blank, another as part of a name):
// the reader leaves them unclear.
bool isWordChar(QChar c)
{
    if (c.unicode() < 0x80)
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
            || c == QLatin1Char('$');
    return c.isLetter();
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A character that may stand anywhere in a look-up: no control character
// but the tab and the line ends, none that some reader takes for a line
// end (U+0085, U+2028, U+2029). The databases read the others in comments
// and quotes with certainty, but nothing a look-up needs is written so.
bool isQuotable(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x20)
        return u == '\t' || u == '\n' || u == '\r';
    return u != 0x7f && u != 0x85 && u != 0x2028 && u != 0x2029;
}

// Punctuation every database reads the same way, as operators and
// separators. "[" and "`" reach this only outside SQLite (there they quote
// names), where they are arrays, operators or H2 modes' quotes; "{" (the
// driver's escapes), "?", "@", "#", "\" and "$" are read by no look-up.
bool isPunct(QChar c)
{
    return QStringView(u"(),.+-*/%=<>!|;:&~^").contains(c);
}

// PostgreSQL's name of an unquoted word: only ASCII letters are folded.
QString asciiLower(QStringView word)
{
    QString folded = word.toString();
    for (QChar &c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}

// The inside of a quoted stretch [start, end) whose quote is at start:
// without its quotes, a doubled quote as one.
QString unquoted(const QString &sql, int start, int end)
{
    const QChar quote = sql.at(start);
    const QChar close = quote == QLatin1Char('[') ? QLatin1Char(']') : quote;
    QString text;
    for (int j = start + 1; j < end - 1; ++j) {
        text += sql.at(j);
        if (sql.at(j) == close && close != QLatin1Char(']'))
            ++j;
    }
    return text;
}

// Reads the code of [from, to) into tokens; Accepted, or the verdict that
// ends the reading.
Verdict tokenizeCode(const QString &sql, int from, int to, bool &glued, std::vector<Token> &tokens)
{
    int i = from;
    while (i < to) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < to ? sql.at(i + 1) : QChar();
        if (isAsciiSpace(c)) {
            glued = false;
            ++i;
            continue;
        }
        // Two divisions on SQLite, an operator on PostgreSQL (on H2 the
        // reader's comment): nothing a look-up writes.
        if (c == QLatin1Char('/') && next == QLatin1Char('/'))
            return Unclear;
        Token token{Token::Punct, QString(), glued, QString()};
        glued = true;
        if (isDigit(c)) {
            // A number: digits, a fraction, an exponent. A letter right after
            // it is read as a separate word by some databases ("1or"):
            // refused.
            int j = i;
            const auto digits = [&] {
                while (j < to && isDigit(sql.at(j)))
                    ++j;
            };
            const auto isHex = [&](int at) {
                return at < to && QStringView(u"0123456789abcdefABCDEF").contains(sql.at(at));
            };
            if (c == QLatin1Char('0') && (next == QLatin1Char('x') || next == QLatin1Char('X'))
                && isHex(i + 2)) {
                j += 2;
                while (isHex(j))
                    ++j;
            } else {
                digits();
                if (j < to && sql.at(j) == QLatin1Char('.')) {
                    ++j;
                    digits();
                }
                if (j + 1 < to && (sql.at(j) == QLatin1Char('e') || sql.at(j) == QLatin1Char('E'))) {
                    int k = j + 1;
                    if (k < to && (sql.at(k) == QLatin1Char('+') || sql.at(k) == QLatin1Char('-')))
                        ++k;
                    if (k < to && isDigit(sql.at(k))) {
                        j = k;
                        digits();
                    }
                }
            }
            if (j < to && isWordChar(sql.at(j)))
                return Unclear;
            token.kind = Token::Number;
            token.text = sql.mid(i, j - i);
            i = j;
        } else if (isWordChar(c)) {
            // "$" begins a parameter or a variable: refused.
            if (c == QLatin1Char('$'))
                return Unclear;
            int j = i;
            while (j < to && isWordChar(sql.at(j)))
                ++j;
            token.kind = Token::Word;
            const QStringView word(sql.constData() + i, j - i);
            // Folded as widely as any database folds a name, so that no
            // spelling of a refused word ("ınsert") reads as another word.
            token.text = word.toString().toUpper().toLower();
            token.name = asciiLower(word);
            i = j;
        } else if (isPunct(c)) {
            token.text = c;
            ++i;
        } else {
            return Unclear;
        }
        tokens.push_back(std::move(token));
    }
    return Accepted;
}

// Reads sql, as dialect reads it, into tokens; Accepted, or the verdict
// that ends the reading.
Verdict tokenize(const QString &sql, Dialect dialect, std::vector<Token> &tokens)
{
    for (const QChar c : sql) {
        if (!isQuotable(c))
            return Unclear;
    }
    bool glued = false;
    for (const HSqlReader::Span &span : HSqlReader::read(sql, dialect)) {
        switch (span.form) {
        case HSqlReader::Form::Unclear:
            return Unclear;
        case HSqlReader::Form::Comment:
            // SQLite reads a block comment left open to the end of the text:
            // whatever came after the look-up's text would be comment too.
            if (sql.at(span.start + 1) == QLatin1Char('*')
                && (span.end - span.start < 4 || sql.at(span.end - 1) != QLatin1Char('/')
                    || sql.at(span.end - 2) != QLatin1Char('*')))
                return Unclear;
            glued = false;
            continue;
        case HSqlReader::Form::Code: {
            const Verdict verdict = tokenizeCode(sql, span.start, span.end, glued, tokens);
            if (verdict != Accepted)
                return verdict;
            continue;
        }
        case HSqlReader::Form::Text:
        case HSqlReader::Form::Name:
            break;
        }
        Token token{span.form == HSqlReader::Form::Text ? Token::String : Token::QuotedName,
                    QString(), glued, QString()};
        glued = true;
        // x'...', n'...', b'...' are texts of their own; E'...' (escapes),
        // U&'...' and U&"..." (escapes again) and dollar quotes are not
        // decoded here.
        int quote = span.start;
        const QChar first = sql.at(quote).toLower();
        if (first == QLatin1Char('x') || first == QLatin1Char('n') || first == QLatin1Char('b'))
            ++quote;
        else if (first != QLatin1Char('\'') && first != QLatin1Char('"')
                 && first != QLatin1Char('`') && first != QLatin1Char('['))
            return Unclear;
        // No database reads a backslash alike in all its settings and
        // modes: refused.
        if (QStringView(sql.constData() + span.start, span.end - span.start)
                .contains(QLatin1Char('\\')))
            return Unclear;
        token.text = unquoted(sql, quote, span.end);
        token.name = token.text;
        // SQLite reads e'x' as a name and a text, u&'x' as an operator and
        // a text; they are refused on every database alike.
        if (!tokens.empty() && token.glued) {
            const Token &before = tokens.back();
            if ((before.kind == Token::Punct && before.text == QLatin1String("&"))
                || (before.kind == Token::Word && before.text == QLatin1String("e")))
                return Unclear;
        }
        tokens.push_back(std::move(token));
    }
    return Accepted;
}

// ---- judging ----

// Whether the qualified name ending at token k follows FROM or JOIN: a
// table, which PostgreSQL never reads as a call. (Every table has a type of
// its name, so its name would be refused.) Names later in a FROM list are
// not told from those of the select list, and stay refused.
bool namesTable(const std::vector<Token> &tokens, size_t k)
{
    size_t first = k;
    while (first >= 2 && tokens[first - 1].kind == Token::Punct
           && tokens[first - 1].text == QLatin1String("."))
        first -= 2;
    return first >= 1 && tokens[first - 1].kind == Token::Word
        && (tokens[first - 1].text == QLatin1String("from")
            || tokens[first - 1].text == QLatin1String("join"));
}

// Where a WITH list is: CTE names may be followed by their column list,
// which is no call.
enum class With { None, Name, AfterName, Body, AfterBody };

} // namespace

Verdict check(const QString &sql, Dialect dialect, QStringList *attributeNames)
{
    if (attributeNames)
        attributeNames->clear();
    std::vector<Token> tokens;
    const Verdict read = tokenize(sql, dialect, tokens);
    if (read != Accepted)
        return read;
    if (tokens.empty() || tokens.front().kind != Token::Word
        || (tokens.front().text != QLatin1String("select")
            && tokens.front().text != QLatin1String("with")))
        return NotAQuery;

    // What each open parenthesis is: a CTE's column list, a CTE's body, any
    // other.
    enum class Paren { Columns, Body, Other };
    std::vector<Paren> parens;
    With with = With::None;
    bool ended = false;
    bool catalog = false;
    const bool postgresql = dialect == Dialect::PostgreSQL;
    const size_t count = tokens.size();
    for (size_t k = 0; k < count; ++k) {
        const Token &token = tokens[k];
        if (ended)
            return SeveralStatements;
        const bool opens = k + 1 < count && tokens[k + 1].kind == Token::Punct
            && tokens[k + 1].text == QLatin1String("(");
        const With was = with;
        with = With::None;
        // Judged after the rest, so that a call keeps its own verdict.
        if ((token.kind == Token::Word || token.kind == Token::QuotedName
             || (token.kind == Token::String && dialect == Dialect::SQLite))
            && isCatalogName(token.text, dialect))
            catalog = true;
        const bool qualified = k > 0 && tokens[k - 1].kind == Token::Punct
            && tokens[k - 1].text == QLatin1String(".");
        // H2's compatibility modes read seq.nextval and seq.currval (and
        // the bare words in some) as the next number of a sequence, which
        // no rollback gives back.
        if (dialect == Dialect::H2 && !opens
            && (token.kind == Token::Word || token.kind == Token::QuotedName)
            && (token.text.toLower() == QLatin1String("nextval")
                || token.text.toLower() == QLatin1String("currval")))
            return RefusedWord;
        // PostgreSQL reads x.f as f(x) when f is a function, x.t as a cast
        // to the type t, and (x).f alike, also for a plain role.
        const bool continues = k + 1 < count && tokens[k + 1].kind == Token::Punct
            && tokens[k + 1].text == QLatin1String(".");
        if (postgresql && qualified && !opens && !continues
            && (token.kind == Token::Word || token.kind == Token::QuotedName)
            && !namesTable(tokens, k)) {
            if (!isCatalogName(token.name, dialect)
                && (mayCall(token.name, dialect) || neverCalled(token.name)
                    || listed(s_structural, token.name) || listed(s_typeNames, token.name)))
                return RefusedCall;
            if (attributeNames)
                attributeNames->append(token.name);
        }
        switch (token.kind) {
        case Token::Word:
            if (listed(s_refusedWords, token.text))
                return RefusedWord;
            // H2 runs a regular expression, and a LIKE pattern, in the
            // server's Java, where neither a cancel nor the query time-out
            // reaches it: one that backtracks holds a server core until the
            // server ends. A pattern is a text with "%" only at its ends,
            // which H2 matches in one pass.
            if (dialect == Dialect::H2 && token.text == QLatin1String("regexp"))
                return RefusedWord;
            if (dialect == Dialect::H2
                && (token.text == QLatin1String("like") || token.text == QLatin1String("ilike"))
                && !(k + 1 < count && tokens[k + 1].kind == Token::String
                     && onePassPattern(tokens[k + 1].text)
                     && (k + 2 == count || tokens[k + 2].kind == Token::Word
                         || (tokens[k + 2].kind == Token::Punct
                             && QStringView(u"),;").contains(tokens[k + 2].text)))))
                return RefusedWord;
            // H2's NEXT VALUE FOR counts a sequence up.
            if (token.text == QLatin1String("next") && k + 1 < count
                && tokens[k + 1].kind == Token::Word && tokens[k + 1].text == QLatin1String("value"))
                return RefusedWord;
            // WITH begins a list of named queries at the start of a query
            // only (elsewhere it is "with time zone", "with ordinality").
            if (token.text == QLatin1String("with")
                && (k == 0
                    || (tokens[k - 1].kind == Token::Punct
                        && tokens[k - 1].text == QLatin1String("(")))) {
                with = With::Name;
                break;
            }
            if (was == With::Name && token.text == QLatin1String("recursive")) {
                with = With::Name;
                break;
            }
            if (was == With::AfterName && token.text == QLatin1String("as")) {
                with = With::Body;
                break;
            }
            if (was == With::Body
                && (token.text == QLatin1String("not") || token.text == QLatin1String("materialized"))) {
                with = With::Body;
                break;
            }
            Q_FALLTHROUGH();
        case Token::QuotedName:
            if (was == With::Name) {
                with = With::AfterName;
                if (opens) {
                    parens.push_back(Paren::Columns);
                    ++k;
                }
                break;
            }
            if (!opens)
                break;
            // A call, or a word of the statement before a parenthesis.
            if (token.kind == Token::QuotedName)
                return RefusedCall;
            if (k > 0 && tokens[k - 1].kind == Token::Punct && tokens[k - 1].text == QLatin1String("."))
                return RefusedCall;
            if (!listed(s_structural, token.text) && !mayCall(token.text, dialect))
                return RefusedCall;
            break;
        case Token::Punct:
            if (postgresql && token.text == QLatin1String(".") && k > 0
                && tokens[k - 1].kind == Token::Punct && tokens[k - 1].text == QLatin1String(")"))
                return RefusedCall;
            // H2's "~", "!~", "~*" and "!~*" are regular expressions too.
            if (dialect == Dialect::H2 && token.text == QLatin1String("~"))
                return RefusedWord;
            if (token.text == QLatin1String(";")) {
                ended = true;
            } else if (token.text == QLatin1String("(")) {
                parens.push_back(was == With::Body ? Paren::Body : Paren::Other);
            } else if (token.text == QLatin1String(")")) {
                if (parens.empty())
                    return Unclear;
                const Paren closed = parens.back();
                parens.pop_back();
                if (closed == Paren::Columns)
                    with = With::AfterName;
                else if (closed == Paren::Body)
                    with = With::AfterBody;
            } else if (token.text == QLatin1String(",") && was == With::AfterBody) {
                with = With::Name;
            }
            break;
        case Token::Number:
        case Token::String:
            break;
        }
    }
    if (!parens.empty())
        return Unclear;
    return catalog ? RefusedName : Accepted;
}

} // namespace HLookupStatement
