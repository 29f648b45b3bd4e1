#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HExactNumber.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QRegExp>
#include <QtAlgorithms>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

// ---- Live-object counter ----

// Both are constant-initialised (QMutex has a constexpr constructor), so they
// are ready before any static constructor of the process runs and stay usable
// while static destructors call minusMallocCount().
qint64 g_mallocCount = 0;
static QMutex mallocCountMut; // guards g_mallocCount

void addMallocCount()
{
    QMutexLocker locker(&mallocCountMut);
    ++g_mallocCount;
}

void minusMallocCount()
{
    QMutexLocker locker(&mallocCountMut);
    --g_mallocCount;
}

qint64 mallocCount()
{
    QMutexLocker locker(&mallocCountMut);
    return g_mallocCount;
}

// ---- Column letters and colours ----

QString itos_27(int n)
{
    QString letters;
    while (n >= 1) {
        letters.prepend(QChar('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return letters;
}

int stoi_27(const QString &letters)
{
    // Characters are not validated: each counts as its Latin-1 byte read as a
    // signed char, minus 64 (characters above U+00FF read as 0, so -64). Unsigned
    // arithmetic keeps an overlong text from overflowing into undefined behaviour.
    quint32 value = 0;
    for (const QChar c : letters) {
        const int digit = int(static_cast<signed char>(c.toLatin1())) - 64;
        value = value * 26u + quint32(digit);
    }
    return int(value);
}

QString colorToString(unsigned int argb)
{
    return QString::asprintf("#%02x%02x%02x%02x", (argb >> 16) & 0xffu, (argb >> 8) & 0xffu,
        argb & 0xffu, (argb >> 24) & 0xffu);
}

// ---- Number texts ----

namespace {

// True when v lies exactly halfway between two texts of eight decimals
// (v times 10^8 ends in .5): there the library's fixed printing rounds to
// the even last digit, ours away from zero.
bool halfwayAtEightDecimals(double v)
{
    int exponent = 0;
    const double fraction = std::frexp(v, &exponent);
    const auto mantissa = quint64(std::llabs(qint64(std::ldexp(fraction, 53))));
    // v = odd * 2^(exponent - 53 + trailing zeros); 10^8 = 5^8 * 2^8.
    return mantissa != 0 && exponent - 53 + int(qCountTrailingZeroBits(mantissa)) == -9;
}

} // namespace

QString cutZeroInEnd(double v)
{
    // One text in a block of its size: a report formats a number per cell.
    char buffer[32];
    if (v == std::floor(v)) {
        // Whole values outside the 64-bit range (and infinities) cannot be
        // converted to qint64; print them without decimals instead.
        constexpr double limit = 9223372036854775808.0; // 2^63
        if (v >= -limit && v < limit) {
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, qint64(v)).ptr;
            return QString::fromLatin1(buffer, int(end - buffer));
        }
        return compactText(QString::number(v, 'f', 0));
    }
    // A finite value with a fraction stays under 2^52: at most 16 digits,
    // a sign, the point and eight decimals.
    if (std::isfinite(v) && !halfwayAtEightDecimals(v)) {
        const auto printed =
                std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 8);
        if (printed.ec == std::errc()) {
            const char *end = printed.ptr;
            while (end[-1] == '0')
                --end;
            if (end[-1] == '.')
                --end;
            return QString::fromLatin1(buffer, int(end - buffer));
        }
    }
    QString text = QString::number(v, 'f', 8);
    if (text.contains(QLatin1Char('.'))) {
        int end = text.size();
        while (end > 0 && text.at(end - 1) == QLatin1Char('0'))
            --end;
        if (end > 0 && text.at(end - 1) == QLatin1Char('.'))
            --end;
        text.truncate(end);
    }
    return compactText(text);
}

QString compactText(const QString &text)
{
    if (text.capacity() <= text.size())
        return text;
    return QString(text.constData(), text.size());
}

// ---- Brackets ----

bool matchBrackets(
    const QString &s, int start, const QChar &open, const QChar &close, int &first, int &last)
{
    first = -1;
    last = -1;
    if (start < 0 || start >= s.size())
        return false;
    int depth = 0;
    for (int i = start; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == open) {
            if (first < 0)
                first = i;
            ++depth;
        } else if (c == close) {
            // a closing bracket before any opening one: nothing to match
            if (depth == 0)
                break;
            if (--depth == 0) {
                last = i;
                break;
            }
        }
    }
    return first >= 0 && last >= 0;
}

bool isMatchBrackets(const QString &s, int start, const QChar &open, const QChar &close)
{
    if (start < 0 || start >= s.size())
        return false;
    int depth = 0;
    for (int i = start; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == open) {
            ++depth;
        } else if (c == close) {
            if (depth == 0)
                return false;
            --depth;
        }
    }
    return depth == 0;
}

qint64 processResidentBytes()
{
    // Read around every formula the script engine evaluates: the file stays
    // open, so a call is one read instead of an open, a read and a close. A
    // forked child opens its own (the descriptor it inherits reads its parent).
    static QMutex s_mutex;
    static int s_fd = -1;
    static pid_t s_pid = 0;
    char text[64];
    ssize_t got = 0;
    {
        QMutexLocker locker(&s_mutex);
        const pid_t pid = ::getpid();
        if (s_fd < 0 || s_pid != pid) {
            s_fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
            s_pid = pid;
        }
        if (s_fd < 0)
            return 0;
        got = ::pread(s_fd, text, sizeof text - 1, 0);
    }
    if (got <= 0)
        return 0;
    text[got] = '\0';
    long long size = 0;
    long long resident = 0;
    if (std::sscanf(text, "%lld %lld", &size, &resident) != 2)
        return 0;
    return qint64(resident) * qint64(::sysconf(_SC_PAGESIZE));
}

bool searchPairOfChar(
    const QString &s, const QChar &open, const QChar &close, int start, int &first, int &last)
{
    // indexOf() counts a negative start from the end; that is not a position here.
    if (start < 0)
        return false;
    const int pos = s.indexOf(open, start);
    if (pos < 0)
        return false;
    first = pos;
    int depth = 0;
    for (int i = pos + 1; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == close) {
            if (depth == 0) {
                last = i;
                return true;
            }
            --depth;
        }
        if (c == open)
            ++depth;
    }
    return false;
}

// ---- Typed values of fetched texts ----

namespace {

// A decimal text's digits without leading and trailing zeros and the power
// of ten of its first digit, signed: "-0.0120" and "-1.2e-2" give the same.
// Empty for text that is no plain or exponent decimal.
QString decimalKey(const QString &text)
{
    QString digits;
    int point = -1;
    int i = 0;
    const int n = text.size();
    const bool negative = n > 0 && text.at(0) == QLatin1Char('-');
    if (n > 0 && (text.at(0) == QLatin1Char('-') || text.at(0) == QLatin1Char('+')))
        ++i;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.') && point < 0)
            point = digits.size();
        else if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
        else
            break;
    }
    int exponent = 0;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        bool ok = false;
        exponent = text.mid(i + 1).toInt(&ok);
        if (!ok)
            return QString();
        i = n;
    }
    if (i != n || digits.isEmpty())
        return QString();
    int whole = (point < 0 ? digits.size() : point) + exponent;
    int lead = 0;
    while (lead < digits.size() && digits.at(lead) == QLatin1Char('0'))
        ++lead;
    if (lead == digits.size())
        return QStringLiteral("0");
    digits = digits.mid(lead);
    whole -= lead;
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return (negative ? QStringLiteral("-") : QString()) + digits + QLatin1Char('e')
        + QString::number(whole);
}

} // namespace

QVariant convertStrToVar(const QString &s, int type)
{
    // Columns without a value keep an empty text rather than a zero, so that
    // a missing number does not print as 0.
    const bool empty = s.isEmpty();
    switch (type) {
    case 2:
    case 8:
        return empty ? QVariant(QStringLiteral("")) : QVariant(s.toLongLong());
    case 3:
    case 12: {
        if (empty)
            return QVariant(QStringLiteral(""));
        // A decimal with more digits than a double keeps stays its exact text.
        const double d = s.toDouble();
        if (std::isfinite(d) && s.size() > 15
            && decimalKey(QString::number(d, 'g', QLocale::FloatingPointShortest)) != decimalKey(s)
            && !decimalKey(s).isEmpty())
            return QVariant(s);
        return QVariant(d);
    }
    case 4: {
        // yyyy-MM-dd; a value no date holds comes as the database's text.
        if (empty)
            return QVariant(QDate());
        const QDate d = QDate::fromString(s, Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant(s);
    }
    case 5: {
        // The wall clock as yyyy-MM-dd HH:mm:ss.zzz, read as local fields.
        if (empty)
            return QVariant(QDateTime());
        const QDateTime t = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return t.isValid() ? QVariant(t) : QVariant(s);
    }
    case 6:
        return empty ? QVariant(QStringLiteral("")) : QVariant(s == QLatin1String("1"));
    // Code 9 is a short text (VARCHAR) or a time: every character is kept
    // ("2.50", "v1.0" stay as they are; decimals come as code 3).
    default:
        return QVariant(s);
    }
}

// ---- Text tests and quoting ----

void replaceSpeicalStr(QString &s, const QString &before, const QString &after)
{
    s.replace(before, after, Qt::CaseSensitive);
}

bool strIsNumber(const QString &s)
{
    // One expression for the whole process; callers share it, so this
    // function is meant for one thread at a time.
    static QRegExp expression(
        QStringLiteral("-*[1-9]+[0-9]*(.*[0-9]+)"), Qt::CaseSensitive, QRegExp::RegExp);
    expression.setMinimal(true);
    return expression.exactMatch(s);
}

bool isNumber(const QString &s)
{
    int digits = 0;
    int points = 0;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.'))
            ++points;
        else if (!(c == QLatin1Char('-') && i == 0))
            return false;
    }
    return digits > 0 && points <= 1;
}

bool isEnglishOrChinese(const QString &s)
{
    for (const QChar c : s) {
        const ushort u = c.unicode();
        const bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        const bool ideograph = u >= 0x4E00 && u <= 0x9FA5;
        if (!letter && !ideograph)
            return false;
    }
    return true;
}

// Whether s is one complete single-quoted literal: quoted at both ends and
// every quote inside doubled.
static bool isQuotedLiteral(const QString &s)
{
    const QChar quote = QLatin1Char('\'');
    if (s.size() < 2 || s.front() != quote || s.back() != quote)
        return false;
    const int end = s.size() - 1;
    for (int i = 1; i < end; ++i) {
        if (s.at(i) != quote)
            continue;
        if (i + 1 >= end || s.at(i + 1) != quote)
            return false;
        ++i;
    }
    return true;
}

QString insertQuotation(const QString &s)
{
    if (s.isEmpty())
        return QStringLiteral("''");
    if (isNumber(s) || isQuotedLiteral(s))
        return s;
    QString escaped = s;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// ---- Rounding ----

double round_off(double x, int n)
{
    // The decimal a reader sees is rounded, not the binary value behind it:
    // the shortest text that reads back as x (1.005, not 1.00499999...),
    // cut to n decimals with halves away from zero, as the readers of an
    // exported workbook round its number formats.
    if (!std::isfinite(x) || x == 0)
        return x == 0 ? 0.0 : x;
    // Far from a half the binary value rounds as its decimal does: the
    // product's error stays below 1e-7 for magnitudes under 1e9.
    if (n >= 0 && n <= 15) {
        const double scaled = std::fabs(x) * std::pow(10.0, n);
        if (scaled < 1e9 && std::fabs(scaled - std::floor(scaled) - 0.5) > 1e-6) {
            const double whole = std::floor(scaled + 0.5);
            return whole == 0 ? 0.0 : std::copysign(whole * std::pow(10.0, -n), x);
        }
    }
    char text[48];
    const auto printed =
        std::to_chars(text, text + sizeof text, x, std::chars_format::scientific);
    if (printed.ec != std::errc())
        return x;
    // text: [-]d[.ddd]e(+|-)dd
    const char *p = text;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[24];
    int count = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    // The exponent of the first digit; the text has no terminating NUL.
    const char *sign = p + 1;
    if (sign < printed.ptr && *sign == '+')
        ++sign;
    int exponent = 0;
    std::from_chars(sign, printed.ptr, exponent);
    // Digits kept: those down to the n-th decimal.
    const long long keep = (long long)exponent + n + 1;
    if (keep >= count)
        return x;
    if (keep < 0)
        return 0.0;
    bool up = digits[keep] >= '5';
    int kept = int(keep);
    // Carry the rounding up through the kept digits; a carry out of the
    // first digit adds a leading 1.
    char rounded[26];
    rounded[0] = '0';
    std::copy(digits, digits + kept, rounded + 1);
    for (int i = kept; up && i >= 0; --i) {
        if (rounded[i] == '9') {
            rounded[i] = '0';
        } else {
            ++rounded[i];
            up = false;
        }
    }
    if (std::all_of(rounded, rounded + kept + 1, [](char c) { return c == '0'; }))
        return 0.0; // a negative value that rounds to nothing is 0, not -0 ("-0.00")
    // rounded[0..kept] times 10^-n.
    char back[48];
    char *end = back;
    if (negative)
        *end++ = '-';
    end = std::copy(rounded, rounded + kept + 1, end);
    *end++ = 'e';
    end = std::to_chars(end, back + sizeof back, -n).ptr;
    double value = 0;
    std::from_chars(back, end, value);
    return value;
}

QString notFiniteText(double x)
{
    if (std::isnan(x))
        return QStringLiteral("NaN");
    return x < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

bool isMoreOneDecimalDigits(double x)
{
    // 0/0 and inf/inf give not-a-number, which compares false.
    const double tenfold = 10.0 * x;
    return tenfold / std::round(tenfold) > 0;
}

// ---- Lists ----

QString getStringFromStringList(const QStringList &list, const QChar &sep)
{
    return list.join(sep);
}

QStringList getStringListFromString(const QString &s, const QChar &sep)
{
    if (s.isEmpty())
        return QStringList(QString());
    QStringList items = s.split(sep, Qt::KeepEmptyParts);
    // the rest after the last separator counts only when it holds something
    if (items.size() > 1 && items.last().isEmpty())
        items.removeLast();
    return items;
}

QSet<QString> getStringListFromString1(const QString &s, const QChar &sep)
{
    const QStringList items = getStringListFromString(s, sep);
    return QSet<QString>(items.cbegin(), items.cend());
}

QList<QVariant> partString(const QString &s)
{
    QList<QVariant> parts;
    const QStringList items = s.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString &item : items)
        parts.append(QVariant(item));
    return parts;
}

void getDoubleListFromString(const QString &s, QList<double> &out)
{
    QStringList items = s.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (items.last().isEmpty())
        items.removeLast();
    for (const QString &item : qAsConst(items))
        out.append(item.toDouble());
}

// ---- Versions, Base64, cell references ----

bool compareVerNo(const QString &a, const QString &b)
{
    const int aMajor = a.section(QLatin1Char('.'), 0, 0).toInt();
    const int bMajor = b.section(QLatin1Char('.'), 0, 0).toInt();
    if (aMajor != bMajor)
        return aMajor < bMajor;
    const int aMinor = a.section(QLatin1Char('.'), 1, 1).toInt();
    const int bMinor = b.section(QLatin1Char('.'), 1, 1).toInt();
    return !(bMinor < aMinor);
}

bool isBase64(QByteArray &bytes)
{
    // Hexadecimal picture text is written in lower case, so one capital
    // letter near the start is enough to tell Base64 from it.
    const int n = qMin(bytes.size(), 52);
    for (int i = 0; i < n; ++i) {
        if (bytes.at(i) >= 'A' && bytes.at(i) <= 'Z')
            return true;
    }
    return false;
}

bool searchCellIndexStr(const QString &s, int start, int *first, int *last)
{
    if (start < 0 || start >= s.size())
        return false;
    if (first)
        *first = -1;
    if (last)
        *last = -1;
    int candidate = -1;
    bool digitsSeen = false;
    for (int i = start; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            if (candidate < 0) {
                candidate = i;
                digitsSeen = false;
            } else if (digitsSeen) {
                // letters after digits (A1B) are no reference, nor a new start
                candidate = -1;
            }
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            if (candidate >= 0)
                digitsSeen = true;
        } else if (candidate >= 0) {
            // "(" after letters and digits is a function call such as LOG10(
            if (digitsSeen && c != QLatin1Char('(')) {
                if (first)
                    *first = candidate;
                if (last)
                    *last = i - 1;
                return true;
            }
            candidate = -1;
        }
    }
    return false;
}

// ---- Amount in Chinese capital numerals ----

QString NumberToRMB(double amount)
{
    HDecimal exact;
    if (!HDecimal::ofDouble(amount, exact))
        return NumberToRMB(HDecimal());
    return NumberToRMB(exact);
}

QString NumberToRMB(const HDecimal &amount)
{
    const QString numerals = QStringLiteral("零壹贰叁肆伍陆柒捌玖"); // indexed by digit value
    const auto numeral = [&numerals](int digit) { return QString(numerals.at(digit)); };

    // Cents as the reader sees them, rounded half away from zero: 1.005 is
    // 1.01. A negative amount that rounds to 0.00 is no debt.
    const HDecimal cents = amount.rounded(2);
    if (cents.sign() < 0)
        return QStringLiteral("负") + NumberToRMB(-cents);
    const QString text = cents.text();
    const int point = text.indexOf(QLatin1Char('.'));
    const QString integerText = text.left(point);
    const int count = integerText == QLatin1String("0") ? 0 : integerText.size();
    const auto digitOf = [&](int place) { return integerText.at(count - 1 - place).unicode() - '0'; };

    // Groups of four digits from the units up: group 1 closes with "万",
    // every even group g with "亿" g/2 times (10^12 is 壹万亿, 10^16 壹亿亿),
    // written when its eight-digit block holds a digit. A "零" stands for the
    // zeros between two written digits, however many and across groups.
    QString yuan;
    bool zeroPending = false;
    bool groupSet = false; // the current group holds a digit
    bool upperSet = false; // the group above the current even group holds one
    static const char *const smallUnits[] = { "", "拾", "佰", "仟" };
    for (int place = count - 1; place >= 0; --place) {
        const int digit = digitOf(place);
        if (digit != 0) {
            if (zeroPending)
                yuan += numeral(0);
            zeroPending = false;
            yuan += numeral(digit) + QString::fromUtf8(smallUnits[place % 4]);
            groupSet = true;
        } else if (!yuan.isEmpty()) {
            zeroPending = true;
        }
        if (place % 4 != 0 || place == 0)
            continue;
        const int group = place / 4;
        if (group % 2 == 1) {
            if (groupSet)
                yuan += QStringLiteral("万");
            upperSet = groupSet;
        } else {
            if (groupSet || upperSet)
                yuan += QString(group / 2, QChar(0x4EBF)); // 亿
            upperSet = false;
        }
        groupSet = false;
    }

    // Decimals: tenths ("角") and hundredths ("分").
    const int tenths = text.at(point + 1).unicode() - '0';
    const int hundredths = text.at(point + 2).unicode() - '0';
    QString decimals;
    if (tenths != 0)
        decimals = numeral(tenths) + QStringLiteral("角");
    else if (hundredths != 0)
        decimals = numeral(0);
    if (hundredths != 0)
        decimals += numeral(hundredths) + QStringLiteral("分");

    // Under one yuan only the jiao and fen are written (伍角, 壹分); nothing at
    // all is 零元整.
    if (yuan.isEmpty() && !decimals.isEmpty())
        return tenths != 0 ? decimals : numeral(hundredths) + QStringLiteral("分");
    QString result = (yuan.isEmpty() ? numeral(0) : yuan) + QStringLiteral("元") + decimals;
    if (hundredths == 0)
        result += QStringLiteral("整");
    return result;
}
