/*
 * Turns texts, doubles, integers and variants into keys that share one order. ofValue() picks the
 * conversion by the variant's type, and compare() looks at the class first and at the decimal only
 * when both keys are finite.
 */
#include "tabulex/engine/HNumberKey.h"

#include <cmath>

bool HNumberKey::ofText(QStringView text, HNumberKey &out)
{
    out = HNumberKey();
    if (HDecimal::parse(text, out.m_value))
        return true;
    if (text == QStringView(u"NaN"))
        out.m_class = NotANumber;
    else if (text == QStringView(u"Infinity"))
        out.m_class = PositiveInfinity;
    else if (text == QStringView(u"-Infinity"))
        out.m_class = NegativeInfinity;
    else
        return false;
    return true;
}

HNumberKey HNumberKey::ofDouble(double v)
{
    HNumberKey key;
    if (std::isnan(v))
        key.m_class = NotANumber;
    else if (std::isinf(v))
        key.m_class = v > 0 ? PositiveInfinity : NegativeInfinity;
    else
        (void)HDecimal::ofDouble(v, key.m_value);
    return key;
}

HNumberKey HNumberKey::ofInteger(qint64 v)
{
    HNumberKey key;
    key.m_value = HDecimal::ofInteger(v);
    return key;
}

bool HNumberKey::ofValue(const QVariant &v, bool decimalTexts, HNumberKey &out)
{
    switch (v.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        out = ofInteger(v.toLongLong());
        return true;
    case QMetaType::Double:
        out = ofDouble(v.toDouble());
        return true;
    case QMetaType::QString:
        // Without decimalTexts a text such as "12" is refused, and out stays as it was.
        return decimalTexts && ofText(v.toString(), out);
    default:
        return false;
    }
}

int HNumberKey::compare(const HNumberKey &other) const
{
    // This relies on the enumerators of Class being declared in ascending order. Two NaN keys
    // compare equal, unlike NaN doubles, so sorting by operator< stays consistent.
    if (m_class != other.m_class)
        return m_class < other.m_class ? -1 : 1;
    return m_class == Finite ? m_value.compare(other.m_value) : 0;
}
