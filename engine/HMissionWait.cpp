/*
 * Polls a mission through the caller's probes until it ends, is taken over or times out; ticks
 * count only the scheduled sleeps, not time spent inside probes.
 */
#include "engine/HMissionWait.h"

#include <QtGlobal>

namespace HMissionWait {

Step step(int t)
{
    if (t <= 39)
        return {25, 1};
    if (t <= 79)
        return {100, 4};
    if (t <= 399)
        return {150, 6};
    return {250, 10};
}

int limit(int timeoutMs)
{
    // In 64 bits: a time-out near INT_MIN must not wrap around.
    return int((qint64(timeoutMs) - 3000) / 25 + 1);
}

bool checksStartMarker(int sleepMs, int t)
{
    return (sleepMs == 150 && t > 200) || sleepMs == 250;
}

End wait(int timeoutMs, bool onlySync, const Probes &probes)
{
    const int last = limit(timeoutMs);
    // 2975 ms gives 0 and still gets one pass; 2950 ms gives -1 and calls no probe.
    if (last < 0)
        return End::TimedOut;
    int t = 0;
    for (;;) {
        const Step s = step(t);
        probes.sleep(s.sleepMs);
        t += s.ticks;
        if (onlySync && !probes.pickedUp())
            return End::TakenOver;
        if (!onlySync && checksStartMarker(s.sleepMs, t) && !probes.pickedUp())
            return End::TakenOver;
        if (probes.finished()) {
            probes.sleep(30);
            return End::Finished;
        }
        // Tested after finished(), so a mission ending during the last sleep still counts as
        // Finished.
        if (last < t)
            return End::TimedOut;
    }
}

} // namespace HMissionWait
