// The statement check of the look-up program: one query beginning with
// SELECT or WITH, read through quotes, brackets and comments as a database
// reads it, and no function that reaches the server's files.
#include <gtest/gtest.h>

#include <QString>

#include "tabulex/data/HLookupStatement.h"

using HLookupStatement::Accepted;
using HLookupStatement::FileFunction;
using HLookupStatement::NotAQuery;
using HLookupStatement::SeveralStatements;
using HLookupStatement::Unclear;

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
        {"select 'it''s; delete' from t", Accepted},
        {"select \"update\", [drop], `insert` from \"t\"", Accepted},
        {"select id from t where s = ''", Accepted},
        // a quote, a bracket or a backtick ends a word
        {"update\"sales\"set amount=0", NotAQuery},
        {"delete[sales]", NotAQuery},
        {"insert`t`values(1)", NotAQuery},
        {"\"select\" from t", NotAQuery},
        {"'select' 1", NotAQuery},
        // every other first word, or none
        {"", NotAQuery},
        {" -- only a comment", NotAQuery},
        {"(select 1)", NotAQuery},
        {"ATTACH DATABASE 'x.db' AS x", NotAQuery},
        {"call csvwrite('/tmp/out.csv', 'select 1')", NotAQuery},
        {"script to '/tmp/dump.sql'", NotAQuery},
        {"runscript from '/tmp/in.sql'", NotAQuery},
        {"create alias r for 'java.lang.Runtime.exec'", NotAQuery},
        {"copy t to '/tmp/t.csv'", NotAQuery},
        {"selectx from t", NotAQuery},
        // one statement only
        {"select 1; delete from t", SeveralStatements},
        {"select 1;/**/select 2", SeveralStatements},
        {"select 1;;", SeveralStatements},
        // file functions, as names or quoted names, in any case
        {"select file_write('abc', '/tmp/fw.txt')", FileFunction},
        {"select FILE_READ('/etc/hostname')", FileFunction},
        {"select * from csvread('/etc/passwd')", FileFunction},
        {"select \"CSVWRITE\"('/tmp/x', 'select 1')", FileFunction},
        {"select link_schema('s', '', 'jdbc:h2:/tmp/x', 'sa', '', 'PUBLIC')", FileFunction},
        {"select pg_read_file('/etc/hostname')", FileFunction},
        {"with f as (select pg_read_binary_file('/etc/passwd') b) select b from f", FileFunction},
        {"select lo_export(1, '/tmp/x')", FileFunction},
        {"select 1 from t where a = ''/**/ or file_read('/etc/hostname') is null", FileFunction},
        // read differently by different databases: refused
        {"select '\\' ; delete from t; -- '", Unclear},
        {"select E'\\'' from t", Unclear},
        {"select 1 /* /* */ from t */", Unclear},
        {"select 'open", Unclear},
        {"select 1 /* open", Unclear},
        {"select [open", Unclear},
        // a dollar quote hides quotes from a reader that does not know it
        {"select $$'$$, pg_read_file('/etc/hostname'), $$'$$", Unclear},
        {"select $q$ x $q$ from t", Unclear},
        {"select $1", Unclear},
        {"select a$b, c$ from t", Accepted},
        // "//" begins a comment in one database only
        {"select 1 // '\n, file_read('/etc/hostname') -- '", Unclear},
        {"select 4 // 2", Unclear},
        {"select 'http://host/a' from t", Accepted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(HLookupStatement::check(QString::fromUtf8(c.sql)), c.verdict);
    }
}
