/*
 * Checks how HFont translates between display names and installed font families, and which
 * properties it takes over from a QFont. Name tables are loaded from fixture files into maps
 * shared by the whole process, then read back through static lookups or through font objects. The
 * forward map leads from display name to family and the reverse map back again. Tests that load
 * names therefore run in a fixture that resets the maps, and the last test installs a translator
 * only for one lookup.
 */
#include <QCoreApplication>
#include <QFontDatabase>

#include <gtest/gtest.h>

#include "spreadsheet/model/HFont.h"
#include "spreadsheet/widget/TranslatorEx.h"
#include "tests/support/TestSupport.h"

namespace {

// The display name and the family it leads to once realfontname.txt is loaded.
const QString WqyDisplay = QStringLiteral("文泉驿微米黑");
const QString Wqy = QStringLiteral("WenQuanYi Micro Hei");

// Nothing is checked here, since some tests pass a missing or broken file on purpose; they judge
// the load by the lookups that follow.
void loadNames(const char *fixture)
{
    HFont::loadFontNameListFromFile(TestSupport::dataPath(QLatin1String("skin/") + fixture));
}

// The name maps are process-wide and the reverse map is never emptied. Each
// test starts and ends with every family the fixtures name mapped to itself
// and no display names, so test order does not matter and later tests see
// plain family names.
class HFontNamesTest : public testing::Test
{
protected:
    void SetUp() override { resetNames(); }
    void TearDown() override { resetNames(); }

    // The first call overwrites the reverse entry of each family with the family itself, as
    // entries there cannot be removed. The second empties the forward map; in the other order the
    // identity pairs would remain in it. A family newly named by a fixture file has to join this
    // list, or its display name leaks into later tests.
    static void resetNames()
    {
        QMap<QString, QString> identity;
        for (const char *family :
            { "WenQuanYi Micro Hei", "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono" })
            identity.insert(QLatin1String(family), QLatin1String(family));
        HFont::setRealFontNameList(identity);
        HFont::setRealFontNameList({});
    }
};

} // namespace

TEST_F(HFontNamesTest, WithoutMappingBothNamesAreTheFamily)
{
    const HFont font(QStringLiteral("DejaVu Sans"), 10, -1, false);
    EXPECT_EQ(font.family(), "DejaVu Sans");
    // The qualified call goes past HFont::family and reads the name the font is really drawn with.
    EXPECT_EQ(font.QFont::family(), "DejaVu Sans");
    EXPECT_EQ(HFont::getRealFontName(QStringLiteral("未知")), "未知");
    EXPECT_EQ(HFont::getShowFontName(QStringLiteral("未知")), "未知");
}

TEST_F(HFontNamesTest, DisplayNameBecomesTheInstalledFamily)
{
    loadNames("realfontname.txt");

    HFont font;
    font.setFamily(WqyDisplay);
    EXPECT_EQ(font.QFont::family(), Wqy);
    EXPECT_EQ(font.family(), WqyDisplay);
    // An installed family is no display name in the table, so it passes through unchanged.
    font.setFamily(Wqy);
    EXPECT_EQ(font.QFont::family(), Wqy);

    const HFont built(WqyDisplay, 12, QFont::Bold, true);
    EXPECT_EQ(built.QFont::family(), Wqy);
    EXPECT_EQ(built.pointSize(), 12);
    EXPECT_EQ(built.weight(), QFont::Bold);
    EXPECT_TRUE(built.italic());

    // A QFont of the installed family keeps it and shows the display name.
    const HFont converted { QFont(Wqy) };
    EXPECT_EQ(converted.QFont::family(), Wqy);
    EXPECT_EQ(converted.family(), WqyDisplay);
}

TEST_F(HFontNamesTest, ReloadingReplacesOnlyTheForwardMap)
{
    loadNames("realfontname.txt");
    loadNames("realfontname-without-wqy.txt");
    // The second file lacks this pair, so the forward lookup hands the name back, while the
    // reverse lookup still answers from the first load.
    EXPECT_EQ(HFont::getRealFontName(WqyDisplay), WqyDisplay);
    EXPECT_EQ(HFont::getShowFontName(Wqy), WqyDisplay);

    loadNames("realfontname.txt");
    loadNames("realfontname-empty.txt");
    EXPECT_EQ(HFont::getRealFontName(WqyDisplay), WqyDisplay);
    EXPECT_EQ(HFont::getRealFontName(QStringLiteral("无衬线")), "无衬线");
    EXPECT_EQ(HFont::getShowFontName(Wqy), WqyDisplay);
}

TEST_F(HFontNamesTest, LastDisplayNameInKeyOrderWins)
{
    // The file lists 黑体 first, but 微 (U+5FAE) sorts before 黑 (U+9ED1).
    loadNames("realfontname-two-display-names.txt");
    EXPECT_EQ(HFont::getShowFontName(Wqy), "黑体");
    // The reverse lookup gives one display name per family, so the two compete there; the forward
    // map keeps both.
    EXPECT_EQ(HFont::getRealFontName(QStringLiteral("黑体")), Wqy);
    EXPECT_EQ(HFont::getRealFontName(QStringLiteral("微软雅黑")), Wqy);
}

TEST_F(HFontNamesTest, UnusableFilesChangeNothing)
{
    const struct {
        const char *name;
        const char *fixture;
    } cases[] = {
        { "byte-order mark", "realfontname-bom.txt" },
        { "array document", "realfontname-array.txt" },
        { "truncated JSON", "realfontname-truncated.txt" },
        { "missing file", "no-such-realfontname.txt" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Loading a good table before each case makes a wrongly accepted file visible: had it
        // replaced the forward map, the lookup would return the display name instead of the
        // family.
        loadNames("realfontname.txt");
        loadNames(c.fixture);
        EXPECT_EQ(HFont::getRealFontName(WqyDisplay), Wqy);
        EXPECT_EQ(HFont::getRealFontName(QStringLiteral("带标记")), "带标记");
        EXPECT_EQ(HFont::getShowFontName(QStringLiteral("DejaVu Serif")), "DejaVu Serif");
    }
}

TEST_F(HFontNamesTest, RepeatedAndNonTextMembers)
{
    loadNames("realfontname-odd-members.txt");
    // A name given twice keeps its first value; a number is skipped.
    EXPECT_EQ(HFont::getRealFontName(QStringLiteral("衬线")), "DejaVu Serif");
    EXPECT_EQ(HFont::getRealFontName(QStringLiteral("等宽")), "等宽");
}

TEST_F(HFontNamesTest, FontListShowsDisplayNames)
{
    const QStringList families = QFontDatabase().families();
    // The families come from the machine running the test, so without this font there is nothing
    // to translate.
    if (!families.contains(Wqy))
        GTEST_SKIP() << "WenQuanYi Micro Hei is not installed";

    loadNames("realfontname.txt");
    const QStringList names = HFont::getAllFontNameList();
    ASSERT_EQ(names.size(), families.size());
    // The list keeps the order of the font database, so an index found in one serves for the
    // other.
    const int at = families.indexOf(Wqy);
    EXPECT_EQ(names.at(at), WqyDisplay);
    EXPECT_FALSE(names.contains(Wqy));
    EXPECT_EQ(names.at(families.indexOf(QStringLiteral("DejaVu Serif"))), "DejaVu Serif");
}

TEST(HFontTest, CopiesChosenPropertiesOfAQFont)
{
    QFont source(QStringLiteral("DejaVu Serif"));
    source.setPointSize(14);
    source.setStyle(QFont::StyleOblique);
    source.setUnderline(true);
    source.setWeight(QFont::DemiBold);
    source.setWordSpacing(3);
    source.setCapitalization(QFont::SmallCaps);
    source.setFixedPitch(true);
    source.setKerning(false);
    source.setHintingPreference(QFont::PreferNoHinting);
    source.setOverline(true);
    // Not carried over:
    source.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    source.setStrikeOut(true);
    source.setStretch(QFont::Condensed);

    const HFont font(source);
    // Supplies the defaults that properties left behind must still have.
    const QFont plain;
    EXPECT_EQ(font.QFont::family(), "DejaVu Serif");
    EXPECT_EQ(font.pointSize(), 14);
    // The source is oblique, but the copy reports italic; the exact slant is not kept.
    EXPECT_EQ(font.style(), QFont::StyleItalic);
    EXPECT_TRUE(font.underline());
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_EQ(font.wordSpacing(), 3);
    EXPECT_EQ(font.capitalization(), QFont::SmallCaps);
    EXPECT_TRUE(font.fixedPitch());
    EXPECT_FALSE(font.kerning());
    EXPECT_EQ(font.hintingPreference(), QFont::PreferNoHinting);
    EXPECT_TRUE(font.overline());
    EXPECT_EQ(font.letterSpacing(), plain.letterSpacing());
    EXPECT_EQ(font.letterSpacingType(), plain.letterSpacingType());
    EXPECT_FALSE(font.strikeOut());
    EXPECT_EQ(font.stretch(), plain.stretch());
}

TEST(HFontTest, PixelSizedFontKeepsDefaultPointSize)
{
    QFont source(QStringLiteral("DejaVu Sans"));
    source.setPixelSize(20);
    const HFont font(source);
    // A QFont sized in pixels reports a point size of -1, which must not be copied. The new font
    // stays sized in points, so its pixel size reads -1.
    EXPECT_EQ(font.pointSize(), QFont().pointSize());
    EXPECT_EQ(font.pixelSize(), -1);
}

// Written documents never name the default font's placeholder: the
// translation table's font, or without one the family it is drawn with.
TEST(HFontTest, WrittenFamilyResolvesOnlyThePlaceholder)
{
    const QString placeholder = QStringLiteral("DefaultFontName");
    // No translation table is installed yet, so the answer has to be a family the font database
    // knows.
    const QString drawn = HFont::writtenFamily(placeholder);
    EXPECT_NE(drawn, placeholder);
    EXPECT_TRUE(QFontDatabase().families().contains(drawn)) << drawn.toStdString();
    EXPECT_EQ(HFont::writtenFamily(QStringLiteral("宋体")), QStringLiteral("宋体"));
    EXPECT_EQ(HFont::writtenFamily(QString()), QString());

    TranslatorEx table;
    ASSERT_TRUE(table.load(TestSupport::dataPath(QStringLiteral("translations/two-groups.xml"))));
    ASSERT_TRUE(QCoreApplication::installTranslator(&table));
    // The same call now answers from the table, so the earlier result must not have been cached.
    EXPECT_EQ(HFont::writtenFamily(placeholder), QStringLiteral("宋体"));
    // Translators act on the whole application; left installed, this one would change the names
    // later tests see.
    QCoreApplication::removeTranslator(&table);
}
