// Real exports through the library: the real workers in the tree (they
// start Java), a template whose output sheet a parameter names. Labelled "jvm".
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <thread>

#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/engine/EngineScenario.h"
#include "tests/support/TestSupport.h"

using EngineDriver::pollUntil;
using TestSupport::readFile;


// A parameter text of 200 KB (more than one command-line argument may hold)
// reaches the workbook whole, through a pooled worker and through the
// one-shot worker: the short parameter after the long one shows in it.
TEST_F(EngineScenario, JvmXlsxThroughPoolAndOneShot)
{
    Setup setup;
    setup.realWorker = true;
    setup.realOneShot = true;
    prepare(setup);
    ASSERT_EQ(init(240000), 0);

    const QString templateFile = tree->root() + QStringLiteral("/tagged.cel");
    {
        HTabulex design(nullptr, 1);
        // The output sheet is named by the parameter.
        design.getDBSheetByIndex(0)->setSheetName(QStringLiteral("=@{tag}"));
        design.getDBSheetByIndex(0)->setSingleCellText(1, 1, QStringLiteral("tagged"), QString());
        auto *tag = new HReportParam(design.getReportParams());
        tag->setName(QStringLiteral("tag"));
        tag->setDataType(HReportParam::Text);
        design.getReportParams()->addReportParam(tag);
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }
    const QString params = QStringLiteral("big=") + QString(200 * 1024, QLatin1Char('x'))
        + QStringLiteral(";tag=");
    auto checkWorkbook = [&](int id, const QString &tagValue) {
        EXPECT_FALSE(QFile::exists(exportDir(id) + QStringLiteral("/error.json")))
            << readFile(exportDir(id) + QStringLiteral("/error.json")).constData();
        const QString xlsx = exportDir(id) + QStringLiteral("/exportReport.xlsx");
        const QByteArray strings = TestSupport::zipMember(xlsx, QStringLiteral("xl/workbook.xml"));
        EXPECT_TRUE(QString::fromUtf8(strings).contains(tagValue)) << strings.left(2000).constData();
    };

    // The workers load Java first: until one is connected the missions go
    // to the one-shot worker, which must give the same workbook.
    bool pooled = false;
    for (int attempt = 0; attempt < 8 && !pooled; ++attempt) {
        const QString tag = QStringLiteral("池") + QString::number(attempt);
        const int id = exportXls(templateFile, params + tag + QLatin1Char(';'));
        ASSERT_EQ(id, 10001 + attempt);
        const QByteArray started = readFile(startMarker(id));
        EXPECT_TRUE(started.startsWith(QByteArray::number(id) + '_')) << started.constData();
        pooled = !started.endsWith("_0 ");
        if (pooled) {
            EXPECT_EQ(readFile(finishMarker(id)), QByteArray(" "));
        }
        checkWorkbook(id, tag);
    }
    EXPECT_TRUE(pooled) << "no export went through the pool";

    ASSERT_EQ(managers().size(), 1);
    ::kill(pid_t(managers().first().pid), SIGKILL);
    ASSERT_TRUE(pollUntil([&] { return managers().isEmpty() && workers().isEmpty(); }, 30000));
    const int oneShot = exportXls(templateFile, params + QStringLiteral("单DEF;"));
    EXPECT_EQ(readFile(startMarker(oneShot)), QByteArray::number(oneShot) + "_0 ");
    checkWorkbook(oneShot, QStringLiteral("单DEF"));
}

// A pooled worker that gets a mission only after the library took it over
// (the worker was stopped past the library's 5150 ms) runs nothing and
// writes no finish marker: the one-shot run is still making the output.
// The manager sees the library's claim and frees the worker's connection,
// so the next export goes through the pool at once.
TEST_F(EngineScenario, JvmLateWorkerLeavesATakenOverMissionAlone)
{
    Setup setup;
    setup.realWorker = true;
    setup.config = QJsonObject{{QStringLiteral("PC"), 1}, {QStringLiteral("MPC"), 1}};
    prepare(setup);
    ASSERT_EQ(init(240000), 0);

    // "run" names no template file: a pooled worker ends it with an error
    // file and its finish marker, the fake one-shot worker with its output.
    int id = 0;
    bool pooled = false;
    for (int attempt = 0; attempt < 8 && !pooled; ++attempt) {
        id = exportXls(QStringLiteral("run"));
        pooled = !readFile(startMarker(id)).endsWith("_0 ");
    }
    ASSERT_TRUE(pooled) << "the worker never took a mission";
    const QList<EngineDriver::Process> pool = workers();
    ASSERT_EQ(pool.size(), 1);
    const pid_t worker = pid_t(pool.first().pid);

    ASSERT_EQ(::kill(worker, SIGSTOP), 0);
    std::thread resume([worker] {
        QThread::msleep(6500);
        ::kill(worker, SIGCONT);
    });
    const int takenOver = exportXls(QStringLiteral("sleep:4000"));
    resume.join();
    EXPECT_EQ(readFile(startMarker(takenOver)), QByteArray::number(takenOver) + "_0 ");
    EXPECT_FALSE(readFile(exportDir(takenOver) + QStringLiteral("/oneshot.txt")).isEmpty());
    // The worker did get it, and left it to the library.
    const QString taken = QStringLiteral("mission taken: ") + QString::number(takenOver);
    EXPECT_TRUE(pollUntil([&] {
        for (const QFileInfo &log : QDir(tree->logsPath()).entryInfoList({QStringLiteral("log_export*")}))
            if (QString::fromUtf8(readFile(log.filePath())).contains(taken))
                return true;
        return false;
    }, 10000));
    EXPECT_FALSE(QFile::exists(finishMarker(takenOver)));

    const qint64 start = EngineDriver::nowMs();
    const int next = exportXls(QStringLiteral("run"));
    EXPECT_LT(EngineDriver::nowMs() - start, 5150);
    EXPECT_FALSE(readFile(startMarker(next)).endsWith("_0 ")) << "the connection stayed busy";
    EXPECT_EQ(readFile(finishMarker(next)), QByteArray(" "));
    EXPECT_FALSE(QFile::exists(finishMarker(takenOver)));
    EXPECT_FALSE(QFile::exists(exportDir(takenOver) + QStringLiteral("/error.json")));
}
