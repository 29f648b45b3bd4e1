#pragma once
// The one way files we append to (logs, mission markers, the programs'
// output log) are opened: a regular file of one name, mode 0600 whatever
// the umask (an older file of this user is set to it). A link in the last step
// is not followed, a FIFO or device of that name fails at once instead of
// holding the process, and a file with a second name (a hard link someone
// placed) is not written through. Opening creates a missing file, never its
// folder.
#include <QByteArray>
#include <QString>

namespace HAppendFile {

// A descriptor open for appending (blocking writes, close-on-exec), or -1.
int open(const QString &path);

// Appends bytes whole; false when the file cannot be opened or written.
bool append(const QString &path, const QByteArray &bytes);

} // namespace HAppendFile
