#include "spreadsheet/model/HErrorFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

class HErrorFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    QString path(const QString &relative) const { return m_root.path() + '/' + relative; }

    QTemporaryDir m_root;
};

} // namespace

TEST_F(HErrorFileTest, CreatesMissingDirectoriesAndWritesCompactJson)
{
    const QString dir = path(QStringLiteral("out/mission-7/pages"));
    generateErrorInfoFile(dir, 3009, QStringLiteral("export failed"));
    // Members in this order, no blanks, no line break after the brace.
    EXPECT_EQ(readAll(dir + QStringLiteral("/error.json")),
        QByteArray(R"({"ID":3009,"Info":"export failed"})"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList { QStringLiteral("error.json") });
}

TEST_F(HErrorFileTest, FirstErrorWins)
{
    const QString dir = path(QStringLiteral("mission"));
    generateErrorInfoFile(dir, 1, QStringLiteral("worker crashed first"));
    generateErrorInfoFile(dir, 2, QStringLiteral("manager noticed later"));
    EXPECT_EQ(readAll(dir + QStringLiteral("/error.json")),
        QByteArray(R"({"ID":1,"Info":"worker crashed first"})"));
}

TEST_F(HErrorFileTest, MessageEncoding)
{
    const struct {
        const char *name;
        int id;
        QString info;
        QByteArray json;
    } cases[] = {
        { "Chinese as UTF-8 bytes", 3001, QStringLiteral("导出失败"),
            QByteArray("{\"ID\":3001,\"Info\":\"") + QStringLiteral("导出失败").toUtf8() + "\"}" },
        { "quote and backslash", 5, QStringLiteral("a \"b\" c:\\x"),
            QByteArray(R"({"ID":5,"Info":"a \"b\" c:\\x"})") },
        { "control characters", 6, QStringLiteral("line1\nline2\tend\x01"),
            QByteArray(R"({"ID":6,"Info":"line1\nline2\tend\u0001"})") },
        { "negative id", -12, QStringLiteral("x"), QByteArray(R"({"ID":-12,"Info":"x"})") },
        { "empty message", 0, QString(), QByteArray(R"({"ID":0,"Info":""})") },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = path(QString::number(++n));
        generateErrorInfoFile(dir, c.id, c.info);
        EXPECT_EQ(readAll(dir + QStringLiteral("/error.json")), c.json);
    }
}

// A run that names no export folder has no place for its error file; the
// root of the file system is not one.
// (An error file left there earlier stays as it is whatever the call does:
// the attempt shows in the warning of the folder that cannot be made.)
TEST_F(HErrorFileTest, EmptyDirectoryWritesNothing)
{
    const QFileInfo rootError(QStringLiteral("/error.json"));
    const bool existed = rootError.exists();
    const QDateTime time = rootError.lastModified();
    static QStringList s_messages;
    s_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { s_messages << message; });
    generateErrorInfoFile(QString(), 3009, QStringLiteral("no folder"));
    qInstallMessageHandler(previous);
    EXPECT_EQ(s_messages, QStringList());
    QFileInfo after(rootError.filePath());
    EXPECT_EQ(after.exists(), existed);
    EXPECT_EQ(after.lastModified(), time);
}

TEST_F(HErrorFileTest, UncreatableDirectoryLeavesNoFile)
{
    // A plain file where the directory should be: mkpath and open both fail.
    const QString blocker = path(QStringLiteral("blocker"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    generateErrorInfoFile(blocker + QStringLiteral("/sub"), 1, QStringLiteral("x"));
    EXPECT_FALSE(QFileInfo::exists(blocker + QStringLiteral("/sub/error.json")));
    EXPECT_TRUE(QFileInfo(blocker).isFile());
}
