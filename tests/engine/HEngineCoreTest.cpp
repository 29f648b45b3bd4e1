// The engine library's own rules in this process: the wait's schedule, the
// pool settings of config.json, mission ids and the start-marker claim, and
// what of a mission goes into the logs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>

#include <thread>
#include <vector>

#include "engine/HEngineGlobals.h"
#include "engine/HExportMission.h"
#include "engine/HMissionWait.h"
#include "spreadsheet/model/HErrorIds.h"
#include "tabulex/report/HMissionPrivacy.h"
#include "tests/support/TestSupport.h"

namespace {

// A wait against a script: the sleeps are recorded, the worker's markers
// appear at given sleep totals (-1: never).
struct WaitRun
{
    int startAtMs = -1;
    int finishAtMs = -1;
    bool claimable = true; // a missing start marker can be claimed

    int slept = 0;
    int lastTick = 0;
    int startLooks = 0;
    QList<int> sleeps;

    HMissionWait::End run(int timeoutMs, bool onlySync)
    {
        HMissionWait::Probes probes;
        probes.sleep = [this](int ms) {
            slept += ms;
            sleeps << ms;
        };
        probes.pickedUp = [this] {
            ++startLooks;
            return (startAtMs >= 0 && slept >= startAtMs) || !claimable;
        };
        probes.finished = [this] { return finishAtMs >= 0 && slept >= finishAtMs; };
        return HMissionWait::wait(timeoutMs, onlySync, probes);
    }
};

} // namespace

TEST(HMissionWaitTest, StepsAndLimit)
{
    struct Row { int t, sleepMs, ticks; };
    for (const Row &row : {Row{0, 25, 1}, Row{39, 25, 1}, Row{40, 100, 4}, Row{79, 100, 4},
                           Row{80, 150, 6}, Row{399, 150, 6}, Row{400, 250, 10}}) {
        EXPECT_EQ(HMissionWait::step(row.t).sleepMs, row.sleepMs) << row.t;
        EXPECT_EQ(HMissionWait::step(row.t).ticks, row.ticks) << row.t;
    }
    EXPECT_EQ(HMissionWait::limit(60000), 2281);
    EXPECT_EQ(HMissionWait::limit(3000), 1);
    EXPECT_EQ(HMissionWait::limit(2976), 1);  // -24 / 25 truncates to 0
    EXPECT_EQ(HMissionWait::limit(2975), 0);
    EXPECT_EQ(HMissionWait::limit(2950), -1); // -50 / 25
    EXPECT_LT(HMissionWait::limit(INT_MIN), 0);
}

// The worker's markers as the wait meets them: the first look for the start
// marker after 5150 ms; the give-up at tick 2284 after 57100 ms for 60 s;
// 30 ms more after the finish marker; at once for a negative limit.
TEST(HMissionWaitTest, Ends)
{
    {
        WaitRun never;
        EXPECT_EQ(never.run(60000, false), HMissionWait::End::TakenOver);
        EXPECT_EQ(never.slept, 5150);
        EXPECT_EQ(never.startLooks, 1);
    }
    {
        WaitRun stuck; // picked up, never finished
        stuck.startAtMs = 0;
        EXPECT_EQ(stuck.run(60000, false), HMissionWait::End::TimedOut);
        EXPECT_EQ(stuck.slept, 57100);
    }
    {
        WaitRun quick;
        quick.startAtMs = 0;
        quick.finishAtMs = 60;
        EXPECT_EQ(quick.run(60000, false), HMissionWait::End::Finished);
        EXPECT_EQ(quick.slept, 75 + 30); // three 25 ms passes, then 30 ms
        EXPECT_EQ(quick.startLooks, 0);
    }
    {
        WaitRun claimedByWorker; // the claim fails: a worker has it now
        claimedByWorker.claimable = false;
        claimedByWorker.finishAtMs = 6000;
        EXPECT_EQ(claimedByWorker.run(60000, false), HMissionWait::End::Finished);
    }
    for (const bool onlySync : {false, true}) {
        WaitRun negative;
        EXPECT_EQ(negative.run(2950, onlySync), HMissionWait::End::TimedOut);
        EXPECT_EQ(negative.slept, 0);
    }
    {
        WaitRun onlySync;
        EXPECT_EQ(onlySync.run(60000, true), HMissionWait::End::TakenOver);
        EXPECT_EQ(onlySync.slept, 25);
    }
    {
        // 4000 ms: limit 41, so the wait gives up after tick 44, 1100 ms.
        WaitRun shortTimeout;
        shortTimeout.startAtMs = 0;
        EXPECT_EQ(shortTimeout.run(4000, false), HMissionWait::End::TimedOut);
        EXPECT_EQ(shortTimeout.slept, 1100);
    }
}

TEST(HEngineConfigTest, Defaults)
{
    struct Row { const char *name; const char *content; int pc; int mpc; bool osp; };
    const Row rows[] = {
        {"missing", nullptr, 10, 25, false},
        {"broken", "{\"PC\":4", 10, 25, false},
        {"array", "[1,2]", 10, 25, false},
        {"empty object", "{}", 10, 25, false},
        {"PC only", "{\"PC\":4}", 4, 25, false},
        {"both and OSP", "{\"PC\":1,\"MPC\":2,\"OSP\":true}", 1, 2, true},
        {"not integers", "{\"PC\":\"4\",\"MPC\":2.5,\"OSP\":1}", 10, 25, false},
        {"out of range", "{\"PC\":1e12,\"MPC\":-3}", 10, -3, false},
    };
    for (const Row &row : rows) {
        QTemporaryDir dir;
        if (row.content) {
            QFile file(dir.path() + QStringLiteral("/config.json"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(row.content);
        }
        const HEngine::Config config = HEngine::readConfig(dir.path());
        EXPECT_EQ(config.processCount, row.pc) << row.name;
        EXPECT_EQ(config.maxProcessCount, row.mpc) << row.name;
        EXPECT_EQ(config.onlySync, row.osp) << row.name;
    }
}

// Ids skip folders that exist (an earlier load's, or another process's),
// threads never share one, and the counter starts above the highest plain
// numeric folder.
TEST(HEngineIdsTest, FoldersDecide)
{
    QTemporaryDir dir;
    for (const char *name : {"10001", "10003", "notanid", "+20000", "019999", "1000000000",
                             "2147483647"})
        ASSERT_TRUE(QDir(dir.path()).mkdir(QLatin1String(name)));
    EXPECT_EQ(HEngine::highestMissionFolder(dir.path()), 10003);
    EXPECT_EQ(HEngine::highestMissionFolder(dir.path() + QStringLiteral("/none")), 10000);

    g_NvExportPath = dir.path() + QStringLiteral("/root");
    g_missionID = 10000;
    ASSERT_TRUE(QDir().mkpath(g_NvExportPath + QStringLiteral("/10002")));
    EXPECT_EQ(HEngine::generateID(), 10001);
    EXPECT_EQ(HEngine::generateID(), 10003);

    std::vector<std::thread> threads;
    std::vector<std::vector<int>> ids(8);
    for (size_t t = 0; t < ids.size(); ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < 50; ++i)
                ids[t].push_back(HEngine::generateID());
        });
    for (std::thread &thread : threads)
        thread.join();
    QSet<int> distinct;
    for (const auto &list : ids)
        for (int id : list) {
            distinct.insert(id);
            EXPECT_TRUE(QFileInfo(g_NvExportPath + QLatin1Char('/') + QString::number(id)).isDir());
        }
    EXPECT_EQ(distinct.size(), 400);

    // The last id is handed out once; after it every call gets the error id
    // and no folder is made.
    ASSERT_TRUE(QDir().mkpath(g_NvExportPath + QStringLiteral("/999999998")));
    g_missionID = HEngine::highestMissionFolder(g_NvExportPath);
    EXPECT_EQ(g_missionID, 999999998);
    EXPECT_EQ(HEngine::generateID(), 999999999);
    EXPECT_EQ(HEngine::generateID(), HErrorIds::MissionIdsExhausted);
    EXPECT_EQ(HEngine::generateID(), HErrorIds::MissionIdsExhausted);
    EXPECT_FALSE(HEngine::isMissionId(HErrorIds::MissionIdsExhausted));
    EXPECT_FALSE(QFileInfo::exists(g_NvExportPath + QStringLiteral("/1000000000")));
    g_NvExportPath.clear();
    EXPECT_EQ(HEngine::generateID(), HErrorIds::MissionIdsExhausted);
    g_missionID = 10000;
}

// Only one caller gets the start marker: the engine's claim fails once a
// worker has written it, and a worker appending after a claim finds it.
TEST(HEngineIdsTest, StartMarkerClaim)
{
    QTemporaryDir dir;
    EXPECT_TRUE(HExportMission::claimStartMarker(dir.path(), 10007));
    EXPECT_EQ(TestSupport::readFile(dir.path() + QStringLiteral("/10007.txt")), QByteArray("10007_0 "));
    EXPECT_FALSE(HExportMission::claimStartMarker(dir.path(), 10007));
    EXPECT_EQ(TestSupport::readFile(dir.path() + QStringLiteral("/10007.txt")), QByteArray("10007_0 "));
    // A folder that cannot hold the marker: no worker can have the mission
    // either, so this caller runs it.
    EXPECT_TRUE(HExportMission::claimStartMarker(dir.path() + QStringLiteral("/missing"), 10008));
}

TEST(HMissionPrivacyTest, UserValuesMasked)
{
    struct Row { const char *in; const char *out; };
    const Row rows[] = {
        {"", ""},
        {R"([{"key":"u","dataType":"String","value":"pw"}])",
         R"([{"dataType":"String","key":"u","value":"***"}])"},
        {R"([{"key":"a"},{"key":"b","value":7}])", R"([{"key":"a"},{"key":"b","value":"***"}])"},
        {R"(["loose", 3])", R"(["***","***"])"},
        {"not json secret", "***"},
        {R"({"value":"x"})", "***"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(HMissionPrivacy::maskUserInfo(QString::fromUtf8(row.in)), QString::fromUtf8(row.out))
            << row.in;
    QStringList items;
    for (int i = 0; i < 19; ++i)
        items << QString();
    items[7] = QStringLiteral(R"([{"key":"u","value":"pw"}])");
    items[4] = QStringLiteral("p=1;");
    const QStringList logged = HMissionPrivacy::itemsForLog(items);
    EXPECT_EQ(logged[4], items[4]);
    EXPECT_FALSE(logged[7].contains(QStringLiteral("pw")));
}
