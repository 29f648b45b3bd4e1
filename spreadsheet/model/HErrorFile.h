#pragma once
// The "error.json" file that a failed export, generation step or service
// operation leaves in the directory where its output was expected.
#include <QString>

// Writes {"ID":id,"Info":"info"} (compact, UTF-8, no trailing line break) to
// directory/error.json, creating the directory when needed. The first error of
// a directory wins: an existing file is left as it is. A new file is its
// user's only (mode 0600). A directory whose last step is a link, or an
// error.json that is one, gets nothing (HNoLinkFolder). Failures to create
// the directory or the file are not reported; no error file is left then. An
// empty directory (a run that names no export folder) writes nothing.
void generateErrorInfoFile(const QString &directory, int id, const QString &info);
