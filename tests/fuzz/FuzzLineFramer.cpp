// Bytes of a local connection: the first byte picks the line limit, the
// rest are reads separated by zero bytes. Lines are taken between some
// reads, so the buffer is compacted at every fill level. Whatever the
// split, the lines taken must be the stream's lines before the first one
// that passes the limit, whole and in order, and the framer must say
// over-long exactly when such a line exists.
#include <QByteArray>
#include <QList>

#include <cstdlib>

#include "services/common/HLineFramer.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const int limit = 1 + input.byte() % 64;
    HLineFramer framer(limit);

    QByteArray stream;
    QList<QByteArray> taken;
    QByteArray line;
    const QList<QByteArray> reads = input.rest().split('\0');
    for (const QByteArray &read : reads) {
        stream += read;
        (void)framer.append(read);
        if (!read.isEmpty() && (read.at(0) & 1) && framer.takeLine(line))
            taken << line;
    }
    while (framer.takeLine(line))
        taken << line;

    // The model: complete lines up to the first too long one.
    QList<QByteArray> expected;
    bool overLong = false;
    int start = 0;
    for (;;) {
        const int newline = stream.indexOf('\n', start);
        const int end = newline < 0 ? stream.size() : newline;
        if (end - start > limit) {
            overLong = true;
            break;
        }
        if (newline < 0)
            break;
        expected << stream.mid(start, end - start);
        start = newline + 1;
    }
    if (taken != expected || framer.isOverLong() != overLong)
        std::abort();
    if (!overLong && framer.pendingBytes() != stream.size() - start)
        std::abort();
    return 0;
}
