#include <QBuffer>
#include <QColor>
#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/model/HBarCodeLibrary.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPenLibrary.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// A small picture with distinct pixels and some transparency, so a lossy or
// alpha-dropping round trip shows.
QImage samplePicture()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 255, 0, 128));
    image.setPixel(2, 0, qRgba(0, 0, 255, 0));
    image.setPixel(0, 1, qRgba(10, 20, 30, 255));
    image.setPixel(1, 1, qRgba(200, 100, 50, 255));
    image.setPixel(2, 1, qRgba(1, 2, 3, 4));
    return image;
}

using TestSupport::pngBytes;

// A small PNG whose header claims width x height: what a hostile template
// holds to make a reader take memory for a picture it never gets.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes = pngBytes(samplePicture());
    QDataStream patch(&bytes, QIODevice::ReadWrite);
    patch.device()->seek(16); // signature, IHDR length and type
    patch << width << height;
    const QByteArray ihdr = bytes.mid(12, 17); // type and data
    patch.device()->seek(29);
    quint32 crc = 0xFFFFFFFF; // PNG's CRC-32 over the chunk type and data
    for (const char ch : ihdr) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    patch << ~crc;
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

// ---- Text pool ----

TEST(HTextsLibraryTest, NewPoolClampsToTheEmptyText)
{
    HTextsLibrary pool(nullptr);
    EXPECT_EQ(pool.count(), 1);
    EXPECT_EQ(pool.at(-5), "");
    EXPECT_EQ(pool.at(7), "");
    EXPECT_EQ(pool.findText(QStringLiteral(""), false), 0);
    EXPECT_EQ(pool.findText(QString(), false), 0);
    EXPECT_EQ(pool.appendText(QString()), 0);
    EXPECT_EQ(pool.count(), 1);
}

TEST(HTextsLibraryTest, InternsEachTextOnce)
{
    HTextsLibrary pool(nullptr);
    EXPECT_EQ(pool.findText(QStringLiteral("合计"), false), -1);
    EXPECT_EQ(pool.count(), 1);
    EXPECT_EQ(pool.appendText(QStringLiteral("合计")), 1);
    EXPECT_EQ(pool.findText(QStringLiteral("b"), true), 2);
    EXPECT_EQ(pool.appendText(QStringLiteral("合计")), 1);
    EXPECT_EQ(pool.findText(QStringLiteral("b"), false), 2);
    EXPECT_EQ(pool.count(), 3);
    EXPECT_EQ(pool.at(1), "合计");
    EXPECT_EQ(pool.at(99), "b"); // past the end: the last entry
    EXPECT_EQ(pool.at(-1), "");
}

TEST(HTextsLibraryTest, ClearEmptiesEntryZeroToo)
{
    HTextsLibrary pool(nullptr);
    pool.appendText(QStringLiteral("a"));
    pool.clearTexts();
    EXPECT_EQ(pool.count(), 0);
    EXPECT_EQ(pool.at(0), QString());
    EXPECT_EQ(pool.findText(QString(), false), -1);
    EXPECT_EQ(pool.appendText(QStringLiteral("a")), 0);
}

// Text indices are 32-bit in cells: the 16-bit limit of the other pools does
// not apply here.
TEST(HTextsLibraryTest, GrowsPastSixteenBitIndices)
{
    HTextsLibrary pool(nullptr);
    int last = 0;
    for (int i = 1; i <= 70000; ++i)
        last = pool.appendText(QString::number(i));
    EXPECT_EQ(last, 70000);
    EXPECT_EQ(pool.at(65536), "65536");
    EXPECT_EQ(pool.findText(QStringLiteral("70000"), false), 70000);
    // The lookup table has been rebuilt many times on the way: every text
    // still leads to its own index, and nothing else is found.
    int misplaced = 0;
    for (int i = 1; i <= 70000; ++i)
        misplaced += pool.findText(QString::number(i), true) != i;
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(pool.findText(QStringLiteral("70001"), false), -1);
    EXPECT_EQ(pool.findText(QString(), false), 0);
    EXPECT_EQ(pool.count(), 70001);
}

// Texts built of "Aa" and "BB" blocks all share one unseeded hash; with the
// seed at 0 (QT_HASH_SEED=0) they fill one stretch of the lookup table, which
// the walk has to take slot by slot, telling them apart by the texts.
TEST(HTextsLibraryTest, TextsSharingAHashStayApart)
{
    HTextsLibrary pool(nullptr);
    QStringList texts;
    for (int bits = 0; bits < 1024; ++bits) {
        QString text;
        for (int b = 0; b < 10; ++b)
            text += bits & (1 << b) ? QStringLiteral("BB") : QStringLiteral("Aa");
        texts << text;
    }
    EXPECT_EQ(qHash(texts.first()), qHash(texts.last()));
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_EQ(pool.appendText(texts.at(i)), i + 1);
    int misplaced = 0;
    for (int i = 0; i < texts.size(); ++i)
        misplaced += pool.findText(texts.at(i), false) != i + 1 || pool.at(i + 1) != texts.at(i);
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(pool.findText(texts.first() + QStringLiteral("Aa"), false), -1);
    EXPECT_EQ(pool.count(), 1025);
}

// ---- Picture pool ----

TEST(HPicLibraryTest, BytesAreStoredAsGivenAndFoundFromEntryOne)
{
    HPicLibrary pool(nullptr);
    EXPECT_EQ(pool.count(), 1);
    EXPECT_TRUE(pool.getByIndex(0).isNull());
    EXPECT_TRUE(pool.at(0).isNull());
    EXPECT_EQ(pool.find(QByteArray()), -1); // entry 0 never matches
    EXPECT_EQ(pool.appendPic(QByteArray()), -1);
    EXPECT_EQ(pool.count(), 1);

    const QByteArray bytes("not a picture");
    EXPECT_EQ(pool.appendPic(bytes), 1);
    EXPECT_EQ(pool.appendPic(bytes), 2);
    EXPECT_EQ(pool.find(bytes), 1);
    EXPECT_EQ(pool.find(QByteArray("not a pictur")), -1);
    EXPECT_EQ(pool.getByIndex(2), bytes);
    EXPECT_TRUE(pool.at(1).isNull()); // undecodable
}

TEST(HPicLibraryTest, FilesAreStoredWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("logo.png"));
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    ASSERT_TRUE(writeFile(png, pngBytes(samplePicture())));
    ASSERT_TRUE(writeFile(empty, QByteArray()));

    HPicLibrary pool(nullptr);
    EXPECT_EQ(pool.find(png), -1);
    EXPECT_EQ(pool.appendPic(png), 1);
    EXPECT_EQ(pool.find(png), 1);
    EXPECT_EQ(pool.find(pngBytes(samplePicture())), 1);
    EXPECT_EQ(pool.at(1).convertToFormat(QImage::Format_ARGB32), samplePicture());

    EXPECT_EQ(pool.appendPic(missing), -1);
    EXPECT_EQ(pool.find(missing), -1);
    // An empty file is a file: it is appended, and decodes to nothing.
    EXPECT_EQ(pool.appendPic(empty), 2);
    EXPECT_TRUE(pool.at(2).isNull());
    EXPECT_EQ(pool.count(), 3);
}

// The binary sheet stream moves pictures through the image overloads; they
// must keep the picture, or cells read back lose their background.
TEST(HPicLibraryTest, ImagesSurviveThePool)
{
    HPicLibrary pool(nullptr);
    const QImage picture = samplePicture();
    EXPECT_EQ(pool.find(picture), -1);
    EXPECT_EQ(pool.appendPic(new QImage(picture)), 1);
    EXPECT_EQ(pool.find(picture), 1);
    EXPECT_EQ(pool.find(&picture), 1);
    EXPECT_EQ(pool.at(1).convertToFormat(QImage::Format_ARGB32), picture);
    EXPECT_TRUE(pool.getByIndex(1).startsWith("\x89PNG"));

    // A second, different picture gets its own entry.
    QImage other = picture;
    other.setPixel(0, 0, qRgba(0, 0, 0, 255));
    EXPECT_EQ(pool.find(other), -1);
    EXPECT_EQ(pool.appendPic(new QImage(other)), 2);
    EXPECT_EQ(pool.find(other), 2);
}

TEST(HPicLibraryTest, NullImagesMeanNoPicture)
{
    HPicLibrary pool(nullptr);
    EXPECT_EQ(pool.appendPic(new QImage()), 0);
    EXPECT_EQ(pool.appendPic(static_cast<QImage *>(nullptr)), 0);
    EXPECT_EQ(pool.find(QImage()), -1);
    EXPECT_EQ(pool.find(static_cast<const QImage *>(nullptr)), -1);
    EXPECT_EQ(pool.count(), 1);
}

// Cells keep picture indices in 16 bits: index 65536 would read back as 0.
TEST(HPicLibraryTest, RefusesEntriesPastSixteenBitIndices)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("pic.bin"));
    ASSERT_TRUE(writeFile(file, "file bytes"));

    HPicLibrary pool(nullptr);
    for (int i = pool.count(); i < HPicLibrary::MaxEntries; ++i)
        ASSERT_EQ(pool.appendPic(QByteArray::number(i)), i);
    EXPECT_EQ(pool.find(QByteArray::number(65535)), 65535);

    EXPECT_EQ(pool.appendPic(QByteArray("one more")), -1);
    EXPECT_EQ(pool.appendPic(file), -1);
    EXPECT_EQ(pool.appendPic(new QImage(samplePicture())), -1);
    EXPECT_EQ(pool.count(), HPicLibrary::MaxEntries);
}

// A picture is decoded only when its header gives a size within the limit;
// a larger one is drawn as no picture and never takes pixel memory (a 16000
// x 16000 claim would take 1 GB).
TEST(HPicLibraryTest, PicturesOverThePixelLimitAreNotDecoded)
{
    const qint64 saved = g_maxPicturePixels;
    const struct {
        const char *name;
        QByteArray bytes;
        qint64 limit;
        bool decoded;
    } cases[] = {
        {"default limit, small picture", pngBytes(samplePicture()), saved, true},
        {"default limit, huge claim", pngClaiming(16000, 16000), saved, false},
        {"limit at the size", pngBytes(samplePicture()), 6, true},
        {"limit one below", pngBytes(samplePicture()), 5, false},
        {"no picture at all", QByteArray("not a picture"), saved, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_maxPicturePixels = c.limit;
        HPicLibrary pool(nullptr);
        const int index = pool.appendPic(c.bytes);
        EXPECT_EQ(pool.at(index).isNull(), !c.decoded);
        EXPECT_EQ(HPicLibrary::decode(c.bytes).isNull(), !c.decoded);
        // The bytes stay in the pool as they came, decodable or not.
        EXPECT_EQ(pool.getByIndex(index), c.bytes);
    }
    g_maxPicturePixels = saved;
    EXPECT_EQ(HPicLibrary::decode(pngBytes(samplePicture())).convertToFormat(QImage::Format_ARGB32),
              samplePicture());
}

// ---- Font pool ----

TEST(HFontLibraryTest, DefaultEntryAndDistinctFonts)
{
    HFontLibrary pool(nullptr);
    ASSERT_EQ(pool.count(), 1);
    const HFont *fallback = pool.at(0);
    ASSERT_NE(fallback, nullptr);
    // No translation is installed in the tests: the source text is the name.
    EXPECT_EQ(fallback->QFont::family(), "DefaultFontName");
    EXPECT_EQ(fallback->pointSize(), 9);
    EXPECT_EQ(fallback->weight(), QFont::Normal);
    EXPECT_FALSE(fallback->italic());
    EXPECT_EQ(pool.find(HFont(QStringLiteral("DefaultFontName"), 9, -1, false)), 0);
    EXPECT_EQ(pool.at(1), nullptr);

    HFont regular(QStringLiteral("DejaVu Sans"), 10, QFont::Normal, false);
    HFont bold(QStringLiteral("DejaVu Sans"), 10, QFont::Bold, false);
    EXPECT_EQ(pool.find(regular), -1);
    EXPECT_EQ(pool.appendFont(new HFont(regular)), 1);
    EXPECT_EQ(pool.find(bold), -1);
    EXPECT_EQ(pool.appendFont(new HFont(bold)), 2);
    EXPECT_EQ(pool.find(regular), 1);
    EXPECT_EQ(pool.find(bold), 2);
    EXPECT_EQ(pool.appendFont(new HFont(bold)), 3); // appending never deduplicates
    EXPECT_EQ(pool.find(bold), 2);
}

TEST(HFontLibraryTest, DefaultNameGoesThroughTheNameMap)
{
    HFont::setRealFontNameList(
        { { QStringLiteral("DefaultFontName"), QStringLiteral("DejaVu Sans") } });
    const HFontLibrary pool(nullptr);
    const QString installed = pool.at(0)->QFont::family();
    const QString shown = pool.at(0)->family();
    // Leave the process-wide maps as other tests expect them: no display names.
    HFont::setRealFontNameList(
        { { QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans") } });
    HFont::setRealFontNameList({});

    EXPECT_EQ(installed, "DejaVu Sans");
    EXPECT_EQ(shown, "DefaultFontName");
}

TEST(HFontLibraryTest, ClearRemovesEntryZero)
{
    HFontLibrary pool(nullptr);
    pool.appendFont(new HFont(QStringLiteral("DejaVu Sans"), 10, -1, false));
    pool.clearFonts();
    EXPECT_EQ(pool.count(), 0);
    EXPECT_EQ(pool.at(0), nullptr);
}

// Cells keep font indices in 16 bits: index 65536 would read back as 0.
TEST(HFontLibraryTest, RefusesEntriesPastSixteenBitIndices)
{
    HFontLibrary pool(nullptr);
    for (int i = pool.count(); i < HFontLibrary::MaxEntries; ++i)
        ASSERT_EQ(pool.appendFont(new HFont(*pool.at(0))), i);

    const qint64 before = mallocCount();
    // A refused font stays the caller's.
    std::unique_ptr<HFont> refused(new HFont(QStringLiteral("DejaVu Serif"), 10, -1, false));
    EXPECT_EQ(pool.appendFont(refused.get()), -1);
    EXPECT_EQ(refused->QFont::family(), "DejaVu Serif");
    EXPECT_EQ(pool.count(), HFontLibrary::MaxEntries);
    EXPECT_EQ(pool.find(*refused), -1);
    EXPECT_EQ(mallocCount(), before);
}

// ---- Bar-code settings and pool ----

TEST(HBarCodeInfoTest, StreamsHideTextThenSymbol)
{
    const HBarCodeInfo info(20, true);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << info;
    EXPECT_EQ(TestSupport::hexBytes(bytes), "01 00 00 00 14");

    HBarCodeInfo read;
    QDataStream in(bytes);
    in >> read;
    EXPECT_TRUE(read == info);
    EXPECT_EQ(read.symbol(), 20);
    EXPECT_TRUE(read.isHideText());
}

TEST(HBarCodeLibraryTest, FindAppendsOnRequest)
{
    HBarCodeLibrary pool(nullptr);
    EXPECT_EQ(pool.count(), 1);
    ASSERT_NE(pool.at(0), nullptr);
    EXPECT_EQ(pool.at(0)->symbol(), 34);
    EXPECT_FALSE(pool.at(0)->isHideText());
    EXPECT_EQ(pool.at(pool.count()), nullptr);
    EXPECT_EQ(pool.at(-1), nullptr);
    EXPECT_EQ(pool.find(HBarCodeInfo(), false), 0);

    const HBarCodeInfo qr(58);
    EXPECT_EQ(pool.find(qr, false), -1);
    EXPECT_EQ(pool.find(qr, true), 1);
    EXPECT_EQ(pool.find(qr, true), 1);
    EXPECT_EQ(pool.count(), 2);
    EXPECT_EQ(pool.find(HBarCodeInfo(58, true), false), -1); // hide text counts
    EXPECT_EQ(pool.append(qr), 2); // append never looks for an equal entry
    EXPECT_EQ(pool.find(qr, false), 1);
}

// The index lives in the cell's 16-bit type property.
TEST(HBarCodeLibraryTest, RefusesEntriesPastSixteenBitIndices)
{
    HBarCodeLibrary pool(nullptr);
    for (int i = pool.count(); i < HBarCodeLibrary::MaxEntries; ++i)
        ASSERT_EQ(pool.append(HBarCodeInfo(i)), i);

    EXPECT_EQ(pool.append(HBarCodeInfo(-1)), -1);
    EXPECT_EQ(pool.find(HBarCodeInfo(-1), true), -1);
    EXPECT_EQ(pool.find(HBarCodeInfo(65535), true), 65535); // existing entries still found
    EXPECT_EQ(pool.count(), HBarCodeLibrary::MaxEntries);
}

// ---- All pools ----

TEST(HPoolsTest, ReleaseEveryCountedAllocation)
{
    const qint64 before = mallocCount();
    {
        HTextsLibrary texts(nullptr);
        texts.appendText(QStringLiteral("a"));
        HPicLibrary pictures(nullptr);
        pictures.appendPic(QByteArray("b"));
        HFontLibrary fonts(nullptr);
        fonts.appendFont(new HFont(QStringLiteral("DejaVu Sans"), 10, -1, false));
        HBarCodeLibrary barCodes(nullptr);
        barCodes.find(HBarCodeInfo(58), true);
        HPenLibrary pens(nullptr);
        pens.appendPen(HStyle::SolidLine, 0.8, Qt::red);
        EXPECT_GT(mallocCount(), before);
    }
    EXPECT_EQ(mallocCount(), before);
}

TEST(HPoolsTest, QObjectPoolsAreChildrenOfTheWorkbook)
{
    HSpreadsheet book;
    const HTextsLibrary *texts = new HTextsLibrary(&book);
    const HPenLibrary *pens = new HPenLibrary(&book);
    const HPicLibrary *pictures = new HPicLibrary(&book);
    EXPECT_EQ(texts->parent(), &book);
    EXPECT_EQ(pens->parent(), &book);
    EXPECT_EQ(pictures->parent(), &book);
}
