// The mission-folder calls through the loaded library, as the web
// application makes them: nothing before start-up, form-decoded paths and
// sheet names afterwards, the two compression texts taken as they arrive.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "tests/engine/EngineScenario.h"
#include "tests/support/TestSupport.h"

using EngineDriver::formEncode;
using EngineDriver::rootEntries;
using EngineDriver::writeFile;
using TestSupport::readFile;

TEST_F(EngineScenario, MissionFolderCallsThroughTheLibrary)
{
    prepare();
    const QString page = tree->exportDir(20001) + QStringLiteral("/exportReport_表 二_1.bin");
    ASSERT_TRUE(writeFile(page,
        R"({"Pages":[{"p":1},{"p":2}],)"
        R"("ControlInfos":[{"SheetName":"S1"},{"SheetName":"表 二"}]})"));
    const QString model = platform() + QStringLiteral("/a+b 模型.json");
    ASSERT_TRUE(writeFile(model,
        R"({"SheetArray":[{"SheetName":"A"},{"SheetName":"B"}],)"
        R"("x":{"SubReportSheetNames":["B"]}})"));
    const QByteArray pagePath = formEncode(page);
    const QByteArray modelPath = formEncode(model);
    const QByteArray sheet = formEncode(QStringLiteral("表 二"));

    // Before start-up: 101 from every call, and nothing at the filesystem
    // root, where their mission folders would otherwise go.
    const QStringList rootBefore = rootEntries();
    EXPECT_EQ(engine.reportExportType(20001), 101);
    EXPECT_EQ(engine.exportCurrPageJson(pagePath.constData()), 101);
    EXPECT_EQ(engine.currPageReport(20001, sheet.constData(), 1), 101);
    EXPECT_EQ(engine.parseMultiSheetName(modelPath.constData()), 101);
    EXPECT_EQ(engine.compressStr("YWJj"), 101);
    EXPECT_EQ(engine.uncompressStr("eJxLTEoGAAJNASc="), 101);
    EXPECT_EQ(engine.uncompressModelFile(modelPath.constData()), 101);
    EXPECT_EQ(rootEntries(), rootBefore);
    EXPECT_FALSE(
        QFileInfo::exists(tree->exportDir(20001) + QStringLiteral("/currPageReport.json")));

    ASSERT_EQ(init(), 0);
    EXPECT_EQ(engine.reportExportType(20001), 2);
    EXPECT_EQ(engine.exportCurrPageJson(pagePath.constData()), 0);
    EXPECT_EQ(readFile(tree->exportDir(20001) + QStringLiteral("/exportReport_表 二_1.json")),
        readFile(page));
    EXPECT_EQ(engine.currPageReport(20001, sheet.constData(), 1), 0);
    EXPECT_EQ(readFile(tree->exportDir(20001) + QStringLiteral("/currPageReport-表 二.json")),
        QByteArray(R"({"Pages":[{"p":1}],"ControlInfos":[{"SheetName":"表 二"}]})"));
    EXPECT_EQ(engine.currPageReport(20001, nullptr, 1), 3014);

    const int names = engine.parseMultiSheetName(modelPath.constData());
    EXPECT_EQ(readFile(tree->exportDir(names) + QStringLiteral("/sheetNameInfos.json")),
        QByteArray(R"({"sheetCount":1,"sheetNames":["A"]})"));

    // "++++" is Base64, not a form-encoded text of spaces.
    const int packed = engine.compressStr("++++");
    const QByteArray text = readFile(tree->exportDir(packed) + QStringLiteral("/compress.txt"));
    const int unpacked = engine.uncompressStr(text.constData());
    EXPECT_EQ(readFile(tree->exportDir(unpacked) + QStringLiteral("/uncompress.txt")),
        QByteArray("\xfb\xef\xbe"));
    const int plain = engine.uncompressModelFile(modelPath.constData());
    EXPECT_EQ(
        readFile(tree->exportDir(plain) + QStringLiteral("/uncompress.txt")), readFile(model));
    EXPECT_EQ(rootEntries(), rootBefore);
}
