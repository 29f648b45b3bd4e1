// The start marker as the one claim on a mission: exactly one of any number
// of claimants gets it, a failure to create it is no claim, and an export
// worker that finds it made runs nothing. Also the one-shot worker's
// mission text from its command line or standard input.
#include "tabulex/report/HMission.h"
#include "tabulex/report/HMissionRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

#include <unistd.h>

#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HTabulex.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/report/MissionFixture.h"

namespace {

using TestSupport::readFile;

} // namespace

TEST(MissionClaim, OnlyTheCreatorOfTheMarkerHoldsTheMission)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString id = QStringLiteral("10001");
    const QString folder = root.path() + QStringLiteral("/export/10001");

    // The engine's form: the folder is made, the marker says counter 0.
    EXPECT_EQ(HMission::claimStartMarkerIn(folder, id, 0), HMission::Claimed);
    EXPECT_EQ(readFile(folder + QStringLiteral("/10001.txt")), QByteArray("10001_0 "));
    // A second claimant, in either form, finds it taken and changes nothing.
    const QString platform = root.path() + QStringLiteral("/server/bin");
    EXPECT_EQ(HMission::claimStartMarker(platform, id, 7), HMission::Taken);
    EXPECT_EQ(HMission::claimStartMarkerIn(folder, id, 0), HMission::Taken);
    EXPECT_EQ(readFile(folder + QStringLiteral("/10001.txt")), QByteArray("10001_0 "));
    // The worker's form claims under the platform folder's export root.
    EXPECT_EQ(HMission::claimStartMarker(platform, QStringLiteral("10002"), 3), HMission::Claimed);
    EXPECT_EQ(readFile(HMission::startMarkerPath(platform, QStringLiteral("10002"))),
              QByteArray("10002_3 "));
}

TEST(MissionClaim, AMarkerThatCannotBeMadeIsNoClaim)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A file where the mission's folder should be.
    QFile blocker(root.path() + QStringLiteral("/10003"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder that cannot be written into (root may write anyway).
    const QString locked = root.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));

    const struct {
        const char *name;
        QString folder;
        QString id;
    } cases[] = {
        {"folder is a file", root.path() + QStringLiteral("/10003"), QStringLiteral("10003")},
        {"id not plain", root.path() + QStringLiteral("/x"), QStringLiteral("../10004")},
        {"empty id", root.path() + QStringLiteral("/y"), QString()},
        {"no folder", QString(), QStringLiteral("10005")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HMission::claimStartMarkerIn(c.folder, c.id, 0), HMission::ClaimFailed) << c.name;
    if (::geteuid() != 0) {
        EXPECT_EQ(HMission::claimStartMarkerIn(locked, QStringLiteral("10006"), 0),
                  HMission::ClaimFailed);
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Many claimants at the same moment: one winner per mission, whatever the
// interleaving.
TEST(MissionClaim, RacingClaimantsHaveExactlyOneWinner)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    constexpr int missions = 40;
    constexpr int claimants = 8;
    for (int m = 0; m < missions; ++m) {
        const QString id = QString::number(20001 + m);
        const QString folder = root.path() + QLatin1Char('/') + id;
        std::atomic<int> ready{0};
        std::atomic<int> claimed{0};
        std::atomic<int> taken{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < claimants; ++t) {
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < claimants) {
                }
                switch (HMission::claimStartMarkerIn(folder, id, t)) {
                case HMission::Claimed:
                    ++claimed;
                    break;
                case HMission::Taken:
                    ++taken;
                    break;
                default:
                    break;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        EXPECT_EQ(claimed.load(), 1) << id.toStdString();
        EXPECT_EQ(taken.load(), claimants - 1) << id.toStdString();
    }
}

// ---- the export worker's run of a mission someone else holds ----

class MissionTakenTest : public MissionFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MissionFixture::SetUp());
        templateFile = m_platform->root() + QStringLiteral("/empty.cel");
        HTabulex design(nullptr, 1);
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }

    // An XLSX mission: a run leaves a workbook.
    QStringList record() const
    {
        return missionItems(QStringLiteral("4"), templateFile);
    }
};

TEST_F(MissionTakenTest, AWorkerFindingTheMarkerMadeRunsNothing)
{
    // The engine library took the mission over first.
    ASSERT_EQ(HMission::claimStartMarkerIn(exportDir, QStringLiteral("10001"), 0),
              HMission::Claimed);

    HMissionRun::Worker worker;
    worker.workerId = QStringLiteral("3");
    worker.missionCounter = 5;
    worker.missionTaken = false;
    HMissionRun taken(&worker);
    QString id;
    EXPECT_EQ(taken.run(HMission::encode(record()), id), 0);
    EXPECT_EQ(id, QStringLiteral("10001"));
    EXPECT_TRUE(worker.missionTaken);
    EXPECT_EQ(taken.report(), nullptr);
    EXPECT_EQ(QDir(exportDir).entryList(QDir::Files), QStringList({QStringLiteral("10001.txt")}));
    EXPECT_EQ(readFile(exportDir + QStringLiteral("/10001.txt")), QByteArray("10001_0 "));
    EXPECT_EQ(readFile(logFile(QStringLiteral("log_export3_"))),
              QByteArray("mission taken: 10001\n"));
    EXPECT_EQ(worker.generatedCellTotal, 0);

    // The flag does not stick: the next mission of the worker runs.
    QStringList next = record();
    next[HMission::MissionIdItem] = QStringLiteral("10002");
    next[HMission::ExportDirItem] = m_platform->root() + QStringLiteral("/export/10002");
    HMissionRun served(&worker);
    EXPECT_EQ(served.run(HMission::encode(next), id), 0);
    EXPECT_FALSE(worker.missionTaken);
    EXPECT_EQ(readFile(m_platform->root() + QStringLiteral("/export/10002/10002.txt")),
              QByteArray("10002_5 "));
    EXPECT_TRUE(QFile::exists(m_platform->root() + QStringLiteral("/export/10002/exportReport.xlsx")));
}
