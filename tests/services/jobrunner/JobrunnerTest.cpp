// The pooled worker as the export manager runs it: the built program linked
// into a private installation tree, its children started with TMPDIR inside
// that tree so the socket name is the test's own, and this test process in
// the manager's place on the worker-side server (the words and line ends
// only, no pool).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QCryptographicHash>
#include <QDate>
#include <QProcess>

#include <unistd.h>

#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tests/support/FakeManager.h"
#include "tests/support/ServiceTree.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using TestSupport::readFile;
using TestSupport::ServiceTree;
using TestSupport::waitUntil;

// The worker starts at the idle priority: on a busy machine it reaches its
// manager only when a core has nothing else to do. Waits end as soon as
// their condition holds; this bound only decides when to give up.
constexpr int s_waitMs = 60000;

ServiceTree::Options workerTree()
{
    ServiceTree::Options options;
    options.workerProgram = QStringLiteral(NORVALE_JOBRUNNER);
    return options;
}

class JobrunnerTest : public ::testing::Test {
protected:
    JobrunnerTest()
        : tree(workerTree())
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(tree.isValid()) << tree.errorString().toStdString();
        root = tree.root();
        platform = tree.platformPath();
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        templateFile = root + QStringLiteral("/empty.cel");
        HTabulex design(nullptr, 1);
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }

    void listen() { ASSERT_TRUE(m_server.listen(tree.serverPath(QStringLiteral("Norvale8.2")))); }

    void writeConfig(const QByteArray &json)
    {
        ASSERT_TRUE(tree.writeConfig(QJsonDocument::fromJson(json).object()));
    }

    void start(const QStringList &arguments = { QStringLiteral("3") })
    {
        m_worker = tree.start(QStringLiteral("Jobrunner8.2"), arguments);
        ASSERT_NE(m_worker, nullptr);
    }

    // Starts the worker and takes its connection.
    void startAndAccept(const QStringList &arguments = { QStringLiteral("3") })
    {
        listen();
        start(arguments);
        ASSERT_TRUE(m_server.waitForNewConnection(s_waitMs));
        m_peer = m_server.nextPendingConnection();
        ASSERT_NE(m_peer, nullptr);
    }

    void send(const QByteArray &bytes)
    {
        m_peer->write(bytes);
        // Each wait writes one chunk: all of it goes before the test moves on.
        while (m_peer->bytesToWrite() > 0 && m_peer->waitForBytesWritten(s_waitMs)) { }
        EXPECT_EQ(m_peer->bytesToWrite(), 0);
    }

    // Everything the worker wrote so far, after waiting until it holds text.
    QByteArray receivedOnceItHolds(const QByteArray &text)
    {
        EXPECT_TRUE(
            waitUntil([&] { return (m_received += m_peer->readAll()).contains(text); }, s_waitMs))
            << text.constData();
        return m_received;
    }

    // The worker's exit status once it ended by itself; -1 when it did not.
    int exitStatus(int waitMs = s_waitMs)
    {
        if (!m_worker->waitForFinished(waitMs) || m_worker->exitStatus() != QProcess::NormalExit)
            return -1;
        return m_worker->exitCode();
    }

    QStringList record(const QString &id, const QString &type = QStringLiteral("4")) const
    {
        QStringList items;
        for (int i = 0; i < HMission::ItemCount; ++i)
            items << QString();
        items[HMission::ExportTypeItem] = type;
        items[HMission::TemplateFileItem] = templateFile;
        items[HMission::ExportDirItem] = exportDir(id);
        items[HMission::MissionIdItem] = id;
        return items;
    }
    QByteArray missionLine(const QStringList &items) const
    {
        return HMission::encode(items) + '\n';
    }
    QString exportDir(const QString &id) const { return tree.exportDir(id.toInt()); }

    QByteArray startMarker(const QString &id) const
    {
        return readFile(HMission::startMarkerPath(platform, id));
    }
    QByteArray finishMarker(const QString &id) const
    {
        return readFile(HMission::finishMarkerPath(platform, id));
    }
    // Waits for the finish marker of the mission (created, then written)
    // and returns it.
    QByteArray finishedMarker(const QString &id) const
    {
        const QString path = HMission::finishMarkerPath(platform, id);
        EXPECT_TRUE(waitUntil([&] { return !readFile(path).isEmpty(); }, s_waitMs))
            << id.toStdString();
        return readFile(path);
    }
    QByteArray log(const QString &base) const
    {
        QByteArray all;
        const QStringList files = QDir(platform + QStringLiteral("/logs"))
                                      .entryList({ base + QLatin1Char('*') }, QDir::Files);
        for (const QString &name : files)
            all += readFile(platform + QStringLiteral("/logs/") + name);
        return all;
    }

    ServiceTree tree;
    QString root;
    QString platform;
    QString templateFile;
    QLocalServer m_server;
    QLocalSocket *m_peer = nullptr;
    QByteArray m_received;
    QProcess *m_worker = nullptr;
};

} // namespace

// The hello names the worker by its argument, 0 when there is none or it
// is no number; the manager closing the connection ends the worker with 0.
TEST_F(JobrunnerTest, HelloAndEndWithTheManager)
{
    const struct {
        const char *name;
        QStringList arguments;
        QByteArray hello;
    } cases[] = {
        { "numbered", { QStringLiteral("3") }, "newsocket:3$$$\n" },
        { "no argument", {}, "newsocket:0$$$\n" },
        { "not a number", { QStringLiteral("x1") }, "newsocket:0$$$\n" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_received.clear();
        startAndAccept(c.arguments);
        send("newsocket\n");
        EXPECT_EQ(receivedOnceItHolds("$$$\n"), c.hello);
        m_peer->disconnectFromServer();
        EXPECT_EQ(exitStatus(), 0);
        m_server.close();
    }
}

// A mission runs once however its line is cut into reads, also when the
// greeting shares the read: start marker with counter 1, a space in the
// finish marker, the workbook.
TEST_F(JobrunnerTest, MissionServedOnceWhateverTheReads)
{
    QStringList items = record(QStringLiteral("10001"));
    // About 1 MB of mission text: a parameter text no template uses.
    items[HMission::ParamTextItem] = QStringLiteral("p=") + QString(390000, QLatin1Char('x'));
    const QByteArray line = missionLine(items);
    ASSERT_GT(line.size(), 1000000);

    const struct {
        const char *name;
        QList<QByteArray> writes;
    } cases[] = {
        { "three writes", { "newsocket\n" + line.left(1), line.mid(1, 600000), line.mid(600001) } },
        { "greeting and mission in one write", { "newsocket\n" + line } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(tree.exportPath()).removeRecursively();
        startAndAccept();
        for (const QByteArray &bytes : c.writes)
            send(bytes);
        EXPECT_EQ(finishedMarker(QStringLiteral("10001")), QByteArray(" "));
        EXPECT_EQ(startMarker(QStringLiteral("10001")), QByteArray("10001_1 "));
        EXPECT_TRUE(QFile::exists(exportDir(QStringLiteral("10001")) + "/exportReport.xlsx"));
        EXPECT_FALSE(QFile::exists(exportDir(QStringLiteral("10001")) + "/error.json"));
        EXPECT_EQ(receivedOnceItHolds("$$$\n"), QByteArray("newsocket:3$$$\n"));
        m_peer->disconnectFromServer();
        EXPECT_EQ(exitStatus(), 0);
        m_server.close();
        m_received.clear();
    }
    EXPECT_EQ(
        log(QStringLiteral("log_export3_")), QByteArray("export mission: 10001\n").repeated(2));
}

// "allowclose" ends the worker, but a mission that came with it still runs.
TEST_F(JobrunnerTest, AllowCloseWithAMissionRunsItThenEnds)
{
    startAndAccept();
    send("newsocket\n");
    receivedOnceItHolds("$$$\n");
    send("allowclose\n" + missionLine(record(QStringLiteral("10002"))));
    EXPECT_EQ(exitStatus(), 0);
    EXPECT_EQ(finishMarker(QStringLiteral("10002")), QByteArray(" "));
}

// Retirement by either limit: the finish marker says "readyclose" for the
// mission limit only; the word goes to the manager for both, and
// "allowclose" then ends the worker. A negative cell limit is never reached.
TEST_F(JobrunnerTest, RetiresByEitherLimit)
{
    // Twelve text cells: each is a generated cell of the mission.
    const QString cellsTemplate = root + QStringLiteral("/cells.cel");
    {
        HTabulex design(nullptr, 1);
        const ExpansionFixtures::Design d { &design, design.getDBSheetByIndex(0) };
        for (int x = 1; x <= 3; ++x)
            for (int y = 1; y <= 4; ++y)
                d.text(x, y, QStringLiteral("t"));
        ASSERT_EQ(design.saveToFile(cellsTemplate), 0);
    }
    const struct {
        const char *name;
        QByteArray config;
        QByteArray marker;
        bool retires;
    } cases[] = {
        { "one mission allowed", R"({"AllowProcessUseCount": 1})", "readyclose", true },
        { "ten cells allowed", R"({"AllowGenerateCellMaxCount": 10})", " ", true },
        { "negative cell limit", R"({"AllowGenerateCellMaxCount": -1})", " ", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(tree.exportPath()).removeRecursively();
        writeConfig(c.config);
        startAndAccept();
        send("newsocket\n");
        QStringList items = record(QStringLiteral("10003"));
        items[HMission::TemplateFileItem] = cellsTemplate;
        send(missionLine(items));
        EXPECT_EQ(finishedMarker(QStringLiteral("10003")), c.marker);
        if (c.retires) {
            EXPECT_EQ(
                receivedOnceItHolds("readyclose\n"), QByteArray("newsocket:3$$$\nreadyclose\n"));
            send("allowclose\n");
            EXPECT_EQ(exitStatus(), 0);
        } else {
            // A word of the first mission would have come before the
            // second mission's marker.
            send(missionLine(record(QStringLiteral("10004"))));
            EXPECT_EQ(finishedMarker(QStringLiteral("10004")), QByteArray(" "));
            EXPECT_EQ(receivedOnceItHolds("$$$\n"), QByteArray("newsocket:3$$$\n"));
            m_peer->disconnectFromServer();
            EXPECT_EQ(exitStatus(), 0);
        }
        m_server.close();
        m_received.clear();
    }
}

// A damaged mission is logged and refused; the next one is served.
TEST_F(JobrunnerTest, GarbageMissionLoggedAndNextServed)
{
    startAndAccept();
    send("newsocket\n%%%% not base64 ~~~\n");
    send(missionLine(record(QStringLiteral("10005"))));
    EXPECT_EQ(finishedMarker(QStringLiteral("10005")), QByteArray(" "));
    // The next mission's counter: the refused one counted too.
    EXPECT_EQ(startMarker(QStringLiteral("10005")), QByteArray("10005_2 "));
    EXPECT_TRUE(log(QStringLiteral("error_")).startsWith("argvList.count() < 17: "));
}

// Without a manager the worker ends at once; a line past the limit drops
// the connection and ends it too.
TEST_F(JobrunnerTest, EndsWithoutManagerOrOnAnOverlongLine)
{
    start();
    EXPECT_EQ(exitStatus(), 0);

    startAndAccept();
    send("newsocket\n");
    receivedOnceItHolds("$$$\n");
    send(QByteArray(64 * 1024 * 1024 + 1, 'A'));
    EXPECT_EQ(exitStatus(), 0);
    EXPECT_TRUE(log(QStringLiteral("error_")).contains("worker connection dropped"));
}

// A retiring worker whose manager never answers ends by itself after its
// quit wait (30 s), with the log line naming it.
TEST_F(JobrunnerTest, RetirementUnansweredEndsAfterTheQuitWait)
{
    writeConfig(R"({"AllowProcessUseCount": 1})");
    startAndAccept();
    send("newsocket\n" + missionLine(record(QStringLiteral("10006"))));
    receivedOnceItHolds("readyclose\n");
    EXPECT_EQ(exitStatus(40000), 0);
    EXPECT_EQ(readFile(platform + QStringLiteral("/logs/timeoutQuit.txt")),
        QByteArray("timeoutQuit: 3\n"));
}

// A manager of another user gets no hello: the worker drops the connection,
// logs the server's user and ends with 0. Running the manager as another
// user needs root.
TEST_F(JobrunnerTest, RefusesAManagerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the manager as another user";
    ASSERT_TRUE(tree.shareWithOtherUsers());
    qputenv("NORVALE_FAKE_AS_UID", "65534");
    // Answering: it greets the worker with "newsocket" at once.
    TestSupport::FakeManager manager(tree);
    const bool started = manager.start();
    qunsetenv("NORVALE_FAKE_AS_UID");
    ASSERT_TRUE(started);
    start();
    EXPECT_EQ(exitStatus(), 0);
    EXPECT_FALSE(manager.waitForEvent("disconnected 0", s_waitMs).isEmpty());
    EXPECT_FALSE(manager.hasEvent("line 0"));
    EXPECT_TRUE(log(QStringLiteral("error_")).contains("runs as uid 65534"));
}

// A mission whose start marker someone else made (the engine library took
// it over) runs nothing here: no output, the claim left as it was, no finish
// marker (the holder writes it when its output is done; the manager frees
// the connection from the claim), and it does not count towards the
// mission limit, so the next mission is the first and the last allowed.
TEST_F(JobrunnerTest, MissionTakenElsewhereRunsNothingAndCountsNothing)
{
    writeConfig(R"({"AllowProcessUseCount": 1})");
    ASSERT_EQ(HMission::claimStartMarkerIn(exportDir(QStringLiteral("10007")),
                  QStringLiteral("10007"), 0),
        HMission::Claimed);
    startAndAccept();
    send("newsocket\n" + missionLine(record(QStringLiteral("10007"))));
    EXPECT_TRUE(waitUntil([&] { return !log(QStringLiteral("log_export3_")).isEmpty(); }, s_waitMs));
    EXPECT_EQ(log(QStringLiteral("log_export3_")), QByteArray("mission taken: 10007\n"));
    EXPECT_EQ(startMarker(QStringLiteral("10007")), QByteArray("10007_0 "));

    send(missionLine(record(QStringLiteral("10008"))));
    EXPECT_EQ(finishedMarker(QStringLiteral("10008")), QByteArray("readyclose"));
    EXPECT_EQ(startMarker(QStringLiteral("10008")), QByteArray("10008_1 "));
    EXPECT_TRUE(QFile::exists(exportDir(QStringLiteral("10008")) + "/exportReport.xlsx"));
    EXPECT_EQ(receivedOnceItHolds("readyclose\n"), QByteArray("newsocket:3$$$\nreadyclose\n"));
    send("allowclose\n");
    EXPECT_EQ(exitStatus(), 0);
    // Checked after the later mission: written at all, it came before that.
    EXPECT_EQ(QDir(exportDir(QStringLiteral("10007"))).entryList(QDir::Files),
        QStringList({ QStringLiteral("10007.txt") }));
}

// An export folder that cannot be made (a file stands in its way) ends at
// once with 107 in the mission's own folder beside its finish marker,
// instead of a finish marker alone.
TEST_F(JobrunnerTest, ExportFolderThatCannotBeMadeEndsWith107)
{
    const QString dir = exportDir(QStringLiteral("10020"));
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile blocker(dir + QStringLiteral("/sub"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList blocked = record(QStringLiteral("10020"));
    blocked[HMission::ExportDirItem] = dir + QStringLiteral("/sub");
    startAndAccept();
    send("newsocket\n" + missionLine(blocked));
    EXPECT_EQ(finishedMarker(QStringLiteral("10020")), QByteArray(" "));
    EXPECT_EQ(TestSupport::errorFileId(dir), 107);
}

// A record the worker does not run ends at once: 107 in the mission's own
// folder under the export root and the finish marker " ", nothing written
// where the record points, the record logged by its size and digest only.
// A folder that is a link gets nothing at all, not even the marker. The
// worker serves the next mission.
TEST_F(JobrunnerTest, RefusedRecordsEndWith107AndTheirFinishMarker)
{
    const QString outside = root + QStringLiteral("/outside");
    QStringList absolute = record(QStringLiteral("10010"));
    absolute[HMission::ExportDirItem] = outside;
    QStringList climbing = record(QStringLiteral("10011"));
    climbing[HMission::ExportDirItem] = tree.exportPath() + QStringLiteral("/../outside");
    // Another mission's folder, below the root: its output would be replaced.
    const QString victim = exportDir(QStringLiteral("10009"));
    ASSERT_TRUE(QDir().mkpath(victim));
    QStringList foreign = record(QStringLiteral("10014"));
    foreign[HMission::ExportDirItem] = victim;
    // The folder's own name, a link to a folder outside the root; and the
    // root/link/out form that passes a text comparison.
    const QString target = root + QStringLiteral("/target");
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QFile::link(target, exportDir(QStringLiteral("10015"))));
    ASSERT_TRUE(QFile::link(target, tree.exportPath() + QStringLiteral("/link")));
    QStringList throughLink = record(QStringLiteral("10016"));
    throughLink[HMission::ExportDirItem] = tree.exportPath() + QStringLiteral("/link/out");
    QStringList shortRecord = record(QStringLiteral("10012")).mid(0, 16);
    shortRecord[HMission::ParamTextItem] = QStringLiteral("secret=hunter2");
    const QByteArray shortText = HMission::encode(shortRecord);

    startAndAccept();
    send("newsocket\n");
    const struct {
        const char *id;
        QByteArray text;
    } cases[] = {
        { "10010", HMission::encode(absolute) },
        { "10011", HMission::encode(climbing) },
        { "10012", shortText },
        { "10014", HMission::encode(foreign) },
        { "10016", HMission::encode(throughLink) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        send(c.text + '\n');
        EXPECT_EQ(finishedMarker(QString::fromLatin1(c.id)), QByteArray(" "));
        EXPECT_EQ(TestSupport::errorFileId(exportDir(QString::fromLatin1(c.id))), 107);
    }
    send(missionLine(record(QStringLiteral("10015"))));

    // Missions run one after the other: once this one is done, so are all.
    send(missionLine(record(QStringLiteral("10013"))));
    EXPECT_EQ(finishedMarker(QStringLiteral("10013")), QByteArray(" "));
    EXPECT_TRUE(QFile::exists(exportDir(QStringLiteral("10013")) + "/exportReport.xlsx"));
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    const QByteArray errors = log(QStringLiteral("error_"));
    EXPECT_FALSE(errors.contains(shortText));
    EXPECT_TRUE(errors.contains(
        "sha256 " + QCryptographicHash::hash(shortText, QCryptographicHash::Sha256).toHex()));
}

// What the worker writes (markers, outputs, its folders and logs) is the
// user's only, whatever the umask of whoever started it.
TEST_F(JobrunnerTest, MissionFilesAreTheUsersOnly)
{
    const mode_t saved = ::umask(022);
    startAndAccept();
    ::umask(saved);
    send("newsocket\n" + missionLine(record(QStringLiteral("10014"))));
    EXPECT_EQ(finishedMarker(QStringLiteral("10014")), QByteArray(" "));
    const QString dir = exportDir(QStringLiteral("10014"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const struct {
        QString path;
        uint mode;
    } cases[] = {
        { dir, 0700 },
        { dir + QStringLiteral("/exportReport.xlsx"), 0600 },
        { HMission::startMarkerPath(platform, QStringLiteral("10014")), 0600 },
        { HMission::finishMarkerPath(platform, QStringLiteral("10014")), 0600 },
        { platform + QStringLiteral("/logs/log_export3_") + today + QStringLiteral(".txt"), 0600 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(TestSupport::fileMode(c.path), c.mode);
    }
}
