#pragma once
// The decoding every text argument of the C interface goes through: the
// web application passes URL-form-encoded C strings. The bytes are read as
// Latin-1, each "+" becomes a space, each "%" followed by two hexadecimal
// digits becomes the byte it names (an escaped plus stays a plus), and the
// result is read as UTF-8. A "%" not followed by two hexadecimal digits
// (also a final one) stays as it is. A null pointer is an empty text.
// Pure functions, any thread; the arguments come from outside and may be
// any bytes.
#include <QByteArray>
#include <QString>

namespace HEngineArgs {

// The decoding of one argument.
QString decode(const char *argument);
QString decode(const QByteArray &argument);

// The byte step alone: "+" to space, then the percent escapes.
QByteArray formDecodeBytes(const QByteArray &bytes);

} // namespace HEngineArgs
