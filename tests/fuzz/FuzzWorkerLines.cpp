// What the pooled worker does with the bytes of its connection before any
// mission runs: the bytes cut into reads at positions the input picks, the
// worker's line framing over them, and each complete line split into its
// words and mission text. Every line must split back into itself, and the
// framing must hand out exactly the bytes given, in order, up to the last
// line end.
#include <QByteArray>

#include <cstdlib>

#include "services/common/HLineFramer.h"
#include "services/common/HServiceSocket.h"
#include "services/jobrunner/HWorkerLine.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const int cut = input.intInRange(1, 64);
    const QByteArray bytes = input.rest();

    // A small limit, so over-long lines are reached within the input sizes.
    HLineFramer framer(4096);
    QByteArray joined;
    bool dropped = false;
    for (int pos = 0; pos < bytes.size() && !dropped; pos += cut) {
        if (!framer.append(bytes.mid(pos, cut))) {
            dropped = true;
            break;
        }
        QByteArray line;
        while (framer.takeLine(line)) {
            if (line.contains('\n'))
                std::abort();
            const HWorkerLine parsed = HWorkerLine::parse(line);
            QByteArray again;
            if (parsed.hello)
                again += HServiceSocket::NewSocketWord;
            if (parsed.allowClose)
                again += HServiceSocket::AllowCloseWord;
            if (again + parsed.mission != line)
                std::abort();
            joined += line + '\n';
        }
    }
    if (!dropped && joined != bytes.left(bytes.lastIndexOf('\n') + 1))
        std::abort();
    return 0;
}
