#pragma once
// Values that go into a query in one pass over the text as written: what
// the data loads put in for [source].[field] references and parent
// placeholders before the report parameters' pass. A value never becomes
// SQL text: the query gets a placeholder where it stands, and the value
// travels beside the statement to the Java layer, which binds it
// (PreparedStatement) by its kind.
#include <QString>
#include <QVector>

// One value bound to a placeholder of a statement: its kind and its exact
// text (a number's digits as given, a date as yyyy-MM-dd, a date-time as
// yyyy-MM-dd HH:mm:ss[.zzz]). The kind letters are part of the statement's
// wire form (HBoundQuery) and of the Java layer's reader of it.
struct HBoundValue
{
    enum Kind : char {
        Null = 'N',     // written as NULL where it stands, never bound
        Text = 'T',
        Integer = 'I',  // a 64-bit integer
        Decimal = 'D',  // an exact decimal (its digits as given)
        Double = 'F',   // a double, as its shortest text (also NaN, Infinity, -Infinity)
        Boolean = 'B',  // "true" or "false"
        Date = 'd',     // compared as the text a literal would be
        DateTime = 't', // the same
        Time = 'h',     // the same
        Binary = 'X',   // bytes, as their hex digits
    };
    Kind kind = Text;
    QString text;

    bool operator==(const HBoundValue &o) const { return kind == o.kind && text == o.text; }

    static HBoundValue ofText(const QString &s) { return { Text, s }; }
    // A number text (HParamValue::isNumberText holds): an Integer when it
    // is one and fits 64 bits, a Decimal otherwise; blanks and a "+" sign
    // dropped, the digits kept as written.
    static HBoundValue number(const QString &s);
    // Whether a number text (HParamValue::isNumberText holds) is one a
    // database takes as it is: at most MaxNumberDigits digits and an
    // exponent of at most that size either way. Beyond, one database
    // reads it as 0 and another works on it for minutes.
    static constexpr int MaxNumberDigits = 1000;
    static bool isBindableNumber(const QString &s);
    static HBoundValue boolean(bool b) { return { Boolean, b ? QStringLiteral("true") : QStringLiteral("false") }; }
};

// A value as it goes into a query: the values bound where it stands (a
// list gives one placeholder each, separated by ","; a NULL is written as
// the word NULL, never bound, so that no database has to guess its type;
// an empty list is NULL too, which no row matches), and the script literal
// used where it lies inside an inline expression "(=...)".
struct HQueryLiteral
{
    QVector<HBoundValue> values;
    QString script;
};

// A stretch of a query that its caller has already resolved: the characters
// [start, start + length) of the text as written stand for value.
struct HQueryInsert
{
    int start = 0;
    int length = 0;
    HQueryLiteral value;
};

// A statement with bound values as one text, the form in which it travels
// through the loaders, the multi-source request and JNI to the Java layer
// (com.norvale.database.BoundQuery reads it): "\u0001B", the statement's
// length in UTF-16 units, ":", the statement with a "?" for each value, then
// for each value its kind letter, its length, ":" and its text. Lengths
// make every part exact: no value can reach the statement. A statement
// without values is not wrapped.
namespace HBoundQuery {
QString encode(const QString &sql, const QVector<HBoundValue> &values);
// The statement and its values: a plain statement is itself with none.
// False only for a wrapped one that is damaged.
bool decode(const QString &text, QString *sql, QVector<HBoundValue> *values);
bool isBound(const QString &text);
// The statement for logs: the SQL, then its values one per line
// ("-- ?1 = 'text'" / "-- ?2 = 42"); a plain statement as it stands.
QString logText(const QString &text);
} // namespace HBoundQuery
