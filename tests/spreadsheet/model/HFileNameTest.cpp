#include "spreadsheet/model/HFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

TEST(HFileNameTest, SafeFileNamePart)
{
    const struct {
        const char *name;
        QString text;
        QString expected;
    } cases[] = {
        { "plain name stays", QStringLiteral("Sheet1"), QStringLiteral("Sheet1") },
        { "Chinese stays", QStringLiteral("销售报表"), QStringLiteral("销售报表") },
        { "single dot stays", QStringLiteral("v1.2"), QStringLiteral("v1.2") },
        { "parent reference", QStringLiteral("../etc/passwd"), QStringLiteral("__etc_passwd") },
        { "backslash parent", QStringLiteral("..\\..\\boot"), QStringLiteral("____boot") },
        { "absolute path", QStringLiteral("/tmp/x"), QStringLiteral("_tmp_x") },
        { "long dot run is one mark", QStringLiteral("a....b"), QStringLiteral("a_b") },
        { "control characters dropped",
            QStringLiteral("a\tb\nc\x7f"
                           "d"),
            QStringLiteral("abcd") },
        // Dropping the newline must not join the two dots into "..".
        { "dots split by a control char", QStringLiteral(".\n."), QStringLiteral("_") },
        { "only dots", QStringLiteral(".."), QStringLiteral("_") },
        { "lone dot", QStringLiteral("."), QStringLiteral("_") },
        { "empty", QString(), QStringLiteral("_") },
        { "only control characters", QStringLiteral("\r\n"), QStringLiteral("_") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(safeFileNamePart(c.text), c.expected);
    }
}

// Whatever the sheet is called, a file written under the sanitised name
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
        EXPECT_EQ(QFileInfo(path).canonicalPath(), QFileInfo(exportDir).canonicalFilePath());
    }
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("escaped.pdf"))));
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("out") });
}
