/*
 * Sends and receives the length-prefixed frames and packs a host call's arguments as a flat,
 * tagged list. writeFrame hands header and payload to writeAll, which repeats until the descriptor
 * has taken both; readFrame calls readAll twice under one deadline, first for the header, then for
 * as many bytes as it announces. writeArguments and readArguments mirror each other, so a change
 * to a tag or value type must be made in both. No state is kept between calls.
 */
#include "spreadsheet/sheet/HScriptWire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace HScriptWire {

namespace {

// Sends the pieces as one message, without copying them together (one
// wake-up of the reader); what the socket did not take goes after.
bool writeAll(int fd, iovec *pieces, int count)
{
    while (count > 0) {
        msghdr message {};
        message.msg_iov = pieces;
        message.msg_iovlen = size_t(count);
        ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        // sendmsg works on sockets only; for another kind of descriptor the same pieces go through
        // writev.
        if (n < 0 && errno == ENOTSOCK)
            n = ::writev(fd, pieces, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        size_t sent = size_t(n);
        // With a 5-byte header, a 10-byte payload and 8 bytes sent, the header is dropped and the
        // payload advances by 3, leaving 7. The >= also drops an empty payload, which would
        // otherwise be sent alone, return 0 and count as a failure.
        while (count > 0 && sent >= pieces->iov_len) {
            sent -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char *>(pieces->iov_base) + sent;
            pieces->iov_len -= sent;
        }
    }
    return true;
}

Status readAll(int fd, const QDeadlineTimer &deadline, char *data, size_t size)
{
    while (size > 0) {
        pollfd p { fd, POLLIN, 0 };
        // Worked out anew on each pass, so a peer that sends byte by byte cannot stretch the
        // deadline. The cap keeps the wait within poll's int.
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
        // A descriptor reported readable may still have nothing to read when it is non-blocking;
        // poll then waits again. A read of 0 is the peer's end of stream.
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
    // The kind byte counts too: an empty payload gives length 1. A length of 300 goes out as the
    // bytes 2C 01 00 00.
    const quint32 length = quint32(payload.size()) + 1;
    char header[5];
    for (int i = 0; i < 4; ++i)
        header[i] = char((length >> (8 * i)) & 0xff);
    header[4] = kind;
    iovec pieces[2] = { { header, sizeof header },
                        { const_cast<char *>(payload.constData()), size_t(payload.size()) } };
    return writeAll(fd, pieces, 2);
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
    // Tested before the resize, so a broken length allocates nothing, and length 0 cannot wrap in
    // length - 1. The payload stays unread, so the stream is no longer at a frame boundary after
    // Refused.
    if (length < 1 || length > quint32(MaxFrameBytes))
        return Status::Refused;
    kind = char(header[4]);
    payload.resize(int(length - 1));
    return readAll(fd, deadline, payload.data(), size_t(payload.size()));
}

// ---- Arguments ----

bool writeArguments(QDataStream &out, const QVariantList &args)
{
    // Tested before anything is written. A refused value further on leaves a partial list in the
    // stream, which the caller must discard.
    if (args.size() > MaxHostArguments)
        return false;
    out << qint32(args.size());
    for (const QVariant &arg : args) {
        switch (arg.userType()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            out << quint8(NullArgument);
            break;
        case QMetaType::Bool:
            out << quint8(BoolArgument) << arg.toBool();
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            out << quint8(NumberArgument) << arg.toDouble();
            break;
        case QMetaType::QString:
            out << quint8(TextArgument) << arg.toString();
            break;
        default:
            return false;
        }
    }
    return out.status() == QDataStream::Ok;
}

bool readArguments(QDataStream &in, QVariantList &args)
{
    args.clear();
    qint32 count = -1;
    in >> count;
    if (in.status() != QDataStream::Ok || count < 0 || count > MaxHostArguments)
        return false;
    for (qint32 i = 0; i < count; ++i) {
        quint8 tag = 0xFF;
        in >> tag;
        switch (tag) {
        case NullArgument:
            args.append(QVariant::fromValue(nullptr));
            break;
        case BoolArgument: {
            bool value = false;
            in >> value;
            args.append(value);
            break;
        }
        case NumberArgument: {
            double value = 0;
            in >> value;
            args.append(value);
            break;
        }
        case TextArgument: {
            // Bounded by the frame it came in.
            QString value;
            in >> value;
            args.append(value);
            break;
        }
        default:
            args.clear();
            return false;
        }
        // QDataStream gives 0 for a tag it cannot read, which equals NullArgument, so only the
        // status tells a cut-off list from a real null.
        if (in.status() != QDataStream::Ok) {
            args.clear();
            return false;
        }
    }
    return true;
}

} // namespace HScriptWire
