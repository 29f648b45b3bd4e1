// The export manager with real workers: each loads Java at start-up, so this
// suite runs apart (label "jvm"). Workers retire after two missions; the
// pool replaces them and goes on serving, also past a mission text that no
// worker can read.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>

#include <memory>

#include "services/common/HServiceSocket.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"
#include "tests/support/ServiceTree.h"
#include "tests/support/TestSupport.h"

using TestSupport::ServiceTree;
using TestSupport::waitUntil;

namespace {

constexpr int s_waitMs = 90000;

QByteArray xlsxMission(const ServiceTree &tree, const QString &templateFile, int id)
{
    QStringList items;
    for (int i = 0; i < HMission::ItemCount; ++i)
        items << QString();
    items[HMission::ExportTypeItem] = QString::number(HMission::XlsxExport);
    items[HMission::TemplateFileItem] = templateFile;
    items[HMission::ExportDirItem] = tree.exportDir(id);
    items[HMission::PagingFlagItem] = QStringLiteral("1");
    items[HMission::MissionIdItem] = QString::number(id);
    items[HMission::ConnFileItem] = tree.platformPath() + QStringLiteral("/conn/conn.json");
    return HMission::encode(items);
}

QString finishMarker(const ServiceTree &tree, int id)
{
    return tree.exportDir(id) + QStringLiteral("/_") + QString::number(id) + QStringLiteral(".txt");
}

// Every log of the tree, for a failure message.
QString logs(const ServiceTree &tree)
{
    QString all;
    const QDir folder(tree.logsPath());
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name))
        all += QStringLiteral("---- ") + name + QLatin1Char('\n')
            + QString::fromUtf8(TestSupport::readFile(folder.filePath(name)).right(4000));
    return all;
}

} // namespace

TEST(JvmTaskwarden, WorkersRetireAfterTheirLimitAndThePoolServesOn)
{
    ServiceTree::Options options;
    options.managerProgram = QStringLiteral(NORVALE_TASKWARDEN);
    options.workerProgram = QStringLiteral(NORVALE_JOBRUNNER);
    options.java = true;
    // No heartbeat check: Java start-ups may take longer than its limit.
    options.config = QJsonObject{{QStringLiteral("AllowProcessUseCount"), 2},
                                 {QStringLiteral("CheckConnectInterval"), QJsonValue::Null}};
    ServiceTree tree(options);
    ASSERT_TRUE(tree.isValid()) << tree.errorString().toStdString();
    const QString templateFile = tree.root() + QStringLiteral("/title.cel");
    {
        HTabulex design(nullptr, 1);
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }
    QProcess *manager = tree.start(HServiceSocket::managerProgramName(),
                                   {QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("120000")});
    ASSERT_TRUE(manager);

    const QList<int> ids = {10001, 10002, 10003, 10004, 10005, 10006};
    for (int id : ids)
        ASSERT_TRUE(tree.writeMission(id, xlsxMission(tree, templateFile, id)));
    ASSERT_TRUE(waitUntil([&] { return TestSupport::sendWebSideWord(tree, "c"); }, s_waitMs));
    const QString managerLog = tree.logsPath() + QStringLiteral("/log_manager")
        + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");

    // How the six spread over the workers depends on their start-up times;
    // what holds: no worker runs a third mission (the counter in the start
    // marker), each second mission says "readyclose" and retires its worker,
    // and with two workers of two missions each, at least two retired and
    // were replaced.
    int retired = 0;
    for (int id : ids) {
        // The worker appends to the marker: it may exist a moment before its text.
        ASSERT_TRUE(waitUntil([&] { return !TestSupport::readFile(finishMarker(tree, id)).isEmpty(); },
                              s_waitMs))
            << id << logs(tree).toStdString();
        const QByteArray marker = TestSupport::readFile(finishMarker(tree, id));
        const QByteArray start = TestSupport::readFile(tree.exportDir(id) + QLatin1Char('/')
                                                       + QString::number(id) + QStringLiteral(".txt"));
        const QByteArray counter = start.mid(start.indexOf('_') + 1).trimmed();
        EXPECT_TRUE(counter == "1" || counter == "2") << id << " " << start.constData();
        EXPECT_EQ(marker, counter == "2" ? QByteArray("readyclose") : QByteArray(" ")) << id;
        retired += marker == "readyclose" ? 1 : 0;
        EXPECT_TRUE(QFile::exists(tree.exportDir(id) + QStringLiteral("/exportReport.xlsx"))) << id;
        EXPECT_EQ(TestSupport::errorFileId(tree.exportDir(id)), 0) << id;
    }
    EXPECT_GE(retired, 2);
    EXPECT_TRUE(waitUntil(
        [&] {
            return TestSupport::readFile(managerLog).count("receive readyclose. mission finish: ")
                == retired;
        },
        s_waitMs))
        << logs(tree).toStdString();

    // A text no worker can read is refused with 107 before it reaches one;
    // the next mission is served.
    ASSERT_TRUE(tree.writeMissionFile(QStringLiteral("10007.txt"), "%%%% not a mission"));
    ASSERT_TRUE(tree.writeMission(10008, xlsxMission(tree, templateFile, 10008)));
    ASSERT_TRUE(TestSupport::sendWebSideWord(tree, "c"));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(finishMarker(tree, 10008)); }, s_waitMs));
    EXPECT_EQ(TestSupport::errorFileId(tree.exportDir(10008)), 0);
    EXPECT_EQ(TestSupport::errorFileId(tree.exportDir(10007)), 107);
    EXPECT_EQ(manager->state(), QProcess::Running);

    // What the worker says on standard error during a mission (here why the
    // template does not load) is in the mission's own file; a mission that
    // said nothing has none.
    const QString broken = tree.root() + QStringLiteral("/broken.cel");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a template");
    }
    ASSERT_TRUE(tree.writeMission(10009, xlsxMission(tree, broken, 10009)));
    ASSERT_TRUE(TestSupport::sendWebSideWord(tree, "c"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(finishMarker(tree, 10009)); }, s_waitMs));
    EXPECT_EQ(TestSupport::errorFileId(tree.exportDir(10009)), 3009);
    const QByteArray said = TestSupport::readFile(tree.exportDir(10009) + QStringLiteral("/stderr_10009.txt"));
    EXPECT_TRUE(said.contains("broken.cel")) << said.constData();
    EXPECT_FALSE(QFile::exists(tree.exportDir(10008) + QStringLiteral("/stderr_10008.txt")));
}

// An embedded H2 file read in turn by the pooled workers and then by the
// one-shot worker: a file stays locked while a connection to it is open,
// so each worker closes its connections when its mission ends; otherwise
// the idle worker that read it last shuts out every other process.
TEST(JvmTaskwarden, PoolAndOneShotWorkerReadOneH2FileInTurn)
{
    ServiceTree::Options options;
    options.managerProgram = QStringLiteral(NORVALE_TASKWARDEN);
    options.workerProgram = QStringLiteral(NORVALE_JOBRUNNER);
    options.java = true;
    options.config = QJsonObject{{QStringLiteral("CheckConnectInterval"), QJsonValue::Null}};
    ServiceTree tree(options);
    ASSERT_TRUE(tree.isValid()) << tree.errorString().toStdString();
    {
        QFile conn(tree.platformPath() + QStringLiteral("/conn/conn.json"));
        ASSERT_TRUE(conn.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conn.write(R"([{"connName":"shared","connType":"h2","dbName":"shared"}])");
    }
    const QString templateFile = tree.root() + QStringLiteral("/h2.cel");
    {
        HTabulex design(nullptr, 1);
        const ExpansionFixtures::Design d{&design, design.getDBSheetByIndex(0)};
        d.bind(1, 1, QStringLiteral("ds"), QStringLiteral("n"), ExpansionFixtures::List);
        design.addDataSource(QStringLiteral("ds"), QStringLiteral("shared"),
                             QStringLiteral(R"(select x as "n" from system_range(1, 3))"));
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }
    ASSERT_TRUE(tree.start(HServiceSocket::managerProgramName(),
                           {QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("120000")}));

    // One after another: an H2 file opens in one process at a time, so two
    // missions on it at the same moment may still find it locked.
    const QList<int> ids = {20001, 20002, 20003, 20004, 20005, 20006};
    for (int id : ids) {
        ASSERT_TRUE(tree.writeMission(id, xlsxMission(tree, templateFile, id)));
        ASSERT_TRUE(waitUntil([&] { return TestSupport::sendWebSideWord(tree, "c"); }, s_waitMs));
        ASSERT_TRUE(waitUntil([&] { return !TestSupport::readFile(finishMarker(tree, id)).isEmpty(); },
                              s_waitMs))
            << id << logs(tree).toStdString();
        EXPECT_EQ(TestSupport::errorFileId(tree.exportDir(id)), 0)
            << id << " " << TestSupport::readFile(tree.exportDir(id) + "/error.json").constData();
        EXPECT_TRUE(QFile::exists(tree.exportDir(id) + QStringLiteral("/exportReport.xlsx"))) << id;
    }

    // Both workers are idle now and still run; the one-shot worker reads
    // the same file.
    const QString oneShot = tree.platformPath() + QStringLiteral("/Jobrunner18.2");
    ASSERT_TRUE(QFile::link(QStringLiteral(NORVALE_JOBRUNNER1), oneShot));
    QProcess process;
    process.start(oneShot, {QString::fromLatin1(xlsxMission(tree, templateFile, 20007))});
    ASSERT_TRUE(process.waitForFinished(s_waitMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0)
        << TestSupport::readFile(tree.exportDir(20007) + "/error.json").constData();
    EXPECT_TRUE(QFile::exists(tree.exportDir(20007) + QStringLiteral("/exportReport.xlsx")));
}
