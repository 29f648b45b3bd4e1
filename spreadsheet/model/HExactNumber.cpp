/*
 * Turns doubles, floats and decimal texts into exact decimals, computes with them on GMP integers
 * and writes them back as text. A floating value goes through its shortest round-trip text into
 * parse, so the arithmetic sees the digits a reader sees and not the binary expansion. Operations
 * bring both operands to integers at a common scale, and roundedQuotient is the one place where
 * digits are dropped, for rounded and divided alike. Scales of results are not trimmed; valueText
 * removes trailing zeros only in what it prints.
 */
#include "spreadsheet/model/HExactNumber.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Digits and exponent of to_chars' shortest scientific text ("-1.2345e-07")
// written plain or with an exponent.
QString fromScientific(const char *begin, const char *end)
{
    QString out;
    const char *p = begin;
    if (*p == '-') {
        out += QLatin1Char('-');
        ++p;
    }
    std::string digits;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so a "+" after the "e" is stepped over.
    if (p < end)
        std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    if (digits == "0")
        return QStringLiteral("0");
    const int n = int(digits.size());
    // The exponent is the place of the first digit: "1.234e-06" gets 5 zeros after "0." and
    // becomes 0.000001234, "1e+20" gets 20 zeros appended, and "3.99e+01" is split after 2 digits
    // into 39.9.
    if (exponent >= -6 && exponent < 21) {
        if (exponent < 0) {
            out += QLatin1String("0.");
            out += QString(-exponent - 1, QLatin1Char('0'));
            out += QLatin1String(digits.c_str());
        } else if (exponent + 1 >= n) {
            out += QLatin1String(digits.c_str());
            out += QString(exponent + 1 - n, QLatin1Char('0'));
        } else {
            out += QLatin1String(digits.c_str(), exponent + 1);
            out += QLatin1Char('.');
            out += QLatin1String(digits.c_str() + exponent + 1);
        }
        return out;
    }
    out += QLatin1Char(digits[0]);
    if (n > 1) {
        out += QLatin1Char('.');
        out += QLatin1String(digits.c_str() + 1);
    }
    out += QLatin1Char('e');
    out += exponent < 0 ? QLatin1Char('-') : QLatin1Char('+');
    out += QString::number(std::abs(exponent));
    return out;
}

template <class Float> QString shortest(Float v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Negative zero compares equal to 0 too, so its sign is dropped here.
    if (v == 0)
        return QStringLiteral("0");
    // The longest shortest form of a double, such as "-2.2250738585072014e-308", takes 24
    // characters, so to_chars cannot run out of room.
    char buffer[64];
    const auto printed =
            std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
    return fromScientific(buffer, printed.ptr);
}

mpz_class powerOfTen(int n)
{
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, unsigned(n));
    return p;
}

// Number of decimal digits of |m|, 0 for zero.
int digitCount(const mpz_class &m)
{
    if (sgn(m) == 0)
        return 0;
    std::string s = mpz_class(abs(m)).get_str(10);
    return int(s.size());
}

// q = a / b rounded half away from zero (b != 0).
mpz_class roundedQuotient(const mpz_class &a, const mpz_class &b)
{
    mpz_class q, r;
    // Truncates toward zero and leaves a remainder with the sign of a. The step away from zero
    // takes its sign from the operands because q may be 0: -1 / 2 gives q = 0, r = -1 and ends as
    // -1.
    mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    mpz_class twice = abs(r) * 2;
    if (cmp(twice, abs(b)) >= 0)
        q += (sgn(a) * sgn(b) < 0) ? -1 : 1;
    return q;
}

} // namespace

namespace HExactNumber {

QString shortestText(double v)
{
    return shortest(v);
}

QString shortestText(float v)
{
    return shortest(v);
}

} // namespace HExactNumber

// Writes out only on success; after a false return it still holds its earlier value.
bool HDecimal::parse(QStringView text, HDecimal &out)
{
    int i = 0;
    const int n = int(text.size());
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    std::string digits;
    int scale = 0;
    bool point = false;
    bool any = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            if (int(digits.size()) >= MaxDigits)
                return false;
            // Leading zeros are not kept: they hold no digit of the value.
            if (!(digits.empty() && c == QLatin1Char('0')))
                digits += char(c.unicode());
            if (point)
                ++scale;
            any = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return false;
    long exponent = 0;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            expNegative = text[i] == QLatin1Char('-');
            ++i;
        }
        bool expAny = false;
        for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
            exponent = exponent * 10 + (text[i].unicode() - '0');
            // Tested after each digit, so a long run of exponent digits is refused before it can
            // overflow.
            if (exponent > MaxExponent)
                return false;
            expAny = true;
        }
        if (!expAny)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return false;
    // Stays 0 when the text had only zeros, since set_str refuses an empty string.
    mpz_class mantissa;
    if (!digits.empty())
        mantissa.set_str(digits, 10);
    // "1.5e3" has mantissa 15 and scale 1 - 3 = -2, so it is stored as 1500 at scale 0. The digit
    // count is checked before multiplying, which keeps a short text from growing past MaxDigits.
    long newScale = long(scale) - exponent;
    if (newScale < 0) {
        if (sgn(mantissa) != 0 && digitCount(mantissa) - newScale > MaxDigits)
            return false;
        mantissa *= powerOfTen(int(-newScale));
        newScale = 0;
    } else if (newScale > MaxDigits) {
        return false;
    }
    if (negative)
        mantissa = -mantissa;
    out = HDecimal(mantissa, int(newScale));
    return true;
}

HDecimal HDecimal::ofInteger(qint64 v)
{
    mpz_class m;
    mpz_set_si(m.get_mpz_t(), long(v));
    return HDecimal(m, 0);
}

bool HDecimal::ofDouble(double v, HDecimal &out)
{
    return std::isfinite(v) && parse(HExactNumber::shortestText(v), out);
}

// Uses the float overload: widening 1.1f to double first would bring in digits such as 1.10000002.
bool HDecimal::ofFloat(float v, HDecimal &out)
{
    return std::isfinite(v) && parse(HExactNumber::shortestText(v), out);
}

QString HDecimal::text() const
{
    std::string digits = mpz_class(abs(m_mantissa)).get_str(10);
    // Leaves at least one digit before the point: mantissa 5 at scale 2 is padded to "005" and
    // becomes "0.05". The sign goes in last so that it precedes the padding.
    if (int(digits.size()) <= m_scale)
        digits.insert(0, std::string(size_t(m_scale) - digits.size() + 1, '0'));
    if (m_scale > 0)
        digits.insert(digits.size() - size_t(m_scale), 1, '.');
    if (sgn(m_mantissa) < 0)
        digits.insert(0, 1, '-');
    return QString::fromLatin1(digits.c_str(), int(digits.size()));
}

QString HDecimal::valueText() const
{
    mpz_class m = m_mantissa;
    int scale = m_scale;
    // Zero is divisible by 10 at every step, so the scale bound is what ends the loop for it.
    while (scale > 0 && mpz_divisible_ui_p(m.get_mpz_t(), 10)) {
        m /= 10;
        --scale;
    }
    return HDecimal(m, scale).text();
}

HDecimal HDecimal::rounded(int decimals) const
{
    if (decimals >= m_scale)
        return HDecimal(scaledTo(decimals), decimals);
    // 2.675 at 2 decimals is 2675 / 10, rounded to 268. With negative decimals the quotient is
    // scaled up again, as the scale must not go below 0: 1250 at -2 gives 13, then 1300.
    const mpz_class q = roundedQuotient(m_mantissa, powerOfTen(m_scale - decimals));
    if (decimals >= 0)
        return HDecimal(q, decimals);
    return HDecimal(q * powerOfTen(-decimals), 0);
}

bool HDecimal::toInt64(qint64 &v) const
{
    mpz_class whole = m_mantissa;
    if (m_scale > 0) {
        const mpz_class p = powerOfTen(m_scale);
        if (!mpz_divisible_p(whole.get_mpz_t(), p.get_mpz_t()))
            return false;
        whole /= p;
    }
    if (!whole.fits_slong_p())
        return false;
    v = qint64(whole.get_si());
    return true;
}

double HDecimal::toDouble() const
{
    // strtod rounds a decimal text correctly.
    const QByteArray latin = text().toLatin1();
    return std::strtod(latin.constData(), nullptr);
}

// A scale below m_scale returns the mantissa unchanged, which would then be read wrongly; callers
// pass at least their own scale.
mpz_class HDecimal::scaledTo(int scale) const
{
    return scale > m_scale ? mpz_class(m_mantissa * powerOfTen(scale - m_scale)) : m_mantissa;
}

HDecimal HDecimal::operator+(const HDecimal &other) const
{
    const int scale = std::max(m_scale, other.m_scale);
    return HDecimal(scaledTo(scale) + other.scaledTo(scale), scale);
}

HDecimal HDecimal::operator-(const HDecimal &other) const
{
    const int scale = std::max(m_scale, other.m_scale);
    return HDecimal(scaledTo(scale) - other.scaledTo(scale), scale);
}

HDecimal HDecimal::operator*(const HDecimal &other) const
{
    // Exact without aligning: 1.5 * 0.25 is 15 * 25 = 375 at scale 3. Scales add up, so chained
    // products keep growing.
    return HDecimal(m_mantissa * other.m_mantissa, m_scale + other.m_scale);
}

HDecimal HDecimal::operator-() const
{
    return HDecimal(-m_mantissa, m_scale);
}

HDecimal HDecimal::divided(const HDecimal &divisor, int scale) const
{
    if (divisor.isZero())
        return HDecimal();
    // this / divisor = (m1 * 10^-s1) / (m2 * 10^-s2); at `scale` decimals
    // the mantissa is m1 * 10^(scale - s1 + s2) / m2.
    const int shift = scale - m_scale + divisor.m_scale;
    mpz_class a = m_mantissa;
    mpz_class b = divisor.m_mantissa;
    // A negative shift enlarges the divisor instead of cutting the dividend, so rounding happens
    // once: 1.25 / 1 at 1 decimal is 125 / 10, giving 1.3.
    if (shift >= 0)
        a *= powerOfTen(shift);
    else
        b *= powerOfTen(-shift);
    return HDecimal(roundedQuotient(a, b), scale);
}

namespace {

// The weight of |d|'s leading digit in base 10000 and that digit: 123456.7
// has weight 1 and leading digit 12.
void baseTenThousandLead(const mpz_class &mantissa, int scale, int &weight, long &first)
{
    const int position = digitCount(mantissa) - 1 - scale; // of the leading decimal digit
    // Rounds down for negative positions too, where plain division would round toward zero. 0.05
    // has position -2, hence weight -1 and leading digit 500. The mantissa must not be zero.
    weight = position >= 0 ? position / 4 : -((-position + 3) / 4);
    const int shift = scale + 4 * weight;
    mpz_class lead = abs(mantissa);
    if (shift >= 0)
        lead /= powerOfTen(shift);
    else
        lead *= powerOfTen(-shift);
    first = lead.get_si();
}

} // namespace

HDecimal HDecimal::dividedAsNumeric(const HDecimal &divisor) const
{
    if (divisor.isZero())
        return HDecimal();
    int scale = 0;
    if (!isZero()) {
        int weight1 = 0, weight2 = 0;
        long first1 = 0, first2 = 0;
        baseTenThousandLead(m_mantissa, m_scale, weight1, first1);
        baseTenThousandLead(divisor.m_mantissa, divisor.m_scale, weight2, first2);
        int quotientWeight = weight1 - weight2;
        // The quotient may then start one base-10000 digit lower. 1 / 3 gets weight -1 and scale
        // 20, while 6 / 3 keeps weight 0 and scale 16.
        if (first1 <= first2)
            --quotientWeight;
        scale = 16 - quotientWeight * 4;
    } else {
        // A zero has weight 0 and leading digit 0.
        int weight2 = 0;
        long first2 = 0;
        baseTenThousandLead(divisor.m_mantissa, divisor.m_scale, weight2, first2);
        scale = 16 - (0 - weight2 - 1) * 4;
    }
    scale = std::max({ scale, m_scale, divisor.m_scale, 0 });
    // Applied last, so the cap wins even over an operand with more than 1000 decimals.
    scale = std::min(scale, 1000);
    return divided(divisor, scale);
}

int HDecimal::compare(const HDecimal &other) const
{
    const int scale = std::max(m_scale, other.m_scale);
    return cmp(scaledTo(scale), other.scaledTo(scale));
}
