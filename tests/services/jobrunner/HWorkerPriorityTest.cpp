// The worker's start-up priorities: back from the idle policy, this thread
// and the threads started meanwhile (as the Java runtime's are) run under
// the normal policy again. Leaving the idle policy needs root.
#include <gtest/gtest.h>

#include <QThread>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "services/jobrunner/HWorkerPriority.h"

TEST(HWorkerPriorityTest, RaiseLeavesTheIdlePolicyForEveryThread)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "an unprivileged thread cannot leave the idle policy";

    HWorkerPriority::lowerToIdle();
    ASSERT_EQ(sched_getscheduler(0), SCHED_IDLE);

    // A thread started while idle inherits the policy; it waits here until
    // its policy has been read.
    std::mutex mutex;
    std::condition_variable changed;
    pid_t helperTid = 0;
    bool done = false;
    std::thread helper([&] {
        std::unique_lock<std::mutex> lock(mutex);
        helperTid = pid_t(::syscall(SYS_gettid));
        changed.notify_all();
        changed.wait(lock, [&] { return done; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return helperTid != 0; });
    }
    EXPECT_EQ(sched_getscheduler(helperTid), SCHED_IDLE);

    HWorkerPriority::raiseToHigh();
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    EXPECT_EQ(sched_getscheduler(helperTid), SCHED_OTHER);
    // A later priority change through Qt keeps the normal policy.
    QThread::currentThread()->setPriority(QThread::NormalPriority);
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);

    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    helper.join();
}
