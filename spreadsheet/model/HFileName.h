#pragma once
// Names of exported files built from user texts (sheet names, titles).
#include <QString>

// A single path component made from a user text, safe to join to an export
// directory, and distinct for distinct texts: "%", "/", "\" and control
// characters become "%" and two hexadecimal digits of their code (control
// characters are all below 0x100), as does every dot of a run of two or more
// and a lone "." name, so the joined path cannot leave the directory or name
// a parent. The empty text gives "%", which no other text gives. Other
// characters, Chinese included, stay as they are: a name without those
// characters is its own file name.
QString safeFileNamePart(const QString &text);
