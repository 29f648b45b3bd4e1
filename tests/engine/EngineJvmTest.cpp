// Real exports through the library: the real workers in the tree (they
// start Java), a template whose output sheet a parameter names. Labelled "jvm".
#include <QDir>
#include <QFile>
#include <QThread>
#include <QXmlStreamReader>

#include <csignal>
#include <iterator>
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
        const QByteArray started = readFile(startMarker(id));
        EXPECT_TRUE(started.startsWith(QByteArray::number(id) + '_')) << started.constData();
        pooled = !started.endsWith("_0 ");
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
    }, 30000));
    EXPECT_FALSE(QFile::exists(finishMarker(takenOver)));

    const qint64 start = EngineDriver::nowMs();
    const int next = exportXls(QStringLiteral("run"));
    EXPECT_LT(EngineDriver::nowMs() - start, 5150);
    EXPECT_FALSE(readFile(startMarker(next)).endsWith("_0 ")) << "the connection stayed busy";
    EXPECT_EQ(readFile(finishMarker(next)), QByteArray(" "));
    EXPECT_FALSE(QFile::exists(finishMarker(takenOver)));
    EXPECT_FALSE(QFile::exists(exportDir(takenOver) + QStringLiteral("/error.json")));
}

// A pooled worker that stops (SIGSTOP stands in for one starved or swapped
// out) while missions come in. The mission it was given and never began
// goes back to the queue after the give-up, or the library takes it over;
// the worker is given no other while it is stopped, so later missions are
// all served by the other worker without a take-over; none ends with the
// "worker died" error. Woken, the worker leaves the one mission it read
// alone, answers and the pool serves on. Every mission is claimed once and
// ends once: a pooled run's error file (no template is named) with its
// finish marker, or the one-shot worker's output.
TEST_F(EngineScenario, JvmStoppedWorkerGetsNoOtherMissionUntilItAnswers)
{
    Setup setup;
    setup.realWorker = true;
    setup.config = QJsonObject{{QStringLiteral("PC"), 2}, {QStringLiteral("MPC"), 2}};
    prepare(setup);
    ASSERT_EQ(init(240000), 0);
    // The manager gives a sent mission up this long after the send when it
    // has not begun; the library takes it over a little later.
    constexpr qint64 giveUpMs = 5000;

    struct Ended
    {
        int id = 0;
        qint64 ms = 0;
    };
    QList<int> all;
    // Exports at once, one thread each.
    auto batch = [&](int n) {
        std::vector<Ended> ended(static_cast<size_t>(n));
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                const qint64 start = EngineDriver::nowMs();
                ended[size_t(i)].id = exportXls(QStringLiteral("run"));
                ended[size_t(i)].ms = EngineDriver::nowMs() - start;
            });
        for (std::thread &thread : threads)
            thread.join();
        for (const Ended &e : ended)
            all << e.id;
        return ended;
    };
    auto pooled = [&](int id) {
        const QByteArray marker = readFile(startMarker(id));
        return !marker.isEmpty() && !marker.endsWith("_0 ");
    };

    // Both workers load Java first: each has said hello once each has run
    // its first mission (the start marker counts a worker's missions).
    bool bothServe = false;
    for (int attempt = 0; attempt < 40 && !bothServe; ++attempt) {
        int firsts = 0;
        for (int id : all)
            firsts += readFile(startMarker(id)).endsWith("_1 ") ? 1 : 0;
        bothServe = firsts >= 2;
        if (!bothServe)
            batch(2);
    }
    ASSERT_TRUE(bothServe) << "the pool never had two workers";
    const QList<EngineDriver::Process> pool = workers();
    ASSERT_EQ(pool.size(), 2);
    const EngineDriver::Process &stopped = pool.first();
    const QString stoppedId = stopped.arguments.value(1);
    ASSERT_FALSE(stoppedId.isEmpty());
    auto takenByStopped = [&] {
        int taken = 0;
        for (const QFileInfo &log : QDir(tree->logsPath())
                                        .entryInfoList({QStringLiteral("log_export") + stoppedId
                                                        + QStringLiteral("_*")}))
            taken += QString::fromUtf8(readFile(log.filePath())).count(QStringLiteral("mission taken: "));
        return taken;
    };
    ASSERT_EQ(takenByStopped(), 0);

    ASSERT_EQ(::kill(pid_t(stopped.pid), SIGSTOP), 0);
    // Missions at once until the stopped worker has been given one: its
    // export waits past the give-up.
    bool given = false;
    for (int attempt = 0; attempt < 3 && !given; ++attempt)
        for (const Ended &e : batch(4))
            given = given || e.ms >= giveUpMs;
    ASSERT_TRUE(given) << "the stopped worker was given no mission";
    // The manager's check of sent missions runs twice a second: by now it
    // has given that mission up.
    QThread::msleep(700);

    // Held out, the stopped worker gets none of these: the other worker
    // serves them all, none is taken over.
    for (const Ended &e : batch(4)) {
        SCOPED_TRACE(e.id);
        EXPECT_TRUE(pooled(e.id)) << "given to the stopped worker";
    }

    // Woken, it finds the one mission it was given begun by another runner
    // and answers; the pool goes on serving.
    ASSERT_EQ(::kill(pid_t(stopped.pid), SIGCONT), 0);
    EXPECT_TRUE(pollUntil([&] { return takenByStopped() >= 1; }, 30000));
    for (const Ended &e : batch(4)) {
        SCOPED_TRACE(e.id);
        EXPECT_TRUE(pooled(e.id));
    }
    EXPECT_EQ(takenByStopped(), 1) << "the stopped worker read more than one mission";

    for (int id : all) {
        SCOPED_TRACE(id);
        const QByteArray marker = readFile(startMarker(id));
        EXPECT_EQ(marker.count(' '), 1) << marker.constData();
        const bool oneShot = marker.endsWith("_0 ");
        const QString errorFile = exportDir(id) + QStringLiteral("/error.json");
        EXPECT_EQ(QFile::exists(exportDir(id) + QStringLiteral("/oneshot.txt")), oneShot);
        EXPECT_EQ(QFile::exists(finishMarker(id)), !oneShot);
        EXPECT_EQ(QFile::exists(errorFile), !oneShot);
        if (!oneShot) {
            EXPECT_NE(TestSupport::errorFileId(exportDir(id)), 119);
            EXPECT_NE(TestSupport::errorFileId(exportDir(id)), 0);
        }
    }
}

// Calls of a template's formulas back into a pooled worker, which ended it
// (the mission got 119): arguments nested 15 000 deep, a count of rows no
// sheet holds, a merge of the whole sheet. The pooled worker finishes the
// mission; each formula gives its value or fails alone.
TEST_F(EngineScenario, JvmHostileSheetCallsThroughThePool)
{
    Setup setup;
    setup.realWorker = true;
    setup.realOneShot = true;
    prepare(setup);
    ASSERT_EQ(init(240000), 0);

    const QString nested = QStringLiteral(
            "=(function(){var a=[];for(var i=0;i<15000;++i)a=[a];%1;return 7;})()");
    const struct {
        QString formula;
        const char *shown; // nullptr: the formula's own text
    } cells[] = {
        { nested.arg(QStringLiteral("sheet.setCellText(1,1,a)")), "7" },
        { nested.arg(QStringLiteral("sheet.getCellText(a,1)")), "7" },
        { QStringLiteral("=(sheet.appendRow(2000000), 7)"), nullptr },
        { QStringLiteral("=6*7"), "42" },
    };
    const QString templateFile = tree->root() + QStringLiteral("/calls.cel");
    {
        HTabulex design(nullptr, 1);
        HDBSheet *sheet = design.getDBSheetByIndex(0);
        sheet->setSheetName(QStringLiteral("Sheet1"));
        for (int i = 0; i < int(std::size(cells)); ++i) {
            sheet->setSingleCellText(2, i + 2, cells[i].formula, QString(), nullptr);
            sheet->setSingleCellExpression(2, i + 2, true);
        }
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }
    // Until a worker has loaded Java the missions go to the one-shot worker.
    bool pooled = false;
    for (int attempt = 0; attempt < 8 && !pooled; ++attempt) {
        const int id = exportXls(templateFile);
        ASSERT_EQ(id, 10001 + attempt);
        const QByteArray started = readFile(startMarker(id));
        EXPECT_TRUE(started.startsWith(QByteArray::number(id) + '_')) << started.constData();
        pooled = !started.endsWith("_0 ");
        EXPECT_FALSE(QFile::exists(exportDir(id) + QStringLiteral("/error.json")))
                << readFile(exportDir(id) + QStringLiteral("/error.json")).constData();
        // Column B's texts by row: an inline text or a value.
        QHash<int, QString> column;
        QXmlStreamReader xml(TestSupport::zipMember(exportDir(id) + QStringLiteral("/exportReport.xlsx"),
                                                    QStringLiteral("xl/worksheets/sheet1.xml")));
        QString cell;
        while (!xml.atEnd()) {
            if (!xml.readNextStartElement())
                continue;
            if (xml.name() == QLatin1String("c"))
                cell = xml.attributes().value(QLatin1String("r")).toString();
            else if ((xml.name() == QLatin1String("t") || xml.name() == QLatin1String("v"))
                     && cell.startsWith(QLatin1Char('B')))
                column.insert(cell.mid(1).toInt(), xml.readElementText());
        }
        for (int i = 0; i < int(std::size(cells)); ++i) {
            SCOPED_TRACE(cells[i].formula.toStdString());
            QString shown = column.value(i + 2);
            if (shown.startsWith(QLatin1Char('=')))
                shown.remove(0, 1);
            EXPECT_EQ(shown, cells[i].shown ? QString::fromUtf8(cells[i].shown)
                                            : cells[i].formula.mid(1));
        }
        if (pooled)
            EXPECT_EQ(readFile(finishMarker(id)), QByteArray(" "));
    }
    EXPECT_TRUE(pooled) << "no export went through the pool";
}
