// Every reader of JSON or XML from outside, handed a text nested far deeper
// than a thread's stack could follow recursively: each must refuse it with
// its error or read it as it reads any other text it does not understand,
// and the process must go on. The readers run in this process, so a
// recursion that survived would end the test with a signal.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "engine/HOutputQueries.h"
#include "services/pagesnap1/HSnapConfig.h"
#include "services/taskwarden/HDemoConnection.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/TranslatorEx.h"
#include "tabulex/data/HConnUrl.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/engine/HSpreadJSEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/output/HSheetXlsx.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSourceList.h"
#include "tests/support/TestSupport.h"

namespace {

// Levels of the hostile texts: far more than any stack holds a recursive
// parse or write of (a few hundred bytes per level).
constexpr int Levels = 300000;

// A well-formed JSON array nested Levels deep: a recursive parser fails on
// it, and an iterative one builds a tree that a recursive writer or copy
// fails on.
QByteArray deepArray()
{
    return QByteArray(Levels, '[') + QByteArray(Levels, ']');
}

// A well-formed XML document nested Levels deep.
QByteArray deepXml()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    xml.reserve(xml.size() + Levels * 7);
    for (int i = 0; i < Levels; ++i)
        xml += "<a>";
    for (int i = 0; i < Levels; ++i)
        xml += "</a>";
    return xml;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A one-sheet report whose design sheet binds one field, and its data.
struct BoundReport {
    BoundReport()
    {
        sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
        sheet->setRowCount(6);
        sheet->setColumnCount(6);
        HDBCellData *b = sheet->getDBCellDataP(HCell(1, 2), true);
        b->setDataSourceName(QStringLiteral("ds"));
        b->setFieldName(QStringLiteral("f"));
        b->setPagingFieldRowCount(3);
        report.addDataSource(QStringLiteral("ds"), QStringLiteral("demo"),
                             QStringLiteral("select 1"));
        report.dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("f"), { 1, 2 } } };
    }
    HTabulex report { nullptr, 1 };
    HDBSheet *sheet = nullptr;
};

// The result of one reader over a text, as one comparable line.
using Reader = std::function<QString(const QByteArray &text)>;

} // namespace

TEST(DeepNestingTest, EveryOutsideReaderSurvivesDeepNesting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TestSupport::PlatformDir platform;
    ASSERT_TRUE(platform.isValid());

    const struct {
        const char *name;
        QByteArray text;
        Reader read;
        QString expected; // what the reader gives for the deep text
    } cases[] = {
        // Mission item 18: the run hides the rows and columns it names; a
        // text it cannot read hides nothing and the run goes on.
        {"additional info, report run",
         "{\"NoShowRowIndexs\":" + deepArray() + "}",
         [](const QByteArray &text) {
             BoundReport r;
             r.report.setAdditionInfo(QString::fromUtf8(text));
             auto engine = std::make_unique<HDBExpandEngine>(r.sheet);
             const int result = engine->generateReport(true, false, false, false);
             return QStringLiteral("%1 %2").arg(result).arg(r.sheet->getRowVisible(2));
         },
         QStringLiteral("0 1")},
        // Item 18 again, read while the cell models are built: the paging
        // row count stays as the template has it.
        {"additional info, cell models",
         "{\"PagingFieldRowCount\":1,\"x\":" + deepArray() + "}",
         [](const QByteArray &text) {
             BoundReport r;
             r.report.setAdditionInfo(QString::fromUtf8(text));
             HDBExpandEngine engine(r.sheet);
             engine.generateCellModelList();
             return QString::number(r.sheet->getDBCellDataP(HCell(1, 2))->pagingFieldRowCount());
         },
         QStringLiteral("3")},
        // Item 15: an unreadable selection selects every sheet.
        {"selected export sheets, XLSX",
         "{\"ExportSheetNames\":" + deepArray() + "}",
         [&dir](const QByteArray &text) {
             HTabulex report(nullptr, 0);
             report.setSelExportSheets(QString::fromUtf8(text));
             std::vector<std::unique_ptr<HReportSheet>> owned;
             QList<HSheet *> sheets;
             for (const char *name : { "A", "B" }) {
                 owned.emplace_back(new HReportSheet(&report));
                 owned.back()->setSheetName(QLatin1String(name));
                 owned.back()->setColumnCount(2);
                 owned.back()->setRowCount(2);
                 sheets.append(owned.back().get());
             }
             const QString path = dir.filePath(QStringLiteral("out.xlsx"));
             const int result = HSheetXlsx(&report).saveToXlsxFile(sheets, path);
             const QByteArray workbook = TestSupport::zipMember(path, QStringLiteral("xl/workbook.xml"));
             return QStringLiteral("%1 %2").arg(result).arg(workbook.count("<sheet "));
         },
         QStringLiteral("0 2")},
        // A template's script: a font text it cannot read changes nothing.
        {"script object, setFont",
         "{\"family\":" + deepArray() + "}",
         [](const QByteArray &text) {
             HTabulex report(nullptr, 1);
             auto *engine = new HDBExpandEngine(report.getDBSheetByIndex(0));
             auto *sheet = new HReportSheet(&report);
             sheet->setRowCount_i(4);
             sheet->setColumnCount_i(4);
             engine->m_reportSheet = sheet;
             QString same;
             {
                 HSpreadJSEngine js(&report);
                 js.setCurrExpandEngine(engine);
                 const QString before = js.getFont(1, 1);
                 js.setFont(1, 1, QString::fromUtf8(text));
                 same = js.getFont(1, 1) == before ? QStringLiteral("unchanged")
                                                   : QStringLiteral("changed");
             }
             delete engine; // with its output sheet
             return same;
         },
         QStringLiteral("unchanged")},
        // The engine library's current page: a page file it cannot write back
        // is refused.
        {"page reshape",
         "{\"Pages\":[{}],\"x\":" + deepArray() + "}",
         [](const QByteArray &text) {
             QByteArray out;
             const bool ok = HOutputQueries::reshapePage(text, QString(), false, out);
             return QStringLiteral("%1 %2").arg(ok).arg(out.size());
         },
         QStringLiteral("0 0")},
        // Item 18 as the connection URLs read it (Qt's reader, which has a
        // depth limit of its own): no file named, the configured one stays.
        {"additional info, connection URL",
         "{\"x\":" + deepArray() + "}",
         [](const QByteArray &text) {
             QString url = QStringLiteral("jdbc:sqlite:$DynamicDataFile");
             const bool ok = HConnUrl::resolveDynamicDataFile(QString::fromUtf8(text),
                                                              QStringLiteral("configured"), url);
             return QStringLiteral("%1 %2").arg(ok).arg(url);
         },
         QStringLiteral("1 configured")},
        // Files of the installation.
        {"demo connection file",
         "[{\"url\":\"jdbc:sqlite:/old/demo.db\",\"x\":" + deepArray() + "}]",
         [&platform](const QByteArray &text) {
             const QString path = platform.platformPath() + QStringLiteral("/demo/conn.json");
             if (!platform.writeFile(QStringLiteral("demo/conn.json"), text))
                 return QStringLiteral("not written");
             const bool fixed = HDemoConnection::fixUp(platform.platformPath());
             return QStringLiteral("%1 %2").arg(fixed).arg(TestSupport::readFile(path) == text);
         },
         QStringLiteral("0 1")},
        {"renderer config.json",
         "{\"RenderDeadline\":5,\"x\":" + deepArray() + "}",
         [](const QByteArray &text) {
             const HSnapConfig config = HSnapConfig::fromJson(text);
             return QStringLiteral("%1 %2").arg(config.captureInterval).arg(config.deadline);
         },
         QStringLiteral("500 20000")},
        {"renderer platform option",
         "{\"websiteName\":\"http://h:1\",\"x\":" + deepArray() + "}",
         [](const QByteArray &text) {
             return QString::number(HSnapOrigins::fromPlatformOption(text).size());
         },
         QStringLiteral("0")},
        {"data-source XML",
         deepXml(),
         [&dir](const QByteArray &text) {
             const QString path = dir.filePath(QStringLiteral("sources.xml"));
             if (!writeFile(path, text))
                 return QStringLiteral("not written");
             HDataSourceList list;
             list.loadFromXMLFile(path);
             return QString::number(list.count());
         },
         QStringLiteral("0")},
        {"translation file",
         deepXml(),
         [&dir](const QByteArray &text) {
             const QString path = dir.filePath(QStringLiteral("Language.xml"));
             if (!writeFile(path, text))
                 return QStringLiteral("not written");
             TranslatorEx translator;
             const bool loaded = translator.load(path);
             return QStringLiteral("%1 %2").arg(loaded).arg(translator.GetType());
         },
         QStringLiteral("0 en")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(c.text), c.expected);
    }
}
