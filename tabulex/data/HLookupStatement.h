#pragma once
// The statement check of a database look-up (the values of a query's column
// that the web application asks for): one query that reads, nothing else.
// The text comes from outside. It is read by a tokeniser that knows what
// the databases do with quotes, brackets and comments, so that a quote or a
// bracket ends a word ('update"sales"set' is the word update) and nothing
// hidden in a comment or a string reaches the check as code. Where the
// databases read a text differently (a nested comment, "//", a dollar quote,
// a backslash in a string) the statement is refused rather than guessed at.
// Linear in the text, no recursion; pure, any thread.
#include <QString>

namespace HLookupStatement {

enum Verdict : int {
    Accepted = 0,
    NotAQuery = 1,          // the first word is not SELECT or WITH (or there is none)
    SeveralStatements = 2,  // something follows a ";"
    FileFunction = 3,       // names a function or statement that reads or writes files
    Unclear = 4,            // an open quote or comment, a nested comment, "//", a backslash
                            // in a string, a word that begins with "$" (a dollar quote)
};

// The verdict on sql; only Accepted may run.
Verdict check(const QString &sql);

} // namespace HLookupStatement
