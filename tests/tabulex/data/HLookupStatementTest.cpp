// The statement check of the look-up program: one query beginning with
// SELECT or WITH, read through quotes, brackets and comments as the
// connection's database reads it, calling only known-safe functions.
#include <gtest/gtest.h>

#include <QString>

#include "tabulex/data/HLookupStatement.h"

using HLookupStatement::Accepted;
using HLookupStatement::Dialect;
using HLookupStatement::NotAQuery;
using HLookupStatement::RefusedCall;
using HLookupStatement::RefusedName;
using HLookupStatement::RefusedWord;
using HLookupStatement::SeveralStatements;
using HLookupStatement::Unclear;

namespace {

const Dialect s_dialects[] = {Dialect::SQLite, Dialect::H2, Dialect::PostgreSQL};

} // namespace

// Statements read alike by the three databases.
TEST(HLookupStatementTest, Verdicts)
{
    const struct {
        const char *sql;
        HLookupStatement::Verdict verdict;
    } cases[] = {
        // queries
        {"select 产品 from 销量", Accepted},
        {"  -- names\n\tSELECT name FROM t ORDER BY 1;  ", Accepted},
        {"/* list */ with c(x) as (select 1) select x from c", Accepted},
        {"with recursive c(x) as (select 1 union all select x + 1 from c), d as (select 2) "
         "select x from c, d", Accepted},
        {"with c as not materialized (select 1) select * from c", Accepted},
        {"select x from t where x in (with c(y) as (select 1), d(z) as (select 2) "
         "select y from c, d)", Accepted},
        {"select 'it''s; delete' from t", Accepted},
        {"select \"select\" from \"t\"", Accepted},
        {"select id from t where s = '' and n >= 1.5e3 or n <> -.5 or n = 0x1F", Accepted},
        {"select distinct upper(a.title), count(*) from t a join u b on a.id = b.id "
         "where a.id in (select id from v where x is not null) group by 1 order by 2 desc "
         "limit 10 offset 5", Accepted},
        {"select cast(round(sum(n), 2) as decimal(10, 2)) from t having max(n) > 1", Accepted},
        {"select coalesce(nullif(trim(x), ''), 'none') from t where exists (select 1)", Accepted},
        {"select row_number() over (partition by g order by x), avg(x) from t", Accepted},
        {"select a$b, c$ from t", Accepted},
        {"select 'http://host/a' from t", Accepted},
        // a quote or a parenthesis ends a word
        {"update\"sales\"set amount=0", NotAQuery},
        {"\"select\" from t", NotAQuery},
        {"'select' 1", NotAQuery},
        // every other first word, or none
        {"", NotAQuery},
        {" -- only a comment", NotAQuery},
        {"(select 1)", NotAQuery},
        {"ATTACH DATABASE 'x.db' AS x", NotAQuery},
        {"call csvwrite('/tmp/out.csv', 'select 1')", NotAQuery},
        {"script to '/tmp/dump.sql'", NotAQuery},
        {"create alias r for 'java.lang.Runtime.exec'", NotAQuery},
        {"copy t to '/tmp/t.csv'", NotAQuery},
        {"selectx from t", NotAQuery},
        // one statement only
        {"select 1; delete from t", SeveralStatements},
        {"select 1;/**/select 2", SeveralStatements},
        {"select 1;;", SeveralStatements},
        // words that change data or schema, whatever stands next to them
        {"select 1 from t where x in (update\"SALES\"set region='changed')", RefusedWord},
        {"with d as (delete from t returning *) select * from d", RefusedWord},
        {"with c as (select 1) insert into t select * from c", RefusedWord},
        {"select * into copy from t", RefusedWord},
        {"select x from t for update", RefusedWord},
        {"select next value for s", RefusedWord},
        {"select 1 from t where a = ''/**/or(DROP)", RefusedWord},
        {"select ınsert from t", RefusedWord},
        // calls: only the list's functions, unqualified and unquoted
        {"select file_write('abc', '/tmp/fw.txt')", RefusedCall},
        {"select FILE_READ('/etc/hostname')", RefusedCall},
        {"select * from csvread('/etc/passwd')", RefusedCall},
        {"select \"CSVWRITE\"('/tmp/x', 'select 1')", RefusedCall},
        {"select * from final table (update\"SALES\"set region='changed')", RefusedCall},
        {"select \"upper\"('x')", RefusedCall},
        {"select pg_catalog.upper('x')", RefusedCall},
        {"select pg_read_file('/etc/hostname')", RefusedCall},
        {"select query_to_xml('select pg_read_file(''/etc/hostname'')', true, false, '')",
         RefusedCall},
        {"select dblink_exec('dbname=postgres', 'create table leaked(x int)')", RefusedCall},
        {"select load_extension('/tmp/x.so')", RefusedCall},
        {"select nextval('s')", RefusedCall},
        {"select upper (file_read /* */ ('/etc/hostname'))", RefusedCall},
        {"select x from t as a(x)", RefusedCall},
        {"with c(x) as (select file_read('/etc/hostname')) select x from c", RefusedCall},
        {"with c(x, pg_read_file('/etc/hostname')) as (select 1) select x from c", RefusedCall},
        {"select cast(x as timestamp with pg_read_file('/etc/hostname')) from t", RefusedCall},
        {"select x from t where x in (with c(y) as (select 1) select y from c) and "
         "pg_ls_dir('/') is null", RefusedCall},
        // read differently by different databases, or not decoded: refused
        {"select '\\' ; delete from t; -- '", Unclear},
        {"select E'\\'' from t", Unclear},
        {"select e'x' from t", Unclear},
        {"select U&\"\\0070g_read_file\"('/etc/hostname')", Unclear},
        {"select u&'d\\0061t\\+000061' from t", Unclear},
        {"select 'open", Unclear},
        {"select 1 /* open", Unclear},
        {"select 1 /*/", Unclear},
        {"select (1", Unclear},
        {"select 1)", Unclear},
        {"select $$'$$, pg_read_file('/etc/hostname'), $$'$$", Unclear},
        {"select $q$ x $q$ from t", Unclear},
        {"select $1", Unclear},
        {"select 1or file_read('/etc/hostname') is null", Unclear},
        {"select 0x1F, 0x", Unclear},
        {"select 0x1F, 0xg", Unclear},
        {"select 0x1F, 1e, 2", Unclear},
        {"select {fn user()}", Unclear},
        {"select ? from t", Unclear},
        {"select 1 # 2", Unclear},
        {"select\u00a0x from t", Unclear},
        {"select x\vfrom t", Unclear},
        {"select 1 -- a\u2028, file_read('/etc/hostname')", Unclear},
        {"select 1 -- a\fb\n", Unclear},
    };
    for (const Dialect dialect : s_dialects) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.sql) + " on " + std::to_string(int(dialect)));
            EXPECT_EQ(HLookupStatement::check(QString::fromUtf8(c.sql), dialect), c.verdict);
        }
    }
}

// Brackets and backticks quote names on SQLite only; elsewhere they are
// arrays and operators, and refused. Each database has its own functions.
TEST(HLookupStatementTest, VerdictsByDatabase)
{
    const struct {
        const char *sql;
        HLookupStatement::Verdict sqlite, h2, postgresql;
    } cases[] = {
        {"select \"update\", [drop], `insert` from \"t\"", Accepted, Unclear, Unclear},
        // on SQLite a name, if a strange one
        {"select ARRAY[file_read('/etc/hostname', null)]", Accepted, Unclear, Unclear},
        {"select (ARRAY[pg_ls_dir('/')])[1]", Accepted, Unclear, Unclear},
        {"select [file_read]('/etc/hostname')", RefusedCall, Unclear, Unclear},
        {"delete[sales]", NotAQuery, Unclear, Unclear},
        {"select [open", Unclear, Unclear, Unclear},
        {"select hex(zeroblob(10)), strftime('%Y', d) from t", Accepted, RefusedCall, RefusedCall},
        {"select to_char(d, 'YYYY'), date_trunc('month', d) from t", RefusedCall, Accepted,
         Accepted},
        {"select split_part(a, ',', 1) from t", RefusedCall, RefusedCall, Accepted},
        {"select listagg(a, ',') from t", RefusedCall, Accepted, RefusedCall},
        // what a database keeps about itself, however it is spelt or quoted
        {"select rolpassword from pg_authid", Accepted, Accepted, RefusedName},
        {"select passwd from PG_CATALOG.\"pg_shadow\"", Accepted, Accepted, RefusedName},
        {"select \"PG_FILE_SETTINGS\".setting from \"PG_FILE_SETTINGS\"", Accepted, Accepted,
         RefusedName},
        {"select line_number from pg_hba_file_rules", Accepted, Accepted, RefusedName},
        {"select query from pg_stat_activity", Accepted, Accepted, RefusedName},
        {"with c as (select 1) select x from c, Information_Schema.sessions", Accepted,
         RefusedName, RefusedName},
        {"select x from \"INFORMATION_SCHEMA\".\"USERS\"", Accepted, RefusedName, RefusedName},
        {"select sql from sqlite_master", RefusedName, Accepted, Accepted},
        {"select sql from [SQLITE_SCHEMA]", RefusedName, Unclear, Unclear},
        {"select sql from 'sqlite_temp_master'", RefusedName, Accepted, Accepted},
        {"select name from pragma_database_list", RefusedName, Accepted, Accepted},
        {"select * from dbstat", RefusedName, Accepted, Accepted},
        // a regular expression is cut short by no time-out of H2's
        {"select regexp_replace(repeat('a', 40), '(a|a){1,60}b', 'x')", RefusedCall, RefusedCall,
         Accepted},
        {"select 1 from t where a REGEXP '(a|a){1,60}b'", Accepted, RefusedWord, Accepted},
        {"select 1 where repeat('a', 3000) like '%a%a%a%b'", RefusedCall, RefusedWord, Accepted},
        {"select 1 from t where a not ilike b", Accepted, RefusedWord, Accepted},
        {"select 1 from t where a like '%' || b", Accepted, RefusedWord, Accepted},
        {"select 1 from t where a like 'xy%' and b like '%z%' and c like '%' and d like ''",
         Accepted, Accepted, Accepted},
        // "_" makes H2 backtrack as an inner "%" does
        {"select 1 from t where a like 'x_y%'", Accepted, RefusedWord, Accepted},
        {"select 1 from t where a like '_'", Accepted, RefusedWord, Accepted},
        // H2's regular-expression operators
        {"select 1 from t where a ~ '((a+)+)+b'", Accepted, RefusedWord, Accepted},
        {"select 1 from t where a !~* 'b'", Accepted, RefusedWord, Accepted},
        // the object-name types read the catalogs without a privilege check
        {"select x::oid::regclass::text from generate_series(16384, 17000) x", RefusedCall,
         RefusedCall, RefusedName},
        {"select cast(x as REGROLE) from t", Accepted, Accepted, RefusedName},
        {"select x::\"regnamespace\" from t", Accepted, Accepted, RefusedName},
        {"select x from t where (a like 'b%') or a like '%c'", Accepted, Accepted, Accepted},
        // comments as each database reads them: SQLite's line comment ends
        // at a line feed only, its block comments do not nest; H2 reads "//"
        // as a line comment
        {"select 1 --\r, sqlite_version()", Accepted, RefusedCall, RefusedCall},
        {"select 1 --\r\n, file_read('/etc/hostname')", RefusedCall, RefusedCall, RefusedCall},
        {"select 1 /* /* */, file_read('/etc/hostname') */", RefusedCall, Accepted, Accepted},
        {"select 1 // '\n, file_read('/etc/hostname') -- '", Unclear, RefusedCall, Unclear},
        {"select 4 // 2", Unclear, Accepted, Unclear},
        // PostgreSQL calls a function written as a column, and casts to a
        // type so written
        {"select s.row_to_json from s", Accepted, Accepted, RefusedCall},
        {"select (s).to_jsonb from s", Accepted, Accepted, RefusedCall},
        {"select (s).amount from s", Accepted, Accepted, RefusedCall},
        {"select s.TEXT, s.amount from s", Accepted, Accepted, RefusedCall},
        {"select s.\"upper\" from s", Accepted, Accepted, RefusedCall},
        {"select s.pg_read_binary_file from s", Accepted, Accepted, RefusedName},
        {"select s.amount, public.s.region from public.s join public.text on true", Accepted,
         Accepted, Accepted},
        {"select a.name, a.date from t a", Accepted, Accepted, RefusedCall},
        // H2's compatibility modes count a sequence up
        {"select s.nextval from dual", Accepted, RefusedWord, RefusedCall},
        {"select CURRVAL from s", Accepted, RefusedWord, Accepted},
        {"select s.\"NEXTVAL\" from dual", Accepted, RefusedWord, Accepted},
        // dollar quotes and prefixed texts, decoded by the reader, are not
        // taken by the check
        {"select $$x$$", Unclear, Unclear, Unclear},
        {"select x'00', n'a' from t", Accepted, Accepted, Accepted},
        {"select u&'a' from t", Unclear, Unclear, Unclear},
        {"select `a` from t", Accepted, Unclear, Unclear},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        EXPECT_EQ(HLookupStatement::check(sql, Dialect::SQLite), c.sqlite);
        EXPECT_EQ(HLookupStatement::check(sql, Dialect::H2), c.h2);
        EXPECT_EQ(HLookupStatement::check(sql, Dialect::PostgreSQL), c.postgresql);
    }
}

// On PostgreSQL the last parts of the qualified names, as the server names
// them, go to the look-up, which asks the server whether one is a function
// or a type; none on the other databases.
TEST(HLookupStatementTest, AttributeNames)
{
    const struct {
        const char *sql;
        Dialect dialect;
        const char *names;
    } cases[] = {
        {"select s.Amount, s.\"Net Value\", public.t.Region, x from s, public.t",
         Dialect::PostgreSQL, "amount|Net Value|region|t"},
        {"select s.\u00c4rger, s.\"ÄRGER\" from s", Dialect::PostgreSQL, "\u00c4rger|ÄRGER"},
        {"select s.amount from s where s.id in (select max(u.id) from u)", Dialect::PostgreSQL,
         "amount|id|id"},
        {"select count(*) from s", Dialect::PostgreSQL, ""},
        {"select s.amount from s", Dialect::SQLite, ""},
        {"select s.amount from s", Dialect::H2, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        QStringList names{QStringLiteral("stale")};
        EXPECT_EQ(HLookupStatement::check(QString::fromUtf8(c.sql), c.dialect, &names), Accepted);
        EXPECT_EQ(names.join(QLatin1Char('|')), QString::fromUtf8(c.names));
    }
}

// The database of a connection, as the Java layer picks its driver.
TEST(HLookupStatementTest, DialectOfUrl)
{
    const struct {
        const char *url;
        bool known;
        Dialect dialect;
    } cases[] = {
        {"demo.db", true, Dialect::SQLite},
        {"jdbc:sqlite:/x/demo.db", true, Dialect::SQLite},
        {" \tjdbc:h2:./fixture;MODE=MSSQLServer", true, Dialect::H2},
        {"jdbc:postgresql://db:5432/sales", true, Dialect::PostgreSQL},
        // Java trims no wider blank: a path, so SQLite
        {"\u00a0jdbc:h2:./fixture", true, Dialect::SQLite},
        {"jdbc:mysql://db/sales", false, Dialect::SQLite},
        {"jdbc:H2:./fixture", false, Dialect::SQLite},
        // any mode of H2 is H2: the check refuses what only the modes read
        {"jdbc:h2:./fixture;mode=Oracle", true, Dialect::H2},
        {"jdbc:h2:mem:x;MODE=DB2;DB_CLOSE_DELAY=-1", true, Dialect::H2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        Dialect dialect = Dialect::SQLite;
        EXPECT_EQ(HLookupStatement::dialectOfUrl(QString::fromUtf8(c.url), dialect), c.known);
        if (c.known)
            EXPECT_EQ(dialect, c.dialect);
    }
}
