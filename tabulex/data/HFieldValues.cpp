#include "tabulex/data/HFieldValues.h"

#include "spreadsheet/model/HExactNumber.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <initializer_list>

#include "tabulex/template/HParamValue.h"

namespace HFieldValues {

QString queryFailedMessage(const QString &sourceName)
{
    return QStringLiteral("数据源查询失败：") + sourceName + QStringLiteral("。");
}

QString textFromBytes(const QByteArray &bytes)
{
    // QString::fromUtf8(QByteArray) would stop at a NUL, which a database
    // value may hold (an H2 array of texts); a null text is the NULL mark
    // the group keys and bound values go by, as for code 9 texts.
    if (bytes.isNull())
        return QString();
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

QString hexText(const QByteArray &bytes)
{
    return QStringLiteral("\\x") + QString::fromLatin1(bytes.toHex());
}

namespace {

// The Julian day of 1970-01-01.
constexpr qint64 EpochJulianDay = 2440588;
constexpr qint64 DayMs = 86400000;

} // namespace

QVariant dateOfDay(qint64 day)
{
    return QVariant(QDate::fromJulianDay(day + EpochJulianDay));
}

QVariant dateTimeOfWallMs(qint64 ms)
{
    qint64 day = ms / DayMs;
    qint64 rest = ms % DayMs;
    if (rest < 0) {
        rest += DayMs;
        --day;
    }
    const QDate date = QDate::fromJulianDay(day + EpochJulianDay);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(rest));
    const QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid() && local.date() == date && local.time() == time)
        return QVariant(local);
    return QVariant(dateTimeText(QDateTime(date, time, Qt::UTC)));
}

QString dateTimeText(const QDateTime &t)
{
    return t.toString(t.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                      : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString dateTimeCellText(const QString &text)
{
    // yyyy-MM-dd HH:mm:ss, and .zzz, with a blank or a T between date and
    // time.
    const auto digitsAt = [&text](std::initializer_list<int> at) {
        for (const int i : at) {
            if (!text.at(i).isDigit())
                return false;
        }
        return true;
    };
    const bool fraction = text.size() == 23 && text.at(19) == QLatin1Char('.')
            && digitsAt({ 20, 21, 22 });
    if ((text.size() != 19 && !fraction) || text.at(4) != QLatin1Char('-')
        || text.at(7) != QLatin1Char('-')
        || (text.at(10) != QLatin1Char(' ') && text.at(10) != QLatin1Char('T'))
        || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':')
        || !digitsAt({ 0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18 }))
        return text;
    QString shown = text.left(19);
    shown[10] = QLatin1Char(' ');
    return shown;
}

double floatAsShown(double widened)
{
    if (!std::isfinite(widened))
        return widened;
    const QByteArray text = HExactNumber::shortestText(float(widened)).toLatin1();
    return std::strtod(text.constData(), nullptr);
}

BlockKind blockKind(qint64 code, int flags)
{
    switch (code) {
    case 1:
        return (flags & ForceString) ? KindString : KindAnyText;
    case 2:
        return KindInt;
    case 3:
    case 12:
        return KindDouble;
    case 4:
        return KindDate;
    case 5:
        return KindDateTime;
    case 6:
        return KindBoolean;
    case 7:
        return KindBlob;
    case 8:
        return KindLong;
    case 11:
        return (flags & ClobAsString) ? KindString : KindClob;
    default:
        return KindString;
    }
}

bool plainUtf8(const char *data, int size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + (size > 0 ? size : 0);
    while (p < end) {
        const unsigned char b = *p;
        if (b >= 0x01 && b < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        char32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            cp = b & 0x07;
        } else {
            return false; // NUL, a continuation byte, C0, C1 or F5..FF
        }
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates, beyond U+10FFFF, the byte order mark
        // and noncharacters.
        if ((more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000) || cp > 0x10FFFF
            || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFEFF || (cp >= 0xFDD0 && cp <= 0xFDEF)
            || (cp & 0xFFFE) == 0xFFFE)
            return false;
        p += more + 1;
    }
    return true;
}

QString takeUniqueName(const QString &name, QSet<QString> &taken)
{
    QString unique = name;
    while (taken.contains(unique))
        unique += QLatin1Char('1');
    taken.insert(unique);
    return unique;
}

QStringList uniqueNames(const QStringList &names)
{
    QSet<QString> taken;
    QStringList out;
    out.reserve(names.size());
    for (const QString &name : names)
        out.append(takeUniqueName(name, taken));
    return out;
}

QList<FieldReference> fieldReferences(const QString &text)
{
    // Each name is one bracketed run without blanks or brackets, so two
    // references written without a blank between them are two.
    static const QRegularExpression re(
            QStringLiteral("\\[([^\\[\\]\\s]+)\\]\\.\\[([^\\[\\]\\s]+)\\]"));
    QList<FieldReference> refs;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        FieldReference ref;
        const QRegularExpressionMatch m = it.next();
        ref.start = m.capturedStart(0);
        ref.match = m.captured(0);
        ref.source = m.captured(1);
        ref.field = m.captured(2);
        refs.append(ref);
    }
    return refs;
}

namespace {

QString scriptLiteral(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    {
        // Every digit kept; a negative one is one operand.
        const QString text = v.toString();
        return text.startsWith(QLatin1Char('-')) ? QLatin1Char('(') + text + QLatin1Char(')')
                                                 : text;
    }
    case QMetaType::Double:
        return HParamValue::scriptNumber(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return HParamValue::scriptString(v.toString());
    }
}

template <class Literal> QString joined(const QList<QVariant> &values, Literal literal)
{
    QString out;
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += literal(values.at(i));
    }
    return out;
}

} // namespace

HBoundValue boundValue(const QVariant &v, qint64 code)
{
    // Numbers, booleans and dates: the loader's empty text is their NULL.
    const bool textField = !((code >= 2 && code <= 8) || code == 12) || code == 7;
    if (!v.isValid() || v.isNull()
        || (!textField && v.userType() == QMetaType::QString && v.toString().isEmpty()))
        return { HBoundValue::Null, QString() };
    switch (v.userType()) {
    case QMetaType::Bool:
        return HBoundValue::boolean(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return { HBoundValue::Integer, v.toString() };
    case QMetaType::ULongLong:
        return HBoundValue::number(v.toString());
    case QMetaType::Double: {
        // A 4-byte float is held as the double of its shortest text (1.1),
        // which its column holds no row of: the database compares the
        // stored float widened (1.100000023841858), so that goes in.
        const double d = code == 12 ? double(float(v.toDouble())) : v.toDouble();
        if (std::isnan(d))
            return { HBoundValue::Double, QStringLiteral("NaN") };
        if (std::isinf(d))
            return { HBoundValue::Double, d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity") };
        return { HBoundValue::Double, QLocale::c().toString(d, 'g', QLocale::FloatingPointShortest) };
    }
    case QMetaType::QDate:
        return { HBoundValue::Date, v.toDate().toString(Qt::ISODate) };
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return { HBoundValue::Time,
                 t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss")) };
    }
    case QMetaType::QDateTime:
        return { HBoundValue::DateTime, dateTimeText(v.toDateTime()) };
    case QMetaType::QString: {
        const QString text = v.toString();
        // Bytes are kept as their database hex form, "\\x" and two digits a
        // byte.
        if (code == 7 && text.startsWith(QLatin1String("\\x"))) {
            static const QRegularExpression hex(QStringLiteral("^(?:[0-9a-fA-F]{2})*$"));
            const QString digits = text.mid(2);
            if (hex.match(digits).hasMatch())
                return { HBoundValue::Binary, digits };
        }
        // A decimal that no double holds is kept as its exact text.
        if (code == 3 && HParamValue::isNumberText(text))
            return HBoundValue::number(text);
        // A date-time that only its text holds (finer than milliseconds,
        // with the offset of a repeated hour, a skipped wall clock) is the
        // database's own text: it goes in with every digit. Any other text
        // of a date field, SQLite's stored forms among them, goes in as
        // stored.
        static const QRegularExpression dateTime(QStringLiteral(
                "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d(?:\\.\\d{1,9})?(?:[+-]\\d\\d(?::\\d\\d){0,2})?$"));
        if (code == 5 && dateTime.match(text).hasMatch())
            return { HBoundValue::DateTime, text };
        return HBoundValue::ofText(text);
    }
    default:
        return HBoundValue::ofText(v.toString());
    }
}

QString joinForScript(const QList<QVariant> &values)
{
    return joined(values, scriptLiteral);
}

HQueryLiteral queryLiteral(const QList<QVariant> &values, qint64 code)
{
    HQueryLiteral literal;
    literal.values.reserve(values.size());
    for (const QVariant &v : values)
        literal.values.append(boundValue(v, code));
    literal.script = joinForScript(values);
    return literal;
}

} // namespace HFieldValues
