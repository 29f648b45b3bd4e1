#pragma once
// The engine library's wait for one mission, in ticks of 25 ms: short
// sleeps first, so a quick mission returns soon, longer ones later, so a
// long wait costs little. The file checks are handed in, so the schedule
// can be followed without a clock.
#include <functional>

namespace HMissionWait {

// One pass's sleep, chosen by the tick count t before it: t <= 39 25 ms,
// t <= 79 100 ms, t <= 399 150 ms, else 250 ms; t advances by the sleep in
// ticks.
struct Step
{
    int sleepMs;
    int ticks;
};
Step step(int t);

// The last tick of the wait for a mission time-out in ms:
// (timeout - 3000) / 25 + 1, truncated toward zero. Negative: the mission
// times out at once.
int limit(int timeoutMs);

// Whether the start marker is looked at after a pass that slept sleepMs and
// left the count at t: after a 150 ms sleep that left t above 200, and after
// every 250 ms sleep. The first look is thus at t = 206, after 5150 ms.
bool checksStartMarker(int sleepMs, int t);

enum class End {
    Finished,    // the mission ended: its finish marker or its error file appeared
    TakenOver,   // not picked up in time: the one-shot worker runs it
    TimedOut,    // the time-out passed first
};

struct Probes
{
    std::function<void(int ms)> sleep;
    // True when a worker has the mission; false when this caller now holds
    // it (it made the start marker itself), so it runs the mission.
    std::function<bool()> pickedUp;
    // True once the mission ended (finish marker or error file).
    std::function<bool()> finished;
};

// The wait. In only-sync mode the first pass hands the mission over (once
// this caller holds it). After the finish marker is seen the wait sleeps
// another 30 ms so the worker's last writes are out.
End wait(int timeoutMs, bool onlySync, const Probes &probes);

} // namespace HMissionWait
