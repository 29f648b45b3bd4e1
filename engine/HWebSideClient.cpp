/*
 * Talks to a Unix-domain stream server over one non-blocking descriptor, with poll supplying the
 * waits. connectToServer drops an earlier connection and sets m_fd only after the peer's user has
 * been checked, and write refuses while m_fd is -1. close runs from the destructor as well.
 */
#include "engine/HWebSideClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "services/common/HServiceSocket.h"

namespace {

// Waits until fd is ready for events or msecs have passed.
bool waitFor(int fd, short events, int msecs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Taken anew after each interrupted poll: of 5000 ms with a signal after 2000, 3000 are
        // left. The floor of 0 matters because a negative timeout makes poll wait without end.
        const int left = int(qMax<qint64>(0, msecs - timer.elapsed()));
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, left);
        if (n > 0)
            return (p.revents & events) != 0 && (p.revents & (POLLERR | POLLNVAL)) == 0;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

HWebSideClient::~HWebSideClient()
{
    close();
}

QString HWebSideClient::serverPath()
{
    return QDir::tempPath() + QLatin1Char('/') + HServiceSocket::webSideServerName();
}

bool HWebSideClient::connectToServer(int waitMs)
{
    close();
    const QByteArray path = QFile::encodeName(serverPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equality is refused too, so that a zero byte of the cleared address ends the path.
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    int rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    if (rc != 0 && (errno == EINPROGRESS || errno == EAGAIN)) {
        // A full backlog: the server is busy; wait for it to accept.
        if (waitFor(fd, POLLOUT, waitMs)) {
            int error = 0;
            socklen_t length = sizeof(error);
            rc = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 0 : -1;
        }
    }
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (rc != 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0
        || peer.uid != ::geteuid()) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool HWebSideClient::write(const QByteArray &word, int waitMs)
{
    if (m_fd < 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    qsizetype done = 0;
    while (done < word.size()) {
        // Without MSG_NOSIGNAL a server that has gone would raise SIGPIPE, which ends the host by
        // default. A short send is carried on: 4 of 10 bytes taken leaves 6 for the next round.
        const ssize_t n = ::send(m_fd, word.constData() + done, size_t(word.size() - done),
                                 MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)
            && waitFor(m_fd, POLLOUT, int(qMax<qint64>(0, waitMs - timer.elapsed()))))
            continue;
        return false;
    }
    return true;
}

void HWebSideClient::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // A second close then does nothing; the number may by that time belong to another file of
        // the process.
        m_fd = -1;
    }
}
