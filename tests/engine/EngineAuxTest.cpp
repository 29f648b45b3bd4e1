// The calls that run the installation's auxiliary programs, through the
// loaded library with its own waits: the renderer (a recording stand-in,
// and the real one when it is built), the data check and the database
// look-ups (the real programs over the tree's SQLite database).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include "tests/engine/EngineScenario.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/output/DataCheckPage.h"

using EngineDriver::formEncode;
using EngineDriver::rootEntries;
using EngineDriver::writeFile;
using TestSupport::readFile;

namespace {

QStringList jsonTexts(const QByteArray &bytes)
{
    QStringList texts;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    for (const QJsonValue &v : doc.array())
        texts << v.toString(QStringLiteral("<not a text>"));
    if (!doc.isArray())
        texts << QStringLiteral("<not an array>");
    return texts;
}

// Every file under a folder whose content holds the text.
QStringList treeFilesHolding(const QString &folder, const QByteArray &text)
{
    QStringList found;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        if (entry.isDir())
            found += treeFilesHolding(entry.filePath(), text);
        else if (readFile(entry.filePath()).contains(text))
            found << entry.filePath();
    }
    return found;
}

} // namespace

TEST_F(EngineScenario, RendererThroughTheLibrary)
{
    prepare();
    ASSERT_TRUE(QFile::link(
        QStringLiteral(NORVALE_FAKE_RENDERER), platform() + QStringLiteral("/Pagesnap1")));
    const QString record = platform() + QStringLiteral("/renderer-args.txt");
    const QString mode = platform() + QStringLiteral("/renderer-mode.txt");
    const QString folder = tree->root() + QStringLiteral("/pictures");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Form-encoded, as the web application passes them; a byte beyond ASCII
    // in the page path.
    const QByteArray html = formEncode(folder) + "/page%2B1+\xe4.html";

    // Before start-up nothing is started and nothing written.
    const QStringList rootBefore = rootEntries();
    EXPECT_EQ(engine.exportPluginImage(html.constData(), 10, 20, 300, 200, "x.png"), 101);
    EXPECT_EQ(engine.checkUploadData(1, "s", "", "", ""), 101);
    EXPECT_EQ(engine.tableNames("demo", ""), 101);
    EXPECT_EQ(engine.columnNames("demo", "", "t"), 101);
    EXPECT_EQ(engine.dataNames("demo", "", "select+1", 1), 101);
    EXPECT_EQ(rootEntries(), rootBefore);
    EXPECT_FALSE(QFileInfo::exists(record));

    ASSERT_EQ(init(), 0);
    struct Row {
        const char *mode;
        const char *picture;
        int expected;
    };
    const Row rows[] = {
        { "now", "pic+1%25.png", 0 },
        { "late:1500", "late.png", 0 },
        { "never", "never.png", 5002 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.mode);
        QFile::remove(record);
        ASSERT_TRUE(writeFile(mode, row.mode));
        const QByteArray picture = formEncode(folder) + '/' + row.picture;
        EXPECT_EQ(engine.exportPluginImage(html.constData(), 10, 20, 300, 200, picture.constData()),
            row.expected);
        // The renderer got the caller's bytes, "+" and "%" unchanged, and
        // the numbers between the paths.
        QByteArray expected = "argc 6\n";
        for (const QByteArray &argument : { html, QByteArray("10"), QByteArray("20"),
                 QByteArray("300"), QByteArray("200"), picture })
            expected += argument.toHex() + '\n';
        EXPECT_EQ(readFile(record), expected + "end\n");
    }
    // The picture lies where the renderer writes it: the decoded path.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/pic 1%.png")));
}

TEST_F(EngineScenario, JvmDataCheckThroughTheLibrary)
{
    Setup setup;
    setup.java = true;
    prepare(setup);
    ASSERT_TRUE(QFile::link(
        QStringLiteral(NORVALE_CHECKRUNNER), platform() + QStringLiteral("/Checkrunner")));
    // An export root whose name the programs must not decode: another name
    // of the workers' export folder (any other folder is refused).
    const QString root = tree->root() + QStringLiteral("/导出 a+b%41");
    ASSERT_TRUE(QFile::link(tree->exportPath(), root));
    ASSERT_EQ(init(20000, root), 0);

    // D5 may not exceed 200, a limit the rule looks up on a connection that
    // only the connection file handed to the check names; the record of
    // row 6 holds D5.
    const QString connFile = tree->root() + QStringLiteral("/检查/conn.json");
    ASSERT_TRUE(writeFile(connFile,
        R"([{"connName":"销售","IsEncoded":false,"url":"jdbc:sqlite:)"
            + QFile::encodeName(platform()) + R"(/conn/demo.db"}])"));
    DataCheckPage::Builder page(QStringLiteral("表一"));
    page.record({ { HCell(1, 6), HCell(1, 5), QStringLiteral("a") },
                    { HCell(4, 6), HCell(4, 5), QStringLiteral("100") } })
        .chain({ { HCell(1, 5), QVariant::String }, { HCell(4, 5), QVariant::Int } })
        .rule(QStringLiteral(
                  R"(D5<=SQLGETDATA("销售","select 数量+80 from 销量 where id=1",1,1,0))"),
            QStringLiteral("D5+\"超过200\""), 1);
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/30001")));
    ASSERT_TRUE(page.write(root + QStringLiteral("/30001/exportReport_表一_1.json")));

    const QByteArray sheet = formEncode(QStringLiteral("表一"));
    const QByteArray params = formEncode(QStringLiteral("[]"));
    const QByteArray conn = formEncode(connFile);
    const QByteArray failure = R"([{"sheetName":"表一","invaildCells":[{"x":4,"y":6,"error":")";
    struct Row
    {
        const char *value;
        const char *connFile;
        const char *file;
        QByteArray content;
    };
    const Row rows[] = {
        { "250", conn.constData(), "invaildCellsInfo.json",
            failure + R"(250超过200","type":1}]}])" },
        { "200", conn.constData(), "dataCheckSuccessed.json", " " },
        // Without its connection file the look-up gives its default, 0.
        { "200", "", "invaildCellsInfo.json", failure + R"(200超过200","type":1}]}])" },
        // An update longer than one command-line argument may be.
        { "200 ", conn.constData(), "dataCheckSuccessed.json", " " },
    };
    int last = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.value) + " " + row.connFile);
        // A value ending in a blank is followed by 200,000 more after the
        // JSON text.
        const QString value = QString::fromLatin1(row.value);
        const QByteArray update
            = formEncode(QStringLiteral(R"([{"sheetName":"表一","updateData":[{"x":4,"y":6,"v":")")
                + value.trimmed() + QStringLiteral(R"("}]}])")
                + QString(value.endsWith(QLatin1Char(' ')) ? 200000 : 0, QLatin1Char(' ')));
        const int id = engine.checkUploadData(
            30001, sheet.constData(), params.constData(), update.constData(), row.connFile);
        EXPECT_GT(id, last);
        last = id;
        const QString dir = root + QLatin1Char('/') + QString::number(id);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList { QLatin1String(row.file) });
        EXPECT_EQ(readFile(dir + QLatin1Char('/') + QLatin1String(row.file)), row.content);
    }

    // A negative number in a rule stays one operand, whether it comes from
    // a cell or from a parameter: "0-D5" with D5 = -5 and "E5 > 0-@{lim}"
    // with lim = -1 hold; a zero in D breaks the first rule, as it should.
    DataCheckPage::Builder numbers(QStringLiteral("表一"));
    numbers.record({ { HCell(1, 6), HCell(1, 5), QStringLiteral("a") },
                       { HCell(4, 6), HCell(4, 5), QStringLiteral("1") },
                       { HCell(5, 6), HCell(5, 5), QStringLiteral("1") } })
        .chain({ { HCell(1, 5), QVariant::String }, { HCell(4, 5), QVariant::Int },
            { HCell(5, 5), QVariant::Int } })
        .rule(QStringLiteral("0-D5 != 0"), QStringLiteral("\"D\""), 1)
        .rule(QStringLiteral("E5 > 0-@{lim}"), QStringLiteral("\"E\""), 1);
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/30002")));
    ASSERT_TRUE(numbers.write(root + QStringLiteral("/30002/exportReport_表一_1.json")));
    const QByteArray limit
        = formEncode(QStringLiteral(R"([{"key":"lim","dataType":"Int","value":"-1"}])"));
    struct NumberRow
    {
        const char *d, *e;
        const char *file;
        QByteArray content;
    };
    const NumberRow numberRows[] = {
        { "-5", "5", "dataCheckSuccessed.json", " " },
        { "0", "5", "invaildCellsInfo.json",
            R"([{"sheetName":"表一","invaildCells":[{"x":4,"y":6,"error":"D","type":1}]}])" },
    };
    for (const NumberRow &row : numberRows) {
        SCOPED_TRACE(std::string(row.d) + " " + row.e);
        const QByteArray update = formEncode(
            QStringLiteral(R"([{"sheetName":"表一","updateData":[{"x":4,"y":6,"v":"%1"},)"
                           R"({"x":5,"y":6,"v":"%2"}]}])")
                .arg(QLatin1String(row.d), QLatin1String(row.e)));
        const int id = engine.checkUploadData(
            30002, sheet.constData(), limit.constData(), update.constData(), "");
        const QString dir = root + QLatin1Char('/') + QString::number(id);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList { QLatin1String(row.file) });
        EXPECT_EQ(readFile(dir + QLatin1Char('/') + QLatin1String(row.file)), row.content);
    }
}

TEST_F(EngineScenario, JvmLookupsThroughTheLibrary)
{
    Setup setup;
    setup.java = true;
    prepare(setup);
    ASSERT_TRUE(
        QFile::link(QStringLiteral(NORVALE_DBRUNNER), platform() + QStringLiteral("/Dbrunner")));
    // A connection whose password must never show: the look-up fails on it.
    const QByteArray password = "Fixture-Pw-7731";
    const QString secretConn = platform() + QStringLiteral("/conn/secret.json");
    ASSERT_TRUE(writeFile(secretConn,
        R"([{"connName":"locked","connType":"postgresql","hostName":"127.0.0.1","port":9,)"
        R"("dbName":"x","userName":"reader","password":")"
            + password + R"(","IsEncoded":false}])"));
    QFile::setPermissions(secretConn, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_EQ(init(), 0);

    const auto names = [&](int id) {
        return jsonTexts(readFile(exportDir(id) + QStringLiteral("/dbNames.json")));
    };
    const QByteArray table = formEncode(QStringLiteral("销量"));
    const QByteArray query = formEncode(QStringLiteral("select 地区, 产品 from 销量 order by id"));
    const QByteArray otherFile = formEncode(platform() + QStringLiteral("/conn/1/conn.json"));

    EXPECT_TRUE(names(engine.tableNames("demo", "")).contains(QStringLiteral("销量")));
    EXPECT_TRUE(
        names(engine.tableNames("demo", otherFile.constData())).contains(QStringLiteral("销量")));
    EXPECT_EQ(names(engine.columnNames("demo", "", table.constData())),
        (QStringList {
            "id", "地区", "产品", "数量", "单价", "日期", "更新时间", "已结算", "备注" }));
    EXPECT_EQ(names(engine.dataNames("demo", "", query.constData(), 1)),
        (QStringList { "华东", "华东", "华北", "华南", "华南", "西部" }));
    EXPECT_EQ(names(engine.dataNames("demo", "", query.constData(), 2)),
        (QStringList { "笔记本", "钢笔", "笔记本", "墨水", "钢笔", "笔记本" }));

    // Failed look-ups: 112 for tables and data, 113 for columns.
    struct Row {
        const char *name;
        std::function<int()> call;
        int expected;
    };
    const QByteArray refused = formEncode(QStringLiteral("delete from 销量"));
    const QByteArray noTable = formEncode(QStringLiteral("无此表"));
    const Row rows[] = {
        { "unknown connection, tables", [&] { return engine.tableNames("nope", ""); }, 112 },
        { "unknown connection, columns",
            [&] { return engine.columnNames("nope", "", table.constData()); }, 113 },
        { "unknown connection, data",
            [&] { return engine.dataNames("nope", "", query.constData(), 1); }, 112 },
        { "no such table", [&] { return engine.columnNames("demo", "", noTable.constData()); },
            113 },
        { "no such column", [&] { return engine.dataNames("demo", "", query.constData(), 3); },
            112 },
        { "refused statement", [&] { return engine.dataNames("demo", "", refused.constData(), 1); },
            3053 },
        { "unreachable server",
            [&] {
                const QByteArray file = formEncode(secretConn);
                return engine.tableNames("locked", file.constData());
            },
            112 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.expected);
    }
    // The refused statement changed nothing.
    EXPECT_EQ(names(engine.dataNames("demo", "", query.constData(), 1)).size(), 6);
    // The password is in no log, mission folder or other file the run made.
    EXPECT_EQ(treeFilesHolding(tree->logsPath(), password), QStringList());
    EXPECT_EQ(treeFilesHolding(tree->exportPath(), password), QStringList());
    EXPECT_EQ(treeFilesHolding(tree->tmpPath(), password), QStringList());
}

TEST_F(EngineScenario, RealRendererRedPage)
{
#ifndef NORVALE_PAGESNAP1
    GTEST_SKIP() << "the renderer is not built";
#else
    prepare();
    ASSERT_TRUE(
        QFile::link(QStringLiteral(NORVALE_PAGESNAP1), platform() + QStringLiteral("/Pagesnap1")));
    const QString html = tree->root() + QStringLiteral("/red.html");
    ASSERT_TRUE(writeFile(html,
        "<html><body style=\"margin:0\"><div style=\"width:300px;height:200px;"
        "background:#ff0000\"></div></body></html>"));
    const QString png = tree->root() + QStringLiteral("/red.png");
    ASSERT_EQ(init(), 0);
    const QByteArray htmlArg = formEncode(html);
    const QByteArray pngArg = formEncode(png);
    EXPECT_EQ(engine.exportPluginImage(htmlArg.constData(), 0, 0, 300, 200, pngArg.constData()), 0);
    // The picture may still be on its way when the call saw its name.
    QImage image;
    EngineDriver::pollUntil([&] { return image.load(png); }, 30000);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(300, 200));
    EXPECT_EQ(QColor(image.pixel(150, 100)), QColor(Qt::red));
#endif
}
