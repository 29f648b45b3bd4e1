#pragma once
// One small query of the look-ups (key look-ups, SQLGETDATA, dictionaries)
// on a connection of the Java layer: connect, open with the report
// parameters put in, read the field layout, then the rows. Private to the
// data-access sources (it holds a JNI reference). Unlike the loads into the
// report object's tables, nothing here is stored or reported but the
// connection step's 3027; a refused connection URL runs nothing and so
// gives a result without fields.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "tabulex/data/HJni_p.h"
#include "tabulex/template/HQueryLiteral.h"

class HTabulex;

class HQueryResult {
public:
    HQueryResult() = default;
    // Closes a result that is still open, so a caller that stops reading
    // early does not keep a cursor (and on SQLite a read lock) open.
    ~HQueryResult();
    HQueryResult(const HQueryResult &) = delete;
    HQueryResult &operator=(const HQueryResult &) = delete;

    // The connection step, then open(sql with report parameters, 2000) and
    // the field layout; each field's code goes to the timing log as
    // typeLabel + code. 3027 when no Java object could be made, 3063 when
    // a value had no place in the query (HReportParams::replaceParamsStr),
    // else 0 (also when the query failed: it then has no fields and no rows).
    enum class Query {
        WithParams, // the report parameters (and placed) are bound first
        Final, // runs as it is: its values are in already
    };
    int open(HTabulex *report, const QString &connName, QString sql, const QString &typeLabel,
        Query query = Query::WithParams, const QVector<HQueryInsert> &placed = {});

    int fieldCount() const { return m_codes.size(); }
    // Unique names in field order ("1" appended to repeats).
    const QStringList &names() const { return m_names; }
    // Field numbers count from 1.
    int code(int field) const { return m_codes.value(field - 1); }
    // 1-based position of the name; 0 when the result has no such field.
    int position(const QString &name) const { return m_names.indexOf(name) + 1; }

    bool next();
    // True while the row read last is the result's first. The look-ups find
    // their fields there, so a result without rows leaves their lists as
    // they were.
    bool isFirstRow() const { return m_rowsRead == 1; }
    // The current row's value of the field as Java gives it (null for
    // NULL), and converted by its type code (convertStrToVar).
    QString text(int field) const;
    QVariant value(int field) const;
    // The same, but a NULL of any kind is the null QVariant (value gives
    // a NULL number as the empty text).
    QVariant valueOrNull(int field) const;
    void close();

private:
    HJavaLocalRef m_obj;
    bool m_open = false;
    QVector<int> m_codes;
    QStringList m_names;
    int m_rowsRead = 0; // rows next() has moved to since open()
    jmethodID m_next = nullptr;
    jmethodID m_value = nullptr;
};
