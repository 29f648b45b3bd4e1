#pragma once
// How parameter values are written into the texts they are substituted in:
// SQL literals for queries and script literals for inline expressions. Pure
// text functions, reentrant. The SQL escape is the standard one (a quote
// inside a literal is doubled), which SQLite, H2 and PostgreSQL with
// standard_conforming_strings (its default) share.
#include <QString>
#include <QStringList>

namespace HParamValue {

// A plain decimal number, blanks around allowed: optional sign, digits with
// at most one point (at least one digit), optional exponent. "1", "-2.5",
// ".5", "1e3" pass; "", "1,2", "0x10", "1 or 1=1", "inf" do not.
bool isNumberText(const QString &s);

// "'" + s + "'" with every "'" inside doubled. A NUL closes the literal and
// is concatenated as char(0) ("a\0b" -> 'a'||char(0)||'b'): a driver that
// ends the statement at a NUL reads the same value back.
QString sqlString(const QString &s);
// What sqlString writes between its quotes, appended to out: for a value
// that goes into a literal the author opened.
void appendSqlStringBody(const QString &s, QString &out);
// A number text (isNumberText holds) as one SQL operand, trimmed: a signed
// number within parentheses ("-1" -> (-1)), so no operator written before it
// can join its sign into a comment ("0-" then "-1").
QString sqlNumberLiteral(const QString &number);
// For a multi-select value each ","-separated choice becomes a literal of its
// own ("a,b" -> 'a','b'); otherwise the same as sqlString.
QString sqlStringList(const QString &s, bool isMultiSel);
// The value checked as a number (each ","-separated choice for a
// multi-select value), each written by sqlNumberLiteral. An empty value is
// accepted as empty. False, with *out empty, when any part is no number.
bool sqlNumber(const QString &s, bool isMultiSel, QString *out);
// Reads back what sqlStringList wrote: one or more literals separated by
// ",". False when the text is not of that form; *choices is then undefined.
bool splitSqlStrings(const QString &s, QStringList *choices);

// A double-quoted script string. Backslashes are doubled; double quotes,
// line separators and control characters are written as \u escapes, so the
// literal holds no bare double quote that a scan for string bounds could
// mistake for its end.
QString scriptString(const QString &s);
// The shortest script literal of a number text (isNumberText must hold):
// "007" is 7, not an octal literal; "" when the value is out of range. A
// negative number is one operand within parentheses ("-5" ->
// (-5)), whatever operator the author wrote before it.
QString scriptNumber(const QString &s);
// The same for a double, which may also be no finite value: NaN, Infinity
// and (-Infinity), the script's own values.
QString scriptNumber(double v);

// ---- Values outside SQL ----
// A value as it stands in a "name=value;" list (a link's or repaint region's
// "Params", the parameters of a template reference, a repaint parameter):
// "%", ";" and "=" are written %25, %3B and %3D, so a value can neither end
// its entry nor add one, and a reader tells the author's separators from
// the value's characters. Every other character stays as it is.
QString listValue(const QString &s);
// Reads back what listValue wrote: %25, %3B and %3D (either case of the hex
// digits) become "%", ";" and "="; any other "%" stays as it is, so a value
// written plainly ("50%", "a%20b") reads as written.
QString fromListValue(const QString &s);
// A value placed before the "?" of a link's URL: "%", "?", "#", "=" and the
// space are percent-encoded, so the value can neither end the path, bring a
// query or fragment of its own, nor be read again as a cell reference
// ("=C2"), and the blanks the link passes take out of the text are not its.
QString urlPathValue(const QString &s);
} // namespace HParamValue
