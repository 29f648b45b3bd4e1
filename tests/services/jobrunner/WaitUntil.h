#pragma once
// Bounded waits of the worker tests: the event loop runs (sockets, child
// processes) while the condition is polled.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

// True once done() holds; false when ms passed first.
template <typename Done> bool waitUntil(Done done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}
