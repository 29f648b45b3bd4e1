// Plug-in requests over whole generation runs at a stub service: the posted
// queue, the picture in a printed sheet, and services that refuse, stay
// silent, fail, answer no picture or show a certificate nobody vouches for.
#include "tabulex/report/HTabulex.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"
#include "tests/tabulex/plugins/PluginStub.h"

namespace {

void dropOtherReports()
{
    HTabulex::clearOtherTabulexList();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class PluginRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        ASSERT_TRUE(m_run.begin(dropOtherReports));
        m_savedTimeout = g_NvHttpToLocalTimeoutMs;
        m_savedLog = g_testFileName;
    }
    void TearDown() override
    {
        report.reset();
        dropOtherReports();
        g_NvHttpToLocalTimeoutMs = m_savedTimeout;
        g_testFileName = m_savedLog;
        m_run.end();
        EXPECT_EQ(mallocCount(), m_run.baseline()) << "every object of the run is deleted";
    }

    // A report object of one design sheet "S1" with plug-in cells in row 5
    // of the columns given, sized C 200 x row 5 100, talking to server.
    void make(const QString &server, const QList<int> &columns = { 3, 5 })
    {
        report = std::make_unique<HTabulex>(nullptr, 1);
        HDBSheet *design = report->getDBSheetByIndex(0);
        design->setSheetName(QStringLiteral("S1"));
        design->setSingleCellText(1, 1, QStringLiteral("Title"), QString());
        for (const int x : columns)
            design->getDBCellDataP(HCell(x, 5), true)->setPluginInfo(QStringLiteral("{}"));
        design->setColumnWidth_i(3, 200);
        design->setRowHeight_i(5, 100);
        report->setIPAddress(server);
        HTabulex::s_errorID = 0;
    }
    HReportSheet *output() const
    {
        return report->reportSheetList().isEmpty()
            ? nullptr
            : qobject_cast<HReportSheet *>(report->reportSheetList().first());
    }

    std::unique_ptr<HTabulex> report;

private:
    GenerationRun m_run;
    int m_savedTimeout = 0;
    QString m_savedLog;
};

TEST_F(PluginRunTest, TwoQueuedRequestsGoOutOverTwoClientsBeforeTheRunEnds)
{
    PluginStub stub;
    QTemporaryDir logDir;
    ASSERT_TRUE(logDir.isValid());
    g_testFileName = logDir.filePath(QStringLiteral("timing.txt"));
    make(stub.address());

    // Page JSON only: no pictures, one queued page request per cell.
    ASSERT_EQ(report->generateReportSheets(true, true, false, false, false), 0);
    EXPECT_TRUE(report->pluginHtmlThread().isFinished());
    EXPECT_EQ(report->pluginHtmlThread().postedCount(), 2);
    EXPECT_EQ(report->pluginHtmlThread().failedCount(), 0);
    EXPECT_EQ(stub.bodiesTo("/pluginService/generatePluginHtml").size(), 2);
    EXPECT_EQ(stub.connections(), 2) << "each request has a client of its own";
    EXPECT_TRUE(report->pluginHtmlThread().requestBodies.isEmpty());
    EXPECT_TRUE(report->pluginHtmlThread().requestUrls.isEmpty());

    const QString log = QString::fromUtf8(TestSupport::readFile(g_testFileName));
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("^pluginHtmlThread time: \\d+ count:2$"),
                                                QRegularExpression::MultilineOption)))
        << log.toStdString();
}

TEST_F(PluginRunTest, APrintedSheetShowsTheRedPictureInItsCell)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) not installed";
    PluginStub stub;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    make(stub.address(), { 3 });
    ASSERT_EQ(report->outputReport_i(dir.path(), true, false, true, false, false, false), 0);
    EXPECT_EQ(stub.bodiesTo("/pluginService/generatePluginPng").size(), 1);

    QProcess tool;
    tool.start(QStringLiteral("pdftoppm"),
               { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("48"),
                 QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                 QStringLiteral("1"), dir.filePath(QStringLiteral("exportReport.pdf")),
                 dir.filePath(QStringLiteral("page")) });
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QStringList pages = QDir(dir.path()).entryList({ QStringLiteral("page*.png") });
    ASSERT_EQ(pages.size(), 1);
    const QImage page(dir.filePath(pages.first()));
    ASSERT_FALSE(page.isNull());

    // The picture fills C5 (200 x 100): the red area is twice as wide as high.
    QRect red;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                red |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(red.isEmpty()) << "no red picture on the page";
    const double ratio = double(red.width()) / red.height();
    EXPECT_GT(ratio, 1.7);
    EXPECT_LT(ratio, 2.3);
}

// What a run leaves when the picture service fails: the export goes on, the
// pictures stay null, the first failure stops further picture requests, and
// one warning names the address, the reason and every cell left empty.
TEST_F(PluginRunTest, AFailingServiceLeavesNullPicturesAndOneWarning)
{
    enum Kind { Closed, Silent, HttpError, NotPng };
    const struct {
        const char *name;
        Kind kind;
        const char *reason;
        int pictureRequests; // that reached the service
    } cases[] = {
        { "closed port", Closed, "refused", 0 },
        { "silent service", Silent, "no answer within 300 ms", 1 },
        { "HTTP error", HttpError, "HTTP status 500", 1 },
        { "no PNG", NotPng, "no Base64 PNG", 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PluginStub> stub;
        if (c.kind != Closed)
            stub = std::make_unique<PluginStub>(c.kind == Silent ? PluginStub::Mode::Silent
                                                    : c.kind == HttpError
                                                    ? PluginStub::Mode::HttpError
                                                    : PluginStub::Mode::NotPng);
        const QString server = stub ? stub->address() : closedPortAddress();
        g_NvHttpToLocalTimeoutMs = 300;
        PluginWarnings warnings;
        make(server);

        // An XLSX run asks for pictures.
        ASSERT_EQ(report->generateReportSheets(true, false, false, true, false), 0);
        HReportSheet *out = output();
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->pluginCells.size(), 2);
        QStringList cells;
        for (const HCell &cell : out->pluginCells.keys()) {
            EXPECT_EQ(out->cellPluginImages.value(cell), nullptr);
            cells << QStringLiteral("S1!") + itos_27(cell.x()) + QString::number(cell.y());
        }
        if (stub) {
            EXPECT_EQ(stub->bodiesTo("/pluginService/generatePluginPng").size(),
                      c.pictureRequests);
        }
        EXPECT_EQ(report->pluginHtmlThread().postedCount(), 2) << "page requests still go";

        const QStringList said = warnings.startingWith(QStringLiteral("plug-in service "));
        ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(said.first().contains(server + QStringLiteral("/pluginService/generatePluginPng")));
        EXPECT_TRUE(said.first().contains(QLatin1String(c.reason), Qt::CaseInsensitive))
            << said.first().toStdString();
        EXPECT_TRUE(said.first().endsWith(cells.join(QStringLiteral(", "))))
            << said.first().toStdString();
        report.reset();
    }
}

TEST_F(PluginRunTest, ACertificateNobodyVouchesForIsRefused)
{
    PluginStub stub(PluginStub::Mode::RedPng, true);
    if (!stub.tlsReady())
        GTEST_SKIP() << "no openssl program or no TLS support to make a test certificate";
    g_NvHttpToLocalTimeoutMs = 5000;
    PluginWarnings warnings;
    make(stub.address());

    ASSERT_EQ(report->generateReportSheets(true, false, true, false, false), 0);
    HReportSheet *out = output();
    ASSERT_NE(out, nullptr);
    for (QImage *image : out->cellPluginImages)
        EXPECT_EQ(image, nullptr);
    EXPECT_GE(stub.connections(), 1);
    EXPECT_TRUE(stub.bodies().isEmpty()) << "nothing is sent over an unverified connection";
    EXPECT_EQ(report->pluginHtmlThread().failedCount(), 2);
    const QStringList said = warnings.startingWith(QStringLiteral("plug-in service "));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().contains(stub.address()));
}

} // namespace
