// The posting thread on its own: a run posts a copy of the queue, a second
// start waits for the run still going, the destructor ends a run whose
// requests are still open, a long queue goes out a few requests at a time,
// and a service that refuses or stays silent leaves the rest unsent.
#include "tabulex/plugins/HPluginHtmlThread.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

#include "tests/support/TestSupport.h"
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

TEST(HPluginHtmlThreadTest, ALongQueueGoesOutAtMostEightAtATime)
{
    PluginStub stub(PluginStub::Mode::Held);
    const QString url = stub.address() + QStringLiteral("/pluginService/generatePluginHtml");
    HPluginHtmlThread thread;
    QList<QByteArray> sent;
    for (int i = 0; i < 200; ++i) {
        sent << "n=" + QByteArray::number(i);
        thread.appendRequest(url, sent.last());
    }
    thread.startPosting(10000);
    ASSERT_TRUE(thread.wait(120000)) << "the thread ends";

    QList<QByteArray> received = stub.bodies();
    std::sort(received.begin(), received.end());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(received, sent) << "every body arrives once, as queued";
    EXPECT_EQ(thread.postedCount(), 200);
    EXPECT_EQ(thread.failedCount(), 0);
    EXPECT_EQ(thread.unsentCount(), 0);
    EXPECT_EQ(stub.connections(), 200) << "a client of its own per request";
    EXPECT_LE(stub.mostOpenConnections(), HPluginHtmlThread::DefaultInFlight);
    EXPECT_GT(stub.mostOpenConnections(), 1) << "requests do go out side by side";
    EXPECT_LE(thread.mostInFlight(), HPluginHtmlThread::DefaultInFlight);
}

// Once a request is refused or goes unanswered, the requests not yet sent
// stay unsent and the run ends with the open ones.
TEST(HPluginHtmlThreadTest, AnUnreachableServiceLeavesTheRestUnsent)
{
    const int timeoutMs = 1000;
    const struct {
        const char *name;
        bool listening;
        int limit;
    } cases[] = {
        { "closed port", false, 2 },
        { "silent service", true, 8 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PluginStub> stub;
        if (c.listening)
            stub = std::make_unique<PluginStub>(PluginStub::Mode::Silent);
        const QString server = stub ? stub->address() : closedPortAddress();
        HPluginHtmlThread thread;
        for (int i = 0; i < 20; ++i)
            thread.appendRequest(server + QStringLiteral("/pluginService/generatePluginHtml"),
                                 "n=" + QByteArray::number(i));
        QElapsedTimer clock;
        clock.start();
        thread.startPosting(timeoutMs, c.limit);
        ASSERT_TRUE(thread.wait(60000));
        EXPECT_LT(clock.elapsed(), 2 * timeoutMs) << "no request waits after the first failure";
        EXPECT_EQ(thread.postedCount(), c.limit);
        EXPECT_EQ(thread.failedCount(), c.limit);
        EXPECT_EQ(thread.unsentCount(), 20 - c.limit);
        EXPECT_TRUE(thread.firstFailureAddress().startsWith(server));
        EXPECT_FALSE(thread.firstFailureReason().isEmpty());
        if (stub) {
            EXPECT_EQ(stub->bodies().size(), c.limit);
        }
    }
}

// An owner that stops waiting leaves the warning to the run; one that
// waited to the end reads the counts itself and nothing is written.
TEST(HPluginHtmlThreadTest, ARunTheOwnerStoppedWaitingForWarnsWhenItEnds)
{
    PluginStub stub(PluginStub::Mode::Silent);
    const QString url = stub.address() + QStringLiteral("/pluginService/generatePluginHtml");
    for (const bool ownerLeft : { true, false }) {
        SCOPED_TRACE(ownerLeft ? "owner stopped waiting" : "owner waited");
        PluginWarnings warnings;
        HPluginHtmlThread thread;
        thread.appendRequest(url, "a");
        thread.appendRequest(url, "b");
        thread.startPosting(300, 1);
        if (ownerLeft) {
            EXPECT_TRUE(thread.warnWhenDone());
        }
        ASSERT_TRUE(thread.wait(10000));
        EXPECT_FALSE(thread.warnWhenDone()) << "the run has ended";
        const QStringList said = warnings.startingWith(QString());
        if (!ownerLeft) {
            EXPECT_TRUE(said.isEmpty());
            continue;
        }
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.first().contains(url)) << said.first().toStdString();
        EXPECT_TRUE(said.first().contains(QLatin1String("1 failed, 1 unsent of 2")))
            << said.first().toStdString();
    }
}

} // namespace

