/*
 * Strips the optional command words off the front of a line in a fixed order.
 */
#include "services/jobrunner/HWorkerLine.h"

#include <cstring>

#include "services/common/HServiceSocket.h"

HWorkerLine HWorkerLine::parse(const QByteArray &line)
{
    using namespace HServiceSocket;
    HWorkerLine parsed;
    QByteArray rest = line;
    if (rest.startsWith(NewSocketWord)) {
        parsed.hello = true;
        rest.remove(0, int(std::strlen(NewSocketWord)));
    }
    // Tests what the first step left: "allowclosenewsocket" sets only allowClose and leaves
    // "newsocket" as mission text.
    if (rest.startsWith(AllowCloseWord)) {
        parsed.allowClose = true;
        rest.remove(0, int(std::strlen(AllowCloseWord)));
    }
    parsed.mission = rest;
    return parsed;
}
