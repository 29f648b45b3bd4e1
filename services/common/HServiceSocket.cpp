/*
 * Carries the line protocol between manager and workers and decides who may take part in it. A
 * worker's hello is built and parsed by a matching pair of functions, and outgoing lines pass
 * through one bounded write. Peer checks rest on the user id the kernel reports, not on anything
 * the peer sends. No state is kept between calls; the sockets and servers belong to the caller.
 */
#include "services/common/HServiceSocket.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocalServer>
#include <QLocalSocket>

#include <cmath>
#include <limits>

#include <sys/socket.h>
#include <unistd.h>

namespace HServiceSocket {

QString workerServerName()
{
    return QStringLiteral("Norvale" NORVALE_VERSION);
}

QString webSideServerName()
{
    return QStringLiteral("Norvale_tomcat" NORVALE_VERSION);
}

QString managerProgramName()
{
    return QStringLiteral("Taskwarden" NORVALE_VERSION);
}

QString workerProgramName()
{
    return QStringLiteral("Jobrunner" NORVALE_VERSION);
}

qint64 missionSizeLimit(const QJsonObject &config)
{
    const QJsonValue value = config.value(QLatin1String(MissionSizeKey));
    if (!value.isDouble())
        return DefaultMissionSizeLimit;
    const double bytes = value.toDouble();
    if (!std::isfinite(bytes) || bytes < 1 || std::floor(bytes) != bytes)
        return DefaultMissionSizeLimit;
    // Compared as a double before the cast, because converting a value such as 1e300 to qint64 is
    // undefined.
    return bytes >= double(WorkerLineLimit) ? qint64(WorkerLineLimit) : qint64(bytes);
}

QByteArray helloLine(int workerId)
{
    return QByteArray(NewSocketWord) + ':' + QByteArray::number(workerId) + "$$$";
}

std::optional<int> helloWorkerId(const QByteArray &line)
{
    static const QByteArray prefix = QByteArray(NewSocketWord) + ':';
    if (!line.startsWith(prefix))
        return std::nullopt;
    // The search starts after the prefix, and whatever follows the first "$$$" is ignored.
    const int end = line.indexOf("$$$", prefix.size());
    if (end < 0)
        return std::nullopt;
    const QByteArray digits = line.mid(prefix.size(), end - prefix.size());
    // Decimal digits only: toInt would also take blanks and a sign.
    if (digits.isEmpty() || digits.size() > 10)
        return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // Ten digits always fit 64 bits, so the range test is exact: 2147483647 passes, 2147483648 is
    // refused.
    const qlonglong id = digits.toLongLong();
    if (id > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(id);
}

qint64 writeLine(QLocalSocket &socket, const QByteArray &text, int msecs, bool *inTime)
{
    const qint64 written = socket.write(text + '\n');
    // The extra 1 is the line end; a result of -1 or a short write skips the wait.
    bool done = written == text.size() + 1;
    // waitForBytesWritten returns once some bytes left, not all of them:
    // only an empty write buffer is a whole line written.
    const QDeadlineTimer deadline(qMax(0, msecs));
    while (done && socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())) || deadline.hasExpired())
            break;
    }
    // Also runs after the deadline, so the buffer is judged once more below.
    socket.flush();
    done = done && socket.bytesToWrite() == 0;
    if (inTime)
        *inTime = done;
    return written;
}

PeerCredentials peerCredentials(const QLocalSocket &socket)
{
    PeerCredentials peer;
    const qintptr fd = socket.socketDescriptor();
    // A socket without a descriptor yields the default, invalid credentials.
    if (fd < 0)
        return peer;
    ucred cred {};
    socklen_t length = sizeof(cred);
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0
        || length != sizeof(cred))
        return peer;
    peer.valid = true;
    peer.pid = cred.pid;
    peer.uid = cred.uid;
    peer.gid = cred.gid;
    return peer;
}

bool isOwnUserPeer(const QLocalSocket &socket)
{
    const PeerCredentials peer = peerCredentials(socket);
    // The valid flag comes first: the uid of a failed look-up is only a placeholder.
    return peer.valid && peer.uid == ::geteuid();
}

bool listenPrivately(QLocalServer &server, const QString &name)
{
    // A socket file left by a server that crashed would otherwise make listen fail.
    QLocalServer::removeServer(name);
    // Qt binds in a fresh folder, sets the mode and renames the socket into
    // place, so the name is never open to others, not even for a moment.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    return server.listen(name);
}

} // namespace HServiceSocket
