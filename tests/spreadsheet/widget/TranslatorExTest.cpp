/*
 * Checks a translator that reads XML language tables: direct lookups, the reported language type,
 * use through Qt's own lookup, and loads that fail or follow one another. Each test builds its own
 * TranslatorEx, so no table carries over. Two tests change application-wide state, the installed
 * translator and the locale codec; they store their lookup results, put that state back, and only
 * then compare them.
 */
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

#include "spreadsheet/widget/TranslatorEx.h"
#include "tests/support/TestSupport.h"

namespace {

QString fixture()
{
    return TestSupport::dataPath(QStringLiteral("translations/two-groups.xml"));
}

// True only if every byte was accepted; the QFile closes on return, flushing its buffer before a
// test loads the path.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

TEST(TranslatorExTest, LaterGroupsWinAndEmptyValuesStayUntranslated)
{
    TranslatorEx t;
    EXPECT_EQ(t.GetType(), QStringLiteral("en"));
    ASSERT_TRUE(t.load(fixture()));
    EXPECT_EQ(t.GetType(), QStringLiteral("zh"));

    const struct {
        const char *name;
        const char *source;
        QString expected;   // empty: left to Qt, which then shows the source
    } cases[] = {
        {"key in both groups takes the later value", "DefaultFontName", QStringLiteral("宋体")},
        {"non-ASCII key of the earlier group", "保存", QStringLiteral("Save")},
        {"non-ASCII key and value", "工作表", QStringLiteral("工作表(&S)")},
        {"key only in the earlier group", "Print", QStringLiteral("Print")},
        // The later group lists "Cancel" without a "zh" attribute: its empty
        // value replaces "Cancel" of the earlier group.
        {"later entry without translation", "Cancel", QString()},
        {"empty translation", "Delete", QString()},
        {"unknown key", "Unknown", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // In Qt a null QString equals an empty one, so the rows with QString() accept either.
        EXPECT_EQ(t.translate("HSheet", c.source), c.expected);
    }
    // Context, disambiguation and count play no part in the lookup.
    EXPECT_EQ(t.translate("Other", "Print", "verb", 3), QStringLiteral("Print"));
}

TEST(TranslatorExTest, InstalledTranslatorServesQtLookups)
{
    TranslatorEx t;
    ASSERT_TRUE(t.load(fixture()));
    ASSERT_TRUE(QCoreApplication::installTranslator(&t));
    const QString font = QCoreApplication::translate("HSheet", "DefaultFontName");
    // Qt falls back to the source text only when a translator returns a null string; a non-null
    // empty one would come through as blank text. The direct lookups cannot tell the two apart,
    // but this one can.
    const QString untranslated = QCoreApplication::translate("HSheet", "Delete");
    QCoreApplication::removeTranslator(&t);

    EXPECT_EQ(font, QStringLiteral("宋体"));
    EXPECT_EQ(untranslated, QStringLiteral("Delete"));
}

// Source texts are UTF-8; a C locale (Latin-1 codec) must not break the
// lookup of non-ASCII keys.
TEST(TranslatorExTest, NonAsciiKeysMatchUnderCLocaleCodec)
{
    TranslatorEx t;
    ASSERT_TRUE(t.load(fixture()));

    QTextCodec *previous = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    const QString sheet = t.translate("HSheet", "工作表");
    const QString save = t.translate("HSheet", "保存");
    QTextCodec::setCodecForLocale(previous);

    EXPECT_EQ(sheet, QStringLiteral("工作表(&S)"));
    EXPECT_EQ(save, QStringLiteral("Save"));
}

TEST(TranslatorExTest, FilesThatAreNotTablesFallBackAndLoadsAccumulate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString broken = dir.filePath(QStringLiteral("broken.xml"));
    const QString extra = dir.filePath(QStringLiteral("extra.xml"));
    ASSERT_TRUE(writeFile(broken, "<Languages><Language type=\"zh\">"));
    ASSERT_TRUE(writeFile(extra, "<Languages><Language type=\"de\">"
                                 "<Item text=\"Print\" de=\"Drucken\"/></Language></Languages>"));

    TranslatorEx t;
    // Neither is a compiled catalogue either, so QTranslator refuses them.
    EXPECT_FALSE(t.load(dir.filePath(QStringLiteral("missing.xml"))));
    EXPECT_FALSE(t.load(broken));
    // The broken text names "zh" before it stops, so "en" here shows that a failed load leaves the
    // type alone.
    EXPECT_EQ(t.GetType(), QStringLiteral("en"));

    ASSERT_TRUE(t.load(fixture()));
    // The second load adds to the first table: "Print" changes to "Drucken", "DefaultFontName"
    // keeps its value, and the type is that of the last load.
    ASSERT_TRUE(t.load(extra));
    EXPECT_EQ(t.GetType(), QStringLiteral("de"));
    EXPECT_EQ(t.translate("HSheet", "Print"), QStringLiteral("Drucken"));
    EXPECT_EQ(t.translate("HSheet", "DefaultFontName"), QStringLiteral("宋体"));
}
