// One report with chart plug-ins, exported at a loopback plug-in service over
// an SQLite database made from tests/data/tabulex/data/plugin-options.sql
// (sales: Jan North 10, Jan 'South "S" \' 5, Feb North 7), through the real
// Java database layer:
// - "Main": regions grouped in A3, a plug-in cell under each region in B3
//   (category, series and value data from sales, and a "=" member holding a
//   field token and a data-set token), "foot" in row 5 with a plug-in shape
//   in it (label and value data, a hyperlink with a quote), a plug-in shape
//   hidden by its condition, and a shape that shows the sheet "Sub";
// - "Sub": one plug-in cell outside any data.
// Three runs against the same template: XLSX with PDF, page JSON only, and
// page JSON of a repaint report. What the service received (sorted, the
// export folder written as <dir>), the workbook's pictures and where they
// are anchored, and the "HtmlFile" members of the page JSON are dumped into
// one text and compared with tests/data/tabulex/data/golden/plugins.txt
// (NORVALE_UPDATE_GOLDEN=1 rewrites it). One virtual machine per process:
// ctest runs the suite JvmPluginGolden in a process of its own.
//
// How the golden text was checked by hand:
// - Output: North in A3 with its chart in B3, South in A4 with B4; "foot"
//   moves from row 5 to row 6, so the shape in it moves down by the 80 of
//   the added row, while the requests carry its design place in scene
//   terms (x 160, y 206: 100 and 180 past the header column of 60 and the
//   header row of 26; 160 x 60). A cell's place is its rectangle with the
//   grid line before it: B3 at 99,59 and B4 at 99,139, 160 x 80.
// - Cell options: categories Jan,Feb, series North and the South name
//   (its quote and backslash escaped in the JSON), values 10,5,7,0; the "="
//   member holds the month values, then the whole source as a data set;
//   the option of both occurrences is the same.
// - The chart shape sums per region: North 17, South 5. The hidden shape
//   keeps its design option ("=1+1" not evaluated). The "Sub" shape has no
//   plug-in and sends nothing.
// - XLSX with PDF: a picture and a page request per cell occurrence (Main
//   B3, B4; Sub B2), a picture request for each plug-in shape, hidden
//   included, and no page request for shapes. Page JSON only: page requests
//   for the three cells and both shapes, no picture. Repaint report: on Main
//   each plug-in sends a data request (".json") and a page request whose
//   body differs only in the ".html" path; on Sub one page request.
// - "'" in the hyperlink arrives as "&#39;" (percent-encoded "%26%2339%3B").
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <rapidjson/document.h>

#include <algorithm>

#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ReportFixture.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"
#include "tests/tabulex/plugins/PluginStub.h"

namespace {

using ExpansionFixtures::Design;

constexpr char s_cellOption[]
    = R"({"dataSource":"ds","dsName":"sales","categoryData":"month","seriesData":"region",)"
      R"("valueData":"amount","title":"=[sales].[month] of [sales]"})";
constexpr char s_shapeOption[]
    = R"({"dataSource":"ds","dsName":"sales","categoryData":"region","valueData":"amount"})";
constexpr char s_subOption[]
    = R"({"dataSource":"ds","dsName":"sales","categoryData":"month","valueData":"amount"})";

class JvmPluginGolden : public JvmReportFixture<JvmPluginGolden> {
protected:
    static void SetUpTestSuite()
    {
        startDatabases(R"([{"IsEncoded":false,"connName":"lite","url":"lite.db"}])", {},
            { QStringLiteral("tabulex/data/plugin-options.sql") });
    }

    // The template described at the top, on report, talking to server.
    void build(const QString &server)
    {
        HDBSheet *main = report->getDBSheetByIndex(0);
        HDBSheet *sub = report->getDBSheetByIndex(1);
        main->setSheetName(QStringLiteral("Main"));
        sub->setSheetName(QStringLiteral("Sub"));
        report->setIPAddress(server);
        report->setWebsiteName(QStringLiteral("http://site"));
        report->setJsResourcePath(QStringLiteral("/js"));
        report->setMissionID(QStringLiteral("m7"));
        report->addDataSource(QStringLiteral("sales"), QStringLiteral("lite"),
            QStringLiteral("select month, region, amount from sales order by k"));

        const Design d { report.get(), main };
        d.text(1, 1, QStringLiteral("Sales"));
        d.text(1, 2, QStringLiteral("Region"));
        d.text(2, 2, QStringLiteral("Chart"));
        d.bind(1, 3, QStringLiteral("sales"), QStringLiteral("region"), ExpansionFixtures::Group);
        HDBCellData *chart = main->getDBCellDataP(HCell(2, 3), true);
        chart->setPluginType(QStringLiteral("bar"));
        chart->setPluginInfo(QString::fromUtf8(s_cellOption));
        Design::leftParent(chart, HCell(1, 3));
        d.text(1, 4, QStringLiteral("end"));
        d.text(1, 5, QStringLiteral("foot"));
        main->setColumnWidth_i(1, 100);
        main->setColumnWidth_i(2, 160);
        main->setColumnWidth_i(3, 80);
        const int heights[] = { 30, 30, 80, 30, 80 };
        for (int row = 1; row <= 5; ++row)
            main->setRowHeight_i(row, heights[row - 1]);

        // Scene positions count the header column and row.
        const double left = main->getColumnWidth(0);
        const double top = main->getRowHeight(0);
        auto *shape = new HGraphicsRectItem(left + 100, top + 180, 160, 60);
        main->getGraphicsSceneP()->addItem(shape);
        shape->setName(QStringLiteral("chart"));
        shape->setPluginType(QStringLiteral("pie"));
        shape->setPluginInfo(QString::fromUtf8(s_shapeOption));
        shape->setHyperlink(QStringLiteral(R"([{"Url":"http://h/r?n=O'Neil"}])"));

        auto *hidden = new HGraphicsRectItem(left + 270, top + 5, 40, 20);
        main->getGraphicsSceneP()->addItem(hidden);
        hidden->setName(QStringLiteral("hidden"));
        hidden->setVisExprStr(QStringLiteral("1>2"));
        hidden->setPluginType(QStringLiteral("line"));
        hidden->setPluginInfo(QStringLiteral(R"({"k":"=1+1"})"));

        auto *shows = new HGraphicsRectItem(left + 270, top + 200, 60, 40);
        main->getGraphicsSceneP()->addItem(shows);
        shows->setName(QStringLiteral("sub"));
        shows->setSheetNameList({ QStringLiteral("Sub") });

        const Design s { report.get(), sub };
        s.text(1, 1, QStringLiteral("Detail"));
        HDBCellData *subChart = sub->getDBCellDataP(HCell(2, 2), true);
        subChart->setPluginType(QStringLiteral("bar"));
        subChart->setPluginInfo(QString::fromUtf8(s_subOption));
        sub->setColumnWidth_i(2, 120);
        sub->setRowHeight_i(2, 60);
    }

    // One export of the template into out (paged), on a fresh report
    // object, at stub, which writes the service's files there.
    int exportAt(PluginStub &stub, const QTemporaryDir &out, bool pageJson, bool pdfAndXlsx,
        bool repaint = false)
    {
        stub.writeFilesIn(out.path());
        renew();
        build(stub.address());
        report->setRepaintReport(repaint);
        return report->outputReport_i(out.path(), true, pageJson, pdfAndXlsx, pdfAndXlsx, false,
            false);
    }

    // A fresh report object for the next run; the last one's objects go.
    void renew()
    {
        report.reset();
        HTabulex::clearOtherTabulexList();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        report = std::make_unique<HTabulex>(nullptr, 2);
        HTabulex::s_errorID = 0;
    }
};

// What the service received, one "path body" line per request, sorted, with
// the export folder and the stub's address (as they stand percent-encoded in
// a body) as <dir> and <server>.
QString stubLog(const PluginStub &stub, const QString &dir)
{
    const QByteArray encoded = QUrl::toPercentEncoding(dir);
    const QByteArray server = QUrl::toPercentEncoding(stub.address());
    const QStringList paths = stub.paths();
    const QList<QByteArray> bodies = stub.bodies();
    QStringList lines;
    for (int i = 0; i < bodies.size(); ++i) {
        QByteArray body = bodies.at(i);
        body.replace(encoded, "<dir>");
        body.replace(server, "<server>");
        lines << paths.value(i) + QLatin1Char(' ') + QString::fromUtf8(body);
    }
    std::sort(lines.begin(), lines.end());
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Every "HtmlFile" member below v, with the path of its object, as lines.
// An array element with a "Name" (a shape) is named by it: shapes come in no
// fixed order.
void collectHtmlFiles(const rapidjson::Value &v, const QString &path, QStringList &out)
{
    if (v.IsArray()) {
        for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
            const auto name = v[i].IsObject() ? v[i].FindMember("Name") : v[i].MemberEnd();
            const QString label = v[i].IsObject() && name != v[i].MemberEnd() && name->value.IsString()
                ? QString::fromUtf8(name->value.GetString())
                : QString::number(i);
            collectHtmlFiles(v[i], path + QLatin1Char('[') + label + QLatin1Char(']'), out);
        }
    } else if (v.IsObject()) {
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
            const QString name = QString::fromUtf8(it->name.GetString());
            if (name == QLatin1String("HtmlFile") && it->value.IsString())
                out << path + QStringLiteral(" HtmlFile ") + QString::fromUtf8(it->value.GetString());
            else
                collectHtmlFiles(it->value, path + QLatin1Char('.') + name, out);
        }
    }
}

// The "HtmlFile" members of the page files in dir (the page files of the
// sheets and the JSON of a sub-report sheet), the folder's own name written
// as <dir>. The empty files the stub wrote are no JSON and add nothing.
QString pageHtmlFiles(const QString &dir)
{
    QStringList lines;
    const QStringList pages = QDir(dir).entryList(
        { QStringLiteral("*.bin"), QStringLiteral("*.json") }, QDir::Files, QDir::Name);
    for (const QString &page : pages) {
        rapidjson::Document doc;
        const QByteArray bytes = TestSupport::readFile(dir + QLatin1Char('/') + page);
        doc.Parse(bytes.constData(), size_t(bytes.size()));
        if (!doc.HasParseError())
            collectHtmlFiles(doc, page, lines);
    }
    std::sort(lines.begin(), lines.end());
    QString out = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return out.replace(QDir(dir).dirName() + QLatin1Char('/'), QStringLiteral("<dir>/"));
}

// The members of a workbook whose name begins with prefix; empty when python3
// cannot read it.
QStringList workbookMembers(const QString &workbook, const QString &prefix)
{
    const QString names = TestSupport::runTool(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import sys, zipfile\n"
                           "for n in sorted(zipfile.ZipFile(sys.argv[1]).namelist()):\n"
                           "    print(n)"),
            workbook });
    QStringList found;
    for (const QString &name : names.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (name.startsWith(prefix))
            found << name;
    return found;
}

// "col,row" (zero-based, as the drawing says) of every picture anchored in
// a drawing part.
QStringList pictureAnchors(const QByteArray &drawing)
{
    QStringList anchors;
    QXmlStreamReader xml(drawing);
    bool inFrom = false;
    QString col;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("from")) {
            inFrom = true;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("from")) {
            inFrom = false;
        } else if (inFrom && xml.isStartElement() && xml.name() == QLatin1String("col")) {
            col = xml.readElementText();
        } else if (inFrom && xml.isStartElement() && xml.name() == QLatin1String("row")) {
            anchors << col + QLatin1Char(',') + xml.readElementText();
        }
    }
    return xml.hasError() ? QStringList { QStringLiteral("not XML") } : anchors;
}

// The red areas of the first page of the PDF in dir, one rectangle per
// connected area of red pixels, top to bottom; empty when the page cannot
// be made.
QList<QRect> redAreasOfFirstPage(const QString &dir)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftoppm"),
        { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-f"),
            QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
            dir + QStringLiteral("/exportReport.pdf"), dir + QStringLiteral("/page") });
    if (!tool.waitForFinished(60000))
        return {};
    const QStringList pages = QDir(dir).entryList({ QStringLiteral("page*.png") });
    const QImage page(pages.isEmpty() ? QString() : dir + QLatin1Char('/') + pages.first());
    const auto isRed = [&page](int x, int y) {
        const QColor c = page.pixelColor(x, y);
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    QVector<bool> seen(page.width() * page.height(), false);
    QList<QRect> areas;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            if (seen[y * page.width() + x] || !isRed(x, y))
                continue;
            QRect area;
            QList<QPoint> todo { QPoint(x, y) };
            seen[y * page.width() + x] = true;
            while (!todo.isEmpty()) {
                const QPoint p = todo.takeLast();
                area |= QRect(p, QSize(1, 1));
                for (const QPoint &n : { QPoint(p.x() + 1, p.y()), QPoint(p.x() - 1, p.y()),
                         QPoint(p.x(), p.y() + 1), QPoint(p.x(), p.y() - 1) }) {
                    if (n.x() < 0 || n.y() < 0 || n.x() >= page.width() || n.y() >= page.height()
                        || seen[n.y() * page.width() + n.x()] || !isRed(n.x(), n.y()))
                        continue;
                    seen[n.y() * page.width() + n.x()] = true;
                    todo << n;
                }
            }
            areas << area;
        }
    std::sort(areas.begin(), areas.end(),
        [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
    return areas;
}

} // namespace

TEST_F(JvmPluginGolden, RequestsPicturesAndPagesOfOneReport)
{
    QString dump;

    // ---- XLSX with PDF ----
    {
        PluginStub stub;
        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        ASSERT_EQ(exportAt(stub, out, false, true), 0)
            << TestSupport::readFile(out.path() + "/error.json").toStdString();
        EXPECT_EQ(stub.bodiesTo("/pluginService/generatePluginPng").size(), 3 + 2);
        EXPECT_EQ(stub.bodiesTo("/pluginService/generatePluginHtml").size(), 3);
        EXPECT_TRUE(stub.bodiesTo("/pluginService/generatePluginData").isEmpty());
        dump += QStringLiteral("# XLSX and PDF: requests\n") + stubLog(stub, out.path());

        // Every picture in the workbook is the stub's, anchored at a
        // plug-in cell.
        const QString workbook = out.path() + QStringLiteral("/exportReport.xlsx");
        const QStringList media = workbookMembers(workbook, QStringLiteral("xl/media/"));
        ASSERT_FALSE(media.isEmpty()) << "no pictures in the workbook";
        for (const QString &name : media) {
            const QImage picture
                = QImage::fromData(TestSupport::zipMember(workbook, name.toUtf8().constData()));
            EXPECT_EQ(picture.size(), QSize(6, 4)) << name.toStdString();
            EXPECT_EQ(picture.pixelColor(3, 2), QColor(Qt::red)) << name.toStdString();
        }
        dump += QStringLiteral("# XLSX: pictures\n") + media.join(QLatin1Char('\n'))
            + QLatin1Char('\n');
        for (const QString &drawing :
            workbookMembers(workbook, QStringLiteral("xl/drawings/drawing"))) {
            dump += drawing + QStringLiteral(" at ")
                + pictureAnchors(
                    TestSupport::zipMember(workbook, drawing.toUtf8().constData()))
                      .join(QLatin1Char(' '))
                + QLatin1Char('\n');
        }
        const QStringList mainAnchors = pictureAnchors(
            TestSupport::zipMember(workbook, "xl/drawings/drawing1.xml"));
        EXPECT_EQ(mainAnchors, (QStringList { QStringLiteral("1,2"), QStringLiteral("1,3") }))
            << "Main's B3 and B4";

        // Red in both plug-in cells (each drawn 1 inside its cell) and in the
        // shown plug-in shape, which stands in "foot" where the grown rows
        // moved it: below the second cell by the 30 of "end" and its own 10
        // (and the cell picture's margin of 1), against the 78 of a cell
        // picture. Where it was designed it would overlap the second cell.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
            ADD_FAILURE() << "pdftoppm (poppler-utils) not installed";
        } else {
            const QList<QRect> red = redAreasOfFirstPage(out.path());
            ASSERT_EQ(red.size(), 3) << "two cells and the shown shape; the hidden one is not drawn";
            const QRect &first = red.at(0);
            const QRect &second = red.at(1);
            const QRect &shape = red.at(2);
            EXPECT_EQ(first.left(), second.left());
            EXPECT_NEAR(second.top() - first.bottom(), 2, 2) << "rows 3 and 4, 80 each";
            EXPECT_NEAR(shape.left(), first.left(), 2);
            const double gap = double(shape.top() - second.bottom()) / second.height();
            EXPECT_GT(gap, 0.4);
            EXPECT_LT(gap, 0.65);
            const double ratio = double(shape.width()) / shape.height();
            EXPECT_GT(ratio, 2.3) << "160 x 60";
            EXPECT_LT(ratio, 3.1);
        }
    }

    // ---- page JSON only ----
    {
        PluginStub stub;
        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        ASSERT_EQ(exportAt(stub, out, true, false), 0)
            << TestSupport::readFile(out.path() + "/error.json").toStdString();
        EXPECT_TRUE(stub.bodiesTo("/pluginService/generatePluginPng").isEmpty());
        EXPECT_EQ(stub.bodiesTo("/pluginService/generatePluginHtml").size(), 3 + 2);
        dump += QStringLiteral("# page JSON: requests\n") + stubLog(stub, out.path());
        const QString htmlFiles = pageHtmlFiles(out.path());
        dump += QStringLiteral("# page JSON: HtmlFile\n") + htmlFiles;
        EXPECT_EQ(htmlFiles.count(QStringLiteral(" HtmlFile ")), 3 + 2) << htmlFiles.toStdString();
    }

    // ---- page JSON of a repaint report ----
    {
        PluginStub stub;
        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        ASSERT_EQ(exportAt(stub, out, true, false, true), 0)
            << TestSupport::readFile(out.path() + "/error.json").toStdString();
        const QList<QByteArray> data = stub.bodiesTo("/pluginService/generatePluginData");
        const QList<QByteArray> pages = stub.bodiesTo("/pluginService/generatePluginHtml");
        EXPECT_EQ(data.size(), 2 + 2);
        EXPECT_EQ(pages.size(), 2 + 2 + 1);
        // Each data request has its page twin: the same body but the path.
        for (const QByteArray &body : data) {
            QByteArray twin = body;
            twin.replace(".json", ".html");
            EXPECT_TRUE(pages.contains(twin)) << body.toStdString();
        }
        dump += QStringLiteral("# repaint report: requests\n") + stubLog(stub, out.path());
        dump += QStringLiteral("# repaint report: HtmlFile\n") + pageHtmlFiles(out.path());
    }

    EXPECT_EQ(dump.toStdString(),
        TestSupport::golden(QStringLiteral("tabulex/data/golden/plugins.txt"), dump).toStdString());
}
