#pragma once
// The column kinds of the differential test: each kind's type on SQLite, H2
// and PostgreSQL, the seeded generator of its values (edge values first,
// then random ones), how the database's own client prints a value of it,
// and how a figure an export shows compares with that print. A new kind is
// a row of s_kinds, its edges and random values, and perhaps a comparison.
#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

#include <iterator>
#include <random>

#include "tests/services/jobrunner1/DifferentialSupport.h"

namespace Differential {

enum class Db { Sqlite, H2, Pg };

inline QString dbName(Db db)
{
    return db == Db::Sqlite ? QStringLiteral("sqlite") : db == Db::H2 ? QStringLiteral("h2") : QStringLiteral("pg");
}

// How a kind's values compare, and how the database prints them.
enum class Cls {
    Int,         // exact integer
    Decimal,     // exact decimal
    Double,      // the shortest text of the double
    Float,       // the shortest text of the float
    Text,        // every character; the database prints hex
    Other,       // every character of the database's own text (uuid, bits, arrays...)
    Bool,
    Date,
    Time,
    Timestamp,   // wall-clock fields with microseconds
    TimestampTz, // the wall clock in the worker's zone
    Blob,        // "\x" and the hex of the bytes
    Stored,      // SQLite: a value read as it is stored (integer, real or text)
};

// A column kind: its type on SQLite, H2 and PostgreSQL (nullptr where the
// database has none), the comparison, and whether the column is grouped
// with a child query and summed.
struct Kind {
    const char *name;
    Cls cls;
    const char *type[3];
    bool group;
    bool stats;
};

inline const Kind s_kinds[] = {
    { "i16", Cls::Int, { nullptr, "SMALLINT", "SMALLINT" }, true, true },
    { "i32", Cls::Int, { nullptr, "INTEGER", "INTEGER" }, true, true },
    { "i64", Cls::Int, { "INTEGER", "BIGINT", "BIGINT" }, true, true },
    // SQLite keeps NUMERIC as a real where the text has a point.
    { "dec12", Cls::Decimal, { "NUMERIC", "NUMERIC(24,12)", "NUMERIC(24,12)" }, true, true },
    { "dec38", Cls::Decimal, { nullptr, "NUMERIC(38,10)", "NUMERIC(38,10)" }, true, true },
    { "cents", Cls::Decimal, { "NUMERIC", "NUMERIC(20,2)", "NUMERIC(20,2)" }, true, true },
    { "f4", Cls::Float, { nullptr, "REAL", "REAL" }, true, true },
    { "f8", Cls::Double, { "REAL", "DOUBLE PRECISION", "DOUBLE PRECISION" }, true, true },
    { "txt", Cls::Text, { "TEXT", "VARCHAR(400)", "TEXT" }, true, false },
    { "bool", Cls::Bool, { "BOOLEAN", "BOOLEAN", "BOOLEAN" }, true, false },
    { "date", Cls::Date, { "DATE", "DATE", "DATE" }, true, false },
    { "time", Cls::Time, { nullptr, "TIME(6)", "TIME(6)" }, true, false },
    { "ts", Cls::Timestamp, { "DATETIME", "TIMESTAMP(6)", "TIMESTAMP(6)" }, true, false },
    { "tstz", Cls::TimestampTz, { nullptr, "TIMESTAMP(6) WITH TIME ZONE", "TIMESTAMPTZ(6)" }, true, false },
    { "uuid", Cls::Other, { nullptr, "UUID", "UUID" }, true, false },
    { "bits", Cls::Other, { nullptr, nullptr, "BIT(8)" }, true, false },
    { "varbit", Cls::Other, { nullptr, nullptr, "VARBIT(12)" }, true, false },
    { "blob", Cls::Blob, { "BLOB", "VARBINARY(64)", "BYTEA" }, true, false },
    // No equality on json, xml or CLOB, and an array's text (what a child
    // query gets) compares with no array: listed, not grouped.
    { "arr", Cls::Other, { nullptr, "INTEGER ARRAY", "INTEGER[]" }, false, false },
    { "json", Cls::Other, { nullptr, "JSON", "JSON" }, false, false },
    { "xml", Cls::Other, { nullptr, nullptr, "XML" }, false, false },
    { "intv", Cls::Other, { nullptr, nullptr, "INTERVAL" }, true, false },
    { "clob", Cls::Text, { nullptr, "CLOB", nullptr }, false, false },
    // A NULL that became '' would find the '' rows here.
    { "citext", Cls::Text, { nullptr, nullptr, "CITEXT" }, true, false },
    // SQLite DATETIME columns of date-time texts (both forms), and of texts,
    // integers and reals together.
    { "sdt", Cls::Timestamp, { "DATETIME", nullptr, nullptr }, true, false },
    { "smix", Cls::Stored, { "DATETIME", nullptr, nullptr }, true, false },
};

// ---- the generator ----

// Edge values of a kind on a database, as the logical text literal() takes:
// "~" is NULL. Rows past them take random values.
inline QStringList edges(const Kind &kind, Db db)
{
    const QString name = QLatin1String(kind.name);
    const bool lite = db == Db::Sqlite, pg = db == Db::Pg;
    if (name == QLatin1String("i16"))
        return { "32767", "-32768", "0", "-1", "~" };
    if (name == QLatin1String("i32"))
        return { "2147483647", "-2147483648", "0", "~" };
    if (name == QLatin1String("i64"))
        // The largest and smallest in one group (rows 0 and 3), whose sum
        // then stays within 64 bits, as SQLite's sum needs; 2^53 + 1 and
        // 2^53 in another.
        return { "9223372036854775807", "9007199254740993", "0", "-9223372036854775808", "9007199254740992", "-1", "~" };
    if (name == QLatin1String("dec12"))
        return { "39.904203512", "123456789.01", "12345678.123456789012", "-0.000000000001", "0", "~" };
    if (name == QLatin1String("dec38"))
        return { "1234567890123456789012345678.0123456789", "-9999999999999999999999999999.9999999999",
                 "9007199254740993", "0.0000000001", "~" };
    if (name == QLatin1String("cents"))
        // Rows 0, 3 and 6 are group 0 alone: its sum, 190330854.50, is
        // shown with no decimals as 190330855.
        return { "75972695.41", "12.34", "~", "77146116.99", "0.01", "~", "37212042.10", "-99999.99" };
    // The infinities, NaN and the largest values in group 2 (rows 2, 5, 8,
    // 11), whose sums H2 and PostgreSQL do not make.
    if (name == QLatin1String("f4"))
        return { "1.1", "1.4e-45", "3.4028235e38", "-0.5", "16777217", "Infinity", "~", "0.1", "-Infinity",
                 "1e-10", "7", "NaN" };
    if (name == QLatin1String("f8"))
        return { "39.904203512", "1e-9", "Infinity", "123456789.01", "1e23", "-Infinity", "-4e-09", "5e-324",
                 lite ? "~" : "NaN", "6.02214076e-23", "0.1", "1e300", "9007199254740993", "~" };
    if (name == QLatin1String("txt") || name == QLatin1String("clob")) {
        QStringList e{ QString(), QStringLiteral("O'Brien"), QStringLiteral("  spaced  "),
                       QStringLiteral("tab\there"), QStringLiteral("line\nbreak"),
                       QStringLiteral("中文报表"), QStringLiteral("0123"), QStringLiteral("1e3"),
                       QStringLiteral("=1+1"), QStringLiteral("~") };
        // A character of every plane that holds any: 0, 1, 2, 3, 14, 15, 16.
        e << QString::fromUcs4(U"\U0001F600 \U00020000 \U00030000 \U000E0041 \U000F0000 \U0010FFFD");
        if (!pg)
            e << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        return e;
    }
    if (name == QLatin1String("citext"))
        return { QString(), QStringLiteral("Abc"), QStringLiteral("~"), QStringLiteral("aBC") };
    if (name == QLatin1String("bool"))
        return { "true", "false", "~" };
    if (name == QLatin1String("date")) {
        QStringList e{ "2024-03-05", "1900-02-28", "1900-03-01", "2024-02-29", "0001-01-01", "9999-12-31", "~" };
        if (lite)
            e << "2024-3-5";
        if (pg)
            e << "infinity" << "0044-03-15 BC";
        return e;
    }
    if (name == QLatin1String("time"))
        return { "00:00:00", "23:59:59.999999", "12:34:56.789012", "~" };
    if (name == QLatin1String("ts") || name == QLatin1String("sdt")) {
        QStringList e{ "2024-03-05 09:07:05.123456", "1988-04-17 02:30:00", "2024-03-10 02:30:00",
                       "2024-11-03 01:30:00", "1900-01-01 00:00:00", "1970-01-01 00:00:00.000001",
                       "2038-01-19 03:14:08", "~" };
        if (name == QLatin1String("sdt"))
            e << "2024-03-05T09:07:05" << "2024-03-05T09:07:06.5";
        return e;
    }
    if (name == QLatin1String("tstz"))
        // 01:30 EDT and 01:30 EST of New York's repeated hour; its spring
        // gap; Shanghai's 1988 gap; microseconds.
        return { "2024-11-03 05:30:00+00", "2024-11-03 06:30:00+00", "2024-03-10 07:30:00+00",
                 "1988-04-16 18:30:00+00", "2024-03-05 09:07:05.123456+08", "~" };
    if (name == QLatin1String("uuid"))
        return { "6ba7b810-9dad-11d1-80b4-00c04fd430c8", "00000000-0000-0000-0000-000000000000", "~" };
    if (name == QLatin1String("bits"))
        return { "10100101", "00000000", "11111111", "~" };
    if (name == QLatin1String("varbit"))
        return { "1", "101000000001", "", "~" };
    if (name == QLatin1String("blob"))
        return { "", "00ff41", "00", "~" };
    if (name == QLatin1String("arr"))
        return { "1,2,3", "", "NULL,-1", "~" };
    if (name == QLatin1String("json"))
        return { R"({"a": 1.10})", "[]", R"("x")", "~" };
    if (name == QLatin1String("xml"))
        return { "<a>1</a>", "text", "~" };
    if (name == QLatin1String("intv"))
        return { "1 day 02:03:04.000005", "-1 mons", "00:00:00", "~" };
    if (name == QLatin1String("smix"))
        return { "t2024-03-05T09:07:05", "t2024-03-05 09:07:05", "i1709629625", "i0", "r2460374.5",
                 "r45356.25", "~" };
    return {};
}

// A random value of the kind (never NULL; NULL and the edges come first).
inline QString randomValue(const Kind &kind, Db db, std::mt19937_64 &random)
{
    const auto below = [&](quint64 n) { return qint64(random() % n); };
    const auto digits = [&](int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar('0' + int(below(10)));
        return s;
    };
    const QString name = QLatin1String(kind.name);
    const QString sign = below(2) ? QStringLiteral("-") : QString();
    if (name == QLatin1String("i16"))
        return QString::number(below(65536) - 32768);
    if (name == QLatin1String("i32"))
        return QString::number(qint64(below(1ULL << 32)) - (1LL << 31));
    if (name == QLatin1String("i64"))
        return QString::number(qint64(random() >> 5) - (1LL << 58));
    if (name == QLatin1String("dec12"))
        return sign + QString::number(below(100000000)) + QLatin1Char('.') + digits(12);
    if (name == QLatin1String("dec38"))
        return sign + QString::number(below(9) + 1) + digits(int(below(27))) + QLatin1Char('.') + digits(10);
    if (name == QLatin1String("cents"))
        return QString::number(below(100000000)) + QLatin1Char('.') + digits(2);
    if (name == QLatin1String("f4") || name == QLatin1String("f8")) {
        // Decimal texts of many lengths and exponents; squares of doubles
        // (PostgreSQL's average keeps them) stay finite.
        return sign + QString::number(below(9) + 1) + QLatin1Char('.') + digits(int(below(16)))
            + QStringLiteral("e%1").arg(below(kind.cls == Cls::Float ? 60 : 300) - (kind.cls == Cls::Float ? 30 : 150));
    }
    if (name == QLatin1String("txt") || name == QLatin1String("clob") || name == QLatin1String("citext")) {
        // Letters, CJK, controls and characters past the first plane.
        static const uint pool[] = { 'a', 'Z', ' ', '\'', '"', '\\', '%', '|', 0x4E2D, 0x00E9, 0x0009,
                                     0x1F600, 0x20BB7, 0x10FFFD, 0x00A0, 0x200B };
        QVector<uint> chars;
        const int n = int(below(12));
        for (int i = 0; i < n; ++i) {
            const uint c = pool[below(std::size(pool))];
            if (!(db == Db::Pg && c == 0))
                chars << c;
        }
        return QString::fromUcs4(chars.constData(), chars.size());
    }
    if (name == QLatin1String("bool"))
        return below(2) ? QStringLiteral("true") : QStringLiteral("false");
    if (name == QLatin1String("date"))
        return QDate(1950, 1, 1).addDays(below(40000)).toString(QStringLiteral("yyyy-MM-dd"));
    if (name == QLatin1String("time"))
        return QStringLiteral("%1:%2:%3.%4").arg(below(24), 2, 10, QLatin1Char('0')).arg(below(60), 2, 10, QLatin1Char('0'))
            .arg(below(60), 2, 10, QLatin1Char('0')).arg(below(1000000), 6, 10, QLatin1Char('0'));
    if (name == QLatin1String("ts") || name == QLatin1String("sdt") || name == QLatin1String("tstz")) {
        const QString t = QDate(1950, 1, 1).addDays(below(40000)).toString(QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral(" %1:%2:%3.%4").arg(below(24), 2, 10, QLatin1Char('0')).arg(below(60), 2, 10, QLatin1Char('0'))
                  .arg(below(60), 2, 10, QLatin1Char('0')).arg(below(1000000), 6, 10, QLatin1Char('0'));
        return name == QLatin1String("tstz") ? t + QStringLiteral("+00") : t;
    }
    if (name == QLatin1String("uuid")) {
        QString h;
        for (int i = 0; i < 32; ++i)
            h += QString::number(below(16), 16);
        return h.left(8) + '-' + h.mid(8, 4) + '-' + h.mid(12, 4) + '-' + h.mid(16, 4) + '-' + h.mid(20);
    }
    if (name == QLatin1String("bits") || name == QLatin1String("varbit")) {
        QString b;
        const int n = name == QLatin1String("bits") ? 8 : int(below(12)) + 1;
        for (int i = 0; i < n; ++i)
            b += QChar('0' + int(below(2)));
        return b;
    }
    if (name == QLatin1String("blob")) {
        QString h;
        for (int i = 0, n = int(below(8)); i < n; ++i)
            h += QStringLiteral("%1").arg(below(256), 2, 16, QLatin1Char('0'));
        return h;
    }
    if (name == QLatin1String("arr"))
        return QStringLiteral("%1,%2").arg(below(100) - 50).arg(below(100));
    if (name == QLatin1String("json"))
        return QStringLiteral("{\"n\": %1}").arg(below(1000));
    if (name == QLatin1String("xml"))
        return QStringLiteral("<v>%1</v>").arg(below(1000));
    if (name == QLatin1String("intv"))
        return QStringLiteral("%1 days %2:00:00").arg(below(400)).arg(below(24));
    if (name == QLatin1String("smix")) {
        switch (below(3)) {
        case 0: return QStringLiteral("i%1").arg(below(2000000000));
        case 1: return QStringLiteral("r%1.%2").arg(below(3000000)).arg(digits(3));
        default: return QStringLiteral("t") + randomValue(s_kinds[12], db, random);
        }
    }
    return QString();
}

// A text as an SQL expression: quotes doubled, controls made by the
// database's character function so that a script line holds one statement.
inline QString textLiteral(const QString &value, Db db)
{
    const QString chr = db == Db::Sqlite ? QStringLiteral("char(%1)") : QStringLiteral("CHR(%1)");
    QStringList parts;
    QString run;
    for (const QChar c : value) {
        if (c.unicode() < 0x20) {
            parts << QLatin1Char('\'') + run + QLatin1Char('\'') << chr.arg(c.unicode());
            run.clear();
        } else {
            run += c == QLatin1Char('\'') ? QStringLiteral("''") : QString(c);
        }
    }
    parts << QLatin1Char('\'') + run + QLatin1Char('\'');
    return QLatin1Char('(') + parts.join(QStringLiteral(" || ")) + QLatin1Char(')');
}

// The logical value as an SQL expression of the kind on the database.
inline QString literal(const Kind &kind, Db db, const QString &v)
{
    if (v == QLatin1String("~"))
        return QStringLiteral("NULL");
    const QString q = QLatin1Char('\'') + QString(v).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    const QString type = QLatin1String(kind.type[int(db)]);
    switch (kind.cls) {
    case Cls::Int:
    case Cls::Decimal:
        // The smallest 64-bit integer has no literal of its own: its digits
        // read as a number one past the largest.
        if (v == QLatin1String("-9223372036854775808"))
            return QStringLiteral("(-9223372036854775807 - 1)");
        return v;
    case Cls::Double:
    case Cls::Float:
        if (db == Db::Sqlite)
            return v == QLatin1String("Infinity") ? QStringLiteral("9e999")
                : v == QLatin1String("-Infinity") ? QStringLiteral("-9e999") : v;
        return QStringLiteral("CAST(%1 AS %2)").arg(q, type);
    case Cls::Text:
        return textLiteral(v, db);
    case Cls::Bool:
        return db == Db::Sqlite ? QString(v == QLatin1String("true") ? "1" : "0") : v.toUpper();
    case Cls::Blob:
        return db == Db::Pg ? QStringLiteral("'\\x%1'::bytea").arg(v) : QStringLiteral("X'%1'").arg(v);
    case Cls::Stored:
        return v.startsWith(QLatin1Char('t')) ? textLiteral(v.mid(1), db) : v.mid(1);
    default:
        break;
    }
    if (db == Db::Sqlite)
        return q;
    if (QLatin1String(kind.name) == QLatin1String("arr")) {
        const QString items = v.isEmpty() ? QString() : v;
        return db == Db::Pg ? QStringLiteral("CAST(ARRAY[%1] AS INTEGER[])").arg(items)
                            : QStringLiteral("CAST(ARRAY[%1] AS INTEGER ARRAY)").arg(items);
    }
    if (QLatin1String(kind.name) == QLatin1String("bits") || QLatin1String(kind.name) == QLatin1String("varbit"))
        return QStringLiteral("B'%1'").arg(v);
    if (QLatin1String(kind.name) == QLatin1String("json") && db == Db::H2)
        return q + QStringLiteral(" FORMAT JSON");
    return QStringLiteral("CAST(%1 AS %2)").arg(q, type);
}

// How the database's client prints column c: hex for texts, every digit of
// a double, the wall clock of an instant in the session's (the worker's)
// zone.
inline QString render(const Kind &kind, Db db, const QString &c)
{
    const bool lite = db == Db::Sqlite;
    switch (kind.cls) {
    case Cls::Text:
        return lite ? QStringLiteral("hex(%1)").arg(c)
            : db == Db::H2 ? QStringLiteral("RAWTOHEX(%1)").arg(c)
                           : QStringLiteral("encode(convert_to(%1, 'UTF8'), 'hex')").arg(c);
    case Cls::Blob:
        return lite ? QStringLiteral("lower(hex(%1))").arg(c)
            : db == Db::H2 ? QStringLiteral("RAWTOHEX(%1)").arg(c) : QStringLiteral("encode(%1, 'hex')").arg(c);
    case Cls::Double:
    case Cls::Float:
    case Cls::Decimal:
        if (lite)
            return QStringLiteral("printf('%!.20g', %1)").arg(c);
        break;
    case Cls::TimestampTz:
        if (db == Db::H2)
            return QStringLiteral("CAST(CAST(%1 AS TIMESTAMP(6)) AS VARCHAR)").arg(c);
        break;
    case Cls::Stored:
        return QStringLiteral("typeof(%1) || ':' || CASE typeof(%1) WHEN 'real' THEN printf('%!.20g', %1) "
                              "WHEN 'text' THEN hex(%1) ELSE %1 END").arg(c);
    default:
        break;
    }
    return lite ? c : db == Db::H2 ? QStringLiteral("CAST(%1 AS VARCHAR)").arg(c) : QStringLiteral("CAST(%1 AS TEXT)").arg(c);
}


// ---- comparison of one figure ----

// A database's figure of one value: NULL, or its text as the client printed it.
struct Figure {
    bool null = true;
    QString text;
};

// A figure too wide for its cell wraps in the PDF: its lines stand above
// and below the row's tag. What they hold, marked as wrapped.
inline QString wrappedText(const QList<Row> &rows, int at)
{
    static const QRegularExpression tag(QStringLiteral("^\\s*[rs][0-9]+:"));
    const auto piece = [&](int i) {
        const QString line = i >= 0 && i < rows.size() && !rows.at(i).isEmpty() ? rows.at(i).at(0).text : QString();
        return line.trimmed().isEmpty() || tag.match(line).hasMatch() || line.contains(QLatin1Char(':')) ? QString() : line.trimmed();
    };
    QStringList lines;
    for (int i = at - 1; i >= at - 3 && !piece(i).isEmpty(); --i)
        lines.prepend(piece(i));
    for (int i = at + 1; i <= at + 3 && !piece(i).isEmpty(); ++i)
        lines.append(piece(i));
    return lines.isEmpty() ? QString() : QStringLiteral("<wrapped> ") + lines.join(QLatin1Char(' '));
}

// The text without the invisible format characters (zero-width spaces,
// joiners) that a PDF's text does not give back.
inline QString withoutFormatCharacters(const QString &text)
{
    QString out;
    for (const uint c : text.toUcs4()) {
        if (QChar::category(c) != QChar::Other_Format)
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

// A text the database printed as hex: of UTF-16 on H2, of UTF-8 elsewhere.
inline QString fromHex(Db db, const QString &hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    if (db != Db::H2)
        return QString::fromUtf8(bytes.constData(), bytes.size()); // a NUL too
    QString text;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(ushort((uchar(bytes.at(i)) << 8) | uchar(bytes.at(i + 1))));
    return text;
}

// Empty when the shown cell is the database's figure; else what it shows.
inline QString mismatch(Cls cls, Db db, const Figure &f, const Shown &s, const QString &exportName)
{
    const QString shownText = s.kind.isEmpty() || s.kind == QLatin1String("s") || s.kind == QLatin1String("blank")
        ? s.text : s.kind + QLatin1Char(':') + s.text;
    const bool pdf = exportName == QLatin1String("pdf");
    if (f.null) {
        // A NULL is an empty cell; in the workbook a text cell "" is an
        // empty text, not a NULL.
        if (s.text.isEmpty() && !(exportName == QLatin1String("xlsx") && s.kind == QLatin1String("s")))
            return QString();
        return s.kind == QLatin1String("s") && s.text.isEmpty() ? QStringLiteral("'' (a text)") : shownText;
    }
    const auto same = [&](const QString &want, const QString &got) { return want == got ? QString() : shownText; };
    switch (cls) {
    case Cls::Int:
    case Cls::Decimal:
        return same(exactDecimal(f.text), exactDecimal(s.text));
    case Cls::Double:
        return same(shortestDouble(f.text, false), exactDecimal(s.text));
    case Cls::Float:
        return same(shortestDouble(f.text, true), exactDecimal(s.text));
    case Cls::Bool: {
        const auto truth = [](QString t) {
            t = t.trimmed().toLower();
            return t == QLatin1String("1") || t == QLatin1String("t") || t == QLatin1String("true") ? QStringLiteral("true")
                : t == QLatin1String("0") || t == QLatin1String("f") || t == QLatin1String("false") ? QStringLiteral("false") : t;
        };
        // A workbook text "1" is no boolean.
        if (s.kind == QLatin1String("n"))
            return shownText;
        return same(truth(f.text), truth(s.text));
    }
    case Cls::Date:
    case Cls::Time:
    case Cls::Timestamp:
    case Cls::TimestampTz: {
        const QString want = dateTimeFields(f.text);
        if (want.isEmpty())
            return same(f.text, pdf ? s.text.trimmed() : s.text); // the database's own text
        // A workbook serial of sixteen digits holds a date-time to about a
        // microsecond: one either side is the same moment.
        if (s.kind == QLatin1String("n") && cls != Cls::Date)
            return serialMatches(s.text, want) ? QString() : shownText + QStringLiteral(" (") + serialFields(s.text, cls != Cls::Time, true) + QLatin1Char(')');
        QString got = s.kind == QLatin1String("n")
            ? serialFields(s.text, true, false) : dateTimeFields(s.text);
        if (cls == Cls::Date && got.endsWith(QLatin1String(" 00:00:00.000000")))
            got.chop(16);
        return same(want, got);
    }
    case Cls::Text: {
        QString want = fromHex(db, f.text);
        // The DOC leaves control characters out, and says so on standard
        // error.
        if (exportName == QLatin1String("doc"))
            want.remove(QRegularExpression(QStringLiteral("[\\x00-\\x08\\x0b-\\x1f]")));
        if (pdf)
            return same(withoutFormatCharacters(want).simplified(), withoutFormatCharacters(s.text).simplified());
        return same(want, s.text);
    }
    case Cls::Blob:
        return same(QStringLiteral("\\x") + f.text.toLower(), pdf ? s.text.trimmed() : s.text);
    case Cls::Stored: {
        const QString type = f.text.section(QLatin1Char(':'), 0, 0), value = f.text.section(QLatin1Char(':'), 1);
        if (type == QLatin1String("integer"))
            return same(exactDecimal(value), exactDecimal(s.text));
        if (type == QLatin1String("real"))
            return same(shortestDouble(value, false), exactDecimal(s.text));
        const QString text = fromHex(db, value);
        return same(text, pdf ? s.text.trimmed() : s.text);
    }
    case Cls::Other:
        return same(f.text, pdf ? s.text.trimmed() : s.text);
    }
    return QString();
}

inline QString tags(const QSet<int> &rows)
{
    QList<int> sorted(rows.begin(), rows.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList out;
    for (int k : sorted)
        out << QStringLiteral("r%1").arg(k);
    return QLatin1Char('{') + out.join(QLatin1Char(' ')) + QLatin1Char('}');
}

// The kind's class for one statistic on the database.
inline Cls statClass(const Kind &kind, Db db, int stat)
{
    if (stat == 0)
        return Cls::Int;
    if (stat == 5)
        return db == Db::Sqlite && kind.cls != Cls::Int ? Cls::Double : Cls::Decimal;
    // SQLite keeps its decimals as reals.
    if (db == Db::Sqlite && kind.cls == Cls::Decimal)
        return Cls::Double;
    // H2 averages integers of 32 bits and less as doubles.
    if (stat == 2 && db == Db::H2 && QByteArray(kind.name) != "i64" && kind.cls == Cls::Int)
        return Cls::Double;
    if (stat == 2 && (db == Db::Sqlite || kind.cls == Cls::Double || kind.cls == Cls::Float))
        return Cls::Double;
    // H2 sums reals as doubles.
    if (stat == 1 && kind.cls == Cls::Float && db == Db::H2)
        return Cls::Double;
    return kind.cls;
}

} // namespace Differential
