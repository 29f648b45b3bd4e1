#include "spreadsheet/model/HAppendFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HAppendFile {

int open(const QString &path)
{
    if (path.isEmpty())
        return -1;
    // O_NONBLOCK only for the open: a FIFO without a reader fails with
    // ENXIO instead of waiting; it is taken off once the file is known.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1
        || ::fcntl(fd, F_SETFL, O_APPEND) != 0) {
        ::close(fd);
        return -1;
    }
    // Owner-only also when an older file or another umask made it wider.
    if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0600)
        ::fchmod(fd, 0600);
    return fd;
}

bool append(const QString &path, const QByteArray &bytes)
{
    const int fd = open(path);
    if (fd < 0)
        return false;
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    bool written = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            written = false;
            break;
        }
        data += n;
        left -= n;
    }
    ::close(fd);
    return written;
}

} // namespace HAppendFile
