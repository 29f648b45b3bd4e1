#pragma once
// Names of exported files built from user texts (sheet names, titles).
#include <QString>

// A single path component made from a user text, safe to join to an export
// directory: control characters are dropped, "/" and "\" become "_", and
// every run of two or more dots becomes one "_", so the joined path cannot
// leave the directory or name a parent. A result that would be empty or "."
// is "_". Other characters, Chinese included, stay as they are.
QString safeFileNamePart(const QString &text);
