#pragma once
// The export manager's log files under <platform>/logs: the kind followed
// by the current date and ".txt" ("log_manager2026-01-31.txt"). Each line
// is appended with the file opened for that line only, so the engine
// library and a person can read the file while the manager runs; a file
// that cannot be opened (no logs folder) is skipped.
#include <QString>

namespace HManagerLog {

constexpr char Manager[] = "log_manager";
constexpr char Error[] = "error_";
constexpr char WriteStream[] = "log_writestream";

// Appends line and a line feed to the log of the kind.
void append(const char *kind, const QString &line);

// The path of the log of the kind for today.
QString path(const char *kind);

// A pointer as the log lines show it: "0x" and lower-case hex digits.
QString addressOf(const void *p);

} // namespace HManagerLog
