/*
 * Accepts local connections on a non-blocking Unix socket and queues them as QLocalSocket objects.
 * A successful listen() sets the descriptor, the reserve descriptor and the notifier; the notifier
 * then drives onActivated(), which drains the backlog into m_pending and signals once. When accept
 * fails for lack of resources, the notifier is switched off and the timer brings it back through
 * resume(). close() undoes what listen() set up, but leaves the socket file and the queued
 * connections alone.
 */
#include "services/taskwarden/HListenSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int s_backlog = 128;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Fills address with path; false when the path does not fit.
bool socketAddress(const QByteArray &path, sockaddr_un &address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // The length must stay below the array size so that the zeroed last byte ends the path: with
    // the 108 bytes of Linux, 107 fit and 108 are refused.
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

} // namespace

HListenSocket::HListenSocket(QObject *parent)
    : QObject(parent)
{
    m_resumeTimer.setSingleShot(true);
    connect(&m_resumeTimer, &QTimer::timeout, this, &HListenSocket::resume);
}

HListenSocket::~HListenSocket()
{
    close();
}

bool HListenSocket::listen(const QString &name)
{
    // An earlier listener is given up first, so it is gone even when the new name fails.
    close();
    m_error.clear();
    m_path = name.contains(QLatin1Char('/')) ? name
                                             : QDir::tempPath() + QLatin1Char('/') + name;
    // The limit counts encoded bytes, not characters, so the name is encoded before it is
    // measured.
    const QByteArray path = QFile::encodeName(m_path);
    sockaddr_un address;
    if (!socketAddress(path, address)) {
        m_error = QStringLiteral("name too long for a socket address");
        return false;
    }
    // A private folder beside the name: the socket is bound there, given
    // its mode and only then renamed into place.
    QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath()) + "/.NvXXXXXX";
    // mkdtemp writes the final name into folder itself, so the paths below must be built after it.
    if (!::mkdtemp(folder.data())) {
        m_error = QStringLiteral("private folder: ") + systemError(errno);
        return false;
    }
    const QByteArray bound = folder + "/s";
    sockaddr_un boundAddress;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool ok = fd >= 0;
    if (!ok)
        m_error = QStringLiteral("socket: ") + systemError(errno);
    // The private path can be too long although the final one fits: it adds 12 bytes to the
    // directory, so a directory of 96 bytes gives 108 and is refused.
    if (ok && !socketAddress(bound, boundAddress)) {
        ok = false;
        m_error = QStringLiteral("name too long for a socket address");
    }
    if (ok && ::bind(fd, reinterpret_cast<const sockaddr *>(&boundAddress), sizeof(boundAddress)) != 0) {
        ok = false;
        m_error = QStringLiteral("bind: ") + systemError(errno);
    }
    if (ok && ::chmod(bound.constData(), S_IRWXU) != 0) {
        ok = false;
        m_error = QStringLiteral("chmod: ") + systemError(errno);
    }
    if (ok && ::listen(fd, s_backlog) != 0) {
        ok = false;
        m_error = QStringLiteral("listen: ") + systemError(errno);
    }
    // A left-over file of the name (a dead manager's, or one that another
    // manager of this user still runs) is replaced: the names are taken over.
    if (ok && ::rename(bound.constData(), path.constData()) != 0) {
        ok = false;
        m_error = QStringLiteral("rename: ") + systemError(errno);
    }
    ::unlink(bound.constData());
    ::rmdir(folder.constData());
    if (!ok) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // Members are set only after every step succeeded, so isListening() stays false after a
    // failure.
    m_fd = fd;
    m_reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HListenSocket::onActivated);
    return true;
}

void HListenSocket::close()
{
    m_resumeTimer.stop();
    // The notifier goes before its descriptor is closed, so it never watches a closed or reused
    // number.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_reserveFd >= 0) {
        ::close(m_reserveFd);
        m_reserveFd = -1;
    }
}

QLocalSocket *HListenSocket::nextPendingConnection()
{
    return m_pending.isEmpty() ? nullptr : m_pending.takeFirst();
}

void HListenSocket::onActivated()
{
    bool accepted = false;
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            // These errors concern a single call or connection, so the next one is tried at once.
            if (error == EINTR || error == ECONNABORTED || error == EPROTO)
                continue;
            // The backlog is empty: the normal way out of the loop.
            if (error == EAGAIN || error == EWOULDBLOCK)
                break;
            // Out of descriptors or memory: the connection waits in the
            // backlog. The notifier is level-triggered, so it rests a while
            // instead of firing again at once.
            m_notifier->setEnabled(false);
            m_resumeTimer.start(AcceptPauseMs);
            if (!m_failing) {
                m_failing = true;
                if (m_reserveFd >= 0)
                    ::close(m_reserveFd);
                emit acceptFailed(systemError(error));
                m_reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            }
            break;
        }
        auto *socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
            ::close(fd);
            delete socket;
            continue;
        }
        m_failing = false;
        m_pending.append(socket);
        accepted = true;
    }
    // One signal may stand for several connections, so receivers call nextPendingConnection()
    // until it returns null.
    if (accepted)
        emit newConnection();
}

void HListenSocket::resume()
{
    // close() leaves the notifier null.
    if (m_notifier)
        m_notifier->setEnabled(true);
}
