// The requests that writing an output sheet makes of the plug-in service:
// the queued page and data requests as the service receives them, the
// pictures of cells and shapes per kind of export, the geometry of merged
// plug-in cells, and the export file names made from sheet and shape names.
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QUrl>
#include <QUrlQuery>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "spreadsheet/widget/HPageSetupInfo.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"
#include "tests/tabulex/plugins/PluginStub.h"

namespace {

// One field of a form body, decoded.
QString formField(const QByteArray &body, const QString &name)
{
    for (const QByteArray &pair : body.split('&')) {
        const int eq = pair.indexOf('=');
        if (QString::fromLatin1(pair.left(eq)) == name)
            return QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
    }
    return QStringLiteral("<absent>");
}

QString geometryOf(const QByteArray &body)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(formField(body, QStringLiteral("x")), formField(body, QStringLiteral("y")),
             formField(body, QStringLiteral("width")), formField(body, QStringLiteral("height")));
}

bool isRed(const QImage *image)
{
    return image && !image->isNull() && image->pixelColor(0, 0) == QColor(Qt::red);
}

// A report object of two design sheets; the test writes the output sheet of
// one of them with the plug-in tables filled as the plug-in passes would.
class PluginExportTest : public EngineRunFixture
{
protected:
    PluginExportTest() : EngineRunFixture(2) { }

    void SetUp() override
    {
        EngineRunFixture::SetUp();
        m_savedTimeout = g_NvHttpToLocalTimeoutMs;
        g_NvHttpToLocalTimeoutMs = 5000;
        prepare();
    }
    void TearDown() override
    {
        g_NvHttpToLocalTimeoutMs = m_savedTimeout;
        EngineRunFixture::TearDown();
    }

    // A new report object, writing design sheet sheetIndex.
    void fresh(int sheetIndex = 0)
    {
        deleteEngine();
        out = nullptr;
        report.reset();
        HTabulex::s_errorID = 0;
        EngineFixture::SetUp();
        sheet = report->getDBSheetByIndex(sheetIndex);
        m_shapeEntries.clear();
        prepare();
    }

    // Column widths A..E 50, 60, 70, 80, 90 and row heights 1..6 20..25,
    // so that every rectangle is known.
    void prepare()
    {
        for (int x = 1; x <= 5; ++x)
            sheet->setColumnWidth_i(x, 40 + 10 * x);
        for (int y = 1; y <= 6; ++y)
            sheet->setRowHeight_i(y, 19 + y);
    }

    void plugin(int x, int y)
    {
        sheet->getDBCellDataP(HCell(x, y), true)->setPluginInfo(QStringLiteral("{}"));
    }
    HGraphicsRectItem *shape(const QString &name, const QStringList &entry)
    {
        auto *item = new HGraphicsRectItem(15.7, 30.2, 120.9, 80.5);
        sheet->getGraphicsSceneP()->addItem(item);
        item->setName(name);
        m_shapeEntries.insert(item, entry);
        return item;
    }

    // Expands the design sheet and gives its plug-in expanders entry, as
    // the plug-in pass would.
    void expand(const QStringList &entry = { QStringLiteral("bar"),
                                             QStringLiteral("{\"k\":\"v w\"}") })
    {
        newEngine();
        ASSERT_EQ(engine->generateReport(true, false, false, false), 0);
        engine->updateColumnRowsIndexList();
        for (QStringList &e : engine->m_expanderPlugins)
            e = entry;
    }
    // Gives the shapes their entries and writes the output sheet (unpaged).
    void write(bool pictures)
    {
        engine->m_shapePluginInfo = m_shapeEntries;
        out = new HReportSheet(report.get());
        addMallocCount();
        out->setSheetName(m_outName);
        engine->m_reportSheet = out;
        engine->exportToSheet(out, false, pictures);
    }
    // Writes the output sheet in pages of a custom paper without margins
    // whose printable height is bodyHeight pixels.
    void writePaged(bool pictures, double bodyHeight)
    {
        engine->m_shapePluginInfo = m_shapeEntries;
        out = new HReportSheet(report.get());
        addMallocCount();
        out->setSheetName(m_outName);
        HPageSetupInfo &page = out->pageSetupInfo();
        page.m_paperType = 30;
        page.m_orientation = 0;
        page.m_leftMargin = page.m_rightMargin = page.m_topMargin = page.m_bottomMargin = 0;
        page.m_paperWidth = 2000;
        page.m_paperHeight = bodyHeight * 25.4 / g_logicalDpiY;
        engine->m_reportSheet = out;
        engine->exportToSheet(out, true, pictures);
    }
    void run(bool pictures)
    {
        expand();
        write(pictures);
    }

    QStringList queuedUrls() const { return report->pluginHtmlThread().requestUrls; }
    QList<QByteArray> queuedBodies() const { return report->pluginHtmlThread().requestBodies; }

    HReportSheet *out = nullptr; // owned by the engine
    QString m_outName = QStringLiteral("Sheet 1");
    QMap<HGraphicsRectItem *, QStringList> m_shapeEntries;

private:
    int m_savedTimeout = 0;
};

TEST_F(PluginExportTest, AQueuedCellRequestReachesTheServiceByteForByte)
{
    PluginStub stub;
    report->setIPAddress(stub.address());
    report->setWebsiteName(QStringLiteral("http://web"));
    report->setJsResourcePath(QStringLiteral("/js/"));
    // An "&" in the mission id would start a field of its own.
    report->setMissionID(QStringLiteral("1&2"));
    for (const auto &p : { std::make_pair("b", "2"), std::make_pair("a", "x y") }) {
        auto *param = new HReportParam(report->getReportParams());
        param->setName(QString::fromLatin1(p.first));
        param->setDefaultValue(QString::fromLatin1(p.second));
        report->getReportParams()->addReportParam(param);
    }
    plugin(3, 5);
    sheet->getCellDataP(3, 5, true)->setHyperlink(QStringLiteral("x"));
    sheet->getDBCellDataP(HCell(3, 5), false)->setRepaintRegions(QStringLiteral("r"));
    expand();
    // The second link pass keys its rewritten texts by expander.
    HDBCellExpander *e = engine->m_cellModelMap->value(HCell(3, 5))->m_primalExpander;
    engine->m_expanderHyperlinks.insert(e, QStringLiteral("[{\"Url\":\"it's\"}]"));
    engine->m_expanderRepaintRegions.insert(e, QStringLiteral("{\"Shapes\":['q']}"));
    write(false);

    ASSERT_EQ(out->pluginCells.keys(), QList<HCell>{ HCell(3, 5) });
    ASSERT_EQ(queuedUrls(), QStringList{ stub.address() + "/pluginService/generatePluginHtml" });
    report->postPluginRequests();
    EXPECT_TRUE(queuedBodies().isEmpty()) << "the queue is emptied once posted";
    ASSERT_TRUE(stub.waitForRequests(1));
    EXPECT_EQ(stub.paths(), QStringList{ "/pluginService/generatePluginHtml" });

    // Left and top: A and B (50 + 60) and rows 1 to 4 (20 + ... + 23), less
    // the pixel of the visible edge of a sheet that was never shown.
    const QByteArray expected = "jsResourcePath=http%3A%2F%2Fweb%2Fjs%2F"
        "&type=bar"
        "&option=%7B%22k%22%3A%22v%20w%22%7D"
        "&pathID=1%262"
        "&x=109&y=85&width=70&height=24"
        "&path=" + QUrl::toPercentEncoding(g_currExportJsonPath) + "%2FSheet%201_3_5.html"
          "&reportInfo=%7B%22reportParams%22%3A%5B%7B%22a%22%3A%22x%20y%22%7D%2C%7B%22b%22%3A%222"
          "%22%7D%5D%2C%22hyperLink%22%3A%22%5B%7B%5C%22Url%5C%22%3A%5C%22it%26%2339%3Bs%5C%22%7D"
          "%5D%22%2C%22repaintRegions%22%3A%22%7B%5C%22Shapes%5C%22%3A%5B%26%2339%3Bq%26%2339%3B"
          "%5D%7D%22%7D";
    EXPECT_EQ(stub.bodies().value(0), expected);
}

TEST_F(PluginExportTest, TheMainSheetOfARepaintReportAsksForDataThenForThePage)
{
    const struct {
        const char *name;
        bool repaint;
        int sheetIndex;
        QStringList urls;  // path part of each queued request
        QStringList files; // file name of each
    } cases[] = {
        { "ordinary report", false, 0, { "generatePluginHtml" }, { "Sheet 1_3_5.html" } },
        { "repaint report, main sheet", true, 0, { "generatePluginData", "generatePluginHtml" },
          { "Sheet 1_3_5.json", "Sheet 1_3_5.html" } },
        { "repaint report, other sheet", true, 1, { "generatePluginHtml" },
          { "Sheet 1_3_5.html" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh(c.sheetIndex);
        report->setIPAddress(QStringLiteral("http://srv"));
        report->setRepaintReport(c.repaint);
        plugin(3, 5);
        run(false);
        QStringList urls, files;
        for (const QString &url : queuedUrls())
            urls << url.mid(QStringLiteral("http://srv/pluginService/").size());
        for (const QByteArray &body : queuedBodies())
            files << QFileInfo(formField(body, QStringLiteral("path"))).fileName();
        EXPECT_EQ(urls, c.urls);
        EXPECT_EQ(files, c.files);
        if (queuedBodies().size() == 2) {
            // The page twin differs from the data request in its path only.
            QByteArray twin = queuedBodies().at(0);
            twin.replace("_3_5.json", "_3_5.html");
            EXPECT_EQ(queuedBodies().at(1), twin);
        }
    }
}

TEST_F(PluginExportTest, PicturesAndQueuedRequestsFollowTheKindOfExport)
{
    PluginStub stub;
    QImage blue(3, 3, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    const QStringList pie = { QStringLiteral("pie"), QStringLiteral("{}") };
    for (const bool pictures : { true, false }) {
        SCOPED_TRACE(pictures ? "PDF or XLSX" : "page JSON only");
        fresh();
        report->setIPAddress(stub.address());
        plugin(3, 5);
        HGraphicsRectItem *chart = shape(QStringLiteral("Chart"), pie);
        chart->setHyperlink(QStringLiteral("h'"));
        // A background picture stands in until the plug-in's own arrives;
        // without a plug-in type it is all the shape gets.
        shape(QStringLiteral("Both"), pie)->setBKPic(TestSupport::pngBytes(blue));
        HGraphicsRectItem *logo = shape(QStringLiteral("Logo"), { QString(), QString() });
        logo->setBKPic(TestSupport::pngBytes(blue));
        ASSERT_GT(logo->bkPic(), 0);
        const int before = stub.bodies().size();
        run(pictures);

        EXPECT_EQ(isRed(out->cellPluginImages.value(HCell(3, 5))), pictures);
        EXPECT_EQ(isRed(out->shapePluginImages.value(QStringLiteral("Chart"))), pictures);
        EXPECT_EQ(isRed(out->shapePluginImages.value(QStringLiteral("Both"))), pictures);
        const QImage *logoPicture = out->shapePluginImages.value(QStringLiteral("Logo"));
        EXPECT_EQ(logoPicture && logoPicture->pixelColor(0, 0) == QColor(Qt::blue), pictures);
        EXPECT_EQ(stub.bodies().size() - before, pictures ? 3 : 0) << "picture requests";
        EXPECT_EQ(out->pluginShapes.size(), 3) << "the sheet takes the shape table either way";

        // The cell always queues; shapes only when no pictures are fetched,
        // and only those with an option.
        QStringList files;
        for (const QByteArray &body : queuedBodies())
            files << QFileInfo(formField(body, QStringLiteral("path"))).fileName();
        files.sort();
        const QStringList cellOnly = { "Sheet 1_3_5.html" };
        const QStringList withShapes = { "Sheet 1_3_5.html", "Sheet 1_Both.html",
                                         "Sheet 1_Chart.html" };
        EXPECT_EQ(files, pictures ? cellOnly : withShapes);
        for (const QByteArray &body : queuedBodies()) {
            const QString info = formField(body, QStringLiteral("reportInfo"));
            const QString file = QFileInfo(formField(body, QStringLiteral("path"))).fileName();
            if (file == QLatin1String("Sheet 1_Chart.html")) {
                EXPECT_EQ(info, R"({"reportParams":[],"hyperLink":"h&#39;"})");
                EXPECT_EQ(geometryOf(body), QStringLiteral("15,30 120x80"));
            } else if (file == QLatin1String("Sheet 1_Both.html")) {
                EXPECT_EQ(info, R"({"reportParams":[]})") << "absent texts are left out";
            }
        }
    }
}

TEST_F(PluginExportTest, APluginCellSendsTheRectangleOfItsWholeMerge)
{
    const struct {
        const char *name;
        bool merged;
        int width, height;
    } cases[] = {
        { "single cell", false, 70, 24 },
        { "C5:D6", true, 70 + 80, 24 + 25 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        plugin(3, 5);
        if (c.merged)
            sheet->mergeCells(HCell(3, 5), HCell(4, 6));
        run(false);
        ASSERT_EQ(queuedBodies().size(), 1);
        // Left and top as in the byte-for-byte case.
        EXPECT_EQ(geometryOf(queuedBodies().at(0)),
                  QStringLiteral("109,85 %1x%2").arg(c.width).arg(c.height));
    }
}

TEST_F(PluginExportTest, APictureMovesWithItsCellWhenPagesAreFilled)
{
    // Rows of 200, 200, 100 and 200 on a page of just under 1000 pixels: the
    // list of row 3 fills its page with two more rows, which go in at row 4;
    // row 4 moves to row 6, and its plug-in cell with the picture.
    PluginStub stub;
    report->setIPAddress(stub.address());
    const int heights[] = { 200, 200, 100, 200 };
    for (int y = 1; y <= 4; ++y) {
        sheet->setRowHeight(y, heights[y - 1]);
        sheet->setSingleCellText(1, y, QStringLiteral("r%1").arg(y), QString());
    }
    plugin(3, 4);
    expand();
    engine->m_completeRowEveryPageExpanders.append(
        engine->m_cellModelMap->value(HCell(1, 3))->m_primalExpander);
    writePaged(true, 1000 - 0.01);

    ASSERT_EQ(out->getCellText(1, 6), QStringLiteral("r4")) << "two rows went in above";
    EXPECT_EQ(out->pluginCells.keys(), QList<HCell>{ HCell(3, 6) });
    EXPECT_EQ(out->cellPluginImages.keys(), QList<HCell>{ HCell(3, 6) });
    EXPECT_TRUE(isRed(out->cellPluginImages.value(HCell(3, 6))));
}

TEST_F(PluginExportTest, FileNamesFromSheetAndShapeNamesStayInTheExportDirectory)
{
    const char *names[] = { "../up", "a/b", "..", "x\\y" };
    for (const char *name : names) {
        SCOPED_TRACE(name);
        fresh();
        m_outName = QString::fromLatin1(name);
        plugin(3, 5);
        shape(QString::fromLatin1(name), { QStringLiteral("pie"), QStringLiteral("{}") });
        run(false);
        ASSERT_EQ(queuedBodies().size(), 2);
        for (const QByteArray &body : queuedBodies()) {
            const QString path = formField(body, QStringLiteral("path"));
            const QString file = path.mid(g_currExportJsonPath.size() + 1);
            EXPECT_TRUE(path.startsWith(g_currExportJsonPath + QLatin1Char('/')))
                << path.toStdString();
            EXPECT_FALSE(file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\'))
                         || file.startsWith(QLatin1String("..")))
                << file.toStdString();
        }
    }
}

} // namespace
