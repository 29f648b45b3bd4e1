/*
 * Runs a detached sleeping thread that nothing can cancel; a run that finishes earlier simply
 * takes the thread down with the process.
 */
#include "services/pagesnap1/HSnapWatchdog.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace HSnapWatchdog {

void start(int ms, int status)
{
    std::thread([ms, status] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        static const char line[] = "The page was not rendered in time; the run is ended.\n";
        (void)!::write(STDERR_FILENO, line, sizeof(line) - 1);
        ::_exit(status);
    }).detach();
}

} // namespace HSnapWatchdog
