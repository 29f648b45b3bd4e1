// A real export through a pooled worker: a grouped template over the demo
// SQLite database, the worker in a private installation tree that links the
// Java runtime and drivers of the build's platform folder, this test as its
// manager. The worker loads Java at start-up; ctest runs this suite apart
// (label "jvm").
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>

#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/ServiceTree.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;
using TestSupport::ServiceTree;
using TestSupport::waitUntil;

} // namespace

// The test plays the manager's part in order: save a template, listen, start the worker, send one
// mission, wait for its finish marker, hang up, then inspect the workbook.
TEST(JvmJobrunner, DataSourceTemplateExportsThroughJava)
{
    ServiceTree::Options options;
    options.workerProgram = QStringLiteral(NORVALE_JOBRUNNER);
    options.java = true;
    ServiceTree tree(options);
    ASSERT_TRUE(tree.isValid()) << tree.errorString().toStdString();
    const QString root = tree.root();
    const QString platform = tree.platformPath();
    const QString connFile = platform + QStringLiteral("/conn/conn.json");

    // Regions with their products, a sum per region.
    const QString templateFile = root + QStringLiteral("/sales.cel");
    {
        // The design lives only in this block; the worker gets the template solely through the
        // saved file, whose path goes into the mission.
        HTabulex design(nullptr, 1);
        const Design d { &design, design.getDBSheetByIndex(0) };
        d.text(1, 1, QStringLiteral("地区"));
        d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("地区"), ExpansionFixtures::Group);
        HDBCellData *product
            = d.bind(2, 2, QStringLiteral("ds"), QStringLiteral("产品"), ExpansionFixtures::List);
        // The product cell hangs on the region cell bound at (1, 2), so products are listed under
        // the region they belong to.
        Design::leftParent(product, HCell(1, 2));
        design.addDataSource(QStringLiteral("ds"), QStringLiteral("demo"),
            QStringLiteral("select 地区, 产品 from 销量 order by 地区, id"));
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }
    QStringList items;
    // Fills every slot first, so the indexed assignments below stay in range and items not set are
    // sent as empty strings.
    for (int i = 0; i < HMission::ItemCount; ++i)
        items << QString();
    const QString exportDir = tree.exportDir(10001);
    items[HMission::ExportTypeItem] = QStringLiteral("4");
    items[HMission::TemplateFileItem] = templateFile;
    items[HMission::ExportDirItem] = exportDir;
    items[HMission::PagingFlagItem] = QStringLiteral("1");
    // The same id must be used for the finish marker path below, or the wait would watch the wrong
    // file.
    items[HMission::MissionIdItem] = QStringLiteral("10001");
    items[HMission::ConnFileItem] = connFile;

    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    // Listening comes before the worker starts, so the socket is already there when it connects.
    ASSERT_TRUE(server.listen(tree.serverPath(QStringLiteral("Norvale8.2"))));
    QProcess *worker = tree.start(QStringLiteral("Jobrunner8.2"), { QStringLiteral("1") });
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(server.waitForNewConnection(240000));
    QLocalSocket *peer = server.nextPendingConnection();
    peer->write("newsocket\n" + HMission::encode(items) + '\n');
    peer->flush();

    const QString marker = HMission::finishMarkerPath(platform, QStringLiteral("10001"));
    // Waits for content, not mere existence, so a marker just created but still empty does not
    // count. A timeout fails the test without leaving it, so the worker is still disconnected and
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return !TestSupport::readFile(marker).isEmpty(); }, 240000));
    // No "allowclose" was sent: the worker is expected to end with status 0 once its connection
    // closes.
    peer->disconnectFromServer();
    EXPECT_TRUE(worker->waitForFinished(30000));
    EXPECT_EQ(worker->exitCode(), 0);

    EXPECT_FALSE(QFile::exists(exportDir + QStringLiteral("/error.json")))
        << TestSupport::readFile(exportDir + QStringLiteral("/error.json")).constData();
    // An xlsx file is a zip archive; joining all parts under xl/ finds a text whether it is stored
    // in the sheet or in a shared string table.
    const QString parts = TestSupport::runTool(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral(
                "import sys, zipfile\n"
                "z = zipfile.ZipFile(sys.argv[1])\n"
                "print(''.join(z.read(n).decode() for n in z.namelist() if n.startswith('xl/')))"),
            exportDir + QStringLiteral("/exportReport.xlsx") });
    // None of these texts is in the template, so they can only come from the query's rows. Only
    // their presence is checked, not order or grouping.
    for (const char *expected : { "华东", "华北", "笔记本" })
        EXPECT_TRUE(parts.contains(QString::fromUtf8(expected))) << expected;
}
