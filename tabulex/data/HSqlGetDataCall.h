#pragma once
// One call of the cell-expression function
//     SQLGETDATA("connection","sql",column,row,default)
// read apart, and the expression text that its fetched column becomes. Pure
// text work without Java, so template texts (outside input) are parsed and
// fuzzed headless; HDBExpandEngine::evaluateSql runs the query in between.
// The result goes into a script expression: a value that is not a number is
// written as an escaped script string, so no fetched text can end the
// literal or run as code.
#include <QList>
#include <QString>
#include <QVariant>

class HSqlGetDataCall {
public:
    // Reads a call text. False for a malformed one: no quoted connection and
    // SQL each followed by a comma, no column or row number followed by a
    // comma, or a number beyond the int range. The call must end with its
    // closing parenthesis, which is dropped unseen.
    bool parse(const QString &call);

    // Runs of white space made single blanks.
    const QString &connName() const { return m_connName; }
    // As written between its quotes: white space may belong to a literal or
    // end a line comment.
    const QString &sql() const { return m_sql; }
    int column() const { return m_column; }
    // From 1; -1 asks for nothing (the call's result is empty), any other
    // number below 1 for the whole column.
    int row() const { return m_row; }
    // The default as written, simplified; "''" when the call gives none.
    const QString &defaultText() const { return m_default; }
    // Rows the query needs: the row number when it is above 0, else all (0).
    int rowLimit() const { return m_row > 0 ? m_row : 0; }

    // The call's result over fetched data in HDBExpandEngine::getTableData's
    // layout (entry 0 the field names, entry k the values of field k; types
    // entry k-1 the code of field k): the default for a column outside the
    // fields, an empty column or a missing row; the row's value; or, for the
    // whole column, its values joined by "," inside "[" and "]".
    QString result(const QList<int> &types, const QList<QList<QVariant>> &data) const;

    // Where the connection and query of a call text end: just behind the
    // last double quote that a comma follows (blanks between), which is how
    // parse reads the query; the text's size when there is none. What lies
    // behind (column, row, default) is script, not query.
    static int queryEnd(const QString &call);

    // A fetched value as an expression literal: integers and decimals (type
    // codes 2, 3, 8) bare, every other value as an escaped script string.
    static QString literal(const QVariant &value, int typeCode);

private:
    QString m_connName;
    QString m_sql;
    int m_column = 0;
    int m_row = 0;
    QString m_default;
};
