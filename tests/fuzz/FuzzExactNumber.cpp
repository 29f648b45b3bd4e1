// Decimal texts from a template or a database, and doubles of any bit
// pattern. The first byte picks a number of decimals to round at, the next
// eight are a double, the rest is a text. A text that reads as a decimal
// must print a text that reads back as the same value, every digit kept;
// rounding must move it by at most half a unit of the last decimal kept; a
// double's shortest text must read back as that double.
#include <QString>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "spreadsheet/model/HExactNumber.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const int decimals = int(input.byte() % 48) - 8;
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | input.byte();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    const QString shortest = HExactNumber::shortestText(v);
    if (std::isfinite(v)) {
        bool ok = false;
        if (shortest.toDouble(&ok) != v || !ok)
            std::abort();
        HDecimal seen;
        if (!HDecimal::ofDouble(v, seen) || seen.toDouble() != v)
            std::abort();
    }

    HDecimal d;
    if (!HDecimal::parse(QString::fromUtf8(input.rest()), d))
        return 0;
    HDecimal again;
    if (!HDecimal::parse(d.text(), again) || again != d || again.scale() != d.scale())
        std::abort();
    if (!HDecimal::parse(d.valueText(), again) || again != d)
        std::abort();
    // |d - rounded| * 2 <= 10^-decimals
    const HDecimal r = d.rounded(decimals);
    HDecimal unit;
    if (!HDecimal::parse(QStringLiteral("1e") + QString::number(-decimals), unit))
        std::abort();
    HDecimal gap = d - r;
    if (gap.sign() < 0)
        gap = -gap;
    if (unit < gap + gap)
        std::abort();
    if (!(d + (-d)).isZero())
        std::abort();
    // A numeric division's quotient times the divisor comes back within the
    // quotient's last unit times the divisor.
    const HDecimal divisor = HDecimal::ofInteger(1 + (data[0] % 7));
    const HDecimal q = d.dividedAsNumeric(divisor);
    HDecimal back = q * divisor - d;
    if (back.sign() < 0)
        back = -back;
    HDecimal qUnit;
    HDecimal::parse(QStringLiteral("1e") + QString::number(-q.scale()), qUnit);
    if (qUnit * divisor < back)
        std::abort();
    qint64 whole = 0;
    if (d.toInt64(whole) && HDecimal::ofInteger(whole) != d)
        std::abort();
    return 0;
}
