// The compression calls: each result lands in a new mission folder, and
// before start-up nothing is written anywhere.
#include "engine/HCompression.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/engine/EngineRootFixture.h"
#include "tests/support/TestSupport.h"

using TestSupport::readFile;

namespace {

QByteArray compressed(const QByteArray &plain)
{
    QByteArray out;
    HSpreadsheet::compressStr(plain, out);
    return out;
}

} // namespace

class CompressionTest : public EngineRootTest {
protected:
    QByteArray result(int id, const char *file) const
    {
        return readFile(missionDir(id) + QLatin1Char('/') + QLatin1String(file));
    }
};

TEST_F(CompressionTest, Texts)
{
    // "++++" is Base64 of fb ef be: a plus is a Base64 character here.
    const QByteArray plusBytes("\xfb\xef\xbe", 3);
    const struct {
        const char *name;
        QByteArray base64;
        QByteArray plain;
    } cases[] = {
        { "abc", "YWJj", "abc" },
        { "plus signs stay", "++++", plusBytes },
        { "characters outside the alphabet skipped", "YW\nJj!", "abc" },
        { "nothing", "", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int packed = HCompression::compressStr(c.base64);
        ASSERT_GT(packed, 10000);
        const QByteArray text = result(packed, "compress.txt");
        EXPECT_EQ(text, compressed(c.plain));
        const int unpacked = HCompression::uncompressStr(text);
        EXPECT_EQ(unpacked, packed + 1);
        EXPECT_EQ(result(unpacked, "uncompress.txt"), c.plain);
    }

    // Garbage expands to nothing, and the file says so.
    const int garbage = HCompression::uncompressStr("not+compressed%20");
    EXPECT_EQ(listing(missionDir(garbage)), QStringLiteral("uncompress.txt"));
    EXPECT_EQ(result(garbage, "uncompress.txt"), QByteArray());
}

// A text whose plain bytes would pass the bound is refused before it
// expands: an empty result and the error beside it. At the bound it expands.
TEST_F(CompressionTest, TextsExpandUpToTheirBound)
{
    struct Bound {
        explicit Bound(qint64 bytes) { HCompression::setMaxUncompressStrBytes(bytes); }
        ~Bound() { HCompression::setMaxUncompressStrBytes(0); }
    } bound(4096);
    const QByteArray atBound(4096, 'z');
    const QByteArray past(4097, 'z');

    const int fits = HCompression::uncompressStr(compressed(atBound));
    EXPECT_EQ(result(fits, "uncompress.txt"), atBound);
    EXPECT_EQ(listing(missionDir(fits)), QStringLiteral("uncompress.txt"));

    const int refused = HCompression::uncompressStr(compressed(past));
    EXPECT_EQ(result(refused, "uncompress.txt"), QByteArray());
    EXPECT_EQ(result(refused, "error.json"),
              QStringLiteral("{\"ID\":3038,\"Info\":\"解压后的文本超出大小上限。\"}").toUtf8());
}

TEST_F(CompressionTest, ModelFiles)
{
    const QByteArray plain = R"({"SheetArray":[{"SheetName":"表一"}]})";
    const QByteArray wrapper = "{\"zip\":\"" + compressed(plain) + "\"}";
    const struct {
        const char *name;
        QByteArray content;
        QByteArray result;
    } cases[] = {
        { "wrapped", wrapper, plain },
        { "plain template", plain, plain },
        { "white space before the key", "{ \"zip\":\"" + compressed(plain) + "\"}",
            "{ \"zip\":\"" + compressed(plain) + "\"}" },
        { "zip a number", R"({"zip":12})", R"({"zip":12})" },
        { "zip an object", R"({"zip":{"a":1}})", R"({"zip":{"a":1}})" },
        { "a longer key", R"({"zipped":"x"})", R"({"zipped":"x"})" },
        { "broken wrapper", R"({"zip":")", R"({"zip":")" },
        { "zip text that does not expand", R"({"zip":"AAAA"})", "" },
        { "bytes that are no UTF-8", QByteArray("\xff\x00\x80", 3), QByteArray("\xff\x00\x80", 3) },
    };
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = installation() + QStringLiteral("/model%1.json").arg(k++);
        ASSERT_TRUE(write(path, c.content));
        const int id = HCompression::uncompressModelFile(path);
        EXPECT_EQ(listing(missionDir(id)), QStringLiteral("uncompress.txt"));
        EXPECT_EQ(result(id, "uncompress.txt"), c.result);
    }
    const int missing = HCompression::uncompressModelFile(installation() + QStringLiteral("/none"));
    ASSERT_GT(missing, 10000);
    EXPECT_EQ(listing(missionDir(missing)), QString());
}

// A model file is read only when it is a regular file inside the
// installation or the export root, reached without a link at its end, and
// no longer than the bound; anything else leaves an error file alone and
// never blocks (a pipe without a writer) or grows (a device).
TEST_F(CompressionTest, ModelFilesOnlyInsideAndBounded)
{
    const QString platform = installation();
    const QString plain = QStringLiteral(R"({"SheetArray":[]})");
    const QString secret = makeRefusedFiles(platform, QStringLiteral("secret.json"), "secret");
    ASSERT_FALSE(secret.isEmpty());
    ASSERT_TRUE(write(platform + QStringLiteral("/ok.json"), plain.toUtf8()));
    ASSERT_TRUE(write(root() + QStringLiteral("/kept/ok.json"), plain.toUtf8()));
    HCompression::setMaxUncompressStrBytes(BigFileBytes - 1);

    const QByteArray refused = R"({"ID":3056,"Info":"文件不是安装目录或导出目录内的普通文件。"})";
    const QByteArray tooLarge = R"({"ID":3057,"Info":"文件超出大小上限。"})";
    const struct {
        const char *name;
        QString path;
        QByteArray error;   // empty: read, the plain text written
    } cases[] = {
        { "in the installation", platform + QStringLiteral("/ok.json"), {} },
        { "in the export root", root() + QStringLiteral("/kept/ok.json"), {} },
        { "outside both", secret, refused },
        { "dot-dot out of the installation",
          platform + QStringLiteral("/../elsewhere/secret.json"), refused },
        { "a link at the end", platform + QStringLiteral("/link.json"), refused },
        { "a linked folder leading out", platform + QStringLiteral("/linked/secret.json"), refused },
        { "a pipe", platform + QStringLiteral("/pipe.json"), refused },
        { "a device", QStringLiteral("/dev/zero"), refused },
        { "a system file", QStringLiteral("/etc/passwd"), refused },
        { "past the bound", platform + QStringLiteral("/big.json"), tooLarge },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int id = HCompression::uncompressModelFile(c.path);
        ASSERT_GT(id, 10000);
        if (c.error.isEmpty()) {
            EXPECT_EQ(listing(missionDir(id)), QStringLiteral("uncompress.txt"));
            EXPECT_EQ(result(id, "uncompress.txt"), plain.toUtf8());
        } else {
            EXPECT_EQ(listing(missionDir(id)), QStringLiteral("error.json"));
            EXPECT_EQ(result(id, "error.json"), c.error);
        }
    }
    HCompression::setMaxUncompressStrBytes(0);
}

// A bound set past what one buffer can hold (4 GiB) still refuses a file
// beyond that (3 GiB, sparse: nothing is stored) instead of taking it for
// an empty one.
TEST_F(CompressionTest, ModelFileBeyondOneBufferIsTooLarge)
{
    const QString huge = installation() + QStringLiteral("/huge.json");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(3) << 30));
    }
    HCompression::setMaxUncompressStrBytes(qint64(4) << 30);
    const int id = HCompression::uncompressModelFile(huge);
    HCompression::setMaxUncompressStrBytes(0);
    ASSERT_GT(id, 10000);
    EXPECT_EQ(listing(missionDir(id)), QStringLiteral("error.json"));
    EXPECT_EQ(result(id, "error.json"),
              QByteArray(R"({"ID":3057,"Info":"文件超出大小上限。"})"));
}

// Before start-up the mission folder would be "/<id>" at the filesystem
// root: 101, no id drawn, nothing written.
TEST_F(CompressionTest, NotStarted)
{
    const QString model = installation() + QStringLiteral("/model.json");
    ASSERT_TRUE(write(model, "{}"));
    unload();
    const int lastId = g_missionID;
    EXPECT_EQ(HCompression::compressStr("YWJj"), HCompression::NotStarted);
    EXPECT_EQ(HCompression::uncompressStr(compressed("abc")), HCompression::NotStarted);
    EXPECT_EQ(HCompression::uncompressModelFile(model), HCompression::NotStarted);
    EXPECT_EQ(g_missionID, lastId);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/%1").arg(lastId + 1)));
    EXPECT_EQ(listing(outside()), QStringLiteral("export platform"));
}
