#pragma once
// Reads one file named by someone else without trusting it (a file of the
// missions folder, a template path handed to the engine library): anyone
// with access may have put there a link, a pipe or a file of any size. Only
// a regular file is read, no link is followed, and no more than the limit
// is ever read, so a caller's thread never blocks on an open or a read that
// has no end. Any thread.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace HUntrustedFile {

enum Status : int {
    Read = 0,       // bytes hold the whole file (possibly empty)
    Unreadable = 1, // missing, or not openable for reading: left for a later scan
    NotRegular = 2, // a link, pipe, socket, device or folder: never read
    TooLarge = 3,   // longer than the limit: never read
    Outside = 4,    // its real path lies in none of the allowed folders: never read
};

struct Content {
    Status status = Unreadable;
    QByteArray bytes;
    qint64 size = 0; // the file's size as found, also for one not read
};

// A limit past what one byte array holds (some 2 GiB) is taken as that.
// roots: when not empty, the file must lie inside one of these folders, as
// the opened file's real path says (a link in a parent folder that leads
// elsewhere is caught too); the roots themselves are taken as configured,
// their links resolved.
Content read(const QString &path, qint64 limit, const QStringList &roots = QStringList());

} // namespace HUntrustedFile
