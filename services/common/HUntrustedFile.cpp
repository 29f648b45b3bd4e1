#include "services/common/HUntrustedFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HUntrustedFile {

namespace {

// The most one QByteArray holds, its header and the byte past the limit
// (see read) included: a larger limit reads no more.
constexpr qint64 s_maxReadBytes = std::numeric_limits<int>::max() - 64;

// What stands at path itself (a link is not followed).
Status kindOf(const QByteArray &path, qint64 &size)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return Unreadable;
    size = qint64(st.st_size);
    return S_ISREG(st.st_mode) ? Unreadable : NotRegular;
}

// The real path of an open file, from the kernel's record of it.
QString realPathOf(int fd)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(link.constData(), target.data(), size_t(target.size()));
    if (n <= 0 || n >= target.size())
        return QString();
    target.truncate(int(n));
    return QFile::decodeName(target);
}

bool isInside(const QString &real, const QStringList &roots)
{
    if (real.isEmpty())
        return false;
    for (const QString &root : roots) {
        const QString canonical = QFileInfo(root).canonicalFilePath();
        if (canonical.isEmpty())
            continue;
        if (canonical == QLatin1String("/") || real.startsWith(canonical + QLatin1Char('/')))
            return true;
    }
    return false;
}

} // namespace

Content read(const QString &path, qint64 limit, const QStringList &roots)
{
    Content content;
    limit = qMin(limit, s_maxReadBytes);
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW: a link is refused, not read; O_NONBLOCK: opening a pipe
    // does not wait for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        content.status = kindOf(native, content.size);
        return content;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return content;
    }
    content.size = qint64(st.st_size);
    if (!S_ISREG(st.st_mode)) {
        content.status = NotRegular;
    } else if (!roots.isEmpty() && !isInside(realPathOf(fd), roots)) {
        content.status = Outside;
    } else if (content.size > limit) {
        content.status = TooLarge;
    } else {
        // One byte more than the limit tells a file that grew since fstat.
        content.bytes.resize(int(content.size) + 1);
        qint64 got = 0;
        bool failed = false;
        while (got < content.bytes.size()) {
            const ssize_t n = ::read(fd, content.bytes.data() + got, size_t(content.bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed = n < 0;
                break;
            }
            got += n;
            if (got == content.bytes.size() && got <= limit)
                content.bytes.resize(int(qMin<qint64>(limit + 1, got * 2)));
        }
        if (failed) {
            content.status = Unreadable;
            content.bytes.clear();
        } else if (got > limit) {
            content.status = TooLarge;
            content.size = got;
            content.bytes.clear();
        } else {
            content.status = Read;
            content.bytes.resize(int(got));
        }
    }
    ::close(fd);
    return content;
}

} // namespace HUntrustedFile
