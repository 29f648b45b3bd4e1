#include "tabulex/report/HMissionStderr.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "tabulex/report/HMission.h"

namespace {

constexpr int s_pollMs = 50;

bool writeAll(int fd, const char *bytes, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= n;
    }
    return true;
}

} // namespace

QString HMissionStderr::path(const QString &platformPath, const QString &missionId)
{
    const QString folder = HMission::markerFolder(platformPath, missionId);
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/stderr_") + missionId + QStringLiteral(".txt");
}

HMissionStderr::HMissionStderr(const QString &path, bool passOn, qint64 limit)
    : m_path(QFile::encodeName(path))
    , m_passOn(passOn)
    , m_limit(limit)
{
    if (path.isEmpty())
        return;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    std::fflush(stderr);
    m_savedFd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (m_savedFd < 0 || ::dup2(pipeFds[1], STDERR_FILENO) < 0) {
        if (m_savedFd >= 0)
            ::close(m_savedFd);
        m_savedFd = -1;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return;
    }
    ::close(pipeFds[1]);
    // Read without blocking: the end drains what is there and stops.
    ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    m_readFd = pipeFds[0];
    m_reader = std::thread([this] { copy(); });
}

HMissionStderr::~HMissionStderr()
{
    if (m_savedFd < 0)
        return;
    std::fflush(stderr);
    // Every write of the mission is in the pipe now; once standard error is
    // the former one again, the reader takes what is left and stops.
    ::dup2(m_savedFd, STDERR_FILENO);
    m_ending = true;
    m_reader.join();
    ::close(m_savedFd);
    ::close(m_readFd);
}

void HMissionStderr::copy()
{
    int file = -1;
    bool fileFailed = false;
    qint64 kept = 0;
    qint64 dropped = 0;
    char buffer[16384];
    for (;;) {
        const bool ending = m_ending;
        const ssize_t n = ::read(m_readFd, buffer, sizeof buffer);
        if (n > 0) {
            if (m_passOn)
                writeAll(m_savedFd, buffer, n);
            const qint64 room = qMax<qint64>(0, m_limit - kept);
            const qint64 take = qMin<qint64>(room, n);
            if (take > 0 && file < 0 && !fileFailed) {
                // A new file or none: O_EXCL opens nothing that is there
                // already, so a hard link to another file is not written
                // through and a FIFO of that name cannot hold the worker.
                file = ::open(m_path.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                              0600);
                fileFailed = file < 0;
            }
            if (take > 0 && file >= 0 && !writeAll(file, buffer, take)) {
                ::close(file);
                file = -1;
                fileFailed = true;
            }
            kept += take;
            dropped += n - take;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing more for now (or the pipe's end): stop once the mission
        // is over, else wait for more.
        if (ending || n == 0)
            break;
        pollfd p{m_readFd, POLLIN, 0};
        ::poll(&p, 1, s_pollMs);
    }
    if (file >= 0) {
        if (dropped > 0) {
            const QByteArray note = "\n[" + QByteArray::number(dropped)
                + " more bytes of standard error left out]\n";
            writeAll(file, note.constData(), note.size());
        }
        ::close(file);
    }
}
