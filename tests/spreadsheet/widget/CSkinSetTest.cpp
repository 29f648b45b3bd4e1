/*
 * Checks how the skin helper builds the path of a style file and applies the file's text to a
 * widget. The path is the directory, then "normal/", then the name with ".qss", joined as plain
 * text. Loading reads that file and leaves the widget's style sheet alone when nothing was read.
 */
#include "spreadsheet/widget/CSkinSet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "spreadsheet/widget/CustomTabBar.h"
#include "tests/support/TestSupport.h"

TEST(CSkinSetTest, QssFilePath)
{
    // The directory brings its own separator; nothing is inserted.
    EXPECT_EQ(CSkinSet(QStringLiteral("/opt/skin/")).getQssFilePath(QStringLiteral("tab")),
              QStringLiteral("/opt/skin/normal/tab.qss"));
    EXPECT_EQ(CSkinSet(QStringLiteral("/opt/skin")).getQssFilePath(QStringLiteral("tab")),
              QStringLiteral("/opt/skinnormal/tab.qss"));
    // A tab bar starts with an empty directory, so its path is relative.
    CustomTabBar bar;
    EXPECT_TRUE(bar.skinSet().getSkinDir().isEmpty());
    EXPECT_EQ(bar.skinSet().getQssFilePath(QStringLiteral("tab")),
              QStringLiteral("normal/tab.qss"));
}

TEST(CSkinSetTest, ConfigAndLoad)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("normal")));
    // Leaving the lambda destroys the QFile, which flushes and closes it, so the content can be
    // read right away.
    const auto write = [&](const char *name, const QByteArray &content) {
        QFile f(dir.filePath(QStringLiteral("normal/%1.qss").arg(QLatin1String(name))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    write("empty", QByteArray());
    write("blue", "QWidget{color: blue;}");
    CSkinSet skin(dir.path() + QLatin1Char('/'));

    const struct {
        const char *name;
        QString config;    // also the style sheet afterwards, when not empty
    } cases[] = {
        {"missing", QString()},
        {"empty", QString()},
        {"blue", QStringLiteral("QWidget{color: blue;}")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(skin.getQssConfig(QLatin1String(c.name)), c.config);
        QWidget widget;
        // A different starting sheet shows whether loading replaced it or left it.
        widget.setStyleSheet(QStringLiteral("QWidget{color: red;}"));
        skin.loadQssConfig(&widget, QLatin1String(c.name));
        EXPECT_EQ(widget.styleSheet(),
                  c.config.isEmpty() ? QStringLiteral("QWidget{color: red;}") : c.config);
    }
    // The new directory applies to the next read; the "blue" text read before is not kept.
    skin.setSkinDir(QStringLiteral("/no/such/"));
    EXPECT_TRUE(skin.getQssConfig(QStringLiteral("blue")).isEmpty());
}
