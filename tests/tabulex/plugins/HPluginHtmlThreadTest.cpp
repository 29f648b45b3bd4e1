// The posting thread on its own: a run posts a copy of the queue, a second
// start waits for the run still going, and the destructor ends a run whose
// requests are still open.
#include "tabulex/plugins/HPluginHtmlThread.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/tabulex/plugins/PluginStub.h"

namespace {

TEST(HPluginHtmlThreadTest, ARunPostsACopyAndAStartWaitsForTheRunBefore)
{
    PluginStub stub(PluginStub::Mode::Silent);
    const QString url = stub.address() + QStringLiteral("/pluginService/generatePluginHtml");
    HPluginHtmlThread thread;
    thread.appendRequest(url, "first");
    thread.startPosting(300);
    // The run has its own copy: the owner may change the queue at once.
    thread.requestUrls.clear();
    thread.requestBodies.clear();
    thread.appendRequest(url, "second");
    thread.startPosting(300);
    ASSERT_TRUE(thread.wait(10000));
    EXPECT_EQ(stub.bodies(), (QList<QByteArray>{ "first", "second" }));
    EXPECT_EQ(thread.postedCount(), 1);
    EXPECT_EQ(thread.failedCount(), 1) << "a request without an answer times out";
    EXPECT_EQ(thread.thread(), QThread::currentThread()) << "the object is back with its owner";
}

TEST(HPluginHtmlThreadTest, TheDestructorEndsARunWithOpenRequests)
{
    PluginStub stub(PluginStub::Mode::Silent);
    auto thread = std::make_unique<HPluginHtmlThread>();
    thread->appendRequest(stub.address() + QStringLiteral("/x"), "body");
    thread->startPosting(600000);
    ASSERT_TRUE(stub.waitForRequests(1));
    thread.reset(); // returns without waiting for the time-out
    SUCCEED();
}

} // namespace
