#include "services/common/HUrlForm.h"

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

namespace HUrlForm {

QByteArray urlFormDecode(const QByteArray &bytes)
{
    // Reading the bytes as Latin-1 and back is the identity, so the "+" and
    // escape steps work on the bytes directly. Qt's own percent decoding is
    // not used: it turns "%G1" into a made-up byte and leaves an escape at
    // the very end undecoded.
    QByteArray out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes.at(i);
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < n) {
            const int high = hexValue(bytes.at(i + 1));
            const int low = hexValue(bytes.at(i + 2));
            if (high < 0 || low < 0) {
                out += c;
                continue;
            }
            out += char((high << 4) | low);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray toArgument(const QByteArray &callerBytes)
{
    return QString::fromLatin1(callerBytes).toUtf8();
}

QByteArray fromArgument(const char *argument)
{
    if (!argument)
        return QByteArray();
    return QString::fromUtf8(argument).toLatin1();
}

QString argumentText(const char *argument)
{
    return QString::fromUtf8(urlFormDecode(fromArgument(argument)));
}

} // namespace HUrlForm
