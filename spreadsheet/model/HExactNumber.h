#pragma once
// Exact numbers. A double or float is shown as the shortest text that reads
// back as the same value; the decimal of that text is the value a reader
// sees and what a number format rounds. Decimals of any length (a database's
// numeric values, 64-bit integers, sums of them) are computed exactly on GMP
// integers: a value is mantissa * 10^-scale.
#include <QString>
#include <QStringView>

#include <gmpxx.h>

namespace HExactNumber {

// The shortest text that reads back as v: plain for 1e-6 <= |v| < 1e21 and
// for 0 ("0.000001234", "39.904203512", "100000000000000000000"), else a
// mantissa and a signed exponent ("1e+23", "5e-324", "-4e-9"). NaN and the
// infinities as the databases print them: "NaN", "Infinity", "-Infinity".
// -0 is "0".
QString shortestText(double v);
// The same for a float, by the float's own shortest digits (1.1f is "1.1").
QString shortestText(float v);

} // namespace HExactNumber

class HDecimal
{
public:
    // The longest exponent a decimal text may have, and the most digits it
    // may hold: past them a text is no number here. A double's own range
    // ends near 1e308 and 5e-324; a database's decimal holds up to 131072
    // digits before its point and 16383 after it, all of which are read.
    static constexpr int MaxExponent = 4000;
    static constexpr int MaxDigits = 150000;

    HDecimal() = default; // 0

    // [+-]digits[.digits][(e|E)[+-]digits], also ".5" and "5."; blanks
    // around are not read. The scale keeps the digits written after the
    // point ("1.50" has scale 2); an exponent moves it (never below 0).
    static bool parse(QStringView text, HDecimal &out);
    static HDecimal ofInteger(qint64 v);
    // The decimal of shortestText(v); false for NaN and the infinities.
    static bool ofDouble(double v, HDecimal &out);
    static bool ofFloat(float v, HDecimal &out);

    // Plain text with every digit of the scale: "-0.50", "12345678901234567890.12".
    // A zero is never negative.
    QString text() const;
    // The same value with no zeros after the last significant decimal:
    // 1.50 and 1.5 give "1.5", 2.00 gives "2". One text per value.
    QString valueText() const;
    // Rounded to `decimals` digits after the point, half away from zero,
    // with exactly that many decimals ("2.675" at 2 is "2.68", -0.004 at 2
    // is "0.00"). decimals < 0 rounds at 10^-decimals and has no point.
    HDecimal rounded(int decimals) const;

    int scale() const { return m_scale; }
    int sign() const { return sgn(m_mantissa); }
    bool isZero() const { return sgn(m_mantissa) == 0; }
    // Whether the value has no fraction and fits 64 bits; then v holds it.
    bool toInt64(qint64 &v) const;
    // The nearest double (correctly rounded).
    double toDouble() const;

    HDecimal operator+(const HDecimal &other) const;
    HDecimal operator-(const HDecimal &other) const;
    HDecimal operator*(const HDecimal &other) const;
    HDecimal operator-() const;
    // The quotient rounded half away from zero at `scale` decimals; a zero
    // divisor gives 0 (callers test it first).
    HDecimal divided(const HDecimal &divisor, int scale) const;
    // The quotient at the scale a database's numeric division gives: at
    // least 16 significant digits and never fewer decimals than either
    // operand, at most 1000.
    HDecimal dividedAsNumeric(const HDecimal &divisor) const;

    // By value: 1.5 == 1.50.
    int compare(const HDecimal &other) const;
    bool operator==(const HDecimal &other) const { return compare(other) == 0; }
    bool operator!=(const HDecimal &other) const { return compare(other) != 0; }
    bool operator<(const HDecimal &other) const { return compare(other) < 0; }

private:
    HDecimal(mpz_class mantissa, int scale) : m_mantissa(std::move(mantissa)), m_scale(scale) {}
    // The mantissa at a larger scale.
    mpz_class scaledTo(int scale) const;

    mpz_class m_mantissa;
    int m_scale = 0;
};
