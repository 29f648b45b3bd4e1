// The mission-folder calls through the loaded library, as the web
// application makes them: nothing before start-up, form-decoded paths and
// sheet names afterwards, the two compression texts taken as they arrive.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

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

// Files named to the library are read only as regular files inside the
// installation or the export root: a system file, a device and a pipe are
// refused at once, none copied, none blocking, none grown.
TEST_F(EngineScenario, FilesNamedToTheLibraryAreConfined)
{
    prepare();
    const QString pipe = platform() + QStringLiteral("/pipe.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_EQ(init(), 0);
    for (const QString &path : { QStringLiteral("/etc/passwd"), QStringLiteral("/dev/zero"), pipe }) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray encoded = formEncode(path);
        const int id = engine.uncompressModelFile(encoded.constData());
        ASSERT_GT(id, 10000);
        EXPECT_FALSE(QFileInfo::exists(tree->exportDir(id) + QStringLiteral("/uncompress.txt")));
        EXPECT_EQ(TestSupport::errorFileId(tree->exportDir(id)), 3056);
        // A device or pipe is "unreadable" to this call, as callers know it.
        EXPECT_EQ(engine.parseMultiSheetName(encoded.constData()),
                  path.startsWith(QLatin1String("/etc")) ? 3056 : 3011);
    }
}
