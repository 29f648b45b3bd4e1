#include "spreadsheet/model/HFileName.h"

#include <QChar>

namespace {

constexpr QChar Escape = QLatin1Char('%');

void appendEscaped(QString &out, QChar c)
{
    static const char hex[] = "0123456789ABCDEF";
    out += Escape;
    out += QLatin1Char(hex[(c.unicode() >> 4) & 0xF]);
    out += QLatin1Char(hex[c.unicode() & 0xF]);
}

} // namespace

QString safeFileNamePart(const QString &text)
{
    // "%" itself is escaped, so every "%" of the result starts an escape and
    // the result reads back to exactly one text.
    if (text.isEmpty())
        return QString(Escape);
    const int size = text.size();
    QString out;
    out.reserve(size);
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        bool escape = c == Escape || c == QLatin1Char('/') || c == QLatin1Char('\\')
            || c.category() == QChar::Other_Control;
        if (c == QLatin1Char('.')) {
            // A dot beside another dot, or a name that is one dot: "." and
            // ".." must never form.
            const bool run = (i > 0 && text.at(i - 1) == QLatin1Char('.'))
                || (i + 1 < size && text.at(i + 1) == QLatin1Char('.'));
            escape = run || size == 1;
        }
        if (escape)
            appendEscaped(out, c);
        else
            out += c;
    }
    return out;
}
