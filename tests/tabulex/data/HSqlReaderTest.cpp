// The SQL reader of each database: a table of every quote, comment and line
// end form, and the reader against SQLite itself: a parameter placed in a
// statement is counted by SQLite exactly where the reader says code.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <random>
#include <sqlite3.h>

#include "tabulex/data/HSqlReader.h"

using HSqlReader::Dialect;
using HSqlReader::Form;

namespace {

QChar letterOf(Form form)
{
    switch (form) {
    case Form::Code:
        return QLatin1Char('C');
    case Form::Text:
        return QLatin1Char('T');
    case Form::Name:
        return QLatin1Char('N');
    case Form::Comment:
        return QLatin1Char('M');
    case Form::Unclear:
        return QLatin1Char('U');
    }
    return QLatin1Char('?');
}

// The stretches that are not code, each as its form's letter and its text,
// joined by "|"; the spans checked to cover the text in order.
QString described(const QString &sql, Dialect dialect)
{
    const std::vector<HSqlReader::Span> spans = HSqlReader::read(sql, dialect);
    QStringList parts;
    int at = 0;
    for (const HSqlReader::Span &span : spans) {
        EXPECT_EQ(span.start, at);
        EXPECT_LT(span.start, span.end);
        at = span.end;
        if (span.form != Form::Code)
            parts << letterOf(span.form) + sql.mid(span.start, span.end - span.start);
    }
    EXPECT_EQ(at, sql.size());
    return parts.join(QLatin1Char('|'));
}

} // namespace

TEST(HSqlReaderTest, Forms)
{
    const struct {
        const char *sql;
        const char *sqlite, *h2, *postgresql;
    } cases[] = {
        {"select 1", "", "", ""},
        {"select 'it''s', \"a\"\"b\"", "T'it''s'|N\"a\"\"b\"", "T'it''s'|N\"a\"\"b\"",
         "T'it''s'|N\"a\"\"b\""},
        // line comments: LF only on SQLite, CR or LF elsewhere; "//" on H2
        {"select 1 -- a\rb\nc", "M-- a\rb", "M-- a", "M-- a"},
        {"select 1 -- a\u2028b\nc", "M-- a\u2028b", "M-- a\u2028b", "M-- a\u2028b"},
        {"select 4 // 2\n", "", "M// 2", ""},
        {"select 1 --", "M--", "M--", "M--"},
        // block comments: nested on H2 and PostgreSQL; left open, a comment
        // to the end on SQLite only
        {"select /* /* */ 1 */ 2", "M/* /* */", "M/* /* */ 1 */", "M/* /* */ 1 */"},
        {"select /*/ 1 */ 2 */", "M/*/ 1 */", "M/*/ 1 */", "M/*/ 1 */"},
        {"select /* /*/ */ 2 */", "M/* /*/", "M/* /*/ */ 2 */", "M/* /*/ */ 2 */"},
        {"select /**/1", "M/**/", "M/**/", "M/**/"},
        {"select 1 /* open", "M/* open", "U/* open", "U/* open"},
        // names quoted by SQLite only
        {"select `a``b`, [c]", "N`a``b`|N[c]", "U`a``b`, [c]", ""},
        // prefixed texts
        {"select x'0aF1'", "Tx'0aF1'", "Tx'0aF1'", "Tx'0aF1'"},
        {"select x'0g'", "Ux'0g'", "Tx'0g'", "Tx'0g'"},
        {"select X'abc'", "UX'abc'", "TX'abc'", "TX'abc'"},
        {"select N'a', B'01'", "T'a'|T'01'", "TN'a'|T'01'", "TN'a'|TB'01'"},
        {"select E'\\'', 1", "U'\\'', 1", "U'\\'', 1", "TE'\\''"},
        {"select e'a\\\\'", "T'a\\\\'", "T'a\\\\'", "Te'a\\\\'"},
        {"select U&'a\\0061', U&\"b\"", "T'a\\0061'|N\"b\"", "TU&'a\\0061'|NU&\"b\"",
         "TU&'a\\0061'|NU&\"b\""},
        {"select ux'00', xe'1'", "T'00'|T'1'", "T'00'|T'1'", "T'00'|T'1'"},
        {"select 1e'x'", "U1e'x'", "U1e'x'", "U1e'x'"},
        // PostgreSQL reads a backslash as standard_conforming_strings says
        {"select 'a\\' , 1", "T'a\\'", "T'a\\'", "U'a\\' , 1"},
        // dollar quotes
        {"select $$a'$$, 1", "U'$$, 1", "T$$a'$$", "T$$a'$$"},
        {"select $t_1$ $t $$ $t_1$", "", "U$t_1$ $t $$ $t_1$", "T$t_1$ $t $$ $t_1$"},
        {"select $1, a$$b, $1a$ x", "", "U$1, a$$b, $1a$ x", ""},
        {"select $x", "", "U$x", "U$x"},
        {"select 1$$a$$", "U1$$a$$", "U1$$a$$", "U1$$a$$"},
        // SQLite's variables take a quote in "(...)"
        {"select $a('), 1 --'", "U$a('), 1 --'", "U$a('), 1 --'", "U$a('), 1 --'"},
        {"select @a::b(x) ':'", "U@a::b(x) ':'", "T':'", "T':'"},
        {"select :a, @b, 'x'", "T'x'", "T'x'", "T'x'"},
        {"select $$ open", "", "U$$ open", "U$$ open"},
        // not read with certainty
        {"select 'open", "U'open", "U'open", "U'open"},
        {"select \"open", "U\"open", "U\"open", "U\"open"},
        {"select [open", "U[open", "U[open", ""},
        {"select 1\u00a0x", "U\u00a0x", "U\u00a0x", "U\u00a0x"},
        {"select 1\u2028x", "U\u2028x", "U\u2028x", "U\u2028x"},
        {"select 1\vx", "U\vx", "U\vx", "U\vx"},
        {"select 1 # x", "", "U# x", ""},
        {"select 产品 from 销量", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        EXPECT_EQ(described(sql, Dialect::SQLite), QString::fromUtf8(c.sqlite));
        EXPECT_EQ(described(sql, Dialect::H2), QString::fromUtf8(c.h2));
        EXPECT_EQ(described(sql, Dialect::PostgreSQL), QString::fromUtf8(c.postgresql));
    }
    // A NUL is read by no database alike.
    const QString nul = QStringLiteral("select 'a") + QChar(0) + QStringLiteral("' x");
    for (const Dialect dialect : {Dialect::SQLite, Dialect::H2, Dialect::PostgreSQL})
        EXPECT_EQ(described(nul, dialect), QStringLiteral("U'a") + QChar(0) + QStringLiteral("' x"));
}

// Megabytes of quotes and comments, opened and closed or left open, are
// read in one pass.
TEST(HSqlReaderTest, LongTexts)
{
    const int n = 1 << 20;
    const QString parts[] = {QStringLiteral("/*").repeated(n), QStringLiteral("''").repeated(n),
                             QStringLiteral("$a").repeated(n), QStringLiteral("-- \r").repeated(n),
                             QStringLiteral("/* */").repeated(n)};
    for (const QString &part : parts) {
        for (const Dialect dialect : {Dialect::SQLite, Dialect::H2, Dialect::PostgreSQL}) {
            const QString sql = QStringLiteral("select ") + part;
            const std::vector<HSqlReader::Span> spans = HSqlReader::read(sql, dialect);
            ASSERT_FALSE(spans.empty());
            EXPECT_EQ(spans.back().end, sql.size());
        }
    }
}

// ---- against SQLite ----

namespace {

// The number of parameters SQLite counts in sql; -1 when it does not
// prepare it.
int sqliteParameters(sqlite3 *db, const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), utf8.size(), &statement, &tail) != SQLITE_OK
        || !statement)
        return -1;
    const int count = sqlite3_bind_parameter_count(statement);
    sqlite3_finalize(statement);
    // A second statement after the first is not read by prepare.
    for (; tail && *tail; ++tail) {
        if (*tail != ' ' && *tail != '\n')
            return -1;
    }
    return count;
}

// Pieces of statements, each with the blank or comma before it: a value
// (a text, a quoted name as an alias, a number) after a comma, or a comment
// or blank; "@" where the probe may stand inside it. Each database's own
// forms, and pieces that read differently elsewhere.
const char *const s_sqlitePieces[] = {
    ", 'a@b'", ", 'it''s@'", ", \"n@\"", ", \"a\"\"@\"", ", `b@`", ", `a``@`", ", [c@]",
    ", x'00'", ", X''", " -- c@\n", " -- c@\r", " --@\r\n", " /* c@ */", " /* /* @ */",
    " /*@*/", " /**/", " ", "\n", "\r", "\t", ", 1", ", a", ", '--@'", ", '/*@'", ", \"--@\"",
    ", [--@]", ", [/*@]", ", '@\\'", ", [@'']", " /*'@*/", " -- '@\n", " /*@", " */",
    ", '\"@'", ", \"'@\"", " -- a\u2028@\n", " // @\n",
};
const char *const s_h2Pieces[] = {
    ", 'a@b'", ", 'it''s@'", ", 1 AS \"n@\"", ", 1 AS \"a\"\"@\"", ", X'00'", ", N'a@'",
    ", U&'a@'", ", 1 AS U&\"n@\"", ", $$a@$$", ", $$'@$$", ", '@\\'", " -- c@\n", " -- c@\r",
    " --@\r\n", " // c@\n", " // c@\r", " /* c@ */", " /* /* @ */ */", " /* /* @ */",
    " /*/ @ */", " */", " /*@*/", " /**/", " ", "\n", "\r", "\t", ", 1", ", '--@'", ", '/*@'",
    ", '$$@'", " /* '@ */", " -- '@\n", " -- a\u2028@\n", " -- a\u0085@\n", ", 1 AS \"'@\"",
    ", '//@'",
};
const char *const s_postgresqlPieces[] = {
    ", 'a@b'", ", 'it''s@'", ", 1 AS \"n@\"", ", 1 AS \"a\"\"@\"", ", E'\\'@'",
    ", e'a\\\\@'", ", E'a''@'", ", B'01'", ", X'0f'", ", N'a@'", ", U&'a@'", ", 1 AS U&\"n@\"",
    ", $$a@$$", ", $t$ $$ @ $t$", ", $t1$@$t$ $t1$", ", $_$'@$_$", " -- c@\n", " -- c@\r",
    " --@\r\n", " /* c@ */", " /* /* @ */ */", " /* /* @ */", " /*/ @ */", " */", " /*@*/",
    " /**/", " ", "\n", "\r", "\t", ", 1", ", '--@'", ", '/*@'", ", '$$@'", " /* '@ */",
    " -- '@\n", " -- a\u2028@\n", ", 1 AS \"'@\"", ", 'a'\n'b@'", ", 1 AS a$$b",
    ", 1 AS \"$$@\"", ", 1 AS \"/*@\"",
};

struct Probe {
    Dialect dialect;
    const char *const *pieces;
    size_t count;
    const char *mark; // the parameter the database counts
};

const Probe s_probes[] = {
    {Dialect::SQLite, s_sqlitePieces, std::size(s_sqlitePieces), "?1"},
    {Dialect::H2, s_h2Pieces, std::size(s_h2Pieces), "?"},
    {Dialect::PostgreSQL, s_postgresqlPieces, std::size(s_postgresqlPieces), "$1"},
};

// A statement of pieces with the probe at one of their "@" or after one of
// them (as one more value); the probe's index through at.
QString probeStatement(const Probe &probe, std::mt19937 &random, int &at)
{
    const int count = int(random() % 6) + 1;
    const int chosen = int(random() % count);
    QString sql = QStringLiteral("SELECT 0");
    at = -1;
    for (int k = 0; k < count; ++k) {
        QString piece = QString::fromUtf8(probe.pieces[random() % probe.count]);
        const int slot = piece.indexOf(QLatin1Char('@'));
        if (k == chosen && slot >= 0 && random() % 2) {
            at = sql.size() + slot;
            piece.replace(slot, 1, QLatin1String(probe.mark));
            sql += piece;
            continue;
        }
        piece.remove(QLatin1Char('@'));
        sql += piece;
        if (k == chosen) {
            sql += QStringLiteral(", ");
            at = sql.size();
            sql += QLatin1String(probe.mark);
        }
    }
    sql += QStringLiteral("\n");
    return sql;
}

// Made by hand, each answered by its database: the probe and whether it
// stands in code.
const struct {
    Dialect dialect;
    const char *sql;
    bool code;
} s_handProbes[] = {
    {Dialect::H2, "SELECT 1 --\r, ?", true},
    {Dialect::H2, "SELECT 1 // c\r, ?", true},
    {Dialect::H2, "SELECT 1 // c, ?\n", false},
    {Dialect::H2, "SELECT 1 -- a\u2028, ?\n", false},
    {Dialect::H2, "SELECT 1 -- a\u0085, ?\n", false},
    {Dialect::H2, "SELECT 1 /* /* */, ? */", false},
    {Dialect::H2, "SELECT 1 /* /* */ */, ?", true},
    {Dialect::H2, "SELECT 1 /*/ */, ?", true},
    {Dialect::H2, "SELECT $$a?$$", false},
    {Dialect::H2, "SELECT $$a$$, ?", true},
    {Dialect::H2, "SELECT U&'a?'", false},
    {Dialect::H2, "SELECT U&'a', ?", true},
    {Dialect::H2, "SELECT N'a?'", false},
    {Dialect::H2, "SELECT 'a\\', ?", true},
    {Dialect::H2, "SELECT a$$b, ? FROM (SELECT 1 a$$b)", true},
    {Dialect::PostgreSQL, "SELECT 1 --\r, $1", true},
    {Dialect::PostgreSQL, "SELECT 1 -- a\u2028, $1\n", false},
    {Dialect::PostgreSQL, "SELECT 1 /* /* */, $1 */", false},
    {Dialect::PostgreSQL, "SELECT 1 /* /* */ */, $1", true},
    {Dialect::PostgreSQL, "SELECT E'\\'$1'", false},
    {Dialect::PostgreSQL, "SELECT E'\\\\', $1", true},
    {Dialect::PostgreSQL, "SELECT $t$ $$ $1 $t$", false},
    {Dialect::PostgreSQL, "SELECT $t$ $$ $t$, $1", true},
    {Dialect::PostgreSQL, "SELECT 1 AS a$$b, $1", true},
    {Dialect::PostgreSQL, "SELECT U&'\\0041$1'", false},
    {Dialect::PostgreSQL, "SELECT B'01', X'0f', $1", true},
    {Dialect::PostgreSQL, "SELECT 'a'\n'b$1'", false},
    {Dialect::PostgreSQL, "SELECT 1 AS \"a\"\"$1\"", false},
};

// The statements of the fixed seeds, with where the reader makes a claim:
// code at the probe or not. Unclear probes are left out.
std::vector<std::pair<QString, bool>> probeCases(const Probe &probe)
{
    std::vector<std::pair<QString, bool>> cases;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 random(seed);
        for (int n = 0; n < 5000; ++n) {
            int at = -1;
            const QString sql = probeStatement(probe, random, at);
            const Form form = HSqlReader::formAt(HSqlReader::read(sql, probe.dialect), at);
            if (form != Form::Unclear)
                cases.emplace_back(sql, form == Form::Code);
        }
    }
    return cases;
}

} // namespace

// Code at the probe if and only if SQLite counts it as a parameter; inside a
// text, name or comment it counts none. Where the reader is unclear it makes
// no claim.
TEST(HSqlReaderTest, AgreesWithSqlite)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // The hand-made cases, each prepared by SQLite: the probe is "?1".
    const struct {
        const char *sql;
        bool code;
    } cases[] = {
        {"SELECT 1 --\r, ?1\n", false},
        {"SELECT 1 --\n, ?1", true},
        {"SELECT 1 --\r\n, ?1", true},
        {"SELECT 1 /* /* */, ?1", true},
        {"SELECT 1 /* ?1", false},
        {"SELECT 1, x'00', ?1", true},
        {"SELECT [a'], ?1 FROM (SELECT 1 AS [a'])", true},
        {"SELECT 1 AS `a``?1`", false},
        {"SELECT 'a\\', ?1", true},
        {"SELECT \"a\"\"?1\"", false},
        {"SELECT 1 -- a\u2028, ?1\n", false},
        {"SELECT 1 -- a\u0085, ?1\n", false},
        {"SELECT a$b, ?1 FROM (SELECT 1 AS a$b)", true},
        {"SELECT 1, ?1 /* /* */", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        const int at = sql.indexOf(QLatin1String("?1"));
        EXPECT_EQ(sqliteParameters(db, sql), c.code ? 1 : 0);
        const Form form = HSqlReader::formAt(HSqlReader::read(sql, Dialect::SQLite), at);
        EXPECT_EQ(form == Form::Code, c.code) << int(form);
    }
    // Statements made from pieces, with fixed seeds.
    int answered = 0;
    for (const auto &[sql, code] : probeCases(s_probes[0])) {
        const int count = sqliteParameters(db, sql);
        if (count < 0)
            continue;
        ++answered;
        if ((count > 0) != code) {
            ADD_FAILURE() << sql.toStdString() << ": reader " << (code ? "code" : "not code")
                          << ", SQLite " << count;
            break;
        }
    }
    // Most statements are prepared: the comparison is not vacuous.
    EXPECT_GT(answered, 8000);
    sqlite3_close(db);
}

// The statements of the fixed seeds for H2 and PostgreSQL, with the reader's
// claim at the probe, into the files that NORVALE_SQL_PROBES names (a
// prefix: <prefix>h2.txt, <prefix>postgresql.txt) for SqlReaderProbe, which
// asks the database (tests/java). One statement a line: 1 or 0 (code at the
// probe), a tab, the statement with "\" and every character outside
// printable ASCII written \uXXXX. Nothing without the variable.
TEST(HSqlReaderProbes, Write)
{
    const QString prefix = qEnvironmentVariable("NORVALE_SQL_PROBES");
    if (prefix.isEmpty())
        GTEST_SKIP() << "NORVALE_SQL_PROBES is not set";
    for (const Probe &probe : s_probes) {
        if (probe.dialect == Dialect::SQLite)
            continue;
        QFile file(prefix
                   + (probe.dialect == Dialect::H2 ? QStringLiteral("h2.txt")
                                                   : QStringLiteral("postgresql.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray out;
        std::vector<std::pair<QString, bool>> cases;
        // The hand-made ones first, marked "h": each must be answered.
        for (const auto &c : s_handProbes) {
            if (c.dialect != probe.dialect)
                continue;
            const QString sql = QString::fromUtf8(c.sql);
            const int at = sql.indexOf(QLatin1String(probe.mark));
            const Form form = HSqlReader::formAt(HSqlReader::read(sql, probe.dialect), at);
            EXPECT_EQ(form == Form::Code, c.code) << c.sql;
            EXPECT_NE(form, Form::Unclear) << c.sql;
            cases.emplace_back(sql, c.code);
        }
        const size_t hand = cases.size();
        for (auto &c : probeCases(probe))
            cases.push_back(std::move(c));
        for (size_t k = 0; k < cases.size(); ++k) {
            const auto &[sql, code] = cases[k];
            if (k < hand)
                out += 'h';
            out += code ? "1\t" : "0\t";
            for (const QChar c : sql) {
                if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == QLatin1Char('\\'))
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toLatin1();
                else
                    out += char(c.unicode());
            }
            out += '\n';
        }
        ASSERT_EQ(file.write(out), out.size());
    }
}
