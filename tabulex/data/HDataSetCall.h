#pragma once
// The call texts of the data-set functions of cell expressions, read apart,
// and the texts their fetched values become:
//     DSGETDATA("source","field","f=v",...,default)
//     DSGETDATAARRAY("source","field","f=v","SUM",...,default)
//     DSGETALLDATA("source","field")
//     IFERROR(expression, alternative)
// Pure text work, so template texts (outside input) are parsed and fuzzed
// headless; HDBExpandEngine resolves formulas and reads the tables around it.
// Quoted arguments cannot hold double quotes: the first quote after an
// opening one closes it.
#include <QString>
#include <QStringList>
#include <QVariant>

namespace HDataSetCall {

// A DSGETDATA or DSGETDATAARRAY call.
struct GetData {
    QString source;         // trimmed
    QString field;          // trimmed
    QStringList conditions; // each quoted text after the field, trimmed, in order
    QString defaultText;    // behind the last quoted argument, without the separating
                            // comma and the closing parenthesis, trimmed
};
// False when the call lacks the quoted source or field name.
bool parseGetData(const QString &call, GetData &out);

// A DSGETALLDATA call: false when it lacks the quoted source or field name.
bool parseGetAllData(const QString &call, QString &source, QString &field);

// IFERROR(expression, alternative), split at the last "," and the last ")"
// behind it; both parts trimmed. False without either.
bool parseIfError(const QString &call, QString &expression, QString &alternative);

// One condition of a DSGETDATA call.
struct Condition {
    enum Kind {
        Ignored,   // no "=" and no aggregate name
        Aggregate, // no "=": an aggregate name (code in aggregate)
        Match      // field=value
    };
    Kind kind = Ignored;
    int aggregate = 0; // 1 SUM, 2 AVG, 3 MIN, 4 MAX, 5 CNT (the first found, in that order)
    QString field;     // trimmed
    QString value;     // everything behind the first "=", as written
};
Condition readCondition(const QString &text);

// The text of a fetched value, as the value index keys it and conditions
// match it: a date-time "yyyy-MM-dd hh:mm:ss", a date "yyyy-MM-dd", anything
// else its plain text. Null dates and null numbers (stored as empty texts)
// give an empty text.
QString valueText(const QVariant &value);

// Whether values of the field type code enter a script as string literals:
// the texts (1, 9, 10, 11 and every code outside 1 to 12, which load as
// code 9 does), dates (4) and date-times (5).
bool isQuotedCode(qint64 code);

// A fetched value as it enters a script: for a quoted code its text without
// carriage returns and line feeds as an escaped script string (one
// HParamValue::scriptString literal), else its plain text.
QString literal(const QVariant &value, qint64 code);

// A condition value resolved from a cell without its enclosing quotes: a
// text longer than two characters between single quotes, or one escaped
// script string (the form the engine gives text values in); anything else
// unchanged.
QString unquoteResolved(const QString &text);

} // namespace HDataSetCall
