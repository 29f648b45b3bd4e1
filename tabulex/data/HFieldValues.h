#pragma once
// The Java-free rules of loading data sources: a fetched value by its field
// type code, unique field names of one result, and the [source].[field]
// references that put one source's values into another's query. The loaders
// of HDBExpandEngine call these with values read through JNI; kept apart so
// they run headless and under the sanitizers.
#include "spreadsheet/model/HErrorIds.h"
#include "tabulex/template/HQueryLiteral.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <limits>

namespace HFieldValues {

// Error id of a data source whose query failed, whose connection URL was
// refused, or which refers to itself through other sources. The source is
// stored empty.
constexpr int ErrorQueryFailed = HErrorIds::QueryFailed;
// "数据源查询失败：" + name + "。"
QString queryFailedMessage(const QString &sourceName);

// ---- Values by field type code ----

enum ReadFlag {
    NoReadFlag = 0,
    ForceString = 0x1, // code 1 is read as text, like code 9
    ClobAsString = 0x2, // code 11 is read as text instead of bytes
};

// UTF-8 text of all the bytes, NULs too; no bytes (NULL) give a null text,
// empty bytes the empty text.
QString textFromBytes(const QByteArray &bytes);
// Binary in the database's own hex form, "\\x" and two digits a byte; no
// bytes give "\\x".
QString hexText(const QByteArray &bytes);

// Dates and date-times cross from Java without a time zone: a date as its
// day number (days since 1970-01-01), a date-time as its wall-clock
// milliseconds (since 1970-01-01 00:00, every day 86,400,000 of them). Two
// numbers stand apart: NULL, and a value that only its text holds (the
// database's "infinity", a date before year 1, a date-time finer than
// milliseconds, the wall clock of a repeated hour with its offset, an SQLite
// text in any other form than the one a date is given back in), whose
// text is asked for separately.
constexpr qint64 DateNullMark = std::numeric_limits<qint64>::min();
constexpr qint64 DateTextMark = DateNullMark + 1;
// The date of a day number.
QVariant dateOfDay(qint64 day);
// The local date-time of those fields. A wall clock the local zone skips
// (a summer-time gap) has no local date-time: it is kept as the text a
// date-time goes into queries as (yyyy-MM-dd HH:mm:ss[.zzz]).
QVariant dateTimeOfWallMs(qint64 ms);

// A date-time value as it goes into queries and group keys: yyyy-MM-dd
// HH:mm:ss, and .zzz when it has milliseconds (the form SQLite stores them
// in). The texts a date-time field holds are of other forms (finer digits,
// an offset, SQLite's other stored forms), so no text's key meets a
// date-time's; a skipped wall clock's text is this form of its fields.
QString dateTimeText(const QDateTime &t);
// The text a date-time cell shows and writes for a value's text:
// yyyy-MM-dd HH:mm:ss[.zzz], or with a T for the blank, to the second as
// yyyy-MM-dd HH:mm:ss; any other text (finer digits, an offset, infinity)
// as it is.
QString dateTimeCellText(const QString &text);

// The double of the shortest text of the float that `widened` holds.
double floatAsShown(double widened);

// One value of the current row of a column of type `code`. Source answers,
// for that column: bytes(code) (getBytes/Blob/Clob by code; a null QByteArray
// for none), string() (null for none), intValue(), longValue(), doubleValue(),
// millis(code) (the day or wall-clock number above), boolValue(),
// special(code) (the text of a number read as NaN or a date read as
// DateTextMark when its kind could not hold the value, null otherwise), and
// isNull(code), asked only after a number read as zero or a false boolean.
// A 4-byte float (code 12) reads as a code 3 number: the double its shortest
// float text names.
// A null number or boolean is stored as an empty text, so a field list may
// mix numbers and texts. A decimal (a DECIMAL, NUMERIC or currency column,
// a whole number of an SQLite decimal column) is stored as its exact plain
// decimal text, which the field's code 3 tells apart from a text.
template <class Source> QVariant readValue(Source &src, qint64 code, int flags)
{
    switch (code) {
    case 1:
        if (flags & ForceString)
            return QVariant(src.string());
        return QVariant(textFromBytes(src.bytes(code)));
    case 2: {
        const int v = src.intValue();
        if (v == 0 && src.isNull(code))
            return QVariant(QString(QLatin1String("")));
        return QVariant(v);
    }
    case 3:
    case 12: {
        const double v = src.doubleValue();
        if (std::isnan(v)) {
            QString exact = src.special(code);
            if (!exact.isNull())
                return QVariant(exact);
        }
        // Below 1e-8 is where a driver's zero for NULL hides; a small value
        // that is not null keeps its own value.
        if (std::fabs(v) < 1e-8 && src.isNull(code))
            return QVariant(QString(QLatin1String("")));
        // A 4-byte float comes widened; it is shown, grouped and computed as
        // the double of its shortest text (1.1, not 1.100000023841858), and
        // bound widened again (boundValue).
        return QVariant(code == 12 ? floatAsShown(v) : v);
    }
    case 4:
    case 5: {
        const qint64 n = src.millis(code);
        if (n == DateNullMark)
            return code == 4 ? QVariant(QDate()) : QVariant(QDateTime());
        if (n == DateTextMark)
            return QVariant(src.special(code));
        return code == 4 ? dateOfDay(n) : dateTimeOfWallMs(n);
    }
    case 6: {
        const bool v = src.boolValue();
        if (!v && src.isNull(code))
            return QVariant(QString(QLatin1String("")));
        return QVariant(v);
    }
    case 7: {
        const QByteArray bytes = src.bytes(code);
        return bytes.isNull() ? QVariant(QString()) : QVariant(hexText(bytes));
    }
    case 8: {
        const qlonglong v = src.longValue();
        if (v == 0 && src.isNull(code))
            return QVariant(QString(QLatin1String("")));
        return QVariant(v);
    }
    case 11:
        if (flags & ClobAsString)
            return QVariant(src.string());
        return QVariant(textFromBytes(src.bytes(code)));
    default: // 9, 10 and unknown codes: text, null when the driver gave none
        return QVariant(src.string());
    }
}

// ---- Block reads ----

// How a block read gives a column of type `code` (NorvaleDB's KIND_*
// numbers): as the per-value read readValue makes for that code and those
// flags, so the block's values follow the same rules.
enum BlockKind {
    KindString = 0, // string()
    KindAnyText = 1, // bytes(1)
    KindClob = 2, // bytes(11)
    KindBlob = 3, // bytes(7)
    KindInt = 4, // intValue(), NULL marks
    KindLong = 5, // longValue(), NULL marks
    KindDouble = 6, // doubleValue(), NULL marks, special texts
    KindDate = 7, // millis(4), special texts
    KindDateTime = 8, // millis(5), special texts
    KindBoolean = 9, // boolValue(), NULL marks
    // Never asked: given instead of KindString by a reader whose texts are
    // the UTF-8 bytes its string() decodes.
    KindUtf8 = 10,
};
BlockKind blockKind(qint64 code, int flags);

// Whether the bytes are UTF-8 that QString::fromUtf8 decodes to the very
// text the Java decoder makes of them: well-formed, and free of NUL, the
// byte order mark, surrogates and noncharacters, where decoders may differ.
bool plainUtf8(const char *data, int size);

// ---- Field names ----

// Makes `name` unique among `taken` by appending "1" until it is new, then
// takes it: a second id becomes id1, a third id11.
QString takeUniqueName(const QString &name, QSet<QString> &taken);
// The names of one result in column order, each made unique against the
// names before it.
QStringList uniqueNames(const QStringList &names);

// ---- [source].[field] references ----

struct FieldReference {
    int start = 0; // where the match begins in the text
    QString match; // the whole reference as it stands in the text
    QString source;
    QString field;
};

// Matches of [source].[field] from left to right, each name a run without
// blanks or brackets, so "[a].[x],[b].[y]" is two references.
QList<FieldReference> fieldReferences(const QString &text);

// A fetched value as a query binds it, by its own kind: NULL (also the empty
// text a loader keeps for the NULL of a number, boolean or date field of
// type `code`, and a null date or date-time); integers as 64-bit integers,
// a double as itself (NaN and the infinities too), the exact decimal text
// of a decimal field, the value of a 4-byte float field (code 12) as the
// float it is, widened: 1.1 as 1.100000023841858, the double the database
// compares the stored float as; booleans; dates as yyyy-MM-dd, date-times as
// yyyy-MM-dd HH:mm:ss with the milliseconds when it has them (the form
// SQLite stores them in), times as HH:mm:ss[.zzz]; a date-time that only
// its text holds as that text, every digit and offset kept; bytes as bytes;
// anything else as its text.
HBoundValue boundValue(const QVariant &v, qint64 code);
// The values of a [source].[field] reference for a query, one placeholder
// each (a NULL among them as NULL), and their script literals joined by
// "," for a reference inside an inline expression: finite numbers and
// booleans as they print, anything else as a script string.
HQueryLiteral queryLiteral(const QList<QVariant> &values, qint64 code);
QString joinForScript(const QList<QVariant> &values);

} // namespace HFieldValues
