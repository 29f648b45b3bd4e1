#pragma once
// The renderer's last resort against its deadline: a thread of its own that
// ends the process with a status once the time is up. The deadline timer
// of the window needs a free event loop; drawing a picture or a page that
// never yields blocks it, and this thread still ends the run.
namespace HSnapWatchdog {

// Starts the thread (detached, lives until the process ends); after ms
// milliseconds it writes a line to standard error and ends the process at
// once with status, without running exit handlers.
void start(int ms, int status);

} // namespace HSnapWatchdog
