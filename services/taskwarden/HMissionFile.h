#pragma once
// Reads one file of the missions folder without trusting it: anyone with
// access to the folder may have put there a link, a pipe or a file of any
// size. Only a regular file is read, no link is followed, and no more than
// the limit is ever read, so the manager's one thread never blocks on an
// open or a read that has no end. Any thread.
#include <QByteArray>
#include <QString>

namespace HMissionFile {

enum Status : int {
    Read = 0,       // bytes hold the whole file (possibly empty)
    Unreadable = 1, // missing, or not openable for reading: left for a later scan
    NotRegular = 2, // a link, pipe, socket, device or folder: never read
    TooLarge = 3,   // longer than the limit: never read
};

struct Content {
    Status status = Unreadable;
    QByteArray bytes;
    qint64 size = 0; // the file's size as found, also for one not read
};

Content read(const QString &path, qint64 limit);

} // namespace HMissionFile
