// Real exports through the one-shot worker: a grouped template over the demo
// SQLite database, the program in a throw-away installation that links the
// Java runtime and drivers of the build's platform folder. The program
// starts Java itself; ctest runs this suite apart (label "jvm").
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <memory>

#include <signal.h>

#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/services/jobrunner1/Jobrunner1Fixture.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"
#include "tests/tabulex/plugins/PluginStub.h"

namespace {

using TestSupport::readFile;

using ExpansionFixtures::Design;

class JvmJobrunner1 : public Jobrunner1Fixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(installWithDemoDatabase(&connFile));
        saveTemplate();
    }

    // Regions with their products and quantities, a sum per region; with
    // pluginCell, a chart plug-in beside each region.
    void saveTemplate(bool pluginCell = false) const
    {
        HTabulex design(nullptr, 1);
        const Design d{&design, design.getDBSheetByIndex(0)};
        d.text(1, 1, QStringLiteral("地区"));
        d.text(2, 1, QStringLiteral("产品"));
        d.text(3, 1, QStringLiteral("数量"));
        d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("地区"), ExpansionFixtures::Group);
        HDBCellData *product =
            d.bind(2, 2, QStringLiteral("ds"), QStringLiteral("产品"), ExpansionFixtures::List);
        Design::leftParent(product, HCell(1, 2));
        HDBCellData *quantity =
            d.bind(3, 2, QStringLiteral("ds"), QStringLiteral("数量"), ExpansionFixtures::List);
        Design::leftParent(quantity, HCell(1, 2));
        d.text(1, 3, QStringLiteral("合计"));
        HDBCellData *total =
            d.bind(3, 3, QStringLiteral("ds"), QStringLiteral("数量"), ExpansionFixtures::Stat);
        total->setStatisticType(HDBStyle::StatisticsType_Sum);
        if (pluginCell) {
            HDBCellData *chart = design.getDBSheetByIndex(0)->getDBCellDataP(HCell(4, 2), true);
            chart->setPluginType(QStringLiteral("bar"));
            chart->setPluginInfo(QStringLiteral(
                R"({"dataSource":"ds","dsName":"ds","categoryData":"产品","valueData":"数量"})"));
            Design::leftParent(chart, HCell(1, 2));
        }
        design.addDataSource(QStringLiteral("ds"), QStringLiteral("demo"),
                             QStringLiteral("select 地区, 产品, 数量 from 销量 order by 地区, id"));
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }

    QStringList record(const QString &type) const
    {
        QStringList items = missionItems(type);
        items[HMission::PagingFlagItem] = QStringLiteral("1");
        items[HMission::ConnFileItem] = connFile;
        return items;
    }

    // A real export of the grouped template may take minutes on a loaded
    // machine.
    int run(const QStringList &items) { return runMission(items, 300000); }

    QString connFile;
};

} // namespace

// XLSX and PDF of the same mission: the files are there, no error file; the
// workbook holds the database's texts (its shared strings).
TEST_F(JvmJobrunner1, ExportsXlsxAndPdf)
{
    ASSERT_EQ(run(record(QStringLiteral("4"))), 0) << readFile(exportDir + "/error.json").constData();
    EXPECT_FALSE(QFile::exists(exportDir + QStringLiteral("/error.json")));
    const QString parts = TestSupport::runTool(QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "print(''.join(z.read(n).decode() for n in z.namelist() if n.startswith('xl/')))"),
         exportDir + QStringLiteral("/exportReport.xlsx")});
    for (const char *expected : {"华东", "华北", "笔记本", "合计"})
        EXPECT_TRUE(parts.contains(QString::fromUtf8(expected))) << expected;

    QDir(exportDir).removeRecursively();
    ASSERT_EQ(run(record(QStringLiteral("3"))), 0) << readFile(exportDir + "/error.json").constData();
    EXPECT_TRUE(readFile(exportDir + QStringLiteral("/exportReport.pdf")).startsWith("%PDF"));
    const QString text = TestSupport::runTool(QStringLiteral("pdftotext"),
        {exportDir + QStringLiteral("/exportReport.pdf"), QStringLiteral("-")});
    for (const char *expected : {"地区", "华东", "华北", "笔记本", "合计"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

// A template with plug-in cells, once at a stub service (which shows that
// the mission asks for their pictures) and once at an address where nothing
// listens: there the pictures stay empty, and the mission still writes its
// workbook and ends with 0.
TEST_F(JvmJobrunner1, APluginCellWithoutTheServiceStillExports)
{
    saveTemplate(true);
    for (const bool service : { true, false }) {
        SCOPED_TRACE(service ? "at a stub service" : "at a closed port");
        QDir(exportDir).removeRecursively();
        std::unique_ptr<PluginStub> stub;
        if (service)
            stub = std::make_unique<PluginStub>();
        QStringList items = record(QStringLiteral("4"));
        items[HMission::ServerAddressItem] = stub ? stub->address() : closedPortAddress();
        ASSERT_EQ(run(items), 0) << readFile(exportDir + "/error.json").constData();
        EXPECT_FALSE(QFile::exists(exportDir + QStringLiteral("/error.json")));
        EXPECT_FALSE(TestSupport::zipMember(exportDir + QStringLiteral("/exportReport.xlsx"),
                                            "xl/workbook.xml")
                         .isEmpty());
        if (stub) {
            EXPECT_FALSE(stub->bodiesTo("/pluginService/generatePluginPng").isEmpty());
        }
    }
}

// The Java machine leaves the process's signals alone: a worker stopped by
// SIGTERM, SIGINT or SIGHUP in a mission ends by that signal, which its
// caller counts as a death in the mission, not with the machine's exit(143)
// status. The signal goes once the machine runs (its finalizer thread is
// there), during a query that takes minutes.
TEST_F(JvmJobrunner1, SignalsEndTheWorkerNotTheJavaMachine)
{
    {
        HTabulex design(nullptr, 1);
        const Design d{&design, design.getDBSheetByIndex(0)};
        d.bind(1, 1, QStringLiteral("slow"), QStringLiteral("n"), ExpansionFixtures::List);
        design.addDataSource(QStringLiteral("slow"), QStringLiteral("demo"),
                             QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 "
                                            "from c where x < 4000000000) select count(*) as n from c"));
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }
    const auto javaRuns = [](qint64 pid) {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (readFile(tasks.filePath(task) + QStringLiteral("/comm")).startsWith("Finalizer"))
                return true;
        }
        return false;
    };
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QDir(exportDir).removeRecursively();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(program, {QString::fromLatin1(HMission::encode(record(QStringLiteral("4"))))});
        ASSERT_TRUE(process.waitForStarted(30000));
        QElapsedTimer waited;
        waited.start();
        bool running = false;
        while (!running && process.state() == QProcess::Running && waited.elapsed() < 120000) {
            running = javaRuns(process.processId());
            if (!running)
                QThread::msleep(50);
        }
        if (running)
            ::kill(pid_t(process.processId()), signal);
        const bool ended = process.waitForFinished(60000);
        if (!ended) {
            process.kill();
            process.waitForFinished(30000);
        }
        ASSERT_TRUE(running) << readFile(exportDir + "/error.json").constData();
        ASSERT_TRUE(ended);
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << "exit status " << process.exitCode();
    }
}

// A worker that exits cleanly in the middle of its mission has not finished
// it: the Java machine calls exit(0) while the mission's first query connects
// (an H2 connection whose start-up statement ends the process). The mission
// ends with 119 saying how, and the process with a status that says it failed.
TEST_F(JvmJobrunner1, CleanExitInTheMissionEndsItWith119)
{
    m_platform.writeFile(QStringLiteral("conn/conn.json"),
        R"json([{"connName":"demo","connType":"sqlite","dbName":"demo.db"},
            {"connName":"quits","connType":"h2","url":"jdbc:h2:mem:quits;INIT=CREATE ALIAS QUIT FOR 'java.lang.System.exit'\\;CALL QUIT(0)"}])json");
    {
        HTabulex design(nullptr, 1);
        const Design d{&design, design.getDBSheetByIndex(0)};
        d.bind(1, 1, QStringLiteral("q"), QStringLiteral("n"), ExpansionFixtures::List);
        design.addDataSource(QStringLiteral("q"), QStringLiteral("quits"), QStringLiteral("select 1 as n"));
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }
    EXPECT_EQ(run(record(QStringLiteral("4"))), 119);
    const QJsonObject error =
        QJsonDocument::fromJson(readFile(exportDir + QStringLiteral("/error.json"))).object();
    EXPECT_EQ(error.value(QStringLiteral("ID")).toInt(), 119);
    EXPECT_TRUE(error.value(QStringLiteral("Info")).toString().contains(QStringLiteral("状态 0")))
        << error.value(QStringLiteral("Info")).toString().toStdString();
}
