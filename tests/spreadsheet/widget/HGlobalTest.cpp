/*
 * Checks the process-wide settings of the spreadsheet widget and the pair of helpers that pack
 * bytes into text and back. The path and timing tests change global strings, so both hold a guard
 * that puts the old values back when the test ends. The packed text is the base64 form of a
 * qCompress stream, which is a four-byte big-endian length followed by zlib data. The corrupt
 * inputs are mostly made by decoding a good text, altering its raw bytes and encoding them again.
 */
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// Restores the path globals a test changes.
struct PathGuard {
    // The initialisers copy the globals at construction, so a test must declare the guard before
    // its first change. The destructor also runs when a failed ASSERT returns early.
    QString platform = g_platformPath;
    QString conn = g_connFilePath;
    QString testFile = g_testFileName;
    ~PathGuard()
    {
        g_platformPath = platform;
        g_connFilePath = conn;
        g_testFileName = testFile;
    }
};

} // namespace

TEST(HGlobalTest, DefaultsAndVersion)
{
    // These are starting values, so a test in the same process that changes one of them has to put
    // it back.
    EXPECT_EQ(g_updateInterval, 100);
    EXPECT_EQ(g_logicalDpiX, 96.0);
    EXPECT_EQ(g_logicalDpiY, 96.0);
    EXPECT_EQ(g_logicalDpi, 1.0);
    EXPECT_EQ(g_testFilePath, QStringLiteral("d:/abc"));
    EXPECT_EQ(g_dsGetDataThreadCount, 2);
    EXPECT_EQ(g_deleteThreadCount, 8);
    EXPECT_EQ(HSpreadsheet::verNo(), QStringLiteral("8.2"));
    EXPECT_EQ(HSpreadsheet::verType(), QStringLiteral("net"));
}

TEST(HGlobalTest, PlatformAndConnectionPaths)
{
    PathGuard guard;
    g_platformPath.clear();
    g_connFilePath.clear();
    EXPECT_EQ(HSpreadsheet::getConnFilePath(), QStringLiteral("/conn/conn.json"));

    // Qt only adds library paths that exist.
    QTemporaryDir dir;
    const QString platform = dir.path();
    setPlatformPath(platform);
    EXPECT_EQ(g_platformPath, platform);
    EXPECT_TRUE(QCoreApplication::libraryPaths().contains(platform));
    EXPECT_EQ(HSpreadsheet::getConnFilePath(), platform + QStringLiteral("/conn/conn.json"));

    setConnFilePath(QStringLiteral("/etc/conn.json"));
    EXPECT_EQ(HSpreadsheet::getConnFilePath(), QStringLiteral("/etc/conn.json"));
    // A null string withdraws the override, and the path built from the platform folder applies
    // again.
    setConnFilePath(QString());
    EXPECT_EQ(HSpreadsheet::getConnFilePath(), platform + QStringLiteral("/conn/conn.json"));
}

TEST(HGlobalTest, TimingLinesAppendOnlyWithAFile)
{
    PathGuard guard;
    g_testFileName.clear();
    writeTimingLine(QStringLiteral("dropped: "), QStringLiteral("1")); // no file, no failure

    QTemporaryDir dir;
    g_testFileName = dir.filePath(QStringLiteral("timing.txt"));
    writeTimingLine(QStringLiteral("clearSheetDataMap interval: "), QStringLiteral("12"));
    writeTimingLine(QStringLiteral("save file time: "), QStringLiteral("3"));
    QFile f(g_testFileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One call gives one line: label, value, newline. The second call must append, or the first
    // line would be gone.
    EXPECT_EQ(f.readAll(), QByteArray("clearSheetDataMap interval: 12\nsave file time: 3\n"));
}

TEST(HGlobalTest, CompressedTextRoundTrip)
{
    QByteArray out;
    EXPECT_EQ(HSpreadsheet::compressStr(QByteArray(), out), 0);
    EXPECT_EQ(out, QByteArray("AAAAAA==")); // the length field alone
    QByteArray back("junk");
    EXPECT_EQ(HSpreadsheet::uncompressStr(out, back), 0);
    EXPECT_TRUE(back.isEmpty());

    QByteArray every;
    // 2048 bytes. 7 and 256 share no factor, so 256 steps in a row pass through all byte values
    // once, zero included.
    for (int i = 0; i < 256 * 8; ++i)
        every.append(char(i * 7 % 256));
    const QByteArray chinese = QStringLiteral("模板文件格式出错。").toUtf8();
    for (const QByteArray &input : {every, chinese, QByteArray(100000, 'a')}) {
        QByteArray packed;
        HSpreadsheet::compressStr(input, packed, true);
        EXPECT_EQ(packed, qCompress(input).toBase64());
        QByteArray unpacked;
        EXPECT_EQ(HSpreadsheet::uncompressStr(packed, unpacked, false), 0);
        EXPECT_EQ(unpacked, input);
    }
}

TEST(HGlobalTest, CorruptCompressedTextIsRefused)
{
    QByteArray good;
    HSpreadsheet::compressStr(QByteArray(5000, 'x'), good);
    const QByteArray raw = QByteArray::fromBase64(good);

    QByteArray forgedLength = raw;
    forgedLength[0] = char(0x7F); // claims about 2 GB
    QByteArray shortLength = raw;
    // 5000 is 0x1388, held in bytes 2 and 3 of the length. Writing 0 and 10 there makes it claim
    // 10 bytes.
    shortLength[2] = 0; // claims fewer bytes than the data inflate to
    shortLength[3] = 10;
    QByteArray flipped = raw;
    flipped[raw.size() / 2] = char(flipped[raw.size() / 2] ^ 0x55);

    const struct {
        const char *name;
        QByteArray packed;
    } cases[] = {
        {"not base64 of a stream", QByteArray("hello world")},
        {"three bytes", QByteArray("AAAA").left(3)},
        {"truncated", raw.left(raw.size() / 2).toBase64()},
        {"forged length", forgedLength.toBase64()},
        {"length too short", shortLength.toBase64()},
        {"corrupted data", flipped.toBase64()},
        {"zero length with data", QByteArray(4, '\0').append(raw.mid(4)).toBase64()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts filled, so the check below shows that a refused input empties the output.
        QByteArray out("stale");
        EXPECT_NE(HSpreadsheet::uncompressStr(c.packed, out), 0);
        EXPECT_TRUE(out.isEmpty());
    }

    // The size limit is a setting.
    const qint64 limit = HSpreadsheet::maxUncompressedSize();
    // The limit is inclusive: 5000 bytes fail against 4999 and pass against 5000.
    HSpreadsheet::setMaxUncompressedSize(4999);
    QByteArray out;
    EXPECT_NE(HSpreadsheet::uncompressStr(good, out), 0);
    HSpreadsheet::setMaxUncompressedSize(5000);
    EXPECT_EQ(HSpreadsheet::uncompressStr(good, out), 0);
    EXPECT_EQ(out.size(), 5000);
    // The setting outlives this test, so the old limit goes back for whatever runs next.
    HSpreadsheet::setMaxUncompressedSize(limit);
}
