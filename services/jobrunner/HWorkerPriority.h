#pragma once
// Scheduling of the worker's main thread: the idle policy while the Java
// virtual machine loads and the data layer warms up, so a worker that
// starts beside busy ones takes no time from their missions; high priority
// once the worker object exists.
namespace HWorkerPriority {

// The calling thread at the idle priority.
void lowerToIdle();

// The calling thread at high priority. The threads the Java runtime started
// meanwhile inherited the idle policy; they are taken back to the normal
// policy too, or its collector and compiler would run only when the machine
// has nothing else to do for the worker's whole life. Where the system
// refuses (an unprivileged user leaving the idle policy), threads stay as
// they are.
void raiseToHigh();

} // namespace HWorkerPriority
