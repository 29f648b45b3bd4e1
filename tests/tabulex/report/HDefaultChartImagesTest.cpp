#include "tabulex/report/HDefaultChartImages.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/report/HTabulex.h"
#include "tests/support/TestSupport.h"

namespace {

// A skin folder of generated solid pictures.
struct Skin {
    TestSupport::PlatformDir dir;
    QString path(const QString &name) const
    {
        return dir.platformPath() + "/skin/images/" + name + ".jpg";
    }
    bool add(const QString &name, const QColor &color)
    {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        return image.save(&buffer, "JPG", 100)
            && dir.writeFile("skin/images/" + name + ".jpg", bytes);
    }
};

} // namespace

TEST(HDefaultChartImagesTest, NameTable)
{
    const struct {
        int type;
        const char *name;
    } cases[] = {
        { 1, "bar1" }, { 2, "barh1" }, { 4, "pie1" }, { 11, "linebar" }, { 16, "gauge" },
        { 4096, "chinamap" }, { 4102, "shanxi" }, { 4123, "shanxi1" }, { 4128, "xianggang" },
        { 4130, "taiwan" }, { 0, "" }, { 17, "" }, { 4095, "" }, { 4131, "" }, { -1, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(HDefaultChartImages::fileName(HDBStyle::HChartType(c.type)), c.name);
    }
}

// Each type's file is read once: after the first load the file can go and
// the same picture comes back. 4102 and 4123 are different files.
TEST(HDefaultChartImagesTest, ReadOncePerTypeAndCached)
{
    Skin skin;
    ASSERT_TRUE(skin.dir.isValid());
    ASSERT_TRUE(skin.add("shanxi", Qt::red));
    ASSERT_TRUE(skin.add("shanxi1", Qt::blue));
    HTabulex report(nullptr, 1);

    QImage *a = report.getDefaultChartImage(HDBStyle::ChartType_Shanxi);
    QImage *b = report.getDefaultChartImage(HDBStyle::ChartType_Shaanxi);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(a->isNull());
    ASSERT_FALSE(b->isNull());
    EXPECT_GT(qRed(a->pixel(4, 3)), 200);
    EXPECT_GT(qBlue(b->pixel(4, 3)), 200);

    ASSERT_TRUE(QFile::remove(skin.path("shanxi")));
    EXPECT_EQ(report.getDefaultChartImage(HDBStyle::ChartType_Shanxi), a);
    EXPECT_FALSE(a->isNull());

    // Each report object reads for itself.
    HTabulex other(nullptr, 1);
    EXPECT_TRUE(other.getDefaultChartImage(HDBStyle::ChartType_Shanxi)->isNull());
}

// A missing file and a type without a picture give a null picture, cached
// too: a file that appears later is not read.
TEST(HDefaultChartImagesTest, NullPictureForMissingFileOrUnknownType)
{
    Skin skin;
    HTabulex report(nullptr, 1);
    for (const int type : { 1, 17, 0 }) {
        SCOPED_TRACE(type);
        QImage *image = report.getDefaultChartImage(HDBStyle::HChartType(type));
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->isNull());
    }
    ASSERT_TRUE(skin.add("bar1", Qt::red));
    EXPECT_TRUE(report.getDefaultChartImage(HDBStyle::ChartType_Histogram)->isNull());
}

// Each cached picture is a live object, freed with the report object.
TEST(HDefaultChartImagesTest, PicturesAreCountedAndFreed)
{
    Skin skin;
    ASSERT_TRUE(skin.add("bar1", Qt::red));
    {
        HTabulex warmup(nullptr, 1);
    }
    const qint64 baseline = mallocCount();
    {
        HTabulex report(nullptr, 1);
        const qint64 withReport = mallocCount();
        report.getDefaultChartImage(HDBStyle::ChartType_Histogram);
        report.getDefaultChartImage(HDBStyle::ChartType_Histogram);
        report.getDefaultChartImage(HDBStyle::HChartType(17));
        EXPECT_EQ(mallocCount(), withReport + 2);
    }
    EXPECT_EQ(mallocCount(), baseline);
}
