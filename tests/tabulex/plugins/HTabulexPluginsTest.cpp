// Plug-in requests and shapes over whole generation runs at a stub service:
// the posted queue, the picture in a printed sheet, services that are not
// there, refuse, stay silent, fail, answer no picture or show a certificate
// nobody vouches for; the rows shapes are anchored to, where they stand once
// the rows above them have grown, and what the evaluation after the
// expressions makes of them.
#include "tabulex/report/HTabulex.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/engine/HDBStyle.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"
#include "tests/tabulex/plugins/PluginStub.h"

namespace {

void dropOtherReports()
{
    HTabulex::clearOtherTabulexList();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The red area of the first page of the PDF export in dir; empty when the
// page cannot be made.
QRect redAreaOfFirstPage(const QTemporaryDir &dir)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftoppm"),
               { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("48"),
                 QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                 QStringLiteral("1"), dir.filePath(QStringLiteral("exportReport.pdf")),
                 dir.filePath(QStringLiteral("page")) });
    if (!tool.waitForFinished(60000))
        return QRect();
    const QStringList pages = QDir(dir.path()).entryList({ QStringLiteral("page*.png") });
    const QImage page(pages.isEmpty() ? QString() : dir.filePath(pages.first()));
    QRect red;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                red |= QRect(x, y, 1, 1);
        }
    return red;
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

    const QRect red = redAreaOfFirstPage(dir);
    ASSERT_FALSE(red.isEmpty()) << "no red picture on the page";
    const double ratio = double(red.width()) / red.height();
    EXPECT_GT(ratio, 1.7);
    EXPECT_LT(ratio, 2.3);
}

// What a run leaves when the picture service fails: the export goes on, the
// pictures stay null, the first failure stops further picture requests, a
// service that refused or stayed silent gets no queued request either, and
// one warning names the address, the reason, the queued requests left and
// every cell left empty.
TEST_F(PluginRunTest, AFailingServiceLeavesNullPicturesAndOneWarning)
{
    enum Kind { Closed, Silent, HttpError, NotPng };
    const struct {
        const char *name;
        Kind kind;
        const char *reason;
        int pictureRequests; // that reached the service
        int queuedPosted;
        const char *queued;  // what the warning says of them
    } cases[] = {
        { "closed port", Closed, "refused", 0, 0, "queued requests: 0 failed, 2 unsent of 2" },
        { "silent service", Silent, "no answer within 300 ms", 1, 0,
          "queued requests: 0 failed, 2 unsent of 2" },
        { "HTTP error", HttpError, "HTTP status 500", 1, 2,
          "queued requests: 2 failed, 0 unsent of 2" },
        { "no PNG", NotPng, "no Base64 PNG", 1, 2, "" },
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
        if (stub) {
            EXPECT_EQ(stub->bodiesTo("/pluginService/generatePluginHtml").size(),
                      c.queuedPosted);
        }

        const QStringList said = warnings.startingWith(QStringLiteral("plug-in service "));
        ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(said.first().contains(server + QStringLiteral("/pluginService/generatePluginPng")));
        EXPECT_TRUE(said.first().contains(QLatin1String(c.reason), Qt::CaseInsensitive))
            << said.first().toStdString();
        EXPECT_TRUE(said.first().endsWith(cells.join(QStringLiteral(", "))))
            << said.first().toStdString();
        EXPECT_EQ(said.first().contains(QLatin1String("queued requests")), *c.queued != 0);
        EXPECT_TRUE(said.first().contains(QLatin1String(c.queued))) << said.first().toStdString();
        report.reset();
    }
}

// Without the service: no server address sends nothing; a closed port or a
// silent service costs one time-out at most. Each run ends with result 0,
// no picture and one warning naming the address and the reason.
TEST_F(PluginRunTest, WithoutTheServiceTheExportEndsSoonWithOneWarning)
{
    const int timeoutMs = 1000;
    enum Kind { NoAddress, Closed, Silent };
    const struct {
        const char *name;
        Kind kind;
        const char *reason;
    } cases[] = {
        { "no address", NoAddress, "no server address" },
        { "closed port", Closed, "refused" },
        { "silent service", Silent, "no answer within 1000 ms" },
    };
    for (const auto &c : cases) {
        for (const bool pictures : { true, false }) {
            SCOPED_TRACE(std::string(c.name) + (pictures ? ", XLSX" : ", page JSON"));
            std::unique_ptr<PluginStub> stub;
            if (c.kind == Silent)
                stub = std::make_unique<PluginStub>(PluginStub::Mode::Silent);
            const QString server = c.kind == NoAddress ? QString()
                : stub                                 ? stub->address()
                                                       : closedPortAddress();
            g_NvHttpToLocalTimeoutMs = timeoutMs;
            PluginWarnings warnings;
            make(server);

            QElapsedTimer clock;
            clock.start();
            ASSERT_EQ(report->generateReportSheets(true, !pictures, false, pictures, false), 0);
            EXPECT_LT(clock.elapsed(), 2 * timeoutMs);
            HReportSheet *out = output();
            ASSERT_NE(out, nullptr);
            for (QImage *image : out->cellPluginImages)
                EXPECT_EQ(image, nullptr);
            if (stub) {
                EXPECT_LE(stub->bodies().size(), pictures ? 1 : 2);
            }
            EXPECT_EQ(report->pluginHtmlThread().postedCount(),
                      c.kind == NoAddress || pictures ? 0 : 2);

            const QStringList said = warnings.startingWith(QString());
            ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(said.first().contains(c.kind == NoAddress ? QStringLiteral("(none)")
                                                                 : server))
                << said.first().toStdString();
            EXPECT_TRUE(said.first().contains(QLatin1String(c.reason)))
                << said.first().toStdString();
            report.reset();
        }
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

// One design sheet "S1": rows 1 to 4 of heights 20, 30, 40, 50 (140 in all);
// row 2 lists the values given (by default three, so it grows by two copies
// of 30 below its first occurrence); rows 3 and 4 hold texts, so every row
// is written. Shapes are recorded, evaluated and moved by the run.
class ShapeRunTest : public PluginRunTest
{
protected:
    void makeList(const QList<QVariant> &values = { "x", "y", "z" })
    {
        make(QString(), {});
        design = report->getDBSheetByIndex(0);
        const ExpansionFixtures::Design d{ report.get(), design };
        d.text(1, 1, QStringLiteral("Name"));
        d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("name"), ExpansionFixtures::List);
        d.text(1, 3, QStringLiteral("end"));
        d.text(1, 4, QStringLiteral("foot"));
        d.source(QStringLiteral("ds"), { { QStringLiteral("name"), values } });
        const int heights[] = { 20, 30, 40, 50 };
        for (int row = 1; row <= 4; ++row)
            design->setRowHeight_i(row, heights[row - 1]);
        design->setRowCount_i(5);
    }
    // A shape whose top is y below the top of row 1 (scene positions count
    // the header row).
    HGraphicsRectItem *shape(const QString &name, double y, double size = 5)
    {
        auto *item = new HGraphicsRectItem(10, design->getRowHeight(0) + y, 30, size);
        design->getGraphicsSceneP()->addItem(item);
        item->setName(name);
        return item;
    }
    int run() { return report->generateReportSheets(false, false, false, false, false); }
    HDBExpandEngine *engine() const
    {
        return report->expandEngineList().isEmpty() ? nullptr : report->expandEngineList().first();
    }
    // The output sheet's copy of the shape of that name.
    HGraphicsRectItem *copyOf(const QString &name) const
    {
        HReportSheet *out = output();
        if (!out || !out->getGraphicsSceneP())
            return nullptr;
        for (QGraphicsItem *item : out->getGraphicsSceneP()->items()) {
            auto *rect = dynamic_cast<HGraphicsRectItem *>(item);
            if (rect && rect->name() == name)
                return rect;
        }
        return nullptr;
    }

    HDBSheet *design = nullptr;
};

TEST_F(ShapeRunTest, AShapeKeepsItsPlaceRelativeToItsAnchorRow)
{
    const struct {
        const char *name;
        double y;
        QList<int> anchor;
        double moved; // on a data sheet; a form sheet keeps y
    } cases[] = {
        // On the boundary of rows 1 and 2: row 2's, 30 above its bottom.
        // Row 2 grows below its first occurrence, which does not move it.
        { "boundary", 20, { 2, 30 }, 20 },
        { "first row", 3, { 1, 17 }, 3 },
        // In row 3: the two new rows of row 2 above it push it down by 60.
        { "below growth", 55, { 3, 35 }, 115 },
        // 7 below the last row: 7 below the grown grid (140 + 60).
        { "below the grid", 147, { -1, 7 }, 207 },
    };
    for (const bool form : { false, true }) {
        SCOPED_TRACE(form ? "form sheet" : "data sheet");
        makeList();
        if (form)
            design->setSheetType(HStyle::SheetType_Form);
        QList<HGraphicsRectItem *> shapes;
        // A form sheet is drawn with its headers and keeps every shape where
        // it is; on other sheets positions below the header row count.
        const double designHeader = form ? 0 : design->getRowHeight(0);
        for (const auto &c : cases) {
            shapes << shape(QString::fromLatin1(c.name), 0);
            shapes.last()->setPosY(designHeader + c.y);
        }

        ASSERT_EQ(run(), 0);
        HDBExpandEngine *e = engine();
        ASSERT_NE(e, nullptr);
        ASSERT_NE(output(), nullptr);
        const double header = form ? 0 : output()->getRowHeight(0);
        for (int i = 0; i < shapes.size(); ++i) {
            const auto &c = cases[i];
            SCOPED_TRACE(c.name);
            EXPECT_EQ(e->m_shapeRowAnchors.value(shapes.at(i)), c.anchor);
            const double expected = form ? c.y : header + c.moved;
            EXPECT_EQ(shapes.at(i)->posY(), expected);
            HGraphicsRectItem *copy = copyOf(QString::fromLatin1(c.name));
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->posY(), expected) << "the output sheet draws its copy there";
            EXPECT_EQ(copy->posX(), 10);
        }
        report.reset();
    }
}

TEST_F(ShapeRunTest, HiddenRowsCountNothingForTheAnchor)
{
    makeList();
    design->setRowVisible(1, false);
    HGraphicsRectItem *item = shape(QStringLiteral("s"), 20); // 20 into row 2 (30 high)
    ASSERT_EQ(run(), 0);
    ASSERT_NE(engine(), nullptr);
    EXPECT_EQ(engine()->m_shapeRowAnchors.value(item), (QList<int>{ 2, 10 }));
}

// After the expressions: conditions judged, "=" texts computed, the option of
// a visible plug-in shape filled, sub-report names listed once; a hidden
// shape keeps its design option and lists nothing.
TEST_F(ShapeRunTest, EvaluationOfVisibilityTextOptionAndSubReports)
{
    makeList();
    const QString option = QStringLiteral("{\"title\":\"t\"}");
    const struct {
        const char *name;
        const char *condition;
        const char *text;
        bool plugin;
        QStringList sheets;
        bool visible;
        const char *textAfter;
    } cases[] = {
        { "shown", "2>1", "=2*3", true, {}, true, "6" },
        { "plain text", "", "total", true, {}, true, "total" },
        { "hidden", "1>2", "=2*3", true, { QStringLiteral("S9") }, false, "=2*3" },
        { "unjudgeable", "(((", "", true, {}, false, "" },
        { "subs", "", "", false, { QStringLiteral("S2"), QStringLiteral("S3") }, true, "" },
        { "subs again", "", "", false, { QStringLiteral("S3"), QStringLiteral("S2") }, true, "" },
    };
    QList<HGraphicsRectItem *> shapes;
    for (const auto &c : cases) {
        HGraphicsRectItem *item = shape(QString::fromLatin1(c.name), 3);
        item->setVisExprStr(QString::fromLatin1(c.condition));
        item->setText(QString::fromLatin1(c.text));
        item->setPluginType(QStringLiteral("bar"));
        if (c.plugin)
            item->setPluginInfo(option);
        item->setSheetNameList(c.sheets);
        shapes << item;
    }

    ASSERT_EQ(run(), 0);
    HDBExpandEngine *e = engine();
    ASSERT_NE(e, nullptr);
    for (int i = 0; i < shapes.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.name);
        HGraphicsRectItem *item = shapes.at(i);
        EXPECT_EQ(item->isVisible(), c.visible);
        EXPECT_EQ(item->text(), QString::fromLatin1(c.textAfter));
        const QStringList entry = e->m_shapePluginInfo.value(item);
        ASSERT_EQ(entry.size(), 2);
        EXPECT_EQ(entry.at(0), QStringLiteral("bar"));
        if (!c.plugin)
            EXPECT_EQ(entry.at(1), QString());
        else if (c.visible)
            EXPECT_EQ(entry.at(1), e->calcShapePluginInfo(item));
        else
            EXPECT_EQ(entry.at(1), option) << "a hidden shape keeps its design option";
    }
    QStringList listed = report->expandEngineList().sheetNameListOfShapes;
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (QStringList{ QStringLiteral("S2"), QStringLiteral("S3") }))
        << "each name once; a hidden shape's none";
}

// A plug-in shape in the row below the list is printed where the list has
// pushed it: three values instead of one move it down by two rows of 30,
// one and a half times its own height of 40.
TEST_F(ShapeRunTest, APrintedPluginShapeStandsAtItsRelocatedPlace)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) not installed";
    PluginStub stub;
    const QList<QVariant> values[] = { { "x" }, { "x", "y", "z" } };
    QRect red[2];
    for (int k = 0; k < 2; ++k) {
        makeList(values[k]);
        report->setIPAddress(stub.address());
        HGraphicsRectItem *chart = shape(QStringLiteral("chart"), 55, 40); // row 3
        chart->setPluginType(QStringLiteral("bar"));
        chart->setPluginInfo(QStringLiteral("{}"));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(report->outputReport_i(dir.path(), true, false, true, false, false, false), 0);
        red[k] = redAreaOfFirstPage(dir);
        ASSERT_FALSE(red[k].isEmpty()) << "no red picture on the page";
        report.reset();
    }
    const double shift = double(red[1].top() - red[0].top()) / red[0].height();
    EXPECT_GT(shift, 1.3);
    EXPECT_LT(shift, 1.7);
}

} // namespace
