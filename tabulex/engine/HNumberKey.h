#pragma once
// A number of a fetched value as the databases order numbers: finite values
// by their exact decimal (a double by the decimal of its shortest text, so
// 2^53 and 2^53 + 1 stay apart and 1.000000001 is no 1), -Infinity below
// every number, Infinity above them and NaN above all (PostgreSQL's order:
// NaN is the maximum).
#include <QStringView>
#include <QVariant>

#include "spreadsheet/model/HExactNumber.h"

class HNumberKey
{
public:
    enum Class { NegativeInfinity, Finite, PositiveInfinity, NotANumber };

    HNumberKey() = default; // 0

    // A decimal or exponent text (HDecimal::parse), or "NaN", "Infinity",
    // "-Infinity" as shortestText writes them; false for any other text.
    static bool ofText(QStringView text, HNumberKey &out);
    static HNumberKey ofDouble(double v);
    static HNumberKey ofInteger(qint64 v);
    // The number of a value by its kind: Int and LongLong exactly, a Double
    // as above, and, when `decimalTexts` (a DECIMAL/NUMERIC field, whose
    // values cross as their exact texts), a text by ofText. False for
    // anything else, NULL included.
    static bool ofValue(const QVariant &v, bool decimalTexts, HNumberKey &out);

    Class numberClass() const { return m_class; }
    bool isFinite() const { return m_class == Finite; }
    // The value of a finite number; 0 otherwise.
    const HDecimal &value() const { return m_value; }

    int compare(const HNumberKey &other) const;
    bool operator<(const HNumberKey &other) const { return compare(other) < 0; }

private:
    Class m_class = Finite;
    HDecimal m_value;
};
