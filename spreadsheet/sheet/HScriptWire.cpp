#include "spreadsheet/sheet/HScriptWire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace HScriptWire {

namespace {

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

Status readAll(int fd, const QDeadlineTimer &deadline, char *data, size_t size)
{
    while (size > 0) {
        pollfd p { fd, POLLIN, 0 };
        const qint64 left = deadline.remainingTime(); // -1: forever
        const int wait = left < 0 ? -1 : int(std::min<qint64>(left, 1 << 30));
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Status::Closed;
        if (ready == 0)
            return Status::TimedOut;
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return Status::Closed;
        data += n;
        size -= size_t(n);
    }
    return Status::Read;
}

} // namespace

bool writeFrame(int fd, char kind, const QByteArray &payload)
{
    const quint32 length = quint32(payload.size()) + 1;
    char header[5];
    for (int i = 0; i < 4; ++i)
        header[i] = char((length >> (8 * i)) & 0xff);
    header[4] = kind;
    // One write for small frames: two would cost the reader two wake-ups.
    if (payload.size() < 4096) {
        QByteArray whole(header, 5);
        whole += payload;
        return writeAll(fd, whole.constData(), size_t(whole.size()));
    }
    return writeAll(fd, header, 5) && writeAll(fd, payload.constData(), size_t(payload.size()));
}

Status readFrame(int fd, const QDeadlineTimer &deadline, char &kind, QByteArray &payload)
{
    unsigned char header[5];
    Status status = readAll(fd, deadline, reinterpret_cast<char *>(header), 5);
    if (status != Status::Read)
        return status;
    quint32 length = 0;
    for (int i = 0; i < 4; ++i)
        length |= quint32(header[i]) << (8 * i);
    if (length < 1 || length > quint32(MaxFrameBytes))
        return Status::Refused;
    kind = char(header[4]);
    payload.resize(int(length - 1));
    return readAll(fd, deadline, payload.data(), size_t(payload.size()));
}

} // namespace HScriptWire
