#pragma once
// How a database reads the text of a statement: which stretches are code,
// quoted texts, quoted names and comments. One reader per database, each
// knowing every quote, comment and line-end form that database reads, so
// that what we decide about a place in a statement (a value may be bound
// here; this word is a call) is what the database will do there. Whatever
// a reader cannot read with certainty is Unclear, from that place to the
// end: callers refuse rather than guess. Linear in the text, no recursion;
// pure, any thread.
#include <QString>

#include <vector>

namespace HSqlReader {

// The databases a statement is read for. H2 is read in its default mode;
// the forms that only its compatibility modes read are Unclear.
enum class Dialect { SQLite, H2, PostgreSQL };

enum class Form {
    Code,    // the statement itself: words, numbers, operators, blanks
    Text,    // a quoted text literal, its quotes and any prefix included
    Name,    // a quoted name ("...", and `...`, [...] where the database reads them)
    Comment, // a comment, its marks included
    Unclear, // not read with certainty; runs to the end of the text
};

// A stretch [start, end) of one form.
struct Span {
    int start = 0;
    int end = 0;
    Form form = Form::Code;
};

// The text cut into spans of one form each, in order, covering it whole
// (an empty text gives none). Adjacent spans may share a form.
std::vector<Span> read(const QString &sql, Dialect dialect);

// The form of the character at pos (0 <= pos < size), from spans of read.
Form formAt(const std::vector<Span> &spans, int pos);

// The database of a JDBC URL as the Java layer opens it (a text without
// "jdbc:" is an SQLite file); false for any other kind of database.
bool dialectOfUrl(const QString &url, Dialect &dialect);
// The same for a connection's "connType" (sqlite, h2, postgresql).
bool dialectOfType(const QString &type, Dialect &dialect);

} // namespace HSqlReader
