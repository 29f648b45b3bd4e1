// A real export through a pooled worker: a grouped template over the demo
// SQLite database, the worker in a private installation that links the Java
// runtime and drivers of the build's platform folder, this test as its
// manager. The worker loads Java at start-up; ctest runs this suite apart
// (label "jvm").
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/services/jobrunner/WaitUntil.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;

} // namespace

TEST(JvmJobrunner, DataSourceTemplateExportsThroughJava)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    const QString platform = root + QStringLiteral("/inst/bin");
    const QString built = QStringLiteral(NORVALE_BUILT_PLATFORM);
    for (const char *folder : { "inst/bin/logs", "inst/bin/conn/1", "export", "tmp" })
        ASSERT_TRUE(QDir(root).mkpath(QLatin1String(folder)));
    ASSERT_TRUE(
        QFile::link(QStringLiteral(NORVALE_JOBRUNNER), platform + QStringLiteral("/Jobrunner8.2")));
    for (const char *folder : { "jre", "sqldrivers" })
        ASSERT_TRUE(QFile::link(built + QLatin1Char('/') + QLatin1String(folder),
            platform + QLatin1Char('/') + QLatin1String(folder)));
    ASSERT_TRUE(QFile::link(built + QStringLiteral("/../../wasm"), root + QStringLiteral("/wasm")));
    const QString connFile = platform + QStringLiteral("/conn/conn.json");
    ASSERT_TRUE(QFile::copy(built + QStringLiteral("/conn/conn.json"), connFile));
    ASSERT_TRUE(QFile::copy(
        built + QStringLiteral("/conn/demo.db"), platform + QStringLiteral("/conn/demo.db")));

    // Regions with their products, a sum per region.
    const QString templateFile = root + QStringLiteral("/sales.cel");
    {
        HTabulex design(nullptr, 1);
        const Design d { &design, design.getDBSheetByIndex(0) };
        d.text(1, 1, QStringLiteral("地区"));
        d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("地区"), ExpansionFixtures::Group);
        HDBCellData *product
            = d.bind(2, 2, QStringLiteral("ds"), QStringLiteral("产品"), ExpansionFixtures::List);
        Design::leftParent(product, HCell(1, 2));
        design.addDataSource(QStringLiteral("ds"), QStringLiteral("demo"),
            QStringLiteral("select 地区, 产品 from 销量 order by 地区, id"));
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }
    QStringList items;
    for (int i = 0; i < HMission::ItemCount; ++i)
        items << QString();
    const QString exportDir = root + QStringLiteral("/export/10001");
    items[HMission::ExportTypeItem] = QStringLiteral("4");
    items[HMission::TemplateFileItem] = templateFile;
    items[HMission::ExportDirItem] = exportDir;
    items[HMission::PagingFlagItem] = QStringLiteral("1");
    items[HMission::MissionIdItem] = QStringLiteral("10001");
    items[HMission::ConnFileItem] = connFile;

    const QByteArray previousTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(root + QStringLiteral("/tmp")));
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(server.listen(QStringLiteral("Norvale8.2")));
    qputenv("TMPDIR", previousTmp);

    QProcess worker;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    worker.setProcessEnvironment(env);
    worker.setProcessChannelMode(QProcess::ForwardedChannels);
    worker.start(platform + QStringLiteral("/Jobrunner8.2"), { QStringLiteral("1") });
    ASSERT_TRUE(server.waitForNewConnection(240000));
    QLocalSocket *peer = server.nextPendingConnection();
    peer->write("newsocket\n" + HMission::encode(items) + '\n');
    peer->flush();

    const QString marker = HMission::finishMarkerPath(platform, QStringLiteral("10001"));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }, 240000));
    peer->disconnectFromServer();
    EXPECT_TRUE(worker.waitForFinished(30000));
    EXPECT_EQ(worker.exitCode(), 0);
    if (worker.state() != QProcess::NotRunning)
        worker.kill();

    EXPECT_FALSE(QFile::exists(exportDir + QStringLiteral("/error.json")))
        << TestSupport::readFile(exportDir + QStringLiteral("/error.json")).constData();
    const QString parts = TestSupport::runTool(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral(
                "import sys, zipfile\n"
                "z = zipfile.ZipFile(sys.argv[1])\n"
                "print(''.join(z.read(n).decode() for n in z.namelist() if n.startswith('xl/')))"),
            exportDir + QStringLiteral("/exportReport.xlsx") });
    for (const char *expected : { "华东", "华北", "笔记本" })
        EXPECT_TRUE(parts.contains(QString::fromUtf8(expected))) << expected;
}
