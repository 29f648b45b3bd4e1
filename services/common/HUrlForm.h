#pragma once
// The text arguments of the engine library's calls travel as URL-form-encoded
// bytes, and the auxiliary programs get them on their command lines in the
// same form. This is the one decoding both sides use, and the round trip of
// the caller's bytes through a command line: each byte is a Latin-1
// character, which goes on the command line as UTF-8 and comes back as the
// byte it was. Pure functions, any thread; the input may be any bytes.
#include <QByteArray>
#include <QString>

namespace HUrlForm {

// Each "+" becomes a space, each "%" followed by two hexadecimal digits the
// byte it names (an escaped plus stays a plus). A "%" not followed by two
// hexadecimal digits (also a final one) stays as it is.
QByteArray urlFormDecode(const QByteArray &bytes);

// The caller's bytes as one command-line argument of a program (see above).
QByteArray toArgument(const QByteArray &callerBytes);

// What toArgument made, as the caller's bytes again. Characters beyond
// Latin-1 (a command line not made by toArgument) become "?".
QByteArray fromArgument(const char *argument);

// An argument taken back to the caller's bytes, form-decoded and read as
// UTF-8: the text the caller meant.
QString argumentText(const char *argument);

} // namespace HUrlForm
