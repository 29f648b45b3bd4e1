#pragma once
// The statement check of a database look-up (the values of a query's column
// that the web application asks for): one query that reads, nothing else.
// The text comes from outside, so the check fails closed. It reads the text
// through HSqlReader, as the connection's database does: quotes, brackets
// and comments, so that a quote or a bracket ends a word
// ('update"sales"set' is the word update) and nothing hidden in a comment
// or a string reaches the check as code. Whatever it cannot read with
// certainty is refused rather than guessed at: what the reader leaves
// Unclear, and quoting the check does not decode (U& names and texts,
// escape strings, dollar quotes, a backslash in a string, a control
// character or line separator anywhere). H2 is read in its default mode;
// what only its compatibility modes read (brackets, backticks,
// seq.nextval) is refused. A call passes only when its name is
// on the database's list of known-safe functions (s_functions in the .cpp,
// listed in docs/configuration.md); a word that changes data or
// schema is refused wherever it stands, and so is the name of a system
// catalog or information schema (s_catalogNames, also listed there).
// Linear in the text, no recursion; pure, any thread.
#include <QString>
#include <QStringList>

#include "tabulex/data/HSqlReader.h"

namespace HLookupStatement {

// The databases a look-up is read for.
using Dialect = HSqlReader::Dialect;

enum Verdict : int {
    Accepted = 0,
    NotAQuery = 1,          // the first word is not SELECT or WITH (or there is none)
    SeveralStatements = 2,  // something follows a ";"
    RefusedCall = 3,        // calls a function that is not on the database's list, a quoted
                            // or qualified name, or one that reads files or runs a text;
                            // on PostgreSQL also a call in attribute form, "(...).name" or
                            // "x.name" where name is a known function or type
    Unclear = 4,            // text the check does not decode with certainty (see above), or
                            // parentheses that do not pair
    RefusedWord = 5,        // a word that changes data or schema (insert, update, delete, ...),
                            // or that H2 runs where no time-out reaches it (regexp, a LIKE
                            // whose pattern is not a text with "%" at its ends only)
    RefusedName = 6,        // names a system catalog or information schema of the database
                            // (pg_authid, information_schema.sessions, sqlite_master, ...)
};

// The verdict on sql read as dialect reads it; only Accepted may run.
// PostgreSQL runs x.f as f(x) when f is a function (or a type: a cast) of
// the server, and a user may define functions the check does not know: on
// PostgreSQL, attributeNames (when given) receives the last part of every
// qualified name not followed by "(" as the server names it (unquoted in
// lower case, quoted as written), and the look-up refuses the query when
// one of them names a function or type of the server
// (NorvaleDB.getColumnValues). Left empty on the other databases.
Verdict check(const QString &sql, Dialect dialect, QStringList *attributeNames = nullptr);

// HSqlReader's, under the names the look-up's callers know.
inline bool dialectOfUrl(const QString &url, Dialect &dialect)
{
    return HSqlReader::dialectOfUrl(url, dialect);
}
inline bool dialectOfType(const QString &type, Dialect &dialect)
{
    return HSqlReader::dialectOfType(type, dialect);
}

} // namespace HLookupStatement
