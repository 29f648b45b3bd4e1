#include "spreadsheet/model/HFileName.h"

#include <QChar>

QString safeFileNamePart(const QString &text)
{
    const QChar replacement(QLatin1Char('_'));
    QString out;
    out.reserve(text.size());
    int dots = 0;
    // Dots are held back until the run ends: one stays, a longer run goes.
    const auto flushDots = [&] {
        if (dots == 1)
            out.append(QLatin1Char('.'));
        else if (dots > 1)
            out.append(replacement);
        dots = 0;
    };
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            continue;
        if (c == QLatin1Char('.')) {
            ++dots;
            continue;
        }
        flushDots();
        out.append(c == QLatin1Char('/') || c == QLatin1Char('\\') ? replacement : c);
    }
    flushDots();
    if (out.isEmpty() || out == QLatin1String("."))
        return QString(replacement);
    return out;
}
