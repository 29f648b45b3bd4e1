// Real exports through the library: the real workers in the tree (they
// start Java), a template whose output sheet a parameter names. Labelled "jvm".
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>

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
