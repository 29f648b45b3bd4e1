/*
 * Checks how safeFileNamePart escapes free text into a single component of a file name. One table
 * pins the exact escapes, a second test looks for collisions among texts that are easily confused,
 * and a third creates real files in a temporary directory to see where they land.
 */
#include "spreadsheet/model/HFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

TEST(HFileNameTest, SafeFileNamePart)
{
    // An escape is a percent sign and two upper-case hex digits. A dot is escaped only in a run or
    // when it is the whole text, so v1.2 stays as it is. Empty text gives a lone percent sign,
    // which stays distinct because a real one becomes %25.
    const struct {
        const char *name;
        QString text;
        QString expected;
    } cases[] = {
        { "plain name stays", QStringLiteral("Sheet1"), QStringLiteral("Sheet1") },
        { "underscore stays", QStringLiteral("a_b"), QStringLiteral("a_b") },
        { "Chinese stays", QStringLiteral("销售报表"), QStringLiteral("销售报表") },
        { "single dot stays", QStringLiteral("v1.2"), QStringLiteral("v1.2") },
        { "slash", QStringLiteral("a/b"), QStringLiteral("a%2Fb") },
        { "percent starts no escape", QStringLiteral("a%2Fb"), QStringLiteral("a%252Fb") },
        { "parent reference", QStringLiteral("../etc/passwd"),
            QStringLiteral("%2E%2E%2Fetc%2Fpasswd") },
        { "backslash parent", QStringLiteral("..\\..\\boot"),
            QStringLiteral("%2E%2E%5C%2E%2E%5Cboot") },
        { "absolute path", QStringLiteral("/tmp/x"), QStringLiteral("%2Ftmp%2Fx") },
        { "every dot of a run", QStringLiteral("a...b"), QStringLiteral("a%2E%2E%2Eb") },
        { "control characters", QStringLiteral("a\tb\x7f"), QStringLiteral("a%09b%7F") },
        // An escaped control character must not leave two dots side by side.
        { "dots split by a control char", QStringLiteral(".\n."), QStringLiteral(".%0A.") },
        { "only dots", QStringLiteral(".."), QStringLiteral("%2E%2E") },
        { "lone dot", QStringLiteral("."), QStringLiteral("%2E") },
        { "empty", QString(), QStringLiteral("%") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(safeFileNamePart(c.text), c.expected);
    }
}

// Names that differ give files that differ: the cleaned form reads back to
// its text, so no two sheets share a file.
TEST(HFileNameTest, DistinctTextsGiveDistinctNames)
{
    // Raw texts stand beside their own escaped look, such as a/b and a%2Fb. The entries a_b and ab
    // would collide if a character were replaced by an underscore or dropped.
    const QStringList texts = {"a/b", "a_b", "a%2Fb", "a\\b", "a%5Cb", "a..b", "a.b", "a%2E%2Eb",
                               ".", "%2E", "", "%", "_", "a\tb", "ab", "a%09b"};
    QStringList names;
    for (const QString &text : texts)
        names << safeFileNamePart(text);
    // The set drops duplicates, so the sizes match only if no two names are equal.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), texts.size())
        << names.join(' ').toStdString();
}

// Whatever the sheet is called, a file written under the cleaned name
// lands directly inside the export directory.
TEST(HFileNameTest, FilesStayInsideTheExportDirectory)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString exportDir = root.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(exportDir));
    const QString hostile[] = {
        QStringLiteral("../escaped"),
        QStringLiteral("..\\escaped"),
        QStringLiteral("/escaped"),
        QStringLiteral("a/../../escaped"),
        QStringLiteral(".."),
        QStringLiteral("..\n/escaped"),
    };
    for (const QString &name : hostile) {
        SCOPED_TRACE(name.toStdString());
        const QString path = QDir(exportDir).filePath(safeFileNamePart(name) + ".pdf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // canonicalPath resolves dot segments and links but is empty for a file that does not
        // exist, which is why the file is created first.
        EXPECT_EQ(QFileInfo(path).canonicalPath(), QFileInfo(exportDir).canonicalFilePath());
    }
    // Unescaped, "../escaped" would land here, one level above the export directory.
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("escaped.pdf"))));
    // Catches strays under other names as well.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("out") });
}
